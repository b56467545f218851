// Ellipses and stamping a colour through a mask.
#include "draw_test.h"

#include "draw-private.h"

#include <algorithm>
#include <random>
#include <string>
#include <utility>

namespace {

using EllipseTest = RasterTest;

// Gives a fresh context a brush of the given kind and sets the fore colour to the same `colour`. A
// test can then expect one colour whether a brush kind paints from the brush or from the fore
// colour.
ContextPtr WithBrush(uint32_t kind, const ColorRecord& colour) {
    ContextPtr context = Context();
    ColorRecord ramp[2] = {colour, Grey(0)};
    // The setter hands back a brush, which is released here; dropping that return value would leak
    // it.
    RasterBrushFree(
        DrawContextSetBrush(context.get(), RasterBrushCreate(kind, 4, 2, ramp, nullptr, nullptr, nullptr, 0,
                                                             50, 50, 0, nullptr, nullptr, 0)));
    DrawContextSetForeColor(nullptr, context.get(), &colour);
    return context;
}

// Bounding box of the nonzero pixels, with both ends inclusive. `bottom` is the smallest y and
// `top` the largest, so a height is top - bottom + 1. Only the value `At` reads by default counts
// as paint, which is enough for the grey images used here.
RasterRect PaintedBox(const RasterImage* image) {
    // The fields are in the order left, top, right, bottom, and each starts at the far extreme so
    // that the first painted pixel replaces it. An image with no paint keeps this inverted box,
    // which matches no expected extent, so a drawing that paints nothing fails the comparisons.
    RasterRect r{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if (At(image, x, y)) {
                r.left = std::min(r.left, x), r.right = std::max(r.right, x);
                r.bottom = std::min(r.bottom, y), r.top = std::max(r.top, y);
            }
    return r;
}

// Checks where an ellipse of a given size lies around its centre, and that the three brush kinds
// agree on it.
TEST_F(EllipseTest, ExtentsAndSmallSizes) {
    const ColorRecord white = Grey(255);
    struct Case {
        // The expected extents follow left = 50 - width / 2 in integer division and right = left +
        // width - 1, and likewise for bottom and top. Width 10 gives 45..54, with the odd pixel on
        // the low side; width 9 gives 46..54, symmetrical about 50.
        int width, height, left, right, bottom, top;
    } cases[] = {
        {10, 6, 45, 54, 47, 52}, {6, 10, 47, 52, 45, 54}, {9, 9, 46, 54, 46, 54},
        {3, 3, 49, 51, 49, 51},  {2, 10, 49, 50, 45, 54}, {7, 4, 47, 53, 48, 51},
    };
    for (uint32_t kind : {BRUSH_SOLID, BRUSH_HOLLOW, BRUSH_RADIAL})
        for (const Case& c : cases) {
            ContextPtr context = WithBrush(kind, white);
            const RasterPoint centre{50, 50};
            DrawContextMoveTo(context.get(), &centre);
            ImagePtr image = Blank(RIMG_GREY8, 100, 100);
            ASSERT_EQ(RasterDrawEllipse(context.get(), image.get(), c.width, c.height), 1);
            const RasterRect box = PaintedBox(image.get());
            EXPECT_EQ(box.left, c.left) << kind << ": " << c.width << "x" << c.height;
            EXPECT_EQ(box.right, c.right) << kind << ": " << c.width << "x" << c.height;
            EXPECT_EQ(box.bottom, c.bottom) << kind << ": " << c.width << "x" << c.height;
            EXPECT_EQ(box.top, c.top) << kind << ": " << c.width << "x" << c.height;
        }
    // Under 3 pixels the ellipse is the rectangle, filled with the brush.
    ContextPtr context = WithBrush(BRUSH_SOLID, white);
    // By the same rule, 2 x 10 around (5, 5) covers columns 4..5 and rows 0..9, wholly inside the
    // 12 x 12 image. Clipping therefore cannot lower the count below.
    const RasterPoint centre{5, 5};
    DrawContextMoveTo(context.get(), &centre);
    ImagePtr image = Blank(RIMG_GREY8, 12, 12);
    ASSERT_EQ(RasterDrawEllipse(context.get(), image.get(), 2, 10), 1);
    int painted = 0;
    for (int y = 0; y < 12; ++y) {
        const std::string marks = RowMarks(image.get(), y);
        painted += static_cast<int>(std::count(marks.begin(), marks.end(), '#'));
    }
    // 2 * 10 pixels: the full rectangle, with no corner rounded away.
    EXPECT_EQ(painted, 20);
    EXPECT_EQ(RasterDrawEllipse(nullptr, image.get(), 5, 5), 0);
}

TEST_F(EllipseTest, SmallEllipsesLandOnTheirCentreAtAnyMapping) {
    // The centre and sizes are mapped once: the dot covers the device pixels around the current point.
    struct Case {
        // World units per device units: 2646:1 shrinks, and 1:2 with a negative y doubles and
        // flips. In the first row the centre 37 * 2646 becomes 37 and the size 5300 / 2646 becomes
        // 2, hence 36..37.
        int worldX, worldY, deviceX, deviceY; // the scale
        // In the second row x = 18 and y = 31 would scale to 36 and 99 - 62 = 37, yet columns
        // 36..37 and rows 35..36 are expected. That is a box of 2 around 37 and 36, where the
        // middle of the world pixel lands: 18.5 * 2 and 99 - 31.5 * 2. In the third row the origin
        // cancels the centre, 100 - 100, and the offset 37 remains.
        RasterPoint offset, origin, centre;   // the world centre
        int width, height;                    // world sizes
        int left, right, bottom, top;         // device pixels painted
    } cases[] = {
        {2646, 2646, 1, 1, {0, 0}, {0, 0}, {37 * 2646, 37 * 2646}, 5300, 5300, 36, 37, 36, 37},
        {1, 1, 2, -2, {0, 99}, {0, 0}, {18, 31}, 1, 1, 36, 37, 35, 36},
        {1, 1, 1, 1, {37, 37}, {100, 100}, {100, 100}, 2, 1, 36, 37, 37, 37},
    };
    for (uint32_t kind : {BRUSH_SOLID, BRUSH_HOLLOW, BRUSH_RADIAL})
        for (const Case& c : cases) {
            ContextPtr context = WithBrush(kind, Grey(255));
            ASSERT_TRUE(DrawContextSetScale(context.get(), c.worldX, c.worldY, c.deviceX, c.deviceY));
            DrawContextSetOffset(nullptr, context.get(), &c.offset);
            DrawContextSetOrigin(nullptr, context.get(), &c.origin);
            DrawContextMoveTo(context.get(), &c.centre);
            ImagePtr image = Blank(RIMG_GREY8, 60, 60);
            ASSERT_EQ(RasterDrawEllipse(context.get(), image.get(), c.width, c.height), 1);
            const RasterRect box = PaintedBox(image.get());
            const std::string what = std::to_string(kind) + " at " + std::to_string(c.worldX) + ":" +
                                     std::to_string(c.deviceX) + "/" + std::to_string(c.deviceY);
            EXPECT_EQ(box.left, c.left) << what;
            EXPECT_EQ(box.right, c.right) << what;
            EXPECT_EQ(box.bottom, c.bottom) << what;
            EXPECT_EQ(box.top, c.top) << what;
            // The box alone would also pass with a corner missing. Requiring as many painted
            // pixels as the box holds proves the dot is solid, for example 2 * 2 = 4 in the first
            // row and 2 * 1 = 2 in the third.
            EXPECT_EQ(Painted(image.get()), (c.right - c.left + 1) * (c.top - c.bottom + 1)) << what;
        }
}

// Uses XOR as a detector for double painting: over black, one pass leaves 255 and a second pass
// over the same pixel returns it to 0, where a plain copy would hide the repeat.
TEST_F(EllipseTest, PlainFillPaintsEachRowOnce) {
    for (auto [w, h] : {std::pair{9, 9}, {10, 6}, {6, 11}, {15, 4}, {12, 12}}) {
        ContextPtr context = WithBrush(BRUSH_SOLID, Grey(255));
        DrawContextSetDrawOp(context.get(), ROP_XOR);
        // The largest sizes, 15 wide and 12 high, still leave a blank margin in the 21 x 21 image.
        // The run check needs it, since it looks for a '.' to the right of the last '#'.
        const RasterPoint centre{10, 10};
        DrawContextMoveTo(context.get(), &centre);
        ImagePtr image = Blank(RIMG_GREY8, 21, 21);
        ASSERT_EQ(RasterDrawEllipse(context.get(), image.get(), w, h), 1);
        // Every row is one solid run, none cancelled by a second XOR.
        int rows = 0;
        for (int y = 0; y < 21; ++y) {
            const std::string marks = RowMarks(image.get(), y);
            const size_t first = marks.find('#');
            if (first == std::string::npos) continue;
            ++rows;
            // The first '.' after the run begins must come directly after the last '#' of the row.
            // A hole inside the run would put a '.' earlier and break the equality.
            EXPECT_EQ(marks.find('.', first), marks.find_last_of('#') + 1) << w << "x" << h << " row " << y;
        }
        // A row cancelled as a whole has no '#' and is skipped above, so only this count reveals
        // it.
        EXPECT_EQ(rows, h) << w << "x" << h;
    }
}

// Pins sample values of the soft-edge table, then checks that smooth drawing yields both partly
// and fully covered pixels.
TEST_F(EllipseTest, SoftEdges) {
    uint8_t table[512];
    RasterEllipseSoftTable(table);
    // The samples describe an S-shaped fall that is steepest in the middle: 255 to 223 loses 32
    // over the first quarter, and 223 to 127 loses 96 over the second. The upper half mirrors
    // this, from 126 through 31 to 0.
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[128], 223);
    EXPECT_EQ(table[255], 127);
    EXPECT_EQ(table[256], 126);
    EXPECT_EQ(table[384], 31);
    EXPECT_EQ(table[511], 0);

    const RasterPoint centre{10, 10};
    for (uint32_t kind : {BRUSH_SOLID, BRUSH_HOLLOW}) {
        ContextPtr context = WithBrush(kind, Grey(255));
        context->edgeMode = 1;
        DrawContextMoveTo(context.get(), &centre);
        ImagePtr image = Blank(RIMG_GREY8, 21, 21);
        ASSERT_EQ(RasterDrawEllipse(context.get(), image.get(), 13, 9), 1);
        int partial = 0, full = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x) {
                partial += At(image.get(), x, y) > 0 && At(image.get(), x, y) < 255;
                full += At(image.get(), x, y) == 255;
            }
        // These bounds are deliberately loose, asking only that soft and full pixels both occur;
        // exact pixels are compared in GoldenEllipses.
        EXPECT_GT(partial, 8) << kind;
        EXPECT_GE(full, 4) << kind;
        // The centre tells a fill from an outline: it is full for the solid brush and must stay
        // untouched for the hollow one.
        EXPECT_EQ(At(image.get(), 10, 10), kind == BRUSH_SOLID ? 255 : 0);
        // Drawing must leave the caller's edge mode as it was set, since the context is reused for
        // later figures.
        EXPECT_EQ(context->edgeMode, 1);
    }
}

