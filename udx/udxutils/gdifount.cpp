// Fountain fills on a device context as flat-coloured bands: strips (linear), rings (radial),
// sectors (conical) and nested squares (square), drawn in copy mode through a clip region or as
// one exclusive-or pass of the masking method.
#include "udxgdi.h"
#include "udxpath.h"

#include "clrinks.h"
#include "walctl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

namespace {

// Paints a fountain fill as a run of flat bands coloured from a ramp. Each fountain function
// builds a FountainPass, which sets up the device context and restores it when it goes out of
// scope, then settles the number of steps, makes the ramp and sends polygons through Band; the
// ramp has to exist before the first band. With drawNow set, bands are copied and later ones may
// cover earlier ones. Without it they are combined by exclusive-or, where an overlap would cancel
// out, so neighbours are given the same edge.
constexpr double kMicroDegree = M_PI / 180000000.0;
constexpr double kCircleLimit = 457200000.0;
constexpr double kSquareLimit = 2147483620.0;

CgiContext* ContextOf(const UdxGdiDesc* desc) {
    return static_cast<CgiContext*>(desc->context);
}

// Halves away from zero, held to the 32-bit range.
LONG Round(double v) {
    // Clamped before the cast, because converting a double outside the range of LONG is undefined.
    return static_cast<LONG>(std::clamp(v < 0 ? v - 0.5 : v + 0.5, -2147483648.0, 2147483647.0));
}

// Pen, raster operation and fill mode of one fountain, and its ramp.
class FountainPass {
  public:
    // Keeps the old pen, fill mode and raster operation for the destructor, so an early return
    // from a fountain still restores them. desc and fountain are held by pointer and must outlive
    // the pass.
    FountainPass(const UdxGdiDesc* desc, const FillFountain* fountain, int drawNow) : desc_(desc) {
        HDC dc = ContextOf(desc)->dc;
        oldPen_ = SelectObject(dc, GetStockObject(NULL_PEN));
        oldMode_ = SetPolyFillMode(dc, desc->polyFillMode == WINDING ? WINDING : ALTERNATE);
        const int current = GetROP2(dc);
        oldRop_ = SetROP2(dc, drawNow ? (current == R2_NOTCOPYPEN ? R2_NOTCOPYPEN : R2_COPYPEN) : R2_XORPEN);
        fountain_ = fountain;
    }
    ~FountainPass() {
        HDC dc = ContextOf(desc_)->dc;
        SetROP2(dc, oldRop_);
        SetPolyFillMode(dc, oldMode_);
        SelectObject(dc, oldPen_);
        if (table_) {
            MemUnlock(table_);
            MemFree(table_);
        }
    }

    int DefaultSteps() const {
        const int own = fountain_->steps;
        return own > 0 ? own : (desc_->fountainSteps > 0 ? desc_->fountainSteps : 20);
    }

    // The ramp of n colours; false when it cannot be made.
    bool Ramp(int n) {
        // n goes into a copy, since the caller's fountain is const and may ask for other steps;
        // the field is 16 bits wide, so n has to fit it. Call this once a pass, as the destructor
        // frees a single table.
        auto copy = std::unique_ptr<FillFountain>(new (std::nothrow) FillFountain);
        if (!copy) return false;
        std::memcpy(copy.get(), fountain_, sizeof(FillFountain));
        copy->steps = static_cast<int16_t>(n);
        if (!ClrFountainRampInModel(desc_->colourMode == 2, copy.get(), n, &table_) || !table_) return false;
        colours_ = static_cast<const ColorRecord*>(MemLock(table_, 0));
        count_ = n;
        return colours_ != nullptr;
    }

    bool Band(const POINT* points, int count, int colour) {
        colour = std::clamp(colour, 0, count_ - 1);
        return GdiFillPolygonColor(desc_, points, count, &colours_[colour]) != 0;
    }
    // A band whose corners may lie past the world range: the part of it inside the range.
    bool Band(const UdxRealPoint* corners, int count, int colour) {
        // A band in the range (most are) is rounded on the stack.
        POINT local[8];
        if (count < static_cast<int>(std::size(local))) {
            const int n = UdxPolygonInWorldRange(corners, count, local);
            // Zero corners mean that nothing of the band lies in the range, which is a success; a
            // negative count passes the band on to the vector overload.
            if (n >= 0) return n == 0 || Band(local, n, colour);
        }
        const std::vector<POINT> points = UdxPolygonInWorldRange(corners, count);
        return points.empty() || Band(points.data(), static_cast<int>(points.size()), colour);
    }

