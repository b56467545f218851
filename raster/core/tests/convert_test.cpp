// RasterConvert: the checks, the route each pair of types and each dither mode takes (seen in
// its output), the fallback to the copy operation, progress across the CMYK routes, and every
// route on a 256 x 256 gradient against a golden image.
#include "raster_test.h"

#include "convert-private.h"
#include "rasterop.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace raster_detail;
using ConvertTest = RasterTest;

// Row 0 is the first row in memory. Depths other than 1 and 4 bits yield the single byte at column
// x, so this suits images of up to 8 bits and not RGB24.
int Index(const RasterImage* image, int x, int y) {
    const uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
    return image->bitsPerPixel == 1   ? ReadBit(row, x)
           : image->bitsPerPixel == 4 ? ReadNibble(row, x)
                                      : row[x];
}

// Copies the whole pixel block, so unused bits and padding at the row ends take part in a
// comparison. Two images compared this way must have started from the same fill.
std::vector<uint8_t> Bytes(const RasterImage* image) {
    return std::vector<uint8_t>(image->pixels, image->pixels + image->pixelBytes);
}

// release() empties the caller's PalettePtr on the call, so a test that needs the record
// afterwards takes the raw pointer first, as IndexedSources does. A failed creation comes back as
// null, unfilled.
ImagePtr WithPalette(PalettePtr palette, int width, int height, int bits, uint8_t fill = 0x3C) {
    ImagePtr image(RasterImageCreateIndexed(palette.release(), width, height, bits, 1, 0, 0));
    if (image) RasterImageFill(image.get(), fill);
    return image;
}

ContextPtr WithMode(int mode) {
    ContextPtr context(DrawContextCreate());
    DrawContextSetDither(context.get(), mode);
    return context;
}

TEST_F(ConvertTest, RectanglesAreChecked) {
    ImagePtr src = MakeImage(RIMG_RGB24, 4, 4);
    ImagePtr dst = MakeImage(RIMG_GREY8, 4, 4, 0x11);
    // Arguments run destination x, y, source x, y, then width and height. An empty rectangle at
    // the far corner passes, since 4 + 0 does not exceed 4, while 1 + 4 in the next call does.
    EXPECT_EQ(RasterConvert(nullptr, dst.get(), 4, 4, src.get(), 4, 4, 0, 0), 1);
    EXPECT_EQ(RasterConvert(nullptr, dst.get(), 1, 0, src.get(), 0, 0, 4, 1), 0);
    EXPECT_EQ(RasterConvert(nullptr, dst.get(), 0, 0, src.get(), 0, 1, 1, 4), 0);
    EXPECT_EQ(RasterConvert(nullptr, dst.get(), -1, 0, src.get(), 0, 0, 1, 1), 0);
    EXPECT_EQ(RasterConvert(nullptr, dst.get(), 0, 0, src.get(), 0, 0, -1, 1), 0);
    EXPECT_EQ(RasterConvert(nullptr, nullptr, 0, 0, src.get(), 0, 0, 1, 1), 0);
    EXPECT_EQ(RasterConvert(nullptr, dst.get(), 0, 0, nullptr, 0, 0, 1, 1), 0);
    // Neither the refused calls nor the empty one wrote a byte. The full 4 x 4 call that follows
    // succeeds on the same pair, so the zeros above come from the arguments and not from a pair
    // without a converter.
    EXPECT_EQ(Bytes(dst.get()), std::vector<uint8_t>(dst->pixelBytes, 0x11));
    EXPECT_EQ(RasterConvert(nullptr, dst.get(), 0, 0, src.get(), 0, 0, 4, 4), 1);
}

