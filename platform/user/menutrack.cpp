// The menu loop: pop-up menus on the screen (class #32768), tracking them and the menu bar with
// the mouse and the keyboard (Alt, mnemonics, arrows, Return, Escape), the messages the owner
// gets (WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_ENTERIDLE, WM_EXITMENULOOP) and
// the posted WM_COMMAND or WM_SYSCOMMAND; TrackPopupMenu and its test responder.
#include "menu.h"

#include "win32/standin_user.h"

#include <algorithm>
#include <cctype>

namespace standin::user {
namespace {

// Runs one menu session at a time as a modal loop over a stack of open levels. TrackMenuBar and
// TrackPopupMenuEx build a Tracker on their own stack, publish it through g_active and open the
// first level. Run then pumps messages through Filter, which hands keys to OnKey and mouse input
// to OnMouse; these change the stack through Select, OpenPopup, CloseFrom and Choose. Setting
// `done` ends the loop, and Finish reports the end to the owner and posts the chosen command. With
// a responder installed, TrackPopupMenuEx asks it for the command and opens no window.
MenuResponder& Responder() {
    // Allocated on first use and not deleted, so the responder stays valid even while other static
    // objects are being destroyed.
    static auto* r = new MenuResponder;
    return *r;
}

// One open menu in the chain. Level k+1 is the pop-up opened from the selected item of level k,
// and `selected` is a position in the menu's items, with -1 for no highlight.
struct Level {
    HMENU menu = nullptr;
    HWND popup = nullptr; // null for the menu bar
    int selected = -1;
};

// State of one session. `bar` stays null for TrackPopupMenuEx and for the system menu, so
// levels[0] is then a pop-up; otherwise levels[0] is the bar itself and has no window.
struct Tracker {
    HWND owner = nullptr;
    Window* bar = nullptr; // the window whose menu bar is tracked
    bool sysMenu = false;
    std::vector<Level> levels;
    bool done = false;
    // 0 means that nothing was chosen, so an item whose id is 0 ends the menu without posting a
    // command.
    UINT chosen = 0;
    bool chosenSystem = false;
};

// Points at a Tracker on the stack of the running call. Non-null makes both entry points refuse a
// second session, lets PopupProc find the selection and gives EndMenu something to stop.
Tracker* g_active = nullptr;

// Makes a tracker the active one from before its first pop-up opens (whose first paint asks
// it for the selection) until it ends.
class ActiveTracker {
  public:
    explicit ActiveTracker(Tracker& t) { g_active = &t; }
    ~ActiveTracker() { End(); }
    ActiveTracker(const ActiveTracker&) = delete;
    ActiveTracker& operator=(const ActiveTracker&) = delete;
    // Called explicitly before Finish, so the owner can start another menu from the closing
    // messages; the destructor covers the remaining exits.
    void End() { g_active = nullptr; }
};

LRESULT CALLBACK PopupProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // A click on a pop-up must not take activation away from the owner window.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    // WM_PAINT fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        Menu* m = MenuFrom(reinterpret_cast<HMENU>(GetWindowLongPtrA(h, GWLP_USERDATA)));
        RECT r;
        GetClientRect(h, &r);
        FillSolid(dc, r, GetSysColor(COLOR_MENU));
        if (m && g_active) {
            int sel = -1;
            // The window stores just its menu handle; the highlight lives in the tracker, so it is
            // looked up by window. No match leaves -1, which draws no highlight.
            for (Level& l : g_active->levels)
                if (l.popup == h) sel = l.selected;
            DrawPopupItems(dc, m, sel);
        }
        EndPaint(h, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(h, msg, wParam, lParam);
    }
}

void EnsurePopupClass() {
    static bool done = false;
    if (done) return;
    done = true;
    // Atom 0x8000 is 32768 in decimal, the class name #32768; OpenPopup creates its windows with
    // the same atom.
    RegisterSystemClass(MAKEINTATOM(0x8000), CS_SAVEBITS | CS_DBLCLKS, PopupProc, 0, nullptr, IDC_ARROW);
}

bool IsSystemMenu(HMENU h) {
    Menu* m = MenuFrom(h);
    return m && m->system;
}

void SendSelect(Tracker& t, Level& l) {
    Menu* m = MenuFrom(l.menu);
    if (!m) return;
    // Low word 0, high word 0xFFFF and a null menu form the WM_MENUSELECT that says no item is
    // highlighted any more.
    if (l.selected < 0) {
        SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        return;
    }
    const MenuItem& it = m->items[static_cast<size_t>(l.selected)];
    UINT flags = (it.flags & 0xFFFF) | (it.sub ? MF_POPUP : 0) | (IsSystemMenu(l.menu) ? MF_SYSMENU : 0);
    // WM_MENUSELECT identifies an item that opens a pop-up by its position and a plain item by its
    // command id. A pop-up at position 2 sends 2, whatever its id field holds.
    WPARAM id = it.sub ? static_cast<WPARAM>(l.selected) : it.id;
    SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(l.menu));
}

