// Span operations: one colour laid over a run of pixels. The table holds, per image type, one
// operation for each column (which weight rows take part, whether the opacity is below 255).
// 1-bit and indexed spans ignore the merge mode; grey, RGB and CMYK spans apply it.
#include "merge.h"
#include "rasterop.h"

#include <cstring>

namespace {

using merge::WeightOf;

// Shifts value[0] into the lowest byte whatever the byte order of the machine, so {0, 1, 0, 0}
// becomes 0x100. The bit fills take this word as their colour, which makes any of the four bytes
// able to turn it nonzero.
uint32_t ValueWord(const ColorRecord* colour) {
    return static_cast<uint32_t>(colour->value[0]) | static_cast<uint32_t>(colour->value[1]) << 8 |
           static_cast<uint32_t>(colour->value[2]) << 16 | static_cast<uint32_t>(colour->value[3]) << 24;
}

// For bit rows the extra is the offset of the first pixel in bits, counted from p; for 8-bit
// indexed rows the same parameter carries the palette instead.
int BitPosition(RunExtra extra) {
    return static_cast<int>(extra);
}

int SpanFillBits(uint8_t* p, RunExtra x, const ColorRecord* c, const uint8_t*, const uint8_t*, uint32_t,
                 int n, int) {
    BitRowFill(p, BitPosition(x), n, ValueWord(c));
    return 1;
}
int SpanFillBitsMasked(uint8_t* p, RunExtra x, const ColorRecord* c, const uint8_t* a, const uint8_t*,
                       uint32_t, int n, int) {
    BitRowFillMasked(p, BitPosition(x), a, n, ValueWord(c));
    return 1;
}
// A bit cannot hold a partial colour, so the fill goes by whether the opacity is nonzero: opacity
// 1 already draws the span in full and 0 leaves it alone.
int SpanFillBitsOpacity(uint8_t* p, RunExtra x, const ColorRecord* c, const uint8_t*, const uint8_t*,
                        uint32_t o, int n, int) {
    BitRowFillOpacity(p, BitPosition(x), o, n, ValueWord(c));
    return 1;
}
int SpanFillBitsMaskedOpacity(uint8_t* p, RunExtra x, const ColorRecord* c, const uint8_t* a, const uint8_t*,
                              uint32_t o, int n, int) {
    BitRowFillMaskedOpacity(p, BitPosition(x), a, o, n, ValueWord(c));
    return 1;
}
int SpanFillBitsMasks(uint8_t* p, RunExtra x, const ColorRecord* c, const uint8_t* a, const uint8_t* b,
                      uint32_t, int n, int) {
    BitRowFillMasked2(p, BitPosition(x), a, b, n, ValueWord(c));
    return 1;
}
int SpanFillBitsMasksOpacity(uint8_t* p, RunExtra x, const ColorRecord* c, const uint8_t* a, const uint8_t* b,
                             uint32_t o, int n, int) {
    BitRowFillMasked2Opacity(p, BitPosition(x), a, b, o, n, ValueWord(c));
    return 1;
}

// value[0] is taken as the palette index itself. The guard on n matters because a negative count
// cast to size_t would become a huge length.
int SpanFillIndex(uint8_t* p, RunExtra, const ColorRecord* c, const uint8_t*, const uint8_t*, uint32_t, int n,
                  int) {
    if (n > 0) std::memset(p, c->value[0], static_cast<size_t>(n));
    return 1;
}

// Blends in colour space and then searches for an index again: both indices are turned into
// palette entries, mixed by the weight and mapped back through the standard rule or the inverse
// map. The extra must hold a palette, since it is dereferenced at once.
int SpanBlendIndexMask(uint8_t* p, RunExtra x, const ColorRecord* c, const uint8_t* a, const uint8_t*,
                       uint32_t, int n, int) {
    RasterPalette* palette = ExtraPalette(x);
    const bool standard = palette->kind == kPaletteStd236;
    const bool mapped = palette->inverseMode == 1 && palette->inverseMap;
    // Without a way back from a colour to an index the pixels stay as they are, yet the result is
    // still 1, unlike SpanOpNone.
    if (!standard && !mapped) return 1;
    static const uint8_t kBlack[3] = {0, 0, 0};
    // An index at or past the palette's count reads as black, so pixel bytes beyond a short
    // palette never index outside its entries.
    auto entry = [palette](int index) {
        return index < palette->count ? palette->entries + 3 * index : kBlack;
    };
    const uint8_t* ce = entry(c->value[0]);
    for (int i = 0; i < n; ++i) {
        const int m = a[i];
        // Weight 0 must skip the lookup as well as the blend: mapping an unchanged colour back
        // could give another index with an equal entry.
        if (!m) continue;
        const uint8_t* pe = entry(p[i]);
        // Entries are read as blue, green, red. Black under white at weight 128 gives (0 x 127 +
        // 255 x 128) / 255 = 128 in each channel.
        const int b = (pe[0] * (255 - m) + ce[0] * m) / 255;
        const int g = (pe[1] * (255 - m) + ce[1] * m) / 255;
        const int r = (pe[2] * (255 - m) + ce[2] * m) / 255;
        p[i] = static_cast<uint8_t>(
            standard ? StdPaletteIndex(r, g, b)
                     : InverseColorMapLookup(palette->inverseMap, r, g, b, palette->entries));
    }
    return 1;
}

// Column is a compile-time constant, so each table cell gets its own loop with its weight source
// fixed; T supplies the pixel size and maps the mode to the operation.
template <class T, int Column>
int SpanMerge(uint8_t* p, RunExtra, const ColorRecord* c, const uint8_t* a, const uint8_t* b, uint32_t o,
              int n, int mode) {
    // Opaque copies without weights are plain fills.
    if constexpr (Column == 0) {
        if (T::Map(mode) == merge::Op::Copy) {
            FillPixels<T::N>(p, c->value, n);
            return 1;
        }
    }
    if constexpr (Column == 1) {
        if (T::Map(mode) == merge::Op::Copy) {
            CopyThroughWeights<T::N>(p, c->value, a, n);
            return 1;
        }
    }
    // Copies in columns 2 to 5 come here too, with the weight built from the rows and the opacity
    // that the column calls for.
    merge::MergeRun<T, 0>(p, c->value, WeightOf<Column>(a, b, o), n, mode);
    return 1;
}

// Rows in the order 1-bit, grey, RGB, CMYK, indexed 8-bit.
constexpr SpanOp kSpanOpTable[5][6] = {
    {SpanFillBits, SpanFillBitsMasked, SpanFillBitsOpacity, SpanFillBitsMaskedOpacity, SpanFillBitsMasks,
     SpanFillBitsMasksOpacity},
    {SpanMerge<merge::Grey, 0>, SpanMerge<merge::Grey, 1>, SpanMerge<merge::Grey, 2>,
     SpanMerge<merge::Grey, 3>, SpanMerge<merge::Grey, 4>, SpanMerge<merge::Grey, 5>},
    {SpanMerge<merge::Rgb, 0>, SpanMerge<merge::Rgb, 1>, SpanMerge<merge::Rgb, 2>, SpanMerge<merge::Rgb, 3>,
     SpanMerge<merge::Rgb, 4>, SpanMerge<merge::Rgb, 5>},
    {SpanMerge<merge::Cmyk, 0>, SpanMerge<merge::Cmyk, 1>, SpanMerge<merge::Cmyk, 2>,
     SpanMerge<merge::Cmyk, 3>, SpanMerge<merge::Cmyk, 4>, SpanMerge<merge::Cmyk, 5>},
    {SpanFillIndex, SpanBlendIndexMask, SpanOpNone, SpanOpNone, SpanOpNone, SpanOpNone},
};

// The table row of an image: 1-bit indexed images (whose bits are the indices 0 and 1) share the
// bit spans.
int SpanRow(int type, int bitsPerPixel) {
    return type == RIMG_INDEXED && bitsPerPixel == 1 ? 0 : merge::TypePosition(type, bitsPerPixel);
}

} // namespace

