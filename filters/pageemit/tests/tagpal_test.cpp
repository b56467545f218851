// The tag palette's names from chapters and style sheets, flat and structured, and the refusal
// of damaged ones with the application's messages; the readers' bytes directly.
#include "pageemit_fixture.h"
#include "stylefile.h"
#include "stylefiles.h"

#include "win32/ole.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// Drives the tag palette call of pageemit.flt with chapters and style sheets that the pavonex
// helpers write, and reads the tag names back from a list box that is never shown. The fixture
// loads the module, binds its functions into flt_ and gathers the text of each message box, so a
// test can check names and refusals alike. Names() ties these together: it empties the list and
// the messages, makes the call and copies the entries out. The two StyleSheetBytes tests bypass
// the module and give bytes straight to the readers.
class TagPalette : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(OleInitialize(nullptr), S_OK);
        module_ = LoadLibraryA("pageemit.flt");
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(FltBindPage(module_, flt_));
        list_ =
            CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(list_, nullptr);
        // Answering IDOK lets a refusal return at once instead of waiting for a user.
        standin::SetBoxResponder([this](const standin::ShownBox& box) {
            boxes_.push_back(box.text);
            return IDOK;
        });
        CreateDirectoryA("C:\\STY", nullptr);
    }
    void TearDown() override {
        // The responder captured this fixture, so it goes first; a box shown later would otherwise
        // call into a destroyed object.
        standin::SetBoxResponder(nullptr);
        DestroyWindow(list_);
        FreeLibrary(module_);
        OleUninitialize();
    }
    // The palette's names after FltTagPalInitEx, which answers `result`.
    std::vector<std::string> Names(const std::string& source, BOOL& result) {
        SendMessageA(list_, LB_RESETCONTENT, 0, 0);
        // Emptied for each call, so boxes_ holds the messages of the latest one alone and tests
        // can call Names() repeatedly.
        boxes_.clear();
        result = flt_.FltTagPalInitEx(list_, source.c_str());
        std::vector<std::string> names;
        for (LRESULT i = 0; i < SendMessageA(list_, LB_GETCOUNT, 0, 0); ++i) {
            char text[64] = "";
            // LB_GETTEXT is not told the buffer's size, so names used in these tests must fit 64
            // bytes with their null.
            SendMessageA(list_, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            names.push_back(text);
        }
        return names;
    }

    HMODULE module_ = nullptr;
    FltPageFunctions flt_;
    HWND list_ = nullptr;
    std::vector<std::string> boxes_;
    const std::string root_ = "C:\\STY";
};

// The \xE9 byte lies outside ASCII and so exposes a missing code page conversion; the last name
// has 13 characters, one fewer than the name that ends a flat list below.
const std::vector<std::string> kTags = {"Body", "Head 1", "Caf\xE9", "Thirteen_char"};

