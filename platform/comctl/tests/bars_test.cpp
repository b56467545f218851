// Toolbars, status bars and tool tips: buttons and their states, clicks sent as commands, check
// groups, tips shown after the hover delay with texts the parent gives, and status bar parts.
#include "comctl_test.h"

#include <algorithm>
#include <string>

namespace comctltest {
namespace {

// Drives toolbars, tool tips and status bars with messages and injected mouse input, then checks
// the messages the fixture's parent heard, the window rectangles and, for the status bar font, the
// drawn pixels. Time stands on the fixture's manual clock, so hover and display delays pass only
// through AdvanceAndPump. VisibleTip searches the top-level windows by class name, since the
// toolbar test holds no handle to the tip it expects, and TextOf reads back what such a tip shows.
class Bars : public ComCtlTest {
  protected:
    static HWND VisibleTip() {
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            char cls[32] = {};
            GetClassNameA(w, cls, sizeof cls);
            if (std::string(cls) == TOOLTIPS_CLASSA && IsWindowVisible(w)) return w;
        }
        return nullptr;
    }
    static std::string TextOf(HWND w) {
        char buf[128] = {};
        GetWindowTextA(w, buf, sizeof buf);
        return buf;
    }
};

TEST_F(Bars, ToolbarButtonsSendCommandsAndKeepTheirStates) {
    HWND tb = Make(TOOLBARCLASSNAMEA, TBSTYLE_TOOLTIPS, {0, 0, 0, 0}, 40);
    // Tells the toolbar the size of TBBUTTON, which has to come before any buttons are added.
    SendMessageA(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // The separator takes an index of its own, so command 102 sits at index 2, where TB_GETBUTTON
    // looks for it further down. Command 104 starts without the enabled state.
    TBBUTTON buttons[] = {
        {0, 101, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
        {0, 0, 0, TBSTYLE_SEP, {}, 0, 0},
        {1, 102, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
        {2, 103, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
        {3, 104, 0, TBSTYLE_BUTTON, {}, 0, 0},
    };
    ASSERT_TRUE(SendMessageA(tb, TB_ADDBUTTONSA, 5, reinterpret_cast<LPARAM>(buttons)));
    EXPECT_EQ(SendMessageA(tb, TB_BUTTONCOUNT, 0, 0), 5);
    RECT pr, tr;
    GetClientRect(parent, &pr);
    GetWindowRect(tb, &tr);
    EXPECT_EQ(tr.right - tr.left, pr.right) << "along the top of the parent";
    // Translates the command to an index, then clicks the middle of that button's rectangle. The
    // clock moves a full second first, beyond the usual double-click time, so each click counts as
    // a single one.
    auto click = [&](int command) {
        RECT r;
        SendMessageA(tb, TB_GETITEMRECT, static_cast<WPARAM>(SendMessageA(tb, TB_COMMANDTOINDEX, command, 0)),
                     reinterpret_cast<LPARAM>(&r));
        standin::AdvanceAndPump(1000);
        standin::ClickWindow(tb, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        standin::PumpMessages();
    };
    click(101);
    click(104); // disabled: nothing
    click(102);
    click(103);
    // Only WM_COMMAND entries count, and their value is the command id. The missing 104 shows that
    // the disabled button sent nothing.
    std::vector<int> commands;
    for (const Heard& h : heard)
        if (h.msg == WM_COMMAND) commands.push_back(h.value);
    EXPECT_EQ(commands, (std::vector<int>{101, 102, 103}));
    EXPECT_FALSE(SendMessageA(tb, TB_ISBUTTONCHECKED, 102, 0)) << "the group has one checked button";
    EXPECT_TRUE(SendMessageA(tb, TB_ISBUTTONCHECKED, 103, 0));
    EXPECT_TRUE(SendMessageA(tb, TB_ENABLEBUTTON, 104, MAKELONG(TRUE, 0)));
    EXPECT_TRUE(SendMessageA(tb, TB_ISBUTTONENABLED, 104, 0));
    // No button has this command, and the state is then -1 rather than 0, which would be a real
    // state with no bits set.
    EXPECT_EQ(SendMessageA(tb, TB_GETSTATE, 999, 0), -1);
    TBBUTTON got{};
    ASSERT_TRUE(SendMessageA(tb, TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ(got.idCommand, 102);
    // Resting on a button shows its tip, with the text the parent gives for its command.
    onNotify = [](NMHDR* nm, LRESULT&) {
        // The text travels back inside the structure, so the handler can return false and let
        // default processing go on. 80 is the size of szText.
        if (nm->code == TTN_NEEDTEXTA)
            lstrcpynA(reinterpret_cast<NMTTDISPINFOA*>(nm)->szText,
                      ("Command " + std::to_string(nm->idFrom)).c_str(), 80);
        return false;
    };
    RECT r;
    SendMessageA(tb, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // Injected mouse positions are in screen coordinates, while the button's rectangle is relative
    // to the toolbar.
    ClientToScreen(tb, &p);
    standin::InjectMouseMove(p.x, p.y);
    // The tip must still be hidden after 100 ms and shown 600 ms later, which leaves the exact
    // delay open between 100 and 700 ms.
    standin::AdvanceAndPump(100);
    EXPECT_EQ(VisibleTip(), nullptr) << "not before the delay";
    standin::AdvanceAndPump(600);
    HWND tip = VisibleTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(TextOf(tip), "Command 101");
    standin::InjectMouseMove(p.x, p.y + 200);
    standin::AdvanceAndPump(200);
    EXPECT_EQ(VisibleTip(), nullptr) << "leaving the button takes the tip away";
}

TEST_F(Bars, ToolTipsOfRelayedEventsPopAfterTheirTime) {
    HWND target = Make("Static", SS_NOTIFY, {20, 20, 120, 60}, 50, "target");
    HWND tip =
        CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId a window handle, so the whole target window is the tool. TTF_SUBCLASS
    // lets the tip watch that window's mouse messages itself, so the test relays none.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent;
    ti.uId = reinterpret_cast<UINT_PTR>(target);
    ti.lpszText = const_cast<char*>("A static text");
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    // The waits below are chosen around these times: 350 ms passes the initial 300, and a further
    // 2100 ms passes the 2000 for which the tip stays up.
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELONG(300, 0));
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELONG(2000, 0));
    RECT r;
    GetWindowRect(target, &r);
    standin::InjectMouseMove(r.left + 40, r.bottom + 40); // away from the tool first
    standin::InjectMouseMove(r.left + 10, r.top + 10);
    standin::AdvanceAndPump(350);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(TextOf(tip), "A static text");
    EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{TTN_SHOW}));
    standin::AdvanceAndPump(2100);
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{TTN_SHOW, TTN_POP}));
    // A button pressed on the tool keeps the tip away until the mouse leaves.
    standin::InjectMouseMove(r.left + 40, r.bottom + 40);
    standin::InjectMouseMove(r.left + 12, r.top + 12);
    // Pressed before any time has passed, so the tip is not up yet; the 500 ms that follow would
    // otherwise be enough to show it.
    standin::InjectMouseButton(0, true, r.left + 12, r.top + 12);
    standin::InjectMouseButton(0, false, r.left + 12, r.top + 12);
    standin::AdvanceAndPump(500);
    EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(Bars, StatusBarTextIsInTheDialogFont) {
    HWND sb = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "MMMMMM", parent, 61);
    ASSERT_NE(sb, nullptr);
    standin::PumpMessages();
    RECT client;
    GetClientRect(sb, &client);
    HDC dc = GetDC(sb);
    // Starts inverted, so the first matching pixel sets both ends. If no text was drawn, right
    // stays -1 and the ASSERT_GT below fails.
    int left = client.right, right = -1;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            if (GetPixel(dc, x, y) == GetSysColor(COLOR_BTNTEXT)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ReleaseDC(sb, dc);
    // Measures the same text in a stock font on a memory DC. The previous font is selected back
    // before the DC is deleted.
    auto extent = [](int stock) {
        HDC m = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(m, GetStockObject(stock));
        SIZE s{};
        GetTextExtentPoint32A(m, "MMMMMM", 6, &s);
        SelectObject(m, old);
        DeleteDC(m);
        return static_cast<int>(s.cx);
    };
    ASSERT_GT(right, left);
    // Both ends are inclusive, hence the + 1. The drawn pixels may be narrower than the measured
    // advance width, so this is an upper bound and not an equality.
    EXPECT_LE(right - left + 1, extent(DEFAULT_GUI_FONT));
    EXPECT_LT(right - left + 1, extent(SYSTEM_FONT) - 4) << "not the bold system font";
}

TEST_F(Bars, StatusBarPartsTextsAndPlace) {
    HWND sb = CreateStatusWindowA(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, "Ready", parent, 60);
    ASSERT_NE(sb, nullptr);
    RECT pr, sr;
    GetClientRect(parent, &pr);
    GetWindowRect(sb, &sr);
    POINT top{sr.left, sr.top};
    ScreenToClient(parent, &top);
    // Only the top left corner is converted to parent coordinates; adding the height, which is the
    // same in both systems, gives the bottom edge.
    EXPECT_EQ(top.y + (sr.bottom - sr.top), pr.bottom) << "along the bottom of the parent";
    int rights[] = {100, 200, -1};
    EXPECT_TRUE(SendMessageA(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights)));
    // Part index and drawing flags share wParam. Reading the part back returns them separately:
    // the length 6 in the low word and the flags in the high word.
    EXPECT_TRUE(SendMessageA(sb, SB_SETTEXTA, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>("Line 4")));
    char buf[32] = {};
    LRESULT r = SendMessageA(sb, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "Line 4");
    EXPECT_EQ(LOWORD(r), 6);
    EXPECT_EQ(HIWORD(r), SBT_POPOUT);
    SendMessageA(sb, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(buf));
    // The creation text went to part 0 and survives the split into three parts.
    EXPECT_STREQ(buf, "Ready");
    int got[3] = {};
    EXPECT_EQ(SendMessageA(sb, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(got)), 3);
    EXPECT_EQ(got[1], 200);
    RECT part;
    ASSERT_TRUE(SendMessageA(sb, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part)));
    // Part 1 starts after the gap that follows part 0's right edge, not at 100 itself.
    EXPECT_GT(part.left, 100);
    EXPECT_EQ(part.right, 200);
    // The parent grows; passing its WM_SIZE on puts the bar at its new bottom.
    SetWindowPos(parent, nullptr, 0, 0, 600, 500, SWP_NOMOVE | SWP_NOZORDER);
    // The test's parent does not forward WM_SIZE, so it is sent by hand. Its parameters can be
    // zero because the bar measures the parent itself.
    SendMessageA(sb, WM_SIZE, 0, 0);
    GetClientRect(parent, &pr);
    GetWindowRect(sb, &sr);
    top = POINT{sr.left, sr.top};
    ScreenToClient(parent, &top);
    EXPECT_EQ(top.y + (sr.bottom - sr.top), pr.bottom);
    EXPECT_EQ(sr.right - sr.left, pr.right);
}

} // namespace
} // namespace comctltest
