// Records and stages of the polygon clipper, shared by its modules only.
//
// Each operand becomes a ClipSubpathList: one ring of ClipEdge records per subpath, one record
// per straight or cubic segment. Coordinates are doubles in 1/65536 world units. Edge records,
// their flattened curves and their link arrays live in the list's arena and go with the list.
#pragma once

#include "polyclip.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// Clipper units in a world unit.
constexpr int64_t kClipUnit = 65536;

struct ClipVertex {
    double x;
    double y;
};

inline bool operator==(const ClipVertex& a, const ClipVertex& b) {
    return a.x == b.x && a.y == b.y;
}

// min x, max x, min y, max y
struct ClipBox {
    double minX;
    double maxX;
    double minY;
    double maxY;
};

inline bool ClipBoxesOverlap(const ClipBox& a, const ClipBox& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

inline void ClipBoxUnion(ClipBox* a, const ClipBox& b) {
    if (b.minX < a->minX) a->minX = b.minX;
    if (b.maxX > a->maxX) a->maxX = b.maxX;
    if (b.minY < a->minY) a->minY = b.minY;
    if (b.maxY > a->maxY) a->maxY = b.maxY;
}

// A box tree's node: floats rounded outwards, so that it still holds every box under it at
// half the size.
struct ClipTreeBox {
    float minX;
    float maxX;
    float minY;
    float maxY;
};

// The float next to a finite, nonzero f, away from zero or towards it (cheaper than nextafter).
inline float ClipFloatStep(float f, bool awayFromZero) {
    const auto bits = std::bit_cast<uint32_t>(f);
    return std::bit_cast<float>(awayFromZero ? bits + 1 : bits - 1);
}
inline float ClipFloatBelow(double d) {
    const auto f = static_cast<float>(d);
    if (!(f > d)) return f;
    return f == 0 ? -std::numeric_limits<float>::denorm_min() : ClipFloatStep(f, f < 0);
}
inline float ClipFloatAbove(double d) {
    const auto f = static_cast<float>(d);
    if (!(f < d)) return f;
    return f == 0 ? std::numeric_limits<float>::denorm_min() : ClipFloatStep(f, f > 0);
}
inline ClipTreeBox ClipTreeBoxAround(const ClipBox& b) {
    return {ClipFloatBelow(b.minX), ClipFloatAbove(b.maxX), ClipFloatBelow(b.minY), ClipFloatAbove(b.maxY)};
}
inline ClipBox ClipBoxOf(const ClipTreeBox& b) {
    return {b.minX, b.maxX, b.minY, b.maxY};
}
inline void ClipTreeBoxUnion(ClipTreeBox* a, const ClipTreeBox& b) {
    if (b.minX < a->minX) a->minX = b.minX;
    if (b.maxX > a->maxX) a->maxX = b.maxX;
    if (b.minY < a->minY) a->minY = b.minY;
    if (b.maxY > a->maxY) a->maxY = b.maxY;
}

constexpr double kClipCrossingEndTolerance = 16.0;
constexpr double kClipCoincideTolerance = 6.0;
constexpr double kClipBoxMargin = 10.0;

// The box of the points, widened by kClipBoxMargin.
inline void ClipBoundingBox(const ClipVertex* points, int32_t count, ClipBox* box) {
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int32_t i = 1; i < count; ++i) {
        minX = points[i].x < minX ? points[i].x : minX;
        maxX = points[i].x > maxX ? points[i].x : maxX;
        minY = points[i].y < minY ? points[i].y : minY;
        maxY = points[i].y > maxY ? points[i].y : maxY;
    }
    *box = {minX - kClipBoxMargin, maxX + kClipBoxMargin, minY - kClipBoxMargin, maxY + kClipBoxMargin};
}

// --- allocation -----------------------------------------------------------------------------
// The run time's allocator: the process heap. While the clipping service runs (ClipInit),
// freed blocks are kept (up to a bound) for the next operation; ClipReleaseSpareBlocks, which
// the service's stop calls, hands them back to the heap.
void* ClipMalloc(size_t bytes);
void ClipFreeBlock(void* block);
void ClipReleaseSpareBlocks();
bool ClipServiceStarted();

