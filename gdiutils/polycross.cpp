// Clipper crossing search and edge splitting: equality tests between edges and operands, the
// segment intersection, the search for crossings on flattened edges, cutting lines and cubics
// at a crossing, and the links that tell the assembly which edges meet there.
#include "polyclip-private.h"

#include "walctl.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <new>
#include <optional>

namespace {

bool NearlyEqual(const ClipVertex& a, const ClipVertex& b, double tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

bool CubicsMatch(const ClipEdge* a, const ClipEdge* b, double tolerance) {
    const ClipVertex* p = a->points;
    const ClipVertex* q = b->points;
    if (NearlyEqual(p[0], q[0], tolerance))
        return NearlyEqual(p[1], q[1], tolerance) && NearlyEqual(p[2], q[2], tolerance) &&
               NearlyEqual(p[3], q[3], tolerance);
    return NearlyEqual(p[3], q[0], tolerance) && NearlyEqual(p[2], q[1], tolerance) &&
           NearlyEqual(p[1], q[2], tolerance) && NearlyEqual(p[0], q[3], tolerance);
}

} // namespace

bool ClipEdgesEqual(const ClipEdge* a, const ClipEdge* b, double tolerance) {
    if (a->pointCount != b->pointCount) return false;
    if (a->IsCubic()) return CubicsMatch(a, b, tolerance);
    const ClipVertex *p = a->points, *q = b->points;
    return (NearlyEqual(p[0], q[0], tolerance) && NearlyEqual(p[1], q[1], tolerance)) ||
           (NearlyEqual(p[0], q[1], tolerance) && NearlyEqual(p[1], q[0], tolerance));
}

bool ClipEdgesCoincide(const ClipEdge* a, const ClipEdge* b) {
    if (a->pointCount != b->pointCount) return false;
    if (a->IsCubic()) return CubicsMatch(a, b, kClipCoincideTolerance);
    const ClipVertex *p = a->points, *q = b->points;
    return (p[0] == q[0] && p[1] == q[1]) || (p[0] == q[1] && p[1] == q[0]);
}

bool ClipListsIdentical(const ClipSubpathList* first, const ClipSubpathList* second) {
    if (first->count != second->count || first->count < 1) return false;
    double tolerance = ClipPrecisionMask;
    for (int32_t k = 0; k < first->count; ++k) {
        const ClipSubpath& a = first->subpaths[k];
        const ClipSubpath& b = second->subpaths[k];
        if (std::fabs(a.box.minX - b.box.minX) > tolerance ||
            std::fabs(a.box.maxX - b.box.maxX) > tolerance ||
            std::fabs(a.box.minY - b.box.minY) > tolerance || std::fabs(a.box.maxY - b.box.maxY) > tolerance)
            return false;
        const ClipEdge* ea = a.first;
        const ClipEdge* eb = b.first;
        do {
            if (!ClipEdgesEqual(ea, eb, tolerance)) return false;
            ea = ea->next;
            eb = eb->next;
        } while (ea != a.first);
    }
    return true;
}

// --- segments -------------------------------------------------------------------------------
int ClipIntersectSegments(const ClipVertex& a0, const ClipVertex& a1, const ClipVertex& b0,
                          const ClipVertex& b1, double* ta, double* tb, ClipVertex* point) {
    struct Shared {
        const ClipVertex& a;
        const ClipVertex& b;
        double ta, tb;
    };
    const Shared shared[] = {{a0, b0, 0, 0}, {a0, b1, 0, 1}, {a1, b0, 1, 0}, {a1, b1, 1, 1}};
    for (const Shared& s : shared) {
        if (s.a == s.b) {
            *ta = s.ta;
            *tb = s.tb;
            *point = s.a;
            return 1;
        }
    }
    double dxa = a1.x - a0.x, dya = a1.y - a0.y;
    double dxb = b1.x - b0.x, dyb = b1.y - b0.y;
    bool pointA = dxa == 0 && dya == 0;
    bool pointB = dxb == 0 && dyb == 0;
    double x, y, u, v;
    if (pointA || pointB) {
        if (pointA && pointB) return 0;
        // A single point meets the other segment only when it lies exactly on its line.
        const ClipVertex& p = pointA ? a0 : b0;
        const ClipVertex& q0 = pointA ? b0 : a0;
        double dx = pointA ? dxb : dxa, dy = pointA ? dyb : dya;
        if (dx * (p.y - q0.y) - dy * (p.x - q0.x) != 0) return 0;
        double t = dx != 0 ? (p.x - q0.x) / dx : (p.y - q0.y) / dy;
        x = p.x;
        y = p.y;
        u = pointA ? 0 : t;
        v = pointA ? t : 0;
    } else if (dxa == 0 && dxb == 0) {
        return 0;
    } else if (dya == 0 && dyb == 0) {
        return 0;
    } else if (dxa == 0) { // a vertical
        x = a0.x;
        y = dyb == 0 ? b0.y : b0.y + (x - b0.x) * dyb / dxb;
        u = (y - a0.y) / dya;
        v = (x - b0.x) / dxb;
    } else if (dxb == 0) { // b vertical
        x = b0.x;
        y = dya == 0 ? a0.y : a0.y + (x - a0.x) * dya / dxa;
        u = (x - a0.x) / dxa;
        v = (y - b0.y) / dyb;
    } else if (dya == 0) { // a horizontal, b sloped
        y = a0.y;
        x = b0.x + (y - b0.y) * dxb / dyb;
        u = (a0.x - x) / (a0.x - a1.x);
        v = (b0.x - x) / (b0.x - b1.x);
    } else if (dyb == 0) { // b horizontal, a sloped
        y = b0.y;
        x = a0.x + (y - a0.y) * dxa / dya;
        u = (a0.x - x) / (a0.x - a1.x);
        v = (b0.x - x) / (b0.x - b1.x);
    } else {
        double ma = dya / dxa, mb = dyb / dxb;
        if (std::fabs(ma - mb) <= DBL_EPSILON) return 0;
        x = ((b0.y - a0.y) + (a0.x * ma - b0.x * mb)) / (ma - mb);
        y = (x - a0.x) * ma + a0.y;
        u = (a0.x - x) / (a0.x - a1.x);
        v = (b0.x - x) / (b0.x - b1.x);
    }
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return 0;
    *ta = u;
    *tb = v;
    *point = {x, y};
    return 1;
}

bool ClipSegmentTouchesBox(const ClipVertex& p0, const ClipVertex& p1, const ClipBox& box) {
    enum { kLeft = 1, kRight = 2, kBelow = 4, kAbove = 8 };
    auto code = [&box](const ClipVertex& p) {
        return (p.x < box.minX ? kLeft : 0) | (p.x > box.maxX ? kRight : 0) | (p.y < box.minY ? kBelow : 0) |
               (p.y > box.maxY ? kAbove : 0);
    };
    int c0 = code(p0), c1 = code(p1);
    if (c0 == 0 || c1 == 0) return true;
    if (c0 & c1) return false;
    int both = c0 | c1;
    if (both == (kLeft | kRight) || both == (kBelow | kAbove)) return true;
    double dx = p1.x - p0.x, dy = p1.y - p0.y;
    if (dx != 0) {
        for (double sideX : {box.minX, box.maxX}) {
            double y = p0.y + (sideX - p0.x) * dy / dx;
            if (y > box.minY && y < box.maxY) return true;
        }
    }
    if (dy != 0) {
        for (double sideY : {box.minY, box.maxY}) {
            double x = p0.x + (sideY - p0.y) * dx / dy;
            if (x > box.minX && x < box.maxX) return true;
        }
    }
    return false;
}

namespace {

// Whether box b, of a segment or a run of them, lies clearly apart from box a of a segment whose
// coordinates' magnitudes sum to `reach` (both boxes with the usual margin): the gap between them
// lies far beyond the rounding of an intersection at the magnitude of either, so they cannot
// meet. `bReach` is at least that sum for each segment in b.
[[gnu::always_inline]] inline bool ClearlyApart(const ClipBox& a, double reach, const ClipBox& b,
                                                double bReach) {
    const double gap =
        std::max(std::max(a.minX - b.maxX, b.minX - a.maxX), std::max(a.minY - b.maxY, b.minY - a.maxY));
    return gap > 1 && gap > (reach + bReach) * 0x1p-40;
}

double SegmentReach(const ClipVertex& a, const ClipVertex& b) {
    return std::fabs(a.x) + std::fabs(a.y) + std::fabs(b.x) + std::fabs(b.y);
}

} // namespace

ClipPolylineRuns::ClipPolylineRuns(const ClipVertex* points, int32_t count) {
    runs = std::clamp<int32_t>((count - 1 + kSegments - 1) / kSegments, 0, kMostRuns);
    for (int32_t r = 0; r < runs; ++r) {
        const int32_t from = r * kSegments, to = std::min(from + kSegments, count - 1);
        ClipBoundingBox(points + from, to - from + 1, &box[r]);
        double most = 0;
        for (int32_t i = from; i <= to; ++i)
            most = std::max(most, std::fabs(points[i].x) + std::fabs(points[i].y));
        reach[r] = 2 * most; // no segment of the run reaches further
    }
}

int ClipFindPolylineCrossing(const ClipVertex* first, int32_t k, int32_t firstCount, const ClipVertex* second,
                             int32_t secondCount, double* tFirst, double* tSecond, int32_t wanted,
                             int32_t* found, ClipVertex* point, const ClipPolylineRuns* runs) {
    // Segments clearly apart cannot meet: they are passed over before the intersection and its
    // divisions, and with the runs of the second polyline at hand, whole runs at once. Curves cut
    // into many pieces that crowd one place (a damaged picture's) otherwise pay 64 x 64
    // intersections for every pair of pieces. (A single segment is intersected as it stands: the
    // caller has measured this segment against its box already.)
    const bool several = secondCount > 2;
    ClipBox a;
    ClipBoundingBox(first + k, 2, &a);
    const double reach = several ? SegmentReach(first[k], first[k + 1]) : 0;
    for (int32_t j = 0; j + 1 < secondCount; ++j) {
        if (runs && j % ClipPolylineRuns::kSegments == 0) {
            const int32_t r = j / ClipPolylineRuns::kSegments;
            if (r < runs->runs && ClearlyApart(a, reach, runs->box[r], runs->reach[r])) {
                j += ClipPolylineRuns::kSegments - 1;
                continue;
            }
        }
        if (several) {
            ClipBox b;
            ClipBoundingBox(second + j, 2, &b);
            if (ClearlyApart(a, reach, b, SegmentReach(second[j], second[j + 1]))) continue;
        }
        double ta, tb;
        ClipVertex x;
        if (!ClipIntersectSegments(first[k], first[k + 1], second[j], second[j + 1], &ta, &tb, &x)) continue;
        if (++*found < wanted) continue;
        *tFirst = (k + ta) / (firstCount - 1);
        *tSecond = (j + tb) / (secondCount - 1);
        *point = x;
        return 1;
    }
    return 0;
}

// --- cutting and linking --------------------------------------------------------------------
namespace {

enum class At { Start, End, Inside };

// Where a crossing lies on an edge: exactly at an end first, then within the tolerance.
At CrossingPlace(const ClipEdge* e, const ClipVertex& x) {
    if (x == e->Start()) return At::Start;
    if (x == e->End()) return At::End;
    if (NearlyEqual(x, e->Start(), kClipCrossingEndTolerance)) return At::Start;
    if (NearlyEqual(x, e->End(), kClipCrossingEndTolerance)) return At::End;
    return At::Inside;
}

// The edge's pair of link lists, made empty in its arena when it has none yet; null when memory
// runs out.
ClipLinkPair* LinksOf(ClipEdge* owner) {
    if (!owner->Linked()) {
        void* memory = ClipArenaAlloc(owner->Arena(), sizeof(ClipLinkPair));
        if (!memory) return nullptr;
        auto* pair = new (memory) ClipLinkPair();
        pair->home = owner->home;
        owner->links = pair;
        owner->state |= kEdgeLinked;
    }
    return owner->links;
}

bool AddLink(ClipEdge* owner, ClipLinks ClipLinkPair::*which, ClipEdge* e) {
    ClipLinkPair* pair = LinksOf(owner);
    if (!pair) return false;
    ClipLinks* links = &(pair->*which);
    ClipLink* tail = nullptr;
    for (ClipLink* l = links->head; l; l = l->next) {
        if (l->edge == e) return true;
        tail = l;
    }
    auto* link = static_cast<ClipLink*>(ClipArenaAlloc(owner->Arena(), sizeof(ClipLink)));
    if (!link) return false;
    *link = {e, nullptr};
    (tail ? tail->next : links->head) = link;
    ++links->count;
    return true;
}

// Cuts `old` at parameter t so that x becomes a vertex; the far part becomes a new edge after it.
bool CutEdge(ClipEdge* old, double t, const ClipVertex& x) {
    ClipBlock* block = old->Block();
    if (!old->IsCubic() && block && !(block->first->state & kEdgeBlockUnordered)) {
        // The search walks a straight block's pieces in order along its longer axis.
        const ClipVertex &from = block->first->Start(), &to = ClipBlockLast(block)->End();
        const bool alongX = std::fabs(to.x - from.x) >= std::fabs(to.y - from.y);
        const double a = alongX ? old->points[0].x : old->points[0].y;
        const double b = alongX ? old->points[1].x : old->points[1].y;
        const double at = alongX ? x.x : x.y;
        if (!(std::min(a, b) <= at && at <= std::max(a, b))) block->first->state |= kEdgeBlockUnordered;
    }
    ClipEdge* e = ClipNewEdge(old->Arena(), old->pointCount);
    if (!e) return false;
    e->pointCount = old->pointCount;
    e->previous = old;
    e->next = old->next;
    old->next->previous = e;
    old->next = e;

    // The new edge ends where the old one ended, so it takes over the old one's forward links.
    if (old->Forward().count > 0) {
        ClipLinkPair* pair = LinksOf(e);
        if (!pair) return false;
        pair->forward = old->links->forward;
        old->links->forward = ClipLinks{};
        for (ClipLink* f = pair->forward.head; f; f = f->next)
            for (ClipLink* b = f->edge->Backward().head; b; b = b->next)
                if (b->edge == old) b->edge = e;
    }

    if (!old->IsCubic()) {
        e->points[0] = x;
        e->points[1] = old->points[1];
        old->points[1] = x;
        e->types[0] = kNodeLine | kNodeCutEnd;
        e->types[1] = old->types[1];
        old->types[1] &= ~kNodeClose;
        e->flatCount = 2;
    } else {
        ClipVertex first[4], second[4];
        ClipSplitCubic(old->points, t, first, second);
        double dx = x.x - first[3].x, dy = x.y - first[3].y;
        first[2].x += dx;
        first[2].y += dy;
        first[3] = x;
        second[0] = x;
        second[1].x += dx;
        second[1].y += dy;
        for (int i = 0; i < 4; ++i) {
            old->points[i] = first[i];
            e->points[i] = second[i];
        }
        e->types[0] = kNodeCurve | kNodeCutEnd;
        e->types[1] = kNodeControl;
        e->types[2] = kNodeControl;
        e->types[3] = static_cast<PathNodeType>(old->types[3] & ~kNodeAttrMask);
        old->types[3] &= ~(kNodeAttrMask | kNodeClose);
        e->flatCount = static_cast<uint8_t>(ClipCurvePieces(old->points) + 1);
        old->state &= ~kEdgeFlattened;
    }
    int32_t last = e->pointCount - 1;
    old->types[0] |= kNodeCutEnd;
    old->types[last] |= kNodeCutEnd;
    e->types[0] |= kNodeCutEnd;
    e->types[last] |= kNodeCutEnd;
    e->flags |= old->flags & kEdgeEndsAtCrossing;
    e->state |= old->state & (kEdgeExcluded | kEdgeNearOther);
    old->flags |= kEdgeEndsAtCrossing;
    e->flags |= kEdgeStartsAtCrossing;
    if (block) e->SetBlock(block);
    ClipRecomputeBox(old);
    ClipRecomputeBox(e);
    return true;
}

// Makes x a vertex of the edge: flags an end that serves, else cuts. *cut tells which.
bool CutOrMark(ClipEdge* e, double t, const ClipVertex& x, bool* cut) {
    *cut = false;
    switch (CrossingPlace(e, x)) {
    case At::Start:
        e->flags |= kEdgeStartsAtCrossing;
        e->previous->flags |= kEdgeEndsAtCrossing;
        return true;
    case At::End:
        e->flags |= kEdgeEndsAtCrossing;
        e->next->flags |= kEdgeStartsAtCrossing;
        return true;
    case At::Inside:
        break;
    }
    if (!CutEdge(e, t, x)) return false;
    *cut = true;
    return true;
}

} // namespace

bool ClipSplitAtCrossing(ClipEdge* p, ClipEdge* s, double tP, double tS, bool* splitP, bool* splitS,
                         const ClipVertex& point) {
    return CutOrMark(p, tP, point, splitP) && CutOrMark(s, tS, point, splitS);
}

bool ClipLinkCrossing(ClipEdge* p, ClipEdge* s, const ClipVertex& x) {
    // The edges of each ring that end and start at the crossing.
    auto around = [&x](ClipEdge* e, ClipEdge** in, ClipEdge** out) {
        bool atStart =
            x == e->Start() || (!(x == e->End()) && NearlyEqual(x, e->Start(), kClipCrossingEndTolerance));
        *in = atStart ? e->previous : e;
        *out = atStart ? e : e->next;
    };
    ClipEdge *pIn, *pOut, *sIn, *sOut;
    around(p, &pIn, &pOut);
    around(s, &sIn, &sOut);
    return AddLink(pIn, &ClipLinkPair::forward, sOut) && AddLink(pOut, &ClipLinkPair::backward, sIn) &&
           AddLink(sIn, &ClipLinkPair::forward, pOut) && AddLink(sOut, &ClipLinkPair::backward, pIn);
}

// --- the search -----------------------------------------------------------------------------
namespace {

// Flattens the edge when it is not yet (its box, of the control points, stays). False when
// memory runs out.
bool EnsureFlat(ClipEdge* e) {
    if (e->state & kEdgeFlattened) return true;
    return ClipFlattenEdge(e) >= 0;
}

// Whether c lies within a unit of the segment a-b (units of 1/65536), ends excluded when they
// are c itself.
bool NearSegment(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    if (c == a || c == b) return false;
    if (c.x < std::min(a.x, b.x) - 1 || c.x > std::max(a.x, b.x) + 1 || c.y < std::min(a.y, b.y) - 1 ||
        c.y > std::max(a.y, b.y) + 1)
        return false;
    double left = (b.x - a.x) * (c.y - a.y), right = (b.y - a.y) * (c.x - a.x);
    double length = std::fabs(b.x - a.x) + std::fabs(b.y - a.y);
    return std::fabs(left - right) <= length + 1e-14 * (std::fabs(left) + std::fabs(right));
}

// After the search of a pair: two lines that touch or nearly touch where no crossing was cut
// (one's end on the other, or both on one line), or a pair with a curve, leave the
// classification to test their points afresh.
void MarkNearContact(ClipEdge* p, ClipEdge* s) {
    bool close = p->IsCubic() || s->IsCubic();
    for (int i = 0; i < 2 && !close; ++i)
        close = NearSegment(s->points[0], s->points[1], p->points[i]) ||
                NearSegment(p->points[0], p->points[1], s->points[i]);
    if (!close) return;
    p->state |= kEdgeNearOther;
    s->state |= kEdgeNearOther;
}

// Searches the pair (p, s) for crossings, cutting and linking each one found, until no wanted
// crossing remains. False when memory runs out.
bool SearchPair(ClipEdge* p, ClipEdge* s, int32_t* crossings) {
    int32_t wanted = 1;
    for (;;) {
        if (!EnsureFlat(s)) return false;
        ClipBox pBox = p->Box();
        if (!ClipBoxesOverlap(pBox, s->Box())) return true;
        if (!EnsureFlat(p)) return false;
        if (ClipEdgesCoincide(p, s)) {
            p->state |= kEdgeNearOther;
            s->state |= kEdgeNearOther;
            return true;
        }
        const ClipVertex* sFlat = s->Flat();
        const ClipVertex* pFlat = p->Flat();
        std::optional<ClipPolylineRuns> runs; // a line is a single run
        if (p->IsCubic()) runs.emplace(pFlat, p->flatCount);
        int32_t found = 0;
        double tS = 0, tP = 0;
        ClipVertex x{};
        bool hit = false;
        for (int32_t k = 0; k + 1 < s->flatCount && !hit; ++k) {
            if (!ClipSegmentTouchesBox(sFlat[k], sFlat[k + 1], pBox)) continue;
            hit = ClipFindPolylineCrossing(sFlat, k, s->flatCount, pFlat, p->flatCount, &tS, &tP, wanted,
                                           &found, &x, runs ? &*runs : nullptr);
        }
        if (!hit) {
            MarkNearContact(p, s);
            return true;
        }
        bool cutP, cutS;
        if (!ClipSplitAtCrossing(p, s, tP, tS, &cutP, &cutS, x) || !ClipLinkCrossing(p, s, x)) return false;
        ++*crossings;
        if (!p->IsCubic() && !s->IsCubic()) {
            // Two lines meet once: searching them again would find this crossing, now a shared
            // end, and link and flag it once more to no effect.
            MarkNearContact(p, s);
            return true;
        }
        wanted = cutP && cutS ? 1 : wanted + 1;
    }
}

// The line of a straight edge, for passing over tree nodes whose boxes it misses: a node is
// passed over only when all four corners of its box lie clearly on one side of the line. The
// pair search itself decides with the exact rules.
struct EdgeLine {
    ClipVertex a, b;
    double dx, dy;
    double reach; // the size of the coordinates, for the rounding allowance
    double slack; // a unit's width on either side, and room for rounding at any magnitude

