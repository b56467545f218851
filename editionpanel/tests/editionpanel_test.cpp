// The document-versions applet through its module: the Control Panel protocol, the settings page
// driven as a person would (fields, OK, the answers to its questions), what lands in the registry
// and where the archives end up.
#include "cplhost.h"
#include "editionpanel.h"

#include "suite_test.h"
#include "win32/commctrl.h"
#include "win32/dlgs.h"
#include "win32/cpl.h"
#include "win32/standin.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Relative to HKEY_LOCAL_MACHINE. Seed, ReadString and ReadDword share it, so what a test seeds
// and what it reads back come from the same place as the applet's values.
const char kKey[] = "Software\\Zelta\\Ostrane\\Settings";

// Each test starts from an erased machine registry, no pending failures and cleared user records,
// then drives the applet through RunSheet or its exported functions. Afterwards it reads results
// through Boxes, ReadString and ReadDword.
class EditionPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        standin::ResetFailures();
        standin::ClearUserRecords();
        module_ = LoadLibraryA("editionpanel");
        ASSERT_NE(module_, nullptr);
        entry_ = reinterpret_cast<APPLET_PROC>(GetProcAddress(module_, "CPlApplet"));
        ASSERT_NE(entry_, nullptr);
        // Some tests call MoveArchives directly instead of going through the entry. Its message
        // boxes still need a module to take their texts from, so the loaded library is named here.
        editionpanel::SetModuleInstance(module_);
        owner_ =
            CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // An empty map leaves the defaults in force: plain notices get OK and questions get No. A
        // test that wants archives moved through the sheet therefore has to call Answer itself.
        Answer({});
    }
    // This undoes process-wide state even when a test stopped early at a failed assertion. The
    // responders go first because a dialog responder may capture locals of a test that has already
    // returned.
    void TearDown() override {
        standin::SetDialogResponder(nullptr);
        standin::SetBoxResponder(nullptr);
        standin::RegistrySetOrdinaryUser(false);
        standin::ResetFailures();
        DestroyWindow(owner_);
        FreeLibrary(module_);
    }

    // Answers message boxes by their first words; anything else gets its default.
    void Answer(std::map<std::string, int> answers) {
        // The map is captured by value because the responder outlives this call; a reference would
        // dangle as soon as Answer returned.
        standin::SetBoxResponder([answers](const standin::ShownBox& box) {
            // A search from the end that is limited to position 0 matches at the very start or not
            // at all. The key "Warning!  You have changed" thus matches the longer question that
            // begins with those words, but not a box that has them further in.
            for (const auto& [start, answer] : answers)
                if (box.text.rfind(start, 0) == 0) return answer;
            return (box.style & MB_TYPEMASK) == MB_OK ? IDOK : IDNO;
        });
    }

    // Opens the sheet through the entry, lets `fill` change the page, presses OK; when the page
    // refuses to go, the sheet is cancelled. True when the page let go.
    bool RunSheet(const std::function<void(HWND page)>& fill) {
        // Stays true unless the responder is called a second time, which happens when the sheet is
        // still open after OK.
        bool left = true;
        int calls = 0;
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            HWND page = reinterpret_cast<HWND>(SendMessageA(d.dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
            // The first round fills the page and presses OK. If the page accepts, the sheet closes
            // and no further round comes. If it refuses, the next round lands below, records the
            // refusal and cancels, so the modal loop cannot go on for ever.
            if (calls++ == 0) {
                page_ = page;
                fill(page);
                SendMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                // An empty result leaves the closing of the dialog to the command just sent, so
                // the page's own checks decide whether it closes.
                return std::nullopt;
            }
            left = false;
            SendMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return std::nullopt;
        });
        // The entry answers 0 whether the sheet was accepted or cancelled, so the outcome has to
        // come from `left`.
        EXPECT_EQ(entry_(owner_, CPL_DBLCLK, 0, 0), 0);
        // The responder refers to `left`, `calls` and `fill`, which die with this call, so it is
        // removed before returning.
        standin::SetDialogResponder(nullptr);
        return left;
    }

    // Reading consumes: the records are cleared, so a second call reports just the boxes shown
    // since the first. Take the result into a variable when more than one check needs it.
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const auto& box : standin::ShownBoxes())
            texts.push_back(box.text);
        standin::ClearUserRecords();
        return texts;
    }

    static std::string ReadString(const char* name) {
        char text[MAX_PATH] = {};
        DWORD size = sizeof text;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
        LSTATUS status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? text : "<none>";
    }
    static DWORD ReadDword(const char* name) {
        // A failed query leaves the initial 0xFFFFFFFF in place, so an absent key or value gives a
        // number that none of the tests expects.
        DWORD value = 0xFFFFFFFF, size = sizeof value;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
        RegCloseKey(key);
        return value;
    }
    // Takes lines such as "MaxTempVersions"=dword:20 or "VersionsPath"=sz:C:\Move\Old, each ended
    // by a newline, and puts the section header for kKey before them. It returns nothing because
    // ASSERT_TRUE can be used only in a void function.
    static void Seed(const std::string& lines) {
        ASSERT_TRUE(standin::RegistrySeed(HKEY_LOCAL_MACHINE, std::string("[") + kKey + "]\n" + lines));
    }
    static void SetText(HWND page, int id, const char* text) { SetDlgItemTextA(page, id, text); }

    HMODULE module_ = nullptr;
    APPLET_PROC entry_ = nullptr;
    HWND owner_ = nullptr;
    HWND page_ = nullptr;
};

