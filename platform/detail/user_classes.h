// What other window classes of the platform (edit, list box, combo box, scroll bar, the common
// controls) need of USER: registering a system class, global to every module and never
// unregistered, and being called when the window system starts.
#pragma once

#include "win32/user.h"

namespace standin {

// A system class; 0 when the name is taken by another system class.
ATOM RegisterSystemWindowClass(const WNDCLASSEXA& wc);
// Runs `registrar` when the window system starts (at once when it has started); a registrar
// calls RegisterSystemWindowClass.
void AddClassRegistrar(void (*registrar)());

// Keys a dialog takes before the dialog manager (a property sheet's Ctrl+Tab): IsDialogMessage,
// and so the modal loop, hands every message for the dialog to `filter` first; true when taken.
void SetDialogKeyFilter(HWND dialog, bool (*filter)(HWND dialog, MSG& m));

// A control's WM_PAINT: `paint` draws between BeginPaint and EndPaint.
template <class Paint> LRESULT PaintControl(HWND h, Paint paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(dc);
    EndPaint(h, &ps);
    return 0;
}

} // namespace standin
