// The platform's raise point: a failing call's last error is recorded with the place in the
// platform that raised it, for tests that must know which check refused.
#include "win32/kernel.h"
#include "win32/standin.h"

#include <thread>

#include <gtest/gtest.h>

TEST(RaisePoint, FailingCallsRecordTheirCodeAndWhereTheyFailed) {
    standin::TakeRaises();
    struct Case {
        const char* what;
        bool (*call)();
        DWORD code;
        const char* file; // the platform module that raises it
    };
    const Case cases[] = {
        {"missing file",
         [] {
             return CreateFileA("C:\\no such folder\\f.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr) == INVALID_HANDLE_VALUE;
         },
         ERROR_PATH_NOT_FOUND, "kernel/files.cpp"},
        {"bad handle", [] { return !CloseHandle(reinterpret_cast<HANDLE>(0x7777)); }, ERROR_INVALID_HANDLE,
         "kernel/files.cpp"},
        {"bad global block", [] { return GlobalLock(nullptr) == nullptr; }, ERROR_INVALID_HANDLE,
         "kernel/memory.cpp"},
        {"host errno", [] { return !CreateDirectoryA("C:\\no such folder\\a\\b", nullptr); },
         ERROR_PATH_NOT_FOUND, "kernel/directories.cpp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.call());
        EXPECT_EQ(GetLastError(), c.code);
        std::vector<support::Raise> raises = standin::TakeRaises();
        ASSERT_FALSE(raises.empty());
        // The last raise is the error the caller sees.
        EXPECT_EQ(raises.back().code, static_cast<int64_t>(c.code));
        EXPECT_NE(raises.back().Text().find(c.file), std::string::npos) << raises.back().Text();
        EXPECT_GT(raises.back().where.line(), 0u);
    }
}

TEST(RaisePoint, SuccessRaisesNothingAndEachThreadKeepsItsOwn) {
    standin::TakeRaises();
    HANDLE h = CreateFileA("C:\\raise.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(standin::TakeRaises().empty());

    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x7777)));
    std::thread other([] { EXPECT_TRUE(standin::TakeRaises().empty()); });
    other.join();
    EXPECT_EQ(standin::TakeRaises().size(), 1u);
}
