// Polygon scan conversion: the rows the stepping scan makes against the crossings worked out
// afresh for every row, over edges of every slope and size (up to coordinates far past the
// screen), under both fill modes.
#include "raster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace standin::gdi;

namespace {

using Rows = std::vector<std::pair<int, std::vector<Span>>>;

// Each row's pixels from the definition: the first pixel at or right of every edge crossing of
// the row's sample line, the crossings sorted and paired under the fill mode.
Rows Reference(const std::vector<std::vector<Fix>>& polygons, int fillMode, int top, int bottom) {
    Rows rows;
    for (int y = top; y < bottom; ++y) {
        std::vector<std::pair<int64_t, int>> crossings;
        const __int128 sample = static_cast<__int128>(y) * kFixOne;
        for (const auto& poly : polygons)
            for (size_t i = 0; i < poly.size(); ++i) {
                Fix p = poly[i], q = poly[(i + 1) % poly.size()];
                if (p.y == q.y) continue;
                const int dir = p.y < q.y ? 1 : -1;
                if (p.y > q.y) std::swap(p, q);
                if (sample < p.y || sample >= q.y) continue;
                const __int128 d = q.y - p.y;
                const __int128 num = static_cast<__int128>(p.x) * d + (sample - p.y) * (q.x - p.x);
                const __int128 den = d * kFixOne;
                __int128 x = num / den;
                if (num % den != 0 && num > 0) ++x;
                crossings.emplace_back(
                    static_cast<int64_t>(std::clamp<__int128>(x, INT32_MIN / 2, INT32_MAX / 2)), dir);
            }
        std::sort(crossings.begin(), crossings.end());
        std::vector<Span> spans;
        auto add = [&](int64_t x0, int64_t x1) {
            if (x1 <= x0) return;
            if (!spans.empty() && x0 <= spans.back().x1)
                spans.back().x1 = std::max<int>(spans.back().x1, static_cast<int>(x1));
            else
                spans.push_back(Span{static_cast<int>(x0), static_cast<int>(x1)});
        };
        if (fillMode == WINDING) {
            int winding = 0;
            int64_t start = 0;
            for (const auto& [x, dir] : crossings) {
                const int was = winding;
                winding += dir;
                if (was == 0 && winding != 0) start = x;
                if (was != 0 && winding == 0) add(start, x);
            }
        } else {
            for (size_t i = 0; i + 1 < crossings.size(); i += 2)
                add(crossings[i].first, crossings[i + 1].first);
        }
        if (!spans.empty()) rows.emplace_back(y, spans);
    }
    return rows;
}

Rows Scanned(const std::vector<std::vector<Fix>>& polygons, int fillMode, int top, int bottom) {
    PolygonScan scan;
    for (const auto& poly : polygons)
        scan.Add(poly);
    Rows rows;
    scan.Scan(fillMode, top, bottom, [&](int y, const Span* spans, size_t count) {
        std::vector<Span> merged;
        for (size_t i = 0; i < count; ++i) {
            EXPECT_LT(spans[i].x0, spans[i].x1);
            if (!merged.empty()) {
                EXPECT_LE(merged.back().x1, spans[i].x0); // sorted, apart or touching
            }
            if (!merged.empty() && spans[i].x0 == merged.back().x1)
                merged.back().x1 = spans[i].x1;
            else
                merged.push_back(spans[i]);
        }
        EXPECT_TRUE(rows.empty() || rows.back().first < y);
        rows.emplace_back(y, merged);
    });
    return rows;
}

} // namespace

