/*
 * Runs the system's file, colour and print dialogs: each constructor fills the API's structure,
 * and DoModal adds the owner window, shows the dialog and turns its outcome into IDOK or IDCANCEL.
 * The file and colour structures carry the object's address in lCustData, by which their hooks get
 * from a dialog message back to the object. The window handle a hook stores is cleared when
 * DoModal ends, so members that talk to the open dialog do nothing outside it. The print dialog
 * has no hook; it owns the handles PrintDlgA leaves in its structure.
 */
#include "classlib/app.h"
#include "classlib/commondlg.h"

#include "win32/kernel.h"

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CDialog)
IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

COLORREF CColorDialog::clrSavedCustom[16] = {};

namespace {
HWND OwnerOf(const CDialog& d, CWnd* parent) {
    (void)d;
    // Without a parent the main window becomes the owner, so the dialog still disables it while
    // open.
    CWnd* owner = parent ? parent : AfxGetMainWnd();
    return HandleOf(owner);
}
} // namespace

// --- file dialogs ---------------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(lpszDefExt) {
    m_pParentWnd = pParentWnd;
    if (lpszFileName) lstrcpynA(m_szFileName, lpszFileName, sizeof m_szFileName);
    if (lpszFilter) {
        // "|" separates; the list ends with two.
        m_strFilter = lpszFilter;
        for (char& c : m_strFilter)
            if (c == '|') c = '\0';
        // This null and the string's own terminator end the list even without closing bars:
        // "A|*.a" becomes A, null, *.a, null, null.
        m_strFilter += '\0';
    }
    m_ofn.lStructSize = sizeof m_ofn;
    // The structure points into this object's own buffers and strings, which must stay in place
    // while it is used.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    m_ofn.lpstrDefExt = lpszDefExt ? static_cast<LPCSTR>(m_strDefExt) : nullptr;
    m_ofn.lpstrFilter = lpszFilter ? m_strFilter.c_str() : nullptr;
    // OFN_EXPLORER makes the dialog send its hook the CDN_ notifications as WM_NOTIFY.
    m_ofn.Flags = dwFlags | OFN_ENABLEHOOK | OFN_EXPLORER;
    m_ofn.lpfnHook = Hook;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
}

UINT_PTR CALLBACK CFileDialog::Hook(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lParam);
        auto* self = reinterpret_cast<CFileDialog*>(ofn->lCustData);
        // This is the hook's child window, not the dialog itself; hence GetParent wherever a CDM_
        // message is sent.
        self->m_hWndChild = hWnd;
        // Only WM_INITDIALOG brings the structure, so the object's address is kept in the window
        // for later notifications.
        SetWindowLongPtrA(hWnd, DWLP_USER, ofn->lCustData);
        return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    auto* self = reinterpret_cast<CFileDialog*>(GetWindowLongPtrA(hWnd, DWLP_USER));
    auto* nm = reinterpret_cast<OFNOTIFYA*>(lParam);
    if (!self || !nm) return FALSE;
    switch (nm->hdr.code) {
    case CDN_FILEOK:
        // Copied before OnFileNameOK runs, so that an override can already ask GetFileName and its
        // siblings about this choice.
        if (nm->pszFile) lstrcpynA(self->m_szFileName, nm->pszFile, sizeof self->m_szFileName);
        // A dialog procedure answers WM_NOTIFY through DWLP_MSGRESULT; a non-zero OnFileNameOK
        // rejects the choice and keeps the dialog open.
        SetWindowLongPtrA(hWnd, DWLP_MSGRESULT, self->OnFileNameOK() ? 1 : 0);
        return TRUE;
    case CDN_FOLDERCHANGE:
        self->OnFolderChange();
        return TRUE;
    case CDN_INITDONE:
        self->OnInitDone();
        return TRUE;
    case CDN_SELCHANGE:
        self->OnFileNameChange();
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CFileDialog::DoModal() {
    m_ofn.hwndOwner = OwnerOf(*this, m_pParentWnd);
    BOOL ok = m_bOpenFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    m_hWndChild = nullptr;
    // A failure of the dialog looks the same to the caller as Cancel.
    return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetFileName() const {
    CString path(m_szFileName);
    // ReverseFind gives -1 when nothing is found, so a bare name starts at 0; in "C:\dir\a.txt"
    // the last separator is at 6 and the name starts at 7.
    return path.Mid(std::max(path.ReverseFind('\\'), path.ReverseFind('/')) + 1);
}

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // Only the last dot counts: "a.tar.gz" has the extension "gz" and the title "a.tar".
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
    if (!m_hWndChild) return CString();
    char folder[MAX_HOST_PATH] = {};
    ::SendMessageA(::GetParent(m_hWndChild), CDM_GETFOLDERPATH, sizeof folder,
                   reinterpret_cast<LPARAM>(folder));
    return folder;
}

void CFileDialog::SetControlText(int nID, LPCSTR lpsz) {
    if (m_hWndChild)
        ::SendMessageA(::GetParent(m_hWndChild), CDM_SETCONTROLTEXT, static_cast<WPARAM>(nID),
                       reinterpret_cast<LPARAM>(lpsz));
}

// --- colour dialog --------------------------------------------------------------------------------

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) {
    m_pParentWnd = pParentWnd;
    m_cc.lStructSize = sizeof m_cc;
    // The array is static, so custom colours carry over from one colour dialog to the next.
    m_cc.lpCustColors = clrSavedCustom;
    // Without CC_RGBINIT the dialog starts at black, which is what a colour of 0 asks for.
    m_cc.Flags = dwFlags | CC_ENABLEHOOK | (clrInit ? CC_RGBINIT : 0);
    m_cc.rgbResult = clrInit;
    m_cc.lpfnHook = Hook;
    m_cc.lCustData = reinterpret_cast<LPARAM>(this);
}