// Bump allocator in chunks; everything goes at once.
struct ClipArena {
    struct Chunk;
    Chunk* chunks = nullptr;
    unsigned char* cursor = nullptr;
    size_t left = 0;
    int32_t chunkCount = 0;
};
void* ClipArenaAlloc(ClipArena* arena, size_t bytes);
// With `giveBack` the chunks of large pages go back to the system at once, not kept for the
// next operation: the memory is wanted again within this one.
void ClipArenaRelease(ClipArena* arena, bool giveBack = false);

// A work list: vertices and their node types. A result list grows on demand.
struct ClipVertexList {
    ClipVertex* vertices = nullptr;
    PathNodeType* types = nullptr;
    int32_t capacity = 0;
    int32_t limit = INT32_MAX; // the most nodes it may grow to: growing past that fails
};
bool ClipVertexListAlloc(ClipVertexList* list, int32_t capacity);
// Room for `count` nodes, keeping what the list holds. False when memory runs out or `count`
// passes the list's limit.
bool ClipVertexListReserve(ClipVertexList* list, int32_t count);
void ClipVertexListFree(ClipVertexList* list);

// --- edges and rings ------------------------------------------------------------------------
enum : uint8_t {
    kEdgeHead = 0x01,
    kEdgeUsed = 0x02,
    kEdgeAnyClass = 0x04, // acceptable whatever its class (self-resolution only)
    kEdgeClassMask = 0x18,
    kEdgeStartsAtCrossing = 0x20,
    kEdgeEndsAtCrossing = 0x40,
    kEdgeTouchesCrossing = kEdgeStartsAtCrossing | kEdgeEndsAtCrossing,
};
constexpr int kEdgeClassShift = 3;
// Edge classes against the other operand.
enum : int { kClassOutside = 0, kClassInside = 1, kClassBoundary = 2 };

enum : uint8_t {
    kEdgeExcluded = 0x01,
    kEdgeFlattened = 0x02,
    // The crossing search found the edge running along or close to an edge of the other
    // operand without a crossing, or near one of its curves: the classification tests its
    // points afresh instead of carrying answers past it.
    kEdgeNearOther = 0x04,
    kEdgeInRing = 0x08, // the edge knows its block (else only its arena)
    kEdgeLinked = 0x10, // the edge has link lists, which hold its block or arena
    // On a straight block's first piece: a cut fell outside the piece it cut, along the block's
    // longer axis (rounding, on a crossing of nearly parallel lines), so the pieces may not
    // follow each other along the block.
    kEdgeBlockUnordered = 0x20,
};

struct ClipEdge;
struct ClipSubpath;

// The pieces of one original edge of a ring (cuts insert their new edge right after the edge
// they cut, so the pieces stay consecutive, and the first is the original record).
struct ClipBlock {
    ClipEdge* first = nullptr;
};

// A ring's blocks lie in groups aligned to their size, whose first slot names the ring: a block
// finds its ring from its own address, and a large path's blocks cost little more than a
// pointer each. After the last block a closing one repeats the first's piece.
constexpr size_t kClipGroupBytes = 128;
constexpr int32_t kClipGroupBlocks = int32_t(kClipGroupBytes / sizeof(ClipBlock)) - 1;
static_assert(sizeof(ClipBlock) == sizeof(ClipSubpath*));

inline ClipSubpath* ClipBlockRing(const ClipBlock* block) {
    const auto group = reinterpret_cast<uintptr_t>(block) & ~uintptr_t{kClipGroupBytes - 1};
    return *reinterpret_cast<ClipSubpath* const*>(group);
}
// The block after this one in its ring's groups (the closing one after the last).
inline ClipBlock* ClipNextBlock(const ClipBlock* block) {
    auto* next = const_cast<ClipBlock*>(block) + 1;
    if ((reinterpret_cast<uintptr_t>(next) & (kClipGroupBytes - 1)) == 0) ++next;
    return next;
}

// Consecutive blocks that share one leaf of the tree. A leaf per block would cost a tree twice
// the size of the edges; the blocks of a leaf are told apart by their own edges' boxes, which
// pass over every pair the leaf's box would.
constexpr int32_t kClipBlocksPerLeaf = 8;

// Widens the leaf of a block, and every node above it, to hold `box`.
void ClipBlockGrow(ClipBlock* block, const ClipBox& box);

