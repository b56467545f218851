/*
 * Ties window handles to CWnd objects and carries messages from the system to the objects'
 * handlers. Creation publishes the object in g_creating, and the first message to reach
 * AfxWndProc, or the first its parent hears about the control, attaches it; a window reached by
 * neither is subclassed once made. AfxWndProc records the message in g_current and calls
 * WindowProc, which tries OnWndMsg and falls back on DefWindowProc. Messages about a control can
 * be reflected to the control's own object through ReflectTo. On WM_NCDESTROY the object is
 * detached before PostNcDestroy, which may delete it.
 */
#include "classlib/wnd.h"

#include "classlib/gdiobj.h"
#include "classlib/menu.h"
#include "handlemap.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {

// Built on first use, so the map is ready even for a CWnd used during static initialisation.
HandleMap<HWND, CWnd>& Windows() {
    static HandleMap<HWND, CWnd> map;
    return map;
}

// The object whose window CreateEx is making: the first message of a window of the library's
// classes attaches it. A control of a system class is attached when its parent first hears of it
// (an owner-drawn list measures its items while it is made).
CWnd* g_creating = nullptr;
// Parent and id let ReflectTo recognise the control being made before any object is attached to
// its handle.
HWND g_creatingParent = nullptr;
UINT g_creatingId = 0;
// The message each nested WindowProc call handles, innermost last.
MSG g_current{};

} // namespace

// Window procedure of the registered classes and of subclassed windows. A handle without an object
// goes to the pending creation if there is one, else to the system's default handling.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = Windows().Permanent(hWnd);
    if (!wnd && g_creating) {
        wnd = g_creating;
        // Cleared before the object sees any message, so that windows its handlers create, such as
        // children made in WM_CREATE, are not taken for it.
        g_creating = nullptr;
        wnd->Attach(hWnd);
    }
    if (!wnd) return DefWindowProcA(hWnd, message, wParam, lParam);
    // Handlers send further messages, which re-enter this function; restoring the copy gives
    // Default and ReflectLastMsg the outer message again.
    MSG before = g_current;
    g_current = MSG{hWnd, message, wParam, lParam, 0, {0, 0}};
    LRESULT r = wnd->WindowProc(message, wParam, lParam);
    g_current = before;
    // A handler may have detached or deleted the object, so the pointer is compared with the map's
    // entry before it is used again.
    if (message == WM_NCDESTROY && Windows().Permanent(hWnd) == wnd) {
        // The window is gone: the object lets go of it and may delete itself.
        wnd->Detach();
        wnd->m_pfnSuper = nullptr;
        // Nothing may touch wnd after this call, since an override may delete the object.
        wnd->PostNcDestroy();
    }
    return r;
}

// The class name is built from the style and the three handles, so equal arguments give the same
// class and a repeated call registers nothing. Null means that registration failed.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
    static std::map<std::string, std::string> names;
    char key[128];
    std::snprintf(key, sizeof key, "ClasslibWnd:%x:%p:%p:%p", nClassStyle, static_cast<void*>(hCursor),
                  static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    auto it = names.find(key);
    if (it != names.end()) return it->second.c_str();
    WNDCLASSA wc{};
    wc.style = nClassStyle;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.hIcon = hIcon;
    wc.lpszClassName = key;
    WNDCLASSA existing;
    // The class may be registered already though names does not list it; then it is used as it
    // stands.
    if (!GetClassInfoA(wc.hInstance, key, &existing) && !RegisterClassA(&wc)) return nullptr;
    // The pointer stays valid for callers: the map is static, nothing is erased from it, and its
    // nodes do not move.
    return names.emplace(key, key).first->second.c_str();
}

// --- handle map -----------------------------------------------------------------------------------

CWnd::~CWnd() {
    // Only the object the map holds for the handle destroys the window; a mere wrapper leaves it
    // alone. Derived parts are gone by now, so messages sent meanwhile reach CWnd's own virtuals,
    // not overrides.
    if (m_hWnd && Windows().Permanent(m_hWnd) == this) DestroyWindow();
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    return Windows().FromHandle(hWnd, &CWnd::m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    return Windows().Permanent(hWnd);
}

void CWnd::DeleteTempMap() {
    Windows().DeleteTemporary(&CWnd::m_hWnd);
}

BOOL CWnd::Attach(HWND hWndNew) {
    return Windows().Attach(this, &CWnd::m_hWnd, hWndNew);
}

HWND CWnd::Detach() {
    return Windows().Detach(this, &CWnd::m_hWnd);
}

// Takes over an existing window. The object is attached before the procedure is swapped, so the
// first message through AfxWndProc already finds it in the map.
BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!Attach(hWnd)) return FALSE;
    PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // A window that already used AfxWndProc gets no super procedure; otherwise DefWindowProc would
    // call back into AfxWndProc without end.
    m_pfnSuper = old == AfxWndProc ? nullptr : old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    HWND control = ::GetDlgItem(HandleOf(pParent), static_cast<int>(nID));
    return control ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    // The old procedure goes back while m_hWnd still names the window, so this has to come before
    // Detach.
    if (m_pfnSuper) SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// --- creation -------------------------------------------------------------------------------------

BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs) {
    // A class name set by the caller or by an override is kept; only a null one gets the default
    // class with double clicks, arrow cursor and window-colour background.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    return TRUE;
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void* pContext) {
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    // The system takes a child's id in the menu argument, hence the cast. Edges become sizes: left
    // 10 and right 110 give a width of 100.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, HandleOf(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
    CREATESTRUCTA cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    // The arguments travel in cs so that PreCreateWindow can change any of them before the window
    // is made from it.
    return CreateHooked(
        cs,
        [](const CREATESTRUCTA& c, void*) {
            return CreateWindowExA(c.dwExStyle, c.lpszClass, c.lpszName, static_cast<DWORD>(c.style), c.x,
                                   c.y, c.cx, c.cy, c.hwndParent, c.hMenu, c.hInstance, c.lpCreateParams);
        },
        nullptr);
}

// Runs make with this object published as the one being created. The make function must create the
// window from cs and return its handle, or null on failure; data is passed to it untouched.
BOOL CWnd::CreateHooked(CREATESTRUCTA& cs, HWND (*make)(const CREATESTRUCTA& cs, void* data), void* data) {
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    // Creations nest when a handler makes another window, so the outer one is saved here and put
    // back after make.
    CWnd* outer = g_creating;
    HWND outerParent = g_creatingParent;
    UINT outerId = g_creatingId;
    g_creating = this;
    // Without WS_CHILD the hMenu field is a menu handle, not an id; the null parent then keeps
    // ReflectTo from matching on it.
    g_creatingParent = (cs.style & WS_CHILD) ? cs.hwndParent : nullptr;
    g_creatingId = static_cast<UINT>(reinterpret_cast<UINT_PTR>(cs.hMenu));
    HWND h = make(cs, data);
    // Whoever attaches the object clears g_creating, so a changed value means it has met its
    // window. The object may already be deleted, so its address is compared and no member is read.
    bool reached = g_creating != this;
    g_creating = outer;
    g_creatingParent = outerParent;
    g_creatingId = outerId;
    if (!h) {
        // A window that failed on WM_CREATE was destroyed, and PostNcDestroy has run already.
        if (!reached) PostNcDestroy();
        return FALSE;
    }
    // Neither AfxWndProc nor a message to the parent attached the object while make ran, so it is
    // hooked in now; earlier messages went to the class's own procedure alone.
    if (!reached) SubclassWindow(h); // a class of its own procedure
    return m_hWnd == h;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    HWND h = m_hWnd;
    // Handle and ownership are read before the call, because members cannot be read once the
    // object has deleted itself.
    bool mine = Windows().Permanent(h) == this;
    BOOL ok = ::DestroyWindow(h);
    // The object may have deleted itself with its window: only the map is asked. A window
    // whose last message never reached us is let go here.
    if (mine && Windows().Permanent(h) == this) Detach();
    return ok;
}

// --- messages -------------------------------------------------------------------------------------

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

const MSG* CWnd::GetCurrentMessage() {
    // Time and position are filled in on request, not for each message. The pointer leads to the
    // shared g_current, whose contents change with the next message handled.
    g_current.time = static_cast<DWORD>(GetMessageTime());
    DWORD pos = GetMessagePos();
    // The halves are signed, as screens left of or above the primary one have negative
    // coordinates: 0xFFF6 becomes -10, not 65526.
    g_current.pt = POINT{static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos))};
    return &g_current;
}

