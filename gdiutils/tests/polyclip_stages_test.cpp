// The clipper's stages on their own: rings built from a vertex range, curve measuring and
// cutting, segment intersection and crossing placement, equality tests, and the point-in-path
// test on its boundary cases. Coordinates here are in the clipper's units (1/65536).
#include "gdiutils_test.h"
#include "polyclip-private.h"

#include <cmath>
#include <random>

namespace {

// Feeds hand-made and random outlines straight into the clipper's internal stages and checks what
// each stage leaves behind. Range holds node positions and node types in two parallel arrays.
// ClipBuildSubpathList turns them into rings of linked edges, which Ring flattens into a
// comparable list. Lists are given back with ClipFreeSubpathList, loose edges with the arena they
// came from. The last test chains the stages in the order they depend on: build both operands,
// search crossings, classify, then compare each class with a direct ray test.
struct Range {
    std::vector<ClipVertex> vertices;
    std::vector<PathNodeType> types;
    void Add(double x, double y, PathNodeType t) {
        vertices.push_back({x, y});
        types.push_back(t);
    }
    int32_t count() const { return int32_t(types.size()); }
};

// Every edge of a ring as (start, end, first type, last type).
struct EdgeView {
    ClipVertex start, end;
    // Types of the edge's two end nodes. The control nodes of a cubic are left out, so flags set
    // on those would not show in a comparison.
    PathNodeType first, last;
    bool operator==(const EdgeView& o) const {
        return start == o.start && end == o.end && first == o.first && last == o.last;
    }
};

// Lists the edges in the order ClipForEachEdge visits them. Comparing two such vectors therefore
// checks ring order and starting edge as well as content. Indexing by pointCount - 1 finds the end
// node of both a line (2 points) and a cubic (4 points).
std::vector<EdgeView> Ring(const ClipSubpath& sub) {
    std::vector<EdgeView> edges;
    ClipForEachEdge(sub, [&](ClipEdge* e) {
        edges.push_back({e->Start(), e->End(), e->types[0], e->types[e->pointCount - 1]});
    });
    return edges;
}

} // namespace

TEST(ClipRings, OpenSubpathRunsThereAndBack) {
    Range r;
    r.Add(0, 0, kNodeStart);    // P
    r.Add(100, 0, kNodeLine);   // Q
    r.Add(100, 100, kNodeLine); // R
    ClipSubpathList list;
    ASSERT_TRUE(ClipBuildSubpathList(r.vertices.data(), r.types.data(), 0, r.count(), &list, false));
    ASSERT_EQ(list.count, 1);
    EXPECT_FALSE(list.subpaths[0].Closed());
    ClipVertex P{0, 0}, Q{100, 0}, R{100, 100};
    // Two segments become four edges, P-Q-R-Q-P, so an open path still forms a complete ring. The
    // return edges carry kNodeCutEnd on their first node, and the close flag sits on both sides of
    // the seam at P.
    std::vector<EdgeView> expected = {
        {P, Q, kNodeStart | kNodeClose, kNodeLine},
        {Q, R, kNodeLine, kNodeLine},
        {R, Q, kNodeLine | kNodeCutEnd, kNodeLine},
        {Q, P, kNodeLine | kNodeCutEnd, kNodeLine | kNodeClose},
    };
    EXPECT_EQ(Ring(list.subpaths[0]), expected);
    ClipFreeSubpathList(&list);
}

// Node types alone decide the outcome here: how many subpaths count, how many edges the first ring
// has and whether it is closed.
TEST(ClipRings, SubpathsCountedAndCut) {
    struct Case {
        const char* name;
        std::vector<PathNodeType> types;
        int32_t subpaths;
        int32_t firstEdges; // of the first ring (an open one runs there and back)
        bool firstClosed;
    } cases[] = {
        {"closed square", {0x00, 0x40, 0x40, 0x40, 0x48}, 1, 4, true},
        {"close flag on the second node ends the subpath", {0x00, 0x48, 0x40, 0x40}, 1, 2, false},
        {"a single-node subpath is not counted", {0x00, 0x00, 0x40, 0x48}, 1, 2, true},
        {"a cubic and a line", {0x00, 0xC0, 0xC0, 0x80, 0x48}, 1, 2, true},
        {"two subpaths", {0x00, 0x40, 0x48, 0x00, 0x40, 0x48}, 2, 2, true},
        {"nothing but starts", {0x00, 0x00}, 0, 0, false},
    };
    for (const Case& c : cases) {
        Range r;
        // Positions come from the index, so the last node does not return to the first: the
        // square's five nodes run from (0, 0) to (400, 0). Closed() is still expected to be true
        // there, which ties it to the flags and not to matching end points.
        for (size_t i = 0; i < c.types.size(); ++i)
            r.Add(i * 100.0, (i % 2) * 100.0, c.types[i]);
        ClipSubpathList list;
        ASSERT_TRUE(ClipBuildSubpathList(r.vertices.data(), r.types.data(), 0, r.count(), &list, false))
            << c.name;
        EXPECT_EQ(list.count, c.subpaths) << c.name;
        // A range of nothing but starts builds successfully with a count of 0, and then there is
        // no first ring to look at.
        if (list.count > 0) {
            EXPECT_EQ(int32_t(Ring(list.subpaths[0]).size()), c.firstEdges) << c.name;
            EXPECT_EQ(list.subpaths[0].Closed(), c.firstClosed) << c.name;
        }
        ClipFreeSubpathList(&list);
    }
}

