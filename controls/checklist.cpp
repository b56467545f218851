/*
 * Runs an owner-drawn list box whose rows carry check or radio cells at both sides, a label that
 * can be edited in place, an optional preview and text columns. The list box stores a pointer to a
 * heap-allocated row as item data, which Row reads back and this control must delete itself.
 * WindowProc hands the control's own messages to OnListMessage and turns mouse input into toggles,
 * edits and drags, which Notify reports to the parent. Painting, hit testing and edit placement
 * share the same width functions. Columns must be set before rows are inserted, because a row
 * sizes its cell arrays at that moment.
 */
#include "checklist.h"

#include "commonlib.h"
#include "loadstr.h"
#include "utils.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Longest label in characters; the label field needs one byte more for the terminator.
constexpr int kLabelChars = 32;
constexpr int kTextStep = 33;

// Rounds the length plus its terminator up to a multiple of 33. A length of 32 needs 33 bytes and
// gets 33; a length of 33 needs 34 and gets 66.
int CapacityFor(size_t length) {
    return static_cast<int>((length + 1 + kTextStep - 1) / kTextStep * kTextStep);
}

// The capacity must cover the text and its terminator, because the copy is not bounded. Returns
// null when the allocation fails, so callers test the result.
std::unique_ptr<char[]> CopyText(const char* text, int capacity) {
    std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<size_t>(capacity)]);
    if (copy) {
        std::memset(copy.get(), 0, static_cast<size_t>(capacity));
        std::strcpy(copy.get(), text);
    }
    return copy;
}

// Clearing all 33 bytes first matters because strncpy writes no terminator when the text has 32
// characters or more. A null text gives an empty label.
void CopyLabel(char* label, const char* text) {
    std::memset(label, 0, kLabelChars + 1);
    if (text) std::strncpy(label, text, kLabelChars);
}

int TextHeight(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return tm.tmHeight;
}
} // namespace

// --- the in-place edit -------------------------------------------------------------------------------

LRESULT WCheckListEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Asks the dialog manager to leave every key to the edit; otherwise Enter and Escape would go
    // to the dialog's buttons and never reach the cases below.
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE || wParam == VK_CANCEL) {
            // The cancel command goes to the list's parent. Nothing here closes the edit, so what
            // happens next depends on how the parent handles IDCANCEL.
            HWND dialog = ::GetParent(m_list->m_hWnd);
            ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return 0;
        }
        if (wParam == VK_RETURN) {
            // EndEdit may destroy this window, so the key is not passed on to the base class
            // afterwards. The edit object itself is a member of the list and outlives its window.
            m_list->EndEdit();
            return 0;
        }
        break;
    case WM_CHAR:
        // The key-down cases above have already dealt with Enter and Escape; a single-line edit
        // would beep at their characters.
        if (wParam == '\r' || wParam == 27) return 0;
        break;
    case WM_KILLFOCUS:
        // Losing the focus to another window finishes the edit. Focus moving to the list itself is
        // left out because the list's mouse handlers call EndEdit on their own. The m_ending test
        // stops a second round when destroying the focused edit sends this message.
        if (reinterpret_cast<HWND>(wParam) != m_list->m_hWnd && m_editedItem >= 0 && !m_list->m_ending) {
            // The base class handles the message first, since EndEdit may destroy the window.
            LRESULT r = CEdit::WindowProc(message, wParam, lParam);
            m_list->EndEdit();
            return r;
        }
        break;
    case WM_DESTROY:
        // With no edited item left, Highlight lets the row show its selection again.
        m_editedItem = -1;
        break;
    default:
        break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

// --- the list ----------------------------------------------------------------------------------------

WCheckListBox::WCheckListBox() {
    m_edit.m_list = this;
}

WCheckListBox::~WCheckListBox() = default;

// Left columns go first in the one array, so an index below m_leftCount is a left column and the
// rest are right columns. Rows already in the list keep check arrays of their old size, so this
// has to run while the list is empty.
void WCheckListBox::SetColumns(const CheckListColumn* left, int leftCount, const CheckListColumn* right,
                               int rightCount) {
    m_columns.clear();
    for (int i = 0; i < leftCount; ++i)
        m_columns.push_back(left[i]);
    for (int i = 0; i < rightCount; ++i)
        m_columns.push_back(right[i]);
    m_leftCount = leftCount;
    m_rightCount = rightCount;
}

// Null widths count as zero, and a null default, or one that cannot be copied, leaves new cells of
// that column without text. The total width is kept here so that layout need not add it up again.
// As with the check columns, the count must not change while rows exist.
void WCheckListBox::SetTextColumns(int count, const int* widths, const char* const* defaults) {
    m_textCount = count;
    m_textWidths.assign(static_cast<size_t>(count), 0);
    m_textDefaults.clear();
    m_textDefaults.resize(static_cast<size_t>(count));
    m_textTotal = 0;
    for (int i = 0; i < count; ++i) {
        m_textWidths[static_cast<size_t>(i)] = widths ? widths[i] : 0;
        m_textTotal += m_textWidths[static_cast<size_t>(i)];
        if (defaults && defaults[i])
            m_textDefaults[static_cast<size_t>(i)] =
                CopyText(defaults[i], CapacityFor(std::strlen(defaults[i])));
    }
}

BOOL WCheckListBox::PreCreateWindow(CREATESTRUCTA& cs) {
    // The low 16 bits hold the control's own options and are kept in m_style, because the window
    // style is replaced below with real list box styles.
    m_style = static_cast<DWORD>(cs.style) & 0xFFFF;
    m_multiple = (m_style & (kClbMultiSel | kClbExtendedSel)) ? 1 : 0;
    // LBS_HASSTRINGS is left out on purpose of the design: an owner-drawn list box then stores the
    // value passed to LB_INSERTSTRING as item data, which is how Row gets its pointer back. Adding
    // that style, or a sorting one, would break this.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY |
                  LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT;
    if (m_style & kClbMultiSel)
        style |= LBS_MULTIPLESEL;
    else if (m_style & kClbExtendedSel)
        style |= LBS_EXTENDEDSEL;
    if (m_style & kClbKeepScrollBar) style |= LBS_DISABLENOSCROLL;
    cs.style = static_cast<LONG>(style);
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return CListBox::PreCreateWindow(cs);
}

void WCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) {
    mis->itemHeight = static_cast<UINT>(m_rowHeight);
}

// --- geometry ----------------------------------------------------------------------------------------

int WCheckListBox::LeftWidth() const {
    // With grid lines on, a column takes one extra pixel for its line: two columns of 16 pixels
    // give 34 instead of 32.
    int g = (m_style & kClbGridLines) ? 1 : 0, sum = 0;
    for (int i = 0; i < m_leftCount; ++i)
        sum += m_columns[static_cast<size_t>(i)].width + g;
    return sum;
}

