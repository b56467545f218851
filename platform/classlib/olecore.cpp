// The class library's OLE start-up, the application's OLE lock, the OLE exceptions and the
// automation value classes.
#include "classlib/app.h"
#include "classlib/ole.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Number of AfxOleLockApp calls not yet undone; the program may exit at zero.
long g_appLocks = 0;
int g_userCtrl = -1; // -1: not set, follows the command line

void EndOle() {
    OleUninitialize();
}

// Whether the program's command line asks for an embedded or automated start.
bool StartedForClients() {
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_lpCmdLine) return false;
    // Read as the program reads it: quoted flags count too.
    CCommandLineInfo info;
    app->ParseCommandLine(info);
    return info.m_bRunEmbedded || info.m_bRunAutomated;
}

CString Narrow(BSTR b) {
    return CString(classlib_dispatch::TextOf(b).c_str());
}

} // namespace

namespace classlib_dispatch {

// Two bytes are reserved for each UTF-16 unit, as a double-byte code page needs, and the string is
// then cut to what was written. Characters the code page lacks become question marks. An empty
// text skips the call, which rejects a zero length, and a failed conversion gives an empty string.
std::string TextOf(LPCOLESTR text, size_t count) {
    std::string s(count * 2, '\0');
    int got = count ? WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(count), s.data(),
                                          static_cast<int>(s.size()), "?", nullptr)
                    : 0;
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

// SysStringLen is 0 for a null BSTR, so null reads as empty. Zero characters inside the text are
// kept.
std::string TextOf(BSTR b) {
    return TextOf(b, SysStringLen(b));
}

std::string TextOfString(LPCOLESTR text) {
    size_t n = 0;
    while (text && text[n])
        ++n;
    return TextOf(text, n);
}

// One byte yields at most one UTF-16 unit, so length units are enough. A failed conversion gives
// an empty BSTR; null comes back only when the allocation fails, which SetText relies on. The
// caller frees the result.
BSTR BstrOf(const char* text, size_t length) {
    std::vector<OLECHAR> units(length);
    int got = length ? MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), units.data(),
                                           static_cast<int>(units.size()))
                     : 0;
    return SysAllocStringLen(units.data(), got > 0 ? static_cast<UINT>(got) : 0);
}

// out must be initialised, because VariantChangeType releases its old value before storing the new
// one.
HRESULT Coerce(const VARIANT& v, VARTYPE vt, VARIANT* out) {
    return VariantChangeType(out, &v, 0, vt);
}

} // namespace classlib_dispatch

// --- start-up and the lock ---------------------------------------------------------------------------
BOOL AfxOleInit() {
    // Only success is remembered: a failed start can be tried again, and calls after a success do
    // not initialise a second time, which keeps the one OleUninitialize at exit in balance.
    static bool started = false;
    if (started) return TRUE;
    if (FAILED(OleInitialize(nullptr))) return FALSE;
    started = true;
    std::atexit(EndOle); // revokes what the program registered
    return TRUE;
}

void AfxOleLockApp() {
    ++g_appLocks;
}

void AfxOleUnlockApp() {
    // An unlock without a lock is ignored; a negative count would make AfxOleCanExitApp refuse.
    if (g_appLocks == 0) return;
    if (--g_appLocks == 0) AfxOleOnReleaseAllObjects();
}

BOOL AfxOleCanExitApp() {
    return g_appLocks == 0;
}

void AfxOleSetUserCtrl(BOOL bUserCtrl) {
    // Any nonzero value becomes 1; a caller's -1 would otherwise read as not set.
    g_userCtrl = bUserCtrl ? 1 : 0;
}

BOOL AfxOleGetUserCtrl() {
    // While nothing has been set, the command line decides: a start for embedding or automation is
    // not under the user's control.
    if (g_userCtrl < 0) return !StartedForClients();
    return g_userCtrl;
}

