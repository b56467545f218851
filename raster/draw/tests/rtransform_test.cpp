// Affine image transforms: exact quarter turns, trigonometric turns, mirrors and scaling through
// the compositing engine, smooth sampling next to masks, and the failures.
#include "draw_test.h"

#include "draw-private.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using TransformTest = RasterTest;

ImagePtr Numbered(int type, int width, int height) {
    ImagePtr image = Blank(type, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->pixels[y * image->stride + x * (image->bitsPerPixel / 8)] =
                static_cast<uint8_t>(10 * y + x + 1);
    return image;
}

int Transform(DrawContext* context, RasterImage* s, RasterImage* d, const RasterMatrix& m) {
    return RasterTransformImage(context, s, d, nullptr, m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5]);
}

TEST_F(TransformTest, QuarterTurns) {
    ImagePtr source = Numbered(RIMG_GREY8, 3, 2);
    int w = 0, h = 0;
    RasterMatrix m;
    RasterRotationMatrix(&w, &h, &m, 3, 2, 90, 0);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 3);
    ImagePtr turned = Blank(RIMG_GREY8, w, h, 0);
    ASSERT_EQ(Transform(nullptr, source.get(), turned.get(), m), 1);
    // Counter-clockwise: the bottom row becomes the right column, read upwards.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(At(turned.get(), 1 - y, x), 10 * y + x + 1) << x << "," << y;
    // -90 is not 270: it goes through sines and cosines (the determinant truncates to 16383 in
    // fixed point), so pixels may shift; every pixel written is still a source pixel.
    RasterRotationMatrix(&w, &h, &m, 3, 2, -90, 0);
    EXPECT_NE(m.m[0], 0.0);
    ImagePtr trig = Blank(RIMG_GREY8, w, h, 0);
    ASSERT_EQ(Transform(nullptr, source.get(), trig.get(), m), 1);
    RasterRotationMatrix(&w, &h, &m, 3, 2, 270, 0);
    EXPECT_EQ(m.m[0], 0.0);
    ImagePtr exact = Blank(RIMG_GREY8, w, h, 0);
    ASSERT_EQ(Transform(nullptr, source.get(), exact.get(), m), 1);
    EXPECT_EQ(At(exact.get(), 0, 2), 1);
    EXPECT_EQ(At(exact.get(), 1, 0), 13);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = At(trig.get(), x, y);
            EXPECT_TRUE((v >= 1 && v <= 3) || (v >= 11 && v <= 13)) << v;
        }
    EXPECT_NE(0, std::memcmp(trig->pixels, exact->pixels, trig->pixelBytes));
}

