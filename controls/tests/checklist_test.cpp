/*
 * Creates a check list as the child of a recording parent, drives it with messages, mouse input
 * and key presses, and compares the answers, the list's state and the notifications. The usual
 * path is Make, which sets the check columns and creates the window, then AddRows, which fills it
 * and empties the records. What the list reports reaches ListHost::WindowProc, which stores a copy
 * and answers through the notification structure, so a test steers the list by setting vetoCode
 * before it acts. Both notes and vetoCode carry over from step to step: clear the first before
 * counting notifications, and reset the second by hand to end a refusal.
 */
#include "checklist.h"
#include "controls_test.h"

#include "classlib/wnd.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kCheckListId = 77;
// Column ids, not positions. The tests use 99 as an id that no column has.
constexpr DWORD kColA = 1, kColRadio = 2, kColRight = 3;

// One notification, copied while it is being handled. The text is held as a string because the
// pointer in the structure need not outlive the message.
struct Seen {
    UINT code;
    int item;
    DWORD column;
    int value;
    int other;
    std::string text;
};

// A parent that records the list's notifications and answers them as a test tells it to.
class ListHost : public CWnd {
  public:
    std::vector<Seen> notes;
    std::vector<WORD> commands; // WM_COMMAND codes (LBN_..., IDCANCEL as 0xFFFF-less id)
    std::vector<WPARAM> commandIds;
    // Notification code to refuse; the tests put back 0 to allow everything again.
    UINT vetoCode = 0;
    HBITMAP bitmap = nullptr;

    // Leaves out the bitmap requests unless asked, because they come with drawing and not with the
    // action under test. Positions in the result therefore match those in notes only when no
    // bitmap request was recorded before them.
    std::vector<UINT> Codes(bool withBitmaps = false) const {
        std::vector<UINT> codes;
        for (const Seen& s : notes)
            if (withBitmaps || s.code != CLBN_GETCHECKBITMAP) codes.push_back(s.code);
        return codes;
    }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY) {
            auto* n = reinterpret_cast<CheckListNotify*>(lParam);
            if (n->hdr.idFrom == kCheckListId) {
                notes.push_back(
                    {n->hdr.code, n->item, n->column, n->value, n->otherItem, n->text ? n->text : ""});
                // The answer goes back in the structure, not in the return value. Without a veto,
                // allow keeps whatever the list put there.
                if (n->hdr.code == vetoCode) n->allow = 0;
                if (n->hdr.code == CLBN_GETCHECKBITMAP) n->bitmap = bitmap;
                return 0;
            }
        }
        // Commands are only recorded; they still go on to the base class below.
        if (message == WM_COMMAND) {
            commands.push_back(HIWORD(wParam));
            commandIds.push_back(LOWORD(wParam));
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CheckListTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_EQ(CommonLibInit(), 1);
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr));
    }
    void TearDown() override {
        // The child goes before its parent, since destroying the host window would take the list's
        // window with it.
        list.DestroyWindow();
        host.DestroyWindow();
        ControlsTest::TearDown();
    }
    // Left: an ordinary column of 20 and a radio column of 20; right: one column of 20.
    void Make(DWORD style, int width = 200, int height = 200) {
        // Without grid lines kColA covers x 0 to 19 and kColRadio 20 to 39, so the tests click at
        // 10, 30 and 60 for the first column, the radio column and the label.
        CheckListColumn left[2], right[1];
        left[0].id = kColA;
        left[0].width = 20;
        left[0].bitmapId = 0;
        left[1].id = kColRadio;
        left[1].width = 20;
        left[1].radio = 1;
        right[0].id = kColRight;
        right[0].width = 20;
        list.SetColumns(left, 2, right, 1);
        // Mid() computes with the same 20 pixels, so the two must change together.
        list.SetRowHeight(20);
        ASSERT_TRUE(list.Create(style, CRect(0, 0, width, height), &host, kCheckListId));
        host.notes.clear();
        host.commands.clear();
    }
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return list.SendMessage(msg, w, l); }
    // Packs the column id in the low word and the row in the high word, as CLB_SETCHECK,
    // CLB_TOGGLECHECK and CLB_ENABLECHECK take them. CLB_GETCHECK instead takes the column in
    // wParam and the row in lParam.
    static WPARAM Cell(DWORD col, int item) { return MAKEWPARAM(col, item); }
    // Each label string dies at the end of its pass, so the list must have its own copy of the
    // text when the message returns. The records are emptied afterwards, but commandIds is not.
    void AddRows(int n) {
        for (int i = 0; i < n; ++i) {
            std::string label = "Row " + std::to_string(i);
            Send(CLB_ADDITEM, 0, reinterpret_cast<LPARAM>(label.c_str()));
        }
        host.notes.clear();
        host.commands.clear();
    }
    // Row r's vertical middle in client coordinates.
    int Mid(int row) { return row * 20 + 10; }
    void Mouse(UINT msg, int x, int y, WPARAM keys = 0) { list.SendMessage(msg, keys, MAKELPARAM(x, y)); }
    // The release carries no MK_LBUTTON, because Windows reports the button as already up in that
    // message.
    void Click(int x, int y) {
        Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x, y);
    }
    ListHost host;
    WCheckListBox list;
};

