// The bounding-box device: outlines are stroked by the shared outline emulation, whose
// polygons land here and grow an accumulator instead of being drawn.
#include "udxbounds.h"

#include "udxgdi.h"
#include "udxpath.h"

#include "udxutils/outline.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace {

// Whether the walk of a solid outline surely hands on a shape: a curve, or a straight piece
// between two different points (the closing one included). Whatever its pen, such a piece is
// stroked, whether as a line or as a polygon.
bool StrokesAPiece(const PathNodeType* types, const WorldPoint* points, int count) {
    for (int s = 0; s < count;) {
        int e = s + 1;
        while (e < count && !NodeIsStart(types[e]))
            ++e;
        WorldPoint previous = points[s];
        for (int i = s + 1; i < e; ++i) {
            if (NodeIsControl(types[i])) continue;
            if ((types[i] >= kNodeCurve && i - s >= 3) || points[i].x != previous.x ||
                points[i].y != previous.y)
                return true;
            previous = points[i];
        }
        if ((types[s] & kNodeClose) && (previous.x != points[s].x || previous.y != points[s].y)) return true;
        s = e;
    }
    return false;
}

// Whether the walk of a dashed outline surely hands on a shape: a path with a node to stroke
// to, whose first dash begins on its first piece and ends, with the subpath at the latest, as
// a line (a thin pen) or with round or square ends (a thick one), however short it is.
bool DashesAPiece(const PathNodeType* types, int count, bool thick, int cap) {
    if (thick && cap != 1 && cap != 2) return false;
    for (int i = 1; i < count; ++i)
        if (!NodeIsStart(types[i]) && !NodeIsControl(types[i])) return true;
    return false;
}

// Whether a box holds every shape of an outline's walk: every point of the path (controls
// included, which hold the flattened curves and the dashes) grown by the farthest reach of a
// thick pen's pieces, joins and, where there can be any, caps (round joins, and the ends of
// open subpaths and of dashes under round or square caps: other caps draw nothing); a thin
// pen's lines lie on the path. A thick pen is worked out into `pen`, for the walk that may
// follow.
bool HoldsWholeOutline(const WorldRect& box, const UdxOutline* outline, bool thick, const PathNodeType* types,
                       const WorldPoint* points, int count, std::optional<outline::PenReach>* pen) {
    // Every point grown by a reach lies in the box when the points' hull grown by it does.
    int64_t left = INT64_MAX, right = INT64_MIN, bottom = INT64_MAX, top = INT64_MIN;
    for (int i = 0; i < count; ++i) {
        left = std::min<int64_t>(left, points[i].x), right = std::max<int64_t>(right, points[i].x);
        bottom = std::min<int64_t>(bottom, points[i].y), top = std::max<int64_t>(top, points[i].y);
    }
    auto holds = [&](int64_t reach) {
        return count <= 0 || (left - reach >= box.left && right + reach <= box.right &&
                              bottom - reach >= box.bottom && top + reach <= box.top);
    };
    if (!thick) return holds(0);
    outline::PenReach& made = pen->emplace();
    outline::MakePenMatrices(outline, true, &made.pen);
    const outline::Reaches r = made.reaches = outline::ThickReaches(outline, made.pen);
    const bool drawnEnds = outline->cap == 1 || outline->cap == 2;
    bool caps = outline->join == 1 || (drawnEnds && outline::IsDashed(outline));
    for (int i = 0; i < count && !caps && drawnEnds; ++i)
        caps = (i == 0 || NodeIsStart(types[i])) && !(types[i] & kNodeClose);
    if (r.nib < 0 || r.join < 0 || (caps && r.cap < 0)) return false;
    const int64_t pieces = std::max(r.nib, caps ? r.cap : 0);
    if (!holds(pieces)) return false;
    if (r.join <= pieces) return true;
    // Only the joins may reach further; miters no further than this path's sharpest turn asks.
    int32_t join = r.join;
    if (outline->join == 0) {
        const int32_t miter = outline::MiterReach(made.pen, types, points, count);
        if (miter >= 0 && miter < join) join = miter;
    }
    return holds(std::max<int64_t>(pieces, join));
}

} // namespace

UdxBoundsDevice::UdxBoundsDevice(UdxDevice* reference) : reference_(reference) {
    EmptyBox(&accumulated_);
}

void UdxBoundsDevice::EmptyBox(WorldRect* box) {
    *box = {INT_MAX, INT_MIN, INT_MIN, INT_MAX};
}

void UdxBoundsDevice::Grow(const WorldPoint* points, int count) {
    for (int i = 0; i < count; ++i) {
        accumulated_.left = std::min<int32_t>(accumulated_.left, points[i].x);
        accumulated_.right = std::max<int32_t>(accumulated_.right, points[i].x);
        accumulated_.bottom = std::min<int32_t>(accumulated_.bottom, points[i].y);
        accumulated_.top = std::max<int32_t>(accumulated_.top, points[i].y);
    }
}

