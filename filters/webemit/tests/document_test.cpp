// A whole page written through the filter is well-formed HTML by tidy's judgement, and a browser
// draws it.
#include "webemit_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>

namespace {

using webemit_test::B;
using webemit_test::WebEmitRun;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A word of pdftotext's -bbox output: its box on the page (y downwards) and its text.
struct Word {
    double x0, y0, x1, y1;
    std::string text;
};

std::vector<Word> Words(const std::string& xhtml) {
    static const std::regex kWord(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<Word> words;
    for (std::sregex_iterator it(xhtml.begin(), xhtml.end(), kWord), end; it != end; ++it) {
        std::string text = (*it)[5];
        for (auto [entity, c] : {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
            for (size_t at; (at = text.find(entity)) != std::string::npos;)
                text.replace(at, std::string(entity).size(), c);
        words.push_back(
            {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), text});
    }
    return words;
}

std::string Found(const char* program) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        std::string path = std::string(dir) + program;
        if (std::filesystem::exists(path)) return path;
    }
    return {};
}

class Document : public WebEmitRun {
  protected:
    // A page with styles, a link, an image, a table and entities, as a layout would give it.
    void WritePage() {
        Text(B(1) + "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<HTML><HEAD>" +
             B(4));
        Macro("TITLE", "Fish & Chips <menu>");
        Text(B(1) + "</HEAD><BODY>" + B(4));
        Macro("TAG NOSUFFIX", "H1");
        Text("Caf\xE9 \"Le Poisson\"");
        Text(B(1) + "</H1>" + B(4));
        Macro("TAG", "P");
        Macro("BLD", "+");
        Macro("ITL", "+");
        Text("Today: 3 < 4 & 5 > 2 \xBD price");
        Macro("NRM");
        Macro("TAG NOSUFFIX", "A HREF");
        Text("menu.htm?a=1&b=\"2\"");
        Macro("FXEND");
        Text("The <menu>");
        Macro("FXEND");
        Macro("CREATEFRAME", "SRC=" + B(20) + "fish.gif" + B(20) + " ALT=" + B(20) + B(1));
        Macro("FXEND");
        Text("A \"fish\"");
        Macro("FXEND");
        Text(B(1) + "</P>" + B(4));
        Macro("TABLESETTINGS",
              "22,4,100,-1,1,1,1,1,1,1,1,7,1,2,0,3,0,0,0,2,1,2,0,\"Prices & \"\"deals\"\"\"");
        Macro("TABLESTART", "2,0");
        auto row = [&](char kind, const std::string& a, const std::string& b) {
            Macro("ROWSTART", std::string(1, kind));
            Text(a);
            Macro("CELLSEPARATOR");
            Macro("CT", "36");
            Text(b);
            Macro("ROWEND");
            Text("\r\n");
        };
        row('1', "Dish", "Price");
        row('0', "Cod & chips",
            "\xA3"
            "5");
        row('0', "Plaice",
            "\xA3"
            "6");
        row('4', "Total",
            "\xA3"
            "11");
        Macro("TABLEEND");
        Text(B(1) + "</BODY></HTML>\r\n" + B(4));
        _lclose(file_);
        file_ = HFILE_ERROR;
    }
};

TEST_F(Document, PagesAreWellFormed) {
    WritePage();
    std::string tidy = Found("tidy");
    if (tidy.empty()) GTEST_SKIP() << "tidy is not installed";
    std::string report = standin::DataRoot() + "/tidy.txt";
    std::string command = tidy + " -errors -quiet \"" + path_ + "\" > \"" + report + "\" 2>&1";
    int status = std::system(command.c_str());
    ASSERT_NE(status, -1);
    std::ifstream in(report);
    std::string messages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // No errors (exit 2); of the warnings only those about attribute forms the filter writes on
    // purpose (units on spacing, colours without "#", caption alignment) and about the data in
    // the link address.
    EXPECT_LT(WEXITSTATUS(status), 2) << messages;
    const char* const kExpected[] = {"has invalid value", "had invalid value", "lacks \"summary\"",
                                     "proprietary attribute \"valign\"", "illegal characters found in URI"};
    std::istringstream lines(messages);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Warning:") == std::string::npos && line.find("Error:") == std::string::npos) continue;
        bool expected = false;
        for (const char* e : kExpected)
            expected = expected || line.find(e) != std::string::npos;
        EXPECT_TRUE(expected) << line << "\n" << Output();
    }
}

