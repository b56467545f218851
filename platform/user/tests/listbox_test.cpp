// List boxes: items and sorted insertion, prefix search, the selection of single, multiple and
// extended lists by mouse and keyboard, notifications, owner-drawn items, LB_DIR, scrolling and
// what the screen shows.
#include "user_test.h"

#include <filesystem>
#include <fstream>

using namespace usertest;

namespace {

// List boxes are driven both by messages and by injected mouse and keyboard input, then read back
// through LB_ messages, the parent's logged WM_COMMANDs or screen pixels. The helpers build a list
// under a shared parent, fill it, click items at their real positions and collect the selection.
// Injected input takes effect only when the queue is pumped: ClickItem pumps by itself, while
// tests that press keys or drag do it themselves.
class ListBox : public UserTest {
  protected:
    // Created by the first Make and shared by later lists of the same test. Notes looks for
    // notifications at this window.
    HWND parent_ = nullptr;
    // The rectangle is in the parent's client coordinates and is turned into position and size.
    // The default id is the one Notes looks for, so a second list in a test needs its own.
    HWND Make(DWORD style, RECT r = {10, 10, 160, 130}, int id = 50) {
        if (!parent_) parent_ = Top("parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 450, 350});
        // For a child window the menu argument carries the control id, which is widened to pointer
        // size before the cast.
        HWND lb = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, parent_,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        return lb;
    }
    // Adds with LB_ADDSTRING, so a list with LBS_SORT orders the items itself and the row may
    // differ from the place in the braces.
    static void Fill(HWND lb, std::initializer_list<const char*> items) {
        for (const char* s : items)
            SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    static std::string Text(HWND lb, int i) {
        // LB_GETTEXT takes no buffer size, so test items must stay under 256 characters. The
        // zeroed buffer makes an untouched one read as empty.
        char buf[256] = {};
        SendMessageA(lb, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        return buf;
    }
    // Asks item by item, which works for single and multiple lists alike, where LB_GETSELITEMS is
    // for multiple ones only. Testing for > 0 leaves out both 0, not selected, and the negative
    // LB_ERR.
    static std::vector<int> Selected(HWND lb) {
        int n = static_cast<int>(SendMessageA(lb, LB_GETCOUNT, 0, 0));
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            if (SendMessageA(lb, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) out.push_back(i);
        return out;
    }
    // Client point in the middle of item i.
    static POINT ItemPoint(HWND lb, int i) {
        // Not initialised, so i must be an existing item. The item must also be scrolled into view
        // for a click on this point to hit it.
        RECT r;
        SendMessageA(lb, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Holds the modifiers around the click and releases them in reverse order. All of it is queued
    // before the pump, so the list has to see the key state as it was at the click, not as it is
    // once everything has been injected.
    static void ClickItem(HWND lb, int i, bool shift = false, bool ctrl = false) {
        POINT p = ItemPoint(lb, i);
        if (shift) standin::InjectKey(VK_SHIFT, true);
        if (ctrl) standin::InjectKey(VK_CONTROL, true);
        standin::ClickWindow(lb, p.x, p.y);
        if (ctrl) standin::InjectKey(VK_CONTROL, false);
        if (shift) standin::InjectKey(VK_SHIFT, false);
        standin::PumpMessages();
    }
    // The notification codes the parent got from control `id`.
    std::vector<int> Notes(int id = 50) {
        std::vector<int> out;
        for (const Logged& l : Log())
            if (l.hwnd == parent_ && l.msg == WM_COMMAND && LOWORD(l.wParam) == id)
                out.push_back(static_cast<short>(HIWORD(l.wParam)));
        return out;
    }
};

TEST_F(ListBox, SortedInsertReturnsTheRowAndItemsKeepTheirData) {
    HWND lb = Make(LBS_SORT);
    // Each row is the answer at that moment, not the final place. The list grows to apple, pear;
    // apple, Banana, pear; then zucchini at 3; banana at 2, behind its equal; and cherry at 3. It
    // ends as apple, Banana, banana, cherry, pear, zucchini.
    struct Step {
        const char* text;
        int row;
    } steps[] = {{"pear", 0}, {"apple", 0}, {"Banana", 1}, {"zucchini", 3}, {"banana", 2}, {"cherry", 3}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        LRESULT row = SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.text));
        EXPECT_EQ(row, s.row);
        // Each item is tagged with its own text pointer while its row is known, so later
        // insertions in front of it can be checked for carrying the data along.
        SendMessageA(lb, LB_SETITEMDATA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(s.text));
    }
    // Equal texts keep the order they came in; data moves with its item.
    EXPECT_EQ(Text(lb, 1), "Banana");
    EXPECT_EQ(Text(lb, 2), "banana");
    // pear went in first at row 0 and has been pushed to row 4 by the items sorted before it.
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 4, 0), reinterpret_cast<LPARAM>(steps[0].text));
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 3, 0), 6);
    // LB_INSERTSTRING does not sort; -1 appends.
    EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("zz")), 1);
    // zz made seven items, so the appended one gets row 7 and the count becomes eight. Index 99
    // lies past the end and is refused, not clamped.
    EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("aa")), 7);
    EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, 99, reinterpret_cast<LPARAM>("x")), LB_ERR);
    // Deleting answers the count left; bad indices answer LB_ERR.
    EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 1, 0), 7);
    // Seven items are left, so index 7 is the first invalid one.
    EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, static_cast<WPARAM>(-1), 0), LB_ERR);
    SendMessageA(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ListBox, PrefixSearchStartsAfterTheStartIndexAndWraps) {
    HWND lb = Make(0);
    Fill(lb, {"Inch", "Millimetre", "Picas", "Points", "Centimetre", "Pixel", "Point"});
    // The search begins at the item after start and comes back to start last. So pi from 6 wraps
    // to Picas at 2, and inch from 0 goes all the way round to find item 0 itself. The exact
    // search for point passes over Points at 3 and finds Point at 6. Millimetres matches nothing
    // because the item is shorter than the text, and a start of 99, past the end, searches from
    // the top.
    struct Case {
        int start;
        const char* text;
        bool exact;
        int found;
    } cases[] = {
        {-1, "p", false, 2},           {2, "p", false, 3},   {5, "P", false, 6},     {6, "pi", false, 2},
        {0, "inch", false, 0},         {-1, "x", false, -1}, {-1, "point", true, 6}, {3, "POINT", false, 6},
        {0, "Millimetres", false, -1}, {99, "c", false, 4},  {-1, "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
        UINT msg = c.exact ? LB_FINDSTRINGEXACT : LB_FINDSTRING;
        EXPECT_EQ(SendMessageA(lb, msg, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.text)),
                  c.found);
    }
    // LB_SELECTSTRING selects what the prefix search finds, and leaves the selection on a miss.
    EXPECT_EQ(SendMessageA(lb, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("cent")),
              4);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(SendMessageA(lb, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("q")),
              LB_ERR);
    // Still 4 from the search before, so the miss did not clear it.
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 4);
}

