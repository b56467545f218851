// CMDIFrameWnd and CMDIChildWnd: the main frame with its MDI client, and the document windows
// inside it. The client window (platform) activates, maximises and arranges the children and keeps
// the Window menu; the classes here put each document type's menu in the main frame while one of
// its windows is active, and route commands through the active child first.
#include "classlib/docview.h"
#include "classlib/menu.h"

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_WM_DESTROY()
ON_WM_SIZE()
ON_COMMAND_EX(ID_WINDOW_ARRANGE, &CMDIFrameWnd::OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
ON_COMMAND(ID_WINDOW_NEW, &CMDIFrameWnd::OnWindowNew)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_MDIACTIVATE()
END_MESSAGE_MAP()

// --- the main frame -------------------------------------------------------------------------------

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                             CCreateContext* pContext) {
    if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
    // Taken once the frame exists. Document menus replace this one later, and OnUpdateFrameMenu
    // and OnDestroy need the handle to go back to it.
    m_hMenuDefault = ::GetMenu(m_hWnd);
    return TRUE;
}

// The Window menu is recognised by its contents: the first popup, counted from the right, that
// directly holds a command from ID_WINDOW_NEW to ID_WINDOW_SPLIT. Null for a null bar or when no
// popup qualifies.
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar) {
    if (!hMenuBar) return nullptr;
    for (int i = ::GetMenuItemCount(hMenuBar) - 1; i >= 0; --i) {
        HMENU popup = ::GetSubMenu(hMenuBar, i);
        if (!popup) continue;
        for (int k = 0, n = ::GetMenuItemCount(popup); k < n; ++k) {
            UINT id = ::GetMenuItemID(popup, k);
            if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_SPLIT) return popup;
        }
    }
    return nullptr;
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCTA lpcs, CCreateContext*) {
    // The menu is read from the window, since m_hMenuDefault is filled only after
    // CFrameWnd::LoadFrame has returned. A bar without a Window menu gives null here, and the
    // client then lists its children nowhere.
    CMenu* window = CMenu::FromHandle(GetWindowMenuPopup(::GetMenu(m_hWnd)));
    return CreateClient(lpcs, window);
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCTA, CMenu* pWindowMenu) {
    // The client appends the open children to this popup, numbering their items upwards from
    // AFX_IDM_FIRST_MDICHILD. MDIS_ALLCHILDSTYLES below makes it accept the styles a child asks
    // for in place of its own defaults.
    CLIENTCREATESTRUCT ccs{pWindowMenu ? pWindowMenu->m_hMenu : nullptr, AFX_IDM_FIRST_MDICHILD};
    // The client is the frame's pane: the layout gives it what the bars leave.
    m_hWndMDIClient = ::CreateWindowExA(
        WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | MDIS_ALLCHILDSTYLES, 0, 0, 0, 0,
        m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)), AfxGetInstanceHandle(),
        &ccs);
    return m_hWndMDIClient != nullptr;
}

// The client is asked on each call, so no copy of the active child has to be kept in step. Null
// when the active window has no permanent CMDIChildWnd object; *pbMaximized is then FALSE,
// whatever the client said.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const {
    BOOL maximized = FALSE;
    auto h = reinterpret_cast<HWND>(
        ::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized)));
    CMDIChildWnd* child = DYNAMIC_DOWNCAST(CMDIChildWnd, CWnd::FromHandlePermanent(h));
    if (pbMaximized) *pbMaximized = child && maximized;
    return child;
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate) {
    ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(HandleOf(pWndActivate)), 0);
}

void CMDIFrameWnd::MDIMaximize(CWnd* pWnd) {
    ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(HandleOf(pWnd)), 0);
}

void CMDIFrameWnd::MDIRestore(CWnd* pWnd) {
    ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(HandleOf(pWnd)), 0);
}

void CMDIFrameWnd::MDINext() {
    ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0);
}

void CMDIFrameWnd::MDIPrev() {
    ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 1);
}

void CMDIFrameWnd::MDICascade(int nType) {
    ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, static_cast<WPARAM>(nType), 0);
}

void CMDIFrameWnd::MDITile(int nType) {
    ::SendMessageA(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(nType), 0);
}

void CMDIFrameWnd::MDIIconArrange() {
    ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0);
}

