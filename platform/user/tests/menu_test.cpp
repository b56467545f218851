// Menus: state by command and by position, loading templates, pop-ups answered by the
// responder, the menu bar with the keyboard and the mouse, accelerators.
#include "user_test.h"

using namespace usertest;

namespace {

// Drives the menu code the way a program and its user would and checks the messages and return
// values that come back. Direct API calls cover item state and editing. For pop-ups and the bar, a
// test queues keys or clicks, or installs a responder, and then pumps messages so that the menu
// loop consumes them. The window's messages land in the shared log, which is cleared before each
// step that is to be measured. Hooks and responders are shared too and hold references to a test's
// locals, so they are taken off again before the test ends.
class Menus : public UserTest {
  protected:
    // Only the low word is kept because that is the command id. A WM_COMMAND from an accelerator
    // has 1 in the high word and one from a menu has 0, so both compare equal here.
    std::vector<WPARAM> Commands(UINT which = WM_COMMAND) {
        std::vector<WPARAM> out;
        for (const Logged& l : Log())
            if (l.msg == which) out.push_back(LOWORD(l.wParam));
        return out;
    }
};

TEST_F(Menus, StateByCommandAndByPosition) {
    // The other tests load this same template and rely on its shape: File holds 101, 102 (grey), a
    // separator and 103; View holds 201 (checked) and a pop-up with 211 and 212; the third item is
    // a plain command, 301.
    HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCEA(200));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 3);
    HMENU file = GetSubMenu(bar, 0), view = GetSubMenu(bar, 1);
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(file, 0), 101u);
    EXPECT_EQ(GetMenuItemID(file, 2), 0u) << "a separator";
    // A pop-up has no command id, so the answer is -1, whereas a separator gives 0.
    EXPECT_EQ(GetMenuItemID(view, 1), 0xFFFFFFFFu) << "a pop-up";
    EXPECT_EQ(GetMenuState(bar, 102, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED))
        << "found inside the pop-up";
    EXPECT_EQ(GetMenuState(view, 0, MF_BYPOSITION), static_cast<UINT>(MF_CHECKED));
    // For a pop-up the high byte of the state is its number of items, here 2, and the flags are in
    // the low byte.
    EXPECT_EQ(GetMenuState(view, 1, MF_BYPOSITION), static_cast<UINT>((2 << 8) | MF_POPUP));
    EXPECT_EQ(GetMenuState(bar, 2, MF_BYPOSITION), static_cast<UINT>(MF_HELP));
    char text[32];
    // The length leaves out the terminating null: 8 characters for "&Open...", 1 for the tab and 6
    // for "Ctrl+O" make 15.
    EXPECT_EQ(GetMenuStringA(bar, 101, text, sizeof text, MF_BYCOMMAND), 15);
    EXPECT_STREQ(text, "&Open...\tCtrl+O");
    EXPECT_EQ(GetMenuStringA(view, 1, text, sizeof text, MF_BYPOSITION), 5);

    // The result is the state before the call, so clearing the mark still reports MF_CHECKED. An
    // id that is not found gives -1.
    EXPECT_EQ(CheckMenuItem(bar, 201, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(bar, 999, MF_BYCOMMAND), 0xFFFFFFFFu);
    // Greyed by position in File, then read back through the bar by id: both ways must reach the
    // same item 101.
    EXPECT_EQ(EnableMenuItem(file, 0, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(bar, 101, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(bar, 999, MF_BYCOMMAND | MF_GRAYED), -1);
    CheckMenuRadioItem(GetSubMenu(view, 1), 211, 212, 212, MF_BYCOMMAND);
    EXPECT_EQ(GetMenuState(bar, 212, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK));
    EXPECT_EQ(GetMenuState(bar, 211, MF_BYCOMMAND) & MF_CHECKED, 0u);

    // The new item takes the place and drops the old id, so File is now 101, 102, separator, 104.
    ModifyMenuA(bar, 103, MF_BYCOMMAND | MF_STRING, 104, "&Quit");
    EXPECT_EQ(GetMenuItemID(file, 3), 104u);
    // Inserting at 104 gives 101, 102, separator, 105, 104, which puts the appended 106 at
    // position 5.
    InsertMenuA(file, 104, MF_BYCOMMAND | MF_STRING, 105, "&Print");
    EXPECT_EQ(GetMenuItemID(file, 3), 105u) << "inserted before the item named";
    AppendMenuA(file, MF_STRING, 106, "Last");
    EXPECT_EQ(GetMenuItemID(file, 5), 106u);
    EXPECT_TRUE(DeleteMenu(bar, 105, MF_BYCOMMAND));
    EXPECT_TRUE(RemoveMenu(file, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemID(file, 0), 102u);
    // The handle has to be fetched before the removal, since afterwards View no longer leads to
    // it.
    HMENU zoom = GetSubMenu(view, 1);
    EXPECT_TRUE(RemoveMenu(view, 1, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(zoom)) << "RemoveMenu keeps the pop-up";
    AppendMenuA(view, MF_POPUP, reinterpret_cast<UINT_PTR>(zoom), "&Zoom");
    EXPECT_TRUE(DeleteMenu(view, 1, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(zoom)) << "DeleteMenu destroys it";
    EXPECT_TRUE(DestroyMenu(bar));
    // File was still attached to the bar, so it is destroyed along with it.
    EXPECT_FALSE(IsMenu(file));
}

TEST_F(Menus, TrackPopupMenuAnsweredByTheResponder) {
    HWND w = Top();
    standin::PumpMessages();
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 41, "&Cut");
    AppendMenuA(popup, MF_STRING | MF_GRAYED, 42, "&Paste");
    std::vector<UINT> shown;
    standin::SetMenuResponder([&](const standin::TrackedMenu& m) {
        shown.push_back(static_cast<UINT>(GetMenuItemCount(m.menu)));
        EXPECT_EQ(m.owner, w);
        EXPECT_EQ(m.point.x, 30);
        return 41u;
    });
    Log().clear();
    EXPECT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 30, 40, 0, w, nullptr));
    // WM_COMMAND is among the messages asked for but not among those expected: nothing may arrive
    // before the queue is pumped.
    EXPECT_EQ(Messages({WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}),
              (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP}));
    standin::PumpMessages();
    EXPECT_EQ(Commands(), std::vector<WPARAM>{41}) << "the command is posted";
    // A grey item cannot be chosen; TPM_RETURNCMD gives the command instead of posting it.
    standin::SetMenuResponder([](const standin::TrackedMenu&) { return 42u; });
    Log().clear();
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, w, nullptr), 0);
    standin::SetMenuResponder([](const standin::TrackedMenu&) { return 41u; });
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, w, nullptr), 41);
    standin::PumpMessages();
    // The log was last cleared before both TPM_RETURNCMD calls, so this covers the refused choice
    // and the accepted one.
    EXPECT_TRUE(Commands().empty());
    // No responder and nobody at a display: dismissed.
    standin::SetMenuResponder(nullptr);
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, w, nullptr), 0);
    DestroyMenu(popup);
}

