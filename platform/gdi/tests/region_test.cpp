// Regions and clipping: the combine table, canonical bands, region shapes equal to the drawn
// shapes, clip regions held as copies, clip rectangles, and the window system's display DCs.
#include "detail/gdi_display.h"
#include "gdi_test_util.h"
#include "win32/gdi_standin.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace gdi_test;

namespace {

// Asks for the size first, then for the data. An empty region still has a header, so the buffer is
// never empty, and its rectangle count of 0 gives an empty vector. The caller keeps the region.
std::vector<RECT> RectsOf(HRGN rgn) {
    DWORD size = GetRegionData(rgn, 0, nullptr);
    std::vector<char> buf(size);
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    EXPECT_EQ(GetRegionData(rgn, size, data), size);
    EXPECT_EQ(data->rdh.iType, static_cast<DWORD>(RDH_RECTANGLES));
    const RECT* r = reinterpret_cast<const RECT*>(data->Buffer);
    return std::vector<RECT>(r, r + data->rdh.nCount);
}

// Writes the rectangles in stored order, so a comparison checks how the area is split into bands
// as well as the area itself. An empty list gives an empty string.
std::string Text(const std::vector<RECT>& rects) {
    std::string s;
    for (const RECT& r : rects)
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
             "," + std::to_string(r.bottom) + ")";
    return s;
}

} // namespace

