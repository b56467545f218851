// Affine image transforms: the axis-aligned case through the compositing engine's scaled copy
// and mirrors, the general case by inverse mapping in 14-bit fixed point, row by row over the
// span of the transformed outline, with nearest or bilinear sampling.
#include "draw-private.h"

#include "rasterop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kFixed = 16384;

int32_t Fixed(double v) {
    return SaturateToInt(v * kFixed);
}

// One destination row: columns o .. p, the numerators at column o and their steps per column.
struct RowJob {
    uint8_t* row;
    const RasterImage* source;
    int left;
    int o, p;
    int64_t xn, yn, dxX, dyX, D;
    const RasterDivider* divide; // by D
};

typedef void (*Resampler)(const RowJob& job);

const uint8_t* SourceRow(const RasterImage* s, int64_t y) {
    return s->pixels + static_cast<ptrdiff_t>(y) * s->stride;
}

// Calls pixel(column, sx, sy, fx, fy) for each visited column whose source lies inside.
// A numerator stepping along a row, kept as floor quotient and remainder by a positive D, so that
// each column costs additions: n = q D + r with 0 <= r < D.
struct Stepper {
    int64_t q, r, dq, dr, D;
    Stepper(int64_t n, int64_t step, int64_t d, const RasterDivider& divide) : D(d) {
        q = divide.Divide(n);
        r = n - q * D;
        if (r < 0) r += D, --q;
        dq = divide.Divide(step);
        dr = step - dq * D;
        if (dr < 0) dr += D, --dq;
    }
    void Next() {
        q += dq;
        r += dr;
        if (r >= D) r -= D, ++q;
    }
    // The quotient truncated toward zero and the distance to it, as '/' and '%' give them.
    int64_t Quotient() const { return q < 0 && r != 0 ? q + 1 : q; }
    int64_t Fraction() const { return q < 0 && r != 0 ? D - r : r; }
};

// A stepper kept in locals (so in registers) over a run where its quotient stays at least 0, so
// that it is the quotient '/' gives.
template <class T> struct RunStepper {
    int64_t q, dq;
    T r, dr, D;
    explicit RunStepper(const Stepper& s)
        : q(s.q), dq(s.dq), r(static_cast<T>(s.r)), dr(static_cast<T>(s.dr)), D(static_cast<T>(s.D)) {}
    void Next() {
        q += dq;
        r += dr;
        if (r >= D) r -= D, ++q;
    }
    void Into(Stepper& s) const { s.q = q, s.r = r; }
};

// Columns from .. to - 1 of a walk with a positive D, each checked against the source's bounds.
template <class Pixel>
void StepColumns(const RowJob& j, Stepper& x, Stepper& y, int from, int to, Pixel pixel) {
    const int64_t w = j.source->width, h = j.source->height;
    for (int X = from; X < to; ++X, x.Next(), y.Next()) {
        const int64_t sx = x.Quotient(), sy = y.Quotient();
        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
        pixel(X - j.left, sx, sy, x.Fraction(), y.Fraction());
    }
}

template <class Pixel> void WalkRow(const RowJob& j, Pixel pixel) {
    int64_t xn = j.xn, yn = j.yn;
    const int64_t w = j.source->width, h = j.source->height;
    if (j.D > 0) {
        Stepper x(xn, j.dxX, j.D, *j.divide), y(yn, j.dyX, j.D, *j.divide);
        StepColumns(j, x, y, j.o, j.p + 1, pixel);
        return;
    }
    for (int X = j.o; X <= j.p; ++X, xn += j.dxX, yn += j.dyX) {
        const int64_t sx = j.divide->Divide(xn), sy = j.divide->Divide(yn);
        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
        pixel(X - j.left, sx, sy, std::llabs(xn - sx * j.D), std::llabs(yn - sy * j.D));
    }
}

template <int Bytes> void NearestBytes(const RowJob& j) {
    WalkRow(j, [&](int x, int64_t sx, int64_t sy, int64_t, int64_t) {
        std::memcpy(j.row + static_cast<ptrdiff_t>(x) * Bytes, SourceRow(j.source, sy) + sx * Bytes, Bytes);
    });
}

