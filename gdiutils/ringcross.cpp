// Crossing searches of the ring and sector bands: circles, turned squares and rays, and the
// chaining of a band's crossings along every subpath.
#include "bandclip-private.h"
#include "ringclip.h"

#include <algorithm>
#include <cmath>

using namespace bandclip;

namespace {

// Squared, so it can be compared with squared radii without taking a root.
double Distance2(POINT p, int32_t cx, int32_t cy) {
    return GeoDistanceSquared(p, POINT{cx, cy});
}

// The crossings of every closed subpath's segments with the polygon's edges. A segment whose
// box misses `filter`, or that lies wholly within `near2` of the centre, is passed over.
bool RingSearch(const POINT* polygon, int32_t edges, const GeoBox& filter, bool useDistance, double near2,
                int32_t cx, int32_t cy, const POINT* points, const PathNodeType* types, int32_t count,
                RingCrossing* list, int32_t* outCount) {
    int32_t n = 0;
    bool ok = true;
    // The visitor has no way to end the walk over the subpaths, so after an overflow `ok` turns
    // the loops of the remaining subpaths into no-ops. The order in which records are found here
    // is path order.
    ForEachClosedSubpath(points, types, count, [&](int32_t s, int32_t e) {
        for (int32_t j = s + 1; j <= e && ok; ++j) {
            const int kind = Kind(types[j]);
            // A curve is handled once, at its last node, and needs its start and two control nodes
            // inside the same subpath. Control nodes themselves are skipped here.
            if (kind != kKindLine && !(kind == kKindCurve && j - 3 >= s)) continue;
            const int size = kind == kKindLine ? 2 : 4;
            const POINT* seg = &points[j - size + 1];
            if (!BoxesMeet(PointsBox(seg, size), filter)) continue;
            if (useDistance) {
                // A cubic stays within the hull of its four points, so the farthest of them bounds
                // the distance of the whole segment from the centre.
                double far2 = 0;
                for (int i = 0; i < size; ++i)
                    far2 = std::max(far2, Distance2(seg[i], cx, cy));
                if (far2 < near2) continue;
            }
            // A segment of m pieces fills m + 1 points, so the array has room for 32 pieces at
            // most. A line is one piece.
            POINT flat[33];
            int32_t m = 1;
            if (kind == kKindLine) {
                flat[0] = seg[0];
                flat[1] = seg[1];
            } else {
                m = BezierHalve(seg, flat, BezierPieceCount(nullptr, seg));
            }
            for (int32_t p = 1; p <= m && ok; ++p) {
                const GeoBox pieceBox = PointsBox(&flat[p - 1], 2);
                for (int32_t k = 0; k < edges; ++k) {
                    if (!BoxesMeet(pieceBox, PointsBox(&polygon[k], 2))) continue;
                    double u = 0, v = 0;
                    if (!GeoSegmentParams(polygon[k].x, polygon[k].y, polygon[k + 1].x, polygon[k + 1].y,
                                          flat[p - 1].x, flat[p - 1].y, flat[p].x, flat[p].y, &u, &v))
                        continue;
                    // Without this a path through a vertex would be counted twice. Both outlines
                    // are closed, so the first edge and the first piece have one before them too.
                    if (u == 0 || v == 0) continue; // recorded at the end of the edge or piece before
                    if (n >= kBandMaxCrossings) {
                        ok = false;
                        break;
                    }
                    // The piece's parameter is scaled back to the whole segment: halfway along the
                    // third of four pieces gives (2 + 0.5) / 4 = 0.625. The flags and links stay 0
                    // until ClipLinkRingCrossings fills them in.
                    list[n++] = RingCrossing{u, k, (p - 1 + v) / m, j, 0, 0, 0, 0, 0, 0};
                }
            }
        }
    });
    if (!ok) return false;
    // Sorting by edge and then u puts the records in their order around the boundary. Records at
    // the same spot keep path order.
    std::stable_sort(list, list + n, [](const RingCrossing& a, const RingCrossing& b) {
        return a.edge != b.edge ? a.edge < b.edge : a.u < b.u;
    });
    *outCount = n;
    return true;
}

// Whether p lies inside the square polygon: on the same side of opposite edges (a point on an
// edge's line is outside).
bool InSquare(POINT p, const POINT* c) {
    int sign[4];
    for (int k = 0; k < 4; ++k) {
        const double side = GeoSide(&c[k], p);
        sign[k] = side < 0 ? -1 : 1;
    }
    // Opposite edges run in opposite directions, so a point between their lines has one sign for
    // both and a point beyond either line has two different ones. Comparing the signs with each
    // other, not with a fixed one, makes the test hold for a mirrored square as well.
    return sign[0] == sign[2] && sign[1] == sign[3];
}

bool SquareBand(POINT p, const POINT* outer, int32_t outerEdges, const POINT* inner, int32_t innerEdges) {
    return (outerEdges == 0 || InSquare(p, outer)) && (innerEdges == 0 || !InSquare(p, inner));
}

// The segment before the one that ends at node j, cyclic within the subpath [s, e].
int32_t SegmentBefore(const PathNodeType* types, int32_t j, int32_t s, int32_t e) {
    // Going back by the segment's own size gives its start node, which is the end node of the
    // segment before. Reaching s means the segment before is the one that closes the subpath: in
    // nodes 0 to 4 made of lines, node 3 gives 2 and node 1 gives 4.
    int32_t q = Kind(types[j]) == kKindCurve ? j - 3 : j - 1;
    return q <= s ? e : q;
}

// Number of records in a chain.
template <typename Rec> int32_t ChainLength(Rec* first, Rec* second, int32_t head) {
    // A negative head is an empty chain. The chain is circular, so the count ends on return to the
    // head; the limit, the capacity of both lists together, ends it as well should the links never
    // lead back.
    if (head < 0) return 0;
    int32_t n = 0;
    int32_t at = head;
    do {
        ++n;
        at = GeoRefEntry(first, second, at)->next;
    } while (at != head && n <= 2 * kBandMaxCrossings);
    return n;
}

// x of the cubic's own curve at t.
double CubicX(const POINT* p, double t) {
    // Power form of the cubic, evaluated by Horner's rule; t = 0 gives x0 and t = 1 gives x3.
    const double x0 = p[0].x, x1 = p[1].x, x2 = p[2].x, x3 = p[3].x;
    const double a = x3 + 3 * x1 - 3 * x2 - x0, b = 3 * (x2 - 2 * x1 + x0), d = 3 * (x1 - x0);
    return ((a * t + b) * t + d) * t + x0;
}

} // namespace

