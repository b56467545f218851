// Rectangles and ellipses as node-typed paths, path boxes, and Bezier segments flattened at the
// resolution of a device. Nothing here keeps state; every array belongs to the caller.
#pragma once

#include "nodepath.h"
#include "worldrect.h"

#include <cstdint>
#include <vector>

class UdxDevice;
struct UdxStyle;

constexpr int kUdxSquareRectNodes = 5;
// The node types of a closed box: a closed start, three lines and the line that closes it.
constexpr PathNodeType kUdxSquareRectTypes[kUdxSquareRectNodes] = {
    kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
constexpr int kUdxRoundRectNodes = 17;
constexpr int kUdxEllipseNodes = 16;    // the most an arc can take
constexpr int kUdxPieEllipseNodes = 18; // with the centre and the line back to it

// The rectangle (0, 0)-(width, height) turned by `angle` (millionths of a degree) about its
// centre and placed at (cx, cy); rounded when radius > 0. The node count, or 0 when the
// capacity is below what the shape needs (5, or 17 rounded).
int UdxRectangleToPath(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius, int32_t angle,
                       int capacity, POINT* points, PathNodeType* types);
// The arc of the ellipse from `start` to `end` as quarter-turn Bezier pieces, closed through the
// centre with `pie`, turned by `angle` and placed at (cx, cy). Only the form the device layers
// use is made (inner sizes 0, keep-order 1); any other form, or a capacity below what the arc
// needs, gives 0.
int UdxEllipseToPath(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t innerWidth,
                     int32_t innerHeight, int32_t start, int32_t end, int keepOrder, int pie, int32_t angle,
                     int capacity, POINT* points, PathNodeType* types);
// The rectangle or ellipse turned into its path and drawn by the device's own PolyCurve; kUdxNoMemory
// when the path cannot be made.
int UdxRectangleAsPolyCurve(UdxDevice* device, const UdxStyle* style, int cx, int cy, int width, int height,
                            int radius, int angle, const WorldRect* bounds, WorldRect* extent);
int UdxEllipseAsPolyCurve(UdxDevice* device, const UdxStyle* style, int cx, int cy, int width, int height,
                          int start, int end, int pie, int angle, const WorldRect* bounds, WorldRect* extent);
// The closed 5-point path round a box; `types` may be null. Returns 1.
int PathFromBox(int32_t left, int32_t top, int32_t right, int32_t bottom, POINT* points, PathNodeType* types);
// Least and greatest x and y of the points (left, bottom least; y grows upwards).
void PathBounds(const POINT* points, int count, WorldRect* box);
void BezierBounds(const POINT controls[4], WorldRect* box);

// Pieces for one segment: 32, 16, 8 or 4 by the larger side of its control box (mapped through
// the device's WorldToDevice when a device is given), halved per level above 1, at least 2.
int BezierSegmentCount(UdxDevice* device, const POINT controls[4], int level);
// Writes pieces + 1 points of the segment cut by repeated halving, rounded half away from zero.
// `pieces` is held within 1-32 and lowered to a power of two; the count used is returned.
int PathBezierSubdivide(const POINT controls[4], int pieces, POINT* out);
// Flattens one segment at the device's resolution (at the finest level): the pieces written.
int BezierFlattenOnDevice(UdxDevice* device, const POINT controls[4], POINT* out);

// The limits of PathFlattenToPolygons: its point buffer holds 12000 points, its count and group
// buffers 4001 entries (the list of counts ends with 0), one polygon at most 4000 points.
constexpr int kFlattenMaxPoints = 12000;
constexpr int kFlattenMaxPolygons = 4000;
constexpr int kFlattenMaxPolygonPoints = 4000;

// Turns a path into closed straight-edged polygons in device-sized pieces. Polygons that do
// not fit are dropped, never written past the buffers. `polygonCount` gets the number of
// polygons when the path has a closed figure, else 0. Group counts and the group index are
// optional. Returns 1.
int PathFlattenToPolygons(UdxDevice* device, const PathNodeType* types, const POINT* points, int count,
                          int level, POINT* pointBuffer, int32_t* countBuffer, int* polygonCount,
                          int32_t* groupCounts, int* groupIndex);
// 1 when some node carries the close bit.
int PathHasCloseFlag(int count, const PathNodeType* types);
// Each line becomes a Bezier segment with both controls at its midpoint (the end keeps the
// line's close bit); other nodes are copied. Output stops at the capacity; the count written.
int PathLinesToCurves(const POINT* points, const PathNodeType* types, int count, POINT* outPoints,
                      PathNodeType* outTypes, int capacity);

// A point in world units held in doubles, before it is known to fit the 32-bit range.
struct UdxRealPoint {
    double x, y;
};
// The world range shapes are cut to, so that every world difference and every growth by a device
// pixel stays in 32 bits.
constexpr double kUdxWorldRange = 2147483520.0;
// The part of a polygon (closed or not; `count` corners) that lies within +-kUdxWorldRange on
// both axes, closed, with its corners rounded to world points: where the polygon shows, its edges
// are where they were. Empty when nothing of it lies in the range.
std::vector<POINT> UdxPolygonInWorldRange(const UdxRealPoint* corners, int count);
// The same for a polygon whose corners all lie in the range, into `out` (room for count + 1
// points): the number of points written, 0 for nothing to paint, -1 when a corner lies outside
// the range (nothing written).
int UdxPolygonInWorldRange(const UdxRealPoint* corners, int count, POINT* out);
