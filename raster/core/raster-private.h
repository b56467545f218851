// What only the raster library's own modules share: little-endian words of region rows and the
// 64-bit size arithmetic of images, masks and regions.
#pragma once

#include "raster.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace raster_detail {

// Zero-filled blocks of the process heap, for records the Windows side frees the same way.
void* HeapZeroed(size_t bytes);
void HeapRelease(void* block);

// Frees the octree's node and counting blocks kept for the next quantiser.
void DropSpareNodeBlocks();
// Frees the cell table kept for the next inverse colour map.
void DropSpareCellLists();

inline int32_t LoadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreI32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}
inline uint16_t LoadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void StoreU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// A product of sizes as a block size: -1 when a factor is negative or the block would pass
// kRasterMaxBlock.
inline int64_t BlockSize(int64_t a, int64_t b, int64_t c = 1) {
    if (a < 0 || b < 0 || c < 0) return -1;
    if (a == 0 || b == 0 || c == 0) return 0;
    const int64_t limit = static_cast<int64_t>(kRasterMaxBlock);
    if (a > limit / b) return -1;
    const int64_t ab = a * b;
    if (ab > limit / c) return -1;
    return ab * c;
}

// A device coordinate worked out in 64 bits, brought back into the 32-bit range (a figure far
// outside the image stays outside it).
inline int32_t ClampToInt(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A double brought into the 32-bit range (NaN gives 0): no conversion of an out-of-range double
// is left undefined.
inline int32_t SaturateToInt(double v) {
    if (!(v == v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Frees a raster block when it goes out of scope.
struct RasterBlockDeleter {
    void operator()(void* block) const { RasterFree(block); }
};
template <class T> using RasterBlockPtr = std::unique_ptr<T, RasterBlockDeleter>;

} // namespace raster_detail
