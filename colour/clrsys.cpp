// The colour system: its reference-counted start and stop, palette contexts (the colour state
// of one window), display-correction switches, device palette sizes and brushes for colours.
// Display palettes are in clrdisp.cpp.
#include "palfile.h"
#include "palmain.h"

#include "clrcms.h"
#include "clrinks.h"
#include "rdisplay.h"
#include "config.h"
#include "loadstr.h"
#include "tempfile.h"

#include "win32/win32.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#ifndef WM_QUERYNEWPALETTE
#define WM_QUERYNEWPALETTE 0x030F
#endif

namespace {

// Resource ids of the section and key names in the main ini file under which the picker's
// correction is kept; opening a context reads the value and closing one writes it back.
constexpr UINT kStrSection = 14435;
constexpr UINT kStrPickerCorrectionKey = 14611;

// One instance serves all palette contexts. The two conversion contexts are created at the first
// start and freed at the last stop, and starts counts the palette contexts that are open.
struct ColourSystem {
    int starts = 0;
    ColorConversionContext* plain = nullptr;
    ColorConversionContext* calibrated = nullptr;
};
ColourSystem g;

// Doesn't touch the count; the caller raises it after success. If the memory system fails, the
// temporary-file system is ended again, so a failed start leaves neither running.
bool Start() {
    if (!TempInit()) return false;
    if (!MemInit()) {
        TempTerm();
        return false;
    }
    // A conversion context that can't be created doesn't fail the start; its pointer stays null
    // and is passed on as such. Only the calibrated one has its slots switched to state 1.
    if (!g.plain) g.plain = CmsContextCreate();
    if (!g.calibrated) {
        g.calibrated = CmsContextCreate();
        if (g.calibrated)
            for (int slot : {2, 3, 6, 7, 8, 9, 10, 13, 14, 15, 21, 22})
                CmsSetSlotState(g.calibrated, slot, 1);
    }
    CmsSetGlobalContexts(g.plain, g.calibrated);
    ClrResetScreenDepth();
    ClrLoadWarningTexts();
    return true;
}

// The global contexts are withdrawn before they are freed, so that the conversion code isn't left
// with dangling pointers. Memory and temporary files end in the reverse order of Start.
void Stop() {
    CmsSetGlobalContexts(nullptr, nullptr);
    CmsContextFree(g.plain);
    CmsContextFree(g.calibrated);
    g.plain = g.calibrated = nullptr;
    InkTableRelease();
    MemTerm();
    TempTerm();
    g.starts = 0;
}

// An empty result means there is no main ini file, and callers then skip reading or writing
// settings.
std::string MainIni() {
    char ini[MAX_PATH];
    return ConfigGetMainIni(ini, MAX_PATH) > 0 ? std::string(ini) : std::string();
}

// Screen facts: planes x bits per pixel and whether it is a palette device.
struct Screen {
    int depth;
    bool palette;
};
Screen ScreenFacts() {
    HDC dc = GetDC(nullptr);
    // Planes times bits covers both display layouts: 4 planes of 1 bit give a depth of 4, and 1
    // plane of 24 bits gives 24.
    Screen s{GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL),
             (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0};
    ReleaseDC(nullptr, dc);
    return s;
}

// The mask of correction flags the screen can support: all four low bits or none. An 8-bit palette
// screen and a 24-bit screen give 15; a 4-bit or 8-bit screen without a palette gives 0.
int Capability() {
    const Screen s = ScreenFacts();
    return s.depth > 3 && (s.depth > 8 || s.palette) ? 15 : 0;
}

// A drive colon counts as well as a slash, so "c:name" is taken as a complete path.
bool HasFolder(const char* path) {
    return std::strpbrk(path, "\\/:") != nullptr;
}

int PaintArea(const PaletteContext* context, char* out, int capacity, bool rollup) {
    char name[MAX_PATH];
    if (rollup)
        ConfigGetRollupPaintArea(name, MAX_PATH, context->iniFile);
    else
        ConfigGetPaintArea(name, MAX_PATH, context->iniFile);
    // A bare name is appended to the custom folder as it stands, with no separator added. The
    // result is cut to capacity - 1 characters, and the length returned is that of the cut text.
    std::string path = HasFolder(name) ? std::string(name) : std::string(context->customDir) + name;
    lstrcpynA(out, path.c_str(), capacity);
    return static_cast<int>(std::strlen(out));
}

// Ordered dithering of one channel: chooses between the two nearest levels so that the share of
// raised cells matches the remainder. With c = 64 and 6 levels, f is 1, lo 51, hi 102 and count 13
// * 64 / 51 = 16, so thresholds 0 to 15 take level 2 and the other 48 take level 1.
uint32_t Level(uint32_t c, uint32_t levels, int threshold) {
    const uint32_t f = c * (levels - 1) / 255;
    // The top level has no higher neighbour to mix with. This return also keeps a single level
    // from dividing by zero below.
    if (levels - f == 1) return f;
    const uint32_t lo = f * 255 / (levels - 1);
    const uint32_t hi = (f + 1) * 255 / (levels - 1);
    const uint32_t count = ((c - lo) * 64) / (hi - lo);
    return static_cast<uint32_t>(threshold) < count ? f + 1 : f;
}

// The 8 x 8 thresholds, bottom row first.
constexpr uint8_t kBayer[64] = {
    0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
    6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
    49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21,
};

// Builds a packed 8 x 8 bitmap: a 40-byte header, 64 colour-table entries of 16 bits and 64
// pixels. The pixels are the thresholds themselves, so entry k of the colour table holds the
// palette index for every cell with threshold k, and only that table depends on the colour.
HBRUSH PatternBrush(uint32_t ref, int levels, int extra) {
    const uint32_t red = ref & 0xFF, green = (ref >> 8) & 0xFF, blue = (ref >> 16) & 0xFF;
    std::vector<uint8_t> dib(40 + 64 * 2 + 64, 0);
    // Stores a 32-bit header field low byte first, as the bitmap format requires.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, 8);
    put32(8, 8);
    dib[12] = 1;   // planes
    dib[14] = 8;   // bits per pixel
    put32(20, 64); // image size
    put32(32, 64); // colours used
    put32(36, 64); // colours important
    for (int k = 0; k < 64; ++k) {
        uint32_t index;
        // The palette is taken to hold a colour cube of levels cubed entries, followed by extra
        // greys. With 6 levels and 20 greys the cube is 0 to 215, ordered by red, then green, then
        // blue, and the greys are 216 to 235. Greys use the finer ramp.
        if (red == green && green == blue) {
            index =
                static_cast<uint32_t>(levels * levels * levels) + Level(red, static_cast<uint32_t>(extra), k);
        } else {
            const auto l = static_cast<uint32_t>(levels);
            index = (Level(red, l, k) * l + Level(green, l, k)) * l + Level(blue, l, k);
        }
        dib[40 + 2 * static_cast<size_t>(k)] = static_cast<uint8_t>(index & 0xFF);
        dib[41 + 2 * static_cast<size_t>(k)] = static_cast<uint8_t>(index >> 8);
    }
    std::memcpy(dib.data() + 40 + 128, kBayer, 64);
    // DIB_PAL_COLORS makes the table entries indices into the palette of the device context the
    // brush is used in, not colours. The brush belongs to the caller.
    return CreateDIBPatternBrushPt(dib.data(), DIB_PAL_COLORS);
}

} // namespace

