// The colour-ramp slider: a painted ramp with a scale and a small 3-D pointer that behaves like a
// scroll bar toward its parent: mouse and keys become WM_HSCROLL or WM_VSCROLL, and the parent
// sets the position. Its state is its window words, which are its programming interface.
#pragma once

#include "win32/win32.h"

// Window words (byte offsets).
enum : int {
    kScrollSliderMinimum = 0,
    kScrollSliderMaximum = 4,
    kScrollSliderPosition = 8,
    kScrollSliderStartColor = 12,
    kScrollSliderEndColor = 16,
};
constexpr DWORD kScrollSliderVertical = 0x01;

void ScrollSliderSetRange(HWND window, int minimum, int maximum, BOOL redraw);
void ScrollSliderGetRange(HWND window, int* minimum, int* maximum);
int ScrollSliderSetPos(HWND window, int position, BOOL redraw);
int ScrollSliderGetPos(HWND window);
void ScrollSliderSetColors(HWND window, COLORREF start, COLORREF end, BOOL redraw);

// Pointer metrics for a slider thickness (client height, or width when vertical).
struct ScrollSliderMetrics {
    int pointerLength; // along the ramp
    int pointerWidth;  // across it
    int margin;        // kept free at both ends of the ramp
    int band;          // the ramp band's thickness
};
ScrollSliderMetrics ScrollSliderGetMetrics(int thickness);
// The scale's tick interval for a track of `length` pixels and the range.
int ScrollSliderTickInterval(int length, int range);
// The long and medium tick periods.
void ScrollSliderTickPeriods(int range, int interval, int* longPeriod, int* mediumPeriod);
// The position for a pointer `along` pixels from the track's start (no grip offset); a range of
// exactly 1 splits the track in two halves.
int ScrollSliderPositionAt(int minimum, int maximum, int length, int along);
// The ramp's colour of band n (0-39) for the style's ramp and the two colours of the words.
COLORREF ScrollSliderRampColor(DWORD style, int band, COLORREF start, COLORREF end);