UINT_PTR CALLBACK CColorDialog::Hook(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* cc = reinterpret_cast<CHOOSECOLORA*>(lParam);
        reinterpret_cast<CColorDialog*>(cc->lCustData)->m_hWndDialog = hWnd;
    }
    return FALSE;
}

INT_PTR CColorDialog::DoModal() {
    m_cc.hwndOwner = OwnerOf(*this, m_pParentWnd);
    BOOL ok = ChooseColorA(&m_cc);
    m_hWndDialog = nullptr;
    return ok ? IDOK : IDCANCEL;
}

void CColorDialog::SetCurrentColor(COLORREF clr) {
    // The dialog knows this message by its registered name; the number is looked up once per
    // process.
    static const UINT setColor = RegisterWindowMessageA(SETRGBSTRINGA);
    if (m_hWndDialog) ::SendMessageA(m_hWndDialog, setColor, 0, static_cast<LPARAM>(clr));
}

// --- print dialog ---------------------------------------------------------------------------------

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd) {
    m_pParentWnd = pParentWnd;
    m_pd.lStructSize = sizeof m_pd;
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
    m_pd.nCopies = 1;
}

CPrintDialog::~CPrintDialog() {
    // A device context obtained from this object dies with it, so callers must finish with it
    // first.
    if (m_pd.hDC) DeleteDC(m_pd.hDC);
    if (m_pd.hDevMode) GlobalFree(m_pd.hDevMode);
    if (m_pd.hDevNames) GlobalFree(m_pd.hDevNames);
}

INT_PTR CPrintDialog::DoModal() {
    m_pd.hwndOwner = OwnerOf(*this, m_pParentWnd);
    return PrintDlgA(&m_pd) ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
    DWORD flags = m_pd.Flags;
    // With this flag PrintDlgA shows nothing and fills in the default printer; it expects hDevMode
    // and hDevNames to be null. The old flags come back afterwards so that DoModal shows the
    // dialog again.
    m_pd.Flags |= PD_RETURNDEFAULT;
    BOOL ok = PrintDlgA(&m_pd);
    m_pd.Flags = flags;
    return ok;
}

namespace {
CString DevName(HGLOBAL names, int which) {
    if (!names) return CString();
    auto* dn = static_cast<DEVNAMES*>(GlobalLock(names));
    if (!dn) return CString();
    // The offsets count from the start of the block; the text is copied out before the lock is
    // given up.
    WORD offsets[] = {dn->wDriverOffset, dn->wDeviceOffset, dn->wOutputOffset};
    CString s(reinterpret_cast<const char*>(dn) + offsets[which]);
    GlobalUnlock(names);
    return s;
}
} // namespace

CString CPrintDialog::GetDriverName() const {
    return DevName(m_pd.hDevNames, 0);
}

CString CPrintDialog::GetDeviceName() const {
    return DevName(m_pd.hDevNames, 1);
}

CString CPrintDialog::GetPortName() const {
    return DevName(m_pd.hDevNames, 2);
}

int CPrintDialog::GetCopies() const {
    if (m_pd.hDevMode) {
        auto* dm = static_cast<DEVMODEA*>(GlobalLock(m_pd.hDevMode));
        // Once there is a DEVMODE its count wins over nCopies.
        int copies = dm ? dm->dmCopies : m_pd.nCopies;
        GlobalUnlock(m_pd.hDevMode);
        return copies;
    }
    return m_pd.nCopies;
}

HDC CPrintDialog::CreatePrinterDC() {
    // Replaces the context held so far, so one returned earlier is no longer valid after this
    // call.
    if (m_pd.hDC) DeleteDC(m_pd.hDC);
    DEVMODEA* dm = m_pd.hDevMode ? static_cast<DEVMODEA*>(GlobalLock(m_pd.hDevMode)) : nullptr;
    m_pd.hDC = CreateDCA(GetDriverName(), GetDeviceName(), GetPortName(), dm);
    if (dm) GlobalUnlock(m_pd.hDevMode);
    return m_pd.hDC;
}
