// What the rasteriser's modules share: its Type 1 fonts (listed in section "Fonts" of atm.ini,
// opened with FreeType) and the font selected for it on each device context.
#pragma once

#include "atm.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace atm {

struct Type1Font {
    std::string key;    // its key in section "Fonts"
    std::string path;   // the font file
    std::string family; // cp1252
    int weight = 400;
    bool italic = false;
    bool symbol = false; // a font of its own encoding: codes are its own, not cp1252
    FT_Face face = nullptr;
};

// Reads atm.ini, installing the rasteriser's fonts there on the first run; true when the
// rasteriser is in use (key "ATM" of section "Settings" not empty and not "Off").
bool Start();
// The font of the face nearest the weight with that slant; null when the face is not ours.
const Type1Font* FindFont(const char* face, int weight, bool italic);
// The font made the rasteriser's on a context by ATMSelectObject; null when none.
const Type1Font* SelectedFont(HDC dc);
// Records the font for the context; the font selected before, or null.
HFONT Select(HDC dc, HFONT font, const Type1Font* type1);
// The glyph of a byte code, 0 when the font has none.
FT_UInt GlyphOf(const Type1Font& font, int code);

} // namespace atm
