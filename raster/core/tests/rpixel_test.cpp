// Single pixels: reading colours of every image type, and writing one pixel through the region
// test, the colour conversion, the drawing operations and the pixel operations.
#include "raster_test.h"

#include "rasterop.h"
#include "rconvert.h"

namespace {

using PixelTest = RasterTest;

// The record starts zeroed, and the optional flag receives the result of the read, which is false
// for a point outside the image.
ColorRecord Read(const RasterImage* image, int x, int y, bool* inside = nullptr) {
    ColorRecord c{};
    const bool ok = RasterGetPixel(&c, image, x, y);
    if (inside) *inside = ok;
    return c;
}

TEST_F(PixelTest, ReadingByType) {
    ImagePtr rgb = MakeImage(RIMG_RGB24, 3, 2, 0);
    // Pixel (1, 1): one stride down and three bytes in. Going through the stride matters because
    // rows may be longer than their pixels.
    rgb->pixels[rgb->stride + 3] = 10, rgb->pixels[rgb->stride + 4] = 20, rgb->pixels[rgb->stride + 5] = 30;
    ColorRecord c = Read(rgb.get(), 1, 1);
    EXPECT_EQ(c.model, kModelRgb);
    EXPECT_EQ(c.value[0], 10);
    EXPECT_EQ(c.value[2], 30);
    bool inside = true;
    // A read outside still fills the record, with black in the image's own model, so callers must
    // look at the result to tell it from a black pixel.
    c = Read(rgb.get(), 3, 0, &inside); // (width, 0)
    EXPECT_FALSE(inside);
    EXPECT_EQ(c.model, kModelRgb);
    EXPECT_EQ(c.value[0] | c.value[1] | c.value[2], 0);
    Read(rgb.get(), 0, -1, &inside);
    EXPECT_FALSE(inside);

    ImagePtr cmyk = MakeImage(RIMG_CMYK32, 1, 1, 7);
    c = Read(cmyk.get(), 0, 0);
    EXPECT_EQ(c.model, kModelCmyk255);
    EXPECT_EQ(c.value[3], 7);
    ImagePtr grey = MakeImage(RIMG_GREY8, 1, 1, 99);
    c = Read(grey.get(), 0, 0);
    EXPECT_EQ(c.model, kModelRgb);
    EXPECT_EQ(c.value[1], 99);
    ImagePtr bits = MakeImage(RIMG_BITS1, 9, 1, 0);
    // Bits run from the top of each byte, so 0x80 in byte 1 is pixel 8 and pixel 7 stays clear.
    bits->pixels[1] = 0x80;
    EXPECT_EQ(Read(bits.get(), 8, 0).value[0], 255);
    EXPECT_EQ(Read(bits.get(), 7, 0).value[0], 0);
}

TEST_F(PixelTest, FourBitPixelsKeepTheirNeighbour) {
    // Filling with 0x33 gives index 3 to every pixel, so damage to a neighbour would show. Even
    // pixels are the high nibble: writing 5 to pixel 0 turns 0x33 into 0x53.
    ImagePtr image = MakeImage(RIMG_STD16, 4, 1, 0x33);
    ColorRecord index{};
    ClrMake(&index, kModelPaletteIndex, 5);
    EXPECT_EQ(RasterSetPixel(image.get(), 0, 0, &index, 255, 1, 0), 1);
    EXPECT_EQ(image->pixels[0], 0x53);
    uint8_t r, g, b;
    RasterPaletteGetEntry(image->palette, &r, &g, &b, 5);
    const ColorRecord c = Read(image.get(), 0, 0);
    EXPECT_EQ(c.value[2], r);
    EXPECT_EQ(c.value[1], g);
    EXPECT_EQ(Read(image.get(), 1, 0).value[0], Read(image.get(), 2, 0).value[0]); // still index 3
    // A colour is matched to the palette: bright red is entry 9.
    const ColorRecord red = Rgb(255, 0, 0);
    EXPECT_EQ(RasterSetPixel(image.get(), 3, 0, &red, 255, 1, 0), 1);
    // Pixel 3 is the low nibble of byte 1, and pixel 2 beside it keeps its 3.
    EXPECT_EQ(image->pixels[1], 0x39);
}

TEST_F(PixelTest, DrawingOperations) {
    // Grey images combine whole bytes: 0xF3 AND 0x0F is 0x03. In 1-bit images only the top bit,
    // pixel 0, may change. White counts as a set bit, so XOR with white flips the pixel and XOR
    // with black leaves it, while AND with black clears it. The unknown operation 9 writes
    // nothing.
    struct Case {
        int type;
        uint8_t before;
        ColorRecord colour;
        int drawOp;
        uint8_t after;
    } cases[] = {
        {RIMG_GREY8, 0xF3, Grey(15), ROP_AND, 0x03},
        {RIMG_GREY8, 0x30, Grey(15), ROP_OR, 0x3F},
        {RIMG_GREY8, 0xFF, Grey(15), ROP_XOR, 0xF0},
        {RIMG_GREY8, 0x10, Grey(200), ROP_COPY, 200},
        {RIMG_GREY8, 0x10, Grey(200), 9, 0x10},
        {RIMG_BITS1, 0x00, Rgb(255, 255, 255), ROP_XOR, 0x80},
        {RIMG_BITS1, 0x80, Rgb(255, 255, 255), ROP_XOR, 0x00},
        {RIMG_BITS1, 0x80, Rgb(0, 0, 0), ROP_XOR, 0x80},
        {RIMG_BITS1, 0xFF, Rgb(0, 0, 0), ROP_AND, 0x7F},
        {RIMG_BITS1, 0x7F, Rgb(255, 255, 255), ROP_AND, 0x7F},
        {RIMG_BITS1, 0x00, Rgb(255, 255, 255), ROP_OR, 0x80},
        {RIMG_BITS1, 0x00, Rgb(9, 9, 9), ROP_COPY, 0x00},
        {RIMG_BITS1, 0x00, Rgb(250, 250, 250), ROP_COPY, 0x80},
    };
    for (const Case& c : cases) {
        ImagePtr image = MakeImage(c.type, 8, 1, c.before);
        // The call returns 1 in every case, even when the pixel keeps its value, so the result
        // does not tell whether anything changed.
        EXPECT_EQ(RasterSetPixel(image.get(), 0, 0, &c.colour, 255, c.drawOp, MERGE_NORMAL), 1);
        EXPECT_EQ(image->pixels[0], c.after) << c.type << " op " << c.drawOp << " before " << int(c.before);
    }
}

TEST_F(PixelTest, RegionsMasksOpacityAndMergeModes) {
    ImagePtr image = MakeImage(RIMG_RGB24, 4, 2, 100);
    const ColorRecord white = Rgb(255, 255, 255);
    // A point outside the image gives 0, unlike a point that only the region excludes, which gives
    // 1 at the end of this test.
    EXPECT_EQ(RasterSetPixel(image.get(), 4, 0, &white, 255, 1, 0), 0);
    EXPECT_EQ(RasterSetPixel(image.get(), 0, 2, &white, 255, 1, 0), 0);
    // Half opacity: 100 + (255 - 100) x 128 / 255.
    EXPECT_EQ(RasterSetPixel(image.get(), 0, 0, &white, 128, 1, MERGE_NORMAL), 1);
    // Integer division rounds down: 155 x 128 / 255 is 77, so the pixel becomes 177.
    EXPECT_EQ(image->pixels[0], 100 + 155 * 128 / 255);
    // Add merges with the pixel.
    const ColorRecord grey = Rgb(20, 20, 20);
    EXPECT_EQ(RasterSetPixel(image.get(), 1, 0, &grey, 255, 1, MERGE_ADD), 1);
    EXPECT_EQ(image->pixels[3], 120);
    // The mask weighs the colour.
    AlphaMask* mask = AlphaMaskCreate(4, 2);
    // A mask of all zeros gives the colour no weight, so full opacity still leaves 100.
    AlphaMaskFill(mask, 0);
    RasterImageSetMask(image.get(), mask);
    EXPECT_EQ(RasterSetPixel(image.get(), 2, 0, &white, 255, 1, MERGE_NORMAL), 1);
    EXPECT_EQ(image->pixels[6], 100);
    // Outside the region: handled, nothing written.
    RasterImageSetRegion(image.get(), ClipRegionCreate(4, 2)); // an empty region
    // The mask is taken off the image before the test frees it, and the region alone then decides
    // the last write.
    RasterImageSetMask(image.get(), nullptr);
    AlphaMaskFree(mask);
    EXPECT_EQ(RasterSetPixel(image.get(), 3, 1, &white, 255, 1, 0), 1);
    EXPECT_EQ(image->pixels[image->stride + 9], 100);
}

TEST_F(PixelTest, ColourUnderAWorldPoint) {
    ImagePtr image = MakeImage(RIMG_GREY8, 10, 10, 0);
    image->pixels[3 * image->stride + 2] = 77;
    ContextPtr context(DrawContextCreate());
    ColorRecord c{};
    // A model is set beforehand so that the failing call can be seen to reset it to kModelNone.
    c.model = kModelRgb;
    EXPECT_FALSE(RasterGetPixelColor(&c, nullptr, image.get(), 2, 3));
    EXPECT_EQ(c.model, kModelNone);
    EXPECT_FALSE(RasterGetPixelColor(nullptr, context.get(), image.get(), 2, 3));
    // With a fresh context the world point 2, 3 falls on pixel 2, 3. The call also moves the
    // context's current point there.
    EXPECT_TRUE(RasterGetPixelColor(&c, context.get(), image.get(), 2, 3));
    EXPECT_EQ(c.value[0], 77);
    EXPECT_EQ(context->current.x, 2);
    EXPECT_EQ(context->current.y, 3);
}

TEST_F(PixelTest, IndexedPixels) {
    ImagePtr eight = MakeImage(RIMG_STD236, 2, 1, 0);
    const ColorRecord red = Rgb(255, 0, 0);
    EXPECT_EQ(RasterSetPixel(eight.get(), 1, 0, &red, 255, ROP_XOR, 0), 1); // forced to copy
    EXPECT_EQ(eight->pixels[1], StdPaletteIndex(255, 0, 0));
    PalettePtr palette(RasterPaletteCreate(kPaletteBlackWhite, 0));
    // release() gives up the palette's ownership on passing it to the image, so the PalettePtr
    // does not free it as well.
    ImagePtr one(RasterImageCreateIndexed(palette.release(), 8, 1, 1, 1, 0, 0));
    RasterImageFill(one.get(), 0);
    const ColorRecord white = Rgb(255, 255, 255);
    EXPECT_EQ(RasterSetPixel(one.get(), 6, 0, &white, 255, ROP_AND, 0), 1);
    // Pixel 6 is bit 0x80 >> 6 = 0x02. A real AND over the cleared byte would have left 0, so the
    // operation is replaced by a copy here too.
    EXPECT_EQ(one->pixels[0], 0x02);
    EXPECT_EQ(Read(one.get(), 6, 0).value[0], 255);
}

} // namespace
