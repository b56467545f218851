// Bit-block transfers: the pixel mapper, the general stretching transfer with ternary raster
// operations and stretch modes, its bit-identical fast paths (same-format rows, converting
// copies), and PatBlt, BitBlt, StretchBlt.
#include "blit.h"

#include "metafile.h"
#include "win32/gdi.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define BLIT_SHUFFLE 1
#endif

namespace standin::gdi {

// --- pixel mapping -------------------------------------------------------------------------

PixelMapper::PixelMapper(DCObject* dstDC, const Surface& dst, DCObject* srcDC, const Surface& src,
                         const std::vector<COLORREF>* srcColors)
    : dstDC_(dstDC), dst_(dst), src_(src), colors_(srcColors) {
    if (!colors_ && src.SameFormat(dst)) {
        mode_ = Mode::Raw;
    } else if (!colors_ && src.mono) {
        mode_ = Mode::MonoToColor;
        fg_ = PixelFor(dstDC, dst, dstDC->st.textColor);
        bg_ = PixelFor(dstDC, dst, dstDC->st.bkColor);
    } else if (dst.mono && srcDC) {
        mode_ = Mode::ColorToMono;
        srcBk_ = PixelFor(srcDC, src, srcDC->st.bkColor);
    } else if (src.Indexed()) {
        mode_ = Mode::Table;
        table_.resize(size_t(1) << src.bpp);
        for (uint32_t v = 0; v < table_.size(); ++v)
            table_[v] = FromColor(SourceColor(v));
    } else {
        mode_ = Mode::Color;
    }
}

COLORREF PixelMapper::SourceColor(uint32_t v) const {
    if (colors_) {
        if (colors_->empty()) return 0;
        return v < colors_->size() ? (*colors_)[v] : (*colors_)[0];
    }
    return src_.ColorOf(v);
}

uint32_t PixelMapper::FromColor(COLORREF c) {
    return PixelFor(dstDC_, dst_, c);
}

uint32_t PixelMapper::Map(uint32_t v) {
    switch (mode_) {
    case Mode::Raw:
        return v;
    case Mode::MonoToColor:
        return v ? bg_ : fg_;
    case Mode::ColorToMono:
        return v == srcBk_ ? 1u : 0u;
    case Mode::Table:
        return v < table_.size() ? table_[v] : 0;
    case Mode::Color: {
        auto it = cache_.find(v);
        if (it != cache_.end()) return it->second;
        uint32_t out = FromColor(SourceColor(v));
        if (cache_.size() < 65536) cache_.emplace(v, out);
        return out;
    }
    }
    return v;
}

// --- the general transfer ------------------------------------------------------------------

namespace {

// The ROP2 table equal to a ternary operation that does not use its source.
int Rop3AsRop2(uint8_t index) {
    int table = 0;
    for (int p = 0; p < 2; ++p)
        for (int d = 0; d < 2; ++d)
            if ((index >> (p << 2 | d)) & 1) table |= 1 << (p << 1 | d);
    return table;
}

// Per destination coordinate along one axis: the nearest source pixel (-1: outside the source)
// and the block [lo, hi) of source pixels that shrinking folds into it.
struct AxisMap {
    std::vector<int> nearest, lo, hi;
};

AxisMap MapAxis(int dstStart, int dstExt, int dstLo, int dstHi, int srcStart, int srcExt, int srcLimit) {
    AxisMap m;
    int n = dstHi - dstLo;
    m.nearest.assign(n, -1);
    m.lo.assign(n, 0);
    m.hi.assign(n, 0);
    int64_t adw = std::abs(dstExt), asw = std::abs(srcExt);
    // Destination offsets t (from the start edge) of [dstLo, dstHi) run over [tMin, tMin + n);
    // first[k] = floor((tMin + k) * asw / adw), stepped without dividing.
    int64_t tMin = dstExt > 0 ? dstLo - dstStart : dstStart - dstHi;
    std::vector<int64_t> first(static_cast<size_t>(n) + 1);
    int64_t q = tMin * asw / adw, r = tMin * asw % adw;
    const int64_t whole = asw / adw, part = asw % adw;
    for (int k = 0; k <= n; ++k) {
        first[k] = q;
        q += whole;
        r += part;
        if (r >= adw) {
            r -= adw;
            ++q;
        }
    }
    for (int i = 0; i < n; ++i) {
        int px = dstLo + i;
        int64_t t = dstExt > 0 ? px - dstStart : dstStart - 1 - px;
        int64_t k0 = first[t - tMin];
        int64_t k1 = std::max(k0 + 1, first[t - tMin + 1]);
        int64_t nearest = srcExt > 0 ? srcStart + k0 : srcStart - 1 - k0;
        int64_t lo = srcExt > 0 ? srcStart + k0 : srcStart - k1;
        int64_t hi = srcExt > 0 ? srcStart + k1 : srcStart - k0;
        if (nearest < 0 || nearest >= srcLimit) continue;
        m.nearest[i] = static_cast<int>(nearest);
        m.lo[i] = static_cast<int>(std::max<int64_t>(lo, 0));
        m.hi[i] = static_cast<int>(std::min<int64_t>(hi, srcLimit));
    }
    return m;
}

struct SourceSampler {
    const Surface* s;
    PixelMapper* mapper;
    int mode; // stretch mode; matters only where a block holds more than one pixel

