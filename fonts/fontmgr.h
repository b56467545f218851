// The font manager: the one door through which the graphics engine uses fonts. It keeps the
// table of installed fonts, realises fonts into small handles with widths, metrics and glyph
// outlines, draws runs of characters, resolves the font names of pictures, turns TrueType native
// outlines into node paths and fills outlines as polygons. Type 1 fonts need an outside
// rasteriser; without one every Type 1 request answers "not started".
#pragma once

#include "cgi.h"
#include "transfo.h"
#include "walctl.h"

#include "win32/gdi.h"
#include "win32/gdi_text.h"

#include <cstdint>

// 1..20: the number of a realised-font slot plus 1; 0 means no font.
typedef int32_t FontHandle;

// Weight/slant bits 0-17 (bit 2k weight (k+1)*100 upright, bit 2k+1 the same italic),
// underline 18-20, a carried field 21-23, strike-out 24-26, position 27-28, capitals 29-30.
constexpr uint32_t kFontItalicMask = 0x2AAAA;
constexpr uint32_t kFontWeightMask = 0x3FFFF;
constexpr uint32_t kFontStyleNormal = 1u << 6; // 400 upright

inline int FontStylePosition(uint32_t style) {
    return (style >> 27) & 3;
}
inline int FontStyleCapitals(uint32_t style) {
    return (style >> 29) & 3;
}

// One installed font (or one device font), 48 bytes.
struct FontInfo {
    char faceName[32];
    int32_t index;      // 0..count-1, or a device-font index -1..-20
    uint32_t styles;    // available weight/slant bits with underline and strike-out fields
    int32_t technology; // 0 Type 1 through the outside rasteriser, 1 rendered by GDI
    uint32_t flags;     // kFontInfo* bits
};
static_assert(sizeof(FontInfo) == 48);

constexpr uint32_t kFontInfoSymbol = 1;
constexpr uint32_t kFontInfoText = 2;
constexpr uint32_t kFontInfoDevice = 4;
constexpr uint32_t kFontInfoExcluded = 8;
constexpr uint32_t kFontInfoAvailable = 16;

// Per-code metrics record of FMGetCharMetrics.
struct FontCharMetrics {
    int32_t zero;
    int32_t ascent;
    int32_t width;
    int32_t descent;
};

// A glyph outline block: u16 count n, 2 bytes padding, n points (two i32), n node types, 8 spare.
constexpr int32_t GlyphOutlineSize(int n) {
    return 12 + 9 * n;
}

struct FontRequestList;
typedef int(CALLBACK* FontEnumProc)(FontInfo* info, void* userData);

// --- service --------------------------------------------------------------------------------
int FMOpen();
int FMOpenOnContext(CgiContext* context, int deviceFonts);
int FMClose();

// --- installed fonts ------------------------------------------------------------------------
int FMEnumFonts(FontEnumProc callback, void* userData, int symbols);
int FMGetFontInfo(int index, FontInfo* info);
int FMFindFont(const char* name, FontInfo* info, int* notFound);
int FMGetFontNames(int index, uint32_t style, char* face, int faceSize, char* psName, int psSize,
                   int* resident);
int FMStyleTextId(uint32_t style);
int32_t FMScaleSize(int32_t size, const TransfoMatrix* transform);
int FMGetFontStyles(int index, uint32_t* styles);
int FMGetDefaultFont(int* index, uint32_t* style);
int FMSetDefaultFont(int index, uint32_t style);
int FMGetFontCount();
int FMGetTextFontCount();

// --- realised fonts -------------------------------------------------------------------------
FontHandle FMRealizeFont(CgiContext* context, int index, uint32_t style, int32_t size,
                         const TransfoMatrix* transform, int32_t angle, int variant);
