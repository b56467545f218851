// The DIB raster device (type 11): what it delivers at Destroy by format and mode, its mapping
// and visibility, clipping, images, pattern and monochrome fills through tile cells, and seeded
// random pictures that must agree with the GDI device drawing into a window.
#include "udx_test.h"

#include "cliparea.h"
#include "rconvert.h"
#include "udxdib.h"
#include "udxpath.h"
#include "udxutils/udxraster.h"
#include "fontmgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

constexpr int kSize = 100;
constexpr int kUnit = 100; // world units a pixel

// A device made from this descriptor puts its image in desc.image when it is destroyed, and the
// test then has to free it.
UdxDibDesc NewImageDesc(int format, int width = kSize, int height = kSize) {
    return NewDibDesc(format, width, height, kUnit);
}

// Corners are given in pixels with y up and run anticlockwise from left-bottom: Box(10, 10, 30,
// 20) starts at (1000, 1000) and ends at (1000, 2000). The outline is left open, as
// FillPolygonSolid takes it with a count of 4; PathOf adds the closing point.
std::vector<POINT> Box(int l, int b, int r, int t) {
    return {{l * kUnit, b * kUnit}, {r * kUnit, b * kUnit}, {r * kUnit, t * kUnit}, {l * kUnit, t * kUnit}};
}

// Turns an open polygon into a closed path by repeating the first point, so the four corners of a
// Box become five nodes. Both the first and the last node carry kNodeClose. The polygon must not
// be empty, because its first point is read.
struct PathOf {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    explicit PathOf(const std::vector<POINT>& polygon) {
        points = polygon;
        points.push_back(polygon[0]);
        types.assign(points.size(), kNodeLine);
        types[0] = kNodeClose;
        types.back() |= kNodeClose;
    }
    int Count() const { return static_cast<int>(points.size()); }
};

ColorRecord Rgb(int r, int g, int b) {
    ColorRecord c;
    ClrMakeRgb(&c, r, g, b);
    return c;
}

// RGB of a pixel of a 24-bit image (x right, y up).
COLORREF PixelOf(const RasterImage* image, int x, int y) {
    ColorRecord c;
    RasterGetPixel(&c, image, x, y);
    return RGB(c.value[2], c.value[1], c.value[0]);
}

class DibDeviceTest : public StartedEngineTest {};

} // namespace

TEST_F(DibDeviceTest, NewImagesAreDeliveredInTheirFormatAtDestroy) {
    struct Case {
        int format, type, bits;
    } cases[] = {{kDibFormatMono, RIMG_BITS1, 1},     {kDibFormatGrey, RIMG_GREY8, 8},
                 {kDibFormatStd236, RIMG_INDEXED, 8}, {kDibFormatRgb, RIMG_RGB24, 24},
                 {kDibFormatCmyk, RIMG_CMYK32, 32},   {kDibFormatStd16, RIMG_INDEXED, 4}};
    for (const Case& c : cases) {
        UdxDibDesc desc = NewImageDesc(c.format, 40, 30);
        UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
        ASSERT_NE(device, nullptr) << c.format;
        PathOf box(Box(10, 10, 30, 20));
        const ColorRecord black = Rgb(0, 0, 0);
        EXPECT_EQ(
            device->FindBottom()->FillPathSolid(box.points.data(), box.types.data(), box.Count(), &black),
            kUdxOk);
        UdxDestroyDevice(device);
        ASSERT_NE(desc.image, nullptr) << c.format;
        EXPECT_EQ(desc.image->type, c.type) << c.format;
        EXPECT_EQ(desc.image->bitsPerPixel, c.bits) << c.format;
        EXPECT_EQ(desc.image->width, 40);
        EXPECT_EQ(desc.image->height, 30);
        ColorRecord inside, outside;
        RasterGetPixel(&inside, desc.image, 20, 15);
        RasterGetPixel(&outside, desc.image, 2, 2);
        // The raw values need only differ, because black is stored differently in grey, indexed
        // and CMYK images. (20, 15) lies inside the box of 10 to 30 by 10 to 20 pixels, and (2, 2)
        // outside it.
        EXPECT_NE(std::memcmp(inside.value, outside.value, 4), 0) << c.format;
        RasterImageFree(desc.image);
    }
    // Formats outside the table make no device.
    for (int format : {0, 5, 7, 11}) {
        UdxDibDesc desc = NewImageDesc(format);
        EXPECT_EQ(UdxCreateDevice(kUdxDib, &desc), nullptr) << format;
        EXPECT_EQ(desc.image, nullptr);
    }
}

