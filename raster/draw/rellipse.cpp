// Axis-aligned ellipses centred on the context's current point: midpoint outlines and fills,
// their smooth forms, and brush fills through a stencil or a coverage mask.
#include "draw-private.h"

#include "blendrows.h"
#include "rconvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The frame the walks run in: semi-axes rx and ry, the extra column and row of even sizes, and
// whether frame x is image y.
struct Frame {
    int rx, ry, ex, ey;
    bool exchanged;
};

// A semi-axis of a size, at least 1 (in 64 bits: a size may be the most negative int).
int SemiAxis(int size) {
    return static_cast<int>(std::max<int64_t>((int64_t{size} - 1) / 2, 1));
}

Frame WalkFrame(int a, int b) {
    const int minor = std::min(a, b), major = std::max(a, b);
    return {SemiAxis(minor), SemiAxis(major), minor % 2 == 0, major % 2 == 0, b < a};
}

Frame SoftFrame(int a, int b) {
    return {SemiAxis(a), SemiAxis(b), a % 2 == 0, b % 2 == 0, false};
}

// Frame offsets v >= 0 whose pixels c + v or c - extra - v lie in [0, size): their hull.
struct Reach {
    int64_t lo, hi;
};

Reach Fold(int c, int extra, int size) {
    const int64_t rightLo = std::max<int64_t>(0, -int64_t{c}), rightHi = int64_t{size} - 1 - c;
    const int64_t leftLo = std::max<int64_t>(0, int64_t{c} - extra - size + 1), leftHi = int64_t{c} - extra;
    Reach r{INT64_MAX, INT64_MIN};
    if (rightLo <= rightHi) r = {rightLo, rightHi};
    if (leftLo <= leftHi) r = {std::min(r.lo, leftLo), std::max(r.hi, leftHi)};
    return r;
}

// Pixels a step touches lie within this many frame pixels of its point.
constexpr int64_t kStepReach = 2;

// A smooth fill's coverage mask kept sparse: per mask row, the hull of the edge pixels left of
// the centre column and that of those right of it (the mask is cleared only as they grow), and
// the widest covered span, whose weights are all full and which is not written to the mask.
struct CoverRow {
    int32_t lo[2], hi[2];
    int32_t spanLo, spanHi;
};

struct Cover {
    CoverRow* rows;
    int height, width, split;
    uint8_t* data;
    ptrdiff_t stride;

    // Before pixel (x, y) of the mask is first blended: zeroes what its hull grows by.
    void Touch(int x, int y) const {
        CoverRow& r = rows[y];
        const int side = x < split ? 0 : 1;
        int32_t &lo = r.lo[side], &hi = r.hi[side];
        uint8_t* row = data + static_cast<ptrdiff_t>(y) * stride;
        if (lo > hi) {
            row[x] = 0;
            lo = hi = x;
        } else if (x < lo) {
            Clear(row + x, lo - x);
            lo = x;
        } else if (x > hi) {
            Clear(row + hi + 1, x - hi);
            hi = x;
        }
    }
    // Hulls mostly grow a pixel at a time, and the byte is read back at once: byte stores, which
    // the read takes straight from the store, rather than wide ones it would wait on.
    static void Clear(uint8_t* p, int n) {
        if (n > 8) {
            std::memset(p, 0, static_cast<size_t>(n));
            return;
        }
        for (int i = 0; i < n; ++i)
            p[i] = 0;
    }
    void Span(int64_t y, int64_t left, int64_t right) const {
        if (y < 0 || y >= height) return;
        left = std::max<int64_t>(left, 0);
        right = std::min<int64_t>(right, width - 1);
        if (left > right) return;
        CoverRow& r = rows[y];
        r.spanLo = static_cast<int32_t>(std::min<int64_t>(r.spanLo, left));
        r.spanHi = static_cast<int32_t>(std::max<int64_t>(r.spanHi, right));
    }
};

struct Ellipse {
    DrawContext* context;
    RasterImage* image;
    const ColorRecord* colour;
    int cx, cy;
    Frame f;
    Reach reachX = Fold(f.exchanged ? cy : cx, f.ex, f.exchanged ? image->height : image->width);
    Reach reachY = Fold(f.exchanged ? cx : cy, f.ey, f.exchanged ? image->width : image->height);
    // Exchanged frames, when not null: by frame row (an image column offset, 0 to columnCount - 1)
    // the widest frame x its span reaches, -1 for none; the spans are painted as image rows later.
    int32_t* columns = nullptr;
    int64_t columnCount = 0;
    // Smooth fills into a sparse mask (frames not exchanged): spans kept aside, pixels noted.
    const Cover* cover = nullptr;
    // Weighted copies onto a direct image with no region or mask blend each byte here: the
    // general pixel writer converts the colour and picks its operation for every pixel.
    int direct = colour && context->drawOp == ROP_COPY && context->mergeMode == 0 && !image->mask &&
                         !ClipRegionHasData(image->region)
                     ? (image->type == RIMG_RGB24    ? 3
                        : image->type == RIMG_CMYK32 ? 4
                        : image->type == RIMG_GREY8  ? 1
                                                     : 0)
                     : 0;
    ColorRecord prepared = direct ? RasterPrepareColour(image, colour) : ColorRecord{};

