// The common controls' start: their classes join the window system's own when it starts (the
// library only has to be linked); notifications and drawing helpers the controls share.
#include "comctl.h"

#include "detail/user_classes.h"

namespace standin::comctl {

LRESULT SendNotify(HWND from, UINT code, NMHDR* header) {
    header->hwndFrom = from;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(from));
    header->code = code;
    HWND parent = GetParent(from);
    // Without a parent nobody is asked and the answer is 0.
    return parent ? SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
}

LRESULT SendNotify(HWND from, UINT code) {
    NMHDR h{};
    return SendNotify(from, code, &h);
}

void FillColor(HDC dc, const RECT& r, COLORREF color) {
    // Empty or inverted rectangles are skipped before a brush is made.
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

HFONT OrDialogFont(HFONT font) {
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void DrawLabel(HDC dc, HFONT font, const std::string& text, RECT r, UINT format, COLORREF color) {
    HGDIOBJ old = SelectObject(dc, OrDialogFont(font));
    COLORREF oldColor = SetTextColor(dc, color);
    // The DC belongs to the caller, so font, colour and background mode are put back after
    // drawing.
    int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColor);
    SelectObject(dc, old);
}

SIZE LabelSize(HFONT font, const std::string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, OrDialogFont(font));
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The height is the font's line height, so empty text measures 0 wide but still one line high.
    s.cy = tm.tmHeight;
    SelectObject(dc, old);
    DeleteDC(dc);
    return s;
}

void RegisterControl(const char* name, WNDPROC proc, UINT style, LPCSTR cursor) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // CS_GLOBALCLASS lets any module in the process create windows of the class.
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = kExtraBytes;
    wc.hCursor = LoadCursorA(nullptr, cursor);
    wc.lpszClassName = name;
    RegisterSystemWindowClass(wc);
}

namespace {

void RegisterAll() {
    RegisterUpDown();
    RegisterTab();
    RegisterTreeView();
    RegisterToolTip();
    RegisterToolbar();
    RegisterStatusBar();
}

// The constant exists for its initialiser, which hands RegisterAll to the registrar during static
// initialisation; the comma expression then yields true.
[[maybe_unused]] const bool kRegistered = (AddClassRegistrar(RegisterAll), true);

} // namespace
} // namespace standin::comctl

// Nothing is left to do here, since kRegistered has already arranged the registration.
void InitCommonControls() {}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    // Only the structure's size is checked; the requested set of classes makes no difference.
    return picce && picce->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