    explicit EdgeLine(const ClipEdge* e) : a(e->points[0]), b(e->points[1]) {
        dx = b.x - a.x;
        dy = b.y - a.y;
        reach = std::fabs(a.x) + std::fabs(a.y) + std::fabs(b.x) + std::fabs(b.y) + 1e6;
        slack = (std::fabs(dx) + std::fabs(dy)) * (1.0 + 1e-9 * reach);
    }

    // Whether the edge's line passes clearly wide of a straight block: the block's pieces all
    // lie on the segment from its first start to its last end, and that segment lies clearly on
    // one side of the line.
    bool LineMisses(const ClipBlock* block) const {
        if (block->first->IsCubic()) return false;
        return LineMisses(block->first->Start(), ClipBlockLast(block)->End());
    }
    bool LineMisses(const ClipVertex& p, const ClipVertex& q) const {
        double sp = dx * (p.y - a.y) - dy * (p.x - a.x), sq = dx * (q.y - a.y) - dy * (q.x - a.x);
        return (sp > slack && sq > slack) || (sp < -slack && sq < -slack);
    }

    // Whether the edge passes clearly wide of a straight block: its line does, or the edge lies
    // clearly on one side of the block's segment's line.
    bool Misses(const ClipBlock* block) const {
        if (block->first->IsCubic()) return false;
        return Misses(block->first->Start(), ClipBlockLast(block)->End());
    }
    // The same for a straight block from p to q.
    bool Misses(const ClipVertex& p, const ClipVertex& q) const {
        if (LineMisses(p, q)) return true;
        double ex = q.x - p.x, ey = q.y - p.y;
        double other =
            (std::fabs(ex) + std::fabs(ey)) * (1.0 + 1e-9 * (reach + std::fabs(p.x) + std::fabs(p.y)));
        double sa = ex * (a.y - p.y) - ey * (a.x - p.x), sb = ex * (b.y - p.y) - ey * (b.x - p.x);
        return (sa > other && sb > other) || (sa < -other && sb < -other);
    }

