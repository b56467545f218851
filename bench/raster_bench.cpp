// The raster compositing engine against pixman on the same pixels: merge rows of 24-bit RGB
// images (opaque copy, 50 % weighted copy, multiply), whole-image copies and blends, and nearest
// and smooth scaling. Ratios: our time over pixman's.
#include "rasterop.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1024;
constexpr int kRows = 256;
constexpr int kStride = kWidth * 3;

struct Pixels {
    std::vector<uint8_t> dst, src;
    Pixels() : dst(static_cast<size_t>(kStride) * kRows), src(dst.size()) {
        std::mt19937 rng(5);
        for (auto& v : dst)
            v = static_cast<uint8_t>(rng());
        for (auto& v : src)
            v = static_cast<uint8_t>(rng());
    }
};

void OurRows(benchmark::State& state, int column, int mode, uint32_t opacity) {
    Pixels p;
    const RowOp op = RowOpCell(RIMG_RGB24, 24, RIMG_RGB24, 24, column);
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y)
            op(p.dst.data() + y * kStride, 0, p.src.data() + y * kStride, 0, nullptr, nullptr, opacity,
               kWidth, mode);
        benchmark::DoNotOptimize(p.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}

void PixmanRows(benchmark::State& state, pixman_op_t op, uint16_t alpha) {
    Pixels p;
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r8g8b8, kWidth, kRows,
                                                   reinterpret_cast<uint32_t*>(p.dst.data()), kStride);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_r8g8b8, kWidth, kRows,
                                                   reinterpret_cast<uint32_t*>(p.src.data()), kStride);
    pixman_color_t colour = {0, 0, 0, alpha};
    pixman_image_t* mask = alpha == 0xFFFF ? nullptr : pixman_image_create_solid_fill(&colour);
    for (auto _ : state) {
        pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kWidth, kRows);
        benchmark::DoNotOptimize(p.dst.data());
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}

void BM_OursRgbRowCopy(benchmark::State& s) {
    OurRows(s, ROWOP_PLAIN, MERGE_NORMAL, 255);
}
void BM_PixmanRgbOver(benchmark::State& s) {
    PixmanRows(s, PIXMAN_OP_OVER, 0xFFFF);
}
void BM_OursRgbRowHalf(benchmark::State& s) {
    OurRows(s, ROWOP_OPACITY, MERGE_NORMAL, 128);
}
void BM_PixmanRgbOverHalfMask(benchmark::State& s) {
    PixmanRows(s, PIXMAN_OP_OVER, 0x8080);
}
void BM_OursRgbRowMultiply(benchmark::State& s) {
    OurRows(s, ROWOP_PLAIN, MERGE_MULTIPLY, 255);
}
void BM_PixmanRgbMultiply(benchmark::State& s) {
    PixmanRows(s, PIXMAN_OP_MULTIPLY, 0xFFFF);
}

BENCHMARK(BM_OursRgbRowCopy);
BENCHMARK(BM_PixmanRgbOver);
BENCHMARK(BM_OursRgbRowHalf);
BENCHMARK(BM_PixmanRgbOverHalfMask);
BENCHMARK(BM_OursRgbRowMultiply);
BENCHMARK(BM_PixmanRgbMultiply);

// ---- whole images: 1024 x 1024 RGB ----

constexpr int kSide = 1024;

struct Images {
    RasterImage* dst;
    RasterImage* src;
    Images(int dw = kSide, int dh = kSide) {
        dst = RasterImageCreate(RIMG_RGB24, dw, dh, 0, 0);
        src = RasterImageCreate(RIMG_RGB24, kSide, kSide, 0, 0);
        std::mt19937 rng(9);
        for (uint32_t i = 0; i < src->pixelBytes; ++i)
            src->pixels[i] = static_cast<uint8_t>(rng());
        RasterImageFill(dst, 90);
    }
    ~Images() {
        RasterImageFree(dst);
        RasterImageFree(src);
    }
    pixman_image_t* Wrap(RasterImage* image) const {
        return pixman_image_create_bits(PIXMAN_r8g8b8, image->width, image->height,
                                        reinterpret_cast<uint32_t*>(image->pixels), image->stride);
    }
};

