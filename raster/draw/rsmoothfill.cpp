// Smooth fills of small figures (a segment, the pieces of a stroke) a row at a time: the weights
// of each row worked out from every figure reaching it, then composited once.
#include "rpainter.h"
#include "rquadedge.h"

#include "merge.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

using namespace raster_fill;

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
