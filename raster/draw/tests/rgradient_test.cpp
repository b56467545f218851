// Brush fills: the four gradient geometries, ramp resampling and padding, rendering per image
// type, tiles and callbacks, and brushes painted through stencils and masks.
#include "draw_test.h"

namespace {

using GradientTest = RasterTest;

struct MapDeleter {
    void operator()(GradientMap* m) const { GradientMapFree(m); }
};
using MapPtr = std::unique_ptr<GradientMap, MapDeleter>;

// Entries take one or two bytes depending on the step count, so rows are read through the accessor
// and not from the data directly.
std::vector<uint32_t> MapRow(const GradientMap* map, int y) {
    std::vector<uint32_t> row;
    for (int x = 0; x < map->width; ++x)
        row.push_back(GradientMapEntry(map, x, y));
    return row;
}

using Row = std::vector<uint32_t>;

// Angle 0 runs from left to right and 90 from row 0 upwards; 180 and 270 are their reverses. An
// entry is a step number from 0 to steps - 1, later used to pick a colour, so the step count
// itself must not appear in a map.
TEST_F(GradientTest, LinearMaps) {
    MapPtr map(GradientMapCreate(4, 4, 4));
    ASSERT_TRUE(map);
    GradientMapLinear(map.get(), 0, 4);
    EXPECT_EQ(MapRow(map.get(), 2), (Row{0, 1, 2, 3}));
    GradientMapLinear(map.get(), 180, 4);
    EXPECT_EQ(MapRow(map.get(), 2), (Row{3, 2, 1, 0}));
    GradientMapLinear(map.get(), 90, 4);
    for (uint32_t y = 0; y < 4; ++y)
        EXPECT_EQ(MapRow(map.get(), static_cast<int>(y)), (Row{y, y, y, y}));
    GradientMapLinear(map.get(), 270, 4);
    EXPECT_EQ(MapRow(map.get(), 0), (Row{3, 3, 3, 3}));

    MapPtr square(GradientMapCreate(100, 100, 256));
    GradientMapLinear(square.get(), 45, 256);
    // The values fit sampling at pixel centres over a truncated extent. The diagonal of 141.4
    // counts as 141; the first pixel's centre lies 0.71 along it, giving 256 * 0.71 / 141 = 1.28,
    // so step 1, and the last one lies at 140.7, giving 255.
    EXPECT_EQ(GradientMapEntry(square.get(), 0, 0), 1u);
    EXPECT_EQ(GradientMapEntry(square.get(), 99, 99), 255u);
    // Truncating the extent lets the far corner reach the step count at some angles: every entry
    // stays below it, and the near corner of each direction has the lowest steps.
    MapPtr wide(GradientMapCreate(100, 50, 256));
    for (int angle = 0; angle < 360; ++angle) {
        GradientMapLinear(wide.get(), angle, 256);
        uint32_t top = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                top = std::max(top, GradientMapEntry(wide.get(), x, y));
        ASSERT_LE(top, 255u) << angle;
        // The lower bound catches a map that stays within range by shrinking the gradient: the
        // highest steps must still be reached at all angles.
        EXPECT_GE(top, 250u) << angle;
    }
    // 300 steps do not fit in a byte, so entries are two bytes wide; 10 of them take 20 bytes and
    // the row is padded to 24. The last column again fits its pixel centre: 300 * 9.5 / 10 = 285.
    MapPtr big(GradientMapCreate(10, 2, 300));
    EXPECT_EQ(big->entrySize, 2);
    EXPECT_EQ(big->stride, 24);
    GradientMapLinear(big.get(), 0, 300);
    EXPECT_EQ(GradientMapEntry(big.get(), 9, 0), 285u);
    // 256 steps still fit one byte, since the highest entry is 255.
    EXPECT_EQ(MapPtr(GradientMapCreate(10, 2, 256))->entrySize, 1);
}

TEST_F(GradientTest, RadialAndSquareMaps) {
    MapPtr map(GradientMapCreate(5, 5, 100));
    RasterPoint centre;
    RasterBrush brush{};
    // The centre is given in percent of each side: 50 on 5 columns is column 2, and 100 on 10
    // columns must give the last column, 9, and not 10.
    brush.centreX = brush.centreY = 50;
    RasterBrushCentre(&centre, &brush, 5, 5);
    EXPECT_EQ(centre.x, 2);
    EXPECT_EQ(centre.y, 2);
    brush.centreX = 100;
    RasterBrushCentre(&centre, &brush, 10, 5);
    EXPECT_EQ(centre.x, 9);
    centre = {2, 2};
    GradientMapRadial(map.get(), &centre, 100);
    // Half-rows of 3 columns right of the centre and 3 rows below it: n = trunc(sqrt(18)) = 4.
    EXPECT_EQ(GradientMapEntry(map.get(), 2, 2), 100u * 3 / 4);
    // The half-row starts at the centre column and is mirrored to its left without skipping that
    // column: column 1 repeats column 2 and column 0 repeats column 3. Rows mirror the same way,
    // so row 3 repeats row 2.
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(GradientMapEntry(map.get(), 1, y), GradientMapEntry(map.get(), 2, y)) << y;
    EXPECT_EQ(MapRow(map.get(), 3), MapRow(map.get(), 2));
    // The integer distance recurrence, worked by hand (table 75, 50, 25, 0).
    EXPECT_EQ(MapRow(map.get(), 0), (Row{25, 25, 25, 25, 25}));
    // Column 4 has no partner on the left, so it is the one place in this row where the value 50
    // shows.
    EXPECT_EQ(MapRow(map.get(), 2), (Row{75, 75, 75, 75, 50}));

    MapPtr sq(GradientMapCreate(9, 7, 10));
    centre = {4, 3};
    // An entry fits the smaller of two truncated fractions, one for each direction: 9 * (distance
    // from the edge) / (distance from centre to edge). Along row 3 this gives 9 * 1 / 4 = 2, 9 * 2
    // / 4 = 4 and 9 * 3 / 4 = 6. Row 4 lies two of three rows from the top edge, so it is capped
    // at 9 * 2 / 3 = 6.
    GradientMapSquare(sq.get(), &centre, 10);
    EXPECT_EQ(MapRow(sq.get(), 0), Row(9, 0));
    EXPECT_EQ(MapRow(sq.get(), 6), Row(9, 0));
    EXPECT_EQ(MapRow(sq.get(), 3), (Row{0, 2, 4, 6, 9, 6, 4, 2, 0}));
    EXPECT_EQ(MapRow(sq.get(), 4), (Row{0, 2, 4, 6, 6, 6, 4, 2, 0}));
    // A 2-column map centred on its right column: the left column mirrors it.
    MapPtr narrow(GradientMapCreate(2, 3, 10));
    // The map is filled with a value no 10-step gradient can produce, so a left column that is
    // skipped cannot pass for a mirrored one.
    std::memset(narrow->data, 0xEE, static_cast<size_t>(narrow->stride) * 3);
    centre = {1, 1};
    GradientMapRadial(narrow.get(), &centre, 10);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(GradientMapEntry(narrow.get(), 0, y), GradientMapEntry(narrow.get(), 1, y)) << y;
    // Centres on the edges: no division by an empty side.
    for (RasterPoint c : {RasterPoint{0, 0}, RasterPoint{8, 6}, RasterPoint{0, 6}}) {
        GradientMapSquare(sq.get(), &c, 10);
        // With the centre in a corner, one or both of the sides have length 0 there, and the
        // centre must still take the highest step.
        EXPECT_EQ(GradientMapEntry(sq.get(), c.x, c.y), 9u);
        GradientMapRadial(sq.get(), &c, 10);
        EXPECT_EQ(GradientMapEntry(sq.get(), c.x, c.y), 10u * 10 / 11); // n = trunc(sqrt(9^2 + 7^2))
        // The corner opposite the centre is 10 away, sqrt(8^2 + 6^2), which is the last table
        // entry and so step 0.
        EXPECT_EQ(GradientMapEntry(sq.get(), 8 - c.x, 6 - c.y), 0u);
    }
}

// The steps rise over half a turn and come back down over the other half. They fit a table over
// degrees 0 to 179 with entry (90 + degree * 255) / 179, where the added 90 rounds to nearest.
TEST_F(GradientTest, ConicalMaps) {
    MapPtr map(GradientMapCreate(21, 21, 256));
    const RasterPoint centre{10, 10};
    GradientMapConical(map.get(), &centre, 0, 256);
    EXPECT_EQ(GradientMapEntry(map.get(), 15, 10), 0u);
    // Straight up reads degree 90, (90 + 22950) / 179 = 128. Straight down falls on the mirrored
    // half at degree 89 and gives 127, so the two differ by one step.
    EXPECT_EQ(GradientMapEntry(map.get(), 10, 15), 128u);
    EXPECT_EQ(GradientMapEntry(map.get(), 5, 10), 255u);
    EXPECT_EQ(GradientMapEntry(map.get(), 10, 5), 127u);
    // The pixel on the diagonal reads degree 44 and not 45: (90 + 11220) / 179 = 63.
    const uint32_t degree44 = (90 + 44 * 255) / 179;
    EXPECT_EQ(GradientMapEntry(map.get(), 14, 14), degree44);
    // Angles outside 0-359 are reduced, and a second fill gives the same map.
    MapPtr again(GradientMapCreate(21, 21, 256));
    GradientMapConical(again.get(), &centre, -360, 256);
    for (int y = 0; y < 21; ++y)
        EXPECT_EQ(MapRow(map.get(), y), MapRow(again.get(), y));
    // 810 degrees reduce to 90, which turns the start of the sweep upwards: the pixel above the
    // centre becomes 0 and the one below it 255.
    GradientMapConical(again.get(), &centre, 90 + 720, 256);
    EXPECT_EQ(GradientMapEntry(again.get(), 10, 15), 0u);
    EXPECT_EQ(GradientMapEntry(again.get(), 10, 5), 255u);
}

// The number of levels sets the ramp's length. An empty position list is passed as null, leaving
// the placing of the colours to the brush; otherwise there must be one position for each level.
BrushPtr GreyRamp(uint32_t kind, int steps, std::vector<int> levels, std::vector<uint32_t> positions,
                  int angle = 0, int pad = 0) {
    std::vector<ColorRecord> ramp;
    for (int l : levels)
        ramp.push_back(Grey(l));
    return BrushPtr(RasterBrushCreate(kind, steps, static_cast<uint32_t>(ramp.size()), ramp.data(),
                                      positions.empty() ? nullptr : positions.data(), nullptr, nullptr, angle,
                                      50, 50, pad, nullptr, nullptr, 0));
}

// Resolves the brush's ramp to n colours in the grey model, where the first component is the
// level.
std::vector<int> Steps(RasterBrush* brush, int n) {
    std::vector<ColorRecord> out(static_cast<size_t>(n));
    EXPECT_EQ(RasterRampColors(brush, out.data(), kModelGrey, n), 1);
    std::vector<int> levels;
    for (const ColorRecord& c : out)
        levels.push_back(c.value[0]);
    return levels;
}

// The table covers plain interpolation, more and fewer steps than colours, and the single-step and
// single-colour cases. Two colours over 5 steps give 255 * i / 4, truncated: 0, 63, 127, 191, 255.
TEST_F(GradientTest, RampResampling) {
    struct Case {
        std::vector<int> levels;
        std::vector<uint32_t> positions;
        int steps;
        std::vector<int> want;
    } cases[] = {
        {{0, 255}, {0, 100}, 5, {0, 63, 127, 191, 255}},       {{0, 255}, {0, 100}, 3, {0, 127, 255}},
        {{0, 255, 0}, {0, 50, 100}, 5, {0, 127, 223, 127, 0}}, {{40, 200}, {0, 100}, 1, {40}},
        {{40, 120, 200}, {0, 10, 100}, 2, {40, 200}},          {{90}, {}, 4, {90, 90, 90, 90}},
    };
    // With an inner colour the peak of 255 reads 223. That fits an average over one step's width,
    // positions 37.5 to 62.5, where the ramp goes from 191 up to 255 and back. The first and last
    // steps keep the end colours exactly, and a single step takes the first colour.
    for (const Case& c : cases) {
        BrushPtr brush = GreyRamp(BRUSH_LINEAR, c.steps, c.levels, c.positions);
        ASSERT_TRUE(brush);
        EXPECT_EQ(Steps(brush.get(), c.steps), c.want) << c.steps;
    }
    // A two-colour ramp with its midpoint off centre passes through the average colour there.
    BrushPtr brush = GreyRamp(BRUSH_LINEAR, 5, {0, 200}, {0, 100});
    brush->midpoint = 30;
    const std::vector<int> moved = Steps(brush.get(), 5);
    // Step 1 of 5 lies at position 25. With the average, 100, moved to position 30, it comes well
    // above the 50 it has on the even ramp; the bound works out at 49.
    EXPECT_GT(moved[1], 63 * 200 / 255);
    EXPECT_EQ(moved[4], 200);
    // The shifted midpoint may affect the resolved colours only. The brush must keep its two
    // entries and their positions, because the same brush is resolved again below.
    EXPECT_EQ(brush->rampCount, 2u);
    EXPECT_EQ(brush->rampPositions[1], 100u);
    EXPECT_EQ(brush->rampColors[1].value[0], 200);
    brush->midpoint = 50;
    EXPECT_EQ(Steps(brush.get(), 5), (std::vector<int>{0, 50, 100, 150, 200}));
    brush->midpoint = 130; // outside the ramp: not used
    EXPECT_EQ(Steps(brush.get(), 5), (std::vector<int>{0, 50, 100, 150, 200}));

    ColorRecord mid;
    const ColorRecord a = Rgb(10, 20, 31), b = Rgb(20, 41, 30);
    RasterRampMidColor(&mid, kModelRgb, &a, &b);
    // Each component is averaged on its own and truncated: (20 + 41) / 2 = 30 and (31 + 30) / 2 =
    // 30.
    EXPECT_EQ(mid.value[2], 15);
    EXPECT_EQ(mid.value[1], 30);
    EXPECT_EQ(mid.value[0], 30);
}

// Padding puts a widened brush into the context and returns the one it replaced; the caller sets
// that one back and frees the widened one. A null result means that nothing was swapped and
// nothing is to be undone.
TEST_F(GradientTest, EdgePadding) {
    ContextPtr context = Context();
    BrushPtr linear = GreyRamp(BRUSH_LINEAR, 8, {0, 255}, {0, 100}, 0, 25);
    // The context's first brush is kept and put back at the end. The new one is released from its
    // pointer because the context now holds it.
    RasterBrush* hollow = DrawContextSetBrush(context.get(), linear.release());
    RasterBrush* original = RasterBrushPadEdges(context.get());
    ASSERT_TRUE(original);
    const RasterBrush* padded = context->brush;
    ASSERT_EQ(padded->rampCount, 4u);
    // A pad of 25 means 25 percent of the widened ramp at each end: the old 100 becomes the middle
    // half of 200. The colours therefore sit at 0, 50, 150 and 200, with the first and the last
    // doubled to make the flat ends.
    EXPECT_EQ(padded->rampPositions[1], 50u);
    EXPECT_EQ(padded->rampPositions[2], 150u);
    EXPECT_EQ(padded->rampPositions[3], 200u);
    EXPECT_EQ(padded->rampColors[1].value[0], 0);
    EXPECT_EQ(padded->rampColors[3].value[0], 255);
    RasterBrushFree(DrawContextSetBrush(context.get(), original));
    // Another kind pads its first colour only.
    context->brush->kind = BRUSH_RADIAL;
    original = RasterBrushPadEdges(context.get());
    ASSERT_TRUE(original);
    // One flat stretch of 50 before the old ramp: positions 0, 50 and 150, with three colours
    // instead of four.
    EXPECT_EQ(context->brush->rampCount, 3u);
    EXPECT_EQ(context->brush->rampPositions[2], 150u);
    RasterBrushFree(DrawContextSetBrush(context.get(), original));
    // With 0 there is nothing to pad, and from 50 percent at each end no room would be left for
    // the ramp itself.
    for (uint32_t pad : {0u, 50u, 70u}) {
        context->brush->edgePad = pad;
        EXPECT_EQ(RasterBrushPadEdges(context.get()), nullptr) << pad;
    }
    // A linear ramp of 255 colours cannot grow by two: the fill goes on unpadded.
    std::vector<int> levels(255);
    for (int i = 0; i < 255; ++i)
        levels[static_cast<size_t>(i)] = i;
    RasterBrushFree(
        DrawContextSetBrush(context.get(), GreyRamp(BRUSH_LINEAR, 255, levels, {}, 0, 10).release()));
    EXPECT_EQ(RasterBrushPadEdges(context.get()), nullptr);
    ImagePtr image = Blank(RIMG_GREY8, 255, 1);
    EXPECT_EQ(RasterBrushFillImage(context.get(), image.get()), 1);
    // 255 colours, 255 steps and 255 columns map one to one, so the last column shows the last
    // level, 254, unchanged.
    EXPECT_EQ(At(image.get(), 254, 0), 254);
    RasterBrushFree(DrawContextSetBrush(context.get(), hollow));
}

// The same brush is drawn on several image types, then on images that need a conversion, and last
// in the cases where nothing can be drawn. The brush is changed in place between them, so the
// order of the blocks matters.
TEST_F(GradientTest, FillsPerImageType) {
    ContextPtr context = Context();
    std::vector<ColorRecord> ramp = {Rgb(0, 0, 0), Rgb(255, 128, 0)};
    RasterBrushFree(DrawContextSetBrush(context.get(),
                                        RasterBrushCreate(BRUSH_LINEAR, 4, 2, ramp.data(), nullptr, nullptr,
                                                          nullptr, 0, 0, 0, 0, nullptr, nullptr, 0)));
    ImagePtr rgb = Blank(RIMG_RGB24, 8, 2);
    ASSERT_EQ(RasterBrushFillImage(context.get(), rgb.get()), 1);
    EXPECT_EQ(At(rgb.get(), 0, 0, 2), 0);
    EXPECT_EQ(At(rgb.get(), 7, 1, 2), 255);
    EXPECT_EQ(At(rgb.get(), 7, 1, 1), 128);
    // Four steps over 8 columns give each step two columns. Column 3 belongs to step 1, a third of
    // the way along the ramp: 255 / 3 = 85.
    EXPECT_EQ(At(rgb.get(), 3, 0, 2), 85);
    ImagePtr cmyk = Blank(RIMG_CMYK32, 8, 2);
    ASSERT_EQ(RasterBrushFillImage(context.get(), cmyk.get()), 1);
    ColorRecord want;
    // The expected bytes come from converting the end colour itself, so the check holds whatever
    // the conversion yields.
    ClrConvertModel(&want, kModelCmyk255, &ramp[1]);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(At(cmyk.get(), 7, 0, b), want.value[b]);
    // With a mask each byte is weighted by the mask; with a region only the inside is written.
    ImagePtr grey = Blank(RIMG_GREY8, 8, 1, 100);
    AlphaMask* mask = AlphaMaskCreate(8, 1);
    AlphaMaskFill(mask, 0);
    // One weighted column beside seven at 0: the pixels under 0 must keep the background 100, and
    // column 7 mixes 128 parts of the ramp's end colour with 127 parts of that background.
    mask->data[7] = 128;
    RasterImageSetMask(grey.get(), mask);
    ASSERT_EQ(RasterBrushFillImage(context.get(), grey.get()), 1);
    EXPECT_EQ(At(grey.get(), 0, 0), 100);
    ColorRecord greyEnd;
    ClrConvertModel(&greyEnd, kModelGrey, &ramp[1]);
    EXPECT_EQ(At(grey.get(), 7, 0), (greyEnd.value[0] * 128 + 100 * 127) / 255);
    // Detaching returns the mask, which the caller frees.
    AlphaMaskFree(RasterImageSetMask(grey.get(), nullptr));

    // 1-bit and indexed images are rendered aside and converted with the context's dither mode.
    ImagePtr bits = Blank(RIMG_BITS1, 16, 2);
    ramp = {Rgb(0, 0, 0), Rgb(255, 255, 255)};
    RasterBrushModify(context->brush, BRUSH_LINEAR, 2, 2, ramp.data(), nullptr, nullptr, nullptr, 0, 0, 0, 0,
                      nullptr, nullptr, 0);
    DrawContextSetDither(context.get(), 1);
    ASSERT_EQ(RasterBrushFillImage(context.get(), bits.get()), 1);
    // Two steps over 16 columns put the change at column 8, exactly between the two bytes.
    EXPECT_EQ(bits->pixels[0], 0x00);
    EXPECT_EQ(bits->pixels[1], 0xFF);
    ImagePtr indexed(RasterImageCreate(RIMG_STD236, 64, 4, 0, 0));
    ASSERT_TRUE(indexed);
    ramp = {Rgb(255, 0, 0), Rgb(0, 0, 255)};
    RasterBrushModify(context->brush, BRUSH_LINEAR, 64, 2, ramp.data(), nullptr, nullptr, nullptr, 0, 0, 0, 0,
                      nullptr, nullptr, 0);
    ASSERT_EQ(RasterBrushFillImage(context.get(), indexed.get()), 1);
    // Counts runs of equal palette indexes along the row. More than 2 shows that colours between
    // red and blue were found, and fewer than 64 that neighbouring steps share an entry of the
    // coarser palette.
    int bands = 1;
    for (int x = 1; x < 64; ++x)
        bands += At(indexed.get(), x, 0) != At(indexed.get(), x - 1, 0);
    EXPECT_GT(bands, 2);
    EXPECT_LT(bands, 64);
    EXPECT_EQ(At(indexed.get(), 0, 0), StdPaletteIndex(255, 0, 0));
    EXPECT_EQ(At(indexed.get(), 63, 3), StdPaletteIndex(0, 0, 255));
    // No steps or no ramp: nothing drawn, success.
    context->brush->steps = 0;
    RasterImageFill(rgb.get(), 9);
    EXPECT_EQ(RasterBrushFillImage(context.get(), rgb.get()), 1);
    EXPECT_EQ(At(rgb.get(), 3, 1), 9);
    // Out of memory for the map: failure, the image untouched.
    context->brush->steps = 4;
    // The step count is set back to 4 first; with 0 the fill would return 1 before it needed a
    // map. Background 9 from the block above shows that nothing was written.
    standin::FailAllocation(1);
    EXPECT_EQ(RasterBrushFillImage(context.get(), rgb.get()), 0);
    EXPECT_EQ(At(rgb.get(), 3, 1), 9);
}

// Out of memory at any allocation of a fill rendered aside (1-bit and indexed images): either
// the fill is complete and reports 1, or it reports 0; never success with nothing drawn.
TEST_F(GradientTest, FailuresOfRenderingAside) {
    PalettePtr palette = MakePalette({{0, 0, 0}, {255, 255, 255}});
    std::vector<ColorRecord> ramp = {Rgb(0, 0, 0), Rgb(255, 255, 255)};
    for (int indexed = 0; indexed < 2; ++indexed) {
        // Each round makes a new context and image, so a fill that failed part way cannot
        // influence the next one.
        for (unsigned nth = 1; nth < 16; ++nth) {
            ContextPtr context = Context();
            RasterBrushFree(DrawContextSetBrush(
                context.get(), RasterBrushCreate(BRUSH_LINEAR, 2, 2, ramp.data(), nullptr, nullptr, nullptr,
                                                 0, 0, 0, 0, nullptr, nullptr, 0)));
            DrawContextSetDither(context.get(), 1);
            ImagePtr image = indexed ? ImagePtr(RasterImageCreateIndexed(palette.get(), 16, 2, 8, 1, 0, 0))
                                     : Blank(RIMG_BITS1, 16, 2);
            // In the indexed image 0x5A is neither of the two valid entries, so a pixel the fill
            // left alone cannot match the values expected below.
            RasterImageFill(image.get(), 0x5A);
            // Armed after the setup, so that the count covers the fill's own allocations, and
            // switched off again before the checks and the clean-up.
            standin::FailAllocation(nth);
            const int result = RasterBrushFillImage(context.get(), image.get());
            standin::FailAllocation(0);
            // A result of 0 makes no promise about the pixels, so they are checked on success
            // alone.
            if (result) {
                EXPECT_EQ(At(image.get(), 0, 0), 0) << nth;
                EXPECT_EQ(At(image.get(), 15, 1), 1) << nth;
            }
        }
    }
}

// The image that the callback hands out next. The fill frees it, so each successful fill needs a
// new one; null stands for a callback that has nothing to give.
RasterImage* g_made = nullptr;
// The callback must receive the brush's callback data and the size of the area to fill, 25 x 20,
// not the size of a tile.
RasterImage* MakeTile(uint32_t data, int width, int height) {
    EXPECT_EQ(data, 77u);
    EXPECT_EQ(width, 25);
    EXPECT_EQ(height, 20);
    return g_made;
}

TEST_F(GradientTest, TilesAndSolidBrushes) {
    ImagePtr tile = Blank(RIMG_GREY8, 10, 10);
    // Each pixel holds its own position as y * 10 + x, from 0 to 99, so one value shows which tile
    // pixel was copied.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            tile->pixels[y * tile->stride + x] = static_cast<uint8_t>(y * 10 + x);
    ContextPtr context = Context();
    RasterBrushFree(
        DrawContextSetBrush(context.get(), RasterBrushCreate(BRUSH_TILE, 0, 0, nullptr, nullptr, nullptr,
                                                             nullptr, 0, 0, 0, 0, tile.get(), nullptr, 0)));
    // The background 255 lies outside the tile's values, so an unpainted pixel cannot be mistaken
    // for a tiled one.
    ImagePtr area = Blank(RIMG_GREY8, 25, 20, 255);
    ASSERT_EQ(RasterBrushFillImage(context.get(), area.get()), 1);
    // Gathers 500 comparisons into one result, so that a shifted tiling gives one failure and not
    // hundreds.
    bool same = true;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 25; ++x)
            same = same && At(area.get(), x, y) == (y % 10) * 10 + x % 10;
    EXPECT_TRUE(same);
    // A tile larger than the area: its lower-left part.
    ImagePtr small = Blank(RIMG_GREY8, 4, 3);
    ASSERT_EQ(RasterBrushFillImage(context.get(), small.get()), 1);
    // Tiling starts at the lower-left corner, so this pixel is the tile's own (3, 2): 2 * 10 + 3 =
    // 23.
    EXPECT_EQ(At(small.get(), 3, 2), 23);
    // A tile of another type is converted once.
    ImagePtr rgb = Blank(RIMG_RGB24, 12, 12);
    ASSERT_EQ(RasterBrushFillImage(context.get(), rgb.get()), 1);
    // Column and row 11 wrap to 1, giving 1 * 10 + 1 = 11, and a grey level becomes three equal
    // bytes.
    EXPECT_EQ(At(rgb.get(), 11, 11, 1), 11);
    EXPECT_EQ(At(rgb.get(), 5, 3, 0), 35);
    // The tile belongs to the test's own pointer, so the brush's reference can be cleared without
    // freeing anything.
    context->brush->tile = nullptr;
    EXPECT_EQ(RasterBrushFillImage(context.get(), rgb.get()), 0);

