// What the screen shows of rulesmith once something that covered its window has gone: a menu,
// a drop-down list, a dialog, a file dialog or a message box closes and the window's pixels are
// as before it opened. Drop-down lists open as tall as the form's template makes them.
#include "shell_fixture.h"

#include "resource.h"

#include "win32/gdi_standin.h"

namespace rulesmith_test {
namespace {

class ScreenTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        Start();
        ASSERT_EQ(Open("C:\\rules\\book.tgm"), 0);
    }
    // A window (the frame's by default) on the virtual screen, once everything is painted.
    std::vector<uint32_t> Shot(HWND window = nullptr) {
        Pump();
        RECT r;
        ::GetWindowRect(window ? window : frame->m_hWnd, &r);
        return suite_test::ScreenPixels(r.left, r.top, r.right, r.bottom);
    }
    HWND Control(int id) { return ::GetDlgItem(view->m_hWnd, id); }
    // F4 on a combo box, as the keyboard drops its list.
    void Drop(HWND combo) {
        ::SetFocus(combo);
        standin::PressKey(VK_F4);
        Pump();
    }
    static HWND DroppedList() {
        for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
            char cls[32] = {};
            ::GetClassNameA(w, cls, sizeof cls);
            if (std::string(cls) == "ComboLBox" && ::IsWindowVisible(w)) return w;
        }
        return nullptr;
    }
};

TEST_F(ScreenTest, ClosedMenusListsDialogsAndMessageBoxesLeaveTheWindowAsItWas) {
    // Once: the status line and the focus as every closing leaves them.
    standin::PressKey('F', false, false, true);
    standin::PressKey(VK_ESCAPE);
    standin::PressKey(VK_ESCAPE);
    ::MessageBoxA(frame->m_hWnd, "Settle", "rulesmith", MB_OK);
    std::vector<uint32_t> before = Shot();

    struct Step {
        const char* what;
        std::function<void()> open;
    } steps[] = {
        {"the File menu",
         [] {
             standin::PressKey('F', false, false, true);
             standin::PumpMessages();
             standin::PressKey(VK_ESCAPE);
             standin::PressKey(VK_ESCAPE);
         }},
        {"a drop-down list",
         [this] {
             HWND focus = ::GetFocus();
             Drop(Control(1004));
             ASSERT_NE(DroppedList(), nullptr);
             standin::PressKey(VK_ESCAPE);
             Pump();
             ASSERT_EQ(DroppedList(), nullptr);
             ::SetFocus(focus); // where it was before the click
         }},
        {"the Element Roles dialog", [this] { frame->SendMessage(WM_COMMAND, CMD_RULE_ROLES); }},
        {"a message box",
         [this] { ::MessageBoxA(frame->m_hWnd, "A message over the form", "rulesmith", MB_OK); }},
        {"the Save As dialog",
         [this] {
             Answer([](const standin::ModalDialog&) -> std::optional<INT_PTR> { return 0; }); // Cancel
             frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS);
             Answer(nullptr);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.open();
        EXPECT_EQ(suite_test::DifferingPixels(before, Shot()), 0);
    }
}

// The form's template makes its combo boxes 60 to 120 dialog units tall: that is how far their
// lists drop, however the dialog's font sized the field.
TEST_F(ScreenTest, DropDownListsOpenAsTallAsTheTemplateMakesThem) {
    struct Case {
        int id, templateHeight;
    } cases[] = {{1003, 120}, {1004, 120}, {1005, 60}, {1017, 120}, {1018, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HWND combo = Control(c.id);
        RECT units{0, 0, 0, c.templateHeight};
        ::MapDialogRect(view->m_hWnd, &units);
        RECT dropped;
        ::SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        EXPECT_EQ(dropped.bottom - dropped.top, units.bottom);
        Drop(combo);
        HWND list = DroppedList();
        ASSERT_NE(list, nullptr);
        RECT field, lr;
        ::GetWindowRect(combo, &field);
        ::GetWindowRect(list, &lr);
        int item = static_cast<int>(::SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
        EXPECT_GT(lr.bottom - lr.top, units.bottom - (field.bottom - field.top) - item);
        EXPECT_GE(lr.bottom - lr.top, 3 * item);
        standin::PressKey(VK_ESCAPE);
        Pump();
    }
}

} // namespace
} // namespace rulesmith_test