int ClipCrossCircle(int32_t cx, int32_t cy, int32_t r, POINT* polygon, int32_t* edges, const POINT* points,
                    const PathNodeType* types, int32_t count, RingCrossing* list, int32_t* outCount) {
    *edges = 0;
    *outCount = 0;
    // No boundary is a success with 0 edges and 0 crossings, which the linking takes as a band
    // open on that side.
    if (r <= 0) return 1;
    const double q = std::max(r - 2, 0);
    // A quarter of the radius, held to 16 to 128 and then lowered to a power of two, so that each
    // quarter circle gets a power of two of pieces from the halving. A radius of 300 gives 75,
    // hence 64 edges, 16 for each quarter.
    int32_t n = std::clamp(r / 4, 16, 128);
    n = n == 128 ? 128 : (n >= 64 ? 64 : (n >= 32 ? 32 : 16));
    // 37/67 is about 0.5522, the usual distance of the control points, as a share of the radius,
    // for a cubic that stands in for a quarter circle. The product is taken in 64 bits since 37 *
    // r can exceed 32; r = 100 gives 55.
    const int64_t k = int64_t(37) * r / 67;
    const int64_t x = cx, y = cy, rr = r;
    const POINT quarters[4][4] = {
        {{Sat(x + rr), cy}, {Sat(x + rr), Sat(y + k)}, {Sat(x + k), Sat(y + rr)}, {cx, Sat(y + rr)}},
        {{cx, Sat(y + rr)}, {Sat(x - k), Sat(y + rr)}, {Sat(x - rr), Sat(y + k)}, {Sat(x - rr), cy}},
        {{Sat(x - rr), cy}, {Sat(x - rr), Sat(y - k)}, {Sat(x - k), Sat(y - rr)}, {cx, Sat(y - rr)}},
        {{cx, Sat(y - rr)}, {Sat(x + k), Sat(y - rr)}, {Sat(x + rr), Sat(y - k)}, {Sat(x + rr), cy}},
    };
    // Each quarter starts on the point where the one before ended, and the last one ends at
    // polygon[n], which closes the polygon. The caller's array therefore needs n + 1 points, up to
    // kRingMaxPolygon.
    for (int i = 0; i < 4; ++i)
        BezierHalve(quarters[i], &polygon[i * (n / 4)], n / 4);
    *edges = n;
    const GeoBox filter{Sat(x - rr), Sat(y - rr), Sat(x + rr), Sat(y + rr)};
    return RingSearch(polygon, n, filter, true, q * q, cx, cy, points, types, count, list, outCount) ? 1 : 0;
}

