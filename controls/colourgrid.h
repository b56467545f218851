// The palette swatch grid: the colour control in display kind 4 and the swatch grid window
// JRX60_FixPalette. Configuration, cell sizes and scrolling, hit tests, drawing, selection,
// the custom palette's edits (append, delete, replace, drop, reorder), the names check box and
// the palette-overview strip.
#pragma once

#include "colourctl.h"

// The creation data of a JRX60_FixPalette window: its owner first.
struct FixPaletteCreate {
    HWND owner;
    void* data;
    int32_t buttonWidth;
};

LRESULT CALLBACK FixPaletteWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Default rows and columns (A, B) of a palette kind.
void ColorGridDefaults(int paletteKind, int* a, int* b);
// The kind 4 layout from the window rectangle's size (in: width and height; out: the outer size).
// False, with nothing changed, for a palette kind the grid does not show.
bool ColorGridConfigure(ColorCtrlState* s, const ColorGridConfig* config, SIZE* size);
// Cell sizes and the outer size (recompute 0: the stored cell sizes with the configuration's
// rows and columns).
void ColorGridCellSizes(ColorCtrlState* s, const ColorGridConfig* config, SIZE* size, int recompute);
// The count, the scroll maximum and the scroll bar.
void ColorGridRefresh(ColorCtrlState* s);
// The entry at a client point; the count for the position after the last entry; -1 for none.
int ColorGridHitTest(const ColorCtrlState* s, int x, int y);
void ColorGridSelect(ColorCtrlState* s, int index);
void ColorGridScrollStep(ColorCtrlState* s, bool forward);
void ColorGridScroll(ColorCtrlState* s, int code, int position, bool fixPalette);
int ColorGridFirstVisibleIndex(const ColorCtrlState* s);
int ColorGridSetFirstVisible(ColorCtrlState* s, int index);
void ColorGridDrop(ColorCtrlState* s, int screenX, int screenY);
void ColorGridMoveSelected(ColorCtrlState* s, int x, int y);
void ColorGridDraw(ColorCtrlState* s, HDC dc);

// The colour control's mouse in kind 4.
void ColorGridPress(ColorCtrlState* s, POINT p, int keys);
void ColorGridMove(ColorCtrlState* s, POINT p);
void ColorGridHover(ColorCtrlState* s, POINT p);
void ColorGridRelease(ColorCtrlState* s, POINT p, LPARAM lParam);
void ColorGridRepeat(ColorCtrlState* s);
// The messages both grid windows answer alike (2026, 2034, 2038 to 2042, 2049): true and the
// result when the message is one of them.
bool ColorGridCommonMessage(ColorCtrlState* s, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Messages 2027-2044 of the colour control.
LRESULT ColorGridMessage(ColorCtrlState* s, UINT msg, WPARAM wParam, LPARAM lParam);