void AfxOleOnReleaseAllObjects() {
    if (AfxOleGetUserCtrl()) return; // the user ends the program
    // The server is ending: no client may connect to it now, or the client would be left with an
    // object in a process about to go. The next one starts a server of its own.
    COleObjectFactory::RevokeAll();
    CWnd* main = AfxGetMainWnd();
    // The closing is posted, so that the call that gave up the last lock returns before the window
    // goes.
    if (main && main->GetSafeHwnd())
        main->PostMessage(WM_CLOSE);
    else
        PostQuitMessage(0);
}

// --- exceptions -----------------------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(COleException, CException)

SCODE COleException::Process(const CException* pAnyException) {
    // An OLE exception keeps its own code. Memory and unsupported errors get the matching code,
    // and the rest, a null pointer included, E_UNEXPECTED.
    if (const auto* ole = dynamic_cast<const COleException*>(pAnyException)) return ole->m_sc;
    if (dynamic_cast<const CMemoryException*>(pAnyException)) return E_OUTOFMEMORY;
    if (dynamic_cast<const CNotSupportedException*>(pAnyException)) return E_NOTIMPL;
    return E_UNEXPECTED;
}

BOOL COleException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    static const struct {
        SCODE sc;
        const char* text;
    } known[] = {
        {REGDB_E_CLASSNOTREG, "Class not registered."},
        {CO_E_SERVER_EXEC_FAILURE, "Server execution failed."},
        {E_OUTOFMEMORY, "Out of memory."},
        {E_NOINTERFACE, "No such interface supported."},
        {DISP_E_MEMBERNOTFOUND, "Member not found."},
        {DISP_E_UNKNOWNNAME, "Unknown name."},
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
        {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
        {DISP_E_OVERFLOW, "Out of present range."},
        {RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients."},
        {CO_E_CLASSSTRING, "Invalid class string."},
    };
    char text[96];
    std::snprintf(text, sizeof text, "OLE error 0x%08lX.",
                  static_cast<unsigned long>(static_cast<ULONG>(m_sc)));
    // The number serves as text for codes the table lacks: E_FAIL gives OLE error 0x80004005.
    const char* chosen = text;
    for (const auto& k : known)
        if (k.sc == m_sc) chosen = k.text;
    if (pnHelpContext) *pnHelpContext = 0;
    // A size of zero would make nMaxError - 1 wrap round. The zero is written by hand because
    // strncpy leaves a cut text without one.
    if (lpszError && nMaxError) {
        std::strncpy(lpszError, chosen, nMaxError - 1);
        lpszError[nMaxError - 1] = 0;
    }
    return TRUE;
}

void AfxThrowOleException(SCODE sc) {
    auto* e = new COleException;
    e->m_sc = sc;
    // Thrown as a pointer to CException, so handlers must catch that type; one for COleException*
    // would not match. The object comes from new, and whoever catches it has to dispose of it.
    throw static_cast<CException*>(e);
}

IMPLEMENT_DYNAMIC(COleDispatchException, CException)

COleDispatchException::COleDispatchException(LPCSTR lpszDescription, UINT nHelpID, WORD wCode)
    : m_wCode(wCode), m_strDescription(lpszDescription), m_dwHelpContext(nHelpID) {}

BOOL COleDispatchException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = m_dwHelpContext;
    if (lpszError && nMaxError) {
        std::strncpy(lpszError, m_strDescription, nMaxError - 1);
        lpszError[nMaxError - 1] = 0;
    }
    return !m_strDescription.IsEmpty();
}

void AfxThrowOleDispatchException(WORD wCode, LPCSTR lpszDescription, UINT nHelpID) {
    throw static_cast<CException*>(new COleDispatchException(lpszDescription, nHelpID, wCode));
}

void AfxThrowOleDispatchException(WORD wCode, UINT nDescriptionID, UINT nHelpID) {
    CString text;
    text.LoadString(nDescriptionID);
    // A help ID of -1 means that the description's own resource ID serves as the help context too.
    AfxThrowOleDispatchException(wCode, text, nHelpID == static_cast<UINT>(-1) ? nDescriptionID : nHelpID);
}

