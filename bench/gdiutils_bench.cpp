// The polygon clipper against Clipper 6.4 (libpolyclipping): two random star-shaped polygons of
// 10, 100 and 1000 vertices each, and two overlapping circles of 10 000 and 100 000 vertices each
// (random stars that large cross each other hundreds of thousands of times), clipped (ClipPath)
// and combined (ClipCombineSubpathsTo, whose results have no fixed limit) by intersection,
// union and difference; Clipper runs the same inputs with the even-odd rule.
// Each runs several times and the medians are compared: after the runs the ratios of our times
// to Clipper's are printed.
// First calls: a program that clips one huge path pays for the first call in a fresh process,
// page faults and all. Each such run is a child process of its own (this program with
// --first-call) that intersects two circles of 1 000 000 vertices, or two dense random stars of
// 10 000, once, then twice more warm. Its time is the first call's CPU time; counters give the
// warm calls' ("warm_ms"), the child's peak memory ("peak_mb") and what the call added to the
// memory the inputs hold ("call_mb").
// Our results carry a hash of their points and node types (counter "hash"), to compare
// outputs between builds.
#include "gdiutils.h"

#include "childrun.h"
#include "interleaved.h"

#include <clipper.hpp>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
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

// The two polygons of a size, from a generator seeded with it.
struct Pair {
    Polygon a, b;
};

