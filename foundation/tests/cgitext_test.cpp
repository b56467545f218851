#include "cgi.h"
#include "cgi_test_util.h"

#include "win32/gdi_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using cgi_test::Calls;
using cgi_test::CgiTest;
using cgi_test::MemoryContext;
using Strings = std::vector<std::string>;

class CgiText : public CgiTest {};

TEST_F(CgiText, OriginsAreMappedAndClamped) {
    CgiContext* display = CgiGetWindowContext(nullptr);
    Calls({});
    EXPECT_NE(CgiTextOut(display, 7000, 5, "Hi", 2), 0);
    CgiSetWindowExt(display, 2, 2, nullptr);
    EXPECT_NE(CgiTextOut(display, 10, 21, "A", 1), 0); // 10.5 rounds up to 11
    EXPECT_EQ(Calls({"TextOut"}), (Strings{"TextOut(6000, 5, \"Hi\", 2)", "TextOut(5, 11, \"A\", 1)"}));
    CgiReleaseWindowContext(nullptr, display);
}

TEST_F(CgiText, ExtendedOutputMapsTheClipRectangleAndKeepsTheAdvances) {
    MemoryContext m(60, 40);
    CgiContext* c = m.context;
    // World y grows upwards: device y = 40 - world y.
    CgiSetWindowExt(c, 1, -1, nullptr);
    CgiSetViewportOrg(c, 0, 40, nullptr);
    const INT advances[3] = {7, 9, 11};
    const WorldRect clip = {2, 30, 50, 10};

    // The same call straight to GDI, for the journal's text of the advances.
    ExtTextOutA(c->dc, 4, 8, ETO_CLIPPED, nullptr, "abc", 3, advances);
    const std::string direct = Calls({"ExtTextOut"}).at(0);
    const std::string spacing = direct.substr(direct.rfind(", 3, ") + 5);

    EXPECT_NE(CgiExtTextOut(c, 4, 32, ETO_CLIPPED, &clip, "abc", 3, advances), 0);
    EXPECT_NE(CgiExtTextOut(c, 4, 32, 0, nullptr, "abc", 3, nullptr), 0);
    EXPECT_EQ(Calls({"ExtTextOut"}), (Strings{"ExtTextOut(4, 8, 0x4, {2, 10, 50, 30}, \"abc\", 3, " + spacing,
                                              "ExtTextOut(4, 8, 0x0, NULL, \"abc\", 3, NULL)"}));
}

TEST_F(CgiText, CharacterWidthsInWorldUnits) {
    MemoryContext m(10, 10);
    CgiContext* c = m.context;
    HFONT font = CreateFontA(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(c->dc, font);
    INT device[3] = {};
    ASSERT_TRUE(GetCharWidthA(c->dc, 'A', 'C', device));

    struct Case {
        SIZE worldExt, deviceExt;
        double scale;
    } cases[] = {{{1, 1}, {1, 1}, 1.0}, {{254, 254}, {96, 96}, 254.0 / 96}, {{1, 1}, {3, 3}, 1.0 / 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.worldExt.cx);
        CgiSetWindowExt(c, k.worldExt.cx, k.worldExt.cy, nullptr);
        CgiSetViewportExt(c, k.deviceExt.cx, k.deviceExt.cy, nullptr);
        INT widths[3] = {}, wide[3] = {};
        EXPECT_NE(CgiGetCharWidths(c, 'A', 'C', widths), 0);
        EXPECT_NE(CgiGetCharWidthsW(c, 'A', 'C', wide), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(widths[i], static_cast<INT>(std::floor(k.scale * device[i] + 0.5)));
            EXPECT_EQ(wide[i], widths[i]);
        }
    }
    INT untouched[2] = {-1, -1};
    EXPECT_EQ(CgiGetCharWidths(c, 'C', 'A', untouched), 0);
    EXPECT_EQ(untouched[0], -1);
    SelectObject(c->dc, old);
    DeleteObject(font);
}
