#include "udx_test.h"

#include "udxdrv.h"
#include "udxpath.h"

#include <cmath>

#include <algorithm>
#include <numeric>

namespace {

std::vector<int> Types(const PathNodeType* types, int n) {
    return std::vector<int>(types, types + n);
}

TEST(PathConstruction, Rectangles) {
    POINT p[17];
    PathNodeType t[17];
    ASSERT_EQ(UdxRectangleToPath(50, 25, 100, 50, 0, 0, 5, p, t), 5);
    EXPECT_EQ(Types(t, 5), (std::vector<int>{0x0C, 0x44, 0x44, 0x44, 0x48}));
    const POINT square[5] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p[i].x, square[i].x) << i;
        EXPECT_EQ(p[i].y, square[i].y) << i;
    }
    EXPECT_EQ(UdxRectangleToPath(50, 25, 100, 50, 0, 0, 4, p, t), 0);

    ASSERT_EQ(UdxRectangleToPath(50, 25, 100, 50, 10, 0, 17, p, t), 17);
    std::vector<int> rounded = {0x1C};
    for (int side = 0; side < 4; ++side)
        rounded.insert(rounded.end(), {0x54, 0xC0, 0xC0, 0x94});
    rounded.back() = 0x98;
    EXPECT_EQ(Types(t, 17), rounded);
    EXPECT_EQ(p[0].x, 10);
    EXPECT_EQ(p[0].y, 0);
    EXPECT_EQ(p[2].x, 100 - 4); // control at width - radius x 9/20
    EXPECT_EQ(p[16].x, 10);
    EXPECT_EQ(UdxRectangleToPath(50, 25, 100, 50, 10, 0, 16, p, t), 0);

    // A quarter turn about the centre swaps the extents.
    ASSERT_EQ(UdxRectangleToPath(1000, 2000, 400, 100, 0, 90000000, 5, p, t), 5);
    WorldRect box;
    PathBounds(p, 5, &box);
    EXPECT_EQ(box.right - box.left, 100);
    EXPECT_EQ(box.top - box.bottom, 400);
    EXPECT_EQ(box.left, 950);
    EXPECT_EQ(box.bottom, 1800);
}

TEST(PathConstruction, ShapesAtTheEdgeOfTheRangeStopThere) {
    // Turned near the edge, a corner lands past what a coordinate holds: it stays on its side.
    POINT p[5];
    PathNodeType t[5];
    const int32_t edge = INT32_MAX - 10;
    ASSERT_EQ(UdxRectangleToPath(edge, -edge, 2000000000, 2000000000, 0, 45000000, 5, p, t), 5);
    for (const POINT& q : p) {
        EXPECT_GT(q.x, 0);
        EXPECT_LT(q.y, 0);
    }
    ASSERT_EQ(UdxRectangleToPath(edge, -edge, 2000000000, 2000000000, 0, 0, 5, p, t), 5);
    EXPECT_EQ(p[1].x, INT32_MAX);
    EXPECT_EQ(p[0].y, INT32_MIN);
}

TEST(PathConstruction, EllipsesOfTheMostNegativeSizeAreTheLargest) {
    POINT p[16], q[16];
    PathNodeType t[16];
    ASSERT_EQ(UdxEllipseToPath(0, 0, INT32_MIN, INT32_MIN, 0, 0, 0, 360000000, 1, 0, 0, 16, p, t), 13);
    ASSERT_EQ(UdxEllipseToPath(0, 0, INT32_MAX, INT32_MAX, 0, 0, 0, 360000000, 1, 0, 0, 16, q, t), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(p[i].x, q[i].x) << i;
        EXPECT_EQ(p[i].y, q[i].y) << i;
    }
}

TEST(PathConstruction, PolygonsAreCutToTheWorldRange) {
    // Inside the range a polygon is its corners, rounded, and closed.
    const UdxRealPoint small[3] = {{0, 0}, {10.4, 0}, {0, 9.6}};
    const std::vector<POINT> kept = UdxPolygonInWorldRange(small, 3);
    const POINT expected[4] = {{0, 0}, {10, 0}, {0, 10}, {0, 0}};
    ASSERT_EQ(kept.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(kept[i].x, expected[i].x) << i;
        EXPECT_EQ(kept[i].y, expected[i].y) << i;
    }
    // A triangle reaching far past the range on the right keeps its edges where they show: the
    // cut runs along the range's edge, the slanted edges keep their slopes.
    const double r = kUdxWorldRange;
    const UdxRealPoint wide[3] = {{0, -1000}, {3 * r, 0}, {0, 1000}};
    const std::vector<POINT> cut = UdxPolygonInWorldRange(wide, 3);
    ASSERT_EQ(cut.size(), 5u);
    for (const POINT& p : cut)
        EXPECT_LE(p.x, r);
    EXPECT_NEAR(cut[1].y, -1000 + 1000 * (r / (3 * r)), 1);
    // Nothing of it in the range, or not a number: nothing.
    const UdxRealPoint away[3] = {{2 * r, 0}, {3 * r, 0}, {3 * r, 5}};
    EXPECT_TRUE(UdxPolygonInWorldRange(away, 3).empty());
    const UdxRealPoint broken[3] = {{0, 0}, {NAN, 0}, {0, 5}};
    EXPECT_TRUE(UdxPolygonInWorldRange(broken, 3).empty());
}