// Stars up to 1000 vertices, circles above, unless `stars` asks for stars of any size.
Pair MakePair(int vertices, bool stars = false) {
    std::mt19937 rng(vertices);
    Pair p;
    if (stars || vertices <= 1000) {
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

// A line of /proc/self/status in megabytes ("VmHWM:" the peak resident memory so far, "VmRSS:"
// the resident memory now); 0 where it cannot be read.
double StatusMegabytes(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    double kilobytes = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && std::sscanf(line + length, "%lf", &kilobytes) == 1)
            break;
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

// Clipper's whole operation, from its inputs to its solution; the solution's vertex count.
size_t RunClipper(const Inputs& in, ClipperLib::ClipType type) {
    ClipperLib::Clipper c;
    c.AddPath(in.ca, ClipperLib::ptSubject, true);
    c.AddPath(in.cb, ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    c.Execute(type, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    size_t vertices = 0;
    for (const auto& p : solution)
        vertices += p.size();
    benchmark::DoNotOptimize(solution.data());
    return vertices;
}

void BM_Clipper(benchmark::State& state) {
    const Inputs& in = ClipperInputsFor(int(state.range(0)));
    ClipperLib::ClipType type = ClipperOp(int(state.range(1)));
    size_t vertices = 0;
    for (auto _ : state)
        vertices = RunClipper(in, type);
    state.counters["result"] = double(vertices);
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

// --- first calls, each in a fresh process ---------------------------------------------------

constexpr const char* kFirstCallFlag = "--first-call";

// What a child runs: one of our two entry points or Clipper, on the circles or the stars.
enum FirstCallSide : int { kSideCombine = 0, kSideClipPath = 1, kSideClipper = 2 };
enum FirstCallInput : int { kInputCircles = 0, kInputStars = 1 };
constexpr int kCircleVertices = 1000000;
constexpr int kStarVertices = 10000;
constexpr int kWarmCalls = 2;

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What the child writes back, one number a field.
struct FirstCallReport {
    double firstSeconds = -1;
    double warmSeconds = -1; // the fastest warm call
    double residentBeforeMb = 0;
    double peakMb = 0;
    double result = 0;
    double hash = 0;
};

// The child's side: makes its own inputs only, runs the call once and then warm, and writes a
// report to `out`. Exit status 0 when every call succeeded.
int FirstCall(int side, int input, const char* out) {
    const bool stars = input == kInputStars;
    const int vertices = stars ? kStarVertices : kCircleVertices;
    Inputs in;
    Pair pair = MakePair(vertices, stars);
    if (side == kSideClipPath) {
        in.pair = std::move(pair);
    } else if (side == kSideCombine) {
        in.both = std::move(pair.a);
        in.both.points.insert(in.both.points.end(), pair.b.points.begin(), pair.b.points.end());
        in.both.types.insert(in.both.types.end(), pair.b.types.begin(), pair.b.types.end());
        const auto total = int32_t(in.both.points.size());
        in.groups = {0, total - int32_t(pair.b.points.size()), total, total};
    } else {
        for (size_t i = 0; i + 1 < pair.a.points.size(); ++i)
            in.ca.push_back({pair.a.points[i].x, pair.a.points[i].y});
        for (size_t i = 0; i + 1 < pair.b.points.size(); ++i)
            in.cb.push_back({pair.b.points[i].x, pair.b.points[i].y});
    }
    pair = {}; // the child holds its side's inputs alone
    int32_t count = 0;
    uint32_t hash = 0;
    auto call = [&](ClipPieceCallback callback, void* userData) -> bool {
        switch (side) {
        case kSideCombine:
            return RunCombine(in, kClipIntersection, callback, userData);
        case kSideClipPath:
            return RunClipPath(in.pair, callback, userData);
        default:
            count = int32_t(RunClipper(in, ClipperLib::ctIntersection));
            return true;
        }
    };
    FirstCallReport report;
    report.residentBeforeMb = StatusMegabytes("VmRSS:");
    double start = ProcessSeconds();
    bool ok = call(CountPiece, &count);
    report.firstSeconds = ProcessSeconds() - start;
    report.peakMb = StatusMegabytes("VmHWM:");
    for (int i = 0; ok && i < kWarmCalls; ++i) {
        start = ProcessSeconds();
        ok = call(CountPiece, &count);
        const double seconds = ProcessSeconds() - start;
        if (report.warmSeconds < 0 || seconds < report.warmSeconds) report.warmSeconds = seconds;
    }
    report.result = count;
    if (ok && side != kSideClipper) ok = call(HashPiece, &hash);
    report.hash = hash;
    FILE* file = std::fopen(out, "w");
    if (!file) return 1;
    std::fprintf(file, "%.9f %.9f %.3f %.3f %.0f %.0f\n", report.firstSeconds, report.warmSeconds,
                 report.residentBeforeMb, report.peakMb, report.result, report.hash);
    std::fclose(file);
    return ok ? 0 : 1;
}

// Runs a child and reads its report; false when it failed.
bool FirstCallInChild(int side, int input, FirstCallReport* report) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("gdiutils_bench_first_" + std::to_string(::getpid()) + ".txt"))
                                .string();
    ChildRun run = RunChild({self, kFirstCallFlag, std::to_string(side), std::to_string(input), out});
    FILE* file = std::fopen(out.c_str(), "r");
    bool ok = run.status == 0 && file &&
              std::fscanf(file, "%lf %lf %lf %lf %lf %lf", &report->firstSeconds, &report->warmSeconds,
                          &report->residentBeforeMb, &report->peakMb, &report->result, &report->hash) == 6;
    if (file) std::fclose(file);
    std::remove(out.c_str());
    // The whole child's peak, as the system counts it.
    if (ok) report->peakMb = std::max(report->peakMb, run.megabytes);
    return ok;
}

void BM_FirstCall(benchmark::State& state) {
    FirstCallReport report;
    for (auto _ : state) {
        if (!FirstCallInChild(int(state.range(0)), int(state.range(1)), &report)) {
            state.SkipWithError("the first-call child failed");
            break;
        }
        state.SetIterationTime(report.firstSeconds);
    }
    state.counters["warm_ms"] = report.warmSeconds * 1e3;
    state.counters["peak_mb"] = report.peakMb;
    state.counters["call_mb"] = report.peakMb - report.residentBeforeMb;
    state.counters["result"] = report.result;
    if (state.range(0) != kSideClipper) state.counters["hash"] = report.hash;
}

void FirstCalls(benchmark::internal::Benchmark* b) {
    for (int input : {kInputCircles, kInputStars})
        for (int side : {kSideCombine, kSideClipPath, kSideClipper})
            b->Args({side, input});
    b->ArgNames({"side", "input"})
        ->Iterations(1)
        ->Repetitions(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_ClipPath)->Apply(Sizes);
BENCHMARK(BM_Combine)->Apply(SizesAndOps);
BENCHMARK(BM_Clipper)->Apply(SizesAndOps);
BENCHMARK(BM_FirstCall)->Apply(FirstCalls);

namespace {

// Keeps each benchmark's median time per iteration (and the first calls' median counters) and
// prints our time over Clipper's for each input.
class RatioReporter : public MedianReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        MedianReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" &&
                r.run_name.function_name == "BM_FirstCall") {
                FirstCallReport& f = first_[r.run_name.args];
                f.firstSeconds = r.GetAdjustedRealTime() * 1e-3;
                f.warmSeconds = Counter(r, "warm_ms") * 1e-3;
                f.peakMb = Counter(r, "peak_mb");
                f.residentBeforeMb = f.peakMb - Counter(r, "call_mb");
            }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatio of our time to Clipper " CLIPPER_VERSION "'s (below 1: faster):\n");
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
        std::printf("\nIntersection in a fresh process, ours over Clipper " CLIPPER_VERSION
                    " (first call, warm call, peak memory, memory the call added):\n");
        for (int input : {kInputCircles, kInputStars}) {
            const FirstCallReport* theirs = First(kSideClipper, input);
            if (!theirs) continue;
            for (int side : {kSideCombine, kSideClipPath}) {
                const FirstCallReport* ours = First(side, input);
                if (!ours) continue;
                std::printf("  %-21s %-22s first %.2f  warm %.2f  peak %.2f  call %.2f\n",
                            side == kSideCombine ? "ClipCombineSubpathsTo" : "ClipPath",
                            input == kInputCircles ? "circles, 1M vertices" : "random stars, 10k",
                            ours->firstSeconds / theirs->firstSeconds,
                            ours->warmSeconds / theirs->warmSeconds, ours->peakMb / theirs->peakMb,
                            (ours->peakMb - ours->residentBeforeMb) /
                                (theirs->peakMb - theirs->residentBeforeMb));
            }
        }
    }

  private:
    static double Counter(const Run& r, const char* name) {
        auto it = r.counters.find(name);
        return it == r.counters.end() ? 0 : double(it->second);
    }
    const FirstCallReport* First(int side, int input) const {
        auto it = first_.find("side:" + std::to_string(side) + "/input:" + std::to_string(input));
        return it == first_.end() ? nullptr : &it->second;
    }
    std::map<std::string, FirstCallReport> first_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], kFirstCallFlag) == 0) {
        ClipInit();
        const int status = FirstCall(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
        ClipTerm();
        return status;
    }
    ClipInit(); // the clipping service runs, as in the programs
    InitializeInterleaved(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    ClipTerm();
    return 0;
}
