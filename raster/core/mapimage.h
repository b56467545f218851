// Mapped image buffers: a RasterImage whose pixels are the view of a memory-mapped temporary
// file that the system deletes when its handle closes (also after a crash), or that wraps the
// pixels of another image; with colour filters applied whenever its pixels are drawn elsewhere.
// Also the Windows bitmap header of an image type.
#pragma once

#include "raster.h"

#include "clrinks.h"
#include "win32/gdi_types.h"
#include "win32/wintypes.h"

#include <cstdint>

struct MappedImage {
    RasterImage* image;             // over the view (or the wrapped pixels); owned
    const ColorFilterList* filters; // not owned
    RasterPalette* filteredPalette; // indexed buffers with filters; owned
    uint8_t* redTable;              // 256 filtered values each, or null
    uint8_t* greenTable;
    uint8_t* blueTable;
    int32_t tablesValid;  // the filters work per channel and the tables hold them
    int32_t sharedPixels; // wraps another image's pixels: no file
    HANDLE file;
    HANDLE mapping;
    void* view;
};

// Type 10 gives an 8-bit indexed buffer referencing `palette`; codes 8 and 9 own a standard one.
MappedImage* MappedImageCreate(int type, RasterPalette* palette, int width, int height, int xResolution,
                               int yResolution);
// Over the image's pixels; a 1- or 4-bit indexed image is unpacked into a buffer of its own.
MappedImage* MappedImageWrap(RasterImage* image);
MappedImage* MappedImageCreateLike(const RasterImage* image, int width, int height);
// A new buffer holding a scaled copy.
MappedImage* MappedImageResize(MappedImage* buffer, int width, int height);
void MappedImageFree(MappedImage* buffer);
// A new record over the buffer's pixels; the caller frees only the record.
RasterImage* MappedImageView(const MappedImage* buffer);
bool MappedImageGetBounds(const MappedImage* buffer, RasterRect* rect);
int MappedImageGetBitCount(const MappedImage* buffer);
int MappedImageGetType(const MappedImage* buffer);

// Stores the list (not owned) and prepares the filtered palette or channel tables; the previous
// list, or null when the tables could not be allocated (the list is stored all the same).
const ColorFilterList* MappedImageSetColorFilters(MappedImage* buffer, const ColorFilterList* list);

// New images to receive the buffer's pixels.
RasterImage* MappedImageCreateTarget(const MappedImage* buffer, int width, int height);
RasterImage* MappedImageCreateRgbTarget(const MappedImage* buffer, int width, int height);
RasterImage* MappedImageCreateTargetNoCmyk(const MappedImage* buffer, int width, int height);

// A rectangle of the buffer into an image, with the filters applied to what was written.
bool MappedImageDrawInto(RasterImage* target, int tx, int ty, int width, int height, MappedImage* buffer,
                         int sx, int sy);
// A rectangle of an image into the buffer.
bool MappedImageCopyFrom(MappedImage* buffer, int tx, int ty, int width, int height, RasterImage* source,
                         int sx, int sy);
// Raw rows at (x, y); 1- and 4-bit rows into an 8-bit indexed buffer are unpacked.
bool MappedImageWriteRows(MappedImage* buffer, int bits, int sourceStride, int x, int y, int width,
                          int height, const uint8_t* rows);
// The buffer's filters over a rectangle of an RGB image.
bool MappedImageApplyFilters(const MappedImage* buffer, RasterImage* image, int x, int y, int width,
                             int height);

// A header with colour table in one block of the process heap (the caller frees it), or null.
BITMAPINFO* RasterBitmapInfoForType(int type, int width, int height, const RasterImage* image);
