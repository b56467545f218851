/*
 * Holds one shared pair of menu marks behind a use count: the count goes from 0 to 1 only after
 * both bitmaps have loaded, and returning to 0 deletes them, so borrowers must not delete the
 * handles themselves.
 */
#include "menucheck.h"

#include "loadstr.h"

#include "win32/user.h"

namespace {

int g_users = 0;
HBITMAP g_check = nullptr;
HBITMAP g_radio = nullptr;

void DeleteMarks() {
    if (g_check) DeleteObject(g_check);
    if (g_radio) DeleteObject(g_radio);
    g_check = g_radio = nullptr;
}

} // namespace

int MenuCheckInit() {
    if (g_users > 0) {
        ++g_users;
        return 1;
    }
    g_check = LoadBitmapA(LibResourceModule, MAKEINTRESOURCEA(kMenuCheckBitmap));
    g_radio = LoadBitmapA(LibResourceModule, MAKEINTRESOURCEA(kMenuRadioBitmap));
    if (!g_check || !g_radio) {
        // One mark may have loaded; releasing it here leaves both handles null and the count at 0,
        // so a later call can try again.
        DeleteMarks();
        return 0;
    }
    g_users = 1;
    return 1;
}

void MenuCheckTerm() {
    if (g_users <= 0) return;
    if (--g_users == 0) DeleteMarks();
}

HBITMAP MenuCheckGetBitmap(UINT id) {
    return id == kMenuCheckBitmap ? g_check : id == kMenuRadioBitmap ? g_radio : nullptr;
}
