// The control wrappers: each a CWnd over the control's window class, its members the
// control's messages.
#pragma once

#include "classlib/wnd.h"
#include "win32/commctrl.h"

// Turns member calls into window messages. The control wrappers keep no copy of the control's
// state, so a getter asks the control anew and a setter returns the control's own reply, error
// values included. A wrapper must be joined to a window, for example by Create, before its members
// mean anything. Owner drawing runs the other way: the parent's messages come back through
// OnChildNotify to virtual members of the button, list box and combo box, which a derived class
// overrides. CImageList is no window: it holds an image list handle, and CTreeCtrl borrows that
// handle.
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
  public:
    BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
        return CWnd::Create("BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
    }
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
    // One word of mixed bits: the check state sits in the low two bits, with the pushed and focus
    // bits above, so mask the value before comparing it.
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    // Changes only the pushed look. The check state stays as it is and the parent gets no click
    // notification.
    void SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(bHighlight)); }
    // The low 16 bits of a window style belong to the window class (BS_... here) and the high 16
    // are the common WS_... bits, which the mask drops.
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }
    // An owner-drawn button draws itself here (its parent's WM_DRAWITEM, reflected).
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) { (void)lpDrawItemStruct; }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Positions in these members are character offsets from the start of the whole text, also in a
// multiline control. LineIndex turns a line number into such an offset.
class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
  public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
        return CWnd::Create("EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
    }
    // Zero stands for the control's largest limit, not for an empty field. The limit binds what
    // the user types or pastes; text already there or set by the program is not cut.
    void LimitText(int nChars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nChars)); }
    void GetSel(int& nStartChar, int& nEndChar) const;
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    // With bCanUndo left FALSE the replacement can't be undone. With no selection the text goes in
    // at the caret.
    void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE) {
        SendMessage(EM_REPLACESEL, static_cast<WPARAM>(bCanUndo), reinterpret_cast<LPARAM>(lpszNewText));
    }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL bModified = TRUE) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(bModified)); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    // The offset of the line's first character; -1 asks for the line with the caret. A line number
    // past the last line gives -1.
    int LineIndex(int nLine = -1) const {
        return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(nLine)));
    }
    int LineLength(int nLine = -1) const {
        return static_cast<int>(SendMessage(EM_LINELENGTH, static_cast<WPARAM>(nLine)));
    }
    // The line's text (at most nMaxLength bytes, no terminator added by the control).
    int GetLine(int nIndex, LPSTR lpszBuffer, int nMaxLength) const;
    BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
    BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
    void Cut() { SendMessage(WM_CUT); }
    void Copy() { SendMessage(WM_COPY); }
    void Paste() { SendMessage(WM_PASTE); }
    // Deletes the selection without putting it on the clipboard, unlike Cut; it does not empty the
    // control unless everything is selected.
    void Clear() { SendMessage(WM_CLEAR); }
    BOOL SetReadOnly(BOOL bReadOnly = TRUE) {
        return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly)));
    }
    // Going through unsigned char keeps a character above 127 from being sign-extended: 0xB7
    // arrives as 0xB7, not as 0xFFFFFFB7. Zero shows the typed text again.
    void SetPasswordChar(char ch) {
        SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch)));
    }
};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
  public:
    // The default id 0xFFFF suits labels that are never looked up. Several statics may share it,
    // so give a distinct id to one that must be found by id.
    BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF) {
        return CWnd::Create("STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
    }
    // Returns the icon shown before, or null if there was none. Ownership does not move to the
    // control: the caller still answers for both icons.
    HICON SetIcon(HICON hIcon) {
        return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon)));
    }
    HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
};

