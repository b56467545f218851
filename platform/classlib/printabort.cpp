// The print run's "Printing" dialog: the document, the printer and the page being printed, and
// Cancel. The printer's abort procedure keeps the program's windows alive between pages and ends
// the run once Cancel was pressed.
#include "classlib/docview.h"
#include "classlib/printstatus.h"
#include "detail/dlgtemplate.h"

namespace {

BOOL g_userAbort = FALSE;
HWND g_printDialog = nullptr;

INT_PTR CALLBACK PrintingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            g_userAbort = TRUE;
            // The owner takes input again before the dialog goes, so that it keeps the activation.
            if (HWND owner = ::GetWindow(hWnd, GW_OWNER)) ::EnableWindow(owner, TRUE);
            ::DestroyWindow(hWnd);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (g_printDialog == hWnd) g_printDialog = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

BOOL CALLBACK AfxAbortProc(HDC, int) {
    // Messages of the program (the dialog's Cancel among them) are handled while the printer works.
    MSG msg;
    while (!g_userAbort && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam)); // for the program's own loop
            g_userAbort = TRUE;
            break;
        }
        if (g_printDialog && ::IsDialogMessageA(g_printDialog, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return !g_userAbort;
}

CPrintStatus::CPrintStatus(CWnd* pOwner, LPCSTR lpszDocName, LPCSTR lpszPrinter, LPCSTR lpszPort) {
    g_userAbort = FALSE;
    standin::DialogTemplateWriter w(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU |
                                        WS_VISIBLE,
                                    "Printing", 0, 0, 160, 84);
    w.Item("Static", "Now printing", 0xFFFF, SS_CENTER, 4, 6, 152, 8)
        .Item("Static", lpszDocName ? lpszDocName : "", AFX_IDC_PRINT_DOCNAME, SS_CENTER | SS_NOPREFIX, 4, 16,
              152, 8)
        .Item("Static", "", AFX_IDC_PRINT_PRINTERNAME, SS_CENTER | SS_NOPREFIX, 4, 26, 152, 8)
        .Item("Static", "", AFX_IDC_PRINT_PAGENUM, SS_CENTER, 4, 40, 152, 8)
        .Item("Button", "Cancel", IDCANCEL, BS_DEFPUSHBUTTON | WS_TABSTOP, 55, 62, 50, 14);
    m_hWnd = ::CreateDialogIndirectParamA(AfxGetInstanceHandle(), reinterpret_cast<LPCDLGTEMPLATEA>(w.Get()),
                                          HandleOf(pOwner), PrintingProc, 0);
    g_printDialog = m_hWnd;
    if (!m_hWnd) return;
    CString where;
    if (lpszPrinter && *lpszPrinter)
        where.Format(lpszPort && *lpszPort ? "on the %s on %s" : "on the %s", lpszPrinter, lpszPort);
    ::SetDlgItemTextA(m_hWnd, AFX_IDC_PRINT_PRINTERNAME, where);
    // While the run lasts the owner takes no input but through this dialog.
    m_hWndOwner = HandleOf(pOwner);
    if (m_hWndOwner) ::EnableWindow(m_hWndOwner, FALSE);
    ::UpdateWindow(m_hWnd);
}

CPrintStatus::~CPrintStatus() {
    if (m_hWndOwner && ::IsWindow(m_hWndOwner)) ::EnableWindow(m_hWndOwner, TRUE);
    if (m_hWnd && ::IsWindow(m_hWnd) && g_printDialog == m_hWnd) ::DestroyWindow(m_hWnd);
    g_printDialog = nullptr;
}

void CPrintStatus::SetPage(UINT nPage) {
    if (!m_hWnd || !::IsWindow(m_hWnd)) return;
    CString text;
    text.Format("Page %u", nPage);
    ::SetDlgItemTextA(m_hWnd, AFX_IDC_PRINT_PAGENUM, text);
    ::UpdateWindow(m_hWnd);
}

BOOL CPrintStatus::UserAborted() const {
    return g_userAbort;
}