void NearestNibble(const RowJob& j) {
    WalkRow(j, [&](int x, int64_t sx, int64_t sy, int64_t, int64_t) {
        const uint8_t b = SourceRow(j.source, sy)[sx / 2];
        const int v = sx % 2 ? b & 15 : b >> 4;
        uint8_t* p = j.row + x / 2;
        *p = static_cast<uint8_t>(x % 2 ? (*p & 0xF0) | v : (*p & 0x0F) | v << 4);
    });
}

// The floor of a / b for b > 0, in 64 bits when a fits them.
__int128 FloorDivide(__int128 a, __int128 b) {
    if (a >= INT64_MIN && a <= INT64_MAX && b <= INT64_MAX) {
        const int64_t n = static_cast<int64_t>(a), d = static_cast<int64_t>(b), q = n / d;
        return q * d != n && n < 0 ? q - 1 : q;
    }
    const __int128 q = a / b;
    return q * b != a && a < 0 ? q - 1 : q;
}

// The steps k, 0 <= k < count, at which n + k step lies in lo .. hi - 1: first .. last, none when
// first > last.
void StepsWithin(int64_t n, int64_t step, int64_t lo, int64_t hi, int count, int* first, int* last) {
    __int128 a = 0, b = count - 1;
    if (step == 0) {
        if (n < lo || n >= hi) b = -1;
    } else if (step > 0) {
        a = std::max(a, -FloorDivide(__int128{n} - lo, step));
        b = std::min(b, FloorDivide(__int128{hi} - 1 - n, step));
    } else {
        a = std::max(a, -FloorDivide(__int128{hi} - 1 - n, -__int128{step}));
        b = std::min(b, FloorDivide(__int128{n} - lo, -__int128{step}));
    }
    *first = static_cast<int>(std::min<__int128>(a, count));
    *last = static_cast<int>(std::max<__int128>(b, -1));
}

// The columns first .. last of a row under a positive D whose source numerators lie in
// 0 .. xLimit - 1 and 0 .. yLimit - 1: one run, the numerators being linear in the column.
void InsideRun(const RowJob& j, int64_t xLimit, int64_t yLimit, int* first, int* last) {
    const int count = j.p - j.o + 1;
    int ax, bx, ay, by;
    StepsWithin(j.xn, j.dxX, 0, xLimit, count, &ax, &bx);
    StepsWithin(j.yn, j.dyX, 0, yLimit, count, &ay, &by);
    *first = j.o + std::max(ax, ay);
    *last = j.o + std::min(bx, by);
}

// A row under a positive D: `pixel` (checked) draws the columns outside the run whose source
// numerators lie in 0 .. xLimit - 1 and 0 .. yLimit - 1, `run(first, last, u, v)` the run itself
// with steppers of type T that start at its first column.
template <class T, class Pixel, class Run>
void WalkRowAroundRun(const RowJob& j, int64_t xLimit, int64_t yLimit, Pixel pixel, Run run) {
    int first, last;
    InsideRun(j, xLimit, yLimit, &first, &last);
    Stepper x(j.xn, j.dxX, j.D, *j.divide), y(j.yn, j.dyX, j.D, *j.divide);
    if (first > last) return StepColumns(j, x, y, j.o, j.p + 1, pixel);
    StepColumns(j, x, y, j.o, first, pixel);
    RunStepper<T> u(x), v(y);
    run(first, last, u, v);
    u.Into(x), v.Into(y);
    StepColumns(j, x, y, last + 1, j.p + 1, pixel);
}

