// Filling figures by scan conversion with per-row crossing lists under the nonzero or even-odd
// rule, with plain, smooth or pixel-centre edges: the edges are walked once to paint their pixels
// and record their crossings, then each row's spans are painted.
#include "rpainter.h"

#include "merge.h"
#include "rasterop.h"
#include "rconvert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace raster_fill;

namespace {

constexpr int kPoolBlock = 8192;
constexpr int kRowFirstCapacity = 10;

// ---- crossing lists ----

struct EdgeEntry {
    int32_t x;
    int32_t direction;
};

// Most rows of most figures hold two crossings, a ring's four: those live in the row itself.
constexpr int kRowLocal = 4;

struct EdgeRow {
    int32_t count;
    int32_t capacity;
    EdgeEntry* entries;
    EdgeEntry local[kRowLocal];
};

struct EdgeBlock {
    EdgeBlock* next;
    int32_t free;
    EdgeEntry entries[kPoolBlock];
};

// The first entries come from the pool itself: most figures with rows of more than two
// crossings (a fountain's rings) need a few dozen, and a block from the heap costs more than
// their walk.
constexpr int kPoolLocal = 512;

struct EdgePool {
    EdgeBlock* blocks = nullptr;
    int localFree = kPoolLocal;
    EdgeEntry local[kPoolLocal];
};

EdgeEntry* PoolTake(EdgePool* pool, int count) {
    if (count <= pool->localFree) {
        pool->localFree -= count;
        return pool->local + pool->localFree;
    }
    if (count > kPoolBlock) return nullptr;
    if (!pool->blocks || pool->blocks->free < count) {
        auto* block = static_cast<EdgeBlock*>(RasterAlloc(sizeof(EdgeBlock)));
        if (!block) return nullptr;
        block->next = pool->blocks;
        block->free = kPoolBlock;
        pool->blocks = block;
    }
    pool->blocks->free -= count;
    return pool->blocks->entries + pool->blocks->free;
}

void PoolFree(EdgePool* pool) {
    while (pool->blocks) {
        EdgeBlock* next = pool->blocks->next;
        RasterFree(pool->blocks);
        pool->blocks = next;
    }
}

// The state of one fill: the rows from one below the lowest point to one above the highest.
struct Crossings {
    static constexpr bool kRecords = true;
    EdgeRow* rows = nullptr;
    int lowest = 0; // device row of rows[0]
    int count = 0;
    EdgePool pool;
};

// Inlined into the edge walks: the call costs more than the record.
[[gnu::always_inline]] inline bool Record(Crossings* c, int y, int x, int direction) {
    const int r = y - c->lowest;
    if (r < 0 || r >= c->count) return true;
    EdgeRow& row = c->rows[r];
    if (row.capacity == 0) {
        row.entries = row.local;
        row.capacity = kRowLocal;
    }
    if (row.count == row.capacity) {
        const int capacity = row.capacity == kRowLocal ? kRowFirstCapacity : row.capacity * 2;
        EdgeEntry* grown = PoolTake(&c->pool, capacity);
        if (!grown) return false;
        if (row.count) std::memcpy(grown, row.entries, sizeof(EdgeEntry) * static_cast<size_t>(row.count));
        row.entries = grown;
        row.capacity = capacity;
    }
    row.entries[row.count++] = {x, direction};
    return true;
}

// The rows an edge walk looks at: those of the crossing lists, which hold every image row the
// figure reaches. Steps on other rows paint nothing and record nothing, so they are not walked.
int64_t RowLow(const Crossings* c) {
    return c->lowest;
}
int64_t RowHigh(const Crossings* c) {
    return int64_t{c->lowest} + c->count - 1;
}

// One edge's pixels painted and its crossings recorded, one per row from a's row up to b's
// (b's own row left to the next edge). Paint takes Pixel(x, y) and Run(y, left, count); Rows
// takes Record and RowLow / RowHigh.
template <class Paint, class Rows>
bool EdgeWalk(const Paint& paint, Rows* c, RasterPoint a, RasterPoint b, int direction) {
    const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y, adx = std::abs(dx);
    const int s = dx < 0 ? -1 : dx > 0;
    const int64_t low = RowLow(c) - a.y, high = RowHigh(c) - a.y; // row offsets from a
    if (dy == 0) {
        paint.Run(a.y, std::min(a.x, b.x), static_cast<int>(std::min<int64_t>(adx + 1, INT32_MAX)));
        return true;
    }
    if (dx == 0) {
        for (int64_t k = std::max<int64_t>(low, 0); k <= std::min(high, dy - 1); ++k) {
            const int y = static_cast<int>(a.y + k);
            paint.Pixel(a.x, y);
            if (!Record(c, y, a.x, direction)) return false;
        }
        return true;
    }
    if (adx == dy) {
        for (int64_t k = std::max<int64_t>(low, 0); k <= std::min(high, dy - 1); ++k) {
            const int x = static_cast<int>(a.x + s * k), y = static_cast<int>(a.y + k);
            paint.Pixel(x, y);
            if (!Record(c, y, x, direction)) return false;
        }
        return true;
    }
    bool ok = true;
    if (dy < adx) {
        // One run per row.
        RasterRunSlicesWithin(adx, dy, 0, 0, a.x, s, low, high, [&](int64_t i, int64_t start, int64_t n) {
            const int left = ClampToInt(s > 0 ? start : start - (n - 1)), y = static_cast<int>(a.y + i);
            paint.Run(y, left, static_cast<int>(n));
            if (i < dy && ok) ok = Record(c, y, left, direction);
        });
    } else {
        // One run per column, each over several rows; the last column leaves out row y2: it is
        // recorded by the next edge.
        const RasterRunSliceWalk walk(dy, adx);
        const int64_t from = low <= 0 ? 0 : walk.RunAt(low), to = high < 0 ? -1 : walk.RunAt(high);
        RasterRunSlicesWithin(dy, adx, 0, 1, a.y, 1, from, to, [&](int64_t i, int64_t start, int64_t n) {
            const int x = static_cast<int>(a.x + s * i);
            const int64_t first = std::max<int64_t>(start, a.y + low),
                          end = std::min(start + n, a.y + high + 1);
            for (int64_t y = first; y < end && ok; ++y) {
                paint.Pixel(x, static_cast<int>(y));
                ok = Record(c, static_cast<int>(y), x, direction);
            }
        });
    }
    return ok;
}

template <class Paint, class Rows>
bool EdgeWalkSmooth(const Paint& paint, Rows* c, RasterPoint a, RasterPoint b, int direction,
                    const uint8_t* table) {
    const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y, adx = std::abs(dx);
    const int s = dx < 0 ? -1 : dx > 0;
    if (dy == 0 || dx == 0) return EdgeWalk(paint, c, a, b, direction);
    const int64_t low = RowLow(c) - a.y, high = RowHigh(c) - a.y; // row offsets from a
    const unsigned opacity = paint.context->opacity & 0xFF;
    // The entry weighed by the opacity, mostly full.
    auto weigh = [opacity](int entry) {
        return opacity == 255 ? entry : static_cast<int>(static_cast<unsigned>(entry) * opacity / 255);
    };
    // (The weight is found before the spans are looked at: it costs less.)
    auto weighted = [&](int64_t x, int64_t y, auto weight) __attribute__((always_inline)) {
        if constexpr (Paint::kRecordsOnly) return;
        const int entry = weight();
        if (entry && !paint.Covered(x, y)) paint.Pixel(ClampToInt(x), ClampToInt(y), weigh(entry));
    };
    // The same with the pixel's Covered known.
    auto weightedKnown = [&](int64_t x, int64_t y, uint32_t covered, auto weight)
        __attribute__((always_inline)) {
        if constexpr (Paint::kRecordsOnly) return;
        const int entry = weight();
        if (entry && !covered) paint.Pixel(ClampToInt(x), ClampToInt(y), weigh(entry));
    };
    if (adx == dy) {
        // Each step paints its row and the one above.
        for (int64_t k = std::max<int64_t>(low - 1, 0); k <= std::min(high, adx); ++k) {
            const int64_t x = a.x + s * k, y = a.y + k;
            weighted(x, y, [&] { return table[0]; });
            if (k == adx) break;
            weighted(x + s, y, [&] { return table[294]; });
            weighted(x, y + 1, [&] { return table[294]; });
            if (!Record(c, static_cast<int>(y), static_cast<int>(x), direction)) return false;
        }
        return true;
    }
    constexpr int64_t kTableSize = 768;
    // The table's entry at the distance's magnitude in 256ths, truncated; past its end, the zero
    // that follows it (no branch: whether a pixel is that far follows the edge).
    auto entry = [&](double distance) -> int {
        const double i = std::min(std::fabs(distance * 256), static_cast<double>(kTableSize));
        return table[static_cast<int>(i)];
    };
    const bool horizontal = dy < adx;
    const int64_t major = horizontal ? adx : dy, minor = horizontal ? dy : adx;
    if (horizontal && Paint::kRecordsOnly) {
        // Nothing to paint: each row's crossing is the column of the step that leaves it, the
        // last whose minor offset is the row's, found a row at a time instead of a step at a time:
        // ceil((2 row + 1) major / 2 minor) - 1, its numerator growing by 2 major a row.
        const int64_t first = std::max<int64_t>(low, 0), last = std::min(high, minor - 1);
        if (first > last) return true;
        const int64_t divisor = 2 * minor, growth = 2 * major;
        const __int128 start = static_cast<__int128>(major) * (2 * first + 1) + divisor - 1;
        int64_t quotient, rest;
        if (start <= INT64_MAX) { // (one 64-bit division for both: the 128-bit ones are calls)
            const auto narrow = static_cast<int64_t>(start);
            quotient = narrow / divisor, rest = narrow % divisor;
        } else {
            quotient = static_cast<int64_t>(start / divisor), rest = static_cast<int64_t>(start % divisor);
        }
        const int64_t quotientStep = growth / divisor, restStep = growth % divisor;
        for (int64_t row = first; row <= last; ++row) {
            if (!Record(c, static_cast<int>(a.y + row), ClampToInt(a.x + s * (quotient - 1)), direction))
                return false;
            quotient += quotientStep;
            rest += restStep;
            if (rest >= divisor) {
                rest -= divisor;
                ++quotient;
            }
        }
        return true;
    }
    if constexpr (!Rows::kRecords) {
        // Nothing to record: an edge whose pixels all lie outside the region paints nothing.
        // (A shallow edge paints two rows either side of its own, a steep one two columns.)
        const int64_t grow = horizontal ? 0 : 2, rise = horizontal ? 2 : 0;
        if (paint.OutsideBox(std::min(a.x, b.x) - grow, std::max(a.x, b.x) + grow, a.y - rise, b.y + rise))
            return true;
    }
    const double u = 1 / (2 * std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    const double k = 2 * major * u;
    // The entries at D + 2k, D + k, D, D - k and D - 2k (a step's five pixels), as entry() finds
    // each: the four beside the step two at a time.
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128d above = _mm_set_pd(k, 2 * k), below = _mm_set_pd(-2 * k, -k);
#endif
    auto five = [&](double D, int e[5]) {
#if defined(__SSE2__) && defined(__x86_64__)
        const __m128d at = _mm_set1_pd(D), scale = _mm_set1_pd(256), sign = _mm_set1_pd(-0.0),
                      limit = _mm_set1_pd(static_cast<double>(kTableSize));
        auto index = [&](__m128d t) {
            return _mm_cvttpd_epi32(_mm_min_pd(_mm_andnot_pd(sign, _mm_mul_pd(t, scale)), limit));
        };
        const __m128i i = _mm_unpacklo_epi64(index(_mm_add_pd(at, above)), index(_mm_add_pd(at, below)));
        e[0] = table[_mm_cvtsi128_si32(i)];
        e[1] = table[_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1))];
        e[3] = table[_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 2))];
        e[4] = table[_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 3))];
