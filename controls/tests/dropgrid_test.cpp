/*
 * Drives the drop-down grid control WDropDnGrid, its popup WMruDropDn and the panel WMruCtrl
 * through window messages, and checks what the owner is told and in which order. DropHost is the
 * parent window and logs the notification codes of the control under test. The fixture gives the
 * control 30 items and four recent values; Open brings up the popup and empties the log, so a test
 * then sees just the codes of the action it examines. The message queue has to be pumped after an
 * action before the popup counts as closed.
 */
#include "controls_test.h"
#include "dropgrid.h"

#include "classlib/menu.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kDropControlId = 55;

// Parent window that keeps a log of the notifications. Its control pointer must name the control
// that is sending, because the dropped value is read back from it.
class DropHost : public CWnd {
  public:
    std::vector<WORD> codes;
    std::vector<int> dropped;
    WDropDnGrid* control = nullptr;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && LOWORD(wParam) == kDropControlId) {
            codes.push_back(HIWORD(wParam));
            // Read while the notification is being handled: the code carries no value, and a later
            // drop would replace the one held by the control.
            if (HIWORD(wParam) == DGN_VALUEDROPPED) dropped.push_back(control->DroppedValue());
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class DropGridTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr));
        host.control = &control;
        ASSERT_TRUE(control.CreateControl(CRect(10, 10, 110, 34), &host, kDropControlId));
        GridLayout layout;
        layout.cellSize = 16;
        // 30 items in 8 columns need 4 rows, one more than the popup limit of 3 set below, so the
        // limit really takes effect.
        layout.count = 30;
        layout.columns = 8;
        control.SetLayout(layout);
        control.SetMaxPopupRows(3);
        int recent[4] = {1, 2, 3, 4};
        control.SetRecentValues(recent, 4);
    }
    void TearDown() override {
        control.ClosePopup();
        control.DestroyWindow();
        host.DestroyWindow();
        // Handles what closing left in the queue before the base TearDown stops the library.
        standin::PumpMessages();
        ControlsTest::TearDown();
    }
    void Open() {
        // The point is the middle of the 100 x 24 control. A press alone opens the popup; the
        // release completes the click, so that no button stays down for the test.
        control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 12));
        control.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 12));
        standin::PumpMessages();
        ASSERT_NE(WDropDnGrid::OpenPopupWindow(), nullptr);
        host.codes.clear();
    }
    // Needs an open popup; with none, OpenPopupWindow returns null and this would dereference it.
    HWND GridWindow() { return WDropDnGrid::OpenPopupWindow()->Grid()->m_hWnd; }
    DropHost host;
    WDropDnGrid control;
};

TEST_F(DropGridTest, PushKeepsKnownValuesAndDropsTheOldestWithItsDatum) {
    // A value already in the list keeps its place, so the order is that of arrival and not of last
    // use. TRUE asks for the owner to be notified.
    control.Push(3, TRUE);
    EXPECT_EQ(control.RecentValues(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_CHOOSE}));
    control.ValueData()[1] = 0xAB;
    // Data may belong to a value outside the recent list; 9 is never pushed here.
    control.ValueData()[9] = 0xCD;
    host.codes.clear();
    // The list holds four, so 7 pushes out 1. The owner hears of it because 1 has a datum, which
    // it can release in the handler; a value without one leaves silently.
    control.Push(7, FALSE);
    EXPECT_EQ(control.RecentValues(), (std::vector<int>{2, 3, 4, 7}));
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_VALUEDROPPED}));
    EXPECT_EQ(host.dropped, (std::vector<int>{1}));
    EXPECT_EQ(control.ValueData().count(1), 0u);
    control.Push(kDropNone, TRUE);
    // kDropNone takes a place in the list like any value and pushes out 2, but the owner gets a
    // code of its own for it.
    EXPECT_EQ(control.RecentValues(), (std::vector<int>{3, 4, 7, kDropNone}));
    EXPECT_EQ(host.codes.back(), DGN_CHOOSENONE);
    // Every datum left is reported once when the control goes.
    host.dropped.clear();
    control.DestroyWindow();
    EXPECT_EQ(host.dropped, (std::vector<int>{9}));
}

