// The slider: a sunken groove with a pointed 3-D thumb, an optional scale and an optional edit
// field, for choosing a whole number in a range; every change goes to the parent as WM_COMMAND.
#pragma once

#include "win32/win32.h"

// Window styles.
enum : DWORD {
    kSliderVertical = 0x0001,
    kSliderEditRight = 0x0100, // horizontal: the field at the right (else the left)
    kSliderEditTop = 0x0200,   // vertical: the field at the top (else the bottom)
    kSliderHasEdit = 0x0300,
    kSliderNoEditRoom = 0x0400,
    kSliderNoScale = 0x0800,
    kSliderTickPerStep = 0x1000,
    kSliderAlwaysHatched = 0x08000000,
};

struct SliderState {
    int32_t minimum;
    int32_t maximum;
    int32_t value;
    int32_t step;
    int32_t tickSpacing;
    BOOL focused;
    HWND edit;
    BOOL tracking;
    RECT trackRect;
    RECT grooveRect;
    int32_t thumbHalfLength;
    int32_t thumbHalfWidth;
    BOOL ticksBySpacing;
};

SliderState* SliderGetState(HWND window);
// Clamps and stores the value, shows it in the field when asked, and repaints the thumb.
void SliderSetValue(HWND window, SliderState* state, int value, BOOL showInEdit);
// The thumb's rectangle for the present value.
RECT SliderThumbRect(HWND window, const SliderState* state);
// The scale's ticks for a groove: their number, and the spacing in pixels; fewer than 2 wanted
// gives none; a spacing below 2 pixels falls back to ticks every 2 pixels.
int SliderScaleTicks(int grooveLength, int wanted, int* spacing);
