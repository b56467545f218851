// Dither objects and their tables, and the ordered, pattern and error-diffusion row converters
// on tiny blocks of rows with the numbers worked out by hand.
#include "raster_test.h"

#include "convert-private.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace raster_detail;
using DitherTest = RasterTest;

struct DitherDeleter {
    // Objects come from DitherObjectCreate, so they must go back through DitherObjectFree and not
    // plain delete.
    void operator()(DitherObject* object) const { DitherObjectFree(object); }
};
using DitherPtr = std::unique_ptr<DitherObject, DitherDeleter>;

struct LineDeleter {
    // The test frees error lines with RasterFree; delete on the int16_t pointer would use the
    // wrong allocator.
    void operator()(int16_t* line) const { RasterFree(line); }
};
using LinePtr = std::unique_ptr<int16_t, LineDeleter>;

// Rows of w pixels of `unit` bytes each, the caller's to fill; row k at k x stride.
struct Rows {
    // The stride is rounded up to a multiple of 4, as the converters' row steps expect in these
    // tests: 9 pixels of 3 bytes make 27 bytes and a stride of 28.
    Rows(int w, int h, int unit, uint8_t fill = 0) : width(w), rows(h), stride((w * unit + 3) & ~3) {
        // The fill also covers the row padding and the 4 spare bytes at the end, so a test can
        // look past the last written pixel and still find a known value.
        bytes.assign(static_cast<size_t>(stride) * h + 4, fill);
    }
    uint8_t* Row(int k) { return bytes.data() + static_cast<ptrdiff_t>(k) * stride; }
    int width, rows, stride;
    std::vector<uint8_t> bytes;
};

// Builds h rows of one uniform colour. The arguments are in red, green, blue order, but the bytes
// are stored blue first.
Rows RgbRows(int w, int h, int red, int green, int blue) {
    Rows r(w, h, 3);
    for (int k = 0; k < h; ++k)
        for (int j = 0; j < w; ++j) {
            r.Row(k)[3 * j] = static_cast<uint8_t>(blue);
            r.Row(k)[3 * j + 1] = static_cast<uint8_t>(green);
            r.Row(k)[3 * j + 2] = static_cast<uint8_t>(red);
        }
    return r;
}

// Calls a converter with the width and row count of src, so dst may be larger but must have room
// for those pixels after dstBit. The context is null, so no progress callback can run here.
int Convert(RowConverter converter, const DitherObject* dither, int16_t* line, Rows& dst,
            RasterPalette* dstPalette, int dstBit, Rows& src, RasterPalette* srcPalette = nullptr,
            int xPhase = 0, int yPhase = 0) {
    return converter(nullptr, dither, line, src.width, src.rows, dst.bytes.data(), dst.stride, dstPalette,
                     dstBit, src.bytes.data(), src.stride, srcPalette, xPhase, yPhase);
}

