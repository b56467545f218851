// RectPartition: carving against rectangles, tagging, the area order and finding points.
#include "text/rectpart.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// RECT has no comparison of its own. Argument-dependent lookup for RECT does not reach this
// unnamed namespace, so EXPECT_EQ would not find the operator; the tests compare inside
// EXPECT_TRUE instead.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// One pass over all areas; tags the inside ones and gives their rectangles.
std::vector<RECT> CarveAndTag(RectPartition& partition, const RECT& target, uint16_t tag, HWND window) {
    std::vector<RECT> inside;
    RECT r;
    for (auto* area = partition.FirstArea(&r); area; area = partition.NextArea(area, &r)) {
        // On success the area itself has become the part inside the target, so it can be tagged
        // directly, and r holds its rectangle. A false result means that the area does not overlap
        // the target and stays untagged.
        if (!partition.Carve(area, target.left, target.top, target.right, target.bottom, &r)) continue;
        RectPartition::SetTag(area, tag, window);
        inside.push_back(r);
    }
    return inside;
}

size_t AreaCount(const RectPartition& partition) {
    size_t n = 0;
    for (auto* area = partition.FirstArea(nullptr); area; area = partition.NextArea(area, nullptr))
        ++n;
    return n;
}

TEST(RectPartition, CarvingLeavesExactlyTheOverlapInside) {
    struct Case {
        RECT target;
        std::vector<RECT> inside;
        // Each target edge that runs through the inside of the partition costs one cut, and each
        // cut adds one area. {20,20,50,50} has four such edges and gives 5 areas, {90,90,120,120}
        // has two and gives 3.
        size_t areas;
    } cases[] = {
        {{20, 20, 50, 50}, {{20, 20, 50, 50}}, 5},
        {{0, 0, 100, 100}, {{0, 0, 100, 100}}, 1}, // covers everything: no cuts
        {{-10, -10, 200, 200}, {{0, 0, 100, 100}}, 1},
        {{50, 0, 100, 100}, {{50, 0, 100, 100}}, 2},
        {{150, 150, 200, 200}, {}, 1},                 // outside: nothing inside, no cuts
        {{90, 90, 120, 120}, {{90, 90, 100, 100}}, 3}, // clipped by the partition
    };
    for (const Case& c : cases) {
        RectPartition partition(0, 0, 100, 100);
        std::vector<RECT> inside = CarveAndTag(partition, c.target, 1, nullptr);
        ASSERT_EQ(inside.size(), c.inside.size()) << c.target.left << "," << c.target.top;
        for (size_t i = 0; i < inside.size(); ++i)
            EXPECT_TRUE(inside[i] == c.inside[i]);
        EXPECT_EQ(AreaCount(partition), c.areas) << c.target.left << "," << c.target.top;
    }
}

TEST(RectPartition, FindAtUsesHalfOpenAreasAndTags) {
    RectPartition partition(0, 0, 100, 100);
    // Made-up handle values; the test only stores and compares them and never uses them as
    // windows.
    HWND shelf = reinterpret_cast<HWND>(uintptr_t(0x1234));
    HWND view = reinterpret_cast<HWND>(uintptr_t(0x5678));
    CarveAndTag(partition, {60, 0, 100, 100}, 2, shelf);
    CarveAndTag(partition, {10, 10, 40, 40}, 1, view);

    struct Case {
        LONG x, y;
        bool found;
        uint16_t tag;
        RECT area;
    } cases[] = {
        {60, 50, true, 2, {60, 0, 100, 100}},
        {59, 50, true, 0, {}},
        {10, 10, true, 1, {10, 10, 40, 40}},
        {39, 39, true, 1, {10, 10, 40, 40}},
        {40, 39, true, 0, {}}, // right edge excluded
        {100, 50, false, 0, {}},
        {50, 100, false, 0, {}},
        {-1, 0, false, 0, {}},
    };
    const RectPartition::Area* last = nullptr;
    for (const Case& c : cases) {
        // FindAt takes y before x, the reverse of the order in the cases.
        RECT r{};
        // Searching from the last area found climbs as far as needed.
        auto* area = partition.FindAt(c.y, c.x, &r, last);
        ASSERT_EQ(area != nullptr, c.found) << c.x << "," << c.y;
        // A miss leaves last alone, so the next search still starts from an area that was really
        // found.
        if (!area) continue;
        EXPECT_EQ(RectPartition::Tag(area), c.tag) << c.x << "," << c.y;
        EXPECT_TRUE(c.x >= r.left && c.x < r.right && c.y >= r.top && c.y < r.bottom);
        // How the untagged rest is cut up depends on the order of the cuts, so for tag 0 only the
        // check that the point lies inside applies.
        if (c.tag) {
            EXPECT_TRUE(r == c.area);
        }
        EXPECT_EQ(RectPartition::Window(area), c.tag == 2 ? shelf : c.tag == 1 ? view : nullptr);
        EXPECT_EQ(partition.FindAt(c.y, c.x, nullptr, nullptr), area) << "the same from the root";
        last = area;
    }
}

TEST(RectPartition, ResetStartsOver) {
    RectPartition partition(0, 0, 100, 100);
    // Four cuts leave 5 areas, one of them tagged, so Reset has something to clear away.
    CarveAndTag(partition, {20, 20, 50, 50}, 1, nullptr);
    partition.Reset(0, 0, 640, 480);
    EXPECT_EQ(AreaCount(partition), 1u);
    RECT r;
    // The edges are half-open, so y 479 and x 639 give the last point inside 640 by 480. It would
    // be missed if the old bounds of 100 were still in force.
    auto* area = partition.FindAt(479, 639, &r, nullptr);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(RectPartition::Tag(area), 0);
    EXPECT_TRUE(r == (RECT{0, 0, 640, 480}));
}

} // namespace
