// Four-corner distortion: convex, concave and crossed quadrilaterals, progress, background,
// masks and regions, and the failures.
#include "draw_test.h"

namespace {

using DistortTest = RasterTest;

ImagePtr Checker(int type, int width, int height) {
    ImagePtr image = Blank(type, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->pixels[y * image->stride + x * (image->bitsPerPixel / 8)] =
                static_cast<uint8_t>(1 + x + 16 * y);
    return image;
}

struct Progress {
    std::vector<std::pair<unsigned, unsigned>> calls;
    static int Record(unsigned position, unsigned total, void* data) {
        static_cast<Progress*>(data)->calls.push_back({position, total});
        return 1;
    }
};

TEST_F(DistortTest, RectangleOntoItself) {
    ImagePtr source = Checker(RIMG_GREY8, 8, 8);
    ContextPtr context = Context();
    RasterRect rect;
    RasterRectSet(&rect, 0, 7, 7, 0);
    const RasterPoint same[4] = {{0, 7}, {7, 7}, {7, 0}, {0, 0}};
    ImagePtr out(RasterDistortImage(context.get(), nullptr, source.get(), &rect, same));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, 8);
    // Quarter pixels on a pixel's edge may truncate into the pixel before it.
    auto alike = [&](const RasterImage* image, int x, int y, int sx, int sy) {
        const int v = At(image, x, y);
        for (int dy = -1; dy <= 0; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (sx + dx >= 0 && sy + dy >= 0 && sx + dx < 8 && v == At(source.get(), sx + dx, sy + dy))
                    return true;
        return false;
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_TRUE(alike(out.get(), x, y, x, y)) << x << "," << y << ": " << int(At(out.get(), x, y));
    // A mirrored target: the left column lands on the right.
    const RasterPoint mirrored[4] = {{7, 7}, {0, 7}, {0, 0}, {7, 0}};
    ImagePtr flipped(RasterDistortImage(context.get(), nullptr, source.get(), &rect, mirrored));
    ASSERT_TRUE(flipped);
    for (int x = 0; x < 8; ++x)
        EXPECT_TRUE(alike(flipped.get(), x, 4, 7 - x, 4)) << x << ": " << int(At(flipped.get(), x, 4));
}

TEST_F(DistortTest, PartsAndProgress) {
    ImagePtr source = Checker(RIMG_GREY8, 16, 16);
    RasterRect rect;
    RasterRectSet(&rect, 0, 15, 15, 0);
    struct Case {
        RasterPoint q[4];
        unsigned total;
    } cases[] = {
        {{{2, 30}, {28, 26}, {30, 3}, {0, 0}}, 100},  // convex
        {{{0, 30}, {30, 30}, {15, 20}, {0, 0}}, 200}, // concave
        {{{0, 30}, {30, 0}, {30, 30}, {0, 0}}, 200},  // bow-tie: top and bottom edges cross
    };
    for (const Case& c : cases) {
        Progress progress;
        ContextPtr context = Context();
        context->progress = Progress::Record;
        context->progressData = &progress;
        ImagePtr out(RasterDistortImage(context.get(), nullptr, source.get(), &rect, c.q));
        ASSERT_TRUE(out);
        ASSERT_FALSE(progress.calls.empty());
        EXPECT_EQ(progress.calls.back().first, c.total);
        EXPECT_EQ(progress.calls.back().second, c.total);
        EXPECT_LE(progress.calls.front().first, c.total / 2);
    }
    // The bow-tie is two triangles meeting at the crossing: its middle column holds only the
    // crossing's pixels, the far sides at mid height are painted.
    ContextPtr context = Context();
    const ColorRecord back = Grey(0);
    DrawContextSetBackColor(nullptr, context.get(), &back);
    ImagePtr tie(RasterDistortImage(context.get(), nullptr, source.get(), &rect, cases[2].q));
    ASSERT_TRUE(tie);
    EXPECT_NE(At(tie.get(), 1, 15), 0);
    EXPECT_NE(At(tie.get(), 29, 15), 0);
    EXPECT_EQ(At(tie.get(), 15, 27), 0);
    EXPECT_EQ(At(tie.get(), 15, 3), 0);
}

TEST_F(DistortTest, BackgroundMaskAndSmooth) {
    ImagePtr source = Checker(RIMG_RGB24, 8, 8);
    ContextPtr context = Context();
    const ColorRecord back = Rgb(9, 8, 7);
    DrawContextSetBackColor(nullptr, context.get(), &back);
    RasterRect rect;
    RasterRectSet(&rect, 0, 7, 7, 0);
    const RasterPoint diamond[4] = {{10, 20}, {20, 10}, {10, 0}, {0, 10}};
    AlphaMask* mask = AlphaMaskCreate(8, 8);
    AlphaMaskFill(mask, 200);
    RasterImageSetMask(source.get(), mask);
    ImagePtr out(RasterDistortImage(context.get(), nullptr, source.get(), &rect, diamond));
    ASSERT_TRUE(out);
    EXPECT_EQ(At(out.get(), 0, 0, 2), 9); // outside: the background
    ASSERT_TRUE(out->mask);
    EXPECT_EQ(out->mask->data[0], 0);
    EXPECT_EQ(out->mask->data[10 * out->mask->stride + 10], 200);
    AlphaMaskFree(RasterImageSetMask(source.get(), nullptr));

    // Smooth sampling blends RGB; 8-bit indexed sources stay nearest.
    context->resampling = 2;
    ImagePtr grey = Checker(RIMG_GREY8, 8, 8);
    const RasterPoint wide[4] = {{0, 7}, {31, 7}, {31, 0}, {0, 0}};
    ImagePtr stretched(RasterDistortImage(context.get(), nullptr, grey.get(), &rect, wide));
    ASSERT_TRUE(stretched);
    int blended = 0;
    for (int x = 0; x < 32; ++x)
        blended += At(stretched.get(), x, 3) > 3 * 16 + 1 && (At(stretched.get(), x, 3) - 1) % 16 != 0 &&
                   At(stretched.get(), x, 3) != 3 * 16 + 1 + x / 4;
    EXPECT_GT(blended, 4);
    PalettePtr palette = MakePalette(std::vector<std::array<uint8_t, 3>>(256, {1, 2, 3}));
    ImagePtr indexed(RasterImageCreateIndexed(palette.get(), 8, 8, 8, 1, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            indexed->pixels[y * indexed->stride + x] = static_cast<uint8_t>(x * 30);
    ImagePtr nearest(RasterDistortImage(context.get(), nullptr, indexed.get(), &rect, wide));
    ASSERT_TRUE(nearest);
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(At(nearest.get(), x, 3) % 30, 0) << x;
}

TEST_F(DistortTest, DegenerateAndRefused) {
    ImagePtr source = Checker(RIMG_GREY8, 8, 8);
    ContextPtr context = Context();
    RasterRect rect;
    RasterRectSet(&rect, 0, 7, 7, 0);
    // All four corners on one point: nothing drawn, and the walk ends.
    const RasterPoint point[4] = {{3, 3}, {3, 3}, {3, 3}, {3, 3}};
    ImagePtr into = Blank(RIMG_GREY8, 8, 8, 5);
    EXPECT_EQ(RasterDistortImage(context.get(), into.get(), source.get(), &rect, point), into.get());
    // Corners far beyond 8000 pixels: computed in 64 bits, clipped to the destination.
    const RasterPoint huge[4] = {{-40000, 60000}, {50000, 50000}, {45000, -30000}, {-50000, -45000}};
    EXPECT_EQ(RasterDistortImage(context.get(), into.get(), source.get(), &rect, huge), into.get());
    // A horizontal first edge.
    const RasterPoint flatTop[4] = {{1, 6}, {6, 6}, {7, 1}, {0, 1}};
    EXPECT_EQ(RasterDistortImage(context.get(), into.get(), source.get(), &rect, flatTop), into.get());
    // Refused: an indexed or differently typed destination, missing arguments.
    PalettePtr palette = MakePalette({{0, 0, 0}, {255, 255, 255}});
    ImagePtr indexed(RasterImageCreateIndexed(palette.get(), 8, 8, 8, 1, 0, 0));
    EXPECT_EQ(RasterDistortImage(context.get(), indexed.get(), source.get(), &rect, flatTop), nullptr);
    ImagePtr rgb = Blank(RIMG_RGB24, 8, 8);
    EXPECT_EQ(RasterDistortImage(context.get(), rgb.get(), source.get(), &rect, flatTop), nullptr);
    EXPECT_EQ(RasterDistortImage(nullptr, into.get(), source.get(), &rect, flatTop), nullptr);
    EXPECT_EQ(RasterDistortImage(context.get(), into.get(), source.get(), nullptr, flatTop), nullptr);
}

TEST_F(DistortTest, UnboundedParametersOnFlatQuadrilateralsMapNowhereWithoutOverflow) {
    // Corners on one line leave a bilinear parameter unbounded (here minus the third corner's y): in
    // 16.16 and multiplied by a tall or wide source edge it leaves 64 bits (UBSan fails the test),
    // or a source point leaves 32 bits. Such points map nowhere: the part reaching the far corner
    // draws nothing; only the short part over rows 0..2 of columns 0..1 may.
    struct Case {
        RasterPoint q[4];
        RasterRect rect; // left, top, right, bottom
    };
    const Case cases[] = {
        {{{0, 2}, {0, 0}, {0, 12517401}, {0, -1}}, {-1, -1, -1, 3276799}},
        {{{0, 2}, {0, 0}, {0, 60000000}, {0, -1}}, {-60000000, 60000000, 60000000, -60000000}},
        {{{0, 2}, {0, 0}, {0, 29826162}, {0, -1}}, {0, 36, 22, 0}},
    };
    ImagePtr source = Checker(RIMG_GREY8, 23, 37);
    for (int smooth = 0; smooth < 2; ++smooth) {
        ContextPtr context = Context();
        DrawContextSetResampling(context.get(), smooth ? 2 : 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.rect.right);
            ImagePtr into = Blank(RIMG_GREY8, 37, 23);
            EXPECT_EQ(RasterDistortImage(context.get(), into.get(), source.get(), &c.rect, c.q), into.get());
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 37; ++x)
                    if (y > 2 || x > 1) {
                        EXPECT_EQ(At(into.get(), x, y), 0) << x << "," << y;
                    }
        }
    }
}

} // namespace
