// Bitmaps and images embedded in KVX pictures: the bitmap files they are stored as ('BM' from a
// packed DIB, 'RI' with the 64-byte image record of the picture files), the "imag" lists that
// hold them, and reading them back. Embedded files are byte arrays: they stand as they are in
// both byte orders ('BM' and 'RI' little-endian, 'PM' big-endian).
#pragma once

#include "kvxfile.h"
#include "kvxrecords.h"

#include "bmpfile.h"
#include "raster.h"

#include <cstdint>
#include <vector>

constexpr int kKvxImageRecordSize = 64;
constexpr int kKvxImageBlockHead = 20; // mask and region headers

// The kind a bitmap of `kind` is stored under: the same when keeping kinds; converting, 8 and
// 16 give 32 and anything else 0 (which callers take as a failure).
int KvxOutputBitmapKind(bool keepKinds, int kind);

// The 'BM' file of a packed DIB (information header of 40 bytes, colour table, bits): a 14-byte
// header whose size is the image-size field + 54 + c and whose data offset is 54 + c → 0, or 301
// for a DIB that is not one or whose sizes do not fit.
int KvxEncodeDibFile(const uint8_t* dib, size_t size, std::vector<uint8_t>* file);
// The packed DIB of a 'BM' file → 0 or 350.
int KvxDecodeDibFile(const uint8_t* file, size_t size, std::vector<uint8_t>* dib);

// The 'RI' file of an image: header, 64-byte record with offsets counted from the record,
// palette, pixel data (the packed bytes for packed storage), mask and region → 0, or 301 for
// an image without pixels or too large.
int KvxEncodeRasterImage(const RasterImage* image, std::vector<uint8_t>* file);
// A new image (RasterImageFree) from an 'RI' file → 0, or 350 when any size, offset or count
// does not fit the file or the record is not one.
int KvxDecodeRasterImage(const uint8_t* file, size_t size, RasterImage** image);

// An "imag" list as stored: its "info", its "data", and the mask of a named image.
struct KvxStoredImage {
    KvxImageInfoLayout info;
    std::vector<uint8_t> data; // the bitmap file (the item of a tagged "data" taken out)
    bool hasMask;
    KvxImageInfoLayout maskInfo;
    std::vector<uint8_t> mask;
};

// Writes a LIST "imag". The "data" chunk is tagged (item 2, 32-bit count) exactly when the
// info's storage code is not 0; a mask needs it → 0 or 301. `position` (may be null) receives
// the list's offset.
int KvxWriteImageList(KvxOutputStream* out, const KvxStoredImage& image, int32_t* position);
// Reads the LIST "imag" at a position → 0 or 350 (the stream left where it was on success).
int KvxReadImageList(KvxInputStream* in, int32_t position, KvxStoredImage* image);
