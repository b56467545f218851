// Every device the same: one scene drawn by the DIB device, the GDI device on a memory context,
// the GDI printer device on a printer context and the PostScript device (its page rendered by
// Ghostscript), all at 100 dpi with world (0, 0) at the bottom-left pixel corner, compared pixel
// for pixel wherever no picture has an edge (a pixel whose 3 x 3 neighbourhood is even in both).
// Rotated images, the pixel rule of fills, clips and outlines, one-bit images in the style's
// colours, patterns under a rotated transform, zero-length strokes and negative sizes.
#include "ps_test.h"
#include "udx_test.h"

#include "udxbounds.h"
#include "udxdib.h"
#include "udxpath.h"
#include "win32/standin.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

namespace {

constexpr int kUnit = 2540; // world units a pixel: 100 dpi
constexpr int kDpi = 100;

using Scene = std::function<void(UdxFront*)>;

// Pixels as RGB, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;

    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int Count(COLORREF colour) const {
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
    // The box of the pixels of `colour` (right and bottom exclusive); empty: all 0.
    RECT Box(COLORREF colour) const {
        RECT r{width, height, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) == colour) {
                    r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r.right ? r : RECT{0, 0, 0, 0};
    }
};

// World point of a pixel corner (y downwards) on a picture `height` pixels high.
POINT At(double x, double y, int height) {
    return {static_cast<LONG>(std::lround(x * kUnit)), static_cast<LONG>(std::lround((height - y) * kUnit))};
}

Picture ThroughDib(int width, int height, const Scene& scene) {
    return {width, height, DibScenePixels(width, height, kUnit, scene)};
}

Picture ThroughGdi(int width, int height, const Scene& scene) {
    return {width, height, GdiScenePixels(width, height, kUnit, scene)};
}

// The printer device (type 16) of a plain job on a 100-dpi printer context.
Picture ThroughPrinter(int width, int height, const Scene& scene) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_PRINTQUALITY;
    mode.dmPrintQuality = kDpi;
    HDC dc = CreateDCA(nullptr, "File Printer", nullptr, &mode);
    EXPECT_NE(dc, nullptr);
    Picture p{width, height, {}};
    if (!dc) return p;
    CgiContext* context = CgiAttachDC(dc);
    MapWorldUp(context, kUnit, height);
    UdxGdiDesc desc = ScreenDescriptor(context);
    desc.visibleRect = {0, height * kUnit, width * kUnit, 0};
    PsJobState state{};
    PrintJob job{};
    job.gdi = &desc;
    job.state = &state;
    job.scaling[0] = job.scaling[1] = job.scaling[2] = 1;
    UdxPrinterHead head{&job, &desc};
    UdxFront* device = UdxCreateDevice(kUdxPrinter, &head);
    EXPECT_NE(device, nullptr);
    if (device) scene(device);
    UdxDestroyDevice(device);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
    DeleteDC(CgiDetachDC(context));
    return p;
}

// The PostScript page of the scene as Ghostscript renders it; width and height in pixels are
// multiples of 25 (whole points at 100 dpi).
Picture ThroughPostScript(int width, int height, const Scene& scene, const UdxCallbackSet& callbacks = {}) {
    CapturedJob c;
    c.job.callbacks = callbacks;
    UdxFront* device = UdxCreateDevice(kUdxPostScript, &c.job);
    EXPECT_NE(device, nullptr);
    if (device) scene(device);
    UdxDestroyDevice(device);
    std::vector<RenderedPage> pages;
    std::string log;
    const std::string content = c.Take();
    Picture p{width, height, {}};
    const bool rendered =
        RenderWithGhostscript(content, width * 72 / kDpi, height * 72 / kDpi, &pages, &log, "", kDpi);
    EXPECT_TRUE(rendered) << log << "\n" << content.substr(0, 3000);
    if (!rendered || pages.size() != 1 || pages[0].width != width || pages[0].height != height) {
        ADD_FAILURE() << "no page of " << width << " x " << height;
        p.pixels.assign(size_t(width) * height, RGB(255, 0, 255));
        return p;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* q = pages[0].At(x, y);
            p.pixels.push_back(RGB(q[0], q[1], q[2]));
        }
    return p;
}

struct Verdict {
    int compared = 0, differing = 0;
    int firstX = -1, firstY = -1;
};

// Pixels whose neighbourhood of `reach` pixels each way is even (within `tolerance` a channel) in
// both pictures are compared; those more than `tolerance` apart in a channel differ.
Verdict Compare(const Picture& a, const Picture& b, int tolerance, int reach) {
    auto alike = [tolerance](COLORREF p, COLORREF q) {
        return std::abs(GetRValue(p) - GetRValue(q)) <= tolerance &&
               std::abs(GetGValue(p) - GetGValue(q)) <= tolerance &&
               std::abs(GetBValue(p) - GetBValue(q)) <= tolerance;
    };
    auto even = [&](const Picture& p, int x, int y) {
        for (int v = y - reach; v <= y + reach; ++v)
            for (int u = x - reach; u <= x + reach; ++u)
                if (!alike(p.At(u, v), p.At(x, y))) return false;
        return true;
    };
    Verdict v;
    if (a.pixels.size() != b.pixels.size()) return {0, 1};
    for (int y = reach; y + reach < a.height; ++y)
        for (int x = reach; x + reach < a.width; ++x) {
            if (!even(a, x, y) || !even(b, x, y)) continue;
            ++v.compared;
            if (alike(a.At(x, y), b.At(x, y))) continue;
            if (!v.differing++) v.firstX = x, v.firstY = y;
        }
    return v;
}

