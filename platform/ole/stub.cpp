// Serving calls from other processes on this process's objects: class objects registered for
// them, and the objects made for them, each held once per proxy until that proxy lets go or its
// process ends.
#include "detail/remote_calls.h"
#include "runtime.h"
#include "wire.h"

#include <map>
#include <unistd.h>

namespace standin_ole {
namespace {

using support::ByteReader;
using support::ByteWriter;

// The table owns one reference to the object, taken over from the caller of ExportObject, and
// gives it back in Release or PeerClosed. `peer` is the client the object was made for.
struct Export {
    IUnknown* object = nullptr;
    int peer = 0;
};

struct Stub {
    std::map<uint32_t, Export> exports;
    uint32_t nextId = 1;
    // Net count per client and class, kept so that PeerClosed can undo what a client left locked.
    // An entry may stay at 0, and PeerClosed then undoes nothing for it.
    std::map<std::pair<int, std::vector<uint8_t>>, int> locks; // (peer, clsid bytes) -> count
    bool serving = false;
};

Stub& S() {
    // Allocated once and not deleted, so the tables stay usable while static objects are destroyed
    // at exit.
    static auto* s = new Stub;
    return *s;
}

// The wire bytes of a GUID give the lock map a key it can order, and PeerClosed reads the GUID
// back from the same bytes.
std::vector<uint8_t> GuidKey(const GUID& g) {
    ByteWriter w(support::Endian::Little);
    wire::WriteGuid(w, g);
    return w.Take();
}

// An answer that is just a status. The longer answers also begin with these four bytes, so a
// client can read the status first whatever follows.
std::vector<uint8_t> Status(HRESULT hr) {
    ByteWriter w(support::Endian::Little);
    w.I32(hr);
    return w.Take();
}

// The pointer is borrowed: no reference is added, and it holds only while the export stays in the
// table.
IUnknown* Find(uint32_t id) {
    auto it = S().exports.find(id);
    return it == S().exports.end() ? nullptr : it->second.object;
}

std::vector<uint8_t> Create(int peer, ByteReader& in) {
    GUID clsid = wire::ReadGuid(in);
    if (!in.ok()) return Status(RPC_E_SERVERFAULT);
    IClassFactory* factory = ClassObjectForRemote(clsid, true);
    if (!factory) return Status(CO_E_SERVER_EXEC_FAILURE);
    IUnknown* object = nullptr;
    HRESULT hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
    factory->Release();
    // A factory that reports success but gives no object is answered with E_UNEXPECTED, so a null
    // pointer does not reach the table.
    if (FAILED(hr) || !object) return Status(FAILED(hr) ? hr : E_UNEXPECTED);
    ByteWriter w(support::Endian::Little);
    w.I32(S_OK);
    // The creation reference passes to the export table here, which is why nothing is released on
    // this path.
    w.U32(ExportObject(peer, object));
    return w.Take();
}

std::vector<uint8_t> Lock(int peer, ByteReader& in) {
    GUID clsid = wire::ReadGuid(in);
    bool lock = in.U8() != 0;
    if (!in.ok()) return Status(RPC_E_SERVERFAULT);
    // A first request for this client and class creates the entry at 0, so an unlock with no
    // earlier lock meets the check below.
    int& count = S().locks[{peer, GuidKey(clsid)}];
    if (!lock && count == 0) return Status(E_UNEXPECTED); // never more unlocks than locks
    IClassFactory* factory = ClassObjectForRemote(clsid, false);
    if (!factory) return Status(CO_E_SERVER_EXEC_FAILURE);
    HRESULT hr = factory->LockServer(lock);
    factory->Release();
    // The count follows what the factory accepted: a refused lock is not recorded, and a refused
    // unlock stays on record for PeerClosed.
    if (SUCCEEDED(hr)) count += lock ? 1 : -1;
    return Status(hr);
}

// Tells a client whether the object supports an interface. The answer carries a status and no
// pointer, so each reference obtained here is dropped again before returning.
std::vector<uint8_t> Query(ByteReader& in) {
    uint32_t id = in.U32();
    GUID iid = wire::ReadGuid(in);
    if (!in.ok()) return Status(RPC_E_SERVERFAULT);
    IUnknown* object = Find(id);
    if (!object) return Status(RPC_E_DISCONNECTED);
    void* p = nullptr;
    HRESULT hr = object->QueryInterface(iid, &p);
    if (FAILED(hr) || !p) return Status(FAILED(hr) ? hr : E_NOINTERFACE);
    // Any other id must be answered by the object's dispatch interface: that is all a client
    // sees of it.
    if (iid != IID_IUnknown && iid != IID_IDispatch) {
        void* d = nullptr;
        if (FAILED(object->QueryInterface(IID_IDispatch, &d)) || !d) {
            hr = E_NOINTERFACE;
        } else {
            // The two pointers must be identical. An object that implements the asked interface
            // apart from its IDispatch is refused, because calls arriving through IDispatch would
            // not reach that other interface.
            if (d != p) hr = E_NOINTERFACE;
            static_cast<IUnknown*>(d)->Release();
        }
    }
    static_cast<IUnknown*>(p)->Release();
    return Status(hr);
}

// Lets go of an export. An id that belongs to another client gets the same answer as an unknown
// one, so a client can't end someone else's hold.
std::vector<uint8_t> Release(int peer, ByteReader& in) {
    uint32_t id = in.U32();
    if (!in.ok()) return Status(RPC_E_SERVERFAULT);
    auto it = S().exports.find(id);
    if (it == S().exports.end() || it->second.peer != peer) return Status(RPC_E_DISCONNECTED);
    IUnknown* object = it->second.object;
    S().exports.erase(it);
    object->Release(); // may end the server's last object: after the map is consistent
    return Status(S_OK);
}

// The caller must release the result. Null covers both an unknown id and an object without
// IDispatch; callers tell the two apart with Find.
IDispatch* DispatchOf(uint32_t id) {
    IUnknown* object = Find(id);
    void* p = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IDispatch, &p))) return nullptr;
    return static_cast<IDispatch*>(p);
}

