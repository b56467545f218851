// Up-down controls: range and position, the buddy's text, clicks and held arrows with the
// acceleration table on the test clock, UDN_DELTAPOS that may refuse, wrapping and arrow keys.
#include "comctl_test.h"

namespace comctltest {
namespace {

// Pairs an up-down control with an edit field and checks that position, range and the field's text
// stay in step. MakePair sets up the two windows, PressArrow and Release hold an arrow down for as
// long as a test likes, and the repeats in between come from the manual clock. Results are read
// from the field's text, from UDM_GETPOS and from the messages the parent recorded.
class UpDown : public ComCtlTest {
  protected:
    HWND buddy = nullptr, ud = nullptr;
    // The edit must be made first: UDS_AUTOBUDDY picks the window before the up-down control in
    // the z-order.
    void MakePair(DWORD style) {
        buddy = Make("Edit", ES_AUTOHSCROLL, {10, 10, 110, 34}, 20, "5");
        ud =
            Make(UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | style, {0, 0, 16, 24}, 21);
    }
    std::string BuddyText() const {
        char buf[32] = {};
        GetWindowTextA(buddy, buf, sizeof buf);
        return buf;
    }
    // Presses the mouse 3 pixels inside the control's top or bottom edge, in screen coordinates,
    // and leaves the button down. Release must follow, or the arrow goes on repeating as the clock
    // advances.
    void PressArrow(bool up) {
        RECT r;
        GetWindowRect(ud, &r);
        int x = (r.left + r.right) / 2, y = up ? r.top + 3 : r.bottom - 3;
        standin::InjectMouseMove(x, y);
        standin::InjectMouseButton(0, true, x, y);
        standin::PumpMessages();
    }
    void Release() {
        POINT p;
        GetCursorPos(&p);
        standin::InjectMouseButton(0, false, p.x, p.y);
        standin::PumpMessages();
    }
};

TEST_F(UpDown, RangePositionAndTheBuddy) {
    MakePair(0);
    EXPECT_EQ(SendMessageA(ud, UDM_GETBUDDY, 0, 0), reinterpret_cast<LRESULT>(buddy));
    RECT b, u;
    GetWindowRect(buddy, &b);
    GetWindowRect(ud, &u);
    EXPECT_EQ(u.left, b.right) << "aligned to the buddy's right edge, which gives up the room";
    // The edit was 100 wide and gave up the 16 of the up-down control, leaving 84.
    EXPECT_EQ(b.right - b.left, 100 - 16);
    LRESULT range = SendMessageA(ud, UDM_GETRANGE, 0, 0);
    // The low word is the upper end and the high word the lower. Without UDM_SETRANGE the range is
    // reversed, from 100 down to 0.
    EXPECT_EQ(LOWORD(range), 0);
    EXPECT_EQ(HIWORD(range), 100);
    SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(32767, 1));
    // UDM_SETPOS returns the position before the change.
    EXPECT_EQ(SendMessageA(ud, UDM_SETPOS, 0, MAKELONG(2500, 0)), 1)
        << "the range moved the position into it";
    EXPECT_EQ(BuddyText(), "2,500");
    EXPECT_EQ(SendMessageA(ud, UDM_GETPOS, 0, 0), MAKELONG(2500, 0));
    SetWindowTextA(buddy, "77");
    // The position is read from the buddy's text, so a number typed there counts.
    EXPECT_EQ(SendMessageA(ud, UDM_GETPOS, 0, 0), MAKELONG(77, 0));
    SetWindowTextA(buddy, "seven");
    EXPECT_NE(HIWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 0) << "an error when the buddy holds no number";
    SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(100, 1));
    SendMessageA(ud, UDM_SETPOS, 0, MAKELONG(500, 0));
    // 500 is beyond the upper end and is held to 100.
    EXPECT_EQ(LOWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 100);
}

