// Drawing with coordinates and sizes near the 32-bit limits, as a damaged picture gives them:
// every call returns promptly (its work bounded by the pixels it can reach), paints only what
// lies in the image, and refuses what lies beyond the drawing range.
#include "draw_test.h"

#include <limits>
#include <vector>

namespace {

using ExtremeTest = RasterTest;

constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();

ContextPtr SolidContext(int edgeMode) {
    ContextPtr context = Context();
    const ColorRecord white = Grey(255);
    RasterBrushFree(
        DrawContextSetBrush(context.get(), RasterBrushCreate(BRUSH_SOLID, 1, 1, &white, nullptr, nullptr,
                                                             nullptr, 0, 0, 0, 0, nullptr, nullptr, 0)));
    DrawContextSetForeColor(nullptr, context.get(), &white);
    context->edgeMode = edgeMode;
    return context;
}

TEST_F(ExtremeTest, FiguresFarBeyondTheImageDrawTheirVisiblePartOnly) {
    // Within the drawing range, but hundreds of millions of pixels long: a walk over every pixel
    // would take minutes.
    constexpr int kFar = 1 << 29;
    for (int smooth = 0; smooth < 2; ++smooth) {
        ContextPtr context = SolidContext(smooth);
        ImagePtr image = Blank(RIMG_GREY8, 64, 48);
        // A line through the image, almost diagonal, from far below-left to far above-right.
        const RasterPoint line[2] = {{-kFar, -kFar + 3}, {kFar, kFar - 2}};
        EXPECT_EQ(RasterDrawPolyline(context.get(), image.get(), line, 2), 1);
        EXPECT_NE(At(image.get(), 20, 20) | At(image.get(), 20, 19) | At(image.get(), 20, 21), 0);
        // A 2-point polygon and a sliver reaching far up and right.
        const RasterPoint sliver[3] = {{10, 10}, {kFar, kFar}, {kFar, kFar - 7}};
        EXPECT_EQ(RasterFillPolygon(context.get(), image.get(), sliver, 2), 1);
        EXPECT_EQ(RasterFillPolygon(context.get(), image.get(), sliver, 3), 1);
        EXPECT_NE(At(image.get(), 30, 30), 0);
        // A thick stroke and a tall triangle whose edges cross the whole image.
        const RasterPoint stroke[3] = {{-kFar / 2, 5}, {kFar / 2, 40}, {kFar / 2, -kFar / 2}};
        EXPECT_EQ(RasterDrawThickPolyline(context.get(), image.get(), stroke, 3, 9, kJoinMiter), 1);
        const RasterPoint tall[3] = {{-kFar, -kFar}, {kFar, 0}, {-kFar, kFar}};
        EXPECT_EQ(RasterFillPolygon(context.get(), image.get(), tall, 3), 1);
        EXPECT_EQ(At(image.get(), 0, 0), 255);
        EXPECT_EQ(At(image.get(), 63, 47), 255);
    }
}

TEST_F(ExtremeTest, HugeEllipsesAndNibsAreBoundedOrRefused) {
    for (int smooth = 0; smooth < 2; ++smooth) {
        ContextPtr context = SolidContext(smooth);
        ImagePtr image = Blank(RIMG_GREY8, 64, 48);
        const RasterPoint centre{32, 24};
        DrawContextMoveTo(context.get(), &centre);
        // A 10^9-pixel axis is beyond the ellipse range: refused, nothing drawn.
        EXPECT_EQ(RasterDrawEllipse(context.get(), image.get(), 1000000000, 1000000000), 0);
        EXPECT_EQ(RasterDrawEllipse(context.get(), image.get(), kMax, 5), 0);
        EXPECT_EQ(Painted(image.get()), 0);
        // A large ellipse that misses the image is not walked: it succeeds and draws nothing.
        const RasterPoint away{kMax / 2, 24};
        DrawContextMoveTo(context.get(), &away);
        EXPECT_EQ(RasterDrawEllipse(context.get(), image.get(), 1 << 20, 1 << 20), 1);
        EXPECT_EQ(Painted(image.get()), 0);
        // The largest ellipse whose top crosses the image: drawn there, smooth ones too (their
        // coverage mask is the image's size, not the ellipse's).
        const RasterPoint below{32, 24 - (1 << 19)};
        DrawContextMoveTo(context.get(), &below);
        EXPECT_EQ(RasterDrawEllipse(context.get(), image.get(), 1 << 20, 1 << 20), 1);
        EXPECT_EQ(At(image.get(), 32, 10), 255) << smooth;
        EXPECT_EQ(At(image.get(), 0, 5), 255) << smooth;
        EXPECT_EQ(At(image.get(), 32, 30), 0) << smooth;
        RasterImageFill(image.get(), 0);
        // Centres beyond the drawing range are refused.
        context->current = {kMin, kMin};
        EXPECT_EQ(RasterDrawEllipse(context.get(), image.get(), 5, 5), 0);
        // Sizes of the most negative int are the largest sizes: refused, nothing drawn.
        DrawContextMoveTo(context.get(), &centre);
        EXPECT_EQ(RasterDrawEllipse(context.get(), image.get(), kMin, 9), 0);
        EXPECT_EQ(RasterDrawEllipse(context.get(), image.get(), 9, kMin), 0);
        EXPECT_EQ(Painted(image.get()), 0);
    }
    // The walks themselves take any size: the most negative is a semi-axis of 1.
    {
        ContextPtr context = SolidContext(0);
        ImagePtr image = Blank(RIMG_GREY8, 16, 16);
        const ColorRecord white = Grey(255);
        EXPECT_EQ(RasterEllipseFill(context.get(), image.get(), kMin, kMin, &white, 8, 8), 1);
        EXPECT_EQ(RasterEllipseOutline(context.get(), image.get(), kMin, 5, &white, 8, 8), 1);
        EXPECT_EQ(RasterEllipseFillSoft(context.get(), image.get(), 5, kMin, &white, 8, 8), 1);
        EXPECT_EQ(At(image.get(), 8, 8), 255);
        EXPECT_EQ(At(image.get(), 0, 0), 0);
    }
    // Nibs larger than the nib range are not built; stamping the pen then fails.
    const ColorRecord black = Grey(0);
    RasterPen* pen = RasterPenCreate(2048, NIB_ROUND, 58, 1, 50, 100, FALLOFF_LINEAR, &black, nullptr);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->nib, nullptr);
    RasterPenFree(pen);
    // A pen stamped beyond the drawing range is refused.
    ContextPtr context = SolidContext(0);
    RasterPenFree(DrawContextSetPen(
        context.get(), RasterPenCreate(5, NIB_ROUND, 100, 0, 50, 100, FALLOFF_LINEAR, &black, nullptr)));
    ASSERT_NE(context->pen->nib, nullptr);
    ImagePtr image = Blank(RIMG_GREY8, 16, 16);
    EXPECT_EQ(RasterPenStamp(context.get(), image.get(), kMin, kMin), 0);
    EXPECT_EQ(RasterPenStamp(context.get(), image.get(), kMax, 3), 0);
}

