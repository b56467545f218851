// Seeded random simple polygons through ClipCombineSubpaths: the parts of a split add up to
// the operands and the union, and every result vertex stays within the operands' bounds.
#include "gdiutils_test.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using PropertyTest = GdiutilsTest;

// A star-shaped (so simple) polygon: one vertex per angular sector at a random radius.
TestPath RandomStar(std::mt19937& rng, int vertices, double cx, double cy, double radius) {
    std::uniform_real_distribution<double> jitter(0.1, 0.9), reach(0.3, 1.0);
    std::vector<POINT> corners;
    for (int i = 0; i < vertices; ++i) {
        double angle = (i + jitter(rng)) * 2 * M_PI / vertices;
        double r = radius * reach(rng);
        corners.push_back(
            {LONG(std::lround(cx + r * std::cos(angle))), LONG(std::lround(cy + r * std::sin(angle)))});
    }
    return Polygon(corners);
}

double Perimeter(const TestPath& p) {
    double length = 0;
    for (int32_t i = 0; i + 1 < p.count(); ++i)
        length +=
            std::hypot(double(p.points[i + 1].x - p.points[i].x), double(p.points[i + 1].y - p.points[i].y));
    return length;
}

WorldRect Bounds(const TestPath& p) {
    WorldRect r{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    for (const POINT& q : p.points) {
        r.left = std::min(r.left, q.x);
        r.right = std::max(r.right, q.x);
        r.bottom = std::min(r.bottom, q.y);
        r.top = std::max(r.top, q.y);
    }
    return r;
}

// Snapping moves the second operand by up to 2 units and results are truncated by up to 1.
constexpr int32_t kSlack = 3;

bool Inside(const POINT& p, const WorldRect& r) {
    return p.x >= r.left - kSlack && p.x <= r.right + kSlack && p.y >= r.bottom - kSlack &&
           p.y <= r.top + kSlack;
}

struct Split {
    bool ok = false;
    TestPath parts[3]; // both, first only, second only
};

Split SplitThreeWays(const TestPath& a, const TestPath& b) {
    TestPath all = a;
    all.points.insert(all.points.end(), b.points.begin(), b.points.end());
    all.types.insert(all.types.end(), b.types.begin(), b.types.end());
    std::vector<int32_t> table{0, a.count(), all.count(), all.count()};
    std::vector<POINT> out(kClipMaxResult);
    std::vector<PathNodeType> outTypes(kClipMaxResult);
    int32_t count = 0, flag = 0;
    Split s;
    ClipCombineSubpaths(all.points.data(), all.types.data(), all.count(), table.data(), kClipSplit,
                        out.data(), outTypes.data(), &count, &flag);
    s.ok = flag == 1;
    for (int k = 0; k < 3; ++k)
        for (int32_t i = table[k]; i < table[k + 1]; ++i)
            s.parts[k].Add(out[i].x, out[i].y, outTypes[i]);
    return s;
}

TestPath Combine2(const TestPath& a, const TestPath& b, int op) {
    TestPath all = a;
    all.points.insert(all.points.end(), b.points.begin(), b.points.end());
    all.types.insert(all.types.end(), b.types.begin(), b.types.end());
    std::vector<int32_t> table{0, a.count(), all.count()};
    std::vector<POINT> out(kClipMaxResult);
    std::vector<PathNodeType> outTypes(kClipMaxResult);
    int32_t count = 0, flag = 0;
    ClipCombineSubpaths(all.points.data(), all.types.data(), all.count(), table.data(), op, out.data(),
                        outTypes.data(), &count, &flag);
    TestPath r;
    for (int32_t i = 0; i < count; ++i)
        r.Add(out[i].x, out[i].y, outTypes[i]);
    return r;
}

} // namespace

TEST_F(PropertyTest, PartsOfRandomPolygonsAddUp) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> vertexCount(3, 40);
    std::uniform_real_distribution<double> offset(-6000, 6000);
    for (int round = 0; round < 300; ++round) {
        TestPath a = RandomStar(rng, vertexCount(rng), 10000, 10000, 8000);
        TestPath b = RandomStar(rng, vertexCount(rng), 10000 + offset(rng), 10000 + offset(rng), 8000);
        double areaA = EvenOddArea(a), areaB = EvenOddArea(b);
        double tolerance = 2.0 * kSlack * (Perimeter(a) + Perimeter(b));
        SCOPED_TRACE(testing::Message() << "round " << round);

        Split s = SplitThreeWays(a, b);
        double both = EvenOddArea(s.parts[0]), aOnly = EvenOddArea(s.parts[1]),
               bOnly = EvenOddArea(s.parts[2]);
        EXPECT_NEAR(both + aOnly, areaA, tolerance);
        EXPECT_NEAR(both + bOnly, areaB, tolerance);

        TestPath in = Combine2(a, b, kClipIntersection);
        TestPath minus = Combine2(a, b, kClipFirstMinusSecond);
        TestPath un = Combine2(a, b, kClipUnion);
        EXPECT_NEAR(EvenOddArea(in) + EvenOddArea(minus), areaA, tolerance);
        EXPECT_NEAR(EvenOddArea(un), areaA + areaB - EvenOddArea(in), tolerance);
        EXPECT_NEAR(EvenOddArea(in), both, tolerance);

        WorldRect boundsA = Bounds(a), boundsB = Bounds(b);
        for (const POINT& p : in.points)
            EXPECT_TRUE(Inside(p, boundsA) && Inside(p, boundsB));
        for (const POINT& p : minus.points)
            EXPECT_TRUE(Inside(p, boundsA));
        for (const TestPath* r : {&in, &minus, &un})
            EXPECT_EQ(PathHasOpenSubpath(r->types.data(), r->count()), 0);
        if (HasFailure()) break;
    }
}
