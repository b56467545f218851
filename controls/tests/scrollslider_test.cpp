/*
 * Checks a slider that draws a ramp and reports to its parent through scroll messages. The first
 * tests call the layout and colour functions directly with tables of numbers. The others create
 * real sliders under a host window, send them mouse and key messages and read what the host noted.
 * The slider never moves itself while dragged: it only reports a position, and the parent is
 * expected to set it. The notes pile up, so a test clears them before the step it wants to look
 * at.
 */
#include "controls_test.h"
#include "host_window.h"
#include "scrollslider.h"

namespace {

// The interval is the smallest step whose ticks lie more than 2 pixels apart, counted as length *
// step / (range + 1) in whole numbers. For 100 pixels and a range of 1000, a step of 25 gives 2
// and 50 gives 4, so 50 is taken. For 3600 even 100 gives only 2 and is still the answer. The 1 in
// the divisor also keeps a range of 0 from dividing by zero.
TEST(ScrollSliderMaths, TickIntervalsAndPeriods) {
    const struct {
        int length, range, interval, longPeriod, mediumPeriod;
    } cases[] = {
        {100, 255, 8, 64, 32},  // 400/256 = 1 is not above 2, 800/256 = 3 is not below 3
        {200, 255, 4, 64, 16},  // 800/256 = 3 > 2
        {50, 255, 16, 64, 32},  // 400/256 = 1 < 3
        {400, 100, 1, 50, 10},  // 400/101 = 3 > 2
        {100, 100, 5, 50, 10},  // 2L/r = 1, 5L/r = 4
        {100, 360, 25, 60, 30}, // 5L/r = 1, 10L/r = 2, 25L/r = 6
        {100, 1000, 50, 250, 50}, {100, 3600, 100, 600, 300}, {100, 0, 1, 50, 10},
    };
    for (const auto& c : cases) {
        int s = ScrollSliderTickInterval(c.length, c.range);
        EXPECT_EQ(s, c.interval) << c.length << " / " << c.range;
        int l = 0, m = 0;
        // The periods depend on the interval as well as the range: for 255 the medium period is 16
        // at interval 4 but 32 at intervals 8 and 16.
        ScrollSliderTickPeriods(c.range, s, &l, &m);
        EXPECT_EQ(l, c.longPeriod) << c.range;
        EXPECT_EQ(m, c.mediumPeriod) << c.range;
    }
}

// Parts of a position count upwards: 0..255 at 2 of 100 pixels is 5.1 and gives 6. A range of one
// instead switches at the middle, 49 giving 0 and 50 giving 1, or almost the whole track would
// mean 1. Points off the track are held to its ends, and an empty range gives its only value.
TEST(ScrollSliderMaths, PointerPositionsIncludingARangeOfOne) {
    const struct {
        int minimum, maximum, length, along, position;
    } cases[] = {
        {0, 100, 100, 37, 37}, {0, 100, 100, 0, 0},   {0, 100, 100, 100, 100}, {0, 100, 100, 150, 100},
        {0, 100, 100, -20, 0}, {10, 20, 100, 55, 16}, {0, 1, 100, 10, 0},      {0, 1, 100, 49, 0},
        {0, 1, 100, 50, 1},    {0, 1, 100, 99, 1},    {5, 5, 100, 50, 5},      {0, 255, 100, 50, 128},
        {0, 255, 100, 2, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrollSliderPositionAt(c.minimum, c.maximum, c.length, c.along), c.position)
            << c.minimum << ".." << c.maximum << " at " << c.along;
}

TEST(ScrollSliderMaths, MetricsAndRamps) {
    ScrollSliderMetrics small = ScrollSliderGetMetrics(19);
    EXPECT_EQ(small.pointerLength, 10);
    EXPECT_EQ(small.margin, 5);
    // 19 - 10 - 2 leaves 7, and the extra pixel makes the band 6. At height 30 the rest is 16 and
    // nothing more is taken off.
    EXPECT_EQ(small.band, 19 - 10 - 2 - 1); // parity differs
    ScrollSliderMetrics large = ScrollSliderGetMetrics(30);
    EXPECT_EQ(large.pointerLength, 15);
    EXPECT_EQ(large.pointerWidth, 14);
    EXPECT_EQ(large.margin, 7);
    EXPECT_EQ(large.band, 30 - 14 - 2);

    // The second argument is a step from 0 to 39, so 0 must give the start colour exactly and 39
    // the end colour.
    EXPECT_EQ(ScrollSliderRampColor(0, 0, RGB(10, 20, 30), RGB(200, 100, 0)), RGB(10, 20, 30));
    EXPECT_EQ(ScrollSliderRampColor(0, 39, RGB(10, 20, 30), RGB(200, 100, 0)), RGB(200, 100, 0));
    // A COLORREF holds red in its lowest byte, so 0x0000FF is red and 0xFF0000 on the next line is
    // blue.
    EXPECT_EQ(ScrollSliderRampColor(0x60, 39, 0, 0), COLORREF(0x0000FF));
    EXPECT_EQ(ScrollSliderRampColor(0x80, 39, 0, 0), COLORREF(0xFF0000));
    EXPECT_EQ(ScrollSliderRampColor(0xB0, 0, 0, 0), COLORREF(0x808080));
    EXPECT_EQ(ScrollSliderRampColor(0x90, 0, 0, 0), RGB(255, 0, 0));      // hue 0
    // 13 of 39 steps is a third of the circle: 13 * 360 / 39 = 120.
    EXPECT_EQ(ScrollSliderRampColor(0x90, 13, 0, 0), RGB(0, 255, 0));     // hue 120
    EXPECT_EQ(ScrollSliderRampColor(0xA0, 39, 0, 0), COLORREF(0xFFFFFF)); // any other: black to white
}

class ScrollSliderTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_EQ(CommonLibInit(), 1);
        host = CreateHostWindow();
    }
    void TearDown() override {
        DestroyWindow(host);
        ControlsTest::TearDown();
    }
    // The last position reported with SB_THUMBTRACK, or -1.
    static int LastTrack() {
        // Searches from the newest note back. The position is the unsigned high word of wParam, so
        // -1 cannot be mistaken for a reported one.
        for (auto it = HostNotes().rbegin(); it != HostNotes().rend(); ++it)
            if ((it->message == WM_HSCROLL || it->message == WM_VSCROLL) &&
                LOWORD(it->wParam) == SB_THUMBTRACK)
                return HIWORD(it->wParam);
        return -1;
    }
    HWND host = nullptr;
};

