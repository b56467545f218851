// Image-type conversion: a 2048 x 2048 photograph-like RGB image into the standard 236 colours
// by error diffusion and into a 1-bit image by the ordered matrix, through RasterConvert's row
// converters and through a plain per-pixel loop of the same algorithm (pixels read and written
// one at a time through the single-pixel functions). Items are pixels: read megapixels per
// second from items_per_second. Each loop's output is checked against the converter's once.
#include "rconvert.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 2048;

// Smooth shading, a few soft blobs and sensor noise.
RasterImage* Photograph() {
    // The image comes back owned by the caller. Images stores it and frees it in its destructor.
    RasterImage* image = RasterImageCreate(RIMG_RGB24, kSide, kSide, 0, 0);
    // The fixed seed makes successive runs convert the same noisy picture, so their timings stay
    // comparable.
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double u = x / double(kSide), v = y / double(kSide);
            const double blob = std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6)) * 18.0);
            const double sky = 0.5 + 0.5 * std::sin(6.0 * u + 2.0 * v);
            double channel[3] = {180 * v + 60 * blob, 120 * sky + 100 * blob, 220 * (1 - v) * sky + 30};
            uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->stride + 3 * x;
            for (int c = 0; c < 3; ++c) {
                const double value = channel[c] + noise(rng);
                // The clamp has to come before the cast, because converting a double outside
                // 0..255 to uint8_t is undefined. At v = 0, far from the blob, channel 0 is close
                // to 0, so noise of -5 would otherwise give a negative value.
                p[c] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    return image;
}

// Owns the three images through raw pointers and frees them in the destructor, so a copy of this
// struct would free them twice. Shared() therefore hands out a reference.
struct Images {
    RasterImage* source = Photograph();
    RasterImage* std236 = RasterImageCreate(RIMG_STD236, kSide, kSide, 0, 0);
    RasterImage* bits = RasterImageCreate(RIMG_BITS1, kSide, kSide, 0, 0);
    ~Images() {
        RasterImageFree(source);
        RasterImageFree(std236);
        RasterImageFree(bits);
    }
};

// The images are built on the first call and live until exit. main reaches this through CheckSame
// before the benchmarks start, so the cost of Photograph stays out of the timings.
Images& Shared() {
    static Images images;
    return images;
}

// Runs one whole conversion with a context made and freed inside the call, so that setup counts
// towards the measured time. Callers pass mode 2 with a 236-colour destination and mode 3 with a
// 1-bit one.
int Convert(int mode, RasterImage* destination) {
    DrawContext* context = DrawContextCreate();
    DrawContextSetDither(context, mode);
    const int done = RasterConvert(context, destination, 0, 0, Shared().source, 0, 0, kSide, kSide);
    DrawContextFree(context);
    return done;
}

// The gathered Floyd-Steinberg diffusion into the 236 colours, pixel by pixel.
void DiffusePerPixel(RasterImage* destination) {
    const RasterImage* source = Shared().source;
    RasterPalette* palette = destination->palette;
    // Holds the previous row's errors in three lanes, one per channel, with lane ch starting at ch
    // * stride. Within a lane, entry i + 1 belongs to column i, and entry 0 holds the error the
    // row started with.
    std::vector<int> line(3 * (kSide + 1) + 12, 0);
    const int stride = kSide + 1;
    // Maps 0..255 to the cube levels 0..5: 42 gives 0, 43 gives 1 and 255 gives 5.
    auto level = [](int v) { return v / 43; };
    // Processes one row. On entry e is the error to the left of column 0; on return it is the
    // error of the last column. With write false the row just leaves its errors in line.
    auto step = [&](int y, int e[3], bool write) {
        for (int x = 0; x < kSide; ++x) {
            ColorRecord c;
            RasterGetPixel(&c, source, x, y);
            int value[3];
            for (int ch = 0; ch < 3; ++ch) {
                int* t = line.data() + ch * stride;
                // At the last column x + 2 equals stride, which would be the first entry of the
                // next channel's lane, so the missing neighbour counts as 0.
                const int ahead = x + 2 < stride ? t[x + 2] : 0;
                // Gathers 7/16 of the left error, 1/16 from above left, 5/16 from above and 3/16
                // from above right. A sample of 100 with a left error of 8 and no others gives
                // (1600 + 56) / 16 = 103.
                int v = (16 * c.value[ch] + 7 * e[ch] + t[x] + 5 * t[x + 1] + 3 * ahead) / 16;
                // Stores the left neighbour's error, not this pixel's, and does so after t[x] was
                // read. Entries from x + 1 on still belong to the row above when the next column
                // needs them.
                t[x] = e[ch];
                value[ch] = v < 0 ? 0 : v > 255 ? 255 : v;
            }
            // Equal channels go to the palette's grey search, other colours to the 6 x 6 x 6 cube.
            // Channel 0 is blue and channel 2 red, so blue 100, green 50, red 200 gives 36 * 4 + 6
            // * 1 + 2 = 152.
            const int index = value[0] == value[1] && value[1] == value[2]
                                  ? StdPaletteNearestGrey(palette, value[0])
                                  : 36 * level(value[2]) + 6 * level(value[1]) + level(value[0]);
            uint8_t r, g, b;
            RasterPaletteGetEntry(palette, &r, &g, &b, index);
            // The error is taken from the clamped value, so whatever the clamp cut off is not
            // passed on to the neighbours.
            e[0] = value[0] - b, e[1] = value[1] - g, e[2] = value[2] - r;
            if (write) {
                ColorRecord out{};
                ClrMake(&out, kModelGrey, index);
                RasterSetPixel8(destination, x, y, &out, 255, 1, 0);
            }
        }
        // The loop writes a pixel's error one column late, so the last one is still in e. The next
        // row reads it from this entry as the error above its last column.
        for (int ch = 0; ch < 3; ++ch)
            line[ch * stride + kSide] = e[ch];
    };
    int e[3] = {0, 0, 0};
    // A dry pass over row 0 fills line with that row's own errors, so the real first row has
    // something above it to gather from.
    step(0, e, false);
    for (int y = 0; y < kSide; ++y) {
        ColorRecord c;
        RasterGetPixel(&c, source, 0, y);
        const int cube = 36 * level(c.value[2]) + 6 * level(c.value[1]) + level(c.value[0]);
        uint8_t r, g, b;
        RasterPaletteGetEntry(palette, &r, &g, &b, cube);
        // The left error is set afresh for each row from its first source pixel against the cube
        // colour, even where that pixel is grey. Nothing carries over from the right end of the
        // row before.
        e[0] = c.value[0] - b, e[1] = c.value[1] - g, e[2] = c.value[2] - r;
        step(y, e, true);
    }
}

