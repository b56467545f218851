// Crossings of two paths, the filters that drop the places where one only touches the other,
// and the even-odd test of a point against a path's subpaths.
#include "bandclip-private.h"
#include "weld.h"

#include <algorithm>

using namespace bandclip;

namespace {

// A segment (ending at node j) cut into its straight pieces: the line itself, or the flattened
// Bezier.
struct Pieces {
    // Piece k, counted from 1, runs from points[k - 1] to points[k]; 33 points hold at most 32
    // pieces.
    POINT points[33];
    int32_t count = 0; // pieces
    GeoBox box{};      // of the segment's control points

    // False when node j does not end a line or curve lying wholly in the subpath that starts at s;
    // the index tests stop reads from running back before s. The control points' box encloses the
    // curve, so a box miss rules out a crossing.
    bool Take(const POINT* path, const PathNodeType* types, int32_t s, int32_t j) {
        const int kind = Kind(types[j]);
        if (kind == kKindLine && j - 1 >= s) {
            points[0] = path[j - 1];
            points[1] = path[j];
            count = 1;
            box = PointsBox(points, 2);
            return true;
        }
        if (kind == kKindCurve && j - 3 >= s) {
            box = PointsBox(&path[j - 3], 4);
            count = BezierHalve(&path[j - 3], points, BezierPieceCount(nullptr, &path[j - 3]));
            return true;
        }
        return false;
    }
};

// Corner and segment of one path at a crossing.
struct Place {
    POINT segment[2]; // the line or piece that holds the crossing
    POINT before, vertex, after;
};

// The last node of the subpath that holds node i.
int32_t LastOfSubpath(const PathNodeType* types, int32_t count, int32_t i) {
    while (i + 1 < count && Kind(types[i + 1]) != kKindStart)
        ++i;
    return i;
}

// The segment or piece of the crossing on one path, and when it lies at a vertex, the point
// before and after that vertex. False when the record names no segment end.
bool PlaceOn(const POINT* points, const PathNodeType* types, int32_t count, int32_t node, int32_t piece,
             bool atVertex, Place* place) {
    if (node < 1 || node >= count) return false;
    const int kind = Kind(types[node]);
    if (kind == kKindLine) {
        place->segment[0] = points[node - 1];
        place->segment[1] = points[node];
    } else if (kind == kKindCurve && node >= 3) {
        POINT flat[33];
        // Flattens exactly as Pieces::Take does; the piece number in the record would otherwise
        // name a different stretch of the curve.
        const int32_t m = BezierHalve(&points[node - 3], flat, BezierPieceCount(nullptr, &points[node - 3]));
        const int32_t k = std::clamp(piece, 1, m);
        place->segment[0] = flat[k - 1];
        place->segment[1] = flat[k];
        // From the second piece on, the vertex is a point within the flattened curve and both
        // neighbours come from it. Piece 1 starts at the curve's own start node, so its earlier
        // neighbour is sought in the preceding segment below.
        if (atVertex && k >= 2) {
            place->before = flat[k - 2];
            place->vertex = flat[k - 1];
            place->after = flat[k];
            return true;
        }
    } else {
        return false;
    }
    if (!atVertex) return true;
    place->vertex = place->segment[0];
    place->after = place->segment[1];
    int32_t i = kind == kKindLine ? node - 1 : node - 3;
    // The subpath's first node ends no segment, so the one leading into it is taken to be the
    // subpath's last.
    if (Kind(types[i]) == kKindStart) i = LastOfSubpath(types, count, i);
    if (Kind(types[i]) == kKindLine && i >= 1) {
        place->before = points[i - 1];
        return true;
    }
    if (Kind(types[i]) == kKindCurve && i >= 3) {
        POINT flat[33];
        const int32_t m = BezierHalve(&points[i - 3], flat, BezierPieceCount(nullptr, &points[i - 3]));
        place->before = flat[m - 1];
        return true;
    }
    return false;
}

struct TwoPaths {
    const POINT* aPoints;
    const PathNodeType* aTypes;
    int32_t aCount;
    const POINT* bPoints;
    const PathNodeType* bTypes;
    int32_t bCount;