enum Devices : unsigned { kDib = 1, kGdi = 2, kPrinter = 4, kPostScript = 8, kAll = 15 };

struct Judged {
    Picture dib, gdi, printer, ps;
};

struct JudgeOptions {
    unsigned devices = kAll;
    int tolerance = 40;
    int reach = 1; // 2 where a device draws an edge a pixel or two in by design
    UdxCallbackSet callbacks{};
};

// The scene on the chosen devices, each compared with the DIB device's picture (or, without it,
// with the GDI device's) away from edges: no pixel may differ, and most of the picture must be
// compared.
Judged Judge(const char* name, int width, int height, const Scene& scene, const JudgeOptions& o = {}) {
    const unsigned devices = o.devices;
    const UdxCallbackSet& callbacks = o.callbacks;
    SCOPED_TRACE(name);
    Judged j;
    auto withCallbacks = [&](UdxFront* device) {
        UdxCallbackSet set = callbacks;
        if (set.pattern || set.container) UdxExchangeCallbacks(device, &set, nullptr);
        scene(device);
    };
    if (devices & kDib) j.dib = ThroughDib(width, height, withCallbacks);
    if (devices & kGdi) j.gdi = ThroughGdi(width, height, withCallbacks);
    if (devices & kPrinter) j.printer = ThroughPrinter(width, height, withCallbacks);
    if (devices & kPostScript) j.ps = ThroughPostScript(width, height, scene, callbacks);
    const Picture& reference = devices & kDib ? j.dib : j.gdi;
    const struct {
        unsigned device;
        const char* what;
        const Picture& picture;
    } others[] = {{kGdi, "GDI", j.gdi}, {kPrinter, "printer", j.printer}, {kPostScript, "PostScript", j.ps}};
    for (const auto& other : others) {
        if (!(devices & other.device) || &other.picture == &reference) continue;
        const Verdict v = Compare(reference, other.picture, o.tolerance, o.reach);
        EXPECT_EQ(v.differing, 0) << other.what << " first at " << v.firstX << "," << v.firstY;
        EXPECT_GT(v.compared, width * height / 2) << other.what;
    }
    return j;
}

class CrossJudgeTest : public PsEngineTest {};

// --- rotated images ------------------------------------------------------------------------------

// An image of `size` pixels a side in smooth bands of colour, so that a misplaced piece shows
// away from edges, drawn 1:1 turned by `degrees` about its middle.
Scene TurnedImage(int size, double degrees, int pictureSide, RasterImage** pixels, NamedImage** image) {
    *pixels = RasterImageCreate(RIMG_RGB24, size, size, 0, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = RasterImagePixelAddress(*pixels, x, y);
            p[0] = static_cast<uint8_t>(x * 4 / size * 60 + 20);
            p[1] = static_cast<uint8_t>(y * 4 / size * 60 + 20);
            p[2] = 160;
        }
    *image = NamedImageFromRasterImage(*pixels);
    const double margin = (pictureSide - size) / 2.0;
    const POINT lb = At(margin, margin + size, pictureSide), rt = At(margin + size, margin, pictureSide);
    const WorldRect rect{lb.x, rt.y, rt.x, lb.y};
    TransfoMatrix placement;
    TransfoIdentity(&placement);
    TransfoRotateAbout(&placement, static_cast<int32_t>(degrees * 1000000), size * kUnit / 2,
                       size * kUnit / 2);
    NamedImage* drawn = *image;
    return [=](UdxFront* device) {
        EXPECT_EQ(UdxDrawImage(device, nullptr, drawn, 3, &rect, &placement, &rect, 0, 0), kUdxOk);
    };
}

} // namespace

// Rotated images of 100 and 300 pixels come out whole on every device: the GDI device's strips of
// a turned placement each draw the image part under them, with no white wedge and no piece moved.
TEST_F(CrossJudgeTest, RotatedImagesComeOutWholeOnEveryDevice) {
    for (int size : {100, 300}) {
        for (double degrees : {15.0, 40.0}) {
            const int side = size * 3 / 2 / 25 * 25 + 25;
            RasterImage* pixels = nullptr;
            NamedImage* image = nullptr;
            const Scene scene = TurnedImage(size, degrees, side, &pixels, &image);
            const std::string name = std::to_string(size) + " px at " + std::to_string(int(degrees));
            // The strip mask pulls a turned image's edge in by a pixel and a half.
            JudgeOptions options;
            options.reach = 2;
            const Judged j = Judge(name.c_str(), side, side, scene, options);
            // No white inside the turned square (its middle half), on any device.
            for (const Picture* p : {&j.dib, &j.gdi, &j.printer, &j.ps}) {
                int white = 0;
                for (int y = side / 2 - size / 4; y < side / 2 + size / 4; ++y)
                    for (int x = side / 2 - size / 4; x < side / 2 + size / 4; ++x)
                        white += p->At(x, y) == RGB(255, 255, 255);
                EXPECT_EQ(white, 0) << name;
            }
            NamedImageRelease(image);
            RasterImageFree(pixels);
        }
    }
}

