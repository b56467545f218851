// The raster compositing engine: the raster operations that combine two images, and the merge
// operations that write pixels (single pixels, spans of one colour, rows of source pixels)
// under a merge mode, an opacity and weight rows, chosen from constant tables by image type.
#pragma once

#include "blendrows.h"
#include "raster.h"

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

enum MergeMode : int32_t {
    MERGE_NORMAL = 0,
    MERGE_ADD = 1,
    MERGE_ADD_SUB255 = 2,
    MERGE_MULTIPLY = 3,
    MERGE_DIVIDE = 4,
    MERGE_LIGHTER = 5,
    MERGE_DARKER = 6,
    MERGE_MULTIPLY_LUMA = 7,
    MERGE_LIGHTEN = 8,
    MERGE_INVERT_SOURCE = 9,
    MERGE_HUE = 10,
    MERGE_SATURATION = 11,
    MERGE_BRIGHTNESS = 12,
    MERGE_CHANNEL0 = 13,
    MERGE_CHANNEL1 = 14,
    MERGE_CHANNEL2 = 15,
    MERGE_CHANNEL3 = 16,
    MERGE_DIFFERENCE = 17,
    MERGE_XOR = 18,
    MERGE_OR = 19,
    MERGE_AND = 20,
    MERGE_SUBTRACT = 21,
};

enum RasterOpCode : int32_t {
    ROP_COPY = 1,
    ROP_AND = 2,
    ROP_OR = 3,
    ROP_XOR = 4,
    ROP_AND_NOT = 5,
    ROP_INVERT = 6,
    ROP_COPY_DSTMASK = 7,
    ROP_COPY_SRCREGION = 8,
    ROP_COPY_SRCREGION_DSTMASK = 9,
    ROP_BLEND_SRCMASK = 10,
    ROP_BLEND_SRCMASK_SRCREGION = 11,
    ROP_BLEND_SRCMASK_DSTMASK = 12,
    ROP_BLEND_ALL = 13,
    ROP_AUTO = 14,
    ROP_MIRROR_V = 15,
    ROP_MIRROR_H = 16,
    ROP_NOT = 17,
};

// What takes part in an operation, handed to its family.
enum OperandFlags : int32_t {
    OPF_DST_REGION = 1,
    OPF_SRC_REGION = 2,
    OPF_SRC_MASK = 4,
    OPF_DST_MASK = 8,
};

// The "extra" argument of the merge operations: the bit position 0-7 of a 1-bit run's first
// pixel, or the RasterPalette of an indexed run, or 0.
typedef intptr_t RunExtra;
inline RunExtra PaletteExtra(const RasterPalette* palette) {
    return reinterpret_cast<RunExtra>(palette);
}
inline RasterPalette* ExtraPalette(RunExtra extra) {
    return reinterpret_cast<RasterPalette*>(extra);
}

// Merges count source pixels into count destination pixels. Weight rows A and B (255 = full
// effect) start at the run's first pixel; only the low 8 bits of the opacity count.
typedef void (*RowOp)(uint8_t* dst, RunExtra dstExtra, const uint8_t* src, RunExtra srcExtra,
                      const uint8_t* maskA, const uint8_t* maskB, uint32_t opacity, int count, int mode);
// Lays a colour prepared for the image's type over count pixels: 1 done, 0 for the empty one.
typedef int (*SpanOp)(uint8_t* pixels, RunExtra extra, const ColorRecord* colour, const uint8_t* weights,
                      const uint8_t* weights2, uint32_t opacity, int count, int mode);
// Writes one pixel (extra: the bit index of a 1-bit pixel or the palette of an indexed one).
typedef void (*PixelOp)(uint8_t* pixel, RunExtra extra, const ColorRecord* colour, const uint8_t* maskByte,
                        uint32_t opacity, int mode);

// Columns of the row and span tables: which weights take part and whether the opacity is below 255.
enum OpColumn {
    ROWOP_PLAIN = 0,
    ROWOP_MASK = 1,
    ROWOP_OPACITY = 2,
    ROWOP_MASK_OPACITY = 3,
    ROWOP_MASKS = 4,
    ROWOP_MASKS_OPACITY = 5,
};

void RowOpNone(uint8_t* dst, RunExtra dstExtra, const uint8_t* src, RunExtra srcExtra, const uint8_t* maskA,
               const uint8_t* maskB, uint32_t opacity, int count, int mode);
