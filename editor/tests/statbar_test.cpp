// The status bar's progress pane: where the row of blocks sits and how many a percentage lights.
#include "mainframe.h"

#include <gtest/gtest.h>

namespace {

TEST(StatBar, BlocksFillThePaneCentred) {
    struct Case {
        RECT item;
        int side, count, offset;
    };
    // Pane = item shrunk by 2 and moved down 1; side = pane height - 2; count = (w + 1) / (s + 1).
    const Case cases[] = {
        {{100, 2, 300, 22}, 14, 13, 1},
        {{0, 0, 104, 20}, 14, 6, 5},
        {{0, 0, 10, 20}, 14, 0, 0},
    };
    for (const Case& c : cases) {
        CStatBar::Blocks b = CStatBar::Layout(c.item);
        EXPECT_EQ(b.pane.left, c.item.left + 2);
        EXPECT_EQ(b.pane.top, c.item.top + 3);
        EXPECT_EQ(b.side, c.side);
        EXPECT_EQ(b.count, c.count);
        if (c.count) {
            EXPECT_EQ(b.offset, c.offset);
        }
    }
    EXPECT_EQ(CStatBar::Lit(13, 0), 0);
    EXPECT_EQ(CStatBar::Lit(13, 50), 6);
    EXPECT_EQ(CStatBar::Lit(13, 100), 13);
    EXPECT_EQ(CStatBar::Lit(13, -1), 0);
}

} // namespace
