/*
 * Runs a child window on which the user stamps a brush into an image or picks a colour out of it.
 * The window procedure keeps one state record per window, and PaintAreaAttach must fill it before
 * painting, picking, filling or sprinkling has any effect. Mouse input goes through OnMouse,
 * settings and commands through OnMessage, which the PaintAreaSet functions reach by way of
 * SendTo. Drawing changes the image and invalidates the window; WM_PAINT then copies the image to
 * the screen.
 */
#include "paintarea.h"

#include "colourctl.h"
#include "palfile.h"
#include "rconvert.h"
#include "rdraw.h"
#include "walctl.h"

#include <cstring>
#include <new>

namespace {

constexpr int kStateWord = 4;

// The run time's generator: 0-32767 from a fixed start, so that a sprinkle repeats.
uint32_t g_randomSeed = 1;
// The seed runs on across calls and windows, so only the first sprinkle of a process starts from
// 1. That first call makes the seed 2745024, whose upper half is the result, 41.
int NextRandom() {
    g_randomSeed = g_randomSeed * 214013u + 2531011u;
    return static_cast<int>((g_randomSeed >> 16) & 0x7FFF);
}

// Replaces the pen by one with the present size and parameters, carrying over the old pen's
// colour. Before PaintAreaAttach there is no drawing context, so a new setting just waits in the
// state.
void RebuildPen(PaintAreaState* s) {
    if (!s->draw) return;
    ColorRecord colour = s->paintColour;
    if (RasterPen* old = DrawContextGetPen(s->draw)) RasterPenGetColor(&colour, old);
    RasterPen* pen =
        RasterPenCreate(s->brushSize, 0, 100, 0, s->brushParam3, s->brushParam4, 3, &colour, nullptr);
    if (RasterPen* old = DrawContextSetPen(s->draw, pen)) RasterPenFree(old);
}

void Stamp(HWND hwnd, PaintAreaState* s, int x, int y) {
    // Sprinkle leaves the pen in a palette colour and kPaintAreaSetColour changes only the state,
    // so the paint colour is put into the pen before each stamp.
    if (RasterPen* pen = DrawContextGetPen(s->draw)) RasterPenSetColor(nullptr, pen, &s->paintColour);
    RasterPenStamp(s->draw, s->image, x, y);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void UseCursor(HCURSOR cursor) {
    SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
}

void ToRgb(ColorRecord* out, const ColorRecord* in) {
    ClrInitRgbBlack(out);
    ClrConvertModel(out, kModelRgb, in);
}

// A null colour stands for the current paint colour, which is RGB already and needs no conversion.
void FillImage(HWND hwnd, PaintAreaState* s, const ColorRecord* colour) {
    ColorRecord rgb = s->paintColour;
    if (colour) ToRgb(&rgb, colour);
    RasterFillRect(s->draw, s->image, 0, 0, s->image->width, s->image->height, &rgb);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Sprinkle(HWND hwnd, PaintAreaState* s) {
    if (!s->palette) return;
    WaitCursorBegin();
    ColorRecord white;
    ClrInitRgbWhite(&white);
    RasterFillRect(s->draw, s->image, 0, 0, s->image->width, s->image->height, &white);
    const int count = PalGetCount(s->palette, kPaletteCustom);
    RasterPen* pen = DrawContextGetPen(s->draw);
    for (int i = 0; i < count; ++i) {
        if (i % 20 == 19) WaitCursorStep();
        ColorRecord colour;
        if (!PalGetEntry(s->palette, kPaletteCustom, i, &colour, nullptr)) continue;
        if (pen) RasterPenSetColor(nullptr, pen, &colour);
        const int r1 = NextRandom(), r2 = NextRandom();
        // Dividing by 64 leaves 0 to 511, and the remainder brings that inside the image: 511 on a
        // width of 200 gives x 111. Width and height must not be zero.
        RasterPenStamp(s->draw, s->image, (r1 / 64) % s->image->width, (r2 / 64) % s->image->height);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    WaitCursorEnd();
}

void OnMouse(HWND hwnd, PaintAreaState* s, UINT msg, WPARAM keys, LPARAM lParam) {
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const bool ready = s->ready && s->image && s->draw;
    switch (msg) {
    case WM_LBUTTONDOWN:
        if (!ready) return;
        if (s->mode == kPaintAreaPaint) {
            Stamp(hwnd, s, x, y);
            return;
        }
        RasterGetPixelColor(&s->paintColour, s->draw, s->image, x, y);
        // Posted, so that the parent handles the pick after this press is finished and the capture
        // is set.
        PostMessageA(GetParent(hwnd), kPaintAreaPicked, 0, 0);
        s->press = {x, y};
        // The capture brings the release here even when the colour is dropped outside the window.
        SetCapture(hwnd);
        return;
    case WM_MOUSEMOVE:
        if (keys & MK_LBUTTON) {
            if (s->mode == kPaintAreaPaint) {
                UseCursor(s->paintCursor);
                if (ready) Stamp(hwnd, s, x, y);
            } else {
                UseCursor(s->pickDragCursor);
            }
            return;
        }
        UseCursor(s->mode == kPaintAreaPaint ? s->paintCursor : s->pickCursor);
        return;
    case WM_LBUTTONUP: {
        // Holding the capture stands for a pick that began in this window; a release after a press
        // elsewhere is ignored.
        if (s->mode != kPaintAreaPick || GetCapture() != hwnd) return;
        ReleaseCapture();
        // A release on the very pixel of the press is a click, not a drop.
        if (x == s->press.x && y == s->press.y) return;
        POINT p = {x, y};
        ClientToScreen(hwnd, &p);
        SendMessageA(GetParent(hwnd), kPaintAreaDropped, static_cast<WPARAM>(p.x), static_cast<LPARAM>(p.y));
        return;
    }
    default:
        return;
    }
}

LRESULT OnMessage(HWND hwnd, PaintAreaState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
    const bool withImage = s->ready && s->image && s->draw;
    switch (msg) {
    case kPaintAreaFill:
        if (withImage) FillImage(hwnd, s, reinterpret_cast<const ColorRecord*>(lParam));
        return 0;
    case kPaintAreaSprinkle:
        if (withImage) Sprinkle(hwnd, s);
        return 0;
    case kPaintAreaGetColour:
        if (lParam) std::memcpy(reinterpret_cast<void*>(lParam), &s->paintColour, sizeof s->paintColour);
        return 0;
    case kPaintAreaSetColour:
        if (lParam) ToRgb(&s->paintColour, reinterpret_cast<const ColorRecord*>(lParam));
        return 0;
    case kPaintAreaGetMode:
        return s->mode;
    case kPaintAreaSetMode:
        s->mode = static_cast<int32_t>(wParam);
        return 0;
    case kPaintAreaSetParam4:
        s->brushParam4 = static_cast<int16_t>(wParam);
        RebuildPen(s);
        return 0;
    case kPaintAreaGetParam4:
        return s->brushParam4;
    case kPaintAreaSetSize:
        s->brushSize = static_cast<int16_t>(wParam);
        RebuildPen(s);
        return 0;
    case kPaintAreaGetSize:
        return s->brushSize;
    case kPaintAreaSetParam3:
        s->brushParam3 = static_cast<int16_t>(wParam);
        RebuildPen(s);
        return 0;
    case kPaintAreaGetParam3:
        return s->brushParam3;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Returns 1 when the message was delivered and 0 when the child is absent or has no state; the
// window's own answer is dropped.
int SendTo(HWND parent, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND window = GetDlgItem(parent, id);
    if (!window || !PaintAreaStateOf(window)) return 0;
    SendMessageA(window, msg, wParam, lParam);
    return 1;
}

} // namespace

PaintAreaState* PaintAreaStateOf(HWND window) {
    return static_cast<PaintAreaState*>(ColorUiRecordGet(window, kStateWord));
}

LRESULT CALLBACK PaintAreaWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        auto* s = static_cast<PaintAreaState*>(ColorUiRecordAttach(hwnd, kStateWord, sizeof(PaintAreaState)));
        // A failed allocation does not stop the creation of the window: later messages find no
        // state and take the default handling.
        if (s) s->window = hwnd;
        return 0;
    }
    PaintAreaState* s = PaintAreaStateOf(hwnd);
    if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_DESTROY:
        // The parent is told first, while the state is still attached, so it can still ask for the
        // last colour.
        SendMessageA(GetParent(hwnd), kPaintAreaDestroyed, 0, 0);
        if (s->draw) DrawContextFree(s->draw);
        for (HCURSOR cursor : {s->pickCursor, s->paintCursor, s->pickDragCursor})
            if (cursor) DestroyCursor(cursor);
        ColorUiRecordFree(hwnd, kStateWord);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Runs even before the area is ready, because BeginPaint clears the update region;
        // otherwise Windows would keep sending WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        if (s->ready && s->image && s->screen) {
            const RasterRect window = {0, 0, s->image->width - 1, s->image->height - 1};
            RasterDrawToWindow(s->screen, dc, s->image, &window, nullptr);
            s->painted = 1;
        }
        EndPaint(hwnd, &ps);
        return 1;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        OnMouse(hwnd, s, msg, wParam, lParam);
        return 0;
    default:
        break;
    }
    // kPaintAreaDestroyed lies inside the range of numbers but is meant for the parent, so it gets
    // the default handling here.
    if (msg >= kPaintAreaFill && msg <= kPaintAreaGetParam3 && msg != kPaintAreaDestroyed)
        return OnMessage(hwnd, s, msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int PaintAreaAttach(HWND window, RasterImage* image, ScreenInfo* screen, PaletteContext* palette,
                    HCURSOR pickCursor, HCURSOR paintCursor, HCURSOR pickDragCursor) {
    PaintAreaState* s = PaintAreaStateOf(window);
    if (!s) return 0;
    if (!s->draw) {
        s->draw = DrawContextCreate();
        if (!s->draw) return 0;
    }
    s->image = image;
    s->screen = screen;
    s->palette = palette;
    s->pickCursor = pickCursor;
    s->paintCursor = paintCursor;
    s->pickDragCursor = pickDragCursor;
    // Window points address the image: y down from its top row.
    const RasterPoint offset = {0, image ? image->height - 1 : 0};
    DrawContextSetOffset(nullptr, s->draw, &offset);
    // The y scale of -1 works with the offset to turn the image over: at a height of 100 the
    // offset is 99, so window y 0 meets row 99 and y 99 meets row 0.
    DrawContextSetScale(s->draw, 1, 1, 1, -1);
    // Only fields that are still zero get a default, so a mode or brush setting sent before this
    // call survives. A size or parameter of 0 counts as not set.
    if (!s->mode) s->mode = kPaintAreaPaint;
    if (!s->brushSize) s->brushSize = 8;
    if (!s->brushParam3) s->brushParam3 = 100;
    if (!s->brushParam4) s->brushParam4 = 100;
    ClrInitRgbBlack(&s->paintColour);
    RebuildPen(s);
    s->ready = 1;
    InvalidateRect(window, nullptr, TRUE);
    return 1;
}

int PaintAreaSetMode(HWND parent, int id, int mode) {
    return SendTo(parent, id, kPaintAreaSetMode, static_cast<WPARAM>(mode), 0);
}

int PaintAreaSetBrushSize(HWND parent, int id, int size) {
    return SendTo(parent, id, kPaintAreaSetSize, static_cast<WPARAM>(size), 0);
}

int PaintAreaSetBrushParam3(HWND parent, int id, int value) {
    return SendTo(parent, id, kPaintAreaSetParam3, static_cast<WPARAM>(value), 0);
}

int PaintAreaSetBrushParam4(HWND parent, int id, int value) {
    return SendTo(parent, id, kPaintAreaSetParam4, static_cast<WPARAM>(value), 0);
}

int PaintAreaSetColor(HWND parent, int id, const ColorRecord* colour) {
    return SendTo(parent, id, kPaintAreaSetColour, 0, reinterpret_cast<LPARAM>(colour));
}