// --- one pixel rule ------------------------------------------------------------------------------

namespace {

// A closed box between two pixel corners (y downwards) of a picture `height` pixels high.
TestPath PixelBox(double left, double top, double right, double bottom, int height) {
    TestPath p;
    p.Move(At(left, top, height), true)
        .Line(At(right, top, height))
        .Line(At(right, bottom, height))
        .Line(At(left, bottom, height))
        .Line(At(left, top, height))
        .Close();
    return p;
}

void Draw(UdxFront* device, const TestPath& path, const UdxFill* fill, const UdxOutline* outline) {
    UdxStyle style{fill, outline, nullptr, nullptr, nullptr};
    const WorldRect bounds = path.Bounds();
    EXPECT_EQ(
        UdxPolyCurve(device, &style, path.Count(), path.points.data(), path.types.data(), &bounds, nullptr),
        kUdxOk);
}

const COLORREF kWhite = RGB(255, 255, 255), kBlue = RGB(0, 0, 255), kRed = RGB(255, 0, 0);

} // namespace

// Fills cover the pixels whose centres they hold on every device: a rectangle of 0.70 x 0.50 inch
// is 70 x 50 pixels at 100 dpi, not a pixel more to the right or the top.
TEST_F(CrossJudgeTest, ARectangleCoversItsOwnPixelsOnEveryDevice) {
    constexpr int kW = 100, kH = 75;
    const TestPath box = PixelBox(10, 15, 80, 65, kH);
    const UdxFill blue = UniformFill(0, 0, 255);
    const Judged j = Judge("rectangle", kW, kH, [&](UdxFront* device) { Draw(device, box, &blue, nullptr); });
    for (const Picture* p : {&j.dib, &j.gdi, &j.printer, &j.ps}) {
        const RECT r = p->Box(kBlue);
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 15);
        EXPECT_EQ(r.right, 80);
        EXPECT_EQ(r.bottom, 65);
        EXPECT_EQ(p->Count(kBlue), 70 * 50);
    }
}

// A clip of 400 squares of 6 pixels lets through 6-pixel squares on every device.
TEST_F(CrossJudgeTest, AClipOfManySquaresLetsThroughSquaresOfTheirSize) {
    constexpr int kW = 200, kH = 200;
    TestPath squares;
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 20; ++column) {
            const TestPath one = PixelBox(2 + 10 * column, 2 + 10 * row, 8 + 10 * column, 8 + 10 * row, kH);
            squares.points.insert(squares.points.end(), one.points.begin(), one.points.end());
            squares.types.insert(squares.types.end(), one.types.begin(), one.types.end());
        }
    const TestPath page = PixelBox(0, 0, kW, kH, kH);
    const UdxFill red = UniformFill(255, 0, 0);
    const Scene scene = [&](UdxFront* device) {
        const ClipArea area = UdxPathClipArea(squares.Count(), squares.points.data(), squares.types.data());
        ASSERT_EQ(UdxAddClippingRegion(device, &area, 1), kUdxOk);
        Draw(device, page, &red, nullptr);
        EXPECT_EQ(UdxRemoveLastClippingRegion(device), kUdxOk);
    };
    const Judged j = Judge("many squares", kW, kH, scene);
    for (const Picture* p : {&j.dib, &j.gdi, &j.printer, &j.ps}) {
        EXPECT_EQ(p->Count(kRed), 400 * 36);
        EXPECT_EQ(p->At(7, 7), kRed);
        EXPECT_EQ(p->At(8, 8), kWhite);
        EXPECT_EQ(p->At(1, 1), kWhite);
    }
}

