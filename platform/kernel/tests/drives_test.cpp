#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

class Drives : public ::testing::Test {
  protected:
    void TearDown() override {
        standin::ResetFailures();
        // Type 0 takes the forced kind off a letter, as the F: check at the end of
        // DriveKindsAndLogicalDrives shows. Without this loop a drive marked in one test would
        // still be there in the next.
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            standin::SetDriveType(letter, 0);
    }
};

TEST_F(Drives, SystemFoldersAreThereNamedAsOnDisk) {
    struct Case {
        // The table calls every getter as (buffer, size). GetTempPathA takes the two the other way
        // round, so a lambda swaps them.
        UINT (*get)(LPSTR, UINT);
        const char* expected;
    } cases[] = {
        {GetWindowsDirectoryA, "C:\\windows"},
        {GetSystemDirectoryA, "C:\\windows\\system"},
        {[](LPSTR b, UINT n) -> UINT { return GetTempPathA(n, b); }, "C:\\temp\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        char buf[MAX_PATH];
        // On success the result is the length without the NUL: "C:\windows" gives 10.
        EXPECT_EQ(c.get(buf, sizeof buf), std::strlen(c.expected));
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(GetFileAttributesA(buf), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
        // Filled beforehand, so that a partial copy into a buffer that is too small would show.
        // For "C:\windows" the call must return 11 and leave "abc" alone.
        char small[4] = "abc";
        EXPECT_EQ(c.get(small, sizeof small), std::strlen(c.expected) + 1); // the size needed, with the NUL
        EXPECT_STREQ(small, "abc");
    }
}

TEST_F(Drives, TempFileNameWithANumberOnlyFormatsTheName) {
    struct Case {
        const char* path;
        const char* prefix;
        UINT unique;
        const char* name;
    } cases[] = {
        {"C:\\TEMP", "abcdef", 0x1A2B, "C:\\TEMP\\abc1A2B.TMP"}, // three characters of prefix, hex number
        {"C:\\TEMP\\", "x", 0x12345, "C:\\TEMP\\x2345.TMP"},     // only the low 16 bits
        {".", "", 1, ".\\1.TMP"},
        {"C:\\nowhere", nullptr, 0xFFFF, "C:\\nowhere\\FFFF.TMP"}, // the folder is not checked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[MAX_PATH] = {};
        // The number comes back as it was passed, not cut to 16 bits: 0x12345 is returned although
        // the name holds 2345.
        EXPECT_EQ(GetTempFileNameA(c.path, c.prefix, c.unique, buf), c.unique);
        EXPECT_STREQ(buf, c.name);
        EXPECT_EQ(GetFileAttributesA(buf), INVALID_FILE_ATTRIBUTES); // no file made
    }
}

TEST_F(Drives, TempFileNameWithoutANumberMakesAUniqueFile) {
    char first[MAX_PATH], second[MAX_PATH];
    // A number of 0 asks the call to search for a free name and make the file. It returns the
    // number it settled on, and 0 means failure.
    UINT a = GetTempFileNameA("C:\\TEMP", "qbt", 0, first);
    ASSERT_NE(a, 0u);
    std::regex shape(R"(C:\\TEMP\\qbt[0-9A-F]{1,4}\.TMP)");
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    char hex[8];
    // The digits in the name are the returned number in plain hex without padding, so 0x1F would
    // give qbt1F.TMP.
    std::snprintf(hex, sizeof hex, "%X", a);
    EXPECT_EQ(std::string(first), std::string("C:\\TEMP\\qbt") + hex + ".TMP");
    EXPECT_EQ(GetFileAttributesA(first),
              static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)); // made, empty and closed

    // The name after it is taken: the search counts on past it.
    char taken[MAX_PATH];
    // A nonzero number just formats the name, so the file still has to be made below. If a is
    // 0xFFFF, a + 1 has low 16 bits of 0, which is no usable number, and 1 is taken instead.
    GetTempFileNameA("C:\\TEMP", "qbt", (a + 1) & 0xFFFF ? a + 1 : 1, taken);
    HANDLE h = CreateFileA(taken, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    UINT b = GetTempFileNameA("C:\\TEMP", "qbt", 0, second);
    ASSERT_NE(b, 0u);
    EXPECT_STRNE(first, second);
    EXPECT_STRNE(taken, second);
    EXPECT_NE(GetFileAttributesA(second), INVALID_FILE_ATTRIBUTES);

    EXPECT_EQ(GetTempFileNameA("C:\\no\\such\\folder", "qbt", 0, second), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    // This gives 3 + 244 = 247 characters, one more than the 246 (MAX_PATH - 14) that leave room
    // for the file name.
    std::string tooLong = "C:\\" + std::string(MAX_PATH - 16, 'd');
    EXPECT_EQ(GetTempFileNameA(tooLong.c_str(), "qbt", 0, second), 0u);
    for (const char* f : {first, taken, second})
        DeleteFileA(f);
}

TEST_F(Drives, DiskFreeSpaceSaturatesAt2GBAndHonoursTheOverride) {
    const uint64_t gb = 1ull << 30;
    struct Case {
        // Free bytes to force, and the clusters expected for them. 10 * 4096 + 100 bytes give 10
        // clusters and the odd 100 are dropped; 1 GB gives 2^30 / 4096 = 262144. The cap is
        // 524287, because 524288 * 4096 would be 2^31. UINT64_MAX itself is not in the table,
        // since it is the value that lifts an override.
        uint64_t forced;
        DWORD freeClusters;
    } cases[] = {
        {10 * 4096 + 100, 10}, // whole 4 KB clusters
        {0, 0},
        {gb, 262144},
        {5 * gb, 524287}, // never more than the 32-bit signed product can hold
        {UINT64_MAX - 1, 524287},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forced);
        standin::SetFreeDiskSpace(c.forced);
        DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
        ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &sectors, &bytes, &freeClusters, &totalClusters));
        EXPECT_EQ(freeClusters, c.freeClusters);
        EXPECT_GE(totalClusters, freeClusters);
        // Multiplied in 64 bits to get the true product, which the 32-bit product below must
        // equal.
        uint64_t product = static_cast<uint64_t>(sectors) * bytes * freeClusters;
        EXPECT_LE(product, 0x7FFFFFFFull);
        EXPECT_EQ(static_cast<uint32_t>(sectors * bytes * freeClusters), product); // no wrap in 32 bits
        ULARGE_INTEGER available, total, totalFree;
        ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\TEMP", &available, &total, &totalFree));
        EXPECT_EQ(available.QuadPart, c.forced); // the 64-bit call gives the whole figure
        EXPECT_EQ(totalFree.QuadPart, c.forced);
        EXPECT_GE(total.QuadPart, c.forced);
    }
    standin::SetFreeDiskSpace(UINT64_MAX);
    DWORD sectors, bytes, freeClusters, totalClusters;
    // A null root means the current drive. There is no fixed figure to expect here, so the checks
    // are the 4 KB cluster size and that free does not exceed total.
    ASSERT_TRUE(GetDiskFreeSpaceA(nullptr, &sectors, &bytes, &freeClusters, &totalClusters));
    EXPECT_EQ(sectors * bytes, 4096u);
    EXPECT_LE(freeClusters, totalClusters);

    // Three failures in turn: an unknown letter is a path not found, the same letter marked as a
    // CD-ROM is not ready, and an injected failure on a working drive is a general failure.
    EXPECT_FALSE(GetDiskFreeSpaceA("Q:\\", &sectors, &bytes, &freeClusters, &totalClusters));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    standin::SetDriveType('Q', DRIVE_CDROM); // a drive without its medium
    EXPECT_FALSE(GetDiskFreeSpaceA("Q:\\", &sectors, &bytes, &freeClusters, &totalClusters));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    standin::FailFileOperation(1);
    EXPECT_FALSE(GetDiskFreeSpaceA("C:\\", &sectors, &bytes, &freeClusters, &totalClusters));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

TEST_F(Drives, OneDrivesFreeSpaceOverrideWinsForThatDriveOnly) {
    // A folder under drives/d on the host makes D: a drive, here with a tmp folder to ask about.
    fs::create_directories(standin::DataRoot() + "/drives/d/tmp");
    standin::SetFreeDiskSpace(1ull << 20);
    // The letter's case does not matter: the override set with 'c' is lifted with 'C' below.
    standin::SetDriveFreeSpace('c', 4096);
    ULARGE_INTEGER available, total, totalFree;
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\TEMP", &available, &total, &totalFree));
    EXPECT_EQ(available.QuadPart, 4096u);
    ASSERT_TRUE(GetDiskFreeSpaceExA("d:\\tmp", &available, &total, &totalFree));
    EXPECT_EQ(available.QuadPart, 1ull << 20);
    // UINT64_MAX lifts the drive's own override, so the figure for all drives, 1 MB, applies to C:
    // again.
    standin::SetDriveFreeSpace('C', UINT64_MAX);
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\TEMP", &available, &total, &totalFree));
    EXPECT_EQ(available.QuadPart, 1ull << 20);
    // Set just to be cleared: after ResetFailures the figure must no longer be 0, which shows that
    // the reset ends a drive's own override as well.
    standin::SetDriveFreeSpace('C', 0);
    standin::ResetFailures();
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\TEMP", &available, &total, &totalFree));
    EXPECT_NE(available.QuadPart, 0u);
}

TEST_F(Drives, DriveKindsAndLogicalDrives) {
    // F: gets a host folder besides its forced kind, so it remains a drive when the kind is taken
    // away at the end. The second folder backs the share \\srv\share.
    fs::create_directories(standin::DataRoot() + "/drives/f");
    fs::create_directories(standin::DataRoot() + "/unc/srv/share");
    standin::SetDriveType('A', DRIVE_REMOVABLE);
    standin::SetDriveType('F', DRIVE_REMOTE);
    standin::SetDriveType('R', DRIVE_RAMDISK);
    struct Case {
        const char* root;
        UINT kind;
    } cases[] = {
        {"C:\\", DRIVE_FIXED},
        {"c:", DRIVE_FIXED},
        {"C:/", DRIVE_FIXED},
        {"C:\\WINDOWS", DRIVE_NO_ROOT_DIR},
        {"Q:\\", DRIVE_NO_ROOT_DIR},
        {"A:\\", DRIVE_REMOVABLE},
        {"F:\\", DRIVE_REMOTE},
        {"r:\\", DRIVE_RAMDISK},
        {"\\\\srv\\share\\", DRIVE_REMOTE},
        {"\\\\srv\\none\\", DRIVE_NO_ROOT_DIR},
    };
    // The root may lack its backslash, use a forward slash or be in lower case. C:\WINDOWS exists
    // but is no root, so it counts as having no root directory, as does a share without a folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        EXPECT_EQ(GetDriveTypeA(c.root), c.kind);
    }
    // Bit n stands for the letter 'A' + n, so C: is bit 2 and Q: is bit 16.
    DWORD drives = GetLogicalDrives();
    EXPECT_EQ(drives & 0x1, 0x1u);          // A: marked removable
    EXPECT_EQ(drives & (1u << 2), 1u << 2); // C:
    EXPECT_EQ(drives & (1u << 5), 1u << 5); // F:
    EXPECT_EQ(drives & (1u << 16), 0u);     // Q: is no drive
    standin::SetDriveType('F', 0);
    EXPECT_EQ(GetDriveTypeA("F:\\"), static_cast<UINT>(DRIVE_FIXED));
}

} // namespace
