// Stencil fills and rectangle fills: opacity from transparency, clipping, run extraction,
// the direct and span paths, outlines and brush fills of rectangles.
#include "draw_test.h"

#include <random>
#include <vector>

namespace {

using FillTest = RasterTest;

// A 1-bit stencil whose rows carry the given bit patterns (bit 7 of byte 0 is column 0).
ImagePtr Stencil(int width, int height, std::initializer_list<uint8_t> rowBytes) {
    // Each row receives the same bytes, written from its left end, so the list must fit within one
    // row's stride. Later cases rely on the bit order: 0xF0 sets columns 0-3 and leaves 4-7 clear.
    ImagePtr s = Blank(RIMG_BITS1, width, height);
    for (int y = 0; y < height; ++y) {
        int i = 0;
        for (uint8_t b : rowBytes)
            s->pixels[y * s->stride + i++] = b;
    }
    return s;
}

// The expected pixels fit two truncating divisions, first by the transparency and then by the
// context's opacity. Transparency 50 gives 255 * 50 / 100 = 127, and a context opacity of 128
// makes that 127 * 128 / 255 = 63. With 99 and 100 the first step gives 2 and the second 2 * 100 /
// 255 = 0, which counts as nothing to paint, hence result 0.
TEST_F(FillTest, StencilOpacityFromTransparency) {
    ImagePtr stencil = Stencil(8, 1, {0xFF});
    const ColorRecord white = Grey(255);
    struct Case {
        int transparency, contextOpacity, result, pixel;
    } cases[] = {
        {0, 255, 1, 255}, {50, 255, 1, 127}, {99, 255, 1, 2}, {100, 255, 0, 0},
        {-1, 255, 0, 0},  {50, 128, 1, 63},  {99, 100, 0, 0},
    };
    for (const Case& c : cases) {
        ImagePtr image = Blank(RIMG_GREY8, 8, 1);
        ContextPtr context = Context();
        DrawContextSetOpacity(context.get(), c.contextOpacity);
        EXPECT_EQ(RasterFillStencil(context.get(), image.get(), 0, 0, 8, 1, stencil.get(), 0, 0, &white,
                                    c.transparency),
                  c.result)
            << c.transparency;
        EXPECT_EQ(At(image.get(), 3, 0), c.pixel) << c.transparency;
        // The fill combines its own opacity with the context's, so the context must come back with
        // the value it had, whether the fill painted or returned 0.
        EXPECT_EQ(DrawContextGetOpacity(context.get()), c.contextOpacity);
    }
    ImagePtr image = Blank(RIMG_GREY8, 8, 1);
    // Without a context the transparency has no effect: 60 would otherwise leave 102, yet the
    // pixel takes the full 255.
    EXPECT_EQ(RasterFillStencil(nullptr, image.get(), 0, 0, 8, 1, stencil.get(), 0, 0, &white, 60), 1);
    EXPECT_EQ(At(image.get(), 0, 0), 255);
    // The stencil has to be a 1-bit image; a grey one is refused with 0 even though its size fits.
    ImagePtr grey = Blank(RIMG_GREY8, 8, 1);
    EXPECT_EQ(RasterFillStencil(nullptr, image.get(), 0, 0, 8, 1, grey.get(), 0, 0, &white, 0), 0);
}

// The stencil has columns 0-3 and 8-15 set. Clipping on either side must move the stencil column
// and the image column together, otherwise the runs land shifted. In the first case stencil column
// 8 lands at 2 + (8 - 4) = 6. In the fourth, columns 0-9 are left after clipping at image column
// 20, so the second run keeps columns 8 and 9 and lands on 18 and 19.
TEST_F(FillTest, StencilClippingAndRuns) {
    const ColorRecord white = Grey(255);
    ContextPtr context = Context();
    ImagePtr stencil = Stencil(16, 2, {0xF0, 0xFF});
    struct Case {
        int x, sx, width;
        const char* row;
    } cases[] = {
        {2, 4, 8, "......####.........."},  // stencil columns 8-11 only
        {2, -3, 8, ".....####..........."}, // three columns dropped left of the stencil
        {-3, 0, 8, "#..................."}, // three stencil columns dropped at the image edge
        {10, 0, 16, "..........####....##"}, {21, 0, 4, "...................."},
    };
    for (const Case& c : cases) {
        ImagePtr image = Blank(RIMG_GREY8, 20, 3);
        // The result is 1 for the last case too, where x = 21 lies beyond the 20 columns: clipping
        // everything away is a success, unlike an opacity of 0.
        EXPECT_EQ(RasterFillStencil(context.get(), image.get(), c.x, 1, c.width, 1, stencil.get(), c.sx, 0,
                                    &white, 0),
                  1);
        EXPECT_EQ(RowMarks(image.get(), 1), c.row) << c.x << "," << c.sx;
        EXPECT_EQ(RowMarks(image.get(), 2), "....................");
    }
    // Rows past the stencil's top are dropped.
    ImagePtr image = Blank(RIMG_GREY8, 20, 4);
    // Four rows are asked for from stencil row 1 on, but the stencil has two, so a single row is
    // left and it lands on image row 0.
    EXPECT_EQ(RasterFillStencil(context.get(), image.get(), 0, 0, 4, 4, stencil.get(), 0, 1, &white, 0), 1);
    EXPECT_EQ(RowMarks(image.get(), 0), "####................");
    EXPECT_EQ(RowMarks(image.get(), 1), "....................");

    // A 4-bit indexed image takes no span operation: unchanged, yet success.
    PalettePtr palette = MakePalette({{0, 0, 0}, {255, 255, 255}});
    ImagePtr four(RasterImageCreateIndexed(palette.get(), 8, 1, 4, 1, 0, 0));
    RasterImageFill(four.get(), 0);
    EXPECT_EQ(RasterFillStencil(context.get(), four.get(), 0, 0, 8, 1, stencil.get(), 0, 0, &white, 0), 1);
    EXPECT_EQ(four->pixels[0], 0);
    // An 8-bit indexed image gets the nearest entry.
    ImagePtr eight(RasterImageCreateIndexed(palette.get(), 8, 1, 8, 1, 0, 0));
    RasterImageFill(eight.get(), 0);
    // This light colour is in neither palette entry; it lies nearer to white than to black, so the
    // painted pixels must hold index 1.
    const ColorRecord light = Rgb(200, 220, 210);
    EXPECT_EQ(RasterFillStencil(context.get(), eight.get(), 0, 0, 8, 1, stencil.get(), 0, 0, &light, 0), 1);
    EXPECT_EQ(RowMarks(eight.get(), 0), "####....");
    EXPECT_EQ(At(eight.get(), 0, 0), 1);
}

// The scan returns the first position from the start on whose bit has the wanted value, or the end
// if there is none, and moves the cursor to the byte of that position. Alternating the wanted
// value therefore walks a row run by run, each call starting where the last one stopped. Here the
// set runs are 18-21, from 0x3C in byte 2, and 24-40, which crosses three bytes.
TEST_F(FillTest, BitRowScan) {
    const uint8_t row[] = {0x00, 0x00, 0x3C, 0xFF, 0xFF, 0x80};
    const uint8_t* cursor = row;
    EXPECT_EQ(BitRowScan(&cursor, 0, 48, 1), 18);
    EXPECT_EQ(cursor, row + 2);
    // The cursor must already point at the byte holding the start position, here byte 2 for
    // position 18, so it is carried over from the call before.
    EXPECT_EQ(BitRowScan(&cursor, 18, 48, 0), 22);
    EXPECT_EQ(BitRowScan(&cursor, 22, 48, 1), 24);
    EXPECT_EQ(BitRowScan(&cursor, 24, 48, 0), 41);
    EXPECT_EQ(cursor, row + 5);
    // No set bit follows position 41, so the end, 48, comes back and marks the row as finished.
    EXPECT_EQ(BitRowScan(&cursor, 41, 48, 1), 48);
    // The scans above left the cursor at byte 5; a scan from position 0 needs it at byte 0 again.
    cursor = row;
    // The end cuts the scan inside byte 1, so the set bit at 18 must not be seen.
    EXPECT_EQ(BitRowScan(&cursor, 0, 10, 1), 10);
    // A negative start or a missing cursor gives the start back unchanged.
    EXPECT_EQ(BitRowScan(&cursor, -1, 10, 1), -1);
    EXPECT_EQ(BitRowScan(nullptr, 3, 10, 1), 3);

    // Long rows, scanned a word at a time, agree with a bit-by-bit walk from every start.
    std::mt19937 random(5);
    // Densities 0 and 100 make the scan run to the end for one of the two wanted values, 1 and 99
    // give long runs with rare breaks, and 50 gives short ones. The generator's seed is fixed, so
    // a failure repeats.
    for (int density : {0, 1, 50, 99, 100}) {
        SCOPED_TRACE(density);
        std::vector<uint8_t> bits(40);
        for (int c = 0; c < 320; ++c)
            if (static_cast<int>(random() % 100) < density) bits[c / 8] |= 0x80 >> (c % 8);
        // 320 is the exact end of the 40 bytes, while 200 leaves further data behind the end that
        // the scan must ignore.
        for (int end : {200, 320})
            for (int wanted : {0, 1})
                for (int start = 0; start < end; start += 7) {
                    int expected = start;
                    while (expected < end && ((bits[expected / 8] >> (7 - expected % 8)) & 1) != wanted)
                        ++expected;
                    const uint8_t* at = bits.data() + start / 8;
                    ASSERT_EQ(BitRowScan(&at, start, end, wanted), expected) << start << " " << end;
                    // When nothing is found before 320 the cursor ends one past the last byte,
                    // which may be compared but not read.
                    EXPECT_EQ(at, bits.data() + expected / 8);
                }
    }
}

// The rectangle starts two columns left of the image, so of its 6 columns 0-3 are painted, on rows
// 1 to 3. The same call is then made on an image with a region, which forces the span path, and
// the two results must match byte for byte.
TEST_F(FillTest, RectangleDirectAndSpanPaths) {
    const ColorRecord colour = Rgb(10, 20, 30);
    ContextPtr context = Context();
    ImagePtr direct = Blank(RIMG_RGB24, 8, 6), spans = Blank(RIMG_RGB24, 8, 6);
    EXPECT_TRUE(RasterFillDirectOk(context.get(), direct.get()));
    ASSERT_EQ(RasterFillRect(context.get(), direct.get(), -2, 1, 6, 3, &colour), 1);
    EXPECT_EQ(RowMarks(direct.get(), 2), "####....");
    // Pixels are stored blue first: byte 2 holds the red 10 and byte 0 the blue 30.
    EXPECT_EQ(At(direct.get(), 0, 1, 2), 10);
    EXPECT_EQ(At(direct.get(), 3, 3, 0), 30);
    EXPECT_EQ(RowMarks(direct.get(), 4), "........");
    // The span path with a region covering everything paints the same pixels.
    ImagePtr all = Blank(RIMG_BITS1, 8, 6, 0xFF);
    ClipRegion* region = ClipRegionFromBits(all.get());
    ASSERT_TRUE(region);
    RasterImageSetRegion(spans.get(), region);
    EXPECT_FALSE(RasterFillDirectOk(context.get(), spans.get()));
    ASSERT_EQ(RasterFillRect(context.get(), spans.get(), -2, 1, 6, 3, &colour), 1);
    EXPECT_EQ(0, std::memcmp(direct->pixels, spans->pixels, direct->pixelBytes));
    // Detaching hands back the region that was set, and the caller has to free it.
    ClipRegionFree(RasterImageSetRegion(spans.get(), nullptr));

    ImagePtr image = Blank(RIMG_GREY8, 8, 6, 100);
    DrawContextSetOpacity(context.get(), 128);
    EXPECT_FALSE(RasterFillDirectOk(context.get(), image.get()));
    // The colour's grey level lies between its components 10 and 30, so at opacity 128 over 100
    // the result is roughly 55 to 65. The bounds show that blending took place without fixing the
    // grey conversion.
    ASSERT_EQ(RasterFillRect(context.get(), image.get(), 0, 0, 2, 2, &colour), 1);
    EXPECT_GT(At(image.get(), 0, 0), 40);
    EXPECT_LT(At(image.get(), 0, 0), 100);
    DrawContextSetOpacity(context.get(), 255);
    // Opacity is back at 255 here, so it is the merge mode alone that rules out the direct path.
    DrawContextSetMergeMode(context.get(), 3);
    EXPECT_FALSE(RasterFillDirectOk(context.get(), image.get()));
    DrawContextSetMergeMode(context.get(), 0);

    // Outside the image: nothing and success; sizes below 1: nothing and failure.
    RasterImageFill(image.get(), 0);
    EXPECT_EQ(RasterFillRect(context.get(), image.get(), 20, 20, 3, 3, &colour), 1);
    EXPECT_EQ(RasterFillRect(context.get(), image.get(), 2, 2, 0, 3, &colour), 0);
    EXPECT_EQ(RasterFillRect(context.get(), image.get(), 2, 2, 3, -1, &colour), 0);
    // Checked after all three calls, so neither the clipped fill nor the refused sizes may have
    // left a pixel.
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(RowMarks(image.get(), y), "........");
    EXPECT_EQ(RasterFillRect(nullptr, image.get(), 0, 0, 2, 2, &colour), 0);
    EXPECT_EQ(RasterFillRect(context.get(), nullptr, 0, 0, 2, 2, &colour), 0);

    // A mirroring scale still gives a proper rectangle.
    DrawContextSetScale(context.get(), 1, -1, 1, 1);
    RasterRect r;
    ASSERT_TRUE(RasterMapFillRect(&r, context.get(), 2, 3, 4, 2));
    // Rows count upwards, so top is the larger value. Both edges belong to the rectangle, which is
    // why a height of 2 shows as a difference of 1.
    EXPECT_LE(r.left, r.right);
    EXPECT_GE(r.top, r.bottom);
    EXPECT_EQ(r.top - r.bottom, 1);
}

// The context's initial brush draws an outline. A 5 x 3 frame has 2 * 5 + 2 * 3 - 4 = 12 pixels,
// and with XOR a corner drawn by two edges would cancel out and lower the count.
TEST_F(FillTest, FrameAndBrushRectangles) {
    ContextPtr context = Context();
    ColorRecord white = Grey(255);
    DrawContextSetForeColor(nullptr, context.get(), &white);
    DrawContextSetDrawOp(context.get(), ROP_XOR); // a pixel painted twice would read 0 again
    ImagePtr image = Blank(RIMG_GREY8, 10, 8);
    const RasterPoint corner{2, 2};
    ASSERT_EQ(RasterFillBrushRect(context.get(), image.get(), &corner, 5, 3), 1);
    int painted = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            painted += At(image.get(), x, y) == 255;
    EXPECT_EQ(painted, 12);
    EXPECT_EQ(RowMarks(image.get(), 3), "..#...#...");
    DrawContextSetDrawOp(context.get(), ROP_COPY);
    RasterImageFill(image.get(), 0);
    // The frame's bottom edge is drawn first. At row -1 it fails at once and the sides never reach
    // row 0; at row 6 the bottom edge is painted and the failure comes later, so a result of 0
    // does not mean an untouched image.
    const RasterPoint low{2, -1}, high{2, 6};
    EXPECT_EQ(RasterFillBrushRect(context.get(), image.get(), &low, 5, 3), 0);
    EXPECT_EQ(RowMarks(image.get(), 0), "..........");
    EXPECT_EQ(RasterFillBrushRect(context.get(), image.get(), &high, 5, 3), 0);
    EXPECT_EQ(RowMarks(image.get(), 6), "..#####...");

    // A graduated brush on a rectangle right of the image fills the last column alone.
    ColorRecord ramp[2] = {Grey(0), Grey(255)};
    // Setting a brush returns the previous one, which then belongs to the caller; freeing it in
    // the same statement avoids a leak.
    RasterBrushFree(
        DrawContextSetBrush(context.get(), RasterBrushCreate(BRUSH_LINEAR, 4, 2, ramp, nullptr, nullptr,
                                                             nullptr, 90, 0, 0, 0, nullptr, nullptr, 0)));
    // Background 7 tells a pixel painted with the ramp's first colour, 0, from one that was not
    // painted.
    RasterImageFill(image.get(), 7);
    const RasterPoint right{20, 0};
    ASSERT_EQ(RasterFillBrushRect(context.get(), image.get(), &right, 4, 8), 1);
    EXPECT_EQ(At(image.get(), 9, 0), 0);
    EXPECT_EQ(At(image.get(), 9, 7), 255);
    EXPECT_EQ(At(image.get(), 8, 7), 7);
    // A solid brush fills with its colour.
    ColorRecord red = Rgb(255, 0, 0);
    RasterBrushFree(
        DrawContextSetBrush(context.get(), RasterBrushCreate(BRUSH_SOLID, 1, 1, &red, nullptr, nullptr,
                                                             nullptr, 0, 0, 0, 0, nullptr, nullptr, 0)));
    ImagePtr rgb = Blank(RIMG_RGB24, 4, 4);
    // The corner at (2, 2) puts the square on columns and rows 2-3, so (1, 1) is the nearest pixel
    // diagonally outside it.
    ASSERT_EQ(RasterFillBrushRect(context.get(), rgb.get(), &corner, 2, 2), 1);
    EXPECT_EQ(At(rgb.get(), 3, 3, 2), 255);
    EXPECT_EQ(At(rgb.get(), 1, 1, 2), 0);
}

} // namespace

