// Bars of a frame: laid out along their edges around the view, and brought up to date from the
// frame's commands when idle.
#include "classlib/bars.h"
#include "classlib/gdiobj.h"
#include "classlib/menu.h"

#include "win32/standin_user.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Drives real frame windows with toolbars, status bars and dialog bars, then reads back
// rectangles, texts and button states from the controls. BarFrame is the command target: it
// handles command 500 by counting in saves, always disables 400, and has nothing for 501, so the
// idle pass has one of each kind to show. DockedFrame and StatusFrame build the windows that
// several tests share, and each frame is made on the heap because it deletes itself with its
// window. Tests change a bar, run a layout, click or send an idle message, and then compare in
// client coordinates where positions matter.
class BarFrame : public CFrameWnd {
  public:
    int saves = 0;
    void OnCaps(CCmdUI* ui) { ui->Enable(FALSE); }
    void OnSave() { ++saves; }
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
    // The id makes this the child that gets the room left over by the bars; the 10 x 10 given here
    // lasts only until the layout.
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
    // Window rectangles come in screen coordinates and the client rectangle does not, so they are
    // converted before being compared.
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
    // Starts out non-empty, so the empty string below must have been written by the control.
    char shown[16] = {1};
    status.SendMessage(SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "") << "a disabled pane shows no text";
    EXPECT_TRUE(tools.SendMessage(TB_ISBUTTONENABLED, 500));
    EXPECT_FALSE(tools.SendMessage(TB_ISBUTTONENABLED, 501));
    frame.DestroyWindow(); // the bars and the view go with it
    EXPECT_EQ(tools.m_hWnd, nullptr);
}

// A frame of 400 x 300 with a view, the toolbar of IDR_TOOLS and a status bar, both docking.
struct DockedFrame {
    BarFrame* frame = new BarFrame; // deletes itself with its window
    CWnd view;
    CToolBar tools;
    CStatusBar status;
    DockedFrame() {
        InitCommonControls();
        EXPECT_TRUE(frame->Create(nullptr, "dock", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
        EXPECT_TRUE(
            view.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST));
        EXPECT_TRUE(tools.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP));
        EXPECT_TRUE(tools.LoadToolBar(120));
        EXPECT_TRUE(status.Create(frame));
        const UINT panes[] = {ID_SEPARATOR};
        status.SetIndicators(panes, 1);
        // Both the bar and the frame have to allow docking before the bar is docked: the frame
        // gets its dock bars from this, and the bar its permitted edges.
        tools.EnableDocking(CBRS_ALIGN_ANY);
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&tools);
    }
    // A destructor's body runs before the members are destroyed, so the windows go while view,
    // tools and status still exist as objects.
    ~DockedFrame() {
        if (frame->m_hWnd) frame->DestroyWindow();
    }
    // The window's rectangle in the frame's client coordinates, so that results can be compared
    // with each other and with the client rectangle.
    CRect InFrame(CWnd& w) const {
        CRect r;
        w.GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }
};

