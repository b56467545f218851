/*
 * Rasterises rectangles and compares size, origin and ink with values worked out by hand, then
 * draws real glyphs and checks the cache and their position on the baseline. The helpers read the
 * packed bitmap directly, where a clear bit is ink. The drawing tests flip the y axis, realize a
 * font, draw, and release the font before the old brush goes back into the context.
 */
#include "fonts_test.h"

#include <vector>

namespace {

// Points and type bytes run in parallel, one byte per point. Rect appends five points, the last
// repeating the first to close the outline, which is why the calls below pass 5.
struct Shape {
    std::vector<POINT> points;
    std::vector<uint8_t> types;
    void Rect(int x0, int y0, int x1, int y1) {
        points.insert(points.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
        types.insert(types.end(), {0x08, 0x44, 0x44, 0x44, 0x48});
    }
};

// Rows are padded to 16 bits, so a 12-pixel row takes (12 + 15) / 16 * 2 = 2 bytes. The leftmost
// pixel is the high bit of its byte.
int GlyphPixels(const GlyphBitmap& b) {
    int n = 0;
    int rowBytes = (b.width + 15) / 16 * 2;
    for (int r = 0; r < b.height; r++)
        for (int c = 0; c < b.width; c++)
            n += !(b.bits[r * rowBytes + c / 8] & (0x80 >> (c % 8)));
    return n;
}

bool RowHasGlyph(const GlyphBitmap& b, int r) {
    int rowBytes = (b.width + 15) / 16 * 2;
    for (int c = 0; c < b.width; c++)
        if (!(b.bits[r * rowBytes + c / 8] & (0x80 >> (c % 8)))) return true;
    return false;
}

} // namespace

TEST_F(FontsTest, OutlinesRasteriseOnPixelCentresWithinTheLimits) {
    MemoryContext m(10, 10);
    TransfoMatrix identity = {1, 0, 0, 0, 1, 0};
    GlyphBitmap b;
    Shape square;
    square.Rect(0, 0, 10, 10);
    ASSERT_EQ(FMRasterizeOutline(m.context, &identity, square.points.data(), square.types.data(), 5, &b), 1);
    // Ten pixels plus a margin of one on each side make 12, which also puts the origin at -1 and
    // 10 + 1 = 11. The ink stays at exactly 10 * 10, so no edge is counted twice.
    EXPECT_EQ(b.width, 12);
    EXPECT_EQ(b.height, 12);
    EXPECT_EQ(b.originX, -1);
    EXPECT_EQ(b.originY, 11);
    EXPECT_EQ(GlyphPixels(b), 100);

    // A stem a third of a pixel wide still gets one pixel per row.
    TransfoMatrix third = {1.0 / 3, 0, 0, 0, 1, 0};
    Shape stem;
    stem.Rect(1, 0, 2, 20);
    ASSERT_EQ(FMRasterizeOutline(m.context, &third, stem.points.data(), stem.types.data(), 5, &b), 1);
    int rows = 0;
    for (int r = 0; r < b.height; r++)
        rows += RowHasGlyph(b, r);
    EXPECT_GE(rows, 19);

    struct Limit {
        int width, height, result;
    } limits[] = {{1998, 10, 1}, {1999, 10, 0}, {120, 998, 1}, {120, 999, 0}};
    // With the one-pixel margin on each side: 2000 pixels wide is the most; rows of 122 pixels
    // take 16 bytes, so 1000 rows are exactly 16000 bytes.
    for (const Limit& l : limits) {
        // A fresh shape each time, because Rect appends. At 120 x 999 the 1001 rows need 16016
        // bytes, just over the limit.
        Shape s;
        s.Rect(0, 0, l.width, l.height);
        EXPECT_EQ(FMRasterizeOutline(m.context, &identity, s.points.data(), s.types.data(), 5, &b), l.result)
            << l.width << "x" << l.height;
    }
}

TEST_F(FontsTest, GlyphBitmapsAreCachedAndDrawn) {
    int arial = IndexOf("Arial");
    MemoryContext m(60, 40);
    CgiSetWindowExt(m.context, 1, -1, nullptr);
    CgiSetViewportOrg(m.context, 0, 40, nullptr);
    HGDIOBJ old = SelectObject(m.context->dc, GetStockObject(BLACK_BRUSH));
    FontHandle h = FMRealizeFont(m.context, arial, kFontStyleNormal, 30, nullptr, 0, 0);
    FMDisableNativeText(h);
    uint16_t codes[] = {'H', 'I', 'H'};
    POINT at[] = {{5, 10}, {25, 10}, {40, 10}};
    // Only the growth is compared, so glyphs cached earlier do not matter.
    int before = FMGlyphCacheCount();
    ASSERT_EQ(FMDrawGlyphs(h, 3, codes, at), 1);
    EXPECT_EQ(FMGlyphCacheCount(), before + 2); // 'H' once
    EXPECT_GT(m.DarkPixels(), 80);
    FMReleaseFont(h);
    SelectObject(m.context->dc, old);
}

// A glyph drawn from the program's own bitmap stands where GDI's text puts it: its rows between
// the baseline and the cap height, not a row lower.
TEST_F(FontsTest, GlyphBitmapsStandOnTheBaselineAsNativeTextDoes) {
    const int arial = IndexOf("Arial");
    // Draws the same two letters on a fresh context either way and returns the inclusive bounds of
    // the pixels that are not white.
    auto inkBox = [&](bool native) {
        MemoryContext m(60, 40);
        CgiSetWindowExt(m.context, 1, -1, nullptr);
        CgiSetViewportOrg(m.context, 0, 40, nullptr);
        HGDIOBJ old = SelectObject(m.context->dc, GetStockObject(BLACK_BRUSH));
        FontHandle h = FMRealizeFont(m.context, arial, kFontStyleNormal, 30, nullptr, 0, 0);
        if (!native) FMDisableNativeText(h);
        uint16_t codes[] = {'H', 'L'};
        const POINT at[] = {{5, 10}, {30, 10}}; // the baseline is device row 30's top edge
        EXPECT_EQ(FMDrawGlyphs(h, 2, codes, at), 1);
        // Starts inside out so that the first inked pixel sets all four sides; a blank drawing
        // would keep -1 as its bottom and fail the check below.
        RECT box{99, 99, -1, -1};
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 60; x++)
                if (GetPixel(m.context->dc, x, y) != RGB(255, 255, 255)) {
                    box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x), box.bottom = std::max<LONG>(box.bottom, y);
                }
        FMReleaseFont(h);
        SelectObject(m.context->dc, old);
        return box;
    };
    const RECT text = inkBox(true), bitmap = inkBox(false);
    // Row 29 is the last one above the baseline, since y = 10 maps to device row 40 - 10 = 30.
    EXPECT_EQ(text.bottom, 29);
    EXPECT_EQ(bitmap.bottom, text.bottom);
    EXPECT_EQ(bitmap.top, text.top);
    EXPECT_EQ(bitmap.left, text.left);
    EXPECT_NEAR(bitmap.right, text.right, 1);
}
