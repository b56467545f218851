/*
 * Checks how the frame's settings travel between the registry, the profile file and the window
 * rectangles. The fixture gives the tests a profile path in a folder of their own, and they write
 * keys directly or through SavePlacement before reading them back. The status pane test needs no
 * fixture, since it only does arithmetic.
 */
#include "framesettings.h"

#include "suite_test.h"
#include "win32/standin.h"

#include <gtest/gtest.h>

using namespace rulesmith;

namespace {

class FrameSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = "C:\\rulesmith\\" + name;
        // CreateDirectoryA makes one level at a time, so the parent has to come first.
        CreateDirectoryA("C:\\rulesmith", nullptr);
        CreateDirectoryA(folder.c_str(), nullptr);
        profile = folder + "\\RULESMITH.INI";
        // A profile left by an earlier run would hide the defaults.
        DeleteFileA(profile.c_str());
    }
    std::string folder, profile;
};

TEST_F(FrameSettings, ProfileFileFromTheRegistryOrBare) {
    ASSERT_TRUE(standin::RegistrySeed(
        HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Zelta PAVONEX\\7.0]\n\"SGMLdir\"=sz:" + folder + "\n"));
    EXPECT_EQ(FindProfileFile(), profile);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Only the value goes; the key stays, so the bare name comes from the missing value.
    ASSERT_EQ(RegDeleteValueA(key, kSettingsValue), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(FindProfileFile(), "RULESMITH.INI");
}

TEST_F(FrameSettings, MaximizedFrameDefaultsAndStoredValues) {
    RECT rect = ReadMaximizedRect(profile);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 300);
    EXPECT_EQ(rect.bottom, 500);
    // Two of the four keys are written, so the width must still come from its default.
    WritePrivateProfileStringA("TGMPos", "X", "40", profile.c_str());
    WritePrivateProfileStringA("TGMPos", "HEIGHT", "700", profile.c_str());
    rect = ReadMaximizedRect(profile);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.bottom, 700);
    EXPECT_EQ(rect.right, 300);
}

// "WIDTH" and "HEIGHT" hold right and bottom, and a frame closed minimized keeps the last normal
// rectangle.
TEST_F(FrameSettings, PlacementStoresRightAndBottom) {
    SavePlacement(profile, RECT{10, 20, 410, 620}, false);
    char text[32] = {};
    GetPrivateProfileStringA("TGM Position", "WIDTH", "", text, sizeof(text), profile.c_str());
    EXPECT_STREQ(text, "410");
    GetPrivateProfileStringA("TGM Position", "HEIGHT", "", text, sizeof(text), profile.c_str());
    EXPECT_STREQ(text, "620");
    RECT back = RestorePlacement(profile, RECT{0, 0, 1, 1});
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.top, 20);
    EXPECT_EQ(back.right - back.left, 400);
    EXPECT_EQ(back.bottom - back.top, 600);

    // Windows parks minimized windows near -32000; storing that would lose the real position.
    SavePlacement(profile, RECT{-32000, -32000, -31840, -31970}, true);
    EXPECT_EQ(GetPrivateProfileIntA("TGM Position", "ICONIZED", 0, profile.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("TGM Position", "LEFT", 0, profile.c_str()), 10u);
    // With ICONIZED set, the caller's rectangle comes back unchanged.
    RECT current{5, 6, 7, 8};
    back = RestorePlacement(profile, current);
    EXPECT_EQ(back.left, 5);
    EXPECT_EQ(back.bottom, 8);
}

TEST(StatusPanes, WidthsFollowTheFrame) {
    // The panes share the width less 39: 338 leaves 299, split as 99, 100 and 100.
    EXPECT_EQ(StatusPaneWidths(338), (std::array<int, 3>{99, 100, 100}));
    EXPECT_EQ(StatusPaneWidths(639), (std::array<int, 3>{200, 200, 200}));
}

} // namespace