TEST(PathConstruction, Ellipses) {
    POINT p[18];
    PathNodeType t[18];
    // A full turn from 0: 13 nodes, the first closed and marked as starting on a quadrant.
    ASSERT_EQ(UdxEllipseToPath(0, 0, 512, 1024, 0, 0, 0, 360000000, 1, 0, 0, 16, p, t), 13);
    EXPECT_EQ(t[0], 0x28);
    EXPECT_EQ(Types(t + 1, 12),
              (std::vector<int>{0xC0, 0xC0, 0xA0, 0xC0, 0xC0, 0xA0, 0xC0, 0xC0, 0xA0, 0xC0, 0xC0, 0x90}));
    // Placed by adding 0.5 and truncating toward zero, so negative ends land one unit inwards.
    const POINT ends[5] = {{256, 0}, {0, 512}, {-255, 0}, {0, -511}, {256, 0}};
    for (int q = 0; q < 5; ++q) {
        EXPECT_EQ(p[3 * q].x, ends[q].x) << q;
        EXPECT_EQ(p[3 * q].y, ends[q].y) << q;
    }
    // The first control of a quadrant: 256 x 4/3 x tan(22.5 degrees) = 141 along the tangent.
    EXPECT_EQ(p[1].x, 256);
    EXPECT_EQ(p[1].y, 141 * 2);

    // A turn that starts between quadrants takes five pieces, the first node marked 1.
    ASSERT_EQ(UdxEllipseToPath(0, 0, 100, 100, 0, 0, 45000000, 405000000, 1, 0, 0, 16, p, t), 16);
    EXPECT_EQ(t[0], 0x18);
    EXPECT_EQ(UdxEllipseToPath(0, 0, 100, 100, 0, 0, 45000000, 405000000, 1, 0, 0, 15, p, t), 0);
    // Negative starts come into the first turn; an end at or before the start is raised.
    ASSERT_EQ(UdxEllipseToPath(0, 0, 100, 100, 0, 0, -270000000, 0, 1, 0, 0, 16, p, t), 10);
    EXPECT_EQ(t[0], 0x00);
    EXPECT_EQ(p[0].x, 0);
    EXPECT_EQ(p[0].y, 50);

    // A pie: the centre, a line to the arc, one piece, a line back.
    ASSERT_EQ(UdxEllipseToPath(1000, 1000, 200, 100, 0, 0, 0, 90000000, 1, 1, 0, 18, p, t), 6);
    EXPECT_EQ(Types(t, 6), (std::vector<int>{0x08, 0x40, 0xC0, 0xC0, 0x90, 0x48}));
    EXPECT_EQ(p[0].x, 1000);
    EXPECT_EQ(p[1].x, 1100);
    EXPECT_EQ(p[1].y, 1000);
    EXPECT_EQ(p[4].x, 1000);
    EXPECT_EQ(p[4].y, 1050);
    EXPECT_EQ(p[5].x, 1000);
    // Forms the device layers never ask for are not made.
    EXPECT_EQ(UdxEllipseToPath(0, 0, 100, 100, 50, 50, 0, 0, 1, 0, 0, 40, p, t), 0);
    EXPECT_EQ(UdxEllipseToPath(0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 40, p, t), 0);
}

TEST(PathConstruction, BezierPiecesByDeviceSizeAndLevel) {
    UdxDriver driver; // 2540 world units a pixel
    const POINT wide[4] = {{0, 0}, {700 * 2540, 0}, {0, 10}, {700 * 2540, 10}};
    EXPECT_EQ(BezierSegmentCount(&driver, wide, 1), 32);
    EXPECT_EQ(BezierSegmentCount(&driver, wide, 2), 16);
    EXPECT_EQ(BezierSegmentCount(&driver, wide, 3), 8);
    EXPECT_EQ(BezierSegmentCount(&driver, wide, 9), 2);
    EXPECT_EQ(BezierSegmentCount(nullptr, wide, 1), 32);
    const POINT small[4] = {{0, 0}, {100 * 2540, 0}, {0, 0}, {0, 0}};
    EXPECT_EQ(BezierSegmentCount(&driver, small, 1), 8);
    EXPECT_EQ(BezierSegmentCount(nullptr, small, 1), 32);

    const POINT curve[4] = {{0, 0}, {0, 300}, {300, 300}, {300, 0}};
    POINT out[33];
    ASSERT_EQ(PathBezierSubdivide(curve, 4, out), 4);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[2].x, 150);
    EXPECT_EQ(out[2].y, 225);
    EXPECT_EQ(out[4].x, 300);
    EXPECT_EQ(out[4].y, 0);
    EXPECT_EQ(PathBezierSubdivide(curve, 100, out), 32);
    EXPECT_EQ(BezierFlattenOnDevice(&driver, curve, out), 4);
}

