// The screen record: what the display can show (size, resolution, depth, colour count), the
// standard palette and dither state that images are converted with for it, and the settings its
// owner gives it (GDI palette, monitor correction, background, who scales).
#include "rdisplay.h"

#include "win32/win32.h"

#include <algorithm>
#include <cstring>

namespace {

// Depths 4 and 8 need palette indices; a depth not named here, such as 16, 24 or 32, gets 5-bit
// levels.
int DitherTargetFor(int depth) {
    if (depth == 1) return DITHER_TO_BITS;
    if (depth == 4 || depth == 8) return DITHER_TO_PALETTE;
    return DITHER_TO_5BIT;
}

// Opens a display context of its own and deletes it again; on false none could be opened and the
// record is untouched.
bool ScreenInfoQueryDevice(ScreenInfo* screen) {
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return false;
    screen->width = static_cast<uint32_t>(GetDeviceCaps(dc, HORZRES));
    screen->height = static_cast<uint32_t>(GetDeviceCaps(dc, VERTRES));
    screen->dpiX = static_cast<uint32_t>(GetDeviceCaps(dc, LOGPIXELSX));
    screen->dpiY = static_cast<uint32_t>(GetDeviceCaps(dc, LOGPIXELSY));
    screen->bitsPerPixel = GetDeviceCaps(dc, BITSPIXEL);
    screen->planes = GetDeviceCaps(dc, PLANES);
    screen->depth = screen->planes * screen->bitsPerPixel;
    const int depth = screen->depth;
    // The exponent stops at 24, so 32-bit modes count 16777216 colours, while 16 bits give 65536.
    // Shallower palette devices report their own table size instead of 2 to the depth.
    if (depth >= 15)
        screen->colourCount = 1u << std::min(depth, 24);
    else if (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)
        screen->colourCount = static_cast<uint32_t>(GetDeviceCaps(dc, SIZEPALETTE));
    else
        screen->colourCount = depth > 0 ? 1u << depth : 0;
    DeleteDC(dc);
    return true;
}

// Reads the depth, so the device has to be queried first.
void ScreenInfoChoosePalette(ScreenInfo* screen) {
    RasterPaletteFree(screen->standardPalette);
    screen->standardPalette = RasterPaletteCreate(screen->depth == 4 ? kPaletteStd16 : kPaletteStd236, 0);
}

} // namespace

ScreenInfo* ScreenInfoCreate() {
    auto* screen = static_cast<ScreenInfo*>(RasterAlloc(sizeof(ScreenInfo)));
    if (!screen) return nullptr;
    // Gives the palette and dither pointers a defined null value, since the steps below read them
    // before anything has set them.
    std::memset(screen, 0, sizeof *screen);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    ColorRecord background{};
    ClrMakeRgb(&background, GetRValue(face), GetGValue(face), GetBValue(face));
    ScreenInfoSetBackground(screen, &background);
    screen->cpuStretch = 1;
    screen->cpuShrink = 1;
    // No palette or dither exists yet, so freeing the record alone is enough; later failures go
    // through ScreenInfoFree.
    if (!ScreenInfoQueryDevice(screen)) {
        RasterFree(screen);
        return nullptr;
    }
    ScreenInfoChoosePalette(screen);
    // Comes last because the dither is built from both the depth and the standard palette.
    if (!ScreenInfoSetDither(screen, screen->depth > 8 ? DITHER_NEAREST : DITHER_ORDERED)) {
        ScreenInfoFree(screen);
        return nullptr;
    }
    return screen;
}

// Both results are taken before they are combined, so a failed palette free cannot keep the dither
// from being freed.
int ScreenInfoFree(ScreenInfo* screen) {
    if (!screen) return 0;
    const int palette = RasterPaletteFree(screen->standardPalette);
    const int dither = DitherObjectFree(screen->dither);
    RasterFree(screen);
    return palette && dither;
}

int ScreenInfoSetDither(ScreenInfo* screen, int mode) {
    if (!screen) return 0;
    if (ScreenInfoGetDither(screen) == mode) return 1;
    DitherObjectFree(screen->dither);
    const int target = DitherTargetFor(screen->depth);
    // Deep screens cannot take the 16-colour matrix; they show such a screen's colours directly.
    const int made = target == DITHER_TO_5BIT && mode == DITHER_ORDERED16 ? DITHER_NEAREST : mode;
    // The former object is already gone, so a failed creation leaves a null dither and returns 0.
    screen->dither = DitherObjectCreate(made, screen->standardPalette, target);
    return screen->dither != nullptr;
}

int ScreenInfoGetDither(const ScreenInfo* screen) {
    return screen ? DitherObjectMode(screen->dither) : 0;
}

void ScreenInfoSetBackground(ScreenInfo* screen, const ColorRecord* colour) {
    if (!screen || !colour) return;
    ColorRecord rgb{};
    ClrConvertModel(&rgb, kModelRgb, colour);
    // A colour that did not become RGB leaves the former background in place.
    if (rgb.model != kModelRgb) return;
    std::memcpy(screen->background, rgb.value, 3);
}

ScreenInfo* ScreenInfoSetCpuStretch(ScreenInfo* screen, int flag) {
    if (screen) screen->cpuStretch = flag;
    return screen;
}

ScreenInfo* ScreenInfoSetCpuShrink(ScreenInfo* screen, int flag) {
    if (screen) screen->cpuShrink = flag;
    return screen;
}
