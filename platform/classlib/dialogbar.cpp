// A control bar made from a dialog template: its controls' commands reach the frame's command
// routing, and when idle each control is enabled or checked by the frame's update handlers.
#include "childtemplate.h"
#include "classlib/bars.h"

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

INT_PTR CALLBACK CDialogBar::BarProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE; // the object hears the rest through its window
    auto* bar = reinterpret_cast<CDialogBar*>(lParam);
    if (bar && !CWnd::FromHandlePermanent(hWnd)) bar->SubclassWindow(hWnd);
    return FALSE; // the focus stays in the frame's view
}

BOOL CDialogBar::Create(CWnd* pParentWnd, LPCSTR lpszTemplateName, UINT nStyle, UINT nID) {
    std::vector<uint8_t> dialog = AfxChildTemplate(AfxGetResourceHandle(), lpszTemplateName);
    if (dialog.empty()) return FALSE;
    return CreateIndirect(pParentWnd, dialog.data(), nStyle, nID);
}

BOOL CDialogBar::CreateIndirect(CWnd* pParentWnd, const void* lpDialogTemplate, UINT nStyle, UINT nID) {
    HWND h =
        CreateDialogIndirectParamA(AfxGetResourceHandle(), static_cast<LPCDLGTEMPLATEA>(lpDialogTemplate),
                                   HandleOf(pParentWnd), BarProc, reinterpret_cast<LPARAM>(this));
    if (!h || m_hWnd != h) {
        if (h) ::DestroyWindow(h);
        return FALSE;
    }
    ::SetWindowLongA(m_hWnd, GWL_ID, static_cast<LONG>(nID));
    m_dwStyle = nStyle & CBRS_ALL;
    if (!(m_dwStyle & CBRS_ALIGN_ANY)) m_dwStyle |= CBRS_ALIGN_TOP;
    CRect size;
    GetWindowRect(&size);
    m_sizeDefault = size.Size();
    if (nStyle & WS_VISIBLE) ShowWindow(SW_SHOWNOACTIVATE);
    if (auto* frame = GetParentFrameOf(this)) frame->RecalcLayout();
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    CSize size = m_sizeDefault;
    if (bStretch) (bHorz ? size.cx : size.cy) = 32767;
    return size;
}

BOOL CDialogBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A control's command is the frame's: it routes it to the view, the document and the rest.
    CFrameWnd* frame = GetDockingFrame();
    if (!frame || !frame->m_hWnd) return CControlBar::OnCommand(wParam, lParam);
    frame->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

BOOL CDialogBar::PreTranslateMessage(MSG* pMsg) {
    // Tab and the arrows move between the bar's controls.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && ::IsChild(m_hWnd, pMsg->hwnd))
        return ::IsDialogMessageA(m_hWnd, pMsg);
    return FALSE;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    CCmdUI state;
    // Walk by handle: an update handler may destroy a control.
    std::vector<HWND> controls;
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        controls.push_back(h);
    for (HWND h : controls) {
        if (!::IsWindow(h) || ::GetParent(h) != m_hWnd) continue;
        int id = ::GetDlgCtrlID(h);
        if (id <= 0 || id == IDC_STATIC || id == 0xFFFF) continue;
        state.m_nID = static_cast<UINT>(id);
        state.m_pOther = CWnd::FromHandle(h);
        // Only push buttons go grey for want of a handler; fields and boxes keep their state.
        char cls[16] = {};
        ::GetClassNameA(h, cls, sizeof cls);
        DWORD type = static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE)) & 0x0F;
        bool push = lstrcmpiA(cls, "Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
        state.DoUpdate(pTarget, bDisableIfNoHndler && push);
    }
}
