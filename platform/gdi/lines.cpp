// Lines and curves: the current position, LineTo and the poly-line calls, Bezier flattening,
// arcs; and stroking with a pen: thin lines (one pixel, end point left out, cosmetic styles
// with their gaps drawn in the background colour when opaque) and wide lines built as polygons
// (segments, caps and joins) filled once with the nonzero rule.
#include "dc.h"
#include "metafile.h"
#include "win32/gdi.h"

#include <algorithm>
#include <cmath>

namespace standin::gdi {

namespace {

using PointD = std::pair<double, double>;

// Dash and gap lengths of the cosmetic styles, in pixels.
std::vector<int> StylePattern(const PenData& pen) {
    switch (pen.Kind()) {
    case PS_DASH:
        return {18, 6};
    case PS_DOT:
        return {3, 3};
    case PS_DASHDOT:
        return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
        return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE:
        return {1, 1};
    case PS_USERSTYLE: {
        std::vector<int> out;
        for (DWORD v : pen.userStyle)
            out.push_back(static_cast<int>(std::max<DWORD>(v, 1)));
        if (out.size() % 2) out.insert(out.end(), out.begin(), out.end());
        return out;
    }
    default:
        return {};
    }
}

// True when position `pos` of the pattern falls on a dash (not a gap).
bool OnDash(const std::vector<int>& pattern, int total, int64_t pos) {
    int64_t p = pos % total;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (p < pattern[i]) return i % 2 == 0;
        p -= pattern[i];
    }
    return true;
}

void StrokeThin(DCObject* dc, const Canvas& c, const std::vector<std::vector<POINT>>& lines,
                const std::vector<bool>& closed) {
    const PenData& pen = *dc->st.penData;
    Ink ink = PenInk(dc, *c.surface);
    std::vector<int> pattern =
        PenDeviceWidth(dc) > 1 && !pen.extended ? std::vector<int>{} : StylePattern(pen);
    int total = 0;
    for (int v : pattern)
        total += v;
    bool gaps = !pattern.empty() && dc->st.bkMode == OPAQUE;
    Ink gapInk = gaps ? SolidInk(PixelFor(dc, *c.surface, dc->st.bkColor)) : Ink();
    RECT box = c.clip->Box();
    RECT bounds{box.left - c.ox, box.top - c.oy, box.right - c.ox, box.bottom - c.oy};
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::vector<POINT>& pts = lines[k];
        int64_t pos = dc->stylePos;
        size_t n = pts.size();
        size_t segments = closed[k] ? n : (n ? n - 1 : 0);
        for (size_t i = 0; i < segments; ++i) {
            POINT a = pts[i], b = pts[(i + 1) % n];
            int64_t steps = std::max(std::llabs(static_cast<int64_t>(b.x) - a.x),
                                     std::llabs(static_cast<int64_t>(b.y) - a.y));
            ThinLine(a.x, a.y, b.x, b.y, bounds, [&](int x, int y, int64_t step) {
                if (pattern.empty() || OnDash(pattern, total, pos + step))
                    c.PlotInBox(x, y, ink);
                else if (gaps)
                    c.PlotInBox(x, y, gapInk);
            });
            pos += steps;
        }
        if (total) dc->stylePos = static_cast<int>(pos % total);
    }
}

