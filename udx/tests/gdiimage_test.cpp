// Images on a device context: placed, rotated, one-bit and clipped images judged by the pixels
// they leave on a memory device context, the strip layout on screens and printers judged by the
// GDI calls, and the packed-DIB helpers.
#include "udx_test.h"

#include "clrcms.h"
#include "clrmain.h"
#include "config.h"
#include "udxdib.h"
#include "udxfilt.h"
#include "udxpath.h"
#include "win32/gdi_journal.h"
#include "win32/standin.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

namespace {

// The page is 200 by 160 device pixels at 100 world units a pixel, so it spans 20000 by 16000
// units; the helpers below take pixels, and the tests read the results back in pixels.
constexpr int kW = 200, kH = 160;
constexpr int kUnit = 100;

struct Surface : TestSurface {
    explicit Surface(int w = kW, int h = kH) : TestSurface(w, h, kUnit) {}
};

// Turns a pixel position counted down from the top edge into world units counted up from the
// bottom: W(20, 100) is (2000, 6000), since 160 - 100 = 60 rows lie beneath it. The flip uses kH,
// so it fits only surfaces of the default height.
POINT W(double px, double py) {
    return {static_cast<LONG>(px * kUnit), static_cast<LONG>((kH - py) * kUnit)};
}

// Takes the edges in pixels with the top above the bottom, and gives a rectangle whose top is the
// larger number: Rect(20, 20, 100, 100) is left 2000, top 14000, right 10000, bottom 6000.
WorldRect Rect(double l, double t, double r, double b) {
    return {W(l, b).x, W(l, t).y, W(r, t).x, W(l, b).y};
}

RasterImage* Quadrants(int size = 4) {
    return QuadrantImage(size);
}

// Owns the raster and the named image made from it. The destructor gives them back in the reverse
// order of making, and it also runs when a failed ASSERT leaves the test early.
struct ImageHolder {
    RasterImage* pixels;
    NamedImage* image;
    explicit ImageHolder(RasterImage* p) : pixels(p), image(NamedImageFromRasterImage(p)) {}
    ~ImageHolder() {
        NamedImageRelease(image);
        RasterImageFree(pixels);
    }
};

class ImageDrawerTest : public StartedEngineTest {};

} // namespace

// The image covers pixels 20 to 100 both ways, so its quadrants are 40 pixels wide with centres at
// 40 and 80. Each case reads those four centres and two points outside the rectangle.
TEST_F(ImageDrawerTest, AnImageIsPlacedStraightTurnedAndFlippedThroughTheGdiDevice) {
    ImageHolder quadrants(Quadrants());
    const WorldRect rect = Rect(20, 20, 100, 100);
    struct Case {
        const char* name;
        // A positive angle turns anticlockwise on the page: in the quarter turn the green of the
        // top right quadrant arrives at the top left, and the red from there goes to the bottom
        // left.
        int32_t angle; // millionths of a degree about the rectangle's middle
        double sx, sy;
        // Pixels at the four quadrant centres: top left, top right, bottom left, bottom right.
        COLORREF tl, tr, bl, br;
    } cases[] = {
        {"straight", 0, 1, 1, RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(200, 200, 0)},
        {"quarter turn", 90000000, 1, 1, RGB(0, 200, 0), RGB(200, 200, 0), RGB(200, 0, 0), RGB(0, 0, 200)},
        {"flipped", 0, -1, 1, RGB(0, 200, 0), RGB(200, 0, 0), RGB(200, 200, 0), RGB(0, 0, 200)},
    };
    for (const Case& c : cases) {
        // Every case gets a page of its own, so colours left by the case before cannot satisfy the
        // checks.
        Surface surface;
        UdxFront* device = UdxCreateDevice(kUdxGdi, &surface.desc);
        ASSERT_NE(device, nullptr);
        // The placement works about the bounds' left-bottom corner: turn about the middle by
        // moving there first.
        TransfoMatrix placement;
        TransfoIdentity(&placement);
        // In world units mid is (6000, 10000) and corner is (2000, 6000), so the fixed point
        // handed to the two calls below is (4000, 4000), half of the 8000-unit side.
        const POINT mid = W(60, 60), corner = W(20, 100);
        // None of the cases both scales and turns, so the expected colours do not depend on which
        // of these two steps comes first.
        TransfoScaleAbout(&placement, c.sx, c.sy, mid.x - corner.x, mid.y - corner.y);
        TransfoRotateAbout(&placement, c.angle, mid.x - corner.x, mid.y - corner.y);
        EXPECT_EQ(UdxDrawImage(device, nullptr, quadrants.image, 3, &rect, &placement, &rect, 0, 0), kUdxOk);
        EXPECT_EQ(surface.At(40, 40), c.tl) << c.name;
        EXPECT_EQ(surface.At(80, 40), c.tr) << c.name;
        EXPECT_EQ(surface.At(40, 80), c.bl) << c.name;
        EXPECT_EQ(surface.At(80, 80), c.br) << c.name;
        // Both points lie 10 pixels outside the rectangle, one beyond its top-left corner and one
        // to its right, and must keep the white of the page.
        EXPECT_EQ(surface.At(10, 10), RGB(255, 255, 255)) << c.name;
        EXPECT_EQ(surface.At(110, 60), RGB(255, 255, 255)) << c.name;
        UdxDestroyDevice(device);
    }
}

