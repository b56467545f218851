/*
 * Small procedure files are written into a custom folder to check what the catalogue makes of
 * them, and then the PostScript page built from a fill and the interpreter that draws it. The
 * catalogue is built once per process, so the fixture forgets it after each write and the next
 * lookup reads the new file. Lookups turn a name into an atom, and the atom then leads to the
 * stored name, the parameters and the body.
 */
#include "psfill.h"
#include "psinterp.h"
#include "udx_test.h"

#include "tempfile.h"
#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Each procedure holds an edge case: Grid has a second body line, Dots has blanks in its display
// name and no parameters, and Hatch has a lower-case header, seven parameters where five are kept,
// and a last line without a line end.
const char kProcedures[] = "%!PS procedures\n"
                           "%@F\n"
                           "/Grid{ 4 0 rect } bind def %Grid,2,Spacing=10,Width=3\n"
                           "line two of grid\n"
                           "%@S\n"
                           "/Dots { dup mul } % Round dots, 0\n"
                           "%@f\n"
                           "/Hatch[1 2]% hatch lines ,7,a=1,b=2,c=3,d=4,e=5,f=6,g=7\n"
                           "tail of hatch";

class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SeedEngineConfig("CustomDir=d:\\custom\r\n");
        std::filesystem::create_directories(standin::HostPath("D:\\custom"));
        PsFillResetTable();
        MemInit();
    }
    void TearDown() override {
        PsFillResetTable();
        MemTerm();
    }
    void Write(const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the catalogue is forgotten.
        std::ofstream(standin::HostPath("D:\\custom\\PSFILLS.TXT"), std::ios::binary) << text;
        PsFillResetTable();
    }
    std::string Body(uint16_t atom) {
        MemHandle block = PsFillLoadBody(atom);
        if (!block) return "(none)";
        const auto* bytes = static_cast<const uint8_t*>(MemLock(block, 2));
        // The length word has its low byte first: bytes 44 and 1 mean 44 + 256 = 300 characters.
        // The text is copied out before the block is freed.
        const size_t length = bytes[0] | bytes[1] << 8;
        std::string text(reinterpret_cast<const char*>(bytes + 2), length);
        MemFree(block);
        return text;
    }
};

TEST_F(CatalogueTest, EveryProcedureIsFoundByItsAtom) {
    Write(kProcedures);
    int count = 0;
    const PsFillEntry* table = PsFillTable(&count);
    ASSERT_EQ(count, 3);
    // Sorted by display name without regard to case.
    EXPECT_STREQ(table[0].displayName, "Grid");
    EXPECT_STREQ(table[1].displayName, "hatchlines");
    EXPECT_STREQ(table[2].displayName, "Rounddots");
    // The last name differs from the file only in case, so this also shows that lookups ignore
    // case. The kind letter does count, as the check on "S/Grid" after the loop shows.
    for (const char* name : {"F/Grid", "S/Dots", "F/Hatch", "f/hatch"}) {
        const uint16_t atom = PsFillFindAtom(name);
        ASSERT_NE(atom, 0) << name;
        char text[151];
        ASSERT_GT(PsFillGetName(atom, text, sizeof text), 0);
        EXPECT_EQ(lstrcmpiA(text, name), 0) << text;
    }
    EXPECT_EQ(PsFillFindAtom("S/Grid"), 0);
    EXPECT_EQ(PsFillGetName(0, nullptr, 0), 0);

    int16_t defaults[5];
    char names[5][21];
    EXPECT_EQ(PsFillGetParams(PsFillFindAtom("F/Grid"), defaults, names), 2);
    EXPECT_STREQ(names[0], "Spacing");
    EXPECT_EQ(defaults[0], 10);
    EXPECT_EQ(defaults[1], 3);
    EXPECT_STREQ(names[2], "");
    // More than five parameters keep the first five.
    EXPECT_EQ(PsFillGetParams(PsFillFindAtom("F/Hatch"), defaults, names), 5);
    EXPECT_STREQ(names[4], "e");
    EXPECT_EQ(defaults[4], 5);
    EXPECT_EQ(PsFillGetParams(12345, defaults, names), 0);
    EXPECT_EQ(defaults[0], 0);
}

