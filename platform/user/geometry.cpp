// Window geometry: the non-client frame of each style (Windows 95 metrics), visible regions,
// z-order links, hit testing, coordinate mapping and the window and client rectangles.
#include "wnd.h"

#include <algorithm>

namespace standin::user {

// The styles are tested widest frame first, so a window gets one kind of border, and the edge
// styles then add to it. With SM_CXFRAME 4 and SM_CXEDGE 2, WS_THICKFRAME plus WS_EX_CLIENTEDGE
// gives 6 on all four sides. Caption and menu heights stay in separate fields, so callers must add
// them to the top themselves.
Frame FrameOf(DWORD style, DWORD exStyle, bool menu) {
    Frame f;
    int border = 0;
    // WS_POPUP overrides WS_CHILD here, so a window with both bits still counts as able to have a
    // menu bar.
    bool child = (style & (WS_CHILD | WS_POPUP)) == WS_CHILD;
    if (style & WS_THICKFRAME)
        border = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        border = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        border = GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE) border += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE) border += GetSystemMetrics(SM_CXBORDER);
    f.left = f.top = f.right = f.bottom = border;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME combined, so both bits must be present; a plain test
    // for non-zero would give every bordered window a caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
        f.caption = GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    if (menu && !child) f.menu = GetSystemMetrics(SM_CYMENU);
    return f;
}

RECT DefaultClientRect(Window* w, const RECT& r) {
    // A minimised window gets an empty client area at its top left corner.
    if (w->style & WS_MINIMIZE) return RECT{r.left, r.top, r.left, r.top};
    Frame f = FrameOf(w->style, w->exStyle, w->menu != nullptr);
    // FrameOf counts one menu row; the real bar height replaces it. The test on f.menu keeps a
    // child's menu handle from taking up space, since FrameOf leaves the field 0 there.
    if (f.menu) f.menu = MenuBarHeight(w);
    RECT c{r.left + f.left, r.top + f.top + f.caption + f.menu, r.right - f.right, r.bottom - f.bottom};
    if (w->style & WS_VSCROLL) c.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (w->style & WS_HSCROLL) c.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // Frames and scroll bars can exceed a tiny window. For a width of 10 with borders of 4 and a
    // 16 pixel scroll bar, left is 4 and right is -10, so right is raised to 4 and the area is
    // empty instead of inverted.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    return c;
}

RECT ParentClient(const Window* w) {
    if (!w->parent) return w->rcWindow;
    return w->parent->rcClient;
}

// Window and client rectangles are held in screen coordinates, so moving a window must shift its
// whole subtree by the same amount.
void OffsetTree(Window* w, int dx, int dy) {
    if (!dx && !dy) return;
    OffsetRect(&w->rcWindow, dx, dy);
    OffsetRect(&w->rcClient, dx, dy);
    for (Window* c : w->children)
        OffsetTree(c, dx, dy);
}

// Starts from the full rectangle in screen coordinates and walks up to the root, cutting away what
// each level hides. The result is empty if IsVisibleAll rejects the window.
Rgn VisibleRegion(Window* w, bool client, bool clipChildren, bool clipSiblings) {
    if (!IsVisibleAll(w)) return Rgn();
    Rgn r(client ? w->rcClient : w->rcWindow);
    if (IsDesktop(w)) {
        if (clipChildren)
            for (Window* c : w->children)
                if (c->Visible()) r -= c->rcWindow;
        return r;
    }
    for (Window* a = w; a->parent; a = a->parent) {
        r &= a->parent->rcClient;
        // Windows that aren't children are always cut by the siblings in front of them. A child is
        // cut only if it has WS_CLIPSIBLINGS, or if it is w itself and the caller asks for it;
        // ancestors follow their own style.
        bool clips = !a->IsChild() || (a->style & WS_CLIPSIBLINGS) || (a == w && clipSiblings);
        if (!clips) continue;
        for (Window* s : a->parent->children) {
            // The children list runs front to back, so only the entries before a can cover it.
            if (s == a) break;
            if (s->Visible()) r -= s->rcWindow;
        }
    }
    if (clipChildren)
        for (Window* c : w->children)
            if (c->Visible()) r -= c->rcWindow;
    return r;
}