// A closed path of `figures` subpaths of `curves` Bezier segments, each 700 pixels wide.
void BigPath(int figures, int curves, std::vector<POINT>* points, std::vector<PathNodeType>* types) {
    const int w = 700 * 2540;
    for (int f = 0; f < figures; ++f) {
        const int y = f * 5000000;
        points->push_back({0, y});
        types->push_back(0x08);
        for (int c = 0; c < curves; ++c) {
            const int x = c * w;
            points->insert(points->end(), {{x, y + 1000000}, {x + w, y + 1000000}, {x + w, y}});
            types->insert(types->end(), {0xC0, 0xC0, 0x80});
        }
    }
}

TEST(PathConstruction, FlatteningFitsItsBuffers) {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    BigPath(10, 50, &points, &types); // 16000 points at the finest level
    UdxDriver driver;
    std::vector<POINT> out(kFlattenMaxPoints);
    std::vector<int32_t> counts(kFlattenMaxPolygons + 1, -1);
    int polygons = -1;
    ASSERT_EQ(PathFlattenToPolygons(&driver, types.data(), points.data(), static_cast<int>(points.size()), 1,
                                    out.data(), counts.data(), &polygons, nullptr, nullptr),
              1);
    EXPECT_EQ(polygons, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(counts[i], 50 * 16 + 2) << i; // start, 16 pieces a curve, back to the start
    EXPECT_EQ(counts[10], 0);

    // Four thousand polygons at most, though their points would fit: the rest are dropped and
    // the list still ends with 0.
    points.clear();
    types.clear();
    for (int i = 0; i < 4500; ++i) {
        points.insert(points.end(), {{i, 0}, {i, 0}}); // two points, already closed
        types.insert(types.end(), {0x08, 0x48});
    }
    std::vector<int32_t> groups(kFlattenMaxPolygons + 1, 0);
    int group = -1;
    ASSERT_EQ(PathFlattenToPolygons(nullptr, types.data(), points.data(), static_cast<int>(points.size()), 1,
                                    out.data(), counts.data(), &polygons, groups.data(), &group),
              1);
    EXPECT_EQ(polygons, kFlattenMaxPolygons);
    EXPECT_EQ(counts[kFlattenMaxPolygons], 0);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end() - 1, 0), 2 * kFlattenMaxPolygons);
    EXPECT_EQ(group, 0);
    EXPECT_EQ(groups[0], kFlattenMaxPolygons);
}

TEST(PathConstruction, FlatteningPolygonsAndGroups) {
    // Two squares from the same corner: the second starts one point further on. A start with
    // flag 0x02 opens a new group. Open paths give no polygon count.
    const POINT points[] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {0, 10}, {10, 10}, {50, 50}, {60, 60}};
    const PathNodeType types[] = {0x08, 0x40, 0x48, 0x0A, 0x40, 0x48, 0x00, 0x40};
    POINT out[64];
    int32_t counts[8], groups[8];
    int polygons = -1, group = -1;
    PathFlattenToPolygons(nullptr, types, points, 8, 1, out, counts, &polygons, groups, &group);
    EXPECT_EQ(polygons, 3);
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(counts[1], 4);
    EXPECT_EQ(counts[2], 3);
    EXPECT_EQ(counts[3], 0);
    EXPECT_EQ(out[4].x, 0);
    EXPECT_EQ(out[4].y, 10);
    EXPECT_EQ(out[7].x, 0);
    EXPECT_EQ(out[7].y, 10);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(groups[0], 1);
    EXPECT_EQ(groups[1], 2);
    PathFlattenToPolygons(nullptr, types + 6, points + 6, 2, 1, out, counts, &polygons, nullptr, nullptr);
    EXPECT_EQ(polygons, 0);
    EXPECT_EQ(counts[0], 3);
}

TEST(PathConstruction, SmallHelpers) {
    POINT p[5];
    PathNodeType t[5];
    PathFromBox(1, 9, 5, 2, p, t);
    EXPECT_EQ(p[2].x, 5);
    EXPECT_EQ(p[2].y, 2);
    EXPECT_EQ(t[4], 0x48);
    EXPECT_EQ(PathHasCloseFlag(5, t), 1);
    const PathNodeType open[2] = {0x00, 0x40};
    EXPECT_EQ(PathHasCloseFlag(2, open), 0);

    const POINT line[3] = {{0, 0}, {10, 20}, {30, 20}};
    const PathNodeType lineTypes[3] = {0x00, 0x40, 0x48};
    POINT out[7];
    PathNodeType outTypes[7];
    ASSERT_EQ(PathLinesToCurves(line, lineTypes, 3, out, outTypes, 7), 7);
    EXPECT_EQ(Types(outTypes, 7), (std::vector<int>{0x00, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x88}));
    EXPECT_EQ(out[1].x, 5);
    EXPECT_EQ(out[1].y, 10);
    EXPECT_EQ(out[5].x, 20);
    EXPECT_EQ(PathLinesToCurves(line, lineTypes, 3, out, outTypes, 6), 4);
}

} // namespace
