// The same scenes drawn through the DIB raster device and the GDI device (and, where an item
// is about measuring, the bounding-box device), compared pixel by pixel. The two rasterise
// polygon edges by their own rules, so where a tolerance is stated it is "away from edges":
// only pixels whose 3 x 3 neighbourhood is of one colour in both pictures are compared.
#include "ps_test.h"
#include "udx_test.h"

#include "udxbounds.h"
#include "udxdib.h"
#include "udxpath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <tuple>

namespace {

using Scene = std::function<void(UdxFront*)>;

struct Picture {
    int width, height;
    std::vector<COLORREF> pixels; // top row first

    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int Count(const std::function<bool(COLORREF)>& which) const {
        return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), which));
    }
    // The bounding box of the pixels that are not white, in pixels (y downwards); empty: -1s.
    RECT Inked() const {
        RECT r{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != RGB(255, 255, 255)) {
                    r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x), r.bottom = std::max<LONG>(r.bottom, y);
                }
        return r;
    }
};

// The scene on a GDI device over a white memory context, world y up, `unit` world units a pixel.
Picture ThroughGdi(int width, int height, int unit, const Scene& scene) {
    return {width, height, GdiScenePixels(width, height, unit, scene)};
}

// The same scene on a DIB device of a new RGB image with the same mapping.
Picture ThroughDib(int width, int height, int unit, const Scene& scene) {
    return {width, height, DibScenePixels(width, height, unit, scene)};
}

using Path = TestPath;

// A closed box between two world corners.
Path Box(POINT a, POINT b) {
    Path p;
    p.Move(a, true).Line({b.x, a.y}).Line(b).Line({a.x, b.y}).Line(a).Close();
    return p;
}

// The extent of an outlined path as the bounding-box device measures it (what writers store).
WorldRect Measured(const Path& path, const UdxOutline& pen) {
    UdxBoundsDevice bounds;
    UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
    const WorldRect box = path.Bounds();
    WorldRect extent{};
    EXPECT_EQ(bounds.PolyCurve(&style, path.Count(), path.points.data(), path.types.data(), &box, &extent),
              kUdxOk);
    return extent;
}

// World point of a pixel corner (y downwards) on a picture `height` pixels high.
POINT At(double x, double y, int unit, int height) {
    return {static_cast<LONG>(std::lround(x * unit)), static_cast<LONG>(std::lround((height - y) * unit))};
}

class CrossDeviceTest : public StartedEngineTest {};

// --- images --------------------------------------------------------------------------------------

// An image of w x h pixels of distinct colours.
NamedImage* Checks(int w, int h, RasterImage** pixels) {
    *pixels = RasterImageCreate(RIMG_RGB24, w, h, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = RasterImagePixelAddress(*pixels, x, y);
            p[0] = static_cast<uint8_t>(40 + 60 * x), p[1] = static_cast<uint8_t>(40 + 70 * y), p[2] = 200;
        }
    return NamedImageFromRasterImage(*pixels);
}

} // namespace

// An image magnified onto the device lands on the same device pixels on both devices: the DIB
// device's tenth of a pixel is a tenth of a device pixel, never of an image pixel (8 device
// pixels for a 2 x 2 image shown 1.6 inches wide at 100 dpi).
TEST_F(CrossDeviceTest, MagnifiedImagesLandOnTheSamePixels) {
    struct Case {
        int imageW, imageH;
        double left, top, right, bottom; // device pixels
    } cases[] = {{2, 2, 20, 20, 180, 180}, {3, 2, 13.5, 31.25, 124.75, 101.5}, {5, 7, 0, 0, 200, 200}};
    constexpr int kUnit = 2540; // 100 dpi
    for (const Case& c : cases) {
        RasterImage* pixels = nullptr;
        NamedImage* image = Checks(c.imageW, c.imageH, &pixels);
        const POINT lt = At(c.left, c.top, kUnit, 200), rb = At(c.right, c.bottom, kUnit, 200);
        const WorldRect rect{lt.x, lt.y, rb.x, rb.y};
        const Scene scene = [&](UdxFront* device) {
            EXPECT_EQ(UdxDrawImage(device, nullptr, image, 3, &rect, nullptr, &rect, 0, 0), kUdxOk);
        };
        const Picture dib = ThroughDib(200, 200, kUnit, scene), gdi = ThroughGdi(200, 200, kUnit, scene);
        int compared = 0;
        EXPECT_EQ(DifferencesAwayFromEdges(dib.pixels, gdi.pixels, 200, 200, &compared), 0) << c.imageW;
        EXPECT_GT(compared, 200 * 200 / 4) << c.imageW;
        NamedImageRelease(image);
        RasterImageFree(pixels);
    }
}

// --- outlines ----------------------------------------------------------------------------------

