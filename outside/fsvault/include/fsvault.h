// The host's file-access library as pageemit imports it by ordinal from "FSVAULT": system file
// handles, buffered files read in bytes, lines or up to a character, and the host's message
// boxes built from a module's string resources.
#pragma once

#include "win32/kernel.h"
#include "win32/wintypes.h"

#include <cstdint>

struct FsFile;

constexpr UINT kFsOpenRead = 0;
constexpr UINT kFsOpenFramesList = 4096; // read and write

typedef HFILE(WINAPI* FsOpenHandleFn)(HWND owner, UINT flags, const char* path);
typedef FsFile*(WINAPI* FsOpenFn)(HWND owner, const char* path, int reserved1, int reserved2, int write);
typedef UINT(WINAPI* FsReadFn)(FsFile* file, void* buffer, UINT count);
typedef BOOL(WINAPI* FsReadLineFn)(FsFile* file, char* buffer, UINT size);
typedef void(WINAPI* FsCloseFn)(FsFile* file);
typedef BOOL(WINAPI* FsFindCharFn)(FsFile* file, int character);
typedef int(WINAPI* FsMessageFn)(HWND owner, HINSTANCE module, int reserved, UINT stringId, const char* text);

enum FsVaultOrdinal : WORD {
    kFsOrdOpenHandle = 3, // a system file handle; HFILE_ERROR on failure
    kFsOrdRead = 4,       // bytes read, fewer than asked at the end
    kFsOrdReadLine = 5,   // one line without its end; FALSE when none was left
    kFsOrdClose = 6,
    kFsOrdOpen = 7,      // null on failure
    kFsOrdFindChar = 11, // positions the file at the next occurrence
    kFsOrdMessage = 18,  // the module's string built with the text; the box's answer
};

constexpr const char kFsVaultModule[] = "FSVAULT";

struct FsVaultLibrary {
    FsOpenHandleFn openHandle;
    FsOpenFn open;
    FsReadFn read;
    FsReadLineFn readLine;
    FsCloseFn close;
    FsFindCharFn findChar;
    FsMessageFn message;
};

// Binds every import of a loaded FSVAULT by ordinal; false when one is missing.
inline bool FsVaultBind(HMODULE module, FsVaultLibrary& library) {
    auto proc = [module](WORD ordinal) { return GetProcAddress(module, MAKEINTRESOURCEA(ordinal)); };
    library.openHandle = reinterpret_cast<FsOpenHandleFn>(proc(kFsOrdOpenHandle));
    library.open = reinterpret_cast<FsOpenFn>(proc(kFsOrdOpen));
    library.read = reinterpret_cast<FsReadFn>(proc(kFsOrdRead));
    library.readLine = reinterpret_cast<FsReadLineFn>(proc(kFsOrdReadLine));
    library.close = reinterpret_cast<FsCloseFn>(proc(kFsOrdClose));
    library.findChar = reinterpret_cast<FsFindCharFn>(proc(kFsOrdFindChar));
    library.message = reinterpret_cast<FsMessageFn>(proc(kFsOrdMessage));
    return library.openHandle && library.open && library.read && library.readLine && library.close &&
           library.findChar && library.message;
}
