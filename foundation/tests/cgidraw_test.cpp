/*
 * Draws through the context functions and checks three things: the GDI calls that reach the DC,
 * the return values, and the pixels left in small memory bitmaps. The tests share one journal.
 * Calls() empties it and returns the entries whose names were asked for, so a test drops its setup
 * noise with Calls({}), draws, and then reads in one go whatever it wants to compare. Expected
 * coordinates are device coordinates after mapping and clipping. Lines, shapes and pixels are held
 * to 6000 on display and memory contexts and to 16000 on the metafile context, while blits are
 * held to 16000.
 */
#include "cgi.h"
#include "cgi_test_util.h"

#include "win32/standin.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using cgi_test::Calls;
using cgi_test::CgiTest;
using cgi_test::HandleText;
using cgi_test::MemoryContext;
using Strings = std::vector<std::string>;

namespace {

// Names passed to Calls() when a test cares about the whole drawing sequence. Entries outside the
// set are discarded from the journal, not kept for a later call.
const std::set<std::string> kDrawing = {"MoveToEx",      "LineTo",   "Polyline",   "Polygon",
                                        "PolyPolygon",   "PatBlt",   "BitBlt",     "StretchBlt",
                                        "StretchDIBits", "FillRect", "InvertRect", "SetPixel"};

// Writes points the way the journal writes the point list of Polyline and Polygon, so expected
// calls can be built as text. A change to the spacing or brackets here breaks those comparisons.
std::string PointsText(const std::vector<POINT>& points) {
    std::string s = "[";
    for (size_t i = 0; i < points.size(); ++i) {
        if (i) s += ", ";
        s += "(" + std::to_string(points[i].x) + ", " + std::to_string(points[i].y) + ")";
    }
    return s + "]";
}

// The points a shape call left in a path of the DC.
std::vector<POINT> PathPoints(HDC dc) {
    // With a size of 0, GetPath only reports the number of points. It returns -1 on failure, so
    // both the vector size and the second call depend on n being positive.
    int n = GetPath(dc, nullptr, nullptr, 0);
    std::vector<POINT> points(n > 0 ? n : 0);
    std::vector<BYTE> types(points.size());
    if (n > 0) GetPath(dc, points.data(), types.data(), n);
    return points;
}

} // namespace

class CgiDrawing : public CgiTest {};

TEST_F(CgiDrawing, LinesAreClippedAtTheDisplayLimitAndKeepTheirTruePosition) {
    CgiContext* c = CgiGetWindowContext(nullptr);
    ASSERT_NE(c, nullptr);
    Calls({});
    CgiMoveTo(c, 0, 0, nullptr);
    CgiLineTo(c, 12000, 0);
    // The context remembers the unclipped end point, although the DC only got to 6000. The next
    // line must start from the true position, or its slope would be wrong.
    EXPECT_EQ(c->position.x, 12000);
    // This line lies wholly beyond x = 6000, so it is projected onto the limit and runs down the
    // edge from (6000, 0) to (6000, 6000).
    CgiLineTo(c, 12000, 6000);
    EXPECT_EQ(Calls(kDrawing), (Strings{"MoveToEx(0, 0)", "MoveToEx(0, 0)", "LineTo(6000, 0)",
                                        "MoveToEx(6000, 0)", "LineTo(6000, 6000)"}));
    EXPECT_EQ(c->position.x, 12000);
    EXPECT_EQ(c->position.y, 6000);

    // A line crossing the limit diagonally is cut where it crosses.
    CgiMoveTo(c, -9000, 0, nullptr);
    // From (-9000, 0), x = -6000 is reached after 3000 of 9000 units, a third of the way, so y is
    // a third of 3000, which is 1000. The DC's own position was the clamped (-6000, 0), hence the
    // second MoveToEx.
    CgiLineTo(c, 0, 3000);
    EXPECT_EQ(Calls(kDrawing), (Strings{"MoveToEx(-6000, 0)", "MoveToEx(-6000, 1000)", "LineTo(0, 3000)"}));

    // The previous position comes back in world units.
    CgiSetWindowExt(c, 2, 2, nullptr);
    CgiMoveTo(c, 10, 10, nullptr);
    POINT previous = {0, 0};
    CgiMoveTo(c, 20, 20, &previous);
    EXPECT_EQ(previous.x, 10);
    EXPECT_EQ(previous.y, 10);
    CgiReleaseWindowContext(nullptr, c);
}