// Plain and smooth outlines and fills of a 13 x 9 ellipse and a circle of 8.
TEST_F(EllipseTest, GoldenEllipses) {
    for (uint32_t kind : {BRUSH_HOLLOW, BRUSH_SOLID, BRUSH_SQUARE})
        for (int smooth : {0, 1}) {
            ContextPtr context = WithBrush(kind, Grey(255));
            context->edgeMode = smooth;
            ImagePtr image = Blank(RIMG_GREY8, 24, 12);
            // The two figures share one image without overlapping: 13 wide around 6 covers columns
            // 0..12, and 8 wide around 17 covers 13..20. Moving either centre changes the golden
            // files.
            const RasterPoint a{6, 6}, b{17, 5};
            DrawContextMoveTo(context.get(), &a);
            ASSERT_EQ(RasterDrawEllipse(context.get(), image.get(), 13, 9), 1);
            DrawContextMoveTo(context.get(), &b);
            ASSERT_EQ(RasterDrawEllipse(context.get(), image.get(), 8, 8), 1);
            // Indexed by the numeric value of the brush kind. The empty slots belong to values the
            // loop does not use; a kind added to the loop needs its name here, or its file name
            // would lack one and could collide with another's.
            const char* names[] = {"", "hollow", "solid", "", "", "square"};
            ExpectGoldenHex(
                GoldenPath(std::string("ellipse-") + names[kind] + (smooth ? "-smooth" : "-plain") + ".txt"),
                image.get());
        }
}

