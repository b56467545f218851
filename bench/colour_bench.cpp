// Repainting the colour controls: the swatch grid of a 1 024-entry custom palette and the HSB
// view at 300 x 300, each against the plain GDI fills of the same cells or rows in the same
// window (the floor a repaint of that many swatches or rows costs on the window system).
// Goal: each repaint under 4 ms in the release build.
#include "colourctl.h"
#include "colourgrid.h"
#include "colourui.h"
#include "commonlib.h"
#include "palfile.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Holds what the benchmarks share: one palette filled to 1,024 entries and one visible host window
// for the controls. When the palette cannot be opened the constructor returns early, so a null
// context also means that no host window was made.
struct Setup {
    PaletteContext* context = nullptr;
    HWND host = nullptr;
    Setup() {
        LibResourceModule = LoadLibraryA("CTLRES.DLL");
        LibInstanceModule = GetModuleHandleA(nullptr);
        context = ColorUiOpenPalette("C:\\colour\\bench.ini", nullptr, 7, nullptr);
        if (!context) return;
        // Starts at the present count, so entries already in the palette stay and just the
        // shortfall is added. The odd multipliers spread neighbouring colours apart: entry 10 gets
        // 370, 910 and 530 modulo 256, that is 114, 142 and 18.
        for (int i = PalGetCount(context, 5); i < 1024; ++i) {
            ColorRecord c;
            ClrMakeRgb(&c, (i * 37) % 256, (i * 91) % 256, (i * 53) % 256);
            c.paletteKind = 5;
            char name[16];
            std::snprintf(name, sizeof name, "B%d", i);
            PalAppendEntry(context, &c, name);
        }
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ColourBenchHost";
        RegisterClassA(&wc);
        host = CreateWindowExA(0, "ColourBenchHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 700, 700, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    HWND Control(int id, int width, int height) {
        HWND w =
            CreateWindowExA(0, kColorCtrlClass, "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, host,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), LibResourceModule, nullptr);
        // The control is attached by its host and id, not by its handle, and ColorCtrlSetKind
        // later names it the same way, so the ids must agree.
        ColorCtrlAttach(context, host, 0, id, LibResourceModule, context->screen);
        return w;
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

void Repaint(HWND w) {
    // Invalidating only marks the window; UpdateWindow then has it painted before returning.
    // Without that call the paint would wait for a message loop, which the timed loops do not run.
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
}

void BM_SwatchGrid1024(benchmark::State& state) {
    Setup& s = Shared();
    if (!s.context) return state.SkipWithError("no palette context");
    HWND w = s.Control(1, 660, 660);
    ColorGridConfig config = {};
    config.context = s.context;
    config.paletteKind = 5;
    // 32 rows of 32 columns hold the 1,024 entries at once, so the grid needs no scroll bar.
    config.rows = 32;
    config.columns = 32;
    config.selected = -1;
    config.firstVisible = -1;
    config.noScrollBar = 1;
    ColorCtrlSetKind(s.host, 1, 4, &config);
    for (auto _ : state)
        Repaint(w);
    // The benchmark library may call this function several times while it settles the iteration
    // count, so each call removes its control and leaves the id free.
    DestroyWindow(w);
}

void BM_SwatchGrid1024PlainGdi(benchmark::State& state) {
    Setup& s = Shared();
    if (!s.context) return state.SkipWithError("no palette context");
    PaletteEntry* entries = PalLockEntries(s.context, 5);
    for (auto _ : state) {
        HDC dc = GetDC(s.host);
        for (int i = 0; i < 1024; ++i) {
            const ColorRecord& c = entries[i].colour;
            HBRUSH brush = CreateSolidBrush(RGB(c.value[2], c.value[1], c.value[0]));
            // Cells lie 20 pixels apart and the filled square is 15 wide. Entry 33 is in column 1,
            // row 1, so it runs from 23 to 38 both ways.
            const RECT r = {1 + (i % 32) * 20 + 2, 1 + (i / 32) * 20 + 2, 1 + (i % 32) * 20 + 17,
                            1 + (i / 32) * 20 + 17};
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        ReleaseDC(s.host, dc);
    }
    PalUnlockEntries(s.context, 5);
}

void BM_HsbView300(benchmark::State& state) {
    Setup& s = Shared();
    if (!s.context) return state.SkipWithError("no palette context");
    HWND w = s.Control(2, 300, 300);
    ColorCtrlSetKind(s.host, 2, 3, nullptr);
    for (auto _ : state)
        Repaint(w);
    DestroyWindow(w);
}

void BM_HsbView300PlainGdi(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        HDC dc = GetDC(s.host);
        for (int y = 0; y < 300; ++y) {
            HBRUSH brush = CreateSolidBrush(RGB(y % 256, 255 - y % 256, 128));
            // FillRect leaves out the bottom edge, so this is a row one pixel high.
            const RECT r = {0, y, 300, y + 1};
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        ReleaseDC(s.host, dc);
    }
}

BENCHMARK(BM_SwatchGrid1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwatchGrid1024PlainGdi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HsbView300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HsbView300PlainGdi)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
