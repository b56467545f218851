// Row primitives: copying, filling and masking 1-bit rows, and the plain and weighted
// conversions between the five pixel kinds that every cross-type row operation consists of.
// Luminance is (B + 6 G + 3 R) / 10 throughout; every division truncates.
#include "rasterop.h"
#include "rdraw.h"

#include <cstring>

namespace {

// Bit 0 of a row is the top bit of its first byte: position 10 is read from row[1] with a right
// shift of 5.
inline int Bit(const uint8_t* row, int position) {
    return (row[position >> 3] >> (7 - (position & 7))) & 1;
}

// Changes one bit by read-modify-write, so neighbouring pixels in the same byte survive at both
// ends of a run.
inline void PutBit(uint8_t* row, int position, int set) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (position & 7));
    if (set)
        row[position >> 3] |= bit;
    else
        row[position >> 3] &= static_cast<uint8_t>(~bit);
}

// Eight source bits from any bit position; only bytes holding run bits are read.
inline uint8_t SourceByte(const uint8_t* row, int position) {
    const int shift = position & 7;
    const uint8_t* p = row + (position >> 3);
    // With shift 3 the result is the low 5 bits of p[0] followed by the top 3 bits of p[1]. A
    // byte-aligned position must not touch p[1], which may lie past the row.
    return shift ? static_cast<uint8_t>(p[0] << shift | p[1] >> (8 - shift)) : p[0];
}

// The weights add up to 10, so white gives 2550 / 10 = 255 and the result fits a byte.
inline int Luma(int b, int g, int r) {
    return (b + 6 * g + 3 * r) / 10;
}

// Stands in for missing palette entries, so a stray index cannot read past the palette.
const uint8_t kBlack[3] = {0, 0, 0};

// A palette entry (blue, green, red); indices beyond the palette read black.
inline const uint8_t* EntryOf(const RasterPalette* palette, int index) {
    // The pointer leads into the palette itself, with blue first; Reindex takes red first, so its
    // callers reverse the order.
    return index < palette->count ? palette->entries + 3 * index : kBlack;
}

// The destination palette's entry for a colour: the standard-palette rule, the inverse map, or
// (plain conversions only) a nearest search that attaches a map. -1 leaves the pixel as it is.
inline int Reindex(RasterPalette* palette, int r, int g, int b, bool plain) {
    // The order matters: a standard palette is answered by rule, even if it also carries an
    // inverse map.
    if (palette->kind == kPaletteStd236) return StdPaletteIndex(r, g, b);
    if (palette->inverseMode == 1 && palette->inverseMap)
        return InverseColorMapLookup(palette->inverseMap, r, g, b, palette->entries);
    // A blend gets -1 here, so masked conversions into a palette that is neither standard nor
    // mapped change nothing.
    return plain ? RasterPaletteNearest(palette, r, g, b) : -1;
}

// Weight 0 returns d exactly and weight 255 returns s exactly. In between the result is cut down:
// d = 100, s = 200, m = 128 gives 38300 / 255 = 150.
inline int Mix(int d, int s, int m) {
    return (d * (255 - m) + s * m) / 255;
}

// Blends each pixel's current palette colour toward a colour and indexes the result again.
template <class Target>
void BlendIntoIndexed(uint8_t* dst, RasterPalette* palette, const uint8_t* mask, int count, Target target) {
    // The old index is read before the new one is stored, since the destination is also an input
    // of the blend. A weight of 0 takes no shortcut: the pixel's own colour is looked up again and
    // the answer stored.
    for (int i = 0; i < count; ++i) {
        const uint8_t* q = EntryOf(palette, dst[i]);
        uint8_t t[3];
        // The callback fills t in blue, green, red order, matching the palette entry in q.
        target(i, t);
        const int m = mask[i];
        const int index = Reindex(palette, Mix(q[2], t[2], m), Mix(q[1], t[1], m), Mix(q[0], t[0], m), false);
        if (index >= 0) dst[i] = static_cast<uint8_t>(index);
    }
}

} // namespace

// Repacks a run so that it starts at the top bit of out[0]. It writes count / 8 bytes, rounded up,
// and returns count unchanged; a count of zero or less writes nothing.
int BitRowAlign(uint8_t* out, const uint8_t* source, int sourceBit, int count) {
    if (count <= 0) return count;
    const int whole = count / 8;
    for (int k = 0; k < whole; ++k)
        out[k] = SourceByte(source, sourceBit + 8 * k);
    const int rest = count % 8;
    if (rest) {
        uint8_t last = 0;
        // The leftover bits are read singly, as SourceByte could reach a byte beyond the run. For
        // count 11, three bits land in bits 7 to 5 of out[1] and the rest of that byte is zero.
        for (int i = 0; i < rest; ++i)
            last |= static_cast<uint8_t>(Bit(source, sourceBit + 8 * whole + i) << (7 - i));
        out[whole] = last;
    }
    return count;
}

