// The DIB device against cairo's image surface at the same size and antialias setting:
// - a 2000 x 2000 picture of 1 000 images (scaled, turned, each through its one-bit mask) and 100
//   pattern fills, against cairo painting the same images through the same masks and filling the
//   same shapes with a repeating surface pattern; bilinear filtering on both sides;
// - a mixed vector picture of 2 000 shapes (filled and outlined stars, fountain-filled curves,
//   thick polylines with every join, turned images), smooth and aliased;
// - the same 20 fountain-filled curves on canvases of 1 000, 2 000 and 4 000 pixels: the cost
//   must follow the shapes, not the canvas;
// - fountains alone (linear, radial, conical, square, each at an angle of its own) on circles and
//   stars of 8-20, 20-70 and 70-200 pixels, smooth and aliased, every kind together and each
//   kind apart. Cairo draws linear and radial fills with its own gradients; it has no conical or
//   square gradient, so those are mesh patterns of wedges and triangles about the centre, or (the
//   fourth argument 1) the 20 bands through the shape as a clip, as we draw them; the faster of
//   the two is the peer.
#include "interleaved.h"
#include "udx_engine.h"
#include "udxdib.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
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

// The fixed seed gives both sides the same pictures. Centres keep 60 pixels from the edges, but an
// image of 110 pixels turned by 45 degrees reaches 78 pixels from its centre, so a few may be cut
// by the canvas.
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

// With centres at least 150 pixels from the edges and radii of at most 140, the shapes stay whole
// on the canvas.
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
    // The sum wraps at 256, so the gradient repeats across the image. Source 1 at x 10, y 20,
    // channel 0 gives 30 + 100 + 40 = 170.
    return static_cast<uint8_t>((x * (3 + c) + y * (5 - c) + source * 40) & 255);
}
bool InDisc(int x, int y) {
    // Coordinates are doubled so that the centre, which lies between pixels 31 and 32, needs no
    // fractions: x 31 gives -1 and x 32 gives 1. In these units the radius is 64, which is 32
    // pixels.
    const int dx = 2 * x - kSource + 1, dy = 2 * y - kSource + 1;
    return dx * dx + dy * dy <= kSource * kSource;
}

// The shape of a fill: an octagon, in world units (y up) or in cairo's pixels (y down).
std::vector<POINT> Octagon(const FillShape& s) {
    // Nine points, the last repeating the first to close the figure. Taking k % 8 gives the last
    // one exactly the first one's coordinates, where the cosine of a full turn might round
    // differently.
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
    // The square covers the middle half of the pattern's area of 0 to 1000, from 250 to 750. On
    // the cairo side the same square runs from pixel 8 to 24 of a 32 pixel tile. The return value
    // is 1 when the polygon was drawn and 0 otherwise.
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
        // The mask must be zero first, because the loop below only sets bits and does not clear
        // any.
        RasterImageFill(mask->image, 0);
        for (int y = 0; y < kSource; ++y)
            for (int x = 0; x < kSource; ++x) {
                // Row 0 is the bottom row here and the top row in cairo, so the colour is taken
                // from the mirrored row and both pictures come out the same way up.
                uint8_t* p = RasterImagePixelAddress(image->image, x, y);
                for (int c = 0; c < 3; ++c)
                    p[c] = Channel(s, x, kSource - 1 - y, c);
                // The leftmost pixel of a mask byte is its highest bit: x = 10 sets 0x80 >> 2,
                // which is 0x20. The disc is symmetric, so its row needs no mirroring.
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
            // Cairo asks for a flush before its pixels are written directly and for a mark_dirty
            // afterwards; without them it may work from a stale copy.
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
                        // An A1 row is made of 32-bit words whose first pixel is the lowest bit on
                        // a little-endian machine, the opposite order to our mask. Pixel 40 is bit
                        // 8 of word 1.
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
    // The destructor destroys the surfaces, so a copy would release them twice.
    CairoSources(const CairoSources&) = delete;
    CairoSources& operator=(const CairoSources&) = delete;
};

// Draws source `source` turned by `degrees` about (cx, cy), `side` pixels a side (cairo's y down),
// on both sides.
void OurImage(UdxFront* device, NamedImage* source, int canvas, double cx, double cy, double side,
              double degrees) {
    // World units run up and pixels down, hence canvas - cy. On a canvas of 2000, an image of side
    // 50 at (100, 200) gets left 7500, top 182500, right 12500 and bottom 177500.
    const double half = side / 2;
    const WorldRect rect{
        static_cast<int32_t>((cx - half) * kUnit), static_cast<int32_t>((canvas - cy + half) * kUnit),
        static_cast<int32_t>((cx + half) * kUnit), static_cast<int32_t>((canvas - cy - half) * kUnit)};
    // The bounds add half a side all round, so they are two sides wide and still hold the image
    // when it is turned, since a corner is only 0.71 sides from the middle. For the image of side
    // 50 at (100, 200) they run from 5000 to 15000 across, and the pivot 5000 units in from the
    // left is the centre, 10000.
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
    // Cairo applies the last transform first: the source is centred on the origin, scaled to its
    // side, turned, then moved into place. The angle is negated because y points down here.
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, -degrees * M_PI / 180);
    cairo_scale(cr, side / kSource, side / kSource);
    cairo_translate(cr, -kSource / 2.0, -kSource / 2.0);
    cairo_set_source_surface(cr, sources.images[source], 0, 0);
    // The filter belongs to the pattern that cairo_set_source_surface has just made, so it has to
    // be set after that call and again for each image.
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_mask_surface(cr, sources.masks[source], 0, 0);
    cairo_restore(cr);
}

