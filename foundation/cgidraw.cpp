// Device-context layer, drawing: lines and shapes clipped geometrically at the device limit,
// rectangles and pixels, pattern and bitmap transfers clipped together with their sources, and
// the process-wide scratch buffers that keep small shapes from allocating.
#include "cgi-private.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

using namespace cgi_detail;

namespace {

// Draws through a device context after mapping world coordinates to device units and holding the
// results within a limit. Lines and polygons are cut where their edges cross the limit, so the
// visible parts keep their slope. Transfers cut the destination and source rectangles together, so
// the scale between them is kept. Point arrays live in WorkBuffer objects laid over three shared
// scratch buffers that are created on first use. CgiMoveTo and CgiLineTo also share the context's
// stored position, which stays unclipped for the next line.
constexpr size_t kScratchBytes[3] = {4000, 4000, 2000};
void* g_scratch[3] = {nullptr, nullptr, nullptr};

// Scratch buffer `index` when the need fits, else a temporary block freed on leaving.
class WorkBuffer {
  public:
    // The index counts from 1. Two live objects with the same index would share memory, so each
    // function uses a different index for each of its arrays. With 8-byte points, buffer 1 serves
    // up to 500 points before the heap is used.
    WorkBuffer(int index, size_t need) {
        if (need <= kScratchBytes[index - 1]) {
            data_ = CgiGetScratch(index);
        } else {
            temporary_ = HeapAlloc(GetProcessHeap(), 0, need);
            data_ = temporary_;
        }
    }
    ~WorkBuffer() {
        // Only the temporary block is freed; a scratch buffer stays allocated for later calls.
        if (temporary_) HeapFree(GetProcessHeap(), 0, temporary_);
    }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    template <class T> T* as() const { return static_cast<T*>(data_); }
    explicit operator bool() const { return data_ != nullptr; }

