// The "Printing" dialog of a print run, owned by the main window, which takes no other input
// while it shows; and the abort procedure a run gives its printer, which handles the program's
// messages between pages and ends the run once the dialog's Cancel was pressed.
#pragma once

#include "classlib/wnd.h"

// The dialog's fields.
#define AFX_IDC_PRINT_DOCNAME 0x3201
#define AFX_IDC_PRINT_PRINTERNAME 0x3202
#define AFX_IDC_PRINT_PORTNAME 0x3203
#define AFX_IDC_PRINT_PAGENUM 0x3204

BOOL CALLBACK AfxAbortProc(HDC hDC, int nCode);

class CPrintStatus {
  public:
    CPrintStatus(CWnd* pOwner, LPCSTR lpszDocName, LPCSTR lpszPrinter, LPCSTR lpszPort);
    ~CPrintStatus();
    CPrintStatus(const CPrintStatus&) = delete;
    CPrintStatus& operator=(const CPrintStatus&) = delete;
    // Shows "Page <n>".
    void SetPage(UINT nPage);
    BOOL UserAborted() const;
    HWND m_hWnd = nullptr;

  private:
    HWND m_hWndOwner = nullptr;
};