#else
        e[0] = entry(D + 2 * k), e[1] = entry(D + k), e[3] = entry(D - k), e[4] = entry(D - 2 * k);
#endif
        e[2] = entry(D);
    };
    // The steps whose pixels reach the rows looked at: a horizontal walk paints two rows either side.
    const RasterMidpointWalk walk{major, minor};
    // (A shallow walk whose rows all lie within those reaches to its end: no division.)
    int64_t from = horizontal ? walk.FirstAtLeast(low - 2) : std::max<int64_t>(low, 0);
    int64_t to = std::min(major, horizontal ? (high + 2 >= minor ? major : walk.LastAtMost(high + 2)) : high);
    if (horizontal) {
        // A shallow edge may run far beside the image on its rows: the steps there paint nothing,
        // and of them only those that leave a row record anything, so they are not walked.
        const int64_t width = paint.image->width;
        const int64_t first = std::max(from, s > 0 ? -int64_t{a.x} : a.x - (width - 1)),
                      last = std::min(to, s > 0 ? width - 1 - a.x : int64_t{a.x});
        for (int64_t row = std::max<int64_t>(low, 0);
             (first > from || last < to) && row <= std::min(high, minor - 1); ++row) {
            const int64_t leave = walk.LastAtMost(row);
            if ((leave < first || leave > last) &&
                !Record(c, static_cast<int>(a.y + row), ClampToInt(a.x + s * leave), direction))
                return false;
        }
        from = first;
        to = last;
    }
    if (from > to) return true;
    const int64_t minorFrom = walk.MinorAt(from);
    int64_t d = walk.DecisionAt(from), v = walk.DistanceAt(from);
    int64_t x = horizontal ? a.x + s * from : a.x + s * minorFrom;
    int64_t y = horizontal ? a.y + minorFrom : a.y + from;
    for (int64_t step = from; step <= to; ++step) {
        const double D = static_cast<double>(v) * u;
        int e[5] = {}; // rows (shallow) or columns (steep) -2 .. 2 from the step's own
        if constexpr (!Paint::kRecordsOnly) five(D, e);
        if (horizontal) {
            weighted(x, y, [&] { return e[2]; });
            weighted(x, y + 1, [&] { return e[3]; });
            weighted(x, y - 1, [&] { return e[1]; });
            weighted(x, y + 2, [&] { return e[4]; });
            weighted(x, y - 2, [&] { return e[0]; });
        } else {
            // The step's five pixels share a row: its spans and the region are looked at once.
            bool written = false;
            if constexpr (requires { paint.FiveWithin(x, y); }) {
                if (paint.FiveWithin(x, y)) {
                    // All five in the image and the region: each written as it is.
                    const uint32_t covered = paint.CoveredAround(x, y);
                    auto at = [&](int offset) { return (covered >> (offset + 2)) & 1; };
                    // Weights by column, x - 2 first; 0 leaves a pixel as it is.
                    int ws[5];
                    ws[2] = !at(0) ? weigh(e[2]) : 0;
                    ws[2 + s] = !at(s) ? weigh(e[3]) : 0;
                    ws[2 - s] = !at(-s) ? weigh(e[1]) : 0;
                    ws[2 + 2 * s] = !at(2 * s) ? weigh(e[4]) : 0;
                    ws[2 - 2 * s] = !at(-2 * s) ? weigh(e[0]) : 0;
                    paint.WriteFive(static_cast<int>(x), static_cast<int>(y), ws);
                    written = true;
                }
            }
            if (!written && !paint.OutsideAround(x, y)) {
                const uint32_t covered = paint.CoveredAround(x, y);
                auto at = [&](int offset) { return (covered >> (offset + 2)) & 1; };
                weightedKnown(x, y, at(0), [&] { return e[2]; });
                weightedKnown(x + s, y, at(s), [&] { return e[3]; });
                weightedKnown(x - s, y, at(-s), [&] { return e[1]; });
                weightedKnown(x + 2 * s, y, at(2 * s), [&] { return e[4]; });
                weightedKnown(x - 2 * s, y, at(-2 * s), [&] { return e[0]; });
            }
            if (y != b.y && !Record(c, static_cast<int>(y), ClampToInt(x), direction)) return false;
        }
        // (Without a branch: whether the walk moves on along the minor axis follows the slope,
        // which nothing predicts.)
        const int64_t minorStep = d >= 0, back = -minorStep;
        v = d + major - (back & 2 * major);
        d += 2 * minor - (back & 2 * major);
        if (horizontal) {
            // Each row records the last column visited on it, as the walk leaves it.
            if constexpr (Rows::kRecords)
                if (minorStep && y != b.y && !Record(c, ClampToInt(y), ClampToInt(x), direction))
                    return false;
            y += minorStep;
            x += s;
        } else {
            x += s & back;
            ++y;
        }
    }
    return true;
}

