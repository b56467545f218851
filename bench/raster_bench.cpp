// The raster compositing engine against pixman on the same pixels: merge rows of 24-bit RGB
// images (opaque copy against SRC, 50 % weighted copy, multiply, add), whole-image copies and blends, and
// nearest and smooth scaling. Ratios: our time over pixman's. Every pixman case runs twice: on 24-bit r8g8b8
// (the same pixels as ours) and on 32-bit a8r8g8b8, the format pixman's fast paths serve (the "32"
// benchmarks), so that ours is measured against pixman at its best. The runs are interleaved and repeated;
// the ratios of the median CPU times to both formats are printed after.
#include "rasterop.h"

#include "interleaved.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A busy machine slows single runs at random: the median of several is what is compared.
constexpr int kRepetitions = 5;
// Registers a benchmark with the shared repeat count and reports its aggregates instead of single
// runs. The macro ends without a semicolon, so a registration can go on chaining calls such as Arg
// and Unit on the result.
#define BENCHMARK_R(f) BENCHMARK(f)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)

constexpr int kWidth = 1024;
constexpr int kRows = 256;
// 1024 pixels of 3 bytes make 3072, already a multiple of 4, so these rows need no padding and
// PixmanBuffer arrives at the same stride for its 24-bit images.
constexpr int kStride = kWidth * 3;

// Two unrelated random images of 3072 * 256 = 786432 bytes each. dst must stay declared before
// src, because src takes its size from dst.size() during initialisation. The fixed seed gives
// every run the same pixels.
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

// Looks up one row function for the RGB24 to RGB24 pair before the clock starts, then calls it for
// each of the 256 rows. The destination is not refilled between iterations, so each pass merges
// onto the result of the one before; PixmanRows works the same way.
void OurRows(benchmark::State& state, int column, int mode, uint32_t opacity) {
    Pixels p;
    const RowOp op = RowOpCell(RIMG_RGB24, 24, RIMG_RGB24, 24, column);
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y)
            op(p.dst.data() + y * kStride, 0, p.src.data() + y * kStride, 0, nullptr, nullptr, opacity,
               kWidth, mode);
        benchmark::DoNotOptimize(p.dst.data());
    }
    // Items are pixels, 262144 per iteration, not bytes, so the rates of the 3-byte and 4-byte
    // formats compare directly.
    state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}

// Pixels in a pixman format: 24-bit r8g8b8 or 32-bit a8r8g8b8 (opaque alpha), random colours.
struct PixmanBuffer {
    // Declaration order matters here: stride is computed from bytes, and the size of words from
    // stride.
    int bytes, stride;
    // Held as 32-bit words because pixman wants its pixel memory aligned to them and a stride that
    // is a multiple of 4 bytes.
    std::vector<uint32_t> words;
    pixman_image_t* image;
    // The stride is the row's byte count rounded up to a multiple of 4: 5 pixels of 3 bytes are 15
    // bytes, (15 + 3) / 4 = 4 words, so 16 bytes.
    PixmanBuffer(pixman_format_code_t format, int width, int height, unsigned seed)
        : bytes(format == PIXMAN_a8r8g8b8 ? 4 : 3), stride((width * bytes + 3) / 4 * 4),
          words(static_cast<size_t>(stride) * height / 4) {
        std::mt19937 rng(seed);
        auto* p = reinterpret_cast<uint8_t*>(words.data());
        // On a little-endian machine the fourth byte of an a8r8g8b8 pixel is its alpha, set to
        // 255. The generator is not advanced for that byte, so one seed yields the same colours in
        // both formats as long as the 24-bit rows carry no padding.
        for (size_t i = 0; i < words.size() * 4; ++i)
            p[i] = static_cast<uint8_t>(bytes == 4 && i % 4 == 3 ? 255 : rng());
        // The image draws straight into words and does not own it, so the vector must not be
        // resized while the image lives.
        image = pixman_image_create_bits(format, width, height, words.data(), stride);
    }
    // Runs before the members are destroyed, so the image is released while its pixel memory still
    // exists.
    ~PixmanBuffer() { pixman_image_unref(image); }
};

