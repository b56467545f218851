// Field data never changes the structure of the tagged text: whatever a value holds, it reads
// back as the same text in the same paragraph, cell, tag or frame, and what could not be written
// is told by FltGetMessages. The output is judged by a reader of the format (tagreader.h).
#include "pageemit_fixture.h"
#include "tagreader.h"

#include <string>
#include <vector>

namespace {

using pageemit_test::B;
using pageemit_test::Cells;
using pageemit_test::DataControl;
using pageemit_test::PageEmitRun;
using pageemit_test::Paragraphs;
using pageemit_test::Shown;
using pageemit_test::ValueShown;

int Controls(const std::string& value) {
    int n = 0;
    for (unsigned char b : value)
        n += DataControl(b);
    return n;
}

// Every byte, and the sequences the format gives structure, between two letters.
std::vector<std::string> HostileValues() {
    std::vector<std::string> values;
    for (int b = 0; b < 256; ++b)
        values.push_back("a" + B(b) + "b");
    for (const char* v : {"\r\r",
                          "\r\n\r\n",
                          "\n\n",
                          "x\r\n\r\n@Title = y",
                          "@Title = ",
                          "<B>",
                          "<<>>",
                          "<@64>",
                          "<R>",
                          "a,",
                          "c+",
                          "d^",
                          ", ",
                          ",, ",
                          "a,,",
                          "+",
                          "^",
                          ",",
                          "<$!C5,0,0,1,2,3,0>",
                          "\r\n\r\n@Z_TBL_END = "})
        values.push_back(v);
    values.push_back(B(1) + "<x>" + B(17) + "B" + B(19) + B(4) + B(18) + "r" + B(16) + "c" + B(20));
    return values;
}

TEST_F(PageEmitRun, FieldDataStaysInItsParagraph) {
    int controls = 0;
    for (const std::string& value : HostileValues()) {
        Macro("TAG", "Body");
        Data(value);
        Macro("TAG", "Next");
        Text("z");
        controls += Controls(value);
    }
    std::vector<pageemit_test::Paragraph> paragraphs = Paragraphs(Output());
    std::vector<std::string> values = HostileValues();
    ASSERT_EQ(paragraphs.size(), 2 * values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(values[i]));
        EXPECT_EQ(paragraphs[2 * i].tag, "Body");
        EXPECT_EQ(Shown(paragraphs[2 * i].text), ValueShown(values[i]));
        EXPECT_EQ(paragraphs[2 * i + 1].tag, "Next");
        EXPECT_EQ(paragraphs[2 * i + 1].text, "z");
    }
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(std::string(flt_.FltGetMessages(context_)),
              std::to_string(controls) + " control characters of field data were dropped\n");
}

// Each row holds the values in two cells, the second linked, coloured or plain; every row has
// exactly its two cells, with the values, links and colour given.
TEST_F(PageEmitRun, FieldDataStaysInItsCell) {
    std::vector<std::string> values = HostileValues();
    Macro("TAG", "Intro");
    Text("x");
    Macro("TABLESTART", "2,0,");
    for (size_t i = 0; i < values.size(); ++i) {
        Macro("ROWSTART", "0");
        Macro("TAG", "Cell");
        Data(values[i]);
        Macro("CELLSEPARATOR");
        if (i % 3 == 1) Macro("CELLLINKLEFT");
        if (i % 3 == 2) Macro("CT", "27");
        Data(values[(i + 1) % values.size()]);
        Macro("ROWEND");
    }
    Macro("TABLEEND");
    Macro("TAG", "After");
    Text("y");
    std::vector<pageemit_test::Paragraph> paragraphs = Paragraphs(Output());
    // Intro, the table's start, its tags, the rows, its end and the paragraph after it.
    ASSERT_EQ(paragraphs.size(), values.size() + 5);
    EXPECT_EQ(paragraphs[2].tag, "Z_TBL_BODY");
    EXPECT_EQ(paragraphs[2].text, "Cell, ");
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(values[i]));
        const pageemit_test::Paragraph& row = paragraphs[3 + i];
        EXPECT_EQ(row.tag, "");
        std::vector<pageemit_test::Cell> cells = Cells(row.text);
        ASSERT_EQ(cells.size(), 2u) << row.text;
        EXPECT_EQ(cells[0].text, ValueShown(values[i])) << row.text;
        EXPECT_EQ(cells[0].link, 0) << row.text;
        EXPECT_EQ(cells[0].colour, "") << row.text;
        EXPECT_EQ(cells[1].text, ValueShown(values[(i + 1) % values.size()])) << row.text;
        EXPECT_EQ(cells[1].link, i % 3 == 1 ? '+' : 0) << row.text;
        EXPECT_EQ(cells[1].colour, i % 3 == 2 ? "C2,0,0,255,31,31,0" : "") << row.text;
    }
    EXPECT_EQ(paragraphs[values.size() + 3].tag, "Z_TBL_END");
    EXPECT_EQ(paragraphs[values.size() + 4].tag, "After");
    EXPECT_TRUE(boxes_.empty());
}