TEST(ClipRings, BlocksFindTheirRingAndLeaf) {
    // Rings whose blocks end just before, on and after a group's end, two to a list so that
    // their groups lie side by side; far from the origin, so that floats round the boxes.
    for (int32_t n : {3, 14, 15, 16, 29, 30, 31, 100}) {
        Range r;
        for (int ring = 0; ring < 2; ++ring)
            for (int32_t i = 0; i <= n; ++i) {
                // The modulo gives node n the same angle as node 0, so the closing vertex equals
                // the start bit for bit. Computing it from 2 pi would leave a tiny extra edge.
                const double angle = 2 * M_PI * (i % n) / n;
                // Near 3e9 neighbouring floats are 256 apart, a quarter of the ring's radius, so a
                // leaf box that was not rounded outwards would fail to hold its edges. The rings
                // lie 1e6 apart and do not overlap.
                r.Add(3e9 + ring * 1e6 + 1000.3 * std::cos(angle), -7e8 + 1000.7 * std::sin(angle),
                      i == 0   ? kNodeStart
                      : i == n ? kNodeLine | kNodeClose
                               : kNodeLine);
            }
        ClipSubpathList list;
        ASSERT_TRUE(ClipBuildSubpathList(r.vertices.data(), r.types.data(), 0, r.count(), &list, false));
        ASSERT_EQ(list.count, 2);
        for (int ring = 0; ring < 2; ++ring) {
            ClipSubpath& sub = list.subpaths[ring];
            // Before any cut a block holds a single edge, so n edges give n blocks and edge i
            // belongs to block i. The loop below relies on this by stepping e and i together.
            ASSERT_EQ(sub.blockCount, n);
            ClipEdge* e = sub.first;
            for (int32_t i = 0; i < n; ++i, e = e->next) {
                ClipBlock* block = sub.Block(i);
                SCOPED_TRACE(testing::Message() << n << " edges, ring " << ring << ", block " << i);
                EXPECT_EQ(e->Block(), block);
                EXPECT_EQ(block->first, e);
                EXPECT_EQ(ClipBlockRing(block), &sub);
                EXPECT_EQ(sub.BlockIndex(block), i);
                // For the last block the right side is Block(n), one past the end, so walking on
                // from the last block must agree with indexing there.
                EXPECT_EQ(ClipNextBlock(block), sub.Block(i + 1));
                EXPECT_EQ(ClipBlockLast(block), e);
                // Consecutive blocks share a leaf, hence the division. The leaf box has to contain
                // the edge's box on all four sides but may be larger.
                const ClipBox box = e->Box(), leaf = ClipBoxOf(sub.tree[sub.leaves + i / kClipBlocksPerLeaf]);
                EXPECT_TRUE(leaf.minX <= box.minX && leaf.maxX >= box.maxX && leaf.minY <= box.minY &&
                            leaf.maxY >= box.maxY);
            }
        }
        // A cut of the last edge: its piece is the last block's last, and the ring's.
        ClipSubpath& sub = list.subpaths[1];
        // The ring is circular, so the edge before the first one is the last.
        ClipEdge* last = sub.first->previous;
        ClipEdge* other = list.subpaths[0].first;
        const ClipVertex x{(last->Start().x + last->End().x) / 2, (last->Start().y + last->End().y) / 2};
        bool cutLast = false, cutOther = false;
        // The crossing is passed in, not computed: x is the midpoint of the last edge, while the
        // other edge belongs to the distant first ring and merely fills the second place. Its cut
        // flag is not checked.
        ASSERT_TRUE(ClipSplitAtCrossing(last, other, 0.5, 0.0, &cutLast, &cutOther, x));
        ASSERT_TRUE(cutLast);
        // A cut adds an edge but no block: the new piece joins block n - 1, becomes that block's
        // last edge, and links on to the ring's first edge.
        EXPECT_EQ(ClipBlockLast(sub.Block(n - 1)), last->next);
        EXPECT_EQ(last->next->next, sub.first);
        EXPECT_EQ(last->next->Block(), sub.Block(n - 1));
        ClipFreeSubpathList(&list);
    }
}