// Composites all rows in a single pixman call, where OurRows makes one call per row. An alpha of
// 0xFFFF means no mask at all, which keeps pixman on its unmasked path.
void PixmanRows(benchmark::State& state, pixman_op_t op, uint16_t alpha,
                pixman_format_code_t format = PIXMAN_r8g8b8) {
    PixmanBuffer dst(format, kWidth, kRows, 5), src(format, kWidth, kRows, 6);
    // Just the alpha of this colour acts as the mask. 0x8080 is 128 * 257 and 0xFFFF is 255 * 257,
    // so 0x8080 is exactly the 128 of 255 passed as opacity on our side.
    pixman_color_t colour = {0, 0, 0, alpha};
    pixman_image_t* mask = alpha == 0xFFFF ? nullptr : pixman_image_create_solid_fill(&colour);
    for (auto _ : state) {
        pixman_image_composite32(op, src.image, mask, dst.image, 0, 0, 0, 0, 0, 0, kWidth, kRows);
        benchmark::DoNotOptimize(dst.words.data());
    }
    if (mask) pixman_image_unref(mask);
    state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}

void BM_OursRgbRowCopy(benchmark::State& s) {
    OurRows(s, ROWOP_PLAIN, MERGE_NORMAL, 255);
}
void BM_PixmanRgbSrc(benchmark::State& s) {
    PixmanRows(s, PIXMAN_OP_SRC, 0xFFFF);
}
void BM_OursRgbRowHalf(benchmark::State& s) {
    OurRows(s, ROWOP_OPACITY, MERGE_NORMAL, 128);
}
// With an opaque source, OVER through a uniform mask becomes source * a + destination * (1 - a),
// the same weighted mix as the opacity row.
void BM_PixmanRgbOverHalfMask(benchmark::State& s) {
    PixmanRows(s, PIXMAN_OP_OVER, 0x8080);
}
void BM_OursRgbRowMultiply(benchmark::State& s) {
    OurRows(s, ROWOP_PLAIN, MERGE_MULTIPLY, 255);
}
// When both alphas are full, pixman's MULTIPLY reduces to the plain product of the two colours.
void BM_PixmanRgbMultiply(benchmark::State& s) {
    PixmanRows(s, PIXMAN_OP_MULTIPLY, 0xFFFF);
}
// The "Add" merge is a saturating add of the bytes, as pixman's ADD is on opaque pixels.
void BM_OursRgbRowAdd(benchmark::State& s) {
    OurRows(s, ROWOP_PLAIN, MERGE_ADD, 255);
}
void BM_PixmanRgbAdd(benchmark::State& s) {
    PixmanRows(s, PIXMAN_OP_ADD, 0xFFFF);
}

// The 32-bit variants must keep the 24-bit name plus "32": PrintRatios builds their names that
// way.
void BM_PixmanRgbSrc32(benchmark::State& s) {
    PixmanRows(s, PIXMAN_OP_SRC, 0xFFFF, PIXMAN_a8r8g8b8);
}
void BM_PixmanRgbOverHalfMask32(benchmark::State& s) {
    PixmanRows(s, PIXMAN_OP_OVER, 0x8080, PIXMAN_a8r8g8b8);
}
void BM_PixmanRgbMultiply32(benchmark::State& s) {
    PixmanRows(s, PIXMAN_OP_MULTIPLY, 0xFFFF, PIXMAN_a8r8g8b8);
}
void BM_PixmanRgbAdd32(benchmark::State& s) {
    PixmanRows(s, PIXMAN_OP_ADD, 0xFFFF, PIXMAN_a8r8g8b8);
}

BENCHMARK_R(BM_OursRgbRowCopy);
BENCHMARK_R(BM_PixmanRgbSrc32);
BENCHMARK_R(BM_PixmanRgbSrc);
BENCHMARK_R(BM_OursRgbRowHalf);
BENCHMARK_R(BM_PixmanRgbOverHalfMask32);
BENCHMARK_R(BM_PixmanRgbOverHalfMask);
BENCHMARK_R(BM_OursRgbRowMultiply);
BENCHMARK_R(BM_PixmanRgbMultiply32);
BENCHMARK_R(BM_PixmanRgbMultiply);
BENCHMARK_R(BM_OursRgbRowAdd);
BENCHMARK_R(BM_PixmanRgbAdd32);
BENCHMARK_R(BM_PixmanRgbAdd);