  private:
    void* data_ = nullptr;
    void* temporary_ = nullptr;
};

bool Equal(const POINT& a, const POINT& b) {
    return a.x == b.x && a.y == b.y;
}

POINT Clamped(const POINT& p, int32_t limit) {
    return {ClampTo(p.x, limit), ClampTo(p.y, limit)};
}

// Maps and clips `count` (>= 2) world points with the given minimum, then hands them to GDI.
template <class Draw>
int DrawClipped(CgiContext* context, const POINT* points, int count, int minimum, Draw draw) {
    // Fewer than two points form no edge, so the call reports 0 without drawing.
    if (!context || !points || count < 2) return 0;
    WorkBuffer device(1, sizeof(POINT) * size_t(count));
    // Clipping can turn one edge into two new points, hence twice the room of the input.
    WorkBuffer clipped(2, 2 * sizeof(POINT) * size_t(count));
    if (!device || !clipped) return 0;
    CgiWorldToDevice(context, points, device.as<POINT>(), count);
    const int n = ClipPoints(DeviceLimit(context), device.as<POINT>(), clipped.as<POINT>(), count, minimum);
    return draw(clipped.as<POINT>(), n);
}

// --- rectangles of transfers ---------------------------------------------------------------

int Sign(int64_t v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// floor(v + 0.5), held far inside the 64-bit range so that span arithmetic cannot overflow;
// such values are saturated to 32 bits when they are stored anyway.
int64_t Round(double v) {
    // Positions and extents start as 32-bit values, so adding or subtracting a few amounts of at
    // most 1e12 stays far from the 64-bit limits.
    constexpr double kFar = 1e12;
    const double r = std::floor(v + 0.5);
    if (std::isnan(r)) return 0;
    if (r > kFar) return static_cast<int64_t>(kFar);
    if (r < -kFar) return -static_cast<int64_t>(kFar);
    return static_cast<int64_t>(r);
}

// One axis of a transfer rectangle: its start, its (signed) extent and the extent's sign.
struct Span {
    int64_t pos, len;
    // The sign is taken when the span is built and is not updated by the cuts. Comparing it with
    // the current extent shows when a cut has used the span up.
    int sign;
};

enum class Cut { kStartBelow, kStartAbove, kEndBelow, kEndAbove };

// One clipping step on `span` against [low, high]; `partner` moves along by the cut times
// `ratio` (divided by it when `divide`). False when the step flipped the span's extent.
bool Step(Cut cut, Span& span, Span* partner, double ratio, bool divide, int64_t low, int64_t high) {
    int64_t amount = 0;
    switch (cut) {
    // The start moves and the end stays. With low 0, a span at -10 of length 50 becomes 0 of
    // length 40; at ratio 2 its partner advances by 20 and shortens by 20.
    case Cut::kStartBelow:
        if (span.pos >= low) return true;
        amount = low - span.pos;
        span.pos = low;
        span.len -= amount;
        break;
    // For a mirrored span the start is the high side: with high 100, position 120 and length -50
    // become 100 and -30, and the end stays at 70.
    case Cut::kStartAbove:
        if (span.pos <= high) return true;
        amount = span.pos - high;
        span.pos = high;
        span.len += amount;
        break;
    // Here the start stays and only the extent changes: with low 0, position 30 and length -50 end
    // at -20, so the length becomes -30.
    case Cut::kEndBelow:
        if (span.pos + span.len >= low) return true;
        amount = low - (span.pos + span.len);
        span.len = low - span.pos;
        break;
    case Cut::kEndAbove:
        if (span.pos + span.len <= high) return true;
        amount = (span.pos + span.len) - high;
        span.len = high - span.pos;
        break;
    }
    if (partner) {
        // The ratio carries a sign. When span and partner run in opposite directions the moved
        // amount is negative, so the same additions and subtractions still shorten the partner
        // from the matching end.
        const int64_t moved = Round(divide ? double(amount) / ratio : double(amount) * ratio);
        switch (cut) {
        case Cut::kStartBelow:
            partner->pos += moved;
            partner->len -= moved;
            break;
        case Cut::kStartAbove:
            partner->pos -= moved;
            partner->len += moved;
            break;
        case Cut::kEndBelow:
            partner->len += moved;
            break;
        case Cut::kEndAbove:
            partner->len -= moved;
            break;
        }
    }
    // An extent of zero also fails, since its sign is 0. A span wholly above the range fails only
    // at its last step: with high 100, position 150 and length 50 first become 100 and 100, and
    // then the end cut leaves length 0.
    return Sign(span.len) == span.sign;
}

// The eight steps in their order: start below on x then y, start above, end below, end above.
bool ClipPair(Span& x, Span& y, Span* px, Span* py, double rx, double ry, bool divide, int64_t low,
              int64_t high) {
    for (Cut cut : {Cut::kStartBelow, Cut::kStartAbove, Cut::kEndBelow, Cut::kEndAbove}) {
        // A refusal leaves the spans partly cut, so callers must not store them after a false
        // result.
        if (!Step(cut, x, px, rx, divide, low, high)) return false;
        if (!Step(cut, y, py, ry, divide, low, high)) return false;
    }
    return true;
}

void Store(const Span& s, int32_t* pos, int32_t* len) {
    *pos = Saturate(s.pos);
    *len = Saturate(s.len);
}

} // namespace

// Returns null for an index outside 1 to 3 or when allocation fails; a failed allocation is tried
// again on the next call. The contents last only until the next use of the same index.
void* CgiGetScratch(int index) {
    if (index < 1 || index > 3) return nullptr;
    void*& buffer = g_scratch[index - 1];
    if (!buffer) buffer = HeapAlloc(GetProcessHeap(), 0, kScratchBytes[index - 1]);
    return buffer;
}

// --- clipping ------------------------------------------------------------------------------

namespace cgi_detail {

// Moves the end p along the line towards a until it meets the limit. A nonzero ox or oy is the
// coordinate of the border that p lies beyond. With limit 100, a at (0, 0) and p at (400, 200),
// the y cut gives (200, 100) and the x cut then gives (100, 50).
POINT ClipEdge(int32_t limit, int32_t ax, int32_t ay, int32_t px, int32_t py, int32_t ox, int32_t oy) {
    int64_t x = px, y = py;
    int32_t edge = ox;
    if (oy != 0 && py != ay) {
        const double t = double(int64_t(oy) - ay) / double(int64_t(py) - ay);
        // A value outside 0 to 1 means the border is not crossed between a and p, as when both lie
        // beyond it. The point is then left for the clamp at the end.
        if (t >= 0.0 && t <= 1.0) {
            x = ax + static_cast<int64_t>(double(int64_t(px) - ax) * t);
            y = oy;
            // The cut in y has moved x, so the x border is decided afresh. With limit 100, a line
            // from (0, 0) to (120, 200) arrives at x = 60 and needs no second cut.
            edge = OverLimit(Saturate(x), limit);
        }
    }
    if (edge != 0 && x != ax) {
        const double t = double(int64_t(edge) - ax) / double(x - ax);
        if (t >= 0.0 && t <= 1.0) {
            y = ay + static_cast<int64_t>(double(y - ay) * t);
            x = edge;
        }
    }
    return {ClampTo(Saturate(x), limit), ClampTo(Saturate(y), limit)};
}

// The output needs room for two points per input point, and for at least the minimum. A count of
// zero or less returns 0 without padding.
int ClipPoints(int32_t limit, const POINT* points, POINT* out, int count, int minimum) {
    if (count <= 0) return 0;
    int n = 0;
    auto append = [&](const POINT& p) {
        // Neighbouring edges share an end, so this test keeps a common point from being written
        // twice.
        if (n > 0 && Equal(out[n - 1], p)) return;
        out[n++] = p;
    };
    if (count == 1) append(Clamped(points[0], limit));
    // Inside the limit every edge keeps its ends: the points themselves, repeats dropped.
    const bool inside =
        std::none_of(points, points + count, [limit](const POINT& p) { return Outside(p, limit); });
    for (int k = 0; inside && count > 1 && k < count; ++k)
        append(points[k]);
    for (int k = 1; !inside && k < count; ++k) {
        // Each edge is cut from its original ends, not from points already clipped, which keeps
        // its slope. With limit 100, the points (0, 0), (200, 0), (0, 50) give (0, 0), (100, 0),
        // (100, 25), (0, 50): the path leaves and re-enters at different places.
        const POINT r = points[k - 1], q = points[k];
        const POINT a = Outside(r, limit) ? ClipEdge(limit, q.x, q.y, r.x, r.y, OverLimit(r.x, limit),
                                                     OverLimit(r.y, limit))
                                          : r;
        const POINT b = Outside(q, limit) ? ClipEdge(limit, r.x, r.y, q.x, q.y, OverLimit(q.x, limit),
                                                     OverLimit(q.y, limit))
                                          : q;
        append(a);
        append(b);
    }
    // Repeats the last point until the shape has the points its caller asks for, so a polygon
    // reduced to two points still has three. At least one point has been written by now.
    while (n < minimum) {
        out[n] = out[n - 1];
        ++n;
    }
    return n;
}

} // namespace cgi_detail

int CgiClipEdge(const CgiContext* context, int32_t ax, int32_t ay, int32_t px, int32_t py, POINT* out,
                int32_t ox, int32_t oy) {
    *out = ClipEdge(DeviceLimit(context), ax, ay, px, py, ox, oy);
    return 1;
}

int CgiClipPoints(const CgiContext* context, const POINT* points, POINT* out, int count, int minimum) {
    return ClipPoints(DeviceLimit(context), points, out, count, minimum);
}

int CgiClampBltRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (*width == 0 || *height == 0) return 0;
    // The cuts work on local copies, so a refused rectangle leaves the caller's four values
    // unchanged.
    Span sx{*x, *width, Sign(*width)}, sy{*y, *height, Sign(*height)};
    if (!ClipPair(sx, sy, nullptr, nullptr, 0, 0, false, -kCgiBltLimit, kCgiBltLimit)) return 0;
    Store(sx, x, width);
    Store(sy, y, height);
    return 1;
}

