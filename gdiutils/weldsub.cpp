// Outline subtraction: the part of a new path that an accumulated outline does not cover, as
// open pieces of its outline or as closed regions, and the union of the two.
#include "weld-private.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace bandclip;
using namespace weld;

namespace {

// Node limit that WeldClassifyPieces checks before each copy into the work area; Trace later
// appends whatever was stored there.
constexpr int32_t kWorkNodes = 32768;

// A view of a path that owns nothing. The count is fixed when the view is made, but the nodes are
// still the caller's arrays, so writing to those arrays changes what the view shows.
struct Path {
    const POINT* points;
    const PathNodeType* types;
    int32_t count;
};

// An out area and its capacity.
struct Out {
    POINT* points;
    PathNodeType* types;
    int32_t count;
    int32_t capacity;

    // Refuses at capacity and leaves count as it was, so nodes added earlier stay in place when a
    // caller gives up halfway.
    bool Add(POINT p, PathNodeType t) {
        if (count >= capacity) return false;
        points[count] = p;
        types[count] = t;
        ++count;
        return true;
    }
};

// The sample of a position: its point and the point's exact x.
struct Sample {
    POINT p;
    double x;
};

// For a line the x before rounding is kept: halfway from x 0 to x 5 is 2.5, which a whole-number
// point cannot hold, and the parity test compares against that value. A curve has only its rounded
// point, so its x is simply widened. A line needs a node before `node`, so `node` must be a
// segment end, not a subpath start.
Sample SampleAt(const Path& path, int32_t node, double t) {
    if (Kind(path.types[node]) == kKindCurve) {
        const POINT p = PathPointOnSegment(path.points, path.types, node, t);
        return {p, double(p.x)};
    }
    Sample s{};
    GeoSegmentPointAtExact(path.points[node - 1], path.points[node], t, &s.p, &s.x);
    return s;
}

// 1 inside, 0 outside, -1 on the outline.
int Test(const Path& y, const Sample& s) {
    int parity = 0;
    if (!PathPointParityExact(y.points, y.types, y.count, s.p, s.x, &parity)) return -1;
    return parity;
}

// One segment back from segment end m within the subpath [s, e], wrapping from the start to the
// last node.
int32_t StepBack(const PathNodeType* types, int32_t m, int32_t s, int32_t e) {
    // A curve ends three nodes after its predecessor, a line one. Landing on s gives e instead,
    // since a closed subpath's start and last node stand for the same corner: with s = 0, e = 4
    // and lines only, stepping back from 1 returns 4, not 0.
    m -= Kind(types[m]) == kKindCurve ? 3 : 1;
    return m <= s ? e : m;
}

// Lets WeldClassifyPieces run the same walk for either path by picking the A or the B fields of a
// record. The setters write the result for the piece that arrives at the crossing (before) or
// leaves it (after), in the path's own direction.
struct Side {
    int which; // 0 the outline, 1 the new path
    int32_t node(const PathCrossing& c) const { return which ? c.nodeB : c.nodeA; }
    double t(const PathCrossing& c) const { return which ? c.tB : c.tA; }
    int32_t next(const PathCrossing& c) const { return which ? c.nextB : c.nextA; }
    int32_t previous(const PathCrossing& c) const { return which ? c.previousB : c.previousA; }
    void SetBefore(PathCrossing& c, bool v) const { (which ? c.bBeforeInside : c.aBeforeInside) = v; }
    void SetAfter(PathCrossing& c, bool v) const { (which ? c.bAfterInside : c.aAfterInside) = v; }
};

// Walks path X from one crossing position to another, forward or backward, or takes the piece
// of one segment when the target lies ahead on it.
bool Follow(const Path& x, int32_t fromNode, double fromT, int32_t toNode, double toT, bool forward,
            POINT* pts, PathNodeType* tys, int32_t* n) {
    // Keeps more than three nodes free, enough for a curve piece, before anything is written.
    if (*n >= kBandMaxResult - 3) return false;
    // On a shared segment the order of the parameters decides. Going forward from 0.2 to 0.7 is
    // one piece of that segment, while from 0.7 to 0.2 the walk has to go round the rest of the
    // subpath.
    const bool ahead = fromNode == toNode && (forward ? toT >= fromT : toT <= fromT);
    if (ahead) return PathEmitSegmentPiece(x.points, x.types, fromNode, fromT, toT, pts, tys, n, forward);
    return PathEmitBetween(x.points, x.types, x.count, fromNode, toNode, fromNode, fromT, toT, pts, tys, n,
                           forward);
}

// The trace of the difference (union: false) between the new path and the outline.
bool Trace(const Path& outline, const Path& path, PathCrossing* list, int32_t count, const POINT* work,
           const PathNodeType* workTypes, int32_t workCount, Out* out, bool closedResult, bool unionTrace) {
    // Everything is collected in a separate area and copied out at the end. The union call passes
    // the outline arrays as the output while Follow still reads the outline from them, so writing
    // to out any earlier would destroy the input.
    WorkBlock area(kBandAreaSize);
    if (!area.ok()) return false;
    POINT* pts = area.at<POINT>(0);
    PathNodeType* tys = area.at<PathNodeType>(kBandAreaTypes);
    int32_t n = 0;
    // A crossing can still start a contour while one of the new path's pieces next to it is
    // unused. The inside flags describe the piece on one side of the crossing, and the piece
    // walked is the one on the other side, which lies outside the outline.
    auto open = [](const PathCrossing& c) {
        return (c.bAfterInside && !c.bAfterUsed) || (c.bBeforeInside && !c.bBeforeUsed);
    };
    // Counted over all contours together, so inconsistent links end in failure instead of an
    // endless walk. With 2 crossings the limit is 12 steps.
    int64_t steps = 0;
    for (;;) {
        int32_t start = -1;
        for (int32_t i = 0; i < count && start < 0; ++i)
            if (open(list[i])) start = i;
        if (start < 0) break;
        const int32_t first = n;
        // A closed contour begins with an ordinary first node. Open pieces begin with the marked
        // type, which is also given to the node that starts a new piece after a gap.
        const PathNodeType startType =
            closedResult || unionTrace ? PathNodeType(kBandFirst) : PathNodeType(kNodeWantsClose);
        if (!Append(pts, tys, &n,
                    PathPointOnSegment(path.points, path.types, list[start].nodeB, list[start].tB),
                    startType))
            return false;
        for (int32_t k = start;;) {
            if (++steps > 4 * int64_t(count) + 4) return false;
            PathCrossing& K = list[k];
            int32_t target;
            // The path was inside the outline before K, so it leaves at K and the piece after K is
            // uncovered: walk forward to the next crossing. This relies on the sides really
            // changing at K, which is why touches are dropped before classification.
            if (K.bBeforeInside && !K.bBeforeUsed) {
                K.bBeforeUsed = 1;
                target = K.nextB;
                if (target < 0 || target >= count) return false;
                // The same piece could also be walked backward from its far end. Marking it used
                // there keeps it from being traced twice.
                list[target].bAfterUsed = 1;
                if (!Follow(path, K.nodeB, K.tB, list[target].nodeB, list[target].tB, true, pts, tys, &n))
                    return false;
            } else if (!(K.bAfterInside && !K.bAfterUsed)) {
                // No unused piece of the new path remains at K, so the contour continues along the
                // outline. If the outline's piece before K is inside the new path, the difference
                // goes back over it and the union goes forward, away from it; with the piece after
                // K inside, both directions swap.
                bool forward;
                if (K.aBeforeInside) {
                    forward = unionTrace;
                } else if (K.aAfterInside) {
                    forward = !unionTrace;
                } else {
                    return false;
                }
                // The difference walks the outline where it lies inside the new path, the union
                // where it lies outside.
                target = forward ? K.nextA : K.previousA;
                if (target < 0 || target >= count) return false;
                const PathCrossing& T = list[target];
                if (closedResult || unionTrace) {
                    if (!Follow(outline, K.nodeA, K.tA, T.nodeA, T.tA, forward, pts, tys, &n)) return false;
                } else {
                    // The results of the two appends below are not looked at, so the room is
                    // checked first.
                    if (n >= kBandMaxResult - 3) return false;
                    // For open pieces the outline's stretch is left out: the current piece ends at
                    // K and a new one starts at T.
                    Append(pts, tys, &n, PathPointOnSegment(outline.points, outline.types, K.nodeA, K.tA),
                           kBandLine);
                    Append(pts, tys, &n, PathPointOnSegment(outline.points, outline.types, T.nodeA, T.tA),
                           kNodeWantsClose);
                }
            } else {
                // The mirror case: the path is inside after K, so the uncovered piece is the one
                // before K and is walked backward to the previous crossing, where it is marked
                // used as well.
                K.bAfterUsed = 1;
                target = K.previousB;
                if (target < 0 || target >= count) return false;
                list[target].bBeforeUsed = 1;
                if (!Follow(path, K.nodeB, K.tB, list[target].nodeB, list[target].tB, false, pts, tys, &n))
                    return false;
            }
            k = target;
            // The contour is complete once the walk is back at the crossing it started from. The
            // outer loop then looks for another crossing with an unused piece.
            if (k == start) {
                if (closedResult || unionTrace)
                    CloseLast(tys, n);
                else
                    tys[n - 1] = static_cast<PathNodeType>((tys[n - 1] & ~kNodeClose) | kNodeWantsClose);
                // The last point was reached along a different piece than the first, so it is
                // overwritten to make both ends identical.
                pts[n - 1] = pts[first];
                break;
            }
        }
    }
    // The subpaths that no crossing touches were set aside during classification and are added
    // unchanged.
    for (int32_t i = 0; i < workCount; ++i)
        if (!Append(pts, tys, &n, work[i], workTypes[i])) return false;
    // A result that is too long fails before anything is written, leaving out as it was.
    if (n > out->capacity) return false;
    std::memcpy(out->points, pts, sizeof(POINT) * size_t(n));
    std::memcpy(out->types, tys, size_t(n));
    out->count = n;
    return true;
}

// Measures curves by nine points on the halved curve, since control points can lie well outside
// it. A path without nodes gives an inverted box, minimum above maximum, which cannot contain
// anything.
GeoBox FlattenedBox(const Path& p) {
    GeoBox box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    auto add = [&](POINT q) {
        box.minX = std::min(box.minX, q.x);
        box.minY = std::min(box.minY, q.y);
        box.maxX = std::max(box.maxX, q.x);
        box.maxY = std::max(box.maxY, q.y);
    };
    for (int32_t i = 0; i < p.count; ++i) {
        const int kind = Kind(p.types[i]);
        if (kind == kKindStart || kind == kKindLine) {
            add(p.points[i]);
        } else if (kind == kKindCurve && i >= 3) {
            POINT flat[9];
            BezierHalve(&p.points[i - 3], flat, 8);
            for (const POINT& q : flat)
                add(q);
        }
    }
    return box;
}

// Appends the subpath [s, e] of p to out.
bool CopySubpath(const Path& p, int32_t s, int32_t e, Out* out) {
    // An empty range, such as 0 to -1 for a path without nodes, copies nothing and succeeds.
    for (int32_t i = s; i <= e; ++i)
        if (!out->Add(p.points[i], p.types[i])) return false;
    return true;
}

// Every subpath of the outline (any kind of subpath) with the given test.
template <typename Pick> bool AppendOutlineSubpaths(const Path& outline, Out* out, Pick pick) {
    // A subpath runs up to the node before the next start node, whether or not it is closed. pick
    // receives its first and last index.
    for (int32_t s = 0; s < outline.count;) {
        int32_t e = s;
        while (e + 1 < outline.count && Kind(outline.types[e + 1]) != kKindStart)
            ++e;
        if (pick(s, e) && !CopySubpath(outline, s, e, out)) return false;
        s = e + 1;
    }
    return true;
}

} // namespace

