// The image view's geometry: conversions between world and client coordinates, the zoom
// rectangle's clamps and aspect, the scroll bars it sets, scroll steps and the progress figure.
#include "imageview.h"

#include <gtest/gtest.h>

namespace {

ViewMapping Mapping(POINT origin, POINT viewport, double sx, double sy) {
    ViewMapping m;
    m.windowOrg = origin;
    m.viewportOrg = viewport;
    m.viewportExt = {viewport.x * 2, viewport.y * 2};
    m.scaleX = sx;
    m.scaleY = sy;
    return m;
}

TEST(ViewMapping, ConvertsPointsBothWaysTruncatingTowardZero) {
    struct Case {
        POINT world, client;
    };
    const ViewMapping m = Mapping({100, 200}, {200, 150}, 2.0, 4.0);
    // World -> client: vx + (wx - ox) / sx, vy - (wy - oy) / sy.
    const Case toClient[] = {
        {{100, 200}, {200, 150}}, // the origin sits at the client centre
        {{300, 600}, {300, 50}},  // y up in the world is up on the screen
        {{101, 203}, {200, 149}}, // the result is cut toward zero, not the offset
        {{-401, -201}, {-50, 250}}, {{99, 197}, {199, 150}},
    };
    for (const Case& c : toClient) {
        POINT p = m.WorldToClient(c.world.x, c.world.y);
        EXPECT_EQ(p.x, c.client.x) << c.world.x;
        EXPECT_EQ(p.y, c.client.y) << c.world.y;
    }
    const Case toWorld[] = {{{100, 200}, {200, 150}},
                            {{300, 600}, {300, 50}},
                            {{-400, -200}, {-50, 250}},
                            {{102, 196}, {201, 151}}};
    for (const Case& c : toWorld) {
        POINT p = m.ClientToWorld(c.client.x, c.client.y);
        EXPECT_EQ(p.x, c.world.x) << c.client.x;
        EXPECT_EQ(p.y, c.world.y) << c.client.y;
    }
    // Fractional scales truncate toward zero on both sides of the origin.
    const ViewMapping f = Mapping({0, 0}, {100, 100}, 2.5, 2.5);
    EXPECT_EQ(f.WorldToClient(6, -6).x, 102);
    EXPECT_EQ(f.WorldToClient(-6, 6).x, 97);
    EXPECT_EQ(f.ClientToWorld(99, 101).x, -2);
    EXPECT_EQ(f.ClientToWorld(99, 101).y, -2);
}

TEST(ViewMapping, RectanglesComeOutInWorldOrder) {
    const ViewMapping m = Mapping({0, 0}, {200, 150}, 10.0, 10.0);
    RECT client = m.WorldToClientRect({-1000, 500, 1000, -500});
    EXPECT_EQ(client.left, 100);
    EXPECT_EQ(client.right, 300);
    // top >= bottom even in client pixels: the tracker copes with the inverted rectangle.
    EXPECT_EQ(client.top, 200);
    EXPECT_EQ(client.bottom, 100);
    WorldRect world = m.ClientToWorldRect({300, 100, 100, 200});
    EXPECT_EQ(world.left, -1000);
    EXPECT_EQ(world.top, 500);
    EXPECT_EQ(world.right, 1000);
    EXPECT_EQ(world.bottom, -500);
}

struct ZoomCase {
    const char* name;
    WorldRect rect;
    POINT origin;
    SIZE visible;
};

TEST(ZoomRectGeometry, ClampsShiftsAndKeepsTheScreenAspect) {
    const SIZE client = {400, 300}, ppi = {96, 96};
    const PictureExtent page; // 8.5 x 11 inches about the origin
    const ZoomCase cases[] = {
        // A square widens to the client's 4:3.
        {"square", {-1000, 1000, 1000, -1000}, {0, 0}, {2666, 2000}},
        // A flat one grows in height instead (3000 less what the double arithmetic loses).
        {"flat", {0, 100, 4000, -100}, {2000, 0}, {4000, 2999}},
        // Unordered corners are ordered first.
        {"unordered", {1000, -1000, -1000, 1000}, {0, 0}, {2666, 2000}},
        // Beyond the left end: shifted right, whole.
        {"left", {-17000, 1000, -15000, -1000}, {-15383, 0}, {2666, 2000}},
        // Beyond the top: shifted down.
        {"top", {0, 17383, 1000, 15383}, {500, 15383}, {2666, 2000}},
        // Wider than the range: cut to -16383..16383, the height then limited to 32767.
        {"wide", {-20000, 100, 20000, -100}, {0, 0}, {32766, 24574}},
        {"tall", {-100, 20000, 100, -20000}, {0, 0}, {32767, 24575}},
        // Smaller than the client: at most one pixel per world unit.
        {"tiny", {10, 20, 20, 10}, {15, 15}, {400, 300}},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewMapping m;
        ViewScrollBar h, v;
        ASSERT_TRUE(ZoomRectGeometry(c.rect, client, ppi, page, &m, &h, &v));
        EXPECT_EQ(m.windowOrg.x, c.origin.x);
        EXPECT_EQ(m.windowOrg.y, c.origin.y);
        EXPECT_EQ(m.windowExt.cx, c.visible.cx);
        EXPECT_EQ(m.windowExt.cy, c.visible.cy);
        EXPECT_DOUBLE_EQ(m.scaleX, c.visible.cx / 400.0);
        EXPECT_DOUBLE_EQ(m.scaleY, c.visible.cy / 300.0);
    }
}

TEST(ZoomRectGeometry, DifferentResolutionsShapeTheVisibleArea) {
    // A screen with twice as many pixels per inch across: the same client shows half as wide.
    ViewMapping m;
    ViewScrollBar h, v;
    PictureExtent page;
    ASSERT_TRUE(ZoomRectGeometry({-1000, 1000, 1000, -1000}, {400, 400}, {192, 96}, page, &m, &h, &v));
    EXPECT_EQ(m.windowExt.cx, 2000);
    EXPECT_EQ(m.windowExt.cy, 4000);
}

TEST(ZoomRectGeometry, EmptyClientOrRectangleChangesNothing) {
    ViewMapping m = Mapping({7, 8}, {1, 1}, 3.0, 3.0);
    ViewScrollBar h, v;
    PictureExtent page;
    EXPECT_FALSE(ZoomRectGeometry({0, 10, 10, 0}, {0, 300}, {96, 96}, page, &m, &h, &v));
    EXPECT_FALSE(ZoomRectGeometry({0, 10, 0, 0}, {400, 300}, {96, 96}, page, &m, &h, &v));
    EXPECT_FALSE(ZoomRectGeometry({5, 10, 10, 10}, {400, 300}, {96, 96}, page, &m, &h, &v));
    EXPECT_EQ(m.windowOrg.x, 7);
    EXPECT_DOUBLE_EQ(m.scaleX, 3.0);
}

TEST(ZoomRectGeometry, ScrollBarsFollowTheOffsetFromThePictureCentre) {
    PictureExtent page;
    ViewMapping m;
    ViewScrollBar h, v;
    // The whole page fits: no bars, and a view off the picture comes back to the origin.
    ASSERT_TRUE(ZoomRectGeometry({14000, 7000, 16000, -7000}, {400, 300}, {96, 96}, page, &m, &h, &v));
    EXPECT_FALSE(h.active);
    EXPECT_FALSE(v.active);
    EXPECT_EQ(m.windowOrg.x, 0);
    EXPECT_EQ(h.minimum, h.maximum);
    // A quarter of the page right of and above its centre.
    ASSERT_TRUE(ZoomRectGeometry({1000, 3000, 3000, 1000}, {400, 300}, {96, 96}, page, &m, &h, &v));
    EXPECT_TRUE(h.active);
    EXPECT_TRUE(v.active);
    const int32_t hspan = 8500 - m.windowExt.cx, vspan = 11000 - m.windowExt.cy;
    EXPECT_EQ(h.minimum, m.windowOrg.x - hspan / 2);
    EXPECT_EQ(h.maximum, h.minimum + hspan);
    EXPECT_EQ(v.minimum, m.windowOrg.y - vspan / 2);
    // The horizontal thumb stands right of its middle, the vertical one above (towards the minimum).
    EXPECT_GT(h.position, (h.minimum + h.maximum) / 2);
    EXPECT_EQ(h.position, h.minimum + h.maximum + 4250 - 4250);
    EXPECT_LT(v.position, (v.minimum + v.maximum) / 2);
    EXPECT_EQ(v.position, 0);
}

TEST(ScrollTargetRect, StepsPagesEndsAndTheMargin) {
    PictureExtent page;
    ViewMapping m;
    m.windowOrg = {0, 0};
    m.windowExt = {1600, 1200};
    struct Case {
        BOOL vertical;
        UINT code;
        int thumb, position;
        WorldRect expected;
    };
    const Case cases[] = {
        {FALSE, SB_LINERIGHT, 0, 0, {-700, 600, 900, -600}},
        {FALSE, SB_LINELEFT, 0, 0, {-900, 600, 700, -600}},
        {FALSE, SB_PAGERIGHT, 0, 0, {0, 600, 1600, -600}},
        {FALSE, SB_THUMBPOSITION, 250, 100, {-650, 600, 950, -600}},
        {FALSE, SB_LEFT, 0, 0, {-4250, 600, -2650, -600}},
        {FALSE, SB_RIGHT, 0, 0, {2650, 600, 4250, -600}},
        {TRUE, SB_LINEUP, 0, 0, {-800, 675, 800, -525}},
        {TRUE, SB_PAGEDOWN, 0, 0, {-800, 0, 800, -1200}},
        {TRUE, SB_THUMBPOSITION, 100, 250, {-800, 750, 800, -450}},
        {TRUE, SB_TOP, 0, 0, {-800, 5500, 800, 4300}},
        {TRUE, SB_BOTTOM, 0, 0, {-800, -4300, 800, -5500}},
        // Far past the picture: held at 1/16 of its size beyond the edge.
        {FALSE, SB_THUMBPOSITION, 100000, 0, {4781 - 1600, 600, 4781, -600}},
        {TRUE, SB_THUMBPOSITION, 0, 100000, {-800, 6187, 800, 6187 - 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.code);
        WorldRect r;
        ASSERT_TRUE(ScrollTargetRect(c.vertical, c.code, c.thumb, c.position, m, page, &r));
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    WorldRect r;
    EXPECT_FALSE(ScrollTargetRect(FALSE, SB_THUMBTRACK, 5, 0, m, page, &r));
    EXPECT_FALSE(ScrollTargetRect(TRUE, SB_ENDSCROLL, 0, 0, m, page, &r));
}

TEST(ProgressPercent, WholePercentsAndNoDivisionByAnEmptyTotal) {
    EXPECT_EQ(ProgressPercent(50, 200), 25);
    EXPECT_EQ(ProgressPercent(199, 200), 99);
    EXPECT_EQ(ProgressPercent(300, 200), 100);
    EXPECT_EQ(ProgressPercent(-5, 200), 0);
    EXPECT_EQ(ProgressPercent(10, 0), 0);
    EXPECT_EQ(ProgressPercent(10, -4), 0);
}

} // namespace
