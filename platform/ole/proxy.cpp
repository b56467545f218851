// Proxies of objects in another process: a class object and the objects it makes. Each proxy
// holds one reference on the object there, given back when the proxy's last reference goes.
#include "counted.h"
#include "detail/remote_calls.h"
#include "runtime.h"
#include "wire.h"

namespace standin_ole {
namespace {

using support::ByteReader;
using support::ByteWriter;

// Names one server process: `slot` is where calls go and `pid` is written into each request
// header. It is a plain value, copied into every proxy, and holds no connection open.
struct Server {
    uint16_t slot = 0;
    uint32_t pid = 0;

    ByteWriter Request(wire::Op op) const {
        ByteWriter w(support::Endian::Little);
        wire::WriteHeader(w, op, pid);
        return w;
    }
    // The answer's status, with `answer` positioned after it; RPC_E_DISCONNECTED when the
    // server cannot be reached.
    HRESULT Call(const ByteWriter& request, std::vector<uint8_t>* bytes) const {
        // An answer too short to hold its 4-byte status counts as no answer. Otherwise `bytes`
        // still begins with that status, so a reader that wants what follows must skip it or read
        // it again.
        if (!standin::RemoteCall(slot, request.bytes(), bytes) || bytes->size() < 4)
            return RPC_E_DISCONNECTED;
        ByteReader in(bytes->data(), bytes->size());
        return in.I32();
    }
};

// References are counted in this process alone; the server is sent one kRelease, when the local
// count reaches 0. `refs_` starts at 1 for the creator, who must release it even if QueryInterface
// fails.
class RemoteObject final : public IDispatch {
  public:
    RemoteObject(Server server, uint32_t id) : server_(server), id_(id) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
        } else if (riid == IID_IDispatch) {
            // The server's answer for IDispatch is asked for once and kept. A lost connection says
            // nothing about the object, so it is returned without being stored and the next query
            // asks again.
            if (dispatch_ == 0) {
                HRESULT hr = Ask(IID_IDispatch);
                if (hr == RPC_E_DISCONNECTED) return hr;
                dispatch_ = SUCCEEDED(hr) ? 1 : -1;
            }
            if (dispatch_ < 0) return E_NOINTERFACE;
            *ppv = static_cast<IDispatch*>(this);
        } else {
            // Only automation crosses between processes: another id only when the server says
            // the object's dispatch interface answers it.
            HRESULT hr = Ask(riid);
            if (hr == RPC_E_DISCONNECTED) return hr;
            if (FAILED(hr)) return E_NOINTERFACE;
            *ppv = static_cast<IDispatch*>(this);
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0) {
            ByteWriter w = server_.Request(wire::kRelease);
            w.U32(id_);
            std::vector<uint8_t> answer;
            server_.Call(w, &answer); // a server that is gone holds nothing any more
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_INVALIDARG;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        ByteWriter w = server_.Request(wire::kNames);
        w.U32(id_);
        w.U32(lcid);
        w.U32(count);
        for (UINT i = 0; i < count; ++i) {
            size_t n = 0;
            while (names[i] && names[i][n])
                ++n;
            wire::WriteText(w, names[i], static_cast<uint32_t>(n));
        }
        std::vector<uint8_t> answer;
        HRESULT hr = server_.Call(w, &answer);
        return hr == RPC_E_DISCONNECTED ? hr : ReadNamesAnswer(answer, count, ids);
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argErr) override {
        // Counts and pointers are checked before anything is read through them. cNamedArgs may not
        // exceed cArgs, because the named arguments are the first entries of rgvarg: a simple
        // property put has 1 of each.
        if (!params || (params->cArgs && !params->rgvarg) || params->cNamedArgs > params->cArgs ||
            (params->cNamedArgs && !params->rgdispidNamedArgs))
            return E_INVALIDARG;
        ByteWriter w = server_.Request(wire::kInvoke);
        w.U32(id_);
        w.I32(member);
        w.U32(lcid);
        w.U16(flags);
        w.U8(result ? 1 : 0);
        w.U32(params->cArgs);
        w.U32(params->cNamedArgs);
        for (UINT i = 0; i < params->cNamedArgs; ++i)
            w.I32(params->rgdispidNamedArgs[i]);
        // Arguments go in rgvarg's own order, which in DISPPARAMS is last argument first.
        // ReadInvokeAnswer walks the same array in the same order to store by-reference values, so
        // the two must change together.
        for (UINT i = 0; i < params->cArgs; ++i) {
            HRESULT hr = wire::WriteVariant(w, params->rgvarg[i]);
            if (FAILED(hr)) {
                if (argErr) *argErr = i;
                return hr == E_INVALIDARG ? hr : DISP_E_TYPEMISMATCH;
            }
        }
        if (w.size() > standin::kRemoteCallLimit) return E_OUTOFMEMORY;
        std::vector<uint8_t> bytes;
        HRESULT hr = server_.Call(w, &bytes);
        return hr == RPC_E_DISCONNECTED ? hr : ReadInvokeAnswer(bytes, params, result, exception, argErr);
    }

