// The status bar's block progress, the pane layout, the cancel poll and the About box.
#include "clip_fixture.h"

#include "aboutbox.h"

namespace clipwright_test {
namespace {

TEST(StatBar, BlocksFillThePaneCentred) {
    struct Case {
        RECT item;
        int side, count, offset;
    };
    // Pane = item shrunk by 2 and moved down 1; side = pane height - 2; count = (w + 1) / (s + 1).
    const Case cases[] = {
        {{100, 2, 300, 22}, 14, 13, 1},
        {{0, 0, 104, 20}, 14, 6, 5},
        {{0, 0, 10, 20}, 14, 0, 0},
    };
    for (const Case& c : cases) {
        CStatBar::Blocks b = CStatBar::Layout(c.item);
        EXPECT_EQ(b.pane.left, c.item.left + 2);
        EXPECT_EQ(b.pane.top, c.item.top + 3);
        EXPECT_EQ(b.side, c.side);
        EXPECT_EQ(b.count, c.count);
        if (c.count) {
            EXPECT_EQ(b.offset, c.offset);
        }
    }
    EXPECT_EQ(CStatBar::Lit(13, 0), 0);
    EXPECT_EQ(CStatBar::Lit(13, 50), 6);
    EXPECT_EQ(CStatBar::Lit(13, 100), 13);
    EXPECT_EQ(CStatBar::Lit(13, -1), 0);
}

TEST_F(ClipTest, ProgressLightsBlocksOnlyForwardAndEndsAtAHundred) {
    ASSERT_TRUE(Start(Line()));
    CStatBar& bar = Frame()->m_wndStatusBar;
    Frame()->LayoutPanes();
    Frame()->SetProgress(30);
    EXPECT_EQ(g_lastProgress, 30);
    UINT id, style;
    int width;
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(style, 0xC00u) << "the pane stretches and shows no text while progress shows";
    RECT item;
    bar.GetItemRect(1, &item);
    CStatBar::Blocks b = CStatBar::Layout(item);
    ASSERT_GT(b.count, 3);
    CWindowDC dc(&bar);
    int lit = CStatBar::Lit(b.count, 30);
    ASSERT_GT(lit, 0);
    auto blockColour = [&](int i) {
        return GetPixel(dc.m_hDC, b.pane.left + b.offset + i * (b.side + 1) + b.side / 2,
                        b.pane.top + b.side / 2);
    };
    EXPECT_EQ(blockColour(0), RGB(0, 0, 128));
    EXPECT_NE(blockColour(lit), RGB(0, 0, 128));
    Frame()->SetProgress(20); // going back draws nothing new
    EXPECT_EQ(g_lastProgress, 20);
    Frame()->SetProgress(100);
    EXPECT_EQ(g_lastProgress, -1);
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(style, 0x800u);
}

TEST_F(ClipTest, PanesShareTheBarOnlyWhenWideEnough) {
    ASSERT_TRUE(Start(Line()));
    CStatBar& bar = Frame()->m_wndStatusBar;
    CRect client;
    bar.GetClientRect(&client);
    Frame()->LayoutPanes();
    UINT id, style;
    int width;
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(width, (client.Width() - 15) / 3);
    bar.GetPaneInfo(0, id, style, width);
    EXPECT_EQ(style, 0x800u);
    // A bar narrower than 15 pixels keeps its widths.
    bar.SetPaneInfo(1, ID_PROGRESS_PANE, 0, 77);
    bar.MoveWindow(0, 0, 10, 20);
    Frame()->LayoutPanes();
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(width, 77);
}

TEST_F(ClipTest, EscapeCancelsALongOperationAndOtherKeysAreDropped) {
    ASSERT_TRUE(Start(Line()));
    HWND view = View()->m_hWnd;
    // The first paint's progress steps each counted +1: the count here starts from a clean slate.
    app.m_nWaitCursorCount = 0;
    EXPECT_TRUE(app.DoWaitCursorPoll(1));
    PostMessageA(view, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(app.DoWaitCursorPoll(1));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, view, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) << "the key was taken";
    PostMessageA(view, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(app.DoWaitCursorPoll(1));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(app.DoWaitCursorPoll(-1));
    EXPECT_EQ(app.m_nWaitCursorCount, 0);
    EXPECT_TRUE(app.DoWaitCursorPoll(-1));
    EXPECT_EQ(app.m_nWaitCursorCount, 0) << "below zero the count starts over";
    EXPECT_EQ(app.m_waitFrame, 0);
    // Not running: nothing is polled.
    app.m_running = 0;
    PostMessageA(view, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(app.DoWaitCursorPoll(1));
    app.m_running = 1;
}

TEST_F(ClipTest, AboutShowsTheProgramsTexts) {
    ASSERT_TRUE(Start(Line()));
    std::string caption, product, version, notice;
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        char text[512];
        caption = d.caption;
        GetDlgItemTextA(d.dialog, kAboutProduct, text, sizeof text);
        product = text;
        GetDlgItemTextA(d.dialog, kAboutVersion, text, sizeof text);
        version = text;
        GetDlgItemTextA(d.dialog, kAboutFirstBlock, text, sizeof text);
        notice = text;
        return IDOK;
    });
    Frame()->SendMessage(WM_COMMAND, ID_APP_ABOUT);
    EXPECT_EQ(caption, "About Zelta Clipart Editor");
    EXPECT_EQ(product, "Zelta Clipart Editor for Quillon");
    EXPECT_EQ(version, "Version 6.0 (clipwright)");
    EXPECT_EQ(notice,
              "A vector picture editor of the Zelta suite.\nPictures are edited in place and written back to "
              "their album.");
}

} // namespace
} // namespace clipwright_test
