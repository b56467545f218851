// The rasteriser's core: raster operations, inks (what a pen or brush puts on a surface), the
// canvas that applies them through a clip region, and the shape scan converters.
// Shapes are produced as regions in device coordinates and painted span by span.
#pragma once

#include "region.h"
#include "surface.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace standin::gdi {

// --- raster operations ---------------------------------------------------------------------
// A ternary operation's index (bits 16-23 of its code) is its truth table: result bit =
// index bit number (P << 2 | S << 1 | D). Applied to every bit of the pixel values.
inline uint32_t Rop3(uint8_t index, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!((index >> i) & 1)) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}
inline bool RopUsesSource(uint8_t index) {
    return ((index >> 2) & 0x33) != (index & 0x33);
}
inline bool RopUsesPattern(uint8_t index) {
    return ((index >> 4) & 0x0F) != (index & 0x0F);
}
inline bool RopUsesDest(uint8_t index) {
    return ((index >> 1) & 0x55) != (index & 0x55);
}

// A binary operation R2_x is the truth table x - 1 over (pen << 1 | dest). Stored values
// outside 1..16 draw with the low four bits of (value - 1).
inline int Rop2Table(int stored) {
    return (stored - 1) & 15;
}
inline uint32_t Rop2(int table, uint32_t pen, uint32_t d) {
    uint32_t r = 0;
    if (table & 1) r |= ~pen & ~d;
    if (table & 2) r |= ~pen & d;
    if (table & 4) r |= pen & ~d;
    if (table & 8) r |= pen & d;
    return r;
}
// The ternary index that applies a binary table with the pattern as the pen.
inline uint8_t Rop2AsRop3(int table) {
    uint8_t index = 0;
    for (int i = 0; i < 8; ++i)
        if ((table >> (((i >> 2) & 1) << 1 | (i & 1))) & 1) index |= static_cast<uint8_t>(1 << i);
    return index;
}

// --- inks ----------------------------------------------------------------------------------
// Pixel values ready for one surface: a solid value or a tiled pattern aligned to an origin
// (surface coordinates). Transparent pattern cells (hatch backgrounds in TRANSPARENT mode)
// leave the destination alone.
struct Ink {
    bool none = false; // draws nothing (null pen or brush)
    uint32_t solid = 0;
    int pw = 0, ph = 0; // pattern size; 0 = solid
    std::vector<uint32_t> cells;
    std::vector<uint8_t> opaque; // per cell; empty = all opaque
    int orgX = 0, orgY = 0;

    bool Patterned() const { return pw > 0; }
    // Pattern cell of a surface pixel; false when transparent.
    bool At(int x, int y, uint32_t& value) const {
        if (!Patterned()) {
            value = solid;
            return true;
        }
        int px = (x - orgX) % pw, py = (y - orgY) % ph;
        if (px < 0) px += pw;
        if (py < 0) py += ph;
        size_t i = static_cast<size_t>(py) * pw + px;
        value = cells[i];
        return opaque.empty() || opaque[i];
    }
};

// Rows [y, y + rows) that hold the same spans: `count` of them from `first` in a span array.
struct SpanRun {
    int y, rows;
    uint32_t first, count;
};

// --- canvas --------------------------------------------------------------------------------
// One drawing operation's access to a surface: device coordinates are offset by (ox, oy) to
// reach the surface, and every write stays inside `clip` (surface coordinates).
struct Canvas {
    Surface* surface = nullptr;
    const Region* clip = nullptr;
    int ox = 0, oy = 0;
    int rop2 = 12; // binary table (R2_COPYPEN - 1)

    // Paints the device-space row segment [x0, x1) at y.
    void Span(int y, int x0, int x1, const Ink& ink) const;
    // Paints sorted, non-overlapping device-space segments of row y.
    void Row(int y, const gdi::Span* spans, size_t count, const Ink& ink) const {
        Rows(y, 1, spans, count, ink);
    }
    // The same segments on each of the rows [y, y + rows).
    void Rows(int y, int rows, const gdi::Span* spans, size_t count, const Ink& ink) const;
    // Runs of rows in increasing y, their spans in `spans`.
    void Runs(const SpanRun* runs, size_t count, const gdi::Span* spans, const Ink& ink) const;
    void Fill(const Region& deviceShape, const Ink& ink) const;
    void Plot(int x, int y, const Ink& ink) const;
    // Plot for a pixel known to lie inside the clip's box.
    void PlotInBox(int x, int y, const Ink& ink) const;
    bool Visible(int x, int y) const { return clip->Contains(x + ox, y + oy); }

  private:
    mutable size_t hint_ = 0; // the clip band of the last row painted
};

// When false every operation takes its general path (tests compare both).
bool FastPathsEnabled();
void EnableFastPaths(bool on);

// Paints a surface row segment [x0, x1) (already clipped) with a binary operation: the
// general path pixel by pixel, or the equivalent fast path.
void PaintRow(Surface& s, int y, int x0, int x1, const Ink& ink, int rop2Table);

// --- scan conversion -----------------------------------------------------------------------
// Polygon vertices in 1/16 device pixels. A pixel (x, y) is inside when the point (x, y)
// is, with left and top edges inside and right and bottom edges outside.
struct Fix {
    int64_t x, y;
};
constexpr int kFixShift = 4;
constexpr int64_t kFixOne = 1 << kFixShift;
inline Fix ToFix(double x, double y) {
    return Fix{static_cast<int64_t>(x * kFixOne + (x >= 0 ? 0.5 : -0.5)),
               static_cast<int64_t>(y * kFixOne + (y >= 0 ? 0.5 : -0.5))};
}
inline Fix ToFix(int x, int y) {
    return Fix{static_cast<int64_t>(x) * kFixOne, static_cast<int64_t>(y) * kFixOne};
}

