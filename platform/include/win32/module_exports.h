// Export tables of our shared libraries, and in-process modules.
//
// A library lists its exports once, in one source file:
//
//     SUITE_EXPORTS_BEGIN
//         SUITE_EXPORT_ENTRY(DB_TblOpen, 12)
//         SUITE_EXPORT_NAMED("DB_NetTblUnLock", NetTblUnlock, 38)
//     SUITE_EXPORTS_END
//     SUITE_MODULE_ENTRY(DllMain)          // optional entry routine
//
// which defines the visible table that GetProcAddress resolves names and ordinals from (ordinal 0
// = by name only, name nullptr = by ordinal only). Names not in the table fall back to the
// library's own dynamic symbols. Tests can register modules in-process under a system name.
#pragma once

#include "wintypes.h"

#include <cstddef>

typedef void (*SuiteProc)();
typedef BOOL (*SuiteEntryRoutine)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

struct SuiteExport {
    const char* name; // null: by ordinal only
    WORD ordinal;     // 0: by name only
    SuiteProc entry;
};

struct SuiteExportTable {
    DWORD count;
    const SuiteExport* exports;
};

#define SUITE_EXPORT_TABLE_SYMBOL "suite_export_table"
#define SUITE_MODULE_ENTRY_SYMBOL "suite_module_entry"

#define SUITE_EXPORTS_BEGIN static const SuiteExport suite_exports_[] = {
#define SUITE_EXPORT_ENTRY(fn, ordinal) {#fn, (ordinal), reinterpret_cast<SuiteProc>(&fn)},
#define SUITE_EXPORT_NAMED(name, fn, ordinal) {(name), (ordinal), reinterpret_cast<SuiteProc>(&fn)},
#define SUITE_EXPORTS_END                                                                                    \
    }                                                                                                        \
    ;                                                                                                        \
    extern "C" __attribute__((visibility("default"))) const SuiteExportTable suite_export_table = {          \
        static_cast<DWORD>(sizeof(suite_exports_) / sizeof(suite_exports_[0])), suite_exports_};
#define SUITE_MODULE_ENTRY(routine)                                                                          \
    extern "C" __attribute__((visibility("default"))) const SuiteEntryRoutine suite_module_entry = &(routine);

struct SuiteResourceTable;

namespace standin {

// An in-process module: what LoadLibrary finds under a registered name instead of a file.
struct ModuleDefinition {
    const SuiteExport* exports = nullptr;
    size_t exportCount = 0;
    SuiteEntryRoutine entry = nullptr;             // optional
    const SuiteResourceTable* resources = nullptr; // optional
};

// Registers (or replaces) a module under a system name such as "DAO3032.DLL" or "ATM32"; the name
// matches as LoadLibrary names do (case and extension ignored). False while a registered module
// of that name is loaded.
bool RegisterModule(const char* name, const ModuleDefinition& definition);
// False when the name is not registered or its module is loaded.
bool UnregisterModule(const char* name);

// The module whose code or data holds `address`: the program, or a library, also one loaded by
// code outside this module table (it joins the table without its entry routine running again).
// Null for an address in no loaded object.
HMODULE ModuleFromAddress(const void* address);

// Each source file's anchor: its address lies in the program or library the file is built into.
[[maybe_unused]] static const char kModuleAnchor = 0;

// The export table of a loaded module (for tests that check a library's exports); false when the
// handle is not a module or the module has no table.
bool ModuleExports(HMODULE module, const SuiteExport** exports, size_t* count);

} // namespace standin

// The module of the code that says it. A library that links its own copy of the platform finds
// its resources this way: the handle its entry routine received belongs to the loader's copy.
#define SUITE_THIS_MODULE() (::standin::ModuleFromAddress(&::standin::kModuleAnchor))
