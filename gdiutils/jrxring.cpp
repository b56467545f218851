// Ring and sector assembly: the band between two closed boundaries, or the sector between two
// rays, built from the linked crossings; circle arcs, whole boundaries and the even-odd point
// test that decides where a boundary lies inside the path.
#include "bandclip-private.h"
#include "ringclip.h"

#include <cmath>
#include <cstring>
#include <numbers>

using namespace bandclip;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kOneDegree = 0.017453292519943;

POINT Offset(double x, double y, int32_t cx, int32_t cy) {
    return {Sat(int64_t(GeoRound(x)) + cx), Sat(int64_t(GeoRound(y)) + cy)};
}

// A crossing has two sides along the path, and each side that lies inside the band is walked once.
// The crossing stays open until those walks are done.
bool IsOpen(const RingCrossing& r) {
    return (r.insideBefore && !r.usedBefore) || (r.insideAfter && !r.usedAfter);
}

bool AnyOpen(const RingCrossing* list, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (IsOpen(list[i])) return true;
    return false;
}

struct Boundary {
    RingCrossing* list;
    int32_t count;
    const POINT* polygon;
    int32_t edges;
    int32_t radius;
    int32_t reference = 0; // crossings before the reference vertex
    int inside = 0;        // the reference vertex lies inside the path
};

} // namespace

// Returns 0, leaving parity unset, when the point lies on the path, where even-odd gives no
// answer. Open subpaths are not counted.
int PathPointParity(const POINT* points, const PathNodeType* types, int32_t count, POINT p, int* parity) {
    ParityCounter counts{p};
    bool onPath = false;
    ForEachClosedSubpath(points, types, count, [&](int32_t s, int32_t e) {
        for (int32_t j = s + 1; j <= e && !onPath; ++j) {
            const int kind = Kind(types[j]);
            if (kind == kKindLine)
                onPath = !counts.Segment(points[j - 1], points[j]);
            else if (kind == kKindCurve && j - 3 >= s)
                onPath = !counts.Curve(&points[j - 3]);
        }
    });
    if (onPath) return 0;
    *parity = counts.Parity();
    return 1;
}

// Takes the first vertex that is not on the path, since parity is settled there. If they all lie
// on the path, it falls back to vertex 0, counted as outside.
void ClipFindBoundaryReference(int32_t* vertex, int* inside, const POINT* polygon, int32_t edges,
                               const POINT* points, const PathNodeType* types, int32_t count) {
    for (int32_t k = 0; k < edges; ++k) {
        int parity = 0;
        if (PathPointParity(points, types, count, polygon[k], &parity)) {
            *vertex = k;
            *inside = parity;
            return;
        }
    }
    *vertex = 0;
    *inside = 0;
}

// Needs the list sorted by edge, as it stops at the first record not before k. Edge k begins at
// vertex k, so its crossings come after that vertex: edges 0, 2, 2, 5 with k 3 give 3.
int32_t ClipCountCrossingsBefore(const RingCrossing* list, int32_t count, int32_t k) {
    int32_t n = 0;
    while (n < count && list[n].edge < k)
        ++n;
    return n;
}

