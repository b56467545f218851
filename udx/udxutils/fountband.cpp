// The four band painters of fountain fills and their shared measures. Geometry is worked in
// doubles: an object's box may span the whole 32-bit world, and its rings and wedges reach
// farther still; each polygon is cut to the world range before it is painted.
#include "fountband.h"

#include "clrinks.h"
#include "walctl.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr double kHalfTurn = 180000000;
constexpr double kMicroDegree = M_PI / 180000000.0;
constexpr double kCoordinateLimit = 457200000; // 1800 inches
constexpr double kArcControl = 0.5522388059701493;

// The fountain's colour ramp of n entries, locked for the painter's run.
class Ramp {
  public:
    ~Ramp() {
        if (handle_) {
            MemUnlock(handle_);
            MemFree(handle_);
        }
    }
    bool Make(const FillFountain* fountain, int steps) {
        auto copy = std::make_unique<FillFountain>();
        std::memcpy(copy.get(), fountain, sizeof(FillFountain));
        copy->steps = static_cast<int16_t>(std::min(steps, 32767));
        if (!ClrFountainRampInModel(0, copy.get(), steps, &handle_) || !handle_) return false;
        colours_ = static_cast<const ColorRecord*>(MemLock(handle_, 0));
        count_ = steps;
        return colours_ != nullptr;
    }
    const ColorRecord* operator[](int i) const { return &colours_[std::clamp(i, 0, count_ - 1)]; }

  private:
    MemHandle handle_ = 0;
    const ColorRecord* colours_ = nullptr;
    int count_ = 0;
};

int StepsOf(const FillFountain* fountain, int steps) {
    return std::max(1, fountain->steps > 0 ? static_cast<int>(fountain->steps) : steps);
}

// No more bands than device pixels along the fountain: when its length in pixels is below the
// step count, the count becomes that length, or 2 when the length is below 3.
int LimitSteps(UdxDevice* device, int steps, double worldLength) {
    const double pixels = std::floor(std::fabs(worldLength) / DeviceWorldPixel(device));
    if (pixels < steps) steps = pixels < 3 ? 2 : static_cast<int>(pixels);
    return steps;
}

struct Centre {
    double x, y;
    double shiftX, shiftY; // from the bounds' centre
};

Centre CentreOf(const WorldRect* b, const FillFountain* f) {
    const double midX = double((int64_t{b->left} + b->right) / 2);
    const double midY = double((int64_t{b->top} + b->bottom) / 2);
    const double dx = std::trunc((double(b->right) - b->left) * FountainHeldCentre(f->centreX) / 100);
    const double dy = std::trunc((double(b->top) - b->bottom) * FountainHeldCentre(f->centreY) / 100);
    return {midX + dx, midY + dy, dx, dy};
}

// Distance from the centre to the bounds' farthest corner.
double FarCorner(const WorldRect* b, const Centre& c) {
    const double halfW = std::fabs(double(b->right) - b->left) / 2 + std::fabs(c.shiftX);
    const double halfH = std::fabs(double(b->top) - b->bottom) / 2 + std::fabs(c.shiftY);
    return std::hypot(halfW, halfH);
}

UdxRealPoint Turned(UdxRealPoint p, double angle, double cx, double cy) {
    const double r = angle * kMicroDegree, c = std::cos(r), s = std::sin(r);
    return {cx + (p.x - cx) * c - (p.y - cy) * s, cy + (p.x - cx) * s + (p.y - cy) * c};
}

void TurnAll(UdxRealPoint* points, int count, double angle, double cx, double cy) {
    if (std::fmod(angle, 360000000.0) == 0) return;
    for (int i = 0; i < count; ++i)
        points[i] = Turned(points[i], angle, cx, cy);
}

struct Box {
    double left, top, right, bottom;
};

Box BoxOf(const UdxRealPoint* points, int count) {
    Box b{1e300, -1e300, -1e300, 1e300};
    for (int i = 0; i < count; ++i) {
        b.left = std::min(b.left, points[i].x), b.right = std::max(b.right, points[i].x);
        b.bottom = std::min(b.bottom, points[i].y), b.top = std::max(b.top, points[i].y);
    }
    return b;
}

