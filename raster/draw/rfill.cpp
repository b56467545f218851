// Stencil and rectangle fills: the set bits of a 1-bit stencil in one colour, and world
// rectangles filled with a colour or with the context's brush.
#include "draw-private.h"

#include "rasterop.h"
#include "scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

bool HasPixels(const RasterImage* image) {
    return image && image->pixels && image->width > 0 && image->height > 0;
}

} // namespace

// Gives the inclusive device rectangle covering a world rectangle by mapping its first and last
// pixel. Returns false, with out untouched, for an empty size, so callers must test the result
// before using out.
bool RasterMapFillRect(RasterRect* out, const DrawContext* context, int x, int y, int width, int height) {
    // A size of 0 or less would map to a mirrored rectangle: nothing to fill.
    if (width <= 0 || height <= 0) return false;
    const RasterPoint a{x, y};
    // The far corner is the last pixel inside, not one past it: x 10 with width 5 gives 14. The
    // sum is formed in 64 bits because x plus width can exceed an int.
    const RasterPoint b{static_cast<int32_t>(static_cast<int64_t>(x) + width - 1),
                        static_cast<int32_t>(static_cast<int64_t>(y) + height - 1)};
    RasterPoint ma, mb;
    DrawContextMapPoint(&ma, context, &a);
    DrawContextMapPoint(&mb, context, &b);
    // The mapping may flip either axis, so the corners are sorted again. Top is the larger y here:
    // corners mapped to (10, 90) and (14, 81) give left 10, top 90, right 14, bottom 81.
    RasterRectSet(out, std::min(ma.x, mb.x), std::max(ma.y, mb.y), std::max(ma.x, mb.x),
                  std::min(ma.y, mb.y));
    return true;
}

// Tells whether the pixels can simply be overwritten: a plain copy at full opacity, no merge mode,
// no mask, and a format of whole bytes per pixel. The image's clip region is not looked at, so a
// caller relying on this test must restrict its writes to the region itself.
bool RasterFillDirectInRegion(const DrawContext* context, const RasterImage* image) {
    return context->drawOp == ROP_COPY && (context->opacity & 0xFF) == 255 && context->mergeMode == 0 &&
           !image->mask &&
           (image->type == RIMG_RGB24 || image->type == RIMG_CMYK32 || image->type == RIMG_GREY8);
}

bool RasterFillDirectOk(const DrawContext* context, const RasterImage* image) {
    return !image->region && RasterFillDirectInRegion(context, image);
}

// Writes count pixels of 1, 3 or 4 bytes from the colour's leading value bytes. The colour must
// already be in the image's own format, since nothing is converted here; a size other than 1 or 3
// is written as 4.
void RasterFillPixelsDirect(uint8_t* p, int count, int bytes, const ColorRecord* colour) {
    if (count <= 0) return;
    const uint8_t* v = colour->value;
    switch (bytes) {
    case 1:
        std::memset(p, v[0], static_cast<size_t>(count));
        return;
    case 3:
        FillPixels<3>(p, v, count);
        return;
    default:
        FillPixels<4>(p, v, count);
        return;
    }
}

// Overwrites without consulting the context, so RasterFillDirectInRegion must hold first. The
// rectangle is cut to the image before an address is formed, and one wholly outside leaves the
// image as it was.
void RasterFillRectDirect(const DrawContext*, RasterImage* image, const RasterRect* rect,
                          const ColorRecord* colour) {
    RasterRect bounds, r;
    RasterRectSet(&bounds, 0, image->height - 1, image->width - 1, 0);
    if (!RasterRectIntersect(&r, rect, &bounds)) return;
    const int bytes = image->type == RIMG_RGB24 ? 3 : image->type == RIMG_CMYK32 ? 4 : 1;
    // Both edges are inclusive: left 2 and right 5 make 4 pixels.
    const int count = r.right - r.left + 1;
    for (int y = r.bottom; y <= r.top; ++y)
        RasterFillPixelsDirect(RasterImagePixelAddress(image, r.left, y), count, bytes, colour);
}

