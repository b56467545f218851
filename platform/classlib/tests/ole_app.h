// What the class library's OLE tests and their server program share.
#pragma once

#include "win32/ole.h"

#define IDR_SKETCH 100 // classlib_test.rc
inline constexpr CLSID kAutoSketchClass = {
    0x7A3D1C21, 0x5B1E, 0x4C3A, {0x9E, 0x11, 0x20, 0x26, 0x12, 0x14, 0x00, 0x02}};
// The document's own dispatch interface, from its interface map.
inline constexpr IID kAutoSketchDispatch = {
    0x7A3D1C22, 0x5B1E, 0x4C3A, {0x9E, 0x11, 0x20, 0x26, 0x12, 0x14, 0x00, 0x02}};
inline constexpr WORD kRefuseCode = 4242;
inline constexpr const char* kRefuseText = "The document refuses.";
