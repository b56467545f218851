/*
 * Lets the user pick a numbered value from a popup grid while a row of recent values stays on the
 * control's face. OpenPopup creates a WMruDropDn holding a WGridDropDn and, if asked for, a
 * WDropDnButton; the grid passes choices back through Push, and the control reports to its parent
 * by WM_COMMAND. Closing takes several messages: Close posts WM_CLOSE, the dying window posts
 * kDropCmdGone to the control, and ClosePopup then deletes the objects. The control's window must
 * exist before OpenPopup, because the popup is placed from its screen rectangle.
 */
#include "dropgrid.h"

#include "loadstr.h"

#include "classlib/menu.h"

#include <algorithm>
#include <numeric>

IMPLEMENT_DYNCREATE(WDropDnGrid, CWnd)
IMPLEMENT_DYNCREATE(WGridDropDn, WGridPicker)
IMPLEMENT_DYNCREATE(WMruDropDn, CWnd)
IMPLEMENT_DYNCREATE(WMruCtrl, WDropDnGrid)

namespace {
// One user-interface thread: one open popup for the whole program.
WMruDropDn* g_openPopup = nullptr;
// OpenPopup adds this height to the popup and WM_CREATE takes it off the grid's rectangle again,
// so both must use the same value.
constexpr int kButtonHeight = 22;

// The right and bottom edges of rc are exclusive, so -2 ends one pixel inside the last one: for 0
// to 10 the diagonals run between 1 and 8.
void DrawNoneValue(HDC dc, const GridPens& pens, const RECT& rc) {
    pens.NoneCross(dc, rc, POINT{rc.left + 1, rc.top + 1}, POINT{rc.right - 2, rc.bottom - 2},
                   POINT{rc.left + 1, rc.bottom - 2}, POINT{rc.right - 2, rc.top + 1});
}

// Half the system's combo-box arrow picture.
int ComboArrowWidth() {
    // Measured on the first call and kept for the life of the process. If the system bitmap can't
    // be loaded, the scroll bar's width stands in for it.
    static int width = [] {
        int w = ::GetSystemMetrics(SM_CXVSCROLL);
        if (HBITMAP combo = ::LoadBitmapA(nullptr, MAKEINTRESOURCEA(OBM_COMBO))) {
            BITMAP bm{};
            if (::GetObjectA(combo, sizeof bm, &bm)) w = bm.bmWidth;
            ::DeleteObject(combo);
        }
        return w / 2;
    }();
    return width;
}

// LineTo leaves out its end point, so width 8 gives rows of 8, 6, 4 and 2 pixels and width 7 gives
// 7, 5, 3 and 1. Both are four rows, which is the (w + 1) / 2 height that DrawArrow centres with.
void Triangle(HDC dc, int x, int y, int width, COLORREF colour) {
    HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    for (int i = 0; width - 2 * i > 0; ++i) {
        ::MoveToEx(dc, x + i, y + i, nullptr);
        ::LineTo(dc, x + width - i, y + i);
    }
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}
} // namespace

// --- the control -------------------------------------------------------------------------------------

WDropDnGrid::WDropDnGrid() = default;

WDropDnGrid::~WDropDnGrid() = default;

WMruDropDn* WDropDnGrid::OpenPopupWindow() {
    return g_openPopup;
}

// The class name and text arguments are ignored. The window text is loaded from the string
// resource and isn't shown on the face; the popup reads it back as the caption of its extra
// button.
BOOL WDropDnGrid::Create(LPCSTR, LPCSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!RegisterAfxWnd()) return FALSE;
    if (!CWnd::CreateEx(0, "AfxWnd", nullptr, style, rect, parent, id, nullptr)) return FALSE;
    ::SetWindowLongPtrA(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(id));
    char caption[128] = {};
    ::LoadStringA(LibResourceModule, kDropMoreText, caption, sizeof caption);
    ::SetWindowTextA(m_hWnd, caption);
    // The parent and id are stored because Notify still needs them in PostNcDestroy, when they can
    // no longer be read from the window.
    m_notify = parent ? parent->m_hWnd : ::GetParent(m_hWnd);
    m_id = id;
    return TRUE;
}

