// Paths, polylines and polygons: flattening, figure rules, outlines, scan conversion under both
// fill rules, smooth edges and brushes painted through stencils and masks.
#include "draw_test.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using PathTest = RasterTest;

constexpr uint32_t S = kNodeStart, Ln = kNodeLine, C = kNodeControl, Bz = kNodeBezier, Cl = kNodeClose;

struct PathData {
    std::vector<RasterPoint> points;
    std::vector<uint32_t> nodes;
    RasterPath path() { return {static_cast<int32_t>(points.size()), points.data(), nodes.data()}; }
};

ContextPtr Solid(const ColorRecord& colour, int fillRule = 0) {
    ContextPtr context = Context();
    RasterBrushFree(DrawContextSetBrush(context.get(),
                                        RasterBrushCreate(BRUSH_SOLID, 1, 1, &colour, nullptr, nullptr,
                                                          nullptr, 0, 0, 0, 0, nullptr, nullptr, fillRule)));
    return context;
}

// The figures filled alike into both twins (under their clip, when `clipped`): whether the
// twins came out the same.
testing::AssertionResult FillTwinsAlike(MaskedTwins& twins, DrawContext* context,
                                        const std::vector<RasterPoint>& points,
                                        const std::vector<int>& lengths, int rule, bool clipped) {
    if (clipped) twins.Clip(true);
    bool filled = true;
    for (RasterImage* image : {twins.plain.get(), twins.masked.get()})
        filled = filled && RasterFillSolidFigures(context, image, points.data(),
                                                  static_cast<int>(points.size()), lengths.data(), rule) == 1;
    if (clipped) twins.Clip(false);
    if (!filled) return testing::AssertionFailure() << "a fill failed";
    if (std::memcmp(twins.plain->pixels, twins.masked->pixels, twins.plain->pixelBytes) != 0)
        return testing::AssertionFailure() << "the twins differ";
    return testing::AssertionSuccess();
}

TEST_F(PathTest, FillNeedsThreeNodesAndACloseBit) {
    const ColorRecord white = Grey(255);
    ContextPtr context = Solid(white);
    struct Case {
        PathData data;
        bool filled;
    } cases[] = {
        {{{{2, 2}, {12, 2}, {7, 10}}, {S, Ln, Ln | Cl}}, true},
        {{{{2, 2}, {12, 2}}, {S, Ln | Cl}}, false},
        {{{{2, 2}, {12, 2}, {7, 10}}, {S, Ln, Ln}}, false},
        {{{{2, 2}, {12, 2}, {7, 10}}, {S | Cl, Ln, Ln}}, false}, // the first node's bit does not count
    };
    for (Case& c : cases) {
        ImagePtr image = Blank(RIMG_GREY8, 16, 12);
        RasterPath path = c.data.path();
        EXPECT_EQ(RasterDrawPath(context.get(), image.get(), &path), 1);
        EXPECT_EQ(Painted(image.get()) > 0, c.filled) << c.data.points.size();
    }
}

TEST_F(PathTest, HollowOutlinesAndPolylines) {
    const ColorRecord white = Grey(255);
    ContextPtr context = Context(); // hollow brush
    DrawContextSetForeColor(nullptr, context.get(), &white);
    PathData square{{{2, 2}, {8, 2}, {8, 8}, {2, 8}}, {S, Ln, Ln, Ln | Cl}};
    RasterPath path = square.path();
    ImagePtr image = Blank(RIMG_GREY8, 12, 12);
    ASSERT_EQ(RasterDrawPath(context.get(), image.get(), &path), 1);
    EXPECT_EQ(Painted(image.get()), 18); // three sides, each without its last pixel
    EXPECT_EQ(At(image.get(), 2, 5), 0);
    ImagePtr polygon = Blank(RIMG_GREY8, 12, 12);
    ASSERT_EQ(RasterFillPolygon(context.get(), polygon.get(), square.points.data(), 4), 1);
    EXPECT_EQ(Painted(polygon.get()), 24);
    EXPECT_EQ(At(polygon.get(), 2, 5), 255);
    // A polyline leaves out each segment's last pixel; fewer than two points fail.
    ImagePtr line = Blank(RIMG_GREY8, 12, 12);
    ASSERT_EQ(RasterDrawPolyline(context.get(), line.get(), square.points.data(), 3), 1);
    EXPECT_EQ(Painted(line.get()), 12);
    EXPECT_EQ(At(line.get(), 8, 8), 0);
    EXPECT_EQ(RasterDrawPolyline(context.get(), line.get(), square.points.data(), 1), 0);
    EXPECT_EQ(RasterDrawPolyline(nullptr, line.get(), square.points.data(), 3), 0);
}

