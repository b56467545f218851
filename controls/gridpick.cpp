/*
 * Draws and runs a scrolling grid of cells, with an optional none cell and a pop-up that enlarges
 * the pressed cell. Three numberings run through it: an index counts items with the none cell as
 * 0, a value is the index minus that offset (so none is -1), and a position counts the cells on
 * screen row by row. m_first links position to index, and m_scrollPos holds the same scroll state
 * in rows, so the two change together. SetLayout has to run before there is anything to show; from
 * then on WindowProc turns messages into selection, scrolling and notifications to the owner.
 */
#include "gridpick.h"

#include "classlib/menu.h"

#include <algorithm>
#include <cstdio>

IMPLEMENT_DYNCREATE(WGridPicker, CWnd)

namespace {
// Rounds up: 7 items in rows of 3 give (7 + 2) / 3 = 3 rows. A divisor of 0 or less gives 0
// instead of a division fault.
int CeilDiv(int a, int b) {
    return b > 0 ? (a + b - 1) / b : 0;
}
} // namespace

WGridPicker::WGridPicker() = default;
WGridPicker::~WGridPicker() {
    // After WM_DESTROY the pointer is already null and this does nothing; otherwise the magnifier
    // object, held by a raw pointer, is deleted here.
    CloseMagnifier();
}

// Overwrites the handles without deleting them, so on a filled set Free has to come first, as
// WM_SYSCOLORCHANGE does.
void GridPens::Make() {
    shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    text = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT));
    highlight = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    face = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNFACE));
    face2 = ::CreatePen(PS_SOLID, 2, ::GetSysColor(COLOR_BTNFACE));
}

void GridPens::Free() {
    // Nulling each handle lets Free run again, from the destructor for instance, without deleting
    // a pen twice.
    for (HPEN* pen : {&shadow, &text, &highlight, &face, &face2}) {
        if (*pen) ::DeleteObject(*pen);
        *pen = nullptr;
    }
}

// LineTo leaves out its end point, so the strokes that run up the right side end one pixel above
// the last one they should paint. The bevel is two pixels deep, which is why the painters shrink a
// cell's content by 2.
void GridPens::Bevel(HDC dc, const RECT& r) const {
    HGDIOBJ old = ::SelectObject(dc, shadow);
    ::MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    ::LineTo(dc, r.left, r.top);
    ::LineTo(dc, r.right - 1, r.top);
    ::SelectObject(dc, text);
    ::MoveToEx(dc, r.left + 1, r.bottom - 2, nullptr);
    ::LineTo(dc, r.left + 1, r.top + 1);
    ::LineTo(dc, r.right - 2, r.top + 1);
    ::SelectObject(dc, highlight);
    ::MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    ::LineTo(dc, r.right - 1, r.bottom - 1);
    ::LineTo(dc, r.right - 1, r.top - 1);
    ::SelectObject(dc, face);
    ::MoveToEx(dc, r.left + 1, r.bottom - 2, nullptr);
    ::LineTo(dc, r.right - 2, r.bottom - 2);
    ::LineTo(dc, r.right - 2, r.top);
    ::SelectObject(dc, old);
}

void GridPens::NoneCross(HDC dc, const RECT& box, POINT a0, POINT a1, POINT b0, POINT b1) const {
    ::FillRect(dc, &box, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    // This first selection is made only to learn the DC's previous pen, which is put back at the
    // end; the loop selects both pens itself.
    HGDIOBJ old = ::SelectObject(dc, face2);
    for (HPEN pen : {face2, text}) {
        ::SelectObject(dc, pen);
        ::MoveToEx(dc, a0.x, a0.y, nullptr);
        ::LineTo(dc, a1.x, a1.y);
        ::MoveToEx(dc, b0.x, b0.y, nullptr);
        ::LineTo(dc, b1.x, b1.y);
    }
    ::SelectObject(dc, old);
}

// --- the magnifier -----------------------------------------------------------------------------------

BOOL WGridMagnifier::Open(const RECT& screen, int value) {
    // Set before the window exists, because WM_PAINT reads it as soon as the window is shown.
    m_value = value;
    LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW | CS_SAVEBITS);
    // The picker's window becomes the owner of the pop-up. On failure the object stays without a
    // window, and OpenMagnifier deletes it.
    if (!CreateEx(0, cls, nullptr, WS_POPUP | WS_BORDER, screen.left, screen.top, screen.right - screen.left,
                  screen.bottom - screen.top, m_picker->m_hWnd, nullptr, nullptr))
        return FALSE;
    ShowWindow(SW_SHOWNOACTIVATE);
    // Paints at once instead of waiting for the message queue to run empty.
    UpdateWindow();
    return TRUE;
}

