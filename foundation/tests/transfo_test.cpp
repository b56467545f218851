/*
 * Checks how a 2x3 affine matrix maps, composes, inverts and answers queries, along with plane
 * geometry helpers such as segment crossing, polygon area and point in path. The expected values
 * fix the mapping as x' = a*x + b*y + c and y' = d*x + e*y + f, with angles in millionths of a
 * degree. Matrix operations work in place and append to what the matrix already does, so the order
 * of calls matters. Several tests judge a matrix by where it sends integer points, which brings
 * rounding into the result. Path builds the parallel node arrays for the point-in-path cases.
 */
#include "transfo.h"
#include "foundation_test.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The local matrix has no values until TransfoIdentity fills it, so tests that go on to set single
// fields rely on that call writing all six.
TransfoMatrix Identity() {
    TransfoMatrix m;
    TransfoIdentity(&m);
    return m;
}

// TransfoApply overwrites the points it is given. Working on a local copy lets a test reuse its
// input, and the result comes back rounded to integers.
POINT Map(const TransfoMatrix& m, int32_t x, int32_t y) {
    POINT p = {x, y};
    TransfoApply(&p, &m, 1);
    return p;
}

// Node type bytes.
constexpr uint8_t kStart = 0x00, kClosedStart = 0x08, kLine = 0x40, kControl = 0xC0, kCurveEnd = 0x80;

// Both vectors must stay the same length, because GeoPointInPath gets one node count for the two
// arrays.
struct Path {
    std::vector<POINT> points;
    std::vector<uint8_t> types;
    // Appends a polygon as one subpath: a start node and line ends.
    int Add(std::vector<POINT> corners, bool closed) {
        // Taken before anything is appended, so it is the index of the new subpath's start node,
        // which InPath expects as s.
        int start = static_cast<int>(points.size());
        for (size_t i = 0; i < corners.size(); ++i) {
            points.push_back(corners[i]);
            // Whether a subpath is closed is recorded on its start node alone; repeating the first
            // corner at the end does not close it.
            types.push_back(i == 0 ? (closed ? kClosedStart : kStart) : kLine);
        }
        return start;
    }
    // s is the index of a subpath's start node and k the offset of the tested node within it, so
    // the node looked at is s + k.
    int InPath(int s, int k) const {
        return GeoPointInPath(points.data(), types.data(), static_cast<int>(points.size()), s, k);
    }
};

} // namespace

class Transforms : public FoundationTest {};

