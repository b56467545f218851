// The four band painters of fountain fills and their shared measures.
#include "fountband.h"

#include "clrinks.h"
#include "udxpath.h"
#include "walctl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int32_t kHalfTurn = 180000000;
constexpr int64_t kCoordinateLimit = 457200000; // 1800 inches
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
        copy->steps = static_cast<int16_t>(steps);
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

struct Centre {
    int32_t x, y;
    int32_t shiftX, shiftY; // from the bounds' centre
};

Centre CentreOf(const WorldRect* b, const FillFountain* f) {
    const int64_t midX = (static_cast<int64_t>(b->left) + b->right) / 2;
    const int64_t midY = (static_cast<int64_t>(b->top) + b->bottom) / 2;
    const int64_t dx = (static_cast<int64_t>(b->right) - b->left) * f->centreX / 100;
    const int64_t dy = (static_cast<int64_t>(b->top) - b->bottom) * f->centreY / 100;
    return {static_cast<int32_t>(midX + dx), static_cast<int32_t>(midY + dy), static_cast<int32_t>(dx),
            static_cast<int32_t>(dy)};
}

// Distance from the centre to the bounds' farthest corner.
double FarCorner(const WorldRect* b, const Centre& c) {
    const double halfW = std::fabs(static_cast<double>(b->right) - b->left) / 2 + std::abs(c.shiftX);
    const double halfH = std::fabs(static_cast<double>(b->top) - b->bottom) / 2 + std::abs(c.shiftY);
    return std::hypot(halfW, halfH);
}

void RotateAbout(POINT* points, int count, int32_t angle, int32_t cx, int32_t cy) {
    TransfoMatrix m;
    TransfoIdentity(&m);
    TransfoRotateAbout(&m, angle, cx, cy);
    TransfoApply(points, &m, count);
}

void BoxOf(const POINT* points, int count, WorldRect* box) {
    PathBounds(points, count, box);
}

POINT Along(POINT origin, POINT pad, POINT length, int64_t i, int64_t n) {
    return {static_cast<LONG>(origin.x + pad.x + length.x * i / n),
            static_cast<LONG>(origin.y + pad.y + length.y * i / n)};
}

int Quad(UdxDevice* device, POINT a, POINT b, POINT c, POINT d, const ColorRecord* colour) {
    POINT q[5] = {a, b, c, d, a};
    return device->FillPolygonSolid(q, 5, colour);
}

} // namespace

int32_t DeviceWorldPixel(UdxDevice* device) {
    DevicePoint in[2] = {{0, 0}, {1, 1}};
    WorldPoint out[2] = {};
    device->DeviceToWorld(2, in, out);
    return std::max(std::abs(out[1].x - out[0].x), std::abs(out[1].y - out[0].y));
}

int FountainLinearBox(const FillFountain* fountain, const POINT* points, int count, const WorldRect* bounds,
                      POINT corners[4], int* start, int* end) {
    const int32_t cx = static_cast<int32_t>((static_cast<int64_t>(bounds->left) + bounds->right) / 2);
    const int32_t cy = static_cast<int32_t>((static_cast<int64_t>(bounds->top) + bounds->bottom) / 2);
    POINT box[4] = {{bounds->left, bounds->bottom},
                    {bounds->left, bounds->top},
                    {bounds->right, bounds->top},
                    {bounds->right, bounds->bottom}};
    RotateAbout(box, 4, -fountain->angle, cx, cy);
    WorldRect outer;
    BoxOf(box, 4, &outer);
    outer.left -= 10;
    outer.right += 10;
    WorldRect band = outer;
    *start = 0;
    *end = 1000;
    const bool linear = fountain->type == kFountainLinear;
    if (linear) {
        WorldRect path;
        if (points && count > 0) {
            std::unique_ptr<POINT[]> turned(new POINT[count]);
            std::copy(points, points + count, turned.get());
            RotateAbout(turned.get(), count, -fountain->angle, cx, cy);
            BoxOf(turned.get(), count, &path);
        } else {
            BoxOf(box, 4, &path);
        }
        path.left -= 10;
        path.right += 10;
        const double width = std::max<double>(1.0, static_cast<double>(outer.right) - outer.left);
        *start = std::clamp(static_cast<int>((path.left - static_cast<double>(outer.left)) / width * 1000), 0,
                            1000);
        *end = std::clamp(static_cast<int>((path.right - static_cast<double>(outer.left)) / width * 1000) + 1,
                          1, 1000);
        band.top = path.top;
        band.bottom = path.bottom;
    }
    corners[0] = {band.left, band.bottom};
    corners[1] = {band.left, band.top};
    corners[2] = {band.right, band.top};
    corners[3] = {band.right, band.bottom};
    if (linear) RotateAbout(corners, 4, fountain->angle, cx, cy);
    return 1;
}

