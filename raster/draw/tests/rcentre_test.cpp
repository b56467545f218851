// Solid fills sampled at pixel centres (edge mode kRasterEdgeCentres): random figures under both
// fill rules against a reference that asks each pixel's centre, and the cases that tell the rule
// apart from the plain one.
#include "draw_test.h"

#include <random>
#include <vector>

namespace {

using CentreTest = RasterTest;

ContextPtr CentreContext(int fillRule) {
    const ColorRecord white = Grey(255);
    ContextPtr context = Context();
    context->edgeMode = kRasterEdgeCentres;
    RasterBrushFree(DrawContextSetBrush(context.get(),
                                        RasterBrushCreate(BRUSH_SOLID, 1, 1, &white, nullptr, nullptr,
                                                          nullptr, 0, 0, 0, 0, nullptr, nullptr, fillRule)));
    return context;
}

// Whether the centre of pixel (x, y) is inside the figures (device points, pixel x spanning x to
// x + 1): the crossings of the level line through the centre that lie left of it or on it, each
// edge's direction summed (a level edge crosses nothing), decide by the fill rule.
bool CentreInside(const std::vector<RasterPoint>& points, const std::vector<int>& lengths, int fillRule,
                  int x, int y) {
    int winding = 0, crossings = 0;
    for (size_t f = 0, start = 0; f < lengths.size(); start += lengths[f++]) {
        const int n = lengths[f];
        for (int i = 0; i < n; ++i) {
            RasterPoint a = points[start + i], b = points[start + (i + 1) % n];
            if (a.y == b.y) continue;
            const int direction = b.y > a.y ? 1 : -1;
            if (b.y < a.y) std::swap(a, b);
            if (y < a.y || y >= b.y) continue;
            // The crossing at y + 1/2 lies at or left of x + 1/2.
            const int64_t dy = int64_t{b.y} - a.y, dx = int64_t{b.x} - a.x;
            if ((2 * int64_t{a.x} - 2 * int64_t{x} - 1) * dy + (2 * (int64_t{y} - a.y) + 1) * dx <= 0) {
                winding += direction;
                ++crossings;
            }
        }
    }
    return fillRule == 1 ? winding != 0 : crossings % 2 == 1;
}

} // namespace

// Rounds of one to three random figures, their points from point(random), each filled and
// checked pixel by pixel against CentreInside.
template <class Point> void CheckRandomFigures(unsigned seed, int rounds, Point point) {
    std::mt19937 random(seed);
    constexpr int kW = 41, kH = 33;
    for (int round = 0; round < rounds; ++round) {
        const int fillRule = round % 2;
        ContextPtr context = CentreContext(fillRule);
        std::vector<RasterPoint> points;
        std::vector<int> lengths;
        for (int f = 0, figures = 1 + int(random() % 3); f < figures; ++f) {
            const int n = 1 + int(random() % 7); // figures of one and two points hold no centre
            for (int i = 0; i < n; ++i)
                points.push_back(point(random, kW, kH));
            lengths.push_back(n);
        }
        ImagePtr image = Blank(RIMG_GREY8, kW, kH);
        ASSERT_EQ(RasterFillSolidFigures(context.get(), image.get(), points.data(), int(points.size()),
                                         lengths.data(), fillRule),
                  1);
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                wrong += (At(image.get(), x, y) == 255) != CentreInside(points, lengths, fillRule, x, y);
        EXPECT_EQ(wrong, 0) << "round " << round;
    }
}

TEST_F(CentreTest, RandomFiguresPaintThePixelsWhoseCentresTheyHold) {
    CheckRandomFigures(107, 400, [](std::mt19937& random, int w, int h) {
        return RasterPoint{int(random() % (w + 20)) - 10, int(random() % (h + 20)) - 10};
    });
}

