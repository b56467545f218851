// Lenses drawn through the GDI device into a bitmap: the device keeps no clip stack and refuses
// SetClippingRegion, so the clip-stack layer clips each lens to its area itself.
#include "udx_test.h"

#include "udxlens.h"
#include "udxpath.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <vector>

namespace {

constexpr int kW = 120, kH = 80;
constexpr int kUnit = 100;

struct Path {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
};

// A box in pixels of the bitmap (x right, y down), as a world path.
Path PixelBox(int left, int top, int right, int bottom) {
    const POINT p[4] = {{left * kUnit, (kH - bottom) * kUnit},
                        {right * kUnit, (kH - bottom) * kUnit},
                        {right * kUnit, (kH - top) * kUnit},
                        {left * kUnit, (kH - top) * kUnit}};
    return {{p[0], p[1], p[2], p[3], p[0]},
            {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose}};
}

void Draw(UdxFront* device, const UdxStyle* style, const Path& path) {
    WorldRect box;
    PathBounds(path.points.data(), static_cast<int>(path.points.size()), &box);
    ASSERT_EQ(UdxPolyCurve(device, style, static_cast<int>(path.points.size()), path.points.data(),
                           path.types.data(), &box, nullptr),
              kUdxOk);
}

// The picture: a red square, a small black square, then the lens on top.
struct Picture {
    UdxFill red = UniformFill(220, 0, 0);
    UdxFill black = UniformFill(0, 0, 0);
    UdxLensRecord lens{};
    Path lensShape;

    void Behind(UdxFront* device) const {
        const UdxStyle redStyle{&red, nullptr, nullptr, nullptr, nullptr};
        const UdxStyle blackStyle{&black, nullptr, nullptr, nullptr, nullptr};
        Draw(device, &redStyle, PixelBox(10, 10, 50, 50));
        Draw(device, &blackStyle, PixelBox(85, 35, 95, 45));
    }
    void All(UdxFront* device) const {
        Behind(device);
        const UdxStyle lensStyle{nullptr, nullptr, &lens, nullptr, nullptr};
        Draw(device, &lensStyle, lensShape);
    }
};

int PlayBehind(UdxDevice* target, int, void* user) {
    static_cast<Picture*>(user)->Behind(static_cast<UdxFront*>(target));
    return 1;
}

class GdiLensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        SeedEngineConfig();
        ASSERT_EQ(UdxInit(), 1);
        context = CgiCreateCompatibleContext(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(context->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(context->dc, bitmap);
        PatBlt(context->dc, 0, 0, kW, kH, WHITENESS);
        MapWorldUp(context, kUnit, kH);
    }
    void TearDown() override {
        SelectObject(context->dc, old);
        DeleteObject(bitmap);
        CgiDeleteContext(context);
        UdxTerm();
        standin::SetBoxResponder(nullptr);
    }
    // The picture in its two passes, as the player draws a page with lenses.
    void DrawWithLens(Picture* picture) {
        UdxGdiDesc desc = ScreenDescriptor(context);
        desc.callbacks.lens = PlayBehind;
        desc.callbacks.userData = picture;
        UdxFront* device = UdxCreateDevice(kUdxGdi, &desc);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(UdxBeginRecording(device, nullptr), kUdxOk);
        picture->All(device);
        ASSERT_EQ(UdxEndRecording(device), kUdxOk);
        picture->All(device);
        EXPECT_EQ(device->next->IsClipEmulated(), 0); // every lens clip taken off again
        UdxDestroyDevice(device);
    }
    COLORREF At(int x, int y) { return GetPixel(context->dc, x, y) & 0xFFFFFF; }

    CgiContext* context = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

TEST_F(GdiLensTest, InvertingLensRecoloursOnlyWhatLiesInsideIt) {
    Picture picture;
    picture.lens.kind = kLensColour;
    picture.lens.key = 1;
    picture.lens.lens.value = 3; // invert
    picture.lens.lens.value2 = 100;
    picture.lensShape = PixelBox(30, 30, 70, 70);
    DrawWithLens(&picture);
    EXPECT_EQ(At(20, 20), RGB(220, 0, 0));    // red outside the lens
    EXPECT_EQ(At(40, 40), RGB(35, 255, 255)); // red inside it
    EXPECT_EQ(At(60, 60), RGB(0, 0, 0));      // white inside it
    EXPECT_EQ(At(75, 75), RGB(255, 255, 255));
    EXPECT_EQ(At(90, 40), RGB(0, 0, 0)); // the black square, outside
    // The lens edge: its corners are inside, the pixels beyond them outside.
    EXPECT_EQ(At(31, 31), RGB(35, 255, 255));
    EXPECT_EQ(At(28, 28), RGB(220, 0, 0));
}

TEST_F(GdiLensTest, MagnifyingLensDoublesTheSquareAboutItsCentre) {
    Picture picture;
    picture.lens.kind = kLensMagnify;
    picture.lens.key = 2;
    picture.lens.lens.value = 20;
    picture.lensShape = PixelBox(70, 20, 110, 60); // centre (90, 40), the black square's
    DrawWithLens(&picture);
    // The 10-pixel square now covers 20 pixels: 80..100 in both directions round (90, 40).
    EXPECT_EQ(At(82, 32), RGB(0, 0, 0));
    EXPECT_EQ(At(98, 48), RGB(0, 0, 0));
    EXPECT_EQ(At(78, 40), RGB(255, 255, 255));
    EXPECT_EQ(At(102, 40), RGB(255, 255, 255));
    EXPECT_EQ(At(20, 20), RGB(220, 0, 0));
    // Beyond the lens the picture is as drawn.
    EXPECT_EQ(At(115, 40), RGB(255, 255, 255));
}

TEST_F(GdiLensTest, FrozenLensShowsThePictureAroundItsViewpoint) {
    Picture picture;
    picture.lens.kind = kLensColour;
    picture.lens.key = 3;
    picture.lens.lens.value = 0; // blend with the first colour at amount 0: unchanged colours
    picture.lens.lens.value2 = 0;
    picture.lens.frozen = 1;
    // The lens sits over white at (90, 15); it shows what lies round the red square's centre.
    picture.lens.viewX = 30 * kUnit;
    picture.lens.viewY = (kH - 30) * kUnit;
    picture.lensShape = PixelBox(80, 5, 100, 25);
    DrawWithLens(&picture);
    EXPECT_EQ(At(90, 15), RGB(220, 0, 0));
    EXPECT_EQ(At(82, 7), RGB(220, 0, 0));
    EXPECT_EQ(At(90, 40), RGB(0, 0, 0)); // the black square under no lens
    EXPECT_EQ(At(105, 15), RGB(255, 255, 255));
}

} // namespace