// A null menu leaves that part as it is. The old frame menu may come back as a temporary CMenu, so
// the pointer must not be kept past idle time. The bar is not redrawn here, unlike in
// OnUpdateFrameMenu.
CMenu* CMDIFrameWnd::MDISetMenu(CMenu* pFrameMenu, CMenu* pWindowMenu) {
    auto old = reinterpret_cast<HMENU>(::SendMessageA(
        m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(pFrameMenu ? pFrameMenu->m_hMenu : nullptr),
        reinterpret_cast<LPARAM>(pWindowMenu ? pWindowMenu->m_hMenu : nullptr)));
    return CMenu::FromHandle(old);
}

// The menu comes from the first of three sources that has one: the argument, the active child's
// shared menu, the frame's default. The new bar's Window popup goes to the client with it, so that
// the list of children moves to the menu now shown.
void CMDIFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
    if (!hMenuAlt) {
        CMDIChildWnd* child = MDIGetActive();
        hMenuAlt = child && child->m_hMenuShared ? child->m_hMenuShared : m_hMenuDefault;
    }
    if (!hMenuAlt || !m_hWndMDIClient) return;
    ::SendMessageA(m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(hMenuAlt),
                   reinterpret_cast<LPARAM>(GetWindowMenuPopup(hMenuAlt)));
    ::DrawMenuBar(m_hWnd);
}

CView* CMDIFrameWnd::GetActiveView() const {
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveView() : CFrameWnd::GetActiveView();
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : CFrameWnd::GetActiveDocument();
}

// The caption is the frame's title followed by the active child's caption: title App with child
// Report:2 gives App - Report:2.
void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    if (!(GetStyle() & FWS_ADDTOTITLE)) return;
    BOOL maximized = FALSE;
    CMDIChildWnd* child = MDIGetActive(&maximized);
    CString title = m_strTitle;
    // A maximised child's name is added by the system, in brackets.
    if (bAddToTitle && child && !maximized) {
        CString name;
        child->GetWindowText(name);
        if (!name.IsEmpty()) title = m_strTitle + " - " + name;
    }
    // Compared with the text last set and not with the window's caption, in which the system shows
    // a maximised child's name as well.
    if (title == m_strShownTitle) return;
    m_strShownTitle = title;
    SetWindowText(title);
}

// Commands go to the active child, then to this frame's message map, then to the application, and
// stop at the first that handles them. So a child can override a command of the frame.
BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CMDIChildWnd* child = MDIGetActive();
        child && child->OnCmdMsgWithinFrame(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The frame's accelerators are tried before the MDI system keys such as Ctrl+F4. TRUE means that
// the key has been used up and must not be dispatched too.
BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
    if (m_hAccelTable && ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, pMsg)) return TRUE;
    return ::TranslateMDISysAccel(m_hWndMDIClient, pMsg);
}

// DefFrameProc needs the client's handle: it passes on the Window menu's choice of a child, hands
// the focus to the client and shows a maximised child in the caption.
LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

void CMDIFrameWnd::OnDestroy() {
    // The document types' menus belong to their templates: the frame goes with its own.
    if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault) OnUpdateFrameMenu(m_hMenuDefault);
    CFrameWnd::OnDestroy();
}

void CMDIFrameWnd::OnSize(UINT nType, int, int) {
    // The layout places the client; the default handling would give it the whole client area.
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID) {
    switch (nID) {
    case ID_WINDOW_ARRANGE:
        MDIIconArrange();
        return TRUE;
    case ID_WINDOW_CASCADE:
        MDICascade();
        return TRUE;
    case ID_WINDOW_TILE_HORZ:
        MDITile(MDITILE_HORIZONTAL);
        return TRUE;
    case ID_WINDOW_TILE_VERT:
        MDITile(MDITILE_VERTICAL);
        return TRUE;
    default:
        return FALSE;
    }
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI) {
    pCmdUI->Enable(MDIGetActive() != nullptr);
}

void CMDIFrameWnd::OnWindowNew() {
    CMDIChildWnd* active = MDIGetActive();
    CDocument* doc = active ? active->GetActiveDocument() : nullptr;
    CDocTemplate* t = doc ? doc->GetDocTemplate() : nullptr;
    if (!t) return;
    CFrameWnd* frame = t->CreateNewFrame(doc, active);
    // CMDIChildWnd::LoadFrame creates its window hidden, so a child frame that skipped this step
    // would stay out of sight.
    if (frame) t->InitialUpdateFrame(frame, doc);
}