// ---- whole images: 1024 x 1024 RGB ----

constexpr int kSide = 1024;

// The source is always kSide square; the destination takes other sizes for the scaling runs.
// Pixels are filled here, outside the timed loops.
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
};

// Opacity travels in the draw context, while a mask is attached to the source image and needs its
// own raster operation to be used. Both are set up before timing begins.
void OurImageOp(benchmark::State& state, int opacity, bool mask) {
    Images im;
    DrawContext* context = DrawContextCreate();
    DrawContextSetOpacity(context, opacity);
    if (mask) {
        AlphaMask* m = AlphaMaskCreate(kSide, kSide);
        // The bytes climb by 7 and wrap at 256 (36 gives 252, 37 gives 3). As 7 is odd, every 256
        // successive bytes hold each mask value once. PixmanImageOp fills its mask by the same
        // formula.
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

// The counterpart of OurImageOp, with one composite call per iteration.
void PixmanImageOp(benchmark::State& state, pixman_op_t op, uint16_t alpha, bool mask,
                   pixman_format_code_t format = PIXMAN_r8g8b8) {
    PixmanBuffer dst(format, kSide, kSide, 9), src(format, kSide, kSide, 10);
    std::vector<uint8_t> a8(static_cast<size_t>(kSide) * kSide);
    for (size_t i = 0; i < a8.size(); ++i)
        a8[i] = static_cast<uint8_t>(i * 7);
    pixman_color_t colour = {0, 0, 0, alpha};
    // The per-pixel mask takes precedence over alpha; without it, an alpha below 0xFFFF becomes a
    // solid mask, and full alpha means none. The A8 image borrows a8, which therefore has to
    // outlive it.
    pixman_image_t* m = mask              ? pixman_image_create_bits(PIXMAN_a8, kSide, kSide,
                                                                     reinterpret_cast<uint32_t*>(a8.data()), kSide)
                        : alpha != 0xFFFF ? pixman_image_create_solid_fill(&colour)
                                          : nullptr;
    for (auto _ : state)
        pixman_image_composite32(op, src.image, m, dst.image, 0, 0, 0, 0, 0, 0, kSide, kSide);
    if (m) pixman_image_unref(m);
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

void BM_PixmanImageSrc32(benchmark::State& s) {
    PixmanImageOp(s, PIXMAN_OP_SRC, 0xFFFF, false, PIXMAN_a8r8g8b8);
}
void BM_PixmanImageOverSolidMask32(benchmark::State& s) {
    PixmanImageOp(s, PIXMAN_OP_OVER, 0x8080, false, PIXMAN_a8r8g8b8);
}
void BM_PixmanImageOverA8Mask32(benchmark::State& s) {
    PixmanImageOp(s, PIXMAN_OP_OVER, 0xFFFF, true, PIXMAN_a8r8g8b8);
}

BENCHMARK_R(BM_OursImageCopy)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_PixmanImageSrc32)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_PixmanImageSrc)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_OursImageBlendOpacity)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_PixmanImageOverSolidMask32)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_PixmanImageOverSolidMask)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_OursImageBlendMask)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_PixmanImageOverA8Mask32)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_PixmanImageOverA8Mask)->Unit(benchmark::kMillisecond);

// ---- scaling: the argument is the scale x 10 ----

int Scaled(benchmark::State& state) {
    // Multiplies before dividing, to keep the tenths: 5 gives 512, 17 gives 17408 / 10 = 1740, and
    // 30 gives 3072.
    return static_cast<int>(kSide * state.range(0) / 10);
}

// The whole source is copied to a destination of another size, and that difference is what asks
// for scaling. Throughput counts destination pixels.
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

