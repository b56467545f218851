// Four-corner distortion: a rectangle of a source image mapped onto a quadrilateral by a bilinear
// mapping, in quarter pixels. Concave and self-crossing quadrilaterals are drawn as two parts.
// All state lives in one record per call.
#include "draw-private.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Draws a rectangle of a source image into a four-cornered shape by walking the destination and
// finding, for each pixel, the source point that lands there. RasterDistortImage checks the input,
// prepares the destination with its mask and region, and calls Split, which cuts a crossed or
// concave shape in two. Each part goes through Scan, which sets up three quads, to ScanPart, which
// walks rows from the highest y down and gives Pixels a span. Pixels calls MapPoint, which relies
// on the row values that ScanPart stored with QuadRow.
constexpr int64_t kDistortLimit = int64_t{1} << 26;

struct DLine {
    int64_t a, b, c; // a x + b y + c = 0
};

// The line through p and q. (-b, a) is the step from p to q, which MapPoint uses to move along
// edges. For (0, 0) and (4, 8) it gives a 8, b -4, c 0, and (1, 2) satisfies it. Equal points give
// three zeros.
DLine LineOf(const RasterPoint& p, const RasterPoint& q) {
    return {static_cast<int64_t>(q.y) - p.y, static_cast<int64_t>(p.x) - q.x,
            static_cast<int64_t>(q.x) * p.y - static_cast<int64_t>(p.x) * q.y};
}

// Four corners, edge i running from P[i] to the next corner, and the terms of the quadratic that
// SolveParam solves. QA depends on the corners only; d0, d1 and K belong to one row and hold after
// QuadRow for that y.
struct DQuad {
    RasterPoint P[4];
    DLine L[4];
    double QA;
    int64_t d0, d1, K;
    double excluded;
};

void QuadRow(DQuad* q, int64_t y) {
    q->d0 = q->P[0].y - y;
    q->d1 = q->P[1].y - y;
    q->K = (static_cast<int64_t>(q->P[1].x) - q->P[2].x) * q->d0 +
           (static_cast<int64_t>(q->P[3].x) - q->P[0].x) * q->d1;
}

// Finds the t at which the point x on the current row lies on the line joining two moving points,
// one going from P[0] to P[3], the other from P[1] to P[2]. For the square (0, 0), (40, 0), (40,
// 40), (0, 40) and the point (10, 10), QA is 0, QB -1600 and QC 400, so t is 0.25.
bool SolveParam(const DQuad& q, int64_t x, double* out) {
    const double QB = static_cast<double>(q.K + q.L[1].a * (q.P[0].x - x) + q.L[3].a * (q.P[1].x - x));
    const double QC = static_cast<double>(q.d1 * (q.P[0].x - x) - q.d0 * (q.P[1].x - x));
    if (q.QA == 0) {
        if (QB == 0) return false;
        *out = -QC / QB;
        return true;
    }
    const double disc = QB * QB - 4 * q.QA * QC;
    if (disc < 0) return false;
    const double root = std::sqrt(disc);
    const double t1 = -(QB + root) / (2 * q.QA), t2 = -(QB - root) / (2 * q.QA);
    if (t1 > 0 && t1 < 1) return *out = t1, true;
    if (t2 > 0 && t2 < 1) return *out = t2, true;
    // No root lies strictly inside 0 to 1, so both are pulled to the nearer end and the one that
    // moved less is taken, unless it lands on the excluded value: roots -0.1 and 1.05 give 1, or 0
    // when 1 is excluded.
    const double c1 = t1 <= 0 ? 0 : 1, c2 = t2 <= 0 ? 0 : 1;
    const double e1 = t1 <= 0 ? -t1 : t1 - 1, e2 = t2 <= 0 ? -t2 : t2 - 1;
    if (c1 == q.excluded && c2 == q.excluded) return *out = c1, true;
    if (c1 == q.excluded) return *out = c2, true;
    if (c2 == q.excluded) return *out = c1, true;
    *out = e1 < e2 ? c1 : c2;
    return true;
}

