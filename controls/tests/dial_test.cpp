/*
 * Tests the JRX60_Circle dial on two levels: the integer angle functions by tables of values, and
 * the live control by keys, clicks and typed text sent to a real window. The fixture starts the
 * library, swaps the host's window procedure for DialHostProc and lets Make create the dial and
 * fetch its state, which the tests read and also write to set up a case. Changes come back by two
 * routes, angles through WM_NOTIFY into g_notified and command codes through the host's notes, and
 * the tests check which route each kind of input takes.
 */
#include "controls_test.h"
#include "dial.h"
#include "host_window.h"

#include <cmath>
#include <string>

namespace {

constexpr int kDialId = 340;

// The angles the host heard of through WM_NOTIFY.
std::vector<int> g_notified;

// Takes WM_NOTIFY for itself and leaves the rest, WM_COMMAND included, to HostWindowProc. The dial
// passes its angle in the code field of NMHDR, where a notification code normally stands.
LRESULT CALLBACK DialHostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NOTIFY) {
        const auto* note = reinterpret_cast<const NMHDR*>(lParam);
        EXPECT_EQ(note->idFrom, UINT_PTR(kDialId));
        g_notified.push_back(static_cast<int>(note->code));
        return 0;
    }
    return HostWindowProc(hwnd, msg, wParam, lParam);
}

class DialTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // The dial's class must be registered before Make can create a window of it.
        ASSERT_EQ(CommonLibInit(), 1);
        // The clock moves only when a test advances it, so the one-second delay of typed angles
        // can be checked to within a few milliseconds.
        standin::SetManualClock(true, 5000);
        host = CreateHostWindow();
        SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialHostProc));
        g_notified.clear();
    }
    void TearDown() override {
        // Destroying the host takes the dial with it. This has to precede the base TearDown, which
        // stops the library: a class cannot be unregistered while a window of it exists.
        DestroyWindow(host);
        standin::SetManualClock(false);
        ControlsTest::TearDown();
    }
    // A 100 x 100 dial area; with a field, the field sits at the top right beyond it.
    void Make(DWORD style = 0) {
        int width = (style & kDialEditRight) ? 160 : 100;
        dial = CreateWindowExA(0, "JRX60_Circle", "", WS_CHILD | WS_VISIBLE | style, 10, 10, width, 100, host,
                               reinterpret_cast<HMENU>(kDialId), LibInstanceModule, nullptr);
        ASSERT_NE(dial, nullptr);
        s = DialGetState(dial);
        ASSERT_NE(s, nullptr);
        UpdateWindow(host);
        // Creation and the first paint may report too; clearing here lets each test count from
        // zero.
        HostNotes().clear();
        g_notified.clear();
    }
    // Clicks at the angle, 40 pixels from the client centre.
    void ClickAt(double degrees) {
        RECT client;
        GetClientRect(dial, &client);
        double a = degrees * 3.14159265358979323846 / 180;
        int x = client.right / 2 + static_cast<int>(std::lround(40 * std::cos(a)));
        int y = client.bottom / 2 - static_cast<int>(std::lround(40 * std::sin(a)));
        SendMessageA(dial, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(dial, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    std::string Text() {
        char text[16] = "";
        GetWindowTextA(s->edit, text, sizeof text);
        return text;
    }
    HWND host = nullptr;
    HWND dial = nullptr;
    DialState* s = nullptr;
};

TEST(DialMaths, TheCosineTableAndItsQuadrants) {
    // Angles outside 0 to 359 wrap first: 450 counts as 90, 368 as 8 and -60 as 300. The entries
    // for 8 and 16 are one below the rounded cosine (9902 for 9902.68), so the loop below skips
    // them.
    const struct {
        int degrees, cosine;
    } cases[] = {{0, 10000},    {8, 9902},    {16, 9612},  {60, 5000},  {90, 0},  {120, -5000},
                 {180, -10000}, {240, -5000}, {300, 5000}, {-60, 5000}, {450, 0}, {368, 9902}};
    for (const auto& c : cases)
        EXPECT_EQ(DialCos(c.degrees), c.cosine) << c.degrees;
    EXPECT_EQ(DialSin(90), 10000);
    EXPECT_EQ(DialSin(30), 5000);
    EXPECT_EQ(DialSin(270), -10000);
    // Every other entry is the rounded cosine.
    for (int i = 0; i <= 90; ++i) {
        if (i == 8 || i == 16) continue;
        EXPECT_EQ(DialCos(i), std::lround(std::cos(i * 3.14159265358979323846 / 180) * 10000)) << i;
    }
}

TEST(DialMaths, PointerAnglesRangesAndTheGrid) {
    // Window y grows downwards, so a pointer above the centre gives 90. The centre itself has no
    // direction and gives 0.
    const struct {
        int x, y, angle;
    } pointers[] = {{50, 10, 90}, {50, 90, 270}, {10, 50, 180}, {90, 50, 0},
                    {50, 50, 0},  {85, 30, 30},  {15, 85, 225}};
    for (const auto& p : pointers)
        EXPECT_EQ(DialPointerAngle(100, 100, p.x, p.y), p.angle) << p.x << "," << p.y;

    // An angle outside the range goes to the nearer end, measured round the circle: 300 is 60 from
    // 0 but 150 from 90. On a tie, such as 225 with 135 either way, the minimum wins.
    const struct {
        int angle, minimum, maximum, result;
    } ranges[] = {{100, 0, 90, 90}, {300, 0, 90, 0},    {45, 0, 90, 45}, {225, 0, 90, 0},
                  {0, 0, 90, 0},    {180, 0, 180, 180}, {270, 0, 180, 0}};
    for (const auto& r : ranges)
        EXPECT_EQ(DialIntoRange(r.angle, r.minimum, r.maximum), r.result) << r.angle << " in " << r.maximum;

    // With step 45, 22 falls back to 0 and 23 goes up to 45. On a full circle 350 snaps to 360,
    // which is stored as 0. A maximum off the grid is a stop of its own: between 90 and 100 the
    // middle, 95, already goes to 100.
    const struct {
        int value, maximum, step, snapped;
    } snaps[] = {{30, 360, 45, 45},  {20, 360, 45, 0},    {22, 360, 45, 0},  {23, 360, 45, 45},
                 {350, 360, 45, 0},  {360, 360, 45, 0},   {93, 100, 45, 90}, {96, 100, 45, 100},
                 {95, 100, 45, 100}, {100, 100, 45, 100}, {50, 360, 45, 45}};
    for (const auto& c : snaps)
        EXPECT_EQ(DialSnap(c.value, 0, c.maximum, c.step), c.snapped) << c.value << " of " << c.maximum;
}

TEST_F(DialTest, KeysTurnTheDialAndReportOnlyChanges) {
    Make();
    EXPECT_EQ(s->maximum, 360);
    EXPECT_EQ(s->step, 45);
    struct Step {
        UINT key;
        int start, value;
        bool notified;
    };
    // UP at 315 reaches 360 and is stored as 0, while DOWN at 0 stays put and is silent. END at 0
    // notifies although the value reads 0 before and after, so the flag cannot be derived from
    // start and value.
    const Step steps[] = {
        {VK_UP, 315, 0, true},  {VK_DOWN, 0, 0, false}, {VK_END, 0, 0, true},    {VK_PRIOR, 270, 0, true},
        {VK_NEXT, 90, 0, true}, {VK_HOME, 90, 0, true}, {VK_RIGHT, 0, 45, true}, {VK_LEFT, 45, 0, true},
    };
    for (const Step& st : steps) {
        // Written straight into the state, so the starting position itself sends nothing.
        s->value = st.start;
        g_notified.clear();
        HostNotes().clear();
        SendMessageA(dial, WM_KEYDOWN, st.key, 0);
        EXPECT_EQ(s->value, st.value) << st.key << " at " << st.start;
        EXPECT_EQ(g_notified.size(), st.notified ? 1u : 0u) << st.key << " at " << st.start;
        SendMessageA(dial, WM_KEYUP, st.key, 0);
        EXPECT_EQ(CommandCodes(kDialId).size(), 1u); // every release reports
    }
}

TEST_F(DialTest, ClicksTurnTheNeedleToTheNearestStop) {
    Make();
    const struct {
        double at;
        int value;
    } cases[] = {{90, 90}, {270, 270}, {180, 180}, {0, 0}, {30, 45}, {20, 0}};
    for (const auto& c : cases) {
        ClickAt(c.at);
        EXPECT_EQ(s->value, c.value) << c.at;
    }
    // A quarter dial set by the owner.
    s->maximum = 90;
    // 100 lies past the end of the quarter and goes to 90; 300 is nearer to 0.
    ClickAt(100);
    EXPECT_EQ(s->value, 90);
    ClickAt(300);
    EXPECT_EQ(s->value, 0);
    // Stops at 0, 45, 90 and the maximum 100.
    s->maximum = 100;
    ClickAt(98);
    EXPECT_EQ(s->value, 100);
    ClickAt(70);
    EXPECT_EQ(s->value, 90);
}

TEST_F(DialTest, TypedAnglesShowAtOnceAndSettleASecondLater) {
    Make(kDialEditRight);
    ASSERT_NE(s->edit, nullptr);
    EXPECT_EQ(Text(), "0");
    SetFocus(s->edit);
    // Selects the old text so that typing replaces it and does not add to the "0".
    SendMessageA(s->edit, EM_SETSEL, 0, -1);
    standin::TypeText("50");
    standin::PumpMessages();
    // The value snaps to 45 at once, but the field keeps the 50 so that the user can go on typing.
    EXPECT_EQ(s->value, 45);
    EXPECT_EQ(Text(), "50");
    EXPECT_TRUE(g_notified.empty()); // typed changes report by WM_COMMAND only
    EXPECT_FALSE(CommandCodes(kDialId).empty());
    // 990 milliseconds stay just short of the second; the next 20 pass it and the field takes the
    // snapped value.
    standin::AdvanceAndPump(990);
    EXPECT_EQ(Text(), "50");
    standin::AdvanceAndPump(20);
    EXPECT_EQ(Text(), "45");

    SendMessageA(s->edit, EM_SETSEL, 0, -1);
    standin::TypeText("400");
    standin::PumpMessages();
    // Text above the maximum is cut to 360 at once, without waiting for the delay. The value
    // behind it is already 0, which the field shows only after it is left.
    EXPECT_EQ(Text(), "360");
    EXPECT_EQ(s->value, 0);
    SetFocus(host); // leaving commits at once
    standin::PumpMessages();
    EXPECT_EQ(Text(), "0");
}

} // namespace