int ClipCrossSquare(int32_t cx, int32_t cy, const TransfoMatrix* matrix, int32_t h, POINT* polygon,
                    int32_t* edges, const POINT* points, const PathNodeType* types, int32_t count,
                    RingCrossing* list, int32_t* outCount) {
    *edges = 0;
    *outCount = 0;
    if (h <= 0) return 1;
    const int64_t x = cx, y = cy;
    polygon[0] = {Sat(x - h), Sat(y + h)};
    polygon[1] = {Sat(x + h), Sat(y + h)};
    polygon[2] = {Sat(x + h), Sat(y - h)};
    polygon[3] = {Sat(x - h), Sat(y - h)};
    // The matrix is applied to the corners at their final position, not relative to the centre, so
    // it must itself turn about (cx, cy) for the square to stay centred there.
    TransfoApply(polygon, matrix, 4);
    // Set after the transformation, so that the last edge, from corner 3, ends exactly on the
    // moved first corner. The array needs five points.
    polygon[4] = polygon[0];
    *edges = 4;
    return RingSearch(polygon, 4, PointsBox(polygon, 4), false, 0, cx, cy, points, types, count, list,
                      outCount)
               ? 1
               : 0;
}

// The result is the squared distance, despite the name; compare it with squared radii.
double ClipRingPointDistance(const POINT* points, const PathNodeType* types, int32_t node, double t,
                             int32_t cx, int32_t cy) {
    return Distance2(PathPointOnSegment(points, types, node, t), cx, cy);
}

int ClipSquareBandTest(const POINT* points, const PathNodeType* types, int32_t node, double t,
                       const POINT* outer, int32_t outerEdges, const POINT* inner, int32_t innerEdges) {
    return SquareBand(PathPointOnSegment(points, types, node, t), outer, outerEdges, inner, innerEdges) ? 1
                                                                                                        : 0;
}