BOOL WDropDnGrid::CreateControl(const RECT& rect, CWnd* parent, UINT id) {
    return Create("", "", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// Gives the owner a last chance to release the data behind each value that still has some. A
// handler reads DroppedValue() and must not add to or erase from ValueData() here, because the
// loop is walking that map. With auto-delete set, the object is gone when this returns.
void WDropDnGrid::PostNcDestroy() {
    for (const auto& [value, datum] : m_valueData) {
        (void)datum;
        m_dropped = value;
        m_notifying = 1;
        OnValueDropped();
        m_notifying = 0;
    }
    m_valueData.clear();
    m_dropped = kDropNoValue;
    if (m_autoDelete) delete this;
}

// The count given here fixes the length of the row, since Push replaces values but never grows it.
// A negative count is taken as zero, and an empty row stays empty.
int WDropDnGrid::SetRecentValues(const int* values, int count) {
    m_recent.assign(values, values + std::max(0, count));
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 1;
}

void WDropDnGrid::Notify(WORD code) {
    // The id is kept: the last notifications come after the window is gone.
    ::SendMessageA(m_notify, WM_COMMAND, MAKEWPARAM(m_id, code), reinterpret_cast<LPARAM>(m_hWnd));
}

// The On... handlers from here to OnMore are virtual, and the base versions just send the matching
// DGN_ code. An override that doesn't call the base keeps the parent from hearing of that event.
void WDropDnGrid::OnChoose() {
    Notify(DGN_CHOOSE);
}
void WDropDnGrid::OnRightChoose() {
    Notify(DGN_RIGHTCHOOSE);
}
void WDropDnGrid::OnHover() {
    Notify(DGN_HOVER);
}
void WDropDnGrid::OnDoubleClick() {
    Notify(DGN_DBLCLK);
}
void WDropDnGrid::OnCloseUp() {
    Notify(DGN_CLOSEUP);
}
void WDropDnGrid::OnDropDown() {
    Notify(DGN_DROPDOWN);
}
void WDropDnGrid::OnRightNone() {
    Notify(DGN_RIGHTNONE);
}
void WDropDnGrid::OnChooseNone() {
    Notify(DGN_CHOOSENONE);
}
void WDropDnGrid::OnValueDropped() {
    Notify(DGN_VALUEDROPPED);
}
void WDropDnGrid::OnMore() {
    Notify(DGN_MORE);
}
// The popup's grid and, by way of DrawFaceCell, the control's face both draw through this method,
// so one override serves both. Override DrawFaceCell as well when the face should look different.
void WDropDnGrid::DrawCell(HDC, int, int, int, int, int) {}
void WDropDnGrid::DrawFaceCell(HDC dc, int value, int left, int top, int right, int bottom) {
    DrawCell(dc, value, left, top, right, bottom);
}

// Records a choice and puts it in the recent row. The notification goes out before the row
// changes, so a handler still sees the old RecentValues() but already the new ChosenValue().
void WDropDnGrid::Push(int value, BOOL notify) {
    m_chosen = value;
    if (notify) {
        if (value == kDropNone)
            OnChooseNone();
        else
            OnChoose();
    }
    m_chosenOnce = 1;
    // A value already in the row keeps its place, so the row holds no duplicates of pushed values
    // and is ordered by arrival, not by last use.
    if (std::find(m_recent.begin(), m_recent.end(), value) != m_recent.end()) {
        if (value == kDropMore && m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
        return;
    }
    if (m_recent.empty()) return;
    // The front value is about to leave the row. If it has data, the owner is told while the map
    // entry still exists and can be freed; the entry is then erased by key, which does no harm if
    // the handler has already removed it.
    auto oldest = m_valueData.find(m_recent.front());
    if (!m_valueData.empty() && oldest != m_valueData.end()) {
        m_dropped = oldest->first;
        m_notifying = 1;
        OnValueDropped();
        m_notifying = 0;
        m_valueData.erase(m_dropped);
        m_dropped = kDropNoValue;
    }
    // The row moves one place left and the new value takes the end: pushing 5 onto 4, 7, 9 gives
    // 7, 9, 5.
    std::rotate(m_recent.begin(), m_recent.begin() + 1, m_recent.end());
    m_recent.back() = value;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Negative codes are dropped without a trace, so m_hover keeps the last real cell. The control's
// own WM_MOUSEMOVE differs: it stores kDropNoValue when the mouse is off the cells.
void WDropDnGrid::SetHover(int value) {
    if (value < 0) return;
    m_hover = value;
    OnHover();
}

// Sets m_right and reports, but leaves m_chosen and the row alone; the grid follows it with a
// silent Push for those.
void WDropDnGrid::OnRightValue(int value) {
    if (value == kDropNoValue) return;
    m_right = value;
    if (value == kDropNone)
        OnRightNone();
    else
        OnRightChoose();
}

void WDropDnGrid::GetArrowRect(RECT* rect) {
    ::GetClientRect(m_hWnd, rect);
    // This width must stay equal to ArrowWidth(), from which WMruCtrl works out its face and its
    // number of cells.
    rect->left = rect->right - ::GetSystemMetrics(SM_CYVSCROLL);
}

void WDropDnGrid::GetPressRect(RECT* rect) {
    ::GetClientRect(m_hWnd, rect);
}

void WDropDnGrid::FaceRect(RECT* rect) {
    RECT arrow{};
    GetArrowRect(&arrow);
    ::GetClientRect(m_hWnd, rect);
    rect->right -= arrow.right - arrow.left;
    rect->left += 3;
    rect->top += 3;
    rect->bottom -= 3;
}

// Turns a client point into a recent value, or kDropNoValue off the face, past the last value or
// before a cell size is set. That last test also guards the division. With 20-pixel cells, x = 45
// gives index 2.
int WDropDnGrid::ValueAt(int x, int y) {
    RECT face{};
    FaceRect(&face);
    POINT p{x, y};
    if (!::PtInRect(&face, p) || m_layout.cellSize <= 0) return kDropNoValue;
    size_t k = static_cast<size_t>(x / m_layout.cellSize);
    return k < m_recent.size() ? m_recent[k] : kDropNoValue;
}

// The popup goes below the control, left edges aligned, unless it would leave the screen. On 800 x
// 600, a 150 x 100 popup for a control at left 700, top 570, bottom 592 moves to left 649 and
// flips above to top 470. The last two shifts come after these, so a popup too big for the screen
// keeps its top left corner visible.
RECT WDropDnGrid::PopupRect(const RECT& control, int width, int height, int screenWidth, int screenHeight) {
    RECT r{control.left, control.bottom, control.left + width, control.bottom + height};
    if (r.right >= screenWidth) {
        r.left = screenWidth - width - 1;
        r.right = r.left + width;
    }
    if (r.bottom >= screenHeight) {
        r.bottom = control.top;
        r.top = r.bottom - height;
    }
    if (r.left < 0) ::OffsetRect(&r, -r.left, 0);
    if (r.top < 0) ::OffsetRect(&r, 0, -r.top);
    return r;
}

void WDropDnGrid::OpenPopup() {
    // The owner is told first, so its DGN_DROPDOWN handler can still change the layout, the flags
    // or the row limit that are read below.
    OnDropDown();
    int columns = std::max(1, m_layout.columns);
    // Rounds up to whole rows: 50 values in 8 columns need (50 + 7) / 8 = 7. The result is capped
    // at m_maxRows and overwrites any row count given to SetLayout.
    int needed = std::max(1, (m_layout.count + columns - 1) / columns);
    m_layout.rows = std::min(m_maxRows, needed);
    int frameX = ::GetSystemMetrics(SM_CXDLGFRAME), frameY = ::GetSystemMetrics(SM_CYDLGFRAME);
    int gridW = (columns + 1) * m_layout.cellSize + frameX;
    int gridH = m_layout.rows * m_layout.cellSize + frameX;
    int width = gridW + 2 * frameX + ::GetSystemMetrics(SM_CXVSCROLL);
    int height = gridH + 2 * frameY + ((m_layout.flags & kGridButton) ? kButtonHeight : 0);
    RECT control{};
    ::GetWindowRect(m_hWnd, &control);
    RECT r =
        PopupRect(control, width, height, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    auto* popup = new WMruDropDn;
    // Set before the window is created, so messages handled during creation already find the popup
    // open. The selection has to wait until after CreatePopup, since the grid is made in
    // WM_CREATE.
    g_openPopup = popup;
    if (popup->CreatePopup(m_layout, m_gridFlags, r, this)) popup->SelectValue(m_chosen);
}

// The pointer is cleared before the delete, so a call that comes in while the window is being
// destroyed returns at once. OnCloseUp comes last, and its handler therefore finds
// OpenPopupWindow() null. A kDropCmdGone that arrives with no popup open does nothing.
void WDropDnGrid::ClosePopup() {
    if (!g_openPopup) return;
    WMruDropDn* popup = g_openPopup;
    g_openPopup = nullptr;
    delete popup; // destroys its window when it still has one
    OnCloseUp();
}

int WDropDnGrid::ArrowWidth() const {
    return ::GetSystemMetrics(SM_CYVSCROLL);
}

// The drop arrow: lines two pixels shorter each and one lower, centred; shifted when pressed or
// disabled, and embossed when disabled.
void WDropDnGrid::DrawArrow(HDC dc, const RECT& arrow, bool pressed) {
    bool enabled = ::IsWindowEnabled(m_hWnd) != 0;
    int shift = (pressed || !enabled) ? 1 : 0;
    int w = ComboArrowWidth();
    int x = (arrow.left + arrow.right - w) / 2 + shift,
        y = (arrow.top + arrow.bottom - (w + 1) / 2) / 2 + shift;
    if (enabled) {
        Triangle(dc, x, y, w, ::GetSysColor(COLOR_BTNTEXT));
    } else {
        // The disabled look is a highlight copy one pixel down and right with the shadow copy over
        // it at the unshifted place, so the highlight must be drawn first.
        Triangle(dc, x, y, w, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        Triangle(dc, x - 1, y - 1, w, ::GetSysColor(COLOR_BTNSHADOW));
    }
}

// DrawFocusRect inverts pixels, so a second call on the same rectangle erases the first.
// WM_SETFOCUS draws with it and WM_KILLFOCUS erases with it, which holds only while m_focus
// matches what is on the screen.
void WDropDnGrid::DrawFocus() {
    RECT face{};
    FaceRect(&face);
    HDC dc = ::GetDC(m_hWnd);
    ::DrawFocusRect(dc, &face);
    ::ReleaseDC(m_hWnd, dc);
}

void WDropDnGrid::Paint(HDC dc) {
    RECT press{}, arrow{}, face{};
    GetPressRect(&press);
    GetArrowRect(&arrow);
    FaceRect(&face);
    ::FillRect(dc, &press, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DrawEdge(dc, &press, m_pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT);
    // An empty row would divide by zero below. Otherwise the values share the face equally and the
    // remainder stays blank at the right: 80 pixels for 3 values gives 26 each and 2 over.
    if (!m_recent.empty()) {
        GridPens pens;
        int width = (face.right - face.left) / static_cast<int>(m_recent.size());
        int x = 3;
        for (int value : m_recent) {
            RECT cell{x, face.top, x + width, face.bottom};
            ::Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
            if (value == kDropNone)
                DrawNoneValue(dc, pens, RECT{cell.left + 1, cell.top + 1, cell.right, cell.bottom});
            else
                DrawFaceCell(dc, value, cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1);
            x += width;
        }
    }
    DrawArrow(dc, arrow, m_pressed);
    if (m_focus) ::DrawFocusRect(dc, &face);
}

// The caller must have checked that m_layout.menu isn't null. The menu's commands come to this
// control here, but go to the parent in WMruCtrl.
void WDropDnGrid::TrackMenu(POINT screen) {
    if (CMenu* popup = m_layout.menu->GetSubMenu(0))
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

LRESULT WDropDnGrid::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The casts to SHORT keep negative coordinates, which occur when the mouse is captured and
    // moves off the left or top. For messages without a position the two numbers mean nothing and
    // aren't used.
    int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        Paint(dc);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        RECT press{};
        GetPressRect(&press);
        POINT p{x, y};
        // The capture set next makes the button's release arrive here even outside the control, so
        // m_pressed can't stay set after the mouse is dragged away.
        if (!::PtInRect(&press, p)) return 0;
        ::SetCapture(m_hWnd);
        if (g_openPopup) {
            ClosePopup();
        } else {
            m_pressed = true;
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
            OpenPopup();
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        m_pressed = false;
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        RECT press{};
        GetPressRect(&press);
        POINT p{x, y};
        // A release outside the press area picks a value from the face. In this class the press
        // area is the whole client area, so that finds nothing; in WMruCtrl it is the arrow alone,
        // and a click on a cell chooses. The value is already in the row, so Push isn't needed.
        if (!::PtInRect(&press, p)) {
            int value = ValueAt(x, y);
            if (value == kDropNoValue) return 0;
            m_chosen = value;
            if (value == kDropNone)
                OnChooseNone();
            else
                OnChoose();
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        m_hover = ValueAt(x, y);
        if (m_hover >= 0) OnHover();
        return 0;
    case WM_LBUTTONDBLCLK:
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        OnDoubleClick();
        return 0;
    case WM_RBUTTONUP:
        // m_chosen and m_right take the result even when no cell was hit, but then nothing is
        // reported. The case ends with break so that default processing can go on to produce
        // WM_CONTEXTMENU.
        if (m_layout.flags & kGridRightActions) {
            int value = ValueAt(x, y);
            m_chosen = m_right = value;
            if (value == kDropNone)
                OnRightNone();
            else if (value >= 0)
                OnRightChoose();
        }
        break;
    case WM_CONTEXTMENU:
        if (::GetCapture()) return 0;
        if (!m_layout.menu) break;
        // For WM_CONTEXTMENU the position is in screen coordinates, unlike that of the mouse
        // messages above.
        TrackMenu(POINT{x, y});
        return 0;
    case WM_SETFOCUS:
        m_focus = true;
        DrawFocus();
        break;
    case WM_KILLFOCUS:
        if (m_focus) DrawFocus();
        m_focus = false;
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE && lParam) ::SetActiveWindow(m_hWnd);
        break;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && !g_openPopup) OpenPopup();
        break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN && !g_openPopup) OpenPopup();
        break;
    case WM_COMMAND:
        // The popup posts its two commands with a zero lParam, which keeps them apart from
        // notifications of child controls that carry a window handle.
        if (lParam == 0 && wParam == kDropCmdGone) {
            ClosePopup();
            return 0;
        }
        if (lParam == 0 && wParam == kDropCmdMore) {
            // Set before the popup closes, so the DGN_CLOSEUP handler can see that More was
            // pressed. The popup is gone by the time OnMore runs, and the silent Push then gives
            // kDropMore a place in the row.
            m_chosen = kDropMore;
            ClosePopup();
            OnMore();
            Push(kDropMore, FALSE);
            return 0;
        }
        break;
    case WM_ENABLE:
    case WM_WININICHANGE:
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// --- the popup's grid --------------------------------------------------------------------------------

void WGridDropDn::DrawCell(HDC dc, int value, int left, int top, int right, int bottom) {
    m_owner->DrawCell(dc, value, left, top, right, bottom);
}

void WGridDropDn::OnChoose(int) {
    // Cleared before the owner is told. If its handler shows a dialog, the popup loses activation;
    // with the flag still set it would close, and the dialog's message loop could delete popup and
    // grid while this method is running. The other choosing handlers do the same for this reason.
    m_popup->m_closeOnDeactivate = 0;
    m_owner->Push(CurrentValue(), TRUE);
    m_popup->Close();
}

void WGridDropDn::OnHover(int value) {
    m_owner->SetHover(value);
}

void WGridDropDn::OnDoubleClick(int) {
    m_popup->m_closeOnDeactivate = 0;
    m_owner->OnDoubleClick();
    m_popup->Close();
}

// The owner hears of the right click before Push updates the choice, so ChosenValue() and the row
// are still the old ones in its handler.
void WGridDropDn::OnRightChoose(int value) {
    m_popup->m_closeOnDeactivate = 0;
    m_owner->OnRightValue(value);
    m_owner->Push(value, FALSE);
    m_popup->Close();
}

void WGridDropDn::OnRightNone() {
    m_popup->m_closeOnDeactivate = 0;
    m_owner->OnRightValue(kDropNone);
    m_owner->Push(kDropNone, FALSE);
    m_popup->Close();
}

void WGridDropDn::OnChooseNone() {
    m_popup->m_closeOnDeactivate = 0;
    m_owner->Push(kDropNone, TRUE);
    m_popup->Close();
}

// Searches backwards from the grid. Without the extra button the search comes back to the grid
// itself, and the focus stays.
void WGridDropDn::NextTabStop() {
    HWND next = ::GetNextDlgTabItem(m_popup->m_hWnd, m_hWnd, TRUE);
    if (next && next != m_hWnd) ::SetFocus(next);
}

void WGridDropDn::ChooseCurrent() {
    m_popup->m_closeOnDeactivate = 0;
    m_owner->Push(CurrentValue(), TRUE);
    m_popup->Close();
}

// Tab, Enter and Escape are taken before they become characters, which would close the popup.
BOOL WGridDropDn::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
        case VK_TAB:
            NextTabStop();
            return TRUE;
        case VK_RETURN:
            ChooseCurrent();
            return TRUE;
        case VK_ESCAPE:
            m_popup->Close();
            return TRUE;
        default:
            break;
        }
    }
    return WGridPicker::PreTranslateMessage(msg);
}

LRESULT WGridDropDn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Asking for all keys keeps a dialog's own keyboard handling from using them up, so the cases
    // below decide what each key does.
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_CHAR:
    case WM_SYSKEYDOWN:
        m_popup->Close();
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_TAB:
            NextTabStop();
            return 0;
        case VK_RETURN:
            ChooseCurrent();
            return 0;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            break;
        // This includes modifier keys: pressing Shift alone closes the popup. Only the navigation
        // keys above go on to the picker.
        default: // Escape and every other key
            m_popup->Close();
            return 0;
        }
        break;
    case WM_MOUSEACTIVATE:
        // A click still reaches the grid but doesn't activate its window.
        return MA_NOACTIVATE;
    case WM_ACTIVATE: // not handed back as a lone picker does
        return CWnd::WindowProc(message, wParam, lParam);
    default:
        break;
    }
    return WGridPicker::WindowProc(message, wParam, lParam);
}

// --- the popup ---------------------------------------------------------------------------------------

WMruDropDn::WMruDropDn() = default;

WMruDropDn::~WMruDropDn() {
    WGridDropDn* grid = m_grid;
    // Cleared first, so messages that arrive while the window is being destroyed don't reach for
    // the grid. The local pointer keeps it for the delete at the end, which is also right when no
    // grid was ever made.
    m_grid = nullptr;
    if (m_hWnd) {
        GiveFocusBack();
        DestroyWindow(); // the grid and the button go with it
    }
    delete grid;
}

// The popup's filter: a typed character, a system key, and Enter or Escape held down close it.
BOOL WMruDropDn::PreTranslateMessage(MSG* msg) {
    // GetKeyState is negative while the key is down. The WM_KEYUP of an Enter that has really been
    // released therefore passes through and doesn't close the popup.
    bool held = (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
                (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE) &&
                ::GetKeyState(static_cast<int>(msg->wParam)) < 0;
    if (msg->message == WM_CHAR || msg->message == WM_SYSKEYDOWN || held) {
        Close();
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

// The keyboard's focus was in the popup: it goes back to the control.
void WMruDropDn::GiveFocusBack() {
    // Focus that has already moved to a window outside the popup is left there. The control is
    // checked too, since it may have been destroyed first.
    HWND focus = ::GetFocus();
    if (focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus)) && ::IsWindow(m_owner->m_hWnd))
        ::SetFocus(m_owner->m_hWnd);
}

// Posting lets the grid or button handler that called this finish before its window is destroyed.
void WMruDropDn::Close() {
    PostMessage(WM_CLOSE);
}

void WMruDropDn::SelectValue(int value) {
    if (m_grid && m_grid->m_hWnd) m_grid->SelectValue(value);
}

BOOL WMruDropDn::CreatePopup(const GridLayout& layout, DWORD gridFlags, const RECT& rect,
                             WDropDnGrid* owner) {
    // These must be set before CreateEx, because WM_CREATE runs inside that call and builds the
    // grid from them.
    m_layout = layout;
    m_gridFlags = gridFlags;
    m_owner = owner;
    LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr,
                                     reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(5)));
    return CreateEx(0, cls, nullptr, WS_POPUP | WS_VISIBLE | WS_DLGFRAME, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, owner->m_hWnd, nullptr, nullptr);
}

