/*
 * Builds property sheets with a chosen row of buttons and routes their commands and help requests.
 * DoModal and Create leave the sheet in a thread-local pointer, the platform's callback picks it
 * up once the window exists, and the virtual OnSheetCreated then arranges the buttons. A product
 * sheet with a template also posts itself a message there, and on its arrival copies frame,
 * caption and controls from a temporary dialog. OK and Apply Now need the active page's consent
 * before they are broadcast to the pages. Product sheets and pages keep their last help table in
 * one thread-local variable, because WinHelp reads from it.
 */
#include "wpropsheet.h"

#include "config.h"
#include "helpids.h"
#include "libdialog.h"
#include "loadstr.h"
#include "rdlutils.h"
#include "wdialog.h"

#include "classlib/app.h"

#include <algorithm>
#include <cstring>

namespace {

// The sheet whose window the platform is making; its callback has no user data.
thread_local WPropertySheet* g_creatingSheet = nullptr;

// Posted at creation: the template is built once the first page is there.
UINT BuildMessage() {
    // Registered once, on first use. Registered numbers lie in 0xC000-0xFFFF, so this one cannot
    // meet a WM_USER or WM_APP message of the sheet.
    static const UINT message = RegisterWindowMessageA("ZeltaSheetBuild");
    return message;
}

// True for the messages whose broadcast reports the pages' combined answer. Other messages still
// reach the pages, but BroadcastToPages then returns 0.
bool AndsAnswers(UINT message) {
    switch (message) {
    case WM_DESTROY:
    case WM_MOVE:
    case WM_SIZE:
    case WM_CLOSE:
    case WM_COMMAND:
        return true;
    default:
        return message >= 0x5000 && message <= 0x5FFF;
    }
}

// The window rectangle is in screen coordinates. Mapping from a null window as two points converts
// both corners into the parent's client coordinates.
RECT ClientRectIn(HWND window, HWND parent) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The popup with the one context-help item, at the request's point (or the cursor's).
void TrackContextHelpMenu(HWND owner, LPARAM screenPoint) {
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, kCmdContextHelp, LoadStr(kStrContextHelp));
    // The halves are signed: on a monitor left of the primary one, a low word of 0xFFF6 means x =
    // -10, not 65526.
    POINT at = {static_cast<SHORT>(LOWORD(screenPoint)), static_cast<SHORT>(HIWORD(screenPoint))};
    // A menu request from the keyboard carries -1 instead of a point. The cast to 32 bits makes
    // the test work for a 64-bit LPARAM too.
    if (static_cast<DWORD>(screenPoint) == 0xFFFFFFFF) GetCursorPos(&at);
    // The choice is not returned here but reaches the owner as a WM_COMMAND with kCmdContextHelp.
    // Callers therefore store the clicked control before they open the menu.
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
    DestroyMenu(popup);
}

// HELP_WM_HELP for the window with the table of the help id; false without a table.
bool HelpForControl(HWND window, UINT helpId, HelpIdTable& table) {
    // The table goes into the caller's long-lived variable, not a local, because WinHelp is given
    // a pointer into it. The previous table is replaced even when none is found for the id.
    table = LoadHelpIdTable(nullptr, helpId);
    if (!table.found) return false;
    WinHelpA(window, LibHelpFile().c_str(), HELP_WM_HELP, table.WinHelpData());
    return true;
}

} // namespace

// --- WPropertySheet ---------------------------------------------------------------------------

WPropertySheet::WPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage)
    : CPropertySheet(caption, parent, selectPage) {}

// Has to run before the base class makes the sheet: without the flag the platform ignores
// pfnCallback, and OnSheetCreated would not run.
void WPropertySheet::PrepareCallback() {
    m_psh.dwFlags |= PSH_USECALLBACK;
    m_psh.pfnCallback = SheetCallback;
}

int CALLBACK WPropertySheet::SheetCallback(HWND sheet, UINT message, LPARAM) {
    WPropertySheet* self = g_creatingSheet;
    if (message != PSCB_INITIALIZED || !self) return 0;
    // Cleared before any further work, so the pointer serves one window only and a later callback
    // finds no sheet to set up again.
    g_creatingSheet = nullptr;
    // A modeless sheet is taken over by the class library once it is made.
    if (!self->m_bModeless) self->SubclassWindow(sheet);
    // The handle is passed along because a modeless sheet's object is not attached to its window
    // yet. Code run from OnSheetCreated must use this handle, not m_hWnd.
    self->OnSheetCreated(sheet);
    return 0;
}

