// The screen record, the display mapping and band plan, bitmap headers, colour tables and the
// unpacking of 4-bit pixels.
#include "display_test.h"

#include "win32/win32.h"

#include <cstring>

namespace {

// One mapping as plain numbers. The scale terms are ratios: 300 to 200 makes three window pixels
// of two image pixels. A negative deviceY turns the y axis over, as window y grows downwards and
// image y upwards. The image point offset lands on the window pixel origin.
struct MappingSetup {
    int worldX, worldY, deviceX, deviceY; // context scale terms
    RasterPoint origin, offset;
    RasterRect source;
};

// Scale, origin and offset have to be in the context before DisplayMappingInit, which reads them
// from there. The context is local to this helper and the tests use the mapping after it returns,
// so a mapping must hold its own numbers and not lean on the context.
DisplayMapping Mapping(const MappingSetup& setup) {
    ContextPtr context(DrawContextCreate());
    DrawContextSetScale(context.get(), setup.worldX, setup.worldY, setup.deviceX, setup.deviceY);
    DrawContextSetOrigin(nullptr, context.get(), &setup.origin);
    DrawContextSetOffset(nullptr, context.get(), &setup.offset);
    DisplayMapping mapping;
    DisplayMappingInit(context.get(), &mapping, &setup.source);
    return mapping;
}

// Rectangles include their edges, and top is the larger y even in window coordinates: R(0, 199,
// 199, 0) is 200 x 200. One with right < left or top < bottom is empty.
RasterRect R(int left, int top, int right, int bottom) {
    return RasterRect{left, top, right, bottom};
}

// A mismatch is reported without ending the test, so the remaining rectangles of a plan are still
// compared.
void ExpectRect(const RasterRect& got, const RasterRect& want, const char* what) {
    EXPECT_TRUE(RasterRectEqual(&got, &want))
        << what << ": {" << got.left << ", " << got.top << ", " << got.right << ", " << got.bottom
        << "}, want {" << want.left << ", " << want.top << ", " << want.right << ", " << want.bottom << "}";
}

} // namespace

// UseScreen gets no mode here, so the dither state seen is the one ScreenInfoCreate picks for the
// depth.
TEST_F(DisplayTest, ScreenRecordPerDisplayProfile) {
    struct Case {
        int bits;
        uint32_t colours;
        int standardKind, mode;
    };
    // Up to 8 bits the default is mode 3, above that mode 1. Only the 4-bit screen has the
    // 16-colour standard palette. The colour count is 2 to the power of the depth, except that 32
    // bits count as 24: 16777216.
    const Case cases[] = {
        {1, 2, kPaletteStd236, 3},         {4, 16, kPaletteStd16, 3},      {8, 256, kPaletteStd236, 3},
        {15, 32768, kPaletteStd236, 1},    {16, 65536, kPaletteStd236, 1}, {24, 16777216, kPaletteStd236, 1},
        {32, 16777216, kPaletteStd236, 1},
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // UseScreen frees the record of the previous pass, so a pointer from an earlier call must
        // not be used after this.
        ScreenInfo* screen = UseScreen(c.bits);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->width, 160u);
        EXPECT_EQ(screen->height, 120u);
        EXPECT_EQ(screen->dpiX, 96u);
        EXPECT_EQ(screen->depth, c.bits);
        EXPECT_EQ(screen->colourCount, c.colours);
        EXPECT_EQ(RasterPaletteGetKind(screen->standardPalette), c.standardKind);
        EXPECT_EQ(ScreenInfoGetDither(screen), c.mode);
        EXPECT_EQ(screen->gdiPalette, nullptr);
        EXPECT_EQ(screen->correction, nullptr);
        EXPECT_EQ(screen->cpuStretch, 1);
        EXPECT_EQ(screen->cpuShrink, 1);
        // The background is stored blue first, the reverse of the red, green, blue order of a
        // COLORREF.
        EXPECT_EQ(screen->background[2], GetRValue(face));
        EXPECT_EQ(screen->background[1], GetGValue(face));
        EXPECT_EQ(screen->background[0], GetBValue(face));
    }
}

