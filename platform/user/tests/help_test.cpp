// Help and context menus as Windows generates them, dropped files, and the CTL3D stand-in.
#include "user_test.h"

#include "win32/ctl3d.h"

using namespace usertest;

namespace {

// Help requests, context menus and file drops are driven by simulated input: a test builds
// windows, sets a hook that catches the message of interest, pumps the queue and checks what the
// hook or the standin records kept. A hook returns true to answer a message itself, with its
// result in r, and false to leave it to normal handling.
class Help : public UserTest {};

TEST_F(Help, F1SendsWmHelpAndShiftF10OrRightClickAContextMenu) {
    HWND top = Top();
    HWND child = Child(top, 1013, {10, 10, 60, 60});
    standin::PumpMessages();
    SetFocus(child);
    // Zeroed, so the checks below fail if no WM_HELP reaches the parent.
    HELPINFO seen{};
    std::vector<std::pair<HWND, LPARAM>> menus;
    // Answers only at the parent. Messages at the child fall through to default handling, which
    // has to pass them up.
    SetHook([&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r) {
        if (m == WM_HELP && h == top) {
            // Copied whole, because the pointer in lParam is good only while the message is being
            // handled.
            seen = *reinterpret_cast<HELPINFO*>(l);
            r = TRUE;
            return true;
        }
        if (m == WM_CONTEXTMENU && h == top) {
            menus.push_back({reinterpret_cast<HWND>(w), l});
            return true;
        }
        return false;
    });
    standin::PressKey(VK_F1);
    standin::PumpMessages();
    // 28 bytes is the 32-bit layout: three 4-byte integers, a 4-byte handle, a 4-byte context id
    // and an 8-byte point.
    EXPECT_EQ(seen.cbSize, 28u);
    EXPECT_EQ(seen.iContextType, HELPINFO_WINDOW);
    EXPECT_EQ(seen.iCtrlId, 1013);
    EXPECT_EQ(seen.hItemHandle, child) << "the child passes WM_HELP to its parent";
    standin::PressKey(VK_F10, true);
    standin::ClickWindow(child, 5, 6, 1);
    standin::PumpMessages();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].first, child);
    EXPECT_EQ(menus[0].second, -1) << "from the keyboard";
    // WM_CONTEXTMENU carries screen coordinates, so the clicked client point is converted before
    // comparing.
    POINT p{5, 6};
    ClientToScreen(child, &p);
    EXPECT_EQ(GET_X_LPARAM(menus[1].second), p.x);
    EXPECT_EQ(GET_Y_LPARAM(menus[1].second), p.y);
    WinHelpA(top, "schemora.hlp>tutorial", HELP_CONTEXTPOPUP, 0x20000 + 5);
    ASSERT_EQ(standin::HelpRequests().size(), 1u);
    // The name is recorded as passed, with the part after the > still attached.
    EXPECT_EQ(standin::HelpRequests()[0].file, "schemora.hlp>tutorial");
    EXPECT_EQ(standin::HelpRequests()[0].command, static_cast<UINT>(HELP_CONTEXTPOPUP));
}

TEST_F(Help, WinHelpReadsAControlTableAtTheCall) {
    // The caller may free its table once WinHelp returns: the pairs are taken then.
    auto* table = new DWORD[6]{101, 6001, 102, 6002, 0, 0};
    WinHelpA(Top(), "app.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(table));
    // Freed before any check, so a record that kept only the pointer could not pass.
    delete[] table;
    WinHelpA(Top(), "app.hlp", HELP_CONTEXT, 77);
    ASSERT_EQ(standin::HelpRequests().size(), 2u);
    // The closing 0, 0 pair ends the table and is not recorded: six values go in, four come out.
    EXPECT_EQ(standin::HelpRequests()[0].pairs, (std::vector<DWORD>{101, 6001, 102, 6002}));
    EXPECT_TRUE(standin::HelpRequests()[1].pairs.empty()) << "a context number is not a table";
}

TEST_F(Help, DroppedFilesReachAWindowThatAcceptsThem) {
    HWND top = Top();
    HWND child = Child(top, 1, {10, 10, 60, 60});
    standin::PumpMessages();
    POINT p{20, 20};
    ClientToScreen(child, &p);
    EXPECT_FALSE(standin::DropFiles({"C:\\a.kvx"}, p));
    // Only the parent accepts files. The drop point lies over the child, so the drop has to find
    // its way up to the parent.
    DragAcceptFiles(top, TRUE);
    std::vector<std::string> names;
    POINT at{};
    SetHook([&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT&) {
        if (m != WM_DROPFILES) return false;
        EXPECT_EQ(h, top);
        HDROP drop = reinterpret_cast<HDROP>(w);
        // Index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            char buf[MAX_PATH];
            // With a null buffer the call answers the name's length without the terminator, which
            // is also what it answers after copying.
            EXPECT_EQ(DragQueryFileA(drop, i, nullptr, 0), DragQueryFileA(drop, i, buf, sizeof buf));
            names.push_back(buf);
        }
        EXPECT_TRUE(DragQueryPoint(drop, &at));
        // Releases the drop handle, so it comes after the last query.
        DragFinish(drop);
        return true;
    });
    EXPECT_TRUE(standin::DropFiles({"C:\\a.kvx", "D:\\pics\\b.bmp"}, p));
    standin::PumpMessages();
    EXPECT_EQ(names, (std::vector<std::string>{"C:\\a.kvx", "D:\\pics\\b.bmp"}));
    // The point is relative to the parent's client area: 20 inside the child plus the child's left
    // edge at 10.
    EXPECT_EQ(at.x, 30);
}

