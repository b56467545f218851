// The status bar's block progress in the running program, the pane layout, the cancel poll, the
// About box, and the screen every menu command leaves.
#include "clip_fixture.h"
#include "menu_screen.h"

#include "aboutbox.h"
#include "loadstr.h"
#include "rdlutils.h"

#include <map>

namespace clipwright_test {
namespace {

// Drives the bar through 30, 20 and 100 percent and checks three things: the percentage kept in
// g_lastProgress, the style of pane 1, and the pixels on the bar's window. LayoutPanes runs first,
// because the block layout is worked out from the pane's rectangle.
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
    // The pane must hold enough blocks for both a lit and an unlit one to be sampled below.
    ASSERT_GT(b.count, 3);
    CWindowDC dc(&bar);
    int lit = CStatBar::Lit(b.count, 30);
    ASSERT_GT(lit, 0);
    // Samples the middle of block i. Blocks are squares one pixel apart, so with side 8 and offset
    // 2, block 3 starts 2 + 3 * 9 = 29 pixels into the pane and is read at 33.
    auto blockColour = [&](int i) {
        return GetPixel(dc.m_hDC, b.pane.left + b.offset + i * (b.side + 1) + b.side / 2,
                        b.pane.top + b.side / 2);
    };
    EXPECT_EQ(blockColour(0), RGB(0, 0, 128));
    // Blocks count from 0, so index lit is the first one still dark: with 4 lit, blocks 0 to 3 are
    // blue and block 4 is not.
    EXPECT_NE(blockColour(lit), RGB(0, 0, 128));
    Frame()->SetProgress(20); // going back draws nothing new
    // The kept percentage follows the step back: it is the last value asked for, not the highest
    // reached.
    EXPECT_EQ(g_lastProgress, 20);
    Frame()->SetProgress(100);
    // Reaching 100 ends the display. The kept value becomes -1, which no percentage can be, and
    // the pane's style loses the 0x400 bit it had while progress showed.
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
    // For a client width of 640 this is (640 - 15) / 3 = 208, the remainder dropped.
    EXPECT_EQ(width, (client.Width() - 15) / 3);
    bar.GetPaneInfo(0, id, style, width);
    EXPECT_EQ(style, 0x800u);
    // A bar narrower than 15 pixels keeps its widths.
    bar.SetPaneInfo(1, ID_PROGRESS_PANE, 0, 77);
    // At 10 pixels the formula would give (10 - 15) / 3 = -1. The 77 set just before is a width it
    // could not produce here, so finding it again shows that LayoutPanes left the pane alone.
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
    // Posted, not sent: the poll looks for keys in the message queue, and a sent message would go
    // straight to the window procedure.
    PostMessageA(view, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(app.DoWaitCursorPoll(1));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, view, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) << "the key was taken";
    PostMessageA(view, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(app.DoWaitCursorPoll(1));
    // Three calls with -1 balance the three with +1 above, the one that met Escape included.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(app.DoWaitCursorPoll(-1));
    EXPECT_EQ(app.m_nWaitCursorCount, 0);
    EXPECT_TRUE(app.DoWaitCursorPoll(-1));
    EXPECT_EQ(app.m_nWaitCursorCount, 0) << "below zero the count starts over";
    EXPECT_EQ(app.m_waitFrame, 0);
    // Not running: nothing is polled.
    app.m_running = 0;
    // The same Escape that stopped the operation above now has no effect on the result, because
    // the running flag is cleared.
    PostMessageA(view, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(app.DoWaitCursorPoll(1));
    app.m_running = 1;
}

TEST_F(ClipTest, AboutShowsTheProgramsTexts) {
    ASSERT_TRUE(Start(Line()));
    std::string caption, product, version, notice;
    // Installed before the command is sent, since SendMessage does not return until the modal box
    // has closed. The texts are copied out here because the controls are gone by the time the
    // expectations run.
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

// Gives a control's place relative to its dialog's client area, so that two boxes standing at
// different places on the screen can be compared.
RECT ItemRect(HWND dialog, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int Height(const RECT& r) {
    return r.bottom - r.top;
}

// Rectangles are compared as text so that a failed check prints the coordinates.
std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The in-place frame's commands, counted.
class CountingInPlaceFrame : public CInPlaceFrame {
  public:
    int copies = 0;
    void OnCopy() { ++copies; }
    DECLARE_MESSAGE_MAP()
};
// ID_EDIT_COPY is found in this map first; other commands go on to the map of CInPlaceFrame.
BEGIN_MESSAGE_MAP(CountingInPlaceFrame, CInPlaceFrame)
ON_COMMAND(ID_EDIT_COPY, &CountingInPlaceFrame::OnCopy)
END_MESSAGE_MAP()

TEST_F(ClipTest, TheInPlaceToolbarSitsInTheContainersFrameAndServesTheInPlaceFrame) {
    ASSERT_TRUE(Start(Line()));
    auto* container = new CFrameWnd; // both frames delete themselves with their windows
    ASSERT_TRUE(
        container->Create(nullptr, "container", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 300)));
    auto* frame = new CountingInPlaceFrame;
    ASSERT_TRUE(frame->Create(nullptr, "in place", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100)));
    EXPECT_EQ(::GetDlgCtrlID(frame->m_wndResizeBar.GetSafeHwnd()), AFX_IDW_RESIZE_BAR);
    ASSERT_TRUE(frame->OnCreateControlBars(container, nullptr));
    CToolBar& tools = frame->m_wndToolBar;
    // The parent decides where the bar sits and the owner receives its commands, which is why the
    // two differ here.
    EXPECT_EQ(tools.GetParent(), container);
    EXPECT_EQ(tools.GetOwner(), frame);
    const UINT ids[] = {ID_EDIT_CUT,  ID_EDIT_COPY, ID_EDIT_PASTE,
                        ID_SEPARATOR, ID_APP_ABOUT, ID_HELP_CONTEXT_MODE};
    // The separator counts as a button, so Copy is at index 1 and About at index 4.
    ASSERT_EQ(tools.SendMessage(TB_BUTTONCOUNT), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tools.GetItemID(i), ids[i]) << i;
    // Lays out the container's bars, so that the button has its final rectangle before the click
    // is aimed at it.
    container->RecalcLayout();
    CRect copy;
    tools.GetItemRect(1, &copy);
    ASSERT_FALSE(copy.IsRectEmpty());
    ASSERT_TRUE(tools.IsWindowVisible());
    // A disabled button would send no command, which would look the same as one sent to the wrong
    // frame.
    ASSERT_TRUE(tools.SendMessage(TB_ISBUTTONENABLED, ID_EDIT_COPY));
    // Pressed and released on the bar itself, whatever other windows lie over the screen there.
    LPARAM at = MAKELPARAM(copy.CenterPoint().x, copy.CenterPoint().y);
    tools.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    tools.SendMessage(WM_LBUTTONUP, 0, at);
    standin::PumpMessages();
    EXPECT_EQ(frame->copies, 1) << "the button's command reached the in-place frame";
    // The bar's window is a child of the container, but its CToolBar object is a member of the
    // in-place frame, which deletes itself with its window. In this order the window ends before
    // its object does.
    container->DestroyWindow();
    frame->DestroyWindow();
}

// The box as the template lays it out, with this program's texts: the notice fitted to its two
// lines, no second block, extra text or centred line (30002 is not in the program's strings),
// and everything under a hidden line moved up by that line's gap.
TEST_F(ClipTest, TheAboutBoxIsLaidOutForTheProgramsTexts) {
    ASSERT_TRUE(Start(Line()));
    // A second box from the same template, whose procedure handles nothing, keeps every control
    // where the template puts it. Its rectangles are the plan that the real box is measured
    // against.
    HWND probe = CreateDialogParamA(
        LibResourceModule, MAKEINTRESOURCEA(kAboutBoxTemplate), Frame()->m_hWnd,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(probe, nullptr);
    std::map<int, RECT> plan;
    for (int id : std::initializer_list<int>{kAboutIcon, kAboutProduct, kAboutVersion, kAboutFirstBlock,
                                             kAboutSecondBlock, kAboutCentredLine, kAboutExtraText,
                                             kAboutFreeSpace, kAboutSystemInfo, IDOK})
        plan[id] = ItemRect(probe, id);
    RECT probeFrame;
    GetWindowRect(probe, &probeFrame);
    DestroyWindow(probe);

    std::map<int, RECT> shown;
    std::map<int, bool> visible;
    std::string notice, freeSpace;
    int boxHeight = 0;
    // Places and visibility are read while the box is open, as its windows exist only until the
    // answer is given.
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        for (const auto& [id, r] : plan) {
            shown[id] = ItemRect(d.dialog, id);
            visible[id] = IsWindowVisible(GetDlgItem(d.dialog, id)) != FALSE;
        }
        char text[1100] = "";
        GetDlgItemTextA(d.dialog, kAboutFirstBlock, text, sizeof text);
        notice = text;
        GetDlgItemTextA(d.dialog, kAboutFreeSpace, text, sizeof text);
        freeSpace = text;
        RECT frame;
        GetWindowRect(d.dialog, &frame);
        boxHeight = Height(frame);
        return IDOK;
    });
    // 10240000 bytes / 1024 = 10000 KB, the figure expected in the text.
    standin::SetFreeDiskSpace(10240000);
    Frame()->SendMessage(WM_COMMAND, ID_APP_ABOUT);
    // Replaces the fixed size before the ASSERT below, which can leave the test early, so that
    // 10240000 does not carry over into later tests.
    standin::SetFreeDiskSpace(UINT64_MAX);
    ASSERT_FALSE(notice.empty());
    // Searching backwards from position 0 can match only at the start; the drive that follows is
    // left open.
    EXPECT_EQ(freeSpace.rfind("Free disk space: 10000 KB on drive ", 0), 0u) << freeSpace;

    HDC dc = GetDC(nullptr);
    // The text must be measured in the dialog font, as the height and line breaks depend on it.
    HGDIOBJ old = SelectObject(dc, DlgGetFont());
    // The width is fixed to the control's; DT_CALCRECT with DT_WORDBREAK then extends the bottom
    // to fit the wrapped lines.
    RECT measure = {0, 0, plan[kAboutFirstBlock].right - plan[kAboutFirstBlock].left, 0};
    DrawTextA(dc, notice.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const int grown = Height(measure) - Height(plan[kAboutFirstBlock]);
    // A gap runs from the top of a hidden line to the top of the next one, so it includes the
    // space between them.
    const int secondGap = plan[kAboutCentredLine].top - plan[kAboutSecondBlock].top;
    const int extraGap = plan[kAboutFreeSpace].top - plan[kAboutExtraText].top;
    EXPECT_GT(grown, 0) << "the notice takes two lines";

    RECT fitted = plan[kAboutFirstBlock];
    fitted.bottom = fitted.top + Height(measure);
    // Each control moves down by the notice's growth and up by the gaps closed above it. With
    // grown 13, secondGap 20 and extraGap 15, the second block moves by 13, the centred line and
    // extra text by -7, and the rest by -22. Hiding the centred line closes no gap of its own.
    struct Want {
        int id;
        int moved;
        bool visible;
    } wants[] = {
        {kAboutIcon, 0, true},
        {kAboutProduct, 0, true},
        {kAboutVersion, 0, true},
        {kAboutSecondBlock, grown, false},
        {kAboutCentredLine, grown - secondGap, false},
        {kAboutExtraText, grown - secondGap, false},
        {kAboutFreeSpace, grown - secondGap - extraGap, true},
        {kAboutSystemInfo, grown - secondGap - extraGap, true},
        {IDOK, grown - secondGap - extraGap, true},
    };
    EXPECT_EQ(Text(shown[kAboutFirstBlock]), Text(fitted));
    for (const Want& w : wants) {
        RECT r = plan[w.id];
        OffsetRect(&r, 0, w.moved);
        EXPECT_EQ(Text(shown[w.id]), Text(r)) << w.id;
        EXPECT_EQ(visible[w.id], w.visible) << w.id;
    }
    // The box changes height by as much as the OK button moves, so the margin beneath the button
    // stays the same.
    EXPECT_EQ(boxHeight, Height(probeFrame) + grown - secondGap - extraGap);
}

// Each command chosen from the menu leaves the screen as painting it all again shows it: what the
// menu and its pop-ups covered is painted again, also when the command redraws the view at once.
TEST_F(ClipTest, EveryMenuCommandLeavesTheScreenAsARepaintShowsIt) {
    ASSERT_TRUE(Start(Line()));
    menu_screen::ExpectEveryCommandLeavesTheScreenAsARepaint(Frame()->m_hWnd, ID_APP_EXIT, 15u);
}

} // namespace
} // namespace clipwright_test