void OurImageOp(benchmark::State& state, int opacity, bool mask) {
    Images im;
    DrawContext* context = DrawContextCreate();
    DrawContextSetOpacity(context, opacity);
    if (mask) {
        AlphaMask* m = AlphaMaskCreate(kSide, kSide);
        for (uint32_t i = 0; i < m->dataBytes; ++i)
            m->data[i] = static_cast<uint8_t>(i * 7);
        RasterImageSetMask(im.src, m);
    }
    for (auto _ : state)
        RasterOperation(context, im.dst, 0, 0, kSide, kSide, im.src, 0, 0, kSide, kSide,
                        mask ? ROP_BLEND_SRCMASK : ROP_COPY);
    DrawContextFree(context);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void PixmanImageOp(benchmark::State& state, pixman_op_t op, uint16_t alpha, bool mask) {
    Images im;
    pixman_image_t* dst = im.Wrap(im.dst);
    pixman_image_t* src = im.Wrap(im.src);
    std::vector<uint8_t> a8(static_cast<size_t>(kSide) * kSide);
    for (size_t i = 0; i < a8.size(); ++i)
        a8[i] = static_cast<uint8_t>(i * 7);
    pixman_color_t colour = {0, 0, 0, alpha};
    pixman_image_t* m = mask              ? pixman_image_create_bits(PIXMAN_a8, kSide, kSide,
                                                                     reinterpret_cast<uint32_t*>(a8.data()), kSide)
                        : alpha != 0xFFFF ? pixman_image_create_solid_fill(&colour)
                                          : nullptr;
    for (auto _ : state)
        pixman_image_composite32(op, src, m, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
    if (m) pixman_image_unref(m);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_OursImageCopy(benchmark::State& s) {
    OurImageOp(s, 255, false);
}
void BM_PixmanImageSrc(benchmark::State& s) {
    PixmanImageOp(s, PIXMAN_OP_SRC, 0xFFFF, false);
}
void BM_OursImageBlendOpacity(benchmark::State& s) {
    OurImageOp(s, 128, false);
}
void BM_PixmanImageOverSolidMask(benchmark::State& s) {
    PixmanImageOp(s, PIXMAN_OP_OVER, 0x8080, false);
}
void BM_OursImageBlendMask(benchmark::State& s) {
    OurImageOp(s, 255, true);
}
void BM_PixmanImageOverA8Mask(benchmark::State& s) {
    PixmanImageOp(s, PIXMAN_OP_OVER, 0xFFFF, true);
}

BENCHMARK(BM_OursImageCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanImageSrc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursImageBlendOpacity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanImageOverSolidMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursImageBlendMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanImageOverA8Mask)->Unit(benchmark::kMillisecond);

// ---- scaling: the argument is the scale x 10 ----

int Scaled(benchmark::State& state) {
    return static_cast<int>(kSide * state.range(0) / 10);
}

void OurScale(benchmark::State& state, int resampling) {
    const int side = Scaled(state);
    Images im(side, side);
    DrawContext* context = DrawContextCreate();
    context->resampling = resampling;
    for (auto _ : state)
        RasterOperation(context, im.dst, 0, 0, side, side, im.src, 0, 0, kSide, kSide, ROP_COPY);
    DrawContextFree(context);
    state.SetItemsProcessed(state.iterations() * side * side);
}

void PixmanScale(benchmark::State& state, pixman_filter_t filter) {
    const int side = Scaled(state);
    Images im(side, side);
    pixman_image_t* dst = im.Wrap(im.dst);
    pixman_image_t* src = im.Wrap(im.src);
    pixman_transform_t t;
    const pixman_fixed_t inverse = pixman_double_to_fixed(static_cast<double>(kSide) / side);
    pixman_transform_init_scale(&t, inverse, inverse);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, filter, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, side, side);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_OursScaleNearest(benchmark::State& s) {
    OurScale(s, 1);
}
void BM_PixmanScaleNearest(benchmark::State& s) {
    PixmanScale(s, PIXMAN_FILTER_NEAREST);
}
void BM_OursScaleSmooth(benchmark::State& s) {
    OurScale(s, 2);
}
void BM_PixmanScaleBilinear(benchmark::State& s) {
    PixmanScale(s, PIXMAN_FILTER_BILINEAR);
}

BENCHMARK(BM_OursScaleNearest)->Arg(5)->Arg(17)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanScaleNearest)->Arg(5)->Arg(17)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursScaleSmooth)->Arg(5)->Arg(17)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanScaleBilinear)->Arg(5)->Arg(17)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
