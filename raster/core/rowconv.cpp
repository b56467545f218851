// Row converters: the rectangle loops that expand 1- and 4-bit pixels, map indices through
// tables, find nearest palette entries and pass CMYK through the colour model's row
// conversions, and the per-pair drivers that choose among them. Dithered and diffused rows are
// ditherrows.cpp and diffuse.cpp.
#include "convert-private.h"
#include "rasterop.h"
#include "rdraw.h"

#include "clrcms.h"

#include <array>
#include <memory>
#include <new>

namespace raster_detail {

namespace {

using Block = RasterBlockPtr<uint8_t>;

const uint8_t kBlack[3] = {0, 0, 0};

// A palette entry, black for indices beyond the palette.
const uint8_t* EntryOf(const RasterPalette* palette, int index) {
    // Entries are 3 bytes each in the order blue, green, red. A null palette also gives black, so
    // callers can look up an index without testing the palette first.
    return palette && index >= 0 && index < palette->count ? palette->entries + 3 * index : kBlack;
}

// Widening k before the multiplication keeps the offset of a far row from overflowing int. A
// negative stride steps backwards through memory.
uint8_t* RowAt(uint8_t* base, int stride, int k) {
    return base + static_cast<ptrdiff_t>(k) * stride;
}
const uint8_t* RowAt(const uint8_t* base, int stride, int k) {
    return base + static_cast<ptrdiff_t>(k) * stride;
}

// Source pixel readers: value j of a row starting at bit (or nibble) offset `first`.
struct BitsIn {
    // One pixel is one bit here, so the bit offset and the pixel number can simply be added.
    static int At(const uint8_t* row, int first, int j) { return ReadBit(row, first + j); }
};
struct NibblesIn {
    // The offset arrives in bits, 0 or 4, while ReadNibble counts pixels. Offset 4 therefore
    // becomes nibble 1, the low half of the first byte.
    static int At(const uint8_t* row, int first, int j) { return ReadNibble(row, first / 4 + j); }
};
struct BytesIn {
    static int At(const uint8_t* row, int, int j) { return row[j]; }
};

// Destination writers of values produced in order.
struct BitsOut {
    // Any value but 0 sets the bit, so a map may return an index or a flag.
    template <class F> static void Write(uint8_t* row, int first, int width, F f) {
        WriteBits(row, first, width, [&](int j) { return f(j) != 0; });
    }
};
struct NibblesOut {
    template <class F> static void Write(uint8_t* row, int first, int width, F f) {
        WriteNibbles(row, first, width, f);
    }
};
struct BytesOut {
    template <class F> static void Write(uint8_t* row, int, int width, F f) {
        for (int j = 0; j < width; ++j)
            row[j] = static_cast<uint8_t>(f(j));
    }
};

// Every destination pixel from the source pixel in the same place through map.
template <class In, class Out, class Map> int MapRows(DrawContext* context, const RowsRect& r, Map map) {
    // In and Out fix the two pixel depths at compile time and map turns one value into another, so
    // this one loop serves the bit, nibble and byte pairs. The result of ForRows is passed on as
    // the converter's result.
    return ForRows(context, r.rows, [&](int k) {
        const uint8_t* s = RowAt(r.src, r.srcStride, k);
        Out::Write(RowAt(r.dst, r.dstStride, k), r.dstBit, r.width,
                   [&](int j) { return map(In::At(s, r.srcBit, j)); });
    });
}

// Multi-byte destination pixels (RGB, CMYK) from source values through map(value, out).
template <class In, int Unit, class Map> int ExpandRows(DrawContext* context, const RowsRect& r, Map map) {
    // Unit is the destination pixel's size in bytes. Such pixels start on a byte boundary, so
    // dstBit plays no part.
    return ForRows(context, r.rows, [&](int k) {
        const uint8_t* s = RowAt(r.src, r.srcStride, k);
        uint8_t* d = RowAt(r.dst, r.dstStride, k);
        for (int j = 0; j < r.width; ++j)
            map(In::At(s, r.srcBit, j), d + Unit * j);
    });
}

// Pixels lie in memory as blue, green, red, while index takes red first; hence the reversed order
// of the arguments below.
template <class Out, class Index> int RgbRows(DrawContext* context, const RowsRect& r, Index index) {
    return ForRows(context, r.rows, [&](int k) {
        const uint8_t* s = RowAt(r.src, r.srcStride, k);
        Out::Write(RowAt(r.dst, r.dstStride, k), r.dstBit, r.width, [&](int j) {
            const uint8_t* p = s + 3 * j;
            return index(p[2], p[1], p[0]);
        });
    });
}

// The lowest byte goes first, which undoes the packing of Bgr24 and Cmyk32. Bytes 10, 20, 30 pack
// to 0x1E140A and come out as 10, 20, 30 again.
void PutValue(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Bgr24(const uint8_t* e) {
    return static_cast<uint32_t>(e[0]) | static_cast<uint32_t>(e[1]) << 8 | static_cast<uint32_t>(e[2]) << 16;
}

uint32_t Cmyk32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int Luminance(const uint8_t* bgr) {
    return Y10(bgr) / 10;
}

// Entries of a standard palette built into a buffer of the caller's, with no allocation.
void BuildStandard(uint8_t* entries, int (*build)(RasterPalette*), int count) {
    // The record lies on the stack with room for 236 entries behind it, so count must not be
    // larger than that.
    alignas(RasterPalette) unsigned char storage[sizeof(RasterPalette) + 3 * 236 + 1];
    auto* palette = new (storage) RasterPalette{};
    // The count is in place before build runs. The entries are copied out afterwards because the
    // storage ends with this call.
    palette->count = static_cast<int16_t>(count);
    build(palette);
    std::memcpy(entries, palette->entries, 3 * static_cast<size_t>(count));
}

// Clears (or sets) every destination bit of the rectangle.
int FillBitRows(DrawContext* context, const RowsRect& r, int set) {
    // The source is not read, so this serves the cases where its pixels cannot matter: a palette
    // of one entry, or a 1-bit map with two equal outputs.
    return ForRows(context, r.rows,
                   [&](int k) { BitRowSetRun(RowAt(r.dst, r.dstStride, k), r.dstBit, r.width, set); });
}

// Rows through scratch rows of the colour model: load fills the input row (CMYK when toRgb,
// else RGB) from a source row, the model converts it, store writes the destination row.
template <class Load, class Store>
int ThroughColourModel(DrawContext* context, const RowsRect& r, bool toRgb, Load load, Store store) {
    // RGB rows are rounded up to a multiple of 4 bytes, with 4 to spare: a width of 5 needs 15, is
    // rounded to 16 and gets 20. CMYK pixels are 4 bytes each and need no rounding.
    const size_t rgbBytes = (3 * static_cast<size_t>(r.width) + 3) & ~static_cast<size_t>(3);
    Block cmyk(static_cast<uint8_t*>(RasterAlloc(4 * static_cast<size_t>(r.width) + 4)));
    Block rgb(static_cast<uint8_t*>(RasterAlloc(rgbBytes + 4)));
    // No destination row has been written yet, so a failed allocation leaves the image as it was.
    if (!cmyk || !rgb) return 0;
    return ForRows(context, r.rows, [&](int k) {
        const uint8_t* s = RowAt(r.src, r.srcStride, k);
        uint8_t* d = RowAt(r.dst, r.dstStride, k);
        // All rows pass through the same two buffers, so the memory needed depends on the width
        // and not on the height. load has to fill the full width, or pixels left from the row
        // before would be converted again.
        if (toRgb) {
            load(s, cmyk.get());
            CmsRowsCmykToRgb(nullptr, rgb.get(), cmyk.get(), r.width, 1);
            store(d, rgb.get());
        } else {
            load(s, rgb.get());
            CmsRowsRgbToCmyk(nullptr, cmyk.get(), rgb.get(), r.width, 1);
            store(d, cmyk.get());
        }
    });
}

// The 0 for other types sends the drivers' switches to their default, where they return 0 without
// writing a row.
int BitsOf(const RasterImage* image) {
    return image->type == RIMG_INDEXED ? image->bitsPerPixel : image->type == RIMG_BITS1 ? 1 : 0;
}

} // namespace

// The entries are built on the first call and kept until the program ends. The language lets only
// one thread run the initialiser of a local static, so simultaneous first calls do not build them
// twice. Callers must not free the result.
const uint8_t* StandardEntries236() {
    static const auto entries = [] {
        std::array<uint8_t, 3 * 236> e{};
        BuildStandard(e.data(), StdPaletteBuild236, 236);
        return e;
    }();
    return entries.data();
}

const uint8_t* StandardEntries16() {
    static const auto entries = [] {
        std::array<uint8_t, 3 * 16> e{};
        BuildStandard(e.data(), StdPaletteBuild16, 16);
        return e;
    }();
    return entries.data();
}

RowsRect RowsRectOf(RasterImage* destination, int dx, int dy, const RasterImage* source, int sx, int sy,
                    int width, int height) {
    // Splits a pixel position into a byte address and a bit offset within that byte. At 1 bit x =
    // 13 gives byte 1, bit 5; at 4 bits x = 5 gives byte 2, bit 4; at 24 bits x = 5 gives byte 15,
    // bit 0. Nothing is clipped, so coordinates must be non-negative and inside the image.
    auto place = [](const RasterImage* image, int x, int y, int* bit) {
        const int bits = image->bitsPerPixel;
        *bit = bits == 1 ? x % 8 : bits == 4 ? (x % 2) * 4 : 0;
        const ptrdiff_t byte = bits == 1 ? x / 8 : bits == 4 ? x / 2 : static_cast<ptrdiff_t>(x) * bits / 8;
        return image->pixels + static_cast<ptrdiff_t>(y) * image->stride + byte;
    };
    RowsRect r{};
    r.dst = place(destination, dx, dy, &r.dstBit);
    r.dstStride = destination->stride;
    r.src = place(source, sx, sy, &r.srcBit);
    r.srcStride = source->stride;
    r.width = width;
    r.rows = height;
    return r;
}

// ---- rectangle loops ----

int RowsBits1ToRgb(DrawContext* context, const RowsRect& r, uint32_t clear, uint32_t set) {
    // clear and set are packed as Bgr24 does it, so the colours are settled once for the rectangle
    // and not looked up for each pixel.
    return ExpandRows<BitsIn, 3>(context, r, [&](int bit, uint8_t* p) { PutValue(p, bit ? set : clear, 3); });
}

int RowsBits1ToCmyk(DrawContext* context, const RowsRect& r, uint32_t clear, uint32_t set) {
    return ExpandRows<BitsIn, 4>(context, r, [&](int bit, uint8_t* p) { PutValue(p, bit ? set : clear, 4); });
}

int RowsBits1ToBits1(DrawContext* context, const RowsRect& r, int zeroTo, int oneTo) {
    // Two outputs of one bit allow four maps. Equal outputs make a constant fill, 0 to 0 with 1 to
    // 1 is a plain copy, and the swapped pair is an inverted copy.
    const bool zero = zeroTo != 0, one = oneTo != 0;
    if (zero == one) return FillBitRows(context, r, one);
    return ForRows(context, r.rows, [&](int k) {
        uint8_t* d = RowAt(r.dst, r.dstStride, k);
        const uint8_t* s = RowAt(r.src, r.srcStride, k);
        if (one)
            BitRowCopy(d, r.dstBit, s, r.srcBit, r.width);
        else
            BitRowCopyInverted(d, r.dstBit, s, r.srcBit, r.width);
    });
}

int RowsBits1ToNibbles(DrawContext* context, const RowsRect& r, int clear, int set) {
    return MapRows<BitsIn, NibblesOut>(context, r, [&](int bit) { return bit ? set : clear; });
}

int RowsBits1ToBytes(DrawContext* context, const RowsRect& r, int clear, int set) {
    return MapRows<BitsIn, BytesOut>(context, r, [&](int bit) { return bit ? set : clear; });
}

// A nibble is used as the index as it stands, so the table needs all 16 entries. Any entry but 0
// sets the destination bit.
int RowsNibblesToBits1(DrawContext* context, const RowsRect& r, const uint8_t* table16) {
    return MapRows<NibblesIn, BitsOut>(context, r, [&](int v) { return table16[v]; });
}

int RowsNibblesToBytes(DrawContext* context, const RowsRect& r, const uint8_t* table16) {
    return MapRows<NibblesIn, BytesOut>(context, r, [&](int v) { return table16[v]; });
}

// The table has to cover all 256 byte values, because the source byte is not tested against any
// palette count.
int RowsBytesToBits1(DrawContext* context, const RowsRect& r, const uint8_t* table256) {
    return MapRows<BytesIn, BitsOut>(context, r, [&](int v) { return table256[v]; });
}

int RowsBytesToNibbles(DrawContext* context, const RowsRect& r, const uint8_t* table256) {
    return MapRows<BytesIn, NibblesOut>(context, r, [&](int v) { return table256[v]; });
}

int RowsBytesToBytes(DrawContext* context, const RowsRect& r, const uint8_t* table256) {
    return MapRows<BytesIn, BytesOut>(context, r, [&](int v) { return table256[v]; });
}

void NibbleRemapTables(uint8_t* low, uint8_t* high, const RasterPalette* srcPalette,
                       RasterPalette* dstPalette) {
    // Pixel values beyond the source palette's count keep this 0 and so turn into destination
    // index 0.
    std::memset(low, 0, 16);
    std::memset(high, 0, 16);
    // A null source palette leaves count at 16, and EntryOf then supplies black for each value.
    const int count = srcPalette && srcPalette->count < 16 ? srcPalette->count : 16;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = EntryOf(srcPalette, i);
        int index;
        // A 16-colour standard palette has its own index function and needs no map. Otherwise a
        // map of mode 1 is used if it is already attached, and failing that the palette is
        // searched. Nothing is attached here.
        if (dstPalette->kind == kPaletteStd16)
            index = StdPalette16Index(e[2], e[1], e[0]);
        else if (dstPalette->inverseMode == 1 && dstPalette->inverseMap)
            index = InverseColorMapLookup(dstPalette->inverseMap, e[2], e[1], e[0], dstPalette->entries);
        else
            index = RasterPaletteNearest(dstPalette, e[2], e[1], e[0]);
        // Both tables hold the same answer, placed for the low or the high half of a byte: index
        // 11 gives 0x0B and 0xB0. A full byte is then one entry of each added together.
        low[i] = static_cast<uint8_t>(index & 15);
        high[i] = static_cast<uint8_t>((index & 15) * 16);
    }
}

void RowNibblesRemap(uint8_t* dst, int dstNibble, const uint8_t* src, int srcNibble, int width,
                     const uint8_t* low, const uint8_t* high) {
    int j = 0;
    // When both runs start in the same half of a byte, source and destination bytes line up and
    // two pixels can be mapped at a time.
    if (dstNibble == srcNibble) {
        // Whole bytes at once between the partial nibbles at either end.
        if (dstNibble && j < width) {
            *dst = static_cast<uint8_t>((*dst & 0xF0) | low[*src & 15]);
            // Both pointers are now at a byte boundary. A run at offset 4 with width 4 takes one
            // low nibble here, one whole byte in the loop and one high nibble at the end.
            ++dst, ++src, ++j;
        }
        for (; width - j >= 2; j += 2)
            *dst++ = static_cast<uint8_t>(high[*src >> 4] + low[*src & 15]), ++src;
        // An odd pixel left over belongs in the high half; the low half lies outside the run and
        // keeps its value.
        if (j < width) *dst = static_cast<uint8_t>((*dst & 0x0F) | high[*src >> 4]);
        return;
    }
    // With the halves out of step, one destination byte draws on two source bytes, so pixels are
    // read singly. The writer takes its offset in bits and the reader counts in nibbles, hence 4
    // against 1.
    WriteNibbles(dst, dstNibble ? 4 : 0, width,
                 [&](int i) { return low[ReadNibble(src, (srcNibble ? 1 : 0) + i)]; });
}

int RowsNibblesRemap(DrawContext* context, const RowsRect& r, RasterPalette* dstPalette,
                     RasterPalette* srcPalette) {
    uint8_t low[16], high[16];
    // The colour matching is done here for at most 16 values, so the cost of it does not grow with
    // the rectangle.
    NibbleRemapTables(low, high, srcPalette, dstPalette);
    return ForRows(context, r.rows, [&](int k) {
        RowNibblesRemap(RowAt(r.dst, r.dstStride, k), r.dstBit, RowAt(r.src, r.srcStride, k), r.srcBit,
                        r.width, low, high);
    });
}

int RowsRgbToBits1Nearest(DrawContext* context, const RowsRect& r, const uint8_t* entry0,
                          const uint8_t* entry1) {
    auto distance = [](const uint8_t* p, const uint8_t* e) {
        // The squared distance is at most 3 * 255 * 255 = 195075 and fits an int; no root is
        // needed just to compare two of them.
        const int b = p[0] - e[0], g = p[1] - e[1], red = p[2] - e[2];
        return b * b + g * g + red * red;
    };
    return ForRows(context, r.rows, [&](int k) {
        const uint8_t* s = RowAt(r.src, r.srcStride, k);
        // The strict comparison gives ties to entry 0. With black as entry 0 and white as entry 1,
        // grey 128 is 3 * 128 * 128 = 49152 from black and 3 * 127 * 127 = 48387 from white, so
        // its bit is set.
        WriteBits(RowAt(r.dst, r.dstStride, k), r.dstBit, r.width,
                  [&](int j) { return distance(s + 3 * j, entry1) < distance(s + 3 * j, entry0); });
    });
}

int RowsIndex8ToRgb(DrawContext* context, const RowsRect& r, const RasterPalette* palette) {
    return ForRows(context, r.rows, [&](int k) {
        IndexedRowToRgb8(RowAt(r.dst, r.dstStride, k), RowAt(r.src, r.srcStride, k), palette, r.width);
    });
}

int RowsIndex4ToRgb(DrawContext* context, const RowsRect& r, const RasterPalette* palette) {
    // The 4-bit expander also needs srcBit, since a row can start in the low half of a byte.
    return ForRows(context, r.rows, [&](int k) {
        IndexedRowToRgb4(RowAt(r.dst, r.dstStride, k), RowAt(r.src, r.srcStride, k), r.srcBit, palette,
                         r.width);
    });
}

// The index comes from the colour alone, with no palette passed in, so the result fits only an
// image that has the 236-entry standard palette.
int RowsRgbToStd236(DrawContext* context, const RowsRect& r) {
    return RgbRows<BytesOut>(context, r, [](int red, int g, int b) { return StdPaletteIndex(red, g, b); });
}

// A whole row goes to the map in one call. The map must belong to this palette, because the
// palette's entries are handed over with it.
int RowsRgbToIndex8(DrawContext* context, const RowsRect& r, RasterPalette* palette, InverseColorMap* map) {
    return ForRows(context, r.rows, [&](int k) {
        InverseColorMapLookupRow(map, RowAt(r.src, r.srcStride, k), r.width, RowAt(r.dst, r.dstStride, k),
                                 palette->entries);
    });
}

// Two destination pixels share a byte, so colours are looked up one by one and stored through the
// nibble writer instead of by whole rows.
int RowsRgbToIndex4(DrawContext* context, const RowsRect& r, RasterPalette* palette, InverseColorMap* map) {
    return RgbRows<NibblesOut>(context, r, [&](int red, int g, int b) {
        return InverseColorMapLookup(map, red, g, b, palette->entries);
    });
}

int RowsRgbToStd16(DrawContext* context, const RowsRect& r) {
    // The table is filled once per call and then shared by the lookups of all pixels.
    int32_t squares[511];
    SquaresTable(squares);
    return RgbRows<NibblesOut>(context, r,
                               [&](int red, int g, int b) { return StdPalette16Index(squares, red, g, b); });
}

// ---- per-pair drivers ----

int ConvertRgbToIndexedNearest(DrawContext* context, RasterImage* destination, int dx, int dy,
                               RasterImage* source, int sx, int sy, int width, int height) {
    RasterPalette* palette = destination->palette;
    if (!palette || palette->count <= 0) return 0;
    const RowsRect r = RowsRectOf(destination, dx, dy, source, sx, sy, width, height);
    const int bits = destination->bitsPerPixel;
    if (bits == 1) {
        // With a single entry the only valid index is 0, so the colours of the source need not be
        // examined.
        if (palette->count == 1) return FillBitRows(context, r, 0);
        if (palette->count == 2)
            return RowsRgbToBits1Nearest(context, r, EntryOf(palette, 0), EntryOf(palette, 1));
        return 0;
    }
    // The standard palettes are handled first because their index functions need no inverse map to
    // be built.
    if (bits == 4 && palette->kind == kPaletteStd16) return RowsRgbToStd16(context, r);
    if (bits == 8 && palette->kind == kPaletteStd236) return RowsRgbToStd236(context, r);
    if (bits != 4 && bits != 8) return 0;
    // True when the palette has no map of mode 1 and this call has to attach one. The same flag
    // decides at the end whether to detach, so a map that was already in use stays with the
    // palette.
    const bool attached = palette->inverseMode != 1 || !palette->inverseMap;
    // If no map can be attached the conversion still goes ahead, with a palette search for each
    // pixel.
    if (attached && !RasterPaletteAttachInverseMap(palette, 1)) {
        auto nearest = [&](int red, int g, int b) { return RasterPaletteNearest(palette, red, g, b); };
        return bits == 4 ? RgbRows<NibblesOut>(context, r, nearest) : RgbRows<BytesOut>(context, r, nearest);
    }
    // inverseMap is read only now, since it may have been null until the attach above succeeded.
    const int result = bits == 4 ? RowsRgbToIndex4(context, r, palette, palette->inverseMap)
                                 : RowsRgbToIndex8(context, r, palette, palette->inverseMap);
    if (attached) RasterPaletteDetachInverseMap(palette);
    return result;
}

int ConvertGreyToIndexedNearest(DrawContext* context, RasterImage* destination, int dx, int dy,
                                RasterImage* source, int sx, int sy, int width, int height) {
    RasterPalette* palette = destination->palette;
    if (!palette || palette->count <= 0) return 0;
    const RowsRect r = RowsRectOf(destination, dx, dy, source, sx, sy, width, height);
    uint8_t table[256];
    // Grey has only 256 values, so the nearest entry is found once for each and the row loops do
    // nothing but look it up.
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(RasterPaletteNearest(palette, v, v, v));
    switch (destination->bitsPerPixel) {
    case 1:
        if (palette->count == 1) return FillBitRows(context, r, 0);
        // The indices of a two-entry palette are 0 and 1, which the bit writer can take directly.
        // One bit cannot address a longer palette, so that case returns 0.
        return palette->count == 2 ? RowsBytesToBits1(context, r, table) : 0;
    case 4:
        return RowsBytesToNibbles(context, r, table);
    case 8:
        return RowsBytesToBytes(context, r, table);
    default:
        return 0;
    }
}

int ConvertIndexedToRgb(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                        int sx, int sy, int width, int height) {
    const RasterPalette* palette = source->palette;
    const RowsRect r = RowsRectOf(destination, dx, dy, source, sx, sy, width, height);
    switch (BitsOf(source)) {
    case 1:
        // Clear bits take entry 0 and set bits entry 1. If the palette has a single entry, EntryOf
        // gives black for the set bits.
        return RowsBits1ToRgb(context, r, Bgr24(EntryOf(palette, 0)), Bgr24(EntryOf(palette, 1)));
    case 4:
        return RowsIndex4ToRgb(context, r, palette);
    case 8:
        return RowsIndex8ToRgb(context, r, palette);
    default:
        return 0;
    }
}

int ConvertIndexedToGrey(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                         int sx, int sy, int width, int height) {
    uint8_t table[256];
    // The table is filled to 256 even for a shorter palette, so a pixel value past the last entry
    // reads black instead of running off the table.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(Luminance(EntryOf(source->palette, i)));
    const RowsRect r = RowsRectOf(destination, dx, dy, source, sx, sy, width, height);
    switch (BitsOf(source)) {
    case 1:
        return RowsBits1ToBytes(context, r, table[0], table[1]);
    case 4:
        return RowsNibblesToBytes(context, r, table);
    case 8:
        return RowsBytesToBytes(context, r, table);
    default:
        return 0;
    }
}

int ConvertIndexedToCmyk(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                         int sx, int sy, int width, int height) {
    // The whole palette (black past its entries) as one row of the colour model.
    uint8_t rgb[3 * 256 + 4] = {};
    uint8_t cmyk[4 * 256];
    for (int i = 0; i < 256; ++i)
        std::memcpy(rgb + 3 * i, EntryOf(source->palette, i), 3);
    // The model converts the 256 entries once, however large the rectangle is. A failure returns
    // before any destination row is written.
    if (!CmsRowsRgbToCmyk(nullptr, cmyk, rgb, 256, 1)) return 0;
    const RowsRect r = RowsRectOf(destination, dx, dy, source, sx, sy, width, height);
    auto put = [&](int index, uint8_t* p) { std::memcpy(p, cmyk + 4 * index, 4); };
    switch (BitsOf(source)) {
    case 1:
        // Each converted entry takes 4 bytes, so cmyk + 4 is entry 1, the colour of the set bits.
        return RowsBits1ToCmyk(context, r, Cmyk32(cmyk), Cmyk32(cmyk + 4));
    case 4:
        return ExpandRows<NibblesIn, 4>(context, r, put);
    case 8:
        return ExpandRows<BytesIn, 4>(context, r, put);
    default:
        return 0;
    }
}

int ConvertCmykToRgb(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                     int sx, int sy, int width, int height) {
    // Source pixels are handed to the model as they lie, so load and store are plain copies. store
    // writes 3 * width bytes and leaves out the padding of the scratch row: for a width of 5 that
    // is 15 bytes, and what lies to the right of the rectangle is kept.
    return ThroughColourModel(
        context, RowsRectOf(destination, dx, dy, source, sx, sy, width, height), true,
        [&](const uint8_t* s, uint8_t* cmyk) { std::memcpy(cmyk, s, 4 * static_cast<size_t>(width)); },
        [&](uint8_t* d, const uint8_t* rgb) { std::memcpy(d, rgb, 3 * static_cast<size_t>(width)); });
}

int ConvertCmykToGrey(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                      int sx, int sy, int width, int height) {
    return ThroughColourModel(
        context, RowsRectOf(destination, dx, dy, source, sx, sy, width, height), true,
        [&](const uint8_t* s, uint8_t* cmyk) { std::memcpy(cmyk, s, 4 * static_cast<size_t>(width)); },
        [&](uint8_t* d, const uint8_t* rgb) {
            // The model yields RGB, so grey takes a second step here: the luminance of each
            // converted pixel, one byte per pixel.
            for (int j = 0; j < width; ++j)
                d[j] = static_cast<uint8_t>(Luminance(rgb + 3 * j));
        });
}

int ConvertBits1ToCmyk(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                       int sx, int sy, int width, int height) {
    // One row of two pixels, black and then white, with two bytes that only pad it from 6 to 8.
    // Their CMYK values serve the clear and the set bits, so the model runs once for any size of
    // rectangle.
    uint8_t rgb[8] = {0, 0, 0, 255, 255, 255, 0, 0};
    uint8_t cmyk[8];
    if (!CmsRowsRgbToCmyk(nullptr, cmyk, rgb, 2, 1)) return 0;
    return RowsBits1ToCmyk(context, RowsRectOf(destination, dx, dy, source, sx, sy, width, height),
                           Cmyk32(cmyk), Cmyk32(cmyk + 4));
}

int ConvertGreyToCmyk(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                      int sx, int sy, int width, int height) {
    return ThroughColourModel(
        context, RowsRectOf(destination, dx, dy, source, sx, sy, width, height), false,
        [&](const uint8_t* s, uint8_t* rgb) {
            // The grey value is repeated in all three colour bytes, since the model takes its
            // input as RGB.
            for (int j = 0; j < width; ++j)
                rgb[3 * j] = rgb[3 * j + 1] = rgb[3 * j + 2] = s[j];
        },
        [&](uint8_t* d, const uint8_t* cmyk) { std::memcpy(d, cmyk, 4 * static_cast<size_t>(width)); });
}

int ConvertRgbToCmyk(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                     int sx, int sy, int width, int height) {
    // Passing false selects the direction RGB to CMYK: load then fills the 3-byte scratch row and
    // store receives the 4-byte one.
    return ThroughColourModel(
        context, RowsRectOf(destination, dx, dy, source, sx, sy, width, height), false,
        [&](const uint8_t* s, uint8_t* rgb) { std::memcpy(rgb, s, 3 * static_cast<size_t>(width)); },
        [&](uint8_t* d, const uint8_t* cmyk) { std::memcpy(d, cmyk, 4 * static_cast<size_t>(width)); });
}

} // namespace raster_detail
