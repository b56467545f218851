// Measuring text: GetTextMetrics, GetTextFace, the character set and language information,
// character widths (advance and ABC) and text extents. Everything is measured in device pixels
// on the realised font and handed out in logical units of the DC; extents include the DC's
// character extra and justification, widths do not.
#include "text.h"

#include "win32/gdi.h"

#include <cmath>
#include <cstring>

using namespace standin::gdi;
using namespace standin::gdi::text;

namespace {

// Passes a null DC on as a null font, so the functions below need only test the font before they
// use dc.
std::shared_ptr<const Realized> FontFor(DCObject* dc) {
    return dc ? FontOf(dc) : nullptr;
}

// The extent of each prefix of the string, device pixels.
std::vector<int> Extents(DCObject* dc, const Realized& f, const char* s, int n) {
    // Sums in device pixels: advances of 7, 5 and 6 give 7, 12 and 18. Callers convert the sums
    // rather than the single advances, so rounding errors do not add up along the string.
    std::vector<int> advances = Advances(dc, f, s, n), out(advances.size());
    int sum = 0;
    for (size_t i = 0; i < advances.size(); ++i)
        out[i] = sum += advances[i];
    return out;
}

BOOL ExtentPoint(HDC hdc, const char* name, LPCSTR s, int n, LPSIZE size) {
    // The caller's string is counted and need not end in a zero, so a terminated copy is made for
    // Enter. It is made before the arguments are checked, hence its own test for null and negative
    // n.
    std::string text = s && n > 0 ? std::string(s, static_cast<size_t>(n)) : std::string();
    DCObject* dc = Enter(hdc, name, Str{text.c_str()}, n);
    std::shared_ptr<const Realized> f = FontFor(dc);
    // An empty string is valid, even with a null pointer: the width is then 0 and the height still
    // that of the font.
    if (!f || !size || n < 0 || (n > 0 && !s)) return FALSE;
    std::vector<int> extents = Extents(dc, *f, s, n);
    size->cx = LogicalX(dc->st, extents.empty() ? 0 : extents.back());
    size->cy = LogicalY(dc->st, f->tm.tmHeight);
    return TRUE;
}

BOOL CharWidths(HDC hdc, const char* name, UINT first, UINT last, LPINT out) {
    DCObject* dc = Enter(hdc, name, first, last);
    std::shared_ptr<const Realized> f = FontFor(dc);
    // The widths table is indexed by single-byte character, so codes above 0xFF are refused before
    // anything is written.
    if (!f || !out || first > last || last > 0xFF) return FALSE;
    // Both ends are included: 65 to 67 fills out[0] to out[2], and the caller's array must have
    // room for last - first + 1 values.
    for (UINT c = first; c <= last; ++c)
        out[c - first] = LogicalX(dc->st, f->widths[c]);
    return TRUE;
}

} // namespace

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
    DCObject* dc = Enter(hdc, "GetTextMetrics");
    std::shared_ptr<const Realized> f = FontFor(dc);
    if (!f || !tm) return FALSE;
    const DCState& st = dc->st;
    // Works on a copy because the realised font is shared and stays in device pixels. Heights are
    // converted along y and widths along x, each rounded by itself, so converted ascent and
    // descent need not add up exactly to the height.
    TEXTMETRICA m = f->tm;
    m.tmHeight = LogicalY(st, m.tmHeight);
    m.tmAscent = LogicalY(st, m.tmAscent);
    m.tmDescent = LogicalY(st, m.tmDescent);
    m.tmInternalLeading = LogicalY(st, m.tmInternalLeading);
    m.tmExternalLeading = LogicalY(st, m.tmExternalLeading);
    m.tmAveCharWidth = LogicalX(st, m.tmAveCharWidth);
    m.tmMaxCharWidth = LogicalX(st, m.tmMaxCharWidth);
    m.tmOverhang = LogicalX(st, m.tmOverhang);
    *tm = m;
    return TRUE;
}

int GetTextFaceA(HDC hdc, int c, LPSTR name) {
    DCObject* dc = Enter(hdc, "GetTextFace", c);
    std::shared_ptr<const Realized> f = FontFor(dc);
    if (!f) return 0;
    int length = static_cast<int>(f->face.size());
    // Without a buffer the answer is the size needed, terminator included.
    if (!name) return length + 1;
    if (c <= 0) return 0;
    // Leaves room for the terminator: a face of 5 letters and a buffer of 4 give 3 letters and a
    // zero, and 4 is returned.
    int n = std::min(length, c - 1);
    std::memcpy(name, f->face.data(), static_cast<size_t>(n));
    name[n] = 0;
    return n + 1;
}

