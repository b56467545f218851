// The brush fill engine: a whole image painted with the context's brush. Graduated brushes go
// through a map of step numbers, a ramp resampled into one colour per step and a renderer per
// image type; solid and tile brushes through the tiled fills.
#include "rdraw.h"

#include "rasterop.h"
#include "rconvert.h"
#include "scan.h"

#include <cstring>

namespace {

// Paints an image with the brush held by the context. RasterBrushFillIn sends solid and tile kinds
// to their own fills; for a graduated kind it may swap in a padded brush, builds a map of step
// numbers and hands it to GradientMapRender. That resamples the ramp into a colour table and looks
// the map entries up in it, directly or through an intermediate image. The context's brush, and
// for a while its ramp, can change during a fill and are put back afterwards, so one context must
// not serve two fills at once.
typedef void (*RampChannels)(int32_t* channels, const ColorRecord* colour);

// The channels are stored in the reverse of the record's byte order; StepRecord swaps them back
// for this model, so the two must change together.
void RampChannelsRgb(int32_t* ch, const ColorRecord* colour) {
    ColorRecord c;
    ClrConvertModel(&c, kModelRgb, colour);
    ch[0] = c.value[2], ch[1] = c.value[1], ch[2] = c.value[0];
}

void RampChannelsCmyk(int32_t* ch, const ColorRecord* colour) {
    ColorRecord c;
    ClrConvertModel(&c, kModelCmyk255, colour);
    for (int i = 0; i < 4; ++i)
        ch[i] = c.value[i];
}

void RampChannelsGrey(int32_t* ch, const ColorRecord* colour) {
    ColorRecord c;
    ClrConvertModel(&c, kModelGrey, colour);
    ch[0] = c.value[0];
}

uint32_t Word(const ColorRecord* c) {
    return static_cast<uint32_t>(c->value[0]) | static_cast<uint32_t>(c->value[1]) << 8 |
           static_cast<uint32_t>(c->value[2]) << 16 | static_cast<uint32_t>(c->value[3]) << 24;
}

void SetWord(ColorRecord* c, uint32_t w) {
    for (int i = 0; i < 4; ++i)
        c->value[i] = static_cast<uint8_t>(w >> (8 * i));
}

void RampChannelsBw(int32_t* ch, const ColorRecord* colour) {
    ColorRecord c;
    ClrConvertModel(&c, kModelBlackWhite, colour);
    ch[0] = static_cast<int32_t>(Word(&c));
}

// Writes one resampled step as a colour record. Grey and RGB leave the remaining value bytes
// alone, so RasterRampResample clears the record first.
void StepRecord(ColorRecord* out, int model, const int32_t* ch) {
    out->model = model;
    out->paletteKind = kPaletteCustom;
    out->reserved = 0;
    switch (model) {
    case kModelCmyk255:
        for (int i = 0; i < 4; ++i)
            out->value[i] = static_cast<uint8_t>(ch[i]);
        break;
    case kModelGrey:
        out->value[0] = static_cast<uint8_t>(ch[0]);
        break;
    case kModelBlackWhite:
        SetWord(out, static_cast<uint32_t>(ch[0]));
        break;
    default:
        out->value[0] = static_cast<uint8_t>(ch[2]);
        out->value[1] = static_cast<uint8_t>(ch[1]);
        out->value[2] = static_cast<uint8_t>(ch[0]);
        break;
    }
}

// The direct renderers: Bytes per pixel, entries of type Entry; with a mask each byte is
// weighted by the pixel's mask byte.
template <typename Entry, int Bytes, bool Masked>
void RenderRun(uint8_t* p, const uint8_t* mask, const Entry* entries, const ColorRecord* colours, int count) {
    for (int c = 0; c < count; ++c, p += Bytes) {
        const uint8_t* v = colours[entries[c]].value;
        if constexpr (Masked) {
            const unsigned m = mask[c];
            // Mask 255 gives the brush colour and 0 keeps the pixel. With v 200, p 100 and m 128
            // the sum is 25600 + 12700 = 38300, and dividing by 255 gives 150.
            for (int b = 0; b < Bytes; ++b)
                p[b] = static_cast<uint8_t>((v[b] * m + p[b] * (255 - m)) / 255);
        } else {
            for (int b = 0; b < Bytes; ++b)
                p[b] = v[b];
        }
    }
}

// Paints the map with its first entry at (x, y) of the image. Rows outside the image are skipped,
// but columns are not compared with its width, so the caller keeps them inside the row. Entry has
// to match map->entrySize, since the map rows are simply reinterpreted.
template <typename Entry, int Bytes>
int RenderDirect(RasterImage* image, int x, int y, int width, int height, const GradientMap* map,
                 const ColorRecord* colours) {
    const bool clipped = ClipRegionHasData(image->region);
    for (int r = 0; r < height; ++r) {
        const int iy = y + r;
        if (iy < 0 || iy >= image->height) continue;
        // The region may have fewer rows than the image; rows beyond it are left unpainted.
        if (clipped && iy >= image->region->height) continue;
        const uint8_t* regionRow = clipped ? ClipRegionRow(image->region, iy) : nullptr;
        const auto* entries =
            reinterpret_cast<const Entry*>(map->data + static_cast<ptrdiff_t>(r) * map->stride);
        uint8_t* row = image->pixels + static_cast<ptrdiff_t>(iy) * image->stride;
        const uint8_t* maskRow =
            image->mask ? image->mask->data + static_cast<ptrdiff_t>(iy) * image->mask->stride : nullptr;
        ForEachRegionSpan(regionRow, x, width, [&](int k, int n) {
            uint8_t* p = row + static_cast<ptrdiff_t>(x + k) * Bytes;
            if (maskRow)
                RenderRun<Entry, Bytes, true>(p, maskRow + x + k, entries + k, colours, n);
            else
                RenderRun<Entry, Bytes, false>(p, nullptr, entries + k, colours, n);
        });
    }
    return 1;
}

// Renders into an intermediate image of `renderType`, converts it into one like the image (its
// dither mode from the context) and composites that.
int RenderThrough(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                  const GradientMap* map, const ColorRecord* colours, int renderType) {
    RasterImage* rendered =
        RasterImageCreate(renderType, width, height, image->xResolution, image->yResolution);
    RasterImage* converted = RasterImageCreateLike(image, width, height);
    int result = 0;
    if (rendered && converted) {
        if (renderType == RIMG_GREY8)
            result = map->entrySize == 1 ? GradientRenderGrey8(rendered, 0, 0, width, height, map, colours)
                                         : GradientRenderGrey16(rendered, 0, 0, width, height, map, colours);
        else
            result = map->entrySize == 1 ? GradientRenderRgb8(rendered, 0, 0, width, height, map, colours)
                                         : GradientRenderRgb16(rendered, 0, 0, width, height, map, colours);
        if (result) {
            RasterProgressRange range;
            // Push and pop must pair up: the pop sits after the inner test so that it also runs
            // when the conversion fails.
            RasterProgressPush(&range, context, 1, 2);
            result = RasterConvert(context, converted, 0, 0, rendered, 0, 0, width, height);
            RasterProgressRest(&range);
            if (result) {
                RasterRect d, s;
                // Rectangles are given as left, top, right, bottom with inclusive edges and top as
                // the higher row: a 10 by 4 image at (0, 0) gives 0, 3, 9, 0.
                RasterRectSet(&d, x, y + height - 1, x + width - 1, y);
                RasterRectSet(&s, 0, height - 1, width - 1, 0);
                result = RasterOperationAuto(context, image, &d, converted, &s);
            }
            RasterProgressPop(&range, context);
        }
    }
    RasterImageFree(rendered);
    RasterImageFree(converted);
    return result;
}

} // namespace

