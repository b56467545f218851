// The weighted copy of byte rows, the inner loop of every translucent and masked copy: each
// destination byte moves toward its source byte by weight / 255 of the difference, truncated
// toward zero. The loops are plain C++ compiled twice, for the baseline processor and for one
// with 256-bit integer vectors; the wider set is taken when the processor has it.
#pragma once

#include <cstdint>

namespace blendrows {

// d + (t - d) x w / 255 truncated toward zero, in 16-bit lanes: d (255 - w) + t w stays below
// 2^16, truncation toward zero of a negative share is the ceiling of the quotient, and x / 255
// is the high half of x x 0x8081 shifted by 7 for every 16-bit x.
inline uint8_t BlendByte(uint16_t d, uint16_t t, uint16_t w) {
    uint16_t y = static_cast<uint16_t>(d * static_cast<uint16_t>(255 - w) + t * w);
    y = static_cast<uint16_t>(y + (t < d ? 254 : 0));
    return static_cast<uint8_t>(static_cast<uint16_t>((uint32_t{y} * 0x8081u) >> 16) >> 7);
}

struct Kernels {
    // `bytes` bytes, all under one weight 0-255.
    void (*uniform)(uint8_t* d, const uint8_t* t, int bytes, int weight);
    // Pixels of 1, 3 and 4 bytes, each under its own weight byte (index: bytes a pixel - 1).
    void (*perPixel[4])(uint8_t* d, const uint8_t* t, int pixels, const uint8_t* weights);
};

const Kernels& Baseline();
// The 256-bit set, or null when the processor (or the compiler) has none.
const Kernels* Wide();
// The widest set the processor runs.
const Kernels& Best();

} // namespace blendrows