LRESULT WMruDropDn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        if (CWnd::WindowProc(message, wParam, lParam) < 0) return -1;
        RECT win{};
        ::GetWindowRect(m_hWnd, &win);
        int w = win.right - win.left, h = win.bottom - win.top;
        int frameX = ::GetSystemMetrics(SM_CXDLGFRAME), frameY = ::GetSystemMetrics(SM_CYDLGFRAME);
        bool button = (m_layout.flags & kGridButton) != 0;
        // Stored in m_grid at once, so the destructor frees the grid if a later step fails and
        // returns -1. Its two back pointers must be set before Create, as its message handler uses
        // them.
        m_grid = new WGridDropDn;
        m_grid->m_owner = m_owner;
        m_grid->m_popup = this;
        RECT gr{0, 0, w - frameX, h - frameY - (button ? kButtonHeight : 0)};
        if (!m_grid->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, gr, this, kDropGridId)) return -1;
        GridLayout grid;
        grid.cellSize = m_layout.cellSize;
        grid.count = m_layout.count;
        grid.rows = m_layout.rows;
        grid.columns = m_layout.columns;
        grid.menu = m_layout.menu;
        // The grid gets the flags from SetGridFlags. Those in m_layout belong to the control and
        // decide, for example, whether there is a button.
        grid.flags = m_gridFlags;
        m_grid->SetLayout(grid);
        RECT gc{};
        ::GetClientRect(m_grid->m_hWnd, &gc);
        // The popup is fitted to the client area the grid really has after SetLayout, not to the
        // rectangle requested. With a grid 160 high and a frame of 3 the height is 166; a button
        // 22 high adds 25, its gap of 3 included.
        int width = gc.right + 2 * frameY, height = gc.bottom + 2 * frameY;
        if (button) {
            char caption[128] = {};
            ::GetWindowTextA(m_owner->m_hWnd, caption, sizeof caption);
            RECT br{0, gc.bottom + 3, gc.right, h - 2 * frameY};
            m_button.m_popup = this;
            m_button.Create(caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP, br, this, kDropButtonId);
            RECT bc{};
            ::GetClientRect(m_button.m_hWnd, &bc);
            height += bc.bottom + 3;
        }
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_grid->SetFocus();
        return 0;
    }
    case WM_ACTIVATE:
        // lParam names the window being activated. The popup itself, its grid and a visible
        // magnifier don't count as leaving; a null handle does.
        if (LOWORD(wParam) == WA_INACTIVE && m_closeOnDeactivate) {
            HWND other = reinterpret_cast<HWND>(lParam);
            bool magnifying = m_grid && m_grid->MagnifierShown();
            if (other != m_hWnd && !(m_grid && other == m_grid->m_hWnd) && !magnifying) PostMessage(WM_CLOSE);
        }
        break;
    case WM_ACTIVATEAPP:
        // Switching to another program closes the popup even while m_closeOnDeactivate is 0.
        if (!wParam) PostMessage(WM_CLOSE);
        break;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_COMMAND:
        // Posted, because the control answers by deleting this popup and the button, which are
        // both still handling the click.
        if (LOWORD(wParam) == kDropButtonId && HIWORD(wParam) == BN_CLICKED) {
            ::PostMessageA(m_owner->m_hWnd, WM_COMMAND, kDropCmdMore, 0);
            return 0;
        }
        break;
    case WM_CLOSE:
        // Done before default processing destroys the window, while it can still be seen whether
        // the focus was inside.
        GiveFocusBack();
        break;
    case WM_DESTROY:
        ::PostMessageA(m_owner->m_hWnd, WM_COMMAND, kDropCmdGone, 0);
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// --- the extra button --------------------------------------------------------------------------------

