// Error diffusion: the row converters that gather Floyd-Steinberg errors at the receiving pixel
// (into 1-bit rows, 5-bit channels, the standard 236 and 16 colours), and the serpentine
// diffusion into any 8-bit palette through its inverse colour map with the wrappers that attach
// the map. The error line holds the previous row's signed 16-bit errors.
#include "convert-private.h"

using namespace raster_detail;

namespace {

inline int Clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// C lines of width + 1 terms; term x of a line belongs to column x - 1 of the previous row.
// e holds the error carried from the pixel just done in this row.
template <int C> struct GatheredLines {
    int16_t* line;
    int stride;
    int e[C];

    // The value of channel c at pixel x from its source value; the term behind the pixel then
    // takes this row's error of column x - 1. Nothing lies up-right of the last pixel: its
    // term would be the next channel's first and carry that channel's error across.
    int Value(int c, int x, int v) {
        int16_t* t = line + c * stride;
        const int ahead = x + 2 < stride ? t[x + 2] : 0;
        const int value = (16 * v + 7 * e[c] + t[x] + 5 * t[x + 1] + 3 * ahead) / 16;
        t[x] = static_cast<int16_t>(e[c]);
        return value;
    }
    void End(int width) {
        for (int c = 0; c < C; ++c)
            line[c * stride + width] = static_cast<int16_t>(e[c]);
    }
};

template <class Source>
int DiffuseBits(DrawContext* context, const DitherObject*, int16_t* errorLine, int width, int rows,
                uint8_t* dst, int dstStride, RasterPalette*, int dstBit, const uint8_t* src, int srcStride,
                RasterPalette* srcPalette, int, int) {
    if (!errorLine) return 0;
    const Source source(srcPalette);
    GatheredLines<1> lines{errorLine, width + 1, {0}};
    return ForRows(context, rows, [&](int k) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        lines.e[0] = 0;
        WriteBits(dst + static_cast<ptrdiff_t>(k) * dstStride, dstBit, width, [&](int j) {
            const int level = source.Level(s, j);
            const int value = lines.Value(0, j, Source::kGrey ? level : level / 10);
            const bool set = value >= 128;
            lines.e[0] = set ? value - 255 : value;
            return set;
        });
        lines.End(width);
    });
}

// 5-bit channels in the source format (C bytes a pixel): the low three bits carry on.
template <int C>
int Diffuse5Bit(DrawContext* context, const DitherObject*, int16_t* errorLine, int width, int rows,
                uint8_t* dst, int dstStride, RasterPalette*, int, const uint8_t* src, int srcStride,
                RasterPalette*, int, int) {
    if (!errorLine) return 0;
    GatheredLines<C> lines{errorLine, width + 1, {}};
    auto pass = [&](const uint8_t* s, uint8_t* d) {
        for (int j = 0; j < width; ++j)
            for (int c = 0; c < C; ++c) {
                const int value = Clamp255(lines.Value(c, j, s[C * j + c]));
                if (d) d[C * j + c] = static_cast<uint8_t>(value & 248);
                lines.e[c] = value & 7;
            }
        lines.End(width);
    };
    if (rows > 0 && width > 0) pass(src, nullptr); // seeds the line with the first row's errors
    return ForRows(context, rows, [&](int k) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        if (width > 0)
            for (int c = 0; c < C; ++c)
                lines.e[c] = s[c] & 7;
        pass(s, dst + static_cast<ptrdiff_t>(k) * dstStride);
    });
}

// The entries a standard-palette member measures errors against: the destination's when it has
// them, else the standard ones.
const uint8_t* EntriesOr(const RasterPalette* palette, int count, const uint8_t* standard) {
    return palette && palette->count >= count ? palette->entries : standard;
}

int CubeIndex(const Bgr& p) {
    return 36 * (p.r / 43) + 6 * (p.g / 43) + p.b / 43;
}

// One row of the 236-colour diffusion with its errors in locals (the stores of indices could
// alias anything in memory): e carries the three errors in and out.
template <class Source, bool Write>
void Std236Pass(const Source& source, const uint8_t* s, uint8_t* d, int16_t* line, int width,
                const uint8_t* t, const uint8_t* entries, int e[3]) {
    int16_t* tb = line;
    int16_t* tg = line + width + 1;
    int16_t* tr = line + 2 * (width + 1);
    int eb = e[0], eg = e[1], er = e[2];
    for (int x = 0; x < width; ++x) {
        const Bgr p = source.At(s, x);
        const bool inner = x + 1 < width; // nothing lies up-right of the last pixel
        const int b =
            Clamp255((16 * p.b + 7 * eb + tb[x] + 5 * tb[x + 1] + (inner ? 3 * tb[x + 2] : 0)) / 16);
        const int g =
            Clamp255((16 * p.g + 7 * eg + tg[x] + 5 * tg[x + 1] + (inner ? 3 * tg[x + 2] : 0)) / 16);
        const int r =
            Clamp255((16 * p.r + 7 * er + tr[x] + 5 * tr[x + 1] + (inner ? 3 * tr[x + 2] : 0)) / 16);
        tb[x] = static_cast<int16_t>(eb);
        tg[x] = static_cast<int16_t>(eg);
        tr[x] = static_cast<int16_t>(er);
        const int index = b == g && g == r ? t[768 + b] : t[r] + t[256 + g] + t[512 + b];
        if (Write) d[x] = static_cast<uint8_t>(index);
        const uint8_t* q = entries + 3 * index;
        eb = b - q[0];
        eg = g - q[1];
        er = r - q[2];
    }
    tb[width] = static_cast<int16_t>(eb);
    tg[width] = static_cast<int16_t>(eg);
    tr[width] = static_cast<int16_t>(er);
    e[0] = eb, e[1] = eg, e[2] = er;
}

