// Welding: every subpath's self-crossings resolved into loops (the loops that only repeat
// covered area dropped), then the subpaths merged.
#include "weld-private.h"

#include <cmath>
#include <vector>

using namespace bandclip;
using namespace weld;

namespace {

// Cuts each subpath where it crosses itself, traces the pieces as separate loops, and gathers the
// results before the subpaths are merged. WeldPathWithAreas splits the path at its start nodes and
// sends each part through WeldSubpathLoops, which runs Find, Order and Trace in that order on one
// record list: Find fills it, Order doubles and sorts it, and Trace uses it up through the used
// marks. WeldAppendBlocks adds the new blocks to two accumulator blocks. With two or more subpaths
// these go to WeldMergeSubpaths; otherwise they are copied straight to the caller's arrays.
constexpr int32_t kSelfCrossings = 1024;
// At 8 bytes a point this is 32768 nodes, what fits below offset 0x40000 in Trace's work block;
// the types follow from there.
constexpr int32_t kLoopAreaPoints = 0x40000 / 8; // nodes of one subpath's traced loops

// One passage through a crossing: t1 is the position on the segment ending at node1, t2 that of
// the same place on the segment ending at node2. Order adds a mirrored record for the other
// passage.
struct SelfCrossing {
    double t1;
    double t2;
    int32_t node1; // node1 < node2 for the crossings found
    int32_t node2;
    // Index of the mirrored record, set by Order and mapped again after its sort.
    int32_t twin;
    uint8_t used;
};

// A run of nodes in Trace's work area; drop is decided for every loop before any node moves.
struct Loop {
    int32_t first;
    int32_t count;
    uint8_t drop;
};

// The traced loops of one subpath; its first block is reported when it cannot be had.
class LoopTable {
  public:
    ~LoopTable() {
        if (handle_) MemFreeHandle(&handle_);
    }
    bool Start() {
        void* address = nullptr;
        if (!MemAllocLockChecked(&handle_, &address, 32 * int32_t(sizeof(Loop)), "jrxweld1", 844))
            return false;
        loops_ = static_cast<Loop*>(address);
        capacity_ = 32;
        return true;
    }
    // Start must have succeeded first, since doubling a capacity of zero gives no room. Growth can
    // move the block, so a reference from operator[] must not be held across an Add.
    bool Add(const Loop& loop) {
        if (count_ == capacity_) {
            void* address = loops_;
            if (!MemReAllocLock(&handle_, &address, 2 * capacity_ * int32_t(sizeof(Loop)))) return false;
            loops_ = static_cast<Loop*>(address);
            capacity_ *= 2;
        }
        loops_[count_++] = loop;
        return true;
    }
    Loop& operator[](int32_t i) { return loops_[i]; }
    int32_t size() const { return count_; }

  private:
    MemHandle handle_ = 0;
    Loop* loops_ = nullptr;
    int32_t count_ = 0, capacity_ = 0;
};

// A new pair of blocks holding count points and types.
bool NewBlocks(const POINT* points, const PathNodeType* types, int32_t count, MemHandle* outPoints,
               MemHandle* outTypes) {
    *outPoints = MemAlloc(1, 0, std::max(count, 1) * int32_t(sizeof(POINT)));
    *outTypes = MemAlloc(1, 0, std::max(count, 1));
    void* p = *outPoints ? MemLock(*outPoints, 2) : nullptr;
    void* t = *outTypes ? MemLock(*outTypes, 2) : nullptr;
    // A failure of either block frees both, so the caller has nothing to clean up. On success the
    // caller owns the two handles.
    if (!p || !t) {
        MemFreeHandle(outPoints);
        MemFreeHandle(outTypes);
        return false;
    }
    std::memcpy(p, points, sizeof(POINT) * size_t(count));
    std::memcpy(t, types, size_t(count));
    return true;
}

class SubpathLoops {
  public:
    SubpathLoops(const POINT* points, const PathNodeType* types, int32_t count, int loopRemoval,
                 int orientation)
        : points_(points), types_(types), count_(count), removal_(loopRemoval), orientation_(orientation),
          closed_(count > 0 && (types[0] & kNodeClose)), records_(kSelfCrossings) {}

