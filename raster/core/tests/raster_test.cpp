/*
 * Resets shared state around each raster test, builds images, palettes and colours for the tests,
 * and compares an image with a stored golden file. Both comparisons first flatten the image into
 * tightly packed bytes, last row in memory first, so row padding takes no part. One keeps its
 * golden as a PNG, the other as hex text. With SUITE_UPDATE_GOLDEN set, whatever its value, they
 * write the file and return without comparing, so such a run proves nothing about the pixels.
 */
#include "raster_test.h"

#include "config.h"
#include "loadstr.h"

#include "win32/win32.h"

#include <png.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

void RasterTest::SetUp() {
    // The handle outlives a test, so later tests reuse it. If loading fails, the assertion leaves
    // SetUp at once and the resets below don't run.
    if (!LibResourceModule) {
        LibResourceModule = LoadLibraryA("CLRSTRINGS.DLL");
        ASSERT_NE(LibResourceModule, nullptr);
    }
    standin::ResetFailures();
    ConfigReset();
}

// A test that stops at an ASSERT after arming an allocation failure would otherwise leave it armed
// for whatever runs next.
void RasterTest::TearDown() {
    standin::ResetFailures();
}

ImagePtr MakeImage(int type, int width, int height, uint8_t pattern) {
    ImagePtr image(RasterImageCreate(type, width, height, 0, 0));
    if (image) RasterImageFill(image.get(), pattern);
    return image;
}

PalettePtr MakePalette(const std::vector<std::array<uint8_t, 3>>& colours) {
    PalettePtr palette(RasterPaletteCreate(kPaletteCustomColors, static_cast<int>(colours.size())));
    for (size_t i = 0; palette && i < colours.size(); ++i)
        RasterPaletteSetEntry(palette.get(), static_cast<int>(i), colours[i][0], colours[i][1],
                              colours[i][2]);
    return palette;
}

ColorRecord Rgb(int red, int green, int blue) {
    ColorRecord c{};
    ClrMakeRgb(&c, red, green, blue);
    return c;
}

ColorRecord Grey(int level) {
    ColorRecord c{};
    ClrMake(&c, kModelGrey, level);
    return c;
}

ColorRecord Cmyk(int c, int m, int y, int k) {
    ColorRecord r{};
    ClrMake(&r, kModelCmyk255, c, m, y, k);
    return r;
}

// Depths up to 8 bits give one byte per pixel, holding the raw value and not a palette colour. The
// leftmost pixel sits in the highest bits: at 1 bit, x = 10 reads bit 5 of byte 1; at 4 bits, 0xA3
// gives 10, then 3.
std::vector<uint8_t> UnpackedPixels(const RasterImage* image, int* channels) {
    const int bits = image->bitsPerPixel;
    *channels = bits <= 8 ? 1 : bits / 8;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(image->width) * image->height * *channels);
    for (int y = image->height - 1; y >= 0; --y) {
        const uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
        for (int x = 0; x < image->width; ++x) {
            if (bits == 1)
                out.push_back(static_cast<uint8_t>(row[x / 8] >> (7 - x % 8) & 1));
            else if (bits == 4)
                out.push_back(static_cast<uint8_t>(x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4));
            else
                out.insert(out.end(), row + x * *channels, row + (x + 1) * *channels);
        }
    }
    return out;
}

void ExpectGolden(const std::string& path, const RasterImage* image) {
    ASSERT_TRUE(image && image->pixels);
    int channels = 0;
    const std::vector<uint8_t> got = UnpackedPixels(image, &channels);
    const png_uint_32 format = channels == 1   ? PNG_FORMAT_GRAY
                               : channels == 3 ? PNG_FORMAT_BGR
                                               : PNG_FORMAT_RGBA;
    if (std::getenv("SUITE_UPDATE_GOLDEN")) {
        png_image out{};
        out.version = PNG_IMAGE_VERSION;
        out.width = static_cast<png_uint_32>(image->width);
        out.height = static_cast<png_uint_32>(image->height);
        out.format = format;
        ASSERT_TRUE(png_image_write_to_file(&out, path.c_str(), 0, got.data(), 0, nullptr)) << path;
        return;
    }
    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&in, path.c_str())) << "missing " << path;
    // Reading the header filled in the file's own format. It must be replaced before
    // PNG_IMAGE_SIZE, which sizes the buffer from it, and libpng then converts to the layout of
    // `got`.
    in.format = format;
    std::vector<uint8_t> want(PNG_IMAGE_SIZE(in));
    ASSERT_TRUE(png_image_finish_read(&in, nullptr, want.data(), 0, nullptr)) << path;
    // Equal dimensions in the same format make `want` as long as `got`, so the loop below can
    // index both.
    ASSERT_EQ(in.width, static_cast<png_uint_32>(image->width)) << path;
    ASSERT_EQ(in.height, static_cast<png_uint_32>(image->height)) << path;
    size_t differ = 0, first = got.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << path << ": first difference at byte " << first << " of the unpacked pixels";
}

void ExpectGoldenHex(const std::string& path, const RasterImage* image) {
    ASSERT_TRUE(image && image->pixels);
    int channels = 0;
    const std::vector<uint8_t> got = UnpackedPixels(image, &channels);
    const size_t perRow = static_cast<size_t>(image->width) * channels;
    std::string text;
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < got.size(); ++i) {
        text += kDigits[got[i] >> 4];
        text += kDigits[got[i] & 15];
        text += (i + 1) % perRow == 0 ? '\n' : ' ';
    }
    if (std::getenv("SUITE_UPDATE_GOLDEN")) {
        std::ofstream(path) << text;
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing " << path;
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (want == text) return;
    size_t line = 1;
    for (size_t i = 0; i < text.size() && i < want.size() && text[i] == want[i]; ++i)
        line += text[i] == '\n';
    ADD_FAILURE() << path << ": differs from line " << line << " (top row first):\n" << text;
}