// Every right-angle turn of every byte-sized kind, sampled either way, enlarged or kept at the
// source's size, is the source moved pixel for pixel through the inverse of the matrix; what it
// leaves uncovered keeps the background.
TEST_F(TransformTest, QuarterTurnsMovePixelsExactly) {
    struct Case {
        int type, degrees, keepSize, resampling, width = 71, height = 38;
    };
    // The large ones cross the copy's bands, runs and blocks at ragged ends.
    const Case cases[] = {
        {RIMG_GREY8, 90, 0, 1},
        {RIMG_GREY8, 270, 1, 2},
        {RIMG_RGB24, 90, 1, 2},
        {RIMG_RGB24, 270, 0, 1},
        {RIMG_RGB24, 90, 0, 2},
        {RIMG_CMYK32, 270, 0, 2},
        {RIMG_CMYK32, 90, 1, 1},
        {RIMG_INDEXED, 90, 0, 1},
        {RIMG_INDEXED, 270, 1, 1},
        {RIMG_RGB24, 90, 0, 1, 531, 149},
        {RIMG_GREY8, 270, 1, 1, 149, 531},
        {RIMG_CMYK32, 90, 1, 2, 301, 270},
    };
    std::mt19937 rng(84);
    PalettePtr palette = MakePalette({{0, 0, 0}, {255, 255, 255}, {9, 90, 200}});
    for (const Case& c : cases) {
        const int width = c.width, height = c.height;
        ImagePtr source(c.type == RIMG_INDEXED
                            ? RasterImageCreateIndexed(palette.get(), width, height, 8, 1, 0, 0)
                            : RasterImageCreate(c.type, width, height, 0, 0));
        ASSERT_TRUE(source);
        for (size_t i = 0; i < source->pixelBytes; ++i)
            source->pixels[i] = static_cast<uint8_t>(c.type == RIMG_INDEXED ? rng() % 3 : rng());
        int w = 0, h = 0;
        RasterMatrix m;
        RasterRotationMatrix(&w, &h, &m, width, height, c.degrees, c.keepSize);
        ImagePtr turned(c.type == RIMG_INDEXED ? RasterImageCreateIndexed(palette.get(), w, h, 8, 1, 0, 0)
                                               : RasterImageCreate(c.type, w, h, 0, 0));
        ASSERT_TRUE(turned);
        RasterImageFill(turned.get(), 0xEE);
        ContextPtr context = Context();
        context->resampling = c.resampling;
        ASSERT_EQ(Transform(context.get(), source.get(), turned.get(), m), 1);
        const double* k = m.m;
        const int bytes = source->bitsPerPixel / 8;
        int moved = 0;
        for (int Y = 0; Y < h; ++Y)
            for (int X = 0; X < w; ++X) {
                // X = k0 x + k1 y + k2 and Y = k3 x + k4 y + k5 with k0 = k4 = 0.
                const int x = static_cast<int>((Y - k[5]) / k[3]), y = static_cast<int>((X - k[2]) / k[1]);
                const bool inside = x >= 0 && y >= 0 && x < width && y < height;
                moved += inside;
                for (int b = 0; b < bytes; ++b)
                    ASSERT_EQ(At(turned.get(), X, Y, b), inside ? At(source.get(), x, y, b) : 0xEE)
                        << c.type << " " << c.degrees << " " << c.keepSize << " at " << X << "," << Y;
            }
        EXPECT_EQ(moved, c.keepSize ? std::min(width, height) * std::min(width, height) : width * height);
    }
}

TEST_F(TransformTest, AxisAlignedMirrorsAndScaling) {
    ImagePtr source = Numbered(RIMG_GREY8, 4, 3);
    ImagePtr mirrored = Blank(RIMG_GREY8, 4, 3);
    ASSERT_EQ(RasterTransformImage(nullptr, source.get(), mirrored.get(), nullptr, -1, 0, 3, 0, 1, 0), 1);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(At(mirrored.get(), x, 1), 10 + 4 - x);
    ImagePtr flipped = Blank(RIMG_GREY8, 4, 3);
    ASSERT_EQ(RasterTransformImage(nullptr, source.get(), flipped.get(), nullptr, 1, 0, 0, 0, -1, 2), 1);
    EXPECT_EQ(At(flipped.get(), 0, 0), 21);
    EXPECT_EQ(At(flipped.get(), 3, 2), 4);
    ImagePtr doubled = Blank(RIMG_GREY8, 8, 6);
    ASSERT_EQ(RasterTransformImage(nullptr, source.get(), doubled.get(), nullptr, 2, 0, 0, 0, 2, 0), 1);
    EXPECT_EQ(At(doubled.get(), 0, 0), 1);
    EXPECT_EQ(At(doubled.get(), 7, 5), 24);
    EXPECT_EQ(At(doubled.get(), 3, 2), 12);
    // Translation off the image: nothing to copy.
    ImagePtr shifted = Blank(RIMG_GREY8, 4, 3, 99);
    ASSERT_EQ(RasterTransformImage(nullptr, source.get(), shifted.get(), nullptr, 1, 0, 2, 0, 1, 1), 1);
    EXPECT_EQ(At(shifted.get(), 0, 0), 99);
    EXPECT_EQ(At(shifted.get(), 2, 1), 1);
    EXPECT_EQ(RasterTransformImage(nullptr, source.get(), shifted.get(), nullptr, 0, 0, 2, 0, 1, 1), 0);
}