// FNV-1a of an image's pixels, to show that a change kept them.
uint32_t PixelHash(const RasterImage* image) {
    // Only the bytes of the pixels themselves are hashed. Rows are found through the stride, so
    // padding after a row cannot change the result. The byte order counts: two pictures with the
    // same pixels in other places hash differently.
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
    // The box is inclusive, so a canvas of 2000 pixels spans 0 to 199999, which is 200000 units at
    // 100 a pixel. Top is the larger value, as y points up.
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
        // The device delivers its image into the description it was made from, so each iteration
        // works on a copy and `picture` stays as the caller set it up.
        UdxDibDesc desc = picture;
        UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
        draw(device);
        UdxDestroyDevice(device);
        // The image can be read only after the device is destroyed. It is freed at the start of
        // the next iteration, so that freeing is part of the timed work, as destroying the surface
        // is in the cairo benchmarks.
        last = desc.image;
    }
    if (last) state.counters["hash"] = PixelHash(last);
    RasterImageFree(last);
}

// Sources, fill and node types are prepared before the timed loop; the octagons and their boxes
// are computed inside it, as the cairo side computes its points there.
void BM_ImagesAndPatterns_Ours(benchmark::State& state) {
    static UdxBenchEngine engine;
    std::vector<NamedImage*> named = OurSources();
    UdxFill fill{};
    fill.kind = kFillVector;
    // The tile measures 3200 world units, which is 32 pixels, the size of cairo's tile surface.
    fill.pattern.tile = {kTile * kUnit, kTile * kUnit, 0, 0, 0, 0};
    fill.pattern.area = {0, 1000, 1000, 0};
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    // The nine nodes match the nine points of Octagon. A closed figure is marked at both ends: the
    // first node is a bare kNodeClose, the last a line with the close flag added.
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
    // The tile is painted once, outside the timing. Its white ground matters: a new cairo surface
    // starts out zeroed, which would show black around the square.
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
        // The pattern is made once for a picture and shared by its 100 fills. Extend and filter
        // are set on it before its first use as a source.
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
        for (const FillShape& s : Shapes()) {
            for (int k = 0; k < 8; ++k) {
                const double a = 2 * M_PI * k / 8;
                // With no current point, cairo_line_to acts as a move, so no separate start is
                // needed. This relies on cairo_fill having cleared the path of the shape before.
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

// kMixedKinds comes last and so counts the kinds. MixedShapes deals them out by i % kMixedKinds,
// which makes 400 of each in 2000 shapes; a new kind must go before it.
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
    // Values in braces are evaluated from left to right, so the random draws happen in a fixed
    // order: x, y, radius, then angle. Changing the order of these fields changes the picture. The
    // index i serves as the colour and, modulo 3, picks the join.
    MixedShape m{kind, at(random), at(random), radius(random), i, 1, i % 3, unit(random) * 360,
                 {},   {},         false};
    switch (kind) {
    case kStar:
    case kOutlinedFountainStar: {
        // Stars have 5 to 8 tips. The 2n vertices alternate between the full radius at even k and
        // half of it at odd k, so a star of 5 tips has 10 vertices.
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
            // Eight points anywhere in the square of side 2r about the centre, so the line usually
            // crosses itself and has sharp turns that show the joins.
            m.xs.push_back(m.cx + (unit(random) - 0.5) * 2 * m.r);
            m.ys.push_back(m.cy + (unit(random) - 0.5) * 2 * m.r);
        }
        // Widths go through 2 to 12 pixels. Dividing by kMixedKinds first makes one thick line
        // differ from the next by one pixel: shape 2 gets 2, shape 7 gets 3, and shape 57 starts
        // again at 2.
        m.width = 2 + (i / kMixedKinds) % 11;
        break;
    default:
        break;
    }
    return m;
}

// Centres keep 40 pixels from the edges while radii go up to 60, so some shapes may run over the
// edge and be cut by the canvas.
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
    // A centre between 200 and 800 with a radius of at most 200 stays within 0 to 1000, so the
    // same curves fit unchanged on the canvases of 1000, 2000 and 4000 pixels.
    static const std::vector<MixedShape> all = [] {
        std::mt19937 random(23);
        std::vector<MixedShape> v;
        for (int i = 0; i < kCanvasShapes; ++i)
            v.push_back(MakeShape(kFountainCurve, random, 200, 800, 40, 200, i));
        return v;
    }();
    return all;
}

// The factors spread neighbouring indexes over different colours. Index 10 gives 370, 910 and 530,
// which wrap to 114, 142 and 18 before the division by 255.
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
    // Images have no points, so they must leave before points.front() and the bounding box are
    // reached. The empty path still takes its place in OurPicture's list, which is indexed like
    // the shapes.
    if (m.kind == kImage) return p;
    auto w = [&](double x, double y) {
        return POINT{static_cast<LONG>(x * kUnit), static_cast<LONG>((canvas - y) * kUnit)};
    };
    if (m.curve) {
        UdxBenchCircle(p.points, p.types, m.cx, m.cy, m.r, w);
    } else {
        const bool closed = m.kind != kThickLine;
        // The first node's type is pushed before the loop, which is why the loop skips the type at
        // k = 0. Points and types must end up equally long: a star of 5 tips has 10 vertices and,
        // with the closing point, 11 of each.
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
    // Adding 0.5 rounds instead of cutting off, so a channel that was divided by 255 in MixedRgb
    // comes back as the same whole number.
    auto byte = [](double v) { return static_cast<int>(v * 255 + 0.5); };
    if (m.kind == kStar) {
        f.kind = kFillUniform;
        ClrMakeRgb(&f.uniform.colour, byte(r), byte(g), byte(b));
        return f;
    }
    f.kind = kFillFountain;
    // Odd colours are radial and even ones linear, the same choice that CairoPicture makes. Keep
    // the two in step, or the sides draw different pictures.
    f.fountain.type = m.colour % 2 ? kFountainRadial : kFountainLinear;
    f.fountain.midPoint = 50;
    f.fountain.stopCount = 2;
    ClrMakeRgb(&f.fountain.stops[0].colour, byte(r), byte(g), byte(b));
    // The ramp ends in the complement of its start: 114 of 255 goes to 141. CairoPicture uses the
    // same pair of colours.
    ClrMakeRgb(&f.fountain.stops[1].colour, byte(1 - r), byte(1 - g), byte(1 - b));
    f.fountain.stops[1].position = 100;
    return f;
}

UdxOutline OurOutline(const MixedShape& m) {
    UdxOutline o;
    OutlineInitDefault(&o, nullptr);
    o.flags = kOutlineSolid;
    // Pixels become world units here: a width of 3 is 300. The joins 0, 1 and 2 are passed on as
    // they are, and cairo's side looks them up in its own table.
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
    // Paths, fills and outlines are built before the timing and keep the index of their shape.
    // They are made even for shapes that will not use them, such as a fill for a thick line, so
    // that the index i fits all three lists.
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
                // A shape's r is half the image's side, hence 2 * r. The colour index picks one of
                // the 8 sources.
                OurImage(device, named[m.colour % kSources], canvas, m.cx, m.cy, 2 * m.r, m.degrees);
                continue;
            }
            // A null pointer in the style stands for a part that is not drawn: thick lines pass no
            // fill and plain fountain curves no outline. The pointers go into vectors that are
            // complete by now, so they stay valid while drawing.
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

// A new white RGB picture of `canvas` pixels a side for cairo, smooth-edged or aliased, filling
// by the even-odd rule as ours do.
cairo_t* NewCairoPicture(int canvas, bool smooth, cairo_surface_t** surface) {
    *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvas, canvas);
    cairo_t* cr = cairo_create(*surface);
    // Set once on the fresh context. The even-odd rule matters for outlines that cross themselves
    // and for the square rings in BM_Fountains_Cairo, whose holes depend on it.
    cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    return cr;
}