INT_PTR WPropertySheet::DoModal() {
    PrepareCallback();
    // The earlier value is put back afterwards. This also removes the pointer to this sheet when
    // creation fails before the callback could clear it.
    WPropertySheet* outer = g_creatingSheet;
    g_creatingSheet = this;
    INT_PTR result = CPropertySheet::DoModal();
    g_creatingSheet = outer;
    return result;
}

BOOL WPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle) {
    PrepareCallback();
    // Set before the window is made, since the callback reads it to decide on subclassing.
    // WindowProc reads it later, so that OK does not call EndDialog on a modeless sheet.
    m_bModeless = TRUE;
    WPropertySheet* outer = g_creatingSheet;
    g_creatingSheet = this;
    BOOL made = CPropertySheet::Create(parent, style, exStyle);
    g_creatingSheet = outer;
    return made;
}

// Buttons are hidden, not destroyed, so LayOutButtons can still measure OK and Cancel when they
// are not shown. With m_nButtons = 0x3, OK and Cancel show while Help and Apply Now are hidden.
void WPropertySheet::ShowButtons(HWND sheet) {
    const struct {
        int bit;
        UINT id;
    } buttons[] = {{kSheetButtonOk, IDOK},
                   {kSheetButtonCancel, IDCANCEL},
                   {kSheetButtonHelp, kSheetHelpId},
                   {kSheetButtonApplyNow, kSheetApplyNowId}};
    for (const auto& b : buttons)
        if (HWND button = ::GetDlgItem(sheet, static_cast<int>(b.id)))
            ::ShowWindow(button, (m_nButtons & b.bit) ? SW_SHOW : SW_HIDE);
}

void WPropertySheet::LayOutButtons(HWND sheet) {
    HWND ok = ::GetDlgItem(sheet, IDOK), cancel = ::GetDlgItem(sheet, IDCANCEL);
    // OK gives the size used for all the buttons, and the distance from OK to Cancel gives the
    // gap, so both must exist even if hidden.
    if (!ok || !cancel) return;
    RECT first = ClientRectIn(ok, sheet), second = ClientRectIn(cancel, sheet), client;
    ::GetClientRect(sheet, &client);
    // Measured on the first call only, while the row stands where the platform put it. Measuring
    // again after the sheet took a template's frame would yield the wrong margins.
    if (m_rowRight < 0) {
        // The platform's row ends where the tab row does, as far from the edge as the tab row.
        HWND tab = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        m_rowRight = tab ? ClientRectIn(tab, sheet).left : client.right - first.right;
        m_rowBottom = client.bottom - first.bottom;
    }
    const int width = first.right - first.left, height = first.bottom - first.top;
    const int gap = std::max<int>(0, second.left - first.right);
    const struct {
        int bit;
        UINT id;
    } fromRight[] = {{kSheetButtonHelp, kSheetHelpId},
                     {kSheetButtonApplyNow, kSheetApplyNowId},
                     {kSheetButtonCancel, IDCANCEL},
                     {kSheetButtonOk, IDOK}};
    // A row that does not fit widens the sheet: no button is cut off at the left.
    int shown = 0;
    for (const auto& b : fromRight)
        shown += (m_nButtons & b.bit) && ::GetDlgItem(sheet, static_cast<int>(b.id));
    // Four buttons 75 wide with gaps of 6 and margins of 7 need 300 + 18 + 14 = 332. A client area
    // 300 wide makes the window 32 wider; its borders keep their width, so the client area grows
    // by the same 32.
    const int needed = shown * width + std::max(0, shown - 1) * gap + 2 * m_rowRight;
    if (needed > client.right) {
        RECT frame;
        ::GetWindowRect(sheet, &frame);
        ::SetWindowPos(sheet, nullptr, 0, 0, frame.right - frame.left + needed - client.right,
                       frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::GetClientRect(sheet, &client);
    }
    // Placement runs from the right. With a client width of 332 and the sizes above, Help starts
    // at 250, Apply Now at 169, Cancel at 88 and OK at 7, which is again the margin.
    int right = client.right - m_rowRight, top = client.bottom - m_rowBottom - height;
    for (const auto& b : fromRight) {
        HWND button = ::GetDlgItem(sheet, static_cast<int>(b.id));
        // A button left out does not move the right edge on, so the row closes up without a hole.
        if (!button || !(m_nButtons & b.bit)) continue;
        ::SetWindowPos(button, nullptr, right - width, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        right -= width + gap;
    }
}

void WPropertySheet::OnSheetCreated(HWND sheet) {
    ShowButtons(sheet);
    LayOutButtons(sheet);
}

// A page refuses by returning FALSE from OnKillActive, for instance when its input is not valid.
// No active page counts as consent.
BOOL WPropertySheet::AskActivePageToLetGo() {
    CPropertyPage* page = GetActivePage();
    return !page || page->OnKillActive();
}

LRESULT WPropertySheet::BroadcastToPages(UINT message, WPARAM wParam, LPARAM lParam) {
    bool ands = AndsAnswers(message);
    LRESULT result = 1;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = GetPage(i);
        // A page may have no window yet, as the platform makes a page's window when it is first
        // needed. Such a page has no say in the result.
        if (!page->m_hWnd) continue;
        LRESULT answer = ::SendMessageA(page->m_hWnd, message, wParam, lParam);
        // The send stands before the AND, so a 0 from one page does not keep the message from the
        // later ones. The result is 1 or 0: answers 5 and 2 give 1, answers 5, 0 and 3 give 0.
        result = result && answer;
    }
    return ands ? result : 0;
}

LRESULT WPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // OK is handled here and not passed to the base class. Only the active page can keep the sheet
    // open; once the broadcast is made, a modal sheet is ended whatever the pages answered.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        if (!AskActivePageToLetGo()) return 0;
        LRESULT result = BroadcastToPages(WM_COMMAND, wParam, lParam);
        if (m_bModeless) return result;
        ::EndDialog(m_hWnd, IDOK);
        return result;
    }
    // Same consent and broadcast as for OK, but the sheet stays open.
    if (message == WM_COMMAND && LOWORD(wParam) == kSheetApplyNowId) {
        if (!AskActivePageToLetGo()) return 0;
        return BroadcastToPages(WM_COMMAND, wParam, lParam);
    }
    return CPropertySheet::WindowProc(message, wParam, lParam);
}

