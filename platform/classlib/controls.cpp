/*
 * Turns member calls on the standard and common controls into window messages, packing arguments
 * into the structures the controls expect and unpacking their answers. Owner-draw messages travel
 * the other way: they arrive through OnChildNotify and are handed to members such as DrawItem.
 * Queries ask the window each time, as no copy of its contents is kept here. CImageList differs in
 * that it holds an image list handle, which Attach takes in and Detach gives up.
 */
#include "classlib/controls.h"

#include <string>

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNCREATE(CImageList, CObject)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    // TRUE tells the caller that the message is dealt with; messages other than WM_DRAWITEM take
    // the base class's answer.
    return TRUE;
}

namespace {
// The owner-draw messages of a list box or a combo box, to its virtual members.
template <class List>
BOOL ListChildNotify(List* list, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = TRUE;
    switch (message) {
    case WM_DRAWITEM:
        list->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        break;
    case WM_MEASUREITEM:
        list->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        break;
    case WM_COMPAREITEM:
        // The one message whose answer carries meaning: the sign gives the sort order, so it
        // replaces the default TRUE.
        result = list->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        break;
    case WM_DELETEITEM:
        list->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        break;
    default:
        // The qualified name calls the base version directly; a virtual call would come back to
        // the override that called this function and never end.
        return list->CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult) *pResult = result;
    return TRUE;
}
} // namespace

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ListChildNotify(this, message, wParam, lParam, pResult);
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ListChildNotify(this, message, wParam, lParam, pResult);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    DWORD start = 0, end = 0;
    // Positions come back through the pointers because the message's return value has only 16 bits
    // for each.
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    nStartChar = static_cast<int>(start);
    nEndChar = static_cast<int>(end);
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
    // EM_SETSEL leaves the view where it is, so scrolling to the caret takes a message of its own.
    if (!bNoScroll) SendMessage(EM_SCROLLCARET);
}

