// The multiple-document interface: children made, numbered and listed in the Window menu,
// activation with WM_MDIACTIVATE to both children, maximising into the frame's menu bar and
// caption, tiling, cascading and icons, the MDI keys, and children that go in the middle of it.
#include "user_test.h"

#include <algorithm>
#include <map>

using namespace usertest;

namespace {

HWND g_client = nullptr;

LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Log().push_back(Logged{h, m, w, l});
    return DefFrameProcA(h, g_client, m, w, l);
}

std::function<void(HWND, UINT, WPARAM, LPARAM)> g_childHook;

LRESULT CALLBACK ChildProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Log().push_back(Logged{h, m, w, l});
    if (g_childHook) g_childHook(h, m, w, l);
    return DefMDIChildProcA(h, m, w, l);
}

void RegisterOnce(const char* name, WNDPROC proc) {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, name, &wc)) return;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

std::string MenuText(HMENU menu, int position) {
    char text[64] = {};
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

std::string WindowText(HWND h) {
    char text[128] = {};
    GetWindowTextA(h, text, sizeof text);
    return text;
}

RECT ScreenClient(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class Mdi : public UserTest {
  protected:
    static constexpr UINT kFirst = 100;
    HWND frame = nullptr;
    HMENU bar = nullptr, windowMenu = nullptr;

    void SetUp() override {
        UserTest::SetUp();
        RegisterOnce("TestFrame", FrameProc);
        RegisterOnce("TestChild", ChildProc);
        g_childHook = nullptr;
        bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 1, "&New");
        windowMenu = CreatePopupMenu();
        AppendMenuA(windowMenu, MF_STRING, 2, "&Cascade");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(windowMenu), "&Window");
        frame = CreateWindowExA(0, "TestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                                0, 0, 800, 600, nullptr, bar, nullptr, nullptr);
        CLIENTCREATESTRUCT ccs{windowMenu, kFirst};
        RECT r;
        GetClientRect(frame, &r);
        g_client = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                   WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 0, 0,
                                   r.right, r.bottom, frame, reinterpret_cast<HMENU>(0xCAC), nullptr, &ccs);
        ASSERT_NE(g_client, nullptr);
    }
    void TearDown() override {
        g_childHook = nullptr;
        UserTest::TearDown();
        g_client = nullptr;
    }
    HWND Make(const char* title, DWORD style = 0) {
        return CreateMDIWindowA("TestChild", title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, g_client, nullptr, 0);
    }
    HWND Active(BOOL* maximized = nullptr) {
        return reinterpret_cast<HWND>(
            SendMessageA(g_client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    }
    // The Window menu's items after the program's own item and the separator; '*' marks a check.
    std::vector<std::string> Listed() {
        std::vector<std::string> out;
        for (int i = 2; i < GetMenuItemCount(windowMenu); ++i)
            out.push_back(
                MenuText(windowMenu, i) +
                ((GetMenuState(windowMenu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) ? "*" : ""));
        return out;
    }
    // WM_MDIACTIVATE as each child got it: (deactivated, activated).
    std::vector<std::pair<HWND, std::pair<HWND, HWND>>> Activations() {
        std::vector<std::pair<HWND, std::pair<HWND, HWND>>> out;
        for (const Logged& l : Log())
            if (l.msg == WM_MDIACTIVATE)
                out.push_back({l.hwnd, {reinterpret_cast<HWND>(l.wParam), reinterpret_cast<HWND>(l.lParam)}});
        return out;
    }
};

TEST_F(Mdi, ChildrenAreNumberedListedAndActivated) {
    HWND a = Make("Alpha"), b = Make("Beta");
    Log().clear();
    HWND c = Make("Gamma");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(GetDlgCtrlID(a), 100);
    EXPECT_EQ(GetDlgCtrlID(c), 102);
    EXPECT_EQ(GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_MDICHILD, WS_EX_MDICHILD);
    EXPECT_EQ(Active(), c);
    EXPECT_EQ(GetFocus(), c) << "the frame is active, so the new child has the focus";
    EXPECT_EQ(Listed(), (std::vector<std::string>{"&1 Alpha", "&2 Beta", "&3 Gamma*"}));
    // Both the child that loses and the one that gains hear of it, with the same two handles.
    auto acts = Activations();
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[0].first, b);
    EXPECT_EQ(acts[1].first, c);
    EXPECT_EQ(acts[0].second, (std::pair<HWND, HWND>{b, c}));
    EXPECT_EQ(acts[1].second, (std::pair<HWND, HWND>{b, c}));

    // The Window menu's command activates its child; a title change shows there.
    SendMessageA(frame, WM_COMMAND, 100, 0);
    EXPECT_EQ(Active(), a);
    SetWindowTextA(b, "Beta 2");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"&1 Alpha*", "&2 Beta 2", "&3 Gamma"}));

    // The active child goes: the next in z-order takes over and the ids close up.
    SendMessageA(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(Active(), c) << "c was below a";
    EXPECT_EQ(GetDlgCtrlID(b), 100);
    EXPECT_EQ(GetDlgCtrlID(c), 101);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"&1 Beta 2", "&2 Gamma*"}));

    // Closing and plain destroying take a child out as well; the last one leaves no separator.
    SendMessageA(c, WM_CLOSE, 0, 0);
    DestroyWindow(b);
    EXPECT_EQ(Active(), nullptr);
    EXPECT_EQ(GetMenuItemCount(windowMenu), 1);
}

