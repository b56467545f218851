// Window and display utilities: the display colour count, the spin control's behaviour, centring
// windows and dialog item rectangles.
#include "winutils.h"
#include "loadstr.h"
#include "look3d.h"
#include "rdlutils.h"
#include "utils.h"

#include "win32/win32.h"

#include <algorithm>

// Reads the display's colour depth, runs a two-arrow spin control with a draggable grip, and
// positions windows. The spin functions keep their state in variables the caller owns and passes
// to each handler. A press sets that state and captures the mouse, the timer handler repeats arrow
// steps, mouse moves turn a grip drag into steps, and the release ends both. The owner hears of
// all this as WM_VSCROLL messages. SpinGetRects supplies the geometry for painting and hit testing
// alike, so the two agree.
DWORD WinGetDisplayColors() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    bool palette = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
    DWORD colors;
    // A palette display counts its palette entries. Above 24 bits the count stays at 0x1000000,
    // which also avoids shifting a 32-bit value by 32; 16 bits give 65536.
    if (bits < 15 && palette)
        colors = static_cast<DWORD>(GetDeviceCaps(screen, SIZEPALETTE));
    else if (bits > 24)
        colors = 0x1000000;
    else
        colors = 1u << bits;
    ReleaseDC(nullptr, screen);
    return colors;
}

// --- spin control ----------------------------------------------------------------------------

namespace {

constexpr UINT kGripCursor = 20496;
// Milliseconds: a held arrow waits 500 before its first repeat, then steps every 100.
constexpr UINT kFirstRepeat = 500, kRepeat = 100;
constexpr UINT kArrowLook = kLook3dNoShadowFill;

HCURSOR GripCursor() {
    static HCURSOR cursor = nullptr;
    // A failed load is not remembered: the arrow stands in and the next call tries again.
    if (!cursor) cursor = LoadCursorA(LibResourceModule, MAKEINTRESOURCEA(kGripCursor));
    return cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW);
}

HCURSOR ArrowCursor() {
    static HCURSOR cursor = LoadCursorA(nullptr, IDC_ARROW);
    return cursor;
}

// The casts to short keep the sign: while the mouse is captured the pointer can be above or left
// of the client, and 0xFFFF must read as -1.
POINT Unpack(LPARAM point) {
    return {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
}

UINT ArrowFlags(HWND control, int arrow, bool pressed) {
    UINT flags = (arrow == kSpinUp ? kLook3dArrowUp : kLook3dArrowDown) | kArrowLook;
    if (pressed) flags |= kLook3dLatched;
    if (!IsWindowEnabled(control)) flags |= kLook3dDisabled;
    return flags;
}

void DrawArrow(HWND control, const RECT& rect, int arrow, bool pressed) {
    HDC dc = GetDC(control);
    Look3dDrawFrame(dc, &rect, ArrowFlags(control, arrow, pressed));
    ReleaseDC(control, dc);
}

// The brushes are borrowed from the dialog code or the system, so none is deleted here.
void PaintGrip(HDC dc, const RECT& grip) {
    HBRUSH frame = DlgGetFrameBrush() ? DlgGetFrameBrush() : GetSysColorBrush(COLOR_WINDOWFRAME);
    HBRUSH shadow = DlgGetShadowBrush() ? DlgGetShadowBrush() : GetSysColorBrush(COLOR_BTNSHADOW);
    FrameRect(dc, &grip, frame);
    RECT inside = grip;
    InflateRect(&inside, -1, -1);
    if (inside.right > inside.left && inside.bottom > inside.top) FillRect(dc, &inside, shadow);
}

void SendScroll(HWND owner, HWND control, WORD code, WORD high) {
    SendMessageA(owner, WM_VSCROLL, MAKEWPARAM(code, high), reinterpret_cast<LPARAM>(control));
}

// Whole steps of the pointer, counted from the client's top (rounded down above it too).
int StepIndex(int y, int step) {
    // Plain division would round towards zero and make the step around 0 twice as wide. With step
    // 5, y = 4 gives 0, -1 and -5 give -1, and -6 gives -2.
    return y >= 0 ? y / step : -((-y + step - 1) / step);
}

} // namespace

