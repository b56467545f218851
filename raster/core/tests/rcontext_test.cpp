// The drawing context: defaults, accessors, the world-to-pixel mapping; rectangles; progress.
#include "raster_test.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using DrawContextTest = RasterTest;

// Reads most fields straight from a fresh context. Creation must supply a brush as well, because
// the pen and the stamp may start out null but the brush may not.
TEST_F(DrawContextTest, Defaults) {
    ContextPtr c(DrawContextCreate());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->pen, nullptr);
    EXPECT_EQ(c->stamp, nullptr);
    EXPECT_EQ(c->backColor.model, kModelRgb);
    EXPECT_EQ(c->backColor.value[0], 200); // blue
    // Colour values run blue, green, red, so 0, 255, 255 is yellow. The same order explains why
    // value[2] holds the red of Rgb(1, 2, 3) further on.
    EXPECT_EQ(c->foreColor.value[1], 255);
    EXPECT_EQ(c->foreColor.value[2], 255);
    EXPECT_EQ(c->foreColor.value[0], 0);
    EXPECT_EQ(c->ditherMode, 3);
    EXPECT_EQ(c->resampling, 1);
    EXPECT_EQ(c->mergeMode, 0);
    EXPECT_EQ(c->drawOp, 1);
    EXPECT_EQ(c->edgeMode, 0);
    EXPECT_EQ(DrawContextGetOpacity(c.get()), 255);
    ASSERT_NE(c->brush, nullptr);
    EXPECT_EQ(c->brush->kind, BRUSH_HOLLOW);
    EXPECT_EQ(c->brush->rampCount, 1u);
    EXPECT_EQ(c->brush->rampColors[0].value[1], 255);
    EXPECT_EQ(c->brush->centreX, 0u); // a hollow brush takes no centre
    EXPECT_EQ(c->kindX, 1);
    EXPECT_DOUBLE_EQ(c->devicePerWorldY, 1.0);
    EXPECT_EQ(c->progress, nullptr);

    // The count starts at this call, so the allocations behind c do not matter. The first one to
    // fail is the context itself; the second comes after the context exists, and creation must
    // still answer null.
    standin::FailAllocation(1);
    EXPECT_EQ(DrawContextCreate(), nullptr);
    standin::FailAllocation(2); // the brush
    EXPECT_EQ(DrawContextCreate(), nullptr);
}

// The setters return the value they replace, so one call both checks the old setting and stores
// the next. The order of the lines therefore matters: each expected result is what an earlier line
// left behind.
TEST_F(DrawContextTest, SwapSettersAndMissingContexts) {
    ContextPtr c(DrawContextCreate());
    // Only the low byte of an opacity is kept: 0x180 becomes 0x80, that is 128, and is not clamped
    // to 255.
    EXPECT_EQ(DrawContextSetOpacity(c.get(), 0x180), 255);
    EXPECT_EQ(DrawContextGetOpacity(c.get()), 0x80);
    EXPECT_EQ(DrawContextSetDrawOp(c.get(), 4), 1);
    EXPECT_EQ(DrawContextSetMergeMode(c.get(), 17), 0);
    EXPECT_EQ(DrawContextSetDither(c.get(), 2), 3);
    // Setting null takes the brush out and leaves the test holding the pointer. Handing it back
    // returns null, the value stored in between, and leaves the context with its brush again.
    RasterBrush* brush = DrawContextSetBrush(c.get(), nullptr);
    EXPECT_NE(brush, nullptr);
    EXPECT_EQ(DrawContextSetBrush(c.get(), brush), nullptr);

    // Without a context the answers are fixed and do not always match the defaults: opacity gives
    // 255 as a new context would, but the draw operation gives 0 where the default is 1, and
    // dithering gives -1 where it is 3.
    EXPECT_EQ(DrawContextSetOpacity(nullptr, 3), 255);
    EXPECT_EQ(DrawContextSetDrawOp(nullptr, 3), 0);
    EXPECT_EQ(DrawContextSetMergeMode(nullptr, 3), 0);
    EXPECT_EQ(DrawContextSetDither(nullptr, 3), -1);
    EXPECT_EQ(DrawContextGetResampling(nullptr), 0);
    EXPECT_EQ(DrawContextSetResampling(nullptr, 2), 0);
    EXPECT_EQ(DrawContextSetResampling(c.get(), 2), 1);
    EXPECT_EQ(DrawContextGetResampling(c.get()), 2);
    EXPECT_EQ(DrawContextSetResampling(c.get(), 1), 2);
    EXPECT_EQ(DrawContextGetPen(nullptr), nullptr);
    EXPECT_EQ(DrawContextFree(nullptr), 1);

    // The colour setters hand back the old colour through their first argument. Here that is the
    // default yellow, whose red is 255.
    ColorRecord previous{}, colour = Rgb(1, 2, 3);
    DrawContextSetForeColor(&previous, c.get(), &colour);
    EXPECT_EQ(previous.value[2], 255);
    ColorRecord out{};
    DrawContextGetForeColor(&out, c.get());
    EXPECT_EQ(out.value[2], 1);
    // With no context there is no old colour to report, so the new one comes back: 3 is the blue
    // of Rgb(1, 2, 3), neither the default back blue of 200 nor the 0 left in previous.
    DrawContextSetBackColor(&previous, nullptr, &colour);
    EXPECT_EQ(previous.value[0], 3);

    // A null point must neither report the old origin nor change it. Had it been reported, old.x
    // would be 5 instead of the 0 from the first swap; the getter then shows that 6 is still
    // stored.
    RasterPoint old{}, p{5, 6};
    DrawContextSetOrigin(&old, c.get(), &p);
    DrawContextSetOrigin(&old, c.get(), nullptr); // nothing happens
    EXPECT_EQ(old.x, 0);
    DrawContextGetOrigin(&old, c.get());
    EXPECT_EQ(old.y, 6);
}

