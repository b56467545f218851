// dbhost over both indexed-file drivers, on a fresh copy of the sample database: information,
// listing and dumping tables, finding, adding and deleting entries, creating index files, and
// the messages of failures.
#include "commands.h"
#include "sampledb.h"

#include "suite_test.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

class Dbhost : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = suite_test::MakeTempFolder("dbhost");
        ASSERT_EQ(sampledb::WriteSampleDatabase(folder_), "");
    }
    static Result Run(std::vector<std::string> args) {
        std::ostringstream out, err;
        int code = dbhost::Run(args, out, err);
        return {code, out.str(), err.str()};
    }
    static std::string Table(const char* name) { return folder_ + "/" + name; }
    static std::string FirstLines(const std::string& text, int n) {
        size_t end = 0;
        for (int i = 0; i < n && end != std::string::npos; ++i)
            end = text.find('\n', end + (i ? 1 : 0));
        return text.substr(0, end == std::string::npos ? text.size() : end + 1);
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static inline std::string folder_;
};

TEST_F(Dbhost, UsageAndInformation) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err; // start of the messages
    };
    const Case cases[] = {
        {{"--help"}, 0, "", ""},
        {{}, 2, "", "dbhost: a driver and a command are needed"},
        {{"isambridge", "frobnicate"}, 2, "", "dbhost: no such command: frobnicate"},
        {{"nosuchdriver", "info"}, 1, "", "dbhost: cannot load the driver nosuchdriver"},
        {{"isambridge", "info"}, 0, "name: (none given)\nkind: 4\nversion: 3.01\n", ""},
        {{"keybridge", "info"}, 0, "name: (none given)\nkind: 3\nversion: 3.01\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code);
        if (c.args.size() == 1) {
            EXPECT_NE(r.out.find("usage: dbhost"), std::string::npos);
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
}

TEST_F(Dbhost, ListsTheTablesEachDriverOpens) {
    Result isam = Run({"isambridge", "tables", folder_});
    EXPECT_EQ(isam.code, 0);
    // A dictionary counts its keys: several may lead to one record.
    EXPECT_EQ(isam.out, "GLOSSARY.DAT\t36 keys\tLeft Term (text 16), Right Term (text 32)\n"
                        "TAGS.DAT\t12 keys\tLeft Term (text 12), Right Term (text 32)\n"
                        "UNITS.DAT\t11 keys\tLeft Term (text 8), Right Term (text 32)\n");
    Result keys = Run({"keybridge", "tables", folder_});
    EXPECT_EQ(keys.code, 0);
    EXPECT_NE(keys.out.find("AUTHORS.IDX\t16 records\tKey Value (text 20), Record Number (long 4)\n"),
              std::string::npos);
    EXPECT_NE(keys.out.find("TOPICS.IDX\t22 records"), std::string::npos);
    EXPECT_EQ(keys.out.find(".DAT"), std::string::npos);
}

TEST_F(Dbhost, DumpsThroughBothDrivers) {
    Result glossary = Run({"isambridge", "dump", Table("GLOSSARY.DAT")});
    EXPECT_EQ(glossary.code, 0);
    EXPECT_EQ(FirstLines(glossary.out, 3),
              "Left Term\tRight Term\nascender\thampe montante\nbaseline\tligne de base\n");
    EXPECT_EQ(std::count(glossary.out.begin(), glossary.out.end(), '\n'), 37);
    // Values holding the delimiter or a quote are quoted.
    Result tags = Run({"isambridge", "dump", Table("TAGS.DAT"), "-d", ",", "--no-header"});
    EXPECT_EQ(FirstLines(tags.out, 2), "BODY,\"Body text, 10/12 serif\"\nBULLET,\"Bulleted list, 10/12\"\n");
    Result authors = Run({"keybridge", "dump", Table("AUTHORS.IDX")});
    EXPECT_EQ(authors.code, 0);
    EXPECT_EQ(FirstLines(authors.out, 3), "Key Value\tRecord Number\nBringhurst\t2\nBringhurst\t18\n");
}

TEST_F(Dbhost, FindAddAndDeleteEntries) {
    struct Step {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    };
    const std::string topics = Table("TOPICS.IDX"), glossary = Table("GLOSSARY.DAT");
    const Step steps[] = {
        {{"keybridge", "find", topics, "dash", "--all"},
         0,
         "Key Value\tRecord Number\ndashes\t10\ndashes\t11\n",
         ""},
        {{"keybridge", "add", topics, "Key Value=kerning", "Record Number=18"}, 0, "added\n", ""},
        {{"keybridge", "add", topics, "Key Value=kerning", "Record Number=x"},
         1,
         "",
         "dbhost: Record Number takes a whole number from -2147483648 to 2147483647, not x\n"},
        {{"keybridge", "add", topics, "Key value=kerning"},
         1,
         "",
         "dbhost: DB_FldGetHandle failed with 138: Field name not found: Key value\n"},
        {{"keybridge", "find", topics, "kern"}, 0, "Key Value\tRecord Number\nkerning\t18\n", ""},
        {{"keybridge", "delete", topics, "kerning"}, 0, "deleted\n", ""},
        {{"keybridge", "find", topics, "kern"},
         1,
         "",
         "dbhost: DB_FldFind failed with 778: Index not found: no key of " + topics +
             " begins with \"kern\"\n"},
        // A second key for GLOSSARY's third record.
        {{"isambridge", "add", glossary, "--from", "3", "Left Term=edge bleed"}, 0, "added\n", ""},
        {{"isambridge", "find", glossary, "edge bleed"}, 0, "Left Term\tRight Term\nbleed\tfond perdu\n", ""},
        {{"isambridge", "add", glossary, "Left Term=orphan key"}, 1, "", "dbhost: DB_RecInsert failed with"},
        {{"isambridge", "delete", glossary, "edge bleed"}, 0, "deleted\n", ""},
        {{"isambridge", "find", glossary, "edge bleed"},
         1,
         "",
         "dbhost: DB_FldFind failed with 1034: Dictionary entry not found: " + glossary +
             " has no key \"edge bleed\" (isambridge finds whole keys)\n"},
        {{"isambridge", "delete", glossary, "--record", "99"},
         1,
         "",
         "dbhost: no key of " + glossary + " leads to record 99\n"},
        {{"isambridge", "dump", Table("MISSING.DAT")},
         1,
         "",
         "dbhost: DB_TblOpen failed with 1027: Failed to open dictionary index\n"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.args[1] + " " + (s.args.size() > 3 ? s.args[3] : ""));
        Result r = Run(s.args);
        EXPECT_EQ(r.code, s.code);
        EXPECT_EQ(r.out, s.out);
        EXPECT_EQ(r.err.substr(0, s.err.size()), s.err);
    }
    EXPECT_NE(Run({"isambridge", "tables", folder_}).out.find("GLOSSARY.DAT\t36 keys"), std::string::npos);
}

// A record number means the record: the one an index entry leads to, whatever the entry's place
// in key order. UNITS' keys run in another order than its records ("cic" leads to record 8,
// "cm" to record 1), and AUTHORS holds several keys of one author, each with its own record.
TEST_F(Dbhost, ARecordNumberMeansTheRecord) {
    const std::string folder = suite_test::MakeTempFolder("records");
    ASSERT_EQ(sampledb::WriteSampleDatabase(folder), "");
    const std::string units = folder + "/UNITS.DAT", index = folder + "/UNITS.DAX",
                      authors = folder + "/AUTHORS.IDX";
    struct Step {
        std::vector<std::string> args;
        int code;
        std::string out; // standard output, or the start of the messages when the code is not 0
    };
    const Step steps[] = {
        // Second keys for records 8 and 1, each with its record's right term.
        {{"isambridge", "add", units, "--from", "8", "Left Term=cicero"}, 0, "added\n"},
        {{"isambridge", "add", units, "--from", "1", "Left Term=cms"}, 0, "added\n"},
        {{"isambridge", "find", units, "cicero", "--no-header"}, 0, "cic\tcicero\n"},
        {{"isambridge", "find", units, "cms", "--no-header"}, 0, "cm\tcentimetre\n"},
        {{"keybridge", "find", index, "ci", "--all", "--no-header"}, 0, "cic\t8\ncicero\t8\n"},
        // With two keys leading to it, a record is not deleted by its number, not even in part.
        {{"isambridge", "delete", units, "--record", "8"},
         1,
         "dbhost: 2 keys lead to record 8 (\"cic\", \"cicero\")"},
        {{"isambridge", "delete", units, "cicero"}, 0, "deleted\n"},
        {{"isambridge", "delete", units, "--record", "8"}, 0, "deleted\n"},
        {{"isambridge", "delete", units, "--record", "8"},
         1,
         "dbhost: no key of " + units + " leads to record 8\n"},
        {{"isambridge", "add", units, "--from", "8", "Left Term=cic"}, 1, "dbhost: no key of " + units},
        {{"isambridge", "add", units, "--from", "0"}, 2, "dbhost: --from takes a record number from 1 to"},
        {{"keybridge", "delete", authors, "--record", "18"}, 0, "deleted\n"},
        {{"keybridge", "find", authors, "Bringhurst", "--all", "--no-header"},
         0,
         "Bringhurst\t2\nBringhurst\t19\nBringhurst\t33\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.args[1] + " " + step.args.back());
        Result r = Run(step.args);
        EXPECT_EQ(r.code, step.code) << r.err;
        if (step.code == 0)
            EXPECT_EQ(r.out, step.out);
        else
            EXPECT_EQ(r.err.substr(0, step.out.size()), step.out);
    }
    // Every key but record 8's is there, each leading where it did.
    Result keys = Run({"keybridge", "dump", index, "--no-header"});
    EXPECT_EQ(keys.out, "cm\t1\ncms\t1\nddp\t2\nem\t9\nen\t10\nin\t3\nmm\t4\npc\t5\npt\t6\npx\t7\nq\t11\n");
}

// A value that does not fit its field is refused with the field's limit, and nothing is added:
// the driver would cut a key (two keys becoming one) or a number without a word.
TEST_F(Dbhost, ValuesThatDoNotFitAreRefused) {
    const std::string folder = suite_test::MakeTempFolder("limits");
    ASSERT_EQ(sampledb::WriteSampleDatabase(folder), "");
    const std::string topics = folder + "/TOPICS.IDX", glossary = folder + "/GLOSSARY.DAT";
    const std::string key20 = "abcdefghijklmnopqrst";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {{"keybridge", "add", topics, "Key Value=" + key20 + "u", "Record Number=1"},
         1,
         "dbhost: Key Value holds at most 20 characters, and \"" + key20 + "u\" has 21\n"},
        {{"keybridge", "add", topics, "Key Value=x", "Record Number=99999999999"},
         1,
         "dbhost: Record Number takes a whole number from -2147483648 to 2147483647, not 99999999999\n"},
        {{"keybridge", "add", topics, "Key Value=x", "Record Number=2147483648"},
         1,
         "dbhost: Record Number takes a whole number from -2147483648 to 2147483647, not 2147483648\n"},
        {{"isambridge", "add", glossary, "--from", "1", "Left Term=seventeen letters"},
         1,
         "dbhost: Left Term holds at most 16 characters, and \"seventeen letters\" has 17\n"},
        // What fits goes in as it is.
        {{"keybridge", "add", topics, "Key Value=" + key20, "Record Number=2147483647"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(Run({"keybridge", "find", topics, key20, "--no-header"}).out, key20 + "\t2147483647\n");
    EXPECT_NE(Run({"keybridge", "tables", folder}).out.find("TOPICS.IDX\t23 records"), std::string::npos);
    EXPECT_NE(Run({"isambridge", "tables", folder}).out.find("GLOSSARY.DAT\t36 keys"), std::string::npos);
}

// Adding to an index on a full disk fails with the library's write error and says so; the
// program does not die, and the index still reads.
TEST_F(Dbhost, AnAddOnAFullDiskFailsWithAMessage) {
    int rc = suite_test::RunOnSmallDisk(1 << 20, [](const std::string& disk) {
        const std::string table = disk + "/FULL.IDX";
        if (Run({"keybridge", "create", table, "16"}).code != 0) return 10;
        if (!suite_test::FillDisk(disk, 0)) return 11;
        for (int i = 0; i < 20000; ++i) {
            Result r = Run({"keybridge", "add", table, "Key Value=key" + std::to_string(i),
                            "Record Number=" + std::to_string(i + 1)});
            if (r.code == 0) continue;
            if (r.code != 1) return 12;
            if (r.err !=
                "dbhost: DB_RecInsert failed with 9: The file could not be written: the disk may be full\n")
                return 13;
            Result dump = Run({"keybridge", "dump", table});
            return dump.code == 0 && std::count(dump.out.begin(), dump.out.end(), '\n') == i + 1 ? 0 : 14;
        }
        return 15;
    });
    if (rc == suite_test::kNoSmallDisk) GTEST_SKIP() << "no mount namespace for a small disk here";
    EXPECT_EQ(rc, 0) << "12: no clean failure, 13: the message, 14: the index after it, 15: never full";
}

TEST_F(Dbhost, CreatesAnEmptyIndexFile) {
    const std::string created = Table("NEW.IDX");
    EXPECT_EQ(Run({"keybridge", "create", created, "16"}).out, "created\n");
    EXPECT_EQ(Run({"keybridge", "fields", created}).out, "Key Value\ttext\t20\nRecord Number\tlong\t4\n");
    Result empty = Run({"keybridge", "dump", created});
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.out, "Key Value\tRecord Number\n");
    EXPECT_EQ(Run({"keybridge", "create", created, "0"}).code, 2);
}

// The program takes its arguments in the locale's encoding and prints in it: a UTF-8 path names
// the file a user sees, and the host's code page 1252 text comes out as UTF-8.
TEST(DbhostConsole, ArgumentsAndOutputInTheLocalesEncoding) {
    // The program sits beside this test program.
    std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    std::string folder = suite_test::DataRootFolder() + "/console";
    std::filesystem::create_directories(folder);
    std::string table = folder + "/Prix\u20ac \u00e9t\u00e9.IDX"; // UTF-8, as typed
    auto dbhost = [&](const std::string& arguments) {
        std::string command = "LC_ALL=C.UTF-8 '" + bin + "/dbhost' keybridge " + arguments + " 2>&1";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char chunk[256];
            while (size_t n = std::fread(chunk, 1, sizeof chunk, p))
                out.append(chunk, n);
            pclose(p);
        }
        return out;
    };
    EXPECT_EQ(dbhost("create '" + table + "' 8"), "created\n");
    EXPECT_TRUE(std::filesystem::exists(table));
    EXPECT_EQ(dbhost("add '" + table + "' 'Key Value=cl\u00e9' 'Record Number=1'"), "added\n");
    EXPECT_EQ(dbhost("dump '" + table + "' --no-header"), "cl\u00e9\t1\n");
    // Inside, the key is the code page's.
    std::ostringstream out, err;
    EXPECT_EQ(dbhost::Run({"keybridge", "dump", folder + "/Prix\x80 \xE9t\xE9.IDX", "--no-header"}, out, err),
              0);
    EXPECT_EQ(out.str(), "cl\xE9\t1\n");
    EXPECT_EQ(dbhost("dump '" + folder + "/\u4e2d.IDX'").substr(0, 7), "dbhost:"); // not in the code page
}

TEST_F(Dbhost, RunsAFilterOverATable) {
    std::string layout = folder_ + "/glossary.lay";
    std::string output = folder_ + "/glossary.htm";
    std::ofstream(layout, std::ios::binary) << "{TITLE:Terms & translations}\n"
                                               "{TABLESTART:2,0}\\\n"
                                               "@record\n"
                                               "{ROWSTART:0}[Left Term]{CELLSEPARATOR}[Right Term]{ROWEND}\n"
                                               "@end\n"
                                               "{TABLEEND}\\\n"
                                               "\\{done\\}\\x21\n";
    Result r = Run({"isambridge", "filter", Table("GLOSSARY.DAT"), "webemit.flt", layout, output});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "filter: HTML\ntags: P H1 H2 H3 H4 H5 H6\nwritten: 36 records to " + output + "\n");
    std::ifstream in(output, std::ios::binary);
    std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // In a process that never had table settings, tables have no borders, spacing or padding.
    const std::string start =
        "<TITLE>Terms &amp; translations</TITLE>\r\n\r\n"
        "<TABLE BORDER=0 FRAME=void RULES=none CELLSPACING=\"0px\" CELLPADDING=\"0px\">\r\n"
        "<CAPTION>&nbsp;</CAPTION>\r\n<TBODY>";
    EXPECT_EQ(html.substr(0, start.size()), start);
    EXPECT_NE(html.find("<TBODY><TR><TD>ascender</TD><TD>hampe montante</TD></TR>\r\n"), std::string::npos);
    EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 2 + 2 + 36 + 2);
    const std::string end = "</TR>\r\n</TABLE>\r\n{done}!\r\n";
    ASSERT_GE(html.size(), end.size());
    EXPECT_EQ(html.substr(html.size() - end.size()), end);

    struct Case {
        std::string layoutText;
        std::string err;
    };
    const Case cases[] = {
        {"@record\nno end\n", "dbhost: " + layout + ": @record without @end\n"},
        {"{NOSUCHMACRO}\n", "dbhost: the filter has no macro NOSUCHMACRO\n"},
        {"@record\n[No Such Field]\n@end\n", "dbhost: no field named No Such Field\n"},
        {"{TITLE:open\n", "dbhost: no closing } in: {TITLE:open\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(layout, std::ios::binary | std::ios::trunc) << c.layoutText;
        Result bad = Run({"isambridge", "filter", Table("GLOSSARY.DAT"), "webemit.flt", layout, output});
        EXPECT_EQ(bad.code, 1);
        EXPECT_EQ(bad.err, c.err);
    }
    // A failed run, also one that fails midway (no such field), leaves the last output whole
    // and nothing beside it.
    std::ifstream again(output, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), html);
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_NE(entry.path().extension(), ".TMP") << entry.path();
    Result noFilter = Run({"isambridge", "filter", Table("GLOSSARY.DAT"), "nosuch.flt", layout, output});
    EXPECT_EQ(noFilter.err, "dbhost: cannot load the filter nosuch.flt\n");
}

// A layout is read as the text it is: UTF-8 (as Linux editors write it) or code page 1252, with
// LF or CR LF line ends, to the same page; a UTF-8 character the code page lacks is refused,
// named. An output that is a device is written as it stands.
TEST_F(Dbhost, LayoutsInEitherEncodingAndLineEnd) {
    const std::string folder = suite_test::MakeTempFolder("layouts");
    const std::string page1252 = "Unit\xE9s \x80\n@record\n[Left Term] \xB7 [Right Term]\n@end\n";
    struct Case {
        const char* name;
        std::string layout;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {"cp1252.lay", page1252, 0, ""},
        {"utf8.lay", "Unit\xC3\xA9s \xE2\x82\xAC\n@record\n[Left Term] \xC2\xB7 [Right Term]\n@end\n", 0, ""},
        {"utf8-bom.lay",
         "\xEF\xBB\xBFUnit\xC3\xA9s \xE2\x82\xAC\r\n@record\r\n[Left Term] \xC2\xB7 [Right Term]\r\n@end\r\n",
         0, ""},
        {"crlf.lay", "Unit\xE9s \x80\r\n@record\r\n[Left Term] \xB7 [Right Term]\r\n@end\r\n", 0, ""},
        {"beyond.lay", "Units\n@record\n[Left Term] \xE4\xB8\xAD\n@end\n", 1,
         "beyond.lay: line 3 holds the character U+4E2D, which code page 1252 lacks"},
    };
    std::string first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* filter : {"webemit.flt", "pageemit.flt"}) {
            std::string layout = folder + "/" + c.name, output = folder + "/" + c.name + "." + filter;
            std::ofstream(layout, std::ios::binary) << c.layout;
            Result r = Run({"isambridge", "filter", Table("UNITS.DAT"), filter, layout, output});
            EXPECT_EQ(r.code, c.code) << r.err;
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
            if (c.code != 0) continue;
            std::string expected = ReadText(folder + "/cp1252.lay." + filter);
            EXPECT_EQ(ReadText(output), expected);
            EXPECT_NE(expected.find("cicero"), std::string::npos) << expected;
        }
    }
    Result devnull =
        Run({"isambridge", "filter", Table("UNITS.DAT"), "webemit.flt", folder + "/cp1252.lay", "/dev/null"});
    EXPECT_EQ(devnull.code, 0) << devnull.err;
    EXPECT_NE(devnull.out.find("written: 11 records to /dev/null"), std::string::npos);
}