    // Callback tiles: the callback's image is tiled and freed; none gives 0; a tiling that fails
    // (a palette without entries cannot be converted) fails the fill.
    context->brush->kind = BRUSH_TILE_CALLBACK;
    context->brush->callbackData = 77;
    context->brush->tileCallback = MakeTile;
    // A copy is handed out because the fill frees what the callback returns, while the original is
    // still owned here.
    g_made = RasterImageDuplicate(tile.get());
    RasterImageFill(area.get(), 255);
    ASSERT_EQ(RasterBrushFillImage(context.get(), area.get()), 1);
    // Column 24 wraps to 4 and row 19 to 9: 9 * 10 + 4 = 94.
    EXPECT_EQ(At(area.get(), 24, 19), 94);
    // Whatever the fill does with the callback's image, the brush must afterwards still be a
    // callback brush without a tile; a reference left behind would point at a freed image.
    EXPECT_EQ(context->brush->kind, static_cast<uint32_t>(BRUSH_TILE_CALLBACK));
    EXPECT_EQ(context->brush->tile, nullptr);
    g_made = nullptr;
    EXPECT_EQ(RasterBrushFillImage(context.get(), area.get()), 0);
    PalettePtr empty(RasterPaletteCreate(kPaletteCustomColors, 0));
    PalettePtr two = MakePalette({{0, 0, 0}, {255, 255, 255}});
    g_made = RasterImageCreateIndexed(two.get(), 10, 10, 8, 1, 0, 0);
    ASSERT_TRUE(g_made);
    g_made->palette = empty.get();
    RasterImageFill(area.get(), 255);
    EXPECT_EQ(RasterBrushFillImage(context.get(), area.get()), 0);
    context->brush->tileCallback = nullptr;
    EXPECT_EQ(RasterBrushFillImage(context.get(), area.get()), 0);

