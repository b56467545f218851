// Resample and Rotate by pixel centres, against a nearest-neighbour reference of the test's own:
// every pixel of a source carries its own coordinates as its colour, so each pixel of a result
// tells which source pixel it took, and the reference says which one lies under its centre.
#include "ripgeom.h"
#include "ripfile.h"
#include "ripimage.h"

#include "raster_test.h"
#include "ripptr.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>

namespace {

using RipGeometry = RasterTest;

// RGB pixels naming their place: red the low byte of x, green the low byte of y, blue the high
// bits of both over 0x40 (never white, which a turn leaves uncovered).
RipPtr Coordinates(int width, int height) {
    RipPtr image(RasterImageCreate(RIMG_RGB24, width, height, 0, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = RasterImagePixelAddress(image.get(), x, y);
            p[0] = static_cast<uint8_t>(0x40 | (x >> 8) | (y >> 8) << 3);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x);
        }
    return image;
}

struct Place {
    int x = -1, y = -1; // -1: white, no source pixel
};

Place PlaceAt(const RasterImage* image, int x, int y) {
    const uint8_t* p = RasterImagePixelAddress(image, x, y);
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) return {};
    return {p[2] | (p[0] & 7) << 8, p[1] | (p[0] >> 3 & 7) << 8};
}

// The source index along one axis of a scale from `from` to `to` pixels whose span holds the centre
// of destination index j: i / from <= (j + 1/2) / to < (i + 1) / from, found by search.
int ScaledIndex(int j, int from, int to) {
    for (int i = 0; i < from; ++i)
        if (int64_t{2} * i * to <= (2 * int64_t{j} + 1) * from &&
            (2 * int64_t{j} + 1) * from < int64_t{2} * (i + 1) * to)
            return i;
    return -1;
}

TEST_F(RipGeometry, ResampleTakesThePixelUnderEachCentre) {
    struct Case {
        int w, h, toW, toH;
    } cases[] = {{320, 240, 200, 150}, {8, 6, 16, 12}, {5, 3, 13, 7},
                 {10, 1, 4, 1},        {7, 9, 7, 9},   {300, 2, 299, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.toW) + "x" +
                     std::to_string(c.toH));
        RipPtr source = Coordinates(c.w, c.h);
        RipPtr result(RipResampleImage(source.get(), c.toW, c.toH, 0.0, 1));
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->width, c.toW);
        ASSERT_EQ(result->height, c.toH);
        int wrong = 0;
        for (int y = 0; y < c.toH; ++y)
            for (int x = 0; x < c.toW; ++x) {
                const Place p = PlaceAt(result.get(), x, y);
                wrong += p.x != ScaledIndex(x, c.w, c.toW) || p.y != ScaledIndex(y, c.h, c.toH);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The source pixel under the centre of destination pixel (x, y) of a canvas w2 x h2 holding a
// w x h source turned counter-clockwise by `degrees`, the centres on each other; -1 outside.
// `tie` is set when the centre falls within a hair of a source pixel's edge, where rounding may
// pick either neighbour.
Place Reference(int x, int y, int w, int h, int w2, int h2, int degrees, bool* tie) {
    const long double a = degrees * std::numbers::pi_v<long double> / 180;
    const long double px = x + 0.5L - w2 / 2.0L, py = y + 0.5L - h2 / 2.0L;
    // Turning the point back by the angle lands on the source.
    const long double u = px * std::cos(a) + py * std::sin(a) + w / 2.0L;
    const long double v = -px * std::sin(a) + py * std::cos(a) + h / 2.0L;
    auto onEdge = [](long double t) { return std::fabs(t - std::round(t)) < 1e-7L; };
    *tie = onEdge(u) || onEdge(v);
    if (u < 0 || v < 0 || u >= w || v >= h) return {};
    return {static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v))};
}