TEST_F(CgiDrawing, PolylinesAndPolygonsAreClipped) {
    CgiContext* display = CgiGetWindowContext(nullptr);
    CgiContext* metafile = CgiCreateMetafileContext(nullptr); // a device with the limit 16000
    // One shape and the points GDI should receive. In the metafile triangle the edge to (32000,
    // 16000) is cut halfway, at (16000, 8000). On the display the way back from (9000, 0) to (0,
    // 3000) re-enters after a third, at (6000, 1000), so a single outside corner becomes two
    // points.
    struct Case {
        const char* name;
        CgiContext* context;
        bool polygon;
        std::vector<POINT> in, out;
    } cases[] = {
        {"inside: duplicates dropped",
         display,
         false,
         {{0, 0}, {0, 0}, {10, 10}, {10, 10}, {20, 0}},
         {{0, 0}, {10, 10}, {20, 0}}},
        {"two equal points stay two", display, false, {{5, 5}, {5, 5}}, {{5, 5}, {5, 5}}},
        {"polygon filled up to three", display, true, {{5, 5}, {5, 5}}, {{5, 5}, {5, 5}, {5, 5}}},
        {"cut at the limit of 16000",
         metafile,
         true,
         {{0, 0}, {32000, 16000}, {0, 16000}},
         {{0, 0}, {16000, 8000}, {16000, 16000}, {0, 16000}}},
        {"wholly beyond the limit: projected",
         metafile,
         false,
         {{20000, 0}, {30000, 100}},
         {{16000, 0}, {16000, 100}}},
        {"through and back on the display",
         display,
         false,
         {{0, 0}, {9000, 0}, {0, 3000}},
         {{0, 0}, {6000, 0}, {6000, 1000}, {0, 3000}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Calls({});
        int n = static_cast<int>(k.in.size());
        EXPECT_NE(k.polygon ? CgiPolygon(k.context, k.in.data(), n) : CgiPolyline(k.context, k.in.data(), n),
                  0);
        EXPECT_EQ(Calls({"Polyline", "Polygon"}),
                  Strings{std::string(k.polygon ? "Polygon" : "Polyline") + "(" + PointsText(k.out) + ")"});
    }

    // Fewer than two points draw nothing.
    const POINT one = {1, 1};
    EXPECT_EQ(CgiPolyline(display, &one, 1), 0);
    EXPECT_EQ(CgiPolygon(display, &one, 1), 0);
    EXPECT_EQ(CgiPolygon(display, &one, 0), 0);
    EXPECT_EQ(CgiPolyline(display, nullptr, 5), 0);
    EXPECT_EQ(Calls(kDrawing), Strings{});
    // The two contexts end differently: the created one is deleted, the one obtained for a window
    // is released.
    CgiDeleteContext(metafile);
    CgiReleaseWindowContext(nullptr, display);
}

TEST_F(CgiDrawing, ClipPointsAndEdges) {
    CgiContext* display = CgiGetWindowContext(nullptr);
    POINT out[6];
    const POINT single = {9000, -7};
    // The last argument is the least number of points wanted in the output, here 2 from a single
    // input point.
    EXPECT_EQ(CgiClipPoints(display, &single, out, 1, 2), 2); // clamped and repeated
    EXPECT_EQ(out[0].x, 6000);
    EXPECT_EQ(out[1].x, 6000);
    // With no input there is no point to repeat, so the minimum does not apply and the result is
    // 0.
    EXPECT_EQ(CgiClipPoints(display, &single, out, 0, 2), 0);

    // An edge leaving the allowed square, and the point where it is cut. For (12000, 9000) the y
    // limit gives x = 8000, still outside, so the x limit then gives (6000, 4500). For (9000,
    // 12000) the y limit already gives x = 4500, which is inside.
    struct Case {
        POINT inside, outside, result;
    } cases[] = {
        {{0, 0}, {12000, 0}, {6000, 0}},
        {{0, 0}, {0, -9000}, {0, -6000}},
        {{0, 0}, {12000, 12000}, {6000, 6000}},
        {{0, 0}, {12000, 9000}, {6000, 4500}}, // x boundary after the y boundary left it outside
        {{0, 0}, {9000, 12000}, {4500, 6000}}, // the y boundary is enough
        {{5000, 5000}, {7000, 5000}, {6000, 5000}},
    };
    for (const Case& k : cases) {
        POINT p;
        // The caller supplies the overflow state of each outside coordinate, so these two
        // arguments must belong to the same point as the coordinates before them.
        EXPECT_EQ(CgiClipEdge(display, k.inside.x, k.inside.y, k.outside.x, k.outside.y, &p,
                              CgiCoordOverflow(display, k.outside.x), CgiCoordOverflow(display, k.outside.y)),
                  1);
        EXPECT_EQ(p.x, k.result.x) << k.outside.x << "," << k.outside.y;
        EXPECT_EQ(p.y, k.result.y) << k.outside.x << "," << k.outside.y;
    }
    CgiReleaseWindowContext(nullptr, display);
}

TEST_F(CgiDrawing, PolyPolygonClipsEachPolygonByItself) {
    MemoryContext m(50, 50);
    CgiContext* c = m.context;
    const POINT points[] = {{0, 0},  {10, 0},    {10, 10}, // inside
                            {7, 7},                        // one point: left out
                            {0, 20}, {9000, 20}, {0, 30}}; // crosses the limit
    const int counts[] = {3, 1, 3};
    // The journal shows only the number of polygons for PolyPolygon. Recording the call into a
    // path makes the clipped points readable afterwards.
    BeginPath(c->dc);
    Calls({});
    EXPECT_NE(CgiPolyPolygon(c, points, counts, 3), 0);
    EndPath(c->dc);
    EXPECT_EQ(Calls({"PolyPolygon"}), Strings{"PolyPolygon(2)"});
    // The edge between (0, 30) and (9000, 20) is cut at x = 6000. Counted from the inside end, y
    // falls by 10 * 6000 / 9000 = 6.67, truncated to 6, which gives 24 and not 23.
    EXPECT_EQ(PointsText(PathPoints(c->dc)),
              PointsText({{0, 0}, {10, 0}, {10, 10}, {0, 20}, {6000, 20}, {6000, 24}, {0, 30}}));

    // Polygons with fewer than two points are left out, and when none remains GDI is not called at
    // all.
    const int none[] = {1, 0};
    EXPECT_EQ(CgiPolyPolygon(c, points, none, 2), 0);
    // A negative count refuses the whole call, even though the first polygon is valid by itself.
    const int negative[] = {3, -1};
    EXPECT_EQ(CgiPolyPolygon(c, points, negative, 2), 0);
    EXPECT_EQ(Calls({"PolyPolygon"}), Strings{});
}

TEST_F(CgiDrawing, DevicePolygons) {
    CgiContext* display = CgiGetWindowContext(nullptr);
    // The cut triangle leaves the range on its last edge at (-6000, 40) and needs the first point
    // repeated to stay closed. Shapes that shrink to one point get a second one a pixel to the
    // right. That neighbour is not clamped again: 7000 becomes 6000, followed by 6001.
    struct Case {
        const char* name;
        std::vector<POINT> in, out;
    } cases[] = {
        {"closed triangle cut at the limit closes again",
         {{-10000, 0}, {100, 0}, {100, 100}, {-10000, 0}},
         {{-6000, 0}, {100, 0}, {100, 100}, {-6000, 40}, {-6000, 0}}},
        {"closed and inside", {{0, 0}, {100, 0}, {0, 100}, {0, 0}}, {{0, 0}, {100, 0}, {0, 100}, {0, 0}}},
        {"open stays open", {{-10000, 0}, {100, 0}, {100, 100}}, {{-6000, 0}, {100, 0}, {100, 100}}},
        {"one point and its right neighbour", {{5, 5}, {5, 5}}, {{5, 5}, {6, 5}}},
        {"a single point", {{7000, 3}}, {{6000, 3}, {6001, 3}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int count = static_cast<int>(k.in.size());
        // The count goes in as the number of input points and comes back as the number of output
        // points.
        POINT* out = CgiMakeDevicePolygon(display, k.in.data(), &count);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(PointsText(std::vector<POINT>(out, out + count)), PointsText(k.out));
        // The result is a locked global block owned by the caller, so its handle is recovered from
        // the pointer, then unlocked and freed.
        HGLOBAL block = GlobalHandle(out);
        // A POINT takes 8 bytes, so the block has room for two output points per input point plus
        // two more. Four input points give 80 bytes, of which the cut triangle uses 40.
        EXPECT_EQ(GlobalSize(block), (k.in.size() + 1) * 16);
        GlobalUnlock(block);
        GlobalFree(block);
    }
    int count = 0;
    EXPECT_EQ(CgiMakeDevicePolygon(display, cases[0].in.data(), &count), nullptr);
    EXPECT_EQ(count, 0);
    count = 3;
    // A failed allocation must also reset the count to 0, so that a caller never pairs a null
    // pointer with the old 3.
    standin::FailAllocation(1);
    EXPECT_EQ(CgiMakeDevicePolygon(display, cases[0].in.data(), &count), nullptr);
    standin::ResetFailures();
    EXPECT_EQ(count, 0);
    CgiReleaseWindowContext(nullptr, display);
}

TEST_F(CgiDrawing, SmallShapesRunInTheScratchBuffers) {
    CgiContext* display = CgiGetWindowContext(nullptr);
    // The y values alternate between 0 and 1, so no two neighbours are equal and dropping
    // duplicates cannot shorten the shape. The counts below use 250 of the points, the largest
    // size this test expects to fit.
    std::vector<POINT> points(251);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {LONG(i), LONG(i % 2)};
    const int counts[] = {100, 100, 50};
    ASSERT_NE(CgiPolyPolygon(display, points.data(), counts, 3), 0); // the scratch buffers exist from here on

    // From here an allocation would fail, so the two 250-point calls can succeed only by reusing
    // the existing buffers. One point more no longer fits.
    standin::FailAllocation(1);
    EXPECT_NE(CgiPolygon(display, points.data(), 250), 0);
    EXPECT_NE(CgiPolyPolygon(display, points.data(), counts, 3), 0);
    EXPECT_EQ(CgiPolyline(display, points.data(), 251), 0); // needs a block of its own: refused
    standin::ResetFailures();
    EXPECT_EQ(Calls({"Polyline", "Polygon", "PolyPolygon"}).size(), 3u); // the warm-up and two
    EXPECT_NE(CgiPolyline(display, points.data(), 251), 0);
    CgiReleaseWindowContext(nullptr, display);
}

TEST_F(CgiDrawing, RectanglesAndPixels) {
    MemoryContext m(40, 40);
    CgiContext* c = m.context;
    // World y grows upwards: device y = 40 - world y.
    CgiSetWindowExt(c, 1, -1, nullptr);
    CgiSetViewportOrg(c, 0, 40, nullptr);
    Calls({});
    // The order is left, top, right, bottom in world units. Top 30 maps to device y 10 and bottom
    // 20 to device y 20. Right and bottom are exclusive, so pixel 19 is painted and pixel 20 stays
    // white.
    const WorldRect rect = {10, 30, 20, 20};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    EXPECT_NE(CgiFillRect(c, &rect, black), 0);
    EXPECT_EQ(GetPixel(c->dc, 10, 10), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(c->dc, 19, 19), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(c->dc, 20, 20), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(c->dc, 9, 10), RGB(255, 255, 255));
    EXPECT_NE(CgiInvertRect(c, &rect), 0);
    EXPECT_EQ(GetPixel(c->dc, 15, 15), RGB(255, 255, 255));
    EXPECT_EQ(CgiSetPixel(c, 3, 37, RGB(255, 0, 0)), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c->dc, 3, 3), RGB(255, 0, 0));
    EXPECT_EQ(Calls(kDrawing), (Strings{"FillRect({10, 10, 20, 20}, " + HandleText(black) + ")",
                                        "InvertRect({10, 10, 20, 20})", "SetPixel(3, 3, 0xFF)"}));

    CgiContext* display = CgiGetWindowContext(nullptr);
    // A pixel beyond the limit is not dropped but moved to the nearest allowed position, each
    // coordinate by itself.
    CgiSetPixel(display, 7000, -9000, RGB(1, 2, 3));
    EXPECT_EQ(Calls({"SetPixel"}), Strings{"SetPixel(6000, -6000, 0x30201)"});
    CgiReleaseWindowContext(nullptr, display);
}

TEST_F(CgiDrawing, PatternBlitsAreClampedTo16000) {
    MemoryContext m(10, 10);
    CgiContext* c = m.context;
    Calls({});
    EXPECT_EQ(CgiPatBlt(c, -20000, 0, 100, 10, PATCOPY), 0); // wholly left of -16000
    EXPECT_EQ(CgiPatBlt(c, 0, 0, 0, 10, PATCOPY), 0);
    EXPECT_EQ(Calls({"PatBlt"}), Strings{});
    // Columns -16050 to -15950 lose their first 50, and rows 15990 to 16010 lose their last 10.
    EXPECT_NE(CgiPatBlt(c, -16050, 15990, 100, 20, PATCOPY), 0);
    CgiSetWindowExt(c, 2, 2, nullptr);
    // Halving the height of 5 gives 2.5, which arrives as 3.
    EXPECT_NE(CgiPatBlt(c, 4, 6, 10, 5, PATCOPY), 0); // origin and lengths mapped
    EXPECT_EQ(Calls({"PatBlt"}),
              (Strings{"PatBlt(-16000, 15990, 50, 10, 0xF00021)", "PatBlt(2, 3, 5, 3, 0xF00021)"}));

    // The rectangle is changed in place and keeps the sign of its extents. Start 16100 with width
    // -200 covers 15900 to 16100, so it becomes start 16000 with width -100. The coordinates are
    // compared only when the function returns 1.
    struct Case {
        int32_t x, y, w, h;
        int result;
        int32_t rx, ry, rw, rh;
    } cases[] = {
        {-16050, 0, 100, 10, 1, -16000, 0, 50, 10},  {15950, 0, 100, 10, 1, 15950, 0, 50, 10},
        {16100, 0, -200, 10, 1, 16000, 0, -100, 10}, // mirrored: start above the range
        {-16100, 0, 100, 10, 0, 0, 0, 0, 0},         // nothing left: 0 width
        {0, -17000, 10, -5, 0, 0, 0, 0, 0},          // mirrored and wholly below
    };
    for (const Case& k : cases) {
        int32_t x = k.x, y = k.y, w = k.w, h = k.h;
        EXPECT_EQ(CgiClampBltRect(&x, &y, &w, &h), k.result) << k.x;
        if (k.result) {
            EXPECT_EQ(x, k.rx);
            EXPECT_EQ(y, k.ry);
            EXPECT_EQ(w, k.rw);
            EXPECT_EQ(h, k.rh);
        }
    }
}

TEST_F(CgiDrawing, TransfersClipSourceAndDestinationTogether) {
    MemoryContext dest(20, 20), source(20, 20);
    Calls({});
    // Cutting 50 of 100 destination columns takes the same share of the source, 100 of 200, so the
    // scale stays the same.
    EXPECT_NE(CgiStretchBlt(dest.context, -16050, 0, 100, 10, source.context, 0, 0, 200, 20, SRCCOPY), 0);
    // The source can force the cut too: 15950 plus 100 passes 16000 by 50, half its width, so the
    // destination shrinks from 50 to 25.
    EXPECT_NE(CgiStretchBlt(dest.context, 0, 0, 50, 10, source.context, 15950, 0, 100, 10, SRCCOPY), 0);
    EXPECT_EQ(CgiStretchBlt(dest.context, -20000, 0, 100, 10, source.context, 0, 0, 200, 20, SRCCOPY), 0);
    EXPECT_EQ(CgiStretchBlt(dest.context, 0, 0, 100, 10, source.context, 0, 0, 0, 20, SRCCOPY), 0);
    // The last two arguments replace the usual limits with 0 to 100. The source loses 10 of its 20
    // columns, so the destination moves right by 20 and keeps 20.
    EXPECT_NE(CgiStretchBltRange(dest.context, 0, 0, 40, 10, source.context, -10, 0, 20, 10, SRCCOPY, 0, 100),
              0);
    const std::string src = HandleText(source.context->dc);
    EXPECT_EQ(Calls({"StretchBlt"}),
              (Strings{"StretchBlt(-16000, 0, 50, 10, " + src + ", 100, 0, 100, 20, 0xCC0020)",
                       "StretchBlt(0, 0, 25, 10, " + src + ", 15950, 0, 50, 10, 0xCC0020)",
                       "StretchBlt(20, 0, 20, 10, " + src + ", 0, 0, 10, 10, 0xCC0020)"}));

    // BitBlt: the source takes the destination's device extents.
    CgiSetWindowExt(dest.context, 1, 1, nullptr);
    CgiSetViewportExt(dest.context, 2, 2, nullptr);
    CgiSetWindowOrg(source.context, -3, -3, nullptr);
    EXPECT_NE(CgiBitBlt(dest.context, 1, 2, 4, 3, source.context, 2, 2, SRCCOPY), 0);
    // The destination maps to -16100 with width 200 and loses 100 columns. The source starts at 3
    // through its window origin and moves on by the same 100, to 103.
    EXPECT_NE(CgiBitBlt(dest.context, -8050, 0, 100, 3, source.context, 0, 0, SRCCOPY), 0);
    EXPECT_EQ(Calls({"BitBlt"}), (Strings{"BitBlt(2, 4, 8, 6, " + src + ", 5, 5, 0xCC0020)",
                                          "BitBlt(-16000, 0, 100, 6, " + src + ", 103, 3, 0xCC0020)"}));

    // Pixels: a stretched copy keeps its proportions.
    CgiResetMapping(dest.context);
    CgiResetMapping(source.context);
    // Doubled in size, source pixel (1, 1) covers destination pixels 2 and 3 in each direction, so
    // (4, 4) is still white.
    SetPixel(source.context->dc, 1, 1, RGB(0, 0, 255));
    EXPECT_NE(CgiStretchBlt(dest.context, 0, 0, 10, 10, source.context, 0, 0, 5, 5, SRCCOPY), 0);
    EXPECT_EQ(GetPixel(dest.context->dc, 2, 2), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dest.context->dc, 3, 3), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dest.context->dc, 4, 4), RGB(255, 255, 255));
}

TEST_F(CgiDrawing, JointClippingTable) {
    // Source rectangle first, then destination, in the argument order of CgiClipBltRects.
    struct Rects {
        int32_t sx, sy, sw, sh, dx, dy, dw, dh;
    };
    // Shares are cut to whole pixels. Keeping 5 of 20 destination columns leaves 2.5 of 10 source
    // columns, stored as 2. Keeping 1 of 11 leaves less than one column of a source 1 wide, so
    // that transfer returns 0 although some destination remains.
    struct Case {
        const char* name;
        Rects in;
        int result;
        Rects out;
    } cases[] = {
        {"destination starts below",
         {0, 0, 200, 20, -16050, 0, 100, 10},
         1,
         {100, 0, 100, 20, -16000, 0, 50, 10}},
        {"destination ends above",
         {0, 0, 10, 10, 15995, 15990, 20, 20},
         1,
         {0, 0, 2, 5, 15995, 15990, 5, 10}},
        {"source starts below", {-16010, 0, 20, 10, 0, 0, 40, 10}, 1, {-16000, 0, 10, 10, 20, 0, 20, 10}},
        {"nothing left of the destination", {0, 0, 10, 10, 17000, 0, 10, 10}, 0, {}},
        {"destination cut eats the source", {0, 0, 1, 10, -16010, 0, 11, 10}, 0, {}},
        {"zero extent", {0, 0, 10, 10, 0, 0, 10, 0}, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rects r = k.in;
        EXPECT_EQ(CgiClipBltRects(&r.sx, &r.sy, &r.sw, &r.sh, &r.dx, &r.dy, &r.dw, &r.dh), k.result);
        if (!k.result) continue;
        const int32_t got[] = {r.sx, r.sy, r.sw, r.sh, r.dx, r.dy, r.dw, r.dh};
        const int32_t want[] = {k.out.sx, k.out.sy, k.out.sw, k.out.sh,
                                k.out.dx, k.out.dy, k.out.dw, k.out.dh};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], want[i]) << i;
    }
}