TEST_F(Menus, MenuBarWithTheKeyboard) {
    HWND w = CreateWindowExA(0, LoggerClass(), "app", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300,
                             nullptr, LoadMenuA(nullptr, MAKEINTRESOURCEA(200)), nullptr, nullptr);
    standin::PumpMessages();
    RECT client, window;
    GetClientRect(w, &client);
    GetWindowRect(w, &window);
    // The client rectangle starts at 0, so its bottom is its height. What is left over is 46
    // pixels, with the menu bar counted outside the client area.
    EXPECT_EQ((window.bottom - window.top) - client.bottom, 4 + 19 + 19 + 4) << "frame, caption, menu bar";
    // In the third row Alt selects File, Right moves to View, the first Return drops it with 201
    // selected and the second chooses 201. In the fourth, Z opens the inner pop-up on 211 and Down
    // moves to 212. In the fifth, one Escape closes the pop-up and the next leaves the bar.
    struct Case {
        std::vector<std::pair<UINT, bool>> keys; // key, with Alt held
        std::vector<WPARAM> commands;
    } cases[] = {
        {{{'F', true}, {'O', false}}, {101}},                                             // Alt+F, O
        {{{VK_MENU, false}, {VK_DOWN, false}, {VK_DOWN, false}, {VK_RETURN, false}}, {}}, // Save is grey
        {{{VK_MENU, false}, {VK_RIGHT, false}, {VK_RETURN, false}, {VK_RETURN, false}}, {201}},
        {{{'V', true}, {'Z', false}, {VK_DOWN, false}, {VK_RETURN, false}}, {212}},
        {{{'F', true}, {VK_ESCAPE, false}, {VK_ESCAPE, false}}, {}},
        {{{'F', true}, {VK_RIGHT, false}, {'T', false}}, {201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        Log().clear();
        // All keys are queued before the pump, so the menu loop started by the first ones finds
        // the rest waiting.
        for (auto [key, alt] : c.keys)
            standin::PressKey(key, false, false, alt);
        standin::PumpMessages();
        EXPECT_EQ(Commands(), c.commands);
    }
    // The log holds only the last case, which went from File to View: WM_INITMENU comes once for
    // the whole menu loop, not once for each pop-up.
    EXPECT_EQ(Messages({WM_INITMENU}).size(), 1u);
}

TEST_F(Menus, APopupShowsItsItemsFromItsFirstPaint) {
    HWND w = CreateWindowExA(0, LoggerClass(), "app", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300,
                             nullptr, LoadMenuA(nullptr, MAKEINTRESOURCEA(200)), nullptr, nullptr);
    standin::PumpMessages();
    RECT file;
    ASSERT_TRUE(GetMenuItemRect(w, GetMenu(w), 0, &file));
    // Once the pop-up is open, and before anything is selected in it, count its text pixels.
    int text = -1;
    SetHook([&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT&) {
        // WM_INITMENUPOPUP comes before the pop-up is on the screen, so the look at its pixels is
        // put off with a posted message that the menu loop dispatches later.
        if (msg == WM_INITMENUPOPUP) PostMessageA(h, WM_APP, 0, 0);
        if (msg != WM_APP) return false;
        HWND popup = WindowFromPoint(POINT{file.left + 10, file.bottom + 10});
        EXPECT_NE(popup, w);
        RECT r;
        GetClientRect(popup, &r);
        HDC dc = GetDC(popup);
        text = 0;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x)
                text += GetPixel(dc, x, y) == GetSysColor(COLOR_MENUTEXT);
        ReleaseDC(popup, dc);
        // No key follows Alt+F to choose or dismiss, so the hook ends the menu itself.
        EndMenu();
        return true;
    });
    standin::PressKey('F', false, false, true);
    standin::PumpMessages();
    SetHook(nullptr);
    // The count starts at -1, so the test also fails if the hook never got to look.
    EXPECT_GT(text, 20) << "the items are drawn";
}

TEST_F(Menus, TheOwnerHearsWhenTheMenuWaitsAndWhatItQueuesThenIsTaken) {
    HWND w = CreateWindowExA(0, LoggerClass(), "app", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300,
                             nullptr, LoadMenuA(nullptr, MAKEINTRESOURCEA(200)), nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    standin::PumpMessages();
    std::vector<std::pair<WPARAM, HWND>> idle;
    char popupClass[16] = {};
    SetHook([&](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT&) {
        if (msg != WM_ENTERIDLE) return false;
        HWND popup = reinterpret_cast<HWND>(lParam);
        idle.emplace_back(wParam, popup);
        GetClassNameA(popup, popupClass, sizeof popupClass);
        // Only the first idle message presses a key, so a repeated one shows up in the count below
        // and not as extra input.
        if (idle.size() == 1) standin::PressKey('O'); // Open, chosen while the menu waited
        return true;
    });
    Log().clear();
    standin::PressKey('F', false, false, true);
    standin::PumpMessages();
    SetHook(nullptr);
    // The key ends the wait by choosing Open, so a second message would mean the owner was told
    // again during the same wait.
    ASSERT_EQ(idle.size(), 1u) << "once per quiet spell";
    EXPECT_EQ(idle[0].first, WPARAM(MSGF_MENU));
    EXPECT_STREQ(popupClass, "#32768");
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{101}));
}

