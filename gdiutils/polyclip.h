// The polygon clipper: boolean operations on node-typed paths whose curves stay cubics.
//
// Inside, coordinates are doubles in units of 1/65536 of a world unit (c becomes c * 65536
// exactly; results are truncated toward zero). Crossings are found on flattened copies of the
// curves, but a curve is cut at its crossing and stays a cubic. Work lists and results grow as
// far as memory allows, except that ClipCombineSubpaths, which writes into the caller's arrays,
// keeps every list to kClipMaxResult nodes, and ClipCombineSubpathsTo keeps its chains (below)
// to 16 nodes per input node.
#pragma once

#include "nodepath.h"

#include <cstdint>

constexpr int32_t kClipMaxResult = 11999;

// --- clip shapes and precision --------------------------------------------------------------
enum ClipShapeKind : int32_t {
    kClipShapeNone = 0, // ClipPath clips nothing and fails
    kClipShapePath = 1,
    kClipShapeBand = 2,
    kClipShapeRect = 3,
};

enum ClipBandAxis : int32_t {
    kClipBandY = 1, // a band of y values, unbounded in x
    kClipBandX = 2, // a band of x values, unbounded in y
};

// The clip argument of ClipPath. It borrows the arrays it names and owns nothing.
struct ClipShape {
    int32_t kind;
    union {
        struct {
            const POINT* points;
            const PathNodeType* types;
            int32_t count;
        } path;
        struct {
            int32_t low;
            int32_t high;
            int32_t axis; // ClipBandAxis
        } band;
        struct {
            int32_t left;
            int32_t top;
            int32_t right;
            int32_t bottom;
        } rect;
    };
};

// Process-wide: OR-ed into the low bits of the clip's coordinates (1/65536 units) so that the
// clip boundary never passes exactly through a vertex of the clipped path, and the largest
// difference at which two coordinates still count as equal when comparing operands.
// Only ever kClipPrecisionFine (the start value) or kClipPrecisionCoarse.
constexpr int32_t kClipPrecisionFine = 4095;
constexpr int32_t kClipPrecisionCoarse = 131071;
extern int32_t ClipPrecisionMask;

// 0 at coarse precision, 1 at fine, else the word itself.
int ClipGetPrecision();
// Mode 0 sets coarse precision, 1 fine, anything else nothing. Returns the mode before, which a
// caller hands back later to restore it.
int ClipSetPrecision(int mode);

// --- operations -----------------------------------------------------------------------------
enum ClipOperation : int32_t {
    kClipUnion = 0,
    kClipIntersection = 1,
    kClipFirstMinusSecond = 2,
    kClipSecondMinusFirst = 3,
    // The intersection, the first minus the second and the second minus the first, one after
    // the other; the group table's entries 0-3 receive where each begins and where they end.
    kClipSplit = 5,
};

// Receives a whole result: the points, node types (valid only during the call) and the count.
// Nonzero to report success.
typedef int (*ClipPieceCallback)(const POINT* points, const PathNodeType* types, int32_t count,
                                 void* userData);

// Clips a path against a shape and hands the intersection to `callback` in one call (with a
// count of 0 when nothing remains). A count below 1 returns 1 at once without a call. A clip of
// kind 0, or of any kind ClipPath does not know, returns 0 without a call: callers that keep a
// "no clip" area draw unclipped instead. A clip with an open subpath gives an empty result.
// Returns 1, or 0 on failure (nothing handed on) or when the callback answers 0.
int ClipPath(const POINT* points, const PathNodeType* types, int32_t count, const ClipShape* shape,
             ClipPieceCallback callback, void* userData);

// Combines groups of subpaths of one path, at coarse precision, left to right:
// ((g1 op g2) op g3) .... Group k is the node range [groupTable[k-1], groupTable[k]); entry 0 is
// 0 and the number of groups is the index of the first entry not below `count`. A single group
// is combined with itself: its self-crossings are cut and the pieces united. The output arrays
// need room for kClipMaxResult nodes; a longer result fails. Returns, and stores in resultFlag,
// 1 when the result is not empty, else 0 (also on failure, with outCount 0). With kClipSplit
// the table needs at least four entries.
int ClipCombineSubpaths(const POINT* points, const PathNodeType* types, int32_t count, int32_t* groupTable,
                        int operation, POINT* outPoints, PathNodeType* outTypes, int32_t* outCount,
                        int32_t* resultFlag);
// The same combination, with its result handed to `callback` in one call (a count of 0 when it
// is empty). Two groups make one operation, whose result may have any length. A single group
// or three and more make a chain of operations, whose lists keep to 16 nodes per input node (at
// least kClipMaxResult): a chain of unions can double an open subpath at every other step.
// Returns 1, or 0 on failure (nothing handed on, also when a chain passes its limit) or when
// the callback answers 0.
int ClipCombineSubpathsTo(const POINT* points, const PathNodeType* types, int32_t count, int32_t* groupTable,
                          int operation, ClipPieceCallback callback, void* userData);
