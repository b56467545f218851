// World rectangles, point differences and the subdivision of cubic Bezier curves.
//
// World coordinates have y growing upwards: a WorldRect covers something only when
// left < right and bottom < top. Every other value is empty; the canonical empty value is
// {1, -1, -1, 1}. A GDI RECT has the same fields with y growing downwards; swapping top and
// bottom turns one form into the other.
#pragma once

#include "win32/wintypes.h"

#include <cstdint>

struct WorldRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

void WorldRectSet(WorldRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
WorldRect* WorldRectSetEmpty(WorldRect* rect);
void WorldRectOffset(WorldRect* rect, int32_t dx, int32_t dy);
// Grows `rect` to include `other`; an empty `rect` becomes a copy of `other`, an empty `other`
// changes nothing. 1 when the result is not empty.
int WorldRectUnion(WorldRect* rect, const WorldRect* other);
// Stores the intersection even when it is empty; 1 when it is not empty.
int WorldRectIntersect(WorldRect* rect, const WorldRect* other);

// Exchanges top and bottom in place; returns the rectangle.
WorldRect* RectSwapTopBottom(WorldRect* rect);
RECT* RectSwapTopBottom(RECT* rect);

void PointSubtract(int32_t x1, int32_t y1, int32_t x2, int32_t y2, POINT* out);

// Writes pieces + 1 points of the curve at t = 0, 1/n, ..., 1 (coordinates truncated toward
// zero) by repeated midpoint halving; `pieces` is a power of two. Another positive count is
// lowered to the power of two below it, and that count is returned and written. 0 writes only
// the start point, a negative count nothing. -1 when the working memory cannot be had.
int BezierSubdivide(const POINT controls[4], POINT* out, int pieces);
