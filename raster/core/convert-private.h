// What the conversion modules share: the rectangle of a row loop, the per-row progress walk,
// writers of 1- and 4-bit rows that keep the bits outside a run, readers of the three colour
// sources (RGB, grey, 8-bit indexed) and the row loops and per-pair drivers of rowconv.cpp.
#pragma once

#include "raster-private.h"
#include "rconvert.h"

#include <cstdint>
#include <cstring>

namespace raster_detail {

// A rectangle of rows in two images: each side's first pixel (with its bit offset, 0-7 for
// 1-bit rows, 0 or 4 for 4-bit rows) and stride; rows run upward.
struct RowsRect {
    uint8_t* dst;
    int dstBit;
    int dstStride;
    const uint8_t* src;
    int srcBit;
    int srcStride;
    int width;
    int rows;
};

// The rectangle of (dx, dy) in destination and (sx, sy) in source.
RowsRect RowsRectOf(RasterImage* destination, int dx, int dy, const RasterImage* source, int sx, int sy,
                    int width, int height);

// Calls row(k) for k = 0..rows-1 with one progress step before each: 0 when stopped.
template <class Row> int ForRows(DrawContext* context, int rows, Row row) {
    RasterProgress progress;
    RasterProgressBegin(&progress, context, rows);
    for (int k = 0; k < rows; ++k) {
        if (!RasterProgressRow(&progress)) return 0;
        row(k);
    }
    return 1;
}

inline int Mod(int a, int n) {
    const int m = a % n;
    return m < 0 ? m + n : m;
}

// Writes width bits from bit `first` of a row, bitOf(j) called once for j = 0, 1, ... in order;
// bits outside the run keep their values.
template <class BitOf> void WriteBits(uint8_t* row, int first, int width, BitOf bitOf) {
    uint8_t* p = row + first / 8;
    int position = first % 8;
    for (int j = 0; j < width; position = 0, ++p) {
        const int n = width - j < 8 - position ? width - j : 8 - position;
        unsigned bits = 0;
        for (int i = 0; i < n; ++i)
            bits = bits << 1 | (bitOf(j + i) ? 1u : 0u);
        const int shift = 8 - position - n;
        const unsigned mask = ((1u << n) - 1) << shift;
        *p = static_cast<uint8_t>((*p & ~mask) | bits << shift);
        j += n;
    }
}

// Writes width nibbles, the first in the low nibble when first is 4; nibbleOf(j) in order.
template <class NibbleOf> void WriteNibbles(uint8_t* row, int first, int width, NibbleOf nibbleOf) {
    int n = first ? 1 : 0;
    for (int j = 0; j < width; ++j, ++n) {
        uint8_t* p = row + n / 2;
        const unsigned v = static_cast<unsigned>(nibbleOf(j)) & 15;
        *p = static_cast<uint8_t>(n & 1 ? (*p & 0xF0) | v : (*p & 0x0F) | v << 4);
    }
}

inline int ReadBit(const uint8_t* row, int position) {
    return row[position >> 3] >> (7 - (position & 7)) & 1;
}
inline int ReadNibble(const uint8_t* row, int position) {
    const uint8_t byte = row[position >> 1];
    return position & 1 ? byte & 15 : byte >> 4;
}

// Y10 = 6 green + 3 red + blue of blue, green, red bytes (0-2550).
inline int Y10(const uint8_t* bgr) {
    return 6 * bgr[1] + 3 * bgr[2] + bgr[0];
}

struct Bgr {
    int b, g, r;
};

// The three colour sources of the converters: At gives blue, green, red of pixel j, Level what
// the 1-bit members compare (Y10, or the grey value itself).
struct RgbSource {
    static constexpr int kUnit = 3;
    static constexpr bool kGrey = false;
    explicit RgbSource(const RasterPalette*) {}
    Bgr At(const uint8_t* row, int j) const {
        const uint8_t* p = row + 3 * j;
        return {p[0], p[1], p[2]};
    }
    int Level(const uint8_t* row, int j) const { return Y10(row + 3 * j); }
};

struct GreySource {
    static constexpr int kUnit = 1;
    static constexpr bool kGrey = true;
    explicit GreySource(const RasterPalette*) {}
    Bgr At(const uint8_t* row, int j) const { return {row[j], row[j], row[j]}; }
    int Level(const uint8_t* row, int j) const { return row[j]; }
};

// Indices beyond the palette read black.
struct Index8Source {
    static constexpr int kUnit = 1;
    static constexpr bool kGrey = false;
    explicit Index8Source(const RasterPalette* palette) {
        std::memset(entries, 0, sizeof entries);
        const int count = palette ? (palette->count < 256 ? palette->count : 256) : 0;
        if (count > 0) std::memcpy(entries, palette->entries, 3 * static_cast<size_t>(count));
        for (int i = 0; i < 256; ++i)
            levels[i] = static_cast<int16_t>(Y10(entries + 3 * i));
    }
    Bgr At(const uint8_t* row, int j) const {
        const uint8_t* e = entries + 3 * row[j];
        return {e[0], e[1], e[2]};
    }
    int Level(const uint8_t* row, int j) const { return levels[row[j]]; }
    uint8_t entries[3 * 256];
    int16_t levels[256];
};

// Blue, green, red of the standard palettes, for converters handed no palette of them.
const uint8_t* StandardEntries236();
const uint8_t* StandardEntries16();

// ---- row loops (rowconv.cpp) ----

int RowsBits1ToRgb(DrawContext* context, const RowsRect& r, uint32_t clear, uint32_t set);
int RowsBits1ToCmyk(DrawContext* context, const RowsRect& r, uint32_t clear, uint32_t set);
int RowsBits1ToBits1(DrawContext* context, const RowsRect& r, int zeroTo, int oneTo);
int RowsBits1ToNibbles(DrawContext* context, const RowsRect& r, int clear, int set);
int RowsBits1ToBytes(DrawContext* context, const RowsRect& r, int clear, int set);
int RowsNibblesToBits1(DrawContext* context, const RowsRect& r, const uint8_t* table16);
int RowsNibblesToBytes(DrawContext* context, const RowsRect& r, const uint8_t* table16);
int RowsBytesToBits1(DrawContext* context, const RowsRect& r, const uint8_t* table256);
int RowsBytesToNibbles(DrawContext* context, const RowsRect& r, const uint8_t* table256);
int RowsBytesToBytes(DrawContext* context, const RowsRect& r, const uint8_t* table256);
int RowsNibblesRemap(DrawContext* context, const RowsRect& r, RasterPalette* dstPalette,
                     RasterPalette* srcPalette);
void NibbleRemapTables(uint8_t* low, uint8_t* high, const RasterPalette* srcPalette,
                       RasterPalette* dstPalette);
void RowNibblesRemap(uint8_t* dst, int dstNibble, const uint8_t* src, int srcNibble, int width,
                     const uint8_t* low, const uint8_t* high);
int RowsRgbToBits1Nearest(DrawContext* context, const RowsRect& r, const uint8_t* entry0,
                          const uint8_t* entry1);
int RowsIndex8ToRgb(DrawContext* context, const RowsRect& r, const RasterPalette* palette);
int RowsIndex4ToRgb(DrawContext* context, const RowsRect& r, const RasterPalette* palette);
int RowsRgbToStd236(DrawContext* context, const RowsRect& r);
int RowsRgbToIndex8(DrawContext* context, const RowsRect& r, RasterPalette* palette, InverseColorMap* map);
int RowsRgbToIndex4(DrawContext* context, const RowsRect& r, RasterPalette* palette, InverseColorMap* map);
int RowsRgbToStd16(DrawContext* context, const RowsRect& r);

// The nearest entries of a row of RGB pixels (blue, green, red), one index byte each, through the
// map as InverseColorMapLookup finds them (invmap.cpp).
void InverseColorMapLookupRow(InverseColorMap* map, const uint8_t* bgr, int width, uint8_t* out,
                              const uint8_t* entries);

// ---- per-pair drivers (rowconv.cpp): 0 when no loop applies ----

int ConvertRgbToIndexedNearest(DrawContext* context, RasterImage* destination, int dx, int dy,
                               RasterImage* source, int sx, int sy, int width, int height);
int ConvertGreyToIndexedNearest(DrawContext* context, RasterImage* destination, int dx, int dy,
                                RasterImage* source, int sx, int sy, int width, int height);
int ConvertIndexedToRgb(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                        int sx, int sy, int width, int height);
int ConvertIndexedToGrey(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                         int sx, int sy, int width, int height);
int ConvertIndexedToCmyk(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                         int sx, int sy, int width, int height);
int ConvertCmykToRgb(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                     int sx, int sy, int width, int height);
int ConvertCmykToGrey(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                      int sx, int sy, int width, int height);
int ConvertBits1ToCmyk(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                       int sx, int sy, int width, int height);
int ConvertGreyToCmyk(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                      int sx, int sy, int width, int height);
int ConvertRgbToCmyk(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source,
                     int sx, int sy, int width, int height);

} // namespace raster_detail
