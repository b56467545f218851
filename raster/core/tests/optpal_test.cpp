#include "optpal.h"
#include "raster_test.h"

#include <array>
#include <set>
#include <vector>

namespace {

using Rgb3 = std::array<uint8_t, 3>; // red, green, blue

class OptimizedPalettes : public RasterTest {};

// An RGB image whose pixels, row by row, repeat `colours` with each taken `times[i]` times.
ImagePtr ImageOf(int width, int height, const std::vector<Rgb3>& colours, const std::vector<int>& times) {
    ImagePtr image(RasterImageCreate(RIMG_RGB24, width, height, 0, 0));
    size_t colour = 0;
    int left = times[0];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            while (left == 0) {
                colour = (colour + 1) % colours.size();
                left = times[colour];
            }
            uint8_t* p = image->pixels + y * image->stride + 3 * x;
            p[0] = colours[colour][2];
            p[1] = colours[colour][1];
            p[2] = colours[colour][0];
            --left;
        }
    return image;
}

std::vector<Rgb3> EntriesOf(const RasterPalette* palette) {
    std::vector<Rgb3> out;
    for (int i = 0; palette && i < palette->count; ++i)
        out.push_back({palette->entries[3 * i + 2], palette->entries[3 * i + 1], palette->entries[3 * i]});
    return out;
}

constexpr int kMethods[] = {kPaletteMedianCut, kPaletteOctree, kPalettePopularity};

TEST_F(OptimizedPalettes, FewColoursGiveThemAll) {
    const std::vector<Rgb3> five = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    ImagePtr image = ImageOf(10, 10, five, {20, 20, 20, 20, 20});
    for (int method : kMethods) {
        PalettePtr palette(RasterOptimizedPalette(image.get(), method, 8));
        ASSERT_TRUE(palette) << method;
        EXPECT_EQ(palette->kind, kPaletteCustomColors);
        const std::vector<Rgb3> got = EntriesOf(palette.get());
        EXPECT_EQ(std::set<Rgb3>(got.begin(), got.end()), std::set<Rgb3>(five.begin(), five.end())) << method;
        EXPECT_EQ(got.size(), 5u);
    }
    // Other methods find nothing; n must be positive.
    EXPECT_EQ(RasterOptimizedPalette(image.get(), 7, 8), nullptr);
    EXPECT_EQ(RasterOptimizedPalette(image.get(), kPaletteMedianCut, 0), nullptr);
}

TEST_F(OptimizedPalettes, PalettesByImageType) {
    ImagePtr bits = MakeImage(RIMG_BITS1, 8, 8);
    PalettePtr ramp(RasterOptimizedPalette(bits.get(), kPaletteMedianCut, 2));
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->kind, kPaletteGreyRamp);
    EXPECT_EQ(ramp->count, 256);

    PalettePtr sixteen(RasterPaletteCreate(kPaletteStd16, 16));
    ASSERT_TRUE(sixteen);
    ImagePtr indexed(RasterImageCreateIndexed(RasterPaletteCopy(sixteen.get()), 16, 1, 8, 1, 0, 0));
    for (int x = 0; x < 16; ++x)
        indexed->pixels[x] = static_cast<uint8_t>(x);
    PalettePtr copy(RasterOptimizedPalette(indexed.get(), kPalettePopularity, 256));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), indexed->palette);
    EXPECT_EQ(EntriesOf(copy.get()), EntriesOf(indexed->palette));
    PalettePtr anew(RasterOptimizedPalette(indexed.get(), kPaletteMedianCut, 16));
    ASSERT_TRUE(anew);
    EXPECT_EQ(anew->kind, kPaletteCustomColors);
    EXPECT_LE(anew->count, 16);

    // Grey and CMYK through a temporary RGB image.
    ImagePtr grey(RasterImageCreate(RIMG_GREY8, 3, 1, 0, 0));
    grey->pixels[0] = 0;
    grey->pixels[1] = 128;
    grey->pixels[2] = 255;
    PalettePtr greys(RasterOptimizedPalette(grey.get(), kPaletteOctree, 8));
    ASSERT_TRUE(greys);
    const std::vector<Rgb3> got = EntriesOf(greys.get());
    EXPECT_EQ(std::set<Rgb3>(got.begin(), got.end()),
              (std::set<Rgb3>{{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}));
    ImagePtr cmyk(RasterImageCreate(RIMG_CMYK32, 2, 1, 0, 0));
    RasterImageFill(cmyk.get(), 0); // no ink: white
    PalettePtr white(RasterOptimizedPalette(cmyk.get(), kPaletteOctree, 4));
    ASSERT_TRUE(white);
    EXPECT_EQ(EntriesOf(white.get()), (std::vector<Rgb3>{{255, 255, 255}}));
}