TEST_F(Mdi, MoreWindowsThanTheMenuListsAreChosenInADialog) {
    std::vector<HWND> kids;
    for (int i = 1; i <= 11; ++i)
        kids.push_back(Make(("Doc " + std::to_string(i)).c_str()));
    std::vector<std::string> listed = Listed();
    ASSERT_EQ(listed.size(), 10u);
    EXPECT_EQ(listed[8], "&9 Doc 9");
    EXPECT_EQ(listed[9], "&More Windows...");
    std::vector<std::string> offered;
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        HWND list = GetDlgItem(d.dialog, 100);
        for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char text[64] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            offered.push_back(text);
        }
        SendMessageA(list, LB_SETCURSEL, 9, 0);
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    SendMessageA(frame, WM_COMMAND, kFirst + 9, 0);
    EXPECT_EQ(offered.size(), 11u);
    EXPECT_EQ(Active(), kids[9]) << "Doc 10";
    // Below ten children the item goes again.
    SendMessageA(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(kids[0]), 0);
    SendMessageA(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(kids[1]), 0);
    EXPECT_EQ(Listed().size(), 9u);
    EXPECT_EQ(Listed().back(), "&9 Doc 11");
}

TEST_F(Mdi, MaximisedChildJoinsTheFrameMenuBarAndCaption) {
    HWND a = Make("Alpha"), b = Make("Beta");
    int items = GetMenuItemCount(bar);
    SendMessageA(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
    BOOL maximized = FALSE;
    EXPECT_EQ(Active(&maximized), b);
    EXPECT_TRUE(maximized);
    RECT cb = ScreenClient(b), cc = ScreenClient(g_client);
    EXPECT_TRUE(EqualRect(&cb, &cc)) << "its caption and frame lie outside the client";
    EXPECT_EQ(WindowText(frame), "Frame - [Beta]");
    ASSERT_EQ(GetMenuItemCount(bar), items + 4);
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & (MF_POPUP | MF_BITMAP), UINT(MF_POPUP | MF_BITMAP));
    HMENU sys = GetSubMenu(bar, 0);
    ASSERT_NE(sys, nullptr);
    EXPECT_NE(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuItemID(bar, items + 1), UINT(SC_MINIMIZE));
    EXPECT_EQ(GetMenuItemID(bar, items + 2), UINT(SC_RESTORE));
    EXPECT_EQ(GetMenuItemID(bar, items + 3), UINT(SC_CLOSE));
    RECT first{}, last{};
    EXPECT_TRUE(GetMenuItemRect(frame, bar, 0, &first));
    EXPECT_TRUE(GetMenuItemRect(frame, bar, static_cast<UINT>(items + 3), &last));
    EXPECT_GT(first.right, first.left);
    EXPECT_GT(last.left, first.right);
    EXPECT_EQ(last.top, first.top) << "one row";
    RECT frameRect;
    GetWindowRect(frame, &frameRect);
    EXPECT_LE(last.right, frameRect.right);
    EXPECT_GT(last.right, frameRect.right - 2 * GetSystemMetrics(SM_CXFRAME)) << "at the right end";

    // The frame's own title changes under the child's part.
    SetWindowTextA(frame, "App");
    EXPECT_EQ(WindowText(frame), "App - [Beta]");

    // Another child taking over is maximised in its place; the bar is augmented once.
    SendMessageA(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_TRUE(IsZoomed(a));
    EXPECT_FALSE(IsZoomed(b));
    EXPECT_EQ(GetMenuItemCount(bar), items + 4);
    EXPECT_EQ(WindowText(frame), "App - [Alpha]");

    // The bar's restore button reaches the child as a system command.
    SendMessageA(frame, WM_COMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(a));
    EXPECT_EQ(GetMenuItemCount(bar), items);
    EXPECT_EQ(WindowText(frame), "App");

    // A child made while one is maximised comes maximised; destroying it maximises the next.
    SendMessageA(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a), 0);
    HWND c = Make("Gamma");
    EXPECT_TRUE(IsZoomed(c));
    EXPECT_FALSE(IsZoomed(a));
    SendMessageA(frame, WM_COMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(c));
    HWND now = Active(&maximized);
    EXPECT_TRUE(now == a || now == b);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(GetMenuItemCount(bar), items + 4);
}

