// Integer geometry primitives and the splitting and halving of cubic Bezier segments.
#include "geoprim.h"

#include "cgi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using Wide = __int128;

// Differences of 32-bit coordinates need 33 bits and their products 66, so the products are formed
// in 128 bits.
Wide WideCross(int64_t a, int64_t b, int64_t c, int64_t d) {
    return static_cast<Wide>(a) * d - static_cast<Wide>(b) * c;
}

// side(S, P) without loss: its sign and zero test are exact.
Wide WideSide(POINT s0, POINT s1, POINT p) {
    // Positive on the side of larger y for a segment running toward larger x: from (0,0) to
    // (10,0), the point (3,5) gives 10 * 5 - 0 * 3 = 50.
    return WideCross(int64_t(s1.x) - s0.x, int64_t(s1.y) - s0.y, int64_t(p.x) - s0.x, int64_t(p.y) - s0.y);
}

int Sign(Wide v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Rounds a double to an int of the module's kind.
POINT RoundPoint(double x, double y) {
    return {GeoRound(x), GeoRound(y)};
}

// Takes the sides of a's two ends against the line through b. An end exactly on that line counts
// as meeting it. Both cannot be zero, because the caller asks only when the directions are not
// parallel.
uint16_t SideFlagsA(Wide a1, Wide a2) {
    if (a1 == 0) return kGeoAMeetsB | kGeoAStartOnB;
    if (a2 == 0) return kGeoAMeetsB | kGeoAEndOnB;
    // Signs are multiplied instead of the values, whose product could exceed even 128 bits.
    if (Sign(a1) * Sign(a2) < 0) return kGeoAMeetsB;
    return 0;
}

uint16_t SideFlagsB(Wide b1, Wide b2) {
    if (b1 == 0) return kGeoBMeetsA | kGeoBStartOnA;
    if (b2 == 0) return kGeoBMeetsA | kGeoBEndOnA;
    if (Sign(b1) * Sign(b2) < 0) return kGeoBMeetsA;
    return 0;
}

// For a segment that stops short of the other, tells whether the other passes before its start or
// beyond its end. With a from (0,0) to (10,0) and b from (15,-5) to (15,5), a1 = 150, a2 = 50, b1
// = -50 and b2 = 50, so b passes beyond a. Reversing b flips all four signs and gives the same
// answer.
uint16_t PassKind(Wide a1, Wide a2, Wide b1, Wide b2, uint16_t flags) {
    if (!(flags & kGeoOneMeets)) return 0;
    if (a1 < 0 && a2 < 0) {
        if (b1 >= 0 && b2 <= 0) return kGeoBPassesBeyond;
        if (b1 <= 0 && b2 >= 0) return kGeoBPassesBefore;
    }
    if (a1 > 0 && a2 > 0) {
        if (b1 >= 0 && b2 <= 0) return kGeoBPassesBefore;
        if (b1 <= 0 && b2 >= 0) return kGeoBPassesBeyond;
    }
    if (b1 < 0 && b2 < 0) {
        if (a1 >= 0 && a2 <= 0) return kGeoAPassesBeyond;
        if (a1 <= 0 && a2 >= 0) return kGeoAPassesBefore;
    }
    if (b1 > 0 && b2 > 0) {
        if (a1 >= 0 && a2 <= 0) return kGeoAPassesBefore;
        if (a1 <= 0 && a2 >= 0) return kGeoAPassesBeyond;
    }
    return 0;
}

// One parameter of GeoSegmentParams: 0 and 1 exactly at the ends, else n / d when it lies
// within 0..1. False when it does not.
bool Param(Wide n, Wide d, double* out) {
    // The ends are settled on the integers, before any rounding. The divisor d must not be zero.
    if (n == 0) {
        *out = 0.0;
        return true;
    }
    if (n == d) {
        *out = 1.0;
        return true;
    }
    // Opposite signs mean a negative quotient, a place before the segment's start.
    if (Sign(n) * Sign(d) < 0) return false;
    Wide an = n < 0 ? -n : n;
    Wide ad = d < 0 ? -d : d;
    if (an > ad) return false;
    *out = static_cast<double>(n) / static_cast<double>(d);
    return true;
}

// How GeoSegmentParams lets a collinear point lie on a segment.
bool LiesOn(POINT p, POINT q0, POINT q1) {
    // For a collinear point one axis is enough: a vertical segment has no x strictly between its
    // ends, so y decides, and a horizontal one is decided by x.
    auto strictlyBetween = [](int32_t v, int32_t a, int32_t b) {
        return (a < v && v < b) || (b < v && v < a);
    };
    return strictlyBetween(p.x, q0.x, q1.x) || strictlyBetween(p.y, q0.y, q1.y) ||
           (q0.x == p.x && q0.y > p.y) || (q1.x == p.x && q1.y > p.y);
}

// One coordinate of the curve point at t, from the four integer coordinates.
double CurveAt(double v0, double v1, double v2, double v3, double t) {
    // Nested form of the cubic. It yields v0 at t = 0 and v3 at t = 1 without rounding error for
    // 32-bit coordinates.
    return v0 + t * (3 * (v1 - v0) + t * (3 * (v0 - 2 * v1 + v2) + t * (3 * v1 - 3 * v2 + v3 - v0)));
}

// The points at t = j / 2^depth, j = 0..count, each the sum n^3 B(j / n) over n^3 (n = 2^depth <= 32):
// the weights are integers and the sum stays within 47 bits, so every point is exact before it is
// rounded or truncated, as repeated midpoint halving in doubles gives it, at a fraction of the cost.
template <bool kTruncate> void EvenPoints(const POINT* p, int depth, int count, POINT* out) {
    const int64_t n = int64_t{1} << depth, shift = 3 * depth, half = (int64_t{1} << shift) >> 1;
    auto place = [&](int64_t sum) {
        if constexpr (kTruncate) return static_cast<LONG>(sum / (int64_t{1} << shift));
        // Halves go away from zero, as in GeoRound. A negative sum is mirrored first because a
        // right shift rounds downward: with shift 6, a sum of -32 becomes -(64 >> 6) = -1.
        return static_cast<LONG>(sum >= 0 ? (sum + half) >> shift : -((half - sum) >> shift));
    };
    for (int64_t j = 0; j <= count; ++j) {
        // The four weights add up to n^3. For n = 4 and j = 1 they are 27, 27, 9 and 1, together
        // 64.
        const int64_t a = n - j, w0 = a * a * a, w1 = 3 * a * a * j, w2 = 3 * a * j * j, w3 = j * j * j;
        out[j] = {place(w0 * p[0].x + w1 * p[1].x + w2 * p[2].x + w3 * p[3].x),
                  place(w0 * p[0].y + w1 * p[1].y + w2 * p[2].y + w3 * p[3].y)};
    }
}

// The first n + 1 points of p cut into the least power of two pieces that reaches n.
int32_t Halve(const POINT* p, POINT* out, int32_t n) {
    // The clamp keeps the depth at 5 or less, which the integer sums in EvenPoints rely on.
    n = std::clamp(n, 1, 32);
    int depth = 0;
    // Only a power of two reaches the curve's end: n = 5 gives depth 3 and points at 0/8 to 5/8.
    // The output needs room for n + 1 points.
    while ((1 << depth) < n)
        ++depth;
    EvenPoints<false>(p, depth, n, out);
    return n;
}

// Each count is a power of two, so Halve covers the whole curve with it. A size of 29 gives 4
// pieces and 30 gives 8.
int32_t CountForSize(int64_t size) {
    if (size >= 650) return 32;
    if (size >= 160) return 16;
    if (size >= 30) return 8;
    return 4;
}

// The larger of width and height. Absolute values are needed because a mapping can swap the
// corners.
int64_t BoxSize(POINT a, POINT b) {
    return std::max(std::llabs(int64_t(b.x) - a.x), std::llabs(int64_t(b.y) - a.y));
}

} // namespace

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, and clamps to the int range, since
// converting an out-of-range double is undefined.
int32_t GeoRound(double v) {
    double r = v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (!(r > -2147483648.0)) return INT32_MIN; // also NaN
    if (r > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(r);
}

// The difference is formed exactly and rounded once, on conversion, so nearly equal products do
// not cancel to a false zero.
double GeoCross(int64_t a, int64_t b, int64_t c, int64_t d) {
    return static_cast<double>(WideCross(a, b, c, d));
}

// The negative of GeoCross for the same arguments, except that a zero result is a positive zero.
double GeoCrossReversed(int64_t a, int64_t b, int64_t c, int64_t d) {
    return static_cast<double>(static_cast<Wide>(c) * b - static_cast<Wide>(d) * a);
}

double GeoSide(const POINT* s, POINT p) {
    return static_cast<double>(WideSide(s[0], s[1], p));
}

// The offset is rounded, not the coordinate, so direction matters at halves: halfway from 3 to 4
// gives 4, and halfway from 4 to 3 gives 3.
void GeoSegmentPointAt(POINT start, POINT end, const double* t, POINT* out) {
    out->x = static_cast<int32_t>(start.x + int64_t(GeoRound(*t * (double(end.x) - start.x))));
    out->y = static_cast<int32_t>(start.y + int64_t(GeoRound(*t * (double(end.y) - start.y))));
}

// Classifies two segments by the exact sides of their ends, then computes the meeting point of
// their lines. The point is written only for the intersecting and one-meets cases; otherwise out
// is left alone.
uint16_t GeoSegmentCross(const POINT* a, const POINT* b, POINT* out) {
    const int64_t dax = int64_t(a[1].x) - a[0].x, day = int64_t(a[1].y) - a[0].y;
    const int64_t dbx = int64_t(b[1].x) - b[0].x, dby = int64_t(b[1].y) - b[0].y;
    const Wide den = WideCross(dbx, dby, dax, day);
    const Wide a1 = WideSide(b[0], b[1], a[0]), a2 = WideSide(b[0], b[1], a[1]);
    const Wide b1 = WideSide(a[0], a[1], b[0]), b2 = WideSide(a[0], a[1], b[1]);
    uint16_t flags = 0;
    // Parallel or zero-length segments get no side flags, so they can only end up as collinear or
    // apart.
    if (den != 0) flags = SideFlagsA(a1, a2) | SideFlagsB(b1, b2);
    if ((flags & kGeoAMeetsB) && (flags & kGeoBMeetsA))
        flags |= kGeoIntersect;
    else if (flags & (kGeoAMeetsB | kGeoBMeetsA))
        flags |= kGeoOneMeets;
    else if (b1 == 0 && b2 == 0)
        flags |= kGeoCollinear;
    else
        flags |= kGeoApart;
    // Has to follow the classification, because PassKind answers only once the one-meets flag is
    // set.
    flags |= PassKind(a1, a2, b1, b2, flags);
    if (flags & (kGeoOneMeets | kGeoIntersect)) {
        const Wide num = WideCross(dbx, dby, int64_t(b[0].x) - a[0].x, int64_t(b[0].y) - a[0].y);
        // The parameter along a may lie outside 0..1 when only one segment meets the other's line.
        // The flags tested above are set only with a nonzero den, so the division is defined.
        const double t = static_cast<double>(num) / static_cast<double>(den);
        *out = RoundPoint(a[0].x + t * double(dax), a[0].y + t * double(day));
    }
    return flags;
}

// Finds where two segments meet, as t along the first and u along the second. From (0,0) to (10,0)
// and (5,-5) to (5,5), d = -100 and n1 = -50 give t = 0.5. On a return of 0, t may already have
// been written.
int GeoSegmentParams(int32_t x1, int32_t y1, int32_t x3, int32_t y3, int32_t x5, int32_t y5, int32_t x7,
                     int32_t y7, double* t, double* u) {
    const int64_t dax = int64_t(x3) - x1, day = int64_t(y3) - y1;
    const int64_t dbx = int64_t(x7) - x5, dby = int64_t(y7) - y5;
    const Wide d = WideCross(dbx, dby, dax, day);
    const Wide n1 = WideCross(dbx, dby, int64_t(x5) - x1, int64_t(y5) - y1);
    if (d != 0) {
        if (!Param(n1, d, t)) return 0;
        const Wide n2 = WideCross(dax, day, int64_t(x1) - x5, int64_t(y1) - y5);
        // Swapping the roles of the segments reverses the sign of the determinant, hence -d.
        if (!Param(n2, -d, u)) return 0;
        return 1;
    }
    // Parallel, and the second segment's start is off the first one's line.
    if (n1 != 0) return 0;
    // For an overlap each parameter names an end that lies on the other segment, the start being
    // preferred. The value -1 means neither end does, so a result of 1 can still carry one -1.
    const POINT a0{x1, y1}, a1{x3, y3}, b0{x5, y5}, b1{x7, y7};
    *t = LiesOn(a0, b0, b1) ? 0.0 : (LiesOn(a1, b0, b1) ? 1.0 : -1.0);
    *u = LiesOn(b0, a0, a1) ? 0.0 : (LiesOn(b1, a0, a1) ? 1.0 : -1.0);
    return (*t == -1.0 && *u == -1.0) ? 0 : 1;
}

// Turns the result of GeoSegmentCross into parameters. A crossing at the end of either segment is
// refused, so one at a joint belongs to the segment that starts there. On 0 nothing is written.
int GeoCrossingParams(const POINT* a, const POINT* b, POINT* p, double* ta, double* tb, uint16_t flags,
                      int32_t* startKind) {
    if ((flags & kGeoIntersect) && !(flags & (kGeoBEndOnA | kGeoAEndOnB))) {
        *ta = GeoSegmentParamOfPoint(a[0].x, a[0].y, a[1].x, a[1].y, p->x, p->y);
        *tb = GeoSegmentParamOfPoint(b[0].x, b[0].y, b[1].x, b[1].y, p->x, p->y);
        const bool atB = flags & kGeoBStartOnA, atA = flags & kGeoAStartOnB;
        *startKind = atB ? (atA ? 2 : 1) : (atA ? 3 : 0);
        return 1;
    }
    // Collinear segments count only where b starts on a and runs out of it; that start then serves
    // as the crossing point.
    if ((flags & kGeoCollinear) && GeoPointWithinSegment(b[0], a) && !GeoPointWithinSegment(b[1], a)) {
        *p = b[0];
        *tb = 0.0;
        *ta = GeoSegmentParamOfPoint(a[0].x, a[0].y, a[1].x, a[1].y, b[0].x, b[0].y);
        *startKind = (b[0].x == a[0].x && b[0].y == a[0].y) ? 2 : 1;
        return 1;
    }
    return 0;
}

// Measures along x unless the segment is vertical. Absolute distances are used, so the point must
// lie on the segment: from 0 to 10, both 5 and -5 give 0.5.
double GeoSegmentParamOfPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py) {
    if (x2 != x1) return std::fabs(double(px) - x1) / std::fabs(double(x2) - x1);
    if (y2 != y1) return std::fabs(double(py) - y1) / std::fabs(double(y2) - y1);
    return 0.0; // no segment to measure along
}

