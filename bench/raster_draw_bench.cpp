// Raster drawing against cairo on the same pixels in one binary: random lines (1 and 5 pixels,
// aliased and smooth), linear and radial gradient fills, random polygons under both fill rules,
// thick polylines with round, miter and bevel joins at several widths, single thick segments by width and
// length, filled ellipses (aliased and smooth), and a smooth 30-degree rotation; repeated runs interleaved,
// ours ÷ cairo printed at the end.
#include "interleaved.h"
#include "raster.h"
#include "rdraw.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kSize = 1024;

// The two ends must stay adjacent and in this order, because &s.a is passed to
// RasterDrawThickPolyline as an array of two points.
struct Segment {
    RasterPoint a, b;
};

std::vector<Segment> RandomSegments(int n) {
    // The seed is fixed, so the two libraries get identical segments from separate calls. The
    // braces below also fix the order in which the four coordinates are drawn.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(0, kSize - 1);
    std::vector<Segment> out;
    for (int i = 0; i < n; ++i)
        out.push_back({{coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)}});
    return out;
}

std::vector<std::vector<RasterPoint>> RandomPolylines(int count, int vertices, int spread) {
    std::mt19937 random(11);
    // Both ranges are inclusive, so a vertex can reach 824 + 200 = 1024, one past the last pixel.
    // The drawing code has to clip it.
    std::uniform_int_distribution<int> place(0, kSize - spread), offset(0, spread);
    std::vector<std::vector<RasterPoint>> out;
    for (int i = 0; i < count; ++i) {
        const int x0 = place(random), y0 = place(random);
        std::vector<RasterPoint> p;
        for (int k = 0; k < vertices; ++k)
            p.push_back({x0 + offset(random), y0 + offset(random)});
        out.push_back(p);
    }
    return out;
}

// One white image with its own context and pen colour, freed together. Benchmarks that report a
// hash make a second one to start again from untouched pixels.
struct Ours {
    RasterImage* image = RasterImageCreate(RIMG_RGB24, kSize, kSize, 0, 0);
    DrawContext* context = DrawContextCreate();
    ColorRecord colour{};
    Ours() {
        ClrMakeRgb(&colour, 200, 60, 30);
        DrawContextSetForeColor(nullptr, context, &colour);
        RasterImageFill(image, 255);
    }
    ~Ours() {
        RasterImageFree(image);
        DrawContextFree(context);
    }
    // FNV-1a of the pixels, to show that a change kept them.
    uint32_t PixelHash() const {
        uint32_t hash = 2166136261u;
        // Hashes the 3 * width bytes of colour in each row and skips the padding up to the stride,
        // whose content is not part of the picture.
        for (int y = 0; y < image->height; ++y)
            for (int i = 0; i < 3 * image->width; ++i)
                hash = (hash ^ image->pixels[static_cast<ptrdiff_t>(y) * image->stride + i]) * 16777619u;
        return hash;
    }
    // Installs a one-colour brush for BRUSH_SOLID and a two-colour ramp otherwise. What
    // DrawContextSetBrush returns is passed straight to RasterBrushFree, so replaced brushes do
    // not pile up.
    void Brush(uint32_t kind, int fillRule = 0) {
        ColorRecord ramp[2];
        ClrMakeRgb(&ramp[0], 0, 0, 0);
        ClrMakeRgb(&ramp[1], 255, 200, 40);
        RasterBrushFree(DrawContextSetBrush(context, RasterBrushCreate(kind, 256, kind == BRUSH_SOLID ? 1 : 2,
                                                                       kind == BRUSH_SOLID ? &colour : ramp,
                                                                       nullptr, nullptr, nullptr, 30, 50, 50,
                                                                       0, nullptr, nullptr, fillRule)));
    }
};

// Mirrors Ours: a white surface of the same size and the same drawing colour, scaled to 0..1. The
// context is created from the surface, so surface must stay declared first, and the destructor
// releases them in reverse.
struct Cairo {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    Cairo() {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 200 / 255.0, 60 / 255.0, 30 / 255.0);
    }
    ~Cairo() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// ---- lines ----

