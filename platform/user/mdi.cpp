// The multiple-document interface: the "MDICLIENT" window class, DefFrameProc, DefMDIChildProc,
// TranslateMDISysAccel and CreateMDIWindow.
//
// The client keeps its children in creation order; the n-th has window id idFirstChild + n and the
// same command in the Window menu, and the ids close up when one goes. The active child is the
// client's own notion (children of a window are never "active" to the system): it gets
// WM_MDIACTIVATE and WM_NCACTIVATE, and keeps the maximised state when another one takes over.
// Walks over the children go by handle and look each one up again, because every message sent
// on the way may destroy windows.
#include "menu.h"
#include "wnd.h"

#include "detail/dlgtemplate.h"

#include <algorithm>
#include <cmath>

namespace standin::user {
namespace {

// The Window menu lists the first children; "More Windows..." offers them all in a dialog.
constexpr int kWindowMenuItems = 9;
// The style a child gets when the client lacks MDIS_ALLCHILDSTYLES. CreateChild then adds
// WS_VISIBLE and takes just the minimise, maximise and scroll bar bits from the caller; with
// MDIS_ALLCHILDSTYLES the caller's style is used and this set plays no part.
constexpr UINT kChildStyles = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU |
                              WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The state of one MDI client, owned by the client window through its control member and made in
// WM_NCCREATE. It refers to windows by handle, so a handle kept here can outlive its window: look
// it up with Get before using it.
struct MdiClient : ControlData {
    HMENU windowMenu = nullptr;
    UINT idFirstChild = 0;
    std::vector<HWND> children; // creation order: children[i] has id idFirstChild + i
    HWND active = nullptr;
    // Set in ChildSized when a child reports SIZE_MAXIMIZED, and cleared there or in ChildGone.
    // The frame's caption and menu bar are derived from it, so a change here must be followed by
    // updating both.
    HWND maximized = nullptr;
    HMENU barSysMenu = nullptr; // the maximised child's system menu as shown in the frame's bar
    // The bar that was really given the extra items. It is remembered apart from the frame's
    // current menu so that RestoreFrameMenu strips the same bar that AugmentFrameMenu changed.
    HMENU augmentedBar = nullptr;
    bool windowMenuSeparator = false; // the separator before the child items is ours
    // Kept apart from the frame window's text, because that text also carries the maximised
    // child's title.
    std::string frameTitle;           // the frame's own caption
    bool frameTitleKnown = false;
    // Set while ActivateChild sends its messages. Showing, raising and focusing a child can lead
    // back into ActivateChild through the child's own messages, and the nested call then returns
    // at once.
    bool activating = false;
    bool scrollable = false; // made with WS_HSCROLL / WS_VSCROLL: bars when children reach outside
    // Set while bars are shown or children are scrolled. Both cause size and position messages
    // that call UpdateScrollBars again, and this flag stops that recursion.
    bool updatingBars = false;
    int defaultCount = 0; // children placed at the default position so far
};

// Doubles as the test for an MDI client: a null window, a window without control data or one with
// another kind of control data gives null.
MdiClient* ClientData(Window* client) {
    return client ? dynamic_cast<MdiClient*>(client->control.get()) : nullptr;
}

// The client of an MDI child, with its record.
Window* ClientOf(Window* child, MdiClient** data) {
    Window* client = child ? child->parent : nullptr;
    MdiClient* mc = ClientData(client);
    if (data) *data = mc;
    // Null when the parent is no MDI client, which sends DefMDIChildProcA to plain default
    // handling.
    return mc ? client : nullptr;
}

// The direct parent, or null for a client without one or directly on the desktop. Callers take
// null to mean that there is no caption or menu bar to keep up to date.
Window* FrameOfClient(Window* client) {
    return client && client->parent && !IsDesktop(client->parent) ? client->parent : nullptr;
}

std::string TextOf(HWND hwnd) {
    Window* w = Get(hwnd);
    return w ? w->text : std::string();
}

// --- the frame's caption and menu bar -------------------------------------------------------------

void UpdateFrameText(Window* client, MdiClient* mc) {
    Window* frame = FrameOfClient(client);
    if (!frame) return;
    // The caption is read from the window just once. Later its text may already hold a child's
    // title, and reading it again would give "App - [Doc] - [Doc]". From then on DefFrameProcA
    // updates frameTitle on WM_SETTEXT.
    if (!mc->frameTitleKnown) {
        mc->frameTitle = frame->text;
        mc->frameTitleKnown = true;
    }
    std::string text = mc->frameTitle;
    if (Get(mc->maximized)) {
        std::string child = TextOf(mc->maximized);
        if (!child.empty()) text += " - [" + child + "]";
    }
    // Goes straight to the default procedure. Sent to the frame as a normal message, the composed
    // text could reach DefFrameProcA, be stored as the frame's own caption and lead back here.
    DefWindowProcA(frame->hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// A copy of the child's system menu: its commands reach the frame as WM_COMMAND, which
// DefFrameProc hands to the maximised child as WM_SYSCOMMAND.
HMENU CopySystemMenu(Window* child) {
    Menu* sys = MenuFrom(SystemMenuOf(child));
    HMENU copy = CreatePopupMenu();
    Menu* m = MenuFrom(copy);
    if (!sys || !m) return copy;
    for (const MenuItem& it : sys->items) {
        MenuItem c = it;
        // The copy must not share submenus with the original: destroying a menu destroys its
        // submenus too, and RestoreFrameMenu destroys this copy. Without its submenu the item can
        // no longer be a popup, so MF_POPUP goes as well.
        c.sub = nullptr;
        c.flags &= ~(MF_POPUP | MF_HILITE);
        m->items.push_back(c);
    }
    return copy;
}

// Undoes AugmentFrameMenu. The items are found by what they are and not by position, since the
// program may have added or removed others meanwhile. Calling it with nothing to undo does no
// harm, as both handles are then null.
void RestoreFrameMenu(MdiClient* mc) {
    Menu* bar = MenuFrom(mc->augmentedBar);
    if (bar) {
        auto& items = bar->items;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const MenuItem& it) {
                                       // A null submenu must not match a null barSysMenu, or each
                                       // plain item of the bar would be removed. The buttons are
                                       // known by their special bitmaps together with a system
                                       // command id, which leaves the program's own bitmap items
                                       // alone.
                                       return (it.sub && it.sub == mc->barSysMenu) ||
                                              (!it.sub && (it.flags & MF_BITMAP) && it.id >= SC_SIZE &&
                                               (it.bitmap == HBMMENU_MBAR_RESTORE ||
                                                it.bitmap == HBMMENU_MBAR_MINIMIZE ||
                                                it.bitmap == HBMMENU_MBAR_CLOSE));
                                   }),
                    items.end());
    }
    // After the erase, so that the bar no longer refers to the popup when it is destroyed.
    if (mc->barSysMenu) DestroyMenu(mc->barSysMenu);
    mc->barSysMenu = nullptr;
    mc->augmentedBar = nullptr;
}

// Puts the maximised child's system menu at the left of the frame's bar and its three buttons at
// the right. It strips an earlier set first, so repeated calls never double the items. A frame
// without a menu gets nothing.
void AugmentFrameMenu(Window* client, MdiClient* mc) {
    RestoreFrameMenu(mc);
    Window* frame = FrameOfClient(client);
    Window* child = Get(mc->maximized);
    if (!frame || !child || !MenuFrom(frame->menu)) return;
    HMENU bar = frame->menu;
    mc->barSysMenu = CopySystemMenu(child);
    mc->augmentedBar = bar;
    InsertMenuA(bar, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, reinterpret_cast<UINT_PTR>(mc->barSysMenu),
                reinterpret_cast<LPCSTR>(HBMMENU_SYSTEM));
    // The insertion at position 0 made the popup the first item; its data records which child it
    // stands for.
    MenuFrom(bar)->items[0].data = static_cast<ULONG_PTR>(HandleValue(child->hwnd));
    // The buttons sit at the right end of the bar.
    AppendMenuA(bar, MF_BITMAP | MF_HELP, SC_MINIMIZE, reinterpret_cast<LPCSTR>(HBMMENU_MBAR_MINIMIZE));
    // Needs no MF_HELP of its own: right-aligning the minimise button takes the items after it
    // along.
    AppendMenuA(bar, MF_BITMAP, SC_RESTORE, reinterpret_cast<LPCSTR>(HBMMENU_MBAR_RESTORE));
    AppendMenuA(bar, MF_BITMAP, SC_CLOSE, reinterpret_cast<LPCSTR>(HBMMENU_MBAR_CLOSE));
}

void RedrawFrameBar(Window* client) {
    if (Window* frame = FrameOfClient(client)) DrawMenuBar(frame->hwnd);
}

// --- the Window menu -------------------------------------------------------------------------------

void RemoveWindowMenuItems(MdiClient* mc) {
    Menu* m = MenuFrom(mc->windowMenu);
    if (!m) return;
    auto& items = m->items;
    // One past the last id to remove. With idFirstChild 100 the children have 100 to 108 and "More
    // Windows..." has 109, so last is 110.
    UINT last = mc->idFirstChild + kWindowMenuItems + 1; // the children and "More Windows..."
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const MenuItem& it) {
                                   // Submenus and separators are spared whatever their id, because
                                   // their id is no command.
                                   return !it.sub && !it.Separator() && it.id >= mc->idFirstChild &&
                                          it.id < last;
                               }),
                items.end());
    // With the child items gone, our separator is the last entry. It is removed only if it is
    // still there and was added by RefreshWindowMenu, so a separator the program put at the end
    // stays.
    if (mc->windowMenuSeparator && !items.empty() && items.back().Separator()) items.pop_back();
    mc->windowMenuSeparator = false;
}