int SpanOpNone(uint8_t* pixels, RunExtra extra, const ColorRecord* colour, const uint8_t* weights,
               const uint8_t* weights2, uint32_t opacity, int count, int mode);
void PixelOpNone(uint8_t* pixel, RunExtra extra, const ColorRecord* colour, const uint8_t* maskByte,
                 uint32_t opacity, int mode);

// The row operation for a pair of images (the source defaults to the destination) and the
// weight rows in use, under the context's opacity (255 without one).
RowOp RowOpSelect(const DrawContext* context, const RasterImage* destination, const uint8_t* destinationMask,
                  const RasterImage* source, const uint8_t* sourceMask);
// The table cell itself: source and destination types, bits per pixel of indexed images, column.
RowOp RowOpCell(int sourceType, int sourceBits, int destinationType, int destinationBits, int column);
SpanOp SpanOpSelect(const DrawContext* context, const RasterImage* image, const uint8_t* weights);
SpanOp SpanOpCell(int type, int bitsPerPixel, int column);
PixelOp PixelOpSelect(const RasterImage* image, int opacity);

// The end of the run of full weights (255) that starts at or after `from`: the first index at
// or after it, below n, whose weight is not 255 (n when there is none). Eight at a time: in a
// block that is not all full, the first byte that is not is the lowest set byte of its inverse.
inline int FullWeightsEnd(const uint8_t* w, int from, int n) {
    int end = from;
    for (; end + 8 <= n; end += 8) {
        uint64_t block;
        std::memcpy(&block, w + end, 8);
        if (block == ~uint64_t{0}) continue;
        if constexpr (std::endian::native == std::endian::little) return end + std::countr_zero(~block) / 8;
        break;
    }
    while (end < n && w[end] == 255)
        ++end;
    return end;
}

// The end of the run of nonzero weights that starts at `from`: the first index at or after it,
// below n, whose weight is 0 (n when there is none). Eight at a time: the lowest byte flagged by
// (v - 0x01..) & ~v & 0x80.. is the first zero byte of v (a borrow only runs upward from one).
inline int WeightedEnd(const uint8_t* w, int from, int n) {
    int end = from;
    for (; end + 8 <= n; end += 8) {
        uint64_t block;
        std::memcpy(&block, w + end, 8);
        const uint64_t zero = (block - 0x0101010101010101u) & ~block & 0x8080808080808080u;
        if (zero == 0) continue;
        if constexpr (std::endian::native == std::endian::little) return end + std::countr_zero(zero) / 8;
        break;
    }
    while (end < n && w[end] != 0)
        ++end;
    return end;
}