    // The crossings of the subpath with itself; open subpaths keep record 0 for their start.
    bool Find() {
        if (!records_.Reserve(kSelfCrossings)) return false;
        // Record 0 is held back for the start-to-end link that Order writes, so an open subpath's
        // crossings begin at index 1 and one fewer fits below the cap.
        if (!closed_) records_.resize(1);
        // Zeroed, it matches no real crossing, since segment ends here begin at node 1.
        SelfCrossing last{};
        for (int32_t s = PathNextSegmentEnd(types_, 1, count_); s < count_;
             s = PathNextSegmentEnd(types_, s + 1, count_)) {
            const int32_t afterS = PathNextSegmentEnd(types_, s + 1, count_);
            const bool sCurve = Kind(types_[s]) == kKindCurve;
            const POINT* sPoints = &points_[sCurve ? s - 3 : s - 1];
            const GeoBox sBox = PointsBox(sPoints, sCurve ? 4 : 2);
            POINT sFlat[33];
            const int32_t m = Flatten(s, sFlat);
            // The search starts two segments on, because neighbours share a node and would meet
            // there. Going only forward visits a pair once and gives node1 < node2. When s is the
            // last segment, afterS is count_ and the loop does not run.
            for (int32_t t = PathNextSegmentEnd(types_, afterS + 1, count_); t < count_;
                 t = PathNextSegmentEnd(types_, t + 1, count_)) {
                const bool tCurve = Kind(types_[t]) == kKindCurve;
                const POINT* tPoints = &points_[tCurve ? t - 3 : t - 1];
                if (!BoxesMeet(sBox, PointsBox(tPoints, tCurve ? 4 : 2))) continue;
                POINT tFlat[33];
                const int32_t mt = Flatten(t, tFlat);
                for (int32_t k = 1; k <= m; ++k) {
                    for (int32_t l = 1; l <= mt; ++l) {
                        if (tCurve && !BoxesMeet(PointsBox(&tFlat[l - 1], 2), sBox)) continue;
                        POINT at{};
                        double ta = 0, tb = 0;
                        int32_t kind = 0;
                        const uint16_t flags = GeoSegmentCross(&sFlat[k - 1], &tFlat[l - 1], &at);
                        if (!GeoCrossingParams(&sFlat[k - 1], &tFlat[l - 1], &at, &ta, &tb, flags, &kind))
                            continue;
                        // Chord number and position on the chord become one position on the whole
                        // segment: with m = 4, k = 3 and ta = 0.5, t1 is (2 + 0.5) / 4 = 0.625.
                        SelfCrossing r{((k - 1) + ta) / m, ((l - 1) + tb) / mt, s, t, 0, 0};
                        // A place at a node shared by two pieces can be found twice. When t is a
                        // line, the new record is compared with the last one kept, so 0.500 after
                        // 0.502 on the same segment is dropped. When t is a curve, just the exact
                        // hit at the end of s and the start of t is skipped.
                        const bool duplicate =
                            tCurve ? (r.t1 == 1.0 && r.t2 == 0.0)
                                   : ((std::fabs(r.t1 - last.t1) <= 0.003 && r.node1 == last.node1) ||
                                      (std::fabs(r.t2 - last.t2) <= 0.003 && r.node2 == last.node2));
                        if (duplicate) continue;
                        // Too many crossings fail the subpath as a whole; a partial list would
                        // link the wrong pieces in Trace.
                        if (records_.size() >= kSelfCrossings) return false;
                        records_.Add(r);
                        last = r;
                    }
                }
            }
        }
        found_ = records_.size() - (closed_ ? 0 : 1);
        return true;
    }

    int32_t found() const { return found_; }

