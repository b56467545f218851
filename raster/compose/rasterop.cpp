// The raster operation entry: both rectangles clipped against their images (kept
// proportional when their sizes differ), the operands worked out, and the clipped pair handed to
// one operation family; the automatic choice of operation; combining two clip regions.
#include "rasterop.h"
#include "scan.h"

#include <algorithm>
#include <memory>

namespace {

// One row of the dispatch table. The flags follow from the code alone, not from what the images
// carry; RasterOperation adds the destination region bit at run time. Code 9, for example, reads
// entry 8 and gives OPF_SRC_REGION | OPF_DST_MASK = 10, or 11 when the destination has region
// data.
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

// The clipping is worked out in 64 bits: corners and sizes come from callers (and files) and may
// lie anywhere in the 32-bit range, where their sums do not fit.
struct Box {
    // Corners are inclusive and y runs upwards, so a box holds pixels only when left <= right and
    // bottom <= top.
    int64_t left, top, right, bottom;
};

// (x, y) is the bottom left corner. x = 5 with w = 10 covers 5 to 14; a width of 0 gives right =
// left - 1, which Intersect takes as empty.
Box BoxOf(int64_t x, int64_t y, int64_t w, int64_t h) {
    return {x, y + h - 1, x + w - 1, y};
}

// Writes the overlap even when it returns false, and reads a again after writing, so out must not
// be the same object as a; callers pass a separate box.
bool Intersect(Box* out, const Box& a, const RasterRect& b) {
    *out = {std::max<int64_t>(a.left, b.left), std::min<int64_t>(a.top, b.top),
            std::min<int64_t>(a.right, b.right), std::max<int64_t>(a.bottom, b.bottom)};
    return a.left <= a.right && a.bottom <= a.top && b.left <= b.right && b.bottom <= b.top &&
           out->left <= out->right && out->bottom <= out->top;
}

// Saturates instead of wrapping: a coordinate just above INT32_MAX stays at INT32_MAX and does not
// turn negative.
int32_t Narrow(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

RasterRect Narrow(const Box& b) {
    RasterRect r;
    RasterRectSet(&r, Narrow(b.left), Narrow(b.top), Narrow(b.right), Narrow(b.bottom));
    return r;
}

// Rounds toward zero, so a scaled cut never exceeds its exact share. The clamp keeps the
// conversion to an integer defined for very large products.
int64_t Trunc(double v) {
    // The ratios are at most 2^31, the distances below 2^33: the product fits.
    return static_cast<int64_t>(std::clamp(v, -0x1p62, 0x1p62));
}

RasterRect Bounds(const RasterImage* image) {
    RasterRect r;
    RasterRectOfImage(&r, image);
    return r;
}

} // namespace

// Clips a pair of equal size without scaling. The outputs stay untouched when either intersection
// fails, but are written when only the final size test fails.
int RasterClipRects(const RasterRect* destinationBounds, int dx, int dy, int w, int h,
                    const RasterRect* sourceBounds, int sx, int sy, RasterRect* sourceOut,
                    RasterRect* destinationOut) {
    Box d = BoxOf(dx, dy, w, h), s = BoxOf(sx, sy, w, h), clipped;
    if (!Intersect(&clipped, d, *destinationBounds)) return 0;
    // Only the left and bottom cuts move the source; cuts at the right and top are settled by the
    // common size below. With dx = -3, w = 10, sx = 0 and a source 5 wide, the destination becomes
    // 0 to 6 and the source starts at 3, is clipped to 3 to 4, and both end up 2 wide.
    s.left += clipped.left - d.left;
    s.bottom += clipped.bottom - d.bottom;
    d = clipped;
    if (!Intersect(&clipped, s, *sourceBounds)) return 0;
    // This shift can carry d.left past d.right when the two images cut opposite ends; the width
    // then drops to 0 or less and the last line returns 0.
    d.left += clipped.left - s.left;
    d.bottom += clipped.bottom - s.bottom;
    s = clipped;
    const int64_t width = std::min(d.right - d.left, s.right - s.left) + 1;
    const int64_t height = std::min(d.top - d.bottom, s.top - s.bottom) + 1;
    d.right = d.left + width - 1;
    s.right = s.left + width - 1;
    d.top = d.bottom + height - 1;
    s.top = s.bottom + height - 1;
    *sourceOut = Narrow(s);
    *destinationOut = Narrow(d);
    return width > 0 && height > 0;
}

// Clips against the destination first and carries each cut over to the source by the ratio, then
// does the reverse. The sizes dw, dh, sw and sh are kept as running counts, and the final corners
// are rebuilt from them.
int RasterClipRectsScaled(const RasterImage* destination, int dx, int dy, int dw_, int dh_,
                          const RasterImage* source, int sx, int sy, int sw_, int sh_, RasterRect* sourceOut,
                          RasterRect* destinationOut) {
    // The sizes are divisors in both directions, so zero must be turned away before the ratios are
    // formed.
    if (dw_ < 1 || dh_ < 1 || sw_ < 1 || sh_ < 1) return 0;
    int64_t dw = dw_, dh = dh_, sw = sw_, sh = sh_;
    // Source pixels per destination pixel, fixed from the unclipped sizes so that every later cut
    // uses the same scale.
    const double rx = static_cast<double>(sw) / dw, ry = static_cast<double>(sh) / dh;
    Box d = BoxOf(dx, dy, dw, dh), s = BoxOf(sx, sy, sw, sh), clipped;
    const RasterRect db = Bounds(destination), sb = Bounds(source);
    if (!Intersect(&clipped, d, db)) return 0;
    // The cut is counted from 0, which relies on image bounds starting at 0. With dx = -5, dw = 20
    // and sw = 10, rx is 0.5 and t is 2 (from 2.5): the source starts 2 further on with 8 left,
    // the destination keeps 15.
    if (clipped.left != d.left) {
        const int64_t t = Trunc(static_cast<double>(-d.left) * rx);
        s.left += t, sw -= t, dw += d.left;
    }
    if (clipped.bottom != d.bottom) {
        const int64_t t = Trunc(static_cast<double>(-d.bottom) * ry);
        s.bottom += t, sh -= t, dh += d.bottom;
    }
    // With dx = 90, dw = 20, sw = 10 and an image 100 wide, e is 10, leaving 10 destination
    // columns and 5 source columns.
    if (clipped.right != d.right) {
        const int64_t e = d.right - clipped.right;
        sw -= Trunc(static_cast<double>(e) * rx), dw -= e;
    }
    if (clipped.top != d.top) {
        const int64_t e = d.top - clipped.top;
        sh -= Trunc(static_cast<double>(e) * ry), dh -= e;
    }
    // d must keep its unclipped corners until here, because the four tests above measure their
    // cuts against them.
    d = clipped;
    // s.right and s.top still belong to the unclipped source, so the box is rebuilt from the
    // reduced sizes before it is tested.
    Box sFull = s;
    sFull.right = s.left + sw - 1;
    sFull.top = s.bottom + sh - 1;
    if (!Intersect(&clipped, sFull, sb)) return 0;
    s = sFull;
    // The reverse direction divides by the ratio: with sx = -3, sw = 10 and dw = 20, t is 3 / 0.5
    // = 6, so the destination starts 6 further on with 14 columns for 7 source columns.
    if (clipped.left != s.left) {
        const int64_t t = Trunc(static_cast<double>(-s.left) / rx);
        d.left += t, dw -= t, sw += s.left;
    }
    if (clipped.bottom != s.bottom) {
        const int64_t t = Trunc(static_cast<double>(-s.bottom) / ry);
        d.bottom += t, dh -= t, sh += s.bottom;
    }
    if (clipped.right != s.right) {
        const int64_t e = s.right - clipped.right;
        sw -= e;
        const int64_t t = Trunc(static_cast<double>(e) / rx);
        d.right -= t, dw -= t;
    }
    if (clipped.top != s.top) {
        const int64_t e = s.top - clipped.top;
        sh -= e;
        const int64_t t = Trunc(static_cast<double>(e) / ry);
        d.top -= t, dh -= t;
    }
    s = clipped;
    // The far corners come from the running counts, which carry the cuts of both passes; the
    // intersection alone knows only those of the source.
    s.right = s.left + sw - 1;
    s.top = s.bottom + sh - 1;
    d.right = d.left + dw - 1;
    d.top = d.bottom + dh - 1;
    // Whatever is left lies within both images, or is empty.
    const bool empty = s.left > s.right || s.bottom > s.top || d.left > d.right || d.bottom > d.top;
    *sourceOut = Narrow(s);
    *destinationOut = Narrow(d);
    return !empty;
}

// The destination output comes before the source here, while both clip functions take sourceOut
// first. The types are the same, so the compiler does not catch a swap.
int RasterClipOperands(const RasterImage* destination, int dx, int dy, int dw, int dh,
                       RasterRect* destinationOut, const RasterImage* source, int sx, int sy, int sw, int sh,
                       RasterRect* sourceOut) {
    // Equal sizes take the integer path and keep an exact pixel to pixel match; only differing
    // sizes go through the rounded ratios.
    if (dw != sw || dh != sh)
        return RasterClipRectsScaled(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, sourceOut,
                                     destinationOut);
    if (dw < 1 || dh < 1) return 0;
    const RasterRect db = Bounds(destination), sb = Bounds(source);
    return RasterClipRects(&db, dx, dy, dw, dh, &sb, sx, sy, sourceOut, destinationOut);
}

int RasterOperation(DrawContext* context, RasterImage* destination, int dx, int dy, int dw, int dh,
                    RasterImage* source, int sx, int sy, int sw, int sh, RasterOpCode op) {
    // These codes work on the destination alone, so the caller's source may be null. ROP_INVERT
    // and ROP_NOT share RasterOpNot and differ here: ROP_NOT keeps the caller's source.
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
        // The range test guards the table index. Codes 14 to 16 have already returned above, so
        // their null families are never called.
        if (op < ROP_COPY || op > ROP_NOT) return 0;
        const OpEntry& entry = kOperations[op - 1];
        return entry.family(context, destination, &dr, source, &sr, flags | entry.flags);
    }
}

