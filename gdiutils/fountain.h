// Fountain band splitting, and the clipping service's start and stop.
//
// A fountain fill is cut into one region per colour step: strips across the fill direction
// (linear), rings about the centre (radial), nested turned squares (square) or sectors round the
// centre (conical). Each band goes to a callback with its ramp colour; a band that meets no
// part of the path arrives with count 0. Only strictly closed subpaths take part.
#pragma once

#include "nodepath.h"
#include "stylerecords.h"
#include "worldrect.h"

#include <cstdint>

// Counts one more user; the first starts the memory manager. Returns 1.
int ClipInit();
// Counts one user less; the last stops the memory manager and hands back every kept work
// block. Without a user it does nothing. Returns 1.
int ClipTerm();

// Receives one band, valid only during the call, and its ramp entry; 0 stops the fill.
typedef int32_t (*FountainBandCallback)(const POINT* points, const PathNodeType* types, int32_t count,
                                        uint32_t colour, void* userData);

// Each returns 1 when every band was handed over and accepted; 0 when the fill is not a
// fountain of the operation's own type, the path is too long (linear 8191 nodes, conical 4095),
// memory or a crossing list runs out, a band cannot be assembled, or the callback answers 0.
// Bands go over the bounds, or the path's box when bounds is null; the fill's steps, or
// defaultSteps when it has none.
int ClipFountainLinear(const POINT* points, const PathNodeType* types, int32_t count, const WorldRect* bounds,
                       int32_t defaultSteps, const UdxFill* fill, FountainBandCallback callback,
                       void* userData);
int ClipFountainRadial(const POINT* points, const PathNodeType* types, int32_t count, const WorldRect* bounds,
                       int32_t defaultSteps, const UdxFill* fill, FountainBandCallback callback,
                       void* userData);
int ClipFountainConical(const POINT* points, const PathNodeType* types, int32_t count,
                        const WorldRect* bounds, int32_t defaultSteps, const UdxFill* fill,
                        FountainBandCallback callback, void* userData);
int ClipFountainSquare(const POINT* points, const PathNodeType* types, int32_t count, const WorldRect* bounds,
                       int32_t defaultSteps, const UdxFill* fill, FountainBandCallback callback,
                       void* userData);