double Cross(PointD o, PointD a, PointD b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// The part of the canvas a wide line can change, in its points' coordinates, with a pixel to
// spare: pieces wholly outside it are left out, and a piece that holds all of it settles the
// shape, so the work follows the pixels drawn rather than the pen's size.
struct Window {
    double left, top, right, bottom;
    bool Misses(double x0, double y0, double x1, double y1) const {
        return x1 < left || x0 > right || y1 < top || y0 > bottom;
    }
};

// Pieces of a wide line, kept only where they can change the window.
struct Pieces {
    Window window;
    std::vector<std::vector<Fix>> list;
    bool covered = false; // a piece holds the whole window
};

// A convex polygon (either orientation) holds every corner of the window.
bool HoldsWindow(const std::vector<PointD>& pts, const Window& w) {
    const PointD corners[] = {{w.left, w.top}, {w.right, w.top}, {w.right, w.bottom}, {w.left, w.bottom}};
    for (const PointD& corner : corners) {
        bool left = false, right = false;
        for (size_t i = 0; i < pts.size(); ++i) {
            double side = Cross(pts[i], pts[(i + 1) % pts.size()], corner);
            left = left || side < 0;
            right = right || side > 0;
        }
        if (left == right) return false; // outside (both signs) or on a line (neither)
    }
    return true;
}

void AddPiece(Pieces& pieces, const std::vector<PointD>& pts) {
    if (pts.size() < 3 || pieces.covered) return;
    double x0 = pts[0].first, x1 = x0, y0 = pts[0].second, y1 = y0;
    for (const PointD& p : pts) {
        x0 = std::min(x0, p.first), x1 = std::max(x1, p.first);
        y0 = std::min(y0, p.second), y1 = std::max(y1, p.second);
    }
    if (pieces.window.Misses(x0, y0, x1, y1)) return;
    if (HoldsWindow(pts, pieces.window)) {
        pieces.covered = true;
        return;
    }
    double area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const PointD& p = pts[i];
        const PointD& q = pts[(i + 1) % pts.size()];
        area += p.first * q.second - q.first * p.second;
    }
    if (area == 0) return;
    std::vector<Fix> out;
    out.reserve(pts.size());
    for (const PointD& p : pts)
        out.push_back(ToFix(p.first, p.second));
    if (area < 0) std::reverse(out.begin(), out.end());
    pieces.list.push_back(std::move(out));
}

void AddDisc(Pieces& pieces, PointD c, double r) {
    if (pieces.covered) return;
    const Window& w = pieces.window;
    if (w.Misses(c.first - r, c.second - r, c.first + r, c.second + r)) return;
    int n = std::clamp(static_cast<int>(std::ceil(r * 4)), 8, 256);
    // Within the polygon's inner circle, every corner is covered: no need to make the points.
    double inner = r * std::cos(M_PI / n);
    double farX = std::max(std::fabs(w.left - c.first), std::fabs(w.right - c.first));
    double farY = std::max(std::fabs(w.top - c.second), std::fabs(w.bottom - c.second));
    if (std::hypot(farX, farY) < inner) {
        pieces.covered = true;
        return;
    }
    std::vector<PointD> pts;
    for (int i = 0; i < n; ++i) {
        double t = 2 * M_PI * i / n;
        pts.emplace_back(c.first + r * std::cos(t), c.second + r * std::sin(t));
    }
    AddPiece(pieces, pts);
}

void AddJoin(Pieces& pieces, DWORD join, PointD prev, PointD v, PointD next, double hw) {
    if (join == PS_JOIN_ROUND) {
        AddDisc(pieces, v, hw);
        return;
    }
    auto normal = [hw](PointD a, PointD b) {
        double dx = b.first - a.first, dy = b.second - a.second, len = std::hypot(dx, dy);
        return PointD{-dy / len * hw, dx / len * hw};
    };
    PointD n1 = normal(prev, v), n2 = normal(v, next);
    double turn = Cross(prev, v, next);
    if (turn == 0) return;
    double s = turn > 0 ? -1 : 1; // the outer side of the turn
    PointD a{v.first + s * n1.first, v.second + s * n1.second};
    PointD b{v.first + s * n2.first, v.second + s * n2.second};
    if (join == PS_JOIN_MITER) {
        // Intersection of the two offset lines; refused beyond a miter length of 10 half widths.
        double d1x = v.first - prev.first, d1y = v.second - prev.second;
        double d2x = next.first - v.first, d2y = next.second - v.second;
        double den = d1x * d2y - d1y * d2x;
        if (den != 0) {
            double t = ((b.first - a.first) * d2y - (b.second - a.second) * d2x) / den;
            PointD m{a.first + t * d1x, a.second + t * d1y};
            if (std::hypot(m.first - v.first, m.second - v.second) <= 10 * hw) {
                AddPiece(pieces, {v, a, m, b});
                return;
            }
        }
    }
    AddPiece(pieces, {v, a, b});
}

