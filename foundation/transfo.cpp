// 2-D transforms: composing elementary operations onto a matrix, mapping integer points with
// the engine's rounding rule, and the integer geometry functions of path geometry (bounding
// boxes, vector angles, segment crossings, even-odd nesting of subpaths, polygon area).
// Rounding: v > 0 becomes trunc(v + 0.5), v <= 0 becomes trunc(v - 0.5).
#include "transfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// With 15 decimals the factor is a trace too small, so a half turn leaves about 5e-14 in b and d:
// TransfoHasCrossTerms reports that, TransfoIsAxisAligned tolerates it.
constexpr double kDegToRad = 0.017453292519943; // as the engine has always used it
constexpr double kRadToDeg = 57.29577951308329;
constexpr double kRadToMillionths = 57295779.51308329;
constexpr int32_t kFullTurn = 360000000;

// Fields in the order a, b, c, d, e, f, where x' = a*x + b*y + c and y' = d*x + e*y + f.
constexpr TransfoMatrix kIdentity = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};

double Radians(int32_t angle) {
    return angle * 1e-6 * kDegToRad;
}

// Rounds halves away from zero into the 32-bit range (the comparison is made after the +-0.5
// step); NaN gives 0.
int32_t RoundRule(double v) {
    // NaN fails the comparison and is still NaN here. It and values out of range must be caught
    // before the cast, which is undefined for them.
    const double r = v > 0 ? v + 0.5 : v - 0.5;
    if (std::isnan(r)) return 0;
    if (r > 2147483647.0) return INT32_MAX;
    if (r < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

int32_t TruncateInRange(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

void Shift(TransfoMatrix* m, double dx, double dy) {
    m->c += dx;
    m->f += dy;
}

// Applies the turn after what the matrix already does, so the offsets turn too. The copy is needed
// because the lower row uses the old a, b and c.
void RotateRows(TransfoMatrix* m, int32_t angle) {
    const double r = Radians(angle);
    const double cs = std::cos(r), sn = std::sin(r);
    const TransfoMatrix o = *m;
    m->a = cs * o.a - sn * o.d;
    m->b = cs * o.b - sn * o.e;
    m->c = cs * o.c - sn * o.f;
    m->d = sn * o.a + cs * o.d;
    m->e = sn * o.b + cs * o.e;
    m->f = sn * o.c + cs * o.f;
}

struct Pt {
    double x, y;
};

// The even-odd ray test of one subpath against an upward vertical ray from (px, py).
class RayCounter {
  public:
    RayCounter(int32_t px, int32_t py) : px_(px), py_(py) {}

    // Takes one straight edge. An end lying on the ray is not a crossing by itself; it is noted by
    // the side on which the other end lies, and Result decides later. With px_ = 5, the edge (0,
    // 9)-(5, 9) counts left and (5, 9)-(10, 9) counts right.
    void Piece(const POINT& a, const POINT& e) {
        if (a.x == px_ && a.y > py_) {
            if (e.x > px_)
                ++right_;
            else if (e.x < px_)
                ++left_;
            return;
        }
        if (e.x == px_ && e.y > py_) {
            if (a.x > px_)
                ++right_;
            else
                ++left_;
            return;
        }
        const bool across = (a.x < px_ && e.x > px_) || (a.x > px_ && e.x < px_);
        if (!across) return;
        if (a.y > py_ && e.y > py_) {
            ++crossings_;
            return;
        }
        if (a.y < py_ && e.y < py_) return;
        int32_t ix = 0, iy = 0;
        // The ray is cut at the edge's higher end, beyond which the two cannot meet.
        const int32_t top = a.y > e.y ? a.y : e.y;
        if (GeoSegmentIntersect(a.x, a.y, e.x, e.y, px_, py_, px_, top, &ix, &iy) && iy > py_) ++crossings_;
    }

    void Bezier(const POINT* p) {
        // The curve stays inside the hull of its control points, so if these are all left of the
        // ray, right of it or below the point, it cannot cross.
        bool allLeft = true, allRight = true, allBelow = true;
        int64_t minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
        for (int i = 0; i < 4; ++i) {
            allLeft = allLeft && p[i].x < px_;
            allRight = allRight && p[i].x > px_;
            allBelow = allBelow && p[i].y < py_;
            minX = std::min<int64_t>(minX, p[i].x);
            maxX = std::max<int64_t>(maxX, p[i].x);
            minY = std::min<int64_t>(minY, p[i].y);
            maxY = std::max<int64_t>(maxY, p[i].y);
        }
        if (allLeft || allRight || allBelow) return;
        // One piece per four units of the larger extent, kept between 2 and 32: an extent of 40
        // gives 10, 8 gives 2 and 1000 gives 32.
        int64_t n = std::max(maxX - minX, maxY - minY) / 4;
        if (n > 32) n = 32;
        if (n < 3) n = 2;
        const Pt p0{double(p[0].x), double(p[0].y)}, p1{double(p[1].x), double(p[1].y)};
        const Pt p2{double(p[2].x), double(p[2].y)}, p3{double(p[3].x), double(p[3].y)};
        POINT previous = p[0];
        for (int64_t i = 1; i <= n; ++i) {
            // The last piece ends on the exact control point, so the next edge starts where this
            // one stopped and the corner counting still matches.
            POINT q = p[3];
            if (i < n) {
                const double t = double(i) / double(n);
                q.x =
                    RoundRule(p0.x + t * (3 * (p1.x - p0.x) + t * (3 * (p0.x - 2 * p1.x + p2.x) +
                                                                   t * (3 * p1.x - 3 * p2.x + p3.x - p0.x))));
                q.y =
                    RoundRule(p0.y + t * (3 * (p1.y - p0.y) + t * (3 * (p0.y - 2 * p1.y + p2.y) +
                                                                   t * (3 * p1.y - 3 * p2.y + p3.y - p0.y))));
            }
            Piece(previous, q);
            previous = q;
        }
    }

    int Result() const {
        int crossings = crossings_;
        // One edge on each side makes a corner on the ray a true crossing; two on the same side
        // merely touch it and leave an even count.
        if ((left_ & 1) && (right_ & 1)) ++crossings;
        return crossings & 1;
    }

  private:
    int32_t px_, py_;
    int crossings_ = 0, left_ = 0, right_ = 0;
};

// The types pointer is handed on already moved to start, yet start and count still refer to the
// whole path, as GeoNodeRunLength expects.
WorldRect RunBox(const POINT* points, const uint8_t* types, int start, int count, int* run) {
    *run = GeoNodeRunLength(types + start, start, count);
    WorldRect box;
    GeoBoundingBox(points + start, *run, &box);
    return box;
}

} // namespace

// --- set-up and access ---------------------------------------------------------------------

void TransfoIdentity(TransfoMatrix* m) {
    *m = kIdentity;
}

int TransfoIsIdentity(const TransfoMatrix* m) {
    // Compares bytes, so a term of -0.0 makes the answer 0, while TransfoHasLinear compares values
    // and takes it as 0.0.
    return std::memcmp(m, &kIdentity, sizeof kIdentity) == 0 ? 1 : 0;
}

void TransfoGetLinear(const TransfoMatrix* m, double* xFromX, double* yFromX, double* xFromY,
                      double* yFromY) {
    if (xFromX) *xFromX = m->a;
    if (yFromX) *yFromX = m->d;
    if (xFromY) *xFromY = m->b;
    if (yFromY) *yFromY = m->e;
}

void TransfoSetLinear(TransfoMatrix* m, double xFromX, double yFromX, double xFromY, double yFromY) {
    m->a = xFromX;
    m->d = yFromX;
    m->b = xFromY;
    m->e = yFromY;
}

void TransfoGetOffset(const TransfoMatrix* m, int32_t* x, int32_t* y) {
    // Drops the fraction instead of rounding: 7.9 reads as 7 and -7.9 as -7.
    if (x) *x = TruncateInRange(m->c);
    if (y) *y = TruncateInRange(m->f);
}

void TransfoSetOffset(TransfoMatrix* m, int32_t x, int32_t y) {
    m->c = x;
    m->f = y;
}

void TransfoTranslate(TransfoMatrix* m, int32_t dx, int32_t dy) {
    Shift(m, dx, dy);
}

void TransfoTranslateReal(TransfoMatrix* m, double dx, double dy) {
    Shift(m, dx, dy);
}

void TransfoRotate(TransfoMatrix* m, int32_t angle) {
    // Whole turns leave the matrix bit for bit as it is, without the residue of an inexact sine.
    if (angle % kFullTurn == 0) return;
    RotateRows(m, angle);
}

void TransfoRotateAbout(TransfoMatrix* m, int32_t angle, int32_t px, int32_t py) {
    if (angle % kFullTurn == 0) return;
    // Moves the pivot to the origin, turns and moves back, so the pivot stays put: (20, 0) about
    // (10, 0) by 90 degrees ends at (10, 10). Converting before the minus keeps the lowest integer
    // from overflowing.
    Shift(m, -double(px), -double(py));
    RotateRows(m, angle);
    Shift(m, px, py);
}

void TransfoScaleAbout(TransfoMatrix* m, double sx, double sy, int32_t px, int32_t py) {
    Shift(m, -double(px), -double(py));
    if (sx != 1.0) {
        m->a *= sx;
        m->b *= sx;
        m->c *= sx;
    }
    if (sy != 1.0) {
        m->d *= sy;
        m->e *= sy;
        m->f *= sy;
    }
    Shift(m, px, py);
}

void TransfoSkewAbout(TransfoMatrix* m, int32_t angle1, int32_t angle2, int32_t px, int32_t py) {
    Shift(m, -double(px), -double(py));
    const double t1 = std::tan(Radians(angle1)), t2 = std::tan(Radians(angle2));
    // Two shears in turn: x' = x - t1*y, then y' = y + t2*x', which multiplied out puts 1 - t1*t2
    // in front of y.
    const double k = 1.0 - t1 * t2;
    const TransfoMatrix o = *m;
    m->a = o.a - t1 * o.d;
    m->b = o.b - t1 * o.e;
    m->c = o.c - t1 * o.f;
    m->d = t2 * o.a + k * o.d;
    m->e = t2 * o.b + k * o.e;
    m->f = t2 * o.c + k * o.f;
    Shift(m, px, py);
}

// n acts after m: if m doubles and n moves by 5, x becomes 2x + 5.
void TransfoConcat(TransfoMatrix* m, const TransfoMatrix* n) {
    const TransfoMatrix o = *m;
    const TransfoMatrix s = *n; // n may be m itself
    m->a = s.a * o.a + s.b * o.d;
    m->b = s.a * o.b + s.b * o.e;
    m->c = s.a * o.c + s.b * o.f + s.c;
    m->d = s.d * o.a + s.e * o.d;
    m->e = s.d * o.b + s.e * o.e;
    m->f = s.d * o.c + s.e * o.f + s.f;
}

int TransfoInvert(TransfoMatrix* m) {
    const TransfoMatrix o = *m;
    const double det = o.e * o.a - o.b * o.d;
    // A determinant this small, which includes uniform scales under 0.0001, zeroes the matrix, so
    // the result has to be tested before the matrix is used.
    if (det > -1e-8 && det < 1e-8) {
        *m = {0, 0, 0, 0, 0, 0};
        return 0;
    }
    m->a = o.e / det;
    m->b = -(o.b / det);
    m->d = -(o.d / det);
    m->e = o.a / det;
    // The inverted linear part applied to the negated offset: with a = e = 2, b = d = 0 and c = 10
    // the new c is -5, which takes 10 back to 0.
    m->c = (o.f * o.b - o.c * o.e) / det;
    m->f = -((o.f * o.a - o.c * o.d) / det);
    return 1;
}

// --- mapping -------------------------------------------------------------------------------

void TransfoApply(POINT* points, const TransfoMatrix* m, int count) {
    TransfoApplyEx(points, m, count, 0);
}

void TransfoApplyEx(POINT* points, const TransfoMatrix* m, int count, int /*clamp*/) {
    for (int i = 0; i < count; ++i) {
        const long double x = points[i].x, y = points[i].y;
        const double mx = static_cast<double>(m->a * x + m->b * y + m->c);
        const double my = static_cast<double>(m->d * x + m->e * y + m->f);
        points[i].x = RoundRule(mx);
        points[i].y = RoundRule(my);
    }
}

int TransfoApplyInverse(POINT* points, const TransfoMatrix* m, int count) {
    return TransfoApplyInverseEx(points, m, count, 0);
}

int TransfoApplyInverseEx(POINT* points, const TransfoMatrix* m, int count, int /*clamp*/) {
    // With a tiny a the first row is replaced by the sum of both rows, to divide by something
    // that is not close to 0.
    const bool summed = std::fabs(m->a) < 0.001;
    // Adding the rows keeps the determinant. For a quarter turn (a = 0, b = -1, d = 1, e = 0) p is
    // 1 and q is -1, and (0, 10) goes back to (10, 0).
    const double p = summed ? m->a + m->d : m->a;
    const double q = summed ? m->b + m->e : m->b;
    const double det = m->e * p - q * m->d;
    // Written as a negated test so that NaN is refused too; the points are then untouched.
    if (!(std::fabs(det) >= 1e-8)) return 0;
    for (int i = 0; i < count; ++i) {
        const double ty = double(points[i].y) - m->f;
        const double tx = summed ? ty + (double(points[i].x) - m->c) : double(points[i].x) - m->c;
        const double y = (ty * p - tx * m->d) / det;
        // p can be 0 only in the summed case, and then d is not (the determinant is -q * d).
        const double x = p != 0.0 ? (tx - y * q) / p : (ty - y * m->e) / m->d;
        points[i].x = RoundRule(x);
        points[i].y = RoundRule(y);
    }
    return 1;
}

// --- queries -------------------------------------------------------------------------------

int32_t TransfoGetAngle(const TransfoMatrix* m) {
    // Measures on a mapped vector of 1000 units, whose ends are rounded to whole units; the
    // subtraction removes the offset. Scales under about 0.0005 shrink the vector to nothing and
    // give 0.
    POINT p[2] = {{0, 0}, {1000, 0}};
    TransfoApply(p, m, 2);
    POINT v;
    PointSubtract(p[1].x, p[1].y, p[0].x, p[0].y, &v);
    return GeoVectorAngle(0, 0, 1000, 0, v.x, v.y);
}

void TransfoGetScale(const TransfoMatrix* m, float* sx, float* sy) {
    POINT p[3] = {{0, 0}, {1000, 0}, {0, 1000}};
    TransfoApply(p, m, 3);
    auto length = [&](const POINT& q) {
        return std::hypot(double(q.x) - double(p[0].x), double(q.y) - double(p[0].y));
    };
    if (sx) *sx = static_cast<float>(length(p[1]) * 0.001);
    if (sy) *sy = static_cast<float>(length(p[2]) * 0.001);
}

int TransfoHasLinear(const TransfoMatrix* m) {
    return (m->a != 1.0 || m->d != 0.0 || m->b != 0.0 || m->e != 1.0) ? 1 : 0;
}

int TransfoIsAxisAligned(const TransfoMatrix* m) {
    return (std::fabs(m->d) <= 0.001 && std::fabs(m->b) <= 0.001) ? 1 : 0;
}

int TransfoHasCrossTerms(const TransfoMatrix* m) {
    return (m->d != 0.0 || m->b != 0.0) ? 1 : 0;
}

int TransfoDecompose(const TransfoMatrix* m, int32_t* angle, float* scale) {
    // A turn with a uniform scale passes, compared exactly; a mirror fails.
    if (m->e != m->a || -m->b != m->d) return 0;
    // With d at 0 the sign stays in the scale: a = e = -1 gives angle 0 and scale -1, not a half
    // turn.
    double s = m->a;
    int32_t turn = 0;
    if (m->d != 0.0) {
        s = std::sqrt(m->a * m->a + m->d * m->d);
        turn = RoundRule(std::atan2(m->d, m->a) * kRadToMillionths);
    }
    if (angle) *angle = turn;
    if (scale) *scale = static_cast<float>(s);
    return 1;
}

double TransfoMaxScale(const TransfoMatrix* m) {
    const double a2 = m->a * m->a, b2 = m->b * m->b, d2 = m->d * m->d, e2 = m->e * m->e;
    // The largest stretch in any direction, as the root of the larger eigenvalue of the transposed
    // matrix times the matrix. With a = 3, e = 2 and no cross terms, s is 6.5 and p is 2.5, so the
    // result is sqrt(9) = 3.
    const double s = (a2 + b2 + d2 + e2) / 2;
    const double p = (a2 + d2 - b2 - e2) / 2;
    const double q = m->d * m->e + m->a * m->b;
    return std::sqrt(s + std::sqrt(p * p + q * q));
}

// --- geometry ------------------------------------------------------------------------------

void GeoBoundingBox(const POINT* points, int count, WorldRect* box) {
    if (count <= 0) {
        *box = {0, 0, 0, 0};
        return;
    }
    *box = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; ++i) {
        if (points[i].x < box->left) box->left = points[i].x;
        if (points[i].x > box->right) box->right = points[i].x;
        if (points[i].y > box->top) box->top = points[i].y;
        if (points[i].y < box->bottom) box->bottom = points[i].y;
    }
}

int32_t GeoVectorAngle(int32_t ox, int32_t oy, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double ux = double(x1) - ox, uy = double(y1) - oy;
    const double wx = double(x2) - ox, wy = double(y2) - oy;
    const double length = std::sqrt((ux * ux + uy * uy) * (wx * wx + wy * wy));
    // This is the product of both lengths; with whole coordinates it is under 0.1 just when one of
    // the vectors is zero.
    if (length < 0.1) return 0;
    // Rounding can take the quotient a hair beyond +-1, where acos has no value.
    const double cosine = std::clamp((ux * wx + uy * wy) / length, -1.0, 1.0);
    double degrees = std::acos(cosine) * kRadToDeg;
    // The arccosine has no direction, so the cross product supplies it: from (1, 0) to (0, 1) is
    // +90 degrees, to (0, -1) it is -90.
    if (ux * wy - uy * wx < 0) degrees = -degrees;
    return RoundRule(degrees * 1000000);
}

void GeoSortInts(int32_t* values, int count) {
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int i = 1; i < count; ++i) {
            if (values[i - 1] > values[i]) {
                std::swap(values[i - 1], values[i]);
                swapped = true;
            }
        }
    }
}

int GeoSegmentIntersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                        int32_t y4, int32_t* ix, int32_t* iy) {
    if (std::min(x1, x2) > std::max(x3, x4) || std::max(x1, x2) < std::min(x3, x4)) return 0;
    if (std::min(y1, y2) > std::max(y3, y4) || std::max(y1, y2) < std::min(y3, y4)) return 0;
    const double X1 = x1, Y1 = y1, X2 = x2, Y2 = y2, X3 = x3, Y3 = y3, X4 = x4, Y4 = y4;

    const double tDen = (Y1 - Y2) * (X4 - X3) - (X1 - X2) * (Y4 - Y3);
    // Parallel segments end here with 0, even when they overlap.
    if (std::fabs(tDen) < 1e-8) return 0;
    const double t = ((Y3 - Y1) * (X1 - X2) - (X3 - X1) * (Y1 - Y2)) / tDen;
    if (t < 0.0 || t > 1.0) return 0;

    const double sDen = (Y3 - Y4) * (X2 - X1) - (X3 - X4) * (Y2 - Y1);
    if (std::fabs(sDen) < 1e-8) return 0;
    // t is the position along the second segment and s along the first; 0 and 1 are included, so
    // touching ends meet. (0, 0)-(10, 10) and (0, 10)-(10, 0) give s = 0.5 and the point (5, 5).
    // ix and iy are written on a hit only.
    const double s = ((Y1 - Y3) * (X3 - X4) - (X1 - X3) * (Y3 - Y4)) / sDen;
    if (s < 0.0 || s > 1.0) return 0;

    *ix = static_cast<int32_t>(int64_t(x1) + RoundRule(s * (X2 - X1)));
    *iy = static_cast<int32_t>(int64_t(y1) + RoundRule(s * (Y2 - Y1)));
    return 1;
}

