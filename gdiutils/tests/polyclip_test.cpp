// The polygon clipper through its entry points: ClipPath against rectangles, bands and paths,
// precision snapping, ClipCombineSubpaths with every operation, and the result limit.
#include "gdiutils_test.h"

#include <algorithm>
#include <cmath>

namespace {

using ClipPathTest = GdiutilsTest;
using CombineTest = GdiutilsTest;

// A closed polygon from its corners' coordinates, x then y.
TestPath PolygonXY(std::initializer_list<int32_t> xy) {
    std::vector<POINT> corners;
    for (auto it = xy.begin(); it + 1 < xy.end(); it += 2)
        corners.push_back({it[0], it[1]});
    return Polygon(corners);
}

int32_t MinX(const TestPath& p) {
    int32_t m = INT32_MAX;
    for (const POINT& q : p.points)
        m = std::min(m, q.x);
    return m;
}

} // namespace

TEST_F(ClipPathTest, RectangleInsideOutsideAndAcross) {
    Received r;
    EXPECT_EQ(ClipPath(nullptr, nullptr, 0, nullptr, Receive, &r), 1);
    EXPECT_EQ(r.calls, 0) << "nothing to clip: no call";

    TestPath square = Rect(0, 0, 10, 10);
    ClipShape around = RectShape(-20, 20, 20, -20);
    ASSERT_EQ(ClipPath(square.points.data(), square.types.data(), square.count(), &around, Receive, &r), 1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(Pts(r.path), Pts(square));
    EXPECT_EQ(r.path.types, square.types);

    r = Received{};
    ClipShape away = RectShape(100, 120, 120, 100);
    ASSERT_EQ(ClipPath(square.points.data(), square.types.data(), square.count(), &away, Receive, &r), 1);
    EXPECT_EQ(r.calls, 1) << "an empty result is handed on too";
    EXPECT_EQ(r.path.count(), 0);

    // Overlap at a corner: one closed outline, traced from the clip's first usable edge.
    r = Received{};
    ClipShape corner = RectShape(5, 15, 15, 5);
    ASSERT_EQ(ClipPath(square.points.data(), square.types.data(), square.count(), &corner, Receive, &r), 1);
    EXPECT_EQ(Pts(r.path), (XY{{10, 5}, {5, 5}, {5, 10}, {10, 10}, {10, 5}}));
    ASSERT_EQ(r.path.count(), 5);
    EXPECT_EQ(r.path.types.front() & (kNodeKindMask | kNodeClose), kNodeStart | kNodeClose);
    EXPECT_EQ(r.path.types.back() & (kNodeKindMask | kNodeClose), kNodeLine | kNodeClose);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(r.path.types[i] & kNodeKindMask, kNodeLine);
}

TEST_F(ClipPathTest, RefusedShapesAndCallbackAnswer) {
    TestPath square = Rect(0, 0, 10, 10);
    Received r;
    ClipShape none{};
    EXPECT_EQ(ClipPath(square.points.data(), square.types.data(), square.count(), &none, Receive, &r), 0);
    ClipShape badAxis{};
    badAxis.kind = kClipShapeBand;
    badAxis.band = {0, 5, 3};
    EXPECT_EQ(ClipPath(square.points.data(), square.types.data(), square.count(), &badAxis, Receive, &r), 0);
    EXPECT_EQ(r.calls, 0);

    r.answer = 0;
    ClipShape around = RectShape(-20, 20, 20, -20);
    EXPECT_EQ(ClipPath(square.points.data(), square.types.data(), square.count(), &around, Receive, &r), 0);
    EXPECT_EQ(r.calls, 1);
}

TEST_F(ClipPathTest, OpenClipSubpathGivesEmptyResult) {
    TestPath square = Rect(0, 0, 10, 10);
    // Encloses the square but its last node has no close flag.
    TestPath clip = Rect(-5, -5, 15, 15);
    clip.types.back() = kNodeLine;
    ClipShape shape = PathShape(clip);
    Received r;
    EXPECT_EQ(ClipPath(square.points.data(), square.types.data(), square.count(), &shape, Receive, &r), 1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.path.count(), 0);
    r = Received{};
    r.answer = 0;
    EXPECT_EQ(ClipPath(square.points.data(), square.types.data(), square.count(), &shape, Receive, &r), 0);
}

TEST_F(ClipPathTest, BandsAndPathClips) {
    TestPath square = Rect(0, 0, 100, 100);
    struct Case {
        const char* name;
        ClipShape shape;
        double area;
    };
    ClipShape xBand{}, yBand{};
    xBand.kind = yBand.kind = kClipShapeBand;
    xBand.band = {20, 60, kClipBandX};
    yBand.band = {-50, 30, kClipBandY};
    TestPath triangle = Polygon({{50, -50}, {150, 50}, {50, 150}});
    Case cases[] = {
        {"x band", xBand, 40 * 100},
        {"y band", yBand, 100 * 30},
        {"triangle path", PathShape(triangle), 50 * 100},
    };
    for (const Case& c : cases) {
        Received r;
        ASSERT_EQ(ClipPath(square.points.data(), square.types.data(), square.count(), &c.shape, Receive, &r),
                  1)
            << c.name;
        EXPECT_NEAR(EvenOddArea(r.path), c.area, 1) << c.name;
        EXPECT_EQ(PathHasOpenSubpath(r.path.types.data(), r.path.count()), 0) << c.name;
    }
}

TEST_F(ClipPathTest, CurvesStayCurves) {
    // A circle-like outline of four cubics, half of it cut off by a y band.
    TestPath circle;
    const int32_t k = 552; // 0.552 * radius 1000
    circle.Add(1000, 0, kNodeStart);
    circle.Add(1000, k, kNodeControl);
    circle.Add(k, 1000, kNodeControl);
    circle.Add(0, 1000, kNodeCurve);
    circle.Add(-k, 1000, kNodeControl);
    circle.Add(-1000, k, kNodeControl);
    circle.Add(-1000, 0, kNodeCurve);
    circle.Add(-1000, -k, kNodeControl);
    circle.Add(-k, -1000, kNodeControl);
    circle.Add(0, -1000, kNodeCurve);
    circle.Add(k, -1000, kNodeControl);
    circle.Add(1000, -k, kNodeControl);
    circle.Add(1000, 0, kNodeCurve | kNodeClose);
    ClipShape upper{};
    upper.kind = kClipShapeBand;
    upper.band = {0, 2000, kClipBandY};
    Received r;
    ASSERT_EQ(ClipPath(circle.points.data(), circle.types.data(), circle.count(), &upper, Receive, &r), 1);
    int curves = 0;
    for (PathNodeType t : r.path.types)
        curves += (t & kNodeKindMask) == kNodeCurve;
    EXPECT_EQ(curves, 2) << "the two upper quarters come back as cubics";
    ASSERT_GE(r.path.count(), 8);
    EXPECT_EQ(r.path.types.front() & kNodeClose, kNodeClose);
    EXPECT_EQ(r.path.types.back() & kNodeClose, kNodeClose);
    for (const POINT& p : r.path.points)
        EXPECT_GE(p.y, 0);
}

TEST_F(ClipPathTest, PrecisionSnapping) {
    // The result follows the clip's left side, snapped to the precision and truncated back.
    struct Case {
        int mode;
        int32_t left;
        int32_t expected;
    } cases[] = {
        {1, 100, 100}, {1, -100, -99}, {0, 100, 101}, {0, 101, 101}, {0, -100, -98}, {0, -99, -98},
    };
    TestPath square = Rect(-1000, -1000, 1000, 1000);
    for (const Case& c : cases) {
        ClipSetPrecision(c.mode);
        ClipShape shape = RectShape(c.left, 500, c.left + 500, -500);
        Received r;
        ASSERT_EQ(ClipPath(square.points.data(), square.types.data(), square.count(), &shape, Receive, &r),
                  1);
        EXPECT_EQ(MinX(r.path), c.expected) << "mode " << c.mode << " left " << c.left;
    }
}

TEST(ClipPrecision, SetAndGet) {
    int saved = ClipSetPrecision(1);
    EXPECT_EQ(ClipPrecisionMask, kClipPrecisionFine);
    EXPECT_EQ(ClipGetPrecision(), 1);
    EXPECT_EQ(ClipSetPrecision(2), 1) << "mode 2 changes nothing";
    EXPECT_EQ(ClipPrecisionMask, kClipPrecisionFine);
    EXPECT_EQ(ClipSetPrecision(0), 1);
    EXPECT_EQ(ClipPrecisionMask, kClipPrecisionCoarse);
    EXPECT_EQ(ClipGetPrecision(), 0);
    EXPECT_EQ(ClipSetPrecision(1), 0);
    ClipSetPrecision(saved);
}

TEST_F(CombineTest, IdenticalGroupsComeBackUnchanged) {
    TestPath square = Rect(0, 0, 1000, 1000);
    for (int op : {0, 1, 2, 3, 5}) {
        Combined c = Combine({square, square}, op);
        EXPECT_EQ(c.returned, 1) << op;
        EXPECT_EQ(c.flag, 1) << op;
        EXPECT_EQ(Pts(c.path), Pts(square)) << op;
        EXPECT_EQ(c.path.types, square.types) << op;
    }
    EXPECT_EQ(ClipGetPrecision(), 1) << "the caller's precision is restored";
}

TEST_F(CombineTest, EveryOperationOnTwoSquares) {
    // The second group is snapped at coarse precision: 500 acts as 501 once truncated back.
    TestPath a = Rect(0, 0, 1000, 1000), b = Rect(500, 500, 1500, 1500);
    const double in = 499.0 * 499.0, aOnly = 1e6 - in, bOnly = 1e6 - in;
    struct Case {
        int op;
        double area;
    } cases[] = {{0, 1e6 + 1e6 - in}, {1, in}, {2, aOnly}, {3, bOnly}};
    for (const Case& c : cases) {
        Combined r = Combine({a, b}, c.op);
        EXPECT_EQ(r.returned, 1) << c.op;
        EXPECT_NEAR(EvenOddArea(r.path), c.area, 2000) << c.op;
        EXPECT_EQ(PathHasOpenSubpath(r.path.types.data(), r.path.count()), 0) << c.op;
    }
    Combined split = Combine({a, b}, kClipSplit);
    ASSERT_EQ(split.returned, 1);
    EXPECT_EQ(split.table[0], 0);
    EXPECT_EQ(split.table[3], split.path.count());
    double parts[] = {in, aOnly, bOnly};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(EvenOddArea(Part(split.path, split.table[k], split.table[k + 1])), parts[k], 2000) << k;

    Combined bad = Combine({a, b}, 4);
    EXPECT_EQ(bad.returned, 0);
    EXPECT_EQ(bad.flag, 0);
    EXPECT_EQ(bad.path.count(), 0);
}

TEST_F(CombineTest, DisjointAndNestedSquares) {
    TestPath a = Rect(0, 0, 1000, 1000), away = Rect(3000, 0, 4000, 1000), inner = Rect(200, 200, 800, 800);
    struct Case {
        const char* name;
        TestPath second;
        int op;
        double area;
    } cases[] = {
        {"disjoint intersection", away, 1, 0},
        {"disjoint union", away, 0, 2e6},
        {"disjoint difference", away, 2, 1e6},
        {"nested intersection", inner, 1, 599.0 * 599.0},
        {"nested difference leaves a hole", inner, 2, 1e6 - 599.0 * 599.0},
        {"nested union", inner, 0, 1e6},
        {"outer minus inner is nothing", inner, 3, 0},
    };
    for (const Case& c : cases) {
        Combined r = Combine({a, c.second}, c.op);
        EXPECT_EQ(r.flag, c.area > 0 ? 1 : 0) << c.name;
        EXPECT_NEAR(EvenOddArea(r.path), c.area, 2000) << c.name;
    }
}

TEST_F(CombineTest, ThreeGroupsLeftToRight) {
    TestPath a = Rect(0, 0, 1000, 1000), b = Rect(400, 0, 1400, 1000), c = Rect(0, 600, 2000, 2000);
    Combined in = Combine({a, b, c}, 1);
    ASSERT_EQ(in.returned, 1);
    // (a and b) is [401, 1000] x [1, 1000]; with c it keeps y >= 600.
    EXPECT_NEAR(EvenOddArea(in.path), 599.0 * 400.0, 2000);
    Combined un = Combine({a, b, c}, 0);
    ASSERT_EQ(un.returned, 1);
    EXPECT_NEAR(EvenOddArea(un.path), 1400.0 * 600 + 2000.0 * 1400, 6000);
    Combined minus = Combine({a, b, c}, 2);
    ASSERT_EQ(minus.returned, 1);
    EXPECT_NEAR(EvenOddArea(minus.path), 401.0 * 601, 2000) << "(a - b) - c";
}

TEST_F(CombineTest, SingleGroupIsResolvedAgainstItself) {
    // A bow tie crossing itself at (500, 500) comes apart into its two loops.
    TestPath bowtie = Polygon({{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}});
    Combined r = Combine({bowtie}, 1);
    ASSERT_EQ(r.returned, 1);
    EXPECT_NEAR(EvenOddArea(r.path), 2 * 250000.0, 2000);
    EXPECT_GE(Subpaths(r.path.types.data(), r.path.count()).size(), 1u);

    TestPath square = Rect(0, 0, 1000, 1000);
    Combined same = Combine({square}, 1);
    ASSERT_EQ(same.returned, 1);
    EXPECT_NEAR(EvenOddArea(same.path), 1e6, 1);

    // A group without a segment resolves to nothing: an empty result.
    TestPath lone;
    lone.Add(5, 5, kNodeStart);
    lone.Add(6, 6, kNodeStart);
    Combined nothing = Combine({lone}, 1);
    EXPECT_EQ(nothing.returned, 0);
    EXPECT_EQ(nothing.flag, 0);
    EXPECT_EQ(nothing.path.count(), 0);
}

TEST_F(ClipPathTest, OpenPolylineInsideASquare) {
    // The clipped path is an open polyline: only its pieces inside the square remain.
    TestPath line;
    line.Add(-50, 50, kNodeStart);
    line.Add(50, 50, kNodeLine);
    line.Add(150, 50, kNodeLine);
    ClipShape shape = RectShape(0, 100, 100, 0);
    Received r;
    ASSERT_EQ(ClipPath(line.points.data(), line.types.data(), line.count(), &shape, Receive, &r), 1);
    ASSERT_GT(r.path.count(), 0);
    for (const POINT& p : r.path.points) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 100);
        EXPECT_EQ(p.y, 50);
    }
    int32_t minX = MinX(r.path), maxX = 0;
    for (const POINT& p : r.path.points)
        maxX = std::max(maxX, p.x);
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxX, 100);
}