TEST_F(DitherTest, ObjectsByModeAndTarget) {
    PalettePtr std236(RasterPaletteCreate(kPaletteStd236, 0));
    PalettePtr custom = MakePalette({{0, 0, 0}, {255, 0, 0}, {0, 0, 255}});
    // One request and its expected result: `made` tells whether an object is returned, and
    // `pattern` which shared pattern it must point at. Null there means that the object works
    // without one of the shared patterns.
    struct Case {
        int mode;
        RasterPalette* palette;
        int target;
        bool made;
        const DitherPattern* pattern;
    } cases[] = {
        {4, custom.get(), 1, false, nullptr},
        {6, nullptr, 2, false, nullptr},
        {3, nullptr, 1, false, nullptr},
        {5, nullptr, 1, false, nullptr},
        {4, nullptr, 2, false, nullptr},
        {0, nullptr, 0, false, nullptr},
        {7, nullptr, 0, false, nullptr},
        {1, std236.get(), 1, true, nullptr},
        {2, custom.get(), 1, true, nullptr},
        {3, nullptr, 0, true, &g_ditherOrdered},
        {3, nullptr, 2, true, nullptr},
        {4, nullptr, 0, true, &g_dither16},
        {5, nullptr, 0, true, &g_dither64},
        {6, nullptr, 0, true, &g_ditherOrdered},
        {6, custom.get(), 1, true, &g_ditherOrdered},
        {3, std236.get(), 1, true, nullptr},
        {3, custom.get(), 1, true, nullptr},
    };
    for (const Case& c : cases) {
        DitherPtr object(DitherObjectCreate(c.mode, c.palette, c.target));
        EXPECT_EQ(object != nullptr, c.made) << c.mode << "/" << c.target;
        // A refused request has no mode or pattern to compare.
        if (!object) continue;
        EXPECT_EQ(DitherObjectMode(object.get()), c.mode);
        EXPECT_EQ(DitherObjectPattern(object.get()), c.pattern) << c.mode << "/" << c.target;
    }
    // Null is accepted by both the mode query and the free call, which each answer 0.
    EXPECT_EQ(DitherObjectMode(nullptr), 0);
    EXPECT_EQ(DitherObjectFree(nullptr), 0);
    // Modes 1 and 2 carry tables only into the 236 colours.
    DitherPtr plain(DitherObjectCreate(2, custom.get(), 1));
    EXPECT_EQ(plain->payload, nullptr);
    // With an allocation made to fail, a request that succeeds in the table above must give null.
    standin::FailAllocation(1);
    EXPECT_EQ(DitherObjectCreate(3, nullptr, 0), nullptr);
}

TEST_F(DitherTest, PatternsHoldTheirLevels) {
    std::set<int> values(&kDitherMatrix[0][0], &kDitherMatrix[0][0] + 64);
    // 64 distinct values with a highest of 63 mean that each threshold from 0 to 63 occurs exactly
    // once, so an evenly rising level switches on one more cell at a time.
    EXPECT_EQ(values.size(), 64u);
    EXPECT_EQ(*values.rbegin(), 63);
    // This pattern is indexed 8 cells to a row, so the left side is row 4, column 0 and the right
    // side row 0, column 2.
    EXPECT_EQ(g_dither16.cells[8 * 4 + 0], g_dither16.cells[8 * 0 + 2]); // rows 4-7 turned by two
    // The larger pattern is indexed 16 cells to a row; its 8-wide cell therefore repeats at index
    // 8.
    EXPECT_EQ(g_dither64.cells[0], 63);
    EXPECT_EQ(g_dither64.cells[8], 63);           // the cell twice side by side
    EXPECT_EQ(g_dither64.cells[16 * 8 + 0], 41);  // row 8 starts at column 4 of the cell
    EXPECT_EQ(g_dither64.cells[16 * 12 + 3], 43); // row 12: cell row 4 from column 4
    EXPECT_EQ(g_dither64.cells[16 * 12 + 7], 0);
}

