// Outlines on a device context (thin: polylines with a solid pen; thick: filled polygons), or
// into a polygon sink without one; and the same walk emitted as a device's solid operations.
#include "outline.h"

#include "clrcms.h"
#include "palmain.h"
#include "udxpath.h"
#include "walctl.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Turns an outlined path into drawing by handing it to outline::Walk together with an Output that
// receives the resulting shapes. GdiRenderOutline measures the pen, settles thin or thick, and
// brackets the walk with GdiOutput's Begin and End, so that GDI objects are in place first and
// gathered polygons are flushed before the old objects return. RenderOutlineOn serves a UdxDevice
// through DeviceOutput, which has no such setup, and lets the device stroke a plain thin line in
// one call instead. Both thickness tests measure the nib that PenPoints builds.
bool OutlineAbsent(const UdxOutline* outline) {
    return !outline || (outline->flags & 7) == 1;
}

// The pen's three points: origin, the nib's width across and along, in world units (the width
// across held to the 32-bit range: width times aspect can pass it).
void PenPoints(const UdxOutline* outline, double aspectWidth, POINT out[3]) {
    out[0] = {0, 0};
    out[1] = {static_cast<LONG>(std::clamp(aspectWidth, -2147483648.0, 2147483647.0)), 0};
    out[2] = {0, outline->width};
    // The origin is transformed too, and callers measure from out[0], so a shift in the matrix
    // cancels out of the distances.
    if (outline->flags & kOutlineFollowsMatrix) TransfoApply(out, &outline->matrix, 3);
}

double Distance(POINT a, POINT b) {
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// The sign of Distance(a, b) - t, as the root itself answers. Where the squares lie apart by
// more than 2^-30 of t * t, rounding (an ulp or so each, hypot's included) cannot cross t, so
// only lengths within a hair of t take the root.
int DistanceAgainst(POINT a, POINT b, double t) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    // For a zero or negative t the squares lose the sign, so the root is compared directly: with t
    // = -5 and points 3 apart, 9 against 25 would answer -1 although 3 is greater than -5.
    if (t > 0) {
        const double squared = dx * dx + dy * dy, tt = t * t;
        if (squared > tt * (1 + 0x1p-30)) return 1;
        if (squared < tt * (1 - 0x1p-30)) return -1;
    }
    const double d = std::hypot(dx, dy);
    return d > t ? 1 : d < t ? -1 : 0;
}

// Whether two points lie less than (dx, dy) apart on each axis.
bool Within(POINT a, POINT b, int64_t dx, int64_t dy) {
    // Widened before subtracting, since the difference of two 32-bit coordinates can overflow a
    // LONG. The comparison is strict, so a limit of 1 asks for equal coordinates.
    return std::llabs(int64_t{a.x} - b.x) < dx && std::llabs(int64_t{a.y} - b.y) < dy;
}

// Draws the walk on a context, or passes shapes on to the sink when the context is null, in which
// case Begin and End do nothing. With a context Begin must come before the walk and End after it:
// End paints the polygons still gathered and puts the caller's pen, brush and fill mode back.
class GdiOutput : public outline::Output {
  public:
    GdiOutput(CgiContext* context, UdxGdiDesc* desc, int level, GdiPolygonSink sink, void* sinkDesc)
        : context_(context), desc_(desc), level_(level), sink_(sink), sinkDesc_(sinkDesc) {}

