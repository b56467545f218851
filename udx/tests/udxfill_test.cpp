/*
 * Checks fill and outline records on their own, with no device: how many bytes a kind takes, what
 * a copy moves, how colour filters change it and how a matrix acts on it. The helpers build
 * colours and fountains by value, and the fixture keeps two filter lists that differ in how they
 * treat a fountain's stops. Expected colours come from applying the same list straight to a
 * colour, so the tests compare two routes through the library instead of fixed numbers. Many
 * comparisons are byte by byte, so unused bytes of a record count too.
 */
#include "udxfill.h"

#include "clrinks.h"
#include "walctl.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

ColorRecord Rgb(int r, int g, int b) {
    ColorRecord c;
    ClrMakeRgb(&c, r, g, b);
    return c;
}

bool Same(const ColorRecord& a, const ColorRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

UdxFill Fountain(int blend, int stops) {
    UdxFill f{};
    f.kind = kFillFountain;
    f.fountain.type = kFountainLinear;
    f.fountain.blend = static_cast<int16_t>(blend);
    f.fountain.steps = 7;
    f.fountain.stopCount = static_cast<int16_t>(stops);
    for (int i = 0; i < stops; ++i) {
        f.fountain.stops[i].colour = Rgb(10 * i, 0, 255 - 10 * i);
        // Spreads the stops evenly over 0 to 100: three stops land at 0, 50 and 100. A single stop
        // would divide by zero here, so it takes position 0.
        f.fountain.stops[i].position = static_cast<uint16_t>(stops > 1 ? 100 * i / (stops - 1) : 0);
    }
    return f;
}

class FillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lists are created after MemInit and freed before MemTerm; keep that order when
        // adding another.
        MemInit();
        invert = ClrFilterListCreate();
        ClrFilterListPush(invert, ClrFilterCreate(nullptr, 100, 3, nullptr));
        mixing = ClrFilterListCreate();
        ClrFilterListPush(mixing, ClrFilterCreate(nullptr, 100, 5, nullptr));
    }
    void TearDown() override {
        ClrFilterListFree(invert);
        ClrFilterListFree(mixing);
        MemTerm();
    }
    ColorRecord Filtered(const ColorFilterList* list, const ColorRecord& c) {
        ColorRecord out;
        ClrFilterListApplyToColor(list, &c, &out);
        return out;
    }
    ColorFilterList* invert = nullptr;
    ColorFilterList* mixing = nullptr;
};

TEST_F(FillTest, SizesByKind) {
    EXPECT_EQ(FillGetSize(nullptr), 1668);
    struct Case {
        int kind;
        int size;
    } cases[] = {{0, 4},  {1, 32}, {3, 4},  {4, 4},   {5, 4},    {6, 18},
                 {7, 64}, {8, 64}, {9, 48}, {10, 48}, {11, 252}, {12, 4}};
    // Kind 2 is left out of the table. A fountain's size depends on its stop count, so it is
    // checked apart below, from 52 bytes with no stops to 1668 with the most.
    for (const Case& c : cases) {
        UdxFill f{};
        f.kind = static_cast<int16_t>(c.kind);
        EXPECT_EQ(FillGetSize(&f), c.size) << c.kind;
    }
    const UdxFill empty = Fountain(0, 0);
    EXPECT_EQ(FillGetSize(&empty), 52);
    const UdxFill full = Fountain(3, kFountainMaxStops);
    EXPECT_EQ(FillGetSize(&full), 1668);
    // A damaged stop count never reaches past the record.
    UdxFill damaged = Fountain(0, 2);
    damaged.fountain.stopCount = 5000;
    EXPECT_EQ(FillGetSize(&damaged), 1668);
}

TEST_F(FillTest, CopiesMoveOnlyWhatTheKindHolds) {
    UdxFill src{};
    src.kind = kFillUniform;
    src.uniform.colour = Rgb(1, 2, 3);
    UdxFill dst;
    // The 0xAB bytes mark what was never written: a uniform fill takes 32 bytes, so byte 32 is the
    // first that FillCopy must leave alone. FillInitDefault clears it instead.
    std::memset(&dst, 0xAB, sizeof dst);
    FillCopy(&dst, &src);
    EXPECT_TRUE(Same(dst.uniform.colour, src.uniform.colour));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&dst)[32], 0xAB);
    FillInitDefault(&dst, &src);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&dst)[32], 0);
    EXPECT_EQ(dst.kind, kFillUniform);
    FillInitDefault(&dst, nullptr);
    EXPECT_EQ(dst.kind, kFillNone);
}