void Redraw(Tracker& t, Level& l) {
    // A pop-up is repainted at once through its client area. The bar belongs to the non-client
    // area, so its highlight is stored in BarSelection first and the frame is then redrawn with
    // WM_NCPAINT.
    if (l.popup) {
        InvalidateRect(l.popup, nullptr, FALSE);
        UpdateWindow(l.popup);
    } else if (t.bar) {
        BarSelection(t.bar) = l.selected;
        if (IsVisibleAll(t.bar)) Send(t.bar, WM_NCPAINT, 1, 0);
    }
}

void Select(Tracker& t, size_t level, int index) {
    Level& l = t.levels[level];
    // Mouse moves within one item stop here, so the owner gets no repeated WM_MENUSELECT and
    // nothing is repainted.
    if (l.selected == index) return;
    // Must be stored before Redraw, because the synchronous paint reads it back from the level.
    l.selected = index;
    Redraw(t, l);
    SendSelect(t, l);
}

// Closes deepest first and leaves `level` entries open. Each entry leaves the stack before its
// window is destroyed, so messages sent during destruction no longer find it there.
void CloseFrom(Tracker& t, size_t level) {
    while (t.levels.size() > level) {
        Level l = t.levels.back();
        t.levels.pop_back();
        if (l.popup) DestroyWindow(l.popup);
    }
}

// Opens the pop-up of the selected item of `level` (or `menu` itself at `at` for TrackPopupMenu).
void OpenPopup(Tracker& t, HMENU menu, POINT at, int position, bool alignRight = false,
               bool alignBottom = false) {
    Menu* m = MenuFrom(menu);
    if (!m) return;
    // Sent before the layout, so items the owner adds, removes or greys in its handler count
    // towards the size.
    SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                 MAKELPARAM(position, IsSystemMenu(menu)));
    EnsurePopupClass();
    SIZE size = LayoutPopup(m);
    RECT r{0, 0, size.cx, size.cy};
    // LayoutPopup measures the client area; this grows the rectangle by the frame so that the
    // items fit inside.
    AdjustWindowRectEx(&r, WS_POPUP | WS_DLGFRAME, FALSE, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = alignRight ? at.x - w : at.x, y = alignBottom ? at.y - h : at.y;
    const DisplayProfile& p = GetDisplayProfile();
    // Keeps the pop-up on the screen: with a width of 1024 and a pop-up 200 wide, x = 900 becomes
    // 824. The outer max wins when the pop-up is larger than the screen, so its top left corner
    // stays visible.
    x = std::max(0, std::min(x, p.width - w));
    y = std::max(0, std::min(y, p.height - h));
    HWND popup = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, MAKEINTATOM(0x8000), "",
                                 WS_POPUP | WS_DLGFRAME, x, y, w, h, t.owner, nullptr, nullptr, nullptr);
    if (!popup) return;
    SetWindowLongPtrA(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(menu));
    // The menu handle and the level must both be in place before the window is shown, since the
    // first paint reads them. SW_SHOWNA then shows it without activating it.
    t.levels.push_back(Level{menu, popup, -1});
    ShowWindow(popup, SW_SHOWNA);
    UpdateWindow(popup);
}