TEST_F(OptimizedPalettes, MedianCutSplitsTheWidestAxisBrightestFirst) {
    ImagePtr image = ImageOf(4, 4, {{100, 100, 10}, {100, 100, 240}}, {8, 8});
    PalettePtr palette(RasterOptimizedPalette(image.get(), kPaletteMedianCut, 2));
    ASSERT_TRUE(palette);
    // Levels 96 >> 3 = 12 for red and green: 12 * 255 / 31 = 98; blue levels 1 and 30.
    EXPECT_EQ(EntriesOf(palette.get()), (std::vector<Rgb3>{{98, 98, 246}, {98, 98, 8}}));
}

TEST_F(OptimizedPalettes, PopularityTiesAndSaturatedCounts) {
    // Three cells of equal count: the two of lower cell index (blue is the lowest bits).
    ImagePtr image = ImageOf(3, 2, {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}}, {2, 2, 2});
    PalettePtr palette(RasterOptimizedPalette(image.get(), kPalettePopularity, 2));
    ASSERT_TRUE(palette);
    EXPECT_EQ(EntriesOf(palette.get()), (std::vector<Rgb3>{{0, 0, 255}, {0, 255, 0}}));

    // 66 000 black and 70 000 white pixels both count 65 535: the tie goes to black's lower cell.
    ImagePtr big = ImageOf(400, 340, {{0, 0, 0}, {255, 255, 255}}, {66000, 70000});
    PalettePtr one(RasterOptimizedPalette(big.get(), kPalettePopularity, 1));
    ASSERT_TRUE(one);
    EXPECT_EQ(EntriesOf(one.get()), (std::vector<Rgb3>{{0, 0, 0}}));
}

TEST_F(OptimizedPalettes, OctreeMeansAndReduction) {
    ImagePtr single = ImageOf(7, 5, {{13, 200, 77}}, {35});
    PalettePtr one(RasterOptimizedPalette(single.get(), kPaletteOctree, 16));
    ASSERT_TRUE(one);
    EXPECT_EQ(EntriesOf(one.get()), (std::vector<Rgb3>{{13, 200, 77}}));

    // A smooth gradient of many colours folds into at most n.
    ImagePtr ramp(RasterImageCreate(RIMG_RGB24, 256, 64, 0, 0));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t* p = ramp->pixels + y * ramp->stride + 3 * x;
            p[0] = static_cast<uint8_t>(y * 4);
            p[1] = static_cast<uint8_t>(255 - x);
            p[2] = static_cast<uint8_t>(x);
        }
    for (int n : {1, 8, 64, 256}) {
        PalettePtr reduced(RasterOptimizedPalette(ramp.get(), kPaletteOctree, n));
        ASSERT_TRUE(reduced) << n;
        EXPECT_LE(reduced->count, n);
        EXPECT_GE(reduced->count, n == 1 ? 1 : n / 4) << n;
    }
}

// A square of pseudo-random colours: nearly every pixel makes a new leaf.
ImagePtr ScatteredColours(int side) {
    ImagePtr image(RasterImageCreate(RIMG_RGB24, side, side, 0, 0));
    uint32_t state = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < 3 * side; ++x) {
            state = state * 1103515245u + 12345u;
            image->pixels[y * image->stride + x] = static_cast<uint8_t>(state >> 16);
        }
    return image;
}