// Rebuilds the child part of the menu from nothing, so it can be called after any change to the
// list, a title or the active child. A null or dead menu and an empty child list are fine.
void RefreshWindowMenu(MdiClient* mc) {
    RemoveWindowMenuItems(mc);
    Menu* m = MenuFrom(mc->windowMenu);
    if (!m || mc->children.empty()) return;
    // An otherwise empty menu gets no separator, since it would stand at the top with nothing to
    // divide.
    if (!m->items.empty()) {
        AppendMenuA(mc->windowMenu, MF_SEPARATOR, 0, nullptr);
        mc->windowMenuSeparator = true;
    }
    int shown = std::min<int>(static_cast<int>(mc->children.size()), kWindowMenuItems);
    for (int i = 0; i < shown; ++i) {
        HWND child = mc->children[static_cast<size_t>(i)];
        // With idFirstChild 100 the third child appears as "&3 Title" with command 102, so the
        // digit is its access key and the command leads back to children[2].
        std::string text = "&" + std::to_string(i + 1) + " " + TextOf(child);
        UINT flags = MF_STRING | (child == mc->active ? MF_CHECKED : 0);
        AppendMenuA(mc->windowMenu, flags, mc->idFirstChild + static_cast<UINT>(i), text.c_str());
    }
    // This id equals the window id of the tenth child. DefFrameProcA therefore reads idFirstChild
    // + 9 as a request for the dialog and never as that child.
    if (static_cast<int>(mc->children.size()) > kWindowMenuItems)
        AppendMenuA(mc->windowMenu, MF_STRING, mc->idFirstChild + kWindowMenuItems, "&More Windows...");
}

// The "Select Window" dialog of "More Windows...": every child by title, the active one
// selected; OK or a double click chooses. The choice, or null.
HWND ChooseWindow(HWND frame, MdiClient* mc) {
    // The dialog runs its own message loop, in which children can come and go. The chosen row is
    // an index into this copy, so it still means the window the user saw.
    const std::vector<HWND> children = mc->children; // as offered, whatever closes meanwhile
    ListPick more;
    for (size_t i = 0; i < children.size(); ++i) {
        more.items.push_back(TextOf(children[i]));
        if (children[i] == mc->active) more.selected = static_cast<int>(i);
    }
    DialogTemplateWriter t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, "Select Window", 0, 0, 160,
                           110);
    t.Item("Static", "Select &window:", static_cast<WORD>(-1), SS_LEFT, 6, 6, 148, 8);
    // Without LBS_SORT the rows keep the order in which they are added, which makes a row number
    // usable as an index into children.
    t.Item("ListBox", "", kListPickList, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 6, 16, 148, 70);
    t.Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 48, 90, 50, 14);
    t.Item("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 104, 90, 50, 14);
    if (DialogBoxIndirectParamA(nullptr, t.Get(), frame, ListPickProc, reinterpret_cast<LPARAM>(&more)) !=
            IDOK ||
        more.chosen < 0)
        return nullptr;
    // The window may have been closed while the dialog was up. The caller passes the handle to
    // WM_MDIACTIVATE, which looks it up before acting.
    return children[static_cast<size_t>(more.chosen)];
}

