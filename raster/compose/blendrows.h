// The inner byte loops of compositing and smooth scaling: the weighted copy of every
// translucent and masked copy (each destination byte moves toward its source byte by
// weight / 255 of the difference, truncated toward zero), the opaque byte-wise merges (saturating
// add and subtract, and, or, xor), the interpolation between two rows and the byte picks that
// gather scaled rows. The loops are plain C++ compiled twice, for the baseline processor and for
// one with 256-bit vectors (where the quotients are worked out in single floats and the picks are
// byte shuffles); the wider set is taken when the processor has it.
#pragma once

#include <cstdint>

namespace blendrows {

// x / d for 0 <= x <= 255 d (every average and interpolation of bytes with weights summing
// to d) as a multiply and a shift, exact where `exact` holds. With m = ceil(2^s / d) and
// x = q d + r, x m / 2^s = q + r / d + x (m d - 2^s) / (d 2^s); since m d - 2^s <= d - 1 the
// floor stays q when 255 d (d - 1) < 2^s. For d up to 2^22 then m < 2^32 and the product fits in
// 64 bits, so it vectorises as a 32 x 32-bit multiply.
struct ByteQuotient {
    using Numerator = uint32_t;
    uint32_t divisor;
    uint32_t multiplier;
    int shift;
    bool exact;
    explicit ByteQuotient(uint32_t d);
    uint32_t operator()(uint32_t x) const {
        return static_cast<uint32_t>((uint64_t{x} * uint64_t{multiplier}) >> shift);
    }
};

// x / d for 0 <= x <= 255 d in 16-bit lanes: the high half of x m, shifted by shift - 16. The
// bound of ByteQuotient holds for any shift past it, so the smallest shift of at least 16 that
// keeps m below 2^16 is exact; small divisors only (255 d must fit 16 bits).
struct ShortQuotient {
    uint32_t divisor;
    uint32_t multiplier;
    int shift;
    bool exact;
    explicit ShortQuotient(uint32_t d);
    uint32_t operator()(uint32_t x) const { return (x * multiplier) >> shift; }
};

// Weighted pairs of bytes of a row: for each block k, 8 quotients, i-th (p[2 i] w[2 i] + p[2 i + 1]
// w[2 i + 1]) / divisor, where p[n] is byte picks[16 k + n] (0-31) of the 32 at src + base[k] and
// w[n] is weights[16 k + n]; every pair of weights (each below 128) adds up to the divisor.
struct PairBlocks {
    const int32_t* base;
    const uint8_t* picks;
    const int8_t* weights;
    int blocks;
    ShortQuotient divide;
};

// The division itself, for divisors past the quotient's range; numerators in 64 bits.
struct PlainQuotient {
    using Numerator = uint64_t;
    uint64_t divisor;
    uint64_t operator()(uint64_t x) const { return x / divisor; }
};

// Calls body(divide) with the quotient for d when exact, else with the division. Numerators
// are computed in the chosen divide's Numerator type.
template <class Body> void WithByteQuotient(uint32_t d, Body body) {
    const ByteQuotient q(d);
    if (q.exact)
        body(q);
    else
        body(PlainQuotient{d});
}

// d + (t - d) x w / 255 truncated toward zero, in 16-bit lanes: d (255 - w) + t w stays below
// 2^16, truncation toward zero of a negative share is the ceiling of the quotient, and x / 255
// is the high half of x x 0x8081 shifted by 7 for every 16-bit x.
inline uint8_t BlendByte(uint16_t d, uint16_t t, uint16_t w) {
    uint16_t y = static_cast<uint16_t>(d * static_cast<uint16_t>(255 - w) + t * w);
    y = static_cast<uint16_t>(y + (t < d ? 254 : 0));
    return static_cast<uint8_t>(static_cast<uint16_t>((uint32_t{y} * 0x8081u) >> 16) >> 7);
}

// The opaque merges that act on each byte alone, as the index of their kernel.
enum ByteMerge { kByteAdd, kByteSubtract, kByteAnd, kByteOr, kByteXor, kByteMerges };

struct Kernels {
    // `bytes` bytes, all under one weight 0-255.
    void (*uniform)(uint8_t* d, const uint8_t* t, int bytes, int weight);
    // d = d merged with s for `bytes` bytes: min(255, d + s), max(0, d - s), d & s, d | s, d ^ s.
    void (*merge[kByteMerges])(uint8_t* d, const uint8_t* s, int bytes);
    // Pixels of 1, 3 and 4 bytes, each under its own weight byte (index: bytes a pixel - 1).
    void (*perPixel[4])(uint8_t* d, const uint8_t* t, int pixels, const uint8_t* weights);
    // out = (a wa + b wb) / divisor for `bytes` bytes, with wa + wb = divisor of an exact
    // quotient.
    void (*interpolate)(uint8_t* out, const uint8_t* a, const uint8_t* b, int bytes, uint32_t wa, uint32_t wb,
                        const ByteQuotient& divide);
    // The same with a weight for b a byte: out = (a (divisor - wb) + b wb) / divisor.
    void (*interpolateEach)(uint8_t* out, const uint8_t* a, const uint8_t* b, int bytes, const uint32_t* wb,
                            const ByteQuotient& divide);
    // sums += g w for `bytes` bytes, a weight a byte.
    void (*accumulate)(uint32_t* sums, const uint8_t* g, const uint32_t* w, int bytes);
    // sums += g w for `bytes` bytes under one weight.
    void (*accumulateUniform)(uint32_t* sums, const uint8_t* g, uint32_t w, int bytes);
    // out = sums / divisor for `bytes` bytes, every sum at most 255 x divisor.
    void (*divide)(uint8_t* out, const uint32_t* sums, int bytes, const ByteQuotient& divide);
    // For each block k with base[k] >= 0: the 12 bytes at out + 12 k are bytes picks[16 k + i]
    // (0-31) of the 32 at src + base[k]. May write up to 4 bytes past a block's 12.
    void (*pick)(uint8_t* out, const uint8_t* src, const int32_t* base, const uint8_t* picks, int blocks);
    // out = the pairs' quotients, 8 bytes a block.
    void (*pairs)(uint8_t* out, const uint8_t* src, const PairBlocks& plan);
    // The pairs' quotients q summed up under two weights: first += q wa, second += q wb (left
    // alone when wb is 0); 8 sums a block.
    void (*pairsInto)(uint16_t* first, uint32_t wa, uint16_t* second, uint32_t wb, const uint8_t* src,
                      const PairBlocks& plan);
    // sums += g w for `bytes` bytes, 16-bit sums under one weight.
    void (*accumulateShort)(uint16_t* sums, const uint8_t* g, uint32_t w, int bytes);
    // out = sums / divisor for `bytes` bytes, every sum at most 255 x divisor; the sums restart at 0.
    void (*divideShort)(uint8_t* out, uint16_t* sums, int bytes, const ShortQuotient& divide);
};

const Kernels& Baseline();
// The 256-bit set, or null when the processor (or the compiler) has none.
const Kernels* Wide();
// The widest set the processor runs.
const Kernels& Best();

} // namespace blendrows
