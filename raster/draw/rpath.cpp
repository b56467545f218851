// Paths, polylines and polygons: flattening of node-typed paths, outlines, and filling by scan
// conversion with per-row crossing lists under the nonzero or even-odd rule, with plain or
// smooth edges; brushes other than solid are painted through a stencil or a coverage mask.
#include "draw-private.h"

#include "merge.h"
#include "rasterop.h"
#include "rconvert.h"
#include "scan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace {

constexpr int kListGrowth = 256;
constexpr int kPoolBlock = 8192;
constexpr int kRowFirstCapacity = 10;

// ---- crossing lists ----

struct EdgeEntry {
    int32_t x;
    int32_t direction;
};

// Most rows of most figures hold two crossings: those live in the row itself.
constexpr int kRowLocal = 2;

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

struct EdgePool {
    EdgeBlock* blocks = nullptr;
};

EdgeEntry* PoolTake(EdgePool* pool, int count) {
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

// ---- painting ----

typedef int (*PixelWriter)(RasterImage*, int, int, const ColorRecord*, int, int, int);

// The single-pixel writer of an image type whose colour needs no further preparation; indexed
// images go through RasterSetPixel.
PixelWriter DirectWriter(const RasterImage* image) {
    switch (image->type) {
    case RIMG_RGB24:
        return RasterSetPixelRgb;
    case RIMG_CMYK32:
        return RasterSetPixelCmyk;
    case RIMG_GREY8:
        return RasterSetPixelGrey;
    case RIMG_BITS1:
        return RasterSetPixel1;
    default:
        return RasterSetPixel;
    }
}

// Opaque copies into a 1-bit image without region or mask set or clear whole runs of bits (the
// bit spans take no merge mode).
bool BitsDirectOk(const DrawContext* context, const RasterImage* image) {
    return image->type == RIMG_BITS1 && context->drawOp == ROP_COPY && (context->opacity & 0xFF) == 255 &&
           !image->region && !image->mask;
}

uint32_t ValueOf(const ColorRecord& c) {
    return static_cast<uint32_t>(c.value[0]) | static_cast<uint32_t>(c.value[1]) << 8 |
           static_cast<uint32_t>(c.value[2]) << 16 | static_cast<uint32_t>(c.value[3]) << 24;
}

struct Painter {
    static constexpr bool kRecordsOnly = false;
    DrawContext* context;
    RasterImage* image;
    ColorRecord colour;
    StencilRows* rows = nullptr;
    PixelWriter writer = DirectWriter(image);
    bool clipped = ClipRegionHasData(image->region);
    // Opaque copies with nothing else to honour write the colour's bytes themselves (single
    // pixels once the region lets them through; runs only without a region).
    int direct = RasterFillDirectInRegion(context, image) ? (image->type == RIMG_RGB24    ? 3
                                                             : image->type == RIMG_CMYK32 ? 4
                                                                                          : 1)
                                                          : 0;
    bool bits = BitsDirectOk(context, image);
    int bit = ValueOf(colour) != 0;
    // Weighted pixels of direct images: the pixel operation the single-pixel writer would choose.
    PixelOp weighted = direct ? PixelOpSelect(image, 0) : nullptr;
    // A stretch [from, to) of region row y known wholly inside or wholly outside, by row modulo
    // 64: the pixels of one edge step share a few neighbouring rows and columns (a smooth edge
    // paints up to five rows a step), and a steep edge's later steps, the other side of a figure
    // and its other figures (a ring's inner circle) come back to rows a few dozen apart, so they
    // seldom walk a row again.
    struct RunMemo {
        int y = -1, from = 0, to = 0;
        bool inside = false;
    };
    static constexpr int kMemoRows = 64;
    mutable RunMemo memo[kMemoRows] = {};

    // ClipRegionContains, through the stretches last found.
    bool Inside(int x, int y) const {
        RunMemo& m = memo[y & (kMemoRows - 1)];
        if (y == m.y && x >= m.from && x < m.to) return m.inside;
        const ClipRegion* region = image->region;
        if (x >= region->width || y >= region->height) return false;
        // The whole stretch, so that a walk to the left finds it again too.
        m.y = y;
        m.inside = ClipRegionStretchAt(ClipRegionRow(region, y), x, &m.from, &m.to);
        return m.inside;
    }
    // Inlined into the edge walks: a call for each pixel costs about as much as its blend.
    [[gnu::always_inline]] void Pixel(int x, int y, int opacity) const {
        if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
        if (rows) rows->Mark(y, x, x);
        if (clipped && !Inside(x, y)) return;
        Put(x, y, opacity);
    }
    // A pixel of the image inside the region, marked where marks are kept.
    [[gnu::always_inline]] void Put(int x, int y, int opacity) const {
        if (bits) {
            // An opaque copy into a plain 1-bit image sets the bit at any weight but none.
            if (!(opacity & 0xFF)) return;
            uint8_t& byte = image->pixels[static_cast<ptrdiff_t>(y) * image->stride + (x >> 3)];
            const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
            byte = static_cast<uint8_t>(bit ? byte | mask : byte & ~mask);
            return;
        }
        // Direct images hold `direct` bytes a pixel: no division by eight for the address.
        uint8_t* p = direct ? image->pixels + static_cast<ptrdiff_t>(y) * image->stride +
                                  static_cast<ptrdiff_t>(x) * direct
                            : nullptr;
        if (direct && (opacity & 0xFF) == 255) {
            if (direct == 3) { // one pixel's bytes written here: a call costs more
                p[0] = colour.value[0], p[1] = colour.value[1], p[2] = colour.value[2];
            } else {
                RasterFillPixelsDirect(p, 1, direct, &colour);
            }
            return;
        }
        if (weighted) {
            if (context->mergeMode == 0) {
                // The weighted replace of the pixel operation, byte by byte.
                const uint16_t w = static_cast<uint16_t>(opacity & 0xFF);
                if (direct == 3) { // the common case unrolled
                    p[0] = blendrows::BlendByte(p[0], colour.value[0], w);
                    p[1] = blendrows::BlendByte(p[1], colour.value[1], w);
                    p[2] = blendrows::BlendByte(p[2], colour.value[2], w);
                    return;
                }
                for (int c = 0; c < direct; ++c)
                    p[c] = blendrows::BlendByte(p[c], colour.value[c], w);
                return;
            }
            weighted(p, 0, &colour, nullptr, static_cast<uint32_t>(opacity), context->mergeMode);
            return;
        }
        writer(image, x, y, &colour, opacity, context->drawOp, context->mergeMode);
    }
    // Whether a weighted pixel of a smooth edge is left out: none are.
    bool Covered(int64_t, int64_t) const { return false; }
    uint32_t CoveredAround(int64_t, int64_t) const { return 0; }
    // Whether the five pixels x - 2 .. x + 2 of row y all lie outside the image or the region (and
    // none is marked), found through one look at the region.
    bool OutsideAround(int64_t x, int64_t y) const {
        if (y < 0 || y >= image->height || x + 2 < 0 || x - 2 >= image->width) return true;
        if (!clipped || rows || x < 0 || x >= image->width ||
            Inside(static_cast<int>(x), static_cast<int>(y)))
            return false;
        const RunMemo& m = memo[y & (kMemoRows - 1)];
        return m.y == y && m.from <= x - 2 && m.to >= x + 3;
    }
    // Whether every pixel of the box [x0, x1] x [y0, y1] lies outside the image or the region (and
    // none is marked): one look at the region a row, stopping at the first row that reaches in.
    bool OutsideBox(int64_t x0, int64_t x1, int64_t y0, int64_t y1) const {
        x0 = std::max<int64_t>(x0, 0), x1 = std::min<int64_t>(x1, image->width - 1);
        y0 = std::max<int64_t>(y0, 0), y1 = std::min<int64_t>(y1, image->height - 1);
        if (x0 > x1 || y0 > y1) return true;
        if (!clipped || rows) return false;
        x1 = std::min<int64_t>(x1, image->region->width - 1),
        y1 = std::min<int64_t>(y1, image->region->height - 1);
        for (int64_t y = y0; y <= y1 && x0 <= x1; ++y) {
            if (Inside(static_cast<int>(x0), static_cast<int>(y)) || memo[y & (kMemoRows - 1)].to <= x1)
                return false;
        }
        return true;
    }
    void Pixel(int x, int y) const { Pixel(x, y, static_cast<int>(context->opacity & 0xFF)); }
    void Run(int y, int left, int count) const {
        if (count <= 0 || y < 0 || y >= image->height) return;
        const int from = std::max(left, 0);
        const int to = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(left) + count, image->width));
        if (from >= to) return;
        if (rows) rows->Mark(y, from, to - 1);
        if (bits)
            BitRowSetRun(image->pixels + static_cast<ptrdiff_t>(y) * image->stride, from, to - from, bit);
        else if (direct && !clipped)
            RasterFillPixelsDirect(RasterImagePixelAddress(image, from, y), to - from, direct, &colour);
        else if (direct) {
            // The run's pieces inside the region, filled as the span writer fills opaque copies.
            if (y >= image->region->height) return;
            uint8_t* row = RasterImagePixelAddress(image, from, y);
            ForEachRegionSpan(ClipRegionRow(image->region, y), from, to - from, [&](int k, int n) {
                RasterFillPixelsDirect(row + static_cast<ptrdiff_t>(k) * direct, n, direct, &colour);
            });
        } else
            RasterHSpan(context, image, y, left, count, &colour);
    }
};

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
    auto weighted = [&](int64_t x, int64_t y, auto weight) {
        if constexpr (Paint::kRecordsOnly) return;
        const int entry = weight();
        if (entry && !paint.Covered(x, y)) paint.Pixel(ClampToInt(x), ClampToInt(y), weigh(entry));
    };
    // The same with the pixel's Covered known.
    auto weightedKnown = [&](int64_t x, int64_t y, uint32_t covered, auto weight) {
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
        const __int128 n0 = static_cast<__int128>(2 * int64_t{a.x} - 1) * (den / 2) +
                            static_cast<__int128>(2 * (from - a.y) + 1) * dx;
        __int128 column = n0 / den;
        if (column * den < n0) ++column;
        int64_t rest = static_cast<int64_t>(column * den - n0);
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

// Each row's crossings become the spans they bound under the fill rule, in place: entry k holds
// span k from x up to (not including) direction, and the row's count is the number of spans.
void RowSpans(Crossings* c, int fillRule) {
    for (int r = 0; r < c->count; ++r) {
        EdgeRow& row = c->rows[r];
        if (row.count < 2) {
            row.count = 0;
            continue;
        }
        // Most rows come in column order already (two crossings, the left edge walked first).
        auto before = [](const EdgeEntry& a, const EdgeEntry& b) { return a.x < b.x; };
        if (!std::is_sorted(row.entries, row.entries + row.count, before))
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

// The parts inside the image's clip region of runs of one row asked for in column order: the
// region's row is found once and its spans walked beside the runs (ForEachRegionSpan seeks each
// run's first span from the row's start).
class RegionRowWalk {
  public:
    RegionRowWalk(const ClipRegion* region, int64_t y)
        : row_(y >= 0 && y < region->height ? ClipRegionRow(region, static_cast<int>(y)) : nullptr) {}
    // piece(from, count) for each part of the columns [from, to) inside the region.
    template <class Piece> void Pieces(int64_t from, int64_t to, Piece piece) {
        if (!row_ || from >= to) return;
        if (!sought_ || from < from_) { // (a run left of the last one: sought again)
            int start = 0, length = 0;
            index_ = ClipRegionFirstSpan(row_, static_cast<int>(from), &start, &length);
            start_ = start;
            end_ = int64_t{start} + length;
            sought_ = true;
        }
        from_ = from;
        for (; index_ >= 0; Next()) {
            if (end_ <= from) continue;
            if (start_ >= to) return;
            const int64_t a = std::max(start_, from), b = std::min(end_, to);
            piece(a, b - a);
            if (end_ > to) return; // the span goes on under the next run
        }
    }

  private:
    void Next() {
        int advance = 0, length = 0;
        index_ = ClipRegionNextSpan(row_, &advance, &length, index_);
        start_ += advance;
        end_ = start_ + length;
    }
    const uint8_t* row_;
    int index_ = -1;
    int64_t start_ = 0, end_ = 0, from_ = 0;
    bool sought_ = false;
};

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
        return !paint.clipped || (paint.Inside(static_cast<int>(x - 2), static_cast<int>(y)) &&
                                  paint.memo[y & (Painter::kMemoRows - 1)].to >= x + 3);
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

// ---- convex quadrilaterals ----

// One edge of a convex figure as EdgeWalk paints it, stepped a row at a time upward: the columns
// it paints on each row from the run-slice walk's exact remainder, without a division a row.
struct QuadEdge {
    enum Kind : uint8_t { kFlat, kShallow, kSteep };
    Kind kind = kFlat;
    int s = 0;                    // column step along the edge
    int64_t first = 0, last = -1; // the rows it paints on
    int64_t ax = 0, ay = 0;       // its lower end
    int64_t x = 0;                // flat: its left end; upright, diagonal, steep: its column on the row
    int64_t span = 0;             // flat: its columns less one
    // Run slices (shallow: one a row, steep: one a column): the current run, where it starts along
    // the major axis, its length, the walk's error after it, and the walk's constants.
    int64_t run = 0, pos = 0, n = 0, error = 0;
    int64_t q0 = 0, twoR = 0, twoMinor = 0, minor = 0, firstRun = 0, lastRun = 0;
    int64_t next = 0; // steep: the row its next column starts on

    // The length of run i, the error stepped past it, as RasterRunSlicesWithin steps it.
    int64_t LengthOf(int64_t i) {
        if (i == 0) return firstRun;
        if (i == minor) return lastRun;
        // (Without a branch: whether a run is long follows the slope, which nothing predicts.)
        error += twoR;
        const int64_t longer = error > 0;
        error -= twoMinor & -longer;
        return q0 + longer;
    }
    void Seek(const RasterRunSliceWalk& walk, int64_t i) {
        run = i;
        pos = walk.Offset(i);
        error = walk.ErrorAfter(i - 1);
        n = LengthOf(i);
    }
    void NextRun() {
        pos += n;
        n = LengthOf(++run);
    }

    // The edge from p to q, positioned on row `from` (at or above its lower end: its first row there).
    QuadEdge(RasterPoint p, RasterPoint q, int64_t from) {
        const RasterPoint a = q.y > p.y ? p : q, b = q.y > p.y ? q : p;
        ax = a.x, ay = a.y;
        const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y, adx = std::abs(dx);
        s = dx < 0 ? -1 : dx > 0;
        first = ay;
        last = int64_t{b.y} - 1;
        x = ax;
        if (dy == 0) {
            kind = kFlat;
            x = std::min(a.x, b.x);
            span = adx;
            last = ay;
            return;
        }
        // Upright and diagonal edges step as steep ones that never or always move on a column.
        const int64_t skip = std::max<int64_t>(from - ay, 0);
        if (dx == 0 || adx == dy) {
            kind = kSteep;
            x = ax + s * skip;
            next = dx == 0 ? INT64_MAX : ay + skip + 1;
            q0 = 1;
            error = -1;
            return;
        }
        kind = dy < adx ? kShallow : kSteep;
        // The shallow walk paints its upper end's row too; the steep one leaves it to the next edge.
        if (kind == kShallow) last = b.y;
        const RasterRunSliceWalk walk(std::max(adx, dy), std::min(adx, dy));
        q0 = walk.q0;
        twoR = 2 * walk.r;
        minor = walk.minor;
        twoMinor = 2 * minor;
        firstRun = walk.first;
        lastRun = walk.last;
        if (skip > last - first) return; // (no rows there: not walked)
        if (kind == kShallow) {
            Seek(walk, skip);
        } else {
            Seek(walk, skip > 0 ? walk.RunAt(skip) : 0);
            x = ax + s * run;
            next = ay + pos + n;
        }
    }

    // The columns painted on row y (first <= y <= last), rows taken in turn.
    [[gnu::always_inline]] void Row(int64_t y, int64_t& low, int64_t& high) {
        if (kind == kSteep)
            RowOf<kSteep>(y, low, high);
        else if (kind == kShallow)
            RowOf<kShallow>(y, low, high);
        else
            RowOf<kFlat>(y, low, high);
    }
    template <Kind K> [[gnu::always_inline]] void RowOf(int64_t y, int64_t& low, int64_t& high) {
        int64_t from = x, to = x;
        if constexpr (K == kSteep) {
            // On to the next column when the row reaches it, without a branch: the run after the
            // last column's is never reached, so every later run is taken as a middle one.
            const int64_t take = -static_cast<int64_t>(y == next), e = error + twoR, longer = e > 0;
            error += (twoR - (twoMinor & -longer)) & take;
            next += (q0 + longer) & take;
            x += s & take;
            from = to = x;
        } else if constexpr (K == kShallow) {
            const int64_t start = ax + s * pos;
            from = s > 0 ? start : start - (n - 1);
            to = from + n - 1;
            NextRun();
        } else {
            to = x + span;
        }
        low = std::min(low, from);
        high = std::max(high, to);
    }
};

// Rows are painted one after another, each first touched by its run: rows further on are asked
// for ahead (by about the memory's delay over the time a row takes), so that their bytes are in
// the cache by then.
constexpr int kQuadRowsAhead = 8;
constexpr int kSmoothRowsAhead = 4;
inline void PrefetchPixels(const uint8_t* p, int bytes) {
    for (int b = 0; b < bytes; b += 64)
        __builtin_prefetch(p + b, 1);
}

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

// ---- plain fills of opaque copies, a row at a time ----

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

// Calls visit(points, n) for each figure of `total` points in turn (`lengths` null: one figure),
// until a length of 0 or less or until visit returns false.
template <class Visit>
void ForEachFigure(const RasterPoint* points, int total, const int* lengths, Visit visit) {
    for (int start = 0, f = 0; start < total; ++f) {
        const int n = lengths ? lengths[f] : total;
        if (n <= 0 || !visit(points + start, n)) return;
        start += n;
    }
}

bool Bounds(RasterRect* r, const RasterPoint* points, int n) {
    return n > 0 && RasterRectBoundPoints(r, points, n);
}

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
    const int64_t rowFrom = std::max(bounds.bottom, 0), rowTo = std::min(bounds.top, paint.image->height - 1);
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
    const int64_t y0 = std::max<int64_t>(int64_t{bounds.bottom} - kReach, 0),
                  y1 = std::min<int64_t>(
                      {int64_t{bounds.top} + kReach, image->height - 1, region->height - 1});
    const int64_t x0 = std::max<int64_t>(int64_t{bounds.left} - kReach, 0),
                  x1 = std::min<int64_t>(
                      {int64_t{bounds.right} + kReach, image->width - 1, region->width - 1});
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

} // namespace

// ---- point lists ----

RasterPointList* RasterPointListCreate() {
    auto* list = static_cast<RasterPointList*>(RasterAlloc(sizeof(RasterPointList)));
    if (!list) return nullptr;
    list->points = static_cast<RasterPoint*>(RasterAlloc(sizeof(RasterPoint) * kListGrowth));
    list->nodes = static_cast<uint32_t*>(RasterAlloc(sizeof(uint32_t) * kListGrowth));
    list->count = 0;
    list->growth = kListGrowth;
    list->free = kListGrowth;
    if (!list->points || !list->nodes) {
        RasterPointListFree(list);
        return nullptr;
    }
    return list;
}

void RasterPointListFree(RasterPointList* list) {
    if (!list) return;
    RasterFree(list->points);
    RasterFree(list->nodes);
    RasterFree(list);
}

bool RasterPointListAppend(RasterPointList* list, const RasterPoint* point, uint32_t node) {
    if (list->free == 0) {
        const size_t capacity = static_cast<size_t>(list->count) + static_cast<size_t>(list->growth);
        auto* points = static_cast<RasterPoint*>(RasterRealloc(list->points, sizeof(RasterPoint) * capacity));
        if (!points) return false;
        list->points = points;
        auto* nodes = static_cast<uint32_t*>(RasterRealloc(list->nodes, sizeof(uint32_t) * capacity));
        if (!nodes) return false;
        list->nodes = nodes;
        list->free = list->growth;
    }
    list->points[list->count] = *point;
    list->nodes[list->count] = node;
    ++list->count;
    --list->free;
    return true;
}

namespace {

struct Bez {
    double x[4], y[4];
};

// The start points of 2^depth pieces of the curve, by halving at the middle.
bool Halve(RasterPointList* list, const DrawContext* context, const Bez& b, int depth) {
    if (depth == 0) {
        const RasterPoint world{static_cast<int32_t>(b.x[0]), static_cast<int32_t>(b.y[0])};
        RasterPoint device;
        DrawContextMapPoint(&device, context, &world);
        return RasterPointListAppend(list, &device, kNodeLine);
    }
    Bez left, right;
    for (int axis = 0; axis < 2; ++axis) {
        const double* p = axis ? b.y : b.x;
        const double p01 = (p[0] + p[1]) / 2, p12 = (p[1] + p[2]) / 2, p23 = (p[2] + p[3]) / 2;
        const double p012 = (p01 + p12) / 2, p123 = (p12 + p23) / 2, mid = (p012 + p123) / 2;
        double* l = axis ? left.y : left.x;
        double* r = axis ? right.y : right.x;
        l[0] = p[0], l[1] = p01, l[2] = p012, l[3] = mid;
        r[0] = mid, r[1] = p123, r[2] = p23, r[3] = p[3];
    }
    return Halve(list, context, left, depth - 1) && Halve(list, context, right, depth - 1);
}

} // namespace

int RasterBezierPieces(const DrawContext* context, const RasterPoint world[4]) {
    RasterPoint device[4];
    DrawContextMapPoints(device, context, world, 4);
    RasterRect r;
    RasterRectBoundPoints(&r, device, 4);
    const int64_t side =
        std::max(static_cast<int64_t>(r.right) - r.left, static_cast<int64_t>(r.top) - r.bottom);
    return side >= 650 ? 32 : side >= 160 ? 16 : side >= 30 ? 8 : 4;
}

int RasterFlattenBezier(RasterPointList* list, const DrawContext* context, const RasterPoint* start,
                        const RasterPoint* control1, const RasterPoint* control2, const RasterPoint* end) {
    const RasterPoint world[4] = {*start, *control1, *control2, *end};
    const int pieces = RasterBezierPieces(context, world);
    int depth = 0;
    while ((1 << depth) < pieces)
        ++depth;
    Bez b;
    for (int i = 0; i < 4; ++i)
        b.x[i] = world[i].x, b.y[i] = world[i].y;
    return Halve(list, context, b, depth) ? 1 : 0;
}

RasterPointList* RasterPathFlatten(const RasterPath* path, const DrawContext* context) {
    if (!path || !context || path->count < 0 || (path->count > 0 && (!path->points || !path->nodes)))
        return nullptr;
    RasterPointList* list = RasterPointListCreate();
    if (!list) return nullptr;
    const int n = path->count;
    bool ok = true, visited = false;
    RasterPoint previous{0, 0};
    for (int i = 0; i < n && ok; ++i) {
        const uint32_t node = path->nodes[i];
        const RasterPoint& p = path->points[i];
        RasterPoint device;
        switch (node & kNodeKindMask) {
        case kNodeStart:
            if (i + 2 < n && (path->nodes[i + 1] & kNodeKindMask) == kNodeStart) break;
            [[fallthrough]];
        case kNodeLine:
            DrawContextMapPoint(&device, context, &p);
            ok = RasterPointListAppend(list, &device, node);
            break;
        case kNodeControl: {
            if (!visited || i + 2 >= n || (path->nodes[i + 1] & kNodeKindMask) != kNodeControl ||
                (path->nodes[i + 2] & kNodeKindMask) != kNodeBezier) {
                ok = false;
                break;
            }
            const RasterPoint& end = path->points[i + 2];
            ok = RasterFlattenBezier(list, context, &previous, &p, &path->points[i + 1], &end) != 0;
            DrawContextMapPoint(&device, context, &end);
            ok =
                ok && RasterPointListAppend(list, &device, (path->nodes[i + 2] & ~kNodeKindMask) | kNodeLine);
            i += 2;
            previous = end;
            visited = true;
            continue;
        }
        default:
            ok = false;
            break;
        }
        previous = p;
        visited = true;
    }
    if (!ok) {
        RasterPointListFree(list);
        return nullptr;
    }
    return list;
}

bool RasterPathCountFigures(const RasterPointList* list, int* figures, int* points) {
    int f = 0, usable = list->count;
    for (int i = 0; i < list->count; ++i) {
        if ((list->nodes[i] & kNodeKindMask) != kNodeStart) continue;
        if (i + 1 < list->count && (list->nodes[i + 1] & kNodeKindMask) == kNodeStart) {
            usable = i;
            break;
        }
        ++f;
    }
    *figures = f;
    *points = usable;
    return usable > 0;
}

int RasterPathFigureLengths(const RasterPointList* list, int points, int* lengths) {
    int figure = 0, length = 0;
    for (int i = 0; i < points; ++i) {
        if (i > 0 && (list->nodes[i] & kNodeKindMask) == kNodeStart) {
            lengths[figure++] = length;
            length = 0;
        }
        ++length;
    }
    if (points > 0) lengths[figure++] = length;
    return figure;
}

bool RasterPathHasClose(int count, const uint32_t* nodes) {
    for (int i = 1; i < count; ++i)
        if (nodes[i] & kNodeClose) return true;
    return false;
}

bool RasterMapPolygon(RasterPoint* out, const DrawContext* context, const RasterPoint* points, int n) {
    if (!out || !context || !points || n <= 0) return false;
    DrawContextMapPoints(out, context, points, n);
    return points[0].x == points[n - 1].x && points[0].y == points[n - 1].y;
}

int RasterFillSolidFigures(DrawContext* context, RasterImage* image, const RasterPoint* points, int total,
                           const int* lengths, int fillRule, StencilRows* marks) {
    if (!context || !image || !context->brush || total <= 0) return total == 0;
    Painter paint{context, image, RasterPrepareColour(image, &context->brush->rampColors[0]), marks};
    if (!RasterPointsInRange(points, total)) return 0;
    RasterRect bounds;
    Bounds(&bounds, points, total);
    const bool centres = context->edgeMode == kRasterEdgeCentres;
    if (!centres && (context->edgeMode != 1 || (!paint.rows && RectilinearFigures(points, total, lengths))) &&
        (paint.direct || paint.bits))
        return FillRowUnions(paint, points, total, lengths, fillRule, bounds);
    // Opaque smooth fills clipped away whole (the outer rings of a fountain in its shape) paint nothing.
    if (context->edgeMode == 1 && paint.direct && paint.clipped && !paint.rows &&
        !ReachesRegion(paint, points, total, lengths, fillRule, bounds))
        return 1;
    // Crossing lists for the rows from one below the lowest point to one above the highest, as far
    // as the image reaches: the edges are walked on those rows only.
    Crossings c;
    c.lowest = std::max(bounds.bottom - 1, -1);
    const int64_t rows = int64_t{std::min(bounds.top + 1, image->height)} - c.lowest + 1;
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

namespace {

// One edge of a smooth figure walked a row at a time, painting and recording on each row what
// EdgeWalkSmooth paints and records there (a below b; p == q edges are one full pixel).
struct SmoothEdge {
    enum Kind { kDot, kFlat, kUpright, kDiagonal, kShallow, kSteep };
    Kind kind;
    RasterPoint a, b;
    int s = 0;
    int64_t major = 0, minor = 0;
    double u = 0, k = 0;
    // u and k in 256ths: a power of two, so every product and difference scales exactly.
    double u256 = 0, k256 = 0;
    // The walk: steep edges at the step of the current row, shallow ones at the first step that
    // reaches it (with a memo: at the first step not yet in it, `first` the first that reaches
    // the row).
    int64_t step = 0, d = 0, v = 0, x = 0, y = 0;
    int64_t first = 0;
    bool memo = false;
    int64_t leaving[8] = {};  // by row: the column the walk leaves it at
    int64_t entering[8] = {}; // by row: the first step on it (once the walk has reached it)

    void Start(int firstRow) {
        const RasterMidpointWalk walk{major, minor};
        step = kind == kSteep ? std::max<int64_t>(firstRow - a.y, 0) : walk.FirstAtLeast(firstRow - 2 - a.y);
        if (step > major) return;
        d = walk.DecisionAt(step);
        v = walk.DistanceAt(step);
        x = kind == kSteep ? a.x + s * walk.MinorAt(step) : a.x + s * step;
        y = kind == kSteep ? a.y + step : a.y + walk.MinorAt(step);
    }
    // One step on; true when it was a minor step.
    static bool Advance(const SmoothEdge& e, int64_t& d, int64_t& v, int64_t& x, int64_t& y, int64_t& step) {
        // (Without a branch on the kind of step: a minor step every few, which nothing predicts.)
        const int64_t minorStep = d >= 0, back = 2 * e.major & -minorStep;
        v = d + e.major - back;
        d += 2 * e.minor - back;
        if (e.kind == kShallow) {
            y += minorStep;
            x += e.s;
        } else {
            x += e.s & -minorStep;
            ++y;
        }
        ++step;
        return minorStep;
    }
};

// Pixels blended at once: the colour is laid out over this many.
constexpr int kBlendPixels = 32;
// Full runs shorter than this are blended with the pixels about them (a weight of 255 blends to
// the colour itself): thin figures' rows are then one blend.
constexpr int kFillAtLeast = 8;

// The first index at or after `from`, below n, whose weight is full (255; n when there is none):
// eight at a time, a full byte being a zero byte of the inverse (the lowest flagged byte is the
// first zero one).
int NextFullWeight(const uint8_t* w, int from, int n) {
    int i = from;
    if constexpr (std::endian::native == std::endian::little)
        for (; i + 8 <= n; i += 8) {
            uint64_t block;
            std::memcpy(&block, w + i, 8);
            const uint64_t x = ~block, zero = (x - 0x0101010101010101u) & ~x & 0x8080808080808080u;
            if (zero) return i + std::countr_zero(zero) / 8;
        }
    while (i < n && w[i] != 255)
        ++i;
    return i;
}

// Up to kBlendPixels pixels blended toward the colour, each by its weight over its bytes. A run
// shorter than eight bytes is blended as eight when the row has them (the bytes past it by a
// weight of 0, which leaves them as they are), its weights laid out in a register.
template <int N>
void BlendPixels(uint8_t* p, const uint8_t* pattern, const uint8_t* w, int count, const uint8_t* rowEnd) {
    if (N * count < 8 && rowEnd - p >= 8) {
        constexpr uint64_t kSpread = N == 1 ? 1 : N == 3 ? 0x010101 : 0x01010101;
        uint64_t padded = 0;
        for (int k = 0; k < count; ++k)
            padded |= w[k] * kSpread << (8 * N * k);
        RasterBlendEight(p, pattern, padded);
        return;
    }
    uint8_t spread[kBlendPixels * N + 4];
    const uint8_t* weights = w;
    if constexpr (N > 1) {
        for (int k = 0; k < count; ++k) {
            const uint32_t v = w[k] * 0x01010101u;
            std::memcpy(spread + N * k, &v, 4);
        }
        weights = spread;
    }
    RasterBlendBytes(p, pattern, weights, N * count);
}

// At least eight bytes of pixels filled with the colour, copied from `pattern` sixteen bytes at a
// time (the colour repeats over 48 bytes for 3-byte pixels, 16 for the others), the last piece
// ending on the last byte.
template <int N> void FillFromPattern(uint8_t* p, const uint8_t* pattern, int n) {
    constexpr int kPeriod = N == 3 ? 48 : 16;
    const int bytes = N * n;
    if (bytes < 16) {
        std::memcpy(p, pattern, 8);
        std::memcpy(p + bytes - 8, pattern + (bytes - 8) % kPeriod, 8);
        return;
    }
    for (int k = 0, o = 0; k + 16 <= bytes; k += 16, o = o + 16 == kPeriod ? 0 : o + 16)
        std::memcpy(p + k, pattern + o, 16);
    std::memcpy(p + bytes - 16, pattern + (bytes - 16) % kPeriod, 16);
}

// A row of weights composited as the span operation of an opaque copy composites it
// (CopyThroughWeights): long full runs are fills, the pixels between them blend toward the
// colour (`pattern`: the colour over kBlendPixels pixels; a weight of 0 leaves its pixel as it is).
// The row's bytes end at rowEnd.
template <int N>
void CopyThroughRow(uint8_t* p, const uint8_t* pattern, const uint8_t* w, int count, const uint8_t* rowEnd) {
    // A row too short to hold a full run worth filling is one blend.
    if (count < kFillAtLeast) {
        BlendPixels<N>(p, pattern, w, count, rowEnd);
        return;
    }
    for (int i = 0; i < count;) {
        // Stretches of weight 0 (between the pieces of a stroke) are passed over.
        if (w[i] == 0) {
            uint64_t block;
            while (i + 8 <= count && (std::memcpy(&block, w + i, 8), block == 0))
                i += 8;
            while (i < count && w[i] == 0)
                ++i;
            if (i == count) break;
        }
        if (w[i] == 255) {
            const int end = FullWeightsEnd(w, i + 1, count);
            if (end - i >= kFillAtLeast) {
                FillFromPattern<N>(p + N * i, pattern, end - i);
                i = end;
                continue;
            }
        }
        int end = i + 1;
        const int limit = std::min(count, i + kBlendPixels);
        while (end < limit) {
            end = NextFullWeight(w, end, limit);
            if (end == limit) break;
            const int full = FullWeightsEnd(w, end + 1, count);
            if (full - end >= kFillAtLeast) break;
            end = std::min(full, limit);
        }
        BlendPixels<N>(p + N * i, pattern, w + i, end - i, rowEnd);
        i = end;
    }
}

SmoothEdge SmoothEdgeOf(RasterPoint p, RasterPoint q) {
    SmoothEdge e{};
    if (p.x == q.x && p.y == q.y) {
        e.kind = SmoothEdge::kDot;
        e.a = e.b = p;
        return e;
    }
    e.a = q.y > p.y ? p : q;
    e.b = q.y > p.y ? q : p;
    const int64_t dx = int64_t{e.b.x} - e.a.x, dy = int64_t{e.b.y} - e.a.y, adx = std::abs(dx);
    e.s = dx < 0 ? -1 : dx > 0;
    e.kind = dy == 0     ? SmoothEdge::kFlat
             : dx == 0   ? SmoothEdge::kUpright
             : adx == dy ? SmoothEdge::kDiagonal
             : dy < adx  ? SmoothEdge::kShallow
                         : SmoothEdge::kSteep;
    e.major = std::max(adx, dy);
    e.minor = std::min(adx, dy);
    // The same arithmetic as EdgeWalkSmooth, so that every weight is the same byte.
    e.u = 1 / (2 * std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    e.k = 2 * e.major * e.u;
    e.u256 = e.u * 256;
    e.k256 = e.k * 256;
    return e;
}

// A step of a shallow edge as the five rows it reaches read it: worked out once.
struct StepMemo {
    double distance;
    int64_t y;
};
constexpr int kStepMemo = 256; // steps kept per edge, a power of two

// The weights of one image row over a box, as the polygon filler's mask row holds them once the
// figures reaching the row have been painted into it in turn.
struct SmoothRowWeights {
    uint8_t* weights;
    int left, width;
    const uint8_t* table;
    int low = INT32_MAX, high = INT32_MIN;
    // The pixels between the current figure's two crossings end fully covered whatever its edges
    // give them, so its edges skip them.
    int64_t coveredFrom = 0, coveredTo = 0;
    // Long full spans are left to the compositing, which fills them without writing, scanning
    // and clearing their weights: a full weight stays full whatever weighs on it after, and
    // whatever weighed on it before is covered, so the spans fill over every weight within them
    // in any order. Box columns [from, to), in the order met.
    struct Span {
        int from, to;
    };
    static constexpr int kSpans = 2 * kRasterSmoothFigures;
    bool spansKept = false;
    int spanCount = 0;
    Span spans[kSpans] = {};

    // Weights merge as the polygon filler's weighted pixels merge into its mask.
    void Weigh(int64_t x, int w) {
        const int64_t c = x - left;
        if (w == 0 || c < 0 || c >= width) return;
        uint8_t& m = weights[c];
        // (Over nothing the blend gives the weight itself.)
        m = static_cast<uint8_t>(m == 0 ? w : merge::Blend(m, 255, w));
        low = std::min(low, static_cast<int>(c));
        high = std::max(high, static_cast<int>(c));
    }
    void Run(int64_t x, int64_t count) {
        const int64_t from = std::max<int64_t>(x - left, 0), to = std::min<int64_t>(x - left + count, width);
        if (from >= to) return;
        std::memset(weights + from, 255, static_cast<size_t>(to - from));
        low = std::min(low, static_cast<int>(from));
        high = std::max(high, static_cast<int>(to - 1));
    }
    // A span between crossings, kept aside when long enough to be worth a fill.
    void CoveredRun(int64_t x, int64_t count) {
        const int64_t from = std::max<int64_t>(x - left, 0), to = std::min<int64_t>(x - left + count, width);
        if (!spansKept || to - from < kFillAtLeast || spanCount == kSpans) return Run(x, count);
        spans[spanCount++] = {static_cast<int>(from), static_cast<int>(to)};
    }
    // A distance in 256ths of a pixel. (The table's entry 768 is 0, as every one past it would be.)
    int Entry(double scaled) const { return table[static_cast<int>(std::min(768.0, std::fabs(scaled)))]; }
    template <class Weight> void Put(int64_t x, Weight weight) {
        if (x < coveredFrom || x >= coveredTo) Weigh(x, weight());
    }
    // Put over columns x0 + s i, i = 0 .. count - 1 (s = 1 or -1), weightAt(i) the weight of the
    // i-th: the columns within the box and outside the covered ones worked out first, so that no
    // column asks on its own. Low and high take in every column weighed, of weight 0 or not: a
    // weight of 0 leaves its byte as it is, and composites to the pixel as it is.
    template <class WeightAt> void PutColumns(int64_t x0, int s, int64_t count, WeightAt weightAt) {
        const int64_t c0 = x0 - left, from = coveredFrom - left, to = coveredTo - left;
        // The i of the box's columns [a, b) and of the covered ones [c, d).
        int64_t a, b, c, d;
        if (s > 0) {
            a = -c0, b = width - c0, c = from - c0, d = to - c0;
        } else {
            a = c0 - width + 1, b = c0 + 1, c = c0 - to + 1, d = c0 - from + 1;
        }
        a = std::max<int64_t>(a, 0);
        b = std::min(b, count);
        if (c >= d) c = d = b;
        auto weigh = [&](int64_t i, int64_t end) {
            if (i >= end) return;
            const int first = static_cast<int>(c0 + s * i), last = static_cast<int>(c0 + s * (end - 1));
            low = std::min({low, first, last});
            high = std::max({high, first, last});
            for (; i < end; ++i) {
                uint8_t& m = weights[c0 + s * i];
                m = static_cast<uint8_t>(m + merge::Div255((255 - m) * weightAt(i)));
            }
        };
        weigh(a, std::min(b, c));
        weigh(std::max(a, d), b);
    }
};

// A figure of 3 or 4 points walked a row at a time.
struct SmoothFigure {
    SmoothEdge edges[4];
    int n = 0;
    int firstRow = 0, lastRow = -1;
    // Most rows of a segment meet only its two long sides, of one kind: those rows skip the ends'
    // pieces and the general walk's questions.
    SmoothEdge::Kind longKind = SmoothEdge::kDot;
    int longA = 0, longB = 2; // the long sides
    int middleFrom = 1, middleTo = 0;
    StepMemo memo[4][kStepMemo];

    // False when the figure is not one this takes: shallow edges are walked step by step on every
    // row, so a figure reaching far beside the box goes to the general filler, which walks only
    // the steps over it.
    bool Start(const RasterPoint* points, int count, const RasterRect& box) {
        if (count < 3 || count > 4 || !RasterPointsInRange(points, count)) return false;
        RasterRect bounds;
        Bounds(&bounds, points, count);
        const int width = box.right - box.left + 1;
        if (int64_t{bounds.right} - bounds.left > 2 * int64_t{width} + 64) return false;
        n = count;
        firstRow = std::max(box.bottom, bounds.bottom - 2);
        lastRow = std::min(box.top, bounds.top + 2);
        if (firstRow > lastRow) return true;
        for (int i = 0; i < n; ++i) {
            edges[i] = SmoothEdgeOf(points[i], points[(i + 1) % n]);
            SmoothEdge& e = edges[i];
            if (e.kind == SmoothEdge::kShallow || e.kind == SmoothEdge::kSteep) e.Start(firstRow);
            // Five rows of steps fit the memo unless the edge is nearly level.
            e.first = e.step;
            e.memo = e.kind == SmoothEdge::kShallow && 5 * (e.major / e.minor + 2) <= kStepMemo;
        }
        // The long sides are the first and third edges, or (a segment shorter than it is wide)
        // the second and fourth.
        if (n == 4 && !Middle(0, 2)) Middle(1, 3);
        return true;
    }
    // Whether edges p and q (opposite sides) are both of a kind walked a row at a time and cross
    // some rows that neither other edge reaches: those rows become the middle ones.
    bool Middle(int p, int q) {
        const SmoothEdge::Kind kind = edges[p].kind;
        if (edges[q].kind != kind ||
            !(kind == SmoothEdge::kSteep || (kind == SmoothEdge::kShallow && edges[p].memo && edges[q].memo)))
            return false;
        // Both long sides cross these rows; the ends reach two rows past their own.
        int from = std::max({edges[p].a.y, edges[q].a.y, firstRow});
        int to = std::min({edges[p].b.y - 1, edges[q].b.y - 1, lastRow});
        for (int i : {p + 1, (q + 1) % 4}) {
            const int64_t low = int64_t{std::min(edges[i].a.y, edges[i].b.y)} - 2,
                          high = int64_t{std::max(edges[i].a.y, edges[i].b.y)} + 2;
            // An end below the middle of the rows raises their start, one above it lowers their end.
            if (low + high < int64_t{from} + to)
                from = static_cast<int>(std::max<int64_t>(from, high + 1));
            else
                to = static_cast<int>(std::min<int64_t>(to, low - 1));
        }
        if (from > to) return false;
        longKind = kind;
        longA = p;
        longB = q;
        middleFrom = from;
        middleTo = to;
        return true;
    }

    // A steep edge on its current row: five pixels across, then the next row.
    static void SteepRow(SmoothEdge& e, SmoothRowWeights& w) {
        const double D = static_cast<double>(e.v) * e.u256;
        // From two columns before the crossing (against s) to two after.
        const double distance[5] = {D + 2 * e.k256, D + e.k256, D, D - e.k256, D - 2 * e.k256};
        w.PutColumns(e.x - 2 * e.s, e.s, 5, [&](int64_t j) { return w.Entry(distance[j]); });
        SmoothEdge::Advance(e, e.d, e.v, e.x, e.y, e.step);
    }
    // A shallow edge with a memo: the steps reaching the row worked out (each row leaves at its
    // last step), then the row's pixels of every step within two rows of it.
    static void MemoAhead(SmoothEdge& e, StepMemo* m, int row) {
        // The steps below row - 2 are dropped. (Rows before the walk's first hold an older step
        // or none, never a later one.)
        e.first = std::max(e.first, e.entering[(row - 2) & 7]);
        // The walk in registers.
        int64_t d = e.d, v = e.v, x = e.x, y = e.y, step = e.step;
        while (step <= e.major && y <= row + 2) {
            m[step & (kStepMemo - 1)] = {static_cast<double>(v) * e.u256, y};
            // Each step of a row stores its column: the last, the one leaving the row, stays.
            e.leaving[y & 7] = x;
            // Likewise the step after the one leaving the row is the first on the next.
            e.entering[(y + 1) & 7] = step + 1;
            SmoothEdge::Advance(e, d, v, x, y, step);
        }
        e.d = d, e.v = v, e.x = x, e.y = y, e.step = step;
    }
    static void MemoRow(const SmoothEdge& e, const StepMemo* m, int row, SmoothRowWeights& w) {
        // Row offsets -2 .. 2 from a step's own row, as EdgeWalkSmooth spells them.
        const double offset[5] = {-(2 * e.k256), -e.k256, 0, e.k256, 2 * e.k256};
        w.PutColumns(e.a.x + e.s * e.first, e.s, e.step - e.first, [&](int64_t i) {
            const StepMemo& sm = m[(e.first + i) & (kStepMemo - 1)];
            return w.Entry(sm.distance - offset[row - sm.y + 2]);
        });
    }
    // The row's spans between pairs of crossings (even-odd, the rule of the stroke stencils).
    static void Spans(const int64_t* crossing, int crossings, SmoothRowWeights& w) {
        for (int i = 0; i + 1 < crossings; i += 2)
            w.CoveredRun(crossing[i], crossing[i + 1] - crossing[i]);
    }

    // The figure's weights on a row from firstRow up to lastRow, the rows taken in turn.
    void Row(int row, SmoothRowWeights& w) {
        if (row >= middleFrom && row <= middleTo) {
            int64_t crossing[2];
            SmoothEdge &a = edges[longA], &b = edges[longB];
            if (longKind == SmoothEdge::kSteep) {
                crossing[0] = a.x;
                crossing[1] = b.x;
            } else {
                MemoAhead(a, memo[longA], row);
                MemoAhead(b, memo[longB], row);
                crossing[0] = a.leaving[row & 7];
                crossing[1] = b.leaving[row & 7];
            }
            if (crossing[0] > crossing[1]) std::swap(crossing[0], crossing[1]);
            w.coveredFrom = crossing[0];
            w.coveredTo = crossing[1];
            if (longKind == SmoothEdge::kSteep) {
                SteepRow(a, w);
                SteepRow(b, w);
            } else {
                MemoRow(a, memo[longA], row, w);
                MemoRow(b, memo[longB], row, w);
            }
            w.CoveredRun(crossing[0], crossing[1] - crossing[0]);
            return;
        }
        int64_t crossing[4];
        int crossings = 0;
        for (int i = 0; i < n; ++i) {
            SmoothEdge& e = edges[i];
            const bool within = row >= e.a.y && row < e.b.y;
            switch (e.kind) {
            case SmoothEdge::kUpright:
                if (within) crossing[crossings++] = e.a.x;
                break;
            case SmoothEdge::kDiagonal:
                if (within) crossing[crossings++] = e.a.x + e.s * (int64_t{row} - e.a.y);
                break;
            case SmoothEdge::kSteep:
                if (within && e.step <= e.major) crossing[crossings++] = e.x;
                break;
            case SmoothEdge::kShallow:
                if (e.memo && row <= e.b.y + 2) MemoAhead(e, memo[i], row);
                if (within)
                    crossing[crossings++] =
                        e.memo ? e.leaving[row & 7]
                               : e.a.x + e.s * RasterMidpointWalk{e.major, e.minor}.LastAtMost(int64_t{row} -
                                                                                               e.a.y);
                break;
            default:
                break;
            }
        }
        for (int i = 1; i < crossings; ++i)
            for (int j = i; j > 0 && crossing[j - 1] > crossing[j]; --j)
                std::swap(crossing[j - 1], crossing[j]);
        w.coveredFrom = crossings == 2 ? crossing[0] : 0;
        w.coveredTo = crossings == 2 ? crossing[1] : 0;
        for (int i = 0; i < n; ++i) {
            SmoothEdge& e = edges[i];
            switch (e.kind) {
            case SmoothEdge::kDot:
                if (row == e.a.y) w.Weigh(e.a.x, 255);
                break;
            case SmoothEdge::kFlat:
                if (row == e.a.y) w.Run(std::min(e.a.x, e.b.x), e.major + 1);
                break;
            case SmoothEdge::kUpright:
                if (row >= e.a.y && row < e.b.y) w.Weigh(e.a.x, 255);
                break;
            case SmoothEdge::kDiagonal: {
                const int64_t k = int64_t{row} - e.a.y;
                if (k < 0 || k > e.major) break;
                const int64_t x = e.a.x + e.s * k;
                w.Put(x, [&] { return w.table[0]; });
                if (k < e.major) w.Put(x + e.s, [&] { return w.table[294]; });
                if (k > 0) w.Put(x - e.s, [&] { return w.table[294]; });
                break;
            }
            case SmoothEdge::kSteep:
                if (row >= e.a.y && e.step <= e.major) SteepRow(e, w);
                break;
            case SmoothEdge::kShallow: {
                if (row > e.b.y + 2) break;
                if (e.memo) {
                    MemoRow(e, memo[i], row, w);
                    break;
                }
                const double offset[5] = {-(2 * e.k256), -e.k256, 0, e.k256, 2 * e.k256};
                while (e.step <= e.major && e.y < row - 2)
                    SmoothEdge::Advance(e, e.d, e.v, e.x, e.y, e.step);
                int64_t d = e.d, v = e.v, x = e.x, y = e.y, step = e.step;
                while (step <= e.major && y <= row + 2) {
                    const double D = static_cast<double>(v) * e.u256;
                    w.Put(x, [&] { return w.Entry(D - offset[row - y + 2]); });
                    SmoothEdge::Advance(e, d, v, x, y, step);
                }
                break;
            }
            }
        }
        Spans(crossing, crossings, w);
    }
};

} // namespace

[[gnu::flatten]] int RasterFillQuadsSmooth(DrawContext* context, RasterImage* image,
                                           const RasterPoint* points, const int* lengths, int figures,
                                           const RasterRect* box, const ColorRecord* colour) {
    if (!context || !image || !points || !lengths || !box || figures < 1 || figures > kRasterSmoothFigures ||
        !RasterRowStamp::Ok(image))
        return -1;
    const uint8_t* table = RasterProfileTable(2);
    if (!table) return -1;
    const int left = box->left, width = box->right - box->left + 1;
    if (width <= 0 || box->top < box->bottom) return -1;
    // One figure (a single segment) on the stack; the pieces of a stroke in one block.
    SmoothFigure one;
    SmoothFigure* figure =
        figures == 1
            ? &one
            : static_cast<SmoothFigure*>(RasterAlloc(sizeof(SmoothFigure) * static_cast<size_t>(figures)));
    if (!figure) return -1;
    auto release = [&] {
        if (figure != &one) RasterFree(figure);
    };
    int firstRow = INT32_MAX, lastRow = INT32_MIN;
    for (int f = 0, at = 0; f < figures; at += lengths[f++]) {
        if (figure != &one) new (&figure[f]) SmoothFigure;
        if (!figure[f].Start(points + at, lengths[f], *box)) {
            release();
            return -1;
        }
        if (figure[f].firstRow > figure[f].lastRow) continue;
        firstRow = std::min(firstRow, figure[f].firstRow);
        lastRow = std::max(lastRow, figure[f].lastRow);
    }
    if (firstRow > lastRow) {
        release();
        return 1;
    }
    constexpr int kStackColumns = 4096;
    uint8_t local[kStackColumns];
    uint8_t* weights =
        width <= kStackColumns ? local : static_cast<uint8_t*>(RasterAlloc(static_cast<size_t>(width)));
    if (!weights) {
        release();
        return -1;
    }
    std::memset(weights, 0, static_cast<size_t>(width));
    SmoothRowWeights w{weights, left, width, table};

    const RasterRowStamp stamp(context, image, colour);
    // Opaque copies onto direct images composite here; others through the span operations.
    const int direct = RasterFillDirectOk(context, image) ? (image->type == RIMG_RGB24    ? 3
                                                             : image->type == RIMG_CMYK32 ? 4
                                                                                          : 1)
                                                          : 0;
    const ColorRecord prepared = RasterPrepareColour(image, colour);
    // (Four bytes a pixel stored, each store's bytes past the pixel overwritten by the next: a
    // copy of the pixel's own size costs a call each.)
    uint8_t pattern[kBlendPixels * 4];
    for (int i = 0; direct && i < kBlendPixels; ++i)
        std::memcpy(pattern + direct * i, prepared.value, 4);
    // Weights a .. b of a row composited: through the pattern on direct images, else the stamp.
    auto through = [&](int row, uint8_t* boxStart, const uint8_t* rowEnd, int a, int b) {
        if (a > b) return;
        switch (direct) {
        case 1:
            return CopyThroughRow<1>(boxStart + a, pattern, weights + a, b - a + 1, rowEnd);
        case 3:
            return CopyThroughRow<3>(boxStart + 3 * a, pattern, weights + a, b - a + 1, rowEnd);
        case 4:
            return CopyThroughRow<4>(boxStart + 4 * a, pattern, weights + a, b - a + 1, rowEnd);
        default:
            stamp.Row(row, left + a, weights + a, b - a + 1);
        }
    };
    // Columns [a, b) of a direct image filled with the colour.
    auto fill = [&](uint8_t* boxStart, int a, int b) {
        switch (direct) {
        case 1:
            return FillFromPattern<1>(boxStart + a, pattern, b - a);
        case 3:
            return FillFromPattern<3>(boxStart + 3 * a, pattern, b - a);
        default:
            return FillFromPattern<4>(boxStart + 4 * a, pattern, b - a);
        }
    };
    // The row's weights composited and cleared. Spans kept aside (direct images only) go in
    // column order: the weights before each, the span itself filled, and the weights after the
    // last (a weight of 255 blends to the colour a fill gives); overlapping or touching spans
    // are filled as one.
    auto composite = [&](int row) {
        SmoothRowWeights::Span* spans = w.spans;
        const int count = w.spanCount;
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && spans[j - 1].from > spans[j].from; --j)
                std::swap(spans[j - 1], spans[j]);
        int low = w.low, high = w.high;
        for (int i = 0; i < count; ++i) {
            low = std::min(low, spans[i].from);
            high = std::max(high, spans[i].to - 1);
        }
        if (low > high) return;
        uint8_t* const rowStart = image->pixels + static_cast<ptrdiff_t>(row) * image->stride;
        uint8_t* const boxStart = rowStart + static_cast<ptrdiff_t>(left) * direct;
        const uint8_t* rowEnd = rowStart + image->stride;
        // The pixels a few rows on lie in much the same columns.
        if (direct && row + kSmoothRowsAhead <= lastRow)
            PrefetchPixels(boxStart + static_cast<ptrdiff_t>(low) * direct +
                               kSmoothRowsAhead * static_cast<ptrdiff_t>(image->stride),
                           (high - low + 1) * direct);
        int done = w.low; // the weights before this are composited
        for (int i = 0; i < count;) {
            const int from = spans[i].from;
            int to = spans[i].to;
            for (++i; i < count && spans[i].from <= to; ++i)
                to = std::max(to, spans[i].to);
            through(row, boxStart, rowEnd, done, std::min(w.high, from - 1));
            fill(boxStart, from, to);
            done = std::max(done, to);
        }
        through(row, boxStart, rowEnd, done, w.high);
        if (w.low <= w.high) std::memset(weights + w.low, 0, static_cast<size_t>(w.high - w.low + 1));
        w.low = INT32_MAX;
        w.high = INT32_MIN;
        w.spanCount = 0;
    };
    // A single figure walked on its own, kept in registers.
    w.spansKept = direct != 0;
    if (figures == 1)
        for (int row = firstRow; row <= lastRow; ++row) {
            one.Row(row, w);
            composite(row);
        }
    else {
        // The figures reaching the row, in their order; worked out again only on the rows where
        // one starts or one has ended.
        int active[kRasterSmoothFigures];
        int count = 0;
        for (int row = firstRow, change = firstRow; row <= lastRow; ++row) {
            if (row == change) {
                count = 0;
                change = INT32_MAX;
                for (int f = 0; f < figures; ++f) {
                    const SmoothFigure& g = figure[f];
                    if (g.firstRow > g.lastRow) continue;
                    if (row >= g.firstRow && row <= g.lastRow) active[count++] = f;
                    if (g.firstRow > row) change = std::min(change, g.firstRow);
                    if (g.lastRow >= row) change = std::min(change, g.lastRow + 1);
                }
            }
            // The figures in turn, as they are painted into a mask one after another.
            for (int k = 0; k < count; ++k)
                figure[active[k]].Row(row, w);
            composite(row);
        }
    }
    if (weights != local) RasterFree(weights);
    release();
    return 1;
}

int RasterFillStencilFigures(DrawContext* context, RasterImage* image, const RasterPoint* points, int total,
                             const int* lengths) {
    RasterRect r;
    if (!Bounds(&r, points, total)) return 1;
    if (!RasterPointsInRange(points, total)) return 0;
    // The stencil covers the figures' part of the image only; the brush is laid over their box.
    GradientWindow window;
    RasterPoint origin;
    int w = 0, h = 0;
    if (!RasterFigureWindow(image, &r, &window, &origin, &w, &h)) return 0;
    RasterImage* stencil = RasterImageCreate(RIMG_BITS1, w, h, 0, 0);
    DrawContext* stencilContext = RasterStencilContext(context);
    RasterPoint* moved =
        static_cast<RasterPoint*>(RasterAlloc(sizeof(RasterPoint) * static_cast<size_t>(total)));
    int result = 0;
    if (stencil && stencilContext && moved) {
        RasterImageFill(stencil, 0);
        for (int i = 0; i < total; ++i)
            moved[i] = {points[i].x - origin.x, points[i].y - origin.y};
        result = RasterFillSolidFigures(stencilContext, stencil, moved, total, lengths,
                                        stencilContext->brush->fillRule);
        result = RasterBrushStencilFillIn(context, image, stencil, &origin, &window) && result;
    }
    RasterFree(moved);
    DrawContextFree(stencilContext);
    RasterImageFree(stencil);
    return result;
}

int RasterDrawClosedOutline(DrawContext* context, RasterImage* image, const RasterPoint* points, int n) {
    if (n <= 0) return 1;
    context->current = points[0];
    const ColorRecord colour = RasterPrepareColour(image, &context->foreColor);
    if (n == 1) {
        const Painter paint{context, image, colour};
        paint.Pixel(points[0].x, points[0].y);
        return 1;
    }
    auto draw = context->edgeMode == 1 ? RasterDrawLineSmooth : RasterDrawLine;
    for (int i = 0; i < n; ++i)
        if (!draw(context, image, &points[i], &points[(i + 1) % n], 0, 1, &colour)) return 0;
    return 1;
}

namespace {

bool HasPixels(const RasterImage* image) {
    return image && image->pixels && image->width > 0 && image->height > 0;
}

// Smooth edges with a brush other than solid: the coverage of every pixel into an 8-bit mask,
// then the brush painted through it.
int FillThroughMask(DrawContext* context, RasterImage* image, const RasterPoint* points, int n) {
    RasterRect r;
    Bounds(&r, points, n);
    // The mask covers the figure's part of the image only; the brush is laid over its box.
    GradientWindow window;
    RasterPoint origin;
    int w = 0, h = 0;
    if (!RasterFigureWindow(image, &r, &window, &origin, &w, &h)) return 0;
    DrawContext* maskContext = DrawContextCreate();
    ColorRecord white;
    ClrMake(&white, kModelGrey, 255);
    RasterBrush* solid = RasterBrushCreate(BRUSH_SOLID, 1, 1, &white, nullptr, nullptr, nullptr, 0, 0, 0, 0,
                                           nullptr, nullptr, context->brush->fillRule);
    AlphaMask* mask = AlphaMaskCreate(w, h);
    RasterImage* view = mask ? AlphaMaskAsImage(mask) : nullptr;
    auto* moved = static_cast<RasterPoint*>(RasterAlloc(sizeof(RasterPoint) * static_cast<size_t>(n)));
    int result = 0;
    if (maskContext && solid && view && moved) {
        RasterBrushFree(DrawContextSetBrush(maskContext, solid));
        solid = nullptr;
        maskContext->edgeMode = 1;
        AlphaMaskFill(mask, 0);
        for (int i = 0; i < n; ++i)
            moved[i] = {points[i].x - origin.x, points[i].y - origin.y};
        result = RasterFillSolidFigures(maskContext, view, moved, n, nullptr, maskContext->brush->fillRule);
        if (result) {
            const int mode = context->mergeMode;
            context->mergeMode = RasterMergeForDrawOp(context->drawOp, mode);
            result = RasterBrushMaskedFillIn(context, image, mask, &origin, &window);
            context->mergeMode = mode;
        }
    }
    RasterFree(moved);
    RasterImageFree(view);
    AlphaMaskFree(mask);
    RasterBrushFree(solid);
    DrawContextFree(maskContext);
    return result;
}

} // namespace

int RasterDrawPolyline(DrawContext* context, RasterImage* image, const RasterPoint* points, int n) {
    if (!context || !HasPixels(image) || !points || n < 2) return 0;
    const ColorRecord colour = RasterPrepareColour(image, &context->foreColor);
    auto draw = context->edgeMode == 1 ? RasterDrawLineSmooth : RasterDrawLine;
    RasterPoint previous;
    DrawContextMapPoint(&previous, context, &points[0]);
    context->current = previous;
    for (int i = 1; i < n; ++i) {
        RasterPoint next;
        DrawContextMapPoint(&next, context, &points[i]);
        const int result = draw(context, image, &previous, &next, 0, 1, &colour);
        if (!result) return result;
        previous = next;
    }
    return 1;
}

int RasterFillPolygon(DrawContext* context, RasterImage* image, const RasterPoint* points, int n) {
    if (!context || !HasPixels(image) || n < 0) return 0;
    if (!context->brush || n == 0) return 1;
    if (!points) return 0;
    // The device points of most polygons (a fountain's rings, an outline's pieces) fit on the
    // stack: a block of memory for each costs as much as mapping them.
    constexpr int kStackPoints = 512;
    RasterPoint local[kStackPoints];
    raster_detail::RasterBlockPtr<RasterPoint> block;
    RasterPoint* device = local;
    if (n > kStackPoints) {
        block.reset(static_cast<RasterPoint*>(RasterAlloc(sizeof(RasterPoint) * static_cast<size_t>(n))));
        if (!block) return 0;
        device = block.get();
    }
    if (RasterMapPolygon(device, context, points, n) && n > 1) --n;
    const uint32_t kind = context->brush->kind;
    if (kind == BRUSH_SOLID)
        return RasterFillSolidFigures(context, image, device, n, nullptr, context->brush->fillRule);
    if (kind < BRUSH_SOLID || kind > BRUSH_TILE_CALLBACK)
        return RasterDrawClosedOutline(context, image, device, n);
    if (context->edgeMode != 1) return RasterFillStencilFigures(context, image, device, n, nullptr);
    return FillThroughMask(context, image, device, n);
}

namespace {

// Flattens the path and divides it into figures, then calls work(list, points, lengths, count);
// 0 when flattening or division fails.
template <class Work> int WithFigures(const RasterPath* path, const DrawContext* context, Work work) {
    RasterPointList* list = RasterPathFlatten(path, context);
    if (!list) return 0;
    int figures = 0, points = 0;
    int* lengths = nullptr;
    int result = 0;
    if (RasterPathCountFigures(list, &figures, &points) &&
        (lengths = static_cast<int*>(RasterAlloc(sizeof(int) * static_cast<size_t>(figures + 1)))))
        result = work(list, points, lengths, RasterPathFigureLengths(list, points, lengths));
    RasterFree(lengths);
    RasterPointListFree(list);
    return result;
}

} // namespace

int RasterPathOutline(DrawContext* context, RasterImage* image, const RasterPath* path) {
    return WithFigures(path, context, [&](const RasterPointList* list, int, const int* lengths, int count) {
        const ColorRecord colour = RasterPrepareColour(image, &context->foreColor);
        auto draw = context->edgeMode == 1 ? RasterDrawLineSmooth : RasterDrawLine;
        for (int f = 0, start = 0; f < count; start += lengths[f++]) {
            const RasterPoint* p = list->points + start;
            context->current = p[0];
            // A failing segment ends its own figure only.
            for (int i = 1; i < lengths[f]; ++i)
                if (!draw(context, image, &p[i - 1], &p[i], 0, 1, &colour)) break;
        }
        return 1;
    });
}

int RasterPathFill(DrawContext* context, RasterImage* image, const RasterPath* path) {
    return WithFigures(path, context, [&](const RasterPointList* list, int points, const int* lengths, int) {
        const uint32_t kind = context->brush->kind;
        if (kind == BRUSH_SOLID)
            return RasterFillSolidFigures(context, image, list->points, points, lengths,
                                          context->brush->fillRule);
        if (kind > BRUSH_SOLID && kind <= BRUSH_TILE_CALLBACK)
            return RasterFillStencilFigures(context, image, list->points, points, lengths);
        return 0;
    });
}

int RasterDrawPath(DrawContext* context, RasterImage* image, const RasterPath* path) {
    if (!context || !HasPixels(image) || !path || !context->brush) return 0;
    if (context->brush->kind == BRUSH_HOLLOW) return RasterPathOutline(context, image, path);
    if (path->count > 2 && path->nodes && RasterPathHasClose(path->count, path->nodes))
        return RasterPathFill(context, image, path);
    return 1;
}