// Neighbouring rectangles share one row, so their frames meet in a single line. A client 24 high
// gives up 0..11, grip 10..14 and down 13..24, bottoms exclusive. Any output pointer may be null.
void SpinGetRects(const RECT* client, RECT* up, RECT* grip, RECT* down) {
    RECT r = *client;
    r.bottom -= 1;
    const int mid = (r.top + r.bottom) / 2;
    RECT u{r.left, r.top, r.right, mid - 1};
    RECT d{r.left, mid + 1, r.right, r.bottom};
    // Arrows taller than they are wide each give one row to the grip.
    if (u.right - u.left < u.bottom - u.top) {
        u.bottom -= 1;
        d.top += 1;
    }
    // The odd row goes to the grip, which keeps both arrows the same height.
    if ((r.bottom - r.top) % 2) d.top += 1;
    RECT g{r.left, u.bottom, r.right, d.top};
    u.bottom += 1;
    g.bottom += 1;
    d.bottom += 1;
    if (up) *up = u;
    if (grip) *grip = g;
    if (down) *down = d;
}

void SpinOnButtonDown(HWND control, WPARAM, LPARAM point, const RECT* client, RECT* pressed, BOOL* tracking,
                      BOOL* gripDrag, BOOL* inside, int* arrow, POINT* last, UINT* delay) {
    RECT up, grip, down;
    SpinGetRects(client, &up, &grip, &down);
    const POINT p = Unpack(point);
    bool onArrow = false;
    // The grip is tested first, so it wins the rows it shares with the arrows.
    if (PtInRect(&grip, p)) {
        *gripDrag = TRUE;
        DrawArrow(control, up, kSpinUp, true);
        DrawArrow(control, down, kSpinDown, true);
        // Painted after both arrows, because their frames cover the shared rows.
        HDC dc = GetDC(control);
        PaintGrip(dc, grip);
        ReleaseDC(control, dc);
        *last = p;
    } else if (PtInRect(&up, p) || PtInRect(&down, p)) {
        *arrow = PtInRect(&up, p) ? kSpinUp : kSpinDown;
        *pressed = *arrow == kSpinUp ? up : down;
        *inside = FALSE;
        onArrow = true;
    } else {
        return;
    }
    *tracking = TRUE;
    // With the capture, moves and the button release reach the control even when the pointer is
    // outside it.
    SetCapture(control);
    if (!onArrow) return;
    *delay = 0;
    // Sent, not posted, so the first step happens at once instead of after a delay. The state must
    // be complete by now: inside FALSE makes the timer code draw the arrow pressed, and delay 0
    // selects the 500 ms wait.
    SendMessageA(control, WM_TIMER, kSpinTimer, 0);
}

void SpinOnTimer(HWND control, HWND owner, UINT_PTR timer, const BOOL* tracking, int arrow,
                 const RECT* pressed, BOOL* inside, UINT* delay) {
    if (timer != kSpinTimer || !*tracking) return;
    POINT p;
    // WM_TIMER carries no position, so the pointer is asked for directly.
    GetCursorPos(&p);
    ScreenToClient(control, &p);
    const BOOL in = PtInRect(pressed, p);
    if (in != *inside) {
        DrawArrow(control, *pressed, arrow, in);
        *inside = in;
    }
    // Outside the arrow no step is sent, but a timer already running keeps firing, so stepping
    // resumes when the pointer returns.
    if (!in) return;
    SendScroll(owner, control, arrow == kSpinUp ? SB_LINEUP : SB_LINEDOWN, 0);
    *delay = *delay == 0 ? kFirstRepeat : kRepeat;
    // Setting the same timer id again replaces its interval, which moves it from 500 to 100.
    SetTimer(control, kSpinTimer, *delay, nullptr);
}

