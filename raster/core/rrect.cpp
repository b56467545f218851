// Raster rectangles and points (inclusive, y upwards) and the progress tracker with its nested
// sub-ranges.
#include "raster.h"

#include <algorithm>

// Both edges belong to the rectangle and top is the larger y, so a single pixel has left equal to
// right and top equal to bottom. The values are stored as given, even if they describe an empty
// rectangle.
void RasterRectSet(RasterRect* rect, int left, int top, int right, int bottom) {
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
}

void RasterRectAssign(RasterRect* rect, int left, int top, int right, int bottom) {
    RasterRectSet(rect, left, top, right, bottom);
}

void RasterRectOfImage(RasterRect* rect, const RasterImage* image) {
    // A 10 by 5 image gives left 0, top 4, right 9, bottom 0. A zero width or height gives an edge
    // of -1, which RasterRectIsEmpty recognises.
    RasterRectSet(rect, 0, image->height - 1, image->width - 1, 0);
}

bool RasterRectIsEmpty(const RasterRect* rect) {
    return rect->right < rect->left || rect->top < rect->bottom;
}

bool RasterRectEqual(const RasterRect* a, const RasterRect* b) {
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

int RasterRectOffset(RasterRect* rect, int dx, int dy) {
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return 1;
}

// Each side moves outwards, so the width grows by twice dx: one pixel inflated by 1 becomes 3 by
// 3. Negative amounts shrink and may leave the rectangle empty.
int RasterRectInflate(RasterRect* rect, int dx, int dy) {
    rect->left -= dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom -= dy;
    return 1;
}

void RasterRectNormalize(RasterRect* out, const RasterRect* in) {
    // Working from a copy lets out and in be the same rectangle.
    const RasterRect r = *in;
    RasterRectSet(out, std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
                  std::min(r.top, r.bottom));
}

bool RasterRectIntersect(RasterRect* out, const RasterRect* a, const RasterRect* b) {
    RasterRect r;
    RasterRectSet(&r, std::max(a->left, b->left), std::min(a->top, b->top), std::min(a->right, b->right),
                  std::max(a->bottom, b->bottom));
    const bool empty = RasterRectIsEmpty(a) || RasterRectIsEmpty(b) || RasterRectIsEmpty(&r);
    // Every empty result has this one form, which RasterRectIsEmpty accepts. The caller may pass a
    // null out to ask only whether the two overlap.
    if (empty) RasterRectSet(&r, 0, -1, -1, 0);
    if (out) *out = r;
    return !empty;
}

bool RasterRectUnion(RasterRect* out, const RasterRect* a, const RasterRect* b) {
    const bool emptyA = RasterRectIsEmpty(a), emptyB = RasterRectIsEmpty(b);
    // With nothing to unite, out keeps its former contents.
    if (emptyA && emptyB) return false;
    RasterRect r;
    // An empty rectangle must not enter the min and max, as its edges would stretch the result:
    // uniting 5..9 with an empty 0..-1 would give 0..9.
    if (emptyA)
        r = *b;
    else if (emptyB)
        r = *a;
    else
        RasterRectSet(&r, std::min(a->left, b->left), std::max(a->top, b->top), std::max(a->right, b->right),
                      std::min(a->bottom, b->bottom));
    *out = r;
    return true;
}

bool RasterRectBoundPoints(RasterRect* rect, const RasterPoint* points, int n) {
    if (n <= 0) return false;
    RasterRect r;
    RasterRectSet(&r, points[0].x, points[0].y, points[0].x, points[0].y);
    // The box starts on the first point, so left never exceeds right and a point can pass only one
    // of the two edges; the else branches rely on this.
    for (int i = 1; i < n; ++i) {
        if (points[i].x < r.left)
            r.left = points[i].x;
        else if (points[i].x > r.right)
            r.right = points[i].x;
        if (points[i].y < r.bottom)
            r.bottom = points[i].y;
        else if (points[i].y > r.top)
            r.top = points[i].y;
    }
    *rect = r;
    return true;
}

// Reports are spread over about twenty steps. For 45 rows the step is 2 and the first countdown is
// 5, leaving 40 rows for the other twenty groups; for 100 rows both are 5. With fewer than 20 rows
// the step is held at 1.
void RasterProgressBegin(RasterProgress* tracker, const DrawContext* context, int rows) {
    tracker->active = context && context->progress ? 1 : 0;
    tracker->position = 0;
    tracker->total = static_cast<uint32_t>(rows > 0 ? rows : 0);
    tracker->callback = context ? context->progress : nullptr;
    tracker->data = context ? context->progressData : nullptr;
    const uint32_t step = std::max<uint32_t>(tracker->total / 20, 1);
    tracker->step = step;
    // The remainder of 20 groups comes first.
    tracker->countdown = 20 * step < tracker->total ? tracker->total - 20 * step : step;
    tracker->interval = tracker->countdown;
}

// Puts the sub-range between the context and its callback, so nested work reports 0 to its own
// total while the outer callback sees one share of the range. The sub-range must stay alive until
// RasterProgressPop, since the context points to it.
void RasterProgressPush(RasterProgressRange* subrange, DrawContext* context, int weight, int range) {
    subrange->base = 0;
    subrange->weight = static_cast<uint32_t>(weight) * 128;
    subrange->range = static_cast<uint32_t>(range) * 128;
    subrange->outer = nullptr;
    subrange->outerData = nullptr;
    if (!context || !context->progress) return;
    subrange->outer = context->progress;
    subrange->outerData = context->progressData;
    context->progress = RasterProgressForward;
    context->progressData = subrange;
}

int RasterProgressForward(unsigned position, unsigned total, void* data) {
    auto* subrange = static_cast<RasterProgressRange*>(data);
    if (!subrange->outer) return 1;
    const uint64_t part =
        total ? static_cast<uint64_t>(subrange->weight) * position / total : subrange->weight;
    return subrange->outer(subrange->base + static_cast<uint32_t>(part), subrange->range,
                           subrange->outerData);
}

// Closes the current share by adding it to the base before the next weight takes over, so it is
// called between two pieces of work, not before the first.
void RasterProgressStep(RasterProgressRange* subrange, int weight) {
    subrange->base += subrange->weight;
    subrange->weight = static_cast<uint32_t>(weight) * 128;
}

void RasterProgressRest(RasterProgressRange* subrange) {
    subrange->base += subrange->weight;
    // The subtraction is unsigned, so the shares used so far must not exceed the range. With 3 of
    // 10 done, the base is 384 and the rest is 896.
    subrange->weight = subrange->range - subrange->base;
}

void RasterProgressPop(RasterProgressRange* subrange, DrawContext* context) {
    // Restores the outer callback only if this sub-range is the innermost one, so nested ranges
    // must be popped in reverse order. It also does nothing when the push found no callback to
    // wrap.
    if (!context || context->progress != RasterProgressForward || context->progressData != subrange) return;
    context->progress = subrange->outer;
    context->progressData = subrange->outerData;
}
