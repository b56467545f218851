// The rules of the information and Resample dialogs kept apart from their windows, so that they
// are tested without a display.
#include "ripdlgs.h"

namespace {

constexpr int kFixedResolutions[] = {300, 200, 150, 100, 75};

} // namespace

unsigned ImageTypeStringId(int typeCode, const RasterImage* image) {
    switch (typeCode) {
    case RIMG_RGB24:
        return kStrRgbImage;
    case RIMG_CMYK32:
        return kStrCmykImage;
    case RIMG_GREY8:
        return kStrGrayscaleImage;
    case RIMG_BITS1:
        return kStrBlackWhiteImage;
    case RIMG_STD236:
    case RIMG_STD16:
    case RIMG_INDEXED:
        // Without an image the depth counts as 0 and the kind is unknown.
        switch (image ? image->bitsPerPixel : 0) {
        case 1:
            return kStrBlackWhiteImage;
        case 4:
            return kStr16ColorImage;
        case 8:
            return kStr256ColorImage;
        default:
            return kStrUnknownType;
        }
    default:
        return kStrUnknownType;
    }
}

int ResolutionListIndex(double resolution, int screenDpi) {
    const int dpi = static_cast<int>(resolution + 0.5);
    // The screen is tested first: on a screen of 100 DPI, 99.6 rounds to 100 and selects entry 5,
    // not entry 3.
    if (dpi == screenDpi) return 5;
    // Entry 0 needs no test, since 300 and any unlisted value both end there.
    for (int i = 4; i >= 1; --i)
        if (dpi == kFixedResolutions[i]) return i;
    return 0;
}

double ResolutionOfListIndex(int index, int screenDpi) {
    return index >= 0 && index < 5 ? kFixedResolutions[index] : screenDpi;
}

double PercentageMaximum(double openingSize) {
    // A size of zero or less cannot be divided by sensibly, so it gets the whole range.
    if (openingSize <= 0) return 1000000;
    // The cast cuts the fraction: 300 gives 3333.33, so 3333 percent, or 9999 pixels.
    return static_cast<double>(static_cast<long long>(1000000 / openingSize));
}
