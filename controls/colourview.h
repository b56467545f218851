// The colour control's model views: the layout computed from the control's size, and the mapping
// between points of a view and colour values (HSB triangle and ring, Lab and YIQ planes, HLS disc).
#pragma once

#include "clrmain.h"

#include "win32/win32.h"

// The display kinds with a model view.
enum ColorViewKind : int {
    kViewRgbCube = 1,
    kViewCmyCube = 2,
    kViewHsb = 3,
    kViewCmykCube = 5,
    kViewLab = 7,
    kViewYiq = 9,
    kViewHls = 10,
};

struct ColorViewLayout {
    int W = 0, H = 0; // the rectangle's width and height + 1
    int R = 0;
    POINT D{};
    // cube
    POINT O{};
    int q = 0;
    POINT A1{}, A2{}, A3{}, UL{}, UR{}, B{};
    // side slider and the views' width
    RECT slider{};
    int viewsWidth = 0;
    // HSB triangle square and hue ring
    int r = 0;
    RECT triangle{};
    POINT ringCentre{};
    int ringOuter = 0;
    // grey strip
    RECT strip{};
};

// The layout of a control whose rectangle is width x height.
ColorViewLayout ColorViewLayoutFor(int width, int height);

// The HLS disc's radius at a lightness: 1 at lightness 0 and 255, R at the middle.
int ColorViewDiscRadius(const ColorViewLayout& layout, int lightness);

// The cube views (kinds 1, 2, 5): axis 1 runs from O to A1, axis 2 to A2, axis 3 to A3.
// The value byte of the colour an axis carries: red, green, blue for RGB; cyan, magenta, yellow.
int ColorViewAxisChannel(int kind, int axis);
// The point of a value on an axis, and the value (0-255) of a point dragged along it (kept
// between O and the axis's end).
POINT ColorViewAxisPoint(const ColorViewLayout& layout, int axis, int value);
int ColorViewAxisValue(const ColorViewLayout& layout, int axis, POINT point);
// A press inside one of the three faces sets the face's two channels from the point and the
// third to 0 (black of CMYK stays); false when the point lies on no face.
bool ColorViewCubePress(const ColorViewLayout& layout, int kind, POINT point, ColorRecord* colour);

// The side slider (and grey strip) runs from 0 at its bottom to 255 at its top: the y of the
// mark of a value, and the value of a point dragged on it (kept to the slider).
int ColorViewSliderMarkY(const RECT& slider, int value);
int ColorViewSliderValue(const RECT& slider, int y);

// Maps a point of view kind 3, 7, 9 or 10 into the colour (of the view's model; the values the
// point does not choose are kept). Returns the tracking the point gives: kind 3 answers 1 (the
// triangle), 3 (the ring) or 0 when the point changes nothing; the other kinds answer 1.
int ColorViewPointToColour(const ColorViewLayout& layout, int kind, int tracking, POINT point,
                           ColorRecord* colour);
// The point of a colour in view kind 3, 7, 9 or 10 (where its mark goes).
POINT ColorViewColourToPoint(const ColorViewLayout& layout, int kind, const ColorRecord& colour);
