// Window DCs: GetDC/GetDCEx/GetWindowDC hand out display DCs whose origin and visible region
// follow the window (kept current while they are out), from a small cache or the window's own
// DC (CS_OWNDC); scrolling windows and DCs; LockWindowUpdate.
#include "wnd.h"

#include "detail/gdi_display.h"

#include <algorithm>

namespace standin::user {
namespace {

// A DC that is handed out, with all that is needed to work out its origin and visible region again
// after the window has moved or been covered.
struct OutDC {
    HDC hdc = nullptr;
    HWND hwnd = nullptr;
    bool whole = false;
    DWORD flags = 0;
    bool hasClip = false;
    // With hasClip set, true keeps only what lies inside clip and false cuts clip out.
    bool intersect = false;
    Rgn clip; // screen coordinates
    bool cached = false;
};

std::vector<OutDC>& Out() {
    static auto* v = new std::vector<OutDC>;
    return *v;
}
std::vector<HDC>& Cache() {
    static auto* v = new std::vector<HDC>;
    return *v;
}
HWND g_locked = nullptr;

HRGN EmptyRegion() {
    static HRGN r = CreateRectRgn(0, 0, 0, 0);
    return r;
}

// Walks up the parents, so a lock on a window also covers its descendants; without a live locked
// window the answer is false.
bool InsideLocked(Window* w) {
    Window* locked = Get(g_locked);
    for (Window* a = w; locked && a; a = a->parent)
        if (a == locked) return true;
    return false;
}

void ApplyArea(const OutDC& o) {
    Window* w = Get(o.hwnd);
    if (!w) {
        // The window is gone but the DC may still be held: an empty region makes drawing on it
        // show nothing.
        SetDisplayDCArea(o.hdc, POINT{0, 0}, EmptyRegion());
        return;
    }
    bool clipChildren = (o.flags & DCX_CLIPCHILDREN) || (w->style & WS_CLIPCHILDREN);
    bool clipSiblings = (o.flags & DCX_CLIPSIBLINGS) || (w->style & WS_CLIPSIBLINGS);
    Rgn vis;
    // A child of a CS_PARENTDC class may draw anywhere in its parent's client area, though the
    // origin set below stays at the child's own corner.
    bool parentDC = !o.whole && w->cls && (w->cls->style & CS_PARENTDC) && w->IsChild();
    if (parentDC)
        vis = VisibleRegion(w->parent, true, false, (w->parent->style & WS_CLIPSIBLINGS) != 0);
    else
        vis = VisibleRegion(w, !o.whole, clipChildren, clipSiblings);
    // Drawing in a locked window is suppressed by leaving nothing visible; DCX_LOCKWINDOWUPDATE
    // asks to draw regardless.
    if (InsideLocked(w) && !(o.flags & DCX_LOCKWINDOWUPDATE)) vis.Clear();
    if (o.hasClip) {
        if (o.intersect)
            vis &= o.clip;
        else
            vis -= o.clip;
    }
    const RECT& r = o.whole ? w->rcWindow : w->rcClient;
    SetDisplayDCArea(o.hdc, POINT{r.left, r.top}, vis.Empty() ? EmptyRegion() : vis.Handle());
}

HDC GetDCHook(HWND hWnd, bool wholeWindow) {
    Window* w = Get(hWnd);
    if (!w) return nullptr;
    return DCForWindow(w, wholeWindow, nullptr, false, 0);
}

int ReleaseDCHook(HWND hWnd, HDC hdc) {
    auto& out = Out();
    auto it = std::find_if(out.begin(), out.end(), [&](const OutDC& o) { return o.hdc == hdc; });
    if (it == out.end()) return 0;
    (void)hWnd;
    // Read before the erase, which ends the record. A window's own DC does not join the cache: it
    // stays with its window for the next request.
    bool cached = it->cached;
    out.erase(it);
    ScreenChanged();
    if (cached) Cache().push_back(hdc);
    return 1;
}

} // namespace

void InstallDCHooks() {
    WindowDCHooks hooks;
    hooks.getDC = GetDCHook;
    hooks.releaseDC = ReleaseDCHook;
    SetWindowDCHooks(hooks);
}

HDC DCForWindow(Window* w, bool whole, const Rgn* clip, bool intersect, DWORD flags) {
    OutDC o;
    o.hwnd = w->hwnd;
    o.whole = whole;
    o.flags = flags;
    if (clip) {
        o.hasClip = true;
        o.intersect = intersect;
        o.clip = *clip;
    }
    // DCX_CACHE overrides the class style, and whole-window DCs come from the cache because the
    // own DC serves the client area.
    bool own = !whole && w->cls && (w->cls->style & (CS_OWNDC | CS_CLASSDC)) && !(flags & DCX_CACHE);
    if (own) {
        if (!w->ownDC) w->ownDC = CreateDisplayDC(w->hwnd);
        o.hdc = w->ownDC;
        auto& out = Out();
        // The own DC is the same handle on each request, so its older record goes; two records
        // would apply two different areas to one DC.
        out.erase(std::remove_if(out.begin(), out.end(), [&](const OutDC& x) { return x.hdc == o.hdc; }),
                  out.end());
    } else {
        o.cached = true;
        if (!Cache().empty()) {
            o.hdc = Cache().back();
            Cache().pop_back();
            ResetDCState(o.hdc);
        } else {
            o.hdc = CreateDisplayDC(w->hwnd);
        }
    }
    if (!o.hdc) return nullptr;
    ApplyArea(o);
    Out().push_back(std::move(o));
    return Out().back().hdc;
}

// Must run after a change in window position, visibility or lock, otherwise DCs that are out keep
// drawing to the old area.
void RefreshDCs() {
    for (const OutDC& o : Out())
        ApplyArea(o);
}

// Cached DCs go back for other windows to use, while the own DC is deleted. The lock is dropped
// too, so a later window with the same handle value would not start out locked.
void ForgetWindowDCs(Window* w) {
    auto& out = Out();
    for (auto it = out.begin(); it != out.end();) {
        if (it->hwnd != w->hwnd) {
            ++it;
            continue;
        }
        if (it->cached) Cache().push_back(it->hdc);
        it = out.erase(it);
    }
    if (w->ownDC) {
        DeleteDC(w->ownDC);
        w->ownDC = nullptr;
    }
    if (g_locked == w->hwnd) g_locked = nullptr;
}

namespace {

// Copies the pixels of `from` (screen coordinates) by (dx, dy) on the screen, inside `into`.
void MoveScreenBits(const RECT& from, int dx, int dy, const Rgn& into) {
    if (into.Empty() || IsRectEmpty(&from)) return;
    int w = from.right - from.left, h = from.bottom - from.top;
    HDC screen = CreateDisplayDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    // The pixels go through a memory bitmap because source and target may overlap. The screen DC
    // is limited to the target region only after this read, so the source is not clipped by it.
    BitBlt(mem, 0, 0, w, h, screen, from.left, from.top, SRCCOPY);
    SetDisplayDCArea(screen, POINT{0, 0}, into.Handle());
    BitBlt(screen, from.left + dx, from.top + dy, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    DeleteDC(screen);
}

const OutDC* FindOut(HDC hdc) {
    for (const OutDC& o : Out())
        if (o.hdc == hdc) return &o;
    return nullptr;
}

} // namespace

} // namespace standin::user

using namespace standin;
using namespace standin::user;

HDC GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags) {
    if (!hWnd) return GetDC(nullptr);
    Window* w = Get(hWnd);
    if (!w) return nullptr;
    Rgn clip;
    bool hasClip = hrgnClip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN));
    if (hasClip) clip = Rgn::FromHandle(hrgnClip);
    if (flags & DCX_INTERSECTUPDATE) {
        Rgn u = w->update;
        // The update region is kept relative to the window's corner, and clips are in screen
        // coordinates.
        u.Offset(w->rcWindow.left, w->rcWindow.top);
        clip = hasClip ? (clip & u) : u;
        hasClip = true;
        flags |= DCX_INTERSECTRGN;
    }
    HDC dc = DCForWindow(w, (flags & DCX_WINDOW) != 0, hasClip ? &clip : nullptr,
                         (flags & DCX_INTERSECTRGN) != 0, flags);
    // Only now, since the update region may have just served as the clip.
    if (flags & DCX_VALIDATE) {
        w->update.Clear();
        w->erase = false;
    }
    return dc;
}