TEST_F(Transforms, MappingRoundsHalvesAwayFromZeroAndClamps) {
    struct Case {
        double a, c, f;
        POINT in, out;
    } cases[] = {
        {1, 0, 0, {1, 1}, {1, 1}},
        {1, 0.5, 0, {1, 1}, {2, 1}},      // 1.5 -> 2
        {1, -1.5, 0, {1, 1}, {-1, 1}},    // -0.5 -> -1
        {1, -3.5, 0.25, {1, 1}, {-3, 1}}, // -2.5 -> -3; 1.25 -> 1
        {1, 0, -1.5, {0, 1}, {0, -1}},    // -0.5 -> -1 on y too
        {1, 0.49, 0, {0, 0}, {0, 0}},
        {1e10, 0, 0, {1, 0}, {INT32_MAX, 0}},
        {1e10, 0, 0, {-1, 0}, {INT32_MIN, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a=" << c.a << " c=" << c.c);
        // b and d stay 0 and e stays 1, so x' = a*x + c and y' = y + f, and each axis can be
        // worked out by hand.
        TransfoMatrix m = Identity();
        m.a = c.a;
        m.c = c.c;
        m.f = c.f;
        POINT p = c.in;
        TransfoApplyEx(&p, &m, 1, 1);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}

TEST_F(Transforms, WholeTurnsLeaveTheMatrixUntouched) {
    TransfoMatrix start = {1.25, -0.5, 3.75, 0.125, 2.0, -7.5};
    for (int32_t angle : {0, 360000000, -720000000, 1080000000}) {
        SCOPED_TRACE(angle);
        TransfoMatrix m = start;
        TransfoRotate(&m, angle);
        // Comparing bytes is stricter than comparing with a tolerance. Sine and cosine of a full
        // turn computed in floating point can leave tiny residues, which would fail here.
        EXPECT_EQ(std::memcmp(&m, &start, sizeof m), 0);
        // The pivot is far from the origin, so even a small residue in the linear part would show
        // up in c or f.
        TransfoRotateAbout(&m, angle, 1001, -77);
        EXPECT_EQ(std::memcmp(&m, &start, sizeof m), 0);
    }
}

TEST_F(Transforms, QuarterTurnAndItsInverse) {
    TransfoMatrix m = Identity();
    TransfoRotate(&m, 90000000);
    POINT p = Map(m, 1000, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 1000);
    EXPECT_EQ(TransfoGetAngle(&m), 90000000);

    // a is (nearly) 0 here: the inverse mapping takes the summed rows.
    ASSERT_LT(std::fabs(m.a), 0.001);
    // A quarter turn sends integer points to integer points, so rounding loses nothing and the
    // round trip has to restore them exactly, large coordinates included.
    POINT points[3] = {{1000, 0}, {-250, 77}, {123456, -654321}};
    POINT original[3];
    std::memcpy(original, points, sizeof points);
    TransfoApply(points, &m, 3);
    EXPECT_EQ(TransfoApplyInverseEx(points, &m, 3, 0), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(points[i].x, original[i].x) << i;
        EXPECT_EQ(points[i].y, original[i].y) << i;
    }

    // Rotating about a point keeps that point.
    TransfoMatrix r = Identity();
    TransfoRotateAbout(&r, 90000000, 100, 50);
    p = Map(r, 100, 50);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);
    // Relative to the pivot the point is (100, 0). The quarter turn makes that (0, 100), and
    // adding the pivot back gives (100, 150).
    p = Map(r, 200, 50);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 150);

    // TransfoInvert replaces its argument, so it works on a copy.
    TransfoMatrix inverse = m;
    ASSERT_EQ(TransfoInvert(&inverse), 1);
    p = Map(inverse, 0, 1000);
    EXPECT_EQ(p.x, 1000);
    EXPECT_EQ(p.y, 0);
}

TEST_F(Transforms, SingularMatricesAreRefused) {
    TransfoMatrix m = {1e-5, 0, 5, 0, 1e-5, 6}; // determinant 1e-10
    EXPECT_EQ(TransfoInvert(&m), 0);
    const TransfoMatrix zero = {0, 0, 0, 0, 0, 0};
    // A refused inversion clears the matrix instead of keeping it, so a caller that still needs
    // the original must save it first.
    EXPECT_EQ(std::memcmp(&m, &zero, sizeof m), 0);

    // The inverse mappings leave the points alone and say so.
    const TransfoMatrix cases[] = {
        {1e-5, 0, 5, 0, 1e-5, 6},
        {2, 4, 0, 1, 2, 0}, // rows proportional
        {0, 1, 0, 0, 1, 0}, // a = 0 and d = 0: the summed row is all that is left
        {0, 0, 0, 0, 0, 0},
    };
    for (const TransfoMatrix& s : cases) {
        POINT p[2] = {{10, 20}, {-30, 40}};
        EXPECT_EQ(TransfoApplyInverse(p, &s, 2), 0);
        EXPECT_EQ(p[0].x, 10);
        EXPECT_EQ(p[0].y, 20);
        EXPECT_EQ(p[1].x, -30);
        EXPECT_EQ(p[1].y, 40);
    }

    // Summed rows whose first coefficient cancels out: still invertible, mapped back exactly.
    const TransfoMatrix tilted = {0.0005, 1, 0, -0.0005, 1, 0};
    // x' = 50 + 50000 and y' = -50 + 50000. Adding the rows cancels x and leaves 100000 = 2*y, so
    // y = 50000; the first row then gives x = 50 / 0.0005 = 100000.
    POINT p = {100000, 50000};
    TransfoApply(&p, &tilted, 1);
    EXPECT_EQ(p.x, 50050);
    EXPECT_EQ(p.y, 49950);
    EXPECT_EQ(TransfoApplyInverse(&p, &tilted, 1), 1);
    EXPECT_EQ(p.x, 100000);
    EXPECT_EQ(p.y, 50000);
}

TEST_F(Transforms, ComposedOperationsApplyInOrder) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*build)(TransfoMatrix*);
        POINT in, out;
    } cases[] = {
        {"translate then scale",
         [](TransfoMatrix* m) {
             // (1 + 10) * 2 = 22. Scaling first would give 1*2 + 10 = 12, so the case tells the
             // two orders apart.
             TransfoTranslate(m, 10, 0);
             TransfoScaleAbout(m, 2, 3, 0, 0);
         },
         {1, 1},
         {22, 3}},
        {"scale then translate",
         [](TransfoMatrix* m) {
             TransfoScaleAbout(m, 2, 3, 0, 0);
             // The real-valued offset is kept unrounded in the matrix: 2 + 10.5 = 12.5 becomes 13
             // and 3 - 0.25 = 2.75 becomes 3 only when the point is mapped.
             TransfoTranslateReal(m, 10.5, -0.25);
         },
         {1, 1},
         {13, 3}},
        {"scale about a point",
         [](TransfoMatrix* m) { TransfoScaleAbout(m, 2, -1, 10, 10); },
         {20, 12},
         {30, 8}},
        {"x shear by -tan 45",
         [](TransfoMatrix* m) { TransfoSkewAbout(m, 45000000, 0, 0, 0); },
         {0, 10},
         {-10, 10}},
        {"y shear by tan 45",
         [](TransfoMatrix* m) { TransfoSkewAbout(m, 0, 45000000, 0, 0); },
         {10, 0},
         {10, 10}},
        {"skew about a point",
         [](TransfoMatrix* m) { TransfoSkewAbout(m, 45000000, 0, 5, 5); },
         {5, 15},
         {-5, 15}},
        {"set linear and offset",
         [](TransfoMatrix* m) {
             // This gives x' = -y + 7 and y' = x - 7, so (3, 0) lands on (7, -4).
             TransfoSetLinear(m, 0, 1, -1, 0); // a, d, b, e: a quarter turn
             TransfoSetOffset(m, 7, -7);
         },
         {3, 0},
         {7, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransfoMatrix m = Identity();
        c.build(&m);
        POINT p = Map(m, c.in.x, c.in.y);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }

    // Concat: M then N, also when N is M itself.
    TransfoMatrix m = Identity(), n = Identity();
    TransfoTranslate(&m, 10, 0);
    TransfoScaleAbout(&n, 2, 2, 0, 0);
    TransfoConcat(&m, &n);
    POINT p = Map(m, 1, 1);
    EXPECT_EQ(p.x, 22);
    EXPECT_EQ(p.y, 2);
    // Both arguments are the same matrix, so writing a result field before all inputs are read
    // would spoil the product. (1, 1) goes to (22, 2) and then (64, 4).
    TransfoConcat(&m, &m); // (x + 10) * 2, twice
    p = Map(m, 1, 1);
    EXPECT_EQ(p.x, 64);
    EXPECT_EQ(p.y, 4);
}

TEST_F(Transforms, Queries) {
    TransfoMatrix m = Identity();
    EXPECT_EQ(TransfoIsIdentity(&m), 1);
    EXPECT_EQ(TransfoHasLinear(&m), 0);
    m.b = -0.0;
    EXPECT_EQ(TransfoIsIdentity(&m), 0); // bytes differ
    // The identity query compares bytes, but this one compares values, and -0.0 equals 0.
    EXPECT_EQ(TransfoHasCrossTerms(&m), 0);
    EXPECT_EQ(TransfoHasLinear(&m), 0);
    m.b = 0.0005;
    EXPECT_EQ(TransfoHasCrossTerms(&m), 1);
    // The two queries differ in strictness: 0.0005 already counts as a cross term but is still
    // within the axis-aligned tolerance, while 0.002 below is not.
    EXPECT_EQ(TransfoIsAxisAligned(&m), 1);
    m.b = 0.002;
    EXPECT_EQ(TransfoIsAxisAligned(&m), 0);
    EXPECT_EQ(TransfoHasLinear(&m), 1);

    double a = 0, d = 0, b = 0, e = 0;
    TransfoMatrix q = {1, 2, 3, 4, 5, 6};
    TransfoGetLinear(&q, &a, &d, &b, &e);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(e, 5);
    // Each output pointer may be null; the check is simply that the call returns.
    TransfoGetLinear(&q, nullptr, nullptr, nullptr, nullptr);

    int32_t x = 0, y = 0;
    // Offsets are cut toward zero, so -2.7 gives -2, unlike mapped points, which round to nearest.
    // Values beyond the 32-bit range are clamped.
    q.c = -2.7;
    q.f = 1e12;
    TransfoGetOffset(&q, &x, &y);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, INT32_MAX);

    TransfoMatrix s = Identity();
    TransfoScaleAbout(&s, 2, 3, 0, 0);
    float sx = 0, sy = 0;
    TransfoGetScale(&s, &sx, &sy);
    EXPECT_FLOAT_EQ(sx, 2.0f);
    EXPECT_FLOAT_EQ(sy, 3.0f);
    EXPECT_DOUBLE_EQ(TransfoMaxScale(&s), 3.0);
    // A rotation after the scaling changes all four linear coefficients but not the largest
    // stretch, which stays 3 up to floating-point error.
    TransfoRotate(&s, 30000000);
    EXPECT_NEAR(TransfoMaxScale(&s), 3.0, 1e-12);
}