void WGridMagnifier::Follow(const RECT& screen, int value) {
    // Size and place are set on each call, but the picture is invalidated only when the value
    // differs, so moving within one cell causes no redraw of its own.
    SetWindowPos(nullptr, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (value != m_value) {
        m_value = value;
        InvalidateRect(nullptr, FALSE);
    }
    UpdateWindow();
}

LRESULT WGridMagnifier::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // Reports the background as erased, so nothing is cleared between two pictures; a draw
        // callback therefore has to fill its whole rectangle.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        // The picture comes from the picker, so a cell looks the same enlarged, drawn to the size
        // of the pop-up's client area.
        m_picker->PaintValue(dc, m_value, client);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    // SW_SHOWNOACTIVATE covers only the showing; this keeps a click on the pop-up from activating
    // it.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

bool RegisterAfxWnd() {
    WNDCLASSA wc{};
    HINSTANCE instance = AfxGetInstanceHandle();
    // A class that is already registered is used as it is, whatever its style.
    if (GetClassInfoA(instance, "AfxWnd", &wc)) return true;
    // Without CS_DBLCLKS Windows would send a second button-down in place of WM_LBUTTONDBLCLK.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "AfxWnd";
    return RegisterClassA(&wc) != 0;
}

BOOL WGridPicker::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!RegisterAfxWnd()) return FALSE;
    if (!CWnd::CreateEx(0, "AfxWnd", nullptr, style, rect, parent, id, nullptr)) return FALSE;
    ::SetWindowLongPtrA(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(id));
    // Set only after creation, so nothing that runs during WM_CREATE can notify the owner yet.
    // SetLayout looks the parent up again if this is still null.
    m_notify = parent ? parent->m_hWnd : ::GetParent(m_hWnd);
    return TRUE;
}

void WGridPicker::PostNcDestroy() {
    // Runs as the last step of window destruction. Auto-delete is only for pickers allocated with
    // new, and nothing may use the object afterwards.
    if (m_autoDelete) delete this;
}

int WGridPicker::ScrollBarWidth() const {
    return ::GetSystemMetrics(SM_CXVSCROLL);
}

bool WGridPicker::CreateScrollBar() {
    // WM_CREATE and SetLayout both call this, so an existing bar is kept.
    if (m_scrollBar) return true;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // Created without WS_VISIBLE: the bar stays hidden until UpdateScrollRange finds more items
    // than cells.
    m_scrollBar = ::CreateWindowExA(0, "SCROLLBAR", nullptr, WS_CHILD | SBS_VERT,
                                    client.right - ScrollBarWidth(), 0, ScrollBarWidth(), client.bottom,
                                    m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kGridScrollId)),
                                    ::GetModuleHandleA(nullptr), nullptr);
    return m_scrollBar != nullptr;
}

// Takes over a whole layout, shrinks the window to whole cells and repaints. The order matters:
// the none cell has to be in m_count before FitGrid compares it with the cells, and the window is
// resized before the scroll bar is placed by the new client area.
int WGridPicker::SetLayout(const GridLayout& layout) {
    if (!m_notify) m_notify = ::GetParent(m_hWnd);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // Cells are square and at least one pixel, since the sizes are used as divisors.
    m_cellW = m_cellH = std::max(1, layout.cellSize);
    // A zero in the layout means as many as fit: a client 100 pixels high with 24-pixel cells
    // gives 4 rows.
    m_rows = layout.rows ? layout.rows : client.bottom / m_cellH;
    m_columns = layout.columns ? layout.columns : client.right / m_cellW;
    m_count = layout.count;
    m_first = layout.first;
    m_flags = layout.flags;
    // With both margins at 0, the extra offsets for a single row or column in FitGrid, HitTest and
    // GetCellRect add nothing.
    m_margin = m_margin2 = 0;
    m_user = layout.user;
    m_draw = layout.draw;
    m_menu = layout.menu;
    // 8 stands for the bevel, 4 for a flat one-pixel frame and 0 for no frame; flat wins when both
    // flags are set.
    m_frame = (m_flags & kGrid3d) ? 8 : 0;
    if (m_flags & kGridFlat) m_frame = 4;
    m_noneOffset = m_noneFlag = (m_flags & kGridNone) ? 1 : 0;
    // From here on m_count includes the none cell, while layout.count does not.
    m_count += m_noneOffset;
    m_grid = client;
    FitGrid(&m_grid);
    SIZE fitted = FittedSize();
    m_layingOut = true; // the size is already fitted: no relayout
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, fitted.cx, fitted.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_layingOut = false;
    CreateScrollBar();
    UpdateScrollRange();
    // Has to follow the assignment of m_flags, which SetMagnifier checks. At 100 percent the
    // pop-up is as large as the cell.
    if (m_flags & kGridMagnify) SetMagnifier(TRUE, 100);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    ::UpdateWindow(m_hWnd);
    return 1;
}

// Adds the borders on both sides and one pixel more, because cells start at pixel 1. Four 20-pixel
// columns without a border give 81, exactly where CellAt puts the right edge of the last cell.
SIZE WGridPicker::FittedSize() const {
    LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
    int border = (style & (WS_DLGFRAME | WS_BORDER)) ? 1 : 0;
    return SIZE{m_grid.right - m_grid.left + border * ::GetSystemMetrics(SM_CXBORDER) * 2 + 1,
                m_grid.bottom - m_grid.top + border * ::GetSystemMetrics(SM_CYBORDER) * 2 + 1};
}