TEST(ClasslibBars, BarsMadeWhileTheFrameIsHiddenAreLaidOutWhenItShows) {
    InitCommonControls();
    auto* frame = new BarFrame;
    // Without WS_VISIBLE on the frame, its children do not count as visible even though they have
    // the style themselves. The layout has to go by the bar's own style, or the toolbar would get
    // no room.
    ASSERT_TRUE(frame->Create(nullptr, "hidden", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    CWnd view;
    ASSERT_TRUE(view.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST));
    CToolBar tools;
    ASSERT_TRUE(tools.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    const UINT buttons[] = {500, 501};
    ASSERT_TRUE(tools.SetButtons(buttons, 2));
    frame->RecalcLayout();
    frame->ShowWindow(SW_SHOW);
    CRect toolRect, viewRect;
    tools.GetWindowRect(&toolRect);
    view.GetWindowRect(&viewRect);
    EXPECT_GT(toolRect.Height(), 0);
    // Both rectangles are still in screen coordinates, which is enough for comparing one with the
    // other.
    EXPECT_EQ(viewRect.top, toolRect.bottom) << "the view starts under the toolbar";
    frame->DestroyWindow();
}

// A frame of 400 x 300 with a status bar of the given panes, laid out.
struct StatusFrame {
    BarFrame* frame = new BarFrame; // deletes itself with its window
    CStatusBar status;
    // The array's size is deduced, so the count passed to SetIndicators cannot differ from the
    // panes listed by the test.
    template <size_t N> explicit StatusFrame(const UINT (&panes)[N]) {
        InitCommonControls();
        EXPECT_TRUE(
            frame->Create(nullptr, "status", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
        EXPECT_TRUE(status.Create(frame));
        EXPECT_TRUE(status.SetIndicators(panes, static_cast<int>(N)));
        frame->RecalcLayout();
    }
    ~StatusFrame() {
        if (frame->m_hWnd) frame->DestroyWindow();
    }
    // What the control shows in a pane.
    std::string Shown(int pane) {
        // SB_GETTEXTA is not told the size of the buffer, so a pane's text must stay below 64
        // characters here.
        char text[64] = {};
        status.SendMessage(SB_GETTEXTA, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text));
        return text;
    }
};

TEST(ClasslibBars, TheStatusBarSaysReadyPromptsForMenusAndShowsKeysThatAreOn) {
    const UINT panes[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    StatusFrame f(panes);
    BarFrame* frame = f.frame;
    auto shown = [&](int pane) { return f.Shown(pane); };
    auto idle = [&] {
        // SendMessageToDescendants does not reach the frame itself, so the frame gets its idle
        // message separately, and first.
        frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
        frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE);
    };
    // The low bit of GetKeyState tells whether the key is toggled on. Switching it off first gives
    // the test a known start whatever state the keyboard was left in.
    if (GetKeyState(VK_CAPITAL) & 1) standin::PressKey(VK_CAPITAL);
    standin::PumpMessages();
    idle();
    EXPECT_EQ(shown(0), "Ready");
    EXPECT_EQ(shown(1), "") << "Caps Lock is off";
    standin::PressKey(VK_CAPITAL);
    // GetKeyState follows the messages a thread has taken from its queue, so the key press must be
    // pumped before the idle pass can see it.
    standin::PumpMessages();
    idle();
    EXPECT_EQ(shown(1), "CAP");
    // Leaves Caps Lock off for whatever runs next.
    standin::PressKey(VK_CAPITAL);
    standin::PumpMessages();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 500, "&Save");
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(500, MF_STRING), reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ(shown(0), "Save the sketch") << "the prompt, without the tip after the newline";
    // Flags of 0xFFFF with no menu handle are how Windows reports that the menu has closed, which
    // brings the idle message back.
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(shown(0), "Ready");
    DestroyMenu(menu);
}

TEST(ClasslibBars, StretchingStatusPanesShareWhatTheOthersLeave) {
    const UINT panes[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_SEPARATOR};
    StatusFrame f(panes);
    CStatusBar& status = f.status;
    status.SetPaneInfo(1, ID_INDICATOR_CAPS, SBPS_NORMAL, 40);
    status.SetPaneInfo(2, ID_SEPARATOR, SBPS_STRETCH, 20);
    CRect client, first, second, third;
    status.GetClientRect(&client);
    status.GetItemRect(0, &first);
    status.GetItemRect(1, &second);
    status.GetItemRect(2, &third);
    // The panes' own widths are 0, 40 and 20, and the two stretching ones halve what remains. With
    // a client width of 384 extra is 162, and the right edges are 162, 202 and 384. An odd
    // remainder loses a pixel to the division, so the last edge is computed and not compared with
    // the client's width.
    int extra = (client.Width() - 60) / 2;
    EXPECT_EQ(first.right, extra);
    EXPECT_EQ(second.right, extra + 40);
    EXPECT_EQ(third.right, extra + 40 + 20 + extra) << "each keeps its own width and takes half the rest";
}

TEST(ClasslibBars, AStretchingPaneWithItsTextOffKeepsItsShareAndItsText) {
    const UINT panes[] = {ID_SEPARATOR, 501};
    StatusFrame f(panes);
    CStatusBar& status = f.status;
    status.SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH, 30);
    status.SetPaneInfo(1, 501, SBPS_STRETCH, 30);
    status.SetPaneText(1, "Copying");
    CRect before, after;
    status.GetItemRect(1, &before);
    auto shown = [&] { return f.Shown(1); };

    status.SetPaneStyle(1, SBPS_STRETCH | SBPS_DISABLED); // 0xC00: the owner draws there
    status.GetItemRect(1, &after);
    EXPECT_EQ(after, before) << "the pane keeps its share";
    EXPECT_EQ(shown(), "");
    // The bar keeps its own copy of the text apart from what the control displays, which is how
    // the text can return once the pane is enabled again.
    EXPECT_STREQ(status.GetPaneText(1), "Copying");
    // FALSE leaves commands without a handler alone. BarFrame has none for 501, so the pass must
    // not clear the disabled bit or the stretch bit.
    f.frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, FALSE);
    EXPECT_EQ(status.GetPaneStyle(1), 0xC00u) << "a pane without a handler keeps its style when idle";

    status.SetPaneStyle(1, SBPS_STRETCH);
    EXPECT_EQ(shown(), "Copying");
    status.GetItemRect(1, &after);
    EXPECT_EQ(after, before);
}

