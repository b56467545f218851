// The two builds of the weighted row copies. The bodies are always inlined into each build's
// entry points, so each is vectorised for its own instruction set.
#include "blendrows.h"

#include <algorithm>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace blendrows {
namespace {

#if defined(__GNUC__)
// Blends, merges, interpolates and sums rows of bytes, through two tables of the same operations
// that Best chooses between once per process. The vector versions work in blocks of 16 or 32
// bytes, or two plan blocks, and mostly hand the rest to the scalar body, so both must give equal
// results. Weighted sums are first accumulated and then divided, with the division done as a
// multiplication and shift prepared by ByteQuotient or ShortQuotient. Those hold only for
// dividends up to 255 times the divisor, so the weights of one output byte may not total more than
// the divisor.
#define BLENDROWS_INLINE inline __attribute__((always_inline))
#else
#define BLENDROWS_INLINE inline
#endif

BLENDROWS_INLINE void UniformBody(uint8_t* d, const uint8_t* t, int n, int w) {
    // Cut to 16 bits once for the row, so w has to lie between 0 and 65535.
    const uint16_t weight = static_cast<uint16_t>(w);
    for (int j = 0; j < n; ++j)
        d[j] = BlendByte(d[j], t[j], weight);
}

// The operands are promoted to int, so nothing wraps before the clamp: 200 + 100 gives 300 and
// then 255, 50 - 80 gives -30 and then 0. A value not named here falls into the exclusive or.
template <ByteMerge M> BLENDROWS_INLINE uint8_t MergeByte(uint8_t d, uint8_t s) {
    if constexpr (M == kByteAdd)
        return static_cast<uint8_t>(std::min(255, d + s));
    else if constexpr (M == kByteSubtract)
        return static_cast<uint8_t>(std::max(0, d - s));
    else if constexpr (M == kByteAnd)
        return d & s;
    else if constexpr (M == kByteOr)
        return d | s;
    else
        return d ^ s;
}

template <ByteMerge M> BLENDROWS_INLINE void MergeBody(uint8_t* d, const uint8_t* s, int n) {
    for (int j = 0; j < n; ++j)
        d[j] = MergeByte<M>(d[j], s[j]);
}

BLENDROWS_INLINE void WeightedBody(uint8_t* d, const uint8_t* t, int n, const uint8_t* w) {
    for (int j = 0; j < n; ++j)
        d[j] = BlendByte(d[j], t[j], w[j]);
}

// Each pixel's weight spread over its bytes a block at a time, so that the blend is one flat
// loop over bytes.
template <int N> BLENDROWS_INLINE void PixelsBody(uint8_t* d, const uint8_t* t, int count, const uint8_t* w) {
    if constexpr (N == 1) {
        WeightedBody(d, t, count, w);
    } else {
        // Blocks of 256 pixels bound the stack buffer to 768 or 1024 bytes. A count of 600 runs as
        // 256, 256 and 88 pixels.
        constexpr int kBlock = 256;
        uint8_t spread[kBlock * N];
        for (int first = 0; first < count; first += kBlock) {
            const int pixels = std::min(kBlock, count - first);
            const uint8_t* wp = w + first;
            // Stores written out: an inner loop over N becomes a memset call, which stops the
            // vectoriser.
            for (int i = 0; i < pixels; ++i) {
                const uint8_t v = wp[i];
                uint8_t* p = spread + N * i;
                p[0] = v;
                p[1] = v;
                p[2] = v;
                // The three stores above are unconditional, so this branch serves only N of 3 or
                // 4; two-byte pixels have a null entry in the tables.
                if constexpr (N == 4) p[3] = v;
            }
            WeightedBody(d + N * first, t + N * first, pixels * N, spread);
        }
    }
}

// Computes (a wa + b wb) / divisor. With a = 100, b = 200, weights 1 and 3 and divisor 4, the sum
// is 700, the multiplier 1024 and the shift 12, giving 175. The sum is formed in 32 bits and
// widened only for the multiplication.
BLENDROWS_INLINE void InterpolateBody(uint8_t* out, const uint8_t* a, const uint8_t* b, int n, uint32_t wa,
                                      uint32_t wb, const ByteQuotient& divide) {
    const uint32_t multiplier = divide.multiplier;
    const int shift = divide.shift;
    for (int c = 0; c < n; ++c)
        out[c] = static_cast<uint8_t>((uint64_t{a[c] * wa + b[c] * wb} * multiplier) >> shift);
}

BLENDROWS_INLINE void InterpolateEachBody(uint8_t* out, const uint8_t* a, const uint8_t* b, int n,
                                          const uint32_t* wb, const ByteQuotient& divide) {
    // The weight of a is what wb leaves of the divisor, so wb[c] may not exceed it; the unsigned
    // difference would wrap.
    const uint32_t whole = divide.divisor, multiplier = divide.multiplier;
    const int shift = divide.shift;
    for (int c = 0; c < n; ++c)
        out[c] =
            static_cast<uint8_t>((uint64_t{a[c] * (whole - wb[c]) + b[c] * wb[c]} * multiplier) >> shift);
}

// Adds to what sums already holds, so the caller clears it before the first row.
BLENDROWS_INLINE void AccumulateBody(uint32_t* sums, const uint8_t* g, const uint32_t* w, int n) {
    for (int c = 0; c < n; ++c)
        sums[c] += g[c] * w[c];
}

BLENDROWS_INLINE void AccumulateUniformBody(uint32_t* sums, const uint8_t* g, uint32_t w, int n) {
    for (int c = 0; c < n; ++c)
        sums[c] += g[c] * w;
}

// Leaves the sums as they are, unlike DivideShortBody, which clears them.
BLENDROWS_INLINE void DivideBody(uint8_t* out, const uint32_t* sums, int n, const ByteQuotient& divide) {
    const uint32_t multiplier = divide.multiplier;
    const int shift = divide.shift;
    for (int c = 0; c < n; ++c)
        out[c] = static_cast<uint8_t>((uint64_t{sums[c]} * multiplier) >> shift);
}

// Output byte i of block k is the weighted mean of two bytes of the window at base[k]. Picks and
// weights take 16 entries a block, two per output: k = 1, i = 3 uses entries 22 and 23 of both.
// Weights are cast to unsigned, so they may not be negative.
BLENDROWS_INLINE uint32_t PairQuotient(const uint8_t* src, const PairBlocks& plan, int k, int i) {
    const uint8_t* window = src + plan.base[k];
    const uint8_t* p = plan.picks + 16 * k + 2 * i;
    const int8_t* w = plan.weights + 16 * k + 2 * i;
    return plan.divide(window[p[0]] * static_cast<uint32_t>(w[0]) +
                       window[p[1]] * static_cast<uint32_t>(w[1]));
}

// Blocks `from` to the end.
BLENDROWS_INLINE void PairsBody(uint8_t* out, const uint8_t* src, const PairBlocks& plan, int from) {
    // The vector build passes the first block it did not handle, which is the odd last one or
    // plan.blocks.
    for (int k = from; k < plan.blocks; ++k)
        for (int i = 0; i < 8; ++i)
            out[8 * k + i] = static_cast<uint8_t>(PairQuotient(src, plan, k, i));
}

BLENDROWS_INLINE void PairsIntoBody(uint16_t* first, uint32_t wa, uint16_t* second, uint32_t wb,
                                    const uint8_t* src, const PairBlocks& plan, int from) {
    for (int k = from; k < plan.blocks; ++k)
        for (int i = 0; i < 8; ++i) {
            const uint32_t q = PairQuotient(src, plan, k, i);
            const int c = 8 * k + i;
            first[c] = static_cast<uint16_t>(first[c] + q * wa);
            // With wb zero, `second` is never touched and may be null; the vector version keeps
            // the same rule.
            if (wb) second[c] = static_cast<uint16_t>(second[c] + q * wb);
        }
}

// The sums wrap at 65536. Weights totalling at most 257 stay below that, since 255 * 257 is 65535.
BLENDROWS_INLINE void AccumulateShortBody(uint16_t* sums, const uint8_t* g, uint32_t w, int n) {
    for (int c = 0; c < n; ++c)
        sums[c] = static_cast<uint16_t>(sums[c] + g[c] * w);
}

BLENDROWS_INLINE void DivideShortBody(uint8_t* out, uint16_t* sums, int n, const ShortQuotient& divide) {
    for (int c = 0; c < n; ++c) {
        out[c] = static_cast<uint8_t>(divide(sums[c]));
        // Cleared in the same pass, so the row is ready for the next round of accumulating.
        sums[c] = 0;
    }
}

void Uniform(uint8_t* d, const uint8_t* t, int n, int w) {
    UniformBody(d, t, n, w);
}

void Pairs(uint8_t* out, const uint8_t* src, const PairBlocks& plan) {
    PairsBody(out, src, plan, 0);
}

void PairsInto(uint16_t* first, uint32_t wa, uint16_t* second, uint32_t wb, const uint8_t* src,
               const PairBlocks& plan) {
    PairsIntoBody(first, wa, second, wb, src, plan, 0);
}

void AccumulateShort(uint16_t* sums, const uint8_t* g, uint32_t w, int n) {
    AccumulateShortBody(sums, g, w, n);
}

void DivideShort(uint8_t* out, uint16_t* sums, int n, const ShortQuotient& divide) {
    DivideShortBody(out, sums, n, divide);
}

// Each block writes 12 bytes but takes 16 entries of picks, the last four unused. A negative base
// marks a block to skip.
void Pick(uint8_t* out, const uint8_t* src, const int32_t* base, const uint8_t* picks, int blocks) {
    for (int k = 0; k < blocks; ++k)
        if (base[k] >= 0)
            for (int i = 0; i < 12; ++i)
                out[12 * k + i] = src[base[k] + picks[16 * k + i]];
}

template <ByteMerge M> void Merge(uint8_t* d, const uint8_t* s, int n) {
    MergeBody<M>(d, s, n);
}
template <int N> void Pixels(uint8_t* d, const uint8_t* t, int count, const uint8_t* w) {
    PixelsBody<N>(d, t, count, w);
}

void Interpolate(uint8_t* out, const uint8_t* a, const uint8_t* b, int n, uint32_t wa, uint32_t wb,
                 const ByteQuotient& divide) {
    InterpolateBody(out, a, b, n, wa, wb, divide);
}

void InterpolateEach(uint8_t* out, const uint8_t* a, const uint8_t* b, int n, const uint32_t* wb,
                     const ByteQuotient& divide) {
    InterpolateEachBody(out, a, b, n, wb, divide);
}

void Accumulate(uint32_t* sums, const uint8_t* g, const uint32_t* w, int n) {
    AccumulateBody(sums, g, w, n);
}

void AccumulateUniform(uint32_t* sums, const uint8_t* g, uint32_t w, int n) {
    AccumulateUniformBody(sums, g, w, n);
}

void Divide(uint8_t* out, const uint32_t* sums, int n, const ByteQuotient& divide) {
    DivideBody(out, sums, n, divide);
}

// The entries are matched by position, so a change to the order in Kernels has to be made here and
// in kWide alike. The pixel entries stand at bytes per pixel less one, and the null at two bytes
// must not be called.
const Kernels kBaseline = {
    Uniform,
    {Merge<kByteAdd>, Merge<kByteSubtract>, Merge<kByteAnd>, Merge<kByteOr>, Merge<kByteXor>},
    {Pixels<1>, nullptr, Pixels<3>, Pixels<4>},
    Interpolate,
    InterpolateEach,
    Accumulate,
    AccumulateUniform,
    Divide,
    Pick,
    Pairs,
    PairsInto,
    AccumulateShort,
    DivideShort};

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BLENDROWS_WIDE 1
// Lets these functions use AVX2 and FMA while the rest is built for the plain processor. They may
// run only after Wide has found both features.
#define BLENDROWS_TARGET __attribute__((target("avx2,fma")))

BLENDROWS_TARGET void UniformWide(uint8_t* d, const uint8_t* t, int n, int w) {
    UniformBody(d, t, n, w);
}
// The saturating merges as the processor's saturating byte instructions, 32 bytes at a time;
// the others vectorise as they stand.
template <ByteMerge M> BLENDROWS_TARGET void MergeWide(uint8_t* d, const uint8_t* s, int n) {
    // Stays 0 for the bitwise merges, which leave the whole row to MergeBody. For a saturating
    // merge of 70 bytes, two steps do 64 and the body the last 6.
    int j = 0;
    if constexpr (M == kByteAdd || M == kByteSubtract) {
        for (; j + 32 <= n; j += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + j)),
                          b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + j));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + j),
                                M == kByteAdd ? _mm256_adds_epu8(a, b) : _mm256_subs_epu8(a, b));
        }
    }
    MergeBody<M>(d + j, s + j, n - j);
}
template <int N> BLENDROWS_TARGET void PixelsWide(uint8_t* d, const uint8_t* t, int count, const uint8_t* w) {
    PixelsBody<N>(d, t, count, w);
}