TEST(ClipRings, SnappingSetsTheLowBits) {
    // The precision setting outlives the call, so the old value is kept and put back at the end.
    // Otherwise later tests would run with whatever this one set.
    int saved = ClipSetPrecision(1);
    Range r;
    r.Add(100 * 65536.0, -100 * 65536.0, kNodeStart);
    r.Add(0, 0, kNodeLine | kNodeClose);
    ClipSnapRange(r.vertices.data(), 0, 2);
    // 100 * 65536 has its low 12 bits clear, so setting them adds 4095, about 1/16 of a unit.
    EXPECT_EQ(r.vertices[0].x, 100 * 65536.0 + 4095);
    // Setting bits moves a negative value up as well, towards zero here, and does not mirror the
    // positive case.
    EXPECT_EQ(r.vertices[0].y, -100 * 65536.0 + 4095);
    ClipSetPrecision(0);
    ClipSnapRange(r.vertices.data(), 1, 2);
    // With precision 0 the low 17 bits are set: 131071 is 2^17 - 1, just under 2 units. Starting
    // from 0, or from the 4095 of the finer snap, gives the same value.
    EXPECT_EQ(r.vertices[1].x, 131071);
    ClipSetPrecision(saved);
}

TEST(ClipCurves, PiecesFlatteningAndCuts) {
    ClipVertex tight[4] = {{0, 0}, {1, 2}, {2, 1}, {2, 2}};
    EXPECT_EQ(ClipCurvePieces(tight), 2);
    ClipVertex wide[4] = {{0, 0}, {100, 493}, {200, 0}, {0, 0}};
    EXPECT_EQ(ClipCurvePieces(wide), 64);
    // The count drops to a power of two, so 40 becomes 32.
    ClipVertex mid[4] = {{0, 0}, {100, 0}, {200, 0}, {300, 0}}; // (300 + 20) / 8 = 40
    EXPECT_EQ(ClipCurvePieces(mid), 32);

    // Inner points come from t summed step by step; the ends are the curve's own, exactly,
    // also at the distant coordinates where the summed t would miss the end by tens of units.
    ClipArena arena;
    ClipEdge* e = ClipNewEdge(&arena);
    ASSERT_NE(e, nullptr);
    e->pointCount = 4;
    ClipVertex curve[4] = {{0, 0}, {30000, 90000}, {70000, -50000}, {100000, 0}};
    std::copy(curve, curve + 4, e->points);
    // flatCount counts points, one more than the pieces between them.
    e->flatCount = ClipCurvePieces(curve) + 1;
    ASSERT_EQ(ClipFlattenEdge(e), 1);
    EXPECT_EQ(ClipFlattenEdge(e), 0) << "already flat";
    // Evaluates x of the cubic in nested power form. t is built up by repeated addition because
    // the comparison below is exact, and i * step would round differently.
    auto summed = [](const ClipVertex c[4], int32_t i, int32_t n) {
        double t = 0, step = 1.0 / (n - 1);
        for (int32_t k = 0; k < i; ++k)
            t += step;
        return c[0].x + t * (3 * (c[1].x - c[0].x) + t * (3 * (c[0].x - 2 * c[1].x + c[2].x) +
                                                          t * (3 * c[1].x - 3 * c[2].x - c[0].x + c[3].x)));
    };
    const int32_t n = e->flatCount;
    // The last inner point has gathered the most rounding from the summed t, so it is the
    // strictest one to compare.
    EXPECT_EQ(e->flat[n - 2].x, summed(curve, n - 2, n));
    EXPECT_EQ(e->flat[0], curve[0]);
    EXPECT_EQ(e->flat[n - 1], curve[3]);
    ClipEdge* distant = ClipNewEdge(&arena);
    ASSERT_NE(distant, nullptr);
    distant->pointCount = 4;
    const ClipVertex distantCurve[4] = {{129145371623424, 129145371623424},
                                        {68167197204892.4, 120086556726767},
                                        {36138878336252.7, 64818704624357.5},
                                        {5839242769340.63, 6257905572921.85}};
    std::copy(distantCurve, distantCurve + 4, distant->points);
    distant->flatCount = ClipCurvePieces(distantCurve) + 1;
    ASSERT_EQ(ClipFlattenEdge(distant), 1);
    // Guards the check after it: if the summed t happened to land on the end point, an exact end
    // would prove nothing about how the end is set.
    ASSERT_NE(summed(distantCurve, distant->flatCount - 1, distant->flatCount), distantCurve[3].x)
        << "the case shows nothing";
    EXPECT_EQ(distant->flat[distant->flatCount - 1], distantCurve[3]);

    // Halves meet at B(1/2).
    ClipVertex first[4], second[4];
    // B(1/2) is (c0 + 3 c1 + 3 c2 + c3) / 8, here (50000, 15000).
    ClipSplitCubic(curve, 0.5, first, second);
    EXPECT_EQ(first[3], second[0]);
    EXPECT_EQ(first[0], curve[0]);
    EXPECT_EQ(second[3], curve[3]);
    ClipVertex out[65];
    // Four pieces fill out[0] to out[4]. Point 2 lies at t = 1/2 and must equal the join of the
    // two halves exactly.
    EXPECT_EQ(ClipSubdivideCubic(curve, out, 4), 4);
    EXPECT_EQ(out[0], curve[0]);
    EXPECT_EQ(out[2], first[3]);
    EXPECT_EQ(out[4], curve[3]);
    ClipArenaRelease(&arena);
}

