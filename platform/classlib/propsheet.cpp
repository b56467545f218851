/*
 * Wraps the Windows property sheet control, so that a sheet and its pages are driven through class
 * library objects. AddPage gathers the pages, and DoModal or Create has Prepare copy their
 * descriptions into one array before handing it to PropertySheetA. As Windows makes each page
 * window, PageProc finds the page object through lParam and binds the two, and the first page also
 * gives the sheet object its window handle. From then on the sheet's notifications reach OnNotify,
 * which turns them into calls such as OnSetActive and OnApply.
 */
#include "classlib/propsheet.h"

#include "classlib/app.h"
#include "classlib/ids.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

// --- pages ----------------------------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate) {
    m_psp.dwSize = sizeof m_psp;
    m_psp.dwFlags = PSP_DEFAULT;
    m_psp.hInstance = AfxGetResourceHandle();
    m_psp.pszTemplate = MAKEINTRESOURCEA(nIDTemplate);
    m_psp.pfnDlgProc = PageProc;
    // Windows hands this pointer back to PageProc, so the page object has to stay at its address
    // while a sheet uses it.
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    if (nIDCaption && m_strCaption.LoadString(nIDCaption)) {
        m_psp.dwFlags |= PSP_USETITLE;
        // The title points into m_strCaption, so that string must stay unchanged for as long as
        // the description is in use.
        m_psp.pszTitle = m_strCaption;
    }
}

INT_PTR CALLBACK CPropertyPage::PageProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE; // the object hears the rest through its window
    auto* psp = reinterpret_cast<PROPSHEETPAGEA*>(lParam);
    auto* page = reinterpret_cast<CPropertyPage*>(psp->lParam);
    // A window that already has its object is not bound a second time.
    if (!page || CWnd::FromHandlePermanent(hWnd)) return TRUE;
    page->SubclassWindow(hWnd);
    // The sheet has no handle of its own yet while its pages are being made, so the first page
    // supplies it. This comes before OnInitDialog, which may then already call the sheet's
    // methods.
    if (page->m_pSheet && !page->m_pSheet->m_hWnd) {
        CPropertySheet* sheet = page->m_pSheet;
        sheet->Attach(::GetParent(hWnd));
        // A top-level sheet comes up centred over its owner, as the class library's dialogs do.
        if (!(sheet->GetStyle() & WS_CHILD)) sheet->CenterWindow();
    }
    return page->OnInitDialog();
}

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

void CPropertyPage::SetModified(BOOL bChanged) {
    HWND sheet = ::GetParent(m_hWnd);
    if (sheet)
        ::SendMessageA(sheet, bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// Each answer has its own convention: to refuse, PSN_SETACTIVE wants -1, while PSN_KILLACTIVE and
// PSN_QUERYCANCEL want TRUE. The answer goes to DWLP_MSGRESULT, because a dialog procedure's own
// return value only says that the message was handled.
BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    LRESULT r = 0;
    switch (hdr ? hdr->code : 0) {
    case PSN_SETACTIVE:
        r = OnSetActive() ? 0 : -1;
        break;
    case PSN_KILLACTIVE:
        r = OnKillActive() ? FALSE : TRUE;
        break;
    case PSN_APPLY:
        r = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        break;
    case PSN_RESET:
        OnReset();
        break;
    case PSN_QUERYCANCEL:
        r = OnQueryCancel() ? FALSE : TRUE;
        break;
    case PSN_HELP:
        SendMessage(WM_COMMAND, ID_HELP);
        break;
    default:
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, r);
    *pResult = r;
    return TRUE;
}

// --- sheets ---------------------------------------------------------------------------------------

CPropertySheet::CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption), m_pParentWnd(pParentWnd) {
    m_psh.dwSize = sizeof m_psh;
    m_psh.nStartPage = iSelectPage;
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(static_cast<LPCSTR>(nullptr), pParentWnd, iSelectPage) {
    m_strCaption.LoadString(nIDCaption);
}

CPropertySheet::~CPropertySheet() {
    // The sheet doesn't own its pages; it just clears their pointers back to it.
    for (CPropertyPage* p : m_pages)
        p->m_pSheet = nullptr;
}

// This only notes the page. The tabs come from the array built in Prepare, so pages are added
// before DoModal or Create.
void CPropertySheet::AddPage(CPropertyPage* pPage) {
    pPage->m_pSheet = this;
    m_pages.push_back(pPage);
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) {
    int index = GetPageIndex(pPage);
    if (index < 0) return;
    // The control is told while its page order still matches m_pages, as the index counts for
    // both.
    if (m_hWnd) ::SendMessageA(m_hWnd, PSM_REMOVEPAGE, static_cast<WPARAM>(index), 0);
    m_pages.erase(m_pages.begin() + index);
    pPage->m_pSheet = nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == pPage) return static_cast<int>(i);
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    // Without a window the start page counts, held within the list: with 3 pages and a start page
    // of 7, the last page (index 2) is returned.
    if (!m_hWnd)
        return m_pages.empty() ? nullptr : m_pages[std::min<size_t>(m_psh.nStartPage, m_pages.size() - 1)];
    HWND page = reinterpret_cast<HWND>(::SendMessageA(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
    return DYNAMIC_DOWNCAST(CPropertyPage, CWnd::FromHandlePermanent(page));
}

int CPropertySheet::GetActiveIndex() const {
    CPropertyPage* page = GetActivePage();
    return page ? GetPageIndex(page) : -1;
}

BOOL CPropertySheet::SetActivePage(int nPage) {
    if (!m_hWnd) {
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    return static_cast<BOOL>(::SendMessageA(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(nPage), 0));
}

void CPropertySheet::Prepare(DWORD flags) {
    // Rebuilt on each opening. The header points into this array, so m_psps must not change while
    // PropertySheetA reads it.
    m_psps.clear();
    for (CPropertyPage* p : m_pages)
        m_psps.push_back(p->m_psp);
    m_psh.dwFlags |= PSH_PROPSHEETPAGE | flags;
    m_psh.hwndParent = HandleOf(m_pParentWnd ? m_pParentWnd : AfxGetMainWnd());
    m_psh.hInstance = AfxGetResourceHandle();
    m_psh.pszCaption = m_strCaption;
    m_psh.nPages = static_cast<UINT>(m_psps.size());
    m_psh.ppsp = m_psps.data();
}

INT_PTR CPropertySheet::DoModal() {
    Prepare(0);
    INT_PTR r = PropertySheetA(&m_psh);
    // The sheet window is gone; the object lets go of it.
    if (m_hWnd) Detach();
    // Both 0 (cancelled) and -1 (the sheet could not be made) come back as IDCANCEL.
    return r > 0 ? IDOK : IDCANCEL;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD, DWORD) {
    if (pParentWnd) m_pParentWnd = pParentWnd;
    m_bModeless = TRUE;
    Prepare(PSH_MODELESS);
    HWND sheet = reinterpret_cast<HWND>(PropertySheetA(&m_psh));
    if (!sheet) return FALSE;
    // The first page only noted the sheet; a modeless sheet's messages come through the object.
    if (m_hWnd) Detach();
    return SubclassWindow(sheet);
}