// types points at node i itself, while i and count refer to the whole path. The run ends before
// the next node whose top two bits are 0, which starts another subpath.
int GeoNodeRunLength(const uint8_t* types, int i, int count) {
    if (i < 0 || i >= count) return 0;
    int n = 1;
    while (i + n < count && (types[n] >> 6) != 0)
        ++n;
    return n;
}

int GeoPointInPath(const POINT* points, const uint8_t* types, int count, int s, int k) {
    if (!points || !types || s < 0 || k < 0 || s >= count || k >= count - s) return 0;
    int run = 0;
    const WorldRect own = RunBox(points, types, s, count, &run);
    // One counter gathers the crossings of the surrounding subpaths, so a point inside two nested
    // ones gets an even count and the result 0.
    RayCounter ray(points[s + k].x, points[s + k].y);

    for (int j = 0; j < count - 1; ++j) {
        if ((types[j] >> 6) != 0 || j == s || !(types[j] & 0x08)) continue;
        const WorldRect box = RunBox(points, types, j, count, &run);
        WorldRect joined = box;
        WorldRectUnion(&joined, &own);
        // The union equals box just when own adds nothing to it, so subpaths whose box does not
        // enclose own are skipped.
        if (std::memcmp(&joined, &box, sizeof box) != 0) continue;
        // Kind 2 ends a curve over the nodes m - 3 to m; asking for three nodes after the start
        // keeps that within the subpath.
        for (int m = j + 1; m < j + run; ++m) {
            const int kind = types[m] >> 6;
            if (kind == 1)
                ray.Piece(points[m - 1], points[m]);
            else if (kind == 2 && m - j >= 3)
                ray.Bezier(points + m - 3);
        }
    }
    return ray.Result();
}

double GeoPolygonArea(const POINT* points, int count) {
    // The sum is not halved, so it is twice the area, positive for clockwise order with y up: a
    // square of side 10 gives 200. The last point has to repeat the first, as no closing edge is
    // added.
    double sum = 0.0;
    for (int i = 0; i + 1 < count; ++i) {
        const int64_t ySum = int64_t(points[i].y) + points[i + 1].y; // no 32-bit wrap
        sum += double(ySum) * (double(points[i + 1].x) - double(points[i].x));
    }
    return sum;
}
