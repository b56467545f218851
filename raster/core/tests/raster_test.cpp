#include "raster_test.h"

#include "config.h"
#include "loadstr.h"

#include "win32/win32.h"

#include <array>

void RasterTest::SetUp() {
    if (!LibResourceModule) {
        LibResourceModule = LoadLibraryA("CLRSTRINGS.DLL");
        ASSERT_NE(LibResourceModule, nullptr);
    }
    standin::ResetFailures();
    ConfigReset();
}

void RasterTest::TearDown() {
    standin::ResetFailures();
}

ImagePtr MakeImage(int type, int width, int height, uint8_t pattern) {
    ImagePtr image(RasterImageCreate(type, width, height, 0, 0));
    if (image) RasterImageFill(image.get(), pattern);
    return image;
}

PalettePtr MakePalette(const std::vector<std::array<uint8_t, 3>>& colours) {
    PalettePtr palette(RasterPaletteCreate(kPaletteCustomColors, static_cast<int>(colours.size())));
    for (size_t i = 0; palette && i < colours.size(); ++i)
        RasterPaletteSetEntry(palette.get(), static_cast<int>(i), colours[i][0], colours[i][1],
                              colours[i][2]);
    return palette;
}

ColorRecord Rgb(int red, int green, int blue) {
    ColorRecord c{};
    ClrMakeRgb(&c, red, green, blue);
    return c;
}

ColorRecord Grey(int level) {
    ColorRecord c{};
    ClrMake(&c, kModelGrey, level);
    return c;
}

ColorRecord Cmyk(int c, int m, int y, int k) {
    ColorRecord r{};
    ClrMake(&r, kModelCmyk255, c, m, y, k);
    return r;
}
