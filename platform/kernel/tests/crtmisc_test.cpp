/*
 * Checks run-time calls whose results hang on surrounding state: the time zone for the clock and
 * date texts, the calling thread for random numbers, and code page 1252 for comparing and
 * classifying characters. The time tests that depend on the zone hold a TimeZone object, which
 * changes the process environment for its scope and restores it on the way out. Expected values
 * are fixed texts and numbers, except for the current time, which is bracketed by two readings of
 * the host's clock.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// Sets the host's time zone for one test and puts the old one back.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // Copied at once, because setenv may invalidate the pointer that getenv returned.
        if (had_) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An unset TZ is removed again rather than left empty, and tzset makes the C library take up
    // the restored zone.
    ~TimeZone() {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

TEST(CrtTime, CtimeGivesTheWindowsText) {
    TimeZone utc("UTC0");
    // The accepted range runs from 0 to 32535215999, the last second of the year 3000; one second
    // more, or a time before 1970, gives null.
    struct Case {
        long long time;
        const char* text; // null: no text
    } cases[] = {
        {0, "Thu Jan 01 00:00:00 1970\n"},
        {315626635, "Wed Jan 02 02:03:55 1980\n"}, // the day in two digits, not " 2"
        {1707462300, "Fri Feb 09 07:05:00 2024\n"},
        {32535215999LL, "Wed Dec 31 23:59:59 3000\n"},
        {32535216000LL, nullptr},
        {-1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const char* text = _ctime64(&c.time);
        if (!c.text) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(std::string(text).size(), 25u); // 24 characters and the line feed
    }
    EXPECT_EQ(_ctime64(nullptr), nullptr);

    // In a TZ string a minus sign means east of Greenwich. This object saves "UTC0" and is
    // destroyed before utc, so the zones unwind in the right order.
    TimeZone east("XST-2"); // local time is two hours ahead
    const long long noon = 315626635;
    EXPECT_STREQ(_ctime64(&noon), "Wed Jan 02 04:03:55 1980\n");
}

TEST(CrtTime, StatTimesGiveTheCtimeOfTheLastWrite) {
    TimeZone utc("UTC0");
    CreateDirectoryA("C:\\when", nullptr);
    HANDLE h = CreateFileA("C:\\when\\driver.drv", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The third field is the day of the week, so the 3 is Wednesday and the 2 after it is the day.
    SYSTEMTIME written = {1980, 1, 3, 2, 2, 3, 55, 0}; // 1980-01-02 02:03:55 UTC
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&written, &ft));
    // Set through the handle once the file exists; the null arguments leave the creation and
    // access times alone.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
    struct _stat32 st;
    ASSERT_EQ(_stat("C:\\when\\driver.drv", &st), 0);
    EXPECT_EQ(st.st_mtime_, 315626635);
    EXPECT_STREQ(_ctime64(&st.st_mtime_), "Wed Jan 02 02:03:55 1980\n");
}

TEST(CrtTime, FtimeGivesMillisecondsAndTheZone) {
    struct Case {
        const char* zone;
        // Counted positive to the west, like the number in the TZ string: AAA5 is 5 * 60 = 300,
        // and BBB-9 is -540.
        short minutesWest;
    } cases[] = {{"UTC0", 0}, {"AAA5", 300}, {"BBB-9", -540}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        TimeZone zone(c.zone);
        // The host's clock read on both sides: a loaded machine may pause the test in between.
        const long long before = static_cast<long long>(std::time(nullptr));
        struct _timeb now;
        _ftime(&now);
        const long long after = static_cast<long long>(std::time(nullptr));
        // One second of slack at each end, as the two clocks need not turn over at the same
        // instant.
        EXPECT_GE(now.time, before - 1);
        EXPECT_LE(now.time, after + 1);
        EXPECT_LT(now.millitm, 1000);
        EXPECT_EQ(now.timezone, c.minutesWest);
        // None of the zone strings names a daylight saving time.
        EXPECT_EQ(now.dstflag, 0);
    }
}

TEST(CrtRandom, WindowsSequenceAndRange) {
    WinSrand(1);
    const int first[] = {41, 18467, 6334, 26500, 19169}; // Windows' first numbers for seed 1
    for (int expected : first)
        EXPECT_EQ(WinRand(), expected);
    WinSrand(1);
    EXPECT_EQ(WinRand(), 41);

    // A new thread starts as if seeded with 1, whatever this thread did.
    WinSrand(12345);
    int other = -1;
    // join comes before other is read, so the two threads never touch it at once.
    std::thread([&] { other = WinRand(); }).join();
    EXPECT_EQ(other, 41);

    // Each starts at the opposite end, so the draws themselves must reach both limits. They
    // continue from seed 12345, which the other thread did not disturb, and so are the same in
    // every run.
    int highest = 0, lowest = WIN_RAND_MAX;
    for (int i = 0; i < 100000; ++i) {
        int r = WinRand();
        highest = std::max(highest, r);
        lowest = std::min(lowest, r);
    }
    EXPECT_EQ(highest, WIN_RAND_MAX);
    EXPECT_EQ(lowest, 0);
}

TEST(CrtMultibyte, CompareAndClassifyByCodePage1252) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Schemora.INI", "schemora.ini", 0},
        {"\xC9t\xC9", "\xE9t\xE9", 0}, // accented capitals fold too
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"_", "A", -1}, // folded to lower case: '_' sorts before 'a'
        {"b", "A", 1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " / " << c.b);
        auto a = reinterpret_cast<const unsigned char*>(c.a), b = reinterpret_cast<const unsigned char*>(c.b);
        int r = _mbsicmp(a, b);
        // Reduced to -1, 0 or 1, since only the sign of the result carries meaning.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
    EXPECT_EQ(_mbsicmp(nullptr, reinterpret_cast<const unsigned char*>("a")), 0x7FFFFFFF);

    // In code page 1252, 0xD7 is the multiplication sign and 0x8A a capital S with caron; 0x141
    // does not fit in one byte and so is no letter.
    struct Alpha {
        unsigned int c;
        int alpha;
    } alphas[] = {{'a', 1}, {'Z', 1}, {'1', 0}, {'_', 0}, {0xE9, 1}, {0xD7, 0}, {0x8A, 1}, {0x141, 0}};
    for (const Alpha& a : alphas)
        EXPECT_EQ(_ismbcalpha(a.c), a.alpha) << a.c;
}

} // namespace