// Expects rectangles that are already clipped. The flags report all that the images carry, while
// the family is picked by the first match: source mask, source region, destination mask, plain
// copy. A source with both mask and region is therefore blended with both bits set.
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

// Turns both regions into bit images, runs the operation on those and builds a new region from the
// result. The target changes only after every step has succeeded; rectangles that clip to nothing
// also return false.
bool ClipRegionCombine(ClipRegion* target, int x, int y, int width, int height, const ClipRegion* source,
                       int sx, int sy, int op) {
    if (!target || !source) return false;
    struct RegionFree {
        void operator()(ClipRegion* r) const { ClipRegionFree(r); }
    };
    RasterImagePtr targetBits(ClipRegionToBits(target));
    RasterImagePtr sourceBits(ClipRegionToBits(source));
    if (!targetBits || !sourceBits) return false;
    DrawContext* context = DrawContextCreate();
    if (!context) return false;
    const int done = RasterOperation(context, targetBits.get(), x, y, width, height, sourceBits.get(), sx, sy,
                                     width, height, static_cast<RasterOpCode>(op));
    // Freed before the result is tested, so the failure path releases it too.
    DrawContextFree(context);
    if (!done) return false;
    std::unique_ptr<ClipRegion, RegionFree> rebuilt(ClipRegionFromBits(targetBits.get()));
    if (!rebuilt) return false;
    // Swapping hands the target its new contents and leaves the old ones in rebuilt, which frees
    // them on return. The target object keeps its address. The fields must move together, since
    // the data, row starts and box describe one region.
    std::swap(target->data, rebuilt->data);
    std::swap(target->dataBytes, rebuilt->dataBytes);
    std::swap(target->rowStarts, rebuilt->rowStarts);
    std::swap(target->indexed, rebuilt->indexed);
    std::swap(target->boxLeft, rebuilt->boxLeft);
    std::swap(target->boxBottom, rebuilt->boxBottom);
    std::swap(target->boxRight, rebuilt->boxRight);
    std::swap(target->boxTop, rebuilt->boxTop);
    return true;
}