TEST_F(ImageDrawerTest, ATurnedImageStaysInsideItsPlacedRectangle) {
    ImageHolder quadrants(Quadrants(16));
    Surface surface;
    const CgiImageTarget target{surface.context, nullptr, 0, nullptr, nullptr};
    const WorldRect rect = Rect(60, 20, 140, 100);
    TransfoMatrix placement;
    TransfoIdentity(&placement);
    // The rectangle is 80 pixels square, so 40 pixels from its left-bottom corner is its middle,
    // pixel (100, 60). An eighth of a turn about it makes a diamond reaching 40 x 1.414, about
    // 56.6 pixels, each way.
    TransfoRotateAbout(&placement, 45000000, 40 * kUnit, 40 * kUnit);
    EXPECT_EQ(CgiDrawImagePlain(&target, quadrants.image, &rect, &placement, &rect, nullptr), 0);
    // The diamond's corners lie on the rectangle's middle lines; the rectangle's own corners stay
    // white.
    EXPECT_EQ(surface.At(62, 22), RGB(255, 255, 255));
    // A point is in the diamond when its horizontal and vertical distances from the middle add up
    // to at most 56.6. Both corner probes give 38 + 38 = 76 and stay outside.
    EXPECT_EQ(surface.At(138, 98), RGB(255, 255, 255));
    EXPECT_NE(surface.At(100, 60), RGB(255, 255, 255));
    // This point is 10 pixels above the unturned rectangle but only 50 from the middle, so the
    // diamond covers it. It would stay white if the drawing were cut to the unturned bounds.
    EXPECT_NE(surface.At(100, 10), RGB(255, 255, 255));
}

TEST_F(ImageDrawerTest, OneBitImagesPaintTheirBlackPixelsInThePenColourOverTheStyleFill) {
    // Left half black (bits clear), right half white.
    RasterImage* bits = RasterImageCreate(RIMG_BITS1, 8, 8, 0, 0);
    // A row of eight one-bit pixels is a single byte with the leftmost pixel in the high bit, so
    // 0x0F leaves the left four clear and sets the right four.
    for (int y = 0; y < 8; ++y)
        RasterImagePixelAddress(bits, 0, y)[0] = 0x0F;
    ImageHolder mono(bits);
    Surface surface;
    UdxFront* device = UdxCreateDevice(kUdxGdi, &surface.desc);
    UdxFill under = UniformFill(0, 0, 255);
    UdxOutline pen = SolidPen(0, 255, 0, 0);
    // The style only points at the fill and the pen, so both must stay alive until the draw call
    // has returned.
    UdxStyle style{&under, &pen, nullptr, nullptr, nullptr};
    const WorldRect rect = Rect(20, 20, 100, 100);
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    EXPECT_EQ(UdxDrawImage(device, &style, mono.image, 0, &rect, &identity, &rect, 0, 0), kUdxOk);
    // The image spans x from 20 to 100 and changes from black to white at 60. So 40 shows the
    // pen's red, 80 shows the fill's blue beneath, and 120 is beyond the image and keeps the
    // page's white.
    EXPECT_EQ(surface.At(40, 60), RGB(255, 0, 0));
    EXPECT_EQ(surface.At(80, 60), RGB(0, 0, 255));
    EXPECT_EQ(surface.At(120, 60), RGB(255, 255, 255));
    UdxDestroyDevice(device);
}

TEST_F(ImageDrawerTest, EmptyClipBoxesAndClipPathsThatMissTheImageDrawNothing) {
    ImageHolder quadrants(Quadrants());
    const WorldRect rect = Rect(20, 20, 100, 100);
    {
        Surface surface;
        HRGN empty = CreateRectRgn(0, 0, 0, 0);
        // SelectClipRgn works with a copy of the region, so the handle can be deleted straight
        // away while the context keeps its empty clip.
        SelectClipRgn(surface.context->dc, empty);
        DeleteObject(empty);
        const CgiImageTarget target{surface.context, nullptr, 0, nullptr, nullptr};
        // The answer 1 is particular to an empty clip box; the draw below that merely misses the
        // page is expected to answer 0.
        EXPECT_EQ(CgiDrawImagePlain(&target, quadrants.image, &rect, nullptr, &rect, nullptr), 1);
    }
    {
        // Bounds wholly outside the clip box: nothing drawn, the context's mapping kept.
        Surface surface;
        const CgiImageTarget target{surface.context, nullptr, 0, nullptr, nullptr};
        SIZE extent{};
        // The extent and the mapping mode are noted before the call and compared after it, so a
        // draw that gives up early must still put back any mapping it changed.
        GetViewportExtEx(surface.context->dc, &extent);
        const int mode = GetMapMode(surface.context->dc);
        const WorldRect away = Rect(500, 400, 700, 600);
        EXPECT_EQ(CgiDrawImagePlain(&target, quadrants.image, &away, nullptr, &away, nullptr), 0);
        SIZE after{};
        GetViewportExtEx(surface.context->dc, &after);
        EXPECT_EQ(GetMapMode(surface.context->dc), mode);
        EXPECT_EQ(after.cx, extent.cx);
        EXPECT_EQ(after.cy, extent.cy);
    }
    {
        Surface surface;
        const CgiImageTarget target{surface.context, nullptr, 0, nullptr, nullptr};
        // The clip covers x 150 to 190 and y 120 to 150, clear of the image, which ends at 100
        // both ways. Four corners take five nodes, because the last one returns to the first point
        // and carries the closing type 72.
        const POINT clip[5] = {W(150, 150), W(190, 150), W(190, 120), W(150, 120), W(150, 150)};
        const PathNodeType types[5] = {8, 64, 64, 64, 72};
        EXPECT_EQ(CgiDrawImage(&target, quadrants.image, &rect, nullptr, &rect, nullptr, nullptr, types, clip,
                               5, 1),
                  0);
        EXPECT_EQ(surface.At(40, 40), RGB(255, 255, 255));
        EXPECT_EQ(surface.At(80, 80), RGB(255, 255, 255));
        // A clip path over the left half shows only that half.
        const POINT left[5] = {W(10, 110), W(60, 110), W(60, 10), W(10, 10), W(10, 110)};
        CgiDrawImage(&target, quadrants.image, &rect, nullptr, &rect, nullptr, nullptr, types, left, 5, 1);
        EXPECT_EQ(surface.At(40, 40), RGB(200, 0, 0));
        EXPECT_EQ(surface.At(80, 80), RGB(255, 255, 255));
    }
}

