// The raster operation entry: both rectangles clipped against their images (kept
// proportional when their sizes differ), the operands worked out, and the clipped pair handed to
// one operation family; the automatic choice of operation; combining two clip regions.
#include "rasterop.h"
#include "scan.h"

#include <algorithm>
#include <memory>

namespace {

struct OpEntry {
    RasterOpFamily family;
    int flags; // operand bits beyond the destination region
};

// By RasterOpCode - 1; codes 14-16 are handled apart.
constexpr OpEntry kOperations[17] = {
    {RasterOpCopy, 0},
    {RasterOpAnd, 0},
    {RasterOpOr, 0},
    {RasterOpXor, 0},
    {RasterOpAndNot, 0},
    {RasterOpNot, 0},
    {RasterOpCopyMasked, OPF_DST_MASK},
    {RasterOpCopyRegion, OPF_SRC_REGION},
    {RasterOpCopyRegion, OPF_SRC_REGION | OPF_DST_MASK},
    {RasterOpBlendMasked, OPF_SRC_MASK},
    {RasterOpBlendMasked, OPF_SRC_MASK | OPF_SRC_REGION},
    {RasterOpBlendMasked, OPF_SRC_MASK | OPF_DST_MASK},
    {RasterOpBlendMasked, OPF_SRC_MASK | OPF_SRC_REGION | OPF_DST_MASK},
    {nullptr, 0},
    {nullptr, 0},
    {nullptr, 0},
    {RasterOpNot, 0},
};

int Trunc(double v) {
    return static_cast<int>(v);
}

RasterRect Bounds(const RasterImage* image) {
    RasterRect r;
    RasterRectOfImage(&r, image);
    return r;
}

} // namespace

int RasterClipRects(const RasterRect* destinationBounds, int dx, int dy, int w, int h,
                    const RasterRect* sourceBounds, int sx, int sy, RasterRect* sourceOut,
                    RasterRect* destinationOut) {
    RasterRect d, s, clipped;
    RasterRectSet(&d, dx, dy + h - 1, dx + w - 1, dy);
    RasterRectSet(&s, sx, sy + h - 1, sx + w - 1, sy);
    if (!RasterRectIntersect(&clipped, &d, destinationBounds)) return 0;
    if (clipped.left != d.left) s.left += clipped.left - d.left;
    if (clipped.bottom != d.bottom) s.bottom += clipped.bottom - d.bottom;
    d = clipped;
    if (!RasterRectIntersect(&clipped, &s, sourceBounds)) return 0;
    if (clipped.left != s.left) d.left += clipped.left - s.left;
    if (clipped.bottom != s.bottom) d.bottom += clipped.bottom - s.bottom;
    s = clipped;
    const int width = std::min(d.right - d.left, s.right - s.left) + 1;
    const int height = std::min(d.top - d.bottom, s.top - s.bottom) + 1;
    d.right = d.left + width - 1;
    s.right = s.left + width - 1;
    d.top = d.bottom + height - 1;
    s.top = s.bottom + height - 1;
    *sourceOut = s;
    *destinationOut = d;
    return width > 0 && height > 0;
}

int RasterClipRectsScaled(const RasterImage* destination, int dx, int dy, int dw, int dh,
                          const RasterImage* source, int sx, int sy, int sw, int sh, RasterRect* sourceOut,
                          RasterRect* destinationOut) {
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1) return 0;
    const double rx = static_cast<double>(sw) / dw, ry = static_cast<double>(sh) / dh;
    RasterRect d, s, clipped;
    RasterRectSet(&d, dx, dy + dh - 1, dx + dw - 1, dy);
    RasterRectSet(&s, sx, sy + sh - 1, sx + sw - 1, sy);
    const RasterRect db = Bounds(destination), sb = Bounds(source);
    if (!RasterRectIntersect(&clipped, &d, &db)) return 0;
    if (clipped.left != d.left) {
        const int t = Trunc(-d.left * rx);
        s.left += t, sw -= t, dw += d.left;
    }
    if (clipped.bottom != d.bottom) {
        const int t = Trunc(-d.bottom * ry);
        s.bottom += t, sh -= t, dh += d.bottom;
    }
    if (clipped.right != d.right) {
        const int e = d.right - clipped.right;
        sw -= Trunc(e * rx), dw -= e;
    }
    if (clipped.top != d.top) {
        const int e = d.top - clipped.top;
        sh -= Trunc(e * ry), dh -= e;
    }
    d = clipped;
    RasterRect sFull = s;
    sFull.right = s.left + sw - 1;
    sFull.top = s.bottom + sh - 1;
    if (!RasterRectIntersect(&clipped, &sFull, &sb)) return 0;
    s = sFull;
    if (clipped.left != s.left) {
        const int t = Trunc(-s.left / rx);
        d.left += t, dw -= t, sw += s.left;
    }
    if (clipped.bottom != s.bottom) {
        const int t = Trunc(-s.bottom / ry);
        d.bottom += t, dh -= t, sh += s.bottom;
    }
    if (clipped.right != s.right) {
        const int e = s.right - clipped.right;
        sw -= e;
        const int t = Trunc(e / rx);
        d.right -= t, dw -= t;
    }
    if (clipped.top != s.top) {
        const int e = s.top - clipped.top;
        sh -= e;
        const int t = Trunc(e / ry);
        d.top -= t, dh -= t;
    }
    s = clipped;
    s.right = s.left + sw - 1;
    s.top = s.bottom + sh - 1;
    d.right = d.left + dw - 1;
    d.top = d.bottom + dh - 1;
    *sourceOut = s;
    *destinationOut = d;
    return !RasterRectIsEmpty(&s) && !RasterRectIsEmpty(&d);
}