TEST(ScanConversion, SteppedRowsAreThoseWorkedOutAfreshAtEveryRow) {
    std::mt19937 random(5);
    // Scales in 1/16 pixels: ordinary shapes, long thin slivers, coordinates past the 64-bit
    // shortcut and past the stepping limit (the rows looked at stay near the shape's middle).
    const int64_t scales[] = {40 * kFixOne, 3000 * kFixOne, int64_t(1) << 30, int64_t(1) << 42};
    for (int64_t scale : scales)
        for (int round = 0; round < 40; ++round) {
            std::uniform_int_distribution<int64_t> at(-scale, scale);
            std::vector<std::vector<Fix>> polygons(1 + round % 3);
            for (auto& poly : polygons) {
                poly.resize(3 + random() % 9);
                for (Fix& p : poly)
                    p = Fix{at(random), at(random) / (round % 4 == 0 ? 64 : 1)}; // some nearly flat
                if (round % 5 == 1)                                              // some upright edges
                    for (size_t i = 1; i < poly.size(); i += 2)
                        poly[i].x = poly[i - 1].x;
            }
            const int64_t rows = std::min<int64_t>(scale / kFixOne, 300);
            const int top = static_cast<int>(-rows), bottom = static_cast<int>(rows);
            for (int mode : {ALTERNATE, WINDING})
                ASSERT_EQ(Scanned(polygons, mode, top, bottom), Reference(polygons, mode, top, bottom))
                    << "scale " << scale << " round " << round << " mode " << mode;
        }
}

TEST(ScanConversion, ShapesMadeOfManyPiecesPaintTheirUnionOnce) {
    // Overlapping squares under the winding rule, turned the same way: one span a row.
    std::vector<std::vector<Fix>> squares;
    for (int i = 0; i < 40; ++i)
        squares.push_back({ToFix(i, 0), ToFix(i + 5, 0), ToFix(i + 5, 10), ToFix(i, 10)});
    const Rows rows = Scanned(squares, WINDING, -5, 20);
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& [y, spans] : rows)
        EXPECT_EQ(spans, (std::vector<Span>{{0, 44}})) << y;
    EXPECT_EQ(rows, Reference(squares, WINDING, -5, 20));
}

TEST(ScanConversion, RunsOfRowsBetweenUprightEdgesAreTheRowsOneByOne) {
    // Rectangles at whole and fractional positions, some with a slanted piece among them that
    // starts and ends part-way: each run handed over stands for its rows, one after another.
    std::mt19937 random(9);
    std::uniform_int_distribution<int64_t> at(-30 * kFixOne, 30 * kFixOne);
    auto runsOf = [](PolygonScan& scan, int mode, int top, int bottom) {
        std::vector<std::pair<SpanRun, std::vector<Span>>> out;
        scan.ScanRuns(mode, top, bottom, [&](const SpanRun* runs, size_t n, const Span* spans) {
            for (const SpanRun* r = runs; r != runs + n; ++r)
                out.emplace_back(*r, std::vector<Span>(spans + r->first, spans + r->first + r->count));
        });
        return out;
    };
    for (int round = 0; round < 60; ++round) {
        std::vector<std::vector<Fix>> polygons;
        for (int i = 0; i < 1 + round % 4; ++i) {
            int64_t l = at(random), r = at(random), t = at(random), b = at(random);
            if (round % 2) l &= ~(kFixOne - 1), r &= ~(kFixOne - 1), t &= ~(kFixOne - 1), b &= ~(kFixOne - 1);
            polygons.push_back({{l, t}, {r, t}, {r, b}, {l, b}});
        }
        if (round % 3 == 0) polygons.push_back({{at(random), at(random)}, {at(random), at(random)}, {0, 0}});
        for (int mode : {ALTERNATE, WINDING}) {
            PolygonScan scan;
            for (const auto& poly : polygons)
                scan.Add(poly);
            Rows rows;
            for (const auto& [run, spans] : runsOf(scan, mode, -40, 40)) {
                ASSERT_GE(run.rows, 1);
                ASSERT_TRUE(rows.empty() || rows.back().first < run.y);
                std::vector<Span> merged;
                for (const Span& s : spans)
                    if (!merged.empty() && s.x0 == merged.back().x1)
                        merged.back().x1 = s.x1;
                    else
                        merged.push_back(s);
                for (int k = 0; k < run.rows; ++k)
                    rows.emplace_back(run.y + k, merged);
            }
            ASSERT_EQ(rows, Reference(polygons, mode, -40, 40)) << "round " << round << " mode " << mode;
        }
    }
    // A plain rectangle is one run.
    PolygonScan scan;
    scan.Add(std::vector<Fix>{ToFix(2, 3), ToFix(9, 3), ToFix(9, 13), ToFix(2, 13)});
    const auto runs = runsOf(scan, ALTERNATE, 0, 20);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first.y, 3);
    EXPECT_EQ(runs[0].first.rows, 10);
    EXPECT_EQ(runs[0].second, (std::vector<Span>{{2, 9}}));
}

