// Geometry: frames of each style, positions and sizes with their messages, show states,
// placements, deferred positions, mapping points.
#include "user_test.h"

using namespace usertest;

namespace {

// Creates windows through the shared fixture, moves, sizes, shows and stacks them, and checks the
// resulting rectangles, order and logged messages against exact pixel numbers. The expected values
// rest on the frame sizes that the first test pins down, such as 4 pixels of sizing frame and 23
// above the client area. Hooks let a test act as the window procedure: returning false lets a
// message go on, while one test returns true to give its own answer. Injected mouse input covers
// dragging a border and working a scroll bar.
class Geometry : public UserTest {};

TEST_F(Geometry, AdjustWindowRectAddsTheFrameOfEachStyle) {
    // The numbers add up from parts: a sizing frame of 4 and a caption of 19 make 23, a menu bar
    // of 19 more makes 42, and a dialog frame of 3 with the caption makes 22. A border of 1 and a
    // client edge of 2 make 3.
    struct Case {
        DWORD style, exStyle;
        BOOL menu;
        RECT frame; // what is added on each side
    } cases[] = {
        {WS_OVERLAPPEDWINDOW, 0, FALSE, {4, 23, 4, 4}},
        {WS_OVERLAPPEDWINDOW, 0, TRUE, {4, 42, 4, 4}},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, FALSE, {3, 22, 3, 3}},
        {WS_POPUP | WS_BORDER, 0, FALSE, {1, 1, 1, 1}},
        {WS_CHILD | WS_BORDER, WS_EX_CLIENTEDGE, FALSE, {3, 3, 3, 3}},
        {WS_CHILD, WS_EX_STATICEDGE, TRUE, {1, 1, 1, 1}}, // children have no menu bar
        {WS_POPUP, WS_EX_TOOLWINDOW, FALSE, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        RECT r{100, 100, 200, 200};
        AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle);
        // Left and top move outwards to smaller values, so they are subtracted the other way round
        // from right and bottom; growth is positive on each side.
        EXPECT_EQ(100 - r.left, c.frame.left);
        EXPECT_EQ(100 - r.top, c.frame.top);
        EXPECT_EQ(r.right - 200, c.frame.right);
        EXPECT_EQ(r.bottom - 200, c.frame.bottom);
    }
}

TEST_F(Geometry, SetWindowPosMovesChildrenAndSendsItsMessages) {
    HWND top = Top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400});
    HWND child = Child(top, 1, {10, 20, 60, 70}, WS_CHILD | WS_VISIBLE | WS_BORDER);
    RECT cr;
    GetClientRect(child, &cr);
    // The child is 50 wide and has a border of 1 on both sides.
    EXPECT_EQ(cr.right, 48);
    POINT p{0, 0};
    ClientToScreen(child, &p);
    // Adds up the parent's place, its frame, the child's place in the client area and the child's
    // own border.
    EXPECT_EQ(p.x, 100 + 4 + 10 + 1);
    EXPECT_EQ(p.y, 100 + 23 + 20 + 1);
    Log().clear();
    SetWindowPos(top, nullptr, 150, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The filter also asks for WM_SIZE, so its absence from the expected list checks that a pure
    // move sends none.
    EXPECT_EQ(Messages({WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, top),
              (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE}));
    p = POINT{0, 0};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 150 + 4 + 10 + 1) << "children move with their parent";
    POINT pts[2] = {{0, 0}, {5, 5}};
    // The result packs the shift that was applied: the child's client origin lies at 10 + 1 and 20
    // + 1 in the parent's client area. The second point's x thus becomes 5 + 11 = 16.
    EXPECT_EQ(MapWindowPoints(child, top, pts, 2), MAKELONG(11, 21));
    EXPECT_EQ(pts[1].x, 16);

    Log().clear();
    MoveWindow(child, 0, 0, 30, 30, TRUE);
    bool sized = false;
    for (const Logged& l : Log())
        if (l.hwnd == child && l.msg == WM_SIZE) {
            // WM_SIZE carries the client size, 30 less the two border pixels.
            EXPECT_EQ(LOWORD(l.lParam), 28);
            sized = true;
        }
    EXPECT_TRUE(sized);
    // A procedure may change the position on its way (WM_WINDOWPOSCHANGING).
    SetHook([&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT&) {
        // The lParam points to the position about to be applied, so writing to it takes effect: 40
        // is asked for and 77 results.
        if (h == child && m == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(l)->cx = 77;
        return false;
    });
    SetWindowPos(child, nullptr, 0, 0, 40, 40, SWP_NOMOVE | SWP_NOZORDER);
    RECT wr;
    GetWindowRect(child, &wr);
    EXPECT_EQ(wr.right - wr.left, 77);
}

