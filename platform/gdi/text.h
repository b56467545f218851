// Fonts and text inside the GDI stand-in. The registry of installed fonts and the face mapping
// are in fontreg.cpp, realised fonts (a LOGFONT at a DC's size) in fontobj.cpp, glyph outlines
// and their rasterisation in outline.cpp, text output in textout.cpp; the API files build on
// these. Font objects themselves (CreateFont, GetObject, SelectObject) are in objects.cpp.
//
// Units: font units are the font's design units; "device" lengths are device pixels; outlines
// are FreeType 26.6 pixels with y up and the character origin at (0, 0).
#pragma once

#include "dc.h"
#include "win32/gdi_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace standin::gdi::text {

// --- the registry (fontreg.cpp) -------------------------------------------------------------

// Figures of one font file that metrics need, in font units, read from its tables.
struct FontTables {
    int unitsPerEm = 2048;
    int winAscent = 0, winDescent = 0; // OS/2
    int hheaAscender = 0, hheaDescender = 0, hheaLineGap = 0;
    int xAvgCharWidth = 0;   // OS/2; 0 when the font has none
    int advanceWidthMax = 0; // hhea
    int weightClass = 400;
    unsigned firstCharIndex = 0x20, lastCharIndex = 0xFFFF;
    BYTE panose[10] = {};
    int familyClass = 0;                               // OS/2 sFamilyClass, class in the high byte
    bool fixedPitch = false;                           // post isFixedPitch
    int underlinePosition = 0, underlineThickness = 0; // post; position of the top, above the baseline
    int strikeoutPosition = 0, strikeoutSize = 0;      // OS/2; position of the top
    DWORD unicodeRange[4] = {}, codePageRange[2] = {};
    bool symbolCmap = false; // a (3, 0) cmap, or a Type 1 font of its own encoding: codes are symbol codes
    bool type1 = false;      // a Type 1 font: a device font, as a Type 1 font manager presents it
};

// One face of a TrueType (or Type 1) file. The FreeType face stays open while anything holds the record.
struct FontFile {
    std::string path;   // host path
    long index = 0;     // face in a collection
    std::string family; // cp1252, as the file names it
    std::string style;  // "Regular", "Bold", "Book"...
    int weight = 400;
    bool italic = false;
    FontTables tables;
    FT_Face face = nullptr;
    int sizedX = 0, sizedY = 0; // the pixel size the face is set to (setting it runs the hinting set-up)
    ~FontFile();
};

// A face name as GDI reports it, with the real styles behind it.
struct Family {
    std::string name;                              // cp1252
    std::vector<std::shared_ptr<FontFile>> styles; // by weight, upright first
    bool symbol = false;                           // SYMBOL_CHARSET: bytes are symbol-encoding codes
    bool standIn = false;                          // a Windows face standing in for another family's files
    bool added = false;                            // made by AddFontResource
};

// The FreeType library of the process (started with the registry).
FT_Library Library();
// Every family, sorted by name ignoring case.
const std::vector<std::shared_ptr<Family>>& Families();
// The family of that face name (compared ignoring case), or null.
std::shared_ptr<Family> FindFamily(std::string_view name);
// Changes whenever fonts are added or removed.
unsigned Generation();

// What a LOGFONT gets: the family GDI's mapping chooses and the file of the nearest style, with
// bold and italic simulated when that style lacks them.
struct Match {
    std::shared_ptr<Family> family;
    std::shared_ptr<FontFile> file;
    bool boldSim = false;
    bool italicSim = false;
};
// False only when no font is installed at all.
bool MatchFont(const LOGFONTA& lf, Match& out);

// The Unicode character of a symbol-encoding code (0 for codes without one).
char32_t SymbolToUnicode(BYTE code);

// AddFontResource / RemoveFontResource on a host path.
int AddFontFile(const std::string& hostPath);
bool RemoveFontFile(const std::string& hostPath);

// --- realised fonts (fontobj.cpp) -----------------------------------------------------------

