#include "optpal.h"
#include "raster-private.h"
#include "raster_test.h"

#include <algorithm>
#include <array>
#include <deque>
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
// the next quantiser makes blocks of its own and finds the same colours. A large image that
// cannot count its folds first makes them as it goes, to the same colours.
TEST_F(OptimizedPalettes, OctreeAfterMemoryFails) {
    for (int side : {160, 260}) {
        ImagePtr scattered = ScatteredColours(side);
        PalettePtr reference(RasterOptimizedPalette(scattered.get(), kPaletteOctree, 64));
        ASSERT_TRUE(reference);
        for (unsigned nth : {1u, 2u, 3u, 4u, 6u, 12u, 30u}) {
            // From no kept blocks, so that the nth allocation is the same one each time.
            raster_detail::DropSpareNodeBlocks();
            standin::FailAllocation(nth);
            PalettePtr failed(RasterOptimizedPalette(scattered.get(), kPaletteOctree, 64));
            standin::ResetFailures();
            if (failed) EXPECT_EQ(EntriesOf(failed.get()), EntriesOf(reference.get())) << side << " " << nth;
            PalettePtr again(RasterOptimizedPalette(scattered.get(), kPaletteOctree, 64));
            ASSERT_TRUE(again) << side << " " << nth;
            EXPECT_EQ(EntriesOf(again.get()), EntriesOf(reference.get())) << side << " " << nth;
        }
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

// The octree as plainly as it can be told: nodes in a vector, the leaf list newest first, the
// deepest level folded whenever the node count passes the limit. The quantiser must give its
// palette however it gets there.
class PlainOctree {
  public:
    explicit PlainOctree(int64_t pixels) {
        int bits = 0;
        while ((int64_t{1} << bits) <= pixels)
            ++bits;
        for (int k = 0; k <= 8; ++k)
            shift_[k] = std::max(0, std::max(0, 32 - bits) - k);
        nodes_.push_back(Node{});
        nodes_[0].weight = 0xFFFFFFFFu;
    }

    void Run(Rgb3 colour, uint32_t length) {
        if (live_ > 65535 && depth_ > 1) {
            Fold();
            --depth_;
            last_ = -1;
        }
        int node = 0, start = 0;
        if (last_ >= 0) {
            const int differ =
                (colour[0] ^ lastColour_[0]) | (colour[1] ^ lastColour_[1]) | (colour[2] ^ lastColour_[2]);
            int t = 0;
            while (differ >> (t + 1))
                ++t;
            start = std::min(depth_ - 1, 7 - t);
            node = last_;
            for (int level = depth_; level > start; --level)
                node = nodes_[node].parent;
        }
        for (int k = start + 1; k <= depth_; ++k) {
            const int bit = 8 - k;
            const int octant =
                (colour[0] >> bit & 1) | (colour[1] >> bit & 1) << 1 | (colour[2] >> bit & 1) << 2;
            if (!(nodes_[node].mask & 1 << octant)) {
                Node child;
                child.parent = node;
                child.octant = octant;
                nodes_.push_back(child);
                const int made = static_cast<int>(nodes_.size()) - 1;
                nodes_[node].children[octant] = made;
                nodes_[node].mask |= 1 << octant;
                if (k == depth_) leaves_.push_front(made);
                ++live_;
            }
            node = nodes_[node].children[octant];
            nodes_[node].weight += length << shift_[k];
        }
        Node& end = nodes_[node];
        end.pixels += length;
        for (int c = 0; c < 3; ++c)
            end.sums[c] += uint64_t{length} * colour[c];
        last_ = node;
        lastColour_ = colour;
    }

    std::vector<Rgb3> Palette(int n) {
        int colours = static_cast<int>(leaves_.size());
        uint32_t next = 1;
        while (colours > n) {
            int toRemove = colours - n;
            const uint32_t threshold = next;
            next = nodes_[0].weight - 1;
            std::deque<int> kept;
            size_t i = 0;
            for (; i < leaves_.size(); ++i) {
                Node& leaf = nodes_[leaves_[i]];
                if (leaf.weight > threshold) {
                    kept.push_back(leaves_[i]);
                    next = std::min(next, leaf.weight);
                    continue;
                }
                if (toRemove == 0) break;
                Node& parent = nodes_[leaf.parent];
                parent.mask &= ~(1 << leaf.octant);
                if (parent.pixels > 0) {
                    --colours;
                    --toRemove;
                }
                AddCounts(parent, leaf);
                if (parent.mask == 0) {
                    kept.push_back(leaf.parent);
                    next = std::min(next, parent.weight);
                }
            }
            kept.insert(kept.end(), leaves_.begin() + static_cast<std::ptrdiff_t>(i), leaves_.end());
            leaves_ = kept;
        }
        std::vector<Rgb3> out;
        Emit(0, n, out);
        return std::vector<Rgb3>(out.rbegin(), out.rend());
    }

  private:
    struct Node {
        int parent = 0;
        int octant = 0;
        int mask = 0;
        int children[8] = {};
        uint32_t weight = 0;
        uint64_t pixels = 0;
        uint64_t sums[3] = {};
    };

    static void AddCounts(Node& to, const Node& from) {
        to.pixels += from.pixels;
        for (int c = 0; c < 3; ++c)
            to.sums[c] += from.sums[c];
    }

    // Each leaf goes into its parent; the parent's last leaf in list order takes its place.
    void Fold() {
        std::deque<int> kept;
        for (int index : leaves_) {
            Node& leaf = nodes_[index];
            const int parentIndex = leaf.parent;
            Node& parent = nodes_[parentIndex];
            parent.mask &= ~(1 << leaf.octant);
            --live_;
            if (parent.mask != 0) {
                AddCounts(parent, leaf);
                continue;
            }
            AddCounts(leaf, parent);
            leaf.octant = parent.octant;
            leaf.weight = parent.weight;
            leaf.parent = parent.parent;
            nodes_[leaf.parent].children[leaf.octant] = index;
            kept.push_back(index);
        }
        leaves_ = kept;
    }

    void Emit(int index, int n, std::vector<Rgb3>& out) const {
        const Node& node = nodes_[index];
        for (int octant = 0; octant < 8; ++octant)
            if (node.mask & 1 << octant) Emit(node.children[octant], n, out);
        if (node.pixels == 0 || static_cast<int>(out.size()) >= n) return;
        const uint64_t c = node.pixels;
        out.push_back({static_cast<uint8_t>((node.sums[0] + c / 2) / c),
                       static_cast<uint8_t>((node.sums[1] + c / 2) / c),
                       static_cast<uint8_t>((node.sums[2] + c / 2) / c)});
    }

    std::vector<Node> nodes_;
    std::deque<int> leaves_; // newest first
    int live_ = 1;
    int depth_ = 8;
    int shift_[9] = {};
    int last_ = -1; // the node the last run ended at; -1 when the next walk starts from the root
    Rgb3 lastColour_{};
};

PlainOctree PlainOctreeOf(const RasterImage* image) {
    PlainOctree tree(int64_t{image->width} * image->height);
    for (int y = 0; y < image->height; ++y) {
        const uint8_t* row = image->pixels + y * image->stride;
        for (int x = 0; x < image->width;) {
            const uint8_t* p = row + 3 * x;
            int r = 1;
            while (x + r < image->width && std::equal(p, p + 3, p + 3 * r))
                ++r;
            tree.Run({p[2], p[1], p[0]}, static_cast<uint32_t>(r));
            x += r;
        }
    }
    return tree;
}

// Rows of pixels drawn by kind, top to bottom: noise over the full range, noise around a slow
// gradient (a photograph's spread), two colours in alternation (many runs, hardly any nodes), or
// two colours that differ in red's lowest bit alone (runs that share every level above the last)
// ending in one grey pixel that shares their box two levels up.
enum class BandKind { kNoise, kShaded, kTwo, kNear };

ImagePtr BandedImage(int width, const std::vector<std::pair<BandKind, int>>& bands) {
    int height = 0;
    for (const auto& band : bands)
        height += band.second;
    ImagePtr image(RasterImageCreate(RIMG_RGB24, width, height, 0, 0));
    uint32_t state = 777;
    const auto random = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<int>(state >> 16);
    };
    int y = 0;
    for (const auto& [kind, rows] : bands)
        for (int end = y + rows; y < end; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = image->pixels + y * image->stride + 3 * x;
                for (int c = 0; c < 3; ++c) {
                    int value = 0;
                    if (kind == BandKind::kNoise) value = random() & 255;
                    if (kind == BandKind::kShaded)
                        value = (c + 1) * (x + 2 * y) / 6 % 200 + (random() % 17) - 8 + 28;
                    if (kind == BandKind::kTwo) value = (x & 1) ? 40 + 100 * c : 220 - 50 * c;
                    if (kind == BandKind::kNear) value = x == width - 1 ? 96 : 100 + (c == 2 ? x & 1 : 0);
                    p[c] = static_cast<uint8_t>(value);
                }
            }
    return image;
}

// Small images fold as they go; from 65 536 pixels the folds are looked for first, and the search
// may stop early, at the depth it aims for or where the count stops growing, leaving later folds
// to the tree. Each way must give the palette of the plain tree.
TEST_F(OptimizedPalettes, OctreeFoldsLikeThePlainTree) {
    const struct {
        const char* name;
        int width;
        std::vector<std::pair<BandKind, int>> bands;
    } cases[] = {
        {"small noise, folds on the way", 200, {{BandKind::kNoise, 200}}},
        {"noise, found folds then one more", 300, {{BandKind::kNoise, 300}}},
        {"shaded, one fold found before the search gave up", 400, {{BandKind::kShaded, 400}}},
        {"two colours, then noise after the search gave up",
         512,
         {{BandKind::kTwo, 160}, {BandKind::kNoise, 100}}},
        {"one fold found, then two colours, then noise",
         512,
         {{BandKind::kNoise, 36}, {BandKind::kTwo, 200}, {BandKind::kNoise, 60}}},
        {"no fold at all", 512, {{BandKind::kTwo, 200}}},
        {"a row of near colours before the folds", 32768, {{BandKind::kNear, 1}, {BandKind::kNoise, 1}}},
    };
    for (const auto& c : cases) {
        ImagePtr image = BandedImage(c.width, c.bands);
        const PlainOctree plain = PlainOctreeOf(image.get());
        for (int n : {256, 16, 1}) {
            PalettePtr palette(RasterOptimizedPalette(image.get(), kPaletteOctree, n));
            ASSERT_TRUE(palette) << c.name << " " << n;
            EXPECT_EQ(EntriesOf(palette.get()), PlainOctree(plain).Palette(n)) << c.name << " " << n;
        }
    }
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
