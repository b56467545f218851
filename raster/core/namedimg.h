// Named image objects: reference-counted images the output device layer and the picture files
// hold, each a full-size mapped buffer with an optional 1-bit mask, a list of size levels, the
// colour filters handed out with a level, a palette copy, the file name and a reference id.
// Also the run-length packing of 1-bit images that the picture writer stores.
#pragma once

#include "mapimage.h"
#include "raster.h"

#include "clrinks.h"

#include <cstdint>

constexpr int kNamedImageNameSize = 260;

struct NamedImageLevel {
    NamedImageLevel* next;
    int32_t previous; // always 0
    MappedImage* image;
    MappedImage* mask; // 1-bit, or null
    int32_t width;
    int32_t height;
};

struct NamedImage {
    NamedImageLevel* first; // the full-size image
    NamedImageLevel* last;
    int32_t references;
    const ColorFilterList* filters; // not owned
    RasterPalette* palette;         // owned copy; null for images made from a mapped buffer
    char fileName[kNamedImageNameSize];
    uint32_t referenceId; // 0 = none
};

NamedImage* NamedImageCreate(int type, const RasterPalette* palette, int width, int height, int xResolution,
                             int yResolution);
NamedImage* NamedImageFromMappedImage(MappedImage* image, MappedImage* mask);
NamedImage* NamedImageFromRasterImage(RasterImage* image);
NamedImage* NamedImageWrapRasterImage(RasterImage* image);
NamedImage* NamedImageAddRef(NamedImage* object);
void NamedImageRelease(NamedImage* object);

MappedImage* NamedImageGetLevel(NamedImage* object, int wantedWidth, MappedImage** mask);
MappedImage* NamedImageGetFullWithMask(NamedImage* object, MappedImage** mask);
MappedImage* NamedImageGetFull(NamedImage* object);
MappedImage* NamedImageGetPreviewWithMask(NamedImage* object, MappedImage** mask);
MappedImage* NamedImageGetPreview(NamedImage* object);

const ColorFilterList* NamedImageSetColorFilters(NamedImage* object, const ColorFilterList* list);
const ColorFilterList* NamedImageGetColorFilters(const NamedImage* object);

bool NamedImageSetFileName(NamedImage* object, const char* text, int length);
bool NamedImageGetFileName(const NamedImage* object, char* buffer, int length);
bool NamedImageHasFileName(const NamedImage* object);
int NamedImageSetReference(NamedImage* object, uint32_t id, const char* text, int length);
bool NamedImageHasReference(const NamedImage* object);
bool NamedImageGetReference(const NamedImage* object, uint32_t* id, char* buffer, int length);

bool NamedImageSetMask(NamedImage* object, NamedImage* source);
bool NamedImageReplaceMask(NamedImage* object, MappedImage* image, MappedImage** oldMask);
bool NamedImageRebuildLevels(NamedImage* object);
NamedImageLevel* NamedImageLevelCreate(MappedImage* image, MappedImage* mask);

// The process-wide image list of the output device engine.
bool ImageListCreate();
void ImageListDestroy();

// 1-bit rows as run-length rows (the clip-region encoding), or a plain record over the same
// pixels when that does not pay; and back to a plain image.
RasterImage* RasterImagePackRuns(RasterImage* image);
RasterImage* RasterImageUnpackRuns(const RasterImage* image);