// Ellipse walks whose centre lies within a semi-axis of the integer limits paint what reaches
// the image and nothing else, without overflow (the sanitizers watch): outlines, plain and
// smooth fills, with frames exchanged (taller than wide) and not.
TEST_F(ExtremeTest, EllipsesCentredAtTheIntegerLimitsDoNotOverflow) {
    const ColorRecord white = Grey(255);
    const RasterPoint centres[] = {{kMax - 3, 8}, {kMin + 3, 8}, {8, kMax - 2}, {8, kMin + 2}, {kMax, kMin}};
    for (int smooth = 0; smooth < 2; ++smooth)
        for (const RasterPoint& c : centres)
            for (const auto& [a, b] : {std::pair{41, 17}, std::pair{17, 41}}) {
                ContextPtr context = SolidContext(smooth);
                ImagePtr image = Blank(RIMG_GREY8, 16, 16);
                EXPECT_EQ(RasterEllipseOutline(context.get(), image.get(), a, b, &white, c.x, c.y), 1);
                EXPECT_EQ(RasterEllipseFill(context.get(), image.get(), a, b, &white, c.x, c.y), 1);
                EXPECT_EQ(RasterEllipseFillSoft(context.get(), image.get(), a, b, &white, c.x, c.y), 1);
                EXPECT_EQ(Painted(image.get()), 0) << c.x << "," << c.y;
            }
}

