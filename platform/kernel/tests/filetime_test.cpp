/*
 * Checks the conversion between FILETIME, a count of 100-nanosecond ticks since 1601, and calendar
 * dates, then local time, comparison and the times kept on a file. Small helpers turn plain
 * numbers into the Windows structures and back, so that tables can hold tick counts and failures
 * print readable dates. Known dates fix the scale, random ones are compared with the host's
 * gmtime_r, and each date is also converted back to catch errors in one direction.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// The first cast keeps the low 32 bits and the shift brings down the high ones, in the order of
// FILETIME's fields.
FILETIME Ft(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
uint64_t Ticks(const FILETIME& ft) {
    // Widened before the shift, because a 32-bit value cannot be shifted by 32.
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The day of the week is left at 0 where it does not matter: SystemTimeToFileTime ignores it, as
// SetAndGetOnAnOpenFile relies on for a date that is a Tuesday.
SYSTEMTIME St(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms, WORD dow = 0) {
    SYSTEMTIME st;
    st.wYear = y;
    st.wMonth = mo;
    st.wDayOfWeek = dow;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

// Comparing dates as text covers all eight fields at once and shows both dates when they differ.
std::string Text(const SYSTEMTIME& st) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow %u", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
    return buf;
}

TEST(FileTime, KnownDatesConvertBothWays) {
    struct Case {
        // The last row is the start of Unix time: 11644473600 seconds after 1601, times 10,000,000
        // ticks.
        uint64_t ticks;
        SYSTEMTIME st;
    } cases[] = {
        {0, St(1601, 1, 1, 0, 0, 0, 0, 1)},                           // a Monday
        {125911584000000000ull, St(2000, 1, 1, 0, 0, 0, 0, 6)},       // a Saturday
        {133536836967890000ull, St(2024, 2, 29, 12, 34, 56, 789, 4)}, // leap day, a Thursday
        {116444736000000000ull, St(1970, 1, 1, 0, 0, 0, 0, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.st));
        FILETIME ft = Ft(c.ticks);
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ(Text(st), Text(c.st));
        FILETIME back;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &back));
        EXPECT_EQ(Ticks(back), c.ticks);
    }
}

TEST(FileTime, AgreesWithTheHostCalendarOverCenturies) {
    // A fixed seed, so each run tries the same dates and a failure can be repeated.
    std::mt19937_64 random(1601);
    std::uniform_int_distribution<int64_t> seconds(-11644473600LL, 253402300799LL); // 1601 to 9999
    for (int i = 0; i < 5000; ++i) {
        time_t t = static_cast<time_t>(seconds(random));
        struct tm ref;
        ASSERT_NE(gmtime_r(&t, &ref), nullptr);
        // Adds the seconds from 1601 to 1970 and then scales to ticks. The earliest date drawn,
        // -11644473600, becomes 0, so the count cannot go below zero.
        FILETIME ft = Ft(static_cast<uint64_t>((static_cast<int64_t>(t) + 11644473600LL) * 10000000LL));
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        // The tm fields count years from 1900 and months from 0, hence the additions. Both
        // structures count weekdays from Sunday as 0.
        SYSTEMTIME expected =
            St(static_cast<WORD>(ref.tm_year + 1900), static_cast<WORD>(ref.tm_mon + 1),
               static_cast<WORD>(ref.tm_mday), static_cast<WORD>(ref.tm_hour), static_cast<WORD>(ref.tm_min),
               static_cast<WORD>(ref.tm_sec), 0, static_cast<WORD>(ref.tm_wday));
        ASSERT_EQ(Text(st), Text(expected)) << t;
        FILETIME back;
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
        ASSERT_EQ(Ticks(back), Ticks(ft));
    }
}

TEST(FileTime, InvalidInputIsRefused) {
    // Each date breaks a single rule, such as 29 February in a common year, 31 April, day 0, hour
    // 24 or a year before 1601.
    SYSTEMTIME bad[] = {
        St(2023, 2, 29, 0, 0, 0, 0), St(2000, 13, 1, 0, 0, 0, 0),   St(1600, 12, 31, 0, 0, 0, 0),
        St(2000, 1, 1, 24, 0, 0, 0), St(2000, 1, 1, 0, 60, 0, 0),   St(2000, 1, 0, 0, 0, 0, 0),
        St(2000, 4, 31, 0, 0, 0, 0), St(2000, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& st : bad) {
        SCOPED_TRACE(Text(st));
        FILETIME ft;
        // Clears the code left by the round before, which would otherwise pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // With the top bit set the count would be negative as a signed number and is refused. One tick
    // less is the last valid time, in the year 30828.
    FILETIME top = Ft(0x8000000000000000ull);
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&top, &st));
    FILETIME last = Ft(0x7FFFFFFFFFFFFFFFull);
    ASSERT_TRUE(FileTimeToSystemTime(&last, &st));
    EXPECT_EQ(st.wYear, 30828);
}

TEST(FileTime, LocalTimeUsesTheHostZone) {
    // Copied, because setenv may invalidate the pointer from getenv. Whether TZ was set is kept
    // apart, since an empty TZ is not the same as none.
    std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
    bool hadTz = std::getenv("TZ") != nullptr;
    ::setenv("TZ", "XST-5", 1); // five hours east of UTC, no summer time
    // 3600 seconds of 10,000,000 ticks.
    const uint64_t hour = 36000000000ull;
    FILETIME utc = Ft(125911584000000000ull), local, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(Ticks(local), Ticks(utc) + 5 * hour);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(Ticks(back), Ticks(utc));
    ::setenv("TZ", "YST+3", 1);
    // In a POSIX zone string the offset is what must be added to local time to get UTC, so +3 lies
    // west of it and local time is behind.
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(Ticks(local), Ticks(utc) - 3 * hour);
    if (hadTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(FileTime, CompareOrdersByBothWords) {
    // The low word of a is the larger one, but its high word is smaller and must decide. Comparing
    // low words first would give the opposite sign.
    FILETIME a = {0xFFFFFFFFu, 1}, b = {0, 2}, c = {0, 2};
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&b, &c), 0);
}

TEST(FileTime, SetAndGetOnAnOpenFile) {
    HANDLE h = CreateFileA("C:\\TEMP\\times.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SYSTEMTIME when = St(1998, 7, 14, 9, 30, 15, 250);
    FILETIME written, accessed;
    ASSERT_TRUE(SystemTimeToFileTime(&when, &written));
    // One second later than the write time, so that mixing up the two fields would show.
    accessed = Ft(Ticks(written) + 10000000ull);
    // The null creation time means that it is left as it is. The order of the arguments is
    // creation, access, write.
    ASSERT_TRUE(SetFileTime(h, nullptr, &accessed, &written));
    FILETIME c, a, w;
    ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
    EXPECT_EQ(Ticks(w), Ticks(written));
    EXPECT_EQ(Ticks(a), Ticks(accessed));
    CloseHandle(h);

    struct _stat32 st;
    ASSERT_EQ(_stat("C:\\TEMP\\times.bin", &st), 0);
    // Subtracts the ticks from 1601 to 1970 and divides down to seconds, which drops the 250 ms.
    EXPECT_EQ(st.st_mtime_, static_cast<long long>((Ticks(written) - 116444736000000000ull) / 10000000ull));

    h = CreateFileA("C:\\TEMP\\times.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &written)); // needs write access
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(h);
    // A handle that names no file must make the call fail.
    EXPECT_FALSE(GetFileTime(INVALID_HANDLE_VALUE, &c, &a, &w));
}

} // namespace
