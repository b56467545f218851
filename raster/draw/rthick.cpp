// Thick polylines: the stroke built from filled segment rectangles and join pieces (plain,
// bevel, round, miter) painted into a private stencil, and the foreground colour painted through
// the stencil once, so that overlapping pieces never paint a pixel twice (opaque copies, where
// painting twice changes nothing, paint the pieces directly).
#include "draw-private.h"

#include <cmath>
#include <optional>

namespace {

struct Line {
    double dx, dy; // unit direction, (0, 0) through two equal points
    double ox, oy;
};

Line LineOf(const RasterPoint& a, const RasterPoint& b) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y,
                 length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return {0, 0, static_cast<double>(a.x), static_cast<double>(a.y)};
    return {dx / length, dy / length, static_cast<double>(a.x), static_cast<double>(a.y)};
}

// The crossing of l1 and l2 in pixels (halves rounded up), from l2's parameter.
RasterPoint Cross(const Line& l1, const Line& l2) {
    const double t = ((l1.ox - l2.ox) * l1.dy + (l2.oy - l1.oy) * l1.dx) / (l2.dx * l1.dy - l1.dx * l2.dy);
    // Nearly parallel lines cross far away (or nowhere): the point saturates.
    return {SaturateToInt(l2.ox + t * l2.dx + 0.5), SaturateToInt(l2.oy + t * l2.dy + 0.5)};
}

int RoundAway(double v) {
    return SaturateToInt(v < 0 ? v - 0.5 : v + 0.5);
}

// Pieces kept in stencil points instead of painted, in the order they would be painted: their
// points one after another, `lengths` of each.
struct GatheredPieces {
    RasterPoint points[4 * kRasterSmoothFigures];
    int lengths[kRasterSmoothFigures];
    int count = 0, used = 0; // pieces, points
    bool full = false;       // more pieces than it holds
};

// The stencil (or the image itself) and the columns painted on each of its rows (none: not kept).
// Painted straight onto the image (or a window of it), the colour prepared for it. Or only
// gathered.
struct Target {
    RasterImage* stencil;
    StencilRows* rows;
    const ColorRecord* direct = nullptr;
    GatheredPieces* pieces = nullptr;
};

// A piece as RasterFillPolygon fills it with the solid stencil brush, its columns marked.
int Fill(DrawContext* context, const Target& target, const RasterPoint* quad) {
    RasterPoint device[4];
    int n = 4;
    if (RasterMapPolygon(device, context, quad, n)) --n;
    if (GatheredPieces* p = target.pieces) {
        if (p->count == kRasterSmoothFigures) {
            p->full = true;
            return 1;
        }
        std::copy(device, device + n, p->points + p->used);
        p->used += n;
        p->lengths[p->count++] = n;
        return 1;
    }
    // Most pieces are convex quadrilaterals: one run a row, no edge lists.
    if (target.direct && n == 4 && RasterFillQuadDirect(target.stencil, device, target.direct) == 1) return 1;
    return RasterFillSolidFigures(context, target.stencil, device, n, nullptr, context->brush->fillRule,
                                  target.rows);
}

int Disc(DrawContext* context, const Target& target, const RasterPoint& centre, int width) {
    DrawContextMoveTo(context, &centre);
    if (!RasterDrawEllipse(context, target.stencil, width, width)) return 0;
    // The disc lies within its width of the centre.
    const RasterPoint at = context->current; // the centre on the stencil
    if (target.rows)
        for (int y = std::max(at.y - width, 0), top = std::min(at.y + width, target.stencil->height - 1);
             y <= top; ++y)
            target.rows->Mark(y, at.x - width, at.x + width);
    return 1;
}

// The pixels of an image over a rectangle within it, as an image of their own (no mask, region or
// palette; nothing to free).
RasterImage ImageWindow(const RasterImage* image, const RasterRect& r) {
    RasterImage window = *image;
    window.width = r.right - r.left + 1;
    window.height = r.top - r.bottom + 1;
    window.pixels = RasterImagePixelAddress(image, r.left, r.bottom);
    window.pixelBytes = static_cast<uint32_t>(window.height) * static_cast<uint32_t>(image->stride);
    window.ownedBlock = nullptr;
    window.mask = nullptr;
    window.region = nullptr;
    window.palette = nullptr;
    return window;
}