RECT ClientArea(Window* client) {
    RECT r;
    GetClientRect(client->hwnd, &r);
    return r;
}

// --- scrolling over children that reach outside the client ----------------------------------------

// The client area and every child's rectangle, in client coordinates.
RECT ChildrenExtent(Window* client, MdiClient* mc, RECT& area) {
    area = ClientArea(client);
    // Starting from the client area means the result is never smaller than it, so an edge lies
    // outside just when some child reaches past it.
    RECT all = area;
    // A maximised child reaches past the client on purpose, with its frame and caption, and hides
    // the others: no bars are wanted then.
    if (Get(mc->maximized)) return all;
    for (Window* c : client->children) {
        // Hidden children, those being destroyed and windows in the client that are not in the MDI
        // list do not count.
        if (c->destroying || !c->Visible() ||
            std::find(mc->children.begin(), mc->children.end(), c->hwnd) == mc->children.end())
            continue;
        RECT r = c->rcWindow;
        // rcWindow is in screen coordinates; both corners are mapped at once.
        MapWindowPoints(nullptr, client->hwnd, reinterpret_cast<POINT*>(&r), 2);
        UnionRect(&all, &all, &r);
    }
    return all;
}

// Shows a bar where the children reach past the client's edges; its range is their extent and
// its position where the client's edge lies in it.
void UpdateScrollBars(Window* client, MdiClient* mc) {
    // Clients made without scroll bar styles never get bars, and a call that comes from showing a
    // bar or scrolling is dropped.
    if (!mc->scrollable || mc->updatingBars) return;
    mc->updatingBars = true;
    HWND h = client->hwnd;
    // Showing one bar narrows the client and may call for the other: twice settles it.
    for (int pass = 0; pass < 2 && Get(h); ++pass) {
        RECT area;
        RECT all = ChildrenExtent(client, mc, area);
        struct Bar {
            int bar;
            LONG lo, hi, areaLo, areaHi;
        } bars[] = {{SB_HORZ, all.left, all.right, area.left, area.right},
                    {SB_VERT, all.top, all.bottom, area.top, area.bottom}};
        for (const Bar& b : bars) {
            bool needed = b.lo < b.areaLo || b.hi > b.areaHi;
            if (needed) {
                // A client 400 wide with a child from -50 to 300 has an extent of -50 to 400. That
                // gives a maximum of 449, a page of 400 and a position of 50, which is the far
                // end: the view can move 50 to the left.
                SCROLLINFO si{sizeof si,
                              SIF_ALL,
                              0,
                              static_cast<int>(b.hi - b.lo - 1),
                              static_cast<UINT>(b.areaHi - b.areaLo),
                              static_cast<int>(b.areaLo - b.lo),
                              0};
                SetScrollInfo(h, b.bar, &si, TRUE);
            }
            ShowScrollBar(h, b.bar, needed);
        }
    }
    // The record belongs to the client window, so it is written only while that window still
    // exists.
    if (Get(h)) mc->updatingBars = false;
}

// Scrolls the client's view of its children: they move the other way.
void ScrollChildren(Window* client, MdiClient* mc, bool vertical, WPARAM request) {
    int bar = vertical ? SB_VERT : SB_HORZ;
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(client->hwnd, bar, &si)) return;
    int line = GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
    // The greatest position that still fills a page. For a maximum of 449 and a page of 400 it is
    // 50.
    int pos = si.nPos, last = si.nMax - static_cast<int>(si.nPage) + 1;
    switch (LOWORD(request)) {
    // The line, page and end codes have the same values for horizontal bars, so one switch serves
    // both directions.
    case SB_LINEUP:
        pos -= line;
        break;
    case SB_LINEDOWN:
        pos += line;
        break;
    case SB_PAGEUP:
        pos -= static_cast<int>(si.nPage);
        break;
    case SB_PAGEDOWN:
        pos += static_cast<int>(si.nPage);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // The message carries 16 bits of position, read as signed.
        pos = static_cast<short>(HIWORD(request));
        break;
    case SB_TOP:
        pos = si.nMin;
        break;
    case SB_BOTTOM:
        pos = last;
        break;
    default:
        return;
    }
    // The inner max keeps the upper bound from falling below the lower one when the page is larger
    // than the range; std::clamp requires that order.
    pos = std::clamp(pos, si.nMin, std::max(si.nMin, last));
    int delta = pos - si.nPos;
    if (delta == 0) return;
    HWND h = client->hwnd;
    // Holds back the bar updates that each moved child would cause. One update at the end sees
    // them all in their new places.
    mc->updatingBars = true;
    // A copy, because moving a child sends messages that may change the list. Each handle is
    // looked up again for the same reason.
    for (HWND child : std::vector<HWND>(mc->children)) {
        Window* c = Get(child);
        if (!c || c->parent != client) continue;
        RECT r = c->rcWindow;
        MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(child, nullptr, r.left - (vertical ? 0 : delta), r.top - (vertical ? delta : 0), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!Get(h)) return;
    mc->updatingBars = false;
    UpdateScrollBars(client, mc);
}

// Restores the rule that children[i] has id idFirstChild + i. If 101 of 100, 101 and 102 closes,
// the old 102 becomes 101. Call it after each change to the list, since DefFrameProcA turns menu
// commands back into indexes.
void Renumber(MdiClient* mc) {
    for (size_t i = 0; i < mc->children.size(); ++i)
        if (Window* c = Get(mc->children[i])) c->id = mc->idFirstChild + static_cast<UINT>(i);
}

// --- activation --------------------------------------------------------------------------------

bool Eligible(Window* c, bool skipDisabled) {
    return c && c->Visible() && (!skipDisabled || c->Enabled());
}

