/*
 * Runs modal MFC dialogs through DialogBoxParamA with its own dialog procedure, which ties the C++
 * object to its window at the first font or init message; from then on the message maps take over.
 * The derived dialog adds context menus and WinHelp requests. A right click records the control it
 * concerned, and the menu command that arrives later reads that record to ask for help. The help
 * table is loaded anew for each request, and nothing is asked when none is found.
 */
#include "wdialog.h"

#include "config.h"
#include "libdialog.h"
#include "loadstr.h"
#include "rdlutils.h"

namespace {

// The dialog DoModal is creating: it takes its window at the first message that concerns it.
thread_local WDialog* g_creating = nullptr;

bool IsRelayedMouseMessage(UINT message) {
    return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
           message == WM_RBUTTONDOWN || message == WM_RBUTTONUP;
}

} // namespace

BEGIN_MESSAGE_MAP(WDialog, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

// Automation is on with nothing to offer: the dialog can be handed out as a dispatch object.
BEGIN_DISPATCH_MAP(WDialog, CDialog)
END_DISPATCH_MAP()

WDialog::WDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent), m_nHelpId(templateId) {
    EnableAutomation();
}

// Runs when the last automation reference is released, so a dialog whose references can run out
// must have been made with new.
void WDialog::OnFinalRelease() {
    delete this;
}

INT_PTR WDialog::DoModal() {
    HINSTANCE module = GetResourceModule();
    if (!module) module = AfxGetResourceHandle();
    m_bModal = TRUE;
    HWND owner = PreModal();
    // Modal dialogs can nest: if A opens B while A is being created, the pointer goes from A to B
    // and back to A when B ends.
    WDialog* outer = g_creating;
    g_creating = this;
    INT_PTR result =
        DialogBoxParamA(module, m_lpszTemplateName, owner, DialogProc, reinterpret_cast<LPARAM>(this));
    g_creating = outer;
    PostModal();
    m_bModal = FALSE;
    // A handle left over from a destroyed window must go: DialogProc refuses an object that still
    // has one, so the dialog could not be run again.
    if (m_hWnd && !::IsWindow(m_hWnd)) Detach();
    return result;
}

// Handles two messages and answers 0 to the rest, leaving them to the default dialog handling and
// the subclassed window's message map.
INT_PTR CALLBACK WDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_SETFONT && msg != WM_INITDIALOG) return 0;
    CWnd* attached = CWnd::FromHandlePermanent(hwnd);
    // A child dialog without an object of its own is answered for by its parent's object.
    if (!attached && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
        attached = CWnd::FromHandlePermanent(::GetParent(hwnd));
    if (!attached) {
        // WM_SETFONT can arrive before WM_INITDIALOG and carries no object pointer, hence
        // g_creating; WM_INITDIALOG brings the pointer DoModal passed.
        WDialog* pending = msg == WM_INITDIALOG ? reinterpret_cast<WDialog*>(lParam) : g_creating;
        // g_creating stays set for the whole modal run, so an object that already has its window
        // must not take another.
        if (!pending || pending->m_hWnd) return 0;
        pending->SubclassWindow(hwnd);
        attached = pending;
    }
    auto* dialog = dynamic_cast<WDialog*>(attached);
    if (!dialog) return 0;
    // An exception must not unwind through the system's dialog code. It ends the dialog instead,
    // and DoModal returns 3.
    try {
        if (msg == WM_SETFONT) {
            dialog->OnSetFont(CFont::FromHandle(reinterpret_cast<HFONT>(wParam)));
            return 0;
        }
        dialog->PreInitDialog();
        // TRUE lets the system set the initial focus; an override that sets it itself returns
        // FALSE.
        return dialog->OnInitDialog();
    } catch (CException* e) {
        ::EndDialog(hwnd, 3);
        e->Delete();
        return 0;
    }
}

BOOL WDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // OnDestroy clears the pointer, so a dialog that is run again gets a new tooltip for its new
    // window.
    if (!m_pToolTip) {
        m_pToolTip = new CToolTipCtrl;
        m_pToolTip->Create(this);
    }
    return TRUE;
}

