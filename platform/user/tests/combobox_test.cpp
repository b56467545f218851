// Combo boxes: the list messages, the edit and the field, dropping and closing the list by mouse
// and keyboard with the notifications in their order, simple combo boxes, owner-drawn fields and
// what the screen shows while the list is dropped.
#include "user_test.h"

using namespace usertest;

namespace {

// Each test builds a combo box under a logging parent window, drives it with messages or injected
// mouse and keyboard input, and then compares its state and the WM_COMMAND notifications the
// parent received. Injected input only takes effect once the message queue is pumped, so a pump
// comes between the input and the checks. The parent handle and the fixture's message log are the
// shared state: the log is cleared just before the action under test, so an expected list holds
// that action's notifications and nothing earlier. Item indexes in the expectations depend on
// whether the box sorts its strings or keeps them in the order they were added.
class ComboBox : public UserTest {
  protected:
    // Notes() only counts messages sent to this window, so a test that makes its own parent
    // outside Make() can't use Notes().
    HWND parent_ = nullptr;
    // The rectangle is left, top, right, bottom in parent coordinates, and for the drop-down
    // styles its height covers the field plus the dropped list. A parent that is already set is
    // reused, which lets a test supply its own before calling.
    HWND Make(DWORD style, RECT r = {10, 10, 160, 150}, int id = 90) {
        if (!parent_) parent_ = Top("parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 450, 400});
        HWND cb = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | style, r.left,
                                  r.top, r.right - r.left, r.bottom - r.top, parent_,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        // Unsorted, these become Inch 0, Millimetre 1, Pica 2, Point 3, Centimetre 4, Pixel 5.
        // With CBS_SORT the order is Centimetre, Inch, Millimetre, Pica, Pixel, Point.
        for (const char* s : {"Inch", "Millimetre", "Pica", "Point", "Centimetre", "Pixel"})
            SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        // Creating and filling the box may already have logged messages; dropping them here lets
        // tests compare whole notification lists.
        Log().clear();
        return cb;
    }
    // Returns the notification codes in arrival order. The high word goes through short so that a
    // negative code such as CBN_ERRSPACE stays negative instead of turning into 65534 or the like.
    std::vector<int> Notes(int id = 90) {
        std::vector<int> out;
        for (const Logged& l : Log())
            if (l.hwnd == parent_ && l.msg == WM_COMMAND && LOWORD(l.wParam) == id)
                out.push_back(static_cast<short>(HIWORD(l.wParam)));
        return out;
    }
    static std::string Text(HWND cb) {
        char buf[256] = {};
        GetWindowTextA(cb, buf, sizeof buf);
        return buf;
    }
    // The dropped list is a child of the desktop, not of the combo box, so the search walks the
    // top-level windows. Its window can exist while hidden, hence the visibility test; null
    // therefore means that no list is open. The first match wins, so only one list should be open
    // at a time.
    static HWND DroppedList() {
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            char cls[32] = {};
            GetClassNameA(w, cls, sizeof cls);
            if (std::string(cls) == "ComboLBox" && IsWindowVisible(w)) return w;
        }
        return nullptr;
    }
    // LB_GETITEMRECT answers in the list's client coordinates, while mouse injection needs screen
    // coordinates. The centre of the item leaves room for a small move without leaving it.
    static POINT ListItemScreenPoint(HWND list, int i) {
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list, &p);
        return p;
    }
    // Five pixels in from the right edge, at half height, is on the drop button, so the click also
    // works where an edit fills the rest of the field.
    static void ClickField(HWND cb) {
        RECT r;
        GetClientRect(cb, &r);
        standin::ClickWindow(cb, r.right - 5, r.bottom / 2);
        standin::PumpMessages();
    }
};

