// The tree view: items with texts (or text callbacks), images, state images (bits 12-15 of the
// state) and data, in a tree that expands and collapses; the caret item, hit testing of the parts
// of a row (indent, button, state icon, icon, label), item rectangles, the keyboard and mouse,
// scrolling, and the TVN_ notifications.
#include "comctl.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace standin::comctl {
namespace {

// Implements a tree control whose items live in a map keyed by id, while roots, kids, parent,
// caret and drop are plain pointers into it. The rows on screen are not stored: Rows flattens the
// expanded part of the tree on demand, and scrolling, painting, hit testing and the keyboard all
// count in those row indexes. Message serves the TVM_ requests, Click and KeyDown turn input into
// Select and Expand, and these ask the parent first and report afterwards. A parent may destroy
// the window during such a notification, so code checks IsWindow before it touches the tree again.
constexpr int kDefaultIndent = 19;
constexpr int kLabelPad = 2;
constexpr int kButtonSize = 9;

struct Item {
    uintptr_t id = 0;
    std::string text;
    bool textCallback = false;
    int image = 0, selImage = 0;
    UINT state = 0;
    // HasChildren counts -1 as having children, so such an item gets a button and can be expanded
    // before any child exists.
    int children = -2; // -2: from the tree, -1: ask the parent, else as given
    LPARAM param = 0;
    Item* parent = nullptr;
    std::vector<Item*> kids;
};

struct Tree {
    // Owns the items. Each is allocated separately, so pointers to it stay valid while the map
    // changes, until Remove erases it.
    std::map<uintptr_t, std::unique_ptr<Item>> items;
    std::vector<Item*> roots;
    // Starts at 1 because a zero handle means no item. Ids only count up, so the handle of a
    // deleted item is not given to a new one.
    uintptr_t nextId = 1;
    // The selected item. Select moves this pointer and the TVIS_SELECTED bit together.
    Item* caret = nullptr;
    Item* drop = nullptr;
    int top = 0; // index of the first visible row
    int indent = kDefaultIndent;
    // Neither image list is destroyed here; both stay with whoever set them.
    HIMAGELIST images = nullptr, stateImages = nullptr;
    HFONT font = nullptr;
    bool focused = false;
};

DWORD Style(HWND h) {
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}

// A handle is an id and not a pointer, so a stale handle, null or TVI_ROOT gives null here instead
// of a bad access.
Item* Find(Tree* t, HTREEITEM h) {
    auto it = t->items.find(reinterpret_cast<uintptr_t>(h));
    return it == t->items.end() ? nullptr : it->second.get();
}

HTREEITEM Handle(const Item* it) {
    return it ? reinterpret_cast<HTREEITEM>(it->id) : nullptr;
}

// Returns the live list by reference; inserting or erasing through it changes the tree.
std::vector<Item*>& Siblings(Tree* t, Item* it) {
    return it->parent ? it->parent->kids : t->roots;
}

bool Expanded(const Item* it) {
    return (it->state & TVIS_EXPANDED) != 0;
}

bool HasChildren(const Item* it) {
    return it->children == -2 ? !it->kids.empty() : it->children != 0;
}

int Depth(const Item* it) {
    int d = 0;
    for (const Item* p = it->parent; p; p = p->parent)
        ++d;
    return d;
}

// Rows in display order: roots and the children of expanded items.
void Visible(const std::vector<Item*>& level, std::vector<Item*>& out) {
    for (Item* it : level) {
        out.push_back(it);
        if (Expanded(it)) Visible(it->kids, out);
    }
}
// Built anew on each call, at a cost that grows with the number of rows. The result goes out of
// date with the next expand, insert or delete.
std::vector<Item*> Rows(const Tree* t) {
    std::vector<Item*> out;
    Visible(t->roots, out);
    return out;
}
// -1 means that the item lies inside a collapsed branch.
int RowOf(const Tree* t, const Item* it) {
    std::vector<Item*> rows = Rows(t);
    auto at = std::find(rows.begin(), rows.end(), it);
    return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
}

SIZE ImageSize(HIMAGELIST il) {
    int cx = 0, cy = 0;
    if (il) ImageList_GetIconSize(il, &cx, &cy);
    return SIZE{cx, cy};
}

// The tallest of text, images and state images decides: 13 pixels of text with 16-pixel images
// gives 16, without images 15. The added 2 also keeps the result above zero, and other methods
// divide by it.
int RowHeight(const Tree* t) {
    int text = LabelSize(t->font, "Ag").cy;
    return std::max<int>({text + 2, static_cast<int>(ImageSize(t->images).cy),
                          static_cast<int>(ImageSize(t->stateImages).cy)});
}

int VisibleRows(HWND h, const Tree* t) {
    RECT r;
    GetClientRect(h, &r);
    // Counts whole rows only, 100 pixels at 16 each being 6, but at least 1, so that paging and
    // scrolling still work in a tiny window.
    return std::max(1, static_cast<int>(r.bottom) / RowHeight(t));
}

// For a callback item each call sends TVN_GETDISPINFO to the parent, so measuring, drawing and
// sorting each ask again.
std::string TextOf(HWND h, Tree* t, Item* it) {
    if (!it->textCallback) return it->text;
    NMTVDISPINFOA info{};
    char buf[260] = {};
    info.item.mask = TVIF_TEXT;
    info.item.hItem = Handle(it);
    info.item.pszText = buf;
    info.item.cchTextMax = sizeof buf;
    info.item.lParam = it->param;
    SendNotify(h, TVN_GETDISPINFOA, &info.hdr);
    (void)t;
    // The parent may fill buf or point pszText at its own string. Either way the text is copied
    // before buf goes out of scope.
    return info.item.pszText ? info.item.pszText : "";
}

// The parts of a row, x positions in client coordinates.
struct RowParts {
    int indentEnd = 0; // the button sits in the last indent step
    int stateLeft = 0, stateRight = 0;
    int iconLeft = 0, iconRight = 0;
    int labelLeft = 0, labelRight = 0;
};

RowParts PartsOf(HWND h, Tree* t, Item* it) {
    RowParts p;
    // Roots get an indent step of their own only with TVS_LINESATROOT; without it they have no
    // room for a button.
    int levels = Depth(it) + ((Style(h) & TVS_LINESATROOT) ? 1 : 0);
    p.indentEnd = levels * t->indent;
    p.stateLeft = p.stateRight = p.indentEnd;
    // Bits 12 to 15 hold the number of the state image, and 0 means none: a state of 0x2000 gives
    // image 2.
    UINT stateIndex = (it->state & TVIS_STATEIMAGEMASK) >> 12;
    if (t->stateImages && stateIndex) p.stateRight = p.stateLeft + ImageSize(t->stateImages).cx;
    // A part that is absent has equal left and right edges, so HitTest can never land in it.
    p.iconLeft = p.iconRight = p.stateRight;
    if (t->images) p.iconRight = p.iconLeft + ImageSize(t->images).cx;
    p.labelLeft = p.iconRight + (t->images ? kLabelPad : 0);
    // For an item one level deep with TVS_LINESATROOT, an indent of 19, 16-pixel images and a text
    // 40 wide, the indent ends at 38, the icon spans 38 to 54 and the label 56 to 100.
    p.labelRight = p.labelLeft + LabelSize(t->font, TextOf(h, t, it)).cx + 2 * kLabelPad;
    return p;
}

// --- notifications ------------------------------------------------------------------------

void FillItem(const Item* it, TVITEMA& out) {
    out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    out.hItem = Handle(it);
    out.state = it ? it->state : 0;
    out.lParam = it ? it->param : 0;
}

// An item that does not apply is passed as null and leaves its half of the structure zeroed. The
// result is the parent's answer; to the TVN_...ING codes nonzero means refuse.
LRESULT NotifyTree(HWND h, UINT code, UINT action, const Item* oldItem, const Item* newItem) {
    NMTREEVIEWA nm{};
    nm.action = action;
    if (oldItem) FillItem(oldItem, nm.itemOld);
    if (newItem) FillItem(newItem, nm.itemNew);
    return SendNotify(h, code, &nm.hdr);
}

// --- scrolling ------------------------------------------------------------------------------

void UpdateScroll(HWND h, Tree* t) {
    int rows = static_cast<int>(Rows(t).size()), page = VisibleRows(h, t);
    // Rows may have gone or the window may have grown, so the top row is pulled back until the
    // last page is full.
    t->top = std::clamp(t->top, 0, std::max(0, rows - page));
    // With no scroll bar showing and none needed there is nothing to do. If the bar is showing,
    // the call below must still run, as it also hides a bar no longer needed.
    if (!(Style(h) & WS_VSCROLL) && rows <= page) return;
    // The system limits the position to the maximum minus page plus 1. With 30 rows and a page of
    // 10 the maximum is 29 and the last position 20, which equals the clamp above.
    SCROLLINFO si{
        sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, rows - 1), static_cast<UINT>(page), t->top,
        0};
    SetScrollInfo(h, SB_VERT, &si, TRUE);
}

