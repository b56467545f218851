// The tab control: one row of tabs with texts, images and data, the selected tab raised over the
// page frame, TCN_SELCHANGING (which may refuse) and TCN_SELCHANGE for clicks and arrow keys,
// and TCM_ADJUSTRECT between the window and its display area.
#include "comctl.h"

#include <algorithm>

namespace standin::comctl {
namespace {

// Runs a single row of tabs above a raised page frame. No tab positions are stored: ItemRect adds
// up label and image widths each time, and painting, hit testing, invalidation and TCM_GETITEMRECT
// all build on it, so they agree after any change of text, font or images. TabProc sends the TCM_
// range to Message, which passes item messages on to ItemMessage. Clicks, arrow keys and
// TCM_SETCURFOCUS go through Choose, which notifies the parent, while TCM_SETCURSEL changes the
// selection silently.
constexpr int kPadX = 6, kPadY = 3, kFrame = 2, kRaise = 2;

struct TabItem {
    std::string text;
    int image = -1;
    LPARAM param = 0;
};

struct Tab {
    std::vector<TabItem> items;
    // Index of the selected tab, or -1 for none; inserting and deleting items must keep it
    // pointing at the same tab.
    int cur = -1;
    int focus = -1;
    HFONT font = nullptr;
    // Borrowed: the control never destroys the list, and TCM_SETIMAGELIST returns the previous one
    // to the caller.
    HIMAGELIST images = nullptr;
    bool focused = false;
};

int Count(const Tab* d) {
    return static_cast<int>(d->items.size());
}

int TabHeight(const Tab* d) {
    return LabelSize(d->font, "Ag").cy + 2 * kPadY;
}

// A tab's width: its label and, when it has one, its image.
int TabWidth(const Tab* d, int i) {
    const TabItem& it = d->items[static_cast<size_t>(i)];
    int w = LabelSize(d->font, it.text).cx + 2 * kPadX;
    if (d->images && it.image >= 0) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(d->images, &cx, &cy);
        w += cx + kPadX;
    }
    return w;
}

// The row starts at x = 2, and each tab begins where the one before ends: widths 40 and 50 put tab
// 1 at 42 to 92. This is the unraised rectangle; callers enlarge it for the selected tab. i must
// be a valid index.
RECT ItemRect(const Tab* d, int i) {
    int x = kRaise;
    for (int k = 0; k < i; ++k)
        x += TabWidth(d, k);
    return RECT{x, kRaise, x + TabWidth(d, i), kRaise + TabHeight(d)};
}

// Repaints tab i as drawn raised (selected) or not, and no more: the body and the controls
// lying on it stay as they are.
void InvalidateTab(HWND h, const Tab* d, int i) {
    // Callers pass d->cur unchecked, so -1 for no selection must simply do nothing.
    if (i < 0 || i >= Count(d)) return;
    RECT r = ItemRect(d, i);
    InflateRect(&r, kRaise, kRaise);
    r.bottom += 2; // the raised tab covers the body's top edge
    InvalidateRect(h, &r, TRUE);
}

int HitTest(const Tab* d, POINT p) {
    for (int i = 0; i < Count(d); ++i) {
        RECT r = ItemRect(d, i);
        // The selected tab is tested at its raised size, but the first match from the left wins.
        // With tab 1 selected at 42 to 92, x = 93 hits tab 1 rather than tab 2, while x = 41 still
        // hits tab 0.
        if (i == d->cur) InflateRect(&r, kRaise, kRaise);
        if (PtInRect(&r, p)) return i;
    }
    return -1;
}

// A user's choice: asks before and tells after.
void Choose(HWND h, Tab* d, int i) {
    // Arrow keys pass cur - 1 or cur + 1 without a check, so moves past either end stop here, as
    // does choosing the current tab again; neither sends a notification.
    if (i < 0 || i >= Count(d) || i == d->cur) return;
    // A nonzero reply from the parent refuses the change, and nothing has been altered yet.
    if (SendNotify(h, TCN_SELCHANGING)) return;
    // Invalidated now because the old index is lost on the next line.
    InvalidateTab(h, d, d->cur);
    d->cur = d->focus = i;
    InvalidateTab(h, d, i);
    // Sent after cur is set, so a parent that answers by asking for TCM_GETCURSEL gets the new
    // tab.
    SendNotify(h, TCN_SELCHANGE);
}

void Paint(HWND h, Tab* d, HDC dc) {
    RECT client;
    GetClientRect(h, &client);
    HWND parent = GetParent(h);
    // The parent is asked for its dialog background brush, so the strip behind the tabs matches
    // the dialog; without a parent or a brush the plain face colour is used.
    HBRUSH back =
        parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(h)))
               : nullptr;
    if (back)
        FillRect(dc, &client, back);
    else
        FillColor(dc, client, GetSysColor(COLOR_3DFACE));
    // The frame's top is the bottom of the unselected tabs. It is drawn before the tabs so that
    // the selected one can cover part of its edge.
    RECT frame{0, TabHeight(d) + kRaise, client.right, client.bottom};
    DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
    for (int i = 0; i < Count(d); ++i) {
        RECT r = ItemRect(d, i);
        bool selected = i == d->cur;
        if (selected) {
            InflateRect(&r, kRaise, kRaise);
            // If unselected tabs end at B, the raised rectangle ends at B + 1 and the fill below
            // reaches B + 2. That hides the two-pixel frame edge under the selected tab, which
            // then seems to join the page.
            r.bottom -= kRaise - 1;
        }
        FillColor(dc, RECT{r.left, r.top, r.right, r.bottom + (selected ? 1 : 0)}, GetSysColor(COLOR_3DFACE));
        DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        RECT label = r;
        const TabItem& it = d->items[static_cast<size_t>(i)];
        if (d->images && it.image >= 0) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(d->images, &cx, &cy);
            ImageList_Draw(d->images, it.image, dc, label.left + kPadX,
                           label.top + (label.bottom - label.top - cy) / 2, ILD_TRANSPARENT);
            // Moves the label past the image, so the text is centred in the space that is left.
            label.left += cx + kPadX;
        }
        DrawLabel(dc, d->font, it.text, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                  GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        if (selected && d->focused) {
            RECT f = r;
            InflateRect(&f, -3, -3);
            DrawFocusRect(dc, &f);
        }
    }
}