// Setting the mode the screen already has keeps the state, while another mode replaces it. Failing
// the next allocation tells the two apart: only a call that builds something can then return 0.
TEST_F(DisplayTest, DitherStatesBySetting) {
    ScreenInfo* screen = UseScreen(16);
    ASSERT_NE(screen, nullptr);
    // Deep screens make mode 6 as mode 1; asking for 6 again makes a new state (it fails here).
    EXPECT_EQ(ScreenInfoSetDither(screen, 6), 1);
    EXPECT_EQ(ScreenInfoGetDither(screen), 1);
    standin::FailAllocation(1);
    // The record holds mode 1 after the first request, so a second 6 does not match it and needs
    // an allocation, which is made to fail.
    EXPECT_EQ(ScreenInfoSetDither(screen, 6), 0);
    standin::ResetFailures();
    // The old state is not kept when its replacement can't be made: the screen is left without
    // one, which reads as mode 0. A later request can still succeed, as the next call does.
    EXPECT_EQ(ScreenInfoGetDither(screen), 0);
    EXPECT_EQ(ScreenInfoSetDither(screen, 2), 1);
    standin::FailAllocation(1);
    EXPECT_EQ(ScreenInfoSetDither(screen, 2), 1); // already in that mode: nothing is made
    // The call above allocated nothing, so the failure is still armed and would hit the next
    // allocation if it were not cleared.
    standin::ResetFailures();
    // An unknown mode is refused with 0.
    EXPECT_EQ(ScreenInfoSetDither(screen, 9), 0);

    screen = UseScreen(8);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(ScreenInfoSetDither(screen, 6), 1);
    // With 256 colours mode 6 stays itself; the header test below depends on this for its
    // 16-colour table.
    EXPECT_EQ(ScreenInfoGetDither(screen), 6);

    ColorRecord grey = Grey(64);
    ScreenInfoSetBackground(screen, &grey);
    EXPECT_EQ(screen->background[0], 64);
    EXPECT_EQ(screen->background[1], 64);
    EXPECT_EQ(screen->background[2], 64);
    EXPECT_EQ(ScreenInfoSetCpuStretch(screen, 0), screen);
    EXPECT_EQ(ScreenInfoSetCpuShrink(screen, 0), screen);
    EXPECT_EQ(screen->cpuStretch, 0);
    EXPECT_EQ(screen->cpuShrink, 0);

    // A null record is refused everywhere.
    EXPECT_EQ(ScreenInfoSetDither(nullptr, 3), 0);
    EXPECT_EQ(ScreenInfoGetDither(nullptr), 0);
    EXPECT_EQ(ScreenInfoSetCpuStretch(nullptr, 1), nullptr);
    ScreenInfoSetBackground(nullptr, &grey);
    // The fixture depends on this: UseScreen and TearDown hand screen_ to ScreenInfoFree while it
    // may still be null.
    EXPECT_EQ(ScreenInfoFree(nullptr), 0);
}

TEST_F(DisplayTest, ScreenCreationFailsWithoutMemory) {
    standin::SetDisplayProfile(standin::DisplayProfile{});
    // Each allocation of the creation failed in turn: null, or a whole record.
    for (unsigned nth = 1; nth < 8; ++nth) {
        // If creation makes fewer than nth allocations, the failure is never reached and a record
        // comes back.
        standin::FailAllocation(nth);
        ScreenInfo* screen = ScreenInfoCreate();
        // Cleared at once, so that an unused failure does not strike an allocation outside the
        // creation.
        standin::ResetFailures();
        if (screen) {
            // A record without a dither state would be a half-built one; creation has to give null
            // instead.
            EXPECT_NE(screen->dither, nullptr);
        }
        // This record was made without UseScreen, so TearDown does not know it and the test has to
        // free it, null or not.
        ScreenInfoFree(screen);
    }
}

