// The caret: one per process, drawn by inverting its rectangle in the owner's client area,
// blinking on the tick clock, taken off the screen while its window paints.
#include "wnd.h"

namespace standin::user {

void SetCaretTimer(bool on, UINT elapse);

namespace {

struct Caret {
    HWND hwnd = nullptr;
    bool grey = false;
    HBITMAP bitmap = nullptr;
    int width = 0, height = 0;
    POINT pos{0, 0};
    // A count, not a flag: a new caret needs one ShowCaret, and each HideCaret needs a ShowCaret
    // of its own.
    int hide = 1; // shown while 0
    bool drawn = false;
    bool offForPaint = false;
};

Caret g_caret;
UINT g_blink = 530;

// Each of the three ways inverts pixels, so a second call at the same place and size restores
// them. `drawn` flips only if a DC was obtained.
void Invert() {
    Caret& c = g_caret;
    HDC dc = GetDCEx(c.hwnd, nullptr, DCX_CACHE);
    if (!dc) return;
    if (c.bitmap) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, c.bitmap);
        BitBlt(dc, c.pos.x, c.pos.y, c.width, c.height, mem, 0, 0, SRCINVERT);
        SelectObject(mem, old);
        DeleteDC(mem);
    } else if (c.grey) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(GRAY_BRUSH));
        PatBlt(dc, c.pos.x, c.pos.y, c.width, c.height, PATINVERT);
        SelectObject(dc, old);
    } else {
        PatBlt(dc, c.pos.x, c.pos.y, c.width, c.height, DSTINVERT);
    }
    ReleaseDC(c.hwnd, dc);
    c.drawn = !c.drawn;
    ScreenChanged();
}

void Off() {
    if (g_caret.drawn) Invert();
}

} // namespace

void CaretTick() {
    if (!g_caret.hwnd || g_caret.hide > 0 || g_caret.offForPaint) return;
    Invert();
}

void CaretBeforePaint(HWND hwnd) {
    // In the dark half of a blink there is nothing to remove, so offForPaint stays false and
    // CaretAfterPaint does nothing.
    if (g_caret.hwnd != hwnd || !g_caret.drawn) return;
    Off();
    g_caret.offForPaint = true;
}

void CaretAfterPaint(HWND hwnd) {
    if (g_caret.hwnd != hwnd || !g_caret.offForPaint) return;
    g_caret.offForPaint = false;
    // The paint code may have called HideCaret meanwhile, so the count is checked again.
    if (g_caret.hide == 0) Invert();
}

void CaretWindowDestroyed(HWND hwnd) {
    if (g_caret.hwnd == hwnd) {
        g_caret = Caret{};
        SetCaretTimer(false, 0);
    }
}

} // namespace standin::user

using namespace standin;
using namespace standin::user;

BOOL CreateCaret(HWND hWnd, HBITMAP hBitmap, int nWidth, int nHeight) {
    if (!Get(hWnd)) return FALSE;
    // The old caret must be erased while its window, place and size are still in the record.
    DestroyCaret();
    Caret& c = g_caret;
    c.hwnd = hWnd;
    // The handle value 1 is the documented request for a grey caret, not a real bitmap.
    c.grey = hBitmap == reinterpret_cast<HBITMAP>(1);
    c.bitmap = c.grey ? nullptr : hBitmap;
    if (c.bitmap) {
        BITMAP bm{};
        GetObjectA(c.bitmap, sizeof bm, &bm);
        // A bitmap's own size replaces the width and height passed in.
        nWidth = bm.bmWidth;
        nHeight = bm.bmHeight;
    }
    c.width = nWidth ? nWidth : GetSystemMetrics(SM_CXBORDER);
    c.height = nHeight ? nHeight : GetSystemMetrics(SM_CYBORDER);
    c.hide = 1;
    SetCaretTimer(true, g_blink);
    return TRUE;
}

BOOL DestroyCaret() {
    if (!g_caret.hwnd) return FALSE;
    Off();
    g_caret = Caret{};
    SetCaretTimer(false, 0);
    return TRUE;
}

BOOL ShowCaret(HWND hWnd) {
    Caret& c = g_caret;
    if (!c.hwnd || (hWnd && hWnd != c.hwnd) || c.hide == 0) return FALSE;
    // During a paint the count still drops, but drawing is left to CaretAfterPaint.
    if (--c.hide == 0 && !c.offForPaint) {
        Invert();
        SetCaretTimer(true, g_blink);
    }
    return TRUE;
}

BOOL HideCaret(HWND hWnd) {
    Caret& c = g_caret;
    if (!c.hwnd || (hWnd && hWnd != c.hwnd)) return FALSE;
    // Taken off the screen first; from then on CaretTick skips it because the count is above 0.
    Off();
    ++c.hide;
    return TRUE;
}

BOOL SetCaretPos(int X, int Y) {
    Caret& c = g_caret;
    if (!c.hwnd) return FALSE;
    bool was = c.drawn;
    // Has to run before the position changes, or the inverted pixels would stay behind at the old
    // place.
    Off();
    c.pos = POINT{X, Y};
    if (was) Invert();
    SetCaretTimer(true, g_blink);
    return TRUE;
}

BOOL GetCaretPos(LPPOINT lpPoint) {
    if (!lpPoint) return FALSE;
    *lpPoint = g_caret.pos;
    return TRUE;
}

UINT GetCaretBlinkTime() {
    return g_blink;
}
BOOL SetCaretBlinkTime(UINT uMSeconds) {
    // Zero restores the default of 530. A timer already running is not touched; the new value is
    // used the next time one is set.
    g_blink = uMSeconds ? uMSeconds : 530;
    return TRUE;
}