    // Start record, twins, and the order along the subpath.
    bool Order() {
        int32_t n = found_;
        if (removal_ && n == 1) {
            if (!closed_) {
                // A lone crossing with loop removal gets no start-to-end link, so it takes over
                // the held-back slot.
                records_[0] = records_[1];
                records_.resize(1);
            }
        } else if (!closed_) {
            int32_t firstEnd = 1;
            // A leading curve has two control nodes, so its end is node 3.
            if (count_ > 3 && Kind(types_[1]) == kKindControl && Kind(types_[3]) == kKindCurve) firstEnd = 3;
            // Treats the two ends of an open subpath as one more crossing: position 0.0 on the
            // first segment is paired with 1.0 on the last. The trace begun at the start then
            // stops at the end, whose twin is the start.
            records_[0] = SelfCrossing{0.0, 1.0, firstEnd, count_ - 1, 0, 0};
            n += 1;
        }
        if (!records_.Reserve(2 * n)) return false;
        for (int32_t k = 0; k < n; ++k) {
            const SelfCrossing& r = records_[k];
            // Mirrored records go behind the n originals, so k and n + k are partners: with n = 3,
            // record 1 pairs with record 4.
            records_.Add(SelfCrossing{r.t2, r.t1, r.node2, r.node1, k, 0});
            records_[k].twin = n + k;
        }
        // By position along the subpath; the earlier record stays first on equal keys.
        const int32_t total = 2 * n;
        std::vector<int32_t> order(static_cast<size_t>(total));
        for (int32_t k = 0; k < total; ++k)
            order[size_t(k)] = k;
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            return records_[a].node1 != records_[b].node1 ? records_[a].node1 < records_[b].node1
                                                          : records_[a].t1 < records_[b].t1;
        });
        std::vector<SelfCrossing> copy(records_.data(), records_.data() + total);
        // The inverse of order, needed because twins still hold old indexes. If order is {2, 0,
        // 1}, moved is {1, 2, 0}, and a twin of 2 becomes 0.
        std::vector<int32_t> moved(static_cast<size_t>(total));
        for (int32_t k = 0; k < total; ++k)
            moved[size_t(order[size_t(k)])] = k;
        for (int32_t k = 0; k < total; ++k) {
            records_[k] = copy[size_t(order[size_t(k)])];
            records_[k].twin = moved[size_t(records_[k].twin)];
        }
        // The last record stands for the end of the open subpath. A loop begun there would run
        // from the end round to the start, so it counts as used already.
        if (!closed_ && !(removal_ && found_ == 1)) records_[total - 1].used = 1;
        return true;
    }

    // Traces the loops into new blocks.
    bool Trace(MemHandle* outPoints, MemHandle* outTypes, int32_t* outCount) {
        WorkBlock area(0x48000);
        if (!area.ok()) return false;
        POINT* pts = area.at<POINT>(0);
        PathNodeType* tys = area.at<PathNodeType>(0x40000);
        int32_t n = 0;
        LoopTable loops;
        if (removal_ && !loops.Start()) return false;
        const int32_t total = records_.size();
        const PathNodeType startType = closed_ ? PathNodeType(kBandFirst) : PathNodeType(kNodeWantsClose);
        // Each pass starts at the first unused record, walks to the next record along the subpath,
        // then jumps to that record's twin and so turns onto the other branch. A closed figure
        // eight has records 0 and 1, each the other's twin: the pass from 0 emits the piece 0 to 1
        // and is back at 0, and the pass from 1 emits the piece that wraps round to 0, which gives
        // the two lobes.
        for (;;) {
            int32_t r = 0;
            while (r < total && records_[r].used)
                ++r;
            if (r >= total) break;
            WaitCursorStep();
            const int32_t first = n;
            if (n >= kLoopAreaPoints - 1) return false;
            Append(pts, tys, &n, PositionPoint(points_, types_, records_[r].node1, records_[r].t1),
                   startType);
            records_[r].used = 1;
            int32_t k = r;
            for (int32_t guard = 0;; ++guard) {
                // A chain with more steps than there are records is not closing, so the trace
                // fails instead of running on.
                if (guard > total) return false;
                const int32_t next = (k + 1) % total;
                const SelfCrossing& K = records_[k];
                const SelfCrossing& N = records_[next];
                bool ok;
                // A forward step within one segment is a single piece. If N lies before K on the
                // same segment, the way leads round the rest of the subpath, so that case goes to
                // the other branch.
                if (K.node1 == N.node1 && K.t1 <= N.t1)
                    ok = n < kLoopAreaPoints - 1 &&
                         PathEmitSegmentPiece(points_, types_, K.node1, K.t1, N.t1, pts, tys, &n, 1);
                else
                    ok = PathEmitBetween(points_, types_, count_, K.node1, N.node1, K.node1, K.t1, N.t1, pts,
                                         tys, &n, 1);
                if (!ok || n > kLoopAreaPoints) return false;
                k = records_[next].twin;
                // The start record and its twin are the same place, so reaching either one closes
                // the loop.
                if (k == r || k == records_[r].twin) break;
                records_[k].used = 1;
            }
            // The last node may carry end bits from the source path; both are cleared so that just
            // the one fitting this subpath is set.
            PathNodeType& lastType = tys[n - 1];
            lastType = static_cast<PathNodeType>((lastType & ~(kNodeClose | kNodeWantsClose)) |
                                                 (closed_ ? kNodeClose : kNodeWantsClose));
            // The last point was worked out from another record's position and may round
            // differently, so the first point is copied over it. In an open subpath, the pass from
            // record 0 keeps its own end point.
            if (closed_ || r != 0) pts[n - 1] = pts[first];
            if (removal_ && !loops.Add(Loop{first, n - first, 0})) return false;
        }
        // Must wait until the last loop is traced, because the inside tests look at the whole
        // result.
        if (removal_) DropCoveredLoops(pts, tys, &n, loops);
        return NewBlocks(pts, tys, n, outPoints, outTypes) && (*outCount = n, true);
    }

  private:
    // Returns the number of chords, with flat holding one point more. A line is its own single
    // chord, so Find can treat both kinds alike.
    int32_t Flatten(int32_t j, POINT* flat) const {
        if (Kind(types_[j]) == kKindCurve)
            return BezierHalve(&points_[j - 3], flat, BezierPieceCount(nullptr, &points_[j - 3]));
        flat[0] = points_[j - 1];
        flat[1] = points_[j];
        return 1;
    }

    void DropCoveredLoops(POINT* pts, PathNodeType* tys, int32_t* n, LoopTable& loops) {
        for (int32_t i = 0; i < loops.size(); ++i) {
            Loop& loop = loops[i];
            // Two sample nodes must both test inside before the loop counts as inside. With
            // orientation_ 1, an outer loop of positive area stays and a negative one goes; an
            // inner loop of positive area goes, while a negative one stays as a hole.
            int inside = GeoPointInPath(pts, tys, *n, loop.first, 1);
            if (inside) inside = GeoPointInPath(pts, tys, *n, loop.first, loop.count / 2);
            const bool positive = GeoPolygonArea(&pts[loop.first], loop.count) > 0;
            loop.drop = inside ? positive == bool(orientation_) : positive != bool(orientation_);
        }
        // Kept loops are packed to the front. The target never passes loop.first, so going upward
        // overwrites no loop still to be moved, and memmove allows for overlap within one loop.
        int32_t to = 0;
        for (int32_t i = 0; i < loops.size(); ++i) {
            const Loop& loop = loops[i];
            if (loop.drop) continue;
            std::memmove(&pts[to], &pts[loop.first], sizeof(POINT) * size_t(loop.count));
            std::memmove(&tys[to], &tys[loop.first], size_t(loop.count));
            to += loop.count;
        }
        *n = to;
    }

    const POINT* points_;
    const PathNodeType* types_;
    int32_t count_;
    int removal_;
    int orientation_;
    bool closed_;
    GrowList<SelfCrossing> records_;
    int32_t found_ = 0;
};

} // namespace

