// Rotated copies: sizes, the uncovered area, full turns and shared palettes.
#include "raster_test.h"

#include <cstring>

namespace {

using RotateTest = RasterTest;

TEST_F(RotateTest, RotatedCopies) {
    ImagePtr image = MakeImage(RIMG_GREY8, 100, 50, 90);
    // With the last argument 1 the result keeps the 100 x 50 frame. The quarter turn makes the
    // picture 50 wide and 100 high, so about 25 columns at either side stay uncovered, the corner
    // pixel among them, while the centre (50, 25) still shows 90.
    ImagePtr kept(RasterRotateImage(nullptr, image.get(), 90, 1));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->width, 100);
    EXPECT_EQ(kept->height, 50);
    EXPECT_EQ(kept->pixels[0], 0); // uncovered: zero bytes
    EXPECT_EQ(kept->pixels[25 * kept->stride + 50], 90);
    const ColorRecord grey = Grey(200);
    ImagePtr filled(RasterRotateImageFill(nullptr, image.get(), 90, 1, &grey));
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->pixels[0], 200);
    // 450 is a full turn plus 90, so the grown result must match the plain quarter turn byte for
    // byte.
    ImagePtr grown(RasterRotateImage(nullptr, image.get(), 450, 0));
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->width, 50);
    EXPECT_EQ(grown->height, 100);
    ImagePtr quarter(RasterRotateImage(nullptr, image.get(), 90, 0));
    EXPECT_EQ(0, std::memcmp(grown->pixels, quarter->pixels, grown->pixelBytes));
    EXPECT_EQ(RasterRotateImage(nullptr, nullptr, 90, 0), nullptr);

    PalettePtr palette = MakePalette({{0, 0, 0}, {255, 255, 255}});
    ImagePtr indexed(RasterImageCreateIndexed(palette.get(), 8, 4, 8, 1, 0, 0));
    RasterImage* turned = RasterRotateImage(nullptr, indexed.get(), 30, 0);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->palette, palette.get());
    // The turned image shares the palette object, so freeing it must leave both entries readable.
    RasterImageFree(turned);
    EXPECT_EQ(RasterPaletteGetCount(palette.get()), 2);
}

} // namespace