TEST_F(PathTest, FiguresAndMalformedPaths) {
    const ColorRecord white = Grey(255);
    ContextPtr context = Solid(white);
    ContextPtr hollow = Context();
    DrawContextSetForeColor(nullptr, hollow.get(), &white);
    // Start, start, line: drawn from the second start.
    PathData twoStarts{{{0, 0}, {2, 5}, {9, 5}}, {S, S, Ln}};
    RasterPath path = twoStarts.path();
    ImagePtr image = Blank(RIMG_GREY8, 12, 8);
    ASSERT_EQ(RasterDrawPath(hollow.get(), image.get(), &path), 1);
    EXPECT_EQ(RowMarks(image.get(), 5), "..#######...");
    EXPECT_EQ(At(image.get(), 0, 0), 0);
    // A lone start at the end is a one-point figure (a pixel in a fill); two starts at the end
    // are ignored.
    PathData loneStart{{{1, 1}, {6, 1}, {3, 4}, {10, 6}}, {S, Ln, Ln | Cl, S}};
    path = loneStart.path();
    RasterImageFill(image.get(), 0);
    ASSERT_EQ(RasterDrawPath(context.get(), image.get(), &path), 1);
    EXPECT_EQ(At(image.get(), 10, 6), 255);
    PathData endStarts{{{1, 1}, {6, 1}, {3, 4}, {10, 6}, {11, 7}}, {S, Ln, Ln | Cl, S, S}};
    path = endStarts.path();
    RasterImageFill(image.get(), 0);
    ASSERT_EQ(RasterDrawPath(context.get(), image.get(), &path), 1);
    EXPECT_EQ(At(image.get(), 10, 6), 0);
    EXPECT_EQ(At(image.get(), 11, 7), 0);
    EXPECT_EQ(At(image.get(), 3, 2), 255);
    // Malformed Bezier segments fail before anything is painted.
    std::vector<PathData> bad = {
        {{{1, 1}, {3, 3}, {5, 1}, {7, 1}}, {C, C, Bz, Ln | Cl}},
        {{{1, 1}, {3, 3}, {5, 1}, {7, 1}}, {S, Bz, Ln, Ln | Cl}},
        {{{1, 1}, {3, 3}, {5, 1}, {7, 1}}, {S, C, Ln, Ln | Cl}},
        {{{1, 1}, {3, 3}, {5, 1}}, {S, C, C | Cl}},
    };
    for (PathData& d : bad) {
        path = d.path();
        RasterImageFill(image.get(), 0);
        EXPECT_EQ(RasterDrawPath(context.get(), image.get(), &path), 0);
        EXPECT_EQ(RasterDrawPath(hollow.get(), image.get(), &path), 0);
        EXPECT_EQ(Painted(image.get()), 0);
    }
}

TEST_F(PathTest, BezierPieces) {
    ContextPtr context = Context();
    for (auto [side, pieces] : {std::pair{29, 4}, {30, 8}, {159, 8}, {160, 16}, {649, 16}, {650, 32}}) {
        const RasterPoint world[4] = {{0, 0}, {side / 3, 5}, {side, 7}, {side / 2, 3}};
        EXPECT_EQ(RasterBezierPieces(context.get(), world), pieces) << side;
        PathData d{{world[0], world[1], world[2], world[3]}, {S, C, C, Bz | Cl}};
        RasterPath path = d.path();
        RasterPointList* list = RasterPathFlatten(&path, context.get());
        ASSERT_TRUE(list);
        // The start, the pieces' start points (the first repeating the start) and the end.
        EXPECT_EQ(list->count, pieces + 2);
        EXPECT_EQ(list->points[1].x, 0);
        EXPECT_EQ(list->points[1].y, 0);
        EXPECT_EQ(list->nodes[pieces + 1], Ln | Cl);
        EXPECT_EQ(list->points[pieces + 1].x, side / 2);
        RasterPointListFree(list);
    }
}

TEST_F(PathTest, ScanConversion) {
    const ColorRecord white = Grey(255);
    // A triangle with a horizontal base: the base paints its run, the apex row only the pixels
    // the edges walk.
    ContextPtr context = Solid(white);
    const RasterPoint triangle[] = {{2, 1}, {12, 1}, {7, 6}};
    ImagePtr image = Blank(RIMG_GREY8, 16, 8);
    ASSERT_EQ(RasterFillPolygon(context.get(), image.get(), triangle, 3), 1);
    EXPECT_EQ(RowMarks(image.get(), 1), "..###########...");
    EXPECT_EQ(RowMarks(image.get(), 3), "....#######.....");
    EXPECT_EQ(RowMarks(image.get(), 5), "......###.......");
    EXPECT_EQ(RowMarks(image.get(), 6), "................");
    EXPECT_EQ(RowMarks(image.get(), 7), "................");
    // The same polygon with its first point repeated at the end.
    const RasterPoint repeated[] = {{2, 1}, {12, 1}, {7, 6}, {2, 1}};
    ImagePtr again = Blank(RIMG_GREY8, 16, 8);
    ASSERT_EQ(RasterFillPolygon(context.get(), again.get(), repeated, 4), 1);
    EXPECT_EQ(0, std::memcmp(image->pixels, again->pixels, image->pixelBytes));
    // One point: one pixel; two points: a segment with both ends.
    RasterImageFill(image.get(), 0);
    ASSERT_EQ(RasterFillPolygon(context.get(), image.get(), triangle, 1), 1);
    EXPECT_EQ(Painted(image.get()), 1);
    RasterImageFill(image.get(), 0);
    ASSERT_EQ(RasterFillPolygon(context.get(), image.get(), triangle, 2), 1);
    EXPECT_EQ(RowMarks(image.get(), 1), "..###########...");
    EXPECT_EQ(RasterFillPolygon(context.get(), image.get(), triangle, 0), 1);
    EXPECT_EQ(RasterFillPolygon(context.get(), image.get(), triangle, -1), 0);
    // A segment and a polygon reaching beyond the image draw their visible part and succeed.
    const RasterPoint outside[] = {{-6, -3}, {20, 10}};
    RasterImageFill(image.get(), 0);
    EXPECT_EQ(RasterFillPolygon(context.get(), image.get(), outside, 2), 1);
    EXPECT_GT(Painted(image.get()), 0);
    const RasterPoint big[] = {{-10, -10}, {30, -5}, {5, 30}};
    EXPECT_EQ(RasterFillPolygon(context.get(), image.get(), big, 3), 1);
    EXPECT_EQ(Painted(image.get()), 16 * 8);
}