TEST_F(ComboBox, ListMessagesAndTheEditFollowTheSelection) {
    HWND cb = Make(CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL);
    EXPECT_EQ(SendMessageA(cb, CB_GETCOUNT, 0, 0), 6);
    char buf[32] = {};
    SendMessageA(cb, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "Centimetre");
    EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXTLEN, 1, 0), 4);
    EXPECT_EQ(
        SendMessageA(cb, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("point")), 5);
    // The search starts after index 3 (Pica), so the next item beginning with "p", in either case,
    // is Pixel at 4.
    EXPECT_EQ(SendMessageA(cb, CB_FINDSTRING, 3, reinterpret_cast<LPARAM>("p")), 4);
    EXPECT_EQ(SendMessageA(cb, CB_SELECTSTRING, 0, reinterpret_cast<LPARAM>("mil")), 2);
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Text(cb), "Millimetre");
    // A failed search leaves the selection alone, as the next check shows.
    EXPECT_EQ(SendMessageA(cb, CB_SELECTSTRING, 0, reinterpret_cast<LPARAM>("zz")), CB_ERR);
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
    SendMessageA(cb, CB_SETITEMDATA, 2, 77);
    EXPECT_EQ(SendMessageA(cb, CB_GETITEMDATA, 2, 0), 77);
    // Index -1 clears the selection and the edit; CB_ERR is the normal answer here, not a failure.
    EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
    EXPECT_EQ(Text(cb), "");
    EXPECT_TRUE(Notes().empty()) << "messages change the selection without notifications";
    EXPECT_EQ(SendMessageA(cb, CB_LIMITTEXT, 4, 0), TRUE);
    // Focus given to the combo box ends up in its edit, which is why the typed letters arrive
    // there. Of the seven, the limit of 4 lets "abcd" through.
    SetFocus(cb);
    standin::TypeText("abcdefg");
    standin::PumpMessages();
    EXPECT_EQ(Text(cb), "abcd");
    SendMessageA(cb, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(cb, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Text(cb), "");
}

