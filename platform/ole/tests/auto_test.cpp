/*
 * Checks the automation types: BSTR layout, VARIANT ownership and conversion, and the mapping
 * between DATE values and calendar times. Small builders make source variants, and an object with
 * a counted value property shows where references are taken and dropped. The conversion rules sit
 * in one table of source, target type, expected status and expected value, which a single loop
 * runs through. Tests that inject allocation failures reset them before they end, since later
 * tests allocate too.
 */
#include "ole_test.h"
#include "win32/standin.h"

#include <gtest/gtest.h>

using ole_test::Ansi;
using ole_test::Ole;
using ole_test::P;

namespace {

VARIANT I4(LONG v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}
VARIANT R8(double v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_R8;
    r.dblVal = v;
    return r;
}
// The variant owns a newly allocated string, so whoever receives it must clear it.
VARIANT Text(const char* s) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BSTR;
    r.bstrVal = SysAllocString(P(Ole(s)));
    return r;
}
VARIANT Typed(VARTYPE vt, int64_t bits) {
    VARIANT r;
    VariantInit(&r);
    r.vt = vt;
    // Zeroes the full eight bytes of the value first, since the narrower members set below cover
    // only part of them.
    r.cyVal.int64 = 0;
    if (vt == VT_BOOL || vt == VT_I2) r.iVal = static_cast<SHORT>(bits);
    // Currency is an integer scaled by 10000, so the bits 25000 mean 2.5.
    if (vt == VT_CY) r.cyVal.int64 = bits;
    if (vt == VT_ERROR) r.scode = static_cast<SCODE>(bits);
    if (vt == VT_UI1) r.bVal = static_cast<BYTE>(bits);
    return r;
}

// A dispatch object with a value property, counting its references.
struct ValueObject : IDispatch {
    // Starts at 1 for the test's own hold. The object lives on the test's stack, so Release only
    // counts down and deletes nothing; a balanced test ends at 1 again.
    ULONG refs = 1;
    LONG value = 42;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        // Answers a read of DISPID_VALUE alone, which is the request a conversion has to make to
        // get a plain value from an object.
        if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        *result = I4(value);
        return S_OK;
    }
};

TEST(Bstr, KeepsItsLengthPrefixAndTerminator) {
    OLECHAR with0[] = {'a', 0, 'b'};
    BSTR b = SysAllocStringLen(with0, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u); // an embedded 0 is part of the text
    // Three characters of two bytes each make 6 bytes; the terminator isn't counted.
    EXPECT_EQ(SysStringByteLen(b), 6u);
    uint32_t prefix;
    // The byte length sits in the four bytes just before the text pointer.
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(b[3], 0);

    // Reallocating from the string's own text.
    ASSERT_TRUE(SysReAllocStringLen(&b, b + 2, 1));
    EXPECT_EQ(SysStringLen(b), 1u);
    EXPECT_EQ(b[0], 'b');
    SysFreeString(b);

    // Three bytes hold one whole two-byte character, so the character length is 3 / 2 = 1 while
    // the byte length stays 3.
    BSTR bytes = SysAllocStringByteLen("abc", 3); // the ANSI form: odd byte count
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    EXPECT_EQ(SysStringLen(bytes), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "abc");
    SysFreeString(bytes);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // Makes the next allocation fail, to show that running out of memory gives a null string.
    standin::FailAllocation(1);
    EXPECT_EQ(SysAllocString(P(Ole("x"))), nullptr);
    standin::ResetFailures();
}

