#include "gdiutils_test.h"

#include <climits>
#include <cmath>

namespace {

struct CrossCase {
    const char* name;
    POINT a[2];
    POINT b[2];
    uint16_t flags;
    bool writesPoint;
    POINT point;
};

TEST(GeoSegmentCross, FlagsOfEachKind) {
    const CrossCase cases[] = {
        {"interior", {{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, 0x0214, true, {5, 5}},
        {"B starts on A", {{0, 0}, {10, 0}}, {{5, 0}, {5, 10}}, 0x1214, true, {5, 0}},
        {"A starts on B", {{5, 0}, {5, 10}}, {{0, 0}, {10, 0}}, 0x0294, true, {5, 0}},
        {"B ends on A", {{0, 0}, {10, 0}}, {{5, 10}, {5, 0}}, 0x2214, true, {5, 0}},
        {"A ends on B", {{5, 10}, {5, 0}}, {{0, 0}, {10, 0}}, 0x0314, true, {5, 0}},
        {"touch beyond B2", {{20, 0}, {20, 10}}, {{0, 0}, {10, 0}}, 0x0892, true, {20, 0}},
        {"touch before B1", {{-10, 0}, {-10, 10}}, {{0, 0}, {10, 0}}, 0x0492, true, {-10, 0}},
        {"parallel", {{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}, 0x0001, false, {}},
        {"collinear", {{0, 0}, {10, 0}}, {{20, 0}, {30, 0}}, 0x0008, false, {}},
        {"zero-length A", {{3, 3}, {3, 3}}, {{0, 0}, {10, 5}}, 0x0008, false, {}},
        {"rounded crossing", {{0, 0}, {3, 0}}, {{1, -1}, {2, 1}}, 0x0214, true, {2, 0}},
    };
    for (const CrossCase& c : cases) {
        POINT out{-77, -77};
        EXPECT_EQ(GeoSegmentCross(c.a, c.b, &out), c.flags) << c.name;
        if (c.writesPoint) {
            EXPECT_EQ(out.x, c.point.x) << c.name;
            EXPECT_EQ(out.y, c.point.y) << c.name;
        } else {
            EXPECT_EQ(out.x, -77) << c.name;
        }
    }
}

TEST(GeoSegmentParams, ExactEndsAndCollinearCodes) {
    struct Case {
        const char* name;
        int32_t v[8];
        int result;
        double t, u;
    } cases[] = {
        {"at A's start", {0, 0, 10, 0, 0, -5, 0, 5}, 1, 0.0, 0.5},
        {"at A's end", {0, 0, 10, 0, 10, -5, 10, 5}, 1, 1.0, 0.5},
        {"at both ends", {0, 0, 10, 10, 20, 0, 10, 10}, 1, 1.0, 1.0},
        {"interior", {0, 0, 4, 0, 1, -1, 1, 3}, 1, 0.25, 0.25},
        {"beyond A", {0, 0, 1, 0, 5, -1, 5, 1}, 0, 0, 0},
        {"parallel apart", {0, 0, 10, 0, 0, 1, 10, 1}, 0, 0, 0},
        {"collinear, starts below", {0, 0, 0, 10, 0, -5, 0, 20}, 1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        double t = -9, u = -9;
        const int r =
            GeoSegmentParams(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], c.v[6], c.v[7], &t, &u);
        EXPECT_EQ(r, c.result) << c.name;
        if (r) {
            EXPECT_EQ(t, c.t) << c.name;
            EXPECT_EQ(u, c.u) << c.name;
        }
    }
}

TEST(GeoPrimitives, RoundingParametersAndSides) {
    POINT out;
    const double half = 0.5;
    GeoSegmentPointAt({0, 0}, {3, -3}, &half, &out);
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, -2);
    EXPECT_EQ(GeoRound(-0.5), -1);
    EXPECT_EQ(GeoRound(0.49), 0);
    EXPECT_EQ(GeoRound(1e12), INT32_MAX);

    EXPECT_DOUBLE_EQ(GeoSegmentParamOfPoint(10, 0, 0, 0, 12, 0), 0.2); // behind the start: still positive
    EXPECT_DOUBLE_EQ(GeoSegmentParamOfPoint(0, 0, 0, 8, 0, 2), 0.25);
    EXPECT_EQ(GeoSegmentParamOfPoint(4, 4, 4, 4, 9, 9), 0.0); // no length: no division

    const POINT s[2] = {{0, 0}, {10, 0}};
    double sp, sq;
    int pOn, qOn;
    EXPECT_EQ(GeoSameSide(s, {5, 0}, {3, -4}, &sp, &sq, &pOn, &qOn), 1);
    EXPECT_EQ(pOn, 1);
    EXPECT_EQ(qOn, 0);
    EXPECT_EQ(GeoSameSide(s, {1, 1}, {1, -1}, &sp, &sq, &pOn, &qOn), 0);
    EXPECT_GT(sp, 0);
    EXPECT_LT(sq, 0);
    // Exact for the largest coordinates: the two products differ by one.
    const POINT big[2] = {{-2147483647, -2147483647}, {2147483647, 2147483646}};
    EXPECT_NE(GeoSide(big, {2147483647, 2147483647}), 0.0);
}

TEST(GeoCrossingParams, InteriorEndAndCollinearCases) {
    const POINT a[2] = {{0, 0}, {10, 0}};
    const POINT b[2] = {{4, -5}, {4, 5}};
    POINT p;
    double ta = -1, tb = -1;
    int32_t kind = -1;
    ASSERT_EQ(GeoCrossingParams(a, b, &p, &ta, &tb, GeoSegmentCross(a, b, &p), &kind), 1);
    EXPECT_DOUBLE_EQ(ta, 0.4);
    EXPECT_DOUBLE_EQ(tb, 0.5);
    EXPECT_EQ(kind, 0);

    const POINT atEnd[2] = {{10, -5}, {10, 5}};
    EXPECT_EQ(GeoCrossingParams(a, atEnd, &p, &ta, &tb, GeoSegmentCross(a, atEnd, &p), &kind), 0);

    const POINT startOn[2] = {{4, 0}, {4, 5}};
    ASSERT_EQ(GeoCrossingParams(a, startOn, &p, &ta, &tb, GeoSegmentCross(a, startOn, &p), &kind), 1);
    EXPECT_EQ(kind, 1);

    const POINT along[2] = {{4, 0}, {20, 0}};
    POINT q{};
    ASSERT_EQ(GeoCrossingParams(a, along, &q, &ta, &tb, GeoSegmentCross(a, along, &q), &kind), 1);
    EXPECT_EQ(q.x, 4);
    EXPECT_DOUBLE_EQ(ta, 0.4);
    EXPECT_EQ(tb, 0.0);
    EXPECT_EQ(kind, 1);
}

TEST(GeoRefEntry, PicksTheTableByBit15) {
    int first[3] = {1, 2, 3}, second[3] = {4, 5, 6};
    EXPECT_EQ(*GeoRefEntry(first, second, 2), 3);
    EXPECT_EQ(*GeoRefEntry(first, second, 1 | kGeoSecondTable), 5);
}

// The curve point by its Bernstein form.
double Bernstein(const POINT* p, double t, bool y) {
    auto v = [&](int i) { return double(y ? p[i].y : p[i].x); };
    const double s = 1 - t;
    return s * s * s * v(0) + 3 * s * s * t * v(1) + 3 * s * t * t * v(2) + t * t * t * v(3);
}

const POINT kArch[4] = {{0, 0}, {10, 30}, {40, 30}, {50, 0}};

TEST(Bezier, SplitAtTheEndsAndSections) {
    POINT left[4], right[4];
    const double zero = 0, one = 1;
    BezierSplit(kArch, &zero, left, right);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Pts({left[i]}), Pts({kArch[0]}));
        EXPECT_EQ(Pts({right[i]}), Pts({kArch[i]}));
    }
    BezierSplit(kArch, &one, left, right);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Pts({left[i]}), Pts({kArch[i]}));
        EXPECT_EQ(Pts({right[i]}), Pts({kArch[3]}));
    }

    POINT out[4];
    const double nearOne = 1 - 1e-9, t1 = 0.25, t2 = 0.75;
    BezierSection(kArch, &nearOne, &one, out);
    EXPECT_EQ(Pts(std::vector<POINT>(out, out + 4)), Pts(std::vector<POINT>(kArch, kArch + 4)));
    BezierSection(kArch, &t1, &t2, out);
    EXPECT_EQ(out[0].x, GeoRound(Bernstein(kArch, 0.25, false)));
    EXPECT_EQ(out[0].y, GeoRound(Bernstein(kArch, 0.25, true)));
    EXPECT_EQ(out[3].x, GeoRound(Bernstein(kArch, 0.75, false)));
    EXPECT_EQ(out[3].y, GeoRound(Bernstein(kArch, 0.75, true)));
    // The section's middle is the curve's point at 0.5.
    const POINT section[4] = {out[0], out[1], out[2], out[3]};
    EXPECT_NEAR(Bernstein(section, 0.5, false), Bernstein(kArch, 0.5, false), 1.0);
    EXPECT_NEAR(Bernstein(section, 0.5, true), Bernstein(kArch, 0.5, true), 1.0);
}