void OursLines(benchmark::State& state) {
    // The arguments are the width and whether edges are smooth. Width 1 goes to the thin-line
    // functions, while wider lines are drawn as two-point polylines.
    const int width = static_cast<int>(state.range(0));
    const bool smooth = state.range(1);
    const std::vector<Segment> segments = RandomSegments(10000);
    Ours o;
    o.context->edgeMode = smooth;
    for (auto _ : state) {
        for (const Segment& s : segments) {
            if (width == 1)
                (smooth ? RasterDrawLineSmooth : RasterDrawLine)(o.context, o.image, &s.a, &s.b, 0, 0,
                                                                 &o.colour);
            else
                RasterDrawThickPolyline(o.context, o.image, &s.a, 2, width, kJoinPlain);
        }
        // Makes the compiler treat the pixels as read here, so the drawing cannot be dropped as
        // unused work.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void CairoLines(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const bool smooth = state.range(1);
    const std::vector<Segment> segments = RandomSegments(10000);
    Cairo c;
    cairo_set_line_width(c.cr, width);
    cairo_set_antialias(c.cr, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    for (auto _ : state) {
        for (const Segment& s : segments) {
            // Whole numbers are pixel corners in cairo, so the half moves each end to the pixel's
            // centre, where the integer coordinates of the other side point.
            cairo_move_to(c.cr, s.a.x + 0.5, s.a.y + 0.5);
            cairo_line_to(c.cr, s.b.x + 0.5, s.b.y + 0.5);
            cairo_stroke(c.cr);
        }
        // Completes any pending drawing inside the timed loop, so that its cost is counted.
        cairo_surface_flush(c.surface);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

// Single segments of one length in random directions, wholly inside the image.
std::vector<Segment> SegmentsOfLength(int n, int length) {
    std::mt19937 random(13);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    std::vector<Segment> out;
    for (int i = 0; i < n; ++i) {
        const double a = angle(random);
        // Rounding to whole pixels means the real length can differ slightly from the requested
        // one.
        const int dx = static_cast<int>(std::lround(length * std::cos(a))),
                  dy = static_cast<int>(std::lround(length * std::sin(a)));
        // The start is limited so that the end stays inside too: dx = 300 allows x from 0 to 723,
        // dx = -300 allows 300 to 1023. The length must not exceed 1023, or a range could turn
        // upside down.
        std::uniform_int_distribution<int> x(std::max(0, -dx), kSize - 1 - std::max(0, dx)),
            y(std::max(0, -dy), kSize - 1 - std::max(0, dy));
        const RasterPoint a0{x(random), y(random)};
        out.push_back({a0, {a0.x + dx, a0.y + dy}});
    }
    return out;
}

constexpr int kThickSegments = 2000;

void OursThickLine(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const std::vector<Segment> segments = SegmentsOfLength(kThickSegments, static_cast<int>(state.range(1)));
    // The timed loop and the hash run share this lambda, so the hash describes just what was
    // timed.
    auto pass = [&](Ours& o) {
        for (const Segment& s : segments)
            RasterDrawThickPolyline(o.context, o.image, &s.a, 2, width, kJoinPlain);
    };
    Ours o;
    o.context->edgeMode = static_cast<int>(state.range(2));
    for (auto _ : state) {
        pass(o);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kThickSegments);
    // The hash comes from one pass over a fresh image. The timed image has taken as many passes as
    // the library chose, and smooth edges blend further with each, so its pixels would vary
    // between runs.
    Ours once;
    once.context->edgeMode = o.context->edgeMode;
    pass(once);
    // Counters are doubles, which hold a 32-bit hash exactly.
    state.counters["hash"] = once.PixelHash();
}

// Reads its arguments in the order ThickLineCases gives them: width, length, smooth. It draws the
// same segments as OursThickLine.
void CairoThickLine(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const std::vector<Segment> segments = SegmentsOfLength(kThickSegments, static_cast<int>(state.range(1)));
    Cairo c;
    cairo_set_line_width(c.cr, width);
    cairo_set_antialias(c.cr, state.range(2) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    for (auto _ : state) {
        for (const Segment& s : segments) {
            cairo_move_to(c.cr, s.a.x + 0.5, s.a.y + 0.5);
            cairo_line_to(c.cr, s.b.x + 0.5, s.b.y + 0.5);
            cairo_stroke(c.cr);
        }
        cairo_surface_flush(c.surface);
    }
    state.SetItemsProcessed(state.iterations() * kThickSegments);
}

// Widths 1 to 31, lengths 8 to 1000, aliased and smooth.
void ThickLineCases(benchmark::internal::Benchmark* b) {
    // Gives 2 * 7 * 3 = 42 cases. Both sides are registered through this function, so their
    // arguments cannot drift apart.
    for (int smooth = 0; smooth < 2; ++smooth)
        for (int width : {1, 2, 3, 5, 9, 17, 31})
            for (int length : {8, 64, 1000})
                b->Args({width, length, smooth});
    b->Unit(benchmark::kMicrosecond);
}

// ---- gradients ----

void OursGradient(benchmark::State& state) {
    Ours o;
    // Argument 0 is the linear ramp and 1 the radial one, in the same sense as in CairoGradient.
    o.Brush(state.range(0) ? BRUSH_RADIAL : BRUSH_LINEAR);
    for (auto _ : state) {
        RasterBrushFillImage(o.context, o.image);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void CairoGradient(benchmark::State& state) {
    Cairo c;
    // The radial radius, 0.7071 * 1024 = 724, is the distance from the centre to a corner, so the
    // ramp ends there. The linear axis starts at the bottom left corner, rises at 30 degrees and
    // is 1024 long.
    cairo_pattern_t* pattern =
        state.range(0)
            ? cairo_pattern_create_radial(kSize / 2, kSize / 2, 0, kSize / 2, kSize / 2, kSize * 0.7071)
            : cairo_pattern_create_linear(0, kSize, kSize * 0.866, kSize * 0.5);
    // The stops repeat the two ramp colours that Ours::Brush sets, black and 255, 200, 40.
    cairo_pattern_add_color_stop_rgb(pattern, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgb(pattern, 1, 1, 200 / 255.0, 40 / 255.0);
    cairo_set_source(c.cr, pattern);
    for (auto _ : state) {
        cairo_paint(c.cr);
        cairo_surface_flush(c.surface);
    }
    // The context keeps its own reference to the pattern as its source, so this gives up just the
    // one held here.
    cairo_pattern_destroy(pattern);
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

// ---- polygons and thick polylines ----

void OursPolygons(benchmark::State& state) {
    const int rule = static_cast<int>(state.range(0));
    // 1000 polygons of 20 vertices, each within a box of 200 pixels. With random vertices the
    // outlines cross themselves, which is where the two fill rules differ.
    const auto polygons = RandomPolylines(1000, 20, 200);
    auto pass = [&](Ours& o) {
        for (const auto& p : polygons)
            RasterFillPolygon(o.context, o.image, p.data(), static_cast<int>(p.size()));
    };
    // Sets brush and edge mode for both the timed image and the hash image; a setting made on one
    // alone would make the hash describe other pixels.
    auto prepare = [&](Ours& o) {
        o.Brush(BRUSH_SOLID, rule);
        o.context->edgeMode = static_cast<int>(state.range(1));
    };
    Ours o;
    prepare(o);
    for (auto _ : state) {
        pass(o);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    // The pixels of one pass over a fresh image (the timed passes blend edges over one another).
    Ours once;
    prepare(once);
    pass(once);
    state.counters["hash"] = once.PixelHash();
}

void CairoPolygons(benchmark::State& state) {
    const auto polygons = RandomPolylines(1000, 20, 200);
    Cairo c;
    // Argument 1 selects the winding rule and 0 even-odd. The other side hands the same number to
    // its brush as the fill rule.
    cairo_set_fill_rule(c.cr, state.range(0) ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_antialias(c.cr, state.range(1) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    for (auto _ : state) {
        for (const auto& p : polygons) {
            cairo_move_to(c.cr, p[0].x + 0.5, p[0].y + 0.5);
            for (size_t i = 1; i < p.size(); ++i)
                cairo_line_to(c.cr, p[i].x + 0.5, p[i].y + 0.5);
            cairo_close_path(c.cr);
            // Filling also clears the path, so the next polygon starts from an empty one.
            cairo_fill(c.cr);
        }
        cairo_surface_flush(c.surface);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// Arguments: the join (0 round with round ends, 1 miter, 2 bevel), the width, 1 smooth or 0 aliased.
void OursThickPolylines(benchmark::State& state) {
    const auto lines = RandomPolylines(1000, 8, 200);
    // Indexed by the first argument. The array in CairoThickPolylines must keep the same order, or
    // the ratios would compare different joins.
    const int joins[3] = {kJoinRound, kJoinMiter, kJoinBevel};
    const int join = joins[state.range(0)], width = static_cast<int>(state.range(1));
    auto pass = [&](Ours& o) {
        for (const auto& p : lines)
            RasterDrawThickPolyline(o.context, o.image, p.data(), static_cast<int>(p.size()), width, join);
    };
    Ours o;
    o.context->edgeMode = static_cast<int>(state.range(2));
    for (auto _ : state) {
        pass(o);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    Ours once;
    once.context->edgeMode = o.context->edgeMode;
    pass(once);
    state.counters["hash"] = once.PixelHash();
}

void CairoThickPolylines(benchmark::State& state) {
    const auto lines = RandomPolylines(1000, 8, 200);
    const cairo_line_join_t joins[3] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_BEVEL};
    Cairo c;
    cairo_set_line_width(c.cr, static_cast<double>(state.range(1)));
    cairo_set_line_join(c.cr, joins[state.range(0)]);
    // Round caps go with the round join alone. The other two cases use butt caps, which stop flat
    // at the end points.
    cairo_set_line_cap(c.cr, state.range(0) == 0 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_antialias(c.cr, state.range(2) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    for (auto _ : state) {
        for (const auto& p : lines) {
            cairo_move_to(c.cr, p[0].x + 0.5, p[0].y + 0.5);
            for (size_t i = 1; i < p.size(); ++i)
                cairo_line_to(c.cr, p[i].x + 0.5, p[i].y + 0.5);
            cairo_stroke(c.cr);
        }
        cairo_surface_flush(c.surface);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// ---- ellipses ----

// Filled ellipses of random sizes, some reaching past the image's edges (arg: smooth edges).
struct EllipseCase {
    RasterPoint centre;
    // Full extents, not radii: CairoEllipses halves them.
    int width, height;
};

std::vector<EllipseCase> RandomEllipses(int n) {
    std::mt19937 random(13);
    // Centres may lie up to 64 pixels outside the image, so clipping is measured too. The smallest
    // size of 3 keeps cairo's scale factors away from zero, which would make its matrix unusable.
    std::uniform_int_distribution<int> place(-64, kSize + 63), size(3, 400);
    std::vector<EllipseCase> out;
    for (int i = 0; i < n; ++i)
        out.push_back({{place(random), place(random)}, size(random), size(random)});
    return out;
}

void OursEllipses(benchmark::State& state) {
    const auto ellipses = RandomEllipses(200);
    auto pass = [&](Ours& o) {
        for (const EllipseCase& e : ellipses) {
            // RasterDrawEllipse takes no centre, so the context's current position has to be moved
            // there first.
            DrawContextMoveTo(o.context, &e.centre);
            RasterDrawEllipse(o.context, o.image, e.width, e.height);
        }
    };
    auto prepare = [&](Ours& o) {
        o.Brush(BRUSH_SOLID);
        o.context->edgeMode = static_cast<int>(state.range(0));
    };
    Ours o;
    prepare(o);
    for (auto _ : state) {
        pass(o);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 200);
    Ours once;
    prepare(once);
    pass(once);
    state.counters["hash"] = once.PixelHash();
}

void CairoEllipses(benchmark::State& state) {
    Cairo c;
    cairo_set_antialias(c.cr, state.range(0) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    const auto ellipses = RandomEllipses(200);
    for (auto _ : state) {
        for (const EllipseCase& e : ellipses) {
            // The scale applies while the path is built and is undone before the fill. cairo's
            // path is not part of the saved state, so the ellipse survives the restore. A width of
            // 400 turns the unit circle into a radius of 200.
            cairo_save(c.cr);
            cairo_translate(c.cr, e.centre.x, e.centre.y);
            cairo_scale(c.cr, e.width / 2.0, e.height / 2.0);
            cairo_arc(c.cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(c.cr);
            cairo_fill(c.cr);
        }
        cairo_surface_flush(c.surface);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}

// ---- rotation ----

constexpr int kPhoto = 2048;

void OursRotation(benchmark::State& state) {
    RasterImage* source = RasterImageCreate(RIMG_RGB24, kPhoto, kPhoto, 0, 0);
    // Fills the picture with the low byte of x ^ y, a cheap pattern that changes from byte to byte
    // and needs no random numbers.
    for (int y = 0; y < kPhoto; ++y)
        for (int x = 0; x < kPhoto * 3; ++x)
            source->pixels[static_cast<size_t>(y) * source->stride + x] = static_cast<uint8_t>(x ^ y);
    int w = 0, h = 0;
    RasterMatrix m;
    // Also yields the size of the rotated picture in w and h, so it must run before the
    // destination is created.
    RasterRotationMatrix(&w, &h, &m, kPhoto, kPhoto, 30, 0);
    RasterImage* destination = RasterImageCreate(RIMG_RGB24, w, h, 0, 0);
    DrawContext* context = DrawContextCreate();
    context->resampling = 2;
    for (auto _ : state) {
        RasterTransformImage(context, source, destination, nullptr, m.m[0], m.m[1], m.m[2], m.m[3], m.m[4],
                             m.m[5]);
        benchmark::ClobberMemory();
    }
    // Counts source pixels, not the larger destination. CairoRotation counts the same way, so the
    // two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kPhoto * kPhoto);
    DrawContextFree(context);
    RasterImageFree(destination);
    RasterImageFree(source);
}

void CairoRotation(benchmark::State& state) {
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPhoto, kPhoto);
    unsigned char* data = cairo_image_surface_get_data(source);
    const int stride = cairo_image_surface_get_stride(source);
    for (int y = 0; y < kPhoto; ++y)
        for (int x = 0; x < kPhoto * 4; ++x)
            data[static_cast<size_t>(y) * stride + x] = static_cast<unsigned char>(x ^ y);
    // Required after writing to the surface's memory directly, as cairo may otherwise go on using
    // what it knew of the old content.
    cairo_surface_mark_dirty(source);
    const double a = 30 * M_PI / 180;
    // The side of the box around the turned square: 2048 * (0.8660 + 0.5) = 2797.6, cut to 2797
    // and raised by one to 2798 so that the corners fit.
    const int w = static_cast<int>(kPhoto * (std::cos(a) + std::sin(a))) + 1;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, w);
    cairo_t* cr = cairo_create(target);
    // These steps act on a point in reverse order: the source's centre moves to the origin, the
    // picture turns, and the centre then moves to the middle of the target. Swapping them would
    // turn it about a corner.
    cairo_translate(cr, w / 2.0, w / 2.0);
    cairo_rotate(cr, -a);
    cairo_translate(cr, -kPhoto / 2.0, -kPhoto / 2.0);
    cairo_set_source_surface(cr, source, 0, 0);
    // The filter belongs to the source pattern, so it has to be set after cairo_set_source_surface
    // has installed that pattern.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    for (auto _ : state) {
        cairo_paint(cr);
        cairo_surface_flush(target);
    }
    state.SetItemsProcessed(state.iterations() * kPhoto * kPhoto);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
}

// Prints ours ÷ cairo for every benchmark run on both sides.
class RatioReporter : public MedianReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        MedianReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string& name = r.run_name.function_name;
            // Taking just the median aggregates records one key per reported benchmark rather than
            // one per repetition. "OursLines" with arguments "1/0" becomes "Lines/1/0", to which
            // either side's prefix can be added again.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && name.starts_with("Ours"))
                ours_.push_back(name.substr(4) + "/" + r.run_name.args);
        }
    }
    void PrintRatios() const {
        if (ours_.empty()) return;
        std::printf("\nMedian CPU time, ours / cairo:\n");
        for (const std::string& key : ours_) {
            const double ours = Median("Ours" + key), cairo = Median("Cairo" + key);
            // A pair is skipped unless cairo's time is above zero, which also guards the division.
            // A ratio below 1 means our side took less CPU time.
            if (ours >= 0 && cairo > 0) std::printf("  %-24s %6.2f\n", key.c_str(), ours / cairo);
        }
    }

  private:
    std::vector<std::string> ours_;
};

} // namespace

// The name after the prefix and the argument lists must match between the two registrations, since
// PrintRatios finds the partner by that key.
BENCHMARK(OursLines)->Args({1, 0})->Args({1, 1})->Args({5, 0})->Args({5, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(CairoLines)->Args({1, 0})->Args({1, 1})->Args({5, 0})->Args({5, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(OursGradient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoGradient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursPolygons)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CairoPolygons)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
// Gives 13 cases: the round join once, at width 7 and aliased, then miter and bevel at three
// widths, each aliased and smooth.
void ThickPolylineCases(benchmark::internal::Benchmark* b) {
    b->Args({0, 7, 0});
    for (int join : {1, 2})
        for (int width : {3, 7, 15})
            for (int smooth : {0, 1})
                b->Args({join, width, smooth});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(OursThickPolylines)->Apply(ThickPolylineCases);
BENCHMARK(CairoThickPolylines)->Apply(ThickPolylineCases);
BENCHMARK(OursThickLine)->Apply(ThickLineCases);
BENCHMARK(CairoThickLine)->Apply(ThickLineCases);
BENCHMARK(OursEllipses)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoEllipses)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursRotation)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoRotation)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunInterleaved(argc, argv, &reporter);
    // The ratios need the medians of both sides, so they are printed after the whole run has
    // finished.
    reporter.PrintRatios();
    return 0;
}