// The image is 4 by 4 pixels. A 2 by 2 mask marks the same quarter of the picture as the 4 by 4
// one, so the size alone decides between white and red at (40, 40).
TEST_F(ImageDrawerTest, AMaskOfAnotherSizeIsRefusedAndOneOfTheImagesSizeCutsItOut) {
    ImageHolder quadrants(Quadrants());
    const WorldRect rect = Rect(20, 20, 100, 100);
    for (int size : {2, 4}) {
        Surface surface;
        const CgiImageTarget target{surface.context, nullptr, 0, nullptr, nullptr};
        MappedImage* mask = MappedImageCreate(RIMG_BITS1, nullptr, size, size, 0, 0);
        ASSERT_NE(mask, nullptr);
        // Clearing the mask first leaves every pixel outside the chosen quarter masked out. The
        // loop then sets the left half of the upper rows: 0xC0 is two of four pixels, 0x80 one of
        // two.
        RasterImageFill(mask->image, 0);
        // Only the top-left quadrant set (rows from the bottom).
        for (int y = size / 2; y < size; ++y)
            RasterImagePixelAddress(mask->image, 0, y)[0] = size == 4 ? 0xC0 : 0x80;
        // The call answers 0 for both sizes, so a refused mask shows only in the pixels, not in
        // the return value.
        EXPECT_EQ(CgiDrawImageMasked(&target, quadrants.image, &rect, nullptr, &rect, nullptr, mask), 0);
        EXPECT_EQ(surface.At(40, 40), size == 4 ? RGB(200, 0, 0) : RGB(255, 255, 255)) << size;
        EXPECT_EQ(surface.At(80, 80), RGB(255, 255, 255)) << size;
        MappedImageFree(mask);
    }
}

TEST_F(ImageDrawerTest, StripsAre192PixelsOnScreensAnd160SteppedWith32OverlapOnPrinters) {
    EXPECT_EQ(StripLayoutFor(0, 0, 32).side, 192);
    EXPECT_EQ(StripLayoutFor(0, 0, 32).overlap, 0);
    EXPECT_EQ(StripLayoutFor(1, 0, 32).side, 160);
    EXPECT_EQ(StripLayoutFor(1, 0, 32).overlap, 32);
    EXPECT_EQ(StripLayoutFor(1, 1, 32).overlap, 0);
    // An enlarged image keeps its strips at 192; a reduced one halves them while the strip's
    // image-space extent exceeds the strip.
    const StripLayout screen = StripLayoutFor(0, 0, 0);
    TransfoMatrix inverse;
    TransfoIdentity(&inverse);
    int w = 0, h = 0;
    StripSidesFor(&screen, &inverse, &w, &h);
    EXPECT_EQ(w, 192);
    // At four image pixels a device pixel a 192 strip spans 768 image pixels and a 96 strip 384,
    // both over 192. At 48 the span is exactly 192 and the halving ends.
    inverse.a = inverse.e = 4; // four image pixels a device pixel
    StripSidesFor(&screen, &inverse, &w, &h);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 48);

    // On a printer: strips of 192 device pixels at x steps of 160, each drawn by StretchDIBits.
    HDC dc = CreateDCA(nullptr, "File Printer", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    CgiContext* printer = CgiAttachDC(dc);
    ImageHolder quadrants(Quadrants(64));
    const CgiImageTarget target{printer, nullptr, 0, nullptr, nullptr};
    const WorldRect rect{0, 0, 500, 200}; // 500 x 200 device pixels at one unit a pixel
    // MM_TEXT makes one logical unit one device pixel, which lets the positions and widths in the
    // journal be read directly as pixels.
    CgiSetMapMode(printer, MM_TEXT);
    std::set<int> widths, xs;
    auto calls = GdiJournalOf(
        dc, [&] { CgiDrawImagePlain(&target, quadrants.image, &rect, nullptr, &rect, nullptr); });
    // Captures the first four numbers of a StretchDIBits call: destination x, y, width and height.
    // Groups 1 and 3 are the x and the width used below.
    const std::regex args(R"(^(-?\d+), (-?\d+), (\d+), (\d+),)");
    for (const auto& call : calls) {
        std::smatch m;
        if (call.name != "StretchDIBits" || !std::regex_search(call.args, m, args)) continue;
        // The set drops the x positions repeated by strips lying one above another and keeps the
        // rest in ascending order, so neighbours can be subtracted to find the step.
        xs.insert(std::stoi(m[1]));
        widths.insert(std::stoi(m[3]));
    }
    // Both sets are filled together, so this also guards the rbegin() below from an empty set, and
    // keeps the loop over the steps from passing with nothing to compare.
    ASSERT_FALSE(xs.empty());
    std::vector<int> steps(xs.begin(), xs.end());
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_EQ(steps[i] - steps[i - 1], 160) << i;
    // The widest strip is the 160 step plus the 32 overlap. Only the largest width is checked,
    // because a strip at the image's edge may be narrower.
    EXPECT_EQ(*widths.rbegin(), 192);
    // Detaching hands back the device context that was attached, and the test, which created it,
    // deletes it.
    DeleteDC(CgiDetachDC(printer));
}