int GradientRenderRgb8(RasterImage* i, int x, int y, int w, int h, const GradientMap* m,
                       const ColorRecord* c) {
    return RenderDirect<uint8_t, 3>(i, x, y, w, h, m, c);
}
int GradientRenderRgb16(RasterImage* i, int x, int y, int w, int h, const GradientMap* m,
                        const ColorRecord* c) {
    return RenderDirect<uint16_t, 3>(i, x, y, w, h, m, c);
}
int GradientRenderCmyk8(RasterImage* i, int x, int y, int w, int h, const GradientMap* m,
                        const ColorRecord* c) {
    return RenderDirect<uint8_t, 4>(i, x, y, w, h, m, c);
}
int GradientRenderCmyk16(RasterImage* i, int x, int y, int w, int h, const GradientMap* m,
                         const ColorRecord* c) {
    return RenderDirect<uint16_t, 4>(i, x, y, w, h, m, c);
}
int GradientRenderGrey8(RasterImage* i, int x, int y, int w, int h, const GradientMap* m,
                        const ColorRecord* c) {
    return RenderDirect<uint8_t, 1>(i, x, y, w, h, m, c);
}
int GradientRenderGrey16(RasterImage* i, int x, int y, int w, int h, const GradientMap* m,
                         const ColorRecord* c) {
    return RenderDirect<uint16_t, 1>(i, x, y, w, h, m, c);
}

