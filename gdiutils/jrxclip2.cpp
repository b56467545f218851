// Band assembly: the region between two boundary lines built from the linked crossing lists,
// and the walks along the path that it shares with the ring and sector assembly and the
// welding.
#include "bandclip-private.h"

#include <cstring>

using namespace bandclip;

namespace {

// A walk appends at most four nodes per segment.
constexpr int32_t kWalkRoom = kBandMaxResult - 3;

// Adds the source node's attribute bits to a plain node type, so a segment walked to its original
// end keeps its attributes, while a point cut at a crossing gets none.
PathNodeType WithAttr(PathNodeType type, PathNodeType from) {
    return static_cast<PathNodeType>(type | (from & kNodeAttrMask));
}

// The last node of the subpath that holds node n.
int32_t SubpathLast(const PathNodeType* types, int32_t count, int32_t n) {
    // Looking one node ahead keeps n inside its own subpath, both before the next start node and
    // at the end of the array.
    while (n + 1 < count && Kind(types[n + 1]) != kKindStart)
        ++n;
    return n;
}

// A crossing's place along the path: its segment's end node and parameter.
template <typename Rec> bool ValidRef(int32_t ref, int32_t firstCount, int32_t secondCount) {
    const int32_t index = GeoRefIndex(ref);
    // Checked before a link is followed: a negative link is refused, and the index is held against
    // the length of the list that the reference selects.
    return ref >= 0 && index >= 0 && index < (GeoRefIsSecond(ref) ? secondCount : firstCount);
}

} // namespace

// The node is the one that ends the segment, so a line needs node >= 1 and a curve node >= 3 for
// its start to lie in the array.
POINT PathPointOnSegment(const POINT* points, const PathNodeType* types, int32_t node, double t) {
    POINT out{};
    if (Kind(types[node]) == kKindCurve) {
        POINT left[4], right[4];
        BezierSplit(&points[node - 3], &t, left, right);
        out = left[3];
    } else {
        GeoSegmentPointAt(points[node - 1], points[node], &t, &out);
    }
    return out;
}

// Appends one segment's stretch from t1 to t2 without its first point, which the caller has
// already appended. On a curve, forward needs t1 <= t2 and backward t2 <= t1.
int PathEmitSegmentPiece(const POINT* points, const PathNodeType* types, int32_t node, double t1, double t2,
                         POINT* outPoints, PathNodeType* outTypes, int32_t* outCount, int forward) {
    // A straight piece is fixed by its far end alone, so neither t1 nor the direction matters
    // here.
    if (Kind(types[node]) != kKindCurve)
        return Append(outPoints, outTypes, outCount, PathPointOnSegment(points, types, node, t2), kBandLine);
    // Tested once for all three nodes, so a curve is not left half written.
    if (*outCount >= kWalkRoom) return 0;
    POINT piece[4];
    if (forward) {
        BezierSection(&points[node - 3], &t1, &t2, piece);
        Append(outPoints, outTypes, outCount, piece[1], kBandControl);
        Append(outPoints, outTypes, outCount, piece[2], kBandControl);
        Append(outPoints, outTypes, outCount, piece[3], kBandCurve);
    } else {
        // BezierSection takes the smaller parameter first, so the piece is cut in path order and
        // written from its end: with t1 = 0.75 and t2 = 0.25, the last node is the point at 0.25.
        BezierSection(&points[node - 3], &t2, &t1, piece);
        Append(outPoints, outTypes, outCount, piece[2], kBandControl);
        Append(outPoints, outTypes, outCount, piece[1], kBandControl);
        Append(outPoints, outTypes, outCount, piece[0], kBandCurve);
    }
    return 1;
}