std::vector<uint8_t> Names(ByteReader& in) {
    uint32_t id = in.U32();
    LCID lcid = in.U32();
    uint32_t count = in.U32();
    // A count of 0 is refused, and CountFits bounds the count by the bytes that remain before
    // anything is sized from it.
    if (!in.ok() || count == 0 || !in.CountFits(count, 4)) return Status(RPC_E_SERVERFAULT);
    std::vector<BSTR> names;
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        BSTR name = nullptr;
        ok = wire::ReadBstr(in, &name);
        // A null string on the wire becomes an allocated empty one, so GetIDsOfNames is not given
        // a null name. If that allocation fails, the next line ends the loop.
        if (ok) names.push_back(name ? name : SysAllocStringLen(nullptr, 0));
        ok = ok && names.back();
    }
    std::vector<uint8_t> answer;
    if (!ok) {
        answer = Status(RPC_E_SERVERFAULT);
    } else if (IDispatch* d = DispatchOf(id)) {
        // Filled with DISPID_UNKNOWN beforehand because the ids are sent even when the call fails;
        // slots the object leaves alone then still hold a defined value.
        std::vector<DISPID> ids(count, DISPID_UNKNOWN);
        HRESULT hr = d->GetIDsOfNames(IID_NULL, names.data(), count, lcid, ids.data());
        d->Release();
        ByteWriter w(support::Endian::Little);
        w.I32(hr);
        for (DISPID dispid : ids)
            w.I32(dispid);
        answer = w.Take();
    } else {
        answer = Status(Find(id) ? E_NOINTERFACE : RPC_E_DISCONNECTED);
    }
    for (BSTR name : names)
        SysFreeString(name);
    return answer;
}

