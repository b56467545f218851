// What the two image drawers share (on a device context and into a raster image): affine
// helpers over TransfoMatrix, pixel boxes of mapped rectangles, the image part under a strip and
// the one-bit mask of a placed image rectangle within a strip.
#pragma once

#include "raster.h"
#include "transfo.h"

#include <cstdint>
#include <vector>

// A pixel box, ends exclusive, in whichever orientation the caller works.
struct PixelBox {
    int64_t x0, y0, x1, y1;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

TransfoMatrix ImgTranslation(double x, double y);
TransfoMatrix ImgScaling(double x, double y);
// m then n.
TransfoMatrix ImgThen(TransfoMatrix m, const TransfoMatrix& n);
void ImgApply(const TransfoMatrix& m, double x, double y, double* ox, double* oy);
PixelBox ImgIntersect(const PixelBox& a, const PixelBox& b);
// The box of the rectangle's four corners mapped by m (floor and ceiling, held to +-1e9).
PixelBox ImgMapBox(const TransfoMatrix& m, double x0, double y0, double x1, double y1);
// The image part under a strip: the strip mapped back through `inverse`, widened by `widen`
// pixels and cut to the image.
PixelBox ImgStripPart(const TransfoMatrix& inverse, const PixelBox& strip, int widen, int64_t width,
                      int64_t height);
// Fills a one-bit mask with the quadrilateral (raster pixel coordinates relative to the mask)
// and clears its border 3 pixels wide, which pulls the mask in by about one and a half pixels.
void ImgQuadMask(DrawContext* context, RasterImage* mask, const RasterPoint quad[4]);

// One axis of a placement without turn or shear (device = scale * image + shift): each device
// pixel shows the image pixel under its centre, whichever strip it falls in, so that strips drawn
// apart meet without a seam.
struct ImgStraightAxis {
    double scale, shift;
    int64_t size; // image pixels

    int64_t At(int64_t device) const;
    // The image pixels shown by device pixels [from, to), relative to the part starting at
    // `first`; `reversed` lists them from the last device pixel down.
    void Table(int64_t from, int64_t to, int64_t first, bool reversed, std::vector<int>* out) const;
};
// The image part the device pixels of a strip show.
PixelBox ImgStraightPart(const ImgStraightAxis& across, const ImgStraightAxis& up, const PixelBox& strip);
// Fills the strip with the part's pixels the tables pick: rows, then pixels within each row.
// False for pixel sizes it does not know, or a strip of another pixel size.
bool ImgStraightCopy(RasterImage* strip, const RasterImage* part, const std::vector<int>& columns,
                     const std::vector<int>& rows);
