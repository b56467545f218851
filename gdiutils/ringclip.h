// Ring and sector band clipping: the bands of radial and square fountains lie between two
// closed boundaries around the fill centre (circles drawn as polygons, or turned squares); the
// bands of conical fountains are sectors between two rays from the centre. The searches list
// where the closed subpaths cross a boundary, the linking chains a band's crossings along each
// subpath, and the assembly builds the band's region, following boundaries where the path
// encloses them.
#pragma once

#include "bandclip.h"

#include <cstdint>

constexpr int32_t kRingMaxPolygon = 129; // points of a boundary polygon

// One crossing of the path with a boundary polygon; lists are sorted by edge, then u.
struct RingCrossing {
    double u; // on the boundary edge
    int32_t edge;
    double t; // on the path segment
    int32_t node;
    uint8_t insideBefore;
    uint8_t usedBefore;
    int32_t previous;
    uint8_t insideAfter;
    uint8_t usedAfter;
    int32_t next;
};

// One side of a passage of the path through the line of a ray, in the ray's frame (the ray is
// the negative x axis); lists are sorted by x, from the ray's far end towards the centre.
struct SectorCrossing {
    int32_t x;
    double t;
    int32_t node;
    uint32_t side;      // the path on this record's side lies above the axis
    uint32_t direction; // parity of the passages from the far end up to this record
    uint32_t arrival;   // the record describes the path before the passage
    uint32_t used;
    int32_t previous;
    int32_t next;
};

enum RingKind : int32_t {
    kRingCircle = 1,
    kRingSquare = 3,
};

// The circle of radius r about (cx, cy) as a polygon of 16 to 128 edges, and the path's
// crossings with it. r = 0 is no boundary. 0 on list overflow.
int ClipCrossCircle(int32_t cx, int32_t cy, int32_t r, POINT* polygon, int32_t* edges, const POINT* points,
                    const PathNodeType* types, int32_t count, RingCrossing* list, int32_t* outCount);
// The square of half-size h about (cx, cy) turned by the matrix, and the crossings with it.
int ClipCrossSquare(int32_t cx, int32_t cy, const TransfoMatrix* matrix, int32_t h, POINT* polygon,
                    int32_t* edges, const POINT* points, const PathNodeType* types, int32_t count,
                    RingCrossing* list, int32_t* outCount);
// Chains the outer and inner crossings along every subpath, decides which pieces of the path
// lie in the band, drops touches and lists the uncut subpaths in the band. An outer radius of
// 2147483647 or an outer polygon of 0 edges is no outer boundary. 0 when the uncut list would
// overflow.
int ClipLinkRingCrossings(int32_t kind, const POINT* points, const PathNodeType* types, int32_t count,
                          RingCrossing* outer, int32_t outerCount, int32_t outerRadius, RingCrossing* inner,
                          int32_t innerCount, int32_t innerRadius, const POINT* outerPolygon,
                          int32_t outerEdges, const POINT* innerPolygon, int32_t innerEdges, int32_t* uncut,
                          int32_t uncutCapacity, int32_t* outUncut, int32_t cx, int32_t cy);
double ClipRingPointDistance(const POINT* points, const PathNodeType* types, int32_t node, double t,
                             int32_t cx, int32_t cy);
int ClipSquareBandTest(const POINT* points, const PathNodeType* types, int32_t node, double t,
                       const POINT* outer, int32_t outerEdges, const POINT* inner, int32_t innerEdges);

// Lists the passages through the ray from (cx, cy) in the direction angle + 180 degrees into
// list, with the path turned into the ray's frame in `copy` (count points). 0 on overflow.
int ClipCrossRay(const POINT* points, const PathNodeType* types, int32_t count, POINT* copy,
                 SectorCrossing* list, int32_t* outCount, int32_t cx, int32_t cy, int32_t angle);
// Chains both rays' records along every subpath and lists the uncut subpaths in the sector.
int ClipLinkSectorCrossings(const POINT* previousCopy, const POINT* currentCopy, const PathNodeType* types,
                            int32_t count, SectorCrossing* previous, int32_t previousCount,
                            SectorCrossing* current, int32_t currentCount, int32_t* uncut,
                            int32_t uncutCapacity, int32_t* outUncut);

// The ring between two boundaries (first the outer). Out arrays of kBandMaxResult nodes,
// written only on success.
int ClipRingAssemble(int32_t kind, const POINT* points, const PathNodeType* types, int32_t count,
                     RingCrossing* first, int32_t firstCount, const POINT* firstPolygon, int32_t firstEdges,
                     int32_t firstRadius, RingCrossing* second, int32_t secondCount,
                     const POINT* secondPolygon, int32_t secondEdges, int32_t secondRadius,
                     const int32_t* uncut, int32_t uncutCount, int32_t cx, int32_t cy, POINT* outPoints,
                     PathNodeType* outTypes, int32_t* outCount);
// The sector between two rays (first the previous one).
int ClipSectorAssemble(const POINT* points, const PathNodeType* types, int32_t count, SectorCrossing* first,
                       int32_t firstCount, SectorCrossing* second, int32_t secondCount, const int32_t* uncut,
                       int32_t uncutCount, POINT* outPoints, PathNodeType* outTypes, int32_t* outCount,
                       int32_t cx, int32_t cy);

// Walks the path from one crossing to another (the piece of one segment when the target lies
// ahead on the current segment), marking the walked side of both. 0 on overflow.
int ClipWalkRingPath(int forward, const POINT* points, const PathNodeType* types, int32_t count,
                     RingCrossing* current, RingCrossing* target, POINT* outPoints, PathNodeType* outTypes,
                     int32_t* outCount);
// The arc of radius r about (cx, cy) from angle a to angle b (radians) as up to four Bezier
// pieces, or a line end for an arc of a degree or less. 0 when the out arrays would overflow.
int ClipEmitArc(double a, double b, int backward, int32_t cx, int32_t cy, int32_t r, POINT* outPoints,
                PathNodeType* outTypes, int32_t* outCount);
// A whole circle (13 nodes) or polygon as a subpath of its own, unless a record of the list is
// still open. The new count, or -1 when the out arrays would overflow.
int32_t ClipEmitCircle(POINT* outPoints, PathNodeType* outTypes, int32_t count, const RingCrossing* list,
                       int32_t listCount, int32_t r, int32_t cx, int32_t cy);
int32_t ClipEmitBoundary(POINT* outPoints, PathNodeType* outTypes, int32_t count, const RingCrossing* list,
                         int32_t listCount, const POINT* polygon, int32_t edges);
// The polygon's vertices between the edges of two crossings. The new count, or -1.
int32_t ClipEmitBoundaryRun(const RingCrossing* current, const RingCrossing* target, const POINT* polygon,
                            int32_t edges, int backward, POINT* outPoints, PathNodeType* outTypes,
                            int32_t count);
// The first polygon vertex that does not lie on the path, and whether it lies inside it
// (vertex 0 and outside when every vertex lies on the path).
void ClipFindBoundaryReference(int32_t* vertex, int* inside, const POINT* polygon, int32_t edges,
                               const POINT* points, const PathNodeType* types, int32_t count);
// Records at the list's start whose edge lies below k.
int32_t ClipCountCrossingsBefore(const RingCrossing* list, int32_t count, int32_t k);
// Even-odd test of p against the strictly closed subpaths: 0 when p lies on the path, else 1
// with the parity (1 inside).
int PathPointParity(const POINT* points, const PathNodeType* types, int32_t count, POINT p, int* parity);
