// Window utilities: the behaviour of the library's vertical spin control (an up arrow, a grip
// strip that can be dragged, a down arrow), called by the spin window class from its message
// handlers with the control's state variables; centring windows; dialog item rectangles.
#pragma once

#include "win32/win32.h"

// Auto-repeat timer of a held arrow.
constexpr UINT_PTR kSpinTimer = 1;
// Arrows of the spin control's state.
enum SpinArrow : int { kSpinUp = 0, kSpinDown = 1 };

// The up arrow, the grip strip between the arrows and the down arrow of a client rectangle.
void SpinGetRects(const RECT* client, RECT* up, RECT* grip, RECT* down);
// A press on the grip starts a drag; on an arrow it presses it, captures the mouse and sends the
// first timer step at once.
void SpinOnButtonDown(HWND control, WPARAM unused, LPARAM point, const RECT* client, RECT* pressed,
                      BOOL* tracking, BOOL* gripDrag, BOOL* inside, int* arrow, POINT* last, UINT* delay);
// Timer 1 while an arrow is held: follows the pointer in and out of the arrow and, inside, sends
// WM_VSCROLL to the owner; the delay goes 0, 500, then 100 ms.
void SpinOnTimer(HWND control, HWND owner, UINT_PTR timer, const BOOL* tracking, int arrow,
                 const RECT* pressed, BOOL* inside, UINT* delay);
// A grip drag scrolls by whole steps of half the grip's height; otherwise the cursor is set.
void SpinOnMouseMove(HWND control, HWND owner, WPARAM unused, LPARAM point, const RECT* client,
                     const RECT* pressed, const BOOL* tracking, const BOOL* gripDrag, BOOL endAfterStep,
                     POINT* last);
// Ends tracking with SB_ENDSCROLL (a second one after a grip drag) and repaints the control.
void SpinOnButtonUp(HWND control, HWND owner, BOOL* tracking, BOOL* gripDrag);
void SpinPaint(HWND control, const RECT* client);

// Centres on the screen, no further left or up than minus the border size.
void WinCenterOnScreen(HWND window);
// Centres over the other window, kept on the screen; on the screen when the other is missing
// or minimised.
void WinCenterOver(HWND window, HWND other);
void WinCenterOnParent(HWND window);
// The item's window rectangle in the dialog's client coordinates; untouched when it is missing.
void WinGetChildRect(HWND dialog, int id, RECT* rect);
