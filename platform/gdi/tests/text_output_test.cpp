// Text output: glyphs placed by a spacing array, alignment and the current position, background
// mode and ETO_OPAQUE / ETO_CLIPPED, rotated text, underline and strike-out, aliased and grey
// output, metafile recording and replay, and the journal.
#include "gdi_test_util.h"
#include "text_test_util.h"
#include "win32/gdi_journal.h"
#include "win32/gdi_standin.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <set>

using namespace gdi_test;

namespace {

// Left edges of the inked column runs between rows [top, bottom).
std::vector<int> InkRuns(HDC dc, int w, int top, int bottom) {
    // A column counts as inked from its first pixel that is not white, so the letters must be
    // separated by at least one wholly blank column to count as two runs.
    std::vector<int> starts;
    bool inside = false;
    for (int x = 0; x < w; ++x) {
        bool ink = false;
        for (int y = top; y < bottom && !ink; ++y)
            ink = GetPixel(dc, x, y) != RGB(255, 255, 255);
        // Just the step from blank to ink is recorded. Because inside starts false, a run touching
        // column 0 is recorded too.
        if (ink && !inside) starts.push_back(x);
        inside = ink;
    }
    return starts;
}

// The sum of the advances GDI measures for the font selected in dc. It includes the side bearings,
// so it differs from the width of the ink that InkBox finds.
int Width(HDC dc, const char* s) {
    SIZE size{};
    GetTextExtentPoint32A(dc, s, static_cast<int>(std::strlen(s)), &size);
    return size.cx;
}

// The widths of the blank column runs between the first and the last inked column.
std::vector<int> Gaps(HDC dc, int w, int h) {
    std::vector<int> gaps;
    int first = -1, run = 0;
    for (int x = 0; x < w; ++x) {
        bool ink = false;
        for (int y = 0; y < h && !ink; ++y)
            ink = GetPixel(dc, x, y) != RGB(255, 255, 255);
        if (ink) {
            // A gap is stored when ink comes back after it, so the blank margin to the right of
            // the text never enters the list. The left margin is skipped because run does not
            // count until first is set.
            if (first >= 0 && run) gaps.push_back(run);
            first = first < 0 ? x : first;
            run = 0;
        } else if (first >= 0) {
            ++run;
        }
    }
    return gaps;
}

} // namespace

TEST(TextOutput, UiTextSpacesWordsAndNotLetters) {
    // The dialog font at 8 points: a word space shows, and no letter stands apart like one.
    auto gaps = [](const char* s) {
        TestDC t(160, 24);
        // The negative height asks for 11 pixels of em height, without the internal leading. The
        // scope is declared after the DC, so it is destroyed first and the font is deselected
        // while the DC still exists.
        FontScope f(t.dc, "MS Sans Serif", -11);
        TextOutA(t.dc, 4, 4, s, static_cast<int>(std::strlen(s)));
        return Gaps(t.dc, 160, 24);
    };
    std::vector<int> words = gaps("Show grid"), word = gaps("Computer");
    int space = *std::max_element(words.begin(), words.end());
    int widest = *std::max_element(word.begin(), word.end());
    // The margin of two columns keeps a slightly loose pair of letters from passing for a word
    // space. In the picture below the space is the four blank columns 29 to 32, and the widest gap
    // between letters is two, at 38 and 39.
    EXPECT_GE(space, widest + 2) << "\"Show grid\" keeps its space and \"Computer\" has none";

    // The line as drawn ('#' for ink), against its reference picture.
    TestDC t(60, 16);
    FontScope f(t.dc, "MS Sans Serif", -11);
    // Drawn at (1, 1) so that the whole cell, with the tail of the g in the picture's rows 11 and
    // 12, fits the 16 rows compared.
    TextOutA(t.dc, 1, 1, "Show grid", 9);
    std::vector<std::string> rows;
    for (int y = 0; y < 16; ++y) {
        std::string row;
        for (int x = 0; x < 60; ++x)
            row += GetPixel(t.dc, x, y) != RGB(255, 255, 255) ? '#' : '.';
        rows.push_back(row);
    }
    const std::vector<std::string> golden = {
        "............................................................",
        "............................................................",
        "............................................................",
        "...####..#..................................#....#..........",
        "..#...#..#.......................................#..........",
        "..#......####..####..#..##..#.....####..###.#.####..........",
        "..###....#..#..#..#..#..##..#.....#..#..#...#.#..#..........",
        ".....##..#..#.#....#.#..##..#....#...#..#...##...#..........",
        "......##.#..#.#....#..##..##.....#...#..#...##...#..........",
        "..#...#..#..#..#..#...##..##......#..#..#...#.#..#..........",
        "..#####..#..#..####...##..##......####..#...#.####..........",
        ".....................................#......................",
        "..................................####......................",
        "............................................................",
        "............................................................",
        "............................................................",
    };
    // The comparison is exact, so a change in hinting, advances or rasterising of a single pixel
    // fails here. If the change is intended, the picture has to be redrawn with it.
    EXPECT_EQ(rows, golden);
}

