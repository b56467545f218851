/*
 * Checks rectangles whose y axis points up, so that top lies above bottom when they cover
 * something, and the splitting of a cubic Bezier curve into points. Union and intersection run
 * from tables and compare both the stored rectangle and the return value, which tells whether the
 * result covers anything. The curve table fills the output with a marker value beforehand, so that
 * points written beyond the expected ones are caught. The last test makes allocations fail to
 * check the error return.
 */
#include "worldrect.h"
#include "foundation_test.h"

#include "win32/standin.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

bool Same(const WorldRect& a, const WorldRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Twelve slots are more than the five points the largest table case writes, which leaves marked
// ones behind them.
std::vector<POINT> Subdivide(const std::vector<POINT>& controls, int pieces, int* result) {
    std::vector<POINT> out(12, POINT{777, 777});
    *result = BezierSubdivide(controls.data(), out.data(), pieces);
    return out;
}

} // namespace

class WorldRects : public FoundationTest {};

TEST_F(WorldRects, EmptyValueAndSwap) {
    WorldRect r = {5, 5, 5, 5};
    EXPECT_EQ(WorldRectSetEmpty(&r), &r);
    // Left lies beyond right and bottom above top, so both extents are negative and a rectangle
    // that covers something cannot equal this value.
    EXPECT_TRUE(Same(r, {1, -1, -1, 1}));

    WorldRect w = {0, 10, 20, -5};
    EXPECT_EQ(RectSwapTopBottom(&w), &w);
    EXPECT_TRUE(Same(w, {0, -5, 20, 10}));
    RECT g = {1, 2, 3, 4};
    RectSwapTopBottom(&g);
    EXPECT_EQ(g.top, 4);
    EXPECT_EQ(g.bottom, 2);

    WorldRectSet(&w, 1, 2, 3, 4);
    WorldRectOffset(&w, 10, -20);
    EXPECT_TRUE(Same(w, {11, -18, 13, -16}));

    POINT p;
    // First pair minus the second: 3 - 5 and 10 - (-4).
    PointSubtract(3, 10, 5, -4, &p);
    EXPECT_EQ(p.x, -2);
    EXPECT_EQ(p.y, 14);
}

TEST_F(WorldRects, UnionTable) {
    const WorldRect empty = {1, -1, -1, 1};
    struct Case {
        WorldRect rect, other, result;
        int returned;
    } cases[] = {
        {empty, {0, 10, 10, 0}, {0, 10, 10, 0}, 1},
        {{0, 10, 10, 0}, empty, {0, 10, 10, 0}, 1},
        {empty, empty, empty, 0},
        {{0, 10, 10, 0}, {5, 20, 20, -5}, {0, 20, 20, -5}, 1},
        {{-5, 3, -2, 1}, {0, 10, 10, 0}, {-5, 10, 10, 0}, 1},
        // zero width: empty, so the union is simply the other rectangle
        {{4, 10, 4, 0}, {20, 30, 30, 20}, {20, 30, 30, 20}, 1},
        // an empty rectangle takes the other's value even when that is empty too
        {{4, 10, 4, 0}, {7, 0, 9, 5}, {7, 0, 9, 5}, 0},
        // an empty other never changes a rectangle that covers something
        {{0, 10, 10, 0}, {-50, 100, -40, 100}, {0, 10, 10, 0}, 1},
    };
    // Where both cover something, the union takes the smaller left and bottom and the larger right
    // and top: {0, 10, 10, 0} with {5, 20, 20, -5} gives {0, 20, 20, -5}.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << " + " << c.other.left);
        WorldRect r = c.rect;
        EXPECT_EQ(WorldRectUnion(&r, &c.other), c.returned);
        EXPECT_TRUE(Same(r, c.result)) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    }
}

