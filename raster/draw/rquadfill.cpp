// Convex quadrilaterals of one opaque colour onto direct images: each row one run between the
// columns its edges paint.
#include "rpainter.h"
#include "rquadedge.h"

#include <algorithm>

using namespace raster_fill;

namespace {

// One row's run between the columns its edges paint, cut to the image; the rows ahead asked for.
template <int Bytes>
[[gnu::always_inline]] inline void PaintQuadRun(uint8_t* row, ptrdiff_t stride, int64_t width, int64_t y,
                                                int64_t to, int64_t low, int64_t high,
                                                const PixelPattern<Bytes>& runs) {
    low = std::max<int64_t>(low, 0);
    high = std::min(high, width - 1);
    if (low > high) return;
    // The rows ahead lie in much the same columns.
    if (y + kQuadRowsAhead <= to)
        PrefetchPixels(row + kQuadRowsAhead * stride + low * Bytes, static_cast<int>(high - low + 1) * Bytes);
    runs.Fill(row + low * Bytes, static_cast<int>(high - low + 1));
}

// A band over which only a segment's two long sides paint (most rows of a thin one): the two
// walked as locals of their one kind, whose state stays in registers over the pixel stores.
template <int Bytes, QuadEdge::Kind K>
uint8_t* PaintPairRows(uint8_t* row, ptrdiff_t stride, int64_t width, QuadEdge* e0, QuadEdge* e1, int64_t y0,
                       int64_t y1, int64_t to, const PixelPattern<Bytes>& runs) {
    QuadEdge a = *e0, b = *e1;
    for (int64_t y = y0; y < y1; ++y, row += stride) {
        int64_t low = INT64_MAX, high = INT64_MIN;
        a.RowOf<K>(y, low, high);
        b.RowOf<K>(y, low, high);
        PaintQuadRun<Bytes>(row, stride, width, y, to, low, high, runs);
    }
    *e0 = a;
    *e1 = b;
    return row;
}

// Each row is one run: from the first to the last column its edges paint (what the span between
// its crossings paints lies within them). The rows go in bands over which the same edges paint.
template <int Bytes>
void PaintQuadRows(RasterImage* image, QuadEdge* edges, int64_t from, int64_t to, const uint8_t* colour) {
    const int64_t width = image->width;
    const ptrdiff_t stride = image->stride;
    const PixelPattern<Bytes> runs(colour);
    int64_t cuts[10] = {from, to + 1};
    int count = 2;
    for (int i = 0; i < 4; ++i)
        for (int64_t cut : {edges[i].first, edges[i].last + 1})
            if (cut > from && cut <= to) cuts[count++] = cut;
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && cuts[j - 1] > cuts[j]; --j)
            std::swap(cuts[j - 1], cuts[j]);
    uint8_t* row = image->pixels + static_cast<ptrdiff_t>(from) * stride;
    for (int band = 0; band + 1 < count; ++band) {
        const int64_t y0 = cuts[band], y1 = cuts[band + 1];
        QuadEdge* active[4];
        int n = 0;
        for (int i = 0; i < 4; ++i)
            if (y0 >= edges[i].first && y0 <= edges[i].last) active[n++] = &edges[i];
        if (n == 2 && active[0]->kind == active[1]->kind && active[0]->kind != QuadEdge::kFlat) {
            row = active[0]->kind == QuadEdge::kSteep
                      ? PaintPairRows<Bytes, QuadEdge::kSteep>(row, stride, width, active[0], active[1], y0,
                                                               y1, to, runs)
                      : PaintPairRows<Bytes, QuadEdge::kShallow>(row, stride, width, active[0], active[1], y0,
                                                                 y1, to, runs);
            continue;
        }
        for (int64_t y = y0; y < y1; ++y, row += stride) {
            int64_t low = INT64_MAX, high = INT64_MIN;
            for (int i = 0; i < n; ++i)
                active[i]->Row(y, low, high);
            PaintQuadRun<Bytes>(row, stride, width, y, to, low, high, runs);
        }
    }
}

} // namespace

// Its edge steps and row fills inlined: the calls per row cost as much as the work.
[[gnu::flatten]] int RasterFillQuadDirect(RasterImage* image, const RasterPoint quad[4],
                                          const ColorRecord* colour) {
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0 || !RasterPointsInRange(quad, 4))
        return -1;
    const int bytes = image->type == RIMG_RGB24 ? 3 : image->type == RIMG_CMYK32 ? 4 : 1;
    for (int i = 0; i < 4; ++i)
        if (quad[i].x == quad[(i + 1) % 4].x && quad[i].y == quad[(i + 1) % 4].y) return -1;
    // Two crossings on every row it spans: its edges go up, then down (around the figure), turning
    // twice at most; otherwise the general filler takes it.
    int turns = 0, previous = 0;
    for (int i = 0; i < 8; ++i) {
        const int dy = quad[(i + 1) % 4].y - quad[i % 4].y, direction = dy > 0 ? 1 : dy < 0 ? -1 : 0;
        if (direction == 0) continue;
        if (i >= 4 && previous != 0 && direction != previous) ++turns;
        previous = direction;
    }
    if (turns > 2) return -1;
    RasterRect bounds;
    Bounds(&bounds, quad, 4);
    const int64_t from = std::max(bounds.bottom, 0), to = std::min(bounds.top, image->height - 1);
    if (from > to) return 1;
    QuadEdge edges[4] = {{quad[0], quad[1], from},
                         {quad[1], quad[2], from},
                         {quad[2], quad[3], from},
                         {quad[3], quad[0], from}};
    switch (bytes) {
    case 1:
        PaintQuadRows<1>(image, edges, from, to, colour->value);
        break;
    case 3:
        PaintQuadRows<3>(image, edges, from, to, colour->value);
        break;
    default:
        PaintQuadRows<4>(image, edges, from, to, colour->value);
        break;
    }
    return 1;
}