TEST_F(Geometry, ResizableWindowsKeepToTheirTrackSizes) {
    HWND w = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
    SetHook([](HWND, UINT m, WPARAM, LPARAM l, LRESULT&) {
        // The hook does not look at the handle, so it offers this minimum to each window in the
        // test, the pop-ups included. That they still shrink to 5 shows that the track size does
        // not apply to them.
        if (m == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{200, 150};
        return false;
    });
    MoveWindow(w, 100, 100, 50, 50, TRUE);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
    // Pop-ups without a sizing frame or a whole caption have no track size, from creation on.
    for (DWORD frame : {DWORD(0), DWORD(WS_BORDER), DWORD(WS_DLGFRAME)}) {
        // WS_BORDER and WS_DLGFRAME are the two halves of WS_CAPTION; either alone is no caption.
        HWND popup = Top("p", WS_POPUP | WS_VISIBLE | frame, {0, 0, 30, 20});
        GetWindowRect(popup, &r);
        EXPECT_EQ(r.right - r.left, 30) << std::hex << frame;
        MoveWindow(popup, 0, 0, 5, 5, TRUE);
        GetWindowRect(popup, &r);
        EXPECT_EQ(r.right - r.left, 5) << std::hex << frame;
    }
    HWND captioned = Top("c", WS_POPUP | WS_VISIBLE | WS_CAPTION, {0, 0, 30, 20});
    // Asked for 30 pixels at creation, it gets the 200 of the hook.
    GetWindowRect(captioned, &r);
    EXPECT_EQ(r.right - r.left, 200) << "a whole caption keeps to the track size";
}

TEST_F(Geometry, ZOrderTopmostAndBringToTop) {
    HWND a = Top("a"), b = Top("b"), c = Top("c");
    // Each new window goes on top, so the order starts as c, b, a.
    EXPECT_EQ(GetTopWindow(nullptr), c);
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetTopWindow(nullptr), a);
    EXPECT_TRUE(GetWindowLongA(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    BringWindowToTop(b);
    EXPECT_EQ(GetTopWindow(nullptr), a) << "topmost windows stay above the others";
    // BringWindowToTop raised b as far as it can go, directly below the topmost window.
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    // Losing topmost puts a at the head of the ordinary windows; c then goes to the bottom, behind
    // b.
    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(GetTopWindow(nullptr), GW_HWNDLAST), c);
    POINT inA{150, 150};
    // The three windows share one default rectangle, so the point lies in each of them and the
    // uppermost must win.
    EXPECT_EQ(WindowFromPoint(inA), GetTopWindow(nullptr));
}

TEST_F(Geometry, ShowStatesAndPlacement) {
    HWND w = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
    Log().clear();
    // ShowWindow returns whether the window was visible before, not whether the call worked.
    EXPECT_TRUE(ShowWindow(w, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(w));
    bool minimised = false;
    for (const Logged& l : Log())
        if (l.msg == WM_SIZE && l.wParam == SIZE_MINIMIZED) minimised = true;
    EXPECT_TRUE(minimised);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ASSERT_TRUE(GetWindowPlacement(w, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
    // The placement keeps the normal rectangle while the window is minimised, and SW_RESTORE goes
    // back to it.
    EXPECT_EQ(wp.rcNormalPosition.left, 100);
    EXPECT_EQ(wp.rcNormalPosition.bottom, 300);
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 400);
    ShowWindow(w, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(w));
    GetWindowRect(w, &r);
    // A maximised window pushes its frame of 4 past the edges of the screen, which makes it 8
    // wider than the screen.
    EXPECT_EQ(r.left, -4);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN) + 8);
    ShowWindow(w, SW_RESTORE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.top, 100);

    wp.rcNormalPosition = RECT{10, 20, 210, 120};
    wp.showCmd = SW_SHOWNORMAL;
    EXPECT_TRUE(SetWindowPlacement(w, &wp));
    GetWindowRect(w, &r);
    EXPECT_TRUE(EqualRect(&r, &wp.rcNormalPosition));
    // The length is checked against the full record: three 4-byte fields, two points and a
    // rectangle, 12 + 16 + 16 = 44.
    wp.length = 40;
    EXPECT_FALSE(SetWindowPlacement(w, &wp)) << "a record of the wrong size";
    EXPECT_EQ(sizeof(WINDOWPLACEMENT), 44u);

    Log().clear();
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(ShowWindow(w, SW_HIDE)) << "it was hidden already";
    // The second hide changes nothing and so sends no message.
    EXPECT_EQ(Messages({WM_SHOWWINDOW}, w).size(), 1u);
}

TEST_F(Geometry, DeferredPositionsApplyTogether) {
    HWND top = Top();
    HWND a = Child(top, 1, {0, 0, 10, 10}), b = Child(top, 2, {0, 0, 10, 10});
    HDWP d = BeginDeferWindowPos(2);
    // The returned handle replaces the old one, because DeferWindowPos may move the structure as
    // it grows.
    d = DeferWindowPos(d, a, nullptr, 5, 5, 20, 20, SWP_NOZORDER);
    d = DeferWindowPos(d, b, nullptr, 30, 5, 20, 20, SWP_NOZORDER);
    RECT r;
    // Window rectangles are in screen coordinates; converting to the parent's client area makes
    // them comparable with the deferred values.
    GetWindowRect(a, &r);
    POINT p{r.left, r.top};
    ScreenToClient(top, &p);
    EXPECT_EQ(p.x, 0) << "nothing moves before the end";
    EXPECT_TRUE(EndDeferWindowPos(d));
    GetWindowRect(b, &r);
    p = POINT{r.left, r.top};
    ScreenToClient(top, &p);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(r.right - r.left, 20);
}

} // namespace