TEST_F(ComboBox, ADropDownKeepsTheHeightOfItsFieldAndDropsToTheHeightItWasGiven) {
    HWND cb = Make(CBS_DROPDOWNLIST, {10, 10, 160, 150});
    RECT r;
    GetWindowRect(cb, &r);
    int field = r.bottom - r.top;
    EXPECT_LT(field, 40);
    // The field's item height leaves out 6 pixels of border and padding, so a 26 pixel field
    // reports 20.
    EXPECT_EQ(SendMessageA(cb, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), field - 6);
    RECT dropped;
    SendMessageA(cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.top, r.top);
    // 140 is the height passed at creation (150 - 10), although the window itself has shrunk to
    // its field.
    EXPECT_EQ(dropped.bottom - dropped.top, 140);
    EXPECT_EQ(dropped.right - dropped.left, 150);
    SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    HWND list = DroppedList();
    ASSERT_NE(list, nullptr);
    RECT lr;
    GetWindowRect(list, &lr);
    // The list hangs directly under the field, with no gap or overlap.
    EXPECT_EQ(lr.top, r.bottom);
    EXPECT_EQ(lr.left, r.left);
    SendMessageA(cb, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(DroppedList(), nullptr);
}

// A dialog gives its combo boxes their font after making them: the field changes height with it,
// the list still drops as tall as the combo box was made. Near the screen's bottom the list
// drops upwards, and it never runs past the screen.
TEST_F(ComboBox, TheDroppedListKeepsTheHeightGivenWhateverTheFontAndStaysOnTheScreen) {
    int screen = GetSystemMetrics(SM_CYSCREEN);
    // Where the list should end up: fully below the field, below but cut at the screen's bottom,
    // or above and cut at the screen's top.
    enum Where { kBelow, kBelowToTheBottom, kAboveToTheTop };
    struct Case {
        // The last case starts at screen - 200 in the parent, which is screen - 150 on the screen.
        // That leaves less than 150 pixels below, so the list goes up.
        int top, height, fontHeight; // top in the parent, which starts 50 pixels down
        Where where;
    } cases[] = {
        {10, 140, 8, kBelow},
        {10, 140, 30, kBelow},
        {300, 60, 8, kBelow},
        {60, 3000, 8, kBelowToTheBottom},
        {screen - 50 - 150, 3000, 8, kAboveToTheTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + " " + std::to_string(c.height) + " " +
                     std::to_string(c.fontHeight));
        // A popup without a frame has its client area at the window's own corner, so a top of 10
        // in the parent is 60 on the screen. Setting parent_ first keeps Make() from creating a
        // framed one.
        parent_ = Top("parent", WS_POPUP | WS_VISIBLE, {50, 50, 450, screen});
        HWND cb = Make(CBS_DROPDOWNLIST, {10, c.top, 160, c.top + c.height});
        HFONT font =
            CreateFontA(c.fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        // The font arrives after creation, so the field may grow or shrink here; the full dropped
        // height must still equal the height given.
        SendMessageA(cb, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        RECT field;
        GetWindowRect(cb, &field);
        int fieldHeight = field.bottom - field.top;
        RECT dropped;
        SendMessageA(cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        EXPECT_EQ(dropped.bottom - dropped.top, c.height);
        ClickField(cb);
        HWND list = DroppedList();
        ASSERT_NE(list, nullptr);
        RECT lr;
        GetWindowRect(list, &lr);
        // Lists show whole items, so the bounds below allow a shortfall of less than one item
        // height.
        int items = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
        switch (c.where) {
        case kBelow: // whole items of the height given
            EXPECT_EQ(lr.top, field.bottom);
            EXPECT_LE(lr.bottom - lr.top, c.height - fieldHeight);
            // Were another item to fit, the list would have to be taller. With 114 pixels left and
            // 16 pixel items, any height above 98 and up to 114 passes.
            EXPECT_GT(lr.bottom - lr.top, c.height - fieldHeight - items);
            break;
        case kBelowToTheBottom:
            EXPECT_EQ(lr.top, field.bottom);
            EXPECT_GT(lr.bottom, screen - items);
            break;
        case kAboveToTheTop:
            EXPECT_LT(lr.top, items);
            EXPECT_EQ(lr.bottom, field.top);
            break;
        }
        EXPECT_GE(lr.top, 0);
        EXPECT_LE(lr.bottom, screen);
        standin::PressKey(VK_ESCAPE);
        standin::PumpMessages();
        EXPECT_EQ(DroppedList(), nullptr);
        // Destroying the parent also destroys the combo box, so the font is no longer in use when
        // it is deleted below.
        DestroyWindow(parent_);
        parent_ = nullptr;
        DeleteObject(font);
    }
}

TEST_F(ComboBox, MouseNotificationOrder) {
    HWND cb = Make(CBS_DROPDOWNLIST);
    SendMessageA(cb, CB_SETCURSEL, 1, 0);
    // Drop, then pick an item.
    ClickField(cb);
    HWND list = DroppedList();
    ASSERT_NE(list, nullptr);
    // The click first moves the focus to the box and then drops the list, and the parent hears of
    // both in that order.
    EXPECT_EQ(Notes(), (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN}));
    Log().clear();
    POINT p = ListItemScreenPoint(list, 4);
    standin::InjectMouseMove(p.x, p.y);
    standin::PumpMessages();
    EXPECT_TRUE(Notes().empty()) << "pointing is no choice";
    standin::Click(p.x, p.y);
    standin::PumpMessages();
    // With the mouse, the list closes before CBN_SELCHANGE is sent, so a parent handling that
    // message already finds it closed.
    EXPECT_EQ(Notes(), (std::vector<int>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 4);
    EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    // Drop, point at another item, click outside: nothing chosen.
    standin::AdvanceAndPump(1000);
    ClickField(cb);
    list = DroppedList();
    ASSERT_NE(list, nullptr);
    Log().clear();
    p = ListItemScreenPoint(list, 0);
    // Pointing moves the highlight in the list to item 0, but the click elsewhere must discard it
    // and keep item 4.
    standin::InjectMouseMove(p.x, p.y);
    standin::Click(380, 350);
    standin::PumpMessages();
    EXPECT_EQ(Notes(), (std::vector<int>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(DroppedList(), nullptr);
}

TEST_F(ComboBox, PressDragAndReleaseOverAnItemPicksIt) {
    HWND cb = Make(CBS_DROPDOWNLIST);
    RECT r;
    GetWindowRect(cb, &r);
    // The press goes down on the drop button and opens the list before the button is released.
    standin::InjectMouseMove(r.right - 5, r.top + 5);
    standin::InjectMouseButton(0, true, r.right - 5, r.top + 5);
    standin::PumpMessages();
    HWND list = DroppedList();
    ASSERT_NE(list, nullptr);
    // Releasing over the combo box itself keeps the list open.
    standin::InjectMouseButton(0, false, r.right - 5, r.top + 5);
    standin::PumpMessages();
    EXPECT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    POINT p = ListItemScreenPoint(list, 3);
    standin::InjectMouseButton(0, true, p.x, p.y);
    // One pixel down from the centre is still inside item 3, so the release counts as a choice of
    // that item.
    standin::InjectMouseMove(p.x, p.y + 1);
    standin::InjectMouseButton(0, false, p.x, p.y + 1);
    standin::PumpMessages();
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 3);
    EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(ComboBox, KeyboardNotificationOrder) {
    HWND cb = Make(CBS_DROPDOWNLIST);
    SetFocus(cb);
    // Drops the CBN_SETFOCUS caused by the line above.
    Log().clear();
    // One key press, the notifications it must cause, and the selection after it. The steps build
    // on each other: the first Down starts from no selection and reaches 0. While the list is
    // closed an arrow key sends CBN_SELENDOK with CBN_SELCHANGE; while it is open only
    // CBN_SELCHANGE, and the later Return or Escape sends the ending. Escape closes the list but
    // leaves the selection at 1, and Down on the last item sends nothing.
    struct Step {
        UINT vk;
        bool alt;
        std::vector<int> notes;
        int sel;
    } steps[] = {
        {VK_DOWN, false, {CBN_SELENDOK, CBN_SELCHANGE}, 0},
        {VK_DOWN, false, {CBN_SELENDOK, CBN_SELCHANGE}, 1},
        {VK_F4, false, {CBN_DROPDOWN}, 1},
        {VK_DOWN, false, {CBN_SELCHANGE}, 2},
        {VK_RETURN, false, {CBN_SELENDOK, CBN_CLOSEUP}, 2},
        {VK_DOWN, true, {CBN_DROPDOWN}, 2},
        {VK_UP, false, {CBN_SELCHANGE}, 1},
        {VK_ESCAPE, false, {CBN_SELENDCANCEL, CBN_CLOSEUP}, 1},
        {VK_END, false, {CBN_SELENDOK, CBN_SELCHANGE}, 5},
        {VK_DOWN, false, {}, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.vk);
        Log().clear();
        standin::PressKey(s.vk, false, false, s.alt);
        standin::PumpMessages();
        EXPECT_EQ(Notes(), s.notes);
        EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), s.sel);
    }
    // A typed letter goes to the next item it starts.
    Log().clear();
    // The search starts after the current item 5 and wraps round: Inch and Millimetre don't match,
    // so it stops at Pica, 2.
    standin::TypeText("p");
    standin::PumpMessages();
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Notes(), (std::vector<int>{CBN_SELENDOK, CBN_SELCHANGE}));
}

TEST_F(ComboBox, TypingInADropDownFindsTheItemAndNotifiesEditChanges) {
    HWND cb = Make(CBS_DROPDOWN | CBS_AUTOHSCROLL);
    SetFocus(cb);
    Log().clear();
    standin::TypeText("Mil");
    standin::PumpMessages();
    std::vector<int> notes = Notes();
    int updates = 0, changes = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        updates += notes[i] == CBN_EDITUPDATE;
        changes += notes[i] == CBN_EDITCHANGE;
        // CBN_EDITUPDATE comes before the new text is shown and CBN_EDITCHANGE after it, so each
        // change must directly follow an update.
        if (notes[i] == CBN_EDITCHANGE) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(notes[i - 1], CBN_EDITUPDATE);
        }
    }
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(changes, 3);
    // "Mil" is enough to select Millimetre, yet the edit keeps just what was typed.
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(cb), "Mil");
    // Focus moves within the combo box without telling the parent; leaving it does.
    Log().clear();
    SetFocus(parent_);
    // No pump is needed, since SetFocus sends its messages before it returns.
    EXPECT_EQ(Notes(), (std::vector<int>{CBN_KILLFOCUS}));
}

