// Row primitives: bit-row copies at any offsets (against a bit-by-bit reference), fills, and the
// plain and weighted conversions with their thresholds and palette matching.
#include "raster_test.h"
#include "rasterop.h"

#include <random>

namespace {

using RowPrimTest = RasterTest;
using Bytes = std::vector<uint8_t>;

// Bit 0 is the top bit of byte 0. For i = 10 the byte is row[1] and the shift is 7 - 2 = 5, so the
// tested mask is 0x20.
int BitAt(const uint8_t* row, int i) {
    return (row[i >> 3] >> (7 - (i & 7))) & 1;
}

std::string BitString(const uint8_t* row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += BitAt(row, i) ? '#' : '.';
    return s;
}

TEST_F(RowPrimTest, BitCopyAtAnyOffsets) {
    // The run lands on destination bits 7 to 11, the last bit of one byte and the first four of
    // the next. The 0xFF byte behind it must survive, which shows that nothing is written past the
    // run.
    const uint8_t src[2] = {0x02, 0xE0}; // bits 6-10: #.###
    uint8_t dst[3] = {0x00, 0x00, 0xFF};
    EXPECT_EQ(BitRowCopy(dst, 7, src, 6, 5), 1);
    EXPECT_EQ(BitString(dst, 24), ".......#.###....########");

    // Random runs against a reference, with every allocation failing: no work row is needed.
    standin::FailAllocation(1);
    // A fixed seed repeats the same 2000 trials on each run, so a failing combination can be
    // reproduced from the offsets in the message.
    std::mt19937 rng(77);
    for (int trial = 0; trial < 2000; ++trial) {
        Bytes s(12), d(12);
        for (auto& x : s)
            x = static_cast<uint8_t>(rng());
        for (auto& x : d)
            x = static_cast<uint8_t>(rng());
        const int so = static_cast<int>(rng() % 20), dof = static_cast<int>(rng() % 20);
        // Twelve bytes hold 96 bits and the offsets stay below 20, so the modulus is at least 77
        // and neither run can leave its buffer. A count of 0 can come up too.
        const int n = static_cast<int>(rng() % (96 - std::max(so, dof)));
        Bytes expected = d;
        for (int i = 0; i < n; ++i) {
            // The reference starts as a copy of the destination and changes one bit at a time, so
            // comparing whole buffers also catches damage to bits on either side of the run.
            const uint8_t bit = static_cast<uint8_t>(0x80 >> ((dof + i) & 7));
            uint8_t& byte = expected[static_cast<size_t>((dof + i) >> 3)];
            byte = BitAt(s.data(), so + i) ? byte | bit : byte & ~bit;
        }
        ASSERT_EQ(BitRowCopy(d.data(), dof, s.data(), so, n), 1);
        ASSERT_EQ(d, expected) << "source bit " << so << " destination bit " << dof << " count " << n;
        // Only the first n bits are compared; what the aligning copy leaves behind them is not
        // pinned down here.
        Bytes aligned(12, 0);
        BitRowAlign(aligned.data(), s.data(), so, n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(BitAt(aligned.data(), i), BitAt(s.data(), so + i));
    }
}

TEST_F(RowPrimTest, MaskedBitCopiesAndFills) {
    const uint8_t src[1] = {0xFF};
    // A mask byte selects its pixel by being nonzero, so 1 and 9 count alike. Entry 3 is set in
    // maskA but zero in maskB, which is the one bit separating the two expected patterns.
    const uint8_t maskA[8] = {0, 1, 0, 9, 9, 9, 0, 0};
    const uint8_t maskB[8] = {9, 9, 9, 0, 9, 9, 9, 9};
    uint8_t dst[1] = {0};
    BitRowCopyMasked(dst, 0, src, 0, maskA, 8);
    EXPECT_EQ(BitString(dst, 8), ".#.###..");
    dst[0] = 0;
    BitRowCopyMasked2(dst, 0, src, 0, maskA, maskB, 8);
    EXPECT_EQ(BitString(dst, 8), ".#..##..");
    BitRowFillMasked(dst, 0, maskA, 8, 0);
    EXPECT_EQ(BitString(dst, 8), "........");
    // The low byte of 0x100 is zero, and the row is expected to stay clear although mask and value
    // would set bits. The opacity of 7 further down does fill, so any strength it has is not
    // blended into single bits.
    BitRowFillMaskedOpacity(dst, 0, maskA, 0x100, 8, 1);
    EXPECT_EQ(BitString(dst, 8), "........");
    BitRowFillMasked2Opacity(dst, 0, maskA, maskB, 7, 8, 1);
    EXPECT_EQ(BitString(dst, 8), ".#..##..");
    // The count is 0, so bit 2 must stay clear even though the fill value is 1.
    BitRowFill(dst, 2, 0, 1);
    EXPECT_EQ(BitString(dst, 8), ".#..##..");
}

TEST_F(RowPrimTest, PlainConversions) {
    const uint8_t bits[1] = {0xA0}; // #.#.....
    Bytes grey(3);
    RowBitsToGrey(grey.data(), bits, 0, 3);
    EXPECT_EQ(grey, (Bytes{255, 0, 255}));
    Bytes rgb(9);
    RowBitsToRgb(rgb.data(), bits, 1, 3);
    EXPECT_EQ(rgb, (Bytes{0, 0, 0, 255, 255, 255, 0, 0, 0}));

    const Bytes greys{127, 128, 255};
    uint8_t out[1] = {0x0F};
    // The split lies between 127 and 128. Writing starts at bit 1, so the three results 0, 1, 1
    // take bits 1 to 3.
    RowGreyToBits(out, 1, greys.data(), 3);
    EXPECT_EQ(BitString(out, 4), "..##");
    RowGreyToRgb(rgb.data(), greys.data(), 1);
    EXPECT_EQ(rgb[2], 127);

    // (127, 128, 127) as blue, green, red sums to 1276: white plainly, black when weighted.
    const Bytes pixel{127, 128, 127};
    out[0] = 0;
    RowRgbToBits(out, 0, pixel.data(), 1);
    EXPECT_EQ(BitAt(out, 0), 1);
    // The bit is still set from the plain conversion, so reading 0 afterwards proves that the
    // weighted one cleared it.
    const uint8_t full = 255;
    RowMaskedRgbToBits(out, 0, &full, pixel.data(), 1);
    EXPECT_EQ(BitAt(out, 0), 0);
    RowRgbToGrey(grey.data(), pixel.data(), 1);
    EXPECT_EQ(grey[0], 127); // (127 + 768 + 381) / 10

    PalettePtr std236(RasterPaletteCreate(kPaletteStd236, 0));
    const Bytes extremes{255, 0};
    Bytes indices(2);
    RowGreyToIndex8(indices.data(), std236.get(), extremes.data(), 2);
    EXPECT_EQ(indices, (Bytes{215, 0}));
    EXPECT_EQ(std236->inverseMode, 0); // the standard rule needs no map

    // Entries 1 and 2 are equal on purpose: a colour search must settle on the first. Red 200 with
    // 9 and 9 is 2662 away from entry 1 in squared distance and over 36000 from entry 0. The
    // search leaves the palette with an inverse map, hence the check of inverseMode.
    PalettePtr custom = MakePalette({{10, 10, 10}, {250, 0, 0}, {250, 0, 0}, {255, 255, 255}});
    const Bytes reds{0, 0, 250, 9, 9, 200}; // blue, green, red
    RowRgbToIndex8(indices.data(), custom.get(), reds.data(), 2);
    EXPECT_EQ(indices, (Bytes{1, 1}));
    EXPECT_EQ(custom->inverseMode, 1);
    const Bytes srcIndices{3, 0, 2, 200}; // 200 lies beyond the palette: black
    Bytes rgb4(12);
    IndexedRowToRgb8(rgb4.data(), srcIndices.data(), custom.get(), 4);
    EXPECT_EQ(rgb4, (Bytes{255, 255, 255, 10, 10, 10, 0, 0, 250, 0, 0, 0}));
    RowIndex8ToGrey(grey.data(), srcIndices.data(), custom.get(), 3);
    EXPECT_EQ(grey, (Bytes{255, 10, 75}));
    out[0] = 0;
    RowIndex8ToBits(out, 0, srcIndices.data(), custom.get(), 4);
    EXPECT_EQ(BitString(out, 4), "#...");
    // The high nibble comes first, so the pixels are 3, 1, 2, 0, and starting at pixel 1 gives
    // entries 1, 2 and 0.
    const uint8_t nibbles[2] = {0x31, 0x20};
    IndexedRowToRgb4(rgb.data(), nibbles, 1, custom.get(), 3);
    EXPECT_EQ(rgb, (Bytes{0, 0, 250, 0, 0, 250, 10, 10, 10}));

    // The same palette record is copied, duplicates and all; another palette re-indexes.
    Bytes copied(4);
    RowIndex8ToIndex8(copied.data(), custom.get(), srcIndices.data(), custom.get(), 3);
    EXPECT_EQ(Bytes(copied.begin(), copied.begin() + 3), (Bytes{3, 0, 2}));
    RowIndex8ToIndex8(copied.data(), std236.get(), srcIndices.data(), custom.get(), 3);
    EXPECT_EQ(Bytes(copied.begin(), copied.begin() + 3), (Bytes{215, 217, 180}));
    RowBitsToIndex8(copied.data(), custom.get(), bits, 0, 3);
    EXPECT_EQ(Bytes(copied.begin(), copied.begin() + 3), (Bytes{3, 0, 3}));
}

TEST_F(RowPrimTest, WeightedConversions) {
    const uint8_t bits[1] = {0x80};
    const Bytes half{128, 128};
    Bytes grey{100, 100};
    RowMaskedBitsToGrey(grey.data(), half.data(), bits, 0, 2);
    EXPECT_EQ(grey, (Bytes{177, 49})); // (127 x 100 + 255 x 128) / 255, 127 x 100 / 255
    Bytes rgb{100, 100, 100};
    // The result is (127 x 100 + 255 x 200 x 128 / 255) / 255 in effect, that is 38300 / 255 = 150
    // rounded down. The temporary vector lives until the end of the full expression, so its
    // pointer holds for the call.
    RowMaskedGreyToRgb(rgb.data(), half.data(), Bytes{200}.data(), 1);
    EXPECT_EQ(rgb, (Bytes{150, 150, 150}));
    grey = {0};
    RowMaskedRgbToGrey(grey.data(), half.data(), Bytes{255, 255, 255}.data(), 1);
    EXPECT_EQ(grey[0], 128);

    // m = 0 keeps every destination bit.
    uint8_t out[1] = {0x5A};
    const Bytes none(8, 0), greys(8, 255);
    RowMaskedGreyToBits(out, 0, greys.data(), none.data(), 8);
    EXPECT_EQ(out[0], 0x5A);

    // m = 0 re-indexes a pixel to its own colour, which may be an earlier equal entry.
    PalettePtr custom = MakePalette({{0, 0, 0}, {255, 255, 255}, {255, 255, 255}});
    // The map has to be attached by hand, because a weighted conversion does not build one as the
    // plain conversion above does.
    ASSERT_TRUE(RasterPaletteAttachInverseMap(custom.get(), 1));
    Bytes indices{2, 0};
    RowMaskedBitsToIndex8(indices.data(), custom.get(), none.data(), bits, 0, 2);
    EXPECT_EQ(indices, (Bytes{1, 0}));
    // Without a map or the standard rule a weighted conversion leaves the pixel.
    PalettePtr plain = MakePalette({{0, 0, 0}, {255, 255, 255}});
    indices = {0, 0};
    RowMaskedGreyToIndex8(indices.data(), plain.get(), greys.data(), Bytes{255, 255}.data(), 2);
    EXPECT_EQ(indices, (Bytes{0, 0}));
    PalettePtr std236(RasterPaletteCreate(kPaletteStd236, 0));
    // White at weight 128 over black entry 0 gives grey 128, which this palette matches with entry
    // 226.
    RowMaskedRgbToIndex8(indices.data(), std236.get(), half.data(),
                         Bytes{255, 255, 255, 255, 255, 255}.data(), 2);
    EXPECT_EQ(indices, (Bytes{226, 226}));
    RowMaskedIndex8ToIndex8(indices.data(), std236.get(), greys.data(), Bytes{0, 1}.data(), plain.get(), 2);
    EXPECT_EQ(indices, (Bytes{0, 215}));
    Bytes two{1, 1};
    // A pixel is copied where both masks are nonzero: the first becomes 7, the second keeps its 1.
    RowCopyIndexMasks(two.data(), Bytes{7, 8}.data(), Bytes{1, 0}.data(), Bytes{1, 1}.data(), 2);
    EXPECT_EQ(two, (Bytes{7, 1}));
}

} // namespace
