// The album host's installation of an album: the product's configuration and the colour files
// it puts beside it, saved as the suite saves every file.
#include "albumhost.h"

#include "suite_test.h"
#include "win32/standin.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfig = "C:\\zelta\\quillon\\config";

class AlbumHost : public ::testing::Test {
  protected:
    void SetUp() override { UseRoot(suite_test::MakeTempFolder("album")); }
    void TearDown() override { UseRoot(suite_test::DataRootFolder()); }
    // A data root of the test's own: a registry without the product.
    static void UseRoot(const std::string& root) {
        standin::SetDataRoot(root);
        standin::RegistryForget();
    }
    static std::string Config(const char* name) {
        return standin::HostPath(std::string(kConfig) + "\\" + name);
    }
    static bool Regular(const std::string& path) { return fs::is_regular_file(fs::symlink_status(path)); }
};

// A link planted where the host once wrote its temporary (the file's name and the process's id)
// is not followed: the file it names keeps what it holds, and the ink table is made whole.
TEST_F(AlbumHost, APlantedLinkIsNotFollowed) {
    fs::create_directories(Config(""));
    std::string victim = standin::DataRoot() + "/victim.txt";
    suite_test::WriteSystemFile(victim, "the user's");
    fs::create_symlink(victim, Config("INKS.TXT") + "." + std::to_string(::getpid()) + ".tmp");
    ASSERT_TRUE(albumhost::EnsureConfiguration(albumhost::Options{}));
    EXPECT_EQ(suite_test::ReadHostFile(victim), "the user's");
    EXPECT_TRUE(Regular(Config("INKS.TXT")));
    EXPECT_EQ(suite_test::ReadHostFile(Config("INKS.TXT")).rfind("; Spot inks", 0), 0u);
}

// A colour file that is a link to a file not yet there: the file is made and the link stays.
TEST_F(AlbumHost, AColourFileThatIsALinkStaysOne) {
    fs::create_directories(Config(""));
    fs::create_directories(standin::DataRoot() + "/palettes");
    fs::create_symlink(standin::DataRoot() + "/palettes/mine.cpl", Config("QUILLEX.CPL"));
    ASSERT_TRUE(albumhost::EnsureConfiguration(albumhost::Options{}));
    EXPECT_TRUE(fs::is_symlink(Config("QUILLEX.CPL")));
    EXPECT_EQ(suite_test::ReadHostFile(standin::DataRoot() + "/palettes/mine.cpl").substr(0, 2), "\xCC\xDC");
}

// On a full disk the installation fails and says so; no colour file is left half written and
// nothing is left beside them.
TEST_F(AlbumHost, AFullDiskFailsTheInstallationCleanly) {
    int rc = suite_test::RunOnSmallDisk(4 << 20, [](const std::string& disk) {
        UseRoot(disk);
        if (!albumhost::EnsureConfiguration(albumhost::Options{})) return 10;
        fs::remove(Config("INKS.TXT"));
        if (!suite_test::FillDisk(disk, 0)) return 11;
        if (albumhost::EnsureConfiguration(albumhost::Options{})) return 12;
        if (fs::exists(Config("INKS.TXT"))) return 13;
        return suite_test::Listing(Config("")) == std::vector<std::string>{"QUILLEX.CPL", "dizizare.ini"}
                   ? 0
                   : 14;
    });
    if (rc == suite_test::kNoSmallDisk) GTEST_SKIP() << "no mount namespace for a small disk here";
    EXPECT_EQ(rc, 0) << "10: first installation, 11: filling, 12: reported installed, 13: a half file, "
                        "14: something left beside the files";
}

} // namespace
