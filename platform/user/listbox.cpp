// The LISTBOX class and the combo box's list ("ComboLBox"): items with texts and data, sorted
// insertion, single, multiple and extended selection by mouse and keyboard, prefix search,
// type-ahead, owner-drawn items of fixed and variable height, tab stops, the window scroll bars
// and the horizontal extent, and LB_DIR's folder listings.
#include "controls.h"

#include "win32/kernel.h"
#include "win32/standin.h"

#include <algorithm>
#include <cstring>

namespace standin::user {

namespace {

// Identifies the timer that repeats Drag while the button is held with the mouse above or below
// the client area. Setting it again under the same id restarts it instead of adding a second
// timer.
constexpr UINT_PTR kAutoScrollTimer = 0xFFFD;
constexpr int kTextMargin = 2;
// The longest pause between two typed characters that still extends the search prefix. At exactly
// this many milliseconds a new prefix begins.
constexpr DWORD kTypeAheadMs = 1000;

// The style decides which field carries the content. A list with strings gets its text at
// insertion and its data stays 0 until LB_SETITEMDATA. A list without strings keeps the caller's
// value in data and leaves the text empty.
struct LbItem {
    std::string text;
    ULONG_PTR data = 0;
    // Used by the multiple and extended kinds. A single-selection list leaves it alone and keeps
    // its selection in ListBoxData::current.
    bool selected = false;
    int height = 0; // variable-height owner-drawn lists
};

// The state of one list window. The caret, anchor and current fields are item indexes, so whatever
// adds or removes items must shift them too, as Insert and Delete do. In anchor and current -1
// means none, while the caret rests at 0 in an empty list.
struct ListBoxData : ControlData {
    std::vector<LbItem> items;
    // Index of the first item shown. It has to stay between 0 and MaxTop, which depends on the
    // item count, the heights and the window size, so it is clamped again when an item is deleted
    // or the window is resized.
    int top = 0;
    int caret = 0;
    int anchor = -1;
    int current = -1; // the selection of a single-selection list
    int itemHeight = 0;
    int extent = 0, hpos = 0; // horizontal extent and scroll, pixels
    std::vector<int> tabs;    // pixels
    HFONT font = nullptr;
    bool focused = false;
    // While false, Invalidate, InvalidateItem and UpdateScrollBars do nothing. WM_SETREDRAW makes
    // up for it with one full refresh when it turns this back on.
    bool redraw = true;
    HWND combo = nullptr; // the combo box whose list this is
    // Set around the SetWindowPos call in FitIntegralHeight, because the WM_SIZE it causes leads
    // back into that function.
    bool sizing = false;
    bool scrolling = false; // a dropped list tracks its scroll bar
    // The bars the list was made with: they come and go with what there is to scroll.
    bool vbar = false, hbar = false;
    // Mouse tracking.
    bool tracking = false;
    // Set as soon as a step of the press or drag alters a selection, and turned into a single
    // LBN_SELCHANGE when tracking ends.
    bool changedByPress = false;
    bool additive = false;           // Ctrl held at the press (extended selection)
    bool anchorState = true;         // the state the drag gives to the range from the anchor
    // One entry per item. Drag works out the selection afresh from this at each move, so items the
    // range has left get their earlier state back.
    std::vector<char> pressBaseline; // selection at the press, for extended drags
    std::string typed;
    DWORD typedAt = 0;
};

ListBoxData* DataOf(HWND h) {
    return ControlRecord<ListBoxData>(h);
}

DWORD Style(HWND h) {
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}
// Extended selection counts as multiple here, so code that treats the two kinds differently must
// test Extended as well.
bool Multiple(DWORD s) {
    return (s & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}
bool Extended(DWORD s) {
    return (s & LBS_EXTENDEDSEL) != 0;
}
bool OwnerDraw(DWORD s) {
    return (s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}
// A list that draws its own items has strings whatever LBS_HASSTRINGS says. The flag matters for
// owner-drawn lists alone.
bool HasStrings(DWORD s) {
    return !OwnerDraw(s) || (s & LBS_HASSTRINGS);
}
bool Variable(DWORD s) {
    return (s & LBS_OWNERDRAWVARIABLE) != 0;
}
// The signed test catches a -1 passed as WPARAM, and the second test catches indexes at or past
// the count. In an empty list even 0 is invalid, which is why some messages allow 0 separately.
bool Valid(const ListBoxData* d, WPARAM i) {
    return static_cast<INT_PTR>(i) >= 0 && static_cast<size_t>(i) < d->items.size();
}
int Count(const ListBoxData* d) {
    return static_cast<int>(d->items.size());
}

// Tells who receives the measure, draw, compare and delete messages and under which identity. For
// a combo box's list that is the combo box's parent, and the messages name the combo box rather
// than the list inside it.
ItemOwner OwnerOf(HWND h, const ListBoxData* d) {
    ItemOwner o;
    if (d->combo) {
        o.parent = GetParent(d->combo);
        o.ctlType = ODT_COMBOBOX;
        o.ctlId = static_cast<UINT>(GetDlgCtrlID(d->combo));
        o.ctl = d->combo;
    } else {
        o.parent = GetParent(h);
        o.ctlId = static_cast<UINT>(GetDlgCtrlID(h));
        o.ctl = h;
    }
    return o;
}

// LBN_SETFOCUS, LBN_KILLFOCUS and LBN_ERRSPACE always go out; the others need LBS_NOTIFY, except
// to a combo box, which hears everything.
void Notify(HWND h, const ListBoxData* d, WORD code) {
    // The combo box gets the code straight from its list, whatever the list's styles, and can
    // decide for itself what to pass on.
    if (d->combo) {
        SendMessageA(d->combo, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
        return;
    }
    // LBN_ERRSPACE is a negative number, so the unsigned code must be read as a signed 16-bit
    // value before the comparison can match.
    bool always = code == LBN_SETFOCUS || code == LBN_KILLFOCUS || static_cast<short>(code) == LBN_ERRSPACE;
    if (always || (Style(h) & LBS_NOTIFY)) NotifyParent(h, code);
}

// --- geometry ---------------------------------------------------------------------------------

int HeightOf(const ListBoxData* d, DWORD style, int i) {
    // An index outside the list falls through to the common height. ItemRect relies on this when
    // it is asked about item 0 of an empty list.
    if (Variable(style) && i >= 0 && i < Count(d) && d->items[static_cast<size_t>(i)].height > 0)
        return d->items[static_cast<size_t>(i)].height;
    return d->itemHeight;
}

int ClientHeight(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    return r.bottom - r.top;
}

// Items that fit wholly from `top` (at least one).
int RowsFrom(HWND h, const ListBoxData* d, int top) {
    DWORD style = Style(h);
    int height = ClientHeight(h);
    // A partly visible row does not count: a client height of 100 with rows of 16 gives 6. The
    // inner max prevents a division by zero while no height is known, and the outer one keeps
    // paging and scrolling from working with 0 rows.
    if (!Variable(style)) return std::max(1, height / std::max(1, d->itemHeight));
    int rows = 0, used = 0;
    for (int i = top; i < Count(d); ++i) {
        // With heights 30, 40 and 50 in a client height of 100 the sum runs 30, 70, 120, so the
        // third item breaks the loop and the result is 2.
        used += HeightOf(d, style, i);
        if (used > height) break;
        ++rows;
    }
    return std::max(1, rows);
}

// The largest top index that still fills the list.
int MaxTop(HWND h, const ListBoxData* d) {
    DWORD style = Style(h);
    // With 20 items and 6 whole rows the last useful top is 14. A list that fits entirely gives 0.
    if (!Variable(style)) return std::max(0, Count(d) - RowsFrom(h, d, 0));
    int height = ClientHeight(h), used = 0, top = Count(d);
    // Adds heights backwards from the last item while they fit. With heights 20, 60, 50, 30 and a
    // client height of 100 the sums are 30 and 80, the next would be 140, and so the top is item
    // 2.
    while (top > 0 && used + HeightOf(d, style, top - 1) <= height) {
        used += HeightOf(d, style, top - 1);
        --top;
    }
    // If even the last item is taller than the window, the loop never steps and top is still the
    // count. The limit brings it back to the last item, or to 0 in an empty list.
    return std::min(top, std::max(0, Count(d) - 1));
}

// Gives the rectangle in client coordinates, also for items out of view. Positions are summed from
// the top item, so with top 3 and rows of 16, item 1 starts at y = -32.
RECT ItemRect(HWND h, const ListBoxData* d, int i) {
    RECT client;
    GetClientRect(h, &client);
    DWORD style = Style(h);
    int y = 0;
    if (i >= d->top)
        for (int k = d->top; k < i; ++k)
            y += HeightOf(d, style, k);
    else
        for (int k = i; k < d->top; ++k)
            y -= HeightOf(d, style, k);
    // The row is as wide as the client area or the horizontal extent, whichever is more, and
    // slides left by hpos. A client width of 200, an extent of 500 and hpos 120 give -120 to 380.
    int right = std::max<int>(client.right, d->extent);
    return RECT{-d->hpos, y, right - d->hpos, y + HeightOf(d, style, i)};
}

// The item at a client point, and whether the point is outside the client area.
int ItemAt(HWND h, const ListBoxData* d, POINT p, bool* outside) {
    RECT client;
    GetClientRect(h, &client);
    // Callers that don't need this answer pass null.
    if (outside) *outside = !PtInRect(&client, p);
    if (d->items.empty()) return 0;
    DWORD style = Style(h);
    // A point above the window means the item just before the top one, so a drag that leaves
    // upwards scrolls back one item at a time.
    if (p.y < 0) return std::max(0, d->top - 1);
    int y = 0;
    for (int i = d->top; i < Count(d); ++i) {
        y += HeightOf(d, style, i);
        if (p.y < y) return i;
    }
    // Below the last item the answer is still the last item. LB_ITEMFROMPOINT tests the item's
    // rectangle as well to tell the two cases apart.
    return Count(d) - 1;
}

void UpdateScrollBars(HWND h, ListBoxData* d) {
    DWORD style = Style(h);
    // Nothing is lost by leaving here, since WM_SETREDRAW calls this again when drawing resumes.
    if (!d->redraw) return;
    UINT keep = (style & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0;
    if (d->vbar) {
        int rows = RowsFrom(h, d, d->top);
        // Windows lets the thumb go no further than nMax - nPage + 1. With 20 items and 6 rows
        // that is 19 - 6 + 1 = 14, the same limit that MaxTop gives.
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE | SIF_POS | keep,
                      0,
                      std::max(0, Count(d) - 1),
                      static_cast<UINT>(rows),
                      d->top,
                      0};
        // With varying heights the number of rows at the current top may differ from the number at
        // the end. This nMax makes the thumb's limit come out as MaxTop whatever the page size is.
        if (Variable(style)) si.nMax = MaxTop(h, d) + rows - 1;
        SetScrollInfo(h, SB_VERT, &si, TRUE);
    }
    if (d->hbar) {
        RECT client;
        GetClientRect(h, &client);
        // This bar counts pixels. An extent of 500 in a client width of 200 gives nMax 499 and a
        // last position of 300, which is also the limit that Scroll clamps to.
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE | SIF_POS | keep,
                      0,
                      std::max(0, d->extent - 1),
                      static_cast<UINT>(client.right),
                      d->hpos,
                      0};
        SetScrollInfo(h, SB_HORZ, &si, TRUE);
    }
}

void Invalidate(HWND h, const ListBoxData* d) {
    if (d->redraw) InvalidateRect(h, nullptr, TRUE);
}

// The range test lets callers pass -1 for "no item", as SetCurrent does when nothing was selected
// before.
void InvalidateItem(HWND h, const ListBoxData* d, int i) {
    if (!d->redraw || i < 0 || i >= Count(d)) return;
    RECT r = ItemRect(h, d, i);
    InvalidateRect(h, &r, TRUE);
}

void SetTop(HWND h, ListBoxData* d, int top) {
    // Callers may pass any number, such as a top of -3 after a page up or the item count for the
    // very end. The clamp here is what keeps the field in range.
    top = std::clamp(top, 0, MaxTop(h, d));
    // Leaving early when nothing moves avoids a repaint for each scroll request made at either end
    // of the list.
    if (top == d->top) return;
    d->top = top;
    Invalidate(h, d);
    UpdateScrollBars(h, d);
}

void EnsureVisible(HWND h, ListBoxData* d, int i) {
    if (i < 0 || i >= Count(d)) return;
    if (i < d->top) {
        SetTop(h, d, i);
        return;
    }
    // Scroll down until i is the last whole row.
    int top = d->top;
    // The row count is taken anew at each step because it can change with the top item. With 6
    // equal rows, top 0 and item 8, the loop passes 0, 1 and 2 and stops at 3, where items 3 to 8
    // are shown.
    while (top < i && i >= top + RowsFrom(h, d, top))
        ++top;
    SetTop(h, d, top);
}

void MeasureFixed(HWND h, ListBoxData* d) {
    DWORD style = Style(h);
    // The font height is set first because it is both the suggestion sent to the owner and the
    // result when the list is not owner-drawn.
    d->itemHeight = FontHeight(ControlFont(d->font));
    if (!(style & LBS_OWNERDRAWFIXED) && !Variable(style)) return;
    ItemOwner o = OwnerOf(h, d);
    MEASUREITEMSTRUCT mis{o.ctlType, o.ctlId, 0, 0, static_cast<UINT>(d->itemHeight), 0};
    // This goes out during WM_CREATE, so the parent must be ready to answer before it has received
    // the list's handle from the creation call. In a variable-height list the answer becomes the
    // default for items that get no height of their own.
    SendMessageA(o.parent, WM_MEASUREITEM, o.ctlId, reinterpret_cast<LPARAM>(&mis));
    // An answer of 0 keeps the font height.
    if (mis.itemHeight > 0) d->itemHeight = static_cast<int>(mis.itemHeight);
}

// Without LBS_NOINTEGRALHEIGHT the list shrinks to show whole items only.
void FitIntegralHeight(HWND h, ListBoxData* d) {
    DWORD style = Style(h);
    // Rows of varying height have no common multiple to fit to. The sizing test stops the second
    // entry through WM_SIZE.
    if ((style & LBS_NOINTEGRALHEIGHT) || Variable(style) || d->sizing || d->itemHeight <= 0) return;
    int height = ClientHeight(h);
    // A client height of 100 with rows of 16 leaves 4 pixels over, and the window shrinks so that
    // the client height is 96.
    int extra = height % d->itemHeight;
    // A list lower than one row keeps its size, as trimming it would leave a client height of 0.
    if (extra == 0 || height < d->itemHeight) return;
    RECT r;
    GetWindowRect(h, &r);
    d->sizing = true;
    // The surplus was measured in the client area but is taken off the whole window's height, so
    // the borders and any scroll bar keep their size.
    SetWindowPos(h, nullptr, 0, 0, r.right - r.left, r.bottom - r.top - extra,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    d->sizing = false;
}

// --- items --------------------------------------------------------------------------------

int CompareItems(HWND h, const ListBoxData* d, const LbItem& a, int indexB) {
    const LbItem& b = d->items[static_cast<size_t>(indexB)];
    // Strings are compared by the user's locale and without regard to case. Without strings only
    // the owner knows the order, so it is asked below.
    if (HasStrings(Style(h))) return lstrcmpiA(a.text.c_str(), b.text.c_str());
    ItemOwner o = OwnerOf(h, d);
    // The first item is not in the list yet, so its index is given as -1 and the owner has to go
    // by its data. A negative answer places it before item indexB.
    COMPAREITEMSTRUCT cis{o.ctlType, o.ctlId, o.ctl, static_cast<UINT>(-1), a.data, static_cast<UINT>(indexB),
                          b.data,    0};
    return static_cast<int>(SendMessageA(o.parent, WM_COMPAREITEM, o.ctlId, reinterpret_cast<LPARAM>(&cis)));
}

LbItem MakeItem(HWND h, LPARAM lParam) {
    LbItem it;
    // The text is copied, so the sender may free its buffer afterwards. A null pointer becomes an
    // empty text.
    if (HasStrings(Style(h)))
        it.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    else
        it.data = static_cast<ULONG_PTR>(lParam);
    return it;
}

// Puts the item at an index that the caller has already checked to lie between 0 and the count,
// both included. Sorting is Add's business and is not considered here.
LRESULT Insert(HWND h, ListBoxData* d, int at, LbItem it) {
    // This is tested before anything is changed, so a refused item leaves the list as it was. The
    // owner hears of it through the notification and the sender through the return value.
    if (!AllocationAllowed(sizeof(LbItem) + it.text.size())) {
        Notify(h, d, static_cast<WORD>(LBN_ERRSPACE));
        return LB_ERRSPACE;
    }
    DWORD style = Style(h);
    d->items.insert(d->items.begin() + at, std::move(it));
    if (Variable(style)) {
        // In a variable-height list each item is measured once, on insertion. The owner gets the
        // index and the data to go by, and an answer of 0 falls back to the common height.
        ItemOwner o = OwnerOf(h, d);
        LbItem& added = d->items[static_cast<size_t>(at)];
        MEASUREITEMSTRUCT mis{o.ctlType, o.ctlId, static_cast<UINT>(at), 0, static_cast<UINT>(d->itemHeight),
                              added.data};
        SendMessageA(o.parent, WM_MEASUREITEM, o.ctlId, reinterpret_cast<LPARAM>(&mis));
        added.height = mis.itemHeight > 0 ? static_cast<int>(mis.itemHeight) : d->itemHeight;
    }
    // Indexes at or after the new item move up by one so that they stay on the same items: with
    // item 4 selected, an insertion at 4 makes it 5. A value of -1 is below any position and stays
    // -1.
    if (d->current >= at) ++d->current;
    if (d->anchor >= at) ++d->anchor;
    // The count already includes the new item, so the first item of an empty list leaves the caret
    // on 0, where it belongs.
    if (d->caret >= at && Count(d) > 1) ++d->caret;
    Invalidate(h, d);
    UpdateScrollBars(h, d);
    return at;
}

LRESULT Add(HWND h, ListBoxData* d, LPARAM lParam) {
    LbItem it = MakeItem(h, lParam);
    int at = Count(d);
    if (Style(h) & LBS_SORT) {
        // After equal items, so items keep the order they came in.
        int lo = 0, hi = Count(d);
        // Items before lo sort before or equal to the new one, and those from hi on sort after it.
        // Adding "b" to a, b, b, d tries index 2 (equal, lo becomes 3), then 3 (smaller, hi
        // becomes 3) and inserts at 3. The search depends on the list being in order, which
        // LB_INSERTSTRING does not enforce.
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (CompareItems(h, d, it, mid) < 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        at = lo;
    }
    return Insert(h, d, at, std::move(it));
}

void SendDeleteItem(HWND h, const ListBoxData* d, int i) {
    const LbItem& it = d->items[static_cast<size_t>(i)];
    // The owner of an owner-drawn list hears about each item. For a plain text list the message
    // goes out when the item carries data, which the owner may have to free.
    if (!OwnerDraw(Style(h)) && !it.data) return;
    ItemOwner o = OwnerOf(h, d);
    if (!o.parent) return;
    DELETEITEMSTRUCT dis{o.ctlType, o.ctlId, static_cast<UINT>(i), o.ctl, it.data};
    SendMessageA(o.parent, WM_DELETEITEM, o.ctlId, reinterpret_cast<LPARAM>(&dis));
}

LRESULT Delete(HWND h, ListBoxData* d, WPARAM index) {
    if (!Valid(d, index)) return LB_ERR;
    int i = static_cast<int>(index);
    // The message must go out before the erase, because it carries the index and data of an item
    // that still exists.
    SendDeleteItem(h, d, i);
    d->items.erase(d->items.begin() + i);
    // Keeps an index on its item after the removal. When item 3 goes, 5 becomes 4, 1 stays 1, and
    // 3 itself becomes -1, so deleting the selected item leaves no selection.
    auto shift = [i](int& v) {
        if (v > i)
            --v;
        else if (v == i)
            v = -1;
    };
    shift(d->current);
    shift(d->anchor);
    // The caret does not become -1. If its own item goes, it stays at that index and so lands on
    // the following item. If that was the last one it steps back: caret 4 of 5 items becomes 3.
    if (d->caret > i || d->caret >= Count(d)) d->caret = std::max(0, d->caret - 1);
    // With fewer items the largest useful top may have dropped, and the old one would leave blank
    // space below the last item.
    d->top = std::clamp(d->top, 0, MaxTop(h, d));
    Invalidate(h, d);
    UpdateScrollBars(h, d);
    return Count(d);
}

void Reset(HWND h, ListBoxData* d) {
    // Runs while the items are still in place, since each message reads its item's data.
    for (int i = 0; i < Count(d); ++i)
        SendDeleteItem(h, d, i);
    d->items.clear();
    // All positions go back to their starting values. The item height, tab stops and horizontal
    // extent are settings of the list and survive.
    d->top = d->caret = 0;
    d->current = d->anchor = -1;
    d->hpos = 0;
    Invalidate(h, d);
    UpdateScrollBars(h, d);
}

// Case-insensitive prefix (or whole-text) search that starts after `start` and wraps around to
// it; -1 searches from the first item.
LRESULT Find(HWND h, const ListBoxData* d, WPARAM startParam, LPARAM lParam, bool exact) {
    int n = Count(d);
    if (n == 0) return LB_ERR;
    // Going through INT_PTR keeps a -1 in the parameter as -1.
    int start = static_cast<int>(static_cast<INT_PTR>(startParam));
    // An index outside the list is treated like -1 and the search begins at the first item.
    if (start < -1 || start >= n) start = -1;
    bool strings = HasStrings(Style(h));
    std::string key = strings && lParam ? reinterpret_cast<const char*>(lParam) : "";
    // Visits every item once, with the starting one last. With 5 items and start 3 the order is 4,
    // 0, 1, 2, 3, and with start -1 it is 0 to 4.
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        const LbItem& it = d->items[static_cast<size_t>(i)];
        if (!strings) {
            // Without strings, lParam is itself the value to look for. It is compared whole, so
            // the exact flag makes no difference.
            if (it.data == static_cast<ULONG_PTR>(lParam)) return i;
            continue;
        }
        if (exact) {
            if (lstrcmpiA(it.text.c_str(), key.c_str()) == 0) return i;
            continue;
        }
        // A text shorter than the key cannot begin with it, and skipping it keeps the length
        // passed below within the text.
        if (it.text.size() < key.size()) continue;
        if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, it.text.c_str(),
                           static_cast<int>(key.size()), key.c_str(),
                           static_cast<int>(key.size())) == CSTR_EQUAL)
            return i;
    }
    return LB_ERR;
}

// --- selection ------------------------------------------------------------------------------

bool IsSelected(const ListBoxData* d, DWORD style, int i) {
    if (i < 0 || i >= Count(d)) return false;
    // The two kinds keep their selection in different places, so painting and LB_GETSEL ask here
    // instead of reading either field.
    return Multiple(style) ? d->items[static_cast<size_t>(i)].selected : d->current == i;
}

// Moves the caret without selecting or scrolling, both of which are left to the caller. The focus
// rectangle is drawn only while the list has the focus, so without it there is nothing to repaint.
void SetCaret(HWND h, ListBoxData* d, int i) {
    if (i == d->caret) return;
    if (d->focused) InvalidateItem(h, d, d->caret);
    d->caret = i;
    if (d->focused) InvalidateItem(h, d, d->caret);
}

// Requires a valid index. The result tells whether the state really changed, and callers that act
// for the user collect it to decide on LBN_SELCHANGE. Nothing is sent from here.
bool SelectOne(HWND h, ListBoxData* d, int i, bool on) {
    LbItem& it = d->items[static_cast<size_t>(i)];
    if (it.selected == on) return false;
    it.selected = on;
    InvalidateItem(h, d, i);
    return true;
}

// Selects exactly [first, last] (either order) of a multiple-selection list.
bool SelectOnlyRange(HWND h, ListBoxData* d, int first, int last) {
    if (first > last) std::swap(first, last);
    bool changed = false;
    // The loop runs over the whole list, because items outside the range must be deselected.
    for (int i = 0; i < Count(d); ++i)
        changed |= SelectOne(h, d, i, i >= first && i <= last);
    return changed;
}

// An index of -1 clears the selection. Both the old and the new row need repainting, hence one
// call on each side of the assignment.
bool SetCurrent(HWND h, ListBoxData* d, int i) {
    if (d->current == i) return false;
    InvalidateItem(h, d, d->current);
    d->current = i;
    InvalidateItem(h, d, d->current);
    return true;
}

// The keyboard or mouse moved the caret to `i`: select as the list's kind does.
bool UserMoveTo(HWND h, ListBoxData* d, int i, bool shift, bool ctrl) {
    DWORD style = Style(h);
    if (d->items.empty()) return false;
    // Callers may pass a target beyond either end, such as the caret minus a page, and land on the
    // first or last item.
    i = std::clamp(i, 0, Count(d) - 1);
    bool changed = false;
    if (style & LBS_NOSEL) {
        SetCaret(h, d, i);
    } else if (!Multiple(style)) {
        changed = SetCurrent(h, d, i);
        SetCaret(h, d, i);
        d->anchor = i;
    } else if (!Extended(style)) {
        // In a multiple-selection list, moving leaves the selection as it is. The space bar or a
        // click toggles items.
        SetCaret(h, d, i);
    } else if (shift) {
        // Without an anchor the range begins and ends at the target. With anchor 2 and target 5,
        // Shift alone selects exactly 2 to 5, while Shift with Ctrl adds them to what is already
        // selected.
        int anchor = d->anchor >= 0 ? d->anchor : i;
        if (ctrl) {
            int lo = std::min(anchor, i), hi = std::max(anchor, i);
            for (int k = lo; k <= hi; ++k)
                changed |= SelectOne(h, d, k, true);
        } else {
            changed = SelectOnlyRange(h, d, anchor, i);
        }
        // The anchor stays put while the caret moves, so the next Shift step stretches or shrinks
        // the same range.
        d->anchor = anchor;
        SetCaret(h, d, i);
    } else if (ctrl) {
        // Ctrl alone walks the caret through the list without touching the selection, so that the
        // space bar can then toggle a distant item.
        SetCaret(h, d, i);
    } else {
        changed = SelectOnlyRange(h, d, i, i);
        d->anchor = i;
        SetCaret(h, d, i);
    }
    EnsureVisible(h, d, i);
    return changed;
}

// --- painting -------------------------------------------------------------------------------

void DrawOwnerItem(HWND h, const ListBoxData* d, HDC dc, int i, UINT action) {
    DWORD style = Style(h);
    ItemOwner o = OwnerOf(h, d);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = o.ctlType;
    dis.CtlID = o.ctlId;
    dis.itemAction = action;
    dis.hwndItem = d->combo ? d->combo : h;
    dis.hDC = dc;
    // A negative index stands for an empty list that has the focus. The owner gets item -1 and a
    // rectangle one row high in which to show the focus.
    if (i < 0) {
        dis.itemID = static_cast<UINT>(-1);
        RECT client;
        GetClientRect(h, &client);
        dis.rcItem = RECT{0, 0, client.right, d->itemHeight};
        dis.itemState = d->focused ? ODS_FOCUS : 0;
    } else {
        dis.itemID = static_cast<UINT>(i);
        dis.rcItem = ItemRect(h, d, i);
        dis.itemData = d->items[static_cast<size_t>(i)].data;
        if (IsSelected(d, style, i)) dis.itemState |= ODS_SELECTED;
        if (d->focused && i == d->caret) dis.itemState |= ODS_FOCUS;
    }
    if (!IsWindowEnabled(h)) dis.itemState |= ODS_DISABLED;
    SendMessageA(o.parent, WM_DRAWITEM, o.ctlId, reinterpret_cast<LPARAM>(&dis));
}

void DrawTextItem(HWND h, const ListBoxData* d, HDC dc, int i) {
    DWORD style = Style(h);
    const LbItem& it = d->items[static_cast<size_t>(i)];
    RECT r = ItemRect(h, d, i);
    bool selected = IsSelected(d, style, i);
    bool enabled = IsWindowEnabled(h) != 0;
    // Disabled text is gray even when selected. An unselected row takes the colour already set in
    // the device context, which a WM_CTLCOLORLISTBOX handler can choose.
    COLORREF text = !enabled   ? GetSysColor(COLOR_GRAYTEXT)
                    : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                               : GetTextColor(dc);
    if (selected) FillSolid(dc, r, GetSysColor(COLOR_HIGHLIGHT));
    COLORREF oldColor = SetTextColor(dc, text);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // Centres the text vertically: a row 20 high with a font 16 high starts the text 2 pixels
    // down.
    int y = r.top + (r.bottom - r.top - tm.tmHeight) / 2;
    if (style & LBS_USETABSTOPS) {
        std::vector<int> tabs = d->tabs;
        // Without stops set by LB_SETTABSTOPS there is one every eight average character widths.
        // The minimum of 1 pixel keeps the interval from being 0.
        if (tabs.empty()) tabs.push_back(std::max(1, FontBaseUnits(ControlFont(d->font)).cx * 8));
        TabbedTextOutA(dc, r.left + kTextMargin, y, it.text.c_str(), static_cast<int>(it.text.size()),
                       static_cast<int>(tabs.size()), tabs.data(), r.left + kTextMargin);
    } else {
        TextOutA(dc, r.left + kTextMargin, y, it.text.c_str(), static_cast<int>(it.text.size()));
    }
    // The same device context serves all rows of one paint. If the highlight colour stayed in it,
    // the next unselected row would pick it up as its normal text colour.
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColor);
    if (d->focused && i == d->caret) DrawFocusRect(dc, &r);
}

void Paint(HWND h, ListBoxData* d, HDC dc) {
    DWORD style = Style(h);
    RECT client;
    GetClientRect(h, &client);
    // The background is requested in the name of the combo box, so its parent sees that window and
    // not the list inside it.
    HWND colourWnd = d->combo ? d->combo : h;
    HBRUSH back = ControlBrush(colourWnd, dc, WM_CTLCOLORLISTBOX);
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(d->font));
    int y = 0;
    int i = d->top;
    // Stops at the first row that begins at or below the bottom edge, so a partly visible last row
    // is still painted.
    for (; i < Count(d) && y < client.bottom; ++i) {
        RECT r = ItemRect(h, d, i);
        // The background covers the client width, whereas the item's own rectangle is shifted by
        // the horizontal scroll position.
        RECT row{client.left, r.top, client.right, r.bottom};
        FillRect(dc, &row, back);
        if (OwnerDraw(style))
            DrawOwnerItem(h, d, dc, i, ODA_DRAWENTIRE);
        else
            DrawTextItem(h, d, dc, i);
        y = r.bottom;
    }
    // WM_ERASEBKGND reports the background as done without drawing, so the area below the last row
    // must be filled here.
    RECT rest{client.left, y, client.right, client.bottom};
    FillRect(dc, &rest, back);
    if (d->items.empty() && d->focused) {
        if (OwnerDraw(style)) {
            DrawOwnerItem(h, d, dc, -1, ODA_FOCUS);
        } else {
            RECT f{0, 0, client.right, d->itemHeight};
            DrawFocusRect(dc, &f);
        }
    }
    SelectObject(dc, oldFont);
}

// --- mouse ----------------------------------------------------------------------------------

void Press(HWND h, ListBoxData* d, POINT p, WPARAM keys) {
    DWORD style = Style(h);
    // The list of a combo box leaves the focus where it is.
    if (!d->combo) SetFocus(h);
    // With the mouse captured, moves and the release still arrive when the pointer is outside the
    // window.
    SetCapture(h);
    // Set before the test for an empty list, so that Release also gives the capture back when
    // there was nothing to press on.
    d->tracking = true;
    d->changedByPress = false;
    if (d->items.empty()) return;
    int i = ItemAt(h, d, p, nullptr);
    bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
    d->additive = ctrl;
    if (Extended(style)) {
        // Without Ctrl the baseline is all unselected, so items outside the dragged range lose
        // their selection. With Ctrl they keep what they had.
        d->pressBaseline.assign(d->items.size(), 0);
        if (ctrl)
            for (size_t k = 0; k < d->items.size(); ++k)
                d->pressBaseline[k] = d->items[k].selected;
        if (ctrl && !shift) {
            // Ctrl toggles the pressed item and the drag then spreads its new state. If item 4 was
            // selected, the press deselects it and dragging on to 7 deselects 4 to 7.
            d->anchorState = !d->items[static_cast<size_t>(i)].selected;
            d->changedByPress = SelectOne(h, d, i, d->anchorState);
            d->anchor = i;
            SetCaret(h, d, i);
        } else {
            // A press with Shift keeps an existing anchor and reaches from there. Any other press
            // that comes here starts at the pressed item.
            if (!shift || d->anchor < 0) d->anchor = i;
            // With Shift and Ctrl together the range takes over the state of the anchor item,
            // whether selected or not.
            d->anchorState = ctrl ? d->items[static_cast<size_t>(d->anchor)].selected : true;
            int lo = std::min(d->anchor, i), hi = std::max(d->anchor, i);
            for (int k = 0; k < Count(d); ++k) {
                bool on = k >= lo && k <= hi ? d->anchorState : d->pressBaseline[static_cast<size_t>(k)] != 0;
                d->changedByPress |= SelectOne(h, d, k, on);
            }
            SetCaret(h, d, i);
        }
    } else if (Multiple(style)) {
        // The plain multiple kind toggles one item at a time and needs no baseline, as Drag
        // ignores this kind.
        d->changedByPress = SelectOne(h, d, i, !d->items[static_cast<size_t>(i)].selected);
        d->anchor = i;
        SetCaret(h, d, i);
    } else if (!(style & LBS_NOSEL)) {
        d->changedByPress = SetCurrent(h, d, i);
        d->anchor = i;
        SetCaret(h, d, i);
    }
    EnsureVisible(h, d, i);
}

void Drag(HWND h, ListBoxData* d, POINT p) {
    DWORD style = Style(h);
    if (d->items.empty() || (Multiple(style) && !Extended(style)) || (style & LBS_NOSEL)) return;
    RECT client;
    GetClientRect(h, &client);
    int i = ItemAt(h, d, p, nullptr);
    if (p.y < 0)
        i = std::max(0, d->top - 1);
    else if (p.y >= client.bottom)
        i = std::min(Count(d) - 1, d->top + RowsFrom(h, d, d->top));
    if (Extended(style)) {
        int anchor = d->anchor >= 0 ? d->anchor : i;
        int lo = std::min(anchor, i), hi = std::max(anchor, i);
        // Every item is set again from the anchor and the baseline. After a drag from 2 to 6 and
        // back to 4, items 5 and 6 return to their state at the press.
        for (int k = 0; k < Count(d); ++k) {
            bool on = k >= lo && k <= hi ? d->anchorState : d->pressBaseline[static_cast<size_t>(k)] != 0;
            d->changedByPress |= SelectOne(h, d, k, on);
        }
        SetCaret(h, d, i);
    } else {
        d->changedByPress |= SetCurrent(h, d, i);
        SetCaret(h, d, i);
    }
    EnsureVisible(h, d, i);
}

void Release(HWND h, ListBoxData* d) {
    if (!d->tracking) return;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED. The handler would otherwise
    // take this for a lost capture and report the change itself.
    d->tracking = false;
    KillTimer(h, kAutoScrollTimer);
    if (GetCapture() == h) ReleaseCapture();
    // The flag is copied and cleared before the owner is told, and the notification comes last,
    // when the tracking state is already settled.
    bool changed = d->changedByPress;
    d->changedByPress = false;
    if (changed) Notify(h, d, LBN_SELCHANGE);
}

void Mouse(HWND h, ListBoxData* d, UINT msg, WPARAM keys, POINT p) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        Press(h, d, p, keys);
        return;
    case WM_LBUTTONDBLCLK:
        // The second press goes through the selection again, since Windows sends this message in
        // place of a second WM_LBUTTONDOWN.
        Press(h, d, p, keys);
        Notify(h, d, LBN_DBLCLK);
        return;
    case WM_MOUSEMOVE: {
        if (!d->tracking || GetCapture() != h) return;
        Drag(h, d, p);
        RECT client;
        GetClientRect(h, &client);
        // No move messages come while the mouse rests outside, so the timer goes on calling Drag
        // and the list keeps scrolling.
        if (p.y < 0 || p.y >= client.bottom)
            SetTimer(h, kAutoScrollTimer, 100, nullptr);
        else
            KillTimer(h, kAutoScrollTimer);
        return;
    }
    case WM_LBUTTONUP:
        Release(h, d);
        return;
    default:
        return;
    }
}

