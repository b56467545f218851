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