TEST_F(DropGridTest, PopupsOpenBelowOrAboveAndStayOnTheScreen) {
    // The popup is 150 x 100 on an 800 x 600 screen. In the second case it would end at 520 + 100
    // = 620, so it goes above, from 400 to 500. In the third it would end at 850 and is moved to
    // end at 799, one pixel short of the edge.
    struct Case {
        RECT control;
        RECT expected;
    } cases[] = {
        {{100, 100, 200, 120}, {100, 120, 250, 220}}, // below
        {{100, 500, 200, 520}, {100, 400, 250, 500}}, // above: it would reach the bottom
        {{700, 100, 790, 120}, {649, 120, 799, 220}}, // pulled left from the right edge
        {{-30, 100, 50, 120}, {0, 120, 150, 220}},    // never left of the origin
    };
    for (const Case& c : cases) {
        RECT r = WDropDnGrid::PopupRect(c.control, 150, 100, 800, 600);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST_F(DropGridTest, APressOpensThePopupWithItsRowsLimited) {
    control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 12));
    // The code is already there before the release: the press does the opening.
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_DROPDOWN}));
    control.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 12));
    WMruDropDn* popup = WDropDnGrid::OpenPopupWindow();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Grid()->Rows(), 3); // 3 of the 4 rows of 30 items in 8 columns
    EXPECT_EQ(popup->Grid()->Columns(), 8);
    // The grid takes the focus, so keys reach the cells without a click.
    EXPECT_EQ(GetFocus(), popup->Grid()->m_hWnd);
    RECT face{}, pop{};
    GetWindowRect(control.m_hWnd, &face);
    GetWindowRect(popup->m_hWnd, &pop);
    EXPECT_EQ(pop.left, face.left);
    EXPECT_EQ(pop.top, face.bottom);
    // A second press closes it.
    host.codes.clear();
    // The same click now has to close the popup without opening a new one; a second DGN_DROPDOWN
    // in the log would show that.
    control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 12));
    control.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 12));
    standin::PumpMessages();
    EXPECT_EQ(WDropDnGrid::OpenPopupWindow(), nullptr);
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_CLOSEUP}));
}

TEST_F(DropGridTest, EnterChoosesTheCurrentCellThenTheControlClosesUp) {
    Open();
    // One step right from the first cell makes 1 the current value. It is already among the recent
    // values, so no drop is reported.
    SendMessageA(GridWindow(), WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(GridWindow(), WM_KEYDOWN, VK_RETURN, 0);
    standin::PumpMessages();
    EXPECT_EQ(WDropDnGrid::OpenPopupWindow(), nullptr);
    // The choice is sent before the close, so the owner can read ChosenValue by the time
    // DGN_CLOSEUP arrives.
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_CHOOSE, DGN_CLOSEUP}));
    EXPECT_EQ(control.ChosenValue(), 1);
}

TEST_F(DropGridTest, EscapeTypingAndDeactivationCloseWithoutAChoice) {
    Open();
    SendMessageA(GridWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
    standin::PumpMessages();
    EXPECT_EQ(WDropDnGrid::OpenPopupWindow(), nullptr);
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_CLOSEUP}));

    Open();
    SendMessageA(GridWindow(), WM_CHAR, 'a', 0);
    standin::PumpMessages();
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_CLOSEUP}));

    Open();
    HWND popup = WDropDnGrid::OpenPopupWindow()->m_hWnd;
    // Here the window being activated is the host. The magnifier test sends the same message with
    // another window and expects the opposite.
    SendMessageA(popup, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(host.m_hWnd));
    standin::PumpMessages();
    EXPECT_EQ(WDropDnGrid::OpenPopupWindow(), nullptr);
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_CLOSEUP}));
}

TEST_F(DropGridTest, AClickInThePopupChoosesAndTheSpaceBarOpens) {
    control.SendMessage(WM_KEYDOWN, VK_SPACE);
    ASSERT_NE(WDropDnGrid::OpenPopupWindow(), nullptr);
    host.codes.clear();
    HWND grid = GridWindow();
    // Aims at the middle of the cell in column 2 of row 1: with 8 columns that is 1 * 8 + 2 = 10.
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(16 * 2 + 8, 16 + 8));
    SendMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM(16 * 2 + 8, 16 + 8));
    standin::PumpMessages();
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_CHOOSE, DGN_CLOSEUP}));
    EXPECT_EQ(control.ChosenValue(), 10);
    // 10 is new and pushes out 1. As 1 has no datum here, the log above holds no DGN_VALUEDROPPED.
    EXPECT_EQ(control.RecentValues(), (std::vector<int>{2, 3, 4, 10}));
}

