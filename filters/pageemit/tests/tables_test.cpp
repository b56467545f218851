// Tables as table paragraphs: the first paragraph from the template or the user's paragraph
// file, rows with their cells, links, colours and the columns' paragraph tags.
#include "pageemit_fixture.h"

#include <fstream>
#include <string>

namespace {

using pageemit_test::B;
using pageemit_test::PageEmitRun;

// The bytes of a file as the text holds them, with its codes' brackets readable.
std::string Codes(std::string text) {
    for (char& ch : text)
        ch = ch == 17 ? '<' : ch == 19 ? '>' : ch;
    return text;
}

TEST_F(PageEmitRun, ATableOfHeaderAndBodyRows) {
    Macro("TAG", "Intro");
    Text("Text");
    Macro("TABLESTART", "2,0,");
    Macro("ROWSTART", "1");
    Macro("TAG", "Head1");
    Text("Name");
    Macro("CELLSEPARATOR");
    Macro("TAG", "Head2");
    Text("Size, weight");
    Macro("ROWEND");
    for (const char* name : {"Ant", "Bee"}) {
        Macro("ROWSTART", "0");
        Macro("TAG", "Cell");
        Data(name);
        Macro("CELLSEPARATOR");
        Macro("CT", "27");
        Data("small, <light>");
        Macro("ROWEND");
    }
    Macro("ROWSTART", "0");
    Text("Wasp");
    Macro("CELLSEPARATOR");
    Macro("CELLLINKLEFT");
    Macro("CT", "C5,0,0,1,2,3,0"); // a linked cell keeps no colour
    Macro("ROWEND");
    Macro("TABLEEND");
    Macro("CT", "C5,0,0,1,2,3,0");
    EXPECT_EQ(Output(), "@Intro = Text"
                        "\r\n\r\n@Z_TBL_BEG = COLUMNS(2), DIMENSION(IN), BOX(Z_DOUBLE), HGRID(Z_SINGLE), "
                        "VGRID(Z_SINGLE), KEEP(OFF)"
                        "\r\n\r\n@Z_TBL_HEAD = Head1, Head2\r\n\r\nName, Size,, weight"
                        "\r\n\r\n@Z_TBL_BODY = Cell, \r\n\r\nAnt, small,, <<light>><$!C2,0,0,255,31,31,0>"
                        "\r\n\r\nBee, small,, <<light>><$!C2,0,0,255,31,31,0>"
                        "\r\n\r\nWasp, +"
                        "\r\n\r\n@Z_TBL_END = <$!C5,0,0,1,2,3,0>");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PageEmitRun, LinkedUpCellsAndTheCommaAcrossDataAndText) {
    Macro("TABLESTART", "2,0");
    Macro("ROWSTART", "0");
    Data("a,");
    Text(" b");
    Macro("CELLSEPARATOR");
    Macro("CELLLINKUP");
    Macro("ROWEND");
    Macro("TABLEEND");
    // At the start of the file the table's first paragraph has no blank line.
    EXPECT_EQ(Output().substr(0, 25), "@Z_TBL_BEG = COLUMNS(2), ");
    EXPECT_NE(Output().find("\r\n\r\na,, b, ^\r\n\r\n@Z_TBL_END = "), std::string::npos) << Output();
}

TEST_F(PageEmitRun, TheFirstParagraphFromTheUsersFile) {
    std::string paragraphs = standin::DataRoot() + "/table.txt";
    std::ofstream(paragraphs, std::ios::binary)
        << "@Z_TBL_X = no\r\n\r\n@Z_TBL_BEG = COLUMNS(3), BOX(Z_SINGLE)" << B(18) << B(4) << "<x>\r\n"
        << "more\r\n\r\n@Next = other";
    Text("x");
    EXPECT_EQ(Codes(Macro("TABLESTART", "3,0," + paragraphs)),
              "\r\n\r\n@Z_TBL_BEG " + B(1) + "= COLUMNS(3), BOX(Z_SINGLE)<x>\r\nmore" + B(4));
    Macro("TABLEEND");
    // Without such a paragraph, the template with the column count.
    std::string other = standin::DataRoot() + "/other.txt";
    std::ofstream(other, std::ios::binary) << "@Z_TBL_BEGIN = no";
    EXPECT_EQ(Macro("TABLESTART", "4,0," + other).substr(0, 28), "\r\n\r\n@Z_TBL_BEG = COLUMNS(4),");
    Macro("TABLEEND");
    EXPECT_EQ(Macro("TABLESTART", "5,0," + other + ".none").substr(0, 28),
              "\r\n\r\n@Z_TBL_BEG = COLUMNS(5),");
}

TEST_F(PageEmitRun, ColourNotationOfCellColours) {
    Macro("TABLESTART", "1,0");
    const std::pair<const char*, const char*> cases[] = {
        {"27", "C2,0,0,255,31,31,0"},     {"00", "C2,0,0,255,255,255,0"},       {"48", "C2,0,0,0,0,255,0"},
        {"FF8000", "C2,0,0,255,128,0,0"}, {"C5,1,0,9,8,7,0", "C5,1,0,9,8,7,0"},
    };
    for (auto [given, notation] : cases) {
        Macro("ROWSTART", "0");
        Macro("CT", given);
        Text("c");
        Macro("ROWEND");
        EXPECT_NE(Codes(Output()).find(std::string("c<$!") + notation + ">"), std::string::npos) << given;
    }
}

} // namespace