TEST_F(FillTest, DirectRunsCoverExactlyTheirPixels) {
    // Every run length across the writer's single pixels, groups and blocks, at 3 and 4 bytes a
    // pixel: the run's pixels take the colour and the bytes on either side keep theirs.
    ColorRecord colour{};
    // The bytes 0x11, 0x22, 0x33 and 0x44 all differ from each other and from the 0xEE background,
    // so a swapped or shifted byte shows up.
    for (int c = 0; c < 4; ++c)
        colour.value[c] = static_cast<uint8_t>(0x11 * (c + 1));
    for (int bytes : {3, 4})
        for (int n = 0; n <= 70; ++n) {
            // One guard pixel stands on either side of the run, which starts at pixel 1. For n = 0
            // the row is nothing but guards and must stay as it is.
            std::vector<uint8_t> row(static_cast<size_t>(n + 2) * bytes, 0xEE);
            RasterFillPixelsDirect(row.data() + bytes, n, bytes, &colour);
            for (int i = 0; i < n + 2; ++i)
                for (int b = 0; b < bytes; ++b) {
                    const bool inside = i >= 1 && i <= n;
                    ASSERT_EQ(row[static_cast<size_t>(i) * bytes + b], inside ? colour.value[b] : 0xEE)
                        << bytes << " bytes, run " << n << ", pixel " << i << ", byte " << b;
                }
        }
}
