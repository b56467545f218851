// VARIANTs: clearing, copying and converting between the automation types.
#include "olestr.h"
#include "vartypes.h"
#include "win32/ole_auto.h"

#include <cctype>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Lists the base types this file can hold and copy. Callers strip the flag bits first, since a
// type with VT_BYREF set would match no case.
bool KnownType(VARTYPE base) {
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// What a by-value VARIANT may hold: VT_VARIANT only behind VT_BYREF, no arrays.
bool ValidType(VARTYPE vt) {
    if (vt & (VT_ARRAY | VT_RESERVED)) return false;
    VARTYPE base = vt & VT_TYPEMASK;
    if (!KnownType(base)) return false;
    // A reference needs something to point at, so VT_EMPTY and VT_NULL are refused with VT_BYREF.
    if (vt & VT_BYREF) return base != VT_EMPTY && base != VT_NULL;
    return base != VT_VARIANT;
}

// One value in the form conversions work on.
struct Value {
    // The kind decides which of the fields below holds the value; the others keep their defaults
    // and must not be read.
    enum Kind {
        kEmpty,
        kNull,
        kInteger,
        kReal,
        kCurrency,
        kDate,
        kBool,
        kText,
        kError,
        kObject
    } kind = kEmpty;
    int64_t integer = 0; // kInteger, kCurrency (ten-thousandths), kError
    double real = 0;     // kReal, kDate
    bool flag = false;
    std::string text; // cp1252
    // Borrowed from the VARIANT that was read, with no reference added. It is good only while that
    // VARIANT holds the object; Convert takes its own reference through QueryInterface.
    IUnknown* object = nullptr;
    bool dispatch = false;
};

HRESULT ReadValue(const VARIANT* v, Value* out, USHORT flags, LCID lcid);

// Asks the object for its default property and reads that in its place. Any failure of the call is
// reported as a type mismatch, so the object's own error code does not reach the caller.
HRESULT ReadDispatchValue(IDispatch* d, Value* out, USHORT flags, LCID lcid) {
    if (!d) return DISP_E_TYPEMISMATCH;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr =
        d->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    if ((result.vt & VT_TYPEMASK) == VT_DISPATCH) { // no chains of value properties
        VariantClear(&result);
        return DISP_E_TYPEMISMATCH;
    }
    // The text is copied into the Value before the result is cleared. An object read here is
    // released by that clearing, which holds because this function is used only for targets where
    // Convert refuses kObject without touching the pointer.
    hr = ReadValue(&result, out, flags, lcid);
    VariantClear(&result);
    return hr;
}

// Flattens by-value and by-reference forms into one Value, so that Convert need not know about
// VT_BYREF. It allocates no BSTR and adds no reference; the source stays as it was.
HRESULT ReadValue(const VARIANT* v, Value* out, USHORT flags, LCID lcid) {
    if (!ValidType(v->vt)) return DISP_E_BADVARTYPE;
    bool ref = (v->vt & VT_BYREF) != 0;
    VARTYPE base = v->vt & VT_TYPEMASK;
    if (ref && !v->byref) return E_INVALIDARG;
    switch (base) {
    case VT_EMPTY:
        out->kind = Value::kEmpty;
        return S_OK;
    case VT_NULL:
        out->kind = Value::kNull;
        return S_OK;
    case VT_VARIANT:
        // The inner VARIANT goes through the same checks, so a reference to a VARIANT that itself
        // holds a reference is followed as well.
        return ReadValue(v->pvarVal, out, flags, lcid);
    case VT_I1:
        out->kind = Value::kInteger;
        out->integer = ref ? *static_cast<signed char*>(v->byref) : v->cVal;
        return S_OK;
    case VT_UI1:
        out->kind = Value::kInteger;
        out->integer = ref ? *v->pbVal : v->bVal;
        return S_OK;
    case VT_I2:
        out->kind = Value::kInteger;
        out->integer = ref ? *v->piVal : v->iVal;
        return S_OK;
    case VT_UI2:
        out->kind = Value::kInteger;
        out->integer = ref ? *static_cast<USHORT*>(v->byref) : v->uiVal;
        return S_OK;
    case VT_I4:
    case VT_INT:
        out->kind = Value::kInteger;
        out->integer = ref ? *v->plVal : v->lVal;
        return S_OK;
    case VT_UI4:
    case VT_UINT:
        out->kind = Value::kInteger;
        out->integer = ref ? *static_cast<ULONG*>(v->byref) : v->ulVal;
        return S_OK;
    case VT_R4:
        out->kind = Value::kReal;
        out->real = ref ? *v->pfltVal : v->fltVal;
        return S_OK;
    case VT_R8:
        out->kind = Value::kReal;
        out->real = ref ? *v->pdblVal : v->dblVal;
        return S_OK;
    case VT_DATE:
        out->kind = Value::kDate;
        out->real = ref ? *v->pdate : v->date;
        return S_OK;
    case VT_CY:
        out->kind = Value::kCurrency;
        out->integer = (ref ? *v->pcyVal : v->cyVal).int64;
        return S_OK;
    case VT_BOOL:
        out->kind = Value::kBool;
        // Any nonzero value counts as true, not just VARIANT_TRUE.
        out->flag = (ref ? *v->pboolVal : v->boolVal) != 0;
        return S_OK;
    case VT_ERROR:
        out->kind = Value::kError;
        out->integer = ref ? *v->pscode : v->scode;
        return S_OK;
    case VT_BSTR: {
        BSTR b = ref ? *v->pbstrVal : v->bstrVal;
        out->kind = Value::kText;
        // The length comes from the BSTR and not from a terminator, so text after an embedded zero
        // is passed on too.
        out->text = standin_ole::OleToAnsi(b, SysStringLen(b));
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* u =
            base == VT_DISPATCH ? (ref ? *v->ppdispVal : v->pdispVal) : (ref ? *v->ppunkVal : v->punkVal);
        out->kind = Value::kObject;
        out->object = u;
        out->dispatch = base == VT_DISPATCH;
        return S_OK;
    }
    default:
        return DISP_E_BADVARTYPE;
    }
}

// Round half to even, whatever the caller's rounding mode.
double RoundEven(double x) {
    // nearbyint obeys the thread's current rounding mode, so that mode is saved, set to nearest
    // for one call and put back. 2.5 becomes 2 and 3.5 becomes 4.
    int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(x);
    std::fesetround(mode);
    return r;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsSpace(s[a]))
        ++a;
    while (b > a && IsSpace(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// Accepts decimal numbers only, with blanks around them allowed.
std::optional<double> TextNumber(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    // strtod would also take "inf", "nan" and hexadecimal such as "0x10"; letting only these
    // characters through keeps those out.
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
              c == 'E'))
            return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    // The whole text must be used, so "1.5-2" fails, and a number too large for a double, such as
    // "1e999", comes back infinite and fails too.
    if (end != t.c_str() + t.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

bool EqualNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    // The casts matter: tolower is undefined for negative char values, which cp1252 letters above
    // 127 can be.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "M/D/YYYY", "YYYY-MM-DD", a time "h:mm[:ss][ AM|PM]", or a date and a time.
std::optional<double> TextDate(const std::string& text) {
    std::string t = Trim(text);
    SYSTEMTIME st = {};
    // Text with a time but no date lands on day 0, so "6:00 PM" becomes 0.75.
    st.wYear = 1899;
    st.wMonth = 12;
    st.wDay = 30;
    bool hasDate = false, hasTime = false;
    size_t pos = 0;
    // Reads up to maxDigits digits at pos and moves past them; false means there were none.
    // Surplus digits stay in the text and make a later separator or end test fail.
    auto number = [&](unsigned& out, size_t maxDigits) {
        size_t start = pos;
        out = 0;
        while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos])) && pos - start < maxDigits)
            out = out * 10 + static_cast<unsigned>(t[pos++] - '0');
        return pos > start;
    };
    unsigned a, b, c;
    if (number(a, 4)) {
        if (pos < t.size() && (t[pos] == '/' || t[pos] == '-')) {
            char sep = t[pos++];
            // The second separator must equal the first, so "1/2-2000" is refused. The test
            // against the end comes before the character is read.
            if (!number(b, 2) || pos >= t.size() || t[pos++] != sep || !number(c, 4)) return std::nullopt;
            if (sep == '/') {
                st.wMonth = WORD(a), st.wDay = WORD(b), st.wYear = WORD(c);
            } else {
                st.wYear = WORD(a), st.wMonth = WORD(b), st.wDay = WORD(c);
            }
            hasDate = true;
            while (pos < t.size() && IsSpace(t[pos]))
                ++pos;
            // What follows the date has to begin with the hour, which reuses a now that the date
            // parts are stored.
            if (pos < t.size() && !number(a, 2)) return std::nullopt;
        }
        if (pos < t.size() && t[pos] == ':') {
            ++pos;
            unsigned minute = 0, second = 0;
            if (!number(minute, 2)) return std::nullopt;
            if (pos < t.size() && t[pos] == ':') {
                ++pos;
                if (!number(second, 2)) return std::nullopt;
            }
            while (pos < t.size() && IsSpace(t[pos]))
                ++pos;
            std::string suffix = t.substr(pos);
            // The suffix is taken whole, so the text counts as used up; anything other than AM or
            // PM is refused just below.
            pos = t.size();
            if (!suffix.empty()) {
                bool pm = EqualNoCase(suffix, "PM");
                if (!pm && !EqualNoCase(suffix, "AM")) return std::nullopt;
                if (a < 1 || a > 12) return std::nullopt;
                // On a 12-hour clock 12 stands for 0: 12 AM gives 0, 12 PM gives 12 and 3 PM gives
                // 15.
                a = a % 12 + (pm ? 12 : 0);
            }
            st.wHour = WORD(a), st.wMinute = WORD(minute), st.wSecond = WORD(second);
            hasTime = true;
        }
    }
    if (pos != t.size() || (!hasDate && !hasTime)) return std::nullopt;
    DATE d;
    // Impossible dates and times, such as 2/30/2000 or 25:00, get this far and are turned down
    // here.
    if (!SystemTimeToVariantTime(&st, &d)) return std::nullopt;
    return d;
}

