// The unit spin box: an edit field with a spin column that holds one number, optionally in a
// unit, between a minimum and a maximum, and reports to its parent like an edit control.
#pragma once

#include "units.h"

#include "win32/win32.h"

// Notification codes in the high word of WM_COMMAND.
enum : WORD {
    kUnitNumBoxSetFocus = 0x100,
    kUnitNumBoxKillFocus = 0x200,
    kUnitNumBoxChange = 0x300,
};
// The timer that reports a change half a second after the last step.
constexpr UINT_PTR kUnitNumBoxChangeTimer = 976;
constexpr UINT kUnitNumBoxChangeDelay = 500;
constexpr int kUnitNumBoxEditId = 1;

struct UnitNumBoxRecord {
    double value;
    double resolution;
    double minimum;
    double maximum;
    int32_t step;
    UnitCode unit;
    int32_t formatOption;
    HWND edit;
    BOOL textChanged;
    DWORD flags; // bit 0: a change notification after every step
    BOOL notifyChanges;
    BOOL notifyFocus;
    // The spin column's state, kept for the foundation's spin routines.
    BOOL tracking;
    int direction;
    UINT repeatDelay;
    BOOL dragging;
    POINT anchor;
    RECT pressed;
    BOOL inside;
    double scale;
};

UnitNumBoxRecord* UnitNumBoxGetRecord(HWND window);
// Clamps, stores and shows the value without reporting it.
void UnitNumBoxSetValue(UnitNumBoxRecord* record, double value);
// The field's number in internal units: 1 when acceptable; otherwise 0 with the maximum (text
// that does not parse) or the nearer limit, each divided by the scale.
int UnitNumBoxReadText(HWND edit, UnitCode unit, double resolution, double minimum, double maximum,
                       double scale, double* value);
