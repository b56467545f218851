// The print run of a view: the dialog, the printer's device context, then for each page
// OnPrepareDC (which may stop the run), StartPage, OnPrint and EndPage.
#include "classlib/commondlg.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"
#include "classlib/printstatus.h"
#include "win32/kernel.h"

#include <cstring>

CPrintInfo::CPrintInfo()
    : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION)) {
    SetMinPage(1);
    SetMaxPage(0xFFFF); // unknown
    m_pPD->m_pd.nFromPage = 1;
    m_pPD->m_pd.nToPage = 0xFFFF;
}

CPrintInfo::~CPrintInfo() {
    delete m_pPD;
}

void CPrintInfo::SetMinPage(UINT nMinPage) {
    m_pPD->m_pd.nMinPage = static_cast<WORD>(nMinPage);
}

void CPrintInfo::SetMaxPage(UINT nMaxPage) {
    m_pPD->m_pd.nMaxPage = static_cast<WORD>(nMaxPage);
}

UINT CPrintInfo::GetMinPage() const {
    return m_pPD->m_pd.nMinPage;
}

UINT CPrintInfo::GetMaxPage() const {
    return m_pPD->m_pd.nMaxPage;
}

UINT CPrintInfo::GetFromPage() const {
    return m_pPD->PrintRange() ? m_pPD->m_pd.nFromPage : GetMinPage();
}

UINT CPrintInfo::GetToPage() const {
    return m_pPD->PrintRange() ? m_pPD->m_pd.nToPage : GetMaxPage();
}

namespace {
HGLOBAL CopyGlobal(HGLOBAL from) {
    SIZE_T n = GlobalSize(from);
    HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE, n);
    void* src = GlobalLock(from);
    void* dst = GlobalLock(to);
    if (src && dst) std::memcpy(dst, src, n);
    GlobalUnlock(from);
    GlobalUnlock(to);
    return to;
}
} // namespace

// The set-up dialog's choice stays with the application.
void CWinApp::OnFilePrintSetup() {
    CPrintDialog pd(TRUE);
    pd.m_pd.hDevMode = m_hDevMode;
    pd.m_pd.hDevNames = m_hDevNames;
    if (pd.DoModal() == IDOK) {
        m_hDevMode = pd.m_pd.hDevMode;
        m_hDevNames = pd.m_pd.hDevNames;
    }
    // The application keeps the blocks; the dialog object must not free them.
    pd.m_pd.hDevMode = nullptr;
    pd.m_pd.hDevNames = nullptr;
}

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLGA* pPrintDlg) {
    if (!m_hDevNames) {
        CPrintDialog pd(FALSE);
        if (!pd.GetDefaults()) return FALSE;
        m_hDevMode = pd.m_pd.hDevMode;
        m_hDevNames = pd.m_pd.hDevNames;
        pd.m_pd.hDevMode = nullptr;
        pd.m_pd.hDevNames = nullptr;
    }
    pPrintDlg->hDevMode = m_hDevMode;
    pPrintDlg->hDevNames = m_hDevNames;
    return TRUE;
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
    CPrintDialog* pd = pInfo->m_pPD;
    // A known length allows a page range.
    if (pInfo->GetMaxPage() != 0xFFFF) {
        pd->m_pd.Flags &= ~PD_NOPAGENUMS;
        pd->m_pd.nFromPage = static_cast<WORD>(pInfo->GetMinPage());
        pd->m_pd.nToPage = static_cast<WORD>(pInfo->GetMaxPage());
    }
    // The printer chosen in set-up is where the run goes.
    CWinApp* app = AfxGetApp();
    if (app && app->m_hDevNames) {
        pd->m_pd.hDevMode = app->m_hDevMode ? CopyGlobal(app->m_hDevMode) : nullptr;
        pd->m_pd.hDevNames = CopyGlobal(app->m_hDevNames);
    }
    if (pInfo->m_bDirect || pInfo->m_bPreview) {
        if (!pd->m_pd.hDevNames && !pd->GetDefaults()) return FALSE;
    } else if (pd->DoModal() != IDOK) {
        return FALSE;
    }
    if (!pd->m_pd.hDC) pd->CreatePrinterDC();
    return pd->m_pd.hDC != nullptr;
}

void CView::OnPrint(CDC* pDC, CPrintInfo*) {
    OnDraw(pDC);
}

CString CView::PrintJobName() {
    return m_pDocument ? m_pDocument->GetTitle() : CString("Untitled");
}

void CView::OnFilePrint() {
    CPrintInfo info;
    const MSG* current = GetCurrentMessage();
    info.m_bDirect = current->message == WM_COMMAND && LOWORD(current->wParam) == ID_FILE_PRINT_DIRECT;
    if (!OnPreparePrinting(&info)) return;
    CDC dc;
    dc.Attach(info.m_pPD->m_pd.hDC);
    info.m_pPD->m_pd.hDC = nullptr; // the run's DC from here on
    dc.m_bPrinting = TRUE;
    OnBeginPrinting(&dc, &info);
    CString title = PrintJobName();
    // The "Printing" dialog with its Cancel, over the main window (or this view's frame).
    CWnd* owner = AfxGetMainWnd();
    if (!owner || !owner->m_hWnd) owner = GetTopLevelParent();
    CPrintStatus status(owner, title, info.m_pPD->GetDeviceName(), info.m_pPD->GetPortName());
    dc.SetAbortProc(AfxAbortProc);
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = title;
    bool failed = dc.StartDoc(&doc) <= 0;
    UINT last = info.GetToPage();
    for (info.m_nCurPage = info.GetFromPage(); !failed && info.m_nCurPage <= last; ++info.m_nCurPage) {
        status.SetPage(info.m_nCurPage);
        if (!AfxAbortProc(dc.m_hDC, 0)) break;
        OnPrepareDC(&dc, &info);
        if (!info.m_bContinuePrinting) break;
        info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        if (dc.StartPage() <= 0) {
            failed = true;
            break;
        }
        OnPrint(&dc, &info);
        if (dc.EndPage() <= 0) failed = true;
    }
    // Cancelled (also while the printer took the last page) or failed: the job is dropped.
    if (failed || status.UserAborted()) {
        dc.AbortDoc();
    } else {
        dc.EndDoc();
    }
    OnEndPrinting(&dc, &info);
    dc.DeleteDC();
}