    void Begin(const UdxOutline* outline, int32_t penSize, bool thick) {
        if (!context_) return;
        HDC dc = context_->dc;
        const auto* palette = static_cast<const PaletteContext*>(desc_->palette);
        colour_ = ClrToDeviceColorRef(palette, dc, &outline->colour, desc_->colourMode == 2);
        brush_ = ClrCreateBrush(palette, dc, &outline->colour, desc_->colourMode);
        // A mapping that mirrors x gives a negative width, hence the absolute value.
        const int width = std::abs(CgiWorldToDeviceDX(context_, penSize));
        if (!thick) pen_ = CreatePen(PS_SOLID, width, colour_);
        if (!thick && width > 1 && GdiTechnology(context_) != DT_METAFILE) {
            // Dashes end as the outline's caps say, as the thick method draws them: the round
            // ends of a plain pen would reach half a pen width into every gap.
            const LOGBRUSH solid{BS_SOLID, colour_, 0};
            const DWORD cap = outline->cap == 1   ? PS_ENDCAP_ROUND
                              : outline->cap == 2 ? PS_ENDCAP_SQUARE
                                                  : PS_ENDCAP_FLAT;
            dashPen_ = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | cap | PS_JOIN_ROUND, static_cast<DWORD>(width),
                                    &solid, 0, nullptr);
        }
        // The first selection hands back the caller's pen for End to restore, so it has to come
        // before any pen of this object goes in.
        oldPen_ = static_cast<HPEN>(SelectObject(dc, GetStockObject(NULL_PEN)));
        oldBrush_ = static_cast<HBRUSH>(SelectObject(dc, brush_ ? brush_ : GetStockObject(NULL_BRUSH)));
        // Thick pieces overlap where they join, and the winding rule keeps those overlaps filled;
        // thin outlines keep the descriptor's own mode.
        oldFill_ = SetPolyFillMode(dc, thick ? WINDING : desc_->polyFillMode);
        // This does not touch current_, so the first UsePen selects its pen whatever the DC holds.
        if (!thick && pen_) SelectObject(dc, pen_), penIn_ = true;
        metafile_ = GdiTechnology(context_) == DT_METAFILE;
        thick_ = thick;
        if (!metafile_) {
            POINT exponents{};
            if (Escape(dc, GETSCALINGFACTOR, 0, nullptr, &exponents) > 0) {
                // The escape reports powers of two: an exponent of 2 makes a cell of 4 device
                // units. Where it is not supported the cell stays 1 by 1.
                cellX_ = 1 << std::clamp<LONG>(exponents.x, 0, 16);
                cellY_ = 1 << std::clamp<LONG>(exponents.y, 0, 16);
            }
        }
    }

    void End() {
        if (!context_) return;
        // Gathered polygons need the brush and fill mode of Begin, so they are painted before
        // anything is restored. The old pen and brush go back before the deletions because GDI
        // does not delete a pen or brush that is still selected.
        Flush();
        HDC dc = context_->dc;
        SelectObject(dc, oldPen_);
        SelectObject(dc, oldBrush_);
        SetPolyFillMode(dc, oldFill_);
        if (pen_) DeleteObject(pen_);
        if (dashPen_) DeleteObject(dashPen_);
        if (hairline_) DeleteObject(hairline_);
        if (brush_) DeleteObject(brush_);
    }

    void Polyline(const POINT* points, int count) override {
        if (!context_) return sink_(points, count, sinkDesc_);
        UsePen(pen_);
        GdiPolyline(context_, points, count);
    }

    void Dash(const POINT* points, int count) override {
        if (!context_) return sink_(points, count, sinkDesc_);
        if (!metafile_) {
            POINT device[kGdiSubpathPoints];
            const int n = std::min(count, kGdiSubpathPoints);
            CgiWorldToDevice(context_, points, device, n);
            // A dash whose points all fall in one cell around its first point becomes a single
            // pixel, since a line with no length on the device may paint nothing. With a 1 by 1
            // cell the device points must coincide.
            bool tiny = true;
            for (int i = 1; i < n && tiny; ++i)
                tiny = Within(device[i], device[0], cellX_, cellY_);
            if (tiny) {
                CgiSetPixel(context_, points[0].x, points[0].y, colour_);
                return;
            }
        }
        // There is no dash pen for widths up to 1, for metafiles or when its creation failed; the
        // plain pen then draws the dash.
        UsePen(dashPen_ ? dashPen_ : pen_);
        GdiPolyline(context_, points, count);
    }

    // The polygons of a thick outline are one colour under the winding rule: gathered, turned
    // the same way round, they go to GDI together and paint their union.
    void Polygon(const POINT* points, int count) override {
        if (!context_) return sink_(points, count, sinkDesc_);
        // Only thick polygons that fit the buffer are gathered. The others are painted at once,
        // ahead of any still waiting in it.
        if (!thick_ || count > kGatherPoints) {
            UsePen(nullptr);
            GdiFillPolygons(desc_, points, nullptr, 1, count);
            return;
        }
        // Flushing first makes room: with 990 points gathered, 20 more would pass 1000, so the 990
        // are painted and the 20 start a new batch. The test above has already held count to the
        // size of the empty buffer.
        if (gatheredPoints_ + count > kGatherPoints || gatheredPolygons_ == kGatherPolygons) Flush();
        // Twice the signed area, whose sign tells the direction. The square (0,0), (10,0),
        // (10,10), (0,10) gives 200 and is copied as it stands; listed backwards it gives -200 and
        // is reversed. Without this, two overlapping pieces of opposite direction would cancel to
        // a winding number of 0 and leave a hole. Doubles keep the products from overflowing.
        double area = 0;
        for (int i = 0; i < count; ++i) {
            const POINT a = points[i], b = points[(i + 1) % count];
            area += double(a.x) * b.y - double(b.x) * a.y;
        }
        POINT* to = gathered_ + gatheredPoints_;
        if (area < 0)
            std::reverse_copy(points, points + count, to);
        else
            std::copy(points, points + count, to);
        gatheredPoints_ += count;
        counts_[gatheredPolygons_++] = count;
    }

    // Paints the gathered polygons in one call with the null pen, so their edges get no stroke,
    // and empties the buffer. It is called when the buffer is full and from End; with nothing
    // gathered it leaves the DC alone.
    void Flush() {
        if (gatheredPolygons_ == 0) return;
        UsePen(nullptr);
        GdiFillPolygons(desc_, gathered_, counts_, gatheredPolygons_, gatheredPoints_);
        gatheredPoints_ = gatheredPolygons_ = 0;
    }

    void Hairline(const POINT* points, int count) override {
        if (!context_) return sink_(points, count, sinkDesc_);
        // Made at the first hairline and kept until End. GDI draws a pen of width 0 one pixel wide
        // under any mapping.
        if (!hairline_) hairline_ = CreatePen(PS_SOLID, 0, colour_);
        UsePen(hairline_);
        GdiPolyline(context_, points, count);
    }

    int Flatten(const POINT controls[4], POINT* out) override {
        if (!flatten_) flatten_.emplace(context_, level_);
        return (*flatten_)(controls, out);
    }

    bool ArrowTooSmall(int32_t t) override {
        if (!context_ || metafile_) return t < 8;
        POINT p[2] = {{0, 0}, {t, t}};
        // The arrow's size is mapped to the device and counts as too small when either axis comes
        // out below 2 units: a result of (1, 5) fails on x. INT64_MAX takes the other axis out of
        // each test. Without device pixels to go by, the limit is 8 world units.
        CgiWorldToDevice(context_, p, p, 2);
        return Within(p[1], p[0], 2, INT64_MAX) || Within(p[1], p[0], INT64_MAX, 2);
    }

    // A metafile and a sink keep every shape; a context shows what meets its clip box.
    bool Shows(const WorldRect& box) override {
        if (!context_ || metafile_) return true;
        RECT r;
        CgiWorldToDeviceRect(context_, &box, &r);
        // The mapping may flip an axis, so the edges are put in order first. A RECT leaves out its
        // right and bottom edges; the extra unit gives a flat box, such as that of a horizontal
        // line, an area to be tested.
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        ++r.right, ++r.bottom;
        return RectVisible(context_->dc, &r) != 0;
    }

  private:
    // Selects a pen only when it differs from the last one chosen here; null stands for the null
    // pen. Pen changes during a walk should go through this method, or current_ no longer tells
    // what the DC holds.
    void UsePen(HPEN pen) {
        HGDIOBJ wanted = pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN);
        if (wanted == current_) return;
        SelectObject(context_->dc, wanted);
        current_ = wanted;
        penIn_ = pen != nullptr;
    }

    CgiContext* context_;
    UdxGdiDesc* desc_;
    int level_;
    std::optional<GdiBezierFlattener> flatten_; // made at the first curve
    GdiPolygonSink sink_;
    void* sinkDesc_;
    COLORREF colour_ = 0;
    HPEN pen_ = nullptr, dashPen_ = nullptr, hairline_ = nullptr, oldPen_ = nullptr;
    HBRUSH brush_ = nullptr, oldBrush_ = nullptr;
    HGDIOBJ current_ = nullptr;
    int oldFill_ = ALTERNATE;
    bool penIn_ = false;
    bool metafile_ = false;
    bool thick_ = false;
    static constexpr int kGatherPoints = 1000, kGatherPolygons = 100;
    POINT gathered_[kGatherPoints];
    int32_t counts_[kGatherPolygons + 1];
    int gatheredPoints_ = 0, gatheredPolygons_ = 0;
    // Device units within which a dash collapses to one pixel; Begin enlarges them where the
    // driver scales its output.
    int cellX_ = 1, cellY_ = 1;
};