void CairoOutlinePath(cairo_t* cr, const MixedShape& m) {
    if (m.curve) {
        // Four quarter curves make the circle; k is the length of their handles, 55.2 for a radius
        // of 100. The path starts at the right and goes round by the top, where y is smaller.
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
    // A thick line stays open so that it gets two ends; closing it would add a ninth piece of
    // outline and a join.
    if (m.kind != kThickLine) cairo_close_path(cr);
}

void CairoPicture(benchmark::State& state, const std::vector<MixedShape>& shapes, int canvas, bool smooth) {
    const CairoSources sources;
    const cairo_line_join_t joins[3] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    for (auto _ : state) {
        cairo_surface_t* surface = nullptr;
        cairo_t* cr = NewCairoPicture(canvas, smooth, &surface);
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
                // The radial ramp ends at 1.42 r, just past the corner of the square around the
                // shape, which is 1.414 r away. The linear one runs from the left edge of that
                // square to the right one.
                cairo_pattern_t* pattern =
                    m.colour % 2 ? cairo_pattern_create_radial(m.cx, m.cy, 0, m.cx, m.cy, m.r * 1.42)
                                 : cairo_pattern_create_linear(m.cx - m.r, m.cy, m.cx + m.r, m.cy);
                cairo_pattern_add_color_stop_rgb(pattern, 0, r, g, b);
                cairo_pattern_add_color_stop_rgb(pattern, 1, 1 - r, 1 - g, 1 - b);
                cairo_set_source(cr, pattern);
                // Filling with preserve keeps the path, because the outline below strokes the same
                // one.
                cairo_fill_preserve(cr);
                cairo_pattern_destroy(pattern);
            }
            if (m.kind == kFountainCurve) {
                // This kind has no outline, and the fill kept its path. Without cairo_new_path it
                // would become part of the next shape's path.
                cairo_new_path(cr);
                continue;
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, m.width);
            cairo_set_line_join(cr, joins[m.join]);
            // The stroke comes after the fill, so the whole width of the line stays visible, and
            // it clears the path for the next shape.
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
    // The shapes keep their size and place in pixels whatever the canvas, so a rise in time comes
    // from the canvas alone, for example from making and clearing the image.
    OurPicture(state, CanvasShapes(), static_cast<int>(state.range(0)), state.range(1) != 0);
}
void BM_FountainCanvas_Cairo(benchmark::State& state) {
    CairoPicture(state, CanvasShapes(), static_cast<int>(state.range(0)), state.range(1) != 0);
}

// ---- fountains alone, by the size of their shapes ----

constexpr double kBandSizes[3][2] = {{8, 20}, {20, 70}, {70, 200}}; // diameters, pixels
// The larger the shapes, the fewer there are, from 1200 small ones to 60 big ones, which keeps the
// work in one picture within bounds.
constexpr int kBandShapes[3] = {1200, 400, 60};

struct FountainShape {
    int type; // kFountainLinear .. kFountainSquare
    double cx, cy, r, degrees;
    int colour;
    std::vector<double> xs, ys; // a star's points (pixels, y down); none: a circle
};

// Shapes of size band `band`; `type` 0 every kind in turn, else that kind only.
std::vector<FountainShape> FountainShapes(int band, int type) {
    // The seed depends on the band only, and choosing a type draws no random number. A band
    // therefore has the same places, sizes and angles for any fountain kind, and the kinds can be
    // compared with each other.
    std::mt19937 random(31 + band);
    std::uniform_real_distribution<double> at(220, kSize - 220),
        size(kBandSizes[band][0], kBandSizes[band][1]), angle(0, 360);
    std::vector<FountainShape> v;
    for (int i = 0; i < kBandShapes[band]; ++i) {
        // The size is a diameter, so it is halved for the radius. Centres stay 220 pixels from the
        // edges and radii reach at most 100, so no shape is cut.
        FountainShape f{type ? type : kFountainLinear + i % 4,
                        at(random),
                        at(random),
                        size(random) / 2,
                        angle(random),
                        i,
                        {},
                        {}};
        // Four circles, then four stars, in turn. As the kinds change with i % 4, each kind gets
        // both circles and stars: shapes 0 to 3 are circles of the four kinds, 4 to 7 stars of the
        // four.
        if (i / 4 % 2) {
            const int n = 5 + i % 3;
            for (int k = 0; k < 2 * n; ++k) {
                const double a = M_PI * k / n + f.degrees, rr = k % 2 ? f.r / 2 : f.r;
                f.xs.push_back(f.cx + rr * std::cos(a));
                f.ys.push_back(f.cy + rr * std::sin(a));
            }
        }
        v.push_back(std::move(f));
    }
    return v;
}

// Arguments: size band 0-2, 1 smooth or 0 aliased, fountain kind (0 all); cairo's fourth, 1 for
// conical and square fills as bands.
void BM_Fountains_Ours(benchmark::State& state) {
    static UdxBenchEngine engine;
    const std::vector<FountainShape> shapes =
        FountainShapes(static_cast<int>(state.range(0)), static_cast<int>(state.range(2)));
    std::vector<OurPath> paths;
    std::vector<UdxFill> fills;
    for (const FountainShape& f : shapes) {
        MixedShape m{kFountainCurve, f.cx, f.cy, f.r, f.colour, 1, 0, f.degrees, f.xs, f.ys, f.xs.empty()};
        // The shape borrows the helpers of the mixed picture. kStar makes OurPathOf treat the
        // points as a closed figure; a circle is recognised by m.curve.
        m.kind = m.curve ? kFountainCurve : kStar;
        paths.push_back(OurPathOf(m, kSize));
        // OurFill gives a star a plain colour, so the kind is switched once the path is made, to
        // get a fountain for stars too. Type and angle are then replaced by the shape's own, the
        // angle in millionths of a degree.
        m.kind = kFountainCurve;
        UdxFill fill = OurFill(m);
        fill.fountain.type = static_cast<int16_t>(f.type);
        fill.fountain.angle = static_cast<int32_t>(f.degrees * 1e6);
        fills.push_back(fill);
    }
    UdxDibDesc picture = PictureDesc(kSize, state.range(1) != 0);
    picture.fountainSteps = kFountainSteps;
    DrawPictures(state, picture, [&](UdxFront* device) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            const UdxStyle style{&fills[i], nullptr, nullptr, nullptr, nullptr};
            const OurPath& p = paths[i];
            UdxPolyCurve(device, &style, static_cast<int>(p.points.size()), p.points.data(), p.types.data(),
                         &p.box, nullptr);
        }
    });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shapes.size()));
}

