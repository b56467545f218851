// Tool tips and fly-by help of the bars: a command's string is "prompt\ntip"; a toolbar with
// CBRS_TOOLTIPS shows the tip over its buttons, and with CBRS_FLYBY the frame's status bar shows
// the prompt while the mouse is over a button, and the idle message once it leaves.
#include "classlib/bars.h"

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

constexpr UINT_PTR kFlybyTimer = 0xE000; // looks whether the mouse has left the bar
constexpr UINT kFlybyCheck = 200;        // milliseconds

// A field of a command's string: 0 the prompt, 1 the tip.
CString CommandText(UINT nID, int field) {
    CString whole;
    if (!nID || !whole.LoadString(nID)) return CString();
    int newline = whole.Find('\n');
    if (field == 0) return newline < 0 ? whole : whole.Left(newline);
    return newline < 0 ? CString() : whole.Mid(newline + 1);
}

} // namespace

void CControlBar::SetBarStyle(DWORD dwStyle) {
    DWORD old = m_dwStyle;
    m_dwStyle = dwStyle;
    if (old != dwStyle) OnBarStyleChange(old, dwStyle);
}

void CToolBar::OnBarStyleChange(DWORD dwOldStyle, DWORD dwNewStyle) {
    if (!m_hWnd) return;
    bool wanted = (dwNewStyle & CBRS_TOOLTIPS) != 0, had = (dwOldStyle & CBRS_TOOLTIPS) != 0;
    HWND tips = reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS));
    if (wanted && !had && !tips) {
        tips = ::CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, m_hWnd, nullptr, nullptr,
                                 nullptr);
        if (tips) SendMessage(TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(tips));
    } else if (!wanted && had && tips) {
        SendMessage(TB_SETTOOLTIPS, 0);
        ::DestroyWindow(tips);
    }
}

UINT CToolBar::CommandAt(CPoint point) const {
    for (size_t i = 0; i < m_ids.size(); ++i) {
        if (m_ids[i] == ID_SEPARATOR) continue;
        CRect item;
        if (SendMessage(TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item)) && item.PtInRect(point))
            return m_ids[i];
    }
    return 0;
}

void CToolBar::OnMouseMove(UINT nFlags, CPoint point) {
    Default();
    (void)nFlags;
    if (!(m_dwStyle & CBRS_FLYBY)) return;
    UINT id = CommandAt(point);
    if (id == m_nFlybyID) return;
    m_nFlybyID = id;
    CFrameWnd* frame = GetDockingFrame();
    if (frame) frame->SetMessageText(id ? id : AFX_IDS_IDLEMESSAGE);
    if (id) {
        SetTimer(kFlybyTimer, kFlybyCheck);
    } else {
        KillTimer(kFlybyTimer);
    }
}

void CToolBar::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kFlybyTimer) {
        Default();
        return;
    }
    CPoint cursor;
    ::GetCursorPos(&cursor);
    if (::WindowFromPoint(cursor) == m_hWnd) return;
    // The mouse has left the bar: the status bar says the idle message again.
    KillTimer(kFlybyTimer);
    m_nFlybyID = 0;
    if (CFrameWnd* frame = GetDockingFrame()) frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
}

void CFrameWnd::SetMessageText(LPCSTR lpszText) {
    auto* status = DYNAMIC_DOWNCAST(CStatusBar, GetControlBar(AFX_IDW_STATUS_BAR));
    if (status && status->m_hWnd) status->SetPaneText(0, lpszText ? lpszText : "");
}

void CFrameWnd::SetMessageText(UINT nID) {
    if (GetControlBar(AFX_IDW_STATUS_BAR)) m_nIDLastMessage = nID ? nID : AFX_IDS_IDLEMESSAGE;
    CString prompt = CommandText(nID, 0);
    if (prompt.IsEmpty() && nID == AFX_IDS_IDLEMESSAGE) prompt = "Ready";
    SetMessageText(prompt);
}

void CFrameWnd::OnToolTipText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(pNMHDR);
    CString tip = CommandText(nID, 1);
    lstrcpynA(info->szText, tip, sizeof info->szText);
    info->lpszText = info->szText;
    info->hinst = nullptr;
    *pResult = 0;
}