TEST_F(TagPalette, NamesFromFlatChaptersAndStyleSheets) {
    std::string sheet = root_ + "\\BOOK.STY";
    ASSERT_TRUE(pavonex::WriteFlatStyleSheet(sheet, kTags));
    std::string chapter = root_ + "\\part1.chp";
    // The chapter holds only the sheet's path, so the sheet must exist before the chapter's names
    // are read.
    ASSERT_TRUE(pavonex::WriteFlatChapter(chapter, sheet));
    BOOL result = 0;
    EXPECT_EQ(Names(sheet, result), kTags); // from the OEM code page back to ANSI
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Names(chapter, result), kTags);
    EXPECT_EQ(result, 1);
    // Records longer than the least are read by their length; a name too long ends the list.
    ASSERT_TRUE(pavonex::WriteFlatStyleSheet(sheet, {"A", "B", "Fourteen_chars", "C"}, 300));
    EXPECT_EQ(Names(sheet, result), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(TagPalette, DamagedFlatFilesAreRefused) {
    std::string sheet = root_ + "\\bad.sty";
    std::string chapter = root_ + "\\bad.chp";
    const std::string notASheet = sheet + " is not a valid Pavonex style sheet";
    BOOL result = 0;

    ASSERT_TRUE(pavonex::WriteFlatStyleSheet(sheet, {"", "Body"})); // the first name empty
    EXPECT_TRUE(Names(sheet, result).empty());
    EXPECT_EQ(boxes_, std::vector<std::string>{notASheet});

    ASSERT_TRUE(pavonex::WriteFlatStyleSheet(sheet, {"Body", "Head"}, 100)); // records too short
    EXPECT_TRUE(Names(sheet, result).empty());
    EXPECT_EQ(boxes_, std::vector<std::string>{notASheet});

    ASSERT_TRUE(pavonex::WriteFlatStyleSheet(sheet, {"Body", "Head"}));
    std::string bytes = pageemit_test::ReadFile(standin::HostPath(sheet));
    // Nothing but the count changes: two records still follow, so a third would lie past the end
    // of the file.
    bytes[2] = 3; // three tags in a file of two
    std::ofstream(standin::HostPath(sheet), std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_TRUE(Names(sheet, result).empty());
    EXPECT_EQ(boxes_, std::vector<std::string>{notASheet});
    std::ofstream(standin::HostPath(sheet), std::ios::binary | std::ios::trunc)
        << bytes.substr(0, 200); // short header
    EXPECT_TRUE(Names(sheet, result).empty());
    EXPECT_EQ(boxes_, std::vector<std::string>{notASheet});

    std::ofstream(standin::HostPath(chapter), std::ios::binary)
        << "#D" << std::string(512, 'x'); // no path in it
    EXPECT_TRUE(Names(chapter, result).empty());
    EXPECT_EQ(boxes_, std::vector<std::string>{chapter + " is not a valid Pavonex chapter file"});

    // The next calls go round Names(), so the messages are emptied by hand; a missing file or an
    // empty name must answer 0 without a box.
    boxes_.clear();
    EXPECT_EQ(flt_.FltTagPalInitEx(list_, (root_ + "\\none.sty").c_str()), 0); // no such file
    EXPECT_EQ(flt_.FltTagPalInitEx(list_, ""), 0);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(TagPalette, NamesFromStructuredChaptersAndStyleSheets) {
    std::string sheet = root_ + "\\book2.sty";
    ASSERT_TRUE(pavonex::WriteStructuredStyleSheet(sheet, kTags));
    std::string chapter = root_ + "\\part2.CHP";
    ASSERT_TRUE(pavonex::WriteStructuredChapter(chapter, sheet));
    BOOL result = 0;
    EXPECT_EQ(Names(sheet, result), kTags);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Names(chapter, result), kTags);
    EXPECT_EQ(result, 1);
    // A 16-character name ends the list, and the call still succeeds.
    ASSERT_TRUE(pavonex::WriteStructuredStyleSheet(sheet, {"One", "Sixteen_chars_xx", "Two"}));
    // The flat form stopped at 14 characters, this one at 16; "Two" is not reached although it is
    // valid.
    EXPECT_EQ(Names(sheet, result), std::vector<std::string>{"One"});
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(boxes_.empty());
}

TEST(StyleSheetBytes, StructuredStreamsCutShortAreRefused) {
    std::vector<unsigned char> stream = pavonex::StyleSheetStream({"Body", "Head", "Note"});
    std::vector<std::string> names;
    ASSERT_TRUE(pageemit::ReadStructuredStyleSheet(stream.data(), stream.size(), names));
    EXPECT_EQ(names, (std::vector<std::string>{"Body", "Head", "Note"}));
    // The last cut lacks a single byte and must still be refused. What a refused read leaves in
    // names is not checked.
    for (size_t cut : {size_t{0}, size_t{31}, size_t{100}, size_t{300}, stream.size() - 1}) {
        names.clear();
        EXPECT_FALSE(pageemit::ReadStructuredStyleSheet(stream.data(), cut, names)) << cut;
    }
}

TEST(StyleSheetBytes, TheStyleSheetPathOfAChapter) {
    struct Case {
        std::string text;
        bool found;
        std::string path;
    };
    // The path starts at the letter before a colon and ends at a blank, a null or the end of the
    // text. The last case passes 15 bytes to keep its embedded null, so the path stops after 8
    // characters and F:\y is ignored.
    const Case cases[] = {
        {"Style C:\\STY\\BOOK.STY 12 x", true, "C:\\STY\\BOOK.STY"},
        {"D:/a.sty", true, "D:/a.sty"},
        {":no drive", false, ""},
        {"Chapter st, :e\\x.sty", false, ""}, // a blank is no drive letter
        {"no colon at all", false, ""},
        {std::string("E:\\x.sty\0 F:\\y", 15), true, "E:\\x.sty"},
    };
    for (const Case& c : cases) {
        // New for each case, so the cases without a path also prove that it stays empty.
        std::string path;
        EXPECT_EQ(
            pageemit::StyleSheetPathOf(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), path),
            c.found)
            << c.text;
        EXPECT_EQ(path, c.path);
    }
}

} // namespace