TEST_F(PathTest, FillRulesOnOverlappingSquares) {
    const ColorRecord white = Grey(255);
    PathData squares{{{1, 1}, {9, 1}, {9, 9}, {1, 9}, {5, 5}, {13, 5}, {13, 13}, {5, 13}},
                     {S, Ln, Ln, Ln | Cl, S, Ln, Ln, Ln | Cl}};
    RasterPath path = squares.path();
    for (int rule : {0, 1}) {
        ContextPtr context = Solid(white, rule);
        ImagePtr image = Blank(RIMG_GREY8, 16, 16);
        ASSERT_EQ(RasterDrawPath(context.get(), image.get(), &path), 1);
        EXPECT_EQ(At(image.get(), 3, 3), 255);
        EXPECT_EQ(At(image.get(), 11, 11), 255);
        EXPECT_EQ(At(image.get(), 7, 7), rule == 1 ? 255 : 0) << rule;
        EXPECT_EQ(At(image.get(), 5, 7), 255); // boundary pixels are walked either way
    }
}

TEST_F(PathTest, SmoothBrushFillsThroughAMask) {
    std::vector<ColorRecord> ramp = {Grey(60), Grey(200)};
    auto graduated = [&] {
        ContextPtr context = Context();
        RasterBrushFree(DrawContextSetBrush(context.get(), RasterBrushCreate(BRUSH_LINEAR, 8, 2, ramp.data(),
                                                                             nullptr, nullptr, nullptr, 0, 0,
                                                                             0, 0, nullptr, nullptr, 0)));
        context->edgeMode = 1;
        return context;
    };
    const RasterPoint quad[] = {{2, 2}, {13, 4}, {11, 13}, {3, 10}};
    ContextPtr xorContext = graduated();
    DrawContextSetDrawOp(xorContext.get(), ROP_XOR);
    DrawContextSetMergeMode(xorContext.get(), 3);
    ImagePtr viaXor = Blank(RIMG_GREY8, 16, 16, 90);
    ASSERT_EQ(RasterFillPolygon(xorContext.get(), viaXor.get(), quad, 4), 1);
    EXPECT_EQ(DrawContextGetMergeMode(xorContext.get()), 3);
    EXPECT_EQ(DrawContextGetDrawOp(xorContext.get()), ROP_XOR);
    // The same as a copy under merge mode 18.
    ContextPtr merge18 = graduated();
    DrawContextSetMergeMode(merge18.get(), 18);
    ImagePtr viaMode = Blank(RIMG_GREY8, 16, 16, 90);
    ASSERT_EQ(RasterFillPolygon(merge18.get(), viaMode.get(), quad, 4), 1);
    EXPECT_EQ(0, std::memcmp(viaXor->pixels, viaMode->pixels, viaXor->pixelBytes));
    // Partial coverage on the edges, full inside.
    ContextPtr copy = graduated();
    ImagePtr image = Blank(RIMG_GREY8, 16, 16);
    ASSERT_EQ(RasterFillPolygon(copy.get(), image.get(), quad, 4), 1);
    EXPECT_GE(At(image.get(), 7, 7), 60);
    int partial = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            partial += At(image.get(), x, y) > 0 && At(image.get(), x, y) < 60;
    EXPECT_GT(partial, 4);
}

// A five-pointed star, both rules, plain and smooth, solid and through a graduated brush.
TEST_F(PathTest, GoldenStars) {
    const RasterPoint star[] = {{8, 15}, {12, 1}, {0, 10}, {15, 10}, {3, 1}};
    std::vector<ColorRecord> ramp = {Grey(40), Grey(250)};
    for (int rule : {0, 1})
        for (int smooth : {0, 1})
            for (int graduated : {0, 1}) {
                ContextPtr context = Context();
                RasterBrushFree(DrawContextSetBrush(
                    context.get(),
                    RasterBrushCreate(graduated ? BRUSH_RADIAL : BRUSH_SOLID, 6, 2, ramp.data(), nullptr,
                                      nullptr, nullptr, 0, 50, 50, 0, nullptr, nullptr, rule)));
                context->edgeMode = smooth;
                ImagePtr image = Blank(RIMG_GREY8, 16, 16);
                ASSERT_EQ(RasterFillPolygon(context.get(), image.get(), star, 5), 1);
                ExpectGoldenHex(GoldenPath("star-" + std::string(rule ? "nonzero" : "evenodd") +
                                           (smooth ? "-smooth" : "-plain") + (graduated ? "-radial" : "") +
                                           ".txt"),
                                image.get());
            }
}

} // namespace

