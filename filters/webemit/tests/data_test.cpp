// Field values are data: whatever bytes a database holds, they never become markup, never change
// the state the layout's text set, and never cut the page short. Layouts that cut it are told.
#include "webemit_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using webemit_test::B;
using webemit_test::WebEmitRun;

// Where a field value can stand in a layout: around the value, the layout's own text and macros.
struct Place {
    const char* name;
    std::function<void(WebEmitRun&, const std::string& value)> write;
};

class FieldData : public WebEmitRun {
  public:
    using WebEmitRun::Data;
    using WebEmitRun::Macro;
    using WebEmitRun::Text;

  protected:
    // A page with the value at `place`, written in a fresh run; the page and the run's messages.
    std::pair<std::string, std::string> Page(const Place& place, const std::string& value) {
        flt_.CloseEx(context_);
        _lclose(file_);
        context_ = flt_.InitEx(0, "");
        file_ = _lcreat(path_.c_str(), 0);
        Text(B(1) + "<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY>" + B(4));
        place.write(*this, value);
        Text(B(1) + "<P>after</P>" + B(4) + "<after>");
        Text(B(1) + "</BODY></HTML>" + B(4));
        std::string messages = Finish();
        return {Output(), messages};
    }

    static std::vector<Place> Places() {
        auto row = [](WebEmitRun& r, char kind, const std::string& a, const std::string& b) {
            auto& d = static_cast<FieldData&>(r);
            d.Macro("ROWSTART", std::string(1, kind));
            d.Data(a);
            d.Macro("CELLSEPARATOR");
            d.Data(b);
            d.Macro("ROWEND");
        };
        return {
            {"text", [](WebEmitRun& r, const std::string& v) { static_cast<FieldData&>(r).Data(v); }},
            {"raw text",
             [](WebEmitRun& r, const std::string& v) {
                 auto& d = static_cast<FieldData&>(r);
                 d.Text(B(1) + "<P>");
                 d.Data(v);
                 d.Text("</P>" + B(4));
             }},
            {"attribute",
             [](WebEmitRun& r, const std::string& v) {
                 auto& d = static_cast<FieldData&>(r);
                 d.Text(B(1) + "<P TITLE=\"");
                 d.Data(v);
                 d.Text("\">" + B(4) + "p" + B(1) + "</P>" + B(4));
             }},
            {"link",
             [](WebEmitRun& r, const std::string& v) {
                 auto& d = static_cast<FieldData&>(r);
                 d.Macro("TAG NOSUFFIX", "A HREF");
                 d.Data(v);
                 d.Macro("FXEND");
                 d.Data(v);
                 d.Macro("FXEND");
             }},
            {"image",
             [](WebEmitRun& r, const std::string& v) {
                 auto& d = static_cast<FieldData&>(r);
                 d.Macro("CREATEFRAME", "SRC=" + B(20) + "a.gif" + B(20) + " ALT=" + B(20) + B(1));
                 d.Macro("FXEND");
                 d.Data(v);
                 d.Macro("FXEND");
             }},
            {"table",
             [row](WebEmitRun& r, const std::string& v) {
                 auto& d = static_cast<FieldData&>(r);
                 d.Macro("TABLESTART", "2,0");
                 row(r, '1', v, "head");
                 row(r, '0', "a", v);
                 row(r, '0', "next", "row");
                 d.Macro("TABLEEND");
             }},
            {"applet",
             [row](WebEmitRun& r, const std::string& v) {
                 auto& d = static_cast<FieldData&>(r);
                 d.Macro("TABLESTART", "2,9");
                 row(r, '1', v, "head");
                 row(r, '0', v, "b");
                 row(r, '0', "next", "row");
                 d.Macro("TABLEEND");
             }},
        };
    }
};

// Every control byte is dropped from data and changes nothing: the page is the one written for
// the value without it, and the markup characters of the value are entities in every place.
TEST_F(FieldData, ControlBytesInDataChangeNothing) {
    const std::string plain = "x<script>\"'&y";
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        auto [expected, none] = Page(place, plain);
        EXPECT_EQ(none, "");
        EXPECT_EQ(expected.find("<script"), std::string::npos) << expected;
        EXPECT_NE(expected.find("x&lt;script&gt;&quot;'&amp;y"), std::string::npos) << expected;
        EXPECT_NE(expected.find("<P>after</P>&lt;after&gt;</BODY></HTML>"), std::string::npos) << expected;
        std::vector<int> controls;
        for (int b = 0; b < 0x20; ++b)
            if (b != '\t' && b != '\n' && b != '\r') controls.push_back(b);
        for (int b : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D})
            controls.push_back(b);
        for (int b : controls) {
            SCOPED_TRACE(b);
            auto [page, messages] = Page(place, "x" + B(b) + "<script>" + B(b) + "\"'&" + B(b) + "y");
            EXPECT_EQ(page, expected);
            EXPECT_EQ(messages, "");
        }
    }
}

// Every ampersand of data is data, a numeric or named reference's too: the page shows what the
// field holds.
TEST_F(FieldData, ReferencesInDataAreShownAsWritten) {
    Data("caf\xE9 &#20013;&#x1F600; &#60;b&gt; &#1; &amp; &# &#12");
    EXPECT_EQ(Output(),
              "caf&eacute; &amp;#20013;&amp;#x1F600; &amp;#60;b&amp;gt; &amp;#1; &amp;amp; &amp;# &amp;#12");
}