// ta and tb are the positions of the meeting point along each segment, from 0 at its start to 1 at
// its end. For the horizontal and sloped pair, b reaches y = 0 halfway at x = 11, so ta is 11 / 20
// = 0.55. Parallel pairs report no meeting even where they overlap.
TEST(ClipCrossings, SegmentIntersection) {
    struct Case {
        const char* name;
        ClipVertex a0, a1, b0, b1;
        int meet;
        double ta, tb;
    } cases[] = {
        {"shared start", {0, 0}, {10, 10}, {0, 0}, {10, -10}, 1, 0, 0},
        {"b ends where a starts", {0, 0}, {10, 10}, {10, -10}, {0, 0}, 1, 0, 1},
        {"b starts where a ends", {0, 0}, {10, 10}, {10, 10}, {20, 0}, 1, 1, 0},
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, 0.5, 0.5},
        {"vertical and horizontal", {5, -5}, {5, 5}, {0, 0}, {20, 0}, 1, 0.5, 0.25},
        {"horizontal and sloped", {0, 0}, {20, 0}, {10, -10}, {12, 10}, 1, 0.55, 0.5},
        {"two verticals", {0, 0}, {0, 10}, {0, 5}, {0, 20}, 0, 0, 0},
        {"two horizontals", {0, 0}, {10, 0}, {5, 0}, {20, 0}, 0, 0, 0},
        {"parallel sloped overlapping", {0, 0}, {10, 10}, {5, 5}, {20, 20}, 0, 0, 0},
        {"miss beyond an end", {0, 0}, {10, 10}, {20, 0}, {30, -10}, 0, 0, 0},
        {"a point on the other", {5, 5}, {5, 5}, {0, 0}, {10, 10}, 1, 0, 0.5},
        {"a point off the other", {5, 6}, {5, 6}, {0, 0}, {10, 10}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double ta = -1, tb = -1;
        ClipVertex x{};
        int meet = ClipIntersectSegments(c.a0, c.a1, c.b0, c.b1, &ta, &tb, &x);
        EXPECT_EQ(meet, c.meet) << c.name;
        // Without a meeting the parameters are not checked, so the zeros in those rows are
        // placeholders.
        if (!meet || !c.meet) continue;
        EXPECT_NEAR(ta, c.ta, 1e-12) << c.name;
        EXPECT_NEAR(tb, c.tb, 1e-12) << c.name;
        // Ties the reported point to the reported ta, not to the table's value, so the two outputs
        // must agree with each other.
        EXPECT_NEAR(x.x, c.a0.x + (c.a1.x - c.a0.x) * ta, 1e-9) << c.name;
    }
}

