/*
 * Checks the search for crossings between two paths, the filters that drop mere touches, the point
 * test, and then the welding and outline subtraction entry points, mostly on small shapes whose
 * result can be worked out by hand. Three helpers, Pairs, Weld and Subtract, own the output
 * arrays, make one call each and hand back trimmed copies for the tests to compare. Weld and
 * Subtract copy the result path only when the call reports success, so a failed call leaves it
 * empty. Closing depends on node flags: most paths to be welded go through Closed first, while
 * subtraction takes its rectangles as they are.
 */
#include "gdiutils_test.h"

#include "msgbox.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

class WeldTest : public GdiutilsTest {};

// The list is allocated at its full length of kBandMaxCrossings before the call and cut to the
// reported count afterwards. The count starts at -1, so one that is never written gives an empty
// list instead of a huge resize.
std::vector<PathCrossing> Pairs(const TestPath& a, const TestPath& b, int* result = nullptr) {
    std::vector<PathCrossing> list(kBandMaxCrossings);
    int32_t n = -1;
    const int r = PathPairCrossings(a.points.data(), a.types.data(), a.count(), b.points.data(),
                                    b.types.data(), b.count(), list.data(), &n);
    if (result) *result = r;
    list.resize(size_t(std::max(n, 0)));
    return list;
}

TEST_F(WeldTest, PairCrossings) {
    int result = -1;
    EXPECT_TRUE(Pairs(Rect(0, 0, 10, 10), Rect(20, 20, 30, 30), &result).empty());
    // Finding no crossing is still a success: the result is 1 and the list is empty.
    EXPECT_EQ(result, 1);

    // The outlines meet at (10, 5) and (5, 10), both in the middle of sides, so both records are
    // of kind 0 and start out marked to be kept.
    const auto two = Pairs(Rect(0, 0, 10, 10), Rect(5, 5, 15, 15));
    ASSERT_EQ(two.size(), 2u);
    for (const PathCrossing& c : two) {
        EXPECT_EQ(c.keep, 1);
        EXPECT_EQ(c.kind, 0);
    }
    EXPECT_LT(two[0].nodeA, two[1].nodeA); // sorted along A

    // Same squares as above, but the second one lacks the close flag on its last node, and its two
    // geometric crossings are no longer reported.
    TestPath open = Rect(5, 5, 15, 15);
    open.types.back() = kNodeLine;
    EXPECT_TRUE(Pairs(Rect(0, 0, 10, 10), open).empty());

    // A Bezier of 32 pieces from (0, 0) over to (1000, 0); a vertical bar crosses its third piece.
    TestPath arch;
    arch.Add(0, 0, kNodeStart);
    arch.Add(0, 1000, kNodeControl);
    arch.Add(1000, 1000, kNodeControl);
    arch.Add(1000, 0, kNodeCurve);
    arch.Add(0, 0, kNodeLine | kNodeClose);
    POINT flat[33];
    ASSERT_EQ(BezierHalve(&arch.points[0], flat, 32), 32);
    // Halfway between points 2 and 3 of the flattened curve, so the bar's left side meets the
    // third piece. The bar starts at y = 100, clear of the arch's closing line at y = 0.
    const int32_t x = (flat[2].x + flat[3].x) / 2;
    const auto curve = Pairs(arch, Rect(x, 100, x + 1, 5000));
    ASSERT_GE(curve.size(), 1u);
    // Pieces are counted from 1, so the one between flat[2] and flat[3] is number 3. nodeA names
    // the curve's end node, index 3 here, and tA is the parameter on the whole curve, not on the
    // piece.
    EXPECT_EQ(curve[0].pieceA, 3);
    EXPECT_EQ(curve[0].nodeA, 3);
    EXPECT_GT(curve[0].tA, 2.0 / 32);
    EXPECT_LT(curve[0].tA, 3.0 / 32);
}

