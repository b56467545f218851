// What the screen shows of rulesmith once something that covered its window has gone: a menu,
// a drop-down list, a dialog, a file dialog or a message box closes and the window's pixels are
// as before it opened; each step of a drag that sizes the frame leaves nothing of the layout
// before. Drop-down lists open as tall as the form's template makes them.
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

// Dragging the frame's bottom right corner, as a hand does: the button goes down on the corner,
// the mouse moves in steps and the button goes up. Each step leaves the window as a full repaint
// at its size draws it: nothing of an earlier layout stays on the screen. The last leaves it as
// the window sized there in one step from where it started shows it.
TEST_F(ScreenTest, EachStepOfADragLeavesTheWindowAsAFreshOneOfItsSize) {
    RECT start;
    ::GetWindowRect(frame->m_hWnd, &start);
    const POINT growth[] = {{37, 23}, {160, 110}, {90, 40}, {-30, -15}, {240, 170}};
    for (POINT by : growth) {
        SCOPED_TRACE(std::to_string(by.x) + "," + std::to_string(by.y));
        RECT r;
        ::GetWindowRect(frame->m_hWnd, &r);
        POINT corner{r.right - 2, r.bottom - 2};
        standin::InjectMouseMove(corner.x, corner.y);
        standin::InjectMouseButton(0, true, corner.x, corner.y);
        for (int step = 1; step <= 4; ++step)
            standin::InjectMouseMove(corner.x + by.x * step / 4, corner.y + by.y * step / 4);
        standin::InjectMouseButton(0, false, corner.x + by.x, corner.y + by.y);
        Pump();
        RECT now;
        ::GetWindowRect(frame->m_hWnd, &now);
        EXPECT_EQ(now.right - now.left, r.right - r.left + by.x);
        std::vector<uint32_t> dragged = Shot();
        ::RedrawWindow(frame->m_hWnd, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        EXPECT_EQ(suite_test::DifferingPixels(dragged, Shot()), 0);
    }
    RECT dragged;
    ::GetWindowRect(frame->m_hWnd, &dragged);
    std::vector<uint32_t> last = Shot();
    for (const RECT& r : {start, dragged})
        ::SetWindowPos(frame->m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER);
    ::RedrawWindow(frame->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    EXPECT_EQ(suite_test::DifferingPixels(last, Shot()), 0);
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