// On success the caller owns both new blocks, even when nothing crossed and they are plain copies.
// changed is written only when loops were traced, so the caller must preset it.
int WeldSubpathLoops(const POINT* points, const PathNodeType* types, int32_t count, MemHandle* outPoints,
                     MemHandle* outTypes, int32_t* outCount, int loopRemoval, int orientation, int* changed) {
    SubpathLoops loops(points, types, count, loopRemoval, orientation);
    WaitCursorStep();
    if (!loops.Find()) return 0;
    if (loops.found() == 0) {
        if (!NewBlocks(points, types, count, outPoints, outTypes)) return 0;
        *outCount = count;
        return 1;
    }
    if (!loops.Order() || !loops.Trace(outPoints, outTypes, outCount)) return 0;
    if (changed) *changed = 1;
    return 1;
}

// Takes over newPoints and newTypes and frees them on success and failure alike. The size limit is
// tested before either block grows, and the count stays as it was if a step fails.
int WeldAppendBlocks(MemHandle* points, MemHandle* types, int32_t* count, MemHandle newPoints,
                     MemHandle newTypes, int32_t newCount) {
    const int32_t total = *count + newCount;
    int ok = total <= kWeldMaxResult && MemReAlloc(*points, std::max(total, 1) * int32_t(sizeof(POINT)), 0) &&
             MemReAlloc(*types, std::max(total, 1), 0);
    if (ok) {
        // Locked only after both blocks have grown, since growing may move them.
        auto* p = static_cast<POINT*>(MemLock(*points, 2));
        auto* t = static_cast<PathNodeType*>(MemLock(*types, 2));
        const void* np = MemLock(newPoints, 2);
        const void* nt = MemLock(newTypes, 2);
        ok = p && t && np && nt;
        if (ok) {
            std::memcpy(p + *count, np, sizeof(POINT) * size_t(newCount));
            std::memcpy(t + *count, nt, size_t(newCount));
            *count = total;
        }
    }
    MemFreeHandle(&newPoints);
    MemFreeHandle(&newTypes);
    return ok ? 1 : 0;
}