// --- WPropertyPage ----------------------------------------------------------------------------

WPropertyPage::WPropertyPage(UINT templateId, UINT captionId)
    : CPropertyPage(templateId, captionId), m_nTemplateId(templateId) {
    // The page answers the Help button itself, so the sheet keeps that button enabled for it.
    m_psp.dwFlags |= PSP_HASHELP;
}

// Takes the Help button, F1 and right-click requests, and uses the page's template id as the help
// id for all three. Everything else goes to the base class.
LRESULT WPropertyPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    bool help = (message == WM_COMMAND && LOWORD(wParam) == kIdHelpButton) || message == WM_HELP ||
                message == WM_CONTEXTMENU;
    if (!help) return CPropertyPage::WindowProc(message, wParam, lParam);
    CWinApp* app = AfxGetApp();
    if (!app) return 0;
    const char* file = app->m_pszHelpFilePath ? app->m_pszHelpFilePath : "";
    if (message == WM_COMMAND) {
        HelpShowContext(file, m_hWnd, m_nTemplateId);
        return 0;
    }
    if (message == WM_HELP)
        HelpOnHelpMessage(AfxGetResourceHandle(), file, wParam, reinterpret_cast<const void*>(lParam),
                          m_nTemplateId);
    else
        HelpOnContextMenu(AfxGetResourceHandle(), file, reinterpret_cast<HWND>(wParam), lParam,
                          m_nTemplateId);
    return 1;
}

// --- WProdSheet -------------------------------------------------------------------------------

WProdSheet::WProdSheet(UINT templateId, BOOL dialogHelpItem, LPCSTR caption, CWnd* parent)
    : WPropertySheet(caption, parent), m_bDialogHelpItem(dialogHelpItem), m_nTemplateId(templateId) {}