TEST_F(WorldRects, IntersectionTableStoresEvenEmptyResults) {
    struct Case {
        WorldRect rect, other, result;
        int returned;
    } cases[] = {
        {{0, 10, 10, 0}, {5, 20, 20, 5}, {5, 10, 10, 5}, 1},
        {{0, 10, 10, 0}, {20, 30, 30, 20}, {20, 10, 10, 20}, 0},
        {{0, 10, 10, 0}, {10, 10, 20, 0}, {10, 10, 10, 0}, 0}, // touching edges: zero width
        {{-10, 10, 10, -10}, {-5, 5, 5, -5}, {-5, 5, 5, -5}, 1},
    };
    // The disjoint pair leaves left 20 beyond right 10 and bottom 20 above top 10. That is stored
    // as it stands, so a caller must go by the return value.
    for (const Case& c : cases) {
        WorldRect r = c.rect;
        EXPECT_EQ(WorldRectIntersect(&r, &c.other), c.returned);
        EXPECT_TRUE(Same(r, c.result)) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    }
}

TEST_F(WorldRects, BezierSubdivisionPoints) {
    const std::vector<POINT> arch = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    struct Case {
        std::vector<POINT> controls;
        int pieces, returned;
        std::vector<POINT> expected;
    } cases[] = {
        {arch, 1, 1, {{0, 0}, {100, 0}}},
        {arch, 2, 2, {{0, 0}, {50, 75}, {100, 0}}},
        {arch, 4, 4, {{0, 0}, {15, 56}, {50, 75}, {84, 56}, {100, 0}}},
        // negative values truncate toward zero: -12.5 is written as -12
        {{{0, 0}, {0, 0}, {0, 0}, {-100, 0}}, 2, 2, {{0, 0}, {-12, 0}, {-100, 0}}},
        {{{0, 0}, {0, 0}, {0, 0}, {-100, 0}}, 4, 4, {{0, 0}, {-1, 0}, {-12, 0}, {-42, 0}, {-100, 0}}},
        // a count that is not a power of two is lowered to one
        {arch, 6, 4, {{0, 0}, {15, 56}, {50, 75}, {84, 56}, {100, 0}}},
        {arch, 0, 0, {{0, 0}}},
        {arch, -3, 0, {}},
    };
    // At t = 1/4 the arch passes (15.625, 56.25), stored as (15, 56) because fractions are dropped
    // and not rounded. With 0 pieces just the start point is written, with a negative count
    // nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces);
        int result = 0;
        std::vector<POINT> out = Subdivide(c.controls, c.pieces, &result);
        EXPECT_EQ(result, c.returned);
        for (size_t i = 0; i < out.size(); ++i) {
            POINT want = i < c.expected.size() ? c.expected[i] : POINT{777, 777}; // untouched
            EXPECT_EQ(out[i].x, want.x) << i;
            EXPECT_EQ(out[i].y, want.y) << i;
        }
    }

    // Eight pieces: nine points from start to end, each on the curve at t = i / 8.
    std::vector<POINT> out(9);
    ASSERT_EQ(BezierSubdivide(arch.data(), out.data(), 8), 8);
    for (int i = 0; i <= 8; ++i) {
        // Eighths are exact in binary, so the cast truncates the true value. Terms whose control
        // coordinate is 0 are left out.
        double t = i / 8.0, u = 1 - t;
        EXPECT_EQ(out[i].x, static_cast<int>(3 * u * t * t * 100 + t * t * t * 100)) << i;
        EXPECT_EQ(out[i].y, static_cast<int>(3 * u * u * t * 100 + 3 * u * t * t * 100)) << i;
    }
}

TEST_F(WorldRects, BezierSubdivisionWithoutMemory) {
    const POINT arch[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    // Whether the first or the second allocation fails, the result is -1 and the first output
    // point stays as it was.
    for (unsigned nth : {1u, 2u}) {
        SCOPED_TRACE(nth);
        POINT out[3] = {{777, 777}, {777, 777}, {777, 777}};
        standin::FailAllocation(nth);
        EXPECT_EQ(BezierSubdivide(arch, out, 2), -1);
        standin::ResetFailures();
        EXPECT_EQ(out[0].x, 777);
    }
}
