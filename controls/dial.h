// The angle dial: a dial face with a needle for choosing a direction on a grid of whole degrees,
// turned by the mouse or the keys, with an optional edit field in which the angle can be typed.
#pragma once

#include "look3d.h"

#include "win32/win32.h"

// Window styles.
enum : DWORD {
    kDialEditRight = 0x0100,
    kDialEditLeft = 0x0200,
    kDialAltMarker = 0x1000,
};
// The edit field's commit timer.
constexpr UINT_PTR kDialCommitTimer = 2000;
constexpr UINT kDialCommitDelay = 1000;

struct DialState {
    int32_t minimum;
    int32_t maximum;
    int32_t value;
    int32_t step;
    BOOL focused;
    HWND edit;
    Look3dCache bitmapCache;
};

DialState* DialGetState(HWND window);
// cos(degrees) x 10000 from the dial's table; sin is cos(a - 90).
int DialCos(int degrees);
int DialSin(int degrees);
// The angle of a point of the client area before range and grid: 0-359, y pointing up.
int DialPointerAngle(int clientWidth, int clientHeight, int x, int y);
// An angle outside an open range goes to the nearer end around the circle (a tie to the minimum).
int DialIntoRange(int angle, int minimum, int maximum);
// The nearest stop of the grid minimum + k x step (the maximum is a stop); 360 becomes 0.
int DialSnap(int value, int minimum, int maximum, int step);