void NearestBit(const RowJob& j) {
    auto pixel = [&](int x, int64_t sx, int64_t sy, int64_t, int64_t) {
        const bool set = SourceRow(j.source, sy)[sx / 8] >> (7 - sx % 8) & 1;
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        uint8_t* p = j.row + x / 8;
        *p = static_cast<uint8_t>(set ? *p | bit : *p & ~bit);
    };
    if (j.D <= 0) return WalkRow(j, pixel);
    // Where the whole source pixel lies inside, the bits are copied with no bounds to check.
    const RasterImage* s = j.source;
    WalkRowAroundRun<int64_t>(j, int64_t{s->width} * j.D, int64_t{s->height} * j.D, pixel,
                              [&](int first, int last, RunStepper<int64_t>& u, RunStepper<int64_t>& v) {
                                  for (int X = first; X <= last; ++X, u.Next(), v.Next()) {
                                      const bool set =
                                          s->pixels[v.q * s->stride + (u.q >> 3)] >> (7 - (u.q & 7)) & 1;
                                      const int at = X - j.left;
                                      const uint8_t bit = static_cast<uint8_t>(0x80 >> (at & 7));
                                      uint8_t* p = j.row + (at >> 3);
                                      *p = static_cast<uint8_t>(set ? *p | bit : *p & ~bit);
                                  }
                              });
}

// Whether the bilinear neighbours exist and are not masked out.
bool Blendable(const RasterImage* s, int64_t sx, int64_t sy) {
    if (sx + 1 >= s->width || sy + 1 >= s->height) return false;
    const AlphaMask* m = s->mask;
    if (!m) return true;
    auto at = [&](int64_t x, int64_t y) { return m->data[static_cast<ptrdiff_t>(y) * m->stride + x]; };
    return at(sx + 1, sy) && at(sx, sy + 1) && at(sx + 1, sy + 1);
}

// Inlined into the pixel loops: a call a byte cost about as much as its three quotients.
template <class Divide>
[[gnu::always_inline]] inline int64_t Bilinear(int64_t p00, int64_t p10, int64_t p01, int64_t p11, int64_t fx,
                                               int64_t fy, int64_t D, const Divide& divide) {
    const int64_t c0 = divide(p00 * (D - fy) + p01 * fy);
    const int64_t c1 = divide(p10 * (D - fy) + p11 * fy);
    return divide(c0 * (D - fx) + c1 * fx);
}

int64_t Bilinear(int64_t p00, int64_t p10, int64_t p01, int64_t p11, int64_t fx, int64_t fy, int64_t D,
                 const RasterDivider& divide) {
    return Bilinear(p00, p10, p01, p11, fx, fy, D, [&](int64_t n) { return divide.Divide(n); });
}

// The quotients by the determinant. With a positive one every numerator of the blend is at least
// 0, so the signs need no handling, and a power of two (as rotations have) divides by shifting.
struct SignedQuotient {
    const RasterDivider* divide;
    int64_t operator()(int64_t n) const { return divide->Divide(n); }
};
struct PositiveQuotient {
    const RasterDivider* divide;
    int64_t operator()(int64_t n) const {
        return static_cast<int64_t>(divide->Unsigned(static_cast<uint64_t>(n)));
    }
};
struct ShiftQuotient {
    int shift;
    int64_t operator()(int64_t n) const { return n >> shift; }
};

// One smooth pixel: the bilinear blend where its neighbours are there, else the source pixel.
template <int Bytes, class Divide> auto SmoothPixel(const RowJob& j, Divide divide) {
    return [&j, divide](int x, int64_t sx, int64_t sy, int64_t fx, int64_t fy) {
        uint8_t* d = j.row + static_cast<ptrdiff_t>(x) * Bytes;
        const uint8_t* p0 = SourceRow(j.source, sy) + sx * Bytes;
        if (!Blendable(j.source, sx, sy)) {
            std::memcpy(d, p0, Bytes);
            return;
        }
        const uint8_t* p1 = SourceRow(j.source, sy + 1) + sx * Bytes;
        for (int b = 0; b < Bytes; ++b)
            d[b] = static_cast<uint8_t>(
                Bilinear(p0[b], p0[Bytes + b], p1[b], p1[Bytes + b], fx, fy, j.D, divide));
    };
}

template <int Bytes, class Divide> void SmoothBytesBy(const RowJob& j, Divide divide) {
    WalkRow(j, SmoothPixel<Bytes>(j, divide));
}