namespace {

// The pixels of a window of `big` placed at (dx, dy) equal those of `small`.
void ExpectWindowEqual(const RasterImage* small, const RasterImage* big, int dx, int dy,
                       const std::string& what) {
    for (int y = 0; y < small->height; ++y)
        for (int x = 0; x < small->width; ++x)
            ASSERT_EQ(At(small, x, y), At(big, x + dx, y + dy)) << what << " at " << x << "," << y;
}

TEST_F(PathTest, FiguresReachingPastTheImagePaintWhatAWholeImageWouldShow) {
    // Figures drawn into a small image and, moved, into one that holds them whole: the edges are
    // walked on the small image's rows only, and that changes no pixel. (Not miters: their points
    // are rounded where they lie, so they do not move with the figure; nor smooth polylines: their
    // fringe reaches a pixel beyond the rectangle that decides whether a segment is drawn.)
    std::mt19937 rng(39);
    auto any = [&](int lo, int hi) {
        return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    };
    constexpr int kShift = 120;
    for (int round = 0; round < 40; ++round) {
        std::vector<RasterPoint> points(static_cast<size_t>(any(2, 7)));
        for (RasterPoint& p : points)
            p = round % 3 == 0 ? RasterPoint{any(-110, 150), any(-110, 140)}
                               : RasterPoint{any(-30, 70), any(-30, 60)};
        std::vector<RasterPoint> moved = points;
        for (RasterPoint& p : moved)
            p = {p.x + kShift, p.y + kShift};
        const int n = static_cast<int>(points.size());
        for (int smooth = 0; smooth < 2; ++smooth)
            for (int kind = 0; kind < 3; ++kind) {
                if (smooth && kind == 1) continue;
                ImagePtr small = Blank(RIMG_GREY8, 40, 30),
                         big = Blank(RIMG_GREY8, 40 + 2 * kShift, 30 + 2 * kShift);
                for (RasterImage* image : {small.get(), big.get()}) {
                    ContextPtr context = Solid(Grey(200), round % 2);
                    context->edgeMode = smooth;
                    DrawContextSetForeColor(nullptr, context.get(), &context->brush->rampColors[0]);
                    const RasterPoint* p = image == small.get() ? points.data() : moved.data();
                    if (kind == 0) RasterFillPolygon(context.get(), image, p, n);
                    if (kind == 1) RasterDrawPolyline(context.get(), image, p, n);
                    if (kind == 2)
                        RasterDrawThickPolyline(context.get(), image, p, n, 2 + round % 9, 2 << (round % 3));
                }
                ExpectWindowEqual(small.get(), big.get(), kShift, kShift,
                                  "round " + std::to_string(round) + " smooth " + std::to_string(smooth) +
                                      " kind " + std::to_string(kind));
            }
    }
}

// The figure filled alike onto two copies of a random picture, one under the clip of `inside` (a
// 1-bit image of the picture's size): whether the clipped copy took the other's pixels inside
// the clip and kept its own outside.
testing::AssertionResult ClipLetsThroughTheUnclippedFill(int type, const RasterImage* inside,
                                                         DrawContext* context,
                                                         const std::vector<RasterPoint>& points,
                                                         std::mt19937& rng) {
    const int width = inside->width, height = inside->height;
    ImagePtr plain = Blank(type, width, height), clipped = Blank(type, width, height),
             before = Blank(type, width, height);
    for (uint32_t i = 0; i < plain->pixelBytes; ++i)
        plain->pixels[i] = clipped->pixels[i] = before->pixels[i] = static_cast<uint8_t>(rng());
    RasterImageSetRegion(clipped.get(), ClipRegionFromBits(inside));
    for (RasterImage* image : {plain.get(), clipped.get()})
        if (RasterFillPolygon(context, image, points.data(), static_cast<int>(points.size())) != 1)
            return testing::AssertionFailure() << "a fill failed";
    ClipRegionFree(RasterImageSetRegion(clipped.get(), nullptr));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < plain->bitsPerPixel / 8; ++b)
                if (At(clipped.get(), x, y, b) !=
                    (At(inside, x, y) ? At(plain.get(), x, y, b) : At(before.get(), x, y, b)))
                    return testing::AssertionFailure() << "pixel " << x << "," << y << " byte " << b;
    return testing::AssertionSuccess();
}

// A fill through a clip region changes exactly the pixels the region lets through, and those as
// the same fill without the region does: plain and smooth, opaque and weighted, for each direct
// pixel size.
TEST_F(PathTest, AClipRegionLetsThroughWhatTheUnclippedFillPaints) {
    std::mt19937 rng(41);
    auto any = [&](int lo, int hi) {
        return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    };
    constexpr int kWidth = 45, kHeight = 33;
    ImagePtr holes = Blank(RIMG_BITS1, kWidth, kHeight);
    for (uint32_t i = 0; i < holes->pixelBytes; ++i)
        holes->pixels[i] = static_cast<uint8_t>(rng() | rng()); // mostly inside
    for (int round = 0; round < 48; ++round) {
        const int type = round % 3 == 0 ? RIMG_RGB24 : round % 3 == 1 ? RIMG_GREY8 : RIMG_CMYK32;
        std::vector<RasterPoint> points(static_cast<size_t>(any(3, 7)));
        for (RasterPoint& p : points)
            p = {any(-10, kWidth + 10), any(-10, kHeight + 10)};
        ColorRecord colour;
        ClrMakeRgb(&colour, any(0, 255), any(0, 255), any(0, 255));
        ContextPtr context = Solid(colour, round % 2);
        context->edgeMode = round % 4 < 2 ? 1 : 0;
        if (round % 8 >= 4) DrawContextSetOpacity(context.get(), 90);
        ASSERT_TRUE(ClipLetsThroughTheUnclippedFill(type, holes.get(), context.get(), points, rng))
            << "round " << round;
    }
}

// Opaque fills walk the region's row beside their runs: regions of long stretches and of narrow
// gaps (a stretch going on under several runs of a row, runs ending where a stretch does) against
// the unclipped fill, for figures crossing themselves (several runs a row), plain and smooth.
TEST_F(PathTest, OpaqueFillsThroughRegionsOfStretchesAndGapsPaintWhatTheUnclippedFillPaints) {
    std::mt19937 rng(43);
    auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    constexpr int kWidth = 70, kHeight = 40;
    for (int round = 0; round < 240; ++round) {
        const int type = round % 3 == 0 ? RIMG_RGB24 : round % 3 == 1 ? RIMG_GREY8 : RIMG_CMYK32;
        ImagePtr bits = Blank(RIMG_BITS1, kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = bits->pixels + y * bits->stride;
            BitRowSetRun(row, 0, kWidth, 0);
            // Stretches of 1 to 30 pixels, gaps of 1 to 3 (or long ones).
            for (int x = any(4); x < kWidth;) {
                const int n = std::min(1 + any(round % 2 ? 30 : 6), kWidth - x);
                BitRowSetRun(row, x, n, 1);
                x += n + 1 + any(round % 5 == 0 ? 20 : 3);
            }
        }
        std::vector<RasterPoint> points(static_cast<size_t>(4 + any(9)));
        for (RasterPoint& p : points)
            p = {any(kWidth + 20) - 10, any(kHeight + 20) - 10};
        ColorRecord colour;
        ClrMakeRgb(&colour, any(256), any(256), any(256));
        ContextPtr context = Solid(colour, round % 2);
        context->edgeMode = round % 4 < 2 ? 0 : 1;
        ASSERT_TRUE(ClipLetsThroughTheUnclippedFill(type, bits.get(), context.get(), points, rng))
            << "round " << round;
    }
}