// A one-bit pixel cannot hold a ramp colour, so the ramp is drawn in grey first and then
// converted. The colours must be grey records.
int GradientRenderBits(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                       const GradientMap* map, const ColorRecord* colours) {
    return RenderThrough(context, image, x, y, width, height, map, colours, RIMG_GREY8);
}

// The colour table holds no palette indexes, so the ramp is drawn in RGB and then converted; the
// colours must be RGB records.
int GradientRenderIndexed(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                          const GradientMap* map, const ColorRecord* colours) {
    return RenderThrough(context, image, x, y, width, height, map, colours, RIMG_RGB24);
}

// Averages two colours after bringing both into the same model. Halves are dropped: 255 and 0 give
// 127.
void RasterRampMidColor(ColorRecord* out, int model, const ColorRecord* a, const ColorRecord* b) {
    ColorRecord ca, cb;
    ClrConvertModel(&ca, model, a);
    ClrConvertModel(&cb, model, b);
    std::memset(out, 0, sizeof *out);
    out->model = model;
    out->paletteKind = kPaletteCustom;
    if (model == kModelBlackWhite) {
        // The sum can need 33 bits: 0xFFFFFFFF and 1 would wrap to 0 in 32 bits but average to
        // 0x80000000 here.
        SetWord(out, static_cast<uint32_t>((static_cast<uint64_t>(Word(&ca)) + Word(&cb)) / 2));
        return;
    }
    const int bytes = model == kModelCmyk255 ? 4 : model == kModelGrey ? 1 : 3;
    for (int i = 0; i < bytes; ++i)
        out->value[i] = static_cast<uint8_t>((ca.value[i] + cb.value[i]) / 2);
}

