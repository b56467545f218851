// The rasteriser's core: painting rows with a binary raster operation (general path and its
// bit-identical fast paths), the canvas, polygon scan conversion and the box-shaped shapes
// (ellipses, rounded rectangles) as regions.
#include "raster.h"

#include <algorithm>
#include <climits>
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

// A binary operation whose result does not depend on the destination.
bool IgnoresDestination(int table) {
    return ((table >> 1) & 5) == (table & 5);
}

// Solid ink that ignores the destination on 32-bit rows: filled by FillPixels32 with
// Rop2(table, ink.solid, 0).
bool BlockFills(const Surface& s, const Ink& ink, int table) {
    return gFastPaths && !ink.Patterned() && s.bpp == 32 && IgnoresDestination(table);
}

// n >= 16 32-bit pixels of one value, a block at a time; the last block may overlap the one
// before it.
void FillLongPixels32(uint8_t* row, int n, uint32_t value) {
    uint32_t block[16];
    for (uint32_t& b : block)
        b = value;
    uint8_t* const last = row + 4 * static_cast<size_t>(n) - sizeof block;
    for (; row < last; row += sizeof block)
        std::memcpy(row, block, sizeof block);
    std::memcpy(last, block, sizeof block);
}

// The same, short pieces (most of them) in line: four pixels a store, the last store overlapping
// the one before it.
inline void FillPixels32(uint8_t* row, int n, uint32_t value) {
    if (n >= 32) {
        FillLongPixels32(row, n, value);
        return;
    }
    const uint64_t two = value | static_cast<uint64_t>(value) << 32;
    if (n >= 4) {
        const uint64_t four[2] = {two, two};
        uint8_t* const last = row + 4 * static_cast<size_t>(n) - sizeof four;
        for (; row < last; row += sizeof four)
            std::memcpy(row, four, sizeof four);
        std::memcpy(last, four, sizeof four);
    } else if (n >= 2) {
        std::memcpy(row, &two, 8);
        std::memcpy(row + 4 * static_cast<size_t>(n) - 8, &two, 8);
    } else if (n > 0) {
        std::memcpy(row, &value, 4);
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
        if (IgnoresDestination(table)) {
            FillPixels32(row, n, Rop2(table, v, 0));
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

namespace {

// Paints runs of rows through a canvas's clip, with what depends only on the ink worked out once.
class RowPainter {
  public:
    RowPainter(const Canvas& c, const Ink& ink, size_t& hint)
        : c_(c), ink_(ink), hint_(hint), bands_(c.clip->BandCount()),
          // Solid ink that ignores the destination on 32-bit rows (PaintRow's fast path) is one
          // fill a piece.
          fill32_(BlockFills(*c.surface, ink, c.rop2)), value_(Rop2(c.rop2, ink.solid, 0)) {}

    // Runs of rows one after another, in one call: most runs are a single row.
    void Runs(const SpanRun* runs, size_t count, const gdi::Span* spans) {
        for (const SpanRun* r = runs; r != runs + count; ++r)
            (*this)(r->y, r->rows, spans + r->first, r->count);
    }

    // The clip's bands are stepped through from the first one the run reaches: a band of many
    // rows is one step, and a shape's clip of a band a row costs one band a row. A run inside
    // the band of the run before it (most runs, under a clip of few bands) goes straight on.
    [[gnu::always_inline]] void operator()(int y, int rows, const gdi::Span* spans, size_t count) {
        int sy = y + c_.oy;
        const int end = sy + rows;
        if (sy >= top_ && end <= bottom_) {
            Paint(sy, end, spans, count);
            return;
        }
        // Rows that go straight on from the current band start in the next one.
        for (size_t i = sy == bottom_ && hint_ + 1 < bands_ ? hint_ + 1 : First(sy); i < bands_; ++i) {
            const Band band = c_.clip->BandNo(i);
            if (band.top >= end) break;
            hint_ = i;
            top_ = band.top;
            bottom_ = band.bottom;
            visible_ = band.spans.data();
            visibleCount_ = band.spans.size();
            sy = std::max(sy, band.top);
            const int last = std::min(end, band.bottom);
            Paint(sy, last, spans, count);
            if (last >= end) break;
            sy = last;
        }
    }

  private:
    // The first band ending below row sy. Rows mostly come in order: the band of the last row
    // and the next one are tried first.
    size_t First(int sy) const {
        for (size_t i = hint_; i < hint_ + 2 && i < bands_; ++i)
            if (sy < c_.clip->BandNo(i).bottom && (i == 0 || sy >= c_.clip->BandNo(i - 1).bottom)) return i;
        return c_.clip->BandFrom(sy);
    }
    // Rows [sy, last) of the current band.
    [[gnu::always_inline]] void Paint(int sy, int last, const gdi::Span* spans, size_t count) const {
        if (fill32_ && visibleCount_ == 1)
            for (; sy < last; ++sy)
                FillInOne(sy, spans, count);
        else
            for (; sy < last; ++sy)
                Row(sy, spans, count);
    }
    // Solid 32-bit pieces through a band of one span (a shape's clip mostly is one).
    void FillInOne(int sy, const gdi::Span* spans, size_t count) const {
        uint8_t* const row = c_.surface->Row(sy);
        const int left = visible_[0].x0 - c_.ox, right = visible_[0].x1 - c_.ox;
        for (size_t i = 0; i < count; ++i) {
            const int a = std::max(spans[i].x0, left), b = std::min(spans[i].x1, right);
            if (a < b) FillPixels32(row + 4 * static_cast<size_t>(a + c_.ox), b - a, value_);
        }
    }
    void Row(int sy, const gdi::Span* spans, size_t count) const {
        const SpanList visible(visible_, visibleCount_);
        uint8_t* const row = fill32_ ? c_.surface->Row(sy) : nullptr;
        size_t j = 0;
        for (size_t i = 0; i < count; ++i) {
            const int x0 = spans[i].x0 + c_.ox, x1 = spans[i].x1 + c_.ox;
            if (x1 <= x0) continue;
            while (j < visible.size() && visible[j].x1 <= x0)
                ++j;
            for (size_t k = j; k < visible.size() && visible[k].x0 < x1; ++k) {
                const int a = std::max(visible[k].x0, x0), b = std::min(visible[k].x1, x1);
                if (fill32_)
                    FillPixels32(row + 4 * static_cast<size_t>(a), b - a, value_);
                else
                    PaintRow(*c_.surface, sy, a, b, ink_, c_.rop2);
            }
        }
    }

    const Canvas& c_;
    const Ink& ink_;
    size_t& hint_;
    const size_t bands_;
    const bool fill32_;
    const uint32_t value_;
    // The current band (hint_): rows [top_, bottom_) and their visible spans; none yet.
    int top_ = INT_MIN, bottom_ = INT_MIN;
    const gdi::Span* visible_ = nullptr;
    size_t visibleCount_ = 0;
};

} // namespace

void Canvas::Rows(int y, int rows, const gdi::Span* spans, size_t count, const Ink& ink) const {
    if (ink.none || count == 0 || rows <= 0) return;
    RowPainter(*this, ink, hint_)(y, rows, spans, count);
}

void Canvas::Runs(const SpanRun* runs, size_t count, const gdi::Span* spans, const Ink& ink) const {
    if (ink.none) return;
    RowPainter(*this, ink, hint_).Runs(runs, count, spans);
}

void Canvas::Fill(const Region& shape, const Ink& ink) const {
    if (ink.none) return;
    RECT box = clip->Box();
    for (const Band& band : shape.Bands()) {
        int top = std::max(band.top + oy, static_cast<int>(box.top)) - oy;
        int bottom = std::min(band.bottom + oy, static_cast<int>(box.bottom)) - oy;
        for (int y = top; y < bottom; ++y)
            Row(y, band.spans.data(), band.spans.size(), ink);
    }
}

void Canvas::PlotInBox(int x, int y, const Ink& ink) const {
    if (ink.none || (clip->Type() != SIMPLEREGION && !Visible(x, y))) return;
    if (BlockFills(*surface, ink, rop2)) {
        FillPixels32(surface->Row(y + oy) + 4 * static_cast<size_t>(x + ox), 1, Rop2(rop2, ink.solid, 0));
        return;
    }
    PaintRow(*surface, y + oy, x + ox, x + ox + 1, ink, rop2);
}

void Canvas::Plot(int x, int y, const Ink& ink) const {
    if (ink.none || !Visible(x, y)) return;
    PaintRow(*surface, y + oy, x + ox, x + ox + 1, ink, rop2);
}

// --- polygons ------------------------------------------------------------------------------

namespace {

// b > 0. Most scans divide numbers that fit 32 bits, whose division is the quicker one.
inline int64_t FloorDiv(int64_t a, int64_t b) {
    constexpr int64_t k32 = int64_t(1) << 31;
    if (a > -k32 && a < k32 && b < k32) {
        const uint32_t ub = static_cast<uint32_t>(b);
        return a >= 0 ? static_cast<int64_t>(static_cast<uint32_t>(a) / ub)
                      : -static_cast<int64_t>((static_cast<uint32_t>(-a) + ub - 1) / ub);
    }
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}
// The same by kFixOne, a shift: the arithmetic shift of a negative number rounds down too.
inline int64_t CeilFix(int64_t a) {
    return -((-a) >> kFixShift);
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

// Coordinates below this (in 1/16 pixels) keep every stepping quantity inside 64 bits.
constexpr int64_t kStepLimit = int64_t(1) << 40;

bool Steppable(int64_t v) {
    return v > -kStepLimit && v < kStepLimit;
}

// Coordinates below this keep a crossing's numerator inside 64 bits.
bool Small(int64_t v) {
    constexpr int64_t kLimit = int64_t(1) << 28;
    return v > -kLimit && v < kLimit;
}

} // namespace

// An edge under the scan: its crossing with the current row is ceil(num / den), kept as the
// quotient x and the remainder (num = x * den - rem, 0 <= rem < den).
struct PolygonScan::Active {
    const Edge* edge;
    int64_t x, rem, den;
    int64_t stepX, stepRem; // 16 * dx = stepX * den + stepRem, 0 <= stepRem < den
    int endRow;
    int dir;
    bool stepped; // false: huge coordinates, divided afresh at every row
    bool upright; // the same crossing on every row

    // A pending edge taken up at row y, its first. `small`: every coordinate of the edges is
    // Small, which the checks would find of each.
    void Begin(const Pending& p, int y, bool small) {
        edge = p.edge;
        endRow = p.endRow;
        dir = p.edge->dir;
        Start(y, small);
    }
    // The crossing with row y, the first; endRow is set.
    void Start(int y, bool small) {
        const Edge& e = *edge;
        const int64_t d = e.yBottom - e.yTop;
        den = d * kFixOne;
        upright = e.xTop == e.xBottom;
        stepped =
            small || (Steppable(e.xTop) && Steppable(e.xBottom) && Steppable(e.yTop) && Steppable(e.yBottom));
        if (!stepped) {
            At(y);
            return;
        }
        const int64_t dx = e.xBottom - e.xTop;
        if (dx == 0) { // upright: the same pixel on every row
            x = CeilFix(e.xTop);
            rem = (x * kFixOne - e.xTop) * d;
            stepX = stepRem = 0;
            return;
        }
        const int64_t below = static_cast<int64_t>(y) * kFixOne - e.yTop;
        if (small || (Small(e.xTop) && Small(e.xBottom) && Small(e.yTop) && Small(e.yBottom))) {
            const int64_t num = e.xTop * d + below * dx;
            x = CeilDiv(num, den);
            rem = x * den - num;
        } else {
            const __int128 num = static_cast<__int128>(e.xTop) * d + static_cast<__int128>(below) * dx;
            const __int128 q = CeilDiv128(num, den);
            x = static_cast<int64_t>(q);
            rem = static_cast<int64_t>(q * den - num);
        }
        // An edge that ends on its first row is never stepped to a row it crosses: no division
        // for a step (most edges of a small curve's polygon are such).
        if (endRow - y <= 1) {
            stepX = stepRem = 0;
            return;
        }
        stepX = FloorDiv(dx * kFixOne, den);
        stepRem = dx * kFixOne - stepX * den;
    }
    void At(int y) {
        const Edge& e = *edge;
        const __int128 d = e.yBottom - e.yTop;
        const __int128 num =
            static_cast<__int128>(e.xTop) * d +
            static_cast<__int128>(static_cast<int64_t>(y) * kFixOne - e.yTop) * (e.xBottom - e.xTop);
        const __int128 q = CeilDiv128(num, d * kFixOne);
        x = q < -kStepLimit ? -kStepLimit : q > kStepLimit ? kStepLimit : static_cast<int64_t>(q);
    }
    void Next(int y) {
        if (!stepped) {
            At(y);
            return;
        }
        // Without a branch: whether the remainder borrows is as good as random.
        rem -= stepRem;
        const int64_t borrow = rem >> 63; // -1 or 0
        rem += den & borrow;
        x += stepX - borrow;
    }
    int Crossing() const { return ClampInt(x); }
    bool Before(const Active& o) const { return x < o.x || (x == o.x && dir < o.dir); }
};

// Coordinates one by one and the edge written in place: a point pair built aside and copied
// whole stalls on its stores.
inline void PolygonScan::AddEdge(int64_t px, int64_t py, int64_t qx, int64_t qy) {
    if (py == qy) return;
    far_ |= !Small(px) || !Small(py) || !Small(qx) || !Small(qy);
    Edge& e = edges_.emplace_back();
    if (py < qy) {
        e.xTop = px, e.yTop = py, e.xBottom = qx, e.yBottom = qy, e.dir = 1;
    } else {
        e.xTop = qx, e.yTop = qy, e.xBottom = px, e.yBottom = py, e.dir = -1;
    }
}

void PolygonScan::Add(const Fix* points, size_t n) {
    if (n < 2) return;
    ++polygons_;
    for (size_t i = 0; i < n; ++i) {
        const Fix& q = points[i + 1 < n ? i + 1 : 0];
        AddEdge(points[i].x, points[i].y, q.x, q.y);
    }
}

void PolygonScan::Add(const POINT* points, size_t n) {
    if (n < 2) return;
    ++polygons_;
    for (size_t i = 0; i < n; ++i) {
        const POINT& q = points[i + 1 < n ? i + 1 : 0];
        const Fix a = ToFix(static_cast<int>(points[i].x), static_cast<int>(points[i].y)),
                  b = ToFix(static_cast<int>(q.x), static_cast<int>(q.y));
        AddEdge(a.x, a.y, b.x, b.y);
    }
}

PolygonScan::PolygonScan() = default;
PolygonScan::~PolygonScan() = default;

namespace {
// The thread's kept scan and whether a ScratchScan holds it: one thread-local look-up for both.
struct KeptScan {
    PolygonScan scan;
    bool busy = false;
};
KeptScan& Kept() {
    thread_local KeptScan kept;
    return kept;
}
} // namespace

ScratchScan::ScratchScan() {
    KeptScan& kept = Kept();
    if (kept.busy) {
        scan_ = new PolygonScan;
        busy_ = nullptr;
        return;
    }
    kept.busy = true;
    busy_ = &kept.busy;
    scan_ = &kept.scan;
    scan_->Clear();
}

ScratchScan::~ScratchScan() {
    if (busy_)
        *busy_ = false;
    else
        delete scan_;
}

namespace {
// Rows are handed over in batches, so that the painter's set-up is paid once a batch. The batch
// is written in place: the buffers only grow.
constexpr size_t kBatchRuns = 64, kBatchSpans = 1024;
} // namespace

// A lone polygon whose edges run down in one unbroken chain and back up in another (every convex
// one does) has every row crossed by one edge of each chain, whatever the fill mode: the span
// between the two crossings. The chains are walked side by side, without the general scan's
// sorting and bookkeeping (fountains paint many such bands and rings). False, having made no
// rows, for any other polygon.
bool PolygonScan::RunMonotone(int clipTop, int clipBottom, void* context, RowFn row) {
    const size_t m = edges_.size();
    if (polygons_ != 1 || m < 2) return false;
    size_t turns = 0, down = 0;
    for (size_t k = 0; k < m; ++k)
        if (edges_[k].dir != edges_[k ? k - 1 : m - 1].dir) {
            ++turns;
            if (edges_[k].dir > 0) down = k;
        }
    if (turns != 2) return false;
    // Each chain's rows in increasing y, edges the clip leaves no row of dropped: the down chain
    // forwards from its first edge, then the up chain backwards from the edge before it.
    if (pending_.size() < m) pending_.resize(m);
    Pending* const chains = pending_.data();
    const int64_t lo = std::max(clipTop, -kShapeRows), hi = std::min(clipBottom, kShapeRows);
    size_t count = 0;
    // One chain: its edges from k on, stepping along the polygon's order the way it runs.
    auto gather = [&](size_t k, int dir) __attribute__((always_inline)) {
        const size_t from = count;
        for (size_t seen = 0; seen < m && edges_[k].dir == dir; ++seen) {
            const Edge& e = edges_[k];
            const int64_t first = std::max(CeilFix(e.yTop), lo), end = std::min(CeilFix(e.yBottom), hi);
            if (first < end) {
                if (count > from && chains[count - 1].endRow != first) return false;
                chains[count++] = Pending{&e, static_cast<int>(first), static_cast<int>(end)};
            }
            k = dir > 0 ? (k + 1 < m ? k + 1 : 0) : (k ? k - 1 : m - 1);
        }
        return true;
    };
    if (!gather(down, 1)) return false;
    const size_t downCount = count;
    if (!gather(down ? down - 1 : m - 1, -1)) return false;
    const Pending *a = chains, *const aEnd = chains + downCount;
    const Pending *b = aEnd, *const bEnd = chains + count;
    if (a == aEnd || b == bEnd) return a == aEnd && b == bEnd;
    if (a->firstRow != b->firstRow || aEnd[-1].endRow != bEnd[-1].endRow) return false;

    if (runs_.size() < kBatchRuns) runs_.resize(kBatchRuns);
    if (spans_.size() < kBatchSpans) spans_.resize(kBatchSpans);
    SpanRun* const runs = runs_.data();
    gdi::Span* const spans = spans_.data();
    size_t runCount = 0, spanCount = 0;
    const bool small = !far_;
    int y = a->firstRow;
    Active ea, eb;
    ea.Begin(*a, y, small);
    eb.Begin(*b, y, small);
    for (;;) {
        const int event = std::min(ea.endRow, eb.endRow);
        const bool upright = ea.upright && eb.upright;
        for (;;) {
            // A crossing of Small edges is far inside the range Crossing holds it to.
            const int xa = small ? static_cast<int>(ea.x) : ea.Crossing();
            const int xb = small ? static_cast<int>(eb.x) : eb.Crossing();
            // Upright edges alone cross all those rows the same way: one run.
            const int rows = upright ? std::max(event - y, 1) : 1;
            if (xa != xb) {
                spans[spanCount] = gdi::Span{std::min(xa, xb), std::max(xa, xb)};
                runs[runCount++] = SpanRun{y, rows, static_cast<uint32_t>(spanCount), 1};
                ++spanCount;
                if (runCount >= kBatchRuns || spanCount >= kBatchSpans) {
                    row(context, runs, runCount, spans);
                    runCount = spanCount = 0;
                }
            }
            if (rows > 1) {
                y += rows;
                break;
            }
            ++y;
            ea.Next(y);
            eb.Next(y);
            if (y >= event) break;
        }
        if (ea.endRow <= y) {
            if (++a == aEnd) break;
            ea.Begin(*a, y, small);
        }
        if (eb.endRow <= y) {
            if (++b == bEnd) break;
            eb.Begin(*b, y, small);
        }
    }
    if (runCount) row(context, runs, runCount, spans);
    return true;
}

void PolygonScan::Run(int fillMode, int clipTop, int clipBottom, void* context, RowFn row) {
    if (RunMonotone(clipTop, clipBottom, context, row)) return;
    std::vector<Pending>& pending = pending_;
    pending.clear();
    for (const Edge& e : edges_) {
        int64_t first = CeilFix(e.yTop), end = CeilFix(e.yBottom);
        first = std::max<int64_t>({first, clipTop, -kShapeRows});
        end = std::min<int64_t>({end, clipBottom, kShapeRows});
        if (first >= end) continue;
        pending.push_back(Pending{&e, static_cast<int>(first), static_cast<int>(end)});
    }
    if (pending.empty()) return;
    std::sort(pending.begin(), pending.end(),
              [](const Pending& a, const Pending& b) { return a.firstRow < b.firstRow; });

    std::vector<Active>& active = active_;
    std::vector<gdi::Span>& spans = spans_;
    std::vector<SpanRun>& runs = runs_;
    active.clear();
    if (runs.size() < kBatchRuns) runs.resize(kBatchRuns);
    size_t runCount = 0, spanCount = 0;
    auto flush = [&] {
        if (runCount) row(context, runs.data(), runCount, spans.data());
        runCount = spanCount = 0;
    };
    bool allUpright = false; // of the active edges
    size_t next = 0;
    int firstEnd = INT_MAX; // the first row past an active edge
    int y = pending.front().firstRow;
    while (next < pending.size() || !active.empty()) {
        if (active.empty() && next < pending.size()) y = std::max(y, pending[next].firstRow);
        const size_t known = active.size();
        while (next < pending.size() && pending[next].firstRow <= y) {
            // Started in place, as edges are added.
            active.emplace_back().Begin(pending[next], y, !far_);
            ++next;
        }
        const size_t added = active.size() - known;
        for (size_t i = known; i < active.size(); ++i)
            firstEnd = std::min(firstEnd, active[i].endRow);
        bool changed = added > 0;
        if (firstEnd <= y) {
            changed = true;
            active.erase(
                std::remove_if(active.begin(), active.end(), [y](const Active& a) { return a.endRow <= y; }),
                active.end());
            firstEnd = INT_MAX;
            for (const Active& a : active)
                firstEnd = std::min(firstEnd, a.endRow);
        }
        if (active.empty()) continue;

        // Up to the next edge's start or end the same edges cross the rows.
        const int event = next < pending.size() ? std::min(firstEnd, pending[next].firstRow) : firstEnd;
        if (changed)
            allUpright = std::all_of(active.begin(), active.end(), [](const Active& a) { return a.upright; });
        Active* const edges = active.data();
        const size_t n = active.size();
        if (added > 16)
            std::sort(edges, edges + n, [](const Active& a, const Active& b) { return a.Before(b); });
        for (;;) {
            // The edges stay in crossing order from row to row but where they cross or start: a few
            // moves of an insertion sort.
            for (size_t i = 1; i < n; ++i) {
                if (!edges[i].Before(edges[i - 1])) continue;
                Active moving = edges[i];
                size_t j = i;
                for (; j > 0 && moving.Before(edges[j - 1]); --j)
                    edges[j] = edges[j - 1];
                edges[j] = moving;
            }
            // Upright edges alone cross all those rows the same way: one run.
            const int rows = allUpright ? std::max(event - y, 1) : 1;
            // A row holds at most one span for every two edges.
            if (spans.size() < spanCount + n / 2 + 1)
                spans.resize(std::max(spanCount + n / 2 + 1, kBatchSpans));
            gdi::Span* const first = spans.data() + spanCount;
            gdi::Span* out = first;
            if (fillMode == WINDING) {
                int winding = 0;
                int start = 0;
                for (size_t i = 0; i < n; ++i) {
                    const int x = edges[i].Crossing();
                    const int was = winding;
                    winding += edges[i].dir;
                    if (was == 0 && winding != 0) start = x;
                    if (was != 0 && winding == 0 && x > start) *out++ = gdi::Span{start, x};
                }
            } else {
                for (size_t i = 0; i + 1 < n; i += 2) {
                    const int x0 = edges[i].Crossing(), x1 = edges[i + 1].Crossing();
                    if (x1 > x0) *out++ = gdi::Span{x0, x1};
                }
            }
            if (out != first) {
                runs[runCount++] =
                    SpanRun{y, rows, static_cast<uint32_t>(spanCount), static_cast<uint32_t>(out - first)};
                spanCount += static_cast<size_t>(out - first);
                if (runCount >= kBatchRuns || spanCount >= kBatchSpans) flush();
            }
            if (rows > 1) {
                y += rows; // upright edges keep their crossing
                break;
            }
            ++y;
            for (size_t i = 0; i < n; ++i)
                edges[i].Next(y);
            if (y >= event) break;
        }
    }
    flush();
}

int PolygonScan::RowsReached(int clipTop, int clipBottom) const {
    if (edges_.empty()) return 0;
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (const Edge& e : edges_) {
        top = std::min(top, e.yTop);
        bottom = std::max(bottom, e.yBottom);
    }
    const int64_t first = std::max<int64_t>(CeilFix(top), clipTop),
                  end = std::min<int64_t>(CeilFix(bottom), clipBottom);
    return first < end ? static_cast<int>(std::min<int64_t>(end - first, INT_MAX)) : 0;
}

namespace {

Region ScanToRegion(PolygonScan& scan, int fillMode, int clipTop, int clipBottom) {
    RegionBuilder out;
    // Most rows of a shape make a band of a span or two; a tall one grows as it needs.
    const size_t rows = static_cast<size_t>(std::min(scan.RowsReached(clipTop, clipBottom), 4096));
    out.Reserve(rows, 2 * rows);
    scan.Scan(fillMode, clipTop, clipBottom,
              [&out](int y, const gdi::Span* spans, size_t count) { out.AddRow(y, spans, count); });
    return out.Finish();
}

} // namespace

Region ScanPolygons(const std::vector<std::vector<Fix>>& polygons, int fillMode, int clipTop,
                    int clipBottom) {
    ScratchScan scan;
    for (const std::vector<Fix>& poly : polygons)
        scan->Add(poly);
    return ScanToRegion(*scan, fillMode, clipTop, clipBottom);
}

Region ScanPolygons(const POINT* points, const int* counts, int polygons, int fillMode, int clipTop,
                    int clipBottom) {
    ScratchScan scan;
    for (int k = 0; k < polygons; points += counts[k++])
        scan->Add(points, static_cast<size_t>(counts[k]));
    return ScanToRegion(*scan, fillMode, clipTop, clipBottom);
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