TEST_F(EditionPanel, AnswersTheControlPanel) {
    EXPECT_EQ(entry_(owner_, CPL_INIT, 0, 0), 1);
    EXPECT_EQ(entry_(owner_, CPL_GETCOUNT, 0, 0), 1);
    NEWCPLINFOA info;
    // Filling the record with 0x5A first means the zeros and the empty help file expected below
    // must have been written by the applet, and cannot be left over from a cleared buffer.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(entry_(owner_, CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info)), 0);
    // A literal and not sizeof: five fields of four bytes make 20, and the texts of 32, 64 and 128
    // characters make 224, together 244. A build with eight-byte pointers must still report this
    // number.
    EXPECT_EQ(info.dwSize, 244u);
    EXPECT_EQ(info.dwFlags, 0u);
    EXPECT_EQ(info.dwHelpContext, 0u);
    EXPECT_EQ(info.lData, 0);
    EXPECT_NE(info.hIcon, nullptr);
    EXPECT_STREQ(info.szName, "Ostrane");
    EXPECT_STREQ(info.szInfo, "Configure Ostrane");
    EXPECT_STREQ(info.szHelpFile, "");
    EXPECT_EQ(entry_(owner_, CPL_STOP, 0, 0), 0);
    EXPECT_EQ(entry_(owner_, 1234, 0, 0), 0);
    EXPECT_EQ(entry_(owner_, CPL_EXIT, 0, 0), 0);
}