// The list of a drop-down combo box holds the mouse while it is down: it follows the mouse
// without a button held, a release over an item picks it, a press outside closes it.
bool DroppedList(HWND h, const ListBoxData* d) {
    // Checks for a popup window because a combo box whose list is always visible has it as a child
    // window, and that list uses the ordinary mouse handling.
    return d->combo && (Style(h) & WS_POPUP);
}

void DroppedMouse(HWND h, ListBoxData* d, UINT msg, POINT p) {
    RECT client;
    GetClientRect(h, &client);
    bool inside = PtInRect(&client, p) != 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT screen = p;
        ClientToScreen(h, &screen);
        // Under capture, presses on the scroll bars arrive as client messages too. The hit test
        // finds them and the press is sent on as a non-client one, so the bar can react.
        LRESULT hit = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        if (hit == HTVSCROLL || hit == HTHSCROLL) {
            // The scroll bar takes the capture for itself while it is used. This flag keeps
            // WM_CAPTURECHANGED from closing the list meanwhile.
            d->scrolling = true;
            SendMessageA(h, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
            d->scrolling = false;
            // The capture is gone once the scroll bar is finished, so it is taken again, provided
            // the list was not destroyed or hidden in the meantime.
            if (IsWindow(h) && IsWindowVisible(h)) SetCapture(h);
            return;
        }
        if (!inside) {
            Notify(h, d, kLbnComboCancel);
            return;
        }
        d->tracking = true;
        if (!d->items.empty()) {
            int i = ItemAt(h, d, p, nullptr);
            SetCurrent(h, d, i);
            SetCaret(h, d, i);
        }
        return;
    }
    case WM_MOUSEMOVE:
        // With the button held outside the list, Drag follows the pointer and scrolls. Without the
        // button, moves outside are ignored.
        if (d->tracking && !inside) {
            Drag(h, d, p);
            return;
        }
        if (inside && !d->items.empty()) {
            int i = ItemAt(h, d, p, nullptr);
            // The highlight follows the pointer without a notification. The combo box hears of the
            // choice at the release.
            SetCurrent(h, d, i);
            SetCaret(h, d, i);
        }
        return;
    case WM_LBUTTONUP:
        d->tracking = false;
        if (inside && !d->items.empty()) Notify(h, d, kLbnComboPick);
        return;
    default:
        return;
    }
}