// Indexes are zero-based and shift as items are inserted and deleted, so an index kept across a
// change may name another item.
class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
  public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
        return CWnd::Create("LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
    }
    // Returns the index the item got. In a sorted list that need not be the last one, so use this
    // result when setting item data next.
    int AddString(LPCSTR lpszItem) { return Int(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)); }
    // Puts the item exactly at nIndex, even in a sorted list, which is not sorted again; -1
    // appends.
    int InsertString(int nIndex, LPCSTR lpszItem) {
        return Int(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszItem));
    }
    // Returns how many items remain. Later items move down by one, so delete several from the
    // highest index: to remove 2 and 5, delete 5 first, or the old 5 will have become 4.
    int DeleteString(UINT nIndex) { return Int(LB_DELETESTRING, nIndex); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return Int(LB_GETCOUNT); }
    // LB_ERR (-1) when nothing is selected. In a multiple-selection list this is the item with the
    // focus, selected or not; use GetSelCount and GetSelItems there.
    int GetCurSel() const { return Int(LB_GETCURSEL); }
    // Passing -1 clears the selection and also returns LB_ERR, so that reply is no failure in this
    // case. For single-selection lists only.
    int SetCurSel(int nSelect) { return Int(LB_SETCURSEL, static_cast<WPARAM>(nSelect)); }
    int GetSel(int nIndex) const { return Int(LB_GETSEL, static_cast<WPARAM>(nIndex)); }
    // For multiple-selection lists only. The message takes the flag first and the index second,
    // the reverse of this member; index -1 applies the flag to every item.
    int SetSel(int nIndex, BOOL bSelect = TRUE) {
        return Int(LB_SETSEL, static_cast<WPARAM>(bSelect), nIndex);
    }
    int GetSelCount() const { return Int(LB_GETSELCOUNT); }
    // rgIndex must have room for nMaxItems ints; GetSelCount gives the number needed. The reply is
    // how many were stored, or LB_ERR for a single-selection list.
    int GetSelItems(int nMaxItems, LPINT rgIndex) const {
        return Int(LB_GETSELITEMS, static_cast<WPARAM>(nMaxItems), reinterpret_cast<LPARAM>(rgIndex));
    }
    // Both indexes travel in one LPARAM, 16 bits each, so items above 65535 can't be addressed
    // this way.
    int SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem) {
        return Int(LB_SELITEMRANGE, static_cast<WPARAM>(bSelect), MAKELPARAM(nFirstItem, nLastItem));
    }
    // The buffer's size is not passed, so it must already hold GetTextLen(nIndex) + 1 bytes, the
    // one being for the terminator.
    int GetText(int nIndex, LPSTR lpszBuffer) const {
        return Int(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer));
    }
    void GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const { return Int(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex)); }
    // Does not go through Int(), whose cast to int would cut off the upper half of a pointer in a
    // 64-bit program. A failure gives LB_ERR, which looks the same as a stored value of -1.
    DWORD_PTR GetItemData(int nIndex) const {
        return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(nIndex)));
    }
    int SetItemData(int nIndex, DWORD_PTR dwItemData) {
        return Int(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData));
    }
    void* GetItemDataPtr(int nIndex) const { return reinterpret_cast<void*>(GetItemData(nIndex)); }
    int SetItemDataPtr(int nIndex, void* pData) {
        return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
    }
    int GetTopIndex() const { return Int(LB_GETTOPINDEX); }
    int SetTopIndex(int nIndex) { return Int(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex)); }
    int GetCaretIndex() const { return Int(LB_GETCARETINDEX); }
    // The flag reads backwards: FALSE scrolls until the item is fully visible, TRUE is content
    // when part of it shows.
    int SetCaretIndex(int nIndex, BOOL bScroll = TRUE) {
        return Int(LB_SETCARETINDEX, static_cast<WPARAM>(nIndex), bScroll);
    }
    int GetAnchorIndex() const { return Int(LB_GETANCHORINDEX); }
    void SetAnchorIndex(int nIndex) { SendMessage(LB_SETANCHORINDEX, static_cast<WPARAM>(nIndex)); }
    int GetItemRect(int nIndex, LPRECT lpRect) const {
        return Int(LB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect));
    }
    // The index matters only in a list with variable-height owner-drawn items; otherwise all items
    // share one height and the index should be 0.
    int GetItemHeight(int nIndex) const { return Int(LB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex)); }
    int SetItemHeight(int nIndex, UINT cyItemHeight) {
        return Int(LB_SETITEMHEIGHT, static_cast<WPARAM>(nIndex), MAKELPARAM(cyItemHeight, 0));
    }
    // The item at a client point; bOutside says whether the point was outside every item.
    UINT ItemFromPoint(CPoint pt, BOOL& bOutside) const;
    // Needs the LBS_USETABSTOPS style. Stops are in dialog units, not pixels, and ascending. A
    // single entry is repeated as a spacing: 40 gives stops at 40, 80, 120 and so on.
    BOOL SetTabStops(int nTabStops, LPINT rgTabStops) {
        return static_cast<BOOL>(SendMessage(LB_SETTABSTOPS, static_cast<WPARAM>(nTabStops),
                                             reinterpret_cast<LPARAM>(rgTabStops)));
    }
    // In pixels. The list does not measure its strings, so the program must set the widest one's
    // width before a list with WS_HSCROLL can scroll sideways.
    void SetHorizontalExtent(int cxExtent) {
        SendMessage(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(cxExtent));
    }
    int GetHorizontalExtent() const { return Int(LB_GETHORIZONTALEXTENT); }
    // Matches a prefix without regard to case: "ab" finds "Abc". The search begins after
    // nStartAfter and wraps round to the top, so -1 searches the list from its first item.
    int FindString(int nStartAfter, LPCSTR lpszItem) const {
        return Int(LB_FINDSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszItem));
    }
    // Like FindString, but the whole item must match, still without regard to case.
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
        return Int(LB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), reinterpret_cast<LPARAM>(lpszFind));
    }
    int SelectString(int nStartAfter, LPCSTR lpszItem) {
        return Int(LB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszItem));
    }
    int Dir(UINT attr, LPCSTR lpszWildCard) {
        return Int(LB_DIR, attr, reinterpret_cast<LPARAM>(lpszWildCard));
    }

    // Owner-drawn items are drawn, measured, compared and let go here (the parent's messages,
    // reflected).
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) { (void)lpDrawItemStruct; }
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) { (void)lpMeasureItemStruct; }
    // The order of two items for a sorted owner-drawn list without strings: negative, zero or
    // positive. The default calls all items equal, so such a list needs an override to be sorted.
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct) {
        (void)lpCompareItemStruct;
        return 0;
    }
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct) { (void)lpDeleteItemStruct; }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  private:
    // Narrows the reply to int, which suits counts, indexes and the negative error codes but not
    // pointer-sized item data.
    int Int(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return static_cast<int>(SendMessage(message, wParam, lParam));
    }
};

