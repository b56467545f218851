// Brushes: creation rules, the fields each kind takes, modification and ramp colours.
#include "draw_test.h"

namespace {

using BrushTest = RasterTest;

// Builds a brush from the few arguments the tests vary. Every ramp colour is Rgb(1, 2, 3) and the
// last argument, the fill rule, is 1, values that later checks rely on. The result owns the brush
// and is null when creation is refused.
BrushPtr Create(uint32_t kind, uint32_t count, int angle = 0, int cx = 0, int cy = 0, int pad = 0,
                const uint32_t* positions = nullptr) {
    // At least one record is kept, so that ramp.data() points at a real colour even when count is
    // 0.
    std::vector<ColorRecord> ramp(count ? count : 1, Rgb(1, 2, 3));
    return BrushPtr(RasterBrushCreate(kind, 7, count, ramp.data(), positions, nullptr, nullptr, angle, cx, cy,
                                      pad, nullptr, nullptr, 1));
}

TEST_F(BrushTest, RampLimitsAndPositions) {
    BrushPtr full = Create(BRUSH_LINEAR, 256);
    ASSERT_TRUE(full);
    // Without given positions the ramp numbers its own entries: the last of 256 sits at 255.
    EXPECT_EQ(full->rampPositions[255], 255u);
    EXPECT_EQ(Create(BRUSH_LINEAR, 257), nullptr);
    BrushPtr empty = Create(BRUSH_SOLID, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->rampCount, 0u);
    EXPECT_EQ(empty->midpoint, 50);
    EXPECT_EQ(empty->startColor.model, kModelRgb);
    EXPECT_EQ(empty->callbackData, 0u);

    const uint32_t good[3] = {0, 10, 30};
    BrushPtr positioned = Create(BRUSH_LINEAR, 3, 0, 0, 0, 0, good);
    ASSERT_TRUE(positioned);
    EXPECT_EQ(positioned->rampPositions[2], 30u);
    // Positions that do not start at 0 or do not rise strictly are refused.
    const uint32_t shifted[3] = {5, 10, 30}, flat[3] = {0, 10, 10}, falling[3] = {0, 10, 9};
    // Each array breaks one rule: the first starts at 5, the second repeats 10, the third drops
    // from 10 to 9.
    for (const uint32_t* bad : {shifted, flat, falling})
        EXPECT_EQ(Create(BRUSH_LINEAR, 3, 0, 0, 0, 0, bad), nullptr);
    standin::FailAllocation(1);
    EXPECT_EQ(Create(BRUSH_SOLID, 1), nullptr);
}

TEST_F(BrushTest, FieldsTakenByKind) {
    struct Case {
        uint32_t kind;
        uint32_t angle, centreX, centreY, pad;
    } cases[] = {{BRUSH_HOLLOW, 0, 0, 0, 0},      {BRUSH_SOLID, 0, 0, 0, 0},
                 {BRUSH_LINEAR, 30, 0, 0, 20},    {BRUSH_RADIAL, 0, 100, 100, 20},
                 {BRUSH_SQUARE, 0, 100, 100, 20}, {BRUSH_CONICAL, 30, 100, 100, 0},
                 {BRUSH_TILE, 0, 0, 0, 0},        {BRUSH_TILE_CALLBACK, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        // Each kind gets the same angle 30, centre (150, -5) and pad 20, so the table shows which
        // it takes; a field not taken stays 0. Both centre values are out of range and become 100,
        // even the negative one.
        BrushPtr b = Create(c.kind, 1, 30, 150, -5, 20);
        ASSERT_TRUE(b);
        EXPECT_EQ(static_cast<uint32_t>(b->angle), c.angle) << c.kind;
        EXPECT_EQ(b->centreX, c.centreX) << c.kind;
        EXPECT_EQ(b->centreY, c.centreY) << c.kind;
        EXPECT_EQ(b->edgePad, c.pad) << c.kind;
        EXPECT_EQ(b->fillRule, 1);
    }
    // 100 is still within range, and 99 shows that a valid centre is not replaced by 100.
    BrushPtr centred = Create(BRUSH_RADIAL, 1, 0, 100, 99);
    EXPECT_EQ(centred->centreX, 100u);
    EXPECT_EQ(centred->centreY, 99u);
    // Angles are reduced into 0-359.
    EXPECT_EQ(Create(BRUSH_LINEAR, 1, 725)->angle, 5);
    // A negative angle wraps upwards: -90 + 360 = 270.
    EXPECT_EQ(Create(BRUSH_CONICAL, 1, -90)->angle, 270);
}

TEST_F(BrushTest, ModifyKeepsWhatTheNewKindDoesNotTake) {
    BrushPtr b = Create(BRUSH_LINEAR, 3, 30, 0, 0, 20);
    ColorRecord ramp[2] = {Rgb(9, 9, 9), Rgb(8, 8, 8)};
    // A conical brush takes no pad, so the 0 passed here must leave the linear brush's 20 in
    // place.
    EXPECT_EQ(RasterBrushModify(b.get(), BRUSH_CONICAL, 5, 2, ramp, nullptr, nullptr, nullptr, 90, 50, 50, 0,
                                nullptr, nullptr, 0),
              1);
    EXPECT_EQ(b->kind, BRUSH_CONICAL);
    EXPECT_EQ(b->angle, 90);
    EXPECT_EQ(b->centreX, 50u);
    EXPECT_EQ(b->edgePad, 20u);
    EXPECT_EQ(b->rampCount, 2u);
    EXPECT_EQ(b->rampColors[2].value[2], 1); // beyond the new count: kept
    // One colour over the limit of 256: the call returns 0 and the brush must remain conical.
    std::vector<ColorRecord> many(257, Rgb(0, 0, 0));
    EXPECT_EQ(RasterBrushModify(b.get(), BRUSH_SOLID, 1, 257, many.data(), nullptr, nullptr, nullptr, 0, 0, 0,
                                0, nullptr, nullptr, 0),
              0);
    EXPECT_EQ(b->kind, BRUSH_CONICAL);
    EXPECT_EQ(RasterBrushModify(nullptr, BRUSH_SOLID, 1, 1, ramp, nullptr, nullptr, nullptr, 0, 0, 0, 0,
                                nullptr, nullptr, 0),
              0);
}

TEST_F(BrushTest, RampColourAccess) {
    BrushPtr b = Create(BRUSH_SOLID, 2);
    ColorRecord previous = Rgb(5, 5, 5), colour = Rgb(200, 100, 50), out{};
    // A refused index still writes to previous: its model goes from that of Rgb(5, 5, 5) to 0.
    RasterBrushSetRampColor(&previous, b.get(), &colour, 2); // index == count
    EXPECT_EQ(previous.model, 0);
    RasterBrushSetRampColor(&previous, b.get(), &colour, 1);
    EXPECT_EQ(previous.model, kModelRgb);
    // Red is stored at value[2], so the replaced Rgb(1, 2, 3) reads 1 here and the new colour 200
    // below.
    EXPECT_EQ(previous.value[2], 1);
    RasterBrushGetRampColor(&out, b.get(), 1);
    EXPECT_EQ(out.value[2], 200);
    out = Rgb(7, 7, 7);
    // Unlike the setter, the getter leaves its output untouched when the index is out of range, so
    // the 7 survives.
    RasterBrushGetRampColor(&out, b.get(), 2);
    EXPECT_EQ(out.value[2], 7);
    EXPECT_EQ(RasterBrushFree(nullptr), 1);
}

} // namespace