  private:
    const UdxGdiDesc* desc_;
    const FillFountain* fountain_;
    HGDIOBJ oldPen_;
    int oldMode_, oldRop_;
    MemHandle table_ = 0;
    const ColorRecord* colours_ = nullptr;
    int count_ = 0;
};

// Steps limited to the fountain's length in device pixels.
int LimitSteps(int steps, int64_t pixels) {
    // A length of 100 pixels cuts 256 steps to 100, and a length of 1 cuts them to 2.
    if (pixels < steps) steps = pixels < 3 ? 2 : static_cast<int>(pixels);
    return steps;
}

int64_t PixelsOf(const CgiContext* context, double worldLength) {
    return static_cast<int64_t>(worldLength / GdiWorldPerPixel(context));
}

void Rotate(double angle, double cx, double cy, double x, double y, double* ox, double* oy) {
    const double c = std::cos(angle), s = std::sin(angle);
    *ox = cx + (x - cx) * c - (y - cy) * s;
    *oy = cy + (x - cx) * s + (y - cy) * c;
}

struct Centre {
    double x, y;   // box centre (integer division)
    double ox, oy; // offset centre
    double hx, hy; // half extents grown by the offsets
};

// The half extents grow by the offset so that a shape about the moved centre still reaches the far
// sides. For a box 1000 wide and a held centreX of 25, ox lies 250 right of the middle and hx is
// 750, the distance to the left side.
Centre CentreOf(const WorldRect* box, const FillFountain* f) {
    const int64_t w = int64_t(box->right) - box->left, h = int64_t(box->top) - box->bottom;
    Centre c;
    c.x = double((int64_t(box->left) + box->right) / 2);
    c.y = double((int64_t(box->top) + box->bottom) / 2);
    const double dx = std::trunc(double(w) * FountainHeldCentre(f->centreX) / 100),
                 dy = std::trunc(double(h) * FountainHeldCentre(f->centreY) / 100);
    c.ox = c.x + dx;
    c.oy = c.y + dy;
    c.hx = double(w) / 2 + std::fabs(dx);
    c.hy = double(h) / 2 + std::fabs(dy);
    return c;
}

// A circle of four quarter arcs, flattened; the count of points (closed).
int CirclePolygon(const UdxGdiDesc* desc, double cx, double cy, double r, POINT* out, bool reverse) {
    const double k = 0.5522388059701493 * r;
    auto at = [&](double x, double y) {
        return POINT{Round(std::clamp(cx + x, -kCircleLimit, kCircleLimit)),
                     Round(std::clamp(cy + y, -kCircleLimit, kCircleLimit))};
    };
    // Mirrors y, so the circle starts at the same point but runs the other way round. As the inner
    // edge of a ring it then cuts a hole under the winding rule as well as the alternate one.
    const double s = reverse ? -1 : 1;
    const POINT arcs[4][4] = {{at(r, 0), at(r, s * k), at(k, s * r), at(0, s * r)},
                              {at(0, s * r), at(-k, s * r), at(-r, s * k), at(-r, 0)},
                              {at(-r, 0), at(-r, -s * k), at(-k, -s * r), at(0, -s * r)},
                              {at(0, -s * r), at(k, -s * r), at(r, -s * k), at(r, 0)}};
    const GdiBezierFlattener flatten(ContextOf(desc), std::max(desc->flatteningLevel, 1));
    int n = 0;
    out[n++] = arcs[0][0];
    // Neighbouring arcs share a point, so flat[0] is skipped. GdiSubdivideBezier makes at most 32
    // pieces, so out receives up to 1 + 4 * 32 = 129 points.
    for (const auto& arc : arcs) {
        POINT flat[kGdiMaxCurvePieces + 1];
        const int pieces = flatten(arc, flat);
        for (int i = 1; i <= pieces; ++i)
            out[n++] = flat[i];
    }
    return n;
}

// Whether a disc polygon covers every pixel its DC's clip region lets through, so that a band
// painted just before it shows nowhere. Judged in device pixels about a centre: the clip's
// farthest pixel must lie nearer than any edge of the polygon (as the DC maps it), with the
// centre inside. Only raster DCs clipped by a region are judged; the rest never cover.
class ClipCover {
  public:
    // An early return leaves known_ false, and CoveredBy then answers false, so in doubt the discs
    // are painted.
    ClipCover(const CgiContext* context, double worldX, double worldY) : dc_(context->dc), context_(context) {
        const DWORD type = GetObjectType(dc_);
        if (type != OBJ_DC && type != OBJ_MEMDC) return;
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        if (!clip) return;
        std::vector<unsigned char> data;
        if (GetClipRgn(dc_, clip) == 1) {
            data.resize(GetRegionData(clip, 0, nullptr));
            if (data.size() < sizeof(RGNDATAHEADER) ||
                GetRegionData(clip, static_cast<DWORD>(data.size()),
                              reinterpret_cast<RGNDATA*>(data.data())) == 0)
                data.clear();
        }
        DeleteObject(clip);
        const POINT centre = {Round(worldX), Round(worldY)};
        if (data.empty() || !ToDevice(&centre, &centre_, 1)) return;
        const auto* header = reinterpret_cast<const RGNDATA*>(data.data());
        const auto* rects = reinterpret_cast<const RECT*>(header->Buffer);
        double farthest = 0;
        for (DWORD i = 0; i < header->rdh.nCount; ++i) {
            const RECT& r = rects[i];
            // right and bottom lie one past the last pixel, hence the 1 taken off: with left 0,
            // right 100 and a centre at 50 the distances are 50 and 49, and 50 counts.
            const double dx =
                std::max(std::fabs(double(r.left) - centre_.x), std::fabs(r.right - 1.0 - centre_.x));
            const double dy =
                std::max(std::fabs(double(r.top) - centre_.y), std::fabs(r.bottom - 1.0 - centre_.y));
            farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy));
        }
        farthest_ = farthest;
        known_ = header->rdh.nCount > 0;
    }

    bool CoveredBy(const POINT* world, int count) {
        if (!known_ || count < 3) return false;
        device_.resize(static_cast<size_t>(count));
        if (!ToDevice(world, device_.data(), count)) return false;
        // Every edge must keep clear of the disc about the centre that holds the clip.
        const double clear = (farthest_ + 0.5) * (farthest_ + 0.5);
        int winding = 0;
        for (int i = 0; i < count; ++i) {
            const POINT a = device_[i], b = device_[i + 1 < count ? i + 1 : 0];
            // The sign tells on which side of the edge the centre lies. Edges that pass its height
            // upwards and downwards count opposite ways, which gives the winding number.
            const int64_t cross = (int64_t{b.x} - a.x) * (int64_t{centre_.y} - a.y) -
                                  (int64_t{centre_.x} - a.x) * (int64_t{b.y} - a.y);
            if (a.y <= centre_.y) {
                if (b.y > centre_.y && cross > 0) ++winding;
            } else if (b.y <= centre_.y && cross < 0) {
                --winding;
            }
            if (SquaredDistance(a, b) <= clear) return false;
        }
        return winding == 1 || winding == -1;
    }

  private:
    // Device points of the polygons drawn are kept well inside the limit the context clips to.
    static constexpr LONG kNearLimit = 4000;

    // Maps world points to the context's units and those to device pixels with LPtoDP, the units
    // of the region data. The limit is checked between the two steps, and one point at or past it
    // makes the whole answer false.
    bool ToDevice(const POINT* world, POINT* out, int count) const {
        CgiWorldToDevice(context_, world, out, count);
        for (int i = 0; i < count; ++i)
            if (std::abs(out[i].x) >= kNearLimit || std::abs(out[i].y) >= kNearLimit) return false;
        return LPtoDP(dc_, out, count) != 0;
    }
    // From the centre to the segment ab.
    double SquaredDistance(POINT a, POINT b) const {
        const double ux = double(b.x) - a.x, uy = double(b.y) - a.y;
        const double px = double(centre_.x) - a.x, py = double(centre_.y) - a.y;
        const double length = ux * ux + uy * uy;
        // Holds the foot of the perpendicular to the segment: from (0,0) to (10,0), a centre at
        // (3,4) gives t 0.3 and a result of 16, one at (13,4) gives t 1 and 25. A segment of no
        // length takes t 0, which avoids dividing by zero.
        const double t = length > 0 ? std::clamp((px * ux + py * uy) / length, 0.0, 1.0) : 0.0;
        const double dx = px - t * ux, dy = py - t * uy;
        return dx * dx + dy * dy;
    }

    HDC dc_;
    const CgiContext* context_;
    bool known_ = false;
    POINT centre_{};
    double farthest_ = 0;
    std::vector<POINT> device_;
};

} // namespace

