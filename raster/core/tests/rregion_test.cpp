// Clip regions and alpha masks: the run-length encoding, the span walk, conversions and copies.
#include "raster_test.h"

#include "raster-private.h"
#include "rasterop.h"

#include <algorithm>
#include <climits>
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

// A region's box as {left, top, right, bottom}, and the box of an image's set bits (left above
// right when none is), as a region's box holds it.
std::vector<int> BoxOf(const ClipRegion* region) {
    const RasterRect box = ClipRegionBox(region);
    return {box.left, box.top, box.right, box.bottom};
}
std::vector<int> SetBox(const RasterImage* bits) {
    std::vector<int> box{INT_MAX, -1, -1, INT_MAX};
    for (int y = 0; y < bits->height; ++y)
        for (int x = 0; x < bits->width; ++x)
            if ((bits->pixels[static_cast<size_t>(y) * bits->stride + x / 8] >> (7 - x % 8)) & 1)
                box = {std::min(box[0], x), y, std::max(box[2], x), std::min(box[3], y)};
    return box[1] < 0 ? std::vector<int>{0, -1, -1, 0} : box;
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

// The stretch around a pixel is the whole run it lies in, either way, and past the last run the
// rest of the line.
TEST_F(RegionTest, StretchAroundAPixel) {
    ImagePtr image = Bits({"..###...##...#....", "#######.##########"});
    RegionPtr region(ClipRegionFromBits(image.get()));
    constexpr int kPast = 24; // pixels looked at, past the width
    for (int y = 0; y < 2; ++y) {
        const uint8_t* row = ClipRegionRow(region.get(), y);
        auto in = [&](int x) { return ClipRegionContains(region.get(), x, y); };
        for (int x = 0; x < kPast; ++x) {
            int from = -1, to = -1;
            const bool inside = ClipRegionStretchAt(row, x, &from, &to);
            ASSERT_EQ(inside, in(x)) << x << "," << y;
            ASSERT_LE(from, x);
            ASSERT_GT(to, x);
            for (int k = from; k < std::min(to, kPast); ++k)
                ASSERT_EQ(in(k), inside) << k << " in the stretch of " << x << "," << y;
            if (from > 0) EXPECT_NE(in(from - 1), inside) << x << "," << y;
            if (to < image->width) EXPECT_NE(in(to), inside) << x << "," << y;
            if (x >= image->width) EXPECT_TRUE(!inside && to == INT_MAX) << x << "," << y;
        }
    }
}

// A row with one stretch inside or none is given whole, and its stretch holds exactly the row's
// pixels inside; a row of two stretches is not.
TEST_F(RegionTest, SingleStretchOfARow) {
    const struct {
        const char* row;
        bool single;
    } cases[] = {
        {"........", true}, {"###.....", true},  {"..###...", true},  {"...#####", true},
        {"########", true}, {"#.#.....", false}, {"..##..##", false},
    };
    for (const auto& c : cases) {
        ImagePtr image = Bits({c.row});
        RegionPtr region(ClipRegionFromBits(image.get()));
        int from = -1, to = -1;
        ASSERT_EQ(ClipRegionSingleStretch(ClipRegionRow(region.get(), 0), &from, &to), c.single) << c.row;
        if (!c.single) continue;
        EXPECT_LE(from, to) << c.row;
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(x >= from && x < to, ClipRegionContains(region.get(), x, 0)) << c.row << " at " << x;
    }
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
            const int run = width > 1000 && random() % 4 == 0 ? 66000
                            : random() % 6 == 0               ? 60 + static_cast<int>(random() % 150)
                                                              : 1 + static_cast<int>(random() % 40);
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

namespace {

// The rows of a region as the encoding lays them out, walked from row 0 (not through its index).
std::vector<std::vector<int>> AllRows(const ClipRegion* region) {
    std::vector<std::vector<int>> rows;
    const uint8_t* row = region->data;
    for (int y = 0; y < region->height; ++y) {
        rows.push_back(Runs(row));
        row += raster_detail::LoadI32(row);
    }
    return rows;
}

} // namespace

// A bitmap placed in a larger region encodes the rows of the whole bitmap with the margins clear,
// also where a margin is longer than the longest run.
TEST_F(RegionTest, APlacedBitmapEncodesAsTheWholeBitmap) {
    std::mt19937 random(9);
    const struct {
        int width, height, x, y, w, h;
    } cases[] = {
        {40, 12, 0, 0, 40, 12},     {40, 12, 5, 3, 17, 6},  {40, 12, 39, 11, 1, 1},
        {64, 9, 8, 0, 48, 9},       {33, 7, 0, 2, 9, 5},    {70000, 3, 66000, 1, 3000, 1},
        {70000, 2, 0, 0, 70000, 1}, {50, 40, 3, 17, 20, 4}, {70000, 9, 66000, 5, 3000, 1},
    };
    for (const auto& c : cases) {
        ImagePtr part = MakeImage(RIMG_BITS1, c.w, c.h, 0);
        ImagePtr whole = MakeImage(RIMG_BITS1, c.width, c.height, 0);
        std::memset(whole->pixels, 0, whole->pixelBytes);
        for (int y = 0; y < c.h; ++y) {
            uint8_t* row = part->pixels + y * part->stride;
            BitRowSetRun(row, 0, c.w, 0);
            for (int x = 0; x < c.w; x += 1 + static_cast<int>(random() % 5)) {
                const int n = std::min(c.w - x, 1 + static_cast<int>(random() % 9));
                BitRowSetRun(row, x, n, 1);
                BitRowSetRun(whole->pixels + (c.y + y) * whole->stride, c.x + x, n, 1);
                x += n;
            }
            // Bits past the width must not count.
            if (c.w % 8) row[c.w / 8] |= static_cast<uint8_t>(0xFF >> (c.w % 8));
        }
        RegionPtr placed(ClipRegionFromBitsAt(part.get(), c.x, c.y, c.width, c.height));
        RegionPtr expected(ClipRegionFromBits(whole.get()));
        ASSERT_TRUE(placed && expected) << c.width << " " << c.x;
        EXPECT_EQ(placed->dataBytes, expected->dataBytes) << c.width << " " << c.x;
        EXPECT_EQ(AllRows(placed.get()), AllRows(expected.get())) << c.width << " " << c.x;
        // Its box, made as the rows are, is the one its index finds.
        EXPECT_EQ(BoxOf(placed.get()), BoxOf(expected.get())) << c.width << " " << c.x;
        EXPECT_EQ(BoxOf(placed.get()), SetBox(whole.get())) << c.width << " " << c.x;
    }
    ImagePtr part = MakeImage(RIMG_BITS1, 4, 4, 0);
    EXPECT_EQ(ClipRegionFromBitsAt(part.get(), 7, 0, 10, 10), nullptr); // past the right
    EXPECT_EQ(ClipRegionFromBitsAt(part.get(), 0, -1, 10, 10), nullptr);
    EXPECT_EQ(ClipRegionFromBitsAt(MakeImage(RIMG_GREY8, 2, 2).get(), 0, 0, 4, 4), nullptr);
}

// However its rows came in (encoded, cleared, copied, combined or put in by hand and indexed
// again), a region answers for every pixel what its rows say; rows that run past their block
// are refused.
TEST_F(RegionTest, RowsAreFoundHoweverTheyCameIn) {
    ImagePtr bits = Bits({"#....#", "..##..", "......", "######", ".#.#.#"});
    auto expectBits = [&](const ClipRegion* region, const RasterImage* image, const char* how) {
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const bool set = (image->pixels[y * image->stride + x / 8] >> (7 - x % 8)) & 1;
                ASSERT_EQ(ClipRegionContains(region, x, y), set) << how << " " << x << "," << y;
            }
        // The box of the pixels inside while the rows are indexed, else the whole region.
        const bool indexed = region->rowStarts && region->indexed == region->data;
        const std::vector<int> whole{0, image->height - 1, image->width - 1, 0};
        EXPECT_EQ(BoxOf(region), indexed ? SetBox(image) : whole) << how;
    };
    RegionPtr region(ClipRegionFromBits(bits.get()));
    expectBits(region.get(), bits.get(), "encoded");
    RegionPtr copy(ClipRegionCopy(region.get()));
    ASSERT_TRUE(copy);
    region.reset();
    expectBits(copy.get(), bits.get(), "copied");

    RegionPtr other(ClipRegionFromBits(Bits({"######", "######", "######", "######", "######"}).get()));
    ASSERT_TRUE(ClipRegionCombine(other.get(), 0, 0, 6, 5, copy.get(), 0, 0, ROP_AND));
    expectBits(other.get(), bits.get(), "combined");

    ASSERT_TRUE(ClipRegionClear(copy.get()));
    expectBits(copy.get(), MakeImage(RIMG_BITS1, 6, 5, 0).get(), "cleared");

    // Rows put in by hand, as a file reader does.
    RegionPtr read(ClipRegionCreate(6, 5));
    RegionPtr source(ClipRegionFromBits(bits.get()));
    auto* rows = static_cast<uint8_t*>(RasterAlloc(source->dataBytes));
    std::memcpy(rows, source->data, source->dataBytes);
    RasterFree(read->data);
    read->data = rows;
    read->dataBytes = source->dataBytes;
    expectBits(read.get(), bits.get(), "put in");
    ASSERT_TRUE(ClipRegionIndexRows(read.get()));
    expectBits(read.get(), bits.get(), "put in and indexed");

    // The fourth row claims more bytes than the block holds.
    const uint8_t* fourth = ClipRegionRow(read.get(), 3);
    raster_detail::StoreI32(read->data + (fourth - read->data), static_cast<int32_t>(read->dataBytes));
    EXPECT_FALSE(ClipRegionIndexRows(read.get()));
    raster_detail::StoreI32(read->data, 2); // shorter than its own length word
    EXPECT_FALSE(ClipRegionIndexRows(read.get()));
}