TEST_F(RipGeometry, RotateTakesThePixelUnderEachCentreOnACanvasThatHoldsTheTurn) {
    struct Case {
        int w, h, degrees, canvasW, canvasH;
    } cases[] = {
        {320, 240, 30, 398, 368}, // the canvas Pillow's rotate makes as well
        {320, 240, 90, 240, 320}, {320, 240, 180, 320, 240}, {320, 240, -90, 240, 320},
        {7, 5, 270, 5, 7},        {7, 5, 45, 9, 9},          {64, 17, 333, 65, 45},
        {3, 2, 90, 2, 3},         {131, 70, 90, 70, 131},    {131, 70, 270, 70, 131},
        {131, 70, 180, 131, 70},  {1, 97, 90, 97, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " by " + std::to_string(c.degrees));
        RipPtr source = Coordinates(c.w, c.h);
        RipPtr result(RipRotateImage(source.get(), c.degrees));
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->width, c.canvasW);
        ASSERT_EQ(result->height, c.canvasH);
        const int degrees = c.degrees < 0 ? c.degrees + 360 : c.degrees;
        int wrong = 0, ties = 0;
        for (int y = 0; y < c.canvasH; ++y)
            for (int x = 0; x < c.canvasW; ++x) {
                bool tie = false;
                const Place want = Reference(x, y, c.w, c.h, c.canvasW, c.canvasH, degrees, &tie);
                const Place got = PlaceAt(result.get(), x, y);
                if (got.x == want.x && got.y == want.y) continue;
                if (tie && (want.x < 0 || got.x < 0 ||
                            (std::abs(got.x - want.x) <= 1 && std::abs(got.y - want.y) <= 1))) {
                    ++ties;
                    continue;
                }
                ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        if (degrees % 90 == 0) EXPECT_EQ(ties, 0) << "quarter turns move whole pixels";
    }
}

// Every kind is sampled as its RGB copy is: the same source pixel under each centre; the bytes
// past each row's pixels stay zero.
TEST_F(RipGeometry, EachKindSamplesAsItsColours) {
    const struct Step {
        const char* name;
        int degrees; // -1: resample to 50 x 17
    } steps[] = {{"resampled", -1},
                 {"rotated 30", 30},
                 {"rotated 90", 90},
                 {"rotated 180", 180},
                 {"rotated 270", 270}};
    for (int kind : {RIMG_GREY8, RIMG_BITS1, RIMG_STD236, RIMG_STD16, RIMG_CMYK32})
        for (const auto& [w, h] : {std::pair{37, 23}, std::pair{133, 70}}) {
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(w) + "x" + std::to_string(h));
            RipPtr source(RasterImageCreate(kind, w, h, 0, 0));
            ASSERT_NE(source, nullptr);
            for (uint32_t i = 0; i < source->pixelBytes; ++i)
                source->pixels[i] = static_cast<uint8_t>(i * 73 + (i >> 5));
            RipPtr rgb(RasterImageToRgbCopy(source.get()));
            for (const Step& step : steps) {
                SCOPED_TRACE(step.name);
                const auto apply = [&](RasterImage* image) {
                    return step.degrees < 0 ? RipResampleImage(image, 50, 17, 0.0, 1)
                                            : RipRotateImage(image, step.degrees);
                };
                RipPtr a(apply(source.get())), b(apply(rgb.get()));
                ASSERT_NE(a, nullptr);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(a->type, source->type);
                EXPECT_EQ(a->bitsPerPixel, source->bitsPerPixel);
                RipPtr seen(RasterImageToRgbCopy(a.get()));
                ASSERT_EQ(seen->width, b->width);
                ASSERT_EQ(seen->height, b->height);
                int differ = 0, padded = 0;
                for (int y = 0; y < b->height; ++y)
                    differ += std::memcmp(RasterImagePixelAddress(seen.get(), 0, y),
                                          RasterImagePixelAddress(b.get(), 0, y),
                                          static_cast<size_t>(b->width) * 3) != 0;
                const size_t used = (static_cast<size_t>(a->width) * a->bitsPerPixel + 7) / 8;
                for (int y = 0; y < a->height; ++y)
                    for (size_t i = used; i < static_cast<size_t>(a->stride); ++i)
                        padded += a->pixels[static_cast<size_t>(y) * a->stride + i] != 0;
                EXPECT_EQ(differ, 0);
                EXPECT_EQ(padded, 0);
            }
        }
}

} // namespace
