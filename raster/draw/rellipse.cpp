// Axis-aligned ellipses centred on the context's current point: midpoint outlines and fills,
// their smooth forms, and brush fills through a stencil or a coverage mask.
#include "draw-private.h"

#include "rconvert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The frame the walks run in: semi-axes rx and ry, the extra column and row of even sizes, and
// whether frame x is image y.
struct Frame {
    int rx, ry, ex, ey;
    bool exchanged;
};

Frame WalkFrame(int a, int b) {
    const int minor = std::min(a, b), major = std::max(a, b);
    return {std::max((minor - 1) / 2, 1), std::max((major - 1) / 2, 1), minor % 2 == 0, major % 2 == 0,
            b < a};
}

Frame SoftFrame(int a, int b) {
    return {std::max((a - 1) / 2, 1), std::max((b - 1) / 2, 1), a % 2 == 0, b % 2 == 0, false};
}

struct Ellipse {
    DrawContext* context;
    RasterImage* image;
    const ColorRecord* colour;
    int cx, cy;
    Frame f;

    void Pixel(int x, int y, int weight) const {
        if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
        RasterSetPixel(image, x, y, colour, weight * static_cast<int>(context->opacity & 0xFF) / 255,
                       context->drawOp, context->mergeMode);
    }

    void Plot4(int x, int y, int weight) const {
        if (weight <= 0) return;
        const int X = f.exchanged ? y : x, Y = f.exchanged ? x : y;
        const int EX = f.exchanged ? f.ey : f.ex, EY = f.exchanged ? f.ex : f.ey;
        Pixel(cx + X, cy + Y, weight);
        if (EX || X) {
            Pixel(cx - EX - X, cy + Y, weight);
            if (EY || Y) Pixel(cx - EX - X, cy - EY - Y, weight);
        }
        if (EY || Y) Pixel(cx + X, cy - EY - Y, weight);
    }

