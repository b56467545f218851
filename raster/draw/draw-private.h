// Helpers shared by the drawing modules.
#pragma once

#include "merge.h"
#include "raster-private.h"
#include "rasterop.h"
#include "rdraw.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The colour a fill or outline paints an image with: a palette index for indexed images, else
// the colour in the model of the image's type.
inline ColorRecord RasterPrepareColour(const RasterImage* image, const ColorRecord* colour) {
    ColorRecord out = *colour;
    if (image->type == RIMG_INDEXED)
        RasterColorToIndex(&out, image->palette, colour);
    else
        RasterColorForImage(&out, image, colour);
    return out;
}

// Run-slice walk of a line whose major axis advances `major` pixels while the minor one
// advances `minor` (0 < minor < major): run(i, start, length) for minor steps i = 0 .. minor,
// each run going from `start` along the major axis by `step`. The first run loses startSkip
// pixels at its start, the last endSkip at its end; together they cover major + 1 pixels.
// RasterRunSlicesWithin walks the runs from .. to only, starting from the closed form of the
// walk, so that the work of a long line is that of its visible runs.
struct RasterRunSliceWalk {
    int64_t major, minor, q0, r, first, last, error0;
    RasterRunSliceWalk(int64_t major_, int64_t minor_)
        : major(major_), minor(minor_), q0(major_ / minor_), r(major_ % minor_),
          first((r == 0 && q0 % 2 == 0) ? q0 / 2 : q0 / 2 + 1), last(q0 / 2 + 1),
          error0(r - 2 * minor + (q0 % 2 ? minor : 0)) {}
    // The long runs among runs 1 .. j: the error after run j stays within (-2 minor, 0].
    int64_t Extras(int64_t j) const {
        if (j <= 0 || r == 0) return 0;
        const __int128 n = error0 + static_cast<__int128>(2 * r) * j, d = 2 * minor;
        return static_cast<int64_t>(n > 0 ? (n + d - 1) / d : -(-n / d));
    }
    int64_t ErrorAfter(int64_t j) const {
        if (j <= 0) return error0;
        return static_cast<int64_t>(error0 + static_cast<__int128>(2 * r) * j -
                                    static_cast<__int128>(2 * minor) * Extras(j));
    }
    // Offset along the major axis of run i's first pixel (before the start skip).
    int64_t Offset(int64_t i) const { return i == 0 ? 0 : first + (i - 1) * q0 + Extras(i - 1); }
    // The last run whose offset is at most `offset` (0 when none is).
    int64_t RunAt(int64_t offset) const {
        int64_t lo = 0, hi = minor;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo + 1) / 2;
            if (Offset(mid) <= offset)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }
};

template <class Run>
void RasterRunSlicesWithin(int64_t major, int64_t minor, int startSkip, int endSkip, int64_t majorStart,
                           int step, int64_t from, int64_t to, Run run) {
    const RasterRunSliceWalk w(major, minor);
    from = std::max<int64_t>(from, 0);
    to = std::min(to, minor);
    if (from > to) return;
    int64_t i = from;
    if (i == 0) {
        run(int64_t{0}, majorStart + step * int64_t{startSkip}, w.first - startSkip);
        ++i;
    }
    int64_t pos = majorStart + step * w.Offset(i);
    int64_t error = w.ErrorAfter(i - 1);
    for (; i <= to && i < minor; ++i) {
        error += 2 * w.r;
        int64_t n = w.q0;
        if (error > 0) {
            n = w.q0 + 1;
            error -= 2 * minor;
        }
        run(i, pos, n);
        pos += step * n;
    }
    if (i == minor && to == minor) run(minor, pos, w.last - endSkip);
}

