// Clip areas and the clip stack: copying, mapping, freeing and intersecting ClipArea
// descriptors, turning them into the clipper's ClipShape, and folding a chain of
// ClipStackNodes into one area. Polygons are clipped by the polygon clipper.
#include "cliparea.h"

#include <algorithm>
#include <cstring>

namespace {

// Clearing the whole descriptor also zeroes both block handles, so an old polygon's blocks must be
// released before this call or their handles are lost.
void MakeEmptyPolygon(ClipArea* area) {
    std::memset(area, 0, sizeof *area);
    area->kind = kClipAreaPolygon;
}

// A polygon's usable node count: what its arrays can be read for.
int32_t PolygonCount(const ClipArea& area) {
    // Missing arrays or a negative count read as 0 nodes, so callers can size blocks and copy
    // without testing the pointers themselves.
    if (!area.polygon.points || !area.polygon.types) return 0;
    return std::max(area.polygon.count, 0);
}

// Gives the polygon `area` new blocks for n nodes (none for 0). False, holding nothing, on failure.
bool AllocBlocks(ClipArea* area, uint32_t n) {
    // The callers that copy pass a descriptor still holding the source's pointers and handles.
    // Clearing them first means a failed allocation cannot leave the destination sharing blocks
    // that another area owns.
    area->polygon.points = nullptr;
    area->polygon.types = nullptr;
    area->polygon.pointsBlock = 0;
    area->polygon.typesBlock = 0;
    if (n == 0) return true;
    // MemAllocLock takes a signed 32-bit byte count, so n is limited before the multiplication.
    // With 8-byte points the largest n accepted is 268435455.
    if (n > INT32_MAX / sizeof(POINT)) return false;
    void* points = nullptr;
    void* types = nullptr;
    MemHandle pointsBlock = 0, typesBlock = 0;
    if (!MemAllocLock(&pointsBlock, &points, static_cast<int32_t>(n * sizeof(POINT)))) return false;
    if (!MemAllocLock(&typesBlock, &types, static_cast<int32_t>(n))) {
        // The fields of `area` are filled in only once both blocks exist, so the first block has
        // to be given back here.
        MemFreeHandle(&pointsBlock);
        return false;
    }
    area->polygon.points = static_cast<POINT*>(points);
    area->polygon.types = static_cast<PathNodeType*>(types);
    area->polygon.pointsBlock = pointsBlock;
    area->polygon.typesBlock = typesBlock;
    return true;
}

void FreeBlocks(ClipArea* area) {
    // A zero handle marks borrowed arrays, which are left alone.
    if (area->polygon.pointsBlock) MemFreeHandle(&area->polygon.pointsBlock);
    if (area->polygon.typesBlock) MemFreeHandle(&area->polygon.typesBlock);
}

} // namespace

void ClipAreaToShape(const ClipArea* area, ClipShape* shape) {
    std::memset(shape, 0, sizeof *shape);
    switch (area->kind) {
    case kClipAreaBandX:
        shape->kind = kClipShapeBand;
        // The bounds go over in stored order, so a band left crossed by a mirroring transform
        // reaches the shape crossed.
        shape->band = {area->band.low, area->band.high, kClipBandX};
        break;
    case kClipAreaBandY:
        shape->kind = kClipShapeBand;
        shape->band = {area->band.low, area->band.high, kClipBandY};
        break;
    case kClipAreaRect:
        shape->kind = kClipShapeRect;
        shape->rect = {area->rect.left, area->rect.top, area->rect.right, area->rect.bottom};
        break;
    case kClipAreaPolygon:
        shape->kind = kClipShapePath;
        shape->path = {area->polygon.points, area->polygon.types, area->polygon.count};
        break;
    default:
        shape->kind = kClipShapeNone;
        break;
    }
}

int ClipAreaCopy(const ClipArea* source, ClipArea* destination, uint32_t room) {
    ClipArea src = *source; // the destination may be the source
    *destination = src;
    if (src.kind != kClipAreaPolygon) return 1;
    int32_t count = PolygonCount(src);
    // With 5 nodes and room 20 the blocks hold 20 nodes while the stored count stays 5. With no
    // nodes and room 0 there are no blocks and both pointers are null.
    if (!AllocBlocks(destination, std::max(static_cast<uint32_t>(count), room))) {
        MakeEmptyPolygon(destination);
        return 0;
    }
    if (count > 0) {
        std::copy(src.polygon.points, src.polygon.points + count, destination->polygon.points);
        std::copy(src.polygon.types, src.polygon.types + count, destination->polygon.types);
    }
    // This stores the checked count, so a source with a negative count or missing arrays becomes a
    // proper empty polygon.
    destination->polygon.count = count;
    return 1;
}