// The corners rounded as std::lround rounds them (without the call: within the world range the
// fraction beside the truncation is exact, and a half or more steps away from zero), false as
// soon as one lies beyond the world range. Both coordinates of a corner at once where the
// machine allows.
bool RoundedInRange(const UdxRealPoint* corners, int count, POINT* out) {
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128d range = _mm_set1_pd(kUdxWorldRange), sign = _mm_set1_pd(-0.0), half = _mm_set1_pd(0.5),
                  minusHalf = _mm_set1_pd(-0.5);
    for (int i = 0; i < count; ++i) {
        const __m128d v = _mm_loadu_pd(&corners[i].x);
        if (_mm_movemask_pd(_mm_cmple_pd(_mm_andnot_pd(sign, v), range)) != 3) return false;
        // Within the world range the truncation is a 32-bit integer; a fraction of a half or more
        // steps it away from zero (the masks are -1 where they hold).
        const __m128i t = _mm_cvttpd_epi32(v);
        const __m128d f = _mm_sub_pd(v, _mm_cvtepi32_pd(t));
        const __m128i up =
                          _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpge_pd(f, half)), _MM_SHUFFLE(3, 3, 2, 0)),
                      down = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmple_pd(f, minusHalf)),
                                               _MM_SHUFFLE(3, 3, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_add_epi32(_mm_sub_epi32(t, up), down));
    }
    return true;
#else
    auto round = [](double v) {
        const auto t = static_cast<int64_t>(v);
        const double f = v - static_cast<double>(t);
        return static_cast<LONG>(f >= 0.5 ? t + 1 : f <= -0.5 ? t - 1 : t);
    };
    for (int i = 0; i < count; ++i) {
        if (std::fabs(corners[i].x) > kUdxWorldRange || std::fabs(corners[i].y) > kUdxWorldRange)
            return false;
        out[i] = {round(corners[i].x), round(corners[i].y)};
    }
    return true;
#endif
}

// A polygon painted in a colour; its corners rounded as they stand when all lie in the world
// range, else the part of it in the range. The device's result (0 for nothing to paint).
int Paint(UdxDevice* device, const UdxRealPoint* corners, int count, const ColorRecord* colour) {
    // (A ring's points on the stack: a block from the heap for each band costs more than them.)
    POINT stack[kFountainRingPoints];
    std::vector<POINT> heap;
    POINT* points = stack;
    if (count > kFountainRingPoints) {
        heap.resize(static_cast<size_t>(count));
        points = heap.data();
    }
    if (RoundedInRange(corners, count, points)) return device->FillPolygonSolid(points, count, colour);
    heap = UdxPolygonInWorldRange(corners, count);
    if (heap.empty()) return kUdxOk;
    return device->FillPolygonSolid(heap.data(), static_cast<int>(heap.size()), colour);
}

int Quad(UdxDevice* device, UdxRealPoint a, UdxRealPoint b, UdxRealPoint c, UdxRealPoint d,
         const ColorRecord* colour) {
    const UdxRealPoint q[5] = {a, b, c, d, a};
    return Paint(device, q, 5, colour);
}

// The Bernstein weights of a cubic cut in `pieces` pieces, at t = i / pieces for i = 0 .. pieces:
// every quarter arc of a ring shares them.
struct CubicWeights {
    double w[33][4];
    int pieces;
    explicit CubicWeights(int n) : pieces(n) {
        for (int i = 0; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            w[i][0] = u * u * u, w[i][1] = 3 * u * u * t, w[i][2] = 3 * u * t * t, w[i][3] = t * t * t;
        }
    }
};

// The cubic from p0 to p3 at the weights' points, from the first'th on.
int CubicPoints(const UdxRealPoint c[4], const CubicWeights& weights, int first, UdxRealPoint* out) {
    int count = 0;
    for (int i = first; i <= weights.pieces; ++i) {
        const double* w = weights.w[i];
        out[count++] = {w[0] * c[0].x + w[1] * c[1].x + w[2] * c[2].x + w[3] * c[3].x,
                        w[0] * c[0].y + w[1] * c[1].y + w[2] * c[2].y + w[3] * c[3].y};
    }
    return count;
}

} // namespace

int32_t DeviceWorldPixel(UdxDevice* device) {
    DevicePoint in[2] = {{0, 0}, {1, 1}};
    WorldPoint out[2] = {};
    device->DeviceToWorld(2, in, out);
    const int64_t d =
        std::max(std::llabs(int64_t{out[1].x} - out[0].x), std::llabs(int64_t{out[1].y} - out[0].y));
    return static_cast<int32_t>(std::clamp<int64_t>(d, 1, INT32_MAX));
}

