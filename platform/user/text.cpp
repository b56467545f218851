// The seam between the window system and text output. Until the text layer lands, text is
// measured from the font's height (average character width and height, as the dialog base
// units give them) and not drawn; only this file changes when it lands.
#include "wnd.h"

#include <cctype>
#include <cmath>

namespace standin::user {

SIZE FontBaseUnits(HFONT font) {
    LOGFONTA lf{};
    if (!font || GetObjectA(font, sizeof lf, &lf) != sizeof lf || lf.lfHeight == 0) return SIZE{8, 16};
    int height = lf.lfHeight < 0 ? static_cast<int>(std::lround(-lf.lfHeight * 1.2)) : static_cast<int>(lf.lfHeight);
    int width = static_cast<int>(std::lround(height * 6.0 / 13.0));
    return SIZE{width > 0 ? width : 1, height > 0 ? height : 1};
}

SIZE TextExtent(HFONT font, const std::string& text) {
    SIZE u = FontBaseUnits(font);
    return SIZE{u.cx * static_cast<LONG>(text.size()), u.cy};
}

void DrawControlText(HDC, const std::string&, RECT, UINT, COLORREF) {}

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