// A row of an unmasked source under a positive D below 2^23, as SmoothBytesBy draws it. The columns
// whose four neighbours all lie inside are one run (the numerators are linear in the column):
// there every pixel blends, with no bounds to check and no signs to handle, and every numerator
// of the blend, at most 255 D, fits 32 bits.
template <int Bytes> void SmoothBytesWithin(const RowJob& j, const RasterSmallByteDivider& divide) {
    const RasterImage* s = j.source;
    const auto quotient = [&divide](int64_t n) { return int64_t{divide(static_cast<uint32_t>(n))}; };
    WalkRowAroundRun<uint32_t>(
        j, (int64_t{s->width} - 1) * j.D, (int64_t{s->height} - 1) * j.D, SmoothPixel<Bytes>(j, quotient),
        [&](int first, int last, RunStepper<uint32_t>& u, RunStepper<uint32_t>& v) {
            const uint32_t D = static_cast<uint32_t>(j.D);
            const ptrdiff_t stride = s->stride;
            uint8_t* d = j.row + static_cast<ptrdiff_t>(first - j.left) * Bytes;
            for (int X = first; X <= last; ++X, d += Bytes, u.Next(), v.Next()) {
                const uint8_t* p0 = s->pixels + v.q * stride + u.q * Bytes;
                const uint8_t* p1 = p0 + stride;
                const uint32_t fx = u.r, fy = v.r, gx = D - fx, gy = D - fy;
#pragma GCC unroll 4
                for (int b = 0; b < Bytes; ++b) {
                    const uint32_t c0 = divide(p0[b] * gy + p1[b] * fy);
                    const uint32_t c1 = divide(p0[Bytes + b] * gy + p1[Bytes + b] * fy);
                    d[b] = static_cast<uint8_t>(divide(c0 * gx + c1 * fx));
                }
            }
        });
}

template <int Bytes> void SmoothBytes(const RowJob& j) {
    if (j.D <= 0) return SmoothBytesBy<Bytes>(j, SignedQuotient{j.divide});
    RasterSmallByteDivider small;
    if (!j.source->mask && small.Make(j.D)) return SmoothBytesWithin<Bytes>(j, small);
    if (std::has_single_bit(static_cast<uint64_t>(j.D)))
        return SmoothBytesBy<Bytes>(j, ShiftQuotient{std::countr_zero(static_cast<uint64_t>(j.D))});
    RasterByteDivider bytes;
    if (bytes.Make(j.D)) return SmoothBytesBy<Bytes>(j, bytes);
    SmoothBytesBy<Bytes>(j, PositiveQuotient{j.divide});
}

void SmoothIndexed(const RowJob& j) {
    const RasterPalette* palette = j.source->palette;
    if (palette->inverseMode != 1 || !palette->inverseMap) return;
    auto entry = [&](uint8_t index, int b) -> int64_t {
        return index < palette->count ? palette->entries[3 * index + b] : 0;
    };
    WalkRow(j, [&](int x, int64_t sx, int64_t sy, int64_t fx, int64_t fy) {
        const uint8_t* p0 = SourceRow(j.source, sy) + sx;
        if (!Blendable(j.source, sx, sy)) {
            j.row[x] = *p0;
            return;
        }
        const uint8_t* p1 = SourceRow(j.source, sy + 1) + sx;
        int c[3];
        for (int b = 0; b < 3; ++b)
            c[b] = static_cast<int>(Bilinear(entry(p0[0], b), entry(p0[1], b), entry(p1[0], b),
                                             entry(p1[1], b), fx, fy, j.D, *j.divide));
        j.row[x] = static_cast<uint8_t>(
            InverseColorMapLookup(palette->inverseMap, c[2], c[1], c[0], palette->entries));
    });
}

bool SamePalette(const RasterPalette* a, const RasterPalette* b) {
    if (a == b) return true;
    return a && b && a->count == b->count &&
           std::memcmp(a->entries, b->entries, 3 * static_cast<size_t>(a->count)) == 0;
}

