// What the COM runtime's modules share: the class objects registered in this process, the
// serving of calls from other processes, and proxies of objects in another process.
#pragma once

#include "win32/ole_auto.h"

#include <cstdint>
#include <vector>

namespace standin_ole {

// The class object registered for other processes under `clsid` (one reference for the caller),
// or null. A single-use registration is withdrawn from other processes once used.
IClassFactory* ClassObjectForRemote(REFCLSID clsid, bool use);

// --- serving (stub.cpp) -----------------------------------------------------------------------
// Starts answering calls from other processes (once).
void ServeRemoteCalls();
// One call from the connection `peer`: the answer's bytes. Damaged requests get an error answer.
std::vector<uint8_t> AnswerCall(int peer, const std::vector<uint8_t>& request);
// Lets go of every object and lock held for `peer`.
void PeerClosed(int peer);
// Objects of this process held for others, and the new id of `object` held for `peer`.
size_t ExportedObjectCount();
uint32_t ExportObject(int peer, IUnknown* object);

// --- proxies (proxy.cpp) ----------------------------------------------------------------------
// The class object of `clsid` in the process of `slot` whose id is `pid`, asked for `iid`.
// CO_E_SERVER_EXEC_FAILURE when that process does not answer or does not serve the class.
HRESULT ConnectRemoteClass(uint16_t slot, uint32_t pid, REFCLSID clsid, REFIID iid, void** ppv);
// Reading the server's answers: DISPIDs of names (DISPID_UNKNOWN for each when the answer has
// none); an invocation's result, by-reference values written into the places of `params`,
// argument error and exception (RPC_E_SERVERFAULT for a damaged answer, whatever was read of
// it delivered). The answers' own status otherwise.
HRESULT ReadNamesAnswer(const std::vector<uint8_t>& answer, UINT count, DISPID* ids);
HRESULT ReadInvokeAnswer(const std::vector<uint8_t>& answer, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argErr);

} // namespace standin_ole