void WProdSheet::OnSheetCreated(HWND sheet) {
    WPropertySheet::OnSheetCreated(sheet);
    // The extended style puts the question mark in the caption bar; clicking a control with it
    // sends WM_HELP.
    SetWindowLongA(sheet, GWL_EXSTYLE, GetWindowLongA(sheet, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
    // GetSystemMenu with FALSE gives this window's own copy of the menu, so other windows do not
    // get the item.
    if (m_bDialogHelpItem)
        if (HMENU system = GetSystemMenu(sheet, FALSE))
            AppendMenuA(system, MF_STRING, kCmdDialogHelp, LoadStr(kStrDialogHelp));
    // Posted, not sent: the build must wait until creation is over, because it needs the attached
    // m_hWnd and the first page's window. Template 0 leaves the sheet as the platform made it.
    if (m_nTemplateId) ::PostMessageA(sheet, BuildMessage(), 0, 0);
}

// Creates the template as a hidden dialog, reads its frame, caption and controls, and recreates
// them on the sheet. If the dialog cannot be made, it returns before the sheet has been touched.
BOOL WProdSheet::BuildFromTemplate(UINT templateId) {
    CDialog temporary;
    if (!temporary.Create(templateId, nullptr)) return FALSE;
    temporary.ShowWindow(SW_HIDE);
    RECT before;
    ::GetWindowRect(m_hWnd, &before);
    // After this there must be no early return: the end of the method turns redrawing on again and
    // destroys the temporary dialog. A failure in the loop therefore breaks out instead.
    SendMessage(WM_SETREDRAW, FALSE);
    // From now on the sheet's own help requests look up the table under the template's id.
    m_nHelpId = templateId;

    char caption[256] = "";
    ::GetWindowTextA(temporary.m_hWnd, caption, sizeof caption);
    SetWindowText(caption);
    RECT frame;
    ::GetWindowRect(temporary.m_hWnd, &frame);
    MoveWindow(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, FALSE);

    BOOL built = TRUE;
    for (HWND child = ::GetWindow(temporary.m_hWnd, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        char text[256] = "";
        ::GetWindowTextA(child, text, sizeof text);
        // The placeholder itself is not copied; its rectangle goes to the tab control and the
        // first page.
        if (std::strcmp(text, kSheetPlaceholderText) == 0) {
            PlacePages(child);
            continue;
        }
        char className[31] = "";
        ::GetClassNameA(child, className, sizeof className);
        RECT r = ClientRectIn(child, temporary.m_hWnd);
        if (std::strcmp(className, "ComboBox") == 0) {
            // The dropped-down rectangle, so that the copy's list keeps its height.
            RECT dropped;
            if (::SendMessageA(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped))) {
                // The dropped-down rectangle comes in screen coordinates and needs the same
                // mapping as the others. If the message fails, r keeps the closed control's
                // rectangle.
                MapWindowPoints(nullptr, temporary.m_hWnd, reinterpret_cast<POINT*>(&dropped), 2);
                r = dropped;
            }
        }
        // The copy keeps the control id, so GetDlgItem on the sheet finds it. Class, text, styles,
        // rectangle and id come across, but not contents such as list items.
        HWND copy = ::CreateWindowExA(static_cast<DWORD>(::GetWindowLongA(child, GWL_EXSTYLE)), className,
                                      text, static_cast<DWORD>(::GetWindowLongA(child, GWL_STYLE)), r.left,
                                      r.top, r.right - r.left, r.bottom - r.top, m_hWnd,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(::GetDlgCtrlID(child))),
                                      AfxGetInstanceHandle(), nullptr);
        // Controls copied so far stay on the sheet, and the steps after the loop still run; the
        // caller learns of the failure from the result.
        if (!copy) {
            built = FALSE;
            break;
        }
        ::SendMessageA(copy, WM_SETFONT, reinterpret_cast<WPARAM>(DlgGetFont()), 0);
    }
    // Not before the loop ends, since the loop walks this dialog's children and maps coordinates
    // through its window.
    temporary.DestroyWindow();
    // The template's frame has its own size: the button row keeps to its bottom right corner.
    LayOutButtons(m_hWnd);
    SendMessage(WM_SETREDRAW, TRUE);
    // Where the sheet stood before it took the template's frame: with its redrawing off, the move
    // had nothing below repaint that.
    ::RedrawWindow(nullptr, &before, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    // The frame too: the caption bar took the template's caption and size.
    ::RedrawWindow(m_hWnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return built;
}

void WProdSheet::PlacePages(HWND placeholder) {
    HWND tab = reinterpret_cast<HWND>(SendMessage(PSM_GETTABCONTROL));
    if (!tab) return;
    // The placeholder's rectangle in its own dialog's client coordinates, which the sheet shares.
    RECT area = ClientRectIn(placeholder, ::GetParent(placeholder));
    // The tab control is the row of tabs over the frame its pages show in: it takes the whole
    // placeholder, the row at its top, and the first page goes below the row, inside the frame.
    ::MoveWindow(tab, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    // With FALSE the message turns the tab control's rectangle into its display area, moving the
    // top below the tabs and the sides inside the border. The rectangle stays in the sheet's
    // coordinates, which is what the page needs.
    RECT display = area;
    ::SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    if (GetPageCount() > 0 && GetPage(0)->m_hWnd)
        ::MoveWindow(GetPage(0)->m_hWnd, display.left, display.top, display.right - display.left,
                     display.bottom - display.top, TRUE);
}

BOOL WProdSheet::OnContextMenu(HWND window, LPARAM screenPoint) {
    // Stored before the menu opens, because the menu command does not say which control was
    // clicked.
    m_hContextCtrl = window;
    TrackContextHelpMenu(m_hWnd, screenPoint);
    return TRUE;
}

namespace {

// The help id of a page: its own for the product pages, else its template's.
UINT PageHelpId(CPropertyPage* page) {
    // WProdPage must be tried first: it is also a WPropertyPage, so the second test would take it
    // and pass over an m_nHelpId that was changed. A null page fails both casts and yields 0.
    if (auto* prod = dynamic_cast<WProdPage*>(page)) return prod->m_nHelpId;
    if (auto* plain = dynamic_cast<WPropertyPage*>(page)) return plain->TemplateId();
    return 0;
}

// The last table loaded stays alive: WinHelp reads the pairs through a pointer into it.
thread_local HelpIdTable g_lastTable;

} // namespace

LRESULT WProdSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The number is known only at run time, so it cannot be a case label and is compared before
    // the switch.
    if (message == BuildMessage()) return BuildFromTemplate(m_nTemplateId);
    switch (message) {
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        return HelpForControl(static_cast<HWND>(info->hItemHandle), m_nHelpId, g_lastTable) ? 1 : 0;
    }
    case WM_COMMANDHELP:
        // A nonzero answer tells the class library that help was dealt with, so it does not go on
        // to open its own.
        return 1;
    case WM_CONTEXTMENU:
        OnContextMenu(reinterpret_cast<HWND>(wParam), lParam);
        return 0;
    case WM_SYSCOMMAND:
        if (wParam != kCmdDialogHelp) break;
        // Since wParam equals kCmdDialogHelp here, the branch for it below returns. The altered
        // message never reaches the base class; other system commands left by the break above,
        // unchanged.
        message = WM_COMMAND; // the system-menu item works as the command
        [[fallthrough]];
    case WM_COMMAND:
        if (LOWORD(wParam) == kCmdContextHelp) {
            HelpForControl(m_hContextCtrl, m_nHelpId, g_lastTable);
            return 0;
        }
        if (LOWORD(wParam) == kCmdDialogHelp) {
            g_lastTable = LoadHelpIdTable(nullptr, m_nHelpId);
            // Opens the one topic for the whole dialog, whereas context help passes the table's
            // pairs of control and topic.
            if (g_lastTable.found)
                ::WinHelpA(m_hContextCtrl ? m_hContextCtrl : m_hWnd, LibHelpFile().c_str(), HELP_CONTEXT,
                           g_lastTable.dialogContext);
            return 0;
        }
        if (LOWORD(wParam) == kSheetHelpId) {
            // The Help button follows the active page's help id, not the sheet's, so its topic
            // changes with the tab.
            g_lastTable = LoadHelpIdTable(nullptr, PageHelpId(GetActivePage()));
            if (g_lastTable.found)
                ::WinHelpA(::GetDlgItem(m_hWnd, kSheetHelpId), LibHelpFile().c_str(), HELP_CONTEXT,
                           g_lastTable.dialogContext);
            return 0;
        }
        break;
    default:
        break;
    }
    // OK and Apply Now get here too and are handled by WPropertySheet.
    return WPropertySheet::WindowProc(message, wParam, lParam);
}

// --- WProdPage --------------------------------------------------------------------------------

WProdPage::WProdPage(UINT templateId, UINT captionId)
    : WPropertyPage(templateId, captionId), m_nHelpId(templateId) {}

// The page owns the menu, so the command comes back to the page's WindowProc and uses the page's
// help id, not the sheet's.
BOOL WProdPage::OnContextMenu(HWND window, LPARAM screenPoint) {
    m_hContextCtrl = window;
    TrackContextHelpMenu(m_hWnd, screenPoint);
    return TRUE;
}

// WM_HELP and WM_CONTEXTMENU end here and do not reach the handling in WPropertyPage, which would
// use the template id instead of m_nHelpId. Its Help button command still does.
LRESULT WProdPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        return HelpForControl(static_cast<HWND>(info->hItemHandle), m_nHelpId, g_lastTable) ? 1 : 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) != kCmdContextHelp) break;
        HelpForControl(m_hContextCtrl, m_nHelpId, g_lastTable);
        return 0;
    case WM_COMMANDHELP:
        return 1;
    case WM_CONTEXTMENU:
        OnContextMenu(reinterpret_cast<HWND>(wParam), lParam);
        return 0;
    default:
        break;
    }
    return WPropertyPage::WindowProc(message, wParam, lParam);
}