TEST_F(ConvertTest, AnIndexedImageWithoutEntriesIsRefused) {
    PalettePtr palette = MakePalette({{1, 2, 3}});
    ImagePtr empty = WithPalette(std::move(palette), 4, 1, 8);
    // The count is cleared after creation, which leaves an 8-bit image whose palette offers
    // nothing to match against or look up.
    empty->palette->count = 0;
    ImagePtr rgb = MakeImage(RIMG_RGB24, 4, 1);
    for (int mode = 1; mode <= 6; ++mode) {
        ContextPtr context = WithMode(mode);
        EXPECT_EQ(RasterConvert(context.get(), empty.get(), 0, 0, rgb.get(), 0, 0, 4, 1), 0) << mode;
        EXPECT_EQ(RasterConvert(context.get(), rgb.get(), 0, 0, empty.get(), 0, 0, 4, 1), 0) << mode;
    }
    EXPECT_EQ(InverseColorMapNew(0), nullptr);
}

TEST_F(ConvertTest, RgbIntoBitsByMode) {
    ImagePtr src = MakeImage(RIMG_RGB24, 20, 9);
    for (uint32_t i = 0; i < src->pixelBytes; ++i)
        src->pixels[i] = static_cast<uint8_t>(i * 29);
    // Mode 1 gives the copy operation's result.
    ImagePtr copied = MakeImage(RIMG_BITS1, 20, 9), converted = MakeImage(RIMG_BITS1, 20, 9);
    RasterRect dr, sr;
    // RasterRect holds inclusive edges with top as the higher row: left 0, top 8, right 19, bottom
    // 0 is 20 x 9 pixels, the same area that RasterConvert gets as position and size.
    RasterRectSet(&dr, 0, 8, 19, 0);
    RasterRectSet(&sr, 0, 8, 19, 0);
    ASSERT_EQ(RasterOpCopy(nullptr, copied.get(), &dr, src.get(), &sr, 0), 1);
    ContextPtr nearest = WithMode(1);
    ASSERT_EQ(RasterConvert(nearest.get(), converted.get(), 0, 0, src.get(), 0, 0, 20, 9), 1);
    EXPECT_EQ(Bytes(converted.get()), Bytes(copied.get()));
    // Modes 3 and 6 take the same matrix.
    ImagePtr three = MakeImage(RIMG_BITS1, 20, 9), six = MakeImage(RIMG_BITS1, 20, 9);
    ContextPtr m3 = WithMode(3), m6 = WithMode(6);
    ASSERT_EQ(RasterConvert(m3.get(), three.get(), 0, 0, src.get(), 0, 0, 20, 9), 1);
    ASSERT_EQ(RasterConvert(m6.get(), six.get(), 0, 0, src.get(), 0, 0, 20, 9), 1);
    EXPECT_EQ(Bytes(three.get()), Bytes(six.get()));
    // Without this, modes 3 and 6 would also agree if both had fallen back to the copy.
    EXPECT_NE(Bytes(three.get()), Bytes(copied.get()));
    // The matrix counts from the rectangle's first pixel, the bits start at dx mod 8.
    ImagePtr offset = MakeImage(RIMG_BITS1, 30, 9, 0);
    // Column 10 is bit 2 of byte 1, so the output starts inside a byte. It must equal column 0 of
    // the image converted at dx = 0; a matrix counted from the image's own column 0 would begin
    // ten columns further on.
    ASSERT_EQ(RasterConvert(m3.get(), offset.get(), 10, 0, src.get(), 0, 0, 20, 9), 1);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ(Index(offset.get(), x, y), x < 10 ? 0 : Index(three.get(), x - 10, y)) << x << "," << y;
}

