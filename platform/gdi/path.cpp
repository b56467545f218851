// Paths: between BeginPath and EndPath the drawing calls add figures (device coordinates, with
// Bezier segments kept as control points) instead of drawing; the path is then filled,
// stroked, turned into a region or a clip, flattened or read back with GetPath.
#include "dc.h"
#include "win32/gdi.h"

#include <cmath>

namespace standin::gdi {

namespace {

// A path ending in a bare PT_MOVETO counts as open. PathClose therefore checks for that case
// separately.
bool FigureOpen(const PathData& p) {
    return !p.types.empty() && !(p.types.back() & PT_CLOSEFIGURE);
}

// The first drawing call after a closed figure, or in an empty path, starts its figure at the DC's
// current position, converted to device units here. An open figure just goes on from its last
// point.
void EnsureStart(DCObject* dc) {
    PathData& p = dc->st.path;
    if (!FigureOpen(p)) {
        p.points.push_back(ToDevice(dc->st, dc->st.cur.x, dc->st.cur.y));
        p.types.push_back(PT_MOVETO);
    }
}

struct Figure {
    std::vector<POINT> points;
    bool closed = false;
};

// The path's figures with Bezier segments flattened.
std::vector<Figure> Figures(const PathData& p) {
    std::vector<Figure> out;
    for (size_t i = 0; i < p.points.size(); ++i) {
        // The close flag is masked off so that a closing point still compares equal to its plain
        // type. PT_BEZIERTO with the flag is 5 and must match 4.
        BYTE type = p.types[i] & ~PT_CLOSEFIGURE;
        // The out.empty() test starts a figure even if the path does not begin with a move, so
        // out.back() is valid in the other branches.
        if (type == PT_MOVETO || out.empty()) {
            out.push_back(Figure{});
            out.back().points.push_back(p.points[i]);
        } else if (type == PT_BEZIERTO && i + 2 < p.points.size()) {
            const POINT& s = out.back().points.back();
            // The start point is copied into q before anything is inserted, because growing the
            // points vector would invalidate s.
            double q[8] = {static_cast<double>(s.x), static_cast<double>(s.y)};
            for (int k = 0; k < 3; ++k)
                q[2 + 2 * k] = p.points[i + k].x, q[3 + 2 * k] = p.points[i + k].y;
            std::vector<std::pair<double, double>> flat{{q[0], q[1]}};
            FlattenBezier(q, flat);
            std::vector<POINT> pts = RoundPoints(flat);
            // The first flattened point is the segment's start, which the figure already holds, so
            // it is skipped.
            out.back().points.insert(out.back().points.end(), pts.begin() + 1, pts.end());
            // With the loop's own step this moves on three points. For control points at 1 and 2
            // and an end at 3, i becomes 3, so the close test below reads the flag of the end
            // point.
            i += 2;
        } else {
            out.back().points.push_back(p.points[i]);
        }
        if (p.types[i] & PT_CLOSEFIGURE) out.back().closed = true;
    }
    return out;
}

// Scans rows top up to but not including bottom. The scan joins each polygon's last point to its
// first, so an open figure is filled as if it were closed.
Region FigureRegion(DCObject* dc, const std::vector<Figure>& figures, int top, int bottom) {
    std::vector<std::vector<Fix>> polys;
    for (const Figure& f : figures) {
        std::vector<Fix> fx;
        for (const POINT& p : f.points)
            fx.push_back(ToFix(static_cast<int>(p.x), static_cast<int>(p.y)));
        polys.push_back(std::move(fx));
    }
    return ScanPolygons(polys, dc->st.polyFill, top, bottom);
}

Region WholePathRegion(DCObject* dc, const std::vector<Figure>& figures) {
    LONG top = 0, bottom = 0;
    bool any = false;
    for (const Figure& f : figures)
        for (const POINT& p : f.points) {
            top = any ? std::min(top, p.y) : p.y;
            // The first point seeds both limits. Starting from 0 instead would stretch the range
            // for a path lying wholly above or below row 0.
            bottom = any ? std::max(bottom, p.y) : p.y;
            any = true;
        }
    if (!any) return Region();
    // The lower limit is exclusive, hence the 1: points from y 10 to 20 are scanned with limits 10
    // and 21.
    return FigureRegion(dc, figures, top, bottom + 1);
}

DCObject* ClosedPath(HDC hdc, const char* name) {
    DCObject* dc = EnterDraw(hdc, name);
    if (!dc || dc->st.path.phase != PathData::Closed) return nullptr;
    return dc;
}

void Discard(DCObject* dc) {
    dc->st.path = PathData();
}

bool FillAndStroke(DCObject* dc, bool fill, bool stroke) {
    std::vector<Figure> figures = Figures(dc->st.path);
    // The path is used up even when nothing can be drawn, so the figures are taken out of it
    // first.
    Discard(dc);
    if (!Drawable(dc)) return false;
    Canvas c;
    // Having no canvas to paint on still counts as success.
    if (!PrepareCanvas(dc, c)) return true;
    if (fill) {
        RECT box = c.clip->Box();
        // The clip box is in surface rows and the figures are in device rows, so oy is subtracted.
        // A box of rows 100 to 300 with oy 40 scans rows 60 to 260, and rows outside the clip cost
        // nothing.
        FillShape(dc, c, FigureRegion(dc, figures, box.top - c.oy, box.bottom - c.oy),
                  dc->st.brushData.get());
    }
    if (stroke) {
        std::vector<std::vector<POINT>> lines;
        std::vector<bool> closed;
        for (const Figure& f : figures) {
            lines.push_back(f.points);
            closed.push_back(f.closed);
        }
        // Reset before stroking so that the result does not depend on lines drawn earlier.
        dc->stylePos = 0;
        StrokeLines(dc, c, lines, closed);
    }
    return true;
}

} // namespace

void PathMoveTo(DCObject* dc, POINT device) {
    PathData& p = dc->st.path;
    // Moves in a row collapse into one: the newer point replaces the older, so no one-point
    // figures pile up.
    if (!p.types.empty() && p.types.back() == PT_MOVETO) {
        p.points.back() = device;
        return;
    }
    p.points.push_back(device);
    p.types.push_back(PT_MOVETO);
}

void PathLineTo(DCObject* dc, POINT device) {
    EnsureStart(dc);
    dc->st.path.points.push_back(device);
    dc->st.path.types.push_back(PT_LINETO);
}

void PathBezierTo(DCObject* dc, POINT c1, POINT c2, POINT end) {
    EnsureStart(dc);
    // The three points go in together with the same type; Figures relies on this when it takes
    // them in groups of three.
    for (POINT p : {c1, c2, end}) {
        dc->st.path.points.push_back(p);
        dc->st.path.types.push_back(PT_BEZIERTO);
    }
}

void PathClose(DCObject* dc) {
    PathData& p = dc->st.path;
    // A figure that is only a move, or is already closed, is left alone. Otherwise the flag joins
    // the last type, so PT_LINETO (2) becomes 3.
    if (FigureOpen(p) && p.types.back() != PT_MOVETO) p.types.back() |= PT_CLOSEFIGURE;
}

void PathPolygon(DCObject* dc, const std::vector<POINT>& device) {
    if (device.empty()) return;
    PathData& p = dc->st.path;
    p.points.push_back(device[0]);
    p.types.push_back(PT_MOVETO);
    for (size_t i = 1; i < device.size(); ++i) {
        p.points.push_back(device[i]);
        p.types.push_back(PT_LINETO);
    }
    PathClose(dc);
}

} // namespace standin::gdi