// --- keyboard -------------------------------------------------------------------------------

int PageRows(HWND h, const ListBoxData* d) {
    // One row less than fits, so a row of the old page stays in view as a point of reference: 6
    // rows make a page of 5.
    return std::max(1, RowsFrom(h, d, d->top) - 1);
}

void KeyDown(HWND h, ListBoxData* d, UINT vk) {
    DWORD style = Style(h);
    int target = -1;
    if (style & LBS_WANTKEYBOARDINPUT) {
        LRESULT r =
            SendMessageA(GetParent(h), WM_VKEYTOITEM, MAKEWPARAM(vk, d->caret), reinterpret_cast<LPARAM>(h));
        // The owner answers -2 if it has dealt with the key itself, an index to move to, or -1 to
        // leave the key to the list.
        if (r == -2) return;
        if (r >= 0) target = static_cast<int>(r);
    }
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    if (d->items.empty()) return;
    int caret = std::clamp(d->caret, 0, Count(d) - 1);
    if (target < 0) {
        switch (vk) {
        case VK_UP:
        case VK_LEFT:
            target = caret - 1;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            target = caret + 1;
            break;
        case VK_PRIOR:
            target = caret - PageRows(h, d);
            break;
        case VK_NEXT:
            target = caret + PageRows(h, d);
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = Count(d) - 1;
            break;
        case VK_SPACE:
            if (!Multiple(style)) return;
            if (Extended(style) && !ctrl) {
                // In an extended list the space bar acts like a click on the caret item: it
                // selects that item alone, or the range from the anchor with Shift.
                if (UserMoveTo(h, d, caret, shift, false)) Notify(h, d, LBN_SELCHANGE);
                return;
            }
            // Toggles the caret item and leaves the others alone, for the multiple kind and for
            // Ctrl in an extended list.
            SelectOne(h, d, caret, !d->items[static_cast<size_t>(caret)].selected);
            d->anchor = caret;
            Notify(h, d, LBN_SELCHANGE);
            return;
        default:
            return;
        }
    }
    // The space bar gets this far only when the owner answered with an index, since its own case
    // above returns.
    bool moveKey = vk != VK_SPACE;
    bool changed = UserMoveTo(h, d, target, shift, ctrl);
    // A multiple-selection list reports every arrow key, whether or not the selection moved.
    if (changed || (moveKey && Multiple(style))) Notify(h, d, LBN_SELCHANGE);
}

