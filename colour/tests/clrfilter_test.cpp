// Colour filters: the weight from the amount, each pixel rule, the false-colour and ramp
// tables, and the lists that stack and own filters.
#include "clrinks.h"
#include "colour_test.h"

#include <cstring>

namespace {

// Checks colour filters by building them, running them on known pixels and comparing exact
// integers. A single filter is run through its own routine pointer; stacked ones go through a list
// that works on rows, colour records or three plain ints. The list calls also settle ownership: a
// successful push hands the filter to the list, while a refused push or a pop leaves it with the
// caller, who frees it. The fixture releases the ink table before the base class tears down.
class FilterTest : public ColourTest {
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

struct Pixel {
    int red, green, blue;
    bool operator==(const Pixel&) const = default;
};

// The pixel is taken by value and the routine writes its result over the three ints, so the
// caller's pixel stays as it was and the changed copy comes back.
Pixel Filter(ColorFilter* f, Pixel p) {
    EXPECT_EQ(f->routine(f, &p.red, &p.green, &p.blue), 1);
    return p;
}

TEST_F(FilterTest, WeightFromAmount) {
    // The weight is amount / 4 cut towards zero, so 7 gives 1 and -7 gives -1. At 1000 and beyond
    // it is 256 instead of 250, likewise below zero, which makes full strength an exact 256/256;
    // 999 still gives 249.
    struct Case {
        int amount, weight;
    } cases[] = {{1000, 256}, {1500, 256}, {-1000, -256}, {-2000, -256}, {0, 0},
                 {7, 1},      {-7, -1},    {999, 249},    {400, 100}};
    for (const Case& c : cases) {
        ColorFilter* f = ClrFilterCreate(nullptr, c.amount, 0, nullptr);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->weight, c.weight) << c.amount;
        EXPECT_EQ(f->inverseWeight, 256 - c.weight) << c.amount;
        EXPECT_EQ(f->key, 0);
        EXPECT_EQ(f->first[0], 128);
        EXPECT_EQ(f->second[2], 0);
        ClrFilterFree(f);
    }
}

TEST_F(FilterTest, PixelRules) {
    const ColorRecord red = Rgb(255, 0, 0), some = Rgb(100, 200, 0), white = Rgb(255, 255, 255);
    const ColorRecord black = Rgb(0, 0, 0);
    // Kind 0 blends: amount 500 is weight 125 and inverse 131, so red is (30 * 131 + 255 * 125) /
    // 256 = 139. Kind 4 adds the weight and clamps: 160 + 100 stops at 255. Kind 2 adds the colour
    // scaled by the weight: 200 * 125 / 256 = 97, and 60 + 97 = 157. Kind 8 reduces the pixel to
    // one table index, here 100, which a black to white ramp returns as grey 100.
    struct Case {
        int kind, amount;
        const ColorRecord *first, *second;
        Pixel in, out;
    } cases[] = {
        {0, 0, &red, nullptr, {30, 60, 90}, {30, 60, 90}},
        {0, 1000, &red, nullptr, {30, 60, 90}, {255, 0, 0}},
        {0, 500, &red, nullptr, {30, 60, 90}, {139, 30, 46}},
        {1, 1000, &red, nullptr, {30, 60, 90}, {30, 0, 0}},
        {1, -4, &red, nullptr, {30, 60, 90}, {30, 0, 0}}, // a negative weight taken unsigned
        {3, 0, nullptr, nullptr, {30, 60, 90}, {225, 195, 165}},
        {4, 400, nullptr, nullptr, {30, 160, 250}, {130, 255, 255}},
        {4, -400, nullptr, nullptr, {30, 160, 250}, {0, 60, 150}},
        {5, 0, &red, nullptr, {30, 60, 90}, {255, 59, 59}},
        {6, 1000, &some, nullptr, {30, 60, 90}, {130, 255, 90}},
        {2, 500, &some, nullptr, {30, 60, 90}, {78, 157, 90}},
        {7, 0, nullptr, nullptr, {15, 15, 15}, {131, 230, 255}},
        {7, 0, nullptr, nullptr, {31, 31, 31}, {0, 204, 255}},
        {7, 4, nullptr, nullptr, {255, 255, 254}, {255, 255, 255}}, // (1 + 254) wraps to the last entry
        {8, 0, &black, &white, {90, 100, 110}, {100, 100, 100}},
    };
    for (const Case& c : cases) {
        ColorFilter* f = ClrFilterCreate(c.first, c.amount, c.kind, c.second);
        ASSERT_NE(f, nullptr);
        Pixel got = Filter(f, c.in);
        EXPECT_EQ(got.red, c.out.red) << "kind " << c.kind << " amount " << c.amount;
        EXPECT_EQ(got.green, c.out.green) << "kind " << c.kind << " amount " << c.amount;
        EXPECT_EQ(got.blue, c.out.blue) << "kind " << c.kind << " amount " << c.amount;
        ClrFilterFree(f);
    }
}

TEST_F(FilterTest, HueRampsGoTheirOwnWay) {
    const ColorRecord red = Rgb(255, 0, 0), green = Rgb(0, 255, 0);
    ColorFilter* down = ClrFilterCreate(&red, 0, 9, &green);
    ColorFilter* up = ClrFilterCreate(&red, 0, 10, &green);
    // Entry 127: 360 down towards 120 is at hue 241 (blue), 0 up towards 120 at hue 59 (yellow).
    EXPECT_EQ(Filter(down, {128, 127, 128}), (Pixel{4, 0, 255}));
    EXPECT_EQ(Filter(up, {127, 128, 127}), (Pixel{255, 251, 0}));
    EXPECT_NE(down->table, nullptr);
    // A copy starts without a table instead of sharing the original's, so the two can be freed
    // separately. It still turns white into the second colour, so it builds a table of its own
    // from the copied end colours.
    ColorFilter* copy = ClrFilterCopy(down);
    EXPECT_EQ(copy->table, nullptr);
    EXPECT_EQ(Filter(copy, {255, 255, 255}), (Pixel{0, 255, 0}));
    ClrFilterFree(copy);
    ClrFilterFree(down);
    ClrFilterFree(up);
}

TEST_F(FilterTest, InvertTwiceRestores) {
    ColorFilterList* list = ClrFilterListCreate();
    ClrFilterListPush(list, ClrFilterCreate(nullptr, 0, 3, nullptr));
    ClrFilterListPush(list, ClrFilterCreate(nullptr, 0, 3, nullptr));
    uint8_t row[6] = {1, 2, 3, 250, 128, 0};
    ASSERT_EQ(ClrFilterListApplyToRow(list, row, 2), 1);
    EXPECT_EQ(std::memcmp(row, "\x01\x02\x03\xfa\x80\x00", 6), 0);
    // Pop hands the filter back, so it has to be freed here. One inversion remains, and 250
    // becomes 5.
    ClrFilterFree(ClrFilterListPop(list));
    ASSERT_EQ(ClrFilterListApplyToRow(list, row, 2), 1);
    EXPECT_EQ(std::memcmp(row, "\xfe\xfd\xfc\x05\x7f\xff", 6), 0);
    ClrFilterListFree(list);
}

TEST_F(FilterTest, ListsOwnAndOrderFilters) {
    ColorFilterList* list = ClrFilterListCreate();
    EXPECT_EQ(ClrFilterListCount(nullptr), 0);
    EXPECT_EQ(ClrFilterListPop(list), nullptr);
    for (int i = 0; i < kColorFilterListMax; ++i) {
        ColorFilter* f = ClrFilterCreate(nullptr, i, 4, nullptr);
        f->key = i % 2;
        ASSERT_EQ(ClrFilterListPush(list, f), 1);
    }
    ColorFilter* extra = ClrFilterCreate(nullptr, 0, 4, nullptr);
    EXPECT_EQ(ClrFilterListPush(list, extra), 0);
    ClrFilterFree(extra); // still the caller's

    ColorFilterList* clone = ClrFilterListClone(list);
    EXPECT_EQ(ClrFilterListCount(clone), kColorFilterListMax);
    EXPECT_NE(clone->filters[0], list->filters[0]);
    ClrFilterListAppendCopies(clone, list); // nothing fits: the copies are dropped
    EXPECT_EQ(ClrFilterListCount(clone), kColorFilterListMax);

    // Removal closes the gaps and keeps the order: amounts 0, 2, 4, 6 and 8 are left. The count of
    // 5 follows from kColorFilterListMax and has to be checked when that limit changes.
    ClrFilterListRemoveKey(list, 1);
    ASSERT_EQ(ClrFilterListCount(list), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list->filters[i]->amount, 2 * i);
    EXPECT_EQ(ClrFilterListIsPerChannel(list), 1);
    // Kind 5 mixes the channels, so one such filter is enough to make the whole list fail both
    // channel tests.
    ClrFilterListPush(list, ClrFilterCreate(nullptr, 0, 5, nullptr));
    EXPECT_EQ(ClrFilterListIsPerChannel(list), 0);
    EXPECT_EQ(ClrFilterListIsChannelwise(list), 0);
    EXPECT_EQ(ClrFilterListClear(list), 1);
    EXPECT_EQ(ClrFilterListCount(list), 0);
    ClrFilterListFree(list);
    ClrFilterListFree(clone);
}

TEST_F(FilterTest, ColoursComeBackInTheirModel) {
    ColorFilterList* list = ClrFilterListCreate();
    ClrFilterListPush(list, ClrFilterCreate(nullptr, 0, 3, nullptr));
    struct Case {
        ColorRecord in;
        int model;
        uint8_t value[4];
    } cases[] = {
        {{}, kModelCmyk100, {0, 0, 0, 0}},   // black inverted: white
        {{}, kModelRgb, {255, 255, 255, 0}}, // grey comes back as RGB
        {{}, kModelCmy, {255, 255, 255, 0}},
    };
    ClrInitCmykBlack(&cases[0].in);
    ClrMake(&cases[1].in, kModelGrey, 0);
    ClrMake(&cases[2].in, kModelCmy, 0, 0, 0);
    for (Case& c : cases) {
        ColorRecord out;
        ASSERT_EQ(ClrFilterListApplyToColor(list, &c.in, &out), 1);
        EXPECT_EQ(out.model, c.model);
        EXPECT_EQ(out.paletteKind, kPaletteCustom);
        EXPECT_EQ(std::memcmp(out.value, c.value, c.model == kModelCmyk100 ? 4 : 3), 0) << c.model;
        // Output and input are the same record here, and for grey the model changes to RGB while
        // it is overwritten.
        ClrFilterListApplyToColor(list, &c.in, &c.in); // in place
        EXPECT_EQ(c.in.model, c.model);
    }
    int r = 10, g = 20, b = 30;
    EXPECT_EQ(ClrFilterListApplyToRgb(list, &r, &g, &b), 1);
    EXPECT_EQ(r, 245);
    ClrFilterListFree(list);
}

} // namespace