int CgiClipBltRects(int32_t* sx, int32_t* sy, int32_t* sw, int32_t* sh, int32_t* dx, int32_t* dy, int32_t* dw,
                    int32_t* dh) {
    return CgiClipBltRectsRange(sx, sy, sw, sh, dx, dy, dw, dh, -kCgiBltLimit, kCgiBltLimit);
}

int CgiClipBltRectsRange(int32_t* sx, int32_t* sy, int32_t* sw, int32_t* sh, int32_t* dx, int32_t* dy,
                         int32_t* dw, int32_t* dh, int32_t low, int32_t high) {
    // A zero extent on either side has nothing to transfer and no ratio.
    if (*sw == 0 || *sh == 0 || *dw == 0 || *dh == 0) return 0;
    Span srcX{*sx, *sw, Sign(*sw)}, srcY{*sy, *sh, Sign(*sh)};
    Span dstX{*dx, *dw, Sign(*dw)}, dstY{*dy, *dh, Sign(*dh)};

    // Source units per destination unit: for a source 100 wide and a destination 200 wide the
    // ratio is 0.5, so cutting 40 from the destination takes 20 from the source.
    double rx = double(srcX.len) / double(dstX.len), ry = double(srcY.len) / double(dstY.len);
    if (!ClipPair(dstX, dstY, &srcX, &srcY, rx, ry, false, low, high)) return 0;
    // The destination's cuts may have used up the source.
    if (Sign(srcX.len) != srcX.sign || Sign(srcY.len) != srcY.sign) return 0;

    // The first pass rounded the source cuts, so the ratio is taken again from the current
    // extents. Dividing by it turns source cuts into destination units; at 0.5, a cut of 20 takes
    // 40. The sign checks above keep these extents from being zero.
    rx = double(srcX.len) / double(dstX.len);
    ry = double(srcY.len) / double(dstY.len);
    if (!ClipPair(srcX, srcY, &dstX, &dstY, rx, ry, true, low, high)) return 0;

    Store(srcX, sx, sw);
    Store(srcY, sy, sh);
    Store(dstX, dx, dw);
    Store(dstY, dy, dh);
    return 1;
}