BOOL WDialog::PreTranslateMessage(MSG* msg) {
    // Mouse messages go to the child under the pointer, so the tooltip sees them only if they are
    // relayed. It gets a copy, and the base class receives the caller's message untouched.
    if (m_pToolTip && m_pToolTip->m_hWnd && msg->hwnd != m_hWnd && ::IsChild(m_hWnd, msg->hwnd) &&
        IsRelayedMouseMessage(msg->message)) {
        MSG copy = *msg;
        m_pToolTip->RelayEvent(&copy);
    }
    return CDialog::PreTranslateMessage(msg);
}

void WDialog::OnDestroy() {
    delete m_pToolTip;
    // PreTranslateMessage tests this pointer, so it must not outlive the control.
    m_pToolTip = nullptr;
    m_texts.RemoveAll();
    Default();
}

BEGIN_MESSAGE_MAP(WProdDialog, WDialog)
ON_MESSAGE(WM_CONTEXTMENU, &WProdDialog::OnContextMenuMsg)
ON_MESSAGE(WM_HELP, &WProdDialog::OnHelpMsg)
ON_MESSAGE(WM_COMMANDHELP, &WProdDialog::OnCommandHelp)
ON_MESSAGE(WM_SYSCOMMAND, &WProdDialog::OnSysCommandMsg)
ON_COMMAND(kCmdContextHelp, &WProdDialog::OnContextHelp)
ON_COMMAND(kCmdDialogHelp, &WProdDialog::OnDialogHelp)
ON_COMMAND(kIdHelpButton, &WProdDialog::OnHelpButton)
END_MESSAGE_MAP()

WProdDialog::WProdDialog(UINT templateId, UINT contextMenuId, const ContextMenuEntry* contextMenuTable,
                         BOOL dialogHelpItem, CWnd* parent)
    : WDialog(templateId, parent), m_nContextMenuId(contextMenuId), m_pContextMenuTable(contextMenuTable),
      m_bDialogHelpItem(dialogHelpItem) {}

// What the window gets on creation: the shared font, the question-mark button and the
// dialog-help item. The object first meets its window here.
void WProdDialog::PrepareWindow() {
    if (HFONT font = DlgGetFont()) ::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    if (m_bDialogHelpItem) {
        // FALSE asks for this window's own copy of the system menu, so other windows do not get
        // the item.
        if (HMENU system = ::GetSystemMenu(m_hWnd, FALSE))
            ::AppendMenuA(system, MF_STRING, kCmdDialogHelp, LoadStr(kStrDialogHelp));
    }
}

BOOL WProdDialog::OnInitDialog() {
    PrepareWindow();
    return WDialog::OnInitDialog();
}

// Picks, among the children whose rectangle holds the point, the one whose left edge is nearest.
// At x = 60, a group box starting at 10 loses to an edit starting at 50 (distance 50 against 10).
// On a tie the later child in z-order wins; null means no child was hit.
HWND WProdDialog::ChildFromPoint(HWND dialog, int x, int y) {
    HWND best = nullptr;
    long bestDistance = 0;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        ::GetWindowRect(child, &r);
        POINT p = {x, y};
        if (!::PtInRect(&r, p)) continue;
        long distance = static_cast<long>(x) - r.left;
        if (!best || distance <= bestDistance) {
            best = child;
            bestDistance = distance;
        }
    }
    return best;
}