TEST_F(Mdi, TileCascadeAndIcons) {
    RECT area;
    GetClientRect(g_client, &area);
    struct Case {
        int children;
        WPARAM how;
        int columns, rows; // of the grid the children make
    } cases[] = {
        {2, MDITILE_VERTICAL, 2, 1},
        {2, MDITILE_HORIZONTAL, 1, 2},
        {3, MDITILE_VERTICAL, 3, 1},
        {4, MDITILE_VERTICAL, 2, 2},
    };
    for (const Case& k : cases) {
        std::vector<HWND> kids;
        for (int i = 0; i < k.children; ++i)
            kids.push_back(Make("child"));
        EXPECT_TRUE(SendMessageA(g_client, WM_MDITILE, k.how, 0));
        int width = (area.right - area.left) / k.columns, height = (area.bottom - area.top) / k.rows;
        long covered = 0;
        for (size_t i = 0; i < kids.size(); ++i) {
            RECT r;
            GetWindowRect(kids[i], &r);
            MapWindowPoints(nullptr, g_client, reinterpret_cast<POINT*>(&r), 2);
            EXPECT_NEAR(r.right - r.left, width, 1) << k.children << " " << k.how;
            EXPECT_NEAR(r.bottom - r.top, height, 1) << k.children << " " << k.how;
            covered += (r.right - r.left) * (r.bottom - r.top);
            for (size_t j = 0; j < i; ++j) {
                RECT o, x;
                GetWindowRect(kids[j], &o);
                MapWindowPoints(nullptr, g_client, reinterpret_cast<POINT*>(&o), 2);
                EXPECT_FALSE(IntersectRect(&x, &r, &o)) << "tiles do not overlap";
            }
        }
        EXPECT_NEAR(covered, (area.right - area.left) * (area.bottom - area.top),
                    2 * area.right + 2 * area.bottom);
        for (HWND h : kids)
            SendMessageA(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    }

    // Cascading: a step of caption and frame each, the active child ends on top.
    HWND a = Make("a"), b = Make("b"), c = Make("c");
    SendMessageA(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(b), 0);
    SendMessageA(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
    EXPECT_TRUE(SendMessageA(g_client, WM_MDICASCADE, 0, 0));
    EXPECT_FALSE(IsZoomed(b)) << "cascading restores the maximised child";
    EXPECT_EQ(GetWindow(g_client, GW_CHILD), b);
    std::map<int, HWND> byLeft;
    for (HWND h : {a, b, c}) {
        RECT r;
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, g_client, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, r.top);
        byLeft[r.left] = h;
    }
    ASSERT_EQ(byLeft.size(), 3u);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    EXPECT_EQ(byLeft.rbegin()->first, 2 * step);
    EXPECT_EQ(byLeft.rbegin()->second, b);

    // A minimised child goes to the bottom-left corner.
    ShowWindow(a, SW_MINIMIZE);
    SendMessageA(g_client, WM_MDIICONARRANGE, 0, 0);
    RECT r;
    GetWindowRect(a, &r);
    MapWindowPoints(nullptr, g_client, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, area.bottom);
}

TEST_F(Mdi, ScrollBarsReachChildrenOutsideTheClient) {
    HWND a = CreateMDIWindowA("TestChild", "a", 0, 10, 10, 200, 150, g_client, nullptr, 0);
    auto style = [] { return GetWindowLongA(g_client, GWL_STYLE); };
    EXPECT_FALSE(style() & (WS_HSCROLL | WS_VSCROLL)) << "everything inside";
    RECT area;
    GetClientRect(g_client, &area);
    // Moved half past the right edge: a horizontal bar over the whole extent.
    MoveWindow(a, area.right - 100, 10, 200, 150, TRUE);
    EXPECT_TRUE(style() & WS_HSCROLL);
    EXPECT_FALSE(style() & WS_VSCROLL);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(g_client, SB_HORZ, &si));
    GetClientRect(g_client, &area); // the bar took its height
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, area.right + 100 - 1);
    EXPECT_EQ(si.nPage, static_cast<UINT>(area.right));
    EXPECT_EQ(si.nPos, 0);
    // A line to the right moves the child left by a line; at the end everything shows again and
    // the bar goes.
    SendMessageA(g_client, WM_HSCROLL, SB_LINEDOWN, 0);
    RECT r;
    GetWindowRect(a, &r);
    MapWindowPoints(nullptr, g_client, reinterpret_cast<POINT*>(&r), 2);
    int line = GetSystemMetrics(SM_CXHSCROLL);
    EXPECT_EQ(r.left, area.right - 100 - line);
    // The extent is taken again from where things are now: what lies past the right edge.
    ASSERT_TRUE(GetScrollInfo(g_client, SB_HORZ, &si));
    EXPECT_EQ(si.nMax, area.right + 100 - line - 1);
    SendMessageA(g_client, WM_HSCROLL, SB_BOTTOM, 0);
    GetWindowRect(a, &r);
    MapWindowPoints(nullptr, g_client, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.right, area.right);
    EXPECT_FALSE(style() & WS_HSCROLL);
    // Back inside, or maximised, no bars.
    MoveWindow(a, 0, 0, 100, 100, TRUE);
    EXPECT_FALSE(style() & (WS_HSCROLL | WS_VSCROLL));
    MoveWindow(a, -50, -50, 100, 100, TRUE);
    EXPECT_EQ(style() & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
    SendMessageA(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_FALSE(style() & (WS_HSCROLL | WS_VSCROLL));
}

TEST_F(Mdi, AltMinusOpensTheActiveChildsSystemMenu) {
    HWND a = Make("a");
    // The menus that opened: (owner, menu, system flag).
    auto opened = [] {
        std::vector<std::pair<HWND, HMENU>> out;
        for (const Logged& l : Log())
            if (l.msg == WM_INITMENUPOPUP) out.push_back({l.hwnd, reinterpret_cast<HMENU>(l.wParam)});
        return out;
    };
    Log().clear();
    SendMessageA(frame, WM_SYSCOMMAND, SC_KEYMENU, '-');
    standin::PumpMessages();
    ASSERT_FALSE(opened().empty());
    EXPECT_EQ(opened().back(), (std::pair<HWND, HMENU>{a, GetSystemMenu(a, FALSE)}));
    // Maximised, its system menu is the first item of the frame's bar.
    SendMessageA(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a), 0);
    Log().clear();
    SendMessageA(frame, WM_SYSCOMMAND, SC_KEYMENU, '-');
    standin::PumpMessages();
    ASSERT_FALSE(opened().empty());
    EXPECT_EQ(opened().back(), (std::pair<HWND, HMENU>{frame, GetSubMenu(bar, 0)}));
    // Another key nobody knows is a beep.
    standin::ClearUserRecords();
    SendMessageA(frame, WM_SYSCOMMAND, SC_KEYMENU, 'q');
    EXPECT_EQ(standin::Beeps().size(), 1u);
}