// Appends Bezier pieces of at most a quarter turn each, without the start point, which the caller
// must already have placed. With backward set, b has to lie below a.
int ClipEmitArc(double a, double b, int backward, int32_t cx, int32_t cy, int32_t r, POINT* outPoints,
                PathNodeType* outTypes, int32_t* outCount) {
    const double d = std::fabs(b - a);
    // An arc of one degree or less becomes a straight line, which also keeps sin(h) away from zero
    // below.
    if (d <= kOneDegree)
        return Append(outPoints, outTypes, outCount, Offset(r * std::cos(b), r * std::sin(b), cx, cy),
                      kBandLine);
    const int pieces = d > 3 * kPi / 2 ? 4 : (d > kPi ? 3 : (d > kPi / 2 ? 2 : 1));
    double angles[5];
    const double m = (a + b) / 2;
    switch (pieces) {
    case 1:
        angles[0] = a, angles[1] = b;
        break;
    case 2:
        angles[0] = a, angles[1] = m, angles[2] = b;
        break;
    case 3:
        angles[0] = a, angles[1] = (2 * a + b) / 3, angles[2] = (a + 2 * b) / 3, angles[3] = b;
        break;
    default:
        angles[0] = a, angles[1] = (a + m) / 2, angles[2] = m, angles[3] = (m + b) / 2, angles[4] = b;
        break;
    }
    for (int i = 0; i < pieces; ++i) {
        if (*outCount > kBandMaxResult - 3) return 0;
        const double s = angles[i], e = angles[i + 1];
        const double h = backward ? (s - e) / 2 : (e - s) / 2;
        // Length of the control arm as a fraction of the radius: a quarter turn has h at 45
        // degrees and k at about 0.5523.
        const double k = 4 * (1 - std::cos(h)) / 3 / std::sin(h);
        const double x0 = r * std::cos(s), y0 = r * std::sin(s), x1 = r * std::cos(e), y1 = r * std::sin(e);
        const double sign = backward ? -1 : 1;
        Append(outPoints, outTypes, outCount, Offset(x0 - sign * k * y0, y0 + sign * k * x0, cx, cy),
               kBandControl);
        Append(outPoints, outTypes, outCount, Offset(x1 + sign * k * y1, y1 - sign * k * x1, cx, cy),
               kBandControl);
        Append(outPoints, outTypes, outCount, Offset(x1, y1, cx, cy), kBandArcEnd);
    }
    return 1;
}

// Returns the new node count, or -1 when the result would grow too long. With an open crossing the
// count comes back unchanged, since that boundary is to be walked in parts.
int32_t ClipEmitCircle(POINT* outPoints, PathNodeType* outTypes, int32_t count, const RingCrossing* list,
                       int32_t listCount, int32_t r, int32_t cx, int32_t cy) {
    if (AnyOpen(list, listCount)) return count;
    if (count > kBandMaxResult - 13) return -1;
    // 37 / 67 is about 0.5522, the usual control distance for a quarter circle, kept in whole
    // numbers: r 670 gives 370.
    const int64_t f = int64_t(37) * r / 67, x = cx, y = cy;
    const POINT nodes[13] = {
        {Sat(x + r), cy}, {Sat(x + r), Sat(y + f)}, {Sat(x + f), Sat(y + r)},
        {cx, Sat(y + r)}, {Sat(x - f), Sat(y + r)}, {Sat(x - r), Sat(y + f)},
        {Sat(x - r), cy}, {Sat(x - r), Sat(y - f)}, {Sat(x - f), Sat(y - r)},
        {cx, Sat(y - r)}, {Sat(x + f), Sat(y - r)}, {Sat(x + r), Sat(y - f)},
        {Sat(x + r), cy},
    };
    for (int i = 0; i < 13; ++i) {
        outPoints[count + i] = nodes[i];
        outTypes[count + i] = i == 0 ? kBandBoundaryFirst : (i % 3 == 0 ? kBandQuarterEnd : kBandControl);
    }
    CloseLast(outTypes, count + 13);
    return count + 13;
}

int32_t ClipEmitBoundary(POINT* outPoints, PathNodeType* outTypes, int32_t count, const RingCrossing* list,
                         int32_t listCount, const POINT* polygon, int32_t edges) {
    if (AnyOpen(list, listCount) || edges <= 0) return count;
    if (count > kBandMaxResult - edges) return -1;
    for (int32_t k = 0; k < edges; ++k) {
        outPoints[count + k] = polygon[k];
        outTypes[count + k] = k == 0 ? kBandBoundaryFirst : kBandLine;
    }
    CloseLast(outTypes, count + edges);
    return count + edges;
}