// A rectangle of level and upright sides is painted a box at a time: the same pixels as the
// same rectangle with a point in the middle of a side (which is filled edge by edge), in either
// turn, from any corner, its first point repeated or not, reaching past the image or not,
// clipped or not, plain and smooth.
TEST_F(PathTest, UprightRectanglesPaintWhatTheGeneralFillerPaints) {
    std::mt19937 rng(47);
    auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    constexpr int kWidth = 40, kHeight = 30;
    ImagePtr holes = Blank(RIMG_BITS1, kWidth, kHeight);
    for (uint32_t i = 0; i < holes->pixelBytes; ++i)
        holes->pixels[i] = static_cast<uint8_t>(rng() | rng());
    for (int round = 0; round < 400; ++round) {
        const int type = round % 3 == 0 ? RIMG_RGB24 : round % 3 == 1 ? RIMG_GREY8 : RIMG_CMYK32;
        const int x0 = any(kWidth + 10) - 5, y0 = any(kHeight + 10) - 5;
        const int x1 = x0 + 1 + any(30) * (any(2) ? 1 : -1), y1 = y0 + 1 + any(20) * (any(2) ? 1 : -1);
        std::vector<RasterPoint> corners = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        if (any(2)) std::reverse(corners.begin(), corners.end());
        std::rotate(corners.begin(), corners.begin() + any(4), corners.end());
        std::vector<RasterPoint> split = corners;
        split.insert(split.begin() + 1,
                     {(corners[0].x + corners[1].x) / 2, (corners[0].y + corners[1].y) / 2});
        if (any(2)) corners.push_back(corners[0]);
        ImagePtr fast = Blank(type, kWidth, kHeight), general = Blank(type, kWidth, kHeight);
        for (uint32_t i = 0; i < fast->pixelBytes; ++i)
            fast->pixels[i] = general->pixels[i] = static_cast<uint8_t>(rng());
        const bool clipped = round % 5 < 2;
        ColorRecord colour;
        ClrMakeRgb(&colour, any(256), any(256), any(256));
        ContextPtr context = Solid(colour, round % 2);
        context->edgeMode = round % 4 < 2 ? 0 : 1;
        for (auto [image, figure] : {std::pair{fast.get(), &corners}, std::pair{general.get(), &split}}) {
            if (clipped) RasterImageSetRegion(image, ClipRegionFromBits(holes.get()));
            ASSERT_EQ(
                RasterFillPolygon(context.get(), image, figure->data(), static_cast<int>(figure->size())), 1);
            if (clipped) ClipRegionFree(RasterImageSetRegion(image, nullptr));
        }
        ASSERT_EQ(std::memcmp(fast->pixels, general->pixels, fast->pixelBytes), 0)
            << "round " << round << " from " << x0 << "," << y0 << " to " << x1 << "," << y1
            << (clipped ? " clipped" : "");
    }
}

} // namespace