void GeoSegmentPointAtExact(POINT start, POINT end, double t, POINT* out, double* x) {
    // t is passed by address, so x is computed afterwards from the value the call leaves in it.
    // Widening to double first keeps the subtraction from overflowing: from 10 to 13 at 0.5 gives
    // 11.5.
    GeoSegmentPointAt(start, end, &t, out);
    *x = start.x + t * (double(end.x) - start.x);
}

int PathPointParityExact(const POINT* points, const PathNodeType* types, int32_t count, POINT p, double x,
                         int* parity) {
    ParityCounter counter{p};
    counter.exact = true;
    counter.exactX = x;
    bool onPath = false;
    // The visitor cannot be stopped, so once the point is found on the path the loop condition
    // makes the remaining subpaths do nothing.
    ForEachClosedSubpath(points, types, count, [&](int32_t s, int32_t e) {
        for (int32_t j = s + 1; j <= e && !onPath; ++j) {
            const int kind = Kind(types[j]);
            if (kind == kKindLine)
                onPath = !counter.Segment(points[j - 1], points[j]);
            else if (kind == kKindCurve && j - 3 >= s)
                onPath = !counter.Curve(&points[j - 3]);
        }
    });
    // parity is not written in this case; callers have to check the return value first.
    if (onPath) return 0;
    *parity = counter.Parity();
    return 1;
}

