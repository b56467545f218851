// Kernel modules: loading our shared libraries by their system names, reference counts, export
// lookup by name and by ordinal, module names and file names, the library entry routine.
// Module handles (HMODULE/HINSTANCE) are 32-bit table handles like every other handle.
#pragma once

#include "wintypes.h"

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif
#ifndef ERROR_DLL_INIT_FAILED
#define ERROR_DLL_INIT_FAILED 1114L
#endif

// Callers cast an export to its real type; void (*)() is the generic function pointer that the
// compiler lets one cast to any other function type without a warning.
typedef void(WINAPI* FARPROC)();
typedef void(WINAPI* NEARPROC)();
typedef void(WINAPI* PROC)();

// Reasons passed to a library's entry routine.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// SetErrorMode flags; the stand-in never shows the boxes, so they are only remembered.
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000

// A system name ("isambridge.dll", "CWEDINTL.DLL", "jrxpsi60") names the library file
// <name without extension, lower case>.so, looked for case-insensitively in the program's folder,
// then in $SUITE_BUILD_BIN, then in the build's bin folder. A name with a folder is a path (mapped
// like every system path). Modules registered in-process (module_exports.h) are found first.
// A module already loaded under the same name gets one more reference.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
#define LoadLibrary LoadLibraryA
// Drops one reference; the last one calls the entry routine with DLL_PROCESS_DETACH and unloads.
BOOL FreeLibrary(HMODULE hLibModule);
// NULL gives the program itself; a name finds a loaded module without adding a reference.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
#define GetModuleHandle GetModuleHandleA
// Copies at most nSize-1 characters and a NUL; a truncated name returns nSize with
// ERROR_INSUFFICIENT_BUFFER. hModule NULL is the program.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
#define GetModuleFileName GetModuleFileNameA
// lpProcName is an export name, or an ordinal as MAKEINTRESOURCE(n).
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
UINT SetErrorMode(UINT uMode);
BOOL DisableThreadLibraryCalls(HMODULE hLibModule);
