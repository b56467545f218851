// The logical families AND, OR, XOR, AND-NOT and NOT: pixels combined bit by bit or byte by
// byte, without merge modes, opacity or masks; only the destination's region restricts them.
// Colours of 1-bit, grey and indexed pixels are taken as RGB where a rule needs them.
#include "scan.h"

#include <algorithm>

namespace {

enum class Logic { And, Or, Xor, AndNot, Not };

template <Logic f> inline int Apply(int d, int s) {
    if constexpr (f == Logic::And)
        return d & s;
    else if constexpr (f == Logic::Or)
        return d | s;
    else if constexpr (f == Logic::Xor)
        return d ^ s;
    else if constexpr (f == Logic::AndNot)
        return d & (255 - s);
    else
        return 255 - s;
}

inline int Luma(int b, int g, int r) {
    return (6 * g + 3 * r + b) / 10;
}

inline int GetBit(const uint8_t* row, int p) {
    return (row[p >> 3] >> (7 - (p & 7))) & 1;
}

inline void SetBit(uint8_t* row, int p, int v) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (p & 7));
    row[p >> 3] = v ? row[p >> 3] | bit : row[p >> 3] & static_cast<uint8_t>(~bit);
}

const uint8_t kBlack[3] = {0, 0, 0};

inline const uint8_t* Entry(const RasterPalette* palette, int index) {
    return index < palette->count ? palette->entries + 3 * index : kBlack;
}

// The nearest index of a colour in an indexed destination, or -1 when the palette has neither
// the standard rule nor an inverse map (the families never attach one).
inline int Nearest(RasterPalette* palette, int r, int g, int b) {
    if (palette->kind == kPaletteStd236) return StdPaletteIndex(r, g, b);
    if (palette->inverseMode == 1 && palette->inverseMap)
        return InverseColorMapLookup(palette->inverseMap, r, g, b, palette->entries);
    return -1;
}

// The source pixel i as a colour (blue, green, red).
inline void SourceColour(const RowContext* rc, const uint8_t* src, int bit, int i, uint8_t* bgr) {
    switch (rc->sourceType) {
    case RIMG_RGB24:
        std::copy(src + 3 * i, src + 3 * i + 3, bgr);
        return;
    case RIMG_GREY8:
        bgr[0] = bgr[1] = bgr[2] = src[i];
        return;
    case RIMG_INDEXED: {
        const uint8_t* e = Entry(rc->sourcePalette, src[i]);
        std::copy(e, e + 3, bgr);
        return;
    }
    default:
        bgr[0] = bgr[1] = bgr[2] = GetBit(src, bit + i) ? 255 : 0;
        return;
    }
}

// Whether a source pixel counts as white when written into a 1-bit pixel.
template <Logic f> inline int White(const RowContext* rc, const uint8_t* src, int bit, int i) {
    if (rc->sourceType == RIMG_BITS1) return GetBit(src, bit + i);
    uint8_t c[3] = {0, 0, 0};
    SourceColour(rc, src, bit, i, c);
    const int l = rc->sourceType == RIMG_GREY8 ? c[0] : Luma(c[0], c[1], c[2]);
    return f == Logic::Not ? l > 128 : l >= 128;
}

template <Logic f> inline int BitRule(int b, int w) {
    if constexpr (f == Logic::And)
        return b & w;
    else if constexpr (f == Logic::Or)
        return b | w;
    else if constexpr (f == Logic::Xor)
        return b ^ w;
    else if constexpr (f == Logic::AndNot)
        return b & !w;
    else
        return !w;
}

// A 1-bit source into grey, RGB or indexed pixels: -1 unchanged, 0 black, 1 white, 2 inverted.
template <Logic f> inline int FromBit(int bit) {
    if constexpr (f == Logic::And)
        return bit ? -1 : 0;
    else if constexpr (f == Logic::Or)
        return bit ? 1 : -1;
    else if constexpr (f == Logic::Xor)
        return bit ? 2 : -1;
    else if constexpr (f == Logic::AndNot)
        return bit ? 0 : -1;
    else
        return bit ? 0 : 1;
}

