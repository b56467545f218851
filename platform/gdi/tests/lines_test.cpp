// Lines: end points, styled (dashed) cosmetic pens, wide pens with their caps, and the
// binary raster operation applied once per pixel.
#include "gdi_test_util.h"

#include <gtest/gtest.h>

using namespace gdi_test;

namespace {

int CountInk(HDC dc, int w, int h, COLORREF ink) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            n += GetPixel(dc, x, y) == ink;
    return n;
}

} // namespace

TEST(Lines, FirstPixelDrawnLastPixelLeftOutInEveryDirection) {
    struct Case {
        int x0, y0, x1, y1;
    } cases[] = {{10, 10, 17, 10}, {10, 10, 3, 10},  {10, 10, 10, 16}, {10, 10, 10, 4},  {10, 10, 16, 13},
                 {10, 10, 4, 7},   {10, 10, 13, 16}, {10, 10, 7, 4},   {10, 10, 16, 16}, {10, 10, 4, 16}};
    for (const Case& c : cases) {
        TestDC t(21, 21);
        MoveToEx(t.dc, c.x0, c.y0, nullptr);
        LineTo(t.dc, c.x1, c.y1);
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        EXPECT_EQ(GetPixel(t.dc, c.x0, c.y0), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(t.dc, c.x1, c.y1), RGB(255, 255, 255));
        // One pixel per step along the major axis.
        EXPECT_EQ(CountInk(t.dc, 21, 21, RGB(0, 0, 0)),
                  std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0)));
        POINT cur;
        GetCurrentPositionEx(t.dc, &cur);
        EXPECT_EQ(cur.x, c.x1);
        EXPECT_EQ(cur.y, c.y1);
    }
}

TEST(Lines, ShallowLineStepsAtTheRoundedPositions) {
    TestDC t(9, 4);
    MoveToEx(t.dc, 0, 0, nullptr);
    LineTo(t.dc, 8, 3);
    EXPECT_EQ(Picture(t.dc, 9, 4), Rows({"##.......", "..###....", ".....##..", ".......#."}));
}

TEST(Lines, XorPolylineDrawsEachJointOnceAndTwiceErases) {
    TestDC t(8, 8);
    SetROP2(t.dc, R2_XORPEN);
    HPEN white = CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(t.dc, white);
    POINT pts[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}, {1, 1}};
    Polyline(t.dc, pts, 5);
    EXPECT_EQ(Picture(t.dc, 8, 8), Rows({"........", ".######.", ".#....#.", ".#....#.", ".#....#.",
                                         ".#....#.", ".######.", "........"}));
    Polyline(t.dc, pts, 5);
    EXPECT_EQ(CountInk(t.dc, 8, 8, RGB(0, 0, 0)), 0);
    SelectObject(t.dc, old);
    DeleteObject(white);
}