void OpenSubmenuOf(Tracker& t, size_t level) {
    Level& l = t.levels[level];
    Menu* m = MenuFrom(l.menu);
    if (!m || l.selected < 0) return;
    const MenuItem& it = m->items[static_cast<size_t>(l.selected)];
    if (!it.sub || it.Disabled()) return;
    // Closes any sibling pop-up first, so that the new one becomes level + 1.
    CloseFrom(t, level + 1);
    RECT r = it.rect;
    POINT at;
    // Bar items are in window coordinates, so the window's origin is added and the pop-up starts
    // one pixel below the item. Pop-up items are in client coordinates, and their submenu starts
    // at the item's top right corner.
    if (!l.popup) {
        at = POINT{t.bar->rcWindow.left + r.left, t.bar->rcWindow.top + r.bottom + 1};
    } else {
        POINT c{r.right, r.top};
        ClientToScreen(l.popup, &c);
        at = c;
    }
    OpenPopup(t, it.sub, at, l.selected);
}

// Acts on the selected item. A submenu is opened and its first item selected; a plain item records
// its id and ends the loop; separators and disabled items do nothing, so the menu stays open.
void Choose(Tracker& t, size_t level) {
    Level& l = t.levels[level];
    Menu* m = MenuFrom(l.menu);
    if (!m || l.selected < 0) return;
    const MenuItem& it = m->items[static_cast<size_t>(l.selected)];
    if (it.sub) {
        OpenSubmenuOf(t, level);
        // OpenSubmenuOf opens nothing for a disabled item, so the new level is checked before it
        // is used.
        if (t.levels.size() > level + 1) Select(t, level + 1, 0);
        return;
    }
    if (it.Separator() || it.Disabled()) return;
    t.chosen = it.id;
    t.chosenSystem = IsSystemMenu(l.menu);
    t.done = true;
}

// Finds the next item in direction `dir` that is not a separator, wrapping at the ends; disabled
// items can still be reached. Returns `from` when there is none.
int Step(Menu* m, int from, int dir) {
    int n = static_cast<int>(m->items.size());
    for (int k = 1; k <= n; ++k) {
        // The second modulo makes negative results positive: with 3 items, going from 0 by -1
        // gives (-1 + 3) % 3 = 2. Starting from -1 by +1 gives 0, the first item.
        int i = ((from + dir * k) % n + n) % n;
        if (!m->items[static_cast<size_t>(i)].Separator()) return i;
    }
    return from;
}

// Moves along the bar to the next item and opens its pop-up when one was open.
void MoveOnBar(Tracker& t, int dir) {
    Level& bar = t.levels[0];
    Menu* m = MenuFrom(bar.menu);
    if (!m || m->items.empty()) return;
    // Read before CloseFrom, which would otherwise hide whether a pop-up was open.
    bool wasOpen = t.levels.size() > 1;
    CloseFrom(t, 1);
    Select(t, 0, Step(m, bar.selected < 0 ? 0 : bar.selected, dir));
    if (wasOpen) {
        OpenSubmenuOf(t, 0);
        if (t.levels.size() > 1) Select(t, 1, 0);
    }
}

