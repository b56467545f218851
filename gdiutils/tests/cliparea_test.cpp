// Clip areas: shapes, copies, transforms, the intersection table, allocation failures, and
// folding and deleting clip-stack chains.
#include "gdiutils_test.h"

#include <string>

namespace {

using ClipAreaTest = GdiutilsTest;

// Value initialisation alone yields kClipAreaNone, and the "nothing" row of the transform table
// relies on this when it expects "none".
ClipArea None() {
    ClipArea a{};
    return a;
}

// The bounds are stored exactly as given, even when low exceeds high, which lets a test build the
// crossed band that a mirroring leaves behind.
ClipArea BandX(int32_t low, int32_t high) {
    ClipArea a{};
    a.kind = kClipAreaBandX;
    a.band = {low, high};
    return a;
}

ClipArea BandY(int32_t low, int32_t high) {
    ClipArea a{};
    a.kind = kClipAreaBandY;
    a.band = {low, high};
    return a;
}

// The arguments follow the field order of the area's rectangle, not the left, top, right, bottom
// order of WorldRect. The y axis points up, so top is the larger value: RectArea(40, 10, 20, 30)
// spans x 10 to 30 and y 20 to 40.
ClipArea RectArea(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    ClipArea a{};
    a.kind = kClipAreaRect;
    a.rect = {top, left, bottom, right};
    return a;
}

// A polygon descriptor over a test path's arrays (owning nothing).
ClipArea Borrowed(TestPath& p) {
    // The descriptor points into p's vectors, so p must outlive it and must not grow in the
    // meantime. The two zeros are the memory handles. Tests that intersect this area in place
    // first take a ClipAreaCopy, because the result is written over the first operand.
    ClipArea a{};
    a.kind = kClipAreaPolygon;
    a.polygon = {p.count(), p.points.data(), p.types.data(), 0, 0};
    return a;
}

// Turns an area into one string so that a table row can state its whole expected result. A polygon
// shows its node count alone, so a test that cares about the vertices must go through PolygonOf as
// well.
std::string Describe(const ClipArea& a) {
    // The longest text is a rectangle: 12 fixed characters, four numbers of up to 11 characters
    // and the terminator make 57 bytes, so nothing is cut off.
    char buf[96];
    switch (a.kind) {
    case kClipAreaNone:
        return "none";
    case kClipAreaBandX:
    case kClipAreaBandY:
        std::snprintf(buf, sizeof buf, "%s[%d, %d]", a.kind == kClipAreaBandX ? "x" : "y", a.band.low,
                      a.band.high);
        return buf;
    case kClipAreaRect:
        std::snprintf(buf, sizeof buf, "rect t%d l%d b%d r%d", a.rect.top, a.rect.left, a.rect.bottom,
                      a.rect.right);
        return buf;
    case kClipAreaPolygon:
        std::snprintf(buf, sizeof buf, "polygon of %d", a.polygon.count);
        return buf;
    default:
        // An unexpected kind appears as its number, so a failed comparison shows what was found.
        return "kind " + std::to_string(a.kind);
    }
}

// Copies the nodes into vectors, so the result stays valid after ClipAreaFree releases the area's
// blocks. With a count of 0 the loop does not touch the pointers, which matters because the empty
// polygon of a failed allocation has null points.
TestPath PolygonOf(const ClipArea& a) {
    TestPath p;
    for (int32_t i = 0; i < a.polygon.count; ++i)
        p.Add(a.polygon.points[i].x, a.polygon.points[i].y, a.polygon.types[i]);
    return p;
}

} // namespace

