// Raster palettes, the standard palettes and their index rules, and the inverse colour map.
#include "raster_test.h"

#include <algorithm>
#include <random>
#include <xmmintrin.h>

namespace {

using RasterPaletteTest = RasterTest;

// Gives an entry as red, green, blue, the order the expected values are written in. The palette's
// own entries array holds blue first.
std::array<uint8_t, 3> EntryOf(const RasterPalette* p, int i) {
    uint8_t r = 0, g = 0, b = 0;
    RasterPaletteGetEntry(p, &r, &g, &b, i);
    return {r, g, b};
}

TEST_F(RasterPaletteTest, CreationByKind) {
    // The kinds with a fixed size are created with a count of 0 here, while a custom palette with
    // that count is refused, as is the unknown kind 7.
    PalettePtr bw(RasterPaletteCreate(kPaletteBlackWhite, 0));
    ASSERT_TRUE(bw);
    EXPECT_EQ(RasterPaletteGetCount(bw.get()), 2);
    EXPECT_EQ(EntryOf(bw.get(), 0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(EntryOf(bw.get(), 1), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(bw->inverseMode, 0);
    EXPECT_EQ(RasterPaletteCreate(kPaletteCustomColors, 0), nullptr);
    EXPECT_EQ(RasterPaletteCreate(7, 10), nullptr);

    PalettePtr std236(RasterPaletteCreate(kPaletteStd236, 0));
    ASSERT_EQ(RasterPaletteGetCount(std236.get()), 236);
    // The first 216 entries are a 6 x 6 x 6 cube in steps of 51, with red changing slowest: digits
    // 1, 2, 3 give index 51 and the colour 51, 102, 153.
    EXPECT_EQ(EntryOf(std236.get(), 36 * 1 + 6 * 2 + 3), (std::array<uint8_t, 3>{51, 102, 153}));
    const int greys[20] = {0,   13,  26,  40,  53,  67,  80,  93,  107, 120,
                           134, 147, 161, 174, 187, 201, 214, 228, 241, 255};
    // The 20 greys after the cube are n x 255 / 19 rounded down, so n = 2 gives 26 (from 26.8) and
    // n = 19 gives 255.
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(EntryOf(std236.get(), 216 + n)[0], greys[n]) << n;

    PalettePtr std16(RasterPaletteCreate(kPaletteStd16, 0));
    const std::array<uint8_t, 3> expected16[16] = {
        {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
        {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(EntryOf(std16.get(), i), expected16[i]) << i;
}

TEST_F(RasterPaletteTest, EntryAccessChecksTheIndex) {
    PalettePtr p(RasterPaletteCreate(kPaletteCustomColors, 3));
    // Index 2 is the last of three entries. The index is cut to 16 bits before the range check, so
    // larger values wrap around instead of failing outright.
    EXPECT_TRUE(RasterPaletteSetEntry(p.get(), 2, 1, 2, 3));
    EXPECT_FALSE(RasterPaletteSetEntry(p.get(), 3, 1, 2, 3));
    EXPECT_FALSE(RasterPaletteSetEntry(p.get(), -1, 1, 2, 3));     // 65535 as an unsigned index
    EXPECT_TRUE(RasterPaletteSetEntry(p.get(), 0x10001, 9, 9, 9)); // index 1
    EXPECT_EQ(EntryOf(p.get(), 1), (std::array<uint8_t, 3>{9, 9, 9}));
    uint8_t r = 0;
    EXPECT_FALSE(RasterPaletteGetEntry(p.get(), &r, &r, &r, 3));
    EXPECT_EQ(RasterPaletteGetCount(nullptr), -1);
    EXPECT_EQ(RasterPaletteGetKind(nullptr), 0);
    EXPECT_EQ(RasterPaletteClassify(nullptr), 0);
}

TEST_F(RasterPaletteTest, Classification) {
    // Classifying stores the kind in the palette, and the getter then reads it back. The temporary
    // palettes below live until the end of their full expression, so the raw pointer stays valid
    // through both calls.
    auto classify = [](RasterPalette* p) {
        RasterPaletteClassify(p);
        return RasterPaletteGetKind(p);
    };
    // Order matters: black followed by white is the black and white kind, but the same two colours
    // reversed are only greys.
    EXPECT_EQ(classify(MakePalette({{0, 0, 0}, {255, 255, 255}}).get()), kPaletteBlackWhite);
    EXPECT_EQ(classify(MakePalette({{255, 255, 255}, {0, 0, 0}}).get()), kPaletteGreys);
    EXPECT_EQ(classify(MakePalette({{0, 0, 0}, {255, 0, 0}}).get()), kPaletteCustomColors);
    std::vector<std::array<uint8_t, 3>> ramp16, greys;
    // The ramp needs entry i to be grey level i. Doubling the levels still gives equal channels,
    // but no longer that ramp, so it falls back to plain greys.
    for (int i = 0; i < 16; ++i) {
        ramp16.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
        greys.push_back({uint8_t(i * 2), uint8_t(i * 2), uint8_t(i * 2)});
    }
    EXPECT_EQ(classify(MakePalette(ramp16).get()), kPaletteGreyRamp);
    EXPECT_EQ(classify(MakePalette(greys).get()), kPaletteGreys);

    // The source palette is a temporary that is freed at the end of this statement, so the copy
    // must have entries of its own.
    PalettePtr copy(RasterPaletteCopy(PalettePtr(RasterPaletteCreate(kPaletteStd236, 0)).get()));
    // A wrong kind is stored first, so the right answer can only come from comparing the entries.
    copy->kind = kPaletteCustomColors;
    EXPECT_EQ(classify(copy.get()), kPaletteStd236);
    copy->entries[3 * 100] ^= 1; // one blue off
    EXPECT_EQ(classify(copy.get()), kPaletteCustomColors);
    PalettePtr copy16(RasterPaletteCopy(PalettePtr(RasterPaletteCreate(kPaletteStd16, 0)).get()));
    copy16->kind = kPaletteGreys;
    EXPECT_EQ(classify(copy16.get()), kPaletteStd16);
}

TEST_F(RasterPaletteTest, StdPaletteIndex) {
    // Colours off the grey axis round to the nearest cube level: 25 goes to level 0 and 26 to
    // level 1, which is index 36. Greys may use the finer ramp: 128 is 6 from ramp level 134 and 8
    // from 120, so it takes 216 + 10 = 226. Near white the choice changes between 248, which takes
    // the ramp's last entry 235, and 249, which takes the cube's white at 215.
    struct Case {
        int r, g, b, index;
    } cases[] = {{0, 0, 0, 0},         {255, 255, 255, 215}, {128, 128, 128, 226},
                 {248, 248, 248, 235}, {249, 249, 249, 215}, {25, 0, 0, 0},
                 {26, 0, 0, 36},       {255, 255, 254, 215}, {51, 102, 153, 36 + 12 + 3}};
    for (const Case& c : cases)
        EXPECT_EQ(StdPaletteIndex(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
}

TEST_F(RasterPaletteTest, Standard16IndexAndThresholds) {
    // The table is indexed by a channel difference plus 255, which maps -255..255 to 0..510 and
    // avoids negative indices. Difference 0 is therefore at 255, and -255 at 0.
    int32_t squares[511];
    SquaresTable(squares);
    EXPECT_EQ(squares[255], 0);
    EXPECT_EQ(squares[0], 255 * 255);
    // Ties are pinned here and do not simply go to the first entry. 64, 64, 64 is equally far from
    // black and from grey 128 but gives 7; 160, 160, 160 is 32 per channel from both 128 and 192
    // and also gives 7. 176 is clearly closer to 192 and gives 8.
    struct Case {
        int r, g, b, index;
    } cases[] = {{64, 64, 64, 7}, {160, 160, 160, 7}, {176, 176, 176, 8}, {0, 0, 0, 0},
                 {255, 0, 0, 9},  {200, 200, 0, 11},  {255, 255, 255, 15}};
    for (const Case& c : cases) {
        EXPECT_EQ(StdPalette16Index(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
        // The overload that takes the table must agree with the plain one, including on ties.
        EXPECT_EQ(StdPalette16Index(squares, c.r, c.g, c.b), c.index);
    }
    // Multiplying by 17 puts the 4-bit index in both nibbles, so 9 becomes 0x99. Red 171 already
    // selects the bright entry 9 and red 86 the dark entry 1, while 170 in all channels still
    // gives the dim grey 7.
    EXPECT_EQ(Vga16ThresholdIndex(171, 0, 0), 9 * 17);
    EXPECT_EQ(Vga16ThresholdIndex(170, 170, 170), 7 * 17);
    EXPECT_EQ(Vga16ThresholdIndex(86, 0, 0), 1 * 17);

    PalettePtr std236(RasterPaletteCreate(kPaletteStd236, 0));
    EXPECT_EQ(StdPaletteNearestGrey(std236.get(), 0), 0); // the cube's black comes first
    // The ramp's level 13 at index 217 is only 1 away from 14.
    EXPECT_EQ(StdPaletteNearestGrey(std236.get(), 14), 217);
    PalettePtr colours = MakePalette({{255, 0, 0}});
    EXPECT_EQ(StdPaletteNearestGrey(colours.get(), 10), 2);
}

// The reference for the map tests: a plain scan with squared distances. The strict comparison
// keeps the lowest index on a tie, which the inverse map must reproduce. The starting value is
// above the largest possible distance, 3 x 255 x 255 = 195075, so entry 0 is always taken first.
int BruteNearest(const RasterPalette* p, int r, int g, int b) {
    int best = 0, bestD = 1 << 30;
    for (int i = 0; i < p->count; ++i) {
        const uint8_t* e = p->entries + 3 * i;
        const int d = (e[2] - r) * (e[2] - r) + (e[1] - g) * (e[1] - g) + (e[0] - b) * (e[0] - b);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

TEST_F(RasterPaletteTest, InverseMapAgreesWithAFullSearch) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 6; ++trial) {
        // Counts run from 1 to 256, the sizes an inverse map accepts.
        const int count = 1 + static_cast<int>(rng() % 256);
        std::vector<std::array<uint8_t, 3>> colours;
        for (int i = 0; i < count; ++i)
            colours.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
        if (count > 4) colours[3] = colours[1]; // a repeated entry: the first wins
        PalettePtr p = MakePalette(colours);
        for (int k = 0; k < 2000; ++k) {
            const int r = rng() & 255, g = rng() & 255, b = rng() & 255;
            ASSERT_EQ(RasterPaletteNearest(p.get(), r, g, b), BruteNearest(p.get(), r, g, b))
                << "count " << count << " colour " << r << "," << g << "," << b;
        }
    }
}

// Denormal floats read and made as zero while it lives.
class FlushDenormals {
  public:
    // The old control word is saved even when nothing is switched on, so the destructor can
    // restore it unconditionally.
    explicit FlushDenormals(bool on) : saved_(_mm_getcsr()) {
        if (on) _mm_setcsr(saved_ | 0x8040); // flush to zero, denormals are zero
    }
    ~FlushDenormals() { _mm_setcsr(saved_); }

  private:
    unsigned saved_;
};

// One colour in every cell, for palettes whose sizes leave each remainder of a group of four,
// spread over the cube or packed into clusters (so that boxes keep many near candidates and many
// repeated entries), with the map's spread worked out first or not, and with denormal floats
// taken as zero or not.
TEST_F(RasterPaletteTest, InverseMapAgreesWithAFullSearchInEveryCell) {
    struct Case {
        int count;
        int clusterSize; // 0: anywhere in the cube
        bool spreadFirst;
        bool flushDenormals;
    } cases[] = {{1, 0, false, false},   {2, 0, true, false},   {3, 6, false, true},  {5, 0, false, false},
                 {6, 3, true, false},    {7, 40, false, false}, {13, 0, true, true},  {64, 10, false, false},
                 {255, 0, false, false}, {256, 4, true, false}, {256, 0, false, true}};
    std::mt19937 rng(77);
    for (const Case& c : cases) {
        // Lives for one case only, so the float modes are back to their former state before the
        // next case starts, also when a fatal assertion returns early.
        const FlushDenormals modes(c.flushDenormals);
        std::vector<std::array<uint8_t, 3>> colours;
        std::array<int, 3> centre{};
        for (int i = 0; i < c.count; ++i) {
            // Without clusters a new centre is drawn for each entry and is itself the colour. With
            // clusters, 16 entries in a row share a centre.
            if (c.clusterSize == 0 || i % 16 == 0)
                for (int& v : centre)
                    v = static_cast<int>(rng() & 255);
            std::array<uint8_t, 3> colour{};
            for (int k = 0; k < 3; ++k) {
                // The offset is 0 to clusterSize - 1 and can pass the top of the range, for
                // example 250 + 39 = 289, so the clamp below is needed before the cast, which
                // would wrap it to 33.
                const int v = c.clusterSize ? centre[k] + static_cast<int>(rng() % c.clusterSize) : centre[k];
                colour[k] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
            colours.push_back(colour);
        }
        PalettePtr p = MakePalette(colours);
        // The map is made directly, not through the palette, so the test decides whether the
        // spread is computed before the first lookup. The entries are passed to each call and must
        // stay unchanged while the map is in use.
        InverseColorMap* map = InverseColorMapNew(p->count);
        ASSERT_NE(map, nullptr);
        if (c.spreadFirst) EXPECT_GT(InverseColorMapSpread(map, p->entries), 0);
        // The cell number holds five bits each of red, green and blue, and a random offset of 0 to
        // 7 picks a colour inside the cell. Cell 1057 = 1024 + 32 + 1 has all three parts equal to
        // 1, so each channel lies in 8..15.
        for (int cell = 0; cell < 32 * 32 * 32; ++cell) {
            const int r = (cell >> 10) * 8 + static_cast<int>(rng() % 8);
            const int g = (cell >> 5 & 31) * 8 + static_cast<int>(rng() % 8);
            const int b = (cell & 31) * 8 + static_cast<int>(rng() % 8);
            ASSERT_EQ(InverseColorMapLookup(map, r, g, b, p->entries), BruteNearest(p.get(), r, g, b))
                << "count " << c.count << " colour " << r << "," << g << "," << b;
        }
        InverseColorMapFree(map);
    }
}

// A lattice of entries, later ones lower, with copies far apart in the list: a colour halfway
// between entries, or on a copied entry, is as near to several of them and gets the first.
TEST_F(RasterPaletteTest, InverseMapTiesGoToTheFirstEntry) {
    // Each channel takes the levels 224, 128 and 32, giving 27 entries. The copies follow at 27 to
    // 30, so 128, 128, 128 is both entry 13 and entry 28 and must give 13. The midpoints 176 and
    // 80 are multiples of 8, so the loops below hit them exactly.
    std::vector<std::array<uint8_t, 3>> colours;
    for (int i = 0; i < 27; ++i)
        colours.push_back(
            {uint8_t(224 - 96 * (i % 3)), uint8_t(224 - 96 * (i / 3 % 3)), uint8_t(224 - 96 * (i / 9))});
    for (int copy : {0, 13, 4, 26})
        colours.push_back(colours[static_cast<size_t>(copy)]);
    PalettePtr p = MakePalette(colours);
    for (int r = 0; r < 256; r += 8)
        for (int g = 0; g < 256; g += 8)
            for (int b = 0; b < 256; b += 8)
                ASSERT_EQ(RasterPaletteNearest(p.get(), r, g, b), BruteNearest(p.get(), r, g, b))
                    << "colour " << r << "," << g << "," << b;
}

TEST_F(RasterPaletteTest, InverseMapEdgeCases) {
    PalettePtr one = MakePalette({{10, 20, 30}});
    EXPECT_EQ(RasterPaletteNearest(one.get(), 255, 255, 255), 0);
    // The lookup itself attached the map; a new palette starts with mode 0.
    EXPECT_EQ(one->inverseMode, 1);

    // Exactly between two entries: palette order decides.
    PalettePtr two = MakePalette({{100, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(RasterPaletteNearest(two.get(), 50, 0, 0), 0);

    // A changed entry is seen only after the map is reset.
    PalettePtr p = MakePalette({{0, 0, 0}, {255, 255, 255}});
    EXPECT_EQ(RasterPaletteNearest(p.get(), 250, 250, 250), 1);
    RasterPaletteSetEntry(p.get(), 0, 250, 250, 250);
    RasterPaletteResetInverseMap(p.get());
    // Both entries are now close, but entry 0 matches exactly while white is 3 x 5 x 5 = 75 away.
    EXPECT_EQ(RasterPaletteNearest(p.get(), 250, 250, 250), 0);

    // Spreads: the farthest any colour lies from its nearest entry.
    struct SpreadCase {
        std::vector<std::array<uint8_t, 3>> colours;
        // In squared distance: from black the farthest colour is white, 3 x 255 x 255 = 195075;
        // from 128 it is black, 3 x 128 x 128 = 49152. The value expected for black and white
        // together is slightly above 81154, the distance of 255, 127, 0 from black.
        int32_t spread;
    } spreads[] = {{{{0, 0, 0}}, 195075}, {{{128, 128, 128}}, 49152}, {{{0, 0, 0}, {255, 255, 255}}, 82115}};
    for (const SpreadCase& c : spreads) {
        PalettePtr sp = MakePalette(c.colours);
        InverseColorMap* map = InverseColorMapNew(sp->count);
        EXPECT_EQ(InverseColorMapSpread(map, sp->entries), c.spread);
        InverseColorMapFree(map);
    }

    // No map for an empty or oversized palette; a failed attach keeps the old map.
    EXPECT_EQ(InverseColorMapNew(0), nullptr);
    EXPECT_EQ(InverseColorMapNew(257), nullptr);
    // Remembered to show that a failed attach leaves the very same map in place, not an equal new
    // one.
    InverseColorMap* old = p->inverseMap;
    standin::FailAllocation(1);
    EXPECT_FALSE(RasterPaletteAttachInverseMap(p.get(), 1));
    EXPECT_EQ(p->inverseMap, old);
    // Mode 2 is refused, whereas mode 1 is accepted when memory is available.
    EXPECT_FALSE(RasterPaletteAttachInverseMap(p.get(), 2));
    EXPECT_EQ(RasterPaletteDetachInverseMap(p.get()), 1);
    EXPECT_EQ(p->inverseMode, 0);
}

TEST_F(RasterPaletteTest, PaletteIndexColours) {
    PalettePtr p = MakePalette({{0, 0, 0}, {255, 0, 0}, {0, 0, 255}});
    ColorRecord out{};
    const ColorRecord red = Rgb(250, 10, 10);
    // No entry equals this red; entry 1 is the nearest at 25 + 100 + 100 = 225.
    RasterColorToIndex(&out, p.get(), &red);
    EXPECT_EQ(out.model, kModelPaletteIndex);
    EXPECT_EQ(out.value[0], 1);

    ColorRecord index{};
    index.model = kModelPaletteIndex;
    index.value[0] = 44; // beyond the palette: kept
    RasterColorToIndex(&out, p.get(), &index);
    EXPECT_EQ(out.value[0], 44);

    // Entry 2 is pure blue, which shows that the record's value array starts with blue and has red
    // at 2.
    index.value[0] = 2;
    RasterColorFromIndex(&out, p.get(), &index);
    EXPECT_EQ(out.model, kModelRgb);
    EXPECT_EQ(out.value[0], 255); // blue
    EXPECT_EQ(out.value[2], 0);
    // A colour that is not an index skips the palette and is only converted to the RGB model.
    const ColorRecord grey = Grey(77);
    RasterColorFromIndex(&out, p.get(), &grey);
    EXPECT_EQ(out.model, kModelRgb);
    EXPECT_EQ(out.value[1], 77);
}

} // namespace