    // A solid RGB colour fills a CMYK image with its CMYK equivalent and an indexed one with its
    // palette index.
    ColorRecord orange = Rgb(255, 128, 0), cmykOrange;
    ClrConvertModel(&cmykOrange, kModelCmyk255, &orange);
    // This changes the callback brush into a solid one in place, so the fills below no longer use
    // the callback.
    RasterBrushModify(context->brush, BRUSH_SOLID, 1, 1, &orange, nullptr, nullptr, nullptr, 0, 0, 0, 0,
                      nullptr, nullptr, 0);
    ImagePtr cmyk = Blank(RIMG_CMYK32, 3, 3);
    ASSERT_EQ(RasterBrushFillImage(context.get(), cmyk.get()), 1);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(At(cmyk.get(), 2, 2, b), cmykOrange.value[b]);
    // No entry equals the orange exactly; entry 1 differs by 5 in red and 2 in green and is the
    // nearest.
    PalettePtr palette = MakePalette({{0, 0, 0}, {250, 130, 0}, {255, 255, 255}});
    ImagePtr indexed(RasterImageCreateIndexed(palette.get(), 3, 3, 8, 1, 0, 0));
    ASSERT_EQ(RasterBrushFillImage(context.get(), indexed.get()), 1);
    EXPECT_EQ(At(indexed.get(), 1, 1), 1);
}