// A layout that drops the rest of its page: the page is closed all the same, and the run does
// not pass for a success.
TEST_F(Dbhost, AnIncompletePageIsNoSuccess) {
    std::string layout = folder_ + "/cut.lay";
    std::string output = folder_ + "/cut.htm";
    std::ofstream(layout, std::ios::binary) << "\\x01<HTML><BODY>\\x04\n"
                                               "@record\n[Left Term]\n@end\n"
                                               "\\x05\\x01</BODY></HTML>\\x04\n";
    Result r = Run({"isambridge", "filter", Table("UNITS.DAT"), "webemit.flt", layout, output});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "filter: HTML\ntags: P H1 H2 H3 H4 H5 H6\n");
    EXPECT_EQ(r.err,
              "dbhost: warning: the layout switched the output off and never on again: the last 16 bytes "
              "of the page were dropped\n"
              "dbhost: the output is incomplete: " +
                  output + "\n");
    std::ifstream in(output, std::ios::binary);
    std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(html.size(), 20u);
    EXPECT_EQ(html.substr(0, 14), "<HTML><BODY>\r\n");
    EXPECT_EQ(html.substr(html.size() - 16), "\r\n</BODY></HTML>");
}

// The tagged-text filter over the sample glossary by the bundled layout writes what the golden
// file holds; a table without a layout gets a title and a table paragraph of every field.
TEST_F(Dbhost, RunsTheTaggedTextFilter) {
    std::string output = folder_ + "/glossary.txt";
    Result r = Run({"isambridge", "filter", Table("GLOSSARY.DAT"), "pageemit.flt",
                    DBHOST_SAMPLES_DIR "/layouts/glossary-tagged.lay", output});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "filter: Zelta PAVONEX\ntags:\nwritten: 36 records to " + output + "\n");
    EXPECT_EQ(ReadText(output), ReadText(DBHOST_TEST_DIR "/glossary-tagged.txt"));

    output = folder_ + "/units.txt";
    r = Run({"isambridge", "filter", Table("UNITS.DAT"), "pageemit.flt", output});
    EXPECT_EQ(r.code, 0) << r.err;
    std::string text = ReadText(output);
    EXPECT_EQ(text.substr(0, 20), "@Title = UNITS.DAT\r\n");
    EXPECT_NE(text.find("\r\n\r\n@Z_TBL_BEG = COLUMNS(2),"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 17), "\r\n\r\n@Z_TBL_END = ");
    // The hand-on to a web browser is the HTML filter's.
    r = Run({"isambridge", "filter", Table("UNITS.DAT"), "pageemit.flt", output, "--browser", "1"});
    EXPECT_EQ(r.code, 2);
}

} // namespace
