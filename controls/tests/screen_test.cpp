// A dialog of numeric boxes on a real display: the X window of the presenter shows it as drawn,
// and its picture matches the reference. Skipped where Xvfb is not installed.
#include "controls_test.h"
#include "numbox.h"

#include "classlib/dialog.h"

#include "suite_test.h"
#include "xserver.h"

#include "win32/standin_present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <unistd.h>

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

// How many pixels of a screen rectangle the X window shows otherwise than the virtual screen.
int PixelsNotShown(Display* display, const RECT& r) {
    int width = r.right - r.left, height = r.bottom - r.top;
    XSync(display, False);
    XImage* img = XGetImage(display, standin::PresenterWindow(), r.left, r.top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return width * height;
    HDC screen = GetDC(nullptr);
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            COLORREF shown = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            differing += shown != GetPixel(screen, r.left + x, r.top + y);
        }
    ReleaseDC(nullptr, screen);
    XDestroyImage(img);
    return differing;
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
    EXPECT_EQ(PixelsNotShown(display, r), 0) << "the X display shows the dialog as drawn";
    ASSERT_TRUE(standin::WriteScreenAreaPng(shot, r.left, r.top, r.right - r.left, r.bottom - r.top));
    std::string golden = std::string(CONTROLS_TEST_SOURCE_DIR) + "/golden/numbox_sizes.png";
    suite_test::Golden result = suite_test::CompareWithGolden(shot, golden);
    dialog.DestroyWindow();
    if (result == suite_test::Golden::Written) GTEST_SKIP() << "reference picture written";
    ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
    EXPECT_EQ(result, suite_test::Golden::Matches)
        << "the screen differs from " << golden << " (see " << shot << ")";
}

} // namespace
