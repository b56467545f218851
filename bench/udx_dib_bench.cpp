// The DIB device against cairo's image surface at the same size and antialias setting:
// - a 2000 x 2000 picture of 1 000 images (scaled, turned, each through its one-bit mask) and 100
//   pattern fills, against cairo painting the same images through the same masks and filling the
//   same shapes with a repeating surface pattern; bilinear filtering on both sides;
// - a mixed vector picture of 2 000 shapes (filled and outlined stars, fountain-filled curves,
//   thick polylines with every join, turned images), smooth and aliased;
// - the same 20 fountain-filled curves on canvases of 1 000, 2 000 and 4 000 pixels: the cost
//   must follow the shapes, not the canvas.
#include "interleaved.h"
#include "udx_engine.h"
#include "udxdib.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSize = 2000;
constexpr int kImages = 1000;
constexpr int kFills = 100;
constexpr int kSource = 64; // pixels a side of each source image
constexpr int kSources = 8; // distinct source images
constexpr int kTile = 32;   // pattern tile, pixels
constexpr int kUnit = 100;  // world units a pixel

struct Placement {
    int source;
    double cx, cy, side, degrees; // pixels, y down
};

struct FillShape {
    double cx, cy, r;
};

const std::vector<Placement>& Placements() {
    static const std::vector<Placement> all = [] {
        std::mt19937 random(5);
        std::uniform_real_distribution<double> at(60, kSize - 60), side(24, 110), angle(0, 360);
        std::vector<Placement> v(kImages);
        for (int i = 0; i < kImages; ++i)
            v[i] = {i % kSources, at(random), at(random), side(random), angle(random)};
        return v;
    }();
    return all;
}

const std::vector<FillShape>& Shapes() {
    static const std::vector<FillShape> all = [] {
        std::mt19937 random(9);
        std::uniform_real_distribution<double> at(150, kSize - 150), r(40, 140);
        std::vector<FillShape> v(kFills);
        for (auto& s : v)
            s = {at(random), at(random), r(random)};
        return v;
    }();
    return all;
}

// Source pixels: a colour gradient per image; the mask a disc.
uint8_t Channel(int source, int x, int y, int c) {
    return static_cast<uint8_t>((x * (3 + c) + y * (5 - c) + source * 40) & 255);
}
bool InDisc(int x, int y) {
    const int dx = 2 * x - kSource + 1, dy = 2 * y - kSource + 1;
    return dx * dx + dy * dy <= kSource * kSource;
}

// The shape of a fill: an octagon, in world units (y up) or in cairo's pixels (y down).
std::vector<POINT> Octagon(const FillShape& s) {
    std::vector<POINT> points;
    for (int k = 0; k <= 8; ++k) {
        const double a = 2 * M_PI * (k % 8) / 8;
        points.push_back({static_cast<LONG>((s.cx + s.r * std::cos(a)) * kUnit),
                          static_cast<LONG>((kSize - (s.cy + s.r * std::sin(a))) * kUnit)});
    }
    return points;
}

// The pattern: a square in the middle of its tile.
int PatternSquare(UdxDevice* target, int, void*) {
    ColorRecord colour;
    ClrMakeRgb(&colour, 200, 40, 90);
    const POINT square[4] = {{250, 250}, {750, 250}, {750, 750}, {250, 750}};
    return target->FindBottom()->FillPolygonSolid(square, 4, &colour) == kUdxOk ? 1 : 0;
}

// Our source images, each with its disc mask; released by the caller.
std::vector<NamedImage*> OurSources() {
    std::vector<NamedImage*> named;
    for (int s = 0; s < kSources; ++s) {
        MappedImage* image = MappedImageCreate(RIMG_RGB24, nullptr, kSource, kSource, 0, 0);
        MappedImage* mask = MappedImageCreate(RIMG_BITS1, nullptr, kSource, kSource, 0, 0);
        RasterImageFill(mask->image, 0);
        for (int y = 0; y < kSource; ++y)
            for (int x = 0; x < kSource; ++x) {
                uint8_t* p = RasterImagePixelAddress(image->image, x, y);
                for (int c = 0; c < 3; ++c)
                    p[c] = Channel(s, x, kSource - 1 - y, c);
                if (InDisc(x, y)) RasterImagePixelAddress(mask->image, x, y)[0] |= uint8_t(0x80 >> (x & 7));
            }
        named.push_back(NamedImageFromMappedImage(image, mask));
    }
    return named;
}

