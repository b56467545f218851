// Handing long paths on in bounded pieces: fills cut by area (every piece a closed region),
// outlines cut into runs of nodes whose cut ends carry kNodeCutEnd.
#pragma once

#include "nodepath.h"

#include <cstdint>

struct UdxOutline;

// Receives one piece, valid only during the call; 0 stops the emission.
typedef int32_t (*PathPieceCallback)(const POINT* points, const PathNodeType* types, int32_t count,
                                     void* userData);

// Halves the path's box until every piece holds at most `maximum` nodes; open subpaths are
// closed first when the path has closed ones or is too long to go in one piece. 1 when every
// piece was handed over and accepted.
int PathEmitLimited(const POINT* points, const PathNodeType* types, int32_t count, int32_t maximum,
                    PathPieceCallback callback, void* userData);
// The halving step on a path whose subpaths are closed; 0 for a path too long for one piece
// that still has an open subpath.
int PathEmitPieces(const POINT* points, const PathNodeType* types, int32_t count, int32_t maximum,
                   PathPieceCallback callback, void* userData);
// Runs of at most `maximum` nodes along each subpath, never ending on a control point. Runs
// overlap by one segment without an outline or with an outline whose first word's low three
// bits are 2; otherwise consecutive runs share one node.
int PathEmitInRuns(const POINT* points, const PathNodeType* types, int32_t count, int32_t maximum,
                   const UdxOutline* outline, PathPieceCallback callback, void* userData);
