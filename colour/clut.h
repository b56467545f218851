// Colour lookup-table library: loads a table file (scrambled, 128-byte header, optional axis
// node tables, grid data), optionally sets linear input and output ranges, and converts rows
// of 8-bit channels: input curves, then per-channel 1-D tables or a 3-D/4-D grid with
// tetrahedral interpolation in 8-bit fixed point, then output curves. Self-contained: its own
// file layer and negative error codes.
#pragma once

#include <cstdint>

// Error codes; 0 = success.
enum ClutError {
    kClutOk = 0,
    kClutBadArgument = -1, // bad argument or inconsistent table
    kClutNoMemory = -3,
    kClutReadError = -5, // the file cannot be opened or ends early
    kClutBadFile = -8,   // a header value out of range, or a table too large
    kClutBadGrid = -9,   // a grid size versions 0 and 1 do not have
};

// Colour-space codes of a table's input and output fix their channel counts: 1 three, 4 four,
// 5 one, 7 and 8 three. In space 7 the second and third channels are signed (biased by 128).

// Query items.
enum ClutItem {
    kClutInputCount = 0,
    kClutOutputCount = 1,
    kClutInputSpace = 2,
    kClutOutputSpace = 3,
    kClutGridFlag = 4,
    kClutVersion = 5,
    kClutPointCounts = 6, // one int per input axis
    kClutNodeTables = 7,  // each axis's nodes, one byte per node, axis after axis
};

struct ColorLookupTable;

// `name` is a file path, or a descriptor: byte 0 is 0, byte 1 'M', bytes 2-5 the 32-bit value
// of an open HMMIO (as HandleToUlong gives it), read from its current position. Null on any
// error; the file is closed on every path.
ColorLookupTable* ColorLookupTableLoad(const char* name);
void ColorLookupTableFree(ColorLookupTable* table);
// Items 0-5 write one int; 6 and 7 write arrays (see ClutItem). -1 for another item.
int ColorLookupTableQuery(const ColorLookupTable* table, int item, void* out);
// Every input curve becomes the ramp from inLow to inHigh and every output curve the ramp from
// outLow to outHigh; a side in space 7 or 8 gets only its first channel's curve.
int ColorLookupTableSetRanges(ColorLookupTable* table, int inLow, int inHigh, int outLow, int outHigh);
// Converts `count` pixels. `source` and `target` hold one pointer per channel (input and
// output count); the steps are the bytes from one pixel to the next, so interleaved and planar
// rows both work and target may be source. 0, or -1 without a table or for two inputs.
int ColorLookupTableApply(const ColorLookupTable* table, int count, uint8_t* const* source, int sourceStep,
                          uint8_t* const* target, int targetStep);
