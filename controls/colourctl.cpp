#include "colourctl.h"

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