TEST_F(ComboBox, ClickingASimpleComboBoxsListChoosesAtOnce) {
    HWND cb = Make(CBS_SIMPLE, {10, 10, 160, 200});
    HWND list = nullptr;
    // A simple combo box keeps its list as its own child, always shown, so DroppedList(), which
    // looks only at top-level windows, can't find it.
    for (HWND c = GetWindow(cb, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(c, cls, sizeof cls);
        if (std::string(cls) == "ComboLBox") list = c;
    }
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    RECT r;
    SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    standin::ClickWindow(list, r.left + 5, r.top + 2);
    standin::PumpMessages();
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Text(cb), "Pica");
    std::vector<int> notes = Notes();
    ASSERT_GE(notes.size(), 2u);
    // Only the last two codes are compared, because the click may first bring focus notifications.
    EXPECT_EQ(std::vector<int>(notes.end() - 2, notes.end()),
              (std::vector<int>{CBN_SELENDOK, CBN_SELCHANGE}));
    // A second click on the same spot with no time let pass makes a double click, reported last.
    standin::ClickWindow(list, r.left + 5, r.top + 2);
    standin::PumpMessages();
    EXPECT_EQ(Notes().back(), CBN_DBLCLK);
}

TEST_F(ComboBox, OwnerDrawnFieldAndItemsAskTheParent) {
    std::vector<MEASUREITEMSTRUCT> measured;
    std::vector<DRAWITEMSTRUCT> drawn;
    // The hook must be in place before Make(), because WM_MEASUREITEM is sent while the box is
    // being created.
    SetHook([&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            // An itemID of -1 asks about the field, and other values about list items. Different
            // heights show that the two answers are kept apart.
            mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? 20 : 16;
            measured.push_back(*mis);
            r = TRUE;
            return true;
        }
        if (m == WM_DRAWITEM) {
            // The structure is copied because the pointer is only good during the message; the
            // tests read its ids and flags later, not its device context.
            drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
            return true;
        }
        return false;
    });
    HWND cb = Make(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, {10, 10, 160, 150}, 91);
    // With CBS_OWNERDRAWFIXED one height serves all items, so adding six strings causes no further
    // questions: one for the field, one for the items.
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_EQ(measured[0].itemID, static_cast<UINT>(-1));
    EXPECT_EQ(measured[0].CtlType, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_EQ(measured[1].itemID, 0u);
    EXPECT_EQ(SendMessageA(cb, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 20);
    EXPECT_EQ(SendMessageA(cb, CB_GETITEMHEIGHT, 0, 0), 16);
    SendMessageA(cb, CB_SETCURSEL, 3, 0);
    drawn.clear();
    // Painting is normally delayed until the queue is idle; this forces it now, so the field's
    // draw request is in the vector.
    UpdateWindow(cb);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().itemID, 3u);
    EXPECT_TRUE(drawn.back().itemState & ODS_COMBOBOXEDIT);
    EXPECT_EQ(drawn.back().hwndItem, cb);
    SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
    drawn.clear();
    UpdateWindow(DroppedList());
    // A 20 pixel field takes 26 with its border, leaving 114 of the 140 pixels; six items of 16
    // need 96, so all of them are visible and drawn, in index order.
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn[3].itemState & ODS_SELECTED, static_cast<UINT>(ODS_SELECTED));
    // The list's draw requests carry the combo box's id, not one of the list's own, so the parent
    // can treat both alike.
    EXPECT_EQ(drawn[3].CtlID, 91u);
    EXPECT_FALSE(drawn[3].itemState & ODS_COMBOBOXEDIT);
}