// A segment across a zigzag of 64 segments meets those it spans one after another: the search
// counts them in order, past the runs and segments it passes over as lying apart, and gives the
// same answer with the runs at hand as without.
TEST(ClipCrossings, PolylineCrossingsCountedInOrder) {
    std::vector<ClipVertex> zigzag;
    for (int i = 0; i <= 64; ++i)
        zigzag.push_back({100.0 * i, i % 2 ? 100.0 : -100.0}); // segment j meets y = 0 at x = 100 j + 50
    const ClipVertex across[2] = {{830, 0}, {4070, 0}};        // meets segments 8 to 40
    const ClipPolylineRuns runs(zigzag.data(), 65);
    for (const ClipPolylineRuns* with : {static_cast<const ClipPolylineRuns*>(nullptr), &runs}) {
        // The segment meets 33 others, so 34 asks for one too many on purpose.
        for (int32_t wanted = 1; wanted <= 34; ++wanted) {
            SCOPED_TRACE(testing::Message() << "wanted " << wanted << (with ? " with runs" : ""));
            int32_t found = 0;
            double tFirst = -1, tSecond = -1;
            ClipVertex x{};
            const int hit = ClipFindPolylineCrossing(across, 0, 2, zigzag.data(), 65, &tFirst, &tSecond,
                                                     wanted, &found, &x, with);
            // When the wanted crossing does not exist the call returns 0 and leaves the number it
            // did find.
            if (wanted == 34) {
                EXPECT_EQ(hit, 0);
                EXPECT_EQ(found, 33);
                continue;
            }
            ASSERT_EQ(hit, 1);
            // The first crossing is on segment 8 and the 33rd on segment 40.
            const int32_t j = 7 + wanted;
            // The position runs over the whole polyline, not within one segment: the first
            // crossing is at 8.5 / 64 = 0.1328125.
            EXPECT_NEAR(tSecond, (j + 0.5) / 64, 1e-12);
            EXPECT_NEAR(x.x, 100.0 * j + 50, 1e-9);
            EXPECT_NEAR(tFirst, (x.x - 830) / 3240, 1e-12);
        }
    }
}

TEST(ClipCrossings, CutsAndLinks) {
    // A crossing 10 units from the end of p does not cut p; s is cut at the computed point.
    ClipArena arena;
    // Makes a ring of one edge by linking it to itself, so that a cut has neighbours to link into.
    // The box is recomputed after the points are set, since it derives from them.
    auto line = [&](ClipVertex a, ClipVertex b) {
        ClipEdge* e = ClipNewEdge(&arena);
        e->points[0] = a;
        e->points[1] = b;
        e->types[0] = kNodeLine;
        e->types[1] = kNodeLine;
        e->previous = e->next = e;
        ClipRecomputeBox(e);
        return e;
    };
    ClipEdge* p = line({0, 0}, {1000, 0});
    ClipEdge* s = line({990, -500}, {990, 500});
    bool cutP = true, cutS = false;
    ClipVertex x{990, 0};
    ASSERT_TRUE(ClipSplitAtCrossing(p, s, 0.99, 0.5, &cutP, &cutS, x));
    EXPECT_FALSE(cutP);
    EXPECT_TRUE(cutS);
    ASSERT_NE(s->next, s);
    // The cut shortens s in place and puts the new piece after it, so a pointer to s now means the
    // first half.
    EXPECT_EQ(s->End(), x);
    EXPECT_EQ(s->next->Start(), x);
    EXPECT_EQ(s->next->types[0], kNodeLine | kNodeCutEnd);
    EXPECT_TRUE(s->flags & kEdgeEndsAtCrossing);
    EXPECT_TRUE(s->next->flags & kEdgeStartsAtCrossing);
    // Although p stays whole, it is still marked as ending at the crossing, which the linking
    // below depends on.
    EXPECT_TRUE(p->flags & kEdgeEndsAtCrossing);

    // Links: the edge of p ending at the crossing leads on to the piece of s starting there.
    ASSERT_TRUE(ClipLinkCrossing(p, s, x));
    ASSERT_TRUE(ClipLinkCrossing(p, s, x)) << "a second link is skipped";
    ASSERT_EQ(p->Forward().count, 1);
    EXPECT_EQ(p->Forward().First(), s->next);
    ASSERT_EQ(s->Forward().count, 1);
    // p was not cut and is a ring of one, so p->next is p itself: the edge leaving the crossing on
    // that side.
    EXPECT_EQ(s->Forward().First(), p->next);
    EXPECT_EQ(s->next->Backward().count, 1);

    // Coincidence: lines exactly, either way round; cubics within 6.
    ClipEdge* back = line({1000, 0}, {0, 0});
    EXPECT_TRUE(ClipEdgesCoincide(p, back));
    // One end is off by a single unit, which a cubic would be allowed but a line is not.
    ClipEdge* offLine = line({0, 1}, {1000, 0});
    EXPECT_FALSE(ClipEdgesCoincide(p, offLine));
    ClipEdge* c1 = ClipNewEdge(&arena);
    ClipEdge* c2 = ClipNewEdge(&arena);
    c1->pointCount = c2->pointCount = 4;
    ClipVertex cubic[4] = {{0, 0}, {10, 50}, {90, 50}, {100, 0}};
    for (int i = 0; i < 4; ++i) {
        c1->points[i] = cubic[i];
        // Reversed and shifted by 6 on both axes, so this checks the other direction and that the
        // limit itself still counts as equal.
        c2->points[i] = {cubic[3 - i].x + 6, cubic[3 - i].y - 6};
    }
    EXPECT_TRUE(ClipEdgesCoincide(c1, c2));
    // One control point is now 7 away on one axis, and that alone breaks the match.
    c2->points[1].x += 1;
    EXPECT_FALSE(ClipEdgesCoincide(c1, c2));
    ClipArenaRelease(&arena);
}

