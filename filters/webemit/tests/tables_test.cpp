// Tables as the host lays them out: rows captured between ROWSTART and ROWEND, held back for
// their spans, written with the table settings; and the same capture as applet data.
#include "webemit_fixture.h"

#include <string>
#include <vector>

namespace {

using webemit_test::B;
using webemit_test::WebEmitRun;

// Drives the filter's table handling with the macro sequence a host would send and compares the
// HTML or applet parameters written to the output file. Settings come first, then TABLESTART, the
// rows and TABLEEND. Row sends one captured row, and Settings sends the numeric table settings
// with a caption. Because the filter holds rows back until it knows their spans or sees a body
// row, several tests look at the output between rows as well as at the end. The output file is
// never emptied within a test, so Output returns everything since the start.
class Tables : public WebEmitRun {
  protected:
    // One row: its kind digit, then per cell the macros before the cell text and the text.
    struct Cell {
        std::vector<std::pair<std::string, std::string>> macros;
        std::string text;
    };
    void Row(char kind, const std::vector<Cell>& cells) {
        Macro("ROWSTART", std::string(1, kind));
        for (size_t i = 0; i < cells.size(); ++i) {
            // Separators stand only between cells: three cells send two of them.
            if (i) Macro("CELLSEPARATOR");
            // A cell's macros go out after its separator and before its text, so they count for
            // this cell and not for the one before.
            for (const auto& [keyword, text] : cells[i].macros)
                Macro(keyword, text);
            Text(cells[i].text);
        }
        Macro("ROWEND");
        Text("\r\n"); // the host's line end between rows is dropped
    }
    // The settings that a settings dialog writes by default, with `changes` applied.
    void Settings(std::vector<std::pair<int, int>> changes, const std::string& caption = "") {
        // The tests refer to these entries by index, 0 to 21, and the text sent starts with their
        // count, 22.
        int v[22] = {4, 100, -1, 1, 1, 1, 1, 1, 1, 1, 7, 4, 1, 0, 4, 0, 0, 0, 2, 1, 2, 0};
        for (auto [i, value] : changes)
            v[i] = value;
        std::string text = "22,";
        for (int x : v)
            text += std::to_string(x) + ",";
        // The caption is the last item and stands in quotes. Quotes inside it must already be
        // doubled by the caller, as in Prices ""now"".
        text += "\"" + caption + "\"";
        Macro("TABLESETTINGS", text);
    }
};

TEST_F(Tables, RowSpansHoldRowsBackUntilKnown) {
    // With entries 5 to 8 all 0 the table gets BORDER=0 and FRAME=void, although the width in
    // entry 11 is still 4. The -1 in entries 12 and 14 drops CELLSPACING and CELLPADDING.
    Settings({{0, 0}, {1, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {3, 0}, {4, 0}, {9, 0}, {12, -1}, {14, -1}});
    Macro("TABLESTART", "2,0");
    Row('0', {{{}, "a"}, {{}, "b"}});
    EXPECT_EQ(Output().find("<TR>"), std::string::npos); // waits for the next row
    // CELLLINKUP merges this cell into the one above: "b" gets ROWSPAN=2, the second row is
    // written with one cell, and the text "ignored" disappears.
    Row('0', {{{}, "c"}, {{{"CELLLINKUP", ""}}, "ignored"}});
    Row('0', {{{}, "e"}, {{}, "f"}});
    Macro("TABLEEND");
    Text("after");
    EXPECT_EQ(
        Output(),
        "<TABLE BORDER=0 FRAME=void RULES=none>\r\n<CAPTION ALIGN=CENTER VALIGN=TOP>&nbsp;</CAPTION>\r\n"
        "<TBODY><TR><TD>a</TD><TD ROWSPAN=2>b</TD></TR>\r\n"
        "<TR><TD>c</TD></TR>\r\n"
        "<TR><TD>e</TD><TD>f</TD></TR>\r\n"
        "</TABLE>\r\nafter");
}

TEST_F(Tables, SettingsShapeTheTableStart) {
    struct Case {
        std::vector<std::pair<int, int>> changes;
        std::string caption;
        std::string start;
    };
    // Entry 0 decides the placing: its default 4 forces 100% width even though entry 1 says 50,
    // while 3 gives ALIGN=Right with the 50% kept. Entries 12 and 13 are a value and its unit, so
    // 1 with unit 2 becomes "1cm", and entries 14 and 15 turn 4 with unit 8 into "4*". An empty
    // caption is still written, as &nbsp;.
    const std::vector<Case> cases = {
        {{{1, 50}},
         "",
         "<TABLE WIDTH=\"100%\" BORDER=\"4px\" FRAME=border RULES=all CELLSPACING=\"1px\" "
         "CELLPADDING=\"4px\">\r\n"
         "<CAPTION ALIGN=CENTER VALIGN=TOP>&nbsp;</CAPTION>\r\n"},
        {{{0, 3}, {1, 50}, {10, 7}, {5, 0}, {6, 0}, {3, 0}, {12, -1}, {18, 0}, {19, 0}},
         "Prices \"\"now\"\" <net>",
         "<TABLE ALIGN=Right WIDTH=\"50%\" BORDER=\"4px\" FRAME=hsides RULES=cols CELLPADDING=\"4px\">\r\n"
         "<CAPTION>Prices &quot;now&quot; &lt;net&gt;</CAPTION>\r\n"},
        {{{0, 1}, {1, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {4, 0}, {9, 0}, {13, 2}, {15, 8}},
         "",
         "<TABLE ALIGN=Left BORDER=0 FRAME=void RULES=rows CELLSPACING=\"1cm\" CELLPADDING=\"4*\">\r\n"
         "<CAPTION ALIGN=CENTER VALIGN=TOP>&nbsp;</CAPTION>\r\n"},
    };
    std::string expected;
    for (const Case& c : cases) {
        Settings(c.changes, c.caption);
        Macro("TABLESTART", "1,0");
        Macro("TABLEEND");
        // Each table is appended to the same file, so the expected text grows with the cases. A
        // table without rows gets no TBODY.
        expected += c.start + "</TABLE>\r\n";
        EXPECT_EQ(Output(), expected);
    }
}

TEST_F(Tables, HeaderRowsWaitForTheBodyAndGroupsChange) {
    Settings({{21, 0}});
    Macro("TABLESTART", "3,0");
    // After the leading count 7 come alignment, width, its unit, vertical alignment, character
    // offset, its unit and wrapping. Here 2 gives CENTER and 3 gives BOTTOM. CELLLINKLEFT joins
    // the second cell to "Name", which becomes COLSPAN=2.
    Row('1', {{{{"COL_SETTINGS", "7,2,0,8,3,0,0,1"}}, "Name"}, {{{"CELLLINKLEFT", ""}}, ""}, {{}, "Price"}});
    // A row of kind 5 prints no cells; each of its three cells becomes a COL element. The settings
    // 5, 30 with unit 7, 2, and 2 with unit 2 turn into ALIGN=CHAR, WIDTH="30%", VALIGN=MIDDLE and
    // CHAROFF="2cm".
    Row('5', {{{{"COL_SETTINGS", "7,5,30,7,2,2,2,1,\"\"\"\""}}, ""}, {{}, ""}, {{}, ""}});
    // Neither the header row nor the column row releases anything; the first body row does.
    EXPECT_EQ(Output().find("THEAD"), std::string::npos);
    // The final 0 in the third cell's settings turns wrapping off, which shows as NOWRAP.
    Row('0', {{{{"CT", "27"}}, "Tea"}, {{}, ""}, {{{"COL_SETTINGS", "7,0,0,8,0,0,0,0"}}, "3"}});
    Row('4', {{{}, "Total"}, {{}, ""}, {{}, "3"}});
    Macro("TABLEEND");
    std::string out = Output();
    size_t rows = out.find("<THEAD>");
    ASSERT_NE(rows, std::string::npos);
    EXPECT_EQ(out.substr(rows),
              "<THEAD><TR><TH COLSPAN=2 ALIGN=CENTER VALIGN=BOTTOM>Name</TH><TH>Price</TH></TR>\r\n"
              "</THEAD><COL ALIGN=CHAR CHAR=\"\"\" CHAROFF=\"2cm\" WIDTH=\"30%\" VALIGN=MIDDLE><COL><COL>\r\n"
              "<TBODY><TR><TD BGCOLOR=FF1F1F>Tea</TD><TD></TD><TD NOWRAP>3</TD></TR>\r\n"
              "</TBODY><TFOOT><TR><TH>Total</TH><TH></TH><TH>3</TH></TR>\r\n"
              "</TABLE>\r\n");
}

TEST_F(Tables, HeaderOnlyTablesAreWrittenAtTheEnd) {
    Settings({});
    Macro("TABLESTART", "1,0");
    // Kinds 1 and 2 are both header rows and share one THEAD. With no body row to release them,
    // TABLEEND has to write them out.
    Row('1', {{{}, "Only"}});
    Row('2', {{{}, "Heads"}});
    EXPECT_EQ(Output().find("<TR>"), std::string::npos);
    Macro("TABLEEND");
    EXPECT_NE(Output().find("<THEAD><TR><TH>Only</TH></TR>\r\n<TR><TH>Heads</TH></TR>\r\n</TABLE>"),
              std::string::npos);
}

TEST_F(Tables, UnusualRowsAndWideRowsAreKeptWithinTheTable) {
    Settings({});
    Macro("TABLESTART", "2,0");
    Row('7', {{{}, "seven"}, {{}, "x"}}); // kinds 6 and 7 are body rows
    // A row keeps at most 128 cells, so the last one written is 127 and the texts 128 to 139 are
    // dropped.
    std::vector<Cell> wide(140);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i].text = std::to_string(i);
    // The colour text is cut to 127 characters.
    wide[0].macros = {{"CT", std::string(300, 'C')}};
    Row('0', wide);
    // The length 40000 still fits the 16-bit size that Text passes on. The cell is cut to 32767
    // bytes, the cell after it survives, and the cut is reported once by Finish.
    Row('0', {{{}, std::string(40000, 'x')}, {{}, "y"}}); // more than the capture holds
    Macro("TABLEEND");
    std::string out = Output();
    EXPECT_NE(out.find("<TBODY><TR><TD>seven</TD><TD>x</TD>"), std::string::npos);
    EXPECT_NE(out.find("<TD>127</TD></TR>"), std::string::npos);
    EXPECT_EQ(out.find(">128<"), std::string::npos);
    EXPECT_NE(out.find("BGCOLOR=" + std::string(127, 'C') + ">0<"), std::string::npos);
    EXPECT_NE(out.find("<TD>" + std::string(32767, 'x') + "</TD><TD>y</TD>"), std::string::npos);
    EXPECT_EQ(Finish(), "1 table cell was longer than 32767 bytes and cut\n");
}

TEST_F(Tables, AppletTablesCarryTheirDataAsParameters) {
    // The count 16 covers the numbers only; the quoted type and title follow them.
    Macro("HC_SETTINGS", "16,1,400,300,0,1,1,0,0,0,1,1,0,0,5,1,0,\"Pie\",\"Sales \"\"96\"\"\"");
    Macro("TABLESTART", "2,9");
    Row('1', {{{}, "Fruit"}, {{}, "Count"}});
    // Cells are joined by || and the row ends with an encoded <BR>. The bold macro and control
    // byte 20 leave no trace in the data, but the cell colour is passed on as an encoded BGCOLOR.
    Row('0', {{{{"BLD", "+"}}, "a<b"}, {{{"CT", "20"}}, "\"q\"" + B(20)}});
    Macro("TABLEEND");
    EXPECT_EQ(Output(),
              "<P ALIGN=Center>\r\n"
              "<APPLET CODE=\"AnalyzerApplet.class\" WIDTH=400 HEIGHT=300 NAME=\"Chart\">\r\n"
              "<PARAM NAME=ChartOnly VALUE=true>\r\n"
              "<PARAM NAME=Grid VALUE=true>\r\n<PARAM NAME=Legend VALUE=true>\r\n"
              "<PARAM NAME=PrintValues VALUE=false>\r\n<PARAM NAME=Shadow VALUE=false>\r\n"
              "<PARAM NAME=Range VALUE=\"\">\r\n"
              "<PARAM NAME=Stacked VALUE=false>\r\n<PARAM NAME=ShowPercent VALUE=true>\r\n"
              "<PARAM NAME=ShowValue VALUE=true>\r\n<PARAM NAME=Separate VALUE=false>\r\n"
              "<PARAM NAME=SeparateBiggest VALUE=false>\r\n<PARAM NAME=SeparationFactor VALUE=5>\r\n"
              "<PARAM NAME=Marks VALUE=true>\r\n<PARAM NAME=Type VALUE=\"Pie\">\r\n"
              "<PARAM NAME=Title VALUE=\"Sales &quot;96&quot;\">\r\n"
              "<PARAM NAME=CategoryTitle VALUE=\"\">\r\n<PARAM NAME=ValueTitle VALUE=\"\">\r\n"
              "<PARAM NAME=FIELDDELIM VALUE=\"\">\r\n<PARAM NAME=RECORDDELIM VALUE=\"<BR>\">\r\n"
              "<PARAM NAME=MEMOLINEDELIM VALUE=\"<P>\">\r\n\r\n"
              "<PARAM NAME=NumberOfColumns VALUE=2>\r\n"
              "<PARAM NAME=RowHeader VALUE=true>\r\n\r\n"
              "<PARAM NAME=COL_0 VALUE=\"Fruit\">\r\n<PARAM NAME=COL_1 VALUE=\"Count\">\r\n"
              "<PARAM NAME=DATA VALUE=\"a&lt;b||&lt;BGCOLOR=FFFFFF&gt;&quot;q&quot;&lt;BR&gt;\">\r\n"
              "</APPLET>\r\n</P>\r\n");
}

TEST_F(Tables, ViewerAppletsInTheirOwnFrameFromALocalCodeBase) {
    // The fourth number, 1, gives the applet its own frame: WIDTH and HEIGHT on the tag become 0,
    // and 320 by 200 moves into parameters.
    Macro("HV_SETTINGS", "9,2,320,200,1,0,1,1,0,1,\"C:\\applets\\view\"");
    Macro("TABLESTART", "1,8");
    // Without a header row there are no COL_ parameters, while RowHeader still follows the
    // settings.
    Row('0', {{{}, "x"}});
    Macro("TABLEEND");
    EXPECT_EQ(Output(),
              "<P ALIGN=Right>\r\n"
              "<APPLET CODE=\"ViewApplet.class\" CODEBASE=\"file:///C|/applets/view\" WIDTH=0 HEIGHT=0 "
              "NAME=\"ViewApplet\">\r\n"
              "<PARAM NAME=Width VALUE=320>\r\n<PARAM NAME=Height VALUE=200>\r\n"
              "<PARAM NAME=Frame VALUE=true>\r\n"
              "<PARAM NAME=HorGrid VALUE=false>\r\n<PARAM NAME=VertGrid VALUE=true>\r\n"
              "<PARAM NAME=3DGrid VALUE=true>\r\n<PARAM NAME=Sort VALUE=false>\r\n"
              "<PARAM NAME=FIELDDELIM VALUE=\"\">\r\n<PARAM NAME=RECORDDELIM VALUE=\"<BR>\">\r\n"
              "<PARAM NAME=MEMOLINEDELIM VALUE=\"<P>\">\r\n\r\n"
              "<PARAM NAME=NumberOfColumns VALUE=1>\r\n"
              "<PARAM NAME=RowHeader VALUE=true>\r\n\r\n<PARAM NAME=DATA VALUE=\"x&lt;BR&gt;\">\r\n"
              "</APPLET>\r\n</P>\r\n");
}

} // namespace
