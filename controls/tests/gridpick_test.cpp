#include "controls_test.h"
#include "gridpick.h"

#include "win32/gdi_standin.h"

#include <utility>
#include <vector>

namespace {

constexpr int kGridId = 66;

class GridHost : public CWnd {
  public:
    std::vector<std::pair<WPARAM, LPARAM>> cells; // GPM_NOTIFY kind and packed value
    std::vector<WORD> codes;                      // WM_COMMAND codes from the picker

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == GPM_NOTIFY) cells.emplace_back(wParam, lParam);
        if (message == WM_COMMAND && LOWORD(wParam) == kGridId) codes.push_back(HIWORD(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Cells filled in a colour that tells their value.
void RedCell(HDC dc, const RECT* rect, int value, DWORD) {
    HBRUSH brush = CreateSolidBrush(RGB(10 * value, 0, 0));
    FillRect(dc, rect, brush);
    DeleteObject(brush);
}

class GridPickTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr));
        ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 250, 100), &host, kGridId));
    }
    void TearDown() override {
        grid.DestroyWindow();
        host.DestroyWindow();
        ControlsTest::TearDown();
    }
    void Layout(int columns, int rows, int items, DWORD flags, GridDrawProc draw = nullptr) {
        GridLayout layout;
        layout.draw = draw;
        layout.cellSize = 20;
        layout.columns = columns;
        layout.rows = rows;
        layout.count = items;
        layout.flags = flags;
        // The size the layout starts from, without the relayout of a size change.
        grid.SetWindowPos(nullptr, 0, 0, 250, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOSENDCHANGING);
        ASSERT_EQ(grid.SetLayout(layout), 1);
        host.cells.clear();
        host.codes.clear();
    }
    // The middle of the cell at a grid position.
    static LPARAM At(int column, int row) { return MAKELPARAM(column * 20 + 10, row * 20 + 10); }
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return grid.SendMessage(msg, w, l); }
    GridHost host;
    WGridPicker grid;
};

// A picker made visible and then given its layout draws its cells at once, before anything else
// has run ("the window is updated at once").
TEST_F(GridPickTest, ALayoutDrawsTheCellsAtOnce) {
    standin::PumpMessages();
    GridLayout layout;
    layout.draw = RedCell;
    layout.cellSize = 20;
    layout.columns = 5;
    layout.rows = 2;
    layout.count = 10;
    layout.flags = 0;
    ASSERT_EQ(grid.SetLayout(layout), 1);
    for (int value : {0, 4, 9}) {
        CRect r;
        grid.GetCellRect(value, &r);
        grid.ClientToScreen(&r);
        EXPECT_EQ(standin::ScreenPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), RGB(10 * value, 0, 0))
            << "cell " << value;
    }
}

// A picker laid out as its window opens, before the program's loop has run (the host's own first
// paint still due): once the loop has painted what is due, every cell shows, the none cell too.
TEST_F(GridPickTest, TheCellsShowWhenTheWindowOpens) {
    Layout(5, 2, 9, kGrid3d | kGridNone, RedCell);
    standin::PumpMessages();
    CRect none;
    grid.GetCellRect(0, &none);
    grid.ClientToScreen(&none);
    none.DeflateRect(2, 2); // inside the 3-D frame, off the cross's diagonals
    EXPECT_EQ(standin::ScreenPixel(none.left + 3, none.top + 8), RGB(255, 255, 255)) << "the none cell";
    for (int value : {0, 4, 8}) {
        CRect r;
        grid.GetCellRect(value + 1, &r);
        grid.ClientToScreen(&r);
        EXPECT_EQ(standin::ScreenPixel(r.CenterPoint().x, r.CenterPoint().y), RGB(10 * value, 0, 0))
            << "cell " << value;
    }
}