// Thick corners of every sharpness join alike on both devices: a miter up to the miter limit of
// 10, a bevel beyond it and for bevel joins; and the bounding-box device reports what is drawn.
TEST_F(CrossDeviceTest, CornersJoinAlikeAndTheBoundsAreWhatIsDrawn) {
    constexpr int kUnit = 100, kW = 220, kH = 160;
    struct Case {
        int join;
        double degrees; // between the two pieces
    } cases[] = {{0, 90}, {0, 30}, {0, 14}, {0, 8}, {0, 2}, {1, 25}, {2, 60}, {2, 5}};
    for (const Case& c : cases) {
        const double a = c.degrees * M_PI / 180;
        Path path;
        path.Move(At(20, 80, kUnit, kH)).Line(At(110, 80, kUnit, kH));
        path.Line(At(110 - 60 * std::cos(a), 80 + 60 * std::sin(a), kUnit, kH));
        UdxOutline pen = SolidPen(8 * kUnit, 0, 0, 160);
        pen.join = static_cast<uint16_t>(c.join);
        const Scene scene = [&](UdxFront* device) { DrawTestPath(device, path, nullptr, &pen); };
        const Picture dib = ThroughDib(kW, kH, kUnit, scene), gdi = ThroughGdi(kW, kH, kUnit, scene);
        int compared = 0;
        EXPECT_EQ(DifferencesAwayFromEdges(dib.pixels, gdi.pixels, kW, kH, &compared), 0)
            << c.join << " at " << c.degrees;
        // A pixel more along a side would differ along the side (the long slanted edges of the
        // sharpest corners round apart in runs).
        if (c.degrees >= 25)
            EXPECT_LE(LongestDifferingRun(dib.pixels, gdi.pixels, kW, kH), 3)
                << c.join << " at " << c.degrees;
        // The extent the writers measure holds what both devices draw, and reaches at most a
        // pixel further, but for a sharp miter's point, too thin to hold a pixel's centre for
        // its last two pixels.
        const WorldRect extent = Measured(path, pen);
        const double reach = c.join == 0 && c.degrees < 45 ? 3 : 1;
        for (const Picture* p : {&dib, &gdi}) {
            const RECT inked = p->Inked();
            const double right = extent.right / double(kUnit), top = kH - extent.top / double(kUnit),
                         bottom = kH - extent.bottom / double(kUnit);
            const std::string what = std::to_string(c.join) + " at " + std::to_string(c.degrees);
            EXPECT_GE(right, inked.right + 1 - 0.5) << what;
            EXPECT_LE(right, inked.right + 1 + reach) << what;
            EXPECT_LE(top, inked.top + 0.5) << what;
            EXPECT_GE(top, inked.top - reach) << what;
            EXPECT_GE(bottom, inked.bottom + 1 - 0.5) << what;
            EXPECT_LE(bottom, inked.bottom + 1 + reach) << what;
        }
    }
}

// A thin dashed outline (a screen pen of a few pixels) shows its gaps as the DIB device shows
// them: the pen's ends are cut as the outline's butt caps ask, not rounded half a pen width into
// every gap.
TEST_F(CrossDeviceTest, ThinDashedOutlinesShowTheirGaps) {
    constexpr int kUnit = 100, kW = 200, kH = 60;
    Path line;
    line.Move(At(10, 30, kUnit, kH)).Line(At(190, 30, kUnit, kH));
    UdxOutline pen = SolidPen(3 * kUnit, 0, 0, 0);
    pen.flags = kOutlineDashed;
    pen.dashCount = 2;
    pen.dashes[0] = 2;
    pen.dashes[1] = 2;
    const Scene scene = [&](UdxFront* device) { DrawTestPath(device, line, nullptr, &pen); };
    const Picture dib = ThroughDib(kW, kH, kUnit, scene), gdi = ThroughGdi(kW, kH, kUnit, scene);
    auto inked = [](const Picture& p, int x) {
        for (int y = 26; y <= 34; ++y)
            if (p.At(x, y) != RGB(255, 255, 255)) return true;
        return false;
    };
    // Column by column along the line: the dashes stand where the DIB device's hairline dashes
    // stand (but for a pixel at either end), and the GDI device leaves at least as many columns
    // blank (the DIB hairline's ends reach one pixel further).
    int dibBlank = 0, gdiBlank = 0;
    for (int x = 12; x < 188; ++x) {
        dibBlank += !inked(dib, x);
        gdiBlank += !inked(gdi, x);
        if (inked(dib, x - 1) && inked(dib, x) && inked(dib, x + 1)) {
            EXPECT_TRUE(inked(gdi, x)) << x;
        }
    }
    EXPECT_GT(dibBlank, (188 - 12) / 4);
    EXPECT_GE(gdiBlank, dibBlank);
}

// --- shapes as large as the world --------------------------------------------------------------

// A square of +-2147483000 world units covers every page: filled uniformly or with any fountain,
// and crossed by a thick line, it fills the page on both devices, and alike.
TEST_F(CrossDeviceTest, ShapesCoveringTheWorldFillThePage) {
    constexpr int kUnit = 2540, kW = 100, kH = 100;
    constexpr int32_t kEdge = 2147483000;
    const Path square = Box({-kEdge, -kEdge}, {kEdge, kEdge});
    Path across;
    across.Move({-kEdge, 127000}).Line({kEdge, 127000});
    UdxOutline thick = SolidPen(10 * kUnit, 0, 120, 0);
    struct Case {
        const char* name;
        UdxFill fill;
    } cases[] = {{"uniform", UniformFill(200, 0, 0)},
                 {"linear", FountainFill(kFountainLinear, 12, 30000000, RGB(255, 0, 0), RGB(0, 0, 255))},
                 {"radial", FountainFill(kFountainRadial, 12, 0, RGB(255, 0, 0), RGB(0, 0, 255))},
                 {"conical", FountainFill(kFountainConical, 12, 30000000, RGB(255, 0, 0), RGB(0, 0, 255))},
                 {"square", FountainFill(kFountainSquare, 12, 30000000, RGB(255, 0, 0), RGB(0, 0, 255))}};
    for (const Case& c : cases) {
        const Scene scene = [&](UdxFront* device) {
            DrawTestPath(device, square, &c.fill, nullptr);
            DrawTestPath(device, across, nullptr, &thick);
        };
        const Picture dib = ThroughDib(kW, kH, kUnit, scene), gdi = ThroughGdi(kW, kH, kUnit, scene);
        auto white = [](COLORREF p) { return p == RGB(255, 255, 255); };
        EXPECT_EQ(dib.Count(white), 0) << c.name;
        EXPECT_EQ(gdi.Count(white), 0) << c.name;
        EXPECT_EQ(gdi.At(50, 50), RGB(0, 120, 0)) << c.name;
        EXPECT_EQ(dib.At(50, 50), RGB(0, 120, 0)) << c.name;
        int compared = 0;
        EXPECT_EQ(DifferencesAwayFromEdges(dib.pixels, gdi.pixels, kW, kH, &compared), 0) << c.name;
        if (c.fill.kind == kFillUniform) EXPECT_LE(LongestDifferingRun(dib.pixels, gdi.pixels, kW, kH), 3);
        EXPECT_GT(compared, kW * kH / 2) << c.name;
    }
    // The cone's apex is on the page: it shows several wedges, not one flat colour.
    const UdxFill cone = cases[3].fill;
    const Picture dib =
        ThroughDib(kW, kH, kUnit, [&](UdxFront* device) { DrawTestPath(device, square, &cone, nullptr); });
    EXPECT_GT(std::set<COLORREF>(dib.pixels.begin(), dib.pixels.end()).size(), 2u);
}

