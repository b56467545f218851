#include "childtemplate.h"
#include "classlib/docview.h"

IMPLEMENT_DYNAMIC(CFormView, CScrollView)

INT_PTR CALLBACK CFormView::FormProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE; // the object hears the rest through its window
    auto* form = reinterpret_cast<CFormView*>(lParam);
    if (form && !CWnd::FromHandlePermanent(hWnd)) form->SubclassWindow(hWnd);
    return FALSE; // the focus is set by the frame
}

BOOL CFormView::Create(LPCSTR, LPCSTR, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                       void* pContext) {
    HINSTANCE module = AfxGetResourceHandle();
    std::vector<uint8_t> dialog = AfxChildTemplate(module, m_lpszTemplateName);
    HWND h = dialog.empty()
                 ? nullptr
                 : CreateDialogIndirectParamA(module, reinterpret_cast<LPCDLGTEMPLATEA>(dialog.data()),
                                              HandleOf(pParentWnd), FormProc, reinterpret_cast<LPARAM>(this));
    if (!h || m_hWnd != h) {
        if (h) ::DestroyWindow(h);
        PostNcDestroy(); // a view deletes itself when it fails, like when its window goes
        return FALSE;
    }
    // The template's size is what scrolls; the window takes the frame's place.
    CRect size;
    GetClientRect(&size);
    ::SetWindowLongA(m_hWnd, GWL_ID, static_cast<LONG>(nID));
    ModifyStyle(0, dwStyle & (WS_HSCROLL | WS_VSCROLL | WS_BORDER));
    SetScrollSizes(MM_TEXT, size.Size());
    MoveWindow(&rect);
    auto* context = static_cast<CCreateContext*>(pContext);
    if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
    if (dwStyle & WS_VISIBLE) ShowWindow(SW_SHOWNORMAL);
    return TRUE;
}

void CFormView::OnInitialUpdate() {
    UpdateData(FALSE);
    CScrollView::OnInitialUpdate();
}

BOOL CFormView::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST || !::IsChild(m_hWnd, pMsg->hwnd))
        return FALSE;
    // The dialog manager takes every key of the form: the frames' accelerators (Ctrl+O of the
    // menu) come first, from whichever field has the focus.
    for (CFrameWnd* frame = GetParentFrameOf(this); frame; frame = GetParentFrameOf(frame))
        if (frame->PreTranslateMessage(pMsg)) return TRUE;
    // The dialog keys (Tab between the fields) work inside the form.
    return ::IsDialogMessageA(m_hWnd, pMsg);
}