TEST_F(CheckListTest, NewRowsTakeTheirChecksAndLabelsAreCutTo32Characters) {
    Make(0);
    AddRows(3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(Send(CLB_GETCHECK, kColA, r), 1);
        EXPECT_EQ(Send(CLB_GETCHECK, kColRight, r), 1);
        // New rows start checked in the ordinary columns, but in the radio column only the first
        // row does, which keeps the group at one checked row.
        EXPECT_EQ(Send(CLB_GETCHECK, kColRadio, r), r == 0 ? 1 : 0);
        EXPECT_EQ(Send(CLB_GETCHECKENABLED, kColA, r), 1);
        EXPECT_EQ(Send(CLB_GETEDITABLE, r), 1);
    }
    std::string forty(40, 'x');
    // Replaces five characters with five, so the text stays 40 long and is 8 over the limit.
    forty.replace(0, 5, "Label");
    int at = static_cast<int>(Send(CLB_INSERTITEM, 1, reinterpret_cast<LPARAM>(forty.c_str())));
    EXPECT_EQ(at, 1);
    char buffer[64] = {};
    // The returned length leaves out the terminator, so the buffer needs 33 bytes for a full
    // label.
    EXPECT_EQ(Send(CLB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer)), 32);
    EXPECT_EQ(std::string(buffer), forty.substr(0, 32));
    EXPECT_EQ(Send(CLB_GETTEXTLEN, 1), 32);
    EXPECT_EQ(Send(CLB_GETTEXTLEN, 9), -1);
    EXPECT_EQ(Send(CLB_GETCOUNT), 4);
    // The answer is the number of rows left: 4 less 1. A missing row gives -1 instead.
    EXPECT_EQ(Send(CLB_DELETEITEM, 1), 3);
    EXPECT_EQ(Send(CLB_DELETEITEM, 7), -1);
    // Missing rows and columns fail with the table's values.
    EXPECT_EQ(Send(CLB_GETCHECK, 99, 0), -1);
    EXPECT_EQ(Send(CLB_SETCHECK, Cell(kColA, 9), 0), -1);
    EXPECT_EQ(Send(CLB_TOGGLECHECK, Cell(99, 0)), -1);
    // This message reports an unknown column with 0, where the checks around it expect -1.
    EXPECT_EQ(Send(CLB_SETRADIOCOLUMN, 99), 0);
    EXPECT_EQ(Send(CLB_GETCOLUMNWIDTH, kColRadio), 20);
    EXPECT_EQ(Send(CLB_GETCOLUMNWIDTH, 99), -1);
    EXPECT_EQ(Send(WM_APP + 17), 0);
}

