// What the screen shows of schemora once something that covered its windows has gone: menus,
// dialogs, file dialogs and message boxes close and the frame's pixels are as before they
// opened; a frame maximised or restored shows its new caption and its menu bar at once.
#include "shell_fixture.h"

#include "win32/gdi_standin.h"

namespace shell_test {
namespace {

class ScreenTest : public ShellTest {
  protected:
    // A window (the frame's by default) on the virtual screen, pixel by pixel, once painted.
    std::vector<COLORREF> Shot(HWND window = nullptr) {
        Pump();
        RECT r;
        ::GetWindowRect(window ? window : g_frame->m_hWnd, &r);
        std::vector<COLORREF> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.push_back(standin::ScreenPixel(x, y));
        return pixels;
    }
    static int Differing(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
        if (a.size() != b.size()) return -1;
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += a[i] != b[i];
        return n;
    }
};

TEST_F(ScreenTest, ClosedMenusDialogsAndMessageBoxesLeaveTheFrameAsItWas) {
    Start();
    Command(CMD_NEW);
    // Once: the status line and the focus as every closing leaves them.
    ::MessageBoxA(g_frame->m_hWnd, "Settle", "schemora", MB_OK);
    std::vector<COLORREF> before = Shot();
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
        EXPECT_EQ(Differing(before, Shot()), 0);
    }
}

// Maximising or restoring the frame paints its new frame at once: the caption and the menu bar
// where they now are, nothing of the old ones left. A frame painted all over by hand is the judge.
TEST_F(ScreenTest, AMaximisedOrRestoredFrameShowsItsCaptionAndMenuBar) {
    Start();
    Command(CMD_NEW);
    for (int show : {SW_MAXIMIZE, SW_RESTORE, SW_MAXIMIZE}) {
        SCOPED_TRACE(show);
        g_frame->ShowWindow(show);
        std::vector<COLORREF> shown = Shot(::GetDesktopWindow());
        ::RedrawWindow(::GetDesktopWindow(), nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        Pump();
        ::EnumWindows(
            [](HWND window, LPARAM) -> BOOL {
                if (::IsWindowVisible(window)) ::SendMessageA(window, WM_NCPAINT, 1, 0);
                return TRUE;
            },
            0);
        EXPECT_EQ(Differing(shown, Shot(::GetDesktopWindow())), 0);
    }
}

} // namespace
} // namespace shell_test
