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

// Drawing range: lines, polygons, paths and ellipses whose device points or centres lie more than
// 2^30 pixels from the origin fail (0) and draw nothing; so do thick strokes with points beyond
// 2^28 or wider than 2^28, ellipses more than 2^20 pixels across and image distortions with
// corners beyond 2^26; pens wider than 512 pixels get no nib. Within the range, figures are
// walked only where they can reach the image.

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
// The same bytes, shared and never freed, followed by one zero; null for other widths or when
// they could not be made.
const uint8_t* RasterProfileTable(int width);
// Whether the segment meets the rectangle (boundary included).
bool RasterSegmentVisible(const RasterPoint* p, const RasterPoint* q, const RasterRect* rect);

// ---- stencil and rectangle fills ----

// The set bits of the stencil's rectangle (sx, sy, width, height) painted onto the image's
// (x, y, width, height) in the colour; transparency 0-99 percent (0 opaque), else 0.
int RasterFillStencil(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                      const RasterImage* stencil, int sx, int sy, const ColorRecord* colour,
                      int transparency);
// The columns painted so far on each row of a private stencil (left > right: none), so that
// filling through it looks at those columns only.
struct StencilRows {
    int32_t* left = nullptr;
    int32_t* right = nullptr;
    int height = 0;
    void Mark(int y, int x0, int x1) {
        if (y < 0 || y >= height || x0 > x1) return;
        if (x0 < left[y]) left[y] = x0;
        if (x1 > right[y]) right[y] = x1;
    }
};
// Rows for a stencil of `height` rows with nothing marked; false when memory fails.
bool StencilRowsCreate(StencilRows* rows, int height);
void StencilRowsFree(StencilRows* rows);
// RasterFillStencil and RasterStampMask looking only at the marked columns of each stencil or
// mask row (none: every column).
int RasterFillStencilRows(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                          const RasterImage* stencil, int sx, int sy, const ColorRecord* colour,
                          int transparency, const StencilRows* rows);
int RasterStampMaskRows(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                        const AlphaMask* mask, int mx, int my, const ColorRecord* colour,
                        const StencilRows* rows);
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
// The brush fill of a rectangle already in device pixels.
int RasterFillBrushDeviceRect(DrawContext* context, RasterImage* image, const RasterRect* rect);
int RasterFillRectColor(DrawContext* context, RasterImage* image, const RasterRect* rect,
                        const ColorRecord* colour);
int RasterFrameRect(DrawContext* context, RasterImage* image, const RasterRect* rect);
int RasterFillRectBrushed(DrawContext* context, RasterImage* image, const RasterRect* rect);
bool RasterFillDirectOk(const DrawContext* context, const RasterImage* image);
// The same but for the image's clip region: pixels the region lets through may be written so.
bool RasterFillDirectInRegion(const DrawContext* context, const RasterImage* image);
void RasterFillRectDirect(const DrawContext* context, RasterImage* image, const RasterRect* rect,
                          const ColorRecord* colour);
// `count` pixels of `bytes` (1, 3 or 4) bytes each from p, set to the colour's value bytes.
void RasterFillPixelsDirect(uint8_t* p, int count, int bytes, const ColorRecord* colour);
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
inline void GradientMapPut(GradientMap* map, int x, int y, uint32_t value) {
    if (map->entrySize == 1)
        GradientMapRow(map, y)[x] = static_cast<uint8_t>(value);
    else
        reinterpret_cast<uint16_t*>(GradientMapRow(map, y))[x] = static_cast<uint16_t>(value);
}
uint32_t GradientMapEntry(const GradientMap* map, int x, int y);
void RasterBrushCentre(RasterPoint* out, const RasterBrush* brush, int width, int height);
int GradientMapLinear(GradientMap* map, int angle, int steps);
int GradientMapRadial(GradientMap* map, const RasterPoint* centre, int steps);
int GradientMapSquare(GradientMap* map, const RasterPoint* centre, int steps);
int GradientMapConical(GradientMap* map, const RasterPoint* centre, int angle, int steps);
// The same maps over a window of a larger area: `map` holds the window, whose left-bottom entry
// is pixel (x0, y0) of an area fullWidth x fullHeight, and each entry is the one the whole
// area's map holds there; the work is the window's.
struct GradientWindow {
    int32_t fullWidth, fullHeight;
    int32_t x0, y0;
};
int GradientMapLinearIn(GradientMap* map, const GradientWindow* window, int angle, int steps);
int GradientMapRadialIn(GradientMap* map, const GradientWindow* window, const RasterPoint* centre, int steps);
int GradientMapSquareIn(GradientMap* map, const GradientWindow* window, const RasterPoint* centre, int steps);
int GradientMapConicalIn(GradientMap* map, const GradientWindow* window, const RasterPoint* centre, int angle,
                         int steps);
