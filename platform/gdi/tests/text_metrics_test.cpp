// Text metrics: TEXTMETRIC of the packaged fonts at several heights against figures computed
// from the fonts' own tables; the other TEXTMETRIC fields; character widths against single
// character extents; extents with character extra and justification; logical units under a
// mapping mode; metrics at a printer's resolution.
#include "gdi_test_util.h"
#include "text_test_util.h"
#include "win32/gdi_standin.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace gdi_test;

namespace {

// Halves go up for negative values as well: -2.5 gives -2, where std::round would give -3.
int Round(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// All in pixels. The order matters, since the rows in HeightsFollowTheFontTables fill it by
// position.
struct Expected {
    int height, ascent, descent, internal, external, average, maximum;
};

// The figures Windows derives from the tables: usWinAscent/usWinDescent for the cell, the em
// for the internal leading, hhea's line gap beyond the cell for the external leading.
Expected FromTables(HDC dc, int requestHeight) {
    // The tables come from the font selected in the DC, so the caller must have selected the face
    // already. They hold design units and do not depend on the height asked.
    std::vector<uint8_t> head = FontTable(dc, "head"), hhea = FontTable(dc, "hhea"),
                         os2 = FontTable(dc, "OS/2");
    EXPECT_FALSE(head.empty() || hhea.empty() || os2.empty());
    int upm = static_cast<int>(BigU16(head, 18));
    int winAscent = static_cast<int>(BigU16(os2, 74)), winDescent = static_cast<int>(BigU16(os2, 76));
    int avg = BigS16(os2, 2);
    // These are signed: the descender is normally negative, so ascender - descender is the full
    // height by hhea.
    int ascender = BigS16(hhea, 4), descender = BigS16(hhea, 6), gap = BigS16(hhea, 8);
    int maxAdvance = static_cast<int>(BigU16(hhea, 10));
    // A negative request is the em itself and a positive one the cell height. For Arial, 20 gives
    // 20 * 2048 / 2288 = 17.9, an em of 18.
    int em = requestHeight < 0 ? -requestHeight
                               : Round(static_cast<double>(requestHeight) * upm / (winAscent + winDescent));
    double s = static_cast<double>(em) / upm;
    Expected e;
    // Ascent and descent are rounded separately and the height is their sum. Arial at -16 has
    // 14.48 and 3.39, so 14 + 3 = 17, whereas rounding the whole cell of 17.875 would give 18.
    e.ascent = Round(winAscent * s);
    e.descent = Round(winDescent * s);
    e.height = e.ascent + e.descent;
    e.internal = e.height - em;
    // The Windows cell may already cover part of hhea's line gap. Only what is left of the gap
    // counts, and never less than zero.
    e.external = std::max(0, Round((gap - ((winAscent + winDescent) - (ascender - descender))) * s));
    e.average = Round(avg * s);
    e.maximum = Round(maxAdvance * s);
    return e;
}

} // namespace

TEST(TextMetrics, HeightsFollowTheFontTables) {
    TestDC t(8, 8);
    const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Liberation Sans", "DejaVu Sans"};
    // Negative heights ask for an em and positive ones for a cell, so both branches of FromTables
    // are used.
    const int heights[] = {-8, -12, -16, -33, -100, 12, 20, 37, 250};
    for (const char* face : faces)
        for (int h : heights) {
            FontScope f(t.dc, face, h);
            TEXTMETRICA tm = Metrics(t.dc);
            Expected e = FromTables(t.dc, h);
            SCOPED_TRACE(std::string(face) + " " + std::to_string(h));
            EXPECT_EQ(tm.tmHeight, e.height);
            EXPECT_EQ(tm.tmAscent, e.ascent);
            EXPECT_EQ(tm.tmDescent, e.descent);
            EXPECT_EQ(tm.tmInternalLeading, e.internal);
            EXPECT_EQ(tm.tmExternalLeading, e.external);
            EXPECT_EQ(tm.tmAveCharWidth, e.average);
            EXPECT_EQ(tm.tmMaxCharWidth, e.maximum);
            if (h < 0) {
                // Taking the internal leading from the height must give back exactly the em asked.
                EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -h);
            }
        }
    // The same figures written out for Arial (Liberation Sans: 2048 units, 1854 + 434 cell).
    struct Row {
        int request;
        Expected e;
    } rows[] = {
        {-16, {17, 14, 3, 1, 1, 9, 21}}, {20, {20, 16, 4, 2, 1, 10, 24}}, {-12, {14, 11, 3, 2, 0, 7, 16}}};
    // These numbers do not pass through FromTables, so a mistake in its formulas cannot hide here.
    // For 20 the em is 18: ascent 16.29 and descent 3.81 round to 16 and 4, leaving 2 above the
    // em.
    for (const Row& r : rows) {
        FontScope f(t.dc, "Arial", r.request);
        TEXTMETRICA tm = Metrics(t.dc);
        EXPECT_EQ(tm.tmHeight, r.e.height);
        EXPECT_EQ(tm.tmAscent, r.e.ascent);
        EXPECT_EQ(tm.tmDescent, r.e.descent);
        EXPECT_EQ(tm.tmInternalLeading, r.e.internal);
        EXPECT_EQ(tm.tmExternalLeading, r.e.external);
        EXPECT_EQ(tm.tmAveCharWidth, r.e.average);
        EXPECT_EQ(tm.tmMaxCharWidth, r.e.maximum);
    }
}