TEST(TextOutput, BoldUiTextIsHeavierAndWiderThanRegular) {
    // Captions: the UI face at 11 pixels, where the bold style's hinted stems would be as thin as
    // the regular ones. Bold must ink more and run wider, at small and larger sizes alike.
    struct Drawn {
        // width is measured from the pixels and extent from the advances. The test needs both,
        // since bold glyphs could grow while their advances stayed those of the regular face.
        int ink = 0, width = 0, extent = 0;
    };
    auto draw = [](int height, int weight) {
        TestDC t(200, 40);
        FontScope f(t.dc, "MS Sans Serif", height, weight);
        const char* text = "MDI Demo - Note1";
        TextOutA(t.dc, 2, 2, text, static_cast<int>(std::strlen(text)));
        Drawn d;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                d.ink += GetPixel(t.dc, x, y) != RGB(255, 255, 255);
        RECT box = InkBox(t.dc, 200, 40);
        d.width = box.right - box.left;
        d.extent = Width(t.dc, text);
        return d;
    };
    for (int height : {-11, -13, -16, -24}) {
        Drawn regular = draw(height, FW_NORMAL), bold = draw(height, FW_BOLD);
        // Bold needs more than a quarter extra ink: with 200 regular pixels the limit is 250, so
        // 251 passes. Integer division rounds the limit down.
        EXPECT_GT(bold.ink, regular.ink * 5 / 4) << "height " << height;
        EXPECT_GT(bold.width, regular.width) << "height " << height;
        // If the advances were too small for the emboldened glyphs, the inked box would be wider
        // than the extent that callers use to lay out the text.
        EXPECT_GE(bold.extent, bold.width) << "the advances hold the heavier glyphs at height " << height;
    }
}
TEST(TextOutput, SpacingArrayPlacesEachGlyph) {
    for (int gap : {12, 30, 45}) {
        TestDC t(120, 40);
        FontScope f(t.dc, "Arial", -20);
        SetBkMode(t.dc, TRANSPARENT);
        // Each entry is the distance from one glyph's origin to the next, so the first one alone
        // separates the two letters. The 7 would only move the end of the run and must not show in
        // the result.
        const INT dx[2] = {gap, 7};
        ASSERT_TRUE(ExtTextOutA(t.dc, 10, 5, 0, nullptr, "ll", 2, dx));
        std::vector<int> runs = InkRuns(t.dc, 120, 0, 40);
        ASSERT_EQ(runs.size(), 2u) << gap;
        // Both glyphs are the same letter with the same left bearing, so the bearing cancels out
        // and the distance between the left edges is exactly the advance.
        EXPECT_EQ(runs[1] - runs[0], gap);
    }
    // Without one, the advance is the character's width.
    TestDC t(120, 40);
    FontScope f(t.dc, "Arial", -20);
    TextOutA(t.dc, 10, 5, "ll", 2);
    std::vector<int> runs = InkRuns(t.dc, 120, 0, 40);
    ASSERT_EQ(runs.size(), 2u);
    INT w = 0;
    GetCharWidthA(t.dc, 'l', 'l', &w);
    EXPECT_EQ(runs[1] - runs[0], w);
}