    // Whether the step at frame point (x, y) can reach the image: its rows, and its columns or
    // (spans) a row it paints out to x.
    bool RowsNear(int64_t y) const { return y + kStepReach >= reachY.lo && y - kStepReach <= reachY.hi; }
    bool Near(int64_t x, int64_t y, bool spans) const {
        return RowsNear(y) && x + kStepReach >= reachX.lo && (spans || x - kStepReach <= reachX.hi);
    }

    // Image points are worked out in 64 bits: a centre within a semi-axis of the integer limits
    // puts its far points past them.
    void Pixel(int64_t x64, int64_t y64, int weight) const {
        if (x64 < 0 || y64 < 0 || x64 >= image->width || y64 >= image->height) return;
        const int x = static_cast<int>(x64), y = static_cast<int>(y64);
        if (cover) cover->Touch(x, y);
        const int opacity = weight * static_cast<int>(context->opacity & 0xFF) / 255;
        if (direct) {
            uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->stride +
                         static_cast<ptrdiff_t>(x) * direct;
            for (int c = 0; c < direct; ++c)
                p[c] = blendrows::BlendByte(p[c], prepared.value[c], static_cast<uint16_t>(opacity));
            return;
        }
        RasterSetPixel(image, x, y, colour, opacity, context->drawOp, context->mergeMode);
    }

    void Plot4(int x, int y, int weight) const {
        if (weight <= 0) return;
        const int64_t X = f.exchanged ? y : x, Y = f.exchanged ? x : y;
        const int64_t EX = f.exchanged ? f.ey : f.ex, EY = f.exchanged ? f.ex : f.ey;
        const int64_t cx64 = cx, cy64 = cy;
        Pixel(cx64 + X, cy64 + Y, weight);
        if (EX || X) {
            Pixel(cx64 - EX - X, cy64 + Y, weight);
            if (EY || Y) Pixel(cx64 - EX - X, cy64 - EY - Y, weight);
        }
        if (EY || Y) Pixel(cx64 + X, cy64 - EY - Y, weight);
    }

    // A run of `length` pixels from `from` along row (or column) `line` of the image, cut to the
    // image first: its ends may lie past the integer range.
    void Run(int64_t line, int64_t from, int64_t length, bool rows) const {
        const int64_t lines = rows ? image->height : image->width,
                      across = rows ? image->width : image->height;
        if (line < 0 || line >= lines) return;
        const int64_t a = std::max<int64_t>(from, -1), b = std::min(from + length, across + 1);
        if (a >= b) return;
        if (rows)
            RasterHSpan(context, image, static_cast<int>(line), static_cast<int>(a), static_cast<int>(b - a),
                        colour);
        else
            RasterVSpan(context, image, static_cast<int>(line), static_cast<int>(a), static_cast<int>(b - a),
                        colour);
    }

    // The spans of frame row y (and its mirror) out to frame x: image rows, or image columns.
    void Spans(int x, int y) const {
        const int64_t length = int64_t{f.ex} + 1 + 2 * int64_t{x};
        if (!f.exchanged && cover) {
            const int64_t left = int64_t{cx} - f.ex - x, right = left + length - 1;
            cover->Span(int64_t{cy} + y, left, right);
            cover->Span(int64_t{cy} - f.ey - y, left, right);
        } else if (!f.exchanged) {
            const int64_t left = int64_t{cx} - f.ex - x, above = int64_t{cy} + y,
                          below = int64_t{cy} - f.ey - y;
            Run(above, left, length, true);
            if (below != above) Run(below, left, length, true);
        } else if (columns) {
            if (y < columnCount) columns[y] = std::max(columns[y], x);
        } else {
            const int64_t bottom = int64_t{cy} - f.ex - x, right = int64_t{cx} + y,
                          left = int64_t{cx} - f.ey - y;
            Run(right, bottom, length, false);
            if (left != right) Run(left, bottom, length, false);
        }
    }
};

int Entry(const uint8_t* table, int size, double value) {
    const int64_t i = std::llabs(static_cast<int64_t>(value * 256));
    return i >= size ? 0 : table[i];
}

double Root(double v) {
    return v > 0 ? std::sqrt(v) : 0;
}

// The midpoint walks in closed form, exactly (4 times the walks' decision values), so that a walk
// can go on from any step and skip what cannot reach the image: the first region steps x = 0,
// 1, ... lowering the row from ry, the second steps the row down to 0 advancing the column.
struct Walk {
    int64_t A, B, rx, ry;
    bool lowerOnZero; // the first region lowers its row on a decision of 0, else only above 0