// Checks the context made for drawing stencils first, then a brush composited through a 1-bit
// stencil, and last one composited through an alpha mask.
TEST_F(GradientTest, StencilAndMaskedBrushFills) {
    ContextPtr context = Context();
    context->brush->fillRule = 1;
    // The result is a separate context for the caller to free. It takes over the fill rule but has
    // a solid brush of its own, whose first component is 255.
    ContextPtr stencilContext(RasterStencilContext(context.get()));
    ASSERT_TRUE(stencilContext);
    EXPECT_EQ(stencilContext->brush->kind, static_cast<uint32_t>(BRUSH_SOLID));
    EXPECT_EQ(stencilContext->brush->fillRule, 1);
    EXPECT_EQ(stencilContext->brush->rampColors[0].value[0], 255);
    EXPECT_EQ(RasterStencilContext(nullptr), nullptr);

    // A linear brush over a 20-column stencil: the ramp spans the stencil, and only the lower-left
    // 10 x 2 part of it is composited.
    std::vector<ColorRecord> ramp = {Grey(0), Grey(190)};
    RasterBrushFree(DrawContextSetBrush(context.get(),
                                        RasterBrushCreate(BRUSH_LINEAR, 20, 2, ramp.data(), nullptr, nullptr,
                                                          nullptr, 0, 0, 0, 0, nullptr, nullptr, 0)));
    ImagePtr stencil = Blank(RIMG_BITS1, 20, 4, 0xFF);
    stencil->pixels[0] = 0x7F; // column 0 of row 0 is outside
    ImagePtr image = Blank(RIMG_GREY8, 30, 6, 255);
    const RasterPoint origin{5, 1};
    RasterRect rect;
    // The arguments run left, top, right, bottom, and the edges are inclusive: columns 0-9 and
    // rows 0-1 of the stencil, placed at (5, 1) in the image.
    RasterRectSet(&rect, 0, 1, 9, 0);
    ASSERT_EQ(RasterBrushStencilFill(context.get(), image.get(), stencil.get(), &origin, &rect), 1);
    // Stencil column 0 is clear on row 0, so this image row starts at column 6 and the next one at
    // column 5.
    EXPECT_EQ(RowMarks(image.get(), 1, 255), "......#########...............");
    EXPECT_EQ(RowMarks(image.get(), 2, 255), ".....##########...............");
    // Twenty steps from 0 to 190 are 10 apart, so stencil column 9 gives 90. A ramp fitted to the
    // 10 composited columns would already be at 190 here.
    EXPECT_NEAR(At(image.get(), 14, 2), 90, 1); // step 9 of 20 over 0-190
    EXPECT_EQ(RowMarks(image.get(), 3, 255), "..............................");

    // The masked fill's temporary image is the smallest of the sizes given: 20 x 30 here, so a
    // ramp of 20 steps reaches its last colour at column 19.
    ImagePtr tall = Blank(RIMG_GREY8, 20, 50, 255);
    AlphaMask* mask = AlphaMaskCreate(40, 30);
    AlphaMaskFill(mask, 255);
    const RasterPoint zero{0, 0};
    // The rectangle covers the whole 20 x 50 image while the mask is 40 x 30, so each of them
    // limits one direction.
    RasterRectSet(&rect, 0, 49, 19, 0);
    ASSERT_EQ(RasterBrushMaskedFill(context.get(), tall.get(), nullptr, mask, &zero, &rect), 1);
    EXPECT_EQ(At(tall.get(), 19, 0), 190);
    // Row 29 is the last one the mask reaches; from row 30 on the image keeps its 255.
    EXPECT_EQ(At(tall.get(), 0, 29), 0);
    EXPECT_EQ(At(tall.get(), 0, 30), 255);
    EXPECT_EQ(RasterBrushMaskedFill(context.get(), tall.get(), nullptr, nullptr, &zero, &rect), 0);
    // The fill does not take over the mask, so it is freed here.
    AlphaMaskFree(mask);
}

