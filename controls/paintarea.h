// The paint area JRX60_PaintArea: a 24-bit image on which the user paints with a round brush
// in the paint colour, or from which a colour is picked and dragged out; it can be filled with
// one colour or sprinkled with the custom palette.
#pragma once

#include "palmain.h"
#include "raster.h"
#include "rdisplay.h"

#include "win32/win32.h"

struct RasterPen;

struct PaintAreaState {
    HWND window;
    HCURSOR pickCursor;     // idle in pick mode
    HCURSOR paintCursor;    // paint mode
    HCURSOR pickDragCursor; // pick mode with the button held
    ScreenInfo* screen;
    DrawContext* draw;  // its pen is the brush; freed with the window
    RasterImage* image; // not freed by the window
    PaletteContext* palette;
    int32_t ready;
    int32_t painted;
    int32_t mode; // 1 pick, 2 paint
    int16_t brushSize;
    int16_t brushParam3;
    int16_t brushParam4;
    ColorRecord paintColour; // RGB
    POINT press;
};

enum PaintAreaMode : int32_t { kPaintAreaPick = 1, kPaintAreaPaint = 2 };

enum PaintAreaMessage : UINT {
    kPaintAreaPicked = 2074,  // posted to the parent after a pick
    kPaintAreaDropped = 2075, // sent: a picked colour released at a screen point
    kPaintAreaFill = 2076,
    kPaintAreaSprinkle = 2077,
    kPaintAreaGetColour = 2078,
    kPaintAreaSetColour = 2079,
    kPaintAreaGetMode = 2080,
    kPaintAreaSetMode = 2081,
    kPaintAreaDestroyed = 2082, // sent to the parent
    kPaintAreaSetParam4 = 2083,
    kPaintAreaGetParam4 = 2084,
    kPaintAreaSetSize = 2085,
    kPaintAreaGetSize = 2086,
    kPaintAreaSetParam3 = 2087,
    kPaintAreaGetParam3 = 2088,
};

LRESULT CALLBACK PaintAreaWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PaintAreaState* PaintAreaStateOf(HWND window);

// Sets up the paint area: its image (kept by the caller), screen description, palette context,
// the three cursors (destroyed with the window; none: the arrow), a drawing context with a
// round pen of the brush size, and the ready flag. 1, or 0 without state or drawing context.
int PaintAreaAttach(HWND window, RasterImage* image, ScreenInfo* screen, PaletteContext* palette,
                    HCURSOR pickCursor, HCURSOR paintCursor, HCURSOR pickDragCursor);

int PaintAreaSetMode(HWND parent, int id, int mode);
int PaintAreaSetBrushSize(HWND parent, int id, int size);
int PaintAreaSetBrushParam3(HWND parent, int id, int value);
int PaintAreaSetBrushParam4(HWND parent, int id, int value);
int PaintAreaSetColor(HWND parent, int id, const ColorRecord* colour);