void StrokeWide(DCObject* dc, const Canvas& c, const std::vector<std::vector<POINT>>& lines,
                const std::vector<bool>& closed, int width) {
    const PenData& pen = *dc->st.penData;
    double hw = width / 2.0;
    DWORD cap = pen.EndCap(), join = pen.Join();
    RECT box = c.clip->Box();
    Pieces pieces;
    pieces.window = {box.left - c.ox - 1.0, box.top - c.oy - 1.0, box.right - c.ox + 1.0,
                     box.bottom - c.oy + 1.0};
    for (size_t k = 0; k < lines.size() && !pieces.covered; ++k) {
        std::vector<PointD> pts;
        for (const POINT& p : lines[k])
            if (pts.empty() || pts.back() != PointD(p.x, p.y)) pts.emplace_back(p.x, p.y);
        if (closed[k] && pts.size() > 1 && pts.front() == pts.back()) pts.pop_back();
        size_t n = pts.size();
        if (n < 2) continue;
        size_t segments = closed[k] ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            PointD a = pts[i], b = pts[(i + 1) % n];
            double dx = b.first - a.first, dy = b.second - a.second, len = std::hypot(dx, dy);
            double nx = -dy / len * hw, ny = dx / len * hw;
            double ex = 0, ey = 0; // square caps reach half a width past the ends
            bool first = !closed[k] && i == 0, last = !closed[k] && i + 1 == segments;
            if (cap == PS_ENDCAP_SQUARE) ex = dx / len * hw, ey = dy / len * hw;
            PointD a2{a.first - (first ? ex : 0), a.second - (first ? ey : 0)};
            PointD b2{b.first + (last ? ex : 0), b.second + (last ? ey : 0)};
            AddPiece(pieces, {{a2.first + nx, a2.second + ny},
                              {b2.first + nx, b2.second + ny},
                              {b2.first - nx, b2.second - ny},
                              {a2.first - nx, a2.second - ny}});
        }
        for (size_t i = closed[k] ? 0 : 1; i < (closed[k] ? n : n - 1); ++i)
            AddJoin(pieces, join, pts[(i + n - 1) % n], pts[i], pts[(i + 1) % n], hw);
        if (!closed[k] && cap == PS_ENDCAP_ROUND) {
            AddDisc(pieces, pts.front(), hw);
            AddDisc(pieces, pts.back(), hw);
        }
    }
    Region shape = pieces.covered ? Region::FromRect(box.left - c.ox, box.top - c.oy, box.right - c.ox,
                                                     box.bottom - c.oy)
                                  : ScanPolygons(pieces.list, WINDING, box.top - c.oy, box.bottom - c.oy);
    Ink ink;
    if (pen.extended && pen.brushStyle == BS_HATCHED) {
        BrushData b;
        b.style = BS_HATCHED;
        b.color = pen.color;
        b.hatch = pen.hatch;
        ink = BrushInk(dc, *c.surface, &b);
    } else {
        ink = PenInk(dc, *c.surface);
    }
    c.Fill(shape, ink);
}

} // namespace

int PenDeviceWidth(DCObject* dc) {
    const PenData* pen = dc->st.penData.get();
    if (!pen || pen->width <= 1 || (pen->extended && !pen->Geometric())) return 1;
    return std::max(1, LengthToDevice(dc->st, pen->width));
}

void StrokeLines(DCObject* dc, const Canvas& c, const std::vector<std::vector<POINT>>& lines,
                 const std::vector<bool>& closed) {
    if (PenIsNull(dc)) return;
    int width = PenDeviceWidth(dc);
    if (width <= 1)
        StrokeThin(dc, c, lines, closed);
    else
        StrokeWide(dc, c, lines, closed, width);
}