TEST_F(FillTest, ColourFiltersByKind) {
    UdxFill uniform{};
    uniform.kind = kFillUniform;
    uniform.uniform.colour = Rgb(10, 20, 30);
    UdxFill out{};
    ASSERT_EQ(FillCopyFiltered(&uniform, &out, invert), 1);
    EXPECT_TRUE(Same(out.uniform.colour, Filtered(invert, uniform.uniform.colour)));
    EXPECT_FALSE(Same(out.uniform.colour, uniform.uniform.colour));

    UdxFill mono{};
    mono.kind = kFillMonoBitmap2;
    mono.mono.first = Rgb(0, 0, 0);
    mono.mono.second = Rgb(255, 255, 255);
    mono.mono.tile.width = 99;
    ASSERT_EQ(FillCopyFiltered(&mono, &out, invert), 1);
    EXPECT_TRUE(Same(out.mono.first, Filtered(invert, mono.mono.first)));
    EXPECT_TRUE(Same(out.mono.second, Filtered(invert, mono.mono.second)));
    EXPECT_EQ(out.mono.tile.width, 99);

    // Pattern fills are copied as they are; kinds without a name become no fill.
    UdxFill vector{};
    vector.kind = kFillVector;
    vector.pattern.pattern = 42;
    ASSERT_EQ(FillCopyFiltered(&vector, &out, invert), 1);
    EXPECT_EQ(std::memcmp(&out, &vector, 48), 0);
    for (int kind : {3, 4, 5, 13}) {
        UdxFill odd{};
        odd.kind = static_cast<int16_t>(kind);
        // Starts from another kind, so that a call that leaves out untouched cannot pass for one
        // that wrote kFillNone.
        out.kind = kFillUniform;
        ASSERT_EQ(FillCopyFiltered(&odd, &out, invert), 1);
        EXPECT_EQ(out.kind, kFillNone) << kind;
    }
}

TEST_F(FillTest, FountainsKeepTheirStopsOnlyUnderChannelFiltersAndADirectBlend) {
    const UdxFill direct = Fountain(0, 3);
    UdxFill out{};
    ASSERT_EQ(FillCopyFiltered(&direct, &out, invert), 1);
    EXPECT_EQ(out.fountain.stopCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out.fountain.stops[i].position, direct.fountain.stops[i].position);
        EXPECT_TRUE(Same(out.fountain.stops[i].colour, Filtered(invert, direct.fountain.stops[i].colour)));
    }
    // A wheel blend through any list, or a direct one through a mixing filter: 20 custom stops.
    for (const auto& [fill, list] : {std::pair{Fountain(1, 2), invert}, std::pair{Fountain(0, 2), mixing}}) {
        ASSERT_EQ(FillCopyFiltered(&fill, &out, list), 1);
        EXPECT_EQ(out.fountain.stopCount, 20);
        EXPECT_EQ(out.fountain.blend, 3);
        EXPECT_EQ(out.fountain.steps, 7);
        // Stops 0 to 18 lie 5 apart, from 0 to 90; the twentieth is at 100 and not 95, so the last
        // gap is twice as wide.
        for (int i = 0; i < 19; ++i)
            EXPECT_EQ(out.fountain.stops[i].position, 5 * i);
        EXPECT_EQ(out.fountain.stops[19].position, 100);
        // The ends are the filtered end colours of the source.
        EXPECT_TRUE(Same(out.fountain.stops[0].colour, Filtered(list, fill.fountain.stops[0].colour)));
    }
}