namespace {

// An opaque plain fill paints each pixel once however many of its edges and spans reach it, so
// onto direct images and 1-bit ones it is painted a row at a time in runs; onto an indexed image
// it is painted edge by edge, pixel by pixel, and then span by span. Both must mark the same
// pixels: figures of every size (a lone point, a segment, polygons crossing themselves with
// level, upright, diagonal, steep and shallow edges and repeated points), reaching past the image
// or not, under both rules.
TEST_F(PathTest, OpaquePlainFillsMarkWhatPixelByPixelFillsMark) {
    std::mt19937 rng(57);
    auto any = [&](int lo, int hi) {
        return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    };
    constexpr int kWidth = 53, kHeight = 41;
    PalettePtr palette = MakePalette({{0, 0, 0}, {255, 255, 255}});
    for (int round = 0; round < 300; ++round) {
        std::vector<int> lengths(static_cast<size_t>(any(1, 3)));
        std::vector<RasterPoint> points;
        const int grid = round % 4 == 0 ? 6 : 1; // coarse grids give level, upright and diagonal edges
        const int reach = round % 5 == 0 ? 60 : 8;
        for (int& n : lengths) {
            n = round % 7 == 0 ? any(1, 4) : any(3, 24);
            for (int i = 0; i < n; ++i) {
                RasterPoint p{any(-reach, kWidth + reach) / grid * grid,
                              any(-reach, kHeight + reach) / grid * grid};
                if (i > 0 && any(0, 9) == 0) p = points.back();
                points.push_back(p);
            }
        }
        const int total = static_cast<int>(points.size()), rule = round % 2;
        ImagePtr indexed(RasterImageCreateIndexed(palette.get(), kWidth, kHeight, 8, 1, 0, 0));
        ASSERT_TRUE(indexed);
        RasterImageFill(indexed.get(), 0);
        ContextPtr context = Solid(Grey(255), rule);
        ASSERT_EQ(
            RasterFillSolidFigures(context.get(), indexed.get(), points.data(), total, lengths.data(), rule),
            1);
        for (int type : {RIMG_GREY8, RIMG_RGB24, RIMG_BITS1}) {
            ImagePtr direct = Blank(type, kWidth, kHeight);
            ASSERT_EQ(RasterFillSolidFigures(context.get(), direct.get(), points.data(), total,
                                             lengths.data(), rule),
                      1);
            for (int y = 0; y < kHeight; ++y)
                ASSERT_EQ(RowMarks(direct.get(), y), RowMarks(indexed.get(), y))
                    << "round " << round << " type " << type << " row " << y;
        }
    }
}

// Smooth fills of opaque copies leave out the edge pixels their spans paint over; on an image with
// a mask (all 255, which paints as no mask does) every edge pixel is blended and then painted
// over. Both must give the same pixels, under both rules, through a clip region, for figures that
// cross themselves and reach past the image's edges, over a background that shows each blend; on
// 1-bit images the unmasked twin also sets its weighted edge bits itself.
TEST_F(PathTest, SmoothFillsLeaveOutOnlyWhatTheirSpansPaintOver) {
    for (int type : {RIMG_RGB24, RIMG_BITS1}) {
        std::mt19937 rng(17);
        auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        MaskedTwins twins(type, 64, 48);
        ASSERT_NE(twins.masked, nullptr);
        RasterImage *skipping = twins.plain.get(), *blending = twins.masked.get();
        twins.RandomBackground(rng);
        twins.RandomHoles(rng);
        for (int k = 0; k < 300; ++k) {
            const bool clipped = k % 4 == 3;
            if (clipped) twins.Clip(true);
            ColorRecord colour;
            ClrMakeRgb(&colour, any(256), any(256), any(256));
            ContextPtr context = Solid(colour, k % 2);
            context->edgeMode = 1;
            // Small figures as often as large ones: their edges' pixels overlap the most.
            const int reach = k % 3 == 0 ? 12 : 90;
            const RasterPoint origin{any(64) - 8, any(48) - 8};
            std::vector<RasterPoint> points(static_cast<size_t>(3 + any(8)));
            for (RasterPoint& p : points)
                p = {origin.x + any(reach) - reach / 3, origin.y + any(reach) - reach / 3};
            for (RasterImage* image : {skipping, blending})
                ASSERT_EQ(
                    RasterFillPolygon(context.get(), image, points.data(), static_cast<int>(points.size())),
                    1)
                    << k;
            if (clipped) twins.Clip(false);
            ASSERT_EQ(std::memcmp(skipping->pixels, blending->pixels, skipping->pixelBytes), 0)
                << "type " << type << " figure " << k << " of " << points.size() << " points";
        }
    }
}

// Through a clip region a smooth fill paints, inside the region, the pixels it paints without
// one, and nothing outside: regions of a few blocks (whose long stretches outside let whole edge
// steps be passed over) and of many holes, on images painted byte by byte and pixel by pixel.
TEST_F(PathTest, SmoothFillsThroughARegionPaintInsideItWhatTheyPaintWithoutIt) {
    std::mt19937 rng(29);
    auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    constexpr int kWidth = 64, kHeight = 48;
    MaskedTwins clipped(RIMG_RGB24, kWidth, kHeight), free(RIMG_RGB24, kWidth, kHeight);
    ASSERT_TRUE(clipped.masked && free.masked);
    for (int k = 0; k < 200; ++k) {
        ImagePtr bits = Blank(RIMG_BITS1, kWidth, kHeight);
        std::memset(bits->pixels, 0, bits->pixelBytes);
        for (int block = any(4); block >= 0; --block) {
            const int x = any(kWidth), y = any(kHeight), w = 1 + any(kWidth - x), h = 1 + any(kHeight - y);
            for (int row = y; row < y + h; ++row)
                BitRowSetRun(bits->pixels + row * bits->stride, x, w, 1);
        }
        if (k % 4 == 3)
            for (uint32_t i = 0; i < bits->pixelBytes; ++i)
                bits->pixels[i] ^= static_cast<uint8_t>(rng());
        clipped.RandomBackground(rng);
        ImagePtr untouched = Blank(RIMG_RGB24, kWidth, kHeight);
        for (RasterImage* image : {free.plain.get(), free.masked.get(), untouched.get()})
            std::memcpy(image->pixels, clipped.plain->pixels, image->pixelBytes);
        ColorRecord colour;
        ClrMakeRgb(&colour, any(256), any(256), any(256));
        ContextPtr context = Solid(colour, k % 2);
        context->edgeMode = 1;
        const int reach = k % 3 == 0 ? 12 : 90;
        const RasterPoint origin{any(kWidth) - 8, any(kHeight) - 8};
        std::vector<RasterPoint> points(static_cast<size_t>(3 + any(8)));
        for (RasterPoint& p : points)
            p = {origin.x + any(reach) - reach / 3, origin.y + any(reach) - reach / 3};
        const int n = static_cast<int>(points.size());
        for (RasterImage* image : {clipped.plain.get(), clipped.masked.get()}) {
            RasterImageSetRegion(image, ClipRegionFromBits(bits.get()));
            ASSERT_EQ(RasterFillPolygon(context.get(), image, points.data(), n), 1) << k;
            ClipRegionFree(RasterImageSetRegion(image, nullptr));
        }
        for (RasterImage* image : {free.plain.get(), free.masked.get()})
            ASSERT_EQ(RasterFillPolygon(context.get(), image, points.data(), n), 1) << k;
        for (int twin = 0; twin < 2; ++twin) {
            const RasterImage* got = twin ? clipped.masked.get() : clipped.plain.get();
            const RasterImage* painted = twin ? free.masked.get() : free.plain.get();
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const RasterImage* want = At(bits.get(), x, y) ? painted : untouched.get();
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(At(got, x, y, c), At(want, x, y, c))
                            << "figure " << k << " twin " << twin << " at " << x << "," << y;
                }
        }
    }
}