void Char(HWND h, ListBoxData* d, char ch) {
    DWORD style = Style(h);
    int target = -1;
    // A list without strings has no text to search, so its owner is asked even without
    // LBS_WANTKEYBOARDINPUT.
    if ((style & LBS_WANTKEYBOARDINPUT) || !HasStrings(style)) {
        LRESULT r =
            SendMessageA(GetParent(h), WM_CHARTOITEM, MAKEWPARAM(static_cast<unsigned char>(ch), d->caret),
                         reinterpret_cast<LPARAM>(h));
        if (r == -2) return;
        if (r >= 0) target = static_cast<int>(r);
        if (!HasStrings(style) && target < 0) return;
    }
    if (target < 0) {
        if (static_cast<unsigned char>(ch) < ' ') return;
        DWORD now = GetTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // it gives 0x200, or 512 ms, which still continues the prefix.
        bool more = !d->typed.empty() && now - d->typedAt < kTypeAheadMs;
        d->typed = more ? d->typed + ch : std::string(1, ch);
        d->typedAt = now;
        // A first letter moves on from the caret; further letters refine the match in place.
        WPARAM start = static_cast<WPARAM>(more ? d->caret - 1 : d->caret);
        LRESULT found = Find(h, d, start, reinterpret_cast<LPARAM>(d->typed.c_str()), false);
        if (found == LB_ERR) return;
        target = static_cast<int>(found);
    }
    bool changed = UserMoveTo(h, d, target, false, false);
    if (changed || Multiple(style)) Notify(h, d, LBN_SELCHANGE);
}

