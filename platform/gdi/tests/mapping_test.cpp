// Mapping modes: anisotropic with a y flip, isotropic adjustment, the fixed modes' extents,
// GDI's rounding, drawing through a mapping, and SaveDC/RestoreDC.
#include "gdi_test_util.h"

#include <gtest/gtest.h>

using namespace gdi_test;

// The scale is 1/10 in x and -1/10 in y, and the viewport origin is added after rounding. So y 15
// gives -1.5, which rounds to -2 and lands on 98; rounding 98.5 after the addition would give 99.
TEST(Mapping, AnisotropicWithAYFlipRoundsHalvesAwayFromZero) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportExtEx(dc, 100, -100, nullptr);
    SetViewportOrgEx(dc, 0, 100, nullptr);
    struct Case {
        POINT logical, device;
    } cases[] = {{{0, 0}, {0, 100}},       {{1000, 1000}, {100, 0}}, {{15, 15}, {2, 98}},
                 {{5, 5}, {1, 99}},        {{-15, -15}, {-2, 102}},  {{14, 16}, {1, 98}},
                 {{-1000, 0}, {-100, 100}}};
    for (const Case& c : cases) {
        POINT p = c.logical;
        LPtoDP(dc, &p, 1);
        EXPECT_EQ(p.x, c.device.x) << c.logical.x << "," << c.logical.y;
        EXPECT_EQ(p.y, c.device.y) << c.logical.x << "," << c.logical.y;
    }
    // The way back takes off the origin and multiplies by ten: y 98 gives (98 - 100) * -10 = 20.
    // Logical 15 went to this same device point, so a round trip need not return the value it
    // began with.
    POINT back[] = {{2, 98}, {0, 0}};
    DPtoLP(dc, back, 2);
    EXPECT_EQ(back[0].x, 20);
    EXPECT_EQ(back[0].y, 20);
    EXPECT_EQ(back[1].x, 0);
    EXPECT_EQ(back[1].y, 1000);

    SIZE ext;
    GetViewportExtEx(dc, &ext);
    EXPECT_EQ(ext.cx, 100);
    EXPECT_EQ(ext.cy, -100);
    // Back to MM_TEXT: one to one again, and extents can no longer be set.
    SetMapMode(dc, MM_TEXT);
    EXPECT_TRUE(SetWindowExtEx(dc, 7, 7, nullptr));
    GetWindowExtEx(dc, &ext);
    EXPECT_EQ(ext.cx, 1);
    EXPECT_EQ(ext.cy, 1);
    DeleteDC(dc);
}

// Each axis's scale is its viewport size over its window size, signs aside, and the axis with the
// larger scale is cut to match the other. For window 100 by -300 and viewport -50 by 600 the
// scales are 0.5 and 2, so 600 becomes 300 * 0.5 = 150. Equal scales, as 300/3 and 700/7, leave
// the viewport alone.
TEST(Mapping, IsotropicShrinksTheLargerViewportScaleKeepingItsSign) {
    struct Case {
        SIZE window, viewport, adjusted;
    } cases[] = {{{100, 100}, {400, -200}, {200, -200}},
                 {{200, 100}, {100, 100}, {100, 50}},
                 {{100, -300}, {-50, 600}, {-50, 150}},
                 {{3, 7}, {300, 700}, {300, 700}}};
    for (const Case& c : cases) {
        HDC dc = CreateCompatibleDC(nullptr);
        SetMapMode(dc, MM_ISOTROPIC);
        SetWindowExtEx(dc, c.window.cx, c.window.cy, nullptr);
        SetViewportExtEx(dc, c.viewport.cx, c.viewport.cy, nullptr);
        SIZE got;
        GetViewportExtEx(dc, &got);
        EXPECT_EQ(got.cx, c.adjusted.cx) << c.viewport.cx << "x" << c.viewport.cy;
        EXPECT_EQ(got.cy, c.adjusted.cy) << c.viewport.cx << "x" << c.viewport.cy;
        DeleteDC(dc);
    }
}

