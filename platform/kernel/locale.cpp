// Locale items: GetLocaleInfo answers as Windows NT 4.0 does for US English (LCID 0x0409),
// whatever locale is asked for; tests replace single items with standin::SetLocaleItem.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

using standin::Fail;

namespace {

// The low 16 bits hold the whole value, so the casts to LANGID at the end lose nothing.
// SetLocaleItem does not reach it: replacing LOCALE_ILANGUAGE changes what GetLocaleInfoA answers
// but not these defaults.
constexpr LCID kLcid = 0x0409;

// A row pairs an item with its text. `type` carries no flag bits, because Lookup compares it
// whole; numbers are kept as text too and parsed only when a caller asks for a DWORD.
struct Item {
    LCTYPE type;
    const char* value;
};

// Items whose name starts with I are numbers (LOCALE_RETURN_NUMBER can give them as such).
constexpr Item kUsEnglish[] = {
    {LOCALE_ILANGUAGE, "0409"},
    {LOCALE_SLANGUAGE, "English (United States)"},
    {LOCALE_SABBREVLANGNAME, "ENU"},
    {LOCALE_SNATIVELANGNAME, "English"},
    {LOCALE_ICOUNTRY, "1"},
    {LOCALE_SCOUNTRY, "United States"},
    {LOCALE_SABBREVCTRYNAME, "USA"},
    {LOCALE_SNATIVECTRYNAME, "United States"},
    {LOCALE_IDEFAULTLANGUAGE, "0409"},
    {LOCALE_IDEFAULTCOUNTRY, "1"},
    {LOCALE_IDEFAULTCODEPAGE, "850"}, // the OEM page GetOEMCP reports
    {LOCALE_SLIST, ","},
    {LOCALE_IMEASURE, "1"},
    {LOCALE_SDECIMAL, "."},
    {LOCALE_STHOUSAND, ","},
    {LOCALE_SGROUPING, "3;0"},
    {LOCALE_IDIGITS, "2"},
    {LOCALE_ILZERO, "1"},
    {LOCALE_SNATIVEDIGITS, "0123456789"},
    {LOCALE_SCURRENCY, "$"},
    {LOCALE_SINTLSYMBOL, "USD"},
    {LOCALE_SMONDECIMALSEP, "."},
    {LOCALE_SMONTHOUSANDSEP, ","},
    {LOCALE_SMONGROUPING, "3;0"},
    {LOCALE_ICURRDIGITS, "2"},
    {LOCALE_IINTLCURRDIGITS, "2"},
    {LOCALE_ICURRENCY, "0"},
    {LOCALE_INEGCURR, "0"},
    {LOCALE_SDATE, "/"},
    {LOCALE_STIME, ":"},
    {LOCALE_SSHORTDATE, "M/d/yy"},
    {LOCALE_SLONGDATE, "dddd, MMMM dd, yyyy"},
    {LOCALE_IDATE, "0"},
    {LOCALE_ILDATE, "0"},
    {LOCALE_ITIME, "0"},
    {LOCALE_ICENTURY, "0"},
    {LOCALE_ITLZERO, "0"},
    {LOCALE_IDAYLZERO, "0"},
    {LOCALE_IMONLZERO, "0"},
    {LOCALE_S1159, "AM"},
    {LOCALE_S2359, "PM"},
    {LOCALE_SDAYNAME1 + 0, "Monday"},
    {LOCALE_SDAYNAME1 + 1, "Tuesday"},
    {LOCALE_SDAYNAME1 + 2, "Wednesday"},
    {LOCALE_SDAYNAME1 + 3, "Thursday"},
    {LOCALE_SDAYNAME1 + 4, "Friday"},
    {LOCALE_SDAYNAME1 + 5, "Saturday"},
    {LOCALE_SDAYNAME1 + 6, "Sunday"},
    {LOCALE_SABBREVDAYNAME1 + 0, "Mon"},
    {LOCALE_SABBREVDAYNAME1 + 1, "Tue"},
    {LOCALE_SABBREVDAYNAME1 + 2, "Wed"},
    {LOCALE_SABBREVDAYNAME1 + 3, "Thu"},
    {LOCALE_SABBREVDAYNAME1 + 4, "Fri"},
    {LOCALE_SABBREVDAYNAME1 + 5, "Sat"},
    {LOCALE_SABBREVDAYNAME1 + 6, "Sun"},
    {LOCALE_SMONTHNAME1 + 0, "January"},
    {LOCALE_SMONTHNAME1 + 1, "February"},
    {LOCALE_SMONTHNAME1 + 2, "March"},
    {LOCALE_SMONTHNAME1 + 3, "April"},
    {LOCALE_SMONTHNAME1 + 4, "May"},
    {LOCALE_SMONTHNAME1 + 5, "June"},
    {LOCALE_SMONTHNAME1 + 6, "July"},
    {LOCALE_SMONTHNAME1 + 7, "August"},
    {LOCALE_SMONTHNAME1 + 8, "September"},
    {LOCALE_SMONTHNAME1 + 9, "October"},
    {LOCALE_SMONTHNAME1 + 10, "November"},
    {LOCALE_SMONTHNAME1 + 11, "December"},
    {LOCALE_SABBREVMONTHNAME1 + 0, "Jan"},
    {LOCALE_SABBREVMONTHNAME1 + 1, "Feb"},
    {LOCALE_SABBREVMONTHNAME1 + 2, "Mar"},
    {LOCALE_SABBREVMONTHNAME1 + 3, "Apr"},
    {LOCALE_SABBREVMONTHNAME1 + 4, "May"},
    {LOCALE_SABBREVMONTHNAME1 + 5, "Jun"},
    {LOCALE_SABBREVMONTHNAME1 + 6, "Jul"},
    {LOCALE_SABBREVMONTHNAME1 + 7, "Aug"},
    {LOCALE_SABBREVMONTHNAME1 + 8, "Sep"},
    {LOCALE_SABBREVMONTHNAME1 + 9, "Oct"},
    {LOCALE_SABBREVMONTHNAME1 + 10, "Nov"},
    {LOCALE_SABBREVMONTHNAME1 + 11, "Dec"},
    {LOCALE_SPOSITIVESIGN, ""},
    {LOCALE_SNEGATIVESIGN, "-"},
    {LOCALE_IPOSSIGNPOSN, "3"},
    {LOCALE_INEGSIGNPOSN, "0"},
    {LOCALE_IPOSSYMPRECEDES, "1"},
    {LOCALE_IPOSSEPBYSPACE, "0"},
    {LOCALE_INEGSYMPRECEDES, "1"},
    {LOCALE_INEGSEPBYSPACE, "0"},
    {LOCALE_SISO639LANGNAME, "en"},
    {LOCALE_SISO3166CTRYNAME, "US"},
    {LOCALE_SENGLANGUAGE, "English"},
    {LOCALE_SENGCOUNTRY, "United States"},
    {LOCALE_STIMEFORMAT, "h:mm:ss tt"},
    {LOCALE_IDEFAULTANSICODEPAGE, "1252"},
    {LOCALE_ITIMEMARKPOSN, "0"},
    {LOCALE_SYEARMONTH, "MMMM, yyyy"},
    {LOCALE_SENGCURRNAME, "US Dollar"},
    {LOCALE_SNATIVECURRNAME, "US Dollar"},
    {LOCALE_ICALENDARTYPE, "1"},
    {LOCALE_IFIRSTDAYOFWEEK, "6"},
    {LOCALE_IFIRSTWEEKOFYEAR, "0"},
    {LOCALE_INEGNUMBER, "1"},
    {LOCALE_IDEFAULTMACCODEPAGE, "10000"},
};

// Whether the item is a number: the I* items.
bool IsNumberItem(LCTYPE type) {
    // This list is kept by hand beside kUsEnglish, and nothing ties the two together. A new
    // numeric item needs a row there and a case here; without the case its text can be read, but a
    // request with LOCALE_RETURN_NUMBER fails with ERROR_INVALID_FLAGS. Grouping strings such as
    // "3;0" are text, not numbers.
    switch (type) {
    case LOCALE_ILANGUAGE:
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTLANGUAGE:
    case LOCALE_IDEFAULTCOUNTRY:
    case LOCALE_IDEFAULTCODEPAGE:
    case LOCALE_IMEASURE:
    case LOCALE_IDIGITS:
    case LOCALE_ILZERO:
    case LOCALE_ICURRDIGITS:
    case LOCALE_IINTLCURRDIGITS:
    case LOCALE_ICURRENCY:
    case LOCALE_INEGCURR:
    case LOCALE_IDATE:
    case LOCALE_ILDATE:
    case LOCALE_ITIME:
    case LOCALE_ICENTURY:
    case LOCALE_ITLZERO:
    case LOCALE_IDAYLZERO:
    case LOCALE_IMONLZERO:
    case LOCALE_IPOSSIGNPOSN:
    case LOCALE_INEGSIGNPOSN:
    case LOCALE_IPOSSYMPRECEDES:
    case LOCALE_IPOSSEPBYSPACE:
    case LOCALE_INEGSYMPRECEDES:
    case LOCALE_INEGSEPBYSPACE:
    case LOCALE_IDEFAULTANSICODEPAGE:
    case LOCALE_ITIMEMARKPOSN:
    case LOCALE_ICALENDARTYPE:
    case LOCALE_IFIRSTDAYOFWEEK:
    case LOCALE_IFIRSTWEEKOFYEAR:
    case LOCALE_INEGNUMBER:
    case LOCALE_IDEFAULTMACCODEPAGE:
        return true;
    default:
        return false;
    }
}

// Guards g_overrides alone; kUsEnglish is constant and is read without it.
std::mutex g_lock;
// Keyed by item type with the flag bits removed, the form in which GetLocaleInfoA asks.
std::map<LCTYPE, std::string> g_overrides;

// The item's text, or false for an unknown item.
bool Lookup(LCTYPE type, std::string& out) {
    {
        // The text is copied out while the lock is held, since a SetLocaleItem or ResetLocaleItems
        // on another thread may free the stored string right afterwards.
        std::lock_guard<std::mutex> g(g_lock);
        // Overrides come first, so they hide the built-in row and can also supply an item that the
        // table lacks.
        if (auto it = g_overrides.find(type); it != g_overrides.end()) {
            out = it->second;
            return true;
        }
    }
    // A plain scan in table order: the first row with the type wins, so a second row for the same
    // item would never be reached.
    for (const Item& item : kUsEnglish) {
        if (item.type == type) {
            out = item.value;
            return true;
        }
    }
    return false;
}

} // namespace

