// Automation in the class library: the dispatch driver that calls a server's members, and the
// dispatch interface that command targets answer from their dispatch maps.
#include "classlib/ole.h"

#include <cstring>
#include <string>
#include <vector>

using classlib_dispatch::BstrOf;
using classlib_dispatch::TextOf;

// --- the dispatch interface of a command target ------------------------------------------------------
namespace {

// The entries of a map and its bases, bases first, each with its DISPID.
struct Member {
    const AFX_DISPMAP_ENTRY* entry;
    DISPID id;
};

// Appends the base's members before the map's own, so an entry without an explicit DISPID is
// numbered by its place in the whole chain. With two base entries, the first derived one gets 2 +
// 1 = 3; adding a base member therefore shifts the automatic ids of derived classes. Entries with
// explicit ids take up a place too. A map that names itself as base ends the recursion.
void Collect(const AFX_DISPMAP* map, std::vector<Member>& out) {
    if (!map) return;
    const AFX_DISPMAP* base = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr;
    if (base != map) Collect(base, out);
    for (const AFX_DISPMAP_ENTRY* e = map->lpEntries; e && e->lpszName; ++e) {
        DISPID id = e->lDispID != DISPID_UNKNOWN ? e->lDispID : static_cast<DISPID>(out.size() + 1);
        out.push_back({e, id});
    }
}

// A null BSTR counts as an empty string in automation, so empty text needs no allocation.
// Otherwise the receiver must free the result.
BSTR Owned(const CString& text) {
    return text.IsEmpty() ? nullptr : BstrOf(text, static_cast<size_t>(text.GetLength()));
}

} // namespace

// Lives as long as its command target; its references are the target's OLE references.
class ClasslibAutomation final : public IDispatch {
  public:
    explicit ClasslibAutomation(CCmdTarget* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // An interface id listed in the target's interface map under the dispatch part is accepted
        // as well, and gets the same IDispatch pointer as the two standard ids.
        if (riid != IID_IUnknown && riid != IID_IDispatch && !InMap(owner_->GetInterfaceMap(), riid))
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->ExternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->ExternalRelease(); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_INVALIDARG;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        // All ids start as unknown, so the names after the first, which would be parameter names,
        // stay that way. With count above 1 the call fails even if the member in names[0] was
        // found and ids[0] set.
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        std::vector<Member> members;
        Collect(owner_->GetDispatchMap(), members);
        CString wanted(classlib_dispatch::TextOfString(names[0]).c_str());
        for (const Member& m : members)
            if (wanted.CompareNoCase(m.entry->lpszName) == 0) {
                ids[0] = m.id;
                break;
            }
        // Members take no named parameters.
        return ids[0] != DISPID_UNKNOWN && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argErr) override {
        if (!params) return E_INVALIDARG;
        std::vector<Member> members;
        Collect(owner_->GetDispatchMap(), members);
        const AFX_DISPMAP_ENTRY* entry = nullptr;
        // There is no break, so the last entry with the id wins: a derived class's entry replaces
        // a base's that has the same explicit id.
        for (const Member& m : members)
            if (m.id == member) entry = m.entry;
        if (!entry) return DISP_E_MEMBERNOTFOUND;
        // A property put names its value; nothing else may be named.
        DISPPARAMS plain = *params;
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (plain.cNamedArgs != 1 || plain.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                return DISP_E_PARAMNOTOPTIONAL;
            // Cleared in the copy only, so the member function sees the new value as a plain
            // positional argument and the caller's params stay as they were.
            plain.cNamedArgs = 0;
        }
        // The caller's VARIANT may be uninitialised, and a member that returns nothing would
        // otherwise leave it so.
        if (result) VariantInit(result);
        owner_->InternalAddRef(); // the member may let go of the target's last reference
        HRESULT hr;
        try {
            hr = entry->pfn(owner_, flags, &plain, result, argErr);
        } catch (CException* e) {
            hr = DISP_E_EXCEPTION;
            if (exception) {
                // Zeroing also clears pfnDeferredFillIn, which a caller would otherwise try to
                // call.
                std::memset(exception, 0, sizeof *exception);
                if (auto* d = dynamic_cast<COleDispatchException*>(e)) {
                    exception->wCode = d->m_wCode;
                    // EXCEPINFO carries either wCode or scode, with the other 0. A wCode of 5
                    // gives scode 0; with wCode 0 the scode is m_scError, or E_FAIL if that is 0
                    // too, so an error is still reported.
                    exception->scode = d->m_wCode ? 0 : (d->m_scError ? d->m_scError : E_FAIL);
                    exception->bstrSource = Owned(d->m_strSource);
                    exception->bstrDescription = Owned(d->m_strDescription);
                    exception->bstrHelpFile = Owned(d->m_strHelpFile);
                    exception->dwHelpContext = d->m_dwHelpContext;
                } else {
                    char text[256] = "";
                    // Other exceptions have no source or help fields, so their message becomes the
                    // description, cut to fit the buffer.
                    e->GetErrorMessage(text, sizeof text);
                    exception->scode = COleException::Process(e);
                    exception->bstrDescription = Owned(CString(text));
                }
            }
            e->Delete();
        }
        // This can drop the last reference and delete the target, whose destructor deletes this
        // object as well. Only the local hr may be used afterwards.
        owner_->InternalRelease();
        return hr;
    }

