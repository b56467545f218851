// Building and flattening one million cubic Bezier segments: the output engine's path builder
// and flattener against cairo's path and cairo_copy_path_flat, at the tolerance that our
// flattening reaches on the same curves (measured once, before the runs).
#include "udxpath.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kSegments = 1000000;

// One path of joined segments, each 10 to 800 units across.
const std::vector<POINT>& Controls() {
    // Neighbouring segments share an end point, so segment i uses points 3i to 3i + 3 and the
    // whole path has 3 * kSegments + 1 points. The fixed seed gives both benchmarks the same
    // curves.
    static const std::vector<POINT> controls = [] {
        std::mt19937 random(5);
        std::uniform_int_distribution<int> step(-400, 400);
        std::vector<POINT> p;
        p.reserve(3 * kSegments + 1);
        POINT at = {100000, 100000};
        p.push_back(at);
        for (int i = 0; i < kSegments; ++i) {
            for (int k = 0; k < 3; ++k) {
                at = {at.x + step(random), at.y + step(random)};
                p.push_back(at);
            }
        }
        return p;
    }();
    return controls;
}

// The cubic's point at t from its four weights; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8. The
// result is rounded to whole units, so the distances measured from it carry that rounding.
POINT CurveAt(const POINT* c, double t) {
    const double s = 1 - t;
    const double a = s * s * s, b = 3 * s * s * t, d = 3 * s * t * t, e = t * t * t;
    return {static_cast<LONG>(std::lround(a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x)),
            static_cast<LONG>(std::lround(a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y))};
}

// The largest distance between a curve and our polyline, at the middle of each piece.
double OurTolerance() {
    const std::vector<POINT>& c = Controls();
    double worst = 0;
    POINT out[33];
    // A sample is enough: one segment in 97, which makes 10310 of the million.
    for (int i = 0; i < kSegments; i += 97) {
        const POINT* seg = &c[3 * i];
        const int n = PathBezierSubdivide(seg, BezierSegmentCount(nullptr, seg, 1), out);
        for (int k = 0; k < n; ++k) {
            // Piece k of n is compared with the curve at its middle parameter: with 4 pieces, at
            // 0.125, 0.375, 0.625 and 0.875. The cross product divided by the piece's length is
            // the distance to its line; a piece of no length has no line, so the distance to its
            // point is taken.
            const POINT mid = CurveAt(seg, (k + 0.5) / n);
            const double dx = out[k + 1].x - out[k].x, dy = out[k + 1].y - out[k].y;
            const double length = std::hypot(dx, dy);
            const double distance = length > 0
                                        ? std::abs(dx * (mid.y - out[k].y) - dy * (mid.x - out[k].x)) / length
                                        : std::hypot(mid.x - out[k].x, mid.y - out[k].y);
            worst = std::max(worst, distance);
        }
    }
    return worst;
}

void BM_UdxBuildAndFlatten(benchmark::State& state) {
    const std::vector<POINT>& c = Controls();
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    // The flattener writes into buffers its caller holds, as the engine's work buffers are.
    std::vector<POINT> flat(32 * static_cast<size_t>(kSegments) + 1);
    size_t produced = 0;
    for (auto _ : state) {
        points.clear();
        types.clear();
        // clear() keeps the capacity, so after the first iteration the path is built without new
        // allocations.
        points.reserve(c.size());
        types.reserve(c.size());
        points.push_back(c[0]);
        types.push_back(kNodeStart);
        for (int i = 0; i < kSegments; ++i) {
            points.insert(points.end(), {c[3 * i + 1], c[3 * i + 2], c[3 * i + 3]});
            types.insert(types.end(), {kNodeControl, kNodeControl, kNodeCurve});
        }
        flat[0] = points[0];
        size_t n = 1;
        for (size_t i = 3; i < points.size(); i += 3) {
            if (types[i] != kNodeCurve) continue;
            const POINT* seg = &points[i - 3];
            // Each segment is written over the last point of the one before, which is its own
            // start, so shared points are stored once. If the first segment gives 8 pieces, it
            // fills flat[0] to flat[8] and n becomes 9; the next one starts at flat[8].
            n += PathBezierSubdivide(seg, BezierSegmentCount(nullptr, seg, 1), &flat[n - 1]);
        }
        produced = n;
        benchmark::DoNotOptimize(flat.data());
    }
    state.counters["points"] = static_cast<double>(produced);
}

void BM_CairoBuildAndFlatten(benchmark::State& state) {
    const std::vector<POINT>& c = Controls();
    // Static, so the measuring happens on the first call only, before the timed loop, even when
    // the library calls this function several times.
    static const double tolerance = OurTolerance();
    // Cairo needs a surface to make a context, but nothing is painted here, so one pixel will do.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_tolerance(cr, tolerance);
    size_t produced = 0;
    for (auto _ : state) {
        cairo_new_path(cr);
        cairo_move_to(cr, c[0].x, c[0].y);
        for (int i = 0; i < kSegments; ++i)
            cairo_curve_to(cr, c[3 * i + 1].x, c[3 * i + 1].y, c[3 * i + 2].x, c[3 * i + 2].y, c[3 * i + 3].x,
                           c[3 * i + 3].y);
        cairo_path_t* path = cairo_copy_path_flat(cr);
        // A flattened path holds only moves, lines and closes. A move or a line takes two entries,
        // a header and its point, so half the entries is the number of points.
        produced = static_cast<size_t>(path->num_data) / 2;
        benchmark::DoNotOptimize(path->data);
        cairo_path_destroy(path);
    }
    state.counters["points"] = static_cast<double>(produced);
    state.counters["tolerance"] = tolerance;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

BENCHMARK(BM_UdxBuildAndFlatten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoBuildAndFlatten)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
