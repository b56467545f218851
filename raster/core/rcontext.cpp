// The drawing context: drawing state with its defaults and accessors, and the mapping of world
// coordinates onto image pixels through two ratios, an origin and an offset.
#include "raster-private.h"
#include "raster.h"
#include "rdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// Holds the drawing state as one heap block that also owns its pen, stamp and brush, and turns
// world points into device points. Setting the extents classifies each axis into a kind from 0 to
// 6 and stores positive ratios beside it; the mapping functions then branch on that kind, so
// extents, kinds and ratios have to change together, through DrawContextSetScale. A mapped
// coordinate is the offset plus the scaled distance from the origin. The batch mapper must give
// the same results as the single-point one, whichever of its paths it takes.
void MakeRgb(ColorRecord* c, int red, int green, int blue) {
    c->model = kModelRgb;
    c->paletteKind = kPaletteCustom;
    c->reserved = 0;
    c->value[0] = static_cast<uint8_t>(blue);
    c->value[1] = static_cast<uint8_t>(green);
    c->value[2] = static_cast<uint8_t>(red);
    c->value[3] = 0;
}

// One axis of the mapping: the device offset of a world distance d from the origin. Results past
// the 32-bit range saturate (the drawing code refuses such points).
// floor(v) brought into the 32-bit range: within it, the truncation stepped down below v (no
// call, no rounding-mode dependence), else SaturateToInt's answer.
[[gnu::always_inline]] inline int64_t FloorToInt(double v) {
    // NaN fails both comparisons, so it leaves this fast path along with the out-of-range values,
    // and the cast below sees only values it can represent.
    if (v > -2147483648.0 && v < 2147483647.0) {
        const int64_t t = static_cast<int64_t>(v);
        // The cast drops the fraction towards zero, which is too high for negative fractions:
        // -0.75 truncates to 0, 0 > -0.75 counts as 1, and the result is -1.
        return t - (static_cast<double>(t) > v);
    }
    return raster_detail::SaturateToInt(std::floor(v));
}

[[gnu::always_inline]] inline int64_t MapAxis(int kind, double devicePerWorld, int64_t d) {
    const double dd = static_cast<double>(d);
    switch (kind) {
    case 1:
        return d;
    case 2:
        return -d;
    case 3:
        return FloorToInt((dd + 0.5) * devicePerWorld);
    case 4:
        return -FloorToInt((dd + 0.5) * devicePerWorld);
    case 5:
        return FloorToInt((-dd + 0.5) * devicePerWorld);
    case 6:
        return -FloorToInt((-dd + 0.5) * devicePerWorld);
    default:
        // An axis with a zero extent collapses: each point lands on the offset.
        return 0;
    }
}

} // namespace

DrawContext* DrawContextCreate() {
    auto* context = static_cast<DrawContext*>(RasterAlloc(sizeof(DrawContext)));
    if (!context) return nullptr;
    context->pen = nullptr;
    context->stamp = nullptr;
    MakeRgb(&context->backColor, 0, 0, 200);
    MakeRgb(&context->foreColor, 255, 255, 0);
    context->ditherMode = DITHER_ORDERED;
    context->resampling = 1;
    context->mergeMode = 0;
    context->drawOp = 1;
    context->edgeMode = 0;
    context->opacity = 255;
    ColorRecord ramp, black;
    MakeRgb(&ramp, 0, 255, 0);
    MakeRgb(&black, 0, 0, 0);
    // The context starts with a brush of its own, so DrawContextSetBrush hands this one back on
    // its first call.
    context->brush = RasterBrushCreate(BRUSH_HOLLOW, 1, 1, &ramp, nullptr, &black, &black, 0, 50, 50, 0,
                                       nullptr, nullptr, 0);
    if (!context->brush) {
        // The pen and stamp are still null here, so the block itself is all there is to release.
        RasterFree(context);
        return nullptr;
    }
    context->current = {0, 0};
    context->worldExtentX = context->worldExtentY = 1;
    context->deviceExtentX = context->deviceExtentY = 1;
    // Kind 1 with ratios of 1.0 is what DrawContextRatioKind yields for the 1:1 extents above; the
    // three groups must agree.
    context->kindX = context->kindY = 1;
    context->worldPerDeviceX = context->worldPerDeviceY = 1.0;
    context->devicePerWorldX = context->devicePerWorldY = 1.0;
    context->origin = {0, 0};
    context->offset = {0, 0};
    context->progress = nullptr;
    context->progressData = nullptr;
    return context;
}