  private:
    // Whether the map or one of its bases gives the id to the dispatch interface.
    static bool InMap(const AFX_INTERFACEMAP* map, REFIID riid) {
        // Walks from the most derived map to the root and stops where there is no base or a map
        // returns itself, which would otherwise loop forever.
        for (; map; map = map->pfnGetBaseMap && map->pfnGetBaseMap() != map ? map->pfnGetBaseMap() : nullptr)
            for (const AFX_INTERFACEMAP_ENTRY* e = map->pEntry; e && e->piid; ++e)
                if (*e->piid == riid && e->part == CLASSLIB_INTERFACE_Dispatch) return true;
        return false;
    }
    CCmdTarget* owner_;
};

const AFX_INTERFACEMAP* CCmdTarget::GetThisInterfaceMap() {
    // The root of the chain: a null base function ends the walk up the maps, and the null piid
    // ends the entry list.
    static const AFX_INTERFACEMAP_ENTRY none[] = {{nullptr, 0}};
    static const AFX_INTERFACEMAP map = {nullptr, none};
    return &map;
}

const AFX_INTERFACEMAP* CCmdTarget::GetInterfaceMap() const {
    return GetThisInterfaceMap();
}

const AFX_DISPMAP* CCmdTarget::GetThisDispatchMap() {
    // As with the interface map, the null name is the end mark that Collect looks for.
    static const AFX_DISPMAP_ENTRY none[] = {{nullptr, 0, nullptr}};
    static const AFX_DISPMAP map = {nullptr, none};
    return &map;
}

const AFX_DISPMAP* CCmdTarget::GetDispatchMap() const {
    return GetThisDispatchMap();
}

void CCmdTarget::EnableAutomation() {
    // Repeated calls keep the first object, so pointers already handed out stay valid. The target
    // owns it without counting a reference, and deletes it in its destructor.
    if (!m_pAutomation) m_pAutomation = new ClasslibAutomation(this);
}

IDispatch* CCmdTarget::GetIDispatch(BOOL bAddRef) {
    if (!m_pAutomation) return nullptr;
    // Without bAddRef the caller gets a borrowed pointer and must not release it.
    if (bAddRef) ExternalAddRef();
    return m_pAutomation;
}

DWORD CCmdTarget::InternalAddRef() {
    return static_cast<DWORD>(++m_dwRef);
}

DWORD CCmdTarget::InternalRelease() {
    // The count is copied first because OnFinalRelease may delete this object.
    long left = --m_dwRef;
    if (left == 0) OnFinalRelease();
    return static_cast<DWORD>(left);
}

DWORD CCmdTarget::ExternalAddRef() {
    // Outside and inside references share one count, so the target lasts until both kinds are
    // gone.
    return InternalAddRef();
}

DWORD CCmdTarget::ExternalRelease() {
    return InternalRelease();
}

CCmdTarget::~CCmdTarget() {
    delete m_pAutomation;
}

// --- the dispatch driver -------------------------------------------------------------------------------
COleDispatchDriver::COleDispatchDriver(LPDISPATCH lpDispatch, BOOL bAutoRelease)
    : m_lpDispatch(lpDispatch), m_bAutoRelease(bAutoRelease) {}