TEST(TextOutput, AlignmentMovesTheText) {
    // The reference point lies well inside the surface, so right-aligned, centred and
    // bottom-aligned text all stay on it and the ink box is not cut short.
    const int x = 100, y = 60;
    struct Case {
        UINT align;
    } cases[] = {{TA_LEFT | TA_TOP}, {TA_RIGHT | TA_TOP}, {TA_CENTER | TA_BASELINE}, {TA_LEFT | TA_BOTTOM}};
    for (const Case& c : cases) {
        TestDC t(200, 120);
        FontScope f(t.dc, "Arial", -30);
        SetBkMode(t.dc, TRANSPARENT);
        TEXTMETRICA tm = Metrics(t.dc);
        int width = Width(t.dc, "HH");
        // Width and metrics are taken before this call and do not depend on the alignment; it
        // changes only where the text lands relative to (x, y).
        SetTextAlign(t.dc, c.align);
        TextOutA(t.dc, x, y, "HH", 2);
        RECT ink = InkBox(t.dc, 200, 120);
        // 'H' stands on the baseline.
        int baseline = (c.align & TA_BASELINE) == TA_BASELINE ? y
                       : (c.align & TA_BOTTOM)                ? y - tm.tmDescent
                                                              : y + tm.tmAscent;
        SCOPED_TRACE(c.align);
        // The bottom of InkBox is exclusive. With the baseline at 60 the last inked row of the H
        // is 59, and ink.bottom is 60.
        EXPECT_EQ(ink.bottom, baseline);
        EXPECT_GT(ink.top, baseline - tm.tmAscent);
        // The alignment values share bits: TA_CENTER (6) contains TA_RIGHT (2), and TA_BASELINE
        // (24) contains TA_BOTTOM (8). The larger value must be compared whole and first, here and
        // for the baseline above, or centred text would be taken for right-aligned.
        int left = (c.align & TA_CENTER) == TA_CENTER ? x - width / 2 : (c.align & TA_RIGHT) ? x - width : x;
        EXPECT_GE(ink.left, left);
        // The ink begins after the first letter's left bearing and ends before the last one's
        // right bearing; four pixels on either side allow for these.
        EXPECT_LE(ink.left, left + 4);
        EXPECT_LE(ink.right, left + width);
        EXPECT_GE(ink.right, left + width - 4);
    }
}

TEST(TextOutput, UpdateCpContinuesWhereTheTextEnded) {
    TestDC once(160, 40), twice(160, 40);
    FontScope f1(once.dc, "Times New Roman", -20), f2(twice.dc, "Times New Roman", -20);
    TextOutA(once.dc, 5, 5, "AbcdXyz", 7);
    // With TA_UPDATECP the text starts at the current position, so it has to be set before the
    // first output.
    MoveToEx(twice.dc, 5, 5, nullptr);
    SetTextAlign(twice.dc, TA_UPDATECP);
    TextOutA(twice.dc, 99, 99, "Abcd", 4); // the coordinates are ignored
    POINT cp{};
    GetCurrentPositionEx(twice.dc, &cp);
    // The position moves by the full advance width and not by the ink, which lets the next string
    // follow with the right bearing in between.
    EXPECT_EQ(cp.x, 5 + Width(twice.dc, "Abcd"));
    EXPECT_EQ(cp.y, 5);
    TextOutA(twice.dc, 0, 0, "Xyz", 3);
    // Equal pictures mean that splitting the string after the d shifts no pixel: no rounding is
    // lost and no spacing is added at the joint.
    EXPECT_EQ(Picture(once.dc, 160, 40), Picture(twice.dc, 160, 40));
    // Right-aligned text ends at the position and moves it back.
    SetTextAlign(twice.dc, TA_UPDATECP | TA_RIGHT);
    // The position is read again because the output of "Xyz" has moved it since cp was last
    // filled.
    GetCurrentPositionEx(twice.dc, &cp);
    TextOutA(twice.dc, 0, 0, "AB", 2);
    POINT after{};
    GetCurrentPositionEx(twice.dc, &after);
    EXPECT_EQ(after.x, cp.x - Width(twice.dc, "AB"));
}

