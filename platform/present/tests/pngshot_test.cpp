// Screenshots as PNG: the virtual screen read back pixel for pixel, and the presenter's picture
// beside the BMP that $SUITE_SCREENSHOT names (under Xvfb; skipped where it is not installed).
#include <gtest/gtest.h>

#include "xserver.h"

#include "win32/gdi.h"
#include "win32/standin.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Reads the PNG files written from the virtual screen back in and compares them with the colours
// drawn. ReadPng decodes a file into a Picture, whose At gives a COLORREF that compares directly
// with RGB and GetPixel. One test draws on the screen and asks for the files itself; the other
// starts a presenter on an X server and expects the file to appear while messages are pumped.
struct Picture {
    int width = 0, height = 0;
    std::vector<png_byte> rgb;
    COLORREF At(int x, int y) const {
        // Rows lie one after another without padding, so at width 100 pixel (2, 1) starts at byte
        // (1 * 100 + 2) * 3 = 306. The point must lie inside the picture.
        const png_byte* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return RGB(p[0], p[1], p[2]);
    }
};

bool ReadPng(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set between the two libpng calls: PNG_IMAGE_SIZE and the final read both follow it, giving
    // three bytes per pixel whatever the file stores.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

TEST(PngShot, TheScreenIsWrittenPixelForPixel) {
    HDC screen = GetDC(nullptr);
    RECT block{10, 20, 60, 50};
    HBRUSH red = CreateSolidBrush(RGB(200, 30, 40));
    // FillRect leaves out the right and bottom edges, so the last red pixel is (59, 49).
    FillRect(screen, &block, red);
    DeleteObject(red);
    SetPixel(screen, 100, 7, RGB(1, 2, 3));
    std::string path = standin::DataRoot() + "/screen.png";
    ASSERT_TRUE(standin::WriteScreenPng(path));
    Picture picture;
    ASSERT_TRUE(ReadPng(path, picture));
    EXPECT_EQ(picture.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(picture.height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(picture.At(10, 20), RGB(200, 30, 40));
    EXPECT_EQ(picture.At(59, 49), RGB(200, 30, 40));
    EXPECT_EQ(picture.At(100, 7), RGB(1, 2, 3));
    for (POINT pt : {POINT{0, 0}, POINT{60, 50}, POINT{picture.width - 1, picture.height - 1}})
        EXPECT_EQ(picture.At(pt.x, pt.y), GetPixel(screen, pt.x, pt.y)) << pt.x << "," << pt.y;
    ReleaseDC(nullptr, screen);
    EXPECT_FALSE(standin::WriteScreenPng(standin::DataRoot() + "/no such folder/screen.png"));

    // A part of the screen: the block's corner lands at the picture's origin.
    std::string part = standin::DataRoot() + "/part.png";
    // Takes a width and height, not edges: the block's last pixel (59, 49) lands at (49, 29).
    ASSERT_TRUE(standin::WriteScreenAreaPng(part, 10, 20, 60, 40));
    Picture area;
    ASSERT_TRUE(ReadPng(part, area));
    EXPECT_EQ(area.width, 60);
    EXPECT_EQ(area.height, 40);
    EXPECT_EQ(area.At(0, 0), RGB(200, 30, 40));
    EXPECT_EQ(area.At(49, 29), RGB(200, 30, 40));
    EXPECT_NE(area.At(50, 30), RGB(200, 30, 40));
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    // Each RECT merely carries x, y, width and height; the second reaches 5 pixels past the right
    // edge, the last is empty.
    for (RECT outside : {RECT{-1, 0, 10, 10}, RECT{w - 5, 0, 10, 10}, RECT{0, h, 10, 1}, RECT{0, 0, 0, 10}})
        EXPECT_FALSE(
            standin::WriteScreenAreaPng(part, outside.left, outside.top, outside.right, outside.bottom));
}

TEST(PngShot, ThePresenterWritesItsPictureBesideTheBmp) {
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    std::string bmp = standin::DataRoot() + "/shot.bmp";
    std::string png = standin::DataRoot() + "/shot.png";
    setenv("SUITE_SCREENSHOT", bmp.c_str(), 1);
    standin::PresenterOptions options;
    options.display = server.Display();
    ASSERT_TRUE(standin::StartPresenter(options));
    HWND window = CreateWindowExA(0, "Static", "shown", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 200, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    standin::PumpMessages();
    Picture picture;
    EXPECT_TRUE(std::filesystem::exists(bmp));
    ASSERT_TRUE(ReadPng(png, picture));
    HDC screen = GetDC(nullptr);
    // This point is 5 pixels inside the window's corner at (30, 40).
    EXPECT_EQ(picture.At(35, 45), GetPixel(screen, 35, 45));
    ReleaseDC(nullptr, screen);
    DestroyWindow(window);
    standin::StopPresenter();
    // Later tests in this process would otherwise inherit the setting.
    unsetenv("SUITE_SCREENSHOT");
}

} // namespace
