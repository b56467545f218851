// Units: conversion tables, locale-aware formatting and the parser's state machine.
#include "units.h"
#include "loadstr.h"
#include "msgbox.h"

#include "win32/win32.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char kModule[] = "units.cpp";
// The source line the error box reports for an unknown unit: the original module's, which users
// and support quote, so it stays as it is.
constexpr int kUnknownUnitLine = 635;
// Highest code in kUnits. It sizes the table and bounds Known, so a new code needs a new row here
// and, if it passes values through, an entry in the list inside UnitsConvert.
constexpr int kLastCode = 22;
// Put hands this size to snprintf whatever buffer it is given, so raising it means enlarging the
// buffers of those who call UnitsFormatNumber and UnitsFormatTwelfths too.
constexpr int kFormatBuffer = 52;
constexpr int kMaxDecimals = 15; // beyond this a double has no digits left to show
// Internal units per inch; at 25.4 mm to the inch this makes 10000 per millimetre, the factor in
// row 2.
constexpr double kInch = 254000.0;
constexpr double kInchBack = 3.937007874015748e-6;

// One row per unit code, indexed directly by the code, so the order of rows must not change.
struct UnitInfo {
    double toInternal; // 0 = pass-through or undefined
    double fromInternal;
    // Places shown when UnitsFormat is asked for 0 decimals; the twelfths units 3 and 12 and the
    // whole-number codes 6, 16 and 22 do not use it.
    int decimals;
    // Read by the parser to decide whether a decimal separator may follow the whole part;
    // formatting does not look at it.
    bool takesDecimals;
    // The value goes through unchanged in both directions. Without this flag a zero factor would
    // turn every value into 0.
    bool passThrough;
};

// Factors are applied as written, the inverse by its own constant, not by division.
const UnitInfo kUnits[kLastCode + 1] = {
    {0, 0, 3, true, true},                                         // 0 none
    {kInch, kInchBack, 5, true, false},                            // 1 inch
    {10000.0, 0.0001, 3, true, false},                             // 2 millimetre
    {42333.333333333336, 2.3622047244094486e-5, 0, false, false},  // 3 picas and points
    {3527.777777777778, 0.00028346456692913383, 3, true, false},   // 4 point
    {100000.0, 0.00001, 4, true, false},                           // 5 centimetre
    {0, 0, 0, false, false},                                       // 6 pixel (by resolution)
    {3048000.0, 3.2808398950131235e-7, 6, true, false},            // 7 foot
    {16093440000.0, 6.21371192237334e-11, 9, true, false},         // 8 mile
    {10000000.0, 1.0000000000000001e-7, 6, true, false},           // 9 metre
    {10000000000.0, 1e-10, 9, true, false},                        // 10 kilometre
    {0, 0, 0, true, true},                                         // 11 none
    {45118.7, 2.216375915086206e-5, 0, false, false},              // 12 ciceros and didots
    {3759.2, 0.00026601404554160463, 3, true, false},              // 13 didot
    {0.07142857142857142 * kInch, kInchBack * 14, 3, true, false}, // 14 agate
    {0.1 * kInch, kInchBack * 10, 1, true, false},                 // 15 tenth of an inch
    {0, 0, 0, false, true},                                        // 16 none
    {0.1 * kInch, kInchBack * 10, 0, false, false},                // 17 tenth of an inch
    {0.01 * kInch, kInchBack * 100, 0, false, false},              // 18 hundredth
    {0.001 * kInch, kInchBack * 1000, 0, false, false},            // 19 thousandth
    {0, 0, 0, false, false},                                       // 20 no conversion
    {0, 0, 0, true, true},                                         // 21 none
    {0, 0, 0, false, true},                                        // 22 none
};

// Stands in for a missing resolution. Times 1e-10 it is 0.0011811024 pixels per internal unit, and
// times 254000 that is about 300 pixels per inch.
constexpr double kDefaultResolution = 11811024.0;

// Pixels per internal unit. Zero, tiny and negative resolutions take the default, which also keeps
// UnitsToInternal from dividing by zero.
double PixelScale(double resolution) {
    return (resolution <= 1e-6 ? kDefaultResolution : resolution) * 1e-10;
}