TEST_F(ImageDrawerTest, ProgressIsSpreadOverTheStripsAndStopsTheDrawing) {
    int calls = 0;
    // Counts its calls through the data pointer carried by the target, and answers 0 each time, so
    // the drawing is never asked to stop here.
    auto count = [](void* data) {
        ++*static_cast<int*>(data);
        return 0;
    };
    const CgiImageTarget target{nullptr, nullptr, 0, count, &calls};
    DrawProgressState state{};
    for (int step = 1; step <= 10; ++step)
        EXPECT_EQ(DrawProgress(&target, &state, step, 10), 0);
    EXPECT_EQ(calls, 45); // the target before the last strip: 50 x 9 / 10
    calls = 0;
    // The same state goes through a second run without being cleared by the test, so the count has
    // to start over between runs for the total below to come out.
    for (int step = 1; step <= 200; ++step)
        DrawProgress(&target, &state, step, 200);
    // With 200 strips the target before the last one is 50 x 199 / 200 = 49.75, cut to 49. There
    // are more strips than calls here, so most strips report nothing.
    EXPECT_EQ(calls, 49);
    // Without a callback there is nothing to call, and the answer is still 0, so the drawing goes
    // on.
    const CgiImageTarget none{nullptr, nullptr, 0, nullptr, nullptr};
    EXPECT_EQ(DrawProgress(&none, &state, 5, 10), 0);
}

namespace {

// A copy of a clipper result that outlives its memory blocks. An empty point list with blocks set
// means an empty intersection; blocks unset means no result was handed over. The box stays zero
// while there are no points.
struct Cut {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    bool blocks = false;
    WorldRect box{};
};

// Runs the clipper and copies out what it returns. The caller owns the two global blocks, so they
// are unlocked and freed here. The count starts at -1, which no true node count can equal.
Cut CutToQuad(const std::vector<POINT>& clip, const std::vector<PathNodeType>& types, const POINT quad[4]) {
    Cut cut;
    HGLOBAL t = nullptr, p = nullptr;
    int count = -1;
    const int answer =
        ClipQuadIntersect(clip.data(), types.data(), static_cast<int>(clip.size()), quad, &t, &p, &count);
    EXPECT_EQ(answer, count);
    cut.blocks = t && p;
    if (cut.blocks) {
        const auto* tp = static_cast<const PathNodeType*>(GlobalLock(t));
        const auto* pp = static_cast<const POINT*>(GlobalLock(p));
        cut.types.assign(tp, tp + count);
        cut.points.assign(pp, pp + count);
        GlobalUnlock(t);
        GlobalUnlock(p);
    }
    GlobalFree(t);
    GlobalFree(p);
    // An empty result has no bounds to measure, so the box is left at zero.
    if (!cut.points.empty()) PathBounds(cut.points.data(), static_cast<int32_t>(cut.points.size()), &cut.box);
    return cut;
}

// A closed polygon of n nodes round (cx, cy).
void Polygon(std::vector<POINT>* points, std::vector<PathNodeType>* types, int n, double cx, double cy,
             double r) {
    // Adds n + 1 nodes, and i % n puts the last exactly on the first, without a rounding gap. The
    // nodes are appended, so calling this on a filled path adds a further subpath.
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * 3.14159265358979 * (i % n) / n;
        points->push_back({static_cast<LONG>(std::lround(cx + r * std::cos(a))),
                           static_cast<LONG>(std::lround(cy + r * std::sin(a)))});
        types->push_back(i == 0 ? PathNodeType(8) : i == n ? PathNodeType(72) : PathNodeType(64));
    }
}

} // namespace