int FountainLinearBox(const FillFountain* fountain, const POINT* points, int count, const WorldRect* bounds,
                      UdxRealPoint corners[4], int* start, int* end) {
    const double cx = double((int64_t{bounds->left} + bounds->right) / 2);
    const double cy = double((int64_t{bounds->top} + bounds->bottom) / 2);
    UdxRealPoint box[4] = {{double(bounds->left), double(bounds->bottom)},
                           {double(bounds->left), double(bounds->top)},
                           {double(bounds->right), double(bounds->top)},
                           {double(bounds->right), double(bounds->bottom)}};
    TurnAll(box, 4, -double(fountain->angle), cx, cy);
    Box outer = BoxOf(box, 4);
    outer.left -= 10;
    outer.right += 10;
    Box band = outer;
    *start = 0;
    *end = 1000;
    const bool linear = fountain->type == kFountainLinear;
    if (linear) {
        Box path;
        if (points && count > 0) {
            std::vector<UdxRealPoint> turned;
            for (int i = 0; i < count; ++i)
                turned.push_back({double(points[i].x), double(points[i].y)});
            TurnAll(turned.data(), count, -double(fountain->angle), cx, cy);
            path = BoxOf(turned.data(), count);
        } else {
            path = BoxOf(box, 4);
        }
        path.left -= 10;
        path.right += 10;
        const double width = std::max(1.0, outer.right - outer.left);
        *start = static_cast<int>(std::clamp((path.left - outer.left) / width * 1000, 0.0, 1000.0));
        *end = static_cast<int>(std::clamp((path.right - outer.left) / width * 1000, 0.0, 999.0)) + 1;
        band.top = path.top;
        band.bottom = path.bottom;
    }
    corners[0] = {band.left, band.bottom};
    corners[1] = {band.left, band.top};
    corners[2] = {band.right, band.top};
    corners[3] = {band.right, band.bottom};
    if (linear) TurnAll(corners, 4, double(fountain->angle), cx, cy);
    return 1;
}

int FountainDrawLinear(UdxDevice* device, const UdxRealPoint corners[4], int start, int end,
                       const FillFountain* fountain, int steps, int overlap) {
    const UdxRealPoint p0 = corners[0], p1 = corners[1], p2 = corners[2], p3 = corners[3];
    const UdxRealPoint va = {p3.x - p0.x, p3.y - p0.y}, vb = {p2.x - p1.x, p2.y - p1.y};
    const int n = LimitSteps(device, StepsOf(fountain, steps), std::hypot(va.x, va.y));
    Ramp ramp;
    if (!ramp.Make(fountain, n)) return 0;
    const int64_t f = fountain->edgePad < 1 ? 0 : std::min<int64_t>(1000, 10 * int64_t{fountain->edgePad});
    const UdxRealPoint padA = {std::trunc(va.x * f / 1000), std::trunc(va.y * f / 1000)};
    const UdxRealPoint padB = {std::trunc(vb.x * f / 1000), std::trunc(vb.y * f / 1000)};
    const UdxRealPoint lenA = {va.x - 2 * padA.x, va.y - 2 * padA.y};
    const UdxRealPoint lenB = {vb.x - 2 * padB.x, vb.y - 2 * padB.y};
    auto along = [n](UdxRealPoint origin, UdxRealPoint pad, UdxRealPoint length, int i) {
        return UdxRealPoint{origin.x + pad.x + std::trunc(length.x * i / n),
                            origin.y + pad.y + std::trunc(length.y * i / n)};
    };
    auto a = [&](int i) { return along(p0, padA, lenA, i); };
    auto b = [&](int i) { return along(p1, padB, lenB, i); };
    if (f >= start)
        Quad(device, p0, p1, {p1.x + padB.x, p1.y + padB.y}, {p0.x + padA.x, p0.y + padA.y}, ramp[0]);
    for (int i = 1; i <= n; ++i) {
        const int farEdge = overlap ? i + 1 : i;
        if (f + int64_t{i} * (1000 - 2 * f) / n >= start && f <= end)
            Quad(device, a(i - 1), b(i - 1), b(farEdge), a(farEdge), ramp[i - 1]);
    }
    if (1000 - f <= end) Quad(device, a(n), b(n), p2, p3, ramp[n - 1]);
    return 1;
}

