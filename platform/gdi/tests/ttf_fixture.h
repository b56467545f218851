// A tiny TrueType font written by the tests themselves, so that AddFontResource and symbol
// fonts can be checked against figures the test chose. Units per em 1000; glyph 0 .notdef,
// glyph 1 empty (space), glyph 2 a 100..500 x 0..700 box with a square hole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdi_test {

struct TinyFont {
    std::string family = "Fixture Sans";
    std::string style = "Regular";
    bool symbol = false; // a (3, 0) cmap: the box at 0xF041 ('A' in symbol codes)
    int winAscent = 800, winDescent = 200;
    int ascender = 800, descender = -200, lineGap = 90; // hhea
    int avgWidth = 500;
    int boxAdvance = 600; // 'A' (and 'B' in text fonts)
    int weight = 400;
    bool fixedPitch = false;
};

// The font file's bytes, big-endian as TrueType stores them.
std::vector<uint8_t> BuildTinyFont(const TinyFont& font);
// Writes the font to a host path; false on failure.
bool WriteTinyFont(const TinyFont& font, const std::string& hostPath);

} // namespace gdi_test