TEST_F(EllipseTest, AnImageShowingPartOfAnEllipseGetsThosePixels) {
    // The walks skip what cannot reach the image and the smooth fill's mask covers only the
    // image: each window of a whole ellipse, drawn into an image of the window's size, must come
    // out as the same pixels.
    constexpr int kSide = 140, kWindowW = 11, kWindowH = 7;
    // Each size fits inside the 140-pixel square around (70, 70); the widest, 133, covers columns
    // 4..136. So the whole image loses nothing to clipping and can serve as the reference.
    const std::pair<int, int> sizes[] = {{41, 29}, {30, 52},  {120, 7}, {6, 130},
                                         {64, 64}, {133, 17}, {3, 90}};
    for (uint32_t kind : {BRUSH_SOLID, BRUSH_HOLLOW})
        for (int smooth = 0; smooth < 2; ++smooth)
            for (auto [w, h] : sizes) {
                ContextPtr context = WithBrush(kind, Grey(255));
                context->edgeMode = smooth;
                const RasterPoint centre{kSide / 2, kSide / 2};
                DrawContextMoveTo(context.get(), &centre);
                ImagePtr whole = Blank(RIMG_GREY8, kSide, kSide);
                ASSERT_EQ(RasterDrawEllipse(context.get(), whole.get(), w, h), 1);
                // Windows start entirely outside the image and advance by 3 and 4 pixels, less
                // than their 7 x 11 size. They overlap, so a given pixel is tested at several
                // positions within a window, its edges included.
                for (int oy = -kWindowH; oy < kSide; oy += 3)
                    for (int ox = -kWindowW; ox < kSide; ox += 4) {
                        ImagePtr part = Blank(RIMG_GREY8, kWindowW, kWindowH);
                        // Moving the centre by minus the window's origin makes window pixel (x, y)
                        // correspond to (x + ox, y + oy) of the whole. With ox = -11 the centre is
                        // at 81, and window column 0 stands for column -11.
                        const RasterPoint shifted{kSide / 2 - ox, kSide / 2 - oy};
                        DrawContextMoveTo(context.get(), &shifted);
                        ASSERT_EQ(RasterDrawEllipse(context.get(), part.get(), w, h), 1);
                        for (int y = 0; y < kWindowH; ++y)
                            for (int x = 0; x < kWindowW; ++x) {
                                const int X = x + ox, Y = y + oy;
                                // Beyond the reference image the expected value is 0, which holds
                                // because no ellipse reaches its border.
                                const int expected =
                                    X < 0 || Y < 0 || X >= kSide || Y >= kSide ? 0 : At(whole.get(), X, Y);
                                ASSERT_EQ(At(part.get(), x, y), expected)
                                    << kind << (smooth ? " smooth " : " ") << w << "x" << h << " window at "
                                    << ox << "," << oy << " pixel " << x << "," << y;
                            }
                    }
            }
}

