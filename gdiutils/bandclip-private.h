// Helpers shared by the crossing searches, the band assembly and the fountain banding.
#pragma once

#include "bandclip.h"

#include "walctl.h"

#include <cstdint>

namespace bandclip {

inline int Kind(PathNodeType t) {
    return t >> 6;
}
constexpr int kKindStart = 0, kKindLine = 1, kKindCurve = 2, kKindControl = 3;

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

// Copies the uncut subpaths with their own type bytes. False when the result would overflow.
bool AppendUncut(const POINT* points, const PathNodeType* types, int32_t count, const int32_t* uncut,
                 int32_t uncutCount, POINT* outPoints, PathNodeType* outTypes, int32_t* outCount);

} // namespace bandclip