// Adds the polygon vertices between two crossings but not the crossings themselves; two crossings
// on one edge add nothing. The step limits turn an edge number out of range into -1 rather than an
// endless loop.
int32_t ClipEmitBoundaryRun(const RingCrossing* current, const RingCrossing* target, const POINT* polygon,
                            int32_t edges, int backward, POINT* outPoints, PathNodeType* outTypes,
                            int32_t count) {
    const int32_t s = current->edge, e = target->edge;
    if (s == e || edges <= 0) return count;
    int32_t n = count;
    if (backward) {
        // Going back from edge s meets vertex s first and vertex e + 1 last: with 4 edges, edge 1
        // back to edge 3 gives vertices 1 and 0.
        for (int32_t v = s, steps = 0; v != e; v = v == 0 ? edges - 1 : v - 1) {
            if (++steps > edges) return -1;
            if (!Append(outPoints, outTypes, &n, polygon[v], kBandLine)) return -1;
        }
    } else {
        // Going forward meets vertex s + 1 first and vertex e last. Vertex 0 is read as
        // polygon[edges], so the polygon must repeat its first point there: with 4 edges, edge 3
        // to edge 1 gives entries 4 and 1.
        for (int32_t v = s + 1, steps = 0;; v = v >= edges ? 1 : v + 1) {
            if (++steps > edges + 1) return -1;
            if (!Append(outPoints, outTypes, &n, polygon[v], kBandLine)) return -1;
            if (v % edges == e) break;
        }
    }
    return n;
}

int ClipWalkRingPath(int forward, const POINT* points, const PathNodeType* types, int32_t count,
                     RingCrossing* current, RingCrossing* target, POINT* outPoints, PathNodeType* outTypes,
                     int32_t* outCount) {
    // A forward walk uses up the after side here and the before side at the target; a backward
    // walk does the reverse. Without both marks the same stretch would be walked again from its
    // other end.
    if (forward) {
        current->usedAfter = 1;
        target->usedBefore = 1;
    } else {
        current->usedBefore = 1;
        target->usedAfter = 1;
    }
    // A target farther on in the same segment needs just a piece of it. One that lies behind, such
    // as t 0.3 reached forward from 0.7, needs a walk round the rest of the subpath.
    const bool ahead =
        target->node == current->node && (forward ? target->t >= current->t : target->t <= current->t);
    if (ahead)
        return PathEmitSegmentPiece(points, types, current->node, current->t, target->t, outPoints, outTypes,
                                    outCount, forward);
    return PathEmitBetween(points, types, count, current->node, target->node, current->node, current->t,
                           target->t, outPoints, outTypes, outCount, forward);
}

