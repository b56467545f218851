// Filled shapes: polygons (alternate and winding), rectangles, rounded rectangles, ellipses,
// chords and pies; the window system's rectangle calls (FillRect, FrameRect, InvertRect,
// DrawFocusRect); region painting; single pixels.
//
// A box shape (l, t, r, b) covers the device pixels [l, r) x [t, b). With a thin pen the
// shape's boundary pixels are the pen's and the rest is the brush's; with a null pen the shape
// is one pixel smaller on the right and bottom; a wide pen is a band of its width centred on
// the boundary (inside it for PS_INSIDEFRAME).
#include "dc.h"
#include "metafile.h"
#include "win32/gdi.h"

#include <algorithm>
#include <cmath>

namespace standin::gdi {

// The null brush test comes first, so no ink is built for it. The shape is in device coordinates;
// the canvas applies its own offset and clip.
void FillShape(DCObject* dc, const Canvas& canvas, const Region& shape, const BrushData* brush) {
    if (BrushIsNull(brush)) return;
    canvas.Fill(shape, BrushInk(dc, *canvas.surface, brush));
}

namespace {

// Picks the region builder, the outline and the metafile record of a box call. Only RoundRect
// reads the corner sizes cw and ch that travel with it.
enum class BoxKind { Rect, Ellipse, RoundRect };

// Rows [rowLo, rowHi) of a box shape: what the clip lets through is enough.
Region BoxShape(BoxKind kind, int l, int t, int r, int b, int cw, int ch, int rowLo, int rowHi) {
    // A rectangle ignores the row range, since it is a single rect however tall it is; the round
    // shapes need it so as not to build rows that the clip hides.
    switch (kind) {
    case BoxKind::Ellipse:
        return EllipseShape(l, t, r, b, rowLo, rowHi);
    case BoxKind::RoundRect:
        return RoundRectShape(l, t, r, b, cw, ch, rowLo, rowHi);
    default:
        return Region::FromRect(l, t, r, b);
    }
}

// PS_INSIDEFRAME counts as unstyled because it draws an unbroken line. DrawBox has already
// returned for a null pen by the time it asks.
bool StyledPen(DCObject* dc) {
    int kind = dc->st.penData->Kind();
    return kind != PS_SOLID && kind != PS_INSIDEFRAME;
}

// The outline of a box shape as a device polyline, for styled thin pens.
std::vector<POINT> BoxOutline(BoxKind kind, int l, int t, int r, int b, int cw, int ch) {
    // Corners are the pixels themselves, so right and bottom step back by one: the box [0, 10) x
    // [0, 5) gives (0,0), (9,0), (9,4), (0,4). The first point is not repeated; the stroker closes
    // the figure.
    if (kind == BoxKind::Rect) return {{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}};
    if (kind == BoxKind::Ellipse) {
        // Start and end are the same point, at mid-height on the right edge, which makes the arc
        // go all the way round.
        double x = r;
        return RoundPoints(ArcPoints(l, t, r, b, x, (t + b) / 2.0, x, (t + b) / 2.0, false));
    }
    // Rounded rectangle: the four quarters of the corner ellipse, joined by straight sides.
    double a = (cw - 1) / 2.0, e = (ch - 1) / 2.0;
    // Centres of the corner ellipses, placed so that the arcs end on the edge pixels. With l = 0,
    // r = 20 and cw = 9, a is 4, xl is 4 and xr is 15, so the outline runs from x = 0 to x = 19.
    double xr = r - 1 - a, xl = l + a, yt = t + e, yb = b - 1 - e;
    // About one step per pixel of the larger radius; the lower bound keeps tiny corners from
    // collapsing and the upper one limits the point count.
    int steps = std::clamp(static_cast<int>(std::max(a, e)), 2, 1024);
    std::vector<std::pair<double, double>> pts;
    for (int q = 0; q < 4; ++q) {
        // Quarters run top right, top left, bottom left, bottom right. The last point of one and
        // the first of the next lie on the same side of the box, so joining them draws that
        // straight side.
        double cx = (q == 0 || q == 3) ? xr : xl, cy = q < 2 ? yt : yb;
        for (int i = 0; i <= steps; ++i) {
            double u = (q + static_cast<double>(i) / steps) * M_PI / 2;
            pts.emplace_back(cx + a * std::cos(u), cy - e * std::sin(u));
        }
    }
    return RoundPoints(pts);
}

// Rectangle, Ellipse and RoundRect after the calls' own checks; device box [l, r) x [t, b).
void DrawBox(DCObject* dc, BoxKind kind, RECT box, int cw, int ch) {
    Canvas c;
    // Nothing is reported back from here: Box returns TRUE even when there is no canvas to paint
    // on.
    if (!PrepareCanvas(dc, c)) return;
    int l = box.left, t = box.top, r = box.right, b = box.bottom;
    // Guards the arithmetic below, which takes r - 1 and b - 1 as the last column and row of the
    // box.
    if (r - l < 1 || b - t < 1) return;
    // One row more each way than the clip shows, so that borders come out as they would unclipped.
    RECT clipBox = c.clip->Box();
    // The clip box is in surface coordinates and the shapes are in device ones, so the canvas
    // offset is taken off.
    int lo = clipBox.top - c.oy - 1, hi = clipBox.bottom - c.oy + 1;
    auto shapeOf = [&](int sl, int st, int sr, int sb, int scw, int sch) {
        return BoxShape(kind, sl, st, sr, sb, scw, sch, lo, hi);
    };
    const BrushData* brush = dc->st.brushData.get();
    if (PenIsNull(dc)) {
        FillShape(dc, c, shapeOf(l, t, r - 1, b - 1, cw, ch), brush);
        return;
    }
    int w = PenDeviceWidth(dc);
    if (w <= 1) {
        // The border is cut out of the brush area instead of being painted over it: under a raster
        // operation that reads the destination, a pixel painted twice would come out wrong.
        Region shape = shapeOf(l, t, r, b, cw, ch);
        Region border = ShapeBorder(shape);
        FillShape(dc, c, Region::Combine(shape, border, CombineMode::Diff), brush);
        // Dashes start afresh with each shape, at the first point of its outline.
        dc->stylePos = 0;
        // A dash pattern needs the pixels in order along the outline, so styled pens stroke a
        // polyline; for other pens the border region is enough.
        if (StyledPen(dc))
            StrokeLines(dc, c, {BoxOutline(kind, l, t, r, b, cw, ch)}, {true});
        else
            c.Fill(border, PenInk(dc, *c.surface));
        return;
    }
    // A wide pen: a band of width w around (or, for PS_INSIDEFRAME, inside) the boundary.
    int ol = l, ot = t, orr = r, ob = b;
    // The boundary pixel stays in the middle of the band, with the odd pixel going right and down.
    // For w = 5 the box grows by 2 on each side; for w = 4 by 1 on the left and top and by 2 on
    // the right and bottom.
    if (dc->st.penData->Kind() != PS_INSIDEFRAME) {
        ol -= (w - 1) / 2, ot -= (w - 1) / 2;
        orr += w / 2, ob += w / 2;
    }
    // Corner sizes grow by as much as the box, which keeps the band evenly thick round the
    // corners. With w = 5, a box 20 wide with cw = 8 becomes 24 wide with corners of 12; its inner
    // edge is then 14 wide with corners of 2.
    Region outer = shapeOf(ol, ot, orr, ob, cw + (orr - ol) - (r - l), ch + (ob - ot) - (b - t));
    // When the two sides of the band meet, no interior is left: inner stays empty, the brush
    // paints nothing and the pen covers the whole outer shape.
    Region inner =
        orr - ol > 2 * w && ob - ot > 2 * w
            ? shapeOf(ol + w, ot + w, orr - w, ob - w, std::max(0, cw - (r - l) + (orr - ol) - 2 * w),
                      std::max(0, ch - (b - t) + (ob - ot) - 2 * w))
            : Region();
    FillShape(dc, c, inner, brush);
    c.Fill(Region::Combine(outer, inner, CombineMode::Diff), PenInk(dc, *c.surface));
}

// Device polygons end to end, counts[k] points each: one block however many there are.
struct DevicePolygons {
    // Both arrays belong to the caller and must outlive the DrawPolygons call. The counts must add
    // up to the number of points, as nothing here checks them.
    const POINT* points;
    const size_t* counts;
    size_t polygons;
};

// Fills device polygons with the brush and strokes their outlines with the pen.
void DrawPolygons(DCObject* dc, const DevicePolygons& polys, int fillMode) {
    Canvas c;
    if (!PrepareCanvas(dc, c)) return;
    const BrushData* brush = dc->st.brushData.get();
    if (!BrushIsNull(brush)) {
        // All polygons go into one scan before it runs, so the fill mode works across them: under
        // ALTERNATE, a polygon lying inside another leaves a hole.
        ScratchScan scan;
        size_t at = 0;
        for (size_t k = 0; k < polys.polygons; ++k) {
            scan->Add(polys.points + at, polys.counts[k]);
            at += polys.counts[k];
        }
        // One ink serves the whole scan, so it is made once, outside the callback.
        const Ink ink = BrushInk(dc, *c.surface, brush);
        // The row limits are the clip's, moved from surface to device coordinates; rows outside
        // them are never scanned.
        scan->ScanRuns(
            fillMode, c.clip->Top() - c.oy, c.clip->Bottom() - c.oy,
            [&](const SpanRun* runs, size_t n, const Span* spans) { c.Runs(runs, n, spans, ink); });
    }
    dc->stylePos = 0;
    if (PenIsNull(dc)) return;
    // The stroker takes one vector per figure, so the flat block is split again by the counts.
    std::vector<std::vector<POINT>> outlines;
    size_t at = 0;
    for (size_t k = 0; k < polys.polygons; ++k) {
        outlines.emplace_back(polys.points + at, polys.points + at + polys.counts[k]);
        at += polys.counts[k];
    }
    // Every outline is marked closed, so callers pass the points without repeating the first one
    // at the end.
    StrokeLines(dc, c, outlines, std::vector<bool>(outlines.size(), true));
}

// Metafile records hold the parameters last first, as 16-bit words, so callers list them in that
// order: Rectangle(1, 2, 30, 40) is stored as 40, 30, 2, 1.
void RecordBox(DCObject* dc, WORD function, std::initializer_list<int> reversed) {
    std::vector<WORD> w;
    for (int v : reversed)
        w.push_back(static_cast<WORD>(v));
    dc->recorder->Add(function, w);
}

// The path figure of a box shape.
void PathBox(DCObject* dc, BoxKind kind, RECT d, int cw, int ch) {
    // An ellipse or rounded rectangle enters the path as a polygon of whole device points, not as
    // a curve.
    std::vector<POINT> outline = BoxOutline(kind, d.left, d.top, d.right, d.bottom, cw, ch);
    PathPolygon(dc, outline);
}

// Shared body of Rectangle, Ellipse and RoundRect. The order of the outcomes matters: a metafile
// takes the raw logical numbers, an open path takes the device outline, and only real drawing
// needs a drawable DC.
BOOL Box(HDC hdc, const char* name, BoxKind kind, int l, int t, int r, int b, int cw, int ch) {
    DCObject* dc = kind == BoxKind::RoundRect ? EnterDraw(hdc, name, l, t, r, b, cw, ch)
                                              : EnterDraw(hdc, name, l, t, r, b);
    if (!dc) return FALSE;
    if (dc->recorder) {
        if (kind == BoxKind::RoundRect)
            RecordBox(dc, META_ROUNDRECT, {ch, cw, b, r, t, l});
        else
            RecordBox(dc, kind == BoxKind::Rect ? META_RECTANGLE : META_ELLIPSE, {b, r, t, l});
        return TRUE;
    }
    RECT d = RectToDevice(dc->st, l, t, r, b);
    int dcw = 0, dch = 0;
    if (kind == BoxKind::RoundRect) {
        // The corner size is a length, not a position. Mapping two points and subtracting drops
        // the origins, and abs copes with a flipped axis: at a scale of -2, a cw of 10 gives 20.
        POINT o = ToDevice(dc->st, 0, 0), e = ToDevice(dc->st, cw, ch);
        dcw = std::abs(e.x - o.x), dch = std::abs(e.y - o.y);
    }
    if (dc->st.path.Recording()) {
        PathBox(dc, kind, d, dcw, dch);
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    DrawBox(dc, kind, d, dcw, dch);
    return TRUE;
}

// Builds the arc as a point list and lets the polygon code close it. Closing the bare arc gives
// the chord; adding the centre as a last point gives the two straight sides of the pie.
BOOL ChordOrPie(HDC hdc, const char* name, bool pie, int l, int t, int r, int b, int xs, int ys, int xe,
                int ye) {
    DCObject* dc = EnterDraw(hdc, name, l, t, r, b, xs, ys, xe, ye);
    if (!dc) return FALSE;
    if (dc->recorder) {
        RecordBox(dc, pie ? META_PIE : META_CHORD, {ye, xe, ys, xs, b, r, t, l});
        return TRUE;
    }
    std::vector<POINT> pts = RoundPoints(LogicalArc(dc, l, t, r, b, xs, ys, xe, ye));
    if (pie) {
        RECT d = RectToDevice(dc->st, l, t, r, b);
        // The middle of the pixels left to right - 1, with halves rounded up: a box from 0 to 10
        // has its middle at 4.5 and gives 5. Using floor keeps the rounding in the same direction
        // for negative coordinates.
        pts.push_back(POINT{static_cast<LONG>(std::floor((d.left + d.right - 1) / 2.0 + 0.5)),
                            static_cast<LONG>(std::floor((d.top + d.bottom - 1) / 2.0 + 0.5))});
    }
    if (dc->st.path.Recording()) {
        PathPolygon(dc, pts);
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    const size_t count = pts.size();
    // The DC's polygon fill mode is not consulted: a single outline that does not cross itself
    // fills alike in both modes.
    DrawPolygons(dc, DevicePolygons{pts.data(), &count, 1}, ALTERNATE);
    return TRUE;
}

} // namespace

} // namespace standin::gdi

using namespace standin::gdi;

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
    DCObject* dc = EnterDraw(hdc, "Polygon", Pts{pts, n});
    // The count is checked before it is cast to size_t below, where a negative one would become
    // huge.
    if (!dc || !pts || n < 2) return FALSE;
    if (dc->recorder) {
        // Unlike the box records, this one keeps its natural order: the count, then x and y of
        // each point.
        std::vector<WORD> w{static_cast<WORD>(n)};
        for (int i = 0; i < n; ++i)
            w.push_back(static_cast<WORD>(pts[i].x)), w.push_back(static_cast<WORD>(pts[i].y));
        dc->recorder->Add(META_POLYGON, w);
        return TRUE;
    }
    // Most polygons are small: their device points stay on the stack.
    const size_t count = static_cast<size_t>(n);
    POINT local[256];
    std::vector<POINT> large;
    // Up to 256 points use the stack array; beyond that the comma expression sizes the vector
    // first and then takes its data. The vector must stay in scope for as long as device is used.
    POINT* device = count <= std::size(local) ? local : (large.resize(count), large.data());
    DevicePoints(dc, pts, count, device);
    if (dc->st.path.Recording()) {
        PathPolygon(dc, std::vector<POINT>(device, device + count));
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    DrawPolygons(dc, DevicePolygons{device, &count, 1}, dc->st.polyFill);
    return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys) {
    DCObject* dc = EnterDraw(hdc, "PolyPolygon", polys);
    if (!dc || !pts || !counts || polys <= 0) return FALSE;
    size_t total = 0;
    for (int k = 0; k < polys; ++k) {
        // Every count is checked before anything is recorded or drawn, so one bad polygon rejects
        // the call without leaving part of it behind.
        if (counts[k] < 2) return FALSE;
        total += static_cast<size_t>(counts[k]);
    }
    if (dc->recorder) {
        // The record holds the number of polygons, all the counts, then all the points. A triangle
        // and a square give 2, 3, 4 and then 14 coordinate words.
        std::vector<WORD> w{static_cast<WORD>(polys)};
        for (int k = 0; k < polys; ++k)
            w.push_back(static_cast<WORD>(counts[k]));
        for (size_t i = 0; i < total; ++i)
            w.push_back(static_cast<WORD>(pts[i].x)), w.push_back(static_cast<WORD>(pts[i].y));
        dc->recorder->Add(META_POLYPOLYGON, w);
        return TRUE;
    }
    std::vector<POINT> device(total);
    DevicePoints(dc, pts, total, device.data());
    std::vector<size_t> deviceCounts(counts, counts + polys);
    if (dc->st.path.Recording()) {
        size_t at = 0;
        for (size_t n : deviceCounts) {
            // Each polygon becomes a path figure of its own, whereas the drawing below hands them
            // over together so that the fill mode sees them all.
            PathPolygon(dc, std::vector<POINT>(device.begin() + at, device.begin() + at + n));
            at += n;
        }
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    DrawPolygons(dc, DevicePolygons{device.data(), deviceCounts.data(), deviceCounts.size()},
                 dc->st.polyFill);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
    return Box(hdc, "Rectangle", BoxKind::Rect, l, t, r, b, 0, 0);
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
    return Box(hdc, "Ellipse", BoxKind::Ellipse, l, t, r, b, 0, 0);
}

// w and h are the full width and height of the corner ellipse, not its radii; BoxOutline halves
// them.
BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
    return Box(hdc, "RoundRect", BoxKind::RoundRect, l, t, r, b, w, h);
}

BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return ChordOrPie(hdc, "Chord", false, l, t, r, b, xs, ys, xe, ye);
}

BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return ChordOrPie(hdc, "Pie", true, l, t, r, b, xs, ys, xe, ye);
}

