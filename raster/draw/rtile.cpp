// Fills of the brushes that are not graduated: one colour, a tile image repeated from the
// lower-left corner of the area, or a tile made by the brush's callback.
#include "draw-private.h"

#include "rasterop.h"
#include "rconvert.h"

// Paints a rectangle of an image with one colour or a repeated tile, returning 1 on success and 0
// on failure. The solid fill draws a span per row. The tile fill lays cells from the left-bottom
// corner and trims the last column and row; the callback fill lends the brush a made image for one
// such tile fill, then restores it. The windowed variant draws only the part of a larger fill that
// the image covers, keeping cells where the whole fill has them.
int RasterBrushFillSolid(DrawContext* context, RasterImage* image, int x, int y, int width, int height) {
    const ColorRecord colour = RasterPrepareColour(image, &context->brush->rampColors[0]);
    for (int r = 0; r < height; ++r)
        RasterHSpan(context, image, y + r, x, width, &colour);
    return 1;
}

int RasterBrushFillTile(DrawContext* context, RasterImage* image, int x, int y, int width, int height) {
    RasterImage* tile = context->brush->tile;
    if (!tile || tile->width <= 0 || tile->height <= 0) return 0;
    const int tw = tile->width, th = tile->height;
    const int nx = width / tw, ny = height / th;
    RasterImage* converted = nullptr;
    // Converting the tile once up front spares every cell a conversion to the image's type.
    if (tile->type != image->type) {
        converted = RasterImageCreateLike(image, tw, th);
        if (!converted) return 0;
    }
    RasterProgressRange range;
    // One part per cell, plus one for the conversion. A 100 x 50 area with a 30 x 20 tile gives nx
    // = 3, ny = 2, so 12 cells. The product is taken in 64 bits, then capped to fit an int.
    const int64_t parts = static_cast<int64_t>(nx + 1) * (ny + 1) + (converted ? 1 : 0);
    RasterProgressPush(&range, context, 1,
                       parts > INT32_MAX / 128 ? INT32_MAX / 128 : static_cast<int>(parts));
    int result = 1;
    if (converted) {
        result = RasterConvert(context, converted, 0, 0, tile, 0, 0, tw, th);
        RasterProgressStep(&range, 1);
        tile = converted;
    }
    for (int r = 0; result && r <= ny; ++r) {
        const int tileHeight = r == ny ? height - ny * th : th;
        for (int c = 0; c <= nx; ++c) {
            // The last column gets what the whole tiles leave: 100 - 3 * 30 = 10 columns.
            const int tileWidth = c == nx ? width - nx * tw : tw;
            const int left = x + c * tw, bottom = y + r * th;
            RasterRect d, s;
            RasterRectSet(&d, left, bottom + tileHeight - 1, left + tileWidth - 1, bottom);
            // Rectangles are inclusive, and a trimmed cell keeps the tile's lower-left part.
            RasterRectSet(&s, 0, tileHeight - 1, tileWidth - 1, 0);
            result = RasterOperationAuto(context, image, &d, tile, &s);
            RasterProgressStep(&range, 1);
        }
    }
    RasterProgressPop(&range, context);
    RasterImageFree(converted);
    return result;
}

int RasterBrushFillCallback(DrawContext* context, RasterImage* image, int x, int y, int width, int height) {
    RasterBrush* brush = context->brush;
    if (!brush->tileCallback) return 0;
    RasterImage* made = brush->tileCallback(brush->callbackData, width, height);
    if (!made) return 0;
    // The tile fill reads its image from the brush, so the brush's own tile and kind are saved
    // here and put back whatever the result.
    RasterImage* previous = brush->tile;
    const uint32_t kind = brush->kind;
    brush->kind = BRUSH_TILE;
    brush->tile = made;
    // The tiling's own result: a failed composite is a failed fill.
    const int result = RasterBrushFillTile(context, image, x, y, width, height);
    brush->kind = kind;
    brush->tile = previous;
    // The callback's image belongs to this fill and is freed once the brush no longer points at
    // it.
    RasterImageFree(made);
    return result;
}

int RasterBrushFillTileIn(DrawContext* context, RasterImage* image, const GradientWindow* window) {
    RasterBrush* brush = context->brush;
    RasterImage* made = nullptr;
    if (brush->kind == BRUSH_TILE_CALLBACK) {
        // The callback is asked for the whole area's tile, as for a whole fill.
        if (!brush->tileCallback) return 0;
        made = brush->tileCallback(brush->callbackData, window->fullWidth, window->fullHeight);
        if (!made) return 0;
    }
    RasterImage* tile = made ? made : brush->tile;
    if (!tile || tile->width <= 0 || tile->height <= 0) {
        RasterImageFree(made);
        return 0;
    }
    RasterImage* converted =
        tile->type != image->type ? RasterImageCreateLike(image, tile->width, tile->height) : nullptr;
    int result = 1;
    // Tests the types again because a null `converted` can also mean a failed allocation, which
    // must give 0.
    if (tile->type != image->type)
        result = converted && RasterConvert(context, converted, 0, 0, tile, 0, 0, tile->width, tile->height);
    if (converted) tile = converted;
    // The whole fill's cells from the area's left-bottom corner, cut to the window and the area.
    const int64_t tw = tile->width, th = tile->height, x0 = window->x0, y0 = window->y0;
    // The end of the drawable columns, in image coordinates: the image's edge or the area's,
    // whichever comes first.
    const int64_t right = std::min<int64_t>(image->width, int64_t{window->fullWidth} - x0);
    const int64_t top = std::min<int64_t>(image->height, int64_t{window->fullHeight} - y0);
    for (int64_t r = y0 / th; result && r * th - y0 < top; ++r)
        for (int64_t c = x0 / tw; result && c * tw - x0 < right; ++c) {
            // With tw = 30 and x0 = 70 the first cell is c = 2, left = -10: image columns 0 .. 19
            // take tile columns 10 .. 29.
            const int64_t left = c * tw - x0, bottom = r * th - y0;
            const int64_t l = std::max<int64_t>(left, 0), b = std::max<int64_t>(bottom, 0);
            const int64_t rr = std::min(left + tw, right), t = std::min(bottom + th, top);
            // Nothing remains of the cell when the area ends before the image begins.
            if (l >= rr || b >= t) continue;
            RasterRect d, src;
            RasterRectSet(&d, static_cast<int>(l), static_cast<int>(t - 1), static_cast<int>(rr - 1),
                          static_cast<int>(b));
            RasterRectSet(&src, static_cast<int>(l - left), static_cast<int>(t - 1 - bottom),
                          static_cast<int>(rr - 1 - left), static_cast<int>(b - bottom));
            result = RasterOperationAuto(context, image, &d, tile, &src);
        }
    RasterImageFree(converted);
    RasterImageFree(made);
    return result;
}
