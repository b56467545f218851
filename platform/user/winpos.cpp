// Moving, sizing, showing and stacking windows: SetWindowPos and what is built on it (MoveWindow,
// deferred positions, ShowWindow with minimise, maximise and restore, placements).
//
// Every change repaints what it uncovers: the area a window leaves goes to the update regions of
// the windows now seen there; a window that moves, appears or changes frame repaints whole.
#include "detail/raise.h"
#include "wnd.h"

#include "detail/handles.h"

#include <algorithm>

namespace standin::user {
namespace {

// Changes a window's rectangle, stacking order and visibility, and invalidates the screen areas
// affected. MoveWindow, BringWindowToTop, ShowWindow and the deferred batch all end in
// SetWindowPos, which asks the window's procedure, applies the result, repaints and then reports
// the change. Positions passed in are relative to the parent's client area, while the Window
// record holds screen rectangles. normalRect remembers the place to restore to while a window is
// minimised or maximised.
RECT RelativeToParent(Window* w, const RECT& screen) {
    RECT pc = ParentClient(w);
    return RECT{screen.left - pc.left, screen.top - pc.top, screen.right - pc.left, screen.bottom - pc.top};
}

void InvalidateWhole(Window* w) {
    RedrawWindow(w->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// The window's area after sizing without moving: the new client parts, or all of it with
// CS_HREDRAW / CS_VREDRAW.
void InvalidateAfterSize(Window* w, const RECT& oldClient) {
    int oldW = oldClient.right - oldClient.left, oldH = oldClient.bottom - oldClient.top;
    int newW = w->rcClient.right - w->rcClient.left, newH = w->rcClient.bottom - w->rcClient.top;
    UINT cs = w->cls ? w->cls->style : 0;
    // The client origin must be unchanged for the old pixels to stay usable, so a shift of it, for
    // instance from a thicker frame, also repaints everything.
    bool whole = ((cs & CS_HREDRAW) && oldW != newW) || ((cs & CS_VREDRAW) && oldH != newH) ||
                 oldClient.left != w->rcClient.left || oldClient.top != w->rcClient.top;
    if (whole) {
        InvalidateWhole(w);
        return;
    }
    w->ncPaint = true; // the frame, and only the new strips of client area
    // Growing from 100x50 to 120x60 leaves a strip 20 wide at the right and one 10 high at the
    // bottom. Shrinking leaves nothing, and only the frame is marked.
    Rgn strips(RECT{0, 0, newW, newH});
    strips -= RECT{0, 0, oldW, oldH};
    if (!strips.Empty()) RedrawWindow(w->hwnd, nullptr, strips.Handle(), RDW_INVALIDATE | RDW_ERASE);
}

void MinimisedRect(Window* w, RECT& r) {
    int cx = GetSystemMetrics(SM_CXMINIMIZED), cy = GetSystemMetrics(SM_CYMINIMIZED);
    RECT pc = ParentClient(w);
    POINT at = w->minPos;
    // (-1, -1) means that no position was set: the window then goes to the lower left of the
    // parent's client area, at y 576 for a height of 600 and a minimised height of 24.
    if (at.x == -1 && at.y == -1) at = POINT{0, (pc.bottom - pc.top) - cy};
    r = RECT{at.x, at.y, at.x + cx, at.y + cy};
}

void MaximisedRect(Window* w, RECT& r) {
    RECT pc = ParentClient(w);
    Frame f = FrameOf(w->style, w->exStyle, false);
    MINMAXINFO mmi{};
    int pw = pc.right - pc.left, ph = pc.bottom - pc.top;
    mmi.ptMaxSize = {pw + f.left + f.right, ph + f.top + f.bottom};
    // The edges hang outside the parent's client area: with edges of 4 and an area of 800x600 the
    // window is 808x608 at (-4, -4). These are only proposals, since WM_GETMINMAXINFO lets the
    // procedure change them.
    mmi.ptMaxPosition = {-f.left, -f.top};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = {pw + 2 * f.left + 4, ph + 2 * f.top + 4};
    Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    r = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
             mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
}

// The batch behind an HDWP: moves are collected here and applied by EndDeferWindowPos.
struct DeferInfo : Object {
    std::vector<WINDOWPOS> moves;
};

} // namespace
} // namespace standin::user

using namespace standin;
using namespace standin::user;

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    Window* w = Get(hWnd);
    if (!w || IsDesktop(w)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    WindowRef keep(w);
    WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
    RECT oldWin = w->rcWindow, oldClient = w->rcClient;
    RECT rel = RelativeToParent(w, oldWin);
    // Requests that change nothing are turned into their NO flags, and showing a visible window or
    // hiding a hidden one is dropped, so the procedure and the repainting below see real changes.
    if (!(wp.flags & SWP_NOMOVE) && wp.x == rel.left && wp.y == rel.top) wp.flags |= SWP_NOMOVE;
    if (!(wp.flags & SWP_NOSIZE) && wp.cx == rel.right - rel.left && wp.cy == rel.bottom - rel.top)
        wp.flags |= SWP_NOSIZE;
    if ((wp.flags & SWP_SHOWWINDOW) && w->Visible()) wp.flags &= ~SWP_SHOWWINDOW;
    if ((wp.flags & SWP_HIDEWINDOW) && !w->Visible()) wp.flags &= ~SWP_HIDEWINDOW;
    // The new rectangle is built from x, y, cx and cy without another look at these flags, so they
    // must hold the current values. ShowWindow passes zeros with both flags set; without this the
    // window would shrink to nothing at the origin.
    if (wp.flags & SWP_NOMOVE) wp.x = rel.left, wp.y = rel.top;
    if (wp.flags & SWP_NOSIZE) wp.cx = rel.right - rel.left, wp.cy = rel.bottom - rel.top;
    if (!(wp.flags & SWP_NOSENDCHANGING)) Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (w->destroyed) return FALSE;
    // Comes after WM_WINDOWPOSCHANGING because its handler may have written negative sizes.
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);

