// The colour controls on a real display through the presenter: the colour control in each model
// kind, the swatch grid and the mixer, compared byte for byte with reference pictures. Skipped
// where Xvfb is not installed.
#include "classlib/app.h"
#include "colourctl.h"
#include "colourgrid.h"
#include "colourmixer.h"
#include "colourui.h"
#include "config.h"
#include "host_window.h"
#include "palfile.h"
#include "presenter_screen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Gives each test a palette context and a host window on the real display. A test places its
// controls on the host with MakeControl, sets their kinds and colours, and hands the host to
// ExpectScreen for the comparison. Configuration and registry are reset first, because settings
// left by an earlier test could change the picture.
class ColourScreenTest : public PresenterScreen {
  protected:
    void SetUp() override {
        PresenterScreen::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before the display is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The colour system's warnings (no palette files here) are answered at once.
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        ConfigReset();
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        ConfigSetProduct("Quillon");
        ConfigSetVersion("6.0");
        std::filesystem::create_directories(standin::HostPath("C:\\colour"));
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the palette is opened from it.
        std::ofstream(standin::HostPath("C:\\colour\\user.ini")) << "[Configuration]\n";
        context = ColorUiOpenPalette("C:\\colour\\user.ini", nullptr, 7, nullptr);
        ASSERT_NE(context, nullptr);
        host = CreateHostWindow();
        // Wide enough for four controls in a row, the last ending at 5 + 3 * 185 + 180 = 740, and
        // high enough for two rows, ending at 5 + 140 + 120 = 265.
        SetWindowPos(host, nullptr, 0, 0, 760, 300, SWP_NOMOVE | SWP_NOZORDER);
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, hence the null checks. The host goes
        // first and takes its child controls with it while their context is still open.
        if (host) DestroyWindow(host);
        if (context) ColorUiClosePalette(context);
        standin::SetBoxResponder(nullptr);
        ConfigReset();
        PresenterScreen::TearDown();
    }
    // For a child window the menu argument is its id, by which ColorCtrlSetKind later finds the
    // control under the host.
    HWND MakeControl(int id, int width, int height, int x, int y) {
        HWND control =
            CreateWindowExA(0, kColorCtrlClass, "", WS_CHILD | WS_VISIBLE, x, y, width, height, host,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), LibResourceModule, nullptr);
        if (control) ColorCtrlAttach(context, host, 0, id, LibResourceModule, context->screen);
        return control;
    }
    PaletteContext* context = nullptr;
    HWND host = nullptr;
};

TEST_F(ColourScreenTest, TheColourControlInEachModelKind) {
    struct View {
        int kind;
        ColorRecord colour;
    };
    ColorRecord rgb, cmy, hsb, cmyk, grey, lab, yiq, hls;
    ClrMakeRgb(&rgb, 200, 120, 40);
    ClrMake(&cmy, kModelCmy, 60, 180, 20);
    ClrMake(&hsb, kModelHsb, 0, 0, 180, 220);
    // The hue is a 16-bit value over the first two bytes, so it is written after ClrMake has
    // filled them with zeros.
    ClrSetS16(&hsb, 0, 200);
    ClrMake(&cmyk, kModelCmyk255, 30, 200, 90, 60);
    ClrMake(&grey, kModelGrey, 90);
    // Lab's a and b are signed numbers kept in unsigned bytes: -60 is stored as 196.
    ClrMake(&lab, kModelLab, 150, uint8_t(int8_t(40)), uint8_t(int8_t(-60)));
    ClrMake(&yiq, kModelYiq, 140, 180, 60);
    ClrMake(&hls, kModelHls, 0, 0, 130, 200);
    ClrSetS16(&hls, 0, 120);
    const View views[] = {{1, rgb}, {2, cmy}, {3, hsb}, {5, cmyk}, {6, grey}, {7, lab}, {9, yiq}, {10, hls}};
    int i = 0;
    for (const View& v : views) {
        const int id = 500 + v.kind;
        // Four controls to a row: the sixth view, i = 5 for kind 7, lands at x = 5 + 185 = 190 and
        // y = 5 + 140 = 145.
        HWND w = MakeControl(id, 180, 120, 5 + (i % 4) * 185, 5 + (i / 4) * 140);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(ColorCtrlSetKind(host, id, v.kind, nullptr), 1);
        // The colour must follow the kind, since choosing a kind gives the control that kind's
        // initial colour.
        ColorCtrlSetColor(ColorCtrlStateOf(w), &v.colour, 1, 0, 0, 0);
        ++i;
    }
    ExpectScreen(host, "colour_views");
}

TEST_F(ColourScreenTest, TheSwatchGridAndTheMixer) {
    for (int i = 0; i < 30; ++i) {
        ColorRecord c;
        // The remainders keep the channels within 0 to 255: i = 7 gives 259, 637 and 371, hence 3,
        // 125 and 115. The red values of the thirty entries all differ, so no two swatches are
        // alike.
        ClrMakeRgb(&c, (i * 37) % 256, (i * 91) % 256, (i * 53) % 256);
        c.paletteKind = 5;
        char name[16];
        std::snprintf(name, sizeof name, "C%d", i);
        PalAppendEntry(context, &c, name);
    }
    HWND grid = MakeControl(600, 200, 160, 10, 10);
    ColorGridConfig config = {};
    config.context = context;
    config.paletteKind = 5;
    config.selected = 4;
    config.firstVisible = -1;
    ASSERT_EQ(ColorCtrlSetKind(host, 600, 4, &config), 1);
    HWND list = MakeControl(601, 200, 160, 230, 10);
    // The same configuration serves the second grid; only the list mode and the selected entry
    // change.
    config.listMode = 1;
    config.selected = 2;
    ASSERT_EQ(ColorCtrlSetKind(host, 601, 4, &config), 1);
    HWND mixer = MakeControl(602, 180, 180, 450, 10);
    // The size is chosen before the kind, so the mixer is built at once with 5 x 5 cells.
    SendMessageA(mixer, 2052, 2, 0);
    ASSERT_EQ(ColorCtrlSetKind(host, 602, 13, nullptr), 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(list, nullptr);
    ExpectScreen(host, "colour_grids");
}

} // namespace