// Quotients x / d of whole numbers 0 <= x <= 255 d in single floats, for d up to kFloatDivisor:
// (x + 1/2) / d lies at least 1/(2 d) from a whole number, and x c + c/2 with c = 1/d rounded and
// one rounding of the fused multiply-add is off by less than 2^-23 relative, under 2^-15 below
// 256; so for 2 d < 2^15 the truncation is the quotient.
constexpr uint32_t kFloatDivisor = (1u << 14) - 1;

// The added half keeps a multiple of d from being cut one too low when the reciprocal was rounded
// down. For d = 4, x = 7 gives 1.875 and so 1, x = 8 gives 2.125 and so 2.
struct FloatQuotient {
    __m256 reciprocal, half;
    BLENDROWS_TARGET explicit FloatQuotient(uint32_t d) {
        const float c = 1.0f / static_cast<float>(d);
        reciprocal = _mm256_set1_ps(c);
        half = _mm256_set1_ps(0.5f * c);
    }
    BLENDROWS_TARGET __m256i operator()(__m256i x) const {
        // The conversion to float is exact, since x is at most 255 * 16383, well under 2^24.
        return _mm256_cvttps_epi32(_mm256_fmadd_ps(_mm256_cvtepi32_ps(x), reciprocal, half));
    }
};

