// The ordered members of the row converters: pattern thresholds into 1-bit rows, the 32-level
// and cube tables of the dither object, the grey ramp rule and the decomposition into the 16
// colours, nearest-or-neighbour into any palette, and the display converters that take the
// nearest standard entry. Error diffusion is diffuse.cpp.
#include "convert-private.h"

#include <algorithm>
#include <memory>

using namespace raster_detail;

namespace {

// Pattern thresholds: a pixel is white where the cell's threshold lies strictly below its Y10
// (colour sources) or grey value.
template <class Source>
int PatternToBits(DrawContext* context, const DitherObject* dither, int16_t*, int width, int rows,
                  uint8_t* dst, int dstStride, RasterPalette*, int dstBit, const uint8_t* src, int srcStride,
                  RasterPalette* srcPalette, int xPhase, int yPhase) {
    // Returns 0 for an object that carries tables or nothing, since there are no cells to compare
    // with.
    const DitherPattern* pattern = DitherObjectPattern(dither);
    if (!pattern) return 0;
    const int n = pattern->size;
    RasterBlockPtr<int16_t> table(
        static_cast<int16_t*>(RasterAlloc(static_cast<size_t>(n) * n * sizeof(int16_t))));
    if (!table) return 0;
    // Scales the cells to the source's range, 256 for grey and 2560 for Y10. With scale 63 the
    // factors are 4 and 40, so the highest thresholds are 252 and 2520. Both lie below full white,
    // while black fails even the zero threshold.
    const int factor = (Source::kGrey ? 256 : 2560) / pattern->scale;
    for (int i = 0; i < n * n; ++i)
        table.get()[i] = static_cast<int16_t>(factor * pattern->cells[i]);
    const Source source(srcPalette);
    const int x0 = Mod(xPhase, n);
    return ForRows(context, rows, [&](int k) {
        // Rows advance through the pattern with k here, whereas the converters that subtract k
        // from yPhase walk their matrix the other way. The phase keeps the pattern continuous when
        // a picture is converted in bands.
        const int16_t* thresholds = table.get() + Mod(yPhase + k, n) * n;
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        int column = x0;
        WriteBits(dst + static_cast<ptrdiff_t>(k) * dstStride, dstBit, width, [&](int j) {
            // Strictly below, so a level equal to its threshold stays black.
            const bool set = thresholds[column] < source.Level(s, j);
            // The column is carried from pixel to pixel, which relies on WriteBits asking for the
            // pixels in order from 0.
            if (++column == n) column = 0;
            return set;
        });
    });
}

// 32 levels a channel from the dither object's table, in the source format.
template <class Source>
int Level32Rows(DrawContext* context, const DitherObject* dither, int16_t*, int width, int rows, uint8_t* dst,
                int dstStride, RasterPalette*, int, const uint8_t* src, int srcStride, RasterPalette*,
                int xPhase, int yPhase) {
    // The object must hold the position table that ordered mode builds for the 5-bit target; an
    // object without a payload is refused with 0.
    if (!dither || !dither->payload) return 0;
    const uint8_t* table = DitherObjectTable(dither);
    return ForRows(context, rows, [&](int k) {
        // Selects the 2048 bytes of one matrix row, laid out as FillPositionTable wrote them: 8
        // columns of 256 values.
        const uint8_t* row = table + Mod(yPhase - k, 8) * 2048;
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(k) * dstStride;
        for (int j = 0; j < width; ++j) {
            const uint8_t* cell = row + Mod(xPhase + j, 8) * 256;
            // Source bytes are looked up directly, without going through a colour, so the output
            // keeps the source's format and channel order. This works for channel values only;
            // palette indices would be altered as if they were brightness, and so there is no
            // Index8 instance.
            for (int c = 0; c < Source::kUnit; ++c)
                d[Source::kUnit * j + c] = cell[s[Source::kUnit * j + c]];
        }
    });
}

// The cube levels of each channel from the dither object's table.
template <class Source>
int CubeRows(DrawContext* context, const DitherObject* dither, int16_t*, int width, int rows, uint8_t* dst,
             int dstStride, RasterPalette*, int, const uint8_t* src, int srcStride, RasterPalette* srcPalette,
             int xPhase, int yPhase) {
    // Expects the cube table, whose cells hold levels 0 to 5 rather than channel values.
    if (!dither || !dither->payload) return 0;
    const uint8_t* table = DitherObjectTable(dither);
    const Source source(srcPalette);
    return ForRows(context, rows, [&](int k) {
        const uint8_t* row = table + Mod(yPhase - k, 8) * 2048;
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(k) * dstStride;
        for (int j = 0; j < width; ++j) {
            // All three channels use the same matrix cell, so equal channels step up together and
            // a grey colour stays grey.
            const uint8_t* cell = row + Mod(xPhase + j, 8) * 256;
            const Bgr p = source.At(s, j);
            // Combines the levels into the cube index in the same 36, 6, 1 order as FillLevels:
            // levels 3, 2 and 0 give 108 + 12 = 120. The largest index is 215, just below the
            // greys.
            d[j] = static_cast<uint8_t>(36 * cell[p.r] + 6 * cell[p.g] + cell[p.b]);
        }
    });
}

// The grey step at or below v, stepped up where the matrix asks: only the 20 greys 216-235.
struct GreyRampTables {
    // The step table turns a grey into its ramp index, 216 + v / 13, so 255 gives 235. The matrix
    // is spread over the same 216 to 235, which lets one byte comparison decide the dither.
    uint8_t step[256];
    uint8_t matrix[64];
    constexpr GreyRampTables() : step(), matrix() {
        for (int v = 0; v < 256; ++v)
            step[v] = static_cast<uint8_t>(216 + v / 13);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                matrix[8 * r + c] = static_cast<uint8_t>(216 + 19 * kDitherMatrix[r][c] / 63);
    }
};
// Built at compile time, so the converter needs no set-up and no dither object.
constexpr GreyRampTables kGreyRamp;

int GreyRampRows(DrawContext* context, const DitherObject*, int16_t*, int width, int rows, uint8_t* dst,
                 int dstStride, RasterPalette*, int, const uint8_t* src, int srcStride, RasterPalette*,
                 int xPhase, int yPhase) {
    return ForRows(context, rows, [&](int k) {
        const uint8_t* matrix = kGreyRamp.matrix + 8 * Mod(yPhase - k, 8);
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(k) * dstStride;
        for (int j = 0; j < width; ++j) {
            const uint8_t step = kGreyRamp.step[s[j]];
            // For v = 100 the step is 223, and cells whose matrix entry is 224 or more give 224.
            // No entry exceeds 235, so the last step isn't raised past the end of the ramp.
            d[j] = static_cast<uint8_t>(step + (step < matrix[Mod(xPhase + j, 8)] ? 1 : 0));
        }
    });
}

// The 16-colour index of a colour against matrix value t: each channel at the level its
// share of the largest allows, a bright bit for the excess over half.
int Std16Decompose(Bgr p, int t) {
    // Channels are rounded to 0 to 64, one more than the highest matrix value, so a level of 64
    // sets its bit in every cell. Orange-like 255, 128, 0 becomes 64, 32, 0.
    const int r = (p.r + 2) / 4, g = (p.g + 2) / 4, b = (p.b + 2) / 4;
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    const int mid = r + g + b - hi - lo;
    // Whether the middle channel can be shown by dark colours alone, where doubling it stays in
    // range. Otherwise it is measured by how far it falls short of the largest.
    const bool flag = hi <= 32 || hi + mid <= 64;
    // Up to half intensity the dark colour is mixed with black. Above that the channel is set in
    // every cell, and the bright bit carries the excess.
    const int hiLevel = hi > 32 ? 64 : 2 * hi;
    const int midLevel = flag ? 2 * mid : mid - hi + 64;
    const int loLevel = flag || hi + lo <= 64 ? 2 * lo : lo - hi + 64;
    const int bright = hi > 32 ? 2 * hi - 64 : 0;
    // Equal channels share a level, so ties may take either place.
    auto level = [&](int v) { return v == hi ? hiLevel : v == lo ? loLevel : midLevel; };
    // With 255, 128, 0 the levels are 64, 32, 0 and bright is 64: a matrix value of 20 gives 1 + 2
    // + 8 = 11, and 40 gives 1 + 8 = 9. The bit order is that of DisplayStd16ColorTable. Bright
    // needs a largest channel over 32, whose own bit is then set, so index 8 doesn't occur.
    return (t < level(r) ? 1 : 0) + (t < level(g) ? 2 : 0) + (t < level(b) ? 4 : 0) + (t < bright ? 8 : 0);
}

template <class Source, bool Bytes>
int Std16Rows(DrawContext* context, const DitherObject*, int16_t*, int width, int rows, uint8_t* dst,
              int dstStride, RasterPalette*, int dstBit, const uint8_t* src, int srcStride,
              RasterPalette* srcPalette, int xPhase, int yPhase) {
    const Source source(srcPalette);
    return ForRows(context, rows, [&](int k) {
        // The matrix is read transposed compared with the table converters: the vertical phase
        // picks the column and the horizontal one the row.
        const int column = Mod(yPhase - k, 8);
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(k) * dstStride;
        auto index = [&](int j) {
            return Std16Decompose(source.At(s, j), kDitherMatrix[Mod(xPhase + j, 8)][column]);
        };
        // The same index is stored either as a full byte a pixel or packed two to a byte, where
        // dstBit gives the start within the first byte.
        if (Bytes) {
            for (int j = 0; j < width; ++j)
                d[j] = static_cast<uint8_t>(index(j));
        } else {
            WriteNibbles(d, dstBit, width, index);
        }
    });
}

// The nearest entry, or its neighbour where the matrix value against the palette's spread
// says the distance is large enough.
template <class Source>
int PaletteRows(DrawContext* context, const DitherObject* dither, int16_t*, int width, int rows, uint8_t* dst,
                int dstStride, RasterPalette* dstPalette, int, const uint8_t* src, int srcStride,
                RasterPalette* srcPalette, int, int) {
    // Needs the neighbour table as well as a palette with entries, and both must describe the same
    // palette, since neighbours are indexed by the entry found.
    if (!dither || !dither->payload || !dstPalette || dstPalette->count <= 0) return 0;
    // The lookup map is built on first use and stays attached to the destination palette, so this
    // call can change the palette and later calls reuse the map. A map of another mode is replaced
    // by one of mode 1.
    if ((dstPalette->inverseMode != 1 || !dstPalette->inverseMap) &&
        !RasterPaletteAttachInverseMap(dstPalette, 1))
        return 0;
    InverseColorMap* map = dstPalette->inverseMap;
    const uint8_t* entries = dstPalette->entries;
    const int32_t spread = InverseColorMapSpread(map, entries);
    const uint8_t* neighbours = DitherObjectTable(dither);
    const Source source(srcPalette);
    return ForRows(context, rows, [&](int k) {
        // The matrix is indexed from the first row and column of this call; the two phase
        // arguments have no effect here.
        const uint8_t* matrix = kDitherMatrix[k & 7];
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(k) * dstStride;
        for (int j = 0; j < width; ++j) {
            const Bgr p = source.At(s, j);
            const int n = InverseColorMapLookup(map, p.r, p.g, p.b, entries);
            const uint8_t* e = entries + 3 * n;
            // Entries are stored blue first, hence the order of the three differences.
            const int db = p.b - e[0], dg = p.g - e[1], dr = p.r - e[2];
            const int64_t d2 = db * db + dg * dg + dr * dr;
            // The farther a colour lies from its nearest entry, the more cells take the neighbour.
            // With spread 900 and squared distance 300, 63 x 300 = 18900, so matrix values 0 to 20
            // do. An exact match keeps its own entry in every cell. The products are 64-bit
            // because spread can be any 32-bit value.
            d[j] = static_cast<uint8_t>(static_cast<int64_t>(matrix[j & 7]) * spread < 63 * d2 ? neighbours[n]
                                                                                               : n);
        }
    });
}

// ---- display converters: nearest standard entries ----

template <class Source>
int Std236NearestRows(DrawContext* context, const DitherObject* dither, int16_t*, int width, int rows,
                      uint8_t* dst, int dstStride, RasterPalette*, int, const uint8_t* src, int srcStride,
                      RasterPalette* srcPalette, int, int) {
    // Reads the four level tables that FillLevels wrote, so the object must have been made for
    // nearest or diffusion mode into the standard palette.
    if (!dither || !dither->payload) return 0;
    const uint8_t* t = DitherObjectTable(dither);
    const Source source(srcPalette);
    return ForRows(context, rows, [&](int k) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(k) * dstStride;
        for (int j = 0; j < width; ++j) {
            const Bgr p = source.At(s, j);
            // Greys go through the fourth table, which can name any entry the palette search
            // returned. Colours add their three shares: 200, 100, 50 gives 144 + 12 + 1 = 157.
            d[j] = Source::kGrey ? t[768 + p.r] : static_cast<uint8_t>(t[p.r] + t[256 + p.g] + t[512 + p.b]);
        }
    });
}