TEST(ClipCrossings, CubicCutKeepsTheJoinOnTheCrossing) {
    Range r;
    r.Add(0, 0, kNodeStart);
    r.Add(0, 100000, kNodeControl);
    r.Add(100000, 100000, kNodeControl);
    r.Add(100000, 0, kNodeCurve | kNodeClose);
    ClipSubpathList list;
    ASSERT_TRUE(ClipBuildSubpathList(r.vertices.data(), r.types.data(), 0, r.count(), &list, false));
    ClipEdge* e = list.subpaths[0].first;
    // Taken from the list's own arena, so freeing the list releases this edge too.
    ClipEdge* q = ClipNewEdge(&list.arena); // a vertical line through the middle
    q->points[0] = {50000, -10};
    q->points[1] = {50000, 200000};
    q->previous = q->next = q;
    ClipRecomputeBox(q);
    ClipVertex before[4];
    // The cut rewrites e->points, so the original curve has to be copied first.
    std::copy(e->points, e->points + 4, before);
    ClipVertex exact[4], unused[4];
    ClipSplitCubic(before, 0.5, exact, unused);
    // The exact middle is (50000, 75000), so the crossing handed in is (50003, 74998).
    ClipVertex x{exact[3].x + 3, exact[3].y - 2}; // as found on the flattened copy
    bool cutP, cutS;
    ASSERT_TRUE(ClipSplitAtCrossing(e, q, 0.5, 0.36, &cutP, &cutS, x));
    ASSERT_TRUE(cutP);
    ClipEdge* f = e->next;
    EXPECT_EQ(e->points[3], x);
    EXPECT_EQ(f->points[0], x);
    // The control point next to the join moves by the same (3, -2) as the join, from (25000,
    // 75000) to (25003, 74998), which keeps the tangent there unchanged.
    EXPECT_EQ(e->points[2].x, exact[2].x + 3);
    EXPECT_EQ(e->points[2].y, exact[2].y - 2);
    EXPECT_EQ(f->types[0], kNodeCurve | kNodeCutEnd);
    EXPECT_EQ(f->types[1], kNodeControl);
    // The close flag belongs to the node that ends the subpath, so it moves to the second piece
    // and leaves the first.
    EXPECT_EQ(f->types[3] & kNodeClose, kNodeClose);
    EXPECT_EQ(e->types[3] & kNodeClose, 0);
    EXPECT_EQ(f->flatCount, ClipCurvePieces(e->points) + 1);
    ClipFreeSubpathList(&list);
}

TEST(ClipCrossings, IdenticalListsCompareBoxesAndEdges) {
    Range r;
    for (auto [x0, y0] : {std::pair{0, 0}, std::pair{300000, 0}}) {
        r.Add(x0, y0, kNodeStart);
        r.Add(x0 + 100000, y0, kNodeLine);
        r.Add(x0 + 100000, y0 + 100000, kNodeLine);
        r.Add(x0, y0, kNodeLine | kNodeClose);
    }
    Range other = r;
    // Each square has four nodes, so vertex 5 is the second corner of the second one. The first
    // subpaths stay equal, and a comparison that stopped after them would wrongly report a match.
    other.vertices[5].x += 5000; // the second subpath differs
    ClipSubpathList a, b, c;
    ASSERT_TRUE(ClipBuildSubpathList(r.vertices.data(), r.types.data(), 0, r.count(), &a, false));
    // Built separately from the same range, so the lists share no edges and can match by content
    // alone.
    ASSERT_TRUE(ClipBuildSubpathList(r.vertices.data(), r.types.data(), 0, r.count(), &b, false));
    ASSERT_TRUE(ClipBuildSubpathList(other.vertices.data(), other.types.data(), 0, other.count(), &c, false));
    EXPECT_TRUE(ClipListsIdentical(&a, &b));
    EXPECT_FALSE(ClipListsIdentical(&a, &c));
    ClipFreeSubpathList(&a);
    ClipFreeSubpathList(&b);
    ClipFreeSubpathList(&c);
}

