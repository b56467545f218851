// Font enumeration and added fonts: the installed families with TRUETYPE_FONTTYPE, the styles
// of one face, stopping, character-set filters, and a font file the test writes, added and
// removed again (a text font and a symbol font).
#include "gdi_test_util.h"
#include "suite_test.h"
#include "text_test_util.h"
#include "ttf_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <strings.h>

using namespace gdi_test;

namespace {

// Holds copies of what one callback received, so the tests can look at it after the enumeration
// has returned.
struct Seen {
    std::string face, style, script;
    DWORD type = 0;
    LOGFONTA lf{};
    NEWTEXTMETRICA ntm{};
};

struct Collector {
    std::vector<Seen> seen;
    // A negative value means no limit; otherwise the callback ends the enumeration once this many
    // fonts are stored.
    int stopAfter = -1;
};

// The lp argument must be the address of a Collector. The casts read beyond LOGFONTA and
// TEXTMETRICA, so the enumeration has to hand over the larger structures that begin with them,
// through EnumFonts as well.
int CALLBACK Collect(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM lp) {
    auto* c = reinterpret_cast<Collector*>(lp);
    const auto* elf = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    Seen s;
    s.face = lf->lfFaceName;
    s.style = reinterpret_cast<const char*>(elf->elfStyle);
    s.script = reinterpret_cast<const char*>(elf->elfScript);
    s.type = type;
    s.lf = *lf;
    s.ntm = *reinterpret_cast<const NEWTEXTMETRICA*>(tm);
    c->seen.push_back(s);
    // Nonzero asks for the next font. With stopAfter 1 the first call stores one entry, finds 1 <
    // 1 false and returns 0.
    return c->stopAfter < 0 || static_cast<int>(c->seen.size()) < c->stopAfter;
}

// Keeps the order of the callbacks and any duplicates, which the sorting and listed-once checks
// depend on.
std::vector<std::string> Faces(const Collector& c) {
    std::vector<std::string> out;
    for (const Seen& s : c.seen)
        out.push_back(s.face);
    return out;
}

// Compares exactly, case included, unlike the face lookup of the enumeration itself.
bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

std::string FixturePath(const char* name) {
    return suite_test::DataRootFolder() + "/" + name;
}

} // namespace