TEST_F(ClipAreaTest, ToShape) {
    TestPath square = Rect(0, 0, 10, 10);
    // The same shape receives one conversion after another, so a kind or axis that a conversion
    // failed to write would show up as the value left by the previous one.
    ClipShape s;
    ClipArea x = BandX(1, 2), y = BandY(3, 4), r = RectArea(40, 10, 20, 30), poly = Borrowed(square),
             none = None();
    ClipAreaToShape(&x, &s);
    EXPECT_EQ(s.kind, kClipShapeBand);
    EXPECT_EQ(s.band.low, 1);
    EXPECT_EQ(s.band.high, 2);
    EXPECT_EQ(s.band.axis, kClipBandX);
    ClipAreaToShape(&y, &s);
    EXPECT_EQ(s.band.axis, kClipBandY);
    ClipAreaToShape(&r, &s);
    EXPECT_EQ(s.kind, kClipShapeRect);
    EXPECT_EQ(s.rect.left, 10);
    EXPECT_EQ(s.rect.top, 40);
    EXPECT_EQ(s.rect.right, 30);
    EXPECT_EQ(s.rect.bottom, 20);
    ClipAreaToShape(&poly, &s);
    EXPECT_EQ(s.kind, kClipShapePath);
    // The shape borrows the area's arrays instead of copying them, so it can be used just as long
    // as those arrays live.
    EXPECT_EQ(s.path.points, square.points.data());
    EXPECT_EQ(s.path.count, square.count());
    ClipAreaToShape(&none, &s);
    EXPECT_EQ(s.kind, kClipShapeNone);
    ClipArea odd{};
    odd.kind = static_cast<ClipAreaKind>(9); // as a damaged file may give
    ClipAreaToShape(&odd, &s);
    EXPECT_EQ(s.kind, kClipShapeNone);
}

TEST_F(ClipAreaTest, IntersectionTable) {
    struct Case {
        const char* name;
        ClipArea area;
        ClipArea other;
        std::string expected;
    } cases[] = {
        {"x band and y band", BandX(10, 20), BandY(30, 50), "rect t50 l10 b30 r20"},
        {"y band and x band", BandY(30, 50), BandX(10, 20), "rect t50 l10 b30 r20"},
        {"x bands overlap", BandX(10, 20), BandX(15, 30), "x[15, 20]"},
        {"y bands overlap", BandY(10, 20), BandY(0, 12), "y[10, 12]"},
        {"rectangle narrowed by an x band", RectArea(50, 0, 10, 100), BandX(20, 200),
         "rect t50 l20 b10 r100"},
        {"rectangle narrowed by a y band", RectArea(50, 0, 10, 100), BandY(-5, 30), "rect t30 l0 b10 r100"},
        {"x band by a rectangle", BandX(20, 200), RectArea(50, 0, 10, 100), "rect t50 l20 b10 r100"},
        {"y band by a rectangle", BandY(-5, 30), RectArea(50, 0, 10, 100), "rect t30 l0 b10 r100"},
        {"rectangles", RectArea(50, 0, 10, 100), RectArea(80, 40, 20, 60), "rect t50 l40 b20 r60"},
        {"x band and nothing", BandX(1, 2), None(), "x[1, 2]"},
        {"rectangle and nothing", RectArea(5, 1, 2, 3), None(), "rect t5 l1 b2 r3"},
        // Empty intersections clip everything away instead of turning into "no clip".
        {"disjoint x bands", BandX(0, 10), BandX(20, 30), "polygon of 0"},
        {"disjoint y bands", BandY(0, 10), BandY(20, 30), "polygon of 0"},
        {"disjoint rectangles", RectArea(10, 0, 0, 10), RectArea(10, 20, 0, 30), "polygon of 0"},
        {"rectangle beside an x band", RectArea(10, 0, 0, 10), BandX(50, 60), "polygon of 0"},
        // A mirrored band keeps crossed bounds; it still stands for the values between them.
        {"crossed x band", BandX(20, 10), BandX(15, 30), "x[15, 20]"},
    };
    for (Case& c : cases) {
        // The intersection overwrites its first operand, so the row is copied first. Where two
        // ranges meet, the larger low and the smaller high win: tops 50 and 80 with bottoms 10 and
        // 20 give top 50 and bottom 20. The call returns 1 for empty results too, as an empty
        // region is not a failure.
        ClipArea a = c.area;
        EXPECT_EQ(ClipAreaIntersect(&a, &c.other), 1) << c.name;
        EXPECT_EQ(Describe(a), c.expected) << c.name;
        ClipAreaFree(&a);
    }
}