// 16 quotients of 32 bits, in order, as 16 bytes.
BLENDROWS_TARGET inline __m128i PackQuotients(__m256i low, __m256i high) {
    // The pack works within each 128-bit lane and leaves the quarters as low, high, low, high;
    // 0xD8 swaps the middle two back into order. Quotients are at most 255, so neither pack clips.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

// (a wa + b wb) / d for 16 bytes, the weights of bytes 0-7 and 8-15 as 16-bit pairs (wa low, wb
// high) in `low` and `high`: each byte pair is one multiply-add of 16-bit lanes.
BLENDROWS_TARGET inline __m128i InterpolateSixteen(const uint8_t* a, const uint8_t* b, __m256i low,
                                                   __m256i high, const FloatQuotient& divide) {
    // The middle quarters are swapped beforehand because the unpacks below also work by lane. That
    // way the low unpack yields pairs 0-7 and the high one pairs 8-15, matching the two weight
    // vectors.
    const __m256i va = _mm256_permute4x64_epi64(
                      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))), 0xD8),
                  vb = _mm256_permute4x64_epi64(
                      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b))), 0xD8);
    return PackQuotients(divide(_mm256_madd_epi16(_mm256_unpacklo_epi16(va, vb), low)),
                         divide(_mm256_madd_epi16(_mm256_unpackhi_epi16(va, vb), high)));
}

