// Start-up and settings, the main frame's command sets and dispatch, view management, the status
// panel and the splash palette.
#include "shell_fixture.h"
#include "shelf.h"

#include "undo.h"

namespace {

using shell_test::ShellTest;
using shell_test::Text;

// --- settings --------------------------------------------------------------------------------------

TEST(ConfigFolder, FromTheRegistryAndDizizareIni) {
    // The first two members are the inputs, a folder and a path relative to it; the third is the
    // folder that must come out.
    struct Case {
        const char *configDir, *schemoraDir, *expected;
    };
    // In the third row the .. takes C:\A\B\Config up to C:\A\B, and Tools\Editor is added there.
    // An empty second value acts like ..\Schemora, even after a trailing backslash. A bare ..
    // still has to end in Schemora and not in C:\Zelta.
    const Case cases[] = {
        {"C:\\Zelta\\Pavonex", "..\\Schemora", "C:\\Zelta\\Schemora"},
        {"C:\\Zelta\\Pavonex\\", "", "C:\\Zelta\\Schemora"},
        {"C:\\A\\B\\Config", "..\\Tools\\Editor", "C:\\A\\B\\Tools\\Editor"},
        {"C:\\Zelta\\Pavonex", "..", "C:\\Zelta\\Schemora"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfigDirFrom(c.configDir, c.schemoraDir), c.expected)
            << c.configDir << " + " << c.schemoraDir;
}

TEST(ConfigFolder, FallbackCutsBeforeTheWordPrograms) {
    struct Case {
        const char *folder, *expected;
    };
    // The word is found in either case and everything from it on is dropped: C:\Zelta\PROGRAMS\bin
    // loses PROGRAMS and bin and becomes C:\Zelta\schemora. A folder without the word is kept
    // whole and gets \schemora added.
    const Case cases[] = {
        {"C:\\Programs\\Zelta", "C:\\schemora"},
        {"C:\\Zelta\\PROGRAMS\\bin", "C:\\Zelta\\schemora"},
        // Letters of "programs" elsewhere in the folder cut nothing.
        {"C:\\apps\\mog", "C:\\apps\\mog\\schemora"},
        {"D:\\progress\\ram", "D:\\progress\\ram\\schemora"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FallbackConfigDir(c.folder), c.expected) << c.folder;
}

TEST(CommandLine, WordsAreSplitOutsideQuotesAndUnquoted) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // Several blanks separate like one, and blanks inside quotes do not separate at all. An empty
    // pair of quotes gives no word, so the last line yields z.mbf alone and not an empty file name
    // before it.
    const Case cases[] = {
        {"", {}},
        {"a.mbf  b.mbf", {"a.mbf", "b.mbf"}},
        {"\"C:\\My Models\\x.mbf\" y.mbf", {"C:\\My Models\\x.mbf", "y.mbf"}},
        {"  \"\"  z.mbf ", {"z.mbf"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST_F(ShellTest, SettingsDefaultsAndEdgeCases) {
    Start();
    EXPECT_EQ(g_prefs.configDir, configDir) << "parent of ConfigDir + Schemora";
    EXPECT_EQ(app.placement.showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(app.placement.rcNormalPosition.left, 10);
    EXPECT_EQ(app.placement.rcNormalPosition.bottom, 470);
    EXPECT_EQ(g_prefs.measureInInches, 1);
    EXPECT_EQ(g_prefs.treeColours[4], RGB(0, 191, 191));
    EXPECT_EQ(g_prefs.helpFile, "Schemora.hlp");
    Close();

    // The settings are put in place between Close and Start because start-up is what reads them,
    // and closing writes preferences of its own.
    Settings("[TopWindow]\nWindowRectangle=1,2,3\nMaximize=True\n[Report]\nMeasurementIn=cm\n"
             "Margins=1.25,2.5\n[InitValues]\nTreeSpacing=1,2,3\nTextSize=8,16\nOmitTag=3\n"
             "[Window]\nMaximize=True\n[Viewform]\nViewType=1\n[Colours]\nTreeColours2=FF,,10\n");
    Start();
    EXPECT_EQ(app.placement.rcNormalPosition.left, 10) << "three items are ignored as a whole";
    // Maximize occurs in two sections: the one under TopWindow shows up in the frame's placement,
    // the one under Window in childMaximized, which new view windows follow.
    EXPECT_EQ(app.placement.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(g_prefs.frameMaximized, 1);
    EXPECT_EQ(g_prefs.measureInInches, 0);
    EXPECT_DOUBLE_EQ(g_prefs.margins[1], 2.5);
    EXPECT_EQ(g_prefs.treeSpacing[0], 100) << "three items keep all four defaults";
    EXPECT_EQ(g_prefs.textSizeMax, 16);
    EXPECT_EQ(g_prefs.omitTagDefault, 3);
    EXPECT_EQ(g_prefs.childMaximized, 1);
    EXPECT_EQ(g_prefs.verticalTree, 1);
    // The colour items are read as hexadecimal: FF gives 255 and 10 gives 16. The empty item
    // between them still counts as a position, so the 10 lands at index 2 and not at index 1.
    EXPECT_EQ(g_prefs.treeColours[0], 0xFFu);
    EXPECT_EQ(g_prefs.treeColours[1], RGB(0, 0, 0)) << "an empty item leaves the default";
    EXPECT_EQ(g_prefs.treeColours[2], 0x10u);
    // A new view window opens maximised, also the first one.
    Command(CMD_NEW);
    BOOL maximized = FALSE;
    ASSERT_NE(g_frame->MDIGetActive(&maximized), nullptr);
    EXPECT_TRUE(maximized);
}

TEST_F(ShellTest, ExitWritesTheWindowRectangleOnlyWithSavePreferences) {
    Settings("[InitValues]\nSavePref=False\n");
    Start();
    Close();
    EXPECT_EQ(Stored("TopWindow", "WindowRectangle"), "<none>");

    // The rectangle makes the full round here: read at start-up, given to the frame, and written
    // again at Close with the same four numbers.
    Settings("[TopWindow]\nWindowRectangle=20,30,500,400\n");
    Start();
    Close();
    EXPECT_EQ(Stored("TopWindow", "WindowRectangle"), "20,30,500,400");
    // Neither of these keys is in the settings text above, so the check covers the other
    // preferences that are stored along with the rectangle.
    EXPECT_EQ(Stored("Import", "AdoptExternal"), "False");
    EXPECT_EQ(Stored("Export", "ExportProlog"), "True");
}

TEST_F(ShellTest, RegistryWithoutTheKeyFallsBackAndDizizareIniNamesTheFolder) {
    // Start is not called in this test; the folder search is run directly on the application
    // object, and 1 means that the registry named a folder.
    EXPECT_EQ(app.FindConfigDir(), 1);
    // The relative path is taken from the folder that holds the ini file: one level up from
    // Pavonex, then down into Tools\Schemora.
    suite_test::WriteSystemFile("C:\\cfg\\" + name + "\\Pavonex\\Dizizare.ini",
                                "[config]\nSchemoraDir=..\\Tools\\Schemora\n");
    ASSERT_EQ(app.FindConfigDir(), 1);
    EXPECT_EQ(g_prefs.configDir, "C:\\cfg\\" + name + "\\Tools\\Schemora");
    ASSERT_TRUE(
        standin::RegistrySeed(HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Zelta Pavonex\\7.0]\n\"Other\"=sz:x\n"));
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zelta\\Zelta Pavonex\\7.0");
    // The string starts with content so that the check below proves a failed read empties it.
    // Otherwise a caller could go on with an old path.
    std::string out = "junk";
    EXPECT_EQ(DtdEditorApp::ReadRegistryString(out, IDS_VALUE_CONFIG_DIR, IDS_REGISTRY_KEY), 0);
    EXPECT_EQ(out, "");
    // With the key gone the search reports 0, the sign that the folder did not come from the
    // registry.
    EXPECT_EQ(app.FindConfigDir(), 0);
}

TEST_F(ShellTest, UserDefinedCharIsReadBackFromWhereItIsWritten) {
    Start();
    g_prefs.userDefinedChar = 1;
    g_prefs.savePrefs = 1;
    // The preferences sheet writes it; start-up reads it back.
    WriteSetting(IniInt(g_prefs.userDefinedChar), IDS_SECTION_INIT, IDS_KEY_USER_CHAR);
    Close();
    Start();
    EXPECT_EQ(g_prefs.userDefinedChar, 1);
}

TEST_F(ShellTest, CommandLineOpensEveryModelFileAlsoWithBlanksInThePath) {
    Start();
    // An empty new model is enough here: it is saved under two names, which gives two readable
    // files to open later.
    Command(CMD_NEW);
    Model* model = g_frame->FrontTree()->GetModel();
    std::string spaced = work + "/my models";
    ASSERT_EQ(::mkdir(spaced.c_str(), 0755), 0);
    std::string first = spaced + "/one.mbf", second = work + "/two.mbf";
    ASSERT_TRUE(g_frame->SaveModelFile(model, g_frame, first.c_str()));
    ASSERT_TRUE(g_frame->SaveModelFile(model, g_frame, second.c_str()));
    Close();
    // The first path has a blank and so needs its quotes. The missing file stands last, so its
    // error is still the latest message when the test looks, and the two files before it must open
    // all the same.
    std::string commandLine = "\"" + first + "\"  " + second + " " + work + "/missing.mbf";
    Start(commandLine.c_str());
    EXPECT_EQ(g_frame->treeViews.size(), 2u);
    EXPECT_EQ(LastMessage(), "I/O Error reading from " + work + "/missing.mbf");
}

// --- the frame ------------------------------------------------------------------------------------

TEST_F(ShellTest, DisabledCommandsAreSwallowedAndOnlyIdsBelow4096HaveBits) {
    Start();
    // The count of 0 afterwards also shows that Start opens no view window by itself.
    g_frame->EnableCommand(CMD_NEW, 0);
    Command(CMD_NEW);
    EXPECT_EQ(g_frame->windowCount, 0) << "swallowed";
    g_frame->EnableCommand(CMD_NEW, 1);
    Command(CMD_NEW);
    EXPECT_EQ(g_frame->windowCount, 1);
    // Ids past the sets are never disabled: setting one changes nothing, and every id up to the
    // old 8096 bound reads as enabled.
    for (UINT id : {4096u, 5000u, 8095u}) {
        g_frame->EnableCommand(id, 0);
        EXPECT_FALSE(g_frame->IsDisabled(id)) << id;
    }
    // Now each id in the set reads as disabled. If ids were wrapped into the set, 4100 would land
    // on id 4 (4100 - 4096) and read as disabled too; it has to be turned away by its range.
    std::fill(std::begin(g_frame->disabledCommands), std::end(g_frame->disabledCommands), 0xFF);
    EXPECT_FALSE(g_frame->IsDisabled(4100));
    // Left set, the bits would make the frame swallow commands that come after this.
    std::fill(std::begin(g_frame->disabledCommands), std::end(g_frame->disabledCommands), 0);
}

TEST_F(ShellTest, NineWindowsAtMostThenDialog1057) {
    Start();
    for (int i = 0; i < kWindowLimit; ++i)
        Command(CMD_NEW);
    ASSERT_EQ(g_frame->windowCount, kWindowLimit);
    // Each of these four commands would add a window. The list of dialogs is emptied in each
    // round, so the comparison proves exactly one dialog per command, and the count proves that no
    // window slipped in before it.
    for (UINT id : {CMD_NEW, CMD_OPEN, CMD_IMPORT, CMD_NEW_VIEW}) {
        templates.clear();
        Command(id);
        EXPECT_EQ(g_frame->windowCount, kWindowLimit) << id;
        EXPECT_EQ(templates, std::vector<std::string>{"#1057"}) << id;
    }
    // Save still works: its dialog comes up.
    templates.clear();
    Command(CMD_SAVE);
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_NE(templates[0], "#1057");
}

TEST_F(ShellTest, UntitledNumbersAreReleasedOnCloseAndReused) {
    Start();
    for (int i = 0; i < 3; ++i)
        Command(CMD_NEW);
    std::vector<std::string> titles;
    for (QvxCView* v : g_frame->treeViews)
        titles.push_back(Text(v->GetModel()->Title()));
    // Sorting makes the comparison independent of the order in which the frame keeps its views.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Untitled 1", "Untitled 2", "Untitled 3"}));
    // The numbers in use are kept as bits, number n at bit n - 1: 1, 2 and 3 give 1 + 2 + 4 = 7.
    // Closing number 2 clears the bit worth 2 and leaves 5, and the next new model takes that
    // lowest free number.
    EXPECT_EQ(g_frame->untitledNumbers, 7);
    for (QvxCView* v : g_frame->treeViews)
        if (Text(v->GetModel()->Title()) == "Untitled 2") {
            // The loop has to end after this call, because closing the window takes a view out of
            // the list being walked.
            GetParentFrameOf(v)->SendMessage(WM_CLOSE);
            break;
        }
    Pump();
    EXPECT_EQ(g_frame->windowCount, 2);
    EXPECT_EQ(g_frame->untitledNumbers, 5);
    Command(CMD_NEW);
    EXPECT_EQ(Text(g_frame->FrontTree()->GetModel()->Title()), "Untitled 2");
}

TEST_F(ShellTest, CloseWindowAsksAboutSavingOnlyAtTheLastViewOfAModifiedModel) {
    StartWithChangedModel();
    // The second window shows the same model, so closing one of the two loses no changes.
    Command(CMD_NEW_VIEW);
    ASSERT_EQ(g_frame->windowCount, 2);

    // Another view shows the model still: Esc closes without asking.
    Key(VK_ESCAPE);
    EXPECT_EQ(g_frame->windowCount, 1);
    EXPECT_TRUE(templates.empty());

    // The last view asks; Cancel keeps it. The view carries the command out itself.
    TreeWindow* last = g_frame->FrontTree();
    ASSERT_NE(last, nullptr);
    // The result 1 says that the command was dealt with. That holds after Cancel as well, although
    // the window stays open.
    EXPECT_EQ(last->OnViewCommand(CMD_CLOSE_WINDOW, 0), 1);
    EXPECT_EQ(templates, (std::vector<std::string>{"#1049"}));
    EXPECT_EQ(g_frame->windowCount, 1);
    EXPECT_EQ(g_frame->FrontTree(), last);

    // No closes the view's document with its window, and nothing is saved.
    Answer([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        return d.templateName == "#1049" ? IDC_NO_BUTTON : IDCANCEL;
    });
    Key(VK_ESCAPE);
    EXPECT_EQ(g_frame->windowCount, 0);
    EXPECT_EQ(templates, (std::vector<std::string>{"#1049", "#1049"}));
    EXPECT_EQ(app.treeTemplate->GetFirstDocPosition(), nullptr) << "the document went too";
}

TEST_F(ShellTest, ModelCommandsWithOnlyAReportViewSayNoModelAvailable) {
    Start();
    Command(CMD_NEW);
    Model* model = g_frame->FrontTree()->GetModel();
    // The report opens on the same model and becomes the active view, while the tree view stays
    // open behind it. The checks on Save and Export below depend on both being there.
    ASSERT_NE(app.OpenView(model, AppString("report"), 1), nullptr);
    Pump();
    EXPECT_EQ(g_frame->activeIsTree, 0);
    for (UINT id : {CMD_UNDO, CMD_ATTLIST, CMD_VALIDATE_MODEL}) {
        // A disabled command is swallowed before it is carried out, so each one is enabled first;
        // otherwise the message under test could not appear.
        g_frame->EnableCommand(id, 1);
        Command(id);
        EXPECT_EQ(LastMessage(), "No Model available") << id;
        EXPECT_EQ(g_frame->statusPanel->colour, RGB(192, 0, 0)) << "as an error";
    }
    g_frame->UpdateMenus();
    // Save goes by the front view, which is a report here; Export is content with a model that is
    // shown in some tree view.
    EXPECT_TRUE(g_frame->IsDisabled(CMD_SAVE));
    EXPECT_FALSE(g_frame->IsDisabled(CMD_EXPORT)) << "the report's model is shown in a tree view";
}

TEST_F(ShellTest, UpdateMenusFollowsTheFrontViewAndShiftsForAMaximisedWindow) {
    Start();
    g_frame->UpdateMenus();
    EXPECT_TRUE(g_frame->IsDisabled(CMD_SAVE));
    EXPECT_TRUE(g_frame->IsDisabled(CMD_CLOSE_WINDOW));
    EXPECT_FALSE(g_frame->IsDisabled(CMD_NEW));
    EXPECT_TRUE(g_frame->IsDisabled(CMD_HISTORY));
    EXPECT_TRUE(g_frame->IsChecked(CMD_HORIZONTAL));
    EXPECT_FALSE(g_frame->IsChecked(CMD_VERTICAL));
    Command(CMD_NEW);
    EXPECT_FALSE(g_frame->IsDisabled(CMD_SAVE));
    EXPECT_FALSE(g_frame->IsDisabled(CMD_CLOSE_WINDOW));
    EXPECT_TRUE(g_frame->IsDisabled(CMD_UNDO)) << "nothing to undo";
    EXPECT_TRUE(g_frame->IsDisabled(CMD_PASTE_RIGHT)) << "no model on the clipboard";

    // Reads whether an item is grey by its position inside a popup menu. The shift is added to the
    // popup's index in the menu bar: 0 normally, 1 while a maximised view window has put its
    // system menu in front.
    auto popupState = [&](int shift, int menu, int position) {
        HMENU bar = ::GetMenu(g_frame->m_hWnd);
        return GetMenuState(GetSubMenu(bar, menu + shift), position, MF_BYPOSITION) & MF_GRAYED;
    };
    EXPECT_EQ(popupState(0, 4, 0), 0u) << "Validate";
    EXPECT_NE(popupState(0, 1, 4), 0u) << "Paste";
    EXPECT_EQ(popupState(0, 1, 6), 0u) << "Insert";

    g_frame->MDIGetActive()->MDIMaximize();
    Pump();
    g_frame->UpdateMenus();
    HMENU bar = ::GetMenu(g_frame->m_hWnd);
    // GetMenuState answers -1 when the item does not exist, so this proves that the first popup is
    // no longer the one with Open. Without that, the shifted checks below would look at the wrong
    // menus.
    ASSERT_EQ(GetMenuState(GetSubMenu(bar, 0), CMD_OPEN, MF_BYCOMMAND), static_cast<UINT>(-1))
        << "the view window's system menu comes first";
    EXPECT_EQ(popupState(1, 4, 0), 0u);
    EXPECT_EQ(popupState(1, 1, 6), 0u);

    // With the only tree view closed the tree commands go grey, by position too.
    g_frame->MDIGetActive()->SendMessage(WM_CLOSE);
    // The maximised window took its system menu with it, so the last check counts the popups
    // without a shift again.
    Pump();
    EXPECT_TRUE(g_frame->IsDisabled(CMD_SAVE));
    EXPECT_EQ(g_frame->activeIsTree, 0);
    EXPECT_NE(popupState(0, 4, 0), 0u);
}

TEST_F(ShellTest, SplashClosesAtTheFirstCommand) {
    // The clock has to be under the test's control before Start, because the splash window and its
    // timer are set up there.
    standin::SetManualClock(true, 1000);
    Start();
    ASSERT_NE(app.splash, nullptr);
    EXPECT_TRUE(::IsWindow(app.splash));
    EXPECT_NE(::GetWindowLongA(app.splash, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Only the border bit may be set: a
    // framed window without a title bar.
    EXPECT_EQ(::GetWindowLongA(app.splash, GWL_STYLE) & WS_CAPTION, static_cast<LONG>(WS_BORDER));
    // The handle is kept aside because app.splash is cleared on closing, and the window itself
    // must be checked for being gone as well.
    HWND splash = app.splash;
    Command(CMD_ABOUT);
    EXPECT_EQ(app.splash, nullptr);
    EXPECT_FALSE(::IsWindow(splash));
}

TEST_F(ShellTest, SplashClosesAfterEightSeconds) {
    standin::SetManualClock(true, 1000);
    Start();
    ASSERT_NE(app.splash, nullptr);
    // 7900 ms is still short of the eight seconds; another 200 ms makes 8100 and passes them. The
    // timer id must be 0 afterwards, so no timer is left running for a closed window.
    standin::AdvanceAndPump(7900, 100);
    EXPECT_NE(app.splash, nullptr);
    standin::AdvanceAndPump(200, 100);
    EXPECT_EQ(app.splash, nullptr);
    EXPECT_EQ(g_frame->splashTimer, 0u);
}

// --- status panel ------------------------------------------------------------------------------------

TEST_F(ShellTest, StatusBarFractionAndBusyCursorCycle) {
    Start();
    StatusPanel& panel = *g_frame->statusPanel;
    struct Case {
        int done, total;
        uint16_t fraction;
    };
    // The share is kept in units of 1/16384: 50 of 100 gives 8192, and 1 of 3 gives 5461.33, cut
    // to 5461. Values outside the range are held at the ends, so 150 of 100 gives 16384 and -5
    // gives 0.
    const Case cases[] = {{50, 100, 8192}, {150, 100, 16384}, {-5, 100, 0}, {1, 3, 5461}, {100, 100, 16384}};
    for (const Case& c : cases) {
        panel.SetBar(RGB(0, 128, 0), c.done, c.total);
        EXPECT_EQ(panel.fraction, c.fraction) << c.done << "/" << c.total;
        // The panel's modes as these tests see them: 0 shows nothing, 1 a text, 2 the bar.
        EXPECT_EQ(panel.mode, 2);
    }
    panel.BeginProgress();
    EXPECT_EQ(panel.busyCursor, kBusyCursorFirst);
    EXPECT_EQ(panel.colour, 0u);
    std::vector<int> seen;
    // BeginProgress has already shown cursor 100, so step 0 shows 101 and step 17 shows 118. Step
    // 18 has to start over at 100. Only step 19, the last one, reports errors.
    for (int i = 0; i < 20; ++i) {
        panel.StepProgress(i, 100, i >= 19);
        seen.push_back(panel.busyCursor);
    }
    EXPECT_EQ(seen[17], kBusyCursorLast);
    EXPECT_EQ(seen[18], kBusyCursorFirst) << "after 118 comes 100";
    EXPECT_EQ(panel.colour, RGB(192, 0, 0)) << "red once errors were seen";
    panel.EndProgress();
    EXPECT_EQ(panel.mode, 0);
    EXPECT_EQ(g_frame->busyCursorId, 0u);
}

TEST_F(ShellTest, TheBusyCursorsFramesAndZoomCursorAreShown) {
    Start();
    // Nineteen different frames, each shown while it is the busy cursor; the first cursor comes back.
    HCURSOR before = ::GetCursor();
    std::vector<std::vector<uint8_t>> frames;
    for (UINT id = kBusyCursorFirst; id <= kBusyCursorLast; ++id) {
        g_frame->SetBusyCursor(id);
        EXPECT_EQ(g_frame->busyCursorId, id);
        ASSERT_NE(g_frame->busyCursor, nullptr) << id;
        EXPECT_EQ(::GetCursor(), g_frame->busyCursor);
        standin::CursorImage picture;
        ASSERT_TRUE(standin::CursorPicture(g_frame->busyCursor, picture)) << id;
        EXPECT_EQ(picture.width, 32);
        EXPECT_EQ(picture.hotX, 15);
        // Each picture is compared with all those before it, so two cursor ids that share one
        // image are noticed.
        for (const auto& seen : frames)
            EXPECT_NE(seen, picture.xorBits) << id;
        frames.push_back(picture.xorBits);
    }
    // After nineteen changes in a row the cursor from before the first one has to return, not the
    // frame shown last. The saved cursor must therefore be taken only once per busy period.
    g_frame->RestoreCursor();
    EXPECT_EQ(::GetCursor(), before);
    g_frame->SetBusyCursor(kZoomCursor);
    standin::CursorImage zoom;
    ASSERT_TRUE(standin::CursorPicture(g_frame->busyCursor, zoom));
    EXPECT_EQ(zoom.hotX, 11);
    g_frame->RestoreCursor();
}

TEST_F(ShellTest, MessagesExpireAfterThirtyTicks) {
    standin::SetManualClock(true, 5000);
    Start();
    StatusPanel& panel = *g_frame->statusPanel;
    g_frame->ShowMessageId(IDS_MODEL_READ, 0);
    EXPECT_EQ(panel.mode, 1);
    EXPECT_EQ(panel.text, " Model read successfully. ");
    EXPECT_TRUE(panel.highlight);
    // A tick is 100 ms, so thirty ticks are 3000 ms. After 2900 the text is still there; another
    // 200 brings the time to 3100 and past the deadline.
    standin::AdvanceAndPump(2900, 100);
    EXPECT_EQ(panel.mode, 1) << "29 ticks";
    standin::AdvanceAndPump(200, 100);
    EXPECT_EQ(panel.mode, 0);
    EXPECT_FALSE(panel.highlight);
    // The value for no timer is -1 here, not 0.
    EXPECT_EQ(panel.timer, static_cast<UINT_PTR>(-1)) << "no deadline, no timer";
    // A hint stays without expiry.
    panel.ShowText(AppString("hint"));
    standin::AdvanceAndPump(5000, 100);
    EXPECT_EQ(panel.mode, 1);
}

TEST_F(ShellTest, HistoryKeepsTheLastHundredAndNoRepeats) {
    Start();
    StatusPanel& panel = *g_frame->statusPanel;
    // A hundred entries are kept, so the last five texts push out the first five and message 6
    // becomes the oldest. The flag alternates between plain messages and errors, and both kinds
    // are entered.
    for (int i = 1; i <= 105; ++i)
        g_frame->ShowStatusText(("message " + std::to_string(i)).c_str(), i % 2);
    EXPECT_EQ(panel.historyCount, 100);
    std::string oldest = Text(*panel.history.FirstCell()->data);
    // An entry begins with a prefix that ends in "> "; the comparison takes what follows it.
    EXPECT_EQ(oldest.substr(oldest.find("> ") + 2), "message 6");
    // A repeat of the newest is not entered again; at 100 entries the oldest went first.
    g_frame->ShowStatusText("message 105", 0);
    EXPECT_EQ(panel.historyCount, 99);
    EXPECT_EQ(LastMessage(), "message 105");
    std::string second = Text(*panel.history.FirstCell()->data);
    EXPECT_EQ(second.substr(second.find("> ") + 2), "message 7");
    EXPECT_EQ(g_frame->ShowStatusText("", 0), 0);
    EXPECT_EQ(panel.historyCount, 99) << "an empty text does nothing";

    // The history dialog shows every entry; a click on the panel opens it.
    templates.clear();
    std::string shown;
    Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        char text[8192] = "";
        ::GetDlgItemTextA(d.dialog, IDC_TEXT_EDIT, text, sizeof text);
        shown = text;
        return IDOK;
    });
    // The history command is grey while there is nothing to show, and a disabled command is
    // swallowed. The menus must therefore be brought up to date before it is sent.
    g_frame->UpdateMenus();
    Command(CMD_HISTORY);
    EXPECT_EQ(templates, std::vector<std::string>{"#1013"});
    EXPECT_NE(shown.find("message 105\r\n"), std::string::npos);
    // The line end belongs to the search: without it, "message 5" would also be found in "message
    // 50".
    EXPECT_EQ(shown.find("message 5\r\n"), std::string::npos);
}

TEST_F(ShellTest, EmptyHistoryOnlyBeeps) {
    Start();
    templates.clear();
    // The panel is called directly, because the menu command is disabled while the history is
    // empty.
    g_frame->statusPanel->ShowHistory();
    EXPECT_TRUE(templates.empty());
    ASSERT_FALSE(standin::Beeps().empty());
    EXPECT_EQ(standin::Beeps().back(), static_cast<UINT>(MB_ICONWARNING));
}

// --- splash palette ------------------------------------------------------------------------------------

TEST(SplashPalette, TrueColourBitmapsGetTheFixed168ColoursInOrder) {
    // At 24 bits a bitmap has no colour table of its own, so a header alone is enough input.
    BITMAPINFOHEADER dib{};
    dib.biSize = sizeof dib;
    dib.biWidth = 4;
    dib.biHeight = 4;
    dib.biPlanes = 1;
    dib.biBitCount = 24;
    HPALETTE palette = CreateDibPalette(&dib);
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[256] = {};
    // GetPaletteEntries returns how many entries it copied. Room for 256 is offered, and the fixed
    // palette must fill only its own size.
    ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), static_cast<UINT>(kFixedPaletteSize));
    auto rgb = [&](int i) {
        return std::vector<int>{entries[i].peRed, entries[i].peGreen, entries[i].peBlue};
    };
    EXPECT_EQ(rgb(0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rgb(1), (std::vector<int>{0, 0, 64})) << "blue varies fastest";
    EXPECT_EQ(rgb(4), (std::vector<int>{0, 36, 0}));
    EXPECT_EQ(rgb(28), (std::vector<int>{42, 0, 0}));
    // Six reds, seven greens and four blues make 168, with entry = red * 28 + green * 4 + blue.
    // The last one is 5 * 28 + 6 * 4 + 3 = 167. A level is 256 * step / count, cut to a whole
    // number: 256 * 5 / 6 = 213, 256 * 6 / 7 = 219, 256 * 3 / 4 = 192.
    EXPECT_EQ(rgb(167), (std::vector<int>{213, 219, 192}));
    DeleteObject(palette);

    // An 8-bit bitmap brings its own 256 colours.
    std::vector<uint8_t> block(sizeof dib + 256 * 4);
    dib.biBitCount = 8;
    std::memcpy(block.data(), &dib, sizeof dib);
    auto* table = reinterpret_cast<RGBQUAD*>(block.data() + sizeof dib);
    // RGBQUAD holds blue, green and red in that order. Entry 10 is therefore blue 10, green 245
    // and red 7, and reads as 7, 245, 10 in the palette's red, green, blue order.
    for (int i = 0; i < 256; ++i)
        table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7, 0};
    palette = CreateDibPalette(reinterpret_cast<BITMAPINFOHEADER*>(block.data()));
    ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 256u);
    EXPECT_EQ(rgb(10), (std::vector<int>{7, 245, 10}));
    DeleteObject(palette);
}

TEST_F(ShellTest, SnapwellIsStartedByNameAndForgottenOnClose) {
    Start();
    // Recording is on only around the command, so the list can hold no other program starts.
    standin::RecordProcessStarts(true);
    g_frame->EnableCommand(CMD_SNAPWELL, 1);
    Command(CMD_SNAPWELL);
    std::vector<standin::ProcessStart> starts = standin::TakeProcessStarts();
    standin::RecordProcessStarts(false);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, "SNAPWELL.EXE");
    EXPECT_EQ(starts[0].show, SW_RESTORE);
    // No window of the utility came up: nothing is remembered, and closing sends nothing.
    EXPECT_EQ(app.snapwell, nullptr);
    app.CloseSnapwell();
    EXPECT_EQ(app.snapwell, nullptr);
}

TEST_F(ShellTest, PanelsLayOutAndDrainingThrowsInputAway) {
    Start();
    CRect client, mdi, status;
    g_frame->GetClientRect(&client);
    ::GetWindowRect(g_frame->m_hWndMDIClient, &mdi);
    g_frame->statusPanel->GetWindowRect(&status);
    EXPECT_EQ(status.Height(), g_frame->statusPanel->LineHeight());
    ASSERT_NE(g_frame->shelf, nullptr);
    CRect shelf;
    g_frame->shelf->GetWindowRect(&shelf);
    EXPECT_EQ(shelf.Width(), client.Width()) << "the shelf spans the top of the frame";
    // The client rectangle counts from the frame's own corner while the others are in screen
    // coordinates. Sizes can be compared across the two, edges only among the screen rectangles,
    // as in the two checks after this one.
    EXPECT_EQ(mdi.Height(), client.Height() - status.Height() - shelf.Height())
        << "the views' area lies between the shelf and the status line";
    EXPECT_EQ(mdi.bottom, status.top);
    EXPECT_EQ(mdi.top, shelf.bottom);

    // Paints and timers go on while a long operation drains the queue; input and commands do not.
    Command(CMD_NEW);
    size_t before = g_frame->treeViews.size();
    // The posted command would open a second view, and the Esc key would close the one in front.
    // Pump runs after the draining, so anything that survived would be carried out before the
    // count is checked.
    g_frame->PostMessage(WM_COMMAND, CMD_NEW);
    g_frame->PostMessage(WM_KEYDOWN, VK_ESCAPE);
    g_frame->Invalidate();
    DtdEditorApp::DrainMessageQueue();
    Pump();
    EXPECT_EQ(g_frame->treeViews.size(), before);
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_NOREMOVE));
}

} // namespace