// Traces each outline along the path from crossing to crossing, then along a ring boundary to the
// next open crossing, until it is back at its start. Boundaries that are uncut and inside the path
// go in first as whole figures, and FinishAssembly is given the uncut subpaths at the end. The
// used flags in both lists are changed.
int ClipRingAssemble(int32_t kind, const POINT* points, const PathNodeType* types, int32_t count,
                     RingCrossing* first, int32_t firstCount, const POINT* firstPolygon, int32_t firstEdges,
                     int32_t firstRadius, RingCrossing* second, int32_t secondCount,
                     const POINT* secondPolygon, int32_t secondEdges, int32_t secondRadius,
                     const int32_t* uncut, int32_t uncutCount, int32_t cx, int32_t cy, POINT* outPoints,
                     PathNodeType* outTypes, int32_t* outCount) {
    WorkBlock area(kBandAreaSize);
    if (!area.ok()) return 0;
    POINT* pts = area.at<POINT>(0);
    PathNodeType* tys = area.at<PathNodeType>(kBandAreaTypes);
    int32_t n = 0;
    Boundary bounds[2] = {{first, firstCount, firstPolygon, firstEdges, firstRadius},
                          {second, secondCount, secondPolygon, secondEdges, secondRadius}};
    for (Boundary& b : bounds) {
        if (b.edges <= 0) continue;
        int32_t vertex = 0;
        ClipFindBoundaryReference(&vertex, &b.inside, b.polygon, b.edges, points, types, count);
        b.reference = ClipCountCrossingsBefore(b.list, b.count, vertex);
    }
    for (const Boundary& b : bounds) {
        // With no crossings the reference vertex speaks for the whole boundary: if it is inside,
        // the boundary lies entirely in the path and becomes a figure itself.
        if (b.edges <= 0 || !b.inside || b.count != 0) continue;
        n = kind == kRingCircle ? ClipEmitCircle(pts, tys, n, b.list, 0, b.radius, cx, cy)
                                : ClipEmitBoundary(pts, tys, n, b.list, 0, b.polygon, b.edges);
        if (n < 0) return 0;
    }
    auto entry = [&](int32_t ref) { return GeoRefEntry(first, second, ref); };
    auto point = [&](const RingCrossing& r) { return PathPointOnSegment(points, types, r.node, r.t); };
    // A reference is an index, with kGeoSecondTable set for the second list; a negative one, or
    // one past its list, fails the assembly.
    auto valid = [&](int32_t ref) {
        const int32_t i = GeoRefIndex(ref);
        return ref >= 0 && i < (GeoRefIsSecond(ref) ? secondCount : firstCount);
    };
    const int64_t stepLimit = 4 * (int64_t(firstCount) + secondCount) + 4;
    for (;;) {
        const int32_t start = FindStart(first, firstCount, second, secondCount, IsOpen);
        if (start < 0) break;
        if (!Append(pts, tys, &n, point(*entry(start)), kBandFirst)) return 0;
        int32_t k = start;
        for (int64_t steps = 0;; ++steps) {
            if (steps > stepLimit) return 0;
            RingCrossing* K = entry(k);
            int32_t target;
            if (K->insideBefore && !K->usedBefore) {
                target = K->previous;
                if (!valid(target)) return 0;
                if (!ClipWalkRingPath(0, points, types, count, K, entry(target), pts, tys, &n)) return 0;
            } else if (!(K->insideAfter && !K->usedAfter)) {
                const bool secondList = GeoRefIsSecond(k);
                const Boundary& b = bounds[secondList ? 1 : 0];
                const int32_t d = GeoRefIndex(k);
                // The parity of e tells whether the boundary just after record d lies in the path.
                // Counting starts at the reference vertex: a record with one inside side flips it,
                // one with none or two does not. With inside 1, reference 0 and d 0, e is 2 and
                // the walk goes backward; for d 1, after a record with one inside side, e is 3 and
                // it goes forward.
                int32_t e = b.inside;
                if (b.reference > d) {
                    for (int32_t i = d + 1; i < b.reference; ++i)
                        e += b.list[i].insideBefore + b.list[i].insideAfter;
                } else {
                    e += 1;
                    for (int32_t i = b.reference; i < d; ++i)
                        e += b.list[i].insideBefore + b.list[i].insideAfter;
                }
                const int32_t step = e % 2 == 1 ? 1 : -1;
                int32_t at = d;
                for (int wraps = 0;;) {
                    const int32_t ref = secondList ? (at | kGeoSecondTable) : at;
                    if (ref == start || IsOpen(*entry(ref))) break;
                    at += step;
                    // A closed boundary may be passed over its end once; a second time means the
                    // whole list held no record to go on from.
                    if (at < 0 || at >= b.count) {
                        at = at < 0 ? b.count - 1 : 0;
                        if (++wraps > 1) return 0;
                    }
                }
                target = secondList ? (at | kGeoSecondTable) : at;
                RingCrossing* T = entry(target);
                if (kind == kRingCircle) {
                    // Edge and fraction become an angle: edge 1 with u 0.5 on 8 edges is 67.5
                    // degrees.
                    double from = (K->edge + K->u) / b.edges * 2 * kPi,
                           to = (T->edge + T->u) / b.edges * 2 * kPi;
                    // A walk that wrapped needs a full turn added: 330 to 30 degrees going forward
                    // becomes 330 to 390, where the plain values would sweep back the other way.
                    if (step > 0 && at < d) to += 2 * kPi;
                    if (step < 0 && at > d) from += 2 * kPi;
                    if (!ClipEmitArc(from, to, step < 0, cx, cy, b.radius, pts, tys, &n)) return 0;
                    // The arc's computed end gives way to the path's own point at the target,
                    // where the next walk along the path sets out, so that rounding leaves no gap.
                    pts[n - 1] = point(*T);
                    tys[n - 1] = static_cast<PathNodeType>(tys[n - 1] & ~kNodeAttrMask);
                } else {
                    n = ClipEmitBoundaryRun(K, T, b.polygon, b.edges, step < 0, pts, tys, n);
                    if (n < 0 || !Append(pts, tys, &n, point(*T), kBandLine)) return 0;
                }
            } else {
                target = K->next;
                if (!valid(target)) return 0;
                if (!ClipWalkRingPath(1, points, types, count, K, entry(target), pts, tys, &n)) return 0;
            }
            k = target;
            if (k == start) {
                CloseLast(tys, n);
                break;
            }
        }
    }
    return FinishAssembly(points, types, count, uncut, uncutCount, pts, tys, n, outPoints, outTypes,
                          outCount);
}

