// The resource compiler as the build runs it: bad scripts stop it with the line of the fault.
#include "suite_test.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What one compiler run left behind. The tests read the exit code, the text sent to standard
// error, and whether an output file exists, since a failed compile must leave none.
struct RunResult {
    int exitCode;
    std::string errors;
    bool wroteOutput;
};

// Runs the real compiler on one script through the shell. The unnamed ofstream is destroyed at the
// end of its statement, so bad.rc is flushed and closed before the compiler opens it.
RunResult Compile(const std::string& dir, const std::string& script) {
    std::ofstream(dir + "/bad.rc") << script;
    std::string out = dir + "/bad.cpp", err = dir + "/errors.txt";
    // All runs of a test share one folder: an output file left by an earlier run would otherwise
    // count as written by this one.
    std::remove(out.c_str());
    // The 2> redirection empties errors.txt at each run, so messages of an earlier script cannot
    // satisfy a later check.
    std::string command =
        suite_test::ProgramFolder() + "/suite_rc --program -o " + out + " " + dir + "/bad.rc 2>" + err;
    int status = std::system(command.c_str());
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    // std::system returns a wait status, not an exit code. A run killed by a signal gives -1, so a
    // crash is not taken for the ordinary failure code 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str(), std::ifstream(out).good()};
}

// Ten lines, each macro ten uses of the one before: the last one is 10^9 uses of the first.
std::string NestedDefines(const char* first) {
    std::string text = std::string("#define M0 ") + first + "\n";
    for (int i = 1; i < 10; ++i) {
        text += "#define M" + std::to_string(i);
        for (int j = 0; j < 10; ++j)
            text += " M" + std::to_string(i - 1);
        text += "\n";
    }
    return text;
}

} // namespace