    bool MayTouch(const ClipBox& box) const {
        double low = dx * (box.minY - a.y), high = dx * (box.maxY - a.y);
        double left = dy * (box.minX - a.x), right = dy * (box.maxX - a.x);
        double c0 = low - left, c1 = low - right, c2 = high - left, c3 = high - right;
        if (c0 > slack && c1 > slack && c2 > slack && c3 > slack) return false;
        if (c0 < -slack && c1 < -slack && c2 < -slack && c3 < -slack) return false;
        return true;
    }
};

// The blocks under leaf k of a ring's tree, in ring order.
struct LeafBlocks {
    struct Iterator {
        ClipBlock* at;
        ClipBlock& operator*() const { return *at; }
        Iterator& operator++() {
            at = ClipNextBlock(at);
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at != other.at; }
    };
    ClipBlock* from;
    ClipBlock* to;
    Iterator begin() const { return {from}; }
    Iterator end() const { return {to}; }
};

LeafBlocks BlocksOfLeaf(const ClipSubpath* ring, int32_t k) {
    const int32_t first = (k - ring->leaves) * kClipBlocksPerLeaf;
    return {ring->Block(first), ring->Block(std::min(first + kClipBlocksPerLeaf, ring->blockCount))};
}

// Walks a ring's tree depth first, in ring order, into the nodes that `keep` accepts, and calls
// `leaf` with each leaf reached (false from it ends the walk with false).
template <typename Keep, typename Leaf> bool WalkTree(const ClipSubpath* ring, Keep&& keep, Leaf&& leaf) {
    int32_t stack[64];
    int32_t depth = 0;
    stack[depth++] = 1;
    while (depth > 0) {
        int32_t k = stack[--depth];
        if (!keep(ClipBoxOf(ring->tree[k]))) continue;
        if (k >= ring->leaves) {
            if (!leaf(k)) return false;
            continue;
        }
        if (2 * k + 1 < ring->nodes) stack[depth++] = 2 * k + 1;
        if (2 * k < ring->nodes) stack[depth++] = 2 * k;
    }
    return true;
}

// The box a straight block's leaf had of its own: that of its original edge, whose ends are the
// first piece's start and the last piece's end.
ClipBox StraightBlockBox(const ClipBlock* block) {
    const ClipVertex ends[2] = {block->first->Start(), ClipBlockLast(block)->End()};
    ClipBox box;
    ClipBoundingBox(ends, 2, &box);
    return box;
}

// The blocks of a target ring that lie in the way of a straight block: those whose tree leaves
// its segment (from its first start to its last end, where all its pieces lie) may touch, in
// ring order. Every piece of the block then searches these alone: the tree is walked once per
// block rather than once per piece.
class Candidates {
  public:
    Candidates() = default;
    Candidates(const Candidates&) = delete;
    Candidates& operator=(const Candidates&) = delete;
    ~Candidates() {
        ClipFreeBlock(items_);
        FreeStarts();
    }

