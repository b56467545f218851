// The window table, creating and destroying windows, and calling window procedures.
//
// A handle's low word is this process's slot (4 bits) and the window's index (12 bits); its high
// word is the index's generation. Destroyed windows whose procedure is still running stay in
// memory (but not in the table) until the last call returns.
#include "detail/raise.h"
#include "wnd.h"

#include "dialog.h"
#include "win32/kernel.h"
#include "detail/gdi_display.h"

#include <algorithm>
#include <cstring>

namespace standin::user {
namespace {

// Maps window handles to the Window records the process owns, and runs a window's life from
// creation to release. CreateWindowExA fills a record, puts it in the table and then sends the
// creation messages; DestroyWindow sends WM_DESTROY down the tree, after which FinishDestroy
// releases resources from the leaves up. Handlers called on the way may destroy windows, so Get on
// a saved handle, or a WindowRef with the destroyed flag, tells whether the record can still be
// used. A destroyed record that is still busy waits in zombies for its last WindowRef.
constexpr uint32_t kDesktopHandle = 0x00010000u;
constexpr int kIndexCount = 4096;

struct TableSlot {
    std::unique_ptr<Window> window;
    uint16_t generation = 0;
};

struct Table {
    std::vector<TableSlot> slots = std::vector<TableSlot>(kIndexCount);
    int next = 1;
    std::unique_ptr<Window> desktop;
    std::vector<std::unique_ptr<Window>> zombies;
};

Table& T() {
    static Table* t = new Table; // windows may be touched during static destruction
    return *t;
}

HWND NewHandle(std::unique_ptr<Window> w) {
    Table& t = T();
    for (int tries = 0; tries < kIndexCount - 1; ++tries) {
        int index = t.next;
        // Cycles through 1 to 4095 (4095 % 4095 + 1 is 1). Index 0 is never given out, as the
        // desktop's fixed handle has it.
        t.next = t.next % (kIndexCount - 1) + 1;
        TableSlot& s = t.slots[index];
        if (s.window) continue;
        // Generations run from 1 to 0xFFFE, because Get takes a high word of 0 or 0xFFFF as
        // matching any generation. With generation 3, process slot 2 and index 5 the handle is
        // 0x00032005.
        s.generation = static_cast<uint16_t>(s.generation % 0xFFFE + 1);
        uint32_t value = (uint32_t(s.generation) << 16) | (uint32_t(ProcessSlot()) << 12) | uint32_t(index);
        w->hwnd = HandleFrom<HWND>(value);
        s.window = std::move(w);
        return s.window->hwnd;
    }
    return nullptr;
}

void FreeWindow(Window* w) {
    Table& t = T();
    auto it = std::find_if(t.zombies.begin(), t.zombies.end(), [w](auto& z) { return z.get() == w; });
    if (it != t.zombies.end()) t.zombies.erase(it);
}

// Takes a destroyed window out of the table; frees it unless a procedure still runs on it.
void Retire(Window* w) {
    Table& t = T();
    uint32_t index = HandleValue(w->hwnd) & 0xFFF;
    TableSlot& s = t.slots[index];
    // The slot may already hold another window, which must not be thrown out in place of w.
    if (s.window.get() != w) return;
    std::unique_ptr<Window> owned = std::move(s.window);
    // When no procedure runs on w, owned frees it at the end of this function, so callers must not
    // touch w afterwards.
    if (w->busy > 0) t.zombies.push_back(std::move(owned));
}

void Unlink(Window* w) {
    if (!w->parent) return;
    auto& list = w->parent->children;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

} // namespace

Window::Window() = default;
Window::~Window() = default;

WindowRef::WindowRef(Window* w) : w_(w) {
    if (w_) ++w_->busy;
}
WindowRef::~WindowRef() {
    // A window still in use when destroyed was parked in zombies by Retire; the last reference to
    // go frees it. A null window is accepted and ignored.
    if (w_ && --w_->busy == 0 && w_->destroyed) FreeWindow(w_);
}

void Ctl3dEnsureRegistered();

void EnsureInit() {
    Table& t = T();
    if (t.desktop) return;
    Ctl3dEnsureRegistered();
    auto d = std::make_unique<Window>();
    d->hwnd = HandleFrom<HWND>(kDesktopHandle);
    d->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    d->proc = DesktopProc;
    const DisplayProfile& p = GetDisplayProfile();
    d->rcWindow = d->rcClient = RECT{0, 0, p.width, p.height};
    d->created = true;
    // The desktop is stored before the calls below, so that one which asks for Desktop() finds it
    // and does not start the set-up again. Its class can only be looked up once the built-in
    // classes are registered.
    t.desktop = std::move(d);
    RegisterBuiltinClasses();
    t.desktop->cls = FindClass(MAKEINTATOM(0x8001), nullptr);
    InstallDCHooks();
    InvalidateScreenArea(Rgn(t.desktop->rcWindow));
    UpdateNow(t.desktop.get(), false, false); // the desktop shows from the start
}

Window* Desktop() {
    EnsureInit();
    return T().desktop.get();
}

bool IsDesktop(const Window* w) {
    return w && w == T().desktop.get();
}

bool KeepsTrackSizes(const Window* w) {
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the masked value is compared whole; a
    // nonzero test would also accept a window with just a border.
    return (w->style & WS_THICKFRAME) || (w->style & WS_CAPTION) == WS_CAPTION;
}

Window* Get(HWND hwnd) {
    uint32_t v = HandleValue(hwnd);
    if (!v) return nullptr;
    Table& t = T();
    if (v == kDesktopHandle) return Desktop();
    uint32_t low = v & 0xFFFF, high = v >> 16;
    if ((low >> 12) != ProcessSlot()) return nullptr;
    TableSlot& s = t.slots[low & 0xFFF];
    if (!s.window || s.window->destroyed) return nullptr;
    // A handle cut to 16 bits and widened again, with zeros or by sign, still finds its window:
    // 0x2005 and 0xFFFF2005 both reach index 5 of process slot 2. Any other high word must match
    // the slot's generation, which turns away handles of earlier windows.
    if (high != 0 && high != 0xFFFF && high != s.generation) return nullptr;
    return s.window.get();
}

Window* TopLevel(Window* w) {
    while (w && w->parent && !IsDesktop(w->parent))
        w = w->parent;
    return w;
}

bool IsVisibleAll(const Window* w) {
    for (; w; w = w->parent)
        if (!w->Visible()) return false;
    return true;
}

std::vector<Window*> TopLevels() {
    return Desktop()->children;
}

std::vector<HWND> Handles(const std::vector<Window*>& windows) {
    std::vector<HWND> out;
    out.reserve(windows.size());
    for (const Window* w : windows)
        out.push_back(w->hwnd);
    return out;
}

void ForEachWindow(const std::function<void(Window*)>& fn) {
    // By handle: fn may destroy windows the walk has yet to reach.
    std::function<void(HWND)> walk = [&](HWND h) {
        Window* w = Get(h);
        if (!w) return;
        // The children are listed before fn runs, since fn may destroy w. Children that fn adds to
        // w are not visited.
        std::vector<HWND> kids = Handles(w->children);
        fn(w);
        for (HWND c : kids)
            walk(c);
    };
    for (HWND top : Handles(TopLevels()))
        walk(top);
}

LRESULT CallProc(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!w || !w->proc) return 0;
    WindowRef ref(w);
    return w->proc(w->hwnd, msg, wParam, lParam);
}

LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A destroyed window answers 0 to everything, so callers that give 0 a meaning must tell the
    // two apart themselves. The pointer itself must still be valid.
    if (!w || w->destroyed) return 0;
    return CallProc(w, msg, wParam, lParam);
}