// The origin is subtracted, the distance is scaled, and the offset is added last. 100 world units
// cover 50 pixels, and the negative y extent turns the axis over, so world y 20 lands on row 99
// and larger y moves towards row 0.
TEST_F(DrawContextTest, MappingWithScaleOriginAndOffset) {
    ContextPtr c(DrawContextCreate());
    EXPECT_TRUE(DrawContextSetScale(c.get(), 100, 100, 50, -50));
    const RasterPoint origin{10, 20}, offset{0, 99};
    DrawContextSetOrigin(nullptr, c.get(), &origin);
    DrawContextSetOffset(nullptr, c.get(), &offset);
    RasterPoint out{};
    const RasterPoint a{10, 20}, b{109, 119};
    DrawContextMapPoint(&out, c.get(), &a);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 99);
    // Both distances are 99. For x, floor(99.5 * 0.5) is 49; for y the same 49 is subtracted from
    // the offset, and 99 - 49 gives 50.
    DrawContextMapPoint(&out, c.get(), &b);
    EXPECT_EQ(out.x, 49);
    EXPECT_EQ(out.y, 50);
    // A bare length is scaled without origin or offset: floor(7.5 * 0.5) is 3.
    EXPECT_EQ(DrawContextScaleX(c.get(), 7), 3);
    RasterRect r{};
    // The rectangle is given by its corner and size, but the result has inclusive edges: the last
    // column is 10 + 100 - 1 = 109, which maps to 49, so right is 49 and not 50.
    DrawContextMapRect(&r, c.get(), 10, 20, 100, 100);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 49);
    EXPECT_EQ(r.top, 99);
    EXPECT_EQ(r.bottom, 50);

    ContextPtr copy(DrawContextCreate());
    EXPECT_TRUE(DrawContextCopyMapping(copy.get(), c.get()));
    DrawContextMapPoint(&out, copy.get(), &b);
    EXPECT_EQ(out.y, 50);
    // The current position is kept in pixels, already mapped: world x 109 is stored as 49.
    EXPECT_TRUE(DrawContextMoveTo(copy.get(), &b));
    EXPECT_EQ(copy->current.x, 49);

    // A zero term maps that axis to the offset.
    EXPECT_FALSE(DrawContextSetScale(c.get(), 100, 0, 50, 50));
    // The scale call answers false, yet the zero is stored. wy starts at 1 so that the 0 can only
    // come from the getter, which accepts null for the terms the caller does not want.
    int wx = 0, wy = 1;
    DrawContextGetScale(c.get(), &wx, &wy, nullptr, nullptr);
    EXPECT_EQ(wy, 0);
    DrawContextMapPoint(&out, c.get(), &b);
    EXPECT_EQ(out.y, 99);
    EXPECT_EQ(DrawContextScaleY(c.get(), 50), 0);
}

