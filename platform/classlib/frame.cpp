/*
 * Runs frame windows: creates them with title, menu and accelerators, hosts a view, and routes
 * commands from the active view to the frame and then to the application. LoadFrame and Create
 * lead into OnCreate, which makes the client view before the first layout. For a frame with a
 * document, InitialUpdateFrame then updates the views, shows the window and sets the title.
 * m_pViewActive is the state behind focus, command routing and the active document. OnClose
 * decides between closing the document and only the window, and PostNcDestroy frees the object.
 */
#include "classlib/bars.h"
#include "classlib/docview.h"

#include <algorithm>
#include "classlib/menu.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CFrameWnd::OnIdleUpdateCmdUI)
ON_COMMAND_EX(ID_VIEW_TOOLBAR, &CFrameWnd::OnBarCheck)
ON_COMMAND_EX(ID_VIEW_STATUS_BAR, &CFrameWnd::OnBarCheck)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, &CFrameWnd::OnUpdateControlBarMenu)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, &CFrameWnd::OnUpdateControlBarMenu)
ON_NOTIFY_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, &CFrameWnd::OnToolTipText)
ON_MESSAGE(WM_MENUSELECT, &CFrameWnd::OnMenuSelectPrompt)
ON_MESSAGE(WM_EXITMENULOOP, &CFrameWnd::OnExitMenuLoopPrompt)
ON_UPDATE_COMMAND_UI_RANGE(ID_INDICATOR_CAPS, ID_INDICATOR_SCRL, &CFrameWnd::OnUpdateKeyIndicator)
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

// The walk starts at the parent, so a frame passed in is never its own result. Windows without a
// permanent object are stepped over. For a popup GetParent gives the owner, so the walk can lead
// from a dialog to the frame that owns it.
CFrameWnd* GetParentFrameOf(const CWnd* pWnd) {
    if (!pWnd) return nullptr;
    for (HWND h = ::GetParent(pWnd->m_hWnd); h; h = ::GetParent(h)) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(w);
    }
    return nullptr;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTA& cs) {
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                          CCreateContext* pContext) {
    m_nIDResource = nIDResource;
    CString strings;
    strings.LoadString(nIDResource);
    // The resource string holds parts separated by newlines, and the title is the first:
    // "Edit\nText" gives "Edit".
    m_strTitle = strings.SpanExcluding("\n");
    HINSTANCE resources = AfxGetResourceHandle();
    HICON icon = ::LoadIconA(resources, MAKEINTRESOURCEA(nIDResource));
    LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW),
                                     reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), icon);
    HMENU menu = ::LoadMenuA(resources, MAKEINTRESOURCEA(nIDResource));
    m_hAccelTable = ::LoadAcceleratorsA(resources, MAKEINTRESOURCEA(nIDResource));
    if (!CreateEx(0, cls, m_strTitle, dwDefaultStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, HandleOf(pParentWnd), menu, pContext)) {
        if (menu) ::DestroyMenu(menu);
        return FALSE;
    }
    // A frame made by a template gets its initial update with its document.
    if (!pContext) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) {
    m_strTitle = lpszWindowName;
    HMENU menu = lpszMenuName ? ::LoadMenuA(AfxGetResourceHandle(), lpszMenuName) : nullptr;
    // A named menu that can't be loaded fails the call before any window exists.
    if (lpszMenuName && !menu) return FALSE;
    // The default rectangle lets the system place and size the window.
    bool placed = rect.left == CW_USEDEFAULT;
    // For rectDefault, right - left would be 0 - CW_USEDEFAULT, which overflows an int, so the
    // size is passed as CW_USEDEFAULT too. A rectangle of 10, 10, 210, 110 gives a window 200 wide
    // and 100 high.
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                  placed ? CW_USEDEFAULT : rect.right - rect.left,
                  placed ? CW_USEDEFAULT : rect.bottom - rect.top, HandleOf(pParentWnd), menu, pContext)) {
        if (menu) ::DestroyMenu(menu);
        return FALSE;
    }
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCTA lpcs) {
    return OnCreateHelper(lpcs, static_cast<CCreateContext*>(lpcs->lpCreateParams));
}

