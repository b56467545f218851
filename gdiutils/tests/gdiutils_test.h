// Shared helpers of the path geometry tests: paths as vectors, a fixture that starts the memory
// manager, and an independent even-odd area to check clipper results against.
#pragma once

#include "gdiutils.h"

#include "win32/standin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct TestPath {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    int32_t count() const { return static_cast<int32_t>(points.size()); }
    void Add(int32_t x, int32_t y, PathNodeType t) {
        points.push_back({x, y});
        types.push_back(t);
    }
    // A closed polygon: start, lines, and a closing node back on the first point.
    void AddPolygon(const std::vector<POINT>& corners) {
        for (size_t i = 0; i < corners.size(); ++i)
            Add(corners[i].x, corners[i].y, i == 0 ? kNodeStart : kNodeLine);
        Add(corners[0].x, corners[0].y, kNodeLine | kNodeClose);
    }
    // Counter-clockwise with y upwards.
    void AddRect(int32_t left, int32_t bottom, int32_t right, int32_t top) {
        AddPolygon({{left, bottom}, {right, bottom}, {right, top}, {left, top}});
    }
};

// Points as comparable pairs.
using XY = std::vector<std::pair<int32_t, int32_t>>;
inline XY Pts(const std::vector<POINT>& points) {
    XY xy;
    for (const POINT& p : points)
        xy.push_back({p.x, p.y});
    return xy;
}
inline XY Pts(const TestPath& p) {
    return Pts(p.points);
}

inline TestPath Polygon(const std::vector<POINT>& corners) {
    TestPath p;
    p.AddPolygon(corners);
    return p;
}

inline TestPath Rect(int32_t left, int32_t bottom, int32_t right, int32_t top) {
    TestPath p;
    p.AddRect(left, bottom, right, top);
    return p;
}

class GdiutilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        standin::ResetFailures();
        MemInit();
        savedPrecision_ = ClipSetPrecision(1);
    }
    void TearDown() override {
        standin::ResetFailures();
        ClipSetPrecision(savedPrecision_);
        MemTerm();
    }

  private:
    int savedPrecision_ = 1;
};

// What a ClipPath callback received.
struct Received {
    int calls = 0;
    TestPath path;
    int answer = 1;
};

inline int Receive(const POINT* points, const PathNodeType* types, int32_t count, void* userData) {
    auto* r = static_cast<Received*>(userData);
    ++r->calls;
    r->path = TestPath{};
    for (int32_t i = 0; i < count; ++i)
        r->path.Add(points[i].x, points[i].y, types[i]);
    return r->answer;
}

inline ClipShape RectShape(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ClipShape s{};
    s.kind = kClipShapeRect;
    s.rect = {left, top, right, bottom};
    return s;
}

inline ClipShape PathShape(const TestPath& p) {
    ClipShape s{};
    s.kind = kClipShapePath;
    s.path = {p.points.data(), p.types.data(), p.count()};
    return s;
}

// Area covered an odd number of times by the path's subpaths, each taken as a closed polygon of
// its on-curve points. Computed in horizontal slabs cut at every vertex and every crossing.
double EvenOddArea(const POINT* points, const PathNodeType* types, int32_t count);
inline double EvenOddArea(const TestPath& p) {
    return EvenOddArea(p.points.data(), p.types.data(), p.count());
}

// The subpaths of a path as [begin, end) node ranges.
std::vector<std::pair<int32_t, int32_t>> Subpaths(const PathNodeType* types, int32_t count);

// The length of the path's polyline through all its nodes.
double Perimeter(const TestPath& p);

// One part of a result as its own path.
TestPath Part(const TestPath& p, int32_t begin, int32_t end);

// The result of ClipCombineSubpaths over the groups given one after the other (the group table
// has at least four entries, as the three-way split needs).
struct Combined {
    int returned = -1;
    int32_t flag = -1;
    TestPath path;
    std::vector<int32_t> table;
};
Combined Combine(const std::vector<TestPath>& groups, int operation);
