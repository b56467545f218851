/*
 * Draws a strip of tabs over a framed page and swaps the controls that belong to the tabs. A page
 * is either a range of item ids in the parent or a list of windows, and two flags in the record
 * decide which for the control as a whole. Clicks and arrow keys go through TabCtlSelect to
 * Select, which hides the old page, shows the new one and then tells the parent by WM_COMMAND.
 * Adding a tab clears the tab size; the next Paint works it out again and makes the first
 * selection if there is none. The record is attached at WM_CREATE and freed at WM_DESTROY.
 */
#include "tabctl.h"

#include "ctlclass.h"
#include "ctlrecord.h"
#include "msgbox.h"
#include "rdlutils.h"

#include <algorithm>
#include <cstring>

namespace {

const char kModule[] = "tabctl.cpp";
enum : int { kLineRecordAlloc = 263, kLineTabsAlloc = 289 };
// Only the starting room of the batch: DeferWindowPos enlarges it when a page has more windows.
constexpr int kDeferRoom = 30;
constexpr size_t kPrefixLength = sizeof kTabCtlMnemonicPrefix - 1;

// The zeroing matters: the window lists get their closing null from it.
void* HeapZeroed(size_t bytes) {
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}
void HeapRelease(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

TabCtlRecord* RecordOf(HWND window) {
    return CtlRecordGet<TabCtlRecord>(window);
}

// Tabs the control may read: the owner may have raised count past the array.
int UsableCount(const TabCtlRecord* r) {
    return std::clamp(r->count, 0, r->capacity);
}

// Class names are compared without regard to case, as Windows reports these two as "Static" and
// "Button".
bool TakesMnemonic(HWND window) {
    char name[32] = "";
    GetClassNameA(window, name, sizeof name);
    return lstrcmpiA(name, "static") == 0 || lstrcmpiA(name, "button") == 0;
}

// Puts the prefix before the text while a page is hidden; RestoreMnemonic takes it off again. A
// text that already has it is left alone, so a second call changes nothing.
void DefuseMnemonic(HWND window) {
    if (!TakesMnemonic(window)) return;
    char text[128] = "";
    GetWindowTextA(window, text, 128);
    // A text too long for the prefix is skipped, which includes any that was cut to 127 characters
    // on reading. So a cut text is never written back.
    size_t length = std::strlen(text);
    if (std::strncmp(text, kTabCtlMnemonicPrefix, kPrefixLength) == 0 || length + 2 * kPrefixLength >= 128)
        return;
    char defused[128];
    std::memcpy(defused, kTabCtlMnemonicPrefix, kPrefixLength);
    std::memcpy(defused + kPrefixLength, text, length + 1);
    SetWindowTextA(window, defused);
}

void RestoreMnemonic(HWND window) {
    if (!TakesMnemonic(window)) return;
    char text[128] = "";
    GetWindowTextA(window, text, 128);
    if (std::strncmp(text, kTabCtlMnemonicPrefix, kPrefixLength) == 0)
        SetWindowTextA(window, text + kPrefixLength);
}

// Shows or hides one window, in the batch when there is one.
void Place(HDWP* batch, HWND window, bool show) {
    UINT flags =
        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    // After a failed DeferWindowPos *batch is null and the remaining windows are passed over;
    // Select then does the whole swap again without a batch.
    if (batch && *batch)
        *batch = DeferWindowPos(*batch, window, nullptr, 0, 0, 0, 0, flags);
    else if (!batch)
        SetWindowPos(window, nullptr, 0, 0, 0, 0, flags);
}

// The index must be valid. `save` is true only on the first try of a swap, when the windows still
// have the state the user left them in.
void HidePage(TabCtlRecord* r, int index, HDWP* batch, bool save) {
    TabCtlTab& tab = r->tabs[index];
    if (r->itemRangePages) {
        // A new tab has the range 0 to -1, so the loop does not run for it. Ids without a window
        // are passed over.
        for (int id = tab.firstItem; id <= tab.lastItem; ++id) {
            HWND item = GetDlgItem(r->parent, id);
            if (!item) continue;
            EnableWindow(item, FALSE);
            DefuseMnemonic(item);
            Place(batch, item, false);
        }
        return;
    }
    if (!r->windowListPages || !tab.windows) return;
    for (int i = 0; tab.windows[i]; ++i) {
        HWND w = tab.windows[i];
        // Taken before the window is disabled below, since ShowPage gives back exactly this state.
        if (save) {
            tab.savedVisible[i] = IsWindowVisible(w);
            tab.savedEnabled[i] = IsWindowEnabled(w);
        }
        // Redrawing is off while the window is disabled and its text changed, to avoid painting
        // the steps in between.
        SendMessageA(w, WM_SETREDRAW, FALSE, 0);
        EnableWindow(w, FALSE);
        DefuseMnemonic(w);
        // Turning redraw on again sets the window's visible style, so hiding must come after this.
        SendMessageA(w, WM_SETREDRAW, TRUE, 0);
        Place(batch, w, false);
    }
}

void ShowPage(TabCtlRecord* r, int index, HDWP* batch) {
    TabCtlTab& tab = r->tabs[index];
    if (r->itemRangePages) {
        for (int id = tab.firstItem; id <= tab.lastItem; ++id) {
            HWND item = GetDlgItem(r->parent, id);
            if (!item) continue;
            // Items of a range are enabled and shown whatever their state was before; only window
            // lists remember it.
            EnableWindow(item, TRUE);
            RestoreMnemonic(item);
            Place(batch, item, true);
        }
        return;
    }
    if (!r->windowListPages || !tab.windows) return;
    for (int i = 0; tab.windows[i]; ++i) {
        HWND w = tab.windows[i];
        EnableWindow(w, tab.savedEnabled[i]);
        RestoreMnemonic(w);
        // A window that was hidden when its page was left stays hidden now.
        Place(batch, w, tab.savedVisible[i] != 0);
    }
}

// Before the first selection: whatever of any page is not visible is made inert.
void DisableHiddenPages(TabCtlRecord* r) {
    for (int i = 0; i < UsableCount(r); ++i) {
        const TabCtlTab& tab = r->tabs[i];
        if (r->itemRangePages) {
            for (int id = tab.firstItem; id <= tab.lastItem; ++id) {
                HWND item = GetDlgItem(r->parent, id);
                if (item && !IsWindowVisible(item)) {
                    EnableWindow(item, FALSE);
                    DefuseMnemonic(item);
                }
            }
        } else if (r->windowListPages && tab.windows) {
            // The saved enabled state is not touched: TabCtlSetWindowPage took it earlier, so
            // ShowPage can still undo this disabling.
            for (int k = 0; tab.windows[k]; ++k)
                if (!IsWindowVisible(tab.windows[k])) {
                    EnableWindow(tab.windows[k], FALSE);
                    DefuseMnemonic(tab.windows[k]);
                }
        }
    }
}

// A font set by WM_SETFONT goes first; otherwise the parent is asked each time, so a change of its
// font is followed.
HFONT FontOf(const TabCtlRecord* r) {
    if (r->font) return r->font;
    return reinterpret_cast<HFONT>(SendMessageA(r->parent, WM_GETFONT, 0, 0));
}

SIZE BitmapSize(HINSTANCE module, UINT id) {
    SIZE size = {0, 0};
    HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(id));
    if (!bitmap) return size;
    BITMAP info = {};
    if (GetObjectA(bitmap, sizeof info, &info)) size = {info.bmWidth, info.bmHeight};
    DeleteObject(bitmap);
    return size;
}

SIZE TextSize(HDC dc, const char* text) {
    SIZE size = {0, 0};
    if (text) GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
    return size;
}

// All tabs share the size of the largest. With a widest label of 60 and a "0" of 8 by 16, a tab is
// 60 + 16 + 6 = 82 wide and 16 + 8 + 6 = 30 high, and three tabs make a strip of 247 by 31.
void WorkOutTabSize(TabCtlRecord* r, HDC dc) {
    HGDIOBJ old = SelectObject(dc, FontOf(r));
    SIZE zero = TextSize(dc, "0");
    int widest = 0, tallestBitmap = 0;
    for (int i = 0; i < UsableCount(r); ++i) {
        const TabCtlTab& tab = r->tabs[i];
        if (tab.bitmap) {
            SIZE b = BitmapSize(r->module, tab.bitmap);
            widest = std::max(widest, int(b.cx));
            tallestBitmap = std::max(tallestBitmap, int(b.cy));
        } else {
            widest = std::max(widest, int(TextSize(dc, tab.label).cx));
        }
    }
    SelectObject(dc, old);
    r->tabWidth = widest + 2 * zero.cx + 6;
    r->tabHeight = std::max(int(zero.cy), tallestBitmap) + zero.cy / 2 + 6;
    r->stripRect = {0, 0, UsableCount(r) * r->tabWidth + 1, r->tabHeight + 1};
}

void Select(TabCtlRecord* r, int index, BOOL repaint, bool takeFocus);

// The current tab begins at the top and the others 2 pixels lower. Neighbours share an edge: at a
// width of 82, tab 0 ends and tab 1 begins at x = 82.
RECT TabRect(const TabCtlRecord* r, int i) {
    return {i * r->tabWidth, i == r->current ? 0 : 2, (i + 1) * r->tabWidth, r->tabHeight - 1};
}

void DrawFocus(TabCtlRecord* r, HDC dc) {
    // Nothing can be drawn before there is a selection and a known tab size.
    if (r->current < 0 || r->current >= UsableCount(r) || r->tabWidth == 0) return;
    const TabCtlTab& tab = r->tabs[r->current];
    RECT t = TabRect(r, r->current);
    RECT focus = {t.left + 1, 1, t.right, r->tabHeight - 1};
    if (!tab.bitmap) {
        HGDIOBJ old = SelectObject(dc, FontOf(r));
        SIZE s = TextSize(dc, tab.label);
        SelectObject(dc, old);
        int x = t.left + (r->tabWidth - s.cx) / 2;
        int y = 3 + (r->tabHeight - 3 - s.cy) / 2;
        // Two pixels around the centred label; a bitmap tab has its rectangle along the tab's
        // edges instead.
        focus = {x - 2, y - 2, x + s.cx + 2, y + s.cy + 2};
    }
    // DrawFocusRect inverts, so drawing the same rectangle again erases it. The rectangle must
    // therefore come out the same on both calls.
    DrawFocusRect(dc, &focus);
}

void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

void Paint(TabCtlRecord* r) {
    // Zero means that a tab was added since the last paint, or that this is the first one. Select
    // and the drawing below need the size.
    if (r->tabWidth == 0) {
        HDC screen = GetDC(r->window);
        WorkOutTabSize(r, screen);
        ReleaseDC(r->window, screen);
    }
    // Before painting, so that the focus rectangle the focus change draws is painted over.
    if (r->current < 0 && UsableCount(r) > 0) Select(r, 0, FALSE, IsWindowVisible(r->window));
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(r->window, &ps);
    RECT client;
    GetClientRect(r->window, &client);
    int right = client.right - 1, bottom = client.bottom - 1, top = r->tabHeight - 2;
    int n = UsableCount(r);
    // With no current tab, the empty rectangle makes the page's top edge run unbroken from 0 to
    // the right.
    RECT cur = r->current >= 0 ? TabRect(r, r->current) : RECT{0, 0, 0, 0};

    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    // Page frame; its top edge stops at the current tab.
    Line(dc, 0, top, cur.left, top);
    Line(dc, cur.right, top, right, top);
    Line(dc, right, top, right, bottom);
    Line(dc, 0, top, 0, bottom);
    // LineTo leaves out its end point, so the line goes one further to fill the corner.
    Line(dc, 0, bottom, right + 1, bottom);
    for (int i = 0; i < n; ++i) {
        RECT t = TabRect(r, i);
        Line(dc, t.left, r->tabHeight - 1, t.left, t.top);
        Line(dc, t.left, t.top, t.right, t.top);
        Line(dc, t.right, t.top, t.right, r->tabHeight - 1);
    }
    // Highlights and shadows inside the black lines.
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Line(dc, 1, top + 1, cur.left, top + 1);
    Line(dc, cur.right, top + 1, right - 1, top + 1);
    Line(dc, 1, top + 1, 1, bottom - 1);
    for (int i = 0; i < n; ++i) {
        RECT t = TabRect(r, i);
        Line(dc, t.left + 1, r->tabHeight - 1, t.left + 1, t.top + 1);
        Line(dc, t.left + 1, t.top + 1, t.right - 1, t.top + 1);
    }
    // When there is no shadow pen, the white one stays selected.
    if (HPEN shadow = TabCtlShadowPen()) SelectObject(dc, shadow);
    Line(dc, right - 1, top + 1, right - 1, bottom - 1);
    Line(dc, 1, bottom - 1, right - 1, bottom - 1);
    for (int i = 0; i < n; ++i) {
        RECT t = TabRect(r, i);
        Line(dc, t.right - 1, t.top + 1, t.right - 1, r->tabHeight - 1);
    }
    SelectObject(dc, oldPen);

    HGDIOBJ oldFont = SelectObject(dc, FontOf(r));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (int i = 0; i < n; ++i) {
        const TabCtlTab& tab = r->tabs[i];
        RECT t = TabRect(r, i);
        if (tab.bitmap) {
            if (HBITMAP bitmap = LoadBitmapA(r->module, MAKEINTRESOURCEA(tab.bitmap))) {
                BITMAP info = {};
                GetObjectA(bitmap, sizeof info, &info);
                HDC mem = CreateCompatibleDC(dc);
                HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
                // The bitmap is stretched to the tab less 2 pixels on each side: a tab 82 wide
                // gives it 78.
                StretchBlt(dc, t.left + 2, t.top + 2, r->tabWidth - 4, t.bottom - t.top - 4, mem, 0, 0,
                           info.bmWidth, info.bmHeight, SRCCOPY);
                SelectObject(mem, oldBitmap);
                DeleteDC(mem);
                DeleteObject(bitmap);
            }
        } else if (tab.label) {
            RECT text = {t.left, t.top, t.right, t.bottom + 2};
            DrawTextA(dc, tab.label, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    SelectObject(dc, oldFont);
    // Drawn last, over the finished tab, so that the next ToggleFocus inverts it away.
    if (GetFocus() == r->window) DrawFocus(r, dc);
    EndPaint(r->window, &ps);
}

// Serves both gaining and losing the focus, because a second drawing takes the first away.
void ToggleFocus(TabCtlRecord* r) {
    HDC dc = GetDC(r->window);
    DrawFocus(r, dc);
    ReleaseDC(r->window, dc);
}

void FreeTabs(TabCtlRecord* r) {
    if (r->windowListPages) {
        for (int i = 0; i < UsableCount(r); ++i) {
            TabCtlTab& tab = r->tabs[i];
            if (!tab.windows) continue;
            // Such a label is the copy made by TabCtlSetWindowPage. Tabs without a window list are
            // skipped, as their label still belongs to the caller.
            HeapRelease(const_cast<char*>(tab.label));
            HeapRelease(tab.windows);
            HeapRelease(tab.savedVisible);
            HeapRelease(tab.savedEnabled);
        }
    }
    HeapRelease(r->tabs);
    // Comes last, as the tabs are reached through the record; `r` must not be used afterwards.
    CtlRecordFree(r->window);
}

// Returning -1 makes the creation of the window fail.
LRESULT Create(HWND window, const CREATESTRUCTA* cs) {
    auto* r = CtlRecordAttach<TabCtlRecord>(window);
    if (!r) {
        ErrReport(kErrNoMemory, kModule, kLineRecordAlloc, nullptr, 0);
        return -1;
    }
    // One tab is allocated at the start, so that TabCtlAddTab has a block to enlarge.
    r->tabs = static_cast<TabCtlTab*>(HeapZeroed(sizeof(TabCtlTab)));
    if (!r->tabs) {
        CtlRecordFree(window);
        ErrReport(kErrNoMemory, kModule, kLineTabsAlloc, nullptr, 0);
        return -1;
    }
    r->module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
    r->window = window;
    r->parent = cs->hwndParent;
    // No selection yet; the first paint with at least one tab selects tab 0.
    r->current = -1;
    r->capacity = 1;
    r->itemRangePages = TRUE;
    return 0;
}

} // namespace

// Gives null for a window of another class, so the public functions do not read a foreign window's
// data as a record.
TabCtlRecord* TabCtlGetRecord(HWND window) {
    if (!window) return nullptr;
    char name[32] = "";
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, "JRX60_TabCtl") != 0) return nullptr;
    return RecordOf(window);
}

// The label pointer is kept, not copied, so the text must live as long as the tab, or until
// TabCtlSetWindowPage makes its copy. A nonzero bitmap is used instead of the label.
int TabCtlAddTab(HWND window, const char* label, UINT bitmap) {
    TabCtlRecord* r = TabCtlGetRecord(window);
    if (!r) return -1;
    int index = UsableCount(r);
    if (index >= r->capacity) {
        // Doubling: the capacity goes 1, 2, 4, 8.
        int grown = std::max(1, r->capacity * 2);
        void* tabs =
            HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, r->tabs, sizeof(TabCtlTab) * size_t(grown));
        // A failed HeapReAlloc leaves the old block valid, so the control keeps its tabs
        // unchanged.
        if (!tabs) return -1;
        r->tabs = static_cast<TabCtlTab*>(tabs);
        r->capacity = grown;
    }
    r->tabs[index] = TabCtlTab{label, bitmap, 0, -1, nullptr, nullptr, nullptr, 0};
    r->count = index + 1;
    r->tabWidth = r->tabHeight = 0; // worked out again at the next paint
    InvalidateRect(window, nullptr, TRUE);
    return index;
}

