// Raster operations: clipping, the scan drivers (nearest counts, smooth rows, progress), the
// copy, logical, region and blend families, mirrors, the automatic choice and region combining.
#include "raster_test.h"
#include "rasterop.h"
#include "scan.h"

#include <cstring>
#include <random>

namespace {

using RasterOpTest = RasterTest;
using Bytes = std::vector<uint8_t>;

// A grey image whose pixel (x, y) is f(x, y).
template <class F> ImagePtr GreyImage(int w, int h, F f) {
    // The callback's int result is narrowed to a byte, so a value above 255 would wrap modulo 256;
    // the patterns used with it stay within 0 to 255.
    ImagePtr image = MakeImage(RIMG_GREY8, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *RasterImagePixelAddress(image.get(), x, y) = static_cast<uint8_t>(f(x, y));
    return image;
}

// Takes one byte per pixel and stops at the width, so row padding stays out of comparisons. It
// suits 8-bit grey images; for other formats the bytes would not line up with pixels.
Bytes GreyRow(const RasterImage* image, int y) {
    const uint8_t* p = RasterImagePixelAddress(image, 0, y);
    return Bytes(p, p + image->width);
}

// Pixels are read with the leftmost in the highest bit: x = 10 is byte 1, shifted right by 7 - 2 =
// 5. A set bit prints as '#'.
std::string Bits(const RasterImage* image, int y) {
    std::string s;
    const uint8_t* row = RasterImagePixelAddress(image, 0, y);
    for (int x = 0; x < image->width; ++x)
        s += (row[x >> 3] >> (7 - (x & 7))) & 1 ? '#' : '.';
    return s;
}

// The whole width is cleared first, so a string shorter than the row leaves the remaining pixels
// clear. The string must not be longer than the row, since its length is not checked against the
// width.
void SetBits(RasterImage* image, int y, const std::string& bits) {
    uint8_t* row = RasterImagePixelAddress(image, 0, y);
    BitRowSetRun(row, 0, image->width, 0);
    for (size_t x = 0; x < bits.size(); ++x)
        if (bits[x] == '#') BitRowSetRun(row, static_cast<int>(x), 1, 1);
}

TEST_F(RasterOpTest, EqualSizeClipping) {
    // Column x holds 10 x, so a result shows which source column it came from. With the
    // destination at x = -3, source columns 3 to 7 land on 0 to 4, and destination columns 5 to 7
    // keep their 0.
    ImagePtr src = GreyImage(8, 2, [](int x, int) { return 10 * x; });
    ImagePtr dst = MakeImage(RIMG_GREY8, 8, 2, 0);
    ASSERT_EQ(RasterOperation(nullptr, dst.get(), -3, 0, 8, 2, src.get(), 0, 0, 8, 2, ROP_COPY), 1);
    EXPECT_EQ(GreyRow(dst.get(), 0), (Bytes{30, 40, 50, 60, 70, 0, 0, 0}));

    // Edges are inclusive and top is the larger number: the destination bounds span 0 to 9 and the
    // source bounds 0 to 4.
    RasterRect d, s, db{0, 9, 9, 0}, sb{0, 4, 4, 0};
    EXPECT_EQ(RasterClipRects(&db, -2, 7, 6, 6, &sb, 0, 0, &s, &d), 1);
    EXPECT_EQ(d.left, 0);
    EXPECT_EQ(s.left, 2);
    // The source runs out before the destination here: its last column is 4, which lands on 4 - 2
    // = 2.
    EXPECT_EQ(s.right, 4);
    EXPECT_EQ(d.right, 2);
    // The rectangle starts at 7 and is 6 high, so it reaches 12 and is cut to 9. The matching
    // source edge is 9 - 7 = 2, which is tighter than the source's own limit of 4.
    EXPECT_EQ(d.top, 9);
    EXPECT_EQ(s.top, 2);
}

TEST_F(RasterOpTest, ScaledClipping) {
    ImagePtr dst = MakeImage(RIMG_GREY8, 100, 100), src = MakeImage(RIMG_GREY8, 10, 10);
    RasterRect d, s;
    // A source rectangle of 20 x 10 at x = -5 into 40 x 20 (ratio 0.5): 5 source columns are
    // cut, moving the destination left edge by 5 / 0.5 = 10.
    ASSERT_EQ(RasterClipRectsScaled(dst.get(), 0, 0, 40, 20, src.get(), -5, 0, 20, 10, &s, &d), 1);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(d.left, 10);
    // The source would run from -5 to 14, so 5 columns are cut on the right as well. At ratio 0.5
    // they take 10 destination columns off the right edge: 39 - 10 = 29.
    EXPECT_EQ(s.right, 9);
    EXPECT_EQ(d.right, 29);
    // The destination cut at x = -3 with ratio 0.5 moves the source by trunc(1.5) = 1.
    ASSERT_EQ(RasterClipRectsScaled(dst.get(), -3, 0, 20, 20, src.get(), 0, 0, 10, 10, &s, &d), 1);
    EXPECT_EQ(d.left, 0);
    EXPECT_EQ(s.left, 1);
    // A destination width of 0 leaves no usable ratio of source to destination, so the call
    // reports 0 instead of a clipped rectangle.
    EXPECT_EQ(RasterClipRectsScaled(dst.get(), 0, 0, 0, 20, src.get(), 0, 0, 10, 10, &s, &d), 0);
}

TEST_F(RasterOpTest, RefusedArguments) {
    ImagePtr a = MakeImage(RIMG_GREY8, 4, 4, 7), b = MakeImage(RIMG_GREY8, 4, 4, 9);
    struct Case {
        int w, h, op;
        bool nullSource;
    } cases[] = {{0, 4, ROP_COPY, false}, {4, -1, ROP_COPY, false}, {4, 4, 0, false},
                 {4, 4, 18, false},       {4, 4, ROP_COPY, true},   {4, 4, ROP_AND, true}};
    // Each case spoils a single argument of an otherwise valid call: a zero or negative size, an
    // operation code of 0 or 18, or a null source for an operation that reads one.
    for (const Case& c : cases) {
        EXPECT_EQ(RasterOperation(nullptr, a.get(), 0, 0, c.w, c.h, c.nullSource ? nullptr : b.get(), 0, 0,
                                  c.w, c.h, static_cast<RasterOpCode>(c.op)),
                  0)
            << c.op;
        // A refusal has to come before any write, so the destination still holds its fill value of
        // 7.
        EXPECT_EQ(a->pixels[0], 7);
    }
    EXPECT_EQ(RasterOperation(nullptr, nullptr, 0, 0, 4, 4, b.get(), 0, 0, 4, 4, ROP_COPY), 0);
    EXPECT_EQ(RasterOperationAuto(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // Invert needs no source at all.
    EXPECT_EQ(RasterOperation(nullptr, a.get(), 0, 0, 1, 1, nullptr, 0, 0, 0, 0, ROP_INVERT), 1);
    // The pixel still held 7 from the refused calls above, and 255 - 7 = 248.
    EXPECT_EQ(a->pixels[0], 248);
    ImagePtr cmyk = MakeImage(RIMG_CMYK32, 4, 4);
    EXPECT_EQ(RasterOperation(nullptr, cmyk.get(), 0, 0, 4, 4, b.get(), 0, 0, 4, 4, ROP_COPY), 0);
    // Invert refuses this 4-bit type, although the mirror operations accept it, as the Mirrors
    // test shows. Support depends on the operation as well as on the image type.
    ImagePtr std16(RasterImageCreate(RIMG_STD16, 4, 4, 0, 0));
    EXPECT_EQ(RasterOperation(nullptr, std16.get(), 0, 0, 4, 4, nullptr, 0, 0, 4, 4, ROP_INVERT), 0);
}

TEST_F(RasterOpTest, NearestCounts) {
    std::vector<int> rows;
    for (int i = 0; i < 10; ++i)
        if (NearestRowRepeatCount(10, 4, i)) rows.push_back(i);
    EXPECT_EQ(rows, (std::vector<int>{0, 3, 6, 9}));
    // Stretching 3 rows to 5 gives 2 + 2 + 1 copies: the extra rows go to the earlier source rows.
    EXPECT_EQ(NearestRowRepeatCount(3, 5, 0), 2);
    EXPECT_EQ(NearestRowRepeatCount(3, 5, 1), 2);
    EXPECT_EQ(NearestRowRepeatCount(3, 5, 2), 1);
    EXPECT_EQ(NearestRowRepeatCount(5, 1, 0), 1);
    // A count of 0 means the source row is skipped; shrinking 5 rows to 1 keeps just row 0.
    EXPECT_EQ(NearestRowRepeatCount(5, 1, 3), 0);
    for (int s = 1; s < 30; ++s)
        for (int d = 1; d < 30; ++d) {
            // The counts over all source rows must add up to the destination height exactly. A
            // smaller sum would leave destination rows unwritten, and a larger one would run past
            // the last row.
            int total = 0;
            for (int i = 0; i < s; ++i)
                total += NearestRowRepeatCount(s, d, i);
            ASSERT_EQ(total, d) << s << " -> " << d;
        }

    // Each pixel holds 10 y + x, at most 99, so a wrong row shows in the tens and a wrong column
    // in the units.
    ImagePtr src = GreyImage(10, 10, [](int x, int y) { return 10 * y + x; });
    ImagePtr dst = MakeImage(RIMG_GREY8, 20, 20);
    ASSERT_EQ(RasterOperation(nullptr, dst.get(), 0, 0, 20, 20, src.get(), 0, 0, 10, 10, ROP_COPY), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(*RasterImagePixelAddress(dst.get(), x, y), 10 * (y / 2) + x / 2);

    // 10 rows into 4: source rows 0, 3, 6 and 9.
    ImagePtr small = MakeImage(RIMG_GREY8, 10, 4);
    ASSERT_EQ(RasterOperation(nullptr, small.get(), 0, 0, 10, 4, src.get(), 0, 0, 10, 10, ROP_COPY), 1);
    // Destination row 1 comes from source row 3, whose first pixel is 30, and destination row 3
    // from source row 9, whose last pixel is 99.
    EXPECT_EQ(GreyRow(small.get(), 1)[0], 30);
    EXPECT_EQ(GreyRow(small.get(), 3)[9], 99);
}

// A smooth copy of two equal rows into `rows` rows: the first destination row.
Bytes SmoothRow(const Bytes& row, int width, int rows = 2) {
    // Two equal rows are needed because a single source row would take the nearest route even in
    // smooth mode. Being equal, they average or interpolate to themselves vertically, which leaves
    // just the horizontal result to check.
    ImagePtr src =
        GreyImage(static_cast<int>(row.size()), 2, [&](int x, int) { return row[static_cast<size_t>(x)]; });
    ImagePtr dst = MakeImage(RIMG_GREY8, width, rows);
    ContextPtr c(DrawContextCreate());
    // The value 2 selects smooth scaling. The random picture test further down compares 1 with
    // nearest results and 2 with smooth ones.
    c->resampling = 2;
    EXPECT_EQ(RasterOperation(c.get(), dst.get(), 0, 0, width, rows, src.get(), 0, 0,
                              static_cast<int>(row.size()), 2, ROP_COPY),
              1);
    return GreyRow(dst.get(), 0);
}

TEST_F(RasterOpTest, SmoothRows) {
    // Sample positions advance by half a source pixel. The first copies pixel 0, the next two fall
    // 0 and 4/8 of the way from 0 to 200, giving 0 and 100, and the last copies pixel 1.
    EXPECT_EQ(SmoothRow({0, 200}, 4), (Bytes{0, 0, 100, 200}));
    // Weights are tenths here. After the first copy, the fractions are 1/10 and 7/10 between 10
    // and 20, giving 11 and 17, then 3/10 and 9/10 between 20 and 30, giving 23 and 29.
    EXPECT_EQ(SmoothRow({10, 20, 30}, 5), (Bytes{10, 11, 17, 23, 29}));
    // Equal widths do not mean a plain copy: once the height is scaled, the row is still
    // interpolated half a pixel off, so 100 and 255 give 355 / 2 = 177 after truncation.
    EXPECT_EQ(SmoothRow({0, 100, 255, 255}, 4, 3), (Bytes{0, 50, 177, 255})); // equal widths
    EXPECT_EQ(SmoothRow({0, 100, 200, 255}, 2), (Bytes{50, 227}));
    // Source pixels straddle the destination pixels: the first is (2 x 0 + 1 x 90) / 3 = 30 and
    // the second (1 x 90 + 2 x 180) / 3 = 150.
    EXPECT_EQ(SmoothRow({0, 90, 180}, 2), (Bytes{30, 150}));

    // Vertically: rows 0 and 200 stretched to 4 rows; 4 rows shrunk to 2.
    ImagePtr col = GreyImage(2, 2, [](int, int y) { return 200 * y; });
    ImagePtr tall = MakeImage(RIMG_GREY8, 1, 4);
    ContextPtr c(DrawContextCreate());
    c->resampling = 2;
    ASSERT_EQ(RasterOperation(c.get(), tall.get(), 0, 0, 1, 4, col.get(), 0, 0, 1, 2, ROP_COPY), 1);
    // Indices step by 4 because a row of one grey pixel occupies 4 bytes with its padding. Index
    // 12 is therefore row 3.
    EXPECT_EQ((Bytes{tall->pixels[0], tall->pixels[4], tall->pixels[8], tall->pixels[12]}),
              (Bytes{0, 0, 100, 200}));
    ImagePtr four = GreyImage(1, 4, [](int, int y) {
        return Bytes{0, 100, 200, 255}[static_cast<size_t>(y)];
    });
    ImagePtr two = MakeImage(RIMG_GREY8, 1, 2);
    ASSERT_EQ(RasterOperation(c.get(), two.get(), 0, 0, 1, 2, four.get(), 0, 0, 1, 4, ROP_COPY), 1);
    // The last pair averages to 455 / 2 = 227.5, which is cut to 227, the same truncation as
    // across a row.
    EXPECT_EQ((Bytes{two->pixels[0], two->pixels[4]}), (Bytes{50, 227}));

    // A single source row goes the nearest way.
    ImagePtr one = GreyImage(2, 1, [](int x, int) { return 100 * x; });
    ImagePtr wide = MakeImage(RIMG_GREY8, 4, 3);
    ASSERT_EQ(RasterOperation(c.get(), wide.get(), 0, 0, 4, 3, one.get(), 0, 0, 2, 1, ROP_COPY), 1);
    // Smooth scaling would give 0, 0, 50, 100 here. The doubled source pixels show that the
    // nearest route was taken, although the context still asks for smooth.
    EXPECT_EQ(GreyRow(wide.get(), 2), (Bytes{0, 0, 100, 100}));
}

// A progress callback returning 0 stops the scan and makes the operation return 0. The recording
// callback in the Mirrors test returns 1 to let it go on.
int Stop(unsigned, unsigned, void*) {
    return 0;
}

TEST_F(RasterOpTest, StoppedScansWriteNothing) {
    // The fills differ, 1 in the source and 9 in the destination, so a single copied byte would be
    // noticed.
    ImagePtr src = MakeImage(RIMG_GREY8, 5, 7, 1), dst = MakeImage(RIMG_GREY8, 5, 7, 9);
    ContextPtr c(DrawContextCreate());
    c->progress = Stop;
    EXPECT_EQ(RasterOperation(c.get(), dst.get(), 0, 0, 5, 7, src.get(), 0, 0, 5, 7, ROP_COPY), 0);
    // The loop covers the whole pixel buffer, row padding included, and not just the visible
    // pixels.
    for (uint32_t i = 0; i < dst->pixelBytes; ++i)
        ASSERT_EQ(dst->pixels[i], 9);
    // The same stop must also be honoured on the scaled route and in a mirror, which do not share
    // the equal-size copy's setup. Just the return value is checked for these two.
    EXPECT_EQ(RasterOperation(c.get(), dst.get(), 0, 0, 5, 7, src.get(), 0, 0, 3, 3, ROP_COPY), 0);
    EXPECT_EQ(RasterOperation(c.get(), dst.get(), 0, 0, 5, 7, nullptr, 0, 0, 0, 0, ROP_MIRROR_V), 0);
}

TEST_F(RasterOpTest, ReduceBitsToGrey) {
    ImagePtr checker = MakeImage(RIMG_BITS1, 16, 16);
    for (int y = 0; y < 16; ++y)
        SetBits(checker.get(), y, y % 2 ? ".#.#.#.#.#.#.#.#" : "#.#.#.#.#.#.#.#.");
    // Each 2 x 2 block of the checkerboard holds two set and two clear pixels, so its average is
    // 510 / 4 = 127.5, cut to 127. Both resampling settings must reach it, where picking single
    // pixels would give 0 or 255.
    for (int resampling : {1, 2}) {
        ImagePtr grey = MakeImage(RIMG_GREY8, 8, 8);
        ContextPtr c(DrawContextCreate());
        c->resampling = resampling;
        // The expected values are plain averages although the context names a merge mode, so the
        // mode must leave no trace in this reduction.
        c->mergeMode = MERGE_SUBTRACT;
        ASSERT_EQ(RasterOperation(c.get(), grey.get(), 0, 0, 8, 8, checker.get(), 0, 0, 16, 16, ROP_COPY), 1);
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(GreyRow(grey.get(), y), Bytes(8, 127));
    }
    ImagePtr grey = MakeImage(RIMG_GREY8, 8, 8);
    RasterRect dr{0, 7, 7, 0}, sr{0, 15, 15, 0};
    // A mask on the destination makes the direct reduction return 0, since its rows would have to
    // be weighted. The rectangles themselves are valid, so the mask is the reason for the refusal.
    RasterImageSetMask(grey.get(), AlphaMaskCreate(8, 8));
    EXPECT_EQ(ReduceBitsToGrey(grey.get(), &dr, checker.get(), &sr), 0);
}

// One pixel on each side. The byte lists must be as long as a pixel of their image type: 1 for
// grey, 3 for RGB and 4 for CMYK.
struct LogicCase {
    const char* what;
    RasterOpCode op;
    int dstType, srcType;
    Bytes dst, src;
    Bytes expected;
};

TEST_F(RasterOpTest, LogicalFamilies) {
    // For RGB into grey the operation comes before the reduction to grey. The expected 182 is
    // 0xB6, with low bits that no value ANDed with 240 (0xF0) could have. Likewise NOT turns (1,
    // 0, 0) into (254, 255, 255), whose grey level is cut to 254.
    const LogicCase cases[] = {
        {"AND grey into grey", ROP_AND, RIMG_GREY8, RIMG_GREY8, {0xF0}, {0x3C}, {0x30}},
        {"AND-NOT", ROP_AND_NOT, RIMG_GREY8, RIMG_GREY8, {0xF0}, {0x3C}, {0xC0}},
        {"NOT", ROP_NOT, RIMG_GREY8, RIMG_GREY8, {0xF0}, {0x3C}, {0xC3}},
        {"AND RGB into grey", ROP_AND, RIMG_GREY8, RIMG_RGB24, {240}, {15, 255, 128}, {182}},
        {"NOT RGB into grey", ROP_NOT, RIMG_GREY8, RIMG_RGB24, {0}, {1, 0, 0}, {254}},
        {"XOR RGB", ROP_XOR, RIMG_RGB24, RIMG_RGB24, {1, 2, 3}, {3, 2, 1}, {2, 0, 2}},
        {"OR grey into RGB", ROP_OR, RIMG_RGB24, RIMG_GREY8, {1, 2, 4}, {8}, {9, 10, 12}},
        {"CMYK", ROP_XOR, RIMG_CMYK32, RIMG_CMYK32, {1, 2, 3, 4}, {1, 1, 1, 1}, {0, 3, 2, 5}},
    };
    for (const LogicCase& c : cases) {
        // The comparison length follows the destination type. A new destination type in the table
        // needs its pixel size here, or it would be compared as one byte.
        const int n = c.dstType == RIMG_RGB24 ? 3 : c.dstType == RIMG_CMYK32 ? 4 : 1;
        ImagePtr dst = MakeImage(c.dstType, 1, 1), src = MakeImage(c.srcType, 1, 1);
        std::copy(c.dst.begin(), c.dst.end(), dst->pixels);
        std::copy(c.src.begin(), c.src.end(), src->pixels);
        ASSERT_EQ(RasterOperation(nullptr, dst.get(), 0, 0, 1, 1, src.get(), 0, 0, 1, 1, c.op), 1) << c.what;
        EXPECT_EQ(Bytes(dst->pixels, dst->pixels + n), c.expected) << c.what;
    }
}

TEST_F(RasterOpTest, LogicalFamiliesWithBits) {
    // Grey into 1-bit: NOT counts 128 as black, the others as white.
    struct Case {
        // The cut lies between 127 and 128 for the operations other than NOT: AND with 128 keeps a
        // set bit, while OR with 127 leaves a clear bit clear. For NOT it lies between 128 and
        // 129.
        int op, level;
        const char* before;
        const char* after;
    } cases[] = {{ROP_NOT, 128, ".", "#"}, {ROP_NOT, 129, ".", "."}, {ROP_AND, 128, "#", "#"},
                 {ROP_XOR, 0, "#", "#"},   {ROP_XOR, 200, "#", "."}, {ROP_AND_NOT, 128, "#", "."},
                 {ROP_OR, 127, ".", "."}};
    for (const Case& c : cases) {
        ImagePtr bits = MakeImage(RIMG_BITS1, 1, 1);
        SetBits(bits.get(), 0, c.before);
        ImagePtr grey = MakeImage(RIMG_GREY8, 1, 1, static_cast<uint8_t>(c.level));
        ASSERT_EQ(RasterOperation(nullptr, bits.get(), 0, 0, 1, 1, grey.get(), 0, 0, 1, 1,
                                  static_cast<RasterOpCode>(c.op)),
                  1);
        EXPECT_EQ(Bits(bits.get(), 0), c.after) << c.op << " " << c.level;
    }

    // 1-bit sources into RGB and indexed images.
    ImagePtr mask = MakeImage(RIMG_BITS1, 3, 1);
    // A set mask bit acts as 255 in each channel and a clear one as 0, so OR gives 255 or leaves
    // the 50 alone.
    SetBits(mask.get(), 0, "#.#");
    ImagePtr rgb = MakeImage(RIMG_RGB24, 3, 1, 50);
    ASSERT_EQ(RasterOperation(nullptr, rgb.get(), 0, 0, 3, 1, mask.get(), 0, 0, 3, 1, ROP_OR), 1);
    EXPECT_EQ(Bytes(rgb->pixels, rgb->pixels + 9), (Bytes{255, 255, 255, 50, 50, 50, 255, 255, 255}));
    // This works on the result of the OR above: 255 XOR 255 is 0 under the set bits, and 50 XOR 0
    // stays 50 under the clear one.
    ASSERT_EQ(RasterOperation(nullptr, rgb.get(), 0, 0, 3, 1, mask.get(), 0, 0, 3, 1, ROP_XOR), 1);
    EXPECT_EQ(Bytes(rgb->pixels, rgb->pixels + 9), (Bytes{0, 0, 0, 50, 50, 50, 0, 0, 0}));

    // Index 0 is deliberately not black: black sits at index 1 and white at index 2. That way an
    // index result can be told from a colour lookup in the checks below.
    PalettePtr custom = MakePalette({{9, 9, 9}, {0, 0, 0}, {255, 255, 255}});
    ImagePtr indexed(RasterImageCreateIndexed(custom.get(), 3, 1, 8, 1, 0, 0));
    std::fill(indexed->pixels, indexed->pixels + 3, 2);
    ImagePtr colour = MakeImage(RIMG_RGB24, 3, 1, 7);
    // White AND (7, 7, 7) is (7, 7, 7), a colour the palette does not hold, so the pixels stay at
    // index 2.
    ASSERT_EQ(RasterOperation(nullptr, indexed.get(), 0, 0, 3, 1, colour.get(), 0, 0, 3, 1, ROP_AND), 1);
    EXPECT_EQ(Bytes(indexed->pixels, indexed->pixels + 3), (Bytes{2, 2, 2})); // no nearest index: kept
    // With a 1-bit source the result is index 0 under the clear bit, not the index of black, which
    // is 1. Under the set bits index 2 survives.
    ASSERT_EQ(RasterOperation(nullptr, indexed.get(), 0, 0, 3, 1, mask.get(), 0, 0, 3, 1, ROP_AND), 1);
    EXPECT_EQ(Bytes(indexed->pixels, indexed->pixels + 3), (Bytes{2, 0, 2}));
    EXPECT_EQ(custom->inverseMode, 0); // the families attach no map

    ImagePtr std236(RasterImageCreate(RIMG_STD236, 1, 1, 0, 0));
    ImagePtr black = MakeImage(RIMG_GREY8, 1, 1, 0);
    // NOT of level 0 is white, and for this image type the index of white is found: 215. That
    // differs from the custom palette above, where an unmatched colour left the pixel alone.
    ASSERT_EQ(RasterOperation(nullptr, std236.get(), 0, 0, 1, 1, black.get(), 0, 0, 1, 1, ROP_NOT), 1);
    EXPECT_EQ(std236->pixels[0], 215);

    // Invert of a 1-bit rectangle from x = 3, 5 pixels wide: bits 3-7 only.
    ImagePtr row = MakeImage(RIMG_BITS1, 16, 1);
    SetBits(row.get(), 0, "#.#.#.#.#.#.#.#.");
    ASSERT_EQ(RasterOperation(nullptr, row.get(), 3, 0, 5, 1, nullptr, 0, 0, 0, 0, ROP_INVERT), 1);
    EXPECT_EQ(Bits(row.get(), 0), "#.##.#.##.#.#.#.");
}

TEST_F(RasterOpTest, InvertedBitCopies) {
    // The fixed seed makes a failing trial repeat on the next run; the message then gives its
    // offsets and length.
    std::mt19937 rng(3);
    for (int trial = 0; trial < 500; ++trial) {
        Bytes s(8), d(8);
        for (auto* v : {&s, &d})
            for (auto& x : *v)
                x = static_cast<uint8_t>(rng());
        const int so = static_cast<int>(rng() % 8), dof = static_cast<int>(rng() % 8);
        // Offsets reach 7 and lengths 49, so a run ends at bit 56 at most and stays inside the 64
        // bits of each buffer. A length of 0 is included and must change nothing.
        const int n = static_cast<int>(rng() % 50);
        Bytes expected = d;
        for (int i = 0; i < n; ++i) {
            const int sp = so + i, dp = dof + i;
            const int bit = !((s[static_cast<size_t>(sp >> 3)] >> (7 - (sp & 7))) & 1);
            uint8_t& byte = expected[static_cast<size_t>(dp >> 3)];
            // The expected row starts as a copy of the destination and just the bits of the run
            // are replaced. Comparing all 8 bytes then also catches writes to the neighbouring
            // bits in the first and last byte.
            byte = bit ? byte | (0x80 >> (dp & 7)) : byte & ~(0x80 >> (dp & 7));
        }
        BitRowCopyInverted(d.data(), dof, s.data(), so, n);
        ASSERT_EQ(d, expected) << so << " " << dof << " " << n;
    }
}

// Records the row operation calls of a region-copy row.
std::vector<std::pair<int, int>> g_calls;
// Has to point at the destination row before a row is run, because SpyOp records each position as
// a distance from it.
const uint8_t* g_rowStart = nullptr;

// Writes no pixels; it only notes where a run starts and how long it is. The distance is in bytes,
// which equals pixels because the test that uses it works on 8-bit grey.
void SpyOp(uint8_t* dst, RunExtra, const uint8_t*, RunExtra, const uint8_t*, const uint8_t*, uint32_t,
           int count, int) {
    g_calls.emplace_back(static_cast<int>(dst - g_rowStart), count);
}

// Builds a region one row high. Pixels past the end of the string are outside, and the string must
// not exceed the width, since it is copied by index. The caller either frees the region or
// attaches it to an image.
ClipRegion* RegionOf(int width, const std::string& inside) {
    ImagePtr bits = MakeImage(RIMG_BITS1, width, 1);
    std::string row(static_cast<size_t>(width), '.');
    for (size_t i = 0; i < inside.size(); ++i)
        row[i] = inside[i];
    SetBits(bits.get(), 0, row);
    return ClipRegionFromBits(bits.get());
}

TEST_F(RasterOpTest, LogicalFamiliesBetweenBitImagesMatchABitByBitRule) {
    // Random rows at random bit offsets on both sides, with and without a destination region:
    // the ragged ends and the unaligned middles of the runs.
    std::mt19937 rng(11);
    auto bit = [](const RasterImage* image, int x, int y) {
        return (RasterImagePixelAddress(image, 0, y)[x >> 3] >> (7 - (x & 7))) & 1;
    };
    // The rules see single bits as 0 or 1, which is why the logical ! can stand in for a bitwise
    // inversion. NOT ignores the destination altogether.
    const struct {
        RasterOpCode op;
        int (*rule)(int d, int s);
    } families[] = {{ROP_AND, [](int d, int s) { return d & s; }},
                    {ROP_OR, [](int d, int s) { return d | s; }},
                    {ROP_XOR, [](int d, int s) { return d ^ s; }},
                    {ROP_AND_NOT, [](int d, int s) { return d & !s; }},
                    {ROP_NOT, [](int, int s) { return s ? 0 : 1; }}};
    // The family repeats every 5 trials, the shared image every 7 and the region every 3. These
    // have no common factor, so each combination turns up once in 105 trials, and 600 trials cover
    // them all several times.
    for (int trial = 0; trial < 600; ++trial) {
        const auto& family = families[trial % 5];
        // Every seventh trial on one image, the two rectangles overlapping or not: its pixels are
        // taken left to right, each source pixel as it is when reached.
        const bool same = trial % 7 == 6;
        const int dw = 1 + static_cast<int>(rng() % 90), h = 3;
        const int sw = same ? dw : 1 + static_cast<int>(rng() % 90);
        ImagePtr dst = MakeImage(RIMG_BITS1, dw, h), other = MakeImage(RIMG_BITS1, sw, h);
        RasterImage* src = same ? dst.get() : other.get();
        // The random bytes include the row padding. The second image is filled even when it goes
        // unused, so the random sequence does not depend on that.
        for (RasterImage* image : {dst.get(), other.get()})
            for (uint32_t i = 0; i < image->pixelBytes; ++i)
                image->pixels[i] = static_cast<uint8_t>(rng());
        const bool regioned = trial % 3 == 0;
        if (regioned) {
            ImagePtr inside = MakeImage(RIMG_BITS1, dw, h);
            // Joining two random values by OR sets about three bits in four, so the region has
            // longer inside runs broken by short gaps.
            for (uint32_t i = 0; i < inside->pixelBytes; ++i)
                inside->pixels[i] = static_cast<uint8_t>(rng() | rng());
            RasterImageSetRegion(dst.get(), ClipRegionFromBits(inside.get()));
        }
        // The width is at most that of the narrower image and the offsets are drawn from what is
        // left over, so the rectangles never need clipping. Equal widths with a full-width
        // rectangle leave offset 0.
        const int w = 1 + static_cast<int>(rng() % std::min(dw, sw));
        const int dx = static_cast<int>(rng() % (dw - w + 1)), sx = static_cast<int>(rng() % (sw - w + 1));
        std::vector<std::string> expected(h), source(h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < dw; ++x)
                expected[y] += bit(dst.get(), x, y) ? '#' : '.';
            for (int x = 0; x < sw; ++x)
                source[y] += bit(src, x, y) ? '#' : '.';
            // This must be a reference. On a shared image it names the very string being updated,
            // so a pixel already changed by this loop is read back in its new state; a copy would
            // describe a snapshot instead.
            std::string& from = same ? expected[y] : source[y];
            // Destination pixel x pairs with source pixel sx + x - dx. The region is asked for
            // destination positions, and pixels outside it keep their old value in the expected
            // row.
            for (int x = dx; x < dx + w; ++x)
                if (!regioned || ClipRegionContains(dst->region, x, y))
                    expected[y][x] = family.rule(expected[y][x] == '#', from[sx + x - dx] == '#') ? '#' : '.';
        }
        ASSERT_EQ(RasterOperation(nullptr, dst.get(), dx, 0, w, h, src, sx, 0, w, h, family.op), 1);
        // Whole rows are compared, so changes left or right of the rectangle, or in holes of the
        // region, fail as well.
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(Bits(dst.get(), y), expected[y])
                << "op " << family.op << " row " << y << " from " << sx << " to " << dx << " width " << w
                << (regioned ? " in a region" : "");
    }
}

TEST_F(RasterOpTest, RegionCopySpans) {
    // Destination region: 10-15, 18-24, 28 on; source region: 0-2, 8-13, 16-29.
    ClipRegion* dstRegion = RegionOf(60, "..........######..#######...################################");
    ClipRegion* srcRegion = RegionOf(40, "###.....######..##############");
    RowContext rc{};
    // Pixel i of the 20 tests the destination region at 13 + i and the source region at 6 + i. In
    // terms of i the destination is inside at 0-2, 5-11 and from 15 on, the source at 2-7 and from
    // 10 on.
    rc.width = 20;
    rc.destinationRegionStart = 13;
    rc.sourceRegionStart = 6;
    rc.destinationType = rc.sourceType = RIMG_GREY8;
    rc.destinationBits = rc.sourceBits = 8;
    rc.rowOp = SpyOp;
    Bytes row(64);
    g_rowStart = row.data();
    g_calls.clear();
    RegionCopyRow(&rc, row.data(), dstRegion->data, nullptr, row.data(), srcRegion->data, nullptr);
    // The calls are the overlaps of both sets of runs: pixel 2, 5-7, 10-11 and 15-19. The last run
    // is cut by the width of 20.
    EXPECT_EQ(g_calls, (std::vector<std::pair<int, int>>{{2, 1}, {5, 3}, {10, 2}, {15, 5}}));
    // The recorded calls pile up across rows, so they are dropped before the second one.
    g_calls.clear();
    RegionCopyRow(&rc, row.data(), nullptr, nullptr, row.data(), srcRegion->data, nullptr);
    // A null destination region counts as inside everywhere, which leaves the source runs 2-7 and
    // 10-19.
    EXPECT_EQ(g_calls, (std::vector<std::pair<int, int>>{{2, 6}, {10, 10}}));
    ClipRegionFree(dstRegion);
    ClipRegionFree(srcRegion);
}

TEST_F(RasterOpTest, RegionCopiesAndBlends) {
    ImagePtr src = MakeImage(RIMG_GREY8, 4, 1, 200);
    ImagePtr dst = MakeImage(RIMG_GREY8, 4, 1, 0);
    // The source has neither a region nor a mask yet, so operations that rely on one are refused
    // and not turned into plain copies.
    EXPECT_EQ(RasterOperation(nullptr, dst.get(), 0, 0, 4, 1, src.get(), 0, 0, 4, 1, ROP_COPY_SRCREGION), 0);
    EXPECT_EQ(RasterOperation(nullptr, dst.get(), 0, 0, 4, 1, src.get(), 0, 0, 4, 1, ROP_BLEND_SRCMASK), 0);
    RasterImageSetRegion(src.get(), RegionOf(4, ".##."));
    // The destination has no mask, yet this succeeds: the source region decides which pixels are
    // copied, and they arrive with full weight.
    ASSERT_EQ(
        RasterOperation(nullptr, dst.get(), 0, 0, 4, 1, src.get(), 0, 0, 4, 1, ROP_COPY_SRCREGION_DSTMASK),
        1);
    EXPECT_EQ(GreyRow(dst.get(), 0), (Bytes{0, 200, 200, 0}));
    // Scaled region copies are refused before anything is written.
    ImagePtr big = MakeImage(RIMG_GREY8, 8, 2, 3);
    EXPECT_EQ(RasterOperation(nullptr, big.get(), 0, 0, 8, 2, src.get(), 0, 0, 4, 1, ROP_COPY_SRCREGION), 0);
    EXPECT_EQ(big->pixels[0], 3);

    // Blends: the source mask weights; with a region too only inside pixels.
    AlphaMask* mask = AlphaMaskCreate(4, 1);
    // The weights are 0, 85, 170 and 255, that is 0, 1/3, 2/3 and 1.
    for (int i = 0; i < 4; ++i)
        mask->data[i] = static_cast<uint8_t>(i * 85);
    RasterImageSetMask(src.get(), mask);
    std::fill(dst->pixels, dst->pixels + 4, 0);
    // Over a destination of 0 the results are 200 x 85 / 255 = 66 and 200 x 170 / 255 = 133, both
    // truncated. The last pixel reaches 200 although the source region excludes it, so this
    // operation goes by the mask alone.
    ASSERT_EQ(RasterOperation(nullptr, dst.get(), 0, 0, 4, 1, src.get(), 0, 0, 4, 1, ROP_BLEND_SRCMASK), 1);
    EXPECT_EQ(GreyRow(dst.get(), 0), (Bytes{0, 66, 133, 200}));
    std::fill(dst->pixels, dst->pixels + 4, 0);
    ASSERT_EQ(RasterOperation(nullptr, dst.get(), 0, 0, 4, 1, src.get(), 0, 0, 4, 1, ROP_AUTO), 1);
    EXPECT_EQ(GreyRow(dst.get(), 0), (Bytes{0, 66, 133, 0})); // the mask wins, the region restricts
    // With a destination mask as second weight.
    AlphaMask* dmask = AlphaMaskCreate(4, 1);
    AlphaMaskFill(dmask, 128);
    RasterImageSetMask(dst.get(), dmask);
    std::fill(dst->pixels, dst->pixels + 4, 0);
    // The two weights are multiplied first, with truncation at each step: 85 x 128 / 255 = 42,
    // then 200 x 42 / 255 = 32. Truncating just once at the end would give 33, so the order of the
    // steps matters for exact results.
    ASSERT_EQ(RasterOperation(nullptr, dst.get(), 0, 0, 4, 1, src.get(), 0, 0, 4, 1, ROP_BLEND_ALL), 1);
    EXPECT_EQ(GreyRow(dst.get(), 0), (Bytes{0, 32, 66, 0}));
    // Two masks between different types: walked, nothing written.
    ImagePtr rgb = MakeImage(RIMG_RGB24, 4, 1, 11);
    RasterImageSetMask(rgb.get(), AlphaMaskCopy(mask));
    RasterImageSetRegion(rgb.get(), nullptr);
    // The destination is filled with 5 and the source with 11, so the later check would show a
    // write at any nonzero weight.
    std::fill(dst->pixels, dst->pixels + 4, 5);
    ASSERT_EQ(
        RasterOperation(nullptr, dst.get(), 0, 0, 4, 1, rgb.get(), 0, 0, 4, 1, ROP_BLEND_SRCMASK_DSTMASK), 1);
    EXPECT_EQ(GreyRow(dst.get(), 0), Bytes(4, 5));
    // The masked copy: the destination mask weights a plain copy; none without a mask.
    ImagePtr plain = MakeImage(RIMG_GREY8, 4, 1, 0);
    EXPECT_EQ(RasterOperation(nullptr, plain.get(), 0, 0, 4, 1, src.get(), 0, 0, 4, 1, ROP_COPY_DSTMASK), 0);
    ASSERT_EQ(RasterOperation(nullptr, dst.get(), 0, 0, 4, 1, plain.get(), 0, 0, 4, 1, ROP_COPY_DSTMASK), 1);
    // The part taken away is truncated before the subtraction: 5 x 128 / 255 = 2.5 becomes 2, and
    // 5 - 2 = 3. Scaling the remainder directly, 5 x 127 / 255, would give 2.
    EXPECT_EQ(GreyRow(dst.get(), 0), Bytes(4, 3)); // 5 - 5 x 128 / 255
}

TEST_F(RasterOpTest, Mirrors) {
    ImagePtr bits = MakeImage(RIMG_BITS1, 20, 1);
    SetBits(bits.get(), 0, "###.#....##...#.####");
    // The rectangle covers x = 3 to 13, so pixel x moves to 16 - x: the bit at 4 goes to 12, those
    // at 9 and 10 go to 7 and 6, and 8 stays in place. Neither end falls on a byte boundary.
    ASSERT_EQ(RasterOperation(nullptr, bits.get(), 3, 0, 11, 1, nullptr, 0, 0, 0, 0, ROP_MIRROR_H), 1);
    EXPECT_EQ(Bits(bits.get(), 0), "###...##....#.#.####");

    // 4-bit: x = 1 to 14 exchanges the low nibble of byte 0 with the high nibble of byte 7.
    ImagePtr nibbles(RasterImageCreate(RIMG_STD16, 16, 1, 0, 0));
    // Each pixel holds its own index, two to a byte with the left one in the high nibble: 0x01,
    // 0x23 and so on up to 0xEF.
    for (int i = 0; i < 8; ++i)
        nibbles->pixels[i] = static_cast<uint8_t>(0x10 * (2 * i) + 2 * i + 1);
    ASSERT_EQ(RasterOperation(nullptr, nibbles.get(), 1, 0, 14, 1, nullptr, 0, 0, 0, 0, ROP_MIRROR_H), 1);
    // Pixel 0 lies outside and keeps 0, while pixel 1 takes the 14 of pixel 14. At the other end
    // pixel 14 takes 1 and pixel 15 keeps its F.
    EXPECT_EQ(nibbles->pixels[0], 0x0E);
    EXPECT_EQ(nibbles->pixels[7], 0x1F);

    // Vertical: rows 0-4 of a 4-bit image over pixels 1-13; row 2 stays; outside nibbles stay.
    ImagePtr rows(RasterImageCreate(RIMG_STD16, 16, 5, 0, 0));
    // Both nibbles of a byte hold the row number, so each nibble tells which row it came from.
    for (int y = 0; y < 5; ++y)
        std::fill(rows->pixels + y * rows->stride, rows->pixels + y * rows->stride + 8,
                  static_cast<uint8_t>(0x11 * y));
    ContextPtr c(DrawContextCreate());
    std::vector<unsigned> calls;
    c->progress = [](unsigned p, unsigned, void* d) {
        static_cast<std::vector<unsigned>*>(d)->push_back(p);
        return 1;
    };
    c->progressData = &calls;
    ASSERT_EQ(RasterOperation(c.get(), rows.get(), 1, 0, 13, 5, nullptr, 0, 0, 0, 0, ROP_MIRROR_V), 1);
    // Progress counts pairs of exchanged rows, not rows: rows 0 and 4, then 1 and 3. The middle
    // row of five has no partner.
    EXPECT_EQ(calls, (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(rows->pixels[0], 0x04); // pixel 0 kept, pixel 1 from row 4
    EXPECT_EQ(rows->pixels[6], 0x44);
    EXPECT_EQ(rows->pixels[7], 0x00); // pixels 14 and 15 kept
    EXPECT_EQ(rows->pixels[2 * rows->stride + 3], 0x22);
    // The other side of the exchange: pixel 0 of row 4 keeps its 4 and pixel 1 receives the 0 of
    // row 0.
    EXPECT_EQ(rows->pixels[4 * rows->stride + 0], 0x40);

    ImagePtr cmyk = MakeImage(RIMG_CMYK32, 2, 2);
    for (int i = 0; i < 16; ++i)
        cmyk->pixels[(i / 8) * cmyk->stride + i % 8] = static_cast<uint8_t>(i);
    ASSERT_EQ(RasterOperation(nullptr, cmyk.get(), 0, 0, 2, 2, nullptr, 0, 0, 0, 0, ROP_MIRROR_H), 1);
    // Pixels move as units of 4 bytes. The order of the channels inside a pixel must not be
    // reversed.
    EXPECT_EQ(Bytes(cmyk->pixels, cmyk->pixels + 8), (Bytes{4, 5, 6, 7, 0, 1, 2, 3}));
    ASSERT_EQ(RasterOperation(nullptr, cmyk.get(), 0, 0, 2, 2, nullptr, 0, 0, 0, 0, ROP_MIRROR_V), 1);
    // This mirror runs on the result of the previous one, where row 1 already began with bytes 12
    // to 15. Exchanging the rows brings that 12 to the front.
    EXPECT_EQ(cmyk->pixels[0], 12);

    PalettePtr four = MakePalette({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    ImagePtr twoBit(RasterImageCreateIndexed(four.get(), 8, 2, 2, 1, 0, 0));
    // Images of 2 bits per pixel are refused by the mirror, while 1, 4, 8 and 32 bits are accepted
    // in this test.
    EXPECT_EQ(RasterOperation(nullptr, twoBit.get(), 0, 0, 8, 2, nullptr, 0, 0, 0, 0, ROP_MIRROR_H), 0);
    ImagePtr narrow = MakeImage(RIMG_GREY8, 3, 3, 4);
    // A single column has nothing to exchange, but that counts as success and not as a refusal.
    EXPECT_EQ(RasterOperation(nullptr, narrow.get(), 1, 0, 1, 3, nullptr, 0, 0, 0, 0, ROP_MIRROR_H), 1);
}

TEST_F(RasterOpTest, RegionCombination) {
    ClipRegion* region = RegionOf(10, "..####..#.");
    ClipRegion* copy = ClipRegionCopy(region);
    // A region joined with its own copy must come out unchanged. The combination works in place on
    // the first region, so the copy serves as the reference.
    ASSERT_TRUE(ClipRegionCombine(region, 0, 0, 10, 1, copy, 0, 0, ROP_OR));
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(ClipRegionContains(region, x, 0), ClipRegionContains(copy, x, 0)) << x;
    ClipRegion* other = RegionOf(10, "...##.####");
    // The first region is inside at 2-5 and 8, the other at 3, 4 and 6-9, which leaves 3, 4 and 8
    // in common.
    ASSERT_TRUE(ClipRegionCombine(region, 0, 0, 10, 1, other, 0, 0, ROP_AND));
    std::string inside;
    for (int x = 0; x < 10; ++x)
        inside += ClipRegionContains(region, x, 0) ? '#' : '.';
    EXPECT_EQ(inside, "...##...#.");
    // An operation code it does not know makes the call return false, and the region must keep its
    // previous contents.
    EXPECT_FALSE(ClipRegionCombine(region, 0, 0, 10, 1, other, 0, 0, 99));
    EXPECT_EQ(inside[3], '#'); // kept after a failure
    EXPECT_TRUE(ClipRegionContains(region, 3, 0));
    // Combining does not take over either argument, so all three regions are still the test's to
    // free.
    ClipRegionFree(region);
    ClipRegionFree(copy);
    ClipRegionFree(other);
}

TEST_F(RasterOpTest, WriteRows) {
    ImagePtr bits = MakeImage(RIMG_BITS1, 8, 2, 0);
    // Two rows of 4 bytes each, the stride passed below. Writing at x = -3 drops the first three
    // bits: 0x1F is 00011111, which leaves 11111, and 0xF0 leaves 10000.
    const uint8_t rows[8] = {0x1F, 0, 0, 0, 0xF0, 0, 0, 0};
    ASSERT_EQ(RasterImageWriteRows(bits.get(), -3, 0, 8, 2, 4, rows, ROP_COPY), 1);
    EXPECT_EQ(Bits(bits.get(), 0), "#####...");
    EXPECT_EQ(Bits(bits.get(), 1), "#.......");
    ImagePtr grey = MakeImage(RIMG_GREY8, 4, 1, 0);
    const uint8_t levels[4] = {9, 9, 9, 9};
    // The image has no mask, yet the write succeeds as a plain copy. RasterOperation refuses the
    // same operation code on an image without a mask, so the two entry points differ here.
    ASSERT_EQ(RasterImageWriteRows(grey.get(), 0, 0, 4, 1, 4, levels, ROP_COPY_DSTMASK), 1);
    EXPECT_EQ(GreyRow(grey.get(), 0), Bytes(4, 9));
    EXPECT_EQ(RasterImageWriteRows(grey.get(), 0, 0, 4, 1, 4, nullptr, ROP_COPY), 0);
    // Starting beyond the right edge leaves nothing to write, and that is reported as success. A
    // null row pointer, on the other hand, is an error.
    EXPECT_EQ(RasterImageWriteRows(grey.get(), 9, 0, 4, 1, 4, levels, ROP_COPY), 1);
}

TEST_F(RasterOpTest, CrossTypeCopies) {
    // RGB into CMYK is refused; a grey source into every other kind converts.
    ImagePtr grey = MakeImage(RIMG_GREY8, 2, 1, 200);
    ImagePtr rgb = MakeImage(RIMG_RGB24, 2, 1, 0);
    ASSERT_EQ(RasterOperation(nullptr, rgb.get(), 0, 0, 2, 1, grey.get(), 0, 0, 2, 1, ROP_COPY), 1);
    // Byte 5 is the last channel of the second pixel, so the grey level has reached all the way to
    // the end of the row.
    EXPECT_EQ(rgb->pixels[5], 200);
    ImagePtr bits = MakeImage(RIMG_BITS1, 2, 1, 0);
    ASSERT_EQ(RasterOperation(nullptr, bits.get(), 0, 0, 2, 1, grey.get(), 0, 0, 2, 1, ROP_COPY), 1);
    // Level 200 lies in the white half and becomes a set bit.
    EXPECT_EQ(Bits(bits.get(), 0), "##");
    // A grey copy from a 1-bit rectangle starting at x = 5 reads from source bit 5.
    ImagePtr source = MakeImage(RIMG_BITS1, 8, 1);
    SetBits(source.get(), 0, ".....#.#");
    ImagePtr target = MakeImage(RIMG_GREY8, 3, 1, 1);
    ASSERT_EQ(RasterOperation(nullptr, target.get(), 0, 0, 3, 1, source.get(), 5, 0, 3, 1, ROP_COPY), 1);
    EXPECT_EQ(GreyRow(target.get(), 0), (Bytes{255, 0, 255}));
    // Scaled 1-bit into 1-bit goes through grey rows.
    ImagePtr wide = MakeImage(RIMG_BITS1, 6, 1, 0);
    ASSERT_EQ(RasterOperation(nullptr, wide.get(), 0, 0, 6, 1, source.get(), 5, 0, 3, 1, ROP_COPY), 1);
    // The three source bits from x = 5 are '#', '.', '#', and each one covers two destination
    // pixels.
    EXPECT_EQ(Bits(wide.get(), 0), "##..##");
    // Scaled indexed copies keep indices with the same palette.
    ImagePtr std236(RasterImageCreate(RIMG_STD236, 2, 1, 0, 0));
    // The indices are far apart, so a copy that averaged them or looked up colours afresh would
    // hardly give 17 and 220 back.
    std236->pixels[0] = 17, std236->pixels[1] = 220;
    ImagePtr same(RasterImageCreateLike(std236.get(), 4, 1));
    ASSERT_EQ(RasterOperation(nullptr, same.get(), 0, 0, 4, 1, std236.get(), 0, 0, 2, 1, ROP_COPY), 1);
    EXPECT_EQ(Bytes(same->pixels, same->pixels + 4), (Bytes{17, 17, 220, 220}));
}

// Copying whole images moves their rows as one block when nothing weighs, merges or overlaps;
// a copy of the same rows in two column halves always goes a row at a time, and both must leave
// the same bytes, padding included, whatever the format, width, context or overlap.
TEST_F(RasterOpTest, WholeImageCopiesMatchCopiesInColumnHalves) {
    std::mt19937 rng(4);
    for (int type : {RIMG_GREY8, RIMG_RGB24, RIMG_CMYK32})
        for (int width : {4, 5})
            for (int setting : {0, 1, 2})
                for (int overlap : {0, 1, 2}) {
                    SCOPED_TRACE(::testing::Message() << "type " << type << " width " << width << " setting "
                                                      << setting << " overlap " << overlap);
                    const int height = 6;
                    ImagePtr source = MakeImage(type, width, height);
                    for (uint32_t i = 0; i < source->pixelBytes; ++i)
                        source->pixels[i] = static_cast<uint8_t>(rng());
                    // Setting 0 runs with no context at all, 1 with partial opacity and 2 with a
                    // merge mode. The last two have to look at the destination, so a block move
                    // would give wrong bytes.
                    ContextPtr context(setting ? DrawContextCreate() : nullptr);
                    if (setting == 1) DrawContextSetOpacity(context.get(), 128);
                    if (setting == 2) DrawContextSetMergeMode(context.get(), MERGE_MULTIPLY);
                    // Into a second image, or into the source itself a row away either way.
                    auto copy = [&](bool halves) {
                        ImagePtr target = MakeImage(type, width, height, 0x3C);
                        // The source is copied in with its padding, and the operation then works
                        // inside the target. The original stays intact, so both calls of the
                        // lambda start from the same bytes.
                        if (overlap) std::memcpy(target->pixels, source->pixels, source->pixelBytes);
                        RasterImage* from = overlap ? target.get() : source.get();
                        // Overlap 1 moves rows 0-4 to 1-5 and overlap 2 moves rows 1-5 to 0-4. One
                        // direction needs the rows taken from the last to the first; otherwise a
                        // row would be overwritten before it is read.
                        const int rows = overlap ? height - 1 : height, to = overlap == 1, at = overlap == 2;
                        // For width 5 the parts are 2 and 3 columns wide. They share no column, so
                        // the first operation cannot disturb what the second one reads.
                        const int half = halves ? width / 2 : width;
                        EXPECT_EQ(RasterOperation(context.get(), target.get(), 0, to, half, rows, from, 0, at,
                                                  half, rows, ROP_COPY),
                                  1);
                        if (halves)
                            EXPECT_EQ(RasterOperation(context.get(), target.get(), half, to, width - half,
                                                      rows, from, half, at, width - half, rows, ROP_COPY),
                                      1);
                        return Bytes(target->pixels, target->pixels + target->pixelBytes);
                    };
                    EXPECT_EQ(copy(false), copy(true));
                }
}

} // namespace

namespace {

TEST(ByteQuotientTest, MultiplyAndShiftEqualTheQuotientOverTheWholeRange) {
    // The product is monotone in x, so a quotient right at both ends of each of its runs
    // (q d and q d + d - 1) is right for every numerator 0 .. 255 d in between.
    auto check = [](uint32_t d) {
        // The exact flag promises that multiplying and shifting replaces the division. It has to
        // hold for divisors up to 2^22, where the largest numerator, 255 x 2^22, still fits in 32
        // bits.
        const blendrows::ByteQuotient divide(d);
        ASSERT_TRUE(divide.exact) << d;
        for (uint32_t q = 0; q <= 255; ++q) {
            ASSERT_EQ(divide(q * d), q) << q * d << " / " << d;
            // For q = 255 the range ends at 255 d itself, so there is no upper end of a run to
            // test.
            if (q < 255) {
                ASSERT_EQ(divide(q * d + d - 1), q) << q * d + d - 1 << " / " << d;
            }
        }
    };
    // Small divisors are tested without gaps, larger ones at random up to 2^22, and the last 2001
    // up to and including that limit again without gaps.
    for (uint32_t d = 1; d <= 70000; ++d)
        check(d);
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i)
        check(1 + rng() % (1u << 22));
    for (uint32_t d = (1u << 22) - 2000; d <= (1u << 22); ++d)
        check(d);

    // Past its range the division itself is used, with numerators that need 64 bits.
    EXPECT_FALSE(blendrows::ByteQuotient((1u << 22) + 1).exact);
    const uint32_t big = 3000000000u;
    // The helper passes the callback a divider suited to the divisor, so the callback has to be
    // generic and take the numerator type from it. 255 x 3000000000 is 765 thousand million, far
    // beyond 32 bits.
    blendrows::WithByteQuotient(big, [&](auto divide) {
        using N = typename decltype(divide)::Numerator;
        // The cast to the numerator type comes before the multiplication; without it the product
        // would wrap in 32 bits.
        EXPECT_EQ(divide(static_cast<N>(255) * big - 1), N{254});
        EXPECT_EQ(divide(static_cast<N>(255) * big), N{255});
    });
}

// Collects n bytes per pixel from each row and leaves out the padding, which a scaled copy need
// not fill in any particular way.
Bytes ImageBytes(const RasterImage* image, int n) {
    Bytes all;
    for (int y = 0; y < image->height; ++y) {
        const uint8_t* p = RasterImagePixelAddress(image, 0, y);
        all.insert(all.end(), p, p + n * image->width);
    }
    return all;
}

// The generator is shared by reference, so successive images differ and each one depends on what
// was drawn before it.
ImagePtr RandomImage(int type, int w, int h, std::mt19937& rng) {
    ImagePtr image = MakeImage(type, w, h);
    for (uint32_t i = 0; i < image->pixelBytes; ++i)
        image->pixels[i] = static_cast<uint8_t>(rng());
    return image;
}

// Straightforward 1-D resampling of equal-sized items (the pixels of a row, the rows of a
// picture) from s items to d: area averages to shrink, interpolation in steps of 1 / (2 d) to
// stretch, every division an integer division.
std::vector<Bytes> Resample(const std::vector<Bytes>& in, int d) {
    // The input must hold at least one item, and all items must be as long as the first.
    const int s = static_cast<int>(in.size());
    const size_t n = in[0].size();
    std::vector<Bytes> out;
    // Builds one output item by calling the formula for each byte position, then appends it.
    auto item = [&](auto value) {
        Bytes o(n);
        for (size_t c = 0; c < n; ++c)
            o[c] = static_cast<uint8_t>(value(c));
        out.push_back(o);
    };
    // To stay in whole numbers, each source item weighs d and each output item collects a weight
    // of s. The variable u is the weight collected so far, and because d < s a source item touches
    // at most two outputs.
    if (d < s) {
        std::vector<int64_t> sum(n, 0);
        int u = 0;
        for (int i = 0; i < s; ++i) {
            // The item fits whole. If this fills the output exactly, u becomes s and the output is
            // written when the next item arrives, with a share of 0.
            if (u + d <= s) {
                for (size_t c = 0; c < n; ++c)
                    sum[c] += int64_t{d} * in[i][c];
                u += d;
                continue;
            }
            // The item is split: part completes the current output and the rest starts the next.
            // Shrinking 0, 90, 180 to two items gives (0 + 1 x 90) / 3 = 30, and the next sum
            // starts with the other 90.
            const int part = s - u;
            item([&](size_t c) { return (sum[c] + int64_t{part} * in[i][c]) / s; });
            u = d - part;
            for (size_t c = 0; c < n; ++c)
                sum[c] = int64_t{u} * in[i][c];
        }
        // The total weight is s x d, so exactly one full output is left over after the loop.
        item([&](size_t c) { return sum[c] / s; });
    } else {
        // Source items lie 2 d apart and outputs 2 s apart. The first half item, positions 0 to d
        // - 1, has no left neighbour and repeats the first item; equal sizes also come this way.
        int64_t b = 0;
        for (; b < d; b += 2 * s)
            out.push_back(in[0]);
        b -= d;
        // Within this gap b runs from 0 to 2 d - 1 and is the weight of the right neighbour.
        // Taking 2 d off afterwards carries the position over into the next gap.
        for (int i = 0; i + 1 < s; ++i) {
            for (; b < 2 * d; b += 2 * s)
                item([&](size_t c) { return (in[i][c] * (2 * d - b) + in[i + 1][c] * b) / (2 * d); });
            b -= 2 * d;
        }
        // The last half item has no right neighbour and repeats the last item.
        for (; b < d; b += 2 * s)
            out.push_back(in.back());
    }
    // The positions cover 2 s d in steps of 2 s, which already yields d items, so this just pins
    // the size.
    out.resize(static_cast<size_t>(d), in.back());
    return out;
}

TEST_F(RasterOpTest, ScaledCopiesMatchTheStraightforwardScalingOnRandomPictures) {
    std::mt19937 rng(31);
    struct Kind {
        int type, n;
    };
    const Kind kinds[] = {{RIMG_GREY8, 1}, {RIMG_RGB24, 3}, {RIMG_CMYK32, 4}};
    auto check = [&](const Kind& kind, int sw, int sh, int dw, int dh) {
        ImagePtr src = RandomImage(kind.type, sw, sh, rng);
        std::vector<std::vector<Bytes>> pixels(static_cast<size_t>(sh)); // [row][pixel]
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const uint8_t* p = RasterImagePixelAddress(src.get(), x, y);
                pixels[y].emplace_back(p, p + kind.n);
            }
        const std::string what = "type " + std::to_string(kind.type) + " " + std::to_string(sw) + "x" +
                                 std::to_string(sh) + " -> " + std::to_string(dw) + "x" + std::to_string(dh);

        // Nearest: source pixel x covers the destination pixels up to (x + 1) dw / sw, rows
        // repeated by their counts.
        Bytes nearest;
        for (int y = 0; y < sh; ++y) {
            Bytes row;
            // Columns follow another rule than rows. For 10 into 4 the running sum reaches 10 at
            // columns 2, 4, 7 and 9, while the row counts pick rows 0, 3, 6 and 9.
            int64_t acc = 0;
            for (int x = 0; x < sw; ++x)
                for (acc += dw; acc >= sw; acc -= sw)
                    row.insert(row.end(), pixels[y][x].begin(), pixels[y][x].end());
            for (int k = NearestRowRepeatCount(sh, dh, y); k > 0; --k)
                nearest.insert(nearest.end(), row.begin(), row.end());
        }
        // Smooth: each row across, then the rows.
        std::vector<Bytes> across;
        // Rows are scaled across before being scaled down, and each pass truncates its divisions.
        // Doing it in the other order could differ by a level, so the reference has to keep this
        // order.
        for (int y = 0; y < sh; ++y) {
            Bytes row;
            for (const Bytes& p : Resample(pixels[y], dw))
                row.insert(row.end(), p.begin(), p.end());
            across.push_back(row);
        }
        Bytes smooth;
        for (const Bytes& row : Resample(across, dh))
            smooth.insert(smooth.end(), row.begin(), row.end());

        for (int resampling : {1, 2}) {
            ImagePtr dst = MakeImage(kind.type, dw, dh);
            ContextPtr c(DrawContextCreate());
            c->resampling = resampling;
            ASSERT_EQ(RasterOperation(c.get(), dst.get(), 0, 0, dw, dh, src.get(), 0, 0, sw, sh, ROP_COPY), 1)
                << what;
            ASSERT_EQ(ImageBytes(dst.get(), kind.n), resampling == 1 ? nearest : smooth)
                << what << (resampling == 1 ? " nearest" : " smooth");
        }
        // Smooth into the middle of a larger image, plainly (rows may be written in place) and
        // through a region that leaves out the first column: the same rows but for that column,
        // the frame around them untouched.
        for (bool regioned : {false, true}) {
            // The rectangle sits one pixel in from each side, which leaves a frame of the fill
            // value 0x5A around it.
            ImagePtr framed = MakeImage(kind.type, dw + 2, dh + 2, 0x5A);
            Bytes expected = smooth;
            // Clearing bit 0x40 of the first byte puts x = 1 outside the region, and that is the
            // first column of the rectangle. The expected rows keep the fill value there.
            if (regioned) {
                ImagePtr inside = MakeImage(RIMG_BITS1, dw + 2, dh + 2, 0xFF);
                for (int y = 0; y < dh + 2; ++y)
                    *RasterImagePixelAddress(inside.get(), 0, y) &= 0xBF;
                RasterImageSetRegion(framed.get(), ClipRegionFromBits(inside.get()));
                for (int y = 0; y < dh; ++y)
                    std::fill_n(expected.begin() + static_cast<ptrdiff_t>(y) * dw * kind.n, kind.n, 0x5A);
            }
            ContextPtr c(DrawContextCreate());
            c->resampling = 2;
            ASSERT_EQ(RasterOperation(c.get(), framed.get(), 1, 1, dw, dh, src.get(), 0, 0, sw, sh, ROP_COPY),
                      1)
                << what;
            Bytes inside, frame;
            for (int y = 0; y < dh + 2; ++y) {
                const uint8_t* p = RasterImagePixelAddress(framed.get(), 0, y);
                // Middle rows contribute their first and last pixel to the frame, while the top
                // and bottom rows belong to it entirely.
                const bool middle = y > 0 && y <= dh;
                if (middle) inside.insert(inside.end(), p + kind.n, p + kind.n * (dw + 1));
                frame.insert(frame.end(), p, p + (middle ? kind.n : kind.n * (dw + 2)));
                if (middle) frame.insert(frame.end(), p + kind.n * (dw + 1), p + kind.n * (dw + 2));
            }
            ASSERT_EQ(inside, expected) << what << (regioned ? " framed, regioned" : " framed");
            ASSERT_EQ(frame, Bytes(frame.size(), 0x5A)) << what;
        }
    };
    for (int round = 0; round < 90; ++round) {
        // Source heights start at 2 because a single row is scaled the nearest way, which the
        // smooth reference does not describe. A source width of 1 is allowed.
        const int sw = 1 + static_cast<int>(rng() % 70), sh = 2 + static_cast<int>(rng() % 70);
        const int dw = 1 + static_cast<int>(rng() % 150), dh = 1 + static_cast<int>(rng() % 150);
        check(kinds[round % 3], sw, sh, dw, dh);
    }
    // Shrinks where every destination pixel takes at most two source pixels under small
    // weights (halves, thirds, quarters), rows of one or more blocks of 8 bytes and a part block,
    // a ratio whose weights are too fine for that, and such rows stretched upwards.
    const int shrinks[][4] = {{64, 40, 32, 20}, {70, 9, 35, 4}, {21, 6, 14, 4}, {44, 12, 33, 9},
                              {33, 5, 22, 3},   {9, 3, 6, 2},   {11, 4, 10, 3}, {127, 4, 100, 3},
                              {130, 7, 65, 3},  {32, 2, 16, 1}, {64, 4, 32, 9}};
    for (const Kind& kind : kinds)
        for (const auto& size : shrinks)
            check(kind, size[0], size[1], size[2], size[3]);
}

} // namespace

namespace {

TEST_F(RasterOpTest, SmoothAveragesPastTheQuotientsRangeDoNotWrap) {
    // 17 million white pixels in a row: their sum passes 32 bits.
    const int width = 17000000;
    ImagePtr src(RasterImageCreate(RIMG_GREY8, width, 2, 0, 0));
    // The large images come straight from the creating call, so a failed allocation ends the test
    // here and not with a write through a null pointer.
    ASSERT_TRUE(src);
    std::memset(src->pixels, 255, src->pixelBytes);
    ImagePtr dst = MakeImage(RIMG_GREY8, 1, 1);
    ContextPtr c(DrawContextCreate());
    c->resampling = 2;
    ASSERT_EQ(RasterOperation(c.get(), dst.get(), 0, 0, 1, 1, src.get(), 0, 0, width, 2, ROP_COPY), 1);
    // 255 x 16843009 is the largest 32-bit value, so any row of white pixels longer than that
    // overflows a 32-bit sum. A wrapped sum would give a dark average instead of 255.
    EXPECT_EQ(dst->pixels[0], 255);

    // The same down 17 million rows.
    ImagePtr tall(RasterImageCreate(RIMG_GREY8, 1, width, 0, 0));
    ASSERT_TRUE(tall);
    std::memset(tall->pixels, 255, tall->pixelBytes);
    // The first half left 255 here, which is also the value expected next. Without the reset the
    // second check would pass even if nothing were written.
    dst->pixels[0] = 0;
    ASSERT_EQ(RasterOperation(c.get(), dst.get(), 0, 0, 1, 1, tall.get(), 0, 0, 1, width, ROP_COPY), 1);
    EXPECT_EQ(dst->pixels[0], 255);
}

} // namespace

// The ends of runs of full weights and of nonzero weights, found a block at a time, against a
// byte-by-byte search: runs starting and ending at every place in and across blocks, with the
// bytes that trip a block test beside them (254 next to full ones; 1, 0x80 and 0x81 next to 0).
TEST_F(RasterOpTest, WeightRunEndsMatchAByteByByteSearch) {
    // The two searches take the same arguments: the weights, a start and an end. Here inRun states
    // the rule for one byte, which the slow search below applies.
    struct Case {
        const char* name;
        int (*end)(const uint8_t*, int, int);
        bool (*inRun)(uint8_t);
        uint8_t inside, beside[3]; // a byte of a run, bytes that trip a block test
    } cases[] = {
        {"full", FullWeightsEnd, [](uint8_t v) { return v == 255; }, 255, {254, 127, 0}},
        {"weighted", WeightedEnd, [](uint8_t v) { return v != 0; }, 0x42, {1, 0x80, 0x81}},
    };
    for (const Case& c : cases) {
        std::mt19937 random(3);
        for (int round = 0; round < 2000; ++round) {
            const int n = static_cast<int>(random() % 40);
            // Bytes from n on stay unset, so a search working in blocks may not let them influence
            // its result.
            uint8_t w[40];
            for (int i = 0; i < n; ++i) {
                // Half of the bytes continue a run, a third come from the tricky neighbours, and
                // the rest are 0 or random. For the weighted search the neighbours are nonzero and
                // so belong to the run, while for the full one they end it.
                const unsigned pick = random() % 6;
                w[i] = pick < 3   ? c.inside
                       : pick < 5 ? c.beside[random() % 3]
                                  : static_cast<uint8_t>(random() % 2 ? 0 : random() % 256);
            }
            // Starting at n itself is included: the run is empty and the search has to return n.
            // The same holds for a start on a byte outside a run, where the result is the start.
            for (int from = 0; from <= n; ++from) {
                int expected = from;
                while (expected < n && c.inRun(w[expected]))
                    ++expected;
                ASSERT_EQ(c.end(w, from, n), expected) << c.name << " round " << round << " from " << from;
            }
        }
    }
}
