// A dialog of numeric boxes on a real display: shown on the X screen through the presenter and
// compared, as the X window shows it, with its reference picture. Skipped where Xvfb is not
// installed.
#include "controls_test.h"
#include "numbox.h"

#include "classlib/dialog.h"

#include "suite_test.h"
#include "xserver.h"

#include "win32/standin_present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Width in inches, height in millimetres, border in points.
class SizesDialog : public CDialog {
  public:
    SizesDialog() : CDialog(800u) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        struct Box {
            int id;
            UnitCode unit;
            double value;
        } boxes[] = {{801, 1, 2.5}, {802, 2, 40}, {803, 4, 12}};
        static const UnitCode kUnits[] = {1, 2, 4, -1};
        for (int i = 0; i < 3; ++i) {
            auto* box = dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, boxes[i].id)));
            if (!box) continue;
            box->AttachControls(this, 0, 811 + i, 821 + i, 0, nullptr);
            box->SetUnitsRange(0, 1000, boxes[i].value, kUnits, boxes[i].unit, 0, 0, boxes[i].unit);
        }
        ::SetFocus(::GetDlgItem(m_hWnd, IDOK)); // no caret blinking in a field
        return FALSE;
    }
};

// The X window's pixels of a screen rectangle, as a PNG file.
bool WriteXRectPng(Display* display, const RECT& r, const std::string& path) {
    int width = r.right - r.left, height = r.bottom - r.top;
    XSync(display, False);
    XImage* img = XGetImage(display, standin::PresenterWindow(), r.left, r.top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return false;
    std::vector<png_byte> rows(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            png_byte* out = &rows[(static_cast<size_t>(y) * width + x) * 3];
            out[0] = (p >> 16) & 0xFF;
            out[1] = (p >> 8) & 0xFF;
            out[2] = p & 0xFF;
        }
    XDestroyImage(img);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, &rows[static_cast<size_t>(y) * width * 3]);
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return ok;
}

class NumboxScreen : public ControlsTest {
  protected:
    void SetUp() override {
        alarm(180); // a display that never answers ends the test instead of hanging it
        ControlsTest::SetUp();
        if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
        standin::PresenterOptions options;
        options.display = server.Display();
        ASSERT_TRUE(standin::StartPresenter(options));
        display = XOpenDisplay(server.Display().c_str());
        ASSERT_NE(display, nullptr);
        AfxSetResourceHandle(LibResourceModule);
        ASSERT_EQ(CommonLibInit(), 1);
        ASSERT_NE(NumboxRegisterClass(), 0);
    }
    void TearDown() override {
        if (display) {
            NumboxUnregisterClass();
            XCloseDisplay(display);
            standin::StopPresenter();
        }
        ControlsTest::TearDown();
        alarm(0);
    }
    void Settle() {
        for (int round = 0; round < 5; ++round) {
            XSync(display, False);
            standin::PumpMessages();
        }
    }
    suite_test::XServer server;
    Display* display = nullptr;
};

TEST_F(NumboxScreen, ADialogOfBoxesInThreeUnitsMatchesItsReferencePicture) {
    SizesDialog dialog;
    ASSERT_TRUE(dialog.Create(800u));
    dialog.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog.ShowWindow(SW_SHOW);
    Settle();
    char text[32] = "";
    ::GetWindowTextA(::GetDlgItem(::GetDlgItem(dialog.m_hWnd, 802), kNumboxEditId), text, sizeof text);
    EXPECT_STREQ(text, UnitsFormat(UnitsToInternal(2, 0, 40), 2, 0, 0));

    RECT r;
    dialog.GetWindowRect(&r);
    std::string shot = suite_test::MakeTempFolder("numbox-screen") + "/sizes.png";
    ASSERT_TRUE(WriteXRectPng(display, r, shot));
    std::string golden = std::string(CONTROLS_TEST_SOURCE_DIR) + "/golden/numbox_sizes.png";
    suite_test::Golden result = suite_test::CompareWithGolden(shot, golden);
    dialog.DestroyWindow();
    if (result == suite_test::Golden::Written) GTEST_SKIP() << "reference picture written";
    ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
    EXPECT_EQ(result, suite_test::Golden::Matches)
        << "the screen differs from " << golden << " (see " << shot << ")";
}

} // namespace