TEST_F(TransformTest, TurnsKeepTheBackgroundOutside) {
    ImagePtr source = Blank(RIMG_RGB24, 20, 20, 200);
    int w = 0, h = 0;
    RasterMatrix m;
    RasterRotationMatrix(&w, &h, &m, 20, 20, 45, 1);
    EXPECT_EQ(w, 20);
    ImagePtr kept = Blank(RIMG_RGB24, w, h, 7);
    for (int smooth : {1, 2}) {
        ContextPtr context = Context();
        context->resampling = smooth;
        RasterImageFill(kept.get(), 7);
        ASSERT_EQ(Transform(context.get(), source.get(), kept.get(), m), 1);
        EXPECT_EQ(At(kept.get(), 0, 0), 7); // corners lost
        EXPECT_EQ(At(kept.get(), 19, 19), 7);
        EXPECT_EQ(At(kept.get(), 10, 10), 200);
        EXPECT_EQ(At(kept.get(), 10, 0), 200);
    }
    RasterRotationMatrix(&w, &h, &m, 20, 20, 30, 0);
    EXPECT_GT(w, 20);
    ImagePtr grown = Blank(RIMG_RGB24, w, h, 7);
    ASSERT_EQ(Transform(nullptr, source.get(), grown.get(), m), 1);
    EXPECT_EQ(At(grown.get(), 0, 0), 7);
    EXPECT_EQ(At(grown.get(), w / 2, h / 2), 200);
}