int UdxBoundsDevice::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                               const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    const UdxOutline* outline = style ? style->outline : nullptr;
    if (!outline || (outline->flags & kOutlineNone)) {
        if (extent && bounds) {
            const WorldPoint corners[2] = {{bounds->left, bounds->top}, {bounds->right, bounds->bottom}};
            DevicePoint out[2];
            WorldToDevice(2, corners, out);
            *extent = {out[0].x, out[0].y, out[1].x, out[1].y};
        }
        return kUdxOk;
    }
    EmptyBox(&accumulated_);
    // Without a reference device the mapping is the identity and the threshold 8, which is
    // what the test takes when it is given no device: the pen's points need no mapping call.
    const bool thick = UdxOutlineIsThick(reference_ ? this : nullptr, -1, outline) != 0;
    // Started from the held box, the measure passes over the shapes that box holds; an outline
    // that strokes nothing must still answer the empty box.
    std::optional<outline::PenReach> pen;
    if (held_ && !outline->startArrow && !outline->endArrow) {
        if (outline::IsDashed(outline) ? DashesAPiece(types, count, thick, outline->cap)
                                       : StrokesAPiece(types, points, count)) {
            accumulated_ = *held_;
            if (HoldsWholeOutline(*held_, outline, thick, types, points, count, &pen)) {
                if (extent) *extent = accumulated_;
                return kUdxOk;
            }
        }
    }
    if (!work_) work_ = std::make_unique_for_overwrite<POINT[]>(kUdxOutlineWorkPoints);
    if (!UdxMeasureOutline(this, types, points, count, outline, level_, miter_, work_.get(), &accumulated_,
                           thick, pen ? &*pen : nullptr))
        return kUdxFailed;
    if (extent) *extent = accumulated_;
    return kUdxOk;
}

void UdxBoundsDevice::SetHeld(const WorldRect* box) {
    held_.reset();
    if (box && box->left <= box->right && box->bottom <= box->top) held_ = *box;
}

int UdxBoundsDevice::Shape(const UdxStyle* style, int count, const WorldRect* bounds, WorldRect* extent) {
    if (!count) return kUdxNoMemory;
    return PolyCurve(style, count, points_.data(), types_.data(), bounds, extent);
}

int UdxBoundsDevice::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                               int angle, const WorldRect* bounds, WorldRect* extent) {
    EmptyBox(&accumulated_);
    const int capacity = radius > 0 ? kUdxRoundRectNodes : kUdxSquareRectNodes;
    points_.resize(capacity);
    types_.resize(capacity);
    const int n =
        UdxRectangleToPath(cx, cy, width, height, radius, angle, capacity, points_.data(), types_.data());
    return Shape(style, n, bounds, extent);
}

int UdxBoundsDevice::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end,
                             int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    EmptyBox(&accumulated_);
    const int capacity = pie ? kUdxPieEllipseNodes : kUdxEllipseNodes;
    points_.resize(capacity);
    types_.resize(capacity);
    const int n = UdxEllipseToPath(cx, cy, width, height, 0, 0, start, end, 1, pie, angle, capacity,
                                   points_.data(), types_.data());
    return Shape(style, n, bounds, extent);
}

int UdxBoundsDevice::FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord*) {
    Grow(points, count);
    return kUdxOk;
}

int UdxBoundsDevice::PolylineSolid(const WorldPoint* points, int count, const ColorRecord*) {
    Grow(points, count);
    return kUdxOk;
}

int UdxBoundsDevice::StrokePathSolid(const WorldPoint* points, const PathNodeType*, int count,
                                     const ColorRecord*) {
    Grow(points, count);
    return kUdxOk;
}

void UdxBoundsDevice::WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) {
    if (reference_) return reference_->WorldToDevice(count, in, out);
    for (int i = 0; i < count; ++i)
        out[i] = in[i];
}

void UdxBoundsDevice::DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) {
    if (reference_) return reference_->DeviceToWorld(count, in, out);
    for (int i = 0; i < count; ++i)
        out[i] = in[i];
}

int UdxBoundsDevice::GetCurveTextThreshold() {
    return reference_ ? reference_->GetCurveTextThreshold() : 8;
}

int UdxBoundsDevice::OutlinedBoxExtent(const UdxOutline* outline, const WorldRect* box, WorldRect* extent) {
    WorldRect grown = *box;
    if (outline) {
        const int32_t reach = OutlineReach(outline);
        const int32_t half = (reach + (reach & 1)) / 2;
        grown = {box->left - half, box->top + half, box->right + half, box->bottom - half};
    }
    const WorldPoint corners[2] = {{grown.left, grown.top}, {grown.right, grown.bottom}};
    DevicePoint out[2];
    WorldToDevice(2, corners, out);
    *extent = {out[0].x, out[0].y, out[1].x, out[1].y};
    return kUdxOk;
}

int UdxBoundsDevice::TransformedBoxExtent(UdxWord, UdxWord, const WorldRect* box, const TransfoMatrix* matrix,
                                          WorldRect* extent) {
    if (!extent) return kUdxFailed;
    POINT corners[4] = {
        {box->left, box->top}, {box->right, box->top}, {box->right, box->bottom}, {box->left, box->bottom}};
    TransfoApply(corners, matrix, 4);
    WorldRect mapped;
    PathBounds(corners, 4, &mapped);
    const WorldPoint ends[2] = {{mapped.left, mapped.top}, {mapped.right, mapped.bottom}};
    DevicePoint out[2];
    WorldToDevice(2, ends, out);
    *extent = {out[0].x, out[0].y, out[1].x, out[1].y};
    return kUdxOk;
}

int BoxIsZero(const WorldRect* box) {
    return box->left == 0 && box->top == 0 && box->right == 0 && box->bottom == 0;
}