// Sends the walk to a UdxDevice as solid lines and polygons. Nothing is gathered or selected, so
// it needs no closing call; Dash and Hairline are left to the base class.
class DeviceOutput : public outline::Output {
  public:
    // `grown`: the box a measuring device has grown so far, or null.
    DeviceOutput(UdxDevice* device, const ColorRecord* colour, int level, bool measures,
                 const WorldRect* grown)
        : device_(device), colour_(colour), level_(level), measures_(measures), grown_(grown) {}
    void Polyline(const POINT* points, int count) override { device_->PolylineSolid(points, count, colour_); }
    void Polygon(const POINT* points, int count) override {
        device_->FillPolygonSolid(points, count, colour_);
    }
    int Flatten(const POINT controls[4], POINT* out) override {
        // The device decides how many segments the curve needs at this level, and the subdivision
        // then writes the points to out.
        return PathBezierSubdivide(controls, BezierSegmentCount(device_, controls, level_), out);
    }
    bool ArrowTooSmall(int32_t t) override {
        POINT p[2] = {{0, 0}, {t, t}};
        device_->WorldToDevice(2, p, p);
        return Within(p[1], p[0], 2, INT64_MAX) || Within(p[1], p[0], INT64_MAX, 2);
    }
    bool Shows(const WorldRect& box) override { return device_->IsRectVisible(&box) != 0; }
    bool Measures() override { return measures_; }
    bool Holds(const POINT* points, int count, int32_t margin) override {
        // Answers whether each point, with the margin around it, already lies inside the grown
        // box; without a box the answer is no. For a box from 0 to 100, x = 95 with margin 10
        // reaches 105 and fails. The sums are 64-bit so that the margin cannot wrap, and bottom is
        // the lower y.
        if (!grown_) return false;
        for (int i = 0; i < count; ++i)
            if (int64_t{points[i].x} - margin < grown_->left ||
                int64_t{points[i].x} + margin > grown_->right ||
                int64_t{points[i].y} - margin < grown_->bottom || int64_t{points[i].y} + margin > grown_->top)
                return false;
        return true;
    }

