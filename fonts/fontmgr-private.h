// What only the font manager's modules share: the point accumulator of outline building, the
// installed-font table record and its operations, and the realised-font slots.
#pragma once

#include "fontmgr.h"

#include <cstdint>

// Collects (point, node type) pairs in a small buffer and moves them into two growing malloc'd
// arrays; a start that directly follows a start replaces it.
struct OutlineAccumulator {
    POINT buffer[10];
    uint8_t bufferTypes[10];
    int buffered = 0;
    POINT* points = nullptr;
    uint8_t* types = nullptr;
    int count = 0;
    int capacity = 0;
    POINT last = {-16000, -16000};
    bool lastWasStart = false;
    bool failed = false;
};

// Node-type kinds in bits 6-7.
inline int NodeKind(uint8_t type) {
    return type >> 6;
}
constexpr int kNodeStart = 0, kNodeLine = 1, kNodeCurve = 2, kNodeControl = 3;

// Appends one pair; a null point flushes. 0 once growing failed (both arrays are then freed).
int FMOutlineAppend(const POINT* point, uint8_t type, OutlineAccumulator* acc);
// Frees the arrays of an accumulator (after a failure, or when the outline is not wanted).
void FMOutlineDiscard(OutlineAccumulator* acc);

// One installed face, 68 bytes, in the table's memory block.
struct InstalledFont {
    uint8_t reserved[16];
    char faceName[32];
    uint32_t styles;
    int32_t technology;
    int32_t available;
    uint32_t
        flags; // bit 0 symbol, 1 text, 2 far-east, 3 device font not of the Type 1 rasteriser, 4 excluded
    uint8_t charSet;
    uint8_t pitchAndFamily;
    uint8_t zero[2];
};
static_assert(sizeof(InstalledFont) == 68);

void FMTableReset();
int FMTableFree();
int FMAddInstalledFont(const LOGFONTA* font, uint32_t styles, int symbol, int farEast, int device,
                       int technology, int available);
int FMTableGetInfo(int index, FontInfo* info);
int FMTableGetStyles(int index, uint32_t* styles);
int FMIsValidFontIndex(int index);
int FMIsFontAvailable(int index);
int FMIsSymbolFont(int index);
const InstalledFont* FMTableEntry(int index);
int FMEnumGdiFonts(HDC dc, int deviceFlag, int deviceOnly);
int FMEnumType1Fonts();
void FMSetWidthMode(int mode);
int FMCreateGdiFonts(CgiContext* context, int index, uint32_t style, int32_t size, int32_t escapement,
                     HFONT* duplicate, HFONT* unitFont, const LOGFONTA* descriptor);

// --- realised-font slots ------------------------------------------------------------------
constexpr int kSlots = 20; // handles 1..20
constexpr uint32_t kSlotInUse = 1, kSlotDisplay = 2, kSlotMetrics = 4, kSlotWidths = 8, kSlotNative = 0x80,
                   kSlotVariant = 0x100, kSlotDescriptor = 0x200;
constexpr int32_t kFullTurn = 360000000;

struct RealizedFontSlot {
    uint32_t flags;
    int32_t refCount;
    int32_t fontIndex;
    uint32_t style;
    int32_t technology;
    int32_t deviceSize;
    int32_t cellExtent;
    TransfoMatrix transform;
    TransfoMatrix glyphTransform;
    double scale;
    double inverseScale;
    int32_t angle;
    int32_t widths[256];
    MemHandle outlines[256];
    CgiContext* context;
    TEXTMETRICA tm;
    POINT positionOffset;
    HFONT duplicate, unitFont, previous, selected;
    LOGFONTA descriptor;
    SIZE windowExt, viewportExt;
    POINT windowOrg, viewportOrg;
    int32_t escapement;
    int32_t worldSize;
    int32_t requestedSize;
    FontHandle companion;
    uint32_t stamp;
};

// The slot of a handle in use, or null.
RealizedFontSlot* FMSlotOf(FontHandle handle);
// Draws characters as GDI text on the slot's context (native output): 1/0.
int FMDrawNativeText(RealizedFontSlot& s, int count, const uint16_t* codes, const POINT* positions,
                     COLORREF color);
// The context's brush colour and whether it is solid in a colour the device shows: 1/0.
int FMGetBrushColor(HDC dc, COLORREF* color, bool* solid);
uint16_t FMLastChar(const RealizedFontSlot& s);
// Whether a code above 255 is a Unicode character rather than a double-byte code.
bool FMIsUnicodeCode(UINT code);

// --- the Type 1 rasteriser connection (FMatmutl) ---------------------------------------------
// Whether the rasteriser renders the LOGFONT's face in its variant: 1/0.
int FMType1FontAvailable(const LOGFONTA* font);
// Makes the font the rasteriser's current font on the context: 1/0.
int FMType1SelectFont(HDC dc, HFONT font, HFONT* previous);
// Draws a run of a Type 1 font as GDI text, rasteriser bitmaps or filled outlines: 1/0.
int FMDrawType1Glyphs(RealizedFontSlot& s, const uint16_t* codes, int count, const POINT* positions);
// Draws characters through the rasteriser into a bitmap blitted at the device point: 1/0.
int FMDrawType1Bitmap(RealizedFontSlot& s, int32_t x, int32_t y, const uint16_t* codes, int count,
                      const int32_t matrix[6]);

// The font manager's glue to the font-mapping database (one database from the first
// unresolved name until the last close).
int FMMapDbOpen();
int FMMapDbUsable();
int FMMapDbPrepare();
int FMMapDbAddMissing(const char* name, const uint32_t* style, const uint8_t* classification, int position);
// 0 with answers, -1 without, -2 when the user cancelled.
int FMMapDbMap(int silent, HWND parent);
int FMMapDbNextAnswer(int* position, int* fontIndex, uint32_t* style, int* matchKind);
void FMMapDbFreeWork();
void FMMapDbClose();

// --- glyph bitmaps ------------------------------------------------------------------------------
// A 1-bit glyph bitmap: rows of ((width + 15) / 16) * 2 bytes, most significant bit leftmost,
// 1 = background, 0 = glyph; the origin is the device position of the left column and top row
// relative to the character origin.
struct GlyphBitmap {
    int32_t width = 0, height = 0, originX = 0, originY = 0;
    const uint8_t* bits = nullptr; // the module buffer, valid until the next rasterisation
};
struct GlyphKey {
    uint16_t code;
    int32_t fontIndex;
    uint32_t style;
    double coefficients[4]; // glyph transform's x-from-x, x-from-y, y-from-x, y-from-y times the device size
};
// Supplies a glyph's outline (world units of the realised size) in malloc'd arrays: 1/0.
typedef int (*GlyphOutlineSource)(void* data, POINT** points, uint8_t** types, int* count);

int FMGlyphCacheInit();
int FMGlyphCacheFree();
int FMGlyphCacheCount();
// Rasterises an outline under the glyph transform into the module buffer: 1, or 0 when it declines.
int FMRasterizeOutline(CgiContext* context, const TransfoMatrix* glyph, const POINT* points,
                       const uint8_t* types, int count, GlyphBitmap* out);
int FMRasterizeGlyph(CgiContext* context, const GlyphKey& key, const TransfoMatrix* glyph,
                     GlyphOutlineSource source, void* data, GlyphBitmap* out);
int FMBlitGlyphBitmap(CgiContext* context, int32_t x, int32_t y);
