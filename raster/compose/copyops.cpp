// The copy and masked-copy families: a rectangle moved into another of any supported type pair
// through the merge-mode row operations (conversion, scaling, merge mode, opacity), the
// masked family weighted by the destination's alpha mask; the row writer for rows in an image's
// own format; and the exact-ratio reduction of 1-bit sources into grey images.
#include "scan.h"

#include "raster-private.h"

#include <cstring>

// Every member: one row operation per inside span of the destination region (or for the row).
int CopyRow(const RowContext* rc, uint8_t* dst, const uint8_t* dstRegion, const uint8_t* dstMask,
            const uint8_t* src, const uint8_t*, const uint8_t*) {
    ForEachRegionSpan(dstRegion, rc->destinationRegionStart, rc->width, [&](int k, int count) {
        RunExtra dx, sx;
        uint8_t* d = const_cast<uint8_t*>(PixelAt(dst, rc->destinationType, rc->destinationBits,
                                                  rc->destinationBitOffset, k, &dx, rc->destinationPalette));
        const uint8_t* s =
            PixelAt(src, rc->sourceType, rc->sourceBits, rc->sourceBitOffset, k, &sx, rc->sourcePalette);
        // All three pointers start at the span's pixel k. The mask holds one byte a pixel, so k is
        // a plain offset there, while the images need PixelAt to turn it into bytes and bits.
        rc->rowOp(d, dx, s, sx, dstMask ? dstMask + k : nullptr, nullptr, rc->opacity, count, rc->mergeMode);
    });
    return 1;
}

// Holds when a copy would leave each source byte as it is, so that moving memory gives the same
// result as the row operation.
bool CopyMovesBytes(const DrawContext* context, int destinationType, int destinationBits, int sourceType,
                    int sourceBits) {
    if (DrawContextGetOpacity(context) < 255 || DrawContextGetMergeMode(context) != MERGE_NORMAL)
        return false;
    // Indexed pairs stay out because the same index can mean different colours in two palettes,
    // and 1-bit pairs because a row can start inside a byte.
    if (destinationType != RIMG_RGB24 && destinationType != RIMG_GREY8 && destinationType != RIMG_CMYK32)
        return false;
    return sourceType == destinationType && sourceBits == destinationBits;
}

namespace {

// Whole rows of one plain format (no padding at their ends) copied with nothing to weigh, merge,
// clip or report: the rows are one block of bytes in each image, moved at once.
bool CopiesAsOneBlock(const DrawContext* context, const RasterImage* destination, const RasterRect* dr,
                      const RasterImage* source, const RasterRect* sr, int flags) {
    if ((flags & OPF_DST_REGION) && ClipRegionHasData(destination->region)) return false;
    if (context && context->progress) return false;
    if (!CopyMovesBytes(context, destination->type, destination->bitsPerPixel, source->type,
                        source->bitsPerPixel) ||
        source->width != destination->width)
        return false;
    // The stride is compared in bits, so a 5-pixel RGB row of 15 bytes stored in 16 fails (128
    // against 120). The 64-bit products keep wide images from overflowing.
    auto wholeRows = [](const RasterImage* image, const RasterRect* r) {
        return image->pixels && r->left == 0 && r->right == image->width - 1 &&
               int64_t{image->stride} * 8 == int64_t{image->width} * image->bitsPerPixel;
    };
    if (!wholeRows(destination, dr) || !wholeRows(source, sr)) return false;
    // Overlapping rows are copied one at a time upwards, which a block move would not repeat.
    const uint8_t *d = destination->pixels, *s = source->pixels;
    // The whole pixel buffers must be apart, not just the two rectangles, so a copy within one
    // image goes to the row driver.
    return d + destination->pixelBytes <= s || s + source->pixelBytes <= d;
}

} // namespace