  private:
    UdxDevice* device_;
    const ColorRecord* colour_;
    int level_;
    bool measures_;
    const WorldRect* grown_;
};

} // namespace

int32_t GdiOutlineExtent(const UdxOutline* outline) {
    if (OutlineAbsent(outline)) return 0;
    double w = std::fabs(double(outline->width));
    // Only an aspect above 100 changes the extent: width 10 gives 15 at aspect 150 but stays 10 at
    // aspect 50.
    if (outline->aspect > 100) w = w * outline->aspect / 100;
    if (outline->flags & kOutlineFollowsMatrix) {
        double a, b, c, d;
        TransfoGetLinear(&outline->matrix, &a, &b, &c, &d);
        // Takes the length of the vector (w, w) after the matrix's linear part: 10 under a plain
        // doubling becomes hypot(20, 20), about 28.
        w = std::hypot(a * w + c * w, b * w + d * w);
    }
    if (outline->startArrow || outline->endArrow) w *= 18;
    return static_cast<int32_t>(std::min(w, 2147483647.0));
}

int GdiOutlineIsThick(const CgiContext* context, const UdxOutline* outline, int32_t* penSize) {
    if (penSize) *penSize = 0;
    if (OutlineAbsent(outline)) return 0;
    POINT p[3];
    PenPoints(outline, double(outline->width) * outline->aspect / 100, p);
    // The longer side of the nib in world units. It has to be taken here, because the mapping
    // below overwrites p with device points.
    if (penSize)
        *penSize = static_cast<int32_t>(
            std::min(std::max(Distance(p[0], p[1]), Distance(p[0], p[2])), 2147483647.0));
    const int technology = GdiTechnology(context);
    double threshold;
    if (!context || technology == DT_METAFILE) {
        threshold = 8;
    } else {
        CgiWorldToDevice(context, p, p, 3);
        // From here the limit is in device units, while the 8 above is in world units. On a
        // display at aspect 100 a nib 4 pixels long on either side is thick and one of 3 is thin;
        // other devices turn thick at 2.
        threshold = technology == DT_RASDISPLAY ? (outline->aspect < 90 ? 3 : 4) : 2;
    }
    return Distance(p[0], p[1]) >= threshold || Distance(p[0], p[2]) >= threshold ? 1 : 0;
}

// The result is 1 on every path, so it does not tell a caller whether anything was drawn.
int GdiRenderOutline(CgiContext* context, const PathNodeType* types, const POINT* points, int count,
                     const UdxOutline* outline, int level, int /*joinParameter*/, GdiPolygonSink sink,
                     void* desc) {
    if (OutlineAbsent(outline) || count < 1) return 1;
    if (!context && !sink) return 1;
    auto* batch = static_cast<POINT*>(UdxGetWorkBuffer(kUdxPolygonPoints));
    if (!batch) return 1;
    int32_t penSize = 0;
    const bool thick = GdiOutlineIsThick(context, outline, &penSize) != 0;
    // With a context desc is the GDI descriptor; without one it is the sink's own data and must
    // not be read as a descriptor. The test of context below comes first for that reason.
    auto* gdi = static_cast<UdxGdiDesc*>(desc);
    const bool penDetail = !context || (gdi && gdi->penDetail);
    GdiOutput out(context, gdi, std::max(level, 1), sink, desc);
    out.Begin(outline, penSize, thick);
    outline::Walk(&out, types, points, count, outline, {thick, penDetail, batch});
    out.End();
    return 1;
}

