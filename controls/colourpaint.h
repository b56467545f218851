// The colour-model views drawn and driven in a colour control: the background image of each
// view kind, the marks, side slider and grey strips over it, and the presses and drags of the
// mouse that pick a colour.
#pragma once

#include "colourctl.h"

// Rebuilds the view image when the kind needs it (Lab, YIQ, HSB and HLS on every paint).
void ColorViewBuildImage(ColorCtrlState* s);
// The marks, axes, slider and strips over the drawn image.
void ColorViewDrawAll(ColorCtrlState* s, HDC dc);
// The handle under a point: cube 1-3 on the axes, 4 the slider; views 1 the point, 2 the
// slider, 3 the hue mark; strips 4. 0 for none.
int ColorViewHandleAt(const ColorCtrlState* s, POINT p);
// The slider's value of a colour (0 at the bottom, 255 at the top).
int ColorViewSliderValueOf(int kind, const ColorRecord& colour);

void ColorViewPress(ColorCtrlState* s, POINT p, int keys);
void ColorViewDrag(ColorCtrlState* s, POINT p, int keys);
void ColorViewRelease(ColorCtrlState* s, POINT p);
