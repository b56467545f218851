// Device-independent bitmaps: reading a BITMAPINFO (core, info and later headers; 1, 4, 8, 16,
// 24 and 32 bits; BI_RGB and BI_BITFIELDS) and viewing or copying DIB bits as a surface.
#pragma once

#include "objects.h"

namespace standin::gdi {

struct DibFormat {
    int width = 0, height = 0; // height is positive; topDown says how the rows lie
    bool topDown = false;
    int bpp = 0;
    DWORD compression = BI_RGB;
    uint32_t masks[3] = {0, 0, 0};
    size_t headerBytes = 0; // header, masks and colour table: where packed bits start
    size_t rowBytes = 0;
    size_t tableEntries = 0;
    std::vector<COLORREF> colors; // RGB, or PALETTEINDEX values for DIB_PAL_COLORS
    bool paletteIndices = false;
};

// Validates the header and reads the masks and colour table from the first `available` bytes at
// `bmi`; false (and ERROR_INVALID_PARAMETER) for what cannot be drawn or does not fit.
bool ReadDibFormat(const void* bmi, size_t available, UINT usage, DibFormat& out);
// A caller's BITMAPINFO comes without its size: it is read as far as its header says, as
// Windows reads it.
inline bool ReadDibFormat(const BITMAPINFO* bmi, UINT usage, DibFormat& out) {
    return ReadDibFormat(bmi, SIZE_MAX, usage, out);
}
// A surface over `lines` rows of DIB bits starting at row `firstLine` counted from the first
// row in memory; the bits are used in place (copy = false) or copied.
std::shared_ptr<Surface> DibSurface(const DibFormat& f, const void* bits, int firstLine, int lines,
                                    bool copy);
// A whole packed DIB (header, table, bits) decoded and copied.
bool DecodePackedDib(const void* packed, size_t available, UINT usage, DibImage& out,
                     std::vector<uint8_t>* keep);

// Writes a DIB header for a surface format into `bmi` (fields the caller left 0 filled in).
void FillInfoForSurface(const Surface& s, BITMAPINFOHEADER& h);

} // namespace standin::gdi
