// Resource and command ids of the MDI demo.
#pragma once

#define IDR_MAINFRAME 100
#define IDR_NOTETYPE 101
#define IDR_SHAPETYPE 102
#define IDS_ABOUT 110

#define ID_FILE_NEW_NOTE 32770
#define ID_FILE_NEW_SHAPES 32771
#define ID_SHAPE_RECTANGLE 32780
#define ID_SHAPE_ELLIPSE 32781
#define ID_SHAPE_RED 32782
#define ID_SHAPE_BLUE 32783
