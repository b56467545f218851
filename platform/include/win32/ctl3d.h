// CTL3D32, the 3-D control library: our stand-in is built in and registered as the module
// "CTL3D32" (LoadLibrary finds it; GetProcAddress resolves the names below and the ordinals
// 3 Ctl3dSubclassCtl, 18 Ctl3dCtlColorEx and 21 Ctl3dSubclassDlgEx). The 3-D look itself is the
// window system's own drawing; these calls answer as the library would. When tests mark the
// library absent (standin::SetCtl3dPresent), LoadLibrary fails and every call answers 0.
#pragma once

#include "wintypes.h"

#define CTL3D_BUTTONS 0x0001
#define CTL3D_LISTBOXES 0x0002
#define CTL3D_EDITS 0x0004
#define CTL3D_COMBOS 0x0008
#define CTL3D_STATICTEXTS 0x0010
#define CTL3D_STATICFRAMES 0x0020
#define CTL3D_ALL 0xFFFF

extern "C" {
BOOL Ctl3dRegister(HINSTANCE hinstApp);
BOOL Ctl3dUnregister(HINSTANCE hinstApp);
BOOL Ctl3dAutoSubclass(HINSTANCE hinstApp);
BOOL Ctl3dEnabled();
WORD Ctl3dGetVer();
BOOL Ctl3dSubclassCtl(HWND hwnd);
BOOL Ctl3dSubclassDlg(HWND hwndDlg, WORD grbit);
BOOL Ctl3dSubclassDlgEx(HWND hwndDlg, DWORD grbit);
HBRUSH Ctl3dCtlColor(HDC hdc, LONG_PTR hwnd);
HBRUSH Ctl3dCtlColorEx(UINT wm, WPARAM wParam, LPARAM lParam);
BOOL Ctl3dColorChange();
}