// Mouse selection of the three kinds of list: each case clicks its steps in turn.
TEST_F(ListBox, MouseSelectionBySelectionKind) {
    struct Click {
        int item;
        bool shift, ctrl;
    };
    // The caret is the item clicked last, even when that click took the selection away. In
    // "multiple toggles" item 1 goes on and off again, leaving 3 selected and the caret on 1. In
    // "extended shift from new anchor" the ctrl click on 4 also moves the anchor there, so shift
    // on 5 selects 4 to 5 and drops 1. With ctrl+shift the earlier selection stays, so 0 is kept
    // beside 4 to 6.
    struct Case {
        const char* name;
        DWORD style;
        std::vector<Click> clicks;
        std::vector<int> selected;
        int caret;
    } cases[] = {
        {"single", 0, {{1, false, false}, {3, false, false}}, {3}, 3},
        {"single ignores shift", 0, {{1, false, false}, {3, true, false}}, {3}, 3},
        {"multiple toggles",
         LBS_MULTIPLESEL,
         {{1, false, false}, {3, false, false}, {1, false, false}},
         {3},
         1},
        {"extended click", LBS_EXTENDEDSEL, {{1, false, false}, {3, false, false}}, {3}, 3},
        {"extended shift range", LBS_EXTENDEDSEL, {{1, false, false}, {4, true, false}}, {1, 2, 3, 4}, 4},
        {"extended ctrl adds", LBS_EXTENDEDSEL, {{1, false, false}, {4, false, true}}, {1, 4}, 4},
        {"extended ctrl toggles off", LBS_EXTENDEDSEL, {{1, false, false}, {1, false, true}}, {}, 1},
        {"extended shift from new anchor",
         LBS_EXTENDEDSEL,
         {{1, false, false}, {4, false, true}, {5, true, false}},
         {4, 5},
         5},
        {"extended ctrl+shift extends",
         LBS_EXTENDEDSEL,
         {{0, false, false}, {4, false, true}, {6, true, true}},
         {0, 4, 5, 6},
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taller than the default, to give the clicked items room without scrolling.
        HWND lb = Make(c.style | LBS_NOTIFY | WS_VSCROLL, {10, 10, 160, 200});
        Fill(lb, {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"});
        for (const Click& k : c.clicks)
            ClickItem(lb, k.item, k.shift, k.ctrl);
        EXPECT_EQ(Selected(lb), c.selected);
        EXPECT_EQ(SendMessageA(lb, LB_GETCARETINDEX, 0, 0), c.caret);
        // The next case starts with a new list, so no selection, caret or anchor carries over.
        DestroyWindow(lb);
    }
}

TEST_F(ListBox, DraggingExtendsAnExtendedSelectionAndMovesASingleOne) {
    // Zero stands for a plain single-selection list, and the expected selection below is chosen by
    // the same test.
    for (DWORD style : {DWORD(LBS_EXTENDEDSEL), DWORD(0)}) {
        SCOPED_TRACE(style);
        HWND lb = Make(style | LBS_NOTIFY, {10, 10, 160, 200});
        Fill(lb, {"a0", "a1", "a2", "a3", "a4", "a5"});
        // Taken while the list is unscrolled, then converted, because injected mouse input works
        // in screen coordinates and not in those of the list.
        POINT from = ItemPoint(lb, 1), to = ItemPoint(lb, 4);
        ClientToScreen(lb, &from);
        ClientToScreen(lb, &to);
        Log().clear();
        standin::InjectMouseMove(from.x, from.y);
        standin::InjectMouseButton(0, true, from.x, from.y);
        // One jump from item 1 to item 4, with no move over 2 and 3. The extended list must fill
        // them in from the anchor, while the single list just follows the mouse to 4.
        standin::InjectMouseMove(to.x, to.y);
        standin::InjectMouseButton(0, false, to.x, to.y);
        standin::PumpMessages();
        EXPECT_EQ(Selected(lb), (style ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{4}));
        // One press, one change reported, when the button goes up.
        EXPECT_EQ(Notes(), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE}));
        DestroyWindow(lb);
    }
}

TEST_F(ListBox, KeyboardSelectionBySelectionKind) {
    struct Key {
        UINT vk;
        bool shift, ctrl;
    };
    // A new list has its caret on item 0 with nothing selected, so the first Down goes to 1 and
    // Home selects 0. Down, Down, Up therefore ends on 1. In "extended ctrl space adds", Down
    // selects 1, two ctrl+Downs move only the caret to 3, and ctrl+Space adds 3 to the selection.
    struct Case {
        const char* name;
        DWORD style;
        std::vector<Key> keys;
        std::vector<int> selected;
        int caret;
    } cases[] = {
        {"single arrows",
         0,
         {{VK_DOWN, false, false}, {VK_DOWN, false, false}, {VK_UP, false, false}},
         {1},
         1},
        {"single end", 0, {{VK_END, false, false}}, {7}, 7},
        {"single home stays", 0, {{VK_HOME, false, false}}, {0}, 0},
        {"multiple moves the caret only",
         LBS_MULTIPLESEL,
         {{VK_DOWN, false, false}, {VK_DOWN, false, false}},
         {},
         2},
        {"multiple space toggles",
         LBS_MULTIPLESEL,
         {{VK_DOWN, false, false},
          {VK_SPACE, false, false},
          {VK_DOWN, false, false},
          {VK_SPACE, false, false}},
         {1, 2},
         2},
        {"extended arrows select one",
         LBS_EXTENDEDSEL,
         {{VK_DOWN, false, false}, {VK_DOWN, false, false}},
         {2},
         2},
        {"extended shift arrows",
         LBS_EXTENDEDSEL,
         {{VK_DOWN, false, false}, {VK_DOWN, true, false}, {VK_DOWN, true, false}},
         {1, 2, 3},
         3},
        {"extended ctrl moves only",
         LBS_EXTENDEDSEL,
         {{VK_DOWN, false, false}, {VK_DOWN, false, true}, {VK_DOWN, false, true}},
         {1},
         3},
        {"extended ctrl space adds",
         LBS_EXTENDEDSEL,
         {{VK_DOWN, false, false}, {VK_DOWN, false, true}, {VK_DOWN, false, true}, {VK_SPACE, false, true}},
         {1, 3},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND lb = Make(c.style | LBS_NOTIFY, {10, 10, 160, 200});
        Fill(lb, {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"});
        // Keys go to the focus window, so without this the list would see none of them.
        SetFocus(lb);
        for (const Key& k : c.keys)
            standin::PressKey(k.vk, k.shift, k.ctrl);
        standin::PumpMessages();
        EXPECT_EQ(Selected(lb), c.selected);
        EXPECT_EQ(SendMessageA(lb, LB_GETCARETINDEX, 0, 0), c.caret);
        DestroyWindow(lb);
    }
}

TEST_F(ListBox, PageKeysMoveByAPageAndScrollTheSelectionIntoView) {
    HWND lb = Make(LBS_NOTIFY | WS_VSCROLL, {10, 10, 160, 100});
    for (int i = 0; i < 30; ++i)
        SendMessageA(lb, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(("item " + std::to_string(100 + i)).c_str()));
    RECT client;
    GetClientRect(lb, &client);
    // Counts whole rows only. The expected values are worked out from it, so they hold for
    // whatever item height the font gives.
    int rows = client.bottom / static_cast<int>(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0));
    // A page step is rows - 1, so with fewer rows the steps below would be too small to tell
    // paging from single steps.
    ASSERT_GT(rows, 2);
    SetFocus(lb);
    standin::PressKey(VK_NEXT);
    standin::PumpMessages();
    // The first Page Down goes from item 0 to the last visible row. The next one moves by rows - 1
    // again, so pages overlap by one row: with 6 rows the selection goes to 5 and then to 10.
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), rows - 1);
    standin::PressKey(VK_NEXT);
    standin::PumpMessages();
    int sel = static_cast<int>(SendMessageA(lb, LB_GETCURSEL, 0, 0));
    EXPECT_EQ(sel, 2 * (rows - 1));
    int top = static_cast<int>(SendMessageA(lb, LB_GETTOPINDEX, 0, 0));
    // Together these say that the selection is within the visible rows, from top up to but not
    // including top + rows.
    EXPECT_LE(top, sel);
    EXPECT_GT(top + rows, sel);
    EXPECT_EQ(GetScrollPos(lb, SB_VERT), top);
    standin::PressKey(VK_END);
    standin::PumpMessages();
    // End selects item 29, and the last full page starts at 30 - rows, for example 24 with 6 rows.
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 30 - rows);
    // The top index cannot pass the last full page.
    SendMessageA(lb, LB_SETTOPINDEX, 29, 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 30 - rows);
}