TEST_F(DropGridTest, TheExtraButtonTakesTabAndLeavesTheMoreValue) {
    GridLayout layout;
    layout.cellSize = 16;
    layout.count = 12;
    layout.columns = 4;
    layout.flags = kGridButton;
    control.SetLayout(layout);
    Open();
    WMruDropDn* popup = WDropDnGrid::OpenPopupWindow();
    HWND button = popup->Button();
    ASSERT_NE(button, nullptr);
    char caption[32] = {};
    GetWindowTextA(button, caption, sizeof caption);
    EXPECT_STREQ(caption, "&More...");
    // Without the button, Tab would have no second place to go; with it, the focus leaves the grid
    // but the popup stays open.
    SendMessageA(GridWindow(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), button);
    SendMessageA(popup->m_hWnd, WM_COMMAND, MAKEWPARAM(kDropButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    standin::PumpMessages();
    EXPECT_EQ(WDropDnGrid::OpenPopupWindow(), nullptr);
    // The order is the reverse of a cell choice: the popup is closed before the owner hears of
    // DGN_MORE.
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_CLOSEUP, DGN_MORE}));
    EXPECT_EQ(control.ChosenValue(), kDropMore);
    EXPECT_EQ(control.RecentValues().back(), kDropMore);
}

TEST_F(DropGridTest, TheRecentValuesPanelSizesItselfAndChoosesOnItsCells) {
    WMruCtrl mru;
    GridLayout layout;
    layout.cellSize = 16;
    layout.count = 30;
    layout.columns = 2;
    mru.SetLayout(layout);
    ASSERT_TRUE(mru.Create("", "", WS_CHILD | WS_VISIBLE, CRect(10, 50, 90, 74), &host, kDropControlId));
    mru.SetWindowPos(nullptr, 0, 0, 100, 24, SWP_NOMOVE | SWP_NOZORDER); // sized while visible
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    // The width left beside the arrow button and 6 pixels of border is divided into whole cells.
    // With an arrow of 17 this gives 77 / 16 = 4.
    const int cells = (100 - arrow - 6) / 16;
    std::vector<int> expected;
    for (int i = 0; i < cells; ++i)
        expected.push_back(i);
    // No recent values were set, so the panel fills its cells with the first items, counting from
    // 0.
    EXPECT_EQ(mru.RecentValues(), expected);
    RECT r;
    mru.GetWindowRect(&r);
    // The panel gives up the part that holds no whole cell: with an arrow of 17 it shrinks from
    // 100 to 17 + 64 + 6 = 87. The height is kept.
    EXPECT_EQ(r.right - r.left, arrow + cells * 16 + 6);
    EXPECT_EQ(r.bottom - r.top, 24);
    EXPECT_EQ(WDropDnGrid::OpenPopupWindow(), nullptr);

    // A press on a face cell opens nothing; the release there chooses it.
    host.control = &mru;
    host.codes.clear();
    // The cells start 3 pixels in, so cell 2 covers x from 35 to 50 and the 40 used here lies
    // inside it.
    mru.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2 * 16 + 8, 12));
    EXPECT_EQ(WDropDnGrid::OpenPopupWindow(), nullptr);
    mru.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2 * 16 + 8, 12));
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_CHOOSE}));
    EXPECT_EQ(mru.ChosenValue(), 2);
    // Only the arrow button opens the popup, with at least three columns.
    host.codes.clear();
    RECT client;
    mru.GetClientRect(&client);
    mru.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right - arrow / 2, 12));
    mru.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.right - arrow / 2, 12));
    WMruDropDn* popup = WDropDnGrid::OpenPopupWindow();
    ASSERT_NE(popup, nullptr);
    // The popup follows the number of cells on the face, not the 2 columns of the layout.
    EXPECT_EQ(popup->Grid()->Columns(), std::max(cells, 3));
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_DROPDOWN}));
    mru.ClosePopup();
    CRuntimeClass* runtime = mru.GetRuntimeClass();
    EXPECT_STREQ(runtime->m_lpszClassName, "WMruCtrl");
    EXPECT_STREQ(runtime->m_pBaseClass->m_lpszClassName, "WDropDnGrid");
    // The panel must go before the host's pointer is set back, since data dropped on the way out
    // would be read from whichever control the host points to.
    mru.DestroyWindow();
    host.control = &control;
}