// Eight weights wb as pairs (whole - wb, wb).
BLENDROWS_TARGET inline __m256i WeightPairs(const uint32_t* wb, __m256i whole) {
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wb));
    // whole - wb has to fit the low 16 bits, which holds for wb up to a divisor of at most
    // kFloatDivisor. With whole = 4 and wb = 3 the lane is 0x00030001.
    return _mm256_or_si256(_mm256_sub_epi32(whole, high), _mm256_slli_epi32(high, 16));
}

BLENDROWS_TARGET inline __m256i LoadSums(const uint32_t* sums) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums));
}

BLENDROWS_TARGET void InterpolateWide(uint8_t* out, const uint8_t* a, const uint8_t* b, int n, uint32_t wa,
                                      uint32_t wb, const ByteQuotient& divide) {
    int c = 0;
    // The limit serves the float quotient and also keeps the weights within the signed 16-bit
    // lanes of the multiply-add. For a larger divisor c stays 0 and the scalar body does the whole
    // row.
    if (divide.divisor <= kFloatDivisor) {
        const FloatQuotient quotient(divide.divisor);
        // Laid out as in WeightPairs, wa in the low half and wb in the high half, so wa may not
        // spill past 16 bits.
        const __m256i pair = _mm256_set1_epi32(static_cast<int>(wa | wb << 16));
        for (; c + 16 <= n; c += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                             InterpolateSixteen(a + c, b + c, pair, pair, quotient));
    }
    InterpolateBody(out + c, a + c, b + c, n - c, wa, wb, divide);
}

