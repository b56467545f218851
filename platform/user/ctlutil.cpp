// Helpers of the standard controls: notifying the parent, the parent's colours, fonts and word
// characters; and the registration of every built-in control class.
#include "controls.h"

namespace standin::user {

// The notification code goes in the high word of wParam and the control's id in the low word, so
// the parent can tell both. The send is synchronous: the parent's handler has run, and may have
// destroyed the control, before this returns.
void NotifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                     reinterpret_cast<LPARAM>(control));
}

HBRUSH ControlBrush(HWND control, HDC dc, UINT msg) {
    HWND parent = GetParent(control);
    HBRUSH b = nullptr;
    if (parent)
        b = reinterpret_cast<HBRUSH>(
            SendMessageA(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    // A null answer means the parent sets no colours, so the default handling of the same message,
    // asked on the control, picks the brush.
    if (!b)
        b = reinterpret_cast<HBRUSH>(
            DefWindowProcA(control, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    return b;
}

HFONT ControlFont(HFONT own) {
    return own ? own : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

int FontHeight(HFONT font) {
    return TextExtent(font, std::string()).cy;
}

bool IsWordChar(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    // The underscore counts as a letter, so a_b is one word.
    return IsCharAlphaNumericA(ch) || c == '_';
}

void RegisterControlClasses() {
    RegisterButtonClass();
    RegisterStaticClass();
    RegisterListBoxClasses();
    RegisterComboBoxClass();
    RegisterEditClass();
    RegisterScrollBarClass();
    RegisterMdiClientClass();
}

} // namespace standin::user
