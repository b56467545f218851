// The polygon clipper through its entry points, beyond the golden cases of the data file:
// refused shapes and callback answers, curves that stay curves, precision snapping, the result
// long results, allocation failures and the clipping service's kept blocks.
#include "gdiutils_test.h"

#include <algorithm>
#include <cmath>

namespace {

using ClipPathTest = GdiutilsTest;

int32_t MinX(const TestPath& p) {
    int32_t m = INT32_MAX;
    for (const POINT& q : p.points)
        m = std::min(m, q.x);
    return m;
}

} // namespace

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

// Results grow as far as memory allows; only ClipCombineSubpaths, writing into arrays of
// kClipMaxResult nodes, refuses a longer result.
TEST_F(ClipPathTest, LongResultsAreWhole) {
    // Wholly inside the clip, 12004 nodes are written whole.
    TestPath comb = Comb(3000);
    ClipShape all = RectShape(-10, 100, 20000, -100);
    Received r;
    EXPECT_EQ(ClipPath(comb.points.data(), comb.types.data(), comb.count(), &all, Receive, &r), 1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.path.count(), comb.count());
    EXPECT_NEAR(EvenOddArea(r.path), 3000 * 10 + 6000 * 10, 1);

    // Cut by the clip, the outline is traced edge by edge.
    ClipShape cut = RectShape(-10, 5, 20000, -100);
    EXPECT_EQ(ClipPath(comb.points.data(), comb.types.data(), comb.count(), &cut, Receive, &r), 1);
    EXPECT_GT(r.path.count(), kClipMaxResult);
    EXPECT_NEAR(EvenOddArea(r.path), 3000 * 5 + 6000 * 10, 1);

    // United with a square away from it: the comb and the square, more nodes than fit a fixed list.
    TestPath square = Rect(30000, 0, 31000, 1000);
    Combined fixed = Combine({comb, square}, kClipUnion);
    EXPECT_EQ(fixed.returned, 0);
    EXPECT_EQ(fixed.path.count(), 0);
    std::vector<int32_t> table = {0, comb.count(), comb.count() + square.count(),
                                  comb.count() + square.count()};
    TestPath both = comb;
    both.points.insert(both.points.end(), square.points.begin(), square.points.end());
    both.types.insert(both.types.end(), square.types.begin(), square.types.end());
    Received united;
    EXPECT_EQ(ClipCombineSubpathsTo(both.points.data(), both.types.data(), both.count(), table.data(),
                                    kClipUnion, Receive, &united),
              1);
    EXPECT_GT(united.path.count(), kClipMaxResult);
    EXPECT_NEAR(EvenOddArea(united.path), 3000 * 10 + 6000 * 10 + 1000 * 1000, 1);
}

TEST_F(ClipPathTest, CombinationsStopAtTheirListLimits) {
    // Two combs of 150 teeth cross each other 22 500 times: their intersection needs far more
    // than the 11 999 nodes of a fixed result. A single operation has no limit; a chain keeps
    // its lists to 16 nodes per input node (at least 11 999), since an open subpath can come
    // back doubled from every other union of a chain.
    TestPath across, down;
    for (int i = 0; i <= 150; ++i) {
        across.Add(i * 10, i % 2 ? 1500 : 0, i ? kNodeLine : kNodeStart | kNodeClose);
        down.Add(i % 2 ? 1500 : 0, i * 10 + 3, i ? kNodeLine : kNodeStart | kNodeClose);
    }
    across.types.back() |= kNodeClose;
    down.types.back() |= kNodeClose;
    TestPath cover = Rect(-100, -100, 1600, 1600);
    EXPECT_EQ(Combine({across, down}, kClipIntersection).returned, 0) << "past the fixed result's length";

    TestPath all;
    std::vector<int32_t> table = {0};
    for (const TestPath* p : {&across, &down, &cover}) {
        all.points.insert(all.points.end(), p->points.begin(), p->points.end());
        all.types.insert(all.types.end(), p->types.begin(), p->types.end());
        table.push_back(all.count());
    }
    std::vector<int32_t> single = {0, table[1], table[2], table[2]};
    Received whole;
    ASSERT_EQ(ClipCombineSubpathsTo(all.points.data(), all.types.data(), table[2], single.data(),
                                    kClipIntersection, Receive, &whole),
              1);
    EXPECT_GT(whole.path.count(), kClipMaxResult);
    table.push_back(all.count());
    Received chained;
    EXPECT_EQ(ClipCombineSubpathsTo(all.points.data(), all.types.data(), all.count(), table.data(),
                                    kClipIntersection, Receive, &chained),
              0);
    EXPECT_EQ(chained.calls, 0);
}

TEST_F(ClipPathTest, PiecesThatCutEachOtherWithoutEndFailAtTheListLimit) {
    // A damaged path at far coordinates, split as one group: resolved against itself, its pieces'
    // curves lie on each other and cut each other again at every cut. Its crossings pass the
    // 11 999 nodes a fixed result may hold long before they end, so the call fails there.
    const struct {
        PathNodeType type;
        int16_t x, y;
    } nodes[] = {{0x64, 0, 0},       {0x04, 0, 512},        {0x64, -27534, 0},     {0x96, 16384, -6683},
                 {0x40, 100, 0},     {0x96, 29952, 64},     {0x00, 25602, -27534}, {0x00, -27136, 16384},
                 {0xE5, 16613, 100}, {0x00, -27136, 13056}, {0xFC, -1, -29825},    {0x00, 0, 0}};
    auto shifted = [](int16_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); };
    TestPath damaged;
    for (const auto& n : nodes)
        damaged.Add(shifted(n.x), shifted(n.y), n.type);
    std::vector<int32_t> table = {0, damaged.count(), damaged.count(), damaged.count(), damaged.count()};
    std::vector<POINT> out(kClipMaxResult);
    std::vector<PathNodeType> outTypes(kClipMaxResult);
    int32_t outCount = -1, flag = -1;
    EXPECT_EQ(ClipCombineSubpaths(damaged.points.data(), damaged.types.data(), damaged.count(), table.data(),
                                  kClipSplit, out.data(), outTypes.data(), &outCount, &flag),
              0);
    EXPECT_EQ(outCount, 0);
    EXPECT_EQ(flag, 0);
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

    // A long result: its lists grow several times, and every growth may fail.
    TestPath comb = Comb(4000);
    std::vector<int32_t> table = {0, comb.count(), comb.count(), comb.count()};
    Received whole;
    ASSERT_EQ(ClipCombineSubpathsTo(comb.points.data(), comb.types.data(), comb.count(), table.data(),
                                    kClipUnion, Receive, &whole),
              1);
    for (unsigned nth = 1;; ++nth) {
        standin::FailAllocation(nth);
        Received r;
        table = {0, comb.count(), comb.count(), comb.count()};
        int result = ClipCombineSubpathsTo(comb.points.data(), comb.types.data(), comb.count(), table.data(),
                                           kClipUnion, Receive, &r);
        standin::ResetFailures();
        if (result == 1 && r.calls == 1 && Pts(r.path) == Pts(whole.path)) break;
        EXPECT_EQ(result, 0) << nth;
        EXPECT_EQ(r.calls, 0) << nth;
        ASSERT_LT(nth, 400u);
    }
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