using SubclassCtl = BOOL (*)(HWND);
using SubclassDlgEx = BOOL (*)(HWND, DWORD);
using CtlColorEx = HBRUSH (*)(UINT, WPARAM, LPARAM);

TEST_F(Help, Ctl3dAnswersByOrdinalAndEverythingIsZeroWhenAbsent) {
    HWND top = Top();
    HMODULE lib = LoadLibraryA("CTL3D32.DLL");
    ASSERT_NE(lib, nullptr);
    // MAKEINTRESOURCEA passes an ordinal in place of a name, so these numbers must match the
    // library's export ordinals.
    auto subclassCtl = reinterpret_cast<SubclassCtl>(GetProcAddress(lib, MAKEINTRESOURCEA(3)));
    auto subclassDlg = reinterpret_cast<SubclassDlgEx>(GetProcAddress(lib, MAKEINTRESOURCEA(21)));
    auto ctlColor = reinterpret_cast<CtlColorEx>(GetProcAddress(lib, MAKEINTRESOURCEA(18)));
    ASSERT_TRUE(subclassCtl && subclassDlg && ctlColor);
    EXPECT_TRUE(Ctl3dRegister(nullptr));
    EXPECT_TRUE(subclassCtl(top));
    EXPECT_TRUE(subclassDlg(top, 0xFFFF));
    HDC dc = GetDC(top);
    EXPECT_EQ(ctlColor(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), 0), GetSysColorBrush(COLOR_3DFACE));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(ctlColor(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0), nullptr);
    ReleaseDC(top, dc);
    Ctl3dUnregister(nullptr);
    FreeLibrary(lib);

    standin::SetCtl3dPresent(false);
    EXPECT_EQ(LoadLibraryA("CTL3D32.DLL"), nullptr);
    // Pointers fetched while the library was present have to answer zero too; a failing load alone
    // is not enough.
    EXPECT_FALSE(subclassCtl(top));
    EXPECT_EQ(ctlColor(WM_CTLCOLORDLG, 0, 0), nullptr);
    EXPECT_FALSE(Ctl3dRegister(nullptr));
    standin::SetCtl3dPresent(true);
    EXPECT_NE(LoadLibraryA("CTL3D32.DLL"), nullptr);
}

} // namespace

namespace {

TEST_F(Help, TheQuestionMarkButtonAsksHelpOnTheNextControlClicked) {
    HWND dlg = CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_CONTEXTHELP, LoggerClass(), "d",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    HWND control = Child(dlg, 5916, {20, 20, 80, 40});
    standin::PumpMessages();
    std::vector<HELPINFO> asked;
    SetHook([&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m != WM_HELP || h != dlg) return false;
        asked.push_back(*reinterpret_cast<HELPINFO*>(l));
        r = TRUE;
        return true;
    });
    RECT win;
    GetWindowRect(dlg, &win);
    // The help button sits left of the close button.
    int y = win.top + 3 + 9;
    // The offsets add up to 31: with the right edge at 400 the point is x 369, and y is 100 + 12 =
    // 112.
    int x = win.right - 3 - 2 - 16 - 2 - 8;
    // Checked before clicking, so a button that moved shows up here and not just as a missing
    // WM_HELP.
    EXPECT_EQ(SendMessageA(dlg, WM_NCHITTEST, 0, MAKELPARAM(x, y)), HTHELP);
    // The first click starts the help mode; the second is used up choosing the control.
    standin::Click(x, y);
    standin::ClickWindow(control, 5, 5);
    standin::PumpMessages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].iCtrlId, 5916);
    EXPECT_EQ(asked[0].hItemHandle, control);
    EXPECT_TRUE(Messages({WM_LBUTTONDOWN}, control).empty()) << "the help click is not a click";
}

} // namespace
