// Filled shapes: polygon fill rules, rectangles exclusive of their right and bottom edges,
// ellipse symmetry, brushes aligned to the brush origin, and the window system's rectangles.
#include "gdi_test_util.h"
#include "win32/kernel.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace gdi_test;

namespace {

const COLORREF kRed = RGB(255, 0, 0);

struct Tools {
    HDC dc;
    HGDIOBJ oldPen, oldBrush;
    Tools(HDC d, HGDIOBJ pen, HGDIOBJ brush)
        : dc(d), oldPen(SelectObject(d, pen)), oldBrush(SelectObject(d, brush)) {}
    ~Tools() {
        DeleteObject(SelectObject(dc, oldPen));
        DeleteObject(SelectObject(dc, oldBrush));
    }
};

std::string Mirror(const std::string& picture, bool horizontal) {
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < picture.size()) {
        size_t nl = picture.find('\n', at);
        rows.push_back(picture.substr(at, nl - at));
        at = nl + 1;
    }
    std::string out;
    if (horizontal)
        for (auto& r : rows)
            out += std::string(r.rbegin(), r.rend()) + "\n";
    else
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            out += *it + "\n";
    return out;
}

} // namespace

TEST(Fill, StarAlternateLeavesTheCentreWindingFillsIt) {
    const POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    for (int mode : {ALTERNATE, WINDING}) {
        TestDC t(21, 21);
        Tools tools(t.dc, GetStockObject(NULL_PEN), GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(t.dc, mode);
        Polygon(t.dc, star, 5);
        SCOPED_TRACE(mode);
        EXPECT_EQ(GetPixel(t.dc, 10, 10), mode == WINDING ? RGB(0, 0, 0) : RGB(255, 255, 255)); // centre
        EXPECT_EQ(GetPixel(t.dc, 10, 3), RGB(0, 0, 0));                                         // top point
        EXPECT_EQ(GetPixel(t.dc, 2, 8), RGB(0, 0, 0));                                          // left point
        EXPECT_EQ(GetPixel(t.dc, 10, 18), RGB(255, 255, 255)); // between the feet
    }
}

TEST(Fill, PolygonTakesLeftAndTopEdgesOnly) {
    TestDC t(8, 8);
    Tools tools(t.dc, GetStockObject(NULL_PEN), GetStockObject(BLACK_BRUSH));
    const POINT square[] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
    Polygon(t.dc, square, 4);
    const POINT triangle[] = {{0, 5}, {6, 5}, {0, 8}};
    Polygon(t.dc, triangle, 3);
    EXPECT_EQ(Picture(t.dc, 8, 8), Rows({"........", ".####...", ".####...", ".####...", "........",
                                         "######..", "####....", "##......"}));
}

TEST(Fill, UprightShapesThroughAClipOfManyBandsPaintWhereBothAre) {
    // Shapes whose edges are upright are painted a run of rows at a time: the clip's bands, the
    // gaps between them and the slanted edge that joins in part-way must still cut every row.
    TestDC t(12, 12);
    HRGN clip = CreateRectRgn(0, 1, 12, 3);
    const RECT more[] = {{2, 3, 5, 6}, {7, 3, 10, 6}, {0, 8, 12, 9}, {4, 10, 8, 12}};
    for (const RECT& r : more) {
        HRGN piece = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(clip, clip, piece, RGN_OR);
        DeleteObject(piece);
    }
    SelectClipRgn(t.dc, clip);
    DeleteObject(clip);
    Tools tools(t.dc, GetStockObject(NULL_PEN), GetStockObject(BLACK_BRUSH));
    const POINT frame[] = {{1, 0}, {11, 0}, {11, 11}, {1, 11}, {1, 0},
                           {3, 2}, {9, 2},  {9, 9},   {3, 9},  {3, 2}};
    Polygon(t.dc, frame, 10);
    const POINT wedge[] = {{4, 4}, {6, 4}, {6, 11}};
    Polygon(t.dc, wedge, 3);
    EXPECT_EQ(Picture(t.dc, 12, 12), Rows({"............", ".##########.", ".##......##.", "..#......#..",
                                           "..#.#....#..", "..#......#..", "............", "............",
                                           ".##......##.", "............", "....####....", "............"}));
}

TEST(Fill, SlantedShapesThroughAClipOfABandARowPaintWhereBothAre) {
    // A clip with slanted sides is a band a row, with gaps between some: rows painted one after
    // another step from band to band. Each picture is the shape drawn unclipped, kept where the
    // clip holds the pixel.
    const POINT diamond[] = {{20, 1}, {38, 20}, {20, 39}, {2, 20}};
    const POINT zigzag[] = {{3, 2}, {36, 6}, {9, 14}, {37, 22}, {5, 33}, {30, 38}, {2, 38}};
    const struct {
        const POINT* shape;
        int count;
    } shapes[] = {{diamond, 4}, {zigzag, 7}};
    const POINT ring[] = {{4, 4}, {34, 9}, {30, 35}, {8, 30}};
    const POINT wedge[] = {{1, 2}, {38, 38}, {12, 38}};
    for (const auto& clipShape : {std::vector<POINT>(ring, ring + 4), std::vector<POINT>(wedge, wedge + 3)}) {
        HRGN clip = CreatePolygonRgn(clipShape.data(), static_cast<int>(clipShape.size()), ALTERNATE);
        HRGN gap = CreateRectRgn(0, 17, 40, 19); // rows the clip leaves out
        CombineRgn(clip, clip, gap, RGN_DIFF);
        DeleteObject(gap);
        for (const auto& [shape, count] : shapes) {
            TestDC clipped(40, 40), whole(40, 40);
            SelectClipRgn(clipped.dc, clip);
            Tools a(clipped.dc, GetStockObject(NULL_PEN), GetStockObject(BLACK_BRUSH));
            Tools b(whole.dc, GetStockObject(NULL_PEN), GetStockObject(BLACK_BRUSH));
            Polygon(clipped.dc, shape, count);
            Polygon(whole.dc, shape, count);
            std::string expected = Picture(whole.dc, 40, 40);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x)
                    if (!PtInRegion(clip, x, y)) expected[static_cast<size_t>(y) * 41 + x] = '.';
            EXPECT_EQ(Picture(clipped.dc, 40, 40), expected) << "shape of " << count << " points";
        }
        DeleteObject(clip);
    }
}