// A comma, "+" or "^" that ends a cell's data is written as its code; the format's doubling of a
// comma before a blank still holds, across data and the layout's text.
TEST_F(PageEmitRun, CellDataEndsAreWrittenAsCodes) {
    Macro("TABLESTART", "3,0");
    Macro("ROWSTART", "0");
    Data("a,");
    Macro("CELLSEPARATOR");
    Data("c+");
    Macro("CELLSEPARATOR");
    Data("d^");
    Text("!");
    Macro("ROWEND");
    Macro("TABLEEND");
    EXPECT_NE(Output().find("\r\n\r\na<@44>, c<@43>, d^!\r\n\r\n"), std::string::npos) << Output();
}

// Tag names lose what would end them where they are written; the paragraph and the table's
// list of tags keep their shape, and the run tells how many characters went.
TEST_F(PageEmitRun, TagNamesCannotSplitParagraphsOrTagLists) {
    struct Case {
        std::string given, written;
    };
    const Case cases[] = {
        {"Head = x", "Head  x"},
        {"A,B", "AB"},
        {"<B>Bold", "BBold"},
        {"Two\r\n\r\n@Lines", "Two@Lines"},
        {"Ctl" + B(1) + B(16) + B(18) + B(20) + B(17) + B(19) + B(0x7F) + "x", "Ctlx"},
    };
    int dropped = 0;
    for (const Case& c : cases) {
        Macro("TAG NOSUFFIX", c.given);
        Text("t");
        dropped += static_cast<int>(c.given.size() - c.written.size());
    }
    std::vector<pageemit_test::Paragraph> paragraphs = Paragraphs(Output());
    ASSERT_EQ(paragraphs.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(paragraphs[i].tag, cases[i].written);
        EXPECT_EQ(paragraphs[i].text, "t");
    }
    // In a table the names make the column list.
    Macro("TABLESTART", "2,0");
    Macro("ROWSTART", "0");
    Macro("TAG", "One, two");
    Text("a");
    Macro("CELLSEPARATOR");
    Macro("TAG SUFFIX", "=s");
    Macro("TAG", "Three");
    Text("b");
    Macro("ROWEND");
    Macro("TABLEEND");
    dropped += 2;
    EXPECT_NE(Output().find("@Z_TBL_BODY = One two, Threes\r\n\r\na, b\r\n\r\n"), std::string::npos)
        << Output();
    // A character tag and an anchor stand inside a code.
    EXPECT_EQ(Macro("CHARTAG", "E<m>"), B(17) + "$[Em" + B(19));
    EXPECT_EQ(Macro("ANCHOR", "RC>X"), B(17) + "$&RCX[-]" + B(19));
    dropped += 3;
    EXPECT_EQ(std::string(flt_.FltGetMessages(context_)),
              std::to_string(dropped) +
                  " characters that no tag, frame name or path can hold were dropped\n");
}

TEST_F(PageEmitRun, NothingDroppedNothingTold) {
    Macro("TAG", "Body");
    Data("plain \xE9 <text>, with\tall\r\nit can hold");
    EXPECT_STREQ(flt_.FltGetMessages(context_), "");
    EXPECT_STREQ(flt_.FltGetMessages(nullptr), "");
}

} // namespace
