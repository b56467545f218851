// Point lists and the flattening of node-typed paths into figures of device points.
#include "draw-private.h"

#include <algorithm>

namespace {

// Entries added per allocation. A list's capacity is its count plus its free slots, and both
// arrays share it.
constexpr int kListGrowth = 256;

} // namespace

// ---- point lists ----

RasterPointList* RasterPointListCreate() {
    auto* list = static_cast<RasterPointList*>(RasterAlloc(sizeof(RasterPointList)));
    if (!list) return nullptr;
    list->points = static_cast<RasterPoint*>(RasterAlloc(sizeof(RasterPoint) * kListGrowth));
    list->nodes = static_cast<uint32_t*>(RasterAlloc(sizeof(uint32_t) * kListGrowth));
    list->count = 0;
    list->growth = kListGrowth;
    list->free = kListGrowth;
    if (!list->points || !list->nodes) {
        RasterPointListFree(list);
        return nullptr;
    }
    return list;
}

// Accepts null, and frees the arrays before the list that holds their pointers.
void RasterPointListFree(RasterPointList* list) {
    if (!list) return;
    RasterFree(list->points);
    RasterFree(list->nodes);
    RasterFree(list);
}

bool RasterPointListAppend(RasterPointList* list, const RasterPoint* point, uint32_t node) {
    if (list->free == 0) {
        // With no free slots the count equals the capacity, so a full list of 256 grows to 512.
        const size_t capacity = static_cast<size_t>(list->count) + static_cast<size_t>(list->growth);
        auto* points = static_cast<RasterPoint*>(RasterRealloc(list->points, sizeof(RasterPoint) * capacity));
        if (!points) return false;
        list->points = points;
        auto* nodes = static_cast<uint32_t*>(RasterRealloc(list->nodes, sizeof(uint32_t) * capacity));
        // The enlarged points are already stored and free is still 0, so the list remains
        // consistent: it can be freed, or the append tried again.
        if (!nodes) return false;
        list->nodes = nodes;
        list->free = list->growth;
    }
    list->points[list->count] = *point;
    list->nodes[list->count] = node;
    ++list->count;
    --list->free;
    return true;
}

namespace {

struct Bez {
    double x[4], y[4];
};

// The start points of 2^depth pieces of the curve, by halving at the middle.
bool Halve(RasterPointList* list, const DrawContext* context, const Bez& b, int depth) {
    if (depth == 0) {
        const RasterPoint world{static_cast<int32_t>(b.x[0]), static_cast<int32_t>(b.y[0])};
        RasterPoint device;
        DrawContextMapPoint(&device, context, &world);
        return RasterPointListAppend(list, &device, kNodeLine);
    }
    Bez left, right;
    for (int axis = 0; axis < 2; ++axis) {
        const double* p = axis ? b.y : b.x;
        // De Casteljau's construction: values 0, 0, 8, 8 split at 4 into 0, 0, 2, 4 and 4, 6, 8,
        // 8. The halves share the middle point.
        const double p01 = (p[0] + p[1]) / 2, p12 = (p[1] + p[2]) / 2, p23 = (p[2] + p[3]) / 2;
        const double p012 = (p01 + p12) / 2, p123 = (p12 + p23) / 2, mid = (p012 + p123) / 2;
        double* l = axis ? left.y : left.x;
        double* r = axis ? right.y : right.x;
        l[0] = p[0], l[1] = p01, l[2] = p012, l[3] = mid;
        r[0] = mid, r[1] = p123, r[2] = p23, r[3] = p[3];
    }
    return Halve(list, context, left, depth - 1) && Halve(list, context, right, depth - 1);
}

} // namespace

// Chooses the piece count from the longer side of the control points' device bounds, which enclose
// the curve, so detail follows the size on the output. Results must stay powers of two because the
// curve is split by halving; a side of 200 gives 16 pieces, or depth 4.
int RasterBezierPieces(const DrawContext* context, const RasterPoint world[4]) {
    RasterPoint device[4];
    DrawContextMapPoints(device, context, world, 4);
    RasterRect r;
    RasterRectBoundPoints(&r, device, 4);
    const int64_t side =
        std::max(static_cast<int64_t>(r.right) - r.left, static_cast<int64_t>(r.top) - r.bottom);
    return side >= 650 ? 32 : side >= 160 ? 16 : side >= 30 ? 8 : 4;
}

int RasterFlattenBezier(RasterPointList* list, const DrawContext* context, const RasterPoint* start,
                        const RasterPoint* control1, const RasterPoint* control2, const RasterPoint* end) {
    const RasterPoint world[4] = {*start, *control1, *control2, *end};
    const int pieces = RasterBezierPieces(context, world);
    int depth = 0;
    while ((1 << depth) < pieces)
        ++depth;
    Bez b;
    for (int i = 0; i < 4; ++i)
        b.x[i] = world[i].x, b.y[i] = world[i].y;
    return Halve(list, context, b, depth) ? 1 : 0;
}

