// The output device layer's operations on style records: sizes, copies through colour filters
// and matrices, default records and the locked view of a monochrome bitmap fill.
#pragma once

#include "clrmain.h" // ColorRecord and its converters
#include "stylerecords.h"

#include <cstdint>

struct ColorFilterList;

// Bytes that matter in a fill of its kind (1668 for a null fill).
int32_t FillGetSize(const UdxFill* fill);
// Copies FillGetSize(src) bytes; dst must hold that many.
void FillCopy(UdxFill* dst, const UdxFill* src);
// A copy with every colour of the fill through the filters: 1, or 0 when a fountain's ramp
// could not be made (dst then holds the unfiltered copy with 20 steps).
int FillCopyFiltered(const UdxFill* src, UdxFill* dst, const ColorFilterList* filters);
// A copy whose direction and tile vectors are mapped through the matrix (translation drops
// out). Returns 1.
int FillTransform(const UdxFill* src, UdxFill* dst, const TransfoMatrix* matrix);
int OutlineCopyFiltered(const UdxOutline* src, UdxOutline* dst, const ColorFilterList* filters);
// A copy whose pen follows the matrix, unless the outline is off. Returns 1.
int OutlineTransform(const UdxOutline* src, UdxOutline* dst, const TransfoMatrix* matrix);
// The packed one-bit DIB of a monochrome bitmap fill, checked and locked: its header with a
// two-entry colour table, then rows of whole 16-bit words, the bottom row first.
struct MonoBitmapView {
    int32_t width, height; // 1-256 each
    int32_t stride;        // bytes per row
    const uint8_t* rows;
};
constexpr int kMonoHeaderBytes = 48;
constexpr int kMonoMaxSide = 256;
// 1 with the block locked (MonoBitmapUnlock releases it), or 0 for a missing or damaged block.
int MonoBitmapLock(uint32_t bitmap, MonoBitmapView* view);
void MonoBitmapUnlock(uint32_t bitmap);
// A fountain's centre offset held within kFountainCentreLimit per cent of its box: a hundred
// boxes off, the box lies in the fountain's outermost ring or sector as it does farther off,
// and every device keeps its arithmetic (and a PostScript interpreter its arcs) within range.
constexpr int32_t kFountainCentreLimit = 10000;
int32_t FountainHeldCentre(int32_t percent);
// A fountain's edge pad held to what can change its bands: 0 to 100 per cent for a linear
// fountain (100 paints the box in the end colour), 0 to 50 for the others (50 leaves no ring).
int FountainHeldPad(const FillFountain* fountain);
// All 1668 bytes cleared, then src copied when given (else no fill).
void FillInitDefault(UdxFill* fill, const UdxFill* src);
// A copy of src, or an outline that every layer skips.
void OutlineInitDefault(UdxOutline* outline, const UdxOutline* src);