// Follows the records from detection to filtering: a vertex lying on the other path gives kind 1,
// and GeoDropTouchings then decides from the surrounding nodes whether the record stays. In the
// second case (5, 0) is also the midpoint of the edge from (8, 5) to (2, -5), so both passages
// meet the square's side in the same point and both records stay.
TEST_F(WeldTest, TouchFilters) {
    const TestPath square = Rect(0, 0, 10, 10);
    struct Case {
        const char* name;
        TestPath b;
        size_t found, kept;
    } cases[] = {
        {"touches from below", Polygon({{5, 0}, {8, -5}, {2, -5}}), 1, 0},
        {"passes through", Polygon({{5, 0}, {8, 5}, {2, -5}}), 2, 2},
    };
    for (Case& c : cases) {
        auto list = Pairs(square, c.b);
        ASSERT_EQ(list.size(), c.found) << c.name;
        EXPECT_EQ(list[0].kind, 1) << c.name;
        int32_t n = static_cast<int32_t>(list.size());
        // Works in place: the list is shortened and n is both the input and the output count.
        EXPECT_EQ(GeoDropTouchings(square.points.data(), square.types.data(), square.count(),
                                   c.b.points.data(), c.b.types.data(), c.b.count(), list.data(), &n),
                  1);
        EXPECT_EQ(size_t(n), c.kept) << c.name;
    }

    // nodeA serves as a tag holding each record's old index. Records 1, 2 and 4 have keep 0, so 0,
    // 3 and 5 must move up without changing their order.
    std::vector<PathCrossing> records(6);
    const uint8_t keep[6] = {1, 0, 0, 1, 0, 1};
    for (int i = 0; i < 6; ++i) {
        records[size_t(i)].keep = keep[i];
        records[size_t(i)].nodeA = i;
    }
    int32_t n = 6;
    GeoCompactCrossings(records.data(), &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(records[0].nodeA, 0);
    EXPECT_EQ(records[1].nodeA, 3);
    EXPECT_EQ(records[2].nodeA, 5);

    // Corners: the second path's corner crosses the first's, or only touches it.
    const POINT first[3] = {{-10, 5}, {0, 0}, {10, 5}};
    const POINT crossing[3] = {{0, -10}, {0, 0}, {0, 10}};
    const POINT touching[3] = {{-5, -10}, {0, 0}, {5, -10}};
    int32_t out[4];
    // The return value reads the other way round from the name: 0 for corners that cross, 1 for
    // corners that only touch. The vertical path passes from below the V into its opening, while
    // the other comes from below and returns there.
    EXPECT_EQ(GeoCornerCross(crossing, first, out), 0);
    EXPECT_EQ(GeoCornerCross(touching, first, out), 1);
}

// A result of 0 means that the point lies on the path itself, and 1 that the inside flag was
// decided. An unclosed square contains nothing, not even its middle.
TEST_F(WeldTest, PointInNodePath) {
    const TestPath square = Rect(0, 0, 10, 10);
    TestPath unclosed = Rect(0, 0, 10, 10);
    unclosed.types.back() = kNodeLine;
    // A step at the point's level: up to y = 5 at x = 20, along to x = 30, on up.
    const TestPath step = Polygon({{20, 0}, {20, 5}, {30, 5}, {30, 10}, {40, 10}, {40, 0}});
    struct Case {
        const TestPath* path;
        POINT p;
        int result, inside;
    } cases[] = {
        {&square, {5, 5}, 1, 1},  {&square, {10, 5}, 0, 0},  {&square, {0, 0}, 0, 0},
        {&square, {5, 10}, 0, 0}, {&unclosed, {5, 5}, 1, 0}, {&step, {10, 5}, 1, 0},
        {&step, {35, 5}, 1, 1},   {&step, {25, 7}, 1, 0},
    };
    for (const Case& c : cases) {
        int inside = -1;
        EXPECT_EQ(
            GeoPointInNodePath(c.path->points.data(), c.path->types.data(), c.path->count(), c.p, &inside),
            c.result)
            << c.p.x << "," << c.p.y;
        // For a point on the boundary the flag has no agreed value, so it is compared only when
        // the result is 1.
        if (c.result) {
            EXPECT_EQ(inside, c.inside) << c.p.x << "," << c.p.y;
        }
    }
    // A subpath with the close flag on its start only is closed by a line back to its start.
    TestPath implicit;
    implicit.Add(0, 0, kNodeStart | kNodeClose);
    implicit.Add(10, 0, kNodeLine);
    implicit.Add(10, 10, kNodeLine);
    int inside = -1;
    ASSERT_EQ(GeoPointInNodePath(implicit.points.data(), implicit.types.data(), 3, {7, 3}, &inside), 1);
    EXPECT_EQ(inside, 1);
}

// Welding reads a subpath as closed by the close flag on its start node.
TestPath Closed(TestPath p) {
    // Every start node gets the flag, so a path of several subpaths is closed throughout. The
    // flags of the end nodes stay as they were.
    for (PathNodeType& t : p.types)
        if (NodeIsStart(t)) t |= kNodeClose;
    return p;
}

// The -1 values show up in a comparison if the call never writes them.
struct Welded {
    int result = -1;
    int changed = -1;
    TestPath path;
};

// Passing a small capacity tests the overflow path. The arrays have exactly that many elements,
// but at least one, so the limit given to WeldPath matches the real storage.
Welded Weld(const TestPath& p, int loopRemoval = 1, int keepOrientation = 0,
            int32_t capacity = kWeldMaxResult) {
    std::vector<POINT> pts(size_t(std::max(capacity, 1)));
    std::vector<PathNodeType> tys(size_t(std::max(capacity, 1)));
    Welded w;
    int32_t n = 0;
    w.result = WeldPath(p.points.data(), p.types.data(), p.count(), pts.data(), tys.data(), &n, capacity,
                        loopRemoval, keepOrientation, &w.changed);
    for (int32_t i = 0; w.result && i < n; ++i)
        w.path.Add(pts[size_t(i)].x, pts[size_t(i)].y, tys[size_t(i)]);
    return w;
}

// With nothing to resolve, the nodes and their types come back exactly as given and changed is 0.
TEST_F(WeldTest, SimpleSubpathIsUnchanged) {
    const TestPath square = Closed(Rect(0, 0, 10, 10));
    const Welded w = Weld(square);
    EXPECT_EQ(w.result, 1);
    EXPECT_EQ(w.changed, 0);
    EXPECT_EQ(Pts(w.path), Pts(square));
    EXPECT_EQ(w.path.types, square.types);
}

TEST_F(WeldTest, FigureEightKeepsTheLobeOfItsOrientation) {
    // The first and third edges cross at (5, 5), leaving two lobes of area 25 wound in opposite
    // directions. The one on the right is kept, and the crossing point becomes both its start and
    // its closing node.
    const TestPath eight = Closed(Polygon({{0, 0}, {10, 10}, {10, 0}, {0, 10}}));
    const Welded w = Weld(eight);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(w.changed, 1);
    EXPECT_EQ(Pts(w.path), (XY{{5, 5}, {10, 10}, {10, 0}, {5, 5}}));
    EXPECT_EQ(w.path.types, (std::vector<PathNodeType>{0x0C, 0x44, 0x44, 0x48}));
    // Without loop removal both lobes stay, each closed.
    const Welded both = Weld(eight, 0);
    ASSERT_EQ(both.result, 1);
    EXPECT_EQ(Subpaths(both.path.types.data(), both.path.count()).size(), 2u);
}

TEST_F(WeldTest, LimaconKeepsItsOuterLoop) {
    TestPath limacon;
    std::vector<POINT> corners;
    for (int k = 0; k < 64; ++k) {
        // The radius is negative where the cosine is below -0.5, for k from 22 to 42, and that
        // draws the small inner loop. At k = 32 it is -400 at angle pi, which gives (400, 0); at k
        // = 0 it is 1200, the right bound expected below.
        const double a = 2 * std::numbers::pi * k / 64, r = 400 + 800 * std::cos(a);
        corners.push_back({GeoRound(r * std::cos(a)), GeoRound(r * std::sin(a))});
    }
    limacon.AddPolygon(corners);
    limacon = Closed(limacon);
    const Welded w = Weld(limacon);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(w.changed, 1);
    ASSERT_EQ(Subpaths(w.path.types.data(), w.path.count()).size(), 1u);
    WorldRect box;
    GeoBoundingBox(w.path.points.data(), w.path.count(), &box);
    EXPECT_EQ(box.right, 1200);
    EXPECT_LT(w.path.count(), limacon.count());
    // The outer loop alone: the area of the even-odd reading plus the inner loop's.
    EXPECT_GT(EvenOddArea(w.path), EvenOddArea(limacon));
}

// The path is not passed through Closed, so it is read as open. It crosses itself at (15, 0) and
// at (35, -5). With loop removal off, the open remainder comes first, shortcut through both
// crossings, and each loop follows as a subpath of its own.
TEST_F(WeldTest, OpenSubpathWithTwoLoops) {
    TestPath p;
    const POINT nodes[] = {{0, 0},   {20, 0},  {20, 10}, {15, 10},  {15, -5},
                           {40, -5}, {40, 10}, {35, 10}, {35, -10}, {60, -10}};
    for (size_t i = 0; i < std::size(nodes); ++i)
        p.Add(nodes[i].x, nodes[i].y, i == 0 ? kNodeStart : kNodeLine);
    const Welded w = Weld(p, 0);
    ASSERT_EQ(w.result, 1);
    const auto parts = Subpaths(w.path.types.data(), w.path.count());
    ASSERT_EQ(parts.size(), 3u);
    const TestPath piece = Part(w.path, parts[0].first, parts[0].second);
    EXPECT_EQ(Pts(piece), (XY{{0, 0}, {15, 0}, {15, -5}, {35, -5}, {35, -10}, {60, -10}}));
    EXPECT_EQ(piece.types.front(), 0x04);
    EXPECT_EQ(piece.types.back(), 0x44);
    EXPECT_EQ(Pts(Part(w.path, parts[1].first, parts[1].second)),
              (XY{{15, 0}, {20, 0}, {20, 10}, {15, 10}, {15, 0}}));
}

// Reversal is more than swapping the arrays. The start and close flags stay at the ends, and the
// extra 0x10 bit travels with its point (10, 0). A segment's kind moves to its other end: the line
// that ended at (20, 0) now ends at (10, 0), and the curve that ended at (10, 0) now ends at (0,
// 0).
TEST_F(WeldTest, ReverseSubpath) {
    TestPath triangle;
    triangle.Add(0, 0, kNodeStart | kNodeClose);
    triangle.Add(10, 0, kNodeLine | 0x10);
    triangle.Add(0, 10, kNodeLine);
    triangle.Add(0, 0, kNodeLine | kNodeClose);
    PathReverseSubpath(triangle.points.data(), triangle.types.data(), triangle.count());
    EXPECT_EQ(Pts(triangle), (XY{{0, 0}, {0, 10}, {10, 0}, {0, 0}}));
    EXPECT_EQ(triangle.types, (std::vector<PathNodeType>{0x0C, 0x40, 0x50, 0x48}));

    TestPath curve;
    curve.Add(0, 0, kNodeStart);
    curve.Add(1, 5, kNodeControl);
    curve.Add(9, 5, kNodeControl);
    curve.Add(10, 0, kNodeCurve);
    curve.Add(20, 0, kNodeLine);
    PathReverseSubpath(curve.points.data(), curve.types.data(), curve.count());
    EXPECT_EQ(Pts(curve), (XY{{20, 0}, {10, 0}, {9, 5}, {1, 5}, {0, 0}}));
    EXPECT_EQ(curve.types, (std::vector<PathNodeType>{0x04, 0x40, 0xC0, 0xC0, 0x80}));
}

TEST_F(WeldTest, MergingOverlapsNestingAndTouches) {
    TestPath two = Rect(0, 0, 10, 10);
    two.AddRect(5, 5, 15, 15);
    const Welded merged = Weld(Closed(two));
    ASSERT_EQ(merged.result, 1);
    EXPECT_EQ(merged.changed, 1);
    ASSERT_EQ(Subpaths(merged.path.types.data(), merged.path.count()).size(), 1u);
    // Two squares of 100 less the shared 5 by 5 corner: 200 - 25 = 175.
    EXPECT_DOUBLE_EQ(EvenOddArea(merged.path), 175);
    EXPECT_EQ(merged.path.types.front(), 0x0C);
    EXPECT_TRUE(merged.path.types.back() & kNodeClose);

    TestPath nested = Rect(0, 0, 100, 100);
    nested.AddRect(40, 40, 60, 60);
    nested = Closed(nested);
    const Welded holes = Weld(nested);
    ASSERT_EQ(holes.result, 1);
    ASSERT_EQ(holes.path.count(), 10);
    EXPECT_EQ(Pts(Part(holes.path, 0, 5)), Pts(Rect(0, 0, 100, 100)));
    EXPECT_EQ(holes.path.types[5], 0x0C); // the reversed start keeps its close flag
    const TestPath hole = Part(holes.path, 5, 10);
    // The product of the signed areas is negative only if the hole runs against the outer square,
    // whichever way that one is wound.
    EXPECT_LT(GeoPolygonArea(hole.points.data(), hole.count()) * GeoPolygonArea(nested.points.data(), 5), 0);
    EXPECT_DOUBLE_EQ(EvenOddArea(holes.path), 10000 - 400);

    TestPath touching = Rect(0, 0, 10, 10);
    touching.AddRect(10, 10, 20, 20);
    touching = Closed(touching);
    const Welded apart = Weld(touching);
    ASSERT_EQ(apart.result, 1);
    // The squares share just the corner (10, 10) and keep all their points, yet changed is 1. The
    // flag therefore does not prove that the points differ from the input.
    EXPECT_EQ(apart.changed, 1);
    EXPECT_EQ(Pts(apart.path), Pts(touching));

    // The caller's arrays are too small for the result: a failure, not an overrun.
    EXPECT_EQ(Weld(nested, 1, 0, 9).result, 0);
}

// Random star-shaped polygons: the merged outline covers the union that the clipper computes.
TEST_F(WeldTest, MergedAreaIsTheUnionArea) {
    // The fixed seed repeats the same shapes on every run of one build. The standard leaves the
    // algorithm of the distributions open, so another library may draw other shapes for the same
    // round number.
    std::mt19937 rng(126);
    auto star = [&](int32_t cx, int32_t cy) {
        std::uniform_int_distribution<int32_t> radius(2000, 9000);
        std::vector<POINT> corners;
        for (int k = 0; k < 9; ++k) {
            // The angles only grow and the radii are positive, so a single star never crosses
            // itself. The crossings to be resolved come from the overlap of the two stars.
            const double a = 2 * std::numbers::pi * k / 9;
            const int32_t r = radius(rng);
            corners.push_back({cx + GeoRound(r * std::cos(a)), cy + GeoRound(r * std::sin(a))});
        }
        return Polygon(corners);
    };
    for (int round = 0; round < 20; ++round) {
        std::uniform_int_distribution<int32_t> offset(-8000, 8000);
        const TestPath a = star(0, 0), b = star(offset(rng), offset(rng));
        TestPath both = a;
        both.points.insert(both.points.end(), b.points.begin(), b.points.end());
        both.types.insert(both.types.end(), b.types.begin(), b.types.end());
        const Welded w = Weld(Closed(both));
        ASSERT_EQ(w.result, 1) << round;
        const Combined u = Combine({a, b}, kClipUnion);
        ASSERT_EQ(u.returned, 1) << round;
        // Crossing points are rounded to whole units on both sides.
        EXPECT_NEAR(EvenOddArea(w.path), EvenOddArea(u.path), 5e-4 * EvenOddArea(u.path)) << round;
    }
}

TEST_F(WeldTest, MemoryFailureFailsTheWeld) {
    const TestPath eight = Closed(Polygon({{0, 0}, {10, 10}, {10, 0}, {0, 10}}));
    for (size_t limit : {size_t(1000), size_t(0x40000)}) {
        // The limit stays in force until ResetFailures, which must run before the last weld. That
        // weld then shows that the earlier failures do not spoil a later call.
        standin::SetAllocationLimit(limit);
        EXPECT_EQ(Weld(eight).result, 0) << limit;
        standin::ResetFailures();
    }
    EXPECT_EQ(Weld(eight).result, 1);
    ErrTakeRaises();
}

} // namespace

