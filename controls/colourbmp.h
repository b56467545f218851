// The paint-area bitmap reader: uncompressed "BM" files of 1, 4, 8 or 24 bits with a 40-byte or
// 12-byte (core) header into a new 24-bit raster image, and the crop the paint-area loaders copy.
#pragma once

#include "raster.h"

#include "support/bytes.h"
#include "win32/win32.h"

#include <cstddef>
#include <cstdint>

// Reader results.
enum BmpResult : int32_t {
    kBmpOk = 0,
    kBmpNotBitmap = 2,   // header, signature, compression or an unsupported depth
    kBmpReadError = 3,   // colour table or the seek to the pixels
    kBmpCannotOpen = 4,  // the file cannot be opened
    kBmpOutOfMemory = 5, // includes images too large to be plausible
};

// The fields of a 40-byte bitmap information header; a core header is widened into it.
struct BmpInfo {
    uint32_t headerSize;
    int32_t width;
    int32_t height; // negative: rows stored top row first
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t imageSize;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};

// The colour table: blue, green, red per entry.
struct BmpColorTable {
    uint8_t entries[256][3];
};

// Every file read moves at most this many bytes.
constexpr uint32_t kBmpMaxRead = 65000;
// The largest side and the largest 24-bit image the reader accepts.
constexpr int32_t kBmpMaxSide = 32767;
constexpr uint64_t kBmpMaxImageBytes = 64u << 20;

// The steps of the reader over the file's bytes; each keeps to the reader's bounds.
int BmpReadHeader(BmpInfo* info, support::ByteReader& file);
// For 1 bit: 2 when the first entry is white (clear bits white), else 1; 24 bits: 1; indexed
// depths: the count read (entries past what the depth can address are dropped), 0 on a short read.
int BmpReadColorTable(support::ByteReader& file, const BmpInfo& info, BmpColorTable* table, int* count);
bool BmpSeekPixels(support::ByteReader& file);
int BmpReadRows24(support::ByteReader& file, const BmpInfo& info, RasterImage* image);
int BmpReadRowsIndexed(support::ByteReader& file, const BmpInfo& info, const BmpColorTable& table, int count,
                       RasterImage* image);
int BmpReadRows1(support::ByteReader& file, const BmpInfo& info, int tableResult, RasterImage* image);

// A whole file held in memory; the image is handed out on success only.
int BmpReadBytes(const uint8_t* data, size_t size, RasterImage** image);
int BmpReadFile(const char* path, RasterImage** image);

// The three texts of a file-type set of the file dialog (sets 1-5; any other set gives empty
// texts). The filter holds NUL-separated pairs of description and pattern, filterLength bytes.
struct ColorUiFileTypes {
    char filter[3 * 50 + 2];
    size_t filterLength;
    char title[51];
    char extension[51];
};
void ColorUiFileFilter(ColorUiFileTypes* types, int set);

// Shows the message of a reader result (or 6, a write failure) for a file as a warning box;
// 0 and codes without a message show nothing.
void ColorUiFileError(HWND owner, const char* path, int code);

// The part of a source of d x e pixels copied onto a target of b x c, starting at the source's
// origin, kept inside the source. False when either side is empty.
bool PaintAreaSourcePart(int b, int c, int d, int e, int* width, int* height);
