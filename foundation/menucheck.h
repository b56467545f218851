// The check and radio marks that owner-drawn menus draw beside their checked items, loaded from
// the resource library and shared by every user.
#pragma once

#include "win32/gdi.h"

constexpr UINT kMenuCheckBitmap = 20561;
constexpr UINT kMenuRadioBitmap = 20562;

// Counted: the first user loads both bitmaps. 0 when one is missing; a failed call holds nothing
// and is not counted, so its caller must not call MenuCheckTerm.
int MenuCheckInit();
// The last user deletes the bitmaps.
void MenuCheckTerm();
// The mark's bitmap (kMenuCheckBitmap or kMenuRadioBitmap) while a user holds them, else null.
HBITMAP MenuCheckGetBitmap(UINT id);
