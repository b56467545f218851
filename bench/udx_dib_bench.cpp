// A 2000 x 2000 picture of 1 000 images (scaled, turned, each through its one-bit mask) and 100
// pattern fills rendered into the DIB device, against cairo painting the same images with the
// same transforms through the same masks and filling the same shapes with a repeating surface
// pattern into an image surface; bilinear filtering on both sides.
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

void BM_ImagesAndPatterns_Ours(benchmark::State& state) {
    static UdxBenchEngine engine;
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
    UdxFill fill{};
    fill.kind = kFillVector;
    fill.pattern.tile = {kTile * kUnit, kTile * kUnit, 0, 0, 0, 0};
    fill.pattern.area = {0, 1000, 1000, 0};
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    std::vector<PathNodeType> types(9, kNodeLine);
    types[0] = kNodeClose;
    types[8] |= kNodeClose;
    for (auto _ : state) {
        UdxDibDesc desc{};
        desc.newImage = 1;
        desc.format = kDibFormatRgb;
        desc.width = desc.height = kSize;
        desc.world = {0, kSize * kUnit - 1, kSize * kUnit - 1, 0};
        desc.callbacks.pattern = PatternSquare;
        desc.smoothEdges = 1;
        UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
        for (const Placement& p : Placements()) {
            const double half = p.side / 2;
            const WorldRect rect{static_cast<int32_t>((p.cx - half) * kUnit),
                                 static_cast<int32_t>((kSize - p.cy + half) * kUnit),
                                 static_cast<int32_t>((p.cx + half) * kUnit),
                                 static_cast<int32_t>((kSize - p.cy - half) * kUnit)};
            WorldRect bounds{rect.left - static_cast<int32_t>(half * kUnit),
                             rect.top + static_cast<int32_t>(half * kUnit),
                             rect.right + static_cast<int32_t>(half * kUnit),
                             rect.bottom - static_cast<int32_t>(half * kUnit)};
            TransfoMatrix placement;
            TransfoIdentity(&placement);
            // About the image's middle, which lies half a side in from the bounds' corner.
            TransfoRotateAbout(&placement, static_cast<int32_t>(p.degrees * 1e6),
                               static_cast<int32_t>(p.side * kUnit), static_cast<int32_t>(p.side * kUnit));
            UdxDrawImage(device, nullptr, named[p.source], 3, &rect, &placement, &bounds, 0, 0);
        }
        for (const FillShape& s : Shapes()) {
            std::vector<POINT> shape = Octagon(s);
            WorldRect box;
            GeoBoundingBox(shape.data(), 9, &box);
            UdxPolyCurve(device, &style, 9, shape.data(), types.data(), &box, nullptr);
        }
        UdxDestroyDevice(device);
        RasterImageFree(desc.image);
    }
    for (NamedImage* n : named)
        NamedImageRelease(n);
    state.SetItemsProcessed(state.iterations() * (kImages + kFills));
}

void BM_ImagesAndPatterns_Cairo(benchmark::State& state) {
    std::vector<cairo_surface_t*> images, masks;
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
        for (const Placement& p : Placements()) {
            cairo_save(cr);
            cairo_translate(cr, p.cx, p.cy);
            cairo_rotate(cr, -p.degrees * M_PI / 180);
            cairo_scale(cr, p.side / kSource, p.side / kSource);
            cairo_translate(cr, -kSource / 2.0, -kSource / 2.0);
            cairo_set_source_surface(cr, images[p.source], 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_mask_surface(cr, masks[p.source], 0, 0);
            cairo_restore(cr);
        }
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
    for (int s = 0; s < kSources; ++s) {
        cairo_surface_destroy(images[s]);
        cairo_surface_destroy(masks[s]);
    }
    cairo_surface_destroy(tile);
    state.SetItemsProcessed(state.iterations() * (kImages + kFills));
}

BENCHMARK(BM_ImagesAndPatterns_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImagesAndPatterns_Cairo)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RunInterleaved(argc, argv);
    return 0;
}
