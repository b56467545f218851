// Raster drawing and transforms: brushes, pens and stamps, span setters and the bit-run
// helpers, colours prepared for an image type, and the affine matrices of image transforms.
// Device pixels throughout: row 0 is the bottom row, y grows upwards, rectangles are inclusive.
#pragma once

#include "raster.h"

#include <cstddef>
#include <cstdint>

// ---- brushes ----

enum RasterBrushKind : uint32_t {
    BRUSH_HOLLOW = 1,
    BRUSH_SOLID = 2,
    BRUSH_LINEAR = 3,
    BRUSH_RADIAL = 4,
    BRUSH_SQUARE = 5,
    BRUSH_CONICAL = 6,
    BRUSH_TILE = 7,
    BRUSH_TILE_CALLBACK = 8,
};

constexpr int kBrushMaxRamp = 256;

// Returns a new image to be tiled (freed by the fill), or null.
typedef RasterImage* (*RasterTileProc)(uint32_t data, int width, int height);

struct RasterBrush {
    uint32_t kind;          // RasterBrushKind
    int32_t steps;          // graduation steps of kinds 3-6
    uint32_t edgePad;       // percent; 1-49 pads the ramp with its end colours
    uint32_t centreX;       // percent of the fill width from the left
    uint32_t centreY;       // percent of the fill height from the bottom
    int32_t angle;          // whole degrees 0-359, counter-clockwise
    int32_t midpoint;       // middle colour of a two-colour ramp; 50
    ColorRecord startColor; // carried along, never read by the drawing code
    ColorRecord endColor;
    RasterImage* tile; // kind 7; not owned
    int32_t fillRule;  // 1 nonzero winding, else even-odd
    uint32_t rampCount;
    ColorRecord rampColors[kBrushMaxRamp]; // a solid brush's colour is entry 0
    uint32_t rampPositions[kBrushMaxRamp]; // strictly increasing from 0
    uint32_t callbackData;
    RasterTileProc tileCallback; // kind 8
};

RasterBrush* RasterBrushCreate(uint32_t kind, int steps, uint32_t rampCount, const ColorRecord* rampColors,
                               const uint32_t* rampPositions, const ColorRecord* startColor,
                               const ColorRecord* endColor, int angle, int centreX, int centreY, int edgePad,
                               RasterImage* tile, RasterTileProc tileCallback, int fillRule);
int RasterBrushModify(RasterBrush* brush, uint32_t kind, int steps, uint32_t rampCount,
                      const ColorRecord* rampColors, const uint32_t* rampPositions,
                      const ColorRecord* startColor, const ColorRecord* endColor, int angle, int centreX,
                      int centreY, int edgePad, RasterImage* tile, RasterTileProc tileCallback, int fillRule);
int RasterBrushFree(RasterBrush* brush);
void RasterBrushSetRampColor(ColorRecord* previous, RasterBrush* brush, const ColorRecord* colour, int index);
void RasterBrushGetRampColor(ColorRecord* out, const RasterBrush* brush, int index);

// ---- pens and stamps ----

enum NibShape : int16_t {
    NIB_ROUND = 0,
    NIB_SQUARE = 1,
    NIB_COPY = 2,
};

enum NibFalloff : int16_t {
    FALLOFF_LINEAR = 1,
    FALLOFF_EASED = 2,
    FALLOFF_QUADRATIC = 3,
};

struct RasterPen {
    int16_t size;     // nib width in pixels before rotation
    int16_t nibShape; // NibShape
    int16_t aspect;   // percent: height relative to width
    int16_t angle;    // degrees
    int16_t hardness; // percent
    int16_t strength; // percent: weight of the centre
    int16_t falloff;  // NibFalloff
    ColorRecord colour;
    AlphaMask* nib; // owned
};

// The record of a context's second pen slot: an image owning a clip region.
struct RasterStamp {
    RasterImage* image;
};

int RasterPenFree(RasterPen* pen);
int RasterStampFree(RasterStamp* stamp);

// ---- colours and bit runs ----

// Converts a colour to the model of the image's type (RGB for 1 and 10, CMYK 0-255 for 3, HSB
// for 4, grey for 5, black and white for 6); other types leave out untouched.
void RasterColorForImage(ColorRecord* out, const RasterImage* image, const ColorRecord* colour);
// Sets (set nonzero) or clears count bits from bit `first`, most significant bit first: the
// number of bits written into a last partial byte.
int BitRowSetRun(uint8_t* row, int first, int count, int set);
// The same walk, inverting; nothing and 0 when invert is 0.
int BitRowInvertRun(uint8_t* row, int first, int count, int invert);

