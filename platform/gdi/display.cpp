// Display DCs for the window system: GetDC/GetWindowDC/ReleaseDC (the screen itself, windows
// through the hooks the window system installs), display DCs with an origin and a visible
// region, and resetting a DC's state.
#include "detail/raise.h"
#include "dc.h"
#include "detail/gdi_display.h"
#include "win32/gdi.h"
#include "win32/kernel.h"

using standin::Fail;

namespace standin::gdi {

uint64_t gDisplayDrawings = 0;

namespace {

// The hooks live in a function-local static, built on first use, so SetWindowDCHooks can run even
// during static initialisation of another file. The reference lets it assign the whole set in
// place.
WindowDCHooks& Hooks() {
    static WindowDCHooks hooks;
    return hooks;
}

// `fromGetDC` records who may end the DC: ReleaseDC destroys those marked true and refuses those
// made by CreateDisplayDC.
HDC NewDisplayDC(HWND owner, bool fromGetDC) {
    auto dc = std::make_unique<DCObject>();
    dc->kind = DCKind::Display;
    dc->device = DisplayDevice();
    dc->followsDisplay = true;
    dc->window = owner;
    dc->fromGetDC = fromGetDC;
    InitState(dc.get());
    return NewDC(std::move(dc));
}

// A null window means the screen for both GetDC and GetWindowDC, so `whole` matters only to the
// hook. A window without an installed hook fails with ERROR_INVALID_WINDOW_HANDLE.
HDC WindowDC(HWND hwnd, bool whole) {
    if (!hwnd) return NewDisplayDC(nullptr, true);
    if (Hooks().getDC) return Hooks().getDC(hwnd, whole);
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
}

} // namespace

} // namespace standin::gdi

using namespace standin::gdi;

HDC GetDC(HWND hwnd) {
    return WindowDC(hwnd, false);
}

HDC GetWindowDC(HWND hwnd) {
    return WindowDC(hwnd, true);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    // With a window and a release hook, the hook's answer is final and nothing is destroyed here.
    if (hwnd && Hooks().releaseDC) return Hooks().releaseDC(hwnd, hdc);
    DCObject* dc = Enter(hdc, "ReleaseDC");
    if (!dc || !dc->fromGetDC) return 0;
    return standin::HandleDestroy(standin::HandleValue(hdc)) ? 1 : 0;
}

namespace standin {

void SetWindowDCHooks(const WindowDCHooks& hooks) {
    Hooks() = hooks;
}

HDC CreateDisplayDC(HWND owner) {
    return NewDisplayDC(owner, false);
}

bool SetDisplayDCArea(HDC hdc, POINT origin, HRGN visible) {
    DCObject* dc = DCFrom(hdc);
    if (!dc || dc->kind != DCKind::Display) return false;
    dc->origin = origin;
    RegionObject* rgn = visible ? ObjectFrom<RegionObject>(visible) : nullptr;
    // A null handle, or one that yields no region object, lifts the restriction. The DC stores a
    // Region, not the caller's handle.
    dc->hasVisible = rgn != nullptr;
    dc->visible = rgn ? rgn->region : Region();
    // Called last, once origin and region both hold their new values.
    dc->ClipChanged();
    return true;
}

uint64_t DisplayDrawings() {
    return gdi::gDisplayDrawings;
}

HWND DisplayDCWindow(HDC hdc) {
    DCObject* dc = DCFrom(hdc);
    return dc && dc->kind == DCKind::Display ? dc->window : nullptr;
}

bool ResetDCState(HDC hdc) {
    DCObject* dc = DCFrom(hdc);
    if (!dc) return false;
    InitState(dc);
    return true;
}

} // namespace standin
