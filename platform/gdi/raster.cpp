// The rasteriser's core: painting rows with a binary raster operation (general path and its
// bit-identical fast paths), the canvas, polygon scan conversion and the box-shaped shapes
// (ellipses, rounded rectangles) as regions.
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace standin::gdi {

namespace {
bool gFastPaths = true;
}

bool FastPathsEnabled() {
    return gFastPaths;
}
void EnableFastPaths(bool on) {
    gFastPaths = on;
}

// --- rows ----------------------------------------------------------------------------------

namespace {

void PaintRowGeneral(Surface& s, int y, int x0, int x1, const Ink& ink, int table) {
    for (int x = x0; x < x1; ++x) {
        uint32_t v;
        if (!ink.At(x, y, v)) continue;
        s.Put(x, y, Rop2(table, v, s.Get(x, y)));
    }
}

// Solid ink on 1-bit rows: whole bytes at once.
void PaintRowMono(Surface& s, int y, int x0, int x1, uint32_t value, int table) {
    uint8_t pen = (value & 1) ? 0xFF : 0x00;
    uint8_t* row = s.Row(y);
    int x = x0;
    while (x < x1) {
        int byte = x >> 3;
        int first = x & 7;
        int last = std::min(8, first + (x1 - x));
        uint8_t mask = static_cast<uint8_t>((0xFF >> first) & (0xFF << (8 - last)));
        uint8_t d = row[byte];
        uint8_t r = static_cast<uint8_t>(Rop2(table, pen, d));
        row[byte] = static_cast<uint8_t>((d & ~mask) | (r & mask));
        x += last - first;
    }
}

} // namespace

void PaintRow(Surface& s, int y, int x0, int x1, const Ink& ink, int table) {
    if (x1 <= x0 || ink.none) return;
    if (!gFastPaths || ink.Patterned()) {
        PaintRowGeneral(s, y, x0, x1, ink, table);
        return;
    }
    uint32_t v = ink.solid;
    switch (s.bpp) {
    case 32: {
        uint8_t* row = s.Row(y) + 4 * static_cast<size_t>(x0);
        int n = x1 - x0;
        if (table == R2_COPYPEN - 1) {
            for (int i = 0; i < n; ++i)
                std::memcpy(row + 4 * i, &v, 4);
        } else {
            for (int i = 0; i < n; ++i) {
                uint32_t d;
                std::memcpy(&d, row + 4 * i, 4);
                d = Rop2(table, v, d);
                std::memcpy(row + 4 * i, &d, 4);
            }
        }
        return;
    }
    case 8:
        if (table == R2_COPYPEN - 1) {
            std::memset(s.Row(y) + x0, static_cast<int>(v & 0xFF), static_cast<size_t>(x1 - x0));
            return;
        }
        break;
    case 1:
        PaintRowMono(s, y, x0, x1, v, table);
        return;
    default:
        break;
    }
    PaintRowGeneral(s, y, x0, x1, ink, table);
}

// --- canvas --------------------------------------------------------------------------------

void Canvas::Span(int y, int x0, int x1, const Ink& ink) const {
    if (ink.none || x1 <= x0) return;
    int sy = y + oy;
    clip->ClipSpan(sy, x0 + ox, x1 + ox, [&](int a, int b) { PaintRow(*surface, sy, a, b, ink, rop2); });
}

void Canvas::Fill(const Region& shape, const Ink& ink) const {
    if (ink.none) return;
    RECT box = clip->Box();
    for (const Band& band : shape.Bands()) {
        int top = std::max(band.top + oy, static_cast<int>(box.top)) - oy;
        int bottom = std::min(band.bottom + oy, static_cast<int>(box.bottom)) - oy;
        for (int y = top; y < bottom; ++y)
            for (const gdi::Span& s : band.spans)
                Span(y, s.x0, s.x1, ink);
    }
}

void Canvas::Plot(int x, int y, const Ink& ink) const {
    if (ink.none || !Visible(x, y)) return;
    PaintRow(*surface, y + oy, x + ox, x + ox + 1, ink, rop2);
}

// --- polygons ------------------------------------------------------------------------------

namespace {

struct Edge {
    int64_t xTop, yTop, xBottom, yBottom; // 1/16 pixels, yTop < yBottom
    int dir;
    int firstRow, endRow; // rows [firstRow, endRow) sample this edge
};

int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

__int128 CeilDiv128(__int128 a, __int128 b) {
    __int128 q = a / b;
    if ((a % b != 0) && ((a > 0) == (b > 0))) ++q;
    return q;
}

int ClampInt(__int128 v) {
    if (v < INT32_MIN / 2) return INT32_MIN / 2;
    if (v > INT32_MAX / 2) return INT32_MAX / 2;
    return static_cast<int>(v);
}

} // namespace

Region ScanPolygons(const std::vector<std::vector<Fix>>& polygons, int fillMode, int clipTop,
                    int clipBottom) {
    std::vector<Edge> edges;
    for (const std::vector<Fix>& poly : polygons) {
        size_t n = poly.size();
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i) {
            Fix p = poly[i], q = poly[(i + 1) % n];
            if (p.y == q.y) continue;
            Edge e;
            e.dir = p.y < q.y ? 1 : -1;
            if (p.y > q.y) std::swap(p, q);
            e.xTop = p.x, e.yTop = p.y, e.xBottom = q.x, e.yBottom = q.y;
            int64_t first = CeilDiv(p.y, kFixOne), end = CeilDiv(q.y, kFixOne);
            first = std::max<int64_t>({first, clipTop, -kShapeRows});
            end = std::min<int64_t>({end, clipBottom, kShapeRows});
            if (first >= end) continue;
            e.firstRow = static_cast<int>(first);
            e.endRow = static_cast<int>(end);
            edges.push_back(e);
        }
    }
    RegionBuilder out;
    if (edges.empty()) return out.Finish();
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });

    std::vector<const Edge*> active;
    std::vector<std::pair<int, int>> crossings; // first pixel at or right of the crossing, direction
    size_t next = 0;
    int y = edges.front().firstRow;
    while (next < edges.size() || !active.empty()) {
        if (active.empty() && next < edges.size()) y = std::max(y, edges[next].firstRow);
        while (next < edges.size() && edges[next].firstRow <= y)
            active.push_back(&edges[next++]);
        active.erase(
            std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->endRow <= y; }),
            active.end());
        if (active.empty()) continue;

        crossings.clear();
        int64_t sample = static_cast<int64_t>(y) * kFixOne;
        for (const Edge* e : active) {
            __int128 d = e->yBottom - e->yTop;
            __int128 num = static_cast<__int128>(e->xTop) * d +
                           static_cast<__int128>(sample - e->yTop) * (e->xBottom - e->xTop);
            crossings.emplace_back(ClampInt(CeilDiv128(num, d * kFixOne)), e->dir);
        }
        std::sort(crossings.begin(), crossings.end());
        if (fillMode == WINDING) {
            int winding = 0;
            int start = 0;
            for (const auto& [x, dir] : crossings) {
                int before = winding;
                winding += dir;
                if (before == 0 && winding != 0) start = x;
                if (before != 0 && winding == 0) out.AddSpan(y, start, x);
            }
        } else {
            for (size_t i = 0; i + 1 < crossings.size(); i += 2)
                out.AddSpan(y, crossings[i].first, crossings[i + 1].first);
        }
        ++y;
    }
    return out.Finish();
}

