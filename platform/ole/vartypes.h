// Sizes of the plain VARIANT types, shared by the copying and the carrying of values.
#pragma once

#include "win32/ole_auto.h"

namespace standin_ole {

// Bytes of a plain value of type `base` (held at the start of the VARIANT's union, or pointed at
// by a VT_BYREF one): 0 for VT_EMPTY and VT_NULL, -1 for what is not a plain value (text,
// objects, VARIANTs, unknown types).
inline int PlainBytes(VARTYPE base) {
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
        return 0;
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
        return 4;
    case VT_R8:
    case VT_DATE:
    case VT_CY:
        return 8;
    default:
        return -1;
    }
}

} // namespace standin_ole
