/*
 * Drives a button of class JRX60_MoreBtn with injected mouse input and direct key messages. Its
 * look is read back through MoreBtnDrawFlags, and its clicks are counted from the WM_COMMAND
 * messages the host window records. Each test gets a new host and button and starts with no notes;
 * the mouse helpers pump messages before they return, so results can be checked at once.
 */
#include "controls_test.h"
#include "host_window.h"
#include "morebtn.h"

namespace {

constexpr int kButtonId = 310;

class MoreBtnTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_EQ(CommonLibInit(), 1);
        host = CreateHostWindow();
        button = CreateWindowExA(0, "JRX60_MoreBtn", "More", WS_CHILD | WS_VISIBLE, 20, 20, 40, 20, host,
                                 reinterpret_cast<HMENU>(kButtonId), LibResourceModule, nullptr);
        ASSERT_NE(button, nullptr);
        UpdateWindow(host);
        // Drops whatever arrived while the windows were created and painted, so counts start at
        // zero.
        HostNotes().clear();
    }
    void TearDown() override {
        // Destroys the button too, as its child.
        DestroyWindow(host);
        ControlsTest::TearDown();
    }
    // Injected input takes screen coordinates, while the tests give points relative to the button.
    // It is 40 x 20, so (10, 10) is inside and (100, 100) outside.
    POINT Screen(int x, int y) {
        POINT p = {x, y};
        ClientToScreen(button, &p);
        return p;
    }
    void Mouse(bool down, int x, int y) {
        POINT p = Screen(x, y);
        standin::InjectMouseButton(0, down, p.x, p.y);
        standin::PumpMessages();
    }
    void Move(int x, int y) {
        POINT p = Screen(x, y);
        standin::InjectMouseMove(p.x, p.y);
        standin::PumpMessages();
    }
    // Counts since SetUp, not since the last call.
    size_t Clicks() { return CommandCodes(kButtonId).size(); }
    HWND host = nullptr;
    HWND button = nullptr;
};

TEST_F(MoreBtnTest, ReleaseInsideReportsAndTrackingFollowsThePointer) {
    EXPECT_EQ(GetWindowLongA(button, 0), kMoreBtnUp);
    EXPECT_EQ(MoreBtnDrawFlags(button), 0x810u);
    Mouse(true, 10, 10);
    EXPECT_EQ(GetCapture(), button);
    EXPECT_EQ(GetFocus(), button);
    EXPECT_EQ(MoreBtnDrawFlags(button), 0x812u); // pressed
    // The button holds the capture, so it sees the move although the pointer has left it.
    Move(100, 100);
    EXPECT_EQ(MoreBtnDrawFlags(button), 0x810u); // out: raised again
    Mouse(false, 100, 100);
    EXPECT_EQ(Clicks(), 0u); // released outside
    EXPECT_EQ(GetCapture(), nullptr);

    Mouse(true, 10, 10);
    Move(100, 100);
    Move(12, 12);
    EXPECT_EQ(MoreBtnDrawFlags(button), 0x812u); // back in: pressed again
    Mouse(false, 12, 12);
    ASSERT_EQ(Clicks(), 1u);
    EXPECT_EQ(CommandCodes(kButtonId)[0], 0);
    // Note 0 is the click itself, as the releases outside sent nothing.
    EXPECT_EQ(HostNotes()[0].lParam, reinterpret_cast<LPARAM>(button));
}

TEST_F(MoreBtnTest, ImmediateModeReportsOnThePressOnly) {
    // A mode is a direction combined with option bits.
    MoreBtnSetMode(button, kMoreBtnDown | kMoreBtnImmediate);
    Mouse(true, 10, 10);
    EXPECT_EQ(Clicks(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
    Mouse(false, 10, 10);
    EXPECT_EQ(Clicks(), 1u);
    // Sent straight to the button, so neither focus nor dialog key handling plays a part.
    SendMessageA(button, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(Clicks(), 2u);
    SendMessageA(button, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(Clicks(), 2u);
}

TEST_F(MoreBtnTest, GlyphFlagsAndTheDisabledLook) {
    const struct {
        LONG mode;
        UINT flags;
    } cases[] = {{kMoreBtnUp, 0x810},
                 {kMoreBtnDown, 0x210},
                 {kMoreBtnRight, 0x410},
                 {kMoreBtnLeft, 0x110},
                 {5, 0x10},
                 {kMoreBtnText | kMoreBtnLeft, 0x110}};
    for (const auto& c : cases) {
        MoreBtnSetMode(button, c.mode);
        EXPECT_EQ(MoreBtnDrawFlags(button), c.flags) << c.mode;
    }
    EnableWindow(button, FALSE);
    // The loop's last mode stays set: 0x110 for left, plus 0x4 once disabled.
    EXPECT_EQ(MoreBtnDrawFlags(button), 0x114u);
}

} // namespace