BLENDROWS_TARGET void InterpolateEachWide(uint8_t* out, const uint8_t* a, const uint8_t* b, int n,
                                          const uint32_t* wb, const ByteQuotient& divide) {
    int c = 0;
    if (divide.divisor <= kFloatDivisor) {
        const FloatQuotient quotient(divide.divisor);
        const __m256i whole = _mm256_set1_epi32(static_cast<int>(divide.divisor));
        for (; c + 16 <= n; c += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                             InterpolateSixteen(a + c, b + c, WeightPairs(wb + c, whole),
                                                WeightPairs(wb + c + 8, whole), quotient));
    }
    // The weights advance with the bytes, one per byte, so wb is offset by c as well.
    InterpolateEachBody(out + c, a + c, b + c, n - c, wb + c, divide);
}

BLENDROWS_TARGET void AccumulateWide(uint32_t* sums, const uint8_t* g, const uint32_t* w, int n) {
    AccumulateBody(sums, g, w, n);
}

BLENDROWS_TARGET void AccumulateUniformWide(uint32_t* sums, const uint8_t* g, uint32_t w, int n) {
    AccumulateUniformBody(sums, g, w, n);
}

BLENDROWS_TARGET void DivideWide(uint8_t* out, const uint32_t* sums, int n, const ByteQuotient& divide) {
    int c = 0;
    if (divide.divisor <= kFloatDivisor) {
        const FloatQuotient quotient(divide.divisor);
        // Sixteen sums a step, as two vectors of eight. Each sum has to be at most 255 times the
        // divisor for the float quotient to hold.
        for (; c + 16 <= n; c += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                             PackQuotients(quotient(LoadSums(sums + c)), quotient(LoadSums(sums + c + 8))));
    }
    DivideBody(out + c, sums + c, n - c, divide);
}

// A block's 12 bytes as byte shuffles of the two halves of its window: a pick past 15 gets its
// top bit set for the first half (which gives 0), one below 16 for the second.
BLENDROWS_TARGET void PickWide(uint8_t* out, const uint8_t* src, const int32_t* base, const uint8_t* picks,
                               int blocks) {
    // Pick 5 becomes 0x75, which takes byte 5 of the first half, and 0xF5, which gives 0 from the
    // second. Pick 20 becomes 0x84, which gives 0, and 4, which takes byte 4 of the second half.
    const __m128i toFirst = _mm_set1_epi8(0x70), toSecond = _mm_set1_epi8(16);
    for (int k = 0; k < blocks; ++k) {
        if (base[k] < 0) continue;
        // All 32 bytes from the base are loaded, whichever are picked, so the source has to be
        // readable that far.
        const uint8_t* window = src + base[k];
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window)),
                      second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16)),
                      order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picks + 16 * k));
        // Sixteen bytes are stored though the block owns twelve. The last four land on the next
        // block, which overwrites them as long as the blocks run upwards, and the output needs
        // four spare bytes after the last block.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12 * k),
                         _mm_or_si128(_mm_shuffle_epi8(first, _mm_adds_epu8(order, toFirst)),
                                      _mm_shuffle_epi8(second, _mm_sub_epi8(order, toSecond))));
    }
}