POINT SquareCurve(int32_t w, int32_t h, POINT* p) {
    p[0] = {0, 0};
    p[1] = {w, 0};
    p[2] = {0, h};
    p[3] = {w, h};
    return p[0];
}

TEST(Bezier, PieceCountsBySize) {
    struct Case {
        int32_t w, h, pieces;
    } cases[] = {{29, 29, 4},    {30, 30, 8},    {159, 159, 8}, {160, 0, 16},
                 {649, 649, 16}, {650, 650, 32}, {0, 700, 32}};
    for (const Case& c : cases) {
        POINT p[4];
        SquareCurve(c.w, c.h, p);
        EXPECT_EQ(BezierPieceCount(nullptr, p), c.pieces) << c.w << "x" << c.h;
    }
}

TEST(Bezier, AdaptiveLevelsAndMapping) {
    struct Case {
        int32_t size, level, pieces;
    } cases[] = {{700, 1, 32}, {700, 2, 16}, {40, 3, 2}, {700, 5, 2}, {700, 9, 2}, {10, 1, 4}};
    for (const Case& c : cases) {
        POINT p[4], out[33];
        SquareCurve(c.size, c.size, p);
        EXPECT_EQ(BezierFlattenAdaptive(nullptr, p, out, c.level), c.pieces) << c.size << " at " << c.level;
        EXPECT_EQ(Pts({out[0]}), Pts({p[0]}));
        EXPECT_EQ(Pts({out[c.pieces]}), Pts({p[3]}));
    }
    // A mapper that magnifies ten times: a 40-unit curve counts as 400 device units.
    PointMapper mapper{nullptr, nullptr, [](int32_t count, const POINT* source, POINT* destination, void*) {
                           for (int32_t i = 0; i < count; ++i)
                               destination[i] = {source[i].x * 10, source[i].y * 10};
                       }};
    POINT p[4], out[33];
    SquareCurve(40, 40, p);
    EXPECT_EQ(BezierFlattenAdaptive(&mapper, p, out, 1), 16);
    EXPECT_EQ(Pts({out[16]}), Pts({p[3]})); // the points stay in world units
}

