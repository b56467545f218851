// Font mapping: the Windows faces standing in for the Liberation fonts, other Windows names,
// faces that are not installed (fontconfig's generic family of the pitch and family asked), the
// symbol character set, style selection with simulated italics, and the stock fonts.
#include "gdi_test_util.h"
#include "text_test_util.h"

#include <gtest/gtest.h>

using namespace gdi_test;

namespace {

// The flag reads backwards: Windows sets TMPF_FIXED_PITCH in tmPitchAndFamily when the pitch is
// variable, so a clear bit means a fixed-pitch font.
bool FixedPitch(HDC dc) {
    return (Metrics(dc).tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
}

} // namespace

// Each row is checked twice: by the name GetTextFace reports, which stays the Windows name, and by
// the file behind it, which the bytes of the "name" table identify.
TEST(FontMapping, WindowsFacesStandInForTheirLiberationFonts) {
    TestDC t(8, 8);
    struct Case {
        const char* asked;
        const char* face;    // GetTextFace
        const char* backing; // the family whose file is used
    } cases[] = {
        {"Arial", "Arial", "Liberation Sans"},
        {"ARIAL", "Arial", "Liberation Sans"},
        {"Times New Roman", "Times New Roman", "Liberation Serif"},
        {"Courier New", "Courier New", "Liberation Mono"},
        {"MS Sans Serif", "Arial", "Liberation Sans"},
        {"MS Shell Dlg", "Arial", "Liberation Sans"},
        {"Courier", "Courier New", "Liberation Mono"},
        {"Helvetica", "Arial", "Liberation Sans"}, // through fontconfig's aliases
        {"Times", "Times New Roman", "Liberation Serif"},
        {"Bitstream Vera Sans", "DejaVu Sans", "DejaVu Sans"},
        {"liberation serif", "Liberation Serif", "Liberation Serif"},
    };
    for (const Case& c : cases) {
        // The backing family's table is read in a scope of its own and copied out, so that the
        // asked face is then selected with no other test font on the DC.
        std::vector<uint8_t> expected;
        {
            FontScope backing(t.dc, c.backing, -20);
            expected = FontTable(t.dc, "name");
        }
        FontScope f(t.dc, c.asked, -20);
        EXPECT_EQ(Face(t.dc), c.face) << c.asked;
        EXPECT_EQ(FontTable(t.dc, "name"), expected) << c.asked;
        // Two empty tables would compare equal, so the comparison above proves something only when
        // this holds too.
        EXPECT_FALSE(expected.empty());
    }
}

// Pitch outranks family: FIXED_PITCH | FF_ROMAN gives the monospaced face, and the family reported
// is then FF_MODERN, that of the face found rather than the one asked.
TEST(FontMapping, MissingFacesMapByPitchAndFamily) {
    TestDC t(8, 8);
    struct Case {
        const char* face;
        BYTE pitchAndFamily;
        const char* mapped;
        bool fixed;
        BYTE family;
    } cases[] = {
        {"No Such Face", FIXED_PITCH | FF_DONTCARE, "DejaVu Sans Mono", true, FF_MODERN},
        {"No Such Face", DEFAULT_PITCH | FF_MODERN, "DejaVu Sans Mono", true, FF_MODERN},
        {"No Such Face", VARIABLE_PITCH | FF_ROMAN, "DejaVu Serif", false, FF_ROMAN},
        {"No Such Face", VARIABLE_PITCH | FF_SWISS, "DejaVu Sans", false, FF_SWISS},
        {"No Such Face", DEFAULT_PITCH | FF_DONTCARE, "DejaVu Sans", false, FF_SWISS},
        {"", FIXED_PITCH | FF_ROMAN, "DejaVu Sans Mono", true, FF_MODERN},
        {"Georgia", DEFAULT_PITCH | FF_DONTCARE, "DejaVu Serif", false, FF_ROMAN}, // fontconfig: a serif face
        {"Georgia", FIXED_PITCH | FF_DONTCARE, "DejaVu Sans Mono", true, FF_MODERN}, // the pitch asked wins
    };
    for (const Case& c : cases) {
        FontScope f(t.dc, c.face, -20, FW_NORMAL, c.pitchAndFamily);
        // Several rows share a face name, so the trace adds the byte asked: VARIABLE_PITCH |
        // FF_ROMAN shows as 18.
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.pitchAndFamily));
        EXPECT_EQ(Face(t.dc), c.mapped);
        EXPECT_EQ(FixedPitch(t.dc), c.fixed);
        // The high four bits hold the family. The low four hold the pitch and technology flags, of
        // which FixedPitch tests the pitch.
        EXPECT_EQ(Metrics(t.dc).tmPitchAndFamily & 0xF0, c.family);
    }
}

