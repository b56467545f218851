// The region copy and the blend through masks: copies through the merge-mode row operations
// restricted to the source's clip region and weighted by the source's (and the destination's)
// alpha masks. Both work on rectangles of equal size only: scaled scans refuse source regions
// and masks.
#include "scan.h"

namespace {

// Pixels k .. k + n - 1 of the row, cut to the source region's inside spans: one row
// operation per run that lies inside both regions.
void SourceWalk(const RowContext* rc, uint8_t* dst, const uint8_t* dstMask, const uint8_t* src,
                const uint8_t* srcRegion, const uint8_t* srcMask, int k, int n, bool blend) {
    ForEachRegionSpan(srcRegion, rc->sourceRegionStart + k, n, [&](int offset, int count) {
        const int p = k + offset;
        RunExtra dx, sx;
        uint8_t* d = const_cast<uint8_t*>(PixelAt(dst, rc->destinationType, rc->destinationBits,
                                                  rc->destinationBitOffset, p, &dx, rc->destinationPalette));
        const uint8_t* s =
            PixelAt(src, rc->sourceType, rc->sourceBits, rc->sourceBitOffset, p, &sx, rc->sourcePalette);
        const uint8_t* dm = dstMask ? dstMask + p : nullptr;
        const uint8_t* a = blend ? srcMask + p : dm;
        const uint8_t* b = blend ? dm : nullptr;
        rc->rowOp(d, dx, s, sx, a, b, rc->opacity, count, rc->mergeMode);
    });
}

template <bool Blend>
int MaskedRow(const RowContext* rc, uint8_t* dst, const uint8_t* dstRegion, const uint8_t* dstMask,
              const uint8_t* src, const uint8_t* srcRegion, const uint8_t* srcMask) {
    ForEachRegionSpan(dstRegion, rc->destinationRegionStart, rc->width, [&](int k, int count) {
        SourceWalk(rc, dst, dstMask, src, srcRegion, srcMask, k, count, Blend);
    });
    return 1;
}

} // namespace

int RegionCopyRow(const RowContext* rc, uint8_t* dst, const uint8_t* dstRegion, const uint8_t* dstMask,
                  const uint8_t* src, const uint8_t* srcRegion, const uint8_t* srcMask) {
    return MaskedRow<false>(rc, dst, dstRegion, dstMask, src, srcRegion, srcMask);
}

int BlendMaskRow(const RowContext* rc, uint8_t* dst, const uint8_t* dstRegion, const uint8_t* dstMask,
                 const uint8_t* src, const uint8_t* srcRegion, const uint8_t* srcMask) {
    return MaskedRow<true>(rc, dst, dstRegion, dstMask, src, srcRegion, srcMask);
}

int RasterOpCopyRegion(DrawContext* context, RasterImage* destination, const RasterRect* dr,
                       RasterImage* source, const RasterRect* sr, int flags) {
    if (!ClipRegionHasData(source->region)) return 0;
    if (!destination->mask) flags &= ~OPF_DST_MASK;
    if (!ScanPairSupported(destination, source)) return 0;
    return ScanDriverRun(context, destination, dr, source, sr, (flags | OPF_SRC_REGION) & ~OPF_SRC_MASK,
                         RegionCopyRow);
}

int RasterOpBlendMasked(DrawContext* context, RasterImage* destination, const RasterRect* dr,
                        RasterImage* source, const RasterRect* sr, int flags) {
    if (!source->mask) return 0;
    if (!destination->mask) flags &= ~OPF_DST_MASK;
    if (!ClipRegionHasData(source->region)) flags &= ~OPF_SRC_REGION;
    if (!ScanPairSupported(destination, source)) return 0;
    return ScanDriverRun(context, destination, dr, source, sr, flags | OPF_SRC_MASK, BlendMaskRow);
}