// 16 x 16 pictures of each geometry with an off-centre centre and an odd angle.
TEST_F(GradientTest, GoldenGradients) {
    const struct {
        uint32_t kind;
        int angle;
        const char* file;
    } kinds[] = {{BRUSH_LINEAR, 30, "linear.txt"},
                 {BRUSH_RADIAL, 0, "radial.txt"},
                 {BRUSH_SQUARE, 0, "square.txt"},
                 {BRUSH_CONICAL, 200, "conical.txt"}};
    for (const auto& k : kinds) {
        ContextPtr context = Context();
        // The ramp rises to 255 at position 70 and falls back to 60, so a reversed direction gives
        // a different picture. The pad of 10 lies within the usable range and brings the edge
        // padding into all four pictures as well.
        std::vector<ColorRecord> ramp = {Grey(0), Grey(255), Grey(60)};
        const uint32_t positions[] = {0, 70, 100};
        RasterBrushFree(DrawContextSetBrush(
            context.get(), RasterBrushCreate(k.kind, 12, 3, ramp.data(), positions, nullptr, nullptr, k.angle,
                                             30, 60, 10, nullptr, nullptr, 0)));
        ImagePtr image = Blank(RIMG_GREY8, 16, 16);
        ASSERT_EQ(RasterBrushFillImage(context.get(), image.get()), 1);
        ExpectGoldenHex(GoldenPath(k.file), image.get());
    }
}

} // namespace