double GeoDistanceSquared(POINT p, POINT q) {
    const double dx = double(int64_t(p.x) - q.x), dy = double(int64_t(p.y) - q.y);
    return dx * dx + dy * dy;
}

// Accepts a point no farther from either end than the segment is long. That means between the ends
// only for a collinear point: (5,3) passes for the segment from (0,0) to (10,0).
int GeoPointWithinSegment(POINT p, const POINT* s) {
    const double l = GeoDistanceSquared(s[0], s[1]);
    return GeoDistanceSquared(p, s[0]) <= l && GeoDistanceSquared(p, s[1]) <= l;
}

int GeoSameSide(const POINT* s, POINT p, POINT q, double* sideP, double* sideQ, int* pOnLine, int* qOnLine) {
    const int64_t dx = int64_t(s[1].x) - s[0].x, dy = int64_t(s[1].y) - s[0].y;
    const Wide sp = WideCross(dx, dy, int64_t(p.x) - s[1].x, int64_t(p.y) - s[1].y);
    const Wide sq = WideCross(dx, dy, int64_t(q.x) - s[1].x, int64_t(q.y) - s[1].y);
    *sideP = static_cast<double>(sp);
    *sideQ = static_cast<double>(sq);
    *pOnLine = sp == 0;
    *qOnLine = sq == 0;
    // A point on the line agrees with either side.
    return (sp <= 0 && sq <= 0) || (sp >= 0 && sq >= 0);
}

