/*
 * Drives a live slider window with messages and checks its value, its geometry and the notes its
 * host receives. Make() creates the control in a fresh host window, keeps a pointer to its state
 * and then empties the host's notes, so a test that uses it calls it before touching s. The tests
 * send mouse and key messages or type into the number field, then compare the state with tables of
 * cases. The vertical test builds its own window, and the tick-scale test calls its function with
 * no slider at all.
 */
#include "controls_test.h"
#include "host_window.h"
#include "slider.h"

#include <string>

namespace {

constexpr int kSliderId = 330;

class SliderTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_EQ(CommonLibInit(), 1);
        host = CreateHostWindow();
    }
    void TearDown() override {
        // The slider is a child of the host, so it goes with it; s must not be used after this.
        DestroyWindow(host);
        ControlsTest::TearDown();
    }
    // 208 x 23 without a field: the track is 200 pixels of values, value v at x = 4 + 2v.
    void Make(DWORD style = 0, int width = 208) {
        slider = CreateWindowExA(0, "JRX60_Slider", "", WS_CHILD | WS_VISIBLE | style, 10, 10, width, 23,
                                 host, reinterpret_cast<HMENU>(kSliderId), LibResourceModule, nullptr);
        ASSERT_NE(slider, nullptr);
        s = SliderGetState(slider);
        ASSERT_NE(s, nullptr);
        // Painting comes before the clearing, so notes caused by creation or the first paint are
        // not counted by a test.
        UpdateWindow(host);
        HostNotes().clear();
    }
    // Holds only for the default range of 0 to 100 at width 208: value 50 gives x = 104. The y of
    // 10 lies inside the 23-pixel height.
    static LPARAM At(int value) { return MAKELPARAM(4 + 2 * value, 10); }
    std::string Text() {
        char text[16] = "";
        GetWindowTextA(s->edit, text, sizeof text);
        return text;
    }
    HWND host = nullptr;
    HWND slider = nullptr;
    SliderState* s = nullptr;
};

TEST_F(SliderTest, CreationDefaultsAndGeometry) {
    Make();
    EXPECT_EQ(s->minimum, 0);
    EXPECT_EQ(s->maximum, 100);
    EXPECT_EQ(s->value, 50);
    EXPECT_EQ(s->step, 10);
    EXPECT_EQ(s->tickSpacing, 10);
    EXPECT_EQ(s->edit, nullptr);
    EXPECT_EQ(s->thumbHalfLength, 4); // MulDiv(23, 4, 23)
    EXPECT_EQ(s->thumbHalfWidth, 6);
    EXPECT_EQ(s->trackRect.right, 208);
    EXPECT_EQ(s->grooveRect.left, 4);
    EXPECT_EQ(s->grooveRect.right, 204);
    // Value 50 is centred at x = 104, and the thumb reaches 4 pixels to either side: 100 to 108.
    RECT thumb = SliderThumbRect(slider, s);
    EXPECT_EQ(thumb.left, 100);
    EXPECT_EQ(thumb.right, 108);
    EXPECT_LE(thumb.bottom, 23 - 5);
}

TEST_F(SliderTest, DragsSnapToTheStepAndClicksStopOneStepShort) {
    Make();
    struct Case {
        int pressAt; // a value's place; -1 = on the thumb
        int dragTo;  // -1 = no drag
        int value;
        size_t notes;
    };
    const Case cases[] = {
        {-1, 37, 40, 1},                  // drag from the thumb: 37 rounds to 40
        {-1, 34, 30, 1}, {80, -1, 70, 1}, // a click at 80 from 50 stops at 70
        {60, -1, 50, 1},                  // at 60 nothing moves (the click still reports)
        {20, -1, 30, 1},                  // below: one step short from the other side
    };
    for (const Case& c : cases) {
        // Back to 50, so the cases do not depend on their order; the notes are cleared afterwards
        // so that this reset does not count.
        SliderSetValue(slider, s, 50, TRUE);
        HostNotes().clear();
        LPARAM press = c.pressAt < 0 ? At(50) : At(c.pressAt);
        SendMessageA(slider, WM_LBUTTONDOWN, MK_LBUTTON, press);
        EXPECT_TRUE(s->tracking);
        if (c.dragTo >= 0) SendMessageA(slider, WM_MOUSEMOVE, MK_LBUTTON, At(c.dragTo));
        EXPECT_EQ(s->value, c.value) << c.pressAt << " " << c.dragTo;
        // Counted before the button goes up: press and drag together give one note, and the
        // release adds exactly one more.
        EXPECT_EQ(CommandCodes(kSliderId).size(), c.notes) << c.pressAt << " " << c.dragTo;
        SendMessageA(slider, WM_LBUTTONUP, 0, press);
        EXPECT_FALSE(s->tracking);
        EXPECT_EQ(CommandCodes(kSliderId).size(), c.notes + 1);
    }
}