COleDispatchDriver::~COleDispatchDriver() {
    ReleaseDispatch();
}

BOOL COleDispatchDriver::CreateDispatch(REFCLSID clsid, COleException* pError) {
    IUnknown* unknown = nullptr;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    IDispatch* dispatch = nullptr;
    if (SUCCEEDED(hr)) {
        hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        // Needed whether or not the query worked: on success dispatch holds its own reference. A
        // failure returns before AttachDispatch, so whatever the driver held before stays
        // attached.
        unknown->Release();
    }
    if (FAILED(hr)) {
        if (pError) pError->m_sc = hr;
        return FALSE;
    }
    // Passing TRUE makes the driver release the reference that QueryInterface returned.
    AttachDispatch(dispatch, TRUE);
    return TRUE;
}

BOOL COleDispatchDriver::CreateDispatch(LPCSTR lpszProgID, COleException* pError) {
    BSTR progId = BstrOf(lpszProgID ? lpszProgID : "", lpszProgID ? std::strlen(lpszProgID) : 0);
    CLSID clsid;
    HRESULT hr = progId ? CLSIDFromProgID(progId, &clsid) : E_OUTOFMEMORY;
    // Freed before the result is checked, so both paths are covered; SysFreeString accepts null.
    SysFreeString(progId);
    if (FAILED(hr)) {
        if (pError) pError->m_sc = hr;
        return FALSE;
    }
    return CreateDispatch(clsid, pError);
}