TEST_F(ClipAreaTest, PolygonIntersections) {
    TestPath square = Rect(0, 0, 100, 100);
    ClipArea poly = Borrowed(square);

    // A band misses the polygon: an empty polygon, which clips everything away.
    ClipArea a;
    ASSERT_EQ(ClipAreaCopy(&poly, &a, 0), 1);
    ClipArea away = BandY(500, 600);
    EXPECT_EQ(ClipAreaIntersect(&a, &away), 1);
    EXPECT_EQ(Describe(a), "polygon of 0");
    ClipAreaFree(&a);

    // A polygon by a rectangle, and a rectangle by a polygon: the same region.
    ASSERT_EQ(ClipAreaCopy(&poly, &a, 0), 1);
    // This rectangle spans x 20 to 60 and y -50 to 50. The square starts at y 0, so the overlap is
    // 40 wide and 50 high. Comparing areas leaves the clipper free to choose the starting vertex
    // and direction.
    ClipArea r = RectArea(50, 20, -50, 60);
    EXPECT_EQ(ClipAreaIntersect(&a, &r), 1);
    ASSERT_EQ(a.kind, kClipAreaPolygon);
    EXPECT_NEAR(EvenOddArea(PolygonOf(a)), 40 * 50, 1);
    ClipAreaFree(&a);

    ClipArea b = RectArea(50, 20, -50, 60);
    EXPECT_EQ(ClipAreaIntersect(&b, &poly), 1);
    // The area began as a rectangle and now owns polygon blocks, so it must be freed even though
    // its original kind needed no memory.
    ASSERT_EQ(b.kind, kClipAreaPolygon);
    EXPECT_NEAR(EvenOddArea(PolygonOf(b)), 40 * 50, 1);
    ClipAreaFree(&b);

    // Two polygons.
    TestPath triangle = Polygon({{50, -50}, {150, 50}, {50, 150}});
    // The slanted sides pass exactly through the corners (100, 0) and (100, 100): x = 100 + y
    // below and x = 200 - y above. Inside the square the triangle therefore covers the full right
    // half, 50 by 100.
    ClipArea t = Borrowed(triangle);
    ASSERT_EQ(ClipAreaCopy(&poly, &a, 0), 1);
    EXPECT_EQ(ClipAreaIntersect(&a, &t), 1);
    EXPECT_NEAR(EvenOddArea(PolygonOf(a)), 50 * 100, 2);
    ClipAreaFree(&a);

    // Anything intersected with "no clip" is unchanged; "no clip" intersected becomes the other.
    ASSERT_EQ(ClipAreaCopy(&poly, &a, 0), 1);
    ClipArea none = None();
    EXPECT_EQ(ClipAreaIntersect(&a, &none), 1);
    EXPECT_EQ(Pts(PolygonOf(a)), Pts(square));
    ClipAreaFree(&a);
    ClipArea n = None();
    EXPECT_EQ(ClipAreaIntersect(&n, &r), 1);
    EXPECT_EQ(Describe(n), "rect t50 l20 b-50 r60");
}

TEST_F(ClipAreaTest, CopiesOwnTheirBlocks) {
    TestPath square = Rect(0, 0, 10, 10);
    ClipArea poly = Borrowed(square);
    ClipArea a;
    // The last argument asks for room in nodes. It enlarges the block but not the count, which
    // stays at the square's 5 nodes.
    ASSERT_EQ(ClipAreaCopy(&poly, &a, 20), 1);
    ASSERT_EQ(a.kind, kClipAreaPolygon);
    EXPECT_EQ(a.polygon.count, 5);
    EXPECT_NE(a.polygon.points, square.points.data());
    EXPECT_NE(a.polygon.pointsBlock, 0u);
    EXPECT_GE(MemSize(a.polygon.pointsBlock), int32_t(20 * sizeof(POINT))) << "room for 20";
    EXPECT_EQ(Pts(PolygonOf(a)), Pts(square));
    // The handles are saved first because ClipAreaFree resets the area. Afterwards a null result
    // from MemLock is the proof that both blocks are gone.
    MemHandle points = a.polygon.pointsBlock, types = a.polygon.typesBlock;
    ClipAreaFree(&a);
    EXPECT_EQ(a.kind, kClipAreaNone);
    EXPECT_EQ(MemLock(points, 0), nullptr) << "blocks released";
    EXPECT_EQ(MemLock(types, 0), nullptr);
    // Freeing a null area must be accepted without effect.
    ClipAreaFree(nullptr);

    ClipArea band = BandX(3, 4), bandCopy;
    EXPECT_EQ(ClipAreaCopy(&band, &bandCopy, 0), 1);
    EXPECT_EQ(Describe(bandCopy), "x[3, 4]");
}