void WriteException(ByteWriter& w, EXCEPINFO& e) {
    // The deferred fill-in has to run here, since a function pointer means nothing in the client's
    // process. It must come before the strings are written, as it may supply them.
    if (e.pfnDeferredFillIn) {
        e.pfnDeferredFillIn(&e);
        e.pfnDeferredFillIn = nullptr;
    }
    w.U8(1);
    w.U16(e.wCode);
    w.I32(e.scode);
    w.U32(e.dwHelpContext);
    wire::WriteBstr(w, e.bstrSource);
    wire::WriteBstr(w, e.bstrDescription);
    wire::WriteBstr(w, e.bstrHelpFile);
}

// Rebuilds the arguments, calls the object and packs the answer: status, a flag with the result if
// there is one, argErr, the final value of every by-reference argument in order, then a flag with
// the exception details if there are any.
std::vector<uint8_t> Invoke(ByteReader& in) {
    uint32_t id = in.U32();
    DISPID member = in.I32();
    LCID lcid = in.U32();
    WORD flags = in.U16();
    bool wantResult = in.U8() != 0;
    uint32_t cArgs = in.U32();
    uint32_t cNamed = in.U32();
    // Both counts are checked against the remaining bytes before the vectors are sized, and there
    // can't be more named arguments than arguments.
    if (!in.ok() || cNamed > cArgs || !in.CountFits(cArgs, 2) || !in.CountFits(cNamed, 4))
        return Status(RPC_E_SERVERFAULT);
    std::vector<DISPID> named(cNamed);
    for (DISPID& n : named)
        n = in.I32();
    // The values live in `cells`; `args` holds them, or references to them.
    std::vector<VARIANT> cells(cArgs), args(cArgs);
    // Keeps the type as it was sent, because the cell holds the plain value and VT_BYREF is needed
    // again when the answer is written.
    std::vector<VARTYPE> sent(cArgs, VT_EMPTY);
    uint32_t read = 0;
    for (; read < cArgs; ++read) {
        if (!wire::ReadVariant(in, &cells[read], &sent[read])) break;
        VariantInit(&args[read]);
        if (sent[read] & VT_BYREF) {
            args[read].vt = sent[read];
            // A VARIANT reference points at the whole cell; other references point at the start of
            // its value union. For VT_I4|VT_BYREF, what the object writes goes to cells[read].lVal
            // and is sent back from there.
            args[read].byref = (sent[read] & VT_TYPEMASK) == VT_VARIANT
                                   ? static_cast<void*>(&cells[read])
                                   : static_cast<void*>(&cells[read].lVal);
        } else {
            args[read] = cells[read];
        }
    }
    // Clears the cells and not `args`, which are shallow copies or references; clearing both would
    // free the same string or object twice. `read` limits it to the cells that were read
    // completely.
    auto clear = [&] {
        for (uint32_t i = 0; i < read; ++i)
            VariantClear(&cells[i]);
    };
    // Bytes left over after the last argument make the request malformed, just as missing ones do.
    if (read < cArgs || !in.atEnd()) {
        clear();
        return Status(RPC_E_SERVERFAULT);
    }
    IDispatch* d = DispatchOf(id);
    if (!d) {
        clear();
        return Status(Find(id) ? E_NOINTERFACE : RPC_E_DISCONNECTED);
    }
    DISPPARAMS params = {cArgs ? args.data() : nullptr, cNamed ? named.data() : nullptr, cArgs, cNamed};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception = {};
    UINT argErr = 0;
    HRESULT hr = d->Invoke(member, IID_NULL, lcid, flags, &params, wantResult ? &result : nullptr, &exception,
                           &argErr);
    d->Release();

    ByteWriter w(support::Endian::Little);
    size_t statusAt = w.size();
    w.I32(hr);
    ByteWriter value(support::Endian::Little);
    if (wantResult && SUCCEEDED(hr) && FAILED(wire::WriteVariant(value, result))) {
        w.PatchU32(statusAt, static_cast<uint32_t>(DISP_E_TYPEMISMATCH)); // an object cannot cross
        // Starting afresh drops anything already written for the failed value, so the size test
        // below sends flag 0.
        value = ByteWriter(support::Endian::Little);
    }
    w.U8(value.size() ? 1 : 0);
    w.Bytes(value.bytes().data(), value.size());
    w.U32(argErr);
    for (uint32_t i = 0; i < cArgs; ++i) {
        if (!(sent[i] & VT_BYREF)) continue;
        ByteWriter one(support::Endian::Little);
        if (FAILED(wire::WriteVariant(one, cells[i]))) {
            // A value that can't cross is sent as VT_EMPTY, so the client still finds one value
            // for each by-reference argument.
            VARIANT empty;
            VariantInit(&empty);
            one = ByteWriter(support::Endian::Little);
            wire::WriteVariant(one, empty);
        }
        w.Bytes(one.bytes().data(), one.size());
    }
    if (hr == DISP_E_EXCEPTION)
        WriteException(w, exception);
    else
        w.U8(0);
    // These are null unless the object filled them in, and SysFreeString accepts null.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    VariantClear(&result);
    clear();
    return w.Take();
}

} // namespace

