#include "classlib/bars.h"

#include "classlib/gdiobj.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CControlBar::OnIdleUpdate)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_WM_SIZE()
END_MESSAGE_MAP()

int CControlBar::BarHeight() {
    CRect r;
    GetWindowRect(&r);
    return r.Height();
}

LRESULT CControlBar::OnIdleUpdate(WPARAM wParam, LPARAM) {
    if (CFrameWnd* frame = GetParentFrameOf(this); frame && IsWindowVisible())
        OnUpdateCmdUI(frame, static_cast<BOOL>(wParam));
    return 0;
}

// --- status bar -----------------------------------------------------------------------------------

namespace {
// The state of a status pane or a toolbar button as an update pass sets it.
class BarCmdUI : public CCmdUI {
  public:
    explicit BarCmdUI(CWnd* bar) { m_pOther = bar; }
    void Enable(BOOL bOn) override {
        m_bEnableChanged = TRUE;
        if (auto* status = DYNAMIC_DOWNCAST(CStatusBar, m_pOther)) {
            UINT style = status->GetPaneStyle(static_cast<int>(m_nIndex));
            status->SetPaneStyle(static_cast<int>(m_nIndex),
                                 bOn ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED));
        } else {
            m_pOther->SendMessage(TB_ENABLEBUTTON, m_nID, MAKELPARAM(bOn ? TRUE : FALSE, 0));
        }
    }
    void SetCheck(int nCheck) override {
        if (auto* status = DYNAMIC_DOWNCAST(CStatusBar, m_pOther)) {
            UINT style = status->GetPaneStyle(static_cast<int>(m_nIndex));
            status->SetPaneStyle(static_cast<int>(m_nIndex),
                                 nCheck ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT));
        } else {
            m_pOther->SendMessage(TB_CHECKBUTTON, m_nID, MAKELPARAM(nCheck ? TRUE : FALSE, 0));
        }
    }
    void SetText(LPCSTR lpszText) override {
        if (auto* status = DYNAMIC_DOWNCAST(CStatusBar, m_pOther))
            status->SetPaneText(static_cast<int>(m_nIndex), lpszText);
    }
};
} // namespace

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    m_dwStyle = dwStyle & CBRS_ALIGN_ANY;
    if (!m_dwStyle) m_dwStyle = CBRS_ALIGN_BOTTOM;
    return CreateEx(0, STATUSCLASSNAMEA, nullptr, (dwStyle & ~CBRS_ALIGN_ANY) | WS_CHILD, CRect(0, 0, 0, 0),
                    pParentWnd, nID);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
    m_panes.clear();
    CClientDC dc(this);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
    bool ok = true;
    for (int i = 0; i < nIDCount; ++i) {
        Pane p{lpIDArray[i], SBPS_NORMAL, 0, CString()};
        if (p.id == ID_SEPARATOR) {
            p.style = SBPS_STRETCH | SBPS_NOBORDERS;
        } else {
            if (!p.text.LoadString(p.id)) ok = false;
            p.width = dc.GetTextExtent(p.text).cx + 8;
        }
        m_panes.push_back(p);
    }
    if (old) ::SelectObject(dc.m_hDC, old);
    Layout();
    for (int i = 0; i < nIDCount; ++i)
        Show(i);
    return ok;
}

