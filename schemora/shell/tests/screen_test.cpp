// What the screen shows of schemora once something that covered its windows has gone: menus,
// dialogs, file dialogs and message boxes close and the frame's pixels are as before they
// opened; a frame maximised or restored shows its new caption and its menu bar at once.
#include "dialogs.h"
#include "shell_fixture.h"

#include "win32/commctrl.h"

#include "win32/gdi_standin.h"

namespace shell_test {
namespace {

class ScreenTest : public ShellTest {
  protected:
    // A window (the frame's by default) on the virtual screen, once everything is painted.
    std::vector<uint32_t> Shot(HWND window = nullptr) {
        Pump();
        RECT r;
        ::GetWindowRect(window ? window : g_frame->m_hWnd, &r);
        return suite_test::ScreenPixels(r.left, r.top, r.right, r.bottom);
    }
};

TEST_F(ScreenTest, ClosedMenusDialogsAndMessageBoxesLeaveTheFrameAsItWas) {
    Start();
    Command(CMD_NEW);
    // Once: the status line and the focus as every closing leaves them.
    ::MessageBoxA(g_frame->m_hWnd, "Settle", "schemora", MB_OK);
    std::vector<uint32_t> before = Shot();
    struct Step {
        const char* what;
        std::function<void()> open;
    } steps[] = {
        {"the File menu",
         [this] {
             standin::PressKey('F', false, false, true);
             Pump();
             standin::PressKey(VK_ESCAPE);
             standin::PressKey(VK_ESCAPE);
         }},
        {"the Model Properties dialog", [this] { Command(CMD_MODEL); }},
        {"the Save As dialog", [this] { Command(CMD_SAVE_AS); }},
        {"a message box", [] { ::MessageBoxA(g_frame->m_hWnd, "A message", "schemora", MB_OK); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.open();
        EXPECT_EQ(suite_test::DifferingPixels(before, Shot()), 0);
    }
}

// Ctrl+Tab through the preferences sheet's pages: each switch hides the controls of the page it
// leaves, and the sheet shows what a sheet painted all over shows.
TEST_F(ScreenTest, ASwitchOfPagesLeavesNothingOfThePageLeft) {
    Start();
    CPrefTabDlgs sheet(g_frame);
    int pages = 0, rounds = 0;
    std::vector<int> differing;
    Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        if (rounds > 0) {
            RECT r;
            ::GetWindowRect(d.dialog, &r);
            std::vector<uint32_t> shown = suite_test::ScreenPixels(r.left, r.top, r.right, r.bottom);
            ::RedrawWindow(d.dialog, nullptr, nullptr,
                           RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            differing.push_back(suite_test::DifferingPixels(
                shown, suite_test::ScreenPixels(r.left, r.top, r.right, r.bottom)));
        }
        pages = sheet.GetPageCount();
        if (rounds++ >= pages) return IDCANCEL;
        standin::PressKey(VK_TAB, false, true); // the next page, through the sheet's own loop
        return std::nullopt;
    });
    sheet.DoModal();
    ASSERT_GE(pages, 2);
    EXPECT_EQ(differing, std::vector<int>(static_cast<size_t>(pages), 0));
}

// Maximising or restoring the frame paints its new frame at once: the caption and the menu bar
// where they now are, nothing of the old ones left. A frame painted all over by hand is the judge.
TEST_F(ScreenTest, AMaximisedOrRestoredFrameShowsItsCaptionAndMenuBar) {
    Start();
    Command(CMD_NEW);
    for (int show : {SW_MAXIMIZE, SW_RESTORE, SW_MAXIMIZE}) {
        SCOPED_TRACE(show);
        g_frame->ShowWindow(show);
        std::vector<uint32_t> shown = Shot(::GetDesktopWindow());
        ::RedrawWindow(::GetDesktopWindow(), nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        Pump();
        ::EnumWindows(
            [](HWND window, LPARAM) -> BOOL {
                if (::IsWindowVisible(window)) ::SendMessageA(window, WM_NCPAINT, 1, 0);
                return TRUE;
            },
            0);
        EXPECT_EQ(suite_test::DifferingPixels(shown, Shot(::GetDesktopWindow())), 0);
    }
}

} // namespace
} // namespace shell_test