// Node blocks outlive a quantiser and serve the next one: whatever an earlier tree left in them
// (pruned levels, merged leaves, child links) must not show in a later palette.
TEST_F(OptimizedPalettes, OctreeOnBlocksOfAnEarlierTree) {
    // Past the node limit, so the tree folds levels and reduces hard.
    ImagePtr scattered = ScatteredColours(320);
    ImagePtr few = ImageOf(9, 4, {{10, 20, 30}, {200, 100, 0}, {10, 20, 31}}, {5, 3, 4});
    const std::vector<Rgb3> fewColours{{200, 100, 0}, {10, 20, 31}, {10, 20, 30}};

    std::vector<std::vector<Rgb3>> runs;
    for (const RasterImage* image : {few.get(), scattered.get(), few.get(), scattered.get(), few.get()}) {
        PalettePtr palette(RasterOptimizedPalette(const_cast<RasterImage*>(image), kPaletteOctree, 200));
        ASSERT_TRUE(palette);
        runs.push_back(EntriesOf(palette.get()));
    }
    EXPECT_EQ(runs[0], fewColours);
    EXPECT_EQ(runs[2], fewColours);
    EXPECT_EQ(runs[4], fewColours);
    EXPECT_EQ(runs[1].size(), 200u);
    EXPECT_EQ(runs[3], runs[1]);
}

// When memory fails the quantiser gives nothing and the kept node blocks go back to the heap;
// the next quantiser makes blocks of its own and finds the same colours.
TEST_F(OptimizedPalettes, OctreeAfterMemoryFails) {
    ImagePtr scattered = ScatteredColours(160);
    PalettePtr reference(RasterOptimizedPalette(scattered.get(), kPaletteOctree, 64));
    ASSERT_TRUE(reference);
    for (unsigned nth : {1u, 2u, 3u, 6u, 12u, 30u}) {
        standin::FailAllocation(nth);
        PalettePtr failed(RasterOptimizedPalette(scattered.get(), kPaletteOctree, 64));
        standin::ResetFailures();
        if (failed) EXPECT_EQ(EntriesOf(failed.get()), EntriesOf(reference.get())) << nth;
        PalettePtr again(RasterOptimizedPalette(scattered.get(), kPaletteOctree, 64));
        ASSERT_TRUE(again) << nth;
        EXPECT_EQ(EntriesOf(again.get()), EntriesOf(reference.get())) << nth;
    }
}

// Past 16.8 million pixels a 32-bit channel sum of white wraps; the mean must stay white.
TEST_F(OptimizedPalettes, OctreeSumsHoldLargeImages) {
    ImagePtr white(RasterImageCreate(RIMG_RGB24, 4200, 4100, 0, 0));
    ASSERT_TRUE(white);
    RasterImageFill(white.get(), 255);
    PalettePtr palette(RasterOptimizedPalette(white.get(), kPaletteOctree, 4));
    ASSERT_TRUE(palette);
    EXPECT_EQ(EntriesOf(palette.get()), (std::vector<Rgb3>{{255, 255, 255}}));
}

TEST_F(OptimizedPalettes, ReadersSeekOnlyRgb) {
    ImagePtr grey = MakeImage(RIMG_GREY8, 4, 4);
    PixelRowReader reader = PixelRowReaderFor(grey.get());
    EXPECT_FALSE(reader.seek(&reader, 0, 0));
    uint8_t entries[3 * 4];
    EXPECT_EQ(MedianCutPalette(&reader, entries, 4), 0);
    EXPECT_EQ(OctantTreePalette(&reader, entries, 4), 0);
    EXPECT_EQ(OptimizedPaletteFromReader(&reader, kPalettePopularity, 4), nullptr);

    ImagePtr rgb = MakeImage(RIMG_RGB24, 4, 3);
    reader = PixelRowReaderFor(rgb.get());
    ASSERT_TRUE(ReaderSeekRgb(&reader, 1, 2));
    EXPECT_EQ(reader.position, rgb->pixels + 2 * rgb->stride + 3);
    EXPECT_EQ(ReaderNextRow(&reader), rgb->pixels + 2 * rgb->stride + 3);
    EXPECT_EQ(reader.position, rgb->pixels + 3 * rgb->stride + 3);
    EXPECT_TRUE(ReaderFinish(&reader));
}

} // namespace
