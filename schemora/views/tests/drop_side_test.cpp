// The tree view's header stands alone (nothing included before it), and the drop zones it declares:
// triangles at the ends of the long side, halves along it.
#include "treeview.h"

#include <gtest/gtest.h>

namespace {

struct DropCase {
    RECT box;
    POINT point;
    int side;
};

TEST(DropSide, CornersByDiagonalsAndHalvesAlongTheLongSides) {
    const RECT wide{0, 0, 100, 20}, tall{0, 0, 20, 100};
    const DropCase cases[] = {
        {wide, {5, 10}, kSideLeft},    {wide, {95, 10}, kSideRight},  {wide, {50, 5}, kSideTop},
        {wide, {50, 15}, kSideBottom}, {wide, {12, 2}, kSideTop},     {wide, {2, 3}, kSideLeft},
        {tall, {10, 5}, kSideTop},     {tall, {10, 95}, kSideBottom}, {tall, {5, 50}, kSideLeft},
        {tall, {15, 50}, kSideRight},  {tall, {2, 12}, kSideLeft},    {tall, {3, 2}, kSideTop},
    };
    for (const DropCase& c : cases)
        EXPECT_EQ(DropSide(c.box, c.point), c.side)
            << c.point.x << "," << c.point.y << " in " << c.box.right << "x" << c.box.bottom;
}

TEST(DropSide, EachSideHasItsArrowCursor) {
    EXPECT_EQ(DropCursor(kSideLeft), 151);
    EXPECT_EQ(DropCursor(kSideRight), 152);
    EXPECT_EQ(DropCursor(kSideTop), 153);
    EXPECT_EQ(DropCursor(kSideBottom), 154);
}

} // namespace
