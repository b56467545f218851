// Raster pens (a colour and a soft square weight mask, the nib) and the stamp record of a
// drawing context's second pen slot.
#include "draw-private.h"

#include <algorithm>
#include <cmath>

// Builds and frees pens, keeps their colour, and stamps their nibs onto images. A pen's nib is
// either a copy of a given mask or painted by BuildNib: shrinking shapes on a black grey-scale
// image, each with a level from RasterNibFalloff, then turned if asked and converted to a mask.
// Stamping maps the point through the context and centres the nib on it. The eased falloff
// remembers its last level in a static shared by all pens, so its result depends on the calls made
// before.
int RasterPenFree(RasterPen* pen) {
    if (!pen) return 0;
    AlphaMaskFree(pen->nib);
    return RasterFree(pen);
}

int RasterStampFree(RasterStamp* stamp) {
    if (!stamp) return 0;
    if (stamp->image) {
        // The region is detached from the image and freed on its own before the image goes.
        ClipRegionFree(RasterImageSetRegion(stamp->image, nullptr));
        RasterImageFree(stamp->image);
    }
    return RasterFree(stamp);
}

namespace {

// The last level of the eased falloff curve, kept between calls.
int g_lastEasedLevel = 0;

// Changes the brush in place. BuildNib keeps its pointer after giving the brush to the context, so
// each ring is painted in the level set last.
void GreyBrushLevel(RasterBrush* brush, int level) {
    ClrMake(&brush->rampColors[0], kModelGrey, level & 0xFF);
}

AlphaMask* BuildNib(int size, int shape, int aspect, int angle, int hardness, int strength, int falloff) {
    // The rings take time with the cube of the size: larger nibs are not built (the pen has none).
    if (size <= 0 || size > kRasterNibLimit) return nullptr;
    RasterImage* image = RasterImageCreate(RIMG_GREY8, size, size, 0, 0);
    DrawContext* context = DrawContextCreate();
    ColorRecord black;
    ClrMake(&black, kModelGrey, 0);
    RasterBrush* brush = RasterBrushCreate(BRUSH_SOLID, 1, 1, &black, nullptr, nullptr, nullptr, 0, 0, 0, 0,
                                           nullptr, nullptr, 0);
    AlphaMask* nib = nullptr;
    if (image && context && brush) {
        RasterBrushFree(DrawContextSetBrush(context, brush));
        const RasterPoint origin{0, 0};
        // Black is weight 0, so whatever the rings leave uncovered does not mark.
        RasterFillBrushRect(context, image, &origin, size, size);
        // B is the full level and E the level at the rim: hardness 50 and strength 100 give A =
        // 127, B = 255 and E = 127.
        const int A = hardness * 255 / 100, B = strength * 255 / 100, E = std::max(A + B - 255, 0);
        const float f = static_cast<float>(aspect) * 0.01f;
        const int S = std::max(static_cast<int>(static_cast<float>(size) * f + 0.5f), 1);
        const float r = static_cast<float>(S) / static_cast<float>(size);
        // At least one ring, so a nib of size 1 is still painted and the falloff never divides by
        // zero.
        const int N = size / 2 ? size / 2 : 1;
        GreyBrushLevel(brush, E);
        const RasterPoint centre{size / 2, size / 2};
        // RasterDrawEllipse is given only a width and a height, so the centre has to be set as the
        // current point beforehand.
        if (shape == NIB_ROUND) DrawContextMoveTo(context, &centre);
        for (int i = 0; i < N; ++i) {
            // Rings run from the outside in, each painting over the middle of the last. With size
            // 20 and S = 10, ring 3 is 14 wide and 7 high.
            const int w = size - 2 * i, h = S - static_cast<int>(2 * i * r);
            if (shape == NIB_ROUND) {
                RasterDrawEllipse(context, image, w, h);
            } else if (shape == NIB_SQUARE) {
                const RasterPoint corner{i, (size - S) / 2 + static_cast<int>(i * r)};
                RasterFillBrushRect(context, image, &corner, w, h);
            }
            // Sets the level for the next ring: rings 0 and 1 are both painted with E under the
            // linear falloff, and ring 2 is the first to use d = 1.
            GreyBrushLevel(brush, RasterNibFalloff(falloff, B, E, i, N));
        }
        // The turned picture replaces the upright one; if turning fails, `image` is null and no
        // nib is made.
        if (angle != 0) {
            RasterImage* turned = RasterRotateImage(nullptr, image, angle, 0);
            RasterImageFree(image);
            image = turned;
        }
        if (image) nib = AlphaMaskFromGrey(image);
    }
    RasterImageFree(image);
    DrawContextFree(context);
    return nib;
}

} // namespace

