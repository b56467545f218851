// One edge of a convex figure stepped a row at a time, shared by the quadrilateral filler and the
// row-at-a-time filler of plain figures.
#pragma once

#include "draw-private.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace raster_fill {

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

} // namespace raster_fill
