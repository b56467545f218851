// GDI rasteriser: filling 10 000 random polygons, blitting a 1024 x 1024 32-bit bitmap with
// SRCCOPY and with a ternary raster operation, and StretchDIBits of 24-bit and 8-bit DIBs into a
// 32-bit bitmap (1:1 and enlarged 3:2), each with the fast paths and the general path; the DIB
// transfers also against pixman doing the same copy (when pixman is there).
#include "raster.h"
#include "win32/gdi.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>
#ifdef GDI_BENCH_PIXMAN
#include <pixman.h>
#endif

namespace {

// Owns a memory DC with a 32-bit DIB section selected into it; `bits` points straight at its
// pixels, so callers can fill or compare them without GDI calls.
struct Surface32 {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    void* bits = nullptr;
    explicit Surface32(int size) {
        BITMAPINFO bi{};
        // The negative height makes the rows top-down, so `bits` starts at the top left pixel. At
        // 32 bits a row has no padding, and pixel (x, y) is at index y * size + x.
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Surface32() {
        // GDI does not delete a bitmap that is still selected into a DC, so the DC's first bitmap
        // goes back in before the other two calls.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void FillRandomPolygons(benchmark::State& state) {
    // The setting outlasts this run, so the end of the function turns the fast paths on again;
    // PixmanStretchDib draws without setting them itself.
    standin::gdi::EnableFastPaths(state.range(0) != 0);
    Surface32 target(1024);
    // The fixed seed gives the runs with and without the fast paths the same polygons and colours.
    std::mt19937 rng(2024);
    std::vector<std::vector<POINT>> polygons(10000);
    std::vector<HBRUSH> brushes;
    for (auto& poly : polygons) {
        int n = 3 + static_cast<int>(rng() % 6);
        int cx = static_cast<int>(rng() % 1024), cy = static_cast<int>(rng() % 1024);
        // Each vertex lies within 60 pixels of the centre on both axes. With centres from 0 to
        // 1023, coordinates run from -60 to 1083, so some polygons cross the target's edges.
        for (int i = 0; i < n; ++i)
            poly.push_back(
                POINT{cx + static_cast<int>(rng() % 121) - 60, cy + static_cast<int>(rng() % 121) - 60});
    }
    for (int i = 0; i < 16; ++i)
        brushes.push_back(CreateSolidBrush(rng() & 0xFFFFFF));
    // Without a pen Polygon draws no outline, and the time is that of filling alone.
    SelectObject(target.dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(target.dc, WINDING);
    for (auto _ : state) {
        size_t k = 0;
        for (const auto& poly : polygons) {
            // `k` restarts with each pass, so a polygon keeps its brush: number 17 gets brush 1
            // every time.
            SelectObject(target.dc, brushes[k++ % brushes.size()]);
            Polygon(target.dc, poly.data(), static_cast<int>(poly.size()));
        }
    }
    // Takes the last of the brushes out of the DC so that it can be deleted.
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
    // The pattern operand for a raster operation that uses one; SRCCOPY reads the source alone.
    HBRUSH brush = CreateSolidBrush(RGB(40, 90, 160));
    HGDIOBJ old = SelectObject(target.dc, brush);
    for (auto _ : state) {
        // The target is not reset between passes: an operation that reads the destination works on
        // the result of the previous pass.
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

// A top-down DIB with random pixels (and a random 256-colour table at 8 bits).
struct Dib {
    std::vector<uint8_t> info, bits;
    int width, height, stride;
    // Rows are padded to whole 32-bit units: 682 pixels of 24 bits are 16368 bits, which gives 512
    // units or 2048 bytes, two of them padding.
    Dib(int size, int bpp) : width(size), height(size), stride((size * bpp + 31) / 32 * 4) {
        std::mt19937 rng(5);
        BITMAPINFOHEADER h{
            sizeof(BITMAPINFOHEADER), size, -size, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
        // Room for the header and 256 four-byte colours at either depth. The header's colour count
        // of 0 means the full 256 entries at 8 bits.
        info.resize(sizeof h + 4 * 256);
        std::memcpy(info.data(), &h, sizeof h);
        // Colours are stored blue, green, red, reserved; every fourth byte after the header is the
        // reserved one and stays 0.
        for (size_t i = sizeof h; i < info.size(); ++i)
            info[i] = (i - sizeof h) % 4 == 3 ? 0 : static_cast<uint8_t>(rng());
        bits.resize(static_cast<size_t>(stride) * size);
        for (uint8_t& b : bits)
            b = static_cast<uint8_t>(rng());
    }
    const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

constexpr int kDibTarget = 1024;

// Case 0: 24-bit 1:1; 1: 24-bit enlarged 3:2; 2: 8-bit with a colour table 1:1.
const Dib& DibFor(int which) {
    // The small side is 1024 * 2 / 3 = 682 in integers, so the enlargement is slightly over 3:2.
    // All three are built on the first call and shared by our side and pixman's.
    static const Dib same(kDibTarget, 24), small(kDibTarget * 2 / 3, 24), indexed(kDibTarget, 8);
    return which == 0 ? same : which == 1 ? small : indexed;
}

void DrawDib(HDC dc, int which) {
    const Dib& d = DibFor(which);
    StretchDIBits(dc, 0, 0, kDibTarget, kDibTarget, 0, 0, d.width, d.height, d.bits.data(), d.bmi(),
                  DIB_RGB_COLORS, SRCCOPY);
}

// Arguments: fast paths on (1) or off (0), then the case.
void StretchDib(benchmark::State& state) {
    standin::gdi::EnableFastPaths(state.range(0) != 0);
    Surface32 target(kDibTarget);
    // COLORONCOLOR repeats source pixels without blending them, the counterpart of the nearest
    // filter in PixmanDib.
    SetStretchBltMode(target.dc, COLORONCOLOR);
    for (auto _ : state) {
        DrawDib(target.dc, static_cast<int>(state.range(1)));
        benchmark::ClobberMemory();
    }
    // Items are target pixels, 1048576 a pass whatever the source size, so the rates compare
    // directly with those of PixmanStretchDib.
    state.SetItemsProcessed(state.iterations() * kDibTarget * kDibTarget);
    standin::gdi::EnableFastPaths(true);
}

#ifdef GDI_BENCH_PIXMAN
// The same copy by pixman: nearest scaling, the colour table as an indexed image's palette.
void PixmanDib(int which, uint32_t* out) {
    const Dib& d = DibFor(which);
    // The image refers to this palette by pointer, so it has to live until `src` is released at
    // the end.
    pixman_indexed_t palette{};
    pixman_image_t* src =
        pixman_image_create_bits(which == 2 ? PIXMAN_c8 : PIXMAN_r8g8b8, d.width, d.height,
                                 reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(d.bits.data())), d.stride);
    if (which == 2) {
        const uint8_t* table = d.info.data() + sizeof(BITMAPINFOHEADER);
        // Turns the table's byte order into pixman's ARGB words: bytes 10 20 30 00 (hex) become
        // 0xFF302010.
        for (int i = 0; i < 256; ++i)
            palette.rgba[i] = 0xFF000000u | static_cast<uint32_t>(table[4 * i + 2]) << 16 |
                              static_cast<uint32_t>(table[4 * i + 1]) << 8 | table[4 * i];
        pixman_image_set_indexed(src, &palette);
    }
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kDibTarget, kDibTarget, out, kDibTarget * 4);
    if (d.width != kDibTarget) {
        pixman_transform_t t;
        // A pixman transform maps destination to source, so the factor is below 1 for an
        // enlargement: 682 in 16.16 fixed point over 1024 is 43648, about 0.666.
        pixman_transform_init_scale(&t, pixman_int_to_fixed(d.width) / kDibTarget,
                                    pixman_int_to_fixed(d.height) / kDibTarget);
        pixman_image_set_transform(src, &t);
        pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    // PIXMAN_OP_SRC replaces the destination without blending, as SRCCOPY does.
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kDibTarget, kDibTarget);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

void PixmanStretchDib(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    std::vector<uint32_t> buffer(static_cast<size_t>(kDibTarget) * kDibTarget);
    // Both must produce the same pixels at 1:1 before their times mean anything.
    if (which != 1) {
        Surface32 ours(kDibTarget);
        DrawDib(ours.dc, which);
        PixmanDib(which, buffer.data());
        const auto* mine = static_cast<const uint32_t*>(ours.bits);
        // The mask leaves the unused top byte out of the comparison: 0xFF102030 and 0x00102030
        // count as equal.
        for (size_t i = 0; i < buffer.size(); ++i)
            if ((mine[i] ^ buffer[i]) & 0xFFFFFF) {
                state.SkipWithError("the two copies differ");
                return;
            }
    }
    for (auto _ : state) {
        PixmanDib(which, buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDibTarget * kDibTarget);
}
#endif

} // namespace

// Argument: 1 with the fast paths, 0 the general path only.
BENCHMARK(FillRandomPolygons)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BlitSrcCopy)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BlitTernary)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
// Six runs: each of the three cases with the fast paths on and off.
BENCHMARK(StretchDib)->ArgsProduct({{1, 0}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
#ifdef GDI_BENCH_PIXMAN
BENCHMARK(PixmanStretchDib)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_MAIN();