    bool OnA(const PathCrossing& c, bool atVertex, Place* p) const {
        return PlaceOn(aPoints, aTypes, aCount, c.nodeA, c.pieceA, atVertex, p);
    }
    bool OnB(const PathCrossing& c, bool atVertex, Place* p) const {
        return PlaceOn(bPoints, bTypes, bCount, c.nodeB, c.pieceB, atVertex, p);
    }
};

// Clears the keep flag when the neighbours of one path's vertex lie on one side of the other
// path's segment.
void TouchAtVertex(const Place& segment, const Place& corner, PathCrossing* crossing) {
    double sb, sa;
    int bOn, aOn;
    // Neighbours on one side mean that the path comes back without passing through. The flag is
    // cleared here but not set, so a failed test leaves the crossing in.
    if (GeoSameSide(segment.segment, corner.before, corner.after, &sb, &sa, &bOn, &aOn)) crossing->keep = 0;
}

} // namespace

// Tests each closed subpath of A against those of B, segment by segment and then piece by piece,
// with box tests to skip pairs that cannot meet. The list needs room for kBandMaxCrossings
// records; finding more returns 0 with the count at zero. Paths whose boxes lie apart return 1
// with no crossings.
int PathPairCrossings(const POINT* aPoints, const PathNodeType* aTypes, int32_t aCount, const POINT* bPoints,
                      const PathNodeType* bTypes, int32_t bCount, PathCrossing* list, int32_t* outCount) {
    *outCount = 0;
    if (aCount < 1 || bCount < 1) return 1;
    if (!BoxesMeet(PointsBox(aPoints, aCount), PointsBox(bPoints, bCount))) return 1;
    int32_t n = 0;
    bool ok = true;
    ForEachClosedSubpath(aPoints, aTypes, aCount, [&](int32_t as, int32_t ae) {
        const GeoBox aBox = PointsBox(&aPoints[as], ae - as + 1);
        ForEachClosedSubpath(bPoints, bTypes, bCount, [&](int32_t bs, int32_t be) {
            const GeoBox bBox = PointsBox(&bPoints[bs], be - bs + 1);
            if (!ok || !BoxesMeet(aBox, bBox)) return;
            for (int32_t i = as + 1; i <= ae && ok; ++i) {
                Pieces a;
                if (!a.Take(aPoints, aTypes, as, i) || !BoxesMeet(a.box, bBox)) continue;
                for (int32_t pa = 1; pa <= a.count && ok; ++pa) {
                    for (int32_t j = bs + 1; j <= be && ok; ++j) {
                        Pieces b;
                        if (!b.Take(bPoints, bTypes, bs, j) || !BoxesMeet(b.box, a.box)) continue;
                        for (int32_t pb = 1; pb <= b.count; ++pb) {
                            if (!BoxesMeet(PointsBox(&b.points[pb - 1], 2), a.box)) continue;
                            POINT at{};
                            double ta = 0, tb = 0;
                            int32_t kind = 0;
                            const uint16_t flags = GeoSegmentCross(&a.points[pa - 1], &b.points[pb - 1], &at);
                            if (!GeoCrossingParams(&a.points[pa - 1], &b.points[pb - 1], &at, &ta, &tb, flags,
                                                   &kind))
                                continue;
                            if (n >= kBandMaxCrossings) {
                                ok = false;
                                break;
                            }
                            PathCrossing& r = list[n++];
                            r = PathCrossing{};
                            r.flags = flags;
                            r.kind = kind;
                            r.keep = 1;
                            // Turns the position on a piece into one on the whole segment: halfway
                            // along piece 3 of 4 gives (2 + 0.5) / 4 = 0.625. Crossings on
                            // different pieces of one curve can then be ordered by t alone.
                            r.tA = (pa - 1 + ta) / a.count;
                            r.nodeA = i;
                            r.tB = (pb - 1 + tb) / b.count;
                            r.nodeB = j;
                            r.pieceA = pa;
                            r.pieceB = pb;
                        }
                    }
                }
            }
        });
    });
    if (!ok) return 0;
    // Puts the crossings in order along path A; those at the same place keep the order in which
    // they were found.
    std::stable_sort(list, list + n, [](const PathCrossing& p, const PathCrossing& q) {
        return p.nodeA != q.nodeA ? p.nodeA < q.nodeA : p.tA < q.tA;
    });
    *outCount = n;
    return 1;
}