TEST_F(GridPickTest, TheNoneCellStaysWhileItemsFlowAroundIt) {
    Layout(4, 2, 10, kGridNone);
    EXPECT_EQ(grid.Count(), 11);
    EXPECT_EQ(grid.ScrollMax(), 1);
    EXPECT_TRUE(IsWindowVisible(grid.ScrollBar()));
    int low = -1, high = -1;
    GetScrollRange(grid.ScrollBar(), SB_CTL, &low, &high);
    EXPECT_EQ(high, 1);
    Send(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(grid.First(), 3);
    EXPECT_EQ(grid.ScrollPos(), 1);
    EXPECT_EQ(grid.HitTest(10, 10), 0); // still the none cell
    EXPECT_EQ(grid.HitTest(30, 10), 4); // position 1 shows index first + 1
    Send(WM_VSCROLL, SB_LINEDOWN);      // clamped
    EXPECT_EQ(grid.First(), 3);
    // A right click on the none cell while scrolled counts as the none cell.
    Send(WM_RBUTTONDOWN, MK_RBUTTON, At(0, 0));
    Send(WM_RBUTTONUP, 0, At(0, 0));
    ASSERT_EQ(host.cells.size(), 1u);
    EXPECT_EQ(host.cells[0].first, static_cast<WPARAM>(GPN_CELLCLICK));
    EXPECT_EQ(static_cast<SHORT>(LOWORD(host.cells[0].second)), -1);
    EXPECT_EQ(HIWORD(host.cells[0].second), 0);
}

TEST_F(GridPickTest, ScrollRangesWithoutTheNoneCellAndEndScrollsToTheLastRows) {
    struct Case {
        int columns, rows, items;
        DWORD flags;
        int max;
    } cases[] = {{5, 2, 12, 0, 1},
                 {5, 2, 10, 0, 0},
                 {4, 2, 20, 0, 3},
                 {4, 2, 8, kGridNone, 1},
                 {4, 2, 7, kGridNone, 0}};
    for (const Case& c : cases) {
        Layout(c.columns, c.rows, c.items, c.flags);
        EXPECT_EQ(grid.ScrollMax(), c.max) << c.columns << "x" << c.rows << " " << c.items;
        EXPECT_EQ(IsWindowVisible(grid.ScrollBar()) != 0, c.max > 0);
    }
    Layout(5, 2, 12, 0);
    Send(WM_KEYDOWN, VK_END);
    EXPECT_EQ(grid.ScrollPos(), 1);
    EXPECT_EQ(grid.First(), 5);
    Send(WM_KEYDOWN, VK_HOME);
    EXPECT_EQ(grid.First(), 0);
}

TEST_F(GridPickTest, SelectValuePagesAndPullsTheLastPageBack) {
    Layout(4, 2, 20, 0); // pages of 8 items: three pages
    grid.SelectValue(19);
    EXPECT_EQ(grid.Current(), 19);
    EXPECT_EQ(grid.First(), 12); // the last rows full, not a half-empty page
    EXPECT_EQ(grid.ScrollPos(), 3);
    grid.SelectValue(9);
    EXPECT_EQ(grid.First(), 8);
    EXPECT_EQ(grid.ScrollPos(), 2);
    grid.SelectValue(3);
    EXPECT_EQ(grid.First(), 0);
    grid.SelectValue(20); // out of range: nothing
    grid.SelectValue(-1);
    EXPECT_EQ(grid.Current(), 3);
}

TEST_F(GridPickTest, ClicksAndHoversReportToParentAndOwner) {
    Layout(4, 2, 6, kGridNone);
    Send(WM_MOUSEMOVE, 0, At(0, 0)); // the none cell: no cell hover
    Send(WM_MOUSEMOVE, 0, At(2, 0));
    ASSERT_EQ(host.cells.size(), 1u);
    EXPECT_EQ(host.cells[0], (std::pair<WPARAM, LPARAM>(GPN_CELLHOVER, 1)));
    EXPECT_EQ(host.codes, (std::vector<WORD>{GPN_HOVER, GPN_HOVER}));
    host.cells.clear();
    host.codes.clear();

    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(3, 0));
    EXPECT_EQ(GetCapture(), grid.m_hWnd);
    Send(WM_LBUTTONUP, 0, At(3, 0));
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(host.cells.size(), 1u);
    EXPECT_EQ(host.cells[0], (std::pair<WPARAM, LPARAM>(GPN_CELLCLICK, MAKELPARAM(2, 1))));
    EXPECT_EQ(host.codes, (std::vector<WORD>{GPN_CHOOSE}));
    EXPECT_EQ(grid.Current(), 3);

    // Choosing the none cell goes to OnChooseNone.
    host.codes.clear();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(0, 0));
    Send(WM_LBUTTONUP, 0, At(0, 0));
    EXPECT_EQ(host.codes, (std::vector<WORD>{GPN_DBLCLK}));

    // A release outside leaves the picker tracking until the next press.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(1, 0));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(500, 500));
    EXPECT_TRUE(grid.Tracking());
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(1, 0));
    Send(WM_LBUTTONUP, 0, At(1, 0));
    EXPECT_FALSE(grid.Tracking());
}

TEST_F(GridPickTest, DraggedCellsReportTheirMove) {
    Layout(4, 2, 8, kGridDrag);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(1, 0));
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(3, 1));
    host.cells.clear();
    Send(WM_LBUTTONUP, 0, At(3, 1));
    ASSERT_EQ(host.cells.size(), 1u);
    EXPECT_EQ(host.cells[0], (std::pair<WPARAM, LPARAM>(GPN_CELLMOVED, MAKELPARAM(1, 7))));
}

