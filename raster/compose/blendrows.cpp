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
#define BLENDROWS_INLINE inline __attribute__((always_inline))
#else
#define BLENDROWS_INLINE inline
#endif

BLENDROWS_INLINE void UniformBody(uint8_t* d, const uint8_t* t, int n, int w) {
    const uint16_t weight = static_cast<uint16_t>(w);
    for (int j = 0; j < n; ++j)
        d[j] = BlendByte(d[j], t[j], weight);
}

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
                if constexpr (N == 4) p[3] = v;
            }
            WeightedBody(d + N * first, t + N * first, pixels * N, spread);
        }
    }
}

BLENDROWS_INLINE void InterpolateBody(uint8_t* out, const uint8_t* a, const uint8_t* b, int n, uint32_t wa,
                                      uint32_t wb, const ByteQuotient& divide) {
    const uint32_t multiplier = divide.multiplier;
    const int shift = divide.shift;
    for (int c = 0; c < n; ++c)
        out[c] = static_cast<uint8_t>((uint64_t{a[c] * wa + b[c] * wb} * multiplier) >> shift);
}

BLENDROWS_INLINE void InterpolateEachBody(uint8_t* out, const uint8_t* a, const uint8_t* b, int n,
                                          const uint32_t* wb, const ByteQuotient& divide) {
    const uint32_t whole = divide.divisor, multiplier = divide.multiplier;
    const int shift = divide.shift;
    for (int c = 0; c < n; ++c)
        out[c] =
            static_cast<uint8_t>((uint64_t{a[c] * (whole - wb[c]) + b[c] * wb[c]} * multiplier) >> shift);
}

BLENDROWS_INLINE void AccumulateBody(uint32_t* sums, const uint8_t* g, const uint32_t* w, int n) {
    for (int c = 0; c < n; ++c)
        sums[c] += g[c] * w[c];
}

BLENDROWS_INLINE void AccumulateUniformBody(uint32_t* sums, const uint8_t* g, uint32_t w, int n) {
    for (int c = 0; c < n; ++c)
        sums[c] += g[c] * w;
}

BLENDROWS_INLINE void DivideBody(uint8_t* out, const uint32_t* sums, int n, const ByteQuotient& divide) {
    const uint32_t multiplier = divide.multiplier;
    const int shift = divide.shift;
    for (int c = 0; c < n; ++c)
        out[c] = static_cast<uint8_t>((uint64_t{sums[c]} * multiplier) >> shift);
}

void Uniform(uint8_t* d, const uint8_t* t, int n, int w) {
    UniformBody(d, t, n, w);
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

const Kernels kBaseline = {
    Uniform,
    {Merge<kByteAdd>, Merge<kByteSubtract>, Merge<kByteAnd>, Merge<kByteOr>, Merge<kByteXor>},
    {Pixels<1>, nullptr, Pixels<3>, Pixels<4>},
    Interpolate,
    InterpolateEach,
    Accumulate,
    AccumulateUniform,
    Divide};

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BLENDROWS_WIDE 1
#define BLENDROWS_TARGET __attribute__((target("avx2")))

BLENDROWS_TARGET void UniformWide(uint8_t* d, const uint8_t* t, int n, int w) {
    UniformBody(d, t, n, w);
}
// The saturating merges as the processor's saturating byte instructions, 32 bytes at a time;
// the others vectorise as they stand.
template <ByteMerge M> BLENDROWS_TARGET void MergeWide(uint8_t* d, const uint8_t* s, int n) {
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

BLENDROWS_TARGET void InterpolateWide(uint8_t* out, const uint8_t* a, const uint8_t* b, int n, uint32_t wa,
                                      uint32_t wb, const ByteQuotient& divide) {
    InterpolateBody(out, a, b, n, wa, wb, divide);
}

BLENDROWS_TARGET void InterpolateEachWide(uint8_t* out, const uint8_t* a, const uint8_t* b, int n,
                                          const uint32_t* wb, const ByteQuotient& divide) {
    InterpolateEachBody(out, a, b, n, wb, divide);
}

BLENDROWS_TARGET void AccumulateWide(uint32_t* sums, const uint8_t* g, const uint32_t* w, int n) {
    AccumulateBody(sums, g, w, n);
}

BLENDROWS_TARGET void AccumulateUniformWide(uint32_t* sums, const uint8_t* g, uint32_t w, int n) {
    AccumulateUniformBody(sums, g, w, n);
}

BLENDROWS_TARGET void DivideWide(uint8_t* out, const uint32_t* sums, int n, const ByteQuotient& divide) {
    DivideBody(out, sums, n, divide);
}

const Kernels kWide = {UniformWide,
                       {MergeWide<kByteAdd>, MergeWide<kByteSubtract>, MergeWide<kByteAnd>,
                        MergeWide<kByteOr>, MergeWide<kByteXor>},
                       {PixelsWide<1>, nullptr, PixelsWide<3>, PixelsWide<4>},
                       InterpolateWide,
                       InterpolateEachWide,
                       AccumulateWide,
                       AccumulateUniformWide,
                       DivideWide};
#endif

} // namespace

ByteQuotient::ByteQuotient(uint32_t d) : divisor(d), multiplier(0), shift(0), exact(false) {
    if (d == 0 || d > (1u << 22)) return;
    const uint64_t bound = 255 * uint64_t{d} * (d - 1);
    while ((uint64_t{1} << shift) <= bound)
        ++shift;
    multiplier = static_cast<uint32_t>(((uint64_t{1} << shift) + d - 1) / d);
    exact = true;
}

const Kernels& Baseline() {
    return kBaseline;
}

const Kernels* Wide() {
#ifdef BLENDROWS_WIDE
    static const bool present = [] {
        __builtin_cpu_init(); // may run before the constructors that would have done it
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return present ? &kWide : nullptr;
#else
    return nullptr;
#endif
}

const Kernels& Best() {
    static const Kernels& best = Wide() ? *Wide() : Baseline();
    return best;
}

} // namespace blendrows