// Adds an update handler for 501 and inherits the rest through the base map, so 500 still counts
// in saves. Button 501 can then be enabled only if this frame is the one asked.
class OwnerFrame : public BarFrame {
  public:
    void OnMark(CCmdUI* ui) { ui->Enable(TRUE); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(OwnerFrame, BarFrame)
ON_UPDATE_COMMAND_UI(501, &OwnerFrame::OnMark)
END_MESSAGE_MAP()

TEST(ClasslibBars, AToolbarInAnotherFrameServesItsOwner) {
    InitCommonControls();
    auto* container = new BarFrame;
    auto* owner = new OwnerFrame;
    ASSERT_TRUE(
        container->Create(nullptr, "container", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
    ASSERT_TRUE(owner->Create(nullptr, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(50, 50, 300, 200)));
    CToolBar tools;
    ASSERT_TRUE(tools.Create(container, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    const UINT buttons[] = {500, 501};
    ASSERT_TRUE(tools.SetButtons(buttons, 2));
    container->RecalcLayout();
    // Only the target of the commands changes; the toolbar stays a child window of the container
    // and is laid out by it.
    tools.SetOwner(owner);
    EXPECT_EQ(tools.GetOwner(), owner);
    EXPECT_EQ(tools.GetParent(), container);

    CRect button;
    tools.GetItemRect(0, &button);
    // Item 0 is the button for 500, which both frames handle, so the two counters tell which of
    // them received the click.
    standin::ClickWindow(tools.m_hWnd, button.CenterPoint().x, button.CenterPoint().y);
    standin::PumpMessages();
    EXPECT_EQ(owner->saves, 1);
    EXPECT_EQ(container->saves, 0);
    // The idle pass of the frame it sits in shows the owner's commands.
    container->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_TRUE(tools.SendMessage(TB_ISBUTTONENABLED, 500));
    EXPECT_TRUE(tools.SendMessage(TB_ISBUTTONENABLED, 501)) << "enabled by the owner's handler";
    // The toolbar goes with the container, its parent, while the owner it refers to still exists.
    container->DestroyWindow();
    owner->DestroyWindow();
}

TEST(ClasslibBars, LoadToolBarTakesButtonsSizesAndImagesFromTheResource) {
    DockedFrame f;
    // The separator counts as a button, so three commands make four items.
    EXPECT_EQ(f.tools.SendMessage(TB_BUTTONCOUNT), 4);
    const UINT ids[] = {500, ID_SEPARATOR, 501, 502};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.tools.GetItemID(i), ids[i]) << i;
    CRect button;
    f.tools.GetItemRect(0, &button);
    // The images are 16 x 15: 16 + 7 = 23 and 15 + 7 = 22.
    EXPECT_EQ(button.Size(), CSize(23, 22)) << "the image and its border of 7";
    // The first button shows the first image (red), the third button the third (blue).
    f.frame->UpdateWindow();
    CRect second;
    // Item 3 is the third real button. The separator takes no image, so this button uses the third
    // image and not the fourth.
    f.tools.GetItemRect(3, &second);
    CClientDC dc(&f.tools);
    EXPECT_EQ(dc.GetPixel(button.CenterPoint().x, button.CenterPoint().y), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(second.CenterPoint().x, second.CenterPoint().y), RGB(0, 0, 255));
    // A missing or damaged resource is refused.
    CToolBar other;
    ASSERT_TRUE(other.Create(f.frame));
    EXPECT_FALSE(other.LoadToolBar(999));
    EXPECT_FALSE(other.LoadToolBar(100)) << "a name without a toolbar resource";
}

TEST(ClasslibBars, DockedOnEachEdgeTheViewTakesWhatIsLeft) {
    DockedFrame f;
    CRect client;
    f.frame->GetClientRect(&client);
    struct {
        UINT dockBar;
        DWORD edge;
    } cases[] = {{AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP},
                 {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT},
                 {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT},
                 {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM}};
    for (auto& c : cases) {
        f.frame->DockControlBar(&f.tools, c.dockBar);
        EXPECT_EQ(f.tools.GetBarStyle() & CBRS_ALIGN_ANY, c.edge);
        CRect bar = f.InFrame(f.tools), view = f.InFrame(f.view), status = f.InFrame(f.status);
        CRect both;
        EXPECT_FALSE(both.IntersectRect(&bar, &view)) << c.edge;
        EXPECT_FALSE(both.IntersectRect(&bar, &status)) << c.edge;
        CRect all;
        // UnionRect gives only the bounding box, which would also match if there were a gap inside
        // it. The sum of the areas below is what rules that out.
        all.UnionRect(&bar, &view);
        all.UnionRect(&all, &status);
        EXPECT_EQ(all, client) << c.edge;
        EXPECT_EQ(bar.Width() * bar.Height() + view.Width() * view.Height() +
                      status.Width() * status.Height(),
                  client.Width() * client.Height())
            << "bars and view tile the client area";
        CRect first, last;
        f.tools.GetItemRect(0, &first);
        f.tools.GetItemRect(3, &last);
        // On a side the buttons must stack: the first and last share a left edge, and the bar has
        // to be tall enough for the last one.
        if (c.edge & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) {
            EXPECT_EQ(first.left, last.left) << "a column along the side";
            EXPECT_GT(last.top, first.bottom);
            EXPECT_GE(bar.Height(), last.bottom);
        } else {
            EXPECT_EQ(first.top, last.top) << "a row along the top or bottom";
        }
    }
    // A bar that does not allow an edge is put on one it allows.
    f.tools.EnableDocking(CBRS_ALIGN_BOTTOM);
    f.frame->DockControlBar(&f.tools);
    EXPECT_EQ(f.tools.GetBarStyle() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_BOTTOM));
}

TEST(ClasslibBars, AFloatingBarKeepsWorkingForItsFrame) {
    DockedFrame f;
    CRect docked = f.InFrame(f.view);
    f.frame->FloatControlBar(&f.tools, CPoint(500, 100));
    ASSERT_TRUE(f.tools.IsFloating());
    CWnd* mini = f.tools.GetParent();
    ASSERT_NE(mini, f.frame);
    EXPECT_TRUE(mini->IsWindowVisible());
    EXPECT_EQ(f.InFrame(f.view).top, 0) << "the view takes the room of the floated bar";
    EXPECT_LT(f.InFrame(f.view).top, docked.top);

    // Its buttons reach the frame's commands, and the idle pass comes through the frame.
    CRect button;
    f.tools.GetItemRect(0, &button);
    standin::ClickWindow(f.tools.m_hWnd, button.CenterPoint().x, button.CenterPoint().y);
    standin::PumpMessages();
    EXPECT_EQ(f.frame->saves, 1);
    // Sent to the frame alone. The bar's parent is now the small frame, so the frame has to pass
    // the idle pass on for 501 to go grey.
    f.frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_TRUE(f.tools.SendMessage(TB_ISBUTTONENABLED, 500));
    EXPECT_FALSE(f.tools.SendMessage(TB_ISBUTTONENABLED, 501));

    // Closing its frame hides the bar; the View menu's command shows it again.
    HWND miniHandle = mini->m_hWnd;
    // The default answer to WM_CLOSE destroys a window. Here the window must survive, since the
    // bar lives in it and is to be shown again.
    mini->SendMessage(WM_CLOSE);
    EXPECT_TRUE(::IsWindow(miniHandle));
    EXPECT_FALSE(f.tools.IsVisible());
    f.frame->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR);
    EXPECT_TRUE(f.tools.IsVisible());

    // Docked again, the small frame goes.
    f.frame->DockControlBar(&f.tools, AFX_IDW_DOCKBAR_TOP);
    EXPECT_FALSE(f.tools.IsFloating());
    EXPECT_FALSE(::IsWindow(miniHandle));
    EXPECT_EQ(f.tools.GetParent(), f.frame);
    // Docking again has to give the view exactly the rectangle it had before the bar was floated.
    EXPECT_EQ(f.InFrame(f.view), docked);
}

TEST(ClasslibBars, ShowingAndHidingBarsFromTheViewMenu) {
    DockedFrame f;
    CRect withBar = f.InFrame(f.view);
    // The status bar has the standard id: its menu item shows a check while it shows.
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_VIEW_STATUS_BAR, "Status Bar");
    // The menu belongs to no window, so the message that announces a popup is sent by hand; the
    // frame then updates the items of the menu it is given.
    f.frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.m_hMenu), 0);
    EXPECT_EQ(menu.GetMenuState(ID_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_CHECKED,
              static_cast<UINT>(MF_CHECKED));
    f.frame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(f.status.IsWindowVisible());
    CRect client;
    f.frame->GetClientRect(&client);
    EXPECT_EQ(f.InFrame(f.view).bottom, client.bottom);
    // The check mark is renewed only when the popup is announced, so hiding the bar has to be
    // followed by this message before the item is read.
    f.frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.m_hMenu), 0);
    EXPECT_EQ(menu.GetMenuState(ID_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // Hidden with a delay, the layout follows at the next idle pass.
    f.frame->ShowControlBar(&f.status, TRUE, TRUE);
    // The bar is marked to be shown but the view still reaches the bottom of the client area,
    // because the layout has been put off.
    EXPECT_EQ(f.InFrame(f.view).bottom, client.bottom);
    f.frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_EQ(f.InFrame(f.view), withBar);
}

TEST(ClasslibBars, ADialogBarRoutesItsControlsThroughTheFrame) {
    InitCommonControls();
    auto* frame = new BarFrame; // deletes itself with its window
    ASSERT_TRUE(
        frame->Create(nullptr, "dialog bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
    CWnd view;
    ASSERT_TRUE(view.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST));
    CDialogBar bar;
    ASSERT_TRUE(bar.Create(frame, 210, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_DIALOGBAR));
    EXPECT_FALSE(CDialogBar().Create(frame, 999, WS_CHILD | CBRS_TOP, 1)) << "no such template";
    CRect client, barRect, viewRect;
    frame->GetClientRect(&client);
    bar.GetWindowRect(&barRect);
    view.GetWindowRect(&viewRect);
    frame->ScreenToClient(&barRect);
    frame->ScreenToClient(&viewRect);
    EXPECT_EQ(barRect.bottom, client.bottom);
    EXPECT_EQ(barRect.Width(), client.Width());
    EXPECT_EQ(viewRect.bottom, barRect.top);

    standin::PressDialogButton(bar.m_hWnd, 500);
    EXPECT_EQ(frame->saves, 1) << "the button's command reached the frame";
    // TRUE greys push buttons that have no handler. The field 503 has none either, yet must stay
    // enabled so that it can be typed in.
    frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(bar.m_hWnd, 500)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(bar.m_hWnd, 502))) << "a push button without a handler";
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(bar.m_hWnd, 503))) << "a field keeps its state";
    frame->DestroyWindow();
}

