// The import into the desktop-publishing application through its automation stand-in: a run's
// text and the frames its CREATEFRAME macros asked for, frame numbers that continue those of the
// chapter, clearing a chapter of a run's frames, printing, the publication and chapter queries,
// and tag names from an open publication. What the application was asked is read from its journal.
#include "pageemit_fixture.h"

#include "pageemit_res.h"
#include "recfmt.h"
#include "suite_test.h"

#include "win32/ole.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pageemit_test::B;

constexpr const char* kPublication = "C:\\Pavonex\\book.pub";
constexpr const char* kRun = "C:\\out\\run.txt";

// Reads the file anew at each call, so the result covers the test up to that moment.
std::vector<std::string> Journal() {
    std::vector<std::string> lines;
    std::string text = suite_test::ReadSystemFile("C:\\Pavonex\\journal.txt");
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        // A last line without a line end is kept, while a final line end adds no empty line:
        // "a\r\nb" and "a\r\nb\r\n" both give two lines.
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// The journal's lines of the given methods only.
std::vector<std::string> Calls(const std::vector<std::string>& methods) {
    std::vector<std::string> kept;
    for (const std::string& line : Journal()) {
        // A call without arguments has no space; find then gives npos and the whole line is the
        // name, as with "FileNew".
        std::string name = line.substr(0, line.find(' '));
        // Kept in journal order, whatever the order of the methods asked for, so callers can check
        // the sequence of calls.
        if (std::find(methods.begin(), methods.end(), name) != methods.end()) kept.push_back(line);
    }
    return kept;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    // The whole line must match, arguments included.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class Import : public ::testing::Test {
  protected:
    void SetUp() override {
        // Ends the process if a test hangs for five minutes, for instance in a modal dialog nobody
        // answers; TearDown cancels it.
        alarm(300);
        ASSERT_EQ(OleInitialize(nullptr), S_OK);
        // Registered once a process: no case takes the application's registration away.
        static bool registered = false;
        if (!registered) {
            // A failed assertion leaves SetUp before the flag is set, so the next test tries to
            // register again.
            ASSERT_EQ(std::system((suite_test::ProgramFolder() + "/pavonex /RegServer").c_str()), 0);
            registered = true;
        }
        // The colour test leaves an answer in this file; without the deletion a later test's
        // colour dialog would find it.
        DeleteFileA("C:\\Pavonex\\Pavonex.ini");
        DeleteFileA("C:\\Pavonex\\journal.txt");
        // Fails when the folder is already there, which does not matter, so the result is ignored.
        CreateDirectoryA("C:\\out", nullptr);
        // Chapter "Intro" holds frames of an earlier run on its first page; "Body" has three
        // pages, the last of them empty, and frames up to RCX_7 on the second.
        suite_test::WriteSystemFile(kPublication,
                                    "[Paragraph Tags]\r\nCount=3\r\n1=Body\r\n2=\r\n3=Head\r\n"
                                    "[Chapters]\r\nCount=2\r\n1=Intro\r\n2=Body\r\n"
                                    "[Frame Tags]\r\nNames=Side|Wide\r\n"
                                    "[Intro]\r\nPages=3\r\nTextFiles=RUN.TXT\r\nPage1=RCX_1|Logo\r\n"
                                    "[Body]\r\nPages=3\r\nPage2=RCX_5|Pic|RCX_7\r\n");
        // The text file that the text frames of several tests import.
        suite_test::WriteSystemFile("C:\\text\\notes.txt", "Notes.");
        module_ = LoadLibraryA("pageemit.flt");
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(FltBindPage(module_, flt_));
        keywords_ = pageemit_test::KeywordIndexes(module_);
        // Reads answer_ when a box is shown, so a test can change the answer between two calls.
        standin::SetBoxResponder([this](const standin::ShownBox& box) {
            boxes_.push_back(box.text);
            return answer_;
        });
    }
    void TearDown() override {
        standin::SetBoxResponder(nullptr);
        // flt_ points into the module, so the shutdown must come before FreeLibrary; COM stays
        // initialised until both are done.
        flt_.FltShutdown();
        FreeLibrary(module_);
        OleUninitialize();
        alarm(0);
    }

    // One run into kRun: a paragraph, then the frames asked for by CREATEFRAME texts; the
    // markers the macros returned.
    std::vector<std::string> Run(const char* publication, uint32_t append,
                                 const std::vector<std::string>& frames, const char* settings = "") {
        FltContext c = flt_.FltInitEx(nullptr, publication, append, settings);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_NE(c, nullptr);
        HFILE file = _lcreat(kRun, 0);
        EXPECT_NE(file, HFILE_ERROR);
        std::vector<std::string> markers;
        auto write = [&](const std::string& text) {
            // FltWrite counts in 16 bits, so a text here must stay below 65536 bytes.
            flt_.FltWrite(file, text.data(), static_cast<uint16_t>(text.size()));
        };
        auto macro = [&](const char* keyword, const std::string& text) {
            const char* result = nullptr;
            // Looking up a keyword the map does not have adds it with index 0, so a misspelt
            // keyword here would run whichever macro has that index.
            int32_t n = flt_.FltProcessMacro(c, keywords_[keyword], text.c_str(),
                                             static_cast<int32_t>(text.size()), &result);
            // Copied at once, so the marker no longer depends on the module's buffer when the next
            // macro runs. Zero or a negative count gives an empty text.
            std::string out = n > 0 ? std::string(result, static_cast<size_t>(n)) : std::string();
            write(out);
            return out;
        };
        // Writes the paragraph's opening, "@Body = " in the finished file.
        macro("TAG", "Body");
        write("Text with frames ");
        for (const std::string& frame : frames)
            markers.push_back(macro("CREATEFRAME", frame));
        // Needs the context, so it comes before FltCloseEx.
        EXPECT_EQ(flt_.FltPostProcessData(c), 1);
        flt_.FltCloseEx(c);
        _lclose(file);
        return markers;
    }

    HMODULE module_ = nullptr;
    FltPageFunctions flt_;
    std::map<std::string, int> keywords_;
    std::vector<std::string> boxes_;
    // Yes lets an import without a chosen publication create a new one.
    int answer_ = IDYES;
};

TEST_F(Import, ARunIntoANewPublicationWithItsFrames) {
    // The fields are tag, width, height, path, then four more that end with the anchor sign.
    // Journal sizes are ten times those given, 100 by 50 becoming 1000 by 500, and a size of 0
    // becomes 254000.
    std::vector<std::string> markers =
        Run("", 0, {"Side,100,50,C:\\text\\notes.txt,0,51,0,[-]", "Tall,0,0,C:\\pic\\a.bmp,2,7,0,[^]"});
    // A new publication has no frames, so numbering starts at 1. Bytes 17 and 19 around each
    // marker appear in the file as "<" and ">".
    EXPECT_EQ(markers, (std::vector<std::string>{B(17) + "$&RCX_1" + B(19), B(17) + "$&RCX_2" + B(19)}));
    EXPECT_EQ(suite_test::ReadSystemFile(kRun), "@Body = Text with frames <$&RCX_1><$&RCX_2>");

    EXPECT_EQ(flt_.FltToDTPEx(nullptr, "", kRun), 1);
    EXPECT_EQ(
        boxes_,
        std::vector<std::string>{
            "A Publication was not selected in Output Setup\nDo you want to publish to a new Publication?"});
    // For each frame the marker is searched for before the frame is created, then come tag, anchor
    // and content. Both tags are added first because a new publication has neither. The sign "[-]"
    // gives anchor 1 and "[^]" gives 2.
    EXPECT_EQ(Calls({"FileNew", "SetVisible", "FrameFirst", "FileImportText", "FileImportPicture",
                     "EditInitFindText", "FormatCreateFrame", "FrameTagAddNew", "FormatSetFrameTag",
                     "FormatFrameAnchor", "FormatAttachTextFile", "FormatAttachPicture"}),
              (std::vector<std::string>{"FileNew",
                                        "SetVisible 1 1",
                                        "FrameFirst",
                                        "SetVisible 1 1",
                                        "FileImportText \"C:\\out\\run.txt\" 52 0 0 1",
                                        "FormatAttachTextFile \"run.txt\"",
                                        "EditInitFindText \"<$&RCX_1>\"",
                                        "FormatCreateFrame 1000 500 \"RCX_1\"",
                                        "FrameTagAddNew \"Side\" \"Default\"",
                                        "FormatSetFrameTag \"Side\"",
                                        "FormatFrameAnchor 1 1 3 0",
                                        "FileImportText \"C:\\text\\notes.txt\" 51 1 0 1",
                                        "FormatAttachTextFile \"notes.txt\"",
                                        "EditInitFindText \"<$&RCX_2>\"",
                                        "FormatCreateFrame 254000 254000 \"RCX_2\"",
                                        "FrameTagAddNew \"Tall\" \"Default\"",
                                        "FormatSetFrameTag \"Tall\"",
                                        "FormatFrameAnchor 1 2 3 0",
                                        "FileImportPicture \"C:\\pic\\a.bmp\" 7 1 1",
                                        "FormatAttachPicture \"C:\\pic\\a.bmp\""}));
    // The frames list is gone with the frames made.
    EXPECT_EQ(flt_.FltCloseDocument(), 1);
    // Names come without their folder, the run's own text first; the picture is not listed, and an
    // index past the end gives an empty string.
    EXPECT_STREQ(flt_.FltGetTextFileAtEx(0), "run.txt");
    EXPECT_STREQ(flt_.FltGetTextFileAtEx(1), "notes.txt"); // the text frame's
    EXPECT_STREQ(flt_.FltGetTextFileAtEx(2), "");
    EXPECT_NE(flt_.FltIsPubModifiedEx(), 0);
}

// The frames list is split at commas; a path's own commas, even ones followed by what looks
// like the line's later fields, stay in the path.
TEST_F(Import, CommasInAFramesPathReadBackWhole) {
    suite_test::WriteSystemFile("C:\\text\\Smith, John.txt", "Notes.");
    // The second frame has an empty tag and the path "C:\\pic\\a,1,2,0,[v].bmp". Only the first
    // three fields and the last four are separate from the path, so "[^]" is its anchor and "[v]"
    // is part of the file name.
    Run("", 0,
        {"Side,100,50,C:\\text\\Smith, John.txt,0,51,0,[-]", ",0,0,C:\\pic\\a,1,2,0,[v].bmp,2,7,0,[^]"});
    ASSERT_EQ(flt_.FltToDTPEx(nullptr, "", kRun), 1);
    // The second frame has no FormatSetFrameTag call, because its tag is empty.
    EXPECT_EQ(Calls({"FormatCreateFrame", "FormatSetFrameTag", "FormatFrameAnchor", "FileImportText",
                     "FileImportPicture", "FormatAttachTextFile", "FormatAttachPicture"}),
              (std::vector<std::string>{
                  "FileImportText \"C:\\out\\run.txt\" 52 0 0 1", "FormatAttachTextFile \"run.txt\"",
                  "FormatCreateFrame 1000 500 \"RCX_1\"", "FormatSetFrameTag \"Side\"",
                  "FormatFrameAnchor 1 1 3 0", "FileImportText \"C:\\text\\Smith, John.txt\" 51 1 0 1",
                  "FormatAttachTextFile \"Smith, John.txt\"", "FormatCreateFrame 254000 254000 \"RCX_2\"",
                  "FormatFrameAnchor 1 2 3 0", "FileImportPicture \"C:\\pic\\a,1,2,0,[v].bmp\" 7 1 1",
                  "FormatAttachPicture \"C:\\pic\\a,1,2,0,[v].bmp\""}));
}

// A line end or other control byte in a CREATEFRAME text cannot start another frame of the
// frames list: each macro makes one frame, at its own marker, with its path whole.
TEST_F(Import, LineEndsInAFramesTextMakeNoFrameOfTheirOwn) {
    // The second text imitates a complete list line with the marker RCX_9. The control bytes are
    // dropped and the characters around them joined, so "no\r\ntes.txt" becomes "notes.txt" and
    // the imitated fields end up inside one long path.
    Run("", 0,
        {"Side,100,50,C:\\text\\no\r\ntes.txt,0,51,0,[-]",
         "Wide,0,0,C:\\pic\\a\r\n,0,0,C:\\x.bmp,2,7,0,[^],RCX_9\r\n" + B(1) + ".bmp,2,7,0,[^]"});
    ASSERT_EQ(flt_.FltToDTPEx(nullptr, "", kRun), 1);
    EXPECT_EQ(
        Calls({"FormatCreateFrame", "FileImportText", "FileImportPicture"}),
        (std::vector<std::string>{
            "FileImportText \"C:\\out\\run.txt\" 52 0 0 1", "FormatCreateFrame 1000 500 \"RCX_1\"",
            "FileImportText \"C:\\text\\notes.txt\" 51 1 0 1", "FormatCreateFrame 254000 254000 \"RCX_2\"",
            "FileImportPicture \"C:\\pic\\a,0,0,C:\\x.bmp,2,7,0,[^],RCX_9.bmp\" 7 1 1"}));
}

// Declining the new publication still counts as success: the import returns 1 but asks the
// application for none of the calls checked here.
TEST_F(Import, NoPublicationChosenAndNoAnswered) {
    Run("", 0, {"Side,100,50,,0,0,0,[-]"});
    answer_ = IDNO;
    EXPECT_EQ(flt_.FltToDTPEx(nullptr, nullptr, kRun), 1);
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(Calls({"FileNew", "FileImportText", "FormatCreateFrame"}).empty());
    // The frames list went: a later import makes no frames.
    answer_ = IDYES;
    // The same call answered with Yes; the journal still holds no frame from either import.
    EXPECT_EQ(flt_.FltToDTPEx(nullptr, nullptr, kRun), 1);
    EXPECT_TRUE(Calls({"FormatCreateFrame"}).empty());
}

TEST_F(Import, AnAppendingRunContinuesTheChaptersFrameNumbers) {
    // The result tells the cases apart: 3 when the publication had to be opened, 1 when it is
    // already the active one, 0 when it cannot be opened.
    ASSERT_EQ(flt_.FltSetActivePubEx(kPublication), 3); // opened
    // Paths are compared without regard to case, so this does not open it a second time.
    EXPECT_EQ(flt_.FltSetActivePubEx("c:\\pavonex\\BOOK.PUB"), 1);
    EXPECT_EQ(flt_.FltSetActiveChapterEx("body", 0), 1);
    EXPECT_EQ(flt_.FltSetChapter("Body"), 1);
    std::vector<std::string> markers = Run(kPublication, 1, {",0,0,,1,0,0,[v]"});
    // Body already has RCX_5 and RCX_7; numbering goes on after the highest, and the gap at 6 is
    // not filled.
    EXPECT_EQ(markers, std::vector<std::string>{B(17) + "$&RCX_8" + B(19)});
    EXPECT_EQ(flt_.FltToDTPEx(nullptr, "Body", kRun), 1);
    EXPECT_TRUE(Contains(Journal(), "FileImportText \"C:\\out\\run.txt\" 52 2 0 1"));
    EXPECT_TRUE(Contains(Journal(), "FormatCreateFrame 254000 254000 \"RCX_8\""));
    // The sign "[v]" gives anchor 3.
    EXPECT_TRUE(Contains(Journal(), "FormatFrameAnchor 1 3 3 0"));
    // Appending deletes no pages, and an empty tag adds none to the publication.
    EXPECT_TRUE(Calls({"FrameTagAddNew", "PageDeletePages"}).empty());
}

TEST_F(Import, ARunReplacesTheFramesOfAnEarlierOne) {
    ASSERT_EQ(flt_.FltSetActivePubEx(kPublication), 3);
    EXPECT_EQ(flt_.FltSetChapter("Intro"), 1);
    // The host's settings name the import filter of text.
    suite_test::WriteSystemFile("C:\\host\\host.ini", "[dtp]\r\nQJTextFilterID=12\r\n");
    // With append at 0 the chapter is cleared before the new text goes in.
    Run(kPublication, 0, {"Wide,10,10,,1,0,0,[-]"}, "C:\\host\\host.ini");
    EXPECT_EQ(flt_.FltToDTPEx(nullptr, "Intro", kRun), 1);
    // Intro has three pages, hence three pairs of select and delete; pages 2 to 3 then go, which
    // leaves one page for the import. The settings' filter 12 replaces the 52 seen in the other
    // tests, and "Wide" is not added because the publication already has it.
    EXPECT_EQ(Calls({"FrameSelectAll", "EditDelete", "PageDeletePages", "FileImportText", "FrameTagAddNew"}),
              (std::vector<std::string>{"FrameSelectAll", "EditDelete", "FrameSelectAll", "EditDelete",
                                        "FrameSelectAll", "EditDelete", "PageDeletePages 2 3 \"Intro\"",
                                        "FileImportText \"C:\\out\\run.txt\" 12 1 0 0"}));
}

TEST_F(Import, PrintingTheChapter) {
    ASSERT_EQ(flt_.FltSetActivePubEx(kPublication), 3);
    EXPECT_EQ(flt_.FltSetChapter("Body"), 1);
    FltContext c = flt_.FltInitEx(nullptr, kPublication, 0, "");
    ASSERT_NE(c, nullptr);
    // Created empty, while the text to print waits beside it in the file ending in "tx~".
    HFILE file = _lcreat("C:\\out\\print.txt", 0);
    suite_test::WriteSystemFile("C:\\out\\print.tx~", "@Body = printed");
    EXPECT_EQ(flt_.FltPrintEx(c, file, "C:\\out\\print.txt"), 1);
    // The waiting text has taken the place of the empty file under the name that was passed in.
    EXPECT_EQ(suite_test::ReadSystemFile("C:\\out\\print.txt"), "@Body = printed");
    EXPECT_TRUE(Contains(Journal(), "FilePrint 2 2 2 \"Body\""));
    flt_.FltCloseEx(c);
    // Without a context the call is refused.
    EXPECT_EQ(flt_.FltPrintEx(nullptr, HFILE_ERROR, "C:\\out\\print.txt"), 0);
}

TEST_F(Import, PublicationsAndChapters) {
    EXPECT_STREQ(flt_.FltGetActivePubEx(), "");
    ASSERT_EQ(flt_.FltSetActivePubEx(kPublication), 3);
    EXPECT_STREQ(flt_.FltGetActivePubEx(), kPublication);
    EXPECT_STREQ(flt_.FltGetChapterAtEx(0), "Intro");
    EXPECT_STREQ(flt_.FltGetChapterAtEx(1), "Body");
    // An index past the last chapter gives an empty string, which a caller can use to end a loop.
    EXPECT_STREQ(flt_.FltGetChapterAtEx(2), "");
    EXPECT_EQ(flt_.FltSetActiveChapterEx("Nowhere", 0), 0);
    EXPECT_EQ(flt_.FltSetActiveChapterEx("", 0), 0);
    // Opening the publication and asking for chapters, even ones that do not exist, does not mark
    // it as modified.
    EXPECT_EQ(flt_.FltIsPubModifiedEx(), 0);
    EXPECT_EQ(flt_.FltSetActivePubEx("C:\\Pavonex\\none.pub"), 0);
    // The active publication's paragraph tags, empty ones left out.
    HWND list =
        CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // Activates the publication again by itself after the failed attempt above.
    EXPECT_EQ(flt_.FltTagPalInitEx(list, kPublication), 1);
    // Three tags are declared, but the second is empty, so just "Body" and "Head" are listed.
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
    DestroyWindow(list);
    EXPECT_EQ(flt_.FltClosePubEx(0), 1);
    EXPECT_STREQ(flt_.FltGetActivePubEx(), "");
}

TEST_F(Import, ColoursPickedAndDrawnThroughTheApplication) {
    // Taken from the process heap because FltClickTint may answer with a different string from
    // that heap; three bytes hold "27" and its terminator.
    char* colour = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 3));
    std::memcpy(colour, "27", 3);
    EXPECT_EQ(flt_.FltClickTint(nullptr, nullptr, colour), colour); // cancelled: the same string
    // The dialog starts from the current colour: 255, 31, 31 is also what "27" is drawn as below.
    EXPECT_TRUE(Contains(Journal(), "ColorDialog 0 2 255 31 31 0"));
    WritePrivateProfileStringA("Colour", "Answer", "2,10,20,30,0", "C:\\Pavonex\\Pavonex.ini");
    char* picked = flt_.FltClickTint(nullptr, nullptr, colour);
    ASSERT_NE(picked, colour);
    // The answer's leading 2 follows the "C" and 10, 20, 30 become fields four to six. From here
    // on the test uses only the new string.
    EXPECT_STREQ(picked, "C2,0,0,10,20,30,0");
    HeapFree(GetProcessHeap(), 0, picked);

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the screen, not with dc: a fresh memory DC holds a monochrome bitmap,
    // and a copy of that could not hold the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Null and empty texts are drawn white. In the "C" form the fourth to sixth fields are red,
    // green and blue; six digits are three hexadecimal pairs, so "102030" is 16, 32, 48.
    const std::pair<const char*, COLORREF> cases[] = {
        {"27", RGB(255, 31, 31)},         {"", RGB(255, 255, 255)},          {nullptr, RGB(255, 255, 255)},
        {"C5,0,0,1,2,3,0", RGB(1, 2, 3)}, {"102030", RGB(0x10, 0x20, 0x30)}, {"C2,0,0,9,8,7,0", RGB(9, 8, 7)},
    };
    RECT all = {0, 0, 4, 4};
    for (auto [text, rgb] : cases) {
        flt_.FltDrawTint(dc, &all, text);
        EXPECT_EQ(GetPixel(dc, 1, 1), rgb) << (text ? text : "null");
    }
    // One conversion for the whole test, clicks and drawing together, so at least five of the six
    // texts are drawn without asking the application.
    EXPECT_EQ(Calls({"ConvertColorToRGB"}), std::vector<std::string>{"ConvertColorToRGB 2"});
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// The frame-tag palette of the "Create Frame" dialog: the frame tags of the publication that the
// tag palette last read, over the host's window; a choice fills the tag box.
TEST_F(Import, TheFrameTagPaletteOffersThePublicationsFrameTags) {
    // This fixture has no field format of its own, so the test loads the library that makes one.
    HMODULE recfmt = LoadLibraryA(kRecFmtModule);
    ASSERT_NE(recfmt, nullptr);
    RecFmtLibrary fmt{};
    ASSERT_TRUE(RecFmtBind(recfmt, fmt));
    FieldFormat* format = fmt.create();
    fmt.setNumber(1, 6, format);
    HWND list =
        CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // Needed for its side effect: it records the publication whose frame tags the palette will
    // offer. The list box itself can go at once.
    ASSERT_EQ(flt_.FltTagPalInitEx(list, kPublication), 1);
    DestroyWindow(list);
    // Large enough that the dialog, at its lower right, leaves the palette's first tags free.
    HWND host = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 30, 40, 700, 500, nullptr, nullptr,
                                nullptr, nullptr);
    FltModuleRecord record{module_};
    FltFrameRequest request{host, format, &record};
    std::vector<std::string> offered;
    HWND seenPalette = nullptr;
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        HWND palette = FindWindowA(nullptr, "Frame Tags");
        seenPalette = palette;
        // Ends the dialog instead of leaving it open when there is no palette; the check for IDOK
        // then reports the failure.
        if (!palette) return IDCANCEL;
        EXPECT_TRUE(IsWindowVisible(palette));
        RECT area;
        GetWindowRect(palette, &area);
        // The palette's upper left corner is that of the host window, created at 30, 40.
        EXPECT_EQ(area.left, 30);
        EXPECT_EQ(area.top, 40);
        HWND tags = GetDlgItem(palette, IDC_TAGPAL_LIST);
        for (int i = 0; i < SendMessageA(tags, LB_GETCOUNT, 0, 0); ++i) {
            char name[64] = {};
            // LB_GETTEXT takes no buffer size, so the tags in the publication must stay shorter
            // than 64 characters.
            SendMessageA(tags, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name));
            offered.push_back(name);
        }
        // A person clicks the second tag.
        RECT item;
        // The index counts from 0, so 1 is the second tag, "Wide"; the click lands two pixels
        // inside its row.
        SendMessageA(tags, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
        standin::ClickWindow(tags, item.left + 2, item.top + 2);
        standin::PumpMessages();
        char tag[32] = {};
        GetDlgItemTextA(d.dialog, IDC_FRAME_TAG, tag, sizeof tag);
        EXPECT_STREQ(tag, "Wide");
        // After the choice the focus is back in the dialog, on the box just filled.
        EXPECT_EQ(GetFocus(), GetDlgItem(d.dialog, IDC_FRAME_TAG));
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    EXPECT_EQ(flt_.FltCreateFrame(host, "T:F", &request), IDOK);
    standin::SetDialogResponder(nullptr);
    // The tags come in the order of the publication's Names entry.
    EXPECT_EQ(offered, (std::vector<std::string>{"Side", "Wide"}));
    EXPECT_STREQ(fmt.text(8, format), "Wide");
    EXPECT_FALSE(IsWindow(seenPalette)); // gone with the dialog
    DestroyWindow(host);
    // fmt points into the library, so the format must be destroyed before the library is freed.
    fmt.destroy(format);
    FreeLibrary(recfmt);
}

} // namespace