// A pen two pixels wide draws two pixels wide on every device, and thin dashes keep their gaps:
// along a dashed line the inked columns are the GDI device's, give or take a pixel at each end
// of a dash.
TEST_F(CrossJudgeTest, OutlinesAreAsWideAsTheirPenAndDashesKeepTheirGaps) {
    constexpr int kW = 200, kH = 100;
    const TestPath frame = PixelBox(20, 20, 180, 50, kH);
    TestPath line;
    line.Move(At(10, 80, kH)).Line(At(190, 80, kH));
    const UdxOutline two = SolidPen(2 * kUnit, 0, 0, 255);
    UdxOutline dashed = SolidPen(3 * kUnit, 255, 0, 0);
    dashed.flags = kOutlineDashed;
    dashed.dashCount = 2;
    dashed.dashes[0] = 2;
    dashed.dashes[1] = 2;
    const Judged j = Judge("outlines", kW, kH, [&](UdxFront* device) {
        Draw(device, frame, nullptr, &two);
        Draw(device, line, nullptr, &dashed);
    });
    for (const Picture* p : {&j.dib, &j.gdi, &j.printer, &j.ps}) {
        // Across the frame's left and top sides, in the middle of each.
        int across = 0, down = 0;
        for (int x = 10; x < 30; ++x)
            across += p->At(x, 35) == kBlue;
        for (int y = 10; y < 30; ++y)
            down += p->At(100, y) == kBlue;
        EXPECT_EQ(across, 2);
        EXPECT_EQ(down, 2);
    }
    auto inked = [](const Picture& p, int x) {
        for (int y = 74; y <= 86; ++y)
            if (p.At(x, y) != kWhite) return true;
        return false;
    };
    for (const Picture* p : {&j.dib, &j.printer, &j.ps}) {
        int blank = 0, gdiBlank = 0;
        for (int x = 15; x < 185; ++x) {
            blank += !inked(*p, x);
            gdiBlank += !inked(j.gdi, x);
        }
        EXPECT_NEAR(blank, gdiBlank, 12); // 14 gaps of 6 pixels
        EXPECT_GT(blank, 170 / 3);
    }
}

// --- one-bit images in the style's colours -------------------------------------------------------

namespace {

// A one-bit image of `size` pixels a side in 8 x 8 blocks of checks, drawn in the style's
// colours (yellow under it, its set bits blue) turned by `degrees` about its middle, with bounds
// that leave out its `cut` leftmost and lowest pixels (the placement works about the bounds'
// corner; only what is left shows).
Scene TurnedChecks(int size, double degrees, int cut, int side, RasterImage** bits, NamedImage** image) {
    *bits = RasterImageCreate(RIMG_BITS1, size, size, 0, 0);
    RasterImageFill(*bits, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x / 8 + y / 8) % 2) RasterImagePixelAddress(*bits, 0, y)[x / 8] |= uint8_t(0x80 >> (x % 8));
    *image = NamedImageFromRasterImage(*bits);
    const double margin = (side - size) / 2.0;
    const POINT lb = At(margin, margin + size, side), rt = At(margin + size, margin, side);
    const WorldRect rect{lb.x, rt.y, rt.x, lb.y};
    const WorldRect bounds{rect.left + cut * kUnit, rect.top, rect.right, rect.bottom + cut * kUnit};
    TransfoMatrix placement;
    TransfoIdentity(&placement);
    const int32_t middle = (size - cut) * kUnit / 2;
    TransfoRotateAbout(&placement, static_cast<int32_t>(degrees * 1000000), middle, middle);
    NamedImage* drawn = *image;
    return [=](UdxFront* device) {
        UdxFill under = UniformFill(255, 255, 0);
        UdxOutline pen = SolidPen(kUnit, 0, 0, 255);
        const UdxStyle style{&under, &pen, nullptr, nullptr, nullptr};
        EXPECT_EQ(UdxDrawImage(device, &style, drawn, 0, &rect, &placement, &bounds, 0, 0), kUdxOk);
    };
}

} // namespace

// A turned one-bit image lands in one place on every device: the style's fill under it and its
// set bits in the pen's colour, turned about the image's middle.
TEST_F(CrossJudgeTest, TurnedOneBitImagesLandInOnePlace) {
    const struct {
        double degrees;
        int cut;
    } cases[] = {{0, 0}, {30, 0}, {90, 0}, {30, 12}};
    for (const auto& c : cases) {
        constexpr int kSide = 100;
        RasterImage* bits = nullptr;
        NamedImage* image = nullptr;
        const Scene scene = TurnedChecks(48, c.degrees, c.cut, kSide, &bits, &image);
        JudgeOptions options;
        options.reach = 2;
        const std::string name =
            "one-bit at " + std::to_string(int(c.degrees)) + " cut " + std::to_string(c.cut);
        const Judged j = Judge(name.c_str(), kSide, kSide, scene, options);
        for (const Picture* p : {&j.dib, &j.gdi, &j.printer, &j.ps}) {
            // About half of what shows in each colour, nothing beyond it but the edge's pixels.
            const int side = 48 - c.cut, shown = side * side;
            const int blue = p->Count(kBlue), yellow = p->Count(RGB(255, 255, 0));
            EXPECT_GT(blue, shown / 3) << name;
            EXPECT_GT(yellow, shown / 3) << name;
            // (Ghostscript fills the pixels an edge passes within a third of a pixel of.)
            EXPECT_NEAR(blue + yellow, shown, 4 * side) << name;
        }
        NamedImageRelease(image);
        RasterImageFree(bits);
    }
}

// --- patterns under a turned transform -----------------------------------------------------------