// Alternates between path and rays: follows the path to the linked crossing, then a ray to the
// next record whose side is set, crossing over at the centre where needed. Here the step limit
// covers all figures together.
int ClipSectorAssemble(const POINT* points, const PathNodeType* types, int32_t count, SectorCrossing* first,
                       int32_t firstCount, SectorCrossing* second, int32_t secondCount, const int32_t* uncut,
                       int32_t uncutCount, POINT* outPoints, PathNodeType* outTypes, int32_t* outCount,
                       int32_t cx, int32_t cy) {
    WorkBlock area(kBandAreaSize);
    if (!area.ok()) return 0;
    POINT* pts = area.at<POINT>(0);
    PathNodeType* tys = area.at<PathNodeType>(kBandAreaTypes);
    int32_t n = 0;
    auto entry = [&](int32_t ref) { return GeoRefEntry(first, second, ref); };
    auto point = [&](const SectorCrossing& r) { return PathPointOnSegment(points, types, r.node, r.t); };
    auto valid = [&](int32_t ref) {
        const int32_t i = GeoRefIndex(ref);
        return ref >= 0 && i < (GeoRefIsSecond(ref) ? secondCount : firstCount);
    };
    const POINT centre{cx, cy};
    const int64_t stepLimit = 4 * (int64_t(firstCount) + secondCount) + 4;
    int64_t steps = 0;
    for (;;) {
        const int32_t start = FindStart(first, firstCount, second, secondCount,
                                        [](const SectorCrossing& r) { return !r.used && r.side; });
        if (start < 0) break;
        const POINT startPoint = point(*entry(start));
        if (!Append(pts, tys, &n, startPoint, kBandFirst)) return 0;
        entry(start)->used = 1;
        int32_t k = start;
        for (bool closed = false; !closed;) {
            if (++steps > stepLimit) return 0;
            // Along the path.
            SectorCrossing* K = entry(k);
            const bool forward = !K->arrival;
            const int32_t target = forward ? K->next : K->previous;
            if (!valid(target)) return 0;
            SectorCrossing* T = entry(target);
            const bool ok = T->node == K->node ? PathEmitSegmentPiece(points, types, K->node, K->t, T->t, pts,
                                                                      tys, &n, forward)
                                               : WalkPath(points, types, count, K->node, T->node, K->t, T->t,
                                                          pts, tys, &n, forward, true);
            if (!ok) return 0;
            T->used = 1;
            if (target == start) {
                CloseLast(tys, n);
                break;
            }
            // Along the rays to the next record that takes part.
            bool secondList = GeoRefIsSecond(target);
            int32_t i = GeoRefIndex(target);
            // The direction flag and the parity of the index choose the way along the ray: with
            // direction set, index 3 moves up the list and index 2 moves down.
            int32_t step = ((i % 2 == 1 && T->direction) || (i % 2 == 0 && !T->direction)) ? 1 : -1;
            for (;;) {
                if (++steps > stepLimit) return 0;
                i += step;
                const int32_t listCount = secondList ? secondCount : firstCount;
                // The end of each list is its centre end. Past it the outline goes through the
                // centre and out along the other ray, from that ray's last record down.
                if (i >= listCount) {
                    if (!Append(pts, tys, &n, centre, kBandLine)) return 0;
                    secondList = !secondList;
                    i = (secondList ? secondCount : firstCount) - 1;
                    step = -1;
                }
                if (i < 0) return 0;
                const int32_t ref = secondList ? (i | kGeoSecondTable) : i;
                SectorCrossing* R = entry(ref);
                // Tested before the side check, because the start also has its side set and would
                // otherwise be taken as one more record to walk from.
                if (ref == start) {
                    if (!Append(pts, tys, &n, startPoint, kBandLine)) return 0;
                    CloseLast(tys, n);
                    closed = true;
                    break;
                }
                if (R->side) {
                    if (!Append(pts, tys, &n, point(*R), kBandLine)) return 0;
                    R->used = 1;
                    k = ref;
                    break;
                }
            }
        }
    }
    return FinishAssembly(points, types, count, uncut, uncutCount, pts, tys, n, outPoints, outTypes,
                          outCount);
}
