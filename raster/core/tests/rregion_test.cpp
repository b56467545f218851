// Clip regions and alpha masks: the run-length encoding, the span walk, conversions and copies.
#include "raster_test.h"

#include "raster-private.h"

#include <cstring>
#include <random>

namespace {

using RegionTest = RasterTest;

// The runs of one region row.
std::vector<int> Runs(const uint8_t* row) {
    std::vector<int> runs;
    const int length = raster_detail::LoadI32(row);
    for (int i = 4; i < length; i += 2)
        runs.push_back(raster_detail::LoadU16(row + i));
    return runs;
}

// A 1-bit image of one row per string ('#' set).
ImagePtr Bits(const std::vector<std::string>& rows) {
    ImagePtr image =
        MakeImage(RIMG_BITS1, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 0x3C);
    for (size_t y = 0; y < rows.size(); ++y) {
        uint8_t* row = image->pixels + y * image->stride;
        BitRowSetRun(row, 0, image->width, 0);
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') BitRowSetRun(row, static_cast<int>(x), 1, 1);
    }
    return image;
}

struct RegionDeleter {
    void operator()(ClipRegion* r) const { ClipRegionFree(r); }
};
using RegionPtr = std::unique_ptr<ClipRegion, RegionDeleter>;

TEST_F(RegionTest, EncodingOfRows) {
    ImagePtr image = Bits({"..###.....", "##########", "..........", "#.#......#"});
    RegionPtr region(ClipRegionFromBits(image.get()));
    ASSERT_TRUE(region);
    EXPECT_EQ(region->dataBytes, 4096u);
    EXPECT_EQ(Runs(ClipRegionRow(region.get(), 0)), (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(raster_detail::LoadI32(ClipRegionRow(region.get(), 0)), 10);
    EXPECT_EQ(Runs(ClipRegionRow(region.get(), 1)), (std::vector<int>{0, 10}));
    EXPECT_EQ(Runs(ClipRegionRow(region.get(), 2)), (std::vector<int>{10}));
    EXPECT_EQ(Runs(ClipRegionRow(region.get(), 3)), (std::vector<int>{0, 1, 1, 1, 6, 1}));

    ImagePtr back(ClipRegionToBits(region.get()));
    ASSERT_TRUE(back);
    for (int y = 0; y < 4; ++y) {
        const uint8_t* a = back->pixels + y * back->stride;
        const uint8_t* b = image->pixels + y * image->stride;
        EXPECT_EQ(a[0], b[0]) << y;
        EXPECT_EQ(a[1] & 0xC0, b[1] & 0xC0) << y;
        EXPECT_EQ(a[1] & 0x3F, 0) << y; // beyond the width: clear
    }
    EXPECT_EQ(ClipRegionFromBits(MakeImage(RIMG_GREY8, 2, 2).get()), nullptr);
}

TEST_F(RegionTest, LongRunsAreSplit) {
    ImagePtr inside = MakeImage(RIMG_BITS1, 70000, 1, 0xFF);
    RegionPtr region(ClipRegionFromBits(inside.get()));
    ASSERT_TRUE(region);
    EXPECT_EQ(Runs(region->data), (std::vector<int>{0, 65528, 0, 4472}));
    ImagePtr outside = MakeImage(RIMG_BITS1, 70000, 1, 0);
    region.reset(ClipRegionFromBits(outside.get()));
    EXPECT_EQ(Runs(region->data), (std::vector<int>{65528, 0, 4472}));
    EXPECT_FALSE(ClipRegionContains(region.get(), 65528, 0));
}

TEST_F(RegionTest, TheBlockGrowsWhileEncoding) {
    std::string stripes;
    for (int i = 0; i < 3000; ++i)
        stripes += i % 2 ? '#' : '.';
    ImagePtr image = Bits({stripes, stripes});
    RegionPtr region(ClipRegionFromBits(image.get()));
    ASSERT_TRUE(region);
    EXPECT_EQ(region->dataBytes, 3u * 4096); // 2 x (4 + 2 x 3000) bytes
    EXPECT_TRUE(ClipRegionContains(region.get(), 2999, 1));
    EXPECT_FALSE(ClipRegionContains(region.get(), 2998, 1));
    for (unsigned nth = 1; nth <= 3; ++nth) {
        standin::FailAllocation(nth);
        EXPECT_EQ(ClipRegionFromBits(image.get()), nullptr) << nth;
        standin::ResetFailures();
    }
}

TEST_F(RegionTest, SpanWalk) {
    ImagePtr image = Bits({"..###...##...#"});
    RegionPtr region(ClipRegionFromBits(image.get()));
    const uint8_t* row = ClipRegionRow(region.get(), 0);
    int start = -1, length = -1;
    EXPECT_EQ(ClipRegionFirstSpan(row, 0, &start, &length), 1);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(ClipRegionFirstSpan(row, 9, &start, &length), 3); // x inside the second span
    EXPECT_EQ(start, 8);
    EXPECT_EQ(length, 2);
    int advance = 0;
    EXPECT_EQ(ClipRegionNextSpan(row, &advance, &length, 3), 5);
    EXPECT_EQ(advance, 5);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(ClipRegionNextSpan(row, &advance, &length, 5), -1);
    EXPECT_EQ(ClipRegionFirstSpan(row, 14, &start, &length), -1);
    EXPECT_TRUE(ClipRegionContains(region.get(), 4, 0));
    EXPECT_FALSE(ClipRegionContains(region.get(), 5, 0));
    EXPECT_FALSE(ClipRegionContains(region.get(), 4, 1));
}

TEST_F(RegionTest, ClearedRegionsAndCopies) {
    RegionPtr region(ClipRegionCreate(9, 3));
    ASSERT_TRUE(region);
    EXPECT_EQ(region->dataBytes, 18u);
    EXPECT_EQ(Runs(ClipRegionRow(region.get(), 2)), (std::vector<int>{0}));
    for (int x = 0; x < 9; ++x)
        EXPECT_FALSE(ClipRegionContains(region.get(), x, 1));
    ImagePtr bits(ClipRegionToBits(region.get()));
    for (uint32_t i = 0; i < bits->pixelBytes; ++i)
        ASSERT_EQ(bits->pixels[i], 0);

    RegionPtr filled(ClipRegionFromBits(Bits({"..#"}).get()));
    RegionPtr copy(ClipRegionCopy(filled.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->data, filled->data);
    EXPECT_EQ(copy->dataBytes, filled->dataBytes);
    EXPECT_TRUE(ClipRegionContains(copy.get(), 2, 0));

    uint8_t* old = filled->data;
    standin::FailAllocation(1);
    EXPECT_FALSE(ClipRegionClear(filled.get()));
    EXPECT_EQ(filled->data, old); // the old data are kept
    EXPECT_TRUE(ClipRegionContains(filled.get(), 2, 0));
}

TEST_F(RegionTest, Masks) {
    AlphaMask* mask = AlphaMaskCreate(5, 2);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->stride, 8);
    EXPECT_EQ(mask->dataBytes, 16u);
    AlphaMaskFill(mask, 0x180);
    EXPECT_EQ(mask->data[15], 0x80);
    AlphaMask* copy = AlphaMaskCopy(mask);
    EXPECT_EQ(copy->data[9], 0x80);
    RasterImage* view = AlphaMaskAsImage(copy);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->type, RIMG_GREY8);
    EXPECT_EQ(view->pixels, copy->data);
    EXPECT_EQ(view->stride, 8);
    RasterImageFree(view); // leaves the mask alone
    EXPECT_EQ(copy->data[0], 0x80);
    AlphaMaskFree(copy);
    AlphaMaskFree(mask);
    EXPECT_EQ(AlphaMaskFree(nullptr), 1);
    EXPECT_EQ(AlphaMaskCopy(nullptr), nullptr);

    ImagePtr grey = MakeImage(RIMG_GREY8, 3, 2, 77);
    AlphaMask* fromGrey = AlphaMaskFromGrey(grey.get());
    ASSERT_NE(fromGrey, nullptr);
    EXPECT_EQ(fromGrey->stride, 4);
    EXPECT_EQ(fromGrey->data[7], 77);
    AlphaMaskFree(fromGrey);
    EXPECT_EQ(AlphaMaskFromGrey(MakeImage(RIMG_RGB24, 3, 2).get()), nullptr);
}

} // namespace

// Rows skipped a whole byte at a time encode the same runs as a walk bit by bit, also across the
// longest run, which is split with an empty run.
TEST_F(RegionTest, EncodingMatchesABitByBitWalkOnSeededRandomRows) {
    std::mt19937 random(3);
    for (int width : {1, 7, 8, 9, 63, 200, 70000}) {
        std::string row;
        while (static_cast<int>(row.size()) < width) {
            const int run = width > 1000 && random() % 4 == 0 ? 66000 : 1 + static_cast<int>(random() % 40);
            row.append(static_cast<size_t>(run), random() % 2 ? '#' : '.');
        }
        row.resize(static_cast<size_t>(width));
        ImagePtr image = Bits({row});
        RegionPtr region(ClipRegionFromBits(image.get()));
        ASSERT_TRUE(region);
        std::vector<int> expected;
        bool set = false;
        int x = 0;
        for (;;) {
            int n = 0;
            while (x + n < width && n < kRegionMaxRun && (row[static_cast<size_t>(x + n)] == '#') == set)
                ++n;
            expected.push_back(n);
            x += n;
            if (x == width) break;
            set = !set;
        }
        EXPECT_EQ(Runs(ClipRegionRow(region.get(), 0)), expected) << width;
    }
}
