/*
 * Checks the clipping of paths to straight bands at three levels: the search for crossings with
 * one line, the assembly of the result, and the whole clip through PathClipBand. Two helpers,
 * CrossLine and ClipBand, supply buffers of full capacity and hand the results back as vectors or
 * paths. Small shapes are compared with results worked out by hand, oversized ones must be
 * refused, and random polygons are cut into adjoining bands whose areas must add up again.
 */
#include "gdiutils_test.h"

#include <cmath>
#include <random>

namespace {

class BandClipTest : public GdiutilsTest {};

// The count starts at -1 and is held to 0 or more, so a failed search still gives a usable list.
// The check is an EXPECT since ASSERT cannot be used in a function that returns a value.
std::vector<BandCrossing> CrossLine(const TestPath& p, int32_t c) {
    std::vector<BandCrossing> list(kBandMaxCrossings);
    int32_t n = -1;
    EXPECT_EQ(ClipCrossLine(c, p.points.data(), p.types.data(), p.count(), list.data(), &n), 1);
    list.resize(size_t(std::max(n, 0)));
    return list;
}

// Only the fields the tests predict. The default comparison is exact for t too, which suits
// passages at a vertex, where t is 1.0.
struct RecordView {
    int32_t x, node;
    double t;
    int before, after;
    bool operator==(const RecordView&) const = default;
};
std::vector<RecordView> View(const std::vector<BandCrossing>& list) {
    std::vector<RecordView> v;
    for (const BandCrossing& r : list)
        v.push_back({r.x, r.node, r.t, r.insideBefore, r.insideAfter});
    return v;
}

TEST_F(BandClipTest, LineCrossingsTouchesAndPassages) {
    const TestPath diamond = Polygon({{5, 0}, {10, 5}, {5, 10}, {0, 5}});
    EXPECT_TRUE(CrossLine(Rect(0, 0, 10, 10), 0).empty()); // runs along the line and turns back
    EXPECT_TRUE(CrossLine(diamond, 0).empty());            // touches at its lowest vertex
    // Passages through the side vertices, each at the vertex, sorted by x.
    EXPECT_EQ(View(CrossLine(diamond, 5)), (std::vector<RecordView>{{0, 3, 1.0, 0, 1}, {10, 1, 1.0, 1, 0}}));
    // Starting on the line: the first departure is resolved against the last arrival.
    const TestPath fromVertex = Polygon({{10, 5}, {5, 10}, {0, 5}, {5, 0}});
    // The vertex (10, 5) is both node 0 and the closing node 4, and it is reported once, as the
    // end of the closing segment. Its flags show the path coming from below y = 5 and leaving
    // above it.
    EXPECT_EQ(View(CrossLine(fromVertex, 5)),
              (std::vector<RecordView>{{0, 2, 1.0, 0, 1}, {10, 4, 1.0, 1, 0}}));
    // Equal x keep the order in which they were found.
    TestPath two = Rect(0, -5, 10, 5);
    two.AddRect(10, -3, 20, 3);
    const auto twoList = CrossLine(two, 0);
    ASSERT_EQ(twoList.size(), 4u);
    // Both records lie at x = 10: node 2 ends the right side of the first rectangle, and node 9
    // closes the second one, nodes 5 to 9, along its left side.
    EXPECT_EQ(twoList[1].node, 2);
    EXPECT_EQ(twoList[2].node, 9);
    // An open subpath is passed over.
    TestPath open;
    open.Add(0, -5, kNodeStart);
    open.Add(0, 5, kNodeLine);
    EXPECT_TRUE(CrossLine(open, 0).empty());
}

// A closed arch: one cubic from (0, -10) up to y = 20 and down to (20, -10), a line back.
TestPath Arch() {
    TestPath arch;
    arch.Add(0, -10, kNodeStart);
    arch.Add(0, 30, kNodeControl);
    arch.Add(20, 30, kNodeControl);
    arch.Add(20, -10, kNodeCurve);
    arch.Add(0, -10, kNodeLine | kNodeClose);
    return arch;
}

TEST_F(BandClipTest, CurveCrossingTakesXFromTheCurve) {
    const TestPath arch = Arch();
    const auto list = CrossLine(arch, 0);
    ASSERT_EQ(list.size(), 2u);
    for (const BandCrossing& r : list) {
        const double t = r.t, s = 1 - t;
        // The cubic's y in Bernstein form; the inner weights are 3 * 30 = 90. At t = 0.5 it gives
        // 160 / 8 = 20, the top of the arch.
        const double y = -10 * s * s * s + 90 * s * s * t + 90 * s * t * t - 10 * t * t * t;
        EXPECT_NEAR(y, 0, 0.5); // t lies on the curve's passage
        EXPECT_EQ(r.x, GeoRound(60 * s * t * t + 20 * t * t * t));
        EXPECT_EQ(r.node, 3);
    }
}

TEST_F(BandClipTest, CrossingListOverflowFails) {
    // A comb with 513 teeth crosses the line 1026 times.
    std::vector<POINT> comb;
    for (int32_t i = 0; i < 513; ++i) {
        comb.push_back({i * 4, -10});
        comb.push_back({i * 4 + 2, 10});
    }
    // Brings the last tooth back below the line, and the closing edge from here to (0, -10) stays
    // below it, so it adds no crossing.
    comb.push_back({513 * 4, -20});
    const TestPath p = Polygon(comb);
    std::vector<BandCrossing> list(kBandMaxCrossings);
    int32_t n = 0;
    EXPECT_EQ(ClipCrossLine(0, p.points.data(), p.types.data(), p.count(), list.data(), &n), 0);
}

// Axis 1 limits y and axis 2 limits x. The path stays empty when the clip fails, so a test that
// must tell failure from an empty band asks for `result`.
TestPath ClipBand(const TestPath& p, int32_t lower, int32_t upper, int32_t axis, int* result = nullptr) {
    std::vector<POINT> pts(kBandMaxResult);
    std::vector<PathNodeType> tys(kBandMaxResult);
    int32_t n = 0;
    // The qualifier is needed because the helper hides the struct of the same name.
    const ::ClipBand band{lower, upper, axis};
    const int r = PathClipBand(p.points.data(), p.types.data(), p.count(), pts.data(), tys.data(), &n, &band);
    if (result) *result = r;
    TestPath out;
    for (int32_t i = 0; r && i < n; ++i)
        out.Add(pts[i].x, pts[i].y, tys[i]);
    return out;
}

TEST_F(BandClipTest, RectangleAcrossTheBandIsOneSubpath) {
    const TestPath out = ClipBand(Rect(0, -10, 10, 20), 0, 10, 1);
    EXPECT_EQ(Pts(out), (XY{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}));
    EXPECT_EQ(out.types, (std::vector<PathNodeType>{0x0C, 0x44, 0x44, 0x44, 0x48}));
}

TEST_F(BandClipTest, BandsOfXValuesAndLimits) {
    // From x = 0 to 5 and y = -5 to 5 remain, 5 * 10 = 50. The upper limit of 10 lies beyond the
    // rectangle and cuts nothing.
    const TestPath half = ClipBand(Rect(-5, -5, 5, 5), 0, 10, 2);
    EXPECT_DOUBLE_EQ(EvenOddArea(half), 50.0);
    WorldRect box;
    GeoBoundingBox(half.points.data(), half.count(), &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 5);

    // A path wholly inside arrives with its own type bytes; one wholly outside is gone.
    TestPath inside = Rect(1, 1, 4, 4);
    // An extra bit on one node shows whether the type bytes are carried over or built anew.
    inside.types[1] |= 0x10;
    EXPECT_EQ(ClipBand(inside, 0, 5, 1).types, inside.types);
    EXPECT_EQ(ClipBand(inside, 6, 9, 1).count(), 0);

    TestPath tooLong;
    std::vector<POINT> corners;
    for (int32_t i = 0; i < 8191; ++i)
        corners.push_back({i, i % 2});
    tooLong.AddPolygon(corners); // 8192 nodes
    int result = -1;
    ClipBand(tooLong, 0, 1, 1, &result);
    EXPECT_EQ(result, 0);
}

TEST_F(BandClipTest, CurveCutByBothLinesKeepsCurvePieces) {
    const TestPath arch = Arch();
    const TestPath out = ClipBand(arch, 0, 5, 1);
    ASSERT_GT(out.count(), 0);
    EXPECT_EQ(out.types.front(), 0x0C);
    EXPECT_TRUE(out.types.back() & kNodeClose);
    int pieces = 0;
    for (int32_t i = 0; i + 2 < out.count(); ++i)
        if (out.types[i] == 0xC0 && out.types[i + 1] == 0xC0 && out.types[i + 2] == 0x84) {
            ++pieces;
            EXPECT_TRUE(std::abs(out.points[i + 2].y) <= 1 || std::abs(out.points[i + 2].y - 5) <= 1);
        }
    EXPECT_EQ(pieces, 2);
    for (const POINT& p : out.points) {
        EXPECT_GE(p.y, -1);
        EXPECT_LE(p.y, 6);
    }
}

TEST_F(BandClipTest, AssemblyHoldsExactlyTheResultLimit) {
    for (int32_t nodes : {kBandMaxResult, kBandMaxResult + 1}) {
        std::vector<POINT> corners;
        for (int32_t i = 0; i < nodes - 1; ++i)
            corners.push_back({i, i % 3});
        const TestPath p = Polygon(corners);
        // The marker values in the points and the count reveal any write: a refused result must
        // leave both as they were. With no crossings and one uncut subpath starting at node 0, the
        // assembly only has to copy the path.
        std::vector<POINT> pts(kBandMaxResult + 1, POINT{-1, -1});
        std::vector<PathNodeType> tys(kBandMaxResult + 1);
        const int32_t uncut[1] = {0};
        int32_t n = -5;
        const int r = ClipBandAssemble(p.points.data(), p.types.data(), p.count(), nullptr, 0, nullptr, 0,
                                       uncut, 1, pts.data(), tys.data(), &n);
        if (nodes == kBandMaxResult) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(n, kBandMaxResult);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(n, -5);
            EXPECT_EQ(pts[0].x, -1);
        }
    }
    // An empty path is a success with 0 nodes, and null arrays are accepted for it.
    int32_t n = -5;
    POINT pt;
    PathNodeType ty;
    EXPECT_EQ(ClipBandAssemble(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, &pt, &ty, &n), 1);
    EXPECT_EQ(n, 0);
}