// Returns the number of characters copied. The control adds no terminating null, so the caller
// must go by the count.
int CEdit::GetLine(int nIndex, LPSTR lpszBuffer, int nMaxLength) const {
    // The buffer's first word tells the control its size.
    if (nMaxLength < 2) return 0;
    *reinterpret_cast<WORD*>(lpszBuffer) = static_cast<WORD>(nMaxLength);
    return static_cast<int>(
        SendMessage(EM_GETLINE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}

void CListBox::GetText(int nIndex, CString& rString) const {
    int n = GetTextLen(nIndex);
    // A bad index gives a negative length and leaves an empty string, not the caller's old text.
    if (n < 0) {
        rString.Empty();
        return;
    }
    // The extra byte takes the terminating null the control writes: a text of 5 characters needs 6
    // bytes.
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    GetText(nIndex, buf.data());
    rString = buf.c_str();
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const {
    DWORD r = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    // The high word is non-zero when the point lies outside the client area; the low word then
    // still names the nearest item.
    bOutside = HIWORD(r) != 0;
    return LOWORD(r);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
    int n = GetLBTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    // Room for the text and its null, as in CListBox::GetText.
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    GetLBText(nIndex, buf.data());
    rString = buf.c_str();
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    DWORD r = static_cast<DWORD>(SendMessage(UDM_GETRANGE));
    // The lower limit is in the high word and the upper in the low word; going through short
    // restores the sign, so 0xFFFB reads as -5.
    lower = static_cast<short>(HIWORD(r));
    upper = static_cast<short>(LOWORD(r));
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
    // The bitmap is cut into images cx wide: 64 pixels with a cx of 16 give four images.
    return Attach(
        ImageList_LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nBitmapID), cx, nGrow, crMask));
}

BOOL CImageList::Attach(HIMAGELIST hImageList) {
    // Refuses a null handle, which is how a failed Create shows, and never replaces a list already
    // held; call DeleteImageList or Detach first.
    if (!hImageList || m_hImageList) return FALSE;
    m_hImageList = hImageList;
    return TRUE;
}

// The caller owns the returned handle from here on.
HIMAGELIST CImageList::Detach() {
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList) return FALSE;
    // Detaching first means the object never keeps a destroyed handle and can take a new list at
    // once.
    return ImageList_Destroy(Detach());
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    TVINSERTSTRUCTA is{};
    is.hParent = hParent;
    is.hInsertAfter = hInsertAfter;
    is.item.mask = TVIF_TEXT;
    // The cast only suits the structure, which also serves for reading text; inserting does not
    // write through the pointer.
    is.item.pszText = const_cast<LPSTR>(lpszItem);
    return InsertItem(&is);
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    char buf[1024] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = hItem;
    item.pszText = buf;
    // Text longer than 1023 characters is cut to fit the buffer.
    item.cchTextMax = sizeof buf;
    return GetItem(&item) ? CString(buf) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCSTR lpszItem) {
    TVITEMA item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = hItem;
    item.pszText = const_cast<LPSTR>(lpszItem);
    return SetItem(&item);
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    TVITEMA item{};
    item.mask = TVIF_STATE | TVIF_HANDLE;
    item.hItem = hItem;
    item.stateMask = nStateMask;
    GetItem(&item);
    // The structure starts zeroed, so a failed query reads as no state set; bits outside the mask
    // are dropped.
    return item.state & nStateMask;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
    TVITEMA item{};
    item.mask = TVIF_STATE | TVIF_HANDLE;
    item.hItem = hItem;
    item.state = nState;
    // Only bits in the mask change: TVIS_BOLD in both arguments sets bold, while state 0 with that
    // mask clears it.
    item.stateMask = nStateMask;
    return SetItem(&item);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    TVITEMA item{};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = hItem;
    GetItem(&item);
    // A failed query gives 0, the same as an item whose stored value is 0.
    return static_cast<DWORD_PTR>(item.lParam);
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    TVITEMA item{};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = hItem;
    item.lParam = static_cast<LPARAM>(dwData);
    return SetItem(&item);
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    TVHITTESTINFO info{};
    info.pt = pt;
    HTREEITEM h = Item(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    // The flags are filled in even when no item is hit, and then tell where the point lies.
    if (pFlags) *pFlags = info.flags;
    return h;
}

// The rectangle is both input and output: its old contents are overwritten by the handle even when
// the call fails, as it does for an item under a collapsed parent.
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
    // The item goes in the rectangle's first field.
    *reinterpret_cast<HTREEITEM*>(lpRect) = hItem;
    return static_cast<BOOL>(
        SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(bTextOnly), reinterpret_cast<LPARAM>(lpRect)));
}

LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(lpszItem);
    // Gives the new tab's index, or -1 on failure.
    return static_cast<LONG>(
        SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
    return CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, HandleOf(pParentWnd), nullptr);
}

// A tool is known by its window and id together, so adding, updating and deleting all build the
// pair here and must be given the same arguments.
TOOLINFOA CToolTipCtrl::Info(CWnd* pWnd, UINT_PTR nIDTool) const {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = HandleOf(pWnd);
    ti.uId = nIDTool;
    if (nIDTool == 0) {
        // The whole window is the tool.
        ti.uFlags = TTF_IDISHWND;
        // With TTF_IDISHWND the control reads the id as a window handle.
        ti.uId = reinterpret_cast<UINT_PTR>(ti.hwnd);
    }
    return ti;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    TOOLINFOA ti = Info(pWnd, nIDTool);
    // The rectangle matters only for a tool with an id of its own; a whole-window tool ignores it.
    if (lpRectTool) ti.rect = *lpRectTool;
    ti.lpszText = const_cast<LPSTR>(lpszText);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
    TOOLINFOA ti = Info(pWnd, nIDTool);
    SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
    TOOLINFOA ti = Info(pWnd, nIDTool);
    ti.lpszText = const_cast<LPSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}