TEST(TextOutput, BackgroundOpaqueRectangleAndClipping) {
    const COLORREF red = RGB(255, 0, 0);
    {
        // OPAQUE mode fills the text's cell with the background colour.
        TestDC t(100, 50);
        FontScope f(t.dc, "Arial", -20);
        SetBkColor(t.dc, red);
        // The mode and the text colour are left at the defaults of a new DC, OPAQUE and black,
        // which is why no SetBkMode appears here.
        TextOutA(t.dc, 10, 10, "ii", 2);
        TEXTMETRICA tm = Metrics(t.dc);
        int width = Width(t.dc, "ii");
        // Red is not white, so InkBox counts the background as ink and returns the text's whole
        // cell: the extent wide and tmHeight high.
        EXPECT_EQ(InkBox(t.dc, 100, 50), (RECT{10, 10, 10 + width, 10 + tm.tmHeight}));
        for (int y = 10; y < 10 + tm.tmHeight; ++y)
            for (int x = 10; x < 10 + width; ++x) {
                COLORREF c = GetPixel(t.dc, x, y);
                // With aliased glyphs there is no blend of red and black, so a third colour, or an
                // unpainted white pixel inside the cell, fails.
                ASSERT_TRUE(c == red || c == RGB(0, 0, 0)) << x << "," << y;
            }
    }
    {
        // ETO_OPAQUE paints its rectangle in any mode, even without text.
        TestDC t(40, 40);
        SetBkMode(t.dc, TRANSPARENT);
        SetBkColor(t.dc, red);
        RECT r{5, 6, 25, 16};
        // A null string with a count of 0 is a common way to fill a rectangle with the background
        // colour; the reference point plays no part in it.
        ExtTextOutA(t.dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
        EXPECT_EQ(InkBox(t.dc, 40, 40), r);
        EXPECT_EQ(GetPixel(t.dc, 5, 6), red);
    }
    {
        // ETO_CLIPPED keeps the glyphs inside the rectangle.
        TestDC t(120, 50);
        FontScope f(t.dc, "Arial", -30);
        SetBkMode(t.dc, TRANSPARENT);
        RECT r{20, 10, 50, 30};
        // The text starts at (5, 5), left of and above the rectangle, so the left and top edges
        // have to cut glyphs as well as the right one.
        ExtTextOutA(t.dc, 5, 5, ETO_CLIPPED, &r, "WWWW", 4, nullptr);
        RECT ink = InkBox(t.dc, 120, 50);
        EXPECT_GE(ink.left, r.left);
        EXPECT_GE(ink.top, r.top);
        EXPECT_LE(ink.right, r.right);
        EXPECT_LE(ink.bottom, r.bottom);
        EXPECT_GT(ink.right, ink.left);
    }
}

// A clip through the text shows the pixels of the text drawn whole, wherever it cuts: a part
// repainted after a menu closes over it matches the rest.
TEST(TextOutput, AClipThroughTheTextShowsTheGlyphsAsDrawnWhole) {
    const char* text = "(title, para*, section*)+ Wg";
    const int w = 200, h = 20, n = static_cast<int>(std::strlen(text));
    TestDC whole(w, h);
    {
        FontScope f(whole.dc, "MS Sans Serif", -11);
        SetBkMode(whole.dc, TRANSPARENT);
        TextOutA(whole.dc, 1, 2, text, n);
    }
    std::vector<RECT> clips;
    // Every row boundary is tried from both sides, which gives 38 clips. The vertical cuts step by
    // three columns, from 1 to 199, and add 67 more.
    for (int edge = 1; edge < h; ++edge) {
        clips.push_back(RECT{0, 0, w, edge});
        clips.push_back(RECT{0, edge, w, h});
    }
    // Only the part to the right of the cut is kept here, so the run begins before the clip and
    // its first visible glyph is often cut in two.
    for (int edge = 1; edge < w; edge += 3)
        clips.push_back(RECT{edge, 0, w, h});
    for (const RECT& clip : clips) {
        SCOPED_TRACE(testing::Message()
                     << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom);
        TestDC part(w, h);
        FontScope f(part.dc, "MS Sans Serif", -11);
        SetBkMode(part.dc, TRANSPARENT);
        ExtTextOutA(part.dc, 1, 2, ETO_CLIPPED, &clip, text, static_cast<UINT>(n), nullptr);
        int differing = 0;
        // The comparison stays inside the clip; outside it, part is blank by design and would
        // differ from whole.
        for (int y = clip.top; y < clip.bottom; ++y)
            for (int x = clip.left; x < clip.right; ++x)
                differing += GetPixel(part.dc, x, y) != GetPixel(whole.dc, x, y);
        ASSERT_EQ(differing, 0);
    }
}

TEST(TextOutput, EscapementRotatesTheRun) {
    const int x = 100, y = 100;
    TestDC plain(200, 200);
    FontScope f0(plain.dc, "Arial", -20);
    SetBkMode(plain.dc, TRANSPARENT);
    int width = Width(plain.dc, "HHHH");
    TEXTMETRICA tm = Metrics(plain.dc);
    // Baseline alignment puts the reference point on the line the letters stand on, so rotated
    // runs turn about that point and can be checked against x and y alone.
    SetTextAlign(plain.dc, TA_BASELINE);
    TextOutA(plain.dc, x, y, "HHHH", 4);
    // The unrotated ink gives the size to expect: the same for 1800, and with width and height
    // exchanged for 900 and 2700.
    RECT flat = InkBox(plain.dc, 200, 200);

    struct Case {
        // Escapement is in tenths of a degree, anticlockwise: 900 is a quarter turn that makes the
        // run climb, 2700 one that makes it descend.
        int escapement;
    } cases[] = {{900}, {1800}, {2700}};
    for (const Case& c : cases) {
        TestDC t(200, 200);
        FontScope f(t.dc, "Arial", -20, FW_NORMAL, DEFAULT_PITCH, ANSI_CHARSET, c.escapement);
        SetBkMode(t.dc, TRANSPARENT);
        SetTextAlign(t.dc, TA_BASELINE);
        TextOutA(t.dc, x, y, "HHHH", 4);
        RECT ink = InkBox(t.dc, 200, 200);
        SCOPED_TRACE(c.escapement);
        // Sizes and edges are allowed one pixel of difference, because rotated outlines may round
        // to the grid differently from upright ones.
        int inkW = ink.right - ink.left, inkH = ink.bottom - ink.top;
        int flatW = flat.right - flat.left, flatH = flat.bottom - flat.top;
        if (c.escapement == 900) {
            // Upwards from the reference point, the letters' tops to the left.
            EXPECT_NEAR(inkH, flatW, 1);
            EXPECT_NEAR(inkW, flatH, 1);
            EXPECT_LE(ink.bottom, y + 1);
            EXPECT_GE(ink.top, y - width - 1);
            EXPECT_LE(ink.right, x + 1);
            EXPECT_GE(ink.left, x - tm.tmAscent - 1);
        } else if (c.escapement == 1800) {
            EXPECT_NEAR(inkW, flatW, 1);
            EXPECT_LE(ink.right, x + 1);
            EXPECT_GE(ink.top, y - 1); // upside down below the baseline
        } else {
            EXPECT_NEAR(inkH, flatW, 1);
            EXPECT_GE(ink.top, y - 1); // downwards
            EXPECT_GE(ink.left, x - 1);
        }
    }
}

TEST(TextOutput, UnderlineAndStrikeOutSpanTheText) {
    TestDC t(100, 60);
    LOGFONTA lf = MakeLogFont("Arial", -30);
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    FontScope f(t.dc, lf);
    SetBkMode(t.dc, TRANSPARENT);
    SetTextAlign(t.dc, TA_BASELINE);
    const int x = 10, y = 40;
    TextOutA(t.dc, x, y, "ii", 2);
    int width = Width(t.dc, "ii");
    // True when the row is black over the whole advance width and white one pixel beyond each end.
    // The letters "ii" leave gaps in every row, so only a drawn line can fill one, and it must
    // neither fall short nor overrun.
    auto fullRow = [&](int row) {
        for (int px = x; px < x + width; ++px)
            if (GetPixel(t.dc, px, row) != RGB(0, 0, 0)) return false;
        return GetPixel(t.dc, x - 1, row) == RGB(255, 255, 255) &&
               GetPixel(t.dc, x + width, row) == RGB(255, 255, 255);
    };
    // Rows from the baseline down are searched for the underline and the 20 rows above it for the
    // strike-out. Each full row adds one, so a line several pixels thick still passes.
    int below = 0, above = 0;
    for (int row = y; row < 60; ++row)
        below += fullRow(row);
    for (int row = y - 20; row < y; ++row)
        above += fullRow(row);
    EXPECT_GE(below, 1); // the underline
    EXPECT_GE(above, 1); // the strike-out
}

TEST(TextOutput, AliasedUnlessTheFontAsksForGrey) {
    for (BYTE quality : {DEFAULT_QUALITY, PROOF_QUALITY, NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY}) {
        TestDC t(80, 40);
        LOGFONTA lf = MakeLogFont("Times New Roman", -24);
        lf.lfQuality = quality;
        FontScope f(t.dc, lf);
        SetBkMode(t.dc, TRANSPARENT);
        SetTextColor(t.dc, RGB(0, 0, 255));
        TextOutA(t.dc, 4, 4, "Sog", 3);
        // Every distinct colour on the surface is gathered, background included; aliased output
        // must leave exactly two of them, while grey output adds blends between white and blue.
        std::set<COLORREF> colours;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                colours.insert(GetPixel(t.dc, x, y));
        EXPECT_TRUE(colours.count(RGB(0, 0, 255))) << int(quality);
        if (quality == ANTIALIASED_QUALITY)
            EXPECT_GT(colours.size(), 2u);
        else
            EXPECT_EQ(colours, (std::set<COLORREF>{RGB(255, 255, 255), RGB(0, 0, 255)})) << int(quality);
    }
    // Monochrome and palette surfaces take text too.
    for (int bpp : {1, 8}) {
        TestDC t(60, 30, bpp);
        FontScope f(t.dc, "Arial", -20);
        SetBkMode(t.dc, TRANSPARENT);
        TextOutA(t.dc, 2, 2, "Hi", 2);
        // InkBox returns the zero rectangle when it finds no ink, so this asks for some text at
        // each depth without fixing its shape or colour.
        EXPECT_NE(InkBox(t.dc, 60, 30), (RECT{0, 0, 0, 0})) << bpp;
    }
}

TEST(TextOutput, MetafilesRecordAndReplayText) {
    // A null file name makes a metafile held in memory, so nothing has to be removed from disk.
    HDC meta = CreateMetaFileA(nullptr);
    LOGFONTA lf = MakeLogFont("Courier New", -18, FW_BOLD);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(meta, font);
    SetTextColor(meta, RGB(200, 0, 0));
    SetBkMode(meta, TRANSPARENT);
    TextOutA(meta, 3, 4, "Odd", 3);
    RECT clip{0, 20, 50, 40};
    // From x = 5 the glyphs start at 5, 19, 30 and 50. The last one begins on the clip's exclusive
    // right edge, so both the array and the clip must survive the recording for the pictures to
    // match.
    const INT dx[4] = {14, 11, 20, 9};
    ExtTextOutA(meta, 5, 22, ETO_CLIPPED, &clip, "Wxyz", 4, dx);
    // The font leaves the metafile DC here but is not deleted until the end, because the direct
    // drawing below selects it again.
    SelectObject(meta, old);
    HMETAFILE mf = CloseMetaFile(meta);
    ASSERT_NE(mf, nullptr);

    TestDC played(90, 50), direct(90, 50);
    ASSERT_TRUE(PlayMetaFile(played.dc, mf));
    // The same calls are made straight on a second DC, in the same order and with the same
    // attributes, as the reference for the replay.
    HGDIOBJ prev = SelectObject(direct.dc, font);
    SetTextColor(direct.dc, RGB(200, 0, 0));
    SetBkMode(direct.dc, TRANSPARENT);
    TextOutA(direct.dc, 3, 4, "Odd", 3);
    ExtTextOutA(direct.dc, 5, 22, ETO_CLIPPED, &clip, "Wxyz", 4, dx);
    SelectObject(direct.dc, prev);
    const std::map<COLORREF, char> legend{{RGB(200, 0, 0), 'r'}};
    EXPECT_EQ(Picture(played.dc, 90, 50, legend), Picture(direct.dc, 90, 50, legend));
    // Two blank surfaces would also compare equal, so the replay must be shown to have drawn
    // something.
    EXPECT_NE(InkBox(played.dc, 90, 50), (RECT{0, 0, 0, 0}));
    DeleteMetaFile(mf);
    DeleteObject(font);
}

TEST(TextOutput, JournalRecordsTheCalls) {
    TestDC t(40, 20);
    // Entries left by earlier tests are taken out first, so that the two calls counted below are
    // this test's own.
    standin::TakeGdiJournal();
    standin::JournalDC(t.dc, true);
    TextOutA(t.dc, 1, 2, "Hi", 2);
    const INT dx[2] = {5, 6};
    ExtTextOutA(t.dc, 3, 4, ETO_OPAQUE, nullptr, "ab", 2, dx);
    // Recording is switched off before the journal is read, and nothing else is called on the DC
    // in between.
    standin::JournalDC(t.dc, false);
    std::vector<standin::GdiCall> calls = standin::TakeGdiJournal();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Text(), "TextOut(1, 2, \"Hi\", 2)");
    // The options are written in hexadecimal, where ETO_OPAQUE is 0x2, the absent rectangle as
    // NULL and the spacing array as one quoted list.
    EXPECT_EQ(calls[1].Text(), "ExtTextOut(3, 4, 0x2, NULL, \"ab\", 2, \"5 6\")");
    // Only the presence of a text entry in the recorded state is checked; its value is shown when
    // the check fails.
    EXPECT_NE(calls[0].state.find("text="), std::string::npos) << calls[0].state;
}