// The clip path cut to the placed image rectangle: inside, outside and across it; a failed
// combination gives the rectangle alone; no closing line keeps the cut-end bit.
TEST_F(ImageDrawerTest, TheClipPathIsCutToThePlacedImageRectangle) {
    // The clip is the square from 0 to 100 with y upwards. The turned rectangle reaches 30 units
    // each way from (90, 10) and covers the square's corner (100, 0), so its cut runs from 60 to
    // 100 across and from 0 to 40 up.
    const std::vector<POINT> square = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
    const std::vector<PathNodeType> squareTypes = {8, 64, 64, 64, 72};
    struct Case {
        const char* name;
        POINT quad[4];
        bool empty;
        WorldRect box; // left, top, right, bottom (y upwards), within the clipper's 2 units
    } cases[] = {
        {"rectangle inside", {{20, 30}, {20, 60}, {50, 60}, {50, 30}}, false, {20, 60, 50, 30}},
        {"rectangle across the right edge",
         {{80, 10}, {80, 40}, {150, 40}, {150, 10}},
         false,
         {80, 40, 100, 10}},
        {"rectangle outside", {{200, 200}, {200, 260}, {300, 260}, {300, 200}}, true, {}},
        {"turned rectangle over a corner",
         {{90, -20}, {60, 10}, {90, 40}, {120, 10}},
         false,
         {60, 40, 100, 0}},
    };
    for (const Case& c : cases) {
        const Cut cut = CutToQuad(square, squareTypes, c.quad);
        // The blocks are required in the empty case as well: a rectangle outside the clip gives
        // blocks holding no nodes, not missing ones.
        ASSERT_TRUE(cut.blocks) << c.name;
        EXPECT_EQ(cut.points.empty(), c.empty) << c.name;
        if (c.empty) continue;
        EXPECT_NEAR(cut.box.left, c.box.left, 2) << c.name;
        EXPECT_NEAR(cut.box.right, c.box.right, 2) << c.name;
        EXPECT_NEAR(cut.box.top, c.box.top, 2) << c.name;
        EXPECT_NEAR(cut.box.bottom, c.box.bottom, 2) << c.name;
        for (PathNodeType t : cut.types)
            EXPECT_FALSE((t & kNodeKindMask) == kNodeLine && (t & kNodeClose) && (t & kNodeCutEnd)) << c.name;
    }
    // A clip of two subpaths, one of them missing the rectangle: only the other is left.
    std::vector<POINT> two = square;
    std::vector<PathNodeType> twoTypes = squareTypes;
    // The second subpath is centred on (500, 500) with radius 40. Had any of it survived, the box
    // would reach far beyond the rectangle's right edge at 50, for which the check allows 2 units.
    Polygon(&two, &twoTypes, 12, 500, 500, 40);
    const Cut one = CutToQuad(two, twoTypes, cases[0].quad);
    EXPECT_LE(one.box.right, 52);
    // The clipper cannot have its work memory: the result is the rectangle alone, whole.
    std::vector<POINT> round;
    std::vector<PathNodeType> roundTypes;
    // With 4001 nodes the path makes the clipper ask for more than the 4096 bytes allowed next,
    // while the five-node fallback stays small.
    Polygon(&round, &roundTypes, 4000, 50, 50, 45);
    standin::SetAllocationLimit(4096);
    const Cut fallback = CutToQuad(round, roundTypes, cases[1].quad);
    // The limit is lifted before the first ASSERT, because a failing ASSERT leaves the test and
    // would otherwise leave the limit in force.
    standin::ResetFailures();
    ASSERT_TRUE(fallback.blocks);
    ASSERT_EQ(fallback.points.size(), 5u);
    // The fallback has five nodes for four corners, so i % 4 compares the last node with the first
    // corner again.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(fallback.points[i].x, cases[1].quad[i % 4].x) << i;
        EXPECT_EQ(fallback.points[i].y, cases[1].quad[i % 4].y) << i;
    }
    // The first four nodes have 4 added to the plain 8 and 64, while the closing node is a plain
    // 72, in keeping with the rule for closing lines checked above.
    EXPECT_EQ(fallback.types, (std::vector<PathNodeType>{12, 68, 68, 68, 72}));
    // With the memory back the same path is cut at the circle.
    const Cut cut = CutToQuad(round, roundTypes, cases[1].quad);
    // The circle about 50 with radius 45 ends at 95, and one unit is allowed for rounding. The
    // fallback rectangle reaches 150, so this tells a real cut from the fallback.
    EXPECT_LE(cut.box.right, 96);
    EXPECT_EQ(PathNodeCodes(3, std::vector<PathNodeType>{8, 0xC0, 0x88}.data()),
              (std::vector<uint32_t>{4, 3, 6}));
}

