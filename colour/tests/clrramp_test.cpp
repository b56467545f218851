// Fountain colour ramps: RGB stepping with and without a mid-point, the HSB ramp's directions,
// the colour-list ramp's work table, CMYK ramps and ramps in the fill's model.
#include "clrinks.h"
#include "colour_test.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

class RampTest : public ColourTest {
  protected:
    void TearDown() override {
        InkTableRelease();
        ColourTest::TearDown();
    }
};

ColorRecord Rgb(int red, int green, int blue) {
    ColorRecord r;
    ClrMakeRgb(&r, red, green, blue);
    return r;
}

// The fountain part of a fill: steps, blend, mid-point flag and mid-point, and its stops.
FillFountain Fountain(int steps, int blend, int midFlag, int midPoint,
                      std::initializer_list<FountainStop> stops) {
    FillFountain f{};
    f.type = kFountainLinear;
    f.steps = static_cast<int16_t>(steps);
    f.blend = static_cast<int16_t>(blend);
    f.midFlag = static_cast<int16_t>(midFlag);
    f.midPoint = static_cast<int16_t>(midPoint);
    for (const FountainStop& stop : stops)
        f.stops[f.stopCount++] = stop;
    return f;
}

uint32_t Grey(int v) {
    return static_cast<uint32_t>(v | v << 8 | v << 16);
}

