// Relations between windows (parent, owner, z-order neighbours), finding and enumerating
// windows, window states, and the rectangle helpers.
#include "wnd.h"

#include "win32/kernel.h"

#include <algorithm>
#include <strings.h>

using namespace standin;
using namespace standin::user;

namespace {

// Answers questions about the window tree and changes it in SetParent, and does plain arithmetic
// on rectangles. Each window's children are listed from the top of the z-order down, and top-level
// windows hang below the desktop, which often stands in for a null parent. Ownership is a separate
// link, held as a handle and looked up again at each use. Functions that call out while going over
// windows first collect handles, then check each one before use. The rectangle helpers touch no
// window; their right and bottom edges lie outside the rectangle.
Window* Neighbour(Window* w, int step) {
    if (!w->parent) return nullptr;
    auto& list = w->parent->children;
    auto it = std::find(list.begin(), list.end(), w);
    if (it == list.end()) return nullptr;
    if (step > 0) return ++it == list.end() ? nullptr : *it;
    return it == list.begin() ? nullptr : *--it;
}

HWND H(Window* w) {
    return w ? w->hwnd : nullptr;
}

// A null text matches any window; otherwise the whole title must be equal, case included.
bool TextMatches(Window* w, LPCSTR text) {
    return !text || w->text == text;
}

bool ClassMatches(Window* w, LPCSTR cls) {
    if (!cls) return true;
    // A class can be given as an atom in place of a name, packed into the pointer's low bits. It
    // has to be recognised first, as reading it as a string would crash.
    if (IS_INTRESOURCE(cls))
        return w->cls && w->cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(cls));
    return ClassNameIs(w, cls);
}

} // namespace

HWND GetWindow(HWND hWnd, UINT uCmd) {
    Window* w = Get(hWnd);
    if (!w) return nullptr;
    switch (uCmd) {
    case GW_CHILD:
        return w->children.empty() ? nullptr : w->children.front()->hwnd;
    case GW_HWNDNEXT:
        return H(Neighbour(w, 1));
    case GW_HWNDPREV:
        return H(Neighbour(w, -1));
    case GW_HWNDFIRST:
        // May be the window itself, when it is already at the top of its siblings.
        return w->parent && !w->parent->children.empty() ? w->parent->children.front()->hwnd : nullptr;
    case GW_HWNDLAST:
        return w->parent && !w->parent->children.empty() ? w->parent->children.back()->hwnd : nullptr;
    case GW_OWNER:
        // A child window reports no owner, even if the field is set.
        return w->IsChild() ? nullptr : w->owner;
    default:
        return nullptr;
    }
}

HWND GetNextWindow(HWND hWnd, UINT wCmd) {
    return GetWindow(hWnd, wCmd);
}

// A null handle asks about the desktop and so gives the topmost top-level window.
HWND GetTopWindow(HWND hWnd) {
    Window* w = hWnd ? Get(hWnd) : Desktop();
    return w && !w->children.empty() ? w->children.front()->hwnd : nullptr;
}

HWND GetDesktopWindow() {
    return Desktop()->hwnd;
}

HWND GetParent(HWND hWnd) {
    Window* w = Get(hWnd);
    if (!w || IsDesktop(w)) return nullptr;
    if (w->IsChild()) return w->parent->hwnd;
    // For a window that is not a child, the "parent" is its owner, and only if it is a popup. The
    // desktop is not reported here; GetAncestor with GA_PARENT does report it.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND GetAncestor(HWND hwnd, UINT gaFlags) {
    Window* w = Get(hwnd);
    if (!w || IsDesktop(w)) return nullptr;
    switch (gaFlags) {
    case GA_PARENT:
        return w->parent ? w->parent->hwnd : nullptr;
    case GA_ROOT:
        return TopLevel(w)->hwnd;
    case GA_ROOTOWNER: {
        Window* r = TopLevel(w);
        // Climbs from owner to owner until a window has none, or its owner no longer exists: a
        // dialog owned by a dialog of the main window ends at the main window.
        while (Window* o = Get(r->owner))
            r = o;
        return r->hwnd;
    }
    default:
        return nullptr;
    }
}

HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
    Window* w = Get(hWndChild);
    Window* p = hWndNewParent ? Get(hWndNewParent) : Desktop();
    if (!w || !p || IsDesktop(w)) return nullptr;
    // Walks up from the new parent. Meeting the window itself there, or at the first step, would
    // cut the branch off from the desktop and make later walks endless.
    for (Window* a = p; a; a = a->parent)
        if (a == w) return nullptr; // would make a loop
    Window* old = w->parent;
    bool visible = w->Visible();
    // Hidden while still in its old place and shown again in the new one, so both moves go through
    // ShowWindow's own handling.
    if (visible) ShowWindow(hWndChild, SW_HIDE);
    // Has to be read before w->parent changes, since it is the old parent's client area that the
    // shift is measured from.
    RECT pcOld = ParentClient(w);
    auto& list = old->children;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    w->parent = p;
    // The window becomes the topmost child of its new parent. With the same parent as before, the
    // call just raises it.
    p->children.insert(p->children.begin(), w);
    RECT pcNew = ParentClient(w);
    // Moves the window and its descendants by the distance between the two client origins, which
    // keeps its place relative to the parent: from (100, 100) to (300, 150) shifts all by 200 and
    // 50.
    OffsetTree(w, pcNew.left - pcOld.left, pcNew.top - pcOld.top);
    if (visible) ShowWindow(hWndChild, SW_SHOWNA);
    return IsDesktop(old) ? GetDesktopWindow() : old->hwnd;
}

HWND GetLastActivePopup(HWND hWnd) {
    Window* w = Get(hWnd);
    if (!w) return nullptr;
    // Takes the first visible and enabled popup owned by the window in TopLevels order, and falls
    // back to the window itself.
    for (Window* top : TopLevels())
        if (top->owner == hWnd && top->Visible() && top->Enabled()) return top->hwnd;
    return hWnd;
}

BOOL IsChild(HWND hWndParent, HWND hWnd) {
    Window* p = Get(hWndParent);
    Window* w = Get(hWnd);
    if (!p || !w) return FALSE;
    // Climbs only through windows that are children, so it stops at a top-level window and an
    // owned popup does not count. A window is not its own child.
    for (Window* a = w; a->IsChild() && a->parent; a = a->parent)
        if (a->parent == p) return TRUE;
    return FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
    Window* w = Get(hWnd);
    return w && IsVisibleAll(w);
}

BOOL IsWindowEnabled(HWND hWnd) {
    Window* w = Get(hWnd);
    return w && w->Enabled();
}

BOOL IsIconic(HWND hWnd) {
    Window* w = Get(hWnd);
    return w && (w->style & WS_MINIMIZE) != 0;
}

BOOL IsZoomed(HWND hWnd) {
    Window* w = Get(hWnd);
    return w && (w->style & WS_MAXIMIZE) != 0;
}

HWND FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow) {
    Window* p = hWndParent ? Get(hWndParent) : Desktop();
    if (!p) return nullptr;
    // Only direct children are searched, from the top down.
    std::vector<Window*> list = p->children;
    auto it = list.begin();
    if (hWndChildAfter) {
        it = std::find(list.begin(), list.end(), Get(hWndChildAfter));
        // The window to start after must be a direct child too; if it is not, nothing is found.
        // Passing the last result back in steps through all matches: after A in A, B, C the search
        // starts at B.
        if (it == list.end()) return nullptr;
        ++it;
    }
    for (; it != list.end(); ++it)
        if (ClassMatches(*it, lpszClass) && TextMatches(*it, lpszWindow)) return (*it)->hwnd;
    return nullptr;
}

HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    return FindWindowExA(nullptr, nullptr, lpClassName, lpWindowName);
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) return FALSE;
    // A window destroyed by an earlier callback is skipped. A callback that returns FALSE ends the
    // walk, and that FALSE is passed on.
    for (HWND h : Handles(TopLevels()))
        if (Get(h) && !lpEnumFunc(h, lParam)) return FALSE;
    return TRUE;
}