int32_t GdiWorldPerPixel(const CgiContext* context) {
    return GdiDeviceUnitX(context, 1);
}

// Works in a frame turned back by the fountain's angle about the box centre, where the bands are
// upright strips and the colour runs along x. Positions are thousandths of the box's width in that
// frame, and band turns the corners forward again.
int GdiFountainLinear(const UdxGdiDesc* desc, const POINT* points, int count, const WorldRect* box,
                      const WorldRect*, const FillFountain* fountain, int drawNow) {
    FountainPass pass(desc, fountain, drawNow);
    const Centre centre = CentreOf(box, fountain);
    const double angle = fountain->angle * kMicroDegree;
    auto bounds = [&](const POINT* p, int n, double* l, double* t, double* r, double* b) {
        *l = *b = 1e300;
        *r = *t = -1e300;
        for (int i = 0; i < n; ++i) {
            double x, y;
            Rotate(-angle, centre.x, centre.y, p[i].x, p[i].y, &x, &y);
            *l = std::min(*l, x), *r = std::max(*r, x), *b = std::min(*b, y), *t = std::max(*t, y);
        }
        *l -= 1, *b -= 1, *r += 1, *t += 1;
    };
    const POINT corners[4] = {
        {box->left, box->top}, {box->right, box->top}, {box->right, box->bottom}, {box->left, box->bottom}};
    double L, T, R, B, pl, pt, pr, pb;
    bounds(corners, 4, &L, &T, &R, &B);
    if (points && count > 0)
        bounds(points, count, &pl, &pt, &pr, &pb);
    else
        bounds(corners, 4, &pl, &pt, &pr, &pb);
    const double width = std::max(1.0, R - L);
    // First and last thousandth the shape touches; strips outside them are skipped. With L to R
    // 2000 wide and the shape from 500 to 900 along it, a is 250 and b is 451.
    const int a = static_cast<int>(std::clamp(1000.0 * (pl - L) / width, 0.0, 1000.0));
    const int b = static_cast<int>(std::clamp(1000.0 * (pr - L) / width + 1, 1.0, 1000.0));
    // Past half the box the end pad, painted last, covers the start pad's far part.
    const int p = fountain->edgePad >= 100 ? 1000 : fountain->edgePad < 1 ? 0 : 10 * fountain->edgePad;
    double ax, ay, bx, by;
    Rotate(angle, centre.x, centre.y, L, T, &ax, &ay);
    Rotate(angle, centre.x, centre.y, R, T, &bx, &by);
    POINT axis[2] = {{Round(ax), Round(ay)}, {Round(bx), Round(by)}};
    // The axis is measured after mapping, so its pixel length holds for a turned axis even where
    // the x and y scales differ.
    CgiWorldToDevice(ContextOf(desc), axis, axis, 2);
    const int64_t pixels =
        static_cast<int64_t>(std::hypot(double(axis[1].x) - axis[0].x, double(axis[1].y) - axis[0].y));
    const int n = LimitSteps(pass.DefaultSteps(), pixels);
    if (!pass.Ramp(n)) return 0;
    // Neighbouring strips work out their common edge from the same x, so both round it to the same
    // points.
    auto band = [&](int x0, int x1, int colour) {
        const double X0 = L + width * x0 / 1000.0, X1 = L + width * x1 / 1000.0;
        const double rect[4][2] = {{X0, T}, {X1, T}, {X1, B}, {X0, B}};
        UdxRealPoint q[5];
        for (int i = 0; i < 4; ++i) {
            double x, y;
            Rotate(angle, centre.x, centre.y, rect[i][0], rect[i][1], &x, &y);
            q[i] = {std::round(x), std::round(y)};
        }
        q[4] = q[0];
        return pass.Band(q, 5, colour);
    };
    if (p >= a && p > 0 && !band(0, p, 0)) return 0;
    const int span = 1000 - 2 * p;
    for (int i = 1; i <= n; ++i) {
        // Multiplying before dividing makes the end of one strip the start of the next. With p 100
        // and n 8 the span is 800, and the strips run 100 to 200, 200 to 300 and so on to 900.
        const int x0 = p + (i - 1) * span / n, x1 = p + i * span / n;
        if (x1 >= a && x0 <= b && !band(x0, x1, i - 1)) return 0;
    }
    if (b >= 1000 - p && p > 0 && !band(1000 - p, 1000, n - 1)) return 0;
    return 1;
}

