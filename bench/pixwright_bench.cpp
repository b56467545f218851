// pixwright's heaviest image commands on an 8000 x 8000 RGB image against Pillow doing the same in
// a child process (/usr/bin/python3), which times its own work alone: rotate by 90 degrees
// (Image.transpose), resample to 50 % smoothly (resize with BILINEAR) and convert to 256 colours
// with error diffusion (quantize with Floyd-Steinberg). Both sides start from the same pixels,
// handed to Pillow as a raw file that it reads before its clock starts.
#include "ripfile.h"
#include "ripimage.h"

#include "rconvert.h"
#include "optpal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int kSide = 8000;

// Smooth shading, a soft blob and sensor noise: a photograph's range of colours.
RasterImage* Photograph() {
    RasterImage* image = RasterImageCreate(RIMG_RGB24, kSide, kSide, 11811024, 11811024);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> noise(-8, 8);
    for (int y = 0; y < kSide; ++y) {
        const double v = y / double(kSide);
        for (int x = 0; x < kSide; ++x) {
            const double u = x / double(kSide);
            const double blob = 1.0 / (1.0 + ((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6)) * 30.0);
            const double sky = 0.5 + 0.5 * std::sin(6.0 * u + 2.0 * v);
            const double channel[3] = {180 * v + 60 * blob, 120 * sky + 100 * blob, 220 * (1 - v) * sky + 30};
            uint8_t* p = RasterImagePixelAddress(image, x, y);
            for (int c = 0; c < 3; ++c) {
                const double value = channel[c] + noise(rng);
                p[c] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    }
    return image;
}

struct Shared {
    RasterImage* image = Photograph();
    std::string raw; // the same pixels, top row first, red, green, blue
    Shared() {
        raw = (std::filesystem::temp_directory_path() /
               ("pixwright-bench-" + std::to_string(getpid()) + ".rgb"))
                  .string();
        std::ofstream out(raw, std::ios::binary);
        std::vector<char> row(static_cast<size_t>(kSide) * 3);
        for (int y = kSide - 1; y >= 0; --y) {
            const uint8_t* p = RasterImagePixelAddress(image, 0, y);
            for (int x = 0; x < kSide; ++x) {
                row[3 * x] = static_cast<char>(p[3 * x + 2]);
                row[3 * x + 1] = static_cast<char>(p[3 * x + 1]);
                row[3 * x + 2] = static_cast<char>(p[3 * x]);
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
    ~Shared() {
        RasterImageFree(image);
        std::filesystem::remove(raw);
    }
};

Shared& Images() {
    static Shared shared;
    return shared;
}

// Pillow's seconds for one operation, or a negative value when it cannot run.
double PillowSeconds(const char* operation) {
    const std::string script = "import sys, time\n"
                               "from PIL import Image\n"
                               "im = Image.frombytes('RGB', (" +
                               std::to_string(kSide) + ", " + std::to_string(kSide) +
                               "), open(sys.argv[1], 'rb').read())\n" + "t = time.perf_counter()\n" +
                               operation +
                               "\n"
                               "print(time.perf_counter() - t)\n";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + Images().raw;
    FILE* child = popen(command.c_str(), "r");
    if (!child) return -1;
    double seconds = -1;
    if (std::fscanf(child, "%lf", &seconds) != 1) seconds = -1;
    pclose(child);
    return seconds;
}

void Pillow(benchmark::State& state, const char* operation) {
    for (auto _ : state) {
        const double seconds = PillowSeconds(operation);
        if (seconds < 0) {
            state.SkipWithError("Pillow did not run (python3-pil)");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void Ours(benchmark::State& state, RasterImage* (*operation)(RasterImage*)) {
    RasterImage* image = Images().image;
    for (auto _ : state) {
        RasterImage* result = operation(image);
        if (!result) {
            state.SkipWithError("the operation failed");
            return;
        }
        state.PauseTiming();
        RipImageFree(result);
        state.ResumeTiming();
    }
}

RasterImage* Rotate90(RasterImage* image) {
    return RipRotateImage(image, 90);
}

RasterImage* HalfSmooth(RasterImage* image) {
    return RipResampleImage(image, kSide / 2, kSide / 2, 0.0, 2);
}

// The Convert to 256 Colors path with error diffusion in place of the command's ordered dither.
RasterImage* To256Diffused(RasterImage* image) {
    DrawContext* context = DrawContextCreate();
    DrawContextSetDither(context, DITHER_DIFFUSION);
    RasterPalette* palette = RasterOptimizedPalette(image, 1, 256);
    RasterImage* result = nullptr;
    if (palette && RasterPaletteAttachInverseMap(palette, 1))
        result =
            RasterImageCreateIndexed(palette, kSide, kSide, 8, 1, image->xResolution, image->yResolution);
    if (result) {
        result->flags &= ~kImageForeignPalette;
        if (!RasterConvert(context, result, 0, 0, image, 0, 0, kSide, kSide)) {
            RipImageFree(result);
            result = nullptr;
        }
    } else {
        RasterPaletteFree(palette);
    }
    DrawContextFree(context);
    return result;
}

} // namespace

BENCHMARK_CAPTURE(Ours, Rotate90, Rotate90)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Pillow, Rotate90, "im.transpose(Image.Transpose.ROTATE_90)")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(Ours, Resample50Smooth, HalfSmooth)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Pillow, Resample50Smooth, "im.resize((4000, 4000), Image.Resampling.BILINEAR)")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(Ours, To256Diffusion, To256Diffused)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Pillow, To256Diffusion, "im.quantize(256, dither=Image.Dither.FLOYDSTEINBERG)")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

BENCHMARK_MAIN();