// Converts the colour once, then takes the direct route if the context and image allow it, or else
// draws row by row through RasterHSpan. It returns 1 even if no pixel lies inside the image.
int RasterFillRectColor(DrawContext* context, RasterImage* image, const RasterRect* rect,
                        const ColorRecord* colour) {
    const ColorRecord prepared = RasterPrepareColour(image, colour);
    if (RasterFillDirectOk(context, image)) {
        RasterFillRectDirect(context, image, rect, &prepared);
        return 1;
    }
    // Counted in 64 bits because right minus left can overflow an int for far-off corners; a row
    // too long for an int is not drawn. Only the rows are limited to the image here, while the
    // columns go to RasterHSpan as they are.
    const int64_t count = static_cast<int64_t>(rect->right) - rect->left + 1;
    const int bottom = std::max(rect->bottom, 0), top = std::min(rect->top, image->height - 1);
    if (count > 0 && count <= INT32_MAX)
        for (int y = bottom; y <= top; ++y)
            RasterHSpan(context, image, y, rect->left, static_cast<int>(count), &prepared);
    return 1;
}

// Outlines the rectangle in the context's foreground colour: bottom and top as spans, then both
// sides as lines. A failed span ends the work with 0, but the results of the lines are not
// checked.
int RasterFrameRect(DrawContext* context, RasterImage* image, const RasterRect* rect) {
    const ColorRecord colour = RasterPrepareColour(image, &context->foreColor);
    const int count = rect->right - rect->left + 1;
    if (!RasterHSpan(context, image, rect->bottom, rect->left, count, &colour)) return 0;
    if (!RasterHSpan(context, image, rect->top, rect->left, count, &colour)) return 0;
    const RasterPoint lb{rect->left, rect->bottom}, lt{rect->left, rect->top};
    const RasterPoint rb{rect->right, rect->bottom}, rt{rect->right, rect->top};
    RasterDrawLine(context, image, &lb, &lt, 1, 1, &colour);
    RasterDrawLine(context, image, &rb, &rt, 1, 1, &colour);
    return 1;
}

int RasterFillRectBrushed(DrawContext* context, RasterImage* image, const RasterRect* rect) {
    const int left = std::clamp(rect->left, 0, image->width - 1);
    const int right = std::clamp(rect->right, 0, image->width - 1);
    const int bottom = std::clamp(rect->bottom, 0, image->height - 1);
    const int top = std::clamp(rect->top, 0, image->height - 1);
    const int w = right - left + 1, h = top - bottom + 1;
    if (w <= 0 || h <= 0) return 0;
    RasterProgressRange range;
    RasterProgressPush(&range, context, 9, 10);
    int result = 0;
    // The brush is rendered into a temporary image of the target's kind and then combined with the
    // target, so the context's raster operation has a source image to work from.
    if (RasterImage* temp = RasterImageCreateLike(image, w, h)) {
        result = RasterBrushFillImage(context, temp);
        if (result) {
            RasterProgressRest(&range);
            RasterRect d, s;
            RasterRectSet(&d, left, top, right, bottom);
            // Source and destination have the same size, w by h, so the pixels correspond one to
            // one.
            RasterRectSet(&s, 0, h - 1, w - 1, 0);
            result = RasterOperationAuto(context, image, &d, temp, &s);
        }
        RasterImageFree(temp);
    }
    // Reached also when the temporary image could not be created, so that each push of the
    // progress range has its pop. A return added above would break that pairing.
    RasterProgressPop(&range, context);
    return result;
}

int RasterFillRect(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                   const ColorRecord* colour) {
    if (!context || !HasPixels(image) || !colour) return 0;
    RasterRect rect;
    if (!RasterMapFillRect(&rect, context, x, y, width, height)) return 0;
    return RasterFillRectColor(context, image, &rect, colour);
}

int RasterFillBrushRect(DrawContext* context, RasterImage* image, const RasterPoint* corner, int width,
                        int height) {
    if (!context || !HasPixels(image) || !corner) return 0;
    RasterRect rect;
    if (!RasterMapFillRect(&rect, context, corner->x, corner->y, width, height)) return 0;
    return RasterFillBrushDeviceRect(context, image, &rect);
}

// Picks the fill by brush kind for a rectangle already in device coordinates. The context and
// image are used unchecked, so they must be valid; RasterFillBrushRect tests them before calling.
int RasterFillBrushDeviceRect(DrawContext* context, RasterImage* image, const RasterRect* rect) {
    const RasterBrush* brush = context->brush;
    if (!brush) return 0;
    switch (brush->kind) {
    case BRUSH_HOLLOW:
        return RasterFrameRect(context, image, rect);
    case BRUSH_SOLID:
        // A solid brush takes its colour from the first ramp entry, whereas the hollow frame uses
        // the context's foreground colour.
        return RasterFillRectColor(context, image, rect, &brush->rampColors[0]);
    case BRUSH_LINEAR:
    case BRUSH_RADIAL:
    case BRUSH_SQUARE:
    case BRUSH_CONICAL:
    case BRUSH_TILE:
    case BRUSH_TILE_CALLBACK:
        return RasterFillRectBrushed(context, image, rect);
    default:
        return 0;
    }
}

