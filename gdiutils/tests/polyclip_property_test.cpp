// Seeded random polygons through both entry points. Simple polygons: the parts of a split add
// up to the operands and the union, and every result vertex stays within the operands' bounds.
// Against Clipper (libpolyclipping) by area: polygons with repeated points (the start point
// among them), collinear runs, and tiny, ordinary and huge coordinates; every result must be
// made of closed subpaths.
#include "gdiutils_test.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using PropertyTest = GdiutilsTest;

struct Variant {
    bool repeats;   // some vertices doubled, the start point always
    bool collinear; // points inserted along edges
};

struct Scale {
    const char* name;
    double radius;
    double centre; // operands sit around (centre, centre)
};

// A star-shaped polygon: one corner per angular sector at a random radius. Collinear points lie
// on the edge exactly where the rounding allows, else within half a unit of it.
TestPath Star(std::mt19937& rng, int corners, double cx, double cy, double radius, Variant v) {
    std::uniform_real_distribution<double> jitter(0.1, 0.9), reach(0.3, 1.0);
    std::uniform_int_distribution<int> coin(0, 3);
    std::vector<POINT> c;
    for (int i = 0; i < corners; ++i) {
        double angle = (i + jitter(rng)) * 2 * M_PI / corners;
        double r = radius * reach(rng);
        c.push_back(
            {LONG(std::lround(cx + r * std::cos(angle))), LONG(std::lround(cy + r * std::sin(angle)))});
    }
    std::vector<POINT> nodes;
    for (size_t i = 0; i < c.size(); ++i) {
        const POINT& a = c[i];
        const POINT& b = c[(i + 1) % c.size()];
        nodes.push_back(a);
        if (v.repeats && (i == 0 || coin(rng) == 0)) nodes.push_back(a);
        if (v.collinear && coin(rng) < 2) {
            int m = 2 + coin(rng);
            for (int k = 1; k < m; ++k)
                nodes.push_back({LONG(a.x + std::llround((double(b.x) - a.x) * k / m)),
                                 LONG(a.y + std::llround((double(b.y) - a.y) * k / m))});
        }
    }
    TestPath p;
    for (size_t i = 0; i < nodes.size(); ++i)
        p.Add(nodes[i].x, nodes[i].y, i == 0 ? kNodeStart : kNodeLine);
    if (v.repeats) p.Add(nodes[0].x, nodes[0].y, kNodeLine);
    p.Add(nodes[0].x, nodes[0].y, kNodeLine | kNodeClose);
    return p;
}

ClipperLib::Paths ToClipper(const TestPath& p) {
    ClipperLib::Paths paths;
    for (auto [begin, end] : Subpaths(p.types.data(), p.count())) {
        ClipperLib::Path path;
        for (int32_t i = begin; i < end; ++i)
            path.push_back({p.points[i].x, p.points[i].y});
        paths.push_back(path);
    }
    return paths;
}