// --- pattern fills -------------------------------------------------------------------------------

namespace {

// A vector pattern over the area {0, 1000, 1000, 0}: magenta in its left-bottom quarter.
int DrawQuarter(UdxDevice* target, int, void*) {
    UdxFill magenta = UniformFill(255, 0, 255);
    UdxStyle style{&magenta, nullptr, nullptr, nullptr, nullptr};
    const Path quarter = Box({0, 0}, {500, 500});
    const WorldRect bounds = quarter.Bounds();
    UdxPolyCurve(static_cast<UdxFront*>(target), &style, quarter.Count(), quarter.points.data(),
                 quarter.types.data(), &bounds, nullptr);
    return 1;
}

UdxFill QuarterPattern(int32_t tile) {
    UdxFill fill{};
    fill.kind = kFillVector;
    fill.pattern.pattern = 1;
    fill.pattern.tile = {tile, tile, 0, 0, 0, 0};
    fill.pattern.area = {0, 1000, 1000, 0};
    return fill;
}

// The scene with the pattern callback installed on the device.
Scene WithPattern(const Scene& scene) {
    return [scene](UdxFront* device) {
        UdxCallbackSet set{};
        set.pattern = DrawQuarter;
        UdxExchangeCallbacks(device, &set, nullptr);
        scene(device);
    };
}

} // namespace

// Repeated tiles meet without seams: a quarter of the area is magenta on both devices (cells
// wider than their step would show each tile's edge twice), and the two agree away from edges.
TEST_F(CrossDeviceTest, VectorPatternTilesMeetWithoutSeams) {
    constexpr int kUnit = 100, kW = 160, kH = 160;
    for (int tilePixels : {16, 20, 24}) {
        const UdxFill fill = QuarterPattern(tilePixels * kUnit);
        const Path shape = Box(At(0, 0, kUnit, kH), At(160, 160, kUnit, kH));
        const Scene scene =
            WithPattern([&](UdxFront* device) { DrawTestPath(device, shape, &fill, nullptr); });
        const Picture dib = ThroughDib(kW, kH, kUnit, scene), gdi = ThroughGdi(kW, kH, kUnit, scene);
        auto magenta = [](COLORREF p) { return p == RGB(255, 0, 255); };
        EXPECT_NEAR(dib.Count(magenta) / double(kW * kH), 0.25, 0.02) << tilePixels;
        EXPECT_NEAR(gdi.Count(magenta) / double(kW * kH), 0.25, 0.02) << tilePixels;
        int compared = 0;
        EXPECT_EQ(DifferencesAwayFromEdges(dib.pixels, gdi.pixels, kW, kH, &compared), 0) << tilePixels;
        EXPECT_LE(LongestDifferingRun(dib.pixels, gdi.pixels, kW, kH), 3) << tilePixels;
        EXPECT_GT(compared, kW * kH / 3) << tilePixels;
    }
}

// A one-bit bitmap pattern stands the same way up and starts at the same place on both devices:
// a bitmap of bars along its left side and its top rows (stored bottom row first) in 16-pixel
// cells, moved right and down by the origin offsets.
TEST_F(CrossDeviceTest, BitmapPatternsStandUprightAndFollowTheirOffsets) {
    constexpr int kUnit = 100, kW = 96, kH = 64;
    const MemHandle bitmap = MonoBlock(8, 8, [](int x, int y) { return x < 2 || y < 3; });
    const COLORREF yellow = RGB(255, 255, 0), blue = RGB(0, 0, 255);
    const struct {
        int16_t xOffset, yOffset;
        int left, top; // the pixel where the cells' corners land
    } cases[] = {{0, 0, 0, 0}, {25, 0, 4, 0}, {0, 50, 0, 8}, {75, 25, 12, 4}};
    for (const auto& c : cases) {
        UdxFill mono{};
        mono.kind = kFillMonoBitmap1;
        mono.mono.bitmap = bitmap;
        mono.mono.tile = {16 * kUnit, 16 * kUnit, c.xOffset, c.yOffset, 0, 0};
        mono.mono.first = UniformFill(255, 255, 0).uniform.colour;
        mono.mono.second = UniformFill(0, 0, 255).uniform.colour;
        const Path shape = Box(At(0, 0, kUnit, kH), At(kW, kH, kUnit, kH));
        const Scene scene = [&](UdxFront* device) { DrawTestPath(device, shape, &mono, nullptr); };
        const Picture dib = ThroughDib(kW, kH, kUnit, scene), gdi = ThroughGdi(kW, kH, kUnit, scene);
        EXPECT_EQ(dib.pixels, gdi.pixels) << c.xOffset << " " << c.yOffset;
        // In the cell at (left + 16, top + 16): the top bar is 6 rows, the left bar 4 columns.
        const int x = c.left + 16, y = c.top + 16;
        EXPECT_EQ(dib.At(x + 8, y + 2), blue) << c.xOffset << " " << c.yOffset;
        EXPECT_EQ(dib.At(x + 8, y + 7), yellow) << c.xOffset << " " << c.yOffset;
        EXPECT_EQ(dib.At(x + 1, y + 10), blue) << c.xOffset << " " << c.yOffset;
        EXPECT_EQ(dib.At(x + 5, y + 10), yellow) << c.xOffset << " " << c.yOffset;
        EXPECT_EQ(dib.At(x - 1, y + 10), yellow) << c.xOffset << " " << c.yOffset;
    }
    MemFree(bitmap);
}