void QuadSetup(DQuad* q, const RasterPoint& p0, const RasterPoint& p1, const RasterPoint& p2,
               const RasterPoint& p3) {
    q->P[0] = p0, q->P[1] = p1, q->P[2] = p2, q->P[3] = p3;
    for (int i = 0; i < 4; ++i)
        q->L[i] = LineOf(q->P[i], q->P[(i + 1) % 4]);
    q->QA = static_cast<double>(q->L[1].a * q->L[3].b - q->L[1].b * q->L[3].a);
    // 100 matches neither 0 nor 1, so nothing is excluded. SolveParam reads this value, so it must
    // be set before the call below.
    q->excluded = 100.0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (q->P[i].x == q->P[j].x && q->P[i].y == q->P[j].y) {
                // The row values stored here are those of the doubled corner, so the walk has to
                // call QuadRow again before it solves.
                QuadRow(q, q->P[i].y);
                double t;
                if (SolveParam(*q, q->P[i].x, &t)) q->excluded = t;
                return;
            }
}

// trunc(v * 65536), when that fits 64 bits.
bool Fixed16(double v, int64_t* out) {
    const double scaled = v * 65536;
    // Written as a negated comparison so that NaN is refused too.
    if (!(std::fabs(scaled) < 0x1p63)) return false;
    *out = static_cast<int64_t>(scaled);
    return true;
}

// A point from 128-bit coordinates; false when it leaves the 32-bit plane.
bool Fit(__int128 x, __int128 y, RasterPoint* out) {
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    *out = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    return true;
}

// Tests the box spanned by p and q without the two end points, so x must already lie on their
// line. Leaving out the ends keeps sides that merely touch at a corner from counting as crossed.
bool Between(const RasterPoint& x, const RasterPoint& p, const RasterPoint& q) {
    return (static_cast<int64_t>(x.x) - p.x) * (static_cast<int64_t>(x.x) - q.x) <= 0 &&
           (static_cast<int64_t>(x.y) - p.y) * (static_cast<int64_t>(x.y) - q.y) <= 0 &&
           !(x.x == p.x && x.y == p.y) && !(x.x == q.x && x.y == q.y);
}

// Solves the two line equations by determinants and truncates to integers. With any set the
// crossing may lie on the extended lines; otherwise it must lie within both segments. (0, 0)-(4,
// 4) and (0, 4)-(4, 0) give det -32 and the point (2, 2).
bool LineCross(RasterPoint* out, const RasterPoint& p, const RasterPoint& q, const RasterPoint& r,
               const RasterPoint& s, bool any) {
    const DLine l1 = LineOf(p, q), l2 = LineOf(r, s);
    const float a1 = static_cast<float>(l1.a), b1 = static_cast<float>(l1.b);
    const float a2 = static_cast<float>(l2.a), b2 = static_cast<float>(l2.b);
    const float det = a1 * b2 - a2 * b1;
    if (det == 0) return false;
    const double x = (static_cast<double>(b1) * l2.c - static_cast<double>(b2) * l1.c) / det;
    const double y = (static_cast<double>(a2) * l1.c - static_cast<double>(a1) * l2.c) / det;
    // Keeps the casts below within 32 bits and refuses NaN as well.
    if (!(std::fabs(x) < 2e9 && std::fabs(y) < 2e9)) return false;
    *out = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    return any || (Between(*out, p, q) && Between(*out, r, s));
}

// Finds the point that divides A to B as X divides P to Q. The longer axis is measured, as it
// loses less to rounding: X at 20 on an edge from 0 to 80 maps to 50 on one from 0 to 200.
RasterPoint MapAlongEdge(const RasterPoint& A, const RasterPoint& B, const RasterPoint& X,
                         const RasterPoint& P, const RasterPoint& Q) {
    const bool alongY =
        std::llabs(static_cast<int64_t>(Q.y) - P.y) >= std::llabs(static_cast<int64_t>(Q.x) - P.x);
    const int64_t n = alongY ? X.y - P.y : X.x - P.x, m = alongY ? Q.y - P.y : Q.x - P.x;
    RasterPoint out = A;
    if (m == 0) return out;
    if (B.x != A.x) out.x = static_cast<int32_t>(A.x + (static_cast<int64_t>(B.x) - A.x) * n / m);
    if (B.y != A.y) out.y = static_cast<int32_t>(A.y + (static_cast<int64_t>(B.y) - A.y) * n / m);
    return out;
}

