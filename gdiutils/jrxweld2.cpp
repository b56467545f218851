// Merging overlapping subpaths: orientations made to agree with nesting, the crossings of every
// pair of closed subpaths paired and filtered, and the contours of their union traced.
#include "weld-private.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace bandclip;
using namespace weld;

namespace {

// Merges overlapping closed subpaths into the contours of their union. WeldMergeSubpaths takes one
// Merge object through a fixed order: Prepare splits the path and reverses subpaths to fit their
// nesting, FindAll records the crossings, Pair gives each a twin in the other subpath's list and
// sorts the lists, DropUnpaired and DropNested thin them out, and Trace walks what is left. These
// steps share the lists in subs_, which are tied together by twin indexes, so a reordering must be
// followed by FixTwins.
struct WeldCrossing {
    double t;      // on this subpath's segment
    double otherT; // on the other subpath's segment
    // Being relative, it needs the subpath's start added before it can index the path arrays.
    int32_t node;  // segment end, relative to this subpath's start
    int32_t otherNode;
    int32_t other; // the other subpath
    // Not set by FindPair; it holds from Pair on, and goes stale whenever the other list is
    // reordered.
    int32_t twin;  // the same place in the other subpath's list
    // 1 where the trace leaves this subpath for the other, 0 where it comes onto this one; Pair
    // gives the twin the opposite value.
    int32_t direction;
    uint8_t used; // also the removal mark while filtering
};

struct WeldSubpath {
    std::unique_ptr<GrowList<WeldCrossing>> list;
    int32_t start = 0;
    int32_t count = 0;
    // 1 for an area of zero or more, 0 for a negative one; Prepare flips it along with the points.
    int orientation = 0;
    // Stays 0 for open subpaths and whenever keep_ is set, because the test is then not run.
    int inside = 0;
    bool closed = false;
};

// Works on the caller's arrays in place, since Prepare may reverse subpaths there; the traced
// result goes to separate arrays.
class Merge {
  public:
    Merge(POINT* points, PathNodeType* types, int32_t count, int key, int keepOrientation)
        : points_(points), types_(types), count_(count), key_(key), keep_(keepOrientation) {}

    bool Prepare() {
        const int32_t n = PathCountSubpaths(types_, count_);
        subs_.resize(size_t(n));
        int32_t k = 0;
        for (int32_t i = 0; i < count_ && k < n; ++i)
            if (Kind(types_[i]) == kKindStart) subs_[size_t(k++)].start = i;
        for (int32_t k2 = 0; k2 < n; ++k2) {
            WeldSubpath& s = subs_[size_t(k2)];
            // A subpath reaches to the next start node, and the last one to the end of the path.
            s.count = (k2 + 1 < n ? subs_[size_t(k2 + 1)].start : count_) - s.start;
            s.closed = types_[s.start] & kNodeClose;
            s.orientation = GeoPolygonArea(&points_[s.start], s.count) >= 0;
            s.list = std::make_unique<GrowList<WeldCrossing>>(32);
            if (!s.list->Reserve(32)) return false;
            if (keep_ || !s.closed) continue;
            // The first and the middle node must both lie inside; with either one outside, the
            // subpath counts as outer.
            s.inside = GeoPointInPath(points_, types_, count_, s.start, 0) &&
                       GeoPointInPath(points_, types_, count_, s.start, s.count / 2);
            // Outer subpaths must run the key_ way and inner ones against it. With key_ 1, an
            // outer subpath of orientation 0 is reversed, and so is an inner one of orientation 1.
            if ((!s.inside && s.orientation != key_) || (s.inside && s.orientation == key_)) {
                PathReverseSubpath(&points_[s.start], &types_[s.start], s.count);
                s.orientation = !s.orientation;
            }
        }
        return true;
    }

    bool FindAll() {
        // A pair is searched once, lower index first, so until Pair runs a crossing is recorded
        // only in the lower subpath's list. Open subpaths take no part.
        for (size_t i = 0; i < subs_.size(); ++i)
            for (size_t j = i + 1; j < subs_.size(); ++j)
                if (subs_[i].closed && subs_[j].closed && !FindPair(int32_t(i), int32_t(j))) return false;
        return true;
    }