TEST_F(Mdi, NextWindowKeysAndCloseKey) {
    HWND a = Make("a"), b = Make("b"), c = Make("c");
    // Forward visits every child and comes back; backward goes the other way.
    std::vector<HWND> seen;
    for (int i = 0; i < 3; ++i) {
        SendMessageA(g_client, WM_MDINEXT, 0, 0);
        seen.push_back(Active());
    }
    EXPECT_EQ(seen, (std::vector<HWND>{b, a, c}));
    SendMessageA(g_client, WM_MDINEXT, 0, 1);
    EXPECT_NE(Active(), c);

    // Ctrl+F6 and Ctrl+F4 through TranslateMDISysAccel in the program's own loop.
    auto press = [&](UINT vk) {
        HWND before = Active();
        standin::PressKey(vk, false, true);
        MSG m;
        int translated = 0;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (TranslateMDISysAccel(g_client, &m)) {
                ++translated;
                continue;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        EXPECT_EQ(translated, 1);
        return before;
    };
    HWND before = press(VK_F6);
    EXPECT_NE(Active(), before);
    before = press(VK_F4);
    EXPECT_FALSE(IsWindow(before));
    EXPECT_EQ(GetMenuItemCount(windowMenu), 4) << "two children left";
    (void)a;
}

TEST_F(Mdi, ClickActivatesAChildOfTheActiveFrame) {
    HWND a = Make("a", 0);
    HWND b = Make("b");
    SendMessageA(g_client, WM_MDITILE, MDITILE_VERTICAL, 0);
    ASSERT_EQ(Active(), b);
    standin::ClickWindow(a, 10, 10);
    standin::PumpMessages();
    EXPECT_EQ(Active(), a);
    EXPECT_EQ(GetFocus(), a);
}

TEST_F(Mdi, ChildrenDestroyedFromNotificationsLeaveTheListWhole) {
    HWND a = Make("a"), b = Make("b"), c = Make("c");
    // b takes c down with it when it loses the activation; then a goes while it is activated.
    g_childHook = [&](HWND h, UINT m, WPARAM w, LPARAM) {
        if (m == WM_MDIACTIVATE && h == b && reinterpret_cast<HWND>(w) == b && IsWindow(c)) DestroyWindow(c);
    };
    SendMessageA(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(b), 0);
    SendMessageA(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_FALSE(IsWindow(c));
    EXPECT_EQ(Active(), a);
    g_childHook = [&](HWND h, UINT m, WPARAM, LPARAM l) {
        if (m == WM_MDIACTIVATE && reinterpret_cast<HWND>(l) == h && IsWindow(a)) DestroyWindow(a);
    };
    SendMessageA(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(b), 0);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_TRUE(SendMessageA(g_client, WM_MDICASCADE, 0, 0));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"&1 b*"}));
    EXPECT_EQ(GetDlgCtrlID(b), 100);
    // The frame going takes everything with it.
    g_childHook = nullptr;
    DestroyWindow(frame);
    EXPECT_FALSE(IsWindow(b));
}

} // namespace