TEST_F(DibDeviceTest, A24BitDibIsDrawnInPlaceAndA4BitOneIsWrittenBackAtDestroy) {
    for (int bits : {24, 4}) {
        HGLOBAL dib = DibCreateFor(20, 10, bits, nullptr, 0);
        ASSERT_NE(dib, nullptr);
        if (bits == 4) {
            // A grey ramp table so that white and black have entries.
            auto* table = reinterpret_cast<RGBQUAD*>(static_cast<uint8_t*>(GlobalLock(dib)) + 40);
            // Entry i is the grey i * 17, so entry 0 is black and entry 15 is 255, white. The
            // table starts after the 40-byte header.
            for (int i = 0; i < 16; ++i)
                table[i] = {static_cast<BYTE>(i * 17), static_cast<BYTE>(i * 17), static_cast<BYTE>(i * 17),
                            0};
            GlobalUnlock(dib);
        }
        UdxDibDesc desc{};
        desc.dibMode = 1;
        desc.dib = dib;
        // The world's edges are inclusive: 20 pixels of 100 units run from 0 to 1999, and 10 rows
        // from 0 to 999.
        desc.world = {0, 10 * kUnit - 1, 20 * kUnit - 1, 0};
        UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
        ASSERT_NE(device, nullptr);
        const ColorRecord white = Rgb(255, 255, 255);
        device->FindBottom()->EraseToColor(0, &white);
        // The DIB is read while the device still exists, because the moment of delivery is what is
        // tested. At 4 bits the first byte holds two pixels, and it becomes 255 once both have
        // index 15, the white entry.
        auto* p = static_cast<uint8_t*>(GlobalLock(dib));
        const uint8_t first = p[DibBits(p)];
        GlobalUnlock(dib);
        // In place: the erase is in the DIB before Destroy; otherwise only after it.
        EXPECT_EQ(first, bits == 24 ? 255 : 0) << bits;
        UdxDestroyDevice(device);
        p = static_cast<uint8_t*>(GlobalLock(dib));
        EXPECT_EQ(p[DibBits(p)], 255) << bits;
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
}

TEST_F(DibDeviceTest, MappingVisibilityAndCallbacks) {
    UdxDibDesc desc = NewImageDesc(kDibFormatRgb);
    // The 100 pixels each way share 4000 units across and 8000 up, so a pixel is 40 units wide and
    // 80 high, and the origin is not zero. A mapping that swapped the axes or forgot the offset
    // would miss the corners below.
    desc.world = {1000, 9000, 5000, 1000};
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    ASSERT_NE(device, nullptr);
    UdxDevice* dib = device->FindBottom();
    const WorldPoint corners[2] = {{1000, 1000}, {5000, 9000}};
    DevicePoint out[2];
    dib->WorldToDevice(2, corners, out);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_EQ(out[1].x, kSize);
    EXPECT_EQ(out[1].y, kSize);
    WorldPoint back[2];
    dib->DeviceToWorld(2, out, back);
    EXPECT_EQ(back[1].x, 5000);
    EXPECT_EQ(back[1].y, 9000);
    // The fields run left, top, right, bottom. A rectangle that merely touches the world's edge is
    // not visible: a right edge at 1000 gives 0, one at 1001 gives 1. The last case has left
    // greater than right and top below bottom and is still visible, so the order of the edges must
    // not matter.
    struct Case {
        WorldRect rect;
        int visible;
    } cases[] = {{{0, 5000, 1000, 2000}, 0},    {{0, 5000, 1001, 2000}, 1},
                 {{5000, 5000, 6000, 2000}, 0}, {{2000, 10000, 3000, 9000}, 0},
                 {{2000, 12000, 3000, 500}, 1}, {{3000, 2000, 2000, 5000}, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(dib->IsRectVisible(&c.rect), c.visible) << c.rect.left << " " << c.rect.right;
    // ExchangeCallbacks without a new set keeps the old one.
    UdxCallbackSet set{}, old{};
    set.userData = &desc;
    EXPECT_EQ(dib->ExchangeCallbacks(&set, nullptr), 1);
    EXPECT_EQ(dib->ExchangeCallbacks(nullptr, &old), 1);
    EXPECT_EQ(old.userData, &desc);
    // A second read shows that the first one did not empty the stored set.
    EXPECT_EQ(dib->ExchangeCallbacks(nullptr, &old), 1);
    EXPECT_EQ(old.userData, &desc);
    EXPECT_EQ(dib->GetFountainSteps(), 20);
    EXPECT_EQ(dib->GetCurveTextThreshold(), 2);
    UdxDestroyDevice(device);
    RasterImageFree(desc.image);
}

TEST_F(DibDeviceTest, AClipRegionLimitsEveryDrawingUntilCleared) {
    UdxDibDesc desc = NewImageDesc(kDibFormatRgb);
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    ASSERT_NE(device, nullptr);
    UdxDevice* dib = device->FindBottom();
    ClipArea area{};
    area.kind = kClipAreaRect;
    area.rect.left = 20 * kUnit, area.rect.bottom = 20 * kUnit, area.rect.right = 50 * kUnit,
    area.rect.top = 50 * kUnit;
    ASSERT_EQ(dib->SetClippingRegion(&area), kUdxOk);
    const ColorRecord red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
    std::vector<POINT> all = Box(0, 0, 100, 100);
    EXPECT_EQ(dib->FillPolygonSolid(all.data(), 4, &red), kUdxOk);
    // A band is answered with kUdxClipFailed. The clip is cleared next, so the blue fill does not
    // depend on what the refused call left in force.
    ClipArea band{};
    band.kind = kClipAreaBandX;
    EXPECT_EQ(dib->SetClippingRegion(&band), kUdxClipFailed);
    EXPECT_EQ(dib->ClearClipping(), kUdxOk);
    std::vector<POINT> corner = Box(80, 80, 100, 100);
    EXPECT_EQ(dib->FillPolygonSolid(corner.data(), 4, &blue), kUdxOk);
    EXPECT_EQ(dib->FillPolygonSolid(corner.data(), 0, &blue), kUdxOk);
    UdxDestroyDevice(device);
    RasterImage* image = desc.image;
    // (35, 35) is inside the clip of 20 to 50 pixels, (60, 35) misses it by x alone, and (90, 90)
    // lies outside it, so blue there proves that clearing took effect.
    EXPECT_EQ(PixelOf(image, 35, 35), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(image, 10, 10), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(image, 60, 35), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(image, 90, 90), RGB(0, 0, 255));
    RasterImageFree(image);
}

namespace {

// A closed path of random points (pixels, to world units) or of four Bezier quarters about a
// random centre.
PathOf RandomClipPath(std::mt19937& random, int width, int height, bool curve) {
    // Coordinates reach 30 pixels past each side of the image, so that paths can lie inside it,
    // cross its edges or miss it altogether. A curve's radius is 2 to 40 pixels.
    std::uniform_int_distribution<int> x(-30, width + 30), y(-30, height + 30), r(2, 40);
    if (!curve) {
        std::vector<POINT> polygon;
        // The remainder is 0 to 6, so a polygon has 3 to 9 corners. The remainder added to a
        // coordinate puts corners between pixel boundaries, where rounding matters.
        const int n = 3 + static_cast<int>(random() % 7);
        for (int i = 0; i < n; ++i)
            polygon.push_back({x(random) * kUnit + static_cast<LONG>(random() % kUnit),
                               y(random) * kUnit + static_cast<LONG>(random() % kUnit)});
        return PathOf(polygon);
    }
    // k is the distance of the control points that makes a cubic quarter follow a circle closely:
    // a radius of 1000 units gives 552.28, which at() rounds to 552 units from the centre.
    const double cx = x(random) * kUnit, cy = y(random) * kUnit, radius = r(random) * kUnit,
                 k = 0.5522847498 * radius;
    auto at = [&](double px, double py) {
        return POINT{static_cast<LONG>(std::lround(cx + px)), static_cast<LONG>(std::lround(cy + py))};
    };
    // (The figure's first point closes it again.)
    PathOf path({at(radius, 0), at(radius, k), at(k, radius), at(0, radius), at(-k, radius), at(-radius, k),
                 at(-radius, 0), at(-radius, -k), at(-k, -radius), at(0, -radius), at(k, -radius),
                 at(radius, -k)});
    // The constructor has marked the nodes as lines, so they are replaced here. Twelve points plus
    // the repeated first make 13 nodes: a start, then four groups of two controls and a curve end.
    // The last group ends on the repeated point and closes the figure.
    path.types = {kNodeClose,
                  kNodeControl,
                  kNodeControl,
                  kNodeCurve,
                  kNodeControl,
                  kNodeControl,
                  kNodeCurve,
                  kNodeControl,
                  kNodeControl,
                  kNodeCurve,
                  kNodeControl,
                  kNodeControl,
                  static_cast<PathNodeType>(kNodeCurve | kNodeClose)};
    return path;
}

// Whether each pixel is inside the path painted in white over a one-bit image of the whole
// device, through a context that maps the world as the device does (points to the nearest pixel
// corner, fills by pixel centres).
std::vector<bool> PathOverTheWholeDevice(const UdxDibDesc& desc, const PathOf& path, bool smooth) {
    RasterImage* bits = RasterImageCreate(RIMG_BITS1, desc.width, desc.height, 0, 0);
    DrawContext* context = DrawContextCreate();
    context->edgeMode = smooth ? 1 : kRasterEdgeCentres;
    const WorldRect& w = desc.world;
    // Both edges of the world are inclusive, hence the + 1: a world from 0 to 9699 is 9700 units,
    // 100 for each of 97 pixels.
    DrawContextSetScale(context, w.right - w.left + 1, w.top - w.bottom + 1, desc.width, desc.height);
    const RasterPoint origin{w.left, w.bottom};
    DrawContextSetOrigin(nullptr, context, &origin);
    ColorRecord white;
    ClrMakeRgb(&white, 255, 255, 255);
    UdxRasterSetSolid(context, &white);
    RasterImageFill(bits, 0);
    std::vector<RasterPoint> points;
    std::vector<uint32_t> nodes;
    // Half a pixel is added before scaling. For 97 pixels over 9700 units nudgeX is 9700 / 194 =
    // 50; for 61 over 6100 nudgeY is (6099 + 122) / 122 - 1 = 49. A point 50 units into a pixel
    // therefore reaches the next corner in x, at 100, but stays below it in y, at 99. Both must
    // match the device's own rounding, or borderline points would differ.
    const int32_t nudgeX = (w.right - w.left + 1) / (2 * desc.width),
                  nudgeY = (w.top - w.bottom + 2 * desc.height) / (2 * desc.height) - 1;
    for (int i = 0; i < path.Count(); ++i) {
        points.push_back({path.points[i].x + nudgeX, path.points[i].y + nudgeY});
        nodes.push_back(UdxRasterNode(path.types[i]));
    }
    EXPECT_EQ(UdxRasterDrawPath(context, bits, path.Count(), points.data(), nodes.data()), 1);
    // Bit 7 of a byte is its leftmost pixel: x = 10 is read from byte 1, bit 5. The image was
    // cleared before the white path was painted, so a set bit means inside. The result runs row by
    // row from y = 0.
    std::vector<bool> inside;
    for (int y = 0; y < desc.height; ++y)
        for (int x = 0; x < desc.width; ++x)
            inside.push_back((bits->pixels[y * bits->stride + x / 8] >> (7 - x % 8)) & 1);
    DrawContextFree(context);
    RasterImageFree(bits);
    return inside;
}

} // namespace

// A clip path is painted over its own pixels only: the region must be the one painted over the
// whole device, smooth or aliased, for paths inside, across the edges and wholly outside.
TEST_F(DibDeviceTest, ClipPathsGiveTheRegionOfThePathOverTheWholeDevice) {
    // One generator with a fixed seed serves all the rounds, so a failure comes back with the same
    // paths. Drawing an extra number from it changes the paths that follow.
    std::mt19937 random(21);
    const ColorRecord black = Rgb(0, 0, 0);
    for (int smooth = 0; smooth < 2; ++smooth)
        for (int round = 0; round < 40; ++round) {
            UdxDibDesc desc = NewImageDesc(kDibFormatRgb, 97, 61);
            desc.smoothEdges = smooth;
            UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
            ASSERT_NE(device, nullptr);
            UdxDevice* dib = device->FindBottom();
            PathOf path = RandomClipPath(random, desc.width, desc.height, round % 3 == 2);
            ClipArea area{};
            area.kind = kClipAreaPolygon;
            area.polygon.points = path.points.data();
            area.polygon.types = path.types.data();
            area.polygon.count = path.Count();
            ASSERT_EQ(dib->SetClippingRegion(&area), kUdxOk);
            // Erasing goes through the clip, so the black pixels show the region itself.
            EXPECT_EQ(dib->EraseToColor(0, &black), kUdxOk);
            UdxDestroyDevice(device);
            // desc still holds the size and world after the device is gone, and now the image as
            // well. A pixel counts as wrong whether it was painted outside the path or left white
            // inside it.
            const std::vector<bool> inside = PathOverTheWholeDevice(desc, path, smooth);
            int wrong = 0;
            for (int y = 0; y < desc.height; ++y)
                for (int x = 0; x < desc.width; ++x)
                    wrong += (PixelOf(desc.image, x, y) == RGB(0, 0, 0)) != inside[y * desc.width + x];
            EXPECT_EQ(wrong, 0) << "smooth " << smooth << " round " << round;
            RasterImageFree(desc.image);
        }
}

namespace {

// Two objects come back: the named image as the result, and through pixels the raster image it was
// made from. The caller has to end both, and the test below releases the named image first.
NamedImage* QuadrantNamedImage(RasterImage** pixels) {
    *pixels = QuadrantImage(4);
    return NamedImageFromRasterImage(*pixels);
}

} // namespace

TEST_F(DibDeviceTest, ImagesArePlacedTurnedFlippedAndOneBitImagesTakeTheOutlineColour) {
    RasterImage* pixels = nullptr;
    NamedImage* image = QuadrantNamedImage(&pixels);
    // The colours are those expected in the quarters of the square from pixel 20 to 80. The
    // straight case gives the image's own layout, red and green above blue and yellow. Swapping
    // the rectangle's top and bottom exchanges the rows, and a quarter turn anticlockwise brings
    // green from top right to top left.
    struct Case {
        const char* name;
        WorldRect rect;
        // In millionths of a degree: 90000000 is a quarter turn.
        int32_t angle;
        COLORREF tl, tr, bl, br;
    } cases[] = {
        {"straight",
         {2000, 8000, 8000, 2000},
         0,
         RGB(200, 0, 0),
         RGB(0, 200, 0),
         RGB(0, 0, 200),
         RGB(200, 200, 0)},
        {"upside down rectangle",
         {2000, 2000, 8000, 8000},
         0,
         RGB(0, 0, 200),
         RGB(200, 200, 0),
         RGB(200, 0, 0),
         RGB(0, 200, 0)},
        {"quarter turn",
         {2000, 8000, 8000, 2000},
         90000000,
         RGB(0, 200, 0),
         RGB(200, 200, 0),
         RGB(200, 0, 0),
         RGB(0, 0, 200)},
    };
    for (const Case& c : cases) {
        UdxDibDesc desc = NewImageDesc(kDibFormatRgb);
        UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
        ASSERT_NE(device, nullptr);
        TransfoMatrix placement;
        TransfoIdentity(&placement);
        // The placement works from the rectangle's left-bottom corner, so (3000, 3000) is the
        // centre of its 6000 x 6000 units, and the turned image still fills the same square.
        TransfoRotateAbout(&placement, c.angle, 3000, 3000);
        EXPECT_EQ(device->FindBottom()->DrawImage(nullptr, image, 3, &c.rect, &placement, &c.rect, 0, 0),
                  kUdxOk);
        UdxDestroyDevice(device);
        EXPECT_EQ(PixelOf(desc.image, 35, 65), c.tl) << c.name;
        EXPECT_EQ(PixelOf(desc.image, 65, 65), c.tr) << c.name;
        EXPECT_EQ(PixelOf(desc.image, 35, 35), c.bl) << c.name;
        EXPECT_EQ(PixelOf(desc.image, 65, 35), c.br) << c.name;
        EXPECT_EQ(PixelOf(desc.image, 10, 10), RGB(255, 255, 255)) << c.name;
        RasterImageFree(desc.image);
    }
    // An image wholly outside the world rectangle draws nothing and keeps the mapping.
    UdxDibDesc desc = NewImageDesc(kDibFormatRgb);
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    UdxDevice* dib = device->FindBottom();
    // The world ends near 10000, so nothing of this rectangle can show. The point mapped
    // afterwards must still give 5000 / 100 = 50.
    const WorldRect away{20000, 30000, 30000, 20000};
    EXPECT_EQ(dib->DrawImage(nullptr, image, 3, &away, nullptr, &away, 0, 0), kUdxOk);
    const WorldPoint p{5000, 5000};
    DevicePoint d;
    dib->WorldToDevice(1, &p, &d);
    EXPECT_EQ(d.x, 50);
    // One-bit: black pixels in the outline colour, white ones leave the image as it was; none
    // drawn without an outline.
    RasterImage* bits = RasterImageCreate(RIMG_BITS1, 8, 8, 0, 0);
    // 0x0F clears the four high bits, which are the left pixels, so the left half of each row is
    // black and the right half white.
    for (int y = 0; y < 8; ++y)
        RasterImagePixelAddress(bits, 0, y)[0] = 0x0F;
    NamedImage* mono = NamedImageFromRasterImage(bits);
    UdxOutline pen = SolidPen(0, 255, 0, 0);
    UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
    const WorldRect rect{2000, 8000, 8000, 2000};
    const ColorRecord blue = Rgb(0, 0, 255);
    // Blue tells untouched pixels from ones painted white. Anything that the call without a style
    // put on the right half would still show at (70, 50), since the call with the outline leaves
    // white pixels alone.
    dib->EraseToColor(0, &blue);
    EXPECT_EQ(dib->DrawImage(nullptr, mono, 0, &rect, nullptr, &rect, 0, 0), kUdxOk);
    EXPECT_EQ(dib->DrawImage(&style, mono, 0, &rect, nullptr, &rect, 0, 0), kUdxOk);
    UdxDestroyDevice(device);
    EXPECT_EQ(PixelOf(desc.image, 30, 50), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(desc.image, 70, 50), RGB(0, 0, 255));
    RasterImageFree(desc.image);
    NamedImageRelease(mono);
    RasterImageFree(bits);
    NamedImageRelease(image);
    RasterImageFree(pixels);
}

namespace {} // namespace

// Large images are drawn strip by strip; every device pixel inside the placed rectangle must be
// sampled from where the whole mapping puts it, with no white line nor shift at a strip seam.
TEST_F(DibDeviceTest, ImagesDrawnInStripsShowNoSeam) {
    for (const SeamCase& c : SeamCases()) {
        SeamPicture picture(c, kUnit);
        UdxDibDesc desc = NewImageDesc(kDibFormatRgb, picture.deviceW, picture.deviceH);
        UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->FindBottom()->DrawImage(nullptr, picture.image, 3, &picture.rect, nullptr,
                                                  &picture.rect, 0, 0),
                  kUdxOk);
        UdxDestroyDevice(device);
        // White and wrong pixels are counted apart, because a gap between strips and a shifted
        // strip are different failures.
        const SeamFaults faults = picture.Faults([&](int x, int y) { return PixelOf(desc.image, x, y); });
        EXPECT_EQ(faults.white, 0) << c.name << " first at " << faults.firstX << "," << faults.firstY;
        EXPECT_EQ(faults.wrong, 0) << c.name << " first at " << faults.firstX << "," << faults.firstY;
        RasterImageFree(desc.image);
    }
}

namespace {

// The pattern: a 10 x 10 world-unit... tile area (0, 0)-(1000, 1000) whose left half is red.
int DrawHalfRed(UdxDevice* target, int, void*) {
    // The callback draws on the tile's device, not on the page, in the units of the pattern's
    // area, where x from 0 to 500 is the left half of 1000. It returns 1 when the fill worked and
    // 0 otherwise.
    const ColorRecord red = Rgb(255, 0, 0);
    const POINT half[4] = {{0, 0}, {500, 0}, {500, 1000}, {0, 1000}};
    return target->FindBottom()->FillPolygonSolid(half, 4, &red) == kUdxOk ? 1 : 0;
}

} // namespace

TEST_F(DibDeviceTest, VectorPatternsAreRenderedIntoATileAndRepeatedInsideTheShape) {
    UdxDibDesc desc = NewImageDesc(kDibFormatRgb);
    desc.callbacks.pattern = DrawHalfRed;
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    ASSERT_NE(device, nullptr);
    UdxFill fill{};
    fill.kind = kFillVector;
    fill.pattern.pattern = 3;
    // A tile is 2000 units, or 20 pixels, on each side and shows an area of 1000 units, so the
    // pattern is enlarged twice: red up to 500 becomes 10 pixels.
    fill.pattern.tile = {20 * kUnit, 20 * kUnit, 0, 0, 0, 0};
    fill.pattern.area = {0, 1000, 1000, 0};
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    PathOf shape(Box(0, 0, 80, 80));
    WorldRect bounds{0, 80 * kUnit, 80 * kUnit, 0};
    EXPECT_EQ(UdxPolyCurve(device, &style, shape.Count(), shape.points.data(), shape.types.data(), &bounds,
                           nullptr),
              kUdxOk);
    UdxDestroyDevice(device);
    // Each 20-pixel cell: left half red, right half white; nothing outside the shape.
    for (int cell = 0; cell < 4; ++cell) {
        EXPECT_EQ(PixelOf(desc.image, cell * 20 + 5, 50), RGB(255, 0, 0)) << cell;
        EXPECT_EQ(PixelOf(desc.image, cell * 20 + 15, 50), RGB(255, 255, 255)) << cell;
    }
    EXPECT_EQ(PixelOf(desc.image, 85, 50), RGB(255, 255, 255));
    // x = 5 is in a red column, so white here means that the repeat stopped at the shape's top
    // edge of 80.
    EXPECT_EQ(PixelOf(desc.image, 5, 90), RGB(255, 255, 255));
    RasterImageFree(desc.image);
}

TEST_F(DibDeviceTest, MonochromeBitmapFillsPaintTheSecondColourWhereBitsAreSet) {
    // An 8 x 8 bitmap, left half set.
    MemHandle handle = 0;
    void* address = nullptr;
    // The 48 bytes are the 40-byte header and two 4-byte colour entries; the rows follow, two
    // bytes apart. A row has 8 pixels, so its bits fill the first of its two bytes, and 0xF0 sets
    // the left four.
    ASSERT_TRUE(MemAllocLock(&handle, &address, 48 + 8 * 2));
    auto* header = static_cast<BITMAPINFOHEADER*>(address);
    *header = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    auto* rows = static_cast<uint8_t*>(address) + 48;
    for (int r = 0; r < 8; ++r)
        rows[2 * r] = 0xF0;
    MemUnlock(handle);
    UdxDibDesc desc = NewImageDesc(kDibFormatRgb);
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    ASSERT_NE(device, nullptr);
    // Eight bits stretch over a tile of 16 pixels, two for each bit: the set half covers pixels 0
    // to 7 in the second colour, red, and the clear half 8 to 15 in blue. x = 20 is pixel 4 of the
    // next tile, so it is red again.
    const FillTile tile{16 * kUnit, 16 * kUnit, 0, 0, 0, 0};
    PathOf shape(Box(0, 0, 64, 64));
    const ColorRecord first = Rgb(0, 0, 255), second = Rgb(255, 0, 0);
    const WorldRect bounds{0, 64 * kUnit, 64 * kUnit, 0};
    EXPECT_EQ(device->FindBottom()->FillPathWithBitmap(reinterpret_cast<void*>(uintptr_t(handle)), &tile,
                                                       shape.Count(), shape.points.data(), shape.types.data(),
                                                       &first, &second, &bounds),
              kUdxOk);
    UdxDestroyDevice(device);
    EXPECT_EQ(PixelOf(desc.image, 4, 30), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(desc.image, 12, 30), RGB(0, 0, 255));
    EXPECT_EQ(PixelOf(desc.image, 20, 30), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(desc.image, 80, 30), RGB(255, 255, 255));
    RasterImageFree(desc.image);
    MemFree(handle);
}

namespace {

constexpr int kPicW = 120, kPicH = 90;

// One seeded random picture: uniform-filled triangles and quadrilaterals with vertices on pixel
// corners, and an RGB image placed at a whole-number scale.
void DrawRandomPicture(UdxFront* device, unsigned seed, NamedImage* image) {
    // The generator is local to the call, so the same seed gives both devices the same picture.
    std::mt19937 random(seed);
    auto coord = [&](int limit) {
        return static_cast<int>(random() % static_cast<unsigned>(limit + 1)) * kUnit;
    };
    for (int shape = 0; shape < 14; ++shape) {
        const int corners = 3 + static_cast<int>(random() % 2);
        std::vector<POINT> polygon;
        for (int i = 0; i < corners; ++i)
            polygon.push_back({coord(kPicW), coord(kPicH)});
        PathOf path(polygon);
        UdxFill fill = UniformFill(static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                                   static_cast<int>(random() % 256));
        UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
        WorldRect bounds;
        PathBounds(path.points.data(), path.Count(), &bounds);
        UdxPolyCurve(device, &style, path.Count(), path.points.data(), path.types.data(), &bounds, nullptr);
        // The image goes in after the seventh of 14 shapes, so it can cover earlier shapes and be
        // covered by later ones.
        if (shape == 6) {
            // The scale is 2 to 5, so the 8 x 8 image takes 16 to 40 pixels a side. Left is at
            // most pixel 60 and bottom at most 45, so the image ends by 100 across and 85 up,
            // inside the 120 x 90 picture.
            const int scale = 2 + static_cast<int>(random() % 4), left = coord(kPicW / 2),
                      bottom = coord(kPicH / 2);
            const WorldRect rect{left, bottom + 8 * scale * kUnit, left + 8 * scale * kUnit, bottom};
            UdxDrawImage(device, nullptr, image, 3, &rect, nullptr, &rect, 0, 0);
        }
    }
}

// Pixels (top row first) of the picture drawn by the DIB device.
std::vector<COLORREF> DibPixels(unsigned seed, NamedImage* image) {
    UdxDibDesc desc = NewImageDesc(kDibFormatRgb, kPicW, kPicH);
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    EXPECT_NE(device, nullptr);
    DrawRandomPicture(device, seed, image);
    UdxDestroyDevice(device);
    // The image exists once the device is destroyed, so the pixels are copied here, before it is
    // freed. Rows are taken top first to match the order in which the window is read.
    std::vector<COLORREF> pixels = ImageRowsTopFirst(desc.image);
    RasterImageFree(desc.image);
    return pixels;
}

// Pixels of the same picture drawn by the GDI device into a window.
std::vector<COLORREF> WindowPixels(unsigned seed, NamedImage* image) {
    // The window has to be visible, because GetPixel cannot read where the context is clipped
    // away. A popup without a frame has a client area of the full 120 x 90.
    HWND window = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, kPicW, kPicH, nullptr,
                                  nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    CgiContext* context = CgiGetWindowContext(window);
    PatBlt(context->dc, 0, 0, kPicW, kPicH, WHITENESS);
    MapWorldUp(context, kUnit, kPicH);
    UdxGdiDesc desc = ScreenDescriptor(context);
    UdxFront* device = UdxCreateDevice(kUdxGdi, &desc);
    EXPECT_NE(device, nullptr);
    DrawRandomPicture(device, seed, image);
    UdxDestroyDevice(device);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < kPicH; ++y)
        for (int x = 0; x < kPicW; ++x)
            pixels.push_back(GetPixel(context->dc, x, y) & 0xFFFFFF);
    CgiReleaseWindowContext(window, context);
    DestroyWindow(window);
    return pixels;
}

} // namespace

// The two devices fill polygons with different rasterisers (the GDI one leaves out right and
// bottom edges) and sample images at different offsets (a quarter and a tenth of a pixel), so
// they may differ on the edges of shapes and of the image's scaled pixels; everywhere else they
// agree exactly.
TEST_F(DibDeviceTest, SeededRandomPicturesAgreeWithTheGdiDeviceInAWindowAwayFromEdges) {
    RasterImage* pixels = RasterImageCreate(RIMG_RGB24, 8, 8, 0, 0);
    std::mt19937 colours(7);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = RasterImagePixelAddress(pixels, x, y);
            p[0] = static_cast<uint8_t>(colours()), p[1] = static_cast<uint8_t>(colours()),
            p[2] = static_cast<uint8_t>(colours());
        }
    NamedImage* image = NamedImageFromRasterImage(pixels);
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::vector<COLORREF> dib = DibPixels(seed, image), gdi = WindowPixels(seed, image);
        int inner = 0;
        // inner receives the number of pixels far enough from edges to be compared. Requiring more
        // than a third, 3600 of 10800, keeps the test from passing with hardly anything compared.
        const int differing = DifferencesAwayFromEdges(dib, gdi, kPicW, kPicH, &inner);
        EXPECT_EQ(differing, 0) << "seed " << seed;
        EXPECT_GT(inner, kPicW * kPicH / 3) << "seed " << seed;
    }
    NamedImageRelease(image);
    RasterImageFree(pixels);
}

