/*
 * Checks the statistics that a picture writer leaves in a folder: kova.log, a report of counts and
 * elapsed time, and kova.txt, an indented trace of the instructions. Each test builds reference
 * tables, feeds instruction codes (the first test also styles) to a KvxWriterStats, closes it and
 * reads the files back. Both files appear under their names only after Close, so the reads come
 * after it. The last test goes through Create, where an environment variable names the folder.
 */
#include "kvxstats.h"

#include "suite_test.h"
#include "win32/standin.h"
#include "win32/win32.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Text files are written with CR LF line ends.
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Text that already has CR LF would gain a second CR, so pass it bare line feeds only.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const char kFolder[] = "C:\\kvxstats";

TEST(KvxStats, ReportAndTraceMatchTheirGoldenTexts) {
    suite_test::WriteSystemFile(std::string(kFolder) + "\\keep", "");
    KvxRefTables tables(false, false);
    // One page and one colour go into the tables, matching the report's "Pages 1" and "Color
    // Definitions 1"; no outline is added, and "Unique Outlines" stays 0.
    tables.pages.AddPageAt(-1, 20);
    ColorRecord c{};
    ClrMakeRgb(&c, 1, 2, 3);
    tables.colours.FindOrAdd(c);
    {
        KvxWriterStats stats(&tables, kFolder, 100.0);
        ASSERT_TRUE(stats.hasReport());
        // Code 66 comes twice with the unnamed 4 between, so the trace shows two adjacent Ellipse
        // lines. Code 0 is "Null" in the report but "<0>" in the trace.
        for (int code : {9, 13, 66, 4, 66, 14, 88, 89, 0, 10})
            stats.CountInstruction(code);
        UdxFill fill{};
        fill.kind = kFillFountain;
        UdxOutline outline{};
        // One outline with both flags counts once under Outlines, yet adds one to Solid and one to
        // Dot Dash.
        outline.flags = kOutlineSolid | kOutlineDashed;
        const uint8_t lens[] = {1};
        UdxStyle style{&fill, &outline, lens, nullptr, nullptr};
        stats.CountStyle(style);
        // The same fill again: fills are counted per style, giving 2, while the null outline and
        // lens leave those counts at 1.
        stats.CountStyle({&fill, nullptr, nullptr, nullptr, nullptr});
        // Times are passed in as seconds, so the report is exact: 102.25 - 100.0 gives 2.250.
        stats.Close(102.25);
    }
    // Instructions are reported in the name table's order, not in the order written.
    const std::string report = "\n\tRecording Time .............. 2.250\n"
                               "\nPages .......... 1\n"
                               "\t1  Null Instructions\n"
                               "\t1  AddClippingRegion Instructions\n"
                               "\t1  BeginGroup Instructions\n"
                               "\t1  BeginPage Instructions\n"
                               "\t2  Ellipse Instructions\n"
                               "\t1  EndGroup Instructions\n"
                               "\t1  EndPage Instructions\n"
                               "\t1  RemoveLastClippingRegion Instructions\n"
                               "\n\n\tFills ................. 2\n"
                               "\t\t FOUNTAIN\t\t .. 2\n"
                               "\n\tOutlines .................. 1\n"
                               "\t\tSolid  .................. 1\n"
                               "\t\tDot Dash ................ 1\n"
                               "\t  Unique Outlines ......... 0\n"
                               "\t  Style Permutations ...... 0\n"
                               "\t  DotDash References ...... 0\n"
                               "\t  Arrow Combinations ..... 0\n"
                               "\t  Pens Permutations ....... 0\n"
                               "\n\t Lens Objects .. 1\n"
                               "\t Color Definitions ......... 1\n";
    // Begin and End of a pair at one indentation; code 4 is not in the table.
    const std::string trace = "BeginPage\n"
                              "  BeginGroup\n"
                              "    Ellipse\n"
                              "    Ellipse\n"
                              "  EndGroup\n"
                              "  AddClippingRegion\n"
                              "  RemoveLastClippingRegion\n"
                              "  <0>\n"
                              "EndPage\n";
    EXPECT_EQ(suite_test::ReadSystemFile(std::string(kFolder) + "\\kova.txt"), Crlf(trace));
    std::string got = suite_test::ReadSystemFile(std::string(kFolder) + "\\kova.log");
    EXPECT_EQ(got, Crlf(report));
}

// The report and the trace replace the last ones only when the writer closes: a writer that
// ends without closing (a failure midway) leaves them as they were and nothing beside them.
TEST(KvxStats, FilesReplaceTheLastOnesOnlyWhenClosed) {
    const std::string folder = "C:\\kvxstats-closing";
    suite_test::WriteSystemFile(folder + "\\kova.log", "last report");
    suite_test::WriteSystemFile(folder + "\\kova.txt", "last trace");
    const std::string host = standin::HostPath(folder);
    KvxRefTables tables(false, false);
    // The unclosed pass must run first, because the closed one overwrites the "last trace" text
    // that it expects to find.
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "not closed");
        {
            KvxWriterStats stats(&tables, folder, 1.0);
            ASSERT_TRUE(stats.hasReport());
            stats.CountInstruction(kKvxBeginPage);
            if (closed) stats.Close(2.0);
        }
        const std::string report = suite_test::ReadSystemFile(folder + "\\kova.log");
        const std::string trace = suite_test::ReadSystemFile(folder + "\\kova.txt");
        EXPECT_EQ(report.find("BeginPage Instructions") != std::string::npos, closed) << report;
        EXPECT_EQ(trace, closed ? Crlf("BeginPage\n") : "last trace");
        // An exact listing, so a leftover working file would fail either pass.
        EXPECT_EQ(suite_test::Listing(host), (std::vector<std::string>{"kova.log", "kova.txt"}));
    }
}

TEST(KvxStats, FilesAreWrittenOnlyWhenTheVariableIsSetOrStatisticsAreAsked) {
    KvxRefTables tables(false, false);
    // A null value removes the variable; with false as the second argument, Create then has no
    // reason to write and returns null.
    SetEnvironmentVariableA("DIZOREDODADEV", nullptr);
    EXPECT_EQ(KvxWriterStats::Create(&tables, false), nullptr);

    const std::string folder = "C:\\kvxstats-variable";
    suite_test::WriteSystemFile(folder + "\\keep", "");
    SetEnvironmentVariableA("DIZOREDODADEV", folder.c_str());
    std::unique_ptr<KvxWriterStats> stats = KvxWriterStats::Create(&tables, false);
    // Removed before the assertion, which could leave the test early and let the variable reach
    // later tests. The folder was already taken in Create.
    SetEnvironmentVariableA("DIZOREDODADEV", nullptr);
    ASSERT_NE(stats, nullptr);
    stats->CountInstruction(kKvxBeginPage);
    stats->Close(KvxNowSeconds());
    // The elapsed time comes from the real clock here, so the test looks for one line instead of
    // comparing the whole report.
    EXPECT_NE(suite_test::ReadSystemFile(folder + "\\kova.log").find("BeginPage Instructions"),
              std::string::npos);
}

} // namespace