// Tiles smaller than a device pixel are drawn a pixel a tile, as on the GDI device: a 1.6-inch
// square of 1-unit tiles (10^11 cells of their own size) is covered in the pattern's colours.
TEST_F(CrossDeviceTest, TilesBelowAPixelAreDrawnAPixelATile) {
    constexpr int kUnit = 2540, kW = 170, kH = 170;
    for (int32_t tile : {1, 25}) {
        const UdxFill fill = QuarterPattern(tile);
        const Path shape = Box(At(5, 5, kUnit, kH), At(165, 165, kUnit, kH));
        const Scene scene =
            WithPattern([&](UdxFront* device) { DrawTestPath(device, shape, &fill, nullptr); });
        const Picture dib = ThroughDib(kW, kH, kUnit, scene);
        const std::set<COLORREF> inside(dib.pixels.begin() + 20 * kW, dib.pixels.end() - 20 * kW);
        EXPECT_EQ(dib.At(2, 2), RGB(255, 255, 255)) << tile;
        EXPECT_EQ(dib.At(85, 85), dib.At(100, 120)) << tile;
        EXPECT_LE(inside.size(), 2u) << tile; // the pattern's pixel, and white outside the shape
    }
}

// Outlines as wide as the world range, with the widest nib a record can give, are measured by
// the bounding-box device and drawn on both devices without overflow (the sanitizers watch).
TEST_F(CrossDeviceTest, OutlinesOfTheLargestWidthsAreMeasuredAndDrawn) {
    constexpr int kUnit = 2540, kW = 60, kH = 60;
    Path line;
    line.Move(At(10, 30, kUnit, kH)).Line(At(50, 30, kUnit, kH)).Line(At(50, 10, kUnit, kH));
    struct Case {
        int32_t width;
        int16_t aspect;
        bool followsMatrix;
    } cases[] = {{INT32_MAX, 32767, false}, {INT32_MAX, 100, true}, {1 << 30, -32768, false}};
    for (const Case& c : cases) {
        UdxOutline pen = SolidPen(c.width, 0, 0, 0);
        pen.aspect = c.aspect;
        pen.nibAngle = 30000000;
        if (c.followsMatrix) {
            pen.flags |= kOutlineFollowsMatrix;
            TransfoIdentity(&pen.matrix);
            TransfoScaleAbout(&pen.matrix, 1000, 1000, 0, 0);
        }
        const WorldRect extent = Measured(line, pen);
        EXPECT_LT(extent.left, line.Bounds().left) << c.width;
        const Scene scene = [&](UdxFront* device) { DrawTestPath(device, line, nullptr, &pen); };
        const Picture dib = ThroughDib(kW, kH, kUnit, scene), gdi = ThroughGdi(kW, kH, kUnit, scene);
        EXPECT_EQ(dib.At(30, 30), RGB(0, 0, 0)) << c.width;
        EXPECT_EQ(gdi.At(30, 30), RGB(0, 0, 0)) << c.width;
    }
}

// A pattern of one-pixel tiles over a shape as large as the world is walked only where it shows.
TEST_F(CrossDeviceTest, PatternsOverTheWholeWorldAreWalkedWhereTheyShow) {
    constexpr int kUnit = 2540, kW = 50, kH = 50;
    constexpr int32_t kEdge = 2147483000;
    const Path square = Box({-kEdge, -kEdge}, {kEdge, kEdge});
    const UdxFill fill = QuarterPattern(kUnit);
    const Scene scene = WithPattern([&](UdxFront* device) { DrawTestPath(device, square, &fill, nullptr); });
    // Each device shows the one-pixel tile's colour everywhere.
    for (const Picture& p : {ThroughDib(kW, kH, kUnit, scene), ThroughGdi(kW, kH, kUnit, scene)})
        EXPECT_EQ(std::set<COLORREF>(p.pixels.begin(), p.pixels.end()).size(), 1u);
}

// --- text ----------------------------------------------------------------------------------------

namespace {

// One character in each 60-pixel cell of a line, filled black, through a device.
Scene Characters(const char* font, const std::vector<uint16_t>& codes, int unit, int height) {
    return [=](UdxFront* device) {
        TransfoMatrix identity;
        TransfoIdentity(&identity);
        std::vector<POINT> at;
        for (size_t k = 0; k < codes.size(); ++k)
            at.push_back(At(10 + 60.0 * k, 60, unit, height));
        const POINT low = At(0, height, unit, height), high = At(60.0 * codes.size() + 20, 0, unit, height);
        const WorldRect box{low.x, high.y, high.x, low.y};
        UdxFill black = UniformFill(0, 0, 0);
        UdxStyle style{&black, nullptr, nullptr, nullptr, nullptr};
        ASSERT_EQ(UdxBeginTextGroup(device, &style, &identity, &box), kUdxOk);
        ASSERT_EQ(UdxSetTextStyle(device, &style, TestFontIndex(font), kFontStyleNormal, 50 * unit, 0),
                  kUdxOk);
        ASSERT_EQ(UdxDrawChars(device, static_cast<int>(codes.size()), codes.data(), at.data()), kUdxOk);
        ASSERT_EQ(UdxEndTextGroup(device), kUdxOk);
    };
}

// The inked pixels of each 60-pixel cell.
std::vector<int> InkPerCell(const Picture& p, size_t cells) {
    std::vector<int> ink(cells);
    for (size_t k = 0; k < cells; ++k)
        for (int y = 0; y < p.height; ++y)
            for (int x = 10 + 60 * int(k); x < 70 + 60 * int(k); ++x)
                ink[k] += p.At(x, y) != RGB(255, 255, 255);
    return ink;
}

} // namespace

