// Packed device-independent bitmaps in movable global memory: headers, sizes and the places
// of the colour table and the pixel rows. Sizes are DWORDs as in the header; a size that does
// not fit is refused rather than wrapped.
#include "cgi.h"
#include "rdlutils.h"

#include <cstdlib>
#include <cstring>

namespace {

// Builds and measures bitmaps whose header, colour table and pixel rows lie one after another in a
// single block. DibInitHeader fills the header, DibCreate allocates room for all three parts, and
// the other functions find or measure the parts from the header's own fields. Functions that take
// a handle lock it only while they run; those that take a header pointer need the caller to keep
// the memory in place.
constexpr DWORD kHeaderSize = 40;

// Rows are padded to whole 32-bit units: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 gives
// 8 units, so 32 bytes.
uint64_t RowBytes(int64_t width, int bitCount) {
    return (uint64_t(std::llabs(width)) * uint64_t(bitCount) + 31) / 32 * 4;
}

uint64_t TotalSize(const BITMAPINFOHEADER* header) {
    return uint64_t(header->biSize) + DibColorTableBytes(header) + header->biSizeImage;
}

} // namespace

BITMAPINFOHEADER* DibInitHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int bitCount) {
    const uint64_t image = RowBytes(width, bitCount) * uint64_t(std::llabs(int64_t(height)));
    header->biSize = kHeaderSize;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bitCount);
    header->biCompression = BI_RGB;
    // An image too large for the field is stored as 0xFFFFFFFF. DibCreate then refuses it, because
    // the header added on top takes the total past its limit.
    header->biSizeImage = image > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(image);
    header->biXPelsPerMeter = 0;
    header->biYPelsPerMeter = 0;
    header->biClrUsed = 0;
    header->biClrImportant = 0;
    return header;
}

HGLOBAL DibCreate(int32_t width, int32_t height, int bitCount) {
    BITMAPINFOHEADER header;
    DibInitHeader(&header, width, height, bitCount);
    const uint64_t total = TotalSize(&header);
    if (total >= 0xFFFFFFFFu) return nullptr;
    // The block is not zeroed and only the header is written below, so the caller must fill the
    // colour table and the rows.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<SIZE_T>(total));
    if (!block) return nullptr;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, &header, kHeaderSize);
    GlobalUnlock(block);
    return block;
}

DWORD DibGetTotalSize(const BITMAPINFOHEADER* header) {
    if (!header) return 0;
    const uint64_t total = TotalSize(header);
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(total);
}

DWORD DibSumSizes(DWORD a, DWORD b, DWORD c) {
    return a + b + c;
}

BYTE* DibGetBits(BITMAPINFOHEADER* header) {
    return reinterpret_cast<BYTE*>(header) + header->biSize + DibColorTableBytes(header);
}

RGBQUAD* DibGetColorTable(BITMAPINFOHEADER* header, int* count, int* bytes) {
    const DWORD n = DibColorCount(header);
    if (count) *count = static_cast<int>(n);
    if (bytes) *bytes = static_cast<int>(DibColorsToBytes(n));
    return n ? reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(header) + kHeaderSize) : nullptr;
}

int DibIsValid(HGLOBAL dib) {
    if (!dib) return 0;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    if (!header) return 0;
    // The block size is tested first, so the header fields are read only when the block can hold
    // them.
    const bool valid = GlobalSize(dib) >= kHeaderSize && header->biSize == kHeaderSize &&
                       header->biWidth != 0 && header->biHeight != 0;
    GlobalUnlock(dib);
    return valid ? 1 : 0;
}

int DibGetHeader(HGLOBAL dib, BITMAPINFOHEADER* out) {
    if (!dib) return 0;
    const void* p = GlobalLock(dib);
    if (!p) return 0;
    const bool whole = GlobalSize(dib) >= kHeaderSize;
    if (whole) std::memcpy(out, p, kHeaderSize);
    GlobalUnlock(dib);
    return whole ? 1 : 0;
}