int GdiFountainRadial(const UdxGdiDesc* desc, const WorldRect* box, const WorldRect*,
                      const FillFountain* fountain, int drawNow) {
    FountainPass pass(desc, fountain, drawNow);
    const Centre c = CentreOf(box, fountain);
    const double R = std::floor(std::hypot(c.hx, c.hy));
    // The edge pad widens the outermost band. With R 1000, a pad of 10 and four steps, e is 800
    // and the inner radii are 600, 400, 200 and 0, so the first band is 400 wide and the others
    // 200.
    const double e = std::clamp(R - R * 2 * fountain->edgePad / 100.0, 0.0, R);
    const CgiContext* context = ContextOf(desc);
    const int64_t pixels = PixelsOf(context, R);
    const int n = LimitSteps(pass.DefaultSteps(), pixels);
    if (!pass.Ramp(n)) return 0;
    const double pixel = GdiWorldPerPixel(context);
    // Below 401 pixels whole discs are painted over one another from the outside in, which needs
    // copy mode, as exclusive-or would mix their colours.
    const bool discs = drawNow && pixels < 401;
    POINT ring[2 * 140];
    if (discs) {
        // Each disc is painted over by the next where they meet: a disc whose successor covers
        // the whole clip is not painted. Once a successor falls short, the rest are all painted.
        ClipCover clip(context, c.ox, c.oy);
        POINT next[2 * 140];
        int count = CirclePolygon(desc, c.ox, c.oy, R + pixel, ring, false);
        bool judging = true;
        for (int w = 1; w <= n; ++w) {
            const double inner = std::trunc(e - w * e / n);
            int nextCount = 0;
            if (w < n) nextCount = CirclePolygon(desc, c.ox, c.oy, inner + pixel, next, false);
            judging = judging && w < n && clip.CoveredBy(next, nextCount);
            if (!judging && !pass.Band(ring, count, w - 1)) return 0;
            // The polygon judged here is the one painted in the next round, so the judgement holds
            // for the very points drawn.
            std::copy(next, next + nextCount, ring);
            count = nextCount;
        }
        return 1;
    }
    double outer = R;
    for (int w = 1; w <= n; ++w) {
        const double inner = std::trunc(e - w * e / n);
        // In copy mode the ring reaches a pixel over the one before it, which closes seams; in
        // exclusive-or mode the edges must meet exactly.
        int count = CirclePolygon(desc, c.ox, c.oy, outer + (drawNow ? pixel : 0), ring, false);
        // Both circles form one polygon: the lines to the inner circle and back coincide, so the
        // bridge encloses nothing. The last ring has inner 0 and is a full disc.
        if (inner > 0) count += CirclePolygon(desc, c.ox, c.oy, inner, ring + count, true);
        if (!pass.Band(ring, count, w - 1)) return 0;
        outer = inner;
    }
    return 1;
}