TEST_F(BandClipTest, ManyUncutSubpathsAreAllKept) {
    TestPath dots;
    // 200 rectangles of 5 nodes make 1000, all strictly between the lines y = 0 and y = 5.
    for (int32_t i = 0; i < 200; ++i)
        dots.AddRect(i * 10, 1, i * 10 + 5, 4);
    const TestPath out = ClipBand(dots, 0, 5, 1);
    EXPECT_EQ(out.count(), dots.count());
}

// Random polygons: the bands' areas add up to the path's area.
TEST_F(BandClipTest, BandAreasSumToThePathArea) {
    // A fixed seed makes the engine repeat its sequence on every run. The polygons have 3 to 19
    // corners and may cross themselves, hence the even-odd area.
    std::mt19937 rng(25);
    for (int round = 0; round < 40; ++round) {
        std::uniform_int_distribution<int32_t> coord(-100000, 100000);
        std::vector<POINT> corners;
        const int n = 3 + round % 17;
        for (int i = 0; i < n; ++i)
            corners.push_back({coord(rng), coord(rng)});
        TestPath p = Polygon(corners);
        // Left and right are separate draws, so either may be the greater.
        if (round % 3 == 0) p.AddRect(coord(rng) / 2, -5000, coord(rng) / 2 + 30000, 40000);
        const double whole = EvenOddArea(p);
        double sum = 0;
        int crossings = 0;
        // Neighbouring bands share a cut, and the extreme values at both ends leave nothing
        // outside, so the six bands together cover the whole path.
        const int32_t cuts[] = {INT32_MIN, -60000, -1000, 0, 333, 70000, INT32_MAX};
        for (int k = 0; k + 1 < 7; ++k) {
            int result = 0;
            const TestPath band = ClipBand(p, cuts[k], cuts[k + 1], 1 + round % 2, &result);
            ASSERT_EQ(result, 1) << round;
            sum += EvenOddArea(band);
            crossings += band.count();
        }
        // Each crossing point moves by at most half a unit along a cut of the path's width.
        EXPECT_NEAR(sum, whole, crossings * 1e5) << round;
        EXPECT_NEAR(sum, whole, whole * 1e-3) << round;
    }
}

} // namespace