// Each bad script must end with exit code 1, no output file, and an error that names both the line
// and the cause. A valid script at the end shows that the failures come from the scripts and not
// from the setup.
TEST(ResourceCompiler, BadScriptsGiveTheLineAndFail) {
    std::string dir = suite_test::MakeTempFolder("rc");
    // The file must exist, so that the BITMAP and ICON cases fail on its content and not on a
    // missing file.
    std::ofstream(dir + "/logo.bin") << "not a bitmap";
    // Lines count from 1, and the message is only a part of the expected text.
    struct Case {
        const char* script;
        int line;
        const char* message;
    } cases[] = {
        {"STRINGTABLE\nBEGIN\n  1 \"a\"\n  1 \"b\"\nEND\n", 4, "defined twice"},
        {"1 DIALOG 0, 0, 10\nBEGIN\nEND\n", 2, "',' expected"},
        {"1 MENU\nBEGIN\n  MENUITEM \"x\", UNDEFINED_ID\nEND\n", 3, "undefined name 'UNDEFINED_ID'"},
        {"\n1 BITMAP \"missing.bmp\"\n", 2, "cannot find 'missing.bmp'"},
        {"1 BITMAP \"logo.bin\"\n", 1, "not a BMP file"},
        {"1 ICON \"logo.bin\"\n", 1, "not an .ico file"},
        {"STRINGTABLE\nBEGIN\n  1 \"unterminated\nEND\n", 3, "unterminated string"},
        {"#include \"nothere.h\"\n", 1, "cannot find 'nothere.h'"},
        {"STRINGTABLE\nBEGIN\n  1 \"\xE6\x97\xA5\"\nEND\n", 3, "U+65E5 has no cp1252 form"},
        {"1 DIALOG 0,0,10,10\nBEGIN\n  WIDGET \"x\", 1, 0,0,1,1\nEND\n", 3, "control statement expected"},
        {"#if 1\n1 RCDATA\nBEGIN\n 1\nEND\n", 1, "#if without #endif"},
        {"1 RCDATA\nBEGIN\n  1,\n", 3, "END expected"},
        {"1 MENU\nBEGIN\n  POPUP \"x\"\n  BEGIN\n  END\nEND\n", 3, "a POPUP needs at least one item"},
        {"1 ACCELERATORS\nBEGIN\n  \"^C\", 5, VIRTKEY\nEND\n", 3, "cannot be VIRTKEY"},
        {"1 DIALOG 0, 0, 40000, 10\nBEGIN\nEND\n", 1, "coordinate out of range"},
        {"1 RCDATA\nBEGIN\nEND\n1 RCDATA\nBEGIN\nEND\n", 4, "defined twice"},
        {"#define A B\n#define B A\nSTRINGTABLE\nBEGIN\n  A \"x\"\nEND\n", 5, "expands without end"},
    };
    // Macros that multiply stop the compiler at the line that uses them, quickly.
    const std::string growing = NestedDefines("+1"), vanishing = NestedDefines("");
    const std::string inIf = growing + "#if M9\n#endif\n";
    const std::string inScript = growing + "STRINGTABLE\nBEGIN\n  M9 \"x\"\nEND\n";
    // M0 is empty here, so the expansion yields no tokens however often it runs: a limit on the
    // size of the result alone would not stop it.
    const std::string empty = vanishing + "#if M9 1\n#endif\n";
    // Nesting that a damaged script carries past any real resource stops the compiler with an
    // error, not a crash: each level is a call.
    const std::string parentheses = "1 RCDATA\nBEGIN\n  " + std::string(100000, '(') + "1\nEND\n";
    // Each expansion of NEXT opens a parenthesis and meets NEXT again, so the nesting grows from
    // one short line.
    const std::string selfNesting = "#define NEXT (1 + NEXT\nSTRINGTABLE\nBEGIN\n  NEXT \"x\"\nEND\n";
    std::string popups = "1 MENU\nBEGIN\n", blocks = "1 VERSIONINFO\nBEGIN\n";
    for (int i = 0; i < 100; ++i) {
        popups += "POPUP \"x\"\nBEGIN\n";
        blocks += "BLOCK \"x\"\nBEGIN\n";
    }
    // Case holds bare pointers, so the strings above must stay alive and unchanged until the loop
    // is done.
    const Case multiplying[] = {
        {inIf.c_str(), 11, "macro 'M"},
        {inScript.c_str(), 13, "macro 'M"},
        {empty.c_str(), 11, "expands without end"},
        {parentheses.c_str(), 3, "expression nested too deeply"},
        {selfNesting.c_str(), 4, "expression nested too deeply"},
        {popups.c_str(), 129, "POPUP nested too deeply"},
        {blocks.c_str(), 129, "BLOCK nested too deeply"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(multiplying), std::end(multiplying));
    for (const Case& c : all) {
        SCOPED_TRACE(c.script);
        RunResult r = Compile(dir, c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.wroteOutput);
        // The colon after the number makes the match exact: "bad.rc:1:" is not found in
        // "bad.rc:11:".
        std::string where = "bad.rc:" + std::to_string(c.line) + ": error: ";
        EXPECT_NE(r.errors.find(where), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    }
    RunResult good = Compile(dir, "STRINGTABLE\nBEGIN\n  1 \"fine\"\nEND\n");
    EXPECT_EQ(good.exitCode, 0) << good.errors;
    EXPECT_TRUE(good.wroteOutput);
}

TEST(ResourceCompiler, ScriptBytesThatAreNotUtf8AreCp1252) {
    std::string dir = suite_test::MakeTempFolder("rc");
    // "\xE9t\x80" is not UTF-8: the bytes are taken as cp1252, stored as UTF-16 (U+00E9, U+20AC).
    RunResult r = Compile(dir, "STRINGTABLE\nBEGIN\n  1 \"\xE9t\x80\"\nEND\n");
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::ifstream in(dir + "/bad.cpp");
    std::stringstream text;
    text << in.rdbuf();
    // The entry starts with its length as a little-endian word, 3 characters, followed by U+00E9,
    // 't' (0x74) and U+20AC, low byte first.
    EXPECT_NE(text.str().find("0x03,0x00,0xe9,0x00,0x74,0x00,0xac,0x20,"), std::string::npos) << text.str();
}