// A colour's pixel repeated in registers: 48 bytes (sixteen 3-byte pixels) or 16 bytes (four
// 4-byte ones); 1-byte pixels are one byte set. Built from the colour's bytes without going
// through memory, so that the stores of a run never wait on narrow stores of the bytes they are
// made of; a painter of many runs builds it once.
template <int Bytes> struct PixelPattern {
    static_assert(Bytes == 1 || Bytes == 3 || Bytes == 4);
    __m128i v[3];
    uint64_t word[3]; // 3-byte pixels: the 8 bytes starting at byte 0, 1 and 2 of a pixel

    explicit PixelPattern(const uint8_t* colour) {
        if constexpr (Bytes == 1) {
            word[0] = colour[0];
        } else {
            const uint64_t c = uint64_t{colour[0]} | uint64_t{colour[1]} << 8 | uint64_t{colour[2]} << 16;
            if constexpr (Bytes == 3) {
                for (int phase = 0; phase < 3; ++phase) {
                    const uint64_t r = ((c >> (8 * phase)) | (c << (24 - 8 * phase))) & 0xFFFFFF;
                    word[phase] = r | r << 24 | r << 48;
                }
                // 16-byte blocks at 0, 16 and 32 start at bytes 0, 1 and 2 of a pixel.
                v[0] = _mm_set_epi64x(static_cast<int64_t>(word[2]), static_cast<int64_t>(word[0]));
                v[1] = _mm_set_epi64x(static_cast<int64_t>(word[0]), static_cast<int64_t>(word[1]));
                v[2] = _mm_set_epi64x(static_cast<int64_t>(word[1]), static_cast<int64_t>(word[2]));
            } else {
                const uint64_t pixel = c | uint64_t{colour[3]} << 24;
                word[0] = word[1] = word[2] = pixel | pixel << 32;
                v[0] = v[1] = v[2] = _mm_set1_epi64x(static_cast<int64_t>(word[0]));
            }
        }
    }

    static void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static void Store8(uint8_t* p, uint64_t w) { std::memcpy(p, &w, 8); }
    static void Store4(uint8_t* p, uint64_t w) {
        const auto low = static_cast<uint32_t>(w);
        std::memcpy(p, &low, 4);
    }

    // n pixels from p, in overlapping wide stores: a store ending on the run's last byte starts
    // at a known byte of a pixel, however long the run.
    void Fill(uint8_t* p, int n) const {
        if (n <= 0) return;
        if constexpr (Bytes == 1) {
            std::memset(p, static_cast<int>(word[0]), static_cast<size_t>(n));
            return;
        }
        const ptrdiff_t bytes = static_cast<ptrdiff_t>(n) * Bytes;
        uint8_t* const end = p + bytes;
        if constexpr (Bytes == 3) {
            if (bytes >= 48) {
                for (uint8_t* const last = end - 48; p < last; p += 48) {
                    Store16(p, v[0]);
                    Store16(p + 16, v[1]);
                    Store16(p + 32, v[2]);
                }
                Store16(end - 48, v[0]);
                Store16(end - 32, v[1]);
                Store16(end - 16, v[2]);
            } else if (bytes >= 16) {
                Store16(p, v[0]);
                if (bytes > 32) Store16(p + 16, v[1]);
                Store16(end - 16, v[2]);
            } else if (bytes >= 8) {
                Store8(p, word[0]);
                Store8(end - 8, word[1]);
            } else if (n == 2) {
                Store4(p, word[0]);
                Store4(end - 4, word[2]);
            } else {
                std::memcpy(p, &word[0], 3);
            }
        } else if constexpr (Bytes == 4) {
            if (bytes >= 16) {
                for (uint8_t* const last = end - 16; p < last; p += 16)
                    Store16(p, v[0]);
                Store16(end - 16, v[0]);
            } else if (bytes >= 8) {
                Store8(p, word[0]);
                Store8(end - 8, word[0]);
            } else {
                Store4(p, word[0]);
            }
        }
    }
};

// Writes the colour's first Bytes value bytes into n pixels in wide stores.
template <int Bytes> inline void FillPixels(uint8_t* p, const uint8_t* colour, int n) {
    PixelPattern<Bytes>(colour).Fill(p, n);
}

// A colour copied through per-pixel weights: fully weighted runs are plain fills, unweighted runs
// are skipped, and only the pixels between are blended (BlendByte gives merge::Blend's bytes).
template <int N> void CopyThroughWeights(uint8_t* p, const uint8_t* colour, const uint8_t* a, int n) {
    for (int i = 0; i < n;) {
        uint64_t block;
        while (i + 8 <= n && (std::memcpy(&block, a + i, 8), block == 0))
            i += 8;
        if (i == n) break;
        if (i + 8 <= n && block == ~uint64_t{0}) {
            const int end = FullWeightsEnd(a, i + 8, n);
            FillPixels<N>(p + N * i, colour, end - i);
            i = end;
            continue;
        }
        const int w = a[i];
        if (w == 255) {
            std::memcpy(p + N * i, colour, N);
        } else if (w != 0) {
            uint8_t* d = p + N * i;
            for (int k = 0; k < N; ++k)
                d[k] = blendrows::BlendByte(d[k], colour[k], static_cast<uint16_t>(w));
        }
        ++i;
    }
}

// HSB of the merge modes: hue 0-359 in value bytes 0-1, saturation byte 2, brightness byte 3.
void RasterRgbToHsbPixel(ColorRecord* out, int red, int green, int blue);
void RasterHsbToRgbPixel(ColorRecord* out, const ColorRecord* hsb);
inline void MergeRgbToHsb(ColorRecord* out, int red, int green, int blue) {
    RasterRgbToHsbPixel(out, red, green, blue);
}
inline void MergeHsbToRgb(ColorRecord* out, const ColorRecord* hsb) {
    RasterHsbToRgbPixel(out, hsb);
}

