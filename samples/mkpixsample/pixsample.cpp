#include "pixsample.h"

#include "ripfile.h"

#include <algorithm>

namespace {

struct Rgb {
    int red, green, blue;
};

Rgb Mix(Rgb a, Rgb b, int t, int range) {
    return {a.red + (b.red - a.red) * t / range, a.green + (b.green - a.green) * t / range,
            a.blue + (b.blue - a.blue) * t / range};
}

// The colour at (x, y), y counted from the top; integer arithmetic only.
Rgb Landscape(int x, int y) {
    const int horizon = 96;
    const int hill = 70 + (x - 150) * (x - 150) / 400;    // far hill
    const int nearHill = 112 + (x - 40) * (x - 40) / 300; // near hill
    const int dx = x - 176, dy = y - 40, sun = dx * dx + dy * dy;
    if (y < horizon) {
        if (sun < 18 * 18) return {255, 214, 80};
        if (y > hill) return Mix({70, 120, 60}, {40, 90, 40}, y - hill, horizon - hill + 1);
        const Rgb sky = Mix({40, 90, 200}, {250, 170, 120}, y, horizon);
        return sun < 30 * 30 ? Mix({255, 230, 150}, sky, sun - 18 * 18, 30 * 30 - 18 * 18) : sky;
    }
    if (y > nearHill) return Mix({90, 150, 50}, {60, 110, 30}, y - nearHill, kPixSampleHeight - nearHill + 1);
    // The lake mirrors the sky, darker, with ripples every few rows.
    const Rgb water = Mix({30, 70, 150}, {20, 40, 90}, y - horizon, kPixSampleHeight - horizon);
    return (y + x / 12) % 7 == 0 ? Mix(water, {200, 200, 220}, 1, 3) : water;
}

} // namespace

RasterImage* MakePixSample() {
    RasterImage* image = RasterImageCreate(RIMG_RGB24, kPixSampleWidth, kPixSampleHeight,
                                           kPixSampleResolution, kPixSampleResolution);
    if (!image) return nullptr;
    RasterImageFill(image, 0);
    for (int y = 0; y < kPixSampleHeight; ++y)
        for (int x = 0; x < kPixSampleWidth; ++x) {
            const Rgb c = Landscape(x, y);
            // Rows from the bottom; blue, green, red.
            uint8_t* p = RasterImagePixelAddress(image, x, kPixSampleHeight - 1 - y);
            p[0] = static_cast<uint8_t>(std::clamp(c.blue, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(c.green, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(c.red, 0, 255));
        }
    return image;
}

bool WritePixSampleFile(const char* path) {
    RasterImage* image = MakePixSample();
    const bool written = image && RipWriteImageFile(path, image);
    RipImageFree(image);
    return written;
}
