// Tool tips and fly-by help of a toolbar: the tip and the prompt come from the command's string,
// the status bar shows the prompt while the mouse is over a button and the idle message after.
#include "classlib/bars.h"

#include "win32/standin.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct TippedFrame {
    CFrameWnd* frame = new CFrameWnd; // deletes itself with its window
    CToolBar tools;
    CStatusBar status;
    TippedFrame() {
        InitCommonControls();
        EXPECT_TRUE(frame->Create(nullptr, "tips", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
        EXPECT_TRUE(tools.Create(frame));
        const UINT buttons[] = {500, ID_SEPARATOR, 501};
        tools.SetButtons(buttons, 3);
        EXPECT_TRUE(status.Create(frame));
        const UINT panes[] = {ID_SEPARATOR};
        status.SetIndicators(panes, 1);
        frame->RecalcLayout();
        // As the programs do after creating their bars.
        tools.SetBarStyle(tools.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    }
    ~TippedFrame() { frame->DestroyWindow(); }
    // Moves the mouse to a point of the toolbar, or of the frame's client area.
    void MoveOver(CWnd& w, CPoint p) {
        w.ClientToScreen(&p);
        standin::InjectMouseMove(p.x, p.y);
        standin::PumpMessages();
    }
};

TEST(ClasslibBarTips, TheTipComesFromTheCommandsString) {
    TippedFrame f;
    HWND tips = reinterpret_cast<HWND>(f.tools.SendMessage(TB_GETTOOLTIPS));
    ASSERT_NE(tips, nullptr) << "CBRS_TOOLTIPS added after creation";
    struct {
        UINT id;
        const char* tip;
    } cases[] = {{500, "Save"}, {501, ""}};
    for (auto& c : cases) {
        char text[80] = "unchanged";
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = f.tools.m_hWnd;
        ti.uId = c.id;
        ti.lpszText = text;
        ::SendMessageA(tips, TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
        EXPECT_STREQ(text, c.tip) << c.id;
    }
    f.tools.SetBarStyle(f.tools.GetBarStyle() & ~CBRS_TOOLTIPS);
    EXPECT_EQ(f.tools.SendMessage(TB_GETTOOLTIPS), 0) << "taken away with the style";
}

TEST(ClasslibBarTips, FlyByShowsThePromptWhileTheMouseIsOverAButton) {
    standin::SetManualClock(true, 100000);
    TippedFrame f;
    CRect first, third;
    f.tools.GetItemRect(0, &first);
    f.tools.GetItemRect(2, &third);
    f.MoveOver(f.tools, first.CenterPoint());
    EXPECT_STREQ(f.status.GetPaneText(0), "Save the sketch");
    f.MoveOver(f.tools, third.CenterPoint());
    EXPECT_STREQ(f.status.GetPaneText(0), "Mark it") << "a string without a tip is all prompt";
    // Leaving the bar: the idle message once the bar has looked.
    f.MoveOver(*f.frame, CPoint(200, 150));
    standin::AdvanceAndPump(500);
    EXPECT_STREQ(f.status.GetPaneText(0), "Ready");
    standin::SetManualClock(false);
}

} // namespace