namespace {

// A comb of unit teeth 10 high on a base 10 deep: 4 * teeth + 4 nodes.
TestPath Comb(int32_t teeth) {
    TestPath comb;
    comb.Add(0, 0, kNodeStart);
    for (int32_t i = 0; i < teeth; ++i) {
        comb.Add(2 * i, 10, kNodeLine);
        comb.Add(2 * i + 1, 10, kNodeLine);
        comb.Add(2 * i + 1, 0, kNodeLine);
        comb.Add(2 * i + 2, 0, kNodeLine);
    }
    comb.Add(2 * teeth, -10, kNodeLine);
    comb.Add(0, -10, kNodeLine);
    comb.Add(0, 0, kNodeLine | kNodeClose);
    return comb;
}

} // namespace

TEST_F(ClipPathTest, ResultLimitFailsTheOperation) {
    // Wholly inside the clip, 12004 nodes would be written whole.
    TestPath comb = Comb(3000);
    ClipShape all = RectShape(-10, 100, 20000, -100);
    Received r;
    EXPECT_EQ(ClipPath(comb.points.data(), comb.types.data(), comb.count(), &all, Receive, &r), 0);
    EXPECT_EQ(r.calls, 0);

    // Cut by the clip, the outline is traced edge by edge and would pass the limit as well.
    ClipShape cut = RectShape(-10, 5, 20000, -100);
    EXPECT_EQ(ClipPath(comb.points.data(), comb.types.data(), comb.count(), &cut, Receive, &r), 0);
    EXPECT_EQ(r.calls, 0);

    TestPath small = Comb(100);
    EXPECT_EQ(ClipPath(small.points.data(), small.types.data(), small.count(), &cut, Receive, &r), 1);
    EXPECT_NEAR(EvenOddArea(r.path), 100 * 5 + 200 * 10, 1);
}

