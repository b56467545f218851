/*
 * Checks files through their handles: opening, transfers, seeking, sharing, deletion on close and
 * injected failures, with the error code each refusal leaves. The tests work on files in C:\temp
 * and mostly open them with CREATE_ALWAYS, so leftovers of an earlier run do no harm. Many steps
 * depend on the file pointer, the handles still open or the bytes written just before, so their
 * order is part of the test. Where a file must really be gone, the host path is looked at directly
 * as well.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

class Files : public ::testing::Test {
  protected:
    // An injected failure that has not struck yet would otherwise hit a file call of the next
    // test.
    void TearDown() override { standin::ResetFailures(); }
};

TEST_F(Files, WriteSeekReadAndTruncate) {
    HANDLE h = CreateFileA("C:\\temp\\rw.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // Four bytes before the end of a ten-byte file is offset 6, so the read below gets "6789".
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 4u); // end of file: success with fewer bytes
    EXPECT_STREQ(buf, "6789");
    EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
    // The file is cut at the file pointer, which the seek has just put at 3.
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    // From offset 3 this would lead to -7. A seek before the start is refused, and the error code
    // is what tells the failure from a real offset with the same low word.
    EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_TRUE(CloseHandle(h));
    // The handle is gone after the first close, so closing it twice must fail.
    EXPECT_FALSE(CloseHandle(h));
}

TEST_F(Files, DispositionsAndTheirErrors) {
    const char* path = "C:\\temp\\disp.bin";
    // A file left by an earlier run would let the OPEN_EXISTING below succeed. The result is
    // ignored, as there is usually nothing to delete.
    DeleteFileA(path);
    // Opens with share mode 0, so a handle has to be closed before the same file is opened again.
    auto open = [&](DWORD disposition) {
        return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
    };
    EXPECT_EQ(open(OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE h = open(CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(open(CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    h = open(OPEN_ALWAYS);
    // The open succeeded, yet the last error is set: this is how OPEN_ALWAYS tells that the file
    // was there before. It has to be read before another call changes it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(h);
    EXPECT_EQ(CreateFileA("C:\\no\\such\\dir\\f", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // A missing folder has its own code, unlike the missing file in an existing folder above.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(DeleteFileA(path));
    EXPECT_FALSE(DeleteFileA(path));
}

TEST_F(Files, AccessIsChecked) {
    HANDLE h = CreateFileA("C:\\temp\\ro.bin", GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n;
    // The handle's access decides, not the file's attributes: the file was just created, but
    // through a handle that may only read.
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(h);
}

// The guard of a killed process removes its files soon after; wait for that, within reason.
static bool GoneWithin(const std::string& host, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (access(host.c_str(), F_OK) != 0) return true;
        usleep(10000);
    }
    return false;
}

TEST_F(Files, DeleteOnCloseIsGoneAfterCloseAndAfterAKilledProcess) {
    const char* path = "C:\\temp\\doomed.tmp";
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n;
    ASSERT_TRUE(WriteFile(h, "data", 4, &n, nullptr));
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    char buf[4];
    ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(std::memcmp(buf, "data", 4), 0);
    CloseHandle(h);
    EXPECT_EQ(access(standin::HostPath(path).c_str(), F_OK), -1);

    // The pipe tells the parent that the child has opened the file. Without it the parent could
    // look, or kill, too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        HANDLE held = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        char ok = held != INVALID_HANDLE_VALUE ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        // Keeps the handle open until the kill. The child never closes it or exits normally, so
        // the removal cannot come from its own clean-up.
        pause();
    }
    char ok = 0;
    // Waits for the child's byte, which is 1 if its open succeeded.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(access(standin::HostPath(path).c_str(), F_OK), 0); // named while the child holds it
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    // Makes sure that the child died by the signal and did not end some other way, which could
    // have closed the handle.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(GoneWithin(standin::HostPath(path), 10));
}

// As on Windows: the name stays while a handle is open; other opens must share delete; once
// the handle with the flag has closed, the file waits for the others and takes no new opens.
TEST_F(Files, DeleteOnCloseKeepsTheNameUntilTheLastHandleCloses) {
    const char* path = "C:\\temp\\pending.tmp";
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Shares everything, so that the refusal below is due to the second open's own share mode and
    // not to this handle's.
    HANDLE doomed = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, all, nullptr, CREATE_ALWAYS,
                                FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(doomed, INVALID_HANDLE_VALUE);
    DWORD n;
    ASSERT_TRUE(WriteFile(doomed, "kept", 4, &n, nullptr));
    EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(path, &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, "pending.tmp");
    FindClose(find);

    // Lacks FILE_SHARE_DELETE, which does not go with a handle that will delete the file. The next
    // open adds it and succeeds.
    EXPECT_EQ(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    HANDLE reader = CreateFileA(path, GENERIC_READ, all, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    char buf[4] = {};
    ASSERT_TRUE(ReadFile(reader, buf, 4, &n, nullptr));
    EXPECT_EQ(std::memcmp(buf, "kept", 4), 0);

    CloseHandle(doomed);
    EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES); // the reader still holds it
    // Same arguments as the reader's successful open. It now fails with access denied, not a
    // sharing violation, because the deletion is pending.
    EXPECT_EQ(CreateFileA(path, GENERIC_READ, all, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(reader);
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
    // Not found, rather than access denied, shows that the deletion is finished and not just
    // pending.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Synchronous handles take an OVERLAPPED for the offset and get the outcome in it.
TEST_F(Files, OverlappedNamesTheOffsetOfASynchronousTransfer) {
    HANDLE h =
        CreateFileA("C:\\temp\\ovl.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    // Manual reset and not signalled at first, so the wait below succeeds only if the read has set
    // it.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED at{};
    at.Offset = 4;
    at.hEvent = done;
    char buf[8] = {};
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, &at));
    EXPECT_EQ(n, 3u);
    EXPECT_STREQ(buf, "456");
    // Internal holds the status, 0 for success, and InternalHigh the number of bytes moved.
    EXPECT_EQ(at.Internal, 0u);
    EXPECT_EQ(at.InternalHigh, 3u);
    EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 7u); // the file pointer follows

    OVERLAPPED write{};
    write.Offset = 2;
    ASSERT_TRUE(WriteFile(h, "ab", 2, &n, &write));
    OVERLAPPED append{};
    // An offset with both words all ones means the end of the file. "ab" at offset 2 and "Z" at
    // the end turn the ten digits into "01ab456789Z", 11 bytes.
    append.Offset = append.OffsetHigh = 0xFFFFFFFFu;
    ASSERT_TRUE(WriteFile(h, "Z", 1, &n, &append));
    OVERLAPPED start{};
    ASSERT_TRUE(ReadFile(h, buf, 8, &n, &start));
    // The read fills all 8 bytes and leaves no room for a NUL, so the string is built with its
    // length.
    EXPECT_EQ(std::string(buf, n), "01ab4567");
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);

    OVERLAPPED end{};
    end.Offset = 11;
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, &end)); // at the end, unlike a plain read
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
    EXPECT_EQ(n, 0u);
    CloseHandle(done);
    CloseHandle(h);
}

TEST_F(Files, InjectedFailureHitsTheNthOperation) {
    HANDLE h = CreateFileA("C:\\temp\\inj.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Armed after the open, so counting starts at the writes: "a" is 1 and passes, "b" is 2 and
    // fails. "c" passes again, because the failure strikes once.
    standin::FailFileOperation(2);
    DWORD n;
    EXPECT_TRUE(WriteFile(h, "a", 1, &n, nullptr));
    EXPECT_FALSE(WriteFile(h, "b", 1, &n, nullptr));
    EXPECT_TRUE(WriteFile(h, "c", 1, &n, nullptr));
    CloseHandle(h);
}