int ClrSystemStartCount() {
    return g.starts;
}

// The first context starts the colour system, and each successful open must be paired with one
// ClrClosePaletteContext. A null result leaves the count as it was.
PaletteContext* ClrOpenPaletteContext(const char* iniFile, HWND window, int fixedKind) {
    if (g.starts == 0 && !Start()) return nullptr;
    ++g.starts;
    PaletteContext* context = PalContextAlloc(iniFile, fixedKind);
    if (!context) {
        // No user was added: the count goes back, and the colour system stops when it is 0.
        if (--g.starts == 0) Stop();
        return nullptr;
    }
    context->conversion = CmsContextCreate();
    if (context->conversion) CmsSetBank(context->conversion, 0);
    context->useCalibrated = 1;
    ConfigGetCustomDir(context->customPath, MAX_PATH);
    context->window = window;
    const Screen screen = ScreenFacts();
    // Only screens of 8 bits or fewer with a palette need one realised for display; deeper screens
    // show colours directly.
    context->paletteDisplay = screen.palette && screen.depth <= 8 ? 1 : 0;
    PalResetFixedPalettes(context);

    const std::string ini = MainIni();
    const std::string section = LoadStr(kStrSection);
    context->pickerCorrection = ini.empty()
                                    ? 0
                                    : static_cast<int32_t>(GetPrivateProfileIntA(
                                          section.c_str(), LoadStr(kStrPickerCorrectionKey), 0, ini.c_str()));

    char path[MAX_PATH];
    ConfigGetUserPalette(path, MAX_PATH, context->iniFile);
    // As with the paint area, a user palette named without a folder is looked for in the custom
    // folder.
    std::string palette = HasFolder(path) ? std::string(path) : std::string(context->customPath) + path;
    lstrcpynA(context->custom.path, palette.c_str(), MAX_PATH);
    PalLoadPalette(context, kPaletteCustom, context->custom.path);
    // Posted rather than sent, so the window deals with its palette when its message loop next
    // runs.
    if (context->paletteDisplay && window) PostMessageA(window, WM_QUERYNEWPALETTE, 0, 0);
    return context;
}