TEST_F(Transforms, DecomposeRotationsWithUniformScale) {
    TransfoMatrix m = Identity();
    TransfoRotate(&m, 30000000);
    int32_t angle = 0;
    float scale = 0;
    ASSERT_EQ(TransfoDecompose(&m, &angle, &scale), 1);
    EXPECT_EQ(angle, 30000000);
    EXPECT_FLOAT_EQ(scale, 1.0f);

    TransfoScaleAbout(&m, 2, 2, 0, 0);
    ASSERT_EQ(TransfoDecompose(&m, &angle, &scale), 1);
    EXPECT_EQ(angle, 30000000);
    EXPECT_FLOAT_EQ(scale, 2.0f);

    // The same matrix could be read as a half turn with scale 2; the expected answer is angle 0
    // with a negative scale.
    TransfoMatrix flip = {-2, 0, 0, 0, -2, 0}; // d = 0: the scale is a as it stands
    ASSERT_EQ(TransfoDecompose(&flip, &angle, &scale), 1);
    EXPECT_EQ(angle, 0);
    EXPECT_FLOAT_EQ(scale, -2.0f);

    TransfoMatrix stretched = Identity();
    TransfoScaleAbout(&stretched, 1, 2, 0, 0);
    // A marker value: when the scale is not uniform, decomposition fails and must leave the angle
    // as it was.
    angle = 5;
    EXPECT_EQ(TransfoDecompose(&stretched, &angle, &scale), 0);
    EXPECT_EQ(angle, 5);
}