void ScrollTo(HWND h, Tree* t, int top) {
    int rows = static_cast<int>(Rows(t).size());
    // Callers may pass any number, such as -1 after a line up at the top; it is brought into range
    // here.
    top = std::clamp(top, 0, std::max(0, rows - VisibleRows(h, t)));
    if (top == t->top) return;
    t->top = top;
    UpdateScroll(h, t);
    InvalidateRect(h, nullptr, TRUE);
}

bool Expand(HWND h, Tree* t, Item* it, UINT code, bool byUser);

void EnsureVisible(HWND h, Tree* t, Item* it) {
    // The item has a row only when all its ancestors are expanded. These expansions count as made
    // by the program, so the parent is asked only about those never opened before.
    for (Item* p = it->parent; p; p = p->parent)
        if (!Expanded(p)) Expand(h, t, p, TVE_EXPAND, false);
    int row = RowOf(t, it), page = VisibleRows(h, t);
    if (row < t->top)
        ScrollTo(h, t, row);
    else if (row >= t->top + page)
        ScrollTo(h, t, row - page + 1);
}

// --- changes ---------------------------------------------------------------------------------

bool Expand(HWND h, Tree* t, Item* it, UINT code, bool byUser) {
    if (!it) return false;
    // The low two bits hold the action, with toggle as both together; further flags in code are
    // ignored.
    UINT kind = code & 3;
    bool open = kind == TVE_TOGGLE ? !Expanded(it) : kind == TVE_EXPAND;
    if (kind == 0) return false;
    // Already in the wanted state counts as success, without a notification.
    if (open == Expanded(it)) return true;
    // Tested before the parent is told. A parent that adds children only during TVN_ITEMEXPANDING
    // therefore has to set cChildren beforehand, or it is never asked.
    if (open && !HasChildren(it)) return false;
    // A user's action is always announced. One by the program is announced only until the item has
    // been opened once, as TVIS_EXPANDEDONCE stays set after a collapse.
    bool notify = byUser || !(it->state & TVIS_EXPANDEDONCE);
    UINT action = open ? TVE_EXPAND : TVE_COLLAPSE;
    if (notify && NotifyTree(h, TVN_ITEMEXPANDINGA, action, nullptr, it)) return false;
    if (!IsWindow(h)) return false;
    it->state = open ? (it->state | TVIS_EXPANDED | TVIS_EXPANDEDONCE) : (it->state & ~TVIS_EXPANDED);
    // The caret does not stay hidden inside a collapsed branch.
    if (!open && t->caret) {
        // Walks up from the caret; if the collapsing item is among its ancestors, that item takes
        // over the selection, pointer and state bit together.
        for (Item* p = t->caret->parent; p; p = p->parent)
            if (p == it) {
                t->caret->state &= ~TVIS_SELECTED;
                t->caret = it;
                it->state |= TVIS_SELECTED;
                break;
            }
    }
    UpdateScroll(h, t);
    InvalidateRect(h, nullptr, TRUE);
    // Last, after the state, the scroll bar and the window are settled, so the parent sees the
    // finished change.
    if (notify) NotifyTree(h, TVN_ITEMEXPANDEDA, action, nullptr, it);
    return true;
}