TEST_F(CatalogueTest, BodiesRunToTheNextHeaderOrTheEnd) {
    Write(kProcedures);
    // In both expected texts the character straight after the name, '{' for Grid and '[' for
    // Hatch, is absent. Line feeds come back as CR LF, and no line end is added to the file's
    // unended last line.
    EXPECT_EQ(Body(PsFillFindAtom("F/Grid")), "/Grid 4 0 rect } bind def %Grid,2,Spacing=10,Width=3\r\n"
                                              "line two of grid\r\n");
    EXPECT_EQ(Body(PsFillFindAtom("F/Hatch")), "/Hatch1 2]% hatch lines ,7,a=1,b=2,c=3,d=4,e=5,f=6,g=7\r\n"
                                               "tail of hatch");
    EXPECT_EQ(Body(0), "(none)");
}

TEST_F(CatalogueTest, AtMostAHundredProcedures) {
    std::string text;
    // Numbering from 1000 gives every display name four digits, so sorting by text follows the
    // file's order. P99 is the hundredth procedure and the last one kept.
    for (int i = 0; i < 120; ++i)
        text += "%@F\n/P" + std::to_string(i) + " {} %Name" + std::to_string(1000 + i) + ",0\n";
    Write(text);
    int count = 0;
    PsFillTable(&count);
    EXPECT_EQ(count, kPsFillMaxEntries);
    EXPECT_NE(PsFillFindAtom("F/P99"), 0);
    EXPECT_EQ(PsFillFindAtom("F/P100"), 0);
}

TEST_F(CatalogueTest, EqualDisplayNamesKeepTheFilesOrder) {
    // Z stands before M in the file, so keeping "same" ahead of "SAME" cannot come from sorting by
    // procedure name.
    Write("%@F\n/Z %same,0\n%@F\n/A %Beta,0\n%@F\n/M %SAME,0\n");
    int count = 0;
    const PsFillEntry* table = PsFillTable(&count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(table[0].displayName, "Beta");
    EXPECT_STREQ(table[1].displayName, "same");
    EXPECT_STREQ(table[2].displayName, "SAME");
}

TEST_F(CatalogueTest, DamagedOrMissingFilesGiveAnEmptyCatalogue) {
    Write(std::string(kProcedures, 40) + std::string(1, '\0') + "rest");
    int count = -1;
    PsFillTable(&count);
    EXPECT_EQ(count, 0);
    const char* reason = nullptr;
    PsFillEntry entries[4];
    const std::string damaged = std::string("%@F\n/A %a,0\n") + std::string(1, '\0');
    EXPECT_EQ(PsFillParseCatalogue(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), entries,
                                   4, &reason),
              -1);
    EXPECT_STREQ(reason, kPsFillNotText);
    std::filesystem::remove(standin::HostPath("D:\\custom\\PSFILLS.TXT"));
    PsFillResetTable();
    PsFillTable(&count);
    EXPECT_EQ(count, 0);
    // The atom is made here by hand, so the 0 comes from the absent file and not from an unknown
    // atom.
    EXPECT_EQ(PsFillLoadBody(GlobalAddAtomA("F/Grid")), 0u);
    // A header at the very end, or a name line without a name, adds nothing.
    Write("%@F\n   {} %Nameless,0\n%@F");
    PsFillTable(&count);
    EXPECT_EQ(count, 0);
    // An empty file holds no procedure (and no bytes to search).
    Write("");
    PsFillTable(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PsFillLoadBody(GlobalAddAtomA("F/Grid")), 0u);
    EXPECT_EQ(PsFillParseCatalogue(nullptr, 0, entries, 4, &reason), 0);
    EXPECT_EQ(PsFillLoadBodyFrom(nullptr, 0, GlobalAddAtomA("F/Grid")), 0u);
}

} // namespace