// A block is the smallest-ratio step repeated until it is large enough to work with, yet still a
// whole number of pixels on both sides, so neighbouring blocks meet without rounding.
TEST_F(DisplayTest, MappingBlocks) {
    struct Case {
        int worldX, worldY, deviceX, deviceY;
        int deviceBlockW, deviceBlockH, imageBlockW, imageBlockH, identity;
        int reduced[4];
    };
    // The scale is reduced first, then multiplied. The sizes fit the largest factor that keeps the
    // longer side within 80: 3:2 takes 26, giving 78 and 52, as 27 would give 81. At 100:1 a
    // single step is already longer, so the factor is 1. Unequal axes get their own factors: 7 x
    // 11 = 77 and 5 x 16 = 80.
    const Case cases[] = {
        {300, 300, 200, -200, 78, 78, 52, 52, 0, {3, 3, 2, -2}},     // 3:2
        {6400, 6400, 64, -64, 100, 100, 1, 1, 0, {100, 100, 1, -1}}, // x 100
        {64, 25, 64, -25, 1, 1, 1, 1, 1, {1, 1, 1, -1}},             // 1:1, flipped
        {100, 50, 200, -100, 40, 40, 80, 80, 0, {1, 1, 2, -2}},      // 1:2
        {7, 5, 3, -2, 77, 80, 33, 32, 0, {7, 5, 3, -2}},             // unequal axes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.worldX << "/" << c.deviceX);
        ContextPtr context(DrawContextCreate());
        DrawContextSetScale(context.get(), c.worldX, c.worldY, c.deviceX, c.deviceY);
        DisplayMapping m{};
        // Only the scale is needed for the blocks; origin, offset and source are not set here.
        DisplayMappingBlocks(&m, context.get());
        EXPECT_EQ(m.deviceBlockWidth, c.deviceBlockW);
        EXPECT_EQ(m.deviceBlockHeight, c.deviceBlockH);
        EXPECT_EQ(m.imageBlockWidth, c.imageBlockW);
        EXPECT_EQ(m.imageBlockHeight, c.imageBlockH);
        // Identity looks at the size of the ratio alone: a flipped y axis still counts as 1:1, and
        // the block is then one pixel.
        EXPECT_EQ(m.identity, c.identity);
        EXPECT_EQ(m.worldX, c.reduced[0]);
        EXPECT_EQ(m.worldY, c.reduced[1]);
        EXPECT_EQ(m.deviceX, c.reduced[2]);
        EXPECT_EQ(m.deviceY, c.reduced[3]);
    }
}

TEST_F(DisplayTest, PointsSizesAndSnapping) {
    // A 200 x 200 image drawn 3:2 into a window whose top-left pixel is (10, 20).
    const DisplayMapping m = Mapping({300, 300, 200, -200, {10, 20}, {0, 199}, R(0, 199, 199, 0)});
    int x, y;
    // 30 window pixels are 20 image pixels, so x = 0 + 20 and, with y turned over, y = 199 - 20 =
    // 179. The next call takes the same point back.
    DisplayMapDeviceToImage(&x, &y, &m, 10 + 30, 20 + 30);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 179);
    DisplayMapImageToDevice(&x, &y, &m, 20, 179);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
    // Sizes ignore origin and flip: 156 x 2 / 3 = 104, and the height stays positive although
    // deviceY is negative.
    DisplayMapSizeToImage(&x, &y, &m, 156, 78);
    EXPECT_EQ(x, 104);
    EXPECT_EQ(y, 52);
    // The 200 image pixels cover 300 window pixels from the origin: 10 to 309 across and 20 to 319
    // down.
    ExpectRect(m.deviceSource, R(10, 319, 309, 20), "device rectangle of the source");

    // Snapping counts blocks from the origin, flooring on its negative side.
    int sx = 50, sy = 5, sw = 10, sh = 10;
    // Snapping grows a rectangle outwards to block edges. Across, 50 to 60 lies in the block 10 to
    // 88. Down, 5 to 15 lies above the origin 20, in block -1, which starts at 20 - 78 = -58;
    // rounding towards zero would pick the wrong block.
    DisplayMappingSnap(&m, &sx, &sy, &sw, &sh);
    EXPECT_EQ(sx, 10);
    EXPECT_EQ(sw, 78);
    EXPECT_EQ(sy, -58);
    EXPECT_EQ(sh, 78);
    sx = 87, sy = 20, sw = 2, sh = 157;
    // One pixel over an edge costs a whole block. The right end 89 is 79 from the origin, so two
    // blocks are needed, and a height of 157 is one more than two blocks, so it becomes three:
    // 234.
    DisplayMappingSnap(&m, &sx, &sy, &sw, &sh);
    EXPECT_EQ(sx, 10);
    EXPECT_EQ(sw, 156);
    EXPECT_EQ(sy, 20);
    EXPECT_EQ(sh, 234);

    // 1:1 leaves rectangles as they are.
    const DisplayMapping one = Mapping({64, 64, 64, -64, {5, 5}, {0, 63}, R(0, 63, 63, 0)});
    sx = 7, sy = -3, sw = 11, sh = 13;
    DisplayMappingSnap(&one, &sx, &sy, &sw, &sh);
    EXPECT_EQ(sx, 7);
    EXPECT_EQ(sy, -3);
    EXPECT_EQ(sw, 11);
    EXPECT_EQ(sh, 13);

    RasterRect clipped;
    const RasterRect a = R(0, 10, 10, 0), b = R(20, 30, 30, 20);
    // The clip takes the inner edge on each side, so rectangles that do not meet give crossed
    // edges, here left 20 and right 10. Callers have to test for that themselves.
    DisplayRectClip(&clipped, &a, &b);
    ExpectRect(clipped, R(20, 10, 10, 20), "clip without an emptiness test");
}