TEST_F(DitherTest, CubeLevelAndNeighbourTables) {
    PalettePtr std236(RasterPaletteCreate(kPaletteStd236, 0));
    DitherPtr cube(DitherObjectCreate(3, std236.get(), 1));
    DitherPtr level32(DitherObjectCreate(3, nullptr, 2));
    DitherPtr levels(DitherObjectCreate(1, std236.get(), 1));
    ASSERT_TRUE(cube && level32 && levels);
    // The cube table holds one 256-byte run for each matrix cell: 2048 bytes per matrix row y, 256
    // per column x, then the channel value. The result is a level from 0 to 5.
    const uint8_t* c = DitherObjectTable(cube.get());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The two ends of the range must not dither: 255 is level 5 and 0 is level 0 under
            // every threshold.
            EXPECT_EQ(c[y * 2048 + x * 256 + 255], 5);
            EXPECT_EQ(c[y * 2048 + x * 256 + 0], 0);
            // 120 = 2 x 51 + 18 steps up where 51 m < 63 x 18.
            EXPECT_EQ(c[y * 2048 + x * 256 + 120], kDitherMatrix[y][x] <= 22 ? 3 : 2);
        }
    const uint8_t* t = DitherObjectTable(level32.get());
    // The same layout, but with steps of 8: the value 4 rises to 8 where 8 m is below 63 x 4 =
    // 252.
    EXPECT_EQ(t[0 * 2048 + 0 * 256 + 4], 8); // m = 0 < 63 x 4
    EXPECT_EQ(t[0 * 2048 + 1 * 256 + 4], 0); // 8 x 32 >= 252
    // 248 is the highest multiple of 8 that fits a byte, so the top value has no step above it to
    // rise to.
    EXPECT_EQ(t[0 * 2048 + 0 * 256 + 255], 248);
    const uint8_t* l = DitherObjectTable(levels.get());
    // Three 256-byte runs for red, green and blue already hold their share of the cube index 36 r
    // + 6 g + b. With steps of 51, 100 rounds to 2, 200 to 4 and 50 to 1, which gives 72 + 24 + 1
    // = 97.
    EXPECT_EQ(l[100] + l[256 + 200] + l[512 + 50], 36 * 2 + 6 * 4 + 1);
    // The fourth run maps greys. The ramp 216 to 235 has 19 steps of about 13.4, so 120 rounds to
    // step 9 and gives 225.
    EXPECT_EQ(l[768 + 120], 225);
    EXPECT_EQ(l[768 + 0], 0); // the cube's black is the first grey

    // Two equal entries both name the third; the third names the first of them.
    PalettePtr twins = MakePalette({{10, 10, 10}, {10, 10, 10}, {200, 0, 0}, {12, 10, 10}});
    // For a palette other than the 236 colours the table holds one byte per entry: the index of
    // the nearest entry with a different colour.
    DitherPtr neighbours(DitherObjectCreate(3, twins.get(), 1));
    const uint8_t* n = DitherObjectTable(neighbours.get());
    // Entry 1 has the same colour as entry 0 and is passed over, as dithering between equal
    // colours would change nothing. Entry 3 differs by 2 in red and is the nearest that remains.
    EXPECT_EQ(n[0], 3);
    EXPECT_EQ(n[1], 3);
    EXPECT_EQ(n[3], 0);
    // Entry 2 is 188 away from entry 3 in red but 190 from entries 0 and 1, with green and blue
    // alike.
    EXPECT_EQ(n[2], 3);
    // An entry whose colour every other entry shares names itself.
    for (auto colours : {std::vector<std::array<uint8_t, 3>>{{7, 7, 7}},
                         std::vector<std::array<uint8_t, 3>>{{7, 7, 7}, {7, 7, 7}}}) {
        PalettePtr same = MakePalette(colours);
        DitherPtr self(DitherObjectCreate(3, same.get(), 1));
        for (size_t i = 0; i < colours.size(); ++i)
            EXPECT_EQ(DitherObjectTable(self.get())[i], i);
    }
}

TEST_F(DitherTest, ErrorLineIsZeroFilled) {
    LinePtr line(ErrorLineCreate(10));
    ASSERT_TRUE(line);
    // The line holds three channels per pixel and 12 further values: 42 for a width of 10. All
    // must start at zero, or the first row would receive error that no pixel produced.
    EXPECT_TRUE(std::all_of(line.get(), line.get() + 3 * 10 + 12, [](int16_t v) { return v == 0; }));
    // A negative width gives null instead of a line.
    EXPECT_EQ(ErrorLineCreate(-1), nullptr);
}

