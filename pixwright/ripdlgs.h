// The rules of pixwright's two image dialogs that do not need a window: the image information
// dialog's type text, and the Resample dialog's resolution list and percentage range.
#pragma once

#include "raster.h"

// String ids of the image kinds the information dialog names.
enum RipTypeString : unsigned {
    kStrUnknownType = 28675,
    kStrBlackWhiteImage = 28676,
    kStr16ColorImage = 28677,
    kStrGrayscaleImage = 28678,
    kStr256ColorImage = 28679,
    kStrRgbImage = 28681,
    kStrCmykImage = 28682,
};

// The string of an image's kind: typeCode is its RasterImageType as the view passes it; 8, 9 and
// 10 go by the image's bits per pixel.
unsigned ImageTypeStringId(int typeCode, const RasterImage* image);

// Resample dialog's resolution list (control 4010): 300, 200, 150, 100, 75 DPI, then the screen.
constexpr int kResolutionEntries = 6;
constexpr unsigned kResolutionStrings = 28788; // "300 DPI" ... "Screen"
// The entry a resolution in pixels per inch preselects: the screen's wins, then 75, 100, 150,
// 200; anything else is the first (300 DPI).
int ResolutionListIndex(double resolution, int screenDpi);
// The resolution of a selected entry; any other selection is the screen's.
double ResolutionOfListIndex(int index, int screenDpi);
// The largest percentage of a size that keeps it within 1000000 pixels, truncated.
double PercentageMaximum(double openingSize);