TEST_F(ConvertTest, RgbIntoFourBitPalettes) {
    ImagePtr src = MakeImage(RIMG_RGB24, 9, 5);
    for (uint32_t i = 0; i < src->pixelBytes; ++i)
        src->pixels[i] = static_cast<uint8_t>(i * 53);
    ContextPtr diffusion = WithMode(2);
    // A 16-entry palette that is not the standard one: no dithering converter, the copy's result.
    std::vector<std::array<uint8_t, 3>> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back({static_cast<uint8_t>(17 * i), static_cast<uint8_t>(255 - 17 * i), 60});
    ImagePtr custom = WithPalette(MakePalette(colours), 9, 5, 4);
    ImagePtr copied = WithPalette(MakePalette(colours), 9, 5, 4);
    RasterRect r;
    RasterRectSet(&r, 0, 4, 8, 0);
    // The copy's return value is kept and compared instead of being taken as 1: the fallback has
    // to pass on the result as well as the pixels.
    const int copy = RasterOpCopy(nullptr, copied.get(), &r, src.get(), &r, 0);
    EXPECT_EQ(RasterConvert(diffusion.get(), custom.get(), 0, 0, src.get(), 0, 0, 9, 5), copy);
    EXPECT_EQ(Bytes(custom.get()), Bytes(copied.get()));
    // The standard 16 colours: error diffusion, the same as the converter on its own.
    ImagePtr standard = MakeImage(RIMG_STD16, 9, 5, 0);
    ImagePtr direct = MakeImage(RIMG_STD16, 9, 5, 0);
    ASSERT_EQ(RasterConvert(diffusion.get(), standard.get(), 0, 0, src.get(), 0, 0, 9, 5), 1);
    int16_t* line = ErrorLineCreate(9);
    ASSERT_EQ(DiffuseRgbToStd16(nullptr, nullptr, line, 9, 5, direct->pixels, direct->stride, direct->palette,
                                0, src->pixels, src->stride, nullptr, 0, 0),
              1);
    RasterFree(line);
    EXPECT_EQ(Bytes(standard.get()), Bytes(direct.get()));
    // An odd dx starts at a low nibble: the pixel before the rectangle is kept.
    ImagePtr odd = MakeImage(RIMG_STD16, 10, 1, 0x77);
    ContextPtr ordered = WithMode(3);
    ImagePtr white = MakeImage(RIMG_RGB24, 3, 1, 0xFF);
    // Columns 3 to 5 are written: the low nibble of byte 1 and both nibbles of byte 2. White is
    // index 15, so 0x77 becomes 0x7F, then 0xFF, and byte 3 stays.
    ASSERT_EQ(RasterConvert(ordered.get(), odd.get(), 3, 0, white.get(), 0, 0, 3, 1), 1);
    EXPECT_EQ(odd->pixels[1], 0x7F);
    EXPECT_EQ(odd->pixels[2], 0xFF);
    EXPECT_EQ(odd->pixels[3], 0x77);
}

TEST_F(ConvertTest, IndexedSources) {
    // 4-bit into 1 bit: only nearest colour; luminance 1280 exactly is light.
    PalettePtr palette = MakePalette({{0, 0, 0}, {0, 200, 80}, {0, 213, 0}, {255, 255, 255}});
    ASSERT_EQ(6 * 200 + 80, 1280);
    ImagePtr four = WithPalette(std::move(palette), 4, 1, 4);
    four->pixels[0] = 0x01;
    four->pixels[1] = 0x23;
    ImagePtr bits = MakeImage(RIMG_BITS1, 4, 1, 0xAA);
    ContextPtr diffusion = WithMode(2);
    // Mode 2 has no route for this pair: the call returns 0, and the fill 0xAA shows that the
    // destination was left alone.
    EXPECT_EQ(RasterConvert(diffusion.get(), bits.get(), 0, 0, four.get(), 0, 0, 4, 1), 0);
    EXPECT_EQ(bits->pixels[0], 0xAA);
    ContextPtr nearest = WithMode(1);
    ASSERT_EQ(RasterConvert(nearest.get(), bits.get(), 0, 0, four.get(), 0, 0, 4, 1), 1);
    EXPECT_EQ(bits->pixels[0] >> 4, 0x5); // 0, light, 6 x 213 = 1278 dark, white

    // One palette record on both sides: every index maps to its own entry, or to an earlier
    // entry of the same colour, whatever the mode.
    PalettePtr shared = MakePalette({{10, 20, 30}, {40, 50, 60}, {10, 20, 30}, {70, 80, 90}});
    RasterPalette* record = shared.get();
    ImagePtr a = WithPalette(std::move(shared), 4, 1, 8);
    for (int i = 0; i < 4; ++i)
        a->pixels[i] = static_cast<uint8_t>(i);
    // b is created on the record that a already uses, so the palettes are the same object and not
    // just equal in content. The flag marks the record as foreign on b's side.
    ImagePtr b(RasterImageCreateIndexed(record, 4, 1, 8, 1, 0, 0));
    b->flags |= kImageForeignPalette;
    ContextPtr ordered = WithMode(3);
    ASSERT_EQ(RasterConvert(ordered.get(), b.get(), 0, 0, a.get(), 0, 0, 4, 1), 1);
    // Index 2 has the colour of index 0 and so becomes 0, the first match, while 0, 1 and 3 stay.
    // The ordered mode of the context leaves no trace in the result.
    EXPECT_EQ(std::vector<uint8_t>(b->pixels, b->pixels + 4), (std::vector<uint8_t>{0, 1, 0, 3}));
    // 8-bit into a 4-bit palette other than the standard one, mode 3: no converter.
    ImagePtr custom4 = WithPalette(MakePalette({{0, 0, 0}, {9, 9, 9}}), 4, 1, 4);
    EXPECT_EQ(RasterConvert(ordered.get(), custom4.get(), 0, 0, a.get(), 0, 0, 4, 1), 0);
    ContextPtr pattern = WithMode(4);
    ImagePtr std236 = MakeImage(RIMG_STD236, 4, 1);
    EXPECT_EQ(RasterConvert(pattern.get(), std236.get(), 0, 0, a.get(), 0, 0, 4, 1), 0);
}

