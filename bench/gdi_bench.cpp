// GDI rasteriser: filling 10 000 random polygons, and blitting a 1024 x 1024 32-bit bitmap with
// SRCCOPY and with a ternary raster operation, each with the fast paths and the general path.
#include "raster.h"
#include "win32/gdi.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

struct Surface32 {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    void* bits = nullptr;
    explicit Surface32(int size) {
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Surface32() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void FillRandomPolygons(benchmark::State& state) {
    standin::gdi::EnableFastPaths(state.range(0) != 0);
    Surface32 target(1024);
    std::mt19937 rng(2024);
    std::vector<std::vector<POINT>> polygons(10000);
    std::vector<HBRUSH> brushes;
    for (auto& poly : polygons) {
        int n = 3 + static_cast<int>(rng() % 6);
        int cx = static_cast<int>(rng() % 1024), cy = static_cast<int>(rng() % 1024);
        for (int i = 0; i < n; ++i)
            poly.push_back(
                POINT{cx + static_cast<int>(rng() % 121) - 60, cy + static_cast<int>(rng() % 121) - 60});
    }
    for (int i = 0; i < 16; ++i)
        brushes.push_back(CreateSolidBrush(rng() & 0xFFFFFF));
    SelectObject(target.dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(target.dc, WINDING);
    for (auto _ : state) {
        size_t k = 0;
        for (const auto& poly : polygons) {
            SelectObject(target.dc, brushes[k++ % brushes.size()]);
            Polygon(target.dc, poly.data(), static_cast<int>(poly.size()));
        }
    }
    SelectObject(target.dc, GetStockObject(WHITE_BRUSH));
    for (HBRUSH b : brushes)
        DeleteObject(b);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(polygons.size()));
    standin::gdi::EnableFastPaths(true);
}

void Blit(benchmark::State& state, DWORD rop) {
    standin::gdi::EnableFastPaths(state.range(0) != 0);
    Surface32 source(1024), target(1024);
    std::mt19937 rng(7);
    auto* px = static_cast<uint32_t*>(source.bits);
    for (size_t i = 0; i < 1024u * 1024u; ++i)
        px[i] = rng() & 0xFFFFFF;
    HBRUSH brush = CreateSolidBrush(RGB(40, 90, 160));
    HGDIOBJ old = SelectObject(target.dc, brush);
    for (auto _ : state) {
        BitBlt(target.dc, 0, 0, 1024, 1024, source.dc, 0, 0, rop);
        benchmark::ClobberMemory();
    }
    SelectObject(target.dc, old);
    DeleteObject(brush);
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4);
    standin::gdi::EnableFastPaths(true);
}

void BlitSrcCopy(benchmark::State& state) {
    Blit(state, SRCCOPY);
}
void BlitTernary(benchmark::State& state) {
    Blit(state, 0x00B8074A);
}

} // namespace

// Argument: 1 with the fast paths, 0 the general path only.
BENCHMARK(FillRandomPolygons)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BlitSrcCopy)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BlitTernary)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