int FountainRingPath(UdxDevice* device, UdxRealPoint* out, double radius, double width, double cx, double cy,
                     int level) {
    // The pieces of each quarter arc are counted on a copy of the circle held within 1800 inches
    // of the origin (halved while it reaches past them), whose arcs are whole world points.
    double r = radius;
    while (r > 1 && r + std::max(std::fabs(cx), std::fabs(cy)) >= kCoordinateLimit)
        r /= 2;
    const double sx = std::fabs(cx) + r < kCoordinateLimit ? cx : 0;
    const double sy = std::fabs(cy) + r < kCoordinateLimit ? cy : 0;
    const POINT quarter[4] = {
        {static_cast<LONG>(std::lround(sx + r)), static_cast<LONG>(std::lround(sy))},
        {static_cast<LONG>(std::lround(sx + r)), static_cast<LONG>(std::lround(sy + r * kArcControl))},
        {static_cast<LONG>(std::lround(sx + r * kArcControl)), static_cast<LONG>(std::lround(sy + r))},
        {static_cast<LONG>(std::lround(sx)), static_cast<LONG>(std::lround(sy + r))}};
    int pieces = std::clamp(BezierSegmentCount(device, quarter, level), 1, 32);
    if (r < radius) pieces = 32; // scaled down: counted on the smaller copy, so use the most
    const CubicWeights weights(pieces);
    int count = 0;
    auto circle = [&](double rr) {
        const double k = std::round(rr * kArcControl);
        // Four quarter arcs counter-clockwise from the positive x axis; each control point
        // lies along the tangent at its end.
        static const int units[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        for (int q = 0; q < 4; ++q) {
            const int ux = units[q][0], uy = units[q][1];
            const int ex = units[q + 1][0], ey = units[q + 1][1];
            const UdxRealPoint controls[4] = {{cx + rr * ux, cy + rr * uy},
                                              {cx + rr * ux - k * uy, cy + rr * uy + k * ux},
                                              {cx + rr * ex + k * ey, cy + rr * ey - k * ex},
                                              {cx + rr * ex, cy + rr * ey}};
            // Each arc's first point is the previous arc's last.
            count += CubicPoints(controls, weights, count == 0 || q == 0 ? 0 : 1, out + count);
        }
    };
    circle(radius);
    if (width < radius) circle(radius - width);
    out[count++] = out[0];
    return count;
}

int FountainDrawRadial(UdxDevice* device, const FillFountain* fountain, const WorldRect* bounds, int overlap,
                       int steps) {
    const Centre c = CentreOf(bounds, fountain);
    const double d = std::trunc(FarCorner(bounds, c));
    const int n = LimitSteps(device, StepsOf(fountain, steps), d);
    const double inner = std::clamp(d - std::trunc(2.0 * fountain->edgePad * d / 100), 0.0, d);
    std::unique_ptr<UdxRealPoint[]> buffer(new (std::nothrow) UdxRealPoint[kFountainRingPoints]);
    if (!buffer) return 0;
    Ramp ramp;
    if (!ramp.Make(fountain, n)) return 0;
    const double o = overlap ? DeviceWorldPixel(device) : 0;
    double previous = d;
    for (int i = 1; i <= n; ++i) {
        const double ringInner = inner - std::trunc(i * inner / n);
        const double outer = previous + o;
        previous = ringInner;
        const int count = FountainRingPath(device, buffer.get(), outer, outer - ringInner, c.x, c.y, 1);
        Paint(device, buffer.get(), count, ramp[i - 1]);
    }
    return 1;
}

int FountainDrawConical(UdxDevice* device, const WorldRect* bounds, const FillFountain* fountain, int steps) {
    const Centre c = CentreOf(bounds, fountain);
    const double r = std::trunc(FarCorner(bounds, c)) + 50;
    // A half turn of n - 1 wedges: no more than the pixels along the half circle.
    const int n = LimitSteps(device, StepsOf(fountain, steps), M_PI * r);
    Ramp ramp;
    if (!ramp.Make(fountain, n)) return 0;
    const double a = fountain->angle;
    if (n == 1) {
        // A single step has no wedge angle: the whole area takes colour 0.
        const UdxRealPoint box[5] = {{c.x - r, c.y - r},
                                     {c.x + r, c.y - r},
                                     {c.x + r, c.y + r},
                                     {c.x - r, c.y + r},
                                     {c.x - r, c.y - r}};
        Paint(device, box, 5, ramp[0]);
        return 1;
    }
    if (n == 2) {
        UdxRealPoint toward[5] = {
            {c.x, c.y - r}, {c.x + r, c.y - r}, {c.x + r, c.y + r}, {c.x, c.y + r}, {c.x, c.y - r}};
        UdxRealPoint away[5] = {
            {c.x - r, c.y - r}, {c.x, c.y - r}, {c.x, c.y + r}, {c.x - r, c.y + r}, {c.x - r, c.y - r}};
        TurnAll(toward, 5, a, c.x, c.y);
        TurnAll(away, 5, a, c.x, c.y);
        Paint(device, toward, 5, ramp[1]);
        Paint(device, away, 5, ramp[0]);
        return 1;
    }
    const double s = kHalfTurn / (n - 1);
    const double t = std::trunc(r * std::tan(s / 2 * kMicroDegree));
    const UdxRealPoint edge = {c.x + r, c.y + t};
    for (int k = 1; k <= n - 1; ++k) {
        // Angles as whole millionths of a degree, as the turns are given.
        const UdxRealPoint first = Turned(edge, std::trunc(a + (k - 1) * s), c.x, c.y);
        const double to = k == n - 1 ? a + kHalfTurn + 2 : std::trunc(a + k * s + 2);
        const UdxRealPoint second = Turned(edge, to, c.x, c.y);
        const UdxRealPoint wedge[4] = {{c.x, c.y}, first, second, {c.x, c.y}};
        Paint(device, wedge, 4, ramp[n - 1 - k]);
        UdxRealPoint mirror[4];
        for (int j = 0; j < 4; ++j)
            mirror[j] = {2 * c.x - wedge[j].x, 2 * c.y - wedge[j].y};
        Paint(device, mirror, 4, ramp[k]);
    }
    return 1;
}

int FountainDrawSquare(UdxDevice* device, const UdxRealPoint corners[4], const WorldRect* bounds,
                       const FillFountain* fountain, int overlap, int steps) {
    const Centre c = CentreOf(bounds, fountain);
    Box measure = BoxOf(corners, 4);
    const double objectLeft = std::min(bounds->left, bounds->right),
                 objectRight = std::max(bounds->left, bounds->right);
    const double objectBottom = std::min(bounds->bottom, bounds->top),
                 objectTop = std::max(bounds->bottom, bounds->top);
    measure.left = std::min(measure.left, objectLeft);
    measure.right = std::max(measure.right, objectRight);
    measure.bottom = std::min(measure.bottom, objectBottom);
    measure.top = std::max(measure.top, objectTop);
    double u = std::max(std::trunc((measure.right - measure.left) / 2) + std::fabs(c.shiftX),
                        std::trunc((measure.top - measure.bottom) / 2) + std::fabs(c.shiftY));
    // Turned about an offset centre, the outer square must still reach each of the object's
    // corners, farther off along the turned axes than the shifts alone.
    const UdxRealPoint objectCorners[4] = {{objectLeft, objectBottom},
                                           {objectRight, objectBottom},
                                           {objectRight, objectTop},
                                           {objectLeft, objectTop}};
    for (const UdxRealPoint& corner : objectCorners) {
        const UdxRealPoint turned = Turned(corner, -double(fountain->angle), c.x, c.y);
        u = std::max({u, std::ceil(std::fabs(turned.x - c.x)), std::ceil(std::fabs(turned.y - c.y))});
    }
    const int n = LimitSteps(device, StepsOf(fountain, steps), u);
    const double g = std::clamp(u - std::trunc(2.0 * fountain->edgePad * u / 100), 0.0, u);
    Ramp ramp;
    if (!ramp.Make(fountain, n)) return 0;
    const double o = overlap ? DeviceWorldPixel(device) : 0;
    double h = u;
    for (int i = 1; i <= n; ++i) {
        const double inner = g - std::trunc(i * g / n);
        auto square = [&](double half, UdxRealPoint* out) {
            out[0] = {c.x - half, c.y - half};
            out[1] = {c.x + half, c.y - half};
            out[2] = {c.x + half, c.y + half};
            out[3] = {c.x - half, c.y + half};
            out[4] = out[0];
        };
        UdxRealPoint ring[11];
        square(h + o, ring);
        int count = 5;
        if (i < n) {
            square(std::max(0.0, inner - o), ring + 5);
            count = 10;
        }
        ring[count++] = ring[0];
        TurnAll(ring, count, fountain->angle, c.x, c.y);
        if (Paint(device, ring, count, ramp[i - 1]) != kUdxOk) return 0;
        h = inner;
    }
    return 1;
}