struct Report {
    unsigned position, total;
};

int Record(unsigned position, unsigned total, void* data) {
    static_cast<std::vector<Report>*>(data)->push_back({position, total});
    return 1;
}

TEST_F(ConvertTest, CmykRoutesSplitTheProgress) {
    ImagePtr cmyk = MakeImage(RIMG_CMYK32, 8, 40);
    for (int grey : {1, 0}) {
        std::vector<Report> reports;
        ContextPtr context = WithMode(2);
        context->progress = Record;
        context->progressData = &reports;
        ImagePtr dst = grey ? MakeImage(RIMG_BITS1, 8, 40) : MakeImage(RIMG_STD236, 8, 40);
        ASSERT_EQ(RasterConvert(context.get(), dst.get(), 0, 0, cmyk.get(), 0, 0, 8, 40), 1);
        EXPECT_EQ(context->progress, &Record); // restored
        ASSERT_GE(reports.size(), 40u);
        // The first step's 20 reports end at its share of the range.
        const Report& half = reports[19];
        // Cross-multiplied to stay in whole numbers: the first step ends at 3/5 of the total on
        // the way to 1 bit and at 1/2 on the way to the 236 colours. With a total of 100 that
        // would be position 60 or 50.
        EXPECT_EQ(half.position * (grey ? 5 : 2), half.total * (grey ? 3 : 1))
            << half.position << "/" << half.total;
        EXPECT_EQ(reports.back().position, reports.back().total);
    }
}

// ---- every route on a gradient ----

constexpr int kSide = 256;

ImagePtr GradientRgb() {
    ImagePtr image = MakeImage(RIMG_RGB24, kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Bytes are stored blue, green, red. Red follows x, green follows y and blue falls
            // along the diagonal; (x + y) / 2 reaches 255 at most, so no value wraps.
            uint8_t* p = image->pixels + y * image->stride + 3 * x;
            p[0] = static_cast<uint8_t>(255 - (x + y) / 2);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x);
        }
    return image;
}

