// World rectangles with their empty value, point differences and Bezier subdivision.
// Rectangle arithmetic wraps like the 32-bit words it works on; callers keep coordinates far
// from the ends of the range.
#include "worldrect.h"

#include "win32/kernel.h"

namespace {

bool IsEmpty(const WorldRect& r) {
    return !(r.left < r.right && r.bottom < r.top);
}

int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Process-heap array that frees itself; the heap honours injected allocation failures.
class HeapDoubles {
  public:
    explicit HeapDoubles(size_t count)
        : data_(static_cast<double*>(HeapAlloc(GetProcessHeap(), 0, count * sizeof(double)))) {}
    ~HeapDoubles() {
        if (data_) HeapFree(GetProcessHeap(), 0, data_);
    }
    HeapDoubles(const HeapDoubles&) = delete;
    HeapDoubles& operator=(const HeapDoubles&) = delete;
    double* get() const { return data_; }

  private:
    double* data_;
};

// Splits every one of `pieces` cubic pieces held in v[0 .. 3 * pieces] at its middle, in place.
// Working from the last piece down, no piece is overwritten before it has been read.
void HalveAll(double* v, int pieces) {
    for (int j = pieces - 1; j >= 0; --j) {
        const double p0 = v[3 * j], p1 = v[3 * j + 1], p2 = v[3 * j + 2], p3 = v[3 * j + 3];
        const double p01 = (p0 + p1) * 0.5, p12 = (p1 + p2) * 0.5, p23 = (p2 + p3) * 0.5;
        const double p012 = (p01 + p12) * 0.5, p123 = (p12 + p23) * 0.5;
        const double mid = (p012 + p123) * 0.5;
        double* out = v + 6 * j;
        out[0] = p0;
        out[1] = p01;
        out[2] = p012;
        out[3] = mid;
        out[4] = p123;
        out[5] = p23;
        out[6] = p3;
    }
}

} // namespace

void WorldRectSet(WorldRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    *rect = {left, top, right, bottom};
}

WorldRect* WorldRectSetEmpty(WorldRect* rect) {
    *rect = {1, -1, -1, 1};
    return rect;
}

void WorldRectOffset(WorldRect* rect, int32_t dx, int32_t dy) {
    rect->left = Add(rect->left, dx);
    rect->right = Add(rect->right, dx);
    rect->top = Add(rect->top, dy);
    rect->bottom = Add(rect->bottom, dy);
}

int WorldRectUnion(WorldRect* rect, const WorldRect* other) {
    if (IsEmpty(*rect)) {
        *rect = *other;
        return IsEmpty(*rect) ? 0 : 1;
    }
    if (IsEmpty(*other)) return 1;
    if (other->left < rect->left) rect->left = other->left;
    if (other->right > rect->right) rect->right = other->right;
    if (other->top > rect->top) rect->top = other->top;
    if (other->bottom < rect->bottom) rect->bottom = other->bottom;
    return 1;
}

int WorldRectIntersect(WorldRect* rect, const WorldRect* other) {
    if (other->left > rect->left) rect->left = other->left;
    if (other->right < rect->right) rect->right = other->right;
    if (other->top < rect->top) rect->top = other->top;
    if (other->bottom > rect->bottom) rect->bottom = other->bottom;
    return IsEmpty(*rect) ? 0 : 1;
}

WorldRect* RectSwapTopBottom(WorldRect* rect) {
    int32_t top = rect->top;
    rect->top = rect->bottom;
    rect->bottom = top;
    return rect;
}

RECT* RectSwapTopBottom(RECT* rect) {
    LONG top = rect->top;
    rect->top = rect->bottom;
    rect->bottom = top;
    return rect;
}

void PointSubtract(int32_t x1, int32_t y1, int32_t x2, int32_t y2, POINT* out) {
    out->x = static_cast<int32_t>(static_cast<uint32_t>(x1) - static_cast<uint32_t>(x2));
    out->y = static_cast<int32_t>(static_cast<uint32_t>(y1) - static_cast<uint32_t>(y2));
}

int BezierSubdivide(const POINT controls[4], POINT* out, int pieces) {
    if (pieces < 0) return 0;
    if (pieces == 0) {
        out[0] = controls[0];
        return 0;
    }
    int n = 1;
    while (n <= pieces / 2)
        n *= 2;

    const size_t places = 3 * static_cast<size_t>(n) + 1;
    HeapDoubles xs(places);
    if (!xs.get()) return -1;
    HeapDoubles ys(places);
    if (!ys.get()) return -1;
    double* x = xs.get();
    double* y = ys.get();
    for (int i = 0; i < 4; ++i) {
        x[i] = controls[i].x;
        y[i] = controls[i].y;
    }
    for (int have = 1; have < n; have *= 2) {
        HalveAll(x, have);
        HalveAll(y, have);
    }
    // Truncation toward zero; every value lies between control coordinates, so it fits.
    for (int i = 0; i <= n; ++i) {
        out[i].x = static_cast<int32_t>(x[3 * i]);
        out[i].y = static_cast<int32_t>(y[3 * i]);
    }
    return n;
}