LRESULT ItemMessage(HWND h, Tab* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    int i = static_cast<int>(static_cast<INT_PTR>(wParam));
    auto* item = reinterpret_cast<TCITEMA*>(lParam);
    switch (msg) {
    case TCM_INSERTITEMA: {
        if (!item || i < 0) return -1;
        // An index past the end appends: 99 with two tabs inserts at 2.
        i = std::min(i, Count(d));
        TabItem it;
        if ((item->mask & TCIF_TEXT) && item->pszText) it.text = item->pszText;
        if (item->mask & TCIF_IMAGE) it.image = item->iImage;
        if (item->mask & TCIF_PARAM) it.param = item->lParam;
        d->items.insert(d->items.begin() + i, it);
        // With nothing selected, an insertion selects tab 0 without notifying. Otherwise a tab
        // inserted at or before the current one shifts the index: with cur 1, inserting at 0 makes
        // it 2.
        if (d->cur < 0)
            d->cur = d->focus = 0;
        else if (d->cur >= i && Count(d) > 1)
            ++d->cur;
        InvalidateRect(h, nullptr, TRUE);
        return i;
    }
    case TCM_SETITEMA:
    case TCM_GETITEMA: {
        if (!item || i < 0 || i >= Count(d)) return FALSE;
        TabItem& it = d->items[static_cast<size_t>(i)];
        if (msg == TCM_GETITEMA) {
            // lstrcpynA cuts the text to cchTextMax, terminator included.
            if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0)
                lstrcpynA(item->pszText, it.text.c_str(), item->cchTextMax);
            if (item->mask & TCIF_IMAGE) item->iImage = it.image;
            if (item->mask & TCIF_PARAM) item->lParam = it.param;
            return TRUE;
        }
        if ((item->mask & TCIF_TEXT) && item->pszText) it.text = item->pszText;
        if (item->mask & TCIF_IMAGE) it.image = item->iImage;
        if (item->mask & TCIF_PARAM) it.param = item->lParam;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TCM_DELETEITEM:
        if (i < 0 || i >= Count(d)) return FALSE;
        d->items.erase(d->items.begin() + i);
        // Deleting the current tab leaves no selection and sends nothing. Deleting an earlier one
        // moves the index down, so cur 2 becomes 1 and still means the same tab.
        if (d->cur == i)
            d->cur = -1;
        else if (d->cur > i)
            --d->cur;
        d->focus = d->cur;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case TCM_DELETEALLITEMS:
        d->items.clear();
        d->cur = d->focus = -1;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case TCM_GETITEMRECT:
        if (i < 0 || i >= Count(d) || !lParam) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(d, i);
        return TRUE;
    default:
        return 0;
    }
}

