/*
 * Wraps the common controls' status bar and toolbar as control bars that a frame can place and
 * keep up to date. Each bar has its own list, m_panes or m_ids, whose positions match the parts or
 * buttons in the control, so changes have to go through the methods here. On WM_IDLEUPDATECMDUI a
 * visible bar walks that list with a BarCmdUI, through which the handlers' answers come back as
 * pane styles and texts or as button states. CalcFixedLayout tells what size the bar wants along
 * an edge.
 */
#include "classlib/bars.h"

#include "classlib/gdiobj.h"
#include "support/bytes.h"

#include <algorithm>

// The DYNAMIC_DOWNCAST calls in BarCmdUI rely on this class information to tell a status bar from
// a toolbar.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CControlBar::OnIdleUpdate)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_WM_SIZE()
END_MESSAGE_MAP()

LRESULT CControlBar::OnIdleUpdate(WPARAM wParam, LPARAM) {
    // A bar owned by a frame shows that frame's commands, wherever it is docked.
    CFrameWnd* frame = m_hWndOwner ? DYNAMIC_DOWNCAST(CFrameWnd, GetOwner()) : nullptr;
    // Also reached when the bar has an owner that is not a frame.
    if (!frame) frame = GetDockingFrame();
    if (frame && IsVisible()) OnUpdateCmdUI(frame, static_cast<BOOL>(wParam));
    return 0;
}

// --- status bar -----------------------------------------------------------------------------------

namespace {
// The state of a status pane or a toolbar button as an update pass sets it.
class BarCmdUI : public CCmdUI {
  public:
    // The bar in m_pOther decides how the target is addressed: a status pane by its position
    // m_nIndex, a toolbar button by its command m_nID.
    explicit BarCmdUI(CWnd* bar) { m_pOther = bar; }
    void Enable(BOOL bOn) override {
        // Records that a handler has decided, so that the update does not put its own default in
        // place of the answer.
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
    if (!CreateEx(0, STATUSCLASSNAMEA, nullptr, (dwStyle & ~CBRS_ALL) | WS_CHILD, CRect(0, 0, 0, 0),
                  pParentWnd, nID))
        return FALSE;
    // The control's own height (from its font); from here on the frame places it.
    SendMessage(WM_SIZE);
    CRect r;
    GetWindowRect(&r);
    m_cyBar = r.Height();
    // Set only after measuring. With CCS_NORESIZE from the start the control would keep the empty
    // rectangle it was created with, and m_cyBar would be 0.
    ModifyStyle(0, CCS_NOPARENTALIGN | CCS_NORESIZE);
    return TRUE;
}

// Replaces all panes. An id is also the number of the string whose text sets the pane's width,
// while ID_SEPARATOR makes a stretching pane with no width of its own. A string that fails to load
// turns the result to FALSE, but its pane is still added so that positions match lpIDArray.
BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
    m_panes.clear();
    CClientDC dc(this);
    // Text has to be measured in the font the control draws with. The old font goes back before dc
    // is released.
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

// SB_SETPARTS wants the right edge of each part. In a client 400 wide, a stretching pane of width
// 0 and two fixed ones of 50 and 30 leave 320 to spare, so the edges are 320, 370 and 400. Panes
// wider than the client get nothing extra.
void CStatusBar::Layout() {
    if (m_panes.empty() || !m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // The stretching panes share what the others leave, each its own width and an equal part.
    int fixed = 0, stretching = 0;
    for (const Pane& p : m_panes) {
        fixed += p.width;
        if (p.style & SBPS_STRETCH) ++stretching;
    }
    int extra = stretching ? std::max(client.Width() - fixed, 0) / stretching : 0;
    std::vector<int> edges;
    int x = 0;
    for (const Pane& p : m_panes) {
        x += p.width + ((p.style & SBPS_STRETCH) ? extra : 0);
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
    // An update pass can set the same style again and again; leaving early spares the control the
    // work.
    if (p.style == nStyle) return;
    bool relayout = (p.style ^ nStyle) & SBPS_STRETCH;
    p.style = nStyle;
    if (relayout) Layout();
    Show(nIndex);
}

// A disabled pane stores the new text but goes on showing blank until it is enabled. A bad index
// returns FALSE here, where the style methods throw through at().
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

// Adds up the panes' own widths without any stretching. With bStretch the length is given as 32767
// instead, and the thickness is the height measured in Create.
CSize CStatusBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    int length = 0;
    for (const Pane& p : m_panes)
        length += p.width;
    if (bHorz) return CSize(bStretch ? 32767 : length, m_cyBar);
    return CSize(m_cyBar, bStretch ? 32767 : length);
}

void CStatusBar::OnSize(UINT nType, int cx, int cy) {
    // The control takes in its new size first; Layout then divides the resulting client width.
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
    // The frame places the bar, docked or floating.
    DWORD style = (dwStyle & ~CBRS_ALL) | WS_CHILD | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
    if (dwStyle & CBRS_TOOLTIPS) style |= TBSTYLE_TOOLTIPS;
    if (!CreateEx(0, TOOLBARCLASSNAMEA, nullptr, style, CRect(0, 0, 0, 0), pParentWnd, nID)) return FALSE;
    // Must come before any button is added, because it tells the control which layout of TBBUTTON
    // it will be given.
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    return TRUE;
}

BOOL CToolBar::LoadBitmap(UINT nIDResource) {
    return LoadBitmap(MAKEINTRESOURCEA(nIDResource));
}

BOOL CToolBar::LoadBitmap(LPCSTR lpszResourceName) {
    HINSTANCE module = AfxGetResourceHandle();
    if (!FindResourceA(module, lpszResourceName, RT_BITMAP)) return FALSE;
    TBADDBITMAP add{module, reinterpret_cast<UINT_PTR>(lpszResourceName)};
    return SendMessage(TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&add)) != -1;
}

// Needs a toolbar resource and a bitmap resource of the same name.
BOOL CToolBar::LoadToolBar(LPCSTR lpszResourceName) {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResourceA(module, lpszResourceName, RT_TOOLBAR);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return FALSE;
    // Version 1, the image width and height, the count, then the ids (0 for a gap).
    support::ByteReader r(bytes, SizeofResource(module, found));
    uint16_t version = r.U16();
    uint16_t width = r.U16();
    uint16_t height = r.U16();
    uint16_t count = r.U16();
    // Each id takes 2 bytes, so a count above half of the remaining bytes is refused before any id
    // is read.
    if (!r.ok() || version != 1 || width == 0 || height == 0 || r.remaining() / 2 < count) return FALSE;
    std::vector<UINT> ids;
    for (uint16_t i = 0; i < count; ++i)
        ids.push_back(r.U16());
    // A button is the image with a border of 7 pixels around it.
    SetSizes(CSize(width + 7, height + 7), CSize(width, height));
    if (!LoadBitmap(lpszResourceName)) return FALSE;
    return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

// The control accepts an image size only before bitmaps are added, so LoadToolBar calls this ahead
// of LoadBitmap.
void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(sizeImage.cx, sizeImage.cy));
    SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(sizeButton.cx, sizeButton.cy));
}