template <class Source>
int DiffuseStd236(DrawContext* context, const DitherObject* dither, int16_t* errorLine, int width, int rows,
                  uint8_t* dst, int dstStride, RasterPalette* dstPalette, int, const uint8_t* src,
                  int srcStride, RasterPalette* srcPalette, int, int) {
    if (!errorLine || !dither || !dither->payload) return 0;
    const uint8_t* t = DitherObjectTable(dither);
    const uint8_t* entries = EntriesOr(dstPalette, 236, StandardEntries236());
    const Source source(srcPalette);
    int e[3] = {0, 0, 0};
    // The first row runs once unwritten, so that the line holds its errors.
    if (rows > 0 && width > 0)
        Std236Pass<Source, false>(source, src, nullptr, errorLine, width, t, entries, e);
    return ForRows(context, rows, [&](int k) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        if (width <= 0) return;
        // Each row starts from its first pixel's error against the cube.
        const Bgr p = source.At(s, 0);
        const uint8_t* q = entries + 3 * CubeIndex(p);
        e[0] = p.b - q[0], e[1] = p.g - q[1], e[2] = p.r - q[2];
        Std236Pass<Source, true>(source, s, dst + static_cast<ptrdiff_t>(k) * dstStride, errorLine, width, t,
                                 entries, e);
    });
}

int DiffuseGreyStd236(DrawContext* context, const DitherObject* dither, int16_t* errorLine, int width,
                      int rows, uint8_t* dst, int dstStride, RasterPalette* dstPalette, int,
                      const uint8_t* src, int srcStride, RasterPalette*, int, int) {
    if (!errorLine || !dither || !dither->payload) return 0;
    const uint8_t* t = DitherObjectTable(dither);
    const uint8_t* entries = EntriesOr(dstPalette, 236, StandardEntries236());
    GatheredLines<1> lines{errorLine, width + 1, {0}};
    auto pass = [&](const uint8_t* s, uint8_t* d) {
        for (int j = 0; j < width; ++j) {
            const int value = Clamp255(lines.Value(0, j, s[j]));
            const int index = t[768 + value];
            if (d) d[j] = static_cast<uint8_t>(index);
            lines.e[0] = value - entries[3 * index + 2];
        }
        lines.End(width);
    };
    if (rows > 0 && width > 0) pass(src, nullptr);
    return ForRows(context, rows, [&](int k) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        if (width > 0) lines.e[0] = s[0] - entries[3 * t[768 + s[0]] + 2];
        pass(s, dst + static_cast<ptrdiff_t>(k) * dstStride);
    });
}

// The 16 colours by thresholds; the errors are taken from the unclamped values.
template <class Source>
int DiffuseStd16(DrawContext* context, const DitherObject*, int16_t* errorLine, int width, int rows,
                 uint8_t* dst, int dstStride, RasterPalette* dstPalette, int dstBit, const uint8_t* src,
                 int srcStride, RasterPalette* srcPalette, int, int) {
    if (!errorLine) return 0;
    const uint8_t* entries = EntriesOr(dstPalette, 16, StandardEntries16());
    const Source source(srcPalette);
    GatheredLines<3> lines{errorLine, width + 1, {}};
    return ForRows(context, rows, [&](int k) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        lines.e[0] = lines.e[1] = lines.e[2] = 0;
        WriteNibbles(dst + static_cast<ptrdiff_t>(k) * dstStride, dstBit, width, [&](int j) {
            const Bgr p = source.At(s, j);
            const int v[3] = {lines.Value(0, j, p.b), lines.Value(1, j, p.g), lines.Value(2, j, p.r)};
            const int index = Vga16ThresholdIndex(Clamp255(v[2]), Clamp255(v[1]), Clamp255(v[0])) & 15;
            for (int c = 0; c < 3; ++c)
                lines.e[c] = v[c] - entries[3 * index + c];
            return index;
        });
        lines.End(width);
    });
}