// Characters above 127 draw alike on every device as the font has them: bytes of the Windows
// character set, the same bytes widened with their sign, Unicode characters the set holds (as
// its bytes), characters the set lacks from the font's own glyphs; a character the font lacks
// draws nothing, never the character of its low byte.
TEST_F(CrossDeviceTest, CharactersAbove127DrawAsTheFontHasThem) {
    constexpr int kUnit = 100, kH = 80;
    struct Case {
        const char* font;
        std::vector<uint16_t> codes, same; // `same` draws what `codes` should
    } cases[] = {
        {"Arial", {0xE9, 0xFFE9, 0xFFA3, 0x20AC, 0x0160, 0x2019}, {0xE9, 0xE9, 0xA3, 0x80, 0x8A, 0x92}},
        {"Times New Roman", {0x0141, 0x0142, 0x4E00, 'L'}, {0x0141, 0x0142, ' ', 'L'}},
    };
    for (const Case& c : cases) {
        const int w = 60 * static_cast<int>(c.codes.size()) + 20;
        const Picture dib = ThroughDib(w, kH, kUnit, Characters(c.font, c.codes, kUnit, kH));
        const Picture gdi = ThroughGdi(w, kH, kUnit, Characters(c.font, c.codes, kUnit, kH));
        const Picture expected = ThroughDib(w, kH, kUnit, Characters(c.font, c.same, kUnit, kH));
        EXPECT_EQ(dib.pixels, expected.pixels) << c.font;
        EXPECT_EQ(gdi.pixels, dib.pixels) << c.font;
        const std::vector<int> ink = InkPerCell(dib, c.codes.size());
        for (size_t k = 0; k < c.codes.size(); ++k)
            EXPECT_EQ(ink[k] > 0, c.same[k] != ' ') << c.font << " " << c.codes[k];
    }
    // L with stroke is a glyph of its own, not the L of its low byte's neighbour or the A of 0x41.
    const Picture stroke = ThroughDib(140, kH, kUnit, Characters("Arial", {0x0141, 'L'}, kUnit, kH));
    int differ = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 60; ++x)
            differ += stroke.At(10 + x, y) != stroke.At(70 + x, y);
    EXPECT_GT(differ, 20);
}

// A reference that maps nothing and answers the threshold a bounds device takes by itself.
class PlainReference : public UdxDevice {
  public:
    void WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) override {
        std::copy(in, in + count, out);
    }
    int GetCurveTextThreshold() override { return 8; }
};

// A bounds device without a reference decides thick and thin outlines without asking itself
// for the mapping: it measures every outline as one over a reference that maps nothing.
TEST(BoundsMeasure, WithoutAReferenceOutlinesMeasureAsOverAPlainOne) {
    std::mt19937 random(77);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    PlainReference plain;
    UdxBoundsDevice alone, referred(&plain);
    int thick = 0, thin = 0;
    for (int round = 0; round < 3000; ++round) {
        UdxOutline outline{};
        outline.flags = kOutlineSolid | (pick(5) == 0 ? kOutlineDashed : 0);
        // Widths about the threshold, where thick and thin part.
        outline.width = 1 + pick(16);
        outline.aspect = 30 + pick(200);
        outline.cap = static_cast<uint16_t>(pick(3));
        outline.join = static_cast<uint16_t>(pick(3));
        outline.dashCount = 2;
        outline.dashes[0] = 1 + pick(5);
        outline.dashes[1] = 1 + pick(5);
        if (pick(3) == 0) {
            const double angle = pick(360) * 3.14159265358979 / 180;
            outline.flags |= kOutlineFollowsMatrix;
            outline.matrix = {std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0};
        }
        WorldPoint points[4];
        PathNodeType types[4] = {kNodeStart, kNodeLine, kNodeLine, kNodeLine};
        for (WorldPoint& p : points)
            p = {pick(400) - 200, pick(400) - 200};
        if (pick(2)) types[3] = static_cast<PathNodeType>(kNodeLine | kNodeClose);
        const WorldRect bounds = {-200, 200, 200, -200};
        UdxStyle style{nullptr, &outline, nullptr, nullptr, nullptr};
        WorldRect a, b;
        ASSERT_EQ(alone.PolyCurve(&style, 4, points, types, &bounds, &a), 0);
        ASSERT_EQ(referred.PolyCurve(&style, 4, points, types, &bounds, &b), 0);
        ASSERT_EQ(std::tie(a.left, a.top, a.right, a.bottom), std::tie(b.left, b.top, b.right, b.bottom))
            << "round " << round;
        (UdxOutlineIsThick(&plain, -1, &outline) ? thick : thin) += 1;
    }
    EXPECT_GT(thick, 500);
    EXPECT_GT(thin, 500);
}

// A bounding-box device that counts the shapes the outline emulation hands it and keeps the
// box of every one of them.
class CountingBounds : public UdxBoundsDevice {
  public:
    int shapes = 0;
    WorldRect box{INT_MAX, INT_MIN, INT_MIN, INT_MAX};
    int FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) override {
        Count(points, count);
        return UdxBoundsDevice::FillPolygonSolid(points, count, colour);
    }
    int PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour) override {
        Count(points, count);
        return UdxBoundsDevice::PolylineSolid(points, count, colour);
    }

  private:
    void Count(const WorldPoint* points, int count) {
        ++shapes;
        for (int i = 0; i < count; ++i) {
            box.left = std::min(box.left, points[i].x), box.right = std::max(box.right, points[i].x);
            box.bottom = std::min(box.bottom, points[i].y), box.top = std::max(box.top, points[i].y);
        }
    }
};

// Measuring a dashed outline (what a writer does for every object it stores) gives the extent
// of every dash, but walks only the first and last stretches of a long straight piece: a line
// across the whole world costs a few hundred shapes, not one for every dash.
TEST_F(CrossDeviceTest, ADashedOutlineIsMeasuredByTheEndsOfItsPieces) {
    const struct {
        int32_t width;
        uint16_t cap;
        POINT from, to;
        bool walkedWhole; // short enough to compare with the walk of every dash
    } cases[] = {
        {300, 1, {1000, 500}, {400000, 500}, true}, // thick, round caps
        {300, 2, {0, 0}, {300000, -200000}, true},  // thick, square caps, slanted
        {4, 0, {-1000, 7}, {-90000, 7}, true},      // thin
        {300, 1, {0, 0}, {2147483647, 0}, false},   // as long as the world
        {4, 0, {50, 50}, {-2147483647 - 1, 2147483000}, false},
    };
    for (const auto& c : cases) {
        UdxOutline pen = SolidPen(c.width, 0, 0, 0);
        pen.flags = kOutlineDashed;
        pen.cap = c.cap;
        pen.dashCount = 2;
        pen.dashes[0] = 2;
        pen.dashes[1] = 1;
        Path line;
        line.Move(c.from).Line(c.to);
        const WorldRect bounds = line.Bounds();
        UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
        CountingBounds measured;
        WorldRect extent{};
        ASSERT_EQ(
            measured.PolyCurve(&style, line.Count(), line.points.data(), line.types.data(), &bounds, &extent),
            kUdxOk);
        EXPECT_EQ(extent.left, measured.box.left) << c.to.x;
        EXPECT_EQ(extent.right, measured.box.right) << c.to.x;
        EXPECT_LT(measured.shapes, 1000) << c.to.x;
        if (c.walkedWhole) {
            CountingBounds walked;
            ASSERT_EQ(
                UdxRenderOutline(&walked, line.types.data(), line.points.data(), line.Count(), &pen, 1, 450),
                1);
            EXPECT_GT(walked.shapes, measured.shapes) << c.to.x;
            EXPECT_EQ(std::tie(extent.left, extent.top, extent.right, extent.bottom),
                      std::tie(walked.box.left, walked.box.top, walked.box.right, walked.box.bottom))
                << c.to.x;
        } else {
            // The far end is reached: the last dash ends within a round of the pattern.
            const int64_t reached = c.to.x > 0 ? extent.right : -int64_t{extent.left};
            EXPECT_GT(reached, std::llabs(int64_t{c.to.x}) - 4 * c.width * 16);
        }
    }
}

