// CFontDialog: the font dialog over ChooseFont, its choice kept in m_lf and m_cf.
#include "classlib/app.h"
#include "classlib/commondlg.h"
#include "classlib/gdiobj.h"

IMPLEMENT_DYNAMIC(CFontDialog, CDialog)

CFontDialog::CFontDialog(LPLOGFONTA lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd) {
    m_pParentWnd = pParentWnd;
    m_cf.lStructSize = sizeof m_cf;
    m_cf.lpLogFont = &m_lf;
    m_cf.lpszStyle = m_szStyleName;
    // CF_ENABLEHOOK makes ChooseFont call Hook, and lCustData carries this object there, since a
    // static callback has none of its own.
    m_cf.Flags = dwFlags | CF_ENABLEHOOK;
    m_cf.lpfnHook = Hook;
    m_cf.lCustData = reinterpret_cast<LPARAM>(this);
    if (lplfInitial) {
        m_lf = *lplfInitial;
        // Without this flag ChooseFont ignores what is in m_lf on entry.
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
    if (pdcPrinter) {
        m_cf.hDC = pdcPrinter->m_hAttribDC ? pdcPrinter->m_hAttribDC : pdcPrinter->m_hDC;
        m_cf.Flags |= CF_PRINTERFONTS;
    }
}

UINT_PTR CALLBACK CFontDialog::Hook(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* cf = reinterpret_cast<CHOOSEFONTA*>(lParam);
        reinterpret_cast<CFontDialog*>(cf->lCustData)->m_hWndDialog = hWnd;
    }
    return FALSE;
}

INT_PTR CFontDialog::DoModal() {
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    m_cf.hwndOwner = HandleOf(owner);
    BOOL ok = ChooseFontA(&m_cf);
    // The window is gone once ChooseFont returns, so from here on GetCurrentFont must read m_lf.
    m_hWndDialog = nullptr;
    return ok ? IDOK : IDCANCEL;
}

void CFontDialog::GetCurrentFont(LPLOGFONTA lplf) {
    // While the dialog is up, its present selection is asked for, because m_lf may not hold it
    // yet. The lplf buffer must not be null.
    if (m_hWndDialog && ::IsWindow(m_hWndDialog)) {
        ::SendMessageA(m_hWndDialog, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(lplf));
    } else {
        *lplf = m_lf;
    }
}