TEST(Variant, CopyOwnsItsTextAndReferenceAndClearFreesThem) {
    VARIANT src = Text("Pavonex \x80"); // cp1252 euro sign
    VARIANT dst = I4(1);
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    // Different pointers show that the text was duplicated, so both variants can be cleared.
    EXPECT_NE(dst.bstrVal, src.bstrVal);
    EXPECT_EQ(Ansi(dst.bstrVal), "Pavonex \x80");
    // The prefix fills positions 0 to 7, so byte 0x80 lands at index 8, and it must have become
    // U+20AC.
    EXPECT_EQ(dst.bstrVal[8], 0x20AC);
    VariantClear(&src);
    VariantClear(&dst);
    EXPECT_EQ(dst.vt, VT_EMPTY);

    ValueObject object;
    VARIANT o;
    VariantInit(&o);
    o.vt = VT_DISPATCH;
    o.pdispVal = &object;
    // The variant was filled by hand, so its reference is counted by hand: 1 for the test and 1
    // for `o` make 2. The copy makes 3, and the two clears bring it back to 1.
    object.AddRef();
    VARIANT o2;
    VariantInit(&o2);
    ASSERT_EQ(VariantCopy(&o2, &o), S_OK);
    EXPECT_EQ(object.refs, 3u);
    VariantClear(&o);
    VariantClear(&o2);
    EXPECT_EQ(object.refs, 1u);

    // By reference: clearing never frees what is pointed at; CopyInd copies the value.
    BSTR owned = SysAllocString(P(Ole("kept")));
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BSTR | VT_BYREF;
    ref.pbstrVal = &owned;
    VARIANT value;
    VariantInit(&value);
    // CopyInd follows the reference, so the result loses VT_BYREF and owns a string of its own.
    ASSERT_EQ(VariantCopyInd(&value, &ref), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    EXPECT_NE(value.bstrVal, owned);
    VariantClear(&ref);
    EXPECT_EQ(Ansi(owned), "kept");
    SysFreeString(owned);
    VariantClear(&value);

    VARIANT bad;
    VariantInit(&bad);
    // A type that isn't valid is refused by clearing and copying alike.
    bad.vt = 0x0FFE;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&value, &bad), DISP_E_BADVARTYPE);
}

// One conversion to try. `make` builds a new source for the row, because the loop clears the
// source afterwards.
struct Change {
    VARIANT (*make)();
    VARTYPE to;
    HRESULT hr;
    const char* text; // the result as text (through VT_BSTR), or the expected number
    double number;
};