// The same sources as cairo surfaces with A1 masks.
struct CairoSources {
    std::vector<cairo_surface_t*> images, masks;
    CairoSources() {
        for (int s = 0; s < kSources; ++s) {
            cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSource, kSource);
            cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, kSource, kSource);
            cairo_surface_flush(image);
            cairo_surface_flush(mask);
            uint8_t* pixels = cairo_image_surface_get_data(image);
            uint8_t* bits = cairo_image_surface_get_data(mask);
            const int stride = cairo_image_surface_get_stride(image),
                      maskStride = cairo_image_surface_get_stride(mask);
            std::memset(bits, 0, static_cast<size_t>(maskStride) * kSource);
            for (int y = 0; y < kSource; ++y)
                for (int x = 0; x < kSource; ++x) {
                    uint8_t* p = pixels + y * stride + 4 * x;
                    for (int c = 0; c < 3; ++c)
                        p[c] = Channel(s, x, y, c);
                    if (InDisc(x, kSource - 1 - y)) {
                        auto* word = reinterpret_cast<uint32_t*>(bits + y * maskStride) + x / 32;
                        *word |= 1u << (x % 32);
                    }
                }
            cairo_surface_mark_dirty(image);
            cairo_surface_mark_dirty(mask);
            images.push_back(image);
            masks.push_back(mask);
        }
    }
    ~CairoSources() {
        for (int s = 0; s < kSources; ++s) {
            cairo_surface_destroy(images[s]);
            cairo_surface_destroy(masks[s]);
        }
    }
    CairoSources(const CairoSources&) = delete;
    CairoSources& operator=(const CairoSources&) = delete;
};

// Draws source `source` turned by `degrees` about (cx, cy), `side` pixels a side (cairo's y down),
// on both sides.
void OurImage(UdxFront* device, NamedImage* source, int canvas, double cx, double cy, double side,
              double degrees) {
    const double half = side / 2;
    const WorldRect rect{
        static_cast<int32_t>((cx - half) * kUnit), static_cast<int32_t>((canvas - cy + half) * kUnit),
        static_cast<int32_t>((cx + half) * kUnit), static_cast<int32_t>((canvas - cy - half) * kUnit)};
    WorldRect bounds{
        rect.left - static_cast<int32_t>(half * kUnit), rect.top + static_cast<int32_t>(half * kUnit),
        rect.right + static_cast<int32_t>(half * kUnit), rect.bottom - static_cast<int32_t>(half * kUnit)};
    TransfoMatrix placement;
    TransfoIdentity(&placement);
    // About the image's middle, which lies half a side in from the bounds' corner.
    TransfoRotateAbout(&placement, static_cast<int32_t>(degrees * 1e6), static_cast<int32_t>(side * kUnit),
                       static_cast<int32_t>(side * kUnit));
    UdxDrawImage(device, nullptr, source, 3, &rect, &placement, &bounds, 0, 0);
}

void CairoImage(cairo_t* cr, const CairoSources& sources, int source, double cx, double cy, double side,
                double degrees, cairo_filter_t filter) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, -degrees * M_PI / 180);
    cairo_scale(cr, side / kSource, side / kSource);
    cairo_translate(cr, -kSource / 2.0, -kSource / 2.0);
    cairo_set_source_surface(cr, sources.images[source], 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_mask_surface(cr, sources.masks[source], 0, 0);
    cairo_restore(cr);
}

// FNV-1a of an image's pixels, to show that a change kept them.
uint32_t PixelHash(const RasterImage* image) {
    const int bytes = image->type == RIMG_RGB24 ? 3 : image->type == RIMG_CMYK32 ? 4 : 1;
    uint32_t hash = 2166136261u;
    for (int y = 0; y < image->height; ++y)
        for (int i = 0; i < bytes * image->width; ++i)
            hash = (hash ^ image->pixels[static_cast<ptrdiff_t>(y) * image->stride + i]) * 16777619u;
    return hash;
}

// A new RGB picture of `canvas` pixels a side for the DIB device, smooth-edged or aliased.
UdxDibDesc PictureDesc(int canvas, bool smooth) {
    UdxDibDesc desc{};
    desc.newImage = 1;
    desc.format = kDibFormatRgb;
    desc.width = desc.height = canvas;
    desc.world = {0, canvas * kUnit - 1, canvas * kUnit - 1, 0};
    desc.smoothEdges = smooth ? 1 : 0;
    return desc;
}

// One picture an iteration, as a user's work makes one: a new device over a new image from a copy
// of `picture`, draw(device), then the device destroyed (which delivers the image) and the image
// freed.
// The last picture is kept until the end, for the hash of its pixels.
template <class Draw> void DrawPictures(benchmark::State& state, const UdxDibDesc& picture, Draw&& draw) {
    RasterImage* last = nullptr;
    for (auto _ : state) {
        RasterImageFree(last);
        UdxDibDesc desc = picture;
        UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
        draw(device);
        UdxDestroyDevice(device);
        last = desc.image;
    }
    if (last) state.counters["hash"] = PixelHash(last);
    RasterImageFree(last);
}

