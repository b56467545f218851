// C run-time helpers with Windows results: the ctime text (the day of the month in two digits,
// where the host pads it with a blank), _ftime, the Windows pseudo-random generator, and the
// multibyte comparisons of code page 1252.
#include "win32/kernel.h"
#include "win32/standin.h"
#include "charset.h"

#include <cstdio>
#include <ctime>

namespace {

// 3000-12-31 23:59:59 UTC, the last moment the Windows time functions accept.
constexpr long long kLastTime = 32535216000LL - 1;

thread_local unsigned int t_randomState = 1;

} // namespace

char* _ctime64(const long long* sourceTime) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    thread_local char text[32];
    if (!sourceTime || *sourceTime < 0 || *sourceTime > kLastTime) return nullptr;
    std::time_t seconds = static_cast<std::time_t>(*sourceTime);
    std::tm t;
    if (!::localtime_r(&seconds, &t) || t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11)
        return nullptr;
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", kDays[t.tm_wday], kMonths[t.tm_mon],
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return text;
}

void _ftime(struct _timeb* timeptr) {
    if (!timeptr) return;
    const timespec now = standin::WallTime();
    std::tm t;
    ::localtime_r(&now.tv_sec, &t);
    long standardOffset = t.tm_gmtoff - (t.tm_isdst > 0 ? 3600 : 0); // seconds east of UTC
    timeptr->time = now.tv_sec;
    timeptr->millitm = static_cast<unsigned short>(now.tv_nsec / 1000000);
    timeptr->timezone = static_cast<short>(-standardOffset / 60);
    timeptr->dstflag = static_cast<short>(t.tm_isdst > 0 ? 1 : 0);
}

int WinRand() {
    t_randomState = t_randomState * 214013u + 2531011u;
    return static_cast<int>((t_randomState >> 16) & WIN_RAND_MAX);
}

void WinSrand(unsigned int seed) {
    t_randomState = seed;
}

int _mbsicmp(const unsigned char* string1, const unsigned char* string2) {
    if (!string1 || !string2) return 0x7FFFFFFF; // the Windows error result
    for (;; ++string1, ++string2) {
        int a = standin::charset::Lower(*string1), b = standin::charset::Lower(*string2);
        if (a != b) return a - b;
        if (a == 0) return 0;
    }
}

int _ismbcalpha(unsigned int c) {
    return c <= 0xFF && standin::charset::IsAlpha(static_cast<unsigned char>(c)) ? 1 : 0;
}
