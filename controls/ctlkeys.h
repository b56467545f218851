#pragma once
// Keyboard of the ranged-value controls (dial, slider): the same keys step the value by the same
// amounts in both, and the dialog keys go back to the dialog.
#include "win32/win32.h"

// Tab, Return and Escape leave the control: focus and the key go to the parent, so the dialog
// moves on, closes or cancels as it would without the control. Answers whether the key was one.
inline bool CtlPassDialogKey(HWND control, WPARAM key) {
    if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return false;
    SetFocus(GetParent(control));
    SendMessageA(GetParent(control), WM_KEYDOWN, key, 0);
    return true;
}

// The value a stepping key asks for (not yet clamped), or false for any other key: Page Up/Down
// step twice, Home/End go to the ends, the arrows step once.
inline bool CtlSteppedValue(WPARAM key, int value, int step, int minimum, int maximum, int* out) {
    switch (key) {
    case VK_PRIOR:
        *out = value + 2 * step;
        return true;
    case VK_NEXT:
        *out = value - 2 * step;
        return true;
    case VK_HOME:
        *out = minimum;
        return true;
    case VK_END:
        *out = maximum;
        return true;
    case VK_LEFT:
    case VK_DOWN:
        *out = value - step;
        return true;
    case VK_UP:
    case VK_RIGHT:
        *out = value + step;
        return true;
    default:
        return false;
    }
}