// Counts the edges to the left of m that cross its row; an odd count means inside. An edge counts
// only when its ends lie strictly above and below the row, which also keeps l.a from being 0.
bool PointInQuad(const RasterPoint& m, const RasterPoint* q) {
    int parity = 0;
    for (int i = 0; i < 4; ++i) {
        const RasterPoint &a = q[i], &b = q[(i + 1) % 4];
        if ((static_cast<int64_t>(m.y) - b.y) * (static_cast<int64_t>(m.y) - a.y) >= 0) continue;
        const DLine l = LineOf(a, b);
        int64_t side = l.a * m.x + l.b * m.y + l.c;
        // The sign of the line equation depends on the edge's direction; after this a positive
        // value means that m is to the right of the edge.
        if (l.a < 0) side = -side;
        parity ^= side > 0;
    }
    return parity != 0;
}

// Sums twice the signed area, which is negative for corners that run clockwise with y upwards.
bool IsClockwise(const RasterPoint* q) {
    int64_t area = 0;
    for (int i = 0; i < 4; ++i)
        area +=
            static_cast<int64_t>(q[i].x) * q[(i + 1) % 4].y - static_cast<int64_t>(q[(i + 1) % 4].x) * q[i].y;
    return area < 0;
}

// Bilinear weights of the four neighbours at each quarter-pixel position, fixed at compile time so
// that no drawing thread builds them.
struct QuarterWeights {
    // The first index is the horizontal quarter, the second the vertical one. The four weights sum
    // to 16, hence the shift by 4 in blend: quarters 1 and 2 give 6, 2, 6, 2.
    uint8_t w[4][4][4];
};
constexpr QuarterWeights kWeights = [] {
    QuarterWeights t{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            t.w[i][j][0] = static_cast<uint8_t>((4 - i) * (4 - j));
            t.w[i][j][1] = static_cast<uint8_t>(i * (4 - j));
            t.w[i][j][2] = static_cast<uint8_t>(j * (4 - i));
            t.w[i][j][3] = static_cast<uint8_t>(i * j);
        }
    return t;
}();

struct Distort {
    DrawContext* context;
    RasterImage* source;
    RasterImage* destination;
    RasterImage* sourceBits; // the source's region, or null
    RasterImage* destinationBits;
    int bytes; // per pixel; 0 for bits
    bool smooth;
    // Progress is reported as done out of scale, and each part adds step. Two parts make 200;
    // Split lowers scale to 100 for a shape drawn whole.
    int scale = 200, step = 100, done = 0;
    DQuad part{}, forward{}, reversed{};

    // Maps a destination point on the current row to the source. t, from forward, is the share of
    // the way from edge P[0]P[1] to edge P[3]P[2]; s, from reversed, is the share from P[0]P[3] to
    // P[1]P[2]. Both are applied to the source corners, and the two resulting lines cross at the
    // source point.
    bool MapPoint(int64_t x, RasterPoint* out) const {
        double s, t;
        if (!SolveParam(reversed, x, &s) || !SolveParam(forward, x, &t)) return false;
        // On a flat part a parameter is unbounded: one whose 16.16 form, or a source point along an
        // edge, leaves the integers maps nowhere rather than wrapping onto some other pixel.
        int64_t s16, t16;
        if (!Fixed16(s, &s16) || !Fixed16(t, &t16)) return false;
        auto r = [&](int64_t v) { return (static_cast<__int128>(v) * t16) >> 16; };
        auto q = [&](int64_t v) { return (static_cast<__int128>(v) * s16) >> 16; };
        const RasterPoint* P = part.P;
        const DLine* L = part.L;
        RasterPoint T1, T2, U1, U2;
        if (!Fit(P[0].x + r(L[3].b), P[0].y - r(L[3].a), &T1) ||
            !Fit(P[1].x - r(L[1].b), P[1].y + r(L[1].a), &T2) ||
            !Fit(P[0].x - q(L[0].b), P[0].y + q(L[0].a), &U1) ||
            !Fit(P[3].x + q(L[2].b), P[3].y - q(L[2].a), &U2))
            return false;
        if (LineCross(out, T1, T2, U1, U2, true)) return true;
        // The lines do not cross: if one pair has shrunk to a single point, that point is the
        // answer.
        if (T1.x == T2.x && T1.y == T2.y) return *out = T1, true;
        if (U1.x == U2.x && U1.y == U2.y) return *out = U1, true;
        return false;
    }

