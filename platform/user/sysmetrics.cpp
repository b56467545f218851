// System metrics, system colours and their brushes, and the system parameters the programs ask.
#include "wnd.h"

#include "win32/gdi_standin.h"

#include <array>

namespace {

int Metric(int index) {
    const standin::DisplayProfile& p = standin::GetDisplayProfile();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
        return p.width;
    case SM_CYSCREEN:
        return p.height;
    case SM_CYFULLSCREEN:
        return p.height - 19;
    case SM_CYMAXIMIZED:
        return p.height;
    case SM_CXMAXTRACK:
        return p.width + 12;
    case SM_CYMAXTRACK:
        return p.height + 12;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return 16;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 16;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CYMENU:
        return 19;
    case SM_MOUSEPRESENT:
        return 1;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXMINTRACK:
        return 112;
    case SM_CYMINTRACK:
        return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
        return 75;
    case SM_CMOUSEBUTTONS:
        return 3;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXMINSPACING:
        return 160;
    case SM_CYMINSPACING:
        return 24;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYSMCAPTION:
        return 15;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE:
        return 13;
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
        return 18;
    case SM_CXMINIMIZED:
        return 160;
    case SM_CYMINIMIZED:
        return 24;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
        return 13;
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 2;
    case SM_MOUSEWHEELPRESENT:
        return 1;
    default:
        return 0; // SM_DBCSENABLED and the rest: off
    }
}

constexpr COLORREF Rgb(int r, int g, int b) {
    return COLORREF(r | (g << 8) | (b << 16));
}

std::array<COLORREF, 25>& Colors() {
    static std::array<COLORREF, 25> colors = {
        Rgb(192, 192, 192), Rgb(0, 128, 128),   Rgb(0, 0, 128),     Rgb(128, 128, 128), Rgb(192, 192, 192),
        Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(255, 255, 255),
        Rgb(192, 192, 192), Rgb(192, 192, 192), Rgb(128, 128, 128), Rgb(0, 0, 128),     Rgb(255, 255, 255),
        Rgb(192, 192, 192), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(0, 0, 0),       Rgb(192, 192, 192),
        Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(223, 223, 223), Rgb(0, 0, 0),       Rgb(255, 255, 225),
    };
    return colors;
}

std::array<HBRUSH, 25>& Brushes() {
    static std::array<HBRUSH, 25> brushes{};
    return brushes;
}

} // namespace

int GetSystemMetrics(int nIndex) {
    return Metric(nIndex);
}

DWORD GetSysColor(int nIndex) {
    if (nIndex < 0 || nIndex >= static_cast<int>(Colors().size())) return 0;
    return Colors()[nIndex];
}

HBRUSH GetSysColorBrush(int nIndex) {
    if (nIndex < 0 || nIndex >= static_cast<int>(Colors().size())) return nullptr;
    HBRUSH& b = Brushes()[nIndex];
    if (!b) b = CreateSolidBrush(Colors()[nIndex]);
    return b;
}

BOOL SetSysColors(int cElements, const INT* lpaElements, const COLORREF* lpaRgbValues) {
    if (cElements < 0 || (cElements && (!lpaElements || !lpaRgbValues))) return FALSE;
    for (int i = 0; i < cElements; ++i) {
        int index = lpaElements[i];
        if (index < 0 || index >= static_cast<int>(Colors().size())) continue;
        Colors()[index] = lpaRgbValues[i] & 0xFFFFFF;
        // The old brush may still be selected somewhere; it is left to the program's DCs.
        Brushes()[index] = nullptr;
    }
    using namespace standin::user;
    for (HWND h : Handles(TopLevels()))
        SendMessageA(h, WM_SYSCOLORCHANGE, 0, 0);
    InvalidateRect(nullptr, nullptr, TRUE);
    return TRUE;
}

BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT) {
    switch (uiAction) {
    case SPI_GETWORKAREA: {
        if (!pvParam) return FALSE;
        const standin::DisplayProfile& p = standin::GetDisplayProfile();
        *static_cast<RECT*>(pvParam) = RECT{0, 0, p.width, p.height};
        return TRUE;
    }
    case SPI_GETBEEP:
    case SPI_GETICONTITLEWRAP:
    case SPI_GETKEYBOARDPREF:
        if (pvParam) *static_cast<BOOL*>(pvParam) = uiAction != SPI_GETKEYBOARDPREF;
        return TRUE;
    case SPI_GETBORDER:
        if (pvParam) *static_cast<int*>(pvParam) = 1;
        return TRUE;
    case SPI_GETKEYBOARDDELAY:
        if (pvParam) *static_cast<int*>(pvParam) = 1;
        return TRUE;
    case SPI_GETKEYBOARDSPEED:
        if (pvParam) *static_cast<DWORD*>(pvParam) = 31;
        return TRUE;
    case SPI_ICONHORIZONTALSPACING:
    case SPI_ICONVERTICALSPACING:
        if (pvParam) *static_cast<int*>(pvParam) = 75;
        return TRUE;
    case SPI_GETMENUDROPALIGNMENT:
    case SPI_GETDRAGFULLWINDOWS:
    case SPI_GETSHOWSOUNDS:
    case SPI_GETSCREENREADER:
    case SPI_GETFONTSMOOTHING:
        if (pvParam) *static_cast<BOOL*>(pvParam) = FALSE;
        return TRUE;
    case SPI_GETWHEELSCROLLLINES:
        if (pvParam) *static_cast<UINT*>(pvParam) = 3;
        return TRUE;
    case SPI_GETSCREENSAVETIMEOUT:
        if (pvParam) *static_cast<int*>(pvParam) = 0;
        return TRUE;
    case SPI_GETMOUSE:
        if (pvParam) {
            int* v = static_cast<int*>(pvParam);
            v[0] = 6;
            v[1] = 10;
            v[2] = 1;
        }
        return TRUE;
    case SPI_SETDOUBLECLICKTIME:
        return SetDoubleClickTime(uiParam);
    default:
        return FALSE;
    }
}