int AxisAligned(DrawContext* context, RasterImage* source, RasterImage* destination, const RasterRect& rect,
                const double* m) {
    if (m[0] == 0 || m[4] == 0) return 0;
    RasterRect whole, A, S, back;
    RasterRectOfImage(&whole, destination);
    if (!RasterRectIntersect(&A, &whole, &rect)) return 0;
    RasterRectNormalize(&A, &A);
    RasterRectSet(&back, SaturateToInt((A.left - m[2]) / m[0]), SaturateToInt((A.top - m[5]) / m[4]),
                  SaturateToInt((A.right - m[2]) / m[0]), SaturateToInt((A.bottom - m[5]) / m[4]));
    RasterRectNormalize(&back, &back);
    RasterRect sourceWhole;
    RasterRectOfImage(&sourceWhole, source);
    if (!RasterRectIntersect(&S, &back, &sourceWhole)) return 0;
    RasterRectNormalize(&S, &S);
    if (!RasterRectEqual(&S, &back)) {
        RasterRectSet(&A, SaturateToInt(S.left * m[0] + m[2]), SaturateToInt(S.top * m[4] + m[5]),
                      SaturateToInt(S.right * m[0] + m[2]), SaturateToInt(S.bottom * m[4] + m[5]));
        RasterRectNormalize(&A, &A);
    }
    const int64_t width = int64_t{A.right} - A.left + 1, height = int64_t{A.top} - A.bottom + 1;
    if (width > INT32_MAX || height > INT32_MAX) return 0;
    const int aw = static_cast<int>(width), ah = static_cast<int>(height);
    RasterProgressRange range;
    RasterProgressPush(&range, context, 1, 1 + (m[4] < 0) + (m[0] < 0));
    int result = RasterOperation(context, destination, A.left, A.bottom, aw, ah, source, S.left, S.bottom,
                                 S.right - S.left + 1, S.top - S.bottom + 1, ROP_COPY);
    RasterProgressStep(&range, 1);
    if (m[0] < 0) {
        result = RasterOperation(context, destination, A.left, A.bottom, aw, ah, destination, A.left,
                                 A.bottom, aw, ah, ROP_MIRROR_H) &&
                 result;
        RasterProgressStep(&range, 1);
    }
    if (m[4] < 0) {
        result = RasterOperation(context, destination, A.left, A.bottom, aw, ah, destination, A.left,
                                 A.bottom, aw, ah, ROP_MIRROR_V) &&
                 result;
        RasterProgressStep(&range, 1);
    }
    RasterProgressPop(&range, context);
    return result ? 1 : 0;
}

struct SpanRow {
    int32_t first, last;
};

struct SpanTable {
    SpanRow* rows;
    RasterRect rect;
    int lowest, highest;
};

void Widen(SpanTable* t, int y, int64_t x) {
    SpanRow& r = t->rows[y - t->rect.bottom];
    const int cx = static_cast<int>(std::clamp<int64_t>(x, t->rect.left, t->rect.right));
    r.first = std::min(r.first, cx);
    r.last = std::max(r.last, cx);
}

// Widens the spans of the rows that the edge p0 -> p1 crosses.
void RasterEdgeToSpans(SpanTable* t, RasterPoint p0, RasterPoint p1) {
    t->lowest = std::max(std::min({t->lowest, p0.y, p1.y}), t->rect.bottom);
    t->highest = std::min(std::max({t->highest, p0.y, p1.y}), t->rect.top);
    if (p0.y == p1.y) {
        if (p0.y >= t->rect.bottom && p0.y <= t->rect.top) {
            Widen(t, p0.y, p0.x);
            Widen(t, p0.y, p1.x);
        }
        return;
    }
    const int from = std::max(std::min(p0.y, p1.y), t->rect.bottom);
    const int to = std::min(std::max(p0.y, p1.y), t->rect.top);
    for (int y = from; y <= to; ++y)
        // In 128 bits: corners of extreme matrices saturate to the ends of the 32-bit range.
        Widen(t, y,
              static_cast<int64_t>(p0.x + static_cast<__int128>(int64_t{y} - p0.y) * (int64_t{p1.x} - p0.x) /
                                              (int64_t{p1.y} - p0.y)));
}