TEST_F(ComboBox, ReturnInADroppedListClosesItInsteadOfPressingTheDefaultButton) {
    // This box has its own parent and just two items, so it is made by hand and the log is
    // searched directly instead of through Notes().
    HWND dlg = Top("dlg");
    HWND cb = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 10, 10,
                              150, 120, dlg, reinterpret_cast<HMENU>(95), nullptr, nullptr);
    SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
    SetFocus(cb);
    // Messages go to IsDialogMessageA first, as in a dialog's loop; that is the call that turns
    // Return into an IDOK command unless the focused control claims the key.
    auto run = [&] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dlg, &m)) DispatchMessageA(&m);
    };
    auto pressedOk = [&] {
        for (const Logged& l : Log())
            if (l.hwnd == dlg && l.msg == WM_COMMAND && LOWORD(l.wParam) == IDOK) return true;
        return false;
    };
    standin::PressKey(VK_F4);
    // From no selection, Down in the open list goes to "one", the text expected after Return.
    standin::PressKey(VK_DOWN);
    run();
    ASSERT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    Log().clear();
    standin::PressKey(VK_RETURN);
    run();
    EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(pressedOk());
    EXPECT_EQ(Text(cb), "one");
    // The list is closed now, so the same key reaches the default button. The log held no IDOK
    // before this press, so one found afterwards comes from it.
    standin::PressKey(VK_RETURN);
    run();
    EXPECT_TRUE(pressedOk());
}

TEST_F(ComboBox, TheScreenShowsTheDroppedListWithTheChoiceHighlighted) {
    HWND cb = Make(CBS_DROPDOWNLIST);
    SendMessageA(cb, CB_SETCURSEL, 2, 0);
    ClickField(cb);
    HWND list = DroppedList();
    ASSERT_NE(list, nullptr);
    standin::PumpMessages();
    RECT item;
    SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
    // Close to the right edge the short text "Pica" can't cover the pixel, so it shows the plain
    // background of the item.
    POINT p{item.right - 3, item.top + 1};
    ClientToScreen(list, &p);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetPixel(screen, p.x, p.y), GetSysColor(COLOR_HIGHLIGHT));
    // One past the item's bottom is already the second row of the next item, which isn't selected
    // and so has the window colour.
    POINT q{item.right - 3, item.bottom + 1};
    ClientToScreen(list, &q);
    EXPECT_EQ(GetPixel(screen, q.x, q.y), GetSysColor(COLOR_WINDOW));
    ReleaseDC(nullptr, screen);
}

} // namespace
