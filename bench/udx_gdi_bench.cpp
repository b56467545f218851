// A picture of 10 000 filled and outlined paths (polygons and curves, solid and dashed, thin and
// thick outlines) drawn through the GDI device into a 2000 x 2000 memory DC, against cairo
// drawing the same paths aliased into an image surface; and the same paths with fountain fills
// against cairo's linear and radial gradients. Our results carry a hash of the picture's pixels
// (counter "hash"), to compare outputs between builds.
#include "config.h"
#include "interleaved.h"
#include "loadstr.h"
#include "udx_engine.h"
#include "udxgdi.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

// Builds one fixed set of random paths, then times two renderers over it: Ours goes through the
// GDI device, Cairo through an image surface. Both read the same list, kept in world units.
// FillFor and OutlineFor turn a path's style and colour number into engine records, while Cairo
// sets the matching values by hand. A width, dash, colour or gradient changed on one side has to
// be changed on the other too, or the two times no longer measure the same picture.
constexpr int kSize = 2000;
constexpr int kPaths = 10000;
constexpr int kUnit = 100; // world units a pixel

struct BenchPath {
    std::vector<POINT> points; // world units, y up
    std::vector<PathNodeType> types;
    WorldRect box;
    int style; // 0 thin solid, 1 thick solid, 2 thin dashed, 3 thick dashed
    int colour;
};

const std::vector<BenchPath>& Paths() {
    // Built on the first call and kept for the whole run; Ours and Cairo ask for it before their
    // timing loops, so the construction is not measured. The seed is fixed, but the standard
    // leaves the algorithm of uniform_real_distribution open, so hashes compare only between
    // builds with the same standard library.
    static const std::vector<BenchPath> paths = [] {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> at(20, kSize - 20), size(4, 40);
        std::vector<BenchPath> all(kPaths);
        for (int i = 0; i < kPaths; ++i) {
            BenchPath& p = all[i];
            // The declarators are evaluated in order, so a path takes centre x, centre y and
            // radius from the generator in that sequence. A centre 20 pixels from an edge with a
            // radius near 40 puts part of the shape outside the canvas.
            const double cx = at(random), cy = at(random), r = size(random);
            auto w = [](double x, double y) {
                return POINT{static_cast<LONG>(x * kUnit), static_cast<LONG>((kSize - y) * kUnit)};
            };
            if (i % 2) {
                UdxBenchCircle(p.points, p.types, cx, cy, r, w);
            } else {
                // Only even i comes here, so i % 4 is 0 or 2 and n is 5 or 7. The loop gives n + 1
                // points, with the radius alternating between r and r / 2.
                const int n = 5 + i % 4;
                p.types.push_back(kNodeClose);
                for (int k = 0; k <= n; ++k) {
                    const double a = 2 * M_PI * k / n, rr = k % 2 ? r / 2 : r;
                    p.points.push_back(w(cx + rr * std::cos(a), cy + rr * std::sin(a)));
                    if (k) p.types.push_back(kNodeLine);
                }
                // n is odd, so the point for k == n was computed with the half radius. Writing the
                // first point over it closes the figure exactly.
                p.points.back() = p.points.front();
                p.types.back() |= kNodeClose;
            }
            GeoBoundingBox(p.points.data(), static_cast<int>(p.points.size()), &p.box);
            // Circles have odd i, so they get styles 1 and 3, the thick outlines; the polygons get
            // the thin ones, 0 and 2.
            p.style = i % 4;
            p.colour = i;
        }
        return all;
    }();
    return paths;
}

// Multiplying and wrapping at 256 gives neighbouring indices unlike colours without another random
// draw. For i = 10: 370 % 256 = 114, 910 % 256 = 142, 530 % 256 = 18.
void Rgb(int i, int* r, int* g, int* b) {
    *r = (i * 37) % 256, *g = (i * 91) % 256, *b = (i * 53) % 256;
}

UdxOutline OutlineFor(const BenchPath& p) {
    UdxOutline o;
    OutlineInitDefault(&o, nullptr);
    o.flags = p.style >= 2 ? kOutlineDashed : kOutlineSolid;
    o.width = (p.style % 2 ? 4 : 1) * kUnit;
    o.aspect = 100;
    o.dashCount = 2;
    o.dashes[0] = 4;
    o.dashes[1] = 2;
    TransfoIdentity(&o.matrix);
    ClrMakeRgb(&o.colour, 0, 0, 0);
    return o;
}

UdxFill FillFor(const BenchPath& p, bool fountain) {
    UdxFill f;
    FillInitDefault(&f, nullptr);
    int r, g, b;
    Rgb(p.colour, &r, &g, &b);
    if (!fountain) {
        f.kind = kFillUniform;
        ClrMakeRgb(&f.uniform.colour, r, g, b);
        return f;
    }
    f.kind = kFillFountain;
    f.fountain.type = p.colour % 2 ? kFountainRadial : kFountainLinear;
    f.fountain.angle = 0;
    f.fountain.midPoint = 50;
    f.fountain.stopCount = 2;
    ClrMakeRgb(&f.fountain.stops[0].colour, r, g, b);
    ClrMakeRgb(&f.fountain.stops[1].colour, 255 - r, 255 - g, 255 - b);
    f.fountain.stops[1].position = 100;
    return f;
}

