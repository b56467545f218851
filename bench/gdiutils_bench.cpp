// The polygon clipper against Clipper (libpolyclipping): two random star-shaped polygons of 10,
// 100 and 1000 vertices each, and two overlapping circles of 10 000 and 100 000 vertices each
// (random stars that large cross each other hundreds of thousands of times), clipped (ClipPath)
// and combined (ClipCombineSubpathsTo, whose results have no fixed limit) by intersection,
// union and difference; Clipper runs the same inputs with the even-odd rule.
// Each runs several times and the medians are compared: after the runs the ratios of our times
// to Clipper's are printed. Two circles of 1 000 000 vertices each run one call per repetition
// (ClipPath and Clipper), for a fresh process's time and peak memory (counter "peak_mb", the
// process's peak: run one of the two per process, e.g. --benchmark_filter=BM_ClipPathOnce).
// Our results carry a hash of their points and node types (counter "hash"), to compare
// outputs between builds.
#include "gdiutils.h"

#include "interleaved.h"

#include <clipper.hpp>

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct Polygon {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
};

// One vertex per angular sector at a random radius, closed on its first point.
Polygon RandomStar(std::mt19937& rng, int vertices, double cx, double cy, double radius) {
    std::uniform_real_distribution<double> jitter(0.1, 0.9), reach(0.4, 1.0);
    Polygon p;
    for (int i = 0; i < vertices; ++i) {
        double angle = (i + jitter(rng)) * 2 * M_PI / vertices;
        double r = radius * reach(rng);
        p.points.push_back(
            {LONG(std::lround(cx + r * std::cos(angle))), LONG(std::lround(cy + r * std::sin(angle)))});
        p.types.push_back(i == 0 ? kNodeStart : kNodeLine);
    }
    p.points.push_back(p.points.front());
    p.types.push_back(kNodeLine | kNodeClose);
    return p;
}

Polygon Circle(int vertices, double cx, double cy, double radius) {
    Polygon p;
    for (int i = 0; i < vertices; ++i) {
        double angle = i * 2 * M_PI / vertices;
        p.points.push_back({LONG(std::lround(cx + radius * std::cos(angle))),
                            LONG(std::lround(cy + radius * std::sin(angle)))});
        p.types.push_back(i == 0 ? kNodeStart : kNodeLine);
    }
    p.points.push_back(p.points.front());
    p.types.push_back(kNodeLine | kNodeClose);
    return p;
}

// One call per repetition, as a program that clips a huge path once makes it.
constexpr int kHuge = 1000000;

// The two polygons of a size, from a generator seeded with it.
struct Pair {
    Polygon a, b;
};

Pair MakePair(int vertices) {
    std::mt19937 rng(vertices);
    Pair p;
    if (vertices <= 1000) {
        p.a = RandomStar(rng, vertices, 500000, 500000, 400000);
        p.b = RandomStar(rng, vertices, 650000, 550000, 400000);
    } else {
        p.a = Circle(vertices, 500000, 500000, 400000);
        p.b = Circle(vertices, 650000, 550000, 400000);
    }
    return p;
}

// Each side's inputs are made only when a benchmark of that side asks, so that a process that
// runs one side holds that side's inputs alone and its peak memory is that side's.
struct Inputs {
    Pair pair;    // ClipPath
    Polygon both; // ClipCombineSubpathsTo: the pair as one path of two groups
    std::vector<int32_t> groups;
    ClipperLib::Path ca, cb; // Clipper: the pair without its closing points
};

Inputs& InputsOf(int vertices) {
    static std::map<int, Inputs> cache;
    return cache[vertices];
}

const Pair& PairFor(int vertices) {
    Inputs& in = InputsOf(vertices);
    if (in.pair.a.points.empty()) in.pair = MakePair(vertices);
    return in.pair;
}

const Inputs& CombinedFor(int vertices) {
    Inputs& in = InputsOf(vertices);
    if (!in.both.points.empty()) return in;
    Pair p = MakePair(vertices);
    in.both = std::move(p.a);
    in.both.points.insert(in.both.points.end(), p.b.points.begin(), p.b.points.end());
    in.both.types.insert(in.both.types.end(), p.b.types.begin(), p.b.types.end());
    const auto total = int32_t(in.both.points.size());
    in.groups = {0, total - int32_t(p.b.points.size()), total, total};
    return in;
}

const Inputs& ClipperInputsFor(int vertices) {
    Inputs& in = InputsOf(vertices);
    if (!in.ca.empty()) return in;
    Pair p = MakePair(vertices);
    for (size_t i = 0; i + 1 < p.a.points.size(); ++i)
        in.ca.push_back({p.a.points[i].x, p.a.points[i].y});
    for (size_t i = 0; i + 1 < p.b.points.size(); ++i)
        in.cb.push_back({p.b.points[i].x, p.b.points[i].y});
    return in;
}

// The process's peak resident memory so far, in megabytes (0 where it cannot be read).
double PeakResidentMegabytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    double kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lf", &kilobytes) == 1) break;
    std::fclose(status);
    return kilobytes / 1024;
}

int CountPiece(const POINT*, const PathNodeType*, int32_t count, void* userData) {
    *static_cast<int32_t*>(userData) = count;
    return 1;
}

// FNV-1a over the result's points and node types, folded to 32 bits so that a counter shows it
// exactly.
int HashPiece(const POINT* points, const PathNodeType* types, int32_t count, void* userData) {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const void* data, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    mix(&count, sizeof count);
    for (int32_t i = 0; i < count; ++i) {
        mix(&points[i].x, sizeof points[i].x);
        mix(&points[i].y, sizeof points[i].y);
        mix(&types[i], sizeof types[i]);
    }
    *static_cast<uint32_t*>(userData) = static_cast<uint32_t>(h ^ (h >> 32));
    return 1;
}