    // What the window covered and covers: a child drawn over its siblings (no WS_CLIPSIBLINGS),
    // a control inside a group box above it, leaves its pixels under them too.
    Rgn oldVis = VisibleRegion(w, false, false, false);
    RECT pc = ParentClient(w);
    RECT newWin{pc.left + wp.x, pc.top + wp.y, pc.left + wp.x + wp.cx, pc.top + wp.y + wp.cy};
    bool moved = newWin.left != oldWin.left || newWin.top != oldWin.top;
    bool sized = (newWin.right - newWin.left) != (oldWin.right - oldWin.left) ||
                 (newWin.bottom - newWin.top) != (oldWin.bottom - oldWin.top);
    bool frame = (wp.flags & SWP_FRAMECHANGED) != 0;
    if (moved || sized || frame) {
        NCCALCSIZE_PARAMS p{};
        // The first rectangle goes in as the new window rectangle and comes back as the new client
        // area; the other two give the old window and client areas.
        p.rgrc[0] = newWin;
        p.rgrc[1] = oldWin;
        p.rgrc[2] = oldClient;
        p.lppos = &wp;
        Send(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
        if (w->destroyed) return FALSE;
        RECT newClient = p.rgrc[0];
        w->rcWindow = newWin;
        int dx = newClient.left - oldClient.left, dy = newClient.top - oldClient.top;
        w->rcClient = newClient;
        // Children keep screen coordinates too, so they follow the client origin: from (104, 130)
        // to (114, 130) moves each subtree by 10. Sizing at the right or bottom edge alone leaves
        // them in place.
        for (Window* c : w->children)
            OffsetTree(c, dx, dy);
        // Not updated for a minimised or maximised window, or the place to restore to would be
        // lost. ShowWindow relies on this and sets the style bit before it calls here.
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = RelativeToParent(w, newWin);
    }
    if (!(wp.flags & SWP_NOZORDER)) LinkZOrder(w, wp.hwndInsertAfter);
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    // Taken after the geometry, stacking and visibility have changed. Its difference from oldVis
    // is the area given up, or in the other direction the area gained, for example by a window
    // raised above its siblings.
    Rgn newVis = VisibleRegion(w, false, false, false);

    if (!(wp.flags & SWP_NOREDRAW)) {
        InvalidateScreenArea(oldVis - newVis);
        if (w->Visible()) {
            if (moved || frame || (wp.flags & SWP_SHOWWINDOW))
                InvalidateWhole(w);
            else if (sized)
                InvalidateAfterSize(w, oldClient);
            else
                InvalidateScreenArea(newVis - oldVis);
        }
    }
    // Runs even with SWP_NOREDRAW, since device contexts still held must match the new geometry.
    RefreshDCs();
    if (wp.flags & SWP_HIDEWINDOW) OnWindowHidden(w);
    bool topLevel = !w->IsChild();
    if (topLevel && !(wp.flags & SWP_NOACTIVATE) && w->Visible() &&
        ((wp.flags & SWP_SHOWWINDOW) || !(wp.flags & SWP_NOZORDER)))
        Activate(w, WA_ACTIVE);
    // Activation sends messages whose handlers may destroy the window. The change has been applied
    // by then, so the answer is TRUE, unlike after the earlier checks.
    if (w->destroyed) return TRUE;
    if (!topLevel && !(wp.flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW))) Send(w, WM_CHILDACTIVATE);
    if (w->destroyed) return TRUE;
    Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW);
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, flags);
}