// --- creation ------------------------------------------------------------------------------

namespace {

int g_cascade = 0;

void DefaultPlacement(DWORD style, int& x, int& y, int& cx, int& cy, bool child) {
    const DisplayProfile& p = GetDisplayProfile();
    if (child || (style & WS_POPUP)) {
        if (x == CW_USEDEFAULT) x = y = 0;
        if (cx == CW_USEDEFAULT) cx = cy = 0;
        return;
    }
    if (x == CW_USEDEFAULT) {
        // Each defaulted window steps 26 pixels further and the ninth starts over: the third gets
        // step 52 and lands at (78, 78). Only x is tested; a defaulted x sets y too, as a
        // defaulted cx sets cy.
        int step = (g_cascade++ % 8) * 26;
        x = 26 + step;
        y = 26 + step;
    }
    if (cx == CW_USEDEFAULT) {
        cx = p.width * 3 / 4;
        cy = p.height * 3 / 4;
    }
}

void NotifyParents(Window* w, UINT event) {
    if (!w->IsChild() || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
    for (Window* p = w->parent; p && !IsDesktop(p); p = p->parent) {
        Send(p, WM_PARENTNOTIFY, MAKEWPARAM(event, w->id), reinterpret_cast<LPARAM>(w->hwnd));
        // The notice climbs as long as the ancestors are themselves children that pass it on. The
        // ancestor that stops it has still received it.
        if (!p->IsChild() || (p->exStyle & WS_EX_NOPARENTNOTIFY)) break;
    }
}

void ApplyMinMax(Window* w, int& cx, int& cy) {
    if (w->IsChild() || !KeepsTrackSizes(w)) return;
    MINMAXINFO mmi{};
    const DisplayProfile& p = GetDisplayProfile();
    mmi.ptMaxSize = {p.width + 8, p.height + 8};
    mmi.ptMaxPosition = {-4, -4};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = {p.width + 12, p.height + 12};
    Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // std::clamp needs its lower bound not to exceed the upper, and the procedure may answer with
    // any sizes. With a minimum of 300 and a maximum of 200 both bounds become 200, so the maximum
    // wins.
    cx = std::clamp<int>(cx, std::min(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x), mmi.ptMaxTrackSize.x);
    cy = std::clamp<int>(cy, std::min(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y), mmi.ptMaxTrackSize.y);
}

} // namespace

// Frees what the window holds and sends WM_NCDESTROY, children first.
static void FinishDestroy(Window* w) {
    for (HWND h : Handles(w->children))
        if (Window* c = Get(h)) FinishDestroy(c);
    // The children are gone by now, but w is still in the table, so its procedure can use the
    // handle. The clean-up comes after this last message so that it also takes what the handler
    // leaves behind, such as a new timer.
    Send(w, WM_NCDESTROY);
    KillWindowTimers(w->hwnd);
    PurgeWindowMessages(w->hwnd);
    CaretWindowDestroyed(w->hwnd);
    OnWindowDestroyed(w);
    ForgetWindowDCs(w);
    DestroyWindowMenus(w);
    for (Prop& p : w->props)
        if (p.ownsAtom) GlobalDeleteAtom(p.atom);
    w->props.clear();
    if (w->cls) --w->cls->windows;
    // From here Get no longer finds the window and Send answers 0 for it.
    w->destroyed = true;
    Unlink(w);
    // Must stay last, because it may free w.
    Retire(w);
}

static void SendDestroy(Window* w) {
    // Set before any message goes out: a handler that calls DestroyWindow on this window again
    // gets TRUE and no second round starts.
    w->destroying = true;
    ClipboardWindowLeaving(w->hwnd);
    Send(w, WM_DESTROY);
    // By handle: a child's WM_DESTROY may destroy its siblings.
    for (HWND h : Handles(w->children))
        if (Window* c = Get(h)) SendDestroy(c);
}

} // namespace standin::user