BOOL TabCtlSetItemPage(HWND window, int index, int firstItem, int lastItem) {
    TabCtlRecord* r = TabCtlGetRecord(window);
    if (!r || index < 0 || index >= UsableCount(r)) return FALSE;
    // The flags hold for the whole control, so this switches the other tabs to item ranges too.
    r->itemRangePages = TRUE;
    r->windowListPages = FALSE;
    r->tabs[index].firstItem = firstItem;
    r->tabs[index].lastItem = lastItem;
    return TRUE;
}

BOOL TabCtlSetWindowPage(HWND window, int index, const HWND* windows, int windowCount) {
    TabCtlRecord* r = TabCtlGetRecord(window);
    if (!r || index < 0 || index >= UsableCount(r) || windowCount < 0) return FALSE;
    TabCtlTab& tab = r->tabs[index];
    // A tab takes its window list once; a second call is refused.
    if (tab.windows) return FALSE;
    // One entry more for the null at which the loops over the windows stop.
    size_t n = size_t(windowCount) + 1;
    auto* list = static_cast<HWND*>(HeapZeroed(sizeof(HWND) * n));
    auto* visible = static_cast<BOOL*>(HeapZeroed(sizeof(BOOL) * n));
    auto* enabled = static_cast<BOOL*>(HeapZeroed(sizeof(BOOL) * n));
    const char* label = tab.label ? tab.label : "";
    auto* labelCopy = static_cast<char*>(HeapZeroed(std::strlen(label) + 1));
    // The four blocks are checked before the tab is changed, so a failure leaves it as it was.
    if (!list || !visible || !enabled || !labelCopy) {
        HeapRelease(list);
        HeapRelease(visible);
        HeapRelease(enabled);
        HeapRelease(labelCopy);
        return FALSE;
    }
    for (int i = 0; i < windowCount; ++i) {
        list[i] = windows[i];
        // Marked visible whatever the window shows now, so the first ShowPage brings it up; the
        // enabled state is taken as it is.
        visible[i] = TRUE;
        enabled[i] = IsWindowEnabled(windows[i]);
    }
    std::strcpy(labelCopy, label);
    tab.label = labelCopy;
    tab.windows = list;
    tab.savedVisible = visible;
    tab.savedEnabled = enabled;
    r->itemRangePages = FALSE;
    r->windowListPages = TRUE;
    return TRUE;
}