TEST(Mapping, FixedModesReportTheDevicesExtents) {
    HDC screen = GetDC(nullptr);
    int mmX = GetDeviceCaps(screen, HORZSIZE), mmY = GetDeviceCaps(screen, VERTSIZE);
    EXPECT_EQ(mmX, 339); // 1280 pixels at 96 dots per inch
    EXPECT_EQ(mmY, 271);
    SetMapMode(screen, MM_LOMETRIC);
    SIZE win, vp;
    GetWindowExtEx(screen, &win);
    GetViewportExtEx(screen, &vp);
    EXPECT_EQ(win.cx, mmX * 10);
    EXPECT_EQ(win.cy, mmY * 10);
    EXPECT_EQ(vp.cx, 1280);
    EXPECT_EQ(vp.cy, -1024);
    // One inch is 254 tenths of a millimetre, and 254 * 1280 / 3390 = 95.9 rounds to 96. The
    // logical y is negative because y points up in this mode; the negative viewport height turns
    // it into a positive device row.
    POINT inch{254, -254};
    LPtoDP(screen, &inch, 1);
    EXPECT_EQ(inch.x, 96);
    EXPECT_EQ(inch.y, 96);
    // Extents of a fixed mode cannot be changed.
    SetWindowExtEx(screen, 5, 5, nullptr);
    GetWindowExtEx(screen, &win);
    EXPECT_EQ(win.cx, mmX * 10);
    SetMapMode(screen, MM_HIENGLISH);
    GetWindowExtEx(screen, &win);
    // Thousandths of an inch from millimetres: adding 127, half the divisor, rounds to nearest, so
    // 339 gives 13346.
    EXPECT_EQ(win.cx, (mmX * 10000 + 127) / 254);
    ReleaseDC(nullptr, screen);
}

TEST(Mapping, DrawingGoesThroughTheMapping) {
    TestDC t(12, 12);
    SetMapMode(t.dc, MM_ANISOTROPIC);
    SetWindowExtEx(t.dc, 1, 1, nullptr);
    SetViewportExtEx(t.dc, 2, -2, nullptr);
    SetViewportOrgEx(t.dc, 0, 12, nullptr);
    HGDIOBJ old = SelectObject(t.dc, GetStockObject(NULL_PEN));
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    SelectObject(t.dc, black);
    Rectangle(t.dc, 1, 1, 4, 3); // device [2, 8) x [6, 10), one pixel less each way with a null pen
    RECT clip;
    // The clip box comes back in logical units with its edges in order: 12 pixels at two per unit
    // is 6, and device row 12 is logical 0.
    EXPECT_EQ(GetClipBox(t.dc, &clip), SIMPLEREGION);
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.right, 6);
    EXPECT_EQ(clip.bottom, 6);
    SetMapMode(t.dc, MM_TEXT);
    SetViewportOrgEx(t.dc, 0, 0, nullptr);
    EXPECT_EQ(Picture(t.dc, 12, 12), Rows({"............", "............", "............", "............",
                                           "............", "............", "..#####.....", "..#####.....",
                                           "..#####.....", "............", "............", "............"}));
    SelectObject(t.dc, old);
}

// The three saves hold, in turn, the untouched DC, the one with pen, drawing mode, mapping and
// clip changed, and that one with a new background colour too. SaveDC returns the new level,
// counted from 1.
TEST(SavedStates, RestoreRelativeAndAbsolute) {
    TestDC t(4, 4);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ original = GetCurrentObject(t.dc, OBJ_PEN);
    EXPECT_EQ(SaveDC(t.dc), 1);
    SelectObject(t.dc, red);
    SetROP2(t.dc, R2_XORPEN);
    SetMapMode(t.dc, MM_ANISOTROPIC);
    IntersectClipRect(t.dc, 0, 0, 2, 2);
    EXPECT_EQ(SaveDC(t.dc), 2);
    SetBkColor(t.dc, RGB(1, 2, 3));
    EXPECT_EQ(SaveDC(t.dc), 3);
    SetTextColor(t.dc, RGB(4, 5, 6));

    EXPECT_TRUE(RestoreDC(t.dc, -1)); // back to level 3's saved state
    EXPECT_EQ(GetTextColor(t.dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(t.dc), RGB(1, 2, 3));
    EXPECT_FALSE(RestoreDC(t.dc, 3)); // that level is gone
    EXPECT_FALSE(RestoreDC(t.dc, 0));
    // Going to level 1 also drops level 2, so the relative restore below has nothing left to pop
    // and the next save is level 1 again.
    EXPECT_TRUE(RestoreDC(t.dc, 1));
    EXPECT_EQ(GetCurrentObject(t.dc, OBJ_PEN), original);
    EXPECT_EQ(GetROP2(t.dc), R2_COPYPEN);
    EXPECT_EQ(GetMapMode(t.dc), MM_TEXT);
    RECT clip;
    GetClipBox(t.dc, &clip);
    EXPECT_EQ(clip.right, 4);
    EXPECT_FALSE(RestoreDC(t.dc, -1));
    EXPECT_EQ(SaveDC(t.dc), 1);
    DeleteObject(red);
}