TEST_F(Menus, AltReleasedAloneOpensTheMenuAndAnUnmatchedAltLetterBeeps) {
    HWND w = CreateWindowExA(0, LoggerClass(), "app", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300,
                             nullptr, LoadMenuA(nullptr, MAKEINTRESOURCEA(200)), nullptr, nullptr);
    // It has a system menu but no menu bar, which separates the last two cases.
    HWND bare = CreateWindowExA(0, LoggerClass(), "dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                80, 80, 200, 100, w, nullptr, nullptr, nullptr);
    ACCEL keys[] = {{FVIRTKEY | FALT, 'O', 600}};
    HACCEL accel = CreateAcceleratorTableA(keys, 1);
    standin::PumpMessages();
    // Plays the program's own message loop: a message the accelerator table takes is neither
    // translated nor dispatched.
    auto run = [&](HWND target) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!TranslateAcceleratorA(target, accel, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
    };
    struct Case {
        HWND window;
        UINT key; // pressed with Alt held, or 0 for Alt alone
        bool menu;
        size_t beeps;
    } cases[] = {
        {w, 'O', false, 0},    // the accelerator's Alt is no menu key
        {w, 0, true, 0},       // Alt alone opens the menu bar
        {bare, 'X', false, 1}, // no menu to look the letter up in
        {bare, 0, true, 0},    // Alt alone opens the system menu
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SetActiveWindow(c.window);
        // Activation causes messages of its own; they are drained before the records are cleared
        // so that only the key is measured.
        standin::PumpMessages();
        standin::ClearUserRecords();
        Log().clear();
        if (c.key)
            standin::PressKey(c.key, false, false, true);
        else
            standin::PressKey(VK_MENU);
        run(c.window);
        EXPECT_EQ(Messages({WM_ENTERMENULOOP}).size(), c.menu ? 1u : 0u);
        EXPECT_EQ(standin::Beeps().size(), c.beeps);
        EXPECT_EQ(Commands(), c.key == 'O' ? std::vector<WPARAM>{600} : std::vector<WPARAM>{});
    }
    DestroyAcceleratorTable(accel);
}

TEST_F(Menus, MenuBarWithTheMouse) {
    HWND w = CreateWindowExA(0, LoggerClass(), "app", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300,
                             nullptr, LoadMenuA(nullptr, MAKEINTRESOURCEA(200)), nullptr, nullptr);
    standin::PumpMessages();
    RECT file, help;
    ASSERT_TRUE(GetMenuItemRect(w, GetMenu(w), 0, &file));
    ASSERT_TRUE(GetMenuItemRect(w, GetMenu(w), 2, &help));
    RECT window;
    GetWindowRect(w, &window);
    // The 4 is the frame's width, the same as in the height sum of the keyboard test.
    EXPECT_EQ(help.right, window.right - 4) << "the help item sits at the right";
    Log().clear();
    standin::Click(file.left + 5, file.top + 5); // opens File
    // The pop-up lies under the item: its first item is a little below the bar.
    standin::Click(file.left + 20, file.bottom + 10);
    standin::PumpMessages();
    EXPECT_EQ(Commands(), std::vector<WPARAM>{101});
    // A click outside a dropped menu dismisses it.
    Log().clear();
    standin::Click(file.left + 5, file.top + 5);
    // This point is still inside the window, 20 pixels above its bottom edge, but clear of the
    // pop-up.
    standin::Click(window.left + 200, window.bottom - 20);
    standin::PumpMessages();
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Messages({WM_EXITMENULOOP}).size(), 1u);
    // Clicking the help item of the bar chooses it at once.
    Log().clear();
    standin::Click(help.left + 3, help.top + 3);
    standin::PumpMessages();
    EXPECT_EQ(Commands(), std::vector<WPARAM>{301});
}

