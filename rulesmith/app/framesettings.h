// rulesmith's profile and frame settings: the profile file named through the registry, the
// maximized frame of "TGMPos", the frame placement of "TGM Position" and the status pane widths.
#pragma once

#include "win32/win32.h"

#include <array>
#include <string>

namespace rulesmith {

inline constexpr const char* kSettingsKey = "SOFTWARE\\Zelta\\Zelta PAVONEX\\7.0";
inline constexpr const char* kSettingsValue = "SGMLdir";

// "RULESMITH.INI" in the folder of the registry's "SGMLdir" (the bare name without it).
std::string FindProfileFile();

// The maximized frame: left "X", top "Y", right "WIDTH", bottom "HEIGHT" (0, 0, 300, 500).
RECT ReadMaximizedRect(const std::string& profile);

// Before the frame goes: unless minimized, the rectangle; "WIDTH" and "HEIGHT" hold the right and
// bottom coordinates.
void SavePlacement(const std::string& profile, const RECT& rect, bool iconized);
// The rectangle the frame is moved to (the current one when the frame was left minimized).
RECT RestorePlacement(const std::string& profile, const RECT& current);

// Widths of status panes 0, 1 and 2 for a frame `cx` pixels wide.
std::array<int, 3> StatusPaneWidths(int cx);

} // namespace rulesmith