int CFrameWnd::OnCreateHelper(LPCREATESTRUCTA lpcs, CCreateContext* context) {
    // Returning -1 from WM_CREATE makes the window creation fail.
    if (!OnCreateClient(lpcs, context)) return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCTA, CCreateContext* pContext) {
    if (pContext && pContext->m_pNewViewClass) return CreateView(pContext) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
    CObject* made = pContext->m_pNewViewClass->CreateObject();
    // The cast gives null for an object that isn't a window as well as for a failed CreateObject;
    // deleting null does nothing.
    auto* view = DYNAMIC_DOWNCAST(CWnd, made);
    if (!view) {
        delete made;
        return nullptr;
    }
    // The view deletes itself when its window goes, also when creation fails.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this, nID,
                      pContext))
        return nullptr;
    // The first view becomes the active one by itself; views made later leave the choice alone.
    if (auto* v = DYNAMIC_DOWNCAST(CView, view); v && !m_pViewActive) m_pViewActive = v;
    return view;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
    CView* old = m_pViewActive;
    if (pViewNew == old) return;
    // The pointer is null while the old view hears of its deactivation, so code that reads it then
    // sees neither view. With bNotify FALSE the change is silent.
    m_pViewActive = nullptr;
    if (bNotify && old) old->OnActivateView(FALSE, pViewNew, old);
    m_pViewActive = pViewNew;
    if (bNotify && pViewNew) pViewNew->OnActivateView(TRUE, pViewNew, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
    // -1 leaves the choice to the frame: a visible window keeps its size and state, a hidden one
    // is shown at normal size.
    if (nCmdShow == -1) nCmdShow = IsWindowVisible() ? SW_SHOW : SW_SHOWNORMAL;
    ShowWindow(nCmdShow);
    ::SetForegroundWindow(m_hWnd);
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
    CView* view = GetActiveView();
    // With no active view yet, the window with the first pane's ID is taken, provided it is a
    // CView.
    if (!view) {
        HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
        view = DYNAMIC_DOWNCAST(CView, CWnd::FromHandlePermanent(pane));
    }
    if (bMakeVisible) {
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
        // Set without notice, because the view is told below, once the frame is visible.
        if (view) SetActiveView(view, FALSE);
        int show = -1;
        CWinApp* app = AfxGetApp();
        // Only the main window takes the application's show mode; other frames go by
        // ActivateFrame's rule for -1.
        if (app && app->m_pMainWnd == this) show = app->m_nCmdShow;
        ActivateFrame(show);
        if (view) view->OnActivateView(TRUE, view, view);
    }
    if (pDoc) pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    if (!(GetStyle() & FWS_ADDTOTITLE)) return;
    CDocument* doc = GetActiveDocument();
    CString title = m_strTitle;
    if (bAddToTitle && doc) {
        CString name = doc->GetTitle();
        // The second window on "Report" in a frame titled "Edit" reads "Report:2 - Edit"; with
        // m_nWindow at 0 the number is left off.
        if (m_nWindow > 0) name.Format("%s:%d", static_cast<LPCSTR>(doc->GetTitle()), m_nWindow);
        title = name + " - " + m_strTitle;
    }
    CString now;
    GetWindowText(now);
    // This runs at every idle update, so the caption is set only when it differs, which spares
    // needless repainting.
    if (now != title) SetWindowText(title);
}