void LinkZOrder(Window* w, HWND after) {
    Window* p = w->parent;
    if (!p) return;
    auto& list = p->children;
    // w is removed before any position is worked out, so it can't appear twice and the iterators
    // taken below stay valid. This also means that naming w as its own predecessor finds nothing
    // and takes the fallback.
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    bool top = IsDesktop(p);
    // Topmost windows form a block at the front of the desktop's list. With T1, T2, A, B this
    // returns the position of A, so an ordinary window goes in front of A but behind T2. Under any
    // other parent it is simply the front.
    auto firstNonTopmost = [&] {
        auto it = list.begin();
        if (top)
            while (it != list.end() && ((*it)->exStyle & WS_EX_TOPMOST))
                ++it;
        return it;
    };
    // The special values are compared before Get is called because they are positions, not window
    // handles.
    if (after == HWND_TOPMOST) {
        if (top) w->exStyle |= WS_EX_TOPMOST;
        list.insert(list.begin(), w);
    } else if (after == HWND_NOTOPMOST) {
        w->exStyle &= ~WS_EX_TOPMOST;
        list.insert(firstNonTopmost(), w);
    } else if (after == HWND_TOP) {
        list.insert((w->exStyle & WS_EX_TOPMOST) ? list.begin() : firstNonTopmost(), w);
    } else if (after == HWND_BOTTOM) {
        // The bit is cleared because a topmost window at the back would break the topmost block at
        // the front of the list.
        w->exStyle &= ~WS_EX_TOPMOST;
        list.push_back(w);
    } else {
        Window* a = Get(after);
        auto it = std::find(list.begin(), list.end(), a);
        // If the given window isn't a sibling, w goes to the front of the ordinary windows.
        if (it == list.end())
            list.insert(firstNonTopmost(), w);
        else
            list.insert(it + 1, w);
    }
}

// --- non-client parts ----------------------------------------------------------------------

RECT CaptionRect(Window* w) {
    Frame f = FrameOf(w->style, w->exStyle, false);
    const RECT& r = w->rcWindow;
    if (!f.caption) return RECT{0, 0, 0, 0};
    // The bottom stops one row short of the caption height, so the buttons are centred without
    // that row; NonClientHitTest adds it back.
    return RECT{r.left + f.left, r.top + f.top, r.right - f.right, r.top + f.top + f.caption - 1};
}

RECT MenuBarRect(Window* w) {
    if (w->IsChild() || !w->menu) return RECT{0, 0, 0, 0};
    Frame f = FrameOf(w->style, w->exStyle, true);
    const RECT& r = w->rcWindow;
    int top = r.top + f.top + f.caption;
    return RECT{r.left + f.left, top, r.right - f.right, top + MenuBarHeight(w)};
}

// Caption buttons from the right: close, maximise, minimise (help instead of min/max with
// WS_EX_CONTEXTHELP); the system menu icon at the left.
RECT CaptionButtonRect(Window* w, int hit) {
    RECT cap = CaptionRect(w);
    if (IsRectEmpty(&cap) || !(w->style & WS_SYSMENU)) return RECT{0, 0, 0, 0};
    int h = cap.bottom - cap.top;
    int bw = GetSystemMetrics(SM_CXSIZE) - 2, bh = h - 4;
    int top = cap.top + 2, right = cap.right - 2;
    RECT close{right - bw, top, right, top + bh};
    if (hit == HTCLOSE) return close;
    if (hit == HTSYSMENU)
        return RECT{cap.left + 2, cap.top + (h - 16) / 2, cap.left + 18, cap.top + (h - 16) / 2 + 16};
    // Of child windows, only MDI children have the buttons.
    bool minmax = (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) &&
                  (!(w->style & WS_CHILD) || (w->exStyle & WS_EX_MDICHILD)) &&
                  !(w->exStyle & WS_EX_TOOLWINDOW);
    if (hit == HTHELP) {
        if (!(w->exStyle & WS_EX_CONTEXTHELP) || minmax) return RECT{0, 0, 0, 0};
        return RECT{close.left - 2 - bw, top, close.left - 2, top + bh};
    }
    if (!minmax) return RECT{0, 0, 0, 0};
    RECT max{close.left - 2 - bw, top, close.left - 2, top + bh};
    if (hit == HTMAXBUTTON) return max;
    if (hit == HTMINBUTTON) return RECT{max.left - bw, top, max.left, top + bh};
    return RECT{0, 0, 0, 0};
}