class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
  public:
    // For a drop-down style the height of rect includes the opened list, not just the closed
    // field. A rectangle only as high as the field leaves little or no room for the list.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
        return CWnd::Create("COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
    }
    int AddString(LPCSTR lpszString) { return Int(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)); }
    int InsertString(int nIndex, LPCSTR lpszString) {
        return Int(CB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszString));
    }
    int DeleteString(UINT nIndex) { return Int(CB_DELETESTRING, nIndex); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return Int(CB_GETCOUNT); }
    int GetCurSel() const { return Int(CB_GETCURSEL); }
    int SetCurSel(int nSelect) { return Int(CB_SETCURSEL, static_cast<WPARAM>(nSelect)); }
    // As with a list box, the buffer must already hold GetLBTextLen(nIndex) + 1 bytes.
    int GetLBText(int nIndex, LPSTR lpszText) const {
        return Int(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszText));
    }
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const { return Int(CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex)); }
    // Keeps the full pointer width by not using Int(); CB_ERR on failure can't be told from a
    // stored -1.
    DWORD_PTR GetItemData(int nIndex) const {
        return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(nIndex)));
    }
    int SetItemData(int nIndex, DWORD_PTR dwItemData) {
        return Int(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData));
    }
    int FindString(int nStartAfter, LPCSTR lpszString) const {
        return Int(CB_FINDSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszString));
    }
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
        return Int(CB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), reinterpret_cast<LPARAM>(lpszFind));
    }
    int SelectString(int nStartAfter, LPCSTR lpszString) {
        return Int(CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszString));
    }
    BOOL LimitText(int nMaxChars) {
        return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(nMaxChars)));
    }
    // The rectangle is in screen coordinates, so convert it before using it with the parent's
    // client area.
    void GetDroppedControlRect(LPRECT lprect) const {
        SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(lprect));
    }
    void ShowDropDown(BOOL bShowIt = TRUE) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(bShowIt)); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
    // Start and end share one LPARAM as 16-bit halves. An end of -1 becomes 0xFFFF, which the
    // control reads as the end of the text; a start of -1 removes the selection.
    BOOL SetEditSel(int nStartChar, int nEndChar) {
        return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(nStartChar, nEndChar)));
    }

    // Owner-drawn items are drawn, measured, compared and let go here (the parent's messages,
    // reflected).
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) { (void)lpDrawItemStruct; }
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) { (void)lpMeasureItemStruct; }
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct) {
        (void)lpCompareItemStruct;
        return 0;
    }
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct) { (void)lpDeleteItemStruct; }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  private:
    int Int(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return static_cast<int>(SendMessage(message, wParam, lParam));
    }
};