int WCheckListBox::RightWidth() const {
    int g = (m_style & kClbGridLines) ? 1 : 0, sum = 0;
    for (int i = m_leftCount; i < ColumnCount(); ++i)
        sum += m_columns[static_cast<size_t>(i)].width + g;
    return sum;
}

int WCheckListBox::TextWidth() const {
    return m_textTotal + ((m_style & kClbTextLines) ? m_textCount : 0);
}

namespace {
int ClientWidth(HWND hwnd) {
    RECT rc{};
    ::GetClientRect(hwnd, &rc);
    return rc.right;
}
} // namespace

// The preview gives way when the window is narrow. With a client width of 200, right columns 20,
// text 60 and left columns 20, there is room for 180 - 60 - 20 - 4 = 96, so a set width of 120
// shrinks to 96 and one of 50 stays. It does not go below zero.
int WCheckListBox::PreviewWidthInUse() const {
    int rx = ClientWidth(m_hWnd) - RightWidth();
    return std::max(0, std::min(m_previewWidth, rx - TextWidth() - LeftWidth() - 4));
}

// From left to right a row holds left checks, label, preview, text columns and right checks, so
// the label ends where the widths to its right begin. With the numbers above and a preview of 50,
// that is 180 - 60 - 54 = 66. The 4 is the margin around the preview box.
int WCheckListBox::LabelRight() const {
    int rx = ClientWidth(m_hWnd) - RightWidth();
    return rx - TextWidth() - ((m_style & kClbPreview) ? PreviewWidthInUse() + 4 : 0);
}

// Gives -1 for an empty list, a point above the first visible row or one below the last row. Rows
// have one fixed height, so the height of row 0 serves for all: with top row 3 at y 0 and height
// 16, y 40 gives 3 + 40 / 16 = 5.
int WCheckListBox::RowAtPoint(int y) const {
    int top = GetTopIndex();
    RECT rc{};
    if (GetItemRect(top, &rc) == LB_ERR) return -1;
    int height = GetItemHeight(0);
    if (height <= 0) return -1;
    int dy = y - rc.top;
    if (dy < 0) return -1;
    int row = top + dy / height;
    return row < GetCount() ? row : -1;
}

// The result counts from 1, and ColumnCount() + 1 means past the last column, so callers subtract
// 1 and check the range. A point over the label also lands on the first right column if there is
// one; callers must therefore know first that the point lies over a check column.
int WCheckListBox::ColumnAtPoint(int x) const {
    int g = (m_style & kClbGridLines) ? 1 : 0;
    if (m_leftCount > 0 && x < LeftWidth()) {
        int sum = 0;
        for (int i = 0; i < m_leftCount; ++i) {
            sum += m_columns[static_cast<size_t>(i)].width + g;
            if (sum > x) return i + 1;
        }
    }
    int end = ClientWidth(m_hWnd) - RightWidth();
    for (int i = m_leftCount; i < ColumnCount(); ++i) {
        end += m_columns[static_cast<size_t>(i)].width + g;
        if (end > x) return i + 1;
    }
    return ColumnCount() + 1;
}

// --- rows --------------------------------------------------------------------------------------------

CheckListItem* WCheckListBox::Row(int item) const {
    // An index outside the list gives LB_ERR and so null, which lets callers pass the -1 of
    // RowAtPoint straight in. The pointer stays valid until the row is deleted.
    LRESULT data = SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(item));
    if (data == LB_ERR || data == 0) return nullptr;
    return reinterpret_cast<CheckListItem*>(data);
}