void BM_ImagesAndPatterns_Ours(benchmark::State& state) {
    static UdxBenchEngine engine;
    std::vector<NamedImage*> named = OurSources();
    UdxFill fill{};
    fill.kind = kFillVector;
    fill.pattern.tile = {kTile * kUnit, kTile * kUnit, 0, 0, 0, 0};
    fill.pattern.area = {0, 1000, 1000, 0};
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    std::vector<PathNodeType> types(9, kNodeLine);
    types[0] = kNodeClose;
    types[8] |= kNodeClose;
    UdxDibDesc picture = PictureDesc(kSize, true);
    picture.callbacks.pattern = PatternSquare;
    DrawPictures(state, picture, [&](UdxFront* device) {
        for (const Placement& p : Placements())
            OurImage(device, named[p.source], kSize, p.cx, p.cy, p.side, p.degrees);
        for (const FillShape& s : Shapes()) {
            std::vector<POINT> shape = Octagon(s);
            WorldRect box;
            GeoBoundingBox(shape.data(), 9, &box);
            UdxPolyCurve(device, &style, 9, shape.data(), types.data(), &box, nullptr);
        }
    });
    for (NamedImage* n : named)
        NamedImageRelease(n);
    state.SetItemsProcessed(state.iterations() * (kImages + kFills));
}

void BM_ImagesAndPatterns_Cairo(benchmark::State& state) {
    const CairoSources sources;
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTile, kTile);
    {
        cairo_t* t = cairo_create(tile);
        cairo_set_source_rgb(t, 1, 1, 1);
        cairo_paint(t);
        cairo_set_source_rgb(t, 200 / 255.0, 40 / 255.0, 90 / 255.0);
        cairo_rectangle(t, kTile / 4.0, kTile / 4.0, kTile / 2.0, kTile / 2.0);
        cairo_fill(t);
        cairo_destroy(t);
    }
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const Placement& p : Placements())
            CairoImage(cr, sources, p.source, p.cx, p.cy, p.side, p.degrees, CAIRO_FILTER_BILINEAR);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
        for (const FillShape& s : Shapes()) {
            for (int k = 0; k < 8; ++k) {
                const double a = 2 * M_PI * k / 8;
                cairo_line_to(cr, s.cx + s.r * std::cos(a), s.cy + s.r * std::sin(a));
            }
            cairo_close_path(cr);
            cairo_set_source(cr, pattern);
            cairo_fill(cr);
        }
        cairo_pattern_destroy(pattern);
        cairo_surface_flush(surface);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_destroy(tile);
    state.SetItemsProcessed(state.iterations() * (kImages + kFills));
}

// ---- a mixed vector picture ----

constexpr int kMixedShapes = 2000;
constexpr int kCanvasShapes = 20; // fountain-filled curves on the growing canvases
constexpr int kFountainSteps = 20;

enum MixedKind { kStar, kFountainCurve, kThickLine, kImage, kOutlinedFountainStar, kMixedKinds };

struct MixedShape {
    MixedKind kind;
    double cx, cy, r; // pixels, cairo's y down
    int colour;
    double width; // outline, pixels
    int join;     // 0 miter, 1 round, 2 bevel (ours and cairo's alike)
    double degrees;
    std::vector<double> xs, ys; // the outline's points (pixels, y down), closed figures repeat none
    bool curve;                 // four Bezier quarters about the centre instead of xs, ys
};

MixedShape MakeShape(MixedKind kind, std::mt19937& random, double lo, double hi, double rlo, double rhi,
                     int i) {
    std::uniform_real_distribution<double> at(lo, hi), radius(rlo, rhi), unit(0, 1);
    MixedShape m{kind, at(random), at(random), radius(random), i, 1, i % 3, unit(random) * 360,
                 {},   {},         false};
    switch (kind) {
    case kStar:
    case kOutlinedFountainStar: {
        const int n = 5 + i % 4;
        for (int k = 0; k < 2 * n; ++k) {
            const double a = M_PI * k / n, rr = k % 2 ? m.r / 2 : m.r;
            m.xs.push_back(m.cx + rr * std::cos(a));
            m.ys.push_back(m.cy + rr * std::sin(a));
        }
        m.width = kind == kStar ? 1 : 3;
        break;
    }
    case kFountainCurve:
        m.curve = true;
        break;
    case kThickLine:
        for (int k = 0; k < 8; ++k) {
            m.xs.push_back(m.cx + (unit(random) - 0.5) * 2 * m.r);
            m.ys.push_back(m.cy + (unit(random) - 0.5) * 2 * m.r);
        }
        m.width = 2 + (i / kMixedKinds) % 11;
        break;
    default:
        break;
    }
    return m;
}

