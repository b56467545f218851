/*
 * Serves a small automation object through a class factory and counts what is alive, so that a
 * host process can tell when it is idle. A client asks the factory's CreateInstance for an object,
 * maps names to ids with GetIDsOfNames, then calls Invoke, which switches on the id. Creating and
 * releasing objects moves one process-wide counter and LockServer moves another; when a final
 * release or a lock change leaves both at 0, the idle handler runs. Setting the handler does not
 * test the counters, so it has to be in place before the release that should trigger it.
 */
#include "test_object.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace ole_test {
namespace {

// Counts TestObject instances only. A live TestFactory is not counted, so holding a class object
// does not delay the idle handler; LockServer is there for that.
long g_objects = 0;
long g_locks = 0;
void (*g_onIdle)() = nullptr;

// Called after a final release and after each lock change, but not on creation. The handler can
// run more than once, each time both counts come back to 0.
void Changed() {
    if (g_objects == 0 && g_locks == 0 && g_onIdle) g_onIdle();
}

BSTR Text(const std::string& s) {
    std::u16string units;
    for (unsigned char c : s) // Latin-1 only, which is all the tests send
        units.push_back(c);
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()), static_cast<UINT>(units.size()));
}

// Keeps the low byte of each unit, the inverse of Text for Latin-1. The length comes from the BSTR
// itself, so embedded zeros survive.
std::string Narrow(BSTR b) {
    std::string s;
    for (UINT i = 0; i < SysStringLen(b); ++i)
        s += static_cast<char>(b[i]);
    return s;
}

// Compares without regard to ASCII case. A name shorter than the wanted one differs at its
// terminator, so the loop stops before reading past it; the last test rejects longer names.
bool NameIs(LPOLESTR name, const char* want) {
    size_t n = std::strlen(want);
    for (size_t i = 0; i < n; ++i) {
        OLECHAR c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<OLECHAR>(c - 32);
        OLECHAR w = static_cast<OLECHAR>(want[i] >= 'a' && want[i] <= 'z' ? want[i] - 32 : want[i]);
        if (c != w) return false;
    }
    return name[n] == 0;
}