// Joins the crossings of each closed subpath into a ring ordered by node and t, writing the A
// links when which is zero and the B links otherwise. Links are indexes into list, so this has to
// follow GeoDropTouchings: compaction moves records and would leave the links pointing elsewhere.
void PathLinkPairCrossings(const POINT* points, const PathNodeType* types, int32_t count, PathCrossing* list,
                           int32_t listCount, int which) {
    auto node = [&](const PathCrossing& r) { return which ? r.nodeB : r.nodeA; };
    auto t = [&](const PathCrossing& r) { return which ? r.tB : r.tA; };
    auto prev = [&](PathCrossing& r) -> int32_t& { return which ? r.previousB : r.previousA; };
    auto next = [&](PathCrossing& r) -> int32_t& { return which ? r.nextB : r.nextA; };
    ForEachClosedSubpath(points, types, count, [&](int32_t s, int32_t e) {
        int32_t head = -1;
        for (int32_t q = 0; q < listCount; ++q) {
            if (node(list[q]) < s || node(list[q]) > e) continue;
            if (head < 0) {
                prev(list[q]) = next(list[q]) = head = q;
                continue;
            }
            int32_t at = head;
            bool found = false;
            // Looks for the first record that lies later; equal positions are passed, so ties keep
            // list order. When none is later, at comes round to head, and inserting before head
            // puts the record at the end.
            do {
                const PathCrossing& r = list[at];
                if (node(list[q]) < node(r) || (node(list[q]) == node(r) && t(list[q]) < t(r))) {
                    found = true;
                    break;
                }
                at = next(list[at]);
            } while (at != head);
            const int32_t p = prev(list[at]);
            prev(list[q]) = p;
            next(list[q]) = at;
            next(list[p]) = q;
            prev(list[at]) = q;
            // A record appended at the end also has at == head; found tells it apart from one that
            // really comes before head.
            if (found && at == head) head = q;
        }
    });
}

// For a crossing at a vertex of B on a segment of A: drops it when B merely touches A there. If
// either place cannot be worked out the crossing is kept, and the result is 1 in both cases.
int GeoTouchAtVertex2(const POINT* aPoints, const PathNodeType* aTypes, int32_t aCount, const POINT* bPoints,
                      const PathNodeType* bTypes, int32_t bCount, PathCrossing* crossing) {
    const TwoPaths paths{aPoints, aTypes, aCount, bPoints, bTypes, bCount};
    Place segment, corner;
    if (paths.OnA(*crossing, false, &segment) && paths.OnB(*crossing, true, &corner))
        TouchAtVertex(segment, corner, crossing);
    return 1;
}

// The mirror case, with the vertex on A and the segment on B.
int GeoTouchAtVertex1(const POINT* aPoints, const PathNodeType* aTypes, int32_t aCount, const POINT* bPoints,
                      const PathNodeType* bTypes, int32_t bCount, PathCrossing* crossing) {
    const TwoPaths paths{aPoints, aTypes, aCount, bPoints, bTypes, bCount};
    Place segment, corner;
    if (paths.OnB(*crossing, false, &segment) && paths.OnA(*crossing, true, &corner))
        TouchAtVertex(segment, corner, crossing);
    return 1;
}

int GeoTouchAtBothVertices(const POINT* aPoints, const PathNodeType* aTypes, int32_t aCount,
                           const POINT* bPoints, const PathNodeType* bTypes, int32_t bCount,
                           PathCrossing* crossing) {
    const TwoPaths paths{aPoints, aTypes, aCount, bPoints, bTypes, bCount};
    Place onA, onB;
    if (!paths.OnA(*crossing, true, &onA) || !paths.OnB(*crossing, true, &onB)) return 1;
    const POINT second[3] = {onB.before, onB.vertex, onB.after};
    const POINT first[3] = {onA.before, onA.vertex, onA.after};
    int32_t out[4];
    if (GeoCornerCross(second, first, out)) crossing->keep = 0;
    return 1;
}

