#include "fonts_test.h"

#include <vector>

TEST(FMatmutl, FixedValuesRoundHalvesAwayFromZero) {
    struct Case {
        double value;
        int32_t rounded;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.25, 0}, {2.49, 2}, {-7.75, -8}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FMFixedToInt(int32_t(c.value * 65536)), c.rounded) << c.value;
}

TEST(FMatmutl, RasteriserMatrixAndAbsentRasteriser) {
    TransfoMatrix m = {1.5, -0.25, 2540, 0.5, 2, -508};
    int32_t out[6];
    FMToAtmMatrix(&m, out, 0);
    EXPECT_EQ(out[0], 98304);
    EXPECT_EQ(out[1], 32768);
    EXPECT_EQ(out[2], -16384);
    EXPECT_EQ(out[3], 131072);
    EXPECT_EQ(out[4], 10);
    EXPECT_EQ(out[5], -2);
    FMToAtmMatrix(&m, out, 1);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[3], -131072);
    EXPECT_EQ(FMType1Start(), 0);
    EXPECT_EQ(FMType1Stop(), kType1NotStarted);
}

TEST(FMatmutl, OutlinesFillAsPolygonsWithSeparatedStarts) {
    MemoryContext m(40, 40);
    HGDIOBJ old = SelectObject(m.context->dc, GetStockObject(BLACK_BRUSH));
    TransfoMatrix identity = {1, 0, 0, 0, 1, 0};
    // Three squares; the second and third start on the first one's start vertex.
    std::vector<POINT> p;
    std::vector<uint8_t> t;
    auto square = [&](int x, int y, int s) {
        p.insert(p.end(), {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}});
        t.insert(t.end(), {0x08, 0x44, 0x44, 0x44});
    };
    square(2, 2, 10);
    square(2, 2, 30);
    square(2, 2, 5);
    ASSERT_EQ(FMFillOutline(m.context, 0, 0, p.data(), t.data(), int(p.size()), &identity), 1);
    // Even-odd: the ring between the 10 and 30 squares and the innermost 5 square are filled.
    EXPECT_NE(GetPixel(m.context->dc, 20, 20), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(m.context->dc, 9, 9), RGB(255, 255, 255));
    EXPECT_NE(GetPixel(m.context->dc, 4, 4), RGB(255, 255, 255));
    SelectObject(m.context->dc, old);

    // A curve: more segments give fewer pieces per curve, and the call still succeeds.
    std::vector<POINT> curve = {{0, 0}};
    std::vector<uint8_t> kinds = {0x08};
    for (int i = 0; i < 3000; i++) {
        curve.insert(curve.end(), {{i, 1}, {i, 2}, {i + 1, 0}});
        kinds.insert(kinds.end(), {0xC0, 0xC0, 0x84});
    }
    EXPECT_EQ(FMFillOutline(m.context, 0, 0, curve.data(), kinds.data(), int(curve.size()), &identity), 1);
    EXPECT_EQ(FMFillOutline(m.context, 0, 0, nullptr, kinds.data(), 1, &identity), 0);
}
