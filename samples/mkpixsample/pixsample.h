// pixwright's sample image: a small landscape in RGB (sky, sun, hills and a lake), drawn pixel by
// pixel so that the file is the same on every machine.
#pragma once

#include "raster.h"

constexpr int kPixSampleWidth = 240;
constexpr int kPixSampleHeight = 160;
constexpr int kPixSampleResolution = 3779528; // 96 pixels per inch, in pixels per kilometre

// A new image (free with RipImageFree); null when out of memory.
RasterImage* MakePixSample();
// Writes it as a raster image file → true on success.
bool WritePixSampleFile(const char* path);
