/*
 * Checks how the linear, radial, conical and square splitters cut a path into the coloured bands
 * of a fountain fill. A test builds a path and a fill, and Split hands both to one splitter, whose
 * callback Collect copies the nodes and colour of each band into a Bands record. The bands are
 * then judged by bounding box, node types and even-odd area, and their colours against Ramp, which
 * asks ClrFountainRamp for the table of a fill. Other tests cover refused fills, empty bands,
 * stopping from the callback, a length limit and random polygons.
 */
#include "gdiutils_test.h"

#include "clrinks.h"

#include <cmath>
#include <random>

namespace {

class FountainTest : public GdiutilsTest {};

struct Band {
    TestPath path;
    uint32_t colour;
};

struct Bands {
    std::vector<Band> bands;
    // A negative value lets the splitter run to its end. Otherwise Collect returns 0 once this
    // many bands have arrived.
    int stopAfter = -1;
};

int32_t Collect(const POINT* points, const PathNodeType* types, int32_t count, uint32_t colour,
                void* userData) {
    auto* b = static_cast<Bands*>(userData);
    Band band{{}, colour};
    for (int32_t i = 0; i < count; ++i)
        band.path.Add(points[i].x, points[i].y, types[i]);
    b->bands.push_back(band);
    // The result is the order to continue. With stopAfter 1 the first band makes the size 1, 1 < 1
    // is false, and the splitter is told to stop.
    return b->stopAfter < 0 || int(b->bands.size()) < b->stopAfter;
}

// A fountain from red to blue.
UdxFill Fill(int type, int steps, int angle = 0, int edgePad = 0, int centreX = 0, int centreY = 0) {
    // Zeroing the fill also puts the first stop at position 0, which is why just the second stop
    // has its position set below.
    UdxFill fill{};
    fill.kind = kFillFountain;
    FillFountain& f = fill.fountain;
    f.type = static_cast<int16_t>(type);
    f.steps = static_cast<int16_t>(steps);
    // Angles are in millionths of a degree, so 90000000 is a right angle.
    f.angle = angle;
    f.edgePad = static_cast<int16_t>(edgePad);
    f.centreX = centreX;
    f.centreY = centreY;
    f.stopCount = 2;
    ClrMakeRgb(&f.stops[0].colour, 255, 0, 0);
    ClrMakeRgb(&f.stops[1].colour, 0, 0, 255);
    f.stops[1].position = 100;
    return fill;
}

using FountainOp = int (*)(const POINT*, const PathNodeType*, int32_t, const WorldRect*, int32_t,
                           const UdxFill*, FountainBandCallback, void*);

Bands Split(FountainOp op, const TestPath& p, const UdxFill& fill, const WorldRect* bounds = nullptr,
            int* result = nullptr, int defaultSteps = 4) {
    Bands b;
    // Null bounds are passed on as they are. The default step count takes effect when the fill's
    // own steps are 0. A caller that passes a result pointer judges the return value itself; for
    // the others, anything but 1 fails the test.
    const int r = op(p.points.data(), p.types.data(), p.count(), bounds, defaultSteps, &fill, Collect, &b);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 1);
    return b;
}

WorldRect Box(const TestPath& p) {
    WorldRect box;
    GeoBoundingBox(p.points.data(), p.count(), &box);
    return box;
}

std::vector<uint32_t> Ramp(const UdxFill& fill, int defaultSteps) {
    MemHandle h = 0;
    EXPECT_EQ(ClrFountainRamp(0, &fill.fountain, defaultSteps, &h), 1);
    const auto* refs = static_cast<const uint32_t*>(MemLock(h, 0));
    // The block holds one 32-bit colour per entry, so its size divided by 4 is the entry count.
    // The colours are copied out before the handle is freed, because refs points into that block.
    std::vector<uint32_t> out(refs, refs + MemSize(h) / 4);
    MemFreeHandle(&h);
    return out;
}

TEST_F(FountainTest, WrongFillIsRefusedWithoutACallback) {
    const TestPath square = Rect(0, 0, 100, 100);
    const FountainOp ops[] = {ClipFountainLinear, ClipFountainRadial, ClipFountainConical,
                              ClipFountainSquare};
    for (int type = 1; type <= 4; ++type) {
        // The first fill has the right kind but the next type, with 4 wrapping round to 1. The
        // second has the right type but is uniform. Together they show that a splitter checks both
        // fields.
        UdxFill other = Fill(type == 4 ? 1 : type + 1, 3);
        UdxFill uniform = Fill(type, 3);
        uniform.kind = kFillUniform;
        for (const UdxFill* fill : {&other, &uniform}) {
            // Starting at -1 proves that the 0 was written by the call.
            int result = -1;
            const Bands b = Split(ops[type - 1], square, *fill, nullptr, &result);
            EXPECT_EQ(result, 0) << type;
            EXPECT_TRUE(b.bands.empty()) << type;
        }
    }
}

