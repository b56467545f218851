// X11 keysyms as Windows virtual keys and as the cp1252 characters they type.
#include "win32/standin.h"
#include "win32/standin_present.h"
#include "win32/user.h"

#include <X11/keysym.h>

namespace standin {

// Virtual keys name keys, not characters, so both symbols of a US key give one code: XK_semicolon
// and XK_colon are both VK_OEM_1. Runs of consecutive keysyms are mapped by offset, the rest by
// the switch. 0 means no key, and the presenter then drops the event.
unsigned VirtualKeyOfKeysym(unsigned long ks) {
    // Letters use their capital's code: XK_c is 'A' + 2, which is 'C'.
    if (ks >= XK_a && ks <= XK_z) return static_cast<unsigned>('A' + (ks - XK_a));
    if (ks >= XK_A && ks <= XK_Z) return static_cast<unsigned>(ks);
    if (ks >= XK_0 && ks <= XK_9) return static_cast<unsigned>(ks);
    if (ks >= XK_F1 && ks <= XK_F12) return static_cast<unsigned>(VK_F1 + (ks - XK_F1));
    // Keypad digits arrive as these keysyms while Num Lock is on; with it off the same keys send
    // XK_KP_Home and the like, which the switch maps to the navigation keys.
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<unsigned>(VK_NUMPAD0 + (ks - XK_KP_0));
    switch (ks) {
    case XK_BackSpace:
        return VK_BACK;
    case XK_Tab:
    // X reports Shift+Tab as this keysym, so without it Tab could not go backwards.
    case XK_ISO_Left_Tab:
        return VK_TAB;
    case XK_Return:
    case XK_KP_Enter:
        return VK_RETURN;
    case XK_Escape:
        return VK_ESCAPE;
    case XK_space:
        return VK_SPACE;
    case XK_Delete:
    case XK_KP_Delete:
        return VK_DELETE;
    case XK_Insert:
    case XK_KP_Insert:
        return VK_INSERT;
    case XK_Home:
    case XK_KP_Home:
        return VK_HOME;
    case XK_End:
    case XK_KP_End:
        return VK_END;
    case XK_Page_Up:
    case XK_KP_Page_Up:
        return VK_PRIOR;
    case XK_Page_Down:
    case XK_KP_Page_Down:
        return VK_NEXT;
    case XK_Left:
    case XK_KP_Left:
        return VK_LEFT;
    case XK_Up:
    case XK_KP_Up:
        return VK_UP;
    case XK_Right:
    case XK_KP_Right:
        return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down:
        return VK_DOWN;
    case XK_Shift_L:
    case XK_Shift_R:
        return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
        return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    // AltGr on many layouts.
    case XK_ISO_Level3_Shift:
        return VK_MENU;
    case XK_Caps_Lock:
        return VK_CAPITAL;
    case XK_Num_Lock:
        return VK_NUMLOCK;
    case XK_Scroll_Lock:
        return VK_SCROLL;
    case XK_Pause:
        return VK_PAUSE;
    case XK_Print:
        return VK_SNAPSHOT;
    case XK_Menu:
        return VK_APPS;
    case XK_Super_L:
        return VK_LWIN;
    case XK_Super_R:
        return VK_RWIN;
    case XK_KP_Multiply:
        return VK_MULTIPLY;
    case XK_KP_Add:
        return VK_ADD;
    case XK_KP_Subtract:
        return VK_SUBTRACT;
    case XK_KP_Decimal:
        return VK_DECIMAL;
    case XK_KP_Divide:
        return VK_DIVIDE;
    case XK_semicolon:
    case XK_colon:
        return VK_OEM_1;
    case XK_equal:
    case XK_plus:
        return VK_OEM_PLUS;
    case XK_comma:
    case XK_less:
        return VK_OEM_COMMA;
    case XK_minus:
    case XK_underscore:
        return VK_OEM_MINUS;
    case XK_period:
    case XK_greater:
        return VK_OEM_PERIOD;
    case XK_slash:
    case XK_question:
        return VK_OEM_2;
    case XK_grave:
    case XK_asciitilde:
        return VK_OEM_3;
    case XK_bracketleft:
    case XK_braceleft:
        return VK_OEM_4;
    case XK_backslash:
    case XK_bar:
        return VK_OEM_5;
    case XK_bracketright:
    case XK_braceright:
        return VK_OEM_6;
    case XK_apostrophe:
    case XK_quotedbl:
        return VK_OEM_7;
    // Shifted digits of the US layout go back to the digit's key, whose code is the ASCII digit.
    case XK_exclam:
        return '1';
    case XK_at:
        return '2';
    case XK_numbersign:
        return '3';
    case XK_dollar:
        return '4';
    case XK_percent:
        return '5';
    case XK_asciicircum:
        return '6';
    case XK_ampersand:
        return '7';
    case XK_asterisk:
        return '8';
    case XK_parenleft:
        return '9';
    case XK_parenright:
        return '0';
    default:
        break;
    }
    // Other Latin letters (é, ß...) have no key of their own on a US layout: a key code that
    // no US key uses carries them, with their character.
    if ((ks >= 0xC0 && ks <= 0xFF) || (ks & 0xFF000000u) == 0x01000000u) return 0xE5; // VK_PROCESSKEY
    // Dead accents such as XK_dead_acute end here.
    return 0;
}

// Finds the Unicode character first, then its cp1252 byte. Keys that type nothing, such as arrows
// and function keys, give 0; so do Return, Tab and BackSpace, whose keysyms lie outside these
// ranges.
char CharOfKeysym(unsigned long ks) {
    char32_t u = 0;
    // In these two ranges the keysym is the Latin-1 code, which is also the Unicode one: é is 0xE9
    // in both. Keysyms of the form 0x01000000 + code carry other Unicode characters, so 0x01000142
    // is U+0142.
    if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF))
        u = static_cast<char32_t>(ks);
    else if ((ks & 0xFF000000u) == 0x01000000u)
        u = static_cast<char32_t>(ks & 0x00FFFFFFu);
    else if (ks == XK_EuroSign)
        u = 0x20AC;
    else if (ks >= XK_KP_0 && ks <= XK_KP_9)
        u = static_cast<char32_t>('0' + (ks - XK_KP_0));
    if (!u) return 0;
    // Bytes above 0x7F are negative where char is signed; the euro sign is 0x80 in cp1252.
    return static_cast<char>(UnicodeToCp1252(u));
}

} // namespace standin