// A one-bit bitmap pattern under a turned global transform lays the same cells on every device,
// without seams: the transform turns the shape and its cells alike.
TEST_F(CrossJudgeTest, BitmapPatternsUnderATurnedTransformLayTheSameCells) {
    constexpr int kSide = 150;
    const MemHandle bitmap = MonoBlock(8, 8, [](int x, int y) { return x < 4 || y < 2; });
    UdxFill mono{};
    mono.kind = kFillMonoBitmap1;
    mono.mono.bitmap = bitmap;
    mono.mono.tile = {16 * kUnit, 16 * kUnit, 0, 0, 0, 0};
    mono.mono.first = UniformFill(255, 255, 0).uniform.colour;
    mono.mono.second = UniformFill(0, 0, 255).uniform.colour;
    const TestPath square = PixelBox(35, 35, 115, 115, kSide);
    for (double degrees : {30.0, 90.0}) {
        TransfoMatrix turn;
        TransfoIdentity(&turn);
        const int32_t middle = kSide / 2 * kUnit;
        TransfoRotateAbout(&turn, static_cast<int32_t>(degrees * 1000000), middle, middle);
        const Scene scene = [&](UdxFront* device) {
            ASSERT_EQ(UdxAddGlobalTransfo(device, &turn), kUdxOk);
            Draw(device, square, &mono, nullptr);
            EXPECT_EQ(UdxRestoreLastGlobalTransfo(device), kUdxOk);
        };
        JudgeOptions options;
        options.reach = 2;
        const std::string name = "pattern turned " + std::to_string(int(degrees));
        const Judged j = Judge(name.c_str(), kSide, kSide, scene, options);
        // (The printer device's one-bit cells, drawn as images, are judged by the comparison.)
        for (const Picture* p : {&j.dib, &j.gdi, &j.ps}) {
            // Five eighths of each cell in the second colour, no seam of the first between cells.
            const int blue = p->Count(kBlue), yellow = p->Count(RGB(255, 255, 0));
            EXPECT_NEAR(blue, 80 * 80 * 5 / 8, 80 * 4) << name;
            EXPECT_NEAR(blue + yellow, 80 * 80, 80 * 4) << name;
        }
    }
    MemFree(bitmap);
}

// --- tiles far larger than the page --------------------------------------------------------------

namespace {

constexpr int32_t kBigArea = 327670; // the pattern's area, a side; 10 units a pixel at 32767 pixels

// A pattern of two boxes at the top-left corner of its area, where a cell starts.
int DrawCornerBoxes(UdxDevice* target, int, void*) {
    auto* device = static_cast<UdxFront*>(target);
    const UdxFill magenta = UniformFill(255, 0, 255), blue = UniformFill(0, 0, 255);
    TestPath left, right;
    left.Move({0, kBigArea - 700}, true)
        .Line({500, kBigArea - 700})
        .Line({500, kBigArea})
        .Line({0, kBigArea});
    left.Line({0, kBigArea - 700}).Close();
    right.Move({500, kBigArea - 300}, true).Line({1000, kBigArea - 300}).Line({1000, kBigArea - 100});
    right.Line({500, kBigArea - 100}).Line({500, kBigArea - 300}).Close();
    Draw(device, left, &magenta, nullptr);
    Draw(device, right, &blue, nullptr);
    return 1;
}

} // namespace

// A tile 327 times its shape's size (a relative tile of 32767 %) is drawn from what shows of it:
// the corner of one cell, rendered at the page's resolution within the memory of a page.
TEST_F(CrossJudgeTest, TilesFarLargerThanThePageDrawWhatShows) {
    constexpr int kSide = 150;
    UdxFill fill{};
    fill.kind = kFillVector;
    fill.pattern.pattern = 1;
    fill.pattern.tile = {32767, 32767, 0, 0, 0, 0x4}; // per cent of the shape's size
    fill.pattern.area = {0, kBigArea, kBigArea, 0};
    const TestPath square = PixelBox(25, 25, 125, 125, kSide);
    UdxCallbackSet callbacks{};
    callbacks.pattern = DrawCornerBoxes;
    JudgeOptions options;
    // The screen and printer devices render such tiles at most 1000 pixels a side: coarser.
    options.devices = kDib | kPostScript;
    options.callbacks = callbacks;
    // Every allocation of the tile a whole tile's image would need (3 gigabytes) fails.
    standin::SetAllocationLimit(size_t{64} << 20);
    const Judged j = Judge(
        "huge tile", kSide, kSide, [&](UdxFront* device) { Draw(device, square, &fill, nullptr); }, options);
    standin::SetAllocationLimit(0);
    // The boxes where the pattern puts them, give or take the rounding of a 32767-pixel cell.
    for (const Picture* p : {&j.dib, &j.ps}) {
        const RECT magenta = p->Box(RGB(255, 0, 255)), blue = p->Box(kBlue);
        EXPECT_NEAR(magenta.left, 25, 1);
        EXPECT_NEAR(magenta.top, 25, 1);
        EXPECT_NEAR(magenta.right, 75, 1);
        EXPECT_NEAR(magenta.bottom, 95, 1);
        EXPECT_NEAR(blue.left, 75, 1);
        EXPECT_NEAR(blue.top, 35, 1);
        EXPECT_NEAR(blue.right, 125, 1);
        EXPECT_NEAR(blue.bottom, 55, 1);
    }
}

// --- zero-length strokes -------------------------------------------------------------------------