// An edge's weighted pixels reach two columns either side of a steep edge and two rows either side
// of a shallow one: a clip region of one column or one row at each distance from slivers of both
// kinds lets through just what the fill paints there without a region, opaque (whose edges are
// painted after the spans) and translucent.
TEST_F(PathTest, SmoothFillsPaintTheirOuterWeightedPixelsThroughANarrowRegion) {
    constexpr int kSide = 32;
    const std::vector<RasterPoint> slivers[] = {
        {{14, 2}, {17, 29}, {13, 29}}, // steep edges
        {{2, 14}, {29, 17}, {29, 13}}, // shallow edges
        {{3, 5}, {27, 24}, {24, 27}},  // steep and shallow near the diagonal
    };
    std::mt19937 rng(41);
    ImagePtr background = Blank(RIMG_RGB24, kSide, kSide);
    for (uint32_t i = 0; i < background->pixelBytes; ++i)
        background->pixels[i] = static_cast<uint8_t>(rng());
    ColorRecord colour;
    ClrMakeRgb(&colour, 250, 10, 120);
    ContextPtr context = Solid(colour);
    context->edgeMode = 1;
    for (int opacity : {255, 140})
        for (const std::vector<RasterPoint>& sliver : slivers) {
            DrawContextSetOpacity(context.get(), opacity);
            const int n = static_cast<int>(sliver.size());
            ImagePtr free = Blank(RIMG_RGB24, kSide, kSide);
            std::memcpy(free->pixels, background->pixels, free->pixelBytes);
            ASSERT_EQ(RasterFillPolygon(context.get(), free.get(), sliver.data(), n), 1);
            for (int line = 0; line < 2 * kSide; ++line) {
                const bool column = line < kSide;
                const int at = line % kSide;
                ImagePtr bits = Blank(RIMG_BITS1, kSide, kSide);
                std::memset(bits->pixels, 0, bits->pixelBytes);
                for (int y = 0; y < kSide; ++y)
                    if (column || y == at)
                        BitRowSetRun(bits->pixels + y * bits->stride, column ? at : 0, column ? 1 : kSide, 1);
                ImagePtr clipped = Blank(RIMG_RGB24, kSide, kSide);
                std::memcpy(clipped->pixels, background->pixels, clipped->pixelBytes);
                RasterImageSetRegion(clipped.get(), ClipRegionFromBits(bits.get()));
                ASSERT_EQ(RasterFillPolygon(context.get(), clipped.get(), sliver.data(), n), 1);
                ClipRegionFree(RasterImageSetRegion(clipped.get(), nullptr));
                for (int y = 0; y < kSide; ++y)
                    for (int x = 0; x < kSide; ++x) {
                        const RasterImage* want = At(bits.get(), x, y) ? free.get() : background.get();
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(At(clipped.get(), x, y, c), At(want, x, y, c))
                                << "opacity " << opacity << ", sliver at " << sliver[0].x << ","
                                << sliver[0].y << (column ? " column " : " row ") << at << ", pixel " << x
                                << "," << y;
                    }
            }
        }
}

} // namespace