// Returns an empty string when the date is out of range, which Convert reports as an overflow.
std::string DateText(double date) {
    SYSTEMTIME st;
    if (!VariantTimeToSystemTime(date, &st)) return {};
    char buf[64];
    std::string out;
    // Day 0 stands for "no date", so 0.75 prints as "6:00:00 PM" and 2.5 as "1/1/1900 12:00:00
    // PM". Plain 0 has neither part and prints its date, so that the result is not empty.
    bool hasDate = std::trunc(date) != 0;
    bool hasTime = st.wHour || st.wMinute || st.wSecond;
    if (hasDate || !hasTime) {
        std::snprintf(buf, sizeof buf, "%u/%u/%u", st.wMonth, st.wDay, st.wYear);
        out = buf;
    }
    if (hasTime) {
        unsigned h12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
        std::snprintf(buf, sizeof buf, "%s%u:%02u:%02u %s", out.empty() ? "" : " ", h12, st.wMinute,
                      st.wSecond, st.wHour < 12 ? "AM" : "PM");
        out += buf;
    }
    return out;
}

std::string CurrencyText(int64_t cy) {
    bool negative = cy < 0;
    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude does not fit in an
    // int64_t.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(cy) : static_cast<uint64_t>(cy);
    std::string out = std::to_string(magnitude / 10000);
    unsigned frac = static_cast<unsigned>(magnitude % 10000);
    if (frac) {
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%04u", frac);
        std::string f = digits;
        // Stops by itself because frac is not 0 here: 12500 gives ".2500", then ".25", and the
        // result is "1.25".
        while (f.back() == '0')
            f.pop_back();
        out += f;
    }
    return negative ? "-" + out : out;
}

