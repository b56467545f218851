// The CTL3D32 stand-in: registered as an in-process module, answering as the library does while
// our own drawing gives dialogs and controls their 3-D look.
#include "wnd.h"

#include "win32/ctl3d.h"
#include "win32/module_exports.h"
#include "win32/standin_user.h"

#include <set>

namespace standin::user {
namespace {

bool g_present = true;
int g_registered = 0;
std::set<HWND>& Subclassed() {
    static auto* s = new std::set<HWND>;
    return *s;
}

const SuiteExport kExports[] = {
    {"Ctl3dGetVer", 1, reinterpret_cast<SuiteProc>(&Ctl3dGetVer)},
    {"Ctl3dSubclassDlg", 2, reinterpret_cast<SuiteProc>(&Ctl3dSubclassDlg)},
    {"Ctl3dSubclassCtl", 3, reinterpret_cast<SuiteProc>(&Ctl3dSubclassCtl)},
    {"Ctl3dCtlColor", 4, reinterpret_cast<SuiteProc>(&Ctl3dCtlColor)},
    {"Ctl3dEnabled", 5, reinterpret_cast<SuiteProc>(&Ctl3dEnabled)},
    {"Ctl3dColorChange", 6, reinterpret_cast<SuiteProc>(&Ctl3dColorChange)},
    {"Ctl3dRegister", 12, reinterpret_cast<SuiteProc>(&Ctl3dRegister)},
    {"Ctl3dUnregister", 13, reinterpret_cast<SuiteProc>(&Ctl3dUnregister)},
    {"Ctl3dAutoSubclass", 16, reinterpret_cast<SuiteProc>(&Ctl3dAutoSubclass)},
    {"Ctl3dCtlColorEx", 18, reinterpret_cast<SuiteProc>(&Ctl3dCtlColorEx)},
    {"Ctl3dSubclassDlgEx", 21, reinterpret_cast<SuiteProc>(&Ctl3dSubclassDlgEx)},
};

void Register() {
    ModuleDefinition def;
    def.exports = kExports;
    def.exportCount = sizeof kExports / sizeof kExports[0];
    RegisterModule("CTL3D32", def);
}

// The module is there from the start, as the library is on a system that has it.
[[maybe_unused]] const bool kRegistered = (Register(), true);

} // namespace

void Ctl3dEnsureRegistered() {
    if (g_present) Register();
}

} // namespace standin::user

namespace standin {
void SetCtl3dPresent(bool present) {
    user::g_present = present;
    if (present)
        user::Register();
    else
        UnregisterModule("CTL3D32");
}
} // namespace standin

using namespace standin::user;

BOOL Ctl3dRegister(HINSTANCE) {
    if (!g_present) return FALSE;
    ++g_registered;
    return TRUE;
}

BOOL Ctl3dUnregister(HINSTANCE) {
    if (!g_present || g_registered == 0) return FALSE;
    --g_registered;
    return TRUE;
}

BOOL Ctl3dAutoSubclass(HINSTANCE) {
    return g_present && g_registered > 0;
}
BOOL Ctl3dEnabled() {
    return g_present && g_registered > 0;
}
WORD Ctl3dGetVer() {
    return g_present ? 0x0231 : 0;
}
BOOL Ctl3dColorChange() {
    return g_present;
}

BOOL Ctl3dSubclassCtl(HWND hwnd) {
    if (!g_present || !IsWindow(hwnd)) return FALSE;
    Subclassed().insert(hwnd);
    return TRUE;
}

BOOL Ctl3dSubclassDlgEx(HWND hwndDlg, DWORD grbit) {
    if (!g_present || !IsWindow(hwndDlg)) return FALSE;
    Subclassed().insert(hwndDlg);
    if (grbit)
        for (HWND c = GetWindow(hwndDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            Subclassed().insert(c);
    return TRUE;
}

BOOL Ctl3dSubclassDlg(HWND hwndDlg, WORD grbit) {
    return Ctl3dSubclassDlgEx(hwndDlg, grbit);
}

// Dialogs, statics and buttons on the 3-D face; edits and lists keep the window colour (NULL:
// the caller's default handling).
HBRUSH Ctl3dCtlColorEx(UINT wm, WPARAM wParam, LPARAM) {
    if (!g_present) return nullptr;
    HDC dc = reinterpret_cast<HDC>(wParam);
    switch (wm) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORMSGBOX:
        SetBkColor(dc, GetSysColor(COLOR_3DFACE));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        return GetSysColorBrush(COLOR_3DFACE);
    default:
        return nullptr;
    }
}

HBRUSH Ctl3dCtlColor(HDC hdc, LONG_PTR) {
    if (!g_present) return nullptr;
    return Ctl3dCtlColorEx(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(hdc), 0);
}
