/*
 * Registers and unregisters the window classes of the controls, giving each its style, procedure,
 * extra bytes, cursor and background. The registrations come together in RegisterControlClass,
 * whose zero result means failure. The tab control also has a shadow pen, made before its class
 * and deleted with it, which TabCtlShadowPen hands out. Some classes go under the caller's module
 * and others under LibResourceModule; Windows finds a class by name and module, so each register
 * and unregister pair must agree on both.
 */
#include "ctlclass.h"

#include "config.h"
#include "loadstr.h"

namespace {

HPEN g_tabShadowPen = nullptr;

ATOM RegisterControlClass(HINSTANCE module, const char* name, UINT style, WNDPROC proc, int windowExtra,
                          bool arrowCursor, HBRUSH background) {
    WNDCLASSA wc = {};
    wc.style = style;
    wc.lpfnWndProc = proc;
    // Windows zeroes these bytes in a new window, so a control that keeps a record handle there
    // reads 0, meaning no record, until it attaches one.
    wc.cbWndExtra = windowExtra;
    wc.hInstance = module;
    wc.hCursor = arrowCursor ? LoadCursorA(nullptr, IDC_ARROW) : nullptr;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassA(&wc);
}

// A class background may be a system colour index plus one in place of a real brush; there is no
// object to delete.
HBRUSH FaceBrush() {
    return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
}

} // namespace

int TabCtlRegisterClass(HINSTANCE module) {
    // A pen left from an earlier registration is kept, so a repeated call does not leak one.
    if (!g_tabShadowPen) g_tabShadowPen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    if (RegisterControlClass(module, "JRX60_TabCtl", CS_HREDRAW | CS_VREDRAW, TabCtlClassProc, 4, true,
                             nullptr))
        return 1;
    DeleteObject(g_tabShadowPen);
    g_tabShadowPen = nullptr;
    return 0;
}
void TabCtlUnregisterClass(HINSTANCE module) {
    if (g_tabShadowPen) DeleteObject(g_tabShadowPen);
    g_tabShadowPen = nullptr;
    UnregisterClassA("JRX60_TabCtl", module);
}
HPEN TabCtlShadowPen() {
    return g_tabShadowPen;
}

ATOM MoreBtnRegisterClass(HINSTANCE) {
    return RegisterControlClass(LibResourceModule, "JRX60_MoreBtn", CS_HREDRAW | CS_VREDRAW, MoreBtnClassProc,
                                4, true, FaceBrush());
}
void MoreBtnUnregisterClass(HINSTANCE) {
    UnregisterClassA("JRX60_MoreBtn", LibResourceModule);
}

ATOM UnitNumBoxRegisterClass(HINSTANCE) {
    return RegisterControlClass(LibResourceModule, "JRX60_UnitNumBox", CS_PARENTDC | CS_HREDRAW | CS_VREDRAW,
                                UnitNumBoxClassProc, 4, false, nullptr);
}
void UnitNumBoxUnregisterClass(HINSTANCE) {
    UnregisterClassA("JRX60_UnitNumBox", LibResourceModule);
}

ATOM SliderRegisterClass(HINSTANCE) {
    return RegisterControlClass(LibResourceModule, "JRX60_Slider", CS_PARENTDC | CS_HREDRAW | CS_VREDRAW,
                                SliderClassProc, 4, true, FaceBrush());
}
void SliderUnregisterClass(HINSTANCE) {
    UnregisterClassA("JRX60_Slider", LibResourceModule);
}

int ScrollSliderRegisterClass(HINSTANCE module) {
    // The background is chosen once, at registration; windows of the class do not follow a later
    // change of the 3D setting.
    HBRUSH background =
        ConfigGet3DLook() ? FaceBrush() : reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    return RegisterControlClass(module, "JRX60_ScrollSlider", CS_HREDRAW | CS_VREDRAW, ScrollSliderClassProc,
                                20, true, background) != 0;
}
void ScrollSliderUnregisterClass(HINSTANCE module) {
    UnregisterClassA("JRX60_ScrollSlider", module);
}

int CircleRegisterClass(HINSTANCE module) {
    return RegisterControlClass(module, "JRX60_Circle", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC,
                                CircleClassProc, 4, true, FaceBrush()) != 0;
}
void CircleUnregisterClass(HINSTANCE module) {
    UnregisterClassA("JRX60_Circle", module);
}

ATOM ArcballRegisterClass() {
    WNDCLASSA existing = {};
    // An existing class gives plain 1 here, not its atom, so callers can use the result only as a
    // yes or no.
    if (GetClassInfoA(LibResourceModule, "JRX60_Arcball", &existing))
        return existing.lpfnWndProc == ArcballClassProc ? 1 : 0;
    return RegisterControlClass(LibResourceModule, "JRX60_Arcball", CS_HREDRAW | CS_VREDRAW | CS_PARENTDC,
                                ArcballClassProc, 0, false, nullptr);
}
void ArcballUnregisterClass() {
    UnregisterClassA("JRX60_Arcball", LibResourceModule);
}