template <class Paint, class Rows>
bool PolygonEdges(const Paint& paint, Rows* c, const RasterPoint* points, int n) {
    const bool smooth = paint.context->edgeMode == 1;
    const uint8_t* table = smooth ? RasterProfileTable(2) : nullptr;
    if (smooth && !table) return false;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        // (No division an edge: figures of many short edges pay for it.)
        const RasterPoint p = points[i], q = points[i + 1 < n ? i + 1 : 0];
        if (p.x == q.x && p.y == q.y) {
            paint.Pixel(p.x, p.y);
            continue;
        }
        const int direction = q.y > p.y ? 1 : q.y < p.y ? -1 : 0;
        const RasterPoint lo = q.y > p.y ? p : q, hi = q.y > p.y ? q : p;
        ok = smooth ? EdgeWalkSmooth(paint, c, lo, hi, direction, table)
                    : EdgeWalk(paint, c, lo, hi, direction);
    }
    return ok;
}

// The crossings of one closed figure under the pixel-centre rule: an edge from a row up to row b
// records, on each row y it passes the centre of (a.y <= y < b.y), the first column whose centre
// lies right of it or on it, ceil(x(y + 1/2) - 1/2), stepped a row at a time. Columns are held
// to the image's width and one beyond; level edges record nothing.
bool CentreEdges(Crossings* c, const RasterPoint* points, int n, int64_t width) {
    const int64_t low = c->lowest, high = int64_t{c->lowest} + c->count - 1;
    for (int i = 0; i < n; ++i) {
        const RasterPoint p = points[i], q = points[i + 1 < n ? i + 1 : 0];
        if (p.y == q.y) continue;
        const int direction = q.y > p.y ? 1 : -1;
        const RasterPoint a = q.y > p.y ? p : q, b = q.y > p.y ? q : p;
        const int64_t from = std::max<int64_t>(a.y, low), to = std::min<int64_t>(int64_t{b.y} - 1, high);
        if (from > to) continue;
        const int64_t dx = int64_t{b.x} - a.x, den = 2 * (int64_t{b.y} - a.y);
        // Row y's column is ceil(n(y) / den), n(y) = (2 a.x - 1) dy + (2 (y - a.y) + 1) dx, held
        // as column * den - rest with 0 <= rest < den; n grows by 2 dx a row.
        __int128 column;
        int64_t rest;
        constexpr int64_t kNarrow = int64_t{1} << 30;
        if (std::abs(int64_t{a.x}) < kNarrow && den < kNarrow && std::abs(dx) < kNarrow) {
            // (Each product below 2^61: in 64 bits, without the 128-bit division's call.)
            const int64_t n0 = (2 * int64_t{a.x} - 1) * (den / 2) + (2 * (from - a.y) + 1) * dx;
            int64_t q = n0 / den;
            if (q * den < n0) ++q;
            column = q;
            rest = q * den - n0;
        } else {
            const __int128 n0 = static_cast<__int128>(2 * int64_t{a.x} - 1) * (den / 2) +
                                static_cast<__int128>(2 * (from - a.y) + 1) * dx;
            column = n0 / den;
            if (column * den < n0) ++column;
            rest = static_cast<int64_t>(column * den - n0);
        }
        const int64_t whole = (2 * dx) / den - ((2 * dx) % den < 0), part = 2 * dx - whole * den;
        for (int64_t y = from; y <= to; ++y) {
            const int x = static_cast<int>(std::clamp<__int128>(column, -1, width + 1));
            if (!Record(c, static_cast<int>(y), x, direction)) return false;
            column += whole;
            rest -= part;
            if (rest < 0) {
                rest += den;
                ++column;
            }
        }
    }
    return true;
}