BOOL BringWindowToTop(HWND hWnd) {
    // SWP_NOACTIVATE is left out, so a visible top-level window is activated as well as raised.
    return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HDWP BeginDeferWindowPos(int nNumWindows) {
    if (nNumWindows < 0) return nullptr;
    auto d = std::make_unique<DeferInfo>();
    // The count only reserves room; a batch may grow beyond it.
    d->moves.reserve(static_cast<size_t>(nNumWindows));
    return HandleNew<HDWP>(std::move(d));
}

HDWP DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy,
                    UINT uFlags) {
    DeferInfo* d = HandleGet<DeferInfo>(hWinPosInfo);
    if (!d || !Get(hWnd)) return nullptr;
    for (WINDOWPOS& m : d->moves) {
        if (m.hwnd != hWnd) continue;
        // A window has one entry in a batch. A second request replaces the first entirely, flags
        // included, but keeps its place in the order.
        m = WINDOWPOS{hWnd, hWndInsertAfter, x, y, cx, cy, uFlags};
        return hWinPosInfo;
    }
    d->moves.push_back(WINDOWPOS{hWnd, hWndInsertAfter, x, y, cx, cy, uFlags});
    return hWinPosInfo;
}

BOOL EndDeferWindowPos(HDWP hWinPosInfo) {
    DeferInfo* d = HandleGet<DeferInfo>(hWinPosInfo);
    if (!d) return FALSE;
    // The moves are taken out and the handle is destroyed before any window changes, so handlers
    // run by SetWindowPos cannot alter the list being walked. A move that fails makes the result
    // FALSE but does not stop the others.
    std::vector<WINDOWPOS> moves = std::move(d->moves);
    HandleDestroy(HandleValue(hWinPosInfo));
    BOOL ok = TRUE;
    for (const WINDOWPOS& m : moves)
        if (!SetWindowPos(m.hwnd, m.hwndInsertAfter, m.x, m.y, m.cx, m.cy, m.flags)) ok = FALSE;
    return ok;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Window* w = Get(hWnd);
    if (!w || IsDesktop(w)) return FALSE;
    WindowRef keep(w);
    bool wasVisible = w->Visible();
    bool child = w->IsChild();
    UINT flags = SWP_NOSIZE | SWP_NOMOVE;
    RECT target{};
    bool place = false;
    bool show = true;
    switch (nCmdShow) {
    case SW_HIDE:
        if (!wasVisible) return FALSE;
        show = false;
        flags |= SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOACTIVATE;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        if (!(w->style & WS_MINIMIZE)) {
            // Remembers whether restoring should lead back to the maximised state. An already
            // minimised window skips this, or the answer would be overwritten with false.
            w->restoreToMaximized = (w->style & WS_MAXIMIZE) != 0;
            w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
            MinimisedRect(w, target);
            place = true;
        }
        flags |= SWP_SHOWWINDOW | SWP_FRAMECHANGED;
        // Of these commands only SW_SHOWMINIMIZED may activate the window and raise it.
        if (nCmdShow != SW_SHOWMINIMIZED) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
        break;
    case SW_SHOWMAXIMIZED:
        if (!(w->style & WS_MAXIMIZE)) {
            w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
            MaximisedRect(w, target);
            place = true;
        }
        flags |= SWP_SHOWWINDOW | SWP_FRAMECHANGED;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE:
        if (w->style & WS_MINIMIZE) {
            w->style &= ~WS_MINIMIZE;
            // A window minimised from the maximised state returns to that state first; a further
            // restore then leads to normalRect.
            if (w->restoreToMaximized) {
                w->style |= WS_MAXIMIZE;
                MaximisedRect(w, target);
            } else {
                target = w->normalRect;
            }
            place = true;
        } else if (w->style & WS_MAXIMIZE) {
            w->style &= ~WS_MAXIMIZE;
            target = w->normalRect;
            place = true;
        }
        // Without a change of state the frame stays as it is, and the window keeps its size and
        // position.
        flags |= SWP_SHOWWINDOW | (place ? SWP_FRAMECHANGED : 0);
        if (nCmdShow == SW_SHOWNOACTIVATE) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
        break;
    case SW_SHOWNA:
        flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
        break;
    case SW_SHOW:
    default:
        flags |= SWP_SHOWWINDOW;
        break;
    }
    // An MDI child is activated (WM_CHILDACTIVATE) and brought up when shown.
    if (child && !(w->exStyle & WS_EX_MDICHILD)) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    // Sent only when visibility really changes; minimising a visible window does not count.
    if (show != wasVisible) {
        Send(w, WM_SHOWWINDOW, show, 0);
        if (w->destroyed) return wasVisible;
    }
    if (place) {
        // A new rectangle was worked out above, so the flags that would make SetWindowPos ignore
        // it have to go.
        flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
        SetWindowPos(hWnd, HWND_TOP, target.left, target.top, target.right - target.left,
                     target.bottom - target.top, flags);
    } else {
        SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, flags);
    }
    return wasVisible;
}