// Rows reach printer RGB in batches of at most 64 KB, some through a temporary block: the result
// is that of one pass over all rows, also for rows wider than 64 KB (a row a batch).
TEST_F(ImageDrawerTest, PrinterRowsConvertedInBatchesMatchOnePass) {
    struct Case {
        const char* name;
        int model, width, rows;
        // The in-place case gives -1 here, but the value is not used: its source rows take the
        // output's row length.
        int sourcePad; // bytes after each source row
        bool inPlace;
    } cases[] = {
        {"CMYK, many batches", kModelCmyk255, 101, 1500, 0, false},
        {"CMYK with padded rows", kModelCmyk255, 57, 900, 12, false},
        {"CMYK rows wider than 64 KB", kModelCmyk255, 22000, 3, 0, false},
        {"RGB in place", kModelRgb, 333, 700, -1, true},
        {"RGB rows wider than 64 KB", kModelRgb, 23000, 2, 4, false},
    };
    // A fixed seed gives the same bytes on every run. The unsigned arithmetic wraps by definition,
    // and the bytes come from bits 16 to 23 because the lowest bits of such a generator repeat
    // quickly.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (const Case& c : cases) {
        const size_t pixel = c.model == kModelCmyk255 ? 4 : 3;
        // Output rows are three bytes a pixel rounded up to a multiple of four: 101 pixels need
        // 303 bytes and take 304. Packed CMYK rows need no rounding, as four bytes a pixel already
        // fit.
        const size_t outRow = (size_t(c.width) * 3 + 3) & ~size_t(3);
        const size_t packedRow = c.model == kModelCmyk255 ? size_t(c.width) * 4 : outRow;
        const size_t sourceRow = c.inPlace ? outRow : size_t(c.width) * pixel + c.sourcePad;
        std::vector<uint8_t> packed(packedRow * c.rows), source(sourceRow * c.rows);
        for (int r = 0; r < c.rows; ++r)
            for (size_t i = 0; i < size_t(c.width) * pixel; ++i)
                packed[r * packedRow + i] = source[r * sourceRow + i] = next();
        // The reference is a single conversion over the packed rows. The same pixel bytes also lie
        // in the source at its own row length, so the two results may differ only through the
        // batching.
        std::vector<uint8_t> once(outRow * c.rows);
        ASSERT_EQ(ClrConvertPixelRows(nullptr, packed.data(), c.model, once.data(), kModelPrinterRgb, c.width,
                                      c.rows),
                  1);
        // Filling with 0xAB makes a row that no batch wrote stand out, where zeros could pass for
        // converted black.
        std::vector<uint8_t> batched(outRow * c.rows, 0xAB);
        // In place, the converter writes over the rows it reads, so the expected result had to be
        // computed from the separate packed copy.
        uint8_t* target = c.inPlace ? source.data() : batched.data();
        ASSERT_EQ(DibRowsToPrinter(nullptr, source.data(), ptrdiff_t(sourceRow), c.model, target,
                                   ptrdiff_t(outRow), c.width, c.rows),
                  1)
            << c.name;
        // Counts the differing rows and compares only the pixel bytes, so whatever the padding at
        // the end of a row holds does not matter.
        int differ = 0;
        for (int r = 0; r < c.rows; ++r)
            differ += std::memcmp(target + r * outRow, once.data() + r * outRow, size_t(c.width) * 3) != 0;
        EXPECT_EQ(differ, 0) << c.name;
    }
    uint8_t row[4] = {};
    // A grey source is not accepted: the answer is 0 instead of 1.
    EXPECT_EQ(DibRowsToPrinter(nullptr, row, 4, kModelGrey, row, 4, 1, 1), 0);

    // A printer's DIB of an RGB or CMYK image holds its rows so converted, bottom row first.
    HDC dc = CreateDCA(nullptr, "File Printer", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    CgiContext* printer = CgiAttachDC(dc);
    for (int type : {RIMG_RGB24, RIMG_CMYK32}) {
        const int w = 5, h = 3, model = type == RIMG_CMYK32 ? kModelCmyk255 : kModelRgb;
        RasterImage* image = RasterImageCreate(type, w, h, 0, 0);
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * image->bitsPerPixel / 8; ++i)
                RasterImagePixelAddress(image, 0, y)[i] = next();
        HGLOBAL dib = DibFromImage(printer, nullptr, image);
        ASSERT_NE(dib, nullptr) << type;
        const auto* header = static_cast<const uint8_t*>(GlobalLock(dib));
        EXPECT_EQ(DibBitCount(header), 24);
        const uint8_t* bits = header + DibBits(header);
        // Five pixels take 15 bytes, and the row is padded to 16. The comparison below covers only
        // the 15, and the 16-byte expected buffer is enough for one row.
        const int stride = (w * 3 + 3) & ~3;
        // Raster rows and DIB rows both count from the bottom, so the same y names the same row in
        // each and no flip is needed.
        for (int y = 0; y < h; ++y) {
            uint8_t expected[16] = {};
            ASSERT_EQ(ClrConvertPixelRows(nullptr, RasterImagePixelAddress(image, 0, y), model, expected,
                                          kModelPrinterRgb, w, 1),
                      1);
            EXPECT_EQ(std::memcmp(bits + y * stride, expected, size_t(w) * 3), 0) << type << " row " << y;
        }
        GlobalUnlock(dib);
        GlobalFree(dib);
        RasterImageFree(image);
    }
    DeleteDC(CgiDetachDC(printer));
}

// Large images are drawn strip by strip; every device pixel inside the placed rectangle must be
// sampled from where the whole mapping puts it, with no white line nor shift at a strip seam.
TEST_F(ImageDrawerTest, ImagesDrawnInStripsShowNoSeam) {
    for (const SeamCase& c : SeamCases()) {
        SeamPicture picture(c, kUnit);
        Surface surface(picture.deviceW, picture.deviceH);
        const CgiImageTarget target{surface.context, nullptr, 0, nullptr, nullptr};
        EXPECT_EQ(CgiDrawImagePlain(&target, picture.image, &picture.rect, nullptr, &picture.rect, nullptr),
                  0);
        // The picture counts its rows from the bottom and the surface from the top, hence the
        // flip: on a page 100 high, row 0 is read at 99. White and wrongly sampled pixels are
        // counted apart.
        const SeamFaults faults =
            picture.Faults([&](int x, int y) { return surface.At(x, picture.deviceH - 1 - y); });
        EXPECT_EQ(faults.white, 0) << c.name << " first at " << faults.firstX << "," << faults.firstY;
        EXPECT_EQ(faults.wrong, 0) << c.name << " first at " << faults.firstX << "," << faults.firstY;
    }
}