using namespace standin::gdi;

BOOL BeginPath(HDC hdc) {
    DCObject* dc = Enter(hdc, "BeginPath");
    if (!dc || dc->recorder) return FALSE;
    // Starting again throws away any earlier path, finished or not.
    dc->st.path = PathData();
    dc->st.path.phase = PathData::Open;
    return TRUE;
}

BOOL EndPath(HDC hdc) {
    DCObject* dc = Enter(hdc, "EndPath");
    if (!dc || dc->st.path.phase != PathData::Open) return FALSE;
    // Only the phase changes: a figure left open stays open, which matters to StrokePath.
    dc->st.path.phase = PathData::Closed;
    return TRUE;
}

BOOL AbortPath(HDC hdc) {
    DCObject* dc = Enter(hdc, "AbortPath");
    if (!dc) return FALSE;
    Discard(dc);
    return TRUE;
}

BOOL CloseFigure(HDC hdc) {
    DCObject* dc = Enter(hdc, "CloseFigure");
    if (!dc || dc->st.path.phase != PathData::Open) return FALSE;
    PathClose(dc);
    return TRUE;
}

BOOL FillPath(HDC hdc) {
    DCObject* dc = ClosedPath(hdc, "FillPath");
    return dc && FillAndStroke(dc, true, false);
}