// Serpentine diffusion: even rows left to right, odd rows right to left; plane c of the line
// holds the term of pixel x at word c x (width + 1) + x + 1, so the words either side of a row
// stay 0.
template <class Source>
int DiffuseToPalette(DrawContext* context, int width, int rows, uint8_t* dst, RasterPalette* dstPalette,
                     int dstStride, const uint8_t* src, const RasterPalette* srcPalette, int srcStride,
                     int16_t* errorLine, int lineOffset, InverseColorMap* map) {
    if (!errorLine || !map || !dstPalette || dstPalette->count <= 0) return 0;
    const uint8_t* entries = dstPalette->entries;
    const Source source(srcPalette);
    int16_t* planes[3];
    for (int c = 0; c < 3; ++c)
        planes[c] = errorLine + lineOffset + 1 + c * (width + 1);
    return ForRows(context, rows, [&](int k) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(k) * srcStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(k) * dstStride;
        const int dir = k % 2 == 0 ? 1 : -1;
        const bool first = k == 0 && !Source::kGrey;
        int carried[3] = {0, 0, 0};
        int x = dir > 0 ? 0 : width - 1;
        for (int i = 0; i < width; ++i, x += dir) {
            const Bgr p = source.At(s, x);
            const int sv[3] = {p.b, p.g, p.r};
            int v[3];
            for (int c = 0; c < 3; ++c) {
                int16_t* t = planes[c];
                const int value =
                    first ? (16 * sv[c] + 7 * carried[c]) / 16
                          : (16 * sv[c] + t[x - dir] + 7 * carried[c] + 5 * t[x] + 3 * t[x + dir]) / 16;
                if (i > 0) t[x - dir] = static_cast<int16_t>(carried[c]);
                v[c] = Clamp255(value);
            }
            const int index = InverseColorMapLookup(map, v[2], v[1], v[0], entries);
            d[x] = static_cast<uint8_t>(index);
            for (int c = 0; c < 3; ++c)
                carried[c] = v[c] - entries[3 * index + c];
        }
        if (width > 0)
            for (int c = 0; c < 3; ++c)
                planes[c][x - dir] = static_cast<int16_t>(carried[c]);
    });
}

InverseColorMap* AttachedMap(RasterPalette* palette) {
    if (!palette || palette->count <= 0) return nullptr;
    if ((palette->inverseMode != 1 || !palette->inverseMap) && !RasterPaletteAttachInverseMap(palette, 1))
        return nullptr;
    return palette->inverseMap;
}

template <class Source>
int RowDiffuse(DrawContext* context, const DitherObject*, int16_t* errorLine, int width, int rows,
               uint8_t* dst, int dstStride, RasterPalette* dstPalette, int, const uint8_t* src, int srcStride,
               RasterPalette* srcPalette, int, int) {
    InverseColorMap* map = AttachedMap(dstPalette);
    if (!map) return 0;
    return DiffuseToPalette<Source>(context, width, rows, dst, dstPalette, dstStride, src, srcPalette,
                                    srcStride, errorLine, 0, map);
}

} // namespace

int DiffuseRgbToPalette(DrawContext* context, int width, int rows, uint8_t* dst, RasterPalette* dstPalette,
                        int dstStride, const uint8_t* src, int srcStride, int16_t* errorLine, int lineOffset,
                        InverseColorMap* map) {
    return DiffuseToPalette<RgbSource>(context, width, rows, dst, dstPalette, dstStride, src, nullptr,
                                       srcStride, errorLine, lineOffset, map);
}

int DiffuseGreyToPalette(DrawContext* context, int width, int rows, uint8_t* dst, RasterPalette* dstPalette,
                         int dstStride, const uint8_t* src, int srcStride, int16_t* errorLine, int lineOffset,
                         InverseColorMap* map) {
    return DiffuseToPalette<GreySource>(context, width, rows, dst, dstPalette, dstStride, src, nullptr,
                                        srcStride, errorLine, lineOffset, map);
}

int DiffuseIndex8ToPalette(DrawContext* context, int width, int rows, uint8_t* dst, RasterPalette* dstPalette,
                           int dstStride, const uint8_t* src, RasterPalette* srcPalette, int srcStride,
                           int16_t* errorLine, int lineOffset, InverseColorMap* map) {
    return DiffuseToPalette<Index8Source>(context, width, rows, dst, dstPalette, dstStride, src, srcPalette,
                                          srcStride, errorLine, lineOffset, map);
}

const RowConverter DiffuseRgbToBits1 = DiffuseBits<RgbSource>;
const RowConverter DiffuseIndex8ToBits1 = DiffuseBits<Index8Source>;
const RowConverter DiffuseGreyToBits1 = DiffuseBits<GreySource>;
const RowConverter DiffuseRgbTo5Bit = Diffuse5Bit<3>;
const RowConverter DiffuseGreyTo5Bit = Diffuse5Bit<1>;
const RowConverter DiffuseRgbToStd236 = DiffuseStd236<RgbSource>;
const RowConverter DiffuseIndex8ToStd236 = DiffuseStd236<Index8Source>;
const RowConverter DiffuseGreyToStd236 = DiffuseGreyStd236;
const RowConverter DiffuseRgbToStd16 = DiffuseStd16<RgbSource>;
const RowConverter DiffuseIndex8ToStd16 = DiffuseStd16<Index8Source>;
const RowConverter DiffuseGreyToStd16 = DiffuseStd16<GreySource>;
const RowConverter RowDiffuseRgbToPalette = RowDiffuse<RgbSource>;
const RowConverter RowDiffuseIndex8ToPalette = RowDiffuse<Index8Source>;
const RowConverter RowDiffuseGreyToPalette = RowDiffuse<GreySource>;
