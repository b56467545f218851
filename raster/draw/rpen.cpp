// Raster pens (a colour and a soft square weight mask, the nib) and the stamp record of a
// drawing context's second pen slot.
#include "rdraw.h"

int RasterPenFree(RasterPen* pen) {
    if (!pen) return 0;
    AlphaMaskFree(pen->nib);
    return RasterFree(pen);
}

int RasterStampFree(RasterStamp* stamp) {
    if (!stamp) return 0;
    if (stamp->image) {
        ClipRegionFree(RasterImageSetRegion(stamp->image, nullptr));
        RasterImageFree(stamp->image);
    }
    return RasterFree(stamp);
}
