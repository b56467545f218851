// A page with 1 000 clip-stack levels and 100 lenses over n paths (1 000, 10 000, 100 000): the
// output engine's layers in both passes (recording, then drawing each lens through its filters)
// into the callback device, whose driver refuses clip regions so that the clip-stack layer clips
// every shape itself; the growth must be linear in n. Beside it, cairo recording the same page
// into a recording surface (clips, paths, and each lens as a clipped group that draws what lies
// behind it again), as a floor for keeping the operations without rasterising them.
#include "cliparea.h"
#include "fountain.h"
#include "udx2cb.h"
#include "udxlens.h"
#include "udxpath.h"
#include "walctl.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

namespace {

// Measures how the cost of one page grows with its number of paths. Each path and each lens
// belongs to one of 100 grid cells, so a lens has to replay only the paths of its own cell.
// Page::Draw pushes the clips, draws paths and lenses and pops the clips; the benchmark runs it
// twice on one device, inside the recording and after it. The playLens callback sends the paths
// behind a lens to that same device again. The cairo version takes the equivalent steps directly.
constexpr int kLevels = 1000;
constexpr int kCells = 10; // 10 x 10 lenses
constexpr int kCell = 10000;

struct Square {
    POINT points[5];
    PathNodeType types[5];
};

Square SquareAt(int left, int bottom, int size) {
    Square s;
    PathFromBox(left, bottom + size, left + size, bottom, s.points, s.types);
    return s;
}

// Path i lies in cell i % 100, at a place of its own within it.
Square PathSquare(int i) {
    // For i = 1234 the cell is 34 and k is 12, so left = 40000 + 1000 + 444 = 41444 and bottom =
    // 30000 + 1000 + 1092 = 32092. Offsets stay within 1000 to 7999 and the square is 500 wide, so
    // a path never leaves the lens square of its cell, which spans 500 to 9500.
    const int cell = i % (kCells * kCells);
    const int k = i / (kCells * kCells);
    return SquareAt((cell % kCells) * kCell + 1000 + (k * 37) % 7000,
                    (cell / kCells) * kCell + 1000 + (k * 91) % 7000, 500);
}

Square LensSquare(int cell) {
    return SquareAt((cell % kCells) * kCell + 500, (cell / kCells) * kCell + 500, kCell - 1000);
}

struct Page {
    int paths = 0;
    UdxFront* front = nullptr;
    UdxFill fill{};
    std::vector<UdxLensRecord> lenses;
    long drawn = 0;