TEST_F(ClipAreaTest, CopyClosedClosesWhatAsks) {
    // One figure asks to be closed (flag 4 on its start), the other is left open.
    TestPath p;
    p.Add(0, 0, kNodeStart | kNodeWantsClose);
    p.Add(10, 0, kNodeLine);
    p.Add(10, 10, kNodeLine);
    p.Add(50, 50, kNodeStart);
    p.Add(60, 50, kNodeLine);
    ClipArea poly = Borrowed(p), a;
    // The copy has six nodes for the source's five. The first figure gains a line back to (0, 0),
    // and both its start and that new end carry the bits 0x0C. The start thus goes from 0x04 to
    // 0x0C, while the open figure moves up one place with its types unchanged.
    ASSERT_EQ(ClipAreaCopyClosed(&poly, &a), 1);
    EXPECT_EQ(PolygonOf(a).types, (std::vector<PathNodeType>{0x0C, 0x40, 0x40, 0x4C, 0x00, 0x40}));
    EXPECT_EQ(Pts(PolygonOf(a)), (XY{{0, 0}, {10, 0}, {10, 10}, {0, 0}, {50, 50}, {60, 50}}));
    ClipAreaFree(&a);
}

TEST_F(ClipAreaTest, TransformsMapBoundsWithoutReordering) {
    // The coefficients form two rows of three, first for x and then for y, with the offset last in
    // each. This one gives x' = -x and y' = y; the next adds 5 to x and -7 to y.
    TransfoMatrix mirrorX{-1, 0, 0, 0, 1, 0};
    TransfoMatrix shift{1, 0, 5, 0, 1, -7};
    struct Case {
        const char* name;
        ClipArea area;
        const TransfoMatrix* m;
        std::string expected;
    } cases[] = {
        {"x band mirrored", BandX(10, 20), &mirrorX, "x[-10, -20]"},
        {"y band mirrored in x", BandY(10, 20), &mirrorX, "y[10, 20]"},
        {"rectangle mirrored", RectArea(40, 10, 20, 30), &mirrorX, "rect t40 l-10 b20 r-30"},
        {"rectangle shifted", RectArea(40, 10, 20, 30), &shift, "rect t33 l15 b13 r35"},
        {"nothing", None(), &shift, "none"},
    };
    for (Case& c : cases) {
        ClipArea out;
        EXPECT_EQ(ClipAreaTransform(&c.area, &out, c.m), 1);
        EXPECT_EQ(Describe(out), c.expected) << c.name;
    }
    TestPath square = Rect(0, 0, 10, 10);
    ClipArea poly = Borrowed(square), out;
    ASSERT_EQ(ClipAreaTransform(&poly, &out, &shift), 1);
    EXPECT_EQ(Pts(PolygonOf(out)), (XY{{5, -7}, {15, -7}, {15, 3}, {5, 3}, {5, -7}}));
    // Had the points been mapped in place, this x would now read 15.
    EXPECT_EQ(square.points[1].x, 10) << "the source is untouched";
    ClipAreaFree(&out);

    // A mirrored band still clips to the values between its bounds.
    ClipArea mirrored;
    ClipArea band = BandX(10, 20);
    ASSERT_EQ(ClipAreaTransform(&band, &mirrored, &mirrorX), 1);
    ClipShape shape;
    ClipAreaToShape(&mirrored, &shape);
    // The band keeps the bounds -10 and -20. Clipping this rectangle, 200 wide and 10 high, must
    // leave x -20 to -10, an area of 100; taking the crossed bounds as an empty range would leave
    // nothing.
    TestPath wide = Rect(-100, 0, 100, 10);
    Received r;
    ASSERT_EQ(ClipPath(wide.points.data(), wide.types.data(), wide.count(), &shape, Receive, &r), 1);
    EXPECT_NEAR(EvenOddArea(r.path), 10 * 10, 1);
}