bool Select(HWND h, Tree* t, Item* it, UINT action) {
    // Selecting the caret item again only scrolls it into view; the parent gets no notification.
    if (it == t->caret) {
        if (it) EnsureVisible(h, t, it);
        return true;
    }
    Item* old = t->caret;
    // Nothing has changed yet, so a refusal here leaves the old selection as it was.
    if (NotifyTree(h, TVN_SELCHANGINGA, action, old, it)) return false;
    if (!IsWindow(h)) return false;
    if (old) old->state &= ~TVIS_SELECTED;
    t->caret = it;
    if (it) it->state |= TVIS_SELECTED;
    InvalidateRect(h, nullptr, TRUE);
    NotifyTree(h, TVN_SELCHANGEDA, action, old, it);
    // The parent may have destroyed the window or picked another item while handling
    // TVN_SELCHANGED. IsWindow has to be asked first, because t is freed along with the window.
    if (it && IsWindow(h) && t->caret == it) EnsureVisible(h, t, it);
    return true;
}

void Remove(HWND h, Tree* t, Item* it) {
    // A copy, because each Remove below erases its item from it->kids while this loop runs.
    std::vector<Item*> kids = it->kids;
    for (Item* k : kids)
        Remove(h, t, k);
    // Children go before their parent, and each item is still in the tree when its notification is
    // sent, so the receiver can still look it up and release what lParam refers to.
    NotifyTree(h, TVN_DELETEITEMA, 0, it, nullptr);
    std::vector<Item*>& sib = Siblings(t, it);
    sib.erase(std::remove(sib.begin(), sib.end(), it), sib.end());
    // Cleared before the item is freed, or these would be left pointing at released memory. No
    // other item is selected in its place.
    if (t->caret == it) t->caret = nullptr;
    if (t->drop == it) t->drop = nullptr;
    // This frees the item; it must not be used afterwards.
    t->items.erase(it->id);
}