void OnKey(Tracker& t, UINT vk) {
    size_t last = t.levels.size() - 1;
    Level& l = t.levels[last];
    Menu* m = MenuFrom(l.menu);
    bool barLevel = !l.popup;
    switch (vk) {
    case VK_ESCAPE:
        if (t.levels.size() == 1) {
            t.done = true;
        } else {
            // Escape goes back one level at a time; closing the pop-up under the bar leaves the
            // bar tracked with its item still selected.
            CloseFrom(t, last);
        }
        return;
    case VK_MENU:
    case VK_F10:
        t.done = true;
        return;
    case VK_LEFT:
    case VK_RIGHT: {
        int dir = vk == VK_RIGHT ? 1 : -1;
        if (barLevel) {
            MoveOnBar(t, dir);
            return;
        }
        if (vk == VK_RIGHT && l.selected >= 0 && m->items[static_cast<size_t>(l.selected)].sub) {
            Choose(t, last);
            return;
        }
        // Left closes a submenu only when its parent is a pop-up too. From the first pop-up under
        // the bar it falls through to MoveOnBar and opens the neighbouring one.
        if (vk == VK_LEFT && last >= 1 && t.levels[last - 1].popup) {
            CloseFrom(t, last);
            return;
        }
        if (t.bar && !t.levels[0].popup) MoveOnBar(t, dir);
        return;
    }
    case VK_UP:
    case VK_DOWN:
        if (barLevel) {
            if (l.selected >= 0) Choose(t, last);
            return;
        }
        if (m && !m->items.empty())
            Select(t, last,
                   Step(m, l.selected < 0 ? (vk == VK_DOWN ? -1 : 0) : l.selected, vk == VK_DOWN ? 1 : -1));
        return;
    case VK_RETURN:
        Choose(t, last);
        return;
    default:
        break;
    }
    char ch = 0;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        ch = static_cast<char>(std::tolower(static_cast<int>(vk)));
    if (!ch) return;
    int i = FindMnemonic(m, ch);
    if (i < 0) {
        // The owner may know the key (WM_MENUCHAR).
        LRESULT r = SendMessageA(t.owner, WM_MENUCHAR, MAKEWPARAM(static_cast<BYTE>(ch), MF_POPUP),
                                 reinterpret_cast<LPARAM>(t.levels[last].menu));
        if (HIWORD(r) == MNC_CLOSE) t.done = true;
        // The owner's WM_MENUCHAR handler may have ended the menu or closed levels, so both are
        // tested again before `last` is used.
        if ((HIWORD(r) != MNC_EXECUTE && HIWORD(r) != MNC_SELECT) || t.done || last >= t.levels.size())
            return;
        i = LOWORD(r);
        if (i >= static_cast<int>(m->items.size())) return;
        Select(t, last, i);
        if (HIWORD(r) == MNC_EXECUTE) Choose(t, last);
        return;
    }
    Select(t, last, i);
    Choose(t, last);
}

// Which level and item lie under a screen point; false when none does.
bool ItemAt(Tracker& t, POINT pt, size_t& level, int& index) {
    // Searches from the deepest level, so where pop-ups overlap the most recently opened one gets
    // the point.
    for (size_t k = t.levels.size(); k-- > 0;) {
        Level& l = t.levels[k];
        Menu* m = MenuFrom(l.menu);
        if (!m) continue;
        POINT local = pt;
        if (l.popup) {
            RECT wr;
            GetWindowRect(l.popup, &wr);
            if (!PtInRect(&wr, pt)) continue;
            ScreenToClient(l.popup, &local);
        } else {
            RECT bar = MenuBarRect(t.bar);
            if (!PtInRect(&bar, pt)) continue;
            local = POINT{pt.x - t.bar->rcWindow.left, pt.y - t.bar->rcWindow.top};
        }
        level = k;
        // A hit on the menu's frame, a separator or an empty part of the bar returns true with
        // index -1, which OnMouse ignores; a press outside every level ends the menu.
        index = -1;
        for (size_t i = 0; i < m->items.size(); ++i)
            if (PtInRect(&m->items[i].rect, local) && !m->items[i].Separator()) index = static_cast<int>(i);
        return true;
    }
    return false;
}

void OnMouse(Tracker& t, UINT msg, POINT pt) {
    bool down =
        msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_NCLBUTTONDOWN || msg == WM_NCRBUTTONDOWN;
    bool up = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_NCLBUTTONUP || msg == WM_NCRBUTTONUP;
    size_t level;
    int index;
    if (!ItemAt(t, pt, level, index)) {
        if (down) t.done = true;
        return;
    }
    if (index < 0) return;
    bool onBar = !t.levels[level].popup;
    if (onBar) {
        if (down) {
            // Pressing the bar item whose pop-up is already open closes the menu instead of
            // reopening it. This has to be known before CloseFrom and Select change the state.
            bool open = t.levels.size() > 1 && t.levels[0].selected == index;
            CloseFrom(t, 1);
            Select(t, 0, index);
            if (!open)
                OpenSubmenuOf(t, 0);
            else
                t.done = true;
        } else if (!up && t.levels.size() > 1 && t.levels[0].selected != index) {
            CloseFrom(t, 1);
            Select(t, 0, index);
            // A bar item without a pop-up runs when the button is released, not when it is
            // pressed.
            OpenSubmenuOf(t, 0);
        } else if (up && !MenuFrom(t.levels[0].menu)->items[static_cast<size_t>(index)].sub) {
            Select(t, 0, index);
            Choose(t, 0);
        }
        return;
    }
    CloseFrom(t, level + 1);
    Select(t, level, index);
    const MenuItem& it = MenuFrom(t.levels[level].menu)->items[static_cast<size_t>(index)];
    if (it.sub)
        OpenSubmenuOf(t, level);
    else if (up)
        Choose(t, level);
}