// The stencil's mapping on the context (one to one, shifted by `offset`) while it lives, the
// caller's put back afterwards.
class StencilMapping {
  public:
    StencilMapping(DrawContext* context, const RasterPoint& offset)
        : context_(context), worldX_(context->worldExtentX), worldY_(context->worldExtentY),
          deviceX_(context->deviceExtentX), deviceY_(context->deviceExtentY), origin_(context->origin),
          offset_(context->offset) {
        DrawContextSetScale(context, 1, 1, 1, 1);
        const RasterPoint zero{0, 0};
        DrawContextSetOrigin(nullptr, context, &zero);
        DrawContextSetOffset(nullptr, context, &offset);
    }
    ~StencilMapping() {
        DrawContextSetScale(context_, worldX_, worldY_, deviceX_, deviceY_);
        context_->origin = origin_;
        context_->offset = offset_;
    }
    StencilMapping(const StencilMapping&) = delete;
    StencilMapping& operator=(const StencilMapping&) = delete;

  private:
    DrawContext* context_;
    int32_t worldX_, worldY_, deviceX_, deviceY_;
    RasterPoint origin_, offset_;
};

int Sign(int v) {
    return v < 0 ? -1 : v > 0;
}

int StrokeGeometry(DrawContext* context, const Target& stencil, const RasterPoint* p, int n, int width,
                   int flags) {
    const bool closed = flags & kPolylineClosed;
    const int segments = !closed ? n - 1 : n > 2 ? n : 1;
    const int style = flags & kPolylineJoinMask;
    RasterPoint quad[4], previous[4];
    switch (style) {
    case kJoinPlain:
    case kJoinBevel:
        if (style == kJoinBevel && closed && n > 2) {
            RasterSegmentRect(previous, &p[n - 1], &p[0], width);
            RasterSegmentRect(quad, &p[0], &p[1], width);
            const RasterPoint bevel[4] = {previous[1], previous[2], quad[3], quad[0]};
            if (!Fill(context, stencil, bevel)) return 0;
        }
        for (int i = 0; i < segments; ++i) {
            RasterSegmentRect(quad, &p[i], &p[(i + 1) % n], width);
            if (!Fill(context, stencil, quad)) return 0;
            if (style == kJoinBevel && i > 0) {
                const RasterPoint bevel[4] = {previous[1], previous[2], quad[3], quad[0]};
                if (!Fill(context, stencil, bevel)) return 0;
            }
            std::copy(quad, quad + 4, previous);
        }
        return 1;
    case kJoinRound:
        if (!Disc(context, stencil, p[0], width)) return 0;
        for (int i = 0; i < segments; ++i) {
            RasterSegmentRect(quad, &p[i], &p[(i + 1) % n], width);
            if (!Fill(context, stencil, quad) || !Disc(context, stencil, p[(i + 1) % n], width)) return 0;
        }
        return 1;
    case kJoinMiter:
        break;
    default:
        return 0;
    }
    RasterPoint startPlus, startMinus, a[4], b[4];
    RasterSegmentRect(quad, &p[0], &p[1], width);
    startPlus = quad[0], startMinus = quad[3];
    if (segments < 2) return Fill(context, stencil, quad);
    if (closed) {
        if (RasterMiterJoin(&p[n - 1], &p[0], &p[1], a, b, width)) {
            startPlus = b[1], startMinus = b[2];
        } else {
            RasterSegmentEndCorners(&startPlus, &startMinus, &p[n - 1], &p[0], width);
        }
    }
    for (int i = 0; i < segments; ++i) {
        const RasterPoint &s = p[i], &q = p[(i + 1) % n];
        const RasterPoint& next = p[PolylineNextPoint((i + 1) % n, 0, n - 1, flags)];
        RasterPoint endPlus, endMinus, nextPlus, nextMinus;
        if (!closed && i == segments - 1) {
            RasterSegmentEndCorners(&endPlus, &endMinus, &s, &q, width);
            nextPlus = endPlus, nextMinus = endMinus;
        } else if (RasterMiterJoin(&s, &q, &next, a, b, width)) {
            endPlus = a[1], endMinus = a[2];
            nextPlus = b[1], nextMinus = b[2];
        } else {
            RasterSegmentEndCorners(&endPlus, &endMinus, &s, &q, width);
            // The next segment starts from these corners, its plus side first unless the stroke
            // doubles back.
            RasterPoint following[4];
            RasterSegmentRect(following, &q, &next, width);
            const bool same = Sign(following[1].x - following[0].x) == Sign(endPlus.x - startPlus.x) &&
                              Sign(following[1].y - following[0].y) == Sign(endPlus.y - startPlus.y);
            nextPlus = same ? endPlus : endMinus;
            nextMinus = same ? endMinus : endPlus;
        }
        const RasterPoint piece[4] = {startPlus, endPlus, endMinus, startMinus};
        if (!Fill(context, stencil, piece)) return 0;
        startPlus = nextPlus, startMinus = nextMinus;
    }
    return 1;
}

} // namespace