TEST(ScanConversion, LonePolygonsGoingDownOneWayAndUpTheOtherMatchTheDefinition) {
    // A lone polygon of one descending and one ascending chain is made by walking the chains:
    // rings and bands as fountains draw them, shapes with flat steps, chains that cross each
    // other, and random such polygons at every scale, under clip rows that cut them.
    std::vector<std::vector<Fix>> shapes;
    for (double r : {0.4, 3.3, 17.8, 60.2}) {
        std::vector<Fix> disc;
        const int n = 4 + static_cast<int>(r);
        for (int k = 0; k < n; ++k)
            disc.push_back(
                ToFix(0.3 + r * std::cos(2 * M_PI * k / n), -0.6 + r * std::sin(2 * M_PI * k / n)));
        shapes.push_back(disc);
    }
    shapes.push_back({ToFix(-3.5, -7.25), ToFix(9.0, -2.0), ToFix(4.5, 11.75), ToFix(-8.0, 6.5)}); // turned
    shapes.push_back({ToFix(0, 0), ToFix(5, 0), ToFix(5, 5), ToFix(10, 5), ToFix(10, 10), ToFix(0, 10)});
    shapes.push_back({ToFix(0, 0), ToFix(20, 10), ToFix(0, 20), ToFix(10, 20), ToFix(10, 0)}); // crossing
    shapes.push_back({ToFix(2, 3), ToFix(2, 3), ToFix(9, 3), ToFix(9, 13), ToFix(2, 13)});     // repeat
    std::mt19937 random(17);
    for (int64_t scale : {int64_t(30) * kFixOne, int64_t(1) << 30, int64_t(1) << 42})
        for (int round = 0; round < 30; ++round) {
            std::uniform_int_distribution<int64_t> at(-scale, scale);
            std::vector<int64_t> ys(2 + random() % 12);
            for (int64_t& y : ys)
                y = at(random);
            std::sort(ys.begin(), ys.end());
            // Down the left side through every other height, up the right through the rest.
            std::vector<Fix> poly, back;
            for (size_t i = 0; i < ys.size(); ++i)
                (i % 2 && i + 1 < ys.size() ? back : poly).push_back(Fix{at(random), ys[i]});
            poly.push_back(Fix{at(random), ys.back()});
            poly.insert(poly.end(), back.rbegin(), back.rend());
            shapes.push_back(poly);
        }
    for (const std::vector<Fix>& shape : shapes) {
        int64_t top = INT64_MAX, bottom = INT64_MIN;
        for (const Fix& p : shape)
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        // The rows about the shape, within 300 of the origin however far the shape reaches.
        const int64_t t = std::clamp<int64_t>(top / kFixOne - 2, -300, 300),
                      b = std::clamp<int64_t>(bottom / kFixOne + 2, -300, 300);
        const int64_t third = (b - t) / 3;
        const std::pair<int64_t, int64_t> clips[] = {{t, b}, {t + third, b - third}, {t - 5, t + third}};
        for (const auto& [clipTop, clipBottom] : clips)
            for (int mode : {ALTERNATE, WINDING}) {
                const std::vector<std::vector<Fix>> one{shape};
                ASSERT_EQ(Scanned(one, mode, static_cast<int>(clipTop), static_cast<int>(clipBottom)),
                          Reference(one, mode, static_cast<int>(clipTop), static_cast<int>(clipBottom)))
                    << "shape of " << shape.size() << " points from y " << shape[0].y << ", rows " << clipTop
                    << ".." << clipBottom << ", mode " << mode;
            }
    }
}