// The entries in column order by insertion: stable.
void SortShortRow(EdgeEntry* entries, int count) {
    for (int i = 1; i < count; ++i) {
        const EdgeEntry e = entries[i];
        int j = i;
        for (; j > 0 && e.x < entries[j - 1].x; --j)
            entries[j] = entries[j - 1];
        entries[j] = e;
    }
}

// Each row's crossings become the spans they bound under the fill rule, in place: entry k holds
// span k from x up to (not including) direction, and the row's count is the number of spans.
void RowSpans(Crossings* c, int fillRule) {
    for (int r = 0; r < c->count; ++r) {
        EdgeRow& row = c->rows[r];
        if (row.count < 2) {
            row.count = 0;
            continue;
        }
        // Most rows come in column order already (two crossings, the left edge walked first), or
        // nearly (a ring's four): a short row is put in order by insertion, which keeps equal
        // columns in the order std::sort leaves rows of 16 or fewer.
        auto before = [](const EdgeEntry& a, const EdgeEntry& b) { return a.x < b.x; };
        if (row.count <= 16)
            SortShortRow(row.entries, row.count);
        else if (!std::is_sorted(row.entries, row.entries + row.count, before))
            std::sort(row.entries, row.entries + row.count, before);
        int spans = 0;
        if (fillRule == 1) {
            int sum = 0, start = 0;
            for (int i = 0; i < row.count; ++i) {
                const int was = sum;
                sum += row.entries[i].direction;
                if (was == 0 && sum != 0) start = row.entries[i].x;
                if (was != 0 && sum == 0) row.entries[spans++] = {start, row.entries[i].x};
            }
        } else {
            for (int i = 0; i + 1 < row.count; i += 2)
                row.entries[spans++] = {row.entries[i].x, row.entries[i + 1].x};
        }
        row.count = spans;
    }
}