// Returns true for input the menu consumes. Key releases and characters are swallowed too, so
// typing a mnemonic does not also reach the focused window; other messages, such as paints and
// timers, return false.
bool Filter(Tracker& t, MSG& m) {
    UINT msg = m.message;
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
        OnKey(t, static_cast<UINT>(m.wParam));
        return true;
    }
    if (msg == WM_KEYUP || msg == WM_SYSKEYUP || msg == WM_CHAR || msg == WM_SYSCHAR) return true;
    bool mouse = (msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK) ||
                 (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK);
    if (!mouse) return false;
    OnMouse(t, msg, m.pt);
    return true;
}

void Run(Tracker& t) {
    bool idleTold = false;
    // The owner is looked up on every pass, because a dispatched message may have destroyed it.
    while (!t.done && Get(t.owner)) {
        ModalStep step = ModalPump([&](MSG& m) { return Filter(t, m); });
        if (step == ModalStep::Quit) break;
        if (step == ModalStep::Dispatched) {
            idleTold = false;
            continue;
        }
        if (!idleTold) {
            // The owner hears once per quiet spell that the menu waits (lParam: the open pop-up);
            // what it queues meanwhile is taken before waiting.
            idleTold = true;
            HWND shown = t.levels.empty() ? nullptr : t.levels.back().popup;
            SendMessageA(t.owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(shown));
            continue;
        }
        // Reached on the second quiet pass in a row, after the owner was told. Without interactive
        // input, or when waiting fails, the loop ends rather than spinning; after a wake-up the
        // owner may be told again.
        if (!Interactive() || !WaitForEvents()) break;
        idleTold = false;
    }
    // The bar's level has no window to destroy, so it stays on the stack while the pop-ups above
    // it close.
    CloseFrom(t, t.bar ? 1 : 0);
    if (t.bar) {
        BarSelection(t.bar) = -1;
        if (IsVisibleAll(t.bar)) Send(t.bar, WM_NCPAINT, 1, 0);
    }
}

void Finish(Tracker& t, bool popup, bool post) {
    if (IsWindow(t.owner)) {
        SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(t.owner, WM_EXITMENULOOP, popup, 0);
    }
    // Checked again because the owner may destroy itself while handling the two messages above.
    // The command is posted, not sent, so it runs after tracking has returned.
    if (post && t.chosen && IsWindow(t.owner))
        PostMessageA(t.owner, t.chosenSystem ? WM_SYSCOMMAND : WM_COMMAND, t.chosen, 0);
}

bool ItemUsable(HMENU menu, UINT id) {
    MenuItem* it = FindItem(menu, id, MF_BYCOMMAND);
    return it && !it->sub && !it->Separator() && !it->Disabled();
}

} // namespace