// A new window size lays the grid out again from the top.
void WGridPicker::Relayout(WINDOWPOS* pos) {
    // The window has not been resized yet, so the proposed size in pos is used rather than the
    // client area.
    m_columns = std::max(1, pos->cx / m_cellW);
    m_rows = std::max(1, std::min(pos->cy / m_cellW, CeilDiv(m_count - m_first, m_columns)));
    m_grid = RECT{0, 0, pos->cx, pos->cy};
    FitGrid(&m_grid);
    SIZE fitted = FittedSize();
    // Writing back into pos changes the size the window is about to get, so it snaps to whole
    // cells. With 4 items, 30-pixel cells, one-pixel system borders and no window border, a
    // proposed 100 by 100 gives 3 columns and 2 rows, and the window becomes 91 by 61.
    pos->cx = fitted.cx;
    pos->cy = fitted.cy;
    m_scrollPos = 0;
    m_first = 0;
    m_relaidOut = true; // the scroll bar follows once the client has its new size
}

// Lowers m_columns and m_rows until they fit the rectangle, then cuts the rectangle down to them.
// It never raises either count beyond 1, so callers set the wanted numbers first.
void WGridPicker::FitGrid(RECT* rect) {
    int width = rect->right - rect->left;
    bool scroll = m_rows * m_columns < m_count || m_rows == 1;
    int avail = width - (scroll ? ScrollBarWidth() : 0);
    int cols = m_columns;
    // With a width of 100, a 17-pixel scroll bar and 24-pixel cells, 83 pixels remain: 4 columns
    // need 98 and 3 need 74, so 3 are kept.
    while (cols > 1 && cols * m_cellW + 2 * ::GetSystemMetrics(SM_CYBORDER) > avail)
        --cols;
    m_columns = std::max(1, cols);
    rect->right = rect->left + m_columns * m_cellW;
    while (m_rows > 1 && m_rows * m_cellH > rect->bottom - rect->top)
        --m_rows;
    rect->bottom = rect->top + m_rows * m_cellH;
    if (m_rows == 1) rect->right += 2 * m_margin;
    if (m_columns == 1) rect->bottom += 2 * m_margin2;
    // Tested again because the loops may have dropped cells: 8 items in 4 by 2 need no bar, but
    // with only 3 columns left they do.
    if (m_rows * m_columns < m_count || m_rows == 1) {
        // A single row gets the bar's width as well but leaves m_scrollNeeded at 0, so GetGridRect
        // does not subtract it and dragging beyond the edge does not scroll.
        m_scrollNeeded = m_rows == 1 ? 0 : 2;
        rect->right += ScrollBarWidth();
    } else {
        m_scrollNeeded = 0;
    }
}

// Gives the highest scroll position in rows, never below 0, which the clamp in Scroll depends on.
// Without a none cell, 30 items in 5 columns and 3 rows give 6 - 3 = 3.
int WGridPicker::ScrollMax() const {
    if (m_rows * m_columns >= m_count) return 0;
    if (!m_noneOffset) return std::max(0, CeilDiv(m_count, m_columns) - m_rows);
    // With one column the pinned none cell fills the whole first row, and a scroll step of
    // m_columns - 1 would be 0.
    if (m_columns < 2) return 0;
    // The none cell keeps position 0, so a scrolled row brings in one item less than it has
    // columns. For a count of 31 in 5 columns and 3 rows, 14 cells are left for values and 30 - 14
    // = 16 remain, which takes 4 steps of 4.
    return std::max(0, CeilDiv(m_count - 1 - (m_columns * m_rows - 1), m_columns - 1));
}

void WGridPicker::UpdateScrollRange() {
    if (!m_scrollBar) return;
    // When everything fits the bar is only hidden, not destroyed, and its range is left alone.
    // Otherwise the thumb is put at 0, so a caller with another position sets it afterwards.
    if (m_rows * m_columns >= m_count) {
        ::ShowWindow(m_scrollBar, SW_HIDE);
        return;
    }
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::MoveWindow(m_scrollBar, client.right - ScrollBarWidth(), 0, ScrollBarWidth(), client.bottom, TRUE);
    ::SetScrollRange(m_scrollBar, SB_CTL, 0, ScrollMax(), FALSE);
    ::SetScrollPos(m_scrollBar, SB_CTL, 0, TRUE);
    ::ShowWindow(m_scrollBar, SW_SHOW);
}