// A LOGFONT realised at a device size: everything measuring and drawing need, in device pixels.
struct Realized {
    std::string face; // what GetTextFace reports
    std::shared_ptr<Family> family;
    std::shared_ptr<FontFile> file;
    bool boldSim = false, italicSim = false;
    bool gray = false; // anti-aliased output
    bool underline = false, strikeOut = false;
    int escapement = 0;   // tenths of a degree, counter-clockwise on the device
    int emX = 1, emY = 1; // pixels per em
    TEXTMETRICA tm{};     // device units
    int widths[256] = {}; // advance of each byte, simulation included
    FT_UInt glyphs[256] = {};
    int underlineTop = 0, underlineSize = 1; // above the baseline (negative: below)
    int strikeoutTop = 0, strikeoutSize = 1;

    // The glyphs drawn, rasterised whole at an offset of 1/64 pixels from a whole pixel: hinting
    // and scan conversion cost far more than placing the same coverage again.
    struct Cover {
        bool whole = false;    // false: too large to keep; drawn cut to the clip each time
        int left = 0, top = 0; // pixel box (y up) with the origin at the offset
        int width = 0, height = 0;
        std::vector<uint8_t> cover; // rows top first, as Rasterize gives them
    };
    mutable std::mutex coversLock;
    mutable std::unordered_map<uint64_t, std::shared_ptr<const Cover>> covers; // null: nothing drawn
    mutable size_t coverBytes = 0;

    double ScaleX() const { return static_cast<double>(emX) / file->tables.unitsPerEm; }
    double ScaleY() const { return static_cast<double>(emY) / file->tables.unitsPerEm; }
    // Sets the FreeType face to this font's pixel size.
    bool Activate() const;
};

// The advance of a glyph of f in device pixels, measured as the widths of the 256 codes are.
int GlyphAdvance(const Realized& f, FT_UInt glyph);
// The glyph of a Unicode character in f's file (a symbol font's own codes at U+F000 and up, as
// Windows maps them); 0 when the font has none.
FT_UInt UnicodeGlyph(const Realized& f, char32_t c);

// The font selected in dc at dc's mapping; null when no font can be had.
std::shared_ptr<const Realized> FontOf(DCObject* dc);
// A LOGFONT at an explicit device height (negative: character height, positive: cell height,
// 0: the default size) and width (0: the font's own); dpi is the device's vertical resolution.
std::shared_ptr<const Realized> Realize(const LOGFONTA& lf, int deviceHeight, int deviceWidth, int dpiY);
int DeviceDpiY(DCObject* dc);

// Lengths between device pixels and logical units of a DC, by the extents' magnitudes (the sign
// of the length is kept; rounded half away from zero).
int LogicalX(const DCState& st, int deviceLength);
int LogicalY(const DCState& st, int deviceLength);
int DeviceX(const DCState& st, int logicalLength);
int DeviceY(const DCState& st, int logicalLength);
double DeviceXExact(const DCState& st, double logicalLength);

// --- glyphs (outline.cpp) -------------------------------------------------------------------

// An owned outline (26.6 pixels, y up).
struct Outline {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours; // index of each contour's last point
    int flags = 0;
    FT_Outline View();
    bool Empty() const { return points.empty(); }
    FT_BBox ControlBox();
};

// The glyph of font f as an outline: grid-fitted unless unhinted, with bold and italic simulation
// and (when rotated) the font's escapement applied, then the matrix (16.16) when given. False on
// a FreeType failure; a glyph without contours gives an empty outline.
bool LoadOutline(const Realized& f, FT_UInt glyph, bool unhinted, const FT_Matrix* extra, Outline& out,
                 bool rotated = true);

// Coverage of an outline over the pixel rectangle [left, left + width) x [bottom, bottom +
// height) of its own (y up) space: rows top first, one byte per pixel, 0 or 255 when mono.
bool Rasterize(Outline& outline, int left, int bottom, int width, int height, bool gray,
               std::vector<uint8_t>& cover);

// --- text output (textout.cpp) ---------------------------------------------------------------

// ExtTextOut's work on a DC already looked up: the clip rectangle and the spacing are logical.
bool OutputText(DCObject* dc, int x, int y, UINT options, const RECT* rect, const char* s, int n,
                const INT* dx);
// The advance of each byte in device pixels with the DC's character extra and justification.
std::vector<int> Advances(DCObject* dc, const Realized& f, const char* s, int n);
// Replays a META_TEXTOUT or META_EXTTEXTOUT record (parameters as little-endian words).
void PlayTextRecord(HDC hdc, WORD function, const uint8_t* params, size_t words);

} // namespace standin::gdi::text