namespace {

// Covers the bars a window draws for itself from its style, not scroll bar controls.
class ScrollBars : public UserTest {};

TEST_F(ScrollBars, StateAndClicksOnTheWindowsOwnBars) {
    HWND w = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL, {100, 100, 400, 400});
    standin::PumpMessages();
    int lo = -1, hi = -1;
    // A fresh bar has the range 0 to 100.
    GetScrollRange(w, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 200, 0};
    // The requested 200 is cut to 99 - 10 + 1 = 90, the last position that still shows a full
    // page, and the call returns the position actually set.
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 90) << "the position stays within range - page + 1";
    // SetScrollPos returns the position before the call, hence 90 again.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 40, TRUE), 90);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 40);

    RECT win, client;
    GetWindowRect(w, &win);
    GetClientRect(w, &client);
    POINT c{client.right, 0};
    ClientToScreen(w, &c);
    // The bar begins where the client area ends and is 16 wide, so 8 hits its middle. The arrows
    // are 16 high: 8 above the bottom is on the down arrow, 30 above it is in the track.
    int barX = c.x + 8, top = c.y, bottom = c.y + client.bottom;
    std::vector<std::pair<int, int>> seen;
    SetHook([&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        // The low word is the action. The high word is a position for the thumb codes and 0 for
        // the others.
        if (m == WM_VSCROLL) seen.push_back({LOWORD(wp), static_cast<short>(HIWORD(wp))});
        return false;
    });
    standin::Click(barX, bottom - 8);  // the down arrow
    standin::Click(barX, bottom - 30); // the page below the thumb
    standin::PumpMessages();
    // Each click sends its action and then SB_ENDSCROLL on release.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                        {SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}, {SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}));
    // Dragging the thumb to the top tracks and then sets the position.
    seen.clear();
    si.fMask = SIF_POS;
    GetScrollInfo(w, SB_VERT, &si);
    int track = client.bottom - 32;
    // The clicks only sent messages, so the position is still 40. With a client height of 300 - 23
    // - 4 = 273 the track is 273 - 32 = 241, and the point lies 16 + 107 + 3 = 126 below the top,
    // on the thumb.
    int thumbY = top + 16 + track * 40 / 90 + 3;
    standin::InjectMouseButton(0, true, barX, thumbY);
    // Far above the bar the position stops at 0, the low end of the range.
    standin::InjectMouseMove(barX, thumbY - 1000);
    standin::InjectMouseButton(0, false, barX, thumbY - 1000);
    standin::PumpMessages();
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                        {SB_THUMBTRACK, 0}, {SB_THUMBPOSITION, 0}, {SB_ENDSCROLL, 0}}));
    (void)win;

    // An empty range takes the bar away.
    SCROLLINFO none{sizeof none, SIF_RANGE, 0, 0, 0, 0, 0};
    SetScrollInfo(w, SB_VERT, &none, TRUE);
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(w, &client);
    // With the bar gone the client area takes its width back and only the two frames of 4 are
    // missing.
    EXPECT_EQ(client.right, 300 - 8);
}

// Dragging a sizing border: each step is offered to the window first as WM_SIZING, with the
// edge and the proposed rectangle on the screen, which the window may change.
TEST_F(Geometry, EachStepOfADragIsOfferedAsWmSizing) {
    HWND w = Top("sized", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
    standin::PumpMessages();
    std::vector<std::pair<WPARAM, RECT>> offered;
    // Records the rectangle before changing it, so the expectations below see what was proposed
    // and not what the hook made of it.
    SetHook([&](HWND h, UINT m, WPARAM wParam, LPARAM lParam, LRESULT& r) {
        if (h != w || m != WM_SIZING) return false;
        auto* rect = reinterpret_cast<RECT*>(lParam);
        offered.push_back({wParam, *rect});
        // Integer division rounds the width down: 482 - 100 = 382 becomes 350, so the right edge
        // ends at 450. The height is left alone.
        rect->right = rect->left + (rect->right - rect->left) / 50 * 50; // whole steps of 50 pixels
        r = TRUE;
        return true;
    });
    // Two pixels inside the corner at 400, 300, on the sizing frame. That distance is kept during
    // the drag, so the pointer at 430 proposes a right edge of 432.
    standin::InjectMouseMove(398, 298);
    standin::InjectMouseButton(0, true, 398, 298);
    standin::InjectMouseMove(430, 320);
    standin::InjectMouseMove(480, 340);
    standin::InjectMouseButton(0, false, 480, 340);
    standin::PumpMessages();
    // One offer for each move while the button is down; neither the press nor the release adds
    // one.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].first, static_cast<WPARAM>(WMSZ_BOTTOMRIGHT));
    EXPECT_EQ(offered[0].second.right, 432);
    EXPECT_EQ(offered[1].second.bottom, 342);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right, 450) << "the window's own step";
    EXPECT_EQ(r.bottom, 342);
}

} // namespace