BOOL CFrameWnd::OnCmdMsgWithinFrame(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The view comes before the frame's own message map, so a view can override a command of the
    // frame. The first to handle it ends the search.
    if (CView* view = GetActiveView(); view && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (OnCmdMsgWithinFrame(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
    // TranslateAccelerator sends the command to this frame; a nonzero result tells the caller that
    // the key is used up and must not be dispatched.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable)
        return ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, pMsg);
    return FALSE;
}

// The object deletes itself with its window, so frames must be made with new and not touched after
// this. The main window also clears the application's pointer, which would dangle otherwise, and
// ends the message loop.
void CFrameWnd::PostNcDestroy() {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    delete this;
}

void CFrameWnd::OnClose() {
    CDocument* doc = GetActiveDocument();
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        // Closing the main window ends the program: every document is offered for saving, each
        // once (the active one is among them).
        if (!app->SaveAllModified()) return;
        app->CloseAllDocuments(FALSE);
        if (!app->m_pMainWnd) return; // closing the documents took the window with it
    } else if (doc) {
        // A refusal leaves the frame and its document open.
        if (!doc->CanCloseFrame(this)) return;
        // The document's last frame closes the document.
        int frames = 0;
        for (POSITION p = doc->GetFirstViewPosition(); p;)
            if (GetParentFrameOf(doc->GetNextView(p)) == this) ++frames;
        bool others = false;
        for (POSITION p = doc->GetFirstViewPosition(); p;)
            if (GetParentFrameOf(doc->GetNextView(p)) != this) others = true;
        // Two views here and none elsewhere give frames 2 and others false: the document is
        // closed, and this method leaves the window to that. A view in another frame keeps the
        // document open, and only this window is destroyed.
        if (frames && !others) {
            doc->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
    if (m_pViewActive && m_pViewActive->m_hWnd) {
        m_pViewActive->SetFocus();
    } else {
        CWnd::OnSetFocus(pOldWnd);
    }
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu) {
    if (bSysMenu) return;
    CCmdUI state;
    state.m_pMenu = pPopupMenu;
    state.m_nIndexMax = static_cast<UINT>(pPopupMenu->GetMenuItemCount());
    // The index and limit are read from state each time round, so a handler that adds or removes
    // items can adjust them and the walk follows.
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = pPopupMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue; // separators and submenus
        // System commands are left alone.
        state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
    }
}

// System command values are 16 apart: SC_MOVE, 0xF010, gives 0x10 >> 4 = 1, the string after
// AFX_IDS_SCSIZE. For a popup the low word is a position and not a command, so its prompt is
// blank.
LRESULT CFrameWnd::OnMenuSelectPrompt(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), flags = HIWORD(wParam);
    // This must be tested first: 0xFFFF also contains the MF_POPUP and MF_SEPARATOR bits and would
    // be caught by the next branch.
    if (flags == 0xFFFF && !lParam)
        SetMessageText(AFX_IDS_IDLEMESSAGE); // the menu closed
    else if (flags & (MF_POPUP | MF_SEPARATOR))
        SetMessageText("");
    else if (id >= 0xF000)
        SetMessageText(AFX_IDS_SCSIZE + ((id - 0xF000) >> 4)); // system commands have their own
    else
        SetMessageText(id);
    return 0;
}

LRESULT CFrameWnd::OnExitMenuLoopPrompt(WPARAM, LPARAM) {
    SetMessageText(AFX_IDS_IDLEMESSAGE);
    return 0;
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI) {
    int vk = pCmdUI->m_nID == ID_INDICATOR_CAPS  ? VK_CAPITAL
             : pCmdUI->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK
                                                 : VK_SCROLL;
    // The low bit of GetKeyState tells whether the key is toggled on, not whether it is held down.
    pCmdUI->Enable(::GetKeyState(vk) & 1);
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
    // The status bar says "Ready" from the first idle moment on.
    if (!m_nIDLastMessage) SetMessageText(AFX_IDS_IDLEMESSAGE);
    OnUpdateFrameTitle(TRUE);
    IdleUpdateBars(static_cast<BOOL>(wParam));
    return 0;
}