int Index8ToStd236Nearest(DrawContext* context, const DitherObject*, int16_t*, int width, int rows,
                          uint8_t* dst, int dstStride, RasterPalette*, int, const uint8_t* src, int srcStride,
                          RasterPalette* srcPalette, int, int) {
    const Index8Source source(srcPalette);
    uint8_t table[256];
    // Each palette entry is matched once up front, which reduces the pixel loop to one lookup. All
    // 256 slots are filled because a pixel byte can have any value.
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = source.entries + 3 * i;
        // The entry is stored blue, green, red, while the call takes red first.
        table[i] = StdPaletteIndex(e[2], e[1], e[0]);
    }
    return ForRows(context, rows, [&](int k) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(k) * dstStride;
        for (int j = 0; j < width; ++j)
            d[j] = table[s[j]];
    });
}

template <class Source>
int Std16ThresholdRows(DrawContext* context, const DitherObject*, int16_t*, int width, int rows, uint8_t* dst,
                       int dstStride, RasterPalette*, int dstBit, const uint8_t* src, int srcStride,
                       RasterPalette* srcPalette, int, int) {
    // No matrix and no dither object are involved, so a colour gives the same index wherever it
    // lies.
    const Source source(srcPalette);
    return ForRows(context, rows, [&](int k) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        WriteNibbles(dst + static_cast<ptrdiff_t>(k) * dstStride, dstBit, width, [&](int j) {
            const Bgr p = source.At(s, j);
            // The mask keeps the index to four bits, so that it can't spill into the pixel sharing
            // its byte.
            return Vga16ThresholdIndex(p.r, p.g, p.b) & 15;
        });
    });
}

} // namespace

