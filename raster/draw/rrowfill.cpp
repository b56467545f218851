// Plain fills of opaque copies a row at a time: each row the union of what its edges paint and
// the spans between its crossings, as runs of the colour.
#include "rpainter.h"
#include "rquadedge.h"

#include <algorithm>
#include <new>
#include <type_traits>

using namespace raster_fill;

namespace {

// One edge of a plain fill stepped upward a row at a time: the columns it paints on the row
// (as EdgeWalk paints them) and the crossing it records there, its leftmost column on every row
// below its upper end.
struct RowEdge {
    QuadEdge walk;
    int64_t start = 0; // its first row within the rows filled
    int64_t top = 0;   // its upper end's row, which records nothing
    int direction = 0;
    int64_t from = 0, to = 0; // the columns painted on the current row
    int crossing = 0;         // the direction it records there, 0 for none

    RowEdge(RasterPoint p, RasterPoint q, int64_t rowFrom)
        : walk(p, q, rowFrom), start(std::max(walk.first, rowFrom)), top(std::max(p.y, q.y)),
          direction(q.y > p.y   ? 1
                    : q.y < p.y ? -1
                                : 0) {}
};

// One row painted: the union of what its edges paint and the spans between its crossings under
// the fill rule, as runs. `edges` are sorted by their first column; each span starts at a
// crossing and ends next to the crossing that closes it, so every piece painted starts at an
// edge's first column and the pieces join in that order. Every row of a closed figure crosses
// it upward as often as downward, so every span opened is closed on its row. Bytes: the pixel
// size when the runs are the colour's bytes alone (no marks; Clipped: within the region), else 0.
template <int Bytes, bool Clipped, class Runs>
void PaintRowUnion(const Painter& paint, const Runs& runs, int64_t y, RowEdge* const* edges, int count,
                   int fillRule) {
    const int64_t width = paint.image->width;
    uint8_t* const row = paint.image->pixels + static_cast<ptrdiff_t>(y) * paint.image->stride;
    auto fill = [&](int64_t left, int64_t n) {
        if constexpr (Bytes > 0) runs.Fill(row + left * Bytes, static_cast<int>(n));
    };
    struct NoWalk {};
    std::conditional_t<Clipped, RegionRowWalk, NoWalk> walk = [&] {
        if constexpr (Clipped)
            return RegionRowWalk(paint.image->region, y);
        else
            return NoWalk{};
    }();
    auto emit = [&](int64_t left, int64_t right) {
        left = std::max<int64_t>(left, 0);
        right = std::min(right, width - 1);
        if (left > right) return;
        if constexpr (Clipped)
            walk.Pieces(left, right + 1, fill);
        else if constexpr (Bytes > 0)
            fill(left, right - left + 1);
        else
            paint.Run(static_cast<int>(y), static_cast<int>(left), static_cast<int>(right - left + 1));
    };
    int64_t left = edges[0]->from, right = edges[0]->to;
    int state = 0;
    for (int i = 0; i < count; ++i) {
        const RowEdge& e = *edges[i];
        if (state == 0 && e.from > right + 1) {
            emit(left, right);
            left = e.from;
        }
        right = std::max(right, e.to);
        state = fillRule == 1 ? state + e.crossing : state ^ (e.crossing & 1);
    }
    emit(left, right);
}

// The rows from..to painted, the edges taken on at their first rows (byRow: by first row) and
// kept in `active` in column order. Without `spans` only the edges are painted.
template <int Bytes, bool Clipped = false>
void PaintRowUnions(const Painter& paint, RowEdge* const* byRow, RowEdge** active, int count, int64_t from,
                    int64_t to, int fillRule, bool spans) {
    // The colour's pixel repeated, built once for all the runs.
    struct NoPattern {
        explicit NoPattern(const uint8_t*) {}
    };
    using Runs = std::conditional_t<Bytes == 0, NoPattern, PixelPattern<Bytes>>;
    const Runs runs(paint.colour.value);
    int64_t y = from;
    for (int next = 0, live = 0; next < count || live > 0; ++y) {
        if (live == 0) y = std::max(y, byRow[next]->start);
        if (y > to) break;
        while (next < count && byRow[next]->start == y)
            active[live++] = byRow[next++];
        // Each edge still on the row stepped onto it and put among those before it: edges
        // seldom pass one another from row to row, so the order of the row before nearly holds.
        int kept = 0;
        for (int i = 0; i < live; ++i) {
            RowEdge* e = active[i];
            if (e->walk.last < y) continue;
            int64_t low = INT64_MAX, high = INT64_MIN;
            e->walk.Row(y, low, high);
            e->from = low, e->to = high;
            e->crossing = y < e->top && spans ? e->direction : 0;
            int j = kept++;
            for (; j > 0 && active[j - 1]->from > low; --j)
                active[j] = active[j - 1];
            active[j] = e;
        }
        live = kept;
        if (live > 0) PaintRowUnion<Bytes, Clipped>(paint, runs, y, active, live, fillRule);
    }
}

} // namespace

