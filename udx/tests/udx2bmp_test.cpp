// The simple bitmap device (types 13 and 19): thin outlines and single pixels, its pen taken
// from the style, and images as light-grey silhouettes, judged by the pixels on a memory DC.
#include "udx_test.h"

#include "udxdib.h"

#include <algorithm>

namespace {

constexpr int kUnit = 100;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLightGrey = RGB(192, 192, 192);

class BitmapDeviceTest : public StartedEngineTest {};

struct Device {
    UdxBitmapDesc desc{};
    UdxFront* front = nullptr;
    Device(TestSurface& surface, int type, bool drawImages, bool outlinePen) {
        desc = {surface.context, drawImages ? 1 : 0, outlinePen ? 1 : 0, 0};
        front = UdxCreateDevice(type, &desc);
    }
    ~Device() { UdxDestroyDevice(front); }
};

} // namespace

TEST_F(BitmapDeviceTest, PixelModeDrawsTheStartOfEachSegmentUntilItIsSwitchedOff) {
    TestSurface surface(100, 60, kUnit);
    Device device(surface, kUdxBitmapColour, true, true);
    ASSERT_NE(device.front, nullptr);
    UdxOutline pen = SolidPen(0, 255, 0, 0);
    UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
    const POINT line[3] = {surface.W(10, 10), surface.W(50, 10), surface.W(90, 10)};
    const PathNodeType types[3] = {kNodeStart, kNodeLine, kNodeLine};
    EXPECT_EQ(UdxComment(device.front, "d", 1), kUdxOk);
    EXPECT_EQ(UdxPolyCurve(device.front, &style, 3, line, types, nullptr, nullptr), kUdxOk);
    EXPECT_EQ(surface.At(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(surface.At(50, 10), RGB(255, 0, 0));
    EXPECT_EQ(surface.At(30, 10), kWhite);
    EXPECT_EQ(surface.At(90, 10), kWhite);
    EXPECT_EQ(UdxComment(device.front, "x", 1), kUdxOk); // other comments change nothing
    const POINT second[2] = {surface.W(10, 30), surface.W(90, 30)};
    UdxPolyCurve(device.front, &style, 2, second, types, nullptr, nullptr);
    EXPECT_EQ(surface.At(30, 30), kWhite);
    EXPECT_EQ(UdxComment(device.front, "e", 1), kUdxOk);
    const POINT third[2] = {surface.W(10, 50), surface.W(90, 50)};
    UdxPolyCurve(device.front, &style, 2, third, types, nullptr, nullptr);
    EXPECT_EQ(surface.At(30, 50), RGB(255, 0, 0));
}

TEST_F(BitmapDeviceTest, TheStylePenIsTakenOnlyInOutlinePenModeAndEvenWhenImagesAreNotDrawn) {
    for (const bool outlinePen : {false, true}) {
        TestSurface surface(100, 60, kUnit);
        Device device(surface, kUdxBitmapMono, false, outlinePen);
        ASSERT_NE(device.front, nullptr);
        UdxOutline pen = SolidPen(0, 0, 0, 255);
        UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
        const WorldRect rect = surface.Rect(10, 10, 50, 50);
        // With the draw-images flag clear nothing is drawn, but the pen is selected.
        EXPECT_EQ(UdxDrawImage(device.front, &style, nullptr, 3, &rect, nullptr, &rect, 0, 0), kUdxOk);
        EXPECT_EQ(surface.At(30, 30), kWhite);
        const POINT line[2] = {surface.W(10, 55), surface.W(90, 55)};
        const PathNodeType types[2] = {kNodeStart, kNodeLine};
        UdxPolyCurve(device.front, nullptr, 2, line, types, nullptr, nullptr);
        // Without the outline-pen word the context keeps its own pen.
        EXPECT_EQ(surface.At(50, 55), outlinePen ? RGB(0, 0, 255) : RGB(0, 0, 0)) << outlinePen;
        // The solid polygon takes the current colour, black without a pen of the style.
        const POINT square[4] = {surface.W(60, 10), surface.W(80, 10), surface.W(80, 30), surface.W(60, 30)};
        const ColorRecord unused{};
        EXPECT_EQ(device.front->FindBottom()->FillPolygonSolid(square, 4, &unused), kUdxOk);
        EXPECT_EQ(surface.At(70, 20), outlinePen ? RGB(0, 0, 255) : RGB(0, 0, 0)) << outlinePen;
    }
}

TEST_F(BitmapDeviceTest, ImagesAreLightGreySilhouettesAndTurnedOnesAFrameWithACutCorner) {
    // Left half black.
    RasterImage* bits = RasterImageCreate(RIMG_BITS1, 8, 8, 0, 0);
    for (int y = 0; y < 8; ++y)
        RasterImagePixelAddress(bits, 0, y)[0] = 0x0F;
    NamedImage* image = NamedImageFromRasterImage(bits);
    {
        TestSurface surface(120, 120, kUnit);
        Device device(surface, kUdxBitmapColour, true, true);
        const WorldRect rect = surface.Rect(20, 20, 100, 100);
        EXPECT_EQ(UdxDrawImage(device.front, nullptr, image, 0, &rect, nullptr, &rect, 0, 0), kUdxOk);
        EXPECT_EQ(surface.At(40, 60), kLightGrey);
        EXPECT_EQ(surface.At(80, 60), kWhite);
        EXPECT_EQ(surface.At(10, 60), kWhite);
    }
    {
        TestSurface surface(120, 120, kUnit);
        Device device(surface, kUdxBitmapColour, true, true);
        const WorldRect rect = surface.Rect(20, 20, 100, 100);
        // One degree about the rectangle's centre, in the placement's frame, which starts at the
        // bounds' left-bottom corner.
        TransfoMatrix turned;
        TransfoIdentity(&turned);
        TransfoRotateAbout(&turned, 1000000, 40 * kUnit, 40 * kUnit);
        EXPECT_EQ(UdxDrawImage(device.front, nullptr, image, 0, &rect, &turned, &rect, 0, 0), kUdxOk);
        EXPECT_EQ(surface.At(60, 60), kLightGrey);
        // The left-top corner is cut at a quarter of each side; the other corners are filled.
        EXPECT_EQ(surface.At(26, 26), kWhite);
        EXPECT_EQ(surface.At(94, 26), kLightGrey);
        EXPECT_EQ(surface.At(94, 94), kLightGrey);
        EXPECT_EQ(surface.At(26, 94), kLightGrey);
    }
    NamedImageRelease(image);
    RasterImageFree(bits);
}

// A turned image's frame stands where the GDI device draws the image: both place the image
// rectangle about the bounds' left-bottom corner.
TEST_F(BitmapDeviceTest, ATurnedImageFrameStandsWhereTheGdiDeviceDrawsTheImage) {
    RasterImage* pixels = RasterImageCreate(RIMG_RGB24, 4, 4, 0, 0);
    RasterImageFill(pixels, 40);
    NamedImage* image = NamedImageFromRasterImage(pixels);
    TransfoMatrix turned;
    TransfoIdentity(&turned);
    TransfoRotate(&turned, 20000000);
    TransfoTranslate(&turned, 10 * kUnit, 5 * kUnit);
    auto inked = [](const TestSurface& surface) {
        RECT r{surface.width, surface.height, -1, -1};
        for (int y = 0; y < surface.height; ++y)
            for (int x = 0; x < surface.width; ++x)
                if (surface.At(x, y) != kWhite)
                    r = {std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x),
                         std::max<LONG>(r.bottom, y)};
        return r;
    };
    TestSurface frame(160, 160, kUnit), drawn(160, 160, kUnit);
    const WorldRect rect = frame.Rect(60, 40, 120, 100);
    {
        Device device(frame, kUdxBitmapColour, true, true);
        EXPECT_EQ(UdxDrawImage(device.front, nullptr, image, 3, &rect, &turned, &rect, 0, 0), kUdxOk);
    }
    UdxFront* gdi = UdxCreateDevice(kUdxGdi, &drawn.desc);
    ASSERT_NE(gdi, nullptr);
    EXPECT_EQ(UdxDrawImage(gdi, nullptr, image, 3, &rect, &turned, &rect, 0, 0), kUdxOk);
    UdxDestroyDevice(gdi);
    // Turned a little anticlockwise, the frame's left end is its cut corner: the other three
    // sides are compared, to the pen's pixel and the one and a half pixels by which the image
    // drawer pulls a turned image's mask in.
    const RECT a = inked(frame), b = inked(drawn);
    EXPECT_NEAR(a.top, b.top, 4);
    EXPECT_NEAR(a.right, b.right, 4);
    EXPECT_NEAR(a.bottom, b.bottom, 4);
    NamedImageRelease(image);
    RasterImageFree(pixels);
}

TEST_F(BitmapDeviceTest, WithoutAContextTheDeviceIsRefused) {
    UdxBitmapDesc desc{};
    EXPECT_EQ(UdxCreateDevice(kUdxBitmapColour, &desc), nullptr);
    EXPECT_EQ(UdxCreateDevice(kUdxBitmapMono, nullptr), nullptr);
}
