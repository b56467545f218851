// A whole page written through the filter is well-formed HTML by tidy's judgement, and (where
// Chromium is installed) renders.
#include "webemit_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

using webemit_test::B;
using webemit_test::WebEmitRun;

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

TEST_F(Document, PagesRenderInABrowser) {
    WritePage();
    std::string chromium = Found("chromium");
    if (chromium.empty()) chromium = Found("chromium-browser");
    if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed";
    std::string shot = standin::DataRoot() + "/page.png";
    std::string command = chromium + " --headless --no-sandbox --disable-gpu --screenshot=\"" + shot +
                          "\" --window-size=800,600 \"file://" + path_ + "\" > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

} // namespace
