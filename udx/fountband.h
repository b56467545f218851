// Fountain fills painted in bands on any device: each painter covers an object's box with solid
// polygons of stepped ramp colours through the device's FillPolygonSolid. The caller clips to
// the shape, so the painters only cover the area in the right colour order without gaps.
#pragma once

#include "udxdev.h"
#include "udxpath.h"

// World size of one device pixel: the larger of the x and y distances between the images of
// device points (0, 0) and (1, 1), at least 1.
int32_t DeviceWorldPixel(UdxDevice* device);

// The painters work in doubles and cut every polygon to the world range before the device sees
// it, so that a shape as large as the coordinate range itself is covered where it shows; their
// step counts are limited to the device pixels across the fountain (a band thinner than a pixel
// shows nothing), as the GDI device limits its own.

// The band box of a linear or square fountain over `bounds`: corners P0, P1 (start edge), P2,
// P3 (end edge, P3 opposite P0); for the linear fountain turned back into the fill direction,
// with the per-mille range [start, end] of the box that the path covers. Returns 1.
int FountainLinearBox(const FillFountain* fountain, const POINT* points, int count, const WorldRect* bounds,
                      UdxRealPoint corners[4], int* start, int* end);
// Each returns 1 when done, 0 when the ramp (or a buffer) cannot be made; the square painter
// also stops with 0 at a polygon the device refuses.
int FountainDrawLinear(UdxDevice* device, const UdxRealPoint corners[4], int start, int end,
                       const FillFountain* fountain, int steps, int overlap);
int FountainDrawRadial(UdxDevice* device, const FillFountain* fountain, const WorldRect* bounds, int overlap,
                       int steps);
int FountainDrawConical(UdxDevice* device, const WorldRect* bounds, const FillFountain* fountain, int steps);
int FountainDrawSquare(UdxDevice* device, const UdxRealPoint corners[4], const WorldRect* bounds,
                       const FillFountain* fountain, int overlap, int steps);
// The polygon of a ring of outer radius `radius` and width `width` about (cx, cy), a disc when
// the width reaches the radius; `out` holds kFountainRingPoints points. The number of points
// written.
int FountainRingPath(UdxDevice* device, UdxRealPoint* out, double radius, double width, double cx, double cy,
                     int level);

constexpr int kFountainRingPoints = 280;