int RunClipPath(const Pair& in, ClipPieceCallback callback, void* userData) {
    ClipShape shape{};
    shape.kind = kClipShapePath;
    shape.path = {in.b.points.data(), in.b.types.data(), int32_t(in.b.points.size())};
    return ClipPath(in.a.points.data(), in.a.types.data(), int32_t(in.a.points.size()), &shape, callback,
                    userData);
}

int RunCombine(const Inputs& in, int op, ClipPieceCallback callback, void* userData) {
    std::vector<int32_t> groups = in.groups;
    return ClipCombineSubpathsTo(in.both.points.data(), in.both.types.data(), int32_t(in.both.points.size()),
                                 groups.data(), op, callback, userData);
}

// The result's hash, from one more call outside the timed loop (when the loop ran).
void CountHash(benchmark::State& state, int32_t count, const std::function<int(void*)>& run) {
    state.counters["result"] = count;
    uint32_t hash = 0;
    if (!state.error_occurred() && run(&hash)) state.counters["hash"] = hash;
}

void BM_ClipPath(benchmark::State& state) {
    const Pair& in = PairFor(int(state.range(0)));
    int32_t count = 0;
    for (auto _ : state) {
        if (!RunClipPath(in, CountPiece, &count)) state.SkipWithError("ClipPath failed");
        benchmark::DoNotOptimize(count);
    }
    if (state.range(0) == kHuge) state.counters["peak_mb"] = PeakResidentMegabytes();
    CountHash(state, count, [&in](void* hash) { return RunClipPath(in, HashPiece, hash); });
}

void BM_Combine(benchmark::State& state) {
    const Inputs& in = CombinedFor(int(state.range(0)));
    int op = int(state.range(1));
    int32_t count = 0;
    for (auto _ : state) {
        if (!RunCombine(in, op, CountPiece, &count)) state.SkipWithError("ClipCombineSubpathsTo failed");
        benchmark::DoNotOptimize(count);
    }
    CountHash(state, count, [&in, op](void* hash) { return RunCombine(in, op, HashPiece, hash); });
}

ClipperLib::ClipType ClipperOp(int op) {
    switch (op) {
    case kClipUnion:
        return ClipperLib::ctUnion;
    case kClipFirstMinusSecond:
        return ClipperLib::ctDifference;
    default:
        return ClipperLib::ctIntersection;
    }
}

void BM_Clipper(benchmark::State& state) {
    const Inputs& in = ClipperInputsFor(int(state.range(0)));
    ClipperLib::ClipType type = ClipperOp(int(state.range(1)));
    size_t vertices = 0;
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPath(in.ca, ClipperLib::ptSubject, true);
        c.AddPath(in.cb, ClipperLib::ptClip, true);
        ClipperLib::Paths solution;
        c.Execute(type, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        vertices = 0;
        for (const auto& p : solution)
            vertices += p.size();
        benchmark::DoNotOptimize(solution.data());
    }
    state.counters["result"] = double(vertices);
    if (state.range(0) == kHuge) state.counters["peak_mb"] = PeakResidentMegabytes();
}

// A busy machine slows single runs at random: the median of several is what is compared.
constexpr int kRepetitions = 7;

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {10, 100, 1000, 10000, 100000})
        b->Args({n, kClipIntersection});
    b->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

void SizesAndOps(benchmark::internal::Benchmark* b) {
    for (int op : {kClipIntersection, kClipUnion, kClipFirstMinusSecond})
        for (int n : {10, 100, 1000, 10000, 100000})
            b->Args({n, op});
    b->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

void Once(benchmark::internal::Benchmark* b) {
    b->Args({kHuge, kClipIntersection})->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ClipPath)->Apply(Sizes);
BENCHMARK(BM_Combine)->Apply(SizesAndOps);
BENCHMARK(BM_Clipper)->Apply(SizesAndOps);
BENCHMARK(BM_ClipPath)->Name("BM_ClipPathOnce")->Apply(Once);
BENCHMARK(BM_Clipper)->Name("BM_ClipperOnce")->Apply(Once);

namespace {

// Keeps each benchmark's median time per iteration and prints our time over Clipper's for each
// input.
class RatioReporter : public MedianReporter {
  public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatio of our time to Clipper's (below 1: faster):\n");
        for (int op : {kClipIntersection, kClipUnion, kClipFirstMinusSecond}) {
            for (int n : {10, 100, 1000, 10000, 100000}) {
                std::string args = "/" + std::to_string(n) + "/" + std::to_string(op);
                const double ours = Median("BM_Combine" + args), theirs = Median("BM_Clipper" + args);
                if (ours < 0 || theirs <= 0) continue;
                std::printf("  ClipCombineSubpathsTo op %d, %6d vertices: %.2f\n", op, n, ours / theirs);
                if (op != kClipIntersection) continue;
                const double path = Median("BM_ClipPath" + args);
                if (path >= 0)
                    std::printf("  ClipPath (intersection),     %6d vertices: %.2f\n", n, path / theirs);
            }
        }
        const std::string huge = "/" + std::to_string(kHuge) + "/" + std::to_string(kClipIntersection);
        const double once = Median("BM_ClipPathOnce" + huge), clipperOnce = Median("BM_ClipperOnce" + huge);
        if (once >= 0 && clipperOnce > 0)
            std::printf("  ClipPath (intersection), one call, %d vertices: %.2f\n", kHuge,
                        once / clipperOnce);
    }
};

} // namespace

int main(int argc, char** argv) {
    ClipInit(); // the clipping service runs, as in the programs
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    ClipTerm();
    return 0;
}