// --- COleVariant -----------------------------------------------------------------------------------------
namespace {

void SetText(VARIANT* v, LPCSTR text) {
    VariantClear(v);
    size_t n = text ? std::strlen(text) : 0;
    v->bstrVal = classlib_dispatch::BstrOf(text ? text : "", n);
    if (!v->bstrVal) AfxThrowOleException(E_OUTOFMEMORY);
    // The type is set last: if the allocation fails, the cleared variant stays VT_EMPTY and does
    // not claim to hold a string.
    v->vt = VT_BSTR;
}

void Copy(VARIANT* to, const VARIANT& from) {
    HRESULT hr = VariantCopy(to, &from);
    if (FAILED(hr)) AfxThrowOleException(hr);
}

} // namespace

COleVariant::COleVariant(const VARIANT& varSrc) {
    // VariantCopy releases what the target holds, so the variant needs valid contents before it.
    VariantInit(this);
    Copy(this, varSrc);
}
COleVariant::COleVariant(const COleVariant& varSrc) : COleVariant(static_cast<const VARIANT&>(varSrc)) {}
COleVariant::COleVariant(LPCSTR lpszSrc) {
    VariantInit(this);
    SetText(this, lpszSrc);
}
COleVariant::COleVariant(const CString& strSrc) : COleVariant(static_cast<LPCSTR>(strSrc)) {}
COleVariant::COleVariant(BYTE nSrc) {
    VariantInit(this);
    vt = VT_UI1;
    bVal = nSrc;
}
COleVariant::COleVariant(short nSrc, VARTYPE vtSrc) {
    VariantInit(this);
    // Any nonzero number becomes VARIANT_TRUE, which is -1: 5 with VT_BOOL stores -1. With any
    // other vtSrc the number is stored as VT_I2.
    vt = vtSrc == VT_BOOL ? VT_BOOL : VT_I2;
    iVal = vtSrc == VT_BOOL ? (nSrc ? VARIANT_TRUE : VARIANT_FALSE) : nSrc;
}
COleVariant::COleVariant(long lSrc, VARTYPE vtSrc) {
    VariantInit(this);
    if (vtSrc == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = lSrc ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        vt = vtSrc == VT_ERROR ? VT_ERROR : VT_I4;
        lVal = lSrc;
    }
}
COleVariant::COleVariant(float fltSrc) {
    VariantInit(this);
    vt = VT_R4;
    fltVal = fltSrc;
}
COleVariant::COleVariant(double dblSrc) {
    VariantInit(this);
    vt = VT_R8;
    dblVal = dblSrc;
}
COleVariant::COleVariant(const COleCurrency& curSrc) {
    VariantInit(this);
    vt = VT_CY;
    cyVal = curSrc.m_cur;
}
COleVariant::COleVariant(const COleDateTime& timeSrc) {
    VariantInit(this);
    vt = VT_DATE;
    date = timeSrc.m_dt;
}

void COleVariant::ChangeType(VARTYPE vartype, LPVARIANT pSrc) {
    HRESULT hr = VariantChangeType(this, pSrc ? pSrc : this, 0, vartype);
    if (FAILED(hr)) AfxThrowOleException(hr);
}

void COleVariant::Attach(VARIANT& varSrc) {
    VariantClear(this);
    *static_cast<VARIANT*>(this) = varSrc;
    // The bits were copied without duplicating strings or adding references, so the source must
    // forget them, or both would free the same value.
    VariantInit(&varSrc);
}

// Ownership passes to the caller, who has to clear the result; this variant is left empty.
VARIANT COleVariant::Detach() {
    VARIANT out = *this;
    VariantInit(this);
    return out;
}

const COleVariant& COleVariant::operator=(const VARIANT& varSrc) {
    if (&varSrc != this) Copy(this, varSrc);
    return *this;
}
const COleVariant& COleVariant::operator=(const COleVariant& varSrc) {
    return *this = static_cast<const VARIANT&>(varSrc);
}
const COleVariant& COleVariant::operator=(LPCSTR lpszSrc) {
    SetText(this, lpszSrc);
    return *this;
}
const COleVariant& COleVariant::operator=(const CString& strSrc) {
    return *this = static_cast<LPCSTR>(strSrc);
}
const COleVariant& COleVariant::operator=(short nSrc) {
    VariantClear(this);
    vt = VT_I2;
    iVal = nSrc;
    return *this;
}
const COleVariant& COleVariant::operator=(long lSrc) {
    VariantClear(this);
    vt = VT_I4;
    lVal = lSrc;
    return *this;
}
const COleVariant& COleVariant::operator=(double dblSrc) {
    VariantClear(this);
    vt = VT_R8;
    dblVal = dblSrc;
    return *this;
}

