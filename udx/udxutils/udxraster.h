// The device layer's calls into the raster drawing module. They live in a translation unit of
// their own because the raster path's node names clash with those of the device layer's path
// model; callers pass raster node words (kind in bits 0-1, close flag in bit 2).
#pragma once

#include "raster.h"

#include <cstdint>

// Solid brush and foreground colour (a null colour: a hollow brush).
void UdxRasterSetSolid(DrawContext* context, const ColorRecord* colour);
void UdxRasterSetGrey(DrawContext* context, int level);
// A device rectangle (inclusive, y upwards) in a colour already in the image's model.
int UdxRasterFillDeviceRect(DrawContext* context, RasterImage* image, const RasterRect* rect,
                            const ColorRecord* colour);
int UdxRasterFillPolygon(DrawContext* context, RasterImage* image, const RasterPoint* points, int count);
int UdxRasterDrawPolyline(DrawContext* context, RasterImage* image, const RasterPoint* points, int count);
int UdxRasterThickPolyline(DrawContext* context, RasterImage* image, const RasterPoint* points, int count,
                           int width, int flags);
int UdxRasterDrawPath(DrawContext* context, RasterImage* image, int count, RasterPoint* points,
                      uint32_t* nodes);
// Source pixel (x, y upwards) to destination pixel through m[0..5] (x from x, x from y, x offset,
// y from x, y from y, y offset).
int UdxRasterTransform(DrawContext* context, RasterImage* source, RasterImage* destination,
                       const double m[6]);
RasterImage* UdxRasterDistort(DrawContext* context, RasterImage* destination, RasterImage* source,
                              const RasterRect* rectangle, const RasterPoint* corners);
int UdxRasterFillStencil(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                         const RasterImage* stencil, int sx, int sy, const ColorRecord* colour);
// The raster node word of a path node type byte: kind from the top two bits, close from 0x8.
inline uint32_t UdxRasterNode(uint8_t type) {
    return static_cast<uint32_t>(type >> 6) | ((type & 0x8) ? 4u : 0u);
}