TEST_F(DibDeviceTest, TextIsFilledThroughItsGlyphsInTheFillColourAndLeavesTheClipAsItWas) {
    FontInfo info;
    int notFound = -1;
    ASSERT_EQ(FMFindFont("Arial", &info, &notFound), 1);
    UdxDibDesc desc = NewImageDesc(kDibFormatRgb);
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    ASSERT_NE(device, nullptr);
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    UdxFill red = UniformFill(255, 0, 0);
    UdxStyle style{&red, nullptr, nullptr, nullptr, nullptr};
    const WorldRect box{0, 10000, 10000, 0};
    const uint16_t chars[1] = {'H'};
    const POINT at[1] = {{1000, 2000}};
    ASSERT_EQ(UdxBeginTextGroup(device, &style, &identity, &box), kUdxOk);
    ASSERT_EQ(UdxSetTextStyle(device, &style, info.index, kFontStyleNormal, 80 * kUnit, 0), kUdxOk);
    EXPECT_EQ(UdxDrawChars(device, 1, chars, at), kUdxOk);
    EXPECT_EQ(UdxEndTextGroup(device), kUdxOk);
    // The clip is back to none: a later fill reaches everywhere.
    const ColorRecord blue = Rgb(0, 0, 255);
    std::vector<POINT> corner = Box(90, 90, 100, 100);
    EXPECT_EQ(device->FindBottom()->FillPolygonSolid(corner.data(), 4, &blue), kUdxOk);
    UdxDestroyDevice(device);
    // The count stops at pixel 89 both ways, which leaves out the blue corner from 90 up. Any
    // shade but pure red and white counts as other, so blended glyph edges would fail too.
    int redPixels = 0, other = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 90; ++x) {
            const COLORREF c = PixelOf(desc.image, x, y);
            redPixels += c == RGB(255, 0, 0);
            other += c != RGB(255, 0, 0) && c != RGB(255, 255, 255);
        }
    EXPECT_GT(redPixels, 200);
    EXPECT_EQ(other, 0);
    // Left of the glyph nothing is drawn.
    EXPECT_EQ(PixelOf(desc.image, 5, 50), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(desc.image, 95, 95), RGB(0, 0, 255));
    RasterImageFree(desc.image);
}