// Instances differ only in how a source pixel is read. All of them fit the one RowConverter
// signature, which is why the templates accept parameters they leave unnamed.
const RowConverter DitherRgbToBits1 = PatternToBits<RgbSource>;
const RowConverter DitherIndex8ToBits1 = PatternToBits<Index8Source>;
const RowConverter DitherGreyToBits1 = PatternToBits<GreySource>;
const RowConverter DitherRgbTo5Bit = Level32Rows<RgbSource>;
const RowConverter DitherGreyTo5Bit = Level32Rows<GreySource>;
const RowConverter DitherRgbToStd236 = CubeRows<RgbSource>;
const RowConverter DitherIndex8ToStd236 = CubeRows<Index8Source>;
// Grey sources bypass the cube and use the ramp's finer steps.
const RowConverter DitherGreyToStd236 = GreyRampRows;
// The flag chooses packed nibbles here and one byte a pixel in the Bytes variants below; the
// colours chosen are the same.
const RowConverter DitherRgbToStd16 = Std16Rows<RgbSource, false>;
const RowConverter DitherIndex8ToStd16 = Std16Rows<Index8Source, false>;
const RowConverter DitherGreyToStd16 = Std16Rows<GreySource, false>;
const RowConverter DitherRgbToStd16Bytes = Std16Rows<RgbSource, true>;
const RowConverter DitherIndex8ToStd16Bytes = Std16Rows<Index8Source, true>;
const RowConverter DitherGreyToStd16Bytes = Std16Rows<GreySource, true>;
const RowConverter DitherRgbToPalette = PaletteRows<RgbSource>;
const RowConverter DitherIndex8ToPalette = PaletteRows<Index8Source>;
const RowConverter DitherGreyToPalette = PaletteRows<GreySource>;
const RowConverter DispRgbToStd236Nearest = Std236NearestRows<RgbSource>;
const RowConverter DispGreyToStd236Nearest = Std236NearestRows<GreySource>;
const RowConverter DispIndex8ToStd236Nearest = Index8ToStd236Nearest;
const RowConverter DispRgbToStd16Threshold = Std16ThresholdRows<RgbSource>;
const RowConverter DispIndex8ToStd16Threshold = Std16ThresholdRows<Index8Source>;
const RowConverter DispGreyToStd16Threshold = Std16ThresholdRows<GreySource>;