// The row callback for a source type and sampling; none when D is 0 or for other types.
Resampler RasterPickResampler(const RasterImage* source, int32_t D, bool smooth) {
    if (D == 0) return nullptr;
    switch (source->type) {
    case RIMG_RGB24:
        return smooth ? SmoothBytes<3> : NearestBytes<3>;
    case RIMG_CMYK32:
        return smooth ? SmoothBytes<4> : NearestBytes<4>;
    case RIMG_GREY8:
        return smooth ? SmoothBytes<1> : NearestBytes<1>;
    case RIMG_BITS1:
        return NearestBit;
    case RIMG_INDEXED:
        switch (source->bitsPerPixel) {
        case 8:
            return smooth ? SmoothIndexed : NearestBytes<1>;
        case 4:
            return NearestNibble;
        case 1:
            return NearestBit;
        default:
            return nullptr;
        }
    default:
        return nullptr;
    }
}

// The bytes a pixel takes when a quarter turn may move pixels whole: no sampling can change them
// (a smooth indexed image maps its blends back through the palette, so it keeps the general path).
int WholePixelBytes(const RasterImage* source, bool smooth) {
    switch (source->type) {
    case RIMG_RGB24:
        return 3;
    case RIMG_CMYK32:
        return 4;
    case RIMG_GREY8:
        return 1;
    case RIMG_INDEXED:
        return source->bitsPerPixel == 8 && !smooth ? 1 : 0;
    default:
        return 0;
    }
}

bool WholeUnit(double v) {
    return v == 1 || v == -1;
}

bool WholeOffset(double v) {
    return v == std::floor(v) && std::fabs(v) <= 1 << 30;
}

// A right-angle turn by a whole-pixel offset lands every pixel on one source pixel. Each source row
// is read across as a destination column, so the copy goes in tiles: bands of destination rows,
// within them runs of source rows, and within those blocks of a few destination rows, so that both
// the source stretches read and the destination lines written stay in cache while a tile is
// copied. Destination pixels are placed as the general path places them, and the same ones are
// written.
template <int Bytes>
int QuarterTurn(RasterProgress* progress, const RasterImage* s, RasterImage* d, const RasterRect& rect,
                int lowest, int highest, const double* m) {
    constexpr int kBand = 256, kRun = 64, kBlock = 16;
    const int64_t a1 = static_cast<int64_t>(m[1]), a3 = static_cast<int64_t>(m[3]);
    const int64_t t2 = static_cast<int64_t>(m[2]), t5 = static_cast<int64_t>(m[5]);
    // Columns whose source row a1 (X - t2) lies inside, and rows whose source column a3 (Y - t5) does.
    const int64_t xa = std::max<int64_t>(rect.left, a1 > 0 ? t2 : t2 - s->height + 1);
    const int64_t xb = std::min<int64_t>(rect.right, a1 > 0 ? t2 + s->height - 1 : t2);
    const int64_t ya = a3 > 0 ? t5 : t5 - s->width + 1, yb = a3 > 0 ? t5 + s->width - 1 : t5;
    const ptrdiff_t step = static_cast<ptrdiff_t>(a3) * Bytes;
    for (int y = lowest; y <= highest; y += kBand) {
        int n = 0;
        for (; n < kBand && y + n <= highest; ++n)
            if (!RasterProgressRow(progress)) break;
        const int64_t first = std::max<int64_t>(y, ya), last = std::min<int64_t>(y + n - 1, yb);
        for (int64_t X0 = xa; first <= last && X0 <= xb; X0 += kRun) {
            const int64_t X1 = std::min<int64_t>(X0 + kRun - 1, xb);
            for (int64_t Y0 = first; Y0 <= last; Y0 += kBlock) {
                const int64_t Y1 = std::min<int64_t>(Y0 + kBlock - 1, last);
                for (int64_t X = X0; X <= X1; ++X) {
                    const uint8_t* from = SourceRow(s, a1 * (X - t2)) + a3 * (Y0 - t5) * Bytes;
                    uint8_t* to = d->pixels + static_cast<ptrdiff_t>(Y0 - rect.bottom) * d->stride +
                                  static_cast<ptrdiff_t>(X - rect.left) * Bytes;
                    for (int64_t Y = Y0; Y <= Y1; ++Y, from += step, to += d->stride)
                        std::memcpy(to, from, Bytes);
                }
            }
        }
        if (n < kBand && y + n <= highest) return 0;
    }
    return 1;
}

} // namespace