void Ours(benchmark::State& state, bool fountain) {
    UdxBenchTarget target(kSize, kUnit);
    const std::vector<BenchPath>& paths = Paths();
    std::vector<UdxFill> fills;
    std::vector<UdxOutline> outlines;
    fills.reserve(paths.size());
    outlines.reserve(paths.size());
    // Both vectors are complete before the timed loop and stay untouched in it, because each
    // UdxStyle there only points into them.
    for (const BenchPath& p : paths) {
        fills.push_back(FillFor(p, fountain));
        outlines.push_back(OutlineFor(p));
    }
    if (!UdxGetWorkBuffer(kUdxPolygonPoints) || !target.device) {
        state.SkipWithError("the output engine did not start");
        return;
    }
    for (auto _ : state) {
        PatBlt(target.context->dc, 0, 0, kSize, kSize, WHITENESS);
        for (size_t i = 0; i < paths.size(); ++i) {
            const BenchPath& p = paths[i];
            UdxStyle style{&fills[i], fountain ? nullptr : &outlines[i], nullptr, nullptr, nullptr};
            UdxPolyCurve(target.device, &style, static_cast<int>(p.points.size()), p.points.data(),
                         p.types.data(), &p.box, nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
    state.counters["hash"] = target.PixelHash();
}

void CairoPath(cairo_t* cr, const BenchPath& p) {
    auto x = [](const POINT& q) { return q.x / double(kUnit); };
    // World y runs up and cairo's runs down: 54000 units are 540 pixels from the bottom, so 2000 -
    // 540 = 1460 from the top.
    auto y = [](const POINT& q) { return kSize - q.y / double(kUnit); };
    // Control nodes emit nothing when the loop reaches them. The curve node looks back at i - 2
    // and i - 1 for its control points, so it must come right after both of them.
    for (size_t i = 0; i < p.points.size(); ++i) {
        const PathNodeType t = p.types[i];
        if (NodeIsStart(t))
            cairo_move_to(cr, x(p.points[i]), y(p.points[i]));
        else if (t >= kNodeCurve && t < kNodeControl)
            cairo_curve_to(cr, x(p.points[i - 2]), y(p.points[i - 2]), x(p.points[i - 1]), y(p.points[i - 1]),
                           x(p.points[i]), y(p.points[i]));
        else if (t < kNodeCurve)
            cairo_line_to(cr, x(p.points[i]), y(p.points[i]));
    }
    cairo_close_path(cr);
}

void Cairo(benchmark::State& state, bool fountain) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    const std::vector<BenchPath>& paths = Paths();
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const BenchPath& p : paths) {
            int r, g, b;
            Rgb(p.colour, &r, &g, &b);
            CairoPath(cr, p);
            if (fountain) {
                const double l = p.box.left / double(kUnit), rt = p.box.right / double(kUnit);
                const double cy = kSize - (p.box.top + p.box.bottom) / 2.0 / kUnit;
                // The gradient is laid over the path's bounding box. A radius of 0.7 of the width
                // is close to half the diagonal of a square, 0.707, so the second colour is
                // reached about at the corners.
                cairo_pattern_t* pattern =
                    p.colour % 2
                        ? cairo_pattern_create_radial((l + rt) / 2, cy, 0, (l + rt) / 2, cy, (rt - l) * 0.7)
                        : cairo_pattern_create_linear(l, cy, rt, cy);
                cairo_pattern_add_color_stop_rgb(pattern, 0, r / 255.0, g / 255.0, b / 255.0);
                cairo_pattern_add_color_stop_rgb(pattern, 1, 1 - r / 255.0, 1 - g / 255.0, 1 - b / 255.0);
                cairo_set_source(cr, pattern);
                cairo_fill(cr);
                cairo_pattern_destroy(pattern);
                continue;
            }
            cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, p.style % 2 ? 4 : 1);
            const double width = p.style % 2 ? 4 : 1;
            const double dashes[2] = {4 * width, 2 * width};
            // Cairo keeps the dash setting from stroke to stroke, so a solid outline needs the
            // explicit count of 0 to turn dashing off. A thick dashed one gets 16 pixels on and 8
            // off.
            cairo_set_dash(cr, dashes, p.style >= 2 ? 2 : 0, 0);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * kPaths);
}

void BM_FillsAndOutlines_Ours(benchmark::State& state) {
    Ours(state, false);
}
void BM_FillsAndOutlines_Cairo(benchmark::State& state) {
    Cairo(state, false);
}
void BM_Fountains_Ours(benchmark::State& state) {
    Ours(state, true);
}
void BM_Fountains_Cairo(benchmark::State& state) {
    Cairo(state, true);
}

BENCHMARK(BM_FillsAndOutlines_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillsAndOutlines_Cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fountains_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fountains_Cairo)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RunInterleaved(argc, argv);
    return 0;
}
