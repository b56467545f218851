// Paths, polylines and polygons: outlines, and fills by brush (solid ones through the scan
// filler, others through a stencil or a coverage mask).
#include "rpainter.h"

#include <algorithm>

using namespace raster_fill;

// Draws polylines, polygons and paths as outlines or fills. Polygon points are mapped to device
// points and paths are flattened into a point list with figure lengths; the brush kind then picks
// the route. A solid brush goes straight to the solid filler. Other brushes in the known range
// first have the shape drawn into a temporary 1-bit stencil, or for smooth polygons into an 8-bit
// mask, and are then painted through it. The public polyline, polygon and RasterDrawPath entries
// check their arguments, and the helpers behind them rely on that.
int RasterFillStencilFigures(DrawContext* context, RasterImage* image, const RasterPoint* points, int total,
                             const int* lengths) {
    RasterRect r;
    // Figures without bounds, such as an empty list, leave nothing to paint and count as success;
    // points out of range are a failure.
    if (!Bounds(&r, points, total)) return 1;
    if (!RasterPointsInRange(points, total)) return 0;
    // The stencil covers the figures' part of the image only; the brush is laid over their box.
    GradientWindow window;
    RasterPoint origin;
    int w = 0, h = 0;
    if (!RasterFigureWindow(image, &r, &window, &origin, &w, &h)) return 0;
    // The three blocks are created before one joint check, and the frees at the end run whichever
    // of them failed.
    RasterImage* stencil = RasterImageCreate(RIMG_BITS1, w, h, 0, 0);
    DrawContext* stencilContext = RasterStencilContext(context);
    RasterPoint* moved =
        static_cast<RasterPoint*>(RasterAlloc(sizeof(RasterPoint) * static_cast<size_t>(total)));
    int result = 0;
    if (stencil && stencilContext && moved) {
        // Cleared first, so that only pixels set by the figure fill are marked in the stencil.
        RasterImageFill(stencil, 0);
        // Points become relative to the stencil's corner: with origin (100, 50), the point (103,
        // 57) moves to (3, 7).
        for (int i = 0; i < total; ++i)
            moved[i] = {points[i].x - origin.x, points[i].y - origin.y};
        result = RasterFillSolidFigures(stencilContext, stencil, moved, total, lengths,
                                        stencilContext->brush->fillRule);
        // The brush step stands before `&&`, so it runs even when the stencil fill reported
        // failure; the result is nonzero only if both succeeded.
        result = RasterBrushStencilFillIn(context, image, stencil, &origin, &window) && result;
    }
    RasterFree(moved);
    DrawContextFree(stencilContext);
    RasterImageFree(stencil);
    return result;
}

// Expects device points, as nothing is mapped here. An empty list is a success, and the first
// segment that fails ends the outline with 0.
int RasterDrawClosedOutline(DrawContext* context, RasterImage* image, const RasterPoint* points, int n) {
    if (n <= 0) return 1;
    context->current = points[0];
    const ColorRecord colour = RasterPrepareColour(image, &context->foreColor);
    // A single point has no segment to draw, so it is painted as one pixel, which the painter
    // clips to the image and region.
    if (n == 1) {
        const Painter paint{context, image, colour};
        paint.Pixel(points[0].x, points[0].y);
        return 1;
    }
    auto draw = context->edgeMode == 1 ? RasterDrawLineSmooth : RasterDrawLine;
    // The remainder closes the outline: with n = 4, the last step joins point 3 to point 0. With n
    // = 2 the same segment is drawn there and back.
    for (int i = 0; i < n; ++i)
        if (!draw(context, image, &points[i], &points[(i + 1) % n], 0, 1, &colour)) return 0;
    return 1;
}

