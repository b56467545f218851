// The frames: bars and pane layout, the window placement kept under WindowPos, the global
// palette, the album host's three messages and the close, the help commands, the in-place frame,
// and the status bar's block progress.
#include "mainframe.h"

#include "config.h"
#include "hostproto.h"
#include "editorapp.h"
#include "palmain.h"
#include "resource.h"
#include "imageview.h"

#include <cstdio>

// Draws progress in the status bar and takes an editor's main window from creation to close.
// CMainFrame::SetProgress passes percentages to the status bar, which paints the blocks between
// the last value and the new one; that last value is one global, reset whenever a status bar is
// constructed. A close enters through OnClose, which holds it while m_busy is above zero, asks the
// active view, then lets NotifyHostAndClose tell the host, save the placement and destroy the
// window. ShowWithPlacement reads the saved text back when the frame is next shown. Pane layout
// and bar repainting are skipped while the application is marked as closing.
int g_lastProgress = -1;

namespace {

constexpr UINT kStretch = SBPS_STRETCH;                       // 0x800
constexpr UINT kStretchNoText = SBPS_STRETCH | SBPS_DISABLED; // 0xC00
constexpr const char* kSettings = "Settings";
constexpr const char* kWindowPos = "WindowPos";

} // namespace

// --- CStatBar --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CStatBar, CStatusBar)
ON_WM_PAINT()
END_MESSAGE_MAP()

CStatBar::CStatBar() {
    g_lastProgress = -1;
}

// Blocks are squares one pixel apart, two pixels lower in height than the inner pane. A pane too
// small for a block gives count 0, which the callers treat as nothing to draw.
CStatBar::Blocks CStatBar::Layout(const RECT& item) {
    Blocks b{};
    b.pane = {item.left + 2, item.top + 2 + 1, item.right - 2, item.bottom - 2 + 1};
    b.side = (b.pane.bottom - b.pane.top) - 2;
    int width = b.pane.right - b.pane.left;
    if (b.side <= 0 || width <= 0) return b;
    // The last block needs no gap after it, hence width + 1. An item of 204 x 20 at the origin
    // gives a pane 200 wide and 16 high, side 14, count 201 / 15 = 13 and offset (201 - 195) / 2 =
    // 3.
    b.count = (width + 1) / (b.side + 1);
    b.offset = ((width + 1) - (b.side + 1) * b.count) / 2;
    return b;
}

// Rounds down, so a block lights only when its whole share is reached: 13 blocks at 50 percent
// give 6. The -1 of an idle bar counts as no blocks, which makes the first step start at block 0.
int CStatBar::Lit(int count, int percent) {
    if (percent < 0) return 0;
    return static_cast<int>(count * percent * 0.01);
}

// Paints blocks from up to but not including to, cut off at the pane's count.
void CStatBar::DrawBlocks(HDC dc, int from, int to) {
    RECT item;
    GetItemRect(1, &item);
    Blocks b = Layout(item);
    if (b.count <= 0) return;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 128));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 128));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    for (int i = from; i < to && i < b.count; ++i) {
        int left = b.pane.left + b.offset + i * (b.side + 1);
        Rectangle(dc, left, b.pane.top, left + b.side, b.pane.top + b.side);
    }
    // The old pen and brush go back first, because GDI objects must not be deleted while selected
    // in a device context.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// Draws only the newly lit blocks: with 13 of them, going from 50 to 75 percent paints blocks 6, 7
// and 8. A lower percentage is recorded but erases nothing.
void CStatBar::SetProgress(int percent) {
    if (!m_hWnd) return;
    if (g_lastProgress == -1) {
        SetPaneText(1, "");
        SetPaneStyle(1, kStretchNoText);
        CClientDC dc(this);
        // Paints the emptied pane now, so that a pending paint does not wipe the first blocks
        // later.
        UpdateWindow();
    }
    if (percent == -1) {
        SetPaneStyle(1, kStretch);
        SetPaneText(1, "");
        g_lastProgress = -1;
        Invalidate();
        return;
    }
    RECT item;
    GetItemRect(1, &item);
    int count = Layout(item).count;
    int lit = Lit(count, percent), before = Lit(count, g_lastProgress);
    if (lit > before) {
        CWindowDC dc(this);
        DrawBlocks(dc.m_hDC, before, lit);
    }
    g_lastProgress = percent;
    // The value is stored before this call, so the nested call finds progress running and goes
    // straight to the reset.
    if (percent >= 100) SetProgress(-1);
}

// The default painting comes first because it would cover the blocks; all lit ones are then drawn
// again from block 0.
void CStatBar::OnPaint() {
    Default();
    if (g_lastProgress < 0) return;
    RECT item;
    GetItemRect(1, &item);
    CClientDC dc(this);
    DrawBlocks(dc.m_hDC, 0, Lit(Layout(item).count, g_lastProgress));
}