namespace {

// The same as a single figure's, for several figures filled at once: the spans of one figure
// cover edge pixels of another, and level, upright and diagonal edges and repeated points (on
// coarse grids) take their own steps. Figures of one and two points, and of one point repeated,
// are among them.
TEST_F(PathTest, SmoothFillsOfSeveralFiguresLeaveOutOnlyWhatTheirSpansPaintOver) {
    std::mt19937 rng(61);
    auto any = [&](int lo, int hi) {
        return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    };
    constexpr int kWidth = 57, kHeight = 43;
    MaskedTwins twins(RIMG_RGB24, kWidth, kHeight);
    ASSERT_NE(twins.masked, nullptr);
    twins.RandomBackground(rng);
    twins.RandomHoles(rng);
    for (int round = 0; round < 300; ++round) {
        const bool clipped = round % 4 == 3;
        std::vector<int> lengths(static_cast<size_t>(any(2, 4)));
        std::vector<RasterPoint> points;
        const int grid = round % 3 == 0 ? 5 : 1;
        const int reach = round % 5 == 0 ? 50 : 6;
        for (int& n : lengths) {
            n = round % 7 == 0 ? any(1, 4) : any(3, 12);
            const bool point = any(0, 7) == 0; // a figure of one point repeated
            for (int i = 0; i < n; ++i) {
                RasterPoint p{any(-reach, kWidth + reach) / grid * grid,
                              any(-reach, kHeight + reach) / grid * grid};
                if (i > 0 && (point || any(0, 9) == 0)) p = points.back();
                points.push_back(p);
            }
        }
        const int rule = round % 2;
        ColorRecord colour;
        ClrMakeRgb(&colour, any(0, 255), any(0, 255), any(0, 255));
        ContextPtr context = Solid(colour, rule);
        context->edgeMode = 1;
        ASSERT_TRUE(FillTwinsAlike(twins, context.get(), points, lengths, rule, clipped))
            << "round " << round << " of " << lengths.size() << " figures";
    }
}

// Figures of level and upright edges alone weigh no pixel under smooth edges: opaque fills of
// them paint what the pixel-by-pixel smooth filler paints, through clip regions of many holes,
// under both rules, with figures of one and two points and repeated points among them; and
// translucent ones blend what it blends.
TEST_F(PathTest, SmoothFillsOfLevelAndUprightEdgesPaintWhatTheWeighingFillerPaints) {
    std::mt19937 rng(73);
    auto any = [&](int lo, int hi) {
        return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    };
    constexpr int kWidth = 53, kHeight = 41;
    for (int type : {RIMG_RGB24, RIMG_GREY8, RIMG_BITS1}) {
        MaskedTwins twins(type, kWidth, kHeight);
        ASSERT_NE(twins.masked, nullptr);
        twins.RandomBackground(rng);
        twins.RandomHoles(rng);
        for (int round = 0; round < 200; ++round) {
            const bool clipped = round % 3 == 2;
            std::vector<int> lengths(static_cast<size_t>(any(1, 3)));
            std::vector<RasterPoint> points;
            const int reach = round % 4 == 0 ? 30 : 4;
            auto x = [&] { return any(-reach, kWidth + reach); };
            auto y = [&] { return any(-reach, kHeight + reach); };
            for (int& n : lengths) {
                if (round % 9 == 0 && any(0, 1)) { // one or two points
                    n = any(1, 2);
                    points.push_back({x(), y()});
                    if (n == 2) { // along a row or a column as often as not
                        const RasterPoint first = points.back();
                        const int axis = any(0, 2);
                        points.push_back({axis == 1 ? first.x : x(), axis == 0 ? first.y : y()});
                    }
                    continue;
                }
                // Along row ys[i] to column xs[i + 1], then up or down it to row ys[i + 1], and
                // back to the first corner along its column.
                const int corners = any(2, 6);
                std::vector<int> xs(static_cast<size_t>(corners)), ys(static_cast<size_t>(corners));
                for (int i = 0; i < corners; ++i)
                    xs[i] = x(), ys[i] = y();
                n = 0;
                for (int i = 0; i < corners; ++i) {
                    points.push_back({xs[i], ys[i]});
                    points.push_back({xs[(i + 1) % corners], ys[i]});
                    n += 2;
                    if (any(0, 5) == 0) { // a repeated point
                        points.push_back(points.back());
                        ++n;
                    }
                }
            }
            const int rule = round % 2;
            ColorRecord colour;
            ClrMakeRgb(&colour, any(0, 255), any(0, 255), any(0, 255));
            ContextPtr context = Solid(colour, rule);
            context->edgeMode = 1;
            DrawContextSetOpacity(context.get(), round % 5 == 4 ? 120 : 255);
            ASSERT_TRUE(FillTwinsAlike(twins, context.get(), points, lengths, rule, clipped))
                << "type " << type << " round " << round << " of " << lengths.size() << " figures";
        }
    }
}

// A fill whose edges and spans all pass beside a clip region leaves it as it was: rings round a
// disc (as a fountain's rings round their shape, the last of them reaching in), their edges a
// pixel or a few from it, under both rules, and ordinary figures near it, opaque and
// translucent, paint through the region what the pixel-by-pixel filler paints.
TEST_F(PathTest, SmoothFillsBesideARegionPaintWhatTheWeighingFillerPaints) {
    std::mt19937 rng(83);
    auto any = [&](int lo, int hi) {
        return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    };
    constexpr int kWidth = 61, kHeight = 47;
    MaskedTwins twins(RIMG_RGB24, kWidth, kHeight);
    ASSERT_NE(twins.masked, nullptr);
    for (int round = 0; round < 400; ++round) {
        twins.RandomBackground(rng);
        // A disc (down to a single pixel), or now and then one with random holes.
        const int cx = any(10, kWidth - 10), cy = any(8, kHeight - 8), radius = any(0, 16);
        ImagePtr bits = Blank(RIMG_BITS1, kWidth, kHeight);
        std::memset(bits->pixels, 0, bits->pixelBytes);
        const bool holes = round % 5 == 4;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius && (!holes || rng() % 3))
                    bits->pixels[y * bits->stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        std::vector<RasterPoint> points;
        std::vector<int> lengths;
        auto circle = [&](double x, double y, double r, int corners) {
            for (int k = 0; k <= corners; ++k) {
                const double a = 2 * M_PI * (k % corners) / corners;
                points.push_back({static_cast<int32_t>(std::lround(x + r * std::cos(a))),
                                  static_cast<int32_t>(std::lround(y + r * std::sin(a)))});
            }
        };
        for (int f = any(1, 2); f > 0; --f) {
            const size_t first = points.size();
            if (round % 3 != 2) {
                // A ring: its outer circle, its inner one, and back along the seam.
                // (Often its inner edge just beside the disc, where only its outer weighted
                // pixels reach in.)
                const double x = cx + any(-1, 1), y = cy + any(-1, 1);
                const double inner = radius + (round % 4 == 0 ? any(1, 3) : any(-3, 6)),
                             outer = inner + any(1, 12);
                const int corners = 4 * any(2, 8);
                circle(x, y, outer, corners);
                circle(x, y, inner, corners);
                points.push_back(points[first]);
            } else {
                // A figure of a few corners beside the disc.
                const int x = cx + any(-radius - 12, radius + 12), y = cy + any(-radius - 12, radius + 12);
                for (int k = any(1, 6); k >= 0; --k)
                    points.push_back({x + any(-8, 8), y + any(-8, 8)});
            }
            lengths.push_back(static_cast<int>(points.size() - first));
        }
        const int rule = round % 2;
        ColorRecord colour;
        ClrMakeRgb(&colour, any(0, 255), any(0, 255), any(0, 255));
        ContextPtr context = Solid(colour, rule);
        context->edgeMode = 1;
        DrawContextSetOpacity(context.get(), round % 7 == 6 ? 150 : 255);
        twins.holes = std::move(bits);
        ASSERT_TRUE(FillTwinsAlike(twins, context.get(), points, lengths, rule, true))
            << "round " << round << ", disc " << cx << "," << cy << " radius " << radius;
    }
}

} // namespace