// Shared steps of the merge operations.
int MergeWeightedStep(int target, int current, int weightA, int weightB);
int MergeStepTwoWeights(int source, int destination, int weightX, int weightY);
int MergeStepMasksOpacity(int source, int destination, int opacity, int weightA, int weightB);
int CmykLuminance(int c, int m, int y, int k);
int CmykPixelLuma(int c, int m, int y, int k);
void CmykPixelToHsb(ColorRecord* out, const uint8_t* pixel);
void CmykValuesToHsb(ColorRecord* out, int c, int m, int y, int k);
bool CmykMaxBelow(const uint8_t* a, const uint8_t* b);

// ---- row primitives of 1-bit rows (bit 0 = most significant) ----

int BitRowAlign(uint8_t* out, const uint8_t* source, int sourceBit, int count);
int BitRowCopy(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count);
void BitRowCopyMasked(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, const uint8_t* mask,
                      int count);
void BitRowCopyMasked2(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, const uint8_t* maskA,
                       const uint8_t* maskB, int count);
void BitRowFill(uint8_t* dst, int dstBit, int count, uint32_t value);
void BitRowFillMasked(uint8_t* dst, int dstBit, const uint8_t* mask, int count, uint32_t value);
void BitRowFillMasked2(uint8_t* dst, int dstBit, const uint8_t* maskA, const uint8_t* maskB, int count,
                       uint32_t value);
void BitRowFillOpacity(uint8_t* dst, int dstBit, uint32_t opacity, int count, uint32_t value);
void BitRowFillMaskedOpacity(uint8_t* dst, int dstBit, const uint8_t* mask, uint32_t opacity, int count,
                             uint32_t value);
void BitRowFillMasked2Opacity(uint8_t* dst, int dstBit, const uint8_t* maskA, const uint8_t* maskB,
                              uint32_t opacity, int count, uint32_t value);

// ---- plain row conversions ----

void RowBitsToGrey(uint8_t* dst, const uint8_t* src, int srcBit, int count);
void RowGreyToBits(uint8_t* dst, int dstBit, const uint8_t* src, int count);
void RowIndex8ToBits(uint8_t* dst, int dstBit, const uint8_t* src, const RasterPalette* palette, int count);
void RowRgbToBits(uint8_t* dst, int dstBit, const uint8_t* src, int count);
void RowBitsToRgb(uint8_t* dst, const uint8_t* src, int srcBit, int count);
void RowGreyToRgb(uint8_t* dst, const uint8_t* src, int count);
void IndexedRowToRgb8(uint8_t* dst, const uint8_t* src, const RasterPalette* palette, int count);
void IndexedRowToRgb4(uint8_t* dst, const uint8_t* src, int oddStart, const RasterPalette* palette,
                      int count);
void RowIndex8ToGrey(uint8_t* dst, const uint8_t* src, const RasterPalette* palette, int count);
void RowRgbToGrey(uint8_t* dst, const uint8_t* src, int count);
void RowRgbToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* src, int count);
void RowGreyToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* src, int count);
void RowBitsToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* src, int srcBit, int count);
void RowIndex8ToIndex8(uint8_t* dst, RasterPalette* dstPalette, const uint8_t* src,
                       const RasterPalette* srcPalette, int count);

// ---- conversions blended through a weight row ----

void RowMaskedBitsToGrey(uint8_t* dst, const uint8_t* mask, const uint8_t* src, int srcBit, int count);
void RowMaskedBitsToRgb(uint8_t* dst, const uint8_t* mask, const uint8_t* src, int srcBit, int count);
void RowMaskedBitsToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* mask, const uint8_t* src,
                           int srcBit, int count);
void RowMaskedGreyToRgb(uint8_t* dst, const uint8_t* mask, const uint8_t* src, int count);
void RowMaskedRgbToGrey(uint8_t* dst, const uint8_t* mask, const uint8_t* src, int count);
void RowMaskedIndex8ToRgb(uint8_t* dst, const uint8_t* mask, const uint8_t* src, const RasterPalette* palette,
                          int count);
void RowMaskedIndex8ToGrey(uint8_t* dst, const uint8_t* mask, const uint8_t* src,
                           const RasterPalette* palette, int count);
void RowMaskedGreyToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* mask, const uint8_t* src,
                           int count);
void RowMaskedRgbToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* mask, const uint8_t* src,
                          int count);
void RowMaskedIndex8ToIndex8(uint8_t* dst, RasterPalette* dstPalette, const uint8_t* mask, const uint8_t* src,
                             const RasterPalette* srcPalette, int count);