// The kind carries the signs: 0 for a zero term, 1 for equal terms, 2 for opposite ones, and 3 to
// 6 for unequal magnitudes with neither, the second, the first or both terms negative.
TEST_F(DrawContextTest, RatioKinds) {
    struct Case {
        int a, b, kind;
        // The ratio is that of the magnitudes, so 4 and -2 give 2.0. A zero term gives 1.0, which
        // keeps the division by zero out.
        double aOverB;
        int mapped; // of a world distance 9
    } cases[] = {{0, 5, 0, 1.0, 0},   {5, 5, 1, 1.0, 9},   {5, -5, 2, 1.0, -9}, {4, 2, 3, 2.0, 4},
                 {4, -2, 4, 2.0, -4}, {-4, 2, 5, 2.0, -5}, {-4, -2, 6, 2.0, 5}};
    for (const Case& c : cases) {
        double ab = 0, ba = 0;
        EXPECT_EQ(DrawContextRatioKind(c.a, c.b, &ab, &ba), c.kind) << c.a << "/" << c.b;
        EXPECT_DOUBLE_EQ(ab, c.aOverB);
        ContextPtr context(DrawContextCreate());
        // Only x is under test, so y stays 1 to 1. For -4 and 2, a distance of 9 gives floor(-8.5
        // * 0.5) = -5, while for 4 and -2 it gives -floor(9.5 * 0.5) = -4; the halves do not
        // mirror each other.
        DrawContextSetScale(context.get(), c.a, 1, c.b, 1);
        RasterPoint out{}, in{9, 0};
        DrawContextMapPoint(&out, context.get(), &in);
        EXPECT_EQ(out.x, c.mapped) << c.a << "/" << c.b;
    }
}

// Points mapped in a batch land where DrawContextMapPoint puts them one by one, and both where
// floor and saturation put them: for every kind of ratio, at distances each side of the origin,
// on and beside the halves where floor steps, and far enough out to saturate.
TEST_F(DrawContextTest, MappedPointsFloorAndSaturate) {
    // World extents come before device extents, in the order the scale call takes them: {3, 10, 7,
    // -1} means 7/3 pixels a unit across and a flipped tenth of a pixel a unit down.
    struct Case {
        int wx, wy, dx, dy;
    } cases[] = {{3, 3, 3, 3},
                 {3, 3, -3, -3},
                 {7, -7, 2, 2},
                 {-7, 7, 2, 2},
                 {-100, -100, 37, 37},
                 {3, 10, 7, -1},
                 {1, 1, 1 << 20, 1 << 20},
                 {1 << 20, -(1 << 20), 3, 3}};
    std::vector<RasterPoint> world;
    // INT32_MIN itself is left out because -v is computed for the y coordinate, and negating it
    // would overflow an int.
    for (int v : {0, 1, -1, 2, -2, 3, -3, 99, -99, 100, -100, 1 << 12, -(1 << 12), 1 << 30, -(1 << 30),
                  INT32_MAX, INT32_MIN + 1, 123456789, -987654321})
        world.push_back({v, -v / 3});
    for (int v = -60; v <= 60; ++v)
        world.push_back({7 * v + 3, 11 * v - 5});
    const RasterPoint origin{-17, 40}, offset{1000, -250};
    for (const Case& k : cases) {
        ContextPtr c(DrawContextCreate());
        DrawContextSetScale(c.get(), k.wx, k.wy, k.dx, k.dy);
        DrawContextSetOrigin(nullptr, c.get(), &origin);
        DrawContextSetOffset(nullptr, c.get(), &offset);
        // A second model of the mapping in 64 bits, indexed by the context's own kind and ratio.
        // It checks the arithmetic only; how the kind is chosen is checked by RatioKinds.
        auto expected = [](int kind, double ratio, int64_t d, int64_t off) -> int64_t {
            // The clamp comes before the cast because converting a double outside the integer's
            // range is undefined. A NaN, the one value unequal to itself, becomes 0.
            auto floored = [](double v) -> int64_t {
                const double f = std::floor(v);
                return f != f ? 0 : static_cast<int64_t>(std::clamp(f, double(INT32_MIN), double(INT32_MAX)));
            };
            const double dd = static_cast<double>(d);
            // Half a unit is added before scaling, and the flipped kinds negate after the floor.
            // At distance 9 and ratio 0.5 that gives -floor(4.75) = -4, where flooring the
            // negative product would give -5.
            const int64_t mapped[] = {0,
                                      d,
                                      -d,
                                      floored((dd + 0.5) * ratio),
                                      -floored((dd + 0.5) * ratio),
                                      floored((-dd + 0.5) * ratio),
                                      -floored((-dd + 0.5) * ratio)};
            // Saturation happens twice, before and after the offset. A y that saturates at
            // 2147483647 still takes the offset of -250 and ends at 2147483397, not at the limit.
            return std::clamp<int64_t>(off + mapped[kind], INT32_MIN, INT32_MAX);
        };
        std::vector<RasterPoint> batch(world.size());
        ASSERT_TRUE(
            DrawContextMapPoints(batch.data(), c.get(), world.data(), static_cast<int>(world.size())));
        for (size_t i = 0; i < world.size(); ++i) {
            RasterPoint one{};
            DrawContextMapPoint(&one, c.get(), &world[i]);
            // The coordinate is widened before the subtraction, since 2147483647 - (-17) does not
            // fit in 32 bits.
            const int64_t x =
                expected(c->kindX, c->devicePerWorldX, int64_t{world[i].x} - origin.x, offset.x);
            const int64_t y =
                expected(c->kindY, c->devicePerWorldY, int64_t{world[i].y} - origin.y, offset.y);
            EXPECT_EQ(batch[i].x, x) << k.wx << "/" << k.dx << " at " << world[i].x;
            EXPECT_EQ(batch[i].y, y) << k.wy << "/" << k.dy << " at " << world[i].y;
            EXPECT_EQ(one.x, x);
            EXPECT_EQ(one.y, y);
        }
    }
}