BOOL WDropDnButton::PreTranslateMessage(MSG* msg) {
    // The key is sent straight to WindowProc and reported as handled, so the message loop makes no
    // WM_CHAR from it. A Tab character would close the popup there.
    if (msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_TAB || msg->wParam == VK_SPACE || msg->wParam == VK_RETURN)) {
        SendMessage(WM_KEYDOWN, msg->wParam, msg->lParam);
        return TRUE;
    }
    return CButton::PreTranslateMessage(msg);
}

LRESULT WDropDnButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    if (message == WM_CHAR && (wParam == ' ' || wParam == '\r')) return 0; // the press's own character
    if (message == WM_CHAR || message == WM_SYSKEYDOWN) {
        m_popup->Close();
        return 0;
    }
    if (message != WM_KEYDOWN) return CButton::WindowProc(message, wParam, lParam);
    // Tab and the arrows search forwards, which leads to the grid. Space and Enter post the same
    // BN_CLICKED command a mouse click produces, so both ways of pressing end in the popup's
    // WM_COMMAND case.
    if (wParam == VK_TAB || wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN) {
        if (HWND next = ::GetNextDlgTabItem(m_popup->m_hWnd, m_hWnd, FALSE)) ::SetFocus(next);
    } else if (wParam == VK_SPACE || wParam == VK_RETURN) { // the keyboard's way to press it
        ::PostMessageA(m_popup->m_hWnd, WM_COMMAND, MAKEWPARAM(kDropButtonId, BN_CLICKED),
                       reinterpret_cast<LPARAM>(m_hWnd));
    } else {
        m_popup->Close();
    }
    return 0;
}