// Pixels q .. q + count - 1 (count at most 8) of a 1-bit row in the high bits of a byte, reading
// only the bytes that hold them.
inline unsigned BitsAt(const uint8_t* row, int q, int count) {
    const uint8_t* p = row + (q >> 3);
    const int o = q & 7;
    unsigned v = static_cast<unsigned>(p[0]) << o;
    if (o + count > 8) v |= static_cast<unsigned>(p[1]) >> (8 - o);
    return v & 0xFF;
}

// A 1-bit source into 1-bit pixels a destination byte at a time, Apply's rule on the byte being
// BitRule's on each of its bits: the source's bits shifted into place, the bits outside kept.
template <Logic f> void LogicBits(uint8_t* dst, int dbit, const uint8_t* src, int sbit, int n) {
    for (int i = 0; i < n;) {
        const int at = dbit + i, o = at & 7, take = std::min(8 - o, n - i);
        const unsigned mask = (0xFFu >> o) & (0xFFu << (8 - o - take));
        uint8_t& d = dst[at >> 3];
        const unsigned w = BitsAt(src, sbit + i, take) >> o;
        d = static_cast<uint8_t>((d & ~mask) |
                                 (static_cast<unsigned>(Apply<f>(d, static_cast<int>(w))) & mask));
        i += take;
    }
}

template <Logic f>
void LogicSpan(const RowContext* rc, uint8_t* dst, int dbit, const uint8_t* src, int sbit, int n) {
    const int dt = rc->destinationType, st = rc->sourceType;
    // A source on the destination's own bytes keeps the pixel walk, which reads each source
    // pixel as it stands when reached.
    const auto from = reinterpret_cast<uintptr_t>(dst), to = from + (dbit + n + 7) / 8,
               sourceFrom = reinterpret_cast<uintptr_t>(src), sourceTo = sourceFrom + (sbit + n + 7) / 8;
    if (dt == RIMG_BITS1 && st == RIMG_BITS1 && (to <= sourceFrom || sourceTo <= from)) {
        LogicBits<f>(dst, dbit, src, sbit, n);
        return;
    }
    if (dt == RIMG_BITS1) {
        for (int i = 0; i < n; ++i)
            SetBit(dst, dbit + i, BitRule<f>(GetBit(dst, dbit + i), White<f>(rc, src, sbit, i)));
        return;
    }
    if (dt == st && dt != RIMG_INDEXED) {
        // RGB, CMYK, grey with themselves: every byte.
        const int bytes = n * (dt == RIMG_RGB24 ? 3 : dt == RIMG_CMYK32 ? 4 : 1);
        for (int j = 0; j < bytes; ++j)
            dst[j] = static_cast<uint8_t>(Apply<f>(dst[j], src[j]));
        return;
    }
    RasterPalette* palette = rc->destinationPalette;
    if (st == RIMG_BITS1) {
        const int black = dt == RIMG_INDEXED ? Nearest(palette, 0, 0, 0) : 0;
        const int white = dt == RIMG_INDEXED ? Nearest(palette, 255, 255, 255) : 255;
        for (int i = 0; i < n; ++i) {
            const int action = FromBit<f>(GetBit(src, sbit + i));
            if (action < 0) continue;
            if (dt == RIMG_INDEXED) {
                if (action == 2) {
                    const uint8_t* e = Entry(palette, dst[i]);
                    const int index = Nearest(palette, 255 - e[2], 255 - e[1], 255 - e[0]);
                    if (index >= 0) dst[i] = static_cast<uint8_t>(index);
                } else {
                    const int index = action ? white : black;
                    dst[i] = static_cast<uint8_t>(index < 0 ? 0 : index);
                }
            } else {
                const int unit = dt == RIMG_RGB24 ? 3 : 1;
                for (int c = 0; c < unit; ++c) {
                    uint8_t& d = dst[unit * i + c];
                    d = static_cast<uint8_t>(action == 2 ? 255 - d : action ? 255 : 0);
                }
            }
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        uint8_t s[3] = {0, 0, 0};
        SourceColour(rc, src, sbit, i, s);
        if (dt == RIMG_RGB24) {
            for (int c = 0; c < 3; ++c)
                dst[3 * i + c] = static_cast<uint8_t>(Apply<f>(dst[3 * i + c], s[c]));
        } else if (dt == RIMG_GREY8) {
            const int d = dst[i];
            dst[i] = static_cast<uint8_t>(Luma(Apply<f>(d, s[0]), Apply<f>(d, s[1]), Apply<f>(d, s[2])));
        } else {
            const uint8_t* e = Entry(palette, dst[i]);
            const int index =
                Nearest(palette, Apply<f>(e[2], s[2]), Apply<f>(e[1], s[1]), Apply<f>(e[0], s[0]));
            if (index >= 0) dst[i] = static_cast<uint8_t>(index);
        }
    }
}

template <Logic f>
int LogicRow(const RowContext* rc, uint8_t* dst, const uint8_t* dstRegion, const uint8_t*, const uint8_t* src,
             const uint8_t*, const uint8_t*) {
    ForEachRegionSpan(dstRegion, rc->destinationRegionStart, rc->width, [&](int k, int count) {
        RunExtra dx, sx;
        uint8_t* d = const_cast<uint8_t*>(PixelAt(dst, rc->destinationType, rc->destinationBits,
                                                  rc->destinationBitOffset, k, &dx, rc->destinationPalette));
        const uint8_t* s =
            PixelAt(src, rc->sourceType, rc->sourceBits, rc->sourceBitOffset, k, &sx, rc->sourcePalette);
        const int dbit = rc->destinationType == RIMG_BITS1 ? static_cast<int>(dx) : 0;
        const int sbit = rc->sourceType == RIMG_BITS1 ? static_cast<int>(sx) : 0;
        LogicSpan<f>(rc, d, dbit, s, sbit, count);
    });
    return 1;
}

template <Logic f>
int Dispatch(DrawContext* context, RasterImage* destination, const RasterRect* dr, RasterImage* source,
             const RasterRect* sr, int flags) {
    if (!ScanPairSupported(destination, source)) return 0;
    return ScanDriverRun(context, destination, dr, source, sr, flags & OPF_DST_REGION, LogicRow<f>);
}

} // namespace