// Layout texts that would drop the rest of the page: the page is closed all the same and the run
// says what was lost.
TEST_F(FieldData, LayoutsThatCutThePageAreTold) {
    struct Case {
        const char* name;
        std::function<void(FieldData&)> write;
        std::string end;
        std::string messages;
    };
    const Case cases[] = {
        {"row start outside a table", [](FieldData& d) { d.Text(B(18) + "kept"); },
         "kept<P>kept</P></BODY></HTML>", "1 table code outside a table row was dropped\n"},
        {"cell and row ends outside a table", [](FieldData& d) { d.Text("a" + B(16) + "b" + B(15)); },
         "ab<P>kept</P></BODY></HTML>", "2 table codes outside a table row were dropped\n"},
        {"output off for good", [](FieldData& d) { d.Text(B(5) + "lost"); }, "</BODY></HTML>",
         "the layout switched the output off and never on again: the last 15 bytes of the page were "
         "dropped\n"},
        {"table not ended",
         [](FieldData& d) {
             d.Macro("TABLESTART", "1,0");
             d.Macro("ROWSTART", "0");
             d.Data("cell");
             d.Macro("ROWEND");
         },
         "<TR><TD>cell</TD></TR>\r\n</TABLE>\r\n</BODY></HTML>",
         "a table was not ended: it was closed at the end of the page\n"},
        {"row not ended",
         [](FieldData& d) {
             d.Macro("TABLESTART", "1,0");
             d.Macro("ROWSTART", "0");
             d.Data("cell");
         },
         "</TABLE>\r\n</BODY></HTML>",
         "a table row was not ended: its cells were dropped\n"
         "a table was not ended: it was closed at the end of the page\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flt_.CloseEx(context_);
        _lclose(file_);
        context_ = flt_.InitEx(0, "");
        file_ = _lcreat(path_.c_str(), 0);
        Text(B(1) + "<HTML><BODY>" + B(4));
        c.write(*this);
        Text(B(1) + "<P>kept</P>" + B(4));
        EXPECT_EQ(Finish(), c.messages);
        std::string page = Output();
        ASSERT_GE(page.size(), c.end.size());
        EXPECT_EQ(page.substr(page.size() - c.end.size()), c.end) << page;
    }
    // A page that closes itself gets nothing more, and the end is written once.
    flt_.CloseEx(context_);
    context_ = flt_.InitEx(0, "");
    _lclose(file_);
    file_ = _lcreat(path_.c_str(), 0);
    Text(B(1) + "<html><body></body>\r\n</html>" + B(4));
    EXPECT_EQ(Finish(), "");
    EXPECT_EQ(Finish(), "");
    EXPECT_EQ(Output(), "<html><body></body>\r\n</html>");
}

// Cells: a cut is told, a NUL does not end a cell, and no cell text outlives its row.
TEST_F(FieldData, CellsAreWholeOrTold) {
    Macro("TABLESTART", "2,0");
    Macro("ROWSTART", "0");
    Data(std::string(40000, 'w'));
    Macro("CELLSEPARATOR");
    Text(std::string("ab\0cd", 5));
    Macro("ROWEND");
    // A row the layout starts with the bare code, with one cell less than the row before.
    Text(B(18) + "only" + B(15));
    Macro("TABLEEND");
    EXPECT_EQ(Finish(), "1 table cell was longer than 32767 bytes and cut\n");
    std::string page = Output();
    size_t cell = page.find("<TD>w");
    ASSERT_NE(cell, std::string::npos);
    size_t end = page.find("</TD>", cell);
    EXPECT_GT(end - cell - 4, 32000u);
    EXPECT_LT(end - cell - 4, 32768u);
    EXPECT_NE(page.find("<TD>abcd</TD></TR>"), std::string::npos);
    EXPECT_NE(page.find("<TR><TD>only</TD><TD></TD></TR>"), std::string::npos) << page.substr(end);
}

std::string Tidy() {
    for (const char* path : {"/usr/bin/tidy", "/usr/local/bin/tidy", "/bin/tidy"})
        if (std::filesystem::exists(path)) return path;
    return {};
}

// A page with hostile values in every place, with the code page declared, is clean HTML.
TEST_F(FieldData, HostilePagesAreCleanHtml) {
    std::string tidy = Tidy();
    if (tidy.empty()) GTEST_SKIP() << "tidy is not installed";
    std::string hostile = B(17) + "script" + B(19) + "alert(8)" + B(17) + "/script" + B(19) +
                          " x\" onerror=\"a" + B(1) + "<b>" + B(4) + B(20) + B(21) + B(18) + B(5) +
                          " caf\xE9 \x80 &#20013;";
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        flt_.CloseEx(context_);
        _lclose(file_);
        context_ = flt_.InitEx(0, "");
        file_ = _lcreat(path_.c_str(), 0);
        Text(B(1) +
             "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<HTML><HEAD>\r\n"
             "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\r\n"
             "<TITLE>t</TITLE></HEAD><BODY>\r\n" +
             B(4));
        place.write(*this, hostile);
        Text(B(1) + "</BODY></HTML>\r\n" + B(4));
        EXPECT_EQ(Finish(), "");
        std::string report = path_ + ".tidy";
        int status = std::system(
            (tidy + " -errors -quiet -win1252 \"" + path_ + "\" > \"" + report + "\" 2>&1").c_str());
        ASSERT_NE(status, -1);
        std::ifstream in(report);
        std::string messages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only the warnings of the forms the filter writes on purpose (units on spacing, tables
        // without a summary) and of the data in a link address.
        const char* const kExpected[] = {"has invalid value", "lacks \"summary\"",
                                         "illegal characters found in URI", "escaping malformed URI"};
        std::istringstream lines(messages);
        for (std::string line; std::getline(lines, line);) {
            bool expected = false;
            for (const char* e : kExpected)
                expected = expected || line.find(e) != std::string::npos;
            EXPECT_TRUE(expected) << line << "\n" << Output();
        }
        EXPECT_LT(WEXITSTATUS(status), 2) << messages;
    }
}

} // namespace