// The child after `from` in the z-order (or before it with `previous`), wrapping around.
Window* NextInZOrder(Window* client, MdiClient* mc, HWND from, bool previous) {
    std::vector<HWND> order;
    // The client's window list gives the z-order; the MDI list decides which of those windows
    // count.
    for (Window* c : client->children)
        if (std::find(mc->children.begin(), mc->children.end(), c->hwnd) != mc->children.end())
            order.push_back(c->hwnd);
    if (previous) std::reverse(order.begin(), order.end());
    auto at = std::find(order.begin(), order.end(), from);
    // The search begins just behind the given child, or at the top when it is not in the list.
    size_t start = at == order.end() ? 0 : static_cast<size_t>(at - order.begin()) + 1;
    for (size_t k = 0; k < order.size(); ++k) {
        // The modulo wraps the search. With A, B, C and from B, it tries C, then A, and skips B
        // itself. Backwards the list is C, B, A, and it tries A, then C. If no other child is
        // visible and enabled, the result is null.
        HWND h = order[(start + k) % order.size()];
        if (h == from) continue;
        if (Window* c = Get(h); Eligible(c, true)) return c;
    }
    return nullptr;
}

// The caller says how the caption should look. ActivateChild and the frame send WM_NCACTIVATE for
// this, and the look can differ from what mc->active alone would suggest.
void DrawChildFrame(Window* child, bool active) {
    if (!IsVisibleAll(child)) return;
    HDC dc = GetDCEx(child->hwnd, nullptr, DCX_WINDOW);
    DrawNonClient(child, dc, active);
    ReleaseDC(child->hwnd, dc);
}

// Compares with the top-level window above the frame, so it also holds for a frame that is itself
// a child window.
bool FrameIsActive(Window* client) {
    Window* frame = FrameOfClient(client);
    return frame && Input().active == TopLevel(frame)->hwnd;
}

// Moves the activation in a fixed order: record the new child, tell the old one, maximise and
// raise the new one, tell it, then update the menu and the focus. A null next leaves no child
// active. A handle whose window is gone is refused before anything changes.
void ActivateChild(Window* client, MdiClient* mc, HWND next) {
    if (mc->active == next || mc->activating) return;
    Window* nw = Get(next);
    if (next && !nw) return;
    HWND client_h = client->hwnd;
    mc->activating = true;
    HWND old = mc->active;
    // Decided before any message goes out, because the handlers may change either window's state.
    bool keepMaximized = Get(old) && (Get(old)->style & WS_MAXIMIZE) && nw && !(nw->style & WS_MAXIMIZE);
    // Stored before the messages, so that a handler asking for the active child already gets the
    // new one.
    mc->active = next;
    if (Window* o = Get(old)) {
        Send(o, WM_NCACTIVATE, FALSE, 0);
        if (Window* o2 = Get(old))
            Send(o2, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(next));
    }
    if ((nw = Get(next))) {
        // The maximised state goes with the activation.
        if (keepMaximized) ShowWindow(next, SW_SHOWMAXIMIZED); // restores the old one (ChildSized)
        if (Get(next)) SetWindowPos(next, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (Window* n2 = Get(next)) Send(n2, WM_NCACTIVATE, TRUE, 0);
        if (Window* n3 = Get(next))
            Send(n3, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(next));
    }
    Window* c = Get(client_h);
    // With the client gone its record may be gone too, so nothing of mc is touched from here on.
    if (!c) return;
    mc->activating = false;
    RefreshWindowMenu(mc);
    // The focus moves only if the frame's top-level window is active; otherwise activating a child
    // in the background would take the keyboard from another window. If next died on the way, the
    // focus stays where it is.
    if (FrameIsActive(c)) {
        if (Get(next))
            SetFocus(next);
        else if (!next)
            SetFocus(client_h);
    }
}

// A child is going (destroyed or about to be): the next one takes over.
void ChildGone(Window* client, MdiClient* mc, HWND child) {
    auto it = std::find(mc->children.begin(), mc->children.end(), child);
    // A second call for the same child ends here. That happens regularly: WM_MDIDESTROY calls this
    // first, and the destruction that follows reports the child again through WM_PARENTNOTIFY.
    if (it == mc->children.end()) return;
    HWND clientH = client->hwnd;
    bool wasMaximized = mc->maximized == child;
    if (wasMaximized) {
        // The frame's bar and caption are put back before a successor is maximised, as that builds
        // them anew for the other child.
        mc->maximized = nullptr;
        RestoreFrameMenu(mc);
        UpdateFrameText(client, mc);
        RedrawFrameBar(client);
    }
    if (mc->active == child) {
        // Asked before the child leaves the list: NextInZOrder finds the starting place through
        // that list and would otherwise begin at the top.
        Window* next = NextInZOrder(client, mc, child, false);
        HWND nextH = next ? next->hwnd : nullptr;
        mc->children.erase(std::remove(mc->children.begin(), mc->children.end(), child), mc->children.end());
        // Maximising the next one activates it; the going child is told it lost the activation.
        if (nextH && wasMaximized) ShowWindow(nextH, SW_SHOWMAXIMIZED);
        if (!Get(clientH)) return;
        // Maximising the successor may already have moved the activation; this covers the cases
        // where it did not, including that of no successor, which leaves null active.
        if (mc->active == child) ActivateChild(client, mc, Get(nextH) ? nextH : nullptr);
        if (!Get(clientH)) return;
    } else {
        mc->children.erase(std::remove(mc->children.begin(), mc->children.end(), child), mc->children.end());
    }
    Renumber(mc);
    RefreshWindowMenu(mc);
}

// --- creating and arranging ------------------------------------------------------------------

int CascadeStep() {
    // The distance that leaves the caption of a cascaded window visible above the next one.
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
}

HWND CreateChild(Window* client, MdiClient* mc, MDICREATESTRUCTA* mcs) {
    if (!mcs) return nullptr;
    // With MDIS_ALLCHILDSTYLES the caller decides, even on visibility; without it a child is
    // always visible and has the full set of caption and sizing styles.
    DWORD style = (client->style & MDIS_ALLCHILDSTYLES)
                      ? mcs->style | WS_CHILD | WS_CLIPSIBLINGS
                      : kChildStyles | WS_VISIBLE |
                            (mcs->style & (WS_MINIMIZE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL));
    int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
    RECT area = ClientArea(client);
    // A default x sets y as well. The offset grows by one step per child within the top quarter of
    // the client: with a height of 600 and a step of 26 there is room for 5, so the offsets run 0,
    // 26, 52, 78, 104 and start again at 0.
    if (x == CW_USEDEFAULT) {
        int step = CascadeStep();
        int room = std::max(1, (area.bottom - area.top) / 4 / std::max(step, 1));
        int n = mc->defaultCount++ % room;
        x = y = n * step;
    }
    // A default width sets the height too: three quarters of the client, but not less than the
    // smallest size a window can be dragged to.
    if (cx == CW_USEDEFAULT) {
        cx = std::max<int>((area.right - area.left) * 3 / 4, GetSystemMetrics(SM_CXMINTRACK));
        cy = std::max<int>((area.bottom - area.top) * 3 / 4, GetSystemMetrics(SM_CYMINTRACK));
    }
    bool visible = (style & WS_VISIBLE) != 0;
    // A new child is maximised when the active one is.
    bool maximize = (style & WS_MAXIMIZE) || (Get(mc->maximized) && visible);
    bool minimize = (style & WS_MINIMIZE) != 0;
    UINT id = mc->idFirstChild + static_cast<UINT>(mc->children.size());
    HWND clientH = client->hwnd;
    // Created hidden and in normal state. Showing it sends size and activation messages whose
    // handlers use the child list, so it has to be entered there first. The child receives mcs as
    // its creation parameter.
    HWND child = CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle,
                                 style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE), x, y, cx, cy, clientH,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                 static_cast<HINSTANCE>(mcs->hOwner), mcs);
    if (!child || !Get(clientH)) return child;
    mc->children.push_back(child);
    // The id passed at creation was worked out beforehand; handlers run by the creation may have
    // added or removed children since.
    Renumber(mc);
    RefreshWindowMenu(mc);
    // A hidden child is listed but neither shown nor activated.
    if (!visible) return child;
    ShowWindow(child, maximize ? SW_SHOWMAXIMIZED : minimize ? SW_SHOWMINNOACTIVE : SW_SHOW);
    if (Get(child) && Get(clientH)) ActivateChild(client, mc, child);
    // Null if the child was destroyed while being shown or activated, so the caller never gets a
    // dead handle.
    return Get(child) ? child : nullptr;
}

