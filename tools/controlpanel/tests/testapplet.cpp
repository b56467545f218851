// A Control Panel module of two applets for the host's tests. The first answers CPL_NEWINQUIRE;
// the second only CPL_INQUIRE, with resource ids. Every call is logged; TestAppletFailInit makes
// the next CPL_INIT refuse.
#include "win32/cpl.h"
#include "win32/module_exports.h"
#include "win32/win32.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Records each call as text and answers as two differently behaving applets, so a test can compare
// the host's whole sequence with one string. The log, the refusal flag and the opened window are
// module globals, which the exported helpers read or reset.
std::string g_log;
// Stays set until the next TestAppletReset, so each CPL_INIT before that returns 0.
bool g_failInit = false;
HWND g_shown = nullptr;
} // namespace

SUITE_EXPORT LONG APIENTRY CPlApplet(HWND hwndCpl, UINT msg, LPARAM lParam1, LPARAM lParam2) {
    char line[96];
    // The inquiry messages pass a pointer in lParam2, logged as 0 to keep the text repeatable. An
    // invalid hwndCpl adds " no window", which breaks an exact comparison.
    std::snprintf(line, sizeof line, "%u %ld %ld%s;", msg, static_cast<long>(lParam1),
                  msg == CPL_NEWINQUIRE || msg == CPL_INQUIRE ? 0L : static_cast<long>(lParam2),
                  IsWindow(hwndCpl) ? "" : " no window");
    g_log += line;
    switch (msg) {
    case CPL_INIT:
        return g_failInit ? 0 : 1;
    case CPL_GETCOUNT:
        return 2;
    case CPL_NEWINQUIRE:
        // Applet 1 leaves the structure untouched and the result is 0 either way, so only the
        // structure shows that CPL_INQUIRE is needed.
        if (lParam1 == 0) {
            auto* info = reinterpret_cast<NEWCPLINFOA*>(lParam2);
            info->dwSize = 244;
            info->lData = 0;
            info->hIcon = LoadIconA(SUITE_THIS_MODULE(), MAKEINTRESOURCEA(1));
            std::strcpy(info->szName, "First");
            std::strcpy(info->szInfo, "The first applet");
        }
        return 0;
    case CPL_INQUIRE:
        if (lParam1 == 1) {
            auto* info = reinterpret_cast<CPLINFO*>(lParam2);
            info->idIcon = 1;
            info->idName = 10;
            info->idInfo = 11;
            info->lData = 77;
        }
        return 0;
    case CPL_DBLCLK:
        g_shown = CreateWindowExA(0, "STATIC", lParam1 == 0 ? "First" : "Second", WS_POPUP | WS_VISIBLE, 0, 0,
                                  100, 40, hwndCpl, nullptr, nullptr, nullptr);
        return 0;
    case CPL_STOP:
        // CPL_STOP comes once per applet; the first destroys the window and the null handle makes
        // the second harmless.
        if (g_shown) DestroyWindow(g_shown);
        g_shown = nullptr;
        return 0;
    default:
        return 0;
    }
}

SUITE_EXPORT const char* TestAppletLog() {
    return g_log.c_str();
}

SUITE_EXPORT void TestAppletReset(BOOL failInit) {
    g_log.clear();
    g_failInit = failInit != 0;
}

SUITE_EXPORT HWND TestAppletWindow() {
    return g_shown;
}