void CairoShapePath(cairo_t* cr, const FountainShape& f) {
    if (f.xs.empty()) {
        // A new sub-path keeps cairo_arc from drawing a line to its start from any point left
        // over.
        cairo_new_sub_path(cr);
        cairo_arc(cr, f.cx, f.cy, f.r, 0, 2 * M_PI);
        cairo_close_path(cr);
        return;
    }
    for (size_t k = 0; k < f.xs.size(); ++k)
        cairo_line_to(cr, f.xs[k], f.ys[k]);
    cairo_close_path(cr);
}

// The fountain's colour at t in [0, 1] of its ramp.
void RampRgb(const FountainShape& f, double t, double* r, double* g, double* b) {
    // A straight blend from the colour at t = 0 to its complement at t = 1. A channel of 0.2 goes
    // to 0.8, and at t = 0.5 all three channels are 0.5. BM_Fountains_Ours gets the same two end
    // colours through OurFill.
    double r0, g0, b0;
    MixedRgb(f.colour, &r0, &g0, &b0);
    *r = r0 + (1 - 2 * r0) * t, *g = g0 + (1 - 2 * g0) * t, *b = b0 + (1 - 2 * b0) * t;
}

void BM_Fountains_Cairo(benchmark::State& state) {
    const std::vector<FountainShape> shapes =
        FountainShapes(static_cast<int>(state.range(0)), static_cast<int>(state.range(2)));
    const bool smooth = state.range(1) != 0;
    for (auto _ : state) {
        cairo_surface_t* surface = nullptr;
        cairo_t* cr = NewCairoPicture(kSize, smooth, &surface);
        for (const FountainShape& f : shapes) {
            double r, g, b;
            // Pixels y down: the angle turns the other way.
            const double a = -f.degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
            double x0 = f.cx - f.r, x1 = f.cx + f.r, y0 = f.cy - f.r, y1 = f.cy + f.r;
            for (size_t k = 0; k < f.xs.size(); ++k) {
                x0 = std::min(x0, f.xs[k]), x1 = std::max(x1, f.xs[k]);
                y0 = std::min(y0, f.ys[k]), y1 = std::max(y1, f.ys[k]);
            }
            const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2, hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
            // The distance from the box's middle to its corner: a circle of radius 30 has 42.4.
            // Bands and patches that reach this far cover the shape at any angle.
            const double cornerReach = std::hypot(hw, hh);
            if (f.type == kFountainLinear || f.type == kFountainRadial) {
                cairo_pattern_t* pattern;
                if (f.type == kFountainLinear) {
                    // Half the width of the box as seen along the ramp's direction, so the ramp
                    // just spans the box. With a half width and height of 30 it is 30 at 0 degrees
                    // and 42.4 at 45.
                    const double e = hw * std::fabs(c) + hh * std::fabs(s);
                    pattern = cairo_pattern_create_linear(mx - e * c, my - e * s, mx + e * c, my + e * s);
                } else {
                    pattern = cairo_pattern_create_radial(mx, my, 0, mx, my, cornerReach);
                }
                RampRgb(f, 0, &r, &g, &b);
                cairo_pattern_add_color_stop_rgb(pattern, 0, r, g, b);
                RampRgb(f, 1, &r, &g, &b);
                cairo_pattern_add_color_stop_rgb(pattern, 1, r, g, b);
                CairoShapePath(cr, f);
                cairo_set_source(cr, pattern);
                cairo_fill(cr);
                cairo_pattern_destroy(pattern);
                continue;
            }
            // Linear and radial shapes have already gone on to the next one, so this argument
            // changes conical and square fills only.
            if (state.range(3)) {
                // The bands through the shape as a clip, as we draw them.
                cairo_save(cr);
                // The clip holds until the cairo_restore below. Without that pair, each later
                // shape would be cut by the clips of the ones before it.
                CairoShapePath(cr, f);
                cairo_clip(cr);
                const int n = kFountainSteps;
                if (f.type == kFountainConical) {
                    // The 20 colours make 19 steps over half a turn, and both halves are drawn,
                    // which gives 38 wedges. The extra half pixel of reach keeps the wedges' outer
                    // ends clear of the shape's edge.
                    const double reach = cornerReach + 0.5, step = M_PI / (n - 1);
                    for (int k = 1; k <= n - 1; ++k)
                        for (int side = 0; side < 2; ++side) {
                            const double from = a + (k - 1) * step + side * M_PI, to = from + step;
                            cairo_move_to(cr, mx, my);
                            cairo_line_to(cr, mx + reach * std::cos(from), my + reach * std::sin(from));
                            cairo_line_to(cr, mx + reach * std::cos(to), my + reach * std::sin(to));
                            cairo_close_path(cr);
                            // On side 0 the ramp falls from 18/19 to 0 while k goes from 1 to 19;
                            // on side 1 it rises from 1/19 to 1. The colours therefore meet at the
                            // far side, opposite the fountain's angle, and the jump between
                            // neighbours stays small all round.
                            RampRgb(f, double(side ? k : n - 1 - k) / (n - 1), &r, &g, &b);
                            cairo_set_source_rgb(cr, r, g, b);
                            cairo_fill(cr);
                        }
                } else {
                    // Adds a square of the given half side about the middle, turned by the
                    // fountain's angle. It starts with a line, so the caller must open a new
                    // sub-path first or it would be tied to the square before.
                    auto square = [&](double half) {
                        const double px[4] = {-half, half, half, -half}, py[4] = {-half, -half, half, half};
                        for (int k = 0; k < 4; ++k)
                            cairo_line_to(cr, mx + px[k] * c - py[k] * s, my + px[k] * s + py[k] * c);
                        cairo_close_path(cr);
                    };
                    // Rings from the outside in: the inner square is a hole by the even-odd rule.
                    // With a reach of 40, the first ring lies between 40.5 and 37.5 and the second
                    // starts at 38.5, so they overlap by a pixel and leave no gap. The last, i =
                    // 20, is a solid square of half side 2.5.
                    for (int i = 1; i <= n; ++i) {
                        cairo_new_sub_path(cr);
                        square(cornerReach * (n - i + 1) / n + 0.5);
                        if (i < n) {
                            cairo_new_sub_path(cr);
                            // For small shapes the inner half side can fall below zero: a reach of
                            // 5.66 gives 0.28 - 0.5 at i = 19. A negative value would be a square
                            // again, so it is held at 0, which cuts no hole.
                            square(std::max(0.0, cornerReach * (n - i) / n - 0.5));
                        }
                        RampRgb(f, double(i - 1) / (n - 1), &r, &g, &b);
                        cairo_set_source_rgb(cr, r, g, b);
                        cairo_fill(cr);
                    }
                }
                cairo_restore(cr);
                continue;
            }
            // Conical and square: a mesh of patches about the centre, the colour along each.
            cairo_pattern_t* mesh = cairo_pattern_create_mesh();
            // Sets the colour of a corner in the patch being built, so it may be called only
            // between begin_patch and end_patch. It writes r, g and b of the enclosing loop.
            auto corner = [&](int i, double t) {
                RampRgb(f, t, &r, &g, &b);
                cairo_mesh_pattern_set_corner_color_rgb(mesh, static_cast<unsigned>(i), r, g, b);
            };
            if (f.type == kFountainConical) {
                // Sixteen wedges, the colour mirrored about the fountain's angle.
                const double reach = cornerReach + 1;
                for (int k = 0; k < 16; ++k) {
                    const double from = a + k * M_PI / 8, to = from + M_PI / 8;
                    // The ramp position at the two edges of wedge k: 1 and 7/8 for k = 0, 0 and
                    // 1/8 for k = 8, 7/8 and 1 for k = 15. Neighbours agree on their common edge,
                    // so no seam shows.
                    const double t0 = std::fabs(8 - k) / 8, t1 = std::fabs(7 - k) / 8;
                    cairo_mesh_pattern_begin_patch(mesh);
                    cairo_mesh_pattern_move_to(mesh, mx, my);
                    cairo_mesh_pattern_line_to(mesh, mx + reach * std::cos(from),
                                               my + reach * std::sin(from));
                    cairo_mesh_pattern_line_to(mesh, mx + reach * std::cos(to), my + reach * std::sin(to));
                    cairo_mesh_pattern_line_to(mesh, mx, my);
                    // A patch has four corners and a wedge only three, so the centre serves as
                    // both the first and the last. Corners 0 and 1 lie on the wedge's first edge
                    // and 2 and 3 on its second, which keeps the colour constant along a ray.
                    corner(0, t0), corner(1, t0), corner(2, t1), corner(3, t1);
                    cairo_mesh_pattern_end_patch(mesh);
                }
            } else {
                // Four triangles from the centre to the sides of the turned square.
                const double u = cornerReach + 1;
                // The first corner is repeated as the fifth, so that k + 1 is valid for the last
                // triangle.
                const double px[5] = {-u, u, u, -u, -u}, py[5] = {-u, -u, u, u, -u};
                for (int k = 0; k < 4; ++k) {
                    cairo_mesh_pattern_begin_patch(mesh);
                    cairo_mesh_pattern_move_to(mesh, mx, my);
                    cairo_mesh_pattern_line_to(mesh, mx + px[k] * c - py[k] * s, my + px[k] * s + py[k] * c);
                    cairo_mesh_pattern_line_to(mesh, mx + px[k + 1] * c - py[k + 1] * s,
                                               my + px[k + 1] * s + py[k + 1] * c);
                    cairo_mesh_pattern_line_to(mesh, mx, my);
                    // The centre, corners 0 and 3, has the end of the ramp and the outer side its
                    // start, the same direction as in the bands above.
                    corner(0, 1), corner(1, 0), corner(2, 0), corner(3, 1);
                    cairo_mesh_pattern_end_patch(mesh);
                }
            }
            // The mesh paints nothing outside its patches. They reach a pixel beyond the box's
            // corner distance, so the shape, which alone limits what is filled, lies wholly within
            // them.
            CairoShapePath(cr, f);
            cairo_set_source(cr, mesh);
            cairo_fill(cr);
            cairo_pattern_destroy(mesh);
        }
        cairo_surface_flush(surface);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shapes.size()));
}

BENCHMARK(BM_ImagesAndPatterns_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImagesAndPatterns_Cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedPicture_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedPicture_Cairo)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FountainCanvas_Ours)->ArgsProduct({{1000, 2000, 4000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FountainCanvas_Cairo)->ArgsProduct({{1000, 2000, 4000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fountains_Ours)
    ->ArgsProduct({{0, 1, 2}, {1, 0}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);
// The mesh form runs for all five choices of kind, with the fourth argument 0. The arguments
// before it are in the order of BM_Fountains_Ours, so rows with the same first three can be
// compared.
BENCHMARK(BM_Fountains_Cairo)
    ->ArgsProduct({{0, 1, 2}, {1, 0}, {0, 1, 2, 3, 4}, {0}})
    ->Unit(benchmark::kMillisecond);
// The band form is registered without the kinds 1 and 2, whose drawing does not depend on the
// fourth argument, which leaves 3 x 2 x 3 = 18 runs.
BENCHMARK(BM_Fountains_Cairo)
    ->ArgsProduct({{0, 1, 2}, {1, 0}, {0, 3, 4}, {1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RunInterleaved(argc, argv);
    return 0;
}