TEST_F(ScrollSliderTest, AClickOnThePointerKeepsItsGripAndElsewhereJumps) {
    // 110 x 20: the pointer is 10 long, the track runs 100 pixels from x 5.
    HWND w = CreateWindowExA(0, "JRX60_ScrollSlider", "", WS_CHILD | WS_VISIBLE, 10, 10, 110, 20, host,
                             nullptr, LibInstanceModule, nullptr);
    ASSERT_NE(w, nullptr);
    int minimum = -1, maximum = -1;
    ScrollSliderGetRange(w, &minimum, &maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 100);
    EXPECT_EQ(ScrollSliderGetPos(w), 0);
    EXPECT_EQ(static_cast<COLORREF>(GetWindowLongA(w, kScrollSliderEndColor)), COLORREF(0xFFFFFF));
    EXPECT_EQ(ScrollSliderSetPos(w, 50, TRUE), 0);
    UpdateWindow(host);
    HostNotes().clear();

    // At position 50 the pointer's centre is at 5 + 50 = 55, so this press grips it 2 pixels to
    // the right. The offset is kept while dragging: 67 - 2 - 5 = 60.
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(57, 10)); // 2 right of the pointer's centre
    EXPECT_EQ(LastTrack(), 50);
    SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(67, 10));
    EXPECT_EQ(LastTrack(), 60); // the grip holds
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(67, 10));
    EXPECT_EQ(LastTrack(), 60);
    EXPECT_EQ(ScrollSliderGetPos(w), 50); // only the parent moves it
    EXPECT_EQ(HostNotes().back().lParam, reinterpret_cast<LPARAM>(w));
    EXPECT_EQ(HostNotes().back().message, UINT(WM_HSCROLL));

    // The pointer covers about 50 to 60, so this press misses it. There is no grip to keep and the
    // centre jumps to the mouse: 85 - 5 = 80.
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(85, 10));
    EXPECT_EQ(LastTrack(), 80);
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(85, 10));

    // A range of 0 reports nothing.
    ScrollSliderSetRange(w, 7, 7, FALSE);
    HostNotes().clear();
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(85, 10));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(85, 10));
    EXPECT_TRUE(HostNotes().empty());
}

