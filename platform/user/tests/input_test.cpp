// Input: activation and focus order, capture routing, hit testing, mouse activation, double
// clicks, disabled windows.
#include "user_test.h"

using namespace usertest;

namespace {

// Mouse and activation behaviour is checked through the order of logged messages. A test creates
// overlapping or side-by-side windows, clears the log to drop the creation traffic, injects input
// in screen coordinates and pumps, then compares the messages a window received. The window
// created last starts out active, which several tests use as their starting point.
class Input : public UserTest {};

TEST_F(Input, ActivationMovesBetweenTopLevelWindowsInOrder) {
    HWND a = Top("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200});
    HWND b = Top("b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {300, 0, 500, 200});
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), b);
    Log().clear();
    SetActiveWindow(a);
    std::vector<std::pair<HWND, UINT>> seen;
    // Keeps only the four activation and focus messages, in logged order, with the window that got
    // each.
    for (const Logged& l : Log())
        if (l.msg == WM_NCACTIVATE || l.msg == WM_ACTIVATE || l.msg == WM_SETFOCUS || l.msg == WM_KILLFOCUS)
            seen.push_back({l.hwnd, l.msg});
    // The old window is deactivated before the new one is activated, and focus moves only after
    // both.
    EXPECT_EQ(seen, (std::vector<std::pair<HWND, UINT>>{{b, WM_NCACTIVATE},
                                                        {b, WM_ACTIVATE},
                                                        {a, WM_NCACTIVATE},
                                                        {a, WM_ACTIVATE},
                                                        {b, WM_KILLFOCUS},
                                                        {a, WM_SETFOCUS}}));
    EXPECT_EQ(GetTopWindow(nullptr), a) << "activation brings the window to the top";
    // Destroying the active window activates another.
    DestroyWindow(a);
    EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(Input, ClicksActivateRouteByHitTestAndCaptureTakesEverything) {
    HWND a = Top("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200});
    HWND child = Child(a, 1, {10, 10, 60, 60});
    HWND b = Top("b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {300, 0, 500, 200});
    standin::PumpMessages();
    ASSERT_EQ(GetActiveWindow(), b);
    Log().clear();
    POINT p{20, 20};
    ClientToScreen(child, &p);
    // Press and release are both queued before the pump, so the order checked below comes from how
    // the queue is read.
    standin::InjectMouseButton(0, true, p.x, p.y);
    standin::InjectMouseButton(0, false, p.x, p.y);
    standin::PumpMessages();
    EXPECT_EQ(GetActiveWindow(), a);
    std::vector<UINT> msgs =
        Messages({WM_NCHITTEST, WM_MOUSEACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP}, child);
    // Input is routed as it is taken from the queue: the down is delivered before the up is routed.
    EXPECT_EQ(msgs, (std::vector<UINT>{WM_NCHITTEST, WM_MOUSEACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN,
                                       WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONUP}));
    // Set inside the loop, so the test cannot pass when no WM_LBUTTONDOWN was logged and the
    // checks never ran.
    bool down = false;
    for (const Logged& l : Log())
        if (l.hwnd == child && l.msg == WM_LBUTTONDOWN) {
            EXPECT_EQ(GET_X_LPARAM(l.lParam), 20);
            EXPECT_EQ(GET_Y_LPARAM(l.lParam), 20);
            EXPECT_EQ(l.wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
            down = true;
        }
    EXPECT_TRUE(down);

    // With capture, the window gets the mouse anywhere on the screen, in its client coordinates.
    SetCapture(child);
    Log().clear();
    // Screen point 400, 100 lies over b, which spans 300 to 500 across, so only capture can bring
    // it to the child.
    standin::InjectMouseMove(400, 100);
    standin::PumpMessages();
    ASSERT_EQ(Messages({WM_MOUSEMOVE}, child).size(), 1u);
    EXPECT_TRUE(Messages({WM_MOUSEMOVE}, b).empty());
    for (const Logged& l : Log())
        if (l.msg == WM_MOUSEMOVE) {
            POINT c{400, 100};
            ScreenToClient(child, &c);
            EXPECT_EQ(GET_X_LPARAM(l.lParam), c.x);
        }
    // Cleared first, so the single WM_CAPTURECHANGED counted next comes from this release.
    Log().clear();
    ReleaseCapture();
    EXPECT_EQ(Messages({WM_CAPTURECHANGED}, child).size(), 1u);
    // The same point again: without capture, hit testing gives it to b.
    standin::InjectMouseMove(400, 100);
    standin::PumpMessages();
    EXPECT_EQ(Messages({WM_MOUSEMOVE}, b).size(), 1u);
}

TEST_F(Input, MouseActivateNoActivateKeepsTheActiveWindow) {
    HWND a = Top("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200});
    HWND b = Top("b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {300, 0, 500, 200});
    SetHook([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (h == a && m == WM_MOUSEACTIVATE) {
            // MA_NOACTIVATE refuses the activation but keeps the click; MA_NOACTIVATEANDEAT would
            // drop the click as well.
            r = MA_NOACTIVATE;
            return true;
        }
        return false;
    });
    standin::ClickWindow(a, 50, 50);
    standin::PumpMessages();
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(Messages({WM_LBUTTONDOWN}, a).size(), 1u) << "the click still arrives";
}

TEST_F(Input, NonClientHitTestCodes) {
    HWND w = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL, {100, 100, 400, 300});
    RECT r;
    GetWindowRect(w, &r);
    // Points are offsets from the window rectangle, 100, 100 to 400, 300. The caption case, for
    // example, is 250, 112 and the scroll bar case 390, 200. The right and bottom edges are
    // exclusive, so right - 2 is still on the border.
    struct Case {
        int x, y, hit;
    } cases[] = {
        {r.left + 1, r.top + 1, HTTOPLEFT},         {r.left + 150, r.top + 1, HTTOP},
        {r.right - 2, r.bottom - 2, HTBOTTOMRIGHT}, {r.left + 1, r.top + 100, HTLEFT},
        {r.left + 150, r.top + 12, HTCAPTION},      {r.right - 12, r.top + 12, HTCLOSE},
        {r.left + 10, r.top + 12, HTSYSMENU},       {r.left + 150, r.top + 100, HTCLIENT},
        {r.right - 10, r.top + 100, HTVSCROLL},     {r.left - 5, r.top - 5, HTNOWHERE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit);
        // Sent straight to the window with screen coordinates, so neither the mouse position nor
        // the window order matters.
        EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.hit);
    }
}

TEST_F(Input, DoubleClicksNeedTheClassStyleAndTheClock) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
    standin::PumpMessages();
    Log().clear();
    // The clicks are pumped together at the end, so pairing must go by the time each was injected.
    // At 0 a click, at 200 a double click, at 400 a new start, at 1000 too late to pair with the
    // one at 400, and the last follows at once and makes a double click.
    standin::ClickWindow(w, 10, 10);
    standin::AdvanceClock(200);
    standin::ClickWindow(w, 11, 10);
    standin::AdvanceClock(200);
    standin::ClickWindow(w, 11, 10); // a third click starts over
    standin::AdvanceClock(600);
    standin::ClickWindow(w, 11, 10);
    standin::ClickWindow(w, 11, 10);
    standin::PumpMessages();
    EXPECT_EQ(Messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}, w),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDOWN,
                                 WM_LBUTTONDBLCLK}));
}