// A stroke of no length follows PostScript's rule on every device: round caps make a whole dot,
// square caps a square (along x, the stroke having no direction), butt caps nothing; a closed
// subpath of one point strokes as the open one does.
TEST_F(CrossJudgeTest, ZeroLengthStrokesAreDotsOnEveryDevice) {
    constexpr int kW = 100, kH = 50, kPen = 12;
    TestPath open, closed;
    open.Move(At(25, 25, kH)).Line(At(25, 25, kH));
    closed.Move(At(75, 25, kH), true).Close();
    const struct {
        uint16_t cap;
        int pixels; // of each dot
    } cases[] = {{1, 113}, {2, kPen * kPen}, {0, 0}};
    for (const auto& c : cases) {
        UdxOutline pen = SolidPen(kPen * kUnit, 0, 0, 255);
        pen.cap = c.cap;
        const std::string name = "cap " + std::to_string(c.cap);
        const Judged j = Judge(name.c_str(), kW, kH, [&](UdxFront* device) {
            Draw(device, open, nullptr, &pen);
            Draw(device, closed, nullptr, &pen);
        });
        // The extent a writer measures holds each dot.
        for (const TestPath* path : {&open, &closed}) {
            UdxBoundsDevice bounds;
            const UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
            const WorldRect box = path->Bounds();
            WorldRect extent{};
            ASSERT_EQ(bounds.PolyCurve(&style, path->Count(), path->points.data(), path->types.data(), &box,
                                       &extent),
                      kUdxOk);
            if (c.pixels == 0) continue;
            EXPECT_LE(extent.left, box.left - kPen * kUnit / 2 + kUnit) << name;
            EXPECT_GE(extent.right, box.right + kPen * kUnit / 2 - kUnit) << name;
            EXPECT_GE(extent.top, box.top + kPen * kUnit / 2 - kUnit) << name;
        }
        for (const Picture* p : {&j.dib, &j.gdi, &j.printer, &j.ps}) {
            // Each dot centred on its point.
            for (int x : {25, 75}) {
                int inked = 0;
                for (int y = 0; y < kH; ++y)
                    for (int u = x - 20; u < x + 20; ++u)
                        inked += p->At(u, y) == kBlue;
                EXPECT_NEAR(inked, c.pixels, c.pixels / 5 + 2) << name << " at " << x;
                EXPECT_EQ(p->At(x, 25) == kBlue, c.pixels > 0) << name << " at " << x;
            }
        }
    }
}

// --- negative sizes ------------------------------------------------------------------------------

// An image rectangle given right to left and top to bottom swapped lands on the rectangle on
// every device, mirrored along each reversed side: its first column at the rectangle's left,
// its bottom row at the rectangle's bottom.
TEST_F(CrossJudgeTest, ReversedImageRectanglesMirrorTheImageInPlace) {
    constexpr int kSide = 100;
    RasterImage* pixels = QuadrantImage(8);
    NamedImage* image = NamedImageFromRasterImage(pixels);
    const POINT lb = At(20, 80, kSide), rt = At(80, 20, kSide);
    const struct {
        const char* name;
        WorldRect rect;
        COLORREF topLeft; // quadrants: top left red, top right green, bottom left blue, bottom right yellow
    } cases[] = {
        {"upright", {lb.x, rt.y, rt.x, lb.y}, RGB(200, 0, 0)},
        {"right to left", {rt.x, rt.y, lb.x, lb.y}, RGB(0, 200, 0)},
        {"bottom to top", {lb.x, lb.y, rt.x, rt.y}, RGB(0, 0, 200)},
        {"both", {rt.x, lb.y, lb.x, rt.y}, RGB(200, 200, 0)},
    };
    for (const auto& c : cases) {
        const Judged j = Judge(c.name, kSide, kSide, [&](UdxFront* device) {
            EXPECT_EQ(UdxDrawImage(device, nullptr, image, 3, &c.rect, nullptr, &c.rect, 0, 0), kUdxOk);
        });
        for (const Picture* p : {&j.dib, &j.gdi, &j.printer, &j.ps}) {
            EXPECT_EQ(p->At(35, 35), c.topLeft) << c.name;
            EXPECT_EQ(p->At(15, 50), kWhite) << c.name;
            EXPECT_EQ(p->At(85, 50), kWhite) << c.name;
        }
    }
    NamedImageRelease(image);
    RasterImageFree(pixels);
}

// An outline of negative width draws as one of its magnitude on every device: a line 4 pixels
// wide for -4 pixels, the device's hairline for -1 unit.
TEST_F(CrossJudgeTest, OutlinesOfNegativeWidthDrawAsTheirMagnitude) {
    constexpr int kW = 100, kH = 50;
    TestPath line;
    line.Move(At(10, 25, kH)).Line(At(90, 25, kH));
    const struct {
        int32_t width;
        int pixels; // across the line
    } cases[] = {{-4 * kUnit, 4}, {4 * kUnit, 4}, {-1, 1}};
    for (const auto& c : cases) {
        UdxOutline pen = SolidPen(c.width, 0, 0, 255);
        const std::string name = "width " + std::to_string(c.width);
        const Judged j =
            Judge(name.c_str(), kW, kH, [&](UdxFront* device) { Draw(device, line, nullptr, &pen); });
        for (const Picture* p : {&j.dib, &j.gdi, &j.printer, &j.ps}) {
            int across = 0;
            for (int y = 15; y < 35; ++y)
                across += p->At(50, y) != kWhite;
            EXPECT_EQ(across, c.pixels) << name;
        }
    }
}