void CallbackRecordInvoke(int32_t count, const POINT* source, POINT* destination, const PointMapper* mapper) {
    mapper->map(count, source, destination, mapper->userData);
}

// Cuts the curve at t into two cubics. All coordinates are computed from the unrounded input and
// rounded once, and both halves share the same rounded cut point, so no gap opens. For x values 0,
// 0, 8, 8 at 0.5 the halves are 0, 0, 2, 4 and 4, 6, 8, 8.
void BezierSplit(const POINT* p, const double* tp, POINT* left, POINT* right) {
    const double t = *tp, s = 1.0 - t;
    auto coords = [&](auto get, double* l, double* r) {
        const double v0 = get(p[0]), v1 = get(p[1]), v2 = get(p[2]), v3 = get(p[3]);
        l[0] = v0;
        l[1] = v0 + t * (v1 - v0);
        l[2] = v0 + t * (2 * (v1 - v0) + t * (v0 - 2 * v1 + v2));
        l[3] = CurveAt(v0, v1, v2, v3, t);
        r[1] = v3 + s * (2 * (v2 - v3) + s * (v1 - 2 * v2 + v3));
        r[2] = v3 + s * (v2 - v3);
        r[3] = v3;
    };
    double lx[4], ly[4], rx[4], ry[4];
    coords([](POINT q) { return double(q.x); }, lx, rx);
    coords([](POINT q) { return double(q.y); }, ly, ry);
    POINT l[4], r[4];
    l[0] = p[0];
    for (int i = 1; i < 4; ++i)
        l[i] = RoundPoint(lx[i], ly[i]);
    r[0] = l[3];
    r[1] = RoundPoint(rx[1], ry[1]);
    r[2] = RoundPoint(rx[2], ry[2]);
    r[3] = p[3];
    // Both halves are complete before the copy, so an output may overlap p.
    std::copy(l, l + 4, left);
    std::copy(r, r + 4, right);
}