// The control is itself the scroll bar, hence SB_CTL with its own handle. The :: in these members
// is needed, since the member names hide the global functions and an unqualified call would find
// the member.
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
  public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
        return CWnd::Create("SCROLLBAR", nullptr, dwStyle, rect, pParentWnd, nID);
    }
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, nPos, bRedraw); }
    void GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const {
        ::GetScrollRange(m_hWnd, SB_CTL, lpMinPos, lpMaxPos);
    }
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE) {
        ::SetScrollRange(m_hWnd, SB_CTL, nMinPos, nMaxPos, bRedraw);
    }
    void ShowScrollBar(BOOL bShow = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, bShow); }
    // The flags name the arrows to disable; the default, ESB_ENABLE_BOTH, disables none and so
    // enables both.
    BOOL EnableScrollBar(UINT nArrowFlags = ESB_ENABLE_BOTH) {
        return ::EnableScrollBar(m_hWnd, SB_CTL, nArrowFlags);
    }
};

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
  public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
        return CWnd::Create(UPDOWN_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
    }
    // The upper limit goes in the low word and the lower in the high word. An upper limit below
    // the lower one is allowed and makes the up arrow decrease the position.
    void SetRange(short nLower, short nUpper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower)); }
    void GetRange(int& lower, int& upper) const;
    // Only the low 16 bits of nPos are sent: 70000 would arrive as 4464. Stay within the range of
    // a short.
    int SetPos(int nPos) { return static_cast<int>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0))); }
    // The raw reply: the position in the low word, and a nonzero high word on failure. A position
    // of -5 therefore comes back as 65531; cast the low word to short to get the signed value.
    int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
    BOOL SetAccel(int nAccel, UDACCEL* pAccel) {
        return static_cast<BOOL>(
            SendMessage(UDM_SETACCEL, static_cast<WPARAM>(nAccel), reinterpret_cast<LPARAM>(pAccel)));
    }
    // Returns the buddy the control had before, not the new one.
    CWnd* SetBuddy(CWnd* pWndBuddy) {
        return CWnd::FromHandle(
            reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(HandleOf(pWndBuddy)))));
    }
    CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
    // The base is 10 or 16. The reply is the previous base, or zero if the new one is refused.
    int SetBase(int nBase) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(nBase))); }
};

class CImageList : public CObject {
    // Dynamic creation builds the object from its run-time class, which is why the default
    // constructor below must stay.
    DECLARE_DYNCREATE(CImageList)
  public:
    CImageList() = default;
    // The object owns its handle, so anything still using the list, such as a tree, must be
    // finished with it before this runs.
    ~CImageList() override { DeleteImageList(); }
    // Not copyable: two objects with one handle would both release it.
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL Attach(HIMAGELIST hImageList);
    HIMAGELIST Detach();
    BOOL DeleteImageList();
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    // The number of images follows from the bitmap's width: a strip 64 pixels wide added to a list
    // of 16-pixel images adds four. Returns the index of the first new one, or -1 on failure.
    int Add(HBITMAP hbmImage, HBITMAP hbmMask) { return ImageList_Add(m_hImageList, hbmImage, hbmMask); }
    // Builds the mask from the colour: pixels of crMask become transparent, in a list created with
    // a mask.
    int Add(HBITMAP hbmImage, COLORREF crMask) { return ImageList_AddMasked(m_hImageList, hbmImage, crMask); }
    // Index -1 makes the replace call append the icon instead of overwriting an image.
    int Add(HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, -1, hIcon); }
    // Later images move down by one, so indexes stored elsewhere, as in tree items, then point at
    // the wrong image. -1 removes them all.
    BOOL Remove(int nImage) { return ImageList_Remove(m_hImageList, nImage); }
    BOOL Draw(HDC hdc, int nImage, POINT pt, UINT nStyle) {
        return ImageList_Draw(m_hImageList, nImage, hdc, pt.x, pt.y, nStyle);
    }
    // Returns the previous colour. CLR_NONE makes images draw transparently through their masks; a
    // real colour fills the background.
    COLORREF SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
};