// --- lines and shapes ----------------------------------------------------------------------

int CgiMoveTo(CgiContext* context, int32_t x, int32_t y, POINT* previous) {
    const POINT device = ToDevice(context, x, y);
    // The true device point is remembered even when it lies beyond the limit, so the next line
    // keeps its real direction. GDI receives only the clamped point.
    context->position = device;
    const POINT at = Clamped(device, DeviceLimit(context));
    POINT old = {0, 0};
    const BOOL result = MoveToEx(context->dc, at.x, at.y, previous ? &old : nullptr);
    // The old point comes from GDI, so a previous position beyond the limit is reported as
    // clamped.
    if (previous) CgiDeviceToWorld(context, &old, previous, 1);
    return result;
}

int CgiLineTo(CgiContext* context, int32_t x, int32_t y) {
    const int32_t limit = DeviceLimit(context);
    const POINT target = ToDevice(context, x, y);
    const POINT current = context->position;

    POINT end = target;
    if (Outside(target, limit))
        end = ClipEdge(limit, current.x, current.y, target.x, target.y, OverLimit(target.x, limit),
                       OverLimit(target.y, limit));
    end = Clamped(end, limit);
    // The start is clipped towards the new target, which can differ from the point where the
    // previous line ended. With both border arguments zero, ClipEdge returns the point as it is.
    const POINT start = ClipEdge(limit, target.x, target.y, current.x, current.y, OverLimit(current.x, limit),
                                 OverLimit(current.y, limit));

    context->position = target;
    // GDI's own position may be the clipped end of an earlier line, so it must be set to this
    // line's start before LineTo draws.
    MoveToEx(context->dc, start.x, start.y, nullptr);
    return LineTo(context->dc, end.x, end.y);
}

