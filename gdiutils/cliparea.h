// Clip areas and the clip stack: where drawing may land, as the output layers keep it.
//
// A ClipArea is nothing (kind 0), a band of x or y values, a rectangle or a polygon (a
// node-typed path of any number of subpaths). World coordinates, y growing upwards. A polygon
// made here owns its two memory-manager blocks and is released with ClipAreaFree.
//
// kClipAreaNone means "no clip": every user treats it as unbounded. Its ClipShape is of kind
// none, which ClipPath refuses, so a layer holding such an area draws unclipped instead of
// calling ClipPath. An empty area is a polygon with no points: it clips everything away.
// Intersections that leave nothing give that empty polygon, never kClipAreaNone.
#pragma once

#include "polyclip.h"
#include "transfo.h"
#include "walctl.h"

#include <cstdint>

// The kind word as the picture files store it, so the numbers are fixed; a kind read from a file
// may be none of these, and every user treats an unknown kind as no clip.
enum ClipAreaKind : uint32_t {
    kClipAreaNone = 0,
    kClipAreaBandX = 1,
    kClipAreaBandY = 2,
    kClipAreaRect = 3,
    kClipAreaPolygon = 4,
};

struct ClipArea {
    ClipAreaKind kind;
    union {
        struct {
            int32_t low; // low <= high when not empty
            int32_t high;
        } band;
        struct {
            int32_t top; // top >= bottom and left <= right when not empty
            int32_t left;
            int32_t bottom;
            int32_t right;
        } rect;
        struct {
            int32_t count;
            POINT* points;
            PathNodeType* types;
            MemHandle pointsBlock; // 0 when the descriptor does not own the arrays
            MemHandle typesBlock;
        } polygon;
    };
};

// Fills a ClipShape that borrows the area's arrays. No clip and unknown kinds give kind none.
void ClipAreaToShape(const ClipArea* area, ClipShape* shape);
// Copies the descriptor; a polygon gets new blocks with room for max(count, room) nodes (room
// taken unsigned). The destination's previous contents are not released. 1, or 0 with the
// destination an empty polygon when the blocks cannot be had.
int ClipAreaCopy(const ClipArea* source, ClipArea* destination, uint32_t room);
// As ClipAreaCopy with room 0, closing every polygon subpath that asks to be closed.
int ClipAreaCopyClosed(const ClipArea* source, ClipArea* destination);
// ClipAreaCopy, then maps the copy through the matrix. Bounds are mapped as they stand and not
// reordered: a mirroring matrix leaves low above high (or left right of right).
int ClipAreaTransform(const ClipArea* source, ClipArea* destination, const TransfoMatrix* matrix);
// Releases a polygon's blocks and makes the area kClipAreaNone. A null area does nothing.
void ClipAreaFree(ClipArea* area);
// Replaces `area` by its intersection with `other`. A polygon is always the clipped path and the
// other operand the clip; two polygons clip `other` by the old area. `area` must not be
// kClipAreaNone (callers copy `other` instead); an `other` that is changes nothing. 1, or 0 when the
// clipper failed (the area is then an empty polygon).
int ClipAreaIntersect(ClipArea* area, const ClipArea* other);
// Clips `polygon` by `shapeSource` into `result`, which is freed and made an empty polygon
// first. `result` may be `shapeSource` but not `polygon`.
int ClipAreaClipPolygon(const ClipArea* polygon, const ClipArea* shapeSource, ClipArea* result);
// The ClipPath callback of ClipAreaClipPolygon: appends the piece to the polygon area `userData`.
int ClipAreaAppendPiece(const POINT* points, const PathNodeType* types, int32_t count, void* userData);

// One clipping region of a stack. A chain belongs to whoever holds its first node; deleting a
// node deletes the following nodes up to the first one whose keep flag is set.
class ClipStackNode {
  public:
    enum Mode : int32_t { kReplace = 0, kIntersect = 1 }; // other modes are skipped when folding

    // Copies `area` (kClipAreaNone when null).
    ClipStackNode(int32_t mode, const ClipArea* area, int32_t keep);
    virtual ~ClipStackNode();
    ClipStackNode(const ClipStackNode&) = delete;
    ClipStackNode& operator=(const ClipStackNode&) = delete;

    // Folds this node and every node after it into the accumulator: a replacing node, or any
    // node met while the accumulator is kClipAreaNone, replaces it by a copy of the node's area;
    // an intersecting node is intersected into it.
    void Accumulate(ClipArea* accumulator);
    // Links `node` after the last node of this chain and returns it.
    ClipStackNode* Append(ClipStackNode* node);
    ClipStackNode* Last();

    int32_t keep;     // nonzero: not deleted by the destructor of the node before it
    int32_t reserved; // 0
    ClipArea area;    // owned
    int32_t mode;     // Mode
    ClipStackNode* previous;
    ClipStackNode* next;
    int32_t owner; // for the layer that owns the chain
};
