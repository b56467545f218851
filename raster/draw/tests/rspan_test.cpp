// Span setters: clipping, the members of each image type, drawing operations and regions.
#include "draw_test.h"

#include <random>

namespace {

using SpanTest = RasterTest;

// Both span setters clip a run to the image and give 1 when a pixel is left to paint, 0 when none
// is. The second argument pair is row then column for RasterHSpan, but column then row for
// RasterVSpan.
TEST_F(SpanTest, HorizontalClipping) {
    ImagePtr image = Blank(RIMG_GREY8, 10, 4);
    ContextPtr context = Context();
    const ColorRecord white = Grey(255);
    // x is the unclipped start. A run of 8 from -5 covers -5 to 2, so columns 0 to 2 are marked; a
    // run of 3 from -5 ends at -3 and misses the image.
    struct Case {
        int y, x, count, result;
        const char* row;
    } cases[] = {
        {1, -5, 3, 0, ".........."}, {1, -5, 8, 1, "###......."}, {1, 8, 5, 1, "........##"},
        {1, 10, 1, 0, ".........."}, {-1, 0, 4, 0, ".........."}, {4, 0, 4, 0, ".........."},
    };
    for (const Case& c : cases) {
        RasterImageFill(image.get(), 0);
        EXPECT_EQ(RasterHSpan(context.get(), image.get(), c.y, c.x, c.count, &white), c.result) << c.x;
        // Row 1 is read in every case, so a run on row -1 or 4 must not spill into it.
        EXPECT_EQ(RowMarks(image.get(), 1), c.row) << c.x << "," << c.count;
    }
    EXPECT_EQ(RasterVSpan(context.get(), image.get(), 2, -3, 3, &white), 0);
    // Rows -3 to 1 of column 2: the clipped run paints rows 0 and 1 and must stop before row 2.
    EXPECT_EQ(RasterVSpan(context.get(), image.get(), 2, -3, 5, &white), 1);
    EXPECT_EQ(At(image.get(), 2, 1), 255);
    EXPECT_EQ(At(image.get(), 2, 2), 0);
    EXPECT_EQ(RasterVSpan(context.get(), image.get(), 10, 0, 2, &white), 0);
}

TEST_F(SpanTest, BitRunsAndLogicalOperations) {
    ImagePtr image = Blank(RIMG_BITS1, 32, 1);
    ContextPtr context = Context();
    ColorRecord white{}, black{};
    ClrMake(&white, kModelBlackWhite, 1);
    ClrMake(&black, kModelBlackWhite, 0);
    // The leftmost pixel is the high bit of its byte, so pixels 5 and 6 are 0x04 and 0x02,
    // together 0x06.
    ASSERT_EQ(RasterHSpan(context.get(), image.get(), 0, 5, 2, &white), 1);
    EXPECT_EQ(image->pixels[0], 0x06);
    RasterImageFill(image.get(), 0);
    // Pixels 5 to 16 cross three bytes: the last three bits of the first, the whole second and the
    // top bit of the third, which takes in both partial ends and the full byte between them.
    ASSERT_EQ(RasterHSpan(context.get(), image.get(), 0, 5, 12, &white), 1);
    EXPECT_EQ(image->pixels[0], 0x07);
    EXPECT_EQ(image->pixels[1], 0xFF);
    EXPECT_EQ(image->pixels[2], 0x80);
    EXPECT_EQ(image->pixels[3], 0x00);
    // The same run cleared through the bit row helper, with 0 as the bit to write.
    EXPECT_EQ(BitRowSetRun(image->pixels, 5, 12, 0), 1);
    EXPECT_EQ(image->pixels[1], 0x00);

    // AND clears with a black colour, OR sets and XOR inverts with a white one; the other
    // combinations change nothing; operations past XOR are refused.
    struct Case {
        int op;
        const ColorRecord* colour;
        uint8_t before, after;
    } cases[] = {
        {ROP_AND, &black, 0xFF, 0xC3}, {ROP_AND, &white, 0xFF, 0xFF}, {ROP_OR, &white, 0x00, 0x3C},
        {ROP_OR, &black, 0x00, 0x00},  {ROP_XOR, &white, 0xF0, 0xCC}, {ROP_XOR, &black, 0xF0, 0xF0},
    };
    for (const Case& c : cases) {
        // Pixels 2 to 5 are the bits 0x3C. AND with black leaves 0xFF & 0xC3 = 0xC3, and XOR with
        // white turns 0xF0 into 0xF0 ^ 0x3C = 0xCC. The byte is reloaded for each case because the
        // previous one may have changed it.
        image->pixels[0] = c.before;
        DrawContextSetDrawOp(context.get(), c.op);
        EXPECT_EQ(RasterHSpan(context.get(), image.get(), 0, 2, 4, c.colour), 1);
        EXPECT_EQ(image->pixels[0], c.after) << c.op;
    }
    DrawContextSetDrawOp(context.get(), ROP_AND_NOT);
    EXPECT_EQ(RasterHSpan(context.get(), image.get(), 0, 2, 4, &white), 0);
}

TEST_F(SpanTest, IndexedImages) {
    PalettePtr palette = MakePalette({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    ImagePtr four(RasterImageCreateIndexed(palette.get(), 8, 1, 4, 1, 0, 0));
    ImagePtr eight(RasterImageCreateIndexed(palette.get(), 8, 1, 8, 1, 0, 0));
    PalettePtr two = MakePalette({{0, 0, 0}, {255, 0, 0}});
    ImagePtr one(RasterImageCreateIndexed(two.get(), 8, 1, 1, 1, 0, 0));
    ASSERT_TRUE(four && eight && one);
    ContextPtr context = Context();
    ColorRecord index{};
    const ColorRecord red = Rgb(255, 0, 0);
    // Red is entry 1 in both palettes, so this one index colour serves the 1-bit image as well.
    RasterColorToIndex(&index, palette.get(), &red);
    ASSERT_EQ(index.value[0], 1);

    RasterImageFill(four.get(), 0x33);
    // The left pixel is the high nibble. Pixels 1 to 4 start and end in the middle of a byte, so
    // the 3s of pixels 0 and 5 must survive in 0x31 and 0x13.
    EXPECT_EQ(RasterHSpan(context.get(), four.get(), 0, 1, 4, &index), 1);
    EXPECT_EQ(four->pixels[0], 0x31);
    EXPECT_EQ(four->pixels[1], 0x11);
    EXPECT_EQ(four->pixels[2], 0x13);
    RasterImageFill(eight.get(), 3);
    EXPECT_EQ(RasterHSpan(context.get(), eight.get(), 0, 2, 3, &index), 1);
    // The marks here are pixels that differ from the fill value 3.
    EXPECT_EQ(RowMarks(eight.get(), 0, 3), "..###...");
    EXPECT_EQ(At(eight.get(), 2, 0), 1);
    RasterImageFill(one.get(), 0);
    EXPECT_EQ(RasterHSpan(context.get(), one.get(), 0, 0, 3, &index), 1);
    EXPECT_EQ(one->pixels[0], 0xE0);

    DrawContextSetDrawOp(context.get(), ROP_OR);
    // 3 | 1 is 3, so OR leaves the row unmarked, while a plain copy would have written 1 and
    // marked it.
    RasterImageFill(eight.get(), 3);
    EXPECT_EQ(RasterHSpan(context.get(), eight.get(), 0, 0, 8, &index), 1);
    EXPECT_EQ(RowMarks(eight.get(), 0, 3), "........");
    // The 4-bit image refuses the OR that the 8-bit one has just accepted.
    EXPECT_EQ(RasterHSpan(context.get(), four.get(), 0, 0, 8, &index), 0);
}

TEST_F(SpanTest, RegionsLimitRunsAndColumns) {
    ImagePtr image = Blank(RIMG_RGB24, 24, 3);
    ClipRegion* region = ClipRegionCreate(24, 3);
    ASSERT_TRUE(region);
    // Row 1 inside at 0-3 and 10-19, through a 1-bit picture of the region.
    ImagePtr bits = Blank(RIMG_BITS1, 24, 3);
    for (int x : {0, 1, 2, 3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        bits->pixels[bits->stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    // The first region is freed before its pointer is reused for the one built from the bits.
    ClipRegionFree(region);
    region = ClipRegionFromBits(bits.get());
    ASSERT_TRUE(region);
    RasterImageSetRegion(image.get(), region);
    ContextPtr context = Context();
    const ColorRecord white = Rgb(255, 255, 255);
    // Columns 2 to 14 meet the inside runs at 2-3 and 10-14, so one call paints two separate
    // pieces.
    EXPECT_EQ(RasterHSpan(context.get(), image.get(), 1, 2, 13, &white), 1);
    EXPECT_EQ(RowMarks(image.get(), 1), "..##......#####.........");
    // A run that the region hides completely still gives 1, unlike one that lies outside the
    // image.
    EXPECT_EQ(RasterHSpan(context.get(), image.get(), 0, 0, 24, &white), 1); // no inside runs
    EXPECT_EQ(RowMarks(image.get(), 0), "........................");
    EXPECT_EQ(RasterVSpan(context.get(), image.get(), 5, 0, 3, &white), 1);
    // Column 11 is inside the region on row 1 only, so row 2 stays 0 although the span crosses it.
    EXPECT_EQ(RasterVSpan(context.get(), image.get(), 11, 0, 3, &white), 1);
    EXPECT_EQ(At(image.get(), 5, 1), 0);
    EXPECT_EQ(At(image.get(), 11, 2), 0);
    EXPECT_EQ(At(image.get(), 11, 1), 255);
    // Setting a null region detaches the current one and hands it back to be freed.
    ClipRegionFree(RasterImageSetRegion(image.get(), nullptr));
}

// Runs through the span operations agree with the single-pixel writer under every setting that
// reaches them: opacity, merge mode, drawing operation and the image's mask.
TEST_F(SpanTest, RunsAgreeWithPixelWrites) {
    // The fixed seed lets a failing type and trial be reproduced.
    std::mt19937 random(23);
    for (int type : {RIMG_RGB24, RIMG_CMYK32, RIMG_GREY8, RIMG_BITS1}) {
        for (int trial = 0; trial < 40; ++trial) {
            ImagePtr a = Blank(type, 40, 2), b = Blank(type, 40, 2);
            // Both images start from the same random bytes, so blending and logical operations
            // have varied destinations to work on.
            for (uint32_t i = 0; i < a->pixelBytes; ++i)
                a->pixels[i] = b->pixels[i] = static_cast<uint8_t>(random());
            AlphaMask* ma = nullptr;
            AlphaMask* mb = nullptr;
            if (trial % 3 == 0) {
                // Each image gets its own mask with equal contents, since each mask is freed
                // separately at the end of the trial.
                ma = AlphaMaskCreate(40, 2), mb = AlphaMaskCreate(40, 2);
                for (uint32_t i = 0; i < ma->dataBytes; ++i)
                    ma->data[i] = mb->data[i] = static_cast<uint8_t>(random());
                RasterImageSetMask(a.get(), ma);
                RasterImageSetMask(b.get(), mb);
            }
            ContextPtr context = Context();
            DrawContextSetOpacity(context.get(), trial % 2 ? 255 : static_cast<int>(random() % 256));
            DrawContextSetMergeMode(context.get(), static_cast<int>(random() % 12));
            DrawContextSetDrawOp(context.get(), 1 + static_cast<int>(random() % 4));
            ColorRecord colour{}, prepared{};
            ClrMakeRgb(&colour, static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                       static_cast<int>(random() % 256));
            RasterColorForImage(&prepared, a.get(), &colour);
            // The last pixel is at most 29 + 10 - 1 = 38 in a row of 40, so clipping plays no part
            // here.
            const int x = static_cast<int>(random() % 30), n = 1 + static_cast<int>(random() % 10);
            RasterHSpan(context.get(), a.get(), 1, x, n, &prepared);
            for (int i = 0; i < n; ++i)
                RasterSetPixel(b.get(), x + i, 1, &prepared, static_cast<int>(context->opacity),
                               context->drawOp, context->mergeMode);
            // The whole buffer is compared, so a write outside the run or on row 0 fails too.
            ASSERT_EQ(0, std::memcmp(a->pixels, b->pixels, a->pixelBytes)) << type << " trial " << trial;
            AlphaMaskFree(RasterImageSetMask(a.get(), nullptr));
            AlphaMaskFree(RasterImageSetMask(b.get(), nullptr));
        }
    }
}

} // namespace