// The ordered matrix against each pixel's 6 G + 3 R + B, pixel by pixel.
void OrderedPerPixel(RasterImage* destination) {
    const ColorRecord white = [] {
        ColorRecord c{};
        ClrMake(&c, kModelBlackWhite, 1);
        return c;
    }();
    const ColorRecord black = [] {
        ColorRecord c{};
        ClrMake(&c, kModelBlackWhite, 0);
        return c;
    }();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            ColorRecord c;
            RasterGetPixel(&c, Shared().source, x, y);
            const int y10 = 6 * c.value[1] + 3 * c.value[2] + c.value[0];
            // y10 runs from 0 to 2550. A grey of 128 gives 1280, so it is set where the matrix
            // entry is 31 (1240) but not where it is 32, as the comparison is strict.
            const bool set = 40 * kDitherMatrix[y % 8][x % 8] < y10;
            RasterSetPixel1(destination, x, y, set ? &white : &black, 255, 1, 0);
        }
}

// Both ways give the same pixels.
void CheckSame(int mode, void (*perPixel)(RasterImage*), int type) {
    RasterImage* a = RasterImageCreate(type, kSide, kSide, 0, 0);
    RasterImage* b = RasterImageCreate(type, kSide, kSide, 0, 0);
    // Both images start from the same fill because the comparison below covers the whole pixel
    // block, not just the bytes a conversion writes.
    RasterImageFill(a, 0);
    RasterImageFill(b, 0);
    Convert(mode, a);
    perPixel(b);
    if (std::memcmp(a->pixels, b->pixels, a->pixelBytes) != 0) {
        std::fprintf(stderr, "the per-pixel loop of mode %d differs from the converter\n", mode);
        // This runs ahead of the benchmarks, so a mismatch ends the program before a timing is
        // printed.
        std::abort();
    }
    RasterImageFree(a);
    RasterImageFree(b);
}

void BM_ConvertRgbToStd236Diffusion(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Convert(2, Shared().std236));
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
void BM_PerPixelRgbToStd236Diffusion(benchmark::State& state) {
    for (auto _ : state)
        DiffusePerPixel(Shared().std236);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
void BM_ConvertRgbToBitsOrdered(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Convert(3, Shared().bits));
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
void BM_PerPixelRgbToBitsOrdered(benchmark::State& state) {
    for (auto _ : state)
        OrderedPerPixel(Shared().bits);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(BM_ConvertRgbToStd236Diffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerPixelRgbToStd236Diffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRgbToBitsOrdered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerPixelRgbToBitsOrdered)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The mode, the loop and the image type must agree with what the matching pair of benchmarks
    // uses, or the check vouches for something other than what is timed.
    CheckSame(2, DiffusePerPixel, RIMG_STD236);
    CheckSame(3, OrderedPerPixel, RIMG_BITS1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