BOOL OpenIcon(HWND hWnd) {
    // ShowWindow returns the earlier visibility, not success, so the result is forced to TRUE for
    // a minimised window.
    return IsIconic(hWnd) ? ShowWindow(hWnd, SW_RESTORE) || TRUE : FALSE;
}
BOOL CloseWindow(HWND hWnd) {
    if (!Get(hWnd)) return FALSE;
    ShowWindow(hWnd, SW_MINIMIZE);
    return TRUE;
}

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) {
    Window* w = Get(hWnd);
    if (!w || !lpwndpl) return FALSE;
    lpwndpl->length = sizeof(WINDOWPLACEMENT);
    lpwndpl->flags = w->restoreToMaximized ? WPF_RESTORETOMAXIMIZED : 0;
    // Minimised is tested before maximised, so it decides when both bits are set.
    lpwndpl->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                  : SW_SHOWNORMAL;
    lpwndpl->ptMinPosition = w->minPos;
    lpwndpl->ptMaxPosition = w->maxPos;
    lpwndpl->rcNormalPosition =
        (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : RelativeToParent(w, w->rcWindow);
    return TRUE;
}

BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* p) {
    Window* w = Get(hWnd);
    if (!w || !p || p->length != sizeof(WINDOWPLACEMENT)) return Fail(ERROR_INVALID_PARAMETER);
    // The minimised position changes only when the caller asks for it by flag; the other fields
    // are taken every time.
    if (p->flags & WPF_SETMINPOSITION) w->minPos = p->ptMinPosition;
    w->maxPos = p->ptMaxPosition;
    w->restoreToMaximized = (p->flags & WPF_RESTORETOMAXIMIZED) != 0;
    const RECT& n = p->rcNormalPosition;
    w->normalRect = n;
    // A minimised or maximised window stays where it is for now; the new normalRect takes effect
    // when it is restored, possibly by the ShowWindow call below.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
        SetWindowPos(hWnd, nullptr, n.left, n.top, n.right - n.left, n.bottom - n.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hWnd, static_cast<int>(p->showCmd));
    return TRUE;
}