const std::vector<MixedShape>& MixedShapes() {
    static const std::vector<MixedShape> all = [] {
        std::mt19937 random(17);
        std::vector<MixedShape> v;
        for (int i = 0; i < kMixedShapes; ++i)
            v.push_back(MakeShape(static_cast<MixedKind>(i % kMixedKinds), random, 40, kSize - 40, 6, 60, i));
        return v;
    }();
    return all;
}

// Larger fountain-filled curves, all within the smallest canvas.
const std::vector<MixedShape>& CanvasShapes() {
    static const std::vector<MixedShape> all = [] {
        std::mt19937 random(23);
        std::vector<MixedShape> v;
        for (int i = 0; i < kCanvasShapes; ++i)
            v.push_back(MakeShape(kFountainCurve, random, 200, 800, 40, 200, i));
        return v;
    }();
    return all;
}

void MixedRgb(int i, double* r, double* g, double* b) {
    *r = (i * 37) % 256 / 255.0, *g = (i * 91) % 256 / 255.0, *b = (i * 53) % 256 / 255.0;
}

// ---- ours ----

struct OurPath {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    WorldRect box;
};

// The shape's path in world units, y up (none for images).
OurPath OurPathOf(const MixedShape& m, int canvas) {
    OurPath p;
    if (m.kind == kImage) return p;
    auto w = [&](double x, double y) {
        return POINT{static_cast<LONG>(x * kUnit), static_cast<LONG>((canvas - y) * kUnit)};
    };
    if (m.curve) {
        UdxBenchCircle(p.points, p.types, m.cx, m.cy, m.r, w);
    } else {
        const bool closed = m.kind != kThickLine;
        p.types.push_back(closed ? kNodeClose : kNodeStart);
        for (size_t k = 0; k < m.xs.size(); ++k) {
            p.points.push_back(w(m.xs[k], m.ys[k]));
            if (k) p.types.push_back(kNodeLine);
        }
        if (closed) {
            p.points.push_back(p.points.front());
            p.types.push_back(static_cast<PathNodeType>(kNodeLine | kNodeClose));
        }
    }
    GeoBoundingBox(p.points.data(), static_cast<int>(p.points.size()), &p.box);
    return p;
}

UdxFill OurFill(const MixedShape& m) {
    UdxFill f;
    FillInitDefault(&f, nullptr);
    double r, g, b;
    MixedRgb(m.colour, &r, &g, &b);
    auto byte = [](double v) { return static_cast<int>(v * 255 + 0.5); };
    if (m.kind == kStar) {
        f.kind = kFillUniform;
        ClrMakeRgb(&f.uniform.colour, byte(r), byte(g), byte(b));
        return f;
    }
    f.kind = kFillFountain;
    f.fountain.type = m.colour % 2 ? kFountainRadial : kFountainLinear;
    f.fountain.midPoint = 50;
    f.fountain.stopCount = 2;
    ClrMakeRgb(&f.fountain.stops[0].colour, byte(r), byte(g), byte(b));
    ClrMakeRgb(&f.fountain.stops[1].colour, byte(1 - r), byte(1 - g), byte(1 - b));
    f.fountain.stops[1].position = 100;
    return f;
}

UdxOutline OurOutline(const MixedShape& m) {
    UdxOutline o;
    OutlineInitDefault(&o, nullptr);
    o.flags = kOutlineSolid;
    o.width = static_cast<int32_t>(m.width * kUnit);
    o.join = static_cast<uint16_t>(m.join);
    o.aspect = 100;
    TransfoIdentity(&o.matrix);
    ClrMakeRgb(&o.colour, 0, 0, 0);
    return o;
}

