#include "classlib/docview.h"

#include "support/bytes.h"

#include <vector>

IMPLEMENT_DYNAMIC(CFormView, CScrollView)

namespace {

// The template's bytes with a child window's style: a form lives inside its frame.
std::vector<uint8_t> ChildTemplate(HINSTANCE module, LPCSTR name) {
    HRSRC found = FindResourceA(module, name, RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return {};
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(bytes),
                              static_cast<const uint8_t*>(bytes) + SizeofResource(module, found));
    support::ByteReader r(copy);
    // An extended template starts with 1, 0xFFFF and keeps its style at 12; the plain one at 0.
    uint16_t version = r.U16();
    uint16_t signature = r.U16();
    size_t at = version == 1 && signature == 0xFFFF ? 12 : 0;
    support::ByteReader field = r.At(at, 4);
    uint32_t style = field.U32();
    if (!r.ok() || !field.ok()) return {};
    style &= ~static_cast<uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME |
                                    WS_VISIBLE);
    style |= WS_CHILD;
    support::ByteWriter w;
    w.Bytes(copy.data(), at);
    w.U32(style);
    w.Bytes(copy.data() + at + 4, copy.size() - at - 4);
    return w.Take();
}

} // namespace

INT_PTR CALLBACK CFormView::FormProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE; // the object hears the rest through its window
    auto* form = reinterpret_cast<CFormView*>(lParam);
    if (form && !CWnd::FromHandlePermanent(hWnd)) form->SubclassWindow(hWnd);
    return FALSE; // the focus is set by the frame
}

BOOL CFormView::Create(LPCSTR, LPCSTR, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                       void* pContext) {
    HINSTANCE module = AfxGetResourceHandle();
    std::vector<uint8_t> dialog = ChildTemplate(module, m_lpszTemplateName);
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
    // The dialog keys (Tab between the fields) work inside the form.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && ::IsChild(m_hWnd, pMsg->hwnd))
        return ::IsDialogMessageA(m_hWnd, pMsg);
    return FALSE;
}
