/*
 * Finds the profile file through the registry and moves frame rectangles between that file and
 * RECT values. FindProfileFile supplies the path that the other functions take as their profile
 * argument. SavePlacement and RestorePlacement share one section and its key names, so a key
 * changed in one must change in the other. The maximized rectangle has its own section, which is
 * only read here.
 */
#include "framesettings.h"

#include "appsettings.h"

#include <cstring>

namespace rulesmith {

namespace {

constexpr const char* kMaxSection = "TGMPos";
constexpr const char* kPlacementSection = "TGM Position";

int ReadInt(const std::string& profile, const char* section, const char* key, int fallback) {
    // The API returns an unsigned number; the cast gives a negative fallback coordinate its sign
    // back.
    return static_cast<int>(GetPrivateProfileIntA(section, key, fallback, profile.c_str()));
}

void WriteInt(const std::string& profile, const char* section, const char* key, long value) {
    WritePrivateProfileStringA(section, key, std::to_string(value).c_str(), profile.c_str());
}

} // namespace

std::string FindProfileFile() {
    HKEY key = nullptr;
    std::string folder;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char buffer[kMaxProfilePath + 1] = {};
        // One byte of the zeroed buffer is held back because registry strings may be stored
        // without a terminator. A missing, overlong or non-REG_SZ value leaves the folder empty.
        DWORD size = sizeof(buffer) - 1;
        DWORD type = 0;
        if (RegQueryValueExA(key, kSettingsValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            folder.assign(buffer, strnlen(buffer, sizeof(buffer) - 1));
        RegCloseKey(key);
    }
    return ProfileFilePath(folder);
}

RECT ReadMaximizedRect(const std::string& profile) {
    RECT rect{};
    rect.left = ReadInt(profile, kMaxSection, "X", 0);
    rect.top = ReadInt(profile, kMaxSection, "Y", 0);
    rect.right = ReadInt(profile, kMaxSection, "WIDTH", 300);
    rect.bottom = ReadInt(profile, kMaxSection, "HEIGHT", 500);
    return rect;
}

void SavePlacement(const std::string& profile, const RECT& rect, bool iconized) {
    // A minimized frame writes only its flag, so the rectangle saved earlier stays in the profile.
    if (!iconized) {
        WriteInt(profile, kPlacementSection, "LEFT", rect.left);
        WriteInt(profile, kPlacementSection, "TOP", rect.top);
        WriteInt(profile, kPlacementSection, "WIDTH", rect.right);
        WriteInt(profile, kPlacementSection, "HEIGHT", rect.bottom);
    }
    WriteInt(profile, kPlacementSection, "ICONIZED", iconized ? 1 : 0);
}

RECT RestorePlacement(const std::string& profile, const RECT& current) {
    // A missing flag counts as not minimized, and each missing coordinate below falls back to the
    // current one.
    if (ReadInt(profile, kPlacementSection, "ICONIZED", 0) != 0) return current;
    RECT rect{};
    rect.left = ReadInt(profile, kPlacementSection, "LEFT", current.left);
    rect.top = ReadInt(profile, kPlacementSection, "TOP", current.top);
    rect.right = ReadInt(profile, kPlacementSection, "WIDTH", current.right);
    rect.bottom = ReadInt(profile, kPlacementSection, "HEIGHT", current.bottom);
    return rect;
}

std::array<int, 3> StatusPaneWidths(int cx) {
    // The differing offsets hand leftover pixels to the last two panes: a width of 641 gives 200,
    // 201 and 201.
    return {(cx - 39) / 3, (cx - 38) / 3, (cx - 38) / 3};
}

} // namespace rulesmith