namespace {

int JudgeFontIndex(const char* name) {
    FontInfo info{};
    int notFound = 1;
    EXPECT_EQ(FMFindFont(name, &info, &notFound), 1);
    return info.index;
}

enum class TextWay { kFilled, kOutlined, kWide };

// "HL" in Arial at `size` world units, its baseline at (x, y) pixels, filled blue: in a text
// group, outlined in red as well (which some devices draw as glyph curves), or as one call of
// wide text.
Scene Letters(int32_t size, double x, double y, int height, TextWay way) {
    return [=](UdxFront* device) {
        TransfoMatrix identity;
        TransfoIdentity(&identity);
        const uint16_t codes[2] = {'H', 'L'};
        const POINT at[2] = {At(x, y, height), At(x + 40, y, height)};
        const WorldRect box{0, height * kUnit, 200 * kUnit, 0};
        UdxFill blue = UniformFill(0, 0, 255);
        UdxOutline red = SolidPen(2 * kUnit, 255, 0, 0);
        UdxStyle style{&blue, way == TextWay::kOutlined ? &red : nullptr, nullptr, nullptr, nullptr};
        if (way == TextWay::kWide) {
            EXPECT_EQ(UdxSimpleWideText(device, &style, JudgeFontIndex("Arial"), kFontStyleNormal, size, 0,
                                        &identity, at, codes, 2, &box),
                      kUdxOk);
            return;
        }
        ASSERT_EQ(UdxBeginTextGroup(device, &style, &identity, &box), kUdxOk);
        ASSERT_EQ(UdxSetTextStyle(device, &style, JudgeFontIndex("Arial"), kFontStyleNormal, size, 0),
                  kUdxOk);
        ASSERT_EQ(UdxDrawChars(device, 2, codes, at), kUdxOk);
        ASSERT_EQ(UdxEndTextGroup(device), kUdxOk);
    };
}

} // namespace

// Text of a negative size draws as text of its magnitude, upright, on every device; text of size
// 0 draws nothing.
TEST_F(CrossJudgeTest, TextOfNegativeSizeIsUprightAndOfSizeZeroNothing) {
    constexpr int kW = 100, kH = 75;
    for (const TextWay way : {TextWay::kFilled, TextWay::kOutlined, TextWay::kWide}) {
        SCOPED_TRACE(static_cast<int>(way));
        const Judged upright = Judge("text upright", kW, kH, Letters(40 * kUnit, 10, 50, kH, way));
        const Judged negative = Judge("text of negative size", kW, kH, Letters(-40 * kUnit, 10, 50, kH, way));
        const Judged zero = Judge("text of size 0", kW, kH, Letters(0, 10, 50, kH, way));
        const Picture* const devices[][3] = {{&upright.dib, &negative.dib, &zero.dib},
                                             {&upright.gdi, &negative.gdi, &zero.gdi},
                                             {&upright.printer, &negative.printer, &zero.printer},
                                             {&upright.ps, &negative.ps, &zero.ps}};
        for (const auto& d : devices) {
            EXPECT_GT(kW * kH - d[0]->Count(kWhite), 200);
            EXPECT_EQ(d[1]->pixels, d[0]->pixels);
            EXPECT_EQ(d[2]->Count(kWhite), kW * kH);
        }
    }
}

// --- PostScript pages -----------------------------------------------------------------------------

// Fountains whose centre lies as far off as a record can put it, or whose edge pad is as wide as
// it can be, print as they show: the page is valid PostScript and agrees with the other devices.
TEST_F(CrossJudgeTest, FountainsOfExtremeCentresAndPadsPrintAsTheyShow) {
    constexpr int kSide = 100;
    const TestPath square = PixelBox(10, 10, 90, 90, kSide);
    const struct {
        const char* name;
        int type;
        int16_t pad;
        int32_t cx, cy;
    } cases[] = {
        {"radial far right", kFountainRadial, 0, INT32_MAX, 0},
        {"radial far down", kFountainRadial, 0, 0, INT32_MIN},
        {"radial padded", kFountainRadial, 32767, 0, 0},
        {"radial padded negative", kFountainRadial, -32768, 10, 10},
        {"conical far", kFountainConical, 0, INT32_MIN, INT32_MAX},
        {"square far", kFountainSquare, 32767, INT32_MAX, INT32_MAX},
        {"square off centre", kFountainSquare, 0, 50, 50},
        {"linear padded", kFountainLinear, 32767, 0, 0},
    };
    for (const auto& c : cases) {
        UdxFill fill = FountainFill(c.type, 12, 30000000, RGB(255, 0, 0), RGB(0, 0, 255));
        fill.fountain.edgePad = c.pad;
        fill.fountain.centreX = c.cx;
        fill.fountain.centreY = c.cy;
        JudgeOptions options;
        options.reach = 2;
        Judge(
            c.name, kSide, kSide, [&](UdxFront* device) { Draw(device, square, &fill, nullptr); }, options);
    }
}