    // Finds them for the block of s unless they are at hand. False when memory runs out.
    bool Find(const ClipEdge* s, const ClipSubpath* target) {
        if (s->Block() == of_ && target == target_) return true;
        of_ = nullptr;
        if (target != target_ && !StartsFor(target)) return false;
        target_ = target;
        count_ = 0;
        ClipEdge whole;
        whole.points[0] = s->Block()->first->Start();
        whole.points[1] = ClipBlockLast(s->Block())->End();
        const ClipBox wholeBox = whole.Box();
        EdgeLine line(&whole);
        auto keep = [&](const ClipBox& box) { return ClipBoxesOverlap(box, wholeBox) && line.MayTouch(box); };
        bool ok = WalkTree(target, keep, [&](int32_t k) {
            for (ClipBlock& block : BlocksOfLeaf(target, k)) {
                // The pieces of s share its line: a block that the line misses, none of them meets.
                const ClipVertex start = block.first->Start(), end = ClipBlockLast(&block)->End();
                ClipBox box;
                const ClipVertex ends[2] = {start, end};
                ClipBoundingBox(ends, 2, &box);
                if (!keep(box) || line.LineMisses(start, end)) continue;
                ClipEdge** from = StartOf(target, &block);
                if (!from || !Add({box, start, end, &block, from})) return false;
            }
            return true;
        });
        if (!ok) return false;
        of_ = s->Block();
        return true;
    }