// --- the recent-values panel -------------------------------------------------------------------------

void WMruCtrl::GetPressRect(RECT* rect) {
    GetArrowRect(rect);
}

void WMruCtrl::FaceRect(RECT* rect) {
    ::GetClientRect(m_hWnd, rect);
    // The extra pixel leaves a gap between the raised panel and the arrow button.
    rect->right -= ArrowWidth() + 1;
}

void WMruCtrl::Paint(HDC dc) {
    RECT client{}, face{}, arrow{};
    ::GetClientRect(m_hWnd, &client);
    FaceRect(&face);
    GetArrowRect(&arrow);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DrawEdge(dc, &face, EDGE_RAISED, BF_RECT | BF_SOFT);
    GridPens pens;
    int cell = m_layout.cellSize;
    int x = 3;
    for (int value : m_recent) {
        // With 20-pixel cells the first bevel runs from 3 to 23 and its content from 5 to 20. The
        // left margin of 3 is also built into TrackMenu and into the width worked out on WM_SIZE.
        RECT bevel{x, face.top + 3, x + cell, face.bottom - 3};
        pens.Bevel(dc, bevel);
        RECT inside{x + 2, bevel.top + 2, x + cell - 3, bevel.bottom - 2};
        if (value == kDropNone)
            DrawNoneValue(dc, pens, inside);
        else
            DrawFaceCell(dc, value, inside.left, inside.top, inside.right, inside.bottom);
        x += cell;
    }
    ::DrawEdge(dc, &arrow, m_pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT);
    DrawArrow(dc, arrow, m_pressed);
    if (m_focus) ::DrawFocusRect(dc, &face);
}

