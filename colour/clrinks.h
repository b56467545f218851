// The ink table: the process-wide list of spot inks (up to 1000, read from a text file in the
// data folder), and the colour system's warning box. Colour filters live in this module too.
#pragma once

#include "clrmain.h"
#include "walctl.h"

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

// ---- fountain colour ramps ----

// One entry of a fountain fill's colour list (16 bytes in the fill).
struct UdxFountainColour {
    ColorRecord colour;
    uint16_t position;  // percent of the ramp, 0-100
    uint8_t extra[2];
};

// The fountain fields of the output device layer's fill that the ramps read: the device layer
// hands a view of its fill. The first list entry is the start colour, the last the end colour.
struct UdxFountain {
    int16_t stepCount;    // bands; 0 = the caller's default
    int16_t blend;        // 0 RGB, 1 and 2 around the hue circle, 3 through the colour list
    int16_t midMode;      // 1: midPoint applies, else the mid-point is 50
    int16_t midPoint;     // percent of the ramp where the half-way colour falls
    int16_t colourCount;
    const UdxFountainColour* colours;
};

// COLORREF table of the fill's steps in a new block: 1; 0 when there are no steps (handle left
// alone) or memory fails (handle 0).
int ClrFountainRamp(int paletteRelative, const UdxFountain* fill, int defaultSteps, MemHandle* table);
// Straight RGB and HSB ramps into a caller's table of n COLORREFs: 1.
int ClrFountainRampRgb(int paletteRelative, const ColorRecord* start, const ColorRecord* end, int n, int midMode,
                       int midPoint, uint32_t* table);
int ClrFountainRampHsb(int paletteRelative, const ColorRecord* start, const ColorRecord* end, int n, int midMode,
                       int midPoint, int direction, uint32_t* table);
// The colour-list ramp into a caller's table of n COLORREFs: 1, or 0 when memory fails.
int ClrFountainRampCustom(int paletteRelative, const UdxFountain* fill, int defaultSteps, uint32_t* table);
// A block of n CMYK 0-100 records: 1, or 0 (handle 0).
int ClrFountainRampCmyk(const UdxFountain* fill, int defaultSteps, MemHandle* table);
// A block of n records in the fill's model: 1, or 0 (handle 0).
int ClrFountainRampInModel(int paletteRelative, const UdxFountain* fill, int defaultSteps, MemHandle* table);
