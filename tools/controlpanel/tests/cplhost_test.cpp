// The Control Panel host driving a module of two test applets: the entry's sequence, icons and
// names on the screen, double clicks, and modules it cannot use.
#include "cplhost.h"

#include "suite_test.h"
#include "win32/gdi_standin.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using LogFn = const char* (*)();
using ResetFn = void (*)(BOOL);
using WindowFn = HWND (*)();

// Checks the host by its calls into the module, by what it draws, and by the built program's
// output and exit codes. The fixture loads cpltest itself and fetches its exported helpers, so a
// test can clear the call log, drive a panel and compare the log as exact text. Log and refusal
// flag live in the module, outlasting a panel, so SetUp resets both before each test.
class ControlPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA("cpltest");
        ASSERT_NE(module_, nullptr);
        log_ = reinterpret_cast<LogFn>(GetProcAddress(module_, "TestAppletLog"));
        reset_ = reinterpret_cast<ResetFn>(GetProcAddress(module_, "TestAppletReset"));
        shown_ = reinterpret_cast<WindowFn>(GetProcAddress(module_, "TestAppletWindow"));
        ASSERT_TRUE(log_ && reset_ && shown_);
        reset_(FALSE);
    }
    void TearDown() override { FreeLibrary(module_); }
    std::string Log() { return log_(); }

    HMODULE module_ = nullptr; // keeps the module's log alive between panels
    LogFn log_ = nullptr;
    ResetFn reset_ = nullptr;
    WindowFn shown_ = nullptr;
};

TEST_F(ControlPanel, DrivesTheEntryInTheControlPanelsOrder) {
    std::string error;
    // Upper case and the extension still lead to the module SetUp loaded, since the calls turn up
    // in its log.
    controlpanel::Panel* panel = controlpanel::OpenPanel("CPLTEST.CPL", error);
    ASSERT_NE(panel, nullptr) << error;
    // Each entry is message, lParam1, lParam2: CPL_INIT (1), CPL_GETCOUNT (2), CPL_NEWINQUIRE (8)
    // for both applets, then CPL_INQUIRE (3) for applet 1 alone.
    EXPECT_EQ(Log(), "1 0 0;2 0 0;8 0 0;8 1 0;3 1 0;") << "the second applet is asked the old way";
    ASSERT_EQ(panel->applets.size(), 2u);
    EXPECT_EQ(panel->applets[0].name, "First");
    EXPECT_EQ(panel->applets[0].info, "The first applet");
    EXPECT_EQ(panel->applets[1].name, "Second");
    EXPECT_EQ(panel->applets[1].info, "The second applet");
    EXPECT_EQ(panel->applets[1].data, 77);
    EXPECT_NE(panel->applets[0].icon, nullptr);
    EXPECT_NE(panel->applets[1].icon, nullptr);

    HWND window = controlpanel::ShowPanel(panel);
    ASSERT_TRUE(IsWindowVisible(window));
    standin::PumpMessages();
    // Each applet's icon (red inside a white frame) stands in its cell, the first one first.
    std::vector<POINT> icons;
    for (int y = 0; y < 200; y += 4)
        for (int x = 0; x < 400; x += 4) {
            int at = controlpanel::AppletAt(panel, POINT{x, y});
            // Only the first hit on each applet matches: with no icons yet, index 0 is stored,
            // further hits on 0 no longer equal the size 1, and -1 never does. That hit lies at
            // the cell's upper left, from which 48 across and 20 down reach the icon's centre.
            if (at == static_cast<int>(icons.size())) icons.push_back(POINT{x + 48, y + 4 + 16});
        }
    ASSERT_EQ(icons.size(), 2u);
    // The loop works on a copy, so `icons` keeps the client coordinates that the clicks below
    // need.
    for (POINT centre : icons) {
        ClientToScreen(window, &centre);
        EXPECT_EQ(standin::ScreenPixel(centre.x, centre.y), RGB(200, 30, 40));
        EXPECT_EQ(standin::ScreenPixel(centre.x - 15, centre.y), RGB(255, 255, 255));
    }

    // A double click on the second applet opens it with its data, owned by the panel.
    reset_(FALSE);
    // Two clicks at one point make the double click; the log was cleared first, so CPL_DBLCLK (5)
    // with applet 1 and its data 77 must stand alone.
    standin::ClickWindow(window, icons[1].x, icons[1].y);
    standin::ClickWindow(window, icons[1].x, icons[1].y);
    standin::PumpMessages();
    EXPECT_EQ(Log(), "5 1 77;");
    ASSERT_NE(shown_(), nullptr);
    EXPECT_EQ(GetWindow(shown_(), GW_OWNER), window);
    EXPECT_EQ(controlpanel::AppletAt(panel, POINT{2, 250}), -1);
    EXPECT_FALSE(controlpanel::OpenApplet(panel, 2));

    // Closing the window stops each applet and ends the module's use.
    reset_(FALSE);
    // This frees the panel too, so `panel` must not be used afterwards and ClosePanel is not
    // called.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(Log(), "6 0 0;6 1 77;7 0 0;");
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ControlPanel, RefusesModulesItCannotUse) {
    struct Case {
        const char* module;
        bool failInit;
        const char* error;
    } cases[] = {
        {"nosuchapplet", false, "cannot load the applet module nosuchapplet"},
        {"rsrctestres", false, "rsrctestres has no CPlApplet entry"},
        {"cpltest", true, "cpltest refused to start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // Clears the log on each round, so the check after the loop sees the last case's calls
        // only.
        reset_(c.failInit);
        std::string error;
        EXPECT_EQ(controlpanel::OpenPanel(c.module, error), nullptr);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(Log(), "1 0 0;") << "a refused start is not followed by CPL_EXIT";
}

TEST_F(ControlPanel, TheProgramListsAndOpensApplets) {
    std::string program = suite_test::ProgramFolder() + "/controlpanel";
    FILE* out = popen((program + " --list cpltest").c_str(), "r");
    ASSERT_NE(out, nullptr);
    char text[256] = {};
    size_t n = fread(text, 1, sizeof text - 1, out);
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(std::string(text, n), "0\tFirst\tThe first applet\n1\tSecond\tThe second applet\n");
    // The exit code sits in the high byte of the wait status: 256 >> 8 gives 1.
    EXPECT_EQ(std::system((program + " --open 5 cpltest 2>/dev/null").c_str()) >> 8, 1);
    EXPECT_EQ(std::system((program + " 2>/dev/null").c_str()) >> 8, 2);
}

} // namespace
