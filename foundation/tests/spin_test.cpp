// The spin control's behaviour on a window of the test's own that calls it from its message
// handlers, worked by injected mouse input on the manual clock; window placement.
#include "foundation_test.h"
#include "look3d.h"
#include "rdlutils.h"
#include "winutils.h"

#include "win32/standin.h"
#include "win32/standin_user.h"

#include <vector>

namespace {

constexpr int kSpinWidth = 16, kSpinHeight = 40;

// One WM_VSCROLL as the owner received it: the scroll code and the high word of wParam, with the
// tick count at its arrival.
struct Scroll {
    WORD code;
    WORD high;
    DWORD at;
};

// The control's state variables, as the spin window class keeps them.
struct SpinState {
    RECT pressed{};
    BOOL tracking = FALSE, gripDrag = FALSE, inside = FALSE;
    int arrow = 0;
    POINT last{};
    UINT delay = 0;
};

// Shared by the window procedures and the tests, and living on from one test to the next, so SetUp
// resets both.
SpinState g_spin;
std::vector<Scroll> g_scrolls;

// Hands each message to the matching spin function together with pointers into g_spin, where the
// functions leave what the next message needs: a press sets the tracking state that timer, move
// and release then read. The window must be a child, because its parent is passed on as the owner
// to be notified.
LRESULT CALLBACK SpinProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    RECT client;
    GetClientRect(hwnd, &client);
    HWND owner = GetParent(hwnd);
    switch (message) {
    case WM_LBUTTONDOWN:
        SpinOnButtonDown(hwnd, wParam, lParam, &client, &g_spin.pressed, &g_spin.tracking, &g_spin.gripDrag,
                         &g_spin.inside, &g_spin.arrow, &g_spin.last, &g_spin.delay);
        return 0;
    case WM_TIMER:
        SpinOnTimer(hwnd, owner, wParam, &g_spin.tracking, g_spin.arrow, &g_spin.pressed, &g_spin.inside,
                    &g_spin.delay);
        return 0;
    case WM_MOUSEMOVE:
        SpinOnMouseMove(hwnd, owner, wParam, lParam, &client, &g_spin.pressed, &g_spin.tracking,
                        &g_spin.gripDrag, FALSE, &g_spin.last);
        return 0;
    case WM_LBUTTONUP:
        SpinOnButtonUp(hwnd, owner, &g_spin.tracking, &g_spin.gripDrag);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // SpinPaint is given no paint DC, so the update region is validated first; without this
        // pair WM_PAINT would keep coming back.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        SpinPaint(hwnd, &client);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// Stands in for the dialog that owns the control. GetTickCount follows the manual clock, so the
// recorded times are exact.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL) {
        g_scrolls.push_back({LOWORD(wParam), HIWORD(wParam), GetTickCount()});
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

class SpinControl : public FoundationTest {
  protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // The clock starts at 1000 and moves when a test advances it, which is why the first press
        // is stamped 1000.
        standin::SetManualClock(true, 1000);
        g_spin = {};
        g_scrolls.clear();
        WNDCLASSA spin{};
        spin.lpfnWndProc = SpinProc;
        spin.lpszClassName = "TestSpin";
        RegisterClassA(&spin);
        WNDCLASSA owner{};
        owner.lpfnWndProc = OwnerProc;
        owner.lpszClassName = "TestSpinOwner";
        RegisterClassA(&owner);
        // Both services are started before the windows exist and ended after these are destroyed,
        // in reverse order.
        DlgResInit();
        look_ = Look3dInit(LibResourceModule);
        owner_ = CreateWindowExA(0, "TestSpinOwner", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        spin_ = CreateWindowExA(0, "TestSpin", "", WS_CHILD | WS_VISIBLE, 20, 20, kSpinWidth, kSpinHeight,
                                owner_, nullptr, nullptr, nullptr);
        // Lets the first WM_PAINT through, so that UpArrowCorner has a drawn control to read.
        standin::PumpMessages();
    }
    void TearDown() override {
        // Takes the spin window with it, as a child of the owner.
        DestroyWindow(owner_);
        Look3dTerm(look_);
        DlgResTerm();
        standin::SetManualClock(false);
        FoundationTest::TearDown();
    }
    POINT Screen(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(spin_, &p);
        return p;
    }
    void Mouse(bool down, int x, int y) {
        // Mouse input is injected in screen coordinates, while the tests think in the control's
        // own.
        POINT p = Screen(x, y);
        standin::InjectMouseButton(0, down, p.x, p.y);
        standin::PumpMessages();
    }
    void Move(int x, int y) {
        POINT p = Screen(x, y);
        standin::InjectMouseMove(p.x, p.y);
        standin::PumpMessages();
    }
    // The up arrow's top-left pixel: highlight when raised, frame colour when pressed.
    COLORREF UpArrowCorner() const {
        HDC dc = GetDC(spin_);
        COLORREF c = GetPixel(dc, 0, 0);
        ReleaseDC(spin_, dc);
        return c;
    }
    std::vector<WORD> Codes() const {
        std::vector<WORD> codes;
        for (const Scroll& s : g_scrolls)
            codes.push_back(s.code);
        return codes;
    }
    Look3dCache look_ = 0;
    HWND owner_ = nullptr, spin_ = nullptr;
};

TEST_F(SpinControl, PartsOfTheClientRectangle) {
    struct Case {
        RECT client, up, grip, down;
    };
    const Case cases[] = {
        // Narrower than tall: the gap widens; odd height (39 after the bottom row): one row lower.
        {{0, 0, 16, 40}, {0, 0, 16, 18}, {0, 17, 16, 23}, {0, 22, 16, 40}},
        {{0, 0, 30, 21}, {0, 0, 30, 10}, {0, 9, 30, 12}, {0, 11, 30, 21}},
    };
    for (const Case& c : cases) {
        RECT up, grip, down;
        SpinGetRects(&c.client, &up, &grip, &down);
        EXPECT_TRUE(EqualRect(&up, &c.up)) << up.top << " " << up.bottom;
        EXPECT_TRUE(EqualRect(&grip, &c.grip)) << grip.top << " " << grip.bottom;
        EXPECT_TRUE(EqualRect(&down, &c.down)) << down.top << " " << down.bottom;
    }
}

TEST_F(SpinControl, HeldArrowRepeatsAtOnceAfter500AndEvery100Milliseconds) {
    const COLORREF raised = UpArrowCorner();
    Mouse(true, 8, 4);
    ASSERT_EQ(g_scrolls.size(), 1u);
    EXPECT_EQ(g_scrolls[0].code, SB_LINEUP);
    EXPECT_EQ(g_scrolls[0].at, 1000u);
    EXPECT_EQ(GetCapture(), spin_);
    EXPECT_NE(UpArrowCorner(), raised);
    // At 1499, one millisecond short of the first repeat.
    standin::AdvanceAndPump(499);
    EXPECT_EQ(g_scrolls.size(), 1u);
    standin::AdvanceAndPump(1);
    ASSERT_EQ(g_scrolls.size(), 2u);
    EXPECT_EQ(g_scrolls[1].at, 1500u);
    // Repeats at 1600, 1700 and 1800 bring the count from 2 to 5.
    standin::AdvanceAndPump(300);
    ASSERT_EQ(g_scrolls.size(), 5u);
    EXPECT_EQ(g_scrolls[4].at, 1800u);

    // Off the arrow: no repeats, drawn raised; back on: repeats again, drawn pressed.
    Move(8, 30);
    standin::AdvanceAndPump(300);
    EXPECT_EQ(g_scrolls.size(), 5u);
    EXPECT_EQ(UpArrowCorner(), raised);
    Move(8, 4);
    standin::AdvanceAndPump(100);
    EXPECT_EQ(g_scrolls.size(), 6u);
    EXPECT_NE(UpArrowCorner(), raised);

    Mouse(false, 8, 4);
    EXPECT_EQ(g_scrolls.back().code, SB_ENDSCROLL);
    EXPECT_EQ(GetCapture(), nullptr);
    const size_t n = g_scrolls.size();
    // As long as the longest delay, so a timer left running would have scrolled by now.
    standin::AdvanceAndPump(500);
    EXPECT_EQ(g_scrolls.size(), n);
    EXPECT_EQ(UpArrowCorner(), raised);
}

TEST_F(SpinControl, DownArrowScrollsDown) {
    Mouse(true, 8, 35);
    Mouse(false, 8, 35);
    const std::vector<WORD> expected = {SB_LINEDOWN, SB_ENDSCROLL};
    EXPECT_EQ(Codes(), expected);
}

TEST_F(SpinControl, GripDragScrollsByWholeSteps) {
    RECT client{0, 0, kSpinWidth, kSpinHeight}, up, grip, down;
    SpinGetRects(&client, &up, &grip, &down);
    // The grip covers rows 17 to 22, which gives a step of 3 pixels and a middle at 20.
    const int step = (grip.bottom - grip.top) / 2;
    const int y = (grip.top + grip.bottom) / 2;
    // Over the grip its own cursor shows, the arrow elsewhere.
    Move(8, y);
    standin::CursorImage picture{};
    EXPECT_TRUE(standin::CursorPicture(GetCursor(), picture));
    EXPECT_EQ(picture.hotY, 16);
    Move(8, 2);
    EXPECT_EQ(standin::StandardCursorId(GetCursor()), 32512u);
    Mouse(true, 8, y);
    EXPECT_TRUE(g_spin.gripDrag);
    EXPECT_TRUE(g_scrolls.empty());
    Move(8, y + 3 * step);
    ASSERT_EQ(g_scrolls.size(), 1u);
    EXPECT_EQ(g_scrolls[0].code, SB_LINEDOWN);
    // The high word holds the steps beyond the first: 9 pixels are 3 steps, reported as 2.
    EXPECT_EQ(g_scrolls[0].high, 2);
    Move(8, y + 3 * step - 1); // the same step
    EXPECT_EQ(g_scrolls.size(), 1u);
    // Measured from 29, where the last scroll was sent, and not from 28: 6 pixels up are two
    // steps, so the high word is 1. From 28 there would be just one whole step.
    Move(8, y + step);
    ASSERT_EQ(g_scrolls.size(), 2u);
    EXPECT_EQ(g_scrolls[1].code, SB_LINEUP);
    EXPECT_EQ(g_scrolls[1].high, 1);
    Mouse(false, 8, y + step);
    // Releasing the grip sends the end code twice, where releasing an arrow sends it once.
    const std::vector<WORD> expected = {SB_LINEDOWN, SB_LINEUP, SB_ENDSCROLL, SB_ENDSCROLL};
    EXPECT_EQ(Codes(), expected);
    EXPECT_FALSE(g_spin.gripDrag);
    EXPECT_FALSE(g_spin.tracking);
}

TEST_F(SpinControl, WindowsAreCentredOverOthersAndKeptOnTheScreen) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    HWND box = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 60, owner_, nullptr, nullptr, nullptr);
    // The owner covers 100 to 300 both ways, so a box of 100 x 60 goes to 100 + 50 and 100 + 40 +
    // 30.
    WinCenterOnParent(box);
    RECT r;
    GetWindowRect(box, &r);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 170);
    // Over a window at the screen's corner: kept on the screen.
    MoveWindow(owner_, sw - 50, sh - 50, 100, 100, FALSE);
    // Centred, the box would reach 50 pixels past the right edge. It is moved back until no more
    // than a border's width hangs over.
    WinCenterOver(box, owner_);
    GetWindowRect(box, &r);
    EXPECT_EQ(r.right, sw + GetSystemMetrics(SM_CXBORDER));
    EXPECT_EQ(r.bottom, sh + GetSystemMetrics(SM_CYBORDER));
    // A minimised owner: centred on the screen.
    ShowWindow(owner_, SW_MINIMIZE);
    WinCenterOnParent(box);
    GetWindowRect(box, &r);
    EXPECT_EQ(r.left, (sw - 100) / 2);
    EXPECT_EQ(r.top, (sh - 60) / 2);
    EXPECT_EQ(r.right - r.left, 100);

    RECT child{-1, -1, -1, -1};
    // The child was created without an id; it gets one here so that it can be looked up. The
    // rectangle comes back in the owner's client coordinates.
    SetWindowLongPtrA(spin_, GWLP_ID, 77);
    WinGetChildRect(owner_, 77, &child);
    EXPECT_EQ(child.left, 20);
    EXPECT_EQ(child.bottom, 20 + kSpinHeight);
    // An id that no child has leaves the caller's rectangle as it was.
    RECT untouched{-1, -1, -1, -1};
    WinGetChildRect(owner_, 78, &untouched);
    EXPECT_EQ(untouched.left, -1);
    DestroyWindow(box);
}