TEST(Lines, DashedPensFollowTheirPatternAndFillGapsWhenOpaque) {
    struct Case {
        int style;
        const char* row; // 30 pixels of a line from x = 0: '#' dash, 'r' gap in the background colour
    } cases[] = {
        {PS_DASH, "##################rrrrrr######"},
        {PS_DOT, "###rrr###rrr###rrr###rrr###rrr"},
        {PS_DASHDOT, "#########rrrrrr###rrrrrr######"},
        {PS_DASHDOTDOT, "#########rrr###rrr###rrr######"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        TestDC t(30, 1);
        HPEN pen = CreatePen(c.style, 1, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(t.dc, pen);
        SetBkColor(t.dc, RGB(255, 0, 0));
        MoveToEx(t.dc, 0, 0, nullptr);
        LineTo(t.dc, 30, 0);
        EXPECT_EQ(Picture(t.dc, 30, 1, {{RGB(255, 0, 0), 'r'}}), std::string(c.row) + "\n");

        // Transparent: the gaps keep what was there.
        RECT all{0, 0, 30, 1};
        FillRect(t.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(t.dc, TRANSPARENT);
        MoveToEx(t.dc, 0, 0, nullptr);
        LineTo(t.dc, 30, 0);
        std::string expected = c.row;
        for (char& ch : expected)
            if (ch == 'r') ch = '.';
        EXPECT_EQ(Picture(t.dc, 30, 1), expected + "\n");
        SelectObject(t.dc, old);
        DeleteObject(pen);
    }
}

TEST(Lines, DashPatternContinuesAcrossLineToUntilMoveTo) {
    TestDC t(30, 1);
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(t.dc, pen);
    SetBkMode(t.dc, TRANSPARENT);
    MoveToEx(t.dc, 0, 0, nullptr);
    LineTo(t.dc, 4, 0);
    LineTo(t.dc, 12, 0);
    EXPECT_EQ(Picture(t.dc, 12, 1), "###...###...\n");
    SelectObject(t.dc, old);
    DeleteObject(pen);
}

TEST(Lines, WidePenCaps) {
    // A 5-pixel pen from (4, 3) to (10, 3): flat ends stop at the end points, square ends reach
    // half a width past them, round ends are discs.
    struct Case {
        DWORD cap;
        std::string picture;
    } cases[] = {
        {PS_ENDCAP_FLAT, Rows({"...............", "....######.....", "....######.....", "....######.....",
                               "....######.....", "....######.....", "..............."})},
        {PS_ENDCAP_SQUARE, Rows({"...............", "..###########..", "..###########..", "..###########..",
                                 "..###########..", "..###########..", "..............."})},
        {PS_ENDCAP_ROUND, Rows({"...............", "...#########...", "..###########..", "..###########..",
                                "..###########..", "...#########...", "..............."})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        TestDC t(15, 7);
        LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | c.cap, 5, &lb, 0, nullptr);
        ASSERT_NE(pen, nullptr);
        HGDIOBJ old = SelectObject(t.dc, pen);
        MoveToEx(t.dc, 4, 3, nullptr);
        LineTo(t.dc, 10, 3);
        EXPECT_EQ(Picture(t.dc, 15, 7), c.picture);
        SelectObject(t.dc, old);
        DeleteObject(pen);
    }
}

TEST(Lines, WideXorPolylineCoversEachPixelOnce) {
    // Overlapping segment pieces, joins and caps are one shape: a second pass erases all of it.
    TestDC t(30, 30);
    HPEN pen = CreatePen(PS_SOLID, 5, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(t.dc, pen);
    SetROP2(t.dc, R2_XORPEN);
    POINT pts[] = {{5, 5}, {25, 8}, {10, 25}, {20, 20}};
    Polyline(t.dc, pts, 4);
    int drawn = CountInk(t.dc, 30, 30, RGB(0, 0, 0));
    EXPECT_GT(drawn, 100);
    Polyline(t.dc, pts, 4);
    EXPECT_EQ(CountInk(t.dc, 30, 30, RGB(0, 0, 0)), 0);
    SelectObject(t.dc, old);
    DeleteObject(pen);
}

// Wide pens leave out what the target cannot show and stop at a piece that covers all of it:
// the pixels inside a clip rectangle are those of the same drawing without the clip.
TEST(Lines, WidePensDrawOnlyWhatTheClipShows) {
    struct Case {
        const char* name;
        DWORD style; // pen style with PS_GEOMETRIC, or 0 for CreatePen's round pen
        int width;
        RECT arc;
    } cases[] = {
        {"round joins", 0, 9, {20, 30, 140, 130}},
        {"partly over the clip", 0, 61, {-40, 70, 90, 200}},
        {"discs larger than the clip", 0, 301, {10, 10, 150, 150}},
        {"miter joins, flat ends",
         PS_GEOMETRIC | PS_SOLID | PS_JOIN_MITER | PS_ENDCAP_FLAT,
         41,
         {30, 20, 130, 90}},
        {"bevel joins, square ends",
         PS_GEOMETRIC | PS_SOLID | PS_JOIN_BEVEL | PS_ENDCAP_SQUARE,
         25,
         {0, 40, 160, 120}},
        {"the widest pen", 0, 32767, {60, 50, 100, 110}},
    };
    const RECT clip{56, 60, 104, 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDC whole(160, 160), clipped(160, 160);
        LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
        for (HDC dc : {whole.dc, clipped.dc}) {
            HPEN pen = c.style ? ExtCreatePen(c.style, c.width, &lb, 0, nullptr)
                               : CreatePen(PS_SOLID, c.width, RGB(0, 0, 0));
            ASSERT_NE(pen, nullptr);
            HGDIOBJ old = SelectObject(dc, pen);
            if (dc == clipped.dc) IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
            Arc(dc, c.arc.left, c.arc.top, c.arc.right, c.arc.bottom, 150, 0, 0, 80);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        std::string expected, seen;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x) {
                bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                expected += inside && GetPixel(whole.dc, x, y) == RGB(0, 0, 0) ? '#' : '.';
                seen += GetPixel(clipped.dc, x, y) == RGB(0, 0, 0) ? '#' : '.';
            }
        EXPECT_EQ(seen, expected);
    }
}

// A pen 32767 units wide over many arcs on a small target: each arc costs what the target's
// pixels cost, not what the pen's outline would.
TEST(Lines, TheWidestPenOverManyArcsFillsASmallTarget) {
    TestDC t(48, 40);
    HPEN pen = CreatePen(PS_SOLID, 32767, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(t.dc, pen);
    for (int i = 0; i < 300; ++i)
        Arc(t.dc, -1300 - i, -1300, 1350, 1340 + i, 2000, 0, -2000, 1); // 4096 points each
    EXPECT_EQ(CountInk(t.dc, 48, 40, RGB(0, 0, 0)), 48 * 40);
    SelectObject(t.dc, old);
    DeleteObject(pen);
}

TEST(Lines, CurrentPositionCalls) {
    TestDC t(20, 20);
    MoveToEx(t.dc, 1, 1, nullptr);
    const POINT to[] = {{5, 1}, {5, 5}};
    EXPECT_TRUE(PolylineTo(t.dc, to, 2));
    POINT cur;
    GetCurrentPositionEx(t.dc, &cur);
    EXPECT_EQ(cur.x, 5);
    EXPECT_EQ(cur.y, 5);
    EXPECT_EQ(GetPixel(t.dc, 1, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(t.dc, 5, 4), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(t.dc, 5, 5), RGB(255, 255, 255));

    const POINT two[] = {{10, 0}, {10, 3}, {12, 0}, {15, 0}};
    const DWORD counts[] = {2, 2};
    EXPECT_TRUE(PolyPolyline(t.dc, two, counts, 2));
    EXPECT_EQ(GetPixel(t.dc, 10, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(t.dc, 14, 0), RGB(0, 0, 0));

    // ArcTo: a line to the arc's start, the arc, and the current position at its end.
    MoveToEx(t.dc, 0, 15, nullptr);
    EXPECT_TRUE(ArcTo(t.dc, 8, 8, 19, 19, 19, 13, 8, 13));
    GetCurrentPositionEx(t.dc, &cur);
    EXPECT_EQ(cur.x, 8);
    EXPECT_EQ(cur.y, 13);
    EXPECT_EQ(GetPixel(t.dc, 9, 14), RGB(0, 0, 0)); // on the line to (18, 13)
    EXPECT_EQ(GetPixel(t.dc, 13, 8), RGB(0, 0, 0)); // the top of the arc
    EXPECT_EQ(GetPixel(t.dc, 13, 18), RGB(255, 255, 255));

    const POINT curve[] = {{0, 19}, {0, 19}, {19, 19}, {19, 19}};
    MoveToEx(t.dc, 0, 19, nullptr);
    EXPECT_TRUE(PolyBezierTo(t.dc, curve + 1, 3));
    EXPECT_EQ(GetPixel(t.dc, 10, 19), RGB(0, 0, 0));
    EXPECT_FALSE(PolyBezierTo(t.dc, curve, 2)); // control points come in threes
}
