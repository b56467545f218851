// What the common controls share: their per-window records, WM_NOTIFY to the parent, drawing
// helpers, and the class registrations.
#pragma once

#include "detail/user_classes.h"
#include "win32/commctrl.h"
#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/standin.h"

#include <string>
#include <vector>

namespace standin::comctl {

// A control's record lives at offset 0 of its window extra bytes, from WM_NCCREATE to
// WM_NCDESTROY.
constexpr int kExtraBytes = sizeof(LONG_PTR);
template <class T> T* DataOf(HWND h) {
    return reinterpret_cast<T*>(GetWindowLongPtrA(h, 0));
}
template <class T> T* AttachData(HWND h) {
    auto* d = new T;
    SetWindowLongPtrA(h, 0, reinterpret_cast<LONG_PTR>(d));
    return d;
}
template <class T> void FreeData(HWND h) {
    delete DataOf<T>(h);
    SetWindowLongPtrA(h, 0, 0);
}

// Fills in the header (window, id, code) and sends WM_NOTIFY to the parent; its answer.
LRESULT SendNotify(HWND from, UINT code, NMHDR* header);
LRESULT SendNotify(HWND from, UINT code); // a bare NMHDR

void FillColor(HDC dc, const RECT& r, COLORREF color);
// Text in the control's font (or the system font), transparent, in `color`.
void DrawLabel(HDC dc, HFONT font, const std::string& text, RECT r, UINT format, COLORREF color);
SIZE LabelSize(HFONT font, const std::string& text);
// The font a dialog gives its controls, else the dialog font's stand-in (MS Sans Serif 8, as
// status bars and tool tips show their text).
HFONT OrDialogFont(HFONT font);

void RegisterUpDown();
void RegisterTab();
void RegisterTreeView();
void RegisterToolTip();
void RegisterToolbar();
void RegisterStatusBar();
// Registers one class with extra bytes for the control's record.
void RegisterControl(const char* name, WNDPROC proc, UINT style = CS_DBLCLKS, LPCSTR cursor = IDC_ARROW);

} // namespace standin::comctl