TEST(Fill, RectangleExcludesRightAndBottom) {
    struct Case {
        bool nullPen;
        std::string picture;
    } cases[] = {
        {false, Rows({"........", ".#####..", ".#rrr#..", ".#rrr#..", ".#####..", "........"})},
        {true, Rows({"........", ".rrrr...", ".rrrr...", ".rrrr...", "........", "........"})},
    };
    for (const Case& c : cases) {
        TestDC t(8, 6);
        Tools tools(t.dc, c.nullPen ? GetStockObject(NULL_PEN) : CreatePen(PS_SOLID, 1, 0),
                    CreateSolidBrush(kRed));
        Rectangle(t.dc, 1, 1, 6, 5);
        EXPECT_EQ(Picture(t.dc, 8, 6, {{kRed, 'r'}}), c.picture);
    }
    TestDC t(8, 6);
    RECT rc{1, 1, 6, 5};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(t.dc, &rc, red);
    EXPECT_EQ(Picture(t.dc, 8, 6, {{kRed, 'r'}}),
              Rows({"........", ".rrrrr..", ".rrrrr..", ".rrrrr..", ".rrrrr..", "........"}));
    DeleteObject(red);
}

TEST(Fill, EllipsesAreSymmetricAndStayInTheirBox) {
    for (int w : {1, 2, 5, 8, 13, 20})
        for (int h : {1, 3, 6, 11, 20}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            TestDC t(w + 4, h + 4);
            Tools tools(t.dc, CreatePen(PS_SOLID, 1, 0), CreateSolidBrush(kRed));
            Ellipse(t.dc, 2, 2, 2 + w, 2 + h);
            std::string p = Picture(t.dc, w + 4, h + 4, {{kRed, 'r'}});
            EXPECT_EQ(p, Mirror(p, true));
            EXPECT_EQ(p, Mirror(p, false));
            // Each edge of the box is touched, nothing outside it is.
            RECT box{2, 2, 2 + w, 2 + h};
            bool top = false, left = false;
            for (int y = 0; y < h + 4; ++y)
                for (int x = 0; x < w + 4; ++x) {
                    bool ink = GetPixel(t.dc, x, y) != RGB(255, 255, 255);
                    bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                    EXPECT_FALSE(ink && !inside) << x << "," << y;
                    top |= ink && y == box.top;
                    left |= ink && x == box.left;
                }
            EXPECT_TRUE(top && left);
        }
}

