// The plain row converters and per-pair drivers: 1- and 4-bit rows at any offset, index tables,
// nearest colours, nibble remapping and the CMYK drivers over the colour model's rows.
#include "raster_test.h"

#include "convert-private.h"

#include "clrcms.h"

#include <random>

namespace {

using namespace raster_detail;
using RowConvTest = RasterTest;

ImagePtr Indexed(const std::vector<std::array<uint8_t, 3>>& colours, int width, int height, int bits,
                 uint8_t fill = 0) {
    PalettePtr palette = MakePalette(colours);
    ImagePtr image(RasterImageCreateIndexed(palette.release(), width, height, bits, 1, 0, 0));
    if (image) RasterImageFill(image.get(), fill);
    return image;
}

int Index(const RasterImage* image, int x, int y) {
    const uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
    return image->bitsPerPixel == 1   ? ReadBit(row, x)
           : image->bitsPerPixel == 4 ? ReadNibble(row, x)
                                      : row[x];
}

void SetIndex(RasterImage* image, int x, int y, int v) {
    uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
    if (image->bitsPerPixel == 1)
        WriteBits(row, x, 1, [&](int) { return v != 0; });
    else if (image->bitsPerPixel == 4)
        WriteNibbles(row + x / 2, x % 2 ? 4 : 0, 1, [&](int) { return v; });
    else
        row[x] = static_cast<uint8_t>(v);
}

TEST_F(RowConvTest, BitAndNibbleWritersKeepTheirNeighbours) {
    struct Case {
        int first, width;
        uint8_t before0, before1, after0, after1;
    } cases[] = {
        {0, 8, 0x00, 0x00, 0xFF, 0x00},  {3, 2, 0x00, 0x00, 0x18, 0x00}, {6, 4, 0x81, 0x7E, 0x83, 0xFE},
        {5, 11, 0x00, 0x00, 0x07, 0xFF}, {9, 3, 0xAA, 0x00, 0xAA, 0x70},
    };
    for (const Case& c : cases) {
        uint8_t row[3] = {c.before0, c.before1, 0x5A};
        WriteBits(row, c.first, c.width, [](int) { return true; });
        EXPECT_EQ(row[0], c.after0) << c.first << "+" << c.width;
        EXPECT_EQ(row[1], c.after1) << c.first << "+" << c.width;
        EXPECT_EQ(row[2], 0x5A);
    }
    uint8_t nibbles[3] = {0x12, 0x34, 0x56};
    WriteNibbles(nibbles, 4, 2, [](int j) { return 10 + j; });
    EXPECT_EQ(nibbles[0], 0x1A);
    EXPECT_EQ(nibbles[1], 0xB4);
    EXPECT_EQ(nibbles[2], 0x56);
}

TEST_F(RowConvTest, IndexedSourcesIntoColourAndGrey) {
    // A (white, black) 1-bit palette: clear bits are white.
    ImagePtr bits = Indexed({{255, 255, 255}, {0, 0, 0}}, 10, 1, 1, 0x0F);
    ImagePtr rgb = MakeImage(RIMG_RGB24, 10, 1);
    ASSERT_EQ(ConvertIndexedToRgb(nullptr, rgb.get(), 0, 0, bits.get(), 0, 0, 10, 1), 1);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(rgb->pixels[3 * x], x % 8 < 4 ? 255 : 0) << x;
    // A 4-bit source from an odd x starts with a low nibble; grey is the entry's luminance.
    ImagePtr nibbles = Indexed({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}}, 4, 1, 4);
    nibbles->pixels[0] = 0x01;
    nibbles->pixels[1] = 0x23;
    ImagePtr grey = MakeImage(RIMG_GREY8, 3, 1);
    ASSERT_EQ(ConvertIndexedToGrey(nullptr, grey.get(), 0, 0, nibbles.get(), 1, 0, 3, 1), 1);
    EXPECT_EQ(grey->pixels[0], 30);
    EXPECT_EQ(grey->pixels[1], 60);
    EXPECT_EQ(grey->pixels[2], 10);
    // Indices beyond the palette read black.
    nibbles->pixels[0] = 0xF0;
    ASSERT_EQ(ConvertIndexedToRgb(nullptr, rgb.get(), 0, 0, nibbles.get(), 0, 0, 1, 1), 1);
    EXPECT_EQ(rgb->pixels[0] | rgb->pixels[1] | rgb->pixels[2], 0);
}

