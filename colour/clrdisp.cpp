// Display palettes of the colour system: the standard palette for a 4- or 8-bit screen,
// corrected as the conversion context asks, cached in four variants and realised on device
// contexts; the screen record learns the realised palette and the dither mode.
#include "palmain.h"

#include "clrcms.h"
#include "raster.h"
#include "rdisplay.h"

#include "win32/win32.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Serves 4- and 8-bit screens from a cache of four palettes, each created on first demand. A
// conversion context's slotState[1], displayKind and bank choose the variant. PalRealizePalette
// makes that choice while a palette context is not yet marked realised and afterwards reuses the
// stored handle; PalSelectPalette triggers it when needed. The cache owns the handles, which
// palette contexts and screen records merely borrow, so CmsDeleteDisplayPalettes is the place that
// destroys them.
enum CachedPalette { kPlain, kCorrected, kPrintedBank1, kPrintedBank0, kCachedCount };
HPALETTE g_cache[kCachedCount] = {};

int g_depth = -1;

// Planes times bits per pixel, so 4 planes of 1 bit and 1 plane of 4 bits both give 4.
int ScreenDepth() {
    int& depth = g_depth;
    if (depth < 0) {
        HDC dc = GetDC(nullptr);
        depth = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
        ReleaseDC(nullptr, dc);
    }
    return depth;
}

// Rounds a row of 3-byte pixels up to a multiple of 4: 5 pixels take 15 bytes, and (15 + 3) & ~3
// gives 16.
int RgbStride(int n) {
    return (n * 3 + 3) & ~3;
}

} // namespace

void ClrResetScreenDepth() {
    g_depth = -1;
}

// Treats the palette as an image one row high, so the ordinary row converters can correct it. The
// caller owns the result.
HPALETTE CmsCreateDisplayPalette(int bank, int convert, int kind) {
    RasterPalette* standard = RasterPaletteCreate(ScreenDepth() == 4 ? kPaletteStd16 : kPaletteStd236, 0);
    if (!standard) return nullptr;
    const int count = standard->count;
    std::vector<uint8_t> row(static_cast<size_t>(RgbStride(count)), 0);
    std::copy(standard->entries, standard->entries + 3 * count, row.begin());
    RasterPaletteFree(standard);
    if (convert) {
        if (kind != 1) {
            CmsRowsRgbToDisplay(nullptr, row.data(), row.data(), count, 1);
        } else if (bank == 1) {
            if (CmsProfileHasDirectTables())
                CmsRowsRgbToDisplayViaCmyk(nullptr, row.data(), row.data(), count, 1);
            else
                CmsRowsRgbToDisplayViaPrinter(nullptr, row.data(), row.data(), count, 1);
        } else {
            ColorConversionContext bank0{};
            bank0.slotState[23] = 1;
            const bool direct = CmsProfileHasDirectTables() != 0;
            bank0.slotState[direct ? 5 : 4] = 1;
            if (direct)
                CmsRowsRgbToDisplayViaCmyk(&bank0, row.data(), row.data(), count, 1);
            else
                CmsRowsRgbToDisplayViaPrinter(&bank0, row.data(), row.data(), count, 1);
        }
    }
    // LOGPALETTE already holds one entry, so the buffer has room for one more than count.
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(count));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i) {
        PALETTEENTRY& e = logical->palPalEntry[i];
        // The row keeps blue first, as the raster palette does.
        e.peBlue = row[static_cast<size_t>(3 * i)];
        e.peGreen = row[static_cast<size_t>(3 * i + 1)];
        e.peRed = row[static_cast<size_t>(3 * i + 2)];
        e.peFlags = PC_NOCOLLAPSE;
    }
    return CreatePalette(logical);
}

// The count comes from RealizePalette and may be 0 on success; test *palette to learn whether
// there is one.
int CmsSelectDisplayPalette(HDC dc, const ColorConversionContext* context, HPALETTE* palette) {
    *palette = nullptr;
    const int depth = ScreenDepth();
    if (depth != 4 && depth != 8) return 0;
    const int state = context ? context->slotState[1] : 0;
    const int kind = context ? context->displayKind : 0;
    const int bank = CmsGetBank(context);
    CachedPalette which;
    if (state == 0)
        which = kPlain;
    else if (state == 1 || state == 2)
        which = kind != 1 ? kCorrected : bank == 1 ? kPrintedBank1 : kPrintedBank0;
    else
        return 0;
    // States 1 and 2 can share an entry because creation only tests convert for nonzero. A failed
    // creation leaves null and is tried again next time.
    if (!g_cache[which]) g_cache[which] = CmsCreateDisplayPalette(bank, state, kind);
    if (!g_cache[which]) return 0;
    *palette = g_cache[which];
    HPALETTE old = SelectPalette(dc, *palette, FALSE);
    const int count = static_cast<int>(RealizePalette(dc));
    // Puts the previous palette back; the lasting selection is made by PalSelectPalette.
    SelectPalette(dc, old, FALSE);
    return count;
}

void CmsDeleteDisplayPalettes() {
    for (HPALETTE& p : g_cache) {
        if (p) DeleteObject(p);
        p = nullptr;
    }
}

int PalRealizePalette(PaletteContext* context, HDC dc) {
    const bool own = dc == nullptr;
    if (own) dc = GetDC(nullptr);
    int count = 0;
    if (!context->realised) {
        HPALETTE palette = nullptr;
        count = CmsSelectDisplayPalette(dc, context->conversion, &palette);
        context->displayPalette = palette;
        context->paletteCreated = palette ? 1 : 0;
    } else if (context->displayPalette) {
        SelectPalette(dc, context->displayPalette, FALSE);
        count = static_cast<int>(RealizePalette(dc));
    }
    // Set even when no palette was found, so a 24-bit screen is not examined again.
    context->realised = 1;
    if (context->screen) context->screen->gdiPalette = context->displayPalette;
    if (own) ReleaseDC(nullptr, dc);
    return count;
}

// Returns the palette that was selected before, for the caller to restore, or null if nothing was
// selected.
HPALETTE PalSelectPalette(PaletteContext* context, HDC dc) {
    if (!context->realised) PalRealizePalette(context, dc);
    // Without the flag only DITHER_ORDERED16 is turned back to DITHER_ORDERED; other modes stay as
    // they are.
    if (context->ditherFlag)
        ScreenInfoSetDither(context->screen, DITHER_ORDERED16);
    else if (ScreenInfoGetDither(context->screen) == DITHER_ORDERED16)
        ScreenInfoSetDither(context->screen, DITHER_ORDERED);
    return context->displayPalette ? SelectPalette(dc, context->displayPalette, FALSE) : nullptr;
}