TEST(Fill, CircleOutlineAndInterior) {
    TestDC t(10, 10);
    Tools tools(t.dc, CreatePen(PS_SOLID, 1, 0), CreateSolidBrush(kRed));
    Ellipse(t.dc, 0, 0, 10, 10);
    EXPECT_EQ(Picture(t.dc, 10, 10, {{kRed, 'r'}}),
              Rows({"...####...", ".##rrrr##.", ".#rrrrrr#.", "#rrrrrrrr#", "#rrrrrrrr#", "#rrrrrrrr#",
                    "#rrrrrrrr#", ".#rrrrrr#.", ".##rrrr##.", "...####..."}));
}

TEST(Fill, HatchAndPatternBrushesFollowTheBrushOrigin) {
    TestDC t(8, 4);
    HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 0));
    RECT rc{0, 0, 8, 2};
    FillRect(t.dc, &rc, hatch);
    SetBrushOrgEx(t.dc, 3, 0, nullptr);
    rc = RECT{0, 2, 8, 4};
    FillRect(t.dc, &rc, hatch);
    EXPECT_EQ(Picture(t.dc, 8, 4), Rows({"#.......", "#.......", "...#....", "...#...."}));
    DeleteObject(hatch);

    // A 2x2 monochrome pattern: 0 bits take the text colour, 1 bits the background colour.
    const BYTE bits[] = {0x40, 0, 0x80, 0}; // rows ".#" / "#.", each padded to 16 bits
    HBITMAP mono = CreateBitmap(2, 2, 1, 1, bits);
    HBRUSH pattern = CreatePatternBrush(mono);
    SetTextColor(t.dc, kRed);
    SetBkColor(t.dc, RGB(0, 0, 255));
    SetBrushOrgEx(t.dc, 1, 0, nullptr);
    rc = RECT{0, 0, 4, 2};
    FillRect(t.dc, &rc, pattern);
    EXPECT_EQ(Picture(t.dc, 4, 2, {{kRed, 'r'}, {RGB(0, 0, 255), 'b'}}), Rows({"brbr", "rbrb"}));
    DeleteObject(pattern);
    DeleteObject(mono);
}