TEST_F(ListBox, TypedLettersFindTheNextItemTheyStart) {
    HWND lb = Make(LBS_NOTIFY | LBS_SORT);
    // Sorted, the list is Alpha, Beta, Bishop, Bravo, Charlie. The first b finds Beta, and a later
    // b moves on to the next match instead of finding Beta again.
    Fill(lb, {"Bravo", "Alpha", "Beta", "Charlie", "Bishop"});
    SetFocus(lb);
    standin::TypeText("b");
    standin::PumpMessages();
    EXPECT_EQ(Text(lb, static_cast<int>(SendMessageA(lb, LB_GETCURSEL, 0, 0))), "Beta");
    // The pause makes the list forget the letter typed before. Otherwise the next b would be
    // searched for as bb, which no item starts with.
    standin::AdvanceAndPump(2000);
    standin::TypeText("b");
    standin::PumpMessages();
    EXPECT_EQ(Text(lb, static_cast<int>(SendMessageA(lb, LB_GETCURSEL, 0, 0))), "Bishop");
    // Letters typed quickly refine the search.
    standin::AdvanceAndPump(2000);
    standin::TypeText("br");
    standin::PumpMessages();
    EXPECT_EQ(Text(lb, static_cast<int>(SendMessageA(lb, LB_GETCURSEL, 0, 0))), "Bravo");
}