// --- the document windows -----------------------------------------------------------------------

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
    // The child's parent is the MDI client and the client's parent is the frame, hence two steps.
    // Null when the outer window is not a CMDIFrameWnd object, which callers check for.
    HWND client = ::GetParent(m_hWnd);
    return DYNAMIC_DOWNCAST(CMDIFrameWnd, CWnd::FromHandlePermanent(::GetParent(client)));
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                             CCreateContext* pContext) {
    m_nIDResource = nIDResource;
    m_nIDHelp = nIDResource;
    CString strings;
    strings.LoadString(nIDResource);
    CString title = strings.SpanExcluding("\n");
    auto* main = DYNAMIC_DOWNCAST(CMDIFrameWnd, pParentWnd ? pParentWnd : AfxGetMainWnd());
    // Without a client no window is made, so no window message would end the object. PostNcDestroy
    // is called by hand instead, and the object must not be touched after it.
    if (!main || !main->m_hWndMDIClient) {
        PostNcDestroy(); // a frame that fails to load deletes itself
        return FALSE;
    }
    // The menu and the accelerators are borrowed from the template and shared between its windows;
    // this object must not destroy them.
    auto* t = pContext ? DYNAMIC_DOWNCAST(CMultiDocTemplate, pContext->m_pNewDocTemplate) : nullptr;
    if (t) {
        m_hMenuShared = t->m_hMenuShared;
        m_hAccelTable = t->m_hAccelTable;
    }
    HICON icon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
    LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW),
                                     reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), icon);
    // Shown by the template's initial update.
    return Create(cls, title, (dwDefaultStyle | WS_CHILD) & ~WS_VISIBLE, rectDefault, main, pContext);
}

namespace {
struct MdiCreate {
    HWND client;
};
// Creates the window by asking the client, which then knows it as one of its children. The
// creation parameter travels in lParam, where OnCreate finds it. WS_MAXIMIZE and WS_VISIBLE are
// held back, and Create applies them with ShowWindow once the window exists.
HWND MakeThroughClient(const CREATESTRUCTA& cs, void* data) {
    MDICREATESTRUCTA mcs{cs.lpszClass,
                         cs.lpszName,
                         cs.hInstance,
                         cs.x,
                         cs.y,
                         cs.cx,
                         cs.cy,
                         static_cast<DWORD>(cs.style & ~(WS_MAXIMIZE | WS_VISIBLE)),
                         reinterpret_cast<LPARAM>(cs.lpCreateParams)};
    return reinterpret_cast<HWND>(::SendMessageA(static_cast<MdiCreate*>(data)->client, WM_MDICREATE, 0,
                                                 reinterpret_cast<LPARAM>(&mcs)));
}
} // namespace

BOOL CMDIChildWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CMDIFrameWnd* pParentWnd, CCreateContext* pContext) {
    if (!pParentWnd) pParentWnd = DYNAMIC_DOWNCAST(CMDIFrameWnd, AfxGetMainWnd());
    if (!pParentWnd || !pParentWnd->m_hWndMDIClient) {
        PostNcDestroy();
        return FALSE;
    }
    m_strTitle = lpszWindowName;
    // CW_USEDEFAULT in left leaves place and size to the client, and the other sides are ignored.
    // Otherwise the corners become a size: 10, 20, 310, 220 gives x 10, y 20, width 300, height
    // 200.
    bool placed = rect.left == CW_USEDEFAULT;
    CREATESTRUCTA cs{};
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle | WS_CHILD);
    cs.x = rect.left;
    cs.y = placed ? CW_USEDEFAULT : rect.top;
    cs.cx = placed ? CW_USEDEFAULT : rect.right - rect.left;
    cs.cy = placed ? CW_USEDEFAULT : rect.bottom - rect.top;
    cs.hwndParent = pParentWnd->m_hWndMDIClient;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = pContext;
    MdiCreate data{pParentWnd->m_hWndMDIClient};
    if (!CreateHooked(cs, MakeThroughClient, &data)) return FALSE;
    // cs still has the style bits that MakeThroughClient removed from its copy. Maximised wins
    // over minimised when both are set.
    if (cs.style & WS_VISIBLE) {
        ShowWindow((cs.style & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                   : (cs.style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                              : SW_SHOWNORMAL);
        if (m_hWnd) MDIActivate();
    }
    return m_hWnd != nullptr;
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCTA lpcs) {
    // The MDI client hands on the context in its own creation record.
    auto* mcs = static_cast<MDICREATESTRUCTA*>(lpcs->lpCreateParams);
    return OnCreateHelper(lpcs, mcs ? reinterpret_cast<CCreateContext*>(mcs->lParam) : nullptr);
}

void CMDIChildWnd::MDIDestroy() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIActivate() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIMaximize() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIRestore() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CMDIChildWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    HWND h = m_hWnd;
    // The object may be deleted with its window: only the handle is used after this.
    MDIDestroy();
    return !::IsWindow(h);
}