// --- placement text ----------------------------------------------------------------------------------

std::string FormatPlacement(const WINDOWPLACEMENT& p) {
    // Two unsigned and eight signed 32-bit numbers with nine commas need at most 117 characters,
    // so the text fits. The structure's length is not stored; ScanPlacement sets it.
    char text[160];
    std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", p.flags, p.showCmd,
                  static_cast<int>(p.ptMinPosition.x), static_cast<int>(p.ptMinPosition.y),
                  static_cast<int>(p.ptMaxPosition.x), static_cast<int>(p.ptMaxPosition.y),
                  static_cast<int>(p.rcNormalPosition.left), static_cast<int>(p.rcNormalPosition.top),
                  static_cast<int>(p.rcNormalPosition.right), static_cast<int>(p.rcNormalPosition.bottom));
    return text;
}

// The caller's structure is written only when all ten numbers scan, so a FALSE result leaves it
// untouched.
BOOL ScanPlacement(const char* text, WINDOWPLACEMENT* placement) {
    if (!text || !*text) return FALSE;
    unsigned flags = 0, show = 0;
    int v[8];
    if (std::sscanf(text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", &flags, &show, &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7]) != 10)
        return FALSE;
    WINDOWPLACEMENT p{};
    // The size of WINDOWPLACEMENT, which SetWindowPlacement requires in this field.
    p.length = 44;
    p.flags = flags;
    p.showCmd = show;
    p.ptMinPosition = {v[0], v[1]};
    p.ptMaxPosition = {v[2], v[3]};
    p.rcNormalPosition = {v[4], v[5], v[6], v[7]};
    *placement = p;
    return TRUE;
}

CMainFrame* MainFrame() {
    // Null both without a main window and when the main window is of another class.
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

// --- CMainFrame -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_QUERYNEWPALETTE()
ON_WM_PALETTECHANGED()
ON_MESSAGE(HostMsgMinimize, &CMainFrame::OnHostMinimize)
ON_MESSAGE(HostMsgRestore, &CMainFrame::OnHostRestore)
ON_MESSAGE(HostMsgClose, &CMainFrame::OnHostClose)
ON_MESSAGE(WM_ENTERMENULOOP, &CMainFrame::OnEnterMenuLoopMessage)
ON_MESSAGE(WM_EXITMENULOOP, &CMainFrame::OnExitMenuLoopMessage)
ON_MESSAGE(WM_MENUSELECT, &CMainFrame::OnMenuSelectMessage)
ON_COMMAND(ID_HELP_CURRENT, &CMainFrame::OnHelpCurrent)
ON_COMMAND(ID_HELP_TOPICS, &CMainFrame::OnHelpTopics)
ON_COMMAND(ID_HELP_ON_HELP, &CMainFrame::OnHelpUsing)
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCTA lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    // Passing on -1 makes the window's creation fail.
    return CreateBars(m_bars.bitmap, m_bars.buttons, m_bars.count);
}

void CMainFrame::ShowWithPlacement(int showCommand) {
    CString text = AfxGetApp()->GetProfileString(kSettings, kWindowPos, "");
    WINDOWPLACEMENT placement;
    if (!text.IsEmpty() && ScanPlacement(text, &placement)) {
        SetWindowPlacement(m_hWnd, &placement);
        // Overrides the saved show state: a frame saved maximized or minimized comes up at its
        // normal rectangle.
        ShowWindow(SW_SHOWNORMAL);
        SetForegroundWindow(m_hWnd);
        UpdateWindow();
        return;
    }
    ShowWindow(showCommand);
}

void CMainFrame::NotifyHostAndClose() {
    HWND host = HostWindow();
    if (!m_hostAskedClose && host && m_hWnd)
        ::SendMessageA(host, HostMsgViewerClosed, reinterpret_cast<WPARAM>(m_hWnd), 0);
    // The message to the host is sent, not posted, so its handler has already run and may have
    // destroyed this window.
    if (!m_hWnd || !IsWindow(m_hWnd)) return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    // The placement must be read before the base class's OnClose destroys the window.
    if (GetWindowPlacement(m_hWnd, &placement))
        AfxGetApp()->WriteProfileString(kSettings, kWindowPos, FormatPlacement(placement).c_str());
    CFrameWnd::OnClose();
}

void CMainFrame::SetProgress(int percent) {
    m_wndStatusBar.SetProgress(percent);
    // Only an explicit -1 clears the message pane; reaching 100 resets the progress pane alone.
    if (percent == -1 && m_wndStatusBar.m_hWnd) m_wndStatusBar.SetPaneText(0, "");
}

void CMainFrame::RefreshBars() {
    if (EditorApp()->m_closing) return;
    if (m_wndToolBar.m_hWnd) m_wndToolBar.UpdateWindow();
    if (m_wndStatusBar.m_hWnd) m_wndStatusBar.UpdateWindow();
}

void CMainFrame::LayoutPanes() {
    CEditorApp* app = EditorApp();
    if (!app->m_running || app->m_closing || !m_wndStatusBar.m_hWnd) return;
    CRect client;
    m_wndStatusBar.GetClientRect(&client);
    // With a client width of 615, w is 600 and both panes are set to 200.
    int w = client.Width() - 15;
    if (w <= 0) return;
    UINT id0, style0, id1, style1;
    int width;
    m_wndStatusBar.GetPaneInfo(0, id0, style0, width);
    m_wndStatusBar.GetPaneInfo(1, id1, style1, width);
    // Pane 1 takes the style pane 0 had before this layout; pane 0 then becomes the stretching
    // one. Both styles are read before either pane is changed.
    m_wndStatusBar.SetPaneInfo(1, id1, style0, w / 3);
    m_wndStatusBar.SetPaneInfo(0, id0, kStretch, w / 3);
}

void CMainFrame::EndBusy() {
    // Only the outermost holder releases a held close; each BeginBusy needs one matching EndBusy.
    if (--m_busy == 0) RunHeldClose();
}

void CMainFrame::RunHeldClose() {
    if (!m_closeDeferred) return;
    // Cleared before posting, so one held close is posted once, however many arrived meanwhile.
    m_closeDeferred = 0;
    // Posted: it runs once whatever held it has returned.
    if (m_hWnd) PostMessage(WM_CLOSE);
}

void CMainFrame::OnClose() {
    if (m_busy > 0) {
        m_closeDeferred = 1;
        return;
    }
    CEditorApp* app = EditorApp();
    // Set before the question, so layout and bar repainting stay off while it is open, and taken
    // back below if the close is refused.
    app->m_closing = 1;
    auto* view = dynamic_cast<CImageView*>(GetActiveView());
    // Counts the question itself as busy, so a second close arriving during it is held. The plain
    // decrement below, instead of EndBusy, keeps that held close from being posted before the
    // answer is known.
    ++m_busy;
    BOOL close = !view || view->QueryUpdateOnClose();
    --m_busy;
    if (close) {
        // This close destroys the frame: one held meanwhile has nothing left to do.
        m_closeDeferred = 0;
        // Read before the close; after NotifyHostAndClose only this local is used, not the frame's
        // members.
        HWND host = app->m_host.hostWindow;
        NotifyHostAndClose();
        // Drops the host window's pending paint area, if that window still exists.
        if (host && ::IsWindow(host)) ::ValidateRect(host, nullptr);
        return;
    }
    app->m_closing = 0;
    if (view) ::RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RunHeldClose();
}

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
    CFrameWnd::OnSize(nType, cx, cy);
    if (!EditorApp()->m_closing) LayoutPanes();
}

BOOL CMainFrame::OnQueryNewPalette() {
    if (!g_paletteContext) return FALSE;
    CClientDC dc(this);
    // A positive result repaints the frame without erasing its background.
    if (PalRealizePalette(g_paletteContext, dc.m_hDC) > 0) InvalidateRect(nullptr, FALSE);
    return TRUE;
}

void CMainFrame::OnPaletteChanged(CWnd*) {
    // Does nothing until a display palette exists and has been realised once.
    if (!g_paletteContext || !g_paletteContext->displayPalette || !g_paletteContext->realised) return;
    CClientDC dc(this);
    HPALETTE old = SelectPalette(dc.m_hDC, g_paletteContext->displayPalette, FALSE);
    RealizePalette(dc.m_hDC);
    // Matches the pixels already on screen to the changed system palette until the repaint
    // requested below arrives.
    UpdateColors(dc.m_hDC);
    if (old) SelectPalette(dc.m_hDC, old, FALSE);
    InvalidateRect(nullptr, FALSE);
}

LRESULT CMainFrame::OnHostMinimize(WPARAM, LPARAM) {
    // The view's tool dialog is closed before the frame is minimized.
    if (auto* view = dynamic_cast<CImageView*>(GetActiveView())) view->CloseToolDialog();
    ShowWindow(SW_MINIMIZE);
    return 0;
}

LRESULT CMainFrame::OnHostRestore(WPARAM, LPARAM) {
    ShowWindow(SW_RESTORE);
    return 0;
}

LRESULT CMainFrame::OnHostClose(WPARAM, LPARAM) {
    // Set before the close is sent, because NotifyHostAndClose may run inside that call and must
    // not report back to the host. It stays set if the close is held.
    m_hostAskedClose = 1;
    SendMessage(WM_CLOSE);
    return 0;
}

LRESULT CMainFrame::OnEnterMenuLoopMessage(WPARAM, LPARAM) {
    BeginBusy();
    return 0;
}

LRESULT CMainFrame::OnExitMenuLoopMessage(WPARAM wParam, LPARAM lParam) {
    // Runs while the menu still counts as busy. A held close is posted by EndBusy, so the frame
    // still exists when this handler returns.
    const LRESULT result = OnExitMenuLoopPrompt(wParam, lParam);
    EndBusy();
    return result;
}

// --- Bars and help ---------------------------------------------------------------------------------

namespace {

const UINT kIndicators[2] = {ID_SEPARATOR, ID_PROGRESS_PANE};
// A 0 is a separator and counts as a button in the 6 passed to SetButtons.
const UINT kInPlaceButtons[6] = {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
                                 0,           ID_APP_ABOUT, ID_HELP_CONTEXT_MODE};

std::string HelpPath() {
    char dir[MAX_PATH] = "";
    ConfigGetProgramsDir(dir, sizeof dir);
    char name[40] = "";
    LoadStringA(GetModuleHandleA(nullptr), IDS_HELP_FILE, name, sizeof name);
    // Joined without a separator, so the directory text has to end with one. If the string
    // resource does not load, the result is the directory alone.
    return std::string(dir) + name;
}

} // namespace

// The indicators must be set before LayoutPanes, which reads panes 0 and 1. Docking is enabled on
// both the bar and the frame before the bar is docked.
int CMainFrame::CreateBars(UINT bitmap, const UINT* buttons, int count) {
    if (!m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadBitmap(bitmap) || !m_wndToolBar.SetButtons(buttons, count))
        return -1;
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(kIndicators, 2))
        return -1;
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    LayoutPanes();
    // Assumes that the first submenu is the one holding Open; a frame without a menu skips this.
    if (HMENU menu = ::GetMenu(m_hWnd))
        if (HMENU file = GetSubMenu(menu, 0)) DeleteMenu(file, ID_FILE_OPEN, MF_BYCOMMAND);
    return 0;
}

