#include "win32/user.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>

TEST(Cursor, StandardCursorsAreSharedAndSetCursorReturnsThePrevious) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(standin::StandardCursorId(wait), 32514u);
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_TRUE(DestroyCursor(wait));  // shared: stays usable
    EXPECT_EQ(standin::StandardCursorId(wait), 32514u);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
}

TEST(SystemColors, SetSysColorsChangesWhatGetSysColorAnswers) {
    DWORD face = GetSysColor(COLOR_BTNFACE);
    INT index = COLOR_BTNFACE;
    COLORREF red = 0x0000FF;
    SetSysColors(1, &index, &red);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), red);
    SetSysColors(1, &index, &face);
    EXPECT_EQ(GetSystemMetrics(SM_DBCSENABLED), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
}