TEST_F(FountainTest, LinearBands) {
    const TestPath square = Rect(0, 0, 100, 100);
    // One step: the whole path in entry 0.
    const Bands one = Split(ClipFountainLinear, square, Fill(1, 1, 90000000));
    ASSERT_EQ(one.bands.size(), 1u);
    EXPECT_DOUBLE_EQ(EvenOddArea(one.bands[0].path), 10000);
    EXPECT_EQ(one.bands[0].colour, Ramp(Fill(1, 1), 4)[0]);

    // Two steps at 90 degrees: horizontal strips split at the middle, from the bottom up.
    const Bands two = Split(ClipFountainLinear, square, Fill(1, 2, 90000000));
    ASSERT_EQ(two.bands.size(), 2u);
    EXPECT_EQ(Box(two.bands[0].path).top, 50);
    EXPECT_EQ(Box(two.bands[1].path).bottom, 50);
    const std::vector<uint32_t> ramp = Ramp(Fill(1, 2), 4);
    EXPECT_EQ(two.bands[0].colour, ramp[0]);
    EXPECT_EQ(two.bands[1].colour, ramp[1]);

    // Edge pad 10 with three steps: pad 10, band height 26, lines at 36 and 64.
    const Bands padded = Split(ClipFountainLinear, square, Fill(1, 3, 90000000, 10));
    ASSERT_EQ(padded.bands.size(), 3u);
    // The pads leave 80 of the 100 units, and 80 / 3 gives 26 with 2 left over. The outer bands
    // reach 26 beyond their pads, to 10 + 26 = 36 and 90 - 26 = 64, so the middle band takes the
    // remainder and is 28 high.
    EXPECT_EQ(Box(padded.bands[0].path).top, 36);
    EXPECT_EQ(Box(padded.bands[1].path).bottom, 36);
    EXPECT_EQ(Box(padded.bands[1].path).top, 64);

    // Angle 0: the fill runs to the right, band 0 on the left.
    const Bands across = Split(ClipFountainLinear, square, Fill(1, 2, 0));
    ASSERT_EQ(across.bands.size(), 2u);
    EXPECT_EQ(Box(across.bands[0].path).left, 0);
    EXPECT_EQ(Box(across.bands[0].path).right, 50);

    // The fill's own steps, else the default.
    EXPECT_EQ(Split(ClipFountainLinear, square, Fill(1, 0, 90000000), nullptr, nullptr, 5).bands.size(), 5u);
}

TEST_F(FountainTest, BandsThatMissThePathArriveEmpty) {
    const TestPath top = Rect(0, 60, 100, 100);
    // The bounds place the fill, so the two bands meet at y 50 and the path, which starts at 60,
    // lies wholly in the second. Laid over the path's own box the line would fall at 80 and cut
    // it.
    const WorldRect bounds{0, 100, 100, 0};
    const Bands b = Split(ClipFountainLinear, top, Fill(1, 2, 90000000), &bounds);
    ASSERT_EQ(b.bands.size(), 2u);
    // A band without content is still delivered, so the number of callbacks follows the steps and
    // not the shape of the path.
    EXPECT_EQ(b.bands[0].path.count(), 0);
    EXPECT_DOUBLE_EQ(EvenOddArea(b.bands[1].path), 4000);

    // This path neither returns to its start nor carries a closing flag, so it encloses nothing to
    // fill. The splitters still call back, with a count of 0.
    TestPath open;
    open.Add(0, 0, kNodeStart);
    open.Add(100, 100, kNodeLine);
    open.Add(0, 100, kNodeLine);
    for (FountainOp op : {ClipFountainLinear, ClipFountainRadial, ClipFountainConical, ClipFountainSquare}) {
        const int type = op == ClipFountainLinear    ? 1
                         : op == ClipFountainRadial  ? 2
                         : op == ClipFountainConical ? 3
                                                     : 4;
        const Bands none = Split(op, open, Fill(type, 3), &bounds);
        EXPECT_FALSE(none.bands.empty()) << type;
        for (const Band& band : none.bands)
            EXPECT_EQ(band.path.count(), 0) << type;
    }
}

