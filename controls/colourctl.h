// The colour control's display kinds: the colour each kind starts from and where the control
// stands after the kind is chosen, centred in the rectangle it was created with.
#pragma once

#include "clrmain.h"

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
