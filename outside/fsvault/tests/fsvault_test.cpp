// FSVAULT loaded and bound by ordinal as pageemit binds it.
#include "fsvault.h"

#include "win32/standin.h"
#include "win32/user.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// Runs the library through its ordinals on a small file written afresh for each test. SetUp loads
// the module, fills the function table and writes the sample; the tests call through that table,
// so a file must be closed before TearDown frees the module. The sample has an empty line and a
// last line without an end.
class FsVault : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA(kFsVaultModule);
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(FsVaultBind(module_, fs_));
        path_ = standin::DataRoot() + "/frames.txt";
        std::ofstream(path_, std::ios::binary) << "first,1\r\nsecond\r\n\r\nlast@here";
    }
    void TearDown() override {
        // This runs even when an assertion in SetUp failed, and module_ is null if the load did.
        if (module_) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
    FsVaultLibrary fs_{};
    std::string path_;
};

TEST_F(FsVault, ReadsLinesBytesAndUpToACharacter) {
    FsFile* file = fs_.open(nullptr, path_.c_str(), 0, 0, 0);
    ASSERT_NE(file, nullptr);
    char line[512];
    ASSERT_TRUE(fs_.readLine(file, line, sizeof line));
    EXPECT_STREQ(line, "first,1");
    ASSERT_TRUE(fs_.readLine(file, line, sizeof line));
    EXPECT_STREQ(line, "second");
    ASSERT_TRUE(fs_.readLine(file, line, sizeof line));
    EXPECT_STREQ(line, "");
    ASSERT_TRUE(fs_.findChar(file, '@'));
    char bytes[16] = {};
    // The search stopped at the '@' without consuming it, so it is the first of the five bytes
    // left.
    EXPECT_EQ(fs_.read(file, bytes, sizeof bytes), 5u); // fewer at the end
    EXPECT_STREQ(bytes, "@here");
    EXPECT_FALSE(fs_.readLine(file, line, sizeof line));
    EXPECT_FALSE(fs_.findChar(file, '@'));
    fs_.close(file);

    EXPECT_EQ(fs_.open(nullptr, (path_ + ".none").c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(fs_.openHandle(nullptr, kFsOpenRead, (path_ + ".none").c_str()), HFILE_ERROR);
    HFILE handle = fs_.openHandle(nullptr, kFsOpenFramesList, path_.c_str());
    ASSERT_NE(handle, HFILE_ERROR);
    EXPECT_EQ(_lwrite(handle, "X", 1), 1u); // the frames list is written through its handle
    _lclose(handle);
}

TEST_F(FsVault, LongLinesAreCutToTheBuffer) {
    // Replaces the sample from SetUp. Of the 600 characters 511 fit beside the closing zero; the
    // other 89 must not turn up as the next line.
    std::ofstream(path_, std::ios::binary) << std::string(600, 'a') << "\r\nb\r\n";
    FsFile* file = fs_.open(nullptr, path_.c_str(), 0, 0, 0);
    ASSERT_NE(file, nullptr);
    char line[512];
    ASSERT_TRUE(fs_.readLine(file, line, sizeof line));
    EXPECT_EQ(std::string(line), std::string(511, 'a'));
    ASSERT_TRUE(fs_.readLine(file, line, sizeof line));
    EXPECT_STREQ(line, "b");
    fs_.close(file);
}

} // namespace