void WGridPicker::SetItemCount(int n) {
    // n does not count the none cell; the selection goes to the first real value, which is index 1
    // when a none cell is shown.
    m_current = m_noneOffset;
    m_first = 0;
    m_scrollPos = 0;
    m_count = n + m_noneOffset;
    // Rows can only become fewer here, with 1 as the minimum even for no items; more rows take a
    // new layout or window size. The window itself keeps its size.
    if (m_rows > 1) m_rows = std::min(m_rows, std::max(1, CeilDiv(n, m_columns)));
    UpdateScrollRange();
    if (m_scrollBar) ::SetScrollPos(m_scrollBar, SB_CTL, m_scrollPos, TRUE);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void WGridPicker::SetMagnifier(BOOL enabled, int percent) {
    // Has no effect on a layout without kGridMagnify. Percentages below 100 are raised, so the
    // pop-up is never smaller than its cell.
    if (!(m_flags & kGridMagnify)) return;
    m_magnify = enabled ? 1 : 0;
    m_percent = std::max(100, percent);
}

void WGridPicker::SelectValue(int value) {
    if (value < 0 || value >= m_count) return;
    // The old frame has to go while m_current and m_first still lead to its cell.
    Frame(false);
    m_current = value + m_noneOffset;
    if (m_columns <= 1) return;
    // Scrolls by whole screens so that the chosen value comes into view. Here step is the number
    // of items one scrolled row brings in, and page is the number of whole steps on a screen,
    // counted in items.
    int step = m_columns - m_noneOffset;
    int page = (m_columns * m_rows - m_noneOffset) / step * step;
    if (page > 0) {
        int g = (m_current - m_noneOffset) / page;
        int h = g * page;
        if (h <= 0) {
            m_first = 0;
            m_scrollPos = 0;
        } else {
            // Counts the rows that would stay empty below the last item, and the view moves back
            // by that many. With 40 items in 5 by 3 and value 38, h is 30 and l is (15 + 30 - 40)
            // / 5 = 1, so m_first is 25 and m_scrollPos is 2 * 3 - 1 = 5, the maximum.
            int l = (m_columns * m_rows + h - m_count) / step;
            if (l <= 0) {
                m_first = h;
                m_scrollPos = g * m_rows;
            } else {
                m_first = h - l * step;
                m_scrollPos = m_current / page * m_rows - l;
            }
        }
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    if (m_scrollBar) ::SetScrollPos(m_scrollBar, SB_CTL, m_scrollPos, TRUE);
}

void WGridPicker::GetGridRect(RECT* rect) {
    ::GetClientRect(m_hWnd, rect);
    if (m_scrollNeeded) rect->right -= ScrollBarWidth();
}

// Turns client coordinates into an index, or -1 to the right of the columns, below the rows or
// past the last item. There is no lower limit: a negative x counts as the first column and a
// negative y as the first row, so callers that need the point inside check the client area
// themselves.
int WGridPicker::HitTest(int x, int y) {
    int c = -1, r = -1;
    for (int i = 0; i < m_columns; ++i)
        if (x <= m_margin + (i + 1) * m_cellW) {
            c = i;
            break;
        }
    for (int i = 0; i < m_rows; ++i)
        if (y <= m_margin2 + (i + 1) * m_cellH) {
            r = i;
            break;
        }
    if (c < 0 || r < 0) return -1;
    int position = r * m_columns + c;
    // Position 0 stays the none cell however far the grid is scrolled; other positions move with
    // m_first.
    int index = (m_noneFlag && position == 0) ? 0 : position + m_first;
    return index < m_count ? index : -1;
}

void WGridPicker::GetCellRect(int position, RECT* rect) {
    // An impossible position leaves the rectangle untouched, while one that is merely not on
    // screen empties it. MagnifierRect starts from an empty rectangle so that both count as
    // failure.
    if (position < 0 || position >= m_count) return;
    if (position >= std::min(m_rows * m_columns, m_count - m_first)) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    *rect = CellAt(position);
    if (m_rows == 1) {
        rect->left += m_margin;
        rect->right += m_margin;
    }
    if (m_columns == 1) {
        rect->top += m_margin2;
        rect->bottom += m_margin2;
    }
}

// The reverse of the mapping in HitTest. The result may be negative or past the last cell, so
// callers check it. In a scrolled grid with a none cell, index m_first also gives 0, although that
// cell shows none; KeyDown tests for this case.
int WGridPicker::PositionOf(int index) const {
    if (m_noneFlag && index == 0) return 0;
    return index - m_first;
}

void WGridPicker::DrawCell(HDC dc, int value, int left, int top, int right, int bottom) {
    RECT rc{left, top, right, bottom};
    // A draw callback takes precedence over the built-in numbers and gets back the user value from
    // the layout.
    if (m_draw) {
        m_draw(dc, &rc, value, m_user);
    } else if (m_flags == kGridNumbers) {
        ::Rectangle(dc, left, top, right, bottom);
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        ::DrawTextA(dc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

// A hook for derived classes, called when a drag ends on another cell. The mouse code ignores the
// result.
BOOL WGridPicker::MoveCell(int, int) {
    return 1;
}

// Sent, not posted, so the owner has dealt with it when this returns. The value is not passed on;
// the receiver can ask the picker for Current().
void WGridPicker::Notify(WORD code) {
    ::SendMessageA(m_notify, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

void WGridPicker::OnChoose(int) {
    Notify(GPN_CHOOSE);
}
void WGridPicker::OnHover(int) {
    Notify(GPN_HOVER);
}
void WGridPicker::OnDoubleClick(int) {
    Notify(GPN_DBLCLK);
}
// This and the two none handlers send the same code as a double click, so an owner cannot tell
// them apart by the WM_COMMAND code alone.
void WGridPicker::OnRightChoose(int) {
    Notify(GPN_DBLCLK);
}
void WGridPicker::OnRightNone() {
    Notify(GPN_DBLCLK);
}
void WGridPicker::OnChooseNone() {
    Notify(GPN_DBLCLK);
}

// --- painting ----------------------------------------------------------------------------------------

void WGridPicker::DrawNone(HDC dc, const RECT& rc) {
    m_pens.NoneCross(dc, rc, POINT{rc.left, rc.top}, POINT{rc.right, rc.bottom},
                     POINT{rc.left - 2, rc.bottom}, POINT{rc.right, rc.top - 2});
}

void WGridPicker::PaintValue(HDC dc, int value, const RECT& rect) {
    if (value == -1 && m_noneFlag)
        DrawNone(dc, rect);
    else
        DrawCell(dc, value, rect.left, rect.top, rect.right, rect.bottom);
}

// Cells start one pixel in, which leaves room for the selection frame around them. With 20-pixel
// cells in 4 columns, position 5 is row 1, column 1 and gives left 21, top 21, right 41, bottom
// 40. Before SetLayout there are no rows or columns, and callers stop before they reach this
// division.
RECT WGridPicker::CellAt(int position) const {
    int row = position / m_columns, col = position % m_columns;
    return RECT{col * m_cellW + 1, row * m_cellH + 1, col * m_cellW + m_cellW + 1, row * m_cellH + m_cellH};
}

void WGridPicker::DrawCellFrame(HDC dc, const RECT& cell) {
    if (m_frame == 4)
        ::FrameRect(dc, &cell, ::GetSysColorBrush(COLOR_BTNFACE));
    else if (m_frame == 8)
        m_pens.Bevel(dc, cell);
}

void WGridPicker::PaintCells(HDC dc, const RECT& area) {
    HBRUSH face = ::GetSysColorBrush(COLOR_BTNFACE);
    for (int p = 0; p < m_rows * m_columns; ++p) {
        RECT cell = CellAt(p);
        RECT meet{};
        // Cells outside the area to repaint are skipped, which spares their draw callbacks.
        if (!::IntersectRect(&meet, &cell, &area)) continue;
        int index = (m_noneFlag && p == 0) ? 0 : p + m_first;
        // Places after the last item are filled here, because WM_ERASEBKGND paints no background.
        if (index >= m_count) {
            ::FillRect(dc, &cell, face);
            continue;
        }
        RECT content = cell;
        if (m_frame == 8) ::InflateRect(&content, -2, -2);
        PaintValue(dc, Value(index), content);
        // Drawn after the content: a flat frame lies on the cell's own edge pixels and would
        // otherwise be painted over.
        DrawCellFrame(dc, cell);
    }
}

// A disabled picker shows only empty framed cells, without values or selection, and light grey
// where there are no items.
void WGridPicker::PaintDisabled(HDC dc) {
    for (int p = 0; p < m_rows * m_columns; ++p) {
        RECT cell = CellAt(p);
        if (p >= m_count - m_first) {
            ::FillRect(dc, &cell, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
            continue;
        }
        RECT content = cell;
        if (m_frame == 8) ::InflateRect(&content, -2, -2);
        ::FillRect(dc, &content, ::GetSysColorBrush(COLOR_BTNFACE));
        DrawCellFrame(dc, cell);
    }
}

void WGridPicker::DrawSelection(HDC dc, int index, bool on) {
    int p = PositionOf(index);
    // A selection scrolled out of view has no frame to draw or remove.
    if (p < 0 || p >= m_rows * m_columns) return;
    RECT cell = CellAt(p);
    if (m_frame == 8) {
        // The frame starts one pixel outside the cell. Switched on, it is three nested rings;
        // switched off, the outer ring gets the face colour and the bevel is drawn again.
        RECT r{cell.left - 1, cell.top - 1, cell.right, cell.bottom + 1};
        if (on) {
            static const int colors[3] = {COLOR_BTNTEXT, COLOR_BTNHIGHLIGHT, COLOR_BTNTEXT};
            for (int c : colors) {
                ::FrameRect(dc, &r, ::GetSysColorBrush(c));
                ::InflateRect(&r, -1, -1);
            }
        } else {
            ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
            m_pens.Bevel(dc, cell);
        }
    } else {
        // Because part of this frame inverts the pixels, switching it on or off twice in a row
        // does not give the same picture as once. During WM_PAINT the clipping limits the
        // inversion to the freshly painted region.
        RECT r{cell.left, cell.top - 1, cell.right, cell.bottom};
        ::FrameRect(dc, &r,
                    on ? static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH))
                       : ::GetSysColorBrush(COLOR_BTNFACE));
        // The inner outline inverts: drawn again, it is gone.
        int rop = ::SetROP2(dc, R2_NOT);
        // The empty brush keeps Rectangle from filling the cell, so only its outline inverts.
        HGDIOBJ brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        HGDIOBJ pen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
        ::Rectangle(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        ::SelectObject(dc, pen);
        ::SelectObject(dc, brush);
        ::SetROP2(dc, rop);
    }
}

// Draws straight to the window, outside WM_PAINT. The cell is found through m_current and m_first,
// so the frame is switched off before either changes and on afterwards.
void WGridPicker::Frame(bool on) {
    if (m_current < 0 || !m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    DrawSelection(dc, m_current, on);
    ::ReleaseDC(m_hWnd, dc);
}

// DrawFocusRect works by XOR: a second call on the same cell removes the rectangle. Callers use
// m_focus to know whether it is showing.
void WGridPicker::FocusRect() {
    int p = PositionOf(m_current);
    if (p < 0 || p >= m_rows * m_columns) return;
    RECT r = CellAt(p);
    r.right -= 1;
    r.bottom -= 1;
    HDC dc = ::GetDC(m_hWnd);
    ::DrawFocusRect(dc, &r);
    ::ReleaseDC(m_hWnd, dc);
}

// --- the magnifier ---------------------------------------------------------------------------------

// The cell of an index grown on each side by (percent - 100) % of the cell, on the screen.
bool WGridPicker::MagnifierRect(int index, RECT* rect) {
    int p = PositionOf(index);
    // A missed HitTest arrives here as -1.
    if (index < 0 || p < 0) return false;
    RECT cell{};
    GetCellRect(p, &cell);
    if (::IsRectEmpty(&cell)) return false;
    // For a 20-pixel cell at 150 percent dx is 20 * 50 / 100 = 10, added left and right, so the
    // pop-up is 40 wide.
    int dx = m_cellW * (m_percent - 100) / 100, dy = m_cellH * (m_percent - 100) / 100;
    ::InflateRect(&cell, dx, dy);
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&cell), 2);
    *rect = cell;
    return true;
}

void WGridPicker::OpenMagnifier(int index) {
    RECT r{};
    // The rectangle is worked out before anything is closed or created, so a cell that is not on
    // screen changes nothing.
    if (!(m_flags & kGridMagnify) || !m_magnify || !MagnifierRect(index, &r)) return;
    CloseMagnifier();
    m_magnifier = new WGridMagnifier(this);
    m_magnifierShown = m_magnifier->Open(r, Value(index)) != 0;
    // Deletes the object whose window could not be created.
    if (!m_magnifierShown) CloseMagnifier();
}

void WGridPicker::FollowMagnifier(int index) {
    RECT r{};
    // Off the cells the pop-up stays where it was, with its last value.
    if (m_magnifierShown && MagnifierRect(index, &r)) m_magnifier->Follow(r, Value(index));
}

void WGridPicker::CloseMagnifier() {
    if (!m_magnifier) return;
    WGridMagnifier* magnifier = m_magnifier;
    // The members are cleared before the window is destroyed, so a nested call during destruction
    // finds null and returns. The picker owns the object and deletes it itself.
    m_magnifier = nullptr;
    m_magnifierShown = false;
    if (magnifier->m_hWnd) magnifier->DestroyWindow();
    delete magnifier;
}

// --- scrolling and keys ------------------------------------------------------------------------------

void WGridPicker::Scroll(int code, int thumb) {
    int max = ScrollMax();
    int delta = 0;
    // Has to come before m_first changes, or the frame would be looked for in the wrong cell.
    Frame(false);
    switch (code) {
    case SB_LINEUP:
        delta = -1;
        break;
    case SB_LINEDOWN:
        delta = 1;
        break;
    case SB_PAGEUP:
        delta = -std::max(m_rows, 1);
        break;
    case SB_PAGEDOWN:
        delta = std::max(m_rows, 1);
        break;
    // The thumb position is absolute, so it is turned into a distance from the current row.
    case SB_THUMBTRACK:
        delta = thumb - m_scrollPos;
        break;
    case SB_TOP:
        delta = -m_scrollPos;
        break;
    case SB_BOTTOM:
        delta = max - m_scrollPos;
        break;
    // The end of a scroll bar action moves nothing and just draws the frame again.
    case SB_ENDSCROLL:
        Frame(true);
        return;
    default:
        break;
    }
    // Keeps the position between 0 and max: from 4 with a maximum of 5, a page of 3 rows becomes a
    // step of 1.
    delta = std::clamp(delta, -m_scrollPos, max - m_scrollPos);
    if (!delta) return;
    m_scrollPos += delta;
    // With a none cell and 5 columns a row is 4 items. The first row shows none and 1 to 4, and
    // after one step position 1 shows index 5; a step of 5 would skip it.
    m_first += delta * (m_columns - m_noneOffset);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    ::UpdateWindow(m_hWnd);
    if (m_scrollBar) ::SetScrollPos(m_scrollBar, SB_CTL, m_scrollPos, TRUE);
}

// Page, Home and End only scroll and leave the selection where it is; the arrows move the
// selection and scroll when it leaves the view.
void WGridPicker::KeyDown(UINT key) {
    int old = m_current < 0 ? 0 : m_current;
    int next = old;
    int last = m_count - 1;
    switch (key) {
    case VK_PRIOR:
        if (m_first > 0) Scroll(SB_PAGEUP, 0);
        return;
    case VK_NEXT:
        if (m_columns * m_rows + m_first <= m_count) Scroll(SB_PAGEDOWN, 0);
        return;
    case VK_END:
        Scroll(SB_BOTTOM, 0);
        return;
    case VK_HOME:
        Scroll(SB_TOP, 0);
        return;
    case VK_LEFT:
        next = std::max(0, old - 1);
        break;
    case VK_RIGHT:
        next = std::min(last, old + 1);
        break;
    case VK_UP:
        next = old - m_columns;
        // Makes up for rows that scroll by one item less than the columns. With 5 columns and
        // m_first at 4, index 8 is in column 4; 8 - 5 = 3 becomes 4, which is in column 4 again
        // after scrolling up one row.
        if (m_noneFlag && next >= 0 && next < m_first && next != 0) ++next;
        next = std::max(0, next);
        break;
    case VK_DOWN:
        next = old + m_columns;
        if (m_noneFlag && old == 0) --next;
        next = std::min(last, next);
        break;
    default:
        return;
    }
    // The focus rectangle and the frame are both found through m_current, so they are removed
    // before it changes.
    if (m_focus) FocusRect();
    Frame(false);
    m_current = next;
    int p = PositionOf(m_current);
    // Without a none cell an arrow moves by one row at most, so a single line scroll is enough if
    // the old cell was in view.
    if (p >= m_rows * m_columns)
        Scroll(SB_LINEDOWN, 0);
    else if (p < 0 || (m_noneFlag && p == 0 && m_current != 0))
        Scroll(SB_LINEUP, 0);
    Frame(true);
    if (m_focus) FocusRect();
}

// --- messages ----------------------------------------------------------------------------------------

LRESULT WGridPicker::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Read as signed numbers, since with the mouse captured the pointer can be left of or above
    // the window. They mean something only for messages that carry a point.
    int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (message) {
    case WM_CREATE:
        if (CWnd::WindowProc(message, wParam, lParam) < 0) return -1;
        // Returning -1 makes the window creation fail, so a window that was created has its scroll
        // bar.
        return CreateScrollBar() ? 0 : -1;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        // A picker without a selection gets the first cell when it is first painted.
        if (m_current < 0) m_current = 0;
        ::SetMapMode(dc, MM_TEXT);
        ::SetStretchBltMode(dc, COLORONCOLOR);
        if (::IsWindowEnabled(m_hWnd)) {
            PaintCells(dc, ps.rcPaint);
            DrawSelection(dc, m_current, true);
        } else {
            PaintDisabled(dc);
        }
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move between its controls.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        if (wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_END || wParam == VK_HOME ||
            wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN) {
            KeyDown(static_cast<UINT>(wParam));
            return 0;
        }
        break;
    case WM_VSCROLL:
        Scroll(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
        return 0;
    case WM_SETFOCUS:
        m_focus = true;
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        FocusRect();
        break;
    case WM_KILLFOCUS:
        // Removes the XOR rectangle only if it was drawn, and before the flag is cleared.
        if (m_focus) FocusRect();
        m_focus = false;
        break;
    case WM_LBUTTONDOWN: {
        int cell = HitTest(x, y);
        // A press beside the cells starts nothing: no capture, no tracking and no change of
        // selection.
        if (cell < 0) return 0;
        m_button = 1;
        // m_buttonDown records that the press began on a cell; without it the release chooses
        // nothing.
        m_tracking = m_buttonDown = 1;
        m_dragged = 0;
        ::SetCapture(m_hWnd);
        Frame(false);
        m_current = cell;
        Frame(true);
        m_hovered = cell;
        OpenMagnifier(cell);
        return 0;
    }
    case WM_MOUSEMOVE: {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        if (wParam & MK_LBUTTON) {
            ::SetCursor(::LoadCursorA(nullptr, (m_flags & kGridDrag) ? IDC_CROSS : IDC_ARROW));
            // With kGridDrag a move with the button down makes this a drag, and m_current stays on
            // the cell it started from. Otherwise the selection follows the pointer.
            if (m_flags & kGridDrag) m_dragged = 1;
            if (m_magnifierShown) {
                ::SetCursor(nullptr);
                FollowMagnifier(HitTest(x, y));
            }
        } else {
            ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
        }
        if (m_tracking) {
            // Beyond the top or bottom edge each mouse move scrolls one row, so the grid stops
            // when the pointer rests.
            if (m_scrollNeeded && y < 0) Scroll(SB_LINEUP, 0);
            if (m_scrollNeeded && y >= client.bottom) Scroll(SB_LINEDOWN, 0);
            int cell = HitTest(x, y);
            if (!(m_flags & kGridDrag) && cell >= 0 && cell != m_current) {
                Frame(false);
                m_current = cell;
                Frame(true);
            }
        }
        m_hovered = HitTest(x, y);
        POINT pt{x, y};
        // HitTest accepts points left of and above the window, so the client area is checked as
        // well.
        if (m_hovered >= 0 && ::PtInRect(&client, pt)) {
            // The parent's cell message leaves out the none cell, while OnHover is called for it
            // with -1. Both come with each move over a cell, not only when the cell changes.
            if (!(m_noneFlag && m_hovered == 0))
                ::SendMessageA(::GetParent(m_hWnd), GPM_NOTIFY, GPN_CELLHOVER,
                               MAKELPARAM(Value(m_hovered), 0));
            OnHover(Value(m_hovered));
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        CloseMagnifier(); // even for a release that is otherwise ignored: it must not stay up
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        POINT pt{x, y};
        int cell = HitTest(x, y);
        if (!::PtInRect(&client, pt) || cell < 0) return 0;
        m_tracking = 0;
        // For a drag m_current is the source and cell the target; the parent is told before
        // MoveCell runs. A drag that ends on its own cell counts as a click.
        if (m_dragged && cell != m_current) {
            ::SendMessageA(::GetParent(m_hWnd), GPM_NOTIFY, GPN_CELLMOVED,
                           MAKELPARAM(Value(m_current), Value(cell)));
            MoveCell(Value(m_current), Value(cell));
            Frame(true);
        } else if (m_buttonDown) {
            m_current = cell;
            m_noneChosen = (m_noneFlag && cell == 0) ? 1 : 0;
            // The none handler runs before the parent's click message, the ordinary one after it.
            // The high word of that message is 1 for the left button and 0 for the right.
            if (m_noneChosen) OnChooseNone();
            ::SendMessageA(::GetParent(m_hWnd), GPM_NOTIFY, GPN_CELLCLICK, MAKELPARAM(Value(cell), 1));
            if (!m_noneChosen) OnChoose(Value(cell));
        }
        // These members are written after the handlers return, so the picker object has to outlive
        // its notifications.
        m_buttonDown = 0;
        m_dragged = 0;
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        // Windows sends this in place of the second button-down, so m_buttonDown stays 0 and the
        // release that follows does not choose again.
        OnDoubleClick(Value(m_current));
        return 0;
    case WM_RBUTTONDOWN: {
        m_button = 0;
        int cell = HitTest(x, y);
        if (cell >= 0) {
            Frame(false);
            m_current = m_rightClicked = cell;
            Frame(true);
        }
        return 0;
    }
    case WM_RBUTTONUP: {
        int cell = HitTest(x, y);
        m_rightClicked = cell;
        // Goes on to the default handling, which turns a right-button release into WM_CONTEXTMENU.
        if (cell < 0) break;
        bool none = m_noneFlag && cell == 0;
        ::SendMessageA(::GetParent(m_hWnd), GPM_NOTIFY, GPN_CELLCLICK, MAKELPARAM(Value(cell), 0));
        if (m_flags & kGridRightActions) {
            if (none)
                OnRightNone();
            else
                OnRightChoose(Value(cell));
        }
        break;
    }
    case WM_CONTEXTMENU:
        // No menu while a window of this thread has the mouse captured, as during a press or drag.
        if (::GetCapture()) return 0;
        if (!m_menu) break;
        if (CMenu* popup = m_menu->GetSubMenu(0)) {
            // This message carries screen coordinates: HitTest needs them converted, while
            // TrackPopupMenu takes them as they are.
            POINT pt{x, y};
            ::ScreenToClient(m_hWnd, &pt);
            // With right actions on, a right click on a cell has already been reported, so the
            // menu opens only off the cells.
            if ((m_flags & kGridRightActions) && HitTest(pt.x, pt.y) >= 0) return 0;
            popup->TrackPopupMenu(TPM_RIGHTBUTTON, x, y, CWnd::FromHandle(m_notify));
        }
        return 0;
    case WM_ENABLE:
    // Enabled and disabled pickers are painted differently, so a change needs a full repaint.
    case WM_WININICHANGE:
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        break;
    case WM_SYSCOLORCHANGE:
        // The pens keep the colours they were made with, so they are replaced before the repaint.
        m_pens.Free();
        m_pens.Make();
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE && lParam) ::SetActiveWindow(m_hWnd);
        break;
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // Skips SetLayout's own resize, windows without a layout yet, whose cell size of 0 would
        // be a divisor, and changes that only move the window.
        if (!m_layingOut && m_cellW > 0 && !(pos->flags & SWP_NOSIZE)) Relayout(pos);
        break;
    }
    case WM_SIZE:
        // The client area has its final size only now, and UpdateScrollRange places the bar by it.
        if (m_relaidOut) {
            m_relaidOut = false;
            UpdateScrollRange();
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        break;
    case WM_DESTROY:
        // Closes the pop-up while the picker's window still exists and deletes its object.
        CloseMagnifier();
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