TEST_F(ClipAreaTest, AllocationFailureLeavesAnEmptyPolygon) {
    TestPath square = Rect(0, 0, 10, 10);
    ClipArea poly = Borrowed(square);
    struct Step {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer and the
        // three operations can share one loop.
        int (*run)(const ClipArea*, ClipArea*);
    } steps[] = {
        {"copy", [](const ClipArea* s, ClipArea* d) { return ClipAreaCopy(s, d, 0); }},
        {"copy closed", [](const ClipArea* s, ClipArea* d) { return ClipAreaCopyClosed(s, d); }},
        {"transform",
         [](const ClipArea* s, ClipArea* d) {
             // An identity matrix leaves the coordinates alone, so this step differs from a copy
             // just in the code path that allocates.
             TransfoMatrix m{1, 0, 0, 0, 1, 0};
             return ClipAreaTransform(s, d, &m);
         }},
    };
    // The memory manager retries a failed allocation once, so blocks are refused by size.
    for (const Step& step : steps) {
        // The target starts as a band, so "polygon of 0" can come from nothing but the failing
        // call. The kind matters: kClipAreaNone would lift the clip after a failure, whereas an
        // empty polygon hides everything.
        ClipArea d = BandX(1, 2);
        // The square's five points need 40 bytes, so a limit of 16 refuses their block on the
        // retry as well.
        standin::SetAllocationLimit(16);
        EXPECT_EQ(step.run(&poly, &d), 0) << step.name;
        // The limit is lifted before anything else runs, so that later checks and the next step
        // allocate normally.
        standin::ResetFailures();
        EXPECT_EQ(Describe(d), "polygon of 0") << step.name;
        EXPECT_EQ(d.polygon.points, nullptr) << step.name;
        ClipAreaFree(&d);
    }

    // Appending a piece: the area is emptied and the clipper told to stop.
    ClipArea a;
    ASSERT_EQ(ClipAreaCopy(&poly, &a, 0), 1);
    standin::SetAllocationLimit(16);
    EXPECT_EQ(ClipAreaAppendPiece(square.points.data(), square.types.data(), square.count(), &a), 0);
    standin::ResetFailures();
    EXPECT_EQ(Describe(a), "polygon of 0");
    ClipAreaFree(&a);

    // Appending nothing changes nothing; appending grows the polygon.
    ASSERT_EQ(ClipAreaCopy(&poly, &a, 0), 1);
    // A count of 0 goes with null arrays, and the call still returns 1 so that the clipper carries
    // on.
    EXPECT_EQ(ClipAreaAppendPiece(nullptr, nullptr, 0, &a), 1);
    EXPECT_EQ(a.polygon.count, 5);
    EXPECT_EQ(ClipAreaAppendPiece(square.points.data(), square.types.data(), square.count(), &a), 1);
    EXPECT_EQ(a.polygon.count, 10);
    ClipAreaFree(&a);

    // A clip that fails at any allocation leaves the empty polygon too. (A failed block of the
    // memory manager is retried, so some steps still succeed.)
    ClipArea r = RectArea(5, -5, -5, 5);
    int failures = 0;
    for (unsigned nth = 1; nth <= 40; ++nth) {
        // The copy is made before the failure is armed, so the refused allocation falls inside the
        // intersection. Whatever nth hits, there are two permitted outcomes: the full 5 by 5
        // overlap, or the empty polygon with a result other than 1. A partly built polygon is
        // neither.
        ASSERT_EQ(ClipAreaCopy(&poly, &a, 0), 1);
        standin::FailAllocation(nth);
        int result = ClipAreaIntersect(&a, &r);
        standin::ResetFailures();
        if (result == 1) {
            EXPECT_NEAR(EvenOddArea(PolygonOf(a)), 5 * 5, 1) << nth;
        } else {
            ++failures;
            EXPECT_EQ(Describe(a), "polygon of 0") << nth;
        }
        ClipAreaFree(&a);
    }
    // Without this check the loop would pass even if no allocation had been refused and the
    // failure branch had never run.
    EXPECT_GT(failures, 3);
}

namespace {

// Counts its deletions.
class CountedNode : public ClipStackNode {
  public:
    CountedNode(int32_t mode, const ClipArea* area, int32_t keep, int* deleted)
        : ClipStackNode(mode, area, keep), deleted_(deleted) {}
    // The destructor is virtual, so nodes that a chain deletes through ClipStackNode pointers are
    // counted too.
    ~CountedNode() override { ++*deleted_; }

  private:
    // The counter lives outside the nodes because it is read after they are gone, so it must
    // outlive them.
    int* deleted_;
};

} // namespace

