// Units: lengths between the user's units (UnitCode 0-22) and the internal length unit
// (1/254000 inch), formatted and parsed in the user's locale, with unit lists and spin steps.
#pragma once

#include "win32/wintypes.h"

typedef int32_t UnitCode;

double UnitsToInternal(UnitCode code, double resolution, double value);
double UnitsFromInternal(UnitCode code, double resolution, double internal);
double UnitsConvert(UnitCode target, UnitCode source, double resolution, double value);
double UnitsConvertPerUnit(UnitCode target, UnitCode source, double value);

// Reads the locale once; 0 (and a debugger line) when it cannot be read.
int UnitsInit();
// The text of an internal length in a static buffer, or null when the locale cannot be read.
// Decimals 0 = the unit's default, 10000 = none.
const char* UnitsFormat(double internal, UnitCode code, double resolution, int decimals);
const char* UnitsFormatValue(double internal, UnitCode code, double resolution, int decimals);
// Output buffers of at least 52 characters.
char* UnitsFormatNumber(char* output, double value, int decimals);
char* UnitsFormatTwelfths(char* output, double value);
// 1 when the text is a valid length in the unit; the value (in the unit) goes to *out.
int UnitsParse(const char* text, UnitCode code, double* out);

const char* UnitsGetName(UnitCode code, int form);
int UnitsCopyName(UnitCode code, char* output);
void UnitsLoadNameTables();
// A -1-terminated list chosen by the first of flag bits 1, 2, 4, 8 that is set; null for none.
const UnitCode* UnitsGetList(int flags);
// Unit lists in dialogs. Flags: the control's kind (8 combo box, 16 list box, 32 static text)
// and the name form (1, 2 or 4).
void UnitsFillControl(HWND dialog, int itemId, const UnitCode* list, int flags);
// The code at the selected entry; the list's first code for a static text or no selection; 0
// for no list.
UnitCode UnitsGetSelected(HWND dialog, int itemId, const UnitCode* list, int flags);
void UnitsSelect(HWND dialog, int itemId, int flags, UnitCode code);

double UnitsGetStep(UnitCode code, int sizeIndex, int up);
void UnitsStepValue(UnitCode code, double* internal, int sizeIndex, int count, int up, double resolution,
                    double factor);
int UnitsTakesDecimals(UnitCode code);
int UnitsIsCompound(UnitCode code);
int UnitsDefaultDecimals(UnitCode code);

// Advance *cursor past `text` only when all of it matches; 1 when it did.
int UnitsMatchText(const char** cursor, const char* text);
// Advance *cursor while it matches `text`; 0 at the first mismatch, 1 when all matched.
int UnitsSkipText(const char** cursor, const char* text);
