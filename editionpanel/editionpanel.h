// The document-versions applet: the settings of the versions product, their page in a property
// sheet, the checks of the page's fields and the move of the archives to a new folder.
#pragma once

#include "win32/win32.h"

#include <string>

namespace editionpanel {

struct VersionsSettings {
    HWND page = nullptr;
    DWORD EnableVersionControl = 0;
    DWORD UseCompression = 1;
    DWORD MaxTempVersions = 10;
    DWORD SingleLocation = 1;
    char VersionsPath[MAX_PATH] = {};
    char ArchiveExclude[MAX_PATH] = {};
};

// The module whose resources every text, dialog and icon comes from.
void SetModuleInstance(HINSTANCE instance);
HINSTANCE ModuleInstance();

void InitDefaultSettings(VersionsSettings& settings);
INT_PTR ShowSettingsSheet(HWND owner);
INT_PTR CALLBACK SettingsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// Reads every value present under the settings key over the record's fields.
void ReadSettings(VersionsSettings& settings);
// Writes every value; false when any write fails.
bool WriteSettings(const VersionsSettings& settings);

bool IsValidVersionsPath(const char* path);
// The list with blanks dropped and items joined by single commas; false when an item holds a
// character that no file extension may hold.
bool NormalizeExcludeList(const char* text, std::string& normalized);
// Moves every archive of `oldFolder` into `newFolder`; on failure nothing stays moved.
bool MoveArchives(const char* newFolder, const char* oldFolder);

} // namespace editionpanel