void CStatusBar::Layout() {
    if (m_panes.empty() || !m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // The stretching pane takes what the others leave.
    int fixed = 0;
    for (const Pane& p : m_panes)
        if (!(p.style & SBPS_STRETCH)) fixed += p.width;
    std::vector<int> edges;
    int x = 0;
    for (const Pane& p : m_panes) {
        x += (p.style & SBPS_STRETCH) ? std::max(client.Width() - fixed, 0) : p.width;
        edges.push_back(x);
    }
    SendMessage(SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

void CStatusBar::Show(int index) {
    const Pane& p = m_panes.at(static_cast<size_t>(index));
    // A disabled pane shows no text.
    LPCSTR text = (p.style & SBPS_DISABLED) ? "" : static_cast<LPCSTR>(p.text);
    SendMessage(SB_SETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
    Pane& p = m_panes.at(static_cast<size_t>(nIndex));
    p.id = nID;
    p.style = nStyle;
    p.width = cxWidth;
    Layout();
    Show(nIndex);
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const {
    const Pane& p = m_panes.at(static_cast<size_t>(nIndex));
    nID = p.id;
    nStyle = p.style;
    cxWidth = p.width;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle) {
    Pane& p = m_panes.at(static_cast<size_t>(nIndex));
    if (p.style == nStyle) return;
    bool relayout = (p.style ^ nStyle) & SBPS_STRETCH;
    p.style = nStyle;
    if (relayout) Layout();
    Show(nIndex);
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL) {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_panes.size())) return FALSE;
    Pane& p = m_panes[static_cast<size_t>(nIndex)];
    if (p.text == lpszNewText) return TRUE;
    p.text = lpszNewText;
    Show(nIndex);
    return TRUE;
}

int CStatusBar::CommandToIndex(UINT nIDFind) const {
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == nIDFind) return static_cast<int>(i);
    return -1;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const {
    SendMessage(SB_GETRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect));
}

void CStatusBar::OnSize(UINT nType, int cx, int cy) {
    Default();
    (void)nType;
    (void)cx;
    (void)cy;
    Layout();
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    BarCmdUI state(this);
    state.m_nIndexMax = static_cast<UINT>(m_panes.size());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_panes[state.m_nIndex].id;
        if (state.m_nID == ID_SEPARATOR) continue;
        // Panes stay on unless a handler says otherwise.
        state.DoUpdate(pTarget, FALSE);
        (void)bDisableIfNoHndler;
    }
}

// --- toolbar --------------------------------------------------------------------------------------

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    m_dwStyle = dwStyle & (CBRS_ALIGN_ANY | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    if (!(m_dwStyle & CBRS_ALIGN_ANY)) m_dwStyle |= CBRS_ALIGN_TOP;
    DWORD style =
        (dwStyle & ~(CBRS_ALIGN_ANY | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC)) | WS_CHILD | CCS_TOP;
    if (dwStyle & CBRS_TOOLTIPS) style |= TBSTYLE_TOOLTIPS;
    if (!CreateEx(0, TOOLBARCLASSNAMEA, nullptr, style, CRect(0, 0, 0, 0), pParentWnd, nID)) return FALSE;
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    return TRUE;
}

BOOL CToolBar::LoadBitmap(UINT nIDResource) {
    TBADDBITMAP add{AfxGetResourceHandle(), nIDResource};
    return SendMessage(TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&add)) != -1;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(sizeImage.cx, sizeImage.cy));
    (void)sizeButton;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
    m_ids.assign(lpIDArray, lpIDArray + nIDCount);
    std::vector<TBBUTTON> buttons;
    int image = 0;
    for (UINT id : m_ids) {
        TBBUTTON b{};
        if (id == ID_SEPARATOR) {
            b.fsStyle = TBSTYLE_SEP;
        } else {
            b.iBitmap = image++;
            b.idCommand = static_cast<int>(id);
            b.fsState = TBSTATE_ENABLED;
        }
        buttons.push_back(b);
    }
    BOOL ok = static_cast<BOOL>(
        SendMessage(TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())));
    SendMessage(TB_AUTOSIZE);
    return ok;
}

int CToolBar::CommandToIndex(UINT nIDFind) const {
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == nIDFind) return static_cast<int>(i);
    return -1;
}

UINT CToolBar::GetItemID(int nIndex) const {
    return m_ids.at(static_cast<size_t>(nIndex));
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    BarCmdUI state(this);
    state.m_nIndexMax = static_cast<UINT>(m_ids.size());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_ids[state.m_nIndex];
        if (state.m_nID == ID_SEPARATOR) continue;
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}