int ClipLinkRingCrossings(int32_t kind, const POINT* points, const PathNodeType* types, int32_t count,
                          RingCrossing* outer, int32_t outerCount, int32_t outerRadius, RingCrossing* inner,
                          int32_t innerCount, int32_t innerRadius, const POINT* outerPolygon,
                          int32_t outerEdges, const POINT* innerPolygon, int32_t innerEdges, int32_t* uncut,
                          int32_t uncutCapacity, int32_t* outUncut, int32_t cx, int32_t cy) {
    // Taken as doubles because the square of a radius above 46340 no longer fits 32 bits.
    const double outer2 = double(outerRadius) * outerRadius, inner2 = double(innerRadius) * innerRadius;
    // With no inner circle the centre itself belongs to the band; a strict comparison with 0 would
    // leave it out.
    auto inRing = [&](double d2) { return innerRadius == 0 ? d2 < outer2 : (inner2 < d2 && d2 < outer2); };
    auto inBand = [&](int32_t node, double t) {
        if (kind == kRingCircle) return inRing(ClipRingPointDistance(points, types, node, t, cx, cy));
        return ClipSquareBandTest(points, types, node, t, outerPolygon, outerEdges, innerPolygon,
                                  innerEdges) != 0;
    };
    auto before = [](const RingCrossing& q, const RingCrossing& r) {
        return q.node != r.node ? q.node < r.node : q.t < r.t;
    };
    auto entry = [&](int32_t ref) { return GeoRefEntry(outer, inner, ref); };
    int32_t listed = 0;
    bool ok = true;
    ForEachClosedSubpath(points, types, count, [&](int32_t s, int32_t e) {
        int32_t head = ChainSubpath(outer, outerCount, inner, innerCount, s, e, before);
        int32_t n = ChainLength(outer, inner, head);
        int32_t ref = head;
        for (int32_t i = 0; i < n; ++i) {
            RingCrossing* R = entry(ref);
            RingCrossing* X = entry(R->previous);
            bool inside;
            // Every record has a piece of path between it and its predecessor X, with no crossing
            // on it. When the two lie on different boundaries, that piece leads from one to the
            // other and so through the band. Otherwise it may lie on either side, and a sample
            // point decides.
            if (GeoRefIsSecond(R->previous) != GeoRefIsSecond(ref)) {
                inside = true;
            } else if (X->node == R->node && X->t < R->t) {
                inside = inBand(R->node, (X->t + R->t) / 2);
            } else {
                const int32_t q = SegmentBefore(types, R->node, s, e);
                if (q == X->node) {
                    // The two segments are laid end to end, with R's running from 0 to 1 and X's
                    // from -1 to 0. The value d then lies between the two records: R at 0.75 and X
                    // at 0.5 give 0.25 on R's segment, while R at 0.25 gives -0.25, which is 0.75
                    // on X's segment.
                    const double d = R->t + X->t - 1;
                    inside = d >= 0 ? inBand(R->node, d) : inBand(X->node, d + 1);
                } else if (kind == kRingCircle) {
                    // The piece covers several nodes, so the mean of their squared distances
                    // decides, from the start of R's segment back to, but without, the end of X's.
                    // Radii of 10 and 20 with nodes at 12 and 18 give (144 + 324) / 2 = 234,
                    // between 100 and 400, hence inside.
                    double sum = 0;
                    int32_t terms = 0;
                    for (int32_t seg = q; seg != X->node && terms <= e - s;
                         seg = SegmentBefore(types, seg, s, e)) {
                        sum += Distance2(points[seg], cx, cy);
                        ++terms;
                    }
                    inside = inRing(sum / std::max(terms, 1));
                } else {
                    // For squares the node where R's segment starts decides alone.
                    inside = inBand(q, 1.0);
                }
            }
            // One piece carries two flags, after X and before R. Going once round the chain thus
            // sets both flags of every record, which the touch test below needs complete.
            R->insideBefore = inside;
            X->insideAfter = inside;
            ref = R->next;
        }
        // Touches: the path stays in the band on both sides of the record.
        ref = head;
        // The number of steps is fixed beforehand because n falls as records go. A dropped record
        // is taken out of the chain but stays in its sorted list, so both its sides are marked
        // used; the head moves on if it was the one dropped.
        for (int32_t i = 0, total = n; i < total; ++i) {
            RingCrossing* R = entry(ref);
            const int32_t next = R->next;
            if (R->insideBefore && R->insideAfter) {
                entry(R->previous)->next = next;
                entry(next)->previous = R->previous;
                R->usedBefore = R->usedAfter = 1;
                if (--n == 0) head = -1;
                if (ref == head) head = next;
            }
            ref = next;
        }
        // With no record left the subpath is not cut by the band's boundaries, so its first node
        // speaks for all of it. Only the index of that node is listed.
        if (n > 0) return;
        const POINT start = points[s];
        const bool in = kind == kRingCircle
                            ? (inner2 < Distance2(start, cx, cy) && Distance2(start, cx, cy) < outer2)
                            : SquareBand(start, outerPolygon, outerEdges, innerPolygon, innerEdges);
        if (!in) return;
        if (listed >= uncutCapacity)
            ok = false;
        else
            uncut[listed++] = s;
    });
    *outUncut = listed;
    return ok ? 1 : 0;
}

