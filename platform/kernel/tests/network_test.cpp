/*
 * Tests the WNet connection calls against a share that is a plain host folder: unc/Server/Docs
 * under the data root stands for \\Server\Docs. The fixture lays that folder out before each test
 * and drops the drives the tests connect after it, so no connection reaches the next test. The
 * first test follows one drive from connecting through reading a file to cancelling, and the
 * second goes through the refusals and the error code of each.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

class Network : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(standin::DataRoot() + "/unc/Server/Docs/sub");
        std::ofstream(standin::DataRoot() + "/unc/Server/Docs/sub/file.txt") << "shared";
    }
    void TearDown() override {
        // TRUE forces the cancel even with files open. The result is ignored, because a test need
        // not have connected all three drives.
        for (const char* drive : {"G:", "H:", "K:"})
            WNetCancelConnectionA(drive, TRUE);
    }
};

TEST_F(Network, AConnectedDriveReadsTheShareAndNamesIt) {
    EXPECT_EQ(GetDriveTypeA("G:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    // Share and drive are both given in another case than the checks below use, so this also
    // proves that case does not matter.
    ASSERT_EQ(WNetAddConnectionA("\\\\server\\DOCS", "", "g:"), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(GetDriveTypeA("G:\\"), static_cast<UINT>(DRIVE_REMOTE));
    // Bit 0 is A:, so G: is bit 6, mask 0x40.
    EXPECT_NE(GetLogicalDrives() & (1u << ('G' - 'A')), 0u);

    char name[64];
    DWORD size = sizeof name;
    ASSERT_EQ(WNetGetConnectionA("G:", name, &size), static_cast<DWORD>(NO_ERROR));
    EXPECT_STREQ(name, "\\\\Server\\Docs"); // as the share is named, not as it was asked for

    HANDLE h =
        CreateFileA("G:\\SUB\\file.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Zeroed and longer than the six bytes read, so the text ends in a NUL for the comparison.
    char text[8] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, text, 6, &got, nullptr));
    EXPECT_STREQ(text, "shared");
    CloseHandle(h);

    ASSERT_EQ(WNetCancelConnectionA("G:", FALSE), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(GetDriveTypeA("G:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    EXPECT_EQ(WNetGetConnectionA("G:", name, &size), static_cast<DWORD>(ERROR_NOT_CONNECTED));
    EXPECT_TRUE(fs::exists(standin::DataRoot() + "/unc/Server/Docs/sub/file.txt")); // the share stays
}

TEST_F(Network, RefusalsByTheirCodes) {
    struct Case {
        const char* remote;
        const char* local;
        DWORD error;
    } cases[] = {
        {"\\\\server\\nothere", "H:", ERROR_BAD_NET_NAME},
        {"\\\\server", "H:", ERROR_BAD_NET_NAME},
        {"\\\\server\\docs\\sub", "H:", ERROR_BAD_NET_NAME},
        {"C:\\docs", "H:", ERROR_BAD_NET_NAME},
        {"\\\\server\\docs", "C:", ERROR_ALREADY_ASSIGNED}, // a local drive
        {"\\\\server\\docs", "HH:", ERROR_BAD_DEVICE},
        {"\\\\server\\docs\\", nullptr, NO_ERROR}, // a connection without a drive
    };
    // A refused row must leave H: free, or the WNetAddConnection2A call at the end of this test
    // could not connect it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        EXPECT_EQ(WNetAddConnectionA(c.remote, nullptr, c.local), c.error);
    }
    ASSERT_EQ(WNetAddConnectionA("\\\\server\\docs", nullptr, "K:"), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(WNetAddConnectionA("\\\\server\\docs", nullptr, "K:"),
              static_cast<DWORD>(ERROR_ALREADY_ASSIGNED));

    char name[8];
    // Says 4 although the array holds 8: the call has to go by the size it is told and write back
    // the size it needs.
    DWORD size = 4;
    EXPECT_EQ(WNetGetConnectionA("K:", name, &size), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 14u); // "\\Server\Docs" and its NUL
    EXPECT_EQ(WNetGetConnectionA("C:", name, &size), static_cast<DWORD>(ERROR_NOT_CONNECTED));
    // "C:" above is a well-formed device that is not connected, while the trailing backslash here
    // makes the name no device at all.
    EXPECT_EQ(WNetGetConnectionA("C:\\", name, &size), static_cast<DWORD>(ERROR_BAD_DEVICE));
    EXPECT_EQ(WNetCancelConnectionA("C:", TRUE), static_cast<DWORD>(ERROR_NOT_CONNECTED));
    EXPECT_TRUE(fs::is_directory(standin::DataRoot() + "/drives/c")); // never removed

    NETRESOURCEA resource = {};
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpRemoteName = const_cast<char*>("\\\\SERVER\\docs");
    resource.lpLocalName = const_cast<char*>("H:");
    EXPECT_EQ(WNetAddConnection2A(&resource, nullptr, nullptr, 0), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(GetDriveTypeA("H:"), static_cast<UINT>(DRIVE_REMOTE));
}

} // namespace