TEST(FontMapping, SymbolCharsetGetsTheSymbolFace) {
    TestDC t(8, 8);
    // FIXED stores the fraction before the whole part, so {0, 1} is 1.0 and this is the unit
    // matrix.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // Reads whatever font is selected at the moment of the call, so the same lambda serves the
    // Latin and the symbol scopes. The first call asks for the size and the second fills the
    // buffer.
    auto outline = [&](char c) {
        GLYPHMETRICS gm{};
        DWORD n = GetGlyphOutlineA(t.dc, static_cast<BYTE>(c), GGO_NATIVE, &gm, 0, nullptr, &identity);
        // GDI_ERROR is the largest DWORD and must not become a vector size. A failed call and a
        // glyph without contours both come back as an empty vector.
        std::vector<uint8_t> b(n == GDI_ERROR ? 0 : n);
        if (n && n != GDI_ERROR)
            GetGlyphOutlineA(t.dc, static_cast<BYTE>(c), GGO_NATIVE, &gm, n, b.data(), &identity);
        return b;
    };
    // Declared outside the scope so that the Latin shapes outlive their font and can be compared
    // with the symbol glyphs below.
    std::vector<uint8_t> latinA, latinP;
    {
        FontScope latin(t.dc, "DejaVu Sans", -40);
        latinA = outline('a');
        latinP = outline('p');
    }
    // The character set outranks the name: even "Arial" asked with SYMBOL_CHARSET must give the
    // Symbol face.
    for (const char* face : {"Symbol", "Arial"}) {
        FontScope f(t.dc, face, -40, FW_NORMAL, DEFAULT_PITCH, SYMBOL_CHARSET);
        EXPECT_EQ(Face(t.dc), "Symbol") << face;
        TEXTMETRICA tm = Metrics(t.dc);
        EXPECT_EQ(tm.tmCharSet, SYMBOL_CHARSET);
        EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_DECORATIVE);
        EXPECT_EQ(GetTextCharset(t.dc), SYMBOL_CHARSET);
        // Codes follow the symbol encoding: 'a' is alpha and 'p' is pi.
        EXPECT_NE(outline('a'), latinA);
        EXPECT_NE(outline('p'), latinP);
        // An empty outline would also differ from the Latin one, so the inequalities above need
        // this check that a glyph was drawn.
        EXPECT_FALSE(outline('a').empty());
    }
    // The symbol face asked by name keeps its character set.
    FontScope named(t.dc, "Symbol", -40);
    EXPECT_EQ(Metrics(t.dc).tmCharSet, SYMBOL_CHARSET);
}

TEST(FontMapping, StylesAreChosenAndMissingOnesSimulated) {
    TestDC t(8, 8);
    // Looks at the file's own flag in the font selected when it is called, which tells a real
    // italic file from a slanted upright one, a difference tmItalic does not show.
    auto italicFlag = [&]() { return BigU16(FontTable(t.dc, "OS/2"), 62) & 1; }; // fsSelection ITALIC
    {
        LOGFONTA lf = MakeLogFont("Arial", -20, FW_BOLD);
        lf.lfItalic = 1;
        FontScope f(t.dc, lf);
        EXPECT_EQ(italicFlag(), 1u); // the italic file itself
        // Byte 4 of OS/2 is the weight class; 700 is bold, so one file supplies both the weight
        // and the slant.
        EXPECT_EQ(BigU16(FontTable(t.dc, "OS/2"), 4), 700u);
    }
    // DejaVu's core package has no italics: the upright file is slanted.
    LOGFONTA lf = MakeLogFont("DejaVu Sans", -40);
    lf.lfItalic = 1;
    FontScope f(t.dc, lf);
    EXPECT_EQ(italicFlag(), 0u);
    // The metrics report the style asked for, although the file's flag above says upright.
    EXPECT_NE(Metrics(t.dc).tmItalic, 0);
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS slanted{}, upright{};
    // Has to be measured before the plain font is constructed below, because that one replaces the
    // slanted font on the same DC.
    GetGlyphOutlineA(t.dc, 'l', GGO_METRICS, &slanted, 0, nullptr, &identity);
    FontScope plain(t.dc, "DejaVu Sans", -40);
    GetGlyphOutlineA(t.dc, 'l', GGO_METRICS, &upright, 0, nullptr, &identity);
    // A slant moves the top of the stem sideways by a share of its height, which widens the box,
    // but moves no point up or down, so the heights stay equal.
    EXPECT_GT(slanted.gmBlackBoxX, upright.gmBlackBoxX + 4);
    EXPECT_EQ(slanted.gmBlackBoxY, upright.gmBlackBoxY);
}

TEST(FontMapping, StockFonts) {
    TestDC t(8, 8);
    EXPECT_EQ(Face(t.dc), "Arial"); // a new DC has the system font
    EXPECT_EQ(Metrics(t.dc).tmWeight, FW_BOLD);
    EXPECT_EQ(Metrics(t.dc).tmHeight, 16);
    struct Case {
        int stock;
        const char* face;
        bool fixed;
    } cases[] = {{SYSTEM_FONT, "Arial", false},           {DEVICE_DEFAULT_FONT, "Arial", false},
                 {ANSI_VAR_FONT, "Arial", false},         {DEFAULT_GUI_FONT, "Arial", false},
                 {ANSI_FIXED_FONT, "Courier New", true},  {OEM_FIXED_FONT, "Courier New", true},
                 {SYSTEM_FIXED_FONT, "Courier New", true}};
    for (const Case& c : cases) {
        // The previous font goes back after each row, so the truncation checks after the loop run
        // on the DC's initial font, Arial.
        HGDIOBJ old = SelectObject(t.dc, GetStockObject(c.stock));
        EXPECT_EQ(Face(t.dc), c.face) << c.stock;
        EXPECT_EQ(FixedPitch(t.dc), c.fixed) << c.stock;
        SelectObject(t.dc, old);
    }
    // Filled with non-zero characters so that the terminator found below can only have been
    // written by the call.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // With no buffer the result is the length needed with the terminator: five letters and a zero
    // make 6.
    EXPECT_EQ(GetTextFaceA(t.dc, 0, nullptr), 6);
    // Four bytes hold three letters and the terminator, and the count returned includes that
    // terminator.
    EXPECT_EQ(GetTextFaceA(t.dc, 4, buffer), 4);
    EXPECT_STREQ(buffer, "Ari");
}
