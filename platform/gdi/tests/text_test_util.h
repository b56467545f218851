// Helpers of the text tests: fonts made and selected for the life of a scope, the font's own
// tables read back through GetFontData, and the box of the pixels a drawing inked.
#pragma once

#include "win32/gdi.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace gdi_test {

// A font made from its face, height and a few attributes, selected into dc until destroyed.
struct FontScope {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    FontScope(HDC dc, const char* face, int height, int weight = FW_NORMAL,
              BYTE pitchAndFamily = DEFAULT_PITCH, BYTE charset = ANSI_CHARSET, int escapement = 0);
    FontScope(HDC dc, const LOGFONTA& lf);
    ~FontScope();
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};

LOGFONTA MakeLogFont(const char* face, int height, int weight = FW_NORMAL,
                     BYTE pitchAndFamily = DEFAULT_PITCH, BYTE charset = ANSI_CHARSET);

// A table of the DC's font ("OS/2", "hhea"...), empty when there is none.
std::vector<uint8_t> FontTable(HDC dc, const char* tag);
int BigS16(const std::vector<uint8_t>& t, size_t at);
unsigned BigU16(const std::vector<uint8_t>& t, size_t at);

// The smallest rectangle holding every pixel of [0, w) x [0, h) that is not `background`
// ({0, 0, 0, 0} when there is none).
RECT InkBox(HDC dc, int w, int h, COLORREF background = RGB(255, 255, 255));

TEXTMETRICA Metrics(HDC dc);
std::string Face(HDC dc);

} // namespace gdi_test