// A short run of one colour: 3-byte pixels as overlapping 4-byte stores (a store's fourth byte
// is the next pixel's first, the last store ends on the run's last byte).
template <int Bytes> inline void FillRun(uint8_t* p, const uint8_t* colour, int n) {
    if constexpr (Bytes == 3) {
        if (n >= 2 && n < 16) {
            uint32_t head, tail;
            const uint8_t h[4] = {colour[0], colour[1], colour[2], colour[0]},
                          t[4] = {colour[2], colour[0], colour[1], colour[2]};
            std::memcpy(&head, h, 4);
            std::memcpy(&tail, t, 4);
            uint8_t* const last = p + 3 * n - 4;
            for (; p < last; p += 3)
                std::memcpy(p, &head, 4);
            std::memcpy(last, &tail, 4);
            return;
        }
    }
    FillPixels<Bytes>(p, colour, n);
}

// Opaque runs of `Bytes` bytes a pixel through the image's region, as Painter::Run paints them.
template <int Bytes> void PaintClippedRowSpans(const Painter& paint, const Crossings* c) {
    const RasterImage* image = paint.image;
    for (int r = 0; r < c->count; ++r) {
        const EdgeRow& row = c->rows[r];
        const int64_t y = int64_t{c->lowest} + r;
        if (row.count == 0 || y < 0 || y >= image->height) continue;
        RegionRowWalk walk(image->region, y);
        uint8_t* pixels = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
        for (int i = 0; i < row.count; ++i) {
            const int64_t left = row.entries[i].x, end = row.entries[i].direction;
            // (A span mostly lies in one stretch of the region, which the edges' walk left in the
            // memo.)
            const int64_t from = std::max<int64_t>(left, 0), to = std::min<int64_t>(end, image->width);
            if (from < to &&
                paint.RunWithin(static_cast<int>(from), static_cast<int>(to), static_cast<int>(y)) == 1) {
                FillRun<Bytes>(pixels + from * Bytes, paint.colour.value, static_cast<int>(to - from));
                continue;
            }
            walk.Pieces(std::max<int64_t>(left, 0), std::min<int64_t>(end, image->width),
                        [&](int64_t k, int64_t n) {
                            FillRun<Bytes>(pixels + k * Bytes, paint.colour.value, static_cast<int>(n));
                        });
        }
    }
}

void PaintRowSpans(const Painter& paint, const Crossings* c) {
    switch (paint.clipped && !paint.rows ? paint.direct : 0) {
    case 1:
        return PaintClippedRowSpans<1>(paint, c);
    case 3:
        return PaintClippedRowSpans<3>(paint, c);
    case 4:
        return PaintClippedRowSpans<4>(paint, c);
    default:
        break;
    }
    for (int r = 0; r < c->count; ++r) {
        const EdgeRow& row = c->rows[r];
        for (int i = 0; i < row.count; ++i)
            paint.Run(c->lowest + r, row.entries[i].x, row.entries[i].direction - row.entries[i].x);
    }
}

// The pixels at the ends of each row's spans asked for ahead of the walk that blends the edges
// beside them: a figure's edges often touch their rows first, and each step waits on the pixels
// it blends.
void PrefetchSpanEnds(const Painter& paint, const Crossings* c) {
    const RasterImage* image = paint.image;
    for (int r = 0; r < c->count; ++r) {
        const int64_t y = int64_t{c->lowest} + r;
        if (y < 0 || y >= image->height) continue;
        const uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
        for (int i = 0; i < c->rows[r].count; ++i)
            for (const int64_t x :
                 {int64_t{c->rows[r].entries[i].x}, int64_t{c->rows[r].entries[i].direction}})
                if (x >= 0 && x < image->width) __builtin_prefetch(row + x * paint.direct, 1);
    }
}

// Smooth edges walked twice: first only to record the crossings, then to paint. A span
// overwrites whatever the edges blended into it when the runs are opaque copies, so on the
// second walk the edge pixels inside the spans are left out.
struct RecordOnly {
    static constexpr bool kRecordsOnly = true;
    DrawContext* context;
    RasterImage* image;
    bool Covered(int64_t, int64_t) const { return true; }
    uint32_t CoveredAround(int64_t, int64_t) const { return 0x1F; }
    bool OutsideAround(int64_t, int64_t) const { return true; }
    bool OutsideBox(int64_t, int64_t, int64_t, int64_t) const { return true; }
    void Pixel(int, int, int) const {}
    void Pixel(int, int) const {}
    void Run(int, int, int) const {}
};

#if defined(__SSE2__) && defined(__x86_64__)
__m128i FiveColour(const uint8_t* v) {
    uint8_t bytes[16];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = v[i % 3];
        bytes[8 + i] = v[(7 + i) % 3];
    }
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}
#endif