TEST_F(FountainTest, RadialRingsAndWholeCircles) {
    // R = half the diagonal of 1000 x 1000 = 707; with two steps the inner circle has radius 353.
    const TestPath square = Rect(0, 0, 1000, 1000);
    const Bands b = Split(ClipFountainRadial, square, Fill(2, 2));
    ASSERT_EQ(b.bands.size(), 2u);
    // A circle is a start node and four Bezier curves of two control nodes and an end node, 1 + 4
    // * 3 = 13 nodes.
    const std::vector<PathNodeType> circleTypes{0x1C, 0xC0, 0xC0, 0x90, 0xC0, 0xC0, 0x90,
                                                0xC0, 0xC0, 0x90, 0xC0, 0xC0, 0x98};
    // The outer ring: the whole inner circle, then the square around it.
    ASSERT_EQ(b.bands[0].path.count(), 13 + 5);
    EXPECT_EQ(std::vector<PathNodeType>(b.bands[0].path.types.begin(), b.bands[0].path.types.begin() + 13),
              circleTypes);
    EXPECT_EQ(Pts({b.bands[0].path.points[0]}), (XY{{500 + 353, 500}}));
    EXPECT_EQ(Part(b.bands[0].path, 13, 18).types, square.types);
    // The central disc: that circle on its own.
    EXPECT_EQ(b.bands[1].path.types, circleTypes);

    // A path within the inner circle gets nothing from it.
    const WorldRect bounds{0, 1000, 1000, 0};
    // The bounds keep the inner radius at 353. The small square's corners lie about 71 from the
    // centre, so all of its area, 100 by 100, falls into the disc.
    const Bands small = Split(ClipFountainRadial, Rect(450, 450, 550, 550), Fill(2, 2), &bounds);
    ASSERT_EQ(small.bands.size(), 2u);
    EXPECT_EQ(small.bands[0].path.count(), 0);
    EXPECT_DOUBLE_EQ(EvenOddArea(small.bands[1].path), 10000);
}

TEST_F(FountainTest, RadialArcThroughAngleZero) {
    // The circle of radius 707 about (0, 0) cuts the bar at about -9.7 and +9.7 degrees.
    const WorldRect bounds{-1000, 1000, 1000, -1000};
    const TestPath bar = Rect(600, -120, 900, 120);
    const Bands b = Split(ClipFountainRadial, bar, Fill(2, 2), &bounds);
    ASSERT_EQ(b.bands.size(), 2u);
    // The box takes in the Bezier control points too, and these stick out a little beyond the arc.
    // That is why the right limit below is 712 and not the radius 707.
    const WorldRect inner = Box(b.bands[1].path);
    EXPECT_GE(inner.left, 600);
    EXPECT_LE(inner.right, 712); // the short arc through 0 degrees, not the long way round
    // EvenOddArea skips control nodes and joins the ends of a curve by a chord. Both bands share
    // that chord, so what one loses the other gains and the sum stays near the bar's 72000.
    EXPECT_NEAR(EvenOddArea(b.bands[0].path) + EvenOddArea(b.bands[1].path), 300 * 240, 300);
}

TEST_F(FountainTest, ConicalHalves) {
    const TestPath square = Rect(0, 0, 100, 100);
    const Bands b = Split(ClipFountainConical, square, Fill(3, 2));
    ASSERT_EQ(b.bands.size(), 2u);
    const std::vector<uint32_t> ramp = Ramp(Fill(3, 2), 4);
    EXPECT_EQ(b.bands[0].colour, ramp[0]);
    EXPECT_EQ(b.bands[1].colour, ramp[1]);
    // Sector 0 lies opposite the fill angle: the left half.
    EXPECT_EQ(Box(b.bands[0].path).right, 50);
    EXPECT_EQ(Box(b.bands[1].path).left, 50);
    EXPECT_DOUBLE_EQ(EvenOddArea(b.bands[0].path), 5000);
    EXPECT_DOUBLE_EQ(EvenOddArea(b.bands[1].path), 5000);

    // Colours run to the last entry and back.
    const Bands five = Split(ClipFountainConical, square, Fill(3, 3));
    // Three steps give 2 * (3 - 1) = 4 sectors with the entries 0, 1, 2, 1. The last entry appears
    // once, and entry 0 is not repeated because the final sector already borders the first.
    ASSERT_EQ(five.bands.size(), 4u);
    const std::vector<uint32_t> ramp3 = Ramp(Fill(3, 3), 4);
    EXPECT_EQ(five.bands[0].colour, ramp3[0]);
    EXPECT_EQ(five.bands[2].colour, ramp3[2]);
    EXPECT_EQ(five.bands[3].colour, ramp3[1]);
    int result = -1;
    // One step gives 2 * (1 - 1) = 0 sectors. That counts as success without a callback, unlike a
    // refused fill, which returns 0.
    EXPECT_TRUE(Split(ClipFountainConical, square, Fill(3, 1), nullptr, &result).bands.empty());
    EXPECT_EQ(result, 1);
}