TEST_F(DropGridTest, TheMagnifierKeepsThePopupOpenWhileTheButtonIsHeld) {
    control.SetGridFlags(kGridMagnify);
    Open();
    WMruDropDn* popup = WDropDnGrid::OpenPopupWindow();
    HWND grid = GridWindow();
    // Presses in the middle of cell 1 and holds the button; the choice is made only at the
    // release.
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(16 + 8, 8));
    ASSERT_TRUE(popup->Grid()->MagnifierShown());
    // Imitates the activation passing to the magnifier window. If that closed the popup, the
    // release below would have no grid to choose in.
    SendMessageA(popup->m_hWnd, WM_ACTIVATE, WA_INACTIVE,
                 reinterpret_cast<LPARAM>(popup->Grid()->MagnifierWindow()));
    standin::PumpMessages();
    ASSERT_EQ(WDropDnGrid::OpenPopupWindow(), popup) << "the magnifier does not close the popup";
    SendMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM(16 + 8, 8));
    standin::PumpMessages();
    EXPECT_EQ(WDropDnGrid::OpenPopupWindow(), nullptr);
    EXPECT_EQ(host.codes, (std::vector<WORD>{DGN_CHOOSE, DGN_CLOSEUP}));
    EXPECT_EQ(control.ChosenValue(), 1);
}

TEST_F(DropGridTest, ContextMenusAreLeftOutOverChoosableCellsOfThePanel) {
    CMenu menu, items;
    ASSERT_TRUE(menu.CreateMenu());
    ASSERT_TRUE(items.CreatePopupMenu());
    items.AppendMenu(MF_STRING, 1, "Item");
    // Detach hands the submenu to the menu it is appended to, which destroys it along with itself.
    // Without it, both objects would destroy the same handle.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(items.Detach()), "Cells");
    std::vector<HWND> owners;
    // Replaces the tracking of real menus and notes who owns each one. It refers to the local
    // owners list, and the base TearDown removes it.
    standin::SetMenuResponder([&](const standin::TrackedMenu& m) -> UINT {
        owners.push_back(m.owner);
        return 0;
    });
    GridLayout layout;
    layout.cellSize = 16;
    layout.count = 30;
    layout.flags = kGridRightActions;
    layout.menu = &menu;
    WMruCtrl mru;
    mru.SetLayout(layout);
    ASSERT_TRUE(mru.Create("", "", WS_CHILD | WS_VISIBLE, CRect(10, 50, 90, 74), &host, kDropControlId));
    mru.SetWindowPos(nullptr, 0, 0, 100, 24, SWP_NOMOVE | SWP_NOZORDER);
    // WM_CONTEXTMENU carries screen coordinates, so the client point is converted first.
    auto contextAt = [](CWnd& w, int x, int y) {
        POINT p{x, y};
        ClientToScreen(w.m_hWnd, &p);
        w.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w.m_hWnd), MAKELPARAM(p.x, p.y));
    };
    contextAt(mru, 3 + 16 + 8, 12); // on cell 1: a right click there chooses, no menu
    EXPECT_TRUE(owners.empty());
    RECT client;
    mru.GetClientRect(&client);
    contextAt(mru, client.right - 4, 12); // on the arrow: the menu, owned by the notify window
    // The list still holds a single entry, which also proves that the call over the cell opened no
    // menu.
    EXPECT_EQ(owners, (std::vector<HWND>{host.m_hWnd}));
    // The plain control always shows it, owned by itself.
    control.SetLayout(layout);
    contextAt(control, 20, 12);
    EXPECT_EQ(owners.back(), control.m_hWnd);
    mru.DestroyWindow();
}

} // namespace