// The midpoint walk of smooth lines and edges in closed form: at major step k the minor offset
// is floor((2 minor k + major) / (2 major)), and the decision value d and distance value v follow
// from it, so that a walk can start at any step (0 < minor < major).
struct RasterMidpointWalk {
    int64_t major, minor;
    // Products within 64 bits (every figure of ordinary size) divide in 64 bits.
    int64_t MinorAt(int64_t k) const {
        if (k == 0) return 0; // most walks start at their first step: no division
        int64_t n;
        if (!__builtin_mul_overflow(2 * minor, k, &n) && n <= INT64_MAX - major)
            return (n + major) / (2 * major);
        return static_cast<int64_t>((static_cast<__int128>(2 * minor) * k + major) / (2 * major));
    }
    // The first step whose minor offset is at least t.
    int64_t FirstAtLeast(int64_t t) const {
        if (t <= 0) return 0;
        int64_t n;
        if (!__builtin_mul_overflow(major, 2 * t - 1, &n) && n <= INT64_MAX - 2 * minor)
            return (n + 2 * minor - 1) / (2 * minor);
        const __int128 wide = static_cast<__int128>(major) * (2 * t - 1), d = 2 * minor;
        return static_cast<int64_t>((wide + d - 1) / d);
    }
    // The last step whose minor offset is at most t (-1 when none).
    int64_t LastAtMost(int64_t t) const { return t < 0 ? -1 : FirstAtLeast(t + 1) - 1; }
    int64_t DecisionAt(int64_t k) const {
        return static_cast<int64_t>(static_cast<__int128>(2 * minor) * (k + 1) - major -
                                    static_cast<__int128>(2 * major) * MinorAt(k));
    }
    int64_t DistanceAt(int64_t k) const {
        if (k <= 0) return 0;
        const int64_t d = DecisionAt(k - 1);
        return d < 0 ? d + major : d - major;
    }
};

using raster_detail::ClampToInt;
using raster_detail::SaturateToInt;