namespace {

void Select(TabCtlRecord* r, int index, BOOL repaint, bool takeFocus) {
    if (!r || index < 0 || index >= UsableCount(r)) return;
    // Choosing the current tab again moves only the focus: no swap and no message to the parent.
    if (r->current == index) {
        if (takeFocus) SetFocus(r->window);
        return;
    }
    // The first selection has no old page to hide, and the parent is not told of it.
    if (r->current < 0) {
        DisableHiddenPages(r);
        ShowPage(r, index, nullptr);
        r->current = index;
    } else {
        int old = r->current;
        HDWP batch = BeginDeferWindowPos(kDeferRoom);
        if (batch) {
            HidePage(r, old, &batch, true);
            ShowPage(r, index, &batch);
        }
        // The batch is null when it could not be started or broke off midway. The swap is then
        // done window by window, without saving, as the first try may already have disabled the
        // old page.
        if (!batch || !EndDeferWindowPos(batch)) {
            HidePage(r, old, nullptr, false);
            ShowPage(r, index, nullptr);
        }
        // Set before the parent is told, so that its handler already finds the new tab in the
        // record.
        r->current = index;
        SendMessageA(r->parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(r->window), 1),
                     reinterpret_cast<LPARAM>(r->window));
    }
    if (repaint) {
        // Only the strip is repainted, since the tabs have changed but the page frame's other
        // sides have not.
        InvalidateRect(r->window, &r->stripRect, TRUE);
        UpdateWindow(r->window);
    }
    if (takeFocus) SetFocus(r->window);
}

} // namespace