    void Spans(int x, int y) const {
        const int length = f.ex + 1 + 2 * x;
        if (!f.exchanged) {
            const int left = cx - f.ex - x;
            RasterHSpan(context, image, cy + y, left, length, colour);
            if (cy - f.ey - y != cy + y) RasterHSpan(context, image, cy - f.ey - y, left, length, colour);
        } else {
            const int bottom = cy - f.ex - x;
            RasterVSpan(context, image, cx + y, bottom, length, colour);
            if (cx - f.ey - y != cx + y) RasterVSpan(context, image, cx - f.ey - y, bottom, length, colour);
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

} // namespace

void RasterEllipseSoftTable(uint8_t table[512]) {
    for (int i = 0; i < 512; ++i) {
        const double v = i < 256 ? 255 - i * i / 512.0 : 255 - (511 - (511.0 - i) * (511 - i) / 256) / 2;
        table[i] = static_cast<uint8_t>(static_cast<int>(v));
    }
}

int RasterEllipseOutline(DrawContext* context, RasterImage* image, int a, int b, const ColorRecord* colour,
                         int cx, int cy) {
    const Ellipse e{context, image, colour, cx, cy, WalkFrame(a, b)};
    const double A = static_cast<double>(e.f.rx) * e.f.rx, B = static_cast<double>(e.f.ry) * e.f.ry;
    RasterProgress progress;
    RasterProgressBegin(&progress, context, e.f.rx);
    int x = 0, y = e.f.ry;
    e.Plot4(x, y, 255);
    double d = A / 4 + B - y * A, t = -2 * A * (y - 1);
    while ((y - 0.5) * A > (x + 1) * B) {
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
    while (y >= 1) {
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

int RasterEllipseFill(DrawContext* context, RasterImage* image, int a, int b, const ColorRecord* colour,
                      int cx, int cy) {
    const Ellipse e{context, image, colour, cx, cy, WalkFrame(a, b)};
    const double A = static_cast<double>(e.f.rx) * e.f.rx, B = static_cast<double>(e.f.ry) * e.f.ry;
    RasterProgress progress;
    RasterProgressBegin(&progress, context, e.f.rx);
    int x = 0, y = e.f.ry;
    double d = A / 4 + B - y * A, t = -2 * A * (y - 1);
    bool painted = false; // whether row y is painted
    while ((y - 0.5) * A > (x + 1) * B) {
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
    while (y >= 1) {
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
    RasterProgress progress;
    RasterProgressBegin(&progress, context, el.f.rx);
    int x = 0, y = el.f.ry;
    double d = A / 4 + B - y * A, t = -2 * A * (y - 1), e = 0;
    bool lowered = false;
    while ((x + 1) * B < (y - 0.5) * A) {
        el.Plot4(x, y, Entry(table, kSize, e));
        el.Plot4(x, y + 1, Entry(table, kSize, 1 - e));
        el.Plot4(x, y - 1, Entry(table, kSize, 1 + e));
        e = Root((y - 0.5) * (y - 0.5) - d / A) - (y - 0.5);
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
    while (y >= 0) {
        el.Plot4(x, y, Entry(table, kSize, e));
        el.Plot4(x + 1, y, Entry(table, kSize, 1 - e));
        el.Plot4(x - 1, y, Entry(table, kSize, 1 + e));
        e = Root((x + 0.5) * (x + 0.5) - d / B) - (x + 0.5);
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

int RasterEllipseFillSoft(DrawContext* context, RasterImage* image, int a, int b, const ColorRecord* colour,
                          int cx, int cy) {
    uint8_t table[512];
    RasterEllipseSoftTable(table);
    const Ellipse el{context, image, colour, cx, cy, SoftFrame(a, b)};
    const double A = static_cast<double>(el.f.rx) * el.f.rx, B = static_cast<double>(el.f.ry) * el.f.ry;
    auto weight = [&](double f) { return f > 0 ? 255 : Entry(table, 512, f); };
    RasterProgress progress;
    RasterProgressBegin(&progress, context, el.f.rx);
    int x = 0, y = el.f.ry;
    double d = A / 4 + B - y * A, t = -2 * A * (y - 1), f = -0.5;
    bool lowered = false;
    while ((x + 1) * B < (y - 0.5) * A) {
        el.Plot4(x, y, weight(f));
        if (y < el.f.ry) el.Plot4(x, y + 1, Entry(table, 512, 1 - f));
        f = Root((y - 0.5) * (y - 0.5) - d / A) - (y - 0.5);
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
    while (y >= 0) {
        el.Plot4(x, y, weight(f));
        if (x != el.f.rx) el.Plot4(x + 1, y, Entry(table, 512, 1 - f));
        f = Root((x + 0.5) * (x + 0.5) - d / B) - (x + 0.5);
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

int RasterDrawEllipse(DrawContext* context, RasterImage* image, int width, int height) {
    if (!context || !image || !image->pixels || image->width <= 0 || image->height <= 0 || !context->brush)
        return 0;
    const int a = std::abs(DrawContextScaleX(context, width)),
              b = std::abs(DrawContextScaleY(context, height));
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
    // Smooth edges: the coverage into a mask, then the colour or brush through it.
    AlphaMask* mask = AlphaMaskCreate(a + 1, b + 1);
    RasterImage* view = mask ? AlphaMaskAsImage(mask) : nullptr;
    int result = 0;
    if (view) {
        AlphaMaskFill(mask, 0);
        const int edgeMode = context->edgeMode, drawOp = context->drawOp;
        context->edgeMode = 0;
        context->drawOp = 1;
        ColorRecord white;
        ClrMake(&white, kModelGrey, 255);
        RasterEllipseFillSoft(context, view, a, b, &white, a / 2, b / 2);
        context->edgeMode = edgeMode;
        context->drawOp = drawOp;
        const int mode = context->mergeMode;
        context->mergeMode = RasterMergeForDrawOp(drawOp, mode);
        const RasterPoint origin{cx - a / 2, cy - b / 2};
        if (kind == BRUSH_SOLID) {
            result = RasterStampMask(context, image, origin.x, origin.y, a + 1, b + 1, mask, 0, 0,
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