TEST_F(ScrollSliderTest, AVerticalSliderHasItsMaximumAtTheTopAndKeysScroll) {
    HWND w = CreateWindowExA(0, "JRX60_ScrollSlider", "", WS_CHILD | WS_VISIBLE | kScrollSliderVertical, 10,
                             50, 20, 100, host, nullptr, LibInstanceModule, nullptr);
    ASSERT_NE(w, nullptr);
    RECT r;
    GetWindowRect(w, &r);
    // GetWindowRect answers in screen coordinates. The rectangle is mapped as two points to
    // compare it with the position given at creation.
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.top, 45); // up by the margin
    // The slider was made 100 high and grows by the margin of 5 at both ends less one pixel, so
    // that the track keeps the length asked for.
    EXPECT_EQ(r.bottom - r.top, 109);
    HostNotes().clear();
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5)); // the top end of the track
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(10, 5));
    EXPECT_EQ(LastTrack(), 100);
    EXPECT_EQ(HostNotes().back().message, UINT(WM_VSCROLL));

    // Right counts as up and Left as down, as on a horizontal slider. Each key must give exactly
    // one message.
    const struct {
        UINT key;
        WORD code;
    } keys[] = {{VK_PRIOR, SB_PAGEUP},  {VK_NEXT, SB_PAGEDOWN}, {VK_END, SB_BOTTOM},
                {VK_HOME, SB_TOP},      {VK_UP, SB_LINEUP},     {VK_RIGHT, SB_LINEUP},
                {VK_LEFT, SB_LINEDOWN}, {VK_DOWN, SB_LINEDOWN}};
    for (const auto& k : keys) {
        HostNotes().clear();
        SendMessageA(w, WM_KEYDOWN, k.key, 0);
        ASSERT_EQ(HostNotes().size(), 1u) << k.key;
        EXPECT_EQ(LOWORD(HostNotes()[0].wParam), k.code) << k.key;
    }
    HostNotes().clear();
    SendMessageA(w, WM_KEYDOWN, VK_TAB, 0);
    ASSERT_EQ(HostNotes().size(), 1u);
    // Tab is no scroll key: the key message itself goes on to the parent, and the focus with it.
    EXPECT_EQ(HostNotes()[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(GetFocus(), host);
}

TEST_F(ScrollSliderTest, TheFunctionsBeepForANullWindow) {
    int a = 3, b = 4;
    ScrollSliderSetRange(nullptr, 0, 1, TRUE);
    ScrollSliderGetRange(nullptr, &a, &b);
    EXPECT_EQ(ScrollSliderSetPos(nullptr, 5, TRUE), 0);
    EXPECT_EQ(ScrollSliderGetPos(nullptr), 0);
    ScrollSliderSetColors(nullptr, 0, 0, TRUE);
    // One beep for each of the five calls above. The range call must also leave its outputs alone,
    // so a keeps its 3.
    EXPECT_EQ(standin::Beeps().size(), 5u);
    EXPECT_EQ(a, 3);
}

} // namespace
