// The arrow button: a small 3-D push button with an arrow glyph, optionally with its text beside
// a small arrow, that reports a click on release inside it or, in immediate mode, on the press.
#pragma once

#include "win32/win32.h"

// Mode bits (window word 0).
enum : LONG {
    kMoreBtnGlyphMask = 0x07, // 1 up, 2 down, 3 right, 4 left
    kMoreBtnUp = 1,
    kMoreBtnDown = 2,
    kMoreBtnRight = 3,
    kMoreBtnLeft = 4,
    kMoreBtnImmediate = 0x10,
    kMoreBtnText = 0x20,
};

void MoreBtnSetMode(HWND window, LONG mode);
// The Look3dDrawFrame flags the button paints with in its present state.
UINT MoreBtnDrawFlags(HWND window);
