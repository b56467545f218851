#include "gdiutils_test.h"

#include <cmath>
#include <numbers>

namespace {

class RingClipTest : public GdiutilsTest {};

struct Circle {
    std::vector<POINT> polygon = std::vector<POINT>(kRingMaxPolygon);
    std::vector<RingCrossing> list = std::vector<RingCrossing>(kBandMaxCrossings);
    int32_t edges = -1, count = -1;
};

Circle CrossCircle(const TestPath& p, int32_t cx, int32_t cy, int32_t r) {
    Circle c;
    EXPECT_EQ(ClipCrossCircle(cx, cy, r, c.polygon.data(), &c.edges, p.points.data(), p.types.data(),
                              p.count(), c.list.data(), &c.count),
              1);
    c.list.resize(size_t(std::max(c.count, 0)));
    return c;
}

TEST_F(RingClipTest, CirclePolygonEdgesByRadius) {
    struct Case {
        int32_t r, edges;
    } cases[] = {{3, 16}, {64, 16}, {200, 32}, {256, 64}, {511, 64}, {512, 128}, {1000, 128}};
    const TestPath none;
    for (const Case& c : cases) {
        const Circle circle = CrossCircle(none, 0, 0, c.r);
        EXPECT_EQ(circle.edges, c.edges) << c.r;
        EXPECT_EQ(Pts({circle.polygon[0]}), (XY{{c.r, 0}}));
        EXPECT_EQ(Pts({circle.polygon[size_t(c.edges)]}), (XY{{c.r, 0}}));
        EXPECT_EQ(Pts({circle.polygon[size_t(c.edges / 4)]}), (XY{{0, c.r}})); // counter-clockwise
    }
    EXPECT_EQ(CrossCircle(none, 0, 0, 0).edges, 0);
}

TEST_F(RingClipTest, CircleCrossingsAtVerticesAreRecordedOnce) {
    // The square's corner (0, 200) is the circle polygon's vertex 8 of 32.
    const TestPath corner = Polygon({{0, 200}, {-50, 300}, {50, 300}});
    const Circle c = CrossCircle(corner, 0, 0, 200);
    ASSERT_EQ(c.edges, 32);
    ASSERT_EQ(c.list.size(), 1u); // touched once at the vertex: only as the end of edge 7 and piece 3
    EXPECT_EQ(c.list[0].edge, 7);
    EXPECT_EQ(c.list[0].u, 1.0);

    // A square around the centre crosses each circle twice per side it passes.
    const Circle across = CrossCircle(Rect(-150, -150, 150, 150), 0, 0, 200);
    EXPECT_EQ(across.list.size(), 8u);
    for (size_t i = 1; i < across.list.size(); ++i)
        EXPECT_LE(across.list[i - 1].edge * 2.0 + across.list[i - 1].u,
                  across.list[i].edge * 2.0 + across.list[i].u);
    // One wholly inside the circle is passed over.
    EXPECT_TRUE(CrossCircle(Rect(-10, -10, 10, 10), 0, 0, 200).list.empty());
}

TEST_F(RingClipTest, ArcPieces) {
    struct Case {
        double degrees;
        int nodes;
    } cases[] = {{0.5, 1}, {90, 3}, {91, 6}, {181, 9}, {300, 12}};
    const double rad = std::numbers::pi / 180;
    for (const Case& c : cases) {
        std::vector<POINT> pts(kBandMaxResult);
        std::vector<PathNodeType> tys(kBandMaxResult);
        int32_t n = 0;
        ASSERT_EQ(ClipEmitArc(0, c.degrees * rad, 0, 100, 100, 1000, pts.data(), tys.data(), &n), 1);
        EXPECT_EQ(n, c.nodes) << c.degrees;
        const POINT end = pts[size_t(n - 1)];
        EXPECT_EQ(end.x, 100 + GeoRound(1000 * std::cos(c.degrees * rad))) << c.degrees;
        EXPECT_EQ(end.y, 100 + GeoRound(1000 * std::sin(c.degrees * rad))) << c.degrees;
        EXPECT_EQ(tys[size_t(n - 1)], c.nodes == 1 ? 0x44 : 0x94);
        // Every control point lies near the circle's radius scaled by the piece's bulge.
        for (int32_t i = 0; i < n; ++i)
            EXPECT_NEAR(std::hypot(pts[i].x - 100, pts[i].y - 100), 1000, 150) << c.degrees;
    }
    // Backward the same arc is drawn the other way round: the first control bends clockwise.
    std::vector<POINT> pts(8);
    std::vector<PathNodeType> tys(8);
    int32_t n = 0;
    ASSERT_EQ(ClipEmitArc(90 * rad, 0, 1, 0, 0, 1000, pts.data(), tys.data(), &n), 1);
    EXPECT_GT(pts[0].x, 0);
    EXPECT_EQ(Pts({pts[2]}), (XY{{1000, 0}}));
    // Out of room: no node is written beyond the limit.
    std::vector<POINT> full(kBandMaxResult);
    std::vector<PathNodeType> fullTypes(kBandMaxResult);
    n = kBandMaxResult - 2;
    EXPECT_EQ(ClipEmitArc(0, 2.0, 0, 0, 0, 1000, full.data(), fullTypes.data(), &n), 0);
    EXPECT_EQ(ClipEmitCircle(full.data(), fullTypes.data(), kBandMaxResult - 12, nullptr, 0, 100, 0, 0), -1);
}

TEST_F(RingClipTest, WholeCircleNodes) {
    std::vector<POINT> pts(13);
    std::vector<PathNodeType> tys(13);
    ASSERT_EQ(ClipEmitCircle(pts.data(), tys.data(), 0, nullptr, 0, 67, 0, 0), 13);
    EXPECT_EQ(tys, (std::vector<PathNodeType>{0x1C, 0xC0, 0xC0, 0x90, 0xC0, 0xC0, 0x90, 0xC0, 0xC0, 0x90,
                                              0xC0, 0xC0, 0x98}));
    EXPECT_EQ(Pts(pts), (XY{{67, 0},
                            {67, 37},
                            {37, 67},
                            {0, 67},
                            {-37, 67},
                            {-67, 37},
                            {-67, 0},
                            {-67, -37},
                            {-37, -67},
                            {0, -67},
                            {37, -67},
                            {67, -37},
                            {67, 0}}));
}

TEST_F(RingClipTest, PointParity) {
    const TestPath square = Rect(0, 0, 10, 10);
    const TestPath diamond = Polygon({{20, 5}, {25, 0}, {30, 5}, {25, 10}});
    TestPath openSquare = Rect(0, 0, 10, 10);
    openSquare.types.back() = kNodeLine;
    struct Case {
        const TestPath* path;
        POINT p;
        int result, parity;
    } cases[] = {
        {&square, {5, 5}, 1, 1},    {&square, {10, 5}, 0, 0},    {&square, {0, 0}, 0, 0},
        {&square, {5, 10}, 0, 0},   {&square, {-5, 10}, 1, 0},   {&square, {15, 5}, 1, 0},
        {&diamond, {10, 5}, 1, 0},  {&diamond, {22, 5}, 1, 1},   {&diamond, {25, 10}, 0, 0},
        {&diamond, {10, 10}, 1, 0}, {&openSquare, {5, 5}, 1, 0},
    };
    for (const Case& c : cases) {
        int parity = -1;
        EXPECT_EQ(PathPointParity(c.path->points.data(), c.path->types.data(), c.path->count(), c.p, &parity),
                  c.result)
            << c.p.x << "," << c.p.y;
        if (c.result) {
            EXPECT_EQ(parity, c.parity) << c.p.x << "," << c.p.y;
        }
    }
    // Left of the square at the height of its top and bottom edges: the ray runs along an edge.
    int parity = -1;
    ASSERT_EQ(PathPointParity(square.points.data(), square.types.data(), square.count(), {-5, 0}, &parity),
              1);
    EXPECT_EQ(parity, 0);

    // Every vertex on the path: vertex 0, outside.
    const POINT onPath[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    int32_t vertex = -1;
    int inside = -1;
    ClipFindBoundaryReference(&vertex, &inside, onPath, 4, square.points.data(), square.types.data(),
                              square.count());
    EXPECT_EQ(vertex, 0);
    EXPECT_EQ(inside, 0);
    const POINT partly[5] = {{0, 0}, {5, 5}, {20, 20}, {0, 10}, {0, 0}};
    ClipFindBoundaryReference(&vertex, &inside, partly, 4, square.points.data(), square.types.data(),
                              square.count());
    EXPECT_EQ(vertex, 1);
    EXPECT_EQ(inside, 1);
}

TEST_F(RingClipTest, RayCrossings) {
    struct Ray {
        std::vector<SectorCrossing> list = std::vector<SectorCrossing>(kBandMaxCrossings);
        std::vector<POINT> copy;
        int32_t count = -1;
        int result = -1;
    };
    auto cross = [](const TestPath& p, int32_t angle) {
        Ray r;
        r.copy.resize(size_t(p.count()));
        r.result = ClipCrossRay(p.points.data(), p.types.data(), p.count(), r.copy.data(), r.list.data(),
                                &r.count, 0, 0, angle);
        r.list.resize(size_t(std::max(r.count, 0)));
        return r;
    };
    // Passing the line on the positive side, or within 4 units of the centre: nothing.
    EXPECT_EQ(cross(Rect(10, -5, 20, 5), 0).count, 0);
    EXPECT_EQ(cross(Rect(-4, -5, 20, 5), 0).count, 0);
    // A strict passage: arrival then departure at one x.
    const Ray strict = cross(Rect(-20, -5, -10, 5), 0);
    ASSERT_EQ(strict.count, 4);
    EXPECT_EQ(strict.list[0].x, -20);
    EXPECT_EQ(strict.list[0].arrival, 1u);
    EXPECT_EQ(strict.list[1].arrival, 0u);
    EXPECT_NE(strict.list[0].side, strict.list[1].side);
    EXPECT_EQ(strict.list[1].direction, 1u);
    EXPECT_EQ(strict.list[3].direction, 0u);
    // A vertex on the ray where the path touches and turns back: equal sides, no change.
    const Ray touch = cross(Polygon({{-20, 0}, {-10, 5}, {-30, 5}}), 0);
    ASSERT_EQ(touch.count, 2);
    EXPECT_EQ(touch.list[0].side, touch.list[1].side);
    EXPECT_EQ(touch.list[1].direction, 0u);
    // Turned: the ray at direction 90 degrees + 180 points down the y axis.
    EXPECT_EQ(cross(Rect(-5, -20, 5, -10), 90000000).count, 4);
    // 512 passages fill the list; 513 do not fit.
    for (int32_t teeth : {256, 257}) {
        std::vector<POINT> comb;
        for (int32_t i = 0; i < teeth; ++i) {
            comb.push_back({-10 - i * 4, -10});
            comb.push_back({-12 - i * 4, 10});
        }
        comb.push_back({-10 - teeth * 4, -20});
        EXPECT_EQ(cross(Polygon(comb), 0).result, teeth == 256 ? 1 : 0);
    }
}

} // namespace