TEST_F(DitherTest, PatternThresholdsIntoBits) {
    DitherPtr ordered(DitherObjectCreate(3, nullptr, 0));
    struct Case {
        int blue, xPhase, yPhase;
    } cases[] = {{40, 0, 0}, {40, 3, 5}, {0, 0, 0}, {255, 0, 0}};
    // Blue 40 is just enough to light the cell with threshold 0. Blue 0 must light none, not even
    // that cell, and white must light all 64, including threshold 63.
    for (const Case& c : cases) {
        // Y10 = blue, or 2550 for white.
        Rows src = c.blue == 255 ? RgbRows(8, 8, 255, 255, 255) : RgbRows(8, 8, 0, 0, c.blue);
        // 0x5A mixes set and clear bits, so black output has to clear bits and white output has to
        // set them.
        Rows dst(8, 8, 1, 0x5A);
        ASSERT_EQ(Convert(DitherRgbToBits1, ordered.get(), nullptr, dst, nullptr, 0, src, nullptr, c.xPhase,
                          c.yPhase),
                  1);
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 8; ++j) {
                // The phases shift the matrix and wrap at 8: with phases 3 and 5, pixel (0,0) uses
                // row 5, column 3, and the fourth pixel row is back at matrix row 0.
                const int cell = kDitherMatrix[(c.yPhase + k) % 8][(c.xPhase + j) % 8];
                const int want = c.blue == 255 ? 1 : c.blue == 40 ? cell == 0 : 0;
                EXPECT_EQ(ReadBit(dst.Row(k), j), want) << c.blue << " at " << j << "," << k;
            }
    }
    // Five grey pixels from bit 3 change bits 4-0 of the first byte only.
    for (int level : {255, 0}) {
        Rows grey(5, 1, 1, static_cast<uint8_t>(level));
        Rows dst(8, 1, 1, 0xA5);
        ASSERT_EQ(Convert(DitherGreyToBits1, ordered.get(), nullptr, dst, nullptr, 3, grey), 1);
        // 0xA5 is 1010 0101. Its top three bits 101 stay, and the other five become all ones
        // (0xBF) or all zeros (0xA0).
        EXPECT_EQ(dst.bytes[0], level ? 0xBF : 0xA0);
        EXPECT_EQ(dst.bytes[1], 0xA5);
    }
    // The failure is set before the rows are built but is left for the converter, which must
    // return 0 before it has written to the destination.
    standin::FailAllocation(1);
    Rows src = RgbRows(4, 1, 1, 2, 3);
    Rows dst(4, 1, 1, 0x77);
    EXPECT_EQ(Convert(DitherRgbToBits1, ordered.get(), nullptr, dst, nullptr, 0, src), 0);
    EXPECT_EQ(dst.bytes[0], 0x77);
}

TEST_F(DitherTest, FiveBitDiffusionKeepsMultiplesOfEight) {
    Rows grey(16, 6, 1, 4);
    LinePtr line(ErrorLineCreate(16));
    // In place, as the 15- and 16-bit screens convert.
    ASSERT_EQ(Convert(DiffuseGreyTo5Bit, nullptr, line.get(), grey, nullptr, 0, grey), 1);
    // Collects the output values that occur anywhere in the block.
    std::set<int> seen;
    for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 16; ++j)
            seen.insert(grey.Row(k)[j]);
    // Both values must occur: 4 lies half-way between 0 and 8, so plain rounding would give the
    // same value everywhere, while diffusion has to mix them.
    EXPECT_EQ(seen, (std::set<int>{0, 8}));
    // The channels lie near the top, near the bottom and in the middle of the range, and none is a
    // multiple of 8.
    Rows rgb = RgbRows(9, 3, 250, 3, 130);
    Rows out(9, 3, 3);
    LinePtr lines(ErrorLineCreate(9));
    ASSERT_EQ(Convert(DiffuseRgbTo5Bit, nullptr, lines.get(), out, nullptr, 0, rgb), 1);
    // 27 is 9 pixels of 3 bytes; the padding byte of the row is not compared.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 27; ++j)
            EXPECT_EQ(out.Row(k)[j] % 8, 0);
}