BOOL COleVariant::operator==(const VARIANT& other) const {
    // No conversion takes place: a VT_I2 of 1 and a VT_I4 of 1 are unequal.
    if (vt != other.vt) return FALSE;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return TRUE;
    case VT_UI1:
        return bVal == other.bVal;
    case VT_I2:
    case VT_BOOL:
        return iVal == other.iVal;
    case VT_I4:
    case VT_ERROR:
        return lVal == other.lVal;
    case VT_R4:
        return fltVal == other.fltVal;
    case VT_R8:
    case VT_DATE:
        return dblVal == other.dblVal;
    case VT_CY:
        return cyVal.int64 == other.cyVal.int64;
    case VT_BSTR:
        // Strings are equal when lengths and bytes agree, so case matters. Null and empty count as
        // the same, and the test for zero length keeps memcmp away from a null pointer.
        return SysStringByteLen(bstrVal) == SysStringByteLen(other.bstrVal) &&
               (SysStringByteLen(bstrVal) == 0 ||
                std::memcmp(bstrVal, other.bstrVal, SysStringByteLen(bstrVal)) == 0);
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return punkVal == other.punkVal;
    // Types not listed, arrays and by-reference values among them, compare unequal even to
    // themselves.
    default:
        return FALSE;
    }
}

// --- COleCurrency ------------------------------------------------------------------------------------------
void COleCurrency::SetCurrency(long nUnits, long nFractionalUnits) {
    // Amounts are held in ten-thousandths: 12 units and 3400 give 123400, that is 12.34. For a
    // negative amount both parts need the minus sign: -12 and -3400.
    m_cur.int64 = static_cast<LONGLONG>(nUnits) * 10000 + nFractionalUnits;
    m_status = valid;
}

const COleCurrency& COleCurrency::operator=(const VARIANT& varSrc) {
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(VariantChangeType(&v, &varSrc, 0, VT_CY))) {
        m_cur = v.cyVal;
        m_status = valid;
    } else {
        m_cur.int64 = 0;
        m_status = invalid;
    }
    return *this;
}

namespace {
COleCurrency Invalid() {
    COleCurrency c;
    c.m_status = COleCurrency::invalid;
    return c;
}
} // namespace

// Overflow past 64 bits makes the result invalid instead of wrapping round, and an invalid operand
// makes it invalid too. Subtraction and multiplication follow the same rule.
COleCurrency COleCurrency::operator+(const COleCurrency& cur) const {
    COleCurrency r;
    if (m_status != valid || cur.m_status != valid ||
        __builtin_add_overflow(m_cur.int64, cur.m_cur.int64, &r.m_cur.int64))
        return Invalid();
    return r;
}

COleCurrency COleCurrency::operator-(const COleCurrency& cur) const {
    COleCurrency r;
    if (m_status != valid || cur.m_status != valid ||
        __builtin_sub_overflow(m_cur.int64, cur.m_cur.int64, &r.m_cur.int64))
        return Invalid();
    return r;
}

COleCurrency COleCurrency::operator*(long nOperand) const {
    COleCurrency r;
    if (m_status != valid ||
        __builtin_mul_overflow(m_cur.int64, static_cast<LONGLONG>(nOperand), &r.m_cur.int64))
        return Invalid();
    return r;
}

COleCurrency COleCurrency::operator/(long nOperand) const {
    // Besides zero, the lowest 64-bit value divided by -1 is refused, as its result does not fit.
    // Other quotients are cut towards zero: 1.0000 by 3 gives 0.3333.
    if (m_status != valid || nOperand == 0 || (nOperand == -1 && m_cur.int64 == INT64_MIN)) return Invalid();
    COleCurrency r;
    r.m_cur.int64 = m_cur.int64 / nOperand;
    return r;
}

