// The metafile generator welding 10 000 overlapping polygons (weld mode with hidden parts
// removed: each polygon's visible outline goes to the client and joins the union of what was
// drawn) against Clipper computing the union of the same polygons in one pass.
#include "fountain.h"
#include "jvf.h"

#include <clipper.hpp>

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kPolygons = 10000;
// Centres are drawn from 0 to kField, so corners can lie up to kSide outside it, from -160000 to
// 2160000.
constexpr int32_t kField = 2000000; // world units square
// The distance from a square's centre to each corner: an edge is about 226 274 units long and the
// area 2 * 160000 * 160000 = 5.12e10. Ten thousand of them on a field of 4e12 lie about 128 deep
// away from its borders.
constexpr int32_t kSide = 160000;

// Turned squares at seeded places, each closed on its first point.
std::vector<std::vector<POINT>> Squares() {
    std::mt19937 random(52);
    std::uniform_int_distribution<int32_t> place(0, kField);
    std::uniform_real_distribution<double> turn(0, M_PI / 2);
    std::vector<std::vector<POINT>> squares;
    for (int i = 0; i < kPolygons; ++i) {
        const double a = turn(random), cx = place(random), cy = place(random);
        std::vector<POINT> square;
        for (int k = 0; k < 4; ++k) {
            const double t = a + k * M_PI / 2;
            square.push_back(
                {static_cast<LONG>(cx + kSide * std::cos(t)), static_cast<LONG>(cy + kSide * std::sin(t))});
        }
        // Five points in all, to match the five node types Generator passes with each square.
        square.push_back(square.front());
        squares.push_back(square);
    }
    return squares;
}

const std::vector<std::vector<POINT>>& Input() {
    static const std::vector<std::vector<POINT>> squares = Squares();
    return squares;
}

// Signed area of a polygon (shoelace).
double Area(const POINT* p, int32_t n) {
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The modulo joins the last point to the first; where the first is already repeated, that
        // edge has no length and adds zero. The casts below keep the products in double, as 2 000
        // 000 * 2 000 000 overflows 32 bits.
        const POINT a = p[i], b = p[(i + 1) % n];
        sum += double(a.x) * b.y - double(b.x) * a.y;
    }
    return sum / 2;
}

// A client that only counts the paths it gets.
struct Counter {
    int64_t paths = 0;
    JvfClientTable table{};
    Counter() {
        // The lambda captures nothing, so it fits a plain function pointer and finds its counter
        // through `user`, which must be the Counter given to JvfSetClient.
        table.wholePath = [](void* user, int32_t, const POINT*, const PathNodeType*) -> uint16_t {
            ++static_cast<Counter*>(user)->paths;
            return 0;
        };
    }
};

void Generator(benchmark::State& state) {
    ClipInit();
    const PathNodeType types[5] = {kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    UdxFill black{};
    black.kind = kFillUniform;
    ClrMake(&black.uniform.colour, kModelCmyk100, 0, 0, 0, 100);
    int64_t outline = 0;
    int failed = 0;
    double area = 0;
    for (auto _ : state) {
        Counter counter;
        JvfSetClient(&counter, &counter.table);
        JvfOptions options{};
        options.words[kJvfWeldMode] = 1;
        options.words[kJvfWeldOverlaps] = 1;
        options.words[kJvfRemoveHidden] = 1;
        options.words[kJvfCompoundPaths] = 1;
        JvfContext* c = JvfCreate(nullptr, &options);
        // Reset in each iteration, like the area, so the counters describe the last weld and not a
        // sum. A polygon that fails is counted and the drawing goes on.
        failed = 0;
        for (const std::vector<POINT>& square : Input())
            failed += JvfDrawPath(c, 5, square.data(), types, &black, nullptr) < 0 ? 1 : 0;
        const POINT* points = nullptr;
        const PathNodeType* nodeTypes = nullptr;
        outline = JvfHiddenOutline(&points, &nodeTypes);
        area = 0;
        // Splits the node list at its start nodes: with 9 nodes and starts at 0 and 5, the pieces
        // are 0 to 4 and 5 to 8. The areas are signed, so a hole wound against its outer ring
        // subtracts.
        for (int32_t start = 0; start < outline;) {
            int32_t end = start + 1;
            while (end < outline && !NodeIsStart(nodeTypes[end]))
                ++end;
            area += Area(points + start, end - start);
            start = end;
        }
        benchmark::DoNotOptimize(counter.paths);
        JvfDestroy(c);
        // The counter dies with this iteration, so the generator must let go of its address first.
        JvfSetClient(nullptr, nullptr);
    }
    state.counters["union nodes"] = static_cast<double>(outline);
    state.counters["failed"] = failed;
    state.counters["union area"] = std::fabs(area);
    ClipTerm();
}

void ClipperUnion(benchmark::State& state) {
    ClipperLib::Paths paths;
    for (const std::vector<POINT>& square : Input()) {
        ClipperLib::Path p;
        // Leaves out the repeated last point, since AddPaths is told below that the paths are
        // closed.
        for (size_t k = 0; k + 1 < square.size(); ++k)
            p.push_back({square[k].x, square[k].y});
        paths.push_back(p);
    }
    size_t nodes = 0;
    double area = 0;
    for (auto _ : state) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths solution;
        // With the non-zero rule a place under two or more squares wound the same way stays
        // inside; even-odd would cut holes where an even number overlap.
        clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        nodes = 0;
        area = 0;
        for (const ClipperLib::Path& p : solution) {
            nodes += p.size();
            area += ClipperLib::Area(p);
        }
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["union nodes"] = static_cast<double>(nodes);
    state.counters["union area"] = std::fabs(area);
}

} // namespace

BENCHMARK(Generator)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ClipperUnion)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
