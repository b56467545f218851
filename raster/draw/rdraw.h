// Raster drawing and transforms: brushes, pens and stamps, span setters and the bit-run
// helpers, colours prepared for an image type, and the affine matrices of image transforms.
// Device pixels throughout: row 0 is the bottom row, y grows upwards, rectangles are inclusive.
#pragma once

#include "raster.h"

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