int ClipAreaCopyClosed(const ClipArea* source, ClipArea* destination) {
    ClipArea src = *source;
    *destination = src;
    if (src.kind != kClipAreaPolygon) return 1;
    int32_t count = PolygonCount(src);
    // PathCloseFigures adds at most one node for each start node counted here, because both use
    // the same flag test. Three nodes with one such start therefore need room for four. The two
    // tests must stay in step, or the blocks could be overrun.
    int32_t unclosed = PathCountUnclosed(count, src.polygon.points, src.polygon.types);
    if (!AllocBlocks(destination, static_cast<uint32_t>(count) + static_cast<uint32_t>(unclosed))) {
        MakeEmptyPolygon(destination);
        return 0;
    }
    destination->polygon.count =
        count > 0 ? PathCloseFigures(count, src.polygon.points, src.polygon.types,
                                     destination->polygon.points, destination->polygon.types)
                  : 0;
    return 1;
}

int ClipAreaTransform(const ClipArea* source, ClipArea* destination, const TransfoMatrix* matrix) {
    // Mapping works on the copy's own blocks, so a separate source keeps its coordinates.
    if (!ClipAreaCopy(source, destination, 0)) return 0;
    ClipArea* d = destination;
    POINT p[2];
    switch (d->kind) {
    case kClipAreaBandX:
        // A band has no bound along y, so 0 fills in and only the mapped x is kept. Negating x
        // turns 10..30 into -10..-30, and BandOf puts such bounds in order when areas are
        // intersected.
        p[0] = {d->band.low, 0};
        p[1] = {d->band.high, 0};
        TransfoApply(p, matrix, 2);
        d->band.low = p[0].x;
        d->band.high = p[1].x;
        break;
    case kClipAreaBandY:
        p[0] = {0, d->band.low};
        p[1] = {0, d->band.high};
        TransfoApply(p, matrix, 2);
        d->band.low = p[0].y;
        d->band.high = p[1].y;
        break;
    case kClipAreaRect:
        // Only two opposite corners are mapped, and the result is again stored as an axis-parallel
        // rectangle.
        p[0] = {d->rect.left, d->rect.top};
        p[1] = {d->rect.right, d->rect.bottom};
        TransfoApply(p, matrix, 2);
        d->rect.left = p[0].x;
        d->rect.top = p[0].y;
        d->rect.right = p[1].x;
        d->rect.bottom = p[1].y;
        break;
    case kClipAreaPolygon:
        if (d->polygon.count > 0) TransfoApply(d->polygon.points, matrix, d->polygon.count);
        break;
    default:
        break;
    }
    return 1;
}

void ClipAreaFree(ClipArea* area) {
    if (!area) return;
    if (area->kind == kClipAreaPolygon) FreeBlocks(area);
    // The zeroed kind is kClipAreaNone, so a second call frees nothing. Code that wants "clip
    // everything" must call MakeEmptyPolygon afterwards, since this state means no clip.
    std::memset(area, 0, sizeof *area);
}

// Every piece gets new blocks of the exact total size: 4 nodes held and 3 arriving give blocks for
// 7, with the old nodes copied first. An area that is not a polygon counts as holding 0 nodes.
int ClipAreaAppendPiece(const POINT* points, const PathNodeType* types, int32_t count, void* userData) {
    auto* area = static_cast<ClipArea*>(userData);
    if (count <= 0) return 1;
    ClipArea old = *area;
    int32_t oldCount = old.kind == kClipAreaPolygon ? PolygonCount(old) : 0;
    ClipArea grown;
    std::memset(&grown, 0, sizeof grown);
    grown.kind = kClipAreaPolygon;
    // The sum is tested by subtraction before it is formed. On failure the pieces gathered earlier
    // are dropped too, leaving an empty polygon rather than part of a result.
    if (count > INT32_MAX - oldCount ||
        !AllocBlocks(&grown, static_cast<uint32_t>(oldCount) + static_cast<uint32_t>(count))) {
        ClipAreaFree(area);
        MakeEmptyPolygon(area);
        return 0;
    }
    if (oldCount > 0) {
        std::copy(old.polygon.points, old.polygon.points + oldCount, grown.polygon.points);
        std::copy(old.polygon.types, old.polygon.types + oldCount, grown.polygon.types);
    }
    std::copy(points, points + count, grown.polygon.points + oldCount);
    std::copy(types, types + count, grown.polygon.types + oldCount);
    grown.polygon.count = oldCount + count;
    // The old blocks are released only after their nodes have been copied. The assignment that
    // follows hands the new blocks to `area`, so `grown` must not be freed.
    ClipAreaFree(area);
    *area = grown;
    return 1;
}

