// Shared helpers of the raster library's tests: a fixture that clears injected failures, and
// small builders of images and palettes.
#pragma once

#include "raster.h"
#include "rdraw.h"

#include "win32/standin.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

// Clears injected failures; the colour model's texts come from its test string library and no
// configuration is installed, so colour conversions are the plain ones.
class RasterTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

struct ImageDeleter {
    void operator()(RasterImage* image) const { RasterImageFree(image); }
};
using ImagePtr = std::unique_ptr<RasterImage, ImageDeleter>;

struct PaletteDeleter {
    void operator()(RasterPalette* palette) const { RasterPaletteFree(palette); }
};
using PalettePtr = std::unique_ptr<RasterPalette, PaletteDeleter>;

struct ContextDeleter {
    void operator()(DrawContext* context) const { DrawContextFree(context); }
};
using ContextPtr = std::unique_ptr<DrawContext, ContextDeleter>;

// An image whose pixels are first set to a fill pattern, so that no test relies on zeroed memory.
ImagePtr MakeImage(int type, int width, int height, uint8_t pattern = 0xA5);
// A custom palette of the given (red, green, blue) colours.
PalettePtr MakePalette(const std::vector<std::array<uint8_t, 3>>& colours);
ColorRecord Rgb(int red, int green, int blue);
ColorRecord Grey(int level);
ColorRecord Cmyk(int c, int m, int y, int k);

// The image's pixels as one byte a pixel (indices of 1-, 4- and 8-bit images, grey levels) or
// as their bytes (blue, green, red; CMYK), top row first.
std::vector<uint8_t> UnpackedPixels(const RasterImage* image, int* channels);
// Compares the image with the PNG fixture at path (its unpacked pixels as grey, BGR or four
// raw channels); with SUITE_UPDATE_GOLDEN set, writes the fixture instead.
void ExpectGolden(const std::string& path, const RasterImage* image);
// The same against a text fixture: one line per row, top row first, two hex digits per byte.
void ExpectGoldenHex(const std::string& path, const RasterImage* image);
