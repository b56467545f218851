// The machinery every operation family shares: the row context of one destination/source
// pair, the row callbacks a family supplies, the scan drivers that walk two rectangles (scaling
// between them by nearest replication or smooth resampling) and the walk of clip-region spans.
#pragma once

#include "blendrows.h"
#include "rasterop.h"

#include <cstdint>

struct RowContext {
    int32_t width;           // pixels of a destination rectangle row
    int32_t sourceBitOffset; // bit of the first source pixel in its byte
    int32_t destinationBitOffset;
    int32_t sourceRegionStart; // left of the source rectangle while a source region row is in use
    int32_t destinationRegionStart;
    RasterPalette* sourcePalette;
    RasterPalette* destinationPalette;
    RowOp rowOp;
    int32_t mergeMode;
    uint32_t opacity;
    // Pixel formats of the two rows, for the families that step through pixels themselves.
    int32_t sourceType;
    int32_t sourceBits;
    int32_t destinationType;
    int32_t destinationBits;
};

// One destination row (and its region and mask rows) with the matching source rows; nonzero on
// success. Region rows are run records, mask rows the weight of the rectangle's first pixel;
// pointers not in use are null.
typedef int (*RowCallback)(const RowContext* rc, uint8_t* dst, const uint8_t* dstRegion,
                           const uint8_t* dstMask, const uint8_t* src, const uint8_t* srcRegion,
                           const uint8_t* srcMask);

void RowContextSetup(RowContext* rc, const DrawContext* context, uint8_t** dstRow, const uint8_t** dstRegion,
                     const uint8_t** dstMask, const uint8_t** srcRow, const uint8_t** srcRegion,
                     const uint8_t** srcMask, const RasterImage* destination,
                     const RasterRect* destinationRect, const RasterImage* source,
                     const RasterRect* sourceRect, int flags);

// The copy family's row callback: one row operation per inside span of the destination region.
int CopyRow(const RowContext* rc, uint8_t* dst, const uint8_t* dstRegion, const uint8_t* dstMask,
            const uint8_t* src, const uint8_t* srcRegion, const uint8_t* srcMask);
// Whether the copy family moves the bytes of rows of one format into the other as they are: one
// plain format (grey, RGB or CMYK) on both sides, full opacity, the normal merge. Regions and
// masks are the caller's to rule out.
bool CopyMovesBytes(const DrawContext* context, int destinationType, int destinationBits, int sourceType,
                    int sourceBits);

// The row callbacks of the region copy and the blend through masks.
int RegionCopyRow(const RowContext* rc, uint8_t* dst, const uint8_t* dstRegion, const uint8_t* dstMask,
                  const uint8_t* src, const uint8_t* srcRegion, const uint8_t* srcMask);
int BlendMaskRow(const RowContext* rc, uint8_t* dst, const uint8_t* dstRegion, const uint8_t* dstMask,
                 const uint8_t* src, const uint8_t* srcRegion, const uint8_t* srcMask);

// Whether a family has a member for the pair (same type and depth, or a supported cross pair;
// indexed images only at 8 bits; CMYK only with itself).
bool ScanPairSupported(const RasterImage* destination, const RasterImage* source);

// Runs the pair's scan: unscaled rows, smooth resampling or nearest replication. The callback
// writes every destination row (of the source type, or of the intermediate type a scaled scan
// goes through). 1 done, 0 failure or stop.
int ScanDriverRun(DrawContext* context, RasterImage* destination, const RasterRect* destinationRect,
                  RasterImage* source, const RasterRect* sourceRect, int flags, RowCallback callback);
int ScanRowsDirect(DrawContext* context, RasterImage* destination, const RasterRect* destinationRect,
                   RasterImage* source, const RasterRect* sourceRect, int flags, RowCallback callback);
int NearestRowRepeatCount(int sourceRows, int destinationRows, int index);

// Bytes per pixel of a row format (1-bit rows count one byte a pixel when scaled).
int PixelUnit(int type, int bits);

// Calls span(k, count) for each inside span of a region row within [start, start + width),
// k counted from start; without a region row, once for the whole width.
template <class Span> void ForEachRegionSpan(const uint8_t* regionRow, int start, int width, Span span) {
    if (!regionRow) {
        span(0, width);
        return;
    }
    int spanStart = 0, length = 0;
    int index = ClipRegionFirstSpan(regionRow, start, &spanStart, &length);
    const int64_t end = static_cast<int64_t>(start) + width;
    while (index >= 0) {
        const int64_t first = spanStart > start ? spanStart : start;
        if (first >= end) break;
        const int64_t spanEnd = static_cast<int64_t>(spanStart) + length;
        const int64_t count = (spanEnd < end ? spanEnd : end) - first;
        if (count > 0) span(static_cast<int>(first - start), static_cast<int>(count));
        int advance = 0;
        index = ClipRegionNextSpan(regionRow, &advance, &length, index);
        spanStart += advance;
    }
}

// Address and extra of pixel k of a row in a format (1-bit rows: the byte and bit).
inline const uint8_t* PixelAt(const uint8_t* row, int type, int bits, int bitOffset, int k, RunExtra* extra,
                              RasterPalette* palette) {
    if (type == RIMG_BITS1 || (type == RIMG_INDEXED && bits == 1)) {
        *extra = (bitOffset + k) & 7;
        return row + ((bitOffset + k) >> 3);
    }
    *extra = type == RIMG_INDEXED ? PaletteExtra(palette) : 0;
    return row + static_cast<ptrdiff_t>(k) * (bits / 8);
}