// Round dash ends and round joins that fall within what a measure already holds are not
// flattened, and the measure is still the box of every shape the walk draws: curves and corners,
// pens wide against the path (ends piled on ends) and thin ones, near the ends of the world.
TEST_F(CrossDeviceTest, RoundEndsOfADashedOutlineAreMeasuredAsDrawn) {
    auto circle = [](POINT c, int32_t size) {
        Path p;
        p.points.resize(kUdxEllipseNodes);
        p.types.resize(kUdxEllipseNodes);
        const int n = UdxEllipseToPath(c.x, c.y, size, size, 0, 0, 0, 0, 1, 0, 0, kUdxEllipseNodes,
                                       p.points.data(), p.types.data());
        p.points.resize(n);
        p.types.resize(n);
        return p;
    };
    Path zigzag;
    zigzag.Move({0, 0}).Line({4000, 3000}).Line({8000, -500}).Line({9000, 6000}).Line({-2000, 1000});
    Path farZigzag;
    farZigzag.Move({2147480000, -2147480000}).Line({2147482000, -2147470000}).Line({2147470000, -2147475000});
    const struct {
        const char* name;
        Path path;
        int32_t width;
        uint16_t join;
        std::vector<uint16_t> dashes;
    } cases[] = {
        {"circle, wide pen", circle({5000, 5000}, 3000), 900, 1, {1, 1}},
        {"circle, thin dashes", circle({-7000, 100}, 20000), 120, 0, {3, 1, 0, 2}},
        {"zigzag", zigzag, 400, 1, {2, 1}},
        {"zigzag, dots", zigzag, 250, 2, {0, 1}},
        {"at the world's corner", farZigzag, 700, 1, {1, 2}},
    };
    for (const auto& c : cases) {
        UdxOutline pen = SolidPen(c.width, 0, 0, 0);
        pen.flags = kOutlineDashed;
        pen.cap = 1;
        pen.join = c.join;
        pen.dashCount = static_cast<uint16_t>(c.dashes.size());
        std::copy(c.dashes.begin(), c.dashes.end(), pen.dashes);
        const WorldRect bounds = c.path.Bounds();
        UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
        CountingBounds measured, walked;
        WorldRect extent{};
        ASSERT_EQ(measured.PolyCurve(&style, c.path.Count(), c.path.points.data(), c.path.types.data(),
                                     &bounds, &extent),
                  kUdxOk)
            << c.name;
        ASSERT_EQ(UdxRenderOutline(&walked, c.path.types.data(), c.path.points.data(), c.path.Count(), &pen,
                                   1, 450),
                  1)
            << c.name;
        EXPECT_LT(measured.shapes, walked.shapes) << c.name;
        EXPECT_EQ(std::tie(extent.left, extent.top, extent.right, extent.bottom),
                  std::tie(walked.box.left, walked.box.top, walked.box.right, walked.box.bottom))
            << c.name;
    }
}

namespace {

// An extent as a scope takes it in (corners in order: the empty box turns into the whole plane).
WorldRect HeldNormalised(WorldRect r) {
    return WorldRect{std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
                     std::min(r.top, r.bottom)};
}

// The union of two boxes, comparable as a whole.
auto HeldJoined(WorldRect a, WorldRect b) {
    return std::make_tuple(std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
                           std::min(a.bottom, b.bottom));
}

} // namespace