// Rounding goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Range is checked after the
// type: 256 and -1 don't fit a VT_UI1, and 40000 doesn't fit a VT_I2. Currency keeps four
// decimals, so 1.23456 becomes 1.2346.
TEST(Variant, ChangeTypeConvertsAsAutomationDoes) {
    const Change cases[] = {
        {[] { return R8(2.5); }, VT_I4, S_OK, nullptr, 2}, // half to even
        {[] { return R8(3.5); }, VT_I4, S_OK, nullptr, 4},
        {[] { return R8(-2.5); }, VT_I2, S_OK, nullptr, -2},
        {[] { return R8(40000); }, VT_I2, DISP_E_OVERFLOW, nullptr, 0},
        {[] { return I4(256); }, VT_UI1, DISP_E_OVERFLOW, nullptr, 0},
        {[] { return I4(-1); }, VT_UI1, DISP_E_OVERFLOW, nullptr, 0},
        {[] { return Typed(VT_BOOL, VARIANT_TRUE); }, VT_I4, S_OK, nullptr, -1},
        {[] { return I4(7); }, VT_BOOL, S_OK, nullptr, -1}, // TRUE is -1
        {[] { return I4(0); }, VT_BOOL, S_OK, nullptr, 0},
        {[] { return Typed(VT_CY, 25000); }, VT_I4, S_OK, nullptr, 2}, // 2.5 to even
        {[] { return Typed(VT_CY, 35000); }, VT_I4, S_OK, nullptr, 4},
        {[] { return Text(" 12.5 "); }, VT_R8, S_OK, nullptr, 12.5},
        {[] { return Text("1.5"); }, VT_I4, S_OK, nullptr, 2},
        {[] { return Text("twelve"); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
        {[] { return Text(""); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
        {[] { return Text("true"); }, VT_BOOL, S_OK, nullptr, -1},
        {[] { return Text("0"); }, VT_BOOL, S_OK, nullptr, 0},
        {[] {
             // VT_NULL doesn't convert to a number, unlike VT_EMPTY in the next row, which counts
             // as 0.
             VARIANT v;
             VariantInit(&v);
             v.vt = VT_NULL;
             return v;
         },
         VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
        {[] {
             VARIANT v;
             VariantInit(&v);
             return v;
         },
         VT_I4, S_OK, nullptr, 0},
        {[] { return Typed(VT_ERROR, DISP_E_PARAMNOTFOUND); }, VT_R8, DISP_E_TYPEMISMATCH, nullptr, 0},
        {[] { return Typed(VT_ERROR, 5); }, VT_I4, S_OK, nullptr, 5},
        {[] { return I4(-42); }, VT_BSTR, S_OK, "-42", 0},
        {[] { return R8(0.1); }, VT_BSTR, S_OK, "0.1", 0},
        {[] { return R8(1e20); }, VT_BSTR, S_OK, "1E+20", 0},
        {[] { return Typed(VT_CY, -12345); }, VT_BSTR, S_OK, "-1.2345", 0},
        {[] { return Typed(VT_CY, 120000); }, VT_BSTR, S_OK, "12", 0},
        {[] { return Typed(VT_BOOL, VARIANT_TRUE); }, VT_BSTR, S_OK, "-1", 0},
        {[] {
             // Day 36526 is 1 January 2000, and 0.75 of a day is 18 hours, hence 6 PM.
             VARIANT v = R8(36526.75);
             v.vt = VT_DATE;
             return v;
         },
         VT_BSTR, S_OK, "1/1/2000 6:00:00 PM", 0},
        {[] {
             // Day 0 has no date part in the text, so just the time appears.
             VARIANT v = R8(0.5);
             v.vt = VT_DATE;
             return v;
         },
         VT_BSTR, S_OK, "12:00:00 PM", 0},
        {[] {
             // In a negative date the fraction still counts forward from midnight: -1.25 is day
             // -1, 29 December 1899, plus a quarter of a day, hence 6 AM.
             VARIANT v = R8(-1.25);
             v.vt = VT_DATE;
             return v;
         },
         VT_BSTR, S_OK, "12/29/1899 6:00:00 AM", 0},
        {[] { return Text("1/1/2000 6:00 PM"); }, VT_DATE, S_OK, nullptr, 36526.75},
        {[] { return Text("2000-01-01"); }, VT_DATE, S_OK, nullptr, 36526},
        {[] { return Text("2/30/2000"); }, VT_DATE, DISP_E_TYPEMISMATCH, nullptr, 0},
        {[] { return R8(1e7); }, VT_DATE, DISP_E_OVERFLOW, nullptr, 0},
        {[] { return R8(1.23456); }, VT_CY, S_OK, "1.2346", 0},
    };
    int row = 0;
    for (const Change& c : cases) {
        // Names the failing row by its position in the table, counted from 0.
        SCOPED_TRACE(row++);
        VARIANT src = c.make();
        VARIANT dst;
        VariantInit(&dst);
        ASSERT_EQ(VariantChangeType(&dst, &src, 0, c.to), c.hr);
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(dst.vt, c.to);
            if (c.text) {
                // A second conversion to VT_BSTR lets one comparison serve every target type, such
                // as the currency row that expects text.
                VARIANT text;
                VariantInit(&text);
                ASSERT_EQ(VariantChangeType(&text, &dst, 0, VT_BSTR), S_OK);
                EXPECT_EQ(Ansi(text.bstrVal), c.text);
                VariantClear(&text);
            } else {
                // Numbers are compared as VT_R8, where a true VT_BOOL shows up as -1.
                VARIANT number;
                VariantInit(&number);
                ASSERT_EQ(VariantChangeType(&number, &dst, 0, VT_R8), S_OK);
                EXPECT_DOUBLE_EQ(number.dblVal, c.number);
            }
        } else {
            EXPECT_EQ(dst.vt, VT_EMPTY); // left as it was
        }
        VariantClear(&src);
        VariantClear(&dst);
    }

    // In place, with the source's text freed; by reference; alphabetic booleans.
    VARIANT v = Text("17");
    // Source and destination are the same variant here, so the text has to be read before it is
    // replaced.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I2), S_OK);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 17);
    LONG target = 9;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_I4 | VT_BYREF;
    ref.plVal = &target;
    ASSERT_EQ(VariantChangeType(&v, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Ansi(v.bstrVal), "9");
    VARIANT yes = Typed(VT_BOOL, VARIANT_TRUE);
    // The flag asks for the word; without it the table above expects "-1" for the same value.
    ASSERT_EQ(VariantChangeType(&v, &yes, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(Ansi(v.bstrVal), "True");
    VariantClear(&v);
}

// Converting to text or a number reads the object's value property. With VARIANT_NOVALUEPROP that
// route is closed and the conversion fails. Converting to VT_UNKNOWN hands over the object itself,
// with one more reference until the result is cleared.
TEST(Variant, ADispatchObjectConvertsThroughItsValueProperty) {
    ValueObject object;
    VARIANT o;
    VariantInit(&o);
    o.vt = VT_DISPATCH;
    o.pdispVal = &object;
    VARIANT text;
    VariantInit(&text);
    ASSERT_EQ(VariantChangeType(&text, &o, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Ansi(text.bstrVal), "42");
    VariantClear(&text);
    EXPECT_EQ(VariantChangeType(&text, &o, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    VARIANT unknown;
    VariantInit(&unknown);
    ASSERT_EQ(VariantChangeType(&unknown, &o, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(object.refs, 2u);
    VariantClear(&unknown);
    EXPECT_EQ(object.refs, 1u);
}

TEST(VariantTime, CalendarTimesMapBothWays) {
    // Calendar fields beside the DATE they stand for; weekday 0 is Sunday. Day 0 is 30 December
    // 1899, and the last two rows are the first and last days of the range.
    struct Row {
        WORD y, m, d, h, min, s;
        double date;
        WORD weekday;
    } rows[] = {
        {1899, 12, 30, 0, 0, 0, 0.0, 6},     {1900, 1, 1, 0, 0, 0, 2.0, 1},
        {2000, 2, 29, 12, 0, 0, 36585.5, 2}, {1899, 12, 29, 6, 0, 0, -1.25, 5},
        {100, 1, 1, 0, 0, 0, -657434.0, 5},  {9999, 12, 31, 23, 59, 59, 2958465.0 + 86399.0 / 86400, 5},
    };
    for (const Row& r : rows) {
        // The third field is the weekday, passed as 0 even where that's wrong, so the conversion
        // can't depend on it.
        SYSTEMTIME st = {r.y, r.m, 0, r.d, r.h, r.min, r.s, 0};
        DATE d = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&st, &d)) << r.y;
        // The tolerance of 1e-9 days is under a tenth of a millisecond.
        EXPECT_NEAR(d, r.date, 1e-9) << r.y;
        SYSTEMTIME back = {};
        ASSERT_TRUE(VariantTimeToSystemTime(r.date, &back)) << r.y;
        EXPECT_EQ(back.wYear, r.y);
        EXPECT_EQ(back.wMonth, r.m);
        EXPECT_EQ(back.wDay, r.d);
        EXPECT_EQ(back.wHour, r.h);
        EXPECT_EQ(back.wMinute, r.min);
        EXPECT_EQ(back.wSecond, r.s);
        EXPECT_EQ(back.wDayOfWeek, r.weekday) << r.y;
    }
    // 2001 wasn't a leap year, so 29 February must be refused and not carried into March.
    SYSTEMTIME bad = {2001, 2, 0, 29, 0, 0, 0, 0};
    DATE d;
    EXPECT_FALSE(SystemTimeToVariantTime(&bad, &d));
    SYSTEMTIME st;
    // One day past each end of the range: the last valid day is 2958465 and the first is -657434.
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &st));
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &st));
    // A tenth of a second before day 1 rounds up to midnight, so the date moves on to 31 December
    // 1899.
    ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 0.1 / 86400, &st)); // rounds to the next midnight
    EXPECT_EQ(st.wDay, 31);
    EXPECT_EQ(st.wHour, 0);
}

} // namespace