std::string RealText(double d, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*G", digits, d);
    return buf;
}

// The value as a double, for the numeric targets.
HRESULT AsReal(const Value& v, double* out) {
    switch (v.kind) {
    case Value::kEmpty:
        *out = 0;
        return S_OK;
    case Value::kInteger:
        *out = static_cast<double>(v.integer);
        return S_OK;
    case Value::kReal:
    case Value::kDate:
        *out = v.real;
        return S_OK;
    case Value::kCurrency:
        *out = static_cast<double>(v.integer) / 10000.0;
        return S_OK;
    // True is -1 as a number, matching VARIANT_TRUE, so a Boolean turned into an integer gives -1
    // and not 1.
    case Value::kBool:
        *out = v.flag ? -1 : 0;
        return S_OK;
    case Value::kText: {
        // The two words are tried before the number, in any case and with blanks around them. This
        // is also how text such as "true" reaches VT_BOOL.
        if (EqualNoCase(Trim(v.text), "True")) {
            *out = -1;
            return S_OK;
        }
        if (EqualNoCase(Trim(v.text), "False")) {
            *out = 0;
            return S_OK;
        }
        std::optional<double> d = TextNumber(v.text);
        if (!d) return DISP_E_TYPEMISMATCH;
        *out = *d;
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Integers in [lo, hi], rounding half to even.
HRESULT AsInteger(const Value& v, int64_t lo, int64_t hi, int64_t* out) {
    if (v.kind == Value::kInteger) {
        if (v.integer < lo || v.integer > hi) return DISP_E_OVERFLOW;
        *out = v.integer;
        return S_OK;
    }
    if (v.kind == Value::kCurrency) {
        // Works on the ten-thousandths directly, so large amounts lose nothing in a double.
        // Division truncates toward zero, so r has the sign of the amount: 25000 gives 2 and 5000
        // and stays 2, 35000 becomes 4 and -35000 becomes -4.
        int64_t q = v.integer / 10000, r = v.integer % 10000;
        if (r > 5000 || (r == 5000 && (q & 1))) ++q;
        if (r < -5000 || (r == -5000 && (q & 1))) --q;
        if (q < lo || q > hi) return DISP_E_OVERFLOW;
        *out = q;
        return S_OK;
    }
    double d;
    HRESULT hr = AsReal(v, &d);
    if (FAILED(hr)) return hr;
    d = RoundEven(d);
    // The range is tested after rounding, so for VT_I2 32767.4 still fits while 32767.5 becomes
    // 32768 and overflows.
    if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) return DISP_E_OVERFLOW;
    *out = static_cast<int64_t>(d);
    return S_OK;
}

// Builds the target value in out, which holds nothing on entry that needs freeing. The type is set
// last, so after a failure out is still VT_EMPTY and the caller has nothing to clear.
HRESULT Convert(const Value& v, VARTYPE vt, USHORT flags, VARIANT* out) {
    VariantInit(out);
    if (v.kind == Value::kNull) {
        if (vt != VT_NULL && vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out->vt = vt;
        return S_OK;
    }
    // Objects and error codes are turned away here for the targets that cannot take them; VT_EMPTY
    // accepts anything and simply drops the value.
    if (v.kind == Value::kObject && vt != VT_DISPATCH && vt != VT_UNKNOWN && vt != VT_EMPTY)
        return DISP_E_TYPEMISMATCH;
    if (v.kind == Value::kError && vt != VT_ERROR && vt != VT_I4 && vt != VT_EMPTY)
        return DISP_E_TYPEMISMATCH;
    HRESULT hr = S_OK;
    int64_t n = 0;
    double d = 0;
    switch (vt) {
    case VT_EMPTY:
        break;
    case VT_NULL:
        if (v.kind != Value::kEmpty) return DISP_E_TYPEMISMATCH;
        break;
    case VT_I2:
        if (FAILED(hr = AsInteger(v, SHRT_MIN, SHRT_MAX, &n))) return hr;
        out->iVal = static_cast<SHORT>(n);
        break;
    case VT_I4:
        if (v.kind == Value::kError) {
            out->lVal = static_cast<LONG>(v.integer);
            break;
        }
        if (FAILED(hr = AsInteger(v, INT32_MIN, INT32_MAX, &n))) return hr;
        out->lVal = static_cast<LONG>(n);
        break;
    case VT_UI1:
        if (FAILED(hr = AsInteger(v, 0, 255, &n))) return hr;
        out->bVal = static_cast<BYTE>(n);
        break;
    case VT_ERROR:
        if (v.kind != Value::kError && v.kind != Value::kInteger) return DISP_E_TYPEMISMATCH;
        // Covers both the signed and the unsigned reading of 32 bits, so -2147352572 and
        // 2147614724 both give the code 0x80020004.
        if (v.integer < INT32_MIN || v.integer > UINT32_MAX) return DISP_E_OVERFLOW;
        out->scode = static_cast<SCODE>(v.integer);
        break;
    case VT_R4:
        if (FAILED(hr = AsReal(v, &d))) return hr;
        if (std::fabs(d) > 3.402823466e38) return DISP_E_OVERFLOW;
        out->fltVal = static_cast<float>(d);
        break;
    case VT_R8:
        if (FAILED(hr = AsReal(v, &d))) return hr;
        out->dblVal = d;
        break;
    case VT_CY:
        if (v.kind == Value::kCurrency) {
            out->cyVal.int64 = v.integer;
            break;
        }
        if (v.kind == Value::kInteger) {
            // Tested before multiplying, since signed overflow would be undefined.
            if (v.integer > INT64_MAX / 10000 || v.integer < INT64_MIN / 10000) return DISP_E_OVERFLOW;
            out->cyVal.int64 = v.integer * 10000;
            break;
        }
        if (FAILED(hr = AsReal(v, &d))) return hr;
        d = RoundEven(d * 10000.0);
        // The constant is 2 to the power 63. That value itself no longer fits in an int64_t but
        // its negative does, hence >= above and < below.
        if (d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return DISP_E_OVERFLOW;
        out->cyVal.int64 = static_cast<int64_t>(d);
        break;
    case VT_DATE:
        // Text is read only as a date or time, so "42" is a mismatch although the number 42
        // converts.
        if (v.kind == Value::kText) {
            std::optional<double> date = TextDate(v.text);
            if (!date) return DISP_E_TYPEMISMATCH;
            d = *date;
        } else if (FAILED(hr = AsReal(v, &d))) {
            return hr;
        }
        // The same open limits as in VariantTimeToSystemTime, so the time of day on 1 January 100
        // is accepted.
        if (d <= -657435.0 || d >= 2958466.0) return DISP_E_OVERFLOW;
        out->date = d;
        break;
    case VT_BOOL:
        if (v.kind == Value::kBool) {
            out->boolVal = v.flag ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        if (FAILED(hr = AsReal(v, &d))) return hr;
        out->boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VT_BSTR: {
        std::string text;
        switch (v.kind) {
        case Value::kEmpty:
            break;
        case Value::kInteger:
            text = std::to_string(v.integer);
            break;
        case Value::kReal:
            text = RealText(v.real, 15);
            break;
        case Value::kCurrency:
            text = CurrencyText(v.integer);
            break;
        case Value::kDate:
            text = DateText(v.real);
            if (text.empty()) return DISP_E_OVERFLOW;
            break;
        case Value::kBool:
            // Without one of these flags a Boolean becomes its number, "-1" or "0".
            text = flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL) ? (v.flag ? "True" : "False")
                                                                   : (v.flag ? "-1" : "0");
            break;
        case Value::kText:
            text = v.text;
            break;
        default:
            return DISP_E_TYPEMISMATCH;
        }
        std::vector<OLECHAR> units = standin_ole::AnsiToOle(text);
        out->bstrVal = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
        if (!out->bstrVal) return E_OUTOFMEMORY;
        break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        if (v.kind != Value::kObject || !v.object) return DISP_E_TYPEMISMATCH;
        void* p = nullptr;
        // QueryInterface adds the reference that the new VARIANT owns and VariantClear later
        // releases.
        if (FAILED(v.object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p)))
            return DISP_E_TYPEMISMATCH;
        out->punkVal = static_cast<IUnknown*>(p);
        if (vt == VT_DISPATCH) out->pdispVal = static_cast<IDispatch*>(p);
        break;
    }
    default:
        return DISP_E_BADVARTYPE;
    }
    out->vt = vt;
    return S_OK;
}

} // namespace

void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    // Overwrites without freeing, so this is for fresh storage; a VARIANT that owns a string or
    // object needs VariantClear.
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

// Frees what a by-value VARIANT owns and leaves it VT_EMPTY. A by-reference one only forgets its
// pointer, as the target belongs to someone else. An unknown type is reported and left untouched.
HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    if (!ValidType(pvarg->vt)) return DISP_E_BADVARTYPE;
    if (!(pvarg->vt & VT_BYREF)) {
        switch (pvarg->vt) {
        case VT_BSTR:
            SysFreeString(pvarg->bstrVal);
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            // Both object types are released through punkVal, as the pointers share storage and
            // IDispatch derives from IUnknown.
            if (pvarg->punkVal) pvarg->punkVal->Release();
            break;
        default:
            break;
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (!ValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    // Without this test, copying onto itself would make a needless duplicate and free the
    // original.
    if (pvargDest == pvargSrc) return S_OK;
    // Duplicates the string or adds the reference before the destination is touched, so a failure
    // leaves the destination as it was. By-reference types match neither branch and keep sharing
    // their pointer.
    VARIANT copy = *pvargSrc;
    if (copy.vt == VT_BSTR && pvargSrc->bstrVal) {
        // Copies by byte count, so embedded zeros and an odd trailing byte are kept.
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                             SysStringByteLen(pvargSrc->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal) {
        copy.punkVal->AddRef();
    }
    HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    if (!ValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    if (!pvargSrc->byref) return E_INVALIDARG;
    VARTYPE base = pvargSrc->vt & VT_TYPEMASK;
    if (base == VT_VARIANT) {
        if (pvargSrc->pvarVal->vt & VT_BYREF) return E_INVALIDARG; // one level only
        VARIANT copy;
        VariantInit(&copy);
        // Copied before the destination is cleared, because the source may be kept alive by what
        // the destination holds.
        HRESULT hr = VariantCopy(&copy, pvargSrc->pvarVal);
        if (FAILED(hr)) return hr;
        VariantClear(pvarDest);
        *pvarDest = copy;
        return S_OK;
    }
    // Only borrows the string or object behind the reference, so it must not be cleared;
    // VariantCopy then makes the copy that is handed out.
    VARIANT value;
    VariantInit(&value);
    value.vt = base;
    if (base == VT_BSTR || base == VT_DISPATCH || base == VT_UNKNOWN)
        value.punkVal = *pvargSrc->ppunkVal; // a pointer either way
    else if (standin_ole::PlainBytes(base) > 0)
        std::memcpy(&value.lVal, pvargSrc->byref, static_cast<size_t>(standin_ole::PlainBytes(base)));
    else
        return DISP_E_BADVARTYPE;
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = VariantCopy(&copy, &value); // takes its own BSTR or reference
    if (FAILED(hr)) return hr;
    VariantClear(pvarDest);
    *pvarDest = copy;
    return S_OK;
}

// Reads the source into a Value, converts that into a separate result and only then clears the
// destination. Source and destination may therefore be the same VARIANT, and a failed conversion
// leaves the destination unchanged.
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                            VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    if (!ValidType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
    if (vt & (VT_BYREF | VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    if (!KnownType(vt) || vt == VT_VARIANT) return DISP_E_BADVARTYPE;
    Value value;
    HRESULT hr;
    // Only a target that needs a plain value asks the object for its default property; the other
    // three work with the object itself. VARIANT_NOVALUEPROP forbids that call, leaving a
    // mismatch.
    if ((pvarSrc->vt & VT_TYPEMASK) == VT_DISPATCH && vt != VT_DISPATCH && vt != VT_UNKNOWN &&
        vt != VT_EMPTY) {
        if (wFlags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
        IDispatch* d = pvarSrc->vt & VT_BYREF ? *pvarSrc->ppdispVal : pvarSrc->pdispVal;
        hr = ReadDispatchValue(d, &value, wFlags, lcid);
    } else {
        hr = ReadValue(pvarSrc, &value, wFlags, lcid);
    }
    if (FAILED(hr)) return hr;
    VARIANT result;
    hr = Convert(value, vt, wFlags, &result);
    if (FAILED(hr)) return hr;
    hr = VariantClear(pvargDest); // the source's text or object was read already
    if (FAILED(hr)) {
        // The result already owns its string or reference, so it has to be freed when the
        // destination cannot be cleared.
        VariantClear(&result);
        return hr;
    }
    *pvargDest = result;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
