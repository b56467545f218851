// Formatted text: DrawText's word breaks against the measured words, line breaks, alignment in
// the rectangle, '&' prefixes, ellipses, tabs and clipping; TabbedTextOut and
// GetTabbedTextExtent; GrayString.
#include "gdi_test_util.h"
#include "text_test_util.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

using namespace gdi_test;

namespace {

// Gives the width of s in the font now selected in dc, so it must be called while the FontScope is
// alive. The byte count is passed along, so the text may hold any bytes, and size starts at zero,
// so a call that fills nothing gives 0.
int Extent(HDC dc, const std::string& s) {
    SIZE size{};
    GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
    return size.cx;
}

// The lines a greedy break at blanks gives, measured word by word.
std::vector<std::string> GreedyLines(HDC dc, const std::string& text, int limit) {
    // Reading with >> swallows every run of blanks and the lines are rejoined with single ones, so
    // the reference only holds for texts whose words are one blank apart.
    std::istringstream in(text);
    std::vector<std::string> lines;
    std::string word;
    while (in >> word) {
        // The whole candidate line is measured rather than a sum of word widths, and a line that
        // just fits is kept. A word is pushed without a check of its own width, so at limit 1 each
        // of the eleven words gets its own line.
        if (!lines.empty() && Extent(dc, lines.back() + " " + word) <= limit)
            lines.back() += " " + word;
        else
            lines.push_back(word);
    }
    return lines;
}

} // namespace