// Must be checked before kUnits is indexed, since codes arrive from callers as plain signed
// integers.
bool Known(UnitCode code) {
    return code >= 0 && code <= kLastCode;
}

// Locale state, read once; the defaults stand until then.
struct Locale {
    // Three characters and the terminator, the same size as the buffer UnitsInit reads into, so
    // its strcpy fits.
    char decimal[4] = ".";
    char list[4] = ",";
    char negative[4] = "-";
    // 0 drops the zero before the decimal separator, so a half shows as .5 and not 0.5.
    int leadingZero = 1;
    bool read = false;
} g_locale;

const char kPlus[] = "+";

// Shared result of UnitsFormat: the next call overwrites it, so a caller that needs two texts at
// once must copy the first.
char g_format[kFormatBuffer];
// Shared result of UnitsGetName, overwritten by each call and limited to 15 characters plus the
// terminator.
char g_name[16];
char g_names[3][16][16]; // loaded name tables per form (1, 2, 4)
bool g_namesLoaded = false;

// The order here is the order of entries in a dialog control, and UnitsGetSelected turns an
// entry's index back into a code by it. The closing -1 is what stops the loops.
const UnitCode kList1[] = {1, 2, 3, 4, 12, 13, -1};
const UnitCode kList2[] = {1, 2, 3, 4, 5, 6, 12, 13, -1};
const UnitCode kList4[] = {21, -1};
const UnitCode kList8[] = {1, 2, 3, 4, 12, 13, 7, 8, 5, 9, 10, -1};

// The lowest set bit wins, so form 3 counts as form 1; -1 means that none of the three bits is
// set.
int FormIndex(int form) {
    return (form & 1) ? 0 : (form & 2) ? 1 : (form & 4) ? 2 : -1;
}

// The cast matters where char is signed: accented letters would be negative, which the C character
// functions do not accept.
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// snprintf into the fixed buffer; a text that does not fit leaves the buffer empty.
template <class... Args> void Put(char* output, const char* format, Args... args) {
    int n = std::snprintf(output, kFormatBuffer, format, args...);
    if (n < 0 || n >= kFormatBuffer) output[0] = '\0';
}

} // namespace

// Pixels are handled before the table because their factor depends on the resolution and their row
// holds 0. Two inches give 508000; an unknown code gives 0.
double UnitsToInternal(UnitCode code, double resolution, double value) {
    if (!Known(code)) return 0;
    if (code == 6) return value / PixelScale(resolution);
    if (kUnits[code].passThrough) return value;
    return value * kUnits[code].toInternal;
}

double UnitsFromInternal(UnitCode code, double resolution, double internal) {
    if (!Known(code)) return 0;
    if (code == 6) return internal * PixelScale(resolution);
    if (kUnits[code].passThrough) return internal;
    return internal * kUnits[code].fromInternal;
}

// Goes through internal units: 1 inch becomes 254000, then 25.4 mm. If either side is a
// pass-through code the number stays as it is, because it is not a length that could be scaled.
// The codes listed must match the passThrough flags in kUnits.
double UnitsConvert(UnitCode target, UnitCode source, double resolution, double value) {
    auto pass = [](UnitCode c) { return c == 0 || c == 11 || c == 16 || c == 21 || c == 22; };
    if (pass(target) || pass(source)) return value;
    return UnitsFromInternal(target, resolution, UnitsToInternal(source, resolution, value));
}

// Converts a rate, such as lines per inch, through its reciprocal: 12 per inch is a spacing of
// 1/12 inch, or 2.1167 mm, which gives 0.4724 per mm. Pixels use the default resolution here.
double UnitsConvertPerUnit(UnitCode target, UnitCode source, double value) {
    // The cast truncates, so any value strictly between -1 and 1 gives 0, and the division below
    // cannot meet a zero.
    if (static_cast<long long>(value) == 0) return 0;
    return 1.0 / UnitsConvert(target, source, 0, 1.0 / value);
}