// Two blocks of pairs a step, one in each 128-bit lane: the picks as in PickWide, each pair of
// bytes one multiply-add of unsigned bytes by signed weights, the quotient in 16-bit lanes.
BLENDROWS_TARGET inline __m256i LoadLanes(const uint8_t* low, const uint8_t* high) {
    // The byte shuffle can't cross a 128-bit lane, so each block's window half has to sit in its
    // own lane.
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

BLENDROWS_TARGET inline __m256i ShortQuotients(__m256i sums, __m256i multiplier, __m128i shift) {
    // The high half of the product already amounts to a shift by 16, so `shift` holds only the
    // remainder. ShortQuotient starts its shift at 16, which keeps that from going negative.
    return _mm256_srl_epi16(_mm256_mulhi_epu16(sums, multiplier), shift);
}

// The quotients of blocks k and k + 1, in order, one block in each lane. The plan's fields are
// held here: the stores into 16-bit sums could otherwise alias them and reload them every step.
struct WidePairs {
    const int32_t* base;
    const uint8_t* picks;
    const int8_t* weights;
    __m256i toFirst, toSecond, multiplier;
    __m128i shift;
    BLENDROWS_TARGET explicit WidePairs(const PairBlocks& p)
        : base(p.base), picks(p.picks), weights(p.weights), toFirst(_mm256_set1_epi8(0x70)),
          toSecond(_mm256_set1_epi8(16)),
          multiplier(_mm256_set1_epi16(static_cast<int16_t>(p.divide.multiplier))),
          shift(_mm_cvtsi32_si128(p.divide.shift - 16)) {}
    BLENDROWS_TARGET __m256i operator()(const uint8_t* src, int k) const {
        // Bases are used without a test for negative ones, and 32 bytes are read from each, so
        // every block of a pair plan needs a real window.
        const uint8_t *a = src + base[k], *b = src + base[k + 1];
        const __m256i first = LoadLanes(a, b), second = LoadLanes(a + 16, b + 16),
                      order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picks + 16 * k));
        const __m256i bytes = _mm256_or_si256(_mm256_shuffle_epi8(first, _mm256_adds_epu8(order, toFirst)),
                                              _mm256_shuffle_epi8(second, _mm256_sub_epi8(order, toSecond)));
        // The sum of each pair saturates as a signed 16-bit number. Weights totalling 128 reach at
        // most 255 * 128 = 32640, but 129 could reach 32895, which would clip here and not in the
        // scalar version.
        const __m256i sums = _mm256_maddubs_epi16(
            bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 16 * k)));
        return ShortQuotients(sums, multiplier, shift);
    }
};

BLENDROWS_TARGET void PairsWide(uint8_t* out, const uint8_t* src, const PairBlocks& plan) {
    const WidePairs quotients(plan);
    int k = 0;
    // Two blocks fill the two lanes, so an odd last block is left to PairsBody.
    for (; k + 2 <= plan.blocks; k += 2) {
        const __m256i q = quotients(src, k);
        // Each lane's 8 quotients packed to its low 8 bytes; the two lanes' halves side by side.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k), _mm256_castsi256_si128(packed));
    }
    PairsBody(out, src, plan, k);
}

BLENDROWS_TARGET void PairsIntoWide(uint16_t* first, uint32_t wa, uint16_t* second, uint32_t wb,
                                    const uint8_t* src, const PairBlocks& plan) {
    const WidePairs quotients(plan);
    const __m256i weightA = _mm256_set1_epi16(static_cast<int16_t>(wa)),
                  weightB = _mm256_set1_epi16(static_cast<int16_t>(wb));
    const int blocks = plan.blocks;
    int k = 0;
    for (; k + 2 <= blocks; k += 2) {
        const __m256i q = quotients(src, k);
        auto* a = reinterpret_cast<__m256i*>(first + 8 * k);
        // Keeps the low 16 bits of the product and adds with wrapping, the same arithmetic as the
        // scalar body's cast to uint16_t.
        _mm256_storeu_si256(a, _mm256_add_epi16(_mm256_loadu_si256(a), _mm256_mullo_epi16(q, weightA)));
        if (wb) {
            auto* b = reinterpret_cast<__m256i*>(second + 8 * k);
            _mm256_storeu_si256(b, _mm256_add_epi16(_mm256_loadu_si256(b), _mm256_mullo_epi16(q, weightB)));
        }
    }
    PairsIntoBody(first, wa, second, wb, src, plan, k);
}

BLENDROWS_TARGET void AccumulateShortWide(uint16_t* sums, const uint8_t* g, uint32_t w, int n) {
    const __m256i weight = _mm256_set1_epi16(static_cast<int16_t>(w));
    int c = 0;
    for (; c + 32 <= n; c += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + c));
        auto* s = reinterpret_cast<__m256i*>(sums + c);
        // The 32 bytes are widened into two vectors of 16 sums, which is why the second half is
        // stored at s + 1.
        const __m256i low = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)),
                      high = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1));
        _mm256_storeu_si256(s, _mm256_add_epi16(_mm256_loadu_si256(s), _mm256_mullo_epi16(low, weight)));
        _mm256_storeu_si256(s + 1,
                            _mm256_add_epi16(_mm256_loadu_si256(s + 1), _mm256_mullo_epi16(high, weight)));
    }
    AccumulateShortBody(sums + c, g + c, w, n - c);
}