// Turns the ramp of K colours into S steps and spreads these over n records. Each inner step is
// the mean of the ramp over a window centred on the step, so a ramp colour between two steps still
// has its share. The two ends keep the exact first and last colours. A result of 0 leaves out
// unwritten.
int RasterRampResample(const RasterBrush* brush, ColorRecord* out, int n, int channels,
                       RampChannels converter, int model) {
    const int S = brush->steps;
    const uint32_t K = brush->rampCount;
    if (S <= 0 || K == 0 || n <= 0) return 0;
    auto* values = static_cast<int32_t*>(RasterAlloc(sizeof(int32_t) * 4 * (K + static_cast<size_t>(S))));
    if (!values) return 0;
    int32_t* V = values;
    int32_t* T = values + 4 * K;
    std::memset(values, 0, sizeof(int32_t) * 4 * (K + static_cast<size_t>(S)));
    for (uint32_t i = 0; i < K; ++i)
        converter(V + 4 * i, &brush->rampColors[i]);
    // Every step starts as the first ramp colour, which is already the final answer for a single
    // step or a ramp of one colour.
    for (int j = 0; j < S; ++j)
        std::memcpy(T + 4 * j, V, sizeof(int32_t) * 4);
    if (S > 1) std::memcpy(T + 4 * (S - 1), V + 4 * (K - 1), sizeof(int32_t) * 4);
    if (S > 2 && K > 1) {
        const uint32_t* pos = brush->rampPositions;
        // W is the ramp length between two steps. The window of step j reaches half of that to
        // either side, so inner windows stay inside the ramp: length 100 and 5 steps give W 25
        // and, for step 1, the window 12.5 to 37.5.
        const double W = static_cast<double>(pos[K - 1]) / (S - 1);
        for (int j = 1; j < S - 1; ++j) {
            const double lo = (j - 0.5) * W, hi = lo + W;
            double sum[4] = {0, 0, 0, 0};
            uint32_t s = 0;
            // Passes over segments that end before the window, stopping at the last segment so
            // that s + 1 stays a valid index.
            while (s + 1 < K - 1 && pos[s + 1] < lo)
                ++s;
            for (; s + 1 < K; ++s) {
                const double a = pos[s], b = pos[s + 1], L = b - a;
                const double d0 = a <= lo ? lo - a : 0;
                const double d1 = b >= hi ? hi - a : b - a;
                for (int c = 0; c < channels; ++c) {
                    const double v0 = V[4 * s + c] & 0xFF, v1 = V[4 * (s + 1) + c] & 0xFF;
                    // The exact integral of a straight line from d0 to d1. For colours 0 and 200
                    // at 0 and 100 and the window 12.5 to 37.5 it is 12.5 * (0 + 200 * 50 / 100) =
                    // 1250, and dividing by W 25 gives 50.
                    sum[c] += (d1 - d0) / 2 * (2 * v0 + (v1 - v0) * (d1 + d0) / L);
                }
                if (b >= hi) break;
            }
            for (int c = 0; c < channels; ++c)
                T[4 * j + c] = static_cast<int32_t>(sum[c] / W);
        }
    }
    for (int k = 0; k < n; ++k) {
        std::memset(&out[k], 0, sizeof out[k]);
        // When n equals S each record takes its own step; 10 records from 5 steps take every step
        // twice. The product is 64-bit because k * S can exceed an int.
        StepRecord(&out[k], model, T + 4 * (static_cast<int64_t>(k) * S / n));
    }
    RasterFree(values);
    return 1;
}

// Picks the channel count and converter for the model, treating other models as RGB, and resamples
// the brush's ramp into n records. The brush is not const because a shifted midpoint is written
// into its ramp for the length of the call.
int RasterRampColors(RasterBrush* brush, ColorRecord* out, int model, int n) {
    int channels = 3;
    RampChannels converter = RampChannelsRgb;
    if (model == kModelCmyk255) channels = 4, converter = RampChannelsCmyk;
    if (model == kModelGrey) channels = 1, converter = RampChannelsGrey;
    if (model == kModelBlackWhite)
        channels = 1, converter = RampChannelsBw;
    else if (model != kModelCmyk255 && model != kModelGrey)
        model = kModelRgb;
    // A two-colour ramp with its middle colour moved off centre is resampled as three colours;
    // a midpoint outside the ramp would give an empty or reversed segment and is not used.
    const uint32_t mid = static_cast<uint32_t>(brush->midpoint);
    // The midpoint is in the units of the ramp positions: 30 on a ramp from 0 to 100 puts the
    // average colour at 30. With positions 0 and 1 no midpoint lies strictly between them, and the
    // ramp is used as it is.
    if (brush->rampCount == 2 && brush->midpoint != 50 && mid > brush->rampPositions[0] &&
        mid < brush->rampPositions[1]) {
        const ColorRecord last = brush->rampColors[1];
        const uint32_t lastPosition = brush->rampPositions[1];
        RasterRampMidColor(&brush->rampColors[1], model, &brush->rampColors[0], &last);
        brush->rampPositions[1] = mid;
        brush->rampColors[2] = last;
        brush->rampPositions[2] = lastPosition;
        brush->rampCount = 3;
        const int result = RasterRampResample(brush, out, n, channels, converter, model);
        // The ramp is restored before the result is returned, whether or not the resampling
        // worked.
        brush->rampCount = 2;
        brush->rampColors[1] = last;
        brush->rampPositions[1] = lastPosition;
        return result;
    }
    return RasterRampResample(brush, out, n, channels, converter, model);
}