TEST(TextMetrics, ClassificationFieldsOfTheFaces) {
    TestDC t(8, 8);
    struct Case {
        const char* face;
        int weight;
        bool italic;
        BYTE pitchAndFamily;
        int tmWeight;
    } cases[] = {
        {"Arial", FW_NORMAL, false, FF_SWISS | TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE, 400},
        {"Arial", FW_BOLD, true, FF_SWISS | TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE, 700},
        {"Times New Roman", FW_NORMAL, false, FF_ROMAN | TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE, 400},
        {"Courier New", FW_BOLD, false, FF_MODERN | TMPF_VECTOR | TMPF_TRUETYPE, 700},
        {"DejaVu Sans Mono", FW_NORMAL, false, FF_MODERN | TMPF_VECTOR | TMPF_TRUETYPE, 400},
    };
    for (const Case& c : cases) {
        LOGFONTA lf = MakeLogFont(c.face, -20, c.weight);
        lf.lfItalic = c.italic;
        // Underline is asked and strikeout is not, so the checks below tell the two flags apart.
        lf.lfUnderline = 1;
        FontScope f(t.dc, lf);
        TEXTMETRICA tm = Metrics(t.dc);
        SCOPED_TRACE(c.face);
        // The whole byte is compared. TMPF_FIXED_PITCH appears in the rows of proportional faces
        // and is missing from the monospaced ones, since the bit means variable pitch.
        EXPECT_EQ(tm.tmPitchAndFamily, c.pitchAndFamily);
        EXPECT_EQ(tm.tmWeight, c.tmWeight);
        EXPECT_EQ(tm.tmItalic != 0, c.italic);
        EXPECT_NE(tm.tmUnderlined, 0);
        EXPECT_EQ(tm.tmStruckOut, 0);
        EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
        EXPECT_EQ(tm.tmFirstChar, 0x1E);
        EXPECT_EQ(tm.tmLastChar, 0xFF);
        EXPECT_EQ(tm.tmDefaultChar, 0x1F);
        EXPECT_EQ(tm.tmBreakChar, 0x20);
        // Holds for the bold italic row too: no extra width is reported for the style.
        EXPECT_EQ(tm.tmOverhang, 0);
        EXPECT_EQ(tm.tmDigitizedAspectY, 96);
        EXPECT_EQ(GetTextCharset(t.dc), ANSI_CHARSET);
        EXPECT_EQ(Face(t.dc), c.face);
    }
    // Bold is read from the bold file (its weight class), not simulated.
    FontScope bold(t.dc, "Arial", -20, FW_BOLD);
    std::vector<uint8_t> os2 = FontTable(t.dc, "OS/2");
    EXPECT_EQ(BigU16(os2, 4), 700u);
}

TEST(TextMetrics, CharWidthsMatchSingleCharacterExtents) {
    TestDC t(8, 8);
    const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
    for (const char* face : faces)
        for (int h : {-11, -13, -17, 24}) {
            FontScope f(t.dc, face, h);
            // The codes 32 to 255 make 224 entries, with code c at index c - 32.
            INT widths[224];
            ASSERT_TRUE(GetCharWidthA(t.dc, 32, 255, widths));
            INT widths32[224];
            ASSERT_TRUE(GetCharWidth32A(t.dc, 32, 255, widths32));
            TEXTMETRICA tm = Metrics(t.dc);
            for (int c = 32; c <= 255; ++c) {
                // No terminator is needed because the length is passed. Codes above 127 go in as
                // the same byte, whatever the sign of char.
                char s[1] = {static_cast<char>(c)};
                SIZE size{};
                ASSERT_TRUE(GetTextExtentPoint32A(t.dc, s, 1, &size));
                EXPECT_EQ(size.cx, widths[c - 32]) << face << " " << h << " code " << c;
                EXPECT_EQ(size.cy, tm.tmHeight);
                EXPECT_EQ(widths32[c - 32], widths[c - 32]);
            }
            // Checked for the printable ASCII range only: in a fixed-pitch face each of these
            // widths is the average width.
            if (std::string(face) == "Courier New") {
                for (int c = 32; c <= 126; ++c)
                    EXPECT_EQ(widths[c - 32], tm.tmAveCharWidth) << c;
            }
        }
    // At one pixel per font unit the widths are the design advances.
    FontScope f(t.dc, "Arial", -2048);
    struct {
        char c;
        int advance;
    } designs[] = {{' ', 569}, {'A', 1366}, {'W', 1933}, {'i', 455}, {'m', 1706}};
    for (const auto& d : designs) {
        INT w = 0;
        // The cast keeps a char from being sign-extended when it is widened to the UINT parameter.
        GetCharWidthA(t.dc, static_cast<BYTE>(d.c), static_cast<BYTE>(d.c), &w);
        EXPECT_EQ(w, d.advance) << d.c;
    }
    // The range is reversed, so the call fails without needing a buffer.
    EXPECT_FALSE(GetCharWidthA(t.dc, 66, 65, nullptr));
}