    uint32_t Sample(const AxisMap& xs, int i, const AxisMap& ys, int j) const {
        int sx = xs.nearest[i], sy = ys.nearest[j];
        bool block = xs.hi[i] - xs.lo[i] > 1 || ys.hi[j] - ys.lo[j] > 1;
        if (!block || mode == COLORONCOLOR || (mode == HALFTONE && s->mono))
            return mapper->Map(s->Get(sx, sy));
        if (mode == HALFTONE) {
            long r = 0, g = 0, b = 0, n = 0;
            for (int y = ys.lo[j]; y < ys.hi[j]; ++y)
                for (int x = xs.lo[i]; x < xs.hi[i]; ++x) {
                    COLORREF c = mapper->SourceColor(s->Get(x, y));
                    r += GetRValue(c), g += GetGValue(c), b += GetBValue(c), ++n;
                }
            return mapper->FromColor(RGB((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
        bool andMode = mode == BLACKONWHITE;
        uint32_t acc = andMode ? s->Mask() : 0;
        for (int y = ys.lo[j]; y < ys.hi[j]; ++y)
            for (int x = xs.lo[i]; x < xs.hi[i]; ++x) {
                uint32_t v = s->Get(x, y);
                acc = andMode ? (acc & v) : (acc | v);
            }
        return mapper->Map(acc);
    }
};

// Same-size, unmirrored transfers between identical formats: whole rows at a time.
bool FastTransfer(const Canvas& c, const Surface& src, int sxOff, int syOff, int dx0, int dy0, int dx1,
                  int dy1, uint8_t index, const Ink* pattern) {
    Surface& dst = *c.surface;
    bool copy = index == 0xCC;
    if (!(copy && dst.bpp % 8 == 0) && !(dst.bpp == 32 && (!pattern || !pattern->Patterned()))) return false;
    int bytes = dst.bpp / 8;
    uint32_t p = pattern ? pattern->solid : 0;
    for (int y = dy0; y < dy1; ++y) {
        c.clip->ClipSpan(y, dx0, dx1, [&](int a, int b) {
            uint8_t* out = dst.Row(y) + static_cast<size_t>(a) * bytes;
            const uint8_t* in = src.Row(y - syOff) + static_cast<size_t>(a - sxOff) * bytes;
            if (copy) {
                std::memmove(out, in, static_cast<size_t>(b - a) * bytes);
                return;
            }
            for (int x = 0; x < b - a; ++x) {
                uint32_t s, d;
                std::memcpy(&s, in + 4 * x, 4);
                std::memcpy(&d, out + 4 * x, 4);
                d = Rop3(index, p, s, d);
                std::memcpy(out + 4 * x, &d, 4);
            }
        });
    }
    return true;
}

// --- converting copies ----------------------------------------------------------------------
// SRCCOPY where a source value turns into a destination value without matching colours per
// pixel: identical formats copy values, 8-bit indexed sources go through the mapper's table,
// and 24-bit or 8-8-8 32-bit sources reach 24-bit or 8-8-8 32-bit destinations byte by byte.
// Each row is converted in one loop, giving the general path's values.

enum class Fetch { Copy, Table8, Rgb24, Rgb32 };

// Pixel values are stored lowest byte first; on such hosts a value moves as one word.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

template <Fetch K, int DstBytes> constexpr int SourceBytes() {
    if constexpr (K == Fetch::Copy) return DstBytes;
    if constexpr (K == Fetch::Table8) return 1;
    if constexpr (K == Fetch::Rgb24) return 3;
    return 4;
}

template <Fetch K, int DstBytes>
inline void ConvertPixel(const uint8_t* p, uint8_t* out, const uint32_t* table) {
    if constexpr (K == Fetch::Copy) {
        std::memcpy(out, p, DstBytes);
    } else {
        uint32_t v;
        if constexpr (K == Fetch::Table8) {
            v = table[p[0]];
        } else if constexpr (K == Fetch::Rgb32 && kLittleEndian) {
            std::memcpy(&v, p, 4);
            v &= 0xFFFFFF;
        } else {
            v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                static_cast<uint32_t>(p[2]) << 16;
        }
        if constexpr (DstBytes == 4 && kLittleEndian) {
            std::memcpy(out, &v, 4);
        } else {
            out[0] = static_cast<uint8_t>(v);
            if constexpr (DstBytes > 1) out[1] = static_cast<uint8_t>(v >> 8);
            if constexpr (DstBytes > 2) out[2] = static_cast<uint8_t>(v >> 16);
            if constexpr (DstBytes > 3) out[3] = static_cast<uint8_t>(v >> 24);
        }
    }
}

#ifdef BLIT_SHUFFLE
// 24-bit pixels widened to 32 bits (top byte 0), four at a time with one byte shuffle; returns
// how many were done. The 16-byte loads stay within the n pixels of the row.
__attribute__((target("ssse3"))) int WidenRgb24Shuffled(const uint8_t* p, int n, uint8_t* out) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    int i = 0;
    for (; i + 6 <= n; i += 4)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + static_cast<size_t>(i) * 4),
            _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + static_cast<size_t>(i) * 3)), spread));
    return i;
}
#endif