// Turns a path into device points in which curves have become line nodes. Null means bad
// arguments, failed allocation or a malformed node sequence; an empty path gives an empty list.
RasterPointList* RasterPathFlatten(const RasterPath* path, const DrawContext* context) {
    if (!path || !context || path->count < 0 || (path->count > 0 && (!path->points || !path->nodes)))
        return nullptr;
    RasterPointList* list = RasterPointListCreate();
    if (!list) return nullptr;
    const int n = path->count;
    bool ok = true, visited = false;
    RasterPoint previous{0, 0};
    for (int i = 0; i < n && ok; ++i) {
        const uint32_t node = path->nodes[i];
        const RasterPoint& p = path->points[i];
        RasterPoint device;
        switch (node & kNodeKindMask) {
        case kNodeStart:
            // A start directly followed by another is dropped, except when the two are the last
            // nodes of the path. That closing pair is kept, and RasterPathCountFigures stops at
            // it.
            if (i + 2 < n && (path->nodes[i + 1] & kNodeKindMask) == kNodeStart) break;
            [[fallthrough]];
        case kNodeLine:
            DrawContextMapPoint(&device, context, &p);
            ok = RasterPointListAppend(list, &device, node);
            break;
        case kNodeControl: {
            // A curve needs a preceding point, a second control node and a Bezier end node;
            // anything else rejects the whole path.
            if (!visited || i + 2 >= n || (path->nodes[i + 1] & kNodeKindMask) != kNodeControl ||
                (path->nodes[i + 2] & kNodeKindMask) != kNodeBezier) {
                ok = false;
                break;
            }
            const RasterPoint& end = path->points[i + 2];
            ok = RasterFlattenBezier(list, context, &previous, &p, &path->points[i + 1], &end) != 0;
            DrawContextMapPoint(&device, context, &end);
            // The flattening omits the curve's end, so it is added here as a line node that keeps
            // the end's other flags, such as a close.
            ok =
                ok && RasterPointListAppend(list, &device, (path->nodes[i + 2] & ~kNodeKindMask) | kNodeLine);
            // With the loop's own increment this passes all three curve nodes. The continue keeps
            // previous at the curve's end, not its first control point.
            i += 2;
            previous = end;
            visited = true;
            continue;
        }
        default:
            ok = false;
            break;
        }
        previous = p;
        visited = true;
    }
    if (!ok) {
        RasterPointListFree(list);
        return nullptr;
    }
    return list;
}

// Counts start nodes and the points before the first pair of adjacent starts, which ends the list.
// Both outputs are set even when the result is false.
bool RasterPathCountFigures(const RasterPointList* list, int* figures, int* points) {
    int f = 0, usable = list->count;
    for (int i = 0; i < list->count; ++i) {
        if ((list->nodes[i] & kNodeKindMask) != kNodeStart) continue;
        if (i + 1 < list->count && (list->nodes[i + 1] & kNodeKindMask) == kNodeStart) {
            usable = i;
            break;
        }
        ++f;
    }
    *figures = f;
    *points = usable;
    return usable > 0;
}

// A start after the first point closes the figure before it, and the last one is closed after the
// loop: start, line, line, start, line gives lengths 3 and 2. The caller's array needs one slot
// more than the starts beyond index 0.
int RasterPathFigureLengths(const RasterPointList* list, int points, int* lengths) {
    int figure = 0, length = 0;
    for (int i = 0; i < points; ++i) {
        if (i > 0 && (list->nodes[i] & kNodeKindMask) == kNodeStart) {
            lengths[figure++] = length;
            length = 0;
        }
        ++length;
    }
    if (points > 0) lengths[figure++] = length;
    return figure;
}

bool RasterPathHasClose(int count, const uint32_t* nodes) {
    // Begins at 1, so a close flag on the first node does not count.
    for (int i = 1; i < count; ++i)
        if (nodes[i] & kNodeClose) return true;
    return false;
}

// The result tells whether the polygon is closed, not whether mapping worked: out is filled with n
// points for an open polygon too. World points are compared, so different points that map to one
// device pixel do not count as closed.
bool RasterMapPolygon(RasterPoint* out, const DrawContext* context, const RasterPoint* points, int n) {
    if (!out || !context || !points || n <= 0) return false;
    DrawContextMapPoints(out, context, points, n);
    return points[0].x == points[n - 1].x && points[0].y == points[n - 1].y;
}