// Edges of the other operand that meet this edge at one of its ends, in the order found:
// a singly linked list in the arena (most edges have none or one).
struct ClipLink {
    ClipEdge* edge;
    ClipLink* next;
};
struct ClipLinks {
    ClipLink* head = nullptr;
    int32_t count = 0;
    ClipEdge* First() const { return head->edge; }
};
inline constexpr ClipLinks kClipNoLinks{};
// Where an edge belongs: a ring's edge knows its block, and through its ring the arena where
// cuts of the edge get their records; an edge made on its own, never put in a ring, knows only
// the arena.
union ClipEdgeHome {
    ClipArena* ownArena;
    ClipBlock* ringBlock; // with kEdgeInRing
};

// Both lists of an edge, made in the arena when its first link is added, and the edge's home,
// moved here from the edge: most edges of a large path never meet the other operand, and their
// records hold one pointer for both.
struct ClipLinkPair {
    ClipLinks backward;
    ClipLinks forward;
    ClipEdgeHome home;
};

// The points come last: a line's record (ClipNewEdge) ends after its two, so that the records
// of a large path take little more memory than its vertices need. The box is not kept: it
// follows from the points whenever it is asked for.
struct ClipEdge {
    ClipEdge* previous = nullptr;
    ClipEdge* next = nullptr;
    // The edge's home, or with kEdgeLinked its link lists (which hold the home): backward, edges
    // of the other operand ending at this edge's start; forward, those starting at its end.
    union {
        ClipEdgeHome home{nullptr};
        ClipLinkPair* links;
    };
    PathNodeType types[4]{};
    uint8_t flags = 0;
    uint8_t state = 0;
    uint8_t pointCount = 2; // 2 line, 4 cubic
    uint8_t flatCount = 2;  // vertices of the flattened polyline (at most 65), fixed once set
    ClipVertex points[4];   // pointCount of them
    ClipVertex* flat;       // a cubic's polyline (a line's is its points; its record ends before)

    int Class() const { return (flags & kEdgeClassMask) >> kEdgeClassShift; }
    void SetClass(int c) { flags = static_cast<uint8_t>((flags & ~kEdgeClassMask) | (c << kEdgeClassShift)); }
    bool Linked() const { return state & kEdgeLinked; }
    const ClipLinks& Backward() const { return Linked() ? links->backward : kClipNoLinks; }
    const ClipLinks& Forward() const { return Linked() ? links->forward : kClipNoLinks; }
    const ClipEdgeHome& Home() const { return Linked() ? links->home : home; }
    ClipEdgeHome& Home() { return Linked() ? links->home : home; }
    bool IsCubic() const { return pointCount == 4; }
    const ClipVertex& Start() const { return points[0]; }
    const ClipVertex& End() const { return points[pointCount - 1]; }
    const ClipVertex* Flat() const { return IsCubic() ? flat : points; }
    ClipBlock* Block() const { return state & kEdgeInRing ? Home().ringBlock : nullptr; }
    void SetBlock(ClipBlock* block) {
        Home().ringBlock = block;
        state |= kEdgeInRing;
    }
    inline ClipArena* Arena() const;
    // Of the control points, widened by kClipBoxMargin.
    ClipBox Box() const {
        ClipBox box;
        ClipBoundingBox(points, pointCount, &box);
        return box;
    }
};

enum : uint8_t {
    kSubDone = 0x01,
    kSubClassMask = 0x06, // 1 inside the other operand, 2 outside, 0 undecided
    kSubExcluded = 0x08,
    kSubClosed = 0x10,
};
constexpr int kSubClassShift = 1;
enum : int { kSubUndecided = 0, kSubInside = 1, kSubOutside = 2 };

struct ClipSubpath {
    ClipBox box{};
    uint8_t flags = 0;
    ClipEdge* first = nullptr;
    ClipArena* arena = nullptr; // the list's
    // Boxes over the ring's blocks in ring order: a leaf holds the edges of kClipBlocksPerLeaf
    // blocks, a node its children's boxes. Leaves start at `leaves`; the tree has `nodes` entries
    // (node 0 unused), so the leaves past the blocks are left out.
    ClipTreeBox* tree = nullptr;
    unsigned char* groups = nullptr; // of the blocks, kClipGroupBytes each
    int32_t leaves = 0;
    int32_t nodes = 0;
    int32_t blockCount = 0;
    bool curved = false; // some edge is a cubic (whose cuts may widen its leaf)

