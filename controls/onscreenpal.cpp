/*
 * Draws a one-row colour strip between two buttons on each side and reports choices to the parent
 * window. Presses land in OnPress, which sends the first tick itself; OnTimer then repeats,
 * scrolling the strip and redrawing the held button, and OnRelease ends the press. Clicks in the
 * strip or the pop-up grid come back through OnChildCommand. The handlers share one
 * OnscreenPalState record tied to the window, attached in WM_CREATE and freed in WM_DESTROY. Once
 * the press that opened the pop-up is over, OnscreenPalTrackPopup runs its own message loop until
 * the pop-up closes.
 */
#include "onscreenpal.h"

#include "colourctl.h"
#include "colourgrid.h"
#include "colourui.h"
#include "ctledit.h"
#include "palfile.h"

#include <algorithm>
#include <new>

namespace {

constexpr int kStateWord = 0;
constexpr int kGlyphInnerLeft = 36, kGlyphOuterLeft = 72, kGlyphOuterRight = 84, kGlyphMore = 144;

// The outer buttons scroll the strip, kMore opens or closes the pop-up grid, and kInnerLeft
// reports a choice with special set.
enum Button { kNone, kInnerLeft, kOuterLeft, kOuterRight, kMore };

struct Geometry {
    RECT innerLeft, outerLeft, outerRight, more;
};

Geometry ButtonsOf(HWND hwnd) {
    RECT c;
    GetClientRect(hwnd, &c);
    const int border = GetSystemMetrics(SM_CYBORDER);
    const int top = c.top - border, bottom = c.bottom + border;
    // Buttons are spaced one pixel less than their width. With 17-pixel buttons in a 200-pixel
    // client, the left pair covers 0 to 16 and 16 to 32, the right pair 168 to 184 and 184 to 200.
    const int b = ColorUiStripButtonSize().cx - 1;
    Geometry g;
    g.outerLeft = {0, top, b, bottom};
    g.innerLeft = {b, top, 2 * b, bottom};
    g.outerRight = {c.right - b, top, c.right, bottom};
    g.more = {c.right - 2 * b, top, c.right - b, bottom};
    return g;
}

// Gives null for kNone, so callers that pass the result of ButtonAt must test it.
int32_t* PressedFlag(OnscreenPalState* s, Button b) {
    switch (b) {
    case kInnerLeft:
        return &s->pressedInnerLeft;
    case kOuterLeft:
        return &s->pressedOuterLeft;
    case kOuterRight:
        return &s->pressedOuterRight;
    case kMore:
        return &s->pressedMore;
    default:
        return nullptr;
    }
}

// PtInRect leaves out the right and bottom edges, so a point on a shared edge belongs to one
// button only.
Button ButtonAt(HWND hwnd, POINT p) {
    const Geometry g = ButtonsOf(hwnd);
    if (PtInRect(&g.outerLeft, p)) return kOuterLeft;
    if (PtInRect(&g.innerLeft, p)) return kInnerLeft;
    if (PtInRect(&g.outerRight, p)) return kOuterRight;
    if (PtInRect(&g.more, p)) return kMore;
    return kNone;
}

// Draws one button, widened by a border on the side facing its own end of the window: left for the
// left pair, right for the right pair. Hit testing keeps the narrower rectangles.
void DrawButton(HWND hwnd, OnscreenPalState* s, HDC dc, Button b, bool pressed) {
    const Geometry g = ButtonsOf(hwnd);
    const int border = GetSystemMetrics(SM_CXBORDER);
    RECT r;
    int glyph;
    switch (b) {
    case kInnerLeft:
        r = g.innerLeft;
        r.left -= border;
        glyph = kGlyphInnerLeft;
        break;
    case kOuterLeft:
        r = g.outerLeft;
        r.left -= border;
        glyph = kGlyphOuterLeft;
        break;
    case kOuterRight:
        r = g.outerRight;
        r.right += border;
        glyph = kGlyphOuterRight;
        break;
    default:
        r = g.more;
        r.right += border;
        glyph = kGlyphMore;
        break;
    }
    Look3dDrawBitmapButton(s->look3d, dc, &r, kColorUiStripBitmapId, glyph, 0, 12, 12, pressed ? 18 : 16);
}

void DrawButtons(HWND hwnd, OnscreenPalState* s, HDC dc) {
    for (Button b : {kInnerLeft, kOuterLeft, kOuterRight, kMore}) {
        const int32_t* flag = PressedFlag(s, b);
        // drawnPressed is 0 while the pointer is off the held button, so a repaint then shows it
        // raised although its flag is still set.
        DrawButton(hwnd, s, dc, b, flag && *flag && s->drawnPressed);
    }
}

// The strip's base settings: a single horizontal row without scroll bar or visible selection.
// OnscreenPalLayout overrides the selection and first entry before sending them.
ColorGridConfig StripConfig(const OnscreenPalState* s) {
    ColorGridConfig c = {};
    c.context = s->context;
    c.paletteKind = s->context ? s->context->fixedKind : 0;
    c.columns = s->columns;
    c.rows = 1;
    c.hideSelection = 1;
    c.selected = 0;
    c.firstVisible = -1;
    c.noScrollBar = 1;
    c.horizontal = 1;
    return c;
}

// Bit 1 of button stands for the left button and bit 2 for the right; with both set the right one
// wins, and with neither leftButton keeps its last value. Clearing special tells this choice from
// the one made by kInnerLeft.
void NotifyChoice(HWND hwnd, OnscreenPalState* s, int button) {
    s->special = 0;
    if (button & 1) s->leftButton = 1;
    if (button & 2) s->leftButton = 0;
    CtlNotifyParent(hwnd, kOnscreenPalChosen);
}

// Returning -1 makes the window's creation fail, so a window never stays alive without a context,
// a record and a strip.
int OnCreate(HWND hwnd, const CREATESTRUCTA* cs) {
    auto* context = static_cast<PaletteContext*>(cs->lpCreateParams);
    if (!context || !context->screen) return -1;
    auto* s = static_cast<OnscreenPalState*>(ColorUiRecordAttach(hwnd, kStateWord, sizeof(OnscreenPalState)));
    if (!s) return -1;
    s->look3d = Look3dInit(LibResourceModule);
    FixPaletteCreate data = {hwnd, context, 0};
    // The strip starts hidden and with no size; OnscreenPalLayout places it when WM_SIZE arrives,
    // and it is shown only after it has been configured.
    s->strip = CreateWindowExA(0, kFixPaletteClass, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, hwnd, nullptr,
                               LibResourceModule, &data);
    if (!s->strip) return -1;
    ColorCtrlAttach(context, s->strip, 1, 0, LibResourceModule, context->screen);
    OnscreenPalSetContext(hwnd, context);
    ShowWindow(s->strip, SW_SHOWNA);
    // A missing height is replaced by the button height. This has to follow the strip's creation,
    // because the resize can send WM_SIZE at once and the layout moves the strip.
    if (cs->cy == CW_USEDEFAULT || cs->cy == 0)
        SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, ColorUiStripButtonSize().cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// The record goes last, since the pop-up and look3d handles are read from it.
void OnDestroy(HWND hwnd, OnscreenPalState* s) {
    KillTimer(hwnd, kOnscreenPalTimer);
    if (s->popup && IsWindow(s->popup)) DestroyWindow(s->popup);
    if (s->look3d) Look3dTerm(s->look3d);
    ColorUiRecordFree(hwnd, kStateWord);
}

// Starts a press with either mouse button; pressingLeft remembers which one, as OnTimer and
// OnRelease choose their action by it.
void OnPress(HWND hwnd, OnscreenPalState* s, bool left, POINT p) {
    s->drawnPressed = 0;
    s->special = 0;
    s->pressingLeft = left ? 1 : 0;
    const Button b = ButtonAt(hwnd, p);
    if (int32_t* flag = PressedFlag(s, b)) *flag = 1;
    if (b == kMore) {
        if (s->popup) {
            OnscreenPalClosePopup(s);
        } else {
            if (!OnscreenPalPopup(hwnd, s)) return;
            // Tells OnRelease to start the tracking loop when the button comes up, unless the
            // pointer is dragged into the pop-up first.
            s->popupOpening = 1;
        }
    }
    if (b == kNone) return;
    s->ticks = 0;
    // Handled before SendMessageA returns, so the button is drawn pressed and the strip scrolls
    // once without waiting for the timer.
    SendMessageA(hwnd, WM_TIMER, kOnscreenPalTimer, 0);
    SetCapture(hwnd);
}

// Runs one repeat step of a held button. Scrolling stops while the pointer is off the button and
// resumes when it returns, because the timer keeps running until the release.
void OnTimer(HWND hwnd, OnscreenPalState* s) {
    const DWORD pos = GetMessagePos();
    POINT p = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    ScreenToClient(hwnd, &p);
    const Button under = ButtonAt(hwnd, p);
    HDC dc = GetDC(hwnd);
    for (Button b : {kInnerLeft, kOuterLeft, kOuterRight, kMore}) {
        const int32_t* flag = PressedFlag(s, b);
        if (!*flag) continue;
        s->drawnPressed = under == b;
        DrawButton(hwnd, s, dc, b, under == b);
    }
    ReleaseDC(hwnd, dc);
    // The left mouse button scrolls by a line, the right one by a page.
    if (s->pressedOuterLeft && under == kOuterLeft)
        SendMessageA(s->strip, s->pressingLeft ? kColorCtrlLineUp : kColorCtrlPageUp, 0, 0);
    if (s->pressedOuterRight && under == kOuterRight)
        SendMessageA(s->strip, s->pressingLeft ? kColorCtrlLineDown : kColorCtrlPageDown, 0, 0);
    if (s->pressedMore && s->popup) {
        POINT screen = p;
        ClientToScreen(hwnd, &screen);
        RECT popup;
        GetWindowRect(s->popup, &popup);
        // The pointer was dragged from kMore into the pop-up. The button-up sent here lets
        // OnRelease stop the timer, clear the flags and give up the capture before the pop-up
        // takes it; popupOpening is cleared first so that OnRelease does not start a tracking loop
        // too.
        if (PtInRect(&popup, screen)) {
            s->popupOpening = 0;
            SendMessageA(hwnd, s->pressingLeft ? WM_LBUTTONUP : WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
            SetCapture(s->popup);
            SetWindowLongA(s->popup, 16, 1);
            OnscreenPalTrackPopup(hwnd, s);
            // Leaves without setting the timer again, since the press is already over.
            return;
        }
    }
    // The tick sent at the press comes first; the timer's first tick waits 250 ms, later ones 100 ms.
    s->interval = s->ticks == 0 ? 250 : 100;
    ++s->ticks;
    SetTimer(hwnd, kOnscreenPalTimer, static_cast<UINT>(s->interval), nullptr);
}

void OnRelease(HWND hwnd, OnscreenPalState* s, POINT p) {
    KillTimer(hwnd, kOnscreenPalTimer);
    const bool any = s->pressedInnerLeft || s->pressedOuterLeft || s->pressedOuterRight || s->pressedMore;
    if (any && GetCapture() == hwnd) ReleaseCapture();
    // kInnerLeft acts on release, and only if the pointer is still over it, so moving away cancels
    // it. pressingLeft must be read before it is reset below.
    if (s->pressedInnerLeft && ButtonAt(hwnd, p) == kInnerLeft) {
        s->leftButton = s->pressingLeft;
        s->special = 1;
        CtlNotifyParent(hwnd, kOnscreenPalChosen);
    }
    s->pressedInnerLeft = s->pressedOuterLeft = s->pressedOuterRight = s->pressedMore = 0;
    s->drawnPressed = 0;
    s->pressingLeft = 0;
    InvalidateRect(hwnd, nullptr, FALSE);
    if (s->popupOpening) {
        OnscreenPalTrackPopup(hwnd, s);
        // The loop dispatches messages that may have destroyed this window and freed its record,
        // so both are checked before s is touched again.
        if (IsWindow(hwnd) && OnscreenPalStateOf(hwnd)) s->popupOpening = 0;
    }
}

void OnChildCommand(HWND hwnd, OnscreenPalState* s, WORD code, HWND child) {
    if (code == kColorCtrlHover) {
        s->lastHovered = child;
        CtlNotifyParent(hwnd, kOnscreenPalHover);
        return;
    }
    if (code != kColorCtrlChanged) return;
    // The null test keeps a command without a child window from matching a closed pop-up.
    if (child == s->popup && s->popup) {
        const int selected = static_cast<int>(SendMessageA(s->popup, kColorCtrlGetSelected, 0, 0));
        SendMessageA(s->strip, kColorCtrlSelect, static_cast<WPARAM>(selected), 0);
        // Selection and button are asked for while the pop-up still exists. Closing it clears
        // s->popup, which also ends the tracking loop.
        const int button = static_cast<int>(SendMessageA(s->popup, kColorCtrlLastButton, 0, 0));
        OnscreenPalClosePopup(s);
        NotifyChoice(hwnd, s, button);
        return;
    }
    if (child == s->strip)
        NotifyChoice(hwnd, s, static_cast<int>(SendMessageA(s->strip, kColorCtrlLastButton, 0, 0)));
}

} // namespace

OnscreenPalState* OnscreenPalStateOf(HWND window) {
    return static_cast<OnscreenPalState*>(ColorUiRecordGet(window, kStateWord));
}

// Finds the space between the button pairs and how many cells fit. With 17-pixel buttons and width
// 200, left is 32, right is 167 and columns is (167 - 32 + 2) / 17 = 8.
void OnscreenPalCellArea(int width, int* left, int* right, int* columns) {
    const int full = ColorUiStripButtonSize().cx;
    const int b = full - 1;
    *left = 2 * b;
    *right = width - 2 * b - 1;
    *columns = full > 0 ? std::max(0, (*right - *left + 2) / full) : 0;
}

void OnscreenPalSetContext(HWND window, PaletteContext* context) {
    OnscreenPalState* s = OnscreenPalStateOf(window);
    if (!s) return;
    s->context = context;
    ColorGridConfig config = StripConfig(s);
    SendMessageA(s->strip, kColorCtrlConfigure, 4, reinterpret_cast<LPARAM>(&config));
    InvalidateRect(s->strip, nullptr, TRUE);
}

// Refits the strip to a new size; it needs the column count stored in s->columns before the
// configuration is built.
void OnscreenPalLayout(HWND window, int width, int height) {
    OnscreenPalState* s = OnscreenPalStateOf(window);
    if (!s || width <= 0) return;
    int l, r;
    OnscreenPalCellArea(width, &l, &r, &s->columns);
    const int border = GetSystemMetrics(SM_CYBORDER);
    // The strip reaches one pixel beyond the cell area on the left and two on the right, and its
    // top and bottom edges fall outside the client area, where they are clipped.
    MoveWindow(s->strip, l - 1, -border - 1, r - l + 3, height + 2 * border + 2, TRUE);
    ColorGridConfig config = StripConfig(s);
    config.selected = -1;
    // Passes on the entry the strip currently reports as first, in place of the -1 from
    // StripConfig.
    config.firstVisible = static_cast<int>(SendMessageA(s->strip, kColorCtrlGetFirst, 0, 0));
    SendMessageA(s->strip, kColorCtrlConfigure, 4, reinterpret_cast<LPARAM>(&config));
}

// Opens the grid above the window; 0 when the strip has no state, no context is set or the window
// cannot be made.
int OnscreenPalPopup(HWND window, OnscreenPalState* s) {
    ColorCtrlState* strip = ColorCtrlStateOf(s->strip);
    if (!strip || !s->context) return 0;
    ColorGridConfig config = {};
    config.context = s->context;
    config.paletteKind = strip->grid.paletteKind ? strip->grid.paletteKind : s->context->fixedKind;
    config.columns = s->columns > 0 ? s->columns : strip->grid.columns;
    const int count = PalGetCount(config.paletteKind == 5 ? s->context : strip->own, config.paletteKind);
    // Rounds up to full rows and keeps 1 to 5 of them: with 8 columns, 20 colours need 27 / 8 = 3
    // rows, while 50 would need 7 and get 5. The inner max avoids a division by zero.
    config.rows = std::clamp((count + config.columns - 1) / std::max(config.columns, 1), 1, 5);
    config.hideSelection = 1;
    config.selected = -1;
    config.firstVisible = -1;
    SIZE size = {0, 0};
    const int32_t keepRows = strip->grid.rows, keepColumns = strip->grid.columns,
                  keepHorizontal = strip->grid.horizontal, keepNoBar = strip->grid.noScrollBar;
    // The strip's own state is borrowed for measuring, switched to a vertical grid with a scroll
    // bar. The four saved fields are put back afterwards so that the strip keeps its own layout.
    strip->grid.horizontal = 0;
    strip->grid.noScrollBar = 0;
    ColorGridCellSizes(strip, &config, &size, 0);
    strip->grid.rows = keepRows;
    strip->grid.columns = keepColumns;
    strip->grid.horizontal = keepHorizontal;
    strip->grid.noScrollBar = keepNoBar;
    RECT r;
    GetWindowRect(window, &r);
    const int B = ColorUiStripButtonSize().cx;
    // With 17-pixel buttons and a scroll metric of 17, the pop-up's right edge lies 16 pixels left
    // of the window's, in line with the right edge of kMore. Its bottom edge is one pixel above
    // the window.
    const int x = r.right + (GetSystemMetrics(SM_CXHSCROLL) - 1) - 2 * (B - 1) - size.cx;
    const int y = r.top - 1 - size.cy;
    FixPaletteCreate data = {window, s, B};
    s->popup = CreateWindowExA(0, kFixPaletteClass, "", WS_POPUP | WS_VSCROLL, x, y, size.cx, size.cy, window,
                               nullptr, LibResourceModule, &data);
    if (!s->popup) return 0;
    ColorCtrlAttach(s->context, s->popup, 1, 0, LibResourceModule, s->context->screen);
    SendMessageA(s->popup, kColorCtrlConfigure, 4, reinterpret_cast<LPARAM>(&config));
    ShowWindow(s->popup, SW_SHOWNA);
    return 1;
}

void OnscreenPalClosePopup(OnscreenPalState* s) {
    if (s->popup && IsWindow(s->popup)) DestroyWindow(s->popup);
    s->popup = nullptr;
}

// Looks at each message before removing it, so it can decide whether to swallow it, dispatch it or
// leave it queued. The loop also ends when a dispatched message closes the pop-up.
void OnscreenPalTrackPopup(HWND window, OnscreenPalState* s) {
    while (s->popup && IsWindow(s->popup)) {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            // Wait for input. A program that can get none any more leaves the pop-up open.
            if (!WaitMessage()) return;
            continue;
        }
        if (msg.message == WM_QUIT) { // left queued for the program's own loop
            OnscreenPalClosePopup(s);
            return;
        }
        // A key message closes the pop-up and is swallowed, so it does not reach the window with
        // the focus.
        if (msg.message >= WM_KEYDOWN && msg.message <= WM_SYSDEADCHAR) {
            PeekMessageA(&msg, nullptr, msg.message, msg.message, PM_REMOVE);
            OnscreenPalClosePopup(s);
            return;
        }
        RECT popup;
        GetWindowRect(s->popup, &popup);
        // Mouse moves for other windows are dropped, so nothing outside the pop-up reacts to the
        // pointer meanwhile.
        if (msg.message == WM_MOUSEMOVE && msg.hwnd != s->popup) {
            PeekMessageA(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
            continue;
        }
        if (msg.message == WM_LBUTTONDOWN && msg.hwnd != s->popup && !PtInRect(&popup, msg.pt)) {
            POINT p = msg.pt;
            ScreenToClient(window, &p);
            // A click on kMore is removed as well; dispatched, it would reach OnPress with the
            // pop-up already closed and open it again.
            if (msg.hwnd == window && ButtonAt(window, p) == kMore) {
                PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
                OnscreenPalClosePopup(s);
                return;
            }
            // A click elsewhere closes the pop-up but is still dispatched below, so its target
            // window gets it.
            OnscreenPalClosePopup(s);
        } else if (msg.message == WM_NCLBUTTONDOWN && !PtInRect(&popup, msg.pt)) {
            OnscreenPalClosePopup(s);
        }
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

LRESULT CALLBACK OnscreenPalWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) return OnCreate(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    OnscreenPalState* s = OnscreenPalStateOf(hwnd);
    // Messages that come before WM_CREATE has attached the record, or after WM_DESTROY has freed
    // it, end here.
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_DESTROY:
        OnDestroy(hwnd, s);
        return 0;
    case WM_SIZE:
        if (static_cast<short>(LOWORD(lParam)) > 0) OnscreenPalLayout(hwnd, LOWORD(lParam), HIWORD(lParam));
        return 0;
    // Activation is handed to the parent.
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE && GetParent(hwnd)) SetActiveWindow(GetParent(hwnd));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (!IsRectEmpty(&ps.rcPaint)) DrawButtons(hwnd, s, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Brings the window to the top on a click without activating it, so the active window stays
    // the same.
    case WM_MOUSEACTIVATE:
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        SendMessageA(GetParent(hwnd), kOnscreenPalMouseMove, reinterpret_cast<WPARAM>(hwnd), 0);
        return 0;
    case WM_COMMAND:
        OnChildCommand(hwnd, s, HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == kOnscreenPalTimer) OnTimer(hwnd, s);
        return 0;
    case WM_LBUTTONDOWN:
    // Double clicks count as presses, so the second of two quick clicks on a scroll button is not
    // lost.
    case WM_LBUTTONDBLCLK:
        OnPress(hwnd, s, true, p);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        OnPress(hwnd, s, false, p);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        OnRelease(hwnd, s, p);
        return 0;
    case kOnscreenPalGetId:
        return GetDlgCtrlID(hwnd);
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}