int FountainDrawLinear(UdxDevice* device, const POINT corners[4], int start, int end,
                       const FillFountain* fountain, int steps, int overlap) {
    const int n = StepsOf(fountain, steps);
    Ramp ramp;
    if (!ramp.Make(fountain, n)) return 0;
    const int64_t f = fountain->edgePad < 1 ? 0 : std::min<int64_t>(1000, 10 * fountain->edgePad);
    const POINT p0 = corners[0], p1 = corners[1], p2 = corners[2], p3 = corners[3];
    const POINT va = {p3.x - p0.x, p3.y - p0.y}, vb = {p2.x - p1.x, p2.y - p1.y};
    const POINT padA = {static_cast<LONG>(va.x * f / 1000), static_cast<LONG>(va.y * f / 1000)};
    const POINT padB = {static_cast<LONG>(vb.x * f / 1000), static_cast<LONG>(vb.y * f / 1000)};
    const POINT lenA = {va.x - 2 * padA.x, va.y - 2 * padA.y};
    const POINT lenB = {vb.x - 2 * padB.x, vb.y - 2 * padB.y};
    auto a = [&](int i) { return Along(p0, padA, lenA, i, n); };
    auto b = [&](int i) { return Along(p1, padB, lenB, i, n); };
    if (f >= start)
        Quad(device, p0, p1, {p1.x + padB.x, p1.y + padB.y}, {p0.x + padA.x, p0.y + padA.y}, ramp[0]);
    for (int i = 1; i <= n; ++i) {
        const int farEdge = overlap ? i + 1 : i;
        if (f + static_cast<int64_t>(i) * (1000 - 2 * f) / n >= start && f <= end)
            Quad(device, a(i - 1), b(i - 1), b(farEdge), a(farEdge), ramp[i - 1]);
    }
    if (1000 - f <= end) Quad(device, a(n), b(n), p2, p3, ramp[n - 1]);
    return 1;
}