TEST_F(DibDeviceTest, CallersImagesReceiveTheDrawingAndOversizedImagesAreRefused) {
    // An RGB image of the caller's is drawn through a copy and receives the drawing at Destroy; a
    // grey one is drawn into directly; an indexed one is refused.
    for (int type : {RIMG_RGB24, RIMG_GREY8, RIMG_BITS1}) {
        RasterImage* theirs = RasterImageCreate(type, 20, 20, 0, 0);
        ASSERT_NE(theirs, nullptr);
        RasterImageFill(theirs, 0xFF);
        UdxDibDesc desc{};
        desc.image = theirs;
        desc.world = {0, 20 * kUnit - 1, 20 * kUnit - 1, 0};
        UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
        ASSERT_NE(device, nullptr) << type;
        const ColorRecord black = Rgb(0, 0, 0);
        std::vector<POINT> box = Box(0, 0, 10, 20);
        EXPECT_EQ(device->FindBottom()->FillPolygonSolid(box.data(), 4, &black), kUdxOk);
        UdxDestroyDevice(device);
        EXPECT_EQ(desc.image, theirs);
        ColorRecord left, right;
        RasterGetPixel(&left, theirs, 5, 10);
        RasterGetPixel(&right, theirs, 15, 10);
        // The first channel exists in all three types, so it is enough to tell black from white.
        EXPECT_EQ(left.value[0], 0) << type;
        EXPECT_NE(right.value[0], 0) << type;
        RasterImageFree(theirs);
    }
    RasterPalette* palette = RasterPaletteCreate(kPaletteStd16, 16);
    StdPaletteBuild16(palette);
    RasterImage* indexed = RasterImageCreateIndexed(palette, 8, 8, 8, 1, 0, 0);
    UdxDibDesc refused{};
    refused.image = indexed;
    refused.world = {0, 799, 799, 0};
    EXPECT_EQ(UdxCreateDevice(kUdxDib, &refused), nullptr);
    RasterImageFree(indexed);
    RasterPaletteFree(palette);

    // Sizes past the raster library's largest block make no device and leave no image.
    for (const auto& size : {std::pair{100000, 100000}, std::pair{INT32_MAX, 2}, std::pair{-5, 10}}) {
        // At 24 bits a row of INT32_MAX pixels needs some 6.4 billion bytes, more than 32 bits can
        // count, so a wrapped product could look small enough. The last pair covers a negative
        // width.
        UdxDibDesc desc = NewImageDesc(kDibFormatRgb, size.first, size.second);
        EXPECT_EQ(UdxCreateDevice(kUdxDib, &desc), nullptr) << size.first;
        EXPECT_EQ(desc.image, nullptr);
    }
    // A pattern whose tile maps past those limits is not rendered whole: its tile device holds a
    // pixel, and the parts that show are rendered when the tile is drawn.
    UdxDibDesc desc = NewImageDesc(kDibFormatRgb);
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    UdxFill fill{};
    fill.kind = kFillColorBitmap;
    fill.pattern.tile = {INT32_MAX, INT32_MAX, 0, 0, 0, 0};
    fill.pattern.area = {0, 1000, 1000, 0};
    UdxDevice* driver = device->FindBottom();
    // The fill is passed by address as a word, and the tile comes back as a word that must not be
    // 0. Detaching hands over the tile's image, which is then freed through the same driver,
    // before the device is destroyed.
    const UdxWord tile = driver->CreateTileDevice(reinterpret_cast<UdxWord>(&fill));
    ASSERT_NE(tile, 0u);
    auto* image = reinterpret_cast<RasterImage*>(driver->DetachTileImage(tile));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 1);
    EXPECT_EQ(image->height, 1);
    EXPECT_EQ(driver->FreeTileImage(reinterpret_cast<UdxWord>(image)), kUdxOk);
    UdxDestroyDevice(device);
    RasterImageFree(desc.image);
}