// Wide ellipses gather the spans of their columns and paint them as rows; on an image with a mask
// (here all 255, which paints as no mask does) they are painted column by column. Both must give
// the same pixels, copied or XORed, through a clip region, and reaching past the image's edges.
TEST_F(EllipseTest, WideEllipsesPaintTheirColumnsAsRows) {
    // The seed is fixed so that a failing ellipse comes back on the next run. Adding or removing a
    // draw from the generator changes the cases that follow it.
    std::mt19937 rng(31);
    auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    MaskedTwins twins(RIMG_RGB24, 64, 48);
    ASSERT_NE(twins.masked, nullptr);
    RasterImage *rows = twins.plain.get(), *columns = twins.masked.get();
    twins.RandomHoles(rng);
    for (int k = 0; k < 120; ++k) {
        // Clipping on every fourth ellipse and XOR on every third combine because 3 and 4 share no
        // factor: k = 7 is both clipped and XORed.
        const bool clipped = k % 4 == 3;
        if (clipped) twins.Clip(true);
        // The width exceeds the height by at least 1, so each ellipse is a wide one; equal or
        // taller shapes would not exercise the path under test.
        const int height = 3 + any(50), width = height + 1 + any(120);
        ColorRecord colour;
        ClrMakeRgb(&colour, any(256), any(256), any(256));
        ContextPtr context = WithBrush(BRUSH_SOLID, colour);
        if (k % 3 == 1) DrawContextSetDrawOp(context.get(), ROP_XOR);
        const RasterPoint centre{any(110) - 23, any(90) - 21};
        for (RasterImage* image : {rows, columns}) {
            DrawContextMoveTo(context.get(), &centre);
            ASSERT_EQ(RasterDrawEllipse(context.get(), image, width, height), 1) << k;
        }
        if (clipped) twins.Clip(false);
        // The images are not cleared between ellipses, so paint builds up and the comparison
        // covers the whole buffer. Stopping at the first mismatch names the ellipse that caused
        // it.
        ASSERT_EQ(std::memcmp(rows->pixels, columns->pixels, rows->pixelBytes), 0)
            << "ellipse " << k << ": " << width << "x" << height << " at " << centre.x << "," << centre.y;
    }
    // Guards against a vacuous pass, in which two images left blank would also compare equal.
    EXPECT_GT(Painted(rows), 1000);
}