TEST(ClipPointInPathTest, BoundaryCases) {
    Range square;
    square.Add(0, 0, kNodeStart);
    square.Add(100, 0, kNodeLine);
    square.Add(100, 100, kNodeLine);
    square.Add(0, 100, kNodeLine);
    square.Add(0, 0, kNodeLine | kNodeClose);
    Range diamond; // vertices on the ray from the centre
    // The point (-20, 100) is level with the top vertex, where both edges lie below, and (-20, 50)
    // is level with two side vertices. Counting a vertex once per touch would give the wrong
    // parity in such cases.
    diamond.Add(50, 0, kNodeStart);
    diamond.Add(100, 50, kNodeLine);
    diamond.Add(50, 100, kNodeLine);
    diamond.Add(0, 50, kNodeLine);
    diamond.Add(50, 0, kNodeLine | kNodeClose);
    struct Case {
        const char* name;
        const Range* path;
        ClipVertex point;
        int result; // 0 on the path
        int inside;
    } cases[] = {
        {"inside", &square, {50, 50}, 1, 1},
        {"outside", &square, {150, 50}, 1, 0},
        {"on a vertex", &square, {100, 100}, 0, 0},
        {"on a horizontal edge", &square, {30, 100}, 0, 0},
        {"on a vertical edge", &square, {100, 30}, 0, 0},
        {"ray through a vertex, inside", &diamond, {50, 50}, 1, 1},
        {"ray touching a vertex, outside", &diamond, {-20, 100}, 1, 0},
        {"ray through two vertices, outside", &diamond, {-20, 50}, 1, 0},
        {"on a sloped edge", &diamond, {75, 25}, 0, 0},
    };
    for (const Case& c : cases) {
        int inside = -1;
        EXPECT_EQ(
            ClipPointInPath(c.path->vertices.data(), c.path->types.data(), c.path->count(), c.point, &inside),
            c.result)
            << c.name;
        // A point on the path has no side, so the inside output is not compared then.
        if (c.result) {
            EXPECT_EQ(inside, c.inside) << c.name;
        }
    }
    // Without any close flag nothing is tested: outside.
    Range open = square;
    // The outline still returns to its start point; it is the missing flag that turns (50, 50)
    // from inside to outside.
    open.types.back() = kNodeLine;
    int inside = -1;
    EXPECT_EQ(ClipPointInPath(open.vertices.data(), open.types.data(), open.count(), {50, 50}, &inside), 1);
    EXPECT_EQ(inside, 0);
}

namespace {

// A random closed outline in the clipper's units: a star of lines and cubics, or, on a coarse
// grid, one whose vertices and edges meet the other operand's exactly.
Range RandomOutline(std::mt19937& rng, bool grid, bool curves) {
    // The jitter keeps each corner within its own angular sector, so the corners go round the
    // centre in order.
    std::uniform_real_distribution<double> jitter(0.1, 0.9), reach(0.3, 1.0), centre(-3000, 3000);
    std::uniform_int_distribution<int> corners(3, 30), coin(0, 2);
    double cx = centre(rng), cy = centre(rng);
    int n = corners(rng);
    Range r;
    auto snap = [grid](double v) {
        // Whole units normally, multiples of 1000 units on the grid, so that two separate outlines
        // often share coordinates. A value of 1400 becomes 1000 * 65536.
        return grid ? std::round(v / 1000) * 1000 * 65536 : std::round(v) * 65536;
    };
    for (int i = 0; i < n; ++i) {
        double angle = (i + jitter(rng)) * 2 * M_PI / n, radius = 8000 * reach(rng);
        double x = snap(cx + radius * std::cos(angle)), y = snap(cy + radius * std::sin(angle));
        // A curve needs a node to start from, so the first node is excluded. The closing edge
        // added at the end is always a line.
        if (i > 0 && curves && coin(rng) == 0) {
            ClipVertex last = r.vertices.back();
            // Control points on the thirds of the chord would draw a straight line. Moving them by
            // 2e7, about 305 units, bends the curve.
            r.Add(last.x + (x - last.x) / 3 + 2e7, last.y + (y - last.y) / 3, kNodeControl);
            r.Add(last.x + 2 * (x - last.x) / 3, last.y + 2 * (y - last.y) / 3 - 2e7, kNodeControl);
            r.Add(x, y, kNodeCurve);
        } else {
            r.Add(x, y, i == 0 ? kNodeStart : kNodeLine);
        }
    }
    r.Add(r.vertices[0].x, r.vertices[0].y, kNodeLine | kNodeClose);
    return r;
}

} // namespace