    int Class() const { return (flags & kSubClassMask) >> kSubClassShift; }
    void SetClass(int c) { flags = static_cast<uint8_t>((flags & ~kSubClassMask) | (c << kSubClassShift)); }
    bool Done() const { return flags & kSubDone; }
    bool Excluded() const { return flags & kSubExcluded; }
    bool Closed() const { return flags & kSubClosed; }

    // Block i, for i up to blockCount (the closing one).
    ClipBlock* Block(int32_t i) const {
        return reinterpret_cast<ClipBlock*>(groups + size_t(i / kClipGroupBlocks) * kClipGroupBytes) + 1 +
               i % kClipGroupBlocks;
    }
    int32_t BlockIndex(const ClipBlock* block) const {
        const auto at = reinterpret_cast<const unsigned char*>(block);
        const auto group = static_cast<int32_t>((at - groups) / ptrdiff_t{kClipGroupBytes});
        const auto slot =
            static_cast<int32_t>((at - groups) % ptrdiff_t{kClipGroupBytes} / ptrdiff_t{sizeof(ClipBlock)});
        return group * kClipGroupBlocks + slot - 1;
    }
};

inline ClipArena* ClipEdge::Arena() const {
    return state & kEdgeInRing ? ClipBlockRing(Home().ringBlock)->arena : Home().ownArena;
}

// The block's last piece: the one before the next block's first.
inline ClipEdge* ClipBlockLast(const ClipBlock* block) {
    return ClipNextBlock(block)->first->previous;
}

struct ClipSubpathList {
    int32_t count = 0;
    ClipSubpath* subpaths = nullptr;
    ClipArena arena;
    ClipArena index; // the rings' blocks and box trees, which only the crossing search reads
};

// Builds the rings of the nodes [begin, end). With `snap` every coordinate of the range is first
// snapped to ClipPrecisionMask in place. False only when memory runs out (the list is then
// released); a range without a segment gives an empty list.
bool ClipBuildSubpathList(ClipVertex* vertices, const PathNodeType* types, int32_t begin, int32_t end,
                          ClipSubpathList* list, bool snap);
void ClipFreeSubpathList(ClipSubpathList* list);
// Once the crossings are cut: the rings' blocks and trees go, before the result is written.
// The edges' homes then name blocks that are gone; nothing after the search asks an edge for
// its block or arena.
void ClipReleaseIndex(ClipSubpathList* list);
// The same from the caller's points [0, count) in world units, each made a vertex (and snapped
// with `snap`) as it is read.
bool ClipBuildSubpathListFromPoints(const POINT* points, const PathNodeType* types, int32_t count,
                                    ClipSubpathList* list, bool snap);
// Number of subpaths ClipBuildSubpathList would build from the range.
int32_t ClipCountSubpaths(const PathNodeType* types, int32_t begin, int32_t end);
void ClipSnapRange(ClipVertex* vertices, int32_t begin, int32_t end);

// Appends a whole subpath (not when done; excluded edges only with `withExcluded`) at
// *position. False, with nothing written, when memory runs out.
bool ClipEmitSubpath(ClipVertexList* out, int32_t* position, const ClipSubpath* subpath, bool withExcluded);
bool ClipEmitSubpathList(ClipVertexList* out, int32_t* position, const ClipSubpathList* list,
                         bool withExcluded);

// Curve operations.
int32_t ClipCurvePieces(const ClipVertex curve[4]);
// 1 when flattened now, 0 when already flat, -1 when memory runs out.
int ClipFlattenEdge(ClipEdge* edge);
void ClipSplitCubic(const ClipVertex curve[4], double t, ClipVertex first[4], ClipVertex second[4]);
// Writes pieces + 1 on-curve points by repeated halving; pieces is capped at 64. Returns pieces.
int32_t ClipSubdivideCubic(const ClipVertex curve[4], ClipVertex* out, int32_t pieces);

// A fresh edge record in `arena` (every flag, link and point clear) with room for `pointCount`
// points (2 or 4), or null.
ClipEdge* ClipNewEdge(ClipArena* arena, int32_t pointCount = 4);
// After a change of the edge's points: its block's leaf, and every node above it, hold its new
// box. The pieces of a line stay within its box; a cubic's moved control points may not.
inline void ClipRecomputeBox(ClipEdge* edge) {
    if (edge->IsCubic() && edge->Block()) ClipBlockGrow(edge->Block(), edge->Box());
}