TEST_F(DitherTest, StandardPaletteMembersOnUniformGrey) {
    PalettePtr std236(RasterPaletteCreate(kPaletteStd236, 0));
    DitherPtr levels(DitherObjectCreate(2, std236.get(), 1));
    DitherPtr cube(DitherObjectCreate(3, std236.get(), 1));
    Rows src = RgbRows(16, 16, 120, 120, 120);
    // The two outputs are kept apart so that the diffused and the ordered result of the same
    // source can be compared pixel by pixel below.
    Rows diffused(16, 16, 1), ordered(16, 16, 1);
    LinePtr line(ErrorLineCreate(16));
    ASSERT_EQ(Convert(DiffuseRgbToStd236, levels.get(), line.get(), diffused, std236.get(), 0, src), 1);
    ASSERT_EQ(Convert(DitherRgbToStd236, cube.get(), nullptr, ordered, std236.get(), 0, src, nullptr, 2, 5),
              1);
    std::map<int, int> counts;
    for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 16; ++j) {
            const int index = diffused.Row(k)[j];
            // A grey source must stay on the grey ramp at 216 to 235 and not stray into the colour
            // cube.
            EXPECT_TRUE(index >= 216 && index <= 235) << index << " at " << j << "," << k;
            ++counts[index];
            // This converter walks up the matrix as the rows go down, unlike the 1-bit one: with
            // phase 5, row 5 uses matrix row 0 and row 6 wraps to 7.
            const int m = kDitherMatrix[(5 - k) & 7][(2 + j) & 7];
            // A grey cube index is 43 times its level, as 36 + 6 + 1 = 43. Level 3 gives 129 and
            // level 2 gives 86, with the same limit of 22 as in the cube table.
            EXPECT_EQ(ordered.Row(k)[j], m <= 22 ? 129 : 86) << j << "," << k;
        }
    // Entry 225 is a grey of about 121, the closest to 120, so it must take more than half of the
    // 256 pixels.
    EXPECT_GT(counts[225], 128);

    // The grey ramp rule: 0 steps up to 217 where 19 m / 63 >= 1; 255 stays 235.
    for (int level : {0, 255}) {
        Rows grey(8, 8, 1, static_cast<uint8_t>(level));
        Rows out(8, 8, 1);
        ASSERT_EQ(Convert(DitherGreyToStd236, nullptr, nullptr, out, std236.get(), 0, grey), 1);
        // For level 0 the limit falls between thresholds 3 and 4: 19 x 3 = 57 is below 63, and 19
        // x 4 = 76 is not. The matrix row again runs backwards.
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 8; ++j)
                EXPECT_EQ(out.Row(k)[j], level ? 235 : kDitherMatrix[(-k) & 7][j] < 4 ? 216 : 217);
    }
}

TEST_F(DitherTest, SixteenColourDecomposition) {
    // 192 lies half-way between 128, which gives index 7 throughout, and 255, which gives 15, so
    // half of the thresholds should choose each.
    Rows src = RgbRows(8, 8, 192, 192, 192);
    Rows bytes(8, 8, 1), nibbles(8, 8, 1);
    ASSERT_EQ(Convert(DitherRgbToStd16Bytes, nullptr, nullptr, bytes, nullptr, 0, src), 1);
    ASSERT_EQ(Convert(DitherRgbToStd16, nullptr, nullptr, nibbles, nullptr, 0, src), 1);
    std::map<int, int> counts;
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j) {
            ++counts[bytes.Row(k)[j]];
            // The packed and the byte-per-pixel converters must choose the same index for each
            // pixel.
            EXPECT_EQ(ReadNibble(nibbles.Row(k), j), bytes.Row(k)[j]);
            // The matrix row comes from x, the column from y.
            EXPECT_EQ(bytes.Row(k)[j], kDitherMatrix[j][(-k) & 7] < 32 ? 15 : 7);
        }
    EXPECT_EQ(counts, (std::map<int, int>{{7, 32}, {15, 32}}));
    struct Case {
        int red, green, blue, index;
    } cases[] = {{0, 0, 0, 0}, {255, 255, 255, 15}, {128, 128, 128, 7}, {128, 0, 0, 1}, {0, 0, 255, 12}};
    // These colours match a palette entry, so the index must be the same in all 64 cells: any
    // change with position would show as a pattern on a flat colour.
    for (const Case& c : cases) {
        Rows one = RgbRows(8, 8, c.red, c.green, c.blue);
        Rows out(8, 8, 1);
        Convert(DitherRgbToStd16Bytes, nullptr, nullptr, out, nullptr, 0, one);
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 8; ++j)
                EXPECT_EQ(out.Row(k)[j], c.index) << c.red << "," << c.green << "," << c.blue;
    }
}