// Outlines and soft fills blend their weighted pixels into images of one, three and four bytes
// themselves; on an image with a mask (all 255, which paints as no mask does) each goes through
// the general pixel writer. Both must give the same pixels over a background that shows
// every blend, at full and part opacity, reaching past the image's edges.
TEST_F(EllipseTest, EllipsePixelsBlendAsTheGeneralWriterBlendsThem) {
    std::mt19937 rng(43);
    auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int type : {RIMG_RGB24, RIMG_GREY8, RIMG_CMYK32}) {
        MaskedTwins twins(type, 64, 48);
        ASSERT_NE(twins.masked, nullptr);
        twins.RandomBackground(rng);
        for (int k = 0; k < 90; ++k) {
            ColorRecord colour;
            ClrMakeRgb(&colour, any(256), any(256), any(256));
            ContextPtr context = WithBrush(BRUSH_HOLLOW, colour);
            // Even k draws an outline and odd k a soft fill, so k % 4 == 2 falls on outlines
            // alone: k = 2 is plain and k = 4 is smooth.
            context->edgeMode = k % 4 == 2 ? 0 : 1; // some plain outlines, whose pixels go the same way
            if (k % 3 == 1) DrawContextSetOpacity(context.get(), 1 + any(254));
            const int a = 3 + any(70), b = 3 + any(60);
            const RasterPoint centre{any(90) - 13, any(70) - 11};
            for (RasterImage* image : {twins.plain.get(), twins.masked.get()}) {
                if (k % 2) {
                    // The soft fill is called directly and takes its colour and centre as
                    // arguments, so it needs no preceding move; the outline branch takes its
                    // centre from the context's current point.
                    ASSERT_EQ(RasterEllipseFillSoft(context.get(), image, a, b, &colour, centre.x, centre.y),
                              1);
                } else {
                    DrawContextMoveTo(context.get(), &centre);
                    ASSERT_EQ(RasterDrawEllipse(context.get(), image, a, b), 1);
                }
            }
            ASSERT_EQ(std::memcmp(twins.plain->pixels, twins.masked->pixels, twins.plain->pixelBytes), 0)
                << "type " << type << " ellipse " << k << ": " << a << "x" << b;
        }
    }
}