struct OutsideSpans {
    static constexpr bool kRecordsOnly = false;
    const Painter& paint;
    const Crossings* spans;
    DrawContext* context = paint.context;
    RasterImage* image = paint.image;
    // Painter::Put's way with such pixels: bytes written, or the weighted replace.
    bool rgbReplace = paint.direct == 3 && !paint.bits && paint.weighted && context->mergeMode == 0;
#if defined(__SSE2__) && defined(__x86_64__)
    // The colour's bytes over five pixels, bytes 0-7 and 7-14 side by side (WriteFive's block).
    __m128i fiveColour = FiveColour(paint.colour.value);
#endif
    [[gnu::noinline]] void Other(int x, int y, int opacity) const {
        paint.Put(x, y, opacity);
    }

    bool Covered(int64_t x, int64_t y) const {
        const int64_t r = y - spans->lowest;
        if (r < 0 || r >= spans->count) return false;
        const EdgeRow& row = spans->rows[r];
        for (int i = 0; i < row.count && row.entries[i].x <= x; ++i)
            if (x < row.entries[i].direction) return true;
        return false;
    }
    // Covered for the five pixels x - 2 .. x + 2 of row y at once: bit k for pixel x - 2 + k (the
    // pixels of a step of a steep smooth edge).
    uint32_t CoveredAround(int64_t x, int64_t y) const {
        const int64_t r = y - spans->lowest;
        if (r < 0 || r >= spans->count) return 0;
        const EdgeRow& row = spans->rows[r];
        uint32_t mask = 0;
        for (int i = 0; i < row.count && row.entries[i].x <= x + 2; ++i) {
            const int64_t from = std::max<int64_t>(row.entries[i].x, x - 2),
                          to = std::min<int64_t>(row.entries[i].direction, x + 3);
            if (from < to) mask |= ((1u << (to - from)) - 1) << (from - (x - 2));
        }
        return mask;
    }
    bool OutsideAround(int64_t x, int64_t y) const {
        return paint.OutsideAround(x, y);
    }
    // Whether the five pixels x - 2 .. x + 2 of row y all lie in the image and the region (one
    // stretch of it holds them): Write takes each as it is.
    bool FiveWithin(int64_t x, int64_t y) const {
        if (y < 0 || y >= image->height || x - 2 < 0 || x + 2 >= image->width) return false;
        if (!paint.clipped) return true;
        if (!paint.Inside(static_cast<int>(x - 2), static_cast<int>(y))) return false;
        int from, to;
        paint.StretchAt(static_cast<int>(x - 2), static_cast<int>(y), &from, &to);
        return to >= x + 3;
    }
    bool OutsideBox(int64_t x0, int64_t x1, int64_t y0, int64_t y1) const {
        return paint.OutsideBox(x0, x1, y0, y1);
    }
    // (The smooth walk has asked Covered for its weighted pixels; spans go first only where no
    // pixel is marked.) Replaced or blended 3-byte pixels, the most common, are written here: the
    // painter's general pixel is a call.
    [[gnu::always_inline]] void Pixel(int x, int y, int opacity) const {
        if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
        if (paint.clipped && !paint.Inside(x, y)) return;
        Write(x, y, opacity);
    }
    // The five pixels x - 2 .. x + 2 of row y, all in the image and the region, each under its
    // weight (0 leaves it as it is). Replaced 3-byte pixels are blended as one block of their 15
    // bytes: no branch on which of them are painted, which follows the edge's distance.
    [[gnu::always_inline]] void WriteFive(int x, int y, const int w[5]) const {
#if defined(__SSE2__) && defined(__x86_64__)
        if (rgbReplace) {
            using namespace raster_blend;
            uint8_t* p =
                image->pixels + static_cast<ptrdiff_t>(y) * image->stride + static_cast<ptrdiff_t>(x - 2) * 3;
            auto three = [](int v) { return static_cast<uint64_t>(v) * 0x010101u; };
            auto two = [](int v) { return static_cast<uint64_t>(v) * 0x0101u; };
            // Bytes 0-7 and 7-14 side by side; byte 7 is worked out twice from the same byte.
            const uint64_t low = three(w[0]) | three(w[1]) << 24 | two(w[2]) << 48;
            const uint64_t high = two(w[2]) | three(w[3]) << 16 | three(w[4]) << 40;
            const __m128i r =
                Block16(_mm_unpacklo_epi64(Load8(p), Load8(p + 7)), fiveColour,
                        _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 7), _mm_unpackhi_epi64(r, r));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), r);
            return;
        }
#endif
        for (int i = 0; i < 5; ++i)
            if (w[i]) Write(x - 2 + i, y, w[i]);
    }
    // A pixel of the image inside the region.
    [[gnu::always_inline]] void Write(int x, int y, int opacity) const {
        if (!rgbReplace) return Other(x, y, opacity);
        uint8_t* p =
            image->pixels + static_cast<ptrdiff_t>(y) * image->stride + static_cast<ptrdiff_t>(x) * 3;
        const uint8_t* v = paint.colour.value;
        // (A full weight blends to the colour itself: no branch on it, which follows the edge.)
        const auto w = static_cast<uint16_t>(opacity & 0xFF);
        p[0] = blendrows::BlendByte(p[0], v[0], w);
        p[1] = blendrows::BlendByte(p[1], v[1], w);
        p[2] = blendrows::BlendByte(p[2], v[2], w);
    }
    void Pixel(int x, int y) const {
        if (!Covered(x, y)) paint.Pixel(x, y);
    }
    void Run(int y, int left, int count) const {
        paint.Run(y, left, count);
    }
};