// The linear map's increments and start, and the conical map's step for each whole degree and
// the degree of a pixel's offset from the centre, as both kinds of map work them out.
struct LinearGradient {
    long double offset, dx, dy;
    bool topDown;
};
LinearGradient LinearGradientFor(int width, int height, int angle, int steps);
void ConicalLevels(int angle, int steps, uint32_t levels[360]);
int ConicalDegree(int64_t dx, int64_t dy);

// Fills the whole image with the context's brush (the geometry relative to the image).
int RasterBrushFillImage(DrawContext* context, RasterImage* image);
// Fills the image as the window of a larger area filled whole: gradients and tiles laid over
// the area, the image's pixels those of the window.
int RasterBrushFillIn(DrawContext* context, RasterImage* image, const GradientWindow* window);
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
// A tile or callback-tile brush over the image as the window of a larger area (the callback asked
// for the area's tile).
int RasterBrushFillTileIn(DrawContext* context, RasterImage* image, const GradientWindow* window);

// A fresh context with a solid white brush of the context's fill rule, for rasterising shapes
// into 1-bit stencils.
DrawContext* RasterStencilContext(const DrawContext* context);
// The context's brush painted through the set bits of a 1-bit stencil, or through a region
// and/or mask, whose lower-left pixel lands on origin; only rect's size is used.
int RasterBrushStencilFill(DrawContext* context, RasterImage* image, const RasterImage* stencil,
                           const RasterPoint* origin, const RasterRect* rect);
int RasterBrushMaskedFill(DrawContext* context, RasterImage* image, ClipRegion* region, AlphaMask* mask,
                          const RasterPoint* origin, const RasterRect* rect);
// The same for a window of a figure's stencil or mask: the stencil (mask) holds only the window,
// placed at origin, and the brush is laid over the whole figure's area as the window says.
int RasterBrushStencilFillIn(DrawContext* context, RasterImage* image, const RasterImage* stencil,
                             const RasterPoint* origin, const GradientWindow* window);
int RasterBrushMaskedFillIn(DrawContext* context, RasterImage* image, AlphaMask* mask,
                            const RasterPoint* origin, const GradientWindow* window);
// The part of a figure's box (pixels from left to right and bottom to top, inclusive) within
// the image, as a window of the box; false when none of it is.
bool RasterFigureWindow(const RasterImage* image, const RasterRect* box, GradientWindow* window,
                        RasterPoint* origin, int* width, int* height);

// ---- paths, polylines and polygons ----

// Node words of a path: bits 0-1 the kind, bit 2 the close flag; other bits are carried along.
enum RasterNodeBits : uint32_t {
    kNodeStart = 0,   // first point of a figure
    kNodeLine = 1,    // end of a straight segment
    kNodeBezier = 2,  // end point of a cubic Bezier segment
    kNodeControl = 3, // Bezier control point
    kNodeKindMask = 3,
    kNodeClose = 4,
};

struct RasterPath {
    int32_t count;
    RasterPoint* points; // world points
    uint32_t* nodes;
};

// A path flattened into device points (node kinds 0 and 1 only), grown 256 points at a time.
struct RasterPointList {
    int32_t count;
    RasterPoint* points;
    uint32_t* nodes;
    int32_t growth;
    int32_t free;
};

// Outlines every figure with a hollow brush; otherwise fills a path of more than 2 nodes with a
// close bit after its first node (any other path draws nothing and succeeds).
int RasterDrawPath(DrawContext* context, RasterImage* image, const RasterPath* path);
// Connected segments through n world points in the foreground colour, each without its last pixel.
int RasterDrawPolyline(DrawContext* context, RasterImage* image, const RasterPoint* points, int n);
// Fills a polygon of n world points with the context's brush (a hollow brush outlines it).
int RasterFillPolygon(DrawContext* context, RasterImage* image, const RasterPoint* points, int n);

RasterPointList* RasterPointListCreate();
void RasterPointListFree(RasterPointList* list);
bool RasterPointListAppend(RasterPointList* list, const RasterPoint* point, uint32_t node);
RasterPointList* RasterPathFlatten(const RasterPath* path, const DrawContext* context);
// Pieces a cubic segment of four world points is flattened into: 4, 8, 16 or 32 by its device size.
int RasterBezierPieces(const DrawContext* context, const RasterPoint world[4]);
int RasterFlattenBezier(RasterPointList* list, const DrawContext* context, const RasterPoint* start,
                        const RasterPoint* control1, const RasterPoint* control2, const RasterPoint* end);
bool RasterPathCountFigures(const RasterPointList* list, int* figures, int* points);
int RasterPathFigureLengths(const RasterPointList* list, int points, int* lengths);
bool RasterPathHasClose(int count, const uint32_t* nodes);
bool RasterMapPolygon(RasterPoint* out, const DrawContext* context, const RasterPoint* points, int n);
int RasterPathOutline(DrawContext* context, RasterImage* image, const RasterPath* path);
int RasterPathFill(DrawContext* context, RasterImage* image, const RasterPath* path);
// Scan conversion of device points cut into figures by lengths (none: one figure), with the
// brush's first colour; fill rule 1 nonzero winding, else even-odd.
// Columns painted are marked in `rows` when given.
int RasterFillSolidFigures(DrawContext* context, RasterImage* image, const RasterPoint* points, int total,
                           const int* lengths, int fillRule, StencilRows* rows = nullptr);