int FountainRingPath(UdxDevice* device, POINT* out, int32_t radius, int32_t width, int32_t cx, int32_t cy,
                     int level) {
    int64_t r = radius, w = width;
    int64_t scale = 1;
    while (r > 1 && (r + std::abs(static_cast<int64_t>(cx)) >= kCoordinateLimit ||
                     r + std::abs(static_cast<int64_t>(cy)) >= kCoordinateLimit)) {
        r /= 2;
        w /= 2;
        scale *= 2;
    }
    int count = 0;
    auto circle = [&](int64_t rr) {
        const int64_t k = static_cast<int64_t>(std::llround(rr * kArcControl));
        // Four quarter arcs counter-clockwise from the positive x axis; each control point
        // lies along the tangent at its end.
        static const int units[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        for (int q = 0; q < 4; ++q) {
            const int sx = units[q][0], sy = units[q][1];
            const int ex = units[q + 1][0], ey = units[q + 1][1];
            auto at = [&](int64_t x, int64_t y) {
                return POINT{static_cast<LONG>(cx + x), static_cast<LONG>(cy + y)};
            };
            POINT controls[4] = {at(rr * sx, rr * sy), at(rr * sx - k * sy, rr * sy + k * sx),
                                 at(rr * ex + k * ey, rr * ey - k * ex), at(rr * ex, rr * ey)};
            POINT piece[33];
            const int pieces =
                PathBezierSubdivide(controls, BezierSegmentCount(device, controls, level), piece);
            // Each arc's first point is the previous arc's last.
            for (int j = count == 0 || q == 0 ? 0 : 1; j <= pieces; ++j)
                out[count++] = piece[j];
        }
    };
    circle(r);
    if (w < r) circle(r - w);
    out[count++] = out[0];
    if (scale > 1) {
        for (int i = 0; i < count; ++i) {
            const int64_t x = cx + (out[i].x - static_cast<int64_t>(cx)) * scale;
            const int64_t y = cy + (out[i].y - static_cast<int64_t>(cy)) * scale;
            out[i].x = static_cast<LONG>(std::clamp(x, -kCoordinateLimit, kCoordinateLimit));
            out[i].y = static_cast<LONG>(std::clamp(y, -kCoordinateLimit, kCoordinateLimit));
        }
    }
    return count;
}

int FountainDrawRadial(UdxDevice* device, const FillFountain* fountain, const WorldRect* bounds, int overlap,
                       int steps) {
    const int n = StepsOf(fountain, steps);
    const Centre c = CentreOf(bounds, fountain);
    const int64_t d = static_cast<int64_t>(FarCorner(bounds, c));
    const int64_t inner = std::clamp<int64_t>(d - 2 * fountain->edgePad * d / 100, 0, d);
    std::unique_ptr<POINT[]> buffer(new (std::nothrow) POINT[kFountainRingPoints]);
    if (!buffer) return 0;
    Ramp ramp;
    if (!ramp.Make(fountain, n)) return 0;
    const int32_t o = overlap ? DeviceWorldPixel(device) : 0;
    int64_t previous = d;
    for (int i = 1; i <= n; ++i) {
        const int64_t ringInner = inner - i * inner / n;
        const int64_t outer = previous + o;
        previous = ringInner;
        const int count = FountainRingPath(device, buffer.get(), static_cast<int32_t>(outer),
                                           static_cast<int32_t>(outer - ringInner), c.x, c.y, 1);
        device->FillPolygonSolid(buffer.get(), count, ramp[i - 1]);
    }
    return 1;
}

int FountainDrawConical(UdxDevice* device, const WorldRect* bounds, const FillFountain* fountain, int steps) {
    const int n = StepsOf(fountain, steps);
    const Centre c = CentreOf(bounds, fountain);
    const int32_t r = static_cast<int32_t>(FarCorner(bounds, c)) + 50;
    Ramp ramp;
    if (!ramp.Make(fountain, n)) return 0;
    const int32_t a = fountain->angle;
    if (n == 1) {
        // A single step has no wedge angle: the whole area takes colour 0.
        POINT box[5] = {{c.x - r, c.y - r},
                        {c.x + r, c.y - r},
                        {c.x + r, c.y + r},
                        {c.x - r, c.y + r},
                        {c.x - r, c.y - r}};
        device->FillPolygonSolid(box, 5, ramp[0]);
        return 1;
    }
    if (n == 2) {
        POINT toward[5] = {
            {c.x, c.y - r}, {c.x + r, c.y - r}, {c.x + r, c.y + r}, {c.x, c.y + r}, {c.x, c.y - r}};
        POINT away[5] = {
            {c.x - r, c.y - r}, {c.x, c.y - r}, {c.x, c.y + r}, {c.x - r, c.y + r}, {c.x - r, c.y - r}};
        RotateAbout(toward, 5, a, c.x, c.y);
        RotateAbout(away, 5, a, c.x, c.y);
        device->FillPolygonSolid(toward, 5, ramp[1]);
        device->FillPolygonSolid(away, 5, ramp[0]);
        return 1;
    }
    const double s = static_cast<double>(kHalfTurn) / (n - 1);
    const double halfRadians = s / 2 / 1e6 * M_PI / 180;
    const int32_t t = static_cast<int32_t>(r * std::tan(halfRadians));
    for (int k = 1; k <= n - 1; ++k) {
        POINT first = {c.x + r, c.y + t}, second = first;
        RotateAbout(&first, 1, static_cast<int32_t>(a + (k - 1) * s), c.x, c.y);
        const double to = k == n - 1 ? static_cast<double>(a) + kHalfTurn + 2 : a + k * s + 2;
        RotateAbout(&second, 1, static_cast<int32_t>(to), c.x, c.y);
        POINT wedge[4] = {{c.x, c.y}, first, second, {c.x, c.y}};
        device->FillPolygonSolid(wedge, 4, ramp[n - 1 - k]);
        POINT mirror[4];
        for (int j = 0; j < 4; ++j)
            mirror[j] = {2 * c.x - wedge[j].x, 2 * c.y - wedge[j].y};
        device->FillPolygonSolid(mirror, 4, ramp[k]);
    }
    return 1;
}

int FountainDrawSquare(UdxDevice* device, const POINT corners[4], const WorldRect* bounds,
                       const FillFountain* fountain, int overlap, int steps) {
    const int n = StepsOf(fountain, steps);
    const Centre c = CentreOf(bounds, fountain);
    WorldRect measure;
    BoxOf(corners, 4, &measure);
    WorldRect object = *bounds;
    if (object.left > object.right) std::swap(object.left, object.right);
    if (object.bottom > object.top) std::swap(object.bottom, object.top);
    measure.left = std::min(measure.left, object.left);
    measure.right = std::max(measure.right, object.right);
    measure.bottom = std::min(measure.bottom, object.bottom);
    measure.top = std::max(measure.top, object.top);
    const int64_t u = std::max((static_cast<int64_t>(measure.right) - measure.left) / 2 + std::abs(c.shiftX),
                               (static_cast<int64_t>(measure.top) - measure.bottom) / 2 + std::abs(c.shiftY));
    const int64_t g = std::clamp<int64_t>(u - 2 * fountain->edgePad * u / 100, 0, u);
    Ramp ramp;
    if (!ramp.Make(fountain, n)) return 0;
    const int64_t o = overlap ? DeviceWorldPixel(device) : 0;
    int64_t h = u;
    for (int i = 1; i <= n; ++i) {
        const int64_t inner = g - i * g / n;
        auto square = [&](int64_t half, POINT* out) {
            const LONG l = static_cast<LONG>(c.x - half), rr = static_cast<LONG>(c.x + half);
            const LONG b = static_cast<LONG>(c.y - half), tt = static_cast<LONG>(c.y + half);
            out[0] = {l, b};
            out[1] = {rr, b};
            out[2] = {rr, tt};
            out[3] = {l, tt};
            out[4] = {l, b};
        };
        POINT ring[11];
        square(h + o, ring);
        int count = 5;
        if (i < n) {
            square(std::max<int64_t>(0, inner - o), ring + 5);
            count = 10;
        }
        ring[count++] = ring[0];
        RotateAbout(ring, count, fountain->angle, c.x, c.y);
        if (device->FillPolygonSolid(ring, count, ramp[i - 1]) != kUdxOk) return 0;
        h = inner;
    }
    return 1;
}