int RasterOpAnd(DrawContext* c, RasterImage* d, const RasterRect* dr, RasterImage* s, const RasterRect* sr,
                int f) {
    return Dispatch<Logic::And>(c, d, dr, s, sr, f);
}
int RasterOpOr(DrawContext* c, RasterImage* d, const RasterRect* dr, RasterImage* s, const RasterRect* sr,
               int f) {
    return Dispatch<Logic::Or>(c, d, dr, s, sr, f);
}
int RasterOpXor(DrawContext* c, RasterImage* d, const RasterRect* dr, RasterImage* s, const RasterRect* sr,
                int f) {
    return Dispatch<Logic::Xor>(c, d, dr, s, sr, f);
}
int RasterOpAndNot(DrawContext* c, RasterImage* d, const RasterRect* dr, RasterImage* s, const RasterRect* sr,
                   int f) {
    return Dispatch<Logic::AndNot>(c, d, dr, s, sr, f);
}
int RasterOpNot(DrawContext* c, RasterImage* d, const RasterRect* dr, RasterImage* s, const RasterRect* sr,
                int f) {
    return Dispatch<Logic::Not>(c, d, dr, s, sr, f);
}

// Inverts count bits without a work row: bit by bit to a byte boundary, then whole bytes.
void BitRowCopyInverted(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count) {
    int i = 0;
    for (; i < count && (dstBit + i) % 8; ++i)
        SetBit(dst, dstBit + i, !GetBit(src, srcBit + i));
    for (; count - i >= 8; i += 8) {
        const int p = srcBit + i, shift = p & 7;
        const uint8_t* s = src + (p >> 3);
        const uint8_t byte = shift ? static_cast<uint8_t>(s[0] << shift | s[1] >> (8 - shift)) : s[0];
        dst[(dstBit + i) >> 3] = static_cast<uint8_t>(~byte);
    }
    for (; i < count; ++i)
        SetBit(dst, dstBit + i, !GetBit(src, srcBit + i));
}