int WeldClassifyPieces(const POINT* xPoints, const PathNodeType* xTypes, int32_t xCount, const POINT* yPoints,
                       const PathNodeType* yTypes, int32_t yCount, PathCrossing* list, int32_t count,
                       POINT* work, PathNodeType* workTypes, int32_t* workCount, int side) {
    const Path x{xPoints, xTypes, xCount}, y{yPoints, yTypes, yCount};
    const Side on{side};
    bool ok = true;
    ForEachClosedSubpath(xPoints, xTypes, xCount, [&](int32_t s, int32_t e) {
        if (!ok) return;
        int32_t head = -1;
        // Any crossing on the subpath will do as a start, because the links lead round to it
        // again.
        for (int32_t i = 0; i < count && head < 0; ++i)
            if (on.node(list[i]) >= s && on.node(list[i]) <= e) head = i;
        // A subpath without crossings has no pieces to classify and goes whole to the work area.
        if (head < 0) {
            for (int32_t i = s; i <= e && ok; ++i) {
                if (*workCount >= kWorkNodes) {
                    ok = false;
                    break;
                }
                work[*workCount] = xPoints[i];
                workTypes[*workCount] = xTypes[i];
                ++*workCount;
            }
            return;
        }
        int32_t p = head;
        for (int32_t visited = 0; visited <= count; ++visited) {
            PathCrossing& P = list[p];
            // Each round handles the piece between R and P, where R is the crossing just before P.
            // One sample decides for the whole piece, since the other path does not cross it in
            // between.
            const int32_t r = on.previous(P);
            if (r < 0 || r >= count) {
                ok = false;
                return;
            }
            PathCrossing& R = list[r];
            const int32_t nP = on.node(P), nR = on.node(R);
            const double tP = on.t(P), tR = on.t(R);
            int inside = -1;
            // Both crossings lie on one segment in path order, so the middle parameter is between
            // them.
            if (nR == nP && tP > tR) {
                inside = Test(y, SampleAt(x, nP, (tP + tR) / 2));
            } else {
                int32_t m = nP;
                if (tP == 1.0) m = std::min(m + (Kind(xTypes[nP]) == kKindCurve ? 3 : 1), e);
                // At 0 the crossing sits on the segment's start node. One extra step back is
                // needed, as that node would be the crossing itself.
                if (tP == 0.0) m = StepBack(xTypes, m, s, e);
                m = StepBack(xTypes, m, s, e);
                if (m == nR) {
                    // R lies on the segment just before P's, and the sample is placed on one of
                    // the two by their parameters. With tR = 0.8 and tP = 0.6, v is 0.4 on P's
                    // segment; with tR = 0.5 and tP = 0.2, v is -0.3, so 0.7 on R's segment. Both
                    // fall between the crossings.
                    const double v = tP - (1 - tR);
                    inside = v < 0 ? Test(y, SampleAt(x, nR, v + 1)) : Test(y, SampleAt(x, nP, v));
                } else {
                    // With whole segments in between, their nodes are tested from P back towards R
                    // until one is not on the other outline.
                    for (int32_t tries = 0; m != nR && m >= 0 && tries <= e - s && inside < 0; ++tries) {
                        inside = Test(y, Sample{xPoints[m], double(xPoints[m].x)});
                        m = StepBack(xTypes, m, s, e);
                    }
                }
            }
            // Stored at both ends, so Trace can read the piece from either crossing. A piece whose
            // samples all lay on the outline stays at -1 and counts as not inside.
            on.SetBefore(P, inside == 1);
            on.SetAfter(R, inside == 1);
            p = on.next(P);
            if (p < 0 || p >= count) {
                ok = false;
                return;
            }
            if (p == head) break;
        }
    });
    return ok ? 1 : 0;
}