// The bars are measured outwards from the client rectangle, because DefaultClientRect has already
// taken their space from it.
RECT ScrollBarRect(Window* w, bool vertical) {
    const RECT& c = w->rcClient;
    if (vertical && (w->style & WS_VSCROLL))
        return RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    if (!vertical && (w->style & WS_HSCROLL))
        return RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    return RECT{0, 0, 0, 0};
}

// Tests run from the outside in, and the first match wins. pt is in screen coordinates, and
// PtInRect leaves out the right and bottom edges.
int NonClientHitTest(Window* w, POINT pt) {
    const RECT& r = w->rcWindow;
    if (!PtInRect(&r, pt)) return HTNOWHERE;
    // This must come before the client and frame tests: a minimised window acts as one caption
    // wherever it is hit.
    if (w->style & WS_MINIMIZE) return HTCAPTION;
    if (PtInRect(&w->rcClient, pt)) return HTCLIENT;
    Frame f = FrameOf(w->style, w->exStyle, false);
    if (w->style & WS_THICKFRAME) {
        // Corners reach further along the edge than the frame is thick. With a corner of 18 and a
        // frame of 4, a point 10 right of and 2 below the top left gives HTTOPLEFT, while one 30
        // right and 2 below gives HTTOP.
        int corner = GetSystemMetrics(SM_CXSIZE);
        bool left = pt.x < r.left + f.left, right = pt.x >= r.right - f.right;
        bool top = pt.y < r.top + f.top, bottom = pt.y >= r.bottom - f.bottom;
        bool nearLeft = pt.x < r.left + corner, nearRight = pt.x >= r.right - corner;
        bool nearTop = pt.y < r.top + corner, nearBottom = pt.y >= r.bottom - corner;
        if (top || bottom || left || right) {
            if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
            if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
            if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
            if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
            if (top) return HTTOP;
            if (bottom) return HTBOTTOM;
            return left ? HTLEFT : HTRIGHT;
        }
    } else if (pt.x < r.left + f.left || pt.x >= r.right - f.right || pt.y < r.top + f.top ||
               pt.y >= r.bottom - f.bottom) {
        return HTBORDER;
    }
    RECT cap = CaptionRect(w);
    cap.bottom += 1;
    if (PtInRect(&cap, pt)) {
        for (int hit : {HTSYSMENU, HTCLOSE, HTMAXBUTTON, HTMINBUTTON, HTHELP}) {
            RECT b = CaptionButtonRect(w, hit);
            if (hit == HTSYSMENU) b = RECT{cap.left, cap.top, b.right, cap.bottom};
            if (PtInRect(&b, pt)) return hit;
        }
        return HTCAPTION;
    }
    RECT menu = MenuBarRect(w);
    if (PtInRect(&menu, pt)) return HTMENU;
    RECT v = ScrollBarRect(w, true), h = ScrollBarRect(w, false);
    if (PtInRect(&v, pt)) return HTVSCROLL;
    if (PtInRect(&h, pt)) return HTHSCROLL;
    // With both bars present, neither covers the square where they meet. It takes its columns from
    // the vertical bar and its rows from the horizontal one, and acts as a size grip only if the
    // window can be resized.
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL)) {
        RECT grip{v.left, h.top, v.right, h.bottom};
        if (PtInRect(&grip, pt)) return (w->style & WS_THICKFRAME) ? HTGROWBOX : HTNOWHERE;
    }
    return HTBORDER;
}

} // namespace standin::user