// Division by a divisor fixed for a whole walk as a multiplication and shifts (Granlund and
// Montgomery's method for invariant divisors): the same quotient as '/', truncated toward zero,
// for every 64-bit numerator, at a fraction of a division's cost.
struct RasterDivider {
    uint64_t magic = 1, divisor = 1;
    int shift1 = 0, shift2 = 0;
    bool negative = false;
    explicit RasterDivider(int64_t d) {
        negative = d < 0;
        divisor = negative ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
        if (divisor == 0) return;
        const int l = 64 - std::countl_zero(divisor - 1); // ceil(log2 divisor)
        const unsigned __int128 top = static_cast<unsigned __int128>((uint64_t{1} << l) - divisor) << 64;
        magic = static_cast<uint64_t>(top / divisor + 1);
        shift1 = std::min(l, 1);
        shift2 = std::max(l - 1, 0);
    }
    uint64_t Unsigned(uint64_t n) const {
        const uint64_t t = static_cast<uint64_t>((static_cast<unsigned __int128>(magic) * n) >> 64);
        return (t + ((n - t) >> shift1)) >> shift2;
    }
    int64_t Divide(int64_t n) const {
        const bool below = n < 0;
        const uint64_t q = Unsigned(below ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
        return below != negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
    }
};

// Division of the numerators of a blend of bytes, 0 <= n <= 255 d, by a divisor 1 < d < 2^54 as
// one multiplication and a shift: with m = ceil(2^s / d), m d - 2^s < d, so n m / 2^s exceeds
// n / d by less than 255 d / 2^s, short of the 1 / d between n / d and the next integer above it
// while 255 d^2 < 2^s. The shift is at least 64: the quotient is the product's high half shifted.
struct RasterByteDivider {
    uint64_t magic = 0;
    int shift = 0; // past 64
    // False (and no divider) for divisors out of its range.
    bool Make(int64_t d) {
        if (d < 2 || d >= int64_t{1} << 54) return false;
        const int bits = 64 - std::countl_zero(static_cast<uint64_t>(d)); // d < 2^bits
        const int s = std::max(64, 2 * bits + 8);
        const unsigned __int128 top = static_cast<unsigned __int128>(1) << s;
        magic = static_cast<uint64_t>((top + static_cast<uint64_t>(d) - 1) / static_cast<uint64_t>(d));
        shift = s - 64;
        return true;
    }
    int64_t operator()(int64_t n) const {
        const auto high =
            static_cast<uint64_t>((static_cast<unsigned __int128>(static_cast<uint64_t>(n)) * magic) >> 64);
        return static_cast<int64_t>(high >> shift);
    }
};

// The same division for divisors 1 < d < 2^23, by the same argument with the shift 2 bits + 8
// where d < 2^bits: the multiplier stays below 2^(bits + 9) and every product below 2^64, so
// that one 64-bit multiplication serves.
struct RasterSmallByteDivider {
    uint64_t magic = 0;
    int shift = 0;
    // False (and no divider) for divisors out of its range.
    bool Make(int64_t d) {
        if (d < 2 || d >= int64_t{1} << 23) return false;
        const int bits = 64 - std::countl_zero(static_cast<uint64_t>(d));
        shift = 2 * bits + 8;
        magic = ((uint64_t{1} << shift) + static_cast<uint64_t>(d) - 1) / static_cast<uint64_t>(d);
        return true;
    }
    uint32_t operator()(uint32_t n) const { return static_cast<uint32_t>(n * magic >> shift); }
};

// Device coordinates the drawing code accepts: mapped points and centres beyond this many pixels
// from the origin make a drawing call fail (0) without drawing, so that every difference of
// coordinates fits 32 bits and every product 64.
constexpr int64_t kRasterDeviceLimit = int64_t{1} << 30;
// Thick strokes: points within this range and widths up to it, so that their corners and the
// stencil's translation stay within the one above.
constexpr int64_t kRasterStrokeLimit = int64_t{1} << 28;

// Pen nibs at most this many pixels across.
constexpr int kRasterNibLimit = 512;

// Ellipses (and so round joins) at most this many device pixels across.
constexpr int kRasterEllipseLimit = 1 << 20;

inline bool RasterDeviceInRange(int64_t v) {
    return v >= -kRasterDeviceLimit && v <= kRasterDeviceLimit;
}
inline bool RasterPointsInRange(const RasterPoint* points, int n, int64_t limit = kRasterDeviceLimit) {
    for (int i = 0; i < n; ++i)
        if (std::max(std::abs(int64_t{points[i].x}), std::abs(int64_t{points[i].y})) > limit) return false;
    return true;
}

// Merge modes that stand for the drawing operations AND, OR and XOR when a shape is composited
// through a coverage mask; other operations keep the context's mode.
inline int RasterMergeForDrawOp(int drawOp, int mergeMode) {
    switch (drawOp) {
    case 2:
        return 20;
    case 3:
        return 19;
    case 4:
        return 18;
    default:
        return mergeMode;
    }
}

// Bytes blended toward a colour, each by its own weight, as merge::Blend blends them: sixteen at
// a time in 16-bit lanes where the processor has them (the same quotients: a difference's size
// times a weight fits 16 bits, and so does merge::Div255's sum). A length that is no multiple of
// the block ends with a block over the last bytes, worked out from the bytes as they were before
// the blocks before it were stored, so that no byte is blended twice and no tail is left to a
// byte loop. Runs shorter than eight bytes go a byte at a time.
#if defined(__SSE2__)
namespace raster_blend {
// Eight bytes in 16-bit lanes: d + (t - d) w / 255, the quotient truncated toward zero.
inline __m128i Lanes(__m128i d, __m128i up, __m128i down, __m128i w) {
    const __m128i one = _mm_set1_epi16(1);
    auto quotient = [&](__m128i m) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(m, one), _mm_srli_epi16(m, 8)), 8);
    };
    return _mm_sub_epi16(_mm_add_epi16(d, quotient(_mm_mullo_epi16(up, w))),
                         quotient(_mm_mullo_epi16(down, w)));
}
inline __m128i Block16(__m128i d, __m128i t, __m128i w) {
    const __m128i zero = _mm_setzero_si128(), up = _mm_subs_epu8(t, d), down = _mm_subs_epu8(d, t);
    const __m128i lo = Lanes(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(up, zero),
                             _mm_unpacklo_epi8(down, zero), _mm_unpacklo_epi8(w, zero));
    const __m128i hi = Lanes(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(up, zero),
                             _mm_unpackhi_epi8(down, zero), _mm_unpackhi_epi8(w, zero));
    return _mm_packus_epi16(lo, hi);
}
inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Load8(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
} // namespace raster_blend
#endif

