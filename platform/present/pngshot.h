// The presenter's PNG writer of 0x00RRGGBB pixels (rows top down), the PNG name that goes with a
// screenshot's BMP name, and the presenter's picture beside the BMP $SUITE_SCREENSHOT names.
#pragma once

#include <cstdint>
#include <string>

namespace standin {

bool WritePixelsPng(const uint32_t* pixels, int width, int height, const std::string& hostPath);
// "shot.bmp" -> "shot.png"; a name without an extension gets ".png" added.
std::string PngNameOf(const std::string& bmpPath);
// Nothing when $SUITE_SCREENSHOT is not set.
void WriteScreenshotPng(const uint32_t* pixels, int width, int height);

} // namespace standin