// Frees whatever pen, stamp and brush are set at this moment, then the block, whose RasterFree
// result is returned. A null context counts as success.
int DrawContextFree(DrawContext* context) {
    if (!context) return 1;
    RasterPenFree(context->pen);
    RasterStampFree(context->stamp);
    RasterBrushFree(context->brush);
    return RasterFree(context);
}

// Ownership of the new pen moves to the context, and the returned one becomes the caller's to
// free. One pen must not sit in two contexts, since each would free it. With a null context the
// pen is not taken over.
RasterPen* DrawContextSetPen(DrawContext* context, RasterPen* pen) {
    if (!context) return nullptr;
    RasterPen* previous = context->pen;
    context->pen = pen;
    return previous;
}

// Swaps ownership as DrawContextSetPen does; passing null takes the brush out and leaves the
// context without one.
RasterBrush* DrawContextSetBrush(DrawContext* context, RasterBrush* brush) {
    if (!context) return nullptr;
    RasterBrush* previous = context->brush;
    context->brush = brush;
    return previous;
}

int DrawContextSetOpacity(DrawContext* context, int opacity) {
    if (!context) return 255;
    const int previous = static_cast<int>(context->opacity);
    // Opacity is kept in one byte, so only the low 8 bits of the argument count: 256 is stored as
    // 0.
    context->opacity = static_cast<uint8_t>(opacity);
    return previous;
}

// The value is stored unchecked. A null context answers 0, which differs from the initial
// operation, 1.
int DrawContextSetDrawOp(DrawContext* context, int op) {
    if (!context) return 0;
    const int previous = context->drawOp;
    context->drawOp = op;
    return previous;
}

int DrawContextSetMergeMode(DrawContext* context, int mode) {
    if (!context) return 0;
    const int previous = context->mergeMode;
    context->mergeMode = mode;
    return previous;
}

int DrawContextSetDither(DrawContext* context, int mode) {
    // -1 marks the missing context here, where the other integer setters answer with 0 or 255.
    if (!context) return -1;
    const int previous = context->ditherMode;
    context->ditherMode = mode;
    return previous;
}

RasterPen* DrawContextGetPen(const DrawContext* context) {
    return context ? context->pen : nullptr;
}
RasterBrush* DrawContextGetBrush(const DrawContext* context) {
    return context ? context->brush : nullptr;
}
int DrawContextGetOpacity(const DrawContext* context) {
    return context ? static_cast<int>(context->opacity) : 255;
}
int DrawContextGetDrawOp(const DrawContext* context) {
    return context ? context->drawOp : 0;
}
int DrawContextGetMergeMode(const DrawContext* context) {
    return context ? context->mergeMode : 0;
}
int DrawContextGetResampling(const DrawContext* context) {
    return context ? context->resampling : 0;
}
int DrawContextSetResampling(DrawContext* context, int mode) {
    if (!context) return 0;
    const int previous = context->resampling;
    context->resampling = mode;
    return previous;
}

void DrawContextSetBackColor(ColorRecord* previous, DrawContext* context, const ColorRecord* colour) {
    if (!context) {
        // Without a context the requested colour is echoed back as the previous one, so a caller
        // that later restores it still has a filled record.
        if (previous && colour) *previous = *colour;
        return;
    }
    // The old colour goes out before the new one is read, so the two pointers must name different
    // records; otherwise the new colour is overwritten before it is stored. A null colour turns
    // the call into a plain query.
    if (previous) *previous = context->backColor;
    if (colour) context->backColor = *colour;
}

void DrawContextSetForeColor(ColorRecord* previous, DrawContext* context, const ColorRecord* colour) {
    if (!context) {
        if (previous && colour) *previous = *colour;
        return;
    }
    if (previous) *previous = context->foreColor;
    if (colour) context->foreColor = *colour;
}