TEST_F(EditionPanel, TheControlPanelLoadsItByPathAndOpensTheSheet) {
    std::string error;
    controlpanel::Panel* panel =
        controlpanel::OpenPanel(suite_test::ProgramFolder() + "/editionpanel.so", error);
    ASSERT_NE(panel, nullptr) << error;
    ASSERT_EQ(panel->applets.size(), 1u);
    EXPECT_EQ(panel->applets[0].name, "Ostrane");
    EXPECT_EQ(panel->applets[0].info, "Configure Ostrane");
    EXPECT_NE(panel->applets[0].icon, nullptr);
    std::string caption;
    HWND owner = nullptr;
    // Returning IDCANCEL ends the sheet at once. This first opening checks just the caption and
    // that the sheet is owned by the panel's window.
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        caption = d.caption;
        owner = d.owner;
        return IDCANCEL;
    });
    EXPECT_TRUE(controlpanel::OpenApplet(panel, 0));
    EXPECT_EQ(caption, "Ostrane");
    EXPECT_EQ(owner, panel->window);

    // On the screen: the panel with the applet's icon, and the sheet a double click opens.
    HWND window = controlpanel::ShowPanel(panel);
    standin::PumpMessages();
    int at = -1;
    POINT icon{};
    // Probes the panel every 4 pixels until AppletAt gives an index that is not negative, which
    // ends both loops. The point to click lies 48 right and 20 down from that first hit, away from
    // the edge of the applet's area.
    for (int y = 0; y < 200 && at < 0; y += 4)
        for (int x = 0; x < 400 && at < 0; x += 4)
            if ((at = controlpanel::AppletAt(panel, POINT{x, y})) == 0) icon = POINT{x + 48, y + 20};
    ASSERT_EQ(at, 0);
    std::string shot = suite_test::MakeTempFolder("editionpanel") + "/sheet.png";
    bool shotWritten = false;
    standin::SetDialogResponder([&](const standin::ModalDialog&) -> std::optional<INT_PTR> {
        // Pending messages are handled first so that the sheet has been painted before the screen
        // is saved.
        standin::PumpMessages();
        shotWritten = standin::WriteScreenPng(shot);
        return IDCANCEL;
    });
    // Two clicks at the same point make the double click that opens the applet.
    standin::ClickWindow(window, icon.x, icon.y);
    standin::ClickWindow(window, icon.x, icon.y);
    standin::PumpMessages();
    ASSERT_TRUE(shotWritten);
    std::string golden = std::string(EDITIONPANEL_SOURCE_DIR) + "/tests/golden/sheet.png";
    suite_test::Golden result = suite_test::CompareWithGolden(shot, golden);
    // Closed before the result is judged, because the skip and the assertion below both return
    // from the test.
    controlpanel::ClosePanel(panel);
    // When the reference picture has just been written there was nothing to compare with, so the
    // test counts as skipped and not as passed.
    if (result == suite_test::Golden::Written) GTEST_SKIP() << "reference picture written";
    ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
    EXPECT_EQ(result, suite_test::Golden::Matches)
        << "the screen differs from " << golden << " (see " << shot << ")";
}

TEST_F(EditionPanel, LeavingWithDefaultsWritesEveryValue) {
    // Starts false so that the check after the run also fails if the page was never filled; the
    // callback sets it to true and then clears it on the first enabled control.
    bool disabled = false;
    EXPECT_TRUE(RunSheet([&](HWND page) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1005)));
        disabled = true;
        for (int id : {1006, 1003, 1001, 1000, 1002, 1008, 1004, 1019, 1009, 1020})
            disabled = disabled && !IsWindowEnabled(GetDlgItem(page, id));
        EXPECT_EQ(IsDlgButtonChecked(page, 1006), BST_CHECKED);
        EXPECT_EQ(GetDlgItemInt(page, 1001, nullptr, FALSE), 10u);
    }));
    EXPECT_TRUE(disabled) << "without version control only its check box is enabled";
    // With no stored path the page shows the default, and leaving it untouched is no change of
    // folder, so no question about moving archives appears.
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(ReadDword("EnableVersionControl"), 0u);
    EXPECT_EQ(ReadDword("UseCompression"), 1u);
    EXPECT_EQ(ReadDword("MaxTempVersions"), 10u);
    EXPECT_EQ(ReadDword("SingleLocation"), 1u);
    EXPECT_EQ(ReadString("VersionsPath"), "C:\\Zelta\\Versions");
    EXPECT_EQ(ReadString("ArchiveExclude"), "exe,dll,sys,drv");
}