TEST_F(ImageDrawerTest, MaskRunsAndFullRows) {
    // Bits run from the high bit of each byte. Set are 8 to 19, across a byte boundary, and 28 to
    // 31, which gives the runs of 12 and 4. The end position is exclusive, and a run is cut at
    // both ends of the range, so 10 to 18 gives 8.
    const uint8_t row[4] = {0x00, 0xFF, 0xF0, 0x0F};
    int start = 0, length = 0;
    ASSERT_EQ(MaskNextRun(row, 0, 32, &start, &length), 1);
    EXPECT_EQ(start, 8);
    EXPECT_EQ(length, 12);
    ASSERT_EQ(MaskNextRun(row, 20, 32, &start, &length), 1);
    EXPECT_EQ(start, 28);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(MaskNextRun(row, 0, 8, &start, &length), 0);
    ASSERT_EQ(MaskNextRun(row, 10, 18, &start, &length), 1);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(length, 8);
    // The count goes from the given row down towards row 0 and ends at the first row not fully
    // set. 0x7F lacks only its leftmost pixel, so row 2 fails from column 0 but counts from column
    // 1, and the two rows below follow.
    const uint8_t rows[3][4] = {{0xFF, 0, 0, 0}, {0xFF, 0, 0, 0}, {0x7F, 0, 0, 0}};
    EXPECT_EQ(MaskFullRows(&rows[0][0], 4, 1, 2, 0, 8), 2);
    EXPECT_EQ(MaskFullRows(&rows[0][0], 4, 2, 3, 0, 8), 0);
    EXPECT_EQ(MaskFullRows(&rows[0][0], 4, 2, 3, 1, 8), 3);
}