TEST_F(CheckListTest, RadioColumnsKeepOneCheckedRowAndDisabledCellsIgnoreTheUser) {
    Make(0);
    AddRows(3);
    // Checking row 2 must also clear row 0, which was checked when it was added.
    EXPECT_EQ(Send(CLB_SETCHECK, Cell(kColRadio, 2), 1), 1);
    EXPECT_EQ(Send(CLB_GETCHECK, kColRadio, 0), 0);
    EXPECT_EQ(Send(CLB_GETCHECK, kColRadio, 2), 1);
    Send(CLB_TOGGLECHECK, Cell(kColRadio, 2)); // the checked row stays checked
    EXPECT_EQ(Send(CLB_GETCHECK, kColRadio, 2), 1);
    Send(CLB_SETCHECK, Cell(kColRadio, 2), 0); // the group may be left empty
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(Send(CLB_GETCHECK, kColRadio, r), 0);
    // The state is stored as given, not reduced to 1, and the toggle below takes 7 to 0.
    EXPECT_EQ(Send(CLB_SETCHECK, Cell(kColA, 1), 7), 1);
    EXPECT_EQ(Send(CLB_GETCHECK, kColA, 1), 7);
    Send(CLB_TOGGLECHECK, Cell(kColA, 1)); // any nonzero state counts as checked
    EXPECT_EQ(Send(CLB_GETCHECK, kColA, 1), 0);
    // Changes made through messages are silent. This looks at notes itself, so even a bitmap
    // request would fail it.
    EXPECT_TRUE(host.notes.empty());

    // A click toggles and notifies; on a radio cell that is checked it still reports state 1.
    Send(CLB_SETCHECK, Cell(kColRadio, 0), 1);
    Click(30, Mid(0));
    ASSERT_EQ(host.Codes(), (std::vector<UINT>{CLBN_CHECKCHANGE, CLBN_CHECKSCHANGED}));
    EXPECT_EQ(host.notes[0].item, 0);
    EXPECT_EQ(host.notes[0].column, kColRadio);
    EXPECT_EQ(host.notes[0].value, 1);
    host.notes.clear();
    Click(30, Mid(1));
    EXPECT_EQ(Send(CLB_GETCHECK, kColRadio, 0), 0);
    EXPECT_EQ(Send(CLB_GETCHECK, kColRadio, 1), 1);

    // A disabled cell ignores clicks but changes through the messages.
    host.notes.clear();
    EXPECT_EQ(Send(CLB_ENABLECHECK, Cell(kColA, 2), 0), 1);
    EXPECT_EQ(Send(CLB_GETCHECKENABLED, kColA, 2), 0);
    Click(10, Mid(2));
    // Still 1, as it was when the row was added; the click neither changed it nor notified the
    // parent.
    EXPECT_EQ(Send(CLB_GETCHECK, kColA, 2), 1);
    EXPECT_TRUE(host.Codes().empty());
    Send(CLB_TOGGLECHECK, Cell(kColA, 2));
    EXPECT_EQ(Send(CLB_GETCHECK, kColA, 2), 0);
    Send(CLB_SETCHECK, Cell(kColA, 2), 1);
    EXPECT_EQ(Send(CLB_GETCHECK, kColA, 2), 1);
}

TEST_F(CheckListTest, ClicksOnCheckCellsNeverSelectAndRightCellsCountFromTheRightEdge) {
    Make(0);
    AddRows(3);
    // Row 0 is selected first so that a selection moved by the clicks on rows 1 and 2 would show.
    Send(CLB_SETCURSEL, 0);
    Click(10, Mid(2));
    EXPECT_EQ(Send(CLB_GETCURSEL), 0);
    EXPECT_EQ(Send(CLB_GETCHECK, kColA, 2), 0);
    RECT client{};
    list.GetClientRect(&client);
    // Five pixels inside the client's right edge lies within the 20 pixels of the right column,
    // whatever the client's width is.
    Click(client.right - 5, Mid(1));
    EXPECT_EQ(Send(CLB_GETCHECK, kColRight, 1), 0);
    EXPECT_EQ(Send(CLB_GETCURSEL), 0);
    Mouse(WM_LBUTTONDBLCLK, 10, Mid(1), MK_LBUTTON); // swallowed
    EXPECT_EQ(Send(CLB_GETCHECK, kColA, 1), 1);
    Click(60, Mid(1)); // the label selects
    EXPECT_EQ(Send(CLB_GETCURSEL), 1);
    // The results run 1, 2, 3 from left to right and reach 4 past the client's edge. They equal
    // the ids here only because the ids were numbered in the same order; no column has the id 4.
    EXPECT_EQ(list.ColumnAtPoint(5), 1);
    EXPECT_EQ(list.ColumnAtPoint(25), 2);
    EXPECT_EQ(list.ColumnAtPoint(client.right - 1), 3);
    EXPECT_EQ(list.ColumnAtPoint(client.right + 5), 4);
    EXPECT_EQ(Send(CLB_ITEMFROMPOINT, MAKEWPARAM(5, Mid(2))), 2);
    // At 20 pixels a row, y = 150 would be row 7, but the three rows end at 60.
    EXPECT_EQ(Send(CLB_ITEMFROMPOINT, MAKEWPARAM(5, 150)), -1);
}