TEST_F(TransformTest, SmoothSampling) {
    // A ramp turned a little: smooth values lie between their neighbours.
    ImagePtr source = Blank(RIMG_GREY8, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            source->pixels[y * source->stride + x] = static_cast<uint8_t>(x * 16);
    ContextPtr context = Context();
    context->resampling = 2;
    ImagePtr image = Blank(RIMG_GREY8, 16, 16);
    RasterMatrix m;
    RasterMatrixSet(&m, 1, 0.25, 0, 0, 1, 0); // a shear: the general path
    ASSERT_EQ(Transform(context.get(), source.get(), image.get(), m), 1);
    int between = 0;
    for (int x = 0; x < 16; ++x)
        between += At(image.get(), x, 9) % 16 != 0;
    EXPECT_GT(between, 8);
    // A zero mask byte next to a pixel: the pixel is copied unblended.
    AlphaMask* mask = AlphaMaskCreate(16, 16);
    AlphaMaskFill(mask, 255);
    for (int y = 0; y < 16; ++y)
        mask->data[y * mask->stride + 6] = 0;
    RasterImageSetMask(source.get(), mask);
    ASSERT_EQ(Transform(context.get(), source.get(), image.get(), m), 1);
    int copies = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            copies += At(image.get(), x, y) == 5 * 16;
    EXPECT_GT(copies, 8);
    AlphaMaskFree(RasterImageSetMask(source.get(), nullptr));
    // 1-bit images are sampled nearest even when smooth is asked.
    ImagePtr bits = Blank(RIMG_BITS1, 16, 4, 0xF0);
    ImagePtr bitsOut = Blank(RIMG_BITS1, 16, 4, 0);
    ASSERT_EQ(Transform(context.get(), bits.get(), bitsOut.get(), m), 1);
    EXPECT_NE(bitsOut->pixels[0], 0);
}

// Smooth sampling of a patterned colour image under a turn (determinant one), a turn with
// scaling, and a mirrored turn (negative determinant): the same values whatever way the
// determinant is divided by.
TEST_F(TransformTest, GoldenSmoothTurns) {
    ImagePtr source = Blank(RIMG_RGB24, 24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24 * 3; ++x)
            source->pixels[y * source->stride + x] = static_cast<uint8_t>((x * 37) ^ (y * 91));
    ImagePtr image = Blank(RIMG_RGB24, 32, 3 * 32, 9);
    const double a = 0.4, c = std::cos(a), s = std::sin(a);
    const double matrices[3][6] = {
        {c, -s, 10, s, c, -2}, {1.3 * c, -1.1 * s, 8, 1.3 * s, 1.1 * c, -3}, {-c, s, 25, s, c, -4}};
    ContextPtr context = Context();
    context->resampling = 2;
    for (int k = 0; k < 3; ++k) {
        const double* m = matrices[k];
        ImagePtr turned = Blank(RIMG_RGB24, 32, 32, 9);
        ASSERT_EQ(RasterTransformImage(context.get(), source.get(), turned.get(), nullptr, m[0], m[1], m[2],
                                       m[3], m[4], m[5]),
                  1)
            << k;
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                drawn += At(turned.get(), x, y) != 9;
        EXPECT_GT(drawn, 200) << k;
        for (int y = 0; y < 32; ++y)
            std::memcpy(image->pixels + (32 * k + y) * image->stride, turned->pixels + y * turned->stride,
                        32 * 3);
    }
    ExpectGoldenHex(GoldenPath("smooth-turns.txt"), image.get());
}

// Smooth sampling of an unmasked source walks the run of columns whose neighbours all lie inside
// without bounds checks; a mask of all 255 keeps the checked walk of every column. Both must give
// the same bytes, for every byte-sized kind, under turns with and without scaling, shears, a
// mirror, a determinant too large for the short walk, and with the destination rectangle cutting
// into the image.
TEST_F(TransformTest, UnmaskedSmoothRunsMatchMaskedWalk) {
    struct Case {
        int type;
        double m[6];
        bool window; // through a rectangle inside the destination
    };
    const double a = 0.7, c = std::cos(a), s = std::sin(a);
    const Case cases[] = {
        {RIMG_RGB24, {1.37 * c, -1.37 * s, 30, 1.37 * s, 1.37 * c, -12}, false},
        {RIMG_RGB24, {0.43 * c, 0.43 * s, 20, -0.43 * s, 0.43 * c, 35}, true},
        {RIMG_RGB24, {c, -s, 25, s, c, -8}, true}, // determinant 16384: the shifting quotient
        {RIMG_RGB24, {2.9, 0.6, -40, -0.3, 2.2, -25}, false},
        {RIMG_RGB24, {-1.1 * c, 1.1 * s, 60, 1.1 * s, 1.1 * c, -5}, false}, // mirrored
        {RIMG_RGB24, {31 * c, -31 * s, 0, 31 * s, 31 * c, -900}, false},    // D of 2^24 and more
        {RIMG_RGB24, {1, 1, 3, 0, 1, 2}, true}, // a whole shear: samples land on pixels exactly
        {RIMG_GREY8, {0.9, 0.35, 5, -0.2, 1.6, -3}, true},
        {RIMG_CMYK32, {1.21 * s, -1.21 * c, 40, 1.21 * c, 1.21 * s, -9}, false},
    };
    std::mt19937 rng(1201);
    for (const Case& k : cases) {
        ImagePtr source = Blank(k.type, 37, 29);
        for (size_t i = 0; i < source->pixelBytes; ++i)
            source->pixels[i] = static_cast<uint8_t>(rng());
        ContextPtr context = Context();
        context->resampling = 2;
        RasterRect window;
        RasterRectSet(&window, 7, 61, 70, 4);
        ImagePtr plain = Blank(k.type, 80, 70, 0x5A);
        ASSERT_EQ(RasterTransformImage(context.get(), source.get(), plain.get(), k.window ? &window : nullptr,
                                       k.m[0], k.m[1], k.m[2], k.m[3], k.m[4], k.m[5]),
                  1);
        AlphaMask* mask = AlphaMaskCreate(37, 29);
        ASSERT_NE(mask, nullptr);
        AlphaMaskFill(mask, 255);
        RasterImageSetMask(source.get(), mask);
        ImagePtr walked = Blank(k.type, 80, 70, 0x5A);
        ASSERT_EQ(RasterTransformImage(context.get(), source.get(), walked.get(),
                                       k.window ? &window : nullptr, k.m[0], k.m[1], k.m[2], k.m[3], k.m[4],
                                       k.m[5]),
                  1);
        AlphaMaskFree(RasterImageSetMask(source.get(), nullptr));
        int drawn = 0;
        for (size_t i = 0; i < plain->pixelBytes; ++i)
            drawn += plain->pixels[i] != 0x5A;
        EXPECT_GT(drawn, 300) << k.type << " " << k.m[0];
        EXPECT_EQ(std::memcmp(plain->pixels, walked->pixels, plain->pixelBytes), 0)
            << k.type << " " << k.m[0];
    }
}

// 1-bit sources copy their inside run of columns bit by bit; a grey source of the same pixels
// (0 or 255) goes through the byte walk that checks every column. The same pixels are set.
TEST_F(TransformTest, BitRunsMatchByteWalk) {
    const double a = 1.1, c = std::cos(a), s = std::sin(a);
    const double matrices[][6] = {{1.6 * c, -1.6 * s, 30, 1.6 * s, 1.6 * c, -20},
                                  {0.55 * c, 0.55 * s, 3, -0.55 * s, 0.55 * c, 40},
                                  {c, -s, 41, s, c, 2},
                                  {-0.8, 0.5, 70, 0.4, 1.3, -6},
                                  {2.5, 1.0, -33, -0.7, 0.9, 12}};
    std::mt19937 rng(77);
    ImagePtr bits = Blank(RIMG_BITS1, 45, 33);
    ImagePtr grey = Blank(RIMG_GREY8, 45, 33);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 45; ++x)
            if (rng() % 2) {
                bits->pixels[y * bits->stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                grey->pixels[y * grey->stride + x] = 255;
            }
    ContextPtr context = Context();
    for (const auto& m : matrices) {
        ImagePtr bitsOut = Blank(RIMG_BITS1, 83, 75, 0xA5);
        ImagePtr greyOut = Blank(RIMG_GREY8, 83, 75);
        for (int y = 0; y < 75; ++y)
            for (int x = 0; x < 83; ++x)
                greyOut->pixels[y * greyOut->stride + x] = (0xA5 >> (7 - x % 8)) & 1 ? 255 : 0;
        RasterRect window;
        RasterRectSet(&window, 3, 70, 79, 1);
        ASSERT_EQ(RasterTransformImage(context.get(), bits.get(), bitsOut.get(), &window, m[0], m[1], m[2],
                                       m[3], m[4], m[5]),
                  1);
        ASSERT_EQ(RasterTransformImage(context.get(), grey.get(), greyOut.get(), &window, m[0], m[1], m[2],
                                       m[3], m[4], m[5]),
                  1);
        for (int y = 0; y < 75; ++y)
            for (int x = 0; x < 83; ++x)
                ASSERT_EQ(bitsOut->pixels[y * bitsOut->stride + x / 8] >> (7 - x % 8) & 1,
                          greyOut->pixels[y * greyOut->stride + x] != 0)
                    << m[0] << " at " << x << "," << y;
    }
}

int StopAtOnce(unsigned, unsigned, void*) {
    return 0;
}

TEST_F(TransformTest, Failures) {
    ImagePtr source = Numbered(RIMG_GREY8, 8, 8);
    ImagePtr destination = Blank(RIMG_GREY8, 8, 8, 3);
    RasterMatrix m;
    RasterMatrixSet(&m, 1, 0.5, 0, 0.0001, 0.00005, 0); // |det| below 1/16384
    EXPECT_EQ(Transform(nullptr, source.get(), destination.get(), m), 0);
    ImagePtr rgb = Blank(RIMG_RGB24, 8, 8);
    RasterMatrixSet(&m, 0.9, 0.2, 0, -0.2, 0.9, 1);
    EXPECT_EQ(Transform(nullptr, source.get(), rgb.get(), m), 0);
    EXPECT_EQ(Transform(nullptr, nullptr, destination.get(), m), 0);
    RasterRect outside;
    RasterRectSet(&outside, 0, 8, 7, 0);
    EXPECT_EQ(RasterTransformImage(nullptr, source.get(), destination.get(), &outside, 1, 0, 0, 0, 1, 0), 0);
    // Indexed images of different depths are refused (the rows would be read at the wrong size).
    PalettePtr palette = MakePalette({{0, 0, 0}, {255, 255, 255}});
    ImagePtr eight(RasterImageCreateIndexed(palette.get(), 8, 8, 8, 1, 0, 0));
    ImagePtr one(RasterImageCreateIndexed(palette.get(), 8, 8, 1, 1, 0, 0));
    EXPECT_EQ(Transform(nullptr, eight.get(), one.get(), m), 0);
    // Cancelled through progress: 0.
    ContextPtr context = Context();
    context->progress = StopAtOnce;
    EXPECT_EQ(Transform(context.get(), source.get(), destination.get(), m), 0);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(RowMarks(destination.get(), y, 3), "........");
}

} // namespace