// --- ellipses and rounded rectangles -------------------------------------------------------

namespace {

// Largest m >= 0 with m*m*den2 <= q (den2 > 0), or -1 when q < 0.
int64_t IntSqrtRatio(__int128 q, __int128 den2, double guess) {
    if (q < 0) return -1;
    int64_t m = static_cast<int64_t>(std::max(0.0, guess));
    while (m > 0 && static_cast<__int128>(m) * m * den2 > q)
        --m;
    while (static_cast<__int128>(m + 1) * (m + 1) * den2 <= q)
        ++m;
    return m;
}

// Span of row y of the ellipse inscribed in the box; false when the row is empty.
bool EllipseRow(int64_t l, int64_t r, int64_t t, int64_t b, int64_t y, int& x0, int& x1) {
    int64_t w = r - l, h = b - t;
    int64_t dy2 = 2 * y + 1 - (t + b);
    __int128 h2 = static_cast<__int128>(h) * h;
    __int128 q = static_cast<__int128>(w) * w * (h2 - static_cast<__int128>(dy2) * dy2);
    double guess = static_cast<double>(w) *
                   std::sqrt(std::max(0.0, static_cast<double>(h) * h - static_cast<double>(dy2) * dy2)) /
                   static_cast<double>(h);
    int64_t m = IntSqrtRatio(q, h2, guess);
    if (m < 0) return false;
    if (((m - (w + 1)) & 1) != 0) --m; // dx2 has the parity of w + 1
    // A row the curve crosses between pixel centres still gets its middle pixel(s), so the
    // shape reaches every edge of its box however thin it is.
    if (m < 0) m = (w + 1) & 1;
    x0 = static_cast<int>((l + r - 1 - m) / 2);
    x1 = static_cast<int>((l + r - 1 + m) / 2 + 1);
    return true;
}

} // namespace

Region EllipseShape(int left, int top, int right, int bottom, int rowLo, int rowHi) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    RegionBuilder out;
    if (right - left <= 0 || bottom - top <= 0) return out.Finish();
    for (int64_t y = std::max(top, rowLo); y < std::min(bottom, rowHi); ++y) {
        int x0, x1;
        if (EllipseRow(left, right, top, bottom, y, x0, x1)) out.AddSpan(static_cast<int>(y), x0, x1);
    }
    return out.Finish();
}

Region RoundRectShape(int left, int top, int right, int bottom, int cw, int ch, int rowLo, int rowHi) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    int w = right - left, h = bottom - top;
    cw = std::min(std::abs(cw), w);
    ch = std::min(std::abs(ch), h);
    if (cw <= 1 || ch <= 1) return Region::FromRect(left, top, right, bottom);
    RegionBuilder out;
    int half = ch / 2;
    for (int y = std::max(top, rowLo); y < std::min(bottom, rowHi); ++y) {
        int j; // row of the corner ellipse, or -1 for the straight middle
        if (y < top + half)
            j = y - top;
        else if (y >= bottom - half)
            j = ch - (bottom - y);
        else
            j = -1;
        if (j < 0) {
            out.AddSpan(y, left, right);
            continue;
        }
        int x0, x1;
        if (!EllipseRow(left, left + cw, top, top + ch, top + j, x0, x1)) continue;
        out.AddSpan(y, x0, right - (x0 - left));
    }
    return out.Finish();
}

Region ShapeBorder(const Region& shape) {
    Region interior = shape;
    const int offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& o : offsets) {
        Region moved = shape;
        moved.Offset(o[0], o[1]);
        interior = Region::Combine(interior, moved, CombineMode::And);
    }
    return Region::Combine(shape, interior, CombineMode::Diff);
}

} // namespace standin::gdi