int RasterFillStencilFigures(DrawContext* context, RasterImage* image, const RasterPoint* points, int total,
                             const int* lengths);
// A convex quadrilateral of device points painted as RasterFillSolidFigures paints it under
// either rule, as an opaque copy of the prepared colour onto a direct image (RasterFillDirectOk),
// one run per row, its edges stepped row by row without allocation. 1 when painted,
// -1 (nothing painted) when the figure is not one the general filler would paint as runs.
int RasterFillQuadDirect(RasterImage* image, const RasterPoint quad[4], const ColorRecord* colour);
int RasterDrawClosedOutline(DrawContext* context, RasterImage* image, const RasterPoint* points, int n);

// ---- ellipses ----

// An ellipse of width x height world units centred on the current point: outlined in the
// foreground colour for a hollow brush, else filled with the brush.
int RasterDrawEllipse(DrawContext* context, RasterImage* image, int width, int height);
int RasterEllipseOutline(DrawContext* context, RasterImage* image, int a, int b, const ColorRecord* colour,
                         int cx, int cy);
int RasterEllipseOutlineSoft(DrawContext* context, RasterImage* image, int a, int b,
                             const ColorRecord* colour, int cx, int cy);
int RasterEllipseFill(DrawContext* context, RasterImage* image, int a, int b, const ColorRecord* colour,
                      int cx, int cy);
int RasterEllipseFillSoft(DrawContext* context, RasterImage* image, int a, int b, const ColorRecord* colour,
                          int cx, int cy);
int RasterEllipseStencilFill(DrawContext* context, RasterImage* image, int a, int b, int cx, int cy);
void RasterEllipseSoftTable(uint8_t table[512]);

// ---- thick polylines ----

enum RasterPolylineFlags : int {
    kPolylineClosed = 1,
    kJoinPlain = 2,
    kJoinBevel = 4,
    kJoinRound = 8,
    kJoinMiter = 16,
    kPolylineJoinMask = 0x1E,
};

// Strokes n world points with a width in device pixels in the foreground colour.
int RasterDrawThickPolyline(DrawContext* context, RasterImage* image, const RasterPoint* points, int n,
                            int width, int flags);
int PolylineNextPoint(int current, int first, int last, int flags);
int PolylinePrevPoint(int current, int first, int last, int flags);
// The segment's rectangle: [0], [1] on its plus side at s and q, [2], [3] on the minus side.
void RasterSegmentRect(RasterPoint out[4], const RasterPoint* s, const RasterPoint* q, int width);
void RasterSegmentEndCorners(RasterPoint* plus, RasterPoint* minus, const RasterPoint* s,
                             const RasterPoint* q, int width);
// The miter at q between s -> q and q -> p: this segment's end corners in A[1], A[2] and the next
// one's start corners in B[1], B[2]; 0 when the turn is too flat.
int RasterMiterJoin(const RasterPoint* s, const RasterPoint* q, const RasterPoint* p, RasterPoint A[4],
                    RasterPoint B[4], int width);
int RasterThickPolylineBounds(RasterRect* out, const RasterPoint* points, int n, int width, int flags);

// ---- masks and pens ----

// Composites a colour through the mask's weights; mask pixel (mx, my) lands on (x, y).
int RasterStampMask(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                    const AlphaMask* mask, int mx, int my, const ColorRecord* colour);
RasterPen* RasterPenCreate(int size, int shape, int aspect, int angle, int hardness, int strength,
                           int falloff, const ColorRecord* colour, const AlphaMask* mask);
void RasterPenSetColor(ColorRecord* previous, RasterPen* pen, const ColorRecord* colour);
void RasterPenGetColor(ColorRecord* out, const RasterPen* pen);
// Stamps the context's pen centred on a world point.
int RasterPenStamp(DrawContext* context, RasterImage* image, int x, int y);
// Level of ring d of N between edge level E and centre level B (the eased curve remembers its
// last level).
int RasterNibFalloff(int kind, int B, int E, int d, int N);

// ---- image transforms ----

// Resamples the source into the destination rectangle (none: all of it) through the matrix
// m0..m5, nearest or smooth by the context's resampling mode. Both images must have the same
// type and depth.
int RasterTransformImage(DrawContext* context, RasterImage* source, RasterImage* destination,
                         const RasterRect* rectangle, double m0, double m1, double m2, double m3, double m4,
                         double m5);

// Maps the source rectangle onto the quadrilateral of four points (its corners left-top,
// right-top, right-bottom, left-bottom land on them in that order), into the destination or,
// without one, into a new image of the points' bounding box filled with the context's background
// colour. Returns the destination, or null on failure (a created image is freed).
RasterImage* RasterDistortImage(DrawContext* context, RasterImage* destination, RasterImage* source,
                                const RasterRect* rectangle, const RasterPoint* points);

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