int UnitsInit() {
    if (g_locale.read) return 1;
    char buf[4];
    // GetLocaleInfoA fails when the text and its terminator exceed the 4 bytes, so a long
    // separator counts as a failed read and is not cut short.
    auto query = [&](LCTYPE type, char* into) {
        if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf)) return false;
        std::strcpy(into, buf);
        return true;
    };
    char zero[4];
    // The chain stops at the first failure, but fields already read keep their new values.
    bool ok = query(LOCALE_SLIST, g_locale.list) && query(LOCALE_SDECIMAL, g_locale.decimal) &&
              query(LOCALE_ILZERO, zero);
    if (ok) g_locale.leadingZero = std::strcmp(zero, "1") == 0 ? 1 : 0;
    ok = ok && query(LOCALE_SNEGATIVESIGN, g_locale.negative);
    if (!ok) {
        OutputDebugStringA("UNIT initialization failed!");
        return 0;
    }
    // Set only after all four reads succeed, so a failed start is tried again on the next call.
    g_locale.read = true;
    return 1;
}

// Rounds the magnitude and puts the sign in front afterwards, so halves move away from zero on
// both sides.
char* UnitsFormatNumber(char* output, double value, int decimals) {
    if (!UnitsInit()) return nullptr;
    bool negative = value < 0;
    double v = std::fabs(value);
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    if (decimals > 0) {
        double scale = std::pow(10.0, decimals);
        // Half of the last place is added before the split, so a carry reaches the whole part:
        // 1.996 with 2 decimals becomes 2.001 and prints 2.00, where rounding the fraction alone
        // would give 100 hundredths.
        v += 0.5 / scale;
        double whole = std::floor(v);
        long long digits = static_cast<long long>(std::floor((v - whole) * scale));
        // The sign is decided after rounding, so -0.001 with 2 decimals prints 0.00 without a
        // minus. The precision in the formats below pads the digits with zeros, so 5 hundredths
        // print as 05.
        const char* sign = negative && (whole != 0 || digits != 0) ? g_locale.negative : "";
        if (whole == 0 && !g_locale.leadingZero)
            Put(output, "%s%s%.*lld", sign, g_locale.decimal, decimals, digits);
        else
            Put(output, "%s%.0f%s%.*lld", sign, whole, g_locale.decimal, decimals, digits);
    } else {
        // No rounding in this branch: 2.9 prints 2. UnitsFormat rounds codes 6, 16 and 22 before
        // it gets here.
        double whole = std::floor(v);
        Put(output, "%s%.0f", negative && whole != 0 ? g_locale.negative : "", whole);
    }
    return output;
}

// Writes whole units and twelfths with the list separator between them: 5.5 becomes 5,6 when that
// separator is a comma. One sign in front covers both parts.
char* UnitsFormatTwelfths(char* output, double value) {
    if (!UnitsInit()) return nullptr;
    double a = std::fabs(value);
    double whole = std::floor(a);
    double twelfths = std::floor((a - whole) * 12 + 0.5);
    // Rounding can fill the unit: 5.99 gives 12 twelfths, which must carry and print as 6,0.
    if (twelfths == 12) {
        twelfths = 0;
        whole = std::floor(a) + 1;
    }
    if (value < 0 && (whole != 0 || twelfths != 0))
        Put(output, "%s%.0f%s%.0f", g_locale.negative, whole, g_locale.list, twelfths);
    else
        Put(output, "%.0f%s%.0f", whole, g_locale.list, twelfths);
    return output;
}

const char* UnitsFormat(double internal, UnitCode code, double resolution, int decimals) {
    if (!UnitsInit()) return nullptr;
    if (!Known(code)) {
        ErrReport(kErrUnknownUnit, kModule, kUnknownUnitLine, "", 0);
        return g_format;
    }
    if (decimals == 0)
        decimals = kUnits[code].decimals;
    else if (decimals == 10000)
        decimals = 0;
    double v = UnitsFromInternal(code, resolution, internal);
    // The requested decimals have no effect on these two units, whose smaller part is a twelfth.
    if (code == 3 || code == 12) return UnitsFormatTwelfths(g_format, v);
    if (code == 6 || code == 16 || code == 22) {
        // Small negatives show as 0, so -0.6 does not become -1. Below that, floor sends halves
        // upwards: -1.5 gives -1 and -1.6 gives -2.
        if (v > -1 && v < 0) v = 0;
        return UnitsFormatNumber(g_format, std::floor(v + 0.5), 0);
    }
    // A negative value smaller than one unit of the last place shows as zero: with 3 decimals
    // -0.0006 prints 0.000, where rounding would give -0.001.
    if (v < 0 && v > -std::pow(0.1, decimals)) v = 0;
    return UnitsFormatNumber(g_format, v, decimals);
}