int GdiFountainConical(const UdxGdiDesc* desc, const WorldRect* box, const WorldRect*,
                       const FillFountain* fountain, int drawNow) {
    FountainPass pass(desc, fountain, drawNow);
    const Centre c = CentreOf(box, fountain);
    const double R = std::hypot(c.hx, c.hy) + 1;
    const int n = std::max(pass.DefaultSteps(), 2);
    if (!pass.Ramp(n)) return 0;
    const double angle = fountain->angle * kMicroDegree;
    // Corners in doubles, rounded to whole units: a box as large as the world range has its
    // corners past it.
    auto at = [&](double x, double y, double turn) {
        double ox, oy;
        Rotate(turn, c.ox, c.oy, c.ox + x, c.oy + y, &ox, &oy);
        return UdxRealPoint{std::round(ox), std::round(oy)};
    };
    // Here H would be a half turn and y0 the tangent of a right angle, so two half squares are
    // drawn instead.
    if (n == 2) {
        const UdxRealPoint right[5] = {at(0, R, angle), at(R, R, angle), at(R, -R, angle), at(0, -R, angle),
                                       at(0, R, angle)};
        const UdxRealPoint left[5] = {at(0, R, angle), at(-R, R, angle), at(-R, -R, angle), at(0, -R, angle),
                                      at(0, R, angle)};
        return pass.Band(right, 5, 1) && pass.Band(left, 5, 0) ? 1 : 0;
    }
    const double H = M_PI / (n - 1);
    // Sets the corners so that the outer edge of each triangle keeps the distance R from the
    // centre; for n 5, H is 45 degrees and y0 is 0.414 R.
    const double y0 = R * std::tan(H / 2);
    const UdxRealPoint centre = {std::round(c.ox), std::round(c.oy)};
    UdxRealPoint previous = at(R, y0, angle);
    for (int k = 1; k <= n - 1; ++k) {
        const UdxRealPoint next = at(R, y0, angle + k * H);
        const UdxRealPoint triangle[4] = {centre, previous, next, centre};
        const UdxRealPoint mirrored[4] = {centre,
                                          {2 * centre.x - previous.x, 2 * centre.y - previous.y},
                                          {2 * centre.x - next.x, 2 * centre.y - next.y},
                                          centre};
        // One half turn takes the colours downwards and its mirror image upwards. For n 5 the
        // triangles get 3, 2, 1, 0 and the mirrored ones 1, 2, 3, 4, so the last colour faces the
        // fountain's angle and the first lies opposite.
        if (!pass.Band(triangle, 4, n - 1 - k) || !pass.Band(mirrored, 4, k)) return 0;
        previous = next;
    }
    return 1;
}