// Only the fields named in mask are taken. TVM_INSERTITEM and TVM_SETITEM share this, so it
// neither redraws nor notifies.
void SetFields(Item* it, const TVITEMA& in) {
    if (in.mask & TVIF_TEXT) {
        it->textCallback = in.pszText == LPSTR_TEXTCALLBACKA;
        it->text = it->textCallback || !in.pszText ? std::string() : std::string(in.pszText);
    }
    if (in.mask & TVIF_IMAGE) it->image = in.iImage;
    if (in.mask & TVIF_SELECTEDIMAGE) it->selImage = in.iSelectedImage;
    if (in.mask & TVIF_PARAM) it->param = in.lParam;
    if (in.mask & TVIF_CHILDREN)
        it->children = in.cChildren == I_CHILDRENCALLBACK ? -1 : (in.cChildren ? 1 : 0);
    // Only bits within stateMask change: state 0x1002 with mask 0xF000 and new value 0x2000
    // becomes 0x2002.
    if (in.mask & TVIF_STATE) it->state = (it->state & ~in.stateMask) | (in.state & in.stateMask);
}

HTREEITEM Insert(HWND h, Tree* t, const TVINSERTSTRUCTA* ins) {
    if (!ins) return nullptr;
    Item* parent = nullptr;
    if (ins->hParent && ins->hParent != TVI_ROOT) {
        parent = Find(t, ins->hParent);
        // An unknown parent fails the insert instead of turning the item into a root.
        if (!parent) return nullptr;
    }
    auto made = std::make_unique<Item>();
    Item* it = made.get();
    it->id = t->nextId++;
    it->parent = parent;
    TVITEMA fields = ins->item;
    // A new item may not arrive selected, as it would carry TVIS_SELECTED without being the caret.
    // The caller's structure is const, hence the copy.
    fields.stateMask &= ~(TVIS_SELECTED);
    SetFields(it, fields);
    std::vector<Item*>& sib = parent ? parent->kids : t->roots;
    // Appending is the fallback: it also holds for TVI_LAST, for null and for an hInsertAfter that
    // is not among these siblings.
    size_t at = sib.size();
    HTREEITEM after = ins->hInsertAfter;
    if (after == TVI_FIRST) {
        at = 0;
    } else if (after == TVI_SORT) {
        std::string text = TextOf(h, t, it);
        at = 0;
        // Steps over siblings that compare lower or equal, so an equal text goes after those
        // already there. The place is right only if the siblings are already in order.
        while (at < sib.size() && lstrcmpiA(TextOf(h, t, sib[at]).c_str(), text.c_str()) <= 0)
            ++at;
    } else if (after && after != TVI_LAST) {
        Item* prev = Find(t, after);
        auto pos = std::find(sib.begin(), sib.end(), prev);
        if (pos != sib.end()) at = static_cast<size_t>(pos - sib.begin()) + 1;
    }
    sib.insert(sib.begin() + static_cast<long>(at), it);
    // The map takes ownership here; from now on Find knows the handle.
    t->items[it->id] = std::move(made);
    UpdateScroll(h, t);
    InvalidateRect(h, nullptr, TRUE);
    return Handle(it);
}

// --- painting -------------------------------------------------------------------------------

// Every other pixel, on one checkerboard so that lines meeting at a corner keep the rhythm.
void Dotted(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
    // Both ends are included. Since the test uses client coordinates, pixel (28,8) is drawn and
    // (29,8) is not, whichever line it belongs to.
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (((x + y) & 1) == 0) SetPixelV(dc, x, y, c);
}

bool HasNextSibling(Tree* t, Item* it) {
    std::vector<Item*>& sib = Siblings(t, it);
    return !sib.empty() && sib.back() != it;
}

// The dotted lines of a row: from the item's own indent step across to its label, down its step
// to the sibling below, and down the step of every ancestor with a sibling still to come.
void Lines(HWND h, Tree* t, HDC dc, Item* it, int y, int indentEnd) {
    bool atRoot = (Style(h) & TVS_LINESATROOT) != 0;
    int rh = RowHeight(t), mid = y + rh / 2;
    COLORREF line = GetSysColor(COLOR_3DSHADOW);
    // The middle of the last indent step: with an indent of 19 and indentEnd 38 the step spans 19
    // to 37 and slot is 28. Paint and HitTest use the same formula for the button, so the three
    // have to change together.
    int slot = indentEnd - t->indent / 2 - 1;
    if (it->parent || atRoot) {
        Dotted(dc, slot, mid, indentEnd - 2, mid, line);
        // The first root has nothing above it, so its line starts at the middle of the row instead
        // of the top.
        bool firstOfAll = !it->parent && t->roots.front() == it;
        Dotted(dc, slot, firstOfAll ? mid : y, slot, HasNextSibling(t, it) ? y + rh - 1 : mid, line);
    }
    for (Item* a = it->parent; a; a = a->parent) {
        // Each step to the left belongs to the next ancestor: after 28 comes 9. A line is drawn
        // there only if that ancestor has a sibling further down for it to lead to.
        slot -= t->indent;
        if ((a->parent || atRoot) && HasNextSibling(t, a)) Dotted(dc, slot, y, slot, y + rh - 1, line);
    }
}

