// Docking control bars: the edges a frame and a bar allow, docking a bar on an edge, floating it
// in a small frame of its own, showing and hiding bars, and the frame's layout of the docked bars
// around its view.
#include "classlib/bars.h"
#include "classlib/docview.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CMiniFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CMiniFrameWnd, CWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {

// The CBRS_ALIGN_ bit of a dock bar id; 0 for others.
DWORD EdgeOfDockBar(UINT nDockBarID) {
    switch (nDockBarID) {
    case AFX_IDW_DOCKBAR_TOP:
        return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_BOTTOM:
        return CBRS_ALIGN_BOTTOM;
    case AFX_IDW_DOCKBAR_LEFT:
        return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT:
        return CBRS_ALIGN_RIGHT;
    default:
        return 0;
    }
}

bool Horizontal(DWORD style) {
    return (style & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0;
}

} // namespace

// --- the bar's side ---------------------------------------------------------------------------

void CControlBar::EnableDocking(DWORD dwDockStyle) {
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
    if (!m_pDockSite) m_pDockSite = GetParentFrameOf(this);
}

BOOL CControlBar::IsVisible() const {
    if (!m_hWnd || !(GetStyle() & WS_VISIBLE)) return FALSE;
    if (IsFloating()) return ::IsWindowVisible(::GetParent(m_hWnd));
    return TRUE;
}

CFrameWnd* CControlBar::GetDockingFrame() const {
    return m_pDockSite ? m_pDockSite : GetParentFrameOf(this);
}

CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    CRect r;
    GetWindowRect(&r);
    if (bHorz) return CSize(bStretch ? 32767 : r.Width(), r.Height());
    return CSize(r.Width(), bStretch ? 32767 : r.Height());
}

void CControlBar::OnDestroy() {
    // A floating bar takes its small frame with it.
    if (IsFloating()) {
        HWND mini = ::GetParent(m_hWnd);
        m_dwStyle &= ~CBRS_FLOATING;
        if (mini) ::PostMessageA(mini, WM_CLOSE, 0, 0);
    }
    Default();
}

// --- the floating frame ---------------------------------------------------------------------

