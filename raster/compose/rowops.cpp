// Row operations: a run of source pixels merged into a run of destination pixels. The table
// has one row per (source type, destination type) pair and one column per weighting; the
// same-type cells apply the merge modes, the cross-type cells are exactly one conversion
// primitive each.
#include "merge.h"
#include "rasterop.h"

namespace {

using merge::WeightOf;

// What an extra means depends on the cell that reads it: for a 1-bit row it is taken through here
// as the bit position where the run starts, while for an indexed row ExtraPalette turns it into a
// palette. An extra must therefore match the pixel type of its own side.
int Bits(RunExtra extra) {
    return static_cast<int>(extra);
}

// The column is a template argument, so WeightOf<Column> settles at compile time how the two mask
// rows and the opacity combine. An instance must stand in the table column of the same number,
// because RowOpSelect chooses the weighting by column index.
template <class T, int Column>
void RowMerge(uint8_t* d, RunExtra, const uint8_t* s, RunExtra, const uint8_t* a, const uint8_t* b,
              uint32_t o, int n, int mode) {
    merge::MergeRun<T, T::N>(d, s, WeightOf<Column>(a, b, o), n, mode);
}

// The arguments of a conversion cell: destination and its extra, source and its extra, the
// weight rows and the count (merge mode and opacity play no part).
struct RowArgs {
    uint8_t* d;
    RunExtra dx;
    const uint8_t* s;
    RunExtra sx;
    const uint8_t* a;
    // Read by the two-mask cells BitsCopyMasks and IndexCopyMasks; the single-mask cells read a,
    // so a lone mask has to be passed there.
    const uint8_t* b;
    int n;
};

// Adapts a conversion to the RowOp signature so that it can share the table with RowMerge.
template <void (*Convert)(const RowArgs&)>
void Cell(uint8_t* d, RunExtra dx, const uint8_t* s, RunExtra sx, const uint8_t* a, const uint8_t* b,
          uint32_t, int n, int) {
    // The braces fill RowArgs by position. The source and both mask rows have the same pointer
    // type, so reordering the fields would still compile and silently swap rows.
    Convert({d, dx, s, sx, a, b, n});
}

void RgbToBits(const RowArgs& r) {
    RowRgbToBits(r.d, Bits(r.dx), r.s, r.n);
}
void RgbToBitsMasked(const RowArgs& r) {
    RowMaskedRgbToBits(r.d, Bits(r.dx), r.a, r.s, r.n);
}
void RgbToGrey(const RowArgs& r) {
    RowRgbToGrey(r.d, r.s, r.n);
}
void RgbToGreyMasked(const RowArgs& r) {
    RowMaskedRgbToGrey(r.d, r.a, r.s, r.n);
}
// A plain conversion can attach a map to the destination palette, so that palette is passed on as
// writable.
void RgbToIndexed(const RowArgs& r) {
    RowRgbToIndex8(r.d, ExtraPalette(r.dx), r.s, r.n);
}
void RgbToIndexedMasked(const RowArgs& r) {
    RowMaskedRgbToIndex8(r.d, ExtraPalette(r.dx), r.a, r.s, r.n);
}
void GreyToBits(const RowArgs& r) {
    RowGreyToBits(r.d, Bits(r.dx), r.s, r.n);
}
// This primitive takes the source before the mask, while RowMaskedRgbToBits takes the mask first.
// The compiler cannot catch a swap, as both are const byte pointers.
void GreyToBitsMasked(const RowArgs& r) {
    RowMaskedGreyToBits(r.d, Bits(r.dx), r.s, r.a, r.n);
}
void GreyToRgb(const RowArgs& r) {
    RowGreyToRgb(r.d, r.s, r.n);
}
void GreyToRgbMasked(const RowArgs& r) {
    RowMaskedGreyToRgb(r.d, r.a, r.s, r.n);
}
void GreyToIndexed(const RowArgs& r) {
    RowGreyToIndex8(r.d, ExtraPalette(r.dx), r.s, r.n);
}
void GreyToIndexedMasked(const RowArgs& r) {
    RowMaskedGreyToIndex8(r.d, ExtraPalette(r.dx), r.a, r.s, r.n);
}
void BitsCopy(const RowArgs& r) {
    BitRowCopy(r.d, Bits(r.dx), r.s, Bits(r.sx), r.n);
}
void BitsCopyMasked(const RowArgs& r) {
    BitRowCopyMasked(r.d, Bits(r.dx), r.s, Bits(r.sx), r.a, r.n);
}
void BitsCopyMasks(const RowArgs& r) {
    BitRowCopyMasked2(r.d, Bits(r.dx), r.s, Bits(r.sx), r.a, r.b, r.n);
}
void BitsToGrey(const RowArgs& r) {
    RowBitsToGrey(r.d, r.s, Bits(r.sx), r.n);
}
void BitsToGreyMasked(const RowArgs& r) {
    RowMaskedBitsToGrey(r.d, r.a, r.s, Bits(r.sx), r.n);
}
void BitsToRgb(const RowArgs& r) {
    RowBitsToRgb(r.d, r.s, Bits(r.sx), r.n);
}
void BitsToRgbMasked(const RowArgs& r) {
    RowMaskedBitsToRgb(r.d, r.a, r.s, Bits(r.sx), r.n);
}
void BitsToIndexed(const RowArgs& r) {
    RowBitsToIndex8(r.d, ExtraPalette(r.dx), r.s, Bits(r.sx), r.n);
}
void BitsToIndexedMasked(const RowArgs& r) {
    RowMaskedBitsToIndex8(r.d, ExtraPalette(r.dx), r.a, r.s, Bits(r.sx), r.n);
}
// Indexed to 1-bit has no masked cell: with a mask the table gives RowOpNone and the destination
// keeps its bits.
void IndexedToBits(const RowArgs& r) {
    RowIndex8ToBits(r.d, Bits(r.dx), r.s, ExtraPalette(r.sx), r.n);
}
void IndexedToGrey(const RowArgs& r) {
    RowIndex8ToGrey(r.d, r.s, ExtraPalette(r.sx), r.n);
}
void IndexedToGreyMasked(const RowArgs& r) {
    RowMaskedIndex8ToGrey(r.d, r.a, r.s, ExtraPalette(r.sx), r.n);
}
void IndexedToRgb(const RowArgs& r) {
    IndexedRowToRgb8(r.d, r.s, ExtraPalette(r.sx), r.n);
}
void IndexedToRgbMasked(const RowArgs& r) {
    RowMaskedIndex8ToRgb(r.d, r.a, r.s, ExtraPalette(r.sx), r.n);
}
void IndexedToIndexed(const RowArgs& r) {
    RowIndex8ToIndex8(r.d, ExtraPalette(r.dx), r.s, ExtraPalette(r.sx), r.n);
}
void IndexedToIndexedMasked(const RowArgs& r) {
    RowMaskedIndex8ToIndex8(r.d, ExtraPalette(r.dx), r.a, r.s, ExtraPalette(r.sx), r.n);
}
// Neither palette is consulted: indices are copied as plain numbers, so they keep their colours
// only where both palettes agree on them.
void IndexCopyMasks(const RowArgs& r) {
    RowCopyIndexMasks(r.d, r.s, r.a, r.b, r.n);
}

// Fills the combinations that have no operation, so that a table entry can be called without a
// null test.
constexpr RowOp X = RowOpNone;

// Rows grouped by source (RGB, grey, 1-bit, CMYK, indexed), within each by destination (1-bit,
// grey, RGB, CMYK, indexed); row = 5 x source position + destination position.
constexpr RowOp kRowOpTable[25][6] = {
    // RGB ->
    {Cell<RgbToBits>, Cell<RgbToBitsMasked>, X, X, X, X},
    {Cell<RgbToGrey>, Cell<RgbToGreyMasked>, X, X, X, X},
    {RowMerge<merge::Rgb, 0>, RowMerge<merge::Rgb, 1>, RowMerge<merge::Rgb, 2>, RowMerge<merge::Rgb, 3>,
     RowMerge<merge::Rgb, 4>, RowMerge<merge::Rgb, 5>},
    {X, X, X, X, X, X},
    {Cell<RgbToIndexed>, Cell<RgbToIndexedMasked>, X, X, X, X},
    // grey ->
    {Cell<GreyToBits>, Cell<GreyToBitsMasked>, X, X, X, X},
    {RowMerge<merge::Grey, 0>, RowMerge<merge::Grey, 1>, RowMerge<merge::Grey, 2>, RowMerge<merge::Grey, 3>,
     RowMerge<merge::Grey, 4>, RowMerge<merge::Grey, 5>},
    {Cell<GreyToRgb>, Cell<GreyToRgbMasked>, X, X, X, X},
    {X, X, X, X, X, X},
    {Cell<GreyToIndexed>, Cell<GreyToIndexedMasked>, X, X, X, X},
    // 1-bit ->
    {Cell<BitsCopy>, Cell<BitsCopyMasked>, X, X, Cell<BitsCopyMasks>, X},
    {Cell<BitsToGrey>, Cell<BitsToGreyMasked>, X, X, X, X},
    {Cell<BitsToRgb>, Cell<BitsToRgbMasked>, X, X, X, X},
    {X, X, X, X, X, X},
    {Cell<BitsToIndexed>, Cell<BitsToIndexedMasked>, X, X, X, X},
    // CMYK ->
    {X, X, X, X, X, X},
    {X, X, X, X, X, X},
    {X, X, X, X, X, X},
    {RowMerge<merge::Cmyk, 0>, RowMerge<merge::Cmyk, 1>, RowMerge<merge::Cmyk, 2>, RowMerge<merge::Cmyk, 3>,
     RowMerge<merge::Cmyk, 4>, RowMerge<merge::Cmyk, 5>},
    {X, X, X, X, X, X},
    // indexed ->
    {Cell<IndexedToBits>, X, X, X, X, X},
    {Cell<IndexedToGrey>, Cell<IndexedToGreyMasked>, X, X, X, X},
    {Cell<IndexedToRgb>, Cell<IndexedToRgbMasked>, X, X, X, X},
    {X, X, X, X, X, X},
    {Cell<IndexedToIndexed>, Cell<IndexedToIndexedMasked>, X, X, Cell<IndexCopyMasks>, X},
};

// Sources are grouped in the order RGB, grey, 1-bit, CMYK, indexed.
constexpr int kSourceGroup[5] = {2, 1, 0, 3, 4};

} // namespace