using namespace standin;
using namespace standin::user;

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                     LPVOID lpParam) {
    EnsureInit();
    std::shared_ptr<WndClass> cls = FindClass(lpClassName, hInstance);
    if (!cls) return Fail(ERROR_CANNOT_FIND_WND_CLASS);
    // A style with both WS_CHILD and WS_POPUP counts as a pop-up, so hWndParent then names an
    // owner and hMenu a menu.
    bool child = (dwStyle & (WS_CHILD | WS_POPUP)) == WS_CHILD;
    Window* parent = Desktop();
    HWND owner = nullptr;
    if (child) {
        parent = Get(hWndParent);
        if (!parent) return Fail(ERROR_TLW_WITH_WSCHILD);
    } else if (hWndParent && hWndParent != HWND_MESSAGE) {
        // An owner given as a child window is replaced by its top-level ancestor. An unknown
        // handle or the desktop leaves the window without an owner.
        Window* o = TopLevel(Get(hWndParent));
        if (o && !IsDesktop(o)) owner = o->hwnd;
    }

    auto made = std::make_unique<Window>();
    Window* w = made.get();
    w->cls = cls;
    w->proc = cls->proc;
    // Visibility is held back until the end, where ShowWindow finds a hidden window and goes
    // through the whole change to shown.
    w->style = dwStyle & ~WS_VISIBLE;
    w->exStyle = dwExStyle;
    if (!child && !(dwStyle & WS_POPUP)) w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
    if ((w->style & WS_THICKFRAME) || (w->style & WS_CAPTION) == WS_DLGFRAME ||
        (dwExStyle & WS_EX_DLGMODALFRAME))
        w->exStyle |= WS_EX_WINDOWEDGE;
    w->parent = parent;
    w->owner = owner;
    w->instance = hInstance;
    w->extra.assign(static_cast<size_t>(std::max(0, cls->wndExtra)), 0);
    if (child)
        w->id = reinterpret_cast<UINT_PTR>(hMenu);
    else
        w->menu = hMenu;
    // The table owns the record from here on; w stays valid as a plain pointer until the window is
    // retired.
    if (!NewHandle(std::move(made))) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    ++cls->windows;
    if (!child && !hMenu && !cls->menuName.empty()) {
        const std::string& n = cls->menuName;
        LPCSTR name = n[0] == '#' ? MAKEINTRESOURCEA(std::atoi(n.c_str() + 1)) : n.c_str();
        w->menu = LoadMenuA(cls->instance, name);
    }
    if (child)
        parent->children.push_back(w);
    else
        LinkZOrder(w, (dwExStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_TOP);

    DefaultPlacement(dwStyle, X, Y, nWidth, nHeight, child);
    ApplyMinMax(w, nWidth, nHeight);
    RECT pc = ParentClient(w);
    // X and Y are relative to the parent's client area while the record keeps screen coordinates:
    // a client origin of (100, 50) and X 10 give left 110. normalRect keeps the relative form.
    w->rcWindow = RECT{pc.left + X, pc.top + Y, pc.left + X + nWidth, pc.top + Y + nHeight};
    w->rcClient = w->rcWindow;
    w->normalRect = RECT{X, Y, X + nWidth, Y + nHeight};

    CREATESTRUCTA cs{lpParam, hInstance, hMenu,         hWndParent,   nHeight,     nWidth,
                     Y,       X,         LONG(dwStyle), lpWindowName, lpClassName, dwExStyle};
    // The handle is copied out because a handler may destroy the window and free w; the checks
    // below go through Get(hwnd).
    HWND hwnd = w->hwnd;
    if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        // A refused WM_NCCREATE is undone directly, without the hiding and parent notice of
        // DestroyWindow. If the procedure has already destroyed the window, nothing is left to
        // undo.
        if (Get(hwnd)) {
            SendDestroy(w);
            FinishDestroy(w);
        }
        return nullptr;
    }
    if (!Get(hwnd)) return nullptr;
    RECT calc = w->rcWindow;
    Send(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
    w->rcClient = calc;
    if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (Get(hwnd)) DestroyWindow(hwnd);
        return nullptr;
    }
    if (!Get(hwnd)) return nullptr;
    w->created = true;
    RECT pcl = ParentClient(w);
    int state = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    Send(w, WM_SIZE, state,
         MAKELPARAM(w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top));
    Send(w, WM_MOVE, 0, MAKELPARAM(w->rcClient.left - pcl.left, w->rcClient.top - pcl.top));
    if (!Get(hwnd)) return nullptr;
    NotifyParents(w, WM_CREATE);
    if (!Get(hwnd)) return nullptr;
    if (dwStyle & WS_VISIBLE) {
        int cmd = SW_SHOW;
        if (dwStyle & WS_MAXIMIZE) cmd = SW_SHOWMAXIMIZED;
        if (dwStyle & WS_MINIMIZE) cmd = SW_SHOWMINIMIZED;
        // ShowWindow works out the minimised or maximised rectangle only when the style bit is not
        // yet set, so both bits are cleared first. With both requested, minimising wins, as it is
        // tested last.
        w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        ShowWindow(hwnd, cmd);
    }
    return Get(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd) {
    Window* w = Get(hWnd);
    if (!w || IsDesktop(w)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (w->destroying) return TRUE;
    // Keeps w readable through all the handlers below, so that destroyed can be tested even after
    // one of them has finished the job.
    WindowRef keep(w);
    // Owned pop-ups go first. By handle: destroying one can destroy others of the list.
    for (HWND h : Handles(TopLevels()))
        if (Window* top = Get(h); top && top->owner == hWnd && !top->destroying) DestroyWindow(h);
    if (w->IsChild()) NotifyParents(w, WM_DESTROY);
    if (w->destroyed) return TRUE;
    if (w->Visible())
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    if (w->destroyed) return TRUE;
    OnWindowHidden(w);
    SendDestroy(w);
    // A handler may have destroyed an ancestor meanwhile, whose FinishDestroy then took this
    // window along.
    if (!w->destroyed) FinishDestroy(w);
    return TRUE;
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!lpPrevWndFunc) return 0;
    Window* w = Get(hWnd);
    // The window may be null here; the procedure is called all the same.
    WindowRef keep(w);
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

BOOL IsWindow(HWND hWnd) {
    if (Get(hWnd)) return TRUE;
    return RemoteIsWindow(hWnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    if (!Get(hWnd)) {
        DWORD pid = RemoteProcessId(hWnd);
        if (lpdwProcessId) *lpdwProcessId = pid;
        return pid ? pid : 0;
    }
    if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
    return GetCurrentThreadId();
}