TEST_F(RowConvTest, NearestColourIntoIndexedImages) {
    // Two equal entries: the distance to entry 1 is never smaller, so every bit is 0.
    ImagePtr twins = Indexed({{90, 90, 90}, {90, 90, 90}}, 16, 2, 1, 0xFF);
    ImagePtr rgb = MakeImage(RIMG_RGB24, 16, 2, 0xC8);
    ASSERT_EQ(ConvertRgbToIndexedNearest(nullptr, twins.get(), 0, 0, rgb.get(), 0, 0, 16, 2), 1);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(Index(twins.get(), x, 1), 0);
    // A one-entry palette clears the bits.
    ImagePtr one = Indexed({{9, 9, 9}}, 8, 1, 1, 0xFF);
    ASSERT_EQ(ConvertRgbToIndexedNearest(nullptr, one.get(), 2, 0, rgb.get(), 0, 0, 3, 1), 1);
    EXPECT_EQ(one->pixels[0], 0xC7);

    // An 8-bit palette without an inverse map gets one only for the conversion.
    ImagePtr eight = Indexed({{0, 0, 0}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}}, 4, 1, 8);
    ImagePtr colours = MakeImage(RIMG_RGB24, 4, 1);
    const uint8_t bgr[] = {0, 0, 190, 0, 210, 0, 180, 0, 0, 5, 5, 5};
    std::memcpy(colours->pixels, bgr, sizeof bgr);
    ASSERT_EQ(ConvertRgbToIndexedNearest(nullptr, eight.get(), 0, 0, colours.get(), 0, 0, 4, 1), 1);
    EXPECT_EQ(std::vector<uint8_t>(eight->pixels, eight->pixels + 4), (std::vector<uint8_t>{1, 2, 3, 0}));
    EXPECT_EQ(eight->palette->inverseMap, nullptr);
    // A 4-bit rectangle from an odd x keeps the high nibble of its first byte, one ending at an
    // even x the low nibble of its last byte.
    ImagePtr four = Indexed({{0, 0, 0}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}}, 4, 1, 4, 0xFF);
    ASSERT_EQ(ConvertRgbToIndexedNearest(nullptr, four.get(), 1, 0, colours.get(), 0, 0, 2, 1), 1);
    EXPECT_EQ(four->pixels[0], 0xF1);
    EXPECT_EQ(four->pixels[1], 0x2F);
}

// The first of the nearest entries by a full search.
int FirstNearest(const RasterPalette* palette, const uint8_t* bgr) {
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < palette->count; ++i) {
        const uint8_t* e = palette->entries + 3 * i;
        const int db = e[0] - bgr[0], dg = e[1] - bgr[1], dr = e[2] - bgr[2];
        if (db * db + dg * dg + dr * dr < bestDistance) {
            bestDistance = db * db + dg * dg + dr * dr;
            best = i;
        }
    }
    return best;
}

TEST_F(RowConvTest, NearestRowsLookUpAgainWhereTheColourChanges) {
    // 256 entries, so that the cells' lists soon need more of the map's memory. Rows of pixels
    // in fours: a colour, the same again, its neighbour in the same cell, the colour again.
    std::mt19937 rng(77);
    std::vector<std::array<uint8_t, 3>> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    const int width = 400;
    ImagePtr rgb = MakeImage(RIMG_RGB24, width, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < width; x += 4) {
            const uint32_t c = rng();
            for (int k = 0; k < 4; ++k) {
                uint8_t* p = rgb->pixels + y * rgb->stride + 3 * (x + k);
                p[0] = static_cast<uint8_t>(k == 2 ? c ^ 1 : c);
                p[1] = static_cast<uint8_t>(c >> 8);
                p[2] = static_cast<uint8_t>(c >> 16);
            }
        }
    ImagePtr eight = Indexed(colours, width, 2, 8);
    ASSERT_EQ(ConvertRgbToIndexedNearest(nullptr, eight.get(), 0, 0, rgb.get(), 0, 0, width, 2), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(Index(eight.get(), x, y),
                      FirstNearest(eight->palette, rgb->pixels + y * rgb->stride + 3 * x))
                << x << "," << y;

    // A cell that cannot be built gives 0, and the same colour next to it tries again.
    ImagePtr again = Indexed(colours, width, 1, 8);
    ASSERT_TRUE(RasterPaletteAttachInverseMap(again->palette, 1));
    ImagePtr pairs = MakeImage(RIMG_RGB24, width, 1);
    for (int x = 0; x < width; x += 2) {
        const uint32_t c = rng();
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 3; ++i)
                pairs->pixels[3 * (x + k) + i] = static_cast<uint8_t>(c >> (8 * i));
    }
    standin::FailAllocation(1);
    ASSERT_EQ(ConvertRgbToIndexedNearest(nullptr, again.get(), 0, 0, pairs.get(), 0, 0, width, 1), 1);
    std::vector<int> wrong;
    for (int x = 0; x < width; ++x)
        if (Index(again.get(), x, 0) != FirstNearest(again->palette, pairs->pixels + 3 * x))
            wrong.push_back(x);
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0] % 2, 0);
    EXPECT_EQ(Index(again.get(), wrong[0], 0), 0);
}