int RasterTransformImage(DrawContext* context, RasterImage* source, RasterImage* destination,
                         const RasterRect* rectangle, double m0, double m1, double m2, double m3, double m4,
                         double m5) {
    if (!source || !destination || !source->pixels || !destination->pixels ||
        source->type != destination->type)
        return 0;
    // Rows are copied pixel for pixel: the two must share their layout.
    if (source->bitsPerPixel != destination->bitsPerPixel) return 0;
    const bool smooth = context && DrawContextGetResampling(context) == 2;
    if (source->type == RIMG_INDEXED && smooth && !SamePalette(source->palette, destination->palette))
        return 0;
    RasterRect rect;
    if (rectangle)
        rect = *rectangle;
    else
        RasterRectSet(&rect, 0, destination->height - 1, destination->width - 1, 0);
    if (rect.left < 0 || rect.bottom < 0 || rect.left >= destination->width ||
        rect.bottom >= destination->height || rect.right < 0 || rect.top < 0 ||
        rect.right >= destination->width || rect.top >= destination->height)
        return 0;
    const double m[6] = {m0, m1, m2, m3, m4, m5};
    // A matrix with infinities or NaNs maps nowhere.
    for (double v : m)
        if (!std::isfinite(v)) return 0;
    if (m1 == 0 && m3 == 0) return AxisAligned(context, source, destination, rect, m);

    const int32_t D = Fixed(m0 * m4 - m1 * m3);
    const Resampler resample = RasterPickResampler(source, D, smooth);
    if (!resample || rect.right < rect.left || rect.top < rect.bottom) return 0;
    const int rows = rect.top - rect.bottom + 1;
    SpanTable table{static_cast<SpanRow*>(RasterAlloc(sizeof(SpanRow) * static_cast<size_t>(rows))), rect,
                    rect.top + 1, rect.bottom - 1};
    if (!table.rows) return 0;
    for (int i = 0; i < rows; ++i)
        table.rows[i] = {rect.right + 1, rect.left - 1};
    RasterMatrix matrix;
    RasterMatrixSet(&matrix, m0, m1, m2, m3, m4, m5);
    RasterPoint corners[4];
    RasterTransformCorners(corners, source->width, source->height, &matrix);
    for (int i = 0; i < 4; ++i)
        RasterEdgeToSpans(&table, corners[i], corners[(i + 1) % 4]);

    const int y0 = table.lowest;
    int64_t xn = Fixed(m4 * -m2 - m1 * (y0 - m5)), yn = Fixed(m0 * (y0 - m5) + m3 * m2);
    const int64_t dxX = Fixed(m4), dyX = Fixed(-m3), dxY = Fixed(-m1), dyY = Fixed(m0);
    uint8_t* row = destination->pixels + static_cast<ptrdiff_t>(y0 - rect.bottom) * destination->stride;
    RasterProgress progress;
    RasterProgressBegin(&progress, context, table.highest - table.lowest + 1);
    const int g = smooth ? 1 : 0;
    const RasterDivider divide(D);
    int result = 1;
    const int bytes = WholePixelBytes(source, smooth);
    if (bytes && m0 == 0 && m4 == 0 && WholeUnit(m1) && WholeUnit(m3) && WholeOffset(m2) && WholeOffset(m5)) {
        auto turn = bytes == 1 ? QuarterTurn<1> : bytes == 3 ? QuarterTurn<3> : QuarterTurn<4>;
        result = turn(&progress, source, destination, rect, table.lowest, table.highest, m);
        RasterFree(table.rows);
        return result;
    }
    for (int y = table.lowest; y <= table.highest; ++y) {
        if (!RasterProgressRow(&progress)) {
            result = 0;
            break;
        }
        const SpanRow& span = table.rows[y - rect.bottom];
        const int L = std::min(span.first + g, rect.right), N = std::max(span.last - g, rect.left);
        const int O = std::max(L - g - 1, rect.left), P = std::min(N + g + 1, rect.right);
        if (O <= P)
            resample({row, source, rect.left, O, P, xn + O * dxX, yn + O * dyX, dxX, dyX, D, &divide});
        xn += dxY;
        yn += dyY;
        row += destination->stride;
    }
    RasterFree(table.rows);
    return result;
}
