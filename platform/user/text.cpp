// The window system's text: control, caption and menu texts through GDI's DrawText, and the
// measures that lay dialogs and menus out (dialog base units from a font's character size).
#include "wnd.h"

#include "win32/gdi_text.h"

#include <cctype>

namespace standin::user {
namespace {

HFONT Select(HDC dc, HFONT font) {
    return static_cast<HFONT>(
        SelectObject(dc, font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT))));
}

} // namespace

HFONT UiFont(bool bold) {
    static HFONT normal = CreateFontA(-11, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    static HFONT heavy = CreateFontA(-11, 0, 0, 0, 700, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    return bold ? heavy : normal;
}

// As Windows works them out: the font's character height, and the average width of the 52
// letters, rounded.
SIZE FontBaseUnits(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT old = Select(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SIZE letters{0, 0};
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32A(dc, kLetters, 52, &letters);
    SelectObject(dc, old);
    DeleteDC(dc);
    SIZE units{(letters.cx / 26 + 1) / 2, tm.tmHeight};
    if (units.cx <= 0) units.cx = 1;
    if (units.cy <= 0) units.cy = 1;
    return units;
}

SIZE TextExtent(HFONT font, const std::string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT old = Select(dc, font);
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
    if (text.empty()) {
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        s.cy = tm.tmHeight;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return s;
}

void DrawControlText(HDC hdc, const std::string& text, RECT rect, UINT format, COLORREF color) {
    if (text.empty()) return;
    COLORREF oldColor = SetTextColor(hdc, color);
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &rect, format);
    SetBkMode(hdc, oldMode);
    SetTextColor(hdc, oldColor);
}

std::string StripPrefix(const std::string& text, char* mnemonic) {
    std::string out;
    if (mnemonic) *mnemonic = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        ++i;
        if (text[i] != '&' && mnemonic && !*mnemonic)
            *mnemonic = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        out += text[i];
    }
    return out;
}

} // namespace standin::user