LRESULT CMainFrame::OnMenuSelectMessage(WPARAM wParam, LPARAM lParam) {
    UINT item = LOWORD(wParam), flags = HIWORD(wParam);
    // For a pop-up the low word is the submenu's position, not a command id, so ID_POPUP_ITEM is
    // remembered instead.
    m_lastMenuItem = (flags & MF_POPUP) ? ID_POPUP_ITEM : item;
    if (flags & MF_POPUP) flags &= ~MF_POPUP;
    return CFrameWnd::DefWindowProc(WM_MENUSELECT, MAKEWPARAM(item, flags), lParam);
}

void CMainFrame::HelpOnMenuItem(DWORD base) {
    // A pop-up has no help context of its own. For an item, a base of 1000 and ID_ZOOM_IN (32769)
    // would ask for context 33769.
    if (m_lastMenuItem == ID_POPUP_ITEM) return;
    ::WinHelpA(m_hWnd, HelpPath().c_str(), HELP_CONTEXT, m_lastMenuItem + base);
}

void CMainFrame::OnHelpCurrent() {
    HelpOnMenuItem(m_bars.helpBase);
}

void CMainFrame::OnHelpTopics() {
    ::WinHelpA(m_hWnd, HelpPath().c_str(), HELP_FINDER, 0);
}