TEST_F(ClipAreaTest, StackAccumulates) {
    ClipArea rect = RectArea(100, 0, 0, 100), x = BandX(20, 200), y = BandY(-50, 60);
    auto* first = new ClipStackNode(ClipStackNode::kReplace, &rect, 0);
    // Append adds at the end of the chain whichever node it is called on, and returns the node it
    // added. Both calls go through first, yet the y band lands behind the x band.
    first->Append(new ClipStackNode(ClipStackNode::kIntersect, &x, 0));
    ClipStackNode* third = first->Append(new ClipStackNode(ClipStackNode::kIntersect, &y, 0));
    EXPECT_EQ(first->Last(), third);
    EXPECT_EQ(third->previous->next, third);
    EXPECT_EQ(third->owner, 0);

    ClipArea acc{};
    // The call on first folds the whole chain. The rectangle is cut to x 20 to 100 by the first
    // band and to y 0 to 60 by the second.
    first->Accumulate(&acc);
    EXPECT_EQ(Describe(acc), "rect t60 l20 b0 r100");
    // Folding only the last node into the running area gives the same.
    ClipArea running{};
    // The chain is cut behind first so that it folds alone; the call on second then carries on to
    // third through next. The links are restored below because the final delete of first must
    // reach the other two nodes.
    first->next->previous = nullptr;
    ClipStackNode* second = first->next;
    first->next = nullptr;
    first->Accumulate(&running);
    second->Accumulate(&running);
    EXPECT_EQ(Describe(running), Describe(acc));
    first->next = second;
    second->previous = first;
    ClipAreaFree(&acc);

    // A first node of mode 1 meets an empty accumulator: it is copied, not intersected.
    ClipStackNode lone(ClipStackNode::kIntersect, &x, 0);
    ClipArea fresh{};
    lone.Accumulate(&fresh);
    EXPECT_EQ(Describe(fresh), "x[20, 200]");
    // A node of another mode is skipped; a replacing node releases the polygon it replaces.
    ClipStackNode skipped(7, &y, 0);
    skipped.Accumulate(&fresh);
    EXPECT_EQ(Describe(fresh), "x[20, 200]");
    TestPath square = Rect(0, 0, 10, 10);
    ClipArea poly = Borrowed(square);
    ClipStackNode polyNode(ClipStackNode::kReplace, &poly, 0);
    polyNode.Accumulate(&fresh);
    EXPECT_EQ(Describe(fresh), "polygon of 5");
    // The handle is noted before the next fold overwrites the area; it is the one way left to see
    // whether the old block was released.
    MemHandle block = fresh.polygon.pointsBlock;
    ClipStackNode replace(ClipStackNode::kReplace, &rect, 0);
    replace.Accumulate(&fresh);
    EXPECT_EQ(MemLock(block, 0), nullptr);
    EXPECT_EQ(Describe(fresh), "rect t100 l0 b0 r100");

    // A null area is allowed and stands for no clip.
    ClipStackNode empty(ClipStackNode::kReplace, nullptr, 1);
    EXPECT_EQ(empty.area.kind, kClipAreaNone);
    EXPECT_EQ(empty.keep, 1);
    EXPECT_EQ(empty.reserved, 0);
    delete first;
}

TEST_F(ClipAreaTest, DeletingAChainStopsAtAKeptNode) {
    int deleted = 0;
    ClipArea x = BandX(0, 1);
    auto* a = new CountedNode(0, &x, 0, &deleted);
    a->Append(new CountedNode(1, &x, 0, &deleted));
    // The 1 is the keep flag. Deleting a takes the second node with it and stops here, so the
    // count reaches 2 while c and d stay linked to each other.
    auto* c = a->Append(new CountedNode(1, &x, 1, &deleted));
    auto* d = a->Append(new CountedNode(1, &x, 0, &deleted));
    delete a;
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(c->previous, nullptr) << "the kept node no longer points at a deleted one";
    EXPECT_EQ(c->next, d);
    // With the flag cleared, deleting c takes d along, which brings the count from 2 to 4.
    c->keep = 0;
    delete c;
    EXPECT_EQ(deleted, 4);

    // Deleting the last node unlinks it from the chain.
    auto* first = new CountedNode(0, &x, 0, &deleted);
    auto* last = first->Append(new CountedNode(1, &x, 0, &deleted));
    // The deleted node must clear its predecessor's next pointer; otherwise Last would follow a
    // dangling pointer and the delete of first would free the node twice.
    delete last;
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->Last(), first);
    delete first;
    EXPECT_EQ(deleted, 6);
}