int PolylineNextPoint(int current, int first, int last, int flags) {
    if (current < last) return current + 1;
    return flags & kPolylineClosed ? first : (last > first ? last - 1 : last);
}

int PolylinePrevPoint(int current, int first, int last, int flags) {
    if (current > first) return current - 1;
    return flags & kPolylineClosed ? last : (last > first ? first + 1 : first);
}

void RasterSegmentRect(RasterPoint out[4], const RasterPoint* s, const RasterPoint* q, int width) {
    const double dx = static_cast<double>(q->x) - s->x, dy = static_cast<double>(q->y) - s->y,
                 length = std::sqrt(dx * dx + dy * dy);
    int ox = 0, oy = 0;
    if (length != 0) {
        ox = RoundAway(-dy * (width - 1) / length);
        oy = RoundAway(dx * (width - 1) / length);
    }
    const int hx = ox >> 1, hy = oy >> 1;
    // In 64 bits: the corners of points and widths beyond the stroke range saturate.
    auto at = [](const RasterPoint* p, int64_t x, int64_t y) {
        return RasterPoint{ClampToInt(p->x + x), ClampToInt(p->y + y)};
    };
    out[0] = at(s, hx, hy);
    out[1] = at(q, hx, hy);
    out[2] = at(q, int64_t{hx} - ox, int64_t{hy} - oy);
    out[3] = at(s, int64_t{hx} - ox, int64_t{hy} - oy);
}

void RasterSegmentEndCorners(RasterPoint* plus, RasterPoint* minus, const RasterPoint* s,
                             const RasterPoint* q, int width) {
    RasterPoint r[4];
    RasterSegmentRect(r, s, q, width);
    *plus = r[1];
    *minus = r[2];
}

int RasterMiterJoin(const RasterPoint* s, const RasterPoint* q, const RasterPoint* p, RasterPoint A[4],
                    RasterPoint B[4], int width) {
    RasterSegmentRect(A, s, q, width);
    RasterSegmentRect(B, q, p, width);
    const Line l1 = LineOf(A[0], A[1]), l2 = LineOf(A[3], A[2]), l3 = LineOf(B[0], B[1]),
               l4 = LineOf(B[3], B[2]);
    const double c = 100 * (l1.dx * l3.dy - l1.dy * l3.dx);
    if (c > -1 && c < 1) return 0;
    const RasterPoint m1 = Cross(l1, l3), m2 = Cross(l2, l4);
    A[1] = m1;
    A[2] = m2;
    auto before = [](const RasterPoint& point, const RasterPoint& from, const Line& l) {
        return l.dx != 0 ? (static_cast<double>(point.x) - from.x) / l.dx < 0
                         : (static_cast<double>(point.y) - from.y) / l.dy < 0;
    };
    // A next segment shorter than the miter: this one ends on the other side's line.
    if ((c > 0 && before(B[1], m1, l3)) || (c < 0 && before(B[2], m2, l4))) {
        if (c > 0)
            A[1] = Cross(l1, l4);
        else
            A[2] = Cross(l2, l3);
        B[1] = B[0];
        B[2] = B[3];
        return 1;
    }
    B[1] = m1;
    B[2] = m2;
    return 1;
}

int RasterThickPolylineBounds(RasterRect* out, const RasterPoint* p, int n, int width, int flags) {
    if (n < 2) return 0;
    RasterPoint corners[2], a[4], b[4];
    const int first = PolylinePrevPoint(0, 0, n - 1, flags);
    RasterSegmentEndCorners(&corners[0], &corners[1], &p[first], &p[0], width);
    RasterRectBoundPoints(out, corners, 2);
    const bool closed = flags & kPolylineClosed;
    const int vertices = closed && n > 2 ? n : n - 1;
    for (int k = 0; k < vertices; ++k) {
        const int v = closed ? k : k + 1;
        const int prev = PolylinePrevPoint(v, 0, n - 1, flags), next = PolylineNextPoint(v, 0, n - 1, flags);
        if (RasterMiterJoin(&p[prev], &p[v], &p[next], a, b, width)) {
            corners[0] = a[1], corners[1] = a[2];
        } else {
            RasterSegmentEndCorners(&corners[0], &corners[1], &p[prev], &p[v], width);
        }
        RasterRect r;
        RasterRectBoundPoints(&r, corners, 2);
        RasterRectUnion(out, out, &r);
    }
    return 1;
}