TEST(Regions, CombineTable) {
    // Each mode combines a = (0,0,4,4) with b. For RGN_OR with (2,2,6,6) the rows fall into three
    // bands: rows 0-1 hold a alone, columns 0-3; rows 2-3 hold both, columns 0-5; rows 4-5 hold b
    // alone, columns 2-5. RGN_XOR leaves out the shared columns 2-3 in the middle band, which
    // splits it into two rectangles.
    struct Case {
        int mode;
        RECT b;
        int type;
        const char* rects;
    } cases[] = {
        {RGN_AND, {2, 2, 6, 6}, SIMPLEREGION, "(2,2,4,4)"},
        {RGN_OR, {2, 2, 6, 6}, COMPLEXREGION, "(0,0,4,2)(0,2,6,4)(2,4,6,6)"},
        {RGN_XOR, {2, 2, 6, 6}, COMPLEXREGION, "(0,0,4,2)(0,2,2,4)(4,2,6,4)(2,4,6,6)"},
        {RGN_DIFF, {2, 2, 6, 6}, COMPLEXREGION, "(0,0,4,2)(0,2,2,4)"},
        {RGN_COPY, {2, 2, 6, 6}, SIMPLEREGION, "(0,0,4,4)"},
        {RGN_AND, {4, 0, 8, 4}, NULLREGION, ""},
        {RGN_OR, {4, 0, 8, 4}, SIMPLEREGION, "(0,0,8,4)"},
        {RGN_OR, {0, 4, 4, 9}, SIMPLEREGION, "(0,0,4,9)"},
        {RGN_DIFF, {-1, -1, 9, 9}, NULLREGION, ""},
        {RGN_XOR, {0, 0, 4, 4}, NULLREGION, ""},
    };
    HRGN a = CreateRectRgn(0, 0, 4, 4);
    for (const Case& c : cases) {
        HRGN b = CreateRectRgnIndirect(&c.b);
        // CombineRgn replaces the contents of an existing region and does not create one, so the
        // destination starts as an empty rectangle.
        HRGN out = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.type) << c.mode << " " << c.rects;
        EXPECT_EQ(Text(RectsOf(out)), c.rects) << c.mode;
        DeleteObject(b);
        DeleteObject(out);
    }
    // The destination may be a source.
    HRGN b = CreateRectRgn(2, 2, 6, 6);
    // Both sources must be read in full before the result is stored, or b would be overwritten
    // while still needed.
    EXPECT_EQ(CombineRgn(b, a, b, RGN_AND), SIMPLEREGION);
    EXPECT_EQ(Text(RectsOf(b)), "(2,2,4,4)");
    // RGN_OR needs two sources, so a null second one is an error.
    EXPECT_EQ(CombineRgn(b, a, nullptr, RGN_OR), ERROR);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(Regions, QueriesAndEquality) {
    HRGN whole = CreateRectRgn(0, 0, 4, 4);
    // The two halves meet at y = 2. Unless the union merges bands with equal columns, joined would
    // hold two rectangles and differ from whole.
    HRGN top = CreateRectRgn(0, 0, 4, 2), bottom = CreateRectRgn(0, 2, 4, 4),
         joined = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(joined, top, bottom, RGN_OR);
    EXPECT_TRUE(EqualRgn(whole, joined)); // bands are merged, so equal areas compare equal
    EXPECT_FALSE(EqualRgn(whole, top));
    EXPECT_TRUE(PtInRegion(whole, 0, 0));
    EXPECT_TRUE(PtInRegion(whole, 3, 3));
    // The right and bottom edges are not part of a region: (0,0,4,4) holds columns and rows 0 to
    // 3.
    EXPECT_FALSE(PtInRegion(whole, 4, 3));
    EXPECT_FALSE(PtInRegion(whole, 3, 4));
    // The first rectangle shares the single pixel (3,3) with the region, which is enough. The
    // second starts at column 4, the first one outside.
    RECT inside{3, 3, 10, 10}, outside{4, 0, 10, 10};
    EXPECT_TRUE(RectInRegion(whole, &inside));
    EXPECT_FALSE(RectInRegion(whole, &outside));
    // Moves the region in place, from (0,0,4,4) to (10,-1,14,3), so it has to come after the
    // checks that use the old position.
    EXPECT_EQ(OffsetRgn(whole, 10, -1), SIMPLEREGION);
    RECT box;
    EXPECT_EQ(GetRgnBox(whole, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, -1);
    EXPECT_EQ(box.right, 14);
    EXPECT_EQ(box.bottom, 3);
    // Too small a buffer is refused.
    std::vector<char> small(sizeof(RGNDATAHEADER));
    EXPECT_EQ(
        GetRegionData(whole, static_cast<DWORD>(small.size()), reinterpret_cast<RGNDATA*>(small.data())), 0u);
    for (HRGN r : {whole, top, bottom, joined})
        DeleteObject(r);
}

TEST(Regions, PolygonRegionsFollowTheFillMode) {
    // The five points are joined crosswise, so the outline runs twice around the centre and once
    // around a tip. An even count is outside under ALTERNATE, while WINDING takes any count but
    // zero as inside. That makes (10,10) differ between the modes, and (10,3) in the top tip
    // belongs to the region.
    const POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    HRGN alternate = CreatePolygonRgn(star, 5, ALTERNATE), winding = CreatePolygonRgn(star, 5, WINDING);
    EXPECT_FALSE(PtInRegion(alternate, 10, 10));
    EXPECT_TRUE(PtInRegion(winding, 10, 10));
    EXPECT_TRUE(PtInRegion(alternate, 10, 3));
    // The counts split the eight points into an outer square from 0 to 6 and an inner one from 2
    // to 4. The inner area is covered twice, so ALTERNATE leaves it out as a hole.
    const POINT squares[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {2, 2}, {4, 2}, {4, 4}, {2, 4}};
    const INT counts[] = {4, 4};
    HRGN frame = CreatePolyPolygonRgn(squares, counts, 2, ALTERNATE);
    EXPECT_EQ(Text(RectsOf(frame)), "(0,0,6,2)(0,2,2,4)(4,2,6,4)(0,4,6,6)");
    // Squares that touch make one span a row, squares apart two.
    const POINT touching[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {2, 0}, {4, 0}, {4, 2}, {2, 2}};
    // Column 2 lies between these squares, so a row has the spans 0 to 2 and 3 to 5, where the
    // touching squares share the edge x = 2.
    const POINT apart[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {3, 0}, {5, 0}, {5, 2}, {3, 2}};
    HRGN joined = CreatePolyPolygonRgn(touching, counts, 2, ALTERNATE),
         two = CreatePolyPolygonRgn(apart, counts, 2, ALTERNATE);
    EXPECT_EQ(Text(RectsOf(joined)), "(0,0,4,2)");
    EXPECT_EQ(Text(RectsOf(two)), "(0,0,2,2)(3,0,5,2)");
    for (HRGN r : {alternate, winding, frame, joined, two})
        DeleteObject(r);
}

TEST(Regions, CuttingByARectangleEqualsTakingAwayWhatLiesOutsideIt) {
    // a AND r is cut band by band; a - (a - r) goes through the general sweep.
    auto expectCutAsSwept = [](HRGN a, HRGN r, const std::string& what) {
        HRGN cut = CreateRectRgn(0, 0, 0, 0), outside = CreateRectRgn(0, 0, 0, 0),
             swept = CreateRectRgn(0, 0, 0, 0);
        // This type is what the other two ways of computing the same area must also return.
        const int type = CombineRgn(cut, a, r, RGN_AND);
        // Overwrites cut with the operands swapped, so the comparisons below look at the result
        // that had the rectangle as its first source.
        EXPECT_EQ(CombineRgn(cut, r, a, RGN_AND), type) << what; // either way round
        CombineRgn(outside, a, r, RGN_DIFF);
        EXPECT_EQ(CombineRgn(swept, a, outside, RGN_DIFF), type) << what;
        EXPECT_EQ(Text(RectsOf(cut)), Text(RectsOf(swept))) << what;
        EXPECT_TRUE(EqualRgn(cut, swept)) << what;
        for (HRGN h : {cut, outside, swept})
            DeleteObject(h);
    };
    // The fixed seed lets a failing round be found again by its number, which is the text passed
    // along with each check.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> at(-30, 30);
    for (int round = 0; round < 60; ++round) {
        HRGN a = CreateRectRgn(0, 0, 0, 0);
        for (int k = 0; k < 4; ++k) {
            int l = at(random), t = at(random);
            // The % keeps the sign of a negative number, so an ellipse's right side lies between l
            // - 14 and l + 24. Corners may therefore come in either order or coincide, for the
            // rectangles too, and such pieces are part of the test.
            HRGN piece = k % 2 ? CreateEllipticRgn(l, t, l + 5 + at(random) % 20, t + 5 + at(random) % 20)
                               : CreateRectRgn(l, t, at(random), at(random));
            // The first three pieces are joined. The last is XORed in, which cuts holes where it
            // overlaps them and gives rows with several spans. The region a is source and
            // destination at once.
            CombineRgn(a, a, piece, k == 3 ? RGN_XOR : RGN_OR);
            DeleteObject(piece);
        }
        HRGN r = CreateRectRgn(at(random), at(random), at(random), at(random));
        expectCutAsSwept(a, r, std::to_string(round));
        DeleteObject(a);
        DeleteObject(r);
    }
    // A rectangle that holds the whole region, exactly or with room, leaves it as it is; one that
    // misses a single row or column of it cuts that off.
    const POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    HRGN a = CreatePolygonRgn(star, 5, ALTERNATE);
    RECT box;
    GetRgnBox(a, &box);
    // The first two rectangles hold the whole box, exactly and with a pixel to spare. The other
    // four each leave out one column or row, on the left, top, right and bottom in turn.
    const RECT around[] = {box,
                           {box.left - 1, box.top - 1, box.right + 1, box.bottom + 1},
                           {box.left + 1, box.top, box.right, box.bottom},
                           {box.left, box.top + 1, box.right, box.bottom},
                           {box.left, box.top, box.right - 1, box.bottom},
                           {box.left, box.top, box.right, box.bottom - 1}};
    for (const RECT& rect : around) {
        HRGN r = CreateRectRgnIndirect(&rect);
        expectCutAsSwept(a, r, Text({rect}));
        HRGN cut = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(cut, a, r, RGN_AND);
        // The box fits the region tightly, so a rectangle that leaves out any outer column or row
        // loses part of the region, and cut then differs from a.
        const bool holds = rect.left <= box.left && rect.top <= box.top && rect.right >= box.right &&
                           rect.bottom >= box.bottom;
        EXPECT_EQ(EqualRgn(cut, a) != 0, holds) << Text({rect});
        DeleteObject(cut);
        DeleteObject(r);
    }
    DeleteObject(a);
}

TEST(Regions, ShapedRegionsCoverWhatTheShapesDraw) {
    // Odd and even sizes are mixed because an ellipse is centred on a pixel for one and between
    // two pixels for the other, where rounding differences would show.
    for (int w : {7, 10, 15})
        for (int h : {5, 10, 12}) {
            TestDC drawn(w, h), filled(w, h);
            HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            // The brush has the same black as a new DC's pen, so outline and inside merge, and the
            // drawn picture shows the full extent that the region has to cover.
            SelectObject(drawn.dc, black);
            Ellipse(drawn.dc, 0, 0, w, h);
            HRGN ellipse = CreateEllipticRgn(0, 0, w, h);
            FillRgn(filled.dc, ellipse, black);
            EXPECT_EQ(Picture(drawn.dc, w, h), Picture(filled.dc, w, h)) << w << "x" << h;
            DeleteObject(ellipse);

            HRGN round = CreateRoundRectRgn(0, 0, w, h, 6, 4);
            RECT all{0, 0, w, h};
            // Both surfaces are wiped first; otherwise black left by the ellipse could hide pixels
            // missing from the rounded rectangle.
            FillRect(filled.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            FillRgn(filled.dc, round, black);
            FillRect(drawn.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            RoundRect(drawn.dc, 0, 0, w, h, 6, 4);
            EXPECT_EQ(Picture(drawn.dc, w, h), Picture(filled.dc, w, h)) << "round " << w << "x" << h;
            DeleteObject(round);
        }
}

TEST(Clipping, SelectedRegionIsACopy) {
    TestDC t(6, 4);
    HRGN rgn = CreateRectRgn(1, 1, 3, 3);
    EXPECT_EQ(SelectClipRgn(t.dc, rgn), SIMPLEREGION);
    // Had the DC kept a link to the object, the clip would now cover columns 3 and 4. The picture
    // still shows columns 1 and 2, even after the region is deleted.
    OffsetRgn(rgn, 2, 0); // changes the region object, not the DC's clip
    DeleteObject(rgn);
    RECT all{0, 0, 6, 4};
    FillRect(t.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(Picture(t.dc, 6, 4), Rows({"......", ".##...", ".##...", "......"}));

    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    // Returns 1 when a clip region is set and copies it into the region passed in, which must
    // already exist. After the clip is removed below, it returns 0.
    EXPECT_EQ(GetClipRgn(t.dc, copy), 1);
    RECT box;
    GetRgnBox(copy, &box);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 3);
    EXPECT_EQ(SelectClipRgn(t.dc, nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(t.dc, copy), 0);
    DeleteObject(copy);
}

TEST(Clipping, RectanglesTypesAndVisibility) {
    TestDC t(8, 8);
    RECT box;
    EXPECT_EQ(GetClipBox(t.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 8);
    // The clip now holds columns and rows 2 to 6. The next call cuts out 3 and 4 in both
    // directions, which leaves a frame and so a complex region.
    EXPECT_EQ(IntersectClipRect(t.dc, 2, 2, 7, 7), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(t.dc, 3, 3, 5, 5), COMPLEXREGION);
    EXPECT_EQ(GetClipBox(t.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 7);
    // hole lies entirely in the part cut out. edge begins in it but reaches (5,5), and one visible
    // pixel is enough.
    RECT hole{3, 3, 5, 5}, edge{4, 4, 6, 6};
    EXPECT_FALSE(RectVisible(t.dc, &hole));
    EXPECT_TRUE(RectVisible(t.dc, &edge));
    EXPECT_TRUE(PtVisible(t.dc, 2, 2));
    EXPECT_FALSE(PtVisible(t.dc, 4, 4));
    EXPECT_FALSE(PtVisible(t.dc, 7, 7));

    // Clipping applies to every kind of drawing.
    HGDIOBJ old = SelectObject(t.dc, GetStockObject(BLACK_BRUSH));
    // The rectangle covers the whole surface in black, so the picture shows the shape of the clip.
    // The diagonal then passes through the hole at (3,3) and (4,4) and must leave it white.
    Rectangle(t.dc, 0, 0, 8, 8);
    MoveToEx(t.dc, 0, 0, nullptr);
    LineTo(t.dc, 8, 8);
    EXPECT_EQ(Picture(t.dc, 8, 8), Rows({"........", "........", "..#####.", "..#..##.", "..#..##.",
                                         "..#####.", "..#####.", "........"}));
    SelectObject(t.dc, old);

    // Moves the clip and its hole, so the box goes from 2..7 to 3..8.
    EXPECT_EQ(OffsetClipRgn(t.dc, 1, 1), COMPLEXREGION);
    GetClipBox(t.dc, &box);
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.right, 8); // the surface ends there
    EXPECT_EQ(IntersectClipRect(t.dc, 20, 20, 30, 30), NULLREGION);
    EXPECT_EQ(GetClipBox(t.dc, &box), NULLREGION);

    // Without a clip region, RGN_OR starts from the whole surface.
    TestDC u(4, 4);
    HRGN small = CreateRectRgn(0, 0, 1, 1);
    // The whole surface joined with one of its own pixels is still one rectangle. The RGN_DIFF
    // that follows takes that corner pixel away and leaves an L shape.
    EXPECT_EQ(ExtSelectClipRgn(u.dc, small, RGN_OR), SIMPLEREGION);
    EXPECT_EQ(ExtSelectClipRgn(u.dc, small, RGN_DIFF), COMPLEXREGION);
    EXPECT_EQ(ExtSelectClipRgn(u.dc, nullptr, RGN_AND), ERROR);
    DeleteObject(small);
}

TEST(Clipping, DisplayDCsHaveAnOriginAndAVisibleRegion) {
    // This DC draws on the shared screen, not on a bitmap of its own, which is why the results are
    // read with ScreenPixel in screen coordinates.
    HDC dc = standin::CreateDisplayDC(nullptr);
    HRGN visible = CreateRectRgn(100, 100, 110, 105);
    // The origin puts the DC's (0,0) at screen (100,100). The visible region is given in screen
    // coordinates and is 10 pixels wide and 5 high.
    ASSERT_TRUE(standin::SetDisplayDCArea(dc, POINT{100, 100}, visible));
    DeleteObject(visible);
    RECT all{0, 0, 50, 50};
    // The fill asks for 50 by 50 pixels but is cut to the visible region, so (109,104) is the last
    // white pixel.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(standin::ScreenPixel(100, 100), RGB(255, 255, 255));
    EXPECT_EQ(standin::ScreenPixel(109, 104), RGB(255, 255, 255));
    EXPECT_EQ(standin::ScreenPixel(110, 104), RGB(0, 0, 0));
    EXPECT_EQ(standin::ScreenPixel(99, 100), RGB(0, 0, 0));
    RECT box;
    // The clip box comes back in the DC's own coordinates: 110 - 100 = 10 and 105 - 100 = 5.
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 5);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    // Column 20 is screen column 120, outside the visible region, so the pixel cannot be read.
    EXPECT_EQ(GetPixel(dc, 20, 0), CLR_INVALID);
    // The screen remains after the DC is deleted, so the area is painted black again, like the
    // pixels checked around it.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteDC(dc);
}