const char* UnitsFormatValue(double internal, UnitCode code, double resolution, int decimals) {
    return UnitsFormat(internal, code, resolution, decimals);
}

int UnitsMatchText(const char** cursor, const char* text) {
    size_t n = std::strlen(text);
    if (std::strncmp(*cursor, text, n) != 0) return 0;
    *cursor += n;
    return 1;
}

int UnitsSkipText(const char** cursor, const char* text) {
    const char* c = *cursor;
    while (*text) {
        // The end of the input differs from any remaining character of the text, so the scan
        // cannot run past the terminator.
        if (*c != *text) {
            *cursor = c;
            return 0;
        }
        ++c;
        ++text;
    }
    *cursor = c;
    return 1;
}

// A state machine: 0 takes the sign, 2 and 3 the whole part, 4 and 8 a decimal fraction, 5 to 7
// the twelfths, 9 one trailing blank, and 10 refuses whatever is left. Input may end in any state,
// so an empty text is valid and gives 0.
int UnitsParse(const char* text, UnitCode code, double* out) {
    if (!UnitsInit()) return 0;
    if (!text) text = "";
    const bool compound = UnitsIsCompound(code) != 0;
    const bool decimals = UnitsTakesDecimals(code) != 0;
    // Depending on the unit, second holds the decimal fraction or the count of twelfths; fraction
    // is the place value of the next decimal digit.
    double whole = 0, second = 0, fraction = 0.1;
    bool leadingNegative = false, secondNegative = false, signGiven = false, wholeSeen = false;
    bool valid = true;
    int state = 0;
    const char* p = text;

    auto readDigits = [&](double& into) {
        while (IsDigit(*p)) {
            // Without an output pointer the digits are still stepped over, so the text can be
            // checked alone.
            if (out) into = into * 10 + (*p - '0');
            ++p;
        }
    };

    int steps = 0;
    while (valid && *p && steps++ < 100) {
        switch (state) {
        case 0:
            if (UnitsSkipText(&p, g_locale.negative)) {
                leadingNegative = signGiven = true;
                if (IsSpace(*p)) ++p;
            } else if (UnitsMatchText(&p, kPlus)) {
                signGiven = true;
                if (IsSpace(*p)) ++p;
            }
            state = 2;
            break;
        case 2:
            // A leading zero is the entire whole part: 0.5 is accepted, but 05 is refused because
            // a separator or the end must follow.
            if (*p == '0') {
                ++p;
                wholeSeen = true;
                state = compound ? 5 : decimals ? 4 : 10;
            } else {
                state = 3;
            }
            break;
        case 3:
            if (IsDigit(*p)) wholeSeen = true;
            readDigits(whole);
            // Only an unsigned number goes on to state 9, so "5 " is accepted and "-5 " is
            // refused.
            state = compound ? 5 : decimals ? 4 : signGiven ? 10 : 9;
            break;
        case 4:
            // The whole part may be missing here, so .5 is read as a half.
            if (UnitsSkipText(&p, g_locale.decimal))
                state = 8;
            else
                state = !wholeSeen ? 10 : signGiven ? 10 : 9;
            break;
        case 5:
            state = UnitsSkipText(&p, g_locale.list) ? 6 : 10;
            break;
        case 6:
            // The second part may have its own sign, which is combined with the leading one when
            // the result is built.
            if (UnitsSkipText(&p, g_locale.negative))
                secondNegative = true;
            else
                UnitsMatchText(&p, kPlus);
            state = 7;
            break;
        case 7:
            readDigits(second);
            state = 10;
            break;
        case 8:
            // The state stays at 8 after the digits, so leftover text returns here and takes one
            // of the branches below: refused after a sign, otherwise checked for a trailing blank.
            if (IsDigit(*p)) {
                while (IsDigit(*p)) {
                    second += (*p - '0') * fraction;
                    fraction *= 0.1;
                    ++p;
                }
            } else if (signGiven) {
                valid = false;
            } else {
                state = 9;
            }
            break;
        case 9:
            // One blank may follow the number; a sign after it is refused (it would be ignored).
            if (IsSpace(*p)) ++p;
            state = 10;
            break;
        case 10:
            // The loop stops at the end of the text, so getting here means that characters are
            // left over.
            valid = false;
            break;
        default:
            OutputDebugStringA("UNIT: Invalid parse state\n");
            valid = false;
            break;
        }
    }
    if (*p) valid = false; // text left when the step limit ended the loop

    // The output is written even when the text is refused, so callers must test the return value
    // before using it.
    if (out) {
        double w = leadingNegative ? -whole : whole;
        if (compound) {
            double f = secondNegative ? -second : second;
            f /= 12;
            // The leading sign covers the twelfths too: -5,6 gives -5.5, while -5,-6 gives -4.5.
            if (leadingNegative) f = -f;
            *out = w + f;
        } else {
            *out = w + (leadingNegative ? -second : second);
        }
    }
    return valid ? 1 : 0;
}