int ClipAreaClipPolygon(const ClipArea* polygon, const ClipArea* shapeSource, ClipArea* result) {
    ClipShape shape;
    ClipAreaToShape(shapeSource, &shape);
    if (shape.kind == kClipShapeNone) { // no clip: the polygon as it stands
        // ClipAreaCopy does not release what its destination held, so that is done here first.
        ClipAreaFree(result);
        return ClipAreaCopy(polygon, result, 0);
    }
    ClipAreaFree(result);
    // ClipAreaAppendPiece adds to whatever polygon it finds, so the result must start empty. If no
    // piece arrives it stays empty and clips everything away.
    MakeEmptyPolygon(result);
    return ClipPath(polygon->polygon.points, polygon->polygon.types, PolygonCount(*polygon), &shape,
                    ClipAreaAppendPiece, result);
}

// --- intersection ---------------------------------------------------------------------------
namespace {

struct Bounds {
    int32_t low;
    int32_t high;
};

// A band or a rectangle side taken as the values between its two bounds, whatever their order
// (a mirroring transform leaves them crossed).
Bounds Ordered(int32_t a, int32_t b) {
    return {std::min(a, b), std::max(a, b)};
}

// Ranges that do not overlap come out crossed: 0..10 and 20..30 give 20..10. SetBand and SetRect
// recognise that as empty.
Bounds Meet(Bounds a, Bounds b) {
    return {std::max(a.low, b.low), std::min(a.high, b.high)};
}

void SetBand(ClipArea* area, ClipAreaKind kind, Bounds b) {
    // Equal bounds count as empty as well, so 0..10 met with 10..20 leaves nothing. The area must
    // own no blocks here, as its contents are simply overwritten.
    if (b.low >= b.high) return MakeEmptyPolygon(area);
    area->kind = kind;
    area->band.low = b.low;
    area->band.high = b.high;
}

// The bounds come by value because band and rectangle share storage in the union. Callers derive
// them from the same area that is overwritten here.
void SetRect(ClipArea* area, Bounds x, Bounds y) {
    if (x.low >= x.high || y.low >= y.high) return MakeEmptyPolygon(area);
    area->kind = kClipAreaRect;
    // With y growing upwards, the top is the larger value.
    area->rect.top = y.high;
    area->rect.left = x.low;
    area->rect.bottom = y.low;
    area->rect.right = x.high;
}

Bounds BandOf(const ClipArea& a) {
    return Ordered(a.band.low, a.band.high);
}
Bounds RectX(const ClipArea& a) {
    return Ordered(a.rect.left, a.rect.right);
}
Bounds RectY(const ClipArea& a) {
    return Ordered(a.rect.bottom, a.rect.top);
}

// Clips through a copy of `area` so that the result can replace it: the copy is the clipped
// polygon when `areaIsClipped`, else the clip of the polygon `other`.
int ClipThroughCopy(const ClipArea* other, ClipArea* area, bool areaIsClipped) {
    // ClipAreaClipPolygon releases its result before clipping, and a ClipShape only borrows
    // arrays. The old contents must therefore live in separate blocks until the clip is done.
    ClipArea copy;
    if (!ClipAreaCopy(area, &copy, 0)) {
        ClipAreaFree(area);
        MakeEmptyPolygon(area);
        return 0;
    }
    int r = areaIsClipped ? ClipAreaClipPolygon(&copy, other, area) : ClipAreaClipPolygon(other, &copy, area);
    ClipAreaFree(&copy);
    return r;
}

} // namespace