namespace {

struct Subtracted {
    int result = -1;
    TestPath out;
    TestPath outline;
};

// The outline is both input and output, so it is copied into a larger array where it can grow, and
// the caller's path stays untouched. It must not exceed 13000 nodes, since the copy does not
// check. The add argument decides whether the new path joins the outline, and closedResult whether
// the difference comes back as closed regions or as open pieces.
Subtracted Subtract(const TestPath& outline, const TestPath& path, int add, int closedResult,
                    int32_t outCapacity = 32767) {
    std::vector<POINT> outlinePoints(13000), out(size_t(std::max(outCapacity, 1)));
    std::vector<PathNodeType> outlineTypes(13000), outTypes(size_t(std::max(outCapacity, 1)));
    std::copy(outline.points.begin(), outline.points.end(), outlinePoints.begin());
    std::copy(outline.types.begin(), outline.types.end(), outlineTypes.begin());
    int32_t outlineCount = outline.count(), n = 0;
    Subtracted s;
    s.result = WeldSubtractOutline(outlinePoints.data(), outlineTypes.data(), &outlineCount, 13000,
                                   path.points.data(), path.types.data(), path.count(), out.data(),
                                   outTypes.data(), &n, outCapacity, add, closedResult);
    for (int32_t i = 0; s.result && i < n; ++i)
        s.out.Add(out[size_t(i)].x, out[size_t(i)].y, outTypes[size_t(i)]);
    // Unlike the difference, the outline is copied back whatever the result.
    for (int32_t i = 0; i < outlineCount; ++i)
        s.outline.Add(outlinePoints[size_t(i)].x, outlinePoints[size_t(i)].y, outlineTypes[size_t(i)]);
    return s;
}

TEST_F(WeldTest, SubtractionWithoutCrossings) {
    const TestPath rect = Rect(0, 0, 10, 10);
    // Against an empty outline the whole path is the difference, and it becomes the outline.
    const Subtracted first = Subtract(TestPath{}, rect, 1, 0);
    ASSERT_EQ(first.result, 1);
    EXPECT_EQ(Pts(first.out), Pts(rect));
    EXPECT_EQ(Pts(first.outline), Pts(rect));

    // A path wholly covered leaves no difference, and the outline stays as it was even though add
    // is 1.
    const Subtracted inside = Subtract(rect, Rect(2, 2, 4, 4), 1, 1);
    ASSERT_EQ(inside.result, 1);
    EXPECT_EQ(inside.out.count(), 0);
    EXPECT_EQ(Pts(inside.outline), Pts(rect));

    const TestPath away = Rect(20, 0, 30, 10);
    const Subtracted outside = Subtract(rect, away, 1, 0);
    ASSERT_EQ(outside.result, 1);
    EXPECT_EQ(Pts(outside.out), Pts(away));
    EXPECT_EQ(outside.outline.count(), rect.count() + away.count());

    // With closed results an outline subpath inside the new path comes back as its hole.
    const Subtracted around = Subtract(Rect(2, 2, 4, 4), rect, 0, 1);
    ASSERT_EQ(around.result, 1);
    EXPECT_DOUBLE_EQ(EvenOddArea(around.out), 100 - 4);
}

TEST_F(WeldTest, HalfCoveredRectangle) {
    const TestPath earlier = Rect(0, 0, 10, 10), rect = Rect(5, 2, 15, 8);
    const Subtracted pieces = Subtract(earlier, rect, 0, 0);
    ASSERT_EQ(pieces.result, 1);
    // Only the part of the rectangle's outline beyond x = 10 remains, running from (10, 2) round
    // to (10, 8). The side along the earlier square is not drawn, and the list ends with a
    // repeated (10, 8) and a lone start node at (10, 2), which add no length.
    EXPECT_EQ(Pts(pieces.out), (XY{{10, 2}, {15, 2}, {15, 8}, {10, 8}, {10, 8}, {10, 2}}));
    EXPECT_EQ(pieces.out.types, (std::vector<PathNodeType>{0x04, 0x44, 0x44, 0x44, 0x44, 0x04}));

    const Subtracted region = Subtract(earlier, rect, 1, 1);
    ASSERT_EQ(region.result, 1);
    // As a closed region the same part gets the cut side from (10, 8) back to (10, 2), together
    // with the close flags at both ends.
    EXPECT_EQ(Pts(region.out), (XY{{10, 2}, {15, 2}, {15, 8}, {10, 8}, {10, 2}}));
    EXPECT_EQ(region.out.types, (std::vector<PathNodeType>{0x0C, 0x44, 0x44, 0x44, 0x48}));
    // The union joins the outline.
    EXPECT_DOUBLE_EQ(EvenOddArea(region.outline), 130);
    EXPECT_EQ(Subpaths(region.outline.types.data(), region.outline.count()).size(), 1u);

    // Out arrays too small for the difference: a failure, not an overrun.
    EXPECT_EQ(Subtract(earlier, rect, 0, 1, 4).result, 0);
}

TEST_F(WeldTest, TheUnionKeepsTheOutlinesSubpathsTheNewPathDoesNotCross) {
    TestPath earlier = Rect(0, 0, 10, 10);
    // Neither rectangle is crossed by the new path: the first lies beyond its right side at x =
    // 15, the second wholly inside it. They separate the two ways of treating an uncrossed
    // subpath, keeping it or dropping it as covered.
    const TestPath apart = Rect(20, 0, 30, 10), covered = Rect(11, 4, 12, 5);
    for (const TestPath* more : {&apart, &covered})
        for (int i = 0; i < more->count(); ++i)
            earlier.Add(more->points[size_t(i)].x, more->points[size_t(i)].y, more->types[size_t(i)]);
    const Subtracted region = Subtract(earlier, Rect(5, 2, 15, 8), 1, 1);
    ASSERT_EQ(region.result, 1);
    // The crossed square grows by 30, the square apart stays, the covered one is gone.
    EXPECT_DOUBLE_EQ(EvenOddArea(region.outline), 130 + 100);
    EXPECT_EQ(Subpaths(region.outline.types.data(), region.outline.count()).size(), 2u);
}

} // namespace