// Whole blocks are those strictly between the block holding the first edge and the block holding
// the last one. The source covers window pixels 0 to 299, blocks 0 to 3, so blocks 1 and 2 remain:
// 78 to 233.
TEST_F(DisplayTest, WholeBlockAreaLeavesEdgeBlocksToTheStrips) {
    const DisplayMapping m = Mapping({300, 300, 200, -200, {0, 0}, {0, 199}, R(0, 199, 199, 0)});
    // Edges exactly on block boundaries still leave their blocks to the strips.
    ExpectRect(m.wholeDevice, R(78, 233, 233, 78), "whole-block device area");
    // Two blocks of 52 image pixels each way. Across they run from 52 to 155; down, y is counted
    // from 199, so they run from 199 - 52 = 147 to 44.
    ExpectRect(m.wholeImage, R(52, 147, 155, 44), "whole-block image area");
    RasterRect area;
    const RasterRect aligned = R(78, 311, 311, 78);
    // This rectangle fills blocks 1 to 3 exactly, and only block 2, 156 to 233, is left.
    DisplayWholeBlockArea(&area, &m, &aligned);
    ExpectRect(area, R(156, 233, 233, 156), "aligned rectangle");
    // Less than three blocks across: nothing whole.
    const RasterRect narrow = R(80, 100, 200, 90);
    DisplayWholeBlockArea(&area, &m, &narrow);
    // Columns 80 to 200 touch blocks 1 and 2, with none between. The result is a rectangle with
    // crossed edges, and that is how a caller recognises that there are no whole blocks.
    EXPECT_LT(area.right, area.left);
    EXPECT_LT(area.top, area.bottom);
}

