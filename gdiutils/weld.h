// Welding: the crossings of two paths and the touch filters that drop the places where one
// only touches the other, the even-odd test of a point against a path's subpaths, and (in the
// welding modules) joining overlapping subpaths into one outline.
#pragma once

#include "bandclip.h"
#include "walctl.h"

#include <cstdint>

// One place where a closed subpath of path A crosses one of path B.
struct PathCrossing {
    uint32_t flags; // GeoCrossFlags of the two pieces
    int32_t kind;   // 0 interior, 1 at B's piece start, 2 at both, 3 at A's piece start
    uint8_t keep;
    double tA;
    int32_t nodeA;
    double tB;
    int32_t nodeB;
    // The outline subtraction's own flags (A the outline, B the new path).
    uint8_t aBeforeInside;
    uint8_t bBeforeInside;
    uint8_t bAfterUsed;
    uint8_t aAfterInside;
    uint8_t bAfterInside;
    uint8_t bBeforeUsed;
    int32_t previousA;
    int32_t previousB;
    int32_t nextA;
    int32_t nextB;
    int32_t pieceA; // 1-based piece of the flattened segment (1 for a line)
    int32_t pieceB;
};

// The crossings of A's and B's closed subpaths, sorted along A. 0 on list overflow
// (kBandMaxCrossings records).
int PathPairCrossings(const POINT* aPoints, const PathNodeType* aTypes, int32_t aCount, const POINT* bPoints,
                      const PathNodeType* bTypes, int32_t bCount, PathCrossing* list, int32_t* outCount);
// Chains the records along every closed subpath of one path (which: 0 A, 1 B).
void PathLinkPairCrossings(const POINT* points, const PathNodeType* types, int32_t count, PathCrossing* list,
                           int32_t listCount, int which);

// Clears the keep flag of every crossing that is only a touch and compacts the list. 1.
int GeoDropTouchings(const POINT* aPoints, const PathNodeType* aTypes, int32_t aCount, const POINT* bPoints,
                     const PathNodeType* bTypes, int32_t bCount, PathCrossing* list, int32_t* count);
int GeoTouchAtVertex2(const POINT* aPoints, const PathNodeType* aTypes, int32_t aCount, const POINT* bPoints,
                      const PathNodeType* bTypes, int32_t bCount, PathCrossing* crossing);
int GeoTouchAtBothVertices(const POINT* aPoints, const PathNodeType* aTypes, int32_t aCount,
                           const POINT* bPoints, const PathNodeType* bTypes, int32_t bCount,
                           PathCrossing* crossing);
int GeoTouchAtVertex1(const POINT* aPoints, const PathNodeType* aTypes, int32_t aCount, const POINT* bPoints,
                      const PathNodeType* bTypes, int32_t bCount, PathCrossing* crossing);
// 1 when the second path's corner (b2, v2, a2) only touches the first's (b1, v1, a1).
int GeoCornerCross(const POINT* second, const POINT* first, int32_t* out);
// Removes the records whose keep flag is 0, keeping the order.
void GeoCompactCrossings(PathCrossing* list, int32_t* count);
// Even-odd test against the path's subpaths, each closed by a line back to its start; a path
// without a close flag encloses nothing. 0 when p lies on the outline, else 1 and the flag.
int GeoPointInNodePath(const POINT* points, const PathNodeType* types, int32_t count, POINT p, int* inside);

// --- welding --------------------------------------------------------------------------------
constexpr int32_t kWeldMaxResult = 32768;

// Resolves every subpath's self-crossings into loops (dropping, with loopRemoval, the loops
// that only repeat covered area) and merges the subpaths that cross one another into the
// contours of their union. keepOrientation 0 lets the merge make holes of the subpaths inside
// others. The out arrays hold outCapacity nodes; a longer result fails. changed (optional) is
// set when the path was changed. 1, or 0 on failure (the out arrays may then hold part).
int WeldPath(const POINT* points, const PathNodeType* types, int32_t count, POINT* outPoints,
             PathNodeType* outTypes, int32_t* outCount, int32_t outCapacity, int loopRemoval,
             int keepOrientation, int* changed);