// Copies in place, without a work row: whole destination bytes take eight source bits from
// wherever they start.
int BitRowCopy(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count) {
    if (count <= 0) return 1;
    // Whole bytes move into the pointers, leaving offsets of 0 to 7 for the steps below.
    dst += dstBit >> 3;
    dstBit &= 7;
    src += srcBit >> 3;
    srcBit &= 7;
    int i = 0;
    // Single bits bring the destination to a byte boundary. With dstBit 5 and count 20 this copies
    // 3 bits, then 2 whole bytes follow and 1 bit is left for the tail.
    for (; dstBit && i < count && (dstBit + i) % 8; ++i)
        PutBit(dst, dstBit + i, Bit(src, srcBit + i));
    uint8_t* d = dst + ((dstBit + i) >> 3);
    // If the source is now on a byte boundary too, the whole bytes move as a block and the
    // shifting loop below finds fewer than 8 bits left.
    if ((srcBit + i) % 8 == 0 && count - i >= 8) {
        const int bytes = (count - i) / 8;
        std::memmove(d, src + (srcBit + i) / 8, static_cast<size_t>(bytes));
        d += bytes;
        i += 8 * bytes;
    }
    for (; count - i >= 8; i += 8)
        *d++ = SourceByte(src, srcBit + i);
    // The tail goes bit by bit to keep the destination bits after the run. Positions still count
    // from dst, not from the advanced d.
    for (; i < count; ++i)
        PutBit(dst, dstBit + i, Bit(src, srcBit + i));
    return 1;
}

// The mask is a switch, not a weight: 1 copies the bit just as 255 does. Mask bytes are counted
// from the start of the run, independent of both bit offsets.
void BitRowCopyMasked(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, const uint8_t* mask,
                      int count) {
    for (int i = 0; i < count; ++i)
        if (mask[i]) PutBit(dst, dstBit + i, Bit(src, srcBit + i));
}

// Both masks must be nonzero at a pixel; their values are not multiplied.
void BitRowCopyMasked2(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, const uint8_t* maskA,
                       const uint8_t* maskB, int count) {
    for (int i = 0; i < count; ++i)
        if (maskA[i] && maskB[i]) PutBit(dst, dstBit + i, Bit(src, srcBit + i));
}

// Any nonzero value sets the bits, so a value of 2 fills with ones.
void BitRowFill(uint8_t* dst, int dstBit, int count, uint32_t value) {
    BitRowSetRun(dst, dstBit, count, value != 0);
}

void BitRowFillMasked(uint8_t* dst, int dstBit, const uint8_t* mask, int count, uint32_t value) {
    for (int i = 0; i < count; ++i)
        if (mask[i]) PutBit(dst, dstBit + i, value != 0);
}

void BitRowFillMasked2(uint8_t* dst, int dstBit, const uint8_t* maskA, const uint8_t* maskB, int count,
                       uint32_t value) {
    for (int i = 0; i < count; ++i)
        if (maskA[i] && maskB[i]) PutBit(dst, dstBit + i, value != 0);
}

// A single bit cannot be partly covered, so opacity 1 fills as fully as 255. The low byte decides:
// 0x100 counts as zero and leaves the row alone.
void BitRowFillOpacity(uint8_t* dst, int dstBit, uint32_t opacity, int count, uint32_t value) {
    if (opacity & 0xFF) BitRowFill(dst, dstBit, count, value);
}

void BitRowFillMaskedOpacity(uint8_t* dst, int dstBit, const uint8_t* mask, uint32_t opacity, int count,
                             uint32_t value) {
    if (opacity & 0xFF) BitRowFillMasked(dst, dstBit, mask, count, value);
}

void BitRowFillMasked2Opacity(uint8_t* dst, int dstBit, const uint8_t* maskA, const uint8_t* maskB,
                              uint32_t opacity, int count, uint32_t value) {
    if (opacity & 0xFF) BitRowFillMasked2(dst, dstBit, maskA, maskB, count, value);
}

void RowBitsToGrey(uint8_t* dst, const uint8_t* src, int srcBit, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = Bit(src, srcBit + i) ? 255 : 0;
}

// The cut is at 128: grey 127 clears the bit and 128 sets it.
void RowGreyToBits(uint8_t* dst, int dstBit, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i)
        PutBit(dst, dstBit + i, src[i] >= 128);
}

