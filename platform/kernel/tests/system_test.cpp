#include "win32/kernel.h"
#include "win32/standin.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>

TEST(System, VersionIsWindowsNt4) {
    EXPECT_EQ(GetVersion(), 0x05650004u);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwBuildNumber & 0xFFFF, 1381u);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 6");
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
    EXPECT_EQ(ex.wServicePackMajor, 6);
    info.dwOSVersionInfoSize = 20;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(System, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int number, numerator, denominator, result;
    } cases[] = {
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {1, -1, 2, -1},
        {-1, -1, 2, 1},
        {1, 1, -2, -1},
        {3, 1, 2, 2},
        {5, 1, 4, 1},
        {3, 1, 4, 1},
        {-3, 1, 4, -1},
        {7, 1, 3, 2},
        {10, 10, 3, 33},
        {-10, 10, 3, -33},
        {2, 5, 4, 3},
        {0, 5, 7, 0},
        {5, 7, 0, -1},
        {0, 0, 0, -1},
        {INT_MAX, 2, 2, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, 1, 1, INT_MIN},
        {INT_MIN, -1, 1, -1},
        {INT_MAX, 2, 1, -1},
        {65536, 65536, 2, -1},
        {1000000, 1000000, 1000, 1000000000},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(System, EnvironmentNamesIgnoreCaseAndBufferSizesFollowWindows) {
    ASSERT_TRUE(SetEnvironmentVariableA("Suite_Test_Var", "value"));
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    struct Case {
        DWORD size;
        DWORD result;
        const char* text; // what the buffer then holds (null: left alone)
    } cases[] = {{16, 5, "value"}, {6, 5, "value"}, {5, 6, nullptr}, {0, 6, nullptr}};
    for (const Case& c : cases) {
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(GetEnvironmentVariableA("SUITE_TEST_VAR", buf, c.size), c.result) << c.size;
        if (c.text)
            EXPECT_STREQ(buf, c.text);
        else
            EXPECT_EQ(buf[0], 'x');
    }
    // One variable, whatever the case it is set with.
    ASSERT_TRUE(SetEnvironmentVariableA("SUITE_TEST_VAR", "caf\xE9"));
    EXPECT_EQ(GetEnvironmentVariableA("suite_test_var", buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "caf\xE9");
    EXPECT_STREQ(std::getenv("Suite_Test_Var"), "caf\xC3\xA9"); // UTF-8 for the host

    ASSERT_TRUE(SetEnvironmentVariableA("Suite_Test_Var", ""));
    SetLastError(123);
    EXPECT_EQ(GetEnvironmentVariableA("Suite_Test_Var", buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)); // empty, not missing

    ASSERT_TRUE(SetEnvironmentVariableA("suite_test_var", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA("Suite_Test_Var", buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
}

TEST(System, ComputerAndUserNamesReportTheSizesWindowsDoes) {
    char buf[300];
    DWORD size = 1;
    EXPECT_FALSE(GetComputerNameA(buf, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    DWORD needed = size; // with the terminator
    EXPECT_GE(needed, 2u);
    EXPECT_LE(needed, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH + 1));
    ASSERT_TRUE(GetComputerNameA(buf, &size));
    EXPECT_EQ(size, needed - 1); // without it
    EXPECT_EQ(std::strlen(buf), size);
    for (char* p = buf; *p; ++p)
        EXPECT_FALSE(*p >= 'a' && *p <= 'z');

    size = 1;
    EXPECT_FALSE(GetUserNameA(buf, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    needed = size;
    ASSERT_TRUE(GetUserNameA(buf, &size));
    EXPECT_EQ(size, needed); // this one counts the terminator
    EXPECT_EQ(std::strlen(buf) + 1, size);
}

TEST(System, TickCountAndSleepRunOnTheManualClock) {
    standin::SetManualClock(true, 5000);
    EXPECT_EQ(GetTickCount(), 5000u);
    Sleep(250);
    EXPECT_EQ(GetTickCount(), 5250u);
    EXPECT_EQ(GetCurrentTime(), 5250u);
    standin::SetManualClock(false);
}

TEST(System, TheDateOnTheManualClockIsFixedPlusItsTicks) {
    // Runs on the manual clock (tests, fuzzing) never see the real date.
    standin::SetManualClock(true, 61500);
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2000);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wMinute, 1);
    EXPECT_EQ(st.wSecond, 1);
    EXPECT_EQ(st.wMilliseconds, 500);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    EXPECT_EQ(ticks, (946684800ull + 11644473600ull + 61) * 10000000ull + 5000000ull);
    standin::SetManualClock(false);
}

TEST(System, TimeOfDayAgreesWithTheHost) {
    std::time_t before = std::time(nullptr);
    SYSTEMTIME st;
    GetSystemTime(&st);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    std::time_t after = std::time(nullptr);
    uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    auto seconds = static_cast<std::time_t>(ticks / 10000000 - 11644473600ull);
    // time() reads the coarse clock, which may still show the last second for a moment.
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after + 1);
    std::tm utc;
    gmtime_r(&before, &utc);
    EXPECT_EQ(st.wYear, utc.tm_year + 1900);
    EXPECT_EQ(st.wMonth, utc.tm_mon + 1);
    EXPECT_LT(st.wDayOfWeek, 7);
    EXPECT_LT(st.wMilliseconds, 1000);
}
