// The Type 1 rasteriser's client interface: the entries a client binds by name from the module
// "ATM" (clients may also look for "ATM32" and "ATM16"), with the records they take. Results
// are 0 for done or one of the negative codes below.
#pragma once

#include "win32/wintypes.h"

#include <cstdint>

// 16.16 fixed point.
typedef int32_t ATMFixed;

struct ATMFixedPoint {
    ATMFixed x, y;
};

// x-from-x, y-from-x, x-from-y, y-from-y (16.16), then the translation in device units. Glyph
// space is one unit per em with y up.
struct ATMFixedMatrix {
    ATMFixed xx, yx, xy, yy;
    int32_t tx, ty;
};

// Device pixels, y down; right and bottom lie outside.
struct ATMBBox {
    int16_t left, top, right, bottom;
};

// Outline elements; a callback answers FALSE to stop the outline.
typedef BOOL(CALLBACK* ATMMoveToProc)(const ATMFixedPoint* to, void* user);
typedef BOOL(CALLBACK* ATMLineToProc)(const ATMFixedPoint* to, void* user);
typedef BOOL(CALLBACK* ATMCurveToProc)(const ATMFixedPoint* control1, const ATMFixedPoint* control2,
                                       const ATMFixedPoint* to, void* user);
typedef BOOL(CALLBACK* ATMClosePathProc)(void* user);

enum ATMResult : int {
    kATMDone = 0,
    kATMNoFont = -1,          // no Type 1 font is selected on the context, or none of that face
    kATMBadArgument = -2,     // a missing argument or an unknown selection code
    kATMCallbackRefused = -8, // an outline callback answered FALSE
    kATMMissingCallback = -102,
    kATMBusy = -227, // called again from inside one of its own calls
};

// ATMSelectObject's code that makes the font the rasteriser's current font on the context.
constexpr WORD kATMSelectForRasterizer = 6;

typedef int(WINAPI* ATMIsUpProc)();
typedef BOOL(WINAPI* ATMFontAvailableProc)(LPCSTR face, int weight, BYTE italic, BYTE underline,
                                           BYTE strikeOut, BOOL* fromOutlines);
typedef int(WINAPI* ATMSelectObjectProc)(HDC dc, HFONT font, WORD code, HFONT* previous);
typedef int(WINAPI* ATMGetOutlineProc)(HDC dc, int code, const ATMFixedMatrix* matrix, ATMMoveToProc moveTo,
                                       ATMLineToProc lineTo, ATMCurveToProc curveTo,
                                       ATMClosePathProc closePath, void* user);
typedef int(WINAPI* ATMBBoxBaseXYShowTextProc)(HDC dc, int x, int y, LPCSTR text, int count,
                                               const ATMFixedMatrix* matrix, int draw, ATMBBox* box);
