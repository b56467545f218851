// The ink table: the process-wide list of spot inks (up to 1000, read from a text file in the
// data folder), and the colour system's warning box. Colour filters live in this module too.
#pragma once

#include "clrmain.h"
#include "stylerecords.h"
#include "walctl.h"

constexpr int kInkMax = 1000;
constexpr int kInkNameMax = 31;         // characters of a stored ink name
constexpr int kInkDisplayNameSize = 48; // "PANTONE " + name + " CV" and its NUL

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

// The ramps read the fountain part of the output device layer's fill: steps, blend (0 RGB, 1
// and 2 around the hue circle, 3 through the stops), mid-point flag and mid-point, and the
// stops, the first the start colour and the last the end colour.
// COLORREF table of the fill's steps in a new block: 1; 0 when there are no steps (handle left
// alone) or memory fails (handle 0).
int ClrFountainRamp(int paletteRelative, const FillFountain* fill, int defaultSteps, MemHandle* table);
// Straight RGB and HSB ramps into a caller's table of n COLORREFs: 1.
int ClrFountainRampRgb(int paletteRelative, const ColorRecord* start, const ColorRecord* end, int n,
                       int midMode, int midPoint, uint32_t* table);
int ClrFountainRampHsb(int paletteRelative, const ColorRecord* start, const ColorRecord* end, int n,
                       int midMode, int midPoint, int direction, uint32_t* table);
// The colour-list ramp into a caller's table of n COLORREFs: 1, or 0 when memory fails.
int ClrFountainRampCustom(int paletteRelative, const FillFountain* fill, int defaultSteps, uint32_t* table);
// A block of n CMYK 0-100 records: 1, or 0 (handle 0).
int ClrFountainRampCmyk(const FillFountain* fill, int defaultSteps, MemHandle* table);
// A block of n records in the fill's model: 1, or 0 (handle 0).
int ClrFountainRampInModel(int paletteRelative, const FillFountain* fill, int defaultSteps, MemHandle* table);

// ---- colour filters ----

struct ColorFilter;
// A filter's per-pixel routine on red, green and blue (0-255): 1, or 0 when its table cannot
// be built.
using ColorFilterRoutine = int (*)(ColorFilter* filter, int* red, int* green, int* blue);

// One colour transform of a lens.
struct ColorFilter {
    int32_t key;      // set by the owner to group filters; 0 when created
    uint8_t kind;     // the rule
    int32_t first[3]; // red, green, blue 0-255
    int32_t second[3];
    int32_t amount;        // -1000 to 1000
    int32_t weight;        // -256 to 256, from the amount
    int32_t inverseWeight; // 256 - weight
    ColorFilterRoutine routine;
    uint32_t* table; // 256 COLORREFs built on first use, or null
};

constexpr int kColorFilterListMax = 10;

// Up to ten filters applied in order; the list owns them.
struct ColorFilterList {
    ColorFilter* filters[kColorFilterListMax];
    int32_t count;
};

// first and second may be null (128 grey and black).
ColorFilter* ClrFilterCreate(const ColorRecord* first, int amount, int kind, const ColorRecord* second);
ColorFilter* ClrFilterCopy(const ColorFilter* filter);
void ClrFilterFree(ColorFilter* filter);
void ClrFilterPrepare(ColorFilter* filter);

ColorFilterList* ClrFilterListCreate();
void ClrFilterListFree(ColorFilterList* list);
int ClrFilterListClear(ColorFilterList* list);
// Appends: 1, or 0 when the list is full (the filter stays the caller's).
int ClrFilterListPush(ColorFilterList* list, ColorFilter* filter);
ColorFilter* ClrFilterListPop(ColorFilterList* list);
int ClrFilterListCount(const ColorFilterList* list);
void ClrFilterListAppendCopies(ColorFilterList* target, const ColorFilterList* source);
void ClrFilterListRemoveKey(ColorFilterList* list, int key);
ColorFilterList* ClrFilterListClone(const ColorFilterList* list);
// 1 when every filter works on each channel alone (no kind 5, 7, 8, 9 or 10).
int ClrFilterListIsPerChannel(const ColorFilterList* list);
int ClrFilterListIsChannelwise(const ColorFilterList* list);
// The colour through every filter; the result is RGB, or the input's model for 2, 3, 4, 11.
int ClrFilterListApplyToColor(const ColorFilterList* list, const ColorRecord* in, ColorRecord* out);
int ClrFilterListApplyToRgb(const ColorFilterList* list, int* red, int* green, int* blue);
// A row of pixels (blue, green, red bytes) through every filter in list order: 1, or 0.
int ClrFilterListApplyToRow(const ColorFilterList* list, uint8_t* row, int count);
