// The main frame: tool bar, the three status panes (message, logic file, publication), the
// current publication of the desktop-publishing application, the frame's placement and the menus
// filled at run time.
#include "shell.h"

#include "dtpclient.h"
#include "framesettings.h"
#include "resource.h"
#include "ruletext.h"

#include "win32/win32.h"

// Creation builds the bars and asks the desktop-publishing application for its current
// publication, whose stored name later decides which menu item is checked. Each resize records
// whether the frame is minimized and, if it is not, shares the new width among the status panes.
// Destruction reads that same flag to choose which rectangle is saved as the placement. The
// run-time submenus are emptied and refilled whenever their popup opens, so they follow the view's
// selection and the publications listed at that moment.
IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_DESTROY()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(0x401, &CMainFrame::OnReloadTags)
END_MESSAGE_MAP()

// The style announcement reaches the frame; the tags live in the view.
LRESULT CMainFrame::OnReloadTags(WPARAM wParam, LPARAM lParam) {
    if (CLayout2View* view = View()) view->SendMessage(0x401, wParam, lParam);
    return 0;
}

void CMainFrame::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CDocument* doc = GetActiveDocument();
    if (!(GetStyle() & FWS_ADDTOTITLE) || !bAddToTitle || !doc) {
        CFrameWnd::OnUpdateFrameTitle(bAddToTitle);
        return;
    }
    // A changed document titled "a.tgm" in a frame titled "Rules" gives "* a.tgm - Rules".
    CString title = CString(doc->IsModified() ? "* " : "") + doc->GetTitle() + " - " + GetTitle();
    CString now;
    GetWindowText(now);
    // Writing only a differing caption spares the title bar needless repaints.
    if (now != title) SetWindowText(title);
}

CMainFrame* RulesFrame() {
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

CLayout2View* CMainFrame::View() const {
    return dynamic_cast<CLayout2View*>(GetActiveView());
}

void CMainFrame::SetPane(int pane, const std::string& text) {
    if (statusBar.m_hWnd) statusBar.SetPaneText(pane, text.c_str());
}

int CMainFrame::OnCreate(LPCREATESTRUCTA lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    // The order here fixes the pane numbers: 0 message, 1 logic file, 2 publication.
    static const UINT kIndicators[] = {ID_SEPARATOR, IDS_NO_LOGIC, IDS_NO_PUBLICATION};
    if (!toolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR) ||
        !toolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    if (!statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !statusBar.SetIndicators(kIndicators, 3))
        return -1;
    statusBar.SetPaneInfo(2, IDS_NO_PUBLICATION, 0, 110);
    statusBar.SetPaneInfo(1, IDS_NO_LOGIC, 0, 110);
    statusBar.SetPaneInfo(0, 0, 0x300, 220);
    toolBar.SetBarStyle(toolBar.GetBarStyle() | 0x34);
    toolBar.EnableDocking(CBRS_ALIGN_ANY);
    // Both the bar and the frame must allow docking before the bar can be docked.
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&toolBar);

    CDtpDispatch* dtp = nullptr;
    // A failed connection does not stop the frame: it opens with an empty name and id -1.
    if (ConnectDtp(dtp)) {
        long id = -1;
        std::string name;
        if (dtp->CurrentPublication(name, id)) {
            publicationName = name;
            publicationId = id;
        }
        ReleaseDtp(dtp);
    }
    return 0;
}

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
    CFrameWnd::OnSize(nType, cx, cy);
    iconized = nType == SIZE_MINIMIZED ? 1 : 0;
    // Minimizing leaves the pane widths alone, but the flag above must already be set for
    // OnDestroy.
    if (iconized || !statusBar.m_hWnd) return;
    std::array<int, 3> widths = rulesmith::StatusPaneWidths(cx);
    statusBar.SetPaneInfo(2, IDS_NO_PUBLICATION, 0, widths[2]);
    statusBar.SetPaneInfo(1, IDS_NO_LOGIC, 0, widths[1]);
    statusBar.SetPaneInfo(0, 0, 0x300, widths[0]);
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
    CFrameWnd::OnGetMinMaxInfo(info);
    if (limitsApplied) return;
    limitsApplied = true;
    // This rectangle holds a size and a position, not two corners: left 10, top 20, right 800,
    // bottom 600 means 800 by 600 at (10, 20).
    const RECT& m = RulesApp()->maximized;
    info->ptMaxSize.x = m.right;
    info->ptMaxSize.y = m.bottom;
    info->ptMaxPosition.x = m.left;
    info->ptMaxPosition.y = m.top;
}

