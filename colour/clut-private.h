// The colour lookup-table record, the table file's constants and the keystream, for the
// library's own files and its tests (which write table files).
#pragma once

#include "clut.h"

#include <cstddef>
#include <cstdint>

namespace clut {

constexpr int kHeaderSize = 128;
constexpr uint8_t kSignature0 = 0x5A;
constexpr uint8_t kSignature1 = 0xC7;
// Start of the keystream that scrambles every table file (1 .. 2^31 - 2).
constexpr uint32_t kKeySeed = 0x2B7E1516u;
// Grid data beyond this is refused (-8): 256^3 nodes of four outputs.
constexpr uint64_t kMaxDataBytes = uint64_t(1) << 26;

// Park-Miller minimal standard generator; each byte is combined with the low 8 bits of the
// next state. One keystream runs through the header, the node tables and the data.
class KeyStream {
  public:
    void Apply(uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            bytes[i] ^= static_cast<uint8_t>(Next() & 0xFF);
    }

  private:
    uint32_t Next() {
        // Schrage's method: 16807 * state mod (2^31 - 1) without overflow.
        int32_t s = static_cast<int32_t>(state_);
        int32_t hi = s / 127773, lo = s % 127773;
        int32_t t = 16807 * lo - 2836 * hi;
        if (t <= 0) t += 2147483647;
        state_ = static_cast<uint32_t>(t);
        return state_;
    }
    uint32_t state_ = kKeySeed;
};

struct Axis {
    int points = 0;               // grid points, 2..256 (256 for 1-D tables and one-input grids)
    bool hasNodes = false;        // grid with more than one input
    uint8_t nodes[256] = {};      // input value of each grid point: 0, strictly rising, 255
    uint32_t stride = 0;          // bytes from one point to the next along this axis
    uint32_t offsets[256] = {};   // by input value: cell index * stride
    uint16_t fractions[256] = {}; // by input value: position within its cell, 0..256
    uint8_t curve[256] = {};      // input curve
};

} // namespace clut

struct ColorLookupTable {
    int version = 0;
    int inputs = 0, outputs = 0;
    int inputSpace = 0, outputSpace = 0;
    int grid = 0; // 1: a grid; 0: one 256-byte table per channel
    clut::Axis axes[4];
    uint8_t outputCurves[4][256] = {};
    uint8_t* data = nullptr;
    uint64_t dataBytes = 0;
};

// The load with its error code; on success *table holds the new table.
int ColorLookupTableLoadStatus(const char* name, ColorLookupTable** table);
// Live memory blocks of the library (tables and their data).
int ColorLookupTableLiveBlocks();
