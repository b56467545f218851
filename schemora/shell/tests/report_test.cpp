// Reports of a small book model: the export of every kind against golden files, line splitting,
// row storage and line counts, ranges, pagination on the screen and on printed pages through the
// spooler, and the page furniture.
#include "report_fixture.h"

#include "win32/gdi_journal.h"
#include "win32/gdi_standin.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace report_test {
namespace {

// Expected texts are read from the golden folder of the test sources, so an update run changes the
// files of the source tree itself.
std::string Golden(const std::string& name) {
    return std::string(SCHEMORA_TEST_SOURCE_DIR) + "/golden/" + name;
}

// Golden files are written afresh with SCHEMORA_UPDATE_GOLDEN=1.
void ExpectGolden(const std::string& name, const std::string& text) {
    // Only the presence of the variable counts: set to 0 or to nothing it still rewrites the
    // files, and the test then passes without comparing anything.
    if (std::getenv("SCHEMORA_UPDATE_GOLDEN")) {
        std::ofstream(Golden(name), std::ios::binary) << text;
        return;
    }
    // A golden file that cannot be opened reads as an empty text, so a missing one shows up here
    // as a difference.
    EXPECT_EQ(text, ReadFile(Golden(name))) << name;
}

TEST_F(ReportTest, EveryKindExportsAsItsGoldenFile) {
    struct Case {
        int kind;
        int byName;
        const char* file;
    } cases[] = {
        {kReportDefinitions, 1, "definitions.txt"},   {kReportDefinitions, 0, "definitions-by-title.txt"},
        {kReportAttributes, 1, "attributes.txt"},     {kReportElementAttributes, 1, "element-attributes.txt"},
        {kReportSupplemental, 1, "supplemental.txt"}, {kReportTerminals, 1, "terminals.txt"},
        {kReportAllObjects, 1, "all-objects.txt"},    {kReportModelSummary, 1, "model-summary.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ReportWindow* view = OpenReport(c.kind, c.byName);
        ASSERT_NE(view, nullptr);
        ExpectGolden(c.file, Exported(view));
        // Each pass opens another view on the same model, so the one just exported is closed
        // before the next is built.
        Command(CMD_CLOSE_WINDOW);
    }
}

TEST_F(ReportTest, AUserDelimiterContinuesLinesInTheirColumn) {
    // The delimiter is a global. It is set before the report is built, so that building and
    // exporting both see it, and put back to the tab before the checks, so that later tests in
    // this process are not affected.
    g_reportDelimiter = ';';
    ReportWindow* view = OpenReport(kReportSupplemental);
    std::string text = Exported(view);
    g_reportDelimiter = '\t';
    // Headings of the local entity table, and no tab anywhere.
    EXPECT_NE(text.find("Name;Title;Scope;Type;Value\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\t'), std::string::npos);
}

TEST_F(ReportTest, ExportCellsContinueLinesWithDelimitersOfTheirColumn) {
    std::string path = work + "/cell.txt";
    FILE* file = _fsopen(path.c_str(), "wb", _SH_DENYNO);
    ASSERT_NE(file, nullptr);
    // The error flag is global too; clearing it first makes the check at the end speak of these
    // two cells alone.
    g_exportError = 0;
    // Column 2 means two delimiters after each line end. CR LF and a lone CR both become LF plus
    // two tabs, while a lone LF is dropped, which joins "three" and "four". The second cell, in
    // column 0, continues its line without any tab.
    ExportWriteCell(file, FromText("one\r\ntwo\rthree\nfour"), 2);
    ExportWriteCell(file, FromText("|a\r\nb"), 0);
    std::fclose(file);
    EXPECT_EQ(ReadFile(path), "one\n\t\ttwo\n\t\tthreefour|a\nb");
    EXPECT_EQ(g_exportError, 0);
}

TEST_F(ReportTest, AnExportThatCannotWriteFailsAndTheCommandSaysSo) {
    ReportWindow* view = OpenReport(kReportDefinitions);
    EXPECT_EQ(view->ExportToFile((work + "/missing/folder/report.txt").c_str()), 0);
    // Through the view's Export command with the file dialog answered.
    AnswerFiles({work + "/missing/folder/report.txt"});
    view->SendMessage(WM_COMMAND, 40003);
    EXPECT_EQ(LastMessage(), "Error writing to file.");
}

// An export replaces the old report only when the new one is whole: on a full disk the old one
// stays as it was, with nothing left beside it.
TEST_F(ReportTest, AFullDiskKeepsTheOldReport) {
    ReportWindow* view = OpenReport(kReportDefinitions);
    // The body gives back a number for the step that failed, and 0 when all of them hold; the
    // message of the last check explains the numbers. The old report has to be written before the
    // disk is filled, as there would be no room for it afterwards. The exact listing at the end
    // catches a temporary file of whatever name.
    int rc = suite_test::RunOnSmallDisk(1 << 20, [&](const std::string& disk) {
        std::string path = disk + "/report.txt";
        std::ofstream(path, std::ios::binary) << "old report";
        if (!suite_test::FillDisk(disk, 0)) return 10;
        if (view->ExportToFile(path.c_str()) != 0) return 11;
        if (ReadFile(path) != "old report") return 12;
        return suite_test::Listing(disk) == std::vector<std::string>{"filler", "report.txt"} ? 0 : 13;
    });
    // This comes before the check for 0, so that a machine without such a disk skips the test and
    // does not fail it.
    if (rc == suite_test::kNoSmallDisk) GTEST_SKIP() << "no mount namespace for a small disk here";
    EXPECT_EQ(rc, 0) << "10: filling, 11: reported written, 12: the old report changed, 13: a temporary left";
}

// The export's file name has room for 255 characters (the program's own buffer): a longer path
// typed into the dialog writes nothing and the message names the limit.
TEST_F(ReportTest, AnExportPathPastItsRoomIsToldToBeTooLong) {
    ReportWindow* view = OpenReport(kReportDefinitions);
    // The two nested names make 301 characters with the slash between them, past the 255 even
    // before the work folder and the file name are counted. Each name alone stays within the 255
    // bytes that file systems usually allow for one. The folders are really created, so a missing
    // folder cannot be the reason for the refusal.
    std::string folder = work + "/" + std::string(150, 'a') + "/" + std::string(150, 'b');
    std::filesystem::create_directories(folder);
    AnswerFiles({folder + "/report.txt"});
    view->SendMessage(WM_COMMAND, 40003);
    EXPECT_EQ(LastMessage(), "The path is longer than 255 characters, the most a report export takes.");
    EXPECT_FALSE(std::filesystem::exists(folder + "/report.txt"));
}

TEST_F(ReportTest, TheFramesExportWritesTheActiveReport) {
    OpenReport(kReportTerminals);
    std::string path = work + "/frame.txt";
    AnswerFiles({path});
    Command(CMD_EXPORT);
    std::string text = ReadFile(path);
    // The file is read raw here, without the line end conversion of Exported, so the CR LF that
    // the export writes is visible. Searching backwards from position 0 can only match at the very
    // start.
    EXPECT_EQ(text.rfind("Terminals by Element Name\r\n", 0), 0u) << text;
}

// --- ranges and sorting ------------------------------------------------------------------------

TEST_F(ReportTest, RangesAreInclusiveOpenWhenEmptyAndTrimmed) {
    struct Case {
        int byName;
        const char* from;
        const char* to;
        std::vector<std::string> listed; // names of the summary's rows, in order
    } cases[] = {
        {1, "  CHAPTER ", " NOTE", {"CHAPTER", "CODE", "EM", "NOTE"}},
        {1, "PARA", "", {"PARA", "PRE", "TITLE"}},
        {1, "", "BR", {"BOOK", "BR"}},
        {0, "PARA", "PRE", {"PARA", "PRE"}},
        {1, "ZZ", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // The all argument is 0 here, where the other tests leave it at 1 and give no range. The
        // first case has blanks around both names and must still list CHAPTER and NOTE themselves;
        // an empty end leaves that side open, and a start past the last name lists nothing.
        ReportWindow* view = OpenReport(kReportModelSummary, c.byName, 0, c.from, c.to);
        std::string text = Exported(view);
        std::vector<std::string> listed;
        // The row of column headings ends with this text. Reading starts on the line after it, so
        // the lines above cannot be taken for rows, and it must be there even when the range is
        // empty.
        size_t at = text.find("\tDescription\n");
        ASSERT_NE(at, std::string::npos) << text;
        std::istringstream rows(text.substr(text.find('\n', at) + 1));
        // Element rows: name and title (equal in this model) side by side.
        for (std::string row; std::getline(rows, row);) {
            std::istringstream cells(row);
            std::string first, second;
            std::getline(cells, first, '\t');
            std::getline(cells, second, '\t');
            // An empty line leaves both strings empty and a line without a tab leaves the second
            // one empty, so neither is counted as an element row.
            if (!first.empty() && first == second) listed.push_back(first);
        }
        EXPECT_EQ(listed, c.listed) << text;
        Command(CMD_CLOSE_WINDOW);
    }
}

TEST_F(ReportTest, ParameterEntitiesAreListedAndSortedWithoutTheirMarker) {
    ReportWindow* view = OpenReport(kReportDefinitions);
    std::string text = Exported(view);
    // The fixture finds this entity in the model as %PHRASE. In the report both its name and its
    // title come without the percent sign.
    EXPECT_NE(text.find("\nPHRASE\tPHRASE\tNG\t"), std::string::npos) << text;
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    // "PHRASE" sorts between "PARA" and "PRE".
    EXPECT_LT(text.find("\nPARA\t"), text.find("\nPHRASE\t"));
    // Sorted with its marker the entity would come ahead of PARA, since the percent sign is below
    // the letters in ASCII.
    EXPECT_LT(text.find("\nPHRASE\t"), text.find("\nPRE\t"));
}

TEST_F(ReportTest, AttributesOfOneTitleInSeveralListsAreListedOnceWithAllTheirElements) {
    ReportWindow* view = OpenReport(kReportAttributes);
    std::string text = Exported(view);
    size_t first = text.find("\nROLE\t");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("\nROLE\t", first + 1), std::string::npos) << text;
    // Its cross reference: code, em and note, sorted, one per line.
    size_t code = text.find("\tCODE\t", first), em = text.find("\tEM\t", first),
           note = text.find("\tNOTE\t", first);
    // A failed find gives npos, the largest value of its type. The chain of comparisons therefore
    // already rules out a missing CODE or EM, and only NOTE, the last one, needs a check of its
    // own.
    EXPECT_TRUE(code < em && em < note && note != std::string::npos) << text;
}

TEST_F(ReportTest, AReportOfAModelWithoutObjectsStillShowsItsTables) {
    Command(CMD_NEW);
    // OpenReport builds on the fixture's model pointer, which still points to the imported book
    // until it is set to the new model here.
    model = g_frame->FrontTree()->GetModel();
    ReportWindow* view = OpenReport(kReportSupplemental);
    ASSERT_EQ(view->Report()->TableCount(), 4);
    std::string text = Exported(view);
    EXPECT_NE(text.find("Notations\n\nName\tTitle\tSystem Identifier\tPublic Identifier\tAttributes\n\n\n"),
              std::string::npos)
        << text;
    // A kind that no report has gives no document, so callers of BuildDocument must be ready for
    // null.
    view->kind = 9999;
    EXPECT_EQ(view->BuildDocument(false), nullptr);
}

// --- columns and tables ------------------------------------------------------------------------

class ColumnTest : public ReportTest {
  protected:
    // Columns measure text to find their width and their line breaks, so a drawing context and a
    // font must be in place before a test creates one. The view stays between BeginDraw and
    // EndDraw for the whole test, and TearDown ends the drawing before the base fixture goes.
    void SetUp() override {
        ReportTest::SetUp();
        view = OpenReport(kReportTerminals);
        view->BeginDraw(nullptr, false);
        view->SetFontFace("Times New Roman");
    }
    void TearDown() override {
        view->EndDraw(false);
        ReportTest::TearDown();
    }
    // A wrapping column as wide as `sample`.
    std::unique_ptr<ReportColumn> Column(const char* sample) {
        auto column = std::make_unique<ReportColumn>(view, false);
        column->SetHeading(FromText("H"), XString(), FromText(sample), FromText("m"));
        return column;
    }
    std::vector<std::string> Rows(const ReportColumn& column) {
        std::vector<std::string> rows;
        // LastRow is one past the last index: after 250 added rows it is 250 and the last row is
        // number 249.
        for (int r = 0; r < column.LastRow(); ++r)
            rows.push_back(Text(column.Row(r)));
        return rows;
    }
    ReportWindow* view = nullptr;
};

TEST_F(ColumnTest, TextsWrapAtBlanksInsideLongWordsAndAtLineEnds) {
    struct Case {
        const char* sample;
        const char* text;
        std::vector<std::string> rows;
        // What AddText returns: 1 when the text stayed in one row, 0 when it was split. A blank at
        // a break stays at the end of its row and counts in the width. A column as wide as "one
        // two three m" holds "one two three " with its blank, while one as wide as "one two three"
        // does not and breaks after "one two ".
        int returned;
    } cases[] = {
        {"mmmmmmmmmm", "short", {"short"}, 1},
        {"one two three m", "one two three four five six", {"one two three ", "four five six"}, 0},
        {"one two three", "one two three four five six", {"one two ", "three four ", "five six"}, 0},
        {"mmmm", "abcdefghijklmnop", {"abcdef", "ghijklm", "nop"}, 0},
        {"mmmmmmmmmm", "first\r\nsecond", {"first", "second"}, 0},
        {"mmmmmmmmmm", "\r\nafter", {"", "after"}, 0},
        {"mmmmmmmmmm", "a\r\n\r\nb", {"a", "", "b"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto column = Column(c.sample);
        EXPECT_EQ(column->AddText(FromText(c.text)), c.returned);
        std::vector<std::string> rows = Rows(*column);
        // Where a long word breaks depends on the glyph widths of the font, so this case is judged
        // by what must hold for every split and not by the rows listed for it.
        if (std::string(c.sample) == "mmmm") {
            // Broken between characters: every piece fits, nothing is lost.
            std::string joined;
            for (const std::string& r : rows) {
                EXPECT_LE(view->DrawContext()->GetTextExtent(r.c_str(), static_cast<int>(r.size())).cx,
                          column->width);
                joined += r;
            }
            EXPECT_EQ(joined, c.text);
            EXPECT_GT(rows.size(), 1u);
        } else {
            EXPECT_EQ(rows, c.rows);
        }
    }
}

TEST_F(ColumnTest, TheTabFlagTurnsTabRunsIntoOneBlankAndAlwaysSplits) {
    auto column = Column("mmmmmmmmmmmmmmmmmmmmmmmmmm");
    column->tabFlag = 1;
    // The run of two tabs and the single tab each become one blank, and the CR LF still starts a
    // new row, hence the 0.
    EXPECT_EQ(column->AddText(FromText("a\t\tb\tc\r\nd")), 0);
    EXPECT_EQ(Rows(*column), (std::vector<std::string>{"a b c", "d"}));
}

TEST_F(ColumnTest, ExportColumnsNeverWrapAndSeparatorsStayOneRow) {
    // Made with true, the column is one for export: the text stays in one row however narrow the
    // column is, with its CR LF inside. Such line ends are what ExportWriteCell turns into
    // continued lines when a cell is written.
    ReportColumn column(view, true);
    column.SetHeading(FromText("H"), XString(), FromText("m"), FromText("m"));
    EXPECT_EQ(column.AddText(FromText("a long text\r\nwith a line end")), 1);
    auto wrapping = Column("m");
    EXPECT_EQ(wrapping->AddText(FromText(kSeparatorMarker)), 1);
    EXPECT_EQ(Rows(column), (std::vector<std::string>{"a long text\r\nwith a line end"}));
    EXPECT_EQ(Rows(*wrapping), (std::vector<std::string>{kSeparatorMarker}));
}

TEST_F(ColumnTest, RowsLiveInChunksOfAHundredAndSeekingPadsWithEmptyRows) {
    auto column = Column("mmmmmmmmmm");
    // The 250 rows reach into a third chunk. Row 99 is the last of the first chunk and row 100 the
    // first of the second, where a wrong index would show.
    for (int i = 0; i < 250; ++i)
        column->AddText(FromText(std::to_string(i)));
    EXPECT_EQ(column->LastRow(), 250);
    EXPECT_EQ(Text(column->Row(99)), "99");
    EXPECT_EQ(Text(column->Row(100)), "100");
    EXPECT_EQ(Text(column->Row(249)), "249");
    // Seeking past the end adds the empty rows 250 to 252. It also sets the reading position:
    // after a seek to 10 NextRow gives row 10, and at 253, equal to LastRow, nothing is left and
    // it gives null.
    column->SeekRow(253);
    EXPECT_EQ(column->LastRow(), 253);
    EXPECT_EQ(Text(column->Row(251)), "");
    column->SeekRow(10);
    EXPECT_EQ(Text(*column->NextRow()), "10");
    column->SeekRow(253);
    EXPECT_TRUE(column->Exhausted());
    EXPECT_EQ(column->NextRow(), nullptr);
}

TEST_F(ColumnTest, LineCountsAndWidthsOfTables) {
    ReportTable table(view, FromText("T"), 3, FromText("m"), false);
    for (int c = 0; c < 3; ++c)
        table.Column(c).SetHeading(FromText("H"), XString(), FromText("mmmm"), FromText("m"));
    EXPECT_EQ(table.LineCount(), 5);
    table.Column(1).AddText(FromText("x"));
    table.Column(1).AddText(FromText("y"));
    // Only the middle column has texts, so the 2 comes from the longest column and not from the
    // first, which is empty.
    EXPECT_EQ(table.RowCount(), 2);
    table.PadRows(table.RowCount());
    EXPECT_EQ(table.LineCount(), 7); // rows + 5
    table.AddGroupHeading(FromText("g1"), 0, 1);
    EXPECT_EQ(table.LineCount(), 9); // + 2 with group headings
    table.AddGroupHeading(FromText("g2"), 2, 2);
    table.AddGroupHeading(FromText("g3"), 2, 2);
    table.AddGroupHeading(FromText("g4"), 2, 2); // a fourth is ignored
    EXPECT_EQ(table.GroupCount(), 3);
    // A column takes its text width plus the padding on both sides. The three columns are set up
    // alike, so the table is three times that wide.
    const int pitch = table.Column(0).width + 2 * table.Column(0).padding;
    EXPECT_EQ(table.Width(), 3 * pitch);
    ReportDocument document(view, FromText("D"), 2, false);
    EXPECT_EQ(document.totalLines, 6);
    auto* added = new ReportTable(view, FromText("T"), 1, FromText("m"), false);
    added->Column(0).SetHeading(FromText("H"), XString(), FromText("mmmm"), FromText("m"));
    document.AddTable(added);
    // The 6 lines the document has by itself, the 5 of a table without rows and 2 more for adding
    // it: 13.
    EXPECT_EQ(document.totalLines, 6 + 5 + 2);
    EXPECT_EQ(document.width, pitch + 20);
}

// --- pagination --------------------------------------------------------------------------------

// The texts of the text calls of a journal, in order.
std::vector<std::string> TextsOf(const std::vector<standin::GdiCall>& calls) {
    std::vector<std::string> texts;
    for (const standin::GdiCall& call : calls) {
        if (call.name != "TextOut" && call.name != "ExtTextOut") continue;
        // The text lies between the first and the last quote of the recorded arguments, so a text
        // with quotes in it stays whole. An empty text is kept as an empty string, and a call
        // without a pair of quotes is passed over.
        size_t open = call.args.find('"'), close = call.args.rfind('"');
        if (open != std::string::npos && close > open)
            texts.push_back(call.args.substr(open + 1, close - open - 1));
    }
    return texts;
}

// The texts drawn on a context while `draw` runs, in order.
template <class Draw> std::vector<std::string> TextsDrawn(HDC dc, Draw draw) {
    standin::JournalDC(dc, true);
    // The journal is taken once and thrown away, so that only the calls made by draw are in the
    // result.
    standin::TakeGdiJournal();
    draw();
    std::vector<std::string> texts = TextsOf(standin::TakeGdiJournal());
    standin::JournalDC(dc, false);
    return texts;
}

bool AnyHolds(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

TEST_F(ReportTest, APageRestartsItsTableAfterTheHeadings) {
    ReportWindow* view = OpenReport(kReportTerminals);
    ReportDocument* report = view->Report();
    ASSERT_EQ(report->TableCount(), 1);
    view->BeginDraw(nullptr, false);
    view->SetFontFace("Times New Roman");
    report->Measure();
    HDC dc = view->DrawContext()->GetSafeHdc();
    // The first page: the preamble (4 lines), the title line, the group line, the headings and a row.
    int lines = 8, height = INT_MAX;
    // With the height at INT_MAX only the line count limits the page. Both are set anew before
    // each call, as Paginate may change them.
    std::vector<std::string> first =
        TextsDrawn(dc, [&] { report->Paginate(0, lines, height, false, true, true); });
    EXPECT_EQ(lines, 8);
    EXPECT_TRUE(AnyHolds(first, "Terminal Type"));
    // The second page from line 8 with the all flag: headings again, then the third row.
    lines = 3;
    height = INT_MAX;
    report->ResetEnded(0);
    std::vector<std::string> second =
        TextsDrawn(dc, [&] { report->Paginate(8, lines, height, false, true, true); });
    EXPECT_EQ(lines, 3);
    EXPECT_TRUE(AnyHolds(second, "Terminal Type")) << "headings repeat";
    EXPECT_TRUE(AnyHolds(second, "Model Title: "));
    // The rows go on from the second (code); the first (br, EMPTY) stays on the first page.
    EXPECT_EQ(Text(report->Table(0).Column(0).Row(1)), "CODE");
    EXPECT_TRUE(AnyHolds(first, "EMPTY"));
    EXPECT_FALSE(AnyHolds(second, "EMPTY"));
    EXPECT_TRUE(AnyHolds(second, "CODE"));
    // Without the all flag (the screen) the headings scroll away.
    lines = 3;
    height = INT_MAX;
    std::vector<std::string> screen =
        TextsDrawn(dc, [&] { report->Paginate(8, lines, height, false, true, false); });
    EXPECT_FALSE(AnyHolds(screen, "Terminal Type"));
    view->EndDraw(false);
}

class PrintTest : public ReportTest {
  protected:
    void SetUp() override {
        ReportTest::SetUp();
        ASSERT_TRUE(standin::SetPrinterProfile({100, DMPAPER_LETTER, false, 0}));
    }
    void TearDown() override {
        // The printer profile and the journal outlive the fixture. GoogleTest runs TearDown even
        // after a failed ASSERT, so the next test starts from the defaults in that case too.
        standin::SetPrinterProfile({});
        standin::JournalAllDCs(false);
        standin::TakeGdiJournal();
        ReportTest::TearDown();
    }
    // Prints the view through the print command, answering the print dialog with a page range
    // (from 0: all pages); gives the texts drawn on the printer.
    std::vector<std::string> Print(ReportWindow* view, int from = 0, int to = 0) {
        Answer([from, to](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (!::GetDlgItem(d.dialog, rad3)) return std::nullopt; // the "Printing" dialog runs on
            if (!from) ::CheckRadioButton(d.dialog, rad1, rad3, rad1);
            // CheckRadioButton only moves the mark and tells the dialog nothing. The WM_COMMAND
            // sent after it lets the dialog act on the choice before the page numbers are filled
            // in.
            if (from) {
                ::CheckRadioButton(d.dialog, rad1, rad3, rad3);
                ::SendMessageA(d.dialog, WM_COMMAND, rad3, 0);
                ::SetDlgItemInt(d.dialog, edt1, static_cast<UINT>(from), FALSE);
                ::SetDlgItemInt(d.dialog, edt2, static_cast<UINT>(to), FALSE);
            }
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
        std::vector<std::string> texts = TextsOf(JournalCommand(view, 40004));
        Answer(nullptr);
        return texts;
    }
};

TEST_F(PrintTest, PrintedPagesHoldEveryLineOfTheExport) {
    ReportWindow* view = OpenReport(kReportAllObjects);
    std::vector<std::string> texts = Print(view);
    const standin::PrintJobFiles& job = standin::LastPrintJob();
    EXPECT_FALSE(job.aborted);
    ASSERT_GE(job.pages.size(), 2u);
    EXPECT_EQ(static_cast<int>(job.pages.size()), view->PageCount());
    // Every word of every cell of the export (wrapped texts are drawn in pieces).
    std::string drawn;
    // The pieces are joined without anything between them, so a word broken between characters and
    // drawn in two consecutive calls can still be found.
    for (const std::string& t : texts)
        drawn += t;
    std::string exported = Exported(view);
    std::istringstream lines(exported);
    int words = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line == "<date>") continue;
        std::istringstream cells(line);
        for (std::string word; cells >> word; ++words)
            EXPECT_NE(drawn.find(word), std::string::npos) << word;
    }
    // Without this an empty export would pass, as the loop above would have nothing to look for.
    EXPECT_GT(words, 100);
    std::string pages = std::to_string(view->PageCount());
    EXPECT_TRUE(AnyHolds(texts, "Page # " + pages + " of " + pages));
}

TEST_F(PrintTest, ToIsLoweredToThePageCountAndAFromPastItPrintsNothing) {
    ReportWindow* view = OpenReport(kReportAllObjects);
    Print(view, 2, 99);
    int pages = view->PageCount();
    ASSERT_GE(pages, 2);
    // From page 2 to the last is one page less than all: with 5 pages, 99 is lowered to 5 and
    // pages 2 to 5 make 4.
    EXPECT_EQ(static_cast<int>(standin::LastPrintJob().pages.size()), pages - 1);
    Print(view, pages + 1, pages + 5);
    EXPECT_EQ(standin::LastPrintJob().pages.size(), 0u);
}

TEST_F(PrintTest, AReportTooWideForThePageStopsTheJobWithItsMessage) {
    g_prefs.margins[1] = 4.5; // leaves 4 inches of a letter page
    // The high minimum keeps the report from being made to fit with smaller type. Both preferences
    // are global and are put back right after the print, before any check.
    g_prefs.textSizeMin = 12;
    ReportWindow* view = OpenReport(kReportAllObjects);
    Print(view);
    g_prefs.margins[1] = 0.5;
    g_prefs.textSizeMin = 6;
    EXPECT_EQ(LastMessage(), "Report too wide for printer. Change paper orientation, margins, or minimum "
                             "text size and try again.");
    EXPECT_EQ(standin::LastPrintJob().pages.size(), 0u);
    EXPECT_EQ(view->tooWide, 1);
}

// A word of the export is on the printed pages whole, or in pieces where it was broken between
// characters (the pieces of a cell that goes over a page end are drawn apart).
bool Printed(const std::string& drawn, const std::string& word) {
    // The word is used up from the left, taking the longest piece that was drawn each time. If
    // "abcdef" was drawn as "abc" and "def" in different places, the first round takes 3
    // characters and the second finds the rest whole.
    size_t at = 0;
    while (at < word.size()) {
        // The longest piece drawn somewhere: the rest of the word as a rule, else found by halving,
        // since every shorter start of a drawn piece is drawn too.
        size_t low = 0, high = word.size() - at;
        if (drawn.find(word.data() + at, 0, high) != std::string::npos) low = high;
        while (low < high) {
            // Rounding up is needed for the loop to end: with low 2 and high 3, rounding down
            // would give 2 again and low would never move.
            size_t mid = (low + high + 1) / 2;
            if (drawn.find(word.data() + at, 0, mid) != std::string::npos)
                low = mid;
            else
                high = mid - 1;
        }
        size_t n = low;
        // A single character is accepted only as the end of a word. Almost every character occurs
        // somewhere in the drawn text, so allowing single ones elsewhere would let nearly any word
        // pass.
        if (n == 0 || (n < 2 && at + n < word.size())) return false;
        at += n;
    }
    return true;
}

// Every kind of DocBook 4.5 exported and printed: the pages hold every word of the export.
class DocBookPrintTest : public PrintTest, public ::testing::WithParamInterface<int> {};

TEST_P(DocBookPrintTest, ThePrintedPagesHoldEveryWordOfTheExport) {
    struct stat st;
    if (::stat(shell_test::kDocBook, &st) != 0) GTEST_SKIP() << "DocBook 4.5 is not installed";
    AnswerFiles({shell_test::kDocBook});
    Command(CMD_IMPORT);
    // Two tree views: the fixture's small book model and the DocBook model just imported, which
    // the front tree then gives.
    ASSERT_EQ(g_frame->treeViews.size(), 2u) << LastMessage();
    model = g_frame->FrontTree()->GetModel();
    ASSERT_GT(model->Elements().Count(), 300u);
    // Wide pages in few pixels: the widest tables fit at a small type size.
    ASSERT_TRUE(standin::SetPrinterProfile({72, DMPAPER_LETTER, true, 0}));
    g_prefs.margins[1] = 0.1;
    g_prefs.textSizeMin = 3;
    ReportWindow* view = OpenReport(GetParam());
    std::string drawn;
    for (const std::string& t : Print(view))
        drawn += t;
    EXPECT_FALSE(standin::LastPrintJob().aborted);
    EXPECT_EQ(static_cast<int>(standin::LastPrintJob().pages.size()), view->PageCount()) << LastMessage();
    std::istringstream lines(Exported(view));
    int missing = 0, words = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line == "<date>") continue;
        std::istringstream cells(line);
        // Only the first four missing words are reported one by one; the total follows below, so a
        // badly wrong print does not flood the log.
        for (std::string word; cells >> word; ++words)
            if (!Printed(drawn, word) && ++missing < 5) ADD_FAILURE() << word;
    }
    EXPECT_EQ(missing, 0) << "of " << words;
    EXPECT_GT(words, 500);
}

// Each kind is a test of its own, with its own fixture and its own import, so one failing kind
// does not hide the others.
INSTANTIATE_TEST_SUITE_P(EveryKind, DocBookPrintTest,
                         ::testing::Values(kReportDefinitions, kReportAttributes, kReportElementAttributes,
                                           kReportSupplemental, kReportTerminals, kReportAllObjects,
                                           kReportModelSummary));

// --- the view ------------------------------------------------------------------------------------

TEST_F(ReportTest, ScrollingClampsAndKeysMoveByLinesAndPages) {
    ReportWindow* view = OpenReport(kReportAllObjects);
    // UpdateWindow paints at once instead of waiting for the message loop, so that the line height
    // checked next has been measured.
    view->UpdateWindow();
    ReportDocument* report = view->Report();
    ASSERT_GT(report->lineHeight, 0);
    // Vertical positions count lines and horizontal ones pixels, so a page is the number of whole
    // lines that fit in the client height.
    const int width = view->ClientWidth(), page = view->ClientHeight() / report->lineHeight;
    ASSERT_GT(page, 1);
    ASSERT_GT(report->totalLines, 2 * page);
    view->Scroll(true, SB_LINEDOWN, 0);
    EXPECT_EQ(view->scrollY, 1);
    view->Scroll(true, SB_PAGEDOWN, 0);
    EXPECT_EQ(view->scrollY, 1 + page);
    view->Scroll(true, SB_THUMBTRACK, 50);
    EXPECT_EQ(view->scrollY, 1 + page) << "tracking changes nothing";
    // A position far past the end stops where the last page is still full: with 300 lines and 40
    // to a page, at 260.
    view->Scroll(true, SB_THUMBPOSITION, 1 << 20);
    EXPECT_EQ(view->scrollY, report->totalLines - page);
    view->Scroll(true, SB_LINEUP, 0);
    EXPECT_EQ(view->scrollY, report->totalLines - page - 1);
    // The view learns of the Control key from these messages, so it stays held until the WM_KEYUP
    // below. While it is held Home and End go to the top and the bottom; without it End moves
    // sideways.
    view->SendMessage(WM_KEYDOWN, VK_CONTROL, 0);
    view->SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(view->scrollY, 0);
    view->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(view->scrollY, report->totalLines - page);
    view->SendMessage(WM_KEYUP, VK_CONTROL, 0);
    view->SendMessage(WM_KEYDOWN, VK_END, 0); // a client width to the right
    // One client width, but no further than the right edge of the report, and 0 when the report is
    // narrower than the window. A report 1000 wide in a window of 600 moves by 400.
    const int right = std::min(width, std::max(0, report->width - width));
    EXPECT_EQ(view->scrollX, right);
    view->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(view->scrollX, std::max(0, right - view->lineStep));
}

TEST_F(ReportTest, TheReportsCommandOpensTheChosenKindTitledAfterTheModel) {
    // LB_SETCURSEL sends no notification to the dialog, so LBN_SELCHANGE is sent by hand, as a
    // click in the list would do.
    Answer([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        ::SendDlgItemMessageA(d.dialog, 533, LB_SETCURSEL, 4, 0);
        ::SendMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(533, LBN_SELCHANGE), 0);
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    Command(CMD_REPORTS);
    Answer(nullptr);
    ASSERT_EQ(g_frame->reportViews.size(), 1u);
    auto* view = static_cast<ReportWindow*>(g_frame->reportViews.front());
    EXPECT_EQ(view->kind, kReportTerminals);
    EXPECT_EQ(ActiveTitle(), "fixture - Terminals");
    EXPECT_EQ(Text(view->Report()->Title()), "Terminals");
}

TEST_F(ReportTest, PageFurnitureTexts) {
    ReportWindow* view = OpenReport(kReportTerminals);
    view->BeginDraw(nullptr, false);
    HDC dc = view->DrawContext()->GetSafeHdc();
    int size = view->requestedPointSize, weight = view->fontWeight;
    struct Case {
        // A zero leaves its part out: no total gives "Page # 7" without "of", and no page gives
        // the row and column alone. A column without a row, as in the last case, draws no second
        // text.
        int total, page, row, column;
        std::string text; // empty: only the caption
    } cases[] = {
        {12, 3, 0, 0, "Page # 3 of 12"},
        {0, 0, 2, 5, "Row: 2  Column: 5"},
        {0, 7, 2, 5, "Page # 7  Row: 2  Column: 5"},
        {0, 0, 0, 4, ""},
    };
    for (const Case& c : cases) {
        PageCaption caption;
        caption.SetTotal(c.total);
        std::vector<std::string> texts =
            TextsDrawn(dc, [&] { caption.Draw(view, 10, 10, 1000, c.page, c.row, c.column); });
        ASSERT_EQ(texts.size(), c.text.empty() ? 1u : 2u);
        if (!c.text.empty()) {
            EXPECT_NE(texts[1].find(c.text), std::string::npos) << texts[1];
        }
        // The caption may use a font of its own while drawing, but the size and weight of the view
        // must be as before, since what is drawn next relies on them.
        EXPECT_EQ(view->requestedPointSize, size);
        EXPECT_EQ(view->fontWeight, weight);
    }
    int unit = 0;
    // The constructor hands the unit back through its second argument, which is why it starts at 0
    // and is checked after.
    HexagonBand band(view, unit);
    EXPECT_GT(unit, 0);
    EXPECT_EQ(band.vertices[2][0], unit);
    EXPECT_EQ(band.vertices[6][0], band.vertices[0][0]);
    // SnapRight moves the right edge back to a whole number of units from the left one. With a
    // unit of 10 and the left edge at 5, 14 becomes 5 and 36 becomes 35.
    EXPECT_EQ(band.SnapRight(5, 5 + unit - 1), 5);
    EXPECT_EQ(band.SnapRight(5, 5 + 3 * unit + 1), 5 + 3 * unit);
    view->EndDraw(false);
}

} // namespace
} // namespace report_test
