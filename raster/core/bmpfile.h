// Bitmap files: the Windows bitmap file ('BM'), the raster image file of RasterImage records
// ('RI') and the big-endian pixel map ('PM'), which share a 14-byte header; their sizes,
// recognition in a stream, the conversions between them, and the bitmap items of the
// temporary-file store. All I/O goes through mmio handles at their current positions.
#pragma once

#include "raster.h"

#include "tempfile.h"
#include "win32/mmio.h"

#include <cstdint>

enum BitmapFileKind : int {
    kBitmapFileBm = 8,
    kBitmapFileRi = 16,
    kBitmapFilePm = 32,
};

// The header's first word: the two signature letters as a little-endian 16-bit value.
constexpr uint16_t kBitmapSignatureBm = 'B' | ('M' << 8);
constexpr uint16_t kBitmapSignatureRi = 'R' | ('I' << 8);
constexpr uint16_t kBitmapSignaturePm = 'P' | ('M' << 8);

constexpr int kBitmapHeaderSize = 14;
constexpr int kRasterImageRecordSize = 68; // the record as a file holds it
constexpr int kPixelMapRecordSize = 52;

// BitmapFileConvert's answers.
constexpr int kBitmapConvertOk = 0;
constexpr int kBitmapConvertFailed = 259;

// BitmapFileConvert's option bits.
constexpr unsigned kBitmapNoHeader = 1;      // the source has no header to read, the target gets none
constexpr unsigned kBitmapSourceHeader = 2;  // a header precedes the source data
constexpr unsigned kBitmapPictureOption = 4; // accepted by conversions into 'PM'; changes nothing
constexpr unsigned kBitmapPmRowsAlign2 = 8;  // 'PM' rows are read with 2-byte alignment

// One side of a conversion: the kind as its signature word, the handle, and the source's byte
// count or the bytes written to the target.
struct BitmapStream {
    uint16_t kind;
    HMMIO handle;
    LONG count;
};

// kind + 1 (9 'BM', 17 'RI', 33 'PM') with the kind and the header's size - 14, or 0 (kind left
// as it was) for another header, a short read or an empty stream. The position is kept.
int BitmapFileIdentify(HMMIO stream, int* kind, LONG* dataSize);
// The kind an in-memory bitmap would be written as, with its size without the 14-byte header:
// 16 for a RasterImage (types 1 to 10), 8 for a packed DIB (first field 40), else 0.
int BitmapFileSizeOf(const void* object, uint32_t* size);
// The 'RI' file's size without its header; 0 for a null image.
uint32_t RasterImageFileSize(const RasterImage* image);
// 4 + 3 x count (count taken as 1 when not positive); 0 without a palette.
uint16_t RasterPaletteStoredSize(const RasterPalette* palette);
// Bytes the image takes in the picture store: pixels (the packed bytes when `packed` and the
// storage is not plain) + 64 + palette block + masks and regions with their 20-byte heads.
uint32_t RasterImageStoredSize(const RasterImage* image, bool packed);

// The complete 'RI' file of an image with plain storage; false when it has no pixels, when a
// write falls short or the file would pass 2 GB.
bool RasterImageWriteFile(HMMIO stream, const RasterImage* image);
// Only the header, the record and the palette block; the caller writes the rest.
bool RasterImageWriteHead(HMMIO stream, const RasterImage* image);

// Reads one bitmap file of the source's kind and writes it as the target's kind; the target's
// count becomes the bytes written. 0, or 259 for equal or unknown kinds and failed conversions.
int BitmapFileConvert(BitmapStream* source, BitmapStream* target, unsigned flags);

// Bitmap items of the temporary-file store.
// The item's header signature word and its size field (big-endian for 'PM').
bool BitmapStoreGetInfo(TempStreamId item, uint16_t* kind, LONG* size);
// Writes the item to the stream as a bitmap file; `written` = bytes the target moved on.
bool BitmapStoreCopyToStream(HMMIO target, TempStreamId item, LONG* written);
// The output device drivers call it; it does nothing.
int BitmapStoreNoOp(TempStreamId item);