int GradientMapRender(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                      const GradientMap* map, int steps) {
    int model;
    switch (image->type) {
    case RIMG_RGB24:
    case RIMG_INDEXED:
        model = kModelRgb;
        break;
    case RIMG_CMYK32:
        model = kModelCmyk255;
        break;
    case RIMG_GREY8:
    case RIMG_BITS1:
        model = kModelGrey;
        break;
    // Other image types end here, before anything is allocated, which lets the default of the
    // second switch stand for indexed images only. A type added to one switch must be added to
    // both.
    default:
        return 0;
    }
    if (steps <= 0) return 0;
    // The table has one record per step and the renderers index it unchecked, so steps must be
    // larger than the highest number in the map.
    auto* colours = static_cast<ColorRecord*>(RasterAlloc(sizeof(ColorRecord) * static_cast<size_t>(steps)));
    if (!colours) return 0;
    int result = RasterRampColors(context->brush, colours, model, steps);
    if (result) {
        const bool small = map->entrySize == 1;
        switch (image->type) {
        case RIMG_RGB24:
            result = small ? GradientRenderRgb8(image, x, y, width, height, map, colours)
                           : GradientRenderRgb16(image, x, y, width, height, map, colours);
            break;
        case RIMG_CMYK32:
            result = small ? GradientRenderCmyk8(image, x, y, width, height, map, colours)
                           : GradientRenderCmyk16(image, x, y, width, height, map, colours);
            break;
        case RIMG_GREY8:
            result = small ? GradientRenderGrey8(image, x, y, width, height, map, colours)
                           : GradientRenderGrey16(image, x, y, width, height, map, colours);
            break;
        case RIMG_BITS1:
            result = GradientRenderBits(context, image, x, y, width, height, map, colours);
            break;
        default:
            result = GradientRenderIndexed(context, image, x, y, width, height, map, colours);
            break;
        }
    }
    RasterFree(colours);
    return result;
}

// Widens the ramp with stretches of plain end colour. If it does, the context holds a new brush
// and the original is returned; the caller must put the original back and free the padded one.
// Null means that the context still has its own brush.
RasterBrush* RasterBrushPadEdges(DrawContext* context) {
    RasterBrush* brush = context->brush;
    if (!brush || brush->rampCount == 0) return nullptr;
    const uint32_t P = brush->edgePad, K = brush->rampCount;
    const uint32_t p0 = brush->rampPositions[0], pl = brush->rampPositions[K - 1];
    // P stays below 50 because the divisor 50 - P would otherwise reach zero or wrap.
    if (P == 0 || P >= 50 || pl <= p0) return nullptr;
    // With positions 0 to 100 and P 10 the pad is 100 * 10 * 2 / (40 * 4) = 12. A pad of 0 makes
    // the first two positions equal; creation then refuses the ramp and the brush is used
    // unpadded.
    uint32_t pad = (pl - p0) * P * 2 / ((50 - P) * 4);
    const uint32_t limit = brush->kind == BRUSH_LINEAR ? 65535u - 2 * pl : 65535u - pl;
    if (limit < pad) pad = limit;
    // A linear ramp is padded at both ends, the other kinds only at the start. The end entry is
    // written below in either case, and count decides whether it is used.
    const uint32_t count = brush->kind == BRUSH_LINEAR ? K + 2 : K + 1;
    if (count > kBrushMaxRamp) return nullptr;
    ColorRecord colours[kBrushMaxRamp + 2];
    uint32_t positions[kBrushMaxRamp + 2];
    colours[0] = brush->rampColors[0];
    positions[0] = 0;
    for (uint32_t i = 0; i < K; ++i) {
        colours[i + 1] = brush->rampColors[i];
        positions[i + 1] = brush->rampPositions[i] + pad;
    }
    colours[K + 1] = brush->rampColors[K - 1];
    positions[K + 1] = pl + 2 * pad;
    RasterBrush* padded = RasterBrushCreate(
        brush->kind, brush->steps, count, colours, positions, &brush->startColor, &brush->endColor,
        brush->angle, static_cast<int>(brush->centreX), static_cast<int>(brush->centreY),
        static_cast<int>(brush->edgePad), brush->tile, brush->tileCallback, brush->fillRule);
    if (!padded) return nullptr;
    // Creation takes only the fields of the kind; the rest are carried over by hand.
    padded->angle = brush->angle;
    padded->centreX = brush->centreX;
    padded->centreY = brush->centreY;
    padded->edgePad = brush->edgePad;
    padded->tile = brush->tile;
    context->brush = padded;
    return brush;
}