int PathHasOpenSegment(int count, const PathNodeType* types) {
    // Looks for a subpath start that is not marked closed and is followed by a line or curve node.
    // A lone start, or one that is the last node, does not count.
    for (int i = 0; i + 1 < count; ++i)
        if (NodeIsStart(types[i]) && !(types[i] & kNodeClose) && types[i + 1] >= kNodeLine) return 1;
    return 0;
}

int UdxOutlineIsThick(UdxDevice* device, int threshold, const UdxOutline* outline) {
    if (OutlineAbsent(outline)) return 0;
    POINT p[3];
    // Cut to whole units: width 15 at aspect 125 gives 18, not 18.75.
    PenPoints(outline, std::trunc(double(outline->width) * outline->aspect / 100), p);
    double t = threshold;
    // A negative threshold asks for the device's own, measured in device units, or for 8 world
    // units without a device. Any other value is compared with the nib in world units.
    if (threshold < 0) {
        if (device) {
            device->WorldToDevice(3, p, p);
            t = device->GetCurveTextThreshold();
        } else {
            t = 8;
        }
    }
    // With t = 8 a nib of exactly 8 compares as 0 and is thick; with t = 1 a nib of exactly 1 also
    // compares as 0 but needs 1, so it stays thin.
    const int least = t > 1 ? 0 : 1; // at t itself is thick only past one unit
    return DistanceAgainst(p[0], p[1], t) >= least || DistanceAgainst(p[0], p[2], t) >= least ? 1 : 0;
}

namespace {

// `work`: the caller's work block, or null for one of this call's own.
int RenderOutlineOn(UdxDevice* device, const PathNodeType* types, const POINT* points, int count,
                    const UdxOutline* outline, int level, bool measures, POINT* work, const WorldRect* grown,
                    int knownThick = -1, const outline::PenReach* pen = nullptr) {
    if (!outline || (outline->flags & kOutlineNone)) return 1;
    // A knownThick of -1 means the thickness is worked out here; 0 or 1 is taken as given.
    const bool thick = knownThick >= 0 ? knownThick != 0 : UdxOutlineIsThick(device, -1, outline) != 0;
    const bool arrows = outline->startArrow || outline->endArrow;
    // A plain solid line only: an outline that is dashed as well is walked dash by dash, as the
    // GDI renderer draws it.
    if (!thick && (outline->flags & kOutlineSolid) && !outline::IsDashed(outline) &&
        (!arrows || !PathHasOpenSegment(count, types)))
        return device->StrokePathSolid(points, types, count, &outline->colour) == kUdxOk ? 1 : 0;
    DeviceOutput out(device, &outline->colour, std::max(level, 1), measures, grown);
    if (work) {
        outline::Walk(&out, types, points, count, outline, {thick, true, work, pen});
        return 1;
    }
    MemHandle block = 0;
    void* address = nullptr;
    // Without memory nothing is walked and the result is 0.
    if (!MemAllocLock(&block, &address, static_cast<int32_t>(kUdxOutlineWorkPoints * sizeof(POINT))))
        return 0;
    outline::Walk(&out, types, points, count, outline, {thick, true, static_cast<POINT*>(address), pen});
    MemUnlock(block);
    MemFree(block);
    return 1;
}

} // namespace

int UdxRenderOutline(UdxDevice* device, const PathNodeType* types, const POINT* points, int count,
                     const UdxOutline* outline, int level, int /*joinParameter*/) {
    return RenderOutlineOn(device, types, points, count, outline, level, false, nullptr, nullptr);
}

int UdxMeasureOutline(UdxDevice* device, const PathNodeType* types, const POINT* points, int count,
                      const UdxOutline* outline, int level, int /*joinParameter*/, POINT* work,
                      const WorldRect* grown, bool thick, const outline::PenReach* pen) {
    // Thickness and pen reach come from the caller, so the thickness test is skipped. A plain thin
    // line still goes to the device's own stroke.
    return RenderOutlineOn(device, types, points, count, outline, level, true, work, grown, thick ? 1 : 0,
                           pen);
}