// Tells a touch from a crossing where two corners share a vertex, by testing both arms of the
// second corner against the chord across the first. If one arm alone meets the chord, the second
// path passes through and the result is 0. Both or neither meeting it means a touch, result 1, as
// do end bits set for both arms.
int GeoCornerCross(const POINT* second, const POINT* first, int32_t* out) {
    const POINT chord[2] = {first[0], first[2]};
    const POINT e1[2] = {second[1], second[0]};
    const POINT e2[2] = {second[1], second[2]};
    POINT unused;
    const uint16_t r1 = GeoSegmentCross(chord, e1, &unused), r2 = GeoSegmentCross(chord, e2, &unused);
    out[0] = r1 & 0x0180;
    out[1] = r2 & 0x0180;
    const bool end1 = r1 & 0x0180, end2 = r2 & 0x0180;
    const bool meets1 = r1 & 0x0A00, meets2 = r2 & 0x0A00;
    const bool strongTouch = (end1 && end2) || (meets1 && meets2);
    out[2] = strongTouch ? 1 : 0;
    out[3] = meets1 && !meets2 ? 1 : 0;
    return strongTouch || (!meets1 && !meets2) ? 1 : 0;
}

// Kept records move to the front in their old order, so the sort along path A survives.
void GeoCompactCrossings(PathCrossing* list, int32_t* count) {
    *count = static_cast<int32_t>(
        std::stable_partition(list, list + *count, [](const PathCrossing& r) { return r.keep != 0; }) - list);
}

// The kind stored by PathPairCrossings picks the test: 1 for a vertex on B, 3 for a vertex on A, 2
// for one on both. Crossings of other kinds stay in untested.
int GeoDropTouchings(const POINT* aPoints, const PathNodeType* aTypes, int32_t aCount, const POINT* bPoints,
                     const PathNodeType* bTypes, int32_t bCount, PathCrossing* list, int32_t* count) {
    for (int32_t i = 0; i < *count; ++i) {
        PathCrossing* c = &list[i];
        if (c->kind == 1)
            GeoTouchAtVertex2(aPoints, aTypes, aCount, bPoints, bTypes, bCount, c);
        else if (c->kind == 2)
            GeoTouchAtBothVertices(aPoints, aTypes, aCount, bPoints, bTypes, bCount, c);
        else if (c->kind == 3)
            GeoTouchAtVertex1(aPoints, aTypes, aCount, bPoints, bTypes, bCount, c);
    }
    GeoCompactCrossings(list, count);
    return 1;
}

// Returns 0, with inside not set, when the counter rejects a segment, which PathPointParity takes
// to mean that the point lies on the path. Once the path has a closed subpath, its open subpaths
// count too, closed by a straight line.
int GeoPointInNodePath(const POINT* points, const PathNodeType* types, int32_t count, POINT p, int* inside) {
    if (!PathHasClosedSubpath(types, count)) {
        *inside = 0;
        return 1;
    }
    ParityCounter counter{p};
    for (int32_t s = 0; s < count;) {
        const int32_t e = LastOfSubpath(types, count, s);
        if (e != s) {
            for (int32_t i = s + 1; i <= e; ++i) {
                const int kind = Kind(types[i]);
                if (kind == kKindLine && !counter.Segment(points[i - 1], points[i])) return 0;
                if (kind == kKindCurve && i - 3 >= s && !counter.Curve(&points[i - 3])) return 0;
            }
            // Without this closing edge the outline would have a gap, and a missed edge would turn
            // the parity round.
            if ((points[e].x != points[s].x || points[e].y != points[s].y) &&
                !counter.Segment(points[e], points[s]))
                return 0;
        }
        s = e + 1;
    }
    *inside = counter.Parity();
    return 1;
}
