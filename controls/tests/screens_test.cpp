// The controls as they look on a real display, compared with reference pictures.
#include "aboutbox.h"
#include "arcball.h"
#include "config.h"
#include "dial.h"
#include "grid_controls.h"
#include "host_window.h"
#include "presenter_screen.h"
#include "scrollslider.h"
#include "slider.h"
#include "sysinfo.h"
#include "wpropsheet.h"

#include "classlib/app.h"

#include <cmath>
#include <optional>
#include <string>

namespace {

// Adds a host window to the display fixture and fixes what would vary between runs: the machine
// registry keys are erased first and the free disk space is reset afterwards.
class ScreensTest : public PresenterScreen {
  protected:
    void SetUp() override {
        PresenterScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        standin::RegistryErase(HKEY_LOCAL_MACHINE); // what the machine keys say shows in the listing
        host = CreateHostWindow();
    }
    void TearDown() override {
        if (host) DestroyWindow(host);
        // Undoes the figure set by the about box test, so that later tests do not inherit it.
        standin::SetFreeDiskSpace(UINT64_MAX);
        PresenterScreen::TearDown();
    }
    HWND host = nullptr;
};

TEST_F(ScreensTest, ArcballPanel) {
    HWND w = CreateWindowExA(0, "JRX60_Arcball", "", WS_CHILD | WS_VISIBLE | 1, 10, 10, 200, 200, host,
                             reinterpret_cast<HMENU>(400), LibResourceModule, nullptr);
    ASSERT_NE(w, nullptr);
    EnableWindow(w, TRUE);
    // EnableWindow sends WM_ENABLE only when the state changes, and this window was created
    // enabled, so the message is sent by hand.
    SendMessageA(w, WM_ENABLE, TRUE, 0);
    Quaternion q = {0.2, 0.3, std::sin(0.3), 0};
    // Chosen so that the squares add up to 1, as a rotation needs: x, y and z give about 0.217,
    // which leaves w at about 0.885.
    q.w = std::sqrt(1 - q.x * q.x - q.y * q.y - q.z * q.z);
    SendMessageA(w, ARBM_ORIENTATION, 11, reinterpret_cast<LPARAM>(&q));
    ExpectScreen(w, "arcball");
}

TEST_F(ScreensTest, DialAndSliders) {
    HWND dial = CreateWindowExA(0, "JRX60_Circle", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, host,
                                reinterpret_cast<HMENU>(401), LibInstanceModule, nullptr);
    ASSERT_NE(dial, nullptr);
    SendMessageA(dial, WM_KEYDOWN, VK_UP, 0); // 45 degrees
    HWND slider = CreateWindowExA(0, "JRX60_Slider", "", WS_CHILD | WS_VISIBLE | kSliderEditRight, 120, 10,
                                  220, 26, host, reinterpret_cast<HMENU>(402), LibResourceModule, nullptr);
    ASSERT_NE(slider, nullptr);
    HWND ramp = CreateWindowExA(0, "JRX60_ScrollSlider", "", WS_CHILD | WS_VISIBLE | 0x90, 120, 60, 220, 30,
                                host, nullptr, LibInstanceModule, nullptr);
    ASSERT_NE(ramp, nullptr);
    // The ramp of this style runs through the hues, so the range is the 360 degrees of the colour
    // circle and position 120 lies a third of the way along.
    ScrollSliderSetRange(ramp, 0, 360, FALSE);
    ScrollSliderSetPos(ramp, 120, FALSE);
    ExpectScreen(host, "dial_sliders");
}

TEST_F(ScreensTest, AboutBoxAndSystemInformation) {
    // A fixed figure keeps the picture the same whatever disk the test runs on.
    standin::SetFreeDiskSpace(10240000);
    AboutBoxParams params = {};
    params.owner = host;
    params.iconModule = LibResourceModule;
    params.stringModule = LibResourceModule;
    params.titleNameId = 756;
    params.productLineId = 753;
    params.fullVersionId = 754;
    params.firstBlockId = 750;
    params.firstBlockCount = 2;
    params.secondBlockId = 758;
    params.secondBlockCount = 1;
    params.centredLineId = 757;
    params.freeSpacePath = "C:\\";
    bool aboutShot = false, sysinfoShot = false;
    // Called for both dialogs, one inside the other: the click sent from the about box opens the
    // system information, whose own call runs before that SendMessage returns. Returning a value
    // ends the dialog. The flags keep each picture to one and show afterwards that both dialogs
    // came up.
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        if (d.templateName == "#20576") {
            if (!sysinfoShot) ExpectScreen(d.dialog, "sysinfo");
            sysinfoShot = true;
            return 0;
        }
        if (aboutShot) return 0;
        // Set before the click, so that a further call for the about box during the nested dialog
        // would not start the sequence again.
        aboutShot = true;
        ExpectScreen(d.dialog, "aboutbox");
        SendMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(kAboutSystemInfo, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(d.dialog, kAboutSystemInfo)));
        return 0;
    });
    AboutBoxShow(&params);
    EXPECT_TRUE(aboutShot);
    EXPECT_TRUE(sysinfoShot);
}

// A product sheet built from its template, once Tab has taken the focus round every control.
TEST_F(ScreensTest, PropertySheetFromATemplate) {
    WProdPage page(730);
    WProdSheet sheet(742);
    sheet.AddPage(&page);
    sheet.m_nButtons = kSheetButtonOk | kSheetButtonCancel | kSheetButtonHelp;
    int calls = 0;
    HWND first = nullptr;
    bool shot = false;
    // Each call that returns nullopt lets the dialog run on until the next one. From the second
    // call on, the first focused control is remembered and one Tab is pressed per call, until the
    // focus is back where it began and the picture is taken.
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        ++calls;
        if (calls == 1) return std::nullopt; // the template is built from a posted message
        if (!first) first = GetFocus();
        // On call 2 the focus equals the control just remembered, before Tab has moved at all, so
        // only calls after it can count as a full round.
        if (calls > 2 && GetFocus() == first) {
            ExpectScreen(d.dialog, "propsheet");
            shot = true;
            return IDCANCEL;
        }
        // Ends the dialog if the focus never comes back; the test then fails on the missing
        // picture instead of running for ever.
        if (calls > 40) return IDCANCEL;
        standin::PressKey(VK_TAB);
        return std::nullopt;
    });
    sheet.DoModal();
    // The responder refers to locals of this test, so it must be gone before they are.
    standin::SetDialogResponder(nullptr);
    EXPECT_TRUE(shot) << "Tab came back to the first control";
}

TEST_F(ScreensTest, CheckListCheckTreeAndGrids) {
    grid_controls::GridControls c;
    ASSERT_TRUE(c.Make());
    ExpectScreen(c.host.m_hWnd, "grid_controls");
    // The space key opens the drop-down list, which is a window of its own and therefore gets a
    // separate picture.
    c.drop.SendMessage(WM_KEYDOWN, VK_SPACE);
    WMruDropDn* popup = WDropDnGrid::OpenPopupWindow();
    ASSERT_NE(popup, nullptr);
    popup->SelectValue(6);
    ExpectScreen(popup->m_hWnd, "grid_popup");
    c.Destroy();
}

} // namespace