int RasterClipOperands(const RasterImage* destination, int dx, int dy, int dw, int dh,
                       RasterRect* destinationOut, const RasterImage* source, int sx, int sy, int sw, int sh,
                       RasterRect* sourceOut) {
    if (dw != sw || dh != sh)
        return RasterClipRectsScaled(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, sourceOut,
                                     destinationOut);
    if (dw < 1 || dh < 1) return 0;
    const RasterRect db = Bounds(destination), sb = Bounds(source);
    return RasterClipRects(&db, dx, dy, dw, dh, &sb, sx, sy, sourceOut, destinationOut);
}

int RasterOperation(DrawContext* context, RasterImage* destination, int dx, int dy, int dw, int dh,
                    RasterImage* source, int sx, int sy, int sw, int sh, int op) {
    if (op == ROP_INVERT || op == ROP_MIRROR_V || op == ROP_MIRROR_H) {
        source = destination;
        sx = dx, sy = dy, sw = dw, sh = dh;
    }
    if (!destination || !source || !destination->pixels || !source->pixels) return 0;
    RasterRect dr, sr;
    if (!RasterClipOperands(destination, dx, dy, dw, dh, &dr, source, sx, sy, sw, sh, &sr)) return 0;
    const int flags = ClipRegionHasData(destination->region) ? OPF_DST_REGION : 0;
    switch (op) {
    case ROP_AUTO:
        return RasterOperationAuto(context, destination, &dr, source, &sr);
    case ROP_MIRROR_V:
        return RasterOpMirrorV(context, destination, &dr);
    case ROP_MIRROR_H:
        return RasterOpMirrorH(context, destination, &dr);
    default:
        if (op < ROP_COPY || op > ROP_NOT) return 0;
        const OpEntry& entry = kOperations[op - 1];
        return entry.family(context, destination, &dr, source, &sr, flags | entry.flags);
    }
}

int RasterOperationAuto(DrawContext* context, RasterImage* destination, const RasterRect* destinationRect,
                        RasterImage* source, const RasterRect* sourceRect) {
    if (!destination || !source) return 0;
    int flags = 0;
    if (ClipRegionHasData(destination->region)) flags |= OPF_DST_REGION;
    if (ClipRegionHasData(source->region)) flags |= OPF_SRC_REGION;
    if (destination->mask) flags |= OPF_DST_MASK;
    if (source->mask) flags |= OPF_SRC_MASK;
    if (source->mask)
        return RasterOpBlendMasked(context, destination, destinationRect, source, sourceRect, flags);
    if (flags & OPF_SRC_REGION)
        return RasterOpCopyRegion(context, destination, destinationRect, source, sourceRect, flags);
    if (destination->mask)
        return RasterOpCopyMasked(context, destination, destinationRect, source, sourceRect, flags);
    return RasterOpCopy(context, destination, destinationRect, source, sourceRect, flags);
}

bool ClipRegionCombine(ClipRegion* target, int x, int y, int width, int height, const ClipRegion* source,
                       int sx, int sy, int op) {
    if (!target || !source) return false;
    struct ImageFree {
        void operator()(RasterImage* i) const { RasterImageFree(i); }
    };
    struct RegionFree {
        void operator()(ClipRegion* r) const { ClipRegionFree(r); }
    };
    std::unique_ptr<RasterImage, ImageFree> targetBits(ClipRegionToBits(target));
    std::unique_ptr<RasterImage, ImageFree> sourceBits(ClipRegionToBits(source));
    if (!targetBits || !sourceBits) return false;
    DrawContext* context = DrawContextCreate();
    if (!context) return false;
    const int done = RasterOperation(context, targetBits.get(), x, y, width, height, sourceBits.get(), sx, sy,
                                     width, height, op);
    DrawContextFree(context);
    if (!done) return false;
    std::unique_ptr<ClipRegion, RegionFree> rebuilt(ClipRegionFromBits(targetBits.get()));
    if (!rebuilt) return false;
    std::swap(target->data, rebuilt->data);
    std::swap(target->dataBytes, rebuilt->dataBytes);
    return true;
}