// Does nothing, leaving the destination as it was; callers get no other sign that a combination is
// unsupported.
void RowOpNone(uint8_t*, RunExtra, const uint8_t*, RunExtra, const uint8_t*, const uint8_t*, uint32_t, int,
               int) {}

RowOp RowOpCell(int sourceType, int sourceBits, int destinationType, int destinationBits, int column) {
    // A negative position marks a type and depth without a place in the table; it must be caught
    // before it becomes part of an index.
    const int s = merge::TypePosition(sourceType, sourceBits);
    const int d = merge::TypePosition(destinationType, destinationBits);
    if (s < 0 || d < 0 || column < 0 || column > 5) return RowOpNone;
    // Positions run 1-bit, grey, RGB, CMYK, indexed, but the source groups start with RGB, hence
    // the remapping. Grey to RGB has s = 1 and d = 2, so the row is 5 x 1 + 2 = 7, which holds
    // GreyToRgb.
    return kRowOpTable[5 * kSourceGroup[s] + d][column];
}

RowOp RowOpSelect(const DrawContext* context, const RasterImage* destination, const uint8_t* destinationMask,
                  const RasterImage* source, const uint8_t* sourceMask) {
    if (!destination) return RowOpNone;
    // Without a source the destination's own type stands in, which selects a same-type row.
    if (!source) source = destination;
    // Outside the RGB, grey and CMYK merge rows, columns 2, 3 and 5 hold RowOpNone, so an opacity
    // below 255 turns a conversion into a no-op.
    const bool translucent = DrawContextGetOpacity(context) < 255;
    // Just the number of masks matters here, not which image supplies one.
    const int rows = (destinationMask ? 1 : 0) + (sourceMask ? 1 : 0);
    // Two masks with opacity 128 give column 5, one mask at full opacity gives column 1, and no
    // mask at full opacity gives column 0.
    const int column = rows == 2   ? (translucent ? 5 : 4)
                       : rows == 1 ? (translucent ? 3 : 1)
                                   : (translucent ? 2 : 0);
    return RowOpCell(source->type, source->bitsPerPixel, destination->type, destination->bitsPerPixel,
                     column);
}