class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
  public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
        return CWnd::Create(WC_TREEVIEWA, nullptr, dwStyle, rect, pParentWnd, nID);
    }
    HTREEITEM InsertItem(LPTVINSERTSTRUCTA lpInsertStruct) {
        return Item(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(lpInsertStruct)));
    }
    HTREEITEM InsertItem(LPCSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    // Removes the item's whole subtree as well, so handles kept for its descendants become invalid
    // too.
    BOOL DeleteItem(HTREEITEM hItem) {
        return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(hItem)));
    }
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    // The caller fills in hItem and mask first; for text also pszText and cchTextMax. Afterwards
    // read pszText from the structure, since the control may point it at other storage than the
    // caller's buffer.
    BOOL GetItem(TVITEMA* pItem) const {
        return static_cast<BOOL>(SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(pItem)));
    }
    BOOL SetItem(TVITEMA* pItem) {
        return static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(pItem)));
    }
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCSTR lpszItem);
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    // The step behind the navigation members below; null means there is no such item. The root and
    // caret codes ignore hItem, so those callers pass null.
    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const {
        return Item(SendMessage(TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
    }
    HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
    HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    // Null clears the selection. The parent is notified first and can refuse the change, so the
    // result may be FALSE for a valid item.
    BOOL SelectItem(HTREEITEM hItem) {
        return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hItem)));
    }
    BOOL Expand(HTREEITEM hItem, UINT nCode) {
        return static_cast<BOOL>(SendMessage(TVM_EXPAND, nCode, reinterpret_cast<LPARAM>(hItem)));
    }
    // Not a success flag: the reply is nonzero only if the control scrolled without expanding
    // anything, so an item already in view gives FALSE.
    BOOL EnsureVisible(HTREEITEM hItem) {
        return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem)));
    }
    // The item at a client point; *pFlags gets the part that was hit (TVHT_...).
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
    UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
    // Only the handle is passed and the tree does not take ownership: the CImageList must outlive
    // its use here. A null pointer removes the list. Returns the previous list's handle.
    HIMAGELIST SetImageList(CImageList* pImageList, int nImageListType) {
        return reinterpret_cast<HIMAGELIST>(
            SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
                        reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr)));
    }

  private:
    static HTREEITEM Item(LRESULT r) { return reinterpret_cast<HTREEITEM>(r); }
};

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
  public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
        return CWnd::Create(WC_TABCONTROLA, nullptr, dwStyle, rect, pParentWnd, nID);
    }
    LONG InsertItem(int nItem, LPCSTR lpszItem);
    BOOL DeleteItem(int nItem) {
        return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem)));
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    // Returns the previously selected tab, or -1. The parent gets no selection-change
    // notification, so the caller must switch the page itself.
    int SetCurSel(int nItem) {
        return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem)));
    }
    BOOL GetItemRect(int nItem, LPRECT lpRect) const {
        return static_cast<BOOL>(
            SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
    }
    // Converts lpRect in place: FALSE turns the control's rectangle into the area left for a page
    // beneath the tabs, TRUE turns a wanted page area into the control rectangle around it.
    void AdjustRect(BOOL bLarger, LPRECT lpRect) {
        SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(bLarger), reinterpret_cast<LPARAM>(lpRect));
    }
};

class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
  public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    // A tool over a window's rectangle (or the whole window when the id is 0 and the rect empty).
    BOOL AddTool(CWnd* pWnd, LPCSTR lpszText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    // A tool is known by its window and id together, so pass the same pair that AddTool was given.
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    // Lets the tooltip see mouse messages that go to the tool's window; call it from the message
    // loop before the message is dispatched.
    void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
    void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(bActivate)); }
    // Sets three times from one, in milliseconds: nDelay before a tip appears, ten times that for
    // how long it stays and a fifth for moving on to the next tool. 500 gives 500, 5000 and 100.
    void SetDelayTime(UINT nDelay) {
        SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, static_cast<LPARAM>(nDelay));
    }

  private:
    TOOLINFOA Info(CWnd* pWnd, UINT_PTR nIDTool) const;
};
