#pragma once
// What the library's window-class controls share: telling the parent, repainting the parent under
// a control that hides, and the number field that the dial, slider and unit box hold as a child.
#include "win32/win32.h"

#include <cstddef>

// Sends the parent WM_COMMAND with the control's id and the code; nothing without a parent.
void CtlNotifyParent(HWND control, WORD code = 0);

// Whether the message says the control is about to disappear: WM_SHOWWINDOW hiding it, or
// WM_WINDOWPOSCHANGING with SWP_HIDEWINDOW.
bool CtlIsHiding(UINT msg, WPARAM wParam, LPARAM lParam);
// Invalidates the control's rectangle, grown by `grow`, in its parent's client area.
void CtlInvalidateInParent(HWND control, int grow, BOOL erase);

// The system edit class's own window procedure, which a subclassed field passes messages on to.
WNDPROC CtlEditClassProc();
// Subclasses the control's edit field with `proc` and gives it the dialog look and font.
void CtlAdoptEdit(HWND edit, WNDPROC proc);
// Puts the focus in the field with all its text selected.
void CtlFocusEdit(HWND edit);
// Whether the field hands the key to its control, which steps the value or leaves the dialog.
bool CtlEditForwardsKey(WPARAM key);
// Shows the number in decimal.
void CtlShowNumber(HWND edit, int value);
// How many characters the number has in decimal.
size_t CtlDecimalLength(int value);
// The sizes of the two limits' decimal text in the dialog font.
void CtlMeasureLimits(int minimum, int maximum, SIZE* minimumSize, SIZE* maximumSize);
