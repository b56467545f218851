// The program's settings: the preferences kept in "Schemora.ini", the typed access to the settings
// file by string id, and the text and folder helpers the settings load uses.
#pragma once

#include "programtext.h"
#include "resource.h"
#include "viewprefs.h"

#include "text/inifile.h"
#include "text/xstring.h"

#include "win32/win32.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kCustomColourCount = 16;

// The preferences: the views' own, and the shell's.
struct Preferences : ViewPreferences {
    int32_t savePrefs = 1;
    int32_t frameMaximized = 0;
    int32_t childMaximized = 0;
    int32_t showShelf = 1;
    int32_t caseGeneral = 0;
    int32_t caseEntity = 0;
    int16_t omitTagDefault = 1;
    int32_t exportProlog = 1;
    int32_t exportUnreferenced = 1;
    int32_t suppressComments = 0;
    int32_t adoptExternal = 0;
    int32_t firstComment = 1;
    int32_t exportFormat = 0;
    int32_t importFormat = 0;
    int32_t userDefinedChar = 0;
    RECT windowRect{10, 10, 630, 470};
    COLORREF customColours[kCustomColourCount] = {};
    std::string configDir;
    std::string startDir;
    std::string helpFile;
    std::string lastDtdPath;
    // The folder current when the program was started: the command line's names are taken
    // against it, and file dialogs with nothing better start there.
    std::string shellDir;

    // Every field to its default (the folders and files are left to the settings load).
    void SetDefaults();
};
extern Preferences g_prefs;

// The settings file's texts by string id, and its typed values; a missing key gives false.
bool ReadSetting(IniValue& value, UINT sectionId, UINT keyId, int index = -1);
void WriteSetting(const IniValue& value, UINT sectionId, UINT keyId, int index = -1);
// A text value without its terminating zero; empty when missing.
std::string ReadSettingText(UINT sectionId, UINT keyId, int index = -1);
void WriteSettingText(const std::string& text, UINT sectionId, UINT keyId, int index = -1);

// The folder of a path, without the separator that ends it; empty when the path names none.
std::string FolderOf(const std::string& path);
// Where a file dialog starts: the folder its setting keeps (that of the last file of its kind),
// else beside `besideFile`, else beside the DTD used last, else the folder the program was
// started from.
std::string DialogFolder(UINT sectionId, UINT keyId, const std::string& besideFile = {});

// The configuration folder from the registry's ConfigDir and Dizizare.ini's SchemoraDir: the
// parent of ConfigDir, then SchemoraDir without its first part (else "Schemora").
std::string ConfigDirFrom(const std::string& configDir, const std::string& schemoraDir);
// The folder used when the registry names none: the folder cut before the word "programs"
// (any case), else the folder itself, then "\schemora".
std::string FallbackConfigDir(const std::string& folder);
// The words of a command line: separated by blanks outside double quotes, the quotes taken off;
// empty words are skipped.
std::vector<std::string> SplitCommandLine(const std::string& line);