// The rows of a walk that records nothing.
struct NoCrossings {
    static constexpr bool kRecords = false;
    int lowest;
    int count;
};
bool Record(NoCrossings*, int, int, int) {
    return true;
}
int64_t RowLow(const NoCrossings* c) {
    return c->lowest;
}
int64_t RowHigh(const NoCrossings* c) {
    return int64_t{c->lowest} + c->count - 1;
}

// Whether an opaque smooth fill of these figures may paint a pixel of the image's clip region.
// Its edges paint within two pixels of their ends' box (segments, drawn as lines, are taken as
// reaching), its spans between the crossings of each row. No only when no row's stretch of the
// region, taken whole from its first pixel inside to its last, meets an edge's reach, and the
// crossings left of each such stretch (every crossing lies in its edge's box) leave it outside
// the spans under the fill rule.
bool ReachesRegion(const Painter& paint, const RasterPoint* points, int total, const int* lengths,
                   int fillRule, const RasterRect& bounds) {
    const RasterImage* image = paint.image;
    const ClipRegion* region = image->region;
    constexpr int64_t kReach = 2, kRows = 512;
    const RasterRect box = ClipRegionBox(region);
    const int64_t y0 = std::max<int64_t>({int64_t{bounds.bottom} - kReach, 0, box.bottom}),
                  y1 = std::min<int64_t>({int64_t{bounds.top} + kReach, image->height - 1, box.top});
    const int64_t x0 = std::max<int64_t>({int64_t{bounds.left} - kReach, 0, box.left}),
                  x1 = std::min<int64_t>({int64_t{bounds.right} + kReach, image->width - 1, box.right});
    if (y0 > y1 || x0 > x1) return false;
    if (y1 - y0 >= kRows) return true;
    // Each row's stretch [lo, hi] within the window (none: lo > hi), found when an edge first
    // reaches the row, and the crossings left of it.
    struct RowState {
        int64_t lo, hi;
        int32_t winding, count;
        bool found;
    };
    RowState rows[kRows];
    for (int64_t y = y0; y <= y1; ++y)
        rows[y - y0].found = false;
    auto stretch = [&](int64_t y) -> RowState& {
        RowState& r = rows[y - y0];
        if (r.found) return r;
        r = {1, 0, 0, 0, true};
        const uint8_t* row = ClipRegionRow(region, static_cast<int>(y));
        int start = 0, length = 0, advance = 0;
        int index = ClipRegionFirstSpan(row, static_cast<int>(x0), &start, &length);
        if (index < 0 || start > x1) return r;
        int64_t at = start, end = int64_t{start} + length;
        for (int next;
             (next = ClipRegionNextSpan(row, &advance, &length, index)) >= 0 && at + advance <= x1;) {
            index = next;
            at += advance;
            end = at + length;
        }
        r.lo = std::max<int64_t>(start, x0);
        r.hi = std::max(std::min(end - 1, x1), r.lo);
        return r;
    };
    bool reaches = false;
    ForEachFigure(points, total, lengths, [&](const RasterPoint* p, int n) {
        if (n == 2) reaches = true;
        for (int i = 0; i < n && !reaches; ++i) {
            const RasterPoint a = p[i], b = p[i + 1 < n ? i + 1 : 0];
            const int64_t left = int64_t{std::min(a.x, b.x)} - kReach,
                          right = int64_t{std::max(a.x, b.x)} + kReach;
            const int64_t low = std::min(a.y, b.y), high = std::max(a.y, b.y);
            const int direction = b.y > a.y ? 1 : -1;
            const double slope = high > low ? (double(b.x) - a.x) / (double(b.y) - a.y) : 0;
            for (int64_t y = std::max(low - kReach, y0); y <= std::min(high + kReach, y1) && !reaches; ++y) {
                RowState& r = stretch(y);
                if (r.lo > r.hi) continue;
                int64_t to = right;
                if (left <= r.hi && right >= r.lo) {
                    // Its box meets the stretch: on row y it paints within two pixels of where it
                    // passes within two and a half rows of y (its steps lie within half a pixel of
                    // it), taken here as within four of where it passes within three rows.
                    const double u = a.x + double(std::max(y - 3, low) - a.y) * slope,
                                 v = a.x + double(std::min(y + 3, high) - a.y) * slope;
                    const int64_t from = std::max(left, static_cast<int64_t>(std::min(u, v)) - 4);
                    to = std::min(right, static_cast<int64_t>(std::max(u, v)) + 4);
                    reaches = from <= r.hi && to >= r.lo;
                }
                // Its crossing on rows low .. high - 1 (none for a level edge or a single point).
                if (n >= 3 && y >= low && y < high && to < r.lo) {
                    r.winding += direction;
                    ++r.count;
                }
            }
        }
        return !reaches;
    });
    if (reaches) return true;
    for (int64_t y = y0; y <= y1; ++y) {
        const RowState& r = rows[y - y0];
        if (r.found && r.lo <= r.hi && (fillRule == 1 ? r.winding != 0 : (r.count & 1) != 0)) return true;
    }
    return false;
}

// Rows *low .. *high narrowed to the first and last that hold some of the region (low above high
// when none does). Rows outside the region's height hold none of it.
void RegionRowsWithin(const ClipRegion* region, int* low, int* high) {
    auto holds = [region](int y) {
        const uint8_t* row = ClipRegionRow(region, y);
        int start = 0, length = 0, advance = 0;
        int index = ClipRegionFirstSpan(row, 0, &start, &length);
        while (index >= 0 && length <= 0) // (a long stretch outside is split by empty spans)
            index = ClipRegionNextSpan(row, &advance, &length, index);
        return index >= 0;
    };
    const RasterRect box = ClipRegionBox(region);
    int from = std::max(*low, box.bottom), to = std::min(*high, box.top);
    while (from <= to && !holds(from))
        ++from;
    while (to > from && !holds(to))
        --to;
    if (from > to) {
        *high = *low - 1;
        return;
    }
    *low = from;
    *high = to;
}

} // namespace

