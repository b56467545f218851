// Band clipping: the crossings of a path's closed subpaths with the boundaries of a band
// (two lines, two circles or squares, or the two rays of a sector), chained along the path, and
// the assembly of the region that lies both inside the path (even-odd) and inside the band.
//
// Only strictly closed subpaths take part: the last node carries the close flag, there is
// more than one node and the last point repeats the first. Crossing lists hold at most
// kBandMaxCrossings records; an assembled result at most kBandMaxResult nodes. The uncut-subpath
// lists are sized by the caller (ClipClosedSubpathCount entries always suffice).
#pragma once

#include "geoprim.h"
#include "transfo.h"

#include <cstdint>

constexpr int32_t kBandMaxCrossings = 1024;
constexpr int32_t kBandMaxResult = 32767;
constexpr int32_t kBandMaxPath = 8191; // nodes of a path that is band-clipped

// Node types of assembled results.
enum : PathNodeType {
    kBandFirst = 0x0C,         // first node of an assembled subpath
    kBandLine = 0x44,          // line end
    kBandControl = 0xC0,       // Bezier control point
    kBandCurve = 0x84,         // Bezier end
    kBandBoundaryFirst = 0x1C, // first node of a whole boundary
    kBandQuarterEnd = 0x90,    // quarter end of a whole circle
    kBandArcEnd = 0x94,        // end of an arc piece
};

// One passage of a subpath through a boundary line.
struct BandCrossing {
    int32_t x; // along the line; lists are sorted by it
    double t;  // on the segment
    int32_t node;
    uint8_t insideBefore;
    uint8_t usedBefore;
    int32_t previous; // two-table references along the subpath
    uint8_t insideAfter;
    uint8_t usedAfter;
    int32_t next;
};

// Strictly closed subpaths of the path: the most uncut-subpath entries a search can list.
int32_t ClipClosedSubpathCount(const PathNodeType* types, int32_t count);

// Crossings with the line y = c, recorded "below" in the inside bytes. 0 on list overflow.
int ClipCrossLine(int32_t c, const POINT* points, const PathNodeType* types, int32_t count,
                  BandCrossing* list, int32_t* outCount);
// Chains both lists along every subpath and lists the uncut subpaths strictly between the two
// heights. 0 when the uncut list (uncutCapacity entries) would overflow.
int ClipLinkBandCrossings(const POINT* points, const PathNodeType* types, int32_t count, BandCrossing* lower,
                          int32_t lowerCount, int32_t lowerHeight, BandCrossing* upper, int32_t upperCount,
                          int32_t upperHeight, int32_t* uncut, int32_t uncutCapacity, int32_t* outUncut);

// Walks the path from a position (node, t; already written) to a target position, appending to
// out arrays of kBandMaxResult nodes. 0 when they would overflow.
int PathEmitBetween(const POINT* points, const PathNodeType* types, int32_t count, int32_t startNode,
                    int32_t targetNode, int32_t paramNode, double startT, double targetT, POINT* outPoints,
                    PathNodeType* outTypes, int32_t* outCount, int forward);
// The piece of one segment between two parameters. 0 when the out arrays would overflow.
int PathEmitSegmentPiece(const POINT* points, const PathNodeType* types, int32_t node, double t1, double t2,
                         POINT* outPoints, PathNodeType* outTypes, int32_t* outCount, int forward);
// The point of the segment ending at node at parameter t.
POINT PathPointOnSegment(const POINT* points, const PathNodeType* types, int32_t node, double t);

// The region between two lines from their linked crossing lists and the uncut subpaths. The out
// arrays must hold kBandMaxResult nodes; they are written only on success.
int ClipBandAssemble(const POINT* points, const PathNodeType* types, int32_t count, BandCrossing* first,
                     int32_t firstCount, BandCrossing* second, int32_t secondCount, const int32_t* uncut,
                     int32_t uncutCount, POINT* outPoints, PathNodeType* outTypes, int32_t* outCount);

// The band argument of PathClipBand.
struct ClipBand {
    int32_t lower;
    int32_t upper;
    int32_t axis; // 1 a band of y values, 2 of x values
};

// Cuts a path of 1 to kBandMaxPath nodes to the band; out arrays of kBandMaxResult nodes.
int PathClipBand(const POINT* points, const PathNodeType* types, int32_t count, POINT* outPoints,
                 PathNodeType* outTypes, int32_t* outCount, const ClipBand* band);