int CgiPolyline(CgiContext* context, const POINT* points, int count) {
    return DrawClipped(context, points, count, 2,
                       [&](const POINT* p, int n) { return Polyline(context->dc, p, n); });
}

int CgiPolygon(CgiContext* context, const POINT* points, int count) {
    return DrawClipped(context, points, count, 3,
                       [&](const POINT* p, int n) { return Polygon(context->dc, p, n); });
}

int CgiPolyPolygon(CgiContext* context, const POINT* points, const int* counts, int polygons) {
    if (!context || !points || !counts || polygons <= 0) return 0;
    size_t total = 0;
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 0) return 0;
        total += size_t(counts[i]);
    }
    // The total is passed on as an int below, so larger sums are refused first.
    if (total > size_t(INT32_MAX)) return 0;
    WorkBuffer device(1, sizeof(POINT) * total);
    WorkBuffer clipped(2, 2 * sizeof(POINT) * total);
    WorkBuffer sizes(3, sizeof(INT) * size_t(polygons));
    if (!device || !clipped || !sizes) return 0;
    CgiWorldToDevice(context, points, device.as<POINT>(), static_cast<int>(total));

    const int32_t limit = DeviceLimit(context);
    size_t in = 0, out = 0;
    int kept = 0;
    for (int i = 0; i < polygons; ++i) {
        // Polygons with fewer than two points are dropped, but the input index still moves past
        // their points. From two points on, the doubled room also covers the padding to three.
        if (counts[i] >= 2) {
            const int n = ClipPoints(limit, device.as<POINT>() + in, clipped.as<POINT>() + out, counts[i], 3);
            sizes.as<INT>()[kept++] = n;
            out += size_t(n);
        }
        in += size_t(counts[i]);
    }
    if (kept == 0) return 0;
    return PolyPolygon(context->dc, clipped.as<POINT>(), sizes.as<INT>(), kept);
}

// On success the result points into a global block that is left locked. The receiver owns it and
// must unlock and free it, and can get the handle with GlobalHandle.
POINT* CgiMakeDevicePolygon(CgiContext* context, const POINT* points, int* count) {
    const int n = count ? *count : 0;
    // Cleared before anything can fail, so a null result comes with a count of zero.
    if (count) *count = 0;
    if (!context || !points || n <= 0) return nullptr;
    // Tested on the world points, because clipping can move the first and last points to different
    // places on the border; such an outline is closed again at the end.
    const bool closed = n > 2 && Equal(points[0], points[n - 1]);

    WorkBuffer device(1, sizeof(POINT) * size_t(n));
    if (!device) return nullptr;
    CgiWorldToDevice(context, points, device.as<POINT>(), n);
    // Sixteen bytes hold two points per input point, and the extra unit leaves room for the
    // closing point or the second point of a dot.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (size_t(n) + 1) * 16);
    if (!block) return nullptr;
    auto* out = static_cast<POINT*>(GlobalLock(block));
    if (!out) {
        GlobalFree(block);
        return nullptr;
    }

    int k = ClipPoints(DeviceLimit(context), device.as<POINT>(), out, n, 1);
    if (k == 1) {
        out[1] = {out[0].x + 1, out[0].y}; // clamped, so x + 1 cannot overflow
        k = 2;
    }
    if (closed && k >= 2 && !Equal(out[k - 1], out[0])) out[k++] = out[0];
    *count = k;
    return out;
}

// --- rectangles and pixels -----------------------------------------------------------------

int CgiFillRect(CgiContext* context, const WorldRect* rect, HBRUSH brush) {
    RECT device;
    CgiWorldToDeviceRect(context, rect, &device);
    return FillRect(context->dc, &device, brush);
}

int CgiInvertRect(CgiContext* context, const WorldRect* rect) {
    RECT device;
    CgiWorldToDeviceRect(context, rect, &device);
    return InvertRect(context->dc, &device);
}

COLORREF CgiSetPixel(CgiContext* context, int32_t x, int32_t y, COLORREF color) {
    const POINT at = Clamped(ToDevice(context, x, y), DeviceLimit(context));
    return SetPixel(context->dc, at.x, at.y, color);
}

