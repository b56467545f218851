// Bitmaps and images embedded in KVX pictures: the bitmap files they are stored as ('BM' from a
// packed DIB, 'RI' with the 64-byte image record of the picture files), the "imag" lists that
// hold them, and reading them back. Embedded files are byte arrays: they stand as they are in
// both byte orders ('BM' and 'RI' little-endian, 'PM' big-endian).
#pragma once

#include "kvxfile.h"
#include "kvxrecords.h"

#include "bmpfile.h"
#include "namedimg.h"
#include "raster.h"

#include <cstdint>
#include <vector>

constexpr int kKvxImageRecordSize = 64;
constexpr int kKvxImageBlockHead = 20; // mask and region headers

// The kind a bitmap of `kind` is stored under: the same when keeping kinds; converting, 8 and
// 16 give 32 and anything else 0 (which callers take as a failure).
int KvxOutputBitmapKind(bool keepKinds, int kind);

// The 'BM' file of a packed DIB (information header of 40 bytes, colour table, bits): a 14-byte
// header whose size is the image-size field + 54 + c and whose data offset is 54 + c → 0, or kUdxWriteError
// for a DIB that is not one or whose sizes do not fit.
int KvxEncodeDibFile(const uint8_t* dib, size_t size, std::vector<uint8_t>* file);
// The packed DIB of a 'BM' file → 0 or kUdxReadError.
int KvxDecodeDibFile(const uint8_t* file, size_t size, std::vector<uint8_t>* dib);

// The 'RI' file of an image: header, 64-byte record with offsets counted from the record,
// palette, pixel data (the packed bytes for packed storage), mask and region → 0, or kUdxWriteError for
// an image without pixels or too large.
int KvxEncodeRasterImage(const RasterImage* image, std::vector<uint8_t>* file);
// A new image (RasterImageFree) from an 'RI' file → 0, or kUdxReadError when any size, offset or count
// does not fit the file or the record is not one.
int KvxDecodeRasterImage(const uint8_t* file, size_t size, RasterImage** image);

// A named image (NamedImageRelease) of an uncompressed 'BM' file whose 40-byte information
// header is followed by its colour table and rows: 1 bit a two-colour image (its pixels inverted
// when the first colour is not black), or indexed when a colour is neither black nor white; 24
// bits RGB, 32 bits four channels, other counts indexed → 0, or kUdxReadError for anything the file does
// not hold.
int KvxLoadBmpImage(const uint8_t* file, size_t size, NamedImage** image);

// The bitmap writer. Results: 0, kUdxWriteError write failure, kUdxReadError conversion failure,
// kUdxBadConversion a kind it does not know, 202 a kind it cannot take from memory; `written` receives the
// bytes written. An in-memory bitmap (a packed DIB of `size` bytes, or a RasterImage) as its bitmap file; a
// DIB becomes a 'PM' file when kinds are not kept.
int KvxWriteBitmapObject(KvxOutputStream* out, const void* bitmap, uint32_t size, bool keepKinds,
                         int32_t* written);
// A bitmap file of `size` bytes at an mmio file's position: copied (the header's reserved words
// cleared for 'BM' and 'RI'), or converted when kinds are not kept ('BM' and 'RI' to 'PM', 'PM'
// to 'RI').
int KvxWriteBitmapFile(KvxOutputStream* out, HMMIO source, int32_t size, bool keepKinds, int32_t* written);

// An item of the temporary-file store of `size` bytes (the size its header gives), copied or
// converted as KvxWriteBitmapFile does.
int KvxWriteStoredBitmap(KvxOutputStream* out, TempStreamId item, int32_t size, bool keepKinds,
                         int32_t* written);

// A LIST "imag" of an item of the temporary-file store: "info" with the item's size and the
// kind it is stored under (0 for a kind of 0), "data" with the bitmap file (a conversion's size
// patched into the "info") → 0, kUdxWriteError when the item cannot be read, or the bitmap writer's failure.
int KvxWriteStoredBitmapList(KvxOutputStream* out, TempStreamId item, int kind, bool keepKinds,
                             int32_t* position, bool coords16 = false);
// A LIST "imag" holding the bytes of a temporary stream as they are (info kind 0) → 0 or kUdxWriteError.
// With `coords16` the "info" is untagged, as 16-bit files hold it.
int KvxWriteStreamList(KvxOutputStream* out, TempStreamId stream, int32_t* position, bool coords16 = false);

// An "imag" list as stored: its "info", its "data", and the mask of a named image.
struct KvxStoredImage {
    KvxImageInfoLayout info;
    std::vector<uint8_t> data; // the bitmap file (the item of a tagged "data" taken out)
    bool hasMask;
    KvxImageInfoLayout maskInfo;
    std::vector<uint8_t> mask;
};

// Writes a LIST "imag". The "data" chunk is tagged (item 2, 32-bit count) exactly when the
// info's storage code is not 0; a mask needs it → 0 or kUdxWriteError. `position` (may be null) receives
// the list's offset. With `coords16` the "info" is untagged, "data" holds the file as it stands
// and no mask is stored.
int KvxWriteImageList(KvxOutputStream* out, const KvxStoredImage& image, int32_t* position,
                      bool coords16 = false);
// Reads the LIST "imag" at a position → 0 or kUdxReadError (the stream left where it was on success).
int KvxReadImageList(KvxInputStream* in, int32_t position, KvxStoredImage* image, bool coords16 = false);

// What KvxImageReader::ReadImage delivers: a packed DIB (kind 8, a MemHandle the caller frees)
// or an image (kind 16, freed with RasterImageFree), and the bytes taken from the file.
struct KvxImageResult {
    int kind;
    int32_t bytes;
    MemHandle dib;
    RasterImage* image;
};

// Reads the bitmap files stored in a picture at its input stream's position. A picture not
// in native byte order keeps its 'BM' bitmaps as 'PM', which are converted back.
class KvxImageReader {
  public:
    explicit KvxImageReader(KvxInputStream* in) : in_(in) {}

    // Keeps kinds for the native codes 0 and 2 and sets the stream's byte order → 0.
    int SetByteOrder(int techCode);
    bool keepKinds() const { return keepKinds_; }
    // `size` bytes of a stored bitmap of `storedKind` as kind 8, 16 or 32 (a stored 'PM' back
    // as a packed DIB) → 0, or 259 for another kind or any failure. Kind 8 from a picture that
    // does not keep kinds gives 0 and nothing.
    int ReadImage(int32_t size, int storedKind, int askedKind, KvxImageResult* result);
    // The same over a stored bitmap's bytes already taken from the picture.
    int ReadImageFrom(const support::ByteReader& bytes, int storedKind, int askedKind,
                      KvxImageResult* result);
    // Copies `size` bytes of a stored bitmap to an mmio file, 'BM' and 'PM' converted into each
    // other when kinds are not kept → 0, 259 for a file of another kind, or the failure.
    int CopyImage(HMMIO target, int32_t size, int32_t* written);

  private:
    KvxInputStream* in_;
    bool keepKinds_ = true;
};