TEST(TextOutput, PrinterPagesTakeTextAtTheirResolution) {
    // The profile is set before the DC is created, so that the page is made at 300 dots per inch;
    // the font height of 50 used below is 12 * 300 / 72.
    standin::SetPrinterProfile({300, DMPAPER_LETTER, false, -1});
    HDC printer = CreateDCA(nullptr, "File Printer", nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "text";
    // The page must be open before anything is drawn, and the job is closed in the reverse order:
    // page, document, DC.
    ASSERT_GT(StartDocA(printer, &doc), 0);
    ASSERT_GT(StartPage(printer), 0);
    {
        // Twelve points at 300 dpi: an 'H' about 34 dots tall (1409 of 2048 units at 50 dots).
        FontScope f(printer, "Arial", -50);
        SetBkMode(printer, TRANSPARENT);
        SetTextAlign(printer, TA_BASELINE);
        TextOutA(printer, 100, 200, "H", 1);
        // Rows are scanned downwards, so the first black pixel fixes top and the last one bottom,
        // which is exclusive. If nothing is drawn both stay -1 and the baseline check fails.
        int top = -1, bottom = -1;
        for (int y = 150; y < 210; ++y)
            for (int x = 100; x < 140; ++x)
                if (GetPixel(printer, x, y) == RGB(0, 0, 0)) {
                    if (top < 0) top = y;
                    bottom = y + 1;
                }
        EXPECT_EQ(bottom, 200);
        EXPECT_NEAR(bottom - top, 34, 1);
    }
    EndPage(printer);
    EndDoc(printer);
    DeleteDC(printer);
}