TEST_F(EditionPanel, ChecksTheNumberOfVersions) {
    const char kBad[] = "Maximum number of temporary versions must be between 1 and 32767.";
    // The accepted range is 1 to 32767 with both ends included; 0 and 32768 lie just outside it.
    // Text that is no number and an empty field get the same message as a number out of range.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"0", false}, {"32768", false}, {"abc", false}, {"", false}, {"1", true}, {"32767", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        EXPECT_EQ(RunSheet([&](HWND page) {
                      CheckDlgButton(page, 1005, BST_CHECKED);
                      // CheckDlgButton changes the mark without notifying the parent, so the click
                      // is sent by hand to make the page react to it as it would to a user.
                      SendMessageA(page, WM_COMMAND, MAKEWPARAM(1005, BN_CLICKED), 0);
                      SetText(page, 1001, c.text);
                  }),
                  c.valid);
        if (c.valid) {
            EXPECT_EQ(Boxes(), std::vector<std::string>{});
            EXPECT_EQ(ReadDword("MaxTempVersions"), std::stoul(c.text));
            EXPECT_EQ(ReadDword("EnableVersionControl"), 1u);
        } else {
            EXPECT_EQ(Boxes(), std::vector<std::string>{kBad});
            EXPECT_EQ(ReadString("VersionsPath"), "<none>") << "nothing is written";
        }
    }
}

TEST_F(EditionPanel, ChecksAndTidiesTheVersionsPath) {
    const char kBad[] = "The path you entered is invalid.";
    struct Case {
        const char* text;
        const char* stored; // null: refused with the message
    } cases[] = {
        {"D:\\", "D:\\"},
        {"C:\\Archives\\", "C:\\Archives"},
        {"C:\\My Files\\$old~(1)", "C:\\My Files\\$old~(1)"},
        {"C:\\Caf\xE9", "C:\\Caf\xE9"},
        {"C:", nullptr},
        {"\\Archives\\", "\\Archives"}, // from the root of the current drive
        {"\\", nullptr},
        {"C:\\a*b", nullptr},
        {"C:\\a\"b", nullptr},
        {"Archives", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        // No declines the move of the archives, not the new path: the page still lets go and the
        // path is stored.
        Answer({{"Warning!  You have changed", IDNO}});
        EXPECT_EQ(RunSheet([&](HWND page) { SetText(page, 1004, c.text); }), c.stored != nullptr);
        std::vector<std::string> boxes = Boxes();
        if (c.stored) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind("Warning!  You have changed the Ostrane directory.\nDo you want", 0),
                      0u);
            EXPECT_EQ(ReadString("VersionsPath"), c.stored);
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{kBad});
        }
        // The function gets the text as typed, trailing backslash included, and must reach the
        // same verdict as the page.
        EXPECT_EQ(editionpanel::IsValidVersionsPath(c.text), c.stored != nullptr);
    }
    EXPECT_TRUE(editionpanel::IsValidVersionsPath("\\\\server\\share\\v"));
}

TEST_F(EditionPanel, AChangeOfLetterCaseOnlyAsksNothing) {
    Seed("\"VersionsPath\"=sz:C:\\Zelta\\Versions\n");
    suite_test::WriteSystemFile("C:\\Zelta\\Versions\\a.ostv", "archive");
    // The new text differs from the stored path in letter case and a trailing backslash. Neither
    // counts as a change of folder, so no question is asked and the archive stays where it is.
    EXPECT_TRUE(RunSheet([](HWND page) { SetText(page, 1004, "c:\\ZELTA\\versions\\"); }));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(suite_test::ReadSystemFile("C:\\Zelta\\Versions\\a.ostv"), "archive");
}