TEST_F(CgiDrawing, StretchDIBitsMapsTheDestinationOnly) {
    MemoryContext m(10, 10);
    CgiContext* c = m.context;
    BITMAPINFO info = {};
    DibInitHeader(&info.bmiHeader, 2, 2, 32);
    // 32-bit DIB pixels hold red in the third byte, so 0xFF0000 is red here, whereas the same
    // colour as a COLORREF is 0xFF. One colour throughout makes the row order irrelevant.
    const DWORD pixels[4] = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}; // red
    CgiSetWindowExt(c, 1, 1, nullptr);
    CgiSetViewportExt(c, 2, 2, nullptr);
    Calls({});
    EXPECT_NE(CgiStretchDIBits(c, 1, 1, 2, 2, 0, 0, 2, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY), 0);
    // 9000 doubles to 18000 in device units, so the call returns 0 and leaves no journal entry.
    // The source rectangle counts bitmap pixels and is passed on unscaled.
    EXPECT_EQ(CgiStretchDIBits(c, 9000, 0, 2, 2, 0, 0, 2, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(Calls({"StretchDIBits"}), Strings{"StretchDIBits(2, 2, 4, 4, 0, 0, 2, 2, 0, 0xCC0020)"});
    EXPECT_EQ(GetPixel(c->dc, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c->dc, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c->dc, 6, 6), RGB(255, 255, 255));
}
