/*
 * Tests how GetFullPathNameA forms a path and how the current folder and drive are set and read
 * back. The current folder belongs to the whole process, so the fixture saves the host's folder
 * before each test and returns to it afterwards. FullPath and CurrentDirectory are the same
 * fixture under two names, which only gives the tests two suite names.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Keeps the host's current folder across a test.
class CurrentFolder : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(::getcwd(saved_, sizeof saved_), nullptr); }
    void TearDown() override { ASSERT_EQ(::chdir(saved_), 0); }
    char saved_[4096];
};

using FullPath = CurrentFolder;

TEST_F(FullPath, IsFormedLexicallyFromTheCurrentFolder) {
    CreateDirectoryA("C:\\fp", nullptr);
    CreateDirectoryA("C:\\fp\\sub", nullptr);
    // Set in another case than the folders were made with; the rows below expect the names as
    // made, "C:\fp\sub".
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\FP\\Sub"));
    struct Case {
        const char* name;
        const char* full;
        const char* filePart; // null: none
    } cases[] = {
        {"file.txt", "C:\\fp\\sub\\file.txt", "file.txt"},
        {"..\\x", "C:\\fp\\x", "x"},
        {"..\\..\\..\\..\\y", "C:\\y", "y"},
        {".", "C:\\fp\\sub", "sub"},
        {"\\root.txt", "C:\\root.txt", "root.txt"},
        {"D:\\a\\.\\b\\..\\c", "D:\\a\\c", "c"},
        {"D:rel", "D:\\rel", "rel"},
        {"C:rel", "C:\\fp\\sub\\rel", "rel"},
        {"c:/Mixed/Seps/", "c:\\Mixed\\Seps\\", nullptr},
        {"C:\\", "C:\\", nullptr},
        {"\\\\srv\\share\\..\\..\\f", "\\\\srv\\share\\f", "f"},
        {"/tmp/../usr/x", "/usr/x", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[MAX_PATH];
        // Starts out non-null, so the rows without a file part pass only if the call itself writes
        // the null.
        char* part = buf;
        DWORD n = GetFullPathNameA(c.name, sizeof buf, buf, &part);
        EXPECT_EQ(std::string(buf), c.full);
        EXPECT_EQ(n, std::strlen(c.full));
        if (c.filePart)
            EXPECT_STREQ(part, c.filePart);
        else
            EXPECT_EQ(part, nullptr);
    }
}

TEST_F(FullPath, BufferTooSmallGivesTheSizeNeeded) {
    char buf[8] = "intact";
    // "C:\dir\file" is 11 characters: 12 with its NUL are needed.
    EXPECT_EQ(GetFullPathNameA("C:\\dir\\file", sizeof buf, buf, nullptr), 12u);
    EXPECT_STREQ(buf, "intact");
    // Exactly 11 characters and the NUL: the smallest buffer that succeeds, and the result then
    // leaves the NUL out.
    char exact[12];
    EXPECT_EQ(GetFullPathNameA("C:\\dir\\file", sizeof exact, exact, nullptr), 11u);
    EXPECT_STREQ(exact, "C:\\dir\\file");
}

using CurrentDirectory = CurrentFolder;

TEST_F(CurrentDirectory, FollowsSetCurrentDirectory) {
    CreateDirectoryA("C:\\cwd", nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA("c:\\CWD"));
    char buf[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 6u);
    EXPECT_STREQ(buf, "C:\\cwd");
    EXPECT_EQ(GetCurrentDirectoryA(3, buf), 7u); // the size needed, with the NUL
    // A lone backslash is the root of the current drive, and a root keeps its backslash when read
    // back.
    ASSERT_TRUE(SetCurrentDirectoryA("\\"));
    GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_STREQ(buf, "C:\\");
    // Drives count from 1 for A:, so C: is 3 and D: is 4.
    EXPECT_EQ(_getdrive(), 3);

    HANDLE h = CreateFileA("C:\\cwd\\file", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    struct Case {
        const char* path;
        DWORD error;
    } refused[] = {
        {"C:\\cwd\\none", ERROR_FILE_NOT_FOUND},
        {"C:\\none\\none", ERROR_PATH_NOT_FOUND},
        {"C:\\cwd\\file", ERROR_DIRECTORY},
    };
    // The error tells the cases apart: only the last name missing, its parent missing too, or a
    // file where a folder is needed.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(SetCurrentDirectoryA(c.path));
        EXPECT_EQ(GetLastError(), c.error);
    }

    // A drive exists when its folder does, so D: has to be made before _chdrive can go there.
    std::filesystem::create_directories(standin::DataRoot() + "/drives/d");
    EXPECT_EQ(_chdrive(4), 0);
    EXPECT_EQ(_getdrive(), 4);
    GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_STREQ(buf, "D:\\");
    EXPECT_EQ(_chdrive(17), -1); // Q: has no folder
    EXPECT_EQ(_chdrive(0), -1);
    // The two refused changes left the current drive where it was.
    EXPECT_EQ(_getdrive(), 4);
}

} // namespace