TEST_F(SliderTest, KeysMoveByStepsAndToTheEnds) {
    Make();
    struct Case {
        UINT key;
        int value;
    };
    // The cases form a chain, each starting where the last one ended: page up adds two steps (50,
    // 70, 90), then is cut at 100 instead of reaching 110; left takes off one step.
    const Case cases[] = {{VK_PRIOR, 70}, {VK_PRIOR, 90}, {VK_PRIOR, 100}, {VK_LEFT, 90}, {VK_NEXT, 70},
                          {VK_HOME, 0},   {VK_DOWN, 0},   {VK_END, 100},   {VK_UP, 100},  {VK_RIGHT, 100}};
    SliderSetValue(slider, s, 50, TRUE);
    for (const Case& c : cases) {
        SendMessageA(slider, WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(s->value, c.value) << c.key;
    }
    EXPECT_TRUE(CommandCodes(kSliderId).empty()); // keys report on release only
    SendMessageA(slider, WM_KEYUP, VK_UP, 0);
    EXPECT_EQ(CommandCodes(kSliderId).size(), 1u);
}

TEST_F(SliderTest, ATypedNumberWaitsForItsDigitsAndIsClamped) {
    Make(kSliderEditRight, 260);
    ASSERT_NE(s->edit, nullptr);
    EXPECT_EQ(Text(), "50");
    EXPECT_LT(s->trackRect.right, 260);
    // Written straight into the state, which leaves the value of 50 below the new minimum until
    // SliderSetValue below moves it to 100.
    s->minimum = 100;
    s->maximum = 200;
    struct Case {
        const char* typed;
        int value;
        const char* shown;
    };
    // "1" is under the minimum but may be the start of "150", so text and value are left alone.
    // "250" is over the maximum and is rewritten as 200 at once.
    const Case cases[] = {{"1", 100, "1"}, {"150", 150, "150"}, {"250", 200, "200"}, {"120", 120, "120"}};
    SliderSetValue(slider, s, 100, TRUE);
    for (const Case& c : cases) {
        SetFocus(s->edit);
        // Selects the whole text so that the typing replaces it rather than adding to it.
        SendMessageA(s->edit, EM_SETSEL, 0, -1);
        standin::TypeText(c.typed);
        standin::PumpMessages();
        EXPECT_EQ(s->value, c.value) << c.typed;
        EXPECT_EQ(Text(), c.shown) << c.typed;
    }
    // Leaving the field shows the value again.
    SetFocus(s->edit);
    SendMessageA(s->edit, EM_SETSEL, 0, -1);
    standin::TypeText("1");
    standin::PumpMessages();
    SetFocus(host);
    standin::PumpMessages();
    EXPECT_EQ(Text(), "120");
}

TEST_F(SliderTest, TheScaleFallsBackToTicksEveryTwoPixels) {
    // Ticks include both ends: 200 pixels for 11 ticks is 200 / 10 = 20 apart. For 101 ticks in 50
    // pixels the spacing is held at 2, which leaves 50 / 2 + 1 = 26. Fewer than two wanted ticks
    // give none.
    const struct {
        int length, wanted, ticks, spacing;
    } cases[] = {{50, 101, 26, 2}, {200, 11, 11, 20}, {200, 1, 0, 0}, {200, 0, 0, 0}, {3, 3, 2, 2}};
    for (const auto& c : cases) {
        // Starts at -1 so that a spacing of 0 has to be written by the call.
        int spacing = -1;
        EXPECT_EQ(SliderScaleTicks(c.length, c.wanted, &spacing), c.ticks) << c.length << " " << c.wanted;
        EXPECT_EQ(spacing, c.spacing);
    }
}

TEST_F(SliderTest, AVerticalSliderHasItsMaximumAtTheTop) {
    slider = CreateWindowExA(0, "JRX60_Slider", "", WS_CHILD | WS_VISIBLE | kSliderVertical, 10, 10, 30, 200,
                             host, reinterpret_cast<HMENU>(kSliderId), LibResourceModule, nullptr);
    s = SliderGetState(slider);
    ASSERT_NE(s, nullptr);
    SliderSetValue(slider, s, 100, FALSE);
    RECT top = SliderThumbRect(slider, s);
    SliderSetValue(slider, s, 0, FALSE);
    RECT bottom = SliderThumbRect(slider, s);
    EXPECT_LT(top.top, bottom.top);
    // A click near the top from 0 climbs, one step short.
    SendMessageA(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, s->trackRect.top + s->thumbHalfLength));
    EXPECT_EQ(s->value, 90);
    SendMessageA(slider, WM_LBUTTONUP, 0, 0);
}

} // namespace