TEST(Fill, TransparentHatchKeepsTheBackground) {
    TestDC t(4, 1);
    Tools tools(t.dc, GetStockObject(NULL_PEN), CreateHatchBrush(HS_VERTICAL, kRed));
    SetBkColor(t.dc, RGB(0, 0, 0));
    Rectangle(t.dc, 0, 0, 5, 2);
    EXPECT_EQ(Picture(t.dc, 4, 1, {{kRed, 'r'}}), "r###\n");
    SetBkMode(t.dc, TRANSPARENT);
    RECT all{0, 0, 4, 1};
    FillRect(t.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    Rectangle(t.dc, 0, 0, 5, 2);
    EXPECT_EQ(Picture(t.dc, 4, 1, {{kRed, 'r'}}), "r...\n");
}

TEST(Fill, RoundRectPieChordStayInsideTheirShapes) {
    TestDC t(14, 12);
    Tools tools(t.dc, CreatePen(PS_SOLID, 1, 0), CreateSolidBrush(kRed));
    RoundRect(t.dc, 0, 0, 14, 12, 6, 6);
    std::string p = Picture(t.dc, 14, 12, {{kRed, 'r'}});
    EXPECT_EQ(p, Mirror(p, true));
    EXPECT_EQ(p, Mirror(p, false));
    EXPECT_EQ(p.substr(0, 15), ".############.\n");

    RECT all{0, 0, 14, 12};
    FillRect(t.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Upper half of the ellipse: from the radial through the right end, counter-clockwise to the left.
    Pie(t.dc, 0, 0, 14, 12, 14, 6, 0, 6);
    EXPECT_EQ(GetPixel(t.dc, 7, 2), kRed);
    EXPECT_EQ(GetPixel(t.dc, 7, 9), RGB(255, 255, 255));
    FillRect(t.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetArcDirection(t.dc, AD_CLOCKWISE);
    Chord(t.dc, 0, 0, 14, 12, 14, 6, 0, 6);
    EXPECT_EQ(GetPixel(t.dc, 7, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(t.dc, 7, 9), kRed);
}

TEST(Fill, InvertAndFocusRectsUndoThemselves) {
    TestDC t(10, 8);
    RECT rc{1, 1, 9, 7};
    InvertRect(t.dc, &rc);
    EXPECT_EQ(GetPixel(t.dc, 1, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(t.dc, 9, 7), RGB(255, 255, 255));
    InvertRect(t.dc, &rc);
    DrawFocusRect(t.dc, &rc);
    EXPECT_EQ(Picture(t.dc, 10, 8), Rows({"..........", ".#.#.#.#..", "........#.", ".#........",
                                          "........#.", ".#........", "..#.#.#.#.", ".........."}));
    DrawFocusRect(t.dc, &rc);
    EXPECT_EQ(Picture(t.dc, 10, 8), Picture(TestDC(10, 8).dc, 10, 8));
}

TEST(Fill, AbsurdCoordinatesAreClippedNotWalked) {
    TestDC t(10, 10);
    Tools tools(t.dc, CreatePen(PS_SOLID, 1, 0), CreateSolidBrush(kRed));
    const int big = 1000000000;
    EXPECT_TRUE(Ellipse(t.dc, -big, -big, big, big));
    EXPECT_EQ(GetPixel(t.dc, 5, 5), kRed);
    EXPECT_TRUE(RoundRect(t.dc, -big, -big, big, 5, big / 2, big / 2));
    const POINT huge[] = {{-big, -big}, {big, -big}, {0, big}};
    EXPECT_TRUE(Polygon(t.dc, huge, 3));
    RECT r{-big, -big, big, big};
    EXPECT_TRUE(DrawFocusRect(t.dc, &r));
    MoveToEx(t.dc, -big, -big, nullptr);
    EXPECT_TRUE(LineTo(t.dc, big, big));
    EXPECT_EQ(GetPixel(t.dc, 3, 3), RGB(0, 0, 0));
    HRGN rgn = CreateEllipticRgn(-big, -big, big, big);
    EXPECT_TRUE(PtInRegion(rgn, 0, 0));
    DeleteObject(rgn);
}

TEST(Fill, DibPatternBrushesInBothColourForms) {
    // An 8x8 8-bit DIB: left half index 0, right half index 1.
    struct {
        BITMAPINFOHEADER h;
        WORD indices[2];
        BYTE bits[64];
    } pal{};
    pal.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 8, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
    pal.indices[0] = 1, pal.indices[1] = 0; // through the selected palette: blue, then red
    for (int i = 0; i < 64; ++i)
        pal.bits[i] = (i % 8) >= 4;
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
        BYTE bits[64];
    } rgb{};
    rgb.h = pal.h;
    rgb.colors[0] = RGBQUAD{0, 0, 255, 0}, rgb.colors[1] = RGBQUAD{255, 0, 0, 0}; // red, blue
    std::memcpy(rgb.bits, pal.bits, 64);

    struct {
        LOGPALETTE head;
        PALETTEENTRY second;
    } lp{{0x300, 2, {{255, 0, 0, 0}}}, {0, 0, 255, 0}};
    HPALETTE palette = CreatePalette(&lp.head);
    TestDC t(8, 2);
    SelectPalette(t.dc, palette, FALSE);
    HBRUSH byIndex = CreateDIBPatternBrushPt(&pal, DIB_PAL_COLORS);
    HBRUSH byColour = CreateDIBPatternBrushPt(&rgb, DIB_RGB_COLORS);
    ASSERT_NE(byIndex, nullptr);
    ASSERT_NE(byColour, nullptr);
    RECT top{0, 0, 8, 1}, bottom{0, 1, 8, 2};
    FillRect(t.dc, &top, byIndex);
    FillRect(t.dc, &bottom, byColour);
    EXPECT_EQ(Picture(t.dc, 8, 2, {{kRed, 'r'}, {RGB(0, 0, 255), 'b'}}), Rows({"bbbbrrrr", "rrrrbbbb"}));
    LOGBRUSH lb;
    GetObject(byIndex, sizeof lb, &lb);
    EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_DIBPATTERNPT));
    EXPECT_EQ(lb.lbColor, static_cast<COLORREF>(DIB_PAL_COLORS));
    SelectPalette(t.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(byIndex);
    DeleteObject(byColour);
    DeleteObject(palette);
}

// Packed DIBs in a memory block are read within the block; headers no bitmap can have are
// refused, the way a well-formed neighbour of each is taken.
TEST(Fill, DibPatternBrushRefusesHeadersNoBitmapHas) {
    struct Case {
        const char* name;
        LONG height;
        bool made;
    } cases[] = {
        {"bottom-up", 2, true},
        {"top-down", -2, true},
        {"the most negative height", INT32_MIN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD colors[2];
            DWORD rows[2];
        } dib{{sizeof(BITMAPINFOHEADER), 2, c.height, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {}, {}};
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof dib);
        std::memcpy(GlobalLock(block), &dib, sizeof dib);
        GlobalUnlock(block);
        HBRUSH brush = CreateDIBPatternBrush(block, DIB_RGB_COLORS);
        EXPECT_EQ(brush != nullptr, c.made);
        if (brush) DeleteObject(brush);
        GlobalFree(block);
    }
}