// Smooth solid fills keep their covered spans out of the mask and paint them whole where they
// can; drawn through the whole mask every time, each must come out the same over a random
// background, in every format, translucent, merged, XORed, clipped, under an image mask, and
// reaching past the image's edges.
TEST_F(EllipseTest, SmoothFillsMatchTheirWholeMask) {
    struct Setting {
        const char* what;
        // 255 is full opacity. Most rows change one thing from the plain copy, so a failure points
        // to its cause; the last combines translucency, merging, the clip region and the image
        // mask.
        int opacity, merge, drawOp;
        bool clip, imageMask;
    } settings[] = {
        {"copy", 255, MERGE_NORMAL, ROP_COPY, false, false},
        {"translucent", 140, MERGE_NORMAL, ROP_COPY, false, false},
        {"add", 255, MERGE_ADD, ROP_COPY, false, false},
        {"multiply", 255, MERGE_MULTIPLY, ROP_COPY, false, false},
        {"difference", 255, MERGE_DIFFERENCE, ROP_COPY, false, false},
        {"hue", 255, MERGE_HUE, ROP_COPY, false, false},
        {"channel 3", 255, MERGE_CHANNEL3, ROP_COPY, false, false},
        {"xor", 255, MERGE_NORMAL, ROP_XOR, false, false},
        {"and", 255, MERGE_NORMAL, ROP_AND, false, false},
        {"clipped", 255, MERGE_NORMAL, ROP_COPY, true, false},
        {"image mask", 255, MERGE_NORMAL, ROP_COPY, false, true},
        {"all at once", 77, MERGE_LIGHTEN, ROP_COPY, true, true},
    };
    const int types[] = {RIMG_BITS1, RIMG_STD16, RIMG_STD236, RIMG_GREY8, RIMG_RGB24, RIMG_CMYK32};
    constexpr int kW = 300, kH = 50; // wide enough for spans of several stamp chunks
    std::mt19937 rng(59);
    auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int type : types)
        for (const Setting& s : settings) {
            ImagePtr sparse = Blank(type, kW, kH), whole = Blank(type, kW, kH);
            ASSERT_NE(sparse, nullptr);
            // Both images start from the same random bytes, so a wrong blend shows against varied
            // backgrounds, and any later difference comes from the drawing.
            for (uint32_t i = 0; i < sparse->pixelBytes; ++i)
                sparse->pixels[i] = whole->pixels[i] = static_cast<uint8_t>(rng());
            ImagePtr holes = Blank(RIMG_BITS1, kW, kH);
            // Or-ing two random values leaves each bit set with probability 3/4, which gives a
            // ragged region that breaks spans in many places.
            for (uint32_t i = 0; i < holes->pixelBytes; ++i)
                holes->pixels[i] = static_cast<uint8_t>(rng() | rng()); // mostly open
            for (RasterImage* image : {sparse.get(), whole.get()}) {
                if (s.clip) RasterImageSetRegion(image, ClipRegionFromBits(holes.get()));
                if (s.imageMask) {
                    AlphaMask* mask = AlphaMaskCreate(kW, kH);
                    ASSERT_NE(mask, nullptr);
                    // Seeded anew for each image so that both masks hold identical values;
                    // continuing with `rng` would give the two images different masks. About two
                    // thirds of the entries are 255 and the rest vary.
                    std::mt19937 same(61);
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x)
                            mask->data[static_cast<ptrdiff_t>(y) * mask->stride + x] =
                                static_cast<uint8_t>(same() % 3 ? 255 : same());
                    RasterImageSetMask(image, mask);
                }
            }
            for (int k = 0; k < 14; ++k) {
                ColorRecord colour;
                ClrMakeRgb(&colour, any(256), any(256), any(256));
                ContextPtr context = WithBrush(BRUSH_SOLID, colour);
                context->edgeMode = 1;
                DrawContextSetOpacity(context.get(), s.opacity);
                DrawContextSetMergeMode(context.get(), s.merge);
                DrawContextSetDrawOp(context.get(), s.drawOp);
                // Every third ellipse may be up to 402 wide, past the 300-pixel image, and every
                // fourth up to 142 high; the others stay small. At k = 0 and k = 12 both large
                // ranges apply.
                const int a = 3 + any(k % 3 ? 60 : 400), b = 3 + any(k % 4 ? 45 : 140);
                const RasterPoint centre{any(kW + 60) - 30, any(kH + 50) - 25};
                DrawContextMoveTo(context.get(), &centre);
                const int painted = RasterDrawEllipse(context.get(), sparse.get(), a, b);
                DrawContextMoveTo(context.get(), &centre);
                // The two results are compared with each other, not with 1: where a format or
                // position makes one way report 0, the other must report it too. The move before
                // it gives both calls the same starting point.
                EXPECT_EQ(painted, RasterDrawEllipseMasked(context.get(), whole.get(), a, b));
                // Drawing must not leave a changed merge mode behind in the context.
                EXPECT_EQ(context->mergeMode, s.merge);
                ASSERT_EQ(std::memcmp(sparse->pixels, whole->pixels, sparse->pixelBytes), 0)
                    << "type " << type << ", " << s.what << ", ellipse " << k << ": " << a << "x" << b
                    << " at " << centre.x << "," << centre.y;
            }
        }
}