int CgiPatBlt(CgiContext* context, int32_t x, int32_t y, int32_t width, int32_t height, DWORD rop) {
    POINT at = ToDevice(context, x, y);
    int32_t w = CgiWorldToDeviceDX(context, width), h = CgiWorldToDeviceDY(context, height);
    // The mapped values are cut in place; a zero extent or a rectangle wholly outside the range
    // draws nothing and returns 0.
    if (!CgiClampBltRect(&at.x, &at.y, &w, &h)) return 0;
    return PatBlt(context->dc, at.x, at.y, w, h, rop);
}

// --- bitmap transfers ----------------------------------------------------------------------

int CgiBitBlt(CgiContext* dest, int32_t x, int32_t y, int32_t width, int32_t height, CgiContext* source,
              int32_t sx, int32_t sy, DWORD rop) {
    POINT d = ToDevice(dest, x, y);
    int32_t dw = CgiWorldToDeviceDX(dest, width), dh = CgiWorldToDeviceDY(dest, height);
    // Without a source context there is no mapping to apply, so the source coordinates pass
    // through as given and GDI receives a null source.
    POINT s = source ? ToDevice(source, sx, sy) : POINT{sx, sy};
    // A plain copy has no scaling, so the source takes the destination's device extent. The ratio
    // is then 1 and every cut moves both rectangles by the same amount.
    int32_t sw = dw, sh = dh;
    if (!CgiClipBltRects(&s.x, &s.y, &sw, &sh, &d.x, &d.y, &dw, &dh)) return 0;
    return BitBlt(dest->dc, d.x, d.y, dw, dh, source ? source->dc : nullptr, s.x, s.y, rop);
}

int CgiStretchBlt(CgiContext* dest, int32_t x, int32_t y, int32_t width, int32_t height, CgiContext* source,
                  int32_t sx, int32_t sy, int32_t sw, int32_t sh, DWORD rop) {
    return CgiStretchBltRange(dest, x, y, width, height, source, sx, sy, sw, sh, rop, -kCgiBltLimit,
                              kCgiBltLimit);
}

int CgiStretchBltRange(CgiContext* dest, int32_t x, int32_t y, int32_t width, int32_t height,
                       CgiContext* source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, DWORD rop,
                       int32_t low, int32_t high) {
    POINT d = ToDevice(dest, x, y);
    int32_t dw = CgiWorldToDeviceDX(dest, width), dh = CgiWorldToDeviceDY(dest, height);
    POINT s = source ? ToDevice(source, sx, sy) : POINT{sx, sy};
    // The source extent is mapped by its own context, so the two contexts may use different
    // scales; the clipping derives the ratio from the mapped extents.
    int32_t w = source ? CgiWorldToDeviceDX(source, sw) : sw;
    int32_t h = source ? CgiWorldToDeviceDY(source, sh) : sh;
    if (!CgiClipBltRectsRange(&s.x, &s.y, &w, &h, &d.x, &d.y, &dw, &dh, low, high)) return 0;
    return StretchBlt(dest->dc, d.x, d.y, dw, dh, source ? source->dc : nullptr, s.x, s.y, w, h, rop);
}

int CgiStretchDIBits(CgiContext* context, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sx,
                     int32_t sy, int32_t sw, int32_t sh, const void* bits, const BITMAPINFO* info, UINT usage,
                     DWORD rop) {
    POINT d = ToDevice(context, x, y);
    int32_t dw = CgiWorldToDeviceDX(context, width), dh = CgiWorldToDeviceDY(context, height);
    // The source rectangle is in pixels of the bitmap, so it is clipped without being mapped
    // first.
    if (!CgiClipBltRects(&sx, &sy, &sw, &sh, &d.x, &d.y, &dw, &dh)) return 0;
    return StretchDIBits(context->dc, d.x, d.y, dw, dh, sx, sy, sw, sh, bits, info, usage, rop);
}