namespace raster_fill {

// A figure of two points: the segment between them with both ends.
int FillSegment(const Painter& paint, const RasterPoint* p) {
    DrawContext* context = paint.context;
    RasterImage* image = paint.image;
    const int result = (context->edgeMode == 1 ? RasterDrawLineSmooth : RasterDrawLine)(
        context, image, &p[0], &p[1], 0, 0, &paint.colour);
    // A smooth line reaches two pixels beside its ends.
    if (paint.rows)
        for (int y = std::max(std::min(p[0].y, p[1].y) - 2, 0),
                 top = std::min(std::max(p[0].y, p[1].y) + 2, image->height - 1);
             y <= top; ++y)
            paint.rows->Mark(y, std::min(p[0].x, p[1].x) - 2, std::max(p[0].x, p[1].x) + 2);
    return result;
}

} // namespace raster_fill

int RasterFillSolidFigures(DrawContext* context, RasterImage* image, const RasterPoint* points, int total,
                           const int* lengths, int fillRule, StencilRows* marks) {
    if (!context || !image || !context->brush || total <= 0) return total == 0;
    Painter paint{context, image, RasterPrepareColour(image, &context->brush->rampColors[0]), marks};
    if (!RasterPointsInRange(points, total)) return 0;
    RasterRect bounds;
    Bounds(&bounds, points, total);
    // Opaque fills clipped away whole paint nothing: those whose pixels (smooth edges reach two
    // beyond the points) miss the region's box...
    if (paint.clipped && !paint.rows && (paint.direct || paint.bits)) {
        const RasterRect box = ClipRegionBox(image->region);
        if (int64_t{bounds.left} - 2 > box.right || int64_t{bounds.right} + 2 < box.left ||
            int64_t{bounds.bottom} - 2 > box.top || int64_t{bounds.top} + 2 < box.bottom)
            return 1;
    }
    const bool centres = context->edgeMode == kRasterEdgeCentres;
    if (!centres && (context->edgeMode != 1 || (!paint.rows && RectilinearFigures(points, total, lengths))) &&
        (paint.direct || paint.bits))
        return FillRowUnions(paint, points, total, lengths, fillRule, bounds);
    // ... or, smooth, every pixel of the region (the outer rings of a fountain in its shape).
    if (context->edgeMode == 1 && paint.direct && paint.clipped && !paint.rows &&
        !ReachesRegion(paint, points, total, lengths, fillRule, bounds))
        return 1;
    // Crossing lists for the rows from one below the lowest point to one above the highest, as far
    // as the image reaches: the edges are walked on those rows only.
    Crossings c;
    c.lowest = std::max(bounds.bottom - 1, -1);
    int highest = std::min(bounds.top + 1, image->height);
    // Clipped and unmarked, no pixel is painted on a row the region leaves empty (a fountain's
    // outer bands reach well past the shape it clips them to): those at either end are not walked.
    if (paint.clipped && !paint.rows) RegionRowsWithin(image->region, &c.lowest, &highest);
    const int64_t rows = int64_t{highest} - c.lowest + 1;
    c.count = static_cast<int>(std::max<int64_t>(rows, 0));
    // Short figures keep their rows on the stack.
    constexpr int kStackRows = 256;
    EdgeRow local[kStackRows];
    if (c.count > 0) {
        c.rows = c.count <= kStackRows
                     ? local
                     : static_cast<EdgeRow*>(RasterAlloc(sizeof(EdgeRow) * static_cast<size_t>(c.count)));
        if (!c.rows) return 0;
        std::memset(c.rows, 0, sizeof(EdgeRow) * static_cast<size_t>(c.count));
    }
    // Smooth edges painted under opaque runs: the crossings first, then the edges outside the spans.
    const bool spansFirst = context->edgeMode == 1 && (paint.direct || paint.bits) && !paint.rows;
    int result = 1;
    const RecordOnly record{context, image};
    if (spansFirst)
        ForEachFigure(points, total, lengths, [&](const RasterPoint* p, int n) {
            if (n >= 3) result = PolygonEdges(record, &c, p, n) ? 1 : 0;
            return result != 0;
        });
    if (spansFirst && result) RowSpans(&c, fillRule);
    if (spansFirst && result && paint.direct) PrefetchSpanEnds(paint, &c);
    const OutsideSpans outside{paint, &c};
    NoCrossings none{c.lowest, c.count};
    if (result)
        ForEachFigure(points, total, lengths, [&](const RasterPoint* p, int n) {
            if (centres)
                result = CentreEdges(&c, p, n, image->width) ? 1 : 0;
            else if (n >= 3)
                result =
                    (spansFirst ? PolygonEdges(outside, &none, p, n) : PolygonEdges(paint, &c, p, n)) ? 1 : 0;
            else if (n == 1)
                paint.Pixel(p[0].x, p[0].y);
            else
                result = FillSegment(paint, p);
            return result != 0;
        });
    if (result && !spansFirst) RowSpans(&c, fillRule);
    if (result) PaintRowSpans(paint, &c);
    PoolFree(&c.pool);
    if (c.rows != local) RasterFree(c.rows);
    return result;
}
