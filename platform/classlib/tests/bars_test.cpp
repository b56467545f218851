// Bars of a frame: laid out along their edges around the view, and brought up to date from the
// frame's commands when idle.
#include "classlib/bars.h"

#include <gtest/gtest.h>

namespace {

class BarFrame : public CFrameWnd {
  public:
    void OnCaps(CCmdUI* ui) { ui->Enable(FALSE); }
    void OnSave() {}
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BarFrame, CFrameWnd)
ON_UPDATE_COMMAND_UI(400, &BarFrame::OnCaps)
ON_COMMAND(500, &BarFrame::OnSave)
END_MESSAGE_MAP()

TEST(ClasslibBars, LaidOutAroundTheViewAndUpdatedWhenIdle) {
    InitCommonControls();
    auto* owned = new BarFrame; // deletes itself with its window
    BarFrame& frame = *owned;
    ASSERT_TRUE(frame.Create(nullptr, "bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
    CWnd view;
    ASSERT_TRUE(view.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), &frame, AFX_IDW_PANE_FIRST));
    CToolBar tools;
    ASSERT_TRUE(tools.Create(&frame));
    const UINT buttons[] = {500, ID_SEPARATOR, 501};
    ASSERT_TRUE(tools.SetButtons(buttons, 3));
    CStatusBar status;
    ASSERT_TRUE(status.Create(&frame));
    const UINT panes[] = {ID_SEPARATOR, 400};
    EXPECT_TRUE(status.SetIndicators(panes, 2));
    EXPECT_STREQ(status.GetPaneText(1), "CAPS");
    EXPECT_EQ(status.CommandToIndex(400), 1);
    frame.RecalcLayout();

    CRect client, toolRect, statusRect, viewRect;
    frame.GetClientRect(&client);
    tools.GetWindowRect(&toolRect);
    status.GetWindowRect(&statusRect);
    view.GetWindowRect(&viewRect);
    frame.ScreenToClient(&toolRect);
    frame.ScreenToClient(&statusRect);
    frame.ScreenToClient(&viewRect);
    EXPECT_EQ(toolRect.top, 0);
    EXPECT_GT(toolRect.Height(), 0);
    EXPECT_EQ(statusRect.bottom, client.bottom);
    EXPECT_EQ(viewRect.top, toolRect.bottom) << "the view fills what the bars leave";
    EXPECT_EQ(viewRect.bottom, statusRect.top);

    // The idle pass: the pane is disabled by its handler, a button without a handler goes grey.
    frame.SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_TRUE(status.GetPaneStyle(1) & SBPS_DISABLED);
    char shown[16] = {1};
    status.SendMessage(SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "") << "a disabled pane shows no text";
    EXPECT_TRUE(tools.SendMessage(TB_ISBUTTONENABLED, 500));
    EXPECT_FALSE(tools.SendMessage(TB_ISBUTTONENABLED, 501));
    frame.DestroyWindow(); // the bars and the view go with it
    EXPECT_EQ(tools.m_hWnd, nullptr);
}

} // namespace