TEST(FontEnumeration, ListsTheInstalledFamiliesOnce) {
    TestDC t(8, 8);
    Collector c;
    // A null family asks for one entry per family, and the result is what the callback returned
    // last, here 1.
    EXPECT_EQ(EnumFontFamiliesA(t.dc, nullptr, Collect, reinterpret_cast<LPARAM>(&c)), 1);
    std::vector<std::string> faces = Faces(c);
    for (const char* f :
         {"Arial", "Courier New", "Times New Roman", "Symbol", "Liberation Sans", "Liberation Serif",
          "Liberation Mono", "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"})
        EXPECT_EQ(std::count(faces.begin(), faces.end(), f), 1) << f;
    // The order ignores case, so a plain string comparison would be the wrong check for names that
    // differ in capitals.
    EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }));
    for (const Seen& s : c.seen) {
        SCOPED_TRACE(s.face);
        EXPECT_EQ(s.type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
        // The LOGFONT describes the same size as the metrics: its height is the positive cell
        // height, not a negative em height as the tests pass to FontScope.
        EXPECT_EQ(s.lf.lfHeight, s.ntm.tmHeight);
        EXPECT_EQ(s.lf.lfWidth, s.ntm.tmAveCharWidth);
        EXPECT_EQ(s.lf.lfWeight, FW_NORMAL);
        EXPECT_EQ(s.lf.lfItalic, 0);
        EXPECT_EQ(s.ntm.ntmFlags, static_cast<DWORD>(NTM_REGULAR));
        // The flag reads backwards: TMPF_FIXED_PITCH is set for a variable-pitch font, so a fixed
        // one must have it clear. The low two bits of lfPitchAndFamily hold the pitch.
        bool fixed = (s.lf.lfPitchAndFamily & 3) == FIXED_PITCH;
        EXPECT_EQ(fixed, (s.ntm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0);
        EXPECT_EQ(s.lf.lfCharSet, s.face == "Symbol" ? SYMBOL_CHARSET : ANSI_CHARSET);
    }
    auto arial = std::find_if(c.seen.begin(), c.seen.end(), [](const Seen& s) { return s.face == "Arial"; });
    ASSERT_NE(arial, c.seen.end());
    // These figures are in the font's design units and do not depend on the enumerated size: 2048
    // to the em, and a cell of 1854 + 434 = 2288.
    EXPECT_EQ(arial->ntm.ntmSizeEM, 2048u);
    EXPECT_EQ(arial->ntm.ntmCellHeight, 1854u + 434u);
    EXPECT_EQ(arial->ntm.ntmAvgWidth, 1187u);
    EXPECT_EQ(arial->lf.lfPitchAndFamily, VARIABLE_PITCH | FF_SWISS);

    // EnumFonts gives the same list.
    Collector plain;
    EnumFontsA(t.dc, nullptr, Collect, reinterpret_cast<LPARAM>(&plain));
    EXPECT_EQ(Faces(plain), faces);
}

TEST(FontEnumeration, AFaceListsEachOfItsStyles) {
    TestDC t(8, 8);
    // The styles are compared in order as well as by name. The lower-case "courier new" checks
    // that a face is found whatever its case, "Book" is a regular style under another name, and an
    // unknown face must give no callback at all.
    struct Case {
        const char* face;
        std::vector<std::string> styles;
    } cases[] = {{"Arial", {"Regular", "Bold", "Italic", "Bold Italic"}},
                 {"courier new", {"Regular", "Bold", "Italic", "Bold Italic"}},
                 {"DejaVu Sans", {"Book", "Bold"}},
                 {"No Such Face", {}}};
    for (const Case& cs : cases) {
        Collector c;
        // With a face named, the callback comes once per style instead of once per family.
        EnumFontFamiliesA(t.dc, cs.face, Collect, reinterpret_cast<LPARAM>(&c));
        std::vector<std::string> styles;
        for (const Seen& s : c.seen) {
            styles.push_back(s.style);
            // The expected figures follow from the style name: "Bold Italic" sets both flags,
            // while "Book" contains neither word and so counts as regular with normal weight.
            bool bold = s.style.find("Bold") != std::string::npos,
                 italic = s.style.find("Italic") != std::string::npos;
            EXPECT_EQ(s.lf.lfWeight, bold ? FW_BOLD : FW_NORMAL) << s.style;
            EXPECT_EQ(s.lf.lfItalic != 0, italic) << s.style;
            EXPECT_EQ(s.ntm.ntmFlags, static_cast<DWORD>((italic ? NTM_ITALIC : 0) | (bold ? NTM_BOLD : 0) |
                                                         (!bold && !italic ? NTM_REGULAR : 0)));
        }
        EXPECT_EQ(styles, cs.styles) << cs.face;
    }
}

TEST(FontEnumeration, StopsAndFiltersByCharacterSet) {
    TestDC t(8, 8);
    Collector first;
    first.stopAfter = 1;
    // The 0 is the callback's own last return value passed on, not a sign that nothing was found.
    EXPECT_EQ(EnumFontFamiliesA(t.dc, nullptr, Collect, reinterpret_cast<LPARAM>(&first)), 0);
    EXPECT_EQ(first.seen.size(), 1u);

    LOGFONTA lf{};
    lf.lfCharSet = SYMBOL_CHARSET;
    Collector symbols;
    EnumFontFamiliesExA(t.dc, &lf, Collect, reinterpret_cast<LPARAM>(&symbols), 0);
    // The list must be exactly this one face, so a test that adds a symbol font has to remove it
    // again before it ends. The ASSERT also guards the indexing below.
    ASSERT_EQ(Faces(symbols), std::vector<std::string>{"Symbol"});
    EXPECT_EQ(symbols.seen[0].script, "Symbol");

    lf.lfCharSet = ANSI_CHARSET;
    Collector ansi;
    EnumFontFamiliesExA(t.dc, &lf, Collect, reinterpret_cast<LPARAM>(&ansi), 0);
    EXPECT_FALSE(Has(Faces(ansi), "Symbol"));
    EXPECT_TRUE(Has(Faces(ansi), "Arial"));

    lf.lfCharSet = DEFAULT_CHARSET;
    // The same lf is reused, now with a face name and a character set that filters nothing out.
    std::strcpy(lf.lfFaceName, "Times New Roman");
    Collector times;
    EnumFontFamiliesExA(t.dc, &lf, Collect, reinterpret_cast<LPARAM>(&times), 0);
    // Four entries are the four styles; one entry for every script of every style would give more.
    ASSERT_EQ(times.seen.size(), 4u);
    EXPECT_EQ(times.seen[0].script, "Western");
    EXPECT_EQ(times.seen[1].lf.lfWeight, FW_BOLD);
}

TEST(FontEnumeration, AddedFontFileJoinsAndLeaves) {
    TestDC t(8, 8);
    std::string path = FixturePath("fixture.ttf");
    ASSERT_TRUE(WriteTinyFont(TinyFont{}, path));
    // Each successful add raises a count for the file, and the return value is the number of fonts
    // in it, so the second add gives 1 again and not 2.
    ASSERT_EQ(AddFontResourceA(path.c_str()), 1);
    ASSERT_EQ(AddFontResourceA(path.c_str()), 1); // counted twice
    {
        Collector c;
        EnumFontFamiliesA(t.dc, "Fixture Sans", Collect, reinterpret_cast<LPARAM>(&c));
        ASSERT_EQ(c.seen.size(), 1u);
        EXPECT_EQ(c.seen[0].ntm.ntmSizeEM, 1000u);
        EXPECT_EQ(c.seen[0].type, static_cast<DWORD>(TRUETYPE_FONTTYPE));

        // Figures chosen in the file: 1000 units, 800 + 200 cell, line gap 90, average 500,
        // 'A' 600 and space 250 wide. At 20 pixels per em everything is a fiftieth.
        FontScope f(t.dc, "Fixture Sans", -20);
        EXPECT_EQ(Face(t.dc), "Fixture Sans");
        TEXTMETRICA tm = Metrics(t.dc);
        // Divided by 50, the 800 and 200 give 16 and 4, whose sum equals the 20 of the em and
        // leaves no internal leading. The line gap of 90 gives 1.8, rounded to 2.
        EXPECT_EQ(tm.tmAscent, 16);
        EXPECT_EQ(tm.tmDescent, 4);
        EXPECT_EQ(tm.tmInternalLeading, 0);
        EXPECT_EQ(tm.tmExternalLeading, 2);
        EXPECT_EQ(tm.tmAveCharWidth, 10);
        EXPECT_EQ(tm.tmMaxCharWidth, 12);
        INT w[2] = {};
        GetCharWidthA(t.dc, 'A', 'A', &w[0]);
        GetCharWidthA(t.dc, ' ', ' ', &w[1]);
        EXPECT_EQ(w[0], 12);
        EXPECT_EQ(w[1], 5);
    }
    // The two adds need two removals: the count goes from 2 to 1 with the font still listed, then
    // to 0 with the font gone, and a third removal fails. The block above has already ended the
    // FontScope by then.
    EXPECT_TRUE(RemoveFontResourceA(path.c_str()));
    {
        Collector c;
        EnumFontFamiliesA(t.dc, "Fixture Sans", Collect, reinterpret_cast<LPARAM>(&c));
        EXPECT_EQ(c.seen.size(), 1u); // still added once
    }
    EXPECT_TRUE(RemoveFontResourceA(path.c_str()));
    EXPECT_FALSE(RemoveFontResourceA(path.c_str()));
    Collector c;
    EnumFontFamiliesA(t.dc, nullptr, Collect, reinterpret_cast<LPARAM>(&c));
    EXPECT_FALSE(Has(Faces(c), "Fixture Sans"));
    // Asks for the same face and size as before, so a match remembered from the time the font was
    // present would show up here.
    FontScope f(t.dc, "Fixture Sans", -20);
    EXPECT_EQ(Face(t.dc), "DejaVu Sans"); // a missing face again

    // Files that are no fonts add nothing.
    std::string junk = FixturePath("junk.ttf");
    FILE* out = std::fopen(junk.c_str(), "wb");
    std::fputs("not a font", out);
    std::fclose(out);
    EXPECT_EQ(AddFontResourceA(junk.c_str()), 0);
    // No file of this name is written by the test, so this is the case of a path that cannot be
    // opened.
    EXPECT_EQ(AddFontResourceA(FixturePath("missing.ttf").c_str()), 0);
}

TEST(FontEnumeration, AddedSymbolFontHasTheSymbolCharset) {
    TestDC t(8, 8);
    // Only the family and the symbol flag differ from the default font, so 'A' keeps its 600 units
    // and again measures 12.
    TinyFont font;
    font.family = "Fixture Symbol";
    font.symbol = true;
    std::string path = FixturePath("fixture-symbol.ttf");
    ASSERT_TRUE(WriteTinyFont(font, path));
    ASSERT_EQ(AddFontResourceA(path.c_str()), 1);
    LOGFONTA lf{};
    lf.lfCharSet = SYMBOL_CHARSET;
    Collector c;
    EnumFontFamiliesExA(t.dc, &lf, Collect, reinterpret_cast<LPARAM>(&c), 0);
    EXPECT_TRUE(Has(Faces(c), "Fixture Symbol"));
    {
        FontScope f(t.dc, "Fixture Symbol", -20, FW_NORMAL, DEFAULT_PITCH, SYMBOL_CHARSET);
        EXPECT_EQ(Face(t.dc), "Fixture Symbol");
        EXPECT_EQ(Metrics(t.dc).tmCharSet, SYMBOL_CHARSET);
        EXPECT_EQ(Metrics(t.dc).tmFirstChar, 0x1E);
        INT w = 0;
        // Symbol fonts keep their characters at 0xF000 plus the byte, so 'A', 0x41, is looked up
        // there.
        GetCharWidthA(t.dc, 'A', 'A', &w); // code 0xF041 of the font
        EXPECT_EQ(w, 12);
    }
    // Leaves the set of symbol fonts as it was for the test that expects only "Symbol".
    EXPECT_TRUE(RemoveFontResourceA(path.c_str()));
}

// A Type 1 font file added joins as a device font with the figures of its font dictionary, and
// draws.
TEST(FontEnumeration, AddedType1FontIsADeviceFont) {
    // The test needs this font installed at exactly this path; without it the first ASSERT ends
    // the test.
    const char* path = "/usr/share/fonts/type1/urw-base35/NimbusSans-Bold.t1";
    ASSERT_EQ(AddFontResourceA(path), 1);
    TestDC t(60, 30);
    Collector c;
    EnumFontFamiliesA(t.dc, "Nimbus Sans", Collect, reinterpret_cast<LPARAM>(&c));
    // Only the bold file was added, so the family has a single entry and it is a bold one.
    ASSERT_EQ(c.seen.size(), 1u);
    EXPECT_EQ(c.seen[0].type, static_cast<DWORD>(DEVICE_FONTTYPE));
    EXPECT_EQ(c.seen[0].lf.lfWeight, FW_BOLD);
    {
        FontScope f(t.dc, "Nimbus Sans", -20, FW_BOLD);
        EXPECT_EQ(Face(t.dc), "Nimbus Sans");
        TEXTMETRICA tm = Metrics(t.dc);
        // In the metrics a device font shows itself by TMPF_DEVICE being set while TMPF_TRUETYPE
        // is clear.
        EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_DEVICE);
        EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
        // The ascent is only bounded around the em of 20 pixels, not fixed to one value.
        EXPECT_GT(tm.tmAscent, 14);
        EXPECT_LT(tm.tmAscent, 22);
        INT w = 0;
        GetCharWidthA(t.dc, 'A', 'A', &w);
        // 722 * 20 / 1000 is 14.44, which rounds to 14.
        EXPECT_EQ(w, 14); // 722 of 1000 units at 20 pixels per em
        TextOutA(t.dc, 2, 2, "AB", 2);
        RECT ink = InkBox(t.dc, 60, 30);
        // The advance of 'A' is only 14, so ink wider than 20 means that the 'B' was drawn too.
        EXPECT_GT(ink.right - ink.left, 20);
    }
    EXPECT_TRUE(RemoveFontResourceA(path));
}