BOOL COleCurrency::operator==(const COleCurrency& cur) const {
    return m_status == cur.m_status && m_cur.int64 == cur.m_cur.int64;
}

BOOL COleCurrency::operator<(const COleCurrency& cur) const {
    return m_cur.int64 < cur.m_cur.int64;
}

CString COleCurrency::Format() const {
    if (m_status != valid) return CString();
    VARIANT v, text;
    VariantInit(&v);
    VariantInit(&text);
    v.vt = VT_CY;
    v.cyVal = m_cur;
    if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return CString();
    CString out = Narrow(text.bstrVal);
    VariantClear(&text);
    return out;
}

BOOL COleCurrency::ParseCurrency(LPCSTR lpszCurrency) {
    // Parsing is left to the assignment from a VARIANT, which sets amount 0 and the invalid status
    // when the text is not a currency.
    COleVariant text(lpszCurrency);
    *this = static_cast<const VARIANT&>(text);
    return m_status == valid;
}

// --- COleDateTime
// -------------------------------------------------------------------------------------------
COleDateTime::COleDateTime(const SYSTEMTIME& systimeSrc) {
    SetDateTime(systimeSrc.wYear, systimeSrc.wMonth, systimeSrc.wDay, systimeSrc.wHour, systimeSrc.wMinute,
                systimeSrc.wSecond);
}

COleDateTime::COleDateTime(time_t timeSrc) {
    struct tm t;
    if (!localtime_r(&timeSrc, &t)) {
        m_status = invalid;
        return;
    }
    SetDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

COleDateTime COleDateTime::GetCurrentTime() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now); // the system's clock: the manual one in tests
    const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
    // FILETIME counts steps of 100 nanoseconds from 1601. Taking off the steps up to 1970 and
    // dividing by ten million gives Unix seconds, which the constructor turns into local time.
    return COleDateTime(static_cast<time_t>((ticks - kUnixEpochAsFileTime) / 10000000ull));
}

// Returns 0 for success and 1 for failure, the reverse of a BOOL.
int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    SYSTEMTIME st = {};
    // The fields are 16 bits wide. Without this test a month of 65537 would be cut to 1 and pass
    // as January.
    bool inRange = nYear >= 0 && nYear <= 0xFFFF && nMonth >= 0 && nMonth <= 0xFFFF && nDay >= 0 &&
                   nDay <= 0xFFFF && nHour >= 0 && nHour <= 0xFFFF && nMin >= 0 && nMin <= 0xFFFF &&
                   nSec >= 0 && nSec <= 0xFFFF;
    st.wYear = static_cast<WORD>(nYear);
    st.wMonth = static_cast<WORD>(nMonth);
    st.wDay = static_cast<WORD>(nDay);
    st.wHour = static_cast<WORD>(nHour);
    st.wMinute = static_cast<WORD>(nMin);
    st.wSecond = static_cast<WORD>(nSec);
    if (!inRange || !SystemTimeToVariantTime(&st, &m_dt)) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    m_status = valid;
    return 0;
}

BOOL COleDateTime::GetAsSystemTime(SYSTEMTIME& sysTime) const {
    return m_status == valid && VariantTimeToSystemTime(m_dt, &sysTime);
}

namespace {
// Reads one field of the date, or gives -1 if the date is invalid. add shifts a count that starts
// at 0: Sunday is 0 in SYSTEMTIME and 1 from GetDayOfWeek.
int Field(const COleDateTime& d, WORD SYSTEMTIME::*field, int add = 0) {
    SYSTEMTIME st;
    return d.GetAsSystemTime(st) ? st.*field + add : -1;
}
} // namespace

