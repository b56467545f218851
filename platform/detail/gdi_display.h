// What the window system needs of GDI's display DCs: a display DC draws on the virtual screen
// through an origin (the window's or client area's corner on the screen) and a visible region
// (screen coordinates) that the window system keeps current as windows move and overlap.
#pragma once

#include "win32/gdi_types.h"

#include <cstdint>

namespace standin {

// Hooks the window system installs so that GetDC/GetWindowDC/ReleaseDC of a window reach it.
// Without hooks only the screen (hWnd == NULL) has a DC.
struct WindowDCHooks {
    HDC (*getDC)(HWND hWnd, bool wholeWindow) = nullptr;
    int (*releaseDC)(HWND hWnd, HDC hdc) = nullptr;
};
void SetWindowDCHooks(const WindowDCHooks& hooks);

// A new display DC covering the whole screen; DeleteDC frees it.
HDC CreateDisplayDC(HWND owner);
// Moves a display DC: device (0,0) lands on `origin` of the screen and drawing stays inside
// `visible` (screen coordinates, copied; NULL = the whole screen). Clip regions the caller
// selected stay in device coordinates.
bool SetDisplayDCArea(HDC hdc, POINT origin, HRGN visible);
// How many drawing calls display DCs have taken so far: the screen may have changed since the
// count moved, also through a DC that is held and not yet released (a tracker's outline).
uint64_t DisplayDrawings();
// The window a display DC belongs to (NULL for the screen or another kind of DC).
HWND DisplayDCWindow(HDC hdc);
// Resets a DC to its default state (objects, colours, modes, mapping, clip, saved states), as
// a DC handed out again from a cache is.
bool ResetDCState(HDC hdc);

} // namespace standin