void DrawContextGetBackColor(ColorRecord* out, const DrawContext* context) {
    if (out && context) *out = context->backColor;
}

void DrawContextGetForeColor(ColorRecord* out, const DrawContext* context) {
    if (out && context) *out = context->foreColor;
}

// Classifies a pair of extents by sign and equality. Equal values give kind 1 even when both are
// negative. For a = 2, b = 3 the kind is 3 with ratios 0.667 and 1.5; for a = 4, b = -2 it is 4
// with 2.0 and 0.5. Either output pointer may be null.
int DrawContextRatioKind(int a, int b, double* aOverB, double* bOverA) {
    int kind;
    if (a == 0 || b == 0)
        kind = 0;
    else if (a == b)
        kind = 1;
    else if (static_cast<int64_t>(a) == -static_cast<int64_t>(b))
        kind = 2;
    else if (a > 0)
        kind = b > 0 ? 3 : 4;
    else
        kind = b > 0 ? 5 : 6;
    // Kinds 0 to 2 report 1.0 without dividing, which keeps a zero extent out of the denominator.
    // A ratio of 1.0 therefore doesn't prove the axis usable; test the kind.
    const bool scaled = kind >= 3;
    if (aOverB) *aOverB = scaled ? std::fabs(static_cast<double>(a) / b) : 1.0;
    if (bOverA) *bOverA = scaled ? std::fabs(static_cast<double>(b) / a) : 1.0;
    return kind;
}

// World extents go in as the first argument of the ratio, which makes the first output world per
// device. False means at least one axis has a zero extent, yet the new values are stored all the
// same. Origin and offset are left alone.
bool DrawContextSetScale(DrawContext* context, int worldX, int worldY, int deviceX, int deviceY) {
    if (!context) return false;
    context->worldExtentX = worldX;
    context->worldExtentY = worldY;
    context->deviceExtentX = deviceX;
    context->deviceExtentY = deviceY;
    context->kindX =
        DrawContextRatioKind(worldX, deviceX, &context->worldPerDeviceX, &context->devicePerWorldX);
    context->kindY =
        DrawContextRatioKind(worldY, deviceY, &context->worldPerDeviceY, &context->devicePerWorldY);
    return context->kindX != 0 && context->kindY != 0;
}

void DrawContextGetScale(const DrawContext* context, int* worldX, int* worldY, int* deviceX, int* deviceY) {
    if (!context) return;
    if (worldX) *worldX = context->worldExtentX;
    if (worldY) *worldY = context->worldExtentY;
    if (deviceX) *deviceX = context->deviceExtentX;
    if (deviceY) *deviceY = context->deviceExtentY;
}

void DrawContextSetOrigin(RasterPoint* previous, DrawContext* context, const RasterPoint* point) {
    // A null point ends the call before the old origin is reported, so this can't serve as a query
    // the way the colour setters can.
    if (!context || !point) return;
    if (previous) *previous = context->origin;
    context->origin = *point;
}

void DrawContextSetOffset(RasterPoint* previous, DrawContext* context, const RasterPoint* point) {
    if (!context || !point) return;
    if (previous) *previous = context->offset;
    context->offset = *point;
}

void DrawContextGetOrigin(RasterPoint* out, const DrawContext* context) {
    if (out && context) *out = context->origin;
}

void DrawContextGetOffset(RasterPoint* out, const DrawContext* context) {
    if (out && context) *out = context->offset;
}

// Kinds and ratios are derived afresh from the source's extents. Origin and offset are copied even
// when the result is false for a zero extent; the current point and the drawing state stay the
// target's own.
bool DrawContextCopyMapping(DrawContext* target, const DrawContext* source) {
    if (!target || !source) return false;
    const bool ok = DrawContextSetScale(target, source->worldExtentX, source->worldExtentY,
                                        source->deviceExtentX, source->deviceExtentY);
    target->origin = source->origin;
    target->offset = source->offset;
    return ok;
}