namespace {

// A vector pattern over the area {0, 1000, 1000, 0}: magenta in its left-bottom quarter.
int DrawQuarter(UdxDevice* target, int, void*) {
    const UdxFill magenta = UniformFill(255, 0, 255);
    TestPath quarter;
    quarter.Move({0, 0}, true).Line({500, 0}).Line({500, 500}).Line({0, 500}).Line({0, 0}).Close();
    Draw(static_cast<UdxFront*>(target), quarter, &magenta, nullptr);
    return 1;
}

} // namespace

// A page of pattern fills of tiles from a unit to a few pixels prints as the other devices show
// it: valid, in the pattern's colours, and alike where the tiles are large enough to compare;
// the interpreter repeats each tile's picture itself (the cell-by-cell page of a unit's tiles took
// Ghostscript half a minute).
TEST_F(CrossJudgeTest, PagesOfTinyTilesPrintAsTheyShow) {
    constexpr int kSide = 300;
    const MemHandle bitmap = MonoBlock(8, 8, [](int x, int y) { return x < 4 || y < 2; });
    UdxCallbackSet callbacks{};
    callbacks.pattern = DrawQuarter;
    auto fills = [&](std::initializer_list<int32_t> sides) {
        return [&, sides](UdxFront* device) {
            int i = 0;
            for (int32_t side : sides) {
                UdxFill vector{};
                vector.kind = kFillVector;
                vector.pattern.pattern = 1;
                vector.pattern.tile = {side, side, 0, 0, 0, 0};
                vector.pattern.area = {0, 1000, 1000, 0};
                UdxFill mono{};
                mono.kind = kFillMonoBitmap1;
                mono.mono.bitmap = bitmap;
                mono.mono.tile = {side, side, 0, 0, 0, 0};
                mono.mono.first = UniformFill(255, 255, 0).uniform.colour;
                mono.mono.second = UniformFill(0, 0, 255).uniform.colour;
                Draw(device, PixelBox(10 + 95 * i, 10, 95 + 95 * i, 140, kSide), &vector, nullptr);
                Draw(device, PixelBox(10 + 95 * i, 160, 95 + 95 * i, 290, kSide), &mono, nullptr);
                ++i;
            }
        };
    };
    JudgeOptions options;
    options.devices = kDib | kPostScript;
    options.callbacks = callbacks;
    options.reach = 2;
    Judge("twelve-pixel tiles", kSide, kSide, fills({12 * kUnit, 16 * kUnit, 24 * kUnit}), options);
    const Picture tiny = ThroughPostScript(kSide, kSide, fills({1, 3 * kUnit, 5 * kUnit}), callbacks);
    const std::set<COLORREF> colours(tiny.pixels.begin(), tiny.pixels.end());
    EXPECT_EQ(colours, (std::set<COLORREF>{kWhite, RGB(255, 0, 255), RGB(255, 255, 0), kBlue}));
    MemFree(bitmap);
}

// --- images as large as the world ----------------------------------------------------------------

// An image whose rectangle spans the world (+-2147483000 units) shows its middle on every page,
// without overflow on any device (the sanitizers watch) and in the time of a page: the four
// quadrants meet at the origin. (Printed, the part near the page is written; the matrix's eight
// decimals place an edge of pixels this large within a couple of points.)
TEST_F(CrossJudgeTest, ImagesAsLargeAsTheWorldShowTheirMiddle) {
    constexpr int kSide = 100;
    constexpr int32_t kEdge = 2147483000;
    RasterImage* pixels = QuadrantImage(8);
    NamedImage* image = NamedImageFromRasterImage(pixels);
    const WorldRect rect{-kEdge, kEdge, kEdge, -kEdge};
    // The page's middle is world (0, 0), where the quadrants meet.
    const Scene scene = [&](UdxFront* device) {
        TransfoMatrix placement;
        TransfoIdentity(&placement);
        TransfoTranslate(&placement, kSide / 2 * kUnit, kSide / 2 * kUnit);
        EXPECT_EQ(UdxDrawImage(device, nullptr, image, 3, &rect, &placement, &rect, 0, 0), kUdxOk);
    };
    JudgeOptions options;
    options.devices = kDib | kGdi | kPrinter;
    Judged j = Judge("image as large as the world", kSide, kSide, scene, options);
    j.ps = ThroughPostScript(kSide, kSide, scene);
    for (const Picture* p : {&j.dib, &j.gdi, &j.printer, &j.ps}) {
        EXPECT_EQ(p->At(25, 25), RGB(200, 0, 0));
        EXPECT_EQ(p->At(75, 25), RGB(0, 200, 0));
        EXPECT_EQ(p->At(25, 75), RGB(0, 0, 200));
        EXPECT_EQ(p->At(75, 75), RGB(200, 200, 0));
    }
    NamedImageRelease(image);
    RasterImageFree(pixels);
}