void TabCtlSelect(TabCtlRecord* r, int index, BOOL repaint) {
    Select(r, index, repaint, true);
}

LRESULT CALLBACK TabCtlClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Comes before the record is fetched, as it is Create that attaches it. Messages without a
    // record go to the default handling.
    if (msg == WM_CREATE) return Create(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    TabCtlRecord* r = RecordOf(hwnd);
    if (!r) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_DESTROY:
        FreeTabs(r);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        ToggleFocus(r);
        return 0;
    case WM_PAINT:
        Paint(r);
        return 1;
    case WM_ERASEBKGND:
        // Only the strip is erased, and the page area is left as it is. The 1 tells Windows that
        // erasing is done.
        FillRect(reinterpret_cast<HDC>(wParam), &r->stripRect, DlgGetFaceBrush());
        return 1;
    case WM_SETFONT:
        r->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(hwnd, &r->stripRect, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(r->font);
    case WM_NCHITTEST: {
        // The coordinates are signed: on a screen left of or above the main one they are negative.
        POINT p = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        ScreenToClient(hwnd, &p);
        // Outside the strip the control lets the mouse through to the windows of the same thread
        // beneath it, so its page area does not catch their clicks.
        return PtInRect(&r->stripRect, p) ? HTCLIENT : HTTRANSPARENT;
    }
    case WM_GETDLGCODE:
        // Without DLGC_WANTARROWS the dialog manager would use the arrow keys to move between
        // controls, and they would not get here.
        return DLGC_BUTTON | DLGC_WANTARROWS;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_RETURN:
        case VK_ESCAPE:
            // Return and Escape are not for the tabs: the parent gets the focus and then the key.
            SetFocus(r->parent);
            SendMessageA(r->parent, WM_KEYDOWN, wParam, lParam);
            return 0;
        case VK_LEFT:
        case VK_UP:
            // The arrows stop at the first and last tab and do not wrap round.
            if (r->current > 0) TabCtlSelect(r, r->current - 1, TRUE);
            return 0;
        case VK_RIGHT:
        case VK_DOWN:
            if (r->current < UsableCount(r) - 1) TabCtlSelect(r, r->current + 1, TRUE);
            return 0;
        default:
            break;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // The width is zero until it has been worked out, and it is the divisor below.
        if (r->tabWidth > 0 && UsableCount(r) > 0) {
            int x = static_cast<SHORT>(LOWORD(lParam));
            // At a width of 82, x = 200 gives tab 2. The strip is one pixel wider than its tabs,
            // so with three of them x = 246 gives 3, which is brought back to 2.
            int index = std::min(std::max(x, 0) / r->tabWidth, UsableCount(r) - 1);
            TabCtlSelect(r, index, TRUE);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