// Chromium (installed by tools/install-deps) prints the page headless to PDF and pdftotext reads
// back what it drew: the texts with their entities and code page decoded, and where the table's
// cells landed on the page.
TEST_F(Document, PagesRenderInABrowser) {
    WritePage();
    std::string chromium = Found("chromium");
    std::string pdftotext = Found("pdftotext");
    ASSERT_FALSE(chromium.empty()) << "Chromium is not installed (tools/install-deps)";
    ASSERT_FALSE(pdftotext.empty()) << "pdftotext is not installed (tools/install-deps)";
    std::string root = standin::DataRoot();
    std::string pdf = root + "/page.pdf", text = root + "/page.txt", log = root + "/chromium.log";
    // Headless as root on a machine without a network: no sandbox, no GPU, nothing fetched, and
    // a fresh profile of its own.
    std::string command = "timeout 120 \"" + chromium +
                          "\" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                          " --disable-background-networking --disable-component-update --disable-sync"
                          " --user-data-dir=\"" +
                          root + "/chromium-profile\" --no-pdf-header-footer --print-to-pdf=\"" + pdf +
                          "\" \"file://" + path_ + "\" > \"" + log + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(log);
    command = "\"" + pdftotext + "\" -layout -enc UTF-8 \"" + pdf + "\" \"" + text + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string page = ReadAll(text);

    for (const char* shown : {"Caf\xC3\xA9 \"Le Poisson\"", "Today: 3 < 4 & 5 > 2 \xC2\xBD price",
                              "The <menu>", "Prices & \"deals\""})
        EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;

    // The table as drawn: each row's cells side by side on one line, each row below the one
    // before, and the second cells in a column of their own, right of every first cell.
    std::string boxes = root + "/page.xhtml";
    command = "\"" + pdftotext + "\" -bbox -enc UTF-8 \"" + pdf + "\" \"" + boxes + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<Word> words = Words(ReadAll(boxes));
    const std::string pound = "\xC2\xA3";
    struct Row {
        std::string first, last, right;
    };
    const Row kRows[] = {{"Dish", "Dish", "Price"},
                         {"Cod", "chips", pound + "5"},
                         {"Plaice", "Plaice", pound + "6"},
                         {"Total", "Total", pound + "11"}};
    double previousY = -1, firstColumnEnd = 0, secondColumnStart = 1e9;
    for (const Row& row : kRows) {
        const Word *last = nullptr, *right = nullptr;
        for (const Word& first : words) {
            if (first.text != row.first || first.y0 <= previousY) continue;
            auto onLine = [&](const std::string& text, double after) -> const Word* {
                for (const Word& w : words)
                    if (w.text == text && std::abs(w.y0 - first.y0) < 1 && w.x0 >= after) return &w;
                return nullptr;
            };
            last = onLine(row.last, first.x0);
            right = last ? onLine(row.right, last->x1 + 0.5) : nullptr;
            if (right) break;
        }
        ASSERT_TRUE(right) << row.first << " ... " << row.right
                           << " not drawn as a row below the one before\n"
                           << page;
        previousY = right->y0;
        firstColumnEnd = std::max(firstColumnEnd, last->x1);
        secondColumnStart = std::min(secondColumnStart, right->x0);
    }
    EXPECT_GT(secondColumnStart, firstColumnEnd) << page;
}

} // namespace