BOOL CMiniFrameWnd::Create(CControlBar* pBar, CPoint point) {
    CFrameWnd* site = pBar->GetDockingFrame();
    CString title;
    pBar->GetWindowText(title);
    LPCSTR cls =
        AfxRegisterWndClass(0, LoadCursorA(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    if (!CreateEx(WS_EX_TOOLWINDOW, cls, title, WS_POPUP | WS_CAPTION | WS_SYSMENU, point.x, point.y, 10, 10,
                  HandleOf(site), nullptr))
        return FALSE;
    m_hWndBar = pBar->m_hWnd;
    return TRUE;
}

CControlBar* CMiniFrameWnd::GetBar() const {
    return DYNAMIC_DOWNCAST(CControlBar, CWnd::FromHandlePermanent(m_hWndBar));
}

void CMiniFrameWnd::FitToBar() {
    CControlBar* bar = GetBar();
    if (!bar) return;
    CSize size = bar->CalcFixedLayout(FALSE, Horizontal(bar->GetBarStyle()));
    bar->MoveWindow(0, 0, size.cx, size.cy);
    CRect outer(0, 0, size.cx, size.cy);
    ::AdjustWindowRectEx(&outer, GetStyle(), FALSE, GetExStyle());
    SetWindowPos(nullptr, 0, 0, outer.Width(), outer.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CMiniFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The bar's buttons and tips speak to the frame it belongs to.
    if (message == WM_COMMAND || message == WM_NOTIFY) {
        CControlBar* bar = GetBar();
        CFrameWnd* site = bar ? bar->GetDockingFrame() : nullptr;
        if (site && site->m_hWnd) return site->SendMessage(message, wParam, lParam);
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CMiniFrameWnd::OnClose() {
    // Closing a floating bar hides it; the View menu brings it back.
    CControlBar* bar = GetBar();
    CFrameWnd* site = bar ? bar->GetDockingFrame() : nullptr;
    if (bar && site && (bar->GetBarStyle() & CBRS_FLOATING)) {
        site->ShowControlBar(bar, FALSE, FALSE);
        return;
    }
    DestroyWindow();
}

// --- the frame's side -----------------------------------------------------------------------

void CFrameWnd::EnableDocking(DWORD dwDockStyle) {
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
}

void CFrameWnd::AddControlBar(CControlBar* pBar) {
    pBar->m_pDockSite = this;
    if (std::find(m_barHandles.begin(), m_barHandles.end(), pBar->m_hWnd) == m_barHandles.end())
        m_barHandles.push_back(pBar->m_hWnd);
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT lpRect) {
    (void)lpRect; // bars line up along their edge in the order they were made
    if (!pBar || !pBar->m_hWnd) return;
    DWORD allowed = m_dwDockStyle & pBar->m_dwDockStyle;
    DWORD edge = EdgeOfDockBar(nDockBarID);
    if (!edge) {
        edge = pBar->m_dwStyle & allowed & CBRS_ALIGN_ANY;
        if (edge & CBRS_ALIGN_TOP)
            edge = CBRS_ALIGN_TOP;
        else if (edge & CBRS_ALIGN_BOTTOM)
            edge = CBRS_ALIGN_BOTTOM;
        else if (edge & CBRS_ALIGN_LEFT)
            edge = CBRS_ALIGN_LEFT;
        else if (edge & CBRS_ALIGN_RIGHT)
            edge = CBRS_ALIGN_RIGHT;
    }
    if (!edge) {
        for (DWORD e : {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT})
            if (allowed & e) {
                edge = e;
                break;
            }
    }
    if (!edge) return; // neither the frame nor the bar allows docking
    AddControlBar(pBar);
    HWND mini = pBar->IsFloating() ? ::GetParent(pBar->m_hWnd) : nullptr;
    pBar->m_dwStyle = (pBar->m_dwStyle & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) | edge;
    if (mini) {
        ::SetParent(pBar->m_hWnd, m_hWnd);
        ::DestroyWindow(mini);
    }
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle) {
    if (!pBar || !pBar->m_hWnd) return;
    AddControlBar(pBar);
    DWORD edge = dwStyle & CBRS_ALIGN_ANY;
    if (!edge) edge = CBRS_ALIGN_TOP;
    auto* mini = pBar->IsFloating() ? DYNAMIC_DOWNCAST(CMiniFrameWnd, pBar->GetParent()) : nullptr;
    if (!mini) {
        mini = new CMiniFrameWnd; // deletes itself with its window
        if (!mini->Create(pBar, point)) return;
        ::SetParent(pBar->m_hWnd, mini->m_hWnd);
    }
    pBar->m_dwStyle = (pBar->m_dwStyle & ~CBRS_ALIGN_ANY) | edge | CBRS_FLOATING;
    mini->FitToBar();
    mini->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (pBar->GetStyle() & WS_VISIBLE) mini->ShowWindow(SW_SHOWNOACTIVATE);
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay) {
    if (!pBar || !pBar->m_hWnd) return;
    pBar->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (pBar->IsFloating()) ::ShowWindow(::GetParent(pBar->m_hWnd), bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (bDelay) {
        DelayRecalcLayout();
    } else {
        RecalcLayout();
    }
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) {
    if (HWND child = ::GetDlgItem(m_hWnd, static_cast<int>(nID)))
        if (auto* bar = DYNAMIC_DOWNCAST(CControlBar, CWnd::FromHandlePermanent(child))) return bar;
    for (HWND h : m_barHandles) {
        auto* bar = DYNAMIC_DOWNCAST(CControlBar, CWnd::FromHandlePermanent(h));
        if (bar && ::IsWindow(h) && bar->GetDlgCtrlID() == static_cast<int>(nID)) return bar;
    }
    return nullptr;
}

BOOL CFrameWnd::OnBarCheck(UINT nID) {
    CControlBar* bar = GetControlBar(nID);
    if (!bar) return FALSE;
    ShowControlBar(bar, !bar->IsVisible(), FALSE);
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI) {
    CControlBar* bar = GetControlBar(pCmdUI->m_nID);
    if (!bar) {
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->SetCheck(bar->IsVisible() ? 1 : 0);
}

void CFrameWnd::IdleUpdateBars(BOOL bDisableIfNoHndler) {
    if (m_bDelayedLayout) {
        m_bDelayedLayout = FALSE;
        RecalcLayout();
    }
    // Floating bars are outside this window: their pass comes from here. Walk by handle: an
    // update handler may destroy a bar.
    std::vector<HWND> bars = m_barHandles;
    for (HWND h : bars) {
        auto* bar = DYNAMIC_DOWNCAST(CControlBar, CWnd::FromHandlePermanent(h));
        if (!bar || !::IsWindow(h)) {
            m_barHandles.erase(std::remove(m_barHandles.begin(), m_barHandles.end(), h), m_barHandles.end());
            continue;
        }
        if (bar->IsFloating() && bar->IsVisible()) bar->OnUpdateCmdUI(this, bDisableIfNoHndler);
    }
}

void CFrameWnd::RecalcLayout(BOOL) {
    CRect client;
    GetClientRect(&client);
    // Docked bars take their room from the edges in the order they were made; the view gets
    // what is left. Walk by handle: a bar's size handler may destroy a sibling.
    std::vector<HWND> children;
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        children.push_back(h);
    for (HWND h : children) {
        if (!::IsWindow(h) || ::GetParent(h) != m_hWnd) continue;
        auto* bar = DYNAMIC_DOWNCAST(CControlBar, CWnd::FromHandlePermanent(h));
        // The bar's own style: the frame may not be shown yet, and its layout must be right
        // when it is.
        if (!bar || !(::GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) || bar->IsFloating()) continue;
        DWORD edge = bar->GetBarStyle() & CBRS_ALIGN_ANY;
        bool horizontal = !(edge & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT));
        bar->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
        if (!::IsWindow(h) || CWnd::FromHandlePermanent(h) != bar) continue; // it went
        CSize size = bar->CalcFixedLayout(TRUE, horizontal);
        if (horizontal) {
            int height = std::min<int>(size.cy, std::max<LONG>(client.Height(), 0));
            if (edge & CBRS_ALIGN_BOTTOM) {
                bar->MoveWindow(client.left, client.bottom - height, client.Width(), height);
                client.bottom -= height;
            } else {
                bar->MoveWindow(client.left, client.top, client.Width(), height);
                client.top += height;
            }
        } else {
            int width = std::min<int>(size.cx, std::max<LONG>(client.Width(), 0));
            if (edge & CBRS_ALIGN_RIGHT) {
                bar->MoveWindow(client.right - width, client.top, width, client.Height());
                client.right -= width;
            } else {
                bar->MoveWindow(client.left, client.top, width, client.Height());
                client.left += width;
            }
        }
    }
    HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
    if (pane)
        ::MoveWindow(pane, client.left, client.top, std::max<LONG>(client.Width(), 0),
                     std::max<LONG>(client.Height(), 0), TRUE);
}