int RasterNibFalloff(int kind, int B, int E, int d, int N) {
    const long double D = B - E, ratio = static_cast<long double>(d) / N;
    switch (kind) {
    case FALLOFF_LINEAR:
        // With B = 255, E = 127 and N = 10, d = 8 adds 102 (102.4 cut down) and gives 229.
        return E + static_cast<int>(static_cast<int64_t>(ratio * D) % 256);
    case FALLOFF_EASED: {
        const long double Ds = static_cast<float>(B - E), ds = static_cast<float>(d);
        // Squaring v makes the rise 1.4 * D * (d / N)^2. With B = 255, E = 127 and N = 10, d = 8
        // gives 241, but d = 9 would give 272, which is above B.
        const long double v = ds * std::sqrt(Ds / (static_cast<long double>(N) * N));
        const int q = E + static_cast<int>(1.4L * v * v);
        if (q <= B) return g_lastEasedLevel = q;
        const int linear = E + static_cast<int>(static_cast<int64_t>(ratio * Ds) % 256);
        // Past B the linear level takes over, but never below the level kept from the previous
        // call, so the rings must ask in rising order of d. In the example above, d = 9 gives
        // max(242, 241) = 242.
        return g_lastEasedLevel = std::max(linear, g_lastEasedLevel);
    }
    case FALLOFF_QUADRATIC: {
        const long double v = d * std::sqrt(D / (static_cast<long double>(N) * N));
        // The rise is D * (d / N)^2: with the same B, E and N, d = 6 adds 46 and gives 173.
        return E + static_cast<int>(static_cast<int64_t>(v * v) % 256);
    }
    default:
        return E;
    }
}

// The pen stores its settings cut to 16 bits, while BuildNib works from the full arguments. No
// colour means black.
RasterPen* RasterPenCreate(int size, int shape, int aspect, int angle, int hardness, int strength,
                           int falloff, const ColorRecord* colour, const AlphaMask* mask) {
    auto* pen = static_cast<RasterPen*>(RasterAlloc(sizeof(RasterPen)));
    if (!pen) return nullptr;
    pen->size = static_cast<int16_t>(size);
    pen->nibShape = static_cast<int16_t>(shape);
    pen->aspect = static_cast<int16_t>(aspect);
    pen->angle = static_cast<int16_t>(angle);
    pen->hardness = static_cast<int16_t>(hardness);
    pen->strength = static_cast<int16_t>(strength);
    pen->falloff = static_cast<int16_t>(falloff);
    if (colour)
        pen->colour = *colour;
    else
        ClrMake(&pen->colour, kModelRgb, 0, 0, 0);
    // The copy needs both the NIB_COPY shape and a mask. The nib may end up null, for instance
    // with a size beyond the limit; the pen is still returned, and RasterPenStamp then returns 0.
    pen->nib = shape == NIB_COPY && mask ? AlphaMaskCopy(mask)
                                         : BuildNib(size, shape, aspect, angle, hardness, strength, falloff);
    return pen;
}

void RasterPenSetColor(ColorRecord* previous, RasterPen* pen, const ColorRecord* colour) {
    // Model 0 tells the caller there was no earlier colour; it stays when the pen or the new
    // colour is missing.
    if (previous) previous->model = 0;
    if (!pen || !colour) return;
    if (previous) *previous = pen->colour;
    pen->colour = *colour;
}

void RasterPenGetColor(ColorRecord* out, const RasterPen* pen) {
    if (!out) return;
    out->model = 0;
    if (pen) *out = pen->colour;
}

int RasterPenStamp(DrawContext* context, RasterImage* image, int x, int y) {
    if (!context || !context->pen || !context->pen->nib) return 0;
    const AlphaMask* nib = context->pen->nib;
    const RasterPoint world{x, y};
    RasterPoint p;
    DrawContextMapPoint(&p, context, &world);
    // Checked after mapping and before the nib's halves are subtracted, so points far out are
    // refused with 0.
    if (!RasterDeviceInRange(p.x) || !RasterDeviceInRange(p.y)) return 0;
    // Half the nib is taken off to centre it: a nib 15 wide at x = 40 covers columns 33 to 47.
    return RasterStampMask(context, image, p.x - nib->width / 2, p.y - nib->height / 2, nib->width,
                           nib->height, nib, 0, 0, &context->pen->colour);
}
