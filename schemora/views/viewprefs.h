// What the views read of the program's preferences: the tree's colours, spacing and text sizes, the
// page margins and the print choices. The shell keeps them with the rest of its settings.
#pragma once

#include "win32/win32.h"

#include <cstdint>

constexpr int kTreeColourCount = 11;

// The program's default tree colours, in the order of the colour names (strings 4600-4610).
extern const COLORREF kDefaultTreeColours[kTreeColourCount];

// Print scopes of the print dialog.
enum PrintScope : int {
    kScopeScreen = 494,
    kScopeOnePage = 495,
    kScopeTiled = 496,
    kScopeTilePage = 114,
};

struct ViewPreferences {
    int32_t fullView = 0;
    int32_t verticalTree = 0;
    int32_t textSizeMin = 6;
    int32_t textSizeMax = 12;
    COLORREF treeColours[kTreeColourCount] = {};
    int32_t treeSpacing[4] = {100, 100, 20, 20};
    int32_t measureInInches = 1;
    double margins[2] = {0.5, 0.5};
    int32_t printTilePage = 1;
    int32_t printAllPages = 1;
    int32_t printLayout = kScopeScreen;
    int32_t printPointSize = 12;
    int32_t printFrom = 1;
    int32_t printTo = 1;
};