// Born with one reference, which belongs to whoever called new. The private destructor leaves
// Release as the only way to destroy it.
class TestObject final : public IDispatch {
  public:
    TestObject() { ++g_objects; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        // The count drops only after the object is destroyed, so the idle handler never sees a
        // half-dead object. From here on only globals and the local copy of the count may be used.
        if (left == 0) {
            delete this;
            --g_objects;
            Changed();
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    // The first name is the member and later ones are its parameters, which only Join has. Every
    // id is written even on failure: "Join", "Third" gives kJoin, DISPID_UNKNOWN and
    // DISP_E_UNKNOWNNAME.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        static const struct {
            const char* name;
            DISPID id;
        } members[] = {{"Echo", kEcho}, {"Twice", kTwice}, {"Append", kAppend}, {"Fail", kFail},
                       {"Join", kJoin}, {"Value", kValue}, {"Pid", kPid}};
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            if (i == 0) {
                for (const auto& m : members)
                    if (NameIs(names[0], m.name)) ids[0] = m.id;
            } else if (ids[0] == kJoin) {
                if (NameIs(names[i], "First")) ids[i] = kFirst;
                if (NameIs(names[i], "Second")) ids[i] = kSecond;
            }
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argErr) override {
        auto want = [&](UINT n) { return p->cArgs == n; };
        switch (id) {
        case kEcho:
            if (!want(1)) return DISP_E_BADPARAMCOUNT;
            // Follows a by-reference argument, so the caller gets a plain value. VariantCopyInd
            // clears its destination, so the result must arrive initialised.
            return result ? VariantCopyInd(result, &p->rgvarg[0]) : S_OK;
        case kTwice:
            if (!want(1)) return DISP_E_BADPARAMCOUNT;
            if (p->rgvarg[0].vt != (VT_I4 | VT_BYREF)) {
                if (argErr) *argErr = 0;
                return DISP_E_TYPEMISMATCH;
            }
            *p->rgvarg[0].plVal *= 2;
            return S_OK;
        case kAppend: {
            if (!want(1)) return DISP_E_BADPARAMCOUNT;
            if (p->rgvarg[0].vt != (VT_BSTR | VT_BYREF)) return DISP_E_TYPEMISMATCH;
            BSTR* place = p->rgvarg[0].pbstrVal;
            // The new text is built from the old one, so the old BSTR may be freed only
            // afterwards. The caller's variable then owns the replacement.
            BSTR longer = Text(Narrow(*place) + "!");
            SysFreeString(*place);
            *place = longer;
            return S_OK;
        }
        case kFail:
            // The two strings pass to the caller, who frees them.
            if (exception) {
                exception->wCode = kFailCode;
                exception->bstrSource = Text(kFailSource);
                exception->bstrDescription = Text(kFailText);
            }
            return DISP_E_EXCEPTION;
        case kJoin: {
            if (!want(2)) return DISP_E_BADPARAMCOUNT;
            // Named arguments first, positional ones after them in reverse order.
            const VARIANT* first = &p->rgvarg[1];
            // These defaults suit two positional arguments: Join("a", "b") arrives as rgvarg[0] =
            // "b" and rgvarg[1] = "a". The loop below replaces them for named arguments, which sit
            // at the same index as their ids.
            const VARIANT* second = &p->rgvarg[0];
            for (UINT i = 0; i < p->cNamedArgs; ++i) {
                if (p->rgdispidNamedArgs[i] == kFirst)
                    first = &p->rgvarg[i];
                else if (p->rgdispidNamedArgs[i] == kSecond)
                    second = &p->rgvarg[i];
                else
                    return DISP_E_PARAMNOTFOUND;
            }
            VARIANT a, b;
            VariantInit(&a);
            VariantInit(&b);
            if (FAILED(VariantChangeType(&a, first, 0, VT_BSTR)) ||
                FAILED(VariantChangeType(&b, second, 0, VT_BSTR)))
                return DISP_E_TYPEMISMATCH;
            if (result) {
                VariantInit(result);
                result->vt = VT_BSTR;
                result->bstrVal = Text(Narrow(a.bstrVal) + "," + Narrow(b.bstrVal));
            }
            VariantClear(&a);
            VariantClear(&b);
            return S_OK;
        }
        case kValue:
            if (flags & DISPATCH_PROPERTYPUT) {
                // A property put passes its new value as one argument named DISPID_PROPERTYPUT;
                // any other form is refused before rgvarg is read.
                if (p->cNamedArgs != 1 || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                    return DISP_E_PARAMNOTOPTIONAL;
                VARIANT v;
                VariantInit(&v);
                if (FAILED(VariantChangeType(&v, &p->rgvarg[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
                value_ = v.lVal;
                return S_OK;
            }
            if (result) {
                VariantInit(result);
                result->vt = VT_I4;
                result->lVal = value_;
            }
            return S_OK;
        case kPid:
            if (result) {
                VariantInit(result);
                result->vt = VT_I4;
                result->lVal = static_cast<LONG>(::getpid());
            }
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

  private:
    ~TestObject() = default;
    ULONG refs_ = 1;
    LONG value_ = 0;
};

class TestFactory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The object starts with one reference and QueryInterface adds the caller's. Dropping the
        // first leaves the caller as sole owner, or destroys the object if the interface was
        // refused.
        auto* object = new TestObject;
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // Locks and unlocks must be paired, because Changed waits for exactly 0.
        g_locks += lock ? 1 : -1;
        Changed();
        return S_OK;
    }

  private:
    ~TestFactory() = default;
    ULONG refs_ = 1;
};

} // namespace

long LiveTestObjects() {
    return g_objects;
}
void SetTestIdleHandler(void (*onIdle)()) {
    g_onIdle = onIdle;
}
IClassFactory* NewTestFactory() {
    return new TestFactory;
}

} // namespace ole_test
