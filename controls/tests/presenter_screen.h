// Controls on a real display: the presenter shows the virtual screen in an X window, whose pixels
// must equal what was drawn, and the drawn picture must equal its reference PNG. Skipped where
// Xvfb is not installed.
#pragma once

#include "controls_test.h"

#include "suite_test.h"
#include "xserver.h"

#include "win32/standin.h"
#include "win32/standin_present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>
#include <unistd.h>

class PresenterScreen : public ControlsTest {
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
    }
    void TearDown() override {
        if (display) {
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
    // How many pixels of a screen rectangle the X window shows otherwise than the virtual screen.
    int PixelsNotShown(const RECT& r) {
        int width = r.right - r.left, height = r.bottom - r.top;
        XSync(display, False);
        XImage* img =
            XGetImage(display, standin::PresenterWindow(), r.left, r.top, static_cast<unsigned>(width),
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
    // The window with its children, as the display shows it, against golden/<name>.png.
    void ExpectScreen(HWND window, const std::string& name) {
        Settle();
        RECT r;
        ASSERT_TRUE(GetWindowRect(window, &r));
        // As the window was opened and worked, before anything is painted again for the picture.
        const std::vector<uint32_t> opened = suite_test::ScreenPixels(r.left, r.top, r.right, r.bottom);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Settle();
        EXPECT_EQ(
            suite_test::DifferingPixels(opened, suite_test::ScreenPixels(r.left, r.top, r.right, r.bottom)),
            0)
            << name << " shows as painting it again shows it";
        EXPECT_EQ(PixelsNotShown(r), 0) << "the X display shows " << name << " as drawn";
        std::string shot = suite_test::MakeTempFolder("shot") + "/" + name + ".png";
        ASSERT_TRUE(standin::WriteScreenAreaPng(shot, r.left, r.top, r.right - r.left, r.bottom - r.top));
        std::string golden = std::string(CONTROLS_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        suite_test::Golden result = suite_test::CompareWithGolden(shot, golden);
        if (result == suite_test::Golden::Written) GTEST_SKIP() << "reference picture written";
        ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
        EXPECT_EQ(result, suite_test::Golden::Matches)
            << "the screen differs from " << golden << " (see " << shot << ")";
    }

    suite_test::XServer server;
    Display* display = nullptr;
};