int RasterBrushFillImage(DrawContext* context, RasterImage* image) {
    if (!image) return 0;
    const GradientWindow whole{image->width, image->height, 0, 0};
    return RasterBrushFillIn(context, image, &whole);
}

// Paints the image as a piece of a larger area: the window gives the full size and the position of
// the image in it, so neighbouring pieces continue one pattern. A graduated brush without steps or
// ramp paints nothing and returns 1; missing arguments return 0.
int RasterBrushFillIn(DrawContext* context, RasterImage* image, const GradientWindow* window) {
    if (!context || !context->brush || !image || !window) return 0;
    RasterBrush* brush = context->brush;
    const int w = image->width, h = image->height;
    const bool whole =
        window->x0 == 0 && window->y0 == 0 && window->fullWidth == w && window->fullHeight == h;
    switch (brush->kind) {
    case BRUSH_SOLID:
        return RasterBrushFillSolid(context, image, 0, 0, w, h);
    case BRUSH_TILE:
        return whole ? RasterBrushFillTile(context, image, 0, 0, w, h)
                     : RasterBrushFillTileIn(context, image, window);
    case BRUSH_TILE_CALLBACK:
        return whole ? RasterBrushFillCallback(context, image, 0, 0, w, h)
                     : RasterBrushFillTileIn(context, image, window);
    case BRUSH_LINEAR:
    case BRUSH_RADIAL:
    case BRUSH_SQUARE:
    case BRUSH_CONICAL:
        if (brush->steps > 0 && brush->rampCount > 0) break;
        return 1;
    default:
        return 1;
    }
    // From here to the end there is no early return, since the original brush has to go back into
    // the context even when the map cannot be made.
    RasterBrush* replaced = RasterBrushPadEdges(context);
    brush = context->brush;
    int result = 0;
    if (GradientMap* map = GradientMapCreate(w, h, brush->steps)) {
        RasterPoint centre;
        RasterBrushCentre(&centre, brush, window->fullWidth, window->fullHeight);
        switch (brush->kind) {
        case BRUSH_LINEAR:
            result = whole ? GradientMapLinear(map, brush->angle, brush->steps)
                           : GradientMapLinearIn(map, window, brush->angle, brush->steps);
            break;
        case BRUSH_RADIAL:
            result = whole ? GradientMapRadial(map, &centre, brush->steps)
                           : GradientMapRadialIn(map, window, &centre, brush->steps);
            break;
        case BRUSH_SQUARE:
            result = whole ? GradientMapSquare(map, &centre, brush->steps)
                           : GradientMapSquareIn(map, window, &centre, brush->steps);
            break;
        default:
            result = whole ? GradientMapConical(map, &centre, brush->angle, brush->steps)
                           : GradientMapConicalIn(map, window, &centre, brush->angle, brush->steps);
            break;
        }
        if (result) result = GradientMapRender(context, image, 0, 0, w, h, map, brush->steps);
        GradientMapFree(map);
    }
    if (replaced) {
        // The padded brush leaves the context before it is freed, so the context never points to a
        // freed record.
        RasterBrush* padded = context->brush;
        context->brush = replaced;
        RasterBrushFree(padded);
    }
    return result;
}
