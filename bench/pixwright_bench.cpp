// pixwright's heaviest image commands against Pillow doing the same in a child process
// (/usr/bin/python3), which times its own work alone. On an 8000 x 8000 RGB image: rotate by 90
// degrees (Image.transpose), resample to 50 % smoothly (resize with BILINEAR) and convert to 256
// colours with error diffusion (quantize with Floyd-Steinberg). On 100, 500 and 1000 pixel squares:
// 256 colours chosen by octree against Pillow's fast octree and by median cut against its median
// cut, each mapping the pixels to its colours without dithering; rotate by 90 degrees on 100 to 1000
// pixel squares, every call counted on both sides. Both sides start from the same
// pixels, handed to Pillow as a raw file that it reads before its clock starts.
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
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int kSide = 8000;

// Smooth shading, a soft blob and sensor noise: a photograph's range of colours.
RasterImage* Photograph(int side) {
    RasterImage* image = RasterImageCreate(RIMG_RGB24, side, side, 11811024, 11811024);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> noise(-8, 8);
    for (int y = 0; y < side; ++y) {
        const double v = y / double(side);
        for (int x = 0; x < side; ++x) {
            const double u = x / double(side);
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

// An image of a side and the same pixels in a raw file for Pillow.
struct Sample {
    int side;
    RasterImage* image;
    std::string raw; // top row first, red, green, blue
    explicit Sample(int n) : side(n), image(Photograph(n)) {
        raw = (std::filesystem::temp_directory_path() /
               ("pixwright-bench-" + std::to_string(getpid()) + "-" + std::to_string(side) + ".rgb"))
                  .string();
        std::ofstream out(raw, std::ios::binary);
        std::vector<char> row(static_cast<size_t>(side) * 3);
        for (int y = side - 1; y >= 0; --y) {
            const uint8_t* p = RasterImagePixelAddress(image, 0, y);
            for (int x = 0; x < side; ++x) {
                row[3 * x] = static_cast<char>(p[3 * x + 2]);
                row[3 * x + 1] = static_cast<char>(p[3 * x + 1]);
                row[3 * x + 2] = static_cast<char>(p[3 * x]);
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
    ~Sample() {
        RasterImageFree(image);
        std::filesystem::remove(raw);
    }
};

const Sample& Images(int side = kSide) {
    static std::map<int, std::unique_ptr<Sample>> samples;
    std::unique_ptr<Sample>& sample = samples[side];
    if (!sample) sample = std::make_unique<Sample>(side);
    return *sample;
}

// Pillow's seconds for one operation in one process: the best of `calls` (a first call carries
// one-time costs that our side, timed warm, does not), or with `mean` the mean of them all, the
// first counted; a negative value when it cannot run.
double PillowSeconds(const char* operation, int side = kSide, int calls = 1, bool mean = false) {
    const std::string script = "import sys, time\n"
                               "from PIL import Image\n"
                               "im = Image.frombytes('RGB', (" +
                               std::to_string(side) + ", " + std::to_string(side) +
                               "), open(sys.argv[1], 'rb').read())\n"
                               "best = None\n"
                               "total = 0\n"
                               "for _ in range(" +
                               std::to_string(calls) +
                               "):\n"
                               "    t = time.process_time()\n"
                               "    " +
                               operation +
                               "\n"
                               "    s = time.process_time() - t\n"
                               "    best = s if best is None else min(best, s)\n"
                               "    total += s\n"
                               "print(" +
                               (mean ? "total / " + std::to_string(calls) : std::string("best")) + ")\n";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + Images(side).raw;
    FILE* child = popen(command.c_str(), "r");
    if (!child) return -1;
    double seconds = -1;
    if (std::fscanf(child, "%lf", &seconds) != 1) seconds = -1;
    pclose(child);
    return seconds;
}

void Pillow(benchmark::State& state, const char* operation, int side = kSide, int calls = 1,
            bool mean = false) {
    for (auto _ : state) {
        const double seconds = PillowSeconds(operation, side, calls, mean);
        if (seconds < 0) {
            state.SkipWithError("Pillow did not run (python3-pil)");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// A 32-bit FNV-1a hash of an 8-bit indexed image's palette and pixel rows, shown in the label:
// two builds that quantise alike show the same figure.
uint32_t IndexedHash(const RasterImage* image) {
    uint32_t hash = 2166136261u;
    const auto add = [&](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            hash = (hash ^ p[i]) * 16777619u;
    };
    add(image->palette->entries, static_cast<size_t>(image->palette->count) * 3);
    for (int y = 0; y < image->height; ++y)
        add(image->pixels + static_cast<size_t>(y) * image->stride, static_cast<size_t>(image->width));
    return hash;
}

void Ours(benchmark::State& state, RasterImage* (*operation)(RasterImage*), int side = kSide) {
    RasterImage* image = Images(side).image;
    bool hashed = false;
    for (auto _ : state) {
        RasterImage* result = operation(image);
        if (!result) {
            state.SkipWithError("the operation failed");
            return;
        }
        state.PauseTiming();
        if (!hashed && result->palette && result->bitsPerPixel == 8) {
            char label[32];
            std::snprintf(label, sizeof label, "hash %08x", IndexedHash(result));
            state.SetLabel(label);
            hashed = true;
        }
        RipImageFree(result);
        state.ResumeTiming();
    }
}

RasterImage* Rotate90(RasterImage* image) {
    return RipRotateImage(image, 90);
}

// A 32-bit FNV-1a hash of an image's pixel rows (the bytes past each row's pixels too).
uint32_t PixelHash(const RasterImage* image) {
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < image->pixelBytes; ++i)
        hash = (hash ^ image->pixels[i]) * 16777619u;
    return hash;
}

// Rotations of small squares, each call a new image freed at once, every call timed (the first
// in the process too) against the mean of as many calls in Pillow's process, its first counted.
constexpr int kTurnCalls = 20;

void OursTurn(benchmark::State& state, int side) {
    RasterImage* image = Images(side).image;
    uint32_t hash = 0;
    for (auto _ : state) {
        RasterImage* result = Rotate90(image);
        if (!result) {
            state.SkipWithError("the operation failed");
            return;
        }
        if (!hash) hash = PixelHash(result);
        RipImageFree(result);
    }
    char label[32];
    std::snprintf(label, sizeof label, "hash %08x", hash);
    state.SetLabel(label);
}

void RegisterTurns() {
    for (int side : {100, 200, 300, 500, 1000}) {
        const std::string name = "Rotate90_" + std::to_string(side);
        benchmark::RegisterBenchmark(("Ours/" + name).c_str(), OursTurn, side)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(kTurnCalls)
            ->Repetitions(5)
            ->ReportAggregatesOnly();
        benchmark::RegisterBenchmark(("Pillow/" + name).c_str(), Pillow,
                                     "im.transpose(Image.Transpose.ROTATE_90)", side, kTurnCalls, true)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly();
    }
}

RasterImage* HalfSmooth(RasterImage* image) {
    return RipResampleImage(image, kSide / 2, kSide / 2, 0.0, 2);
}

// 256 colours chosen by a method, the pixels mapped to them with a dither.
RasterImage* To256(RasterImage* image, int method, int dither) {
    DrawContext* context = DrawContextCreate();
    DrawContextSetDither(context, dither);
    RasterPalette* palette = RasterOptimizedPalette(image, method, 256);
    RasterImage* result = nullptr;
    if (palette && RasterPaletteAttachInverseMap(palette, 1))
        result = RasterImageCreateIndexed(palette, image->width, image->height, 8, 1, image->xResolution,
                                          image->yResolution);
    if (result) {
        result->flags &= ~kImageForeignPalette;
        if (!RasterConvert(context, result, 0, 0, image, 0, 0, image->width, image->height)) {
            RipImageFree(result);
            result = nullptr;
        }
    } else {
        RasterPaletteFree(palette);
    }
    DrawContextFree(context);
    return result;
}

// The Convert to 256 Colors path with error diffusion in place of the command's ordered dither.
RasterImage* To256Diffused(RasterImage* image) {
    return To256(image, kPaletteOctree, DITHER_DIFFUSION);
}

// Pillow's quantizers map to their colours without dithering.
RasterImage* Octree256(RasterImage* image) {
    return To256(image, kPaletteOctree, DITHER_NEAREST);
}

RasterImage* MedianCut256(RasterImage* image) {
    return To256(image, kPaletteMedianCut, DITHER_NEAREST);
}

// The quantizers at each side, ours beside Pillow's.
void RegisterQuantizers() {
    const struct {
        const char* name;
        RasterImage* (*ours)(RasterImage*);
        const char* pillow;
    } methods[] = {
        {"Octree256", Octree256, "im.quantize(256, method=Image.Quantize.FASTOCTREE)"},
        {"MedianCut256", MedianCut256, "im.quantize(256, method=Image.Quantize.MEDIANCUT)"},
    };
    for (int side : {100, 500, 1000})
        for (const auto& m : methods) {
            const std::string name = std::string(m.name) + "_" + std::to_string(side);
            benchmark::RegisterBenchmark(("Ours/" + name).c_str(), Ours, m.ours, side)
                ->Unit(benchmark::kMillisecond);
            // The small squares take Pillow's best of five calls; the 8000 x 8000 operations one.
            benchmark::RegisterBenchmark(("Pillow/" + name).c_str(), Pillow, m.pillow, side, 5, false)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(5);
        }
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

int main(int argc, char** argv) {
    RegisterQuantizers();
    RegisterTurns();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
