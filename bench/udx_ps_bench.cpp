// A page of 10 000 filled and outlined paths (lines and curves) written as PostScript through
// the PostScript device, against cairo's PostScript surface writing the same paths with the
// same fills and strokes; both write into a stream that only counts the bytes.
#include "interleaved.h"
#include "udx_engine.h"
#include "udxps.h"

#include <benchmark/benchmark.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <random>
#include <vector>

namespace {

// Generates one fixed list of closed shapes and writes it as a whole PostScript job in each
// iteration, once through our device and once through cairo. Both keep the setup inside the timed
// loop: open a counting stream, create the device or surface, draw, tear down, and only then read
// the byte count. The shapes are held in world units with y up, and the cairo side converts them
// back to points. The reported bytes are those of one job, the last.
constexpr int kPaths = 10000;
constexpr int kNodes = 8;                 // start, 3 lines, a curve (3 nodes), closing line
// An inch has 254000 world units and 72 points, so a point is about 3527.8 units. The pen's 2540
// units are therefore 0.72 point, the line width given to cairo.
constexpr double kUnit = 254000.0 / 72.0; // world units a point

struct Shape {
    POINT points[kNodes];
    PathNodeType types[kNodes];
    int r, g, b;
};

const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> all = [] {
        std::mt19937 random(3);
        std::uniform_real_distribution<double> at(20, 580), size(4, 30);
        std::uniform_int_distribution<int> colour(0, 255);
        std::vector<Shape> v(kPaths);
        for (Shape& s : v) {
            const double x = at(random), y = at(random), w = size(random), h = size(random);
            // In order: the start, the bottom edge, the right side and part of the top, then two
            // control points above the top that pull the curve to (x, y + h), and the way back.
            // Node 7 equals node 0, so cairo can close the path where our device gets a line.
            const double pts[kNodes][2] = {{x, y},
                                           {x + w, y},
                                           {x + w, y + h},
                                           {x + w * 0.6, y + h},
                                           {x + w * 0.3, y + h * 1.4},
                                           {x, y + h * 1.2},
                                           {x, y + h},
                                           {x, y}};
            for (int i = 0; i < kNodes; ++i)
                s.points[i] =
                    POINT{static_cast<LONG>(pts[i][0] * kUnit), static_cast<LONG>(pts[i][1] * kUnit)};
            const PathNodeType types[kNodes] = {kNodeStart | kNodeClose,
                                                kNodeLine,
                                                kNodeLine,
                                                kNodeLine,
                                                kNodeControl,
                                                kNodeControl,
                                                kNodeCurve,
                                                kNodeLine | kNodeClose};
            std::copy(types, types + kNodes, s.types);
            s.r = colour(random), s.g = colour(random), s.b = colour(random);
        }
        return v;
    }();
    return all;
}

size_t g_bytes = 0;

void BM_PostScriptDevice(benchmark::State& state) {
    // The engine starts on the first call, outside the timed loop, and stays up for later calls of
    // this benchmark.
    static UdxBenchEngine engine;
    const auto& shapes = Shapes();
    size_t bytes = 0;
    for (auto _ : state) {
        PsJobState jobState{};
        jobState.fontIndex = -1;
        PrintJob job{};
        job.state = &jobState;
        job.outputFlags = kPsDestinationFile;
        job.scaling[0] = job.scaling[1] = job.scaling[2] = 1;
        job.resolution = 600;
        job.maxPathLength = 1500;
        job.fountainSteps = 20;
        MMIOINFO info{};
        // With a procedure given here, mmio hands its operations to that procedure instead of a
        // disk file. The name is a writable array because mmioOpenA takes a non-const string.
        info.pIOProc = UdxCountingProc;
        char name[] = "count";
        job.file = mmioOpenA(name, &info, MMIO_WRITE | MMIO_CREATE);
        // Zeroed before the device exists, so whatever it writes from its creation on is counted.
        UdxCountedBytes() = 0;
        UdxFront* front = UdxCreateDevice(kUdxPostScript, &job);
        UdxFill fill;
        FillInitDefault(&fill, nullptr);
        fill.kind = kFillUniform;
        UdxOutline pen;
        OutlineInitDefault(&pen, nullptr);
        pen.flags = kOutlineSolid;
        pen.width = 2540;
        pen.aspect = 100;
        TransfoIdentity(&pen.matrix);
        ClrMakeRgb(&pen.colour, 0, 0, 0);
        UdxStyle style{&fill, &pen, nullptr, nullptr, nullptr};
        for (const Shape& s : shapes) {
            // style holds a pointer to fill, so changing the colour in place is enough for the
            // next path.
            ClrMakeRgb(&fill.uniform.colour, s.r, s.g, s.b);
            WorldRect bounds;
            GeoBoundingBox(s.points, kNodes, &bounds);
            UdxPolyCurve(front, &style, kNodes, s.points, s.types, &bounds, nullptr);
        }
        UdxDestroyDevice(front);
        mmioClose(job.file, 0);
        // Read after the device is destroyed and the stream closed, so output written by either
        // step is included.
        bytes = UdxCountedBytes();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kPaths);
}

cairo_status_t CountBytes(void*, const unsigned char*, unsigned int length) {
    g_bytes += length;
    return CAIRO_STATUS_SUCCESS;
}

void BM_CairoPostScriptSurface(benchmark::State& state) {
    const auto& shapes = Shapes();
    size_t bytes = 0;
    for (auto _ : state) {
        g_bytes = 0;
        cairo_surface_t* surface = cairo_ps_surface_create_for_stream(CountBytes, nullptr, 600, 600);
        cairo_t* cr = cairo_create(surface);
        cairo_set_line_width(cr, 0.72);
        for (const Shape& s : shapes) {
            auto pt = [&](int i) {
                // Back to points, with y turned over: cairo counts down from the top of the
                // 600-point page, so a y of 100 points becomes 500.
                return std::pair<double, double>(s.points[i].x / kUnit, 600 - s.points[i].y / kUnit);
            };
            cairo_move_to(cr, pt(0).first, pt(0).second);
            for (int i = 1; i < 4; ++i)
                cairo_line_to(cr, pt(i).first, pt(i).second);
            cairo_curve_to(cr, pt(4).first, pt(4).second, pt(5).first, pt(5).second, pt(6).first,
                           pt(6).second);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, s.r / 255.0, s.g / 255.0, s.b / 255.0);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        // Finishing makes cairo write out what it still holds, so the count is complete only after
        // this call.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        bytes = g_bytes;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kPaths);
}

BENCHMARK(BM_PostScriptDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPostScriptSurface)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RunInterleaved(argc, argv);
    return 0;
}