    // Every record gets its twin in the other list; then each list is sorted along its subpath.
    bool Pair() {
        // Sizes are noted before twins are added. A twin goes into a later list, and without these
        // limits it would be met there and twinned again.
        std::vector<int32_t> found(subs_.size());
        for (size_t i = 0; i < subs_.size(); ++i)
            found[i] = subs_[i].list->size();
        for (size_t i = 0; i < subs_.size(); ++i) {
            GrowList<WeldCrossing>& list = *subs_[i].list;
            for (int32_t r = 0; r < found[i]; ++r) {
                WeldCrossing twin = list[r];
                std::swap(twin.t, twin.otherT);
                std::swap(twin.node, twin.otherNode);
                twin.other = int32_t(i);
                twin.twin = r;
                twin.direction = !list[r].direction;
                twin.used = 0;
                GrowList<WeldCrossing>& other = *subs_[size_t(list[r].other)].list;
                if (!other.Add(twin)) return false;
                list[r].twin = other.size() - 1;
            }
        }
        // Twins point into other lists, so all lists are sorted first and the indexes are then
        // mapped in one go.
        std::vector<std::vector<int32_t>> moved(subs_.size());
        for (size_t i = 0; i < subs_.size(); ++i) {
            GrowList<WeldCrossing>& list = *subs_[i].list;
            std::vector<int32_t> order(size_t(list.size()));
            for (int32_t r = 0; r < list.size(); ++r)
                order[size_t(r)] = r;
            std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
                return list[a].node != list[b].node ? list[a].node < list[b].node : list[a].t < list[b].t;
            });
            Reorder(int32_t(i), order, moved);
        }
        FixTwins(moved);
        return true;
    }

    void DropUnpaired() {
        bool any = false;
        for (WeldSubpath& s : subs_) {
            GrowList<WeldCrossing>& list = *s.list;
            const int32_t n = list.size();
            // Two closed contours cross an even number of times, so a crossing alone in its list
            // cannot be part of a union outline.
            if (n == 1) {
                Mark(list[0]);
                any = true;
                continue;
            }
            for (int32_t r = 0; r < n; ++r) {
                if (list[r].used) continue;
                int32_t q = -1;
                // Looks round the ring for the next live crossing with the same subpath, passing
                // over records already marked, also those marked from the other side.
                for (int32_t step = 1; step < n; ++step) {
                    const int32_t c = (r + step) % n;
                    if (!list[c].used && list[c].other == list[r].other) {
                        q = c;
                        break;
                    }
                }
                if (q < 0) {
                    Mark(list[r]);
                    any = true;
                } else if (list[q].direction == list[r].direction) {
                    // Crossings with one subpath should alternate in direction, so of two alike in
                    // a row one goes. It is the later one unless r alone sits at the start of its
                    // segment: r.t = 0.001 with q.t = 0.4 drops r, while r.t = 0.5 drops q.
                    Mark(list[q].t < 0.003 || list[r].t >= 0.003 ? list[q] : list[r]);
                    any = true;
                }
            }
        }
        // Records are removed only after every list is done, because the marks and twins above
        // rely on fixed positions.
        if (any) Compact();
    }

    void DropNested() {
        for (WeldSubpath& s : subs_) {
            GrowList<WeldCrossing>& list = *s.list;
            const int32_t n = list.size();
            // Nesting needs one pair inside another, so at least four records.
            if (n < 4) continue;
            // Trace emits the stretch from a 0 record to the next 1 record; the stretch from a 1
            // to its matching 0 is covered, and crossings within it are not on the outline. With
            // directions 0 1 1 0 0 1, a is 0 and b is 1, the depth goes 2, 1, 0 and e becomes 4,
            // so records 2 and 3 are marked and 0 1 0 1 remains.
            for (int32_t index = 0; index < n;) {
                int32_t a = index;
                while (a < n && (list[a].direction != 0 || list[a].used))
                    ++a;
                if (a >= n) break;
                const int32_t resume = a + 1;
                int32_t b = -1;
                for (int32_t step = 1; step < n; ++step)
                    if (!list[(a + step) % n].used) {
                        b = (a + step) % n;
                        break;
                    }
                if (b < 0 || list[b].direction == 0) {
                    index = resume;
                    continue;
                }
                int32_t depth = 1, e = b;
                for (int32_t steps = 0; depth != 0; ++steps) {
                    // Directions that do not balance would keep the walk going round the ring, so
                    // it ends after n steps with e at 0.
                    if (steps > n) {
                        e = 0;
                        break;
                    }
                    e = (e + 1) % n;
                    depth += list[e].direction ? 1 : -1;
                }
                for (int32_t m = (b + 1) % n; m != e; m = (m + 1) % n)
                    Mark(list[m]);
                index = resume;
            }
        }
        Compact();
    }

    // Traces the union's contours into the work area, then the subpaths without crossings.
    bool Trace(POINT* pts, PathNodeType* tys, int32_t* n) {
        for (;;) {
            int32_t p0Sub = -1, p0 = -1;
            // A contour begins at a direction 1 record, because the walk below switches to the
            // other subpath at once.
            for (size_t i = 0; i < subs_.size() && p0 < 0; ++i)
                for (int32_t r = 0; r < subs_[i].list->size(); ++r)
                    if (!(*subs_[i].list)[r].used && (*subs_[i].list)[r].direction == 1) {
                        p0Sub = int32_t(i);
                        p0 = r;
                        break;
                    }
            if (p0 < 0) break;
            const int32_t first = *n;
            const WeldCrossing& start = (*subs_[size_t(p0Sub)].list)[p0];
            if (!Append(pts, tys, n, Point(p0Sub, start.node, start.t), kBandFirst)) return false;
            const int32_t twinSub = start.other, twinIndex = start.twin;
            int32_t pSub = p0Sub, p = p0;
            // Each step switches to the twin's subpath and follows it to the next crossing. Two
            // shapes that cross at two places take two steps: along the second shape to the other
            // crossing, then along the first shape back to the start.
            for (int64_t guard = 0;; ++guard) {
                if (guard > 2 * TotalRecords() + 2) return false;
                WeldCrossing& P = (*subs_[size_t(pSub)].list)[p];
                P.used = 1;
                const int32_t sSub = P.other;
                GrowList<WeldCrossing>& other = *subs_[size_t(sSub)].list;
                WeldCrossing& S = other[P.twin];
                // Both sides of the place are used up, so that no later contour passes through it
                // from the other list.
                S.used = 1;
                const int32_t next = (P.twin + 1) % other.size();
                const WeldCrossing& N = other[next];
                const int32_t base = subs_[size_t(sSub)].start;
                bool ok;
                // A step forward within one segment is one piece; if N lies before S on it, the
                // way leads round the subpath and needs the other branch.
                if (S.node == N.node && N.t >= S.t) {
                    ok = PathEmitSegmentPiece(points_, types_, base + S.node, S.t, N.t, pts, tys, n, 1);
                } else {
                    ok = PathEmitBetween(points_, types_, count_, base + S.node, base + N.node, base + S.node,
                                         S.t, N.t, pts, tys, n, 1);
                    DropDegenerateTail(pts, tys, first, n);
                }
                if (!ok) return false;
                pSub = sSub;
                p = next;
                // The start is known under two names, its own record and its twin, and either one
                // ends the contour.
                if ((pSub == p0Sub && p == p0) || (pSub == twinSub && p == twinIndex)) break;
            }
            // Makes the contour close exactly, whatever rounding the last position brought.
            pts[*n - 1] = pts[first];
            CloseLast(tys, *n);
        }
        for (const WeldSubpath& s : subs_) {
            // An empty list means that nothing was found or everything was dropped. Such subpaths,
            // open ones included, are copied whole.
            if (s.list->size() != 0) continue;
            for (int32_t i = 0; i < s.count; ++i)
                if (!Append(pts, tys, n, points_[s.start + i], types_[s.start + i])) return false;
        }
        return true;
    }

  private:
    POINT Point(int32_t sub, int32_t node, double t) const {
        return PathPointOnSegment(points_, types_, subs_[size_t(sub)].start + node, t);
    }

    int64_t TotalRecords() const {
        int64_t n = 0;
        for (const WeldSubpath& s : subs_)
            n += s.list->size();
        return n;
    }

    bool FindPair(int32_t i, int32_t j) {
        const WeldSubpath& si = subs_[size_t(i)];
        const WeldSubpath& sj = subs_[size_t(j)];
        const int32_t ei = si.start + si.count, ej = sj.start + sj.count;
        // With a key of 0 or 1 this can be true only when keep_ is set, as Prepare has otherwise
        // turned the outer subpaths the key_ way. The recorded direction is then flipped instead
        // of the points.
        const bool invert = (si.orientation != key_ && !si.inside) || (sj.orientation != key_ && !sj.inside);
        for (int32_t s = PathNextSegmentEnd(types_, si.start + 1, ei); s < ei;
             s = PathNextSegmentEnd(types_, s + 1, ei)) {
            const SegmentPieces S(points_, types_, s);
            for (int32_t t = PathNextSegmentEnd(types_, sj.start + 1, ej); t < ej;
                 t = PathNextSegmentEnd(types_, t + 1, ej)) {
                const SegmentPieces T(points_, types_, t);
                if (!BoxesMeet(S.box, T.box)) continue;
                for (int32_t k = 1; k <= S.count; ++k) {
                    for (int32_t l = 1; l <= T.count; ++l) {
                        // The box of a whole curve is loose, so its pieces are tested singly
                        // before the crossing is computed.
                        if (T.count > 1 && !BoxesMeet(PointsBox(&T.points[l - 1], 2), S.box)) continue;
                        const POINT* a = &S.points[k - 1];
                        const POINT* b = &T.points[l - 1];
                        POINT at{};
                        double ta = 0, tb = 0;
                        int32_t kind = 0;
                        const uint16_t flags = GeoSegmentCross(a, b, &at);
                        if (!GeoCrossingParams(a, b, &at, &ta, &tb, flags, &kind)) continue;
                        WeldCrossing r{};
                        // Piece number and position on it become one position on the segment: with
                        // S.count = 8, k = 3 and ta = 0.5, t is 2.5 / 8 = 0.3125.
                        r.t = ((k - 1) + ta) / S.count;
                        r.otherT = ((l - 1) + tb) / T.count;
                        r.node = s - si.start;
                        r.otherNode = t - sj.start;
                        r.other = j;
                        const int sign = GeoCrossSign(a, b);
                        // A sign of 0 gives direction 0 with either key, before any flip.
                        r.direction = (sign == 1 && key_ == 1) || (sign == -1 && key_ == 0);
                        if (invert) r.direction = !r.direction;
                        // A collinear meeting at the end of a segment is left out, because that
                        // node also belongs to the next segment.
                        if (flags == kGeoCollinear && r.t >= 0.997) continue;
                        if (!subs_[size_t(i)].list->Add(r)) return false;
                    }
                }
            }
        }
        return true;
    }

    // Marks both sides of the crossing. Compact depends on this: a survivor whose twin was removed
    // would get the index -1.
    void Mark(WeldCrossing& r) {
        r.used = 1;
        (*subs_[size_t(r.other)].list)[r.twin].used = 1;
    }

    // Puts list i in the given order, noting where each record went.
    void Reorder(int32_t i, const std::vector<int32_t>& order, std::vector<std::vector<int32_t>>& moved) {
        GrowList<WeldCrossing>& list = *subs_[size_t(i)].list;
        // Reads from a copy, since the list is overwritten as it is rebuilt. With three records
        // and order {2, 0}, the list becomes old 2, old 0, moved becomes {1, -1, 0}, and the list
        // shrinks to two.
        std::vector<WeldCrossing> copy(list.data(), list.data() + list.size());
        moved[size_t(i)].assign(copy.size(), -1);
        for (size_t k = 0; k < order.size(); ++k) {
            list[int32_t(k)] = copy[size_t(order[k])];
            moved[size_t(i)][size_t(order[k])] = int32_t(k);
        }
        list.resize(int32_t(order.size()));
    }

    void FixTwins(const std::vector<std::vector<int32_t>>& moved) {
        for (WeldSubpath& s : subs_)
            for (int32_t r = 0; r < s.list->size(); ++r) {
                WeldCrossing& c = (*s.list)[r];
                c.twin = moved[size_t(c.other)][size_t(c.twin)];
            }
    }

    // Removes every marked record (its twin is marked too).
    void Compact() {
        std::vector<std::vector<int32_t>> moved(subs_.size());
        for (size_t i = 0; i < subs_.size(); ++i) {
            GrowList<WeldCrossing>& list = *subs_[i].list;
            // Holds the survivors in their present order, so the lists stay sorted along their
            // subpaths.
            std::vector<int32_t> order;
            for (int32_t r = 0; r < list.size(); ++r)
                if (!list[r].used) order.push_back(r);
            Reorder(int32_t(i), order, moved);
        }
        FixTwins(moved);
    }

    // Drops trailing nodes that repeat the point before them.
    static void DropDegenerateTail(const POINT* pts, PathNodeType* tys, int32_t first, int32_t* n) {
        auto same = [&](int32_t a, int32_t b) { return pts[a].x == pts[b].x && pts[a].y == pts[b].y; };
        // Stops before the contour's first node. A line goes when it has no length, a curve only
        // when its end, both controls and the point before it coincide; then its three nodes go
        // together.
        while (*n - first > 1 && same(*n - 1, *n - 2)) {
            if (Kind(tys[*n - 1]) == kKindLine) {
                --*n;
            } else if (Kind(tys[*n - 1]) == kKindCurve && *n - first > 4 && same(*n - 3, *n - 1) &&
                       same(*n - 4, *n - 1)) {
                *n -= 3;
            } else {
                break;
            }
        }
    }

    POINT* points_;
    PathNodeType* types_;
    int32_t count_;
    int key_;
    int keep_;
    std::vector<WeldSubpath> subs_;
};

} // namespace