int COleDateTime::GetYear() const {
    return Field(*this, &SYSTEMTIME::wYear);
}
int COleDateTime::GetMonth() const {
    return Field(*this, &SYSTEMTIME::wMonth);
}
int COleDateTime::GetDay() const {
    return Field(*this, &SYSTEMTIME::wDay);
}
int COleDateTime::GetHour() const {
    return Field(*this, &SYSTEMTIME::wHour);
}
int COleDateTime::GetMinute() const {
    return Field(*this, &SYSTEMTIME::wMinute);
}
int COleDateTime::GetSecond() const {
    return Field(*this, &SYSTEMTIME::wSecond);
}
int COleDateTime::GetDayOfWeek() const {
    return Field(*this, &SYSTEMTIME::wDayOfWeek, 1);
}

int COleDateTime::GetDayOfYear() const {
    SYSTEMTIME st;
    if (!GetAsSystemTime(st)) return -1;
    COleDateTime first(st.wYear, 1, 1, 0, 0, 0);
    return static_cast<int>(std::floor(m_dt) - std::floor(first.m_dt)) + 1;
}

namespace {
// DATEs count the time forward from midnight on both sides of day 0: arithmetic runs on a
// straight line of days.
double Linear(DATE d) {
    // Below zero a DATE's whole part counts days backwards while its fraction still runs forward
    // from midnight: -1.25 is 06:00 on 29 December 1899. Day -1 plus a quarter is -0.75 on the
    // line.
    double whole = std::trunc(d);
    return d >= 0 ? d : whole - (d - whole);
}
DATE FromLinear(double x) {
    // The way back: -0.75 has floor -1 and time 0.25, which gives -1.25.
    double day = std::floor(x);
    double time = x - day;
    return day >= 0 ? x : day - time;
}
} // namespace

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
    COleDateTime r(FromLinear(Linear(m_dt) + span.m_span));
    r.m_status = m_status;
    return r;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
    COleDateTime r(FromLinear(Linear(m_dt) - span.m_span));
    r.m_status = m_status;
    return r;
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& date) const {
    // From -1.25 to 1.25 the line gives 1.25 + 0.75, exactly two days, where plain subtraction
    // would give 2.5.
    return COleDateTimeSpan(Linear(m_dt) - Linear(date.m_dt));
}

BOOL COleDateTime::operator<(const COleDateTime& date) const {
    // Raw values would order the times within a day before day 0 backwards: 18:00 is -1.75 and
    // 06:00 is -1.25.
    return Linear(m_dt) < Linear(date.m_dt);
}

CString COleDateTime::Format(LPCSTR lpszFormat) const {
    SYSTEMTIME st;
    if (!GetAsSystemTime(st)) return CString();
    if (!lpszFormat) {
        VARIANT v, text;
        VariantInit(&v);
        VariantInit(&text);
        v.vt = VT_DATE;
        v.date = m_dt;
        if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return CString();
        CString out = Narrow(text.bstrVal);
        VariantClear(&text);
        return out;
    }
    struct tm t = {};
    // struct tm counts years from 1900, and months and days of the year from 0.
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    t.tm_wday = st.wDayOfWeek;
    t.tm_yday = GetDayOfYear() - 1;
    char buffer[256];
    // strftime returns 0 when the text does not fit in the buffer, and the result is then empty.
    size_t n = std::strftime(buffer, sizeof buffer, lpszFormat, &t);
    return CString(std::string(buffer, n).c_str());
}

BOOL COleDateTime::ParseDateTime(LPCSTR lpszDate) {
    COleVariant text(lpszDate);
    VARIANT v;
    VariantInit(&v);
    if (FAILED(VariantChangeType(&v, &text, 0, VT_DATE))) {
        m_dt = 0;
        m_status = invalid;
        return FALSE;
    }
    m_dt = v.date;
    m_status = valid;
    return TRUE;
}

// The span is held in days: 1 day and 12 hours give 1 + 43200 / 86400 = 1.5. The floating-point
// factors keep large hour or minute counts from overflowing an int.
COleDateTimeSpan::COleDateTimeSpan(long lDays, int nHours, int nMins, int nSecs)
    : m_span(lDays + (nHours * 3600.0 + nMins * 60.0 + nSecs) / 86400.0) {}
