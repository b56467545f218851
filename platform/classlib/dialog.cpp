/*
 * Runs dialogs from templates, modal through DoModal and modeless through Create. Both pass the
 * object as the creation parameter, and AfxDlgProc attaches it to the window on WM_INITDIALOG,
 * before OnInitDialog fills the controls. OnOK saves and validates before closing, while OnCancel
 * closes without saving. PreModal and PostModal bracket the modal loop and must stay paired, since
 * they share m_hWndTop.
 */
#include "classlib/app.h"
#include "classlib/dialog.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE; // everything else reaches the object through its window
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    if (!dialog || CWnd::FromHandlePermanent(hWnd)) return TRUE;
    dialog->SubclassWindow(hWnd);
    // A top-level dialog comes up centred over its owner (or the screen); its OnInitDialog may
    // place it elsewhere.
    if (!(dialog->GetStyle() & WS_CHILD)) dialog->CenterWindow();
    dialog->PreInitDialog();
    BOOL focusSet = dialog->OnInitDialog();
    // TRUE lets Windows set the default focus; an OnInitDialog that set the focus itself returns
    // FALSE.
    return focusSet;
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEA(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    // Destroys the window only while the handle still maps to this object.
    if (m_hWnd && CWnd::FromHandlePermanent(m_hWnd) == this) DestroyWindow();
}

CWnd* CDialog::OwnerForModal() const {
    if (m_pParentWnd) return m_pParentWnd;
    CWnd* main = AfxGetMainWnd();
    return main && main->m_hWnd ? main : nullptr;
}

HWND CDialog::PreModal() {
    // Ends a mouse capture in progress, which would otherwise keep input from the dialog.
    if (HWND capture = ::GetCapture()) ::SendMessageA(capture, WM_CANCELMODE, 0, 0);
    CWnd* parent = OwnerForModal();
    HWND top = parent ? parent->m_hWnd : nullptr;
    while (top && (::GetWindowLongA(top, GWL_STYLE) & WS_CHILD))
        top = ::GetParent(top);
    HWND owner = top;
    HWND active = ::GetActiveWindow();
    // An active, enabled popup owned by the top window becomes the owner, so that the dialog opens
    // above it.
    if (top && active && active != top && ::GetWindow(active, GW_OWNER) == top && ::IsWindowEnabled(active))
        owner = active;
    m_hWndTop = nullptr;
    // The modal call disables only its owner, so the top window behind a popup is disabled here.
    // It is recorded only if it was enabled, so PostModal does not enable one that was already
    // disabled.
    if (owner != top && ::IsWindowEnabled(top)) {
        ::EnableWindow(top, FALSE);
        m_hWndTop = top;
    }
    return owner;
}

void CDialog::PostModal() {
    if (m_hWndTop) ::EnableWindow(m_hWndTop, TRUE);
    m_hWndTop = nullptr;
}

INT_PTR CDialog::DoModal() {
    // Set before the window exists, because OnInitDialog may already call EndDialog, which chooses
    // its way of closing by this flag.
    m_bModal = TRUE;
    HWND owner = PreModal();
    INT_PTR r = DialogBoxParamA(AfxGetResourceHandle(), m_lpszTemplateName, owner, AfxDlgProc,
                                reinterpret_cast<LPARAM>(this));
    PostModal();
    m_bModal = FALSE;
    // The dialog window is gone; let go of it if its last message did not reach us.
    if (m_hWnd && !::IsWindow(m_hWnd)) Detach();
    return r;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd);
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd) {
    m_lpszTemplateName = lpszTemplateName;
    if (pParentWnd) m_pParentWnd = pParentWnd;
    HWND h = CreateDialogParamA(AfxGetResourceHandle(), lpszTemplateName, HandleOf(m_pParentWnd), AfxDlgProc,
                                reinterpret_cast<LPARAM>(this));
    // Success also requires that AfxDlgProc attached this object to the new window.
    return h != nullptr && m_hWnd == h;
}

void CDialog::EndDialog(int nResult) {
    if (m_bModal) {
        ::EndDialog(m_hWnd, nResult);
    } else {
        // A modeless dialog has no modal loop to end, so nResult is dropped.
        DestroyWindow();
    }
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // A refused value keeps the dialog open, with the focus on the control at fault.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}