TEST_F(GridPickTest, ArrowKeysMoveTheCurrentCellAndScrollIntoView) {
    Layout(4, 2, 12, 0);
    EXPECT_EQ(Send(WM_GETDLGCODE), DLGC_WANTARROWS);
    grid.UpdateWindow(); // the first paint marks cell 0
    Send(WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(grid.Current(), 1);
    Send(WM_KEYDOWN, VK_LEFT);
    Send(WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(grid.Current(), 0);
    Send(WM_KEYDOWN, VK_DOWN);
    Send(WM_KEYDOWN, VK_DOWN); // past the shown rows: one line scrolled
    EXPECT_EQ(grid.Current(), 8);
    EXPECT_EQ(grid.First(), 4);
    Send(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(grid.Current(), 11); // not past the last
    Send(WM_KEYDOWN, VK_UP);
    EXPECT_EQ(grid.Current(), 7);
}

TEST_F(GridPickTest, TheMagnifierEnlargesThePressedCellAndFollowsTillTheRelease) {
    Layout(4, 2, 8, kGridMagnify, RedCell);
    grid.SetMagnifier(TRUE, 150);
    grid.UpdateWindow();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(1, 0));
    ASSERT_TRUE(grid.MagnifierShown());
    HWND magnifier = grid.MagnifierWindow();
    ASSERT_TRUE(IsWindowVisible(magnifier));
    EXPECT_EQ(GetWindow(magnifier, GW_OWNER), host.m_hWnd) << "the picker's top-level window owns it";
    EXPECT_NE(GetActiveWindow(), magnifier) << "shown without activation";
    EXPECT_EQ(SendMessageA(magnifier, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(host.m_hWnd), 0),
              MA_NOACTIVATE);
    // Cell 1 spans (21, 1)-(41, 20) in the picker; half a cell more on each side.
    POINT origin{0, 0};
    ClientToScreen(grid.m_hWnd, &origin);
    RECT r;
    GetWindowRect(magnifier, &r);
    EXPECT_EQ(r.left, origin.x + 21 - 10);
    EXPECT_EQ(r.top, origin.y + 1 - 10);
    EXPECT_EQ(r.right, origin.x + 41 + 10);
    EXPECT_EQ(r.bottom, origin.y + 20 + 10);
    UpdateWindow(magnifier);
    EXPECT_EQ(standin::ScreenPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), RGB(10, 0, 0));

    Send(WM_MOUSEMOVE, MK_LBUTTON, At(2, 1)); // follows: value 6
    GetWindowRect(magnifier, &r);
    EXPECT_EQ(r.left, origin.x + 41 - 10);
    EXPECT_EQ(r.top, origin.y + 21 - 10);
    UpdateWindow(magnifier);
    EXPECT_EQ(standin::ScreenPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), RGB(60, 0, 0));

    Send(WM_LBUTTONUP, 0, MAKELPARAM(500, 500)); // even a release outside puts it away
    EXPECT_FALSE(grid.MagnifierShown());
    EXPECT_FALSE(IsWindow(magnifier));
    // Without the layout's flag the magnifier cannot be enabled.
    Layout(4, 2, 8, 0);
    grid.SetMagnifier(TRUE, 150);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(1, 0));
    EXPECT_FALSE(grid.MagnifierShown());
    Send(WM_LBUTTONUP, 0, At(1, 0));
}

TEST_F(GridPickTest, ANewWindowSizeLaysTheGridOutAgainFromTheTop) {
    Layout(4, 2, 20, 0);
    Send(WM_VSCROLL, SB_LINEDOWN);
    ASSERT_EQ(grid.First(), 4);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    struct Case {
        int cx, cy;        // asked for
        int columns, rows; // laid out
        int width, height; // the window's fitted size
        bool scrolls;
    } cases[] = {
        {150, 70, 7, 3, 7 * 20 + 1, 3 * 20 + 1, false},
        {102 + bar, 45, 5, 2, 5 * 20 + bar + 1, 2 * 20 + 1, true},
        {250, 100, 12, 2, 12 * 20 + 1, 2 * 20 + 1, false},
    };
    for (const Case& c : cases) {
        grid.SetWindowPos(nullptr, 0, 0, c.cx, c.cy, SWP_NOMOVE | SWP_NOZORDER);
        EXPECT_EQ(grid.Columns(), c.columns) << c.cx;
        EXPECT_EQ(grid.Rows(), c.rows) << c.cx;
        EXPECT_EQ(grid.First(), 0);
        EXPECT_EQ(grid.ScrollPos(), 0);
        RECT r;
        grid.GetWindowRect(&r);
        EXPECT_EQ(r.right - r.left, c.width) << c.cx;
        EXPECT_EQ(r.bottom - r.top, c.height) << c.cx;
        EXPECT_EQ(IsWindowVisible(grid.ScrollBar()) != 0, c.scrolls) << c.cx;
        if (c.scrolls) {
            RECT bar_r;
            GetWindowRect(grid.ScrollBar(), &bar_r);
            EXPECT_EQ(bar_r.right, r.right) << "the scroll bar keeps to the right edge";
        }
    }
}

TEST_F(GridPickTest, FramesTakeTheNewButtonColoursAfterASystemColourChange) {
    Layout(4, 2, 8, kGrid3d);
    grid.UpdateWindow();
    POINT p{21, 10}; // the left edge of cell 1: the bevel's shadow line
    ClientToScreen(grid.m_hWnd, &p);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(standin::ScreenPixel(p.x, p.y), shadow);
    int index = COLOR_BTNSHADOW;
    COLORREF blue = RGB(0, 0, 255);
    SetSysColors(1, &index, &blue);
    grid.SendMessage(WM_SYSCOLORCHANGE);
    grid.UpdateWindow();
    EXPECT_EQ(standin::ScreenPixel(p.x, p.y), blue);
    SetSysColors(1, &index, &shadow);
}

} // namespace