int WCheckListBox::ColumnIndex(DWORD id) const {
    for (int i = 0; i < ColumnCount(); ++i)
        if (m_columns[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

// Gives the bytes reserved for the cell, including the terminator, 0 for a cell that has had no
// text, or -1 when there is no such row or column.
int WCheckListBox::TextCapacity(int item, int textColumn) const {
    CheckListItem* row = Row(item);
    if (!row || !row->texts || textColumn < 0 || textColumn >= m_textCount) return -1;
    return row->texts[textColumn].capacity;
}

// An index of -1 appends. Returns the new position, -1 when a cell array or default text cannot be
// allocated, and -2 when the row cannot be allocated or the list box refuses it. The unique_ptr
// frees a half-built row on each failing path.
int WCheckListBox::InsertRow(int index, const char* label) {
    std::unique_ptr<CheckListItem> row(new (std::nothrow) CheckListItem);
    if (!row) return -2;
    CopyLabel(row->label, label);
    // Read before the insertion, because the first row of an empty list is the one that gets the
    // radio mark.
    bool empty = GetCount() == 0;
    if (ColumnCount() > 0) {
        row->checks.reset(new (std::nothrow) CheckCell[static_cast<size_t>(ColumnCount())]);
        if (!row->checks) return -1;
        // Plain checks start set and enabled. A radio cell starts set in the first row and clear
        // in later ones, which gives the column a single set cell from the start.
        for (int i = 0; i < ColumnCount(); ++i)
            row->checks[i] = {m_columns[static_cast<size_t>(i)].radio ? (empty ? 1 : 0) : 1, 1};
    }
    if (m_textCount > 0) {
        row->texts.reset(new (std::nothrow) TextCell[static_cast<size_t>(m_textCount)]);
        if (!row->texts) return -1;
        for (int i = 0; i < m_textCount; ++i) {
            const char* def = m_textDefaults[static_cast<size_t>(i)].get();
            row->texts[i].capacity = 0;
            if (def) {
                int cap = CapacityFor(std::strlen(def));
                row->texts[i].text = CopyText(def, cap);
                if (!row->texts[i].text) return -1;
                row->texts[i].capacity = cap;
            }
        }
    }
    int at = static_cast<int>(
        SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(row.get())));
    if (at < 0) return -2;
    // From here the list box's item data is what refers to the row, and FreeRows, CLB_DELETEITEM
    // or the drag code deals with it.
    row.release();
    return at;
}

// The rows are deleted before the list box is emptied, because its item data holds the pointers
// needed to find them.
void WCheckListBox::FreeRows() {
    int count = GetCount();
    for (int i = 0; i < count; ++i)
        delete Row(i);
    if (count > 0) SendMessage(LB_RESETCONTENT);
}

// Rows go together with the column setup, so SetColumns and SetTextColumns must be called again
// before new rows can have cells.
void WCheckListBox::FreeAll() {
    FreeRows();
    m_columns.clear();
    m_leftCount = m_rightCount = 0;
    m_textCount = m_textTotal = 0;
    m_textWidths.clear();
    m_textDefaults.clear();
}

// The message is sent, not posted, so the parent's answers in allow and bitmap are ready on return
// and the text pointer has to last just for the call. Allow starts at 1, so a parent that ignores
// the notification agrees; callers decide whether a refusal counts.
bool WCheckListBox::Notify(UINT code, int item, DWORD column, int value, int other, const char* text,
                           HBITMAP* bitmap) {
    CheckListNotify n{};
    n.hdr.hwndFrom = m_hWnd;
    n.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    n.hdr.code = code;
    n.item = item;
    n.column = column;
    n.value = value;
    n.otherItem = other;
    n.allow = 1;
    n.text = text;
    ::SendMessageA(::GetParent(m_hWnd), WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
    if (bitmap) *bitmap = n.bitmap;
    return n.allow != 0;
}

void WCheckListBox::InvalidateRow(int item) {
    RECT rc{};
    if (GetItemRect(item, &rc) != LB_ERR) ::InvalidateRect(m_hWnd, &rc, TRUE);
}

// The check logic of one cell, on any cell.
void WCheckListBox::ApplyCheck(int item, int col) {
    // The caller must have checked that the row and column exist. Neither the enabled flag nor the
    // parent is consulted here.
    CheckListItem* row = Row(item);
    if (!m_columns[static_cast<size_t>(col)].radio) {
        row->checks[col].state = row->checks[col].state ? 0 : 1;
        return;
    }
    // A radio column holds at most one set cell, so the scan stops at the first one found. If that
    // is the clicked row itself nothing is cleared, and a set radio cell stays set however often
    // it is clicked.
    int count = GetCount();
    for (int i = 0; i < count; ++i) {
        CheckListItem* other = Row(i);
        if (other && other->checks[col].state) {
            if (i != item) {
                other->checks[col].state = 0;
                InvalidateRow(i);
            }
            break;
        }
    }
    row->checks[col].state = 1;
}

// Used for the mouse and the menu, and so respects disabled cells, which CLB_TOGGLECHECK does not.
// The state has changed before the first notification goes out, so the parent's answer does not
// hold it back.
void WCheckListBox::ToggleByUser(int item, int col) {
    CheckListItem* row = Row(item);
    if (!row || col < 0 || col >= ColumnCount() || !row->checks[col].enabled) return;
    ApplyCheck(item, col);
    DWORD id = m_columns[static_cast<size_t>(col)].id;
    int state = row->checks[col].state;
    Notify(CLBN_CHECKCHANGE, item, id, state);
    InvalidateRow(item);
    Notify(CLBN_CHECKSCHANGED, item, id, state);
}

// Item -1 in the notifications stands for the whole column. The parent is asked before anything
// changes and can refuse; disabled cells keep their state.
void WCheckListBox::SetColumnAll(int col, int value) {
    DWORD id = m_columns[static_cast<size_t>(col)].id;
    if (!Notify(CLBN_CHECKCHANGE, -1, id, value)) return;
    int count = GetCount();
    for (int i = 0; i < count; ++i) {
        CheckListItem* row = Row(i);
        if (row && row->checks[col].enabled) {
            row->checks[col].state = value;
            InvalidateRow(i);
        }
    }
    Notify(CLBN_CHECKSCHANGED, -1, id, value);
}

// Works like SetColumnAll with its own pair of notifications, limited to selected rows. GetSel is
// compared with zero because an error comes back as a negative value.
void WCheckListBox::SetColumnSelected(int col, int value) {
    DWORD id = m_columns[static_cast<size_t>(col)].id;
    if (!Notify(CLBN_SETSELECTEDCHECKS, 0, id, value)) return;
    int count = GetCount();
    for (int i = 0; i < count; ++i) {
        CheckListItem* row = Row(i);
        if (row && GetSel(i) > 0 && row->checks[col].enabled) {
            row->checks[col].state = value;
            InvalidateRow(i);
        }
    }
    Notify(CLBN_SELECTEDCHECKSCHANGED, 0, id, value);
}

// In the multiple modes the row is added to the selection, so callers that want it alone clear the
// rest first. List boxes send no LBN_SELCHANGE for changes made by the program, so it is sent here
// by hand.
void WCheckListBox::SelectRow(int item) {
    if (m_multiple) {
        SetCaretIndex(item, FALSE);
        SetSel(item, TRUE);
    } else {
        SetCurSel(item);
    }
    ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

// --- in-place edit -----------------------------------------------------------------------------------

int WCheckListBox::StartEdit(int item) {
    // An edit still open is closed without saving. The m_ending flag keeps the loss of focus
    // during destruction from calling EndEdit.
    if (m_edit.m_hWnd) {
        m_ending = true;
        m_edit.DestroyWindow();
        m_ending = false;
    }
    CheckListItem* row = Row(item);
    if (!row) return 0;
    // Clears the whole selection in the multiple modes, so that editing does not leave other rows
    // marked.
    if (m_multiple) SetSel(-1, FALSE);
    if (GetCaretIndex() != item) SelectRow(item);
    RECT rc{};
    GetItemRect(item, &rc);
    HDC dc = ::GetDC(m_hWnd);
    int th = TextHeight(dc);
    ::ReleaseDC(m_hWnd, dc);
    // The left edge matches the 5-pixel text indent of PaintLabel, so the text does not jump when
    // the edit opens. Vertically it is centred on the text height: a row of 20 and text of 13 put
    // the top at 3 + 1 = 4 below the row's top and the bottom at 17.
    RECT er{LeftWidth() + 5, 0, LabelRight() - 1, 0};
    er.top = rc.top + (rc.bottom - rc.top - th) / 2 + 1;
    er.bottom = er.top + th;
    if (!UtilIsNewShell()) {
        er.top -= 2;
        er.bottom += 2;
    }
    m_edit.m_editedItem = item; // the row paints without highlight from here on
    InvalidateRow(item);
    // On failure the item is reset to -1, or the row would go on painting without its highlight.
    if (!m_edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, er, this, kClbEditId)) {
        m_edit.m_editedItem = -1;
        return 0;
    }
    m_edit.m_editedItem = item;
    // The edit takes the font of the list's parent; without one it keeps its default.
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(::GetParent(m_hWnd), WM_GETFONT, 0, 0));
    if (font) m_edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    m_edit.SetWindowText(row->label);
    m_edit.SetSel(0, -1);
    m_edit.SetFocus();
    return 1;
}

// Returns true when no edit remains to deal with and false when the parent refused the text. Mouse
// handlers swallow the click on false, so the user stays in the edit.
bool WCheckListBox::EndEdit() {
    if (!m_edit.m_hWnd || m_ending) return true;
    int item = m_edit.m_editedItem;
    // An unchanged text closes the edit without telling the parent.
    if (m_edit.GetModify()) {
        char text[kLabelChars] = {};
        ::GetWindowTextA(m_edit.m_hWnd, text, kLabelChars);
        // On refusal the edit stays open with its whole text selected, ready to be typed over.
        if (!Notify(CLBN_ENDEDIT, item, 0, 0, 0, text)) {
            m_edit.SetSel(0, -1);
            return false;
        }
        if (CheckListItem* row = Row(item)) CopyLabel(row->label, text);
    }
    InvalidateRow(item);
    // Destroying the focused edit sends WM_KILLFOCUS, which would call back into this function
    // without the flag.
    m_ending = true;
    m_edit.DestroyWindow();
    m_ending = false;
    return true;
}

// --- dragging ----------------------------------------------------------------------------------------

void WCheckListBox::DrawDropMark(bool draw) {
    (void)draw;
    // The parameter has no effect: a second call with the same m_dropItem and m_dropTop removes
    // the line. Those two fields must therefore stay unchanged between drawing and erasing.
    if (m_dropItem < 0) return;
    RECT rc{}, client{};
    if (GetItemRect(m_dropItem, &rc) == LB_ERR) return;
    ::GetClientRect(m_hWnd, &client);
    int y = m_dropTop ? rc.top : rc.bottom - 1;
    // The line would fall below the visible area and is not drawn. Forgetting the item keeps a
    // later erase from drawing a line that was never there.
    if (y >= client.bottom) {
        m_dropItem = -1;
        return;
    }
    HDC dc = ::GetDC(m_hWnd);
    // Under exclusive-or the black dots leave the pixels as they are; the gaps between them,
    // filled with the device context's default white background, do the inverting. A transparent
    // background mode would make the mark invisible.
    int old = ::SetROP2(dc, R2_XORPEN);
    HPEN pen = ::CreatePen(PS_DOT, 0, RGB(0, 0, 0));
    HGDIOBJ prev = ::SelectObject(dc, pen);
    ::MoveToEx(dc, 0, y, nullptr);
    ::LineTo(dc, client.right, y);
    ::SelectObject(dc, prev);
    ::DeleteObject(pen);
    ::SetROP2(dc, old);
    ::ReleaseDC(m_hWnd, dc);
}

void WCheckListBox::UpdateDropMark(int y) {
    // The list box has moved its caret to the row under the pointer while handling the mouse move,
    // so the caret is the drop target.
    int target = GetCaretIndex();
    int top = 0;
    // The mark shows where Drop will put the row. In A B C D, dragging D to B gives A D B C, so
    // the line goes above B; dragging B to D gives A C D B, so it goes below D. Over the source
    // row itself the nearer half decides.
    if (target < m_dragSource) {
        top = 1;
    } else if (target == m_dragSource) {
        RECT rc{};
        GetItemRect(target, &rc);
        top = y < (rc.top + rc.bottom) / 2 ? 1 : 0;
    }
    // Redrawing an unchanged mark at every mouse move would make it flicker.
    if (target == m_dropItem && top == m_dropTop) return;
    DrawDropMark(false); // exclusive-or: drawing again erases
    m_dropItem = target;
    m_dropTop = top;
    DrawDropMark(true);
}

void WCheckListBox::Drop() {
    m_dragging = false;
    ::ReleaseCapture();
    if (m_multiple) SetSel(-1, FALSE);
    int target = GetCaretIndex();
    // The parent learns source and target before the move and can refuse it. Then the mark is
    // erased by drawing it again and the source row is selected once more.
    if (!Notify(CLBN_MOVEITEM, m_dragSource, 0, 0, target)) {
        DrawDropMark(false);
        m_dropItem = -1;
        m_pressCaret = target;
        SelectRow(m_dragSource);
        return;
    }
    // No erasing is needed on this path, because the whole window is repainted at the end.
    m_dropItem = -1;
    // The pointer is fetched before the entry is removed, since LB_DELETESTRING drops the item
    // data but does not free the row. The same row is then inserted at the target index, which
    // counts positions after the removal.
    CheckListItem* row = Row(m_dragSource);
    SendMessage(LB_DELETESTRING, static_cast<WPARAM>(m_dragSource));
    SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(target), reinterpret_cast<LPARAM>(row));
    SelectRow(target);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// --- the check-cell menu -----------------------------------------------------------------------------

void WCheckListBox::OpenCellMenu(POINT client) {
    // Kept for OnCellCommand, because the menu's WM_COMMAND carries no position.
    m_menuPoint = client;
    SetFocus();
    HMENU menu = ::LoadMenuA(LibResourceModule, MAKEINTRESOURCEA(kClbMenu));
    if (!menu) return;
    HMENU sub = ::GetSubMenu(menu, 0);
    int item = RowAtPoint(client.y);
    int col = ColumnAtPoint(client.x) - 1;
    CheckListItem* row = Row(item);
    // The menu is loaded afresh each time, so the changes below do not carry over. The command for
    // selected rows exists in the multiple modes alone. Setting a whole column makes no sense for
    // a radio column, and a radio cell already set cannot be toggled off. A disabled cell grays
    // every command that is left.
    if (sub && row && col >= 0 && col < ColumnCount()) {
        bool radio = m_columns[static_cast<size_t>(col)].radio != 0;
        bool disabled = !row->checks[col].enabled;
        if (!m_multiple) ::DeleteMenu(sub, kClbCmdSetSelected, MF_BYCOMMAND);
        if (radio || disabled) ::EnableMenuItem(sub, kClbCmdSetAll, MF_BYCOMMAND | MF_GRAYED);
        if (disabled || (radio && row->checks[col].state))
            ::EnableMenuItem(sub, kClbCmdToggle, MF_BYCOMMAND | MF_GRAYED);
        if (m_multiple && (GetSel(item) <= 0 || radio || disabled))
            ::EnableMenuItem(sub, kClbCmdSetSelected, MF_BYCOMMAND | MF_GRAYED);
        POINT screen = client;
        ::ClientToScreen(m_hWnd, &screen);
        ::TrackPopupMenu(sub, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    }
    ::DestroyMenu(menu);
}

// Finds the cell again from the point saved when the menu opened, and checks it again because the
// list may have changed meanwhile. Set-all gives the column the opposite of the clicked cell's
// state, while set-selected copies that cell's state to the selected rows.
void WCheckListBox::OnCellCommand(UINT id) {
    int item = RowAtPoint(m_menuPoint.y);
    int col = ColumnAtPoint(m_menuPoint.x) - 1;
    CheckListItem* row = Row(item);
    if (!row || col < 0 || col >= ColumnCount()) return;
    if (id == kClbCmdToggle)
        ToggleByUser(item, col);
    else if (id == kClbCmdSetAll)
        SetColumnAll(col, row->checks[col].state ? 0 : 1);
    else if (id == kClbCmdSetSelected)
        SetColumnSelected(col, row->checks[col].state);
}

// --- drawing -----------------------------------------------------------------------------------------

bool WCheckListBox::Highlight(bool selected) const {
    // While the caret row is being edited it is painted without highlight, so the edit does not
    // sit in a coloured bar.
    return selected && !(m_edit.m_editedItem >= 0 && GetCaretIndex() == m_edit.m_editedItem);
}

// The line runs the full height of the client area, not just of the row being painted, so it
// continues below the last row.
void WCheckListBox::VerticalLine(HDC dc, int x) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // Restoring the saved state removes the clipping and deselects the pen, which must happen
    // before the pen can be deleted.
    int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    HPEN pen = ::CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    ::SelectObject(dc, pen);
    ::MoveToEx(dc, x, client.top, nullptr);
    ::LineTo(dc, x, client.bottom);
    ::RestoreDC(dc, saved);
    ::DeleteObject(pen);
}

// Paints the left or the right group and returns the x position after it.
int WCheckListBox::PaintChecks(HDC dc, const RECT& rowRect, int item, bool right) {
    CheckListItem* row = Row(item);
    bool grid = (m_style & kClbGridLines) != 0;
    int first = right ? m_leftCount : 0, last = right ? ColumnCount() : m_leftCount;
    int x = right ? ClientWidth(m_hWnd) - RightWidth() : 0;
    for (int i = first; i < last; ++i) {
        CheckListColumn& c = m_columns[static_cast<size_t>(i)];
        // On the right side the grid pixel lies before the column, on the left side after it, so
        // the lines face the label area in both groups.
        if (right && grid) {
            if (c.separator) VerticalLine(dc, x);
            x += 1;
        }
        HBITMAP fromParent = nullptr;
        bool have = c.bitmapId != 0;
        // A column without a bitmap id asks the parent for a bitmap for each cell painted. Its
        // size is read into the column every time, since the parent may answer differently from
        // row to row. If it gives none, the cell stays empty.
        if (!have) {
            Notify(CLBN_GETCHECKBITMAP, item, c.id, 0, 0, nullptr, &fromParent);
            if (fromParent) have = ::GetObjectA(fromParent, sizeof(BITMAP), &c.bitmap) != 0;
        }
        if (have && row) {
            // The bitmap holds two pictures of equal height, the set state above the clear one. A
            // bitmap 32 high gives cells of 16, and a clear cell is copied from row 16 on.
            int h = c.bitmap.bmHeight / 2;
            int y = rowRect.top + (rowRect.bottom - h - rowRect.top) / 2;
            int dx = 0, w = c.width;
            // A bitmap that fits is centred: 16 in a column of 20 starts 2 pixels in. A wider one
            // starts at the column's left edge and is cut to its width.
            if (c.width >= c.bitmap.bmWidth) {
                dx = (c.width - c.bitmap.bmWidth) / 2;
                w = c.bitmap.bmWidth;
            }
            int sy = row->checks[i].state ? 0 : h;
            if (fromParent) {
                // The parent's bitmap is selected just for the copy and not deleted, so it remains
                // the parent's to free.
                HDC mem = ::CreateCompatibleDC(dc);
                HGDIOBJ old = ::SelectObject(mem, fromParent);
                ::BitBlt(dc, x + dx, y, w, h, mem, 0, sy, SRCCOPY);
                ::SelectObject(mem, old);
                ::DeleteDC(mem);
            } else {
                Look3dBlitBitmap(m_bitmapCache, dc, x + dx, y, w, h, c.bitmapId, c.sourceX, sy,
                                 RGB(128, 0, 128), COLOR_WINDOW);
            }
        }
        if (!right && grid && c.separator) VerticalLine(dc, x + c.width);
        x += c.width + (grid ? 1 : 0);
    }
    return x;
}

// Returns the label's right edge even if nothing was painted, because DrawItem places the preview
// there.
int WCheckListBox::PaintLabel(HDC dc, const RECT& rowRect, int item, bool selected) {
    int left = LeftWidth(), right = LabelRight();
    CheckListItem* row = Row(item);
    if (right <= left || !row) return right;
    bool hi = Highlight(selected);
    COLORREF oldBk = 0, oldText = 0;
    if (hi) {
        oldBk = ::SetBkColor(dc, ::GetSysColor(COLOR_HIGHLIGHT));
        oldText = ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    // ETO_OPAQUE fills the whole rectangle with the background colour, so the label needs no
    // separate fill and long text is clipped at its edge.
    RECT rc{left, rowRect.top, right, rowRect.bottom};
    int y = rowRect.top + (rowRect.bottom - rowRect.top - TextHeight(dc)) / 2;
    ::ExtTextOutA(dc, left + 5, y, ETO_OPAQUE | ETO_CLIPPED, &rc, row->label,
                  static_cast<UINT>(std::strlen(row->label)), nullptr);
    if (hi) {
        ::SetBkColor(dc, oldBk);
        ::SetTextColor(dc, oldText);
    }
    return right;
}

int WCheckListBox::PaintPreview(HDC dc, const RECT& rowRect, int item, int x, bool selected) {
    CheckListItem* row = Row(item);
    int p = PreviewWidthInUse();
    // The highlight covers the preview if there are no text or preview lines, or if
    // kClbHighlightExtras asks for it; otherwise it ends with the label. PaintTextColumns uses the
    // same rule.
    bool hi = Highlight(selected) &&
              (!(m_style & (kClbTextLines | kClbPreviewLine)) || (m_style & kClbHighlightExtras));
    RECT box{};
    box.top = rowRect.top + (rowRect.bottom - rowRect.top - m_previewHeight) / 2;
    box.bottom = box.top + m_previewHeight;
    // The click test in WM_LBUTTONUP uses the same offsets of 3 and 2; they must be changed
    // together.
    box.left = x + ((m_style & kClbPreviewLine) ? 3 : 2);
    box.right = box.left + p;
    // When the window is too narrow the label's edge can fall left of the check columns' end;
    // starting no further left than LeftWidth keeps the fill off the left checks.
    RECT slot{std::max(x, LeftWidth()), rowRect.top, std::max(x, LeftWidth()) + p + 4, rowRect.bottom};
    HBRUSH fill = ::CreateSolidBrush(::GetSysColor(hi ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    ::FillRect(dc, &slot, fill);
    ::DeleteObject(fill);
    if ((m_style & kClbPreviewLine) && p == m_previewWidth) VerticalLine(dc, x);
    if (p > 0) {
        // Saving the state undoes both the clipping and whatever the preview callback leaves
        // changed in the device context.
        int saved = ::SaveDC(dc);
        ::IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
        if (m_previewProc && row && row->blob) {
            m_previewProc(dc, &box, row->blob.get(), row->blobLength, m_previewUser);
        } else {
            // Without a callback or row data the box shows a diagonal cross.
            HBRUSH window = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
            ::FillRect(dc, &box, window);
            ::DeleteObject(window);
            HPEN black = ::CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
            HGDIOBJ old = ::SelectObject(dc, black);
            ::MoveToEx(dc, box.left, box.top, nullptr);
            ::LineTo(dc, box.right, box.bottom);
            ::MoveToEx(dc, box.left, box.bottom - 1, nullptr);
            ::LineTo(dc, box.right, box.top - 1);
            ::SelectObject(dc, old);
            ::DeleteObject(black);
        }
        HBRUSH frame = ::CreateSolidBrush(::GetSysColor(hi ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        ::FrameRect(dc, &box, frame);
        ::DeleteObject(frame);
        ::RestoreDC(dc, saved);
    }
    return box.right + 2;
}

int WCheckListBox::PaintTextColumns(HDC dc, const RECT& rowRect, int item, int x, bool selected) {
    CheckListItem* row = Row(item);
    bool hi = Highlight(selected) &&
              (!(m_style & (kClbTextLines | kClbPreviewLine)) || (m_style & kClbHighlightExtras));
    COLORREF oldBk = 0, oldText = 0;
    if (hi) {
        oldBk = ::SetBkColor(dc, ::GetSysColor(COLOR_HIGHLIGHT));
        oldText = ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    for (int i = 0; i < m_textCount; ++i) {
        if (m_style & kClbTextLines) {
            VerticalLine(dc, x);
            x += 1;
        }
        // Cells are filled to their full width, with or without text, so the highlight or
        // background has no holes.
        RECT cell{x, rowRect.top, x + m_textWidths[static_cast<size_t>(i)], rowRect.bottom};
        const char* text = row && row->texts ? row->texts[i].text.get() : nullptr;
        if (text) {
            SIZE size{};
            int len = static_cast<int>(std::strlen(text));
            ::GetTextExtentPoint32A(dc, text, len, &size);
            int y = rowRect.top + (rowRect.bottom - rowRect.top - size.cy) / 2;
            int width = cell.right - cell.left;
            // Text that fits is centred: 40 wide in a cell of 100 starts 30 in. Wider text starts
            // at the left edge, so its beginning stays readable.
            int tx = size.cx > width ? x : x + (width - size.cx) / 2;
            ::ExtTextOutA(dc, tx, y, ETO_OPAQUE | ETO_CLIPPED, &cell, text, static_cast<UINT>(len), nullptr);
        } else {
            ::ExtTextOutA(dc, x, rowRect.top, ETO_OPAQUE, &cell, "", 0, nullptr);
        }
        x = cell.right;
    }
    if (hi) {
        ::SetBkColor(dc, oldBk);
        ::SetTextColor(dc, oldText);
    }
    return x;
}

void WCheckListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    // An empty list box asks for item -1 to show its focus; there is no row to paint.
    if (static_cast<int>(dis->itemID) < 0) return;
    int item = static_cast<int>(dis->itemID);
    bool selected = (dis->itemState & ODS_SELECTED) != 0;
    HDC dc = dis->hDC;
    const RECT& rc = dis->rcItem;
    PaintChecks(dc, rc, item, false);
    // Each step passes on the x where it ended. Without a preview the text columns start at a
    // position counted back from the right edge.
    int x = PaintLabel(dc, rc, item, selected);
    bool previewDrawn = false;
    if (m_style & kClbPreview) {
        x = PaintPreview(dc, rc, item, x, selected);
        previewDrawn = true;
    }
    if (m_textCount > 0)
        PaintTextColumns(dc, rc, item, previewDrawn ? x : ClientWidth(m_hWnd) - RightWidth() - TextWidth(),
                         selected);
    PaintChecks(dc, rc, item, true);
}

// --- messages ----------------------------------------------------------------------------------------

LRESULT WCheckListBox::OnListMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    int w = static_cast<int>(wParam);
    // Check messages pack the column id in the low word and the row in the high word. Blob and
    // column text messages have the row in the low word and the length or text column in the high
    // word. Both halves are thus limited to 65535.
    int lo = LOWORD(wParam), hi = HIWORD(wParam);
    switch (message) {
    case CLB_TOGGLECHECK:
    case CLB_SETCHECK: {
        int col = ColumnIndex(static_cast<DWORD>(lo));
        CheckListItem* row = Row(hi);
        if (!row || col < 0) return -1;
        // Setting a radio cell goes through ApplyCheck so that the previously set row is cleared.
        // Other values are written directly. The parent is not notified of changes made by
        // message.
        if (message == CLB_TOGGLECHECK || (m_columns[static_cast<size_t>(col)].radio && lParam))
            ApplyCheck(hi, col);
        else
            row->checks[col].state = static_cast<int>(lParam);
        InvalidateRow(hi);
        return 1;
    }
    case CLB_ADDITEM:
        return InsertRow(-1, reinterpret_cast<const char*>(lParam));
    case CLB_INSERTITEM:
        return InsertRow(w, reinterpret_cast<const char*>(lParam));
    case CLB_DELETEITEM: {
        CheckListItem* row = Row(w);
        if (!row) return -1;
        // LB_DELETESTRING removes just the pointer, so the row must be deleted here as well.
        delete row;
        return SendMessage(LB_DELETESTRING, wParam);
    }
    case WM_APP + 17:
    case WM_APP + 18:
    case WM_APP + 30:
        return 0;
    case CLB_GETCOUNT:
        return SendMessage(LB_GETCOUNT);
    case CLB_GETCURSEL:
        return SendMessage(LB_GETCURSEL);
    case CLB_GETHORIZONTALEXTENT:
        return SendMessage(LB_GETHORIZONTALEXTENT);
    case CLB_GETITEMHEIGHT:
        return SendMessage(LB_GETITEMHEIGHT);
    case CLB_GETITEMRECT:
        return SendMessage(LB_GETITEMRECT, wParam, lParam);
    case CLB_GETSEL:
        return SendMessage(LB_GETSEL, wParam);
    case CLB_GETTEXT:
    case CLB_GETTEXTLEN: {
        CheckListItem* row = Row(w);
        if (!row) return -1;
        // The caller's buffer must hold the longest label with its terminator, 33 bytes. The
        // returned length leaves the terminator out.
        if (message == CLB_GETTEXT) std::strcpy(reinterpret_cast<char*>(lParam), row->label);
        return static_cast<LRESULT>(std::strlen(row->label));
    }
    case CLB_GETTOPINDEX:
        return SendMessage(LB_GETTOPINDEX);
    case CLB_RESETALL:
        FreeAll();
        return 0;
    case CLB_SETCURSEL:
        return SendMessage(LB_SETCURSEL, wParam);
    case CLB_SETHORIZONTALEXTENT:
        SendMessage(LB_SETHORIZONTALEXTENT, wParam);
        return 0;
    case CLB_SETTOPINDEX:
        return SendMessage(LB_SETTOPINDEX, wParam);
    case CLB_ENABLECHECK: {
        int col = ColumnIndex(static_cast<DWORD>(lo));
        CheckListItem* row = Row(hi);
        if (!row || col < 0) return -1;
        // The check state stays as it is; the flag affects clicks, the menu and the column-wide
        // commands.
        row->checks[col].enabled = static_cast<int>(lParam);
        return 1;
    }
    case CLB_ADDITEMS: {
        auto labels = reinterpret_cast<const char* const*>(wParam);
        // Stops at the first row that cannot be added; rows added before it stay in the list.
        for (int i = 0; i < static_cast<int>(lParam); ++i)
            if (InsertRow(-1, labels[i]) < 0) return 0;
        SelectRow(0);
        return 1;
    }
    case CLB_SETRADIOCOLUMN: {
        int col = ColumnIndex(static_cast<DWORD>(wParam));
        if (col < 0) return 0;
        // Existing rows keep their states; the flag counts for later toggles and for rows inserted
        // from now on.
        m_columns[static_cast<size_t>(col)].radio = 1;
        return 1;
    }
    case CLB_GETCHECK:
    case CLB_GETCHECKENABLED: {
        int col = ColumnIndex(static_cast<DWORD>(wParam));
        CheckListItem* row = Row(static_cast<int>(lParam));
        if (!row || col < 0) return -1;
        return message == CLB_GETCHECK ? row->checks[col].state : row->checks[col].enabled;
    }
    case CLB_SETITEMBLOB: {
        CheckListItem* row = Row(lo);
        if (!row) return 0;
        // The new copy is made before the old data is replaced, so a failed allocation leaves the
        // row unchanged. A length of zero removes the data.
        std::unique_ptr<BYTE[]> copy;
        if (hi > 0) {
            copy.reset(new (std::nothrow) BYTE[static_cast<size_t>(hi)]);
            if (!copy) return 0;
            std::memcpy(copy.get(), reinterpret_cast<const void*>(lParam), static_cast<size_t>(hi));
        }
        row->blob = std::move(copy);
        row->blobLength = row->blob ? hi : 0;
        InvalidateRow(lo);
        return 1;
    }
    case CLB_GETITEMBLOB: {
        CheckListItem* row = Row(w);
        if (!row) return -1;
        // The caller asks for the size with CLB_GETITEMBLOBSIZE first and provides that much room.
        // A row without data copies nothing and still answers 1.
        if (row->blob)
            std::memcpy(reinterpret_cast<void*>(lParam), row->blob.get(),
                        static_cast<size_t>(row->blobLength));
        return 1;
    }
    case CLB_GETITEMBLOBSIZE: {
        CheckListItem* row = Row(w);
        return row ? row->blobLength : -1;
    }
    case CLB_SETTEXT: {
        CheckListItem* row = Row(w);
        if (!row) return 0;
        CopyLabel(row->label, reinterpret_cast<const char*>(lParam));
        InvalidateRow(w);
        return 1;
    }
    case CLB_GETCOLUMNWIDTH: {
        int col = ColumnIndex(static_cast<DWORD>(wParam));
        return col < 0 ? -1 : m_columns[static_cast<size_t>(col)].width;
    }
    case CLB_SETPREVIEWWIDTH:
        m_previewWidth = w;
        return 1;
    case CLB_GETPREVIEWWIDTH:
        return PreviewWidthInUse();
    case CLB_SETPREVIEWHEIGHT:
        // A height above the limit is refused and the old one stays.
        if (w > m_previewLimit) return 0;
        m_previewHeight = w;
        return 1;
    case CLB_GETPREVIEWHEIGHT:
        return m_previewHeight;
    case CLB_SETITEMDATA:
    case CLB_GETITEMDATA:
    case CLB_SETEDITABLE:
    case CLB_GETEDITABLE: {
        CheckListItem* row = Row(w);
        if (!row) return -1;
        if (message == CLB_SETITEMDATA) row->user = static_cast<DWORD>(lParam);
        if (message == CLB_SETEDITABLE) row->editable = static_cast<DWORD>(lParam);
        if (message == CLB_GETITEMDATA) return static_cast<LRESULT>(row->user);
        if (message == CLB_GETEDITABLE) return static_cast<LRESULT>(row->editable);
        return 1;
    }
    case CLB_SETSTYLE:
        // The bits for selection mode and scroll bar survive any new style, because the list box
        // window was created to match them.
        m_style =
            static_cast<DWORD>(wParam) | (m_style & (kClbMultiSel | kClbExtendedSel | kClbKeepScrollBar));
        return 0;
    case CLB_GETSTYLE:
        return static_cast<LRESULT>(m_style);
    case CLB_DELETEALLITEMS:
        FreeRows();
        return 0;
    case CLB_SETCOLUMNTEXT: {
        CheckListItem* row = Row(lo);
        if (!row || !row->texts || hi >= m_textCount) return 0;
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!text) text = "";
        TextCell& cell = row->texts[hi];
        size_t len = std::strlen(text);
        // The buffer grows in steps of 33 and does not shrink: with a capacity of 33, a text of 40
        // characters needs 41 bytes and gets 66. The old text is replaced after the new copy
        // exists, so on failure it is kept.
        if (!cell.text || cell.capacity < static_cast<int>(len + 1)) {
            int cap = std::max(cell.capacity, 0);
            while (cap < static_cast<int>(len + 1))
                cap += kTextStep;
            auto copy = CopyText(text, cap);
            if (!copy) return 0;
            cell.text = std::move(copy);
            cell.capacity = cap;
        } else {
            std::strcpy(cell.text.get(), text);
        }
        InvalidateRow(lo);
        return 1;
    }
    case CLB_GETCOLUMNTEXT:
    case CLB_GETCOLUMNTEXTLEN: {
        // The two messages pack their arguments differently: fetching text needs lParam for the
        // buffer, so row and column share wParam, while the length query has the column in lParam.
        int item = message == CLB_GETCOLUMNTEXT ? lo : w;
        int col = message == CLB_GETCOLUMNTEXT ? hi : static_cast<int>(lParam);
        CheckListItem* row = Row(item);
        if (!row || !row->texts || col < 0 || col >= m_textCount || !row->texts[col].text) return -1;
        const char* text = row->texts[col].text.get();
        if (message == CLB_GETCOLUMNTEXT) std::strcpy(reinterpret_cast<char*>(lParam), text);
        return static_cast<LRESULT>(std::strlen(text));
    }
    case CLB_EDITITEM:
        return StartEdit(w);
    case CLB_SETSEL:
        // The arguments change places: this message has the row in wParam, while LB_SETSEL expects
        // the selection flag there and the row in lParam.
        return SendMessage(LB_SETSEL, lParam, wParam);
    case CLB_GETCARETINDEX:
        return SendMessage(LB_GETCARETINDEX);
    case CLB_SETCARETINDEX:
        return SendMessage(LB_SETCARETINDEX, wParam, LOWORD(lParam));
    case CLB_GETSELCOUNT:
        return SendMessage(LB_GETSELCOUNT);
    case CLB_GETSELITEMS:
        return SendMessage(LB_GETSELITEMS, wParam, lParam);
    case CLB_SELITEMRANGE:
        return SendMessage(LB_SELITEMRANGE, wParam, lParam);
    case CLB_SETANCHORINDEX:
        SendMessage(LB_SETANCHORINDEX, wParam);
        return 0;
    case CLB_GETANCHORINDEX:
        return SendMessage(LB_GETANCHORINDEX);
    case CLB_ITEMFROMPOINT:
        // The point's x is not used. The cast to SHORT keeps coordinates above the window
        // negative.
        return RowAtPoint(static_cast<SHORT>(HIWORD(wParam)));
    case CLB_SETCOLUMNSEPARATOR: {
        int col = ColumnIndex(static_cast<DWORD>(wParam));
        if (col < 0) return 0;
        m_columns[static_cast<size_t>(col)].separator = static_cast<DWORD>(lParam);
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        ::UpdateWindow(m_hWnd);
        return 1;
    }
    case CLB_REDRAW:
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        ::UpdateWindow(m_hWnd);
        return 0;
    default:
        return CListBox::WindowProc(message, wParam, lParam);
    }
}

LRESULT WCheckListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The control's messages are taken as one unbroken range of numbers; those in it without a
    // case of their own end at the base class.
    if (message >= CLB_TOGGLECHECK && message <= CLB_REDRAW) return OnListMessage(message, wParam, lParam);
    int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    // True over the left or right check columns, where clicks toggle instead of selecting.
    auto outside = [&] { return x < LeftWidth() || x >= ClientWidth(m_hWnd) - RightWidth(); };
    switch (message) {
    case WM_LBUTTONDOWN: {
        // An open edit has to be finished before the click counts; if the parent refuses the text,
        // the click is dropped.
        if ((m_style & kClbEditLabels) && m_edit.m_hWnd && !EndEdit()) return 0;
        // Presses on check columns are kept from the list box so that they do not change the
        // selection; the toggle comes with the button's release.
        if (outside() || RowAtPoint(y) < 0) return 0;
        // Taken before the list box moves the caret, so that the release can tell whether the row
        // was already current.
        m_pressCaret = GetCaretIndex();
        LRESULT r = CListBox::WindowProc(message, wParam, lParam);
        if (m_style & kClbDragRows) {
            m_buttonDown = true;
            // Read after the base class has moved the caret to the pressed row.
            m_dragSource = GetCaretIndex();
        }
        return r;
    }
    case WM_LBUTTONUP: {
        m_buttonDown = false;
        if (m_dragging) {
            // The list box ends its own mouse tracking first, and then the row is moved.
            LRESULT r = CListBox::WindowProc(message, wParam, lParam);
            Drop();
            return r;
        }
        int row = RowAtPoint(y);
        if (row < 0) return CListBox::WindowProc(message, wParam, lParam);
        if (outside()) {
            ToggleByUser(row, ColumnAtPoint(x) - 1);
            return 0;
        }
        LRESULT r = CListBox::WindowProc(message, wParam, lParam);
        bool preview = false;
        if (m_style & kClbPreview) {
            // Matches the box drawn by PaintPreview, so that a click on the preview is reported
            // and does not start an edit.
            int start = LabelRight() + ((m_style & kClbPreviewLine) ? 3 : 2);
            if (x > start && x < start + PreviewWidthInUse()) {
                Notify(CLBN_PREVIEWCLICK, GetCaretIndex(), 0, 0);
                preview = true;
            }
        }
        int caret = GetCaretIndex();
        CheckListItem* item = Row(caret);
        // The first click on a row makes it current and a further click opens the edit, if label
        // editing is on, the row is editable and no edit is open.
        if (!preview && (m_style & kClbEditLabels) && caret == m_pressCaret && item && item->editable &&
            !m_edit.m_hWnd)
            StartEdit(caret);
        return r;
    }
    case WM_LBUTTONDBLCLK:
        // The second press of a double-click arrives as this message. It is swallowed over check
        // columns, and the release that follows toggles the cell, so fast clicking still counts
        // every click.
        if (outside()) return 0;
        break;
    case WM_MOUSEMOVE: {
        // A drag begins once the pointer reaches another row, so small movements within the
        // pressed row remain a click. m_buttonDown is set just when row dragging is enabled.
        if (!m_dragging && m_buttonDown && (wParam & MK_LBUTTON) && RowAtPoint(y) != m_dragSource &&
            RowAtPoint(y) >= 0) {
            m_dragging = true;
            m_dropItem = -1;
            SetCapture();
        }
        LRESULT r = CListBox::WindowProc(message, wParam, lParam);
        // Must follow the base class call, which moves the caret that UpdateDropMark reads.
        if (m_dragging) UpdateDropMark(y);
        return r;
    }
    case WM_RBUTTONUP:
        if ((m_style & kClbEditLabels) && m_edit.m_hWnd && !EndEdit()) return 0;
        break;
    case WM_CONTEXTMENU: {
        // A position of -1 means the menu was asked for from the keyboard, so there is no cell to
        // find.
        if (static_cast<int>(lParam) == -1) break;
        POINT p{x, y};
        ::ScreenToClient(m_hWnd, &p);
        int row = RowAtPoint(p.y);
        if (row < 0) break;
        // The test is written out because x and y hold screen coordinates for this message, which
        // the outside helper would misread.
        if (p.x < LeftWidth() || p.x >= ClientWidth(m_hWnd) - RightWidth()) {
            OpenCellMenu(p);
            return 0;
        }
        // A right click on a selected row keeps a multiple selection, so a menu can act on all of
        // it; on an unselected row the selection is replaced.
        if (m_multiple && GetSel(row) <= 0) SetSel(-1, FALSE);
        SelectRow(row);
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kClbCmdToggle || LOWORD(wParam) == kClbCmdSetAll ||
            LOWORD(wParam) == kClbCmdSetSelected) {
            OnCellCommand(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_SIZE:
        // Keeps an open edit over its label when the width changes. StartEdit made the edited row
        // the caret row, so the caret gives its place.
        if ((m_style & kClbEditLabels) && m_edit.m_hWnd) {
            RECT rc{};
            GetItemRect(GetCaretIndex(), &rc);
            HDC dc = ::GetDC(m_hWnd);
            int th = TextHeight(dc);
            ::ReleaseDC(m_hWnd, dc);
            int left = LeftWidth() + 5;
            m_edit.MoveWindow(left, rc.top + (rc.bottom - rc.top - th) / 2 + 1, LabelRight() - left, th);
        }
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        break;
    case WM_DESTROY:
        // The rows are freed before the base class handles the message, while the list box can
        // still return their pointers.
        FreeAll();
        break;
    default:
        break;
    }
    return CListBox::WindowProc(message, wParam, lParam);
}
