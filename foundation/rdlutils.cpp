// Display palettes and device-independent bitmaps: the colour-cube palette that palette
// displays get at start-up, palettes from DIB colour tables, and device bitmaps from DIBs.
// Logical palettes are built in a movable global block that is freed once GDI has the palette.
#include "rdlutils.h"
#include "cgi.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kStaticColors = 20;
constexpr DWORD kMaxPaletteEntries = 0xFFFF; // palNumEntries is a WORD

// Global memory locked for the life of the object.
class LockedBlock {
  public:
    LockedBlock(UINT flags, size_t bytes) : handle_(GlobalAlloc(flags, bytes)) {
        if (handle_) data_ = GlobalLock(handle_);
    }
    ~LockedBlock() {
        if (data_) GlobalUnlock(handle_);
        if (handle_) GlobalFree(handle_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    template <class T> T* as() const { return static_cast<T*>(data_); }
    explicit operator bool() const { return data_ != nullptr; }

  private:
    HGLOBAL handle_;
    void* data_ = nullptr;
};

// Locks an existing block for the life of the object.
class BlockLock {
  public:
    explicit BlockLock(HGLOBAL handle) : handle_(handle), data_(handle ? GlobalLock(handle) : nullptr) {}
    ~BlockLock() {
        if (data_) GlobalUnlock(handle_);
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    template <class T> T* as() const { return static_cast<T*>(data_); }
    explicit operator bool() const { return data_ != nullptr; }

  private:
    HGLOBAL handle_;
    void* data_;
};

// Builds the palette through a temporary LOGPALETTE block; `fill` writes the entries.
template <class Fill> HPALETTE MakePalette(DWORD count, Fill fill) {
    if (count == 0 || count > kMaxPaletteEntries) return nullptr;
    LockedBlock block(GMEM_MOVEABLE, offsetof(LOGPALETTE, palPalEntry) + sizeof(PALETTEENTRY) * count);
    if (!block) return nullptr;
    auto* palette = block.as<LOGPALETTE>();
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    fill(palette->palPalEntry);
    return CreatePalette(palette);
}

uint64_t RowBytes(int64_t width, int bitCount) {
    return (uint64_t(width) * uint64_t(bitCount) + 31) / 32 * 4;
}

// Monochrome bitmaps take rows of whole 16-bit words, top row first; the DIB has rows of whole
// 32-bit words, bottom row first unless its height is negative.
HBITMAP MonochromeBitmap(const BITMAPINFOHEADER& header, const BYTE* bits) {
    const int32_t width = header.biWidth;
    const int32_t height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const size_t source = RowBytes(width, 1);
    const size_t target = (size_t(width) + 15) / 16 * 2;
    LockedBlock rows(GMEM_MOVEABLE | GMEM_ZEROINIT, target * size_t(height));
    if (!rows) return nullptr;
    for (int32_t r = 0; r < height; ++r) {
        const int32_t from = header.biHeight > 0 ? height - 1 - r : r;
        std::memcpy(rows.as<BYTE>() + size_t(r) * target, bits + size_t(from) * source, target);
    }
    return CreateBitmap(width, height, 1, 1, rows.as<BYTE>());
}

HBITMAP PaletteBitmap(HDC dc, HGLOBAL dib, const BITMAPINFOHEADER* header, const BYTE* bits) {
    HPALETTE own = DibCreatePalette(dib);
    HPALETTE selected = own ? own : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    HPALETTE previous = SelectPalette(dc, selected, FALSE);
    RealizePalette(dc);
    HBITMAP bitmap = CreateDIBitmap(dc, header, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(header),
                                    DIB_RGB_COLORS);
    if (previous) SelectPalette(dc, previous, FALSE);
    if (own) DeleteObject(own);
    return bitmap;
}

} // namespace

HPALETTE UtilCreateCubePalette(int entries) {
    if (entries - kStaticColors < 1) return nullptr;
    const int side = static_cast<int>(std::pow(double(entries - kStaticColors), 0.3333333333333333));
    const int cube = side * side * side;
    unsigned greys = static_cast<unsigned>(entries - cube - kStaticColors);
    if (greys > 256) greys = 256;
    // One level would divide by 0 when the levels are spread over 0..255.
    if (side < 2 || greys == 1) return nullptr;
    return MakePalette(DWORD(cube) + greys, [&](PALETTEENTRY* e) {
        for (int r = 0; r < side; ++r)
            for (int g = 0; g < side; ++g)
                for (int b = 0; b < side; ++b)
                    *e++ = {BYTE(r * 255 / (side - 1)), BYTE(g * 255 / (side - 1)),
                            BYTE(b * 255 / (side - 1)), PC_NOCOLLAPSE};
        for (unsigned i = 0; i < greys; ++i) {
            const BYTE v = BYTE(i * 255 / (greys - 1));
            *e++ = {v, v, v, PC_NOCOLLAPSE};
        }
    });
}

DWORD DibColorCount(const BITMAPINFOHEADER* header) {
    if (header->biClrUsed) return header->biClrUsed;
    switch (header->biBitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

DWORD DibColorsToBytes(DWORD count) {
    return count > 0x3FFFFFFF ? 0xFFFFFFFF : count * 4;
}

DWORD DibColorTableBytes(const BITMAPINFOHEADER* header) {
    return DibColorsToBytes(DibColorCount(header));
}

HPALETTE DibMakePalette(const BITMAPINFOHEADER* header, const RGBQUAD* colors) {
    if (!header || header->biSize != 40 || !colors) return nullptr;
    return MakePalette(DibColorCount(header), [&](PALETTEENTRY* e) {
        for (DWORD i = 0; i < DibColorCount(header); ++i)
            e[i] = {colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    });
}

HPALETTE DibCreatePalette(HGLOBAL dib) {
    BlockLock lock(dib);
    if (!lock || GlobalSize(dib) < 40) return nullptr;
    const auto* header = lock.as<const BITMAPINFOHEADER>();
    if (header->biSize != 40) return nullptr;
    const DWORD count = DibColorCount(header);
    if (count == 0 || count > kMaxPaletteEntries || GlobalSize(dib) < 40 + size_t(count) * 4) return nullptr;
    LockedBlock table(GMEM_MOVEABLE, size_t(count) * 4);
    if (!table) return nullptr;
    std::memcpy(table.as<void>(), lock.as<BYTE>() + 40, size_t(count) * 4);
    return DibMakePalette(header, table.as<RGBQUAD>());
}

HBITMAP DibToBitmap(HDC dc, HGLOBAL dib) {
    BITMAPINFOHEADER header;
    if (!DibIsValid(dib) || !DibGetHeader(dib, &header)) return nullptr;
    if (header.biWidth < 0) return nullptr;
    BlockLock lock(dib);
    if (!lock) return nullptr;

    // The block must hold what GDI is going to read.
    const uint64_t table = DibColorTableBytes(&header);
    const uint64_t height = header.biHeight < 0 ? -int64_t(header.biHeight) : header.biHeight;
    const uint64_t image = header.biCompression == BI_RGB
                               ? RowBytes(header.biWidth, header.biBitCount) * height
                               : header.biSizeImage;
    if (GlobalSize(dib) < 40 + table + image) return nullptr;
    auto* stored = lock.as<BITMAPINFOHEADER>();
    const BYTE* bits = DibGetBits(stored);

    if (DibColorCount(&header) == 2 && header.biBitCount == 1) return MonochromeBitmap(header, bits);
    return PaletteBitmap(dc, dib, stored, bits);
}