ImagePtr GradientSource(const std::string& kind) {
    if (kind == "rgb") return GradientRgb();
    if (kind == "grey") {
        ImagePtr image = MakeImage(RIMG_GREY8, kSide, kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                image->pixels[y * image->stride + x] = static_cast<uint8_t>((x + y) / 2);
        return image;
    }
    if (kind == "cmyk") {
        ImagePtr image = MakeImage(RIMG_CMYK32, kSide, kSide);
        ImagePtr rgb = GradientRgb();
        // This source is itself the output of the RGB to CMYK route, so a change in that route
        // alters the pictures with a cmyk source as well as rgb_cmyk.
        RasterConvert(nullptr, image.get(), 0, 0, rgb.get(), 0, 0, kSide, kSide);
        return image;
    }
    if (kind == "bits") {
        ImagePtr image = MakeImage(RIMG_BITS1, kSide, kSide);
        // Bit 3 of x ^ y flips after 8 pixels in either direction, which gives a checkerboard of 8
        // x 8 squares.
        for (int y = 0; y < kSide; ++y)
            WriteBits(image->pixels + y * image->stride, 0, kSide, [&](int x) { return ((x ^ y) >> 3) & 1; });
        return image;
    }
    std::vector<std::array<uint8_t, 3>> colours;
    const int count = kind == "idx8" ? 256 : 16;
    // The first two components are the high and low hex digit of the index times 17, so no two
    // entries share a colour; the third wraps. Entry 18 is 17, 34 and 666 mod 256 = 154.
    for (int i = 0; i < count; ++i)
        colours.push_back({static_cast<uint8_t>(17 * (i / 16)), static_cast<uint8_t>(17 * (i % 16)),
                           static_cast<uint8_t>(i * 37)});
    ImagePtr image = WithPalette(MakePalette(colours), kSide, kSide, count == 256 ? 8 : 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // With 256 entries each index fills one 16 x 16 tile: x = 100, y = 50 gives 6 * 16 + 3
            // = 99. With 16 entries there are stripes 16 pixels wide that move on by one index
            // after 64 rows.
            const int index = count == 256 ? (x / 16) * 16 + y / 16 : (x / 16 + y / 64) % 16;
            uint8_t* row = image->pixels + y * image->stride;
            if (count == 256)
                row[x] = static_cast<uint8_t>(index);
            else
                WriteNibbles(row + x / 2, x % 2 ? 4 : 0, 1, [&](int) { return index; });
        }
    return image;
}

ImagePtr GradientDestination(const std::string& kind) {
    if (kind == "rgb") return MakeImage(RIMG_RGB24, kSide, kSide);
    if (kind == "cmyk") return MakeImage(RIMG_CMYK32, kSide, kSide);
    if (kind == "grey") return MakeImage(RIMG_GREY8, kSide, kSide);
    if (kind == "bits") return MakeImage(RIMG_BITS1, kSide, kSide);
    if (kind == "std236") return MakeImage(RIMG_STD236, kSide, kSide);
    if (kind == "std16") return MakeImage(RIMG_STD16, kSide, kSide);
    // A palette of 27 cube colours and five greys, or 16 colours of its own.
    std::vector<std::array<uint8_t, 3>> colours;
    if (kind == "pal8") {
        // i is read as three base-3 digits, and the digits 0, 1, 2 become 0, 127, 255; the added 1
        // lifts 254 to 255. Entry 23 has the digits 2, 1, 2 and so is 255, 127, 255.
        for (int i = 0; i < 27; ++i)
            colours.push_back({static_cast<uint8_t>(127 * (i / 9) + (i / 9 == 2)),
                               static_cast<uint8_t>(127 * (i / 3 % 3) + (i / 3 % 3 == 2)),
                               static_cast<uint8_t>(127 * (i % 3) + (i % 3 == 2))});
        for (int g : {40, 80, 170, 210, 230})
            colours.push_back({static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g)});
        return WithPalette(MakePalette(colours), kSide, kSide, 8);
    }
    for (int i = 0; i < 16; ++i)
        colours.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 9),
                           static_cast<uint8_t>((i * 70) & 255)});
    return WithPalette(MakePalette(colours), kSide, kSide, 4);
}