// Counts the set bits in each cell of a x rows source pixels and scales the count to 0-255. A
// return of 0 means the case was declined with no pixel written, so the caller can still take the
// general path.
int ReduceBitsToGrey(RasterImage* destination, const RasterRect* dr, const RasterImage* source,
                     const RasterRect* sr) {
    if (destination->region || destination->mask) return 0;
    // Rectangles include both edges, hence the + 1, and top is the larger row number.
    const int dw = dr->right - dr->left + 1, dh = dr->top - dr->bottom + 1;
    const int sw = sr->right - sr->left + 1, sh = sr->top - sr->bottom + 1;
    if (dw <= 0 || dh <= 0 || sw % dw != 0 || sh % dh != 0) return 0;
    const int a = sw / dw, rows = sh / dh, n = a * rows;
    // A cell's count has to fit the destination byte that gathers it: 8 x 31 = 248 pixels pass, 8
    // x 32 = 256 do not.
    if (n >= 256 || a > 8 || (a == 1 && rows == 1)) return 0;
    if (!RasterLibBuildTables()) return 0;
    uint8_t table[256];
    // Truncated shares of 255: a 2 x 2 cell gives 0, 63, 127, 191 and 255 for 0 to 4 set bits.
    for (int i = 0; i <= n; ++i)
        table[i] = static_cast<uint8_t>(i * 255 / n);
    for (int y = 0; y < dh; ++y) {
        uint8_t* d = RasterImagePixelAddress(destination, dr->left, dr->bottom + y);
        // The destination row doubles as the counters, so it must start at zero.
        std::memset(d, 0, static_cast<size_t>(dw));
        for (int r = 0; r < rows; ++r) {
            const uint8_t* s =
                source->pixels + static_cast<ptrdiff_t>(sr->bottom + y * rows + r) * source->stride;
            for (int x = 0; x < dw; ++x) {
                int count = 0;
                for (int b = 0; b < a; ++b) {
                    // Pixels run from the high bit down: p = 10 is byte 1, shifted right by 5.
                    const int p = sr->left + x * a + b;
                    count += (s[p >> 3] >> (7 - (p & 7))) & 1;
                }
                d[x] = static_cast<uint8_t>(d[x] + count);
            }
        }
        // Counts become greys only once all source rows of the cell are added; converting earlier
        // would mix greys into the counts.
        for (int x = 0; x < dw; ++x)
            d[x] = table[d[x]];
    }
    return 1;
}

int RasterOpCopy(DrawContext* context, RasterImage* destination, const RasterRect* dr, RasterImage* source,
                 const RasterRect* sr, int flags) {
    if (!ScanPairSupported(destination, source)) return 0;
    if (destination->type == RIMG_GREY8 && source->type == RIMG_BITS1) {
        const int reduced = ReduceBitsToGrey(destination, dr, source, sr);
        if (reduced) return reduced;
    }
    const int rows = dr->top - dr->bottom + 1;
    if (rows == sr->top - sr->bottom + 1 && CopiesAsOneBlock(context, destination, dr, source, sr, flags)) {
        // Equal widths and depths without padding make both strides equal, so one length serves
        // both images.
        std::memcpy(RasterImagePixelAddress(destination, 0, dr->bottom),
                    RasterImagePixelAddress(source, 0, sr->bottom),
                    static_cast<size_t>(rows) * static_cast<size_t>(destination->stride));
        return 1;
    }
    // The mask flag is cleared so that a mask attached to the destination does not weight a plain
    // copy.
    return ScanDriverRun(context, destination, dr, source, sr, flags & ~OPF_DST_MASK, CopyRow);
}

int RasterOpCopyMasked(DrawContext* context, RasterImage* destination, const RasterRect* dr,
                       RasterImage* source, const RasterRect* sr, int flags) {
    if (!destination->mask || !ScanPairSupported(destination, source)) return 0;
    return ScanDriverRun(context, destination, dr, source, sr, flags | OPF_DST_MASK, CopyRow);
}

// Returns 0 only for a missing image or missing rows; rows clipped away entirely and unsupported
// formats return 1 with nothing drawn.
int RasterImageWriteRows(RasterImage* image, int x, int y, int width, int height, int sourceStride,
                         const uint8_t* sourceRows, int op) {
    if (!image || !sourceRows) return 0;
    int flags = ClipRegionHasData(image->region) ? OPF_DST_REGION : 0;
    if (op == ROP_COPY_DSTMASK && image->mask) flags |= OPF_DST_MASK;
    int bitOffset = 0;
    const uint8_t* source = sourceRows;
    // Position, size, source pointer and bit offset are passed by address, so the rectangle and
    // row context below must be built after this call.
    RasterClipRows(&x, &y, &width, &height, &source, &bitOffset, image, sourceStride);
    if (width <= 0 || height <= 0) return 1;
    if (!ScanPairSupported(image, image)) return 1;
    RasterRect rect;
    RasterRectSet(&rect, x, y + height - 1, x + width - 1, y);
    RowContext rc;
    uint8_t* dst = nullptr;
    const uint8_t *dstRegion, *dstMask, *unused, *srcRegion, *srcMask;
    // There is no source image to describe, so the source fields are filled in by hand below from
    // the destination's own format.
    RowContextSetup(&rc, nullptr, &dst, &dstRegion, &dstMask, &unused, &srcRegion, &srcMask, image, &rect,
                    nullptr, nullptr, flags);
    rc.sourceType = image->type;
    rc.sourceBits = image->bitsPerPixel;
    rc.sourceBitOffset = bitOffset;
    rc.sourcePalette = image->palette;
    for (int row = 0; row < height; ++row) {
        CopyRow(&rc, dst, dstRegion, dstMask, source, nullptr, nullptr);
        source += sourceStride;
        dst += image->stride;
        // Each region row begins with the byte distance to the next. The last row takes no step,
        // since no further row is needed.
        if (dstRegion && row + 1 < height) dstRegion += raster_detail::LoadI32(dstRegion);
        if (dstMask) dstMask += image->mask->stride;
    }
    return 1;
}
