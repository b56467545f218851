// The raster image file ('RI') as pixwright's document reads and writes it: the raster library's
// writer owns the layout (header, 68-byte record with offsets from the record, palette, pixels,
// mask, region); reading checks every field and offset against the bytes there and builds an
// independent image with its own pixels and palette.
#pragma once

#include "raster.h"

#include <cstddef>
#include <cstdint>

enum RipFileResult : int {
    kRipFileOk = 0,
    kRipFileUnreadable = 1, // missing, locked, no write access, short read
    kRipFileDamaged = 2,    // a field or offset that does not fit the file or the record
    kRipFileNoMemory = 3,
};

// A new image (free with RipImageFree) from the bytes of a file. Only plain 1-plane images of the
// kinds the library makes; a palette on a non-indexed image and a mask or region are checked
// against the file and then left out (pixwright's images carry none).
int RipDecodeImageFile(const uint8_t* data, size_t size, RasterImage** image);
// Opens the existing file for reading and writing (shared both ways), reads it whole and
// decodes it.
int RipReadImageFile(const char* path, RasterImage** image);
// Writes the image beside the file under a unique name and then puts it in the file's place, so
// a failed write leaves the old file as it was. False with no image or on any failure.
bool RipWriteImageFile(const char* path, const RasterImage* image);

// Frees an image pixwright holds: its palette first (whoever made the record), then the image.
void RipImageFree(RasterImage* image);
