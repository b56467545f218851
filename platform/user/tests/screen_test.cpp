// What the screen shows: a small dialog compared with its reference picture.
#include "user_test.h"

using namespace usertest;

namespace {

class Screen : public UserTest {};

// The dialog has no text, so that its picture stays the same when text output changes.
TEST_F(Screen, SmallDialogMatchesItsReferencePicture) {
    // The dialog starts without WS_VISIBLE, so that controls, check mark and icon are in place
    // before it is first shown.
    HWND dlg = CreateWindowExA(WS_EX_DLGMODALFRAME, WC_DIALOG, "", WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20,
                               160, 125, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dlg, nullptr);
    // Rectangles are given as left, top, right, bottom and turned into a size here. For a child
    // window the menu argument carries the control id, which SendDlgItemMessageA needs to find the
    // icon control.
    auto add = [&](const char* cls, DWORD style, int id, RECT r) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, dlg, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                               nullptr, nullptr);
    };
    add("Button", BS_GROUPBOX, 10, {6, 4, 90, 60});
    HWND check = add("Button", BS_AUTOCHECKBOX | WS_TABSTOP, 11, {14, 14, 30, 28});
    add("Button", BS_AUTORADIOBUTTON, 12, {14, 34, 30, 48});
    add("Static", SS_ICON, 13, {100, 8, 132, 40});
    add("Static", SS_ETCHEDHORZ, 14, {6, 64, 146, 66});
    add("Button", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, {10, 70, 70, 90});
    add("Button", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, {80, 70, 140, 90});
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
    SendDlgItemMessageA(dlg, 13, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_EXCLAMATION)),
                        0);
    ShowWindow(dlg, SW_SHOWNOACTIVATE);
    // Pending paint messages are handled before the picture is taken; without this the capture
    // could miss controls.
    standin::PumpMessages();

    std::string shot = suite_test::MakeTempFolder("shot") + "/dialog.bmp";
    ASSERT_TRUE(standin::WriteWindowBmp(dlg, shot));
    std::string golden = std::string(USER_TEST_SOURCE_DIR) + "/golden/small_dialog.bmp";
    // A newly written reference skips the test, since a picture compared with itself proves
    // nothing. The skip and the failed assertions return early and leave the dialog to TearDown,
    // which destroys the remaining top-level windows.
    suite_test::Golden result = suite_test::CompareWithGolden(shot, golden);
    if (result == suite_test::Golden::Written) GTEST_SKIP() << "reference picture written";
    ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
    EXPECT_EQ(result, suite_test::Golden::Matches)
        << "the screen differs from " << golden << " (see " << shot << ")";
    DestroyWindow(dlg);
}

} // namespace