TEST(TextMetrics, ExtentsAddCharacterExtraAndJustification) {
    TestDC t(8, 8);
    FontScope f(t.dc, "Arial", -20);
    INT w[3];
    GetCharWidthA(t.dc, 'A', 'C', w);
    INT space = 0;
    GetCharWidthA(t.dc, ' ', ' ', &space);
    SIZE size{};

    SetTextCharacterExtra(t.dc, 3);
    GetTextExtentPoint32A(t.dc, "ABC", 3, &size);
    // The extra is added after each character, the last one included: 3 * 3 = 9.
    EXPECT_EQ(size.cx, w[0] + w[1] + w[2] + 9);
    INT again = 0;
    GetCharWidthA(t.dc, 'A', 'A', &again);
    EXPECT_EQ(again, w[0]); // widths leave the extra out
    SetTextCharacterExtra(t.dc, 0);

    // Seven extra pixels over two breaks: 4 then 3.
    SetTextJustification(t.dc, 7, 2);
    GetTextExtentPoint32A(t.dc, "A B C", 5, &size);
    // The whole 7 must appear in the extent. Dividing evenly and dropping the remainder would give
    // only 6.
    EXPECT_EQ(size.cx, w[0] + w[1] + w[2] + 2 * space + 7);
    // Cleared so that the measurements below see plain widths again, as the character extra was
    // before.
    SetTextJustification(t.dc, 0, 0);

    INT dx[3];
    // Starts at a value the call cannot return as a count, so one left unwritten would show.
    int fit = -1;
    // The limit is exactly the width of "AB", which must still count as fitting. The running
    // widths and the size cover the whole string, beyond the limit as well.
    ASSERT_TRUE(GetTextExtentExPointA(t.dc, "ABC", 3, w[0] + w[1], &fit, dx, &size));
    EXPECT_EQ(fit, 2);
    EXPECT_EQ(dx[0], w[0]);
    EXPECT_EQ(dx[1], w[0] + w[1]);
    EXPECT_EQ(dx[2], size.cx);
}

TEST(TextMetrics, LogicalUnitsFollowTheMapping) {
    TestDC t(8, 8);
    // The mode comes first, since the extents set below are ignored in the modes with a fixed
    // scale.
    SetMapMode(t.dc, MM_ANISOTROPIC);
    SetWindowExtEx(t.dc, 200, 200, nullptr);
    SetViewportExtEx(t.dc, 100, 100, nullptr); // two logical units a pixel
    FontScope f(t.dc, "Arial", -32);           // 16 pixels
    TEXTMETRICA tm = Metrics(t.dc);
    // Metrics are rounded at the pixel size and then scaled: 17 pixels make 34 units. Working at
    // 32 directly would give 29 + 7 = 36.
    EXPECT_EQ(tm.tmHeight, 2 * 17);
    EXPECT_EQ(tm.tmAscent, 2 * 14);
    EXPECT_EQ(tm.tmAveCharWidth, 2 * 9);
    INT w = 0;
    GetCharWidthA(t.dc, 'W', 'W', &w);
    // 1933 * 16 / 2048 is 15.1, so 15 pixels and 30 logical units.
    EXPECT_EQ(w, 2 * 15); // 1933 units at 16 pixels per em
}

TEST(TextMetrics, PrinterFontsTakeThePrinterResolution) {
    // The profile is set before the DC is created; its 300 comes back below as the digitized
    // aspect.
    standin::SetPrinterProfile({300, DMPAPER_LETTER, false, -1});
    HDC printer = CreateDCA(nullptr, "File Printer", nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    {
        TestDC screen(8, 8);
        // Twelve points at 300 dots an inch are 12 * 300 / 72 = 50 pixels, negative to ask for an
        // em. The inner block ends the font scopes before the printer DC is deleted.
        int h300 = -(12 * GetDeviceCaps(printer, LOGPIXELSY) / 72);
        FontScope p(printer, "Arial", h300);
        FontScope s(screen.dc, "Arial", -16);
        TEXTMETRICA tp = Metrics(printer), ts = Metrics(screen.dc);
        EXPECT_EQ(tp.tmHeight - tp.tmInternalLeading, 50);
        EXPECT_EQ(tp.tmHeight, 56); // 45 + 11 at 50 pixels per em
        EXPECT_EQ(tp.tmDigitizedAspectY, 300);
        // The ems are 50 and 16 pixels, a ratio of 3.125, so the average width must come out at
        // more than three times the screen's.
        EXPECT_GT(tp.tmAveCharWidth, 3 * ts.tmAveCharWidth);
    }
    {
        // A font of height 0 is twelve points at the device's resolution.
        FontScope zero(printer, "Arial", 0);
        EXPECT_EQ(Metrics(printer).tmHeight, 56);
    }
    DeleteDC(printer);
}