// --- the window system's rectangles --------------------------------------------------------

namespace {

// Paints a device region with a brush and a ternary operation of pattern and destination.
bool PaintDeviceRegion(DCObject* dc, const Region& shape, const BrushData* brush, int rop2Table) {
    Canvas c;
    // Without a canvas the call still succeeds if the DC has a surface, as there was simply
    // nothing to paint; it fails only when there is no target.
    if (!PrepareCanvas(dc, c)) return dc->Target() != nullptr;
    // Replaces the operation the canvas came with, so the caller decides whether the DC's drawing
    // mode counts.
    c.rop2 = rop2Table;
    // The inverting calls pass no brush. Their operation looks at the destination alone, so the
    // ink's value does not matter.
    Ink ink = brush ? BrushInk(dc, *c.surface, brush) : SolidInk(0);
    c.Fill(shape, ink);
    return true;
}

BrushObject* BrushFrom(HBRUSH hbr) {
    return ObjectFrom<BrushObject>(hbr);
}

Region DeviceRect(DCObject* dc, const RECT& r) {
    return Region::FromRect(RectToDevice(dc->st, r.left, r.top, r.right, r.bottom));
}

// Records a brush operation on a rectangle as select, PatBlt, select back.
void RecordRectOp(DCObject* dc, HBRUSH brush, const RECT& r, DWORD rop) {
    // The PatBlt record names no brush, so the brush has to be selected before it. Selecting the
    // DC's own brush afterwards keeps later records playing back with the right one.
    if (brush) dc->recorder->Select(brush);
    dc->recorder->Add(META_PATBLT, {LOWORD(rop), HIWORD(rop), static_cast<WORD>(r.bottom - r.top),
                                    static_cast<WORD>(r.right - r.left), static_cast<WORD>(r.top),
                                    static_cast<WORD>(r.left)});
    if (brush) dc->recorder->Select(dc->st.brush);
}

// A region given in logical coordinates, in device coordinates.
Region ToDeviceRegion(DCObject* dc, const Region& logical) {
    // Zero origins and equal extents mean that logical and device units coincide, so the region
    // can be returned without rebuilding it.
    bool identity = dc->st.winOrg.x == 0 && dc->st.winOrg.y == 0 && dc->st.vpOrg.x == 0 &&
                    dc->st.vpOrg.y == 0 && dc->st.winExt.cx == dc->st.vpExt.cx &&
                    dc->st.winExt.cy == dc->st.vpExt.cy;
    if (identity) return logical;
    Region out;
    // Each rectangle is mapped on its own and the results are united. With zero origins, a window
    // extent of 100 and a viewport extent of 200, the columns [10, 20) become [20, 40).
    for (const RECT& r : logical.Rects())
        out = Region::Combine(out, Region::FromRect(RectToDevice(dc->st, r.left, r.top, r.right, r.bottom)),
                              CombineMode::Or);
    return out;
}

// Each pass keeps only the pixels whose two neighbours along the axis are also in the region,
// taking one pixel off both sides. A row [0, 10) with w = 2 shrinks to [1, 9) and then to [2, 8).
// Zero sizes return the region unchanged, and parts no wider than 2 * w vanish.
Region Erode(const Region& r, int w, int h) {
    Region out = r;
    for (int i = 0; i < w; ++i) {
        Region a = out, b = out;
        a.Offset(1, 0);
        b.Offset(-1, 0);
        out = Region::Combine(Region::Combine(out, a, CombineMode::And), b, CombineMode::And);
    }
    for (int i = 0; i < h; ++i) {
        Region a = out, b = out;
        a.Offset(0, 1);
        b.Offset(0, -1);
        out = Region::Combine(Region::Combine(out, a, CombineMode::And), b, CombineMode::And);
    }
    return out;
}

// R2 codes count from one, so one less is the truth table over pen and destination: R2_COPYPEN is
// 13 and gives binary 1100, the pen; R2_NOT is 6 and gives 0101, the inverted destination.
constexpr int kCopy = R2_COPYPEN - 1;
constexpr int kNot = R2_NOT - 1;

} // namespace