void SpinOnMouseMove(HWND control, HWND owner, WPARAM, LPARAM point, const RECT* client, const RECT*,
                     const BOOL* tracking, const BOOL* gripDrag, BOOL endAfterStep, POINT* last) {
    RECT up, grip, down;
    SpinGetRects(client, &up, &grip, &down);
    const POINT p = Unpack(point);
    if (*gripDrag) {
        SetCursor(GripCursor());
        // A step is half the grip's height, and at least 1 because StepIndex divides by it.
        const int step = std::max(1, static_cast<int>((grip.bottom - grip.top) / 2));
        const int now = StepIndex(p.y, step), before = StepIndex(last->y, step);
        // last stays put until a step boundary is crossed, so slow movement still adds up.
        if (now == before) return;
        *last = p;
        const int steps = now > before ? now - before : before - now;
        // One message covers the whole move, with the extra steps in the high word: from y = 11 to
        // 16 with step 2 the index goes from 5 to 8, sending SB_LINEDOWN with 2.
        SendScroll(owner, control, now > before ? SB_LINEDOWN : SB_LINEUP, static_cast<WORD>(steps - 1));
        if (endAfterStep) SendScroll(owner, control, SB_ENDSCROLL, 0);
        return;
    }
    if (*tracking) return;
    SetCursor(PtInRect(&grip, p) ? GripCursor() : ArrowCursor());
}

void SpinOnButtonUp(HWND control, HWND owner, BOOL* tracking, BOOL* gripDrag) {
    if (!*tracking) return;
    *tracking = FALSE;
    // Tracking is already off here, so a message handled during these calls finds no press in
    // progress.
    ReleaseCapture();
    KillTimer(control, kSpinTimer);
    SendScroll(owner, control, SB_ENDSCROLL, 0);
    if (*gripDrag) {
        *gripDrag = FALSE;
        ReleaseCapture();
        SendScroll(owner, control, SB_ENDSCROLL, 0);
    }
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
}

// Draws through GetDC, which does not validate the update region; the caller's WM_PAINT handling
// must do that. The grip comes last because it shares rows with the arrows.
void SpinPaint(HWND control, const RECT* client) {
    RECT up, grip, down;
    SpinGetRects(client, &up, &grip, &down);
    HDC dc = GetDC(control);
    Look3dDrawFrame(dc, &up, ArrowFlags(control, kSpinUp, false));
    Look3dDrawFrame(dc, &down, ArrowFlags(control, kSpinDown, false));
    PaintGrip(dc, grip);
    ReleaseDC(control, dc);
}

// --- window placement ------------------------------------------------------------------------

namespace {
void MoveTo(HWND window, int x, int y) {
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace

void WinCenterOnScreen(HWND window) {
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    // A window larger than the screen would get a negative position; the limit keeps its top left
    // corner in view, with just the border outside.
    MoveTo(window, std::max(x, -GetSystemMetrics(SM_CXBORDER)), std::max(y, -GetSystemMetrics(SM_CYBORDER)));
}

void WinCenterOver(HWND window, HWND other) {
    RECT r, o;
    // A minimized window's rectangle is no useful target, so the screen is used instead.
    if (!other || IsIconic(other) || !GetWindowRect(other, &o)) {
        WinCenterOnScreen(window);
        return;
    }
    if (!GetWindowRect(window, &r)) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    int x = (o.left + o.right) / 2 - w / 2, y = (o.top + o.bottom) / 2 - h / 2;
    // The left limit is applied last, so it wins when the window is wider than the screen. At 800
    // pixels with a border of 1, a window 300 wide goes no further right than 501.
    x = std::max(std::min(x, GetSystemMetrics(SM_CXSCREEN) + bx - w), -bx);
    y = std::max(std::min(y, GetSystemMetrics(SM_CYSCREEN) + by - h), -by);
    MoveTo(window, x, y);
}

void WinCenterOnParent(HWND window) {
    // For an owned popup GetParent returns the owner; with neither parent nor owner the window is
    // centred on the screen.
    WinCenterOver(window, GetParent(window));
}

// On failure rect is left untouched, so a caller that cannot rule that out should fill it
// beforehand.
void WinGetChildRect(HWND dialog, int id, RECT* rect) {
    HWND item = GetDlgItem(dialog, id);
    RECT r;
    if (!item || !rect || !GetWindowRect(item, &r)) return;
    // The rectangle is passed as two points, converting both corners from screen to dialog client
    // coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    *rect = r;
}