void RowIndex8ToBits(uint8_t* dst, int dstBit, const uint8_t* src, const RasterPalette* palette, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = EntryOf(palette, src[i]);
        // Compares the undivided sum, which equals asking for a truncated luminance of at least
        // 128.
        PutBit(dst, dstBit + i, e[0] + 6 * e[1] + 3 * e[2] >= 1280);
    }
}

void RowRgbToBits(uint8_t* dst, int dstBit, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t* s = src + 3 * i;
        // 1275 is half of white's sum of 2550. A sum of 1277 sets the bit here, although its
        // truncated luminance is 127.
        PutBit(dst, dstBit + i, s[0] + 6 * s[1] + 3 * s[2] >= 1275);
    }
}

void RowBitsToRgb(uint8_t* dst, const uint8_t* src, int srcBit, int count) {
    for (int i = 0; i < count; ++i)
        std::memset(dst + 3 * i, Bit(src, srcBit + i) ? 255 : 0, 3);
}

void RowGreyToRgb(uint8_t* dst, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i)
        dst[3 * i] = dst[3 * i + 1] = dst[3 * i + 2] = src[i];
}

void IndexedRowToRgb8(uint8_t* dst, const uint8_t* src, const RasterPalette* palette, int count) {
    for (int i = 0; i < count; ++i)
        std::memcpy(dst + 3 * i, EntryOf(palette, src[i]), 3);
}

// Unpacks two pixels per byte, high nibble first. A nonzero oddStart means that the run begins in
// the low nibble of src[0].
void IndexedRowToRgb4(uint8_t* dst, const uint8_t* src, int oddStart, const RasterPalette* palette,
                      int count) {
    for (int i = 0; i < count; ++i) {
        // With an odd start, pixel 0 has n = 1 and reads the low nibble of src[0]; pixel 1 has n =
        // 2 and reads the high nibble of src[1].
        const int n = i + (oddStart ? 1 : 0);
        const int index = n & 1 ? src[n >> 1] & 0x0F : src[n >> 1] >> 4;
        std::memcpy(dst + 3 * i, EntryOf(palette, index), 3);
    }
}

void RowIndex8ToGrey(uint8_t* dst, const uint8_t* src, const RasterPalette* palette, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = EntryOf(palette, src[i]);
        dst[i] = static_cast<uint8_t>(Luma(e[0], e[1], e[2]));
    }
}

void RowRgbToGrey(uint8_t* dst, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(Luma(src[3 * i], src[3 * i + 1], src[3 * i + 2]));
}

void RowRgbToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t* s = src + 3 * i;
        // Source bytes lie blue, green, red, so they are passed in reverse. The plain flag makes a
        // nearest search the last resort, so Reindex does not fall through to its -1.
        dst[i] = static_cast<uint8_t>(Reindex(palette, s[2], s[1], s[0], true));
    }
}

void RowGreyToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(Reindex(palette, src[i], src[i], src[i], true));
}

void RowBitsToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* src, int srcBit, int count) {
    // A 1-bit row has two colours, so both indices are found once, before the loop, rather than
    // per pixel.
    const uint8_t white = static_cast<uint8_t>(RasterPaletteNearest(palette, 255, 255, 255));
    const uint8_t black = static_cast<uint8_t>(RasterPaletteNearest(palette, 0, 0, 0));
    for (int i = 0; i < count; ++i)
        dst[i] = Bit(src, srcBit + i) ? white : black;
}

void RowIndex8ToIndex8(uint8_t* dst, RasterPalette* dstPalette, const uint8_t* src,
                       const RasterPalette* srcPalette, int count) {
    // This compares addresses, not contents. With one shared palette the indices stay exactly as
    // they are, even where entries repeat a colour, whereas equal palettes at different addresses
    // go through the lookup.
    if (dstPalette == srcPalette) {
        // memmove allows the rows to overlap. The count must not be negative, because the cast
        // would make it huge.
        std::memmove(dst, src, static_cast<size_t>(count));
        return;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = EntryOf(srcPalette, src[i]);
        dst[i] = static_cast<uint8_t>(Reindex(dstPalette, e[2], e[1], e[0], true));
    }
}

// Bits count as 0 or 255 and are weighted by the mask: over black, a set bit under mask 128 gives
// grey 128.
void RowMaskedBitsToGrey(uint8_t* dst, const uint8_t* mask, const uint8_t* src, int srcBit, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(Mix(dst[i], Bit(src, srcBit + i) ? 255 : 0, mask[i]));
}