void PixmanScale(benchmark::State& state, pixman_filter_t filter,
                 pixman_format_code_t format = PIXMAN_r8g8b8) {
    const int side = Scaled(state);
    PixmanBuffer dstPixels(format, side, side, 11), srcPixels(format, kSide, kSide, 12);
    // Takes a second reference to each image, balanced by the unrefs below; the buffers'
    // destructors then drop the last ones.
    pixman_image_t* dst = pixman_image_ref(dstPixels.image);
    pixman_image_t* src = pixman_image_ref(srcPixels.image);
    pixman_transform_t t;
    // A pixman transform maps destination positions back to the source, so the factor is source
    // over destination: 2.0 for a side of 512. Using the truncated side (1024 / 1740) rather than
    // 10 / 17 makes the destination span the source exactly.
    const pixman_fixed_t inverse = pixman_double_to_fixed(static_cast<double>(kSide) / side);
    pixman_transform_init_scale(&t, inverse, inverse);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, filter, nullptr, 0);
    // Bilinear samples at the border reach past the source. Padding repeats the edge pixels there;
    // without a repeat mode they would blend with transparent black.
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

void BM_PixmanScaleNearest32(benchmark::State& s) {
    PixmanScale(s, PIXMAN_FILTER_NEAREST, PIXMAN_a8r8g8b8);
}
void BM_PixmanScaleBilinear32(benchmark::State& s) {
    PixmanScale(s, PIXMAN_FILTER_BILINEAR, PIXMAN_a8r8g8b8);
}

// The arguments mean half size, 1.7 times and 3 times. PrintRatios looks for these same three
// values, so a new scale has to be added there too.
BENCHMARK_R(BM_OursScaleNearest)->Arg(5)->Arg(17)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_PixmanScaleNearest32)->Arg(5)->Arg(17)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_PixmanScaleBilinear32)->Arg(5)->Arg(17)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_PixmanScaleNearest)->Arg(5)->Arg(17)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_OursScaleSmooth)->Arg(5)->Arg(17)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK_R(BM_PixmanScaleBilinear)->Arg(5)->Arg(17)->Arg(30)->Unit(benchmark::kMillisecond);

// Shows the runs and prints our median CPU time over pixman's, on 24 and on 32 bits.
class RatioReporter : public MedianReporter {
  public:
    // Reads the medians gathered during the run, so it has to be called after RunInterleaved. The
    // names in the table must match the registered functions letter for letter.
    void PrintRatios() const {
        const struct {
            const char *ours, *pixman;
        } pairs[] = {
            {"BM_OursRgbRowCopy", "BM_PixmanRgbSrc"},
            {"BM_OursRgbRowHalf", "BM_PixmanRgbOverHalfMask"},
            {"BM_OursRgbRowMultiply", "BM_PixmanRgbMultiply"},
            {"BM_OursRgbRowAdd", "BM_PixmanRgbAdd"},
            {"BM_OursImageCopy", "BM_PixmanImageSrc"},
            {"BM_OursImageBlendOpacity", "BM_PixmanImageOverSolidMask"},
            {"BM_OursImageBlendMask", "BM_PixmanImageOverA8Mask"},
            {"BM_OursScaleNearest", "BM_PixmanScaleNearest"},
            {"BM_OursScaleSmooth", "BM_PixmanScaleBilinear"},
        };
        std::printf("\nMedian CPU time, ours / pixman (r8g8b8, a8r8g8b8):\n");
        for (const auto& pair : pairs) {
            // Each pair is tried with every argument; the empty one serves the benchmarks
            // registered without a scale.
            for (const char* args : {"", "5", "17", "30"}) {
                // For the argument 17 the key is "BM_OursScaleNearest/17"; with the empty argument
                // it ends in the slash.
                auto time = [&](const std::string& name) { return Median(name + "/" + args); };
                const double ours = time(pair.ours), p24 = time(pair.pixman),
                             p32 = time(std::string(pair.pixman) + "32");
                // Skips combinations with no usable time, such as benchmarks left out by a filter,
                // and keeps zero out of the divisors.
                if (ours < 0 || p24 <= 0 || p32 <= 0) continue;
                // Adding 3 drops the "BM_" prefix. A ratio below 1 means our side was faster: 2 ms
                // against 4 ms prints 0.50.
                std::printf("  %-26s %-3s %6.2f %6.2f\n", pair.ours + 3, args, ours / p24, ours / p32);
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunInterleaved(argc, argv, &reporter);
    reporter.PrintRatios();
    return 0;
}
