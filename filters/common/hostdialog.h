// Where the filters' dialogs open.
#pragma once

#include "win32/wintypes.h"

// At the lower right of the owner's client area, inside the owner's frame and on the screen;
// left where it is without an owner.
void PlaceInOwnersCorner(HWND dialog, HWND owner);
