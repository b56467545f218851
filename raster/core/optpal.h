// Colour reduction: palettes of at most n colours that represent an image, by median cut or
// popularity over a 5-bit-per-channel histogram, or by an octree with leaf merging. The
// quantisers read 24-bit RGB rows through a row reader; other image types become RGB first.
#pragma once

#include "raster.h"

#include <cstdint>

enum OptimizedPaletteMethod {
    kPaletteMedianCut = 0,
    kPaletteOctree = 1,
    kPalettePopularity = 2,
};

struct PixelRowReader {
    int32_t width;
    int32_t height;
    int32_t stride;
    bool (*seek)(PixelRowReader* reader, int x, int y);
    const uint8_t* (*nextRow)(PixelRowReader* reader);
    bool (*finish)(PixelRowReader* reader);
    RasterImage* image;
    const uint8_t* position;
};

// A reader over an image's rows from row 0 upwards; its seek succeeds for RGB images only.
PixelRowReader PixelRowReaderFor(RasterImage* image);
bool ReaderSeekRgb(PixelRowReader* reader, int x, int y);
const uint8_t* ReaderNextRow(PixelRowReader* reader);
bool ReaderFinish(PixelRowReader* reader);

// A new palette for the image: quantised images get a custom palette of at most n entries;
// 1-bit images the grey ramp; indexed images with fewer than n entries a copy of theirs.
RasterPalette* RasterOptimizedPalette(RasterImage* image, int method, int n);
RasterPalette* OptimizedPaletteFromReader(PixelRowReader* reader, int method, int n);

// Each writes at most n entries (blue, green, red) and returns how many: 0 when none.
int MedianCutPalette(PixelRowReader* reader, uint8_t* entries, int n);
int PopularityPalette(PixelRowReader* reader, uint8_t* entries, int n);
int OctantTreePalette(PixelRowReader* reader, uint8_t* entries, int n);