// --- LB_DIR -------------------------------------------------------------------------------

LRESULT Dir(HWND h, ListBoxData* d, UINT attrs, const char* spec) {
    if (!spec) return LB_ERR;
    LRESULT last = LB_ERR;
    // Returns false when storage is refused, which ends the whole listing. Items added up to then
    // stay in the list.
    auto add = [&](const std::string& text) {
        LRESULT r = Add(h, d, reinterpret_cast<LPARAM>(text.c_str()));
        if (r == LB_ERRSPACE) return false;
        last = r;
        return true;
    };
    bool exclusive = (attrs & DDL_EXCLUSIVE) != 0;
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(spec, &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            DWORD a = fd.dwFileAttributes;
            std::string name = fd.cFileName;
            // The entry for the folder itself is left out, while the parent entry passes and shows
            // as "[..]".
            if (name == ".") continue;
            bool folder = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
            bool ok;
            if (folder) {
                // For a folder DDL_DIRECTORY alone decides; its hidden or system attributes are
                // not looked at.
                ok = (attrs & DDL_DIRECTORY) != 0;
            } else if ((a & FILE_ATTRIBUTE_HIDDEN) && !(attrs & DDL_HIDDEN)) {
                ok = false;
            } else if ((a & FILE_ATTRIBUTE_SYSTEM) && !(attrs & DDL_SYSTEM)) {
                ok = false;
            } else if (exclusive) {
                // An exclusive listing takes files that have at least one of the requested
                // attributes. With DDL_EXCLUSIVE and DDL_READONLY, a file that has just the
                // archive attribute is left out.
                UINT kinds = attrs & (DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_ARCHIVE);
                ok = ((a & FILE_ATTRIBUTE_READONLY) && (kinds & DDL_READONLY)) ||
                     ((a & FILE_ATTRIBUTE_HIDDEN) && (kinds & DDL_HIDDEN)) ||
                     ((a & FILE_ATTRIBUTE_SYSTEM) && (kinds & DDL_SYSTEM)) ||
                     ((a & FILE_ATTRIBUTE_ARCHIVE) && (kinds & DDL_ARCHIVE));
            } else {
                ok = true;
            }
            if (ok && !add(folder ? "[" + name + "]" : name)) {
                // The search handle has to be closed on this early way out as well as after the
                // loop.
                FindClose(find);
                return LB_ERRSPACE;
            }
        } while (FindNextFileA(find, &fd));
        FindClose(find);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND && !(attrs & DDL_DRIVES)) {
        // Finding no matching file is not a failure here, and when drives are wanted no failed
        // search keeps them from being listed.
        return LB_ERR;
    }
    if (attrs & DDL_DRIVES) {
        DWORD drives = GetLogicalDrives();
        // Bit 0 stands for drive a, bit 1 for b and so on, so bit 2 gives "[-c-]".
        for (int k = 0; k < 26; ++k)
            if (drives & (1u << k)) {
                std::string text = "[-";
                text += static_cast<char>('a' + k);
                text += "-]";
                if (!add(text)) return LB_ERRSPACE;
            }
    }
    // The index of the item added last, which need not be the highest index in a sorted list. It
    // is LB_ERR if nothing was added.
    return last;
}

