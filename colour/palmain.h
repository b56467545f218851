// The palette context (the colour state of one window) with its three palettes, and colour
// look-ups in palettes. Entries and palette files are in palfile.h.
#pragma once

#include "clrmain.h"
#include "walctl.h"

#include "win32/wintypes.h"

constexpr int kPalNameSize = 32;    // 31 characters and the NUL
constexpr int kPalCustomMax = 3006; // entries of the custom palette
constexpr UINT kPalChangedMessage = 0x4803;
constexpr WPARAM kPalChangedCode = 1026;

// 44 bytes in memory and in 0xCCCC palette files.
struct PaletteEntry {
    ColorRecord colour;
    char name[kPalNameSize];
};
static_assert(sizeof(PaletteEntry) == 44);

// One palette of a context. The entries block always has room for count + 1 entries.
struct PaletteHolder {
    int32_t kind;      // PaletteKind held; 0 before the first load of the fixed holder
    MemHandle entries; // block of PaletteEntry, 0 when none
    int32_t count;
    char path[MAX_PATH];  // the file the palette was read from
    int32_t importResult; // last text import of the custom palette: 1 success, 0 failure
    int32_t changed;      // set by every edit, cleared by every load
    int32_t unsaved;      // set by edits, imports, resets and failed loads
};

struct ColorConversionContext;
struct ScreenInfo; // the raster library's screen record, attached by the common controls

struct PaletteContext {
    PaletteHolder custom; // kind 5
    PaletteHolder fixed;  // kinds 1, 2, 3 and 6-11, one at a time
    PaletteHolder apart;  // kind 4
    char* iniFile;        // -> iniPath
    char iniPath[MAX_PATH];
    char* customDir; // -> customPath
    char customPath[MAX_PATH];
    HWND window; // notified of palette changes
    uint8_t controlsByte;
    uint8_t fixedKind;
    int32_t ditherFlag;
    int32_t paletteDisplay;
    HPALETTE displayPalette;
    int32_t realised;
    int32_t paletteCreated;
    int32_t correctionFlags;
    ColorConversionContext* conversion; // owned
    void* controlsData;
    ScreenInfo* screen; // not owned
    MemHandle self;
    int32_t useCalibrated;
    int32_t pickerBank;
    int32_t pickerCorrection;
};

// A zeroed context in a memory-manager block of its own, holders empty, with the INI file;
// the colour system completes it. Null on failure.
PaletteContext* PalContextAlloc(const char* iniFile, int fixedKind);
// Frees the three palettes and the context's block.
void PalContextFree(PaletteContext* context);
// The holder that keeps a kind: 5 custom, 4 apart, 1-3 and 6-11 fixed; null for others.
PaletteHolder* PalHolderOf(PaletteContext* context, int kind);

// Index of the first entry equal to the record (ClrEqual), its display name into name when not
// null (kPalNameSize + prefix); -1 when none.
int PalFindColor(PaletteContext* context, int kind, const ColorRecord* record, char* name);
// As PalFindColor, also requiring the display name to equal name ignoring case.
int PalFindColorAndName(PaletteContext* context, int kind, const ColorRecord* record, const char* name);
// A spot colour's ink name, else the first equal entry's display name, else string 14337. The
// text lives in a buffer shared by all calls.
const char* PalGetColorName(PaletteContext* context, int kind, const ColorRecord* record);
// Sends the palette-changed message to the context's window.
void PalNotifyChanged(PaletteContext* context);

// ---- the colour system and palette contexts ----

// Display-correction flags of a palette context.
enum CorrectionFlag {
    kCorrectGrid = 1,    // through the 32-step grids
    kCorrectDirect = 2,  // through the tables directly
    kCorrectPrinted = 4, // show colours as they will be printed
    kCorrectGamut = 8,   // mark colours outside the printer's gamut
};

// Opens the colour state of a window (starting the colour system for the first): null on failure.
PaletteContext* ClrOpenPaletteContext(const char* iniFile, HWND window, int fixedKind);
// Releases it; the last one stops the colour system. Null is ignored.
void ClrClosePaletteContext(PaletteContext* context);
// The number of open palette contexts' starts of the colour system (0 when stopped).
int ClrSystemStartCount();

// Applies display-correction flags as far as the screen can show them: the flags in force.
int PalSetDisplayCorrection(PaletteContext* context, int flags);
int PalGetDisplayCorrection(const PaletteContext* context);
// Gives up the realised display palette; returns the palette it held.
HPALETTE PalDetachPalette(PaletteContext* context);
HPALETTE PalGetDisplayPalette(const PaletteContext* context);
// The conversion context's bank: 1 when flag is nonzero; 1 when the old bank was 1.
int ClrSetCorrectionBank(PaletteContext* context, int flag);
// The paint-area bitmaps named by the context's INI file, in the custom folder when no folder
// is named. The length.
int PalGetPaintAreaPath(const PaletteContext* context, char* out, int capacity);
int PalGetRollupPaintAreaPath(const PaletteContext* context, char* out, int capacity);

// Usable palette size of a palette device, else 0.
int ClrGetDevicePaletteSize(HDC dc);
// Colour-cube levels and extra entries of the device's palette: 1, or 0 (both 0).
int ClrGetDitherLevels(HDC dc, int type, int* levels, int* extra);
// A brush for the colour: type 1 none, 2 a solid palette-relative colour, else the normal brush
// (solid, or an 8 x 8 ordered-dither pattern of palette entries on palette displays).
HBRUSH ClrCreateBrush(const PaletteContext* context, HDC dc, const ColorRecord* record, int type);

// ---- display palettes ----

// The screen depth is read once per start of the colour system.
void ClrResetScreenDepth();

// Realises the display palette on dc (null: the screen): the number of entries realised.
int PalRealizePalette(PaletteContext* context, HDC dc);
// Realises when needed, sets the screen's dither mode and selects the display palette: the
// previously selected palette, or null.
HPALETTE PalSelectPalette(PaletteContext* context, HDC dc);
// Picks (making it once) the cached display palette for the conversion context and realises
// it on dc: the count realised; 0 on screens of other depths than 4 and 8 bits.
int CmsSelectDisplayPalette(HDC dc, const ColorConversionContext* context, HPALETTE* palette);
// A new GDI palette of the standard palette for the screen depth, corrected as asked.
HPALETTE CmsCreateDisplayPalette(int bank, int convert, int kind);
// Deletes the four cached display palettes (when the last conversion context goes).
void CmsDeleteDisplayPalettes();