// Shapes built row by row never reach beyond rows +-kShapeRows, so absurd coordinates cost a
// bounded amount of work (drawing limits them to its clip first).
constexpr int kShapeRows = 1 << 18;

// Scan conversion row by row: the edges are gathered once and stepped from row to row with the
// exact remainder (the crossings are those of a division at every row), and each row's spans are
// handed over as they are made, so filling a shape allocates nothing per row.
class PolygonScan {
  public:
    PolygonScan();
    ~PolygonScan();
    PolygonScan(const PolygonScan&) = delete;
    PolygonScan& operator=(const PolygonScan&) = delete;

    // Adds a polygon (implicitly closed).
    void Add(const Fix* points, size_t count);
    void Add(const std::vector<Fix>& polygon) { Add(polygon.data(), polygon.size()); }
    // Adds a polygon of whole device pixels.
    void Add(const POINT* points, size_t count);
    // Forgets the polygons (the buffers are kept).
    void Clear() {
        edges_.clear();
        polygons_ = 0;
        far_ = false;
    }
    // How many rows of [clipTop, clipBottom) lie between the polygons' top and bottom.
    int RowsReached(int clipTop, int clipBottom) const;

    // Calls row(y, spans, count) for every row of [clipTop, clipBottom) that holds pixels, in
    // increasing y, under the fill mode. The spans are sorted, non-empty and never overlap (they
    // may touch).
    template <class F> void Scan(int fillMode, int clipTop, int clipBottom, F&& row) {
        Run(fillMode, clipTop, clipBottom, &row,
            [](void* f, const SpanRun* runs, size_t n, const Span* spans) {
                for (const SpanRun* r = runs; r != runs + n; ++r)
                    for (int k = 0; k < r->rows; ++k)
                        (*static_cast<std::remove_reference_t<F>*>(f))(r->y + k, spans + r->first, r->count);
            });
    }
    // The same rows as runs(runs, n, spans), a batch of runs at a time: each run's rows hold the
    // same spans (where every edge crossing them is upright, a run has many rows).
    template <class F> void ScanRuns(int fillMode, int clipTop, int clipBottom, F&& runs) {
        Run(fillMode, clipTop, clipBottom, &runs, [](void* f, const SpanRun* r, size_t n, const Span* spans) {
            (*static_cast<std::remove_reference_t<F>*>(f))(r, n, spans);
        });
    }

  private:
    struct Edge {
        int64_t xTop, yTop, xBottom, yBottom; // 1/16 pixels, yTop < yBottom
        int dir;
    };
    struct Pending {
        const Edge* edge;
        int firstRow, endRow;
    };
    struct Active;
    using RowFn = void (*)(void*, const SpanRun*, size_t, const Span*);
    void AddEdge(int64_t px, int64_t py, int64_t qx, int64_t qy);
    void Run(int fillMode, int clipTop, int clipBottom, void* context, RowFn row);
    bool RunMonotone(int clipTop, int clipBottom, void* context, RowFn row);
    std::vector<Edge> edges_;
    size_t polygons_ = 0;
    bool far_ = false; // some edge's coordinate is past what the scan's quicker arithmetic holds
    std::vector<Pending> pending_;
    std::vector<Active> active_;
    std::vector<Span> spans_;
    std::vector<SpanRun> runs_;
};

// The calling thread's kept scan, cleared, while no other user holds it (else a scan of its
// own): shapes drawn one after another reuse the same buffers.
class ScratchScan {
  public:
    ScratchScan();
    ~ScratchScan();
    ScratchScan(const ScratchScan&) = delete;
    ScratchScan& operator=(const ScratchScan&) = delete;
    PolygonScan& operator*() const { return *scan_; }
    PolygonScan* operator->() const { return scan_; }

  private:
    PolygonScan* scan_;
    bool* busy_; // the kept scan's flag while this holds it, else null
};

// Rows [clipTop, clipBottom) of the polygons (each implicitly closed) under the fill mode.
Region ScanPolygons(const std::vector<std::vector<Fix>>& polygons, int fillMode, int clipTop, int clipBottom);
// The same for polygons of whole device pixels end to end, counts[k] points each.
Region ScanPolygons(const POINT* points, const int* counts, int polygons, int fillMode, int clipTop,
                    int clipBottom);

// The pixels of an ellipse inscribed in [left, right) x [top, bottom), symmetric about the
// box centre; only rows in [rowLo, rowHi) are made (drawing passes its clip). Empty for an
// empty box.
Region EllipseShape(int left, int top, int right, int bottom, int rowLo = -kShapeRows,
                    int rowHi = kShapeRows);
// A rectangle [left, right) x [top, bottom) whose corners are quarters of a cw x ch ellipse.
Region RoundRectShape(int left, int top, int right, int bottom, int cw, int ch, int rowLo = -kShapeRows,
                      int rowHi = kShapeRows);
// The shape's boundary: its pixels that have a 4-neighbour outside it.
Region ShapeBorder(const Region& shape);

// --- lines ---------------------------------------------------------------------------------
// Calls plot(x, y, step) for every pixel of the thin line from a to b (b excluded), step counting
// from 0 at a. Only pixels inside [bounds) are produced, so long lines cost what they show.
template <class F> void ThinLine(int x0, int y0, int x1, int y1, const RECT& bounds, F&& plot);

} // namespace standin::gdi

#include "raster_line.h"
