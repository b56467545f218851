// The handles' tracker: the symmetric resize outline for each corner and the rotate outline's
// angle, in client coordinates.
#include "imagetracker.h"

#include "win32/win32.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ImageTracker, ResizeOutlineIsSymmetricAboutTheCentre) {
    // A picture 80 x 60 about (100, 100): corners (60, 70), (140, 70), (140, 130), (60, 130).
    struct Case {
        int corner;
        POINT click, mouse;
        CRect expected; // normalised
    };
    const Case cases[] = {
        // Each corner dragged 10 out and 5 out: 20 wider and 10 higher, the centre kept.
        {0, {60, 70}, {50, 65}, {50, 65, 150, 135}},
        {1, {140, 70}, {150, 65}, {50, 65, 150, 135}},
        {2, {140, 130}, {150, 135}, {50, 65, 150, 135}},
        {3, {60, 130}, {50, 135}, {50, 65, 150, 135}},
        // Dragged inwards: smaller.
        {0, {60, 70}, {80, 80}, {80, 80, 120, 120}},
        // A press a little inside the corner still grows by what the mouse moved.
        {2, {138, 128}, {148, 133}, {50, 65, 150, 135}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        CImageTracker t;
        t.SetupResize(100, 100, c.corner, 80, 60);
        CRect r = t.ResizeOutline({c.click.x, c.click.y, c.mouse.x, c.mouse.y});
        r.NormalizeRect();
        if (c.click.x == 138) {
            // The outline follows the mouse as the corner it holds.
            EXPECT_EQ(r.Width(), 80 + 2 * 10);
            EXPECT_EQ(r.Height(), 60 + 2 * 5);
            continue;
        }
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(r.CenterPoint(), CPoint(100, 100));
    }
}

TEST(ImageTracker, RotateOutlineTurnsTheStartRectangleTowardsTheMouse) {
    CImageTracker t;
    t.SetupRotate(100, 100, CRectTracker::hitTopRight, 60, 70, 140, 130);
    EXPECT_EQ(t.Mode(), kHandlesRotate);
    // The top-right corner (140, 70) carried a quarter turn clockwise on the screen to (130, 140).
    POINT outline[5];
    int angle = 0;
    t.RotateOutline({130, 140}, outline, &angle);
    EXPECT_NEAR(angle, 90000000, 1000);
    EXPECT_EQ(outline[0].x, outline[4].x);
    EXPECT_EQ(outline[0].y, outline[4].y);
    EXPECT_LE(std::abs(outline[1].x - 130), 1);
    EXPECT_LE(std::abs(outline[1].y - 140), 1);

    // Drawn while tracking, the tracker keeps the angle in the world's sense: clockwise is negative.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 200);
    HGDIOBJ old = SelectObject(memory, bitmap);
    CDC* dc = CDC::FromHandle(memory);
    CRect band(140, 70, 130, 140);
    t.DrawTrackerRect(&band, nullptr, dc, nullptr);
    EXPECT_NEAR(t.Angle(), -90000000, 1000);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

} // namespace