TEST_F(FountainTest, SquareBandsAndStopping) {
    const TestPath square = Rect(0, 0, 1000, 1000);
    const Bands b = Split(ClipFountainSquare, square, Fill(4, 3));
    ASSERT_EQ(b.bands.size(), 3u);
    // Half-sizes 471 and 235 about the centre: the inner squares lie inside the path.
    EXPECT_NEAR(EvenOddArea(b.bands[2].path), 470.0 * 470.0, 1);
    double sum = 0;
    for (const Band& band : b.bands)
        sum += EvenOddArea(band.path);
    EXPECT_DOUBLE_EQ(sum, 1e6);

    Bands stopped;
    // The callback refuses to go on after the first band. The splitter must then return 0 and make
    // no further call.
    stopped.stopAfter = 1;
    const UdxFill fill = Fill(4, 3);
    EXPECT_EQ(ClipFountainSquare(square.points.data(), square.types.data(), square.count(), nullptr, 4, &fill,
                                 Collect, &stopped),
              0);
    EXPECT_EQ(stopped.bands.size(), 1u);
}

TEST_F(FountainTest, PathLengthLimits) {
    std::vector<POINT> corners;
    for (int32_t i = 0; i < 4095; ++i)
        corners.push_back({i, i % 2 * 50});
    // The closing node brings the 4095 corners to 4096. The conical splitter refuses that length,
    // while the linear one accepts the same path, so the limit is not common to both.
    const TestPath conicalTooLong = Polygon(corners); // 4096 nodes
    int result = -1;
    Split(ClipFountainConical, conicalTooLong, Fill(3, 2), nullptr, &result);
    EXPECT_EQ(result, 0);
    Split(ClipFountainLinear, conicalTooLong, Fill(1, 2), nullptr, &result);
    EXPECT_EQ(result, 1);
}

// Random polygons: every kind's bands add up to the path's area.
TEST_F(FountainTest, BandAreasSumToThePathArea) {
    // A fixed seed repeats the same polygons on each run, so a failing round can be reproduced.
    std::mt19937 rng(26);
    const FountainOp ops[] = {ClipFountainLinear, ClipFountainRadial, ClipFountainConical,
                              ClipFountainSquare};
    for (int round = 0; round < 24; ++round) {
        std::uniform_int_distribution<int32_t> coord(-20000, 20000);
        std::vector<POINT> corners;
        const int n = 3 + round % 9;
        for (int i = 0; i < n; ++i)
            corners.push_back({coord(rng), coord(rng)});
        TestPath p = Polygon(corners);
        // The extra square overlaps the polygon, so the even-odd rule cuts holes where both cover.
        // These rounds have type 2, so the holes are tried with the radial splitter.
        if (round % 4 == 1) p.AddRect(-3000, -3000, 3000, 3000);
        const double whole = EvenOddArea(p);
        const int type = 1 + round % 4;
        // The 24 rounds give each type six turns, with 3 to 7 steps, angles from 0 to 299 degrees
        // and pads of 0, 5 or 10.
        const UdxFill fill = Fill(type, 3 + round % 5, 13000000 * round, round % 3 * 5, round % 2 * 10, -5);
        int result = -1;
        const Bands b = Split(ops[type - 1], p, fill, nullptr, &result);
        ASSERT_EQ(result, 1) << "round " << round;
        double sum = 0;
        for (const Band& band : b.bands)
            sum += EvenOddArea(band.path);
        // Cut points are rounded to whole units, so the error grows with the length of the cuts.
        // The relative part allows for large polygons and the fixed 20000 for small ones: an area
        // of 100 million may be off by 220000.
        EXPECT_NEAR(sum, whole, whole * 2e-3 + 2e4) << "round " << round << " type " << type;
    }
}

} // namespace
