// Node-typed paths: the outline model every vector part of the engine passes around, and the
// small utilities that test, measure and close its subpaths.
//
// A path is three values side by side: an array of POINTs (world units, y growing upwards), an
// array of PathNodeType bytes of the same length, and a signed node count. The caller owns both
// arrays; nothing here keeps a pointer to them. None of these operations allocates or fails; a
// count of 0 or less is an empty path.
#pragma once

#include "win32/wintypes.h"

#include <cstdint>

// One byte per node. Tests are made on the whole byte: below 64 a start node, 192 and above a
// control point, below 192 on the curve, 64 and above a continuation.
typedef uint8_t PathNodeType;

enum : PathNodeType {
    kNodeKindMask = 0xC0,
    kNodeStart = 0x00,    // the pen moves to the point
    kNodeLine = 0x40,     // end of a straight line from the previous on-curve node
    kNodeCurve = 0x80,    // end point of a cubic Bezier; its two control points stand before it
    kNodeControl = 0xC0,  // Bezier control point
    kNodeAttrMask = 0x30, // a two-bit attribute that travels with the node
    kNodeClose = 0x08,    // on a subpath's last node: closed; on a start node: a closed figure
    // One bit, read by the kind of node: on a start node without kNodeClose the subpath asks to
    // be closed; on any other node it marks an end of a piece cut out of a longer subpath.
    kNodeWantsClose = 0x04,
    kNodeCutEnd = 0x04,
    kNodeFigureEnd = 0x02, // ends a subpath waiting to be closed by PathCloseFigures
    kNodeSpare = 0x01,     // no meaning here; cleared in the closing nodes PathCloseOpenSubpaths adds
};

inline bool NodeIsStart(PathNodeType t) {
    return t < 0x40;
}
inline bool NodeIsControl(PathNodeType t) {
    return t >= 0xC0;
}

// 1 when some subpath lacks the close flag on its last node.
int PathHasOpenSubpath(const PathNodeType* types, int32_t count);
// 1 when any node carries the close flag.
int PathHasClosedSubpath(const PathNodeType* types, int32_t count);
// Copies the path closing every open subpath with a line (type 0x48) back to its start; every
// start node of the copy carries the close flag. A run of start nodes keeps its last one only,
// and a lone final start node is dropped. The destination needs room for count plus one node
// per open subpath.
void PathCloseOpenSubpaths(const POINT* points, const PathNodeType* types, int32_t count, POINT* outPoints,
                           PathNodeType* outTypes, int32_t* outCount);
// Node count of the first subpath in `types` (nodes before its start node are skipped). Returns 1.
int PathSubpathLength(const PathNodeType* types, int32_t count, int32_t* length);
// Start nodes that carry kNodeWantsClose without kNodeClose. `points` is not read.
int32_t PathCountUnclosed(int32_t count, const POINT* points, const PathNodeType* types);
// Copies the path, closing every subpath that asks to be closed with a line back to its start
// (inserted before a node with kNodeFigureEnd, or at the subpath's end). The destination needs
// room for count + PathCountUnclosed nodes. Returns the destination count.
int32_t PathCloseFigures(int32_t count, const POINT* points, const PathNodeType* types, POINT* outPoints,
                         PathNodeType* outTypes);
