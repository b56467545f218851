/*
 * Draws a palette as a grid of cells and lets the user scroll it, select an entry and move entries
 * by dragging. Each window has a configuration block, made at WM_CREATE and freed at WM_DESTROY,
 * which PalListWndProc looks up and hands to OnMessage. OnMessage refreshes the entry count from
 * the palette context before it acts, so that painting, hit testing and scrolling work with the
 * current size. Cells are numbered row by row through the whole palette, and the first visible row
 * links those numbers to places in the window.
 */
#include "pallist.h"

#include "colourui.h"
#include "msgbox.h"
#include "palfile.h"
#include "walctl.h"

#include <algorithm>

namespace {

// One drag at a time across all list windows.
bool g_dragging = false;
// The cell of the last press, which may be -1 or a blank cell. It is used only while g_dragging is
// set, and that needs a press on a real entry.
int g_dragSource = -1;

MemHandle BlockOf(HWND window) {
    return static_cast<MemHandle>(static_cast<uint32_t>(GetWindowLongA(window, 0)));
}

void SetRangeAndPosition(HWND hwnd, PalListConfig* list) {
    SetScrollRange(hwnd, SB_VERT, 0, PalListScrollMaximum(list), FALSE);
    SetScrollPos(hwnd, SB_VERT, list->first, TRUE);
}

// Rows count from the first visible one, so a cell above it gets a negative y. With 8 columns,
// cells of 20 by 16 pixels and first at 2, index 19 is row 0, column 3: left 60, top 0.
RECT CellRect(const PalListConfig* list, int index) {
    const int row = index / list->columns - list->first, column = index % list->columns;
    const int x = column * list->cellWidth, y = row * list->cellHeight;
    return {x, y, x + list->cellWidth, y + list->cellHeight};
}

// Draws a white frame between two black ones, which shows on light and dark cells alike. The outer
// one reaches a pixel beyond the cell on the left and below, so removing an old frame means
// repainting the neighbours too.
void DrawSelection(HWND hwnd, PalListConfig* list) {
    const int s = list->selected;
    if (s < 0 || s > list->count || list->columns <= 0) return;
    const int row = s / list->columns;
    if (row < list->first || row >= list->first + list->rows) return;
    const RECT c = CellRect(list, s);
    HDC dc = GetDC(hwnd);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, c.left - 1, c.top, c.right, c.bottom + 1);
    Rectangle(dc, c.left + 1, c.top + 2, c.right - 2, c.bottom - 1);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Rectangle(dc, c.left, c.top + 1, c.right - 1, c.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    ReleaseDC(hwnd, dc);
}

void Draw(HWND hwnd, PalListConfig* list) {
    PaletteEntry* entries = PalLockEntries(list->context, list->paletteKind);
    // Having no entries is an error only if the count says there are some; with a count of 0 the
    // loop below reads none.
    if (!entries && list->count > 0) {
        // The source line reported is the library's own, kept as it stands.
        constexpr int kReportedLine = 1036;
        ErrReport(1001, "palwind", kReportedLine, nullptr, 0);
        // Without this the update region would stay and WM_PAINT would come again at once.
        ValidateRect(hwnd, nullptr);
        return;
    }
    // Widens the update region to the whole client area, so that a selection frame drawn earlier
    // is painted over wherever it was.
    InvalidateRect(hwnd, nullptr, FALSE);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HPALETTE oldPalette = PalSelectPalette(list->context, dc);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    for (int row = list->first; row < list->first + list->rows; ++row) {
        const RECT rowRect = {0, (row - list->first) * list->cellHeight, list->columns * list->cellWidth,
                              (row - list->first + 1) * list->cellHeight};
        RECT visible;
        if (!IntersectRect(&visible, &rowRect, &ps.rcPaint)) continue;
        for (int column = 0; column < list->columns; ++column) {
            const int index = row * list->columns + column;
            const RECT cell = CellRect(list, index);
            if (index >= list->count) {
                FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
                continue;
            }
            const RECT in = {cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
            HBRUSH brush = ClrCreateBrush(list->context, dc, &entries[index].colour, 0);
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            // With the null pen selected GDI leaves off one more column and row, hence the + 1 on
            // the right and bottom.
            Rectangle(dc, in.left, in.top + 1, in.right + 1, in.bottom + 1);
            SelectObject(dc, oldBrush);
            DeleteObject(brush);
            // Highlight and face colour on the right and bottom, against shadow and text colour on
            // the left and top, make the cell look sunken.
            ColorUiEdge(dc, in.right, in.top - 1, in.right, in.bottom + 1, in.left - 2, in.bottom + 1,
                        GetSysColor(COLOR_BTNHIGHLIGHT));
            ColorUiEdge(dc, in.left - 2, in.bottom + 1, in.left - 2, in.top - 1, in.right, in.top - 1,
                        GetSysColor(COLOR_BTNSHADOW));
            ColorUiEdge(dc, in.right - 1, in.top, in.right - 1, in.bottom, in.left - 1, in.bottom,
                        GetSysColor(COLOR_BTNFACE));
            ColorUiEdge(dc, in.left - 1, in.bottom, in.left - 1, in.top, in.right - 1, in.top,
                        GetSysColor(COLOR_BTNTEXT));
        }
    }
    SelectObject(dc, oldPen);
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    EndPaint(hwnd, &ps);
    if (entries) PalUnlockEntries(list->context, list->paletteKind);
    // Uses a device context of its own, and comes after the cells so that they do not cover the
    // frame.
    DrawSelection(hwnd, list);
}

void ScrollStep(HWND hwnd, PalListConfig* list, bool forward) {
    const int maximum = PalListScrollMaximum(list);
    if (forward ? list->first >= maximum : list->first <= 0) return;
    list->first += forward ? 1 : -1;
    ScrollWindow(hwnd, 0, forward ? -list->cellHeight : list->cellHeight, nullptr, nullptr);
    SetScrollPos(hwnd, SB_VERT, list->first, TRUE);
    UpdateWindow(hwnd);
}

void OnScroll(HWND hwnd, PalListConfig* list, int code, int position) {
    const int maximum = PalListScrollMaximum(list);
    int first = list->first;
    switch (code) {
    case SB_LINEUP:
    case SB_LINEDOWN:
        ScrollStep(hwnd, list, code == SB_LINEDOWN);
        return;
    case SB_PAGEUP:
        if (first == 0) return;
        // A page is one row short of the window, so one row stays in sight. With 5 rows visible,
        // page down from 3 gives 7; page up gives -1, which the clamp below turns into 0.
        first = first - list->rows + 1;
        break;
    case SB_PAGEDOWN:
        if (first >= maximum) return;
        first = first + list->rows - 1;
        break;
    case SB_THUMBPOSITION:
        // The list follows the thumb only on its release, as SB_THUMBTRACK falls to the default
        // case.
        first = position;
        break;
    default:
        return;
    }
    list->first = std::max(0, std::min(first, list->scrollLimit));
    SetScrollPos(hwnd, SB_VERT, list->first, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void ShowSelection(HWND hwnd, PalListConfig* list) {
    list->first = PalListShownFirst(list);
    SetRangeAndPosition(hwnd, list);
}

LRESULT OnMessage(HWND hwnd, PalListConfig* list, UINT msg, WPARAM wParam, LPARAM lParam) {
    list->count = PalGetCount(list->context, list->paletteKind);
    switch (msg) {
    case WM_PAINT:
        Draw(hwnd, list);
        SetScrollPos(hwnd, SB_VERT, list->first, TRUE);
        return 0;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
        return 0;
    }
    case WM_SHOWWINDOW:
        if (!wParam) return 0;
        g_dragging = false;
        ShowSelection(hwnd, list);
        return 0;
    case WM_VSCROLL:
        OnScroll(hwnd, list, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    case WM_LBUTTONDOWN: {
        InvalidateRect(hwnd, nullptr, FALSE);
        // The parent is told inside this call, before the selection changes. It must not destroy
        // the list there, because the block is still used afterwards.
        const int index = PalListHitTest(hwnd, list, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), true);
        list->selected = index;
        g_dragSource = index;
        DrawSelection(hwnd, list);
        if (index >= 0 && index < list->count && list->reorder) {
            SetCapture(hwnd);
            g_dragging = true;
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!g_dragging) {
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            return 0;
        }
        SetCursor(ColorUiDragCursor());
        RECT client;
        GetClientRect(hwnd, &client);
        const int y = GET_Y_LPARAM(lParam);
        // The capture keeps moves coming from outside the window; each one below or above it
        // scrolls by one row.
        if (y >= client.bottom) ScrollStep(hwnd, list, true);
        if (y < 0) ScrollStep(hwnd, list, false);
        return 0;
    }
    case WM_LBUTTONUP: {
        const int index = PalListHitTest(hwnd, list, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false);
        if (g_dragging && index >= 0 && index != g_dragSource) {
            // A drop on a blank cell behind the last entry moves the dragged entry to the end.
            const int target = std::min(index, list->count - 1);
            PalMoveEntry(list->context, g_dragSource, target);
            list->selected = target;
            DrawSelection(hwnd, list);
            InvalidateRect(hwnd, nullptr, TRUE);
            PalNotifyChanged(list->context);
        }
        if (GetCapture() == hwnd) ReleaseCapture();
        g_dragging = false;
        return 0;
    }
    case kPalListSelectColour: {
        const auto* colour = reinterpret_cast<const ColorRecord*>(lParam);
        const int index = colour ? PalFindColor(list->context, list->paletteKind, colour, nullptr) : -1;
        if (index != list->selected) list->selected = index;
        ShowSelection(hwnd, list);
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
        return 0;
    }
    case kPalListChanged:
        InvalidateRect(hwnd, nullptr, TRUE);
        SetRangeAndPosition(hwnd, list);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

PalListConfig* PalListOf(HWND window) {
    const MemHandle block = BlockOf(window);
    if (!block) return nullptr;
    auto* list = static_cast<PalListConfig*>(MemLock(block, 0));
    MemUnlock(block);
    return list;
}

int PalListScrollMaximum(const PalListConfig* list) {
    if (list->columns <= 0) return 0;
    // With 50 entries in 8 columns and 4 rows visible this is 6 - 4 + 2 = 4: the seven-row grid
    // can scroll until its last three rows stand above a blank one. The result stays between 0 and
    // a scrollLimit that is not negative.
    return std::max(0, std::min(list->count / list->columns - list->rows + 2, list->scrollLimit));
}

// A selection within the first page, or none, puts the list at its top. With 8 columns and 4 rows,
// entry 43 is in row 5, so row 2 comes first and the entry shows in the last visible row.
int PalListShownFirst(const PalListConfig* list) {
    if (list->columns <= 0) return 0;
    const int s = list->selected / list->columns;
    return s >= list->rows ? s - list->rows + 1 : 0;
}

int PalListHitTest(HWND window, PalListConfig* list, int x, int y, bool notify) {
    if (list->cellHeight <= 0 || list->cellWidth <= 0) return -1;
    int row = y / list->cellHeight, column = x / list->cellWidth;
    // Division truncates towards zero, so a y of -5 would count as row 0; the sign is therefore
    // tested separately.
    if (y < 0 || row >= list->rows) row = -1;
    if (x < 0 || column >= list->columns) column = -1;
    if (row < 0 || column < 0) return -1;
    const int index = column + list->columns * (row + list->first);
    if (notify && index < list->count)
        SendMessageA(GetParent(window), kPalListClicked, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(window));
    // For a blank cell this is the count or more, so callers have to compare it with the count.
    return index;
}

LRESULT CALLBACK PalListWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        const auto* config = static_cast<const PalListConfig*>(cs->lpCreateParams);
        if (!config) return 0;
        const MemHandle block = MemAlloc(1, 0, static_cast<int32_t>(sizeof(PalListConfig)));
        auto* list = block ? static_cast<PalListConfig*>(MemLock(block, 0)) : nullptr;
        // Without creation data or memory the window still exists, but has no block, and its
        // messages get the default handling.
        if (!list) return 0;
        *list = *config;
        MemUnlock(block);
        SetWindowLongA(hwnd, 0, static_cast<LONG>(block));
        return 0;
    }
    if (msg == WM_DESTROY) {
        const MemHandle block = BlockOf(hwnd);
        if (block) MemFree(block);
        // Messages that follow WM_DESTROY then find no block instead of a freed one.
        SetWindowLongA(hwnd, 0, 0);
        return 0;
    }
    PalListConfig* list = PalListOf(hwnd);
    if (!list) return DefWindowProcA(hwnd, msg, wParam, lParam);
    return OnMessage(hwnd, list, msg, wParam, lParam);
}