TEST_F(Transforms, VectorAngles) {
    // Angles are signed and run from the first point to the second as seen from (ox, oy). In the
    // last row the product of the x values is -4e18, far outside 32 bits.
    struct Case {
        int32_t ox, oy, x1, y1, x2, y2, angle;
    } cases[] = {
        {0, 0, 1, 0, 0, 1, 90000000},
        {0, 0, 0, 1, 1, 0, -90000000},
        {10, 10, 11, 10, 11, 11, 45000000},
        {0, 0, 1, 0, -1, 0, 180000000},
        {0, 0, 5, 5, 10, 10, 0},
        {0, 0, 0, 0, 1, 0, 0},                             // degenerate: no length
        {0, 0, -2000000000, 0, 2000000000, 1, -180000000}, // no overflow on long vectors
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
        EXPECT_EQ(GeoVectorAngle(c.ox, c.oy, c.x1, c.y1, c.x2, c.y2), c.angle);
    }
}

TEST_F(Transforms, SegmentIntersections) {
    struct Case {
        int32_t x1, y1, x2, y2, x3, y3, x4, y4;
        int result;
        int32_t ix, iy;
    } cases[] = {
        {0, 0, 10, 10, 0, 10, 10, 0, 1, 5, 5},  {0, 0, 10, 0, 5, -5, 5, 5, 1, 5, 0},
        {0, 0, 10, 10, 0, 1, 10, 11, 0, 0, 0},  // parallel
        {0, 0, 10, 10, 20, 0, 30, 10, 0, 0, 0}, // x ranges apart
        {0, 0, 10, 10, 0, 5, 4, 5, 0, 0, 0},    // the lines meet beyond the second segment
        {0, 0, 3, 1, 0, 1, 3, 0, 1, 2, 1},      // 1.5, 0.5 rounded away from zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x3 << "," << c.y3 << "-" << c.x4 << "," << c.y4);
        int32_t ix = 0, iy = 0;
        EXPECT_EQ(GeoSegmentIntersect(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, &ix, &iy), c.result);
        // The crossing point is compared only on a hit; for a miss the cases say nothing about ix
        // and iy.
        if (c.result) {
            EXPECT_EQ(ix, c.ix);
            EXPECT_EQ(iy, c.iy);
        }
    }
}