// Draws the shapes into a new DIB device of `canvas` pixels a side; `named` the image sources.
void OurPicture(benchmark::State& state, const std::vector<MixedShape>& shapes, int canvas, bool smooth) {
    static UdxBenchEngine engine;
    std::vector<NamedImage*> named = OurSources();
    std::vector<OurPath> paths;
    std::vector<UdxFill> fills;
    std::vector<UdxOutline> outlines;
    for (const MixedShape& m : shapes) {
        paths.push_back(OurPathOf(m, canvas));
        fills.push_back(OurFill(m));
        outlines.push_back(OurOutline(m));
    }
    UdxDibDesc picture = PictureDesc(canvas, smooth);
    picture.fountainSteps = kFountainSteps;
    DrawPictures(state, picture, [&](UdxFront* device) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            const MixedShape& m = shapes[i];
            if (m.kind == kImage) {
                OurImage(device, named[m.colour % kSources], canvas, m.cx, m.cy, 2 * m.r, m.degrees);
                continue;
            }
            const bool filled = m.kind != kThickLine, outlined = m.kind != kFountainCurve;
            UdxStyle style{filled ? &fills[i] : nullptr, outlined ? &outlines[i] : nullptr, nullptr, nullptr,
                           nullptr};
            const OurPath& p = paths[i];
            UdxPolyCurve(device, &style, static_cast<int>(p.points.size()), p.points.data(), p.types.data(),
                         &p.box, nullptr);
        }
    });
    for (NamedImage* n : named)
        NamedImageRelease(n);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shapes.size()));
}

// ---- cairo ----

void CairoOutlinePath(cairo_t* cr, const MixedShape& m) {
    if (m.curve) {
        const double k = 0.5522847498 * m.r, cx = m.cx, cy = m.cy, r = m.r;
        cairo_move_to(cr, cx + r, cy);
        cairo_curve_to(cr, cx + r, cy - k, cx + k, cy - r, cx, cy - r);
        cairo_curve_to(cr, cx - k, cy - r, cx - r, cy - k, cx - r, cy);
        cairo_curve_to(cr, cx - r, cy + k, cx - k, cy + r, cx, cy + r);
        cairo_curve_to(cr, cx + k, cy + r, cx + r, cy + k, cx + r, cy);
        cairo_close_path(cr);
        return;
    }
    for (size_t k = 0; k < m.xs.size(); ++k)
        cairo_line_to(cr, m.xs[k], m.ys[k]);
    if (m.kind != kThickLine) cairo_close_path(cr);
}

void CairoPicture(benchmark::State& state, const std::vector<MixedShape>& shapes, int canvas, bool smooth) {
    const CairoSources sources;
    const cairo_line_join_t joins[3] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvas, canvas);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const MixedShape& m : shapes) {
            if (m.kind == kImage) {
                CairoImage(cr, sources, m.colour % kSources, m.cx, m.cy, 2 * m.r, m.degrees,
                           smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
                continue;
            }
            double r, g, b;
            MixedRgb(m.colour, &r, &g, &b);
            CairoOutlinePath(cr, m);
            if (m.kind == kStar) {
                cairo_set_source_rgb(cr, r, g, b);
                cairo_fill_preserve(cr);
            } else if (m.kind != kThickLine) {
                cairo_pattern_t* pattern =
                    m.colour % 2 ? cairo_pattern_create_radial(m.cx, m.cy, 0, m.cx, m.cy, m.r * 1.42)
                                 : cairo_pattern_create_linear(m.cx - m.r, m.cy, m.cx + m.r, m.cy);
                cairo_pattern_add_color_stop_rgb(pattern, 0, r, g, b);
                cairo_pattern_add_color_stop_rgb(pattern, 1, 1 - r, 1 - g, 1 - b);
                cairo_set_source(cr, pattern);
                cairo_fill_preserve(cr);
                cairo_pattern_destroy(pattern);
            }
            if (m.kind == kFountainCurve) {
                cairo_new_path(cr);
                continue;
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, m.width);
            cairo_set_line_join(cr, joins[m.join]);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shapes.size()));
}

// Argument: 1 smooth, 0 aliased.
void BM_MixedPicture_Ours(benchmark::State& state) {
    OurPicture(state, MixedShapes(), kSize, state.range(0) != 0);
}
void BM_MixedPicture_Cairo(benchmark::State& state) {
    CairoPicture(state, MixedShapes(), kSize, state.range(0) != 0);
}
// Arguments: the canvas's side, 1 smooth or 0 aliased.
void BM_FountainCanvas_Ours(benchmark::State& state) {
    OurPicture(state, CanvasShapes(), static_cast<int>(state.range(0)), state.range(1) != 0);
}
void BM_FountainCanvas_Cairo(benchmark::State& state) {
    CairoPicture(state, CanvasShapes(), static_cast<int>(state.range(0)), state.range(1) != 0);
}

BENCHMARK(BM_ImagesAndPatterns_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImagesAndPatterns_Cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedPicture_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedPicture_Cairo)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FountainCanvas_Ours)->ArgsProduct({{1000, 2000, 4000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FountainCanvas_Cairo)->ArgsProduct({{1000, 2000, 4000}, {1, 0}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RunInterleaved(argc, argv);
    return 0;
}