BOOL WProdDialog::ShowContextMenu(HWND window, LPARAM screenPoint) {
    // The cast keeps the sign: on a screen left of the primary one, 0xFFF6 means -10.
    int x = static_cast<SHORT>(LOWORD(screenPoint));
    int y = static_cast<SHORT>(HIWORD(screenPoint));
    HWND recorded = window;
    // A right click on a disabled control arrives as one on the dialog, so the control is searched
    // for by position.
    if (recorded == m_hWnd) {
        if (HWND child = ChildFromPoint(m_hWnd, x, y)) recorded = child;
    }
    int id = ::GetDlgCtrlID(recorded);
    if ((id & 0xFFFF) == 0xFFFF) {
        // A label without an id: help for the control it names, the next one in z-order.
        if (HWND next = ::GetWindow(recorded, GW_HWNDNEXT)) {
            recorded = next;
            id = ::GetDlgCtrlID(next);
        }
    }
    // Stored before the menu opens, because the chosen command reaches OnContextHelp as a later
    // message.
    m_hContextCtrl = recorded;
    m_nContextCtrlId = id;
    if (recorded == m_hWnd) {
        CDialog::DefWindowProc(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), screenPoint);
        return TRUE;
    }
    const ContextMenuEntry* entry = nullptr;
    if (m_nContextMenuId && m_pContextMenuTable) {
        // The table ends at control id 0, and the first entry with a matching id wins.
        for (const ContextMenuEntry* e = m_pContextMenuTable; e->controlId != 0; ++e)
            if (e->controlId == id) {
                entry = e;
                break;
            }
    }
    if (entry) {
        HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nContextMenuId));
        if (!menu) return TRUE;
        if (HMENU sub = ::GetSubMenu(menu, entry->submenu)) {
            ::AppendMenuA(sub, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuA(sub, MF_STRING, kCmdContextHelp, LoadStr(kStrContextHelp));
            // Called after the help item is added and before the menu is shown, so an override
            // works on the complete menu.
            CustomizeContextMenu(x, y, id, sub);
            ::TrackPopupMenu(sub, TPM_RIGHTBUTTON, LOWORD(screenPoint), HIWORD(screenPoint), 0, m_hWnd,
                             nullptr);
        }
        ::DestroyMenu(menu);
        return TRUE;
    }
    HMENU popup = ::CreatePopupMenu();
    ::AppendMenuA(popup, MF_STRING, kCmdContextHelp, LoadStr(kStrContextHelp));
    POINT at = {x, y};
    // A menu asked for from the keyboard carries the point -1, so the cursor position is used. The
    // second test catches the same value widened to 64 bits without its sign.
    if (screenPoint == -1 || static_cast<DWORD>(screenPoint) == 0xFFFFFFFF) ::GetCursorPos(&at);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(popup);
    return TRUE;
}

// By default the menu is left as built; ShowContextMenu does not look at the result.
BOOL WProdDialog::CustomizeContextMenu(int, int, int, HMENU) {
    return FALSE;
}

LRESULT WProdDialog::OnContextMenuMsg(WPARAM wParam, LPARAM lParam) {
    ShowContextMenu(reinterpret_cast<HWND>(wParam), lParam);
    return 0;
}

bool WProdDialog::LoadTable() {
    m_helpTable = LoadHelpIdTable(nullptr, m_nHelpId);
    return m_helpTable.found;
}

LRESULT WProdDialog::OnHelpMsg(WPARAM, LPARAM lParam) {
    if (!LoadTable()) return 0;
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    ::WinHelpA(static_cast<HWND>(info->hItemHandle), LibHelpFile().c_str(), HELP_WM_HELP,
               m_helpTable.WinHelpData());
    return 1;
}

// A nonzero answer tells MFC that the help command is handled, so it looks no further for a
// handler.
LRESULT WProdDialog::OnCommandHelp(WPARAM, LPARAM) {
    return 1;
}

// Items of the system menu arrive as WM_SYSCOMMAND, not WM_COMMAND. Other commands must reach
// Default, or moving and closing the window would stop working.
LRESULT WProdDialog::OnSysCommandMsg(WPARAM wParam, LPARAM) {
    if (wParam == kCmdDialogHelp) {
        OnDialogHelp();
        return 0;
    }
    return Default();
}

void WProdDialog::OnContextHelp() {
    if (LoadTable())
        ::WinHelpA(m_hContextCtrl, LibHelpFile().c_str(), HELP_WM_HELP, m_helpTable.WinHelpData());
}

void WProdDialog::OnDialogHelp() {
    // Before any right click the dialog itself stands for the control.
    if (LoadTable())
        ::WinHelpA(m_hContextCtrl ? m_hContextCtrl : m_hWnd, LibHelpFile().c_str(), HELP_CONTEXT,
                   m_helpTable.dialogContext);
}

void WProdDialog::OnHelpButton() {
    if (LoadTable())
        ::WinHelpA(::GetDlgItem(m_hWnd, kIdHelpButton), LibHelpFile().c_str(), HELP_CONTEXT,
                   m_helpTable.dialogContext);
}