// Fills the empty cells of the table, so a looked-up operation can be called without a null test;
// the 0 tells the caller that nothing was drawn.
int SpanOpNone(uint8_t*, RunExtra, const ColorRecord*, const uint8_t*, const uint8_t*, uint32_t, int, int) {
    return 0;
}

SpanOp SpanOpCell(int type, int bitsPerPixel, int column) {
    const int row = SpanRow(type, bitsPerPixel);
    // A negative row means that the format has no spans, such as indexed at 4 bits. Both indices
    // are checked before the table is read.
    if (row < 0 || column < 0 || column > 5) return SpanOpNone;
    return kSpanOpTable[row][column];
}

// The caller must pass weight rows to match the column: with a single row, be it the weights or
// the image's mask, the operation reads it from the first weight parameter.
SpanOp SpanOpSelect(const DrawContext* context, const RasterImage* image, const uint8_t* weights) {
    if (!image) return SpanOpNone;
    const bool translucent = DrawContextGetOpacity(context) < 255;
    const int rows = (weights ? 1 : 0) + (image->mask ? 1 : 0);
    // Two weight rows at opacity 3 give column 5, one row at 255 gives column 1, and no row at 200
    // gives column 2.
    const int column = rows == 2   ? (translucent ? 5 : 4)
                       : rows == 1 ? (translucent ? 3 : 1)
                                   : (translucent ? 2 : 0);
    return SpanOpCell(image->type, image->bitsPerPixel, column);
}