void Paint(HWND h, Tree* t, HDC dc) {
    RECT client;
    GetClientRect(h, &client);
    FillColor(dc, client, GetSysColor(COLOR_WINDOW));
    std::vector<Item*> rows = Rows(t);
    int rh = RowHeight(t);
    DWORD style = Style(h);
    for (int r = t->top; r < static_cast<int>(rows.size()); ++r) {
        int y = (r - t->top) * rh;
        // Only rows starting below the window are skipped; one cut off at the bottom is still
        // drawn.
        if (y >= client.bottom) break;
        Item* it = rows[static_cast<size_t>(r)];
        RowParts p = PartsOf(h, t, it);
        int mid = y + rh / 2;
        int slot = p.indentEnd - t->indent / 2 - 1; // centre of the last indent step
        bool rootSlot = it->parent || (style & TVS_LINESATROOT);
        // Drawn before the button, whose filled box then covers the lines crossing it.
        if (style & TVS_HASLINES) Lines(h, t, dc, it, y, p.indentEnd);
        if ((style & TVS_HASBUTTONS) && rootSlot && HasChildren(it)) {
            // A box 9 pixels wide and high around slot and mid; right and bottom are exclusive,
            // hence the extra 1.
            RECT b{slot - kButtonSize / 2, mid - kButtonSize / 2, slot + kButtonSize / 2 + 1,
                   mid + kButtonSize / 2 + 1};
            FillColor(dc, b, GetSysColor(COLOR_WINDOW));
            FrameRect(dc, &b, GetSysColorBrush(COLOR_3DSHADOW));
            FillColor(dc, RECT{slot - 2, mid, slot + 3, mid + 1}, GetSysColor(COLOR_WINDOWTEXT));
            // The horizontal bar alone is a minus; the vertical one makes it a plus for a
            // collapsed item.
            if (!Expanded(it))
                FillColor(dc, RECT{slot, mid - 2, slot + 1, mid + 3}, GetSysColor(COLOR_WINDOWTEXT));
        }
        UINT stateIndex = (it->state & TVIS_STATEIMAGEMASK) >> 12;
        if (t->stateImages && stateIndex)
            ImageList_Draw(t->stateImages, static_cast<int>(stateIndex), dc, p.stateLeft,
                           y + (rh - ImageSize(t->stateImages).cy) / 2, ILD_TRANSPARENT);
        // Without focus the selection shows only with TVS_SHOWSELALWAYS, and then in the grey face
        // colour with normal text. The choice of selImage below follows the state bit alone, so
        // that image stays even when the highlight is not shown.
        bool selected = (it->state & TVIS_SELECTED) && (t->focused || (style & TVS_SHOWSELALWAYS));
        if (t->images)
            ImageList_Draw(t->images, (it->state & TVIS_SELECTED) ? it->selImage : it->image, dc, p.iconLeft,
                           y + (rh - ImageSize(t->images).cy) / 2, ILD_TRANSPARENT);
        RECT label{p.labelLeft, y, p.labelRight, y + rh};
        // The drop target is highlighted whether or not the tree has the focus, next to the
        // selected item.
        bool hot = selected || it == t->drop;
        if (hot)
            FillColor(dc, label, GetSysColor(t->focused || it == t->drop ? COLOR_HIGHLIGHT : COLOR_3DFACE));
        RECT text = label;
        text.left += kLabelPad;
        DrawLabel(dc, t->font, TextOf(h, t, it), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                  GetSysColor(hot && (t->focused || it == t->drop) ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        if (t->focused && it == t->caret) DrawFocusRect(dc, &label);
    }
}

// --- input ------------------------------------------------------------------------------------

Item* HitTest(HWND h, Tree* t, POINT pt, UINT& flags) {
    RECT client;
    GetClientRect(h, &client);
    flags = 0;
    if (pt.y < 0) flags |= TVHT_ABOVE;
    if (pt.y >= client.bottom) flags |= TVHT_BELOW;
    if (pt.x < 0) flags |= TVHT_TOLEFT;
    if (pt.x >= client.right) flags |= TVHT_TORIGHT;
    // Outside the client area the result is one or two directions, such as above and to the left,
    // and no item.
    if (flags) return nullptr;
    std::vector<Item*> rows = Rows(t);
    // With 16-pixel rows and row 5 at the top, y = 35 falls in row 7.
    int r = t->top + pt.y / RowHeight(t);
    if (r >= static_cast<int>(rows.size())) {
        flags = TVHT_NOWHERE;
        return nullptr;
    }
    Item* it = rows[static_cast<size_t>(r)];
    RowParts p = PartsOf(h, t, it);
    int slot = p.indentEnd - t->indent / 2 - 1;
    bool rootSlot = it->parent || (Style(h) & TVS_LINESATROOT);
    // The parts are tested from left to right, so each test needs only the right edge of its part.
    if (pt.x < p.indentEnd) {
        // The sensitive area is one pixel wider than the box on each side, 23 to 33 for a slot at
        // 28, and as tall as the row. It needs the same conditions under which Paint draws the
        // button.
        bool button = (Style(h) & TVS_HASBUTTONS) && rootSlot && HasChildren(it) &&
                      pt.x >= slot - kButtonSize / 2 - 1 && pt.x <= slot + kButtonSize / 2 + 1;
        flags = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (pt.x < p.stateRight) {
        flags = TVHT_ONITEMSTATEICON;
    } else if (pt.x < p.iconRight) {
        flags = TVHT_ONITEMICON;
    } else if (pt.x < p.labelRight) {
        flags = TVHT_ONITEMLABEL;
    } else {
        flags = TVHT_ONITEMRIGHT;
    }
    return it;
}

void Click(HWND h, Tree* t, POINT pt, bool dbl) {
    if (GetFocus() != h) SetFocus(h);
    UINT flags = 0;
    Item* it = HitTest(h, t, pt, flags);
    // The parent hears of the click before the tree acts on it; a nonzero answer stops the tree's
    // own handling.
    if (SendNotify(h, dbl ? NM_DBLCLK : NM_CLICK) || !IsWindow(h)) return;
    if (!it) return;
    // A click on the button opens or closes the branch without selecting the item.
    if (flags & TVHT_ONITEMBUTTON) {
        Expand(h, t, it, TVE_TOGGLE, true);
        return;
    }
    if (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON | TVHT_ONITEMSTATEICON)) {
        Select(h, t, it, TVC_BYMOUSE);
        // A double click on the label or an icon selects and then toggles; the selection
        // notifications may have closed the window, hence the check.
        if (dbl && IsWindow(h)) Expand(h, t, it, TVE_TOGGLE, true);
    }
}

void KeyDown(HWND h, Tree* t, UINT vk) {
    NMTVKEYDOWN nm{};
    nm.wVKey = static_cast<WORD>(vk);
    SendNotify(h, TVN_KEYDOWN, &nm.hdr);
    if (!IsWindow(h)) return;
    // Collected after the notification, because the parent may have changed the tree while
    // handling the key.
    std::vector<Item*> rows = Rows(t);
    if (rows.empty()) return;
    // Without a caret this is -1, so both the up and the down key select the first row.
    int at = t->caret ? RowOf(t, t->caret) : -1;
    Item* to = nullptr;
    switch (vk) {
    case VK_UP:
        to = rows[static_cast<size_t>(std::max(0, at - 1))];
        break;
    case VK_DOWN:
        to = rows[static_cast<size_t>(std::min(static_cast<int>(rows.size()) - 1, at + 1))];
        break;
    case VK_HOME:
        to = rows.front();
        break;
    case VK_END:
        to = rows.back();
        break;
    case VK_PRIOR:
        // Moves by a page less one row, so one row stays as a guide: from row 20 with a page of 10
        // to row 11, and with page down to row 29.
        to = rows[static_cast<size_t>(std::max(0, at - VisibleRows(h, t) + 1))];
        break;
    case VK_NEXT:
        to = rows[static_cast<size_t>(
            std::min(static_cast<int>(rows.size()) - 1, at + VisibleRows(h, t) - 1))];
        break;
    case VK_LEFT:
        if (!t->caret) return;
        // The first press closes an open item, the next one goes to its parent. At a closed root
        // the parent is null and nothing happens.
        if (Expanded(t->caret))
            Expand(h, t, t->caret, TVE_COLLAPSE, true);
        else
            to = t->caret->parent;
        break;
    case VK_RIGHT:
        if (!t->caret || !HasChildren(t->caret)) return;
        // The first press opens the item, the next one goes to its first child.
        if (!Expanded(t->caret))
            Expand(h, t, t->caret, TVE_EXPAND, true);
        else if (!t->caret->kids.empty())
            to = t->caret->kids.front();
        break;
    case VK_ADD:
    case VK_SUBTRACT:
        if (t->caret) Expand(h, t, t->caret, vk == VK_ADD ? TVE_EXPAND : TVE_COLLAPSE, true);
        return;
    default:
        return;
    }
    if (to) Select(h, t, to, TVC_BYKEYBOARD);
}

// --- messages -------------------------------------------------------------------------------

Item* Next(Tree* t, Item* it, UINT code) {
    switch (code) {
    case TVGN_ROOT:
        return t->roots.empty() ? nullptr : t->roots.front();
    case TVGN_CARET:
        return t->caret;
    case TVGN_DROPHILITE:
        return t->drop;
    case TVGN_FIRSTVISIBLE: {
        std::vector<Item*> rows = Rows(t);
        return t->top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(t->top)] : nullptr;
    }
    default:
        break;
    }
    if (!it) return nullptr;
    switch (code) {
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        std::vector<Item*>& sib = Siblings(t, it);
        auto pos = std::find(sib.begin(), sib.end(), it);
        if (code == TVGN_NEXT) return pos + 1 < sib.end() ? *(pos + 1) : nullptr;
        return pos > sib.begin() ? *(pos - 1) : nullptr;
    }
    case TVGN_PARENT:
        return it->parent;
    case TVGN_CHILD:
        return it->kids.empty() ? nullptr : it->kids.front();
    // Visible here means having a row, so the neighbour may be scrolled out of view.
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        std::vector<Item*> rows = Rows(t);
        int r = RowOf(t, it);
        if (r < 0) return nullptr;
        r += code == TVGN_NEXTVISIBLE ? 1 : -1;
        return r >= 0 && r < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r)] : nullptr;
    }
    default:
        return nullptr;
    }
}

