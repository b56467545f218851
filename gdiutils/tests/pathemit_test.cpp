#include "gdiutils_test.h"

#include <cmath>

namespace {

class PathEmitTest : public GdiutilsTest {};

struct Runs {
    std::vector<TestPath> pieces;
    int stopAfter = -1;
};

int32_t Collect(const POINT* points, const PathNodeType* types, int32_t count, void* userData) {
    auto* runs = static_cast<Runs*>(userData);
    TestPath p;
    for (int32_t i = 0; i < count; ++i)
        p.Add(points[i].x, points[i].y, types[i]);
    runs->pieces.push_back(p);
    return runs->stopAfter < 0 || int(runs->pieces.size()) < runs->stopAfter;
}

// An open polyline of n nodes, node i at (i, i * i).
TestPath Polyline(int n) {
    TestPath p;
    for (int i = 0; i < n; ++i)
        p.Add(i, i * i, i == 0 ? kNodeStart : kNodeLine);
    return p;
}

// The runs as node ranges of the polyline (x is the node index).
std::vector<std::pair<int32_t, int32_t>> Ranges(const Runs& runs) {
    std::vector<std::pair<int32_t, int32_t>> r;
    for (const TestPath& p : runs.pieces)
        r.push_back({p.points.front().x, p.points.back().x});
    return r;
}

TEST_F(PathEmitTest, RunsOverlapByOneSegmentOrShareANode) {
    const TestPath line = Polyline(10);
    Runs overlapping;
    ASSERT_EQ(PathEmitInRuns(line.points.data(), line.types.data(), 10, 4, nullptr, Collect, &overlapping),
              1);
    EXPECT_EQ(Ranges(overlapping),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {2, 5}, {4, 7}, {6, 9}}));
    for (const TestPath& run : overlapping.pieces) {
        EXPECT_EQ(run.types.front(), kNodeCutEnd);
        EXPECT_EQ(run.types.back(), kNodeLine | kNodeCutEnd);
    }

    const uint16_t solid = 2, dashed = 1;
    Runs overlapped, meeting;
    ASSERT_EQ(PathEmitInRuns(line.points.data(), line.types.data(), 10, 4,
                             reinterpret_cast<const UdxOutline*>(&solid), Collect, &overlapped),
              1);
    EXPECT_EQ(Ranges(overlapped), Ranges(overlapping));
    ASSERT_EQ(PathEmitInRuns(line.points.data(), line.types.data(), 10, 4,
                             reinterpret_cast<const UdxOutline*>(&dashed), Collect, &meeting),
              1);
    EXPECT_EQ(Ranges(meeting), (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {3, 6}, {6, 9}}));
}