int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
    DCObject* dc = EnterDraw(hdc, "FillRect", rc, hbr);
    BrushObject* brush = BrushFrom(hbr);
    if (!dc || !rc || !brush) return FALSE;
    if (dc->recorder) {
        RecordRectOp(dc, hbr, *rc, PATCOPY);
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    // Plain copy whatever drawing mode is set in the DC, which matches the PATCOPY written to a
    // metafile.
    return PaintDeviceRegion(dc, DeviceRect(dc, *rc), brush->data.get(), kCopy);
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
    DCObject* dc = EnterDraw(hdc, "FrameRect", rc, hbr);
    BrushObject* brush = BrushFrom(hbr);
    if (!dc || !rc || !brush) return FALSE;
    // An empty or reversed rectangle succeeds with no effect. Testing it before the recorder keeps
    // such calls out of the metafile too.
    if (rc->right <= rc->left || rc->bottom <= rc->top) return TRUE;
    if (dc->recorder) {
        // The strips overlap at the corners, which does no harm because PATCOPY gives the same
        // pixel when applied twice. They are one logical unit thick, while the direct drawing
        // below is one device pixel thick.
        RECT sides[4] = {{rc->left, rc->top, rc->right, rc->top + 1},
                         {rc->left, rc->bottom - 1, rc->right, rc->bottom},
                         {rc->left, rc->top, rc->left + 1, rc->bottom},
                         {rc->right - 1, rc->top, rc->right, rc->bottom}};
        for (const RECT& s : sides)
            RecordRectOp(dc, hbr, s, PATCOPY);
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    RECT d = RectToDevice(dc->st, rc->left, rc->top, rc->right, rc->bottom);
    // The max calls keep the hole from turning inside out on thin boxes. With left 5 and right 6
    // the hole spans 6 to 6, so it is empty and the whole box is painted.
    Region frame = Region::Combine(Region::FromRect(d),
                                   Region::FromRect(d.left + 1, d.top + 1, std::max(d.left + 1, d.right - 1),
                                                    std::max(d.top + 1, d.bottom - 1)),
                                   CombineMode::Diff);
    return PaintDeviceRegion(dc, frame, brush->data.get(), kCopy);
}

BOOL InvertRect(HDC hdc, const RECT* rc) {
    DCObject* dc = EnterDraw(hdc, "InvertRect", rc);
    if (!dc || !rc) return FALSE;
    if (dc->recorder) {
        // DSTINVERT uses no pattern, so the null brush makes the record go out without any select
        // around it.
        RecordRectOp(dc, nullptr, *rc, DSTINVERT);
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    return PaintDeviceRegion(dc, DeviceRect(dc, *rc), nullptr, kNot);
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
    DCObject* dc = EnterDraw(hdc, "DrawFocusRect", rc);
    if (!dc || !rc) return FALSE;
    if (!Drawable(dc)) return FALSE;
    RECT d = RectToDevice(dc->st, rc->left, rc->top, rc->right, rc->bottom);
    if (d.right <= d.left || d.bottom <= d.top) return TRUE;
    // Every other pixel of the one-pixel frame, inverted: drawing it twice restores the pixels.
    // Only the part the clip can show is built.
    RECT clip = dc->EffectiveClip().Box();
    // The clip is in surface coordinates; taking off the DC origin makes it comparable with the
    // device rectangle.
    int x0 = std::max<int>(d.left, clip.left - dc->origin.x),
        x1 = std::min<int>(d.right, clip.right - dc->origin.x);
    int y0 = std::max<int>(d.top, clip.top - dc->origin.y),
        y1 = std::min<int>(d.bottom, clip.bottom - dc->origin.y);
    RegionBuilder dots;
    for (int y = y0; y < y1; ++y) {
        bool edgeRow = y == d.top || y == d.bottom - 1;
        for (int x = x0; x < x1; ++x) {
            if (!edgeRow && x != d.left && x != d.right - 1) {
                // Jumps over the inside of a row that has only its two side pixels to offer. For
                // columns 0 to 99, x goes from 1 to 98 and the loop's own step then lands on 99.
                if (x > d.left && x < d.right - 1) x = std::max(x, static_cast<int>(d.right) - 2);
                continue;
            }
            // The pattern is counted from the rectangle's corner and not from the clip, so a
            // second call under another clip hits the same pixels. With the corner at (10, 20),
            // that pixel is inverted while (11, 20) and (10, 21) are not. The 64-bit sum cannot
            // overflow.
            if ((static_cast<int64_t>(x) - d.left + y - d.top) % 2 == 0) dots.AddSpan(y, x, x + 1);
        }
    }
    return PaintDeviceRegion(dc, dots.Finish(), nullptr, kNot);
}

// --- regions -------------------------------------------------------------------------------

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
    DCObject* dc = EnterDraw(hdc, "FillRgn", hrgn, hbr);
    RegionObject* rgn = ObjectFrom<RegionObject>(hrgn);
    BrushObject* brush = BrushFrom(hbr);
    if (!dc || !rgn || !brush) return FALSE;
    if (dc->recorder) {
        // A metafile refers to objects by slot number, not by handle; a negative slot means the
        // object has none, and the call fails without writing a record.
        int r = dc->recorder->Slot(hrgn), b = dc->recorder->Slot(hbr);
        if (r < 0 || b < 0) return FALSE;
        dc->recorder->Add(META_FILLREGION, {static_cast<WORD>(r), static_cast<WORD>(b)});
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    // Unlike FillRect, region filling obeys the drawing mode set in the DC.
    return PaintDeviceRegion(dc, ToDeviceRegion(dc, rgn->region), brush->data.get(), Rop2Table(dc->st.rop2));
}

BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h) {
    DCObject* dc = EnterDraw(hdc, "FrameRgn", hrgn, hbr, w, h);
    RegionObject* rgn = ObjectFrom<RegionObject>(hrgn);
    BrushObject* brush = BrushFrom(hbr);
    if (!dc || !rgn || !brush || w < 0 || h < 0) return FALSE;
    if (dc->recorder) {
        int r = dc->recorder->Slot(hrgn), b = dc->recorder->Slot(hbr);
        if (r < 0 || b < 0) return FALSE;
        // Height goes before width, following the last-first order of the record's size
        // parameters.
        dc->recorder->Add(META_FRAMEREGION, {static_cast<WORD>(r), static_cast<WORD>(b), static_cast<WORD>(h),
                                             static_cast<WORD>(w)});
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    Region device = ToDeviceRegion(dc, rgn->region);
    // The frame is what erosion takes away. As it runs after the mapping, w and h count device
    // pixels here. A region no wider than 2 * w has no core left and is painted whole.
    Region frame = Region::Combine(device, Erode(device, w, h), CombineMode::Diff);
    return PaintDeviceRegion(dc, frame, brush->data.get(), Rop2Table(dc->st.rop2));
}

BOOL InvertRgn(HDC hdc, HRGN hrgn) {
    DCObject* dc = EnterDraw(hdc, "InvertRgn", hrgn);
    RegionObject* rgn = ObjectFrom<RegionObject>(hrgn);
    if (!dc || !rgn) return FALSE;
    if (dc->recorder) {
        int r = dc->recorder->Slot(hrgn);
        if (r < 0) return FALSE;
        dc->recorder->Add(META_INVERTREGION, {static_cast<WORD>(r)});
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    // Inversion ignores the DC's drawing mode, so a second call restores the pixels.
    return PaintDeviceRegion(dc, ToDeviceRegion(dc, rgn->region), nullptr, kNot);
}

BOOL PaintRgn(HDC hdc, HRGN hrgn) {
    DCObject* dc = EnterDraw(hdc, "PaintRgn", hrgn);
    RegionObject* rgn = ObjectFrom<RegionObject>(hrgn);
    if (!dc || !rgn) return FALSE;
    if (dc->recorder) {
        int r = dc->recorder->Slot(hrgn);
        if (r < 0) return FALSE;
        // Only the region is named, because playback paints with whatever brush is selected at
        // that point.
        dc->recorder->Add(META_PAINTREGION, {static_cast<WORD>(r)});
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    return PaintDeviceRegion(dc, ToDeviceRegion(dc, rgn->region), dc->st.brushData.get(),
                             Rop2Table(dc->st.rop2));
}

// --- pixels --------------------------------------------------------------------------------

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DCObject* dc = EnterDraw(hdc, "SetPixel", x, y, Hex{color});
    if (!dc) return CLR_INVALID;
    if (dc->recorder) {
        dc->recorder->Add(META_SETPIXEL,
                          {LOWORD(color), HIWORD(color), static_cast<WORD>(y), static_cast<WORD>(x)});
        // No surface exists to round the colour to, so the requested one is returned as it came.
        return color;
    }
    Surface* s = dc->Target();
    if (!s) return CLR_INVALID;
    POINT d = ToDevice(dc->st, x, y);
    int sx = d.x + dc->origin.x, sy = d.y + dc->origin.y;
    // A pixel outside the clip is left alone and reported as CLR_INVALID, the same value as for a
    // failed call; SetPixelV relies on this.
    if (!dc->EffectiveClip().Contains(sx, sy)) return CLR_INVALID;
    uint32_t v = PixelFor(dc, *s, color);
    s->Put(sx, sy, v);
    // Returns the colour the surface really holds for the stored value, which can differ from the
    // request when the format has fewer colours.
    return s->ColorOf(v);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
    return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    DCObject* dc = Enter(hdc, "GetPixel", x, y);
    if (!dc) return CLR_INVALID;
    Surface* s = dc->Target();
    if (!s) return CLR_INVALID;
    POINT d = ToDevice(dc->st, x, y);
    int sx = d.x + dc->origin.x, sy = d.y + dc->origin.y;
    // Reading is clipped like writing: a pixel that could not be set cannot be read either.
    if (!dc->EffectiveClip().Contains(sx, sy)) return CLR_INVALID;
    return s->ColorOf(s->Get(sx, sy));
}