namespace {

bool HasPixels(const RasterImage* image) {
    return image && image->pixels && image->width > 0 && image->height > 0;
}

// Smooth edges with a brush other than solid: the coverage of every pixel into an 8-bit mask,
// then the brush painted through it.
int FillThroughMask(DrawContext* context, RasterImage* image, const RasterPoint* points, int n) {
    RasterRect r;
    Bounds(&r, points, n);
    // The mask covers the figure's part of the image only; the brush is laid over its box.
    GradientWindow window;
    RasterPoint origin;
    int w = 0, h = 0;
    if (!RasterFigureWindow(image, &r, &window, &origin, &w, &h)) return 0;
    DrawContext* maskContext = DrawContextCreate();
    ColorRecord white;
    // Grey 255 is full coverage, so the smooth fill leaves in the mask the weight of each pixel,
    // from 0 outside the figure to 255 inside.
    ClrMake(&white, kModelGrey, 255);
    RasterBrush* solid = RasterBrushCreate(BRUSH_SOLID, 1, 1, &white, nullptr, nullptr, nullptr, 0, 0, 0, 0,
                                           nullptr, nullptr, context->brush->fillRule);
    AlphaMask* mask = AlphaMaskCreate(w, h);
    // The figure is drawn into `view` but the brush is painted through `mask`, so this route
    // depends on both using the same pixels. The view is released before the mask below.
    RasterImage* view = mask ? AlphaMaskAsImage(mask) : nullptr;
    auto* moved = static_cast<RasterPoint*>(RasterAlloc(sizeof(RasterPoint) * static_cast<size_t>(n)));
    int result = 0;
    if (maskContext && solid && view && moved) {
        // The context takes over the solid brush and its former brush is freed. Clearing `solid`
        // keeps the free at the end from releasing the brush a second time.
        RasterBrushFree(DrawContextSetBrush(maskContext, solid));
        solid = nullptr;
        maskContext->edgeMode = 1;
        AlphaMaskFill(mask, 0);
        for (int i = 0; i < n; ++i)
            moved[i] = {points[i].x - origin.x, points[i].y - origin.y};
        result = RasterFillSolidFigures(maskContext, view, moved, n, nullptr, maskContext->brush->fillRule);
        if (result) {
            // The caller's merge mode is replaced for this one painting by a mode derived from the
            // draw operation, and put back whatever the result.
            const int mode = context->mergeMode;
            context->mergeMode = RasterMergeForDrawOp(context->drawOp, mode);
            result = RasterBrushMaskedFillIn(context, image, mask, &origin, &window);
            context->mergeMode = mode;
        }
    }
    RasterFree(moved);
    RasterImageFree(view);
    AlphaMaskFree(mask);
    RasterBrushFree(solid);
    DrawContextFree(maskContext);
    return result;
}

} // namespace

// Each point is mapped once and carried over as the start of the next segment. A failing segment
// returns at once, and the segments before it stay drawn.
int RasterDrawPolyline(DrawContext* context, RasterImage* image, const RasterPoint* points, int n) {
    if (!context || !HasPixels(image) || !points || n < 2) return 0;
    const ColorRecord colour = RasterPrepareColour(image, &context->foreColor);
    auto draw = context->edgeMode == 1 ? RasterDrawLineSmooth : RasterDrawLine;
    RasterPoint previous;
    DrawContextMapPoint(&previous, context, &points[0]);
    context->current = previous;
    for (int i = 1; i < n; ++i) {
        RasterPoint next;
        DrawContextMapPoint(&next, context, &points[i]);
        const int result = draw(context, image, &previous, &next, 0, 1, &colour);
        if (!result) return result;
        previous = next;
    }
    return 1;
}

int RasterFillPolygon(DrawContext* context, RasterImage* image, const RasterPoint* points, int n) {
    if (!context || !HasPixels(image) || n < 0) return 0;
    // No brush or no points means nothing to fill, which is a success. This comes before the test
    // of `points`, so a null list is accepted when n is 0.
    if (!context->brush || n == 0) return 1;
    if (!points) return 0;
    // The device points of most polygons (a fountain's rings, an outline's pieces) fit on the
    // stack: a block of memory for each costs as much as mapping them.
    constexpr int kStackPoints = 512;
    RasterPoint local[kStackPoints];
    raster_detail::RasterBlockPtr<RasterPoint> block;
    RasterPoint* device = local;
    // Up to 512 points use the array on the stack; from 513 on a block is allocated, which `block`
    // releases on every return.
    if (n > kStackPoints) {
        block.reset(static_cast<RasterPoint*>(RasterAlloc(sizeof(RasterPoint) * static_cast<size_t>(n))));
        if (!block) return 0;
        device = block.get();
    }
    // A nonzero result from the mapping drops the last point, but a lone point is kept, so n stays
    // at least 1 for the fillers below.
    if (RasterMapPolygon(device, context, points, n) && n > 1) --n;
    const uint32_t kind = context->brush->kind;
    if (kind == BRUSH_SOLID)
        return RasterFillSolidFigures(context, image, device, n, nullptr, context->brush->fillRule);
    // Kinds outside the known range get a closed outline here, while RasterPathFill returns 0 for
    // them.
    if (kind < BRUSH_SOLID || kind > BRUSH_TILE_CALLBACK)
        return RasterDrawClosedOutline(context, image, device, n);
    if (context->edgeMode != 1) return RasterFillStencilFigures(context, image, device, n, nullptr);
    return FillThroughMask(context, image, device, n);
}

