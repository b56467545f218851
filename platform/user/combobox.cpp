// The COMBOBOX class: simple (edit over a list), drop-down (edit and a list that drops) and
// drop-down list (a selection field and a list that drops). The list is a "ComboLBox" window
// that tells the combo box what happens in it; the edit is an EDIT child whose keys the combo
// box sees first.
//
// Notification order, chosen and kept: a drop sends CBN_DROPDOWN before the list shows; closing
// with a choice sends CBN_SELENDOK, CBN_CLOSEUP, then CBN_SELCHANGE when the choice differs from
// the last one reported; closing without one (Escape, a click outside, losing the focus) sends
// CBN_SELENDCANCEL, CBN_CLOSEUP and puts the reported selection back. Arrow keys on a closed
// list, and clicks in a simple combo box's list, send CBN_SELENDOK then CBN_SELCHANGE; arrow keys
// in a dropped list send CBN_SELCHANGE.
#include "controls.h"

#include <algorithm>

namespace standin::user {
namespace {

constexpr int kEdge = 2;         // the sunken border drawn around the field
constexpr int kFieldPadding = 2; // above and below the text of the field
constexpr UINT_PTR kListId = 1000;
constexpr UINT_PTR kEditId = 1001;

// The state of one combo box. The list window holds the items and the current selection; this
// record keeps only what the list cannot know, above all reportedSel, against which CloseUp
// compares the list's selection to decide whether to notify or to put it back.
struct ComboData : ControlData {
    HWND edit = nullptr;
    HWND list = nullptr;
    HFONT font = nullptr;
    int fieldItemHeight = 0; // the selection field's item height (CB_GETITEMHEIGHT -1)
    // Kept apart from the window's real height, which KeepFieldHeight cuts down to the field; the
    // list gets droppedHeight minus FieldHeight.
    int droppedHeight = 0;   // whole height of the combo box when dropped
    int droppedWidth = 0;
    bool dropped = false;
    // True from CBN_SETFOCUS to CBN_KILLFOCUS. It covers the combo box and its edit as one, so
    // focus moving between the two sends nothing to the parent.
    bool focused = false;
    bool extendedUI = false;
    bool buttonDown = false;
    // Set while KeepFieldHeight resizes the window, so the WM_SIZE this causes does not start it
    // again.
    bool sizing = false;
    int reportedSel = -1;     // the selection last told with CBN_SELCHANGE (or at the drop)
    bool settingEdit = false; // the combo box itself changes the edit's text
    bool listScrolls = false; // made with WS_VSCROLL, which goes to the list
};

ComboData* DataOf(HWND h) {
    return ControlRecord<ComboData>(h);
}

DWORD Style(HWND h) {
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}
// The low two bits are a number, not flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and CBS_DROPDOWNLIST
// 3, so they must be compared whole. A style with 0 here is neither Simple nor DropList and so
// behaves as a drop-down with an edit.
DWORD Kind(HWND h) {
    return Style(h) & 3;
}
bool Simple(HWND h) {
    return Kind(h) == CBS_SIMPLE;
}
bool DropList(HWND h) {
    return Kind(h) == CBS_DROPDOWNLIST;
}
bool OwnerDraw(HWND h) {
    return (Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}

void Notify(HWND h, WORD code) {
    NotifyParent(h, code);
}

// Passes a message to the list. CB_ERR and LB_ERR are both -1, so list results can go back to
// callers of CB_ messages unchanged, and a combo box without a list (before Create, after
// WM_DESTROY) answers like one with no items or selection.
LRESULT ToList(const ComboData* d, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return d->list ? SendMessageA(d->list, msg, wParam, lParam) : CB_ERR;
}

int CurSel(const ComboData* d) {
    return static_cast<int>(ToList(d, LB_GETCURSEL));
}

// The text of item i, or an empty string when the list reports an error. The buffer has one byte
// more than the length because LB_GETTEXT also writes the NUL, which the last resize drops again.
std::string ItemText(const ComboData* d, int i) {
    LRESULT n = ToList(d, LB_GETTEXTLEN, static_cast<WPARAM>(i));
    if (n < 0) return {};
    std::string s(static_cast<size_t>(n) + 1, '\0');
    ToList(d, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
}

// Height of the closed combo box, borders included: the item height plus 6. An item height of 18
// gives 24. Layout, painting and dropping all start from this value, so they stay in step when the
// item height changes.
int FieldHeight(const ComboData* d) {
    return d->fieldItemHeight + 2 * kEdge + 2 * kFieldPadding - 2;
}

int ButtonWidth() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

// The drop button in client coordinates, inside the sunken border. With a client width of 100, a
// scroll bar width of 16 and a field height of 24 it is (82, 2, 98, 22). A simple combo box gets
// an empty rectangle, which no click can hit.
RECT ButtonRect(HWND h, const ComboData* d) {
    RECT r;
    GetClientRect(h, &r);
    if (Simple(h)) return RECT{0, 0, 0, 0};
    return RECT{r.right - kEdge - ButtonWidth(), kEdge, r.right - kEdge, FieldHeight(d) - kEdge};
}

// The area inside the border that shows the selection or holds the edit. It ends where the button
// starts, or at the right border in a simple combo box, whose empty ButtonRect would give a wrong
// edge.
RECT FieldRect(HWND h, const ComboData* d) {
    RECT r;
    GetClientRect(h, &r);
    int right = Simple(h) ? r.right - kEdge : ButtonRect(h, d).left;
    return RECT{kEdge, kEdge, right, FieldHeight(d) - kEdge};
}

// The edit shows the chosen item's text, all selected.
void ShowChoiceInEdit(const ComboData* d) {
    if (!d->edit) return;
    int sel = CurSel(d);
    std::string text = sel >= 0 ? ItemText(d, sel) : std::string();
    auto* data = const_cast<ComboData*>(d);
    // Setting the text can make the edit send EN_UPDATE and EN_CHANGE at once. Without the flag
    // FromChild would take them for typing and search the list by prefix: choosing "Red" at index
    // 4 would jump to "Red wine" at index 1.
    data->settingEdit = true;
    SetWindowTextA(d->edit, text.c_str());
    data->settingEdit = false;
    SendMessageA(d->edit, EM_SETSEL, 0, -1);
}

// Invalidates the field without erasing, since Paint fills its background itself when there is no
// edit.
void RedrawField(HWND h, const ComboData* d) {
    RECT f = FieldRect(h, d);
    InvalidateRect(h, &f, FALSE);
}

// --- layout ---------------------------------------------------------------------------------

void Measure(HWND h, ComboData* d) {
    // The default field height comes from the font. An owner-drawn combo box then offers it to the
    // parent, which may replace it.
    d->fieldItemHeight = FontHeight(ControlFont(d->font)) + 2;
    if (!OwnerDraw(h)) return;
    // An item number of -1 asks for the height of the selection field rather than of a list item.
    // A parent that leaves the structure alone keeps the font's height, and a height of 0 is
    // ignored.
    MEASUREITEMSTRUCT mis{ODT_COMBOBOX,
                          static_cast<UINT>(GetDlgCtrlID(h)),
                          static_cast<UINT>(-1),
                          0,
                          static_cast<UINT>(d->fieldItemHeight),
                          0};
    SendMessageA(GetParent(h), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0) d->fieldItemHeight = static_cast<int>(mis.itemHeight);
}

// Places the edit inside the field and, in a simple combo box, the list below it. A field of (2,
// 2, 82, 22) puts the edit at (3, 3), 79 wide and 18 high. The clamps keep sizes from going
// negative in a tiny window. A list that drops is placed by Drop instead.
void LayoutChildren(HWND h, ComboData* d) {
    RECT client;
    GetClientRect(h, &client);
    RECT f = FieldRect(h, d);
    if (d->edit)
        SetWindowPos(d->edit, nullptr, f.left + 1, f.top + 1, std::max<int>(0, f.right - f.left - 1),
                     std::max<int>(0, f.bottom - f.top - 2), SWP_NOZORDER | SWP_NOACTIVATE);
    if (Simple(h) && d->list)
        SetWindowPos(d->list, nullptr, 0, FieldHeight(d), client.right,
                     std::max<int>(0, client.bottom - FieldHeight(d)), SWP_NOZORDER | SWP_NOACTIVATE);
}

// A drop-down combo box keeps the height of its field; the height it was given (made or sized
// from outside) is the height of the combo box with its list dropped. A field that changes
// height with its font or item height leaves that as it was.
void KeepFieldHeight(HWND h, ComboData* d, bool given) {
    if (Simple(h) || d->sizing) return;
    RECT r;
    GetWindowRect(h, &r);
    int height = r.bottom - r.top;
    if (height == FieldHeight(d)) return;
    // Only a height set from outside is a dropped height. If a smaller font takes the field from
    // 24 to 20, the window is still 24 high here, and taking that as given would lose the real
    // dropped height. A height below the field's is not stored either; the window just grows back.
    if (given && height > FieldHeight(d)) d->droppedHeight = height;
    // SetWindowPos sends WM_SIZE before it returns, and that handler calls this function again.
    d->sizing = true;
    SetWindowPos(h, nullptr, 0, 0, r.right - r.left, FieldHeight(d),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    d->sizing = false;
}

// The dropped combo box in screen coordinates, field included, at least as wide as the window and
// at least as high as the field. It extends downwards from the field; Drop decides separately
// whether the list goes above.
RECT DroppedRect(HWND h, const ComboData* d) {
    RECT r;
    GetWindowRect(h, &r);
    int width = std::max<int>(r.right - r.left, d->droppedWidth);
    int height = std::max(d->droppedHeight, FieldHeight(d));
    return RECT{r.left, r.top, r.left + width, r.top + height};
}

// --- dropping -------------------------------------------------------------------------------

void Drop(HWND h, ComboData* d) {
    if (d->dropped || Simple(h) || !d->list) return;
    // The parent hears of the drop before anything is measured, so items it adds in its handler
    // count in the height and selection read below. It may also destroy the window there, hence
    // the check that follows.
    Notify(h, CBN_DROPDOWN);
    if (!IsWindow(h)) return;
    RECT dr = DroppedRect(h, d);
    int itemHeight = static_cast<int>(ToList(d, LB_GETITEMHEIGHT, 0));
    // The dropped height less the field, but room for at least one item and its border: 120
    // dropped with a field of 24 leaves 96 for the list.
    int listHeight = std::max<int>(dr.bottom - dr.top - FieldHeight(d), itemHeight + 2);
    // Below the field, or above it when there is more room there; never past the screen.
    int screen = GetSystemMetrics(SM_CYSCREEN);
    // With a screen 600 high, the field's top at 500 and a field height of 24, 76 pixels are left
    // below and 500 above, so a list of 96 goes up, to y 404. If neither side has room, the larger
    // one is used and the list is cut to it.
    int below = screen - (dr.top + FieldHeight(d)), above = dr.top;
    bool up = listHeight > below && above > below;
    listHeight = std::max(1, std::min(listHeight, up ? above : below));
    int y = up ? dr.top - listHeight : dr.top + FieldHeight(d);
    d->dropped = true;
    // The baseline for this drop: CloseUp returns to it on cancel, and sends CBN_SELCHANGE on a
    // choice only if the selection has moved from it.
    d->reportedSel = CurSel(d);
    if (up) { // the list may keep whole items only: its bottom meets the field
        SetWindowPos(d->list, nullptr, 0, 0, dr.right - dr.left, listHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT lr;
        GetWindowRect(d->list, &lr);
        // The list is sized while still hidden and then measured, because its real height may be
        // smaller than asked; the top is worked out from that so that no gap is left above the
        // field.
        y = dr.top - (lr.bottom - lr.top);
        listHeight = lr.bottom - lr.top;
    }
    // Shown on top but not activated, so the focus stays with the combo box or its edit, which go
    // on receiving the keys.
    SetWindowPos(d->list, HWND_TOP, dr.left, y, dr.right - dr.left, listHeight,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    int sel = CurSel(d);
    if (sel >= 0) ToList(d, LB_SETTOPINDEX, static_cast<WPARAM>(sel));
    // With the capture, the list also receives mouse messages from outside its own window while it
    // is dropped.
    SetCapture(d->list);
    RedrawField(h, d);
    InvalidateRect(h, nullptr, FALSE);
}

// Closes the list, keeping the choice when ok and dropping it otherwise. Does nothing when the
// list is already closed, so callers such as the focus handlers need not test first.
void CloseUp(HWND h, ComboData* d, bool ok) {
    if (!d->dropped) return;
    // Cleared first, because releasing the capture, hiding the list and notifying the parent can
    // all lead back here; a nested call then returns at once and no notification is sent twice.
    d->dropped = false;
    HWND list = d->list;
    if (GetCapture() == list) ReleaseCapture();
    ShowWindow(list, SW_HIDE);
    // Done before the notifications, so a parent that asks for the selection in its handler
    // already gets the restored one. A reportedSel of -1 clears the selection.
    if (!ok && CurSel(d) != d->reportedSel) {
        // The mouse only pointed at items: the selection stays what was reported.
        ToList(d, LB_SETCURSEL, static_cast<WPARAM>(d->reportedSel));
    }
    Notify(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (!IsWindow(h)) return;
    Notify(h, CBN_CLOSEUP);
    if (!IsWindow(h)) return;
    if (ok) {
        ShowChoiceInEdit(d);
        // Arrow keys in the dropped list have already updated reportedSel through UserSelected, so
        // Enter after them does not send a second CBN_SELCHANGE.
        if (CurSel(d) != d->reportedSel) {
            d->reportedSel = CurSel(d);
            Notify(h, CBN_SELCHANGE);
        }
    }
    InvalidateRect(h, nullptr, FALSE);
}

// A selection change made by the keyboard (or a click in a simple combo box's list).
void UserSelected(HWND h, ComboData* d) {
    // The edit is brought up to date before the parent is told, so its handler reads the new text.
    if (d->edit) ShowChoiceInEdit(d);
    RedrawField(h, d);
    // While the list is dropped the choice is not final yet; CloseUp sends CBN_SELENDOK or
    // CBN_SELENDCANCEL later.
    if (!d->dropped) Notify(h, CBN_SELENDOK);
    if (!IsWindow(h)) return;
    // The new selection becomes the reported one even in a dropped list, so Escape afterwards
    // keeps it rather than going back to the one at the drop.
    d->reportedSel = CurSel(d);
    Notify(h, CBN_SELCHANGE);
}

// Keys of the combo box (and of its edit); true when taken.
bool Key(HWND h, ComboData* d, UINT vk) {
    bool alt = GetKeyState(VK_MENU) < 0;
    // F4 and Alt with Up or Down toggle the list; with the extended interface a plain Down opens
    // it too. Closing this way accepts the choice. A simple combo box leaves these keys alone.
    if (vk == VK_F4 || (alt && (vk == VK_UP || vk == VK_DOWN)) ||
        (d->extendedUI && vk == VK_DOWN && !d->dropped)) {
        if (Simple(h)) return false;
        if (d->dropped)
            CloseUp(h, d, true);
        else
            Drop(h, d);
        return true;
    }
    // Taken only while dropped; on a closed list Enter and Escape stay free for the edit or the
    // dialog.
    if (d->dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
        CloseUp(h, d, vk == VK_RETURN);
        return true;
    }
    int count = static_cast<int>(ToList(d, LB_GETCOUNT));
    // With no items, Up and Down are still taken so that they do not move the caret in the edit;
    // other keys pass through.
    if (count <= 0) return vk == VK_UP || vk == VK_DOWN;
    int sel = CurSel(d), to;
    // A page is one item less than fits in the dropped list, so one item stays in view: (120 - 24)
    // / 16 - 1 = 5. Both the divisor and the result are kept at 1 or more, so an item height of 0
    // or an error cannot divide by zero.
    int page = std::max(1, static_cast<int>((d->droppedHeight - FieldHeight(d)) /
                                            std::max<LRESULT>(1, ToList(d, LB_GETITEMHEIGHT, 0))) -
                               1);
    switch (vk) {
    case VK_UP:
        to = sel < 0 ? 0 : sel - 1;
        break;
    case VK_DOWN:
        to = sel < 0 ? 0 : sel + 1;
        break;
    case VK_PRIOR:
        to = sel - page;
        break;
    case VK_NEXT:
        to = sel + page;
        break;
    case VK_HOME:
        if (d->edit && !d->dropped) return false; // the edit's own Home
        to = 0;
        break;
    case VK_END:
        if (d->edit && !d->dropped) return false;
        to = count - 1;
        break;
    default:
        return false;
    }
    // Brings steps past either end back into the list: Page Up from item 2 with a page of 5 gives
    // -3, so 0.
    to = std::clamp(to, 0, count - 1);
    // At the end of the list the key is taken, but nothing has changed and the parent is not told.
    if (to == sel) return true;
    ToList(d, LB_SETCURSEL, static_cast<WPARAM>(to));
    UserSelected(h, d);
    return true;
}

// A drop-down list moves to the item a typed character starts.
void TypeChar(HWND h, ComboData* d, char ch) {
    // Skips control characters such as Enter, Tab and Escape. The unsigned cast keeps characters
    // from 0x80 up, which are negative where char is signed.
    if (static_cast<unsigned char>(ch) < ' ') return;
    char key[2] = {ch, 0};
    // The search starts after the current item and wraps round, so typing the same letter again
    // steps through the items that begin with it. When the only match is already selected, nothing
    // is sent.
    LRESULT found = ToList(d, LB_FINDSTRING, static_cast<WPARAM>(CurSel(d)), reinterpret_cast<LPARAM>(key));
    if (found < 0 || found == CurSel(d)) return;
    ToList(d, LB_SETCURSEL, static_cast<WPARAM>(found));
    UserSelected(h, d);
}

// --- painting -------------------------------------------------------------------------------

void Paint(HWND h, ComboData* d, HDC dc) {
    RECT client;
    GetClientRect(h, &client);
    // In a simple combo box the border goes round the field only; the list below is a window of
    // its own.
    RECT frame{0, 0, client.right, Simple(h) ? FieldHeight(d) : client.bottom};
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
    bool enabled = IsWindowEnabled(h) != 0;
    RECT field = FieldRect(h, d);
    if (!Simple(h)) {
        RECT b = ButtonRect(h, d);
        DrawFrameControl(dc, &b, DFC_SCROLL,
                         DFCS_SCROLLCOMBOBOX | (d->buttonDown ? DFCS_PUSHED : 0) |
                             (enabled ? 0 : DFCS_INACTIVE));
    }
    if (d->edit) return; // the edit paints the field
    HBRUSH back = ControlBrush(h, dc, WM_CTLCOLORLISTBOX);
    FillRect(dc, &field, back);
    int sel = CurSel(d);
    // The field looks selected only while closed; once dropped, the list shows the selection.
    bool highlight = d->focused && !d->dropped;
    RECT item = field;
    InflateRect(&item, -1, -1);
    if (OwnerDraw(h)) {
        DRAWITEMSTRUCT dis{ODT_COMBOBOX,
                           static_cast<UINT>(GetDlgCtrlID(h)),
                           static_cast<UINT>(sel),
                           ODA_DRAWENTIRE,
                           ODS_COMBOBOXEDIT,
                           h,
                           dc,
                           item,
                           0};
        // With nothing selected the parent is still asked to draw, with an item number of -1 and
        // item data 0, so that it can paint an empty field.
        if (sel >= 0)
            dis.itemData = static_cast<ULONG_PTR>(ToList(d, LB_GETITEMDATA, static_cast<WPARAM>(sel)));
        if (highlight) dis.itemState |= ODS_SELECTED | ODS_FOCUS;
        if (!enabled) dis.itemState |= ODS_DISABLED;
        SendMessageA(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        // The parent draws the whole item, focus included, so none of the drawing below applies.
        return;
    }
    if (highlight) FillSolid(dc, item, GetSysColor(COLOR_HIGHLIGHT));
    if (sel >= 0) {
        HGDIOBJ old = SelectObject(dc, ControlFont(d->font));
        // Disabled wins over highlighted. Otherwise the text colour is the one the device context
        // holds after ControlBrush.
        COLORREF colour = !enabled    ? GetSysColor(COLOR_GRAYTEXT)
                          : highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                      : GetTextColor(dc);
        RECT text = item;
        text.left += 1;
        DrawControlText(dc, ItemText(d, sel), text,
                        kTextLeft | kTextVCenter | kTextSingleLine | kTextNoPrefix, colour);
        SelectObject(dc, old);
    }
    if (highlight) DrawFocusRect(dc, &item);
}

// --- the edit inside ------------------------------------------------------------------------

WNDPROC g_editProc = nullptr;

// Window procedure put in front of the edit's own. It offers keys to the combo box first and
// follows the focus for both windows; whatever it does not take goes on to g_editProc. Without a
// parent record it only passes messages on.
LRESULT CALLBACK ComboEditProc(HWND e, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND h = GetParent(e);
    ComboData* d = h ? DataOf(h) : nullptr;
    if (!d) return CallWindowProcA(g_editProc, e, msg, wParam, lParam);
    switch (msg) {
    case WM_GETDLGCODE: {
        LRESULT code = CallWindowProcA(g_editProc, e, msg, wParam, lParam);
        // While dropped, the edit asks for every key message, so a dialog does not use Enter or
        // Escape for its own buttons before Key can close the list.
        return d->dropped ? code | DLGC_WANTMESSAGE : code;
    }
    case WM_KEYDOWN:
        if (Key(h, d, static_cast<UINT>(wParam))) return 0;
        break;
    case WM_SYSKEYDOWN:
        // Alt with an arrow arrives as a system key. Only the arrows are offered to Key here, so
        // Alt+F4 goes on to the edit's procedure instead of toggling the list as F4 does.
        if ((wParam == VK_UP || wParam == VK_DOWN) && Key(h, d, static_cast<UINT>(wParam))) return 0;
        break;
    case WM_CHAR:
        if (d->dropped && (wParam == '\r' || wParam == 27)) return 0;
        break;
    case WM_SETFOCUS:
        if (!d->focused) {
            d->focused = true;
            Notify(h, CBN_SETFOCUS);
        }
        break;
    case WM_KILLFOCUS: {
        HWND to = reinterpret_cast<HWND>(wParam);
        // Focus going to the combo box itself or to its list is not a loss. Otherwise the list
        // closes without a choice, the edit handles the message, and only then does the parent get
        // CBN_KILLFOCUS.
        if (to != h && to != d->list) {
            CloseUp(h, d, false);
            d->focused = false;
            LRESULT r = CallWindowProcA(g_editProc, e, msg, wParam, lParam);
            Notify(h, CBN_KILLFOCUS);
            return r;
        }
        break;
    }
    default:
        break;
    }
    return CallWindowProcA(g_editProc, e, msg, wParam, lParam);
}

// --- messages -------------------------------------------------------------------------------

void Create(HWND h, ComboData* d) {
    DWORD style = Style(h);
    Measure(h, d);
    RECT r;
    GetWindowRect(h, &r);
    // The height the window was made with is the dropped height; it must be read before
    // KeepFieldHeight shrinks the window.
    d->droppedHeight = r.bottom - r.top;
    HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(h, GWLP_HINSTANCE));
    // The owner-draw bits have the same values in both sets of styles and are copied as they are;
    // the others differ and are translated one by one.
    DWORD listStyle = LBS_COMBOBOX | LBS_NOTIFY | WS_BORDER | (d->listScrolls ? WS_VSCROLL : 0) |
                      (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) |
                      ((style & CBS_SORT) ? LBS_SORT : 0) | ((style & CBS_HASSTRINGS) ? LBS_HASSTRINGS : 0) |
                      ((style & CBS_NOINTEGRALHEIGHT) ? LBS_NOINTEGRALHEIGHT : 0) |
                      ((style & CBS_DISABLENOSCROLL) ? LBS_DISABLENOSCROLL : 0);
    // A simple combo box has its list as a visible child. Otherwise it is a hidden popup, which
    // can reach beyond the combo box and its parent; a popup has no child id, so none is given.
    // Both get the combo box's handle as creation parameter.
    if (Simple(h))
        d->list = CreateWindowExA(0, "ComboLBox", nullptr, listStyle | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, h,
                                  reinterpret_cast<HMENU>(kListId), inst, h);
    else
        d->list = CreateWindowExA(WS_EX_TOOLWINDOW, "ComboLBox", nullptr, listStyle | WS_POPUP, 0, 0, 0, 0, h,
                                  nullptr, inst, h);
    if (!DropList(h)) {
        DWORD editStyle = WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                          ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0) |
                          ((style & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
        d->edit = CreateWindowExA(0, "Edit", nullptr, editStyle, 0, 0, 0, 0, h,
                                  reinterpret_cast<HMENU>(kEditId), inst, nullptr);
        if (d->edit) {
            WNDPROC old = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(d->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc)));
            // All the edits share one class procedure, so the first one stored serves every combo
            // box.
            if (!g_editProc) g_editProc = old;
        }
    }
    // Comes after both children exist. The layout is still called by itself, since no WM_SIZE
    // follows when the height already fits.
    KeepFieldHeight(h, d, true);
    LayoutChildren(h, d);
}

// Turns WM_COMMAND notifications of the edit and the list into the combo box's own. Messages sent
// while a child is still being created match neither handle, as these are stored only afterwards,
// and are ignored.
LRESULT FromChild(HWND h, ComboData* d, WPARAM wParam, LPARAM lParam) {
    HWND from = reinterpret_cast<HWND>(lParam);
    WORD code = HIWORD(wParam);
    if (from == d->edit) {
        if (d->settingEdit) return 0;
        if (code == EN_CHANGE) {
            // What is typed finds the first item it starts.
            std::string text(static_cast<size_t>(GetWindowTextLengthA(d->edit)) + 1, '\0');
            GetWindowTextA(d->edit, text.data(), static_cast<int>(text.size()));
            text.resize(text.size() - 1);
            // An empty string would match the first item, so empty text clears the selection
            // instead. The search from -1 covers the whole list. reportedSel stays as it is and no
            // CBN_SELCHANGE is sent; the parent gets CBN_EDITCHANGE.
            LRESULT found = text.empty() ? LB_ERR
                                         : ToList(d, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>(text.c_str()));
            ToList(d, LB_SETCURSEL, static_cast<WPARAM>(found));
            if (found >= 0) ToList(d, LB_SETTOPINDEX, static_cast<WPARAM>(found));
            Notify(h, CBN_EDITCHANGE);
        } else if (code == EN_UPDATE) {
            Notify(h, CBN_EDITUPDATE);
        } else if (static_cast<short>(code) == EN_ERRSPACE) {
            Notify(h, static_cast<WORD>(CBN_ERRSPACE));
        }
        return 0;
    }
    if (from != d->list) return 0;
    switch (code) {
    case kLbnComboPick:
        CloseUp(h, d, true);
        break;
    case kLbnComboCancel:
        CloseUp(h, d, false);
        break;
    case LBN_SELCHANGE:
        // In a dropped list this alone is no choice yet; that comes with kLbnComboPick.
        if (Simple(h)) UserSelected(h, d);
        break;
    case LBN_DBLCLK:
        if (Simple(h)) Notify(h, CBN_DBLCLK);
        break;
    // The code is negative, while HIWORD gives an unsigned 16-bit value, so without the cast the
    // case would never match.
    case static_cast<WORD>(LBN_ERRSPACE):
        Notify(h, static_cast<WORD>(CBN_ERRSPACE));
        break;
    case LBN_SETFOCUS:
        // A click in a simple combo box's list leaves the focus with the edit.
        if (d->edit) SetFocus(d->edit);
        break;
    default:
        break;
    }
    return 0;
}

void ButtonPress(HWND h, ComboData* d, POINT p) {
    RECT b = ButtonRect(h, d);
    bool onButton = PtInRect(&b, p) != 0;
    // A press on the combo box while the list is dropped closes it without a choice, wherever it
    // lands.
    if (d->dropped) {
        CloseUp(h, d, false);
        return;
    }
    // A drop-down list opens from anywhere in its field, a drop-down with an edit only from the
    // button.
    if (Simple(h) || (!DropList(h) && !onButton)) return;
    // The focus moves before the drop, so the parent gets CBN_SETFOCUS ahead of CBN_DROPDOWN.
    SetFocus(d->edit ? d->edit : h);
    d->buttonDown = true;
    InvalidateRect(h, &b, FALSE);
    Drop(h, d);
}

// Messages about the items, which the list answers. Those that change what the field shows also
// redraw it. Changes made here send the parent no selection notifications.
LRESULT ListMessage(HWND h, ComboData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case CB_ADDSTRING:
        return ToList(d, LB_ADDSTRING, 0, lParam);
    case CB_INSERTSTRING:
        return ToList(d, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: {
        LRESULT r = ToList(d, LB_DELETESTRING, wParam);
        RedrawField(h, d);
        return r;
    }
    case CB_RESETCONTENT:
        ToList(d, LB_RESETCONTENT);
        // The selection is gone with the items, so this empties the edit as well.
        ShowChoiceInEdit(d);
        d->reportedSel = -1;
        RedrawField(h, d);
        return CB_OKAY;
    case CB_GETCOUNT:
        return ToList(d, LB_GETCOUNT);
    case CB_GETCURSEL:
        return CurSel(d);
    case CB_SETCURSEL: {
        LRESULT r = ToList(d, LB_SETCURSEL, wParam);
        // A selection set by the program counts as reported, so closing the list later neither
        // announces it nor undoes it.
        d->reportedSel = CurSel(d);
        ShowChoiceInEdit(d);
        RedrawField(h, d);
        return r;
    }
    case CB_SELECTSTRING: {
        LRESULT found = ToList(d, LB_FINDSTRING, wParam, lParam);
        if (found < 0) return CB_ERR;
        // Goes through CB_SETCURSEL so that the edit, the field and reportedSel follow; the result
        // is the index found.
        return ListMessage(h, d, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    }
    case CB_GETLBTEXT:
        return ToList(d, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN:
        return ToList(d, LB_GETTEXTLEN, wParam);
    case CB_FINDSTRING:
        return ToList(d, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT:
        return ToList(d, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_GETITEMDATA:
        return ToList(d, LB_GETITEMDATA, wParam);
    case CB_SETITEMDATA:
        return ToList(d, LB_SETITEMDATA, wParam, lParam);
    case CB_DIR:
        return ToList(d, LB_DIR, wParam, lParam);
    case CB_GETTOPINDEX:
        return ToList(d, LB_GETTOPINDEX);
    case CB_SETTOPINDEX:
        return ToList(d, LB_SETTOPINDEX, wParam) == LB_ERR ? CB_ERR : 0;
    case CB_GETHORIZONTALEXTENT:
        return ToList(d, LB_GETHORIZONTALEXTENT);
    case CB_SETHORIZONTALEXTENT:
        ToList(d, LB_SETHORIZONTALEXTENT, wParam);
        return 0;
    case CB_INITSTORAGE:
        return ToList(d, LB_INITSTORAGE, wParam, lParam);
    default:
        return CB_ERR;
    }
}

// Messages about the combo box itself: field height, dropping, dropped size and edit. The rest go
// on to ListMessage, which answers CB_ERR for those it does not know.
LRESULT ComboMessage(HWND h, ComboData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case CB_GETITEMHEIGHT:
        if (static_cast<INT_PTR>(wParam) == -1) return d->fieldItemHeight;
        return ToList(d, LB_GETITEMHEIGHT, wParam);
    case CB_SETITEMHEIGHT:
        if (static_cast<INT_PTR>(wParam) == -1) {
            if (lParam <= 0 || lParam > 255) return CB_ERR;
            d->fieldItemHeight = static_cast<int>(lParam);
            // The change comes from inside, so the dropped height is kept: a field growing from 24
            // to 30 in a combo box of 120 leaves 90 for the list instead of 96.
            KeepFieldHeight(h, d, false);
            LayoutChildren(h, d);
            InvalidateRect(h, nullptr, TRUE);
            return CB_OKAY;
        }
        return ToList(d, LB_SETITEMHEIGHT, wParam, lParam);
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(h, d);
        else
            CloseUp(h, d, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return d->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
        if (!lParam) return CB_ERR;
        *reinterpret_cast<RECT*>(lParam) = DroppedRect(h, d);
        return TRUE;
    case CB_SETEXTENDEDUI:
        d->extendedUI = wParam != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return d->extendedUI ? TRUE : FALSE;
    case CB_LIMITTEXT:
        if (!d->edit) return CB_ERR;
        SendMessageA(d->edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL:
        if (!d->edit) return CB_ERR;
        return SendMessageA(d->edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
        if (!d->edit) return CB_ERR;
        // The start is in the low word and the end in the high word. Both are sign-extended so
        // that 0xFFFF becomes the -1 EM_SETSEL expects: start 0 and end 0xFFFF select all the
        // text.
        SendMessageA(d->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lParam))),
                     static_cast<short>(HIWORD(lParam)));
        return TRUE;
    case CB_GETDROPPEDWIDTH:
        return std::max<int>(d->droppedWidth, DroppedRect(h, d).right - DroppedRect(h, d).left);
    case CB_SETDROPPEDWIDTH:
        d->droppedWidth = static_cast<int>(wParam);
        return ListMessage(h, d, CB_GETDROPPEDWIDTH, 0, 0) == 0 ? CB_ERR : d->droppedWidth;
    case CB_SETLOCALE:
    case CB_GETLOCALE:
        return 0;
    default:
        return ListMessage(h, d, msg, wParam, lParam);
    }
}

// Window text. With an edit it is the edit's text, and an EN_CHANGE that setting it causes is
// handled like typing. Without one it is the selected item's text, empty when nothing is selected.
LRESULT TextMessage(HWND h, ComboData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (d->edit) return SendMessageA(d->edit, msg, wParam, lParam);
    int sel = CurSel(d);
    std::string text = sel >= 0 ? ItemText(d, sel) : std::string();
    switch (msg) {
    case WM_SETTEXT: {
        // A drop-down list shows only its items: the text chooses one.
        LRESULT found = ToList(d, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
        if (found < 0) return CB_ERR;
        ListMessage(h, d, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
        return TRUE;
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(text.size());
    default: {
        // A size of 0 must stop here, as wParam - 1 would wrap to a huge number. The size includes
        // the NUL: a buffer of 4 takes "Gre" from "Green" and the result is 3.
        if (!lParam || !wParam) return 0;
        size_t n = std::min<size_t>(text.size(), wParam - 1);
        std::copy(text.begin(), text.begin() + static_cast<long>(n), reinterpret_cast<char*>(lParam));
        reinterpret_cast<char*>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    }
}

} // namespace

LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    ComboData* d = DataOf(h);
    // No record, nothing to work on. For WM_NCCREATE the 0 also makes the creation of the window
    // fail.
    if (!d) return 0;
    // The whole range of combo box messages ends here and does not reach DefWindowProcA.
    if (msg >= CB_GETEDITSEL && msg <= CB_INITSTORAGE) return ComboMessage(h, d, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: {
        // The scroll bars asked for belong to the list, not to the combo box.
        DWORD style = Style(h);
        d->listScrolls = (style & WS_VSCROLL) != 0;
        SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(style & ~(WS_VSCROLL | WS_HSCROLL)));
        break;
    }
    case WM_CREATE:
        Create(h, d);
        return 0;
    case WM_DESTROY:
        // A popup list is owned, not a child, so it is destroyed here; a simple combo box's list
        // goes with its parent. Clearing the handle makes later ToList calls return CB_ERR.
        if (d->list && !Simple(h)) DestroyWindow(d->list);
        d->list = nullptr;
        break;
    case WM_SIZE:
        KeepFieldHeight(h, d, true);
        LayoutChildren(h, d);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_SETFONT:
        d->font = reinterpret_cast<HFONT>(wParam);
        if (d->edit) SendMessageA(d->edit, WM_SETFONT, wParam, lParam);
        if (d->list) SendMessageA(d->list, WM_SETFONT, wParam, lParam);
        // An owner-drawn field keeps the height its parent chose. The others follow the font, and
        // the window is then fitted to the new field without touching the dropped height.
        if (!OwnerDraw(h)) d->fieldItemHeight = FontHeight(ControlFont(d->font)) + 2;
        KeepFieldHeight(h, d, false);
        LayoutChildren(h, d);
        if (lParam) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(d->font);
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return TextMessage(h, d, msg, wParam, lParam);
    case WM_PAINT:
        return PaintControl(h, [&](HDC dc) { Paint(h, d, dc); });
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(h, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r,
                 ControlBrush(h, reinterpret_cast<HDC>(wParam), WM_CTLCOLORSTATIC));
        return 1;
    }
    case WM_ENABLE:
        if (d->edit) EnableWindow(d->edit, static_cast<BOOL>(wParam));
        // Only a simple combo box's list is on view while closed; the popup list is left alone.
        if (d->list && Simple(h)) EnableWindow(d->list, static_cast<BOOL>(wParam));
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        // The edit takes the focus with all its text selected, and ComboEditProc sends
        // CBN_SETFOCUS, so it is not sent here too.
        if (d->edit) {
            SetFocus(d->edit);
            SendMessageA(d->edit, EM_SETSEL, 0, -1);
            return 0;
        }
        if (!d->focused) {
            d->focused = true;
            Notify(h, CBN_SETFOCUS);
        }
        RedrawField(h, d);
        return 0;
    case WM_KILLFOCUS: {
        HWND to = reinterpret_cast<HWND>(wParam);
        // Focus passed to its own edit or list stays within the combo box: the list is not closed
        // and the parent is not told.
        if (d->edit && to == d->edit) return 0;
        if (to == d->list) return 0;
        CloseUp(h, d, false);
        if (d->focused) {
            d->focused = false;
            Notify(h, CBN_KILLFOCUS);
        }
        RedrawField(h, d);
        return 0;
    }
    case WM_GETDLGCODE:
        // Arrows and characters are needed for Key and TypeChar; while dropped, Enter and Escape
        // are claimed from the dialog as well.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (d->dropped ? DLGC_WANTMESSAGE : 0);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (Key(h, d, static_cast<UINT>(wParam))) return 0;
        break;
    case WM_CHAR:
        if (DropList(h)) TypeChar(h, d, static_cast<char>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Without an edit the combo box takes the focus itself. With one, ButtonPress gives it to
        // the edit.
        if (!d->edit && !d->focused) SetFocus(h);
        ButtonPress(h, d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (d->buttonDown) {
            d->buttonDown = false;
            RECT b = ButtonRect(h, d);
            InvalidateRect(h, &b, FALSE);
        }
        return 0;
    case WM_COMMAND:
        return FromChild(h, d, wParam, lParam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
        // The parent colours the combo box's edit and list.
        return SendMessageA(GetParent(h), msg, wParam, lParam);
    // The list sends these to the combo box as its owner, but the program's window has to answer
    // them. The result goes back as it is, since WM_COMPAREITEM returns the sort order in it.
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
        return SendMessageA(GetParent(h), msg, wParam, lParam);
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

void RegisterComboBoxClass() {
    // CS_DBLCLKS turns the second of two quick presses into WM_LBUTTONDBLCLK, which ComboBoxProc
    // treats like any press, so a fast second click still closes the list or opens it.
    RegisterSystemClass("ComboBox", CS_DBLCLKS | CS_PARENTDC, ComboBoxProc, 0, nullptr, IDC_ARROW);
}

} // namespace standin::user