TEST_F(Input, DisabledWindowsTakeNoInputAndLoseFocus) {
    HWND top = Top("w", WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
    HWND child = Child(top, 1, {10, 10, 60, 60});
    SetFocus(child);
    EXPECT_EQ(GetFocus(), child);
    Log().clear();
    // EnableWindow answers whether the window was disabled before the call, not whether the call
    // worked.
    EXPECT_FALSE(EnableWindow(child, FALSE)) << "it was enabled";
    EXPECT_EQ(Messages({WM_ENABLE}, child).size(), 1u);
    // The child had the focus, and disabling it leaves no focus window instead of handing the
    // focus to the parent.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(child));
    standin::ClickWindow(child, 5, 5);
    standin::PumpMessages();
    EXPECT_TRUE(Messages({WM_LBUTTONDOWN}, child).empty());
    EXPECT_EQ(Messages({WM_LBUTTONDOWN}, top).size(), 1u) << "the parent takes a disabled child's clicks";
    EXPECT_TRUE(EnableWindow(child, TRUE)) << "it was disabled";

    // A disabled top-level window beeps instead.
    EnableWindow(top, FALSE);
    // Forgets earlier beeps, so the one counted below belongs to this click.
    standin::ClearUserRecords();
    Log().clear();
    standin::ClickWindow(top, 100, 100);
    standin::PumpMessages();
    // Called without a window, this looks at the whole log: nobody received the press.
    EXPECT_TRUE(Messages({WM_LBUTTONDOWN}).empty());
    EXPECT_EQ(standin::Beeps().size(), 1u);
}

TEST_F(Input, SetCursorFollowsTheClassCursorUnderTheMouse) {
    HWND w = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
    RECT r;
    GetWindowRect(w, &r);
    standin::InjectMouseMove(r.left + 150, r.top + 100);
    standin::PumpMessages();
    EXPECT_EQ(standin::StandardCursorId(GetCursor()), 32512u);
    // Two pixels in from the exclusive right edge is the sizing border, where the hit code decides
    // the cursor and not the class.
    standin::InjectMouseMove(r.right - 2, r.top + 100);
    standin::PumpMessages();
    EXPECT_EQ(standin::StandardCursorId(GetCursor()), 32644u) << "IDC_SIZEWE on the right border";
    POINT pt;
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, r.right - 2);
}

} // namespace