// Saves the picker's correction, then frees the conversion context and the palette context. Stop
// comes last, because it ends the memory system for everyone. A null context is ignored and
// doesn't lower the count.
void ClrClosePaletteContext(PaletteContext* context) {
    if (!context) return;
    const std::string ini = MainIni();
    if (!ini.empty()) {
        const std::string section = LoadStr(kStrSection);
        char text[16];
        wsprintfA(text, "%d", context->pickerCorrection);
        WritePrivateProfileStringA(section.c_str(), LoadStr(kStrPickerCorrectionKey), text, ini.c_str());
    }
    CmsContextFree(context->conversion);
    context->conversion = nullptr;
    PalContextFree(context);
    if (g.starts > 0 && --g.starts == 0) Stop();
}

int PalSetDisplayCorrection(PaletteContext* context, int flags) {
    const int capability = Capability();
    // Flags the screen can't support are removed. Unless one of the two lowest bits remains, the
    // others mean nothing and the whole set becomes 0. The value returned is what is really in
    // force.
    flags = (flags & 3 & capability) ? (flags & capability) : 0;
    // Grid wins when both grid and direct are set. State 0 switches a slot off.
    const int state = (flags & kCorrectGrid) ? 2 : (flags & kCorrectDirect) ? 1 : 0;
    ColorConversionContext* c = context->conversion;
    if (c) {
        // Simulating the printed result also brings in slots 4, 5, 11 and 12; without it they are
        // switched off, so that an earlier setting doesn't linger.
        if (flags & kCorrectPrinted) {
            CmsSetDisplayKind(c, 1);
            for (int slot : {4, 5, 11, 12, 21, 22})
                CmsSetSlotState(c, slot, state);
        } else {
            CmsSetDisplayKind(c, 0);
            for (int slot : {4, 5, 11, 12})
                CmsSetSlotState(c, slot, 0);
        }
        for (int slot : {1, 23, 24, 2, 3, 6, 7, 8, 21, 9, 10, 13, 14, 15, 22})
            CmsSetSlotState(c, slot, state);
        CmsSetGamutWarning(c, flags & kCorrectGamut);
    }
    if (context->screen) context->screen->correction = c;
    context->correctionFlags = flags;
    // The display palette was made for the old correction, so it is let go and the window is asked
    // to set up another one.
    PalDetachPalette(context);
    if (context->window) PostMessageA(context->window, WM_QUERYNEWPALETTE, 0, 0);
    return flags;
}

int PalGetDisplayCorrection(const PaletteContext* context) {
    return context ? context->correctionFlags : 0;
}