TEST_F(ExtremeTest, MiterPointsBeyondTheDrawingRangeAreRefusedWithoutOverflow) {
    // Points and widths within the stroke range whose sharp turns put miter points billions of
    // pixels away; a stroke whose bounds leave the drawing range is refused, nothing painted.
    struct Case {
        RasterPoint points[3];
        int width, flags, result;
    };
    const Case cases[] = {
        {{{9, 100667479}, {1900544, -67108096}, {0, 15}}, 251658246, kJoinMiter, 0},
        {{{3, 6}, {-251658247, 267337206}, {6393856, 1}}, 100663296, kJoinMiter, 0},
        {{{0, 0}, {100000, 0}, {0, 1001}}, 100000000, kJoinMiter, 0},
        {{{0, 0}, {100000, 0}, {0, 1001}}, 100000000, kJoinMiter | kPolylineClosed, 0},
        // The same hairpin with a narrow pen reaches a few thousand pixels: drawn.
        {{{0, 0}, {100000, 0}, {0, 1001}}, 30, kJoinMiter, 1},
    };
    for (int smooth = 0; smooth < 2; ++smooth)
        for (const Case& c : cases) {
            ContextPtr context = SolidContext(smooth);
            ImagePtr image = Blank(RIMG_GREY8, 37, 23);
            EXPECT_EQ(RasterDrawThickPolyline(context.get(), image.get(), c.points, 3, c.width, c.flags),
                      c.result)
                << c.width << " smooth " << smooth;
            EXPECT_EQ(Painted(image.get()) > 0, c.result == 1) << c.width << " smooth " << smooth;
        }
}

TEST_F(ExtremeTest, CoordinatesAtTheIntegerLimitsAreRefusedWithoutOverflow) {
    // Under UBSan an overflow anywhere below fails the test.
    const RasterPoint corners[] = {{kMin, kMin}, {kMax, kMax}, {kMin, kMax},
                                   {kMax, kMin}, {0, kMax},    {kMin, 0}};
    for (int smooth = 0; smooth < 2; ++smooth) {
        ContextPtr context = SolidContext(smooth);
        ImagePtr image = Blank(RIMG_GREY8, 16, 16);
        const RasterRect whole{0, 15, 15, 0};
        for (const RasterPoint& edge : corners) {
            const RasterPoint points[4] = {{3, 3}, edge, {8, 12}, {edge.y, edge.x}};
            EXPECT_EQ(RasterDrawPolyline(context.get(), image.get(), points, 2), 0);
            EXPECT_EQ(RasterFillPolygon(context.get(), image.get(), points, 4), 0);
            EXPECT_EQ(RasterDrawThickPolyline(context.get(), image.get(), points, 4, 5, kJoinMiter), 0);
            EXPECT_EQ(RasterDrawThickPolyline(context.get(), image.get(), points, 2, kMax, kJoinRound), 0);
            EXPECT_EQ(RasterDistortImage(context.get(), image.get(), image.get(), &whole, points), nullptr);
        }
        EXPECT_EQ(Painted(image.get()), 0);
    }
    // A mapping that sends world points past the 32-bit range saturates them; the drawing refuses.
    ContextPtr context = SolidContext(0);
    ASSERT_TRUE(DrawContextSetScale(context.get(), 1, 1, kMax, -kMax));
    const RasterPoint world[3] = {{kMax, kMin}, {kMin, 3}, {5, kMax}};
    RasterPoint device;
    DrawContextMapPoint(&device, context.get(), &world[0]);
    EXPECT_EQ(device.x, kMax);
    EXPECT_EQ(device.y, kMax);
    EXPECT_EQ(DrawContextScaleX(context.get(), kMax), kMax);
    ImagePtr image = Blank(RIMG_GREY8, 16, 16);
    EXPECT_EQ(RasterFillPolygon(context.get(), image.get(), world, 3), 0);
    // Transforms whose matrices overflow or hold infinities map nowhere.
    ImagePtr target = Blank(RIMG_GREY8, 16, 16);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RasterTransformImage(nullptr, image.get(), target.get(), nullptr, inf, 1, 0, 1, inf, 0), 0);
    RasterTransformImage(nullptr, image.get(), target.get(), nullptr, 1e300, 0, 0, 0, 1e300, 0);
    RasterTransformImage(nullptr, image.get(), target.get(), nullptr, 1e-300, 0, 0, 0, -1e-300, 0);
    RasterTransformImage(nullptr, image.get(), target.get(), nullptr, 1e12, 3e11, 0, -2e11, 1e12, 1e15);
    // Corners that saturate at both ends of the range: the outline's edges span 2^32 rows.
    RasterTransformImage(nullptr, image.get(), target.get(), nullptr, 3e9, 2e9, 0, -2e9, 3e9, -1e10);
    RasterTransformImage(nullptr, image.get(), target.get(), nullptr, 1e9, -4e9, 5, 4e9, 1e9, 7);
    EXPECT_EQ(Painted(target.get()), 0);
}

} // namespace