// Rectangles have inclusive edges and y grows upwards, so top is the larger of top and bottom. The
// arguments are left, top, right, bottom.
TEST_F(DrawContextTest, Rectangles) {
    RasterRect a{}, b{}, out{};
    RasterRectSet(&a, 0, 10, 5, 0);
    RasterRectSet(&b, 5, 20, 9, 3);
    EXPECT_TRUE(RasterRectIntersect(&out, &a, &b)); // they share one column
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.right, 5);
    EXPECT_EQ(out.top, 10);
    EXPECT_EQ(out.bottom, 3);
    // One column further right, 0 to 5 and 6 to 9 no longer meet. The failed intersection still
    // writes its result, a fixed empty rectangle.
    RasterRectSet(&b, 6, 20, 9, 3);
    EXPECT_FALSE(RasterRectIntersect(&out, &a, &b));
    RasterRect empty{0, -1, -1, 0};
    EXPECT_TRUE(RasterRectEqual(&out, &empty));
    EXPECT_TRUE(RasterRectUnion(&out, &a, &b));
    EXPECT_EQ(out.right, 9);
    EXPECT_EQ(out.top, 20);
    EXPECT_TRUE(RasterRectUnion(&out, &empty, &a));
    EXPECT_TRUE(RasterRectEqual(&out, &a));
    // out is preset to b to show that a union of two empty rectangles leaves the result untouched,
    // unlike a failed intersection.
    out = b;
    EXPECT_FALSE(RasterRectUnion(&out, &empty, &empty));
    EXPECT_TRUE(RasterRectEqual(&out, &b));

    // Inflating moves the edges outwards, so top goes up from 10 to 12 and bottom down from 0 to
    // -2. Offsetting then adds 2 to both.
    RasterRectInflate(&a, 1, 2);
    EXPECT_EQ(a.left, -1);
    EXPECT_EQ(a.top, 12);
    EXPECT_EQ(a.bottom, -2);
    RasterRectOffset(&a, 1, 2);
    EXPECT_EQ(a.bottom, 0);
    RasterRect flipped{9, 0, 1, 7};
    RasterRectNormalize(&out, &flipped);
    EXPECT_EQ(out.left, 1);
    EXPECT_EQ(out.top, 7);

    const RasterPoint points[3] = {{3, 3}, {-1, 8}, {5, -2}};
    EXPECT_TRUE(RasterRectBoundPoints(&out, points, 3));
    EXPECT_EQ(out.left, -1);
    EXPECT_EQ(out.right, 5);
    EXPECT_EQ(out.top, 8);
    EXPECT_EQ(out.bottom, -2);
    EXPECT_FALSE(RasterRectBoundPoints(&out, points, 0));
    // Inclusive edges again: an image 4 wide and 3 high ends at column 3 and row 2.
    ImagePtr image = MakeImage(RIMG_GREY8, 4, 3);
    RasterRectOfImage(&out, image.get());
    EXPECT_EQ(out.top, 2);
    EXPECT_EQ(out.right, 3);
}