// With -1 the window comes up maximised if the active child is maximised, as the client carries
// that state from child to child, or if its own style says so; then minimised by style, else
// plainly shown.
void CMDIChildWnd::ActivateFrame(int nCmdShow) {
    if (nCmdShow == -1) {
        BOOL maximized = FALSE;
        CMDIFrameWnd* main = GetMDIFrame();
        if (main) main->MDIGetActive(&maximized);
        DWORD style = GetStyle();
        nCmdShow = (maximized || (style & WS_MAXIMIZE)) ? SW_SHOWMAXIMIZED
                   : (style & WS_MINIMIZE)              ? SW_SHOWMINIMIZED
                                                        : SW_SHOW;
    }
    HWND h = m_hWnd;
    ShowWindow(nCmdShow);
    // ShowWindow can end in the destruction of window and object, so the saved handle is tested
    // before a member is used.
    if (::IsWindow(h)) MDIActivate();
}

// With a document titled Report, m_nWindow 0 gives Report and 2 gives Report:2. Without a
// document, or with bAddToTitle FALSE, the frame's own title is used.
void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CMDIFrameWnd* main = GetMDIFrame();
    if (GetStyle() & FWS_ADDTOTITLE) {
        CDocument* doc = GetActiveDocument();
        CString title = m_strTitle;
        if (bAddToTitle && doc) {
            title = doc->GetTitle();
            if (m_nWindow > 0) title.Format("%s:%d", static_cast<LPCSTR>(doc->GetTitle()), m_nWindow);
        }
        CString now;
        GetWindowText(now);
        if (now != title) SetWindowText(title);
    }
    // Last, because the main frame builds its caption from this window's new text.
    if (main) main->OnUpdateFrameTitle(bAddToTitle);
}

// On deactivation in favour of another child nothing is done, since that child's own activation
// brings its menu.
void CMDIChildWnd::OnUpdateFrameMenu(BOOL bActivate, CWnd* pActivateWnd, HMENU hMenuAlt) {
    CMDIFrameWnd* main = GetMDIFrame();
    if (!main) return;
    if (bActivate)
        main->OnUpdateFrameMenu(hMenuAlt ? hMenuAlt : m_hMenuShared);
    else if (!pActivateWnd)
        main->OnUpdateFrameMenu(main->m_hMenuDefault); // the last child going: the frame's own menu
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* pMsg) {
    // The document type's keys are commands of the main frame.
    CMDIFrameWnd* main = GetMDIFrame();
    // The accelerator's command is sent to the main frame, whose OnCmdMsg offers it to the active
    // child first.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable && main)
        return ::TranslateAcceleratorA(main->m_hWnd, m_hAccelTable, pMsg);
    return FALSE;
}

// A window with a procedure in m_pfnSuper hands its messages to that. Others need DefMDIChildProc,
// which does the maximising, activation and menu keys of an MDI child.
LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefMDIChildProcA(m_hWnd, message, wParam, lParam);
}

void CMDIChildWnd::OnSize(UINT nType, int cx, int cy) {
    // The base handling may destroy the window and this object, so the handle is saved before the
    // call.
    HWND h = m_hWnd;
    CFrameWnd::OnSize(nType, cx, cy);
    // Maximised or back, the main frame's caption names this child differently.
    if (::IsWindow(h))
        if (CMDIFrameWnd* main = GetMDIFrame()) main->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnSetFocus(CWnd* pOldWnd) {
    // The client makes a child that takes the focus its active one.
    CMDIFrameWnd* main = GetMDIFrame();
    if (main && main->MDIGetActive() != this) Default();
    if (m_hWnd) CFrameWnd::OnSetFocus(pOldWnd);
}

void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd) {
    (void)pDeactivateWnd;
    CView* view = GetActiveView();
    // The same call tells the view of gaining and of losing activation. Its handler may close the
    // window, hence the test before menu and title are updated.
    if (view) view->OnActivateView(bActivate, view, view);
    if (!m_hWnd) return;
    OnUpdateFrameMenu(bActivate, pActivateWnd, nullptr);
    if (CMDIFrameWnd* main = GetMDIFrame()) main->OnUpdateFrameTitle(TRUE);
}