using namespace standin;
using namespace standin::user;

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    Window* w = Get(hWnd);
    if (!w || !lpRect) return FALSE;
    *lpRect = w->rcWindow;
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    Window* w = Get(hWnd);
    // The client rectangle is reported relative to itself, so left and top are 0 and right and
    // bottom are the width and height.
    if (!w || !lpRect) return FALSE;
    *lpRect = RECT{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
    return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle) {
    if (!lpRect) return FALSE;
    // A style with neither WS_POPUP nor WS_CHILD is an overlapped window, which has a caption even
    // if the caller didn't ask for one.
    if (!(dwStyle & (WS_POPUP | WS_CHILD))) dwStyle |= WS_CAPTION;
    // The inverse of DefaultClientRect, except that the menu counts as one row and scroll bars are
    // left out. With a border of 4 and caption and menu of 18 each, 0, 0, 100, 100 becomes -4,
    // -40, 104, 104.
    Frame f = FrameOf(dwStyle, dwExStyle, bMenu);
    lpRect->left -= f.left;
    lpRect->top -= f.top + f.caption + f.menu;
    lpRect->right += f.right;
    lpRect->bottom += f.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
    return AdjustWindowRectEx(lpRect, dwStyle, bMenu, 0);
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    Window* w = Get(hWnd);
    if (!w || !lpPoint) return FALSE;
    lpPoint->x += w->rcClient.left;
    lpPoint->y += w->rcClient.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    Window* w = Get(hWnd);
    if (!w || !lpPoint) return FALSE;
    lpPoint->x -= w->rcClient.left;
    lpPoint->y -= w->rcClient.top;
    return TRUE;
}

// NULL stands for the screen; returns the offset (low word x, high word y).
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    POINT from{0, 0}, to{0, 0};
    if (hWndFrom) {
        Window* w = Get(hWndFrom);
        if (!w) return 0;
        from = {w->rcClient.left, w->rcClient.top};
    }
    if (hWndTo) {
        Window* w = Get(hWndTo);
        if (!w) return 0;
        to = {w->rcClient.left, w->rcClient.top};
    }
    // One offset serves all points. From a client origin of 100, 50 to one of 30, 20 the offset is
    // 70, 30, so the point 5, 5 becomes 75, 35.
    int dx = from.x - to.x, dy = from.y - to.y;
    // A null array skips the loop, and the caller still gets the offset.
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    // 0 can mean either an unknown window or two equal origins.
    return MAKELONG(static_cast<SHORT>(dx), static_cast<SHORT>(dy));
}

namespace {

// Children are tried front to back, and the first visible one under the point decides; siblings
// behind it aren't considered, even if it is disabled.
Window* DeepestAt(Window* w, POINT pt) {
    for (Window* c : w->children) {
        if (!c->Visible() || !PtInRect(&c->rcWindow, pt)) continue;
        if (!c->Enabled()) return w; // a disabled child's parent takes the point
        // On a child's frame the search ends, since its own children lie within its client area.
        if (!PtInRect(&c->rcClient, pt)) return c;
        return DeepestAt(c, pt);
    }
    return w;
}

} // namespace

HWND WindowFromPoint(POINT Point) {
    for (Window* top : TopLevels())
        if (top->Visible() && PtInRect(&top->rcWindow, Point)) return DeepestAt(top, Point)->hwnd;
    return GetDesktopWindow();
}

HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags) {
    Window* p = Get(hwnd);
    if (!p) return nullptr;
    // pt is relative to the client area, while the child rectangles are in screen coordinates.
    POINT s{pt.x + p->rcClient.left, pt.y + p->rcClient.top};
    if (!PtInRect(&p->rcWindow, s)) return nullptr;
    // Looks at direct children only, unlike DeepestAt. A skipped child lets the point through to
    // the siblings behind it, and if none match the parent itself is returned.
    for (Window* c : p->children) {
        if (!PtInRect(&c->rcWindow, s)) continue;
        if ((flags & CWP_SKIPINVISIBLE) && !c->Visible()) continue;
        if ((flags & CWP_SKIPDISABLED) && !c->Enabled()) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
        return c->hwnd;
    }
    return hwnd;
}

HWND ChildWindowFromPoint(HWND hWndParent, POINT Point) {
    // CWP_ALL sets no skip flags, so hidden and disabled children are found too.
    return ChildWindowFromPointEx(hWndParent, Point, CWP_ALL);
}

// Windows here have no shape of their own (no SetWindowRgn): ERROR, as for such a window.
int GetWindowRgn(HWND, HRGN) {
    return ERROR;
}
