// DATE values and calendar times.
#include "win32/ole_auto.h"

#include <cmath>

namespace {

// Days since 1 March of year 0 in the proleptic Gregorian calendar, shifted so that day 0 of
// DATE (30 December 1899) is 0.
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Years start in March here, so January and February belong to the year before and a leap day
    // falls at the very end, where it shifts no other month.
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For 30 December 1899, doy is 304, yoe 299 and doe 109511 in era 4, and 584388 + 109511 -
    // 693899 = 0.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 693899; // 693899: 1899-12-30 from 0000-03-01
}

void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) {
    z += 693899;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days so that dividing by 365 gives the year: doe 109511 yields (109511 - 75
    // + 2) / 365 = 299.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long>(yoe) + era * 400 + (m <= 2);
}

bool LeapYear(long y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr double kFirstDay = -657434.0; // 1 January 100
constexpr double kLastDay = 2958466.0;  // 1 January 10000, just past the range

} // namespace

INT SystemTimeToVariantTime(LPSYSTEMTIME st, DATE* pvtime) {
    if (!st || !pvtime) return FALSE;
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (st->wYear < 100 || st->wYear > 9999 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59)
        return FALSE;
    unsigned monthDays = kDays[st->wMonth - 1] + (st->wMonth == 2 && LeapYear(st->wYear) ? 1 : 0);
    if (st->wDay > monthDays) return FALSE;
    double days = static_cast<double>(DaysFromCivil(st->wYear, st->wMonth, st->wDay));
    // The fraction is the time of day and grows away from zero on negative days: 06:00 on day -1
    // is stored as -1.25, not -0.75.
    double time = (st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond) / 86400.0;
    *pvtime = days >= 0 ? days + time : days - time;
    return TRUE;
}

INT VariantTimeToSystemTime(DATE vtime, LPSYSTEMTIME st) {
    // 1 January 100 runs from -657434 down to just above -657435, hence the limit one day below
    // kFirstDay.
    if (!st || !std::isfinite(vtime) || vtime <= kFirstDay - 1 || vtime >= kLastDay) return FALSE;
    double whole = std::trunc(vtime);
    long day = static_cast<long>(whole);
    long seconds = std::lround(std::fabs(vtime - whole) * 86400.0);
    if (seconds >= 86400) { // rounds up to the next midnight
        seconds -= 86400;
        ++day;
    }
    long y;
    unsigned m, d;
    CivilFromDays(day, y, m, d);
    // The carry to midnight can turn the last half second of 9999 into year 10000, which the first
    // range test lets through.
    if (y < 100 || y > 9999) return FALSE;
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    st->wDayOfWeek = static_cast<WORD>(((day % 7) + 7 + 6) % 7); // day 0 was a Saturday
    st->wHour = static_cast<WORD>(seconds / 3600);
    st->wMinute = static_cast<WORD>(seconds / 60 % 60);
    st->wSecond = static_cast<WORD>(seconds % 60);
    st->wMilliseconds = 0;
    return TRUE;
}
