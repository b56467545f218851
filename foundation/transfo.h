// 2-D affine transforms and the integer geometry functions that path geometry uses.
//
// Coordinates are internal units with y growing upwards, so a positive angle turns
// counter-clockwise. Angles are signed 32-bit millionths of a degree (360000000 = a full turn).
// Every operation that builds up a matrix composes onto the existing matrix, applied after it.
// Mapping to integers rounds halves away from zero.
#pragma once

#include "worldrect.h"
#include "win32/wintypes.h"

#include <cstdint>

// A point (x, y) maps to (a*x + b*y + c, d*x + e*y + f). The identity is (1, 0, 0, 0, 1, 0).
struct TransfoMatrix {
    double a; // x from x
    double b; // x from y
    double c; // x offset
    double d; // y from x
    double e; // y from y
    double f; // y offset
};

// --- set-up and access (the matrix changes in place) ---------------------------------------
void TransfoIdentity(TransfoMatrix* m);
// 1 when the 48 bytes equal the identity's (so -0.0 is not 0.0).
int TransfoIsIdentity(const TransfoMatrix* m);
// Outputs are optional; the order is a, d, b, e.
void TransfoGetLinear(const TransfoMatrix* m, double* xFromX, double* yFromX, double* xFromY, double* yFromY);
void TransfoSetLinear(TransfoMatrix* m, double xFromX, double yFromX, double xFromY, double yFromY);
// The offsets truncated toward zero (held within the 32-bit range). Outputs are optional.
void TransfoGetOffset(const TransfoMatrix* m, int32_t* x, int32_t* y);
void TransfoSetOffset(TransfoMatrix* m, int32_t x, int32_t y);
void TransfoTranslate(TransfoMatrix* m, int32_t dx, int32_t dy);
void TransfoTranslateReal(TransfoMatrix* m, double dx, double dy);
// A whole number of turns leaves the matrix untouched, byte for byte.
void TransfoRotate(TransfoMatrix* m, int32_t angle);
void TransfoRotateAbout(TransfoMatrix* m, int32_t angle, int32_t px, int32_t py);
// A factor of exactly 1 leaves its row untouched.
void TransfoScaleAbout(TransfoMatrix* m, double sx, double sy, int32_t px, int32_t py);
// An x-shear by -tan(angle1) followed by a y-shear by tan(angle2), about (px, py).
void TransfoSkewAbout(TransfoMatrix* m, int32_t angle1, int32_t angle2, int32_t px, int32_t py);
// m becomes m followed by n.
void TransfoConcat(TransfoMatrix* m, const TransfoMatrix* n);
// 1, or 0 with all six values 0 when |determinant| < 1e-8.
int TransfoInvert(TransfoMatrix* m);

// --- mapping integer points in place -------------------------------------------------------
// With the clamp flag a result beyond the 32-bit range becomes its nearest end. Without it such
// a result is held within the range as well (it has no other integer to be).
void TransfoApply(POINT* points, const TransfoMatrix* m, int count);
void TransfoApplyEx(POINT* points, const TransfoMatrix* m, int count, int clamp);
// Maps back through the inverse without building it. 1, or 0 with the points unchanged when
// the matrix is singular (|determinant| < 1e-8).
int TransfoApplyInverse(POINT* points, const TransfoMatrix* m, int count);
int TransfoApplyInverseEx(POINT* points, const TransfoMatrix* m, int count, int clamp);

// --- queries -------------------------------------------------------------------------------
// Angle of the mapped x axis.
int32_t TransfoGetAngle(const TransfoMatrix* m);
// Lengths of the mapped unit axes (measured over 1000 units). Outputs are optional.
void TransfoGetScale(const TransfoMatrix* m, float* sx, float* sy);
int TransfoHasLinear(const TransfoMatrix* m);
// 1 when both cross terms lie within +-0.001.
int TransfoIsAxisAligned(const TransfoMatrix* m);
int TransfoHasCrossTerms(const TransfoMatrix* m);
// For a rotation with one uniform scale only (e == a and -b == d exactly): 1 with the angle and
// the scale; else 0 and the outputs untouched.
int TransfoDecompose(const TransfoMatrix* m, int32_t* angle, float* scale);
// The largest stretch of the linear part.
double TransfoMaxScale(const TransfoMatrix* m);

// --- geometry ------------------------------------------------------------------------------
// left = least x, top = greatest y, right = greatest x, bottom = least y; all 0 for no points.
void GeoBoundingBox(const POINT* points, int count, WorldRect* box);
// Signed angle from (x1 - ox, y1 - oy) to (x2 - ox, y2 - oy); 0 when the product of the two
// lengths is below 0.1.
int32_t GeoVectorAngle(int32_t ox, int32_t oy, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void GeoSortInts(int32_t* values, int count);
// 1 and the crossing point of the segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4), else 0.
int GeoSegmentIntersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                        int32_t y4, int32_t* ix, int32_t* iy);
// Node paths: one type byte per point, the kind in bits 7-6 (0 subpath start, 1 line end,
// 2 Bezier end after its two control points, 3 control point), bit 3 the close flag.
// 1 when point s + k lies inside an odd number of the other closed subpaths (close flag on the
// start node) whose bounding box holds that of the subpath starting at node s.
int GeoPointInPath(const POINT* points, const uint8_t* types, int count, int s, int k);
// Nodes from node i up to the next start node or the end of the path; `types` points at node i.
int GeoNodeRunLength(const uint8_t* types, int i, int count);
// Sum over consecutive pairs of (y[i] + y[i+1]) * (x[i+1] - x[i]), without the closing pair:
// -2 x the signed area of a closed polygon that repeats its first point. 0 for fewer than 2.
double GeoPolygonArea(const POINT* points, int count);
