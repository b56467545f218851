// Helpers shared by the crossing searches, the band assembly and the fountain banding.
#pragma once

#include "bandclip.h"

#include "walctl.h"

#include <algorithm>
#include <cstdint>

namespace bandclip {

// A wide value held within the 32-bit range.
inline int32_t Sat(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

inline int Kind(PathNodeType t) {
    return t >> 6;
}
constexpr int kKindStart = 0, kKindLine = 1, kKindCurve = 2, kKindControl = 3;

// The box of n points.
inline GeoBox PointsBox(const POINT* p, int32_t n) {
    GeoBox box{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int32_t i = 1; i < n; ++i) {
        box.minX = std::min(box.minX, p[i].x);
        box.minY = std::min(box.minY, p[i].y);
        box.maxX = std::max(box.maxX, p[i].x);
        box.maxY = std::max(box.maxY, p[i].y);
    }
    return box;
}

// Boxes that overlap or touch.
inline bool BoxesMeet(const GeoBox& a, const GeoBox& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// The segment ending at node j as straight pieces: the line itself, or the flattened Bezier;
// box holds its control points.
struct SegmentPieces {
    POINT points[33];
    int32_t count = 0;
    GeoBox box{};

    SegmentPieces(const POINT* path, const PathNodeType* types, int32_t j) {
        if (Kind(types[j]) == kKindCurve) {
            box = PointsBox(&path[j - 3], 4);
            count = BezierHalve(&path[j - 3], points, BezierPieceCount(nullptr, &path[j - 3]));
        } else {
            points[0] = path[j - 1];
            points[1] = path[j];
            box = PointsBox(points, 2);
            count = 1;
        }
    }
};

// Counts the crossings of the ray from p towards larger x with segments; a segment through p
// ends the test (false). With exact, p lies on a segment when exactX (rather than p.x) meets it.
struct ParityCounter {
    POINT p;
    bool exact = false;
    double exactX = 0;
    int32_t crossings = 0, upper = 0, lower = 0;

    bool Segment(POINT a, POINT b) {
        const int32_t px = p.x, py = p.y;
        const double ex = exact ? exactX : px;
        if (a.y == py) {
            if (a.x == ex) return false;
            if (b.y > py && a.x > px) ++upper;
            if (b.y < py && a.x > px) ++lower;
            if (b.y == py && std::min(a.x, b.x) <= ex && ex <= std::max(a.x, b.x)) return false;
            return true;
        }
        if (b.y == py) {
            if (b.x == ex) return false;
            if (b.x > px) ++(a.y > py ? upper : lower);
            return true;
        }
        if ((a.y < py) == (b.y < py)) return true;
        if (a.x > px && b.x > px) {
            ++crossings;
        } else if (!(a.x < px && b.x < px)) {
            const double x = a.x + (double(py) - a.y) / (double(b.y) - a.y) * (double(b.x) - a.x);
            if (exact ? x == exactX : GeoRound(x) == px) return false;
            if (GeoRound(x) > px) ++crossings;
        }
        return true;
    }

    bool Curve(const POINT* c) {
        const int32_t px = p.x, py = p.y;
        bool above = true, below = true, left = true, right = true;
        for (int i = 0; i < 4; ++i) {
            above = above && py > c[i].y;
            below = below && py < c[i].y;
            left = left && c[i].x < px;
            right = right && c[i].x > px;
        }
        if (above || below || left) return true;
        if (right && ((c[0].y < py && py < c[3].y) || (c[3].y < py && py < c[0].y))) {
            ++crossings;
            return true;
        }
        POINT flat[33];
        const int32_t m = BezierHalve(c, flat, BezierPieceCount(nullptr, c));
        for (int32_t k = 0; k < m; ++k)
            if (!Segment(flat[k], flat[k + 1])) return false;
        return true;
    }

    // The parity after all segments: a vertex passed from above to below counts once.
    int Parity() const { return (crossings + (upper % 2 == 1 && lower % 2 == 1 ? 1 : 0)) % 2; }
};

// Calls fn(s, e) for every strictly closed subpath, s its start node and e its last node.
template <typename Fn>
void ForEachClosedSubpath(const POINT* points, const PathNodeType* types, int32_t count, Fn fn) {
    for (int32_t s = 0; s < count;) {
        int32_t e = s;
        while (e + 1 < count && Kind(types[e + 1]) != kKindStart)
            ++e;
        if (Kind(types[s]) == kKindStart && e > s && (types[e] & kNodeClose) && points[e].x == points[s].x &&
            points[e].y == points[s].y)
            fn(s, e);
        s = e + 1;
    }
}

// Inserts the record `ref` into the cyclic chain of `head` (-1: empty) before the first record
// that before(q, r) says it precedes, or at the end.
template <typename Rec, typename Before>
void ChainInsert(Rec* first, Rec* second, int32_t ref, int32_t* head, Before before) {
    Rec* q = GeoRefEntry(first, second, ref);
    if (*head < 0) {
        q->previous = q->next = ref;
        *head = ref;
        return;
    }
    int32_t at = *head;
    bool found = false;
    do {
        if (before(*q, *GeoRefEntry(first, second, at))) {
            found = true;
            break;
        }
        at = GeoRefEntry(first, second, at)->next;
    } while (at != *head);
    Rec* r = GeoRefEntry(first, second, at);
    const int32_t p = r->previous;
    q->previous = p;
    q->next = at;
    GeoRefEntry(first, second, p)->next = ref;
    r->previous = ref;
    if (found && at == *head) *head = ref;
}

// A locked memory-manager block, unlocked and freed when it goes.
class WorkBlock {
  public:
    explicit WorkBlock(int32_t size) {
        handle_ = MemAlloc(1, 0, size);
        if (handle_) address_ = MemLock(handle_, 2);
    }
    ~WorkBlock() {
        if (handle_) {
            MemUnlock(handle_);
            MemFree(handle_);
        }
    }
    WorkBlock(const WorkBlock&) = delete;
    WorkBlock& operator=(const WorkBlock&) = delete;
    bool ok() const { return address_ != nullptr; }
    template <typename T> T* at(int32_t offset) const {
        return reinterpret_cast<T*>(static_cast<char*>(address_) + offset);
    }

  private:
    MemHandle handle_ = 0;
    void* address_ = nullptr;
};

// The band path area: kBandMaxResult + 1 points, then the type bytes.
constexpr int32_t kBandAreaSize = 0x48000;
constexpr int32_t kBandAreaTypes = 0x40000;

// Appends one node when there is room for it.
inline bool Append(POINT* points, PathNodeType* types, int32_t* count, POINT p, PathNodeType t) {
    if (*count >= kBandMaxResult) return false;
    points[*count] = p;
    types[*count] = t;
    ++*count;
    return true;
}

// The last node of an assembled subpath: closed, no longer flagged as a continuation.
inline void CloseLast(PathNodeType* types, int32_t count) {
    types[count - 1] = static_cast<PathNodeType>((types[count - 1] | kNodeClose) & ~kNodeWantsClose);
}

// PathEmitBetween; attrFromEnd gives every line end and Bezier end the attribute bits of the
// segment's end node in both directions (the sector walks).
bool WalkPath(const POINT* points, const PathNodeType* types, int32_t count, int32_t startNode,
              int32_t targetNode, double startT, double targetT, POINT* outPoints, PathNodeType* outTypes,
              int32_t* outCount, bool forward, bool attrFromEnd);

// Appends the uncut subpaths with their own type bytes and copies the n nodes of the work area
// to the caller's arrays: 1, or 0 (the caller's arrays untouched) when the result would
// overflow.
int FinishAssembly(const POINT* points, const PathNodeType* types, int32_t count, const int32_t* uncut,
                   int32_t uncutCount, POINT* work, PathNodeType* workTypes, int32_t n, POINT* outPoints,
                   PathNodeType* outTypes, int32_t* outCount);

// The first record, of the first list and then the second, that `open` accepts, as a
// two-table reference; -1 when there is none.
template <typename Rec, typename Open>
int32_t FindStart(const Rec* first, int32_t firstCount, const Rec* second, int32_t secondCount, Open open) {
    for (int32_t i = 0; i < firstCount; ++i)
        if (open(first[i])) return i;
    for (int32_t i = 0; i < secondCount; ++i)
        if (open(second[i])) return i | kGeoSecondTable;
    return -1;
}

// Chains the records of both lists that lie on the subpath [s, e] (first list first); the
// chain's head, or -1 when none does.
template <typename Rec, typename Before>
int32_t ChainSubpath(Rec* first, int32_t firstCount, Rec* second, int32_t secondCount, int32_t s, int32_t e,
                     Before before) {
    int32_t head = -1;
    for (int32_t i = 0; i < firstCount; ++i)
        if (first[i].node >= s && first[i].node <= e) ChainInsert(first, second, i, &head, before);
    for (int32_t i = 0; i < secondCount; ++i)
        if (second[i].node >= s && second[i].node <= e)
            ChainInsert(first, second, i | kGeoSecondTable, &head, before);
    return head;
}

} // namespace bandclip