// Eight bytes blended as RasterBlendBytes blends them, their weights the bytes of `weights` from
// the lowest (worked out in registers: weights just stored to memory would be read back late).
inline void RasterBlendEight(uint8_t* d, const uint8_t* colour, uint64_t weights) {
#if defined(__SSE2__) && defined(__x86_64__)
    using namespace raster_blend;
    const __m128i r = Block16(Load8(d), Load8(colour), _mm_cvtsi64_si128(static_cast<long long>(weights)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), r);
#else
    for (int k = 0; k < 8; ++k)
        d[k] =
            static_cast<uint8_t>(merge::Blend(d[k], colour[k], static_cast<int>(weights >> (8 * k) & 255)));
#endif
}

inline void RasterBlendBytes(uint8_t* d, const uint8_t* colour, const uint8_t* w, int bytes) {
#if defined(__SSE2__)
    using namespace raster_blend;
    if (bytes >= 16) {
        const int last = bytes - 16;
        const __m128i tail = Block16(Load16(d + last), Load16(colour + last), Load16(w + last));
        for (int k = 0; k < last; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                             Block16(Load16(d + k), Load16(colour + k), Load16(w + k)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + last), tail);
        return;
    }
    if (bytes >= 8) {
        // The first and the last eight bytes side by side in one block.
        const int last = bytes - 8;
        auto pair = [last](const uint8_t* p) { return _mm_unpacklo_epi64(Load8(p), Load8(p + last)); };
        const __m128i r = Block16(pair(d), pair(colour), pair(w));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + last), _mm_unpackhi_epi64(r, r));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), r);
        return;
    }
#endif
    for (int k = 0; k < bytes; ++k)
        d[k] = static_cast<uint8_t>(merge::Blend(d[k], colour[k], w[k]));
}

// Rows of 8-bit weights composited in one colour under the context, as RasterStampMaskRows
// composites the rows of a mask (1-bit, grey, RGB and CMYK images: Ok).
class RasterRowStamp {
  public:
    RasterRowStamp(DrawContext* context, RasterImage* image, const ColorRecord* colour);
    static bool Ok(const RasterImage* image);
    // weights[0 .. count) over the pixels x .. x + count - 1 of row y, all inside the image.
    void Row(int y, int x, const uint8_t* weights, int count) const;
    // The same for weights all 255: a plain fill where the merge at full opacity is a copy.
    void Full(int y, int x, int count) const;

  private:
    DrawContext* context_;
    RasterImage* image_;
    ColorRecord prepared_;
    SpanOp span_;
    int fillBytes_ = 0; // bytes a pixel when Full fills and Row copies, else 0
};

// The coverage of smooth-edged figures of 3 or 4 device points each (lengths[0 .. figures)) under
// the even-odd rule, as RasterFillSolidFigures gives it when it fills them one after another in a
// zeroed mask over `box` (within the image), composited into the image row by row as
// RasterRowStamp composites, without the mask. 1 when done, -1 (nothing painted) when a figure,
// their number or the image is not one this takes.
// (Each figure walked holds a memo of its steps: strokes of more pieces keep to their mask.)
constexpr int kRasterSmoothFigures = 16;
int RasterFillQuadsSmooth(DrawContext* context, RasterImage* image, const RasterPoint* points,
                          const int* lengths, int figures, const RasterRect* box, const ColorRecord* colour);
// RasterDrawThickPolyline always through its stencil or mask, the way every stroke of several
// pieces goes: the reference of the single-segment fills.
int RasterDrawThickPolylineMasked(DrawContext* context, RasterImage* image, const RasterPoint* points, int n,
                                  int width, int flags);
// RasterDrawEllipse with its smooth solid fills always composited through a whole mask: the
// reference of the sparse one.
int RasterDrawEllipseMasked(DrawContext* context, RasterImage* image, int width, int height);