double ClipperArea(const TestPath& a, const TestPath& b, ClipperLib::ClipType type) {
    ClipperLib::Clipper c;
    c.AddPaths(ToClipper(a), ClipperLib::ptSubject, true);
    c.AddPaths(ToClipper(b), ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    c.Execute(type, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double area = 0;
    for (const auto& path : solution)
        area += ClipperLib::Area(path);
    return std::fabs(area);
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

// Every subpath of a result closes on its first point and has a segment at least.
::testing::AssertionResult WellFormed(const TestPath& r) {
    if (PathHasOpenSubpath(r.types.data(), r.count()))
        return ::testing::AssertionFailure() << "an open subpath";
    for (auto [begin, end] : Subpaths(r.types.data(), r.count())) {
        if (end - begin < 3)
            return ::testing::AssertionFailure() << "a subpath of " << end - begin << " nodes at " << begin;
        if (r.points[begin].x != r.points[end - 1].x || r.points[begin].y != r.points[end - 1].y)
            return ::testing::AssertionFailure() << "a subpath at " << begin << " does not close";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(PropertyTest, PartsOfRandomPolygonsAddUp) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> vertexCount(3, 40);
    std::uniform_real_distribution<double> offset(-6000, 6000);
    for (int round = 0; round < 300; ++round) {
        TestPath a = Star(rng, vertexCount(rng), 10000, 10000, 8000, {});
        TestPath b = Star(rng, vertexCount(rng), 10000 + offset(rng), 10000 + offset(rng), 8000, {});
        double areaA = EvenOddArea(a), areaB = EvenOddArea(b);
        double tolerance = 2.0 * kSlack * (Perimeter(a) + Perimeter(b));
        SCOPED_TRACE(testing::Message() << "round " << round);

        Combined s = Combine({a, b}, kClipSplit);
        double both = EvenOddArea(Part(s.path, s.table[0], s.table[1])),
               aOnly = EvenOddArea(Part(s.path, s.table[1], s.table[2])),
               bOnly = EvenOddArea(Part(s.path, s.table[2], s.table[3]));
        EXPECT_NEAR(both + aOnly, areaA, tolerance);
        EXPECT_NEAR(both + bOnly, areaB, tolerance);

        TestPath in = Combine({a, b}, kClipIntersection).path;
        TestPath minus = Combine({a, b}, kClipFirstMinusSecond).path;
        TestPath un = Combine({a, b}, kClipUnion).path;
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

TEST_F(PropertyTest, AreasMatchClipper) {
    const Scale scales[] = {
        {"tiny", 12, 0},
        {"ordinary", 8000, 10000},
        {"huge", 9e8, -1e9},
    };
    const Variant variants[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    std::mt19937 rng(20250212);
    std::uniform_int_distribution<int> corners(3, 24);
    std::uniform_real_distribution<double> offset(-0.7, 0.7);
    for (const Scale& s : scales) {
        for (const Variant& v : variants) {
            for (int round = 0; round < 120; ++round) {
                double r = s.radius;
                TestPath a = Star(rng, corners(rng), s.centre, s.centre, r, v);
                TestPath b =
                    Star(rng, corners(rng), s.centre + offset(rng) * r, s.centre + offset(rng) * r, r, v);
                SCOPED_TRACE(testing::Message() << s.name << " repeats " << v.repeats << " collinear "
                                                << v.collinear << " round " << round);
                double perimeter = Perimeter(a) + Perimeter(b);

                // ClipPath clips at fine precision: the clip moves by 1/16 and results truncate by 1.
                ClipShape shape = PathShape(b);
                Received got;
                ASSERT_EQ(ClipPath(a.points.data(), a.types.data(), a.count(), &shape, Receive, &got), 1);
                EXPECT_TRUE(WellFormed(got.path));
                EXPECT_NEAR(EvenOddArea(got.path), ClipperArea(a, b, ClipperLib::ctIntersection),
                            1.6 * perimeter + 1);

                // ClipCombineSubpaths snaps the second operand by up to 2 units.
                const struct {
                    int op;
                    ClipperLib::ClipType type;
                } ops[] = {{kClipUnion, ClipperLib::ctUnion},
                           {kClipIntersection, ClipperLib::ctIntersection},
                           {kClipFirstMinusSecond, ClipperLib::ctDifference}};
                for (const auto& o : ops) {
                    TestPath c = Combine({a, b}, o.op).path;
                    EXPECT_TRUE(WellFormed(c)) << "op " << o.op;
                    EXPECT_NEAR(EvenOddArea(c), ClipperArea(a, b, o.type), 3.5 * perimeter + 1)
                        << "op " << o.op;
                }
                if (HasFailure()) return;
            }
        }
    }
}

// Inputs of 10 000 vertices, against Clipper by area: two circles, and a random star with a
// square whose corner sits at the star's centre (star-shaped, the star meets each side of the
// square once); and two random stars of 2 000 vertices around nearby centres, whose spikes each
// cross a hundred or so of the other's, in both directions along them.
TEST_F(PropertyTest, LargeInputsMatchClipper) {
    auto circle = [](int vertices, double cx, double cy, double radius) {
        TestPath p;
        for (int i = 0; i < vertices; ++i) {
            double angle = 2 * M_PI * i / vertices;
            p.Add(LONG(std::lround(cx + radius * std::cos(angle))),
                  LONG(std::lround(cy + radius * std::sin(angle))), i == 0 ? kNodeStart : kNodeLine);
        }
        p.Add(p.points[0].x, p.points[0].y, kNodeLine | kNodeClose);
        return p;
    };
    std::mt19937 rng(424242);
    for (int vertices : {10000}) {
        const double r = 40000000;
        const struct {
            const char* what;
            TestPath a, b;
        } inputs[] = {
            {"circles", circle(vertices, 0, 0, r), circle(vertices, r / 3, r / 5, r)},
            {"star and square", Star(rng, vertices, 0, 0, r, {}), Rect(0, 0, LONG(2 * r), LONG(2 * r))},
            {"dense stars (a fifth of the vertices)", Star(rng, vertices / 5, 0, 0, r, {}),
             Star(rng, vertices / 5, r * 3 / 8, r / 8, r, {})},
        };
        for (const auto& in : inputs) {
            const double perimeter = Perimeter(in.a) + Perimeter(in.b);
            for (const auto& [op, type] : {std::pair{kClipUnion, ClipperLib::ctUnion},
                                           std::pair{kClipIntersection, ClipperLib::ctIntersection}}) {
                SCOPED_TRACE(testing::Message() << in.what << " of " << vertices << " vertices, op " << op);
                std::vector<int32_t> table = {0, in.a.count(), in.a.count() + in.b.count(),
                                              in.a.count() + in.b.count()};
                TestPath both = in.a;
                both.points.insert(both.points.end(), in.b.points.begin(), in.b.points.end());
                both.types.insert(both.types.end(), in.b.types.begin(), in.b.types.end());
                Received got;
                ASSERT_EQ(ClipCombineSubpathsTo(both.points.data(), both.types.data(), both.count(),
                                                table.data(), op, Receive, &got),
                          1);
                EXPECT_TRUE(WellFormed(got.path));
                EXPECT_NEAR(EvenOddArea(got.path), ClipperArea(in.a, in.b, type), 3.5 * perimeter + 1);
            }
            ClipShape shape = PathShape(in.b);
            Received clipped;
            ASSERT_EQ(
                ClipPath(in.a.points.data(), in.a.types.data(), in.a.count(), &shape, Receive, &clipped), 1);
            EXPECT_NEAR(EvenOddArea(clipped.path), ClipperArea(in.a, in.b, ClipperLib::ctIntersection),
                        1.6 * perimeter + 1);
        }
    }
}