TEST_F(ImageDrawerTest, DibHeadersTablesAndSnapping) {
    BITMAPINFOHEADER header;
    // A requested depth is raised to the next of 1, 4, 8 and 24, and rows are padded to four
    // bytes. Ten pixels at 4 bits are 5 bytes, padded to 8, so three rows make 24; at 24 bits they
    // are 30, padded to 32, making 96.
    struct Case {
        int bits, count, used;
        DWORD size; // for 10 x 3
    } cases[] = {{0, 1, 0, 12}, {1, 1, 0, 12},   {3, 4, 0, 24},
                 {4, 4, 0, 24}, {8, 8, 236, 36}, {16, 24, 0, 96}};
    for (const Case& c : cases) {
        DibInitInfoHeader(&header, 10, 3, c.bits);
        EXPECT_EQ(header.biBitCount, c.count) << c.bits;
        EXPECT_EQ(header.biClrUsed, static_cast<DWORD>(c.used)) << c.bits;
        EXPECT_EQ(header.biSizeImage, c.size) << c.bits;
    }
    EXPECT_EQ(DibPaletteCount(1), 2);
    EXPECT_EQ(DibPaletteCount(4), 16);
    EXPECT_EQ(DibPaletteCount(8), 236);
    HGLOBAL dib = DibCreateFor(5, 5, 1, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    auto* p = static_cast<uint8_t*>(GlobalLock(dib));
    EXPECT_EQ(DibHeaderColorCount(p), 2);
    // The 40-byte header is followed by two palette entries of four bytes each, so the pixels
    // start at 40 + 8 = 48.
    EXPECT_EQ(DibBits(p), 48);
    EXPECT_EQ(p[40 + 4], 255); // the second entry white
    EXPECT_EQ(p[40], 0);
    GlobalUnlock(dib);
    GlobalFree(dib);
    EXPECT_EQ(DibCreateFor(0, 5, 1, nullptr, 0), nullptr);
    // Rows of 300000 bytes times 100000 rows make 30 billion bytes, more than a 32-bit size can
    // hold, so no block may come back.
    EXPECT_EQ(DibCreateFor(100000, 100000, 24, nullptr, 0), nullptr);

    // The low edges go down to a multiple of 32 and the high edges up to the last unit of their
    // block of 32. A right edge of 64 already opens the block 64 to 95 and so becomes 95, as does
    // a top of 70.
    WorldRect r{33, 70, 64, 5};
    RectSnap32(&r);
    EXPECT_EQ(r.left, 32);
    EXPECT_EQ(r.bottom, 0);
    EXPECT_EQ(r.right, 95);
    EXPECT_EQ(r.top, 95);
    // Both pairs are given the wrong way round, left 10 with right 0 and top 0 with bottom 5, and
    // each is swapped so that left is the smaller and top the larger.
    WorldRect o{10, 0, 0, 5};
    RectOrder(&o);
    EXPECT_EQ(o.left, 0);
    EXPECT_EQ(o.right, 10);
    EXPECT_EQ(o.bottom, 0);
    EXPECT_EQ(o.top, 5);
}

TEST_F(ImageDrawerTest, DirectPrinterImagesAreOnePieceButATurnedImageTakesTheStrips) {
    char path[MAX_PATH] = {};
    ASSERT_GT(ConfigGetPrinterIni(path, sizeof path), 0);
    // Opening a file for writing does not create its folder, so the folder has to exist first.
    std::filesystem::create_directories(std::filesystem::path(standin::HostPath(path)).parent_path());
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the settings are read below.
    std::ofstream(standin::HostPath(path)) << "[Images]\r\nDirectImages=1\r\n";
    EXPECT_EQ(PrinterDirectImages(), 1);
    EXPECT_EQ(PrinterStripOverlap(), 32);
    HDC dc = CreateDCA(nullptr, "File Printer", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    CgiContext* printer = CgiAttachDC(dc);
    CgiSetMapMode(printer, MM_TEXT);
    ImageHolder quadrants(Quadrants(64));
    const CgiImageTarget target{printer, nullptr, 0, nullptr, nullptr};
    const WorldRect rect{0, 0, 500, 400};
    for (const int32_t angle : {0, 90000000}) {
        TransfoMatrix placement;
        TransfoIdentity(&placement);
        // The turn is about (250, 200), the middle of the 500 by 400 rectangle. With angle 0 the
        // placement changes nothing, and the image goes out in a single call.
        TransfoRotateAbout(&placement, angle, 250, 200);
        auto calls = GdiJournalOf(
            dc, [&] { CgiDrawImagePlain(&target, quadrants.image, &rect, &placement, &rect, nullptr); });
        int pieces = 0;
        for (const auto& call : calls)
            pieces += call.name == "StretchDIBits";
        if (angle == 0)
            EXPECT_EQ(pieces, 1);
        else
            EXPECT_GT(pieces, 4);
    }
    DeleteDC(CgiDetachDC(printer));
}

// The display device draws an image whole, without its mask and without clip regions; the layers
// above it cut a masked image into opaque pieces, and draw an image under a polygon clip as a
// pattern fill of its place, which they clip themselves.
TEST_F(ImageDrawerTest, TheLayersOverTheDisplayDeviceKeepMasksAndPolygonClipsOfImages) {
    ImageHolder quadrants(Quadrants(8));
    const WorldRect rect = Rect(16, 16, 48, 48); // 4 pixels an image pixel
    MappedImage* mask = MappedImageCreate(RIMG_BITS1, nullptr, 8, 8, 0, 0);
    ASSERT_NE(mask, nullptr);
    // With the leftmost pixel in the high bit, 0x3C is columns 2 to 5 and 0x81 is columns 0 and 7.
    // Row 7 thus has two separate runs, which cannot be drawn as one opaque piece.
    RasterImageFill(mask->image, 0);
    // The bottom half whole; above it columns 2-5 only, and row 7 columns 0 and 7.
    for (int y = 0; y < 8; ++y)
        RasterImagePixelAddress(mask->image, 0, y)[0] = y < 4 ? 0xFF : y == 7 ? 0x81 : 0x3C;
    MappedImage* old = nullptr;
    ASSERT_TRUE(NamedImageReplaceMask(quadrants.image, mask, &old));
    // The test gives up its own mask before drawing, so the named image must hold on to what it
    // needs by itself.
    MappedImageFree(mask);
    {
        Surface surface;
        UdxFront* device = UdxCreateDevice(kUdxDisplay, &surface.desc);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(UdxDrawImage(device, nullptr, quadrants.image, 3, &rect, nullptr, &rect, 0, 0), kUdxOk);
        UdxDestroyDevice(device);
        const COLORREF white = RGB(255, 255, 255), red = RGB(200, 0, 0), green = RGB(0, 200, 0);
        struct Probe {
            int x, y; // image pixel, row 0 the bottom
            COLORREF expected;
        } probes[] = {{0, 0, RGB(0, 0, 200)},
                      {7, 3, RGB(200, 200, 0)},
                      {1, 5, white},
                      {2, 5, red},
                      {5, 6, green},
                      {6, 4, white},
                      {0, 7, red},
                      {3, 7, white},
                      {7, 7, green}};
        // Each image pixel is 4 device pixels wide, and adding or subtracting 2 aims at its
        // middle. Image pixel (2, 5) is read at x 16 + 8 + 2 = 26 and y 48 - 20 - 2 = 26.
        for (const Probe& p : probes)
            EXPECT_EQ(surface.At(16 + 4 * p.x + 2, 48 - 4 * p.y - 2), p.expected) << p.x << "," << p.y;
    }
    // Taking the mask off hands it back through old for the caller to free, and leaves the polygon
    // clip alone to decide what the second drawing shows.
    NamedImageReplaceMask(quadrants.image, nullptr, &old);
    MappedImageFree(old);

    // A triangle clip over the whole image: its colours inside, the page outside.
    Surface surface;
    UdxFront* device = UdxCreateDevice(kUdxDisplay, &surface.desc);
    ASSERT_NE(device, nullptr);
    // The triangle keeps the half of the image below the diagonal, where the pixel y is greater
    // than x: (24, 30) is inside and (40, 24) outside. The last probe, at x 10, is left of the
    // image itself.
    const POINT triangle[4] = {W(16, 48), W(48, 48), W(16, 16), W(16, 48)};
    const PathNodeType types[4] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    const ClipArea area = UdxPathClipArea(4, triangle, types);
    ASSERT_EQ(UdxAddClippingRegion(device, &area, 1), kUdxOk);
    EXPECT_EQ(UdxDrawImage(device, nullptr, quadrants.image, 3, &rect, nullptr, &rect, 0, 0), kUdxOk);
    EXPECT_EQ(UdxRemoveLastClippingRegion(device), kUdxOk);
    UdxDestroyDevice(device);
    // Below the diagonal from the top-left corner to the bottom-right one.
    EXPECT_EQ(surface.At(24, 30), RGB(200, 0, 0));
    EXPECT_EQ(surface.At(20, 44), RGB(0, 0, 200));
    EXPECT_EQ(surface.At(34, 44), RGB(200, 200, 0));
    EXPECT_EQ(surface.At(40, 24), RGB(255, 255, 255));
    EXPECT_EQ(surface.At(44, 36), RGB(255, 255, 255));
    EXPECT_EQ(surface.At(10, 30), RGB(255, 255, 255));
}