BOOL EnumThreadWindows(DWORD, WNDENUMPROC lpfn, LPARAM lParam) {
    return EnumWindows(lpfn, lParam);
}

// Every descendant, depth first; the callback may destroy windows.
BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    Window* p = hWndParent ? Get(hWndParent) : Desktop();
    if (!p || !lpEnumFunc) return FALSE;
    std::vector<HWND> list;
    // Lists a window before its own children: A with child A1, then B, gives A, A1, B. It is a
    // std::function so that the lambda can call itself.
    std::function<void(Window*)> walk = [&](Window* w) {
        for (Window* c : w->children) {
            list.push_back(c->hwnd);
            walk(c);
        }
    };
    walk(p);
    for (HWND h : list)
        if (Get(h) && !lpEnumFunc(h, lParam)) return FALSE;
    return TRUE;
}

BOOL ShowOwnedPopups(HWND hWnd, BOOL fShow) {
    if (!Get(hWnd)) return FALSE;
    for (HWND h : Handles(TopLevels())) {
        Window* w = Get(h);
        // Only popups owned directly by this window; those owned by its popups are left alone.
        // Ones already in the wanted state are skipped.
        if (!w || w->owner != hWnd || !(w->style & WS_POPUP)) continue;
        if (fShow && !w->Visible())
            ShowWindow(w->hwnd, SW_SHOWNOACTIVATE);
        else if (!fShow && w->Visible())
            ShowWindow(w->hwnd, SW_HIDE);
    }
    return TRUE;
}

// --- rectangles ----------------------------------------------------------------------------

BOOL SetRect(LPRECT r, int l, int t, int rr, int b) {
    if (!r) return FALSE;
    *r = RECT{l, t, rr, b};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT r) {
    return SetRect(r, 0, 0, 0, 0);
}
BOOL CopyRect(LPRECT d, const RECT* s) {
    if (!d || !s) return FALSE;
    *d = *s;
    return TRUE;
}
// Moves every edge outwards, so the width grows by twice dx. Negative values shrink, and too much
// of that turns the edges round: 10 to 20 by -6 becomes 16 to 14, which IsRectEmpty calls empty.
BOOL InflateRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
// A null pointer, no width or height, and edges the wrong way round all count as empty.
BOOL IsRectEmpty(const RECT* r) {
    return !r || r->left >= r->right || r->top >= r->bottom;
}
BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    // Worked out in a local first, so d may be the same rectangle as a or b. Rectangles that only
    // touch do not meet: 0 to 10 and 10 to 20 give 10 to 10, which is empty.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *d = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *d = r;
    return TRUE;
}
// The smallest rectangle round both, including any gap between them. An empty one is left out, or
// its coordinates would stretch the result.
BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    if (IsRectEmpty(a)) {
        *d = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
    } else if (IsRectEmpty(b)) {
        *d = *a;
    } else {
        *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                  std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(d);
}
// The part of a that b leaves, when that part is a rectangle; otherwise a itself.
BOOL SubtractRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    RECT r = *a, x;
    if (IntersectRect(&x, a, b)) {
        // The overlap runs the full height, so a piece can come off the left or right side: 0 to
        // 10 less 6 to 12 overlaps at 6 to 10 and leaves 0 to 6. An overlap in the middle would
        // leave two pieces, so nothing is cut.
        if (x.top == r.top && x.bottom == r.bottom) {
            if (x.left == r.left)
                r.left = x.right;
            else if (x.right == r.right)
                r.right = x.left;
        } else if (x.left == r.left && x.right == r.right) {
            if (x.top == r.top)
                r.top = x.bottom;
            else if (x.bottom == r.bottom)
                r.bottom = x.top;
        }
    }
    *d = r;
    // FALSE when b covers a completely: the left edge then moves onto the right one and no width
    // is left.
    return !IsRectEmpty(d);
}
// Compares the numbers only, so two empty rectangles with different edges are unequal, and a null
// pointer equals nothing.
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
// The left and top edges are inside, the right and bottom ones are not, so a point on the border
// of two adjoining rectangles belongs to just one: 0 to 10 holds 0 but not 10.
BOOL PtInRect(const RECT* r, POINT pt) {
    return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}