TEST_F(FillTest, TransformsMapVectorsNotPositions) {
    // Maps x to 2x + 1000 and y to 2y - 500. A tile's width and height are vectors, so 300 by 100
    // becomes 600 by 200 and the translation must not show.
    const TransfoMatrix twice = {2, 0, 1000, 0, 2, -500};
    UdxFill mono1{};
    mono1.kind = kFillMonoBitmap1;
    mono1.mono.tile.width = 300;
    mono1.mono.tile.height = 100;
    UdxFill mono2 = mono1;
    mono2.kind = kFillMonoBitmap2;
    UdxFill out{};
    FillTransform(&mono1, &out, &twice);
    EXPECT_EQ(out.mono.tile.width, 600);
    EXPECT_EQ(out.mono.tile.height, 200);
    FillTransform(&mono2, &out, &twice);
    EXPECT_EQ(out.mono.tile.width, 300);
    EXPECT_EQ(out.mono.tile.height, 100);
    UdxFill texture{};
    texture.kind = kFillTexture;
    texture.pattern.tile.width = 10;
    texture.pattern.tile.height = 20;
    FillTransform(&texture, &out, &twice);
    EXPECT_EQ(out.pattern.tile.width, 20);
    EXPECT_EQ(out.pattern.tile.height, 40);
    // A tile whose image lies past the coordinate range, moved the other way, keeps the range.
    const TransfoMatrix outward = {2, 0, -508, 0, 2, 508};
    texture.pattern.tile.width = INT32_MAX;
    texture.pattern.tile.height = INT32_MIN + 100;
    // Twice INT32_MAX has to be clamped. The translation runs against the overflow: clamping the
    // mapped point first and then taking away the origin's -508 would step past INT32_MAX again,
    // so the limit must hold for the difference.
    FillTransform(&texture, &out, &outward);
    EXPECT_EQ(out.pattern.tile.width, INT32_MAX);
    EXPECT_EQ(out.pattern.tile.height, INT32_MIN);

    // A fountain turned by a quarter turn turns its angle and centre offset with it.
    UdxFill fountain = Fountain(0, 2);
    fountain.fountain.angle = 30000000;
    fountain.fountain.centreX = 10;
    fountain.fountain.centreY = 0;
    const TransfoMatrix identity = {1, 0, 0, 0, 1, 0};
    FillTransform(&fountain, &out, &identity);
    // The angle is carried as a vector of length 100: 30 degrees gives about (86.6, 50), cut to
    // (86, 49). The result is the angle of that whole-number vector, so even the identity need not
    // return exactly 30000000.
    EXPECT_EQ(out.fountain.angle, GeoVectorAngle(0, 0, 86, 49, 100, 0));
    // Sends (x, y) to (-y, x): the vector (86, 49) becomes (-49, 86) and the centre offset (10, 0)
    // becomes (0, 10).
    const TransfoMatrix quarter = {0, -1, 0, 1, 0, 0};
    FillTransform(&fountain, &out, &quarter);
    EXPECT_EQ(out.fountain.angle, GeoVectorAngle(0, 0, -49, 86, 100, 0));
    EXPECT_EQ(out.fountain.centreX, 0);
    EXPECT_EQ(out.fountain.centreY, 10);
}

TEST_F(FillTest, OutlinesDefaultCopyFilterAndTransform) {
    UdxOutline off;
    // The byte 0x5A has 2 in its lowest three bits, so the 1 read below must have been written by
    // OutlineInitDefault.
    std::memset(&off, 0x5A, sizeof off);
    OutlineInitDefault(&off, nullptr);
    EXPECT_EQ(off.flags & 7, 1);
    EXPECT_EQ(off.width, 0);
    const TransfoMatrix twice = {2, 0, 0, 0, 2, 0};
    UdxOutline out;
    OutlineTransform(&off, &out, &twice);
    EXPECT_EQ(std::memcmp(&out, &off, sizeof out), 0);

    UdxOutline pen{};
    pen.flags = kOutlineSolid;
    pen.width = 5;
    pen.aspect = 100;
    pen.matrix = {1, 0, 0, 0, 1, 0};
    pen.colour = Rgb(0, 0, 0);
    OutlineTransform(&pen, &out, &twice);
    EXPECT_EQ(out.flags, kOutlineSolid | kOutlineFollowsMatrix);
    EXPECT_EQ(out.matrix.a, 2);
    EXPECT_EQ(out.matrix.e, 2);
    // The scale goes into the outline's matrix, so the width stays 5; scaling both would widen the
    // pen twice.
    EXPECT_EQ(out.width, 5);
    OutlineCopyFiltered(&pen, &out, invert);
    EXPECT_TRUE(Same(out.colour, Filtered(invert, pen.colour)));
    EXPECT_EQ(out.width, 5);
    UdxOutline copy;
    OutlineInitDefault(&copy, &pen);
    EXPECT_EQ(std::memcmp(&copy, &pen, sizeof copy), 0);
}

} // namespace
