// Clipper crossing search and edge splitting: equality tests between edges and operands, the
// segment intersection, the search for crossings on flattened edges, cutting lines and cubics
// at a crossing, and the links that tell the assembly which edges meet there.
#include "polyclip-private.h"

#include "walctl.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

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

int ClipFindPolylineCrossing(const ClipVertex* first, int32_t k, int32_t firstCount, const ClipVertex* second,
                             int32_t secondCount, double* tFirst, double* tSecond, int32_t wanted,
                             int32_t* found, ClipVertex* point) {
    for (int32_t j = 0; j + 1 < secondCount; ++j) {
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

bool AddLink(ClipArena* arena, ClipLinks* links, ClipEdge* e) {
    for (int32_t i = 0; i < links->count; ++i)
        if (links->items[i] == e) return true;
    if (links->count == links->capacity) {
        int32_t capacity = links->capacity ? links->capacity * 2 : 2;
        auto* items = static_cast<ClipEdge**>(ClipArenaAlloc(arena, sizeof(ClipEdge*) * capacity));
        if (!items) return false;
        for (int32_t i = 0; i < links->count; ++i)
            items[i] = links->items[i];
        links->items = items;
        links->capacity = capacity;
    }
    links->items[links->count++] = e;
    return true;
}

// Cuts `old` at parameter t so that x becomes a vertex; the far part becomes a new edge after it.
bool CutEdge(ClipEdge* old, double t, const ClipVertex& x) {
    ClipEdge* e = ClipNewEdge(old->arena);
    if (!e) return false;
    e->pointCount = old->pointCount;
    e->previous = old;
    e->next = old->next;
    old->next->previous = e;
    old->next = e;

    // The new edge ends where the old one ended, so it takes over the old one's forward links.
    e->forward = old->forward;
    old->forward = ClipLinks{};
    for (int32_t i = 0; i < e->forward.count; ++i) {
        ClipLinks& back = e->forward.items[i]->backward;
        for (int32_t j = 0; j < back.count; ++j)
            if (back.items[j] == old) back.items[j] = e;
    }

    if (!old->IsCubic()) {
        e->points[0] = x;
        e->points[1] = old->points[1];
        old->points[1] = x;
        e->types[0] = kNodeLine | kNodeFlag4;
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
        e->types[0] = kNodeCurve | kNodeFlag4;
        e->types[1] = kNodeControl;
        e->types[2] = kNodeControl;
        e->types[3] = static_cast<PathNodeType>(old->types[3] & ~kNodeAttrMask);
        old->types[3] &= ~(kNodeAttrMask | kNodeClose);
        e->flatCount = ClipCurvePieces(old->points) + 1;
        old->state &= ~kEdgeFlattened;
    }
    int32_t last = e->pointCount - 1;
    old->types[0] |= kNodeFlag4;
    old->types[last] |= kNodeFlag4;
    e->types[0] |= kNodeFlag4;
    e->types[last] |= kNodeFlag4;
    e->flags |= old->flags & kEdgeEndsAtCrossing;
    e->state |= old->state & kEdgeExcluded;
    old->flags |= kEdgeEndsAtCrossing;
    e->flags |= kEdgeStartsAtCrossing;
    ClipRecomputeBox(old);
    ClipRecomputeBox(e);
    if (ClipBlock* block = old->block) {
        e->block = block;
        if (block->last == old) block->last = e;
        ClipBlockGrow(block, old->box);
        ClipBlockGrow(block, e->box);
    }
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
    return AddLink(pIn->arena, &pIn->forward, sOut) && AddLink(pOut->arena, &pOut->backward, sIn) &&
           AddLink(sIn->arena, &sIn->forward, pOut) && AddLink(sOut->arena, &sOut->backward, pIn);
}

// --- the search -----------------------------------------------------------------------------
namespace {

// Flattens the edge when it is not yet, recomputing its box. False when memory runs out.
bool EnsureFlat(ClipEdge* e) {
    if (e->state & kEdgeFlattened) return true;
    int r = ClipFlattenEdge(e);
    if (r < 0) return false;
    if (r > 0) ClipRecomputeBox(e);
    return true;
}

// Searches the pair (p, s) for crossings, cutting and linking each one found, until no wanted
// crossing remains. False when memory runs out.
bool SearchPair(ClipEdge* p, ClipEdge* s, int32_t* crossings) {
    int32_t wanted = 1;
    for (;;) {
        if (!EnsureFlat(s)) return false;
        if (!ClipBoxesOverlap(p->box, s->box)) return true;
        if (!(p->state & kEdgeFlattened)) {
            if (!EnsureFlat(p)) return false;
            continue;
        }
        if (ClipEdgesCoincide(p, s)) return true;
        const ClipVertex* sFlat = s->Flat();
        const ClipVertex* pFlat = p->Flat();
        int32_t found = 0;
        double tS = 0, tP = 0;
        ClipVertex x{};
        bool hit = false;
        for (int32_t k = 0; k + 1 < s->flatCount && !hit; ++k) {
            if (!ClipSegmentTouchesBox(sFlat[k], sFlat[k + 1], p->box)) continue;
            hit = ClipFindPolylineCrossing(sFlat, k, s->flatCount, pFlat, p->flatCount, &tS, &tP, wanted,
                                           &found, &x);
        }
        if (!hit) return true;
        bool cutP, cutS;
        if (!ClipSplitAtCrossing(p, s, tP, tS, &cutP, &cutS, x) || !ClipLinkCrossing(p, s, x)) return false;
        ++*crossings;
        wanted = cutP && cutS ? 1 : wanted + 1;
    }
}

// Searches edge s (of one operand) against every edge p of the subpath `target` in ring order.
// Blocks under a node of the ring's box tree that misses s are passed over: none of their
// edges could meet it, and s keeps its box until it meets one.
bool SearchEdge(ClipEdge* s, ClipSubpath* target, int32_t* crossings) {
    const ClipBox* tree = target->tree;
    int32_t stack[64];
    int32_t depth = 0;
    stack[depth++] = 1;
    while (depth > 0) {
        int32_t k = stack[--depth];
        if (!ClipBoxesOverlap(tree[k], s->box)) continue;
        if (k < target->leaves) {
            stack[depth++] = 2 * k + 1;
            stack[depth++] = 2 * k;
            continue;
        }
        ClipBlock* block = &target->blocks[k - target->leaves];
        for (ClipEdge* p = block->first;; p = p->next) {
            if (!SearchPair(p, s, crossings)) return false;
            if (p == block->last) break;
        }
    }
    return true;
}

} // namespace

bool ClipSearchCrossings(ClipSubpathList* first, ClipSubpathList* second, int operation, int32_t* crossings) {
    for (int32_t i = 0; i < first->count; ++i) {
        ClipSubpath* S = &first->subpaths[i];
        for (int32_t j = 0; j < second->count; ++j) {
            ClipSubpath* T = &second->subpaths[j];
            if (operation == kClipUnion && (S->Done() || T->Done())) continue;
            bool ok = true;
            ClipForEachEdge(*T, [&](ClipEdge* s) {
                if (!ok) return;
                while (ClipBoxesOverlap(s->box, S->box)) {
                    if (!(s->state & kEdgeFlattened)) {
                        if (!EnsureFlat(s)) ok = false;
                        if (!ok) return;
                        continue;
                    }
                    WaitCursorStep();
                    ok = SearchEdge(s, S, crossings);
                    break;
                }
            });
            if (!ok) return false;
        }
    }
    return true;
}

bool ClipSearchSelfCrossings(ClipSubpath* subpath, int32_t* crossings) {
    bool ok = true;
    ClipForEachEdge(*subpath, [&](ClipEdge* q) {
        if (!ok) return;
        WaitCursorStep();
        ok = SearchEdge(q, subpath, crossings);
    });
    return ok;
}
