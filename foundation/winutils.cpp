// Window and display utilities.
#include "utils.h"

#include "win32/win32.h"

DWORD WinGetDisplayColors() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    bool palette = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
    DWORD colors;
    if (bits < 15 && palette)
        colors = static_cast<DWORD>(GetDeviceCaps(screen, SIZEPALETTE));
    else if (bits > 24)
        colors = 0x1000000;
    else
        colors = 1u << bits;
    ReleaseDC(nullptr, screen);
    return colors;
}