// A plan splits the drawn area into equal bands, counted in columns and rows, and up to four edge
// strips for what the bands leave over. Device and image rectangles are kept in step, so one can
// be converted and shown as the other.
TEST_F(DisplayTest, BandPlans) {
    ScreenInfo* screen = UseScreen(24);
    ASSERT_NE(screen, nullptr);
    ImagePtr image = MakeImage(RIMG_RGB24, 200, 200);
    BandPlan plan;

    // 1:1, 100 x 25: two whole rows of 10 and a bottom strip of 5.
    const DisplayMapping one = Mapping({100, 25, 100, -25, {10, 20}, {0, 24}, R(0, 24, 99, 0)});
    ASSERT_EQ(DisplayBandPlanMake(&plan, screen, &one, 10, 20, 100, 25, image.get(), nullptr), 1);
    EXPECT_EQ(plan.deviceBandWidth, 100);
    EXPECT_EQ(plan.deviceBandHeight, 10);
    EXPECT_EQ(plan.imageBandWidth, 100);
    EXPECT_EQ(plan.imageBandHeight, 10);
    EXPECT_EQ(plan.columns, 1);
    EXPECT_EQ(plan.rows, 2);
    // One band spans the full width at 1:1, so nothing is left at the sides.
    EXPECT_EQ(plan.hasStrip[kStripLeft] + plan.hasStrip[kStripRight] + plan.hasStrip[kStripTop], 0);
    ASSERT_EQ(plan.hasStrip[kStripBottom], 1);
    // Two rows of 10 from window y 20 end at 39, leaving 40 to 44. These are the lowest image
    // rows, 0 to 4, as image y grows upwards.
    ExpectRect(plan.deviceStrips[kStripBottom], R(10, 44, 109, 40), "bottom strip");
    ExpectRect(plan.imageStrips[kStripBottom], R(0, 4, 99, 0), "bottom strip in the image");
    EXPECT_EQ(plan.wholeImage.top - plan.imageBandHeight + 1, 24 - 9); // the first whole row's y
    EXPECT_EQ(plan.origin.x, 10);
    EXPECT_EQ(plan.origin.y, 20);

    // Eight rows: one whole row, no strip.
    const DisplayMapping eight = Mapping({30, 8, 30, -8, {0, 0}, {0, 7}, R(0, 7, 29, 0)});
    ASSERT_EQ(DisplayBandPlanMake(&plan, screen, &eight, 0, 0, 30, 8, image.get(), nullptr), 1);
    EXPECT_EQ(plan.rows, 1);
    // The band shrinks to the area when that is lower than the usual 10 rows.
    EXPECT_EQ(plan.deviceBandHeight, 8);
    EXPECT_EQ(plan.hasStrip[0] + plan.hasStrip[1] + plan.hasStrip[2] + plan.hasStrip[3], 0);

    // 3:2: blocks of 78 / 52, two whole blocks each way and four strips.
    const DisplayMapping scaled = Mapping({300, 300, 200, -200, {0, 0}, {0, 199}, R(0, 199, 199, 0)});
    ASSERT_EQ(DisplayBandPlanMake(&plan, screen, &scaled, 0, 0, 300, 300, image.get(), nullptr), 1);
    EXPECT_EQ(plan.columns, 2);
    EXPECT_EQ(plan.rows, 2);
    ExpectRect(plan.drawnDevice, R(0, 299, 299, 0), "drawn device rectangle");
    ExpectRect(plan.drawnImage, R(0, 199, 199, 0), "drawn image rectangle");
    // In index order left, right, upper, lower. The side strips have the full height and the other
    // two the full width, so they overlap in the corners. The last block is cut off at the image
    // edge: 234 to 299 is 66 window pixels, or 44 image pixels.
    const RasterRect devices[4] = {R(0, 299, 77, 0), R(234, 299, 299, 0), R(0, 77, 299, 0),
                                   R(0, 299, 299, 234)};
    const RasterRect images[4] = {R(0, 199, 51, 0), R(156, 199, 199, 0), R(0, 199, 199, 148),
                                  R(0, 43, 199, 0)};
    for (int s = 0; s < kStripCount; ++s) {
        EXPECT_EQ(plan.hasStrip[s], 1) << s;
        ExpectRect(plan.deviceStrips[s], devices[s], "device strip");
        ExpectRect(plan.imageStrips[s], images[s], "image strip");
    }

    // A tile of the image handed in with an offset: image rectangles are the tile's own.
    const RasterPoint offset{100, 100};
    ASSERT_EQ(DisplayBandPlanMake(&plan, screen, &one, 10, 20, 100, 25, image.get(), &offset), 1);
    // The offset is subtracted from the image coordinates: 0 to 99 becomes -100 to -1, and 0 to 24
    // becomes -100 to -76.
    ExpectRect(plan.drawnImage, R(-100, -76, -1, -100), "offset image rectangle");

    // Nothing of the image in the rectangle: no plan, but the origin is set.
    ASSERT_EQ(DisplayBandPlanMake(&plan, screen, &one, 500, 500, 10, 10, image.get(), nullptr), 0);
    EXPECT_EQ(plan.origin.x, 10);
}