LRESULT GetItem(HWND h, Tree* t, TVITEMA* out) {
    Item* it = out ? Find(t, out->hItem) : nullptr;
    if (!it) return FALSE;
    if (out->mask & TVIF_TEXT) {
        std::string text = TextOf(h, t, it);
        // The text is copied to the caller's buffer and cut to cchTextMax, the ending zero
        // included.
        if (out->pszText && out->cchTextMax > 0) lstrcpynA(out->pszText, text.c_str(), out->cchTextMax);
    }
    if (out->mask & TVIF_IMAGE) out->iImage = it->image;
    if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = it->selImage;
    if (out->mask & TVIF_PARAM) out->lParam = it->param;
    if (out->mask & TVIF_STATE) out->state = it->state & out->stateMask;
    if (out->mask & TVIF_CHILDREN)
        out->cChildren = it->children == -1 ? I_CHILDRENCALLBACK : HasChildren(it) ? 1 : 0;
    return TRUE;
}

LRESULT SetItem(HWND h, Tree* t, const TVITEMA* in) {
    Item* it = in ? Find(t, in->hItem) : nullptr;
    if (!it) return FALSE;
    bool wasSelected = (it->state & TVIS_SELECTED) != 0;
    SetFields(it, *in);
    if ((in->mask & TVIF_STATE) && (in->stateMask & TVIS_SELECTED) && !wasSelected &&
        (it->state & TVIS_SELECTED) && t->caret != it && t->caret)
        t->caret->state &= ~TVIS_SELECTED;
    UpdateScroll(h, t);
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}