void WMruCtrl::TrackMenu(POINT screen) {
    POINT p = screen;
    ::ScreenToClient(m_hWnd, &p);
    RECT arrow{}, face{};
    GetArrowRect(&arrow);
    FaceRect(&face);
    int cell = std::max(1, m_layout.cellSize);
    if ((m_layout.flags & kGridRightActions) && !::PtInRect(&arrow, p) && p.x >= 0) {
        int k = p.x / cell;
        // With 20-pixel cells, x = 30 gives k = 1 and a rectangle from 25 to 41, so no menu opens;
        // x = 24 falls in the border before it and does get the menu.
        RECT inside{3 + k * cell + 2, face.top + 2, 3 + k * cell + cell - 2, face.bottom - 1};
        if (::PtInRect(&inside, p)) return; // a right click on a cell chooses, no menu
    }
    if (CMenu* popup = m_layout.menu->GetSubMenu(0))
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, CWnd::FromHandle(m_notify));
}

LRESULT WMruCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE && ::IsWindowVisible(m_hWnd) && m_layout.cellSize > 0) {
        int width = LOWORD(lParam), height = HIWORD(lParam);
        // The SetWindowPos below brings another WM_SIZE. m_sized is stored before that call, so
        // the message with the adjusted size matches it and the recursion stops.
        if (width != m_sized.cx || height != m_sized.cy) {
            // For width 150, an arrow of 17 and cells of 20 this gives 127 / 20 = 6 cells, and the
            // control shrinks to 17 + 120 + 6 = 143. A control too narrow for one cell is widened
            // to hold it.
            int n = std::max(1, (width - ArrowWidth() - 6) / m_layout.cellSize);
            std::vector<int> values(static_cast<size_t>(n));
            // A new size refills the row with 0 to n - 1 and discards the recent values it held,
            // so an owner that wants its own must set them after sizing.
            std::iota(values.begin(), values.end(), 0);
            SetRecentValues(values.data(), n);
            // The popup keeps at least three columns even when the panel has room for fewer cells.
            m_layout.columns = std::max(n, 3);
            m_sized = SIZE{ArrowWidth() + n * m_layout.cellSize + 6, height};
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_sized.cx, m_sized.cy,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return WDropDnGrid::WindowProc(message, wParam, lParam);
}