// Finds the first column from x up to end whose bit equals wanted, or returns end if there is
// none. On entry the cursor must point at the byte holding column x; on return it points at the
// byte of the result, so the next scan can start from there.
int BitRowScan(const uint8_t** cursor, int x, int end, int wanted) {
    if (!cursor || !*cursor || x < 0 || x >= end) return x;
    const uint8_t* row = *cursor - x / 8; // the byte of column 0
    // Inverting the bytes when a clear bit is sought turns both searches into a search for a set
    // bit.
    const uint8_t flip = wanted ? 0x00 : 0xFF;
    int column = x;
    while (column < end) {
        // Eight bytes at a time from a byte boundary: long runs without the wanted bit are common.
        if (column % 8 == 0 && end - column >= 64) {
            uint64_t word;
            std::memcpy(&word, row + column / 8, sizeof word);
            word ^= wanted ? 0 : ~uint64_t{0};
            if (!word) {
                column += 64;
                continue;
            }
            // Bytes in memory order, each most significant bit first.
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            column += std::countl_zero(word);
            break;
        }
        // The wanted bits of this byte from the column on, most significant first.
        const unsigned bits = static_cast<uint8_t>((row[column / 8] ^ flip) & (0xFF >> (column % 8)));
        if (bits) {
            column = column / 8 * 8 + std::countl_zero(static_cast<uint8_t>(bits));
            break;
        }
        column = (column / 8 + 1) * 8;
    }
    // The last byte may hold a match beyond end, or the step to the next byte may overshoot it.
    if (column > end) column = end;
    *cursor = row + column / 8;
    return column;
}

bool StencilRowsCreate(StencilRows* rows, int height) {
    *rows = StencilRows{};
    if (height <= 0) return false;
    // Both columns in one block: right follows left.
    rows->left = static_cast<int32_t*>(RasterAlloc(2 * sizeof(int32_t) * static_cast<size_t>(height)));
    if (!rows->left) return false;
    rows->right = rows->left + height;
    // Each row starts with left greater than right, which marks it as empty. Taking the minimum
    // and maximum of columns then works from the first one on.
    std::fill(rows->left, rows->left + height, INT32_MAX);
    std::fill(rows->right, rows->right + height, INT32_MIN);
    rows->height = height;
    return true;
}

void StencilRowsFree(StencilRows* rows) {
    // The right column lies in the same block, so it must not be freed separately.
    RasterFree(rows->left);
    *rows = StencilRows{};
}

int RasterFillStencil(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                      const RasterImage* stencil, int sx, int sy, const ColorRecord* colour,
                      int transparency) {
    return RasterFillStencilRows(context, image, x, y, width, height, stencil, sx, sy, colour, transparency,
                                 nullptr);
}