namespace {

TEST(DividerTest, QuotientsEqualIntegerDivision) {
    // The walk divides by one determinant throughout: its multiplications must give exactly '/'.
    std::mt19937_64 rng(42);
    std::vector<int64_t> divisors = {
        1,        -1, 2, 3, 7, 255, 16384, -16384, 268435456, 0x7FFFFFFF, -0x7FFFFFFF, (int64_t{1} << 40) + 1,
        INT64_MAX};
    for (int i = 0; i < 40; ++i)
        divisors.push_back(static_cast<int64_t>(rng()) >> (rng() % 62));
    for (int64_t d : divisors) {
        if (d == 0) continue;
        const RasterDivider divide(d);
        std::vector<int64_t> numerators = {0, 1, -1, d, -d, d - 1, 1 - d, INT64_MAX, INT64_MIN + 1};
        if (d < INT64_MAX) numerators.push_back(d + 1);
        for (int i = 0; i < 200; ++i)
            numerators.push_back(static_cast<int64_t>(rng()) >> (rng() % 63));
        for (int64_t n : numerators)
            ASSERT_EQ(divide.Divide(n), n / d) << n << " / " << d;
    }
}

TEST(DividerTest, QuotientsOfByteBlendsEqualIntegerDivision) {
    // Every numerator of a blend of bytes, 0 .. 255 d, divides exactly as '/' does, for divisors
    // across the whole range (the determinants of small and of large scalings), at the bounds
    // where a quotient steps and at random; so does the short divider for those below 2^23.
    std::mt19937_64 rng(43);
    std::vector<int64_t> divisors = {2,
                                     3,
                                     7,
                                     255,
                                     16383,
                                     16385,
                                     (int64_t{1} << 23) - 1,
                                     268435455,
                                     268435457,
                                     0x7FFFFFFF,
                                     (int64_t{1} << 40) + 1,
                                     (int64_t{1} << 54) - 1};
    for (int i = 0; i < 60; ++i)
        divisors.push_back(2 + static_cast<int64_t>(rng() >> (11 + rng() % 52)));
    for (int64_t d : divisors) {
        RasterByteDivider divide;
        ASSERT_TRUE(divide.Make(d)) << d;
        std::vector<int64_t> numerators = {0, 1, d - 1, d, d + 1, 255 * d, 255 * d - 1};
        for (int i = 0; i < 300; ++i) {
            const int64_t q = static_cast<int64_t>(rng() % 256), r = static_cast<int64_t>(rng() % d);
            numerators.push_back(i % 3 ? q * d + r : q * d + (i % 2 ? d - 1 : 0));
        }
        RasterSmallByteDivider small;
        const bool fits = small.Make(d);
        EXPECT_EQ(fits, d < int64_t{1} << 23) << d;
        for (int64_t n : numerators)
            if (n >= 0 && n <= 255 * d) {
                ASSERT_EQ(divide(n), n / d) << n << " / " << d;
                if (fits) ASSERT_EQ(small(static_cast<uint32_t>(n)), n / d) << n << " / " << d;
            }
    }
    RasterByteDivider outside;
    for (int64_t d : {int64_t{-5}, int64_t{0}, int64_t{1}, int64_t{1} << 54})
        EXPECT_FALSE(outside.Make(d)) << d;
    RasterSmallByteDivider small;
    for (int64_t d : {int64_t{-5}, int64_t{0}, int64_t{1}, int64_t{1} << 23})
        EXPECT_FALSE(small.Make(d)) << d;
}

} // namespace
