// Starting and ending COM and OLE, and task memory.
#include "comstate.h"
#include "win32/ole_base.h"
#include "win32/standin.h"
#include "win32/standin_ole.h"

#include <cstdlib>
#include <vector>

namespace {

struct ThreadCom {
    unsigned comCount = 0;
    unsigned oleCount = 0;
    DWORD model = 0; // the threading model of the first start
};
thread_local ThreadCom t_com;
bool g_failStart = false;

// Never destroyed: COM may end from an exit handler, after the statics are gone.
std::vector<void (*)()>& EndHandlers() {
    static auto* handlers = new std::vector<void (*)()>;
    return *handlers;
}

DWORD ModelOf(DWORD coInit) {
    return coInit & COINIT_APARTMENTTHREADED;
}

} // namespace

namespace standin {
void FailOleStart(bool fail) {
    g_failStart = fail;
}
} // namespace standin

namespace standin_ole {
bool ComStarted() {
    return t_com.comCount > 0;
}
void AtComEnd(void (*handler)()) {
    EndHandlers().push_back(handler);
}
} // namespace standin_ole

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
    if (g_failStart) return E_OUTOFMEMORY;
    if (t_com.comCount > 0) {
        if (ModelOf(dwCoInit) != t_com.model) return RPC_E_CHANGED_MODE;
        ++t_com.comCount;
        return S_FALSE;
    }
    t_com.model = ModelOf(dwCoInit);
    t_com.comCount = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    if (t_com.comCount == 0) return;
    if (--t_com.comCount > 0) return;
    for (auto handler : EndHandlers())
        handler();
}

HRESULT OleInitialize(LPVOID pvReserved) {
    HRESULT hr = CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return hr;
    return t_com.oleCount++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
    if (t_com.oleCount == 0) return;
    --t_com.oleCount;
    CoUninitialize();
}

LPVOID CoTaskMemAlloc(SIZE_T cb) {
    if (!standin::AllocationAllowed(cb)) return nullptr;
    return std::malloc(cb ? cb : 1); // a zero-length item is still a valid block
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    if (!pv) return CoTaskMemAlloc(cb);
    if (!standin::AllocationAllowed(cb)) return nullptr;
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv) {
    std::free(pv);
}