int ClipAreaIntersect(ClipArea* area, const ClipArea* other) {
    const ClipArea& o = *other;
    // Intersecting an area with itself changes nothing, so the same pointer returns early.
    if (o.kind == kClipAreaNone || o.kind > kClipAreaPolygon || area == other) return 1;
    if (area->kind == kClipAreaNone) return ClipAreaCopy(other, area, 0);
    if (area->kind > kClipAreaPolygon) return 1;
    // This test precedes the one on `area`, so with two polygons `other` is the path being cut and
    // the old area is the clip.
    if (o.kind == kClipAreaPolygon) return ClipThroughCopy(other, area, false);
    if (area->kind == kClipAreaPolygon) return ClipThroughCopy(other, area, true);

    ClipArea& a = *area;
    // Only bands and rectangles get this far. Bounds on the same axis are met, while crossing
    // bands form a rectangle: x 0..10 with y 5..20 gives left 0, right 10, bottom 5, top 20.
    switch (o.kind) {
    case kClipAreaBandX:
        if (a.kind == kClipAreaBandX)
            SetBand(area, kClipAreaBandX, Meet(BandOf(a), BandOf(o)));
        else if (a.kind == kClipAreaBandY)
            SetRect(area, BandOf(o), BandOf(a));
        else
            SetRect(area, Meet(RectX(a), BandOf(o)), RectY(a));
        break;
    case kClipAreaBandY:
        if (a.kind == kClipAreaBandY)
            SetBand(area, kClipAreaBandY, Meet(BandOf(a), BandOf(o)));
        else if (a.kind == kClipAreaBandX)
            SetRect(area, BandOf(a), BandOf(o));
        else
            SetRect(area, RectX(a), Meet(RectY(a), BandOf(o)));
        break;
    case kClipAreaRect:
        if (a.kind == kClipAreaBandX)
            SetRect(area, Meet(RectX(o), BandOf(a)), RectY(o));
        else if (a.kind == kClipAreaBandY)
            SetRect(area, RectX(o), Meet(RectY(o), BandOf(a)));
        else
            SetRect(area, Meet(RectX(a), RectX(o)), Meet(RectY(a), RectY(o)));
        break;
    default:
        break;
    }
    return 1;
}

// --- the clip stack -------------------------------------------------------------------------
ClipStackNode::ClipStackNode(int32_t mode, const ClipArea* area, int32_t keep)
    : keep(keep), reserved(0), mode(mode), previous(nullptr), next(nullptr), owner(0) {
    // Without an area the node keeps this zeroed state, which is kClipAreaNone. If the copy fails,
    // the node holds an empty polygon and clips everything away.
    std::memset(&this->area, 0, sizeof this->area);
    if (area) ClipAreaCopy(area, &this->area, 0);
}

ClipStackNode::~ClipStackNode() {
    // Deleting the next node runs this destructor again, so the deletion passes down the chain. A
    // kept node is only detached and becomes the head of its own chain.
    if (next) {
        if (next->keep == 0)
            delete next;
        else
            next->previous = nullptr;
    }
    // The preceding node must not go on pointing at freed memory. Its chain now ends there, and a
    // kept follower is not joined to it.
    if (previous && previous->next == this) previous->next = nullptr;
    ClipAreaFree(&area);
    previous = nullptr;
    next = nullptr;
}

void ClipStackNode::Accumulate(ClipArea* accumulator) {
    // Nodes before this one are not visited. Starting from kClipAreaNone, intersect A, intersect
    // B, replace C, intersect D gives C met with D.
    for (ClipStackNode* node = this; node; node = node->next) {
        if (node->mode != kReplace && node->mode != kIntersect) continue;
        if (node->mode == kReplace || accumulator->kind == kClipAreaNone) {
            ClipAreaFree(accumulator);
            ClipAreaCopy(&node->area, accumulator, 0);
        } else {
            ClipAreaIntersect(accumulator, &node->area);
        }
    }
}

// Nodes already linked after `node` come along with it. It must not be null or already in this
// chain, since a loop would keep Last from ending.
ClipStackNode* ClipStackNode::Append(ClipStackNode* node) {
    ClipStackNode* last = Last();
    last->next = node;
    node->previous = last;
    return node;
}

ClipStackNode* ClipStackNode::Last() {
    ClipStackNode* node = this;
    while (node->next)
        node = node->next;
    return node;
}
