// The on-screen palette strip JRX60_OnscreenPalette: a one-row swatch strip between two pairs of
// bitmap buttons that scroll it, run an extra command, and open a pop-up grid of up to five rows.
#pragma once

#include "look3d.h"
#include "palmain.h"

#include "win32/win32.h"

struct OnscreenPalState {
    HWND lastHovered;
    HWND strip;
    HWND popup;
    int32_t pressingLeft; // 1 when the left mouse button started the press
    int32_t pressedInnerLeft;
    int32_t pressedOuterLeft;
    int32_t pressedOuterRight;
    int32_t pressedMore;
    int32_t drawnPressed;
    int32_t popupOpening;
    int32_t interval; // of the repeat timer
    int32_t columns;
    PaletteContext* context;
    int32_t special;    // the last notification came from the inner left button
    int32_t leftButton; // the last notification came from the left mouse button
    Look3dCache look3d;
    int32_t ticks;
};

enum OnscreenPalNotice : WORD { kOnscreenPalChosen = 100, kOnscreenPalHover = 101 };
constexpr UINT kOnscreenPalMouseMove = 20625;
constexpr UINT kOnscreenPalGetId = 20482;
constexpr UINT kOnscreenPalTimer = 5000;

LRESULT CALLBACK OnscreenPalWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
OnscreenPalState* OnscreenPalStateOf(HWND window);

void OnscreenPalLayout(HWND window, int width, int height);
void OnscreenPalSetContext(HWND window, PaletteContext* context);
int OnscreenPalPopup(HWND window, OnscreenPalState* state);
void OnscreenPalTrackPopup(HWND window, OnscreenPalState* state);
void OnscreenPalClosePopup(OnscreenPalState* state);
// The x range of the cell-strip area of a strip of the width (l and r inclusive), and the
// column count it holds.
void OnscreenPalCellArea(int width, int* left, int* right, int* columns);