TEST_F(DitherTest, FourBitMembersHonourTheLowNibbleStart) {
    Rows src = RgbRows(3, 1, 255, 255, 255);
    // Start bit 4 puts the first of the three pixels into the low half of byte 0 and the other two
    // into byte 1. The high half, 1, belongs to a neighbour and must survive.
    Rows dst(4, 1, 1, 0x12);
    dst.bytes[1] = 0x34;
    ASSERT_EQ(Convert(DitherRgbToStd16, nullptr, nullptr, dst, nullptr, 4, src), 1);
    EXPECT_EQ(dst.bytes[0], 0x1F);
    EXPECT_EQ(dst.bytes[1], 0xFF);
    LinePtr line(ErrorLineCreate(3));
    // The previous run overwrote both bytes, so the known values are put back before the next
    // converter.
    dst.bytes[0] = 0x12, dst.bytes[1] = 0x34;
    ASSERT_EQ(Convert(DiffuseRgbToStd16, nullptr, line.get(), dst, nullptr, 4, src), 1);
    EXPECT_EQ(dst.bytes[0], 0x1F);
    EXPECT_EQ(dst.bytes[1], 0xFF);
    dst.bytes[0] = 0x12, dst.bytes[1] = 0x34;
    ASSERT_EQ(Convert(DispRgbToStd16Threshold, nullptr, nullptr, dst, nullptr, 0, src), 1);
    EXPECT_EQ(dst.bytes[0], 0xFF);
    // From bit 0 the three pixels fill byte 0 and the high half of byte 1; the low half keeps its
    // 4.
    EXPECT_EQ(dst.bytes[1], 0xF4);
}

TEST_F(DitherTest, PaletteMembers) {
    PalettePtr palette = MakePalette({{0, 0, 0}, {200, 40, 40}, {40, 200, 40}, {255, 255, 255}});
    DitherPtr neighbours(DitherObjectCreate(3, palette.get(), 1));
    // An exact colour has distance 0: always its entry.
    Rows exact = RgbRows(8, 8, 200, 40, 40);
    Rows out(8, 8, 1);
    // The step to the neighbour needs threshold x spread below 63 x distance. With a distance of 0
    // this is false even for threshold 0.
    ASSERT_EQ(Convert(DitherRgbToPalette, neighbours.get(), nullptr, out, palette.get(), 0, exact), 1);
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(out.Row(k)[j], 1);
    // A colour between entries: its nearest entry 1 (distance 12800, the first of two), or
    // entry 1's neighbour 0 where the matrix value times the spread stays below 63 x 12800.
    Rows between = RgbRows(8, 8, 120, 120, 40);
    // From (120,120,40), entries 1 and 2 both differ by 80 in two channels, so each is 6400 + 6400
    // = 12800 away and the lower index wins. Entry 0 is the nearest colour to entry 1.
    ASSERT_EQ(Convert(DitherRgbToPalette, neighbours.get(), nullptr, out, palette.get(), 0, between), 1);
    ASSERT_TRUE(palette->inverseMap); // attached and kept
    const int64_t spread = InverseColorMapSpread(palette->inverseMap, palette->entries);
    // A spread of 0 would make the comparison below true everywhere and hide whether the matrix is
    // used.
    EXPECT_GT(spread, 0);
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(out.Row(k)[j], kDitherMatrix[k][j] * spread < 63 * 12800 ? 0 : 1) << j << "," << k;

    // Pure black and white through a black-and-white palette carry no error.
    PalettePtr bw(RasterPaletteCreate(kPaletteBlackWhite, 0));
    // The checkerboard puts black at even and white at odd positions. Entry 0 is black and entry 1
    // white, so the expected index is simply the parity.
    Rows greys(6, 4, 1);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 6; ++j)
            greys.Row(k)[j] = (j + k) % 2 ? 255 : 0;
    LinePtr line(ErrorLineCreate(6));
    ASSERT_EQ(Convert(RowDiffuseGreyToPalette, nullptr, line.get(), out, bw.get(), 0, greys), 1);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(out.Row(k)[j], (j + k) % 2);
}

