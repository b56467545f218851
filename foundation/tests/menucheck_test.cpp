/*
 * Checks that the menu mark bitmaps are shared by a count of users: a successful MenuCheckInit
 * takes one count, and the MenuCheckTerm that gives back the last one deletes the bitmaps. The
 * handles are read through MenuCheckGetBitmap, and LibResourceModule decides where the marks are
 * loaded from.
 */
#include "foundation_test.h"
#include "menucheck.h"

namespace {

class MenuCheckTest : public FoundationTest {};

BITMAP Describe(HBITMAP bitmap) {
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    return info;
}

TEST_F(MenuCheckTest, UsersShareTheMarksAndTheLastOneDeletesThem) {
    ASSERT_EQ(MenuCheckInit(), 1);
    HBITMAP check = MenuCheckGetBitmap(kMenuCheckBitmap);
    HBITMAP radio = MenuCheckGetBitmap(kMenuRadioBitmap);
    ASSERT_NE(check, nullptr);
    ASSERT_NE(radio, nullptr);
    EXPECT_NE(check, radio);
    EXPECT_EQ(Describe(check).bmWidth, 13);
    EXPECT_EQ(Describe(radio).bmHeight, 13);
    EXPECT_EQ(MenuCheckGetBitmap(1), nullptr);

    ASSERT_EQ(MenuCheckInit(), 1);
    EXPECT_EQ(MenuCheckGetBitmap(kMenuCheckBitmap), check) << "a second user loads nothing again";
    MenuCheckTerm();
    EXPECT_EQ(MenuCheckGetBitmap(kMenuCheckBitmap), check);
    EXPECT_EQ(Describe(check).bmWidth, 13) << "still held by the first user";
    MenuCheckTerm();
    EXPECT_EQ(MenuCheckGetBitmap(kMenuCheckBitmap), nullptr);
    // The local copy of the handle outlives the module's own, so a zero from GetObjectA shows a
    // deleted bitmap and not just a forgotten one.
    EXPECT_EQ(GetObjectA(check, sizeof(BITMAP), nullptr), 0) << "the last user deletes the marks";
    MenuCheckTerm(); // one stop too many changes nothing
    ASSERT_EQ(MenuCheckInit(), 1);
    MenuCheckTerm();
}

TEST_F(MenuCheckTest, AMissingMarkFailsAndIsNotCounted) {
    HINSTANCE saved = LibResourceModule;
    LibResourceModule = GetModuleHandleA(nullptr); // the test program has no bitmaps
    EXPECT_EQ(MenuCheckInit(), 0);
    EXPECT_EQ(MenuCheckGetBitmap(kMenuCheckBitmap), nullptr);
    // Put back before the next start, which needs the real module to find the marks.
    LibResourceModule = saved;
    ASSERT_EQ(MenuCheckInit(), 1);
    MenuCheckTerm();
    EXPECT_EQ(MenuCheckGetBitmap(kMenuCheckBitmap), nullptr) << "the failed call took no count";
}

} // namespace