void RowMaskedGreyToBits(uint8_t* dst, int dstBit, const uint8_t* src, const uint8_t* mask, int count);
void RowMaskedRgbToBits(uint8_t* dst, int dstBit, const uint8_t* mask, const uint8_t* src, int count);
void RowCopyIndexMasks(uint8_t* dst, const uint8_t* src, const uint8_t* maskA, const uint8_t* maskB,
                       int count);

// ---- raster operations ----

// Combines a source rectangle into a destination rectangle (corner plus size, y upwards) by a
// code: 1 done, 0 nothing done or failure. ROP_INVERT, ROP_MIRROR_V and ROP_MIRROR_H use only
// the destination.
int RasterOperation(DrawContext* context, RasterImage* destination, int dx, int dy, int dw, int dh,
                    RasterImage* source, int sx, int sy, int sw, int sh, RasterOpCode op);
// ROP_AUTO on clipped rectangles: a blend through the source mask, a copy through the source
// region, a masked copy or a plain copy, by what the images carry.
int RasterOperationAuto(DrawContext* context, RasterImage* destination, const RasterRect* destinationRect,
                        RasterImage* source, const RasterRect* sourceRect);
int RasterClipOperands(const RasterImage* destination, int dx, int dy, int dw, int dh,
                       RasterRect* destinationOut, const RasterImage* source, int sx, int sy, int sw, int sh,
                       RasterRect* sourceOut);
int RasterClipRects(const RasterRect* destinationBounds, int dx, int dy, int w, int h,
                    const RasterRect* sourceBounds, int sx, int sy, RasterRect* sourceOut,
                    RasterRect* destinationOut);
int RasterClipRectsScaled(const RasterImage* destination, int dx, int dy, int dw, int dh,
                          const RasterImage* source, int sx, int sy, int sw, int sh, RasterRect* sourceOut,
                          RasterRect* destinationOut);
// Combines two regions by a raster operation on their bits; false (target kept) on failure.
bool ClipRegionCombine(ClipRegion* target, int x, int y, int width, int height, const ClipRegion* source,
                       int sx, int sy, int op);
// Writes rows in the image's own format at (x, y), through its region (and mask for op 7).
int RasterImageWriteRows(RasterImage* image, int x, int y, int width, int height, int sourceStride,
                         const uint8_t* sourceRows, int op);
// Each grey pixel the share of white bits of its source block, when the sizes divide exactly.
int ReduceBitsToGrey(RasterImage* destination, const RasterRect* destinationRect, const RasterImage* source,
                     const RasterRect* sourceRect);
// Sets count destination bits to the inverse of the source bits; no work row.
void BitRowCopyInverted(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count);

// The operation families on clipped rectangles (flags: OperandFlags).
typedef int (*RasterOpFamily)(DrawContext* context, RasterImage* destination,
                              const RasterRect* destinationRect, RasterImage* source,
                              const RasterRect* sourceRect, int flags);
int RasterOpCopy(DrawContext*, RasterImage*, const RasterRect*, RasterImage*, const RasterRect*, int);
int RasterOpCopyMasked(DrawContext*, RasterImage*, const RasterRect*, RasterImage*, const RasterRect*, int);
int RasterOpAnd(DrawContext*, RasterImage*, const RasterRect*, RasterImage*, const RasterRect*, int);
int RasterOpOr(DrawContext*, RasterImage*, const RasterRect*, RasterImage*, const RasterRect*, int);
int RasterOpXor(DrawContext*, RasterImage*, const RasterRect*, RasterImage*, const RasterRect*, int);
int RasterOpAndNot(DrawContext*, RasterImage*, const RasterRect*, RasterImage*, const RasterRect*, int);
int RasterOpNot(DrawContext*, RasterImage*, const RasterRect*, RasterImage*, const RasterRect*, int);
int RasterOpCopyRegion(DrawContext*, RasterImage*, const RasterRect*, RasterImage*, const RasterRect*, int);
int RasterOpBlendMasked(DrawContext*, RasterImage*, const RasterRect*, RasterImage*, const RasterRect*, int);
int RasterOpMirrorH(DrawContext* context, RasterImage* image, const RasterRect* rect);
int RasterOpMirrorV(DrawContext* context, RasterImage* image, const RasterRect* rect);