// A measure started from the box its caller keeps the union of extents in passes over what that
// box holds, and the union comes out as with the whole measure: pens of every join, cap and nib,
// curves, a spike near the miter limit, and boxes that hold all, part or none of the outline
// (each side in turn taken in by a unit, so a shape passed over that reached past it shows).
TEST_F(CrossDeviceTest, AMeasureFromAHeldBoxGivesTheSameUnion) {
    Path zigzag;
    zigzag.Move({0, 0}).Line({4000, 3000}).Line({8000, -500}).Line({9000, 6000}).Line({-2000, 1000});
    Path line, slant;
    line.Move({0, 0}).Line({10000, 0});
    slant.Move({0, 0}).Line({7000, 3000});
    Path spike; // a point of 12.5 degrees: mitred (the miter nine half widths long), within the limit
    spike.Move({0, 0}, true).Line({10000, 1100}).Line({0, 2200}).Close();
    Path drop; // a line, a curve and the closing line
    drop.Move({0, 0}, true).Line({3000, 0});
    drop.points.insert(drop.points.end(), {{6000, 0}, {6000, 5000}, {1000, 4000}});
    drop.types.insert(drop.types.end(), {kNodeControl, kNodeControl, kNodeCurve | kNodeClose});
    Path arch; // a shallow curve between two lines: its polygon alone reaches the top
    arch.Move({-3000, 0}).Line({0, 0});
    arch.points.insert(arch.points.end(), {{3000, 300}, {6000, 300}, {9000, 0}});
    arch.types.insert(arch.types.end(), {kNodeControl, kNodeControl, kNodeCurve});
    arch.Line({12000, 0});
    Path stuck; // every point in one place: nothing is stroked, the extent stays empty
    stuck.Move({500, 500}, true).Line({500, 500}).Line({500, 500}).Close();
    Path bars; // the upper bar lies within the lower one's ends: only its own reach shows on top
    bars.Move({0, 0}).Line({10000, 0}).Move({2000, 5000}).Line({8000, 5000});
    const struct {
        const char* name;
        const Path& path;
        int32_t width;
        uint16_t cap, join, aspect;
        bool dashed;
        bool sheared = false; // the nib follows a matrix that shears and stretches it
    } cases[] = {
        {"line, butt ends", line, 400, 0, 0, 100, false},
        {"line, square ends", line, 400, 2, 0, 100, false},
        {"slant, round ends", slant, 400, 1, 0, 100, false},
        {"zigzag, square ends, mitred", zigzag, 400, 2, 0, 100, false},
        {"zigzag, round", zigzag, 400, 1, 1, 100, false},
        {"zigzag, oval nib, bevelled", zigzag, 900, 1, 2, 30, false},
        {"zigzag, thin", zigzag, 4, 0, 0, 100, false},
        {"zigzag, dashed", zigzag, 300, 1, 1, 100, true},
        {"zigzag, dashed, square ends, mitred", zigzag, 300, 2, 0, 100, true},
        {"zigzag, thin, dashed", zigzag, 4, 0, 0, 100, true},
        {"drop, dashed, oval nib", drop, 500, 1, 2, 40, true},
        {"arch, dashed, sheared nib", arch, 600, 2, 0, 100, true, true},
        {"stuck, dashed", stuck, 400, 1, 0, 100, true},
        {"spike, mitred", spike, 300, 0, 0, 100, false},
        {"arch, butt ends", arch, 700, 0, 0, 100, false},
        {"drop, mitred", drop, 700, 0, 0, 100, false},
        {"drop, oval nib", drop, 700, 2, 1, 250, false},
        {"stuck", stuck, 400, 0, 0, 100, false},
        {"bars, butt ends", bars, 400, 0, 0, 100, false},
        {"bars, sheared nib", bars, 400, 0, 0, 100, false, true},
        {"zigzag, sheared nib, mitred", zigzag, 300, 2, 0, 100, false, true},
        {"drop, sheared oval nib, round", drop, 300, 1, 1, 40, false, true},
    };
    for (const auto& c : cases) {
        UdxOutline pen = SolidPen(c.width, 0, 0, 0);
        pen.cap = c.cap;
        pen.join = c.join;
        pen.aspect = c.aspect;
        pen.nibAngle = 30000000;
        if (c.sheared) {
            pen.flags |= kOutlineFollowsMatrix;
            TransfoIdentity(&pen.matrix);
            TransfoSetLinear(&pen.matrix, 1.5, 0.4, 1.1, 0.6);
        }
        if (c.dashed) {
            pen.flags = kOutlineDashed;
            pen.dashCount = 2;
            pen.dashes[0] = 2;
            pen.dashes[1] = 1;
        }
        UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
        const WorldRect bounds = c.path.Bounds();
        auto measure = [&](const WorldRect* held, int* shapes) {
            CountingBounds device;
            device.SetHeld(held);
            WorldRect extent{};
            EXPECT_EQ(device.PolyCurve(&style, c.path.Count(), c.path.points.data(), c.path.types.data(),
                                       &bounds, &extent),
                      kUdxOk)
                << c.name;
            if (shapes) *shapes = device.shapes;
            return extent;
        };
        const WorldRect exact = measure(nullptr, nullptr);
        const bool stroked = exact.left <= exact.right;
        const WorldRect whole = HeldNormalised(exact);
        const WorldRect e = stroked ? whole : bounds;
        std::vector<WorldRect> helds = {
            e,
            {e.left + 1, e.top, e.right, e.bottom},
            {e.left, e.top - 1, e.right, e.bottom},
            {e.left, e.top, e.right - 1, e.bottom},
            {e.left, e.top, e.right, e.bottom + 1},
            bounds,
            {-50, 50, 50, -50},
            {e.left + 9000000, e.top + 9000000, e.right + 9000000, e.bottom + 9000000}};
        for (const WorldRect& held : helds) {
            const WorldRect from = HeldNormalised(measure(&held, nullptr));
            EXPECT_EQ(HeldJoined(from, held), HeldJoined(whole, held))
                << c.name << " held " << held.left << " " << held.top << " " << held.right << " "
                << held.bottom;
        }
        // A box that holds everything with room to spare leaves nothing of a wide solid pen to walk.
        const WorldRect roomy = {e.left - 1000000, e.top + 1000000, e.right + 1000000, e.bottom - 1000000};
        int shapes = 0;
        measure(&roomy, &shapes);
        if (!c.dashed && c.width > 100 && stroked) EXPECT_EQ(shapes, 0) << c.name;
    }
}