void FlattenBezier(const double p[8], std::vector<std::pair<double, double>>& out) {
    struct Local {
        static void Split(const double q[8], int depth, std::vector<std::pair<double, double>>& out) {
            double dx = q[6] - q[0], dy = q[7] - q[1];
            double d1 = std::fabs((q[2] - q[6]) * dy - (q[3] - q[7]) * dx);
            double d2 = std::fabs((q[4] - q[6]) * dy - (q[5] - q[7]) * dx);
            double len2 = dx * dx + dy * dy;
            bool flat = (d1 + d2) * (d1 + d2) <= 0.0625 * (len2 > 0 ? len2 : 1);
            if (len2 == 0)
                flat = std::hypot(q[2] - q[0], q[3] - q[1]) + std::hypot(q[4] - q[0], q[5] - q[1]) < 0.25;
            if (flat || depth >= 16) {
                out.emplace_back(q[6], q[7]);
                return;
            }
            double l[8], r[8];
            double x12 = (q[0] + q[2]) / 2, y12 = (q[1] + q[3]) / 2, x23 = (q[2] + q[4]) / 2,
                   y23 = (q[3] + q[5]) / 2;
            double x34 = (q[4] + q[6]) / 2, y34 = (q[5] + q[7]) / 2;
            double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2, x234 = (x23 + x34) / 2,
                   y234 = (y23 + y34) / 2;
            double xm = (x123 + x234) / 2, ym = (y123 + y234) / 2;
            double left[8] = {q[0], q[1], x12, y12, x123, y123, xm, ym};
            double right[8] = {xm, ym, x234, y234, x34, y34, q[6], q[7]};
            std::copy(left, left + 8, l);
            std::copy(right, right + 8, r);
            Split(l, depth + 1, out);
            Split(r, depth + 1, out);
        }
    };
    Local::Split(p, 0, out);
}

// Device points of an elliptic arc: box [l, r) x [t, b) in device pixels, from the radial
// through (xs, ys) to the radial through (xe, ye), counter-clockwise on the screen unless
// clockwise is set. The first point is the arc's start.
std::vector<std::pair<double, double>> ArcPoints(double l, double t, double r, double b, double xs, double ys,
                                                 double xe, double ye, bool clockwise) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    double cx = (l + r - 1) / 2, cy = (t + b - 1) / 2;
    double a = std::max(0.0, (r - l - 1) / 2), bb = std::max(0.0, (b - t - 1) / 2);
    double ts = std::atan2(-(ys - cy) * a, (xs - cx) * bb); // parametric angles of the radials
    double te = std::atan2(-(ye - cy) * a, (xe - cx) * bb);
    double sweep = te - ts;
    if (clockwise) {
        if (sweep >= 0) sweep -= 2 * M_PI;
    } else if (sweep <= 0) {
        sweep += 2 * M_PI;
    }
    int n = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) * std::max(a, bb) / 2)), 4, 4096);
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i <= n; ++i) {
        double u = ts + sweep * i / n;
        pts.emplace_back(cx + a * std::cos(u), cy - bb * std::sin(u));
    }
    return pts;
}

std::vector<POINT> RoundPoints(const std::vector<std::pair<double, double>>& pts) {
    std::vector<POINT> out;
    for (const auto& p : pts) {
        POINT q{static_cast<LONG>(std::floor(p.first + 0.5)), static_cast<LONG>(std::floor(p.second + 0.5))};
        if (out.empty() || out.back().x != q.x || out.back().y != q.y) out.push_back(q);
    }
    return out;
}

// Device arc points of logical arc arguments.
std::vector<std::pair<double, double>> LogicalArc(DCObject* dc, int l, int t, int r, int b, int xs, int ys,
                                                  int xe, int ye) {
    POINT p1 = ToDevice(dc->st, l, t), p2 = ToDevice(dc->st, r, b);
    double sx, sy, ex, ey;
    ToDevice(dc->st, xs, ys, sx, sy);
    ToDevice(dc->st, xe, ye, ex, ey);
    return ArcPoints(p1.x, p1.y, p2.x, p2.y, sx, sy, ex, ey, dc->st.arcDirection == AD_CLOCKWISE);
}

void DrawLines(DCObject* dc, const std::vector<std::vector<POINT>>& lines, bool closed) {
    Canvas c;
    if (!PrepareCanvas(dc, c)) return;
    StrokeLines(dc, c, lines, std::vector<bool>(lines.size(), closed));
}