void CMainFrame::OnDestroy() {
    // A minimized window's rectangle is not its normal place, so placement then keeps its earlier
    // value.
    if (!iconized) GetWindowRect(&placement);
    rulesmith::SavePlacement(RulesApp()->profileName, placement, iconized != 0);
    CFrameWnd::OnDestroy();
}

void CMainFrame::RestorePlacement() {
    RECT current{};
    GetWindowRect(&current);
    placement = current;
    RECT r = rulesmith::RestorePlacement(RulesApp()->profileName, current);
    MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

bool FillConditionMenu(CMenu* popup, int index, UINT first, CLayout2View* view) {
    CMenu* sub = popup->GetSubMenu(index);
    if (!sub) return false;
    // Emptying comes before the selection is checked, so an entry without conditions leaves no
    // stale items behind.
    while (sub->GetMenuItemCount() > 0)
        sub->DeleteMenu(0, MF_BYPOSITION);
    rulesmith::ContextEntry* entry = view ? view->SelectedEntry() : nullptr;
    if (!entry || entry->conditionCount == 0) return false;
    // At most 16 items are listed, with commands first to first + 15; the offset is the
    // condition's index.
    for (int i = 0; i < entry->conditionCount && i < 16; ++i) {
        std::string text;
        rulesmith::GetAttributeText(view->model, view->rules, entry->conditions[i].attribute, text);
        sub->AppendMenu(MF_STRING, first + static_cast<UINT>(i), text.c_str());
    }
    return true;
}

bool FillPublicationMenu(CMenu* popup, int index, const std::string& current) {
    CMenu* pubs = popup->GetSubMenu(index);
    if (!pubs) return false;
    while (pubs->GetMenuItemCount() > 0)
        pubs->DeleteMenu(0, MF_BYPOSITION);
    std::vector<DtpPublication> list;
    ListPublications(list);
    for (size_t i = 0; i < list.size() && i < 16; ++i) {
        UINT flags = MF_STRING | (list[i].name == current ? MF_CHECKED : 0);
        // Commands count from one here, unlike the condition menus: the first publication gets
        // CMD_PUBLICATION + 1, the sixteenth CMD_PUBLICATION + 16.
        pubs->AppendMenu(flags, CMD_PUBLICATION + static_cast<UINT>(i + 1), list[i].name.c_str());
    }
    return !list.empty();
}

void CMainFrame::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
    CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
    // The popup is recognized by its first item alone, so another command placed on top would stop
    // the submenus from being filled.
    if (sysMenu || !popup || popup->GetMenuItemCount() == 0 || popup->GetMenuItemID(0) != CMD_DUPLICATE_RULE)
        return;
    CLayout2View* view = View();
    // Positions 6, 7 and 11 are zero-based and count separators; they must follow any change to
    // the menu's layout.
    for (auto [position, first] : {std::pair{6, CMD_REMOVE_CONDITION}, std::pair{7, CMD_EDIT_CONDITION}}) {
        bool filled = FillConditionMenu(popup, position, first, view);
        popup->EnableMenuItem(position, MF_BYPOSITION | (filled ? MF_ENABLED : MF_GRAYED));
    }
    bool listed = FillPublicationMenu(popup, 11, publicationName);
    popup->EnableMenuItem(11, MF_BYPOSITION | (listed ? MF_ENABLED : MF_GRAYED));
}
