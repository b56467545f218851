// The application's recent files and command line.
#include "classlib/app.h"
#include "classlib/docview.h"
#include "classlib/menu.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Adds nothing but a name, so what the tests see is the behaviour of CWinApp itself.
class PlainApp : public CWinApp {
  public:
    PlainApp() : CWinApp("Plain") {}
};

// Reads the empty slots too, which is why a list of size 3 with two files ends in "".
std::vector<std::string> Names(CRecentFileList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(list[i].str());
    return out;
}

TEST(ClasslibRecentFiles, NewestFirstOncePerFileAndKeptInTheSettings) {
    PlainApp app;
    app.m_pszProfileName = "RECENT.INI";
    // Empties the section first, since both tests use the same settings file and entries from an
    // earlier run would show up in the list.
    app.WriteProfileString("Recent File List", nullptr, nullptr);
    app.LoadStdProfileSettings(3);
    ASSERT_NE(app.m_pRecentFileList, nullptr);
    CRecentFileList& list = *app.m_pRecentFileList;
    // The second spelling of b.skt differs only in case, so it replaces the first and moves to the
    // front: c, b, a becomes B, c, a. Adding d then pushes a out of the three slots.
    for (const char* p : {"C:\\a.skt", "C:\\b.skt", "C:\\c.skt", "c:\\B.SKT", "C:\\d.skt"})
        list.Add(p);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C:\\d.skt", "c:\\B.SKT", "C:\\c.skt"}));
    list.Remove(1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C:\\d.skt", "C:\\c.skt", ""}));
    list.WriteList();
    EXPECT_STREQ(app.GetProfileString("Recent File List", "File2"), "C:\\c.skt");
    // The default comes back, so the empty third slot left no entry in the settings.
    EXPECT_STREQ(app.GetProfileString("Recent File List", "File3", "none"), "none");

    app.LoadStdProfileSettings(3);
    EXPECT_EQ(Names(*app.m_pRecentFileList), (std::vector<std::string>{"C:\\d.skt", "C:\\c.skt", ""}));

    // Two slots and a display length of 12, which the 28 characters of the first path exceed. The
    // file added last has index 0.
    CRecentFileList shown(0, "s", "F%d", 2, 12);
    shown.Add("C:\\very\\long\\folder\\name.skt");
    shown.Add("C:\\work\\here.skt");
    CString name;
    EXPECT_TRUE(shown.GetDisplayName(name, 0, "C:\\work", 7));
    EXPECT_STREQ(name, "here.skt") << "a file of the current folder shows its name";
    EXPECT_TRUE(shown.GetDisplayName(name, 1, "C:\\work", 7));
    EXPECT_STREQ(name, "name.skt") << "a long path shortens to the name";
    EXPECT_FALSE(shown.GetDisplayName(name, 5, nullptr, 0));
    delete app.m_pRecentFileList;
    // The test deletes the list itself, so the application must not be left pointing to it.
    app.m_pRecentFileList = nullptr;
}

TEST(ClasslibRecentFiles, TheApplicationsOwnMapShowsTheListAndExits) {
    PlainApp app; // names none of the standard commands itself
    app.m_pszProfileName = "RECENT.INI";
    app.WriteProfileString("Recent File List", nullptr, nullptr);
    app.LoadStdProfileSettings(4);
    app.AddToRecentFileList("C:\\docs\\one.skt");
    app.AddToRecentFileList("C:\\docs\\two.skt");
    auto* frame = new CFrameWnd; // deletes itself with its window
    ASSERT_TRUE(frame->Create(nullptr, "app", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
    app.m_pMainWnd = frame;
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, ID_FILE_NEW, "&New");
    // A placeholder, which the list replaces with one numbered item per file when the menu opens.
    AppendMenuA(file, MF_STRING, ID_FILE_MRU_FILE1, "Recent File");
    AppendMenuA(file, MF_STRING, ID_APP_EXIT, "E&xit");
    // Sent by hand, as Windows would do just before showing the menu.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    std::vector<std::string> items;
    for (int i = 0; i < GetMenuItemCount(file); ++i) {
        char text[64] = {};
        GetMenuStringA(file, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        // The state goes into the text, so one comparison also shows that New and Exit are
        // enabled.
        bool grey = GetMenuState(file, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED;
        items.push_back(std::string(text) + (grey ? " (grey)" : ""));
    }
    EXPECT_EQ(items,
              (std::vector<std::string>{"&New", "&1 C:\\docs\\two.skt", "&2 C:\\docs\\one.skt", "E&xit"}));
    // The list is kept in the settings when the program ends; Exit closes the main window.
    app.ExitInstance();
    EXPECT_STREQ(app.GetProfileString("Recent File List", "File1"), "C:\\docs\\two.skt");
    // Kept beforehand, because the frame object is gone once its window closes and can't be asked
    // for its handle.
    HWND hwnd = frame->m_hWnd;
    frame->SendMessage(WM_COMMAND, ID_APP_EXIT);
    EXPECT_FALSE(IsWindow(hwnd));
    app.m_pMainWnd = nullptr;
    DestroyMenu(file);
    delete app.m_pRecentFileList;
    app.m_pRecentFileList = nullptr;
}

TEST(ClasslibCommandLine, ArgumentsBecomeTheShellCommand) {
    // Switches may begin with "/" or "-", quotes keep a path with spaces together, and "extra"
    // after the file name is ignored. "/Embedding" alone opens nothing, but with a file name the
    // command is FileOpen and the embedded flag stays set.
    struct {
        const char* line;
        int command;
        const char* file;
        bool embedded, automated;
        const char* printer;
    } cases[] = {
        {"", CCommandLineInfo::FileNew, "", false, false, ""},
        {"C:\\one.skt", CCommandLineInfo::FileOpen, "C:\\one.skt", false, false, ""},
        {"\"C:\\my files\\two.skt\" extra", CCommandLineInfo::FileOpen, "C:\\my files\\two.skt", false, false,
         ""},
        {"/p three.skt", CCommandLineInfo::FilePrint, "three.skt", false, false, ""},
        {"-pt four.skt \"Laser 1\" drv port", CCommandLineInfo::FilePrintTo, "four.skt", false, false,
         "Laser 1"},
        {"/Embedding", CCommandLineInfo::FileNothing, "", true, false, ""},
        {"-automation", CCommandLineInfo::FileNothing, "", false, true, ""},
        {"/Embedding five.skt", CCommandLineInfo::FileOpen, "five.skt", true, false, ""},
        {"/Unregister", CCommandLineInfo::AppUnregister, "", false, false, ""},
    };
    for (auto& c : cases) {
        PlainApp app;
        // m_lpCmdLine takes a pointer to writable characters, so each line is copied into a string
        // that outlives the parsing.
        std::string line = c.line;
        app.m_lpCmdLine = line.data();
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.command) << c.line;
        EXPECT_STREQ(info.m_strFileName, c.file) << c.line;
        EXPECT_EQ(info.m_bRunEmbedded != FALSE, c.embedded) << c.line;
        EXPECT_EQ(info.m_bRunAutomated != FALSE, c.automated) << c.line;
        EXPECT_STREQ(info.m_strPrinterName, c.printer) << c.line;
    }
}

} // namespace