// Returns from itself if a segment ends there, and count if none follows. A from beyond count
// comes back unchanged, so callers test for less than count, not for equality.
int32_t PathNextSegmentEnd(const PathNodeType* types, int32_t from, int32_t count) {
    while (from < count && Kind(types[from]) != kKindLine && Kind(types[from]) != kKindCurve)
        ++from;
    return from;
}

int GeoCrossSign(const POINT* a, const POINT* b) {
    // Widened to 64 bits before subtracting, since the difference of two far-apart coordinates can
    // exceed 32 bits.
    const double v = GeoCross(int64_t(a[1].x) - a[0].x, int64_t(a[1].y) - a[0].y, int64_t(b[1].x) - b[0].x,
                              int64_t(b[1].y) - b[0].y);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

int32_t PathCountSubpaths(const PathNodeType* types, int32_t count) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        if (Kind(types[i]) == kKindStart) ++n;
    return n;
}

void PathReverseSubpath(POINT* points, PathNodeType* types, int32_t count) {
    if (count < 2) return;
    const PathNodeType a = types[0];
    int32_t previousEnd = 0;
    // A node's kind describes the segment arriving at it, so in reverse each kind must move to the
    // segment's other end. Start, line, control, control, curve becomes line, curve, control,
    // control, start here, and the reversal below gives start, control, control, curve, line.
    for (int32_t k = 1; k < count; ++k) {
        const int kind = Kind(types[k]);
        if (kind != kKindLine && kind != kKindCurve) continue;
        types[previousEnd] =
            static_cast<PathNodeType>((types[previousEnd] & 0x3F) | (types[k] & kNodeKindMask));
        previousEnd = k;
    }
    types[previousEnd] = static_cast<PathNodeType>((types[previousEnd] & 0x3F) | (a & kNodeKindMask));
    std::reverse(points, points + count);
    std::reverse(types, types + count);
    const PathNodeType bits = kNodeClose | kNodeWantsClose;
    // The closing bits belong to positions, not to points: those of the old last node, now at the
    // front, go to the new last node, and the new first node takes over the old first node's
    // flags.
    types[count - 1] = static_cast<PathNodeType>((types[count - 1] & ~bits) | (types[0] & bits));
    types[0] = static_cast<PathNodeType>((types[0] & ~(kNodeClose | kNodeFigureEnd)) |
                                         (a & (kNodeClose | kNodeFigureEnd)) | kNodeWantsClose);
}