HWND WindowFromDC(HDC hDC) {
    const OutDC* o = FindOut(hDC);
    if (o) return o->hwnd;
    // A DC with no record, such as an own DC after its release, may still be known to the display
    // layer.
    return DisplayDCWindow(hDC);
}

BOOL LockWindowUpdate(HWND hWndLock) {
    if (hWndLock) {
        // One window can be locked at a time; a handle whose window is gone does not count.
        if (g_locked && Get(g_locked)) return FALSE;
        if (!Get(hWndLock)) return FALSE;
        g_locked = hWndLock;
        RefreshDCs();
        return TRUE;
    }
    HWND was = g_locked;
    g_locked = nullptr;
    RefreshDCs();
    // Drawing was lost while the lock held, so the window, its frame and all its children are
    // repainted.
    if (Get(was))
        RedrawWindow(was, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return TRUE;
}

int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip, HRGN hrgnUpdate,
                   LPRECT prcUpdate, UINT flags) {
    Window* w = Get(hWnd);
    if (!w) return ERROR;
    RECT client{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
    RECT scroll = client, clip = client;
    if (prcScroll) IntersectRect(&scroll, prcScroll, &client);
    if (prcClip) IntersectRect(&clip, prcClip, &client);
    RECT area;
    IntersectRect(&area, &scroll, &clip);
    OffsetRect(&scroll, w->rcClient.left, w->rcClient.top);
    OffsetRect(&area, w->rcClient.left, w->rcClient.top);

    Rgn vis = VisibleRegion(w, true, (w->style & WS_CLIPCHILDREN) != 0, true);
    Rgn s(area);
    // This becomes the area where moved pixels may land: visible before, shifted, still inside the
    // scrolled area and visible there. In a client area 100 high with dy = -10, rows 0 to 100
    // shift to -10 to 90, so 0 to 90 stay valid and 90 to 100 must be repainted.
    Rgn valid = vis & Rgn(scroll);
    valid.Offset(dx, dy);
    valid &= s;
    valid &= vis;
    MoveScreenBits(scroll, dx, dy, valid);
    Rgn update = s - valid;

    // The pending update area moves with the pixels.
    Rgn pending = w->update;
    // Pending rows 50 to 60 become 40 to 50 when dy is -10; what moves out of the area is dropped,
    // and what lay outside it stays put.
    pending.Offset(w->rcWindow.left, w->rcWindow.top);
    Rgn inside = pending & s;
    if (!inside.Empty()) {
        pending -= s;
        inside.Offset(dx, dy);
        pending |= inside & s;
        pending.Offset(-w->rcWindow.left, -w->rcWindow.top);
        w->update = pending;
    }

    if (flags & SW_SCROLLCHILDREN) {
        // Handles are collected first because SetWindowPos sends messages that can reorder or
        // destroy children; each is looked up again before use.
        std::vector<HWND> kids;
        for (Window* c : w->children)
            if (!prcScroll || IntersectRect(&area, &c->rcWindow, &scroll)) kids.push_back(c->hwnd);
        for (HWND h : kids) {
            Window* c = Get(h);
            if (!c) continue;
            RECT r = c->rcWindow;
            SetWindowPos(h, nullptr, r.left - w->rcClient.left + dx, r.top - w->rcClient.top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    Rgn local = update;
    local.Offset(-w->rcClient.left, -w->rcClient.top);
    if (hrgnUpdate) {
        if (local.Empty())
            SetRectRgn(hrgnUpdate, 0, 0, 0, 0);
        else
            CombineRgn(hrgnUpdate, local.Handle(), nullptr, RGN_COPY);
    }
    if (prcUpdate) *prcUpdate = local.Box();
    if ((flags & SW_INVALIDATE) && !local.Empty())
        RedrawWindow(hWnd, nullptr, local.Handle(), RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0));
    ScreenChanged();
    if (local.Empty()) return NULLREGION;
    return local == Rgn(local.Box()) ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect, const RECT* lpClipRect) {
    // Children move along only when the whole client area scrolls.
    UINT flags = SW_INVALIDATE | SW_ERASE | (lpRect ? 0 : SW_SCROLLCHILDREN);
    return ScrollWindowEx(hWnd, XAmount, YAmount, lpRect, lpClipRect, nullptr, nullptr, flags) != ERROR;
}

// Device coordinates of the DC (MM_TEXT as the window system uses it).
BOOL ScrollDC(HDC hDC, int dx, int dy, const RECT* lprcScroll, const RECT* lprcClip, HRGN hrgnUpdate,
              LPRECT lprcUpdate) {
    if (!hDC) return FALSE;
    RECT box;
    GetClipBox(hDC, &box);
    RECT scroll = lprcScroll ? *lprcScroll : box;
    RECT clip = lprcClip ? *lprcClip : box;
    RECT area;
    IntersectRect(&area, &scroll, &clip);
    Rgn s(area);
    Rgn vis(box);
    if (const OutDC* o = FindOut(hDC)) {
        Window* w = Get(o->hwnd);
        if (w) {
            const RECT& org = o->whole ? w->rcWindow : w->rcClient;
            // The window's visible region, turned into device coordinates, replaces the clip box,
            // which is one rectangle and cannot show the parts other windows cover.
            vis = VisibleRegion(w, !o->whole, (w->style & WS_CLIPCHILDREN) != 0, true);
            vis.Offset(-org.left, -org.top);
        }
    }
    Rgn valid = vis & Rgn(scroll);
    valid.Offset(dx, dy);
    valid &= s;
    valid &= vis;
    int width = scroll.right - scroll.left, height = scroll.bottom - scroll.top;
    if (width > 0 && height > 0 && !valid.Empty()) {
        HDC mem = CreateCompatibleDC(hDC);
        HBITMAP bmp = CreateCompatibleBitmap(hDC, width, height);
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, width, height, hDC, scroll.left, scroll.top, SRCCOPY);
        SaveDC(hDC);
        // The saved state is restored after the copy, so the caller's own clip region survives;
        // RGN_AND keeps that clip in force during it.
        ExtSelectClipRgn(hDC, valid.Handle(), RGN_AND);
        BitBlt(hDC, scroll.left + dx, scroll.top + dy, width, height, mem, 0, 0, SRCCOPY);
        RestoreDC(hDC, -1);
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
    }
    // What was not filled with moved pixels is only reported to the caller; unlike ScrollWindowEx,
    // nothing is invalidated here.
    Rgn update = s - valid;
    if (hrgnUpdate) {
        if (update.Empty())
            SetRectRgn(hrgnUpdate, 0, 0, 0, 0);
        else
            CombineRgn(hrgnUpdate, update.Handle(), nullptr, RGN_COPY);
    }
    if (lprcUpdate) *lprcUpdate = update.Box();
    ScreenChanged();
    return TRUE;
}
