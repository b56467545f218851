// String, path and system utilities. Paths are cp1252 strings of at most 259 characters;
// folders end with a backslash. Output buffers hold at least 260 characters unless stated.
#pragma once

#include "win32/wintypes.h"

#include <cstdint>

char* UtilTrimLeft(char* text);
char* UtilTrimRight(char* text);
char* UtilFindLastChar(const char* text, int character);
char* UtilAddBackslash(char* path);
int UtilAddBackslashAt(char* path, int length);
int UtilIsFullPath(const char* path);
void UtilMakePath(char* output, const char* folderPath, const char* filePath);
void UtilSplitPath(const char* path, char* folderOut, char* nameOut);
char* UtilDriveRoot(int character, char* output);

int FilePathNextComponent(const char* path, char* output);
int FilePathRemoveLast(char* path);
int FilePathIsValid83(const char* path);
int FilePathNormalize(char* output, const char* path);
int FilePathResolve(char* output, const char* path);
int FilePathMakeAbsolute(const char* folder, const char* path, char* output);
int FilePathMakeRelative(const char* folder, const char* path, char* output, int minimumCommon);

// INI values that are paths, kept relative to the INI file's folder.
int UtilGetProfilePath(const char* section, const char* key, const char* defaultValue, char* output,
                       int outputSize, const char* iniFile);
int UtilWriteProfilePath(const char* section, const char* key, const char* path, const char* iniFile);

// Free bytes of the path's drive (or the current drive), saturated at 0xFFFFFFFF; 0 on failure.
// A path without a drive letter (POSIX, relative) lies on the current drive.
DWORD UtilGetDiskFree(const char* path, char* driveLetter);
// The same in full: the free bytes available to the program, however many.
uint64_t UtilGetDiskFreeBytes(const char* path, char* driveLetter);
// 1 removable, 2 fixed, 3 remote, 4 compact disc, 6 RAM disk, 0 otherwise.
int UtilGetDriveType(int driveNumber);
// A movable global block of at most 0xFF0000 bytes, shrinking by quarters until one succeeds.
HGLOBAL UtilGlobalAllocShrink(UINT flags, DWORD* size);
int UtilIsNewShell();

// The display's colour count.
DWORD WinGetDisplayColors();
