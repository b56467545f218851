// The host's measurement library as pageemit imports it by ordinal from "EMITCORE": a list of
// units to choose from, and lengths shown in and read from an edit box in the chosen unit.
// Lengths are kept in micrometres; a unit is its position in the list.
#pragma once

#include "win32/kernel.h"
#include "win32/wintypes.h"

#include <cstdint>

typedef void(WINAPI* EcFillUnitsFn)(HWND unitsList, int unit);
typedef void(WINAPI* EcShowValueFn)(int32_t value, HWND unitsList, HWND edit);
typedef int32_t(WINAPI* EcReadValueFn)(HWND unitsList, HWND edit);

enum EmitCoreOrdinal : WORD {
    kEcOrdFillUnits = 11, // fills the list with the units and selects the given one
    kEcOrdShowValue = 12, // shows the value in the list's selected unit
    kEcOrdReadValue = 13, // the entry converted from the selected unit; negative when invalid
};

constexpr const char kEmitCoreModule[] = "EMITCORE";

struct EmitCoreLibrary {
    EcFillUnitsFn fillUnits;
    EcShowValueFn showValue;
    EcReadValueFn readValue;
};

// Binds every import of a loaded EMITCORE by ordinal; false when one is missing.
inline bool EmitCoreBind(HMODULE module, EmitCoreLibrary& library) {
    auto proc = [module](WORD ordinal) { return GetProcAddress(module, MAKEINTRESOURCEA(ordinal)); };
    library.fillUnits = reinterpret_cast<EcFillUnitsFn>(proc(kEcOrdFillUnits));
    library.showValue = reinterpret_cast<EcShowValueFn>(proc(kEcOrdShowValue));
    library.readValue = reinterpret_cast<EcReadValueFn>(proc(kEcOrdReadValue));
    return library.fillUnits && library.showValue && library.readValue;
}