TEST_F(DitherTest, SerpentineDiffusionRunsOddRowsRightToLeft) {
    // Row 1 runs right to left: the error of 30 at x = 1 reaches x = 0, which then passes
    // half-way to the grey of 100. Left to right it would have stayed black.
    PalettePtr palette = MakePalette({{0, 0, 0}, {100, 100, 100}, {255, 255, 255}});
    Rows grey(4, 2, 1, 0);
    // At x = 1 the 30 becomes black and passes on 30 x 7 / 16, about 13. At x = 0 that makes 53,
    // which is nearer 100 than 0.
    grey.Row(1)[0] = 40;
    grey.Row(1)[1] = 30;
    // 9 is not an index of this three-entry palette, so a pixel left unwritten would show.
    Rows out(4, 2, 1, 9);
    LinePtr line(ErrorLineCreate(4));
    ASSERT_EQ(Convert(RowDiffuseGreyToPalette, nullptr, line.get(), out, palette.get(), 0, grey), 1);
    EXPECT_EQ(out.Row(1)[0], 1);
    EXPECT_EQ(out.Row(1)[1], 0);
    // The RGB form starts its first row from the source and the carried error only.
    Rows rgb = RgbRows(4, 1, 60, 60, 60);
    LinePtr fresh(ErrorLineCreate(4));
    for (int i = 0; i < 3 * 4 + 12; ++i)
        fresh.get()[i] = 500; // earlier contents are left out of the first row
    ASSERT_EQ(Convert(RowDiffuseRgbToPalette, nullptr, fresh.get(), out, palette.get(), 0, rgb), 1);
    EXPECT_EQ(out.Row(0)[0], 1); // 60 is nearer 100 than 0
    EXPECT_EQ(out.Row(0)[1], 0); // 60 - 40 x 7 / 16 = 42 is nearer 0
}

TEST_F(DitherTest, DiffusionIntoBitsAndSixteenColours) {
    // Mid-grey into 1 bit: half the pixels white over a block.
    Rows grey(16, 16, 1, 128);
    Rows out(16, 16, 1);
    LinePtr line(ErrorLineCreate(16));
    // 128 of 255 over 256 pixels asks for about 128 white ones; the tolerance of 8 leaves room for
    // error lost at the edges.
    ASSERT_EQ(Convert(DiffuseGreyToBits1, nullptr, line.get(), out, nullptr, 0, grey), 1);
    int white = 0;
    for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 16; ++j)
            white += ReadBit(out.Row(k), j);
    EXPECT_NEAR(white, 128, 8);
    // Primary colours of the 16-colour palette come through unchanged.
    Rows red = RgbRows(5, 3, 255, 0, 0);
    Rows nibbles(5, 3, 1);
    LinePtr lines(ErrorLineCreate(5));
    // Full red is entry 9 exactly, so no error arises and each pixel of each row must give the
    // same index.
    ASSERT_EQ(Convert(DiffuseRgbToStd16, nullptr, lines.get(), nibbles, nullptr, 0, red), 1);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(ReadNibble(nibbles.Row(k), j), 9);
}

TEST_F(DitherTest, ProgressStopsBetweenRows) {
    // A progress callback that returns 0 asks the converter to stop.
    auto stop = [](unsigned, unsigned, void*) { return 0; };
    ContextPtr context(DrawContextCreate());
    context->progress = stop;
    DitherPtr ordered(DitherObjectCreate(3, nullptr, 0));
    Rows src = RgbRows(8, 40, 255, 255, 255);
    Rows dst(8, 40, 1, 0);
    // 40 rows report every 2 rows; the first report stops the rest.
    EXPECT_EQ(DitherRgbToBits1(context.get(), ordered.get(), nullptr, 8, 40, dst.bytes.data(), dst.stride,
                               nullptr, 0, src.bytes.data(), src.stride, nullptr, 0, 0),
              0);
    // Rows finished before the report stay in the destination, so a stopped call leaves it partly
    // converted: row 0 is white and row 39 untouched.
    EXPECT_EQ(dst.Row(0)[0], 0xFF);
    EXPECT_EQ(dst.Row(39)[0], 0);
}

} // namespace