// Resource strings lie in groups of three per code, one for each form: code 2 with form index 1 is
// 20854 + 6 + 1 = 20861. Once loaded, names come from this cache until it is filled again.
void UnitsLoadNameTables() {
    for (int form = 0; form < 3; ++form)
        for (int code = 0; code < 16; ++code) {
            g_names[form][code][0] = '\0';
            LoadStringA(LibResourceModule, 20854 + 3 * code + form, g_names[form][code], 16);
        }
    g_namesLoaded = true;
}

const char* UnitsGetName(UnitCode code, int form) {
    int index = FormIndex(form);
    g_name[0] = '\0';
    // Only codes 0 to 15 have names; the others, and a form without a valid bit, give an empty
    // text.
    if (code < 0 || code > 15 || index < 0) return g_name;
    if (g_namesLoaded)
        lstrcpynA(g_name, g_names[index][code], sizeof g_name);
    else
        LoadStringA(LibResourceModule, 20854 + 3 * code + index, g_name, sizeof g_name);
    return g_name;
}

// Returns the bytes written including the terminator; the output needs room for up to 16.
int UnitsCopyName(UnitCode code, char* output) {
    const char* name = UnitsGetName(code, 1);
    std::strcpy(output, name);
    return static_cast<int>(std::strlen(name)) + 1;
}

const UnitCode* UnitsGetList(int flags) {
    if (flags & 1) return kList1;
    if (flags & 2) return kList2;
    if (flags & 4) return kList4;
    if (flags & 8) return kList8;
    return nullptr;
}

namespace {

// The kind of control a unit-control flag word names: 8 combo box, 16 list box, 32 static
// text, taken in that order.
enum class UnitControl { None, Combo, List, Static };

UnitControl ControlKind(int flags) {
    if (flags & 8) return UnitControl::Combo;
    if (flags & 16) return UnitControl::List;
    if (flags & 32) return UnitControl::Static;
    return UnitControl::None;
}

// The name form the flags ask for: 1 if bit 1, else 2 if bit 2, else 4.
int NameForm(int flags) {
    return (flags & 1) ? 1 : (flags & 2) ? 2 : 4;
}

} // namespace