// Edges from the image to points up to 2^30 away, whose sums take 64 bits or more than 64 by
// turns, cross the image's rows where the centres say.
TEST_F(CentreTest, RandomFiguresReachingFarPaintThePixelsWhoseCentresTheyHold) {
    CheckRandomFigures(109, 300, [](std::mt19937& random, int w, int h) {
        if (random() % 3) return RasterPoint{int(random() % (w + 20)) - 10, int(random() % (h + 20)) - 10};
        const int reach = 1 << (20 + random() % 11); // 2^20 .. 2^30
        auto distant = [&] { return int(random() % (2 * uint32_t(reach) - 1)) - (reach - 1); };
        return RasterPoint{distant(), distant()};
    });
}

// A rectangle between pixel corners covers exactly the pixels between them (the plain rule adds
// its right column and top row), through a polygon and through a path; an image's clip region
// lets through the same pixels, and figures without area paint nothing.
TEST_F(CentreTest, RectanglesCoverTheirOwnPixelsAndLinesNone) {
    ContextPtr context = CentreContext(1);
    const std::vector<RasterPoint> box = {{3, 2}, {73, 2}, {73, 52}, {3, 52}};
    ImagePtr polygon = Blank(RIMG_GREY8, 80, 60);
    ASSERT_EQ(RasterFillPolygon(context.get(), polygon.get(), box.data(), 4), 1);
    EXPECT_EQ(Painted(polygon.get()), 70 * 50);
    EXPECT_EQ(At(polygon.get(), 3, 2), 255);
    EXPECT_EQ(At(polygon.get(), 72, 51), 255);
    EXPECT_EQ(At(polygon.get(), 73, 51), 0);
    EXPECT_EQ(At(polygon.get(), 72, 52), 0);

    std::vector<uint32_t> nodes = {kNodeStart, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    const RasterPath path{4, const_cast<RasterPoint*>(box.data()), nodes.data()};
    ImagePtr viaPath = Blank(RIMG_GREY8, 80, 60);
    ASSERT_EQ(RasterDrawPath(context.get(), viaPath.get(), &path), 1);
    EXPECT_EQ(std::memcmp(viaPath->pixels, polygon->pixels, polygon->pixelBytes), 0);

    // Through a region of every other column: half the columns.
    ImagePtr bits = Blank(RIMG_BITS1, 80, 60);
    for (uint32_t i = 0; i < bits->pixelBytes; ++i)
        bits->pixels[i] = 0xAA;
    ImagePtr clipped = Blank(RIMG_GREY8, 80, 60);
    RasterImageSetRegion(clipped.get(), ClipRegionFromBits(bits.get()));
    ASSERT_EQ(RasterFillPolygon(context.get(), clipped.get(), box.data(), 4), 1);
    ClipRegionFree(RasterImageSetRegion(clipped.get(), nullptr));
    EXPECT_EQ(Painted(clipped.get()), 35 * 50);

    const std::vector<RasterPoint> flat[] = {{{5, 5}}, {{5, 5}, {40, 30}}, {{5, 5}, {40, 5}, {20, 5}}};
    for (const auto& figure : flat) {
        ImagePtr image = Blank(RIMG_GREY8, 80, 60);
        ASSERT_EQ(RasterFillPolygon(context.get(), image.get(), figure.data(), int(figure.size())), 1);
        EXPECT_EQ(Painted(image.get()), 0) << figure.size();
    }
}

// Figures as large as the drawing range are walked over the image's rows only, and their
// crossings far beside the image paint the rows across.
TEST_F(CentreTest, FiguresOfTheWholeRangeFillTheImage) {
    ContextPtr context = CentreContext(0);
    constexpr int32_t kFar = 1 << 29;
    const std::vector<RasterPoint> triangle = {{-kFar, -kFar}, {kFar, -kFar + 7}, {3, kFar}};
    ImagePtr image = Blank(RIMG_GREY8, 30, 20);
    ASSERT_EQ(RasterFillPolygon(context.get(), image.get(), triangle.data(), 3), 1);
    EXPECT_EQ(Painted(image.get()), 30 * 20);
}