// ---- span setters ----

// Paint pixels x .. x + count - 1 of row y (RasterHSpan) or rows y .. y + count - 1 of column x
// (RasterVSpan) in a colour prepared for the image (RasterColorForImage, or an index record for
// indexed images) under the context's drawing operation, merge mode and opacity and the
// image's region and mask. 0 when the run misses the image or the operation does not apply.
int RasterHSpan(DrawContext* context, RasterImage* image, int y, int x, int count, const ColorRecord* colour);
int RasterVSpan(DrawContext* context, RasterImage* image, int x, int y, int count, const ColorRecord* colour);

// ---- lines ----

// One-pixel segments from p to q in device pixels, leaving out startSkip pixels at p and
// endSkip at q. A segment that misses the image draws nothing and succeeds; so does the part of
// one that leaves it.
int RasterDrawLine(DrawContext* context, RasterImage* image, const RasterPoint* p, const RasterPoint* q,
                   int startSkip, int endSkip, const ColorRecord* colour);
int RasterDrawLineSmooth(DrawContext* context, RasterImage* image, const RasterPoint* p, const RasterPoint* q,
                         int startSkip, int endSkip, const ColorRecord* colour);
// Coverage bytes by distance in 1/256 pixel for an edge of width 1 (lines, 640 entries) or 2
// (polygon edges, 768 entries). The table is set even on failure; the caller frees it.
int RasterBuildProfileTable(uint8_t** table, int width);
// Whether the segment meets the rectangle (boundary included).
bool RasterSegmentVisible(const RasterPoint* p, const RasterPoint* q, const RasterRect* rect);

// ---- stencil and rectangle fills ----

// The set bits of the stencil's rectangle (sx, sy, width, height) painted onto the image's
// (x, y, width, height) in the colour; transparency 0-99 percent (0 opaque), else 0.
int RasterFillStencil(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                      const RasterImage* stencil, int sx, int sy, const ColorRecord* colour,
                      int transparency);
// The world rectangle from corner (x, y) over width x height, in one colour or with the
// context's brush. Sizes of 0 or less fill nothing and give 0.
int RasterFillRect(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                   const ColorRecord* colour);
int RasterFillBrushRect(DrawContext* context, RasterImage* image, const RasterPoint* corner, int width,
                        int height);
// The steps of the two: mapping to a normalised device rectangle (false for sizes below 1), a
// solid fill, the outline in the foreground colour, a brush fill through a temporary image, and
// the direct fill of rows when nothing but the colour matters.
bool RasterMapFillRect(RasterRect* out, const DrawContext* context, int x, int y, int width, int height);
int RasterFillRectColor(DrawContext* context, RasterImage* image, const RasterRect* rect,
                        const ColorRecord* colour);
int RasterFrameRect(DrawContext* context, RasterImage* image, const RasterRect* rect);
int RasterFillRectBrushed(DrawContext* context, RasterImage* image, const RasterRect* rect);
bool RasterFillDirectOk(const DrawContext* context, const RasterImage* image);
void RasterFillRectDirect(const DrawContext* context, RasterImage* image, const RasterRect* rect,
                          const ColorRecord* colour);
// The first column from x below end whose bit is `wanted` (end when none); the cursor points at
// the byte of column x and is left on the byte of the column returned.
int BitRowScan(const uint8_t** cursor, int x, int end, int wanted);

// ---- brush fills ----

// Graduation step of every pixel of the area to fill; row 0 is the bottom row. Entries are one
// byte for up to 256 steps, else two.
struct GradientMap {
    int32_t width;
    int32_t height;
    int32_t stride;    // bytes per row: the width rounded up to 4, times the entry size
    int32_t entrySize; // 1 or 2
    uint8_t* data;     // in the same block, after the fields
};