int FMReleaseFont(FontHandle handle);
int FMDisableNativeText(FontHandle handle);
int FMGetHandleFont(FontHandle handle, int* index, uint32_t* style);
int FMIsDeviceFont(FontHandle handle);
int FMGetCharRange(FontHandle handle, uint16_t* first, uint16_t* last, uint16_t* defaultChar);
int FMHasChar(FontHandle handle, uint16_t code);
// Character codes: 0-255 are bytes of the font's 8-bit encoding (the Windows character set, or
// a symbol font's own), 0xFF80-0xFFFF such bytes widened with their sign, a code whose high byte
// leads a double-byte character of the system code page that character; any other code is a
// Unicode character, which stands for its byte of the Windows character set where the set holds
// it and for the font's own glyph otherwise. The byte a code stands for, or -1 when the code is
// a character of its own (its glyph is drawn and measured from the font by its Unicode value).
int FMCharByte(FontHandle handle, uint16_t code);
int FMGetCharWidths(FontHandle handle, const uint16_t* codes, int count, int32_t* widths);
int FMGetCharMetrics(FontHandle handle, const uint16_t* codes, int count, FontCharMetrics* records);
int FMGetGlyphOutline(FontHandle handle, uint16_t code, MemHandle* block, void** address);
int FMDrawGlyphs(FontHandle handle, int count, uint16_t* codes, const POINT* positions);
int FMGetAdjustedSize(FontHandle handle, int32_t* size);
int32_t FMAdjustSizeForStyle(uint32_t style, int32_t size);
int FMGetPositionOffset(FontHandle handle, int32_t* x, int32_t* y);
HFONT FMCreateScreenFont(CgiContext* context, int index, uint32_t style, int32_t size, int32_t angle);

// --- font requests --------------------------------------------------------------------------
FontRequestList* FMFontRequestListCreate();
int FMFontRequestListAdd(FontRequestList* list, const char* name, const uint32_t* style,
                         const uint8_t* classification);
int FMFontRequestListResolve(FontRequestList* list, int silent, HWND parent);
int FMFontRequestListGet(FontRequestList* list, int index, int* fontIndex, uint32_t* style);
int FMFontRequestListFree(FontRequestList* list);
char* FMWideToMultiByte(const uint16_t* codes, char* out, int count);
// Classification of an installed font and style: 10, or 0 with the global default given.
int FMGetFontClassification(int index, uint32_t style, uint8_t* out);

// --- styles and the table ---------------------------------------------------------------------
uint32_t FMWeightToStyle(const LOGFONTA* font);
void FMStyleToWeight(const uint32_t* style, LOGFONTA* font);
int FMFitStyle(int index, uint32_t* style);
int FMIsSingleStyle(const uint32_t* style);
int FMTableFindStyled(const char* name, const uint32_t* style);

// --- TrueType outlines ------------------------------------------------------------------------
// Points in device units of the font (y up, relative to the character origin) and node-type
// bytes, in malloc'd arrays the caller frees. A code above 255 that is no double-byte code is a
// Unicode character.
int FMGetTrueTypeOutline(HDC dc, UINT code, POINT** points, uint8_t** types, int* count);
int FMConvertNativeOutline(const void* buffer, DWORD size, POINT** points, uint8_t** types, int* count);
int FMMarkSmoothNodes(const POINT* points, uint8_t* types, int count);
int FMIsSmoothTurn(const POINT* previous, const POINT* current, const POINT* next);

// --- Type 1 rasteriser connection and outline filling -------------------------------------
constexpr int kType1NotFound = -5;
constexpr int kType1NotStarted = -6;
// 1 when the rasteriser is up; 0 (and no connection) otherwise.
int FMType1Start();
// 0 after disconnecting; -6 never connected; -227 a rasteriser call is under way (kept).
int FMType1Stop();
// An outline of the font selected for the rasteriser on dc, through the transform (points y up):
// 1 (none and 0 points for a character without outline), 0 on a rasteriser failure.
int FMGetType1Outline(HDC dc, UINT code, POINT** points, uint8_t** types, int* count,
                      const TransfoMatrix* transform);
// 1 when the rasteriser delivers at least one outline element for the code.
int FMType1HasOutline(HDC dc, UINT code);
int FMFillOutline(CgiContext* context, int32_t x, int32_t y, const POINT* points, const uint8_t* types,
                  int count, const TransfoMatrix* transform);
void FMToAtmMatrix(const TransfoMatrix* transform, int32_t out[6], int flip);
int32_t FMFixedToInt(int32_t fixed);
int FMParseFontName(const char* name, char* face, int faceSize, uint32_t* style);
