// Calls from another process on this process's COM objects: every request is answered (at least
// with a status), by-reference arguments are written back within their cells, and the objects
// held for the caller are let go when it closes.
#include "fuzz_support.h"

#include "runtime.h"
#include "wire.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

using standin_ole::wire::Op;

// Doubles a long by reference, lengthens a text by reference, raises an exception for DISPID 4
// and answers a copy of its first argument.
class Target final : public IDispatch {
  public:
    // Clears the out pointer before the interface check, so a refused caller never keeps a stale
    // one. Each success adds a reference, which the entry point's final count expects to see
    // released again.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Only counts: the target is a static object, so reaching zero destroys nothing.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        // The first letter decides: a name starting with 'A' gets its index plus one, the rest
        // DISPID_UNKNOWN. "Append" followed by "ppe" yields 1 and DISPID_UNKNOWN, and still S_OK,
        // because the return value looks at the first id alone.
        for (UINT i = 0; i < count; ++i)
            ids[i] = names[i] && names[i][0] == 'A' ? static_cast<DISPID>(i + 1) : DISPID_UNKNOWN;
        return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* result,
                                     EXCEPINFO* e, UINT*) override {
        // By-reference arguments change before the DISPID is looked at, so a call that ends in the
        // exception has altered them too.
        for (UINT i = 0; i < p->cArgs; ++i) {
            VARIANT& a = p->rgvarg[i];
            // Doubled as unsigned, so a large value wraps instead of overflowing a signed long; 21
            // becomes 42.
            if (a.vt == (VT_I4 | VT_BYREF))
                *a.plVal = static_cast<LONG>(static_cast<uint32_t>(*a.plVal) * 2u);
            if (a.vt == (VT_BSTR | VT_BYREF)) {
                OLECHAR bang = '!';
                // The old text is copied before it is freed, and the cell then owns the new one:
                // "Append" (6) becomes "Append!" (7). A null BSTR counts as length 0, so the copy
                // is skipped and the result is just "!".
                BSTR longer = SysAllocStringLen(nullptr, SysStringLen(*a.pbstrVal) + 1);
                if (SysStringLen(*a.pbstrVal))
                    std::memcpy(longer, *a.pbstrVal, SysStringByteLen(*a.pbstrVal));
                longer[SysStringLen(*a.pbstrVal)] = bang;
                SysFreeString(*a.pbstrVal);
                *a.pbstrVal = longer;
            }
        }
        if (id == 4 && e) {
            OLECHAR text[] = {'n', 'o', 0};
            e->wCode = 7;
            // Ownership of this string passes to whoever receives the EXCEPINFO.
            e->bstrDescription = SysAllocString(text);
            return DISP_E_EXCEPTION;
        }
        // DISPPARAMS holds arguments in reverse, so the last element is the first argument.
        // VariantCopyInd follows a by-reference variant, which leaves the result independent of
        // the caller's cell.
        if (result && p->cArgs) return VariantCopyInd(result, &p->rgvarg[p->cArgs - 1]);
        return S_OK;
    }
    // Starts at the one reference the static itself stands for, the value each input must return
    // to.
    ULONG refs = 1;
};

Target g_target;
constexpr int kPeer = 1;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::vector<uint8_t> request(data, data + size);
    if (request.size() >= 12) { // the serving process's id: this one, whatever wrote the seed
        uint32_t pid = static_cast<uint32_t>(::getpid());
        // Low byte first: a pid of 0x1234 is stored as 34 12 00 00.
        for (int i = 0; i < 4; ++i)
            request[8 + i] = static_cast<uint8_t>(pid >> (8 * i));
    }
    // This reference goes with the export and must be gone by the final check, which accepts only
    // a count of 1.
    g_target.AddRef();
    uint32_t id = standin_ole::ExportObject(kPeer, &g_target);
    // Object 1 of a seed is the object this input exported; other ids stay unknown.
    if (request.size() >= 16 && request[12] == 1 && request[13] == 0 && request[14] == 0 &&
        request[15] == 0) {
        for (int i = 0; i < 4; ++i)
            request[12 + i] = static_cast<uint8_t>(id >> (8 * i));
    }
    // The request may be malformed or cut short; an answer below four bytes still counts as a
    // failure.
    std::vector<uint8_t> answer = standin_ole::AnswerCall(kPeer, request);
    if (answer.size() < 4) std::abort();
    // Must precede the check below: a request may have left references held for the peer, and
    // closing it is what drops them.
    standin_ole::PeerClosed(kPeer);
    // A count above 1 means a leaked reference, below 1 one release too many. The target outlives
    // the input, so either would also upset later runs.
    if (g_target.refs != 1 || standin_ole::ExportedObjectCount() != 0)
        std::abort(); // nothing held, nothing lost
    return 0;
}

namespace {

// The zero passed here ends up irrelevant, as the entry point overwrites bytes 8 to 11 of the
// request.
support::ByteWriter Request(Op op) {
    support::ByteWriter w(support::Endian::Little);
    standin_ole::wire::WriteHeader(w, op, 0);
    return w;
}

} // namespace

void FuzzSeeds() {
    namespace wire = standin_ole::wire;
    OLECHAR name[] = {'A', 'p', 'p', 'e', 'n', 'd'};
    support::ByteWriter names = Request(wire::kNames);
    // Object id 1 is the placeholder that the entry point swaps for the id it has just exported.
    names.U32(1);
    names.U32(0);
    // Has to match the number of texts written after it; the second, "ppe", is there to be
    // unknown.
    names.U32(2);
    wire::WriteText(names, name, 6);
    wire::WriteText(names, name + 1, 3);
    fuzz::Seed("names", names.Take());

    BSTR text = SysAllocStringLen(name, 6);
    LONG number = 21;
    VARIANT args[3];
    for (VARIANT& a : args)
        VariantInit(&a);
    args[0].vt = VT_I4 | VT_BYREF;
    args[0].plVal = &number;
    args[1].vt = VT_BSTR | VT_BYREF;
    args[1].pbstrVal = &text;
    args[2].vt = VT_R8;
    args[2].dblVal = 2.5;
    // Member 1 takes the ordinary path and returns 2.5, from the last array element; member 4
    // takes the exception path.
    for (DISPID member : {1, 4}) {
        support::ByteWriter invoke = Request(wire::kInvoke);
        invoke.U32(1);
        invoke.I32(member);
        invoke.U32(0);
        invoke.U16(DISPATCH_METHOD);
        invoke.U8(1);
        invoke.U32(3);
        invoke.U32(1);
        invoke.I32(DISPID_PROPERTYPUT);
        for (const VARIANT& a : args)
            wire::WriteVariant(invoke, a);
        fuzz::Seed(member == 1 ? "invoke" : "exception", invoke.Take());
    }
    // Freed only after both seeds are written, since the second argument points at this variable.
    SysFreeString(text);

    support::ByteWriter query = Request(wire::kQuery);
    query.U32(1);
    wire::WriteGuid(query, IID_IDispatch);
    fuzz::Seed("query", query.Take());
    support::ByteWriter release = Request(wire::kRelease);
    release.U32(1);
    fuzz::Seed("release", release.Take());
}