// Forgets the palette without deleting it and hands the handle to the caller. The screen's copy of
// the handle is cleared too, so that both agree that no palette is held.
HPALETTE PalDetachPalette(PaletteContext* context) {
    HPALETTE held = context->displayPalette;
    context->realised = 0;
    context->displayPalette = nullptr;
    context->paletteCreated = 0;
    if (context->screen) context->screen->gdiPalette = nullptr;
    return held;
}

HPALETTE PalGetDisplayPalette(const PaletteContext* context) {
    return context->realised ? context->displayPalette : nullptr;
}

int ClrSetCorrectionBank(PaletteContext* context, int flag) {
    if (!context->conversion) return 0;
    return CmsSetBank(context->conversion, flag ? 1 : 0) == 1 ? 1 : 0;
}

int PalGetPaintAreaPath(const PaletteContext* context, char* out, int capacity) {
    return PaintArea(context, out, capacity, false);
}

int PalGetRollupPaintAreaPath(const PaletteContext* context, char* out, int capacity) {
    return PaintArea(context, out, capacity, true);
}

// Gives 0 for devices without a palette and for palettes of fewer than 32 entries. Sizes above
// 15998 become 16000.
int ClrGetDevicePaletteSize(HDC dc) {
    if (!(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) return 0;
    int n = GetDeviceCaps(dc, SIZEPALETTE);
    if (n * 4 + 8 > 64000) n = 16000;
    return n < 32 ? 0 : n;
}

int ClrGetDitherLevels(HDC dc, int, int* levels, int* extra) {
    *levels = *extra = 0;
    // After 20 entries are set aside, the largest cube that fits is taken and the rest become
    // greys. For 256 entries, 236 has a cube root of about 6.18, so there are 6 levels, 216 cube
    // colours and 20 greys. The limit of 256 greys keeps neighbouring levels at least 1 apart,
    // which Level needs for its division.
    const int n = ClrGetDevicePaletteSize(dc);
    if (n == 0) return 0;
    *levels = static_cast<int>(std::pow(static_cast<double>(n - 20), 0.3333333333333333));
    *extra = std::min(n - *levels * *levels * *levels - 20, 256);
    return 1;
}

// Type 1 means no brush and gives null, and type 2 forces a solid colour. Other types may give a
// dithered pattern on palette displays.
HBRUSH ClrCreateBrush(const PaletteContext* context, HDC dc, const ColorRecord* record, int type) {
    if (type == 1) return nullptr;
    const bool rgbBlack =
        record->model == kModelRgb && !record->value[0] && !record->value[1] && !record->value[2];
    // Black needs neither conversion nor dithering. Full black ink counts as black whatever the
    // other three inks are.
    if (rgbBlack || (record->model == kModelCmyk100 && record->value[3] == 100)) return CreateSolidBrush(0);

    uint32_t ref = ClrToDeviceColorRef(context, dc, record, type == 2);
    const int technology = GetDeviceCaps(dc, TECHNOLOGY);
    const bool dither = context && context->ditherFlag;
    int levels = 0, extra = 0;
    auto pure = [](uint32_t v) { return v == 0 || v == 255; };
    // The order matters: ClrGetDitherLevels runs only if the tests before it fail, so levels and
    // extra are filled whenever a pattern is still possible. Colours whose channels are all 0 or
    // 255 are corners of the cube and need no dithering.
    const bool solid = ((ref & 0xFFFFFF) == 0xFFFFFF && context && context->correctionFlags == 0) ||
                       (ref & 0x02000000u) || type == 2 || technology != DT_RASDISPLAY || dither ||
                       !ClrGetDitherLevels(dc, 0, &levels, &extra) ||
                       (pure(ref & 0xFF) && pure((ref >> 8) & 0xFF) && pure((ref >> 16) & 0xFF));
    const uint32_t red = ref & 0xFF, green = (ref >> 8) & 0xFF, blue = (ref >> 16) & 0xFF;
    const bool grey = red == green && green == blue;
    // A grey can't be dithered when the palette has no grey ramp, so it is drawn solid.
    if (solid || (grey && extra == 0)) {
        if (technology == DT_METAFILE || (dither && type != 2)) ref &= ~0x02000000u;
        return CreateSolidBrush(ref);
    }
    return PatternBrush(ref, levels, extra);
}