BOOL StrokePath(HDC hdc) {
    DCObject* dc = ClosedPath(hdc, "StrokePath");
    return dc && FillAndStroke(dc, false, true);
}

BOOL StrokeAndFillPath(HDC hdc) {
    DCObject* dc = ClosedPath(hdc, "StrokeAndFillPath");
    return dc && FillAndStroke(dc, true, true);
}

BOOL FlattenPath(HDC hdc) {
    DCObject* dc = ClosedPath(hdc, "FlattenPath");
    if (!dc) return FALSE;
    PathData flat;
    flat.phase = PathData::Closed;
    // Unlike the fill and stroke calls this keeps the path. The new one is built aside because
    // Figures still reads the old one.
    for (const auto& f : Figures(dc->st.path)) {
        for (size_t i = 0; i < f.points.size(); ++i) {
            flat.points.push_back(f.points[i]);
            flat.types.push_back(i == 0 ? PT_MOVETO : PT_LINETO);
        }
        // A one-point figure stays a plain move, as in PathClose.
        if (f.closed && f.points.size() > 1) flat.types.back() |= PT_CLOSEFIGURE;
    }
    dc->st.path = std::move(flat);
    return TRUE;
}

HRGN PathToRegion(HDC hdc) {
    DCObject* dc = ClosedPath(hdc, "PathToRegion");
    if (!dc) return nullptr;
    Region r = WholePathRegion(dc, Figures(dc->st.path));
    Discard(dc);
    // The empty rectangle only supplies a handle, whose region is then replaced by the path's.
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    if (RegionObject* o = ObjectFrom<RegionObject>(h)) o->region = std::move(r);
    return h;
}

int SelectClipPath(HDC hdc, int mode) {
    DCObject* dc = ClosedPath(hdc, "SelectClipPath");
    if (!dc) return FALSE;
    Region r = WholePathRegion(dc, Figures(dc->st.path));
    // The path is gone whether or not combining the clip succeeds.
    Discard(dc);
    return CombineClip(dc, &r, mode) != ERROR;
}

int GetPath(HDC hdc, LPPOINT pts, LPBYTE types, int n) {
    DCObject* dc = Enter(hdc, "GetPath", n);
    if (!dc || dc->st.path.phase != PathData::Closed) return -1;
    const PathData& p = dc->st.path;
    int count = static_cast<int>(p.points.size());
    // A size of 0 asks for the number of points, so the buffers are not looked at and may be null.
    if (n == 0) return count;
    if (n < count || !pts || !types) return -1;
    for (int i = 0; i < count; ++i) {
        // Points go back through the transform in force now, which may differ from the one they
        // were added under.
        pts[i] = ToLogical(dc->st, p.points[i].x, p.points[i].y);
        types[i] = p.types[i];
    }
    return count;
}