LRESULT Message(HWND h, Tab* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case TCM_GETITEMCOUNT:
        return Count(d);
    case TCM_GETCURSEL:
        return d->cur;
    case TCM_SETCURSEL: {
        int i = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (i < 0 || i >= Count(d)) return -1;
        // Returned to the caller, so -1 can mean either a refused index or that nothing was
        // selected before.
        int old = d->cur;
        InvalidateTab(h, d, old);
        d->cur = d->focus = i;
        InvalidateTab(h, d, i);
        return old;
    }
    case TCM_GETCURFOCUS:
        return d->focus;
    case TCM_SETCURFOCUS:
        Choose(h, d, static_cast<int>(wParam));
        return 0;
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!info) return -1;
        int i = HitTest(d, info->pt);
        info->flags = i < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
        return i;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return 0;
        // The two branches are exact inverses. With a tab height of 19, top is 23, and the window
        // rectangle {0, 0, 300, 200} becomes the display area {4, 25, 296, 196}; a nonzero wParam
        // turns it back.
        int top = TabHeight(d) + kRaise + kFrame;
        if (wParam) {
            r->left -= kFrame + 2;
            r->right += kFrame + 2;
            r->top -= top + 2;
            r->bottom += kFrame + 2;
        } else {
            r->left += kFrame + 2;
            r->right -= kFrame + 2;
            r->top += top + 2;
            r->bottom -= kFrame + 2;
        }
        return 0;
    }
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = d->images;
        d->images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(h, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(d->images);
    case TCM_GETROWCOUNT:
        return 1;
    default:
        return ItemMessage(h, d, msg, wParam, lParam);
    }
}

LRESULT CALLBACK TabProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) AttachData<Tab>(h);
    Tab* d = DataOf<Tab>(h);
    if (!d) return DefWindowProcA(h, msg, wParam, lParam);
    if (msg >= TCM_FIRST && msg < TCM_FIRST + 0x100) return Message(h, d, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY:
        // The record is gone after this, so d must not be used again.
        FreeData<Tab>(h);
        return 0;
    case WM_SETFONT:
        d->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(d->font);
    case WM_PAINT:
        return PaintControl(h, [&](HDC dc) { Paint(h, d, dc); });
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN: {
        int i = HitTest(d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (i < 0) return 0;
        // Focus is taken before the choice, so it moves even when the parent then refuses the
        // change.
        if (!(GetWindowLongA(h, GWL_STYLE) & TCS_FOCUSNEVER)) SetFocus(h);
        Choose(h, d, i);
        // Sent for any click on a tab, also when the selection was refused or already there, and
        // after the selection notifications.
        SendNotify(h, NM_CLICK);
        return 0;
    }
    case WM_KEYDOWN: {
        NMHDR nm{};
        SendNotify(h, TCN_KEYDOWN, &nm);
        // cur is read after TCN_KEYDOWN has been sent, so a selection the parent sets while
        // handling it is the starting point.
        if (wParam == VK_LEFT) Choose(h, d, d->cur - 1);
        if (wParam == VK_RIGHT) Choose(h, d, d->cur + 1);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        d->focused = msg == WM_SETFOCUS;
        InvalidateTab(h, d, d->cur); // the focus rectangle lies on the current tab
        return 0;
    case WM_GETDLGCODE:
        // Asks the dialog manager to leave the arrow keys to the control instead of moving the
        // focus with them.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterTab() {
    RegisterControl(WC_TABCONTROLA, TabProc);
}

} // namespace standin::comctl
