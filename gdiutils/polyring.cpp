// Clipper subpath rings: building edge rings from a vertex range (open subpaths become
// there-and-back rings, repeated nodes are left out), snapping, curve measuring, flattening
// and splitting, and writing a ring back to a vertex list.
#include "polyclip-private.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

// --- curves ---------------------------------------------------------------------------------
int32_t ClipCurvePieces(const ClipVertex curve[4]) {
    ClipBox box;
    ClipBoundingBox(curve, 4, &box);
    double m = std::max(box.maxX - box.minX, box.maxY - box.minY) * 0.125;
    if (m > 64) return 64;
    if (m > 32) return 32;
    if (m > 16) return 16;
    if (m > 4) return 4;
    return 2;
}

namespace {

double CubicAt(double p0, double p1, double p2, double p3, double t) {
    return p0 + t * (3 * (p1 - p0) + t * (3 * (p0 - 2 * p1 + p2) + t * (3 * p1 - 3 * p2 - p0 + p3)));
}

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

void HalveInto(const ClipVertex c[4], int depth, ClipVertex** out) {
    if (depth == 0) {
        *(*out)++ = c[3];
        return;
    }
    ClipVertex first[4], second[4];
    ClipSplitCubic(c, 0.5, first, second);
    HalveInto(first, depth - 1, out);
    HalveInto(second, depth - 1, out);
}

} // namespace

int ClipFlattenEdge(ClipEdge* edge) {
    if (edge->state & kEdgeFlattened) return 0;
    if (edge->IsCubic()) {
        int32_t n = edge->flatCount;
        // A cut edge is flattened again into its block: its count stays what it was.
        if (!edge->flat) {
            auto* block =
                static_cast<ClipVertex*>(ClipArenaAlloc(edge->Arena(), sizeof(ClipVertex) * (n + 2)));
            if (!block) return -1;
            edge->flat = block;
        }
        const ClipVertex* c = edge->points;
        double step = 1.0 / (n - 1);
        double t = 0;
        for (int32_t i = 0; i < n; ++i) {
            edge->flat[i] = {CubicAt(c[0].x, c[1].x, c[2].x, c[3].x, t),
                             CubicAt(c[0].y, c[1].y, c[2].y, c[3].y, t)};
            t += step;
        }
        // The summed steps leave the last point a rounding short of the curve's end. Two curves
        // that meet there must share the point exactly, or at the far coordinates they "cross"
        // tens of units from it and cut slivers that cross again without end.
        edge->flat[n - 1] = c[3];
    }
    edge->state |= kEdgeFlattened;
    return 1;
}

void ClipSplitCubic(const ClipVertex c[4], double t, ClipVertex first[4], ClipVertex second[4]) {
    ClipVertex p01 = Lerp(c[0], c[1], t), p12 = Lerp(c[1], c[2], t), p23 = Lerp(c[2], c[3], t);
    ClipVertex p012 = Lerp(p01, p12, t), p123 = Lerp(p12, p23, t);
    ClipVertex at = Lerp(p012, p123, t);
    ClipVertex a0 = c[0], a3 = c[3];
    first[0] = a0;
    first[1] = p01;
    first[2] = p012;
    first[3] = at;
    second[0] = at;
    second[1] = p123;
    second[2] = p23;
    second[3] = a3;
}

int32_t ClipSubdivideCubic(const ClipVertex curve[4], ClipVertex* out, int32_t pieces) {
    pieces = std::clamp(pieces, 1, 64);
    int depth = 0;
    while ((2 << depth) <= pieces)
        ++depth;
    ClipVertex* cursor = out;
    *cursor++ = curve[0];
    HalveInto(curve, depth, &cursor);
    return 1 << depth;
}

ClipEdge* ClipNewEdge(ClipArena* arena, int32_t pointCount) {
    pointCount = pointCount == 2 ? 2 : 4;
    const size_t bytes =
        pointCount == 4 ? sizeof(ClipEdge) : offsetof(ClipEdge, points) + sizeof(ClipVertex) * 2;
    void* memory = ClipArenaAlloc(arena, bytes);
    if (!memory) return nullptr;
    // Default-initialised: the members get their initial values, the points and a cubic's
    // polyline (which a line's record has no room for) are left to be cleared here.
    auto* edge = new (memory) ClipEdge;
    std::fill(edge->points, edge->points + pointCount, ClipVertex{0, 0});
    if (pointCount == 4) edge->flat = nullptr;
    edge->home.ownArena = arena;
    return edge;
}