  private:
    ~RemoteObject() = default;
    HRESULT Ask(REFIID riid) const {
        ByteWriter w = server_.Request(wire::kQuery);
        w.U32(id_);
        wire::WriteGuid(w, riid);
        std::vector<uint8_t> answer;
        return server_.Call(w, &answer);
    }
    Server server_;
    uint32_t id_;
    ULONG refs_ = 1;
    int dispatch_ = 0; // 0 not asked yet, 1 has IDispatch, -1 has not
};

class RemoteFactory final : public standin_ole::Counted<IClassFactory> {
  public:
    RemoteFactory(Server server, const CLSID& clsid) : server_(server), clsid_(clsid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return Expose(riid, ppv, {IID_IUnknown, IID_IClassFactory});
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        ByteWriter w = server_.Request(wire::kCreate);
        wire::WriteGuid(w, clsid_);
        std::vector<uint8_t> answer;
        HRESULT hr = server_.Call(w, &answer);
        if (FAILED(hr)) return hr;
        ByteReader in(answer.data(), answer.size());
        // The id follows the 4 status bytes, so a usable answer has at least 8. A success status
        // with nothing after it ends as RPC_E_SERVERFAULT.
        in.Skip(4);
        uint32_t id = in.U32();
        if (!in.ok()) return RPC_E_SERVERFAULT;
        auto* object = new RemoteObject(server_, id);
        hr = object->QueryInterface(riid, ppv);
        // Drops the creator's reference. After a successful query the caller's reference remains;
        // after a failed one the count reaches 0 and the proxy sends kRelease, so the object just
        // made is not left behind in the server.
        object->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        ByteWriter w = server_.Request(wire::kLock);
        wire::WriteGuid(w, clsid_);
        w.U8(lock ? 1 : 0);
        std::vector<uint8_t> answer;
        return server_.Call(w, &answer);
    }

  private:
    Server server_;
    CLSID clsid_;
};

} // namespace

HRESULT ReadNamesAnswer(const std::vector<uint8_t>& answer, UINT count, DISPID* ids) {
    ByteReader in(answer.data(), answer.size());
    HRESULT hr = in.I32();
    if (!in.ok()) return RPC_E_SERVERFAULT;
    // Ids are taken all or none: for 3 names exactly 12 bytes must follow the status. With any
    // other length, as after a bare failure status, every place gets DISPID_UNKNOWN.
    bool all = in.remaining() == size_t(count) * 4;
    for (UINT i = 0; i < count; ++i)
        ids[i] = all ? in.I32() : DISPID_UNKNOWN;
    return hr;
}

// The parts come in a fixed order without tags: status, a flag byte and the result, the argument
// error index, the by-reference values, then a flag byte and the exception. Each is read even when
// the caller did not ask for it, or the parts after it would be read from the wrong bytes.
HRESULT ReadInvokeAnswer(const std::vector<uint8_t>& answer, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argErr) {
    ByteReader in(answer.data(), answer.size());
    HRESULT hr = in.I32();
    if (!in.ok()) return RPC_E_SERVERFAULT;
    if (in.atEnd()) return hr; // a status only
    VARIANT value;
    VARTYPE sent = 0;
    if (in.U8()) {
        if (!wire::ReadVariant(in, &value, &sent)) return RPC_E_SERVERFAULT;
        if (result)
            *result = value; // an out place: what it held is not looked at
        else
            VariantClear(&value);
    }
    UINT err = in.U32();
    if (argErr && in.ok()) *argErr = err;
    for (UINT i = 0; i < params->cArgs && in.ok(); ++i) {
        // Only by-reference arguments have a value in the answer. With one VT_I4 and one VT_BYREF
        // | VT_I4 argument, a single value is read, and it belongs to the second.
        if (!(params->rgvarg[i].vt & VT_BYREF)) continue;
        if (!wire::ReadVariant(in, &value, &sent)) break;
        if (!wire::StoreByRef(params->rgvarg[i], &value)) VariantClear(&value);
    }
    if (in.U8() && in.ok()) {
        // Zeroed so that strings not reached after a failed read are null, which SysFreeString
        // accepts. The strings either pass to the caller with the structure or are freed below.
        EXCEPINFO e = {};
        e.wCode = in.U16();
        e.scode = in.I32();
        e.dwHelpContext = in.U32();
        bool ok = wire::ReadBstr(in, &e.bstrSource) && wire::ReadBstr(in, &e.bstrDescription) &&
                  wire::ReadBstr(in, &e.bstrHelpFile);
        if (ok && exception) {
            *exception = e;
        } else {
            SysFreeString(e.bstrSource);
            SysFreeString(e.bstrDescription);
            SysFreeString(e.bstrHelpFile);
        }
    }
    return in.ok() ? hr : RPC_E_SERVERFAULT;
}

HRESULT ConnectRemoteClass(uint16_t slot, uint32_t pid, REFCLSID clsid, REFIID iid, void** ppv) {
    *ppv = nullptr;
    Server server{slot, pid};
    ByteWriter w = server.Request(wire::kHello);
    wire::WriteGuid(w, clsid);
    std::vector<uint8_t> answer;
    // The server must answer for this class before a factory proxy exists. No connection and a
    // refusal by the server both come back as this one code.
    if (FAILED(server.Call(w, &answer))) return CO_E_SERVER_EXEC_FAILURE;
    auto* factory = new RemoteFactory(server, clsid);
    HRESULT hr = factory->QueryInterface(iid, ppv);
    factory->Release();
    return hr;
}

} // namespace standin_ole
