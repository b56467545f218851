// Paths: figures recorded instead of drawn, filled and stroked like the direct calls, read back
// with GetPath, flattened, and used as a clip.
#include "gdi_test_util.h"

#include <gtest/gtest.h>
#include <vector>

using namespace gdi_test;

// The same triangle is painted twice, by Polygon on one surface and through a path on the other,
// and the two pictures must agree. The null pen matters: Polygon outlines with the pen as well as
// filling, while FillPath only fills.
TEST(Paths, FillPathEqualsPolygonAndNothingIsDrawnWhileRecording) {
    const POINT tri[] = {{1, 1}, {9, 2}, {3, 8}};
    TestDC direct(10, 10), path(10, 10);
    for (HDC dc : {direct.dc, path.dc}) {
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        SelectObject(dc, GetStockObject(NULL_PEN));
    }
    Polygon(direct.dc, tri, 3);
    ASSERT_TRUE(BeginPath(path.dc));
    MoveToEx(path.dc, tri[0].x, tri[0].y, nullptr);
    LineTo(path.dc, tri[1].x, tri[1].y);
    LineTo(path.dc, tri[2].x, tri[2].y);
    CloseFigure(path.dc);
    // Compares with a surface nobody has drawn on, while the path is still open. The temporary
    // TestDC lives until the end of the full expression, so its dc is still valid inside Picture.
    EXPECT_EQ(Picture(path.dc, 10, 10), Picture(TestDC(10, 10).dc, 10, 10));
    ASSERT_TRUE(EndPath(path.dc));

    POINT pts[8];
    BYTE types[8];
    // A count of 0 asks for the number of points. CloseFigure marks the last point with a flag
    // instead of adding a fourth, hence 3.
    ASSERT_EQ(GetPath(path.dc, nullptr, nullptr, 0), 3);
    ASSERT_EQ(GetPath(path.dc, pts, types, 8), 3);
    EXPECT_EQ(types[0], PT_MOVETO);
    EXPECT_EQ(types[1], PT_LINETO);
    EXPECT_EQ(types[2], PT_LINETO | PT_CLOSEFIGURE);
    EXPECT_EQ(pts[2].x, 3);

    ASSERT_TRUE(FillPath(path.dc));
    EXPECT_EQ(Picture(path.dc, 10, 10), Picture(direct.dc, 10, 10));
    EXPECT_FALSE(FillPath(path.dc)); // the path is used up
}

TEST(Paths, BeziersFlattenAndStroke) {
    TestDC t(20, 20);
    BeginPath(t.dc);
    // At its middle this curve is at x = (2 + 3*2 + 3*18 + 18) / 8 = 10 and y = (18 + 3*2 + 3*2 +
    // 18) / 8 = 6, which is the pixel tested after stroking.
    const POINT curve[] = {{2, 18}, {2, 2}, {18, 2}, {18, 18}};
    PolyBezier(t.dc, curve, 4);
    EndPath(t.dc);
    EXPECT_EQ(GetPath(t.dc, nullptr, nullptr, 0), 4);
    ASSERT_TRUE(FlattenPath(t.dc));
    int n = GetPath(t.dc, nullptr, nullptr, 0);
    // The count was 4 with the control points still stored, so more than 8 shows that line points
    // have replaced the curve. The type check starts at 1 because point 0 is the move that opens
    // the figure.
    EXPECT_GT(n, 8);
    std::vector<POINT> pts(n);
    std::vector<BYTE> types(n);
    GetPath(t.dc, pts.data(), types.data(), n);
    EXPECT_EQ(pts.front().x, 2);
    EXPECT_EQ(pts.back().x, 18);
    for (int i = 1; i < n; ++i)
        EXPECT_EQ(types[i], PT_LINETO);
    ASSERT_TRUE(StrokePath(t.dc));
    EXPECT_EQ(GetPixel(t.dc, 2, 17), RGB(0, 0, 0)); // the curve leaves its start going up
    EXPECT_EQ(GetPixel(t.dc, 10, 6), RGB(0, 0, 0)); // and passes the middle at 3/4 height
    EXPECT_EQ(GetPixel(t.dc, 10, 12), RGB(255, 255, 255));
}

TEST(Paths, SelectClipPathClipsLaterDrawing) {
    TestDC t(8, 8);
    BeginPath(t.dc);
    Rectangle(t.dc, 2, 2, 7, 7);
    EndPath(t.dc);
    ASSERT_TRUE(SelectClipPath(t.dc, RGN_COPY));
    RECT all{0, 0, 8, 8};
    FillRect(t.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(Picture(t.dc, 8, 8), Rows({"........", "........", "..####..", "..####..", "..####..",
                                         "..####..", "........", "........"}));
}