void RowMaskedBitsToRgb(uint8_t* dst, const uint8_t* mask, const uint8_t* src, int srcBit, int count) {
    for (int i = 0; i < count; ++i) {
        const int v = Bit(src, srcBit + i) ? 255 : 0;
        for (int c = 0; c < 3; ++c)
            dst[3 * i + c] = static_cast<uint8_t>(Mix(dst[3 * i + c], v, mask[i]));
    }
}

// A set bit becomes white and a clear one black, mixed with the pixel's palette colour rather than
// with its index.
void RowMaskedBitsToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* mask, const uint8_t* src,
                           int srcBit, int count) {
    BlendIntoIndexed(dst, palette, mask, count,
                     [&](int i, uint8_t* t) { std::memset(t, Bit(src, srcBit + i) ? 255 : 0, 3); });
}

void RowMaskedGreyToRgb(uint8_t* dst, const uint8_t* mask, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            dst[3 * i + c] = static_cast<uint8_t>(Mix(dst[3 * i + c], src[i], mask[i]));
}

void RowMaskedRgbToGrey(uint8_t* dst, const uint8_t* mask, const uint8_t* src, int count) {
    // The source is reduced to grey first and then mixed, so truncation happens twice, in that
    // order.
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(Mix(dst[i], Luma(src[3 * i], src[3 * i + 1], src[3 * i + 2]), mask[i]));
}

void RowMaskedIndex8ToRgb(uint8_t* dst, const uint8_t* mask, const uint8_t* src, const RasterPalette* palette,
                          int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = EntryOf(palette, src[i]);
        for (int c = 0; c < 3; ++c)
            dst[3 * i + c] = static_cast<uint8_t>(Mix(dst[3 * i + c], e[c], mask[i]));
    }
}

void RowMaskedIndex8ToGrey(uint8_t* dst, const uint8_t* mask, const uint8_t* src,
                           const RasterPalette* palette, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = EntryOf(palette, src[i]);
        dst[i] = static_cast<uint8_t>(Mix(dst[i], Luma(e[0], e[1], e[2]), mask[i]));
    }
}

void RowMaskedGreyToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* mask, const uint8_t* src,
                           int count) {
    BlendIntoIndexed(dst, palette, mask, count, [&](int i, uint8_t* t) { std::memset(t, src[i], 3); });
}

void RowMaskedRgbToIndex8(uint8_t* dst, RasterPalette* palette, const uint8_t* mask, const uint8_t* src,
                          int count) {
    BlendIntoIndexed(dst, palette, mask, count, [&](int i, uint8_t* t) { std::memcpy(t, src + 3 * i, 3); });
}

// Unlike the plain version this has no shortcut for a shared palette, since a partial weight
// yields a colour that must be looked up again.
void RowMaskedIndex8ToIndex8(uint8_t* dst, RasterPalette* dstPalette, const uint8_t* mask, const uint8_t* src,
                             const RasterPalette* srcPalette, int count) {
    BlendIntoIndexed(dst, dstPalette, mask, count,
                     [&](int i, uint8_t* t) { std::memcpy(t, EntryOf(srcPalette, src[i]), 3); });
}

void RowMaskedGreyToBits(uint8_t* dst, int dstBit, const uint8_t* src, const uint8_t* mask, int count) {
    for (int i = 0; i < count; ++i) {
        // The old bit takes part as 0 or 255, so the mask is a real weight here, unlike in
        // BitRowCopyMasked.
        const int d = Bit(dst, dstBit + i) ? 255 : 0;
        const int m = mask[i];
        // White over a clear bit sets it from mask 128 on; at mask 127 the mix is 127 and the bit
        // stays clear.
        PutBit(dst, dstBit + i, (d * (255 - m) + src[i] * m) / 255 >= 128);
    }
}

void RowMaskedRgbToBits(uint8_t* dst, int dstBit, const uint8_t* mask, const uint8_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        const int d = Bit(dst, dstBit + i) ? 255 : 0;
        const int m = mask[i];
        const uint8_t* s = src + 3 * i;
        // Each channel is mixed and truncated before the luminance sum. White over black under
        // mask 128 gives 128 three times, a sum of 1280, which just sets the bit.
        const int b = Mix(d, s[0], m), g = Mix(d, s[1], m), r = Mix(d, s[2], m);
        PutBit(dst, dstBit + i, b + 6 * g + 3 * r >= 1280);
    }
}

// Copies the index where both masks are nonzero. Indices cannot be averaged meaningfully, so
// partial mask values copy in full.
void RowCopyIndexMasks(uint8_t* dst, const uint8_t* src, const uint8_t* maskA, const uint8_t* maskB,
                       int count) {
    for (int i = 0; i < count; ++i)
        if (maskA[i] && maskB[i]) dst[i] = src[i];
}