BLENDROWS_TARGET void DivideShortWide(uint8_t* out, uint16_t* sums, int n, const ShortQuotient& divide) {
    const __m256i multiplier = _mm256_set1_epi16(static_cast<int16_t>(divide.multiplier));
    const __m128i shift = _mm_cvtsi32_si128(divide.shift - 16);
    int c = 0;
    for (; c + 32 <= n; c += 32) {
        auto* s = reinterpret_cast<__m256i*>(sums + c);
        const __m256i low = ShortQuotients(_mm256_loadu_si256(s), multiplier, shift),
                      high = ShortQuotients(_mm256_loadu_si256(s + 1), multiplier, shift);
        // The pack interleaves the lanes of low and high, and 0xD8 puts the bytes back in order,
        // as in PackQuotients.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
        // Both vectors are cleared only after their quotients were taken, to match what
        // DivideShortBody does for the tail.
        _mm256_storeu_si256(s, _mm256_setzero_si256());
        _mm256_storeu_si256(s + 1, _mm256_setzero_si256());
    }
    DivideShortBody(out + c, sums + c, n - c, divide);
}

// Same positions as kBaseline, including the null for two-byte pixels.
const Kernels kWide = {UniformWide,
                       {MergeWide<kByteAdd>, MergeWide<kByteSubtract>, MergeWide<kByteAnd>,
                        MergeWide<kByteOr>, MergeWide<kByteXor>},
                       {PixelsWide<1>, nullptr, PixelsWide<3>, PixelsWide<4>},
                       InterpolateWide,
                       InterpolateEachWide,
                       AccumulateWide,
                       AccumulateUniformWide,
                       DivideWide,
                       PickWide,
                       PairsWide,
                       PairsIntoWide,
                       AccumulateShortWide,
                       DivideShortWide};
#endif

} // namespace

// Finds the smallest shift with 2^shift above 255 d (d - 1) and rounds 2^shift / d up. The
// rounding adds less than 1/d to any quotient of x up to 255 d, so truncation stays right. For d =
// 3 the bound is 1530, the shift 11 and the multiplier 683; 764 gives 254 and 765 gives 255.
ByteQuotient::ByteQuotient(uint32_t d) : divisor(d), multiplier(0), shift(0), exact(false) {
    // Refused divisors leave `exact` false and the multiplier 0, which would turn every quotient
    // into 0, so `exact` has to be checked before use. The upper limit keeps the multiplier within
    // 32 bits and the product within 64.
    if (d == 0 || d > (1u << 22)) return;
    const uint64_t bound = 255 * uint64_t{d} * (d - 1);
    while ((uint64_t{1} << shift) <= bound)
        ++shift;
    multiplier = static_cast<uint32_t>(((uint64_t{1} << shift) + d - 1) / d);
    exact = true;
}

ShortQuotient::ShortQuotient(uint32_t d) : divisor(d), multiplier(0), shift(16), exact(false) {
    // The largest dividend, 255 d, has to fit a 16-bit sum, so d is at most 257. A divisor of 1 is
    // out because its multiplier at shift 16 would be 65536.
    if (d < 2 || 255 * uint64_t{d} > 0xFFFF) return;
    const uint64_t bound = 255 * uint64_t{d} * (d - 1);
    while ((uint64_t{1} << shift) <= bound)
        ++shift;
    const uint64_t m = ((uint64_t{1} << shift) + d - 1) / d;
    // Some divisors within the range still need a 17-bit multiplier: d = 255 takes shift 24 and
    // 65794, so it is refused and `exact` stays false.
    if (m > 0xFFFF) return;
    multiplier = static_cast<uint32_t>(m);
    exact = true;
}

const Kernels& Baseline() {
    return kBaseline;
}

// Returns null where the vector build was not compiled or the processor lacks AVX2 or FMA, so the
// result has to be tested. The processor is asked only on the first call.
const Kernels* Wide() {
#ifdef BLENDROWS_WIDE
    static const bool present = [] {
        __builtin_cpu_init(); // may run before the constructors that would have done it
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    }();
    return present ? &kWide : nullptr;
#else
    return nullptr;
#endif
}

const Kernels& Best() {
    // Chosen on the first call and kept, so later calls return the same table.
    static const Kernels& best = Wide() ? *Wide() : Baseline();
    return best;
}

} // namespace blendrows
