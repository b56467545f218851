// The colour control's display kinds: the colour each kind starts from and where the control
// stands after the kind is chosen, centred in the rectangle it was created with.
#pragma once

#include "clrmain.h"
#include "palmain.h"

#include "win32/win32.h"

// Whether ColorCtrlSetKind accepts a kind: 1-10 and 12-15.
bool ColorCtrlKindAccepted(int kind);

// The model and initial value of the current colour for a kind (palette kind 5). False for the
// kinds whose colour comes from elsewhere (the palette grid 4 and the mixer grid 13) and for
// kinds not accepted; the colour is then left as it is. mixerModel serves the holder kind 12.
bool ColorCtrlInitialColour(int kind, int mixerModel, ColorRecord* colour);

// Whether the kind takes the views' width (else the width stays, or the grid gives it).
bool ColorCtrlKindTakesViewsWidth(int kind);

// The control's new rectangle: width x height centred in the creation rectangle (horizontally,
// and vertically unless keepTop, as with a companion check box above the grid).
RECT ColorCtrlCentre(const RECT& created, int width, int height, bool keepTop);

// The notification posted to the parent whenever the current colour is set with notification:
// wParam the control's identifier, lParam the mouse key flags.
constexpr UINT kColorCtrlChanged = 2024;

// The part of the control's state record that setting a colour works on.
struct ColorCtrlState {
    HWND window = nullptr;
    PaletteContext* conversion = nullptr; // the attached palette context, or none
    int32_t convertOnSet = 0;
    int32_t kind = 0;
    int32_t paintedOnce = 0;
    ColorRecord current{};
    ColorRecord previous{};
};

// Converts a colour for the controls: with the context's picker correction on, by model with the
// picker's bank forced; otherwise through the plain conversion context.
void ColorUiConvert(const PaletteContext* palette, ColorRecord* out, int model, const ColorRecord* in);

// Makes colour the current colour (converted to the current model when convert on set is on),
// redraws a painted control when asked, and posts kColorCtrlChanged when notify is 1 and quiet 0,
// also when the colour did not change. Returns 1.
int ColorCtrlSetColor(ColorCtrlState* state, const ColorRecord* colour, int redraw, int keyFlags, int notify,
                      int quiet);