TEST_F(PathEmitTest, ClosedFigureStartsWithItsClosingSegment) {
    TestPath rect;
    rect.Add(0, 0, kNodeStart | kNodeClose);
    rect.Add(10, 0, kNodeLine);
    rect.Add(10, 10, kNodeLine);
    rect.Add(0, 10, kNodeLine);
    rect.Add(0, 0, kNodeLine | kNodeClose);
    Runs runs;
    ASSERT_EQ(PathEmitInRuns(rect.points.data(), rect.types.data(), 5, 4, nullptr, Collect, &runs), 1);
    ASSERT_EQ(runs.pieces.size(), 2u);
    EXPECT_EQ(Pts(runs.pieces[0]), (XY{{0, 10}, {0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(runs.pieces[0].types, (std::vector<PathNodeType>{0x04, 0x44, 0x40, 0x44}));
    EXPECT_EQ(Pts(runs.pieces[1]), (XY{{10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    EXPECT_EQ(runs.pieces[1].types, (std::vector<PathNodeType>{0x04, 0x40, 0x40, 0x44}));
}

TEST_F(PathEmitTest, RunsNeverEndOnAControlPoint) {
    TestPath p;
    p.Add(0, 0, kNodeStart);
    p.Add(1, 0, kNodeLine);
    p.Add(2, 0, kNodeLine);
    p.Add(3, 5, kNodeControl);
    p.Add(4, 5, kNodeControl);
    p.Add(5, 0, kNodeCurve);
    Runs runs;
    ASSERT_EQ(PathEmitInRuns(p.points.data(), p.types.data(), p.count(), 5, nullptr, Collect, &runs), 1);
    EXPECT_EQ(Ranges(runs), (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 5}}));
    // A curve and its overlap cannot go in runs of three nodes.
    Runs tooShort;
    EXPECT_EQ(PathEmitInRuns(p.points.data(), p.types.data(), p.count(), 3, nullptr, Collect, &tooShort), 0);
}

TEST_F(PathEmitTest, LeadingNodesWithoutAStartAreARunOfTheirOwn) {
    TestPath p;
    p.Add(0, 0, kNodeLine);
    p.Add(1, 0, kNodeLine);
    p.Add(2, 0, kNodeStart);
    p.Add(3, 0, kNodeLine);
    Runs runs;
    ASSERT_EQ(PathEmitInRuns(p.points.data(), p.types.data(), p.count(), 4, nullptr, Collect, &runs), 1);
    EXPECT_EQ(Ranges(runs), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {2, 3}}));
}

TEST_F(PathEmitTest, CallbackAnswerStopsTheEmission) {
    const TestPath line = Polyline(10);
    Runs runs;
    runs.stopAfter = 2;
    EXPECT_EQ(PathEmitInRuns(line.points.data(), line.types.data(), 10, 4, nullptr, Collect, &runs), 0);
    EXPECT_EQ(runs.pieces.size(), 2u);
}

TEST_F(PathEmitTest, LimitedPathThatFitsIsHandedOverUnchanged) {
    const TestPath r = Rect(0, 0, 10, 10);
    Runs runs;
    ASSERT_EQ(PathEmitLimited(r.points.data(), r.types.data(), r.count(), r.count(), Collect, &runs), 1);
    ASSERT_EQ(runs.pieces.size(), 1u);
    EXPECT_EQ(Pts(runs.pieces[0]), Pts(r));
    EXPECT_EQ(runs.pieces[0].types, r.types);
}

TEST_F(PathEmitTest, OpenSubpathsAreClosedBeforeCutting) {
    TestPath p = Rect(0, 0, 10, 10);
    p.Add(20, 0, kNodeStart);
    p.Add(30, 0, kNodeLine);
    p.Add(30, 10, kNodeLine);
    Runs runs;
    ASSERT_EQ(PathEmitLimited(p.points.data(), p.types.data(), p.count(), 20, Collect, &runs), 1);
    ASSERT_EQ(runs.pieces.size(), 1u);
    EXPECT_EQ(runs.pieces[0].count(), p.count() + 1);
    EXPECT_EQ(runs.pieces[0].types.back(), 0x48);
    EXPECT_EQ(Pts({runs.pieces[0].points.back()}), (XY{{20, 0}}));
}

double PiecesArea(const Runs& runs, int32_t maximum) {
    double area = 0;
    for (const TestPath& piece : runs.pieces) {
        EXPECT_LE(piece.count(), maximum);
        area += EvenOddArea(piece);
    }
    return area;
}

TEST_F(PathEmitTest, PiecesCoverTheAreaOfALongFill) {
    // 300 open triangles beside closed squares: more open subpaths than the old closing room.
    TestPath p;
    for (int32_t i = 0; i < 300; ++i) {
        p.Add(i * 100, 0, kNodeStart);
        p.Add(i * 100 + 50, 0, kNodeLine);
        p.Add(i * 100, 50, kNodeLine);
        p.AddRect(i * 100, 60, i * 100 + 40, 100);
    }
    Runs runs;
    ASSERT_EQ(PathEmitLimited(p.points.data(), p.types.data(), p.count(), 64, Collect, &runs), 1);
    EXPECT_GT(runs.pieces.size(), 1u);
    EXPECT_DOUBLE_EQ(PiecesArea(runs, 64), 300 * (1250.0 + 1600.0));

    // A fill of open subpaths only, too long for one piece, is closed rather than lost.
    TestPath open;
    for (int32_t i = 0; i < 40; ++i) {
        open.Add(i * 100, 0, kNodeStart);
        open.Add(i * 100 + 50, 0, kNodeLine);
        open.Add(i * 100, 50, kNodeLine);
    }
    Runs openRuns;
    ASSERT_EQ(PathEmitLimited(open.points.data(), open.types.data(), open.count(), 16, Collect, &openRuns),
              1);
    EXPECT_DOUBLE_EQ(PiecesArea(openRuns, 16), 40 * 1250.0);
    Runs refused;
    EXPECT_EQ(PathEmitPieces(open.points.data(), open.types.data(), open.count(), 16, Collect, &refused), 0);
    EXPECT_TRUE(refused.pieces.empty());
}

TEST_F(PathEmitTest, CrowdedUnitBoxCannotBeCut) {
    TestPath p;
    for (int i = 0; i < 4; ++i)
        p.AddRect(0, 0, 1, 1);
    Runs runs;
    EXPECT_EQ(PathEmitLimited(p.points.data(), p.types.data(), p.count(), 8, Collect, &runs), 0);
}

} // namespace