    // A block, its ends and box (which do not change: the target ring has no curves, and the
    // pieces of a straight block stay between its ends) and the piece where the last search of
    // it started. Searches read the ends here rather than from the block's edges.
    struct Item {
        ClipBox box;
        ClipVertex start, end;
        ClipBlock* block;
        ClipEdge** from;
    };
    Item* begin() const { return items_; }
    Item* end() const { return items_ + count_; }

  private:
    // Where the searches of each block of the target started last: kept from one block of s to
    // the next, since the edges of s that follow each other meet a block near each other. In
    // pages made as their blocks become candidates: most blocks of a large ring never are.
    static constexpr int32_t kStartsPage = 512;

    bool StartsFor(const ClipSubpath* target) {
        FreeStarts();
        pageCount_ = (target->blockCount + kStartsPage - 1) / kStartsPage;
        if (pageCount_ == 0) return true;
        starts_ = static_cast<ClipEdge***>(ClipMalloc(sizeof(ClipEdge**) * pageCount_));
        if (!starts_) {
            pageCount_ = 0;
            target_ = nullptr;
            return false;
        }
        std::fill(starts_, starts_ + pageCount_, nullptr);
        return true;
    }

    // The block's start, its first piece until a search moves it; null when memory runs out.
    ClipEdge** StartOf(const ClipSubpath* target, ClipBlock* block) {
        const auto index = target->BlockIndex(block);
        ClipEdge**& page = starts_[index / kStartsPage];
        if (!page) {
            page = static_cast<ClipEdge**>(ClipMalloc(sizeof(ClipEdge*) * kStartsPage));
            if (!page) return nullptr;
            std::fill(page, page + kStartsPage, nullptr);
        }
        ClipEdge** from = &page[index % kStartsPage];
        if (!*from) *from = block->first;
        return from;
    }

