// Setting the colour control's colour: converted to the kind's model or kept, and the change
// notice posted to the parent on every set with notification.
#include "colourctl.h"

#include "host_window.h"

#include <gtest/gtest.h>

namespace {

// The change notices waiting in the queue for the host: wParam and lParam of each.
std::vector<std::pair<WPARAM, LPARAM>> TakeChangeNotices(HWND host) {
    std::vector<std::pair<WPARAM, LPARAM>> notices;
    MSG msg;
    while (PeekMessageA(&msg, host, kColorCtrlChanged, kColorCtrlChanged, PM_REMOVE))
        notices.emplace_back(msg.wParam, msg.lParam);
    return notices;
}

TEST(ColorCtrlTest, SetColorConvertsOnSetAndNotifiesEveryTime) {
    HWND host = CreateHostWindow();
    ASSERT_NE(host, nullptr);
    HWND control = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 200, 120, host,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(77)),
                                   GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(control, nullptr);
    ColorCtrlState state;
    state.window = control;
    state.kind = 1;
    state.convertOnSet = 1;
    ASSERT_TRUE(ColorCtrlInitialColour(1, 0, &state.current));

    // A CMYK colour given to the RGB view becomes RGB: full cyan is red 0, green and blue 255.
    ColorRecord cyan;
    ClrMake(&cyan, kModelCmyk255, 255, 0, 0, 0);
    EXPECT_EQ(ColorCtrlSetColor(&state, &cyan, 1, MK_LBUTTON, 1, 0), 1);
    EXPECT_EQ(state.current.model, kModelRgb);
    EXPECT_EQ(state.current.value[2], 0);
    EXPECT_EQ(state.current.value[1], 255);
    EXPECT_EQ(state.current.value[0], 255);
    EXPECT_EQ(ClrEqual(&state.previous, &state.current), 1);

    // The same colour again still notifies; quiet or without notify posts nothing.
    ColorCtrlSetColor(&state, &cyan, 1, 0, 1, 0);
    ColorCtrlSetColor(&state, &cyan, 1, 0, 1, 1);
    ColorCtrlSetColor(&state, &cyan, 1, 0, 0, 0);
    const auto notices = TakeChangeNotices(host);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].first, 77u);
    EXPECT_EQ(notices[0].second, MK_LBUTTON);
    EXPECT_EQ(notices[1].second, 0);

    // Without convert on set (the palette grid) the colour is kept as given.
    state.convertOnSet = 0;
    ColorCtrlSetColor(&state, &cyan, 0, 0, 0, 0);
    EXPECT_EQ(state.current.model, kModelCmyk255);
    EXPECT_EQ(state.current.value[0], 255);
    DestroyWindow(host);
}

} // namespace