void COleDispatchDriver::AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease) {
    ReleaseDispatch();
    m_lpDispatch = lpDispatch;
    // No AddRef is made: with bAutoRelease TRUE the driver takes over the caller's reference, with
    // FALSE it only borrows the pointer.
    m_bAutoRelease = bAutoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch() {
    LPDISPATCH d = m_lpDispatch;
    // Clearing the pointer stops the destructor from releasing it, so any reference the driver
    // held is now the caller's.
    m_lpDispatch = nullptr;
    return d;
}

void COleDispatchDriver::ReleaseDispatch() {
    if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
    // Cleared even when nothing was released, which makes a second call do nothing.
    m_lpDispatch = nullptr;
}

namespace {

// The arguments of one call: the VARIANTs in reverse order, and what they own.
struct CallArguments {
    std::vector<VARIANT> args;
    std::vector<BSTR> texts;   // our own copies of the program's texts
    std::vector<LONG> longs;   // 32-bit places for the program's long* arguments
    // places[i] belongs to longs[i], so the two must be filled together.
    std::vector<long*> places; // where they go back
    // Runs after the call and also when Build throws halfway. The VARIANTs themselves are not
    // cleared, because interface pointers and VARIANTs passed in still belong to the caller.
    ~CallArguments() {
        for (BSTR b : texts)
            SysFreeString(b);
    }
};

void Build(CallArguments& call, const BYTE* info, va_list argList) {
    // Each byte of info is one argument's type and a zero byte ends the list, so VT_EMPTY cannot
    // be an argument type. A null info means no arguments.
    size_t count = info ? std::strlen(reinterpret_cast<const char*>(info)) : 0;
    call.args.resize(count);
    call.longs.reserve(count); // no reallocation: the VARIANTs point into it
    for (size_t i = 0; i < count; ++i) {
        // DISPPARAMS wants the last argument first: with three arguments, the first goes to
        // args[2] and the third to args[0].
        VARIANT& a = call.args[count - 1 - i];
        VariantInit(&a);
        VARTYPE vt = info[i];
        // VT_BYREF does not fit in a byte, so 0x40 marks a reference here. For example 0x43
        // becomes base 3, VT_I4, and the VARIANT gets VT_I4 | VT_BYREF.
        if (vt & 0x40) {
            VARTYPE base = vt & ~0x40;
            a.vt = base | VT_BYREF;
            a.byref = va_arg(argList, void*);
            if (base == VT_I4) { // the program's long is wider than automation's
                long* place = static_cast<long*>(a.byref);
                // The current value is copied in because the server may read it as well as write
                // it, so the program's long must be set before the call.
                call.longs.push_back(static_cast<LONG>(*place));
                call.places.push_back(place);
                a.plVal = &call.longs.back();
            }
            // Skips the assignment after the switch, which would overwrite the type set above.
            continue;
        }
        switch (vt) {
        case VT_I2:
            // Varargs promote short and BYTE to int, and float to double, so these must be read as
            // the promoted type and narrowed.
            a.iVal = static_cast<SHORT>(va_arg(argList, int));
            break;
        case VT_I4:
            a.lVal = static_cast<LONG>(va_arg(argList, long));
            break;
        case VT_UI1:
            a.bVal = static_cast<BYTE>(va_arg(argList, int));
            break;
        case VT_R4:
            a.fltVal = static_cast<float>(va_arg(argList, double));
            break;
        case VT_R8:
        case VT_DATE:
            a.dblVal = va_arg(argList, double);
            break;
        case VT_CY:
            a.cyVal = va_arg(argList, CY);
            break;
        case VT_ERROR:
            a.scode = static_cast<SCODE>(va_arg(argList, long));
            break;
        case VT_BOOL:
            // Automation's true is -1, not 1, so the BOOL is translated rather than copied.
            a.boolVal = va_arg(argList, BOOL) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_DISPATCH:
            // No AddRef: the pointer is lent for the length of the call.
            a.pdispVal = va_arg(argList, LPDISPATCH);
            break;
        case VT_UNKNOWN:
            a.punkVal = va_arg(argList, LPUNKNOWN);
            break;
        case VT_BSTR: {
            LPCSTR text = va_arg(argList, LPCSTR);
            // A null text is sent as an empty string.
            a.bstrVal = BstrOf(text ? text : "", text ? std::strlen(text) : 0);
            if (!a.bstrVal) AfxThrowOleException(E_OUTOFMEMORY);
            call.texts.push_back(a.bstrVal);
            break;
        }
        case VT_VARIANT: { // the caller's VARIANT as it stands, still the caller's
            const VARIANT* v = va_arg(argList, const VARIANT*);
            // The VARIANT brings its own type, so the assignment after the switch is skipped. A
            // null pointer leaves the argument VT_EMPTY.
            if (v) a = *v;
            continue;
        }
        default:
            // The caller's CallArguments is destroyed as the exception leaves, which frees the
            // texts copied so far.
            AfxThrowOleException(E_INVALIDARG);
        }
        a.vt = vt;
    }
}

void Deliver(VARIANT& result, VARTYPE vtRet, void* pvRet) {
    // Converts in place when the server answered with another type. A VT_I4 of 70000 wanted as
    // VT_I2 overflows, so the result is cleared, the error thrown and pvRet left untouched. The
    // object behind pvRet must match vtRet; nothing here can check it.
    if (vtRet != VT_VARIANT && result.vt != vtRet) {
        HRESULT hr = VariantChangeType(&result, &result, 0, vtRet);
        if (FAILED(hr)) {
            VariantClear(&result);
            AfxThrowOleException(hr);
        }
    }
    switch (vtRet) {
    case VT_I2:
        *static_cast<short*>(pvRet) = result.iVal;
        break;
    case VT_I4:
        *static_cast<long*>(pvRet) = result.lVal;
        break;
    case VT_UI1:
        *static_cast<BYTE*>(pvRet) = result.bVal;
        break;
    case VT_R4:
        *static_cast<float*>(pvRet) = result.fltVal;
        break;
    case VT_R8:
    case VT_DATE:
        *static_cast<double*>(pvRet) = result.dblVal;
        break;
    case VT_CY:
        *static_cast<CY*>(pvRet) = result.cyVal;
        break;
    case VT_ERROR:
        *static_cast<SCODE*>(pvRet) = result.scode;
        break;
    // VARIANT_TRUE, -1, arrives as 1.
    case VT_BOOL:
        *static_cast<BOOL*>(pvRet) = result.boolVal != 0;
        break;
    // The CString takes a copy, so the BSTR can be freed by the VariantClear at the end.
    case VT_BSTR:
        *static_cast<CString*>(pvRet) = CString(TextOf(result.bstrVal).c_str());
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        *static_cast<IUnknown**>(pvRet) = result.punkVal; // the reference passes to the caller
        return;
    case VT_VARIANT:
        *static_cast<VARIANT*>(pvRet) = result; // so does what it holds
        return;
    default:
        break;
    }
    VariantClear(&result);
}

} // namespace

void COleDispatchDriver::InvokeHelperV(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                                       const BYTE* pbParamInfo, va_list argList) {
    // Calling with nothing attached throws instead of returning an error.
    if (!m_lpDispatch) AfxThrowOleException(E_UNEXPECTED);
    CallArguments call;
    Build(call, pbParamInfo, argList);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {call.args.empty() ? nullptr : call.args.data(), nullptr,
                         static_cast<UINT>(call.args.size()), 0};
    // A put must name its value, which is args[0], the last argument given. putId is a local that
    // params points to, so it has to outlive the Invoke call.
    if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO e = {};
    UINT argErr = 0;
    HRESULT hr = m_lpDispatch->Invoke(dwDispID, IID_NULL, LOCALE_USER_DEFAULT, wFlags, &params,
                                      vtRet != VT_EMPTY ? &result : nullptr, &e, &argErr);
    // Done before hr is examined, so the program's longs are updated even when the call failed.
    for (size_t i = 0; i < call.places.size(); ++i)
        *call.places[i] = call.longs[i];
    // DISP_E_EXCEPTION is itself a failure code, so it must be handled before the general FAILED
    // test or the server's description would be lost.
    if (hr == DISP_E_EXCEPTION) {
        // A server may leave the fields empty until asked, so this has to come before any of them
        // is read.
        if (e.pfnDeferredFillIn) e.pfnDeferredFillIn(&e);
        auto* d = new COleDispatchException(TextOf(e.bstrDescription).c_str(), e.dwHelpContext, e.wCode);
        d->m_strSource = TextOf(e.bstrSource).c_str();
        d->m_strHelpFile = TextOf(e.bstrHelpFile).c_str();
        d->m_scError = e.wCode ? 0 : e.scode;
        // The caller of Invoke owns these strings; they are freed only after the exception object
        // has its copies.
        SysFreeString(e.bstrSource);
        SysFreeString(e.bstrDescription);
        SysFreeString(e.bstrHelpFile);
        VariantClear(&result);
        // Thrown as CException*, so a handler must catch that type and use dynamic_cast to reach
        // the dispatch fields, as ClasslibAutomation::Invoke does.
        throw static_cast<CException*>(d);
    }
    if (FAILED(hr)) {
        VariantClear(&result);
        AfxThrowOleException(hr);
    }
    // With a null pvRet the answer is dropped, but still cleared so that any string or reference
    // in it is freed.
    if (vtRet != VT_EMPTY && pvRet)
        Deliver(result, vtRet, pvRet);
    else
        VariantClear(&result);
}

void COleDispatchDriver::InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                                      const BYTE* pbParamInfo, ...) {
    va_list args;
    va_start(args, pbParamInfo);
    try {
        InvokeHelperV(dwDispID, wFlags, vtRet, pvRet, pbParamInfo, args);
    } catch (...) {
        // va_end has to run on the throwing path too, since InvokeHelperV reports its errors by
        // exception.
        va_end(args);
        throw;
    }
    va_end(args);
}

void COleDispatchDriver::GetProperty(DISPID dwDispID, VARTYPE vtProp, void* pvProp) const {
    // The cast is needed because InvokeHelper is not const; the null info means the get takes no
    // arguments.
    const_cast<COleDispatchDriver*>(this)->InvokeHelper(dwDispID, DISPATCH_PROPERTYGET, vtProp, pvProp,
                                                        nullptr);
}

void COleDispatchDriver::SetProperty(DISPID dwDispID, VARTYPE vtProp, ...) {
    // A one-argument type list with its closing zero. Only the low byte of vtProp survives, so
    // VT_BYREF would be lost.
    BYTE info[2] = {static_cast<BYTE>(vtProp), 0};
    va_list args;
    va_start(args, vtProp);
    try {
        // Objects are set by reference, other values by plain put; either flag makes InvokeHelperV
        // name the value.
        InvokeHelperV(dwDispID, vtProp == VT_DISPATCH ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                      VT_EMPTY, nullptr, info, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}
