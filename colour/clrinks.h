// The ink table: the process-wide list of spot inks (up to 1000, read from a text file in the
// data folder), and the colour system's warning box. Colour filters live in this module too.
#pragma once

#include "clrmain.h"

constexpr int kInkMax = 1000;
constexpr int kInkNameMax = 31;        // characters of a stored ink name
constexpr int kInkDisplayNameSize = 48;// "PANTONE " + name + " CV" and its NUL

// Loads the table on the first call and counts one more user: 1, or 0 on failure.
int InkTableLoad();
// Counts one user less; the release that leaves no user frees the table. 1.
int InkTableRelease();
// Loads the table when it is not loaded, without counting a user: 1, or 0 after error 1001.
int InkTableLock();
// The number of inks stored (0 when the table is not loaded).
int InkCount();

// Display name of the ink read at that position into out (kInkDisplayNameSize): 1, or 0.
int InkGetNameByPosition(int position, char* out);
// Spot record (tint 100) of the ink read at that position: 1, or 0.
int InkGetSpotByPosition(int position, ColorRecord* out);
// 1 for ink 0 and every defined number 0-999.
int InkExists(int ink);
// Display name of an ink number; always 1 unless the table cannot be loaded.
int InkGetName(int ink, char* out, int capacity);
// First ink 0-999 whose display name equals text ignoring case (flag 0), or whose upper-cased
// name contains the text (flag 1; text is upper-cased in place). -1 when none.
int InkFindByName(char* text, int flag);
// The ink's colour record (RGB or CMYK 0-100); RGB black for an undefined number.
void InkGetColor(int ink, ColorRecord* out);

// The colour system's warning box; type 1 (file missing) is the only type.
void ClrWarn(int type, const char* path);
// Loads the five warning texts (the colour system's first start does this).
void ClrLoadWarningTexts();
// The colour system's error message text (empty until the texts are loaded).
const char* ClrErrorText();
