// The applet's entry points: the module's start and the Control Panel's protocol.
#include "editionpanel.h"
#include "resource.h"
#include "win32/cpl.h"
#include "win32/module_exports.h"

namespace {
// Answers the Control Panel's messages for a module with a single applet: it reports the count,
// fills in icon and texts, and opens the settings sheet on a double click. DllEntry has to store
// the module handle first, since icon, texts and dialog are loaded through it.
int g_initCount = 0;
} // namespace

BOOL DllEntry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) editionpanel::SetModuleInstance(instance);
    return TRUE;
}

SUITE_EXPORT LONG APIENTRY CPlApplet(HWND hwndCpl, UINT msg, LPARAM, LPARAM lParam2) {
    switch (msg) {
    case CPL_INIT:
        ++g_initCount;
        // A nonzero answer tells the Control Panel to go on; zero would make it drop the applet.
        return 1;
    case CPL_GETCOUNT:
        return 1;
    case CPL_NEWINQUIRE: {
        HINSTANCE instance = editionpanel::ModuleInstance();
        // The Control Panel owns this record, so the texts are copied into its arrays.
        auto* info = reinterpret_cast<NEWCPLINFOA*>(lParam2);
        info->dwSize = 244;
        info->dwFlags = 0;
        info->dwHelpContext = 0;
        info->lData = 0;
        info->hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_EDITIONPANEL));
        LoadStringA(instance, IDS_NAME, info->szName, sizeof info->szName);
        LoadStringA(instance, IDS_INFO, info->szInfo, sizeof info->szInfo);
        info->szHelpFile[0] = '\0';
        return 0;
    }
    case CPL_DBLCLK:
        editionpanel::ShowSettingsSheet(hwndCpl);
        return 0;
    case CPL_EXIT:
        --g_initCount;
        return 0;
    default:
        return 0;
    }
}

SUITE_EXPORTS_BEGIN
SUITE_EXPORT_ENTRY(CPlApplet, 1)
SUITE_EXPORTS_END
SUITE_MODULE_ENTRY(DllEntry)