// Cuts off the part before t1, then the part of the remainder after t2. The two end points come
// straight from the original curve, so they carry no error from the first cut.
void BezierSection(const POINT* p, const double* t1p, const double* t2p, POINT* out) {
    const double t1 = *t1p, t2 = *t2p;
    const double x0 = p[0].x, x1 = p[1].x, x2 = p[2].x, x3 = p[3].x;
    const double y0 = p[0].y, y1 = p[1].y, y2 = p[2].y, y3 = p[3].y;
    const double u = 1.0 - t1;
    if (u > -1e-8 && u < 1e-8) {
        std::copy(p, p + 4, out);
        return;
    }
    // The place of t2 within the remainder: for t1 = 0.5 and t2 = 0.75, w = 1 - 0.25 / 0.5 = 0.5.
    const double w = 1.0 - (1.0 - t2) / u;
    const double q0x = CurveAt(x0, x1, x2, x3, t1), q0y = CurveAt(y0, y1, y2, y3, t1);
    const double q1x = x3 + u * (2 * (x2 - x3) + u * (x1 - 2 * x2 + x3));
    const double q1y = y3 + u * (2 * (y2 - y3) + u * (y1 - 2 * y2 + y3));
    const double q2x = x3 + u * (x2 - x3), q2y = y3 + u * (y2 - y3);
    POINT r[4];
    r[0] = RoundPoint(q0x, q0y);
    r[1] = RoundPoint(q0x + w * (q1x - q0x), q0y + w * (q1y - q0y));
    r[2] = RoundPoint(q0x + w * (2 * (q1x - q0x) + w * (q2x - 2 * q1x + q0x)),
                      q0y + w * (2 * (q1y - q0y) + w * (q2y - 2 * q1y + q0y)));
    r[3] = RoundPoint(CurveAt(x0, x1, x2, x3, t2), CurveAt(y0, y1, y2, y3, t2));
    std::copy(r, r + 4, out);
}