namespace {

// Follows the subpath from startT in one segment to targetT in another: the rest of the first
// segment, the whole segments between, then part of the last. The start point must already be in
// the output, and targetNode must end a segment of the same subpath.
bool Walk(const POINT* points, const PathNodeType* types, int32_t count, int32_t startNode,
          int32_t targetNode, int32_t paramNode, double startT, double targetT, POINT* outPoints,
          PathNodeType* outTypes, int32_t* outCount, bool forward, bool attrFromEnd) {
    auto put = [&](POINT p, PathNodeType t) { Append(outPoints, outTypes, outCount, p, t); };
    int32_t n = startNode;
    // Every node is visited at most once on the way round the subpath and back into the
    // segment where the walk began.
    for (int32_t steps = 0;; ++steps) {
        // The first step is exempt, so a walk whose target lies behind it in its own segment goes
        // once round the subpath instead of ending at once.
        if (steps > 0 && n == targetNode) break;
        // Ends a walk that does not meet its target, for example one in another subpath.
        if (steps > count + 1) return 0;
        if (*outCount >= kWalkRoom) return 0;
        const int kind = Kind(types[n]);
        // Only a curve's first segment has to be split. On a line the rest is still a straight run
        // to the end node.
        const bool split = steps == 0 && n == paramNode;
        if (forward) {
            if (kind == kKindLine) {
                put(points[n], WithAttr(kBandLine, types[n]));
            } else if (kind == kKindCurve) {
                POINT left[4], right[4];
                const POINT* seg = &points[n - 3];
                if (split) {
                    BezierSplit(seg, &startT, left, right);
                    seg = right;
                }
                put(seg[1], kBandControl);
                put(seg[2], kBandControl);
                put(seg[3], WithAttr(kBandCurve, types[n]));
            }
            // Stepping by one passes over control nodes, which emit nothing, until the curve's end
            // node is reached. After the last node the walk returns to the start node, which emits
            // nothing either.
            if (n + 1 < count && Kind(types[n + 1]) != kKindStart) {
                ++n;
            } else {
                while (n > 0 && Kind(types[n]) != kKindStart)
                    --n;
            }
        } else {
            if (kind == kKindLine) {
                // Walked backward, the segment ends at its former start, so its attributes can
                // come from that node or, with attrFromEnd, from the node that ended the segment
                // in path order.
                put(points[n - 1], WithAttr(kBandLine, types[attrFromEnd ? n : n - 1]));
                n -= 1;
            } else if (kind == kKindCurve) {
                POINT left[4], right[4];
                const POINT* seg = &points[n - 3];
                if (split) {
                    BezierSplit(seg, &startT, left, right);
                    seg = left;
                }
                put(seg[2], kBandControl);
                put(seg[1], kBandControl);
                put(seg[0], WithAttr(kBandCurve, types[attrFromEnd ? n : n - 3]));
                // Three nodes back is the end node of the preceding segment, or the start node.
                n -= 3;
            } else if (kind == kKindControl) {
                n -= 1;
            }
            // A start node ends no segment, so the backward walk continues from the subpath's last
            // node.
            if (Kind(types[n]) == kKindStart) n = SubpathLast(types, count, n);
        }
    }
    if (*outCount >= kWalkRoom) return 0;
    if (Kind(types[n]) != kKindCurve) {
        put(PathPointOnSegment(points, types, n, targetT), kBandLine);
        return 1;
    }
    // The target segment is entered at its beginning when going forward and at its end when going
    // backward, so the left half is kept in the first case and the reversed right half in the
    // second.
    POINT left[4], right[4];
    BezierSplit(&points[n - 3], &targetT, left, right);
    if (forward) {
        put(left[1], kBandControl);
        put(left[2], kBandControl);
        put(left[3], kBandCurve);
    } else {
        put(right[2], kBandControl);
        put(right[1], kBandControl);
        put(right[0], kBandCurve);
    }
    return true;
}

} // namespace

// When paramNode differs from startNode, startT is ignored and a first curve is emitted whole.
// Backward nodes take the attributes of the node they land on.
int PathEmitBetween(const POINT* points, const PathNodeType* types, int32_t count, int32_t startNode,
                    int32_t targetNode, int32_t paramNode, double startT, double targetT, POINT* outPoints,
                    PathNodeType* outTypes, int32_t* outCount, int forward) {
    return Walk(points, types, count, startNode, targetNode, paramNode, startT, targetT, outPoints, outTypes,
                outCount, forward != 0, false);
}

bool bandclip::WalkPath(const POINT* points, const PathNodeType* types, int32_t count, int32_t startNode,
                        int32_t targetNode, double startT, double targetT, POINT* outPoints,
                        PathNodeType* outTypes, int32_t* outCount, bool forward, bool attrFromEnd) {
    return Walk(points, types, count, startNode, targetNode, startNode, startT, targetT, outPoints, outTypes,
                outCount, forward, attrFromEnd);
}

// Appends the subpaths that no boundary cuts to the assembled contours, then copies the result
// out. The outputs are written only on success and after the last read of points.
int bandclip::FinishAssembly(const POINT* points, const PathNodeType* types, int32_t count,
                             const int32_t* uncut, int32_t uncutCount, POINT* work, PathNodeType* workTypes,
                             int32_t n, POINT* outPoints, PathNodeType* outTypes, int32_t* outCount) {
    for (int32_t k = 0; k < uncutCount; ++k) {
        const int32_t s = uncut[k];
        if (s < 0 || s >= count) return 0;
        // The test j == s lets the subpath's own start node through; the next start node ends the
        // copy.
        for (int32_t j = s; j < count && (j == s || Kind(types[j]) != kKindStart); ++j)
            if (!Append(work, workTypes, &n, points[j], types[j])) return 0;
    }
    std::memcpy(outPoints, work, sizeof(POINT) * size_t(n));
    // The length is given in bytes, so this relies on a node type being one byte wide.
    std::memcpy(outTypes, workTypes, size_t(n));
    *outCount = n;
    return 1;
}