namespace {

const char kLineProcedures[] = "%@F\n"
                               "/Lines { pop pop } bind def %Lines,2,Line width=2,Gap=4\n"
                               "%@F\n"
                               "/Plain { } bind def %Plain,0\n";

std::string ReadGolden(const char* name) {
    // A file that cannot be opened reads as an empty string, so the comparison with the page fails
    // instead of passing unnoticed.
    std::ifstream in(std::string(UDX_TEST_SOURCE_DIR) + "/golden/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(CatalogueTest, TheFillPageForTheInterpreter) {
    Write(kLineProcedures);
    FillPostScript fill{};
    fill.atom = static_cast<int16_t>(PsFillFindAtom("F/Lines"));
    ASSERT_NE(fill.atom, 0);
    fill.paramCount = 2;
    fill.params[0] = 2;
    fill.params[1] = 2;
    // The letter page centred on the origin.
    const WorldRect letter{-1079500, 1397000, 1079500, -1397000};
    const std::string page = PsFillPageText(&fill, &letter);
    EXPECT_EQ(page, ReadGolden("psfill_page.ps"));
    EXPECT_NE(page.find("%%BoundingBox: -1 -1 613 793\r"), std::string::npos);
    // The line width of 2 is raised by 8 to 10, then come the gap of 2 and the parameter count of
    // 2. Set to 1 below, the width is under the limit and stays 1.
    EXPECT_NE(page.find("10 2 2 /Lines @P\r"), std::string::npos);
    fill.params[0] = 1;
    EXPECT_NE(PsFillPageText(&fill, &letter).find("1 2 2 /Lines @P\r"), std::string::npos);
    FillPostScript plain{};
    plain.atom = static_cast<int16_t>(PsFillFindAtom("F/Plain"));
    EXPECT_NE(PsFillPageText(&plain, &letter).find("\r\n0 /Plain @P\r"), std::string::npos);
    // A procedure not in the catalogue still gives a page, without its body.
    plain.atom = 0;
    const std::string bare = PsFillPageText(&plain, &letter);
    EXPECT_EQ(bare.find(" @P\r"), std::string::npos);
    EXPECT_NE(bare.find("DoPSFill\rshowpage\r"), std::string::npos);
}

TEST_F(CatalogueTest, TheInterpreterIsTakenOnlyFromTheProgramsFolder) {
    ASSERT_EQ(TempInit(), 1);
    Write(kLineProcedures);
    // A module of the interpreter's name in the current folder is never loaded. The folder is one
    // of the test's own, so that it is not the programs folder whatever folder the test starts in.
    const std::filesystem::path started = std::filesystem::current_path();
    // mkdtemp writes the folder's real name over the six X characters, so own holds the path to
    // use from then on.
    std::string own = (std::filesystem::temp_directory_path() / "plantXXXXXX").string();
    ASSERT_NE(::mkdtemp(own.data()), nullptr);
    std::filesystem::current_path(own);
    std::ofstream(own + "/jrxpsi60.dll") << "not a module";
    std::vector<std::string> boxes;
    standin::SetBoxResponder([&](const standin::ShownBox& box) {
        boxes.push_back(box.text);
        return IDOK;
    });
    FillPostScript fill{};
    fill.atom = static_cast<int16_t>(PsFillFindAtom("F/Lines"));
    const WorldRect box{0, 1000, 1000, 0};
    // The module beside the program is loaded and refuses a block without a device; the planted
    // file would have failed to load and brought the warning box.
    EXPECT_EQ(PsFillRender(nullptr, &fill, &box), 0);
    // The responder refers to the local boxes, so it is removed before the test ends. The old
    // current folder is restored before the test's own one is deleted.
    standin::SetBoxResponder(nullptr);
    std::filesystem::current_path(started);
    std::filesystem::remove_all(own);
    EXPECT_TRUE(boxes.empty());
    TempTerm();
}