TEST_F(DisplayTest, RowBytesAndNibbles) {
    // Non-zero results are multiples of four, the row alignment of Windows bitmaps. Each case is
    // the first argument, the second and the bytes expected; with 9 first, going from 8 to 9 steps
    // over a boundary, from 4 to 8 bytes. The last pair gives 0.
    const int cases[][3] = {{1, 5, 16}, {3, 5, 20}, {5, 5, 8}, {8, 4, 4},
                            {10, 1, 4}, {9, 9, 8},  {9, 8, 4}, {6, 9, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DisplayRowBytes(c[0], c[1]), c[2]) << c[0] << " " << c[1];

    PalettePtr palette(RasterPaletteCreate(kPaletteStd16, 0));
    ImagePtr nibbles(RasterImageCreateIndexed(palette.get(), 8, 2, 4, 1, 0, 0));
    ImagePtr bytes(RasterImageCreateIndexed(palette.get(), 8, 2, 8, 1, 0, 0));
    // A fill that no 4-bit value can equal shows any pixel written outside the target rectangle.
    RasterImageFill(bytes.get(), 0xEE);
    // The left pixel is in the high half of a byte, so row 0 reads 1, 2, 3 and on to 8.
    const uint8_t rows[2][4] = {{0x12, 0x34, 0x56, 0x78}, {0x9A, 0xBC, 0xDE, 0xF0}};
    for (int y = 0; y < 2; ++y)
        std::memcpy(nibbles->pixels + y * nibbles->stride, rows[y], 4);
    // An odd start begins in the low half of a byte. Source pixels 1 to 3 go to 2 to 4, so row 0
    // yields 2, 3, 4 and row 1 yields 10, 11, 12.
    const RasterRect from = R(1, 1, 3, 0), to = R(2, 1, 4, 0);
    RasterUnpackNibbles(bytes.get(), &to, nibbles.get(), &from);
    const uint8_t want[2][8] = {{0xEE, 0xEE, 2, 3, 4, 0xEE, 0xEE, 0xEE},
                                {0xEE, 0xEE, 10, 11, 12, 0xEE, 0xEE, 0xEE}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bytes->pixels[y * bytes->stride + x], want[y][x]) << x << "," << y;
    // An even start begins in the high half: pixels 2 to 5 of row 0 are 3, 4, 5, 6.
    const RasterRect even = R(2, 0, 5, 0), start = R(0, 0, 3, 0);
    RasterUnpackNibbles(bytes.get(), &start, nibbles.get(), &even);
    EXPECT_EQ(bytes->pixels[0], 3);
    EXPECT_EQ(bytes->pixels[3], 6);
}

TEST_F(DisplayTest, SixteenColourTable) {
    RGBQUAD table[16];
    // Filled beforehand so that a field left unwritten, the reserved byte above all, shows up.
    std::memset(table, 0x55, sizeof table);
    DisplayStd16ColorTable(table);
    // Listed red, green, blue, while RGBQUAD stores blue first. Index 7 is the darker grey and 8
    // the lighter one; indices written by a converter depend on this order.
    const uint8_t want[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                 {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                 {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                 {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(table[i].rgbRed, want[i][0]) << i;
        EXPECT_EQ(table[i].rgbGreen, want[i][1]) << i;
        EXPECT_EQ(table[i].rgbBlue, want[i][2]) << i;
        EXPECT_EQ(table[i].rgbReserved, 0) << i;
    }
}

TEST_F(DisplayTest, BitmapHeadersAndColourTables) {
    PalettePtr custom = MakePalette({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}});
    PalettePtr redBlue = MakePalette({{255, 0, 0}, {0, 0, 255}});
    ImagePtr rgb = MakeImage(RIMG_RGB24, 5, 3);
    ImagePtr indexed(RasterImageCreateIndexed(custom.get(), 5, 3, 8, 1, 0, 0));
    ImagePtr bits(RasterImageCreateIndexed(redBlue.get(), 5, 3, 1, 1, 0, 0));
    ImagePtr grey = MakeImage(RIMG_GREY8, 5, 3);
    ImagePtr cmyk = MakeImage(RIMG_CMYK32, 5, 3);

    // The caller owns the header block and gives it back with RasterFree. The destructor does so
    // even when an ASSERT leaves the test early.
    struct Header {
        BITMAPINFO* info;
        ~Header() { RasterFree(info); }
    };
    ScreenInfo* screen = UseScreen(24);
    ASSERT_NE(screen, nullptr);
    {
        Header h{DisplayDibHeader(screen, rgb.get())};
        ASSERT_NE(h.info, nullptr);
        EXPECT_EQ(h.info->bmiHeader.biSize, 40u);
        EXPECT_EQ(h.info->bmiHeader.biWidth, 5);
        // A positive height means a bottom-up bitmap in GDI: the first row in memory is the
        // lowest, matching the upward image y.
        EXPECT_EQ(h.info->bmiHeader.biHeight, 3);
        EXPECT_EQ(h.info->bmiHeader.biBitCount, 24);
        // At 24 bits the pixels hold their colours themselves, so no table follows the header.
        EXPECT_EQ(h.info->bmiHeader.biClrUsed, 0u);
        EXPECT_EQ(h.info->bmiHeader.biSizeImage, rgb->pixelBytes);
        EXPECT_EQ(h.info->bmiHeader.biCompression, static_cast<DWORD>(BI_RGB));
    }
    // CMYK pixels have no header of their own; null tells the caller that they can't be shown
    // directly.
    EXPECT_EQ(DisplayDibHeader(screen, cmyk.get()), nullptr);
    {
        Header h{DisplayDibHeader(screen, bits.get())};
        ASSERT_NE(h.info, nullptr);
        EXPECT_EQ(h.info->bmiHeader.biBitCount, 1);
        EXPECT_EQ(h.info->bmiHeader.biClrUsed, 2u);
        EXPECT_EQ(h.info->bmiColors[0].rgbRed, 255);
        EXPECT_EQ(h.info->bmiColors[1].rgbBlue, 255);
    }
    {
        Header h{DisplayDibHeader(screen, grey.get())};
        ASSERT_NE(h.info, nullptr);
        EXPECT_EQ(h.info->bmiHeader.biClrUsed, 256u);
        // Grey pixels are shown through a ramp in which entry i has the value i.
        EXPECT_EQ(h.info->bmiColors[200].rgbGreen, 200);
    }

    // Which table an 8-bit indexed band shows: its own palette, or the screen's standard one
    // whose indices a converter wrote.
    struct Case {
        int bits, mode;
        bool own;
    };
    // Of these cases only mode 3 on the 8-bit screen uses the standard palette. The same depth in
    // mode 1, and mode 3 at 4 bits, keep the image's own.
    const Case cases[] = {{24, 1, true}, {8, 3, false}, {8, 1, true}, {4, 3, true}, {1, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, mode " << c.mode);
        screen = UseScreen(c.bits, c.mode);
        ASSERT_NE(screen, nullptr);
        Header h{DisplayDibHeader(screen, indexed.get())};
        ASSERT_NE(h.info, nullptr);
        EXPECT_EQ(h.info->bmiHeader.biBitCount, 8);
        // The standard palette belongs to the screen record, so this pointer is good only until
        // the next UseScreen.
        const RasterPalette* shown = c.own ? custom.get() : screen->standardPalette;
        for (int i = 0; i < 3; ++i) {
            // Palette entries are three bytes with blue first, so entry i starts at 3 * i and its
            // red is two bytes on.
            EXPECT_EQ(h.info->bmiColors[i].rgbBlue, shown->entries[3 * i]);
            EXPECT_EQ(h.info->bmiColors[i].rgbRed, shown->entries[3 * i + 2]);
        }
    }

    // Mode 6 on a 256-colour screen: 256 entries of which the 16 colours are written.
    screen = UseScreen(8, 6);
    ASSERT_NE(screen, nullptr);
    Header h{DisplayDibHeader(screen, indexed.get())};
    ASSERT_NE(h.info, nullptr);
    EXPECT_EQ(h.info->bmiHeader.biClrUsed, 256u);
    // Entries 8 and 15 follow the order of DisplayStd16ColorTable, not the three colours of the
    // image's own palette.
    EXPECT_EQ(h.info->bmiColors[8].rgbRed, 192);
    EXPECT_EQ(h.info->bmiColors[15].rgbBlue, 255);
}
