// The colour dialog answered through the dialog responder: the initial colour, the edits, the
// swatches, custom colours, a hook that refuses OK and sets the colour, and a caller's template.
#include "suite_test.h"
#include "win32/commdlg.h"
#include "win32/dlgs.h"
#include "win32/gdi.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Tests ChooseColorA by acting on the open dialog as a user would and comparing the record and the
// custom colours afterwards. Each test hands Respond a function, which runs inside the
// ChooseColorA call with the dialog's window; what it reads there is checked once the call
// returns. A dialog that the function leaves open is cancelled, so a test cannot hang. The
// responder is global and refers to a test's locals, so TearDown removes it.
class ColorDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        cc_.lStructSize = sizeof cc_;
        cc_.lpCustColors = custom_;
        for (COLORREF& c : custom_)
            c = RGB(255, 255, 255);
    }
    void TearDown() override { standin::SetDialogResponder(nullptr); }
    void Respond(const std::function<void(HWND)>& act) {
        standin::SetDialogResponder([act](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            act(d.dialog);
            return IsWindow(d.dialog) ? std::optional<INT_PTR>(IDCANCEL) : std::nullopt;
        });
    }
    CHOOSECOLORA cc_{};
    COLORREF custom_[16];
};

TEST_F(ColorDialogs, TheEditsAndTheInitialColourMeetInTheResult) {
    UINT red = 0, hue = 0, lum = 0;
    Respond([&](HWND dlg) {
        red = GetDlgItemInt(dlg, COLOR_RED, nullptr, FALSE);
        hue = GetDlgItemInt(dlg, COLOR_HUE, nullptr, FALSE);
        lum = GetDlgItemInt(dlg, COLOR_LUM, nullptr, FALSE);
        // Only green is edited. Red 255 and blue 0 must come through from the initial colour to
        // give 255, 128, 0, while hue 0 and luminosity 120 of 240 were computed from pure red.
        SetDlgItemInt(dlg, COLOR_GREEN, 128, FALSE);
        standin::PressDialogButton(dlg, IDOK);
    });
    cc_.rgbResult = RGB(255, 0, 0);
    cc_.Flags = CC_RGBINIT | CC_FULLOPEN;
    ASSERT_TRUE(ChooseColorA(&cc_));
    EXPECT_EQ(red, 255u);
    EXPECT_EQ(hue, 0u);
    EXPECT_EQ(lum, 120u);
    EXPECT_EQ(cc_.rgbResult, RGB(255, 128, 0));
}

TEST_F(ColorDialogs, SwatchesChooseAndCustomColoursAreKept) {
    Respond([&](HWND dlg) {
        RECT basic;
        GetWindowRect(GetDlgItem(dlg, COLOR_BOX1), &basic);
        // The first swatch of the second row.
        int w = (basic.right - basic.left) / 8, h = (basic.bottom - basic.top) / 6;
        // The grid is 8 columns by 6 rows, and the click lands mid-swatch. In a box of 160 by 120
        // a swatch is 20 by 20, so the point is 10 across and 30 down.
        standin::Click(basic.left + w / 2, basic.top + h + h / 2);
        standin::PumpMessages();
        standin::PressDialogButton(dlg, COLOR_MIX);
        standin::PressDialogButton(dlg, COLOR_ADD);
        standin::PressDialogButton(dlg, IDOK);
    });
    ASSERT_TRUE(ChooseColorA(&cc_));
    EXPECT_EQ(cc_.rgbResult, RGB(255, 0, 0));
    EXPECT_EQ(custom_[0], RGB(255, 0, 0));
    EXPECT_EQ(custom_[1], RGB(255, 255, 255));
    // Cancel keeps the custom colours as they were.
    Respond([&](HWND dlg) {
        standin::PressDialogButton(dlg, COLOR_MIX);
        standin::PressDialogButton(dlg, COLOR_ADD);
        // The second add is there to reach slot 1 even if adding starts again at slot 0.
        standin::PressDialogButton(dlg, COLOR_ADD);
        standin::PressDialogButton(dlg, IDCANCEL);
    });
    EXPECT_FALSE(ChooseColorA(&cc_));
    EXPECT_EQ(custom_[1], RGB(255, 255, 255));
}

UINT g_colorOk = 0, g_setRgb = 0;
int g_okCalls = 0;

UINT_PTR CALLBACK Hook(HWND dlg, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        // The hook puts its own colour in, as a program's SetCurrentColor does.
        SendMessageA(dlg, g_setRgb, 0, RGB(10, 20, 30));
        return TRUE;
    }
    // The second test keeps an unregistered id of 0 from matching message 0.
    if (msg == g_colorOk && g_colorOk) {
        ++g_okCalls;
        EXPECT_EQ(reinterpret_cast<CHOOSECOLORA*>(lParam)->rgbResult, RGB(10, 20, 30));
        return g_okCalls == 1; // the first OK is refused
    }
    return 0;
}

TEST_F(ColorDialogs, AHookSetsTheColourAndMayRefuseOk) {
    g_colorOk = RegisterWindowMessageA(COLOROKSTRINGA);
    g_setRgb = RegisterWindowMessageA(SETRGBSTRINGA);
    g_okCalls = 0;
    UINT blue = 0;
    Respond([&](HWND dlg) {
        // The hook set its colour during WM_INITDIALOG, before this function runs, so the edit
        // already shows 30.
        blue = GetDlgItemInt(dlg, COLOR_BLUE, nullptr, FALSE);
        standin::PressDialogButton(dlg, IDOK);
        EXPECT_TRUE(IsWindow(dlg));
        standin::PressDialogButton(dlg, IDOK);
    });
    cc_.Flags = CC_ENABLEHOOK | CC_FULLOPEN;
    cc_.lpfnHook = Hook;
    ASSERT_TRUE(ChooseColorA(&cc_));
    EXPECT_EQ(blue, 30u);
    EXPECT_EQ(g_okCalls, 2);
    EXPECT_EQ(cc_.rgbResult, RGB(10, 20, 30));
}

} // namespace