void CMainFrame::OnHelpUsing() {
    ::WinHelpA(m_hWnd, HelpPath().c_str(), HELP_HELPONHELP, 0);
}

// --- CInPlaceFrame ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CInPlaceFrame, COleIPFrameWnd)

BEGIN_MESSAGE_MAP(CInPlaceFrame, COleIPFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CInPlaceFrame::OnCreate(LPCREATESTRUCTA lpcs) {
    if (COleIPFrameWnd::OnCreate(lpcs) == -1) return -1;
    if (!m_wndResizeBar.Create(this)) return -1;
    m_dropTarget.Register(this);
    return 0;
}

// The toolbar is a child of the container's frame window, not of this one; FALSE reports that it
// could not be made.
BOOL CInPlaceFrame::OnCreateControlBars(CFrameWnd* pWndFrame, CFrameWnd*) {
    if (!m_wndToolBar.Create(pWndFrame, WS_CHILD | WS_VISIBLE | CBRS_TOP) ||
        !m_wndToolBar.LoadBitmap(IDB_INPLACE_TOOLBAR) || !m_wndToolBar.SetButtons(kInPlaceButtons, 6))
        return FALSE;
    // The bar lives in the container's frame; its commands come here.
    m_wndToolBar.SetOwner(this);
    return TRUE;
}