namespace {

// Flattens the path and divides it into figures, then calls work(list, points, lengths, count);
// 0 when flattening or division fails.
template <class Work> int WithFigures(const RasterPath* path, const DrawContext* context, Work work) {
    // The list and the lengths live only while `work` runs, so it must not keep pointers to them.
    RasterPointList* list = RasterPathFlatten(path, context);
    if (!list) return 0;
    int figures = 0, points = 0;
    int* lengths = nullptr;
    int result = 0;
    // The extra entry keeps the request above zero bytes even without figures. The lengths are
    // filled in while the arguments of `work` are evaluated, so they are ready when it starts.
    if (RasterPathCountFigures(list, &figures, &points) &&
        (lengths = static_cast<int*>(RasterAlloc(sizeof(int) * static_cast<size_t>(figures + 1)))))
        result = work(list, points, lengths, RasterPathFigureLengths(list, points, lengths));
    RasterFree(lengths);
    RasterPointListFree(list);
    return result;
}

} // namespace

int RasterPathOutline(DrawContext* context, RasterImage* image, const RasterPath* path) {
    return WithFigures(path, context, [&](const RasterPointList* list, int, const int* lengths, int count) {
        const ColorRecord colour = RasterPrepareColour(image, &context->foreColor);
        auto draw = context->edgeMode == 1 ? RasterDrawLineSmooth : RasterDrawLine;
        // `start` grows by the finished figure's length before f moves on: lengths 4 and 3 give
        // starts 0 and 4. Only neighbouring points are joined; no segment is added back to the
        // first.
        for (int f = 0, start = 0; f < count; start += lengths[f++]) {
            const RasterPoint* p = list->points + start;
            context->current = p[0];
            // A failing segment ends its own figure only.
            for (int i = 1; i < lengths[f]; ++i)
                if (!draw(context, image, &p[i - 1], &p[i], 0, 1, &colour)) break;
        }
        return 1;
    });
}

int RasterPathFill(DrawContext* context, RasterImage* image, const RasterPath* path) {
    return WithFigures(path, context, [&](const RasterPointList* list, int points, const int* lengths, int) {
        const uint32_t kind = context->brush->kind;
        if (kind == BRUSH_SOLID)
            return RasterFillSolidFigures(context, image, list->points, points, lengths,
                                          context->brush->fillRule);
        // Patterned brushes take the stencil here whatever the edge mode, unlike in
        // RasterFillPolygon.
        if (kind > BRUSH_SOLID && kind <= BRUSH_TILE_CALLBACK)
            return RasterFillStencilFigures(context, image, list->points, points, lengths);
        return 0;
    });
}

int RasterDrawPath(DrawContext* context, RasterImage* image, const RasterPath* path) {
    if (!context || !HasPixels(image) || !path || !context->brush) return 0;
    // Tested before the closing check below, so a hollow brush outlines open paths too.
    if (context->brush->kind == BRUSH_HOLLOW) return RasterPathOutline(context, image, path);
    // With other brushes, a path of two nodes or fewer, or one without a close, paints nothing and
    // still returns 1.
    if (path->count > 2 && path->nodes && RasterPathHasClose(path->count, path->nodes))
        return RasterPathFill(context, image, path);
    return 1;
}
