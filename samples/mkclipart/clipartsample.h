// The sample clip-art picture: a landscape of filled and outlined shapes written through the KVX
// writer device, and the same landscape followed by a grid of small shapes for pictures of a
// given size (the benchmarks').
#pragma once

#include <cstdint>

class UdxFront;

// Internal units of the picture: 254 to a thousandth of an inch.
constexpr int32_t kClipartWidth = 254 * 4000;  // 4 inches
constexpr int32_t kClipartHeight = 254 * 3000; // 3 inches

// The landscape, then `extraShapes` small shapes over it → 0 or the device's first failure.
int DrawClipart(UdxFront* device, int extraShapes);
// Writes the picture to a file (aside, then in place) → 0 or the failure.
int WriteClipartFile(const char* path, int extraShapes);
// The number of drawing instructions of the landscape alone.
int ClipartBaseShapes();