TEST_F(RampTest, RgbSteps) {
    const ColorRecord black = Rgb(0, 0, 0), white = Rgb(255, 255, 255);
    struct Case {
        int n, midMode, midPoint;
        std::vector<int> levels;
    } cases[] = {
        {5, 0, 20, {0, 63, 127, 191, 255}},
        {5, 1, 50, {0, 63, 127, 191, 255}},
        {10, 1, 20, {0, 63, 127, 145, 163, 182, 200, 218, 236, 255}},
        {4, 1, 90, {0, 63, 127, 255}}, // G limited to n - 2; H = 1 leaves no second half
        {3, 1, 0, {0, 127, 255}},      // G at least 1
        {2, 0, 50, {0, 255}},
        {1, 0, 50, {0}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> table(static_cast<size_t>(c.n) + 1, 0xDEADBEEF);
        EXPECT_EQ(ClrFountainRampRgb(0, &black, &white, c.n, c.midMode, c.midPoint, table.data()), 1);
        for (int i = 0; i < c.n; ++i)
            EXPECT_EQ(table[i], Grey(c.levels[i])) << "n " << c.n << " entry " << i;
        EXPECT_EQ(table[c.n], 0xDEADBEEF) << "n " << c.n;
    }
    // Falling channels and the palette-relative bit.
    uint32_t table[3];
    const ColorRecord red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
    ClrFountainRampRgb(1, &red, &blue, 3, 0, 0, table);
    EXPECT_EQ(table[0], 0x020000FFu);
    EXPECT_EQ(table[1], 0x027F0080u); // a falling channel truncates toward zero: 255 - 127
    EXPECT_EQ(table[2], 0x02FF0000u);
}

TEST_F(RampTest, HsbDirections) {
    const ColorRecord red = Rgb(255, 0, 0), green = Rgb(0, 255, 0);
    struct Case {
        const ColorRecord *start, *end;
        int direction;
        uint32_t refs[3];
    } cases[] = {
        {&red, &green, 1, {0x0000FF, 0xFF0000, 0x00FF00}}, // 360 down to 120 passes blue (240)
        {&red, &green, 2, {0x0000FF, 0x00FFFF, 0x00FF00}}, // 0 up to 120 passes yellow (60)
        {&red, &red, 1, {0x0400FF, 0xFFFF00, 0x0000FF}},   // 359 down to 0 passes cyan (180)
        {&red, &red, 2, {0x0000FF, 0xFBFF00, 0x0400FF}},   // 0 up to 359 passes 179
        {&green, &red, 2, {0x00FF00, 0xFF0000, 0x0000FF}}, // 120 up to 360 passes blue
    };
    for (const Case& c : cases) {
        uint32_t table[3];
        EXPECT_EQ(ClrFountainRampHsb(0, c.start, c.end, 3, 0, 50, c.direction, table), 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(table[i], c.refs[i]) << "direction " << c.direction << " entry " << i;
    }
}

TEST_F(RampTest, ColourListRamp) {
    FillFountain fill =
        Fountain(3, 3, 0, 50, {{Rgb(255, 0, 0), 0, {}}, {Rgb(0, 255, 0), 50, {}}, {Rgb(0, 0, 255), 100, {}}});
    uint32_t table[3];
    ASSERT_EQ(ClrFountainRampCustom(0, &fill, 0, table), 1);
    EXPECT_EQ(table[0], 0x0000FFu);
    EXPECT_EQ(table[1], 0x00A857u); // work entry 33: 33/50 of red to green
    EXPECT_EQ(table[2], 0xFF0000u);

    // Many steps: c = 3 work entries per percent; the ends stay exact.
    fill.steps = 0;
    std::vector<uint32_t> many(250);
    ASSERT_EQ(ClrFountainRampCustom(1, &fill, 250, many.data()), 1);
    EXPECT_EQ(many[0], 0x020000FFu);
    EXPECT_EQ(many[125], 0x0200FF00u);
    EXPECT_EQ(many[249], 0x02FF0000u);

    // Positions out of order and beyond 100 stay inside the work table.
    const FillFountain oddFill =
        Fountain(5, 3, 0, 50, {{Rgb(9, 9, 9), 80, {}}, {Rgb(1, 1, 1), 10, {}}, {Rgb(2, 2, 2), 300, {}}});
    uint32_t oddTable[5];
    EXPECT_EQ(ClrFountainRampCustom(0, &oddFill, 0, oddTable), 1);
    EXPECT_EQ(oddTable[4], Grey(1)); // work entry 100: 100/290 of the way from 1 to 2
}

TEST_F(RampTest, RampBlocks) {
    FillFountain fill = Fountain(0, 0, 0, 50, {{Rgb(0, 0, 0), 0, {}}, {Rgb(255, 255, 255), 100, {}}});
    MemHandle table = 12345;
    EXPECT_EQ(ClrFountainRamp(0, &fill, 0, &table), 0);
    EXPECT_EQ(table, 12345u);

    ASSERT_EQ(ClrFountainRamp(0, &fill, 5, &table), 1);
    ASSERT_NE(table, 0u);
    EXPECT_EQ(MemSize(table), 20);
    auto* refs = static_cast<uint32_t*>(MemLock(table, 0));
    EXPECT_EQ(refs[1], Grey(63));
    MemFreeHandle(&table);

    fill.blend = 9; // unknown blend: black
    ASSERT_EQ(ClrFountainRamp(0, &fill, 3, &table), 1);
    refs = static_cast<uint32_t*>(MemLock(table, 0));
    EXPECT_EQ(refs[0] | refs[1] | refs[2], 0u);
    MemFreeHandle(&table);

    fill.blend = 0;
    standin::SetAllocationLimit(8);
    EXPECT_EQ(ClrFountainRamp(0, &fill, 3, &table), 0);
    EXPECT_EQ(table, 0u);
}

TEST_F(RampTest, CmykAndModelRamps) {
    ColorRecord a, b;
    ClrMake(&a, kModelCmyk100, 0, 0, 0, 0);
    ClrMake(&b, kModelCmyk100, 100, 50, 0, 0);
    const FillFountain fill = Fountain(3, 0, 0, 50, {{a, 0, {}}, {b, 100, {}}});
    MemHandle table = 0;
    ASSERT_EQ(ClrFountainRampCmyk(&fill, 0, &table), 1);
    auto* records = static_cast<ColorRecord*>(MemLock(table, 0));
    EXPECT_EQ(records[1].model, kModelCmyk100);
    EXPECT_EQ(std::memcmp(records[1].value, "\x32\x19\x00\x00", 4), 0);
    EXPECT_TRUE(ClrEqual(&records[2], &b));
    MemFreeHandle(&table);

    struct Case {
        ColorRecord start, end;
        int model;
    } cases[] = {
        {a, b, kModelCmyk100},
        {Rgb(0, 0, 0), b, kModelCmyk100},
        {b, Rgb(0, 0, 0), kModelCmyk100},
    };
    ClrMake(&cases[1].start, kModelGrey, 0); // a grey start takes the end's model
    ClrMake(&cases[2].end, kModelGrey, 0);
    for (const Case& c : cases) {
        const FillFountain f = Fountain(4, 0, 0, 50, {{c.start, 0, {}}, {c.end, 100, {}}});
        ASSERT_EQ(ClrFountainRampInModel(0, &f, 0, &table), 1);
        records = static_cast<ColorRecord*>(MemLock(table, 0));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(records[i].model, c.model);
        MemFreeHandle(&table);
    }
    ColorRecord spot;
    ClrMakeSpot(&spot, 0, 100);
    const FillFountain f = Fountain(2, 0, 0, 50, {{spot, 0, {}}, {a, 100, {}}});
    ASSERT_EQ(ClrFountainRampInModel(0, &f, 0, &table), 1);
    records = static_cast<ColorRecord*>(MemLock(table, 0));
    EXPECT_EQ(records[0].model, kModelRgb);
    EXPECT_EQ(records[1].model, kModelRgb);
    MemFreeHandle(&table);
}

} // namespace
