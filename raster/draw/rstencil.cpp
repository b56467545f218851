// Brush fills through a stencil or through a region and mask: shapes filled with a graduated or
// tiled brush are rasterised into a private stencil first, a temporary image is filled with the
// brush and composited once through it.
#include "rdraw.h"

#include "rasterop.h"

#include <algorithm>

// Paints a brush through a shape by filling a temporary image and compositing it once. The four
// public fills differ in the shape they take, a 1-bit stencil turned into a region or a region and
// mask given directly, and in whether a window places the brush; all end in FillAndComposite.
// RasterStencilContext makes a separate context with a solid white brush for drawing such a
// stencil, keeping the original brush's fill rule; the caller owns it and gets null on failure.
// RasterFigureWindow finds the visible part of a figure's box and the matching window and origin.
DrawContext* RasterStencilContext(const DrawContext* context) {
    if (!context) return nullptr;
    DrawContext* stencil = DrawContextCreate();
    if (!stencil) return nullptr;
    ColorRecord white, black;
    ClrMakeRgb(&white, 255, 255, 255);
    ClrMakeRgb(&black, 0, 0, 0);
    const int rule = context->brush ? context->brush->fillRule : 0;
    RasterBrush* solid = RasterBrushCreate(BRUSH_SOLID, 1, 1, &white, nullptr, &black, &black, 0, 0, 0, 0,
                                           nullptr, nullptr, rule);
    if (!solid) {
        DrawContextFree(stencil);
        return nullptr;
    }
    RasterBrushFree(DrawContextSetBrush(stencil, solid));
    return stencil;
}

namespace {

// Fills a temporary image like `image` with the context's brush (laid over the window's whole
// area) and composites the part that lands on the image, the region and mask attached to the
// temporary image.
int FillAndComposite(DrawContext* context, RasterImage* image, int width, int height, ClipRegion* region,
                     AlphaMask* mask, const RasterPoint* origin, const RasterRect* rect,
                     const GradientWindow* window) {
    RasterImage* temp = RasterImageCreateLike(image, width, height);
    if (!temp) return 0;
    RasterRect imageBounds, tempBounds, s, d;
    RasterRectOfImage(&imageBounds, image);
    RasterRectOfImage(&tempBounds, temp);
    // `rect` gives only the size to composite, edges inclusive; its position is ignored and
    // `origin` places the result on the image.
    int result = RasterClipRects(&imageBounds, origin->x, origin->y, rect->right - rect->left + 1,
                                 rect->top - rect->bottom + 1, &tempBounds, 0, 0, &s, &d);
    // Without a window the brush spans the whole temporary image, starting at its corner.
    const GradientWindow whole{width, height, 0, 0};
    if (result) result = RasterBrushFillIn(context, temp, window ? window : &whole);
    if (result) {
        // Attached after the brush fill, so that the shape acts once, during compositing. Both
        // still belong to the caller and are detached again before the temporary image is freed.
        RasterImageSetRegion(temp, region);
        RasterImageSetMask(temp, mask);
        result = RasterOperationAuto(context, image, &d, temp, &s);
        RasterImageSetRegion(temp, nullptr);
        RasterImageSetMask(temp, nullptr);
    }
    RasterImageFree(temp);
    return result;
}

} // namespace

int RasterBrushStencilFill(DrawContext* context, RasterImage* image, const RasterImage* stencil,
                           const RasterPoint* origin, const RasterRect* rect) {
    if (!context || !image || !stencil || !origin || !rect) return 0;
    ClipRegion* region = ClipRegionFromBits(stencil);
    if (!region) return 0;
    const int result = FillAndComposite(context, image, stencil->width, stencil->height, region, nullptr,
                                        origin, rect, nullptr);
    // The region was built here from the stencil, so it is freed whether or not the fill
    // succeeded.
    ClipRegionFree(region);
    return result;
}

int RasterBrushMaskedFill(DrawContext* context, RasterImage* image, ClipRegion* region, AlphaMask* mask,
                          const RasterPoint* origin, const RasterRect* rect) {
    // One of region and mask may be null, but not both, as there would be no shape to fill.
    if (!context || !image || !origin || !rect || (!region && !mask)) return 0;
    int width = image->width, height = image->height;
    // The temporary image must not exceed any of its sources: an image 100 wide with a region of
    // 80 and a mask of 90 gives 80.
    if (region) width = std::min(width, region->width), height = std::min(height, region->height);
    if (mask) width = std::min(width, mask->width), height = std::min(height, mask->height);
    if (width <= 0 || height <= 0) return 0;
    return FillAndComposite(context, image, width, height, region, mask, origin, rect, nullptr);
}

int RasterBrushStencilFillIn(DrawContext* context, RasterImage* image, const RasterImage* stencil,
                             const RasterPoint* origin, const GradientWindow* window) {
    if (!context || !image || !stencil || !origin || !window) return 0;
    ClipRegion* region = ClipRegionFromBits(stencil);
    if (!region) return 0;
    // The whole stencil is composited; the window alone says which part of the figure's brush it
    // shows.
    RasterRect all;
    RasterRectOfImage(&all, stencil);
    const int result = FillAndComposite(context, image, stencil->width, stencil->height, region, nullptr,
                                        origin, &all, window);
    ClipRegionFree(region);
    return result;
}

int RasterBrushMaskedFillIn(DrawContext* context, RasterImage* image, AlphaMask* mask,
                            const RasterPoint* origin, const GradientWindow* window) {
    if (!context || !image || !mask || !origin || !window) return 0;
    RasterRect all;
    RasterRectSet(&all, 0, mask->height - 1, mask->width - 1, 0);
    return FillAndComposite(context, image, mask->width, mask->height, nullptr, mask, origin, &all, window);
}

bool RasterFigureWindow(const RasterImage* image, const RasterRect* box, GradientWindow* window,
                        RasterPoint* origin, int* width, int* height) {
    // Worked in 64 bits, because a box with edges near the integer limits has a size that does not
    // fit in 32.
    const int64_t left = std::max<int64_t>(box->left, 0), bottom = std::max<int64_t>(box->bottom, 0);
    const int64_t right = std::min<int64_t>(box->right, int64_t{image->width} - 1);
    const int64_t top = std::min<int64_t>(box->top, int64_t{image->height} - 1);
    const int64_t fullWidth = int64_t{box->right} - box->left + 1,
                  fullHeight = int64_t{box->top} - box->bottom + 1;
    // On false the outputs are left unset. Otherwise a box from -10 to 49 on an image 40 wide
    // gives a full width of 60, a window offset of 10, an origin of 0 and a visible width of 40.
    // The offset is always below the full size, so it fits in 32 bits too.
    if (left > right || bottom > top || fullWidth > INT32_MAX || fullHeight > INT32_MAX) return false;
    *window = {static_cast<int32_t>(fullWidth), static_cast<int32_t>(fullHeight),
               static_cast<int32_t>(left - box->left), static_cast<int32_t>(bottom - box->bottom)};
    *origin = {static_cast<int32_t>(left), static_cast<int32_t>(bottom)};
    *width = static_cast<int>(right - left + 1);
    *height = static_cast<int>(top - bottom + 1);
    return true;
}