LRESULT TrackMenuBar(Window* w, bool byKey, UINT key, POINT pt) {
    if (g_active) return 0;
    HMENU bar = w->menu;
    bool system = false;
    if (byKey && key == ' ') system = true;
    // Without a bar, a letter can match nothing and just beeps. Space, a child's '-' and a key of
    // 0 pass on to the system menu, which needs WS_SYSMENU.
    if (!bar && byKey && key && !system && !(key == '-' && w->IsChild())) {
        MessageBeep(0); // Alt+letter with no menu bar to look in (Alt+- is a child's system menu)
        return 0;
    }
    if (!bar || system) {
        if (!(w->style & WS_SYSMENU)) return 0;
        system = true;
    }
    Tracker t;
    ActiveTracker active(t);
    t.owner = w->hwnd;
    SendMessageA(t.owner, WM_ENTERMENULOOP, FALSE, 0);
    if (system) {
        HMENU sys = SystemMenuOf(w);
        SendMessageA(t.owner, WM_INITMENU, reinterpret_cast<WPARAM>(sys), 0);
        RECT cap = CaptionRect(w);
        OpenPopup(t, sys, POINT{cap.left, cap.bottom + 1}, 0);
        if (!t.levels.empty() && byKey) Select(t, 0, 0);
    } else {
        t.bar = w;
        // The item rectangles must be current before hit testing and before a pop-up is placed
        // under an item.
        LayoutMenuBar(w);
        t.levels.push_back(Level{bar, nullptr, -1});
        SendMessageA(t.owner, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
        if (byKey) {
            int i =
                key ? FindMnemonic(MenuFrom(bar), static_cast<char>(std::tolower(static_cast<int>(key)))) : 0;
            // Key 0 only highlights the first item and waits. A letter also opens or runs its
            // item, unless the owner answers WM_MENUCHAR with MNC_SELECT.
            bool execute = key != 0;
            if (i < 0) {
                // The owner may know the key (WM_MENUCHAR); else a beep.
                LRESULT r = SendMessageA(t.owner, WM_MENUCHAR, MAKEWPARAM(static_cast<BYTE>(key), 0),
                                         reinterpret_cast<LPARAM>(bar));
                Menu* m = MenuFrom(bar);
                if ((HIWORD(r) == MNC_EXECUTE || HIWORD(r) == MNC_SELECT) && m &&
                    LOWORD(r) < m->items.size() && IsWindow(t.owner)) {
                    i = LOWORD(r);
                    execute = HIWORD(r) == MNC_EXECUTE;
                } else {
                    if (HIWORD(r) != MNC_CLOSE) MessageBeep(0);
                    // Nothing has been selected or opened yet, so ending here needs no redraw; the
                    // owner still gets its closing messages.
                    active.End();
                    Finish(t, false, false);
                    return 0;
                }
            }
            Select(t, 0, i);
            if (execute) Choose(t, 0);
        } else {
            // The click that started tracking is replayed as a press, so it opens the item under
            // the pointer through the same path as later clicks.
            OnMouse(t, WM_LBUTTONDOWN, pt);
        }
    }
    if (!t.done) Run(t);
    active.End();
    Finish(t, false, true);
    return 0;
}

} // namespace standin::user

namespace standin {
void SetMenuResponder(MenuResponder responder) {
    // An empty responder makes TrackPopupMenuEx open real pop-ups again.
    user::Responder() = std::move(responder);
}
} // namespace standin

using namespace standin;
using namespace standin::user;

BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS) {
    Window* owner = Get(hwnd);
    if (!MenuFrom(hMenu) || !owner || g_active) return FALSE;
    Tracker t;
    ActiveTracker active(t);
    t.owner = hwnd;
    SendMessageA(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(hMenu), 0);
    if (Responder()) {
        SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu),
                     MAKELPARAM(0, IsSystemMenu(hMenu)));
        UINT cmd = Responder()(TrackedMenu{hMenu, hwnd, uFlags, POINT{x, y}});
        // An answer that is missing, disabled, a separator or a submenu counts as dismissal:
        // `chosen` stays 0 and no command is posted.
        if (cmd && ItemUsable(hMenu, cmd)) {
            HMENU holder = nullptr;
            int pos = -1;
            FindItem(hMenu, cmd, MF_BYCOMMAND, &holder, &pos);
            SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(cmd, GetMenuState(holder, cmd, MF_BYCOMMAND)),
                         reinterpret_cast<LPARAM>(holder));
            t.chosen = cmd;
            t.chosenSystem = IsSystemMenu(hMenu);
        }
    } else {
        OpenPopup(t, hMenu, POINT{x, y}, 0, (uFlags & TPM_RIGHTALIGN) != 0, (uFlags & TPM_BOTTOMALIGN) != 0);
        Run(t);
    }
    active.End();
    bool returnCmd = (uFlags & TPM_RETURNCMD) != 0;
    // TPM_RETURNCMD hands the id to the caller instead of posting it, and 0 then means nothing was
    // chosen. TPM_NONOTIFY also stops the post, but the call still returns TRUE.
    Finish(t, true, !returnCmd && !(uFlags & TPM_NONOTIFY));
    return returnCmd ? static_cast<BOOL>(t.chosen) : TRUE;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
    return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}

BOOL EndMenu() {
    // Only raises the flag; Run closes the pop-ups when it next tests it, so this can be called
    // from inside a message handler.
    if (g_active) g_active->done = true;
    return TRUE;
}