uint32_t ExportObject(int peer, IUnknown* object) {
    Stub& s = S();
    uint32_t id = s.nextId++;
    // Skips 0 when the counter wraps: after 0xFFFFFFFF the increment gives 0, and the next id is
    // 1.
    if (s.nextId == 0) s.nextId = 1;
    s.exports[id] = Export{object, peer};
    return id;
}

size_t ExportedObjectCount() {
    return S().exports.size();
}

std::vector<uint8_t> AnswerCall(int peer, const std::vector<uint8_t>& request) {
    ByteReader in(request.data(), request.size());
    wire::Op op;
    uint32_t pid = 0;
    if (!wire::ReadHeader(in, &op, &pid)) return Status(RPC_E_SERVERFAULT);
    // The process id in the header must be this process's own; the check comes before the request
    // can touch any object.
    if (pid != static_cast<uint32_t>(::getpid()))
        return Status(RPC_E_DISCONNECTED); // meant for an earlier holder
    switch (op) {
    case wire::kHello: {
        GUID clsid = wire::ReadGuid(in);
        if (!in.ok()) return Status(RPC_E_SERVERFAULT);
        IClassFactory* factory = ClassObjectForRemote(clsid, false);
        if (!factory) return Status(CO_E_SERVER_EXEC_FAILURE);
        factory->Release();
        return Status(S_OK);
    }
    case wire::kCreate:
        return Create(peer, in);
    case wire::kLock:
        return Lock(peer, in);
    case wire::kQuery:
        return Query(in);
    case wire::kRelease:
        return Release(peer, in);
    case wire::kNames:
        return Names(in);
    case wire::kInvoke:
        return Invoke(in);
    default:
        return Status(RPC_E_SERVERFAULT);
    }
}

// Undoes all that a client still held. Entries leave both maps before any factory or object is
// called, because those calls may run code that comes back to these tables.
void PeerClosed(int peer) {
    Stub& s = S();
    std::vector<IUnknown*> objects;
    for (auto it = s.exports.begin(); it != s.exports.end();) {
        if (it->second.peer == peer) {
            objects.push_back(it->second.object);
            it = s.exports.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<std::pair<GUID, int>> locks;
    for (auto it = s.locks.begin(); it != s.locks.end();) {
        if (it->first.first == peer) {
            ByteReader r(it->first.second.data(), it->first.second.size());
            locks.emplace_back(wire::ReadGuid(r), it->second);
            it = s.locks.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [clsid, count] : locks) {
        IClassFactory* factory = ClassObjectForRemote(clsid, false);
        // One unlock for each recorded lock: a count of 3 gives three LockServer(FALSE) calls.
        // Without a factory there is nothing to unlock.
        for (; factory && count > 0; --count)
            factory->LockServer(FALSE);
        if (factory) factory->Release();
    }
    for (IUnknown* object : objects)
        object->Release();
}

void ServeRemoteCalls() {
    // A repeated call does nothing. Both handlers are set before RemoteSlot is called.
    if (S().serving) return;
    S().serving = true;
    standin::SetRemoteCallHandler(AnswerCall);
    standin::SetRemotePeerClosedHandler(PeerClosed);
    standin::RemoteSlot();
}

} // namespace standin_ole