struct Calls {
    std::vector<unsigned> positions;
    unsigned total = 0;
    int stopAt = 0; // answer 0 at this call (1-based), 0 = never
};

// The position is stored before the answer is chosen, so the call that stops the work is recorded
// too. The data pointer must be a Calls that outlives the run.
int Record(unsigned position, unsigned total, void* data) {
    auto* calls = static_cast<Calls*>(data);
    calls->positions.push_back(position);
    calls->total = total;
    return calls->stopAt && static_cast<int>(calls->positions.size()) == calls->stopAt ? 0 : 1;
}

// Rows run until the tracker stops them: the rows done.
int RunRows(DrawContext* context, int rows) {
    RasterProgress tracker;
    RasterProgressBegin(&tracker, context, rows);
    // A row counts as done when it is reported, so a stop at index 4 returns 5.
    for (int row = 0; row < rows; ++row)
        if (!RasterProgressRow(&tracker)) return row + 1;
    return rows;
}

// Reports are evenly spaced and end on the last row. 45 rows give a step of 2 from row 5, since 45
// = 5 + 20 * 2; 40 rows give 20 calls from row 2; 7 rows report each one.
TEST_F(DrawContextTest, ProgressSchedules) {
    ContextPtr c(DrawContextCreate());
    struct Case {
        int rows;
        std::vector<unsigned> expected;
    } cases[] = {{45, {5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45}},
                 {40, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40}},
                 {7, {1, 2, 3, 4, 5, 6, 7}}};
    for (const Case& k : cases) {
        Calls calls;
        c->progress = Record;
        c->progressData = &calls;
        EXPECT_EQ(RunRows(c.get(), k.rows), k.rows);
        EXPECT_EQ(calls.positions, k.expected) << k.rows;
        EXPECT_EQ(calls.total, static_cast<unsigned>(k.rows));
    }
    // The context still points at the loop's last Calls, which is gone by now, so the data pointer
    // is replaced before rows run again. The first report of 45 rows comes at row 5, which is
    // where the run stops.
    Calls stop;
    stop.stopAt = 1;
    c->progressData = &stop;
    EXPECT_EQ(RunRows(c.get(), 45), 5);
    c->progress = nullptr;
    EXPECT_EQ(RunRows(c.get(), 45), 45);
}

TEST_F(DrawContextTest, NestedProgressRanges) {
    ContextPtr c(DrawContextCreate());
    Calls calls;
    c->progress = Record;
    c->progressData = &calls;
    RasterProgressRange range;
    // One of four parts is claimed on a scale of 512, so 20 rows end at 128, and the callback sees
    // 512 as the total whatever the row count.
    RasterProgressPush(&range, c.get(), 1, 4);
    EXPECT_EQ(RunRows(c.get(), 20), 20);
    EXPECT_EQ(calls.positions.back(), 128u);
    EXPECT_EQ(calls.total, 512u);
    // The next two parts span 256, starting where the first ended. Row 1 of 10 reports 128 + 25 =
    // 153, the fraction dropped, and the last row reaches 384.
    RasterProgressStep(&range, 2);
    calls.positions.clear();
    RunRows(c.get(), 10);
    EXPECT_EQ(calls.positions.front(), 128u + 256u / 10);
    EXPECT_EQ(calls.positions.back(), 384u);
    // The remainder, 384 to 512, goes to the last piece of work. Popping must then put back both
    // the callback and its data, or later work would report through the finished range.
    RasterProgressRest(&range);
    RunRows(c.get(), 3);
    EXPECT_EQ(calls.positions.back(), 512u);
    RasterProgressPop(&range, c.get());
    EXPECT_EQ(c->progress, Record);
    EXPECT_EQ(c->progressData, &calls);

    // Without a callback nothing is installed.
    c->progress = nullptr;
    // The range calls stay paired even when nobody listens, so callers need no test of their own;
    // the context's callback has to remain null throughout.
    RasterProgressPush(&range, c.get(), 1, 2);
    EXPECT_EQ(c->progress, nullptr);
    RasterProgressStep(&range, 1);
    RasterProgressPop(&range, c.get());
    EXPECT_EQ(c->progress, nullptr);
}

} // namespace
