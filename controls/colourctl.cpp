#include "colourctl.h"

#include "clrcms.h"

bool ColorCtrlKindAccepted(int kind) {
    return kind >= 1 && kind <= 15 && kind != 11;
}

bool ColorCtrlInitialColour(int kind, int mixerModel, ColorRecord* colour) {
    int model = 0;
    int value = 0;
    switch (kind) {
    case 1:
        model = kModelRgb;
        break;
    case 2:
        model = kModelCmy;
        break;
    case 3:
        model = kModelHsb;
        break;
    case 5:
        model = kModelCmyk255;
        break;
    case 6:
    case 8:
    case 15:
        model = kModelGrey;
        break;
    case 7:
        model = kModelLab;
        break;
    case 9:
        model = kModelYiq;
        break;
    case 10:
        model = kModelHls;
        break;
    case 12:
        model = mixerModel == kModelCmyk100 || mixerModel == kModelHsb || mixerModel == kModelGrey ||
                        mixerModel == kModelLab
                    ? mixerModel
                    : kModelRgb;
        break;
    case 14:
        model = kModelRegistration;
        value = 100;
        break;
    default:
        return false;
    }
    ClrMake(colour, model, value, value, value, value);
    return true;
}

bool ColorCtrlKindTakesViewsWidth(int kind) {
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 14:
    case 15:
        return true;
    default:
        return false;
    }
}

RECT ColorCtrlCentre(const RECT& created, int width, int height, bool keepTop) {
    const int x = created.left + (created.right - created.left - width) / 2;
    const int y = keepTop ? created.top : created.top + (created.bottom - created.top - height) / 2;
    return {x, y, x + width, y + height};
}

void ColorUiConvert(const PaletteContext* palette, ColorRecord* out, int model, const ColorRecord* in) {
    if (palette && palette->pickerCorrection) {
        CmsSetBankOverride(palette->pickerBank == 0 ? 2 : 1);
        ClrConvertModel(out, model, in);
        CmsResetBankOverride();
        return;
    }
    ClrConvert(nullptr, out, model, in);
}

int ColorCtrlSetColor(ColorCtrlState* state, const ColorRecord* colour, int redraw, int keyFlags, int notify,
                      int quiet) {
    if (state->convertOnSet) {
        ColorRecord converted = state->current;
        ColorUiConvert(state->conversion, &converted, state->current.model, colour);
        state->current = converted;
    } else {
        state->current = *colour;
    }
    // The views draw their marks anew on the next paint.
    if (state->paintedOnce && redraw && !ClrEqual(&state->previous, &state->current))
        InvalidateRect(state->window, nullptr, FALSE);
    state->previous = state->current;
    if (notify == 1 && quiet == 0)
        PostMessageA(GetParent(state->window), kColorCtrlChanged,
                     static_cast<WPARAM>(GetDlgCtrlID(state->window)), static_cast<LPARAM>(keyFlags));
    return 1;
}
