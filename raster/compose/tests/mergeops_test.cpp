// Merge operations: the worked numbers of every merge family (spans, rows, pixels), the cell
// maps of the row and span tables, parameter hygiene, 1-bit and indexed spans, and seeded
// random comparisons of row and span operations with the pixel operations.
#include "raster_test.h"
#include "rasterop.h"

#include <random>
#include <vector>

namespace {

using MergeTest = RasterTest;

// Runs a span of one colour over the pixels: the pixels afterwards.
std::vector<uint8_t> Span(int type, int column, std::vector<uint8_t> pixels,
                          const std::vector<uint8_t>& colour, int mode, int weight = 255, int opacity = 255) {
    // Zeroed first, because a grey or RGB colour fills only one or three of the four value bytes.
    ColorRecord c{};
    std::copy(colour.begin(), colour.end(), c.value);
    const int n = type == RIMG_GREY8 ? 1 : type == RIMG_RGB24 ? 3 : 4;
    const int count = static_cast<int>(pixels.size()) / n;
    std::vector<uint8_t> w(static_cast<size_t>(count), static_cast<uint8_t>(weight));
    // The second weight row is fixed at 255, so this helper cannot tell apart columns that differ
    // only in that row; Row takes a second weight for that.
    std::vector<uint8_t> full(static_cast<size_t>(count), 255);
    // Depth 8 is passed for RGB and CMYK as well, so their cells have to be found by type and not
    // by the real 24 or 32 bits.
    SpanOpCell(type, 8, column)(pixels.data(), 0, &c, w.data(), full.data(), static_cast<uint32_t>(opacity),
                                count, mode);
    return pixels;
}

// The counterpart of Span for a row of source pixels. Both weight rows and the opacity can be set,
// but which of them count depends on the column, so a case can put 0 in an unused one to show that
// it is ignored.
std::vector<uint8_t> Row(int type, int column, std::vector<uint8_t> d, const std::vector<uint8_t>& s,
                         int mode, int weight = 255, int opacity = 255, int weight2 = 255) {
    const int n = type == RIMG_GREY8 ? 1 : type == RIMG_RGB24 ? 3 : 4;
    const int count = static_cast<int>(d.size()) / n;
    std::vector<uint8_t> a(static_cast<size_t>(count), static_cast<uint8_t>(weight));
    std::vector<uint8_t> b(static_cast<size_t>(count), static_cast<uint8_t>(weight2));
    RowOpCell(type, 8, type, 8, column)(d.data(), 0, s.data(), 0, a.data(), b.data(),
                                        static_cast<uint32_t>(opacity), count, mode);
    return d;
}

using Bytes = std::vector<uint8_t>;

// One pixel, one colour and the pixel expected afterwards. Opacity is not part of a case: the runs
// keep Span's default of 255, so only columns 0 and 1 are of use here.
struct SpanCase {
    const char* what;
    int type, column, mode;
    Bytes pixel, colour;
    int weight; // of column 1
    Bytes expected;
};

// Pins the exact rounding of the span operations. A plain weighted copy moves by a truncated
// share: 255 towards 0 at weight 128 gives 255 - 128 = 127. Other modes weight the source before
// merging: add gives 200 + 100 x 128 / 255 = 250, and difference gives |10 - 100| = 90, where
// merging first and then blending would give 227 and 100.
TEST_F(MergeTest, SpanArithmetic) {
    // Multiply differs by column: opaque, 100 x 100 / 255 truncates to 39, while at weight 255 the
    // loss 100 x 155 / 255 truncates to 60 and leaves 40. CMYK add works on the light left by the
    // ink: inks 200 and 100 leave 55 and 155, together 210, so the ink becomes 45. The hue,
    // saturation and brightness modes pass through HSB even at weight 0, which is why {230, 253,
    // 60} comes back as {231, 253, 61}.
    const SpanCase cases[] = {
        {"add", RIMG_GREY8, 0, MERGE_ADD, {200}, {100}, 255, {255}},
        {"add minus 255", RIMG_GREY8, 0, MERGE_ADD_SUB255, {200}, {100}, 255, {45}},
        {"add minus 255 floor", RIMG_GREY8, 0, MERGE_ADD_SUB255, {100}, {100}, 255, {0}},
        {"divide", RIMG_GREY8, 0, MERGE_DIVIDE, {10}, {100}, 255, {25}},
        {"divide by 0", RIMG_GREY8, 0, MERGE_DIVIDE, {10}, {0}, 255, {255}},
        {"divide by 0 weighted", RIMG_GREY8, 1, MERGE_DIVIDE, {0}, {0}, 128, {128}},
        {"divide saturates", RIMG_GREY8, 0, MERGE_DIVIDE, {200}, {100}, 255, {255}},
        {"divide saturates weighted", RIMG_GREY8, 1, MERGE_DIVIDE, {250}, {10}, 255, {255}},
        {"normal up", RIMG_GREY8, 1, MERGE_NORMAL, {0}, {255}, 128, {128}},
        {"normal down", RIMG_GREY8, 1, MERGE_NORMAL, {255}, {0}, 128, {127}},
        {"xor", RIMG_GREY8, 1, MERGE_XOR, {0x0F}, {0xFF}, 128, {127}},
        {"lighten", RIMG_GREY8, 1, MERGE_LIGHTEN, {100}, {200}, 128, {150}},
        {"lighten keeps", RIMG_GREY8, 1, MERGE_LIGHTEN, {100}, {50}, 128, {100}},
        {"darker", RIMG_GREY8, 1, MERGE_DARKER, {100}, {50}, 128, {75}},
        {"darker keeps", RIMG_GREY8, 1, MERGE_DARKER, {100}, {200}, 128, {100}},
        {"invert", RIMG_GREY8, 0, MERGE_INVERT_SOURCE, {7}, {55}, 255, {200}},
        {"invert weighted", RIMG_GREY8, 1, MERGE_INVERT_SOURCE, {0}, {55}, 128, {100}},
        {"hue on grey", RIMG_GREY8, 0, MERGE_HUE, {7}, {55}, 255, {55}},
        {"add weighted", RIMG_GREY8, 1, MERGE_ADD, {200}, {100}, 128, {250}},
        {"difference weighted", RIMG_GREY8, 1, MERGE_DIFFERENCE, {10}, {200}, 128, {90}},
        {"multiply", RIMG_GREY8, 0, MERGE_MULTIPLY, {100}, {100}, 255, {39}},
        {"multiply weighted at 255", RIMG_GREY8, 1, MERGE_MULTIPLY, {100}, {100}, 255, {40}},
        {"weight 0", RIMG_GREY8, 1, MERGE_SUBTRACT, {100}, {100}, 0, {100}},
        {"lighter equal", RIMG_RGB24, 0, MERGE_LIGHTER, {10, 200, 30}, {200, 10, 10}, 255, {10, 200, 30}},
        {"darker equal", RIMG_RGB24, 0, MERGE_DARKER, {10, 200, 30}, {200, 10, 10}, 255, {200, 10, 10}},
        {"hue on grey pixel", RIMG_RGB24, 0, MERGE_HUE, {100, 100, 100}, {255, 0, 0}, 255, {100, 100, 100}},
        {"saturation", RIMG_RGB24, 0, MERGE_SATURATION, {100, 100, 100}, {255, 0, 0}, 255, {0, 0, 100}},
        {"brightness", RIMG_RGB24, 0, MERGE_BRIGHTNESS, {0, 0, 255}, {40, 40, 40}, 255, {0, 0, 40}},
        {"hue weighted", RIMG_RGB24, 1, MERGE_HUE, {0, 0, 255}, {255, 0, 0}, 128, {0, 255, 0}},
        {"luma white",
         RIMG_RGB24,
         0,
         MERGE_MULTIPLY_LUMA,
         {100, 150, 200},
         {255, 255, 255},
         255,
         {100, 150, 200}},
        {"luma black", RIMG_RGB24, 0, MERGE_MULTIPLY_LUMA, {100, 150, 200}, {0, 0, 0}, 255, {0, 0, 0}},
        {"luma green", RIMG_RGB24, 0, MERGE_MULTIPLY_LUMA, {100, 150, 200}, {0, 255, 0}, 255, {60, 90, 120}},
        {"channel 0 weighted",
         RIMG_RGB24,
         1,
         MERGE_CHANNEL0,
         {100, 150, 200},
         {0, 0, 0},
         128,
         {50, 150, 200}},
        {"channel 3 on RGB", RIMG_RGB24, 0, MERGE_CHANNEL3, {100, 150, 200}, {1, 2, 3}, 255, {1, 2, 3}},
        {"hsb at weight 0", RIMG_RGB24, 1, MERGE_SATURATION, {230, 253, 60}, {1, 2, 3}, 0, {231, 253, 61}},
        {"add", RIMG_RGB24, 0, MERGE_ADD, {0, 100, 200}, {100, 100, 100}, 255, {100, 200, 255}},
        {"cmyk add", RIMG_CMYK32, 0, MERGE_ADD, {200, 100, 0, 50}, {100, 100, 0, 0}, 255, {45, 0, 0, 0}},
        {"cmyk add minus 255",
         RIMG_CMYK32,
         0,
         MERGE_ADD_SUB255,
         {200, 100, 0, 50},
         {100, 100, 0, 0},
         255,
         {255, 200, 0, 50}},
        {"cmyk lighten",
         RIMG_CMYK32,
         0,
         MERGE_LIGHTEN,
         {200, 100, 0, 50},
         {100, 100, 0, 0},
         255,
         {100, 100, 0, 0}},
        {"cmyk add weighted",
         RIMG_CMYK32,
         1,
         MERGE_ADD,
         {200, 100, 0, 50},
         {100, 100, 0, 0},
         128,
         {123, 23, 0, 0}},
        {"cmyk add minus 255 weighted",
         RIMG_CMYK32,
         1,
         MERGE_ADD_SUB255,
         {200, 100, 0, 50},
         {100, 100, 0, 0},
         128,
         {250, 150, 0, 50}},
        {"cmyk lighten weighted",
         RIMG_CMYK32,
         1,
         MERGE_LIGHTEN,
         {200, 100, 0, 50},
         {100, 100, 0, 0},
         128,
         {150, 100, 0, 25}},
        {"cmyk black only", RIMG_CMYK32, 0, MERGE_CHANNEL3, {1, 2, 3, 4}, {9, 9, 9, 99}, 255, {1, 2, 3, 99}},
        {"cmyk black only weighted",
         RIMG_CMYK32,
         1,
         MERGE_CHANNEL3,
         {1, 2, 3, 4},
         {9, 9, 9, 99},
         128,
         {1, 2, 3, 51}},
        {"cmyk hsb at weight 0",
         RIMG_CMYK32,
         1,
         MERGE_HUE,
         {100, 100, 100, 0},
         {1, 2, 3, 4},
         0,
         {0, 0, 0, 100}},
        {"cmyk luma white",
         RIMG_CMYK32,
         0,
         MERGE_MULTIPLY_LUMA,
         {10, 20, 30, 40},
         {0, 0, 0, 0},
         255,
         {10, 20, 30, 40}},
        {"cmyk luma black",
         RIMG_CMYK32,
         0,
         MERGE_MULTIPLY_LUMA,
         {10, 20, 30, 40},
         {0, 0, 0, 255},
         255,
         {0, 0, 0, 0}},
        {"cmyk lighter", RIMG_CMYK32, 0, MERGE_LIGHTER, {0, 0, 0, 200}, {255, 0, 0, 0}, 255, {255, 0, 0, 0}},
        {"cmyk darker", RIMG_CMYK32, 0, MERGE_DARKER, {0, 0, 0, 200}, {255, 0, 0, 0}, 255, {0, 0, 0, 200}},
        {"cmyk brightness",
         RIMG_CMYK32,
         0,
         MERGE_BRIGHTNESS,
         {0, 0, 0, 0},
         {0, 0, 0, 255},
         255,
         {0, 0, 0, 255}},
        {"cmyk hue", RIMG_CMYK32, 0, MERGE_HUE, {0, 255, 255, 0}, {255, 0, 255, 0}, 255, {255, 0, 255, 0}},
    };
    // The cases run on without stopping at a mismatch, and since names such as "add" recur for
    // several types, the message needs the type as well.
    for (const SpanCase& c : cases)
        EXPECT_EQ(Span(c.type, c.column, c.pixel, c.colour, c.mode, c.weight), c.expected)
            << c.what << " (type " << c.type << ")";
}

// Adds the opacity and the second weight to what a span case holds, which the cases for columns 2
// to 5 need.
struct RowCase {
    const char* what;
    int type, column, mode;
    Bytes d, s;
    int weight, opacity, weight2;
    Bytes expected;
};

// Checks the same arithmetic with a source row in place of one colour, and how the weights
// combine. In column 5 the weights 255 and 128 and the opacity 128 multiply to 255 x 128 / 255 =
// 128 and then 128 x 128 / 255 = 64, so black under white becomes 64. The column 2 case sets both
// weight rows to 0 and still moves 200 to 150, so only the opacity counts there.
TEST_F(MergeTest, RowArithmetic) {
    // "hue across the range" blends two reds, one just below 360 degrees and one just above 0, at
    // about half weight. The hue moves numerically and not the short way round, so it lands near
    // 180 and gives cyan, {255, 255, 0} in blue, green, red order. CMYK divide works on the ink
    // bytes as they are, unlike CMYK add: 10 x 255 / 100 = 25, and 0 / 0 gives 255.
    const RowCase cases[] = {
        {"divide by 0", RIMG_GREY8, 0, MERGE_DIVIDE, {77}, {0}, 255, 255, 255, {255}},
        {"divide equal", RIMG_GREY8, 0, MERGE_DIVIDE, {77}, {77}, 255, 255, 255, {255}},
        {"divide 0", RIMG_GREY8, 0, MERGE_DIVIDE, {0}, {77}, 255, 255, 255, {0}},
        {"divide saturates", RIMG_GREY8, 0, MERGE_DIVIDE, {200}, {100}, 255, 255, 255, {255}},
        {"lighter equal", RIMG_RGB24, 0, MERGE_LIGHTER, {0, 0, 200}, {200, 0, 0}, 255, 255, 255, {0, 0, 200}},
        {"darker equal", RIMG_RGB24, 0, MERGE_DARKER, {0, 0, 200}, {200, 0, 0}, 255, 255, 255, {200, 0, 0}},
        {"luma white",
         RIMG_RGB24,
         0,
         MERGE_MULTIPLY_LUMA,
         {9, 99, 199},
         {255, 255, 255},
         255,
         255,
         255,
         {9, 99, 199}},
        {"luma black", RIMG_RGB24, 0, MERGE_MULTIPLY_LUMA, {9, 99, 199}, {0, 0, 0}, 255, 255, 255, {0, 0, 0}},
        {"hue onto grey", RIMG_RGB24, 0, MERGE_HUE, {80, 80, 80}, {0, 0, 255}, 255, 255, 255, {80, 80, 80}},
        {"grey saturation",
         RIMG_RGB24,
         0,
         MERGE_SATURATION,
         {0, 0, 200},
         {50, 50, 50},
         255,
         255,
         255,
         {200, 200, 200}},
        {"black brightness",
         RIMG_RGB24,
         0,
         MERGE_BRIGHTNESS,
         {0, 90, 200},
         {0, 0, 0},
         255,
         255,
         255,
         {0, 0, 0}},
        {"grey row mode 9", RIMG_GREY8, 0, MERGE_INVERT_SOURCE, {1}, {55}, 255, 255, 255, {200}},
        {"grey row mode 12", RIMG_GREY8, 0, MERGE_BRIGHTNESS, {1}, {55}, 255, 255, 255, {55}},
        {"multiply at 255", RIMG_GREY8, 1, MERGE_MULTIPLY, {100}, {100}, 255, 255, 255, {40}},
        {"column 5 weight", RIMG_GREY8, 5, MERGE_NORMAL, {0}, {255}, 255, 128, 128, {64}},
        {"column 3 weight", RIMG_GREY8, 3, MERGE_NORMAL, {0}, {255}, 128, 128, 255, {64}},
        {"column 4 weight", RIMG_GREY8, 4, MERGE_NORMAL, {0}, {255}, 128, 255, 128, {64}},
        {"column 2 weight", RIMG_GREY8, 2, MERGE_NORMAL, {200}, {100}, 0, 128, 0, {150}},
        {"difference weighted", RIMG_GREY8, 1, MERGE_DIFFERENCE, {10}, {200}, 128, 255, 255, {90}},
        {"hue across the range",
         RIMG_RGB24,
         1,
         MERGE_HUE,
         {45, 0, 255},
         {0, 42, 255},
         128,
         255,
         255,
         {255, 255, 0}},
        {"add", RIMG_RGB24, 0, MERGE_ADD, {0, 100, 200}, {100, 100, 100}, 255, 255, 255, {100, 200, 255}},
        {"cmyk add", RIMG_CMYK32, 0, MERGE_ADD, {100, 0, 0, 0}, {100, 0, 0, 0}, 255, 255, 255, {0, 0, 0, 0}},
        {"cmyk add minus 255",
         RIMG_CMYK32,
         0,
         MERGE_ADD_SUB255,
         {100, 0, 0, 0},
         {100, 0, 0, 0},
         255,
         255,
         255,
         {200, 0, 0, 0}},
        {"cmyk lighten",
         RIMG_CMYK32,
         2,
         MERGE_LIGHTEN,
         {100, 50, 0, 0},
         {50, 100, 0, 0},
         0,
         255,
         0,
         {50, 50, 0, 0}},
        {"cmyk channel 3",
         RIMG_CMYK32,
         0,
         MERGE_CHANNEL3,
         {1, 2, 3, 4},
         {5, 6, 7, 8},
         255,
         255,
         255,
         {1, 2, 3, 8}},
        {"cmyk divide",
         RIMG_CMYK32,
         0,
         MERGE_DIVIDE,
         {200, 10, 0, 0},
         {100, 100, 0, 9},
         255,
         255,
         255,
         {255, 25, 255, 0}},
    };
    // All three strengths are passed for each case; the chosen column decides which of them take
    // effect.
    for (const RowCase& c : cases)
        EXPECT_EQ(Row(c.type, c.column, c.d, c.s, c.mode, c.weight, c.opacity, c.weight2), c.expected)
            << c.what << " (type " << c.type << ")";
}

// Fixes the HSB layout that the hue, saturation and brightness modes rely on: a 16-bit hue in the
// first two value bytes, then saturation and brightness as one byte each.
TEST_F(MergeTest, HsbConversions) {
    struct Case {
        // Hue is in degrees, up to 337 here, so it would not fit one byte; saturation and
        // brightness run from 0 to 255. A grey has neither hue nor saturation and reports 0 for
        // both.
        int r, g, b, h, s, v;
    } cases[] = {{255, 0, 0, 0, 255, 255},
                 {0, 0, 255, 240, 255, 255},
                 {255, 0, 128, 331, 255, 255},
                 {255, 0, 100, 337, 255, 255},
                 {50, 50, 50, 0, 0, 50}};
    for (const Case& c : cases) {
        ColorRecord hsb{};
        // The channels go in as red, green, blue, the reverse of their order in RGB pixel bytes.
        MergeRgbToHsb(&hsb, c.r, c.g, c.b);
        EXPECT_EQ(hsb.model, kModelHsb);
        EXPECT_EQ(ClrGetS16(&hsb, 0), c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(hsb.value[2], c.s);
        EXPECT_EQ(hsb.value[3], c.v);
    }
    // At saturation 0 the hue must not matter: hue 123 with brightness 77 has to come back as
    // plain grey 77.
    ColorRecord grey{}, rgb{};
    grey.model = kModelHsb;
    ClrSetS16(&grey, 0, 123);
    grey.value[3] = 77;
    MergeHsbToRgb(&rgb, &grey);
    EXPECT_EQ(rgb.model, kModelRgb);
    EXPECT_EQ(rgb.value[0], 77);
    EXPECT_EQ(rgb.value[2], 77);
}

// Covers how the pixel operation is chosen from the image's type, its mask and the opacity, and
// where a chosen operation differs from the row and span forms.
TEST_F(MergeTest, PixelOperations) {
    ImagePtr grey = MakeImage(RIMG_GREY8, 1, 1, 10);
    ColorRecord c = Grey(55);
    // No mask and opacity 255 select the direct path. The span and row forms of the same mode
    // would give 255 - 55 = 200.
    PixelOpSelect(grey.get(), 255)(grey->pixels, 0, &c, nullptr, 255, MERGE_INVERT_SOURCE);
    EXPECT_EQ(grey->pixels[0], 55); // the opaque grey pixel writes the level itself
    AlphaMask* mask = AlphaMaskCreate(1, 1);
    AlphaMaskFill(mask, 255);
    // Attaching a mask is enough to change the selection: at full weight the weighted operation
    // now does invert the level. The mask's data is still read through the local pointer
    // afterwards.
    RasterImageSetMask(grey.get(), mask);
    PixelOpSelect(grey.get(), 255)(grey->pixels, 0, &c, mask->data, 255, MERGE_INVERT_SOURCE);
    EXPECT_EQ(grey->pixels[0], 200);

    ImagePtr rgb = MakeImage(RIMG_RGB24, 1, 1, 0);
    rgb->pixels[0] = 200, rgb->pixels[1] = 200, rgb->pixels[2] = 200;
    ColorRecord s = Rgb(100, 100, 100);
    const uint8_t m = 255;
    // Passes 128 both to the selection, which only picks the operation, and to the call, which
    // does the weighting; the two have to agree.
    PixelOpSelect(rgb.get(), 128)(rgb->pixels, 0, &s, &m, 128, MERGE_NORMAL);
    EXPECT_EQ(rgb->pixels[0], 150); // weighted mode 0: 200 - 100 x 128 / 255
    RasterImageSetMask(rgb.get(), AlphaMaskCreate(1, 1));
    rgb->mask->data[0] = 255;
    rgb->pixels[0] = 0;
    // The weighted source is added to the 0 set just before: 100 x 128 / 255 = 50.
    PixelOpSelect(rgb.get(), 128)(rgb->pixels, 0, &s, rgb->mask->data, 128, MERGE_ADD);
    EXPECT_EQ(rgb->pixels[0], 50); // w = 255 x 128 / 255 = 128

    ImagePtr indexed(RasterImageCreate(RIMG_STD236, 1, 1, 0, 0));
    // Indexed pixels have an operation only at full opacity, in line with the empty columns for
    // partial opacity in the indexed row of the span table.
    EXPECT_EQ(PixelOpSelect(indexed.get(), 200), PixelOpNone);
    EXPECT_NE(PixelOpSelect(indexed.get(), 255), PixelOpNone);
    // The 16-colour standard format has no pixel operation, not even at full opacity.
    ImagePtr std16(RasterImageCreate(RIMG_STD16, 1, 1, 0, 0));
    EXPECT_EQ(PixelOpSelect(std16.get(), 255), PixelOpNone);

    ImagePtr bits = MakeImage(RIMG_BITS1, 8, 1, 0);
    ColorRecord white{};
    white.value[1] = 1; // any nonzero word is white
    // Pixel 3 counts from the top bit, so it is 0x80 >> 3 = 0x10. Opacity 1 still sets it in full,
    // and the subtract mode has no effect on bits.
    PixelOpSelect(bits.get(), 1)(bits->pixels, 3, &white, nullptr, 1, MERGE_SUBTRACT);
    EXPECT_EQ(bits->pixels[0], 0x10);
}

// Which columns of the row table hold an operation, by (source, destination).
TEST_F(MergeTest, RowCellMap) {
    // The first index of the expected table follows this order; the second follows the order array
    // below.
    const int types[5] = {RIMG_RGB24, RIMG_GREY8, RIMG_BITS1, RIMG_CMYK32, RIMG_INDEXED};
    // Each string has one character per column, 0 to 5, with '1' where an operation exists.
    // "110010" from 1-bit to 1-bit means that the columns without partial opacity exist: no weight
    // row, one and two.
    const char* expected[5][5] = {
        // to 1-bit, grey, RGB, CMYK, indexed
        {"110000", "110000", "111111", "000000", "110000"}, // from RGB
        {"110000", "111111", "110000", "000000", "110000"}, // from grey
        {"110010", "110000", "110000", "000000", "110000"}, // from 1-bit
        {"000000", "000000", "000000", "111111", "000000"}, // from CMYK
        {"100000", "110000", "110000", "000000", "110010"}, // from indexed
    };
    // Maps the table's destination columns onto the types array: 2, 1, 0 picks 1-bit, grey, RGB,
    // and CMYK and indexed keep their places.
    const int order[5] = {2, 1, 0, 3, 4}; // destinations in the expected table's order
    for (int s = 0; s < 5; ++s)
        for (int d = 0; d < 5; ++d) {
            std::string cells;
            // Compares with RowOpNone and not with null, since an empty cell still holds a
            // callable function.
            for (int col = 0; col < 6; ++col)
                cells += RowOpCell(types[s], 8, types[order[d]], 8, col) != RowOpNone ? '1' : '0';
            EXPECT_EQ(cells, expected[s][d]) << "from " << types[s] << " to " << types[order[d]];
        }
    // Rows accept indexed images at 8 bits only. This differs from spans, where a 1-bit indexed
    // image shares the bit operations.
    for (int bits : {1, 4}) {
        EXPECT_EQ(RowOpCell(RIMG_INDEXED, bits, RIMG_RGB24, 8, 0), RowOpNone);
        EXPECT_EQ(RowOpCell(RIMG_RGB24, 8, RIMG_INDEXED, bits, 0), RowOpNone);
    }
    // A type number without a place in the table must give the empty operation and not an index
    // out of range.
    EXPECT_EQ(RowOpCell(7, 8, RIMG_RGB24, 8, 0), RowOpNone);

    // Selection: columns by weight rows and opacity; no source means the destination's type.
    ImagePtr rgb = MakeImage(RIMG_RGB24, 2, 1), grey = MakeImage(RIMG_GREY8, 2, 1);
    // The new context is used before any opacity is set; the two selections that follow show that
    // it counts as opaque.
    ContextPtr c(DrawContextCreate());
    const uint8_t w[2] = {1, 2};
    EXPECT_EQ(RowOpSelect(c.get(), rgb.get(), nullptr, nullptr, nullptr), RowOpCell(1, 24, 1, 24, 0));
    EXPECT_EQ(RowOpSelect(c.get(), rgb.get(), w, nullptr, w), RowOpCell(1, 24, 1, 24, 4));
    // Stays set for the selections below, which moves them to the columns for partial opacity.
    DrawContextSetOpacity(c.get(), 200);
    EXPECT_EQ(RowOpSelect(c.get(), rgb.get(), nullptr, nullptr, w), RowOpCell(1, 24, 1, 24, 3));
    // Grey to RGB has operations only in columns 0 and 1; at opacity 200 without weights the
    // column is 2, so nothing is found.
    EXPECT_EQ(RowOpSelect(c.get(), rgb.get(), nullptr, grey.get(), nullptr), RowOpNone);
    // Without a destination there is no format to look up, and the answer is again the empty
    // operation.
    EXPECT_EQ(RowOpSelect(c.get(), nullptr, nullptr, grey.get(), nullptr), RowOpNone);
}

// First compares the filled cells of the span table with the expected map, then checks that
// SpanOpSelect picks its column from the weight rows, the image's mask and the opacity.
TEST_F(MergeTest, SpanCellMapAndSelection) {
    struct Case {
        int type, bits;
        const char* columns;
    } cases[] = {{RIMG_BITS1, 1, "111111"},   {RIMG_GREY8, 8, "111111"},
                 {RIMG_RGB24, 24, "111111"},  {RIMG_CMYK32, 32, "111111"},
                 {RIMG_INDEXED, 8, "110000"}, {RIMG_INDEXED, 4, "000000"},
                 {RIMG_INDEXED, 1, "111111"}, {4, 8, "000000"}};
    // The indexed type appears at three depths with three different results: 8 bits has two
    // operations, 4 bits none, and 1 bit the full set of the bit spans.
    for (const Case& c : cases) {
        std::string cells;
        for (int col = 0; col < 6; ++col)
            cells += SpanOpCell(c.type, c.bits, col) != SpanOpNone ? '1' : '0';
        EXPECT_EQ(cells, c.columns) << c.type << "/" << c.bits;
    }
    ImagePtr grey = MakeImage(RIMG_GREY8, 2, 1);
    const uint8_t w[2] = {9, 9};
    // A null context counts as full opacity, so the column depends on the weight rows alone.
    EXPECT_EQ(SpanOpSelect(nullptr, grey.get(), nullptr), SpanOpCell(5, 8, 0));
    EXPECT_EQ(SpanOpSelect(nullptr, grey.get(), w), SpanOpCell(5, 8, 1));
    // From here on the mask counts as a weight row in each selection: with w there are two rows,
    // hence column 4, and without w there is one.
    RasterImageSetMask(grey.get(), AlphaMaskCreate(2, 1));
    EXPECT_EQ(SpanOpSelect(nullptr, grey.get(), w), SpanOpCell(5, 8, 4));
    ContextPtr c(DrawContextCreate());
    // Opacity 3 is below 255, which moves one weight row from column 1 to 3 and two from 4 to 5.
    DrawContextSetOpacity(c.get(), 3);
    EXPECT_EQ(SpanOpSelect(c.get(), grey.get(), nullptr), SpanOpCell(5, 8, 3));
    EXPECT_EQ(SpanOpSelect(c.get(), grey.get(), w), SpanOpCell(5, 8, 5));

    // Copy-mode spans reach the bits of a 1-bit indexed image.
    PalettePtr two = MakePalette({{0, 0, 0}, {255, 255, 255}});
    // One row of eight pixels held in a single byte, so the result can be compared as one number.
    ImagePtr indexed1(RasterImageCreateIndexed(two.get(), 8, 1, 1, 1, 0, 0));
    indexed1->pixels[0] = 0;
    ColorRecord one{};
    one.value[0] = 1;
    // Three pixels from bit 2 are bits 2, 3 and 4 from the top: 0x20 + 0x10 + 0x08 = 0x38. Null
    // weight rows are allowed because column 0 does not read them.
    SpanOpSelect(nullptr, indexed1.get(), nullptr)(indexed1->pixels, 2, &one, nullptr, nullptr, 255, 3, 0);
    EXPECT_EQ(indexed1->pixels[0], 0x38);
}

// Feeds counts, opacities and modes at or beyond the edge of their ranges to the row and span
// operations.
TEST_F(MergeTest, ParameterHygiene) {
    // A count of 0 changes nothing, in every operation.
    const int types[5] = {RIMG_RGB24, RIMG_GREY8, RIMG_BITS1, RIMG_CMYK32, RIMG_INDEXED};
    // Indexed operations take their palette through the extra, so a real palette is needed even
    // when no pixel is processed.
    PalettePtr std236(RasterPaletteCreate(kPaletteStd236, 0));
    Bytes weights(8, 255);
    ColorRecord colour{};
    colour.value[0] = colour.value[1] = colour.value[2] = colour.value[3] = 200;
    for (int s : types)
        for (int d : types)
            for (int col = 0; col < 6; ++col)
                for (int mode : {0, 5, 10, 21}) {
                    // Destination and source start with different values, so a stray copy of even
                    // one byte would show up.
                    Bytes dst(8, 17), src(8, 99);
                    const RunExtra dx = d == RIMG_INDEXED ? PaletteExtra(std236.get()) : 0;
                    const RunExtra sx = s == RIMG_INDEXED ? PaletteExtra(std236.get()) : 0;
                    // Runs through empty cells too: those hold a function that writes nothing, so
                    // the check below applies to them as well.
                    RowOpCell(s, 8, d, 8, col)(dst.data(), dx, src.data(), sx, weights.data(), weights.data(),
                                               128, 0, mode);
                    SpanOpCell(d, 8, col)(dst.data(), dx, &colour, weights.data(), weights.data(), 128, 0,
                                          mode);
                    ASSERT_EQ(dst, Bytes(8, 17)) << s << " " << d << " " << col << " " << mode;
                }
    // Only the low 8 bits of the opacity count; modes outside 1-21 act as normal.
    EXPECT_EQ(Span(RIMG_GREY8, 2, {0}, {255}, 0, 255, 0x1FF), Bytes{255});
    // 0x100 has zero low bits and therefore acts as opacity 0: the black pixel stays black.
    EXPECT_EQ(Span(RIMG_GREY8, 2, {0}, {255}, 0, 255, 0x100), Bytes{0});
    EXPECT_EQ(Span(RIMG_GREY8, 0, {100}, {50}, 22), Bytes{50});
    // The mode, unlike the opacity, is not cut to its low byte: 0x101 is 257, out of range, and
    // gives a plain copy where a cut value would be mode 1.
    EXPECT_EQ(Span(RIMG_GREY8, 0, {100}, {50}, 0x101), Bytes{50});
    // A negative mode is out of range as well, and the row form cuts the opacity 0x1FF to 255 just
    // as the span form does.
    EXPECT_EQ(Row(RIMG_RGB24, 2, {0, 0, 0}, {255, 255, 255}, -3, 255, 0x1FF), (Bytes{255, 255, 255}));
}

// Prints pixels from left to right, with the top bit of each byte first: the byte 0x10 reads
// "...#....".
std::string BitString(const uint8_t* row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (row[i >> 3] >> (7 - (i & 7))) & 1 ? '#' : '.';
    return s;
}

// Runs bit spans that start inside a byte and cross byte borders, and shows that weights and
// opacities act on bits only as zero or nonzero.
TEST_F(MergeTest, BitSpansAtOddOffsets) {
    // The word is the whole colour, so 0x100 checks that a colour whose first byte is 0 still sets
    // bits. Ten pixels from bit 7 touch three bytes: the last bit of the first, the whole second
    // and the first bit of the third.
    struct Case {
        int column, bit, count;
        uint32_t word;
        int weight, opacity;
        const char* expected;
    } cases[] = {
        {0, 5, 2, 1, 255, 255, ".....##................."},
        {0, 7, 10, 1, 255, 255, ".......##########......."},
        {2, 7, 10, 1, 255, 1, ".......##########......."},
        {2, 7, 10, 1, 255, 0, "........................"},
        {1, 3, 4, 0x100, 1, 255, "...####................."},
        {1, 3, 4, 1, 0, 255, "........................"},
        {3, 3, 4, 1, 1, 1, "...####................."},
        {4, 9, 3, 1, 9, 255, ".........###............"},
        {5, 9, 3, 1, 9, 0, "........................"},
    };
    for (const Case& c : cases) {
        uint8_t row[3] = {0, 0, 0};
        ColorRecord colour{};
        // Splits the word with the lowest byte first, the inverse of how the span code packs the
        // colour, so the fill receives the word of the case.
        for (int k = 0; k < 4; ++k)
            colour.value[k] = static_cast<uint8_t>(c.word >> (8 * k));
        // One weight byte per pixel and not per bit position in the row: the weights start with
        // the span, so 16 are enough for the longest one of 10 pixels.
        Bytes w(16, static_cast<uint8_t>(c.weight));
        // Offsets such as 9 lie beyond the first byte and must carry on into the next one. The
        // subtract mode is passed to show that it is ignored.
        SpanOpCell(RIMG_BITS1, 1, c.column)(row, c.bit, &colour, w.data(), w.data(),
                                            static_cast<uint32_t>(c.opacity), c.count, MERGE_SUBTRACT);
        EXPECT_EQ(BitString(row, 24), c.expected) << c.column << " " << c.bit;
        // Clearing the same span with a zero word leaves everything clear again.
        ColorRecord black{};
        // Uses the same weights and opacity as the drawing call, so it reaches exactly the pixels
        // that call could set; where nothing was drawn, the row was clear already.
        SpanOpCell(RIMG_BITS1, 1, c.column)(row, c.bit, &black, w.data(), w.data(),
                                            static_cast<uint32_t>(c.opacity), c.count, 0);
        EXPECT_EQ(BitString(row, 24), "........................");
    }
}

// Covers both indexed operations, the plain fill and the weighted blend, with a standard palette
// and then with a custom one before and after it has an inverse map.
TEST_F(MergeTest, IndexedSpans) {
    PalettePtr std236(RasterPaletteCreate(kPaletteStd236, 0));
    const RunExtra x = PaletteExtra(std236.get());
    Bytes pixels{0, 0, 0, 0}; // black
    ColorRecord white{};
    // For indexed spans the first colour byte is a palette index; 215 is the white entry of this
    // palette.
    white.value[0] = 215;
    const Bytes w{0, 128, 255, 255};
    // The difference mode must not show: white on black under it would look the same at full
    // weight, but the indexed blend never looks at the mode. The second weight row can be null in
    // column 1.
    SpanOpCell(RIMG_INDEXED, 8, 1)(pixels.data(), x, &white, w.data(), nullptr, 255, 4, MERGE_DIFFERENCE);
    // Weight 128: grey 128 is entry 226; 255: the white entry; 0: unchanged.
    EXPECT_EQ(pixels, (Bytes{0, 226, 215, 215}));
    // Fills two pixels only; the last two already hold 215 from the blend. The opacity of 17 has
    // no effect, because column 0 writes the index as it is.
    SpanOpCell(RIMG_INDEXED, 8, 0)(pixels.data(), x, &white, nullptr, nullptr, 17, 2, MERGE_DIFFERENCE);
    EXPECT_EQ(pixels, (Bytes{215, 215, 215, 215}));

    // A palette with neither the standard rule nor an inverse map is left alone; with a map the
    // blend goes through it, and duplicates resolve to the first equal entry.
    PalettePtr custom = MakePalette({{0, 0, 0}, {255, 255, 255}, {255, 255, 255}});
    // One pixel is black and the other already holds the second of the two white entries.
    Bytes indices{0, 2};
    const Bytes full{255, 255};
    ColorRecord second{};
    second.value[0] = 2;
    // The blend finds no way from colours back to indices and returns before it touches a pixel,
    // even at full weight.
    SpanOpCell(RIMG_INDEXED, 8, 1)(indices.data(), PaletteExtra(custom.get()), &second, full.data(), nullptr,
                                   255, 2, 0);
    EXPECT_EQ(indices, (Bytes{0, 2}));
    // Changes the palette in place, so the same extra now leads to a blend that can map colours
    // back.
    ASSERT_TRUE(RasterPaletteAttachInverseMap(custom.get(), 1));
    // Both pixels become white and the lookup answers with entry 1. So a full-weight blend does
    // not store the span's own index 2, and it even rewrites the pixel that already held it.
    SpanOpCell(RIMG_INDEXED, 8, 1)(indices.data(), PaletteExtra(custom.get()), &second, full.data(), nullptr,
                                   255, 2, 0);
    EXPECT_EQ(indices, (Bytes{1, 1}));
}

// The colour record of one source pixel, for comparing rows with pixel operations.
ColorRecord ColourOf(const uint8_t* p, int n) {
    // Starts from a zeroed record, so value bytes past the pixel's n bytes stay 0.
    ColorRecord c{};
    std::copy(p, p + n, c.value);
    return c;
}

// Compares whole runs with the same work done one pixel at a time, for three pixel types, six
// columns and the modes 0 to 22, of which the two ends lie outside the merge range. A row is
// checked against pixel operations with each source pixel as colour, a span against one-pixel
// spans with a single colour.
TEST_F(MergeTest, RowsAndSpansAgreeWithPixelOperations) {
    // The fixed seed makes a failing combination come out the same on the next run.
    std::mt19937 rng(20240601);
    struct Kind {
        int type, n;
    } kinds[] = {{RIMG_GREY8, 1}, {RIMG_RGB24, 3}, {RIMG_CMYK32, 4}};
    // 37 is no multiple of 8, 16 or 32, so a loop that works in blocks of such sizes also has to
    // handle a remainder.
    const int count = 37;
    for (const Kind& k : kinds)
        for (int column = 0; column < 6; ++column)
            for (int mode = 0; mode <= 22; ++mode) {
                Bytes d(static_cast<size_t>(count * k.n)), s(d.size()), a(count), b(count);
                for (auto* v : {&d, &s, &a, &b})
                    for (auto& x : *v)
                        x = static_cast<uint8_t>(rng());
                // The remainder by 255 lies between 0 and 254, so columns 2, 3 and 5 get a truly
                // partial opacity. The other columns need 255, because PixelOpSelect below chooses
                // by this value and must arrive at the matching operation.
                const uint32_t opacity = column == 2 || column == 3 || column == 5 ? rng() % 255 : 255;
                // Three copies of the same start, one for each way of working, so no result feeds
                // into another.
                Bytes row = d, spans = d, pixels = d;
                RowOpCell(k.type, 8, k.type, 8, column)(row.data(), 0, s.data(), 0, a.data(), b.data(),
                                                        opacity, count, mode);
                // The span uses the first source pixel as its colour throughout, while the pixel
                // loop below takes a new colour for each position.
                const ColorRecord colour = ColourOf(s.data(), k.n);
                SpanOpCell(k.type, 8, column)(spans.data(), 0, &colour, a.data(), b.data(), opacity, count,
                                              mode);
                for (int i = 0; i < count; ++i) {
                    const ColorRecord ci = ColourOf(s.data() + k.n * i, k.n);
                    uint8_t* p = pixels.data() + k.n * i;
                    // Pixel operations take one weight at most, so columns 4 and 5 fall back to
                    // one-pixel spans. Opaque grey with the inverting mode does so too, because
                    // there the pixel operation writes the level itself and would differ from the
                    // row.
                    if (column < 4 && !(k.type == RIMG_GREY8 && column == 0 && mode == MERGE_INVERT_SOURCE)) {
                        ImagePtr image = MakeImage(k.type, 1, 1);
                        // Columns 1 and 3 are the odd ones below 4 and have one weight row. The
                        // mask only steers the selection; the weight comes from a[i], so its
                        // contents do not matter.
                        if (column & 1) RasterImageSetMask(image.get(), AlphaMaskCreate(1, 1));
                        PixelOpSelect(image.get(), static_cast<int>(opacity))(p, 0, &ci, &a[i], opacity,
                                                                              mode);
                    } else {
                        SpanOpCell(k.type, 8, column)(p, 0, &ci, &a[i], &b[i], opacity, 1, mode);
                    }
                    // The span with one colour equals its pixel-by-pixel application.
                    Bytes one(d.begin() + k.n * i, d.begin() + k.n * (i + 1));
                    // Works on the original bytes of this one pixel, so a difference points to the
                    // span loop handling this position in another way.
                    SpanOpCell(k.type, 8, column)(one.data(), 0, &colour, &a[i], &b[i], opacity, 1, mode);
                    ASSERT_TRUE(std::equal(one.begin(), one.end(), spans.begin() + k.n * i))
                        << "span type " << k.type << " column " << column << " mode " << mode << " pixel "
                        << i;
                }
                // Compared only after the whole pixel loop has filled its copy; the span was
                // already checked pixel by pixel inside it.
                ASSERT_EQ(row, pixels) << "row type " << k.type << " column " << column << " mode " << mode;
            }
}

} // namespace

namespace {

TEST_F(MergeTest, WeightedCopyRowsMoveEveryByteByTheTruncatedShare) {
    // Every destination and source byte pair at the weights where rounding turns: the row loop's
    // narrow arithmetic must give d + (s - d) x w / 255 truncated toward zero.
    std::vector<uint8_t> d(3 * 65536), s(d.size()), start(d.size());
    // i runs through each pair once: its high byte is the destination and its low byte the source.
    // The three channels hold the same pair, so it is tested at each byte position of a pixel.
    for (int i = 0; i < 65536; ++i)
        for (int c = 0; c < 3; ++c) {
            start[3 * i + c] = static_cast<uint8_t>(i >> 8);
            s[3 * i + c] = static_cast<uint8_t>(i);
        }
    // Fetches the cell with the real depth of 24 bits. Its strength comes from the opacity alone,
    // which is why the calls can pass null for both weight rows.
    const RowOp op = RowOpCell(RIMG_RGB24, 24, RIMG_RGB24, 24, ROWOP_OPACITY);
    for (int w : {1, 2, 127, 128, 129, 200, 254}) {
        // The operation overwrites d, so each weight has to start again from the saved bytes.
        d = start;
        op(d.data(), 0, s.data(), 0, nullptr, nullptr, static_cast<uint32_t>(w), 65536, MERGE_NORMAL);
        for (size_t j = 0; j < d.size(); ++j) {
            // Integer division truncates toward zero, so falling values round up: from 200 to 100
            // at weight 128, -12800 / 255 is -50 and the result is 150, where rounding down would
            // give 149.
            const int expected = start[j] + (s[j] - start[j]) * w / 255;
            ASSERT_EQ(d[j], expected) << "d " << int{start[j]} << " s " << int{s[j]} << " w " << w;
        }
    }
    // The same with a weight row: every weight, one to a pixel.
    std::vector<uint8_t> weights(65536);
    // Modulo 256 the weight is 7 x source + destination. As 7 is odd, the 256 sources of one
    // destination meet 256 different weights, and the shift by the destination gives each source a
    // different weight from one destination to the next.
    for (int i = 0; i < 65536; ++i)
        weights[i] = static_cast<uint8_t>(i * 7 + i / 256);
    d = start;
    // Opacity 255 leaves the weight row as the only strength; the second row is not used and may
    // be null.
    RowOpCell(RIMG_RGB24, 24, RIMG_RGB24, 24, ROWOP_MASK)(d.data(), 0, s.data(), 0, weights.data(), nullptr,
                                                          255, 65536, MERGE_NORMAL);
    for (size_t j = 0; j < d.size(); ++j) {
        // Three consecutive bytes belong to one pixel and share its weight, so byte j uses weight
        // j / 3.
        const int w = weights[j / 3];
        const int expected = start[j] + (s[j] - start[j]) * w / 255;
        ASSERT_EQ(d[j], expected) << "d " << int{start[j]} << " s " << int{s[j]} << " w " << w;
    }
}

} // namespace
