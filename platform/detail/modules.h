// What the resource component needs of the module table: the compiled resource tables behind a
// module handle, and those of a module file that is not loaded (for version records).
#pragma once

#include "win32/resource_table.h"
#include "win32/wintypes.h"

#include <functional>
#include <vector>

namespace standin {

using ResourceTables = std::vector<const SuiteResourceTable*>;

// The program's module (what GetModuleHandle(NULL) returns).
HMODULE ProgramModule();

// The resource tables of a live module (NULL = the program); false for a handle that is not a
// module. A module without resources gives true and an empty list.
bool ModuleResourceTables(HMODULE module, ResourceTables* tables);

// Counts module unloads, so that caches of per-module records know when to look for dead ones.
uint32_t ModuleUnloadCount();

// Runs `use` on the resource tables of the module a file name names: a loaded or registered
// module of that name, the program's own file, or else the library file opened as data only
// (no entry routine) for the duration of the call. False when no such module or file exists.
bool WithModuleFileResources(const char* fileName, const std::function<void(const ResourceTables&)>& use);

} // namespace standin