TEST_F(ListBox, NotificationsNeedLbsNotifyExceptTheFocusOnes) {
    for (DWORD style : {DWORD(0), DWORD(LBS_NOTIFY)}) {
        SCOPED_TRACE(style);
        HWND lb = Make(style);
        Fill(lb, {"one", "two", "three"});
        // Drops whatever was logged while creating and filling the list, so Notes sees only the
        // clicks and focus changes.
        Log().clear();
        ClickItem(lb, 1);
        ClickItem(lb, 1); // at once: a double click, with no change to report

        // Messages change the selection without a notification.
        SendMessageA(lb, LB_SETCURSEL, 2, 0);
        // Taking the focus away brings the closing LBN_KILLFOCUS, which arrives with or without
        // LBS_NOTIFY.
        SetFocus(parent_);
        std::vector<int> want = style
                                    ? std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK, LBN_KILLFOCUS}
                                    : std::vector<int>{LBN_SETFOCUS, LBN_KILLFOCUS};
        EXPECT_EQ(Notes(), want);
        DestroyWindow(lb);
        // The next round clicks the same spot, so the gap keeps its first click from pairing with
        // this round's last one.
        standin::AdvanceAndPump(1000);
    }
}

TEST_F(ListBox, SelectionMessagesOfMultipleLists) {
    // The lists have separate ids and sit side by side, so the same message can be tried on both
    // kinds.
    HWND single = Make(0, {10, 10, 100, 100}, 51);
    HWND multi = Make(LBS_EXTENDEDSEL, {110, 10, 200, 100}, 52);
    Fill(single, {"a", "b", "c", "d", "e"});
    Fill(multi, {"a", "b", "c", "d", "e"});
    // Messages for the other kind answer LB_ERR.
    EXPECT_EQ(SendMessageA(single, LB_SETSEL, TRUE, 1), LB_ERR);
    EXPECT_EQ(SendMessageA(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(multi, LB_SETCURSEL, 1, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(single, LB_SETCURSEL, 3, 0), 3);
    // Index -1 clears the selection and answers LB_ERR even though it worked, so the next line
    // reads the state back.
    EXPECT_EQ(SendMessageA(single, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), LB_ERR);

    // The bounds come in reverse, 3 and then 1, and still select 1 to 3.
    EXPECT_EQ(SendMessageA(multi, LB_SELITEMRANGE, TRUE, MAKELPARAM(3, 1)), LB_OKAY);
    EXPECT_EQ(Selected(multi), (std::vector<int>{1, 2, 3}));
    SendMessageA(multi, LB_SETSEL, FALSE, 2);
    // LB_SETSEL moves the caret to its item even when it deselects.
    EXPECT_EQ(SendMessageA(multi, LB_GETCARETINDEX, 0, 0), 2);
    SendMessageA(multi, LB_SETSEL, TRUE, 4);
    // Items 1 to 3 without 2, plus 4, leaves 1, 3 and 4.
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 3);
    int items[8] = {};
    // The count limits how many indices are written: two of the three here, in rising order. With
    // room for 8, the call below answers the 3 that exist.
    EXPECT_EQ(SendMessageA(multi, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(items)), 2);
    EXPECT_EQ(items[0], 1);
    EXPECT_EQ(items[1], 3);
    EXPECT_EQ(SendMessageA(multi, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(items)), 3);
    EXPECT_EQ(items[2], 4);
    // Index -1 stands for all items, so one call empties the selection and the next fills it with
    // all five.
    SendMessageA(multi, LB_SETSEL, FALSE, static_cast<LPARAM>(-1));
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 0);
    SendMessageA(multi, LB_SETSEL, TRUE, static_cast<LPARAM>(-1));
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 5);
    SendMessageA(multi, LB_SETANCHORINDEX, 2, 0);
    EXPECT_EQ(SendMessageA(multi, LB_GETANCHORINDEX, 0, 0), 2);
    // Deleting moves the selection and caret of the items behind.
    SendMessageA(single, LB_SETCURSEL, 3, 0);
    SendMessageA(single, LB_DELETESTRING, 0, 0);
    // The selected d was at 3 and is at 2 once a is gone. The selection stays with the item, not
    // with the index.
    EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), 2);
}