TEST_F(ClipPathTest, AllocationFailuresAreReported) {
    TestPath a = Rect(0, 0, 1000, 1000);
    TestPath b = Polygon({{500, -200}, {1500, 500}, {500, 1200}, {-300, 500}});
    ClipShape shape = PathShape(b);
    Received baseline;
    ASSERT_EQ(ClipPath(a.points.data(), a.types.data(), a.count(), &shape, Receive, &baseline), 1);
    int failures = 0;
    for (unsigned nth = 1;; ++nth) {
        standin::FailAllocation(nth);
        Received r;
        int result = ClipPath(a.points.data(), a.types.data(), a.count(), &shape, Receive, &r);
        standin::ResetFailures();
        if (result == 1 && r.calls == 1 && Pts(r.path) == Pts(baseline.path)) break;
        EXPECT_EQ(result, 0) << nth;
        EXPECT_EQ(r.calls, 0) << nth;
        ++failures;
        ASSERT_LT(nth, 200u);
    }
    EXPECT_GT(failures, 3);

    Combined good = Combine({a, b}, 2);
    for (unsigned nth = 1;; ++nth) {
        standin::FailAllocation(nth);
        Combined c = Combine({a, b}, 2);
        standin::ResetFailures();
        if (c.returned == 1 && Pts(c.path) == Pts(good.path)) break;
        EXPECT_EQ(c.returned, 0) << nth;
        EXPECT_EQ(c.flag, 0) << nth;
        EXPECT_EQ(c.path.count(), 0) << nth;
        ASSERT_LT(nth, 200u);
    }
}

