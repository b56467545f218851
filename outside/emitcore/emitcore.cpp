// EMITCORE stand-in: lengths in micrometres, shown and read in inches, millimetres, centimetres,
// points or picas with up to three decimals.
#include "emitcore.h"

#include "win32/module_exports.h"
#include "win32/user.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Unit {
    const char* name;
    double micrometres;
};
// The order matters: EcFillUnits adds the names in it, and Selected takes the list's index as an
// index into this table.
constexpr Unit kUnits[] = {
    {"Inches", 25400.0},        {"Millimeters", 1000.0},  {"Centimeters", 10000.0},
    {"Points", 25400.0 / 72.0}, {"Picas", 25400.0 / 6.0},
};
constexpr int kUnitCount = static_cast<int>(sizeof kUnits / sizeof kUnits[0]);

// The list's selected unit; the first when none is selected.
const Unit& Selected(HWND list) {
    // With nothing selected the answer is CB_ERR, which is -1, so the lower bound catches it.
    LRESULT at = SendMessageA(list, CB_GETCURSEL, 0, 0);
    return at >= 0 && at < kUnitCount ? kUnits[at] : kUnits[0];
}

} // namespace

extern "C" {

void WINAPI EcFillUnits(HWND list, int unit) {
    if (!list) return;
    // Old entries would shift the new ones away from their kUnits indexes.
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (const Unit& u : kUnits)
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u.name));
    SendMessageA(list, CB_SETCURSEL, unit >= 0 && unit < kUnitCount ? unit : 0, 0);
}

void WINAPI EcShowValue(int32_t value, HWND list, HWND edit) {
    if (!edit) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value / Selected(list).micrometres);
    // Trailing zeros of the decimals go, and the point with them.
    size_t n = std::strlen(text);
    // Three decimals are always printed, so the loop stops at the point at the latest: 100.000
    // becomes 100 and keeps its own zeros, and 12700 in inches goes from 0.500 to 0.5.
    while (n > 0 && text[n - 1] == '0')
        text[--n] = 0;
    if (n > 0 && text[n - 1] == '.') text[--n] = 0;
    // A small negative length, such as -1 in inches, prints as -0.000 and is trimmed to -0.
    if (std::strcmp(text, "-0") == 0) std::snprintf(text, sizeof text, "0");
    SetWindowTextA(edit, text);
}

// Gives whole micrometres, or -1 for text that is no length; signs are refused, so -1 stays
// unambiguous.
int32_t WINAPI EcReadValue(HWND list, HWND edit) {
    if (!edit) return -1;
    char text[64];
    GetWindowTextA(edit, text, sizeof text);
    const char* p = text;
    while (*p == ' ')
        ++p;
    if (!*p || *p == '+' || *p == '-') return -1;
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p) return -1;
    while (*end == ' ')
        ++end;
    // strtod also reads inf and nan, which isfinite turns away.
    if (*end || !std::isfinite(v)) return -1;
    double micrometres = std::round(v * Selected(list).micrometres);
    // Checked before the cast, since converting an out-of-range double to int32_t is undefined.
    if (micrometres < 0 || micrometres > 2147483647.0) return -1;
    return static_cast<int32_t>(micrometres);
}

} // extern "C"

SUITE_EXPORTS_BEGIN
SUITE_EXPORT_ENTRY(EcFillUnits, kEcOrdFillUnits)
SUITE_EXPORT_ENTRY(EcShowValue, kEcOrdShowValue)
SUITE_EXPORT_ENTRY(EcReadValue, kEcOrdReadValue)
SUITE_EXPORTS_END