void DevicePoints(DCObject* dc, const POINT* pts, size_t n, POINT* out) {
    const DCState& st = dc->st;
    // Window and viewport of one size (MM_TEXT and the like): every point moves by the same amount.
    if (st.winExt.cx != 0 && st.winExt.cx == st.vpExt.cx && st.winExt.cy != 0 &&
        st.winExt.cy == st.vpExt.cy) {
        const int64_t dx = static_cast<int64_t>(st.vpOrg.x) - st.winOrg.x,
                      dy = static_cast<int64_t>(st.vpOrg.y) - st.winOrg.y;
        for (size_t i = 0; i < n; ++i)
            out[i] = POINT{static_cast<LONG>(pts[i].x + dx), static_cast<LONG>(pts[i].y + dy)};
        return;
    }
    for (size_t i = 0; i < n; ++i)
        out[i] = ToDevice(st, pts[i].x, pts[i].y);
}

std::vector<POINT> DevicePoints(DCObject* dc, const POINT* pts, size_t n) {
    std::vector<POINT> out(n);
    DevicePoints(dc, pts, n, out.data());
    return out;
}

} // namespace standin::gdi

using namespace standin::gdi;

namespace {

void RecordPoints(DCObject* dc, WORD function, const POINT* pts, int n) {
    std::vector<WORD> w{static_cast<WORD>(n)};
    for (int i = 0; i < n; ++i)
        w.push_back(static_cast<WORD>(pts[i].x)), w.push_back(static_cast<WORD>(pts[i].y));
    dc->recorder->Add(function, w);
}

void RecordArc(DCObject* dc, WORD function, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    dc->recorder->Add(function, {static_cast<WORD>(ye), static_cast<WORD>(xe), static_cast<WORD>(ys),
                                 static_cast<WORD>(xs), static_cast<WORD>(b), static_cast<WORD>(r),
                                 static_cast<WORD>(t), static_cast<WORD>(l)});
}

// Draws a device polyline that starts at the current position (or adds it to the path);
// false for a DC that cannot draw.
bool LineSegments(DCObject* dc, const std::vector<POINT>& devicePts) {
    if (dc->st.path.Recording()) {
        for (size_t i = 1; i < devicePts.size(); ++i)
            PathLineTo(dc, devicePts[i]);
        return true;
    }
    if (!Drawable(dc)) return false;
    DrawLines(dc, {devicePts}, false);
    return true;
}

} // namespace

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    DCObject* dc = Enter(hdc, "MoveToEx", x, y);
    if (!dc) return FALSE;
    if (old) *old = dc->st.cur;
    if (dc->recorder) dc->recorder->Add(META_MOVETO, {static_cast<WORD>(y), static_cast<WORD>(x)});
    if (dc->st.path.Recording()) PathMoveTo(dc, ToDevice(dc->st, x, y));
    dc->st.cur = POINT{x, y};
    dc->stylePos = 0;
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    DCObject* dc = EnterDraw(hdc, "LineTo", x, y);
    if (!dc) return FALSE;
    bool ok = true;
    if (dc->recorder) {
        dc->recorder->Add(META_LINETO, {static_cast<WORD>(y), static_cast<WORD>(x)});
    } else {
        POINT a = ToDevice(dc->st, dc->st.cur.x, dc->st.cur.y), b = ToDevice(dc->st, x, y);
        ok = LineSegments(dc, {a, b});
    }
    dc->st.cur = POINT{x, y};
    return ok;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
    DCObject* dc = EnterDraw(hdc, "Polyline", Pts{pts, n});
    if (!dc || !pts || n < 2) return FALSE;
    if (dc->recorder) {
        RecordPoints(dc, META_POLYLINE, pts, n);
        return TRUE;
    }
    std::vector<std::vector<POINT>> lines;
    lines.push_back(DevicePoints(dc, pts, static_cast<size_t>(n)));
    const std::vector<POINT>& d = lines[0];
    if (dc->st.path.Recording()) {
        PathMoveTo(dc, d[0]);
        for (int i = 1; i < n; ++i)
            PathLineTo(dc, d[i]);
        return TRUE;
    }
    dc->stylePos = 0;
    if (!Drawable(dc)) return FALSE;
    DrawLines(dc, lines, false);
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD n) {
    DCObject* dc = EnterDraw(hdc, "PolylineTo", Pts{pts, static_cast<long>(n)});
    if (!dc || !pts || n == 0) return FALSE;
    if (dc->recorder) {
        for (DWORD i = 0; i < n; ++i)
            dc->recorder->Add(META_LINETO, {static_cast<WORD>(pts[i].y), static_cast<WORD>(pts[i].x)});
    } else {
        std::vector<POINT> d{ToDevice(dc->st, dc->st.cur.x, dc->st.cur.y)};
        for (const POINT& p : DevicePoints(dc, pts, n))
            d.push_back(p);
        if (!LineSegments(dc, d)) return FALSE;
    }
    dc->st.cur = pts[n - 1];
    return TRUE;
}

BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polys) {
    DCObject* dc = EnterDraw(hdc, "PolyPolyline", polys);
    if (!dc || !pts || !counts) return FALSE;
    std::vector<std::vector<POINT>> lines;
    size_t at = 0;
    for (DWORD k = 0; k < polys; ++k) {
        if (counts[k] < 2) return FALSE;
        if (dc->recorder)
            RecordPoints(dc, META_POLYLINE, pts + at, static_cast<int>(counts[k]));
        else
            lines.push_back(DevicePoints(dc, pts + at, counts[k]));
        at += counts[k];
    }
    if (dc->recorder) return TRUE;
    if (dc->st.path.Recording()) {
        for (const auto& line : lines) {
            PathMoveTo(dc, line[0]);
            for (size_t i = 1; i < line.size(); ++i)
                PathLineTo(dc, line[i]);
        }
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    DrawLines(dc, lines, false);
    return TRUE;
}

namespace {

// Flattened device polyline of Bezier segments starting at `start` (device).
std::vector<POINT> BezierPolyline(DCObject* dc, POINT start, const POINT* ctrl, DWORD n) {
    std::vector<std::pair<double, double>> out{{static_cast<double>(start.x), static_cast<double>(start.y)}};
    for (DWORD i = 0; i + 2 < n; i += 3) {
        double q[8] = {out.back().first, out.back().second};
        for (int k = 0; k < 3; ++k) {
            POINT d = ToDevice(dc->st, ctrl[i + k].x, ctrl[i + k].y);
            q[2 + 2 * k] = d.x, q[3 + 2 * k] = d.y;
        }
        FlattenBezier(q, out);
    }
    return RoundPoints(out);
}

BOOL Beziers(DCObject* dc, POINT startLogical, const POINT* ctrl, DWORD n, bool fromCurrent) {
    if (n % 3 != 0) return FALSE;
    if (dc->recorder) {
        std::vector<POINT> logical{startLogical};
        for (DWORD i = 0; i + 2 < n; i += 3) {
            double q[8] = {static_cast<double>(logical.back().x), static_cast<double>(logical.back().y)};
            for (int k = 0; k < 3; ++k)
                q[2 + 2 * k] = ctrl[i + k].x, q[3 + 2 * k] = ctrl[i + k].y;
            std::vector<std::pair<double, double>> flat;
            FlattenBezier(q, flat);
            for (const POINT& p : RoundPoints(flat))
                logical.push_back(p);
        }
        if (fromCurrent)
            for (size_t i = 1; i < logical.size(); ++i)
                dc->recorder->Add(META_LINETO,
                                  {static_cast<WORD>(logical[i].y), static_cast<WORD>(logical[i].x)});
        else
            RecordPoints(dc, META_POLYLINE, logical.data(), static_cast<int>(logical.size()));
        return TRUE;
    }
    POINT start = ToDevice(dc->st, startLogical.x, startLogical.y);
    if (dc->st.path.Recording()) {
        if (!fromCurrent) PathMoveTo(dc, start);
        for (DWORD i = 0; i + 2 < n; i += 3)
            PathBezierTo(dc, ToDevice(dc->st, ctrl[i].x, ctrl[i].y),
                         ToDevice(dc->st, ctrl[i + 1].x, ctrl[i + 1].y),
                         ToDevice(dc->st, ctrl[i + 2].x, ctrl[i + 2].y));
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    DrawLines(dc, {BezierPolyline(dc, start, ctrl, n)}, false);
    return TRUE;
}

} // namespace

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD n) {
    DCObject* dc = EnterDraw(hdc, "PolyBezier", Pts{pts, static_cast<long>(n)});
    if (!dc || !pts || n < 4) return FALSE;
    return Beziers(dc, pts[0], pts + 1, n - 1, false);
}

BOOL PolyBezierTo(HDC hdc, const POINT* pts, DWORD n) {
    DCObject* dc = EnterDraw(hdc, "PolyBezierTo", Pts{pts, static_cast<long>(n)});
    if (!dc || !pts || n < 3) return FALSE;
    if (!Beziers(dc, dc->st.cur, pts, n, true)) return FALSE;
    dc->st.cur = pts[n - 1];
    return TRUE;
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    DCObject* dc = EnterDraw(hdc, "Arc", l, t, r, b, xs, ys, xe, ye);
    if (!dc) return FALSE;
    if (dc->recorder) {
        RecordArc(dc, META_ARC, l, t, r, b, xs, ys, xe, ye);
        return TRUE;
    }
    std::vector<POINT> pts = RoundPoints(LogicalArc(dc, l, t, r, b, xs, ys, xe, ye));
    if (dc->st.path.Recording()) {
        PathMoveTo(dc, pts[0]);
        for (size_t i = 1; i < pts.size(); ++i)
            PathLineTo(dc, pts[i]);
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    DrawLines(dc, {pts}, false);
    return TRUE;
}

namespace {

// A line from the current position to the arc's start, the arc, and the current position at
// its end (device arc points given).
BOOL ArcFromCurrent(DCObject* dc, const std::vector<std::pair<double, double>>& arc) {
    std::vector<POINT> pts{ToDevice(dc->st, dc->st.cur.x, dc->st.cur.y)};
    for (const POINT& p : RoundPoints(arc))
        pts.push_back(p);
    if (dc->recorder) {
        for (size_t i = 1; i < pts.size(); ++i) {
            POINT l = ToLogical(dc->st, pts[i].x, pts[i].y);
            dc->recorder->Add(META_LINETO, {static_cast<WORD>(l.y), static_cast<WORD>(l.x)});
        }
    } else if (!LineSegments(dc, pts)) {
        return FALSE;
    }
    dc->st.cur = ToLogical(dc->st, pts.back().x, pts.back().y);
    return TRUE;
}

} // namespace

BOOL ArcTo(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    DCObject* dc = EnterDraw(hdc, "ArcTo", l, t, r, b, xs, ys, xe, ye);
    if (!dc) return FALSE;
    return ArcFromCurrent(dc, LogicalArc(dc, l, t, r, b, xs, ys, xe, ye));
}

BOOL AngleArc(HDC hdc, int x, int y, DWORD radius, FLOAT start, FLOAT sweep) {
    DCObject* dc =
        EnterDraw(hdc, "AngleArc", x, y, radius, static_cast<double>(start), static_cast<double>(sweep));
    if (!dc) return FALSE;
    double cx, cy, rx, ry;
    ToDevice(dc->st, x, y, cx, cy);
    ToDevice(dc->st, static_cast<double>(x) + radius, static_cast<double>(y) + radius, rx, ry);
    rx = std::fabs(rx - cx), ry = std::fabs(ry - cy);
    int n = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) * M_PI / 180 * std::max(rx, ry) / 2)), 2,
                       4096);
    std::vector<std::pair<double, double>> arc;
    for (int i = 0; i <= n; ++i) {
        double u = (start + sweep * i / n) * M_PI / 180;
        arc.emplace_back(cx + rx * std::cos(u), cy - ry * std::sin(u));
    }
    return ArcFromCurrent(dc, arc);
}