TEST_F(CheckListTest, ColumnCommandsForAllRowsAndSelectedRowsHonourVetoes) {
    Make(kClbMultiSel);
    AddRows(4);
    // Row 3 is the control: the command for all rows must pass over its disabled cell.
    Send(CLB_ENABLECHECK, Cell(kColA, 3), 0);
    // The check-cell menu's commands act at the stored point: row 1, first column.
    host.vetoCode = CLBN_CHECKCHANGE;
    list.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd), -1); // keyboard: to the parent
    std::vector<UINT> greyed;
    // Stands in for the user's choice. It notes which commands are greyed when the menu is shown,
    // starting afresh for each menu, and then picks the command for all rows.
    standin::SetMenuResponder([&](const standin::TrackedMenu& m) -> UINT {
        greyed.clear();
        for (UINT id : {kClbCmdToggle, kClbCmdSetAll, kClbCmdSetSelected})
            if (GetMenuState(m.menu, id, MF_BYCOMMAND) & MF_GRAYED) greyed.push_back(id);
        return kClbCmdSetAll;
    });
    // WM_CONTEXTMENU carries screen coordinates, so the client point is converted first. Pumping
    // afterwards lets any queued message be handled before the test looks at the result.
    auto menuAt = [&](int x, int y) {
        POINT p{x, y};
        ::ClientToScreen(list.m_hWnd, &p);
        list.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd), MAKELPARAM(p.x, p.y));
        standin::PumpMessages();
    };
    menuAt(30, Mid(0)); // the checked radio cell: only its own row may be set, so all greyed
    EXPECT_EQ(greyed, (std::vector<UINT>{kClbCmdToggle, kClbCmdSetAll, kClbCmdSetSelected}));
    // The responder picked a command for the radio cell's menu too, so anything recorded for it is
    // dropped before the next menu.
    host.notes.clear();
    menuAt(10, Mid(1)); // an unselected ordinary cell: only the selected-rows command greyed
    EXPECT_EQ(greyed, (std::vector<UINT>{kClbCmdSetSelected}));
    ASSERT_EQ(host.Codes(), (std::vector<UINT>{CLBN_CHECKCHANGE}));
    // Item -1 stands for all rows, and value 0 is the state they are to get. They hold 1 now, and
    // the veto must leave them so.
    EXPECT_EQ(host.notes[0].item, -1);
    EXPECT_EQ(host.notes[0].value, 0);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(Send(CLB_GETCHECK, kColA, r), 1);

    host.vetoCode = 0;
    host.notes.clear();
    // Sent without a menu, the command still acts on the cell of the last one, row 1 in kColA.
    // This time it is allowed, so the second notification follows the change.
    list.SendMessage(WM_COMMAND, kClbCmdSetAll);
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{CLBN_CHECKCHANGE, CLBN_CHECKSCHANGED}));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(Send(CLB_GETCHECK, kColA, r), 0);
    EXPECT_EQ(Send(CLB_GETCHECK, kColA, 3), 1); // disabled

    // For the selected rows, with the clicked cell's value.
    host.notes.clear();
    Send(CLB_SETCHECK, Cell(kColA, 1), 1);
    // The row is in wParam and the flag in lParam, the reverse of LB_SETSEL.
    Send(CLB_SETSEL, 1, TRUE);
    Send(CLB_SETSEL, 2, TRUE);
    host.vetoCode = CLBN_SETSELECTEDCHECKS;
    list.SendMessage(WM_COMMAND, kClbCmdSetSelected);
    EXPECT_EQ(Send(CLB_GETCHECK, kColA, 2), 0);
    host.vetoCode = 0;
    list.SendMessage(WM_COMMAND, kClbCmdSetSelected);
    // The first request was refused and the second allowed; only the allowed one is followed by
    // the notification of the change.
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{CLBN_SETSELECTEDCHECKS, CLBN_SETSELECTEDCHECKS,
                                               CLBN_SELECTEDCHECKSCHANGED}));
    // Row 2 took the 1 of the clicked cell in row 1, while row 0 is not selected and keeps 0.
    EXPECT_EQ(Send(CLB_GETCHECK, kColA, 2), 1);
    EXPECT_EQ(Send(CLB_GETCHECK, kColA, 0), 0);
    EXPECT_EQ(Send(CLB_GETSELCOUNT), 2);
}