int WeldClassifyBoth(const POINT* outlinePoints, const PathNodeType* outlineTypes, int32_t outlineCount,
                     const POINT* pathPoints, const PathNodeType* pathTypes, int32_t pathCount,
                     PathCrossing* list, int32_t count, POINT* work, PathNodeType* workTypes,
                     int32_t* workCount, int keepOutline) {
    // The links must exist first, as WeldClassifyPieces moves only along next and previous.
    PathLinkPairCrossings(pathPoints, pathTypes, pathCount, list, count, 1);
    PathLinkPairCrossings(outlinePoints, outlineTypes, outlineCount, list, count, 0);
    *workCount = 0;
    if (!WeldClassifyPieces(outlinePoints, outlineTypes, outlineCount, pathPoints, pathTypes, pathCount, list,
                            count, work, workTypes, workCount, 0))
        return 0;
    // Discards the outline's uncrossed subpaths; the second pass then fills the work area from its
    // beginning.
    if (!keepOutline) *workCount = 0;
    return WeldClassifyPieces(pathPoints, pathTypes, pathCount, outlinePoints, outlineTypes, outlineCount,
                              list, count, work, workTypes, workCount, 1);
}

int WeldSubtractOutline(POINT* outlinePoints, PathNodeType* outlineTypes, int32_t* outlineCount,
                        int32_t outlineCapacity, const POINT* points, const PathNodeType* types,
                        int32_t count, POINT* outPoints, PathNodeType* outTypes, int32_t* outCount,
                        int32_t outCapacity, int add, int closedResult) {
    WorkBlock crossings(kBandMaxCrossings * int32_t(sizeof(PathCrossing)));
    WorkBlock area(kBandAreaSize);
    if (!crossings.ok() || !area.ok()) return 0;
    PathCrossing* list = crossings.at<PathCrossing>(0);
    POINT* work = area.at<POINT>(0);
    PathNodeType* workTypes = area.at<PathNodeType>(kBandAreaTypes);
    const Path outline{outlinePoints, outlineTypes, *outlineCount}, path{points, types, count};
    int32_t n = 0;
    if (outline.count > 0 &&
        !PathPairCrossings(outline.points, outline.types, outline.count, points, types, count, list, &n))
        return 0;
    // Trace expects the sides to change at each crossing, which a mere touch does not do. This can
    // empty the list, and the paths are then handled as not crossing.
    if (n > 0) GeoDropTouchings(outline.points, outline.types, outline.count, points, types, count, list, &n);
    Out out{outPoints, outTypes, 0, outCapacity};
    if (n == 0) {
        int inside = 0;
        // Without crossings the first node decides for the new path. If it is inside the outline
        // nothing is left over, and the outline stays as it is even with add. A node exactly on
        // the outline does not count as inside.
        if (outline.count > 0 && count > 0 &&
            GeoPointInNodePath(outline.points, outline.types, outline.count, points[0], &inside) && inside) {
            *outCount = 0;
            return 1;
        }
        if (!CopySubpath(path, 0, count - 1, &out)) return 0;
        // Outline subpaths that start inside the new path are added as the holes of the closed
        // result.
        if (closedResult && !AppendOutlineSubpaths(outline, &out, [&](int32_t s, int32_t) {
                int holeInside = 0;
                return GeoPointInNodePath(points, types, count, outline.points[s], &holeInside) && holeInside;
            }))
            return 0;
        *outCount = out.count;
        if (add) {
            // The appended nodes go behind outline.count, so the existing outline is not
            // disturbed.
            if (*outlineCount + count > outlineCapacity) return 0;
            std::memcpy(outlinePoints + *outlineCount, points, sizeof(POINT) * size_t(count));
            std::memcpy(outlineTypes + *outlineCount, types, size_t(count));
            *outlineCount += count;
        }
        return 1;
    }
    int32_t workCount = 0;
    if (!WeldClassifyBoth(outline.points, outline.types, outline.count, points, types, count, list, n, work,
                          workTypes, &workCount, 0))
        return 0;
    if (!Trace(outline, path, list, n, work, workTypes, workCount, &out, closedResult != 0, false)) return 0;
    if (closedResult) {
        const GeoBox box = FlattenedBox(path);
        if (!AppendOutlineSubpaths(outline, &out, [&](int32_t s, int32_t e) {
                const GeoBox sub = FlattenedBox(Path{&outline.points[s], &outline.types[s], e - s + 1});
                // The comparisons are strict: a subpath whose box shares an edge with the new
                // path's box is not added.
                return box.minX < sub.minX && box.minY < sub.minY && sub.maxX < box.maxX &&
                       sub.maxY < box.maxY;
            }))
            return 0;
    }
    *outCount = out.count;
    if (add) {
        // The trace follows only the outline's subpaths that the new path crosses; the others
        // stay in the union unless the new path covers them. Kept aside before the trace writes
        // over the outline.
        std::vector<POINT> keptPoints;
        std::vector<PathNodeType> keptTypes;
        for (int32_t s = 0; s < outline.count;) {
            int32_t e = s;
            while (e + 1 < outline.count && Kind(outline.types[e + 1]) != kKindStart)
                ++e;
            bool crossed = false;
            for (int32_t i = 0; i < n && !crossed; ++i)
                crossed = list[i].nodeA >= s && list[i].nodeA <= e;
            int inside = 0;
            // A start point exactly on the new path does not count as covered, so that subpath is
            // kept.
            if (!crossed &&
                !(GeoPointInNodePath(points, types, count, outline.points[s], &inside) && inside)) {
                keptPoints.insert(keptPoints.end(), outline.points + s, outline.points + e + 1);
                keptTypes.insert(keptTypes.end(), outline.types + s, outline.types + e + 1);
            }
            s = e + 1;
        }
        // The first trace used up these marks. Without the reset the union would find no crossing
        // to start from; the inside flags and links still hold, as the geometry has not changed.
        for (int32_t i = 0; i < n; ++i)
            list[i].bAfterUsed = list[i].bBeforeUsed = 0;
        Out united{outlinePoints, outlineTypes, 0, outlineCapacity};
        if (!Trace(outline, path, list, n, work, workTypes, workCount, &united, true, true)) return 0;
        const int32_t kept = static_cast<int32_t>(keptPoints.size());
        // The kept subpaths go behind the traced contours, so both together have to fit.
        if (united.count + kept > outlineCapacity) return 0;
        if (kept) {
            std::memcpy(outlinePoints + united.count, keptPoints.data(), sizeof(POINT) * size_t(kept));
            std::memcpy(outlineTypes + united.count, keptTypes.data(), size_t(kept));
        }
        *outlineCount = united.count + kept;
    }
    return 1;
}