// A Bezier curve stays within the hull of its control points, so this box holds the whole curve,
// though it can be larger than needed.
GeoBox* BezierControlBox(GeoBox* box, const POINT* p) {
    *box = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < 4; ++i) {
        box->minX = std::min(box->minX, p[i].x);
        box->minY = std::min(box->minY, p[i].y);
        box->maxX = std::max(box->maxX, p[i].x);
        box->maxY = std::max(box->maxY, p[i].y);
    }
    return box;
}

int32_t BezierPieceCount(const CgiContext* context, const POINT* p) {
    GeoBox box;
    BezierControlBox(&box, p);
    POINT corners[2] = {{box.minX, box.minY}, {box.maxX, box.maxY}};
    // With a context the size is measured in device units, so the piece count follows the scale of
    // the output; without one it is measured in the units of p.
    if (context) CgiWorldToDevice(context, corners, corners, 2);
    return CountForSize(BoxSize(corners[0], corners[1]));
}

int32_t BezierPieceCountMapped(const PointMapper* mapper, const POINT* p, int32_t level) {
    GeoBox box;
    BezierControlBox(&box, p);
    POINT corners[2] = {{box.minX, box.minY}, {box.maxX, box.maxY}};
    if (mapper) {
        POINT mapped[2];
        CallbackRecordInvoke(2, corners, mapped, mapper);
        corners[0] = mapped[0];
        corners[1] = mapped[1];
    }
    int32_t n = CountForSize(BoxSize(corners[0], corners[1]));
    // Each level above 1 halves the count: a size of 200 starts at 16 and level 3 leaves 4. The
    // floor of 2 below catches deep levels.
    for (int32_t l = level; l > 1 && n > 0; --l)
        n >>= 1;
    return std::max(n, 2);
}

// Returns the piece count after clamping, which can differ from the n passed in. At most 33 points
// are written.
int32_t BezierHalve(const POINT* p, POINT* out, int32_t n) {
    return Halve(p, out, n);
}

int32_t BezierHalveLocal(const POINT* p, POINT* out, int32_t n) {
    return Halve(p, out, n);
}

// Writes 2^depth + 1 points cut toward zero, so -0.75 becomes 0 where BezierHalve gives -1. The
// depth is not clamped and must stay within 0..5.
void BezierHalveTruncated(const POINT* p, int32_t depth, POINT* out) {
    EvenPoints<true>(p, depth, 1 << depth, out);
}

// The mapper only influences how many pieces are made; the points come out in the coordinates of
// p. The count is a power of two, so the last point is p[3].
int32_t BezierFlattenAdaptive(const PointMapper* mapper, const POINT* p, POINT* out, int32_t level) {
    return BezierHalveLocal(p, out, BezierPieceCountMapped(mapper, p, level));
}
