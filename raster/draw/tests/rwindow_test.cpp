// Brush fills of figures larger than their image: the gradient maps of a window of an area
// against the whole area's maps, figures reaching past the image against the same figures on an
// image that holds them, and a figure of the drawing range's size on a small image.
#include "draw_test.h"

#include "win32/standin.h"

#include <random>
#include <vector>

namespace {

using WindowTest = RasterTest;

struct WindowMapDeleter {
    void operator()(GradientMap* m) const { GradientMapFree(m); }
};
using WindowMapPtr = std::unique_ptr<GradientMap, WindowMapDeleter>;

ContextPtr BrushContext(uint32_t kind, RasterImage* tile, int steps, int centre, int angle) {
    const ColorRecord colours[3] = {Grey(20), Grey(130), Grey(240)};
    const uint32_t positions[3] = {0, 30, 100};
    ContextPtr context = Context();
    RasterBrushFree(DrawContextSetBrush(
        context.get(), RasterBrushCreate(kind, steps, 3, colours, positions, &colours[0], &colours[2], angle,
                                         centre, 100 - centre, 0, tile, nullptr, 1)));
    return context;
}

} // namespace

// Every entry of a window's map is the whole area's entry at that pixel, for each geometry, for
// areas and windows of every shape, centres inside and outside the area and two-byte entries.
TEST_F(WindowTest, AWindowsMapHoldsTheWholeAreasEntries) {
    std::mt19937 random(9);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 600; ++round) {
        const int W = 1 + pick(70), H = 1 + pick(50), steps = 1 + pick(round % 3 == 0 ? 600 : 60);
        const int angle = pick(4) == 0 ? 90 * pick(4) : pick(720) - 360;
        const RasterPoint centre{pick(W + 10) - 5, pick(H + 10) - 5};
        const int x0 = pick(W), y0 = pick(H), w = 1 + pick(W - x0), h = 1 + pick(H - y0);
        const GradientWindow window{W, H, x0, y0};
        WindowMapPtr whole(GradientMapCreate(W, H, steps)), part(GradientMapCreate(w, h, steps));
        ASSERT_TRUE(whole && part);
        for (int kind = 0; kind < 4; ++kind) {
            switch (kind) {
            case 0:
                GradientMapLinear(whole.get(), angle, steps);
                GradientMapLinearIn(part.get(), &window, angle, steps);
                break;
            case 1:
                GradientMapRadial(whole.get(), &centre, steps);
                GradientMapRadialIn(part.get(), &window, &centre, steps);
                break;
            case 2:
                GradientMapSquare(whole.get(), &centre, steps);
                GradientMapSquareIn(part.get(), &window, &centre, steps);
                break;
            default:
                GradientMapConical(whole.get(), &centre, angle, steps);
                GradientMapConicalIn(part.get(), &window, &centre, angle, steps);
                break;
            }
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    wrong +=
                        GradientMapEntry(part.get(), x, y) != GradientMapEntry(whole.get(), x0 + x, y0 + y);
            EXPECT_EQ(wrong, 0) << "round " << round << " kind " << kind;
        }
    }
}

// A figure reaching past the image paints, through each brush and with plain or smooth edges,
// the pixels that the same figure on an image holding it paints there: the brush is laid over
// the figure's box, not over the part that shows.
TEST_F(WindowTest, FiguresPastTheImagePaintWhatTheWholeFigurePaints) {
    ImagePtr tile = Blank(RIMG_GREY8, 7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            tile->pixels[y * tile->stride + x] = static_cast<uint8_t>(30 * x + 9 * y);
    const std::vector<RasterPoint> star = {{-60, -20}, {90, 10}, {-30, 70}, {20, -50}, {40, 90}};
    constexpr int kOffsetX = 70, kOffsetY = 60, kBigW = 180, kBigH = 160;
    for (uint32_t kind : {BRUSH_LINEAR, BRUSH_RADIAL, BRUSH_SQUARE, BRUSH_CONICAL, BRUSH_TILE})
        for (int smooth = 0; smooth < 2; ++smooth) {
            ContextPtr context = BrushContext(kind, kind == BRUSH_TILE ? tile.get() : nullptr, 12, 30, 35);
            context->edgeMode = smooth;
            ImagePtr small = Blank(RIMG_GREY8, 40, 30), big = Blank(RIMG_GREY8, kBigW, kBigH);
            ASSERT_EQ(RasterFillPolygon(context.get(), small.get(), star.data(), int(star.size())), 1);
            std::vector<RasterPoint> moved = star;
            for (RasterPoint& p : moved)
                p = {p.x + kOffsetX, p.y + kOffsetY};
            ASSERT_EQ(RasterFillPolygon(context.get(), big.get(), moved.data(), int(moved.size())), 1);
            int wrong = 0, painted = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    wrong += At(small.get(), x, y) != At(big.get(), x + kOffsetX, y + kOffsetY);
                    painted += At(small.get(), x, y) != 0;
                }
            EXPECT_EQ(wrong, 0) << kind << " smooth " << smooth;
            EXPECT_GT(painted, 300) << kind << " smooth " << smooth;
        }
}

// A figure reaching 2^28 pixels past a 40 x 30 image costs the image's pixels: it is filled
// through a graduated brush with no allocation larger than a few of the image's rows (a stencil
// or temporary image of the figure's box would take gigabytes).
TEST_F(WindowTest, AFigureOfTheDrawingRangesSizeFillsASmallImage) {
    const std::vector<RasterPoint> huge = {{-10, -10}, {1 << 28, 5}, {20, 1 << 28}};
    standin::SetAllocationLimit(1 << 20);
    for (int smooth = 0; smooth < 2; ++smooth) {
        ContextPtr context = BrushContext(BRUSH_RADIAL, nullptr, 40, 0, 0);
        context->edgeMode = smooth;
        ImagePtr image = Blank(RIMG_GREY8, 40, 30);
        EXPECT_EQ(RasterFillPolygon(context.get(), image.get(), huge.data(), 3), 1) << smooth;
        EXPECT_EQ(Painted(image.get()), 40 * 30) << smooth;
    }
    standin::SetAllocationLimit(0);
}
