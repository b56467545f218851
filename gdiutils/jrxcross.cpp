// Crossing searches of the band clipping: where the closed subpaths pass through a boundary,
// and the chaining of a band's crossings along every subpath.
#include "bandclip-private.h"

#include <algorithm>

using namespace bandclip;

namespace {

// x of the cubic's own curve at t.
double CubicX(const POINT* p, double t) {
    const double x0 = p[0].x, x1 = p[1].x, x2 = p[2].x, x3 = p[3].x;
    const double a = x3 + 3 * x1 - 3 * x2 - x0, b = 3 * (x2 - 2 * x1 + x0), d = 3 * (x1 - x0);
    return ((a * t + b) * t + d) * t + x0;
}

// The search of one line through one subpath: the pending record of an arrival on the line
// waits at the list's count until the departure tells whether the path passed through.
struct LineSearch {
    int32_t c;
    BandCrossing* list;
    int32_t count = 0;
    bool seen = false;
    bool firstSide = false;
    bool pending = false;

    void Resolve(bool after) {
        if (!pending) return;
        pending = false;
        BandCrossing& r = list[count];
        r.insideAfter = after;
        if (r.insideAfter != r.insideBefore) ++count;
    }

    // One piece from q0 to q1; tAt(t') gives the segment parameter and xAt(t') the abscissa of
    // a passage at the piece's own parameter t'.
    template <typename TAt, typename XAt> bool Piece(POINT q0, POINT q1, int32_t node, TAt tAt, XAt xAt) {
        const int32_t y0 = q0.y, y1 = q1.y;
        if (y0 == c && y1 == c) return true;
        if (y0 == c) {
            if (!seen) {
                seen = true;
                firstSide = y1 < c;
            } else {
                Resolve(y1 < c);
            }
            return true;
        }
        seen = true;
        if (y1 == c) {
            if (count >= kBandMaxCrossings) return false;
            list[count] = BandCrossing{q1.x, tAt(1.0), node, uint8_t(y0 < c), 0, 0, 0, 0, 0};
            pending = true;
            return true;
        }
        if ((y0 < c) != (y1 < c)) {
            if (count >= kBandMaxCrossings) return false;
            const double tp = (double(c) - y0) / (double(y1) - y0);
            list[count] =
                BandCrossing{GeoRound(xAt(tp)), tAt(tp), node, uint8_t(y0 < c), 0, 0, uint8_t(y1 < c), 0, 0};
            ++count;
        }
        return true;
    }
};

} // namespace

int32_t ClipClosedSubpathCount(const PathNodeType* types, int32_t count) {
    // Every subpath with the close flag on its last node; the point test is left to the searches.
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        if (Kind(types[i]) == kKindStart && i > 0 && (types[i - 1] & kNodeClose)) ++n;
    if (count > 0 && (types[count - 1] & kNodeClose)) ++n;
    return n;
}

int ClipCrossLine(int32_t c, const POINT* points, const PathNodeType* types, int32_t count,
                  BandCrossing* list, int32_t* outCount) {
    LineSearch search{c, list};
    bool ok = true;
    ForEachClosedSubpath(points, types, count, [&](int32_t s, int32_t e) {
        if (!ok) return;
        search.seen = false;
        search.pending = false;
        for (int32_t j = s + 1; j <= e && ok; ++j) {
            const int kind = Kind(types[j]);
            if (kind == kKindLine) {
                const POINT q0 = points[j - 1], q1 = points[j];
                ok = search.Piece(
                    q0, q1, j, [](double tp) { return tp; },
                    [&](double tp) { return q0.x + (double(q1.x) - q0.x) * tp; });
            } else if (kind == kKindCurve && j >= 3) {
                const POINT* p = &points[j - 3];
                const bool below = std::all_of(p, p + 4, [&](POINT q) { return q.y < c; });
                const bool above = std::all_of(p, p + 4, [&](POINT q) { return q.y > c; });
                if (below || above) {
                    search.seen = true;
                    continue;
                }
                POINT flat[33];
                const int32_t m = BezierHalve(p, flat, BezierPieceCount(nullptr, p));
                for (int32_t k = 0; k < m && ok; ++k) {
                    auto tAt = [&](double tp) { return (k + tp) / m; };
                    ok = search.Piece(flat[k], flat[k + 1], j, tAt,
                                      [&](double tp) { return CubicX(p, tAt(tp)); });
                }
            }
        }
        if (ok && points[e].y == c && search.seen) search.Resolve(search.firstSide);
    });
    if (!ok) return 0;
    std::stable_sort(list, list + search.count,
                     [](const BandCrossing& a, const BandCrossing& b) { return a.x < b.x; });
    *outCount = search.count;
    return 1;
}

int ClipLinkBandCrossings(const POINT* points, const PathNodeType* types, int32_t count, BandCrossing* lower,
                          int32_t lowerCount, int32_t lowerHeight, BandCrossing* upper, int32_t upperCount,
                          int32_t upperHeight, int32_t* uncut, int32_t uncutCapacity, int32_t* outUncut) {
    auto before = [](const BandCrossing& q, const BandCrossing& r) {
        if (q.node != r.node) return q.node < r.node;
        if (q.t != r.t) return q.t < r.t;
        return q.insideAfter && r.insideBefore;
    };
    int32_t listed = 0;
    bool ok = true;
    ForEachClosedSubpath(points, types, count, [&](int32_t s, int32_t e) {
        if (ChainSubpath(lower, lowerCount, upper, upperCount, s, e, before) >= 0) return;
        for (int32_t j = s; j <= e; ++j) {
            if (Kind(types[j]) == kKindControl) continue;
            const int32_t y = points[j].y;
            if (y == lowerHeight || y == upperHeight) continue;
            if (lowerHeight < y && y < upperHeight) {
                if (listed >= uncutCapacity)
                    ok = false;
                else
                    uncut[listed++] = s;
            }
            break;
        }
    });
    *outUncut = listed;
    return ok ? 1 : 0;
}
