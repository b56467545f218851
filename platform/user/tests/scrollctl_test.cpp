// Scroll-bar controls: the SBM_ messages and the SB_CTL calls, clicks that repeat on the test
// clock while the button is held, thumb tracking, keys, and the bar on the screen.
#include "user_test.h"

using namespace usertest;

namespace {

// Make builds a visible parent with one bar and records in seen_ the scroll messages that the bar
// sends to that parent. The parent never moves the bar in response, so a position changes only
// when a test sets it.
class ScrollCtl : public UserTest {
  protected:
    HWND parent_ = nullptr;
    std::vector<std::pair<int, int>> seen_; // code, position
    HWND Make(DWORD style, RECT r) {
        parent_ = Top("parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 450, 400});
        HWND bar = CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, parent_, reinterpret_cast<HMENU>(7),
                                   nullptr, nullptr);
        // The hook is set once the bar exists, because it keeps the handle to tell this bar's
        // messages from others. The high word is read as a signed short so that a negative
        // position would survive.
        SetHook([this, bar](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT&) {
            if (h == parent_ && (m == WM_VSCROLL || m == WM_HSCROLL) && reinterpret_cast<HWND>(l) == bar)
                seen_.push_back({LOWORD(w), static_cast<short>(HIWORD(w))});
            // Returning false lets DefWindowProcA handle the message as well, so recording changes
            // nothing.
            return false;
        });
        return bar;
    }
};

TEST_F(ScrollCtl, MessagesKeepThePositionInRange) {
    HWND bar = Make(SBS_VERT, {10, 10, 26, 210});
    EXPECT_EQ(SetScrollRange(bar, SB_CTL, 10, 50, TRUE), TRUE);
    int lo = 0, hi = 0;
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 50);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 10) << "the position moves into the range";
    // The return value is the previous position, 10; the requested 99 is cut to the maximum, 50.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 99, TRUE), 10);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
    // With a page of 11 the last position is 50 - (11 - 1) = 40, so the current 50 drops to 40,
    // which SetScrollInfo returns.
    SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, 11, 0, 0};
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 40) << "the page shortens the range";
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &si));
    EXPECT_EQ(si.nPage, 11u);
    EXPECT_EQ(si.nPos, 40);
    // The result tells whether the arrows changed, so the same request made twice yields TRUE and
    // then FALSE.
    EXPECT_EQ(SendMessageA(bar, SBM_ENABLE_ARROWS, ESB_DISABLE_UP, 0), TRUE);
    EXPECT_EQ(SendMessageA(bar, SBM_ENABLE_ARROWS, ESB_DISABLE_UP, 0), FALSE);
}

TEST_F(ScrollCtl, HeldArrowsRepeatOnTheClockAndTheThumbTracks) {
    HWND bar = Make(SBS_VERT, {10, 10, 26, 210});
    SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
    SetScrollPos(bar, SB_CTL, 50, FALSE);
    RECT r;
    GetWindowRect(bar, &r);
    // The down arrow held for a second: the first step at once, the repeat after the delay.
    int ticks = 0;
    // The responder stands for the passing of time while the button is down. Each of its first 20
    // calls moves the clock 50 ms, 1000 ms in all, and the 21st releases the button so that
    // tracking can end.
    standin::SetTrackingResponder([&] {
        if (++ticks > 20) {
            standin::InjectMouseButton(0, false, r.left + 8, r.bottom - 8);
            return true;
        }
        standin::AdvanceClock(50);
        return true;
    });
    standin::InjectMouseMove(r.left + 8, r.bottom - 8);
    standin::InjectMouseButton(0, true, r.left + 8, r.bottom - 8);
    standin::PumpMessages();
    // One step at the press, one at 400 ms and twelve more up to 1000 ms make 14, the upper bound;
    // the lower bound leaves room for a few missed ticks.
    int lines = 0;
    for (auto& s : seen_)
        lines += s.first == SB_LINEDOWN;
    // 1000 ms held: one step, a 400 ms delay, then every 50 ms.
    EXPECT_GE(lines, 10);
    EXPECT_LE(lines, 14);
    EXPECT_EQ(seen_.back().first, SB_ENDSCROLL);
    // The thumb dragged to the bottom tracks, then sets.
    standin::SetTrackingResponder(nullptr);
    // The steps of the held arrow are dropped, so that the indexes below count only the drag.
    seen_.clear();
    // The bar is 200 high with 16 pixels for each arrow and for the thumb, which leaves 152 of
    // travel. Position 50 of 100 puts the thumb's top at 16 + 76 = 92, and 4 more lands the press
    // inside it.
    int x = r.left + 8, thumbY = r.top + 16 + (200 - 32 - 16) / 2 + 4;
    standin::InjectMouseButton(0, true, x, thumbY);
    // The pointer goes 300 pixels past the end of the bar, so the tracked position must stop at
    // the maximum, 100.
    standin::InjectMouseMove(x, r.bottom + 300);
    standin::InjectMouseButton(0, false, x, r.bottom + 300);
    standin::PumpMessages();
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[0], (std::pair<int, int>{SB_THUMBTRACK, 100}));
    EXPECT_EQ(seen_[1], (std::pair<int, int>{SB_THUMBPOSITION, 100}));
    EXPECT_EQ(seen_[2].first, SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50) << "the parent sets the position";
}

TEST_F(ScrollCtl, KeysScrollWhenTheBarHasTheFocus) {
    HWND bar = Make(SBS_HORZ | WS_TABSTOP, {10, 10, 210, 26});
    SetFocus(bar);
    // The bar is horizontal, yet the right arrow is expected as SB_LINEDOWN, because SB_LINERIGHT
    // has the same value. Each key gives its own code and then SB_ENDSCROLL; the position stays 0
    // as the parent never sets it.
    for (UINT vk : {VK_RIGHT, VK_PRIOR, VK_HOME})
        standin::PressKey(vk);
    standin::PumpMessages();
    EXPECT_EQ(seen_, (std::vector<std::pair<int, int>>{{SB_LINEDOWN, 0},
                                                       {SB_ENDSCROLL, 0},
                                                       {SB_PAGEUP, 0},
                                                       {SB_ENDSCROLL, 0},
                                                       {SB_TOP, 0},
                                                       {SB_ENDSCROLL, 0}}));
}

TEST_F(ScrollCtl, TheScreenShowsArrowsAndAThumbWhereThePositionIs) {
    HWND bar = Make(SBS_HORZ, {10, 10, 210, 26});
    SetScrollRange(bar, SB_CTL, 0, 10, FALSE);
    // Position 10 is the end of the range, so the thumb touches the right arrow and its middle
    // lies at 200 - 16 - 8 = 176. The other sample, x = 30, is past the left arrow and on the bare
    // track.
    SetScrollPos(bar, SB_CTL, 10, TRUE);
    standin::PumpMessages();
    HDC dc = GetDC(bar);
    // The track shows the scroll-bar colour left of the thumb; the thumb sits at the right end.
    EXPECT_EQ(GetPixel(dc, 30, 8), GetSysColor(COLOR_SCROLLBAR));
    EXPECT_EQ(GetPixel(dc, 200 - 16 - 8, 8), GetSysColor(COLOR_3DFACE));
    ReleaseDC(bar, dc);
}

} // namespace