// Traces closed contours by alternating two moves: along the path to the linked crossing, and
// along a boundary line to the neighbouring one. The links must be set and the used bytes clear on
// entry; the used bytes stay set afterwards, so the lists serve one assembly.
int ClipBandAssemble(const POINT* points, const PathNodeType* types, int32_t count, BandCrossing* first,
                     int32_t firstCount, BandCrossing* second, int32_t secondCount, const int32_t* uncut,
                     int32_t uncutCount, POINT* outPoints, PathNodeType* outTypes, int32_t* outCount) {
    WorkBlock area(kBandAreaSize);
    if (!area.ok()) return 0;
    POINT* pts = area.at<POINT>(0);
    PathNodeType* tys = area.at<PathNodeType>(kBandAreaTypes);
    int32_t n = 0;
    auto isOpen = [](const BandCrossing& r) {
        // A crossing is open while a stretch of path inside the band still leaves it untraced, on
        // either side.
        return (r.insideBefore && !r.usedBefore) || (r.insideAfter && !r.usedAfter);
    };
    auto entry = [&](int32_t ref) { return GeoRefEntry(first, second, ref); };
    auto point = [&](const BandCrossing& r) { return PathPointOnSegment(points, types, r.node, r.t); };
    // Every step marks a used byte or moves along a line to a crossing that a next step marks.
    const int64_t stepLimit = 4 * (int64_t(firstCount) + secondCount) + 4;
    for (;;) {
        const int32_t start = FindStart(first, firstCount, second, secondCount, isOpen);
        if (start < 0) break;
        if (!Append(pts, tys, &n, point(*entry(start)), kBandFirst)) return 0;
        int32_t k = start;
        for (int64_t steps = 0;; ++steps) {
            if (steps > stepLimit) return 0;
            BandCrossing* K = entry(k);
            int32_t target;
            if (K->insideBefore && !K->usedBefore) {
                K->usedBefore = 1;
                target = K->previous;
                if (!ValidRef<BandCrossing>(target, firstCount, secondCount)) return 0;
                BandCrossing* T = entry(target);
                // The same stretch seen from its other end. Left unmarked, it would be traced a
                // second time from T.
                T->usedAfter = 1;
                // A target behind K in the same segment needs one piece. With K at 0.25 and T at
                // 0.75 the backward walk has to go round the subpath.
                const bool ok =
                    (T->node == K->node && T->t <= K->t)
                        ? PathEmitSegmentPiece(points, types, K->node, K->t, T->t, pts, tys, &n, 0)
                        : PathEmitBetween(points, types, count, K->node, T->node, K->node, K->t, T->t, pts,
                                          tys, &n, 0);
                if (!ok) return 0;
            } else if (!(K->insideAfter && !K->usedAfter)) {
                const bool secondList = GeoRefIsSecond(k);
                const int32_t listCount = secondList ? secondCount : firstCount;
                const int32_t index = GeoRefIndex(k);
                // Neighbours pair up from the list's start, 0 with 1 and 2 with 3, so an even
                // index searches upward and an odd one downward. From index 4 the search tries 5,
                // then 6.
                const int32_t step = ((index + 1) % 2 == 1) ? 1 : -1;
                int32_t at = index;
                for (;;) {
                    const int32_t ref = secondList ? (at | kGeoSecondTable) : at;
                    // K itself is neither open nor the start here, so the search moves on by at
                    // least one entry. Accepting the start is what lets a contour close.
                    if (ref == start || isOpen(*entry(ref))) break;
                    at += step;
                    if (at < 0 || at >= listCount) return 0;
                }
                target = secondList ? (at | kGeoSecondTable) : at;
                if (!Append(pts, tys, &n, point(*entry(target)), kBandLine)) return 0;
            } else {
                K->usedAfter = 1;
                target = K->next;
                if (!ValidRef<BandCrossing>(target, firstCount, secondCount)) return 0;
                BandCrossing* T = entry(target);
                T->usedBefore = 1;
                const bool ok =
                    (T->node == K->node && T->t >= K->t)
                        ? PathEmitSegmentPiece(points, types, K->node, K->t, T->t, pts, tys, &n, 1)
                        : PathEmitBetween(points, types, count, K->node, T->node, K->node, K->t, T->t, pts,
                                          tys, &n, 1);
                if (!ok) return 0;
            }
            k = target;
            if (k == start) {
                // The last node appended lies at the start crossing, so the contour is closed on
                // it.
                CloseLast(tys, n);
                break;
            }
        }
    }
    return FinishAssembly(points, types, count, uncut, uncutCount, pts, tys, n, outPoints, outTypes,
                          outCount);
}