TEST(Bezier, HalvingGivesCurvePoints) {
    const POINT line[4] = {{0, 0}, {10, 20}, {20, 40}, {30, 60}};
    POINT out[33];
    ASSERT_EQ(BezierHalve(line, out, 4), 4);
    EXPECT_EQ(Pts(std::vector<POINT>(out, out + 5)), (XY{{0, 0}, {8, 15}, {15, 30}, {23, 45}, {30, 60}}));

    EXPECT_EQ(BezierHalve(kArch, out, 40), 32);
    for (int j = 0; j <= 32; ++j) {
        EXPECT_NEAR(out[j].x, Bernstein(kArch, j / 32.0, false), 0.5 + 1e-9) << j;
        EXPECT_NEAR(out[j].y, Bernstein(kArch, j / 32.0, true), 0.5 + 1e-9) << j;
    }
    POINT local[33];
    ASSERT_EQ(BezierHalveLocal(kArch, local, 32), 32);
    EXPECT_EQ(Pts(std::vector<POINT>(local, local + 33)), Pts(std::vector<POINT>(out, out + 33)));
}

// A curve point that falls halfway between two integers is rounded away from zero, or truncated
// toward zero by the truncating form, also at the ends of the 32-bit range, where the halving
// must stay exact to tell the two apart.
TEST(Bezier, HalvingRoundsOrTruncatesHalves) {
    constexpr LONG kMin = INT32_MIN, kMax = INT32_MAX;
    struct Case {
        const char* name;
        POINT p[4];
        XY rounded, truncated; // at t = 0, 1/2, 1
    };
    const Case cases[] = {
        {"near zero",
         {{0, 0}, {0, 0}, {0, 0}, {-4, 4}},
         {{0, 0}, {-1, 1}, {-4, 4}},
         {{0, 0}, {0, 0}, {-4, 4}}},
        {"range ends",
         {{kMin, kMax}, {kMin, kMax}, {kMin, kMax}, {kMin + 4, kMax - 4}},
         {{kMin, kMax}, {kMin, kMax}, {kMin + 4, kMax - 4}},
         {{kMin, kMax}, {kMin + 1, kMax - 1}, {kMin + 4, kMax - 4}}},
    };
    for (const Case& c : cases) {
        POINT out[3];
        ASSERT_EQ(BezierHalveLocal(c.p, out, 2), 2) << c.name;
        EXPECT_EQ(Pts(std::vector<POINT>(out, out + 3)), c.rounded) << c.name;
        BezierHalveTruncated(c.p, 1, out);
        EXPECT_EQ(Pts(std::vector<POINT>(out, out + 3)), c.truncated) << c.name;
    }
}

} // namespace
