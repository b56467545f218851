// The paint-area bitmap reader: hand-made files of every depth and header, files written by
// Pillow, damaged and unsupported files, and the crop of the paint-area loaders.
#include "colourbmp.h"

#include "suite_test.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bitmap files are assembled byte by byte from a BmpShape, read back through BmpReadBytes or
// BmpReadFile, and compared pixel by pixel with colours worked out independently of the reader.
// Row 0 is the bottom row both in a shape's pixel function and in the image read, so the same x
// and y serve on both sides; Pillow's rows count from the top and are flipped at the comparison.
// Refused files are checked for their result code and for leaving no image. The last test covers
// only the arithmetic of PaintAreaSourcePart and reads no file.
struct ImageFree {
    void operator()(RasterImage* image) const { RasterImageFree(image); }
};
using Image = std::unique_ptr<RasterImage, ImageFree>;

using Rgb = std::array<uint8_t, 3>;

// Writes the low byte first, as bitmap headers store their numbers, and drops everything above 16
// bits.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// The low half goes first: 32767 is written as FF 7F 00 00. A negative side arrives converted to
// unsigned, so a height of -3 becomes FD FF FF FF, its two's complement form.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A bitmap file: a 40- or 12-byte header, the colour table (red, green, blue given) and rows
// bottom first, each the packed pixel values of one row (indices, or blue-green-red bytes at 24).
struct BmpShape {
    // The tests fill this structure by position, as in {8, false, 4, 4, kSixteen, 16, 0, zero}, so
    // the order of the fields must stay as it is or every such list must change with it.
    int bits = 8;
    // True selects the 12-byte header, which has 16-bit sides, 3-byte table entries and no place
    // for colorsUsed or compression.
    bool core = false;
    int width = 1;
    int height = 1;
    std::vector<Rgb> table;
    // Goes into the header as given, whatever the size of the table, so a test can declare more or
    // fewer colours than the file holds. Zero declares the full table of the depth.
    uint32_t colorsUsed = 0;
    // Changes only the header field; the rows are written unpacked whatever it says.
    uint32_t compression = 0;
    // value of pixel (x, row from the bottom): an index, or 0xRRGGBB at 24 bits
    std::function<uint32_t(int, int)> pixel;
};