TEST_F(ListBox, GeometryItemRectsHitTestsAndIntegralHeight) {
    HWND lb = Make(WS_BORDER, {10, 10, 160, 107});
    // Same height as the first list but without rounding, so its client height can be worked out
    // exactly: 97 less a one-pixel border at top and bottom is 95.
    HWND exact = Make(WS_BORDER | LBS_NOINTEGRALHEIGHT, {170, 10, 320, 107}, 51);
    int h = static_cast<int>(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(h, 0);
    RECT client;
    GetClientRect(lb, &client);
    EXPECT_EQ(client.bottom % h, 0) << "the list shows whole items only";
    GetClientRect(exact, &client);
    EXPECT_EQ(client.bottom, 107 - 10 - 2);
    Fill(lb, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"});
    RECT r;
    ASSERT_EQ(SendMessageA(lb, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)), LB_OKAY);
    EXPECT_EQ(r.top, 2 * h);
    EXPECT_EQ(r.bottom, 3 * h);
    // Eleven items end at index 10, so 11 is just past the end.
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMRECT, 11, reinterpret_cast<LPARAM>(&r)), LB_ERR);
    // A point one pixel into the third row. The high word is 0 when the point is inside the client
    // area.
    EXPECT_EQ(SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 2 * h + 1)), MAKELONG(2, 0));
    SendMessageA(lb, LB_SETTOPINDEX, 3, 0);
    EXPECT_EQ(SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 1)), MAKELONG(3, 0));
    SendMessageA(lb, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    // Rectangles are relative to the top item, also for items scrolled out of view: item 1 with
    // top index 3 lies at (1 - 3) * h.
    EXPECT_EQ(r.top, -2 * h);
    // Below the client area: the nearest item, marked outside.
    LRESULT below = SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 500));
    EXPECT_EQ(HIWORD(below), 1);
    EXPECT_EQ(LOWORD(below), 10);
    // Item heights are limited to 255, so 300 is refused.
    EXPECT_EQ(SendMessageA(lb, LB_SETITEMHEIGHT, 0, MAKELPARAM(300, 0)), LB_ERR);
}