TEST(FormattedText, WordBreakGivesTheMeasuredLines) {
    TestDC t(8, 8);
    FontScope f(t.dc, "Arial", -16);
    TEXTMETRICA tm = Metrics(t.dc);
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda";
    // The limits sit on the edges of the rule: two words that fit exactly, three that miss by one
    // unit, one word alone, a width below any word, the whole text exactly, and ample room.
    int limits[] = {Extent(t.dc, "alpha beta"), Extent(t.dc, "alpha beta gamma") - 1,
                    Extent(t.dc, "epsilon"),    1,
                    Extent(t.dc, text),         10000};
    for (int limit : limits) {
        std::vector<std::string> lines = GreedyLines(t.dc, text, limit);
        int widest = 0;
        for (const std::string& l : lines)
            widest = std::max(widest, Extent(t.dc, l));
        // The rectangle starts away from the origin and is one unit high, so the checks below can
        // tell a bottom that was worked out from one left alone, and can see that left and top
        // stay put.
        RECT rc{10, 20, 10 + limit, 21};
        int height = DrawTextA(t.dc, text.c_str(), -1, &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SCOPED_TRACE(limit);
        EXPECT_EQ(height, static_cast<int>(lines.size()) * tm.tmHeight);
        EXPECT_EQ(rc.top, 20);
        EXPECT_EQ(rc.bottom, 20 + height);
        EXPECT_EQ(rc.left, 10);
        EXPECT_EQ(rc.right, 10 + widest); // a word wider than the rectangle widens it
    }
    // Line breaks in the text count, unless the text is one line.
    RECT rc{0, 0, 500, 0};
    // The pair \r\n is one break and a lone \r is a break too, which makes four lines; taking the
    // pair as two would make five.
    EXPECT_EQ(DrawTextA(t.dc, "one\ntwo\r\nthree\rfour", -1, &rc, DT_CALCRECT), 4 * tm.tmHeight);
    rc = RECT{0, 0, 500, 0};
    EXPECT_EQ(DrawTextA(t.dc, "one\ntwo", -1, &rc, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    rc = RECT{0, 0, 500, 0};
    // The empty line between the two breaks takes up a full line height.
    EXPECT_EQ(DrawTextA(t.dc, "a\n\nb", -1, &rc, DT_CALCRECT | DT_WORDBREAK), 3 * tm.tmHeight);
    rc = RECT{0, 0, 500, 0};
    DrawTextA(t.dc, "line one", 4, &rc, DT_CALCRECT); // a count limits the text
    EXPECT_EQ(rc.right, Extent(t.dc, "line"));
    EXPECT_EQ(DrawTextA(t.dc, "x", 1, nullptr, 0), 0);
}

TEST(FormattedText, AlignsInTheRectangle) {
    // The box is 180 wide and 60 high; the expected positions below use these two figures, so they
    // change together.
    const RECT box{10, 10, 190, 70};
    struct Case {
        UINT format;
    } cases[] = {
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER}, {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM}, {DT_LEFT | DT_TOP}};
    for (const Case& c : cases) {
        TestDC t(200, 80);
        FontScope f(t.dc, "Arial", -20);
        SetBkMode(t.dc, TRANSPARENT);
        TEXTMETRICA tm = Metrics(t.dc);
        int width = Extent(t.dc, "HIH");
        RECT rc = box;
        int result = DrawTextA(t.dc, "HIH", -1, &rc, c.format);
        RECT ink = InkBox(t.dc, 200, 80);
        // For example, a text 40 wide leaves 140 free, so centred it starts at 10 + 70 = 80 and
        // right-aligned at 190 - 40 = 150.
        int left = (c.format & DT_CENTER)  ? box.left + (180 - width) / 2
                   : (c.format & DT_RIGHT) ? box.right - width
                                           : box.left;
        int top = (c.format & DT_VCENTER)  ? box.top + (60 - tm.tmHeight) / 2
                  : (c.format & DT_BOTTOM) ? box.bottom - tm.tmHeight
                                           : box.top;
        SCOPED_TRACE(c.format);
        EXPECT_GE(ink.left, left);
        EXPECT_LE(ink.right, left + width);
        // The ink may stop a little short of the advance width, because the last 'H' has blank
        // space at its right side; four pixels are allowed for it.
        EXPECT_GE(ink.right, left + width - 4);
        EXPECT_EQ(ink.bottom, top + tm.tmAscent); // 'H' on the baseline
        // With vertical alignment the result runs from the top of the rectangle to the bottom of
        // the text. A height of 20 centred in 60 starts 20 down and returns 40, while the
        // top-aligned text returns just 20.
        EXPECT_EQ(result, (c.format & (DT_VCENTER | DT_BOTTOM)) ? top + tm.tmHeight - box.top : tm.tmHeight);
    }
}

TEST(FormattedText, PrefixesAreRemovedAndUnderlined) {
    TestDC t(100, 40);
    FontScope f(t.dc, "Arial", -20);
    SetBkMode(t.dc, TRANSPARENT);
    struct Case {
        const char* text;
        UINT format;
        const char* shown;
    } cases[] = {{"&File", 0, "File"},
                 {"&File", DT_NOPREFIX, "&File"},
                 {"A&&B", 0, "A&B"},
                 {"Save &As", 0, "Save As"}};
    for (const Case& c : cases) {
        RECT rc{0, 0, 0, 0};
        DrawTextA(t.dc, c.text, -1, &rc, DT_CALCRECT | DT_SINGLELINE | c.format);
        // GetTextExtentPoint32 gives '&' no special meaning, so the width of the shown text is a
        // fair measure of what DrawText kept.
        EXPECT_EQ(rc.right, Extent(t.dc, c.shown)) << c.text;
    }
    TEXTMETRICA tm = Metrics(t.dc);
    RECT rc{5, 5, 95, 35};
    DrawTextA(t.dc, "&File", -1, &rc, DT_SINGLELINE);
    // The underline is looked for one row below the baseline row offset. No letter of "File"
    // reaches below the baseline, so black there can only be the underline, and it must end with
    // the advance of 'F'.
    int row = 5 + tm.tmAscent + 1, wF = Extent(t.dc, "F"), width = Extent(t.dc, "File");
    for (int x = 5; x < 5 + width; ++x)
        EXPECT_EQ(GetPixel(t.dc, x, row), x < 5 + wF ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x;
}

TEST(FormattedText, EllipsesShortenToTheRectangle) {
    TestDC t(200, 40);
    FontScope f(t.dc, "Arial", -14);
    const char* text = "A rather long caption that will not fit";
    RECT rc{0, 0, 80, 20};
    DrawTextA(t.dc, text, -1, &rc, DT_CALCRECT | DT_SINGLELINE);
    // Proves that the caption really overflows, since otherwise the ellipsis checks below would
    // pass without any shortening.
    EXPECT_GT(rc.right, 80);
    rc = RECT{0, 0, 80, 20};
    DrawTextA(t.dc, text, -1, &rc, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(rc.right, 80);
    // Guards against cutting too much: what is left unused must be less than one wide letter and
    // the dots.
    EXPECT_GT(rc.right, 80 - Extent(t.dc, "W..."));

    const char* path = "C:\\reports\\quarterly\\summary.txt";
    // The limit is the exact width of the expected result, so one more folder letter would
    // overflow and one fewer would leave the width short of it.
    int limit = Extent(t.dc, "C:\\rep...\\summary.txt");
    rc = RECT{0, 0, limit, 20};
    DrawTextA(t.dc, path, -1, &rc, DT_CALCRECT | DT_SINGLELINE | DT_PATH_ELLIPSIS);
    EXPECT_EQ(rc.right, limit); // the file name stays, the folders give way
    // Drawn, the shortened text stays inside.
    SetBkMode(t.dc, TRANSPARENT);
    rc = RECT{0, 0, 80, 20};
    // DT_NOCLIP is there so that clipping cannot hide an overrun; only the shortening keeps the
    // ink within 80.
    DrawTextA(t.dc, text, -1, &rc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EXPECT_LE(InkBox(t.dc, 200, 40).right, 80);
}

TEST(FormattedText, TabsAndClipping) {
    TestDC t(300, 60);
    FontScope f(t.dc, "Arial", -16);
    TEXTMETRICA tm = Metrics(t.dc);
    int wb = Extent(t.dc, "b"), wc = Extent(t.dc, "c");
    RECT rc{0, 0, 500, 0};
    DrawTextA(t.dc, "a\tb", -1, &rc, DT_CALCRECT | DT_EXPANDTABS);
    // The 'a' is narrower than eight average characters, so 'b' starts at the first default stop
    // and the width of 'a' drops out of the sum.
    EXPECT_EQ(rc.right, 8 * tm.tmAveCharWidth + wb);
    {
        // DT_TABSTOP: the second byte is the tab width in characters (it cannot carry flags).
        TestDC d(300, 30);
        FontScope df(d.dc, "Arial", -16);
        SetBkMode(d.dc, TRANSPARENT);
        RECT r{0, 0, 300, 30};
        // The same letter stands on both sides of the tab, so its left bearing cancels out and the
        // distance between the two ink starts is the tab width itself.
        DrawTextA(d.dc, "l\tl", -1, &r, DT_EXPANDTABS | DT_TABSTOP | (4 << 8));
        std::vector<int> starts;
        // A letter starts where an inked column follows a blank one; inside carries the state of
        // the previous column.
        for (int x = 0, inside = 0; x < 300; ++x) {
            bool ink = false;
            for (int y = 0; y < 30 && !ink; ++y)
                ink = GetPixel(d.dc, x, y) != RGB(255, 255, 255);
            if (ink && !inside) starts.push_back(x);
            inside = ink;
        }
        ASSERT_EQ(starts.size(), 2u); // drawn, not measured, though 4 << 8 is DT_CALCRECT's bit
        EXPECT_EQ(starts[1] - starts[0], 4 * tm.tmAveCharWidth);
    }

    const INT stops[] = {40, 100};
    // The stops count from the start of the text: 'b' begins at 40 and 'c' at 100, so the whole is
    // 100 plus the width of 'c'.
    DWORD e = GetTabbedTextExtentA(t.dc, "a\tb\tc", 5, 2, stops);
    EXPECT_EQ(LOWORD(e), 100 + wc);
    EXPECT_EQ(HIWORD(e), tm.tmHeight);
    const INT every[] = {30};
    // A single stop repeats at its multiples, so 'b' begins at 30 and 'c' at 60.
    EXPECT_EQ(LOWORD(GetTabbedTextExtentA(t.dc, "a\tb\tc", 5, 1, every)), 60 + wc);
    EXPECT_EQ(LOWORD(GetTabbedTextExtentA(t.dc, "a\tb", 3, 0, nullptr)), 8 * tm.tmAveCharWidth + wb);
    SetBkMode(t.dc, TRANSPARENT);
    // The last argument is the origin of the stops. Being equal to x, it puts them at 60 and 120
    // on the surface, while the returned width still leaves x out.
    LONG drawn = TabbedTextOutA(t.dc, 20, 5, "a\tb\tc", 5, 2, stops, 20);
    EXPECT_EQ(LOWORD(drawn), 100 + wc);
    RECT ink = InkBox(t.dc, 300, 60);
    EXPECT_GE(ink.right, 20 + 100 + 1); // 'c' starts at the second stop
    EXPECT_LE(ink.right, 20 + 100 + wc);

    // Without DT_NOCLIP the text stays in the rectangle.
    for (UINT noclip : {0u, static_cast<UINT>(DT_NOCLIP)}) {
        TestDC c(300, 40);
        FontScope cf(c.dc, "Arial", -16);
        SetBkMode(c.dc, TRANSPARENT);
        RECT r{10, 10, 40, 30};
        // Eight 'W's are far wider than the 30 units between left and right, so the ink must pass
        // 40 unless it is clipped.
        DrawTextA(c.dc, "WWWWWWWW", -1, &r, DT_SINGLELINE | noclip);
        RECT box = InkBox(c.dc, 300, 40);
        if (noclip)
            EXPECT_GT(box.right, 40);
        else
            EXPECT_LE(box.right, 40);
    }
}

TEST(FormattedText, GrayStringPaintsHalfTheTextWithTheBrush) {
    // Both surfaces get the same size, font and text position, so their pixels can be compared one
    // to one.
    TestDC full(100, 40), grey(100, 40);
    FontScope f1(full.dc, "Arial", -24), f2(grey.dc, "Arial", -24);
    SetBkMode(full.dc, TRANSPARENT);
    TextOutA(full.dc, 5, 5, "Grey", 4);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    // With no output function the data argument is the string itself, 4 is its length, and the
    // zero width and height let the call measure the text.
    ASSERT_TRUE(GrayStringA(grey.dc, brush, nullptr, reinterpret_cast<LPARAM>("Grey"), 4, 5, 5, 0, 0));
    int textPixels = 0, greyPixels = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            bool text = GetPixel(full.dc, x, y) == RGB(0, 0, 0);
            COLORREF g = GetPixel(grey.dc, x, y);
            textPixels += text;
            if (g != RGB(255, 255, 255)) {
                ++greyPixels;
                EXPECT_EQ(g, RGB(0, 0, 255));
                EXPECT_TRUE(text) << x << "," << y; // only where the text is
            }
        }
    // The strokes need not meet the halftone pattern evenly, so anything between a third and two
    // thirds passes: of 300 text pixels, 101 to 199 may be painted.
    EXPECT_GT(greyPixels, textPixels / 3);
    EXPECT_LT(greyPixels, textPixels * 2 / 3);
    DeleteObject(brush);
}