// Nothing in the shape is checked. The pixel function must be set, and its values must fit the
// depth.
std::vector<uint8_t> MakeBmp(const BmpShape& s) {
    const int rows = s.height < 0 ? -s.height : s.height;
    const uint32_t headerSize = s.core ? 12 : 40;
    const size_t entry = s.core ? 3 : 4;
    // Rows are padded to a multiple of four bytes. Five pixels at 24 bits are 120 bits; (120 + 31)
    // / 32 is 4, so the stride is 16 bytes, 15 of pixels and one of padding.
    const uint32_t stride = (uint32_t(s.width) * s.bits + 31) / 32 * 4;
    // The pixels follow the 14-byte file header, the bitmap header and the table without a gap: 14
    // + 40 + 16 * 4 = 118 for sixteen colours under the long header.
    const uint32_t pixelsAt = 14 + headerSize + uint32_t(s.table.size() * entry);
    std::vector<uint8_t> out{'B', 'M'};
    Put32(out, pixelsAt + stride * rows);
    Put32(out, 0);
    Put32(out, pixelsAt);
    Put32(out, headerSize);
    if (s.core) {
        Put16(out, s.width);
        Put16(out, s.height);
        Put16(out, 1);
        Put16(out, s.bits);
    } else {
        Put32(out, s.width);
        Put32(out, s.height);
        Put16(out, 1);
        Put16(out, s.bits);
        Put32(out, s.compression);
        Put32(out, stride * rows);
        Put32(out, 2835);
        Put32(out, 2835);
        Put32(out, s.colorsUsed);
        Put32(out, 0);
    }
    for (const Rgb& c : s.table) {
        // Table entries are stored blue, green, red; the long header's entries have a fourth, zero
        // byte.
        out.insert(out.end(), {c[2], c[1], c[0]});
        if (!s.core) out.push_back(0);
    }
    for (int r = 0; r < rows; ++r) {
        // A negative height stores the top row first.
        const int y = s.height < 0 ? rows - 1 - r : r;
        // The row must start as zeros, because pixels below 24 bits are merged in with OR and the
        // padding is never written.
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < s.width; ++x) {
            const uint32_t v = s.pixel(x, y);
            if (s.bits == 24) {
                row[x * 3] = uint8_t(v);
                row[x * 3 + 1] = uint8_t(v >> 8);
                row[x * 3 + 2] = uint8_t(v >> 16);
            } else {
                const int bit = x * s.bits;
                // The leftmost pixel takes the highest bits. At 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0 within byte 0; at 1 bit, pixel 9 lands in byte 1 shifted by 6.
                // A value too wide for the depth would spill into the pixel on its left.
                row[bit / 8] |= uint8_t(v << (8 - s.bits - bit % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Image pixels are held blue, green, red and are turned round here to match Rgb. The coordinates
// are not checked, so callers stay within the width and height.
Rgb At(const RasterImage* image, int x, int y) {
    const uint8_t* p = RasterImagePixelAddress(image, x, y);
    return {p[2], p[1], p[0]};
}

// The pointer starts null, so a reader that fails without storing an image yields an empty Image,
// which frees nothing.
Image Read(const std::vector<uint8_t>& bytes, int* result) {
    RasterImage* image = nullptr;
    *result = BmpReadBytes(bytes.data(), bytes.size(), &image);
    return Image(image);
}

// Entry i is (16i, 255 - 16i, 5i), so entry 3 is (48, 207, 15) and entry 15 is (240, 15, 75). No
// component wraps, and no two entries are alike.
const std::vector<Rgb> kSixteen = [] {
    std::vector<Rgb> t;
    for (int i = 0; i < 16; ++i)
        t.push_back({uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 5)});
    return t;
}();

// A full 256-entry table beginning with the sixteen, as a core-header 8-bit file holds.
const std::vector<Rgb> kFull = [] {
    // Copies kSixteen during static initialisation, which works because kSixteen is defined
    // earlier in the same file.
    std::vector<Rgb> t = kSixteen;
    for (int i = 16; i < 256; ++i)
        t.push_back({uint8_t(i), 1, 2});
    return t;
}();

// Indices past the sixteen give black, the colour expected of the reader for an index outside its
// table.
Rgb Sixteen(uint32_t i) {
    return i < kSixteen.size() ? kSixteen[i] : Rgb{0, 0, 0};
}

TEST(BmpReaderTest, EveryDepthAndHeaderReadsItsPixels) {
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    struct Case {
        const char* name;
        BmpShape shape;
        std::function<Rgb(int, int)> expect;
    };
    const auto checker = [](int x, int y) { return uint32_t((x + y) % 2); };
    // Since 3 and 16 have no common factor, neighbouring pixels differ and any sixteen in a row
    // use every index, so swapped half-bytes show up.
    const auto idx4 = [](int x, int y) { return uint32_t((x * 3 + y) % 16); };
    // Red, green and blue are built in separate bytes and must match rgbColour below. Pixel (4, 2)
    // is red 40, green 22 and blue 4 ^ 2 = 6; at the small sizes used here no byte carries into
    // the next.
    const auto rgb = [](int x, int y) { return uint32_t(x * 0x0A0000 + y * 0x000B00 + (x ^ y)); };
    const auto rgbColour = [](int x, int y) { return Rgb{uint8_t(x * 10), uint8_t(y * 11), uint8_t(x ^ y)}; };
    const std::vector<Case> cases = {
        {"1 bit, black first: set bits white",
         {1, false, 13, 3, {{0, 0, 0}, {255, 255, 255}}, 0, 0, checker},
         [&](int x, int y) { return (x + y) % 2 ? white : black; }},
        {"1 bit, white first: clear bits white",
         {1, false, 13, 3, {{255, 255, 255}, {0, 0, 0}}, 0, 0, checker},
         [&](int x, int y) { return (x + y) % 2 ? black : white; }},
        {"1 bit, core header",
         {1, true, 9, 2, {{0, 0, 0}, {255, 255, 255}}, 0, 0, checker},
         [&](int x, int y) { return (x + y) % 2 ? white : black; }},
        {"4 bits, odd width",
         {4, false, 5, 3, kSixteen, 0, 0, idx4},
         [&](int x, int y) { return Sixteen(idx4(x, y)); }},
        {"4 bits, core header",
         {4, true, 7, 2, kSixteen, 0, 0, idx4},
         [&](int x, int y) { return Sixteen(idx4(x, y)); }},
        {"8 bits",
         {8, false, 6, 4, kSixteen, 16, 0, idx4},
         [&](int x, int y) { return Sixteen(idx4(x, y)); }},
        {"8 bits, core header: a 3-byte table",
         {8, true, 3, 3, kFull, 0, 0, idx4},
         [&](int x, int y) { return Sixteen(idx4(x, y)); }},
        {"8 bits, indices past the table are black",
         {8,
          false,
          4,
          2,
          {kSixteen.begin(), kSixteen.begin() + 4},
          4,
          0,
          [](int x, int) { return uint32_t(x * 3); }},
         [&](int x, int) { return x * 3 < 4 ? kSixteen[x * 3] : black; }},
        {"24 bits, padded rows", {24, false, 5, 3, {}, 0, 0, rgb}, rgbColour},
        {"24 bits, core header", {24, true, 3, 2, {}, 0, 0, rgb}, rgbColour},
        {"24 bits, top row first", {24, false, 4, -3, {}, 0, 0, rgb}, rgbColour},
        {"24 bits, 8000 x 100",
         {24, false, 8000, 100, {}, 0, 0, [](int x, int y) { return uint32_t(x * 7 + y); }},
         [](int x, int y) {
             // The largest value is 7999 * 7 + 99 = 56092, or green 219 and blue 28, so red stays
             // 0 throughout.
             const uint32_t v = uint32_t(x * 7 + y);
             return Rgb{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = -1;
        Image image = Read(MakeBmp(c.shape), &result);
        // This and the next check must end the test on failure, because the lines after them
        // dereference the image.
        ASSERT_EQ(result, kBmpOk);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->type, RIMG_RGB24);
        EXPECT_EQ(image->width, c.shape.width);
        EXPECT_EQ(image->height, c.shape.height < 0 ? -c.shape.height : c.shape.height);
        // Both loops stop at the first wrong pixel; otherwise a broken reader could report 800,000
        // failures for the widest case.
        bool same = true;
        for (int y = 0; y < image->height && same; ++y)
            for (int x = 0; x < image->width && same; ++x) {
                same = At(image.get(), x, y) == c.expect(x, y);
                EXPECT_TRUE(same) << "at " << x << ", " << y;
            }
    }
}

TEST(BmpReaderTest, DamagedAndUnsupportedFilesAreRefusedWithTheirCodes) {
    const auto zero = [](int, int) { return 0u; };
    // 134 bytes: 54 of headers, 64 of table and 16 of pixels. The cases below patch or cut this
    // file at fixed offsets: 10 is the pixel offset, 18 the width, 22 the height, 26 the planes
    // and 28 the bits per pixel.
    const std::vector<uint8_t> good = MakeBmp({8, false, 4, 4, kSixteen, 16, 0, zero});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    // Works on a copy, so each case differs from the good file in one field only. The value must
    // fit inside the file, as the copy does not grow.
    auto with = [&](size_t at, std::vector<uint8_t> value) {
        std::vector<uint8_t> b = good;
        std::copy(value.begin(), value.end(), b.begin() + at);
        return b;
    };
    // The case of the full table declares zero colours at 8 bits, which means 256 entries or 1024
    // bytes. The table would end at byte 1078 while the file has 134, hence a read error and not a
    // refused format. Rows that are cut short are accepted, but a pixel offset beyond the file is
    // not.
    const std::vector<Case> cases = {
        {"empty", {}, kBmpNotBitmap},
        {"short file header", {'B', 'M', 1, 2}, kBmpNotBitmap},
        {"no signature", with(0, {'M', 'B'}), kBmpNotBitmap},
        {"header cut short", {good.begin(), good.begin() + 30}, kBmpNotBitmap},
        {"run-length compressed", MakeBmp({8, false, 4, 4, kSixteen, 16, 1, zero}), kBmpNotBitmap},
        {"a full table missing its end", MakeBmp({8, false, 4, 4, kSixteen, 0, 0, zero}), kBmpReadError},
        {"16 bits", with(28, {16, 0}), kBmpNotBitmap},
        {"32 bits", with(28, {32, 0}), kBmpNotBitmap},
        {"2 planes", with(26, {2, 0}), kBmpNotBitmap},
        {"zero width", with(18, {0, 0, 0, 0}), kBmpNotBitmap},
        {"negative width", with(18, {0xFF, 0xFF, 0xFF, 0xFF}), kBmpNotBitmap},
        {"zero height", with(22, {0, 0, 0, 0}), kBmpNotBitmap},
        {"lowest height", with(22, {0, 0, 0, 0x80}), kBmpNotBitmap},
        {"side too long", with(18, {0, 0, 1, 0}), kBmpNotBitmap},
        {"the widest side, rows cut short", with(18, {0xFF, 0x7F, 0, 0}), kBmpOk},
        {"colour table cut short", {good.begin(), good.begin() + 60}, kBmpReadError},
        {"pixels past the end", with(10, {0xFF, 0xFF, 0, 0}), kBmpReadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = -1;
        Image image = Read(c.bytes, &result);
        EXPECT_EQ(result, c.result);
        // An image may come back only with kBmpOk; every refusal must leave the pointer null.
        EXPECT_EQ(image != nullptr, c.result == kBmpOk);
    }

    // 32767 x 32767 pixels would take three gigabytes: refused before any memory is taken.
    int result = -1;
    std::vector<uint8_t> huge = with(18, {0xFF, 0x7F, 0, 0});
    // Offset 22 is the height, the width having been set above. The temporary vector lives until
    // the end of the statement, so its iterator stays valid for the copy.
    std::copy_n(std::vector<uint8_t>{0xFF, 0x7F, 0, 0}.begin(), 4, huge.begin() + 22);
    EXPECT_FALSE(Read(huge, &result));
    EXPECT_EQ(result, kBmpOutOfMemory);
}

TEST(BmpReaderTest, TableLongerThanTheDepthAddressesIsCutAndRowsMissingAreBlack) {
    // 4 bits declaring 300 colours: only the 16 the depth can address are taken.
    BmpShape shape{4, false, 4, 3, kSixteen, 300, 0, [](int x, int y) { return uint32_t(x + 4 * y); }};
    std::vector<uint8_t> bytes = MakeBmp(shape);
    int result = -1;
    Image image = Read(bytes, &result);
    ASSERT_EQ(result, kBmpOk);
    // Pixel (3, 2) holds index 3 + 4 * 2 = 11. A reader that skipped 300 table entries would not
    // find the pixels here.
    EXPECT_EQ(At(image.get(), 3, 2), kSixteen[11]);

    // The last row cut in half: its first pixels are read, the rest stay black.
    bytes.resize(bytes.size() - 3);
    image = Read(bytes, &result);
    ASSERT_EQ(result, kBmpOk);
    EXPECT_EQ(At(image.get(), 1, 2), kSixteen[9]);
    // Black here means not read: index 0 would have shown kSixteen[0], which is (0, 255, 0).
    EXPECT_EQ(At(image.get(), 2, 2), (Rgb{0, 0, 0}));
}

// The files written by Pillow; their pixels follow make-pillow-bmps.py (row 0 of Pillow is the
// top, row 0 of the image the bottom).
TEST(BmpReaderTest, FilesWrittenByPillowReadWithTheirPixels) {
    const std::string dir = std::string(CONTROLS_TEST_SOURCE_DIR) + "/bmp/";
    struct Case {
        const char* file;
        int width;
        std::function<Rgb(int, int)> expect; // Pillow's x, y
    };
    const std::vector<Case> cases = {
        {"pil-rgb.bmp", 7,
         [](int x, int y) {
             return Rgb{uint8_t(x * 30), uint8_t(y * 50), uint8_t((x + y) * 17)};
         }},
        {"pil-grey.bmp", 7,
         [](int x, int y) {
             // The sum may pass 255 and wraps: at x 6, y 4 it is 268, giving grey 12.
             const uint8_t g = uint8_t(x * 40 + y * 7);
             return Rgb{g, g, g};
         }},
        {"pil-pal.bmp", 7,
         [](int x, int y) {
             // Six colours in use, i from 0 to 5, so red reaches 200 and green goes down to 55
             // without wrapping.
             const int i = (x + 2 * y) % 6;
             return Rgb{uint8_t(i * 40), uint8_t(255 - i * 40), uint8_t(i * 10)};
         }},
        {"pil-bits.bmp", 13,
         [](int x, int y) {
             const uint8_t v = (x + y) % 3 == 0 ? 255 : 0;
             return Rgb{v, v, v};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RasterImage* raw = nullptr;
        ASSERT_EQ(BmpReadFile((dir + c.file).c_str(), &raw), kBmpOk);
        // Ownership passes to the Image at once, so a failing ASSERT further down still frees the
        // picture.
        Image image(raw);
        ASSERT_EQ(image->width, c.width);
        ASSERT_EQ(image->height, 5);
        EXPECT_EQ(image->xResolution, 3780 * 1000);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(At(image.get(), x, 4 - y), c.expect(x, y)) << x << ", " << y;
    }

    RasterImage* raw = nullptr;
    // The pointer begins as null and is checked after each of the two failures, so neither may
    // store an image.
    EXPECT_EQ(BmpReadFile((dir + "pil-rgba.bmp").c_str(), &raw), kBmpNotBitmap);
    EXPECT_EQ(raw, nullptr);
    const std::string missing = suite_test::MakeTempFolder("bmpread") + "/none.bmp";
    EXPECT_EQ(BmpReadFile(missing.c_str(), &raw), kBmpCannotOpen);
    EXPECT_EQ(raw, nullptr);
}

TEST(BmpReaderTest, AFileLargerThanOneReadIsReadWhole) {
    // 8000 x 100 pixels at 24 bits: 2.4 MB, read in pieces of at most 65000 bytes.
    const auto pixel = [](int x, int y) { return uint32_t(x * 131 + y * 7919); };
    const std::vector<uint8_t> bytes = MakeBmp({24, false, 8000, 100, {}, 0, 0, pixel});
    const std::string path = suite_test::MakeTempFolder("bmpread") + "/wide.bmp";
    // Binary mode matters: text mode on Windows would insert a byte before every 0x0A among the
    // pixels.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    // Closing writes out what is still buffered; the file must be complete before it is opened for
    // reading.
    std::fclose(f);
    RasterImage* raw = nullptr;
    ASSERT_EQ(BmpReadFile(path.c_str(), &raw), kBmpOk);
    Image image(raw);
    // Both ends of the first row, a pixel in the middle and the very last one. A piece lost or
    // repeated on the way would shift the later samples.
    for (const auto& [x, y] : {std::pair{0, 0}, {7999, 0}, {4000, 50}, {7999, 99}}) {
        const uint32_t v = pixel(x, y);
        EXPECT_EQ(At(image.get(), x, y), (Rgb{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}))
            << x << ", " << y;
    }
}

TEST(PaintAreaTest, SourcePartKeepsTheTargetsProportionsInsideTheSource) {
    struct Case {
        int b, c, d, e, width, height;
    };
    // In the first row the height of 200 is kept and the width is 200 * 180 / 122 = 295.08, cut to
    // 295. Where the proportional size leaves the source it is cut to the source's side, not
    // scaled down again: 600 x 300 becomes 600 x 200.
    const Case cases[] = {
        {180, 122, 300, 200, 295, 200}, // d / e = 1: the width follows the target's proportions
        {200, 100, 600, 200, 600, 200}, // wide source: all its width, the height (300) kept inside
        {300, 100, 900, 300, 900, 300},
        {100, 200, 300, 200, 300, 200}, // tall target: 400 x 200 kept inside the source
        {100, 200, 100, 400, 100, 400},
        {100, 100, 50, 50, 50, 50},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        ASSERT_TRUE(PaintAreaSourcePart(c.b, c.c, c.d, c.e, &w, &h));
        EXPECT_EQ(w, c.width) << c.b << "x" << c.c << " from " << c.d << "x" << c.e;
        EXPECT_EQ(h, c.height) << c.b << "x" << c.c << " from " << c.d << "x" << c.e;
    }
    // Both start at 1, so the zero width checked at the end can only have been stored by a refused
    // call.
    int w = 1, h = 1;
    EXPECT_FALSE(PaintAreaSourcePart(0, 10, 10, 10, &w, &h));
    EXPECT_FALSE(PaintAreaSourcePart(10, 10, 10, 0, &w, &h));
    EXPECT_EQ(w, 0);
}

} // namespace
