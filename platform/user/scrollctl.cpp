// The SCROLLBAR class: a horizontal or vertical bar as a child control (SBS_HORZ, SBS_VERT) with
// the SBM_ messages, mouse tracking shared with the window scroll bars (WM_HSCROLL / WM_VSCROLL
// to the parent with the bar's handle), and the arrow and page keys when it has the focus.
#include "controls.h"

namespace standin::user {
namespace {

struct ScrollCtlData : ControlData {
    ScrollBarState state;
    ScrollPart pressed = kScrollNone;
};

ScrollCtlData* DataOf(HWND h) {
    return ControlRecord<ScrollCtlData>(h);
}

bool Vertical(HWND h) {
    return (GetWindowLongA(h, GWL_STYLE) & SBS_VERT) != 0;
}

void Redraw(HWND h, BOOL redraw) {
    if (redraw) InvalidateRect(h, nullptr, FALSE);
}

void Paint(HWND h, ScrollCtlData* d, HDC dc) {
    RECT r;
    GetClientRect(h, &r);
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    if (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) {
        FillSolid(dc, r, GetSysColor(COLOR_3DFACE));
        if (style & SBS_SIZEGRIP) DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        return;
    }
    ScrollBarState shown = d->state;
    if (!IsWindowEnabled(h)) shown.disabled = ESB_DISABLE_BOTH;
    DrawScrollBar(dc, LayoutScrollBar(r, shown, Vertical(h)), shown, Vertical(h), POINT{0, 0}, d->pressed);
}

void Track(HWND h, POINT client) {
    POINT screen = client;
    ClientToScreen(h, &screen);
    ScrollTracking t;
    t.timerWnd = h;
    t.target = GetParent(h);
    t.msg = Vertical(h) ? WM_VSCROLL : WM_HSCROLL;
    t.lParam = reinterpret_cast<LPARAM>(h);
    t.vertical = Vertical(h);
    t.layout = [h] {
        ScrollCtlData* now = Get(h) ? DataOf(h) : nullptr;
        if (!now) return ScrollLayout{};
        RECT r;
        GetWindowRect(h, &r);
        return LayoutScrollBar(r, now->state, Vertical(h));
    };
    t.state = [h]() -> ScrollBarState* {
        ScrollCtlData* now = Get(h) ? DataOf(h) : nullptr;
        return now ? &now->state : nullptr;
    };
    t.pressed = [h](ScrollPart part) {
        ScrollCtlData* now = Get(h) ? DataOf(h) : nullptr;
        if (!now || now->pressed == part) return;
        now->pressed = part;
        InvalidateRect(h, nullptr, FALSE);
        UpdateWindow(h);
    };
    if (ScrollPartAt(t.layout(), t.vertical, screen) == kScrollThumb) SetFocus(h);
    TrackScroll(t, screen);
}

void Key(HWND h, UINT vk) {
    WORD code;
    switch (vk) {
    case VK_UP:
    case VK_LEFT:
        code = SB_LINEUP;
        break;
    case VK_DOWN:
    case VK_RIGHT:
        code = SB_LINEDOWN;
        break;
    case VK_PRIOR:
        code = SB_PAGEUP;
        break;
    case VK_NEXT:
        code = SB_PAGEDOWN;
        break;
    case VK_HOME:
        code = SB_TOP;
        break;
    case VK_END:
        code = SB_BOTTOM;
        break;
    default:
        return;
    }
    UINT msg = Vertical(h) ? WM_VSCROLL : WM_HSCROLL;
    SendMessageA(GetParent(h), msg, code, reinterpret_cast<LPARAM>(h));
    SendMessageA(GetParent(h), msg, SB_ENDSCROLL, reinterpret_cast<LPARAM>(h));
}

} // namespace

LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    ScrollCtlData* d = DataOf(h);
    if (!d) return 0;
    ScrollBarState& s = d->state;
    switch (msg) {
    case WM_CREATE:
        s.min = s.max = s.pos = 0;
        return 0;
    case SBM_SETPOS: {
        int old = s.pos;
        s.pos = ClampScrollPos(s, static_cast<int>(wParam));
        Redraw(h, static_cast<BOOL>(lParam));
        return old;
    }
    case SBM_GETPOS:
        return s.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int old = s.pos;
        SCROLLINFO si{sizeof si, SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
        ApplyScrollInfo(s, si);
        Redraw(h, msg == SBM_SETRANGEREDRAW);
        return s.pos != old ? old : 0;
    }
    case SBM_GETRANGE:
        if (wParam) *reinterpret_cast<int*>(wParam) = s.min;
        if (lParam) *reinterpret_cast<int*>(lParam) = s.max;
        return 0;
    case SBM_ENABLE_ARROWS: {
        UINT arrows = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
        if (arrows == s.disabled) return FALSE;
        s.disabled = arrows;
        Redraw(h, TRUE);
        return TRUE;
    }
    case SBM_SETSCROLLINFO:
        if (!lParam) return s.pos;
        ApplyScrollInfo(s, *reinterpret_cast<const SCROLLINFO*>(lParam));
        Redraw(h, static_cast<BOOL>(wParam));
        return s.pos;
    case SBM_GETSCROLLINFO:
        if (!lParam) return FALSE;
        ReadScrollInfo(s, *reinterpret_cast<SCROLLINFO*>(lParam));
        return TRUE;
    case WM_PAINT:
        return PaintControl(h, [&](HDC dc) { Paint(h, d, dc); });
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        Redraw(h, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        Track(h, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_KEYDOWN:
        Key(h, static_cast<UINT>(wParam));
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

void RegisterScrollBarClass() {
    RegisterSystemClass("ScrollBar", CS_DBLCLKS | CS_PARENTDC, ScrollBarProc, 0, nullptr, IDC_ARROW);
}

} // namespace standin::user