void UnitsFillControl(HWND dialog, int itemId, const UnitCode* list, int flags) {
    HWND item = GetDlgItem(dialog, itemId);
    if (!item || !list) return;
    int form = NameForm(flags);
    UnitControl kind = ControlKind(flags);
    if (kind == UnitControl::Static) {
        SetWindowTextA(item, UnitsGetName(list[0], form));
        return;
    }
    if (kind == UnitControl::None) return;
    bool combo = kind == UnitControl::Combo;
    // Emptied first, so filling the same control again does not add the names twice.
    SendMessageA(item, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    // Entries must stay in list order, because UnitsGetSelected uses the entry's index as the list
    // index; a control that sorts its entries would pair names with the wrong codes.
    for (const UnitCode* code = list; *code != -1; ++code)
        SendMessageA(item, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(UnitsGetName(*code, form)));
}

// Expects the same list that filled the control, since only the position of the selected entry is
// read.
UnitCode UnitsGetSelected(HWND dialog, int itemId, const UnitCode* list, int flags) {
    if (!list) return 0;
    UnitControl kind = ControlKind(flags);
    if (kind != UnitControl::Combo && kind != UnitControl::List) return list[0];
    LRESULT sel =
        SendDlgItemMessageA(dialog, itemId, kind == UnitControl::Combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    // Nothing selected (or an index past the list) gives the list's first code.
    int count = 0;
    while (list[count] != -1)
        ++count;
    if (sel < 0 || sel >= count) return list[0];
    return list[sel];
}

void UnitsSelect(HWND dialog, int itemId, int flags, UnitCode code) {
    UnitControl kind = ControlKind(flags);
    if (kind != UnitControl::Combo && kind != UnitControl::List) return;
    bool combo = kind == UnitControl::Combo;
    // The prefix search starts after entry 0 and wraps round to it.
    LRESULT at = SendDlgItemMessageA(dialog, itemId, combo ? CB_FINDSTRING : LB_FINDSTRING, 0,
                                     reinterpret_cast<LPARAM>(UnitsGetName(code, NameForm(flags))));
    // When no entry matches, the search result is -1, and passing that on clears the selection.
    SendDlgItemMessageA(dialog, itemId, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// The step is in the unit itself, not in internal units. Sizes outside 0 to 2 are held at the
// nearest end, which keeps the table lookups in range.
double UnitsGetStep(UnitCode code, int sizeIndex, int up) {
    static const double kSmallUnits[3] = {0.1, 0.5, 1.0};
    static const double kWhole[3] = {1.0, 2.0, 5.0};
    static const double kInchSteps[3] = {0.01, static_cast<double>(0.05f), 0.1};
    // The smallest step is about one twelfth, the smallest part that this unit displays.
    static const double kCicero[3] = {0.08333, 0.5, 1.0};
    static const double kHundredth[3] = {0.01, 0.1, 1.0};
    static const double kThousandth[3] = {0.001, 0.1, 1.0};
    if (sizeIndex < 0) sizeIndex = 0;
    if (sizeIndex > 2) sizeIndex = 2;
    double step;
    switch (code) {
    case 0:
        step = 1.0;
        break;
    case 1:
        step = kInchSteps[sizeIndex];
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
    case 13:
    case 17:
        step = kSmallUnits[sizeIndex];
        break;
    case 12:
        step = kCicero[sizeIndex];
        break;
    case 18:
        step = kHundredth[sizeIndex];
        break;
    case 19:
    case 20:
        step = kThousandth[sizeIndex];
        break;
    default:
        step = kWhole[sizeIndex];
        break; // 6, 10, 11, 14, 15, 16, 21, 22
    }
    return up ? step : -step;
}

// Steps in the user's unit and converts back, so increments stay round there: 254000 in inches,
// size 2, three steps up with factor 1, goes from 1 to 1.3 and is stored as about 330200.
void UnitsStepValue(UnitCode code, double* internal, int sizeIndex, int count, int up, double resolution,
                    double factor) {
    double v = UnitsFromInternal(code, resolution, *internal);
    v += UnitsGetStep(code, sizeIndex, up) * count * factor;
    *internal = UnitsToInternal(code, resolution, v);
}

int UnitsTakesDecimals(UnitCode code) {
    return Known(code) && kUnits[code].takesDecimals ? 1 : 0;
}
// Compound units are written as whole units and twelfths; the parser then expects the list
// separator, not the decimal one.
int UnitsIsCompound(UnitCode code) {
    return code == 3 || code == 12 ? 1 : 0;
}
int UnitsDefaultDecimals(UnitCode code) {
    return Known(code) ? kUnits[code].decimals : 0;
}