void DrawContextMapPoint(RasterPoint* out, const DrawContext* context, const RasterPoint* point) {
    // The subtraction is widened to 64 bits because two 32-bit coordinates can lie further apart
    // than an int holds. Both distances are taken before anything is written, so out may be the
    // same point as the input. With origin 10, offset 100 and ratio 1.5 in kind 3, x = 11 gives
    // 100 + 2 = 102.
    const int64_t dx = static_cast<int64_t>(point->x) - context->origin.x;
    const int64_t dy = static_cast<int64_t>(point->y) - context->origin.y;
    out->x =
        raster_detail::ClampToInt(context->offset.x + MapAxis(context->kindX, context->devicePerWorldX, dx));
    out->y =
        raster_detail::ClampToInt(context->offset.y + MapAxis(context->kindY, context->devicePerWorldY, dy));
}

namespace {

// One axis of DrawContextMapPoints' points, its kind fixed: the choice is made once a call
// rather than once a point. Only that axis of each point is written, so `out` may be `in`.
template <int Kind>
void MapAxisOfPoints(RasterPoint* out, const RasterPoint* in, int n, int32_t RasterPoint::*axis, double ratio,
                     int64_t origin, int64_t offset) {
    for (int i = 0; i < n; ++i)
        out[i].*axis = raster_detail::ClampToInt(offset + MapAxis(Kind, ratio, in[i].*axis - origin));
}

using MapAxisFunction = void (*)(RasterPoint*, const RasterPoint*, int, int32_t RasterPoint::*, double,
                                 int64_t, int64_t);
// The position in the table is the kind itself, so the order of the entries matters.
constexpr MapAxisFunction kMapAxisOfPoints[7] = {MapAxisOfPoints<0>, MapAxisOfPoints<1>, MapAxisOfPoints<2>,
                                                 MapAxisOfPoints<3>, MapAxisOfPoints<4>, MapAxisOfPoints<5>,
                                                 MapAxisOfPoints<6>};

MapAxisFunction MapAxisFor(int kind) {
    // An unknown kind gets the kind 0 routine, matching the default case of MapAxis.
    return kind >= 1 && kind <= 6 ? kMapAxisOfPoints[kind] : kMapAxisOfPoints[0];
}

// Both axes of the points at once where each is scaled (kinds 3 and 4, the usual mapping) and
// the offsets are small: a point whose scaled values lie within 2^30 takes MapAxis' sums in two
// lanes, and its sums with the offsets need no clamp; any other point is mapped as
// DrawContextMapPoint maps it. False, with nothing written, for any other mapping.
bool MapScaledPoints(RasterPoint* out, const DrawContext* context, const RasterPoint* in, int n) {
#if defined(__SSE2__) && defined(__x86_64__)
    // The bound makes the 32-bit lane sums fit: a negated floor reaches at most 2^30 and an
    // accepted offset at most 2^30 - 1, together 2^31 - 1, the largest int.
    constexpr double kNear = 1 << 30;
    const int kindX = context->kindX, kindY = context->kindY;
    if ((kindX != 3 && kindX != 4) || (kindY != 3 && kindY != 4) ||
        std::abs(int64_t{context->offset.x}) >= kNear || std::abs(int64_t{context->offset.y}) >= kNear)
        return false;
    // The set intrinsics take the high lane first, so x sits in the low lane and y in the high
    // one, as in the points loaded below.
    const __m128d origin = _mm_set_pd(context->origin.y, context->origin.x),
                  ratio = _mm_set_pd(context->devicePerWorldY, context->devicePerWorldX),
                  half = _mm_set1_pd(0.5), low = _mm_set1_pd(-kNear), high = _mm_set1_pd(kNear);
    // Kind 4 negates the floor: (f ^ -1) - -1.
    const __m128i negate = _mm_set_epi32(0, 0, kindY == 4 ? -1 : 0, kindX == 4 ? -1 : 0),
                  offset = _mm_set_epi32(0, 0, context->offset.y, context->offset.x);
    for (int i = 0; i < n; ++i) {
        // Loads x and y as one 8-byte unit, which relies on them being adjacent 32-bit fields with
        // x first.
        const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
        // Differences of 32-bit values and the added half are exact in double, so this product
        // equals the one MapAxis computes from its 64-bit distance.
        const __m128d v = _mm_mul_pd(_mm_add_pd(_mm_sub_pd(_mm_cvtepi32_pd(p), origin), half), ratio);
        // A mask of 3 means both lanes passed. If either axis is out of range, or not a number,
        // the whole point goes the scalar way, where the sum is clamped.
        if (_mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(v, low), _mm_cmplt_pd(v, high))) != 3) {
            DrawContextMapPoint(out + i, context, in + i);
            continue;
        }
        // The truncation stepped down where it lies above v.
        const __m128i t = _mm_cvttpd_epi32(v);
        // The comparison yields 64-bit masks; the shuffle gathers their low halves into the first
        // two 32-bit lanes, giving -1 where the truncation must drop by one and 0 elsewhere.
        const __m128i above =
            _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(t), v)), _MM_SHUFFLE(3, 3, 2, 0));
        const __m128i floor = _mm_add_epi32(t, above);
        // For a floor of 2 in kind 4, 2 ^ -1 is -3, and -3 - -1 is -2. In kind 3 the mask is 0 and
        // the value passes through.
        const __m128i mapped = _mm_add_epi32(offset, _mm_sub_epi32(_mm_xor_si128(floor, negate), negate));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), mapped);
    }
    return true;
