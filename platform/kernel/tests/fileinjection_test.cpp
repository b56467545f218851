/*
 * Makes file calls fail, or kills the process, at a chosen file operation and checks what is left
 * on disk. The first test runs a table of calls twice each, once with the failure armed and once
 * without, and looks at the disk in between. The second arms a kill in a child process and reads
 * its fate from the parent. Both prepare their files before arming anything, so that the
 * preparation is not counted as an operation.
 */
#include "win32/kernel.h"
#include "win32/standin.h"
#include "suite_test.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Every file operation reaches the failure injection exactly once: failing the first operation
// fails the call and changes nothing; the same call then succeeds.
TEST(FileInjection, EveryOperationCanBeFailed) {
    // The starting state for the table is one file holding the four bytes "data". The result is
    // ignored, as the folder may exist already.
    CreateDirectoryA("C:\\inj", nullptr);
    HANDLE h = CreateFileA("C:\\inj\\f.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, "data", 4, &n, nullptr);
    CloseHandle(h);

    auto exists = [](const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; };
    // The order of the cases matters, because a case's successful second call sets the stage for
    // later ones. CopyFile makes copy.txt, MoveFile turns it into moved.txt, and SetFileAttributes
    // then works on that. The folder dir is made by one case and removed by the next.
    struct Case {
        const char* what;
        std::function<bool()> call;
        std::function<bool()> untouched; // what must still hold after the failed call
    } cases[] = {
        {"CopyFile", [] { return CopyFileA("C:\\inj\\f.txt", "C:\\inj\\copy.txt", TRUE) != 0; },
         [&] { return !exists("C:\\inj\\copy.txt"); }},
        {"MoveFile", [] { return MoveFileA("C:\\inj\\copy.txt", "C:\\inj\\moved.txt") != 0; },
         [&] { return exists("C:\\inj\\copy.txt"); }},
        {"CreateDirectory", [] { return CreateDirectoryA("C:\\inj\\dir", nullptr) != 0; },
         [&] { return !exists("C:\\inj\\dir"); }},
        {"RemoveDirectory", [] { return RemoveDirectoryA("C:\\inj\\dir") != 0; },
         [&] { return exists("C:\\inj\\dir"); }},
        {"SetFileAttributes",
         [] { return SetFileAttributesA("C:\\inj\\moved.txt", FILE_ATTRIBUTE_READONLY) != 0; },
         [] { return GetFileAttributesA("C:\\inj\\moved.txt") == FILE_ATTRIBUTE_ARCHIVE; }},
        {"GetFileAttributes", [] { return GetFileAttributesA("C:\\inj\\f.txt") != INVALID_FILE_ATTRIBUTES; },
         [] { return true; }},
        {"FindFirstFile",
         [] {
             WIN32_FIND_DATAA data;
             HANDLE find = FindFirstFileA("C:\\inj\\*", &data);
             // The search counts as a success only if its handle closes as well, so the case
             // leaves no open search behind.
             return find != INVALID_HANDLE_VALUE && FindClose(find);
         },
         [] { return true; }},
        {"GetTempFileName",
         [] {
             char name[MAX_PATH];
             return GetTempFileNameA("C:\\inj", "inj", 0, name) != 0;
         },
         [] {
             // A failed call must not leave a temporary file behind. The search would find one,
             // since the name starts with the prefix inj and ends in .TMP.
             WIN32_FIND_DATAA data;
             return FindFirstFileA("C:\\inj\\inj*.TMP", &data) == INVALID_HANDLE_VALUE;
         }},
        {"OpenFile",
         [] {
             OFSTRUCT of;
             HFILE f = OpenFile("C:\\inj\\f.txt", &of, OF_READ);
             // A file that opened must be closed again, or the later ReplaceSystemFile case would
             // meet an open handle.
             return f != HFILE_ERROR && _lclose(f) == 0;
         },
         [] { return true; }},
        {"SetCurrentDirectory", [] { return SetCurrentDirectoryA(".") != 0; }, [] { return true; }},
        {"GetDiskFreeSpaceEx",
         [] {
             ULARGE_INTEGER a, t, f;
             return GetDiskFreeSpaceExA("C:\\", &a, &t, &f) != 0;
         },
         [] { return true; }},
        {"_stat",
         [] {
             struct _stat32 st;
             return _stat("C:\\inj\\f.txt", &st) == 0;
         },
         [] { return true; }},
        {"_access", [] { return _access("C:\\inj\\f.txt", 0) == 0; }, [] { return true; }},
        // Replacing a file whole: a failure keeps the old one and leaves nothing beside it.
        {"ReplaceSystemFile", [] { return standin::ReplaceSystemFile("C:\\inj\\f.txt", "replaced"); },
         [] {
             char text[16] = {};
             HANDLE h = CreateFileA("C:\\inj\\f.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    0, nullptr);
             DWORD n = 0;
             // Reads up to 16 bytes and builds the string from the count n, so a longer or shorter
             // file would not compare equal to "data".
             bool same = ReadFile(h, text, sizeof text, &n, nullptr) && std::string(text, n) == "data";
             CloseHandle(h);
             WIN32_FIND_DATAA data;
             return same && FindFirstFileA("C:\\inj\\.~*", &data) == INVALID_HANDLE_VALUE;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Armed right before the call, so that the call's first file operation is the one that
        // fails.
        standin::FailFileOperation(1);
        SetLastError(0);
        EXPECT_FALSE(c.call());
        // Comes before untouched(), which makes file calls of its own. If the call had not reached
        // the injection, the failure would still be pending and would hit those instead.
        standin::ResetFailures();
        EXPECT_TRUE(c.untouched());
        // The same call must now work, which shows that the failure left nothing in its way and
        // prepares the next case.
        EXPECT_TRUE(c.call());
    }
    h = CreateFileA("C:\\inj\\f.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(GetFileSize(h, nullptr), 8u); // "replaced"
    CloseHandle(h);
}

// A writer killed midway: the process ends with SIGKILL at the nth file operation, and not
// before it.
TEST(FileInjection, AProcessIsKilledAtTheNthOperation) {
    CreateDirectoryA("C:\\kill", nullptr);
    // The kill has to happen in a child, as SIGKILL cannot be caught and would end the test
    // program itself.
    int child = suite_test::RunInChild([] {
        // The two attribute queries are operations 1 and 2, and CreateDirectoryA is the third. A
        // result of 1 would mean that a query failed, and 2 that the child outlived the third
        // operation.
        standin::KillAtFileOperation(3);
        for (int i = 0; i < 2; ++i)
            if (GetFileAttributesA("C:\\kill") == INVALID_FILE_ATTRIBUTES) return 1;
        CreateDirectoryA("C:\\kill\\never", nullptr);
        return 2;
    });
    // Death by a signal is reported as 128 plus its number, 128 + 9 = 137 here, which neither
    // return value of the child can be mistaken for.
    EXPECT_EQ(suite_test::WaitForChild(child), 128 + SIGKILL);
    // The kill strikes before the operation takes effect, so the folder must not exist.
    EXPECT_EQ(GetFileAttributesA("C:\\kill\\never"), INVALID_FILE_ATTRIBUTES);
}

} // namespace