int WidenRgb24(const uint8_t* p, int n, uint8_t* out) {
#ifdef BLIT_SHUFFLE
    static const bool shuffles = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    if (shuffles) return WidenRgb24Shuffled(p, n, out);
#endif
    return 0;
}

// n pixels into `out`: from source columns first.. (nearest null) or from nearest[i] (< 0: the
// pixel is left as it is).
using RowRun = void (*)(const uint8_t* in, const int* nearest, int first, int n, uint8_t* out,
                        const uint32_t* table);

template <Fetch K, int DstBytes>
void ConvertRow(const uint8_t* in, const int* nearest, int first, int n, uint8_t* out,
                const uint32_t* table) {
    constexpr int kIn = SourceBytes<K, DstBytes>();
    if (!nearest) {
        const uint8_t* p = in + static_cast<size_t>(first) * kIn;
        if constexpr (K == Fetch::Copy) {
            std::memmove(out, p, static_cast<size_t>(n) * DstBytes);
        } else {
            int i = 0;
            if constexpr (K == Fetch::Rgb24 && DstBytes == 4 && kLittleEndian) i = WidenRgb24(p, n, out);
            for (; i < n; ++i)
                ConvertPixel<K, DstBytes>(p + i * kIn, out + i * DstBytes, table);
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        if (nearest[i] >= 0)
            ConvertPixel<K, DstBytes>(in + static_cast<size_t>(nearest[i]) * kIn, out + i * DstBytes, table);
}

template <Fetch K> RowRun RunFor(int dstBytes) {
    switch (dstBytes) {
    case 1:
        return ConvertRow<K, 1>;
    case 2:
        return ConvertRow<K, 2>;
    case 3:
        return ConvertRow<K, 3>;
    default:
        return ConvertRow<K, 4>;
    }
}

bool Masks888(const Surface& s) {
    return s.masks[0] == 0xFF0000 && s.masks[1] == 0x00FF00 && s.masks[2] == 0x0000FF;
}

// The row conversion equal to the mapper between these surfaces, or null.
RowRun PickRowRun(const PixelMapper& mapper, const Surface& src, const Surface& dst) {
    if (dst.bpp % 8 != 0 || dst.mono || src.mono) return nullptr;
    int dstBytes = dst.bpp / 8;
    switch (mapper.mode()) {
    case PixelMapper::Mode::Raw:
        return src.bpp == dst.bpp ? RunFor<Fetch::Copy>(dstBytes) : nullptr;
    case PixelMapper::Mode::Table:
        return src.bpp == 8 ? RunFor<Fetch::Table8>(dstBytes) : nullptr;
    case PixelMapper::Mode::Color: {
        bool rgbDst = dst.bpp == 24 || (dst.bpp == 32 && Masks888(dst));
        if (!rgbDst) return nullptr;
        if (src.bpp == 24) return RunFor<Fetch::Rgb24>(dstBytes);
        if (src.bpp == 32 && Masks888(src)) return RunFor<Fetch::Rgb32>(dstBytes);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

} // namespace

bool StretchTransfer(DCObject* dst, int x, int y, int w, int h, const BlitSource* src, DWORD rop) {
    Canvas c;
    if (!PrepareCanvas(dst, c)) return dst->Target() != nullptr;
    uint8_t index = static_cast<uint8_t>(rop >> 16);
    bool useS = RopUsesSource(index), useP = RopUsesPattern(index);
    if (useS && (!src || !src->surface || src->w == 0 || src->h == 0)) return false;
    if (w == 0 || h == 0) return true;

    Ink pattern;
    if (useP) {
        pattern = BrushInk(dst, *c.surface, dst->st.brushData.get());
        if (pattern.none) return true;
    }
    // Surface rectangle of the destination, clipped to the clip box.
    int sx = x + c.ox, sy = y + c.oy;
    int dx0 = std::min(sx, sx + w), dx1 = std::max(sx, sx + w);
    int dy0 = std::min(sy, sy + h), dy1 = std::max(sy, sy + h);
    RECT box = c.clip->Box();
    int cx0 = std::max(dx0, static_cast<int>(box.left)), cx1 = std::min(dx1, static_cast<int>(box.right));
    int cy0 = std::max(dy0, static_cast<int>(box.top)), cy1 = std::min(dy1, static_cast<int>(box.bottom));
    if (cx0 >= cx1 || cy0 >= cy1) return true;

    if (!useS) {
        int table = Rop3AsRop2(index);
        if (!useP) pattern = SolidInk(0);
        for (int row = cy0; row < cy1; ++row)
            c.clip->ClipSpan(row, cx0, cx1,
                             [&](int a, int b) { PaintRow(*c.surface, row, a, b, pattern, table); });
        return true;
    }

    std::shared_ptr<Surface> keep;
    const Surface* s = src->surface;
    if (s == c.surface) {
        keep = CloneSurface(*s);
        s = keep.get();
    }
    PixelMapper mapper(dst, *c.surface, src->dc, *s, src->colors);
    bool sameSize = std::abs(w) == std::abs(src->w) && std::abs(h) == std::abs(src->h);
    bool unmirrored = w > 0 && h > 0 && src->w > 0 && src->h > 0;
    if (FastPathsEnabled() && sameSize && unmirrored && mapper.Raw()) {
        int sxOff = sx - src->x, syOff = sy - src->y;
        bool inside =
            cx0 - sxOff >= 0 && cx1 - sxOff <= s->width && cy0 - syOff >= 0 && cy1 - syOff <= s->height;
        if (inside && FastTransfer(c, *s, sxOff, syOff, cx0, cy0, cx1, cy1, index, useP ? &pattern : nullptr))
            return true;
    }

    const uint32_t* table = mapper.IndexTable();
    const int bytes = c.surface->bpp / 8;
    // Same size and direction with the source under the whole clip box: a destination pixel
    // reads the source pixel at a fixed offset, so rows convert without axis maps.
    if (FastPathsEnabled() && sameSize && unmirrored && index == 0xCC) {
        int sxOff = sx - src->x, syOff = sy - src->y;
        bool inside =
            cx0 - sxOff >= 0 && cx1 - sxOff <= s->width && cy0 - syOff >= 0 && cy1 - syOff <= s->height;
        RowRun run = inside ? PickRowRun(mapper, *s, *c.surface) : nullptr;
        if (run) {
            for (int row = cy0; row < cy1; ++row) {
                const uint8_t* in = s->Row(row - syOff);
                uint8_t* outRow = c.surface->Row(row);
                c.clip->ClipSpan(row, cx0, cx1, [&](int a, int b) {
                    run(in, nullptr, a - sxOff, b - a, outRow + static_cast<size_t>(a) * bytes, table);
                });
            }
            return true;
        }
    }

    AxisMap xs = MapAxis(sx, w, cx0, cx1, src->x, src->w, s->width);
    AxisMap ys = MapAxis(sy, h, cy0, cy1, src->y, src->h, s->height);
    // Shrinking folds blocks of source pixels into one unless the stretch mode deletes them.
    bool folds = (std::abs(src->w) > std::abs(w) || std::abs(src->h) > std::abs(h)) &&
                 dst->st.stretchMode != COLORONCOLOR;
    RowRun run = FastPathsEnabled() && index == 0xCC && !folds ? PickRowRun(mapper, *s, *c.surface) : nullptr;
    if (run) {
        // Same width and direction: consecutive destination pixels read consecutive source pixels.
        bool straight = std::abs(w) == std::abs(src->w) && (w > 0) == (src->w > 0);
        for (int row = cy0; row < cy1; ++row) {
            int sourceRow = ys.nearest[row - cy0];
            if (sourceRow < 0) continue;
            const uint8_t* in = s->Row(sourceRow);
            uint8_t* outRow = c.surface->Row(row);
            c.clip->ClipSpan(row, cx0, cx1, [&](int a, int b) {
                const int* nearest = xs.nearest.data() + (a - cx0);
                int n = b - a;
                uint8_t* out = outRow + static_cast<size_t>(a) * bytes;
                if (straight && nearest[0] >= 0 && nearest[n - 1] >= 0)
                    run(in, nullptr, nearest[0], n, out, table);
                else
                    run(in, nearest, 0, n, out, table);
            });
        }
        return true;
    }
    SourceSampler sampler{s, &mapper, dst->st.stretchMode};
    Surface& out = *c.surface;
    for (int row = cy0; row < cy1; ++row) {
        int j = row - cy0;
        if (ys.nearest[j] < 0) continue;
        c.clip->ClipSpan(row, cx0, cx1, [&](int a, int b) {
            for (int px = a; px < b; ++px) {
                int i = px - cx0;
                if (xs.nearest[i] < 0) continue;
                uint32_t p = 0;
                if (useP && !pattern.At(px, row, p)) continue;
                uint32_t v = sampler.Sample(xs, i, ys, j);
                out.Put(px, row, Rop3(index, p, v, out.Get(px, row)));
            }
        });
    }
    return true;
}

} // namespace standin::gdi

using namespace standin::gdi;

namespace {

// Device rectangle (corner and signed extents) of a logical rectangle.
void DeviceExtent(const DCState& st, int x, int y, int w, int h, int& dx, int& dy, int& dw, int& dh) {
    POINT a = ToDevice(st, x, y), b = ToDevice(st, x + w, y + h);
    dx = a.x, dy = a.y, dw = b.x - a.x, dh = b.y - a.y;
}

BOOL Transfer(DCObject* dc, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop,
              bool stretch) {
    uint8_t index = static_cast<uint8_t>(rop >> 16);
    DCObject* src = RopUsesSource(index) ? DCFrom(hdcSrc) : nullptr;
    if (RopUsesSource(index) && !src) return FALSE;
    if (dc->recorder) return RecordTransfer(dc, x, y, w, h, src, xs, ys, ws, hs, rop, stretch) ? TRUE : FALSE;
    if (!Drawable(dc)) return FALSE;
    int dx, dy, dw, dh;
    DeviceExtent(dc->st, x, y, w, h, dx, dy, dw, dh);
    if (!src) return StretchTransfer(dc, dx, dy, dw, dh, nullptr, rop) ? TRUE : FALSE;
    Surface* ss = src->Target();
    if (!ss) return FALSE;
    BlitSource bs;
    bs.surface = ss;
    bs.dc = src;
    int sx, sy, sw, sh;
    DeviceExtent(src->st, xs, ys, ws, hs, sx, sy, sw, sh);
    bs.x = sx + src->origin.x;
    bs.y = sy + src->origin.y;
    bs.w = sw;
    bs.h = sh;
    return StretchTransfer(dc, dx, dy, dw, dh, &bs, rop) ? TRUE : FALSE;
}

} // namespace

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    DCObject* dc = EnterDraw(hdc, "PatBlt", x, y, w, h, Hex{rop});
    if (!dc) return FALSE;
    if (RopUsesSource(static_cast<uint8_t>(rop >> 16))) return FALSE;
    if (dc->recorder) {
        dc->recorder->Add(META_PATBLT, {LOWORD(rop), HIWORD(rop), static_cast<WORD>(h), static_cast<WORD>(w),
                                        static_cast<WORD>(y), static_cast<WORD>(x)});
        return TRUE;
    }
    return Transfer(dc, x, y, w, h, nullptr, 0, 0, w, h, rop, false);
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    DCObject* dc = EnterDraw(hdc, "BitBlt", x, y, cx, cy, hdcSrc, x1, y1, Hex{rop});
    if (!dc) return FALSE;
    return Transfer(dc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, false);
}

BOOL StretchBlt(HDC hdc, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop) {
    DCObject* dc = EnterDraw(hdc, "StretchBlt", x, y, w, h, hdcSrc, xs, ys, ws, hs, Hex{rop});
    if (!dc) return FALSE;
    return Transfer(dc, x, y, w, h, hdcSrc, xs, ys, ws, hs, rop, true);
}