TEST_F(Menus, AcceleratorsSendCommandsAndRespectGreyItems) {
    HWND w = CreateWindowExA(0, LoggerClass(), "app", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300,
                             nullptr, LoadMenuA(nullptr, MAKEINTRESOURCEA(200)), nullptr, nullptr);
    HACCEL accel = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(300));
    ASSERT_NE(accel, nullptr);
    standin::PumpMessages();
    // TranslateMessage is needed for the character accelerator: the key-down of A matches nothing,
    // and the WM_CHAR made from it is matched on a later turn.
    auto run = [&]() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!TranslateAcceleratorA(w, accel, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
    };
    Log().clear();
    standin::PressKey('O', false, true); // Ctrl+O
    standin::PressKey(VK_F5);
    standin::PressKey('A');             // "a" as a character
    standin::PressKey(VK_DELETE, true); // Shift+Del
    standin::PressKey(VK_DELETE);       // Del alone matches nothing
    run();
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{101, 201, 202, 203}));
    // MF_BYCOMMAND is 0, so without a position flag 101 is an id and is found inside File.
    EnableMenuItem(GetMenu(w), 101, MF_GRAYED);
    Log().clear();
    standin::PressKey('O', false, true);
    run();
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Messages({WM_INITMENU}).size(), 1u) << "the menu is set up before the check";
    ACCEL made[] = {{FVIRTKEY | FCONTROL, 'S', 500}};
    HACCEL own = CreateAcceleratorTableA(made, 1);
    // With no buffer the call copies nothing and returns the number of entries.
    EXPECT_EQ(CopyAcceleratorTableA(own, nullptr, 0), 1);
    EXPECT_TRUE(DestroyAcceleratorTable(own));
}

} // namespace