LRESULT ItemRect(HWND h, Tree* t, WPARAM textOnly, RECT* r) {
    if (!r) return FALSE;
    HTREEITEM asked = nullptr;
    // Has to be read before the rectangle is written, since both use the same memory.
    std::memcpy(&asked, r, sizeof asked); // the item comes in the rectangle
    Item* it = Find(t, asked);
    int row = it ? RowOf(t, it) : -1;
    // Fails only for an unknown item or one in a collapsed branch. A row scrolled out of view
    // succeeds, with a y above or below the client area.
    if (row < 0) return FALSE;
    int y = (row - t->top) * RowHeight(t);
    if (textOnly) {
        RowParts p = PartsOf(h, t, it);
        *r = RECT{p.labelLeft, y, p.labelRight, y + RowHeight(t)};
    } else {
        RECT client;
        GetClientRect(h, &client);
        *r = RECT{0, y, client.right, y + RowHeight(t)};
    }
    return TRUE;
}

void SortKids(HWND h, Tree* t, std::vector<Item*>& level, bool deep) {
    // Only the pointers change order, so handles, caret and children stay as they are, and equal
    // texts keep their order. For callback items each comparison asks the parent twice.
    std::stable_sort(level.begin(), level.end(), [&](Item* a, Item* b) {
        return lstrcmpiA(TextOf(h, t, a).c_str(), TextOf(h, t, b).c_str()) < 0;
    });
    if (deep)
        for (Item* it : level)
            SortKids(h, t, it->kids, true);
}