LRESULT CWnd::Default() {
    // Passes on the message as it arrived, whatever a handler did to its own copies of the
    // parameters.
    return DefWindowProc(g_current.message, g_current.wParam, g_current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed control keeps its built-in behaviour through its former procedure; other
    // windows get the system default.
    if (m_pfnSuper) return CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

// --- reflection -------------------------------------------------------------------------------------

namespace {
// The control a message to its parent is about; null when it names none.
HWND ReflectTarget(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        // Null for menu commands, accelerators and the window's own scroll bars, which no control
        // sent.
        return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
        return lParam ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // For an owner-drawn menu item hwndItem holds a menu handle, not a window.
        return d && d->CtlType != ODT_MENU ? d->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // This structure carries just the control's id, so the window is looked up among the
        // parent's children.
        return m && m->CtlType != ODT_MENU ? ::GetDlgItem(parent, static_cast<int>(m->CtlID)) : nullptr;
    }
    case WM_COMPAREITEM:
        return lParam ? reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_DELETEITEM:
        return lParam ? reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_PARENTNOTIFY:
        // For the mouse events this message also reports, lParam holds coordinates and must not be
        // read as a handle.
        return LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY ? reinterpret_cast<HWND>(lParam)
                                                                           : nullptr;
    default:
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
            return reinterpret_cast<HWND>(lParam);
        return nullptr;
    }
}

// Offers a message the parent received to the control it is about; TRUE when the control's object
// handled it.
BOOL ReflectTo(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    HWND child = ReflectTarget(parent, message, wParam, lParam);
    // WM_CTLCOLORDLG names the dialog itself, which is no child to reflect to.
    if (!child || child == parent) return FALSE;
    CWnd* control = CWnd::FromHandlePermanent(child);
    // A system-class control can notify its parent before CreateHooked has its handle. If parent
    // and id match the pending creation, the object is subclassed here, and CreateHooked then
    // finds it reached and does not do so again.
    if (!control && g_creating && !g_creating->m_hWnd && g_creatingParent == parent &&
        static_cast<UINT>(::GetDlgCtrlID(child)) == g_creatingId) {
        control = g_creating;
        g_creating = nullptr;
        control->SubclassWindow(child);
    }
    return control && control->OnChildNotify(message, wParam, lParam, pResult);
}
} // namespace

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
    CWnd* control = CWnd::FromHandlePermanent(hWndChild);
    return control && control->OnChildNotify(g_current.message, g_current.wParam, g_current.lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Looks for the control's own handler under the message number shifted by WM_REFLECT_BASE, so
// reflected entries cannot be confused with messages sent to the control directly.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = 0;
    UINT lookup = WM_REFLECT_BASE + message, code = 0, kind = 0;
    ClasslibNotify notify{&result, nullptr};
    // Handlers get the result's address, except for WM_NOTIFY, where extra points to the pair of
    // result and header.
    void* extra = &result;
    if (message == WM_COMMAND) {
        code = HIWORD(wParam);
    } else if (message == WM_NOTIFY) {
        notify.pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        code = notify.pNMHDR ? notify.pNMHDR->code : 0;
        extra = &notify;
    } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        lookup = WM_REFLECT_BASE + WM_CTLCOLOR;
        // The seven colour messages share one entry and differ by kind: WM_CTLCOLOREDIT, 0x133,
        // less 0x132 gives 1.
        kind = message - WM_CTLCOLORMSGBOX;
    }
    const MessageMapEntry* e = FindEntry(GetMessageMap(), lookup, code, 0);
    // An entry that returns zero declines the message, which is then the parent's to handle.
    if (!e || !e->pfn(this, {message, wParam, lParam, kind, extra})) return FALSE;
    if (pResult) *pResult = message == WM_COMMAND ? 1 : result;
    return TRUE;
}

LRESULT CWnd::ReflectOrDefault() {
    LRESULT result = 0;
    if (ReflectTo(m_hWnd, g_current.message, g_current.wParam, g_current.lParam, &result)) return result;
    return Default();
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        // WM_COMMAND and WM_NOTIFY are offered to the control first and then to the parent's map;
        // the messages further down go the other way round.
        if (!OnCommand(wParam, lParam)) return FALSE;
        *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        LRESULT r = 0;
        if (!OnNotify(wParam, lParam, &r)) return FALSE;
        *pResult = r;
        return TRUE;
    }
    UINT kind = 0;
    UINT lookup = message;
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        kind = message - WM_CTLCOLORMSGBOX;
        lookup = WM_CTLCOLOR;
    }
    const MessageMapEntry* e = nullptr;
    // Registered messages get their numbers at run time, so entries hold a pointer to the variable
    // with the number. The maps are searched from the most derived class to its bases, and the
    // first match wins.
    if (message >= 0xC000) {
        for (const MessageMap* map = GetMessageMap(); map && !e;
             map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
            for (const MessageMapEntry* x = map->lpEntries; x->pfn && !e; ++x)
                if (x->pRegistered && *x->pRegistered == message) e = x;
    } else {
        e = FindEntry(GetMessageMap(), lookup, 0, 0);
    }
    // Without a handler of the parent's own, the control the message is about may take it.
    if (!e) return ReflectTo(m_hWnd, message, wParam, lParam, pResult);
    // A handler that was found settles the message even if its result is 0; it has to call Default
    // itself to get the default handling.
    result = e->pfn(this, {message, wParam, lParam, kind, nullptr});
    *pResult = result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    // Accelerators (code 1) without a control count as commands.
    if (!control && nCode == 1) nCode = CN_COMMAND;
    if (!control && nID == 0) return FALSE;
    // A control's notification goes to the control first.
    if (control && ReflectTo(m_hWnd, WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr) return FALSE;
    if (ReflectTo(m_hWnd, WM_NOTIFY, wParam, lParam, pResult)) return TRUE;
    ClasslibNotify notify{pResult, hdr};
    // The high word marks the code as a notification, and the low word keeps its lower 16 bits:
    // NM_CLICK, -2, becomes 0x004EFFFE.
    return OnCmdMsg(static_cast<UINT>(hdr->idFrom), static_cast<int>(MAKELONG(hdr->code, WM_NOTIFY)), &notify,
                    nullptr);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
    // The children are listed first and each looked up again: a handler may destroy windows.
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    for (HWND child : children) {
        if (!::IsWindow(child)) continue;
        ::SendMessageA(child, message, wParam, lParam);
        if (!bDeep || !::IsWindow(child)) continue;
        // FromHandle is used so that the descent also passes through children that have no
        // permanent object.
        if (CWnd* w = FromHandle(child)) w->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}