// The classification carries answers along the rings: every edge must get the class that the
// ray test at its test point gives, as if each point were tested afresh.
TEST(ClipClassification, CarriedAnswersEqualTheRayTest) {
    // The fixed seed repeats the engine's sequence, but the distributions are left to the standard
    // library, so outlines may differ between platforms.
    std::mt19937 rng(7);
    int carried = 0;
    for (int round = 0; round < 300; ++round) {
        // The two conditions are independent, so some rounds, such as round 9, have curves on the
        // grid.
        bool grid = round % 3 == 0, curves = round % 4 == 1;
        Range a = RandomOutline(rng, grid, curves), b = RandomOutline(rng, grid, curves);
        ClipSubpathList first, second;
        ASSERT_TRUE(ClipBuildSubpathList(a.vertices.data(), a.types.data(), 0, a.count(), &first, false));
        ASSERT_TRUE(ClipBuildSubpathList(b.vertices.data(), b.types.data(), 0, b.count(), &second, !grid));
        int32_t crossings = 0;
        // Must come before classification: it cuts the edges at the crossings, and classes are
        // given to the resulting pieces.
        ASSERT_TRUE(ClipSearchCrossings(&first, &second, kClipIntersection, &crossings, INT32_MAX));
        ASSERT_TRUE(ClipClassifyList(&first, &second, crossings));

        ClipVertexList other;
        int32_t count = 0;
        // The second operand is written out after the cuts, so the ray test sees the same geometry
        // as the classification did.
        ASSERT_TRUE(ClipEmitSubpathList(&other, &count, &second, true));
        ClipEdge* firstTouching = nullptr;
        ClipForEachEdge(first.subpaths[0], [&](ClipEdge* e) {
            // The visit goes on through the whole ring, so the first test keeps the earliest
            // match.
            if (!firstTouching && (e->flags & kEdgeTouchesCrossing)) firstTouching = e;
        });
        // Carried from edge to edge: between crossings the side cannot change, so an edge that
        // touches none keeps its predecessor's class. Starting at an edge that touches a crossing
        // sets the value before it is first carried.
        int expected = 0;
        ClipEdge* e = firstTouching;
        do {
            // A ring without a touching edge is skipped, as there is no crossing to start from.
            if (!e) break;
            bool starts = e->flags & kEdgeStartsAtCrossing, ends = e->flags & kEdgeEndsAtCrossing;
            if (starts || ends) {
                // The probe is taken away from the crossing: the far end if the edge touches at
                // one end, the middle if it touches at both.
                ClipVertex probe = e->End();
                if (starts && ends) {
                    ClipVertex half[4], rest[4];
                    ClipSplitCubic(e->points, 0.5, half, rest);
                    probe = e->IsCubic() ? half[3]
                                         : ClipVertex{e->points[0].x * 0.5 + e->points[1].x * 0.5,
                                                      e->points[0].y * 0.5 + e->points[1].y * 0.5};
                } else if (ends) {
                    probe = e->Start();
                }
                int inside = 0;
                // A probe on the other outline has no side, so the class then follows from how the
                // edge touches: boundary at both ends, outside if it starts at the crossing,
                // inside if it ends there.
                if (ClipPointInPath(other.vertices, other.types, count, probe, &inside))
                    expected = inside ? kClassInside : kClassOutside;
                else
                    expected = starts && ends ? kClassBoundary : starts ? kClassOutside : kClassInside;
                // Counts the tested edges not marked as near the other operand.
                carried += !(e->state & kEdgeNearOther);
            }
            ASSERT_EQ(e->Class(), expected) << "round " << round;
            e = e->next;
        } while (e != firstTouching);
        ClipVertexListFree(&other);
        ClipFreeSubpathList(&first);
        ClipFreeSubpathList(&second);
    }
    // Over 300 rounds this asks for more than three such edges a round on average, so the test
    // fails if the carried path is hardly used.
    EXPECT_GT(carried, 1000) << "most test points lie clear of the other operand";
}
