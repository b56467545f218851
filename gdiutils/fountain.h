// The clipping service's start and stop. The device engine starts it with its own start and
// stops it with its own stop; while it runs, the polygon clipper keeps its freed work blocks for
// the next operation.
#pragma once

#include <cstdint>

// Counts one more user; the first starts the memory manager. Returns 1.
int ClipInit();
// Counts one user less; the last stops the memory manager and hands back every kept work
// block. Without a user it does nothing. Returns 1.
int ClipTerm();
