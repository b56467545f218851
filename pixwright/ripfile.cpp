/*
 * Turns the bytes of a raster image file into a new image, and writes an image back.
 * RipReadImageFile loads the whole file and passes it to RipDecodeImageFile, which compares the
 * header, the record and the place of each block with the bytes present before it copies pixels.
 * Offsets in the record count from the record, so kRecordAt is added wherever the file is accessed
 * by one. The caller owns the resulting image and frees it with RipImageFree. Writing fills a
 * temporary file first, which takes the real name only when opening, writing and closing it all
 * worked.
 */
#include "ripfile.h"

#include "bmpfile.h"

#include "support/bytes.h"
#include "win32/kernel_save.h"
#include "win32/win32.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

using support::ByteReader;

namespace {

constexpr size_t kRecordAt = kBitmapHeaderSize;
constexpr uint32_t kBlockHeadSize = 20; // mask and region heads
constexpr uint32_t kPaletteHeadSize = 4;

// The bits the library gives an image of a non-indexed type; 0 for a type it does not make.
int BitsOfKind(int type) {
    // The indexed and standard kinds give 0 here, so the decoder refuses the two standard types as
    // stored types.
    if (type == RIMG_INDEXED || type == RIMG_STD236 || type == RIMG_STD16) return 0;
    uint8_t pixel[4];
    // A 1 by 1 probe lets the library state the depth; four bytes are enough for one pixel of 32
    // bits.
    RasterImage* probe = RasterImageCreateOn(type, 1, 1, 0, 0, pixel);
    const int bits = probe ? probe->bitsPerPixel : 0;
    RasterImageFree(probe);
    return bits;
}

// Entries a palette of a standard kind always has; 0 for the kinds that count their own.
int StandardCount(int kind) {
    switch (kind) {
    case kPaletteBlackWhite:
        return 2;
    case kPaletteGreyRamp:
        return 256;
    case kPaletteStd236:
        return 236;
    case kPaletteStd16:
        return 16;
    default:
        return 0;
    }
}

// The palette block at an offset from the record: its head and entries inside the file.
struct StoredPalette {
    int16_t kind = 0;
    int16_t count = 0;
    const uint8_t* entries = nullptr;
    uint32_t end = 0; // offset just past the block, from the record
};

bool ReadPalette(ByteReader& file, uint32_t at, StoredPalette* out) {
    // The sum is made in 64 bits, since an offset near the 32-bit limit would wrap round to the
    // start of the file.
    ByteReader head = file.At(kRecordAt + uint64_t{at}, kPaletteHeadSize, "palette past the file");
    out->kind = head.I16();
    out->count = head.I16();
    if (!head.ok()) return false;
    // A palette without entries keeps room for one.
    const uint32_t stored = 3u * static_cast<uint32_t>(out->count > 0 ? out->count : 1);
    ByteReader entries =
        file.At(kRecordAt + uint64_t{at} + kPaletteHeadSize, stored, "palette past the file");
    if (!entries.ok()) return false;
    // This points into the file's bytes, so a StoredPalette must not outlive them.
    out->entries = entries.data();
    // With the palette at 68 and 16 entries, the block ends at 68 + 4 + 48 = 120, the first place
    // for the pixels.
    out->end = at + kPaletteHeadSize + stored;
    return true;
}

// A mask or region block: its head and the data it counts lie inside the file, after `*end`,
// which moves past the block.
bool CheckBlock(ByteReader& file, uint32_t at, uint64_t* end) {
    // Blocks may leave gaps but not overlap: after an end of 1000, a mask at 1000 with 30 bytes of
    // data moves the end to 1050.
    if (at < *end) return false;
    ByteReader head = file.At(kRecordAt + uint64_t{at}, kBlockHeadSize, "block past the file");
    head.Skip(12);
    const uint32_t bytes = head.U32();
    if (!head.ok() || !file.At(kRecordAt + uint64_t{at} + kBlockHeadSize, bytes, "block past the file").ok())
        return false;
    *end = uint64_t{at} + kBlockHeadSize + bytes;
    return true;
}

RasterPalette* MakePalette(const StoredPalette& stored) {
    const int standard = StandardCount(stored.kind);
    // A standard kind must have its exact count, 16 for kPaletteStd16; another kind needs at least
    // one entry.
    if (standard ? stored.count != standard : stored.count <= 0) return nullptr;
    RasterPalette* palette = RasterPaletteCreate(stored.kind, stored.count);
    if (!palette) return nullptr;
    // The stored entries win over a standard kind's built ones: the file is what it shows.
    std::memcpy(palette->entries, stored.entries, static_cast<size_t>(stored.count) * 3);
    return palette;
}

} // namespace

void RipImageFree(RasterImage* image) {
    if (!image) return;
    RasterPaletteFree(image->palette);
    image->palette = nullptr;
    RasterImageFree(image);
}