    void Pixels(int64_t y, int64_t left, int64_t right) const {
        const int row = static_cast<int>(y >> 2);
        uint8_t* drow = destination->pixels + static_cast<ptrdiff_t>(row) * destination->stride;
        AlphaMask* smask = source->mask;
        AlphaMask* dmask = destination->mask;
        for (int64_t x = left; x <= right; x += 4) {
            RasterPoint uv;
            if (!MapPoint(x, &uv)) continue;
            // Shifting rounds down, so -1 stays -1 and is refused, where division would give pixel
            // 0. The two bits shifted out pick the weights: 13 is pixel 3, quarter 1.
            const int sx = uv.x >> 2, sy = uv.y >> 2;
            if (sx < 0 || sy < 0 || sx >= source->width || sy >= source->height) continue;
            const int dx = static_cast<int>(x >> 2);
            // At the last column or row the pixel is its own neighbour, which keeps blend inside
            // the image.
            const int rx = sx + 1 < source->width ? sx + 1 : sx, uy = sy + 1 < source->height ? sy + 1 : sy;
            const uint8_t* w = kWeights.w[uv.x & 3][uv.y & 3];
            auto blend = [&](const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11) {
                return static_cast<uint8_t>((w[0] * *p00 + w[1] * *p10 + w[2] * *p01 + w[3] * *p11) >> 4);
            };
            if (bytes == 0) {
                const uint8_t* s = source->pixels + static_cast<ptrdiff_t>(sy) * source->stride;
                const bool set = s[sx / 8] >> (7 - sx % 8) & 1;
                // Bits run from the highest down: column 10 is byte 1, bit 0x20. The bit is
                // cleared as well as set, so the destination takes the source's value either way.
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (dx % 8));
                drow[dx / 8] = static_cast<uint8_t>(set ? drow[dx / 8] | bit : drow[dx / 8] & ~bit);
            } else {
                const uint8_t* s0 = source->pixels + static_cast<ptrdiff_t>(sy) * source->stride;
                const uint8_t* s1 = source->pixels + static_cast<ptrdiff_t>(uy) * source->stride;
                uint8_t* d = drow + static_cast<ptrdiff_t>(dx) * bytes;
                for (int b = 0; b < bytes; ++b)
                    d[b] = smooth ? blend(s0 + sx * bytes + b, s0 + rx * bytes + b, s1 + sx * bytes + b,
                                          s1 + rx * bytes + b)
                                  : s0[sx * bytes + b];
            }
            if (smask && dmask) {
                const uint8_t* m0 = smask->data + static_cast<ptrdiff_t>(sy) * smask->stride;
                const uint8_t* m1 = smask->data + static_cast<ptrdiff_t>(uy) * smask->stride;
                dmask->data[static_cast<ptrdiff_t>(row) * dmask->stride + dx] =
                    smooth ? blend(m0 + sx, m0 + rx, m1 + sx, m1 + rx) : m0[sx];
            }
            if (sourceBits && destinationBits) {
                const uint8_t* s = sourceBits->pixels + static_cast<ptrdiff_t>(sy) * sourceBits->stride;
                uint8_t* d = destinationBits->pixels + static_cast<ptrdiff_t>(row) * destinationBits->stride;
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (dx % 8));
                d[dx / 8] =
                    static_cast<uint8_t>(s[sx / 8] >> (7 - sx % 8) & 1 ? d[dx / 8] | bit : d[dx / 8] & ~bit);
            }
        }
    }

    void Scan(const RasterPoint* s, const RasterPoint* q, const RasterPoint* qr) {
        QuadSetup(&part, s[0], s[1], s[2], s[3]);
        QuadSetup(&forward, q[0], q[1], q[2], q[3]);
        QuadSetup(&reversed, qr[0], qr[1], qr[2], qr[3]);
        ScanPart();
        done += step;
    }

    // Walks the part from its highest corner down along two chains of edges. The corner order that
    // is not clockwise is used, so stepping forward follows the left side and stepping backward
    // the right.
    void ScanPart() {
        const RasterPoint* c = IsClockwise(reversed.P) ? forward.P : reversed.P;
        // A part whose corners all coincide has no edge to walk: nothing to draw.
        if (std::all_of(c, c + 4, [&](const RasterPoint& p) { return p.x == c[0].x && p.y == c[0].y; }))
            return;
        int top = 0, bottom = 0;
        for (int i = 1; i < 4; ++i) {
            if (c[i].y > c[top].y) top = i;
            if (c[i].y < c[bottom].y) bottom = i;
        }
        const int64_t first = std::min<int64_t>(c[top].y, 4 * static_cast<int64_t>(destination->height) - 1);
        const int64_t last = std::max<int64_t>(c[bottom].y, 0);
        if (first < last) return;
        // Counts pixel rows, not quarter units: first 30 and last 5 give 7 - 1 + 1 = 7 rows, at y
        // 30, 26 and so on down to 6.
        const int64_t rows = (first >> 2) - (last >> 2) + 1;
        int left = top, right = (top + 3) % 4; // edges left -> left + 1 and right -> right + 1
        int64_t leftX = c[top].x, rightX = c[top].x;
        auto zero = [&](int i) { return c[i].x == c[(i + 1) % 4].x && c[i].y == c[(i + 1) % 4].y; };
        int64_t y = first;
        for (int64_t k = 0; k < rows; ++k, y -= 4) {
            const bool lastRow = k == rows - 1;
            // Leaves edges that end above this row or have no length. An edge ending exactly on
            // the row is also left, except on the last row, where it still has to supply x. Four
            // turns bring the index back to its start, so the guard ends a search that finds no
            // fitting edge.
            for (int guard = 0; guard < 4; ++guard) {
                const RasterPoint& lower = c[(left + 1) % 4];
                if (!(lower.y > y || (lower.y == y && !lastRow) || zero(left))) break;
                left = (left + 1) % 4;
            }
            for (int guard = 0; guard < 4; ++guard) {
                const RasterPoint& lower = c[right];
                if (!(lower.y > y || (lower.y == y && !lastRow) || zero(right))) break;
                right = (right + 3) % 4;
            }
            // MapPoint solves with the values stored here, so both calls must come before Pixels.
            QuadRow(&forward, y);
            QuadRow(&reversed, y);
            const DLine ll = LineOf(c[left], c[(left + 1) % 4]), rl = LineOf(c[right], c[(right + 1) % 4]);
            // A level edge has no single x for the row, so the last known one stays.
            if (ll.a != 0) leftX = -((ll.b * y + ll.c) / ll.a);
            if (rl.a != 0) rightX = -((rl.b * y + rl.c) / rl.a);
            const int64_t from = std::max<int64_t>(leftX, 0);
            // One extra pixel on the right makes up for what the integer division cut off.
            const int64_t to =
                std::min<int64_t>(rightX + 4, 4 * static_cast<int64_t>(destination->width) - 1);
            if (to >= from && y >= 0) Pixels(y, from, to);
            if (context->progress)
                context->progress(static_cast<unsigned>(done + step * (k + 1) / rows),
                                  static_cast<unsigned>(scale), context->progressData);
        }
    }

    // Crossed sides are tested first, since a crossed outline can also leave a diagonal's midpoint
    // outside; they give two triangles that meet at X. A concave shape is cut along its inner
    // diagonal: for (0, 0), (40, 0), (10, 10), (0, 40) the midpoint (20, 20) of the second
    // diagonal is outside, so the cut runs from (0, 0) to (10, 10).
    void Split(const RasterPoint* S, const RasterPoint* Q) {
        const RasterPoint M1{(Q[0].x + Q[2].x) / 2, (Q[0].y + Q[2].y) / 2};
        const RasterPoint M2{(Q[1].x + Q[3].x) / 2, (Q[1].y + Q[3].y) / 2};
        RasterPoint X;
        if (LineCross(&X, Q[0], Q[1], Q[2], Q[3], false)) {
            const RasterPoint XS = MapAlongEdge(S[0], S[1], X, Q[0], Q[1]),
                              XB = MapAlongEdge(S[2], S[3], X, Q[2], Q[3]);
            Part({S[0], XS, XB, S[3]}, {Q[0], X, X, Q[3]}, {Q[0], Q[3], X, X});
            Part({S[1], XS, XB, S[2]}, {Q[1], X, X, Q[2]}, {Q[1], Q[2], X, X});
        } else if (LineCross(&X, Q[3], Q[0], Q[1], Q[2], false)) {
            const RasterPoint XL = MapAlongEdge(S[3], S[0], X, Q[3], Q[0]),
                              XR = MapAlongEdge(S[1], S[2], X, Q[1], Q[2]);
            Part({S[0], XL, XR, S[1]}, {Q[0], X, X, Q[1]}, {Q[0], Q[1], X, X});
            Part({S[3], XL, XR, S[2]}, {Q[3], X, X, Q[2]}, {Q[3], Q[2], X, X});
        } else if (!PointInQuad(M1, Q)) {
            // A triangle is passed as a quad with one corner doubled, in the source and the
            // destination alike.
            Part({S[1], S[0], S[0], S[3]}, {Q[1], Q[0], Q[0], Q[3]}, {Q[1], Q[3], Q[0], Q[0]});
            Part({S[1], S[2], S[2], S[3]}, {Q[1], Q[2], Q[2], Q[3]}, {Q[1], Q[3], Q[2], Q[2]});
        } else if (!PointInQuad(M2, Q)) {
            Part({S[0], S[1], S[1], S[2]}, {Q[0], Q[1], Q[1], Q[2]}, {Q[0], Q[2], Q[1], Q[1]});
            Part({S[0], S[3], S[3], S[2]}, {Q[0], Q[3], Q[3], Q[2]}, {Q[0], Q[2], Q[3], Q[3]});
        } else {
            scale = 100;
            Part({S[0], S[1], S[2], S[3]}, {Q[0], Q[1], Q[2], Q[3]}, {Q[0], Q[3], Q[2], Q[1]});
        }
    }

    // The lists live until the call returns, which is enough because QuadSetup copies the corners.
    void Part(std::initializer_list<RasterPoint> s, std::initializer_list<RasterPoint> q,
              std::initializer_list<RasterPoint> r) {
        Scan(s.begin(), q.begin(), r.begin());
    }
};

} // namespace