namespace raster_fill {

// Whether the figure is a rectangle of level and upright sides, none of them a point (its first
// point repeated at its end or not): its edges and spans paint every pixel of its box.
bool UprightRectangle(const RasterPoint* p, int n) {
    if (n == 5 ? p[4].x != p[0].x || p[4].y != p[0].y : n != 4) return false;
    const bool levelFirst = p[0].y == p[1].y;
    for (int i = 0; i < 4; ++i) {
        const RasterPoint a = p[i], b = p[(i + 1) & 3];
        const bool level = (i % 2 == 0) == levelFirst;
        if (level ? a.y != b.y || a.x == b.x : a.x != b.x || a.y == b.y) return false;
    }
    return true;
}

// Such a rectangle as FillRowUnions paints it onto a direct image without marks: each row one
// run across the box, within the region when Clipped.
template <int Bytes, bool Clipped>
int PaintUprightRectangle(const Painter& paint, const RasterRect& box, int64_t rowFrom, int64_t rowTo) {
    const RasterImage* image = paint.image;
    const int64_t left = std::max(box.left, 0), right = std::min(box.right, image->width - 1);
    if (left > right) return 1;
    const PixelPattern<Bytes> runs(paint.colour.value);
    for (int64_t y = rowFrom; y <= rowTo; ++y) {
        uint8_t* const row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
        auto fill = [&](int64_t from, int64_t n) { runs.Fill(row + from * Bytes, static_cast<int>(n)); };
        if constexpr (Clipped)
            RegionRowWalk(image->region, y).Pieces(left, right + 1, fill);
        else
            fill(left, right - left + 1);
    }
    return 1;
}

// Plain edges of an opaque copy paint a pixel the same however often it is painted, so the
// figures are filled a row at a time, each row as the runs of PaintRowUnion, with the edges met
// on the row kept in column order from one row to the next. A segment that fails stops the
// figures there with 0, the edges before it painted without spans.
int FillRowUnions(const Painter& paint, const RasterPoint* points, int total, const int* lengths,
                  int fillRule, const RasterRect& bounds) {
    int64_t rowFrom = std::max(bounds.bottom, 0), rowTo = std::min(bounds.top, paint.image->height - 1);
    // Clipped and unmarked, rows the region leaves empty paint nothing: they are not walked.
    if (paint.clipped && !paint.rows) {
        const RasterRect box = ClipRegionBox(paint.image->region);
        rowFrom = std::max<int64_t>(rowFrom, box.bottom), rowTo = std::min<int64_t>(rowTo, box.top);
    }
    if ((!lengths || lengths[0] == total) && UprightRectangle(points, total) && paint.direct && !paint.rows) {
        switch (paint.direct * (paint.clipped ? -1 : 1)) {
        case -1:
            return PaintUprightRectangle<1, true>(paint, bounds, rowFrom, rowTo);
        case -3:
            return PaintUprightRectangle<3, true>(paint, bounds, rowFrom, rowTo);
        case -4:
            return PaintUprightRectangle<4, true>(paint, bounds, rowFrom, rowTo);
        case 1:
            return PaintUprightRectangle<1, false>(paint, bounds, rowFrom, rowTo);
        case 3:
            return PaintUprightRectangle<3, false>(paint, bounds, rowFrom, rowTo);
        default:
            return PaintUprightRectangle<4, false>(paint, bounds, rowFrom, rowTo);
        }
    }
    int edgeCount = 0;
    ForEachFigure(points, total, lengths, [&](const RasterPoint*, int n) {
        edgeCount += n >= 3 ? n : n == 1;
        return true;
    });
    // Edges, then the edges by first row, then the edges on the current row by column.
    constexpr int kStackEdges = 32;
    alignas(RowEdge) unsigned char local[kStackEdges * (sizeof(RowEdge) + 2 * sizeof(RowEdge*))];
    const size_t bytes = static_cast<size_t>(edgeCount) * (sizeof(RowEdge) + 2 * sizeof(RowEdge*));
    void* block = edgeCount <= kStackEdges ? local : RasterAlloc(bytes);
    if (!block) return 0;
    auto* edges = static_cast<RowEdge*>(block);
    RowEdge** byRow = reinterpret_cast<RowEdge**>(edges + edgeCount);
    RowEdge** active = byRow + edgeCount;
    int count = 0, result = 1;
    ForEachFigure(points, total, lengths, [&](const RasterPoint* p, int n) {
        if (n == 2) return (result = FillSegment(paint, p)) != 0;
        for (int i = 0; i < n; ++i) {
            RowEdge* e = new (&edges[count]) RowEdge(p[i], p[i + 1 < n ? i + 1 : 0], rowFrom);
            if (e->walk.last >= rowFrom && e->walk.first <= rowTo) byRow[count++] = e;
        }
        return true;
    });
    std::sort(byRow, byRow + count, [](const RowEdge* a, const RowEdge* b) { return a->start < b->start; });
    const bool spans = result != 0;
    switch (paint.direct && !paint.rows ? paint.direct * (paint.clipped ? -1 : 1) : 0) {
    case -1:
        PaintRowUnions<1, true>(paint, byRow, active, count, rowFrom, rowTo, fillRule, spans);
        break;
    case -3:
        PaintRowUnions<3, true>(paint, byRow, active, count, rowFrom, rowTo, fillRule, spans);
        break;
    case -4:
        PaintRowUnions<4, true>(paint, byRow, active, count, rowFrom, rowTo, fillRule, spans);
        break;
    case 1:
        PaintRowUnions<1>(paint, byRow, active, count, rowFrom, rowTo, fillRule, spans);
        break;
    case 3:
        PaintRowUnions<3>(paint, byRow, active, count, rowFrom, rowTo, fillRule, spans);
        break;
    case 4:
        PaintRowUnions<4>(paint, byRow, active, count, rowFrom, rowTo, fillRule, spans);
        break;
    default:
        PaintRowUnions<0>(paint, byRow, active, count, rowFrom, rowTo, fillRule, spans);
        break;
    }
    if (block != local) RasterFree(block);
    return result;
}

// Whether every figure has level and upright edges only and none is a segment: smooth edges of
// such figures weigh no pixel, so an opaque fill paints them as a plain fill does.
bool RectilinearFigures(const RasterPoint* points, int total, const int* lengths) {
    bool rectilinear = true;
    ForEachFigure(points, total, lengths, [&](const RasterPoint* p, int n) {
        rectilinear = n != 2;
        for (int i = 0; i < n && rectilinear; ++i) {
            const RasterPoint a = p[i], b = p[i + 1 < n ? i + 1 : 0];
            rectilinear = a.x == b.x || a.y == b.y;
        }
        return rectilinear;
    });
    return rectilinear;
}

} // namespace raster_fill