    void DrawPath(int i) {
        const Square s = PathSquare(i);
        const UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
        WorldRect box;
        PathBounds(s.points, 5, &box);
        UdxPolyCurve(front, &style, 5, s.points, s.types, &box, nullptr);
    }
    void Draw() {
        // Each rectangle lies one unit inside the one before: level 0 reaches 1000 units beyond
        // the page, level 999 still 1 unit. No path is cut by them, so the cost is that of the
        // stack's depth.
        for (int level = 0; level < kLevels; ++level) {
            ClipArea rect{};
            rect.kind = kClipAreaRect;
            rect.rect = {kCells * kCell + kLevels - level, -kLevels + level, -kLevels + level,
                         kCells * kCell + kLevels - level};
            UdxAddClippingRegion(front, &rect, 1);
        }
        for (int i = 0; i < paths; ++i)
            DrawPath(i);
        for (int cell = 0; cell < kCells * kCells; ++cell) {
            const Square s = LensSquare(cell);
            const UdxStyle style{nullptr, nullptr, &lenses[cell], nullptr, nullptr};
            UdxPolyCurve(front, &style, 5, s.points, s.types, nullptr, nullptr);
        }
        // As many pops as pushes, since Draw runs twice on the same device and the second pass
        // must not find clips left from the first.
        for (int level = 0; level < kLevels; ++level)
            UdxRemoveLastClippingRegion(front);
    }
};

Page* g_page = nullptr;

void BM_UdxLensPage(benchmark::State& state) {
    // ClipInit follows MemInit, and the end undoes them in reverse, after the last device has been
    // destroyed.
    MemInit();
    ClipInit();
    Page page;
    page.paths = static_cast<int>(state.range(0));
    page.fill.kind = kFillUniform;
    ClrMakeRgb(&page.fill.uniform.colour, 200, 0, 0);
    for (int cell = 0; cell < kCells * kCells; ++cell) {
        UdxLensRecord lens{};
        lens.kind = kLensColour;
        // Keys start at 1; playLens takes 1 off the index it is given to get back to the cell.
        lens.key = cell + 1;
        lens.lens.value = 3; // invert
        lens.lens.value2 = 100;
        page.lenses.push_back(lens);
    }
    UdxClientCallbacks table{};
    table.user = &page;
    table.polyCurve = [](void* user, const UdxStyle*, int, const WorldPoint*, const PathNodeType*,
                         const WorldRect*, WorldRect*) {
        ++static_cast<Page*>(user)->drawn;
        return 0;
    };
    table.isRectVisible = [](void*, const WorldRect*) { return 1; };
    // No clip stack, no regions: the clip-stack layer clips.
    table.queryCapability = [](void*, int code, const void*) { return code == kCapClipStack ? 0 : 1; };
    table.fillPathSolid = [](void* user, const WorldPoint*, const PathNodeType*, int, const ColorRecord*) {
        ++static_cast<Page*>(user)->drawn;
        return 0;
    };
    table.playLens = [](void* user, int index) {
        Page* p = static_cast<Page*>(user);
        // Steps through the paths of one cell: index 35 gives i = 34, 134, 234 and so on. One lens
        // replays n / 100 paths and the 100 lenses together n, which keeps the page linear in n.
        for (int i = index - 1; i < p->paths; i += kCells * kCells)
            p->DrawPath(i);
        return 1;
    };
    g_page = &page;
    for (auto _ : state) {
        page.front = UdxCreateDevice(kUdxCallback, &table);
        UdxBeginRecording(page.front, nullptr);
        page.Draw();
        UdxEndRecording(page.front);
        page.Draw();
        UdxDestroyDevice(page.front);
    }
    // The count runs over both passes of all iterations, so the division gives the shapes of one
    // iteration.
    state.counters["shapes"] = static_cast<double>(page.drawn) / static_cast<double>(state.iterations());
    state.SetComplexityN(state.range(0));
    ClipTerm();
    MemTerm();
}

void CairoSquare(cairo_t* cr, const Square& s) {
    cairo_move_to(cr, s.points[0].x, s.points[0].y);
    for (int k = 1; k < 5; ++k)
        cairo_line_to(cr, s.points[k].x, s.points[k].y);
    cairo_close_path(cr);
}

void BM_CairoLensPage(benchmark::State& state) {
    const int paths = static_cast<int>(state.range(0));
    // x, y, width and height: the extent runs from -2000 to 102000 both ways, past the largest
    // clip, which ends at 101000.
    const cairo_rectangle_t extent{-2.0 * kLevels, -2.0 * kLevels, kCells * kCell + 4.0 * kLevels,
                                   kCells * kCell + 4.0 * kLevels};
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &extent);
        cairo_t* cr = cairo_create(surface);
        cairo_save(cr);
        for (int level = 0; level < kLevels; ++level) {
            cairo_rectangle(cr, -kLevels + level, -kLevels + level, kCells * kCell + 2.0 * (kLevels - level),
                            kCells * kCell + 2.0 * (kLevels - level));
            // cairo_clip intersects with the clip already set and clears the path, so the levels
            // nest; the last cairo_restore drops them all together.
            cairo_clip(cr);
        }
        cairo_set_source_rgb(cr, 200 / 255.0, 0, 0);
        for (int i = 0; i < paths; ++i) {
            CairoSquare(cr, PathSquare(i));
            cairo_fill(cr);
        }
        for (int cell = 0; cell < kCells * kCells; ++cell) {
            cairo_save(cr);
            CairoSquare(cr, LensSquare(cell));
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 0, 0, 0); // white inverted
            cairo_paint(cr);
            // The page's fill of 200, 0, 0 inverted is 55, 255, 255.
            cairo_set_source_rgb(cr, 55 / 255.0, 1, 1);
            for (int i = cell; i < paths; i += kCells * kCells) {
                CairoSquare(cr, PathSquare(i));
                cairo_fill(cr);
            }
            cairo_restore(cr);
        }
        cairo_restore(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

// Only the path count changes between the sizes; the clip levels and the lenses are a fixed cost
// that weighs most at n = 1000.
BENCHMARK(BM_UdxLensPage)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CairoLensPage)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
