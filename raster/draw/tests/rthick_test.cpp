// Thick polylines and pens: segment rectangles, the four join styles, stencil painting, nib
// levels and falloff curves, and stamping.
#include "draw_test.h"

#include "draw-private.h"

#include <array>
#include <cmath>

#include <random>
#include <utility>
#include <vector>

namespace {

using ThickTest = RasterTest;

ContextPtr Foreground() {
    ContextPtr context = Context();
    const ColorRecord white = Grey(255);
    DrawContextSetForeColor(nullptr, context.get(), &white);
    return context;
}

// Two square images of one picture, its bytes changing `along` a row and `across` the rows.
std::pair<ImagePtr, ImagePtr> PictureTwins(int type, int size, int along, int across) {
    std::pair<ImagePtr, ImagePtr> twins{Blank(type, size, size), Blank(type, size, size)};
    for (RasterImage* image : {twins.first.get(), twins.second.get()})
        for (int y = 0; y < size; ++y)
            for (int i = 0; i < image->stride; ++i)
                image->pixels[static_cast<ptrdiff_t>(y) * image->stride + i] =
                    static_cast<uint8_t>(i * along + y * across);
    return twins;
}

// A square clip of runs of several lengths on every row (the caller frees it).
ClipRegion* ClipOfRuns(int size) {
    ImagePtr bits = Blank(RIMG_BITS1, size, size);
    for (int y = 0; y < size; ++y)
        for (int x = y % 11; x < size; x += 3 + (x + y) % 5)
            bits->pixels[static_cast<ptrdiff_t>(y) * bits->stride + x / 8] |=
                static_cast<uint8_t>(0x80 >> (x % 8));
    return ClipRegionFromBits(bits.get());
}

TEST_F(ThickTest, SegmentRectangles) {
    struct Case {
        int width;
        int bottom, top;
    } cases[] = {{5, 8, 12}, {4, 8, 11}, {2, 9, 10}, {7, 7, 13}};
    for (const Case& c : cases) {
        ContextPtr context = Foreground();
        ImagePtr image = Blank(RIMG_GREY8, 30, 20);
        const RasterPoint line[] = {{5, 10}, {15, 10}};
        ASSERT_EQ(RasterDrawThickPolyline(context.get(), image.get(), line, 2, c.width, kJoinPlain), 1);
        for (int y = 0; y < 20; ++y)
            EXPECT_EQ(RowMarks(image.get(), y),
                      y >= c.bottom && y <= c.top ? ".....###########.............." : std::string(30, '.'))
                << c.width << " row " << y;
    }
    RasterPoint r[4];
    const RasterPoint s{0, 0}, q{10, 0};
    RasterSegmentRect(r, &s, &q, 5);
    EXPECT_EQ(r[0].y, 2);
    EXPECT_EQ(r[2].y, -2);
    EXPECT_EQ(r[1].x, 10);
}

TEST_F(ThickTest, WidthOneAndFailures) {
    const RasterPoint triangle[] = {{2, 2}, {12, 2}, {2, 9}};
    for (int closed : {0, 1}) {
        ContextPtr context = Foreground();
        ImagePtr image = Blank(RIMG_GREY8, 16, 12);
        ASSERT_EQ(RasterDrawThickPolyline(context.get(), image.get(), triangle, 3, 1, closed | kJoinPlain),
                  1);
        EXPECT_EQ(At(image.get(), 2, 5) != 0, closed == 1) << closed; // on the closing segment
    }
    ContextPtr context = Foreground();
    ImagePtr image = Blank(RIMG_GREY8, 16, 12);
    EXPECT_EQ(RasterDrawThickPolyline(context.get(), image.get(), triangle, 1, 3, kJoinPlain), 0);
    EXPECT_EQ(RasterDrawThickPolyline(context.get(), image.get(), triangle, 3, 0, kJoinPlain), 0);
    EXPECT_EQ(RasterDrawThickPolyline(nullptr, image.get(), triangle, 3, 3, kJoinPlain), 0);
    for (int edge : {0, 1}) {
        context->edgeMode = edge;
        for (int style : {0, kJoinPlain | kJoinRound, 32})
            EXPECT_EQ(RasterDrawThickPolyline(context.get(), image.get(), triangle, 3, 3, style), 0) << style;
    }
    EXPECT_EQ(Painted(image.get()), 0);
}

TEST_F(ThickTest, Joins) {
    const RasterPoint corner[] = {{5, 5}, {15, 5}, {15, 15}};
    auto draw = [&](int style) {
        ContextPtr context = Foreground();
        ImagePtr image = Blank(RIMG_GREY8, 24, 24);
        EXPECT_EQ(RasterDrawThickPolyline(context.get(), image.get(), corner, 3, 5, style), 1);
        return image;
    };
    ImagePtr miter = draw(kJoinMiter), bevel = draw(kJoinBevel), round = draw(kJoinRound),
             plain = draw(kJoinPlain);
    // The outer corner of the turn: square with a miter, cut with a bevel, rounded with discs.
    EXPECT_EQ(At(miter.get(), 17, 3), 255);
    EXPECT_EQ(At(bevel.get(), 17, 3), 0);
    EXPECT_EQ(At(bevel.get(), 16, 4), 255);
    EXPECT_EQ(At(round.get(), 17, 3), 0);
    EXPECT_EQ(At(round.get(), 16, 4), 255);
    EXPECT_EQ(At(plain.get(), 17, 3), 0);
    EXPECT_LT(Painted(plain.get()), Painted(bevel.get()));
    EXPECT_LT(Painted(bevel.get()), Painted(miter.get()));
    // Round ends stick out past the end points; butt ends do not.
    EXPECT_EQ(At(round.get(), 3, 5), 255);
    EXPECT_EQ(At(miter.get(), 3, 5), 0);

    // Collinear points with the miter style: one straight band without a seam.
    const RasterPoint straight[] = {{5, 10}, {10, 10}, {15, 10}};
    ContextPtr context = Foreground();
    ImagePtr band = Blank(RIMG_GREY8, 24, 20);
    ASSERT_EQ(RasterDrawThickPolyline(context.get(), band.get(), straight, 3, 5, kJoinMiter), 1);
    for (int y = 8; y <= 12; ++y)
        EXPECT_EQ(RowMarks(band.get(), y), ".....###########........") << y;
    EXPECT_EQ(Painted(band.get()), 55);

    // A closed square mitred at all four corners, the first included.
    const RasterPoint square[] = {{6, 6}, {16, 6}, {16, 16}, {6, 16}};
    ImagePtr box = Blank(RIMG_GREY8, 24, 24);
    ASSERT_EQ(RasterDrawThickPolyline(context.get(), box.get(), square, 4, 5, kPolylineClosed | kJoinMiter),
              1);
    for (RasterPoint p : {RasterPoint{4, 4}, RasterPoint{18, 4}, RasterPoint{18, 18}, RasterPoint{4, 18}})
        EXPECT_EQ(At(box.get(), p.x, p.y), 255) << p.x << "," << p.y;
    EXPECT_EQ(At(box.get(), 11, 11), 0);
    RasterRect bounds;
    RasterPoint device[4];
    std::copy(square, square + 4, device);
    ASSERT_EQ(RasterThickPolylineBounds(&bounds, device, 4, 5, kPolylineClosed | kJoinMiter), 1);
    EXPECT_EQ(bounds.left, 4);
    EXPECT_EQ(bounds.top, 18);

    // XOR paints each stencil piece with XOR: where the pieces of a bevel join overlap they
    // cancel.
    ContextPtr xorContext = Foreground();
    DrawContextSetDrawOp(xorContext.get(), ROP_XOR);
    ImagePtr crossed = Blank(RIMG_GREY8, 24, 24);
    ASSERT_EQ(RasterDrawThickPolyline(xorContext.get(), crossed.get(), corner, 3, 5, kJoinBevel), 1);
    EXPECT_LT(Painted(crossed.get()), Painted(bevel.get()));

    // Smooth: partial coverage along the edges.
    ContextPtr smooth = Foreground();
    smooth->edgeMode = 1;
    const RasterPoint slanted[] = {{3, 3}, {20, 12}};
    ImagePtr soft = Blank(RIMG_GREY8, 24, 20);
    ASSERT_EQ(RasterDrawThickPolyline(smooth.get(), soft.get(), slanted, 2, 4, kJoinRound), 1);
    int partial = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            partial += At(soft.get(), x, y) > 0 && At(soft.get(), x, y) < 255;
    EXPECT_GT(partial, 10);
    EXPECT_EQ(DrawContextGetOpacity(smooth.get()), 255);
}

// Single segments take row-by-row fills; every pixel must be the one the stencil or mask of
// the general path gives: widths, directions (axis-parallel, diagonal, shallow and steep in
// every octant), lengths from none to long, ends near and past the image's edges, miter and
// closed strokes, several image types, translucent and clipped.
TEST_F(ThickTest, SingleSegmentsPaintAsThroughTheirMask) {
    struct Target {
        int type;
        int opacity;
        bool clipped;
    } const targets[] = {{RIMG_RGB24, 255, false},
                         {RIMG_GREY8, 120, false},
                         {RIMG_CMYK32, 255, true},
                         {RIMG_CMYK32, 255, false},
                         {RIMG_BITS1, 255, false}};
    constexpr int kSize = 140;
    const RasterPoint centres[] = {{70, 70}, {3, 60}, {136, 2}, {-4, 139}};
    ClipRegion* pattern = ClipOfRuns(kSize);
    ASSERT_TRUE(pattern);
    int compared = 0;
    for (const Target& t : targets)
        for (int smooth = 0; smooth < 2; ++smooth)
            for (int width : {2, 3, 4, 5, 8, 17, 31})
                for (int length : {0, 1, 3, 8, 29, 120})
                    for (int angle = 0; angle < 360; angle += length < 8 ? 45 : 15) {
                        // (180.7 degrees: edges nearly level.)
                        const double a = (angle + (angle % 45 ? 3.7 : angle == 180 ? 0.7 : 0)) * M_PI / 180;
                        const RasterPoint c = centres[(angle / 15 + width) % 4];
                        const RasterPoint ends[] = {
                            c,
                            {c.x + static_cast<int>(std::lround(length * std::cos(a))),
                             c.y + static_cast<int>(std::lround(length * std::sin(a)))}};
                        const int flags = angle % 90 == 30   ? kJoinMiter
                                          : angle % 90 == 60 ? kPolylineClosed | kJoinPlain
                                          : angle % 90 == 45 ? kJoinBevel
                                                             : kJoinPlain;
                        auto [quick, masked] = PictureTwins(t.type, kSize, 7, 3);
                        ClipRegion* region = t.clipped ? pattern : nullptr;
                        ContextPtr context = Foreground();
                        const ColorRecord colour = t.type == RIMG_BITS1 ? Grey(255) : Rgb(200, 60, 30);
                        DrawContextSetForeColor(nullptr, context.get(), &colour);
                        DrawContextSetOpacity(context.get(), t.opacity);
                        context->edgeMode = smooth;
                        RasterImageSetRegion(quick.get(), region);
                        const int painted =
                            RasterDrawThickPolyline(context.get(), quick.get(), ends, 2, width, flags);
                        RasterImageSetRegion(quick.get(), nullptr);
                        RasterImageSetRegion(masked.get(), region);
                        EXPECT_EQ(painted, 1);
                        EXPECT_EQ(painted, RasterDrawThickPolylineMasked(context.get(), masked.get(), ends, 2,
                                                                         width, flags));
                        RasterImageSetRegion(masked.get(), nullptr);
                        ASSERT_EQ(std::memcmp(quick->pixels, masked->pixels, quick->pixelBytes), 0)
                            << "type " << t.type << " smooth " << smooth << " width " << width << " length "
                            << length << " angle " << angle;
                        ++compared;
                    }
    ClipRegionFree(pattern);
    EXPECT_GT(compared, 2000);
}

// A smooth segment from `start`, l pixels long at angle a, painted into both twins: whether the
// row by row fill gives what its mask gives.
testing::AssertionResult SegmentPaintsAsThroughItsMask(DrawContext* context, RasterImage* quick,
                                                       RasterImage* masked, RasterPoint start, double a,
                                                       int l, int width) {
    const RasterPoint segment[] = {start,
                                   {start.x + static_cast<int>(std::lround(l * std::cos(a))),
                                    start.y + static_cast<int>(std::lround(l * std::sin(a)))}};
    if (RasterDrawThickPolyline(context, quick, segment, 2, width, kJoinPlain) != 1 ||
        RasterDrawThickPolylineMasked(context, masked, segment, 2, width, kJoinPlain) != 1)
        return testing::AssertionFailure() << "a stroke failed";
    if (std::memcmp(quick->pixels, masked->pixels, quick->pixelBytes) != 0)
        return testing::AssertionFailure() << "the twins differ";
    return testing::AssertionSuccess();
}

// Long smooth segments, where most rows meet only the two long sides: painted row by row as
// through their mask, in random directions (steep, shallow and nearly level) and widths, over
// a picture, some reaching past the image.
TEST_F(ThickTest, LongSmoothSegmentsPaintAsThroughTheirMask) {
    constexpr int kSize = 700;
    std::mt19937 random(17);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    std::uniform_int_distribution<int> place(-40, kSize + 40), length(200, 900);
    for (int type : {RIMG_RGB24, RIMG_GREY8, RIMG_CMYK32}) {
        auto [quick, masked] = PictureTwins(type, kSize, 5, 1);
        ContextPtr context = Foreground();
        const ColorRecord colour = Rgb(200, 60, 30);
        DrawContextSetForeColor(nullptr, context.get(), &colour);
        context->edgeMode = 1;
        for (int k = 0; k < 60; ++k) {
            // Every fourth within a degree of level.
            const double a = k % 4 == 0 ? (k % 8 ? 0.013 : M_PI - 0.009) : angle(random);
            const int width = std::array{2, 3, 5, 9, 17, 31}[k % 6], l = length(random);
            const RasterPoint start{place(random), place(random)};
            ASSERT_TRUE(
                SegmentPaintsAsThroughItsMask(context.get(), quick.get(), masked.get(), start, a, l, width))
                << "type " << type << " segment " << k << " width " << width;
        }
    }
}

// Smooth segments shorter than they are wide, whose ends are their long sides: painted row by row
// as through their mask, in random directions, widths and lengths, over a picture, some reaching
// past the image.
TEST_F(ThickTest, ShortWideSmoothSegmentsPaintAsThroughTheirMask) {
    constexpr int kSize = 120;
    std::mt19937 random(31);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    std::uniform_int_distribution<int> place(-10, kSize + 10), width(6, 45);
    for (int type : {RIMG_RGB24, RIMG_GREY8, RIMG_CMYK32}) {
        auto [quick, masked] = PictureTwins(type, kSize, 5, 1);
        ContextPtr context = Foreground();
        const ColorRecord colour = Rgb(40, 90, 220);
        DrawContextSetForeColor(nullptr, context.get(), &colour);
        context->edgeMode = 1;
        for (int k = 0; k < 300; ++k) {
            const double a = angle(random);
            const int w = width(random), l = std::uniform_int_distribution<int>(1, w - 1)(random);
            const RasterPoint start{place(random), place(random)};
            ASSERT_TRUE(
                SegmentPaintsAsThroughItsMask(context.get(), quick.get(), masked.get(), start, a, l, w))
                << "type " << type << " segment " << k << " width " << w << " length " << l;
        }
    }
}

// Smooth strokes of several pieces (miter, bevel and plain joins, open and closed), painted row
// by row as through their mask: random polylines, some tiny (repeated points, sharp turns and
// reversals), some reaching past the image or holding more pieces than are walked together, over
// a picture in every image type, through a clip and at part opacity.
TEST_F(ThickTest, SmoothStrokesOfSeveralPiecesPaintAsThroughTheirMask) {
    struct Target {
        int type;
        int opacity;
        bool clipped;
    } const targets[] = {{RIMG_RGB24, 255, false}, {RIMG_GREY8, 255, false}, {RIMG_CMYK32, 255, false},
                         {RIMG_RGB24, 120, false}, {RIMG_GREY8, 255, true},  {RIMG_BITS1, 255, false}};
    constexpr int kSize = 160;
    ClipRegion* pattern = ClipOfRuns(kSize);
    ASSERT_TRUE(pattern);
    std::mt19937 random(23);
    auto any = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (const Target& t : targets) {
        auto [quick, masked] = PictureTwins(t.type, kSize, 3, 5);
        ContextPtr context = Foreground();
        const ColorRecord colour = t.type == RIMG_BITS1 ? Grey(255) : Rgb(30, 200, 90);
        DrawContextSetForeColor(nullptr, context.get(), &colour);
        DrawContextSetOpacity(context.get(), t.opacity);
        context->edgeMode = 1;
        ClipRegion* region = t.clipped ? pattern : nullptr;
        for (int k = 0; k < 120; ++k) {
            const int n = k % 10 == 9 ? any(17, 24) : any(3, 9);
            // Tiny, ordinary, or spread past the image.
            const int spread = std::array{6, 60, 260}[k % 3];
            const RasterPoint at{any(-20, kSize + 20), any(-20, kSize + 20)};
            std::vector<RasterPoint> p;
            for (int i = 0; i < n; ++i)
                p.push_back({at.x + any(-spread, spread), at.y + any(-spread, spread)});
            const int width = std::array{2, 3, 4, 7, 12, 25}[k % 6];
            const int flags = std::array{kJoinMiter, kJoinBevel, kJoinPlain}[k % 5 % 3] |
                              (k % 4 == 1 ? kPolylineClosed : 0);
            RasterImageSetRegion(quick.get(), region);
            RasterImageSetRegion(masked.get(), region);
            const int painted =
                RasterDrawThickPolyline(context.get(), quick.get(), p.data(), n, width, flags);
            EXPECT_EQ(painted,
                      RasterDrawThickPolylineMasked(context.get(), masked.get(), p.data(), n, width, flags));
            RasterImageSetRegion(quick.get(), nullptr);
            RasterImageSetRegion(masked.get(), nullptr);
            ASSERT_EQ(std::memcmp(quick->pixels, masked->pixels, quick->pixelBytes), 0)
                << "type " << t.type << " stroke " << k << " points " << n << " width " << width << " flags "
                << flags;
        }
        EXPECT_GT(Painted(quick.get()), 0) << t.type;
    }
    ClipRegionFree(pattern);
}

// Seeded random strokes of every join style, open and closed, partly outside the image, copied
// and XORed in several greys, plain and smooth; and strokes and polygons painted straight into a
// 1-bit image.
TEST_F(ThickTest, GoldenRandomStrokes) {
    std::mt19937 rng(2026);
    auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int styles[] = {kJoinPlain, kJoinBevel, kJoinRound, kJoinMiter};
    ImagePtr grey = Blank(RIMG_GREY8, 48, 32);
    ImagePtr bits = Blank(RIMG_BITS1, 48, 32);
    ImagePtr smooth = Blank(RIMG_GREY8, 48, 32);
    for (int k = 0; k < 24; ++k) {
        std::vector<RasterPoint> points(2 + static_cast<size_t>(any(4)));
        points[0] = {any(60) - 6, any(44) - 6};
        for (size_t i = 1; i < points.size(); ++i)
            points[i] = {points[i - 1].x + any(29) - 14, points[i - 1].y + any(29) - 14};
        const int width = 2 + any(6), flags = styles[any(4)] | (any(3) == 0 ? kPolylineClosed : 0);
        ContextPtr context = Context();
        const ColorRecord colour = Grey(k % 2 ? 255 : 40 + 9 * k);
        DrawContextSetForeColor(nullptr, context.get(), &colour);
        if (k % 5 == 4) DrawContextSetDrawOp(context.get(), ROP_XOR);
        const int n = static_cast<int>(points.size());
        EXPECT_EQ(RasterDrawThickPolyline(context.get(), grey.get(), points.data(), n, width, flags), 1) << k;
        // (A smooth stroke wholly outside the image gives 0: only its pixels are compared.)
        context->edgeMode = 1;
        RasterDrawThickPolyline(context.get(), smooth.get(), points.data(), n, width, flags);
        context->edgeMode = 0;
        const ColorRecord bit = Grey(k % 3 ? 255 : 0);
        DrawContextSetForeColor(nullptr, context.get(), &bit);
        if (k % 2) {
            EXPECT_EQ(RasterDrawThickPolyline(context.get(), bits.get(), points.data(), n, width, flags), 1)
                << k;
        } else {
            RasterBrushFree(DrawContextSetBrush(
                context.get(), RasterBrushCreate(BRUSH_SOLID, 1, 1, &bit, nullptr, nullptr, nullptr, 0, 0, 0,
                                                 0, nullptr, nullptr, k % 4 == 0)));
            EXPECT_EQ(RasterFillPolygon(context.get(), bits.get(), points.data(), n), 1) << k;
        }
    }
    ExpectGoldenHex(GoldenPath("strokes-grey.txt"), grey.get());
    ExpectGoldenHex(GoldenPath("strokes-bits.txt"), bits.get());
    ExpectGoldenHex(GoldenPath("strokes-smooth.txt"), smooth.get());
}

// Opaque copies paint the pieces straight onto the image (miter pieces into a window over their
// points' box; convex pieces one run a row); with a clip region (here the whole image) they go
// through the stencil. Both must paint the same pixels, also past the image's edges, for short
// strokes and for wide ones whose turns make long miters and pieces that fold over.
TEST_F(ThickTest, StraightPaintingMatchesTheStencil) {
    struct Case {
        int width, height, step, widths, strokes;
    } cases[] = {{40, 30, 12, 7, 60}, {120, 90, 40, 30, 120}};
    for (const Case& c : cases)
        for (int type : {RIMG_RGB24, RIMG_CMYK32, RIMG_GREY8}) {
            ImagePtr straight = Blank(type, c.width, c.height), stencilled = Blank(type, c.width, c.height);
            ImagePtr all = Blank(RIMG_BITS1, c.width, c.height, 0xFF);
            ClipRegion* region = ClipRegionFromBits(all.get());
            ASSERT_NE(region, nullptr);
            RasterImageSetRegion(stencilled.get(), region);
            std::mt19937 rng(static_cast<unsigned>(type + (c.width - 40)));
            auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
            for (int k = 0; k < c.strokes; ++k) {
                std::vector<RasterPoint> points(2 + static_cast<size_t>(any(4)));
                points[0] = {any(c.width + 12) - 6, any(c.height + 12) - 6};
                for (size_t i = 1; i < points.size(); ++i)
                    points[i] = {points[i - 1].x + any(2 * c.step + 1) - c.step,
                                 points[i - 1].y + any(2 * c.step + 1) - c.step};
                const int joins[] = {kJoinPlain, kJoinBevel, kJoinRound, kJoinMiter};
                const int style = joins[k % 4] | (any(3) == 0 ? kPolylineClosed : 0);
                const int width = 2 + any(c.widths), n = static_cast<int>(points.size());
                ContextPtr context = Context();
                ColorRecord colour;
                ClrMakeRgb(&colour, any(256), any(256), any(256));
                DrawContextSetForeColor(nullptr, context.get(), &colour);
                ASSERT_EQ(
                    RasterDrawThickPolyline(context.get(), straight.get(), points.data(), n, width, style),
                    1);
                ASSERT_EQ(
                    RasterDrawThickPolyline(context.get(), stencilled.get(), points.data(), n, width, style),
                    1);
            }
            RasterImageSetRegion(stencilled.get(), nullptr);
            ClipRegionFree(region);
            EXPECT_EQ(std::memcmp(straight->pixels, stencilled->pixels, straight->pixelBytes), 0)
                << type << " on " << c.width << "x" << c.height;
            EXPECT_GT(Painted(straight.get()), 200) << type;
        }
}

// Single segments without round ends are painted row by row straight onto the image: the same
// pixels as through the stencil, at every width, for points, short and long segments, segments
// past the image's edges, and figures taller than the rows kept on the stack.
TEST_F(ThickTest, SingleSegmentsMatchTheStencil) {
    struct Case {
        int width, height, length; // length 0: random lengths up to 40
    } cases[] = {{64, 48, 0}, {24, 1300, 1250}};
    for (int type : {RIMG_RGB24, RIMG_CMYK32, RIMG_GREY8}) {
        for (const Case& c : cases) {
            ImagePtr straight = Blank(type, c.width, c.height), stencilled = Blank(type, c.width, c.height);
            ImagePtr all = Blank(RIMG_BITS1, c.width, c.height, 0xFF);
            ClipRegion* region = ClipRegionFromBits(all.get());
            ASSERT_NE(region, nullptr);
            RasterImageSetRegion(stencilled.get(), region);
            std::mt19937 rng(static_cast<unsigned>(type + c.height));
            auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
            const int styles[] = {kJoinPlain, kJoinBevel, kJoinMiter};
            for (int k = 0; k < 600; ++k) {
                RasterPoint points[2];
                points[0] = {any(c.width + 16) - 8, any(c.height + 16) - 8};
                const int spread = c.length ? 8 : (k % 4 == 0 ? 3 : 41);
                points[1] = {points[0].x + any(2 * spread + 1) - spread,
                             c.length ? points[0].y + c.length - any(8)
                                      : points[0].y + any(2 * spread + 1) - spread};
                const int width = 2 + k % 30, style = styles[k % 3] | (k % 7 == 0 ? kPolylineClosed : 0);
                ContextPtr context = Context();
                ColorRecord colour;
                ClrMakeRgb(&colour, any(256), any(256), any(256));
                DrawContextSetForeColor(nullptr, context.get(), &colour);
                ASSERT_EQ(RasterDrawThickPolyline(context.get(), straight.get(), points, 2, width, style), 1);
                ASSERT_EQ(RasterDrawThickPolyline(context.get(), stencilled.get(), points, 2, width, style),
                          1);
                ASSERT_EQ(std::memcmp(straight->pixels, stencilled->pixels, straight->pixelBytes), 0)
                    << type << " segment " << k << " (" << points[0].x << "," << points[0].y << ")-("
                    << points[1].x << "," << points[1].y << ") width " << width;
                if (c.length && k == 40) break;
            }
            RasterImageSetRegion(stencilled.get(), nullptr);
            ClipRegionFree(region);
            EXPECT_GT(Painted(straight.get()), 1000) << type;
        }
    }
}

TEST_F(ThickTest, NibFalloffCurves) {
    struct Case {
        int kind, d, want;
    } cases[] = {{FALLOFF_LINEAR, 8, 204},
                 {FALLOFF_EASED, 8, 228},
                 {FALLOFF_QUADRATIC, 8, 163},
                 {FALLOFF_LINEAR, 0, 0},
                 {FALLOFF_QUADRATIC, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RasterNibFalloff(c.kind, 255, 0, c.d, 10), c.want) << c.kind;
    const int eased[] = {0, 0, 3, 8, 14, 22, 32, 43, 57, 72, 89, 107, 128, 150, 174, 200, 228, 228, 229};
    for (int d = 0; d < 19; ++d)
        EXPECT_EQ(RasterNibFalloff(FALLOFF_EASED, 255, 0, d, 20), eased[d]) << d;
    EXPECT_EQ(RasterNibFalloff(FALLOFF_LINEAR, 200, 100, 5, 10), 150);
}

TEST_F(ThickTest, PenNibsAndStamps) {
    const ColorRecord white = Grey(255);
    struct PenDeleter {
        void operator()(RasterPen* p) const { RasterPenFree(p); }
    };
    using PenPtr = std::unique_ptr<RasterPen, PenDeleter>;
    PenPtr one(RasterPenCreate(1, NIB_ROUND, 100, 0, 50, 100, FALLOFF_QUADRATIC, &white, nullptr));
    ASSERT_TRUE(one && one->nib);
    EXPECT_EQ(one->nib->width, 1);
    EXPECT_EQ(one->nib->data[0], 127);
    // Hard nibs: every ring at full level inside the outline.
    PenPtr hard(RasterPenCreate(11, NIB_ROUND, 100, 0, 100, 100, FALLOFF_LINEAR, &white, nullptr));
    ASSERT_TRUE(hard && hard->nib);
    const AlphaMask* nib = hard->nib;
    EXPECT_EQ(nib->data[5 * nib->stride + 5], 255);
    EXPECT_EQ(nib->data[5 * nib->stride + 0], 255);
    EXPECT_EQ(nib->data[0], 0);
    // Soft square nib: the two outer rings share the edge level, the levels rise inwards.
    PenPtr soft(RasterPenCreate(20, NIB_SQUARE, 100, 0, 0, 100, FALLOFF_LINEAR, &white, nullptr));
    ASSERT_TRUE(soft && soft->nib);
    nib = soft->nib;
    EXPECT_EQ(nib->data[10 * nib->stride + 0], 0);
    EXPECT_EQ(nib->data[10 * nib->stride + 1], 0);
    EXPECT_EQ(nib->data[10 * nib->stride + 9], 204);
    EXPECT_LT(nib->data[10 * nib->stride + 5], 204);
    // Aspect 50 at size 9: five rows of nib.
    PenPtr flat(RasterPenCreate(9, NIB_SQUARE, 50, 0, 100, 100, FALLOFF_LINEAR, &white, nullptr));
    ASSERT_TRUE(flat && flat->nib);
    int rows = 0;
    for (int y = 0; y < 9; ++y)
        rows += flat->nib->data[y * flat->nib->stride + 4] != 0;
    EXPECT_EQ(rows, 5);
    // A turned nib is enlarged to its turned corners.
    PenPtr turned(RasterPenCreate(9, NIB_SQUARE, 50, 45, 100, 100, FALLOFF_LINEAR, &white, nullptr));
    ASSERT_TRUE(turned && turned->nib);
    EXPECT_GT(turned->nib->width, 9);
    // A copied nib.
    AlphaMask* mask = AlphaMaskCreate(3, 2);
    AlphaMaskFill(mask, 77);
    PenPtr copied(RasterPenCreate(5, NIB_COPY, 100, 0, 0, 0, FALLOFF_LINEAR, &white, mask));
    AlphaMaskFree(mask);
    ASSERT_TRUE(copied && copied->nib);
    EXPECT_EQ(copied->nib->width, 3);
    EXPECT_EQ(copied->nib->data[1], 77);

    // Colours in and out.
    ColorRecord previous, read;
    const ColorRecord red = Rgb(255, 0, 0);
    RasterPenSetColor(&previous, hard.get(), &red);
    EXPECT_EQ(previous.value[0], 255);
    RasterPenGetColor(&read, hard.get());
    EXPECT_EQ(read.model, kModelRgb);
    RasterPenSetColor(&previous, nullptr, &red);
    EXPECT_EQ(previous.model, 0);

    // Stamping: half outside composites the inside half, fully outside gives 0.
    ContextPtr context = Context();
    ImagePtr image = Blank(RIMG_GREY8, 20, 20);
    EXPECT_EQ(RasterPenStamp(context.get(), image.get(), 5, 5), 0); // no pen
    RasterPenFree(DrawContextSetPen(
        context.get(), RasterPenCreate(11, NIB_ROUND, 100, 0, 100, 100, FALLOFF_LINEAR, &white, nullptr)));
    EXPECT_EQ(RasterPenStamp(context.get(), image.get(), 0, 10), 1);
    EXPECT_EQ(At(image.get(), 0, 10), 255);
    EXPECT_EQ(At(image.get(), 5, 10), 255);
    EXPECT_EQ(At(image.get(), 6, 10), 0);
    EXPECT_EQ(RasterPenStamp(context.get(), image.get(), 40, 10), 0);
}

// The row-stepped quadrilateral against the general filler (the stroke's pieces painted
// straight): every width 1-31, every octant and the eight directions between them, ends inside,
// beside and far beyond the image, so that edges are stepped from rows far below it.
TEST_F(ThickTest, PlainSegmentsPaintAsTheGeneralFillerInEveryDirection) {
    constexpr int kWidth = 83, kHeight = 61;
    std::mt19937 rng(4242);
    auto any = [&](int64_t low, int64_t high) {
        return static_cast<int>(std::uniform_int_distribution<int64_t>(low, high)(rng));
    };
    // Where the first end lies: inside, just outside, or far beyond the image.
    const int64_t reaches[] = {0, 12, 1 << 12, 1 << 27};
    int compared = 0;
    for (int type : {RIMG_RGB24, RIMG_GREY8, RIMG_CMYK32}) {
        ImagePtr quick = Blank(type, kWidth, kHeight), general = Blank(type, kWidth, kHeight);
        ContextPtr context = Context();
        for (int width = 1; width <= 31; ++width)
            for (int direction = 0; direction < 16; ++direction)
                for (int64_t reach : reaches) {
                    const int64_t length = reach > 64 ? reach + any(0, 4 * kWidth) : any(2, 3 * kWidth);
                    int64_t dx, dy;
                    if (direction < 8) {
                        // Strictly between the axes and diagonals: the octant from the bits.
                        dx = length, dy = any(1, length - 1);
                        if (direction & 1) std::swap(dx, dy);
                        if (direction & 2) dx = -dx;
                        if (direction & 4) dy = -dy;
                    } else {
                        static constexpr int kExact[8][2] = {{1, 0}, {0, 1},  {-1, 0}, {0, -1},
                                                             {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
                        dx = kExact[direction - 8][0] * length, dy = kExact[direction - 8][1] * length;
                    }
                    // The segment passes near the image whatever its length.
                    const RasterPoint middle{any(-8, kWidth + 8), any(-8, kHeight + 8)};
                    const RasterPoint ends[2] = {
                        {static_cast<int>(middle.x - dx / 2), static_cast<int>(middle.y - dy / 2)},
                        {static_cast<int>(middle.x + dx - dx / 2), static_cast<int>(middle.y + dy - dy / 2)}};
                    ColorRecord colour;
                    ClrMakeRgb(&colour, any(1, 255), any(1, 255), any(1, 255));
                    DrawContextSetForeColor(nullptr, context.get(), &colour);
                    ASSERT_EQ(RasterDrawThickPolyline(context.get(), quick.get(), ends, 2, width, kJoinPlain),
                              1);
                    ASSERT_EQ(RasterDrawThickPolylineMasked(context.get(), general.get(), ends, 2, width,
                                                            kJoinPlain),
                              1);
                    ASSERT_EQ(std::memcmp(quick->pixels, general->pixels, quick->pixelBytes), 0)
                        << "type " << type << " width " << width << " (" << ends[0].x << "," << ends[0].y
                        << ")-(" << ends[1].x << "," << ends[1].y << ")";
                    ++compared;
                }
        EXPECT_GT(Painted(quick.get()), kWidth * kHeight / 4) << type;
    }
    EXPECT_EQ(compared, 3 * 31 * 16 * 4);
}

// The blend of smooth edges' pixels, sixteen bytes at a time, against the one-byte formula: every
// destination, colour and weight, over runs whose lengths leave every tail; and random bytes over
// every length to 100, where the last block overlaps the one before it (each byte blended once,
// a guard byte past the end untouched).
TEST_F(ThickTest, BytesBlendAsTheOneByteFormulaDoes) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int bytes = 1; bytes <= 100; ++bytes)
        for (int round = 0; round < 20; ++round) {
            uint8_t d[101], before[101], t[100], w[100];
            for (int i = 0; i < 101; ++i)
                d[i] = before[i] = static_cast<uint8_t>(byte(random));
            for (int i = 0; i < bytes; ++i) {
                t[i] = static_cast<uint8_t>(byte(random));
                // Runs of full and empty weights among the rest.
                const int pick = byte(random);
                w[i] = static_cast<uint8_t>(pick < 40 ? 255 : pick < 80 ? 0 : byte(random));
            }
            RasterBlendBytes(d, t, w, bytes);
            for (int i = 0; i < bytes; ++i)
                ASSERT_EQ(d[i], merge::Blend(before[i], t[i], w[i])) << "length " << bytes << " byte " << i;
            ASSERT_EQ(d[bytes], before[bytes]) << "length " << bytes;
            if (bytes < 8) continue;
            // Eight weights given in a register, the lowest byte first.
            uint64_t packed = 0;
            for (int i = 7; i >= 0; --i)
                packed = packed << 8 | w[i];
            std::memcpy(d, before, 8);
            RasterBlendEight(d, t, packed);
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(d[i], merge::Blend(before[i], t[i], w[i])) << "eight, byte " << i;
        }
    uint8_t destination[256], colour[256 + 7], weights[256 + 7], out[256 + 7];
    for (int i = 0; i < 256; ++i)
        destination[i] = static_cast<uint8_t>(i);
    for (int t = 0; t < 256; ++t)
        for (int w = 0; w < 256; ++w) {
            const int bytes = 256 + (t + w) % 8;
            for (int i = 0; i < bytes; ++i) {
                colour[i] = static_cast<uint8_t>(t);
                weights[i] = static_cast<uint8_t>(w);
                out[i] = destination[i % 256];
            }
            RasterBlendBytes(out, colour, weights, bytes);
            for (int i = 0; i < bytes; ++i)
                if (out[i] != merge::Blend(destination[i % 256], t, weights[i]))
                    FAIL() << "destination " << i % 256 << " colour " << t << " weight " << w;
        }
}

} // namespace
