/*
 * Puts test fonts into a DC for the life of a scope and reads back what the DC holds: font tables,
 * metrics and inked pixels. Both FontScope constructors keep the object they replace, and the
 * destructor selects it again before deleting the font, since a selected font must not be deleted.
 * Table bytes from FontTable are read with BigU16 and BigS16, which yield 0 beyond the end.
 */
#include "text_test_util.h"

#include <algorithm>
#include <cstring>

namespace gdi_test {

LOGFONTA MakeLogFont(const char* face, int height, int weight, BYTE pitchAndFamily, BYTE charset) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charset;
    lf.lfPitchAndFamily = pitchAndFamily;
    // The structure starts zeroed and the last byte is never written, so a longer name is cut but
    // stays terminated.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

FontScope::FontScope(HDC d, const char* face, int height, int weight, BYTE pitchAndFamily, BYTE charset,
                     int escapement)
    : dc(d) {
    LOGFONTA lf = MakeLogFont(face, height, weight, pitchAndFamily, charset);
    lf.lfEscapement = lf.lfOrientation = escapement;
    font = CreateFontIndirectA(&lf);
    old = SelectObject(dc, font);
}

FontScope::FontScope(HDC d, const LOGFONTA& lf) : dc(d) {
    font = CreateFontIndirectA(&lf);
    old = SelectObject(dc, font);
}

FontScope::~FontScope() {
    SelectObject(dc, old);
    DeleteObject(font);
}

std::vector<uint8_t> FontTable(HDC dc, const char* tag) {
    // GetFontData wants the first letter of the tag in the lowest byte.
    DWORD t = static_cast<DWORD>(static_cast<uint8_t>(tag[0]) | static_cast<uint8_t>(tag[1]) << 8 |
                                 static_cast<uint8_t>(tag[2]) << 16 |
                                 static_cast<DWORD>(static_cast<uint8_t>(tag[3])) << 24);
    DWORD size = GetFontData(dc, t, 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0) return {};
    std::vector<uint8_t> out(size);
    if (GetFontData(dc, t, 0, out.data(), size) != size) return {};
    return out;
}

unsigned BigU16(const std::vector<uint8_t>& t, size_t at) {
    return at + 1 < t.size() ? (t[at] << 8 | t[at + 1]) : 0;
}
int BigS16(const std::vector<uint8_t>& t, size_t at) {
    return static_cast<int16_t>(BigU16(t, at));
}

RECT InkBox(HDC dc, int w, int h, COLORREF background) {
    // Starts inside out, so the first inked pixel sets all four edges; right stays -1 when there
    // is none.
    RECT r{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (GetPixel(dc, x, y) != background) {
                r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    if (r.right < 0) return RECT{0, 0, 0, 0};
    return r;
}

TEXTMETRICA Metrics(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return tm;
}

std::string Face(HDC dc) {
    char name[LF_FACESIZE] = {};
    GetTextFaceA(dc, LF_FACESIZE, name);
    return name;
}

} // namespace gdi_test