// Walks every edge of a ring, the head first. The body may insert edges after the current one;
// they are visited in turn.
template <typename F> void ClipForEachEdge(const ClipSubpath& subpath, F&& body) {
    ClipEdge* head = subpath.first;
    if (!head) return;
    ClipEdge* e = head;
    do {
        body(e);
        e = e->next;
    } while (e != head);
}

// --- crossings ------------------------------------------------------------------------------
bool ClipEdgesEqual(const ClipEdge* a, const ClipEdge* b, double tolerance);
bool ClipEdgesCoincide(const ClipEdge* a, const ClipEdge* b);
bool ClipListsIdentical(const ClipSubpathList* first, const ClipSubpathList* second);
int ClipIntersectSegments(const ClipVertex& a0, const ClipVertex& a1, const ClipVertex& b0,
                          const ClipVertex& b1, double* ta, double* tb, ClipVertex* point);
bool ClipSegmentTouchesBox(const ClipVertex& p0, const ClipVertex& p1, const ClipBox& box);
// The boxes of a polyline's runs of eight segments, for passing over those that lie clearly
// apart from a segment.
struct ClipPolylineRuns {
    static constexpr int32_t kSegments = 8, kMostRuns = 8; // a flattened edge has at most 64
    ClipBox box[kMostRuns];
    double reach[kMostRuns]; // at least each segment's sum of coordinate magnitudes
    int32_t runs;
    ClipPolylineRuns(const ClipVertex* points, int32_t count);
};
int ClipFindPolylineCrossing(const ClipVertex* first, int32_t k, int32_t firstCount, const ClipVertex* second,
                             int32_t secondCount, double* tFirst, double* tSecond, int32_t wanted,
                             int32_t* found, ClipVertex* point, const ClipPolylineRuns* runs = nullptr);
// False when memory runs out.
bool ClipSplitAtCrossing(ClipEdge* p, ClipEdge* s, double tP, double tS, bool* splitP, bool* splitS,
                         const ClipVertex& point);
bool ClipLinkCrossing(ClipEdge* p, ClipEdge* s, const ClipVertex& point);
// Finds and cuts every crossing between the two operands; counts them in *crossings. With a
// union, pairs where either subpath is done are passed over. False when memory runs out, or
// when the crossings pass `limit`, the most nodes the result may hold: a crossing is a node of
// it unless it lies in a part the operation drops, and pieces of curves that lie on each other
// can otherwise cut each other without end.
bool ClipSearchCrossings(ClipSubpathList* first, ClipSubpathList* second, int operation, int32_t* crossings,
                         int32_t limit);
bool ClipSearchSelfCrossings(ClipSubpath* subpath, int32_t* crossings, int32_t limit);

// --- classification and assembly ------------------------------------------------------------
// 0 when the point lies on the path; else 1 with *inside under the even-odd rule.
int ClipPointInPath(const ClipVertex* vertices, const PathNodeType* types, int32_t count,
                    const ClipVertex& point, int* inside);
bool ClipClassifyList(ClipSubpathList* list, const ClipSubpathList* other, int32_t crossings);
bool ClipEmitEdge(ClipEdge* edge, ClipVertexList* out, int32_t* position, bool backward);
bool ClipAssemblePair(ClipSubpath* s, ClipSubpath* t, int keepS, int keepT, ClipVertexList* out,
                      int32_t* position, bool secondOnly);
// Both take ownership of the lists and release them.
bool ClipBooleanLists(ClipSubpathList* first, ClipSubpathList* second, int operation, ClipVertexList* out,
                      int32_t* position);
bool ClipSplitThreeWays(ClipSubpathList* first, ClipSubpathList* second, ClipVertexList* out,
                        int32_t* position, int32_t* groupTable);
bool ClipResolveSelfCrossings(ClipSubpath* subpath, ClipVertexList* out, int32_t* position);
// The step both entry points share; takes ownership of both lists.
bool ClipCombineLists(ClipSubpathList* first, ClipSubpathList* second, int operation, ClipVertexList* out,
                      int32_t* position, int32_t* groupTable);