    Walk(int64_t rx_, int64_t ry_, bool lowerOnZero_)
        : A(rx_ * rx_), B(ry_ * ry_), rx(rx_), ry(ry_), lowerOnZero(lowerOnZero_) {}
    __int128 Mid1(int64_t x, int64_t y) const {
        const __int128 u = 2 * static_cast<__int128>(y) - 1, v = static_cast<__int128>(x) + 1;
        return 4 * B * v * v + A * u * u - 4 * static_cast<__int128>(A) * B;
    }
    __int128 Mid2(int64_t x, int64_t y) const {
        const __int128 u = 2 * static_cast<__int128>(x) + 1, v = static_cast<__int128>(y) - 1;
        return B * u * u + 4 * A * v * v - 4 * static_cast<__int128>(A) * B;
    }
    double D1(int64_t x, int64_t y) const { return static_cast<double>(Mid1(x, y)) / 4; }
    double D2(int64_t x, int64_t y) const { return static_cast<double>(Mid2(x, y)) / 4; }
    bool Lowers(int64_t x, int64_t y) const {
        const __int128 m = Mid1(x, y);
        return lowerOnZero ? m >= 0 : m > 0;
    }
    // The row at step k of the first region: the highest its step k - 1 keeps (0 when none).
    int64_t Row1(int64_t k) const {
        if (k <= 0) return ry;
        int64_t lo = 0, hi = ry;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo + 1) / 2;
            if (!Lowers(k - 1, mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }
    // The first step of the first region whose row is at most r.
    int64_t FirstAtMost1(int64_t r) const {
        int64_t lo = 0, hi = rx + 2;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (Row1(mid) <= r)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }
    // The last step of the first region (-1 when it has none).
    int64_t Last1() const {
        int64_t lo = 0, hi = rx + 2;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if ((2 * static_cast<__int128>(Row1(mid)) - 1) * A > 2 * static_cast<__int128>(mid + 1) * B)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo - 1;
    }
    // The column at row y of the second region, which starts at (xs, ys). Exact from the third
    // row on; on the first rows the walk may lag the curve by a column.
    int64_t Col2(int64_t xs, int64_t ys, int64_t y) const {
        if (y >= ys) return xs;
        int64_t lo = xs, hi = std::max(xs, rx + 2);
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (Mid2(mid, y + 1) >= 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }

    // Where the first region goes on when step k (row y) paints nothing the image shows: a later
    // step, at most `last`. `fills`: the walk paints each row out to x on the step lowering it,
    // or (lead 1) on the step before.
    int64_t Skip1(const Ellipse& e, int64_t k, int64_t y, bool fills, int64_t last, int lead = 0) const {
        int64_t to = k;
        if (y - kStepReach > e.reachY.hi) to = std::max(to, FirstAtMost1(e.reachY.hi + kStepReach));
        if (k + kStepReach < e.reachX.lo) to = std::max(to, e.reachX.lo - kStepReach);
        if (y + kStepReach < e.reachY.lo || (k - kStepReach > e.reachX.hi && !fills))
            to = last;
        else if (k - kStepReach > e.reachX.hi)
            to = std::max(to, FirstAtMost1((lead ? Row1(k + 1) : y) - 1) - 1 - lead); // the next row painted
        return std::min(to, last);
    }
    // Where the second region goes on when its step on row y (column x) paints nothing the image
    // shows: a lower row, y itself to walk on, or -1 when no later step can reach the image.
    int64_t Skip2(const Ellipse& e, int64_t x, int64_t y, bool fills, int64_t xs, int64_t ys) const {
        if (y + kStepReach < e.reachY.lo || (x - kStepReach > e.reachX.hi && !fills)) return -1;
        int64_t to = y;
        if (y - kStepReach > e.reachY.hi) to = std::min(to, e.reachY.hi + kStepReach);
        if (x + kStepReach < e.reachX.lo) {
            // The highest row whose column reaches the image's.
            const int64_t c = e.reachX.lo - kStepReach;
            if (Col2(xs, ys, 0) < c) return -1;
            int64_t lo = 0, hi = y;
            while (lo < hi) {
                const int64_t mid = lo + (hi - lo + 1) / 2;
                if (Col2(xs, ys, mid) >= c)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            to = std::min(to, lo);
        }
        return to <= ys - 4 ? to : y;
    }
};

// The distance values of the smooth walks from a step's row (first region) or column (second)
// and its decision value.
double Distance1(double y, double d, double A) {
    return Root((y - 0.5) * (y - 0.5) - d / A) - (y - 0.5);
}
double Distance2(double x, double d, double B) {
    return Root((x + 0.5) * (x + 0.5) - d / B) - (x + 0.5);
}

} // namespace

void RasterEllipseSoftTable(uint8_t table[512]) {
    for (int i = 0; i < 512; ++i) {
        const double v = i < 256 ? 255 - i * i / 512.0 : 255 - (511 - (511.0 - i) * (511 - i) / 256) / 2;
        table[i] = static_cast<uint8_t>(static_cast<int>(v));
    }
}

// The walks below skip the steps whose pixels cannot reach the image (Walk::Skip1, Skip2), going
// on from the closed form of the step they land on, so that their work is bounded by the image
// whatever the ellipse's size.

int RasterEllipseOutline(DrawContext* context, RasterImage* image, int a, int b, const ColorRecord* colour,
                         int cx, int cy) {
    const Ellipse e{context, image, colour, cx, cy, WalkFrame(a, b)};
    const double A = static_cast<double>(e.f.rx) * e.f.rx, B = static_cast<double>(e.f.ry) * e.f.ry;
    const Walk w(e.f.rx, e.f.ry, true);
    const int64_t last = w.Last1();
    RasterProgress progress;
    RasterProgressBegin(&progress, context, e.f.rx);
    int x = 0, y = e.f.ry;
    e.Plot4(x, y, 255);
    double d = A / 4 + B - y * A, t = -2 * A * (y - 1);
    while ((y - 0.5) * A > (x + 1) * B) {
        if (!e.Near(x, y, false)) {
            const int64_t to = w.Skip1(e, x, y, false, last);
            if (to > x) {
                x = static_cast<int>(to);
                y = static_cast<int>(w.Row1(to));
                d = w.D1(x, y);
                t = -2 * A * (y - 1);
                continue;
            }
        }
        if (d >= 0) {
            --y;
            d += (2 * x + 3) * B + t;
            t += 2 * A;
        } else {
            d += (2 * x + 3) * B;
        }
        ++x;
        e.Plot4(x, y, 255);
        RasterProgressRow(&progress);
    }
    d = (y - 1.0) * (y - 1.0) * A + ((x + 0.5) * (x + 0.5) - A) * B;
    double s = 2 * B * (x + 1);
    const int xs = x, ys = y;
    while (y >= 1) {
        if (!e.Near(x, y, false)) {
            const int64_t to = w.Skip2(e, x, y, false, xs, ys);
            if (to < 0) break;
            if (to < y) {
                y = static_cast<int>(to);
                x = static_cast<int>(w.Col2(xs, ys, y));
                d = w.D2(x, y);
                s = 2 * B * (x + 1);
                continue;
            }
        }
        if (d >= 0) {
            d += (3 - 2 * y) * A;
        } else {
            ++x;
            d += (3 - 2 * y) * A + s;
            s += 2 * B;
            RasterProgressRow(&progress);
        }
        --y;
        e.Plot4(x, y, 255);
    }
    return 1;
}

namespace {

// The kept column spans of an exchanged frame painted as image rows: row cy + v and its mirror
// cy - ex - v take the columns whose span reaches frame x = v. Reaches fall as the column offset
// grows, so those columns are the offsets 0 to the last that reaches v: one run a row. (Columns
// the walk skipped lie off the image or below that last one.) Every pixel is painted once, as
// the column spans paint it.
void PaintColumnRows(const Ellipse& e) {
    int64_t last = e.columnCount - 1;
    // Frame x is image y here: the offsets whose rows lie on the image.
    for (int64_t v = std::max<int64_t>(e.reachX.lo, 0); v <= e.reachX.hi; ++v) {
        while (last >= 0 && e.columns[last] < v)
            --last;
        if (last < 0) return;
        const int64_t above = int64_t{e.cy} + v, below = int64_t{e.cy} - e.f.ex - v;
        const int left = ClampToInt(int64_t{e.cx} - e.f.ey - last),
                  length = ClampToInt(e.f.ey + 1 + 2 * last);
        if (above >= 0 && above < e.image->height)
            RasterHSpan(e.context, e.image, static_cast<int>(above), left, length, e.colour);
        if (below != above && below >= 0 && below < e.image->height)
            RasterHSpan(e.context, e.image, static_cast<int>(below), left, length, e.colour);
    }
}

// The midpoint walk of a filled ellipse, its spans painted (or kept) by e.Spans.
int FillWalk(const Ellipse& e) {
    DrawContext* context = e.context;
    const double A = static_cast<double>(e.f.rx) * e.f.rx, B = static_cast<double>(e.f.ry) * e.f.ry;
    const Walk w(e.f.rx, e.f.ry, false);
    const int64_t last = w.Last1();
    RasterProgress progress;
    RasterProgressBegin(&progress, context, e.f.rx);
    int x = 0, y = e.f.ry;
    double d = A / 4 + B - y * A, t = -2 * A * (y - 1);
    bool painted = false; // whether row y is painted
    while ((y - 0.5) * A > (x + 1) * B) {
        // This step paints its row when the next one lowers it.
        if (!e.Near(x, y, (d > 0 ? d + t : d) + (2 * x + 3) * B > 0)) {
            const int64_t to = w.Skip1(e, x, y, true, last, 1);
            if (to > x) {
                x = static_cast<int>(to);
                y = static_cast<int>(w.Row1(to));
                d = w.D1(x, y);
                t = -2 * A * (y - 1);
                painted = d > 0;
                continue;
            }
        }
        if (d > 0) {
            --y;
            d += (2 * x + 3) * B + t;
            t += 2 * A;
        } else {
            d += (2 * x + 3) * B;
        }
        ++x;
        // Each row once, at its widest: the next step lowers y.
        painted = d > 0;
        if (painted) e.Spans(x, y);
        RasterProgressRow(&progress);
    }
    // The pending row; also the first row when the walk never entered the first region (small
    // ellipses), which would otherwise be left out.
    if (!painted) e.Spans(x, y);
    d = (y - 1.0) * (y - 1.0) * A + ((x + 0.5) * (x + 0.5) - A) * B;
    double s = 2 * B * (x + 1);
    const int xs = x, ys = y;
    while (y >= 1) {
        if (!e.Near(x, y, true)) {
            const int64_t to = w.Skip2(e, x, y, true, xs, ys);
            if (to < 0) break;
            if (to < y) {
                y = static_cast<int>(to);
                x = static_cast<int>(w.Col2(xs, ys, y));
                d = w.D2(x, y);
                s = 2 * B * (x + 1);
                continue;
            }
        }
        if (d >= 0) {
            d += (3 - 2 * y) * A;
        } else {
            ++x;
            d += (3 - 2 * y) * A + s;
            s += 2 * B;
            RasterProgressRow(&progress);
        }
        --y;
        e.Spans(x, y);
    }
    return 1;
}

} // namespace

int RasterEllipseFill(DrawContext* context, RasterImage* image, int a, int b, const ColorRecord* colour,
                      int cx, int cy) {
    Ellipse e{context, image, colour, cx, cy, WalkFrame(a, b)};
    // A wide ellipse walks its columns; their spans are gathered (those within reach of the image)
    // and painted a row at a time, as the runs they make up, where a row span writes each pixel
    // as a column span does (images without a mask, not indexed). Without the memory the columns
    // are painted as they come.
    if (e.f.exchanged && image->type != RIMG_INDEXED && !image->mask) {
        e.columnCount = std::max<int64_t>(std::min<int64_t>(e.f.ry, e.reachY.hi + kStepReach) + 1, 0);
        e.columns = static_cast<int32_t*>(RasterAlloc(sizeof(int32_t) * static_cast<size_t>(e.columnCount)));
        if (e.columns) std::fill(e.columns, e.columns + e.columnCount, -1);
    }
    const int painted = FillWalk(e);
    if (e.columns) {
        PaintColumnRows(e);
        RasterFree(e.columns);
    }
    return painted;
}

int RasterEllipseOutlineSoft(DrawContext* context, RasterImage* image, int a, int b,
                             const ColorRecord* colour, int cx, int cy) {
    uint8_t* table = nullptr;
    if (!RasterBuildProfileTable(&table, 1)) {
        RasterFree(table);
        return 0;
    }
    constexpr int kSize = 640;
    const Ellipse el{context, image, colour, cx, cy, WalkFrame(a, b)};
    const double A = static_cast<double>(el.f.rx) * el.f.rx, B = static_cast<double>(el.f.ry) * el.f.ry;
    const Walk w(el.f.rx, el.f.ry, true);
    const int64_t last = w.Last1();
    RasterProgress progress;
    RasterProgressBegin(&progress, context, el.f.rx);
    int x = 0, y = el.f.ry;
    double d = A / 4 + B - y * A, t = -2 * A * (y - 1), e = 0;
    bool lowered = false;
    while ((x + 1) * B < (y - 0.5) * A) {
        if (!el.Near(x, y, false)) {
            const int64_t to = w.Skip1(el, x, y, false, last);
            if (to > x) {
                const int64_t before = w.Row1(to - 1);
                const double previous = w.D1(to - 1, before);
                lowered = previous >= 0;
                e = Distance1(static_cast<double>(before), previous, A) + (lowered ? 0.5 : -0.5);
                x = static_cast<int>(to);
                y = static_cast<int>(w.Row1(to));
                d = w.D1(x, y);
                t = -2 * A * (y - 1);
                continue;
            }
        }
        el.Plot4(x, y, Entry(table, kSize, e));
        el.Plot4(x, y + 1, Entry(table, kSize, 1 - e));
        el.Plot4(x, y - 1, Entry(table, kSize, 1 + e));
        e = Distance1(y, d, A);
        lowered = d >= 0;
        if (lowered) {
            e += 0.5;
            --y;
            d += t + (2 * x + 3) * B;
            t += 2 * A;
        } else {
            e -= 0.5;
            d += (2 * x + 3) * B;
        }
        ++x;
        RasterProgressRow(&progress);
    }
    if (lowered) el.Plot4(x, y + 1, Entry(table, kSize, 1 - e));
    d = (x + 0.5) * (x + 0.5) * B + ((y - 1.0) * (y - 1.0) - B) * A;
    double s = 2 * B * (x + 1);
    const int xs = x, ys = y;
    while (y >= 0) {
        if (!el.Near(x, y, false)) {
            const int64_t to = w.Skip2(el, x, y, false, xs, ys);
            if (to < 0) break;
            if (to < y) {
                const int64_t before = w.Col2(xs, ys, to + 1);
                const double previous = w.D2(before, to + 1);
                e = Distance2(static_cast<double>(before), previous, B) + (previous >= 0 ? 0.5 : -0.5);
                y = static_cast<int>(to);
                x = static_cast<int>(w.Col2(xs, ys, y));
                d = w.D2(x, y);
                s = 2 * B * (x + 1);
                continue;
            }
        }
        el.Plot4(x, y, Entry(table, kSize, e));
        el.Plot4(x + 1, y, Entry(table, kSize, 1 - e));
        el.Plot4(x - 1, y, Entry(table, kSize, 1 + e));
        e = Distance2(x, d, B);
        if (d >= 0) {
            e += 0.5;
            d += (3 - 2 * y) * A;
        } else {
            e -= 0.5;
            d += s + (3 - 2 * y) * A;
            ++x;
            s += 2 * B;
            RasterProgressRow(&progress);
        }
        --y;
    }
    RasterFree(table);
    return 1;
}

namespace {

int FillSoft(DrawContext* context, RasterImage* image, int a, int b, const ColorRecord* colour, int cx,
             int cy, const Cover* cover) {
    // Built once: working it out for every ellipse costs more than a small one's walk.
    static const auto kTable = [] {
        std::array<uint8_t, 512> t;
        RasterEllipseSoftTable(t.data());
        return t;
    }();
    const uint8_t* table = kTable.data();
    Ellipse el{context, image, colour, cx, cy, SoftFrame(a, b)};
    el.cover = cover;
    const double A = static_cast<double>(el.f.rx) * el.f.rx, B = static_cast<double>(el.f.ry) * el.f.ry;
    const Walk w(el.f.rx, el.f.ry, true);
    const int64_t last = w.Last1();
    auto weight = [&](double f) { return f > 0 ? 255 : Entry(table, 512, f); };
    RasterProgress progress;
    RasterProgressBegin(&progress, context, el.f.rx);
    int x = 0, y = el.f.ry;
    double d = A / 4 + B - y * A, t = -2 * A * (y - 1), f = -0.5;
    bool lowered = false;
    while ((x + 1) * B < (y - 0.5) * A) {
        if (!el.Near(x, y, d >= 0)) {
            const int64_t to = w.Skip1(el, x, y, true, last);
            if (to > x) {
                const int64_t before = w.Row1(to - 1);
                const double previous = w.D1(to - 1, before);
                lowered = previous >= 0;
                f = Distance1(static_cast<double>(before), previous, A) - (lowered ? 0 : 1);
                x = static_cast<int>(to);
                y = static_cast<int>(w.Row1(to));
                d = w.D1(x, y);
                t = -2 * A * (y - 1);
                continue;
            }
        }
        el.Plot4(x, y, weight(f));
        if (y < el.f.ry) el.Plot4(x, y + 1, Entry(table, 512, 1 - f));
        f = Distance1(y, d, A);
        lowered = d >= 0;
        if (lowered) {
            --y;
            d += t + (2 * x + 3) * B;
            t += 2 * A;
            el.Spans(x, y);
        } else {
            d += (2 * x + 3) * B;
            f -= 1;
        }
        ++x;
        RasterProgressRow(&progress);
    }
    if (lowered) el.Plot4(x, y + 1, Entry(table, 512, 1 - f));
    d = (x + 0.5) * (x + 0.5) * B + ((y - 1.0) * (y - 1.0) - B) * A;
    double s = 2 * B * (x + 1);
    const int xs = x, ys = y;
    while (y >= 0) {
        if (!el.Near(x, y, true)) {
            const int64_t to = w.Skip2(el, x, y, true, xs, ys);
            if (to < 0) break;
            if (to < y) {
                const int64_t before = w.Col2(xs, ys, to + 1);
                const double previous = w.D2(before, to + 1);
                f = Distance2(static_cast<double>(before), previous, B) - (previous >= 0 ? 0 : 1);
                y = static_cast<int>(to);
                x = static_cast<int>(w.Col2(xs, ys, y));
                d = w.D2(x, y);
                s = 2 * B * (x + 1);
                continue;
            }
        }
        el.Plot4(x, y, weight(f));
        if (x != el.f.rx) el.Plot4(x + 1, y, Entry(table, 512, 1 - f));
        f = Distance2(x, d, B);
        if (d >= 0) {
            d += (3 - 2 * y) * A;
            el.Spans(std::max(x - 1, 0), y - 1);
        } else {
            el.Spans(x, y - 1);
            ++x;
            d += s + (3 - 2 * y) * A;
            f -= 1;
            s += 2 * B;
            RasterProgressRow(&progress);
        }
        --y;
    }
    return 1;
}

constexpr int kStampRowsAhead = 4;

// The smooth solid fill through a sparse mask of the window's size (x0, y0 of the box, w x h,
// at ox, oy of the image): only the edges' hulls are cleared and composited, and the covered
// spans are painted whole. The mask's spans would hold full weights, whatever the edges put
// under them, only when its copies are opaque: the caller sees to that.
int FillSoftSparse(DrawContext* context, RasterImage* image, int a, int b, int x0, int y0, int w, int h,
                   int ox, int oy) {
    AlphaMask* mask = AlphaMaskCreate(w, h);
    RasterImage* view = mask ? AlphaMaskAsImage(mask) : nullptr;
    auto* rows = static_cast<CoverRow*>(RasterAlloc(sizeof(CoverRow) * static_cast<size_t>(h)));
    int result = -1;
    if (view && rows) {
        std::fill(rows, rows + h,
                  CoverRow{{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, INT32_MAX, INT32_MIN});
        const Cover cover{rows, h, w, a / 2 - x0, mask->data, static_cast<ptrdiff_t>(mask->stride)};
        const int edgeMode = context->edgeMode, drawOp = context->drawOp;
        context->edgeMode = 0;
        context->drawOp = 1;
        ColorRecord white;
        ClrMake(&white, kModelGrey, 255);
        FillSoft(context, view, a, b, &white, a / 2 - x0, b / 2 - y0, &cover);
        context->edgeMode = edgeMode;
        context->drawOp = drawOp;
        const int mode = context->mergeMode;
        context->mergeMode = RasterMergeForDrawOp(drawOp, mode);
        const RasterRowStamp stamp(context, image, &context->brush->rampColors[0]);
        const int64_t bits = image->bitsPerPixel;
        for (int r = 0; r < h; ++r) {
            const CoverRow& row = rows[r];
            const uint8_t* weights = mask->data + static_cast<ptrdiff_t>(r) * mask->stride;
            // The edges' image bytes a few rows ahead are asked for now: their blends wait on
            // them otherwise.
            if (r + kStampRowsAhead < h) {
                const CoverRow& ahead = rows[r + kStampRowsAhead];
                const uint8_t* p =
                    image->pixels + static_cast<ptrdiff_t>(oy + r + kStampRowsAhead) * image->stride;
                for (int side = 0; side < 2; ++side)
                    if (ahead.lo[side] <= ahead.hi[side]) {
                        __builtin_prefetch(p + (ox + ahead.lo[side]) * bits / 8, 1);
                        __builtin_prefetch(p + (ox + ahead.hi[side]) * bits / 8, 1);
                    }
            }
            auto edge = [&](int lo, int hi) {
                if (lo <= hi) stamp.Row(oy + r, ox + lo, weights + lo, hi - lo + 1);
            };
            for (int side = 0; side < 2; ++side) {
                if (row.spanLo > row.spanHi) {
                    edge(row.lo[side], row.hi[side]);
                } else {
                    edge(row.lo[side], std::min(row.hi[side], row.spanLo - 1));
                    edge(std::max(row.lo[side], row.spanHi + 1), row.hi[side]);
                }
            }
            if (row.spanLo <= row.spanHi) stamp.Full(oy + r, ox + row.spanLo, row.spanHi - row.spanLo + 1);
        }
        context->mergeMode = mode;
        result = 1;
    }
    RasterFree(rows);
    RasterImageFree(view);
    AlphaMaskFree(mask);
    return result;
}

} // namespace

int RasterEllipseFillSoft(DrawContext* context, RasterImage* image, int a, int b, const ColorRecord* colour,
                          int cx, int cy) {
    return FillSoft(context, image, a, b, colour, cx, cy, nullptr);
}

int RasterEllipseStencilFill(DrawContext* context, RasterImage* image, int a, int b, int cx, int cy) {
    const int e = std::max(a / 2, 1), f = std::max(b / 2, 1);
    DrawContext* stencilContext = RasterStencilContext(context);
    RasterImage* stencil = RasterImageCreate(RIMG_BITS1, a, b, 0, 0);
    int result = 0;
    if (stencilContext && stencil) {
        RasterImageFill(stencil, 0);
        stencilContext->current = {e, f};
        RasterDrawEllipse(stencilContext, stencil, a, b);
        const RasterPoint origin{cx - e, cy - f};
        RasterRect whole;
        RasterRectSet(&whole, 0, b - 1, a - 1, 0);
        result = RasterBrushStencilFill(context, image, stencil, &origin, &whole);
    }
    RasterImageFree(stencil);
    DrawContextFree(stencilContext);
    return result;
}

namespace {

int DrawEllipse(DrawContext* context, RasterImage* image, int width, int height, bool sparse) {
    if (!context || !image || !image->pixels || image->width <= 0 || image->height <= 0 || !context->brush)
        return 0;
    // Sizes made positive in 64 bits: a mapped size may be the most negative int.
    const int a = ClampToInt(std::llabs(int64_t{DrawContextScaleX(context, width)})),
              b = ClampToInt(std::llabs(int64_t{DrawContextScaleY(context, height)}));
    const int cx = context->current.x, cy = context->current.y;
    // The walks take time in proportion to the size, wherever the ellipse lies: sizes are bounded,
    // and an ellipse that misses the image is not walked at all.
    if (a > kRasterEllipseLimit || b > kRasterEllipseLimit || !RasterDeviceInRange(cx) ||
        !RasterDeviceInRange(cy))
        return 0;
    if (int64_t{cx} - a / 2 >= image->width || int64_t{cx} - a / 2 + a < 0 ||
        int64_t{cy} - b / 2 >= image->height || int64_t{cy} - b / 2 + b < 0)
        return 1;
    if (a < 3 || b < 3) {
        // Centre and sizes are device values already: the rectangle is filled as it stands.
        if (a > 0 && b > 0) {
            const int64_t left = int64_t{cx} - a / 2, bottom = int64_t{cy} - b / 2;
            RasterRect rect;
            RasterRectSet(&rect, ClampToInt(left), ClampToInt(bottom + b - 1), ClampToInt(left + a - 1),
                          ClampToInt(bottom));
            RasterFillBrushDeviceRect(context, image, &rect);
        }
        return 1;
    }
    RasterBrush* brush = context->brush;
    const uint32_t kind = brush->kind;
    if (kind < BRUSH_HOLLOW || kind > BRUSH_TILE_CALLBACK) return 0;
    if (kind == BRUSH_HOLLOW) {
        const ColorRecord colour = RasterPrepareColour(image, &context->foreColor);
        return context->edgeMode == 1 ? RasterEllipseOutlineSoft(context, image, a, b, &colour, cx, cy)
                                      : RasterEllipseOutline(context, image, a, b, &colour, cx, cy);
    }
    if (context->edgeMode != 1) {
        if (kind != BRUSH_SOLID) return RasterEllipseStencilFill(context, image, a, b, cx, cy);
        const ColorRecord colour = RasterPrepareColour(image, &brush->rampColors[0]);
        return RasterEllipseFill(context, image, a, b, &colour, cx, cy);
    }
    // Smooth edges: the coverage into a mask, then the colour or brush through it. The mask holds
    // only the part of the ellipse's box [0, a] x [0, b] that can reach the image (window x0, y0
    // of w x h), so its memory and filling are bounded by the image; the walk is clipped to it.
    const RasterPoint origin{cx - a / 2, cy - b / 2};
    int x0 = 0, y0 = 0, w = 0, h = 0;
    if (kind == BRUSH_SOLID) {
        x0 = std::max(0, -origin.x);
        y0 = std::max(0, -origin.y);
        w = std::min(a, image->width - 1 - origin.x) - x0 + 1;
        h = std::min(b, image->height - 1 - origin.y) - y0 + 1;
    } else {
        // A brush is painted over a temporary image of the box's size cut to the image's, from
        // the box's corner: the mask covers that much.
        w = std::min(a + 1, image->width);
        h = std::min(b + 1, image->height);
    }
    if (w <= 0 || h <= 0) return 1;
    // The mask's covered spans hold full weights when its copies are opaque (they blend the edges
    // under them to 255 too); images the row stamp composites.
    if (sparse && kind == BRUSH_SOLID && context->opacity == 255 &&
        merge::Grey::Map(context->mergeMode) == merge::Op::Copy && RasterRowStamp::Ok(image)) {
        const int painted = FillSoftSparse(context, image, a, b, x0, y0, w, h, origin.x + x0, origin.y + y0);
        if (painted >= 0) return painted;
    }
    AlphaMask* mask = AlphaMaskCreate(w, h);
    RasterImage* view = mask ? AlphaMaskAsImage(mask) : nullptr;
    int result = 0;
    if (view) {
        AlphaMaskFill(mask, 0);
        const int edgeMode = context->edgeMode, drawOp = context->drawOp;
        context->edgeMode = 0;
        context->drawOp = 1;
        ColorRecord white;
        ClrMake(&white, kModelGrey, 255);
        RasterEllipseFillSoft(context, view, a, b, &white, a / 2 - x0, b / 2 - y0);
        context->edgeMode = edgeMode;
        context->drawOp = drawOp;
        const int mode = context->mergeMode;
        context->mergeMode = RasterMergeForDrawOp(drawOp, mode);
        if (kind == BRUSH_SOLID) {
            result = RasterStampMask(context, image, origin.x + x0, origin.y + y0, w, h, mask, 0, 0,
                                     &brush->rampColors[0]);
        } else {
            RasterRect whole;
            RasterRectSet(&whole, 0, b, a, 0);
            result = RasterBrushMaskedFill(context, image, nullptr, mask, &origin, &whole);
        }
        context->mergeMode = mode;
    }
    RasterImageFree(view);
    AlphaMaskFree(mask);
    return result;
}

} // namespace

int RasterDrawEllipse(DrawContext* context, RasterImage* image, int width, int height) {
    return DrawEllipse(context, image, width, height, true);
}

int RasterDrawEllipseMasked(DrawContext* context, RasterImage* image, int width, int height) {
    return DrawEllipse(context, image, width, height, false);
}