    void FreeStarts() {
        for (int32_t k = 0; k < pageCount_; ++k)
            ClipFreeBlock(starts_[k]);
        ClipFreeBlock(starts_);
        starts_ = nullptr;
        pageCount_ = 0;
    }

    bool Add(const Item& item) {
        if (count_ == capacity_) {
            int32_t capacity = capacity_ ? capacity_ * 2 : 64;
            auto* items = static_cast<Item*>(ClipMalloc(sizeof(Item) * capacity));
            if (!items) return false;
            std::copy(items_, items_ + count_, items);
            ClipFreeBlock(items_);
            items_ = items;
            capacity_ = capacity;
        }
        items_[count_++] = item;
        return true;
    }

    Item* items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    const ClipBlock* of_ = nullptr;
    const ClipSubpath* target_ = nullptr;
    ClipEdge*** starts_ = nullptr;
    int32_t pageCount_ = 0;
};

// Searches the pieces of one block of the target ring against s. A straight s passes over a
// block whose segment it clearly misses, and over the pieces whose boxes its line misses.
// The line and box of s change only with a crossing cut. A candidate, when given, is the
// block's with its ends; its search starts where the last one did, or nearer.
bool SearchBlock(ClipEdge* s, ClipBlock* block, EdgeLine* line, ClipBox* sBox, int32_t* crossings,
                 int32_t limit, Candidates::Item* candidate = nullptr) {
    bool straight = !s->IsCubic();
    if (straight && (candidate ? line->Misses(candidate->start, candidate->end) : line->Misses(block)))
        return true;
    ClipEdge** from = candidate ? candidate->from : nullptr;
    const ClipEdge* last = ClipBlockLast(block);
    // The pieces of a straight block follow each other along its segment (unless a cut said
    // otherwise): along the segment's longer axis, once a piece's box has passed beyond that of
    // s, so have all the pieces after it.
    int beyond = 0; // 1 when the pieces run toward larger coordinates, -1 toward smaller
    bool alongX = true;
    if (!block->first->IsCubic() && !(block->first->state & kEdgeBlockUnordered)) {
        const double dx = last->End().x - block->first->Start().x;
        const double dy = last->End().y - block->first->Start().y;
        alongX = std::fabs(dx) >= std::fabs(dy);
        const double d = alongX ? dx : dy;
        beyond = d > 0 ? 1 : d < 0 ? -1 : 0;
    }
    ClipEdge* start = block->first;
    if (from && beyond != 0) {
        // The pieces before one whose start lies short of the box of s by more than the box
        // margin all end short of it too: the search starts at the latest such piece.
        auto shortOf = [&](const ClipEdge* p) {
            const double at = alongX ? p->Start().x : p->Start().y;
            return beyond > 0 ? at + kClipBoxMargin < (alongX ? sBox->minX : sBox->minY)
                              : at - kClipBoxMargin > (alongX ? sBox->maxX : sBox->maxY);
        };
        start = *from;
        while (start != block->first && !shortOf(start))
            start = start->previous;
        while (start != last && shortOf(start->next))
            start = start->next;
        *from = start;
    }
    for (ClipEdge* p = start;; p = p->next) {
        // A pair whose boxes miss, or where a straight s passes wide of p's box, has nothing to
        // search.
        const ClipBox pBox = p->Box();
        if (beyond > 0 && (alongX ? pBox.minX > sBox->maxX : pBox.minY > sBox->maxY)) break;
        if (beyond < 0 && (alongX ? pBox.maxX < sBox->minX : pBox.maxY < sBox->minY)) break;
        if (ClipBoxesOverlap(pBox, *sBox) && (!straight || line->MayTouch(pBox))) {
            int32_t before = *crossings;
            if (!SearchPair(p, s, crossings)) return false;
            if (*crossings != before) {
                if (*crossings > limit) return false;
                if (straight) *line = EdgeLine(s);
                *sBox = s->Box();
                last = ClipBlockLast(block);
            }
        }
        if (p == last) break;
    }
    return true;
}

// Searches edge s (of one operand) against every edge p of the subpath `target` in ring order.
// Blocks whose leaves in the ring's box tree miss s are passed over: none of their edges could
// meet it, and s keeps its box until it meets one. A straight s also passes over the leaves
// whose boxes its line misses; its block's candidates stand for the tree.
bool SearchEdge(ClipEdge* s, ClipSubpath* target, Candidates* candidates, int32_t* crossings, int32_t limit) {
    EdgeLine line(s);
    ClipBox sBox = s->Box();
    if (!s->IsCubic() && s->Block() && !s->Block()->first->IsCubic() && !target->curved) {
        if (!candidates->Find(s, target)) return false;
        for (Candidates::Item& c : *candidates) {
            if (!ClipBoxesOverlap(c.box, sBox)) continue;
            if (!SearchBlock(s, c.block, &line, &sBox, crossings, limit, &c)) return false;
        }
        return true;
    }
    bool straight = !s->IsCubic();
    auto keep = [&](const ClipBox& box) {
        return ClipBoxesOverlap(box, sBox) && (!straight || line.MayTouch(box));
    };
    return WalkTree(target, keep, [&](int32_t k) {
        for (ClipBlock& block : BlocksOfLeaf(target, k)) {
            // A straight block keeps its own box; a curved one's pieces have only the leaf's.
            if (!block.first->IsCubic() && !keep(StraightBlockBox(&block))) continue;
            if (!SearchBlock(s, &block, &line, &sBox, crossings, limit)) return false;
        }
        return true;
    });
}

} // namespace

bool ClipSearchCrossings(ClipSubpathList* first, ClipSubpathList* second, int operation, int32_t* crossings,
                         int32_t limit) {
    Candidates candidates;
    for (int32_t i = 0; i < first->count; ++i) {
        ClipSubpath* S = &first->subpaths[i];
        for (int32_t j = 0; j < second->count; ++j) {
            ClipSubpath* T = &second->subpaths[j];
            if (operation == kClipUnion && (S->Done() || T->Done())) continue;
            bool ok = true;
            ClipForEachEdge(*T, [&](ClipEdge* s) {
                if (!ok) return;
                while (ClipBoxesOverlap(s->Box(), S->box)) {
                    if (!(s->state & kEdgeFlattened)) {
                        if (!EnsureFlat(s)) ok = false;
                        if (!ok) return;
                        continue;
                    }
                    WaitCursorStep();
                    ok = SearchEdge(s, S, &candidates, crossings, limit);
                    break;
                }
            });
            if (!ok) return false;
        }
    }
    return true;
}

bool ClipSearchSelfCrossings(ClipSubpath* subpath, int32_t* crossings, int32_t limit) {
    Candidates candidates;
    bool ok = true;
    ClipForEachEdge(*subpath, [&](ClipEdge* q) {
        if (!ok) return;
        WaitCursorStep();
        ok = SearchEdge(q, subpath, &candidates, crossings, limit);
    });
    return ok;
}