// The children that arranging moves, topmost first.
std::vector<HWND> Arrangeable(Window* client, MdiClient* mc, bool skipDisabled, bool iconic) {
    std::vector<HWND> out;
    for (Window* c : client->children) {
        if (std::find(mc->children.begin(), mc->children.end(), c->hwnd) == mc->children.end()) continue;
        if (!c->Visible() || (skipDisabled && !c->Enabled())) continue;
        // Picks either the minimised children or the others, never a mix.
        if (((c->style & WS_MINIMIZE) != 0) != iconic) continue;
        out.push_back(c->hwnd);
    }
    return out;
}

void RestoreMaximized(MdiClient* mc) {
    if (Get(mc->maximized)) ShowWindow(mc->maximized, SW_SHOWNOACTIVATE);
}

// A maximised child covers the client with its frame and caption outside it.
RECT MaximizedRect(Window* client, Window* child) {
    // If the client is 800 by 600 and the child has 4 of frame on each side and 20 of caption, the
    // result runs from -4, -24 to 804, 604. Its inner area then matches the client exactly and the
    // rest is clipped.
    RECT area = ClientArea(client);
    Frame f = FrameOf(child->style, child->exStyle, false);
    return RECT{area.left - f.left, area.top - f.top - f.caption, area.right + f.right,
                area.bottom + f.bottom};
}

