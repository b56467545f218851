// Dates and times as text after the international settings of WIN.INI ([Intl]).
#include "text/xstring.h"
#include "text/xtext-private.h"
#include "win32/kernel.h"
#include "win32/profile.h"
#include "win32/resources.h"

#include <cstdio>
#include <string>

namespace {

// Builds date and time text in a std::string and hands it to AssignProgramBytes. SetDateTime
// converts the time to local time, reads the date picture from the profile and lets FormatDate
// expand it; FormatTime reads its own settings. Both read the profile on each call, so a changed
// setting shows in the next text. Weekday and month names come from the string table of the module
// given by StringResourceModule.
constexpr UINT kShortWeekday = 5360; // "Sun" ... "Sat"
constexpr UINT kLongWeekday = 5367;  // "Sunday" ... "Saturday"
// tm_wday and tm_mon count from 0, so they are added to these bases directly: month 11 gives 5374
// + 11 = 5385, just below kLongMonth.
constexpr UINT kShortMonth = 5374;   // "Jan" ... "Dec"
constexpr UINT kLongMonth = 5386;    // "January" ... "December"

std::string Number(int value, int minDigits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", minDigits, value);
    return text;
}

std::string Name(UINT id) {
    char text[256];
    int n = LoadStringA(StringResourceModule(), id, text, sizeof text);
    return n > 0 ? std::string(text, n) : std::string("Error loading resource string");
}

std::string Intl(const char* key, const char* fallback, DWORD size) {
    std::string value(size + 1, '\0');
    // The buffer has one char more than size for the terminator, which the returned count leaves
    // out; longer settings are cut to size characters.
    DWORD n = GetProfileStringA("Intl", key, fallback, value.data(), size + 1);
    value.resize(n);
    return value;
}

// The date picture, already in lower case: quoted text as it stands, runs of d, m and y.
std::string FormatDate(const std::string& picture, const tm& t) {
    std::string out;
    for (size_t i = 0; i < picture.size();) {
        char c = picture[i];
        if (c == '"' || c == '\'') {
            size_t end = picture.find(c, i + 1);
            // Without a closing quote, the rest of the picture is taken as literal text.
            if (end == std::string::npos) end = picture.size();
            out.append(picture, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c != 'd' && c != 'm' && c != 'y') {
            out += c;
            ++i;
            continue;
        }
        size_t run = 0;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        i += run;
        // The run length picks the form: with day 5, "d" gives 5, "dd" gives 05, and three or more
        // letters give the weekday's name. Month numbers add 1 to tm_mon, while month names use it
        // as it is. One or two y give the last two digits of the year, so tm_year 105 becomes 05.
        if (c == 'd')
            out += run >= 4   ? Name(kLongWeekday + t.tm_wday)
                   : run == 3 ? Name(kShortWeekday + t.tm_wday)
                              : Number(t.tm_mday, run == 2 ? 2 : 1);
        else if (c == 'm')
            out += run >= 4   ? Name(kLongMonth + t.tm_mon)
                   : run == 3 ? Name(kShortMonth + t.tm_mon)
                              : Number(t.tm_mon + 1, run == 2 ? 2 : 1);
        else
            out += run >= 3 ? Number(t.tm_year + 1900, 4) : Number((t.tm_year + 1900) % 100, 2);
    }
    return out;
}

std::string FormatTime(const tm& t) {
    bool twelveHour = GetProfileIntA("Intl", "iTime", 0) == 0;
    bool leadingZero = GetProfileIntA("Intl", "iTLZero", 0) == 1;
    std::string separator = Intl("sTime", ":", 8);
    int hour = t.tm_hour;
    if (twelveHour && hour > 12) hour -= 12;
    std::string out =
        Number(hour, leadingZero ? 2 : 1) + separator + Number(t.tm_min, 2) + separator + Number(t.tm_sec, 2);
    // Chosen by t.tm_hour, not by the reduced hour: 15 has become 3 by now and would pick the
    // morning text.
    if (twelveHour) out += " " + Intl(t.tm_hour >= 12 ? "s2359" : "s1159", "", 32);
    return out;
}

} // namespace

XString& XString::SetDateTime(time_t time, bool longDate, bool withDate, bool withTime) {
    tm t{};
    if (!localtime_r(&time, &t)) {
        Clear();
        return *this;
    }
    std::string out;
    if (withDate) {
        std::string picture = Intl(longDate ? "sLongDate" : "sShortDate", "", 50);
        // FormatDate knows d, m and y in lower case alone; an upper-case M in the setting would be
        // copied as text.
        CharLowerBuffA(picture.data(), static_cast<DWORD>(picture.size()));
        out = FormatDate(picture, t);
        if (withTime) out += ' ';
    }
    if (withTime) out += FormatTime(t);
    AssignProgramBytes(*this, out.data(), out.size());
    return *this;
}