int ClipCrossRay(const POINT* points, const PathNodeType* types, int32_t count, POINT* copy,
                 SectorCrossing* list, int32_t* outCount, int32_t cx, int32_t cy, int32_t angle) {
    std::copy(points, points + count, copy);
    TransfoMatrix m;
    TransfoIdentity(&m);
    // The centre must reach the origin first, as the turn that follows is about (0, 0). Node
    // indices stay the same, so the copy shares the type array with the path.
    TransfoTranslate(&m, -cx, -cy);
    TransfoRotateAbout(&m, static_cast<int32_t>(-(int64_t(angle) % 360000000)), 0, 0);
    TransfoApply(copy, &m, count);
    int32_t n = 0;
    bool ok = true;
    auto add = [&](int32_t x, double t, int32_t node, bool side, bool arrival) {
        list[n++] = SectorCrossing{x, t, node, side, 0, arrival, 0, 0, 0};
    };
    // One piece from q0 to q1 of the segment ending at node; tAt maps the piece's parameter.
    auto piece = [&](POINT q0, POINT q1, int32_t node, auto tAt, auto xAt) {
        const int32_t y0 = q0.y, y1 = q1.y;
        // A piece along the axis adds nothing: the piece that arrives on the axis and the one that
        // leaves it each add their own record.
        if (y0 == 0 && y1 == 0) return;
        if (y0 == 0) {
            if (q0.x >= -4) return;
            if (n >= kBandMaxCrossings) ok = false;
            if (ok) add(q0.x, tAt(0.0), node, y1 > 0, false);
        } else if (y1 == 0) {
            if (q1.x >= -4) return;
            if (n >= kBandMaxCrossings) ok = false;
            if (ok) add(q1.x, tAt(1.0), node, y0 > 0, true);
        } else if ((y0 > 0) != (y1 > 0)) {
            // A piece straight through the axis adds an arrival and a departure at one x and t, so
            // it needs room for two. From (-10, -4) to (-10, 4), tp is 0.5 and both lie at x =
            // -10, the first with side 0, the second with side 1.
            const double tp = -double(y0) / (double(y1) - y0);
            const int32_t x = GeoRound(xAt(tp));
            if (x >= -4) return;
            if (n + 2 > kBandMaxCrossings) ok = false;
            if (!ok) return;
            add(x, tAt(tp), node, y0 > 0, true);
            add(x, tAt(tp), node, y1 > 0, false);
        }
    };
    ForEachClosedSubpath(copy, types, count, [&](int32_t s, int32_t e) {
        for (int32_t j = s + 1; j <= e && ok; ++j) {
            const int kind = Kind(types[j]);
            if (kind == kKindLine) {
                const POINT q0 = copy[j - 1], q1 = copy[j];
                piece(
                    q0, q1, j, [](double tp) { return tp; },
                    [&](double tp) { return q0.x + (double(q1.x) - q0.x) * tp; });
            } else if (kind == kKindCurve && j - 3 >= s) {
                const POINT* p = &copy[j - 3];
                // The curve stays in the hull of its points, so it cannot meet the axis when all
                // four lie strictly on one side. A point on the axis itself keeps the curve in the
                // search.
                if (std::all_of(p, p + 4, [](POINT q) { return q.y > 0; }) ||
                    std::all_of(p, p + 4, [](POINT q) { return q.y < 0; }))
                    continue;
                POINT flat[33];
                const int32_t m = BezierHalve(p, flat, BezierPieceCount(nullptr, p));
                for (int32_t k = 0; k < m && ok; ++k) {
                    auto tAt = [&](double tp) { return (k + tp) / m; };
                    // The passage is located on the flattened piece, but its x is taken from the
                    // curve at the matching t, not from the chord.
                    piece(flat[k], flat[k + 1], j, tAt, [&](double tp) { return CubicX(p, tAt(tp)); });
                }
            }
        }
    });
    if (!ok) return 0;
    std::stable_sort(list, list + n,
                     [](const SectorCrossing& a, const SectorCrossing& b) { return a.x < b.x; });
    // Records are taken in pairs from the far end, and the parity turns at a pair's second record
    // if its sides differ, which means the path went through; a touch leaves it alone. Sides 0 1,
    // 1 1, 1 0 give directions 0 1, 1 1, 1 0.
    uint32_t d = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (i % 2 == 1 && list[i].side != list[i - 1].side) d = 1 - d;
        list[i].direction = d;
    }
    *outCount = n;
    return 1;
}

int ClipLinkSectorCrossings(const POINT* previousCopy, const POINT* currentCopy, const PathNodeType* types,
                            int32_t count, SectorCrossing* previous, int32_t previousCount,
                            SectorCrossing* current, int32_t currentCount, int32_t* uncut,
                            int32_t uncutCapacity, int32_t* outUncut) {
    auto before = [](const SectorCrossing& q, const SectorCrossing& r) {
        return q.node != r.node ? q.node < r.node : q.t < r.t;
    };
    int32_t listed = 0;
    bool ok = true;
    ForEachClosedSubpath(currentCopy, types, count, [&](int32_t s, int32_t e) {
        // The call also links the records, so it has to run for every subpath. A head of 0 or more
        // means that at least one ray cuts this one.
        if (ChainSubpath(previous, previousCount, current, currentCount, s, e, before) >= 0) return;
        for (int32_t j = s; j <= e; ++j) {
            // The first path node off both axes decides for the whole subpath: above the current
            // ray's axis and below the previous one's is in the sector. A subpath without such a
            // node is not listed.
            if (Kind(types[j]) == kKindControl || currentCopy[j].y == 0 || previousCopy[j].y == 0) continue;
            if (currentCopy[j].y > 0 && previousCopy[j].y < 0) {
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