GradientMap* GradientMapCreate(int width, int height, int steps);
void GradientMapFree(GradientMap* map);
inline uint8_t* GradientMapRow(GradientMap* map, int y) {
    return map->data + static_cast<ptrdiff_t>(y) * map->stride;
}
uint32_t GradientMapEntry(const GradientMap* map, int x, int y);
void RasterBrushCentre(RasterPoint* out, const RasterBrush* brush, int width, int height);
int GradientMapLinear(GradientMap* map, int angle, int steps);
int GradientMapRadial(GradientMap* map, const RasterPoint* centre, int steps);
int GradientMapSquare(GradientMap* map, const RasterPoint* centre, int steps);
int GradientMapConical(GradientMap* map, const RasterPoint* centre, int angle, int steps);

// Fills the whole image with the context's brush (the geometry relative to the image).
int RasterBrushFillImage(DrawContext* context, RasterImage* image);
// Puts a copy of the context's brush with its ramp padded by the edge pad in its place and
// returns the brush it replaced, or null when no padding applies.
RasterBrush* RasterBrushPadEdges(DrawContext* context);
// One colour per step of the brush's ramp, in a colour model (RGB, CMYK 0-255, grey, black and
// white).
int RasterRampColors(RasterBrush* brush, ColorRecord* out, int model, int n);
void RasterRampMidColor(ColorRecord* out, int model, const ColorRecord* a, const ColorRecord* b);
int GradientMapRender(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                      const GradientMap* map, int steps);
int GradientRenderRgb8(RasterImage*, int x, int y, int w, int h, const GradientMap*, const ColorRecord*);
int GradientRenderRgb16(RasterImage*, int x, int y, int w, int h, const GradientMap*, const ColorRecord*);
int GradientRenderCmyk8(RasterImage*, int x, int y, int w, int h, const GradientMap*, const ColorRecord*);
int GradientRenderCmyk16(RasterImage*, int x, int y, int w, int h, const GradientMap*, const ColorRecord*);
int GradientRenderGrey8(RasterImage*, int x, int y, int w, int h, const GradientMap*, const ColorRecord*);
int GradientRenderGrey16(RasterImage*, int x, int y, int w, int h, const GradientMap*, const ColorRecord*);
int GradientRenderBits(DrawContext*, RasterImage*, int x, int y, int w, int h, const GradientMap*,
                       const ColorRecord*);
int GradientRenderIndexed(DrawContext*, RasterImage*, int x, int y, int w, int h, const GradientMap*,
                          const ColorRecord*);

// The fills of solid, tile and callback-tile brushes over a rectangle of the image.
int RasterBrushFillSolid(DrawContext* context, RasterImage* image, int x, int y, int width, int height);
int RasterBrushFillTile(DrawContext* context, RasterImage* image, int x, int y, int width, int height);
int RasterBrushFillCallback(DrawContext* context, RasterImage* image, int x, int y, int width, int height);

// A fresh context with a solid white brush of the context's fill rule, for rasterising shapes
// into 1-bit stencils.
DrawContext* RasterStencilContext(const DrawContext* context);
// The context's brush painted through the set bits of a 1-bit stencil, or through a region
// and/or mask, whose lower-left pixel lands on origin; only rect's size is used.
int RasterBrushStencilFill(DrawContext* context, RasterImage* image, const RasterImage* stencil,
                           const RasterPoint* origin, const RasterRect* rect);
int RasterBrushMaskedFill(DrawContext* context, RasterImage* image, ClipRegion* region, AlphaMask* mask,
                          const RasterPoint* origin, const RasterRect* rect);

// ---- matrices of image transforms ----

// Six doubles: x from x, x from y, x offset, y from x, y from y, y offset. Maps source pixel
// coordinates (column, row from the bottom) to destination coordinates.
struct RasterMatrix {
    double m[6];
};

void RasterMatrixSet(RasterMatrix* matrix, double m0, double m1, double m2, double m3, double m4, double m5);
void RasterMatrixTranslate(RasterMatrix* matrix, double tx, double ty);
void RasterMatrixRotate(RasterMatrix* matrix, double radians);
int RasterMatrixRotateRight(RasterMatrix* matrix, int degrees);
// out = first, then second; out may be either input.
void RasterMatrixConcat(RasterMatrix* out, const RasterMatrix* first, const RasterMatrix* second);
void RasterTransformCorners(RasterPoint out[4], int width, int height, const RasterMatrix* matrix);
void RasterRotationMatrix(int* outWidth, int* outHeight, RasterMatrix* matrix, int width, int height,
                          int degrees, int keepSize);