// The same on random outlines: paths of lines and curves, open and closed, under solid and
// dashed pens of every cap, join and nib, measured whole and from boxes that cut into them or
// hold them all but a unit along one side.
TEST_F(CrossDeviceTest, RandomMeasuresFromAHeldBoxGiveTheSameUnion) {
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int round = 0; round < 300; ++round) {
        Path path;
        const int subpaths = 1 + next(2);
        for (int s = 0; s < subpaths; ++s) {
            path.Move({next(4000) - 2000, next(4000) - 2000}, next(2) == 0);
            for (int n = 1 + next(4); n-- > 0;) {
                if (next(3) == 0) {
                    for (int k = 0; k < 3; ++k)
                        path.points.push_back({next(4000) - 2000, next(4000) - 2000});
                    path.types.insert(path.types.end(), {kNodeControl, kNodeControl, kNodeCurve});
                } else {
                    path.Line({next(4000) - 2000, next(4000) - 2000});
                }
            }
            if (path.types[path.types.size() - 1] != 0 && next(3) == 0) path.Close();
        }
        UdxOutline pen = SolidPen(next(3) == 0 ? 2 + next(10) : 20 + next(400), 0, 0, 0);
        pen.cap = static_cast<uint16_t>(next(3));
        pen.join = static_cast<uint16_t>(next(3));
        pen.aspect = static_cast<uint16_t>(next(2) ? 100 : 30 + next(200));
        pen.nibAngle = next(360) * 1000000;
        if (next(2)) {
            pen.flags = kOutlineDashed;
            pen.dashCount = 1 + next(4);
            for (int k = 0; k < pen.dashCount; ++k)
                pen.dashes[k] = static_cast<uint16_t>(next(6));
        }
        UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
        const WorldRect bounds = path.Bounds();
        auto measure = [&](const WorldRect* held) {
            UdxBoundsDevice device;
            device.SetHeld(held);
            WorldRect extent{};
            EXPECT_EQ(device.PolyCurve(&style, path.Count(), path.points.data(), path.types.data(), &bounds,
                                       &extent),
                      kUdxOk);
            return extent;
        };
        const WorldRect whole = measure(nullptr);
        const bool stroked = whole.left <= whole.right;
        for (int k = 0; k < 8; ++k) {
            // A box over a random part of the outline's extent (or of its path where it strokes
            // nothing), or the path's box grown on each side by up to a few pen widths: about as
            // far as the outline reaches, so that one that holds it only nearly shows.
            const WorldRect e = stroked ? whole : bounds;
            const int32_t w = std::max(e.right - e.left, 1), h = std::max(e.top - e.bottom, 1);
            const int32_t left = e.left + next(w), bottom = e.bottom + next(h);
            const int32_t grow = 1 + 3 * pen.width;
            const WorldRect held = k % 2 ? WorldRect{left, bottom + next(h), left + next(w), bottom}
                                         : WorldRect{bounds.left - next(grow), bounds.top + next(grow),
                                                     bounds.right + next(grow), bounds.bottom - next(grow)};
            // An outline that strokes nothing still answers the empty box, whatever is held.
            EXPECT_EQ(HeldJoined(HeldNormalised(measure(&held)), held),
                      HeldJoined(HeldNormalised(whole), held))
                << "round " << round << " held " << k;
        }
        // Room to spare on three sides and a unit too little on the fourth: whatever reaches
        // that side (a miter's point of any sharpness, a cap, a dash) is measured, not passed over.
        const WorldRect e = HeldNormalised(whole);
        const int32_t room = 4 * pen.width;
        for (int side = 0; side < 4 && stroked; ++side) {
            WorldRect held{e.left - room, e.top + room, e.right + room, e.bottom - room};
            if (side == 0) held.left = e.left + 1;
            if (side == 1) held.top = e.top - 1;
            if (side == 2) held.right = e.right - 1;
            if (side == 3) held.bottom = e.bottom + 1;
            EXPECT_EQ(HeldJoined(HeldNormalised(measure(&held)), held), HeldJoined(e, held))
                << "round " << round << " side " << side;
        }
    }
}

// A dashed outline as long as the world draws, where it shows, the dashes of the same line cut
// short past the picture's edge, and costs the dashes that show: a device that shows only a
// window gets a few dozen dashes, not one for every dash along 2^31 units.
TEST_F(CrossDeviceTest, DashedOutlinesAsLongAsTheWorldDrawOnlyWhatShows) {
    constexpr int kUnit = 100, kW = 100, kH = 40;
    UdxOutline pen = SolidPen(3 * kUnit, 0, 0, 0);
    pen.flags = kOutlineDashed;
    pen.dashCount = 2;
    pen.dashes[0] = 2;
    pen.dashes[1] = 1;
    const struct {
        POINT from, farEnd, cut; // the line runs from `from` to `farEnd`; `cut` is past the edge
    } cases[] = {
        {{5 * kUnit, 20 * kUnit}, {2147483647, 20 * kUnit}, {200 * kUnit, 20 * kUnit}},
        {{50 * kUnit, 35 * kUnit}, {50 * kUnit, -2147483647 - 1}, {50 * kUnit, -100 * kUnit}},
    };
    for (const auto& c : cases) {
        Path huge, cut;
        huge.Move(c.from).Line(c.farEnd);
        cut.Move(c.from).Line(c.cut);
        for (auto through : {ThroughDib, ThroughGdi}) {
            const Picture drawn =
                through(kW, kH, kUnit, [&](UdxFront* d) { DrawTestPath(d, huge, nullptr, &pen); });
            const Picture expected =
                through(kW, kH, kUnit, [&](UdxFront* d) { DrawTestPath(d, cut, nullptr, &pen); });
            EXPECT_EQ(drawn.pixels, expected.pixels) << c.farEnd.x << " " << c.farEnd.y;
            EXPECT_GT(drawn.Count([](COLORREF p) { return p == RGB(0, 0, 0); }), 50);
        }
        // A client that strokes nothing itself and shows the picture's area only.
        struct Counts {
            int shapes = 0;
        } counts;
        UdxClientCallbacks client{};
        client.user = &counts;
        client.queryCapability = [](void*, int code, const void*) { return code == kCapClipStack ? 1 : 0; };
        client.beginGroup = [](void*) { return 0; };
        client.endGroup = [](void*) { return 0; };
        client.isRectVisible = [](void*, const WorldRect* r) {
            const WorldRect shown{0, kH * kUnit, kW * kUnit, 0};
            return std::max(r->left, r->right) >= shown.left && std::min(r->left, r->right) <= shown.right &&
                           std::max(r->top, r->bottom) >= shown.bottom &&
                           std::min(r->top, r->bottom) <= shown.top
                       ? 1
                       : 0;
        };
        client.fillPolygonSolid = [](void* u, const WorldPoint*, int, const ColorRecord*) {
            ++static_cast<Counts*>(u)->shapes;
            return 0;
        };
        client.polylineSolid = client.fillPolygonSolid;
        UdxFront* device = UdxCreateDevice(kUdxCallback, &client);
        ASSERT_NE(device, nullptr);
        DrawTestPath(device, huge, nullptr, &pen);
        UdxDestroyDevice(device);
        EXPECT_GT(counts.shapes, 5);
        EXPECT_LT(counts.shapes, 1000);
    }
}