TEST_F(ConvertTest, EveryRouteMatchesItsGoldenImage) {
    struct Case {
        const char* source;
        const char* destination;
        int mode;
    } cases[] = {
        {"rgb", "cmyk", 3},    {"rgb", "bits", 2},    {"rgb", "bits", 3},    {"rgb", "bits", 4},
        {"rgb", "bits", 5},    {"rgb", "std236", 1},  {"rgb", "std236", 2},  {"rgb", "std236", 3},
        {"rgb", "std236", 6},  {"rgb", "std16", 1},   {"rgb", "std16", 2},   {"rgb", "std16", 3},
        {"rgb", "std16", 6},   {"rgb", "pal8", 1},    {"rgb", "pal8", 2},    {"rgb", "pal8", 3},
        {"rgb", "pal4", 1},    {"cmyk", "rgb", 3},    {"cmyk", "grey", 3},   {"cmyk", "bits", 2},
        {"cmyk", "std236", 2}, {"grey", "cmyk", 3},   {"grey", "bits", 2},   {"grey", "bits", 3},
        {"grey", "bits", 5},   {"grey", "std236", 1}, {"grey", "std236", 2}, {"grey", "std236", 3},
        {"grey", "std16", 2},  {"grey", "std16", 3},  {"grey", "std16", 6},  {"grey", "pal8", 1},
        {"grey", "pal8", 2},   {"grey", "pal8", 3},   {"bits", "cmyk", 3},   {"idx8", "rgb", 3},
        {"idx8", "cmyk", 3},   {"idx8", "grey", 3},   {"idx8", "bits", 1},   {"idx8", "bits", 2},
        {"idx8", "bits", 3},   {"idx8", "bits", 4},   {"idx8", "std236", 1}, {"idx8", "std236", 2},
        {"idx8", "std236", 3}, {"idx8", "std16", 2},  {"idx8", "std16", 3},  {"idx8", "std16", 6},
        {"idx8", "pal8", 2},   {"idx8", "pal8", 3},   {"idx4", "rgb", 3},    {"idx4", "grey", 3},
        {"idx4", "bits", 1},   {"idx4", "pal4", 1},   {"idx4", "std236", 1},
    };
    for (const Case& c : cases) {
        // The name is also part of the file name: rgb, bits, 2 is compared with
        // convert_rgb_bits_m2.png, so renaming a kind calls for renaming its images.
        const std::string name = std::string(c.source) + "_" + c.destination + "_m" + std::to_string(c.mode);
        SCOPED_TRACE(name);
        ImagePtr source = GradientSource(c.source);
        ImagePtr destination = GradientDestination(c.destination);
        ASSERT_TRUE(source && destination);
        ContextPtr context = WithMode(c.mode);
        ASSERT_EQ(RasterConvert(context.get(), destination.get(), 0, 0, source.get(), 0, 0, kSide, kSide), 1);
        ExpectGolden(std::string(RASTER_GOLDEN_DIR) + "/convert_" + name + ".png", destination.get());
    }
}

TEST_F(ConvertTest, ImageIntoDib) {
    // A 4 x 2 8-bit DIB with a grey ramp, filled from an RGB image.
    const int width = 4, height = 2, stride = 4;
    // Header, 256 colour entries of 4 bytes and two rows of 4 bytes make one block of 1072 bytes.
    const size_t bytes = 40 + 256 * 4 + stride * height;
    void* dib = RasterAlloc(bytes);
    ASSERT_TRUE(dib);
    std::memset(dib, 0, bytes);
    auto* p = static_cast<uint8_t*>(dib);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // BITMAPINFOHEADER fields by byte offset, low byte first: size, width, height, then one plane
    // at 12 and 8 bits at 14. The rest stays zero, meaning no compression and a full table of 256
    // colours.
    put32(0, 40);
    put32(4, width);
    put32(8, height);
    p[12] = 1;
    p[14] = 8;
    for (int i = 0; i < 256; ++i)
        p[40 + 4 * i] = p[41 + 4 * i] = p[42 + 4 * i] = static_cast<uint8_t>(i);
    ImagePtr rgb = MakeImage(RIMG_RGB24, width, height, 0);
    rgb->pixels[3 * 1 + 2] = 200; // red at (1, 0)
    EXPECT_TRUE(RasterImageToDib(nullptr, dib, rgb.get()));
    // Red 200 alone has a grey value of about three tenths, 60, and on the ramp the index equals
    // the grey value. The pixel is in the first row of both blocks, as both begin with the bottom
    // row.
    const uint8_t* bits = p + 40 + 1024;
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 60);
    ImagePtr wide = MakeImage(RIMG_RGB24, width + 1, height);
    EXPECT_FALSE(RasterImageToDib(nullptr, dib, wide.get()));
    RasterFree(dib);
}

} // namespace