// A status bar that goes away the first time it is sized once armed.
class VanishingBar : public CStatusBar {
  public:
    // Creating the window sizes it as well, so the bar must not act on a size until its creation
    // is complete.
    bool armed = false;
    void OnSize(UINT nType, int cx, int cy) {
        CStatusBar::OnSize(nType, cx, cy);
        // Has to come last: destroying the window leads to PostNcDestroy, which deletes this
        // object, so no member may be touched afterwards.
        if (armed) DestroyWindow();
    }
    void PostNcDestroy() override { delete this; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(VanishingBar, CStatusBar)
ON_WM_SIZE()
END_MESSAGE_MAP()

TEST(ClasslibBars, TheLayoutSurvivesABarThatGoesWhileItIsSized) {
    InitCommonControls();
    auto* frame = new BarFrame; // deletes itself with its window
    ASSERT_TRUE(frame->Create(nullptr, "vanishing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
    auto* vanishing = new VanishingBar;
    ASSERT_TRUE(vanishing->Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    // From here on the next size deletes the bar, so the pointer is not used again.
    vanishing->armed = true;
    CToolBar tools;
    ASSERT_TRUE(tools.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    CWnd view;
    ASSERT_TRUE(view.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST));
    // The first bar goes away in the middle of this layout. The frame must carry on with the
    // toolbar and the view without touching the deleted bar, and give its room to the toolbar.
    frame->RecalcLayout();
    CRect toolRect, viewRect;
    tools.GetWindowRect(&toolRect);
    view.GetWindowRect(&viewRect);
    frame->ScreenToClient(&toolRect);
    frame->ScreenToClient(&viewRect);
    EXPECT_EQ(toolRect.top, 0) << "the bar after the one that went is laid out";
    EXPECT_EQ(viewRect.top, toolRect.bottom);
    frame->DestroyWindow();
}

} // namespace