// --- building -------------------------------------------------------------------------------
void ClipSnapRange(ClipVertex* vertices, int32_t begin, int32_t end) {
    int64_t mask = ClipPrecisionMask; // sign extended
    for (int32_t i = begin; i < end; ++i) {
        vertices[i].x = static_cast<double>(static_cast<int64_t>(vertices[i].x) | mask);
        vertices[i].y = static_cast<double>(static_cast<int64_t>(vertices[i].y) | mask);
    }
}

int32_t ClipCountSubpaths(const PathNodeType* types, int32_t begin, int32_t end) {
    int32_t n = 0;
    for (int32_t i = begin; i < end - 1; ++i)
        if (NodeIsStart(types[i]) && !NodeIsStart(types[i + 1])) ++n;
    return n;
}

namespace {

// Where a range's vertices are read: a work list, or a caller's points, each made a vertex
// (and snapped) as it is read, so that a huge path is not first copied whole.
struct ListVertices {
    const ClipVertex* v;
    ClipVertex operator[](int32_t i) const { return v[i]; }
};
struct PointVertices {
    const POINT* p;
    int64_t mask; // ClipPrecisionMask to snap, else 0
    ClipVertex operator[](int32_t i) const {
        return {static_cast<double>(p[i].x * kClipUnit | mask),
                static_cast<double>(p[i].y * kClipUnit | mask)};
    }
};

// An edge over the nodes [at, at + pointCount) of the range.
template <class Vertices>
ClipEdge* MakeEdge(ClipArena* arena, const Vertices& v, const PathNodeType* t, int32_t at,
                   int32_t pointCount) {
    ClipEdge* e = ClipNewEdge(arena, pointCount);
    if (!e) return nullptr;
    e->pointCount = static_cast<uint8_t>(pointCount);
    for (int32_t i = 0; i < pointCount; ++i) {
        e->points[i] = v[at + i];
        e->types[i] = t[at + i];
    }
    e->flatCount = static_cast<uint8_t>(pointCount == 4 ? ClipCurvePieces(e->points) + 1 : 2);
    return e;
}

// The return leg of an open subpath: the edge backwards, flagged as a cut at its new start.
ClipEdge* MakeReversed(ClipArena* arena, const ClipEdge* source) {
    ClipEdge* e = ClipNewEdge(arena, source->pointCount);
    if (!e) return nullptr;
    const int32_t n = source->IsCubic() ? 4 : 2;
    e->pointCount = source->pointCount;
    for (int32_t i = 0; i < n; ++i) {
        e->points[i] = source->points[n - 1 - i];
        e->types[i] = source->types[n - 1 - i];
    }
    e->types[0] |= kNodeCutEnd;
    e->types[n - 1] =
        static_cast<PathNodeType>((e->types[n - 1] & ~kNodeKindMask) | (n == 4 ? kNodeCurve : kNodeLine));
    e->flatCount = source->flatCount;
    if (n == 2) e->state |= source->state & kEdgeFlattened;
    return e;
}

void Append(ClipEdge** head, ClipEdge** tail, ClipEdge* e) {
    if (!*head) {
        *head = e;
    } else {
        (*tail)->next = e;
        e->previous = *tail;
    }
    *tail = e;
}

} // namespace

void ClipBlockGrow(ClipBlock* block, const ClipBox& box) {
    const ClipSubpath* ring = ClipBlockRing(block);
    const int32_t leaf = ring->leaves + ring->BlockIndex(block) / kClipBlocksPerLeaf;
    for (int32_t k = leaf; k >= 1; k /= 2)
        ClipTreeBoxUnion(&ring->tree[k], ClipTreeBoxAround(box));
}

