/*
 * Helpers through which a control talks to its parent and looks after a child edit field.
 * CtlAdoptEdit replaces the field's window procedure without keeping the old one, so the new
 * procedure must pass messages on to what CtlEditClassProc returns.
 */
#include "ctledit.h"

#include "config.h"
#include "rdlutils.h"

#include <cstdio>

void CtlNotifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                 reinterpret_cast<LPARAM>(control));
}

bool CtlIsHiding(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SHOWWINDOW) return !wParam;
    if (msg == WM_WINDOWPOSCHANGING)
        return (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_HIDEWINDOW) != 0;
    return false;
}

void CtlInvalidateInParent(HWND control, int grow, BOOL erase) {
    RECT r;
    GetWindowRect(control, &r);
    HWND parent = GetParent(control);
    // A null source window means screen coordinates; the count of 2 converts the rectangle's two
    // corners together.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    InflateRect(&r, grow, grow);
    InvalidateRect(parent, &r, erase);
}

WNDPROC CtlEditClassProc() {
    WNDCLASSA wc = {};
    // If the class lookup fails, callers still get a procedure they can call.
    return GetClassInfoA(nullptr, "Edit", &wc) ? wc.lpfnWndProc : DefWindowProcA;
}

void CtlAdoptEdit(HWND edit, WNDPROC proc) {
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    if (ConfigGet3DLook()) DlgSubclassCtl3d(edit);
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(DlgGetFont()), 0);
}

void CtlFocusEdit(HWND edit) {
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

bool CtlEditForwardsKey(WPARAM key) {
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
        return true;
    default:
        return false;
    }
}

void CtlShowNumber(HWND edit, int value) {
    // The longest int, -2147483648, takes 11 characters and the terminator, so 16 bytes hold every
    // value.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetWindowTextA(edit, text);
}

size_t CtlDecimalLength(int value) {
    char text[16];
    // A minus sign counts too: -90 has length 3.
    return size_t(std::snprintf(text, sizeof text, "%d", value));
}

void CtlMeasureLimits(int minimum, int maximum, SIZE* minimumSize, SIZE* maximumSize) {
    char a[16], b[16];
    std::snprintf(a, sizeof a, "%d", minimum);
    std::snprintf(b, sizeof b, "%d", maximum);
    HDC dc = GetDC(nullptr);
    // Text is measured in the font selected into the DC, so the dialog font goes in first; the old
    // one must be back before the shared screen DC is released.
    HGDIOBJ old = SelectObject(dc, DlgGetFont());
    *minimumSize = {0, 0};
    *maximumSize = {0, 0};
    GetTextExtentPoint32A(dc, a, lstrlenA(a), minimumSize);
    GetTextExtentPoint32A(dc, b, lstrlenA(b), maximumSize);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
}