// Draws the runs of set bits in the stencil, optionally narrowed by rows, which gives an inclusive
// column range for each stencil row. Returns 0 for unusable input or zero opacity, and 1 when
// clipping leaves nothing to draw.
int RasterFillStencilRows(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                          const RasterImage* stencil, int sx, int sy, const ColorRecord* colour,
                          int transparency, const StencilRows* rows) {
    if (!HasPixels(image) || !stencil || !stencil->pixels || stencil->type != RIMG_BITS1 || !colour) return 0;
    // Transparencies outside 0-99 draw nothing.
    if (transparency < 0 || transparency >= 100) return 0;
    const uint32_t contextOpacity = context ? context->opacity & 0xFF : 255;
    // Integer division rounds down twice: transparency 40 gives 153, and with a context opacity of
    // 128 the result is 76.
    const uint32_t opacity =
        ((static_cast<uint32_t>(100 - transparency) * 255 / 100) % 256) * contextOpacity / 255;
    if (opacity == 0) return 0;
    // Moving the stencil origin must move the target by the same amount to keep bits and pixels
    // aligned: sx -3, x 5, width 10 become sx 0, x 8, width 7.
    if (sx < 0) width += sx, x -= sx, sx = 0;
    if (sy < 0) height += sy, y -= sy, sy = 0;
    if (static_cast<int64_t>(sx) + width > stencil->width) width = stencil->width - sx;
    if (static_cast<int64_t>(sy) + height > stencil->height) height = stencil->height - sy;
    // Done after the stencil limits: sx grows by exactly what width loses, so sx plus width stays
    // within the stencil.
    if (x < 0) width += x, sx -= x, x = 0;
    if (y < 0) height += y, sy -= y, y = 0;
    if (static_cast<int64_t>(x) + width > image->width) width = image->width - x;
    if (static_cast<int64_t>(y) + height > image->height) height = image->height - y;
    if (width <= 0 || height <= 0) return 1;

    uint32_t saved = 0;
    // Must come before the tests below, which read the opacity from the context; otherwise a
    // transparent fill could pass as a direct copy. No return may be added before the restore at
    // the end.
    if (context) saved = static_cast<uint32_t>(DrawContextSetOpacity(context, static_cast<int>(opacity)));
    const SpanOp span = SpanOpSelect(context, image, nullptr);
    ColorRecord prepared{};
    if (image->type == RIMG_INDEXED) {
        ColorRecord rgb;
        ClrConvertModel(&rgb, kModelRgb, colour);
        // For an indexed image the nearest palette index is carried as a one-channel value.
        ClrMake(&prepared, kModelGrey,
                RasterPaletteNearest(image->palette, rgb.value[2], rgb.value[1], rgb.value[0]));
    } else {
        RasterColorForImage(&prepared, image, colour);
    }
    const int bits = image->bitsPerPixel;
    const RunExtra paletteExtra = image->type == RIMG_INDEXED && bits == 8 ? PaletteExtra(image->palette) : 0;
    const int mode = context ? context->mergeMode : 0;
    const uint32_t spanOpacity = context ? context->opacity : 255;
    const bool clipped = ClipRegionHasData(image->region);
    // Opaque copies write the colour's bytes themselves.
    const int direct = context && RasterFillDirectOk(context, image) ? (bits + 7) / 8 : 0;
    for (int r = 0; r < height; ++r) {
        const int iy = y + r;
        const uint8_t* stencilRow = stencil->pixels + static_cast<ptrdiff_t>(sy + r) * stencil->stride;
        uint8_t* row = image->pixels + static_cast<ptrdiff_t>(iy) * image->stride;
        const uint8_t* maskRow =
            image->mask ? image->mask->data + static_cast<ptrdiff_t>(iy) * image->mask->stride : nullptr;
        if (clipped && iy >= image->region->height) continue;
        const uint8_t* regionRow = clipped ? ClipRegionRow(image->region, iy) : nullptr;
        int from = sx, end = sx + width;
        if (rows) {
            const int sr = sy + r;
            if (sr >= rows->height || rows->left[sr] > rows->right[sr]) continue;
            from = std::max(from, static_cast<int>(rows->left[sr]));
            // The right column is inclusive and end is not, hence the added 1, in 64 bits because
            // right may be INT32_MAX.
            end = static_cast<int>(std::min<int64_t>(end, static_cast<int64_t>(rows->right[sr]) + 1));
            if (from >= end) continue;
        }
        const uint8_t* cursor = stencilRow + from / 8;
        int s = BitRowScan(&cursor, from, end, 1);
        while (s < end) {
            // Scans alternate between set and clear bits, so s to e is one run of set bits, with e
            // excluded.
            const int e = BitRowScan(&cursor, s, end, 0);
            const int first = x + (s - sx);
            if (direct)
                RasterFillPixelsDirect(row + static_cast<ptrdiff_t>(first) * direct, e - s, direct,
                                       &prepared);
            else
                ForEachRegionSpan(clipped ? regionRow : nullptr, first, e - s, [&](int k, int n) {
                    const int px = first + k;
                    const int64_t bit = static_cast<int64_t>(px) * bits;
                    uint8_t* p = row + bit / 8;
                    // Below 8 bits per pixel the span needs the bit offset within its first byte:
                    // pixel 3 at 4 bits starts at bit 12, which is byte 1, offset 4.
                    const RunExtra extra =
                        image->type == RIMG_BITS1 || (image->type == RIMG_INDEXED && bits < 8)
                            ? static_cast<RunExtra>(bit % 8)
                            : paletteExtra;
                    span(p, extra, &prepared, maskRow ? maskRow + px : nullptr, nullptr, spanOpacity, n,
                         mode);
                });
            if (e >= end) break;
            s = BitRowScan(&cursor, e, end, 1);
        }
    }
    if (context) DrawContextSetOpacity(context, static_cast<int>(saved));
    return 1;
}
