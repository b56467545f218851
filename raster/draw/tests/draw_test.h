// Helpers of the drawing tests: blank images, pixel reads and fresh contexts.
#pragma once

#include "raster_test.h"

#include "rasterop.h"
#include "rconvert.h"

#include <cstring>
#include <random>
#include <string>

inline ImagePtr Blank(int type, int width, int height, uint8_t value = 0) {
    return MakeImage(type, width, height, value);
}

inline uint8_t At(const RasterImage* image, int x, int y, int byte = 0) {
    const uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
    switch (image->bitsPerPixel) {
    case 1:
        return row[x / 8] >> (7 - x % 8) & 1;
    case 4:
        return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
    default:
        return row[static_cast<ptrdiff_t>(x) * (image->bitsPerPixel / 8) + byte];
    }
}

// Columns of row y whose first byte is not `background`.
inline std::string RowMarks(const RasterImage* image, int y, uint8_t background = 0) {
    std::string s;
    for (int x = 0; x < image->width; ++x)
        s += At(image, x, y) != background ? '#' : '.';
    return s;
}

// Pixels whose first byte is not 0.
inline int Painted(const RasterImage* image) {
    int n = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            n += At(image, x, y) != 0;
    return n;
}

inline ContextPtr Context() {
    return ContextPtr(DrawContextCreate());
}

inline std::string GoldenPath(const std::string& name) {
    return std::string(RASTER_DRAW_GOLDEN_DIR) + "/" + name;
}

// Two images drawn alike: `plain`, and `masked`, whose mask of full opacity (which paints as no
// mask does) sends drawing down its pixel-by-pixel paths, so the two must come out the same.
// `masked` is null when its mask cannot be had.
struct MaskedTwins {
    ImagePtr plain, masked, holes;
    MaskedTwins(int type, int width, int height)
        : plain(Blank(type, width, height)), masked(Blank(type, width, height)) {
        AlphaMask* mask = AlphaMaskCreate(width, height);
        if (!mask) {
            masked = nullptr;
            return;
        }
        AlphaMaskFill(mask, 255);
        RasterImageSetMask(masked.get(), mask);
    }
    // The same random bytes in both images: a background on which every blend shows.
    void RandomBackground(std::mt19937& rng) {
        for (uint32_t i = 0; i < plain->pixelBytes; ++i)
            plain->pixels[i] = masked->pixels[i] = static_cast<uint8_t>(rng());
    }
    // Random bits: the clip of many holes that Clip puts on both.
    void RandomHoles(std::mt19937& rng) {
        holes = Blank(RIMG_BITS1, plain->width, plain->height);
        for (uint32_t i = 0; i < holes->pixelBytes; ++i)
            holes->pixels[i] = static_cast<uint8_t>(rng());
    }
    // The clip of holes put on both images, or taken off them.
    void Clip(bool on) {
        for (RasterImage* image : {plain.get(), masked.get()}) {
            if (on)
                RasterImageSetRegion(image, ClipRegionFromBits(holes.get()));
            else
                ClipRegionFree(RasterImageSetRegion(image, nullptr));
        }
    }
};

struct BrushDeleter {
    void operator()(RasterBrush* b) const { RasterBrushFree(b); }
};
using BrushPtr = std::unique_ptr<RasterBrush, BrushDeleter>;
