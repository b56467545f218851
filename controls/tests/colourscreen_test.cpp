// The colour controls on a real display through the presenter: the colour control in each model
// kind, the swatch grid and the mixer, compared byte for byte with reference pictures. Skipped
// where Xvfb is not installed.
#include "colour_test.h"
#include "colourgrid.h"
#include "colourmixer.h"

#include "xserver.h"

#include "win32/standin_present.h"

#include <unistd.h>

namespace {

class ColourScreenTest : public ColourCtlTest {
  protected:
    void SetUp() override {
        alarm(180); // a display that never answers ends the test instead of hanging it
        ColourCtlTest::SetUp();
        if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
        standin::PresenterOptions options;
        options.display = server.Display();
        ASSERT_TRUE(standin::StartPresenter(options));
        presenting = true;
        context = Open();
        ASSERT_NE(context, nullptr);
        host = CreateHostWindow();
        SetWindowPos(host, nullptr, 0, 0, 760, 300, SWP_NOMOVE | SWP_NOZORDER);
    }
    void TearDown() override {
        ColourCtlTest::TearDown();
        if (presenting) standin::StopPresenter();
        alarm(0);
    }
    void ExpectScreen(const std::string& name) {
        standin::PumpMessages();
        RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        standin::PumpMessages();
        RECT r;
        GetWindowRect(host, &r);
        const std::string shot = suite_test::MakeTempFolder("colour-screen") + "/" + name + ".png";
        ASSERT_TRUE(standin::WriteScreenAreaPng(shot, r.left, r.top, r.right - r.left, r.bottom - r.top));
        const std::string golden = std::string(CONTROLS_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        const suite_test::Golden result = suite_test::CompareWithGolden(shot, golden);
        if (result == suite_test::Golden::Written) GTEST_SKIP() << "reference picture written";
        ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
        EXPECT_EQ(result, suite_test::Golden::Matches)
            << "the screen differs from " << golden << " (see " << shot << ")";
    }
    suite_test::XServer server;
    bool presenting = false;
    PaletteContext* context = nullptr;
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
    ClrSetS16(&hsb, 0, 200);
    ClrMake(&cmyk, kModelCmyk255, 30, 200, 90, 60);
    ClrMake(&grey, kModelGrey, 90);
    ClrMake(&lab, kModelLab, 150, uint8_t(int8_t(40)), uint8_t(int8_t(-60)));
    ClrMake(&yiq, kModelYiq, 140, 180, 60);
    ClrMake(&hls, kModelHls, 0, 0, 130, 200);
    ClrSetS16(&hls, 0, 120);
    const View views[] = {{1, rgb}, {2, cmy}, {3, hsb}, {5, cmyk}, {6, grey}, {7, lab}, {9, yiq}, {10, hls}};
    int i = 0;
    for (const View& v : views) {
        const int id = 500 + v.kind;
        HWND w = MakeControl(context, id, 180, 120, 5 + (i % 4) * 185, 5 + (i / 4) * 140);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(ColorCtrlSetKind(host, id, v.kind, nullptr), 1);
        ColorCtrlSetColor(ColorCtrlStateOf(w), &v.colour, 1, 0, 0, 0);
        ++i;
    }
    ExpectScreen("colour_views");
}

TEST_F(ColourScreenTest, TheSwatchGridAndTheMixer) {
    AddCustom(context, 30);
    HWND grid = MakeControl(context, 600, 200, 160, 10, 10);
    ColorGridConfig config = {};
    config.context = context;
    config.paletteKind = 5;
    config.selected = 4;
    config.firstVisible = -1;
    ASSERT_EQ(ColorCtrlSetKind(host, 600, 4, &config), 1);
    HWND list = MakeControl(context, 601, 200, 160, 230, 10);
    config.listMode = 1;
    config.selected = 2;
    ASSERT_EQ(ColorCtrlSetKind(host, 601, 4, &config), 1);
    HWND mixer = MakeControl(context, 602, 180, 180, 450, 10);
    SendMessageA(mixer, 2052, 2, 0);
    ASSERT_EQ(ColorCtrlSetKind(host, 602, 13, nullptr), 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(list, nullptr);
    ExpectScreen("colour_grids");
}

} // namespace