// Lines minimised windows up along the parent's bottom edge, the first at the left; the height
// of the rows they take (0 without icons).
int LineUpIcons(Window* parent, const std::vector<HWND>& icons) {
    if (icons.empty()) return 0;
    RECT area = ClientArea(parent);
    int cx = GetSystemMetrics(SM_CXMINIMIZED), cy = GetSystemMetrics(SM_CYMINIMIZED);
    // At least one per row, even in a parent narrower than an icon; this also keeps the divisions
    // below from dividing by zero.
    int perRow = std::max(1, static_cast<int>((area.right - area.left) / std::max(cx, 1)));
    for (size_t i = 0; i < icons.size(); ++i) {
        // With a width of 500 and icons 160 wide, three fit in a row. The fourth (i = 3) gets
        // column 0 and row 1, directly above the first, and the rounding up below counts two rows.
        int col = static_cast<int>(i) % perRow, row = static_cast<int>(i) / perRow;
        POINT at{col * cx, area.bottom - (row + 1) * cy};
        if (Window* w = Get(icons[i])) w->minPos = at;
        SetWindowPos(icons[i], nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    int rows = (static_cast<int>(icons.size()) + perRow - 1) / perRow;
    return rows * cy;
}

int ArrangeIcons(Window* client, MdiClient* mc) {
    std::vector<HWND> icons = Arrangeable(client, mc, false, true);
    std::reverse(icons.begin(), icons.end()); // the bottom of the z-order first
    return LineUpIcons(client, icons);
}

// Before tiling or cascading: no child stays maximised and the icons are lined up; the windows
// to arrange (topmost first) and the area above the icons.
std::vector<HWND> PrepareArrange(Window* client, MdiClient* mc, WPARAM how, RECT& area) {
    // Goes first, because a maximised child is resized by this and then takes its place among the
    // windows to arrange.
    RestoreMaximized(mc);
    int iconRows = ArrangeIcons(client, mc);
    area = ClientArea(client);
    area.bottom -= iconRows;
    return Arrangeable(client, mc, (how & MDITILE_SKIPDISABLED) != 0, false);
}

BOOL Cascade(Window* client, MdiClient* mc, WPARAM how) {
    RECT area;
    std::vector<HWND> windows = PrepareArrange(client, mc, how, area);
    if (windows.empty()) return FALSE;
    int step = CascadeStep();
    int n = static_cast<int>(windows.size());
    int width = area.right - area.left, height = area.bottom - area.top;
    // Each further window costs one step of size, down to half the area. For 800 by 600, three
    // windows and a step of 26, they are 748 by 548 at 0, 26 and 52, so the last one ends exactly
    // at the edge.
    int cx = std::max(width - step * (n - 1), width / 2);
    int cy = std::max(height - step * (n - 1), height / 2);
    // How many windows fit down the diagonal before it starts again at the corner. With 20 windows
    // the height stops at 300, and (600 - 300) / 26 + 1 gives 12 per run.
    int perRun = std::max(1, (height - cy) / std::max(step, 1) + 1);
    // The bottom of the z-order goes to the top-left; the active child ends on top.
    for (int i = 0; i < n; ++i) {
        HWND h = windows[static_cast<size_t>(n - 1 - i)];
        int k = i % perRun;
        // Raising each window in turn, from the bottom up, leaves the z-order among them as it
        // was.
        SetWindowPos(h, HWND_TOP, k * step, k * step, cx, cy, SWP_NOACTIVATE);
    }
    return TRUE;
}

BOOL Tile(Window* client, MdiClient* mc, WPARAM how) {
    RECT area;
    std::vector<HWND> windows = PrepareArrange(client, mc, how, area);
    if (windows.empty()) return FALSE;
    int n = static_cast<int>(windows.size());
    bool horizontal = (how & MDITILE_HORIZONTAL) != 0;
    // Up to three windows make one row (vertical) or one column (horizontal); more make a grid.
    int lines = n <= 3 ? n : static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    int along = horizontal ? area.bottom - area.top : area.right - area.left;
    int across = horizontal ? area.right - area.left : area.bottom - area.top;
    size_t next = 0;
    for (int line = 0; line < lines; ++line) {
        // The last lines take one window more when they do not divide evenly.
        int inLine = n / lines + (line >= lines - n % lines ? 1 : 0);
        // Multiplying before dividing makes each line end where the next begins, so rounding
        // leaves no gaps: 100 in three lines is cut at 0, 33, 66 and 100.
        int a0 = along * line / lines, a1 = along * (line + 1) / lines;
        for (int k = 0; k < inLine && next < windows.size(); ++k, ++next) {
            int b0 = across * k / inLine, b1 = across * (k + 1) / inLine;
            // The lines are rows for horizontal tiling and columns for vertical; the two axes
            // simply change places.
            RECT r = horizontal ? RECT{b0, a0, b1, a1} : RECT{a0, b0, a1, b1};
            SetWindowPos(windows[next], nullptr, r.left, r.top + area.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return TRUE;
}

HMENU SetFrameMenu(Window* client, MdiClient* mc, HMENU frameMenu, HMENU windowMenu) {
    Window* frame = FrameOfClient(client);
    HMENU old = frame ? frame->menu : nullptr;
    if (frameMenu && frame && frameMenu != old) {
        // The old bar goes back to the caller, so our items must be off it before it is replaced.
        // The new bar gets them below if a child is maximised.
        RestoreFrameMenu(mc);
        SetMenu(frame->hwnd, frameMenu);
        if (Get(mc->maximized)) AugmentFrameMenu(client, mc);
    }
    if (windowMenu && windowMenu != mc->windowMenu) {
        // Before the handle changes, or the child items would stay behind in the old Window menu.
        RemoveWindowMenuItems(mc);
        mc->windowMenu = windowMenu;
    }
    RefreshWindowMenu(mc);
    RedrawFrameBar(client);
    return old;
}

// A child's size changed: keeps the client's maximised child and the frame's bar and title.
void ChildSized(Window* client, MdiClient* mc, Window* child, WPARAM kind) {
    HWND h = child->hwnd;
    if (kind == SIZE_MAXIMIZED && mc->maximized != h) {
        HWND previous = mc->maximized;
        // Recorded before the previous child is restored. That child's own size message then finds
        // it is no longer the maximised one and leaves the frame alone.
        mc->maximized = h;
        if (Get(previous) && (Get(previous)->style & WS_MAXIMIZE)) ShowWindow(previous, SW_SHOWNOACTIVATE);
        // Restoring the previous child sends messages, which may have destroyed this one.
        if (!Get(h)) return;
        AugmentFrameMenu(client, mc);
        UpdateFrameText(client, mc);
        RedrawFrameBar(client);
    } else if (kind != SIZE_MAXIMIZED && mc->maximized == h) {
        mc->maximized = nullptr;
        RestoreFrameMenu(mc);
        UpdateFrameText(client, mc);
        RedrawFrameBar(client);
    }
}

LRESULT CALLBACK MdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* client = Get(hwnd);
    if (!client) return 0;
    MdiClient* mc = ClientData(client);
    // Messages can arrive before WM_NCCREATE has made the record; they get default handling.
    if (!mc && msg != WM_NCCREATE && msg != WM_CREATE) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE:
        client->control = std::make_unique<MdiClient>();
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_CREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        auto* ccs = cs ? static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams) : nullptr;
        if (!mc) return -1;
        // Without a creation structure there is no Window menu and the ids start at 0.
        if (ccs) {
            mc->windowMenu = static_cast<HMENU>(ccs->hWindowMenu);
            mc->idFirstChild = ccs->idFirstChild;
        }
        // The bars appear only when children reach outside the client.
        mc->scrollable = (client->style & (WS_HSCROLL | WS_VSCROLL)) != 0;
        if (mc->scrollable) ShowScrollBar(hwnd, SB_BOTH, FALSE);
        return 0;
    }
    case WM_MDICREATE:
        return reinterpret_cast<LRESULT>(
            CreateChild(client, mc, reinterpret_cast<MDICREATESTRUCTA*>(lParam)));
    case WM_MDIDESTROY: {
        HWND child = reinterpret_cast<HWND>(wParam);
        // Done while the child still exists, so that it can be told it lost the activation. Its
        // handlers may destroy it, hence the new lookup. The parent check keeps the message from
        // destroying a window of another parent.
        ChildGone(client, mc, child);
        if (Window* c = Get(child); c && c->parent == client) DestroyWindow(child);
        return 0;
    }
    case WM_PARENTNOTIFY:
        // A child destroyed without WM_MDIDESTROY still leaves the list.
        if (LOWORD(wParam) == WM_DESTROY) ChildGone(client, mc, reinterpret_cast<HWND>(lParam));
        if (Get(hwnd)) UpdateScrollBars(client, mc);
        return 0;
    case WM_MDIACTIVATE: {
        HWND child = reinterpret_cast<HWND>(wParam);
        if (Window* c = Get(child); c && c->parent == client) {
            // A minimised child chosen from the Window menu comes back to its normal size.
            if (c->style & WS_MINIMIZE) ShowWindow(child, SW_RESTORE);
            ActivateChild(client, mc, child);
        }
        return 0;
    }
    case WM_MDIGETACTIVE:
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = Get(mc->maximized) && mc->maximized == mc->active;
        return reinterpret_cast<LRESULT>(Get(mc->active) ? mc->active : nullptr);
    case WM_MDINEXT: {
        HWND from = wParam ? reinterpret_cast<HWND>(wParam) : mc->active;
        Window* next = NextInZOrder(client, mc, from, lParam != 0);
        if (!next) return 0;
        HWND nextH = next->hwnd;
        ActivateChild(client, mc, nextH);
        // Going forward sends the one left to the back, so that repeating visits every child.
        if (!lParam && Get(from) && from != nextH)
            SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return 0;
    }
    case WM_MDIMAXIMIZE:
        if (Window* c = Get(reinterpret_cast<HWND>(wParam)); c && c->parent == client)
            ShowWindow(c->hwnd, SW_SHOWMAXIMIZED);
        return 0;
    case WM_MDIRESTORE:
        if (Window* c = Get(reinterpret_cast<HWND>(wParam)); c && c->parent == client)
            ShowWindow(c->hwnd, SW_RESTORE);
        return 0;
    case WM_MDITILE:
        return Tile(client, mc, wParam);
    case WM_MDICASCADE:
        return Cascade(client, mc, wParam);
    case WM_MDIICONARRANGE:
        ArrangeIcons(client, mc);
        return 0;
    case WM_MDISETMENU:
        return reinterpret_cast<LRESULT>(
            SetFrameMenu(client, mc, reinterpret_cast<HMENU>(wParam), reinterpret_cast<HMENU>(lParam)));
    case WM_MDIREFRESHMENU: {
        RefreshWindowMenu(mc);
        Window* frame = FrameOfClient(client);
        RedrawFrameBar(client);
        return reinterpret_cast<LRESULT>(frame ? frame->menu : nullptr);
    }
    case WM_SETFOCUS:
        // Passes the keyboard on to the active child; with none, or a minimised one, the client
        // keeps it.
        if (Get(mc->active) && !(Get(mc->active)->style & WS_MINIMIZE)) SetFocus(mc->active);
        return 0;
    case WM_SIZE:
        if (Window* m = Get(mc->maximized)) {
            RECT r = MaximizedRect(client, m);
            SetWindowPos(m->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (Get(hwnd)) UpdateScrollBars(client, mc);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
        // A non-zero lParam means a scroll bar control and not one of the client's own bars.
        if (!lParam) ScrollChildren(client, mc, msg == WM_VSCROLL, wParam);
        return 0;
    case WM_NCDESTROY:
        // The frame's bar and the Window menu can outlive the client, so its items are taken out
        // while the record that identifies them still exists.
        RestoreFrameMenu(mc);
        RemoveWindowMenuItems(mc);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterMdiClientClass() {
    // The brush is a system colour index plus one, the form a window class accepts in place of a
    // brush handle.
    RegisterSystemClass("MDIClient", CS_DBLCLKS, MdiClientProc, 0,
                        reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1), IDC_ARROW);
}

} // namespace standin::user

using namespace standin;
using namespace standin::user;

// The frame's default handling. It needs the client's handle to reach the shared record; with a
// null or different window it is just DefWindowProcA.
LRESULT DefFrameProcA(HWND hWnd, HWND hWndMDIClient, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    Window* client = Get(hWndMDIClient);
    MdiClient* mc = ClientData(client);
    if (!mc) return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    WindowRef keep(client); // its record outlives whatever the messages below destroy
    switch (uMsg) {
    case WM_COMMAND: {
        UINT id = LOWORD(wParam);
        // With idFirstChild 100 and three children, 100 to 102 activate children[0] to
        // children[2]. The last condition rejects ids of the range that no child has at the
        // moment.
        if (id >= mc->idFirstChild && id < mc->idFirstChild + kWindowMenuItems &&
            id - mc->idFirstChild < mc->children.size()) {
            SendMessageA(hWndMDIClient, WM_MDIACTIVATE,
                         reinterpret_cast<WPARAM>(mc->children[id - mc->idFirstChild]), 0);
            return 0;
        }
        if (id == mc->idFirstChild + kWindowMenuItems && mc->children.size() > kWindowMenuItems) {
            HWND chosen = ChooseWindow(hWnd, mc);
            // The dialog ran a message loop, in which the client may have been destroyed.
            if (chosen && Get(hWndMDIClient))
                SendMessageA(hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(chosen), 0);
            return 0;
        }
        // The maximised child's system menu and buttons in the frame's bar.
        if (id >= 0xF000 && Get(mc->maximized)) return SendMessageA(mc->maximized, WM_SYSCOMMAND, id, lParam);
        return 0;
    }
    case WM_SETTEXT: {
        mc->frameTitle = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        mc->frameTitleKnown = true;
        UpdateFrameText(client, mc);
        return TRUE;
    }
    case WM_NCACTIVATE:
        // The active child's caption follows the frame's, so it looks inactive when the user turns
        // to another program. Which child is active does not change.
        if (Window* a = Get(mc->active)) Send(a, WM_NCACTIVATE, wParam, 0);
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    case WM_MENUCHAR:
        // Alt+'-' opens the active child's system menu: the bar's first item when it is maximised.
        if (LOWORD(wParam) == '-' && Get(mc->active)) {
            // The 0 is the position of the item to open, where AugmentFrameMenu puts the child's
            // system menu.
            if (mc->maximized == mc->active && mc->barSysMenu) return MAKELRESULT(0, MNC_EXECUTE);
            // Posted and not sent, so the frame's menu can close before the child opens its own.
            PostMessageA(mc->active, WM_SYSCOMMAND, SC_KEYMENU, '-');
            return MAKELRESULT(0, MNC_CLOSE);
        }
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    case WM_SETFOCUS:
        // First link of a chain: the client hands the focus on to its active child in its own
        // WM_SETFOCUS.
        SetFocus(hWndMDIClient);
        return 0;
    case WM_SIZE: {
        RECT r;
        GetClientRect(hWnd, &r);
        MoveWindow(hWndMDIClient, 0, 0, r.right, r.bottom, TRUE);
        return 0;
    }
    default:
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    }
}

// The child's default handling, which reports changes of title, focus, size and position to the
// client's record. A window whose parent is no MDI client gets DefWindowProcA.
LRESULT DefMDIChildProcA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    Window* child = Get(hWnd);
    MdiClient* mc = nullptr;
    Window* client = ClientOf(child, &mc);
    if (!client) return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    // Keeps the client's record usable for the rest of the call, even if a message below destroys
    // the client.
    WindowRef keep(client);
    switch (uMsg) {
    case WM_SETTEXT: {
        // First, so that the menu and the frame's caption are built from the new text.
        LRESULT r = DefWindowProcA(hWnd, uMsg, wParam, lParam);
        RefreshWindowMenu(mc);
        if (mc->maximized == hWnd) UpdateFrameText(client, mc);
        return r;
    }
    case WM_CLOSE:
        // Goes through the client, which chooses a successor before it destroys the child.
        SendMessageA(client->hwnd, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hWnd), 0);
        return 0;
    case WM_SETFOCUS:
        // Covers focus given to a child directly. When ActivateChild itself set the focus, the
        // child is already active and nothing happens.
        if (mc->active != hWnd) ActivateChild(client, mc, hWnd);
        return 0;
    case WM_CHILDACTIVATE:
        if (child->Enabled()) ActivateChild(client, mc, hWnd);
        return 0;
    case WM_MOUSEACTIVATE: {
        LRESULT r = DefWindowProcA(hWnd, uMsg, wParam, lParam);
        // The default handling may run other code, so the child is looked up again before it is
        // activated.
        if (r != MA_NOACTIVATE && r != MA_NOACTIVATEANDEAT && (child = Get(hWnd)) && mc->active != hWnd)
            ActivateChild(client, mc, hWnd);
        return r;
    }
    case WM_NCACTIVATE:
        DrawChildFrame(child, wParam != 0);
        return TRUE;
    case WM_NCPAINT: {
        HDC dc = GetDCEx(hWnd, nullptr, DCX_WINDOW);
        // Drawn as active only if it is the client's active child and the frame's top-level window
        // is active too.
        DrawNonClient(child, dc, mc->active == hWnd && FrameIsActive(client));
        ReleaseDC(hWnd, dc);
        return 0;
    }
    case WM_GETMINMAXINFO: {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
        if (!mmi) return 0;
        RECT r = MaximizedRect(client, child);
        mmi->ptMaxPosition = POINT{r.left, r.top};
        mmi->ptMaxSize = POINT{r.right - r.left, r.bottom - r.top};
        // The maximised window is larger than the client by its frame and caption. Raising the
        // tracking limit to that size keeps it from being cut short.
        mmi->ptMaxTrackSize.x = std::max(mmi->ptMaxTrackSize.x, mmi->ptMaxSize.x);
        mmi->ptMaxTrackSize.y = std::max(mmi->ptMaxTrackSize.y, mmi->ptMaxSize.y);
        return 0;
    }
    case WM_SIZE:
        ChildSized(client, mc, child, wParam);
        if (!Get(hWnd)) return 0;
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    case WM_WINDOWPOSCHANGED: {
        LRESULT r = DefWindowProcA(hWnd, uMsg, wParam, lParam);
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        // A change of z-order alone has both SWP_NOMOVE and SWP_NOSIZE and cannot affect the bars.
        // Moving or sizing clears one of them, and showing or hiding sets a further flag, so those
        // lead to an update.
        if (wp && (wp->flags & (SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_HIDEWINDOW)) !=
                      (SWP_NOMOVE | SWP_NOSIZE))
            UpdateScrollBars(client, mc);
        return r;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are used by the system and have to be masked off
        // before comparing.
        switch (wParam & 0xFFF0) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
            // The zero wParam makes the client start from its active child; lParam is non-zero for
            // going backwards.
            SendMessageA(client->hwnd, WM_MDINEXT, 0, (wParam & 0xFFF0) == SC_PREVWINDOW);
            return 0;
        case SC_MOVE:
        case SC_SIZE:
            if (child->style & WS_MAXIMIZE) return 0;
            break;
        case SC_KEYMENU:
        case SC_MOUSEMENU:
            // The menu bar is the frame's; a maximised child has no caption of its own.
            if (child->style & WS_MAXIMIZE) {
                Window* frame = FrameOfClient(client);
                return frame ? SendMessageA(frame->hwnd, WM_SYSCOMMAND, wParam, lParam) : 0;
            }
            break;
        default:
            break;
        }
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    default:
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    }
}

// Meant for the message loop: TRUE says the key was used up and must not be dispatched as well.
BOOL TranslateMDISysAccel(HWND hWndClient, LPMSG lpMsg) {
    MdiClient* mc = ClientData(Get(hWndClient));
    if (!mc || !lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) return FALSE;
    Window* active = Get(mc->active);
    if (!active || !active->Enabled()) return FALSE;
    // Ctrl must be down and Alt up, so Ctrl+Alt combinations, which AltGr also produces on some
    // keyboards, pass through.
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return FALSE;
    WPARAM command = 0;
    switch (lpMsg->wParam) {
    case VK_F4:
        command = SC_CLOSE;
        break;
    case VK_F6:
    case VK_TAB:
        command = (GetKeyState(VK_SHIFT) & 0x8000) ? SC_PREVWINDOW : SC_NEXTWINDOW;
        break;
    default:
        return FALSE;
    }
    // Sent to the child as a system command, so its own window procedure can still handle or
    // refuse it before DefMDIChildProcA does.
    SendMessageA(active->hwnd, WM_SYSCOMMAND, command, static_cast<LPARAM>(lpMsg->wParam));
    return TRUE;
}

HWND CreateMDIWindowA(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                      int nHeight, HWND hWndParent, HINSTANCE hInstance, LPARAM lParam) {
    MDICREATESTRUCTA mcs{lpClassName, lpWindowName, hInstance, X, Y, nWidth, nHeight, dwStyle, lParam};
    // The message is sent and not posted, so the local structure stays valid until the child has
    // been made.
    return reinterpret_cast<HWND>(SendMessageA(hWndParent, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

UINT ArrangeIconicWindows(HWND hWnd) {
    Window* w = Get(hWnd);
    if (!w) return 0;
    if (MdiClient* mc = ClientData(w)) return static_cast<UINT>(ArrangeIcons(w, mc));
    // Any other parent: its minimised children along its bottom edge.
    std::vector<HWND> icons;
    // Collected before anything moves, because moving sends messages that may change the parent's
    // list.
    for (Window* c : w->children)
        if (c->Visible() && (c->style & WS_MINIMIZE)) icons.push_back(c->hwnd);
    return static_cast<UINT>(LineUpIcons(w, icons));
}