TEST_F(Transforms, PolygonAreaBoxAndSort) {
    const POINT ccw[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const POINT cw[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    // The result is twice the signed area, summed as (x2 - x1) * (y1 + y2) over neighbouring
    // points. Only the edge from (10, 10) to (0, 10) counts here: -10 * 20 = -200.
    EXPECT_DOUBLE_EQ(GeoPolygonArea(ccw, 5), -200.0);
    EXPECT_DOUBLE_EQ(GeoPolygonArea(cw, 5), 200.0);
    const POINT open[] = {{0, 10}, {0, 0}, {10, 0}};
    EXPECT_DOUBLE_EQ(GeoPolygonArea(open, 3), 0.0); // the closing pair is not added
    EXPECT_DOUBLE_EQ(GeoPolygonArea(ccw, 1), 0.0);
    const POINT high[] = {{0, 2000000000}, {1, 2000000000}};
    EXPECT_DOUBLE_EQ(GeoPolygonArea(high, 2), 4e9); // the y sum does not wrap

    WorldRect box = {9, 9, 9, 9};
    GeoBoundingBox(ccw, 0, &box);
    // The box starts filled with nines, so this shows that an empty point list writes zeros. The
    // OR is 0 only if all four sides are.
    EXPECT_EQ(box.left | box.top | box.right | box.bottom, 0);
    const POINT scattered[] = {{3, -4}, {-7, 2}, {5, 9}};
    GeoBoundingBox(scattered, 3, &box);
    EXPECT_EQ(box.left, -7);
    // The y axis points up in this box: top is the largest y and bottom the smallest.
    EXPECT_EQ(box.top, 9);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(box.bottom, -4);

    int32_t values[] = {5, -3, 9, 0, -3, INT32_MIN, INT32_MAX};
    GeoSortInts(values, 7);
    const int32_t sorted[] = {INT32_MIN, -3, -3, 0, 5, 9, INT32_MAX};
    EXPECT_EQ(std::memcmp(values, sorted, sizeof values), 0);

    const uint8_t types[] = {kClosedStart, kLine, kLine, kStart, kLine, kStart};
    EXPECT_EQ(GeoNodeRunLength(types, 0, 6), 3);
    // The pointer is already moved to the run's start, while the second argument gives its index
    // in the whole array, so the total of 6 can stop the last run.
    EXPECT_EQ(GeoNodeRunLength(types + 3, 3, 6), 2);
    EXPECT_EQ(GeoNodeRunLength(types + 5, 5, 6), 1);
}

TEST_F(Transforms, PointInPathCases) {
    const std::vector<POINT> square100 = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    const std::vector<POINT> square60 = {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}};
    const std::vector<POINT> square20 = {{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}};

    {
        SCOPED_TRACE("one level of nesting");
        Path path;
        int outer = path.Add(square100, true);
        int inner = path.Add(square60, true);
        EXPECT_EQ(path.InPath(inner, 0), 1);
        EXPECT_EQ(path.InPath(inner, 2), 1);
        EXPECT_EQ(path.InPath(outer, 0), 0); // the inner box cannot hold the outer one
    }
    {
        SCOPED_TRACE("two levels: even");
        Path path;
        path.Add(square100, true);
        path.Add(square60, true);
        int core = path.Add(square20, true);
        // The core lies inside two closed outlines, and an even number of them counts as outside.
        EXPECT_EQ(path.InPath(core, 0), 0);
    }
    {
        SCOPED_TRACE("an open outline encloses nothing");
        Path path;
        path.Add(square100, false);
        int inner = path.Add(square60, true);
        EXPECT_EQ(path.InPath(inner, 0), 0);
    }
    {
        SCOPED_TRACE("the ray passes through a vertex");
        Path path;
        // The inner box's first node (50, 45) shares x = 50 with the corners (50, 0) and (50,
        // 100). Counting such a corner once for each of its two edges would turn one crossing into
        // two and flip the answer.
        path.Add({{50, 0}, {100, 50}, {50, 100}, {0, 50}, {50, 0}}, true);
        int inside = path.Add({{50, 45}, {55, 50}, {50, 55}, {45, 50}, {50, 45}}, true);
        int outside = path.Add({{10, 10}, {12, 10}, {12, 12}, {10, 10}}, true);
        EXPECT_EQ(path.InPath(inside, 0), 1);
        EXPECT_EQ(path.InPath(outside, 0), 0);
    }
    {
        SCOPED_TRACE("Bezier outline: an arch over a base line, its top at y = 75");
        Path path;
        // The curve runs from (100, 0) back to (0, 0). At its middle y = (3*100 + 3*100) / 8 = 75,
        // so (50, 80) is outside although it lies within the control points' box.
        path.points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
        path.types = {kClosedStart, kLine, kControl, kControl, kCurveEnd};
        int below = path.Add({{50, 50}, {52, 50}, {52, 52}, {50, 50}}, true);
        int above = path.Add({{50, 80}, {52, 80}, {52, 82}, {50, 80}}, true);
        EXPECT_EQ(path.InPath(below, 0), 1);
        EXPECT_EQ(path.InPath(above, 0), 0);
    }
    {
        SCOPED_TRACE("out-of-range nodes");
        Path path;
        path.Add(square100, true);
        int inner = path.Add(square60, true);
        // The inner subpath starts at node 5 and the path has 10 nodes, so 5 + 5 is one past the
        // end.
        EXPECT_EQ(path.InPath(inner, 5), 0);
        EXPECT_EQ(path.InPath(-1, 0), 0);
    }
}
