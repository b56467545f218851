// Matrices of image transforms; bit runs; colours prepared for an image type.
#include "raster_test.h"

namespace {

using MatrixTest = RasterTest;

TEST_F(MatrixTest, RightAnglesAreExact) {
    RasterMatrix m;
    struct Case {
        int degrees, ok;
        double m[6];
    } cases[] = {{0, 1, {1, 0, 0, 0, 1, 0}},     {360, 1, {1, 0, 0, 0, 1, 0}},  {90, 1, {0, -1, 0, 1, 0, 0}},
                 {180, 1, {-1, 0, 0, 0, -1, 0}}, {270, 1, {0, 1, 0, -1, 0, 0}}, {-90, 0, {1, 0, 0, 0, 1, 0}}};
    // The matrix is reused between cases. Before -90 it holds the 270-degree turn, so finding the
    // identity there shows that a refused angle still writes its result.
    for (const Case& c : cases) {
        EXPECT_EQ(RasterMatrixRotateRight(&m, c.degrees), c.ok) << c.degrees;
        // Exact comparison is intended: quarter turns must give whole 0, 1 and -1 entries with no
        // rounding residue.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(m.m[i], c.m[i]) << c.degrees << " " << i;
    }
}

TEST_F(MatrixTest, ConcatAppliesTheFirstThenTheSecond) {
    RasterMatrix shift, turn, both;
    RasterMatrixTranslate(&shift, 3, 4);
    RasterMatrixRotateRight(&turn, 90);
    // Order matters here: turning first would take (1, 0) to (0, 1) and then to (3, 5).
    RasterMatrixConcat(&both, &shift, &turn);
    // (1, 0) -> (4, 4) -> (-4, 4)
    EXPECT_DOUBLE_EQ(both.m[0] * 1 + both.m[2], -4);
    EXPECT_DOUBLE_EQ(both.m[3] * 1 + both.m[5], 4);
    // The output is also both inputs, so the product must not read entries it has already
    // overwritten; the x shift becomes 3 + 3 = 6.
    RasterMatrixConcat(&shift, &shift, &shift); // in place
    EXPECT_DOUBLE_EQ(shift.m[2], 6);
}

TEST_F(MatrixTest, RotationMatrix) {
    int w = 0, h = 0;
    RasterMatrix m;
    RasterRotationMatrix(&w, &h, &m, 3, 2, 90, 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    // Pixel (x, y) goes to (1 - y, x): the exact matrix with the box moved to (0, 0).
    const double expected[6] = {0, -1, 1, 1, 0, 0};
    // For the 3 x 2 box, pixel (0, 0) goes to (1, 0) and pixel (2, 1) to (0, 2), so the turned
    // pixels exactly fill 2 x 3.
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(m.m[i], expected[i]) << i;

    RasterRotationMatrix(&w, &h, &m, 3, 2, 450, 0); // modulo 360
    EXPECT_EQ(w, 2);
    // With the last argument 1 the size stays 100 x 50, although the turned box would need about
    // 106 each way.
    RasterRotationMatrix(&w, &h, &m, 100, 50, 45, 1);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    // -90 goes through sines with pi = 3.14159265: not exactly 0.
    RasterRotationMatrix(&w, &h, &m, 3, 2, -90, 0);
    // So -90 is not folded into the exact 270 case. The shortened pi leaves a cosine of about
    // 1.8e-9, within the 1e-8 tolerance.
    EXPECT_NE(m.m[0], 0.0);
    EXPECT_NEAR(m.m[0], 0.0, 1e-8);
    EXPECT_NEAR(m.m[1], 1.0, 1e-8);

    RasterPoint corners[4];
    RasterMatrix identity;
    RasterMatrixSet(&identity, 1, 0, 0, 0, 1, 0);
    // The identity keeps the far corner at the last pixel indexes, 3 and 2, not at the sizes 4 and
    // 3.
    RasterTransformCorners(corners, 4, 3, &identity);
    EXPECT_EQ(corners[0].x, 0); // -0.9 truncates toward zero
    EXPECT_EQ(corners[1].y, 2);
    EXPECT_EQ(corners[2].x, 3);
    EXPECT_EQ(corners[3].y, 0);
}

// Bit 0 is the top bit of the first byte, so bit 9 is read from row[1] shifted right by 6. The row
// must hold at least n bits.
std::string BitsOf(const uint8_t* row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (row[i >> 3] >> (7 - (i & 7))) & 1 ? '#' : '.';
    return s;
}

// In these calls setting a run returns 0 when it fits in one byte and 1 when it crosses into
// another.
TEST_F(MatrixTest, BitRuns) {
    uint8_t row[4] = {0, 0, 0, 0};
    EXPECT_EQ(BitRowSetRun(row, 5, 2, 1), 0);
    EXPECT_EQ(BitsOf(row, 16), ".....##.........");
    row[0] = 0;
    EXPECT_EQ(BitRowSetRun(row, 5, 12, 1), 1);
    EXPECT_EQ(BitsOf(row, 24), ".....############.......");
    EXPECT_EQ(BitRowSetRun(row, 14, 3, 0), 1);
    EXPECT_EQ(BitsOf(row, 24), ".....#########..........");
    // The result is the net gain in set bits: of bits 12 to 20, two were set and are cleared,
    // seven were clear and are set, and 7 - 2 = 5.
    EXPECT_EQ(BitRowInvertRun(row, 12, 9, 1), 5);
    EXPECT_EQ(BitsOf(row, 24), ".....#######..#######...");
    // With a last argument of 0 nothing is inverted and the result is 0.
    EXPECT_EQ(BitRowInvertRun(row, 0, 24, 0), 0);
    EXPECT_EQ(BitsOf(row, 24), ".....#######..#######...");
    EXPECT_EQ(BitRowSetRun(row, 8, 8, 1), 0);
    EXPECT_EQ(row[1], 0xFF);
}

TEST_F(MatrixTest, ColoursForAnImageType) {
    const ColorRecord red = Rgb(255, 0, 0);
    struct Case {
        int type, model;
    } cases[] = {{RIMG_RGB24, kModelRgb},
                 {RIMG_CMYK32, kModelCmyk255},
                 {RIMG_GREY8, kModelGrey},
                 {RIMG_BITS1, kModelBlackWhite},
                 {RIMG_STD236, kModelRgb}};
    for (const Case& c : cases) {
        ImagePtr image = MakeImage(c.type, 1, 1);
        ColorRecord out{};
        RasterColorForImage(&out, image.get(), &red);
        EXPECT_EQ(out.model, c.model) << c.type;
    }
    ImagePtr cmyk = MakeImage(RIMG_CMYK32, 1, 1);
    ColorRecord out{};
    RasterColorForImage(&out, cmyk.get(), &red);
    EXPECT_EQ(out.value[0], 0);   // no cyan
    EXPECT_EQ(out.value[1], 255); // full magenta
    ColorRecord same = Cmyk(1, 2, 3, 4);
    same.reserved = 99; // a record of the target model is copied whole
    RasterColorForImage(&out, cmyk.get(), &same);
    EXPECT_EQ(out.reserved, 99u);
    // A copy of the struct alone: its pointers still belong to cmyk, so it must not be freed
    // separately.
    RasterImage odd = *cmyk;
    odd.type = 2;
    // Preset to a value red would replace with 255, so a remaining 1 proves nothing was written.
    out = Rgb(1, 1, 1);
    RasterColorForImage(&out, &odd, &red);
    EXPECT_EQ(out.value[0], 1); // untouched
}

} // namespace
