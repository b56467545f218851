/*
 * Runs and draws a push button that keeps its mode bits in the window's extra bytes and its
 * pressed state in one variable shared by the buttons. A button counts as pressed only while it
 * also holds the mouse capture, so a press sets both, and moving in or out of the button switches
 * the variable. MoreBtnDrawFlags turns mode, enabled state and press into the flags for painting.
 */
#include "morebtn.h"

#include "ctlclass.h"
#include "ctledit.h"
#include "look3d.h"

namespace {

// Only the button holding the capture uses it.
bool g_pressed = false;

LONG ModeOf(HWND window) {
    return GetWindowLongA(window, 0);
}

bool Inside(HWND window, LPARAM point) {
    RECT client;
    GetClientRect(window, &client);
    // The casts keep the sign: with the capture held the pointer can be left of or above the
    // client area, and -3 must not turn into 65533.
    POINT p = {static_cast<SHORT>(LOWORD(point)), static_cast<SHORT>(HIWORD(point))};
    return PtInRect(&client, p) != 0;
}

void RepaintNow(HWND window) {
    InvalidateRect(window, nullptr, TRUE);
    // Paints before returning, so the new look is on screen while the caller goes on to notify the
    // parent.
    UpdateWindow(window);
}

bool PressedNow(HWND window) {
    return GetCapture() == window && g_pressed;
}

void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    UINT flags = MoreBtnDrawFlags(window);
    if (ModeOf(window) & kMoreBtnText) {
        char text[80] = "";
        GetWindowTextA(window, text, sizeof text);
        Look3dDrawTextButton(dc, &client, flags, text);
    } else {
        Look3dDrawFrame(dc, &client, flags);
    }
    if (GetFocus() == window && !PressedNow(window) && IsWindowEnabled(window)) {
        RECT focus = {client.left + 2, client.top + 2, client.right - 3, client.bottom - 3};
        DrawFocusRect(dc, &focus);
    }
    EndPaint(window, &ps);
}

} // namespace

void MoreBtnSetMode(HWND window, LONG mode) {
    SetWindowLongA(window, 0, mode);
    RepaintNow(window);
}

UINT MoreBtnDrawFlags(HWND window) {
    static const UINT kGlyphs[] = {0, 0x800, 0x200, 0x400, 0x100};
    // The mask lets 5 to 7 through, which the range test turns into no glyph. Mode 0x22 gives
    // glyph 2, and while pressed the flags are 0x200 | 0x12 = 0x212.
    LONG glyph = ModeOf(window) & kMoreBtnGlyphMask;
    UINT flags = glyph >= 1 && glyph <= 4 ? kGlyphs[glyph] : 0;
    if (!IsWindowEnabled(window)) return flags | 0x14;
    return flags | (PressedNow(window) ? 0x12 : 0x10);
}

LRESULT CALLBACK MoreBtnClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        // The window class must reserve at least four extra bytes for this.
        SetWindowLongA(hwnd, 0, kMoreBtnUp);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            CtlNotifyParent(hwnd);
            RepaintNow(hwnd);
        }
        return 0;
    case WM_LBUTTONDOWN:
        g_pressed = true;
        SetFocus(hwnd);
        SetCapture(hwnd);
        if (ModeOf(hwnd) & kMoreBtnImmediate) {
            // Drawn pressed while the parent handles the click; once the capture is gone, the
            // repaint below draws it released although g_pressed is still true.
            RepaintNow(hwnd);
            CtlNotifyParent(hwnd);
            ReleaseCapture();
        }
        RepaintNow(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == hwnd) {
            bool inside = Inside(hwnd, lParam);
            if (inside != g_pressed) {
                g_pressed = inside;
                RepaintNow(hwnd);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        if (GetCapture() == hwnd) {
            ReleaseCapture();
            if (g_pressed) {
                g_pressed = false;
                RepaintNow(hwnd);
            }
            // The parent hears last, when the button is already drawn released; a cancelled press
            // is not reported.
            if (msg == WM_LBUTTONUP && Inside(hwnd, lParam)) CtlNotifyParent(hwnd);
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}