TEST_F(CheckListTest, TextCellsGrowIn33ByteStepsAndDefaultsFillNewRows) {
    int widths[2] = {30, 40};
    const char* defaults[2] = {"def", nullptr};
    // Set before Make creates the window. A null default leaves the new cell empty.
    list.SetTextColumns(2, widths, defaults);
    Make(0);
    AddRows(2);
    char buffer[128] = {};
    EXPECT_EQ(Send(CLB_GETCOLUMNTEXT, MAKEWPARAM(0, 0), reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_STREQ(buffer, "def");
    EXPECT_EQ(list.TextCapacity(0, 0), 33);
    EXPECT_EQ(Send(CLB_GETCOLUMNTEXTLEN, 0, 1), -1); // empty cell
    EXPECT_EQ(Send(CLB_GETCOLUMNTEXTLEN, 5, 0), -1); // missing row
    // The capacity is the length plus a terminator, rounded up to a multiple of 33. A length of 32
    // needs 33 bytes and fits one step; 33 needs 34 and takes 66; 65 needs exactly 66; 66 needs 67
    // and takes 99.
    struct Case {
        size_t length;
        int capacity;
    } cases[] = {{32, 33}, {33, 66}, {65, 66}, {66, 99}};
    for (const Case& c : cases) {
        std::string text(c.length, 'a');
        EXPECT_EQ(Send(CLB_SETCOLUMNTEXT, MAKEWPARAM(1, 1), reinterpret_cast<LPARAM>(text.c_str())), 1);
        EXPECT_EQ(list.TextCapacity(1, 1), c.capacity) << c.length;
        EXPECT_EQ(Send(CLB_GETCOLUMNTEXTLEN, 1, 1), static_cast<LRESULT>(c.length));
    }
    // There are two rows and two text columns, so the index 2 here and the index 9 below are both
    // out of range. Setting a cell fails with 0, not -1.
    EXPECT_EQ(Send(CLB_SETCOLUMNTEXT, MAKEWPARAM(1, 2), reinterpret_cast<LPARAM>("x")), 0);
    EXPECT_EQ(Send(CLB_SETCOLUMNTEXT, MAKEWPARAM(9, 0), reinterpret_cast<LPARAM>("x")), 0);
    // Resetting all leaves no columns behind.
    EXPECT_EQ(Send(CLB_RESETALL), 0);
    EXPECT_EQ(Send(CLB_GETCOUNT), 0);
    // The same answer as for an unknown id, so the check columns went along with the rows.
    EXPECT_EQ(Send(CLB_GETCOLUMNWIDTH, kColA), -1);
}

TEST_F(CheckListTest, BlobsDataStyleAndPreviewLimits) {
    Make(kClbExtendedSel | kClbKeepScrollBar | kClbPreview);
    EXPECT_EQ(Send(CLB_GETSTYLE), static_cast<LRESULT>(kClbExtendedSel | kClbKeepScrollBar | kClbPreview));
    // The list's own style bits are turned into list box styles, and owner drawing is on although
    // nobody asked for it.
    EXPECT_EQ(list.GetStyle() & (LBS_EXTENDEDSEL | LBS_DISABLENOSCROLL | LBS_OWNERDRAWFIXED),
              static_cast<DWORD>(LBS_EXTENDEDSEL | LBS_DISABLENOSCROLL | LBS_OWNERDRAWFIXED));
    // Only the preview bit can be cleared here; the selection mode and the scroll bar setting stay
    // as they were created.
    EXPECT_EQ(Send(CLB_SETSTYLE, 0), 0);
    EXPECT_EQ(Send(CLB_GETSTYLE), static_cast<LRESULT>(kClbExtendedSel | kClbKeepScrollBar));
    AddRows(2);
    const BYTE bytes[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(Send(CLB_SETITEMBLOB, MAKEWPARAM(1, 5), reinterpret_cast<LPARAM>(bytes)), 1);
    EXPECT_EQ(Send(CLB_GETITEMBLOBSIZE, 1), 5);
    EXPECT_EQ(Send(CLB_GETITEMBLOBSIZE, 0), 0);
    BYTE back[5] = {};
    // The message has no room for a buffer size, so the caller must provide as many bytes as
    // CLB_GETITEMBLOBSIZE reports.
    EXPECT_EQ(Send(CLB_GETITEMBLOB, 1, reinterpret_cast<LPARAM>(back)), 1);
    EXPECT_EQ(back[4], 5);
    EXPECT_EQ(Send(CLB_SETITEMBLOB, MAKEWPARAM(9, 5), reinterpret_cast<LPARAM>(bytes)), 0);
    EXPECT_EQ(Send(CLB_SETITEMDATA, 1, 0x1234), 1);
    EXPECT_EQ(Send(CLB_GETITEMDATA, 1), 0x1234);
    EXPECT_EQ(Send(CLB_GETITEMDATA, 4), -1);
    list.SetPreviewLimit(16);
    // The limit itself is allowed: 17 is refused and 16 is taken.
    EXPECT_EQ(Send(CLB_SETPREVIEWHEIGHT, 17), 0);
    EXPECT_EQ(Send(CLB_SETPREVIEWHEIGHT, 16), 1);
    EXPECT_EQ(Send(CLB_GETPREVIEWHEIGHT), 16);
}

TEST_F(CheckListTest, PreviewWidthGivesWayToTheRoomLeft) {
    // A 100-pixel client with L = 20, T = 30 and R = 20: the room left is 26.
    CheckListColumn left, right;
    left.id = 1;
    left.width = 20;
    right.id = 2;
    right.width = 20;
    list.SetColumns(&left, 1, &right, 1);
    int widths[1] = {30};
    list.SetTextColumns(1, widths, nullptr);
    // Created directly, because Make would replace these columns with its own.
    ASSERT_TRUE(list.Create(kClbPreview, CRect(0, 0, 100, 100), &host, kCheckListId));
    RECT client{};
    // The borders take 100 less this width, so a window 200 less this width has a 100-pixel
    // client. If 96 were read, the window would become 104 wide.
    list.GetClientRect(&client);
    // Sized so the client is exactly 100 pixels wide.
    list.SetWindowPos(nullptr, 0, 0, 200 - client.right, 100, SWP_NOMOVE | SWP_NOZORDER);
    list.GetClientRect(&client);
    ASSERT_EQ(client.right, 100);
    struct Case {
        int width, inUse;
    } cases[] = {{40, 26}, {20, 20}, {26, 26}, {0, 0}};
    // The width in use is the smaller of the wish and the room: 40 is cut to 26, while 20 and 0
    // stay.
    for (const Case& c : cases) {
        Send(CLB_SETPREVIEWWIDTH, static_cast<WPARAM>(c.width));
        EXPECT_EQ(Send(CLB_GETPREVIEWWIDTH), c.inUse) << c.width;
    }
    Send(CLB_SETPREVIEWWIDTH, 40);
    // The right column starts at 80. The text column takes 30, and the preview takes its 26 plus 4
    // more, which leaves 20. That is where the left column ends, so the label has no width.
    EXPECT_EQ(list.LabelRight(), 80 - 30 - 30);
}

TEST_F(CheckListTest, GridLinesWidenEveryColumnByOnePixel) {
    Make(kClbGridLines);
    RECT client{};
    list.GetClientRect(&client);
    // Two left columns of 20 + 1 make 42, and one right column makes 21.
    EXPECT_EQ(list.LeftWidth(), 42);
    EXPECT_EQ(list.RightWidth(), 21);
    // The right column starts 21 pixels from the edge and ends exactly at it.
    EXPECT_EQ(list.ColumnAtPoint(client.right - 21), 3);
    EXPECT_EQ(list.ColumnAtPoint(client.right - 1), 3);
    EXPECT_EQ(list.ColumnAtPoint(client.right), 4);
    EXPECT_EQ(list.ColumnAtPoint(41), 2);
    EXPECT_EQ(list.ColumnAtPoint(42), 3); // past the left columns: counted from the right
}

TEST_F(CheckListTest, AddingManySelectsTheFirstRowAndTellsTheParent) {
    Make(0);
    const char* labels[3] = {"one", "two", "three"};
    EXPECT_EQ(Send(CLB_ADDITEMS, reinterpret_cast<WPARAM>(labels), 3), 1);
    EXPECT_EQ(Send(CLB_GETCURSEL), 0);
    // A plain list box sends no LBN_SELCHANGE when a program sets the selection, so this one comes
    // from the adding itself.
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], LBN_SELCHANGE);
}

TEST_F(CheckListTest, DraggedRowsMoveWhenTheParentAllows) {
    Make(kClbDragRows);
    AddRows(4);
    // The value travels with the row and so shows where it went.
    Send(CLB_SETITEMDATA, 0, 100);
    // Row 0 dragged to row 2.
    Mouse(WM_LBUTTONDOWN, 60, Mid(0), MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 60, Mid(1), MK_LBUTTON);
    EXPECT_EQ(GetCapture(), list.m_hWnd);
    Mouse(WM_MOUSEMOVE, 60, Mid(2), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 60, Mid(2));
    ASSERT_EQ(host.Codes(), (std::vector<UINT>{CLBN_MOVEITEM}));
    EXPECT_EQ(host.notes[0].item, 0);
    // The target is the row's index after the move. Row 1 has slid up to 0, and the moved row is
    // selected at 2.
    EXPECT_EQ(host.notes[0].other, 2);
    EXPECT_EQ(Send(CLB_GETITEMDATA, 2), 100);
    char buffer[40] = {};
    Send(CLB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer));
    EXPECT_STREQ(buffer, "Row 1");
    EXPECT_EQ(Send(CLB_GETCURSEL), 2);
    EXPECT_EQ(GetCapture(), nullptr);

    // Vetoed: nothing moves and the source row is selected again.
    host.notes.clear();
    host.vetoCode = CLBN_MOVEITEM;
    Mouse(WM_LBUTTONDOWN, 60, Mid(3), MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 60, Mid(1), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 60, Mid(1));
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{CLBN_MOVEITEM}));
    EXPECT_EQ(Send(CLB_GETITEMDATA, 2), 100);
    EXPECT_EQ(Send(CLB_GETCURSEL), 3);

    // Back onto itself above its middle: moved before itself, no visible change.
    host.vetoCode = 0;
    host.notes.clear();
    // The pointer leaves for row 3 and returns to y = 45, in the upper half of row 2, which covers
    // 40 to 59.
    Mouse(WM_LBUTTONDOWN, 60, Mid(2), MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 60, Mid(3), MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 60, Mid(2) - 5, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 60, Mid(2) - 5);
    ASSERT_EQ(host.Codes(), (std::vector<UINT>{CLBN_MOVEITEM}));
    EXPECT_EQ(host.notes[0].other, 2);
    EXPECT_EQ(Send(CLB_GETITEMDATA, 2), 100);
}