namespace standin {

// Replaces any earlier override of the same item. The text is stored as given, with no check that
// a numeric item gets digits.
void SetLocaleItem(uint32_t lctype, std::string_view value) {
    std::lock_guard<std::mutex> g(g_lock);
    // The same three flags are stripped as in GetLocaleInfoA. The two masks must stay alike, or an
    // override would be stored under a key that no look-up uses.
    g_overrides[lctype & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER)] =
        std::string(value);
}

// After this every item answers from kUsEnglish again, and items known only through an override
// become unknown.
void ResetLocaleItems() {
    std::lock_guard<std::mutex> g(g_lock);
    g_overrides.clear();
}

} // namespace standin

// With cchData 0 the call only reports the size needed and lpLCData may be null; with a positive
// size the buffer must be there. Text sizes include the terminator.
int GetLocaleInfoA(LCID, LCTYPE LCType, LPSTR lpLCData, int cchData) {
    if (cchData < 0 || (cchData > 0 && !lpLCData)) return Fail(ERROR_INVALID_PARAMETER);
    bool asNumber = (LCType & LOCALE_RETURN_NUMBER) != 0;
    LCTYPE type = LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
    std::string value;
    // An unknown item and a text item asked for as a number fail with the same error, before the
    // buffer size is looked at.
    if (!Lookup(type, value) || (asNumber && !IsNumberItem(type))) return Fail(ERROR_INVALID_FLAGS);
    if (asNumber) {
        // The number as a DWORD in the buffer; the size is counted in characters.
        constexpr int kChars = sizeof(DWORD);
        // A number takes 4 characters however long its text is: "10000" would need 6 as text.
        if (cchData == 0) return kChars;
        if (cchData < kChars) return Fail(ERROR_INSUFFICIENT_BUFFER);
        // The language identifiers are written in hexadecimal: "0409" in base 16 gives 1033, where
        // base 10 would give 409. Other numbers, such as code page "1252", are decimal.
        int base = type == LOCALE_ILANGUAGE || type == LOCALE_IDEFAULTLANGUAGE ? 16 : 10; // "0409"
        DWORD number = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, base));
        // Copied bytewise because a character buffer need not be aligned for a DWORD.
        std::memcpy(lpLCData, &number, sizeof number);
        return kChars;
    }
    // One more for the terminator: "ENU" needs 4.
    int needed = static_cast<int>(value.size()) + 1;
    if (cchData == 0) return needed;
    // Text is never cut to fit: a buffer that is too small is left untouched.
    if (cchData < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpLCData, value.c_str(), needed);
    return needed;
}

LCID GetUserDefaultLCID() {
    return kLcid;
}
LCID GetSystemDefaultLCID() {
    return kLcid;
}
LCID GetThreadLocale() {
    return kLcid;
}
LANGID GetUserDefaultLangID() {
    return static_cast<LANGID>(kLcid);
}
LANGID GetSystemDefaultLangID() {
    return static_cast<LANGID>(kLcid);
}