// WeldPath with each subpath's orientation sum given (null: computed).
int WeldPathWithAreas(const POINT* points, const PathNodeType* types, int32_t count, POINT* outPoints,
                      PathNodeType* outTypes, int32_t* outCount, int32_t outCapacity, int loopRemoval,
                      int keepOrientation, int* changed, const double* areas);
// One subpath's loops into two new memory-manager blocks (points, types).
int WeldSubpathLoops(const POINT* points, const PathNodeType* types, int32_t count, MemHandle* outPoints,
                     MemHandle* outTypes, int32_t* outCount, int loopRemoval, int orientation, int* changed);
// Appends the new blocks' nodes to the accumulated blocks and frees the new ones. 0 when the
// total would pass kWeldMaxResult or a block cannot grow.
int WeldAppendBlocks(MemHandle* points, MemHandle* types, int32_t* count, MemHandle newPoints,
                     MemHandle newTypes, int32_t newCount);
// The first index at or after `from` that ends a segment, or count.
int32_t PathNextSegmentEnd(const PathNodeType* types, int32_t from, int32_t count);
// The sign of dxA * dyB - dyA * dxB.
int GeoCrossSign(const POINT* a, const POINT* b);

// Joins the closed subpaths that cross one another; the path is changed in place (subpaths
// reversed). The out arrays hold outCapacity nodes.
int WeldMergeSubpaths(POINT* points, PathNodeType* types, int32_t count, POINT* outPoints,
                      PathNodeType* outTypes, int32_t* outCount, int32_t outCapacity, int keyOrientation,
                      int keepOrientation, int* changed);
// Reverses a subpath in place: its start stays a start node and its closing bits stay last.
void PathReverseSubpath(POINT* points, PathNodeType* types, int32_t count);
int32_t PathCountSubpaths(const PathNodeType* types, int32_t count);

// --- outline subtraction --------------------------------------------------------------------
// The part of the new path that the outline does not cover: without closedResult as open
// pieces of the path's outline, with it as closed regions with their holes. With add the new
// path then joins the outline (the union written over the outline arrays). The capacities
// bound what may be written; a longer result fails. 1, or 0.
int WeldSubtractOutline(POINT* outlinePoints, PathNodeType* outlineTypes, int32_t* outlineCount,
                        int32_t outlineCapacity, const POINT* points, const PathNodeType* types,
                        int32_t count, POINT* outPoints, PathNodeType* outTypes, int32_t* outCount,
                        int32_t outCapacity, int add, int closedResult);
// Links the crossings along both paths and decides which pieces of each lie inside the other;
// the work area (32768 nodes) receives the closed subpaths of the new path without crossings
// (and, with keepOutline, the outline's before them).
int WeldClassifyBoth(const POINT* outlinePoints, const PathNodeType* outlineTypes, int32_t outlineCount,
                     const POINT* pathPoints, const PathNodeType* pathTypes, int32_t pathCount,
                     PathCrossing* list, int32_t count, POINT* work, PathNodeType* workTypes,
                     int32_t* workCount, int keepOutline);
// The inside bytes of path X's side (0 the outline, 1 the new path) from samples tested
// against Y. 0 when the work area overflows or a link is broken.
int WeldClassifyPieces(const POINT* xPoints, const PathNodeType* xTypes, int32_t xCount, const POINT* yPoints,
                       const PathNodeType* yTypes, int32_t yCount, PathCrossing* list, int32_t count,
                       POINT* work, PathNodeType* workTypes, int32_t* workCount, int side);
// PathPointParity with the on-path tests made against the point's exact x.
int PathPointParityExact(const POINT* points, const PathNodeType* types, int32_t count, POINT p, double x,
                         int* parity);
// GeoSegmentPointAt and the point's x before rounding.
void GeoSegmentPointAtExact(POINT start, POINT end, double t, POINT* out, double* x);
