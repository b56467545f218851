// The program's texts in its 8-bit text type.
#include "programtext.h"

#include "syntax.h"
#include "text/xbytes.h"
#include "text/xstring.h"

// Converts between XString and the program's 8-bit text through EncodedView and AppString, giving
// an empty string where no encoded text exists.
std::string ToText(const XText& text) {
    XString copy(text);
    EncodedView view(copy, TextServices::ProgramTextType());
    return view.Text() ? std::string(view.Text()) : std::string();
}

XString FromText(const std::string& text) {
    return AppString(text.c_str());
}

std::string LoadProgramString(UINT id) {
    // Preset to empty for a missing entry; longer entries are cut to 511 characters.
    char text[512] = "";
    LoadStringA(nullptr, id, text, sizeof text);
    return text;
}
