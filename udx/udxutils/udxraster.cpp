// The raster drawing calls of the device layer (see udxraster.h).
#include "udxraster.h"

#include "rdraw.h"

// Forwards the device layer's drawing calls to the raster module, adding only fixed arguments, a
// path record or a grey colour on the way. The fill and line calls take no brush argument, so a
// caller sets the brush on the same context first, through this method or the grey one. Results of
// the drawing calls come back unchanged, and the methods keep no state of their own.
void UdxRasterSetSolid(DrawContext* context, const ColorRecord* colour) {
    if (!colour) {
        // The hollow brush is given the context's present foreground colour, and the early return
        // leaves that foreground as it was.
        RasterBrushModify(context->brush, BRUSH_HOLLOW, 1, 1, &context->foreColor, nullptr, nullptr, nullptr,
                          0, 0, 0, 0, nullptr, nullptr, 0);
        return;
    }
    RasterBrushModify(context->brush, BRUSH_SOLID, 1, 1, colour, nullptr, nullptr, nullptr, 0, 0, 0, 0,
                      nullptr, nullptr, 0);
    DrawContextSetForeColor(nullptr, context, colour);
}

void UdxRasterSetGrey(DrawContext* context, int level) {
    ColorRecord colour;
    // One level goes into all three components, so the result is neutral; the local record only
    // has to last until the call below returns.
    ClrMakeRgb(&colour, level, level, level);
    UdxRasterSetSolid(context, &colour);
}

int UdxRasterFillPolygon(DrawContext* context, RasterImage* image, const RasterPoint* points, int count) {
    return RasterFillPolygon(context, image, points, count);
}

int UdxRasterDrawPolyline(DrawContext* context, RasterImage* image, const RasterPoint* points, int count) {
    return RasterDrawPolyline(context, image, points, count);
}

int UdxRasterThickPolyline(DrawContext* context, RasterImage* image, const RasterPoint* points, int count,
                           int width, int flags) {
    return RasterDrawThickPolyline(context, image, points, count, width, flags);
}

// Each node word carries the kind and close flag together: UdxRasterNode turns type byte 0xC8 into
// 3 | 4 = 7.
int UdxRasterDrawPath(DrawContext* context, RasterImage* image, int count, RasterPoint* points,
                      uint32_t* nodes) {
    const RasterPath path{count, points, nodes};
    return RasterDrawPath(context, image, &path);
}

// Reads exactly six coefficients and passes them in array order. The source comes before the
// destination here, the reverse of UdxRasterDistort, so take care when swapping one call for the
// other.
int UdxRasterTransform(DrawContext* context, RasterImage* source, RasterImage* destination,
                       const double m[6]) {
    return RasterTransformImage(context, source, destination, nullptr, m[0], m[1], m[2], m[3], m[4], m[5]);
}

RasterImage* UdxRasterDistort(DrawContext* context, RasterImage* destination, RasterImage* source,
                              const RasterRect* rectangle, const RasterPoint* corners) {
    return RasterDistortImage(context, destination, source, rectangle, corners);
}

int UdxRasterFillStencil(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                         const RasterImage* stencil, int sx, int sy, const ColorRecord* colour) {
    return RasterFillStencil(context, image, x, y, width, height, stencil, sx, sy, colour, 0);
}

int UdxRasterFillDeviceRect(DrawContext* context, RasterImage* image, const RasterRect* rect,
                            const ColorRecord* colour) {
    return RasterFillRectColor(context, image, rect, colour);
}