TEST_F(ClipPathTest, RepeatedPointsAndEdgesThatOverlap) {
    // The clip repeats its start point and its last corner: the repeated nodes are left out and
    // the result is the overlap, one closed outline.
    TestPath square = Rect(0, 0, 100, 100);
    TestPath clip = Polygon({{50, 50}, {50, 50}, {150, 50}, {150, 150}, {50, 150}, {50, 150}});
    ClipShape shape = PathShape(clip);
    Received r;
    ASSERT_EQ(ClipPath(square.points.data(), square.types.data(), square.count(), &shape, Receive, &r), 1);
    EXPECT_NEAR(EvenOddArea(r.path), 50 * 50, 60);
    EXPECT_EQ(Subpaths(r.path.types.data(), r.path.count()).size(), 1u);
    EXPECT_EQ(PathHasOpenSubpath(r.path.types.data(), r.path.count()), 0);

    // Near the shared corner (-7, -2) an edge of each operand lies on y = x + 5 once the clip is
    // snapped, overlapping without a crossing; the outline along them is closed, never left open.
    TestPath a = PolygonXY({9, 2,  10, 4,  5,  6,  4,  8,  0,  7, -3, 9, -5, 10, -10, 6, -5, 2,  -5,
                            0, -7, -2, -6, -3, -3, -4, -2, -6, 0, -9, 3, -6, 5,  -7,  5, -2, 10, -2});
    TestPath b =
        PolygonXY({0, 4, -5, 8, -8, 9, -14, 11, -14, 7, -17, 1, -13, -2, -10, -5, -7, -2, 0, -3, -1, 2});
    shape = PathShape(b);
    r = Received{};
    ASSERT_EQ(ClipPath(a.points.data(), a.types.data(), a.count(), &shape, Receive, &r), 1);
    EXPECT_EQ(PathHasOpenSubpath(r.path.types.data(), r.path.count()), 0);
    for (auto [begin, end] : Subpaths(r.path.types.data(), r.path.count()))
        EXPECT_GE(end - begin, 3) << "a subpath at " << begin;
}

TEST_F(ClipPathTest, TheServiceKeepsWorkBlocksUntilItStops) {
    TestPath a = Rect(0, 0, 1000, 1000);
    TestPath b = Polygon({{500, -200}, {1500, 500}, {500, 1200}, {-300, 500}});
    ClipShape shape = PathShape(b);
    ASSERT_EQ(ClipInit(), 1);
    Received r;
    ASSERT_EQ(ClipPath(a.points.data(), a.types.data(), a.count(), &shape, Receive, &r), 1);
    standin::FailAllocation(1);
    EXPECT_EQ(ClipPath(a.points.data(), a.types.data(), a.count(), &shape, Receive, &r), 1)
        << "the blocks of the last clip serve the next";
    standin::ResetFailures();
    ASSERT_EQ(ClipTerm(), 1);
    EXPECT_EQ(ClipTerm(), 1) << "without a user it does nothing";
    standin::FailAllocation(1);
    EXPECT_EQ(ClipPath(a.points.data(), a.types.data(), a.count(), &shape, Receive, &r), 0)
        << "stopped, it keeps none";
}