// An ellipse's path marks its closed figure on its start node, a rounded rectangle on its last
// node: both are filled, uniformly and by a fountain.
TEST_F(DibDeviceTest, EllipsesAndRoundedRectanglesAreFilledWhicheverNodeMarksTheClosedFigure) {
    // The fountain runs from (250, 200, 0) to (20, 0, 160), so no blend of its ends is white, and
    // a pixel that is not white must have been filled.
    const UdxFill fills[2] = {UniformFill(10, 20, 30),
                              FountainFill(kFountainLinear, 12, 0, RGB(250, 200, 0), RGB(20, 0, 160))};
    for (const UdxFill& fill : fills)
        for (const bool ellipse : {true, false}) {
            UdxDibDesc desc = NewImageDesc(kDibFormatRgb);
            UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
            ASSERT_NE(device, nullptr);
            const UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
            // Both figures are centred on pixel (50, 50) and are 80 pixels wide and high. (20, 50)
            // is 10 pixels inside the left edge, and (5, 5) is outside the bounds of 10 to 90.
            const WorldRect bounds{1000, 9000, 9000, 1000};
            EXPECT_EQ(ellipse
                          ? UdxEllipse(device, &style, 5000, 5000, 8000, 8000, 0, 0, 0, 0, &bounds, nullptr)
                          : UdxRectangle(device, &style, 5000, 5000, 8000, 8000, 800, 0, &bounds, nullptr),
                      kUdxOk);
            UdxDestroyDevice(device);
            EXPECT_NE(PixelOf(desc.image, 50, 50), RGB(255, 255, 255)) << fill.kind << ellipse;
            EXPECT_NE(PixelOf(desc.image, 20, 50), RGB(255, 255, 255)) << fill.kind << ellipse;
            EXPECT_EQ(PixelOf(desc.image, 5, 5), RGB(255, 255, 255)) << fill.kind << ellipse;
            RasterImageFree(desc.image);
        }
}
