// Update regions and painting: invalidating and validating, the WM_PAINT cycle (WM_NCPAINT,
// WM_ERASEBKGND, BeginPaint/EndPaint), UpdateWindow and RedrawWindow, and the desktop's paint.
//
// Windows of one process draw straight onto the virtual screen through their visible regions,
// so the screen shows them in z-order; what a change uncovers is invalidated and repainted.
#include "wnd.h"

#include <algorithm>

namespace standin::user {
namespace {

// Adds a screen area to w's update region. Only client parts are kept in the region; a frame
// that is touched is marked for WM_NCPAINT.
void AddUpdate(Window* w, const Rgn& screen, bool erase, bool frame) {
    Rgn a = screen & Rgn(frame ? w->rcWindow : w->rcClient);
    if (a.Empty()) return;
    if (frame && !(a - Rgn(w->rcClient)).Empty()) w->ncPaint = true;
    a &= w->rcClient;
    if (a.Empty()) return;
    a.Offset(-w->rcWindow.left, -w->rcWindow.top);
    w->update |= a;
    if (erase) w->erase = true;
}

void RemoveUpdate(Window* w, const Rgn& screen) {
    if (w->update.Empty()) return;
    Rgn a = screen;
    a.Offset(-w->rcWindow.left, -w->rcWindow.top);
    w->update -= a;
    if (w->update.Empty()) w->erase = false;
}

bool ChildrenToo(Window* w, UINT flags) {
    if (flags & RDW_ALLCHILDREN) return true;
    if (flags & RDW_NOCHILDREN) return false;
    return !(w->style & WS_CLIPCHILDREN);
}

void Invalidate(Window* w, const Rgn& area, UINT flags) {
    if (!w->Visible()) return;
    AddUpdate(w, area, (flags & RDW_ERASE) != 0, (flags & RDW_FRAME) != 0);
    if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
    if (!ChildrenToo(w, flags)) return;
    for (Window* c : w->children)
        if (area.Intersects(c->rcWindow)) Invalidate(c, area, flags | RDW_FRAME);
}

void Validate(Window* w, const Rgn& area, UINT flags) {
    RemoveUpdate(w, area);
    if (flags & RDW_NOERASE) w->erase = false;
    if ((flags & RDW_NOFRAME) && area.Intersects(w->rcWindow)) w->ncPaint = false;
    if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
    if (!ChildrenToo(w, flags)) return;
    for (Window* c : w->children)
        Validate(c, area, flags);
}

// A window without WS_CLIPCHILDREN paints over the children it overlaps, also over those that
// have painted already (a view that a command redrew at once, before its frame's turn came): they
// paint that part again after it. `area` is on the screen.
void ChildrenPaintAfter(Window* w, const Rgn& area) {
    if (w->style & WS_CLIPCHILDREN) return;
    for (Window* c : w->children)
        if (c->Visible() && area.Intersects(c->rcWindow))
            Invalidate(c, area, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// The window's update area in screen coordinates (client parts only).
Rgn UpdateOnScreen(const Window* w) {
    Rgn u = w->update;
    u.Offset(w->rcWindow.left, w->rcWindow.top);
    return u;
}

Rgn AreaOf(Window* w, const RECT* rect, HRGN rgn, bool frame) {
    if (rgn) {
        Rgn a = Rgn::FromHandle(rgn);
        a.Offset(w->rcClient.left, w->rcClient.top);
        return a;
    }
    if (rect) {
        RECT r = *rect;
        OffsetRect(&r, w->rcClient.left, w->rcClient.top);
        return Rgn(r);
    }
    return Rgn(frame ? w->rcWindow : w->rcClient);
}

void SendPaint(Window* w) {
    WindowRef keep(w);
    w->paintGenerated = true;
    Send(w, WM_PAINT);
    // A procedure that never called BeginPaint would be asked again and again. Validating its
    // client area leaves a frame that is due to be painted, as RDW_VALIDATE without RDW_NOFRAME
    // does: it is painted now (a maximised frame's new caption and menu bar).
    if (!w->destroyed && w->paintGenerated) {
        PaintNonClient(w);
        if (w->destroyed) return;
        w->update.Clear();
        w->erase = w->ncPaint = w->internalPaint = false;
    }
    w->paintGenerated = false;
}

} // namespace

// The part of the area that each top-level window shows (no window above it there) goes to that
// window and, as RedrawWindow with RDW_ALLCHILDREN does, to every descendant it touches, frames
// included: overlapping siblings (a group box over its controls) are each given their part, so
// the children below a sibling repaint too. What no window shows goes to the desktop.
void InvalidateScreenArea(const Rgn& area) {
    if (area.Empty()) return;
    Window* d = Desktop();
    Rgn rest = area;
    for (HWND h : Handles(TopLevels())) {
        Window* top = Get(h);
        if (!top || !top->Visible()) continue;
        Rgn shown = VisibleRegion(top, false, false, true) & area;
        rest -= top->rcWindow;
        if (!shown.Empty()) Invalidate(top, shown, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    if (!rest.Empty()) AddUpdate(d, rest, true, true);
}

bool NeedsPaint(const Window* w) {
    return !w->update.Empty() || w->ncPaint || w->internalPaint;
}

Window* FindWindowToPaint() {
    Window* d = Desktop();
    if (NeedsPaint(d)) return d;
    Window* found = nullptr;
    std::function<bool(Window*)> walk = [&](Window* w) {
        if (!w->Visible()) return false;
        if (NeedsPaint(w)) {
            found = w;
            return true;
        }
        for (Window* c : w->children)
            if (walk(c)) return true;
        return false;
    };
    for (Window* top : TopLevels())
        if (walk(top)) break;
    return found;
}

void PaintNonClient(Window* w) {
    if (!w->ncPaint) return;
    w->ncPaint = false;
    if (!IsVisibleAll(w)) return;
    Send(w, WM_NCPAINT, 1, 0);
}

void UpdateNow(Window* w, bool children, bool eraseOnly) {
    if (!w || !w->Visible()) return;
    WindowRef keep(w);
    if (NeedsPaint(w)) {
        if (eraseOnly) {
            PaintNonClient(w);
            if (w->erase && !w->update.Empty()) {
                w->erase = false;
                Rgn u = UpdateOnScreen(w);
                ChildrenPaintAfter(w, u);
                HDC dc = DCForWindow(w, false, &u, true, 0);
                Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
                ReleaseDC(w->hwnd, dc);
            }
        } else {
            SendPaint(w);
        }
    }
    if (!children || w->destroyed) return;
    std::vector<HWND> kids;
    for (Window* c : w->children)
        kids.push_back(c->hwnd);
    for (HWND h : kids)
        UpdateNow(Get(h), true, eraseOnly);
}

LRESULT DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BACKGROUND));
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCPAINT:
    case WM_NCCALCSIZE:
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace standin::user

using namespace standin;
using namespace standin::user;

BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags) {
    Window* w = hWnd ? Get(hWnd) : Desktop();
    if (!w) return FALSE;
    WindowRef keep(w);
    if (flags & RDW_INVALIDATE) Invalidate(w, AreaOf(w, lprcUpdate, hrgnUpdate, flags & RDW_FRAME), flags);
    if (flags & RDW_VALIDATE) Validate(w, AreaOf(w, lprcUpdate, hrgnUpdate, true), flags);
    bool kids = (flags & RDW_ALLCHILDREN) || !(flags & RDW_NOCHILDREN);
    if (flags & RDW_UPDATENOW)
        UpdateNow(w, kids, false);
    else if (flags & RDW_ERASENOW)
        UpdateNow(w, kids, true);
    return TRUE;
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    if (!hWnd) { // the whole screen: every window repaints
        InvalidateScreenArea(Rgn(Desktop()->rcWindow));
        return TRUE;
    }
    return RedrawWindow(hWnd, lpRect, nullptr, RDW_INVALIDATE | (bErase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) {
    return RedrawWindow(hWnd, nullptr, hRgn, RDW_INVALIDATE | (bErase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect) {
    return RedrawWindow(hWnd, lpRect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND hWnd, HRGN hRgn) {
    return RedrawWindow(hWnd, nullptr, hRgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL UpdateWindow(HWND hWnd) {
    Window* w = Get(hWnd);
    if (!w) return FALSE;
    UpdateNow(w, true, false);
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
    Window* w = Get(hWnd);
    if (!w) return FALSE;
    RECT box{0, 0, 0, 0};
    if (!w->update.Empty()) {
        box = w->update.Box();
        OffsetRect(&box, w->rcWindow.left - w->rcClient.left, w->rcWindow.top - w->rcClient.top);
    }
    if (lpRect) *lpRect = box;
    bool any = !w->update.Empty();
    if (bErase && any) UpdateNow(w, false, true);
    return any;
}

int GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) {
    Window* w = Get(hWnd);
    if (!w || !hRgn) return ERROR;
    Rgn u = UpdateOnScreen(w);
    u.Offset(-w->rcClient.left, -w->rcClient.top);
    if (u.Empty())
        SetRectRgn(hRgn, 0, 0, 0, 0);
    else
        CombineRgn(hRgn, u.Handle(), nullptr, RGN_COPY);
    if (bErase && !u.Empty()) UpdateNow(w, false, true);
    return u.Empty() ? NULLREGION : (u == Rgn(u.Box()) ? SIMPLEREGION : COMPLEXREGION);
}

int ExcludeUpdateRgn(HDC hDC, HWND hWnd) {
    Window* w = Get(hWnd);
    if (!w || !hDC) return ERROR;
    Rgn u = UpdateOnScreen(w);
    u.Offset(-w->rcClient.left, -w->rcClient.top);
    if (!u.Empty()) ExtSelectClipRgn(hDC, u.Handle(), RGN_DIFF);
    RECT box;
    return GetClipBox(hDC, &box);
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    Window* w = Get(hWnd);
    if (!w || !lpPaint) return nullptr;
    WindowRef keep(w);
    w->paintGenerated = false;
    CaretBeforePaint(hWnd);
    PaintNonClient(w);
    if (w->destroyed) return nullptr;
    Rgn update = UpdateOnScreen(w) & Rgn(w->rcClient);
    bool erase = w->erase;
    w->update.Clear();
    w->erase = false;
    w->internalPaint = false;
    ChildrenPaintAfter(w, update);
    *lpPaint = PAINTSTRUCT{};
    HDC dc = DCForWindow(w, false, &update, true, 0);
    lpPaint->hdc = dc;
    if (!update.Empty()) {
        RECT box = update.Box();
        OffsetRect(&box, -w->rcClient.left, -w->rcClient.top);
        lpPaint->rcPaint = box;
    }
    if (erase) lpPaint->fErase = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)) == 0;
    return dc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (!lpPaint) return FALSE;
    ReleaseDC(hWnd, lpPaint->hdc);
    CaretAfterPaint(hWnd);
    ScreenChanged();
    return TRUE;
}

namespace standin::user {
void DispatchPaint(Window* w) {
    SendPaint(w);
}
} // namespace standin::user