namespace {

// quick: single segments may take the row-by-row quadrilateral fills.
int DrawThickPolyline(DrawContext* context, RasterImage* image, const RasterPoint* points, int n, int width,
                      int flags, bool quick) {
    if (!points || !context || !image || !image->pixels || n < 2 || width < 1) return 0;
    if (width > kRasterStrokeLimit) return 0;
    if (width == 1) {
        if (!(flags & kPolylineClosed)) return RasterDrawPolyline(context, image, points, n);
        auto* copy =
            static_cast<RasterPoint*>(RasterAlloc(sizeof(RasterPoint) * (static_cast<size_t>(n) + 1)));
        if (!copy) return 0;
        std::copy(points, points + n, copy);
        copy[n] = points[0];
        const int result = RasterDrawPolyline(context, image, copy, n + 1);
        RasterFree(copy);
        return result;
    }
    const int style = flags & kPolylineJoinMask;
    // A join style that is not exactly one of the four draws nothing.
    if (style != kJoinPlain && style != kJoinBevel && style != kJoinRound && style != kJoinMiter) return 0;

    const bool smooth = context->edgeMode == 1;
    // A single segment without round ends is one quadrilateral: opaque copies paint it row by row
    // straight onto the image. (A closed miter stroke is cut to the box of its miter points.)
    const bool closed = flags & kPolylineClosed;
    const bool single = quick && n == 2 && style != kJoinRound && !(style == kJoinMiter && closed);
    if (single && !smooth && RasterFillDirectOk(context, image)) {
        RasterPoint ends[2], quad[4];
        DrawContextMapPoints(ends, context, points, 2);
        if (!RasterPointsInRange(ends, 2, kRasterStrokeLimit)) return 0;
        RasterSegmentRect(quad, &ends[0], &ends[1], width);
        const ColorRecord colour = RasterPrepareColour(image, &context->foreColor);
        if (RasterFillQuadDirect(image, quad, &colour) == 1) return 1;
    }
    // Opaque copies with nothing else to honour paint the pieces straight onto the image: a pixel
    // painted twice keeps the same colour, so no stencil is needed. Miter pieces can reach past the
    // box of the miter points, which cuts the stroke: they are painted into a window of the image
    // over that box, just as they would be into the stencil.
    const bool straight = !smooth && RasterFillDirectOk(context, image);
    const bool windowed = straight && style == kJoinMiter;
    // Short polylines keep their device points on the stack.
    RasterPoint local[8];
    auto* device =
        n <= 8 ? local : static_cast<RasterPoint*>(RasterAlloc(sizeof(RasterPoint) * static_cast<size_t>(n)));
    auto freeDevice = [&] {
        if (device != local) RasterFree(device);
    };
    if (!device) return 0;
    RasterMapPolygon(device, context, points, n);
    bool inRange = RasterPointsInRange(device, n, kRasterStrokeLimit);
    RasterRect box{0, -1, -1, 0};
    if (inRange && style == kJoinMiter) {
        RasterThickPolylineBounds(&box, device, n, width, flags);
        // A sharp turn puts its miter points up to a hundred widths from the corner (at the integer
        // limits when farther still): a stroke reaching past the drawing range is refused.
        const RasterPoint reach[2] = {{box.left, box.bottom}, {box.right, box.top}};
        inRange = RasterPointsInRange(reach, 2);
    } else if (inRange) {
        RasterRectBoundPoints(&box, device, n);
        RasterRectInflate(&box, width, width);
    }
    // Only the part of the stroke over the image is painted: the stencil covers no more.
    RasterRect whole;
    RasterRectOfImage(&whole, image);
    // The geometry is worked out relative to the whole stroke's box (its miter points round
    // differently elsewhere); the stencil covers the part of that box over the image.
    const RasterRect full = box;
    if (!inRange || !RasterRectIntersect(&box, &box, &whole)) {
        freeDevice();
        return inRange ? 1 : 0;
    }
    // A smooth one is composited a row at a time as its coverage is worked out, without a mask.
    if (single && smooth && context->drawOp == ROP_COPY && context->mergeMode == 0) {
        RasterPoint quad[4];
        RasterSegmentRect(quad, &device[0], &device[1], width);
        const int corners = quad[0].x == quad[3].x && quad[0].y == quad[3].y ? 3 : 4;
        const int painted =
            RasterFillQuadsSmooth(context, image, quad, &corners, 1, &box, &context->foreColor);
        if (painted >= 0) {
            freeDevice();
            return painted;
        }
    }
    if (!straight || windowed)
        for (int i = 0; i < n; ++i)
            device[i] = {ClampToInt(int64_t{device[i].x} - full.left),
                         ClampToInt(int64_t{device[i].y} - full.bottom)};
    const RasterPoint shift{ClampToInt(int64_t{full.left} - box.left),
                            ClampToInt(int64_t{full.bottom} - box.bottom)};
    // A smooth stroke of a few pieces is composited a row at a time as well: its pieces, gathered
    // in the order they would be painted into the mask, are walked together.
    if (quick && smooth && style != kJoinRound && context->drawOp == ROP_COPY && context->mergeMode == 0) {
        GatheredPieces pieces;
        int gathered = 0;
        {
            const StencilMapping mapping(context, shift);
            gathered =
                StrokeGeometry(context, Target{nullptr, nullptr, nullptr, &pieces}, device, n, width, flags);
        }
        if (gathered && !pieces.full) {
            for (int i = 0; i < pieces.used; ++i)
                pieces.points[i] = {ClampToInt(int64_t{pieces.points[i].x} + box.left),
                                    ClampToInt(int64_t{pieces.points[i].y} + box.bottom)};
            const int painted = RasterFillQuadsSmooth(context, image, pieces.points, pieces.lengths,
                                                      pieces.count, &box, &context->foreColor);
            if (painted >= 0) {
                freeDevice();
                return painted;
            }
        }
    }
    ColorRecord one;
    ClrMake(&one, kModelBlackWhite, 1);
    RasterBrush* stencilBrush = RasterBrushCreate(BRUSH_SOLID, 1, 1, straight ? &context->foreColor : &one,
                                                  nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0);
    if (!stencilBrush) {
        freeDevice();
        return 0;
    }
    const int W = box.right - box.left + 1, H = box.top - box.bottom + 1;
    AlphaMask* mask = smooth ? AlphaMaskCreate(W, H) : nullptr;
    RasterImage* stencil = straight ? nullptr
                           : smooth ? (mask ? AlphaMaskAsImage(mask) : nullptr)
                                    : RasterImageCreate(RIMG_BITS1, W, H, 0, 0);
    // The columns painted on each stencil row are kept so that the fill looks at those only;
    // without the memory for them every column is looked at.
    StencilRows rows;
    const bool rowsKept = stencil && StencilRowsCreate(&rows, H);
    int result = 0;
    if (stencil || straight) {
        if (stencil) RasterImageFill(stencil, 0);
        const RasterPoint zero{0, 0};
        std::optional<StencilMapping> mapping(std::in_place, context, straight && !windowed ? zero : shift);
        RasterBrush* callers = DrawContextSetBrush(context, stencilBrush);
        const int opacity = static_cast<int>(context->opacity);
        if (smooth) context->opacity = 255;
        RasterImage window = ImageWindow(image, box);
        const ColorRecord prepared = RasterPrepareColour(image, &context->foreColor);
        const Target target = straight ? Target{windowed ? &window : image, nullptr, &prepared}
                                       : Target{stencil, rowsKept ? &rows : nullptr};
        result = StrokeGeometry(context, target, device, n, width, flags);
        context->opacity = static_cast<uint32_t>(opacity);
        stencilBrush = DrawContextSetBrush(context, callers);
        mapping.reset();
        if (smooth)
            result = RasterStampMaskRows(context, image, box.left, box.bottom, W, H, mask, 0, 0,
                                         &context->foreColor, rowsKept ? &rows : nullptr);
        else if (result && !straight)
            RasterFillStencilRows(context, image, box.left, box.bottom, W, H, stencil, 0, 0,
                                  &context->foreColor, 0, rowsKept ? &rows : nullptr);
    }
    if (rowsKept) StencilRowsFree(&rows);
    RasterImageFree(stencil);
    AlphaMaskFree(mask);
    RasterBrushFree(stencilBrush);
    freeDevice();
    return result;
}

} // namespace

int RasterDrawThickPolyline(DrawContext* context, RasterImage* image, const RasterPoint* points, int n,
                            int width, int flags) {
    return DrawThickPolyline(context, image, points, n, width, flags, true);
}

int RasterDrawThickPolylineMasked(DrawContext* context, RasterImage* image, const RasterPoint* points, int n,
                                  int width, int flags) {
    return DrawThickPolyline(context, image, points, n, width, flags, false);
}
