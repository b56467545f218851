/*
 * Opens one file through pairs of handles and checks which second opens are refused. A table
 * covers CreateFileA; the other test takes the same check to deleting, truncating, copying and the
 * older openers. Both use one path, so a handle left open would affect the steps after it.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;

// OPEN_ALWAYS creates the file when it is missing, so a refusal points to sharing and not to an
// absent file.
HANDLE Open(DWORD access, DWORD share) {
    return CreateFileA("C:\\TEMP\\shared.bin", access, share, nullptr, OPEN_ALWAYS, 0, nullptr);
}

TEST(ShareModes, SecondOpenMustFitTheFirst) {
    // The check runs both ways: access2 must fit share1, and access1 must fit share2. With {W, SR,
    // R, SR} the second's read fits SR, but the first's write is not in the second's SR, so it is
    // refused.
    struct Case {
        DWORD access1, share1, access2, share2;
        bool allowed;
    } cases[] = {
        {R, SR, R, SR, true},           {R, SR, W, SR | SW, false}, // the first does not share writing
        {R, SR | SW, W, SR | SW, true}, {W, SR, R, SR, false}, // the second would deny the first's writing
        {W, SR, R, SR | SW, true},      {R | W, 0, R, SR | SW, false}, // exclusive
        {R | W, 0, 0, 0, true},         // a query of attributes is never refused
        {0, 0, R | W, 0, true},         // nor does it refuse anyone
        {R, SR | SW, R | W, SW, false}, // the second would deny the first's reading
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
        HANDLE first = Open(c.access1, c.share1);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = Open(c.access2, c.share2);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
        if (second == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        else
            CloseHandle(second);
        // Closing before the third open shows that a refused open leaves nothing behind that
        // blocks later ones.
        CloseHandle(first);
        HANDLE again = Open(c.access2, c.share2); // free once the first is closed
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
    }
}

TEST(ShareModes, ReachDeleteTruncateAndTheOtherOpeners) {
    HANDLE h = Open(R, SR);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n;
    EXPECT_FALSE(DeleteFileA("C:\\TEMP\\shared.bin"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // A refused CREATE_ALWAYS must not have truncated the file first.
    HANDLE w = CreateFileA("C:\\TEMP\\shared.bin", W, SR | SW, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(w, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    h = Open(R | W, 0);
    WriteFile(h, "kept", 4, &n, nullptr);
    OFSTRUCT of;
    EXPECT_EQ(OpenFile("C:\\TEMP\\shared.bin", &of, OF_READ), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, ERROR_SHARING_VIOLATION);
    // Even the most generous sharing asked for here cannot override the first handle's share of 0.
    EXPECT_EQ(_lopen("C:\\TEMP\\shared.bin", OF_READ | OF_SHARE_DENY_NONE), HFILE_ERROR);
    // Cleared first, so that EACCES below can only come from this call.
    errno = 0;
    EXPECT_EQ(WinFopen("C:\\TEMP\\shared.bin", "rb"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(CopyFileA("C:\\TEMP\\shared.bin", "C:\\TEMP\\shared2.bin", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(h);

    HFILE exclusive = OpenFile("C:\\TEMP\\shared.bin", &of, OF_READ | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(exclusive, HFILE_ERROR);
    EXPECT_EQ(Open(R, SR | SW), INVALID_HANDLE_VALUE);
    _lclose(exclusive);

    // FILE_SHARE_DELETE lets the name go while the handle keeps the data.
    h = Open(R, SR | SD);
    EXPECT_TRUE(DeleteFileA("C:\\TEMP\\shared.bin"));
    char buf[4];
    // The name is already gone, so these are the four bytes written above, read through the open
    // handle. The buffer has no terminator, hence the string built from n.
    ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "kept");
    CloseHandle(h);
}

} // namespace