// --- messages -----------------------------------------------------------------------------

LRESULT ItemHeightMessage(HWND h, ListBoxData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD style = Style(h);
    bool variable = Variable(style);
    if (msg == LB_GETITEMHEIGHT) {
        // The index matters only where items have heights of their own. Otherwise the common
        // height is returned for any index.
        if (variable && !Valid(d, wParam)) return LB_ERR;
        return HeightOf(d, style, static_cast<int>(wParam));
    }
    int height = LOWORD(lParam);
    if (height > 255 || height <= 0) return LB_ERR;
    if (variable) {
        if (!Valid(d, wParam)) return LB_ERR;
        d->items[wParam].height = height;
    } else {
        d->itemHeight = height;
    }
    Invalidate(h, d);
    UpdateScrollBars(h, d);
    return LB_OKAY;
}

LRESULT SelectionMessage(HWND h, ListBoxData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Changes made through these messages send no LBN_SELCHANGE: the program made them and knows
    // of them already.
    DWORD style = Style(h);
    switch (msg) {
    case LB_SETSEL: {
        if (!Multiple(style)) return LB_ERR;
        int i = static_cast<int>(static_cast<INT_PTR>(lParam));
        // An index of -1 selects or clears all items and leaves the caret, anchor and scroll
        // position alone.
        if (i == -1) {
            for (int k = 0; k < Count(d); ++k)
                SelectOne(h, d, k, wParam != 0);
            return LB_OKAY;
        }
        if (!Valid(d, static_cast<WPARAM>(lParam))) return LB_ERR;
        SelectOne(h, d, i, wParam != 0);
        // Selecting an item makes it the start of a later Shift range. Deselecting one keeps the
        // old anchor.
        if (wParam) d->anchor = i;
        SetCaret(h, d, i);
        EnsureVisible(h, d, i);
        return LB_OKAY;
    }
    case LB_SETCURSEL: {
        if (Multiple(style)) return LB_ERR;
        int i = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (!Valid(d, wParam)) {
            // -1 clears the selection and still answers LB_ERR.
            SetCurrent(h, d, -1);
            return LB_ERR;
        }
        SetCurrent(h, d, i);
        SetCaret(h, d, i);
        d->anchor = i;
        EnsureVisible(h, d, i);
        return i;
    }
    case LB_GETCURSEL:
        // With several items possibly selected there is no single answer, so the caret's index is
        // given.
        if (Multiple(style)) return d->caret;
        return d->current;
    case LB_GETSEL:
        if (!Valid(d, wParam)) return LB_ERR;
        return IsSelected(d, style, static_cast<int>(wParam)) ? 1 : 0;
    case LB_GETSELCOUNT: {
        if (!Multiple(style)) return LB_ERR;
        return std::count_if(d->items.begin(), d->items.end(), [](const LbItem& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
        // A null buffer is accepted as long as the caller also gives it no room.
        if (!Multiple(style) || (!lParam && wParam)) return LB_ERR;
        int* out = reinterpret_cast<int*>(lParam);
        int n = 0;
        // Stops when the caller's buffer is full. The indexes come out in ascending order and the
        // result is the number written.
        for (int i = 0; i < Count(d) && n < static_cast<int>(wParam); ++i)
            if (d->items[static_cast<size_t>(i)].selected) out[n++] = i;
        return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        if (!Multiple(style)) return LB_ERR;
        int first, last;
        bool on;
        if (msg == LB_SELITEMRANGE) {
            first = LOWORD(lParam);
            last = HIWORD(lParam);
            on = wParam != 0;
            if (first > last) std::swap(first, last);
        } else {
            first = static_cast<int>(static_cast<INT_PTR>(wParam));
            last = static_cast<int>(lParam);
            // In this variant the order of the bounds carries the state: 2 to 5 selects those
            // items, 5 to 2 deselects them. It has to be read before the swap.
            on = first <= last;
            if (first > last) std::swap(first, last);
        }
        if (d->items.empty()) return LB_OKAY;
        // Bounds outside the list are cut to it. A range entirely past the end leaves first above
        // last, and the loop does nothing.
        first = std::max(first, 0);
        last = std::min(last, Count(d) - 1);
        for (int i = first; i <= last; ++i)
            SelectOne(h, d, i, on);
        return LB_OKAY;
    }
    case LB_SELECTSTRING: {
        LRESULT i = Find(h, d, wParam, lParam, false);
        if (i == LB_ERR) return LB_ERR;
        if (Multiple(style)) {
            // In a multiple-selection list the match is added to the selection, while a
            // single-selection list moves its selection there.
            SelectOne(h, d, static_cast<int>(i), true);
        } else {
            SetCurrent(h, d, static_cast<int>(i));
        }
        SetCaret(h, d, static_cast<int>(i));
        EnsureVisible(h, d, static_cast<int>(i));
        return i;
    }
    case LB_SETANCHORINDEX:
        // Index 0 is accepted in an empty list although no such item exists.
        if (!Valid(d, wParam) && !(d->items.empty() && wParam == 0)) return LB_ERR;
        d->anchor = static_cast<int>(wParam);
        return LB_OKAY;
    case LB_GETANCHORINDEX:
        return d->anchor;
    case LB_SETCARETINDEX:
        if (!Valid(d, wParam)) return LB_ERR;
        SetCaret(h, d, static_cast<int>(wParam));
        if (!Multiple(style)) SetCurrent(h, d, static_cast<int>(wParam));
        EnsureVisible(h, d, static_cast<int>(wParam));
        return LB_OKAY;
    case LB_GETCARETINDEX:
        return d->caret;
    default:
        return LB_ERR;
    }
}

LRESULT TextMessage(HWND h, ListBoxData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!Valid(d, wParam)) return LB_ERR;
    const LbItem& it = d->items[wParam];
    bool strings = HasStrings(Style(h));
    // The length leaves out the terminating zero, so a caller must provide one byte more for
    // LB_GETTEXT.
    if (msg == LB_GETTEXTLEN) return strings ? static_cast<LRESULT>(it.text.size()) : sizeof(ULONG_PTR);
    if (!lParam) return LB_ERR;
    if (!strings) {
        // Without strings the caller receives the value itself, so its buffer must hold a
        // ULONG_PTR.
        std::memcpy(reinterpret_cast<void*>(lParam), &it.data, sizeof it.data);
        return sizeof(ULONG_PTR);
    }
    std::memcpy(reinterpret_cast<char*>(lParam), it.text.c_str(), it.text.size() + 1);
    return static_cast<LRESULT>(it.text.size());
}

void Scroll(HWND h, ListBoxData* d, bool vertical, WORD code, int thumb) {
    if (vertical) {
        // The new top may run past either end here, as SetTop brings it back into range.
        int top = d->top;
        switch (code) {
        case SB_LINEUP:
            --top;
            break;
        case SB_LINEDOWN:
            ++top;
            break;
        case SB_PAGEUP:
            top -= PageRows(h, d);
            break;
        case SB_PAGEDOWN:
            top += PageRows(h, d);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            top = thumb;
            break;
        case SB_TOP:
            top = 0;
            break;
        case SB_BOTTOM:
            // One past the last item, which SetTop reduces to the last full page.
            top = Count(d);
            break;
        default:
            return;
        }
        SetTop(h, d, top);
        return;
    }
    RECT client;
    GetClientRect(h, &client);
    int pos = d->hpos, line = std::max(1, FontBaseUnits(ControlFont(d->font)).cx);
    switch (code) {
    case SB_LINELEFT:
        pos -= line;
        break;
    case SB_LINERIGHT:
        pos += line;
        break;
    case SB_PAGELEFT:
        pos -= client.right;
        break;
    case SB_PAGERIGHT:
        pos += client.right;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        pos = thumb;
        break;
    default:
        return;
    }
    // The furthest position puts the right edge of the extent at the right edge of the window: 500
    // - 200 = 300. If the extent fits, the position is 0.
    pos = std::clamp(pos, 0, std::max(0, d->extent - static_cast<int>(client.right)));
    if (pos == d->hpos) return;
    d->hpos = pos;
    Invalidate(h, d);
    UpdateScrollBars(h, d);
}

LRESULT ListMessage(HWND h, ListBoxData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case LB_ADDSTRING:
        return Add(h, d, lParam);
    case LB_INSERTSTRING: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        // An index of -1 appends, and this message puts the item where it is told even in a sorted
        // list.
        if (at == -1) at = Count(d);
        if (at < 0 || at > Count(d)) return LB_ERR;
        return Insert(h, d, at, MakeItem(h, lParam));
    }
    case LB_DELETESTRING:
        return Delete(h, d, wParam);
    case LB_RESETCONTENT:
        Reset(h, d);
        return LB_OKAY;
    case LB_GETCOUNT:
        return Count(d);
    case LB_GETTEXT:
    case LB_GETTEXTLEN:
        return TextMessage(h, d, msg, wParam, lParam);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return Find(h, d, wParam, lParam, msg == LB_FINDSTRINGEXACT);
    case LB_GETITEMDATA:
        return Valid(d, wParam) ? static_cast<LRESULT>(d->items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!Valid(d, wParam)) return LB_ERR;
        d->items[wParam].data = static_cast<ULONG_PTR>(lParam);
        return TRUE;
    case LB_GETTOPINDEX:
        return d->top;
    case LB_SETTOPINDEX:
        if (!Valid(d, wParam) && !(d->items.empty() && wParam == 0)) return LB_ERR;
        SetTop(h, d, static_cast<int>(wParam));
        return LB_OKAY;
    case LB_GETITEMRECT: {
        // For index 0 of an empty list the rectangle has the common item height.
        if ((!Valid(d, wParam) && !(d->items.empty() && wParam == 0)) || !lParam) return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(h, d, static_cast<int>(wParam));
        return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
        bool outside = false;
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int i = ItemAt(h, d, p, &outside);
        RECT r = ItemRect(h, d, i);
        // ItemAt answers with the nearest item for points beyond the list, so the point must also
        // lie in that item's rectangle to count as a hit.
        if (d->items.empty() || !PtInRect(&r, p)) outside = true;
        // The index goes into the low word, and the high word is 1 for a point on no item.
        return MAKELONG(i, outside ? 1 : 0);
    }
    case LB_GETITEMHEIGHT:
    case LB_SETITEMHEIGHT:
        return ItemHeightMessage(h, d, msg, wParam, lParam);
    case LB_SETTABSTOPS: {
        int unit = FontBaseUnits(ControlFont(d->font)).cx; // tab stops come in quarters of it
        d->tabs.clear();
        const int* stops = reinterpret_cast<const int*>(lParam);
        if (wParam == 1 && stops) {
            // A single value serves as the distance between repeated stops, so it must be at least
            // 1 pixel. With a unit of 6, a value of 32 becomes 32 * 6 / 4 = 48 pixels.
            d->tabs.push_back(std::max(1, stops[0] * unit / 4));
        } else if (stops) {
            // A count of 0 leaves the vector empty, and DrawTextItem goes back to the default
            // stops.
            for (WPARAM k = 0; k < wParam; ++k)
                d->tabs.push_back(stops[k] * unit / 4);
        }
        Invalidate(h, d);
        return TRUE;
    }
    case LB_GETHORIZONTALEXTENT:
        return d->extent;
    case LB_SETHORIZONTALEXTENT:
        d->extent = static_cast<int>(wParam);
        UpdateScrollBars(h, d);
        Invalidate(h, d);
        return 0;
    case LB_DIR:
        return Dir(h, d, static_cast<UINT>(wParam), reinterpret_cast<const char*>(lParam));
    case LB_INITSTORAGE:
        // Nothing is reserved, because the vector grows as items come in. The answer is the
        // present count plus the number asked for.
        return static_cast<LRESULT>(d->items.size() + wParam);
    case LB_SETCOLUMNWIDTH:
    case LB_SETLOCALE:
    case LB_GETLOCALE:
    case LB_SETCOUNT:
        return LB_ERR;
    default:
        // Whatever is not handled here goes on to the selection messages, which answer LB_ERR to
        // those they don't know.
        return SelectionMessage(h, d, msg, wParam, lParam);
    }
}

} // namespace

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    ListBoxData* d = DataOf(h);
    if (!d) return 0;
    if (msg >= LB_ADDSTRING && msg <= LB_ITEMFROMPOINT) return ListMessage(h, d, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // Must come before MeasureFixed, which goes through OwnerOf and would otherwise ask the
        // wrong window for the item height.
        if (cs && (cs->style & LBS_COMBOBOX)) d->combo = reinterpret_cast<HWND>(cs->lpCreateParams);
        d->redraw = !(cs && (cs->style & LBS_NOREDRAW));
        d->vbar = cs && (cs->style & WS_VSCROLL);
        d->hbar = cs && (cs->style & WS_HSCROLL);
        // The order counts: fitting the window needs the item height, and the scroll bars need
        // both the height and the final size.
        MeasureFixed(h, d);
        FitIntegralHeight(h, d);
        UpdateScrollBars(h, d);
        return 0;
    }
    case WM_NCDESTROY:
        // The owner gets its last chance to free item data here, while the items still exist.
        for (int i = 0; i < Count(d); ++i)
            SendDeleteItem(h, d, i);
        d->items.clear();
        break;
    case WM_SIZE:
        FitIntegralHeight(h, d);
        // A taller window holds more rows, so the old top could leave empty space at the end.
        d->top = std::clamp(d->top, 0, MaxTop(h, d));
        UpdateScrollBars(h, d);
        Invalidate(h, d);
        return 0;
    case WM_SETFONT:
        d->font = reinterpret_cast<HFONT>(wParam);
        // An owner-drawn list keeps the height that its owner gave, whatever the font.
        if (!OwnerDraw(Style(h))) {
            d->itemHeight = FontHeight(ControlFont(d->font));
            FitIntegralHeight(h, d);
        }
        UpdateScrollBars(h, d);
        if (lParam) Invalidate(h, d);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(d->font);
    case WM_SETREDRAW:
        d->redraw = wParam != 0;
        if (d->redraw) {
            // Catches up with whatever changed while drawing was off.
            UpdateScrollBars(h, d);
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    case WM_PAINT:
        return PaintControl(h, [&](HDC dc) { Paint(h, d, dc); });
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        Invalidate(h, d);
        return 0;
    case WM_SETFOCUS:
        d->focused = true;
        InvalidateItem(h, d, d->caret);
        // An empty list shows its focus without an item to invalidate, so the whole window is
        // repainted.
        if (d->items.empty()) Invalidate(h, d);
        Notify(h, d, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        d->focused = false;
        InvalidateItem(h, d, d->caret);
        if (d->items.empty()) Invalidate(h, d);
        Notify(h, d, LBN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        KeyDown(h, d, static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        Char(h, d, static_cast<char>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        if (DroppedList(h, d)) {
            DroppedMouse(h, d, msg, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        }
        Mouse(h, d, msg, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_TIMER:
        if (wParam == kAutoScrollTimer && d->tracking) {
            // A timer message carries no mouse position, so the current one is fetched and
            // converted to client coordinates.
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(h, &p);
            Drag(h, d, p);
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        if (DroppedList(h, d)) {
            // A dropped list that loses the capture can no longer see a press outside, so it asks
            // to be closed. A hidden list is closed already, and use of its own scroll bar does
            // not count.
            if (!d->scrolling && IsWindowVisible(h)) Notify(h, d, kLbnComboCancel);
            d->tracking = false;
            return 0;
        }
        if (d->tracking && reinterpret_cast<HWND>(lParam) != h) {
            d->tracking = false;
            KillTimer(h, kAutoScrollTimer);
            // If another window takes the capture, no button release will reach the list, so the
            // change made so far is reported now.
            if (d->changedByPress) Notify(h, d, LBN_SELCHANGE);
            d->changedByPress = false;
        }
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
        // The position is the signed high word of the message, so the thumb works within 16 bits.
        Scroll(h, d, msg == WM_VSCROLL, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    case WM_MOUSEWHEEL: {
        // A full notch scrolls three rows. Turning the wheel away from the user gives a positive
        // number and so lowers the top index.
        int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        SetTop(h, d, d->top - notches * 3);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

void RegisterListBoxClasses() {
    // Both classes need CS_DBLCLKS, since without it Windows sends no WM_LBUTTONDBLCLK. They share
    // one procedure, which tells a combo box's list by its style and creation parameter.
    RegisterSystemClass("ListBox", CS_DBLCLKS | CS_PARENTDC, ListBoxProc, 0, nullptr, IDC_ARROW);
    RegisterSystemClass("ComboLBox", CS_DBLCLKS | CS_SAVEBITS, ListBoxProc, 0, nullptr, IDC_ARROW);
}

} // namespace standin::user