TEST_F(CheckListTest, InPlaceEditEndsWithTheParentsConsent) {
    Make(kClbEditLabels);
    AddRows(3);
    EXPECT_EQ(Send(CLB_EDITITEM, 9), 0);
    // A second click on the caret row edits its label.
    Click(60, Mid(1));
    // The first click only selects the row; it takes the next one, on the row that is already
    // current, to open the edit.
    EXPECT_EQ(list.EditedItem(), -1);
    Click(60, Mid(1));
    ASSERT_EQ(list.EditedItem(), 1);
    HWND edit = list.EditWindow();
    EXPECT_EQ(GetDlgCtrlID(edit), static_cast<int>(kClbEditId));
    EXPECT_EQ(GetFocus(), edit);
    char text[40] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "Row 1");

    // Unmodified: ends without asking.
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(list.EditedItem(), -1);
    EXPECT_TRUE(host.Codes().empty());

    // Rejected: the edit stays with its text selected; accepted: the label changes.
    ASSERT_EQ(Send(CLB_EDITITEM, 2), 1);
    edit = list.EditWindow();
    SetWindowTextA(edit, "Renamed");
    // Text set by a program does not count as typed. Without the flag, Return would end the edit
    // without asking, as it did above.
    SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    host.vetoCode = CLBN_ENDEDIT;
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(host.Codes(), (std::vector<UINT>{CLBN_ENDEDIT}));
    EXPECT_EQ(host.notes[0].text, "Renamed");
    EXPECT_EQ(host.notes[0].item, 2);
    EXPECT_EQ(list.EditedItem(), 2);
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    // All 7 characters of "Renamed" are selected, ready to be typed over.
    EXPECT_EQ(end, 7u);
    // A press in the list is swallowed while the edit refuses to end.
    Mouse(WM_LBUTTONDOWN, 60, Mid(0), MK_LBUTTON);
    EXPECT_EQ(list.EditedItem(), 2);
    host.vetoCode = 0;
    // The same press as before, but now the parent agrees, so the edit ends and the label is
    // stored.
    Mouse(WM_LBUTTONDOWN, 60, Mid(0), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 60, Mid(0));
    EXPECT_EQ(list.EditedItem(), -1);
    char label[40] = {};
    Send(CLB_GETTEXT, 2, reinterpret_cast<LPARAM>(label));
    EXPECT_STREQ(label, "Renamed");

    // Escape is the dialog's Cancel; a row that is not editable is not edited by clicks.
    ASSERT_EQ(Send(CLB_EDITITEM, 0), 1);
    // Neither Make nor AddRows empties this record, so it may hold ids from earlier steps.
    host.commandIds.clear();
    SendMessageA(list.EditWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_EQ(host.commandIds.size(), 1u);
    EXPECT_EQ(host.commandIds[0], static_cast<WPARAM>(IDCANCEL));
    // Ends an edit that is still open, so that the last check depends on the clicks alone.
    SendMessageA(list.EditWindow(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(Send(CLB_SETEDITABLE, 1, 0), 1);
    Click(60, Mid(1));
    Click(60, Mid(1));
    EXPECT_EQ(list.EditedItem(), -1);
}

TEST_F(CheckListTest, ParentBitmapsAreAskedForAtEveryDrawing) {
    Make(0);
    AddRows(1);
    // Invalidating everything and updating at once forces one full drawing before the records are
    // read; one row with three check columns gives three requests.
    list.Invalidate();
    list.UpdateWindow();
    auto codes = host.Codes(true);
    // No column has a bitmap id: one request per cell.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CLBN_GETCHECKBITMAP), 3);
}

// The keys go to the list as plain messages, so this shows that its own handling leaves the
// standard movement intact.
TEST_F(CheckListTest, ArrowKeysMoveTheSelectionAsInAnyList) {
    Make(0);
    AddRows(3);
    Send(CLB_SETCURSEL, 0);
    Send(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(Send(CLB_GETCURSEL), 1);
    Send(WM_KEYDOWN, VK_END);
    EXPECT_EQ(Send(CLB_GETCURSEL), 2);
    Send(WM_KEYDOWN, VK_HOME);
    EXPECT_EQ(Send(CLB_GETCURSEL), 0);
}

} // namespace