// Gaps use no image: ids 5, 0, 6 give image 0 to id 5 and image 1 to id 6. m_ids keeps the gaps,
// so a position in it is also the button's position in the control.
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
    // The rest move down after each deletion, so removing button 0 until none is left empties the
    // bar.
    while (SendMessage(TB_BUTTONCOUNT) > 0)
        SendMessage(TB_DELETEBUTTON, 0);
    return static_cast<BOOL>(
        SendMessage(TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())));
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
    SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect));
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    // Along the left or right edge the buttons stand in a column (each ends its row, a gap
    // between them runs across); along the top or bottom they make a row.
    int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
    for (int i = 0; i < count; ++i) {
        TBBUTTON b{};
        SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        if (b.fsStyle & TBSTYLE_SEP) continue;
        BYTE state = bHorz ? (b.fsState & ~TBSTATE_WRAP) : (b.fsState | TBSTATE_WRAP);
        if (state != b.fsState)
            SendMessage(TB_SETSTATE, static_cast<WPARAM>(b.idCommand), MAKELPARAM(state, 0));
    }
    // Measured only now, since the wrap states set above move the buttons.
    CRect extent(0, 0, 0, 0);
    for (int i = 0; i < count; ++i) {
        CRect item;
        if (SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)))
            extent.UnionRect(&extent, &item);
    }
    const int border = 2;
    if (extent.IsRectEmpty()) extent.SetRect(0, 0, 24, 22); // the common controls' button size
    // The far edges are used, not width and height, so space before the first button counts too. A
    // bar without buttons comes to 26 by 24.
    CSize size(extent.right + border, extent.bottom + border);
    if (bStretch) (bHorz ? size.cx : size.cy) = 32767;
    return size;
}

int CToolBar::CommandToIndex(UINT nIDFind) const {
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == nIDFind) return static_cast<int>(i);
    return -1;
}

void CToolBar::SetOwner(CWnd* pOwnerWnd) {
    // The toolbar sends its notifications to the window named here, so they follow the owner,
    // whichever window the bar is docked in.
    if (m_hWnd) SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr));
    CWnd::SetOwner(pOwnerWnd);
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
        // Unlike in the status bar, the caller's choice is passed on, so a button without a
        // handler can be greyed.
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}
