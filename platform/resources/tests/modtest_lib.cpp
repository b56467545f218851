// A small library for the module tests: exports by name and ordinal, one by ordinal only, one
// visible function outside the table, and an entry routine that counts its calls.
#include "win32/module_exports.h"

namespace {
int g_attach = 0;
int g_detach = 0;
HINSTANCE g_instance = nullptr;
} // namespace

SUITE_EXPORT int ModAdd(int a, int b) {
    return a + b;
}
SUITE_EXPORT int ModTwice(int a) {
    return 2 * a;
}
SUITE_EXPORT int ModSecret() {
    return 77;
}
SUITE_EXPORT int ModOutsideTable() {
    return 5;
}
SUITE_EXPORT int ModAttachCount() {
    return g_attach;
}
SUITE_EXPORT int ModDetachCount() {
    return g_detach;
}
SUITE_EXPORT HINSTANCE ModInstance() {
    return g_instance;
}

static BOOL ModEntry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == 1) {
        ++g_attach;
        g_instance = instance;
    } else if (reason == 0) {
        ++g_detach;
    }
    return TRUE;
}

SUITE_EXPORTS_BEGIN
SUITE_EXPORT_ENTRY(ModAdd, 1)
SUITE_EXPORT_ENTRY(ModTwice, 12)
SUITE_EXPORT_NAMED(nullptr, ModSecret, 3)
SUITE_EXPORT_NAMED("Mod_Renamed", ModTwice, 0)
SUITE_EXPORT_ENTRY(ModAttachCount, 20)
SUITE_EXPORT_ENTRY(ModDetachCount, 21)
SUITE_EXPORT_ENTRY(ModInstance, 22)
SUITE_EXPORTS_END
SUITE_MODULE_ENTRY(ModEntry)