// Reverses subpaths within points and types, so the caller's input may change even on failure. The
// output arrays are written only after the whole trace has succeeded.
int WeldMergeSubpaths(POINT* points, PathNodeType* types, int32_t count, POINT* outPoints,
                      PathNodeType* outTypes, int32_t* outCount, int32_t outCapacity, int keyOrientation,
                      int keepOrientation, int* changed) {
    Merge merge(points, types, count, keyOrientation, keepOrientation);
    if (!merge.Prepare()) return 0;
    WaitCursorStep();
    if (!merge.FindAll() || !merge.Pair()) return 0;
    WaitCursorStep();
    // Runs before DropNested, whose depth count needs entries and exits that match up.
    merge.DropUnpaired();
    merge.DropNested();
    WaitCursorStep();
    WorkBlock area(kBandAreaSize);
    if (!area.ok()) return 0;
    POINT* pts = area.at<POINT>(0);
    PathNodeType* tys = area.at<PathNodeType>(kBandAreaTypes);
    int32_t n = 0;
    // The size is known only after tracing, so the capacity is tested here, before anything is
    // copied out.
    if (!merge.Trace(pts, tys, &n) || n > outCapacity) return 0;
    std::memcpy(outPoints, pts, sizeof(POINT) * size_t(n));
    std::memcpy(outTypes, tys, size_t(n));
    *outCount = n;
    if (changed) *changed = 1;
    return 1;
}