// Owner-drawn lists: WM_MEASUREITEM at creation (fixed) or per item (variable), WM_DRAWITEM
// with the item's state, WM_COMPAREITEM for sorting without strings, WM_DELETEITEM.
TEST_F(ListBox, OwnerDrawnItemsAskTheParent) {
    // Structures are copied as they arrive, because the list owns them only for the length of the
    // message.
    std::vector<MEASUREITEMSTRUCT> measured;
    std::vector<DRAWITEMSTRUCT> drawn;
    std::vector<ULONG_PTR> deleted;
    SetHook([&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            // The height is the owner's answer and is written into the list's structure before the
            // copy is kept.
            mis->itemHeight = 10 + static_cast<UINT>(mis->itemData % 10);
            measured.push_back(*mis);
            r = TRUE;
            return true;
        }
        if (m == WM_DRAWITEM) {
            drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
            r = TRUE;
            return true;
        }
        if (m == WM_COMPAREITEM) {
            auto* cis = reinterpret_cast<COMPAREITEMSTRUCT*>(l);
            // Orders by the item data, as there are no strings to compare: negative, zero or
            // positive, like strcmp.
            r = cis->itemData1 < cis->itemData2 ? -1 : cis->itemData1 > cis->itemData2 ? 1 : 0;
            return true;
        }
        if (m == WM_DELETEITEM) {
            deleted.push_back(reinterpret_cast<DELETEITEMSTRUCT*>(l)->itemData);
            return true;
        }
        return false;
    });
    // The hook has to be in place already, because a fixed list asks for its item height while it
    // is being created.
    HWND fixed = Make(LBS_OWNERDRAWFIXED | LBS_SORT, {10, 10, 160, 200}, 60);
    // A single question covers the whole list, since all rows of a fixed list share one height.
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
    EXPECT_EQ(measured[0].CtlID, 60u);
    EXPECT_EQ(SendMessageA(fixed, LB_GETITEMHEIGHT, 0, 0), 10);
    // With no LBS_HASSTRINGS the value passed in place of the text becomes the item data. Added as
    // 30, 10, 20, the items must end up as 10, 20, 30.
    for (ULONG_PTR v : {ULONG_PTR(30), ULONG_PTR(10), ULONG_PTR(20)})
        SendMessageA(fixed, LB_ADDSTRING, 0, static_cast<LPARAM>(v));
    EXPECT_EQ(SendMessageA(fixed, LB_GETITEMDATA, 0, 0), 10);
    EXPECT_EQ(SendMessageA(fixed, LB_GETITEMDATA, 2, 0), 30);
    // Without strings, the search looks for the data.
    EXPECT_EQ(SendMessageA(fixed, LB_FINDSTRING, static_cast<WPARAM>(-1), 20), 1);
    SendMessageA(fixed, LB_SETCURSEL, 1, 0);
    SetFocus(fixed);
    // Forgets earlier drawing, so the three entries counted below come from the one paint that
    // UpdateWindow forces.
    drawn.clear();
    UpdateWindow(fixed);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1].itemID, 1u);
    EXPECT_EQ(drawn[1].itemData, 20u);
    // LB_SETCURSEL moves the caret along with the selection, and the list has the focus, so row 1
    // carries both states.
    EXPECT_EQ(drawn[1].itemState & (ODS_SELECTED | ODS_FOCUS), static_cast<UINT>(ODS_SELECTED | ODS_FOCUS));
    EXPECT_EQ(drawn[0].itemState & ODS_SELECTED, 0u);
    // Third row at the height of 10 the hook gave: 2 * 10.
    EXPECT_EQ(drawn[2].rcItem.top, 20);
    SendMessageA(fixed, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(deleted, std::vector<ULONG_PTR>{10});

    measured.clear();
    // Keeps its own strings although the parent draws, so the text can be read back while the item
    // data remains free for the caller.
    HWND variable = Make(LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, {170, 10, 320, 200}, 61);
    SendMessageA(variable, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
    SendMessageA(variable, LB_SETITEMDATA, 0, 7);
    SendMessageA(variable, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("y"));
    // A variable list asks again for each item added, and the latest question is about the second
    // one.
    EXPECT_EQ(measured.back().itemID, 1u);
    SendMessageA(variable, LB_SETITEMHEIGHT, 0, 25);
    RECT r;
    SendMessageA(variable, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    // Only item 0 got the new height, and item 1 starts where it ends.
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(Text(variable, 0), "x");
    deleted.clear();
    DestroyWindow(variable);
    // Destroying the list reports its remaining items in order. The second item was never given
    // data, so it reports 0.
    EXPECT_EQ(deleted, (std::vector<ULONG_PTR>{7, 0}));
}

TEST_F(ListBox, DirListsFilesFoldersAndDrivesByAttribute) {
    std::string root = standin::HostPath("C:\\lbdir");
    std::filesystem::create_directories(root + "/sub");
    for (const char* f : {"a.txt", "b.txt", "c.dat", ".h.txt", "r.txt"})
        std::ofstream(root + "/" + f) << "x";
    ASSERT_TRUE(SetFileAttributesA("C:\\lbdir\\r.txt", FILE_ATTRIBUTE_READONLY));
    // Without DDL_EXCLUSIVE the attributes add to the ordinary files, so r.txt appears even in the
    // plain listing. With it only the named kinds are left. The file with a leading dot counts as
    // hidden and appears only under DDL_HIDDEN. Folders come in brackets and drives as [-c-], and
    // the last pattern matches no file, so that the drive stands alone.
    struct Case {
        UINT attrs;
        const char* spec;
        std::vector<std::string> items;
    } cases[] = {
        {DDL_READWRITE, "C:\\lbdir\\*.txt", {"a.txt", "b.txt", "r.txt"}},
        {DDL_HIDDEN, "C:\\lbdir\\*.txt", {".h.txt", "a.txt", "b.txt", "r.txt"}},
        {DDL_READONLY | DDL_EXCLUSIVE, "C:\\lbdir\\*.txt", {"r.txt"}},
        {DDL_DIRECTORY, "C:\\lbdir\\*.*", {"[..]", "[sub]", "a.txt", "b.txt", "c.dat", "r.txt"}},
        {DDL_DIRECTORY | DDL_EXCLUSIVE, "C:\\lbdir\\*.*", {"[..]", "[sub]"}},
        {DDL_EXCLUSIVE | DDL_DRIVES, "C:\\lbdir\\none*", {"[-c-]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        // Sorted, so the expected order does not depend on how the folder is enumerated.
        HWND lb = Make(LBS_SORT);
        LRESULT last = SendMessageA(lb, LB_DIR, c.attrs, reinterpret_cast<LPARAM>(c.spec));
        std::vector<std::string> got;
        for (int i = 0; i < SendMessageA(lb, LB_GETCOUNT, 0, 0); ++i)
            got.push_back(Text(lb, i));
        EXPECT_EQ(got, c.items);
        EXPECT_GE(last, 0);
        DestroyWindow(lb);
    }
    HWND lb = Make(0);
    // A folder that does not exist is answered with LB_ERR, not with an empty success.
    EXPECT_EQ(SendMessageA(lb, LB_DIR, 0, reinterpret_cast<LPARAM>("C:\\nowhere\\*.txt")), LB_ERR);
}

TEST_F(ListBox, ScrollBarFollowsTheTopIndexAndDisableNoScrollKeepsIt) {
    HWND lb = Make(WS_VSCROLL | LBS_NOTIFY, {10, 10, 160, 100});
    HWND keep = Make(WS_VSCROLL | LBS_DISABLENOSCROLL, {170, 10, 320, 100}, 51);
    Fill(lb, {"a", "b"});
    Fill(keep, {"a", "b"});
    // The list hides the bar by taking WS_VSCROLL out of its own style, so the style bit tells
    // whether the bar shows.
    EXPECT_FALSE(GetWindowLongA(lb, GWL_STYLE) & WS_VSCROLL) << "nothing to scroll, no bar";
    EXPECT_TRUE(GetWindowLongA(keep, GWL_STYLE) & WS_VSCROLL);
    for (int i = 0; i < 20; ++i)
        SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("more"));
    EXPECT_TRUE(GetWindowLongA(lb, GWL_STYLE) & WS_VSCROLL);
    SendMessageA(lb, WM_VSCROLL, SB_LINEDOWN, 0);
    SendMessageA(lb, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 2);
    EXPECT_EQ(GetScrollPos(lb, SB_VERT), 2);
    // The high word carries the thumb position, which is the new top index itself.
    SendMessageA(lb, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5), 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 5);
    // The arrow of the bar, clicked, scrolls a line.
    RECT wr;
    GetWindowRect(lb, &wr);
    // Four pixels in from the bottom right corner is the down arrow, as this list has no border.
    // The top index goes from 5 to 6.
    standin::Click(wr.right - 4, wr.bottom - 4);
    standin::PumpMessages();
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 6);
}

TEST_F(ListBox, TheScreenShowsTheSelectedItemHighlighted) {
    HWND lb = Make(WS_BORDER, {10, 10, 160, 100});
    Fill(lb, {"first", "second", "third"});
    SendMessageA(lb, LB_SETCURSEL, 1, 0);
    standin::PumpMessages();
    RECT r;
    SendMessageA(lb, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    HDC dc = GetDC(lb);
    // Near the right edge, beyond the end of the short text, so the pixel shows the row's
    // background.
    EXPECT_EQ(GetPixel(dc, r.right - 3, r.top + 1), GetSysColor(COLOR_HIGHLIGHT));
    // One row height further up is the same spot in the first item, which is not selected.
    EXPECT_EQ(GetPixel(dc, r.right - 3, r.top + 1 - (r.bottom - r.top)), GetSysColor(COLOR_WINDOW));
    // Some text pixel of the selected row is drawn in the highlight text colour.
    bool text = false;
    // Searches the left 40 pixels of the row, where the text starts, and stops at the first match.
    for (int x = r.left; x < r.left + 40 && !text; ++x)
        for (int y = r.top; y < r.bottom && !text; ++y)
            text = GetPixel(dc, x, y) == GetSysColor(COLOR_HIGHLIGHTTEXT);
    EXPECT_TRUE(text);
    ReleaseDC(lb, dc);
}

} // namespace