TEST_F(RowConvTest, OneBitLoops) {
    ImagePtr src = Indexed({{0, 0, 0}, {255, 255, 255}}, 12, 1, 1);
    src->pixels[0] = 0xA5;
    src->pixels[1] = 0x30;
    struct Case {
        int zeroTo, oneTo;
        uint8_t first, second;
    } cases[] = {{0, 1, 0xD2, 0x98}, {1, 0, 0xAD, 0x60}, {1, 1, 0xFF, 0xF8}, {0, 0, 0x80, 0x00}};
    for (const Case& c : cases) {
        ImagePtr dst = Indexed({{0, 0, 0}, {255, 255, 255}}, 16, 1, 1, 0x00);
        dst->pixels[0] = 0x80;
        const RowsRect r = RowsRectOf(dst.get(), 1, 0, src.get(), 0, 0, 12, 1);
        ASSERT_EQ(RowsBits1ToBits1(nullptr, r, c.zeroTo, c.oneTo), 1);
        EXPECT_EQ(dst->pixels[0], c.first) << c.zeroTo << c.oneTo;
        EXPECT_EQ(dst->pixels[1], c.second) << c.zeroTo << c.oneTo;
    }
    // Into nibbles: the first value for clear bits, the second for set bits.
    ImagePtr four = Indexed({{0, 0, 0}, {255, 255, 255}}, 4, 1, 4, 0);
    ASSERT_EQ(RowsBits1ToNibbles(nullptr, RowsRectOf(four.get(), 0, 0, src.get(), 0, 0, 4, 1), 3, 12), 1);
    EXPECT_EQ(four->pixels[0], 0xC3);
    EXPECT_EQ(four->pixels[1], 0xC3);
    // Nibbles into bits from an odd x: the low nibble first, then the high nibble of the next.
    ImagePtr nibbles = Indexed({{0, 0, 0}, {255, 255, 255}}, 4, 1, 4);
    nibbles->pixels[0] = 0x01;
    nibbles->pixels[1] = 0x00;
    const uint8_t table[16] = {0, 1};
    ImagePtr bits = Indexed({{0, 0, 0}, {255, 255, 255}}, 8, 1, 1, 0);
    ASSERT_EQ(RowsNibblesToBits1(nullptr, RowsRectOf(bits.get(), 0, 0, nibbles.get(), 1, 0, 2, 1), table), 1);
    EXPECT_EQ(bits->pixels[0], 0x80);
}

TEST_F(RowConvTest, NibbleRemapping) {
    std::vector<std::array<uint8_t, 3>> colours, reversed;
    for (int i = 0; i < 16; ++i)
        colours.push_back(
            {static_cast<uint8_t>(16 * i), static_cast<uint8_t>(3 * i), static_cast<uint8_t>(200 - i)});
    reversed.assign(colours.rbegin(), colours.rend());
    ImagePtr src = Indexed(colours, 16, 1, 4);
    for (int x = 0; x < 16; ++x)
        SetIndex(src.get(), x, 0, x);
    for (int dx : {0, 1})
        for (int sx : {0, 1}) {
            ImagePtr dst = Indexed(reversed, 16, 1, 4, 0xEE);
            ASSERT_EQ(RowsNibblesRemap(nullptr, RowsRectOf(dst.get(), dx, 0, src.get(), sx, 0, 13, 1),
                                       dst->palette, src->palette),
                      1);
            for (int x = 0; x < 16; ++x) {
                const int want = x < dx || x >= dx + 13 ? 14 : 15 - (sx + x - dx);
                EXPECT_EQ(Index(dst.get(), x, 0), want) << dx << sx << " x " << x;
            }
        }
}

TEST_F(RowConvTest, CmykDriversGoThroughTheColourModel) {
    ImagePtr cmyk = MakeImage(RIMG_CMYK32, 5, 2);
    for (int i = 0; i < 40; ++i)
        cmyk->pixels[i % 20 + (i / 20) * cmyk->stride] = static_cast<uint8_t>(37 * i);
    ImagePtr rgb = MakeImage(RIMG_RGB24, 5, 2);
    ImagePtr grey = MakeImage(RIMG_GREY8, 5, 2);
    ASSERT_EQ(ConvertCmykToRgb(nullptr, rgb.get(), 0, 0, cmyk.get(), 0, 0, 5, 2), 1);
    ASSERT_EQ(ConvertCmykToGrey(nullptr, grey.get(), 0, 0, cmyk.get(), 0, 0, 5, 2), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) {
            uint8_t want[4] = {};
            CmsRowsCmykToRgb(nullptr, want, cmyk->pixels + y * cmyk->stride + 4 * x, 1, 1);
            const uint8_t* got = rgb->pixels + y * rgb->stride + 3 * x;
            EXPECT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(want, want + 3));
            EXPECT_EQ(grey->pixels[y * grey->stride + x], (6 * want[1] + 3 * want[2] + want[0]) / 10);
        }
    // Back: grey and RGB rows into CMYK match the colour model's conversion of the same colours.
    ImagePtr fromGrey = MakeImage(RIMG_CMYK32, 5, 2);
    ASSERT_EQ(ConvertGreyToCmyk(nullptr, fromGrey.get(), 0, 0, grey.get(), 0, 0, 5, 2), 1);
    uint8_t g[4] = {grey->pixels[3], grey->pixels[3], grey->pixels[3], 0}, want[4];
    CmsRowsRgbToCmyk(nullptr, want, g, 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(fromGrey->pixels + 12, fromGrey->pixels + 16),
              std::vector<uint8_t>(want, want + 4));
    standin::FailAllocation(1);
    EXPECT_EQ(ConvertRgbToCmyk(nullptr, fromGrey.get(), 0, 0, rgb.get(), 0, 0, 5, 2), 0);
}

} // namespace
