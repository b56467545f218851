// Drawing a large RGB image into a window of a 32-bit screen (the band drawer and GDI's transfer
// onto the virtual screen) against pixman compositing the same image into a 32-bit buffer of the
// same size: at 1:1, enlarged 3:2 and reduced 1:2, nearest-pixel scaling on both sides. Ratios:
// our time over pixman's.
#include "rdisplay.h"

#include "win32/gdi_standin.h"
#include "win32/win32.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Both sides divide evenly by 2 and 3, so the scaled cases have exact sizes: 1280 x 800 for the
// enlarged source and 960 x 600 for the reduced window.
constexpr int kWidth = 1920;
constexpr int kHeight = 1200;

struct Scene {
    ScreenInfo* screen = nullptr;
    HWND window = nullptr;
    RasterImage* image = nullptr;
    std::vector<uint8_t> topDown; // the image's rows top row first, for pixman
    std::vector<uint32_t> buffer; // pixman's destination
};

Scene& TheScene() {
    // The lambda runs once, on the first call. CheckSame makes that call before the benchmarks
    // start, so building the scene is not timed.
    static Scene scene = [] {
        Scene s;
        standin::DisplayProfile profile;
        profile.width = kWidth;
        profile.height = kHeight;
        profile.bitsPerPixel = 32;
        // The 32-bit profile is put in place before the screen info and the window are created.
        // Keep this order, so that both are made with it in force.
        standin::SetDisplayProfile(profile);
        s.screen = ScreenInfoCreate();
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "RasterDisplayBench";
        RegisterClassA(&wc);
        // A popup without a frame at 0,0 makes client and screen coordinates coincide. CheckSame
        // relies on this when it compares ScreenPixel(x, y) with the buffer at the same x and y.
        s.window = CreateWindowExA(0, "RasterDisplayBench", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                   nullptr, nullptr, nullptr, nullptr);
        s.image = RasterImageCreate(RIMG_RGB24, kWidth, kHeight, 0, 0);
        // A photograph-like picture: smooth ramps with noise.
        std::mt19937 rng(11);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = RasterImagePixelAddress(s.image, x, y);
                // One noise value from -8 to 8 is shared by the three channels, and the clamps
                // keep the sums within a byte at the ends of the ramps.
                const int noise = static_cast<int>(rng() % 17) - 8;
                p[0] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
                p[1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
                p[2] = static_cast<uint8_t>(std::clamp((x + y) * 255 / (kWidth + kHeight) + noise, 0, 255));
            }
        s.topDown.resize(static_cast<size_t>(s.image->stride) * kHeight);
        // The image keeps its bottom row first while pixman expects the top row first, so row 0
        // here is copied from stored row 1199.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(s.topDown.data() + static_cast<size_t>(y) * s.image->stride,
                        s.image->pixels + static_cast<size_t>(kHeight - 1 - y) * s.image->stride,
                        static_cast<size_t>(s.image->stride));
        s.buffer.resize(static_cast<size_t>(kWidth) * kHeight);
        return s;
    }();
    return scene;
}

// Window rectangle and source rectangle (null: the whole image) of each case.
struct Case {
    // Edges are inclusive: a width is right - left + 1.
    RasterRect window;
    // Rows count upwards here, so top is the larger number: 799 down to 0 makes 800 rows.
    RasterRect source;
    // When set, source is not read: DrawOurs passes null and DrawPixman takes the full image size.
    bool whole;
};

// The benchmark arguments are indexes into this table, so its order must stay in step with the
// Arg() lists.
const Case kCases[] = {
    {{0, 0, kWidth - 1, kHeight - 1}, {}, true},                                               // 1:1
    {{0, 0, kWidth - 1, kHeight - 1}, {0, 2 * kHeight / 3 - 1, 2 * kWidth / 3 - 1, 0}, false}, // 3:2
    {{0, 0, kWidth / 2 - 1, kHeight / 2 - 1}, {}, true},                                       // 1:2
};

// Getting and releasing the DC is part of the measured time. CheckSame takes a result of 0 as
// failure.
int DrawOurs(const Case& c) {
    Scene& s = TheScene();
    HDC dc = GetDC(s.window);
    const int result = RasterDrawToWindow(s.screen, dc, s.image, &c.window, c.whole ? nullptr : &c.source);
    ReleaseDC(s.window, dc);
    return result;
}

void DrawPixman(const Case& c) {
    Scene& s = TheScene();
    // pixman works directly on the vectors' memory and does not own it, so the unref calls below
    // free just the image headers. The stride is given in bytes.
    pixman_image_t* src = pixman_image_create_bits(
        PIXMAN_r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(s.topDown.data()), s.image->stride);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, s.buffer.data(), kWidth * 4);
    const int w = c.window.right - c.window.left + 1, h = c.window.bottom - c.window.top + 1;
    const int sw = c.whole ? kWidth : c.source.right - c.source.left + 1;
    const int sh = c.whole ? kHeight : c.source.top - c.source.bottom + 1;
    // At 1:1 no transform is set, which leaves pixman free to take its plain copy path.
    if (sw != w || sh != h) {
        pixman_transform_t t;
        // The transform maps destination to source, so the factor is source over destination in
        // 16.16 fixed point: 1280 / 1920 gives 43690 (about 0.667) and 1920 / 960 gives 131072
        // (2.0).
        pixman_transform_init_scale(&t, pixman_int_to_fixed(sw) / w, pixman_int_to_fixed(sh) / h);
        pixman_image_set_transform(src, &t);
        pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

void BM_Ours(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawOurs(c));
    // Items are pixels of the window rectangle, not of the source: the reduced case counts 960 *
    // 600 per draw.
    const int w = c.window.right - c.window.left + 1, h = c.window.bottom - c.window.top + 1;
    state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_Pixman(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    for (auto _ : state) {
        DrawPixman(c);
        benchmark::DoNotOptimize(TheScene().buffer.data());
    }
    const int w = c.window.right - c.window.left + 1, h = c.window.bottom - c.window.top + 1;
    state.SetItemsProcessed(state.iterations() * w * h);
}

// 0: 1:1, 1: enlarged 3:2, 2: reduced 1:2.
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixman)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Both sides must put the same pixels on the screen at 1:1 before their times mean anything.
bool CheckSame() {
    if (!DrawOurs(kCases[0])) return false;
    DrawPixman(kCases[0]);
    const Scene& s = TheScene();
    // Samples 33 rows by 47 columns. The odd steps keep the samples from falling on the same byte
    // alignment each time.
    for (int y = 0; y < kHeight; y += 37)
        for (int x = 0; x < kWidth; x += 41) {
            const COLORREF c = standin::ScreenPixel(x, y);
            // The top byte of an x8r8g8b8 pixel carries no colour, so it is masked off before the
            // comparison.
            const uint32_t p = s.buffer[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFF;
            // A COLORREF keeps red in its low byte while the buffer keeps blue there, so the value
            // is rebuilt: red 1, green 2, blue 3 is 0x030201 in one and 0x010203 in the other.
            if (p != (static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c))) {
                std::fprintf(stderr, "pixel %d,%d differs\n", x, y);
                return false;
            }
        }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!CheckSame()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