int RipDecodeImageFile(const uint8_t* data, size_t size, RasterImage** image) {
    *image = nullptr;
    ByteReader file(data, size);
    const uint16_t magic = file.U16();
    const uint32_t counted = file.U32();
    file.Skip(4);
    const uint32_t pixelsFromStart = file.U32();
    ByteReader r = file.At(kRecordAt, kRasterImageRecordSize, "record past the file");
    const int32_t type = r.I32(), storage = r.I32(), width = r.I32(), height = r.I32(), planes = r.I32(),
                  bits = r.I32(), stride = r.I32();
    const uint32_t pixelBytes = r.U32(), packedBytes = r.U32();
    const int32_t xResolution = r.I32(), yResolution = r.I32();
    const uint32_t paletteAt = r.U32(), pixelsAt = r.U32(), extra = r.U32(), maskAt = r.U32(),
                   regionAt = r.U32();
    // The earlier reads are judged here together; bytes beyond the counted size are allowed, a
    // count beyond the file is not.
    if (!file.ok() || !r.ok() || magic != kBitmapSignatureRi || counted > size) return kRipFileDamaged;

    // The record's own sizes must agree before any of them is trusted.
    const bool indexed = type == RIMG_INDEXED;
    if (indexed ? bits != 1 && bits != 4 && bits != 8 : bits == 0 || bits != BitsOfKind(type))
        return kRipFileDamaged;
    const int64_t wantStride = RasterStrideFor(width, bits);
    if (storage != kStoragePlain || planes != 1 || width <= 0 || height <= 0 || wantStride <= 0 ||
        stride != wantStride ||
        uint64_t{pixelBytes} != static_cast<uint64_t>(wantStride) * uint64_t(height) || packedBytes != 0 ||
        xResolution < 0 || yResolution < 0 || extra != 0)
        return kRipFileDamaged;

    // Every block lies in the file, in the writer's order: palette, pixels, mask, region.
    StoredPalette stored;
    uint64_t pixelsFrom = kRasterImageRecordSize;
    if (indexed && paletteAt != kRasterImageRecordSize) return kRipFileDamaged;
    if (paletteAt) {
        if (paletteAt < kRasterImageRecordSize || !ReadPalette(file, paletteAt, &stored))
            return kRipFileDamaged;
        pixelsFrom = stored.end;
    }
    // The header and the record both state where the pixels start, counted from different places,
    // and must agree.
    if (pixelsAt < pixelsFrom || uint64_t{pixelsFromStart} != kRecordAt + uint64_t{pixelsAt})
        return kRipFileDamaged;
    ByteReader pixels = file.At(kRecordAt + uint64_t{pixelsAt}, pixelBytes, "pixels past the file");
    if (!pixels.ok()) return kRipFileDamaged;
    uint64_t end = uint64_t{pixelsAt} + pixelBytes;
    // An offset of 0 means no block; the mask moves end, so a region must lie behind it.
    if ((maskAt && !CheckBlock(file, maskAt, &end)) || (regionAt && !CheckBlock(file, regionAt, &end)))
        return kRipFileDamaged;

    RasterImage* made = nullptr;
    if (indexed) {
        RasterPalette* palette = MakePalette(stored);
        if (!palette || !RasterPaletteFitsBits(palette, bits, planes)) {
            RasterPaletteFree(palette);
            return kRipFileDamaged;
        }
        made = RasterImageCreateIndexed(palette, width, height, bits, planes, xResolution, yResolution);
        // The palette belongs to the image only once that is made, so here it is freed by hand.
        if (!made) {
            RasterPaletteFree(palette);
            return kRipFileNoMemory;
        }
        made->flags &= ~kImageForeignPalette;
    } else {
        made = RasterImageCreate(type, width, height, xResolution, yResolution);
        if (!made) return kRipFileNoMemory;
    }
    // Relies on the check that pixelBytes is the expected stride times the height; otherwise the
    // copy could run past the new pixels.
    std::memcpy(made->pixels, pixels.data(), pixelBytes);
    *image = made;
    return kRipFileOk;
}

int RipReadImageFile(const char* path, RasterImage** image) {
    *image = nullptr;
    // Write access is asked for although nothing is written, so a file that could not be updated
    // fails on opening.
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kRipFileUnreadable;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    if (size == INVALID_FILE_SIZE || high != 0 || size > kRasterMaxBlock) {
        CloseHandle(file);
        return kRipFileUnreadable;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        CloseHandle(file);
        return kRipFileNoMemory;
    }
    DWORD read = 0;
    // An empty file skips the read and is then reported as damaged, since it holds no record.
    const bool ok = size == 0 || (ReadFile(file, bytes.data(), size, &read, nullptr) && read == size);
    CloseHandle(file);
    if (!ok) return kRipFileUnreadable;
    return RipDecodeImageFile(bytes.data(), bytes.size(), image);
}

bool RipWriteImageFile(const char* path, const RasterImage* image) {
    if (!image || !path) return false;
    SaveAside save(path, "rip");
    if (!save.Ready()) return false;
    std::string temp = save.TempName();
    HMMIO stream = mmioOpen(temp.data(), nullptr, MMIO_CREATE | MMIO_WRITE);
    bool ok = stream != nullptr;
    if (ok) {
        ok = RasterImageWriteFile(stream, image);
        // The close stands first so that it runs even after a failed write, and its own failure
        // counts too.
        ok = mmioClose(stream, 0) == 0 && ok;
    }
    return ok && save.Commit();
}