// Returns the caller's destination or a new image, or null on failure, when only an image created
// here is freed. The points must follow the rectangle's corners in the order left top, right top,
// right bottom, left bottom.
RasterImage* RasterDistortImage(DrawContext* context, RasterImage* destination, RasterImage* source,
                                const RasterRect* rectangle, const RasterPoint* points) {
    if (!context || !source || !source->pixels || !rectangle || !points) return nullptr;
    RasterRect rect, box;
    RasterRectNormalize(&rect, rectangle);
    // The walk works in quarter pixels with products of two coordinates: corners further out than
    // kDistortLimit are refused so that those products fit 64 bits.
    const RasterPoint rectCorners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    if (!RasterPointsInRange(points, 4, kDistortLimit) || !RasterPointsInRange(rectCorners, 2, kDistortLimit))
        return nullptr;
    RasterRectBoundPoints(&box, points, 4);
    RasterPoint q[4];
    std::copy(points, points + 4, q);
    const bool created = !destination;
    if (destination) {
        if (destination->type == RIMG_INDEXED) return nullptr;
        // Pixels are copied byte for byte: the destination must share the source's layout.
        if (destination->type != source->type || destination->bitsPerPixel != source->bitsPerPixel)
            return nullptr;
    } else {
        const int64_t w = static_cast<int64_t>(box.right) - box.left + 1,
                      h = static_cast<int64_t>(box.top) - box.bottom + 1;
        if (w > INT32_MAX || h > INT32_MAX) return nullptr;
        destination = source->type == RIMG_INDEXED
                          ? RasterImageCreateIndexed(source->palette, static_cast<int>(w),
                                                     static_cast<int>(h), source->bitsPerPixel,
                                                     source->planes, source->xResolution, source->yResolution)
                          : RasterImageCreate(source->type, static_cast<int>(w), static_cast<int>(h),
                                              source->xResolution, source->yResolution);
        if (!destination) return nullptr;
        // Without a source region, pixels outside the shape show the context's background colour.
        // With one, the fill is skipped and a region is built for the destination below.
        if (!ClipRegionHasData(source->region)) {
            DrawContext* fill = DrawContextCreate();
            ColorRecord back;
            DrawContextGetBackColor(&back, context);
            if (fill) RasterFillRect(fill, destination, 0, 0, destination->width, destination->height, &back);
            DrawContextFree(fill);
        }
        // A new image begins at the left and bottom of the bounding box, so the corners move with
        // it.
        for (RasterPoint& p : q)
            p = {p.x - box.left, p.y - box.bottom};
    }
    auto fail = [&](RasterImage* a, RasterImage* b) -> RasterImage* {
        RasterImageFree(a);
        RasterImageFree(b);
        if (created) RasterImageFree(destination);
        return nullptr;
    };
    if (source->mask && !destination->mask) {
        AlphaMask* mask = AlphaMaskCreate(destination->width, destination->height);
        if (!mask) return fail(nullptr, nullptr);
        // The mask starts at 0, so only pixels reached by the walk take a value from the source
        // mask.
        AlphaMaskFill(mask, 0);
        RasterImageSetMask(destination, mask);
    }
    RasterImage* sourceBits = nullptr;
    RasterImage* destinationBits = nullptr;
    if (ClipRegionHasData(source->region)) {
        sourceBits = ClipRegionToBits(source->region);
        // An existing region is the starting point and changes only where the walk writes;
        // otherwise the region starts empty.
        if (ClipRegionHasData(destination->region)) {
            destinationBits = ClipRegionToBits(destination->region);
        } else {
            destinationBits = RasterImageCreate(RIMG_BITS1, destination->width, destination->height, 0, 0);
            if (destinationBits) RasterImageFill(destinationBits, 0);
        }
        if (!sourceBits || !destinationBits) return fail(sourceBits, destinationBits);
    }
    int bytes = -1;
    switch (source->type) {
    case RIMG_RGB24:
        bytes = 3;
        break;
    case RIMG_CMYK32:
        bytes = 4;
        break;
    case RIMG_GREY8:
        bytes = 1;
        break;
    case RIMG_BITS1:
        bytes = 0;
        break;
    case RIMG_INDEXED:
        // Indexed images work with 8 or 1 bits per pixel; other depths give -1 and are refused.
        bytes = source->bitsPerPixel == 8 ? 1 : source->bitsPerPixel == 1 ? 0 : -1;
        break;
    default:
        break;
    }
    if (bytes < 0) return fail(sourceBits, destinationBits);
    // Blending is off for indexed images, since the average of two palette indexes can name an
    // unrelated colour.
    Distort d{context,
              source,
              destination,
              sourceBits,
              destinationBits,
              bytes,
              DrawContextGetResampling(context) == 2 && source->type != RIMG_INDEXED && bytes > 0};
    const RasterPoint S[4] = {{rect.left * 4, rect.top * 4},
                              {rect.right * 4, rect.top * 4},
                              {rect.right * 4, rect.bottom * 4},
                              {rect.left * 4, rect.bottom * 4}};
    RasterPoint Q4[4];
    // The corners lie within 2^26, the move to the box at most doubles that, and four times 2^27
    // is 2^29, which fits 32 bits.
    for (int i = 0; i < 4; ++i)
        Q4[i] = {static_cast<int32_t>(static_cast<int64_t>(q[i].x) * 4),
                 static_cast<int32_t>(static_cast<int64_t>(q[i].y) * 4)};
    d.Split(S, Q4);
    if (destinationBits) {
        ClipRegion* region = ClipRegionFromBits(destinationBits);
        if (!region) return fail(sourceBits, destinationBits);
        ClipRegionFree(RasterImageSetRegion(destination, region));
    }
    RasterImageFree(sourceBits);
    RasterImageFree(destinationBits);
    return destination;
}