int GdiFountainSquare(const UdxGdiDesc* desc, const POINT*, int, const WorldRect* box, const WorldRect*,
                      const FillFountain* fountain, int drawNow) {
    FountainPass pass(desc, fountain, drawNow);
    const Centre c = CentreOf(box, fountain);
    // A square looks the same after a quarter turn, so the angle is brought into the range from 0
    // to below 90 degrees: -30 becomes 60.
    int32_t reduced = fountain->angle % 90000000;
    if (reduced < 0) reduced += 90000000;
    const double a = reduced * kMicroDegree;
    double R;
    if (reduced == 0) {
        R = std::max(c.hx, c.hy);
    } else {
        const double corner = std::atan2(c.hy, c.hx);
        // R is half the side of the smallest turned square about the centre that holds the grown
        // box, found by projecting the box corner nearest to an axis of the square. For hx and hy
        // of 100 at 45 degrees, d is 0 and R is 141.4.
        const double d = std::min(std::fabs(corner - a), std::fabs(corner - (M_PI / 2 - a)));
        R = std::cos(d) * std::hypot(c.hx, c.hy);
    }
    const double g = std::clamp(R - R * fountain->edgePad * 0.02, 0.0, R);
    const CgiContext* context = ContextOf(desc);
    const int64_t pixels = PixelsOf(context, R);
    const int n = LimitSteps(pass.DefaultSteps(), pixels);
    if (!pass.Ramp(n)) return 0;
    const double pixel = GdiWorldPerPixel(context);
    auto square = [&](double half, POINT* out, bool reverse) {
        const double xs[4] = {half, -half, -half, half};
        const double ys[4] = {half, half, -half, -half};
        for (int i = 0; i < 4; ++i) {
            const int k = reverse ? 3 - i : i;
            double x, y;
            Rotate(a, c.ox, c.oy, c.ox + xs[k], c.oy + ys[k], &x, &y);
            out[i] = {Round(std::clamp(x, -kSquareLimit, kSquareLimit)),
                      Round(std::clamp(y, -kSquareLimit, kSquareLimit))};
        }
        out[4] = out[0];
    };
    double outer = R;
    for (int i = 1; i <= n; ++i) {
        double inner = std::trunc(g - i * g / n);
        double o = outer;
        // Neighbours overlap in copy mode. outer is worked out afresh at the end of the loop, so
        // the growth does not pile up.
        if (drawNow) o += pixel, inner -= pixel;
        POINT q[10];
        int count = 5;
        square(o, q, false);
        // Small fountains in copy mode use solid squares, since the next one covers the middle;
        // the last square is solid because nothing lies inside it.
        if (!((drawNow && pixels < 401) || i == n) && inner > 0) {
            square(inner, q + 5, true);
            count = 10;
        }
        if (!pass.Band(q, count, i - 1)) return 0;
        outer = std::trunc(g - i * g / n);
    }
    return 1;
}