int GetTextCharset(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetTextCharset");
    std::shared_ptr<const Realized> f = FontFor(dc);
    // DEFAULT_CHARSET doubles as the answer when there is no font.
    return f ? f->tm.tmCharSet : DEFAULT_CHARSET;
}

// Our fonts need no reordering, glyph classes or kerning for cp1252 text.
DWORD GetFontLanguageInfo(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetFontLanguageInfo");
    return FontFor(dc) ? 0 : 0x8000; // GCP_ERROR
}

BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT out) {
    return CharWidths(hdc, "GetCharWidth", first, last, out);
}

BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT out) {
    return CharWidths(hdc, "GetCharWidth32", first, last, out);
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT out) {
    DCObject* dc = Enter(hdc, "GetCharWidth32W", first, last);
    std::shared_ptr<const Realized> f = FontFor(dc);
    if (!f || !out || first > last || last > 0xFFFF) return FALSE;
    // Looks up a glyph for each code rather than using the widths table, which covers single-byte
    // characters. The counter is wider than 16 bits, so a range ending at 0xFFFF still terminates.
    for (UINT c = first; c <= last; ++c)
        out[c - first] = LogicalX(dc->st, GlyphAdvance(*f, UnicodeGlyph(*f, c)));
    return TRUE;
}

BOOL GetCharABCWidthsA(HDC hdc, UINT first, UINT last, LPABC out) {
    DCObject* dc = Enter(hdc, "GetCharABCWidths", first, last);
    std::shared_ptr<const Realized> f = FontFor(dc);
    if (!f || !out || first > last || last > 0xFF) return FALSE;
    for (UINT c = first; c <= last; ++c) {
        Outline o;
        // A glyph that fails to load ends the call; entries for earlier characters have been
        // written by then.
        if (!LoadOutline(*f, f->glyphs[c], false, nullptr, o, false)) return FALSE;
        // An empty outline, such as a space, keeps a and b at 0, so its whole advance ends up in
        // C.
        int width = f->widths[c], a = 0, b = 0;
        if (!o.Empty()) {
            FT_BBox box = o.ControlBox();
            // Outline coordinates are in 1/64 pixel. The left edge is rounded down and the right
            // edge up so that the box covers the whole glyph: 40 to 500 gives a = 0 and b = 8, and
            // with an advance of 9, C is 1. C turns negative when the glyph reaches past its
            // advance.
            a = static_cast<int>(std::floor(box.xMin / 64.0));
            b = static_cast<int>(std::ceil(box.xMax / 64.0)) - a;
        }
        ABC abc;
        abc.abcA = LogicalX(dc->st, a);
        abc.abcB = static_cast<UINT>(LogicalX(dc->st, b));
        abc.abcC = LogicalX(dc->st, width - a - b);
        out[c - first] = abc;
    }
    return TRUE;
}

BOOL GetTextExtentPointA(HDC hdc, LPCSTR s, int n, LPSIZE size) {
    return ExtentPoint(hdc, "GetTextExtentPoint", s, n, size);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR s, int n, LPSIZE size) {
    return ExtentPoint(hdc, "GetTextExtentPoint32", s, n, size);
}

BOOL GetTextExtentExPointA(HDC hdc, LPCSTR s, int n, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
    std::string text = s && n > 0 ? std::string(s, static_cast<size_t>(n)) : std::string();
    DCObject* dc = Enter(hdc, "GetTextExtentExPoint", Str{text.c_str()}, n, maxExtent);
    std::shared_ptr<const Realized> f = FontFor(dc);
    if (!f || !size || n < 0 || (n > 0 && !s)) return FALSE;
    std::vector<int> extents = Extents(dc, *f, s, n);
    int fitting = 0;
    for (int i = 0; i < n; ++i) {
        int logical = LogicalX(dc->st, extents[i]);
        if (dx) dx[i] = logical;
        // The test on fitting ends the run at the first character that does not fit, even if a
        // later extent were small enough again. Extents 7, 12, 18 with a limit of 13 give 2, while
        // dx still receives all three.
        if (logical <= maxExtent && fitting == i) fitting = i + 1;
    }
    if (fit) *fit = fitting;
    // The size is that of the whole string, not of the part that fits.
    size->cx = LogicalX(dc->st, extents.empty() ? 0 : extents.back());
    size->cy = LogicalY(dc->st, f->tm.tmHeight);
    return TRUE;
}
