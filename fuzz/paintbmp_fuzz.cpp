// The paint-area bitmap reader: any bytes give a reader result, and an image exactly on success,
// 24-bit and of the declared size.
#include "fuzz_support.h"

#include "colourbmp.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    RasterImage* image = nullptr;
    const int result = BmpReadBytes(data, size, &image);
    if ((result == kBmpOk) != (image != nullptr)) std::abort();
    if (result != kBmpOk && result != kBmpNotBitmap && result != kBmpReadError && result != kBmpOutOfMemory)
        std::abort();
    if (image) {
        if (image->type != RIMG_RGB24 || image->width <= 0 || image->height <= 0) std::abort();
        // Every pixel is there to be read.
        unsigned sum = 0;
        for (int y = 0; y < image->height; ++y)
            sum += RasterImagePixelAddress(image, image->width - 1, y)[2];
        (void)sum;
        RasterImageFree(image);
    }
    return 0;
}

void FuzzSeeds() {
    // A 2 x 2 4-bit core-header bitmap with a two-entry table, and a 1 x 1 24-bit one.
    fuzz::Seed("core4", std::vector<uint8_t>{'B', 'M', 40,  0,   0,    0, 0, 0, 0,    0, 32, 0, 0, 0,
                                             12,  0,   0,   0,   2,    0, 2, 0, 1,    0, 4,  0, 0, 0,
                                             0,   255, 255, 255, 0x10, 0, 0, 0, 0x01, 0, 0,  0});
    fuzz::Seed("rgb1",
               std::vector<uint8_t>{'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                    0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,  0, 0, 0, 0, 0,
                                    0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 1,  2, 3, 0});
}