namespace {

// One block per edge of the new ring, and the box tree over them.
bool MakeBlocks(ClipArena* arena, ClipSubpath* sub, int32_t edges) {
    const int32_t used = (edges + kClipBlocksPerLeaf - 1) / kClipBlocksPerLeaf;
    int32_t leaves = 1;
    while (leaves < used)
        leaves *= 2;
    const int32_t nodes = leaves + used;
    auto* tree = static_cast<ClipTreeBox*>(ClipArenaAlloc(arena, sizeof(ClipTreeBox) * nodes));
    const int32_t groupCount = edges / kClipGroupBlocks + 1; // with the closing block
    auto* memory = static_cast<unsigned char*>(ClipArenaAlloc(arena, kClipGroupBytes * (groupCount + 1)));
    if (!tree || !memory) return false;
    auto* groups = memory + (kClipGroupBytes - reinterpret_cast<uintptr_t>(memory) % kClipGroupBytes);
    for (int32_t g = 0; g < groupCount; ++g)
        new (groups + size_t(g) * kClipGroupBytes) ClipSubpath*(sub);
    sub->groups = groups;
    const ClipTreeBox empty{HUGE_VALF, -HUGE_VALF, HUGE_VALF, -HUGE_VALF};
    for (int32_t k = 0; k < nodes; ++k)
        tree[k] = empty;
    // A leaf's box is gathered in doubles and rounded once.
    ClipBox leaf{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    ClipEdge* e = sub->first;
    for (int32_t i = 0; i < edges; ++i, e = e->next) {
        ClipBlock* block = new (sub->Block(i)) ClipBlock();
        block->first = e;
        ClipBoxUnion(&leaf, e->Box());
        if (i % kClipBlocksPerLeaf == kClipBlocksPerLeaf - 1 || i == edges - 1) {
            tree[leaves + i / kClipBlocksPerLeaf] = ClipTreeBoxAround(leaf);
            leaf = {HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
        }
        e->SetBlock(block);
        sub->curved = sub->curved || e->IsCubic();
    }
    for (int32_t k = leaves - 1; k >= 1; --k) {
        if (2 * k < nodes) tree[k] = tree[2 * k];
        if (2 * k + 1 < nodes) ClipTreeBoxUnion(&tree[k], tree[2 * k + 1]);
    }
    new (sub->Block(edges)) ClipBlock{sub->first};
    sub->tree = tree;
    sub->leaves = leaves;
    sub->nodes = nodes;
    sub->blockCount = edges;
    return true;
}

bool ZeroLength(const ClipEdge* e) {
    for (int32_t i = 1; i < e->pointCount; ++i)
        if (!(e->points[i] == e->points[0])) return false;
    return true;
}

enum RingResult { kRingFailed, kRingBuilt, kRingEmpty };

// Builds the ring of the subpath whose start node is `st` in the nodes [0, n). A subpath whose
// every segment has zero length gives no ring.
template <class Vertices>
RingResult BuildRing(ClipArena* arena, ClipArena* index, const Vertices& v, const PathNodeType* t, int32_t n,
                     int32_t st, ClipSubpath* sub) {
    int32_t segments = 1;
    for (int32_t j = st + 1; j <= n - 2; ++j) {
        if (t[j] & kNodeClose) break;
        if (NodeIsStart(t[j + 1])) break;
        if (!NodeIsControl(t[j])) ++segments;
    }
    int32_t last = st + 1;
    while (last + 1 < n && !NodeIsStart(t[last + 1]))
        ++last;
    bool closed = t[last] & kNodeClose;

    ClipEdge* head = nullptr;
    ClipEdge* tail = nullptr;
    int32_t pos = st;
    PathNodeType startType = t[st];
    for (int32_t i = 0; i < segments && pos + 1 < n; ++i) {
        // A curve needs its three nodes in range; a truncated one is read as a line.
        int32_t pointCount = NodeIsControl(t[pos + 1]) && pos + 3 < n ? 4 : 2;
        ClipEdge* e = MakeEdge(arena, v, t, pos, pointCount);
        if (!e) return kRingFailed;
        pos += pointCount - 1;
        if (ZeroLength(e)) {
            // A repeated node would start or close an outline on itself: it is left out, and the
            // later node's flags (the close flag of a repeated closing node) stay with the vertex.
            if (tail) {
                PathNodeType& end = tail->types[tail->pointCount - 1];
                end = static_cast<PathNodeType>((end & kNodeKindMask) |
                                                (e->types[pointCount - 1] & ~kNodeKindMask));
            }
            continue;
        }
        if (!head) e->types[0] = startType;
        Append(&head, &tail, e);
    }
    if (!head) return kRingEmpty;
    if (!closed) {
        ClipEdge* forwardTail = tail;
        for (ClipEdge* e = forwardTail; e; e = e->previous) {
            ClipEdge* r = MakeReversed(arena, e);
            if (!r) return kRingFailed;
            Append(&head, &tail, r);
            if (e == head) break;
        }
        int32_t n2 = tail->pointCount;
        tail->types[n2 - 1] = static_cast<PathNodeType>((tail->types[n2 - 1] & ~kNodeKindMask) | kNodeClose |
                                                        (n2 == 4 ? kNodeCurve : kNodeLine));
        head->types[0] |= kNodeClose;
    }
    tail->next = head;
    head->previous = tail;
    head->flags |= kEdgeHead;

    sub->first = head;
    sub->arena = arena;
    sub->flags = closed ? kSubClosed : 0;
    sub->box = head->Box();
    int32_t edges = 0;
    for (ClipEdge* e = head; edges == 0 || e != head; e = e->next, ++edges)
        ClipBoxUnion(&sub->box, e->Box());
    return MakeBlocks(index, sub, edges) ? kRingBuilt : kRingFailed;
}

// The rings of the nodes [0, n).
template <class Vertices>
bool BuildList(const Vertices& v, const PathNodeType* t, int32_t n, ClipSubpathList* list) {
    *list = ClipSubpathList{};
    int32_t count = ClipCountSubpaths(t, 0, n);
    if (count == 0) return true;
    list->subpaths = static_cast<ClipSubpath*>(ClipArenaAlloc(&list->arena, sizeof(ClipSubpath) * count));
    if (!list->subpaths) {
        ClipFreeSubpathList(list);
        return false;
    }
    for (int32_t k = 0; k < count; ++k)
        new (&list->subpaths[k]) ClipSubpath();
    list->count = count;
    int32_t k = 0;
    for (int32_t i = 0; i < n - 1 && k < count; ++i) {
        if (!NodeIsStart(t[i]) || NodeIsStart(t[i + 1])) continue;
        RingResult r = BuildRing(&list->arena, &list->index, v, t, n, i, &list->subpaths[k]);
        if (r == kRingFailed) {
            ClipFreeSubpathList(list);
            return false;
        }
        if (r == kRingBuilt) ++k;
    }
    list->count = k;
    return true;
}

} // namespace

bool ClipBuildSubpathList(ClipVertex* vertices, const PathNodeType* types, int32_t begin, int32_t end,
                          ClipSubpathList* list, bool snap) {
    if (snap) ClipSnapRange(vertices, begin, end);
    return BuildList(ListVertices{vertices + begin}, types + begin, end - begin, list);
}

bool ClipBuildSubpathListFromPoints(const POINT* points, const PathNodeType* types, int32_t count,
                                    ClipSubpathList* list, bool snap) {
    return BuildList(PointVertices{points, snap ? int64_t{ClipPrecisionMask} : 0}, types, count, list);
}

void ClipFreeSubpathList(ClipSubpathList* list) {
    ClipArenaRelease(&list->index);
    ClipArenaRelease(&list->arena);
    list->subpaths = nullptr;
    list->count = 0;
}

void ClipReleaseIndex(ClipSubpathList* list) {
    for (int32_t k = 0; k < list->count; ++k) {
        ClipSubpath& sub = list->subpaths[k];
        sub.tree = nullptr;
        sub.groups = nullptr;
        sub.leaves = 0;
        sub.nodes = 0;
    }
    ClipArenaRelease(&list->index, true);
}

// --- writing back ---------------------------------------------------------------------------
bool ClipEmitSubpath(ClipVertexList* out, int32_t* position, const ClipSubpath* subpath, bool withExcluded) {
    if (subpath->Done() || !subpath->first) return true;
    auto written = [withExcluded](const ClipEdge* e) { return withExcluded || !(e->state & kEdgeExcluded); };
    int32_t count = 1;
    ClipForEachEdge(*subpath, [&](ClipEdge* e) {
        if (written(e)) count += e->pointCount - 1;
    });
    if (count == 1) return true; // nothing but a start node would be written
    if (count > INT32_MAX - *position || !ClipVertexListReserve(out, *position + count)) return false;
    int32_t at = *position;
    out->vertices[at] = subpath->first->points[0];
    out->types[at] = subpath->first->types[0];
    ++at;
    ClipForEachEdge(*subpath, [&](ClipEdge* e) {
        if (!written(e)) return;
        for (int32_t i = 1; i < e->pointCount; ++i) {
            out->vertices[at] = e->points[i];
            out->types[at] = e->types[i];
            ++at;
        }
    });
    *position = at;
    return true;
}

bool ClipEmitSubpathList(ClipVertexList* out, int32_t* position, const ClipSubpathList* list,
                         bool withExcluded) {
    for (int32_t k = 0; k < list->count; ++k)
        if (!ClipEmitSubpath(out, position, &list->subpaths[k], withExcluded)) return false;
    return true;
}