TEST_F(EllipseTest, StampMask) {
    AlphaMask* mask = AlphaMaskCreate(4, 4);
    AlphaMaskFill(mask, 255);
    // One transparent corner makes the mask asymmetrical, so the stamps below show which mask
    // entry lands on which pixel.
    mask->data[0] = 0;
    ContextPtr context = Context();
    const ColorRecord white = Grey(255);
    ImagePtr image = Blank(RIMG_GREY8, 8, 8);
    // Stamped at (-2, -2), only mask entries 2..3 in each direction reach the image, on pixels
    // 0..1. Row 0 thus shows two marks and row 2 none; the transparent corner falls outside.
    EXPECT_EQ(RasterStampMask(context.get(), image.get(), -2, -2, 4, 4, mask, 0, 0, &white), 1);
    EXPECT_EQ(RowMarks(image.get(), 0), "##......");
    EXPECT_EQ(RowMarks(image.get(), 2), "........");
    // Column 9 lies past the 8-pixel image, so nothing can be painted and the result is 0, as it
    // is for a null context.
    EXPECT_EQ(RasterStampMask(context.get(), image.get(), 9, 0, 4, 4, mask, 0, 0, &white), 0);
    EXPECT_EQ(RasterStampMask(nullptr, image.get(), 0, 0, 4, 4, mask, 0, 0, &white), 0);
    RasterImageFill(image.get(), 0);
    ASSERT_EQ(RasterStampMask(context.get(), image.get(), 1, 1, 4, 4, mask, 0, 0, &white), 1);
    // The transparent corner now falls on (1, 1), so the row's paint starts at column 2 and ends
    // at 4, the last column of the stamp.
    EXPECT_EQ(RowMarks(image.get(), 1), "..###...");
    // Half weight over black: half the colour.
    AlphaMaskFill(mask, 128);
    RasterImageFill(image.get(), 0);
    ASSERT_EQ(RasterStampMask(context.get(), image.get(), 0, 0, 4, 4, mask, 0, 0, &white), 1);
    EXPECT_EQ(At(image.get(), 2, 2), 128);

    // Indexed images: 8 bits through the standard palette, 4 bits refused.
    AlphaMaskFill(mask, 255);
    ImagePtr std236(RasterImageCreate(RIMG_STD236, 8, 8, 0, 0));
    RasterImageFill(std236.get(), 0);
    const ColorRecord orange = Rgb(255, 153, 0);
    EXPECT_EQ(RasterStampMask(context.get(), std236.get(), 0, 0, 4, 4, mask, 0, 0, &orange), 1);
    EXPECT_EQ(At(std236.get(), 3, 3), StdPaletteIndex(255, 153, 0));
    // The stamp covers 0..3, so (4, 4) is the first diagonal pixel outside and must keep its index
    // 0.
    EXPECT_EQ(At(std236.get(), 4, 4), 0);
    ImagePtr std16(RasterImageCreate(RIMG_STD16, 8, 8, 0, 0));
    RasterImageFill(std16.get(), 0);
    EXPECT_EQ(RasterStampMask(context.get(), std16.get(), 0, 0, 4, 4, mask, 0, 0, &orange), 0);
    EXPECT_EQ(std16->pixels[0], 0);
    // The mask stays the test's own through the stamps above and is released once, after the last
    // of them.
    AlphaMaskFree(mask);
}

} // namespace