// The rows are: no buddy at all, UDS_SETBUDDYINT with no buddy to write to, and a buddy without
// UDS_SETBUDDYINT. In each, the low word still gives the position while the high word is nonzero.
TEST_F(UpDown, PositionWithoutABuddyThatShowsItIsFlagged) {
    struct Case {
        DWORD style;
        bool buddy;
    } cases[] = {{0, false}, {UDS_SETBUDDYINT, false}, {0, true}};
    for (const Case& c : cases) {
        HWND edit = c.buddy ? Make("Edit", ES_AUTOHSCROLL, {10, 10, 110, 34}, 30, "9") : nullptr;
        HWND alone = Make(UPDOWN_CLASSA, c.style | (c.buddy ? UDS_AUTOBUDDY : 0), {0, 40, 16, 64}, 31);
        SendMessageA(alone, UDM_SETPOS, 0, MAKELONG(7, 0));
        LRESULT got = SendMessageA(alone, UDM_GETPOS, 0, 0);
        EXPECT_EQ(LOWORD(got), 7) << c.style << " " << c.buddy;
        EXPECT_NE(HIWORD(got), 0) << c.style << " " << c.buddy;
        DestroyWindow(alone);
        if (edit) DestroyWindow(edit);
    }
}

TEST_F(UpDown, HeldArrowsAccelerateByTheTable) {
    MakePair(0);
    SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(32767, 1));
    SendMessageA(ud, UDM_SETPOS, 0, MAKELONG(1, 0));
    // Each entry is a number of seconds held and the step used from then on.
    UDACCEL table[] = {{1, 1}, {3, 5}, {5, 100}, {7, 1000}};
    EXPECT_TRUE(SendMessageA(ud, UDM_SETACCEL, 4, reinterpret_cast<LPARAM>(table)));
    UDACCEL got[4] = {};
    EXPECT_EQ(SendMessageA(ud, UDM_GETACCEL, 4, reinterpret_cast<LPARAM>(got)), 4);
    EXPECT_EQ(got[3].nInc, 1000u);
    PressArrow(true);
    // The press itself makes the first step, from 1 to 2, before the clock has moved.
    EXPECT_EQ(BuddyText(), "2");
    // Held for eight seconds: steps of 1, then 5, 100 and 1000.
    standin::AdvanceAndPump(8000, 50);
    Release();
    int pos = LOWORD(SendMessageA(ud, UDM_GETPOS, 0, 0));
    EXPECT_GT(pos, 5000);
    std::vector<UINT> scroll = Codes(WM_VSCROLL);
    ASSERT_FALSE(scroll.empty());
    EXPECT_EQ(scroll.back(), static_cast<UINT>(SB_ENDSCROLL));
    EXPECT_EQ(scroll.front(), static_cast<UINT>(SB_THUMBPOSITION));
    int steps = 0;
    for (const Heard& h : heard)
        steps += h.msg == WM_NOTIFY && h.code == UDN_DELTAPOS;
    // Each step sends one UDN_DELTAPOS and one WM_VSCROLL; the closing SB_ENDSCROLL has no
    // notification, hence the one less.
    EXPECT_EQ(steps, static_cast<int>(scroll.size()) - 1);
}

TEST_F(UpDown, DeltaPosMayRefuseAndWrapGoesRound) {
    MakePair(UDS_WRAP | UDS_ARROWKEYS);
    SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(3, 1));
    SendMessageA(ud, UDM_SETPOS, 0, MAKELONG(3, 0));
    SetFocus(buddy);
    standin::PressKey(VK_UP);
    standin::PumpMessages();
    EXPECT_EQ(BuddyText(), "1") << "past the upper end wraps to the lower";
    std::vector<int> deltas;
    onNotify = [&](NMHDR* nm, LRESULT& result) {
        if (nm->code != UDN_DELTAPOS) return false;
        deltas.push_back(reinterpret_cast<NMUPDOWN*>(nm)->iDelta);
        // A nonzero answer refuses the step: the delta of -1 is reported, but the buddy keeps its
        // 1.
        result = TRUE;
        return true;
    };
    standin::PressKey(VK_DOWN);
    standin::PumpMessages();
    EXPECT_EQ(deltas, std::vector<int>{-1});
    EXPECT_EQ(BuddyText(), "1");
    // A reversed range: "up" goes toward the upper end, which is the smaller number.
    onNotify = nullptr;
    // Upper end 0, lower end 10, so one step up from 5 gives 4.
    SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(0, 10));
    SendMessageA(ud, UDM_SETPOS, 0, MAKELONG(5, 0));
    PressArrow(true);
    Release();
    EXPECT_EQ(BuddyText(), "4");
}

} // namespace
} // namespace comctltest
