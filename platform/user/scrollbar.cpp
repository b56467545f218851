// A window's own scroll bars: their range, page, position and enabled arrows, drawing them in
// the non-client area, and tracking a click on them (arrows and page areas repeat while held,
// the thumb follows the mouse) into WM_HSCROLL / WM_VSCROLL.
#include "controls.h"

#include <algorithm>

namespace standin::user {

int ScrollRange(const ScrollBarState& s) {
    return std::max(0, s.max - s.min - std::max<int>(static_cast<int>(s.page) - 1, 0));
}

int ClampScrollPos(const ScrollBarState& s, int pos) {
    return std::clamp(pos, s.min, s.min + ScrollRange(s));
}

void ApplyScrollInfo(ScrollBarState& s, const SCROLLINFO& si) {
    if (si.fMask & SIF_RANGE) {
        s.min = si.nMin;
        s.max = std::max(si.nMin, si.nMax);
    }
    if (si.fMask & SIF_PAGE) s.page = std::min<UINT>(si.nPage, static_cast<UINT>(s.max - s.min + 1));
    if (si.fMask & SIF_POS) s.pos = si.nPos;
    s.pos = ClampScrollPos(s, s.pos);
}

void ReadScrollInfo(const ScrollBarState& s, SCROLLINFO& si) {
    if (si.fMask & SIF_RANGE) {
        si.nMin = s.min;
        si.nMax = s.max;
    }
    if (si.fMask & SIF_PAGE) si.nPage = s.page;
    if (si.fMask & SIF_POS) si.nPos = s.pos;
    if (si.fMask & SIF_TRACKPOS) si.nTrackPos = s.trackPos;
}

ScrollLayout LayoutScrollBar(const RECT& b, const ScrollBarState& s, bool vertical) {
    ScrollLayout l;
    l.bar = b;
    int length = vertical ? b.bottom - b.top : b.right - b.left;
    int arrow = std::min(vertical ? b.right - b.left : b.bottom - b.top, length / 2);
    if (vertical) {
        l.up = RECT{b.left, b.top, b.right, b.top + arrow};
        l.down = RECT{b.left, b.bottom - arrow, b.right, b.bottom};
        l.track0 = b.top + arrow;
        l.track1 = b.bottom - arrow;
    } else {
        l.up = RECT{b.left, b.top, b.left + arrow, b.bottom};
        l.down = RECT{b.right - arrow, b.top, b.right, b.bottom};
        l.track0 = b.left + arrow;
        l.track1 = b.right - arrow;
    }
    int track = l.track1 - l.track0;
    int range = ScrollRange(s);
    if (range <= 0 || s.disabled == ESB_DISABLE_BOTH || track < 8) return l;
    int size =
        s.page ? std::max(8, static_cast<int>(static_cast<long long>(track) * s.page / (s.max - s.min + 1)))
               : GetSystemMetrics(vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
    size = std::min(size, track);
    int at = l.track0 + static_cast<int>(static_cast<long long>(track - size) * (s.pos - s.min) / range);
    l.thumb = vertical ? RECT{b.left, at, b.right, at + size} : RECT{at, b.top, at + size, b.bottom};
    l.hasThumb = true;
    return l;
}

ScrollPart ScrollPartAt(const ScrollLayout& l, bool vertical, POINT pt) {
    if (PtInRect(&l.up, pt)) return kScrollArrowUp;
    if (PtInRect(&l.down, pt)) return kScrollArrowDown;
    if (!l.hasThumb || !PtInRect(&l.bar, pt)) return kScrollNone;
    if (PtInRect(&l.thumb, pt)) return kScrollThumb;
    int v = vertical ? pt.y : pt.x, t = vertical ? l.thumb.top : l.thumb.left;
    return v < t ? kScrollPageUp : kScrollPageDown;
}

void DrawScrollBar(HDC dc, const ScrollLayout& l, const ScrollBarState& s, bool vertical, POINT offset,
                   ScrollPart pressed) {
    auto local = [&](RECT r) {
        OffsetRect(&r, -offset.x, -offset.y);
        return r;
    };
    RECT track = vertical ? RECT{l.bar.left, l.track0, l.bar.right, l.track1}
                          : RECT{l.track0, l.bar.top, l.track1, l.bar.bottom};
    FillSolid(dc, local(track), GetSysColor(COLOR_SCROLLBAR));
    if (l.hasThumb && (pressed == kScrollPageUp || pressed == kScrollPageDown)) {
        // The page area held down shows dark, as Windows does.
        RECT page = track;
        if (vertical)
            (pressed == kScrollPageUp ? page.bottom : page.top) =
                pressed == kScrollPageUp ? l.thumb.top : l.thumb.bottom;
        else
            (pressed == kScrollPageUp ? page.right : page.left) =
                pressed == kScrollPageUp ? l.thumb.left : l.thumb.right;
        FillSolid(dc, local(page), GetSysColor(COLOR_3DDKSHADOW));
    }
    bool off = ScrollRange(s) <= 0 || s.disabled == ESB_DISABLE_BOTH;
    RECT up = local(l.up), down = local(l.down);
    DrawFrameControl(dc, &up, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) |
                         (off || (s.disabled & 1) ? DFCS_INACTIVE : 0) |
                         (pressed == kScrollArrowUp ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &down, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) |
                         (off || (s.disabled & 2) ? DFCS_INACTIVE : 0) |
                         (pressed == kScrollArrowDown ? DFCS_PUSHED : 0));
    if (l.hasThumb) {
        RECT thumb = local(l.thumb);
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
}

void TrackScroll(const ScrollTracking& t, POINT start) {
    HWND timerWnd = t.timerWnd;
    ScrollPart part = ScrollPartAt(t.layout(), t.vertical, start);
    if (part == kScrollNone) return;
    static const WORD codes[] = {0, SB_LINEUP, SB_PAGEUP, 0, SB_PAGEDOWN, SB_LINEDOWN};
    ScrollLayout first = t.layout();
    int grab = t.vertical ? start.y - first.thumb.top : start.x - first.thumb.left;
    POINT mouse = start;
    int track = t.state()->pos;
    auto alive = [&] { return Get(timerWnd) && t.state(); };
    auto step = [&]() {
        if (part == kScrollThumb || !alive()) return;
        bool over = ScrollPartAt(t.layout(), t.vertical, mouse) == part;
        if (t.pressed) t.pressed(over ? part : kScrollNone);
        if (over) SendMessageA(t.target, t.msg, codes[part], t.lParam);
    };
    step();
    SetCapture(timerWnd);
    SetTimer(timerWnd, kScrollRepeatTimer, GetDoubleClickTime() * 4 / 5, nullptr);
    bool done = false;
    while (!done && alive() && GetCapture() == timerWnd) {
        ModalStep s = ModalPump([&](MSG& m) {
            if (m.message == WM_LBUTTONUP) {
                done = true;
                return true;
            }
            if (m.message == WM_TIMER && m.hwnd == timerWnd && m.wParam == kScrollRepeatTimer) {
                SetTimer(timerWnd, kScrollRepeatTimer, 50, nullptr);
                step();
                return true;
            }
            if (m.message != WM_MOUSEMOVE) return false;
            mouse = m.pt;
            if (part != kScrollThumb || !alive()) return true;
            ScrollLayout l = t.layout();
            ScrollBarState& st = *t.state();
            int size = t.vertical ? l.thumb.bottom - l.thumb.top : l.thumb.right - l.thumb.left;
            int span = (l.track1 - l.track0) - size;
            int at = (t.vertical ? mouse.y : mouse.x) - grab - l.track0;
            int pos = span > 0
                          ? st.min + static_cast<int>(
                                         (static_cast<long long>(at) * ScrollRange(st) + span / 2) / span)
                          : st.min;
            pos = ClampScrollPos(st, pos);
            if (pos != track) {
                track = pos;
                st.trackPos = pos;
                SendMessageA(t.target, t.msg, MAKEWPARAM(SB_THUMBTRACK, pos), t.lParam);
            }
            return true;
        });
        if (s == ModalStep::Quit) break;
        if (s == ModalStep::Idle && !TrackingIdle()) break;
    }
    if (Get(timerWnd)) KillTimer(timerWnd, kScrollRepeatTimer);
    if (GetCapture() == timerWnd) ReleaseCapture();
    if (t.pressed && alive()) t.pressed(kScrollNone);
    if (!Get(t.target)) return;
    if (part == kScrollThumb) SendMessageA(t.target, t.msg, MAKEWPARAM(SB_THUMBPOSITION, track), t.lParam);
    SendMessageA(t.target, t.msg, SB_ENDSCROLL, t.lParam);
}

namespace {

ScrollBarState& Of(Window* w, bool vertical) {
    return w->scroll[vertical ? 1 : 0];
}

// As Windows does, only the bar itself is drawn again: no WM_NCPAINT, so a list that updates its
// bar for every added row does not repaint its whole frame each time.
void Redraw(Window* w, int bar) {
    if (!IsVisibleAll(w)) return;
    HDC dc = nullptr;
    for (bool vertical : {false, true}) {
        if (bar != SB_BOTH && bar != (vertical ? SB_VERT : SB_HORZ)) continue;
        RECT r = ScrollBarRect(w, vertical);
        if (IsRectEmpty(&r)) continue;
        if (!dc) dc = GetDCEx(w->hwnd, nullptr, DCX_WINDOW);
        if (dc) DrawWindowScrollBar(w, dc, vertical);
    }
    if (!dc) return;
    ReleaseDC(w->hwnd, dc);
    ScreenChanged();
}

} // namespace

void DrawWindowScrollBar(Window* w, HDC dc, bool vertical) {
    ScrollLayout l = LayoutScrollBar(ScrollBarRect(w, vertical), Of(w, vertical), vertical);
    DrawScrollBar(dc, l, Of(w, vertical), vertical, POINT{w->rcWindow.left, w->rcWindow.top}, kScrollNone);
}

LRESULT TrackScrollBar(Window* w, bool vertical, POINT start) {
    HWND hwnd = w->hwnd;
    ScrollTracking t;
    t.timerWnd = hwnd;
    t.target = hwnd;
    t.msg = vertical ? WM_VSCROLL : WM_HSCROLL;
    t.vertical = vertical;
    t.layout = [hwnd, vertical] {
        Window* now = Get(hwnd);
        return now ? LayoutScrollBar(ScrollBarRect(now, vertical), Of(now, vertical), vertical)
                   : ScrollLayout{};
    };
    t.state = [hwnd, vertical]() -> ScrollBarState* {
        Window* now = Get(hwnd);
        return now ? &Of(now, vertical) : nullptr;
    };
    TrackScroll(t, start);
    return 0;
}

} // namespace standin::user

using namespace standin;
using namespace standin::user;

namespace {

Window* BarWindow(HWND hwnd, int bar) {
    Window* w = Get(hwnd);
    return w && (bar == SB_HORZ || bar == SB_VERT) ? w : nullptr;
}

} // namespace

int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw) {
    if (!lpsi) return 0;
    if (nBar == SB_CTL)
        return static_cast<int>(
            SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(lpsi)));
    Window* w = BarWindow(hwnd, nBar);
    if (!w) return 0;
    ScrollBarState& s = w->scroll[nBar];
    ApplyScrollInfo(s, *lpsi);
    // A bar whose range is empty goes away unless told to stay disabled.
    DWORD style = nBar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    bool want = ScrollRange(s) > 0 || (lpsi->fMask & SIF_DISABLENOSCROLL) || !(lpsi->fMask & SIF_RANGE);
    if (((w->style & style) != 0) != want && (lpsi->fMask & (SIF_RANGE | SIF_PAGE)))
        ShowScrollBar(hwnd, nBar, want);
    else if (redraw)
        Redraw(w, nBar);
    return s.pos;
}

BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
    if (!lpsi) return FALSE;
    if (nBar == SB_CTL) return SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)) != 0;
    Window* w = BarWindow(hwnd, nBar);
    if (!w) return FALSE;
    ReadScrollInfo(w->scroll[nBar], *lpsi);
    return TRUE;
}

int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
    if (nBar == SB_CTL)
        return static_cast<int>(SendMessageA(hWnd, SBM_SETPOS, static_cast<WPARAM>(nPos), bRedraw));
    Window* w = BarWindow(hWnd, nBar);
    if (!w) return 0;
    int old = w->scroll[nBar].pos;
    w->scroll[nBar].pos = ClampScrollPos(w->scroll[nBar], nPos);
    if (bRedraw) Redraw(w, nBar);
    return old;
}

int GetScrollPos(HWND hWnd, int nBar) {
    if (nBar == SB_CTL) return static_cast<int>(SendMessageA(hWnd, SBM_GETPOS, 0, 0));
    Window* w = BarWindow(hWnd, nBar);
    return w ? w->scroll[nBar].pos : 0;
}

BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
    SCROLLINFO si{sizeof si, SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
    if (nBar == SB_CTL) {
        if (!IsWindow(hWnd)) return FALSE;
        SendMessageA(hWnd, bRedraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(nMinPos),
                     nMaxPos);
        return TRUE;
    }
    if (!BarWindow(hWnd, nBar)) return FALSE;
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) {
    if (!lpMinPos || !lpMaxPos) return FALSE;
    if (nBar == SB_CTL) {
        // The control's answer carries no meaning: success is having a control to ask.
        if (!IsWindow(hWnd)) return FALSE;
        SendMessageA(hWnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(lpMinPos),
                     reinterpret_cast<LPARAM>(lpMaxPos));
        return TRUE;
    }
    Window* w = BarWindow(hWnd, nBar);
    if (!w) return FALSE;
    *lpMinPos = w->scroll[nBar].min;
    *lpMaxPos = w->scroll[nBar].max;
    return TRUE;
}

BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow) {
    Window* w = Get(hWnd);
    if (!w) return FALSE;
    if (wBar == SB_CTL) return ShowWindow(hWnd, bShow ? SW_SHOW : SW_HIDE) || TRUE;
    DWORD bits = wBar == SB_HORZ ? WS_HSCROLL : wBar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL);
    DWORD style = bShow ? (w->style | bits) : (w->style & ~bits);
    if (style == w->style) return TRUE;
    w->style = style;
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows) {
    if (wSBflags == SB_CTL) return SendMessageA(hWnd, SBM_ENABLE_ARROWS, wArrows, 0) != 0;
    Window* w = Get(hWnd);
    if (!w) return FALSE;
    bool changed = false;
    for (int bar : {SB_HORZ, SB_VERT}) {
        if (wSBflags != SB_BOTH && static_cast<int>(wSBflags) != bar) continue;
        changed |= w->scroll[bar].disabled != (wArrows & 3);
        w->scroll[bar].disabled = wArrows & 3;
    }
    if (changed) Redraw(w, static_cast<int>(wSBflags));
    return changed;
}
