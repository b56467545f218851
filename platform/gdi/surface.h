// Pixel surfaces: the memory every DC draws on (the screen, bitmaps, DIB sections, printer pages).
// A surface holds raw pixel values of 1, 4, 8, 16, 24 or 32 bits; raster operations work on
// those values bit by bit, as GDI's do. Colour conversion (COLORREF <-> pixel) lives here too.
#pragma once

#include "win32/gdi_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace standin::gdi {

struct Surface {
    int width = 0;
    int height = 0;
    int bpp = 32;                  // 1, 4, 8, 16, 24 or 32
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue masks of 16- and 32-bit pixels
    uint8_t* bits = nullptr;       // the top row
    ptrdiff_t stride = 0;          // bytes from a row to the one below it (negative: bottom-up memory)
    std::vector<uint8_t> own;      // the storage, when the surface owns its bits
    std::vector<RGBQUAD> table;    // colour table of 1-, 4- and 8-bit surfaces
    bool systemPalette = false;    // the table is the live system palette (8-bit display and its bitmaps)
    bool mono = false;             // a monochrome device surface: blits convert through text/background

    Surface() = default;
    // `bits` may point into `own`: copies go through CloneSurface, which keeps them apart.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    uint8_t* Row(int y) const { return bits + y * stride; }
    bool Indexed() const { return bpp <= 8; }
    uint32_t Mask() const { return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1); }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    uint32_t Get(int x, int y) const;
    void Put(int x, int y, uint32_t value);

    const std::vector<RGBQUAD>& Table() const;
    COLORREF ColorOf(uint32_t pixel) const; // plain RGB
    uint32_t Nearest(COLORREF rgb) const;   // the pixel value nearest to a plain RGB colour
    bool SameFormat(const Surface& other) const;
};

// Bytes per row of `width` pixels of `bpp` bits, padded to `alignBytes` (2 for device bitmaps,
// 4 for DIBs).
size_t RowBytes(int width, int bpp, int alignBytes);

// A surface owning storage filled with `fill` (zero unless given), rows top-down with DWORD
// alignment. Null when the size is impossible or the allocation is refused.
std::shared_ptr<Surface> MakeSurface(int width, int height, int bpp, uint8_t fill = 0);
// A deep copy with its own top-down storage (format, table and flags kept).
std::shared_ptr<Surface> CloneSurface(const Surface& s);
// Default masks of 16-bit (5-5-5) and 32-bit (8-8-8) pixels.
void SetDefaultMasks(Surface& s);
void SetMasks565(Surface& s);

// Channel helpers for mask-described pixels.
uint32_t PackRgb(const uint32_t masks[3], int r, int g, int b);
void UnpackRgb(const uint32_t masks[3], uint32_t pixel, int& r, int& g, int& b);

// Index of the table entry nearest to `rgb` (exact match first, then least squared distance,
// the lowest index on ties); `count` limits the entries searched.
uint32_t NearestIndex(const RGBQUAD* table, size_t count, COLORREF rgb);

inline RGBQUAD Quad(int r, int g, int b) {
    return RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
}
inline COLORREF QuadColor(const RGBQUAD& q) {
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// The fixed tables: 2 monochrome, 16 of a 4-bit display, 20 static colours of a palette display.
const std::vector<RGBQUAD>& MonoTable();
const std::vector<RGBQUAD>& VgaTable();
const std::vector<RGBQUAD>& StaticColors();
// The 256-entry table of 8-bit bitmaps and the initial system palette: the static colours at
// both ends, a 6x6x6 colour cube and 20 greys between.
const std::vector<RGBQUAD>& Default8BitTable();
// The colours a new device surface starts with: monochrome at 1 bit, the 16 display colours at
// 4, at 8 the system palette (`systemPalette`) or else Default8BitTable; none at other depths.
void SetDeviceColors(Surface& s, bool systemPalette);

} // namespace standin::gdi