int WeldPathWithAreas(const POINT* points, const PathNodeType* types, int32_t count, POINT* outPoints,
                      PathNodeType* outTypes, int32_t* outCount, int32_t outCapacity, int loopRemoval,
                      int keepOrientation, int* changed, const double* areas) {
    int anyChange = 0;
    // One-byte blocks, there to give WeldAppendBlocks handles it can grow.
    MemHandle accPoints = MemAlloc(1, 0, 1), accTypes = MemAlloc(1, 0, 1);
    int32_t accCount = 0, subpaths = 0;
    double total = 0;
    // Every return below goes through here, so the accumulators are released on each path and
    // changed keeps its 0 on failure.
    auto finish = [&](int result) {
        if (accPoints) MemFreeHandle(&accPoints);
        if (accTypes) MemFreeHandle(&accTypes);
        if (result && changed) *changed = anyChange;
        return result;
    };
    if (changed) *changed = 0;
    if (!accPoints || !accTypes) return finish(0);
    for (int32_t i = 0; i < count;) {
        // Of several start nodes in a row only the last begins a subpath; the ones before it have
        // no segments.
        while (i + 1 < count && Kind(types[i]) == kKindStart && Kind(types[i + 1]) == kKindStart)
            ++i;
        int32_t e = i + 1;
        while (e < count && Kind(types[e]) != kKindStart)
            ++e;
        WaitCursorStep();
        // Indexed by the subpaths counted here, so a run of start nodes uses one entry. The sign
        // tells the loop removal which way is outer, and a zero area counts as positive.
        const double sum = areas ? areas[subpaths] : GeoPolygonArea(&points[i], e - i);
        MemHandle newPoints = 0, newTypes = 0;
        int32_t newCount = 0, subChange = 0;
        if (!WeldSubpathLoops(&points[i], &types[i], e - i, &newPoints, &newTypes, &newCount, loopRemoval,
                              sum >= 0, &subChange))
            return finish(0);
        total += sum;
        if (!WeldAppendBlocks(&accPoints, &accTypes, &accCount, newPoints, newTypes, newCount))
            return finish(0);
        anyChange |= subChange;
        ++subpaths;
        i = e;
    }
    auto* acc = static_cast<POINT*>(MemLock(accPoints, 2));
    auto* accT = static_cast<PathNodeType*>(MemLock(accTypes, 2));
    if (!acc || !accT) return finish(0);
    // Nothing to merge; an empty path also comes here and gives a count of 0.
    if (subpaths <= 1) {
        if (accCount > outCapacity) return finish(0);
        std::memcpy(outPoints, acc, sizeof(POINT) * size_t(accCount));
        std::memcpy(outTypes, accT, size_t(accCount));
        *outCount = accCount;
    } else {
        int mergeChange = 0;
        // The sign of the summed areas picks the direction for outer subpaths: areas of 500 and
        // -100 sum to 400, so the key is 1.
        if (!WeldMergeSubpaths(acc, accT, accCount, outPoints, outTypes, outCount, outCapacity,
                               total > 0 ? 1 : 0, keepOrientation, &mergeChange))
            return finish(0);
        anyChange |= mergeChange;
    }
    WaitCursorStep();
    // A start node followed by another one is a subpath without segments; at the front of the
    // result it is removed by shifting the rest down.
    if (*outCount >= 2 && Kind(outTypes[1]) == kKindStart) {
        std::memmove(outPoints, outPoints + 1, sizeof(POINT) * size_t(*outCount - 1));
        std::memmove(outTypes, outTypes + 1, size_t(*outCount - 1));
        --*outCount;
    }
    return finish(1);
}

int WeldPath(const POINT* points, const PathNodeType* types, int32_t count, POINT* outPoints,
             PathNodeType* outTypes, int32_t* outCount, int32_t outCapacity, int loopRemoval,
             int keepOrientation, int* changed) {
    return WeldPathWithAreas(points, types, count, outPoints, outTypes, outCount, outCapacity, loopRemoval,
                             keepOrientation, changed, nullptr);
}