#else
    (void)out, (void)context, (void)in, (void)n;
    return false;
#endif
}

} // namespace

// The arrays must be either the same or disjoint: with a partial overlap, writing one point would
// alter another not yet read. A count of zero or less returns false.
bool DrawContextMapPoints(RasterPoint* out, const DrawContext* context, const RasterPoint* in, int n) {
    if (!out || !context || !in || n <= 0) return false;
    if (MapScaledPoints(out, context, in, n)) return true;
    // DrawContextMapPoint's sums, with the context read once.
    MapAxisFor(context->kindX)(out, in, n, &RasterPoint::x, context->devicePerWorldX, context->origin.x,
                               context->offset.x);
    // The x pass has already finished for the whole array; mapping in place still works because y
    // was left untouched.
    MapAxisFor(context->kindY)(out, in, n, &RasterPoint::y, context->devicePerWorldY, context->origin.y,
                               context->offset.y);
    return true;
}

// The current point is kept in device coordinates, so a later change of scale, origin or offset
// does not move it.
bool DrawContextMoveTo(DrawContext* context, const RasterPoint* point) {
    if (!context || !point) return false;
    DrawContextMapPoint(&context->current, context, point);
    return true;
}

int DrawContextScaleX(const DrawContext* context, int length) {
    // Kind 0 stores a ratio of 1.0, so without this test a collapsed axis would return the length
    // unscaled.
    if (!context || context->kindX == 0) return 0;
    // Lengths get no half-unit shift and ignore the axis direction, so the sign of the length
    // survives. At ratio 1.5 a length of 3 gives 4, and -3 gives floor(-4.5) = -5.
    return raster_detail::SaturateToInt(std::floor(length * context->devicePerWorldX));
}

int DrawContextScaleY(const DrawContext* context, int length) {
    if (!context || context->kindY == 0) return 0;
    return raster_detail::SaturateToInt(std::floor(length * context->devicePerWorldY));
}

void DrawContextMapRect(RasterRect* rect, const DrawContext* context, int x, int y, int width, int height) {
    // The second corner is the last unit inside the rectangle: x = 10 with width 5 spans 10 to 14.
    // The sum is formed in 64 bits and clamped so that a huge width can't wrap around.
    const RasterPoint corners[2] = {{x, y},
                                    {raster_detail::ClampToInt(int64_t{x} + width - 1),
                                     raster_detail::ClampToInt(int64_t{y} + height - 1)}};
    RasterPoint mapped[2];
    DrawContextMapPoint(&mapped[0], context, &corners[0]);
    DrawContextMapPoint(&mapped[1], context, &corners[1]);
    // A reversed axis swaps the corners, so they are sorted after mapping: under kind 2 with zero
    // origin and offset, 10 and 14 become -10 and -14, giving left -14 and right -10. Top takes
    // the larger y because y grows upwards, and all four edges are inclusive.
    rect->left = std::min(mapped[0].x, mapped[1].x);
    rect->right = std::max(mapped[0].x, mapped[1].x);
    rect->top = std::max(mapped[0].y, mapped[1].y);
    rect->bottom = std::min(mapped[0].y, mapped[1].y);
}
