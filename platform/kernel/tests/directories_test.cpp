/*
 * Checks moving, copying, folders and attributes by three things: the return value, the last error
 * and what is on disk afterwards. Put, Get and Clear prepare, read and remove files through the
 * same Win32 calls, while a few checks look at the host's own file system, where drive C: lies
 * under drives/c in the data root. The table tests for moves and copies rebuild the target for
 * each row, since the row before may have replaced it or left it read-only.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Replaces any content already there. A read-only file cannot be opened this way, so callers run
// Clear first where one may be left over.
void Put(const std::string& path, const std::string& content) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD n;
    WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &n, nullptr);
    CloseHandle(h);
}

// The file's bytes, or "<missing>".
std::string Get(const std::string& path) {
    // Shares reading and writing, so other handles that read or write the file do not get in the
    // way as long as they share reading themselves.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    // A single read of at most 256 bytes; longer content would come back cut.
    char buf[256];
    DWORD n = 0;
    ReadFile(h, buf, sizeof buf, &n, nullptr);
    CloseHandle(h);
    return std::string(buf, n);
}

// The attribute goes first because DeleteFileA refuses a read-only file. Both results are ignored,
// so a missing file is fine.
void Clear(const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

TEST(MoveFile, ReplacesOnlyWhenAskedAndNeverAReadOnlyTarget) {
    CreateDirectoryA("C:\\mv", nullptr);
    struct Case {
        const char* what;
        bool targetThere;
        // Only meaningful together with targetThere, as the attribute needs a file to sit on.
        bool targetReadOnly;
        DWORD flags;
        BOOL ok;
        DWORD error;
        const char* target; // afterwards
        const char* source;
    } cases[] = {
        {"plain rename", false, false, 0, TRUE, 0, "new", "<missing>"},
        {"target there", true, false, 0, FALSE, ERROR_ALREADY_EXISTS, "old", "new"},
        {"replace", true, false, MOVEFILE_REPLACE_EXISTING, TRUE, 0, "new", "<missing>"},
        {"read-only target", true, true, MOVEFILE_REPLACE_EXISTING, FALSE, ERROR_ACCESS_DENIED, "old", "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear("C:\\mv\\to.txt");
        // Written anew for each row, because a successful move takes the source away.
        Put("C:\\mv\\from.txt", "new");
        if (c.targetThere) Put("C:\\mv\\to.txt", "old");
        if (c.targetReadOnly) SetFileAttributesA("C:\\mv\\to.txt", FILE_ATTRIBUTE_READONLY);
        // Cleared so that an error from the preparation cannot pass for the move's own.
        SetLastError(0);
        EXPECT_EQ(MoveFileExA("C:\\mv\\from.txt", "C:\\mv\\to.txt", c.flags), c.ok);
        // The last error is looked at after a failure only; a successful call need not set it.
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(Get("C:\\mv\\to.txt"), c.target);
        EXPECT_EQ(Get("C:\\mv\\from.txt"), c.source);
    }
    // The last row leaves a read-only target behind, which would stand in the way of a later Put.
    Clear("C:\\mv\\to.txt");
}

TEST(MoveFile, ErrorsFoldersAndCase) {
    CreateDirectoryA("C:\\mv2", nullptr);
    EXPECT_FALSE(MoveFileA("C:\\mv2\\none", "C:\\mv2\\x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    Put("C:\\mv2\\a.txt", "a");
    // The source exists here, so the error speaks of the target's missing folder: path not found,
    // where the missing source above gave file not found.
    EXPECT_FALSE(MoveFileA("C:\\mv2\\a.txt", "C:\\mv2\\no\\such\\b.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // A rename that changes only the case of the name.
    ASSERT_TRUE(MoveFileA("C:\\mv2\\a.txt", "C:\\mv2\\A.TXT"));
    // Looked up on the host because Win32 names ignore case: there both spellings would be found,
    // whichever one is on disk.
    EXPECT_TRUE(fs::exists(standin::DataRoot() + "/drives/c/mv2/A.TXT"));
    EXPECT_FALSE(fs::exists(standin::DataRoot() + "/drives/c/mv2/a.txt"));

    // Folders move with their contents.
    CreateDirectoryA("C:\\mv2\\dir", nullptr);
    Put("C:\\mv2\\dir\\in.txt", "in");
    ASSERT_TRUE(MoveFileA("C:\\mv2\\dir", "C:\\mv2\\moved"));
    EXPECT_EQ(Get("C:\\mv2\\moved\\in.txt"), "in");

    // An open file without FILE_SHARE_DELETE cannot be moved.
    HANDLE h =
        CreateFileA("C:\\mv2\\A.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(MoveFileA("C:\\mv2\\A.TXT", "C:\\mv2\\b.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    // The same move now succeeds while h is still open, since h shares deletion.
    h = CreateFileA("C:\\mv2\\A.TXT", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(MoveFileA("C:\\mv2\\A.TXT", "C:\\mv2\\b.txt"));
    CloseHandle(h);
}

TEST(MoveFile, AcrossDevicesOnlyWhenCopyingIsAllowed) {
    // /dev/shm is normally a memory file system of its own, and the process id keeps parallel runs
    // apart.
    std::string other = "/dev/shm/suite-mv-" + std::to_string(::getpid());
    struct stat a, b;
    // The order matters: the folder has to be made before the second stat can read its device.
    // Equal device numbers mean a plain rename would do, and there would be nothing to test.
    if (::stat(standin::DataRoot().c_str(), &a) != 0 || ::mkdir(other.c_str(), 0777) != 0 ||
        ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        // GTEST_SKIP leaves the test at once, so the folder is removed first.
        fs::remove_all(other);
        GTEST_SKIP() << "no second device";
    }
    CreateDirectoryA("C:\\mv3", nullptr);
    Put("C:\\mv3\\f.bin", "bytes");
    // The target is a host path without a drive letter, the only way here to name a place on the
    // other device.
    std::string target = other + "/f.bin";
    EXPECT_FALSE(MoveFileExA("C:\\mv3\\f.bin", target.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    // A rename cannot cross devices, so the bytes are copied and the source is then removed, as
    // the next two checks confirm.
    EXPECT_TRUE(MoveFileExA("C:\\mv3\\f.bin", target.c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(Get(target), "bytes");
    EXPECT_EQ(Get("C:\\mv3\\f.bin"), "<missing>");
    CreateDirectoryA("C:\\mv3\\dir", nullptr);
    // MoveFileA allows copying by itself, so the refusal is due to the folder and not to a missing
    // flag.
    EXPECT_FALSE(MoveFileA("C:\\mv3\\dir", (other + "/dir").c_str())); // never a folder
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    fs::remove_all(other);
}

TEST(CopyFile, Cases) {
    CreateDirectoryA("C:\\cp", nullptr);
    CreateDirectoryA("C:\\cp\\folder", nullptr);
    struct Case {
        const char* what;
        // "onto itself" names the target in capitals, so the call has to recognise one file under
        // two spellings. It must also leave the content alone: "old" is still expected afterwards.
        const char* from;
        bool targetThere;
        bool targetReadOnly;
        // With TRUE an existing target gives ERROR_FILE_EXISTS; with FALSE it is overwritten
        // unless it is read-only.
        BOOL failIfExists;
        BOOL ok;
        DWORD error;
        const char* target;
    } cases[] = {
        {"new target", "C:\\cp\\src.txt", false, false, TRUE, TRUE, 0, "source"},
        {"target there, fail", "C:\\cp\\src.txt", true, false, TRUE, FALSE, ERROR_FILE_EXISTS, "old"},
        {"target there, overwrite", "C:\\cp\\src.txt", true, false, FALSE, TRUE, 0, "source"},
        {"read-only target", "C:\\cp\\src.txt", true, true, FALSE, FALSE, ERROR_ACCESS_DENIED, "old"},
        {"onto itself", "C:\\cp\\DST.TXT", true, false, FALSE, FALSE, ERROR_SHARING_VIOLATION, "old"},
        {"missing source", "C:\\cp\\none.txt", false, false, FALSE, FALSE, ERROR_FILE_NOT_FOUND, "<missing>"},
        {"folder as source", "C:\\cp\\folder", false, false, FALSE, FALSE, ERROR_ACCESS_DENIED, "<missing>"},
    };
    // Written once, as a copy leaves its source in place, unlike the moves above.
    Put("C:\\cp\\src.txt", "source");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear("C:\\cp\\dst.txt");
        if (c.targetThere) Put("C:\\cp\\dst.txt", "old");
        if (c.targetReadOnly) SetFileAttributesA("C:\\cp\\dst.txt", FILE_ATTRIBUTE_READONLY);
        SetLastError(0);
        EXPECT_EQ(CopyFileA(c.from, "C:\\cp\\dst.txt", c.failIfExists), c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(Get("C:\\cp\\dst.txt"), c.target);
    }
    Clear("C:\\cp\\dst.txt");
}

TEST(CopyFile, KeepsTheWriteTimeAndTheReadOnlyBit) {
    CreateDirectoryA("C:\\cp2", nullptr);
    Put("C:\\cp2\\a", "abc");
    HANDLE h = CreateFileA("C:\\cp2\\a", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The low half comes first. The value is arbitrary but lies far from the present, so a copy
    // stamped with the current time would not match.
    FILETIME when = {0x12345600u, 0x01BF0000u};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    CloseHandle(h);
    // Comes after SetFileTime, because a read-only file can no longer be opened for writing.
    SetFileAttributesA("C:\\cp2\\a", FILE_ATTRIBUTE_READONLY);
    // TRUE makes the copy fail if b exists, so b has to be cleared at the end for the test to run
    // again on the same data.
    ASSERT_TRUE(CopyFileA("C:\\cp2\\a", "C:\\cp2\\b", TRUE));
    EXPECT_EQ(Get("C:\\cp2\\b"), "abc");
    // Tests the one bit, since other attributes such as archive may be set beside it.
    EXPECT_TRUE(GetFileAttributesA("C:\\cp2\\b") & FILE_ATTRIBUTE_READONLY);
    h = CreateFileA("C:\\cp2\\b", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME copied;
    GetFileTime(h, nullptr, nullptr, &copied);
    CloseHandle(h);
    EXPECT_EQ(CompareFileTime(&copied, &when), 0);
    Clear("C:\\cp2\\a");
    Clear("C:\\cp2\\b");
}

TEST(Directories, CreateAndRemove) {
    EXPECT_TRUE(CreateDirectoryA("C:\\dirs", nullptr));
    EXPECT_FALSE(CreateDirectoryA("C:\\dirs", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA("C:\\nowhere\\dirs", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // This file serves two rows below: it keeps the folder from being empty, and it is itself a
    // path that is not a folder.
    Put("C:\\dirs\\f", "x");
    struct Case {
        const char* path;
        DWORD error;
    } refused[] = {
        {"C:\\dirs", ERROR_DIR_NOT_EMPTY},
        {"C:\\dirs\\f", ERROR_DIRECTORY},
        {"C:\\dirs\\none", ERROR_FILE_NOT_FOUND},
        {"C:\\", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(RemoveDirectoryA(c.path));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The folder can go only once the file in it is gone.
    EXPECT_TRUE(DeleteFileA("C:\\dirs\\f"));
    // Another spelling of the same folder; the next line shows that it was C:\dirs that went.
    EXPECT_TRUE(RemoveDirectoryA("c:/DIRS"));
    EXPECT_EQ(GetFileAttributesA("C:\\dirs"), INVALID_FILE_ATTRIBUTES);
}

TEST(Attributes, ReadOnlyIsKeptAndEnforced) {
    CreateDirectoryA("C:\\attr", nullptr);
    Put("C:\\attr\\f.txt", "x");
    Put("C:\\attr\\.hid", "x");
    struct Case {
        const char* path;
        // Files carry the archive bit from the start and folders do not. The leading dot of ".hid"
        // adds the hidden bit.
        DWORD attributes;
        DWORD error;
    } cases[] = {
        {"C:\\attr\\f.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
        {"C:\\attr\\.hid", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0},
        {"C:\\attr", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"C:\\", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"C:\\attr\\none", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"C:\\none\\none", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFileAttributesA(c.path), c.attributes);
        // Rows with error 0 are expected to succeed, and the last error then says nothing.
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }

    ASSERT_TRUE(SetFileAttributesA("C:\\attr\\f.txt", FILE_ATTRIBUTE_READONLY));
    // The archive bit is still there although only the read-only bit was passed in.
    EXPECT_EQ(GetFileAttributesA("C:\\attr\\f.txt"),
              static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
    // The attribute refuses writing and deleting alike, both with access denied.
    EXPECT_EQ(CreateFileA("C:\\attr\\f.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFileA("C:\\attr\\f.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE h =
        CreateFileA("C:\\attr\\f.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE); // reading is fine
    CloseHandle(h);
    // Takes the read-only bit off again, after which the same delete succeeds.
    ASSERT_TRUE(SetFileAttributesA("C:\\attr\\f.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA("C:\\attr\\f.txt"));
    EXPECT_TRUE(SetFileAttributesA("C:\\attr", FILE_ATTRIBUTE_READONLY)); // ignored on a folder
    // The call reported success, yet the folder shows no read-only bit.
    EXPECT_EQ(GetFileAttributesA("C:\\attr"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

} // namespace