TEST_F(EditionPanel, NormalisesTheExcludeList) {
    // Commas and semicolons both separate items, blanks vanish even inside an item, and empty
    // items are dropped: " e x e ;;; b$k " becomes "exe,b$k". A list of separators alone is valid
    // and stored as an empty string. A dot, a star or the byte 0xE9 in any item refuses the whole
    // list.
    struct Case {
        const char* text;
        const char* stored; // null: refused
    } cases[] = {
        {"exe; dll ,,sys;", "exe,dll,sys"},
        {" e x e ;;; b$k ", "exe,b$k"},
        {" ,; ,", ""},
        {"tmp,ba~(1)", "tmp,ba~(1)"},
        {"ex.e", nullptr},
        {"exe,d*", nullptr},
        {"caf\xE9", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        EXPECT_EQ(RunSheet([&](HWND page) { SetText(page, 1020, c.text); }), c.stored != nullptr);
        if (c.stored) {
            EXPECT_EQ(Boxes(), std::vector<std::string>{});
            EXPECT_EQ(ReadString("ArchiveExclude"), c.stored);
        } else {
            EXPECT_EQ(Boxes(), std::vector<std::string>{"The list of file types to exclude is invalid."});
            EXPECT_EQ(ReadString("ArchiveExclude"), "<none>");
        }
    }
}

TEST_F(EditionPanel, MovesTheArchivesToTheNewFolder) {
    Seed("\"VersionsPath\"=sz:C:\\Move\\Old\n");
    const std::vector<std::string> names = {"one.ostv", "two.ostv", "three.ostv"};
    for (const auto& name : names)
        suite_test::WriteSystemFile("C:\\Move\\Old\\" + name, "bytes of " + name);
    // A file with another extension shows that the move picks out the .ostv files and does not
    // take the whole folder.
    suite_test::WriteSystemFile("C:\\Move\\Old\\keep.txt", "not an archive");
    Answer({{"Warning!  You have changed", IDYES}});
    // The test creates neither New nor Deep, so the move has to make both levels itself.
    EXPECT_TRUE(RunSheet([](HWND page) { SetText(page, 1004, "C:\\Move\\New\\Deep\\"); }));
    // The one box is the question about the move; a successful move adds no message of its own.
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(ReadString("VersionsPath"), "C:\\Move\\New\\Deep");
    for (const auto& name : names) {
        EXPECT_EQ(suite_test::ReadSystemFile("C:\\Move\\New\\Deep\\" + name), "bytes of " + name);
        EXPECT_EQ(GetFileAttributesA(("C:\\Move\\Old\\" + name).c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(suite_test::ReadSystemFile("C:\\Move\\Old\\keep.txt"), "not an archive");
}

// A folder from the root of the current drive takes the archives there, its space asked of that
// drive.
TEST_F(EditionPanel, MovesTheArchivesToAFolderOfTheCurrentDrive) {
    Seed("\"VersionsPath\"=sz:C:\\Move\\Old\n");
    suite_test::WriteSystemFile("C:\\Move\\Old\\one.ostv", "archive");
    char before[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof before, before);
    // Makes C: the current drive, so that \Rooted\Versions means C:\Rooted\Versions. The folder
    // exists because the archive was written below it.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Move"));
    Answer({{"Warning!  You have changed", IDYES}});
    EXPECT_TRUE(RunSheet([](HWND page) { SetText(page, 1004, "\\Rooted\\Versions"); }));
    // The current directory belongs to the whole process, so it is restored before any check can
    // end the test.
    SetCurrentDirectoryA(before);
    EXPECT_EQ(Boxes().size(), 1u);
    // The path is stored as typed, without the drive it was resolved against.
    EXPECT_EQ(ReadString("VersionsPath"), "\\Rooted\\Versions");
    EXPECT_EQ(suite_test::ReadSystemFile("C:\\Rooted\\Versions\\one.ostv"), "archive");
    EXPECT_EQ(GetFileAttributesA("C:\\Move\\Old\\one.ostv"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(EditionPanel, AFailedMovePutsEveryArchiveBack) {
    const std::vector<std::string> names = {"a.ostv", "b.ostv", "c.ostv"};
    bool succeeded = false;
    // Round nth makes the nth file operation fail. The rounds climb through each operation of the
    // move until nth is greater than the number the move performs; nothing fails then and the move
    // succeeds, which ends the loop. The limit of 200 just stops a move that never succeeds.
    for (unsigned nth = 1; nth < 200 && !succeeded; ++nth) {
        SCOPED_TRACE(nth);
        // Each round has its own folders, so files left by an earlier round cannot pass for this
        // round's result.
        std::string from = "C:\\Fail" + std::to_string(nth) + "\\Old",
                    to = "C:\\Fail" + std::to_string(nth) + "\\New";
        for (const auto& name : names)
            suite_test::WriteSystemFile(from + "\\" + name, "archive " + name);
        standin::ClearUserRecords();
        // Set after the archives are written, so that the count starts with the move and not with
        // the preparation, and reset before the files are read back.
        standin::FailFileOperation(nth);
        succeeded = editionpanel::MoveArchives(to.c_str(), from.c_str());
        standin::ResetFailures();
        for (const auto& name : names) {
            // All or nothing: after success every archive is in the new folder and none in the
            // old, after a failure the reverse. A mixture fails one of the two checks.
            std::string there = suite_test::ReadSystemFile((succeeded ? to : from) + "\\" + name);
            EXPECT_EQ(there, "archive " + name);
            EXPECT_EQ(GetFileAttributesA(((succeeded ? from : to) + "\\" + name).c_str()),
                      INVALID_FILE_ATTRIBUTES);
        }
        // Each failure says so once: mostly as the copy failure, or as no free space when the
        // free space could not be read.
        if (!succeeded) {
            EXPECT_EQ(Boxes().size(), 1u);
        }
    }
    // Without this the loop could reach its limit with failures alone, and a successful move would
    // not have been seen.
    EXPECT_TRUE(succeeded);
}

TEST_F(EditionPanel, AFailedMoveKeepsTheOldPath) {
    Seed("\"VersionsPath\"=sz:C:\\Kept\\Old\n");
    suite_test::WriteSystemFile("C:\\Kept\\Old\\a.ostv", "archive");
    Answer({{"Warning!  You have changed", IDYES}});
    // The archive holds the seven bytes of "archive" and three are free, which gives the 7 and 3
    // in the message. The space is required even though both folders are on the same drive.
    standin::SetDriveFreeSpace('c', 3);
    EXPECT_FALSE(RunSheet([](HWND page) { SetText(page, 1004, "C:\\Kept\\New"); }));
    std::vector<std::string> boxes = Boxes();
    // The first box is the question about moving, the second the reason it failed.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1],
              "C:\\\nSpace Required: 7, Space Available: 3\n\nError!  There is insufficient free space on "
              "this device to move the archives.\nPlease free some space or choose another location.");
    EXPECT_EQ(ReadString("VersionsPath"), "C:\\Kept\\Old");
    EXPECT_EQ(suite_test::ReadSystemFile("C:\\Kept\\Old\\a.ostv"), "archive");
}

TEST_F(EditionPanel, FreeSpaceBeyondTwoGigabytesIsCounted) {
    suite_test::WriteSystemFile("C:\\Big\\Old\\a.ostv", "archive");
    // As a signed 32-bit number 3,000,000,000 would be -1,294,967,296, less than the 7 bytes
    // needed, and the move would be refused. The 5,000,000,000 below no longer fits in 32 bits at
    // all.
    standin::SetDriveFreeSpace('c', 3000000000ULL);
    EXPECT_TRUE(editionpanel::MoveArchives("C:\\Big\\New", "C:\\Big\\Old"));
    standin::SetDriveFreeSpace('c', 5000000000ULL);
    suite_test::WriteSystemFile("C:\\Big\\Old\\b.ostv", "archive");
    // The destination exists by now and holds a.ostv from the first move; neither fact may stop
    // the second.
    EXPECT_TRUE(editionpanel::MoveArchives("C:\\Big\\New", "C:\\Big\\Old"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(suite_test::ReadSystemFile("C:\\Big\\New\\b.ostv"), "archive");
}

TEST_F(EditionPanel, ANetworkDestinationAsksFirst) {
    Seed("\"VersionsPath\"=sz:C:\\Net\\Old\n");
    suite_test::WriteSystemFile("C:\\Net\\Old\\a.ostv", "archive");
    // Writing a file there makes the share exist, so that a folder can be created on it later.
    suite_test::WriteSystemFile("\\\\srv\\share\\readme.txt", "a share of the server");
    Answer({{"Warning!  You have changed", IDYES}, {"\\\\srv\\share\nWarning!  Unable", IDNO}});
    // Yes to the move but No to the unknown free space counts as a failed move: the page stays,
    // the old path is kept and the archive is not touched.
    EXPECT_FALSE(RunSheet([](HWND page) { SetText(page, 1004, "\\\\srv\\share\\versions"); }));
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1],
              "\\\\srv\\share\nWarning!  Unable to determine if there is sufficient space on this device.  "
              "Continue?");
    EXPECT_EQ(standin::ShownBoxes().size(), 0u);
    EXPECT_EQ(ReadString("VersionsPath"), "C:\\Net\\Old") << "nothing written";
    EXPECT_EQ(suite_test::ReadSystemFile("C:\\Net\\Old\\a.ostv"), "archive");

    // The refused run left the old path in the registry, so the same entry is a change again and
    // both questions return.
    Answer({{"Warning!  You have changed", IDYES}, {"\\\\srv\\share\nWarning!  Unable", IDYES}});
    EXPECT_TRUE(RunSheet([](HWND page) { SetText(page, 1004, "\\\\srv\\share\\versions"); }));
    EXPECT_EQ(ReadString("VersionsPath"), "\\\\srv\\share\\versions");
    EXPECT_EQ(suite_test::ReadSystemFile("\\\\srv\\share\\versions\\a.ostv"), "archive");
}

TEST_F(EditionPanel, ARefusedRegistryWriteKeepsThePage) {
    Seed("\"MaxTempVersions\"=dword:20\n");
    // As an ordinary user the applet can read the settings but its writes are refused. The number
    // 30 is valid, so the save is the step that fails.
    standin::RegistrySetOrdinaryUser(true);
    EXPECT_FALSE(RunSheet([](HWND page) { SetText(page, 1001, "30"); }));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The settings could not be saved."});
    standin::RegistrySetOrdinaryUser(false);
    EXPECT_EQ(ReadDword("MaxTempVersions"), 20u);
}

TEST_F(EditionPanel, BrowsingPutsTheChosenFolderInThePath) {
    suite_test::WriteSystemFile("C:\\Zelta\\Versions\\a.ostv", "archive");
    suite_test::WriteSystemFile("C:\\Picked\\Here\\b.txt", "other");
    struct Case {
        const char* chosen;
        const char* path;
    } cases[] = {{"C:\\Picked\\Here\\DUMMY.BAK", "C:\\Picked\\Here"}, {"C:\\DUMMY.BAK", "C:\\"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        standin::ClearUserRecords();
        std::string title, preset, path;
        HWND page = nullptr;
        int sheetRounds = 0;
        // One responder serves two nested dialogs. The chooser opens while the sheet's round is
        // still inside the click on 1019, so this code is entered again, and the window's caption
        // tells which dialog is asking.
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            char text[MAX_PATH] = {};
            GetWindowTextA(d.dialog, text, sizeof text);
            if (std::string(text) == "Choose Directory") {
                title = text;
                GetDlgItemTextA(d.dialog, edt1, text, sizeof text);
                preset = text;
                // Help is pressed before OK, while the chooser is still open; the request it makes
                // is counted after the sheet has closed.
                standin::PressDialogButton(d.dialog, pshHelp);
                SetDlgItemTextA(d.dialog, edt1, c.chosen);
                standin::PressDialogButton(d.dialog, IDOK);
                return std::nullopt;
            }
            if (sheetRounds++ == 0) {
                page = reinterpret_cast<HWND>(SendMessageA(d.dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
                CheckDlgButton(page, 1005, BST_CHECKED);
                SendMessageA(page, WM_COMMAND, MAKEWPARAM(1005, BN_CLICKED), 0);
                // Returns after the chooser has closed, so the path field can be read straight
                // away.
                SendMessageA(page, WM_COMMAND, MAKEWPARAM(1019, BN_CLICKED), 0);
                GetDlgItemTextA(page, 1004, text, sizeof text);
                path = text;
            }
            // Cancelling the sheet leaves the picked folder unsaved, so the second case does not
            // start from the first one's path.
            return IDCANCEL;
        });
        entry_(owner_, CPL_DBLCLK, 0, 0);
        standin::SetDialogResponder(nullptr);
        EXPECT_EQ(title, "Choose Directory");
        EXPECT_EQ(preset, "DUMMY.BAK");
        EXPECT_EQ(path, c.path);
        const auto& asked = standin::HelpRequests();
        ASSERT_EQ(asked.size(), 1u) << "the chooser's Help button asks for the page's help";
        EXPECT_EQ(asked[0].command, static_cast<UINT>(HELP_CONTEXT));
        EXPECT_EQ(asked[0].data, 131181u);
    }
}

TEST_F(EditionPanel, AsksWinHelp) {
    Seed("\"HelpPath\"=sz:C:\\Help\n");
    std::vector<DWORD> pairs;
    bool helpButton = false;
    RunSheet([&](HWND page) {
        // The sheet's own Help button, as the user presses it.
        HWND help = GetDlgItem(GetParent(page), IDHELP);
        helpButton = help && IsWindowVisible(help) && IsWindowEnabled(help);
        if (helpButton) standin::PressDialogButton(GetParent(page), IDHELP);
        HELPINFO info{};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = 1004;
        info.hItemHandle = GetDlgItem(page, 1004);
        SendMessageA(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        const auto& asked = standin::HelpRequests();
        // For a HELP_WM_HELP request the data is the address of a table of control and context
        // numbers that ends with a zero control. The pairs are copied while the page is still
        // open, and the check for two requests keeps the code from reading an entry that is not
        // there.
        if (asked.size() == 2)
            for (const DWORD* at = reinterpret_cast<const DWORD*>(asked[1].data); *at != 0; at += 2)
                pairs.insert(pairs.end(), {at[0], at[1]});
    });
    EXPECT_TRUE(helpButton);
    const auto& asked = standin::HelpRequests();
    ASSERT_EQ(asked.size(), 2u);
    // HelpPath was seeded without a final backslash, so the applet adds one when it joins the
    // folder and the file name.
    EXPECT_EQ(asked[0].file, "C:\\Help\\editionpanel.hlp");
    EXPECT_EQ(asked[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(asked[0].data, 131181u);
    // Help on a single control names the file without the HelpPath folder, unlike the Help button.
    EXPECT_EQ(asked[1].file, "editionpanel.hlp");
    EXPECT_EQ(asked[1].command, static_cast<UINT>(HELP_WM_HELP));
    // The table covers 1005 and the ten controls that LeavingWithDefaultsWritesEveryValue expects
    // to be disabled. The order is compared too, so rearranging the applet's table fails here.
    EXPECT_EQ(pairs, (std::vector<DWORD>{1019, 260,  1005, 261,  1006, 262,  1020, 263,  1009, 264,  1003,
                                         265,  1000, 266,  1001, 267,  1004, 268,  1008, 269,  1002, 270}));
}

} // namespace