LRESULT Message(HWND h, Tree* t, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto item = reinterpret_cast<HTREEITEM>(lParam);
    switch (msg) {
    case TVM_INSERTITEMA:
        return reinterpret_cast<LRESULT>(Insert(h, t, reinterpret_cast<const TVINSERTSTRUCTA*>(lParam)));
    case TVM_DELETEITEM: {
        if (!item || item == TVI_ROOT) {
            // A copy again, since Remove takes each root out of t->roots.
            std::vector<Item*> roots = t->roots;
            for (Item* r : roots)
                Remove(h, t, r);
        } else {
            Item* it = Find(t, item);
            if (!it) return FALSE;
            Remove(h, t, it);
        }
        UpdateScroll(h, t);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TVM_EXPAND:
        // An unknown handle becomes null here, which Expand answers with false.
        return Expand(h, t, Find(t, item), static_cast<UINT>(wParam), false) ? TRUE : FALSE;
    case TVM_GETITEMRECT:
        return ItemRect(h, t, wParam, reinterpret_cast<RECT*>(lParam));
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(t->items.size());
    case TVM_GETINDENT:
        return t->indent;
    case TVM_SETINDENT:
        t->indent = std::max(static_cast<int>(wParam), 4);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? t->stateImages : t->images);
    case TVM_SETIMAGELIST: {
        HIMAGELIST& slot = wParam == TVSIL_STATE ? t->stateImages : t->images;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        // Another image size may change the row height, and with it the number of rows on a page.
        UpdateScroll(h, t);
        InvalidateRect(h, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
        // The children of TVI_ROOT (or of no item) are the roots.
        if (wParam == TVGN_CHILD && (!item || item == TVI_ROOT))
            return reinterpret_cast<LRESULT>(Handle(Next(t, nullptr, TVGN_ROOT)));
        return reinterpret_cast<LRESULT>(Handle(Next(t, Find(t, item), static_cast<UINT>(wParam))));
    case TVM_SELECTITEM: {
        Item* it = item ? Find(t, item) : nullptr;
        // Null is a valid request to clear the selection or the drop target, so an unknown handle
        // is turned away here and not taken for null.
        if (item && !it) return FALSE;
        if (wParam == TVGN_CARET) return Select(h, t, it, TVC_UNKNOWN) ? TRUE : FALSE;
        if (wParam == TVGN_DROPHILITE) {
            t->drop = it;
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        if (wParam == TVGN_FIRSTVISIBLE && it) {
            // Opens the ancestors first so that the item has a row to scroll to. Near the end of
            // the tree it may not reach the top, as ScrollTo keeps the last page full.
            EnsureVisible(h, t, it);
            ScrollTo(h, t, RowOf(t, it));
            return TRUE;
        }
        return FALSE;
    }
    case TVM_GETITEMA:
        return GetItem(h, t, reinterpret_cast<TVITEMA*>(lParam));
    case TVM_SETITEMA:
        return SetItem(h, t, reinterpret_cast<const TVITEMA*>(lParam));
    case TVM_GETVISIBLECOUNT:
        return VisibleRows(h, t);
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!info) return 0;
        info->hItem = Handle(HitTest(h, t, info->pt, info->flags));
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
        Item* it = Find(t, item);
        if (!it) return FALSE;
        EnsureVisible(h, t, it);
        return TRUE;
    }
    case TVM_SORTCHILDREN: {
        Item* it = item && item != TVI_ROOT ? Find(t, item) : nullptr;
        SortKids(h, t, it ? it->kids : t->roots, wParam != 0);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    default:
        return 0;
    }
}

LRESULT CALLBACK TreeProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) AttachData<Tree>(h);
    Tree* t = DataOf<Tree>(h);
    if (!t) return DefWindowProcA(h, msg, wParam, lParam);
    if (msg >= TV_FIRST && msg < TV_FIRST + 0x100) return Message(h, t, msg, wParam, lParam);
    switch (msg) {
    case WM_DESTROY:
        // Done while the window still exists, so the parent gets a TVN_DELETEITEM for each item
        // and can release its data.
        Message(h, t, TVM_DELETEITEM, 0, 0);
        return 0;
    case WM_NCDESTROY:
        FreeData<Tree>(h);
        return 0;
    case WM_SETFONT:
        t->font = reinterpret_cast<HFONT>(wParam);
        // The font decides the row height, so the page size and the scroll range may change. The
        // font stays with its owner.
        UpdateScroll(h, t);
        if (lParam) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(t->font);
    case WM_SIZE:
        UpdateScroll(h, t);
        return 0;
    case WM_PAINT:
        return PaintControl(h, [&](HDC dc) { Paint(h, t, dc); });
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        t->focused = msg == WM_SETFOCUS;
        InvalidateRect(h, nullptr, FALSE);
        SendNotify(h, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        Click(h, t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, msg == WM_LBUTTONDBLCLK);
        return 0;
    case WM_RBUTTONDOWN:
        SendNotify(h, NM_RCLICK);
        return 0;
    case WM_KEYDOWN:
        KeyDown(h, t, static_cast<UINT>(wParam));
        return 0;
    case WM_VSCROLL: {
        int top = t->top, page = VisibleRows(h, t);
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            --top;
            break;
        case SB_LINEDOWN:
            ++top;
            break;
        case SB_PAGEUP:
            top -= page;
            break;
        case SB_PAGEDOWN:
            top += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // While dragging, the message carries the position as a row index. Like the other
            // cases this may be out of range until ScrollTo clamps it.
            top = static_cast<short>(HIWORD(wParam));
            break;
        default:
            return 0;
        }
        ScrollTo(h, t, top);
        return 0;
    }
    case WM_GETDLGCODE:
        // In a dialog this brings the arrow keys to the tree, where they would otherwise move the
        // focus between controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterTreeView() {
    RegisterControl(WC_TREEVIEWA, TreeProc);
}

} // namespace standin::comctl
