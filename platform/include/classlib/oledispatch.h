// The workings of dispatch maps (classlib/ole.h): calling a member function or reaching a member
// variable from DISPPARAMS. Included by classlib/ole.h only.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// Adapts C++ members to automation calls at compile time: a dispatch map entry holds the address
// of a Call function generated for one member function or variable. Call checks the flags and the
// argument count, loads arguments into holders chosen by the C++ parameter types, reaches the
// member, and turns what it gives into a VARIANT of the declared type. The holders own converted
// values and temporary text, so they must outlive the call. Failures come back as HRESULTs, and a
// failed argument conversion keeps the member from being reached.
class CCmdTarget;

namespace classlib_dispatch {

// cp1252 text of a BSTR, of `count` OLECHARs, of 0-terminated OLECHARs; a BSTR of cp1252 text
// (null when out of memory).
std::string TextOf(BSTR b);
std::string TextOf(LPCOLESTR text, size_t count);
std::string TextOfString(LPCOLESTR text);
BSTR BstrOf(const char* text, size_t length);
// Converts `v` (by value or by reference) to `vt` into `out`.
HRESULT Coerce(const VARIANT& v, VARTYPE vt, VARIANT* out);

// One argument converted to the parameter type T.
template <class T, class = void> struct Arg;

// The VARIANT is initialised before any Load, so clearing it is valid even when an earlier
// argument failed and this one was never loaded. Copying is disabled because two holders would
// free the same BSTR or interface.
template <class T> struct Plain {
    VARIANT value;
    Plain() { VariantInit(&value); }
    ~Plain() { VariantClear(&value); }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;
};

// Load converts to the automation type and Get reads the matching union field. For a short
// parameter, a VT_I4 argument of 5 is coerced to VT_I2 and read from iVal.
#define CLASSLIB_DISPATCH_PLAIN(type, vt, field)                                                             \
    template <> struct Arg<type> : Plain<type> {                                                             \
        HRESULT Load(const VARIANT& v) { return Coerce(v, vt, &value); }                                     \
        type Get() { return static_cast<type>(value.field); }                                                \
    };
CLASSLIB_DISPATCH_PLAIN(short, VT_I2, iVal)
CLASSLIB_DISPATCH_PLAIN(long, VT_I4, lVal)
CLASSLIB_DISPATCH_PLAIN(int, VT_I4, lVal) // also BOOL: nonzero is TRUE
CLASSLIB_DISPATCH_PLAIN(BYTE, VT_UI1, bVal)
CLASSLIB_DISPATCH_PLAIN(float, VT_R4, fltVal)
CLASSLIB_DISPATCH_PLAIN(double, VT_R8, dblVal) // also DATE
#undef CLASSLIB_DISPATCH_PLAIN

template <> struct Arg<CY> : Plain<CY> {
    HRESULT Load(const VARIANT& v) { return Coerce(v, VT_CY, &value); }
    CY Get() { return value.cyVal; }
};

template <> struct Arg<const char*> : Plain<const char*> {
    // Backs the pointer Get returns, which dies with the holder; a member that keeps the text must
    // copy it.
    std::string text;
    HRESULT Load(const VARIANT& v) {
        HRESULT hr = Coerce(v, VT_BSTR, &value);
        if (SUCCEEDED(hr)) text = TextOf(value.bstrVal);
        return hr;
    }
    const char* Get() { return text.c_str(); }
};

// By reference: the caller's own place, of exactly the type.
template <class T, VARTYPE vt> struct RefArg {
    T* place = nullptr;
    HRESULT Load(const VARIANT& v) {
        // Nothing is converted here, since the member writes straight into the caller's storage: a
        // short* takes exactly VT_I2 | VT_BYREF, not VT_I4 | VT_BYREF.
        if (v.vt != (vt | VT_BYREF) || !v.byref) return DISP_E_TYPEMISMATCH;
        place = static_cast<T*>(v.byref);
        return S_OK;
    }
    T* Get() { return place; }
};
// The program's long is wider than automation's: the member works on a copy, written back after.
template <> struct Arg<long*> {
    LONG* place = nullptr;
    long value = 0;
    Arg() = default;
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg() {
        // Runs when the argument tuple is destroyed, after the member has returned. If Load
        // refused the argument, place is null and nothing is written.
        if (place) *place = static_cast<LONG>(value);
    }
    HRESULT Load(const VARIANT& v) {
        if (v.vt != (VT_I4 | VT_BYREF) || !v.plVal) return DISP_E_TYPEMISMATCH;
        place = v.plVal;
        value = *place;
        return S_OK;
    }
    long* Get() { return &value; }
};
template <> struct Arg<short*> : RefArg<short, VT_I2> {};
template <> struct Arg<double*> : RefArg<double, VT_R8> {};
template <> struct Arg<BSTR*> : RefArg<BSTR, VT_BSTR> {}; // VARIANT_BOOL* is short*

template <> struct Arg<const VARIANT&> : Plain<VARIANT> {
    // Follows a by-reference argument, so the member sees a by-value copy that the holder frees.
    HRESULT Load(const VARIANT& v) { return VariantCopyInd(&value, &v); }
    const VARIANT& Get() { return value; }
};
template <> struct Arg<VARIANT*> {
    VARIANT* place = nullptr;
    HRESULT Load(const VARIANT& v) {
        // Points at the caller's own element of rgvarg, unconverted and with its type unchecked,
        // so what the member writes lands there directly.
        place = const_cast<VARIANT*>(&v);
        return S_OK;
    }
    VARIANT* Get() { return place; }
};

// The natural VARIANT of a result, converted to the declared type.
template <class R> HRESULT Store(R r, VARTYPE vt, VARIANT* out) {
    VARIANT v;
    VariantInit(&v);
    if constexpr (std::is_same_v<R, short>) {
        v.vt = VT_I2;
        v.iVal = r;
    } else if constexpr (std::is_same_v<R, long> || std::is_same_v<R, int>) {
        v.vt = VT_I4;
        v.lVal = static_cast<LONG>(r);
    } else if constexpr (std::is_same_v<R, BYTE>) {
        v.vt = VT_UI1;
        v.bVal = r;
    } else if constexpr (std::is_same_v<R, float>) {
        v.vt = VT_R4;
        v.fltVal = r;
    } else if constexpr (std::is_same_v<R, double>) {
        // A DATE is a plain double in C++, so only the declared type can tell them apart; tagging
        // it here avoids a conversion.
        v.vt = vt == VT_DATE ? VT_DATE : VT_R8;
        v.dblVal = r;
    } else if constexpr (std::is_same_v<R, CY>) {
        v.vt = VT_CY;
        v.cyVal = r;
    } else if constexpr (std::is_same_v<R, BSTR>) {
        v.vt = VT_BSTR;
        v.bstrVal = r; // the member gives it up
    } else if constexpr (std::is_same_v<R, LPDISPATCH>) {
        v.vt = VT_DISPATCH;
        v.pdispVal = r;
    } else {
        // CString and anything with a text form.
        const char* text = static_cast<const char*>(r);
        v.vt = VT_BSTR;
        v.bstrVal = BstrOf(text, std::char_traits<char>::length(text));
        if (!v.bstrVal) return E_OUTOFMEMORY;
    }
    // The caller wants no result, but the value is already owned here and has to be freed.
    if (!out) {
        VariantClear(&v);
        return S_OK;
    }
    // VT_VARIANT means any type will do, so the natural one is kept. An int 5 declared VT_BOOL
    // goes from VT_I4 to VARIANT_TRUE.
    HRESULT hr = v.vt == vt || vt == VT_VARIANT ? S_OK : VariantChangeType(&v, &v, 0, vt);
    if (FAILED(hr)) {
        VariantClear(&v);
        return hr;
    }
    *out = v;
    // Ownership has moved to out by plain assignment, so v must not be cleared. Whatever out held
    // before is overwritten, not freed.
    return S_OK;
}

// Strips a reference and top-level const, so a const CY& parameter uses the CY holder. const char*
// stays as it is, its const being on the characters.
template <class T> using Bare = std::remove_cv_t<std::remove_reference_t<T>>;
template <class T>
using ArgOf = std::conditional_t<std::is_same_v<T, const VARIANT&>, Arg<const VARIANT&>, Arg<Bare<T>>>;

// Left undefined, so only members matching the specialization below compile; a const member
// function does not. Parameter types come from the member pointer itself, not from the map's VTS_
// list.
template <class F, F f, VARTYPE vtRet> struct Method;
template <class C, class R, class... A, R (C::*f)(A...), VARTYPE vtRet>
struct Method<R (C::*)(A...), f, vtRet> {
    static HRESULT Call(CCmdTarget* target, WORD flags, DISPPARAMS* p, VARIANT* result, UINT* argErr) {
        // A client may read a function as if it were a property, so either flag is accepted; a put
        // alone is not.
        if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
        if (p->cNamedArgs) return DISP_E_NONAMEDARGS;
        // The count must match exactly: there are no optional or defaulted parameters.
        if (p->cArgs != sizeof...(A)) return DISP_E_BADPARAMCOUNT;
        return Run(static_cast<C*>(target), p, result, argErr, std::index_sequence_for<A...>{});
    }
    template <size_t... I>
    static HRESULT Run(C* object, DISPPARAMS* p, VARIANT* result, UINT* argErr, std::index_sequence<I...>) {
        // Every holder is constructed before the first Load and lives until Run returns, so text
        // pointers stay valid while the result is stored.
        std::tuple<ArgOf<A>...> args;
        HRESULT hr = S_OK;
        // The first parameter is the last of rgvarg.
        ((SUCCEEDED(hr) && FAILED(hr = std::get<I>(args).Load(p->rgvarg[p->cArgs - 1 - I])) && argErr
              ? (*argErr = static_cast<UINT>(p->cArgs - 1 - I), 0)
              : 0),
         ...);
        // The fold runs left to right and stops loading at the first failure, with argErr set to
        // the rgvarg index. With two arguments, parameter 0 loads rgvarg[1], so its failure
        // reports 1.
        if (FAILED(hr)) return hr;
        if constexpr (std::is_void_v<R>) {
            (object->*f)(std::get<I>(args).Get()...);
            return S_OK;
        } else {
            return Store<R>((object->*f)(std::get<I>(args).Get()...), vtRet, result);
        }
    }
};

template <class F, F f, VARTYPE vt> struct Property;
template <class C, class T, T C::*m, VARTYPE vt> struct Property<T C::*, m, vt> {
    static HRESULT Call(CCmdTarget* target, WORD flags, DISPPARAMS* p, VARIANT* result, UINT* argErr) {
        C* object = static_cast<C*>(target);
        // Named arguments are not refused here as they are for methods, because a put normally
        // carries its value under DISPID_PROPERTYPUT.
        if (flags & DISPATCH_PROPERTYPUT) {
            if (p->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            // A member of class type, such as a CString, is loaded as text and assigned from a
            // const char*; other types use their own holder.
            ArgOf<std::conditional_t<std::is_class_v<T>, const char*, T>> arg;
            HRESULT hr = arg.Load(p->rgvarg[0]);
            if (FAILED(hr)) {
                if (argErr) *argErr = 0;
                return hr;
            }
            object->*m = arg.Get();
            return S_OK;
        }
        // Anything that is not a put is treated as a read, which takes no arguments.
        if (p->cArgs) return DISP_E_BADPARAMCOUNT;
        return Store<T>(object->*m, vt, result);
    }
};

} // namespace classlib_dispatch
