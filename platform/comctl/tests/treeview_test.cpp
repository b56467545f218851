// Tree views: building the tree, walking it, expanding (with the notifications of a first
// expansion), selecting with a veto, state images and the hit test of their icon, item
// rectangles, keys, deleting and text callbacks.
#include "comctl_test.h"

#include <cstring>
#include <string>

namespace comctltest {
namespace {

// Builds a small tree in a real control and checks what it answers to messages, clicks and keys,
// and what it draws. Build must run first in each test: it makes the control, fills the four item
// handles and empties the record of notifications. The helpers wrap the tree view's messages, and
// expected notifications are read back through Codes from what the parent heard. A test that wants
// to refuse or answer a notification sets onNotify and resets it to null before going on. Input
// and painting take effect only when messages are pumped, so checks of them follow a pump.
class TreeView : public ComCtlTest {
  protected:
    HWND tree = nullptr;
    // Inserts an item and returns its handle, which is null if the control refuses. By default it
    // goes last among its siblings.
    HTREEITEM Add(HTREEITEM parent, const char* text, HTREEITEM after = TVI_LAST, LPARAM data = 0) {
        TVINSERTSTRUCTA ins{};
        ins.hParent = parent;
        ins.hInsertAfter = after;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM;
        // The structure also serves for reading text back, so its pointer is not const; an
        // insertion only reads from it.
        ins.item.pszText = const_cast<char*>(text);
        ins.item.lParam = data;
        return reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    }
    // Reads an item's text through TVM_GETITEMA. The buffer starts zeroed, so a failed call gives
    // an empty string. For an item with callback text, this is what makes the control ask the
    // parent.
    std::string Text(HTREEITEM item) {
        char buf[64] = {};
        TVITEMA it{};
        it.mask = TVIF_TEXT | TVIF_HANDLE;
        it.hItem = item;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
        return buf;
    }
    // The relation travels in wParam and the item in lParam. TVGN_ROOT and TVGN_CARET need no
    // starting item, so callers pass null for them.
    HTREEITEM Next(HTREEITEM item, UINT code) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    // Gives the label's rectangle when `text` is true, the whole row's otherwise.
    RECT Rect(HTREEITEM item, bool text) {
        RECT r{};
        // TVM_GETITEMRECT takes the item's handle in the first bytes of the rectangle it will
        // fill. An 8-byte handle covers left and top only, so after a failed call bottom is still
        // 0; that is the field to test.
        std::memcpy(&r, &item, sizeof item);
        SendMessageA(tree, TVM_GETITEMRECT, text, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // Fills a request for TVM_GETITEMA or TVM_SETITEMA. `stateMask` picks the state bits to be
    // read or changed; the others are left out.
    static TVITEMA Item(UINT mask, HTREEITEM h, UINT state = 0, UINT stateMask = 0) {
        TVITEMA it{};
        it.mask = mask;
        it.hItem = h;
        it.state = state;
        it.stateMask = stateMask;
        return it;
    }
    HTREEITEM a = nullptr, a1 = nullptr, a2 = nullptr, b = nullptr;
    // Makes alpha with the children one and two, followed by beta. Items are added out of order,
    // beta before alpha and two before one, so that TVI_FIRST has to put them right. alpha starts
    // collapsed.
    void Build(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT) {
        tree = Make(WC_TREEVIEWA, WS_BORDER | style, {10, 10, 260, 210}, 30);
        b = Add(TVI_ROOT, "beta");
        a = Add(TVI_ROOT, "alpha", TVI_FIRST);
        a2 = Add(a, "two");
        a1 = Add(a, "one", TVI_FIRST, 11);
        // Drops whatever was recorded while the tree was made, so a test sees only the messages it
        // causes.
        heard.clear();
    }
};

TEST_F(TreeView, InsertionOrderAndWalking) {
    Build();
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(Next(nullptr, TVGN_ROOT), a);
    EXPECT_EQ(Next(a, TVGN_NEXT), b);
    EXPECT_EQ(Next(b, TVGN_PREVIOUS), a);
    EXPECT_EQ(Next(a, TVGN_CHILD), a1);
    EXPECT_EQ(Next(TVI_ROOT, TVGN_CHILD), a) << "the roots are the children of TVI_ROOT";
    // A null item means the same as TVI_ROOT when asking for a child.
    EXPECT_EQ(Next(nullptr, TVGN_CHILD), a);
    EXPECT_EQ(Next(a1, TVGN_NEXT), a2);
    EXPECT_EQ(Next(a2, TVGN_PARENT), a);
    EXPECT_EQ(Next(a, TVGN_PARENT), nullptr);
    EXPECT_EQ(Next(a, TVGN_NEXTVISIBLE), b) << "the children of a collapsed item are not visible";
    // Sorted insertion puts "apple" between "alpha" and "beta".
    HTREEITEM sorted = Add(TVI_ROOT, "apple", TVI_SORT);
    EXPECT_EQ(Next(a, TVGN_NEXT), sorted);
    EXPECT_EQ(Text(a1), "one");
    TVITEMA it = Item(TVIF_PARAM | TVIF_HANDLE | TVIF_CHILDREN, a1);
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    EXPECT_EQ(it.lParam, 11);
    EXPECT_EQ(it.cChildren, 0);
    it = Item(TVIF_HANDLE | TVIF_CHILDREN, a);
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    // cChildren is a flag, not a count: alpha has two children and still reports 1.
    EXPECT_EQ(it.cChildren, 1);
}

// Expanding by message notifies only while TVIS_EXPANDEDONCE is unset. The collapse and the toggle
// that follow leave the record at two notifications, yet the toggle does open the item again.
TEST_F(TreeView, TheFirstExpansionByMessageNotifiesAndLaterOnesDoNot) {
    Build();
    EXPECT_FALSE(Rect(a1, false).bottom) << "no rectangle while hidden";
    EXPECT_TRUE(SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a)));
    EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}));
    EXPECT_EQ(Next(a, TVGN_NEXTVISIBLE), a1);
    SendMessageA(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(a));
    SendMessageA(tree, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(a));
    EXPECT_EQ(Codes(WM_NOTIFY).size(), 2u);
    TVITEMA it = Item(TVIF_STATE | TVIF_HANDLE, a, 0, TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    EXPECT_EQ(it.state, static_cast<UINT>(TVIS_EXPANDED | TVIS_EXPANDEDONCE));
    EXPECT_FALSE(SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(b)))
        << "nothing to open";
    // A click on the button expands and collapses, notifying each time; a refusal stops it.
    RECT r = Rect(a, true);
    // Returning 1 for TVN_ITEMEXPANDINGA refuses the change; the notification also covers
    // collapsing, which is what the click below attempts.
    onNotify = [](NMHDR* nm, LRESULT& result) {
        result = nm->code == TVN_ITEMEXPANDINGA;
        return nm->code == TVN_ITEMEXPANDINGA;
    };
    heard.clear();
    // The button lies left of the label. 19 / 2 is 9 in integers, so the point is 11 pixels left
    // of it, at the middle of the row; the hit test confirms the spot before the clicks use it.
    TVHITTESTINFO hit{{r.left - 19 / 2 - 2, (r.top + r.bottom) / 2}, 0, nullptr};
    SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(hit.flags, static_cast<UINT>(TVHT_ONITEMBUTTON));
    standin::ClickWindow(tree, hit.pt.x, hit.pt.y);
    standin::PumpMessages();
    EXPECT_EQ(Next(a, TVGN_NEXTVISIBLE), a1) << "refused";
    onNotify = nullptr;
    // Puts a second between the clicks on the test clock, so that the second one at the same point
    // is not taken for a double click.
    standin::AdvanceAndPump(1000);
    standin::ClickWindow(tree, hit.pt.x, hit.pt.y);
    standin::PumpMessages();
    EXPECT_EQ(Next(a, TVGN_NEXTVISIBLE), b);
}

TEST_F(TreeView, StateImagesLiveInBits12To15AndHaveTheirOwnHitZone) {
    Build(TVS_LINESATROOT);
    HIMAGELIST states = ImageList_Create(13, 13, ILC_COLOR24, 4, 4);
    HDC screen = GetDC(nullptr);
    // 52 by 13 pixels, so one ImageList_Add yields four images of 13 by 13.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 13 * 4, 13);
    ReleaseDC(nullptr, screen);
    ImageList_Add(states, bmp, nullptr);
    SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(states));
    TVITEMA set = Item(TVIF_STATE | TVIF_HANDLE, b, INDEXTOSTATEIMAGEMASK(2), TVIS_STATEIMAGEMASK);
    ASSERT_TRUE(SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set)));
    TVITEMA get = Item(TVIF_STATE | TVIF_HANDLE, b, 0, TVIS_STATEIMAGEMASK);
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get));
    // INDEXTOSTATEIMAGEMASK shifts the index left by 12: image 2 becomes 0x2000.
    EXPECT_EQ(get.state, 0x2000u);
    RECT label = Rect(b, true);
    // The points run across beta's row. The state image is 13 pixels wide and ends where the label
    // starts, so 6 pixels left of the label falls on it; x = 2 lies in the indent.
    struct Case {
        int x;
        UINT flags;
    } cases[] = {{label.left - 6, TVHT_ONITEMSTATEICON},
                 {label.left + 3, TVHT_ONITEMLABEL},
                 {label.right + 5, TVHT_ONITEMRIGHT},
                 {2, TVHT_ONITEMINDENT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        TVHITTESTINFO hit{{c.x, (label.top + label.bottom) / 2}, 0, nullptr};
        // The whole row belongs to beta, even right of its label; only the flags tell the zones
        // apart.
        EXPECT_EQ(SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)),
                  reinterpret_cast<LRESULT>(b));
        EXPECT_EQ(hit.flags, c.flags);
    }
    // Without a state image the label starts where the icon would.
    RECT other = Rect(a, true);
    EXPECT_EQ(other.left + 13, label.left);
    // Well below the two rows of the collapsed tree: no item comes back, only the flag.
    TVHITTESTINFO below{{5, 190}, 0, nullptr};
    EXPECT_EQ(SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&below)), 0);
    EXPECT_EQ(below.flags, static_cast<UINT>(TVHT_NOWHERE));
    // The tree lets go of the list before it is destroyed. ImageList_Add copied the bitmap, so
    // that one is still the test's to delete.
    SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_STATE, 0);
    ImageList_Destroy(states);
    DeleteObject(bmp);
}

// Selecting a hidden item opens its parent. The selection's two notifications come first, then the
// two of the expansion.
TEST_F(TreeView, SelectionNotifiesWithItsCauseAndCanBeRefused) {
    Build();
    EXPECT_TRUE(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a2)));
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a2);
    EXPECT_EQ(Next(a, TVGN_NEXTVISIBLE), a1) << "selecting shows the item";
    EXPECT_EQ(Codes(WM_NOTIFY),
              (std::vector<UINT>{TVN_SELCHANGINGA, TVN_SELCHANGEDA, TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}));
    std::vector<UINT> actions;
    // Notes the cause of each change and returns false, so the selection goes through and the
    // notification is still recorded.
    onNotify = [&](NMHDR* nm, LRESULT& result) {
        if (nm->code == TVN_SELCHANGINGA) actions.push_back(reinterpret_cast<NMTREEVIEWA*>(nm)->action);
        result = 0;
        return false;
    };
    SetFocus(tree);
    standin::PressKey(VK_UP);
    standin::PumpMessages();
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a1);
    // Read now because opening alpha has moved beta down; an earlier rectangle would miss it.
    RECT r = Rect(b, true);
    standin::ClickWindow(tree, r.left + 2, r.top + 2);
    standin::PumpMessages();
    EXPECT_EQ(Next(nullptr, TVGN_CARET), b);
    EXPECT_EQ(actions, (std::vector<UINT>{TVC_BYKEYBOARD, TVC_BYMOUSE}));
    onNotify = [](NMHDR* nm, LRESULT& result) {
        result = nm->code == TVN_SELCHANGINGA;
        return nm->code == TVN_SELCHANGINGA;
    };
    EXPECT_FALSE(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a)));
    EXPECT_EQ(Next(nullptr, TVGN_CARET), b);
    onNotify = nullptr;
    // Left on a child goes to its parent; left on an open parent closes it.
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a2));
    // The first press moves from two to alpha, the second collapses alpha, so beta is the next
    // visible item.
    standin::PressKey(VK_LEFT);
    standin::PressKey(VK_LEFT);
    standin::PumpMessages();
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    EXPECT_EQ(Next(a, TVGN_NEXTVISIBLE), b);
}

TEST_F(TreeView, DeletingNotifiesEveryItemAndTextCallbacksAskTheParent) {
    Build();
    TVINSERTSTRUCTA ins{};
    ins.hParent = b;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    // Instead of text the item carries a marker: the control sends TVN_GETDISPINFOA to the parent
    // whenever it needs the label.
    ins.item.pszText = LPSTR_TEXTCALLBACKA;
    HTREEITEM asked =
        reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    // Writes into the buffer the control supplies, with the copy limited to 16 characters
    // including the terminator.
    onNotify = [](NMHDR* nm, LRESULT&) {
        if (nm->code == TVN_GETDISPINFOA)
            lstrcpynA(reinterpret_cast<NMTVDISPINFOA*>(nm)->item.pszText, "given", 16);
        return false;
    };
    EXPECT_EQ(Text(asked), "given");
    onNotify = nullptr;
    heard.clear();
    SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a));
    // One for alpha and one for each of its two children. The codes are equal, so the order of the
    // items is not checked.
    EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{TVN_DELETEITEMA, TVN_DELETEITEMA, TVN_DELETEITEMA}));
    // beta and its callback child remain.
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 2);
    SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
    // beta went with the deletion of TVI_ROOT, so its old handle must be recognised as no longer
    // valid rather than used.
    EXPECT_FALSE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b))) << "a stale handle";
}

TEST_F(TreeView, TheScreenShowsTheSelectedLabelHighlighted) {
    Build();
    // The highlight colour is that of a focused tree, so the focus is set before painting.
    SetFocus(tree);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b));
    standin::PumpMessages();
    RECT r = Rect(b, true);
    HDC dc = GetDC(tree);
    // One point just inside the label's right edge and one just outside: the highlight must end
    // with the label.
    EXPECT_EQ(GetPixel(dc, r.right - 2, r.top + 1), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, r.right + 3, r.top + 1), GetSysColor(COLOR_WINDOW));
    ReleaseDC(tree, dc);
}

TEST_F(TreeView, LinesJoinSiblingsAndRunPastOpenChildren) {
    Build();
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a));
    standin::PumpMessages();
    int indent = static_cast<int>(SendMessageA(tree, TVM_GETINDENT, 0, 0));
    // The columns where the lines of the two levels run. With an indent of 19, the roots' column
    // is 19 - 9 - 1 = 9 and the children's is 28.
    int rootSlot = indent - indent / 2 - 1, childSlot = rootSlot + indent;
    HDC dc = GetDC(tree);
    // Dots in the column over the lower or upper part of a row, clear of an item's button.
    auto dots = [&](int x, HTREEITEM item, bool lower) {
        RECT r = Rect(item, false);
        int mid = (r.top + r.bottom) / 2, n = 0;
        // Leaves out the rows near the middle, where a button could be counted as dots. For a row
        // from 0 to 16, mid is 8: the lower part is 13 to 15 and the upper 0 to 2. The line is
        // dotted, so callers only ask for zero or more than zero.
        for (int y = lower ? mid + 5 : r.top; y < (lower ? r.bottom : mid - 5); ++y)
            n += GetPixel(dc, x, y) == GetSysColor(COLOR_3DSHADOW);
        return n;
    };
    EXPECT_EQ(dots(rootSlot, a, false), 0) << "nothing above the first root";
    EXPECT_GT(dots(rootSlot, a, true), 0) << "down from the first root to the next";
    EXPECT_GT(dots(rootSlot, a1, true), 0) << "the root line runs past the open children";
    EXPECT_GT(dots(childSlot, a1, true), 0) << "from one child to the next";
    EXPECT_GT(dots(childSlot, a2, false), 0);
    EXPECT_EQ(dots(childSlot, a2, true), 0) << "the last child ends its line";
    EXPECT_EQ(dots(rootSlot, b, true), 0) << "the last root ends the line";
    ReleaseDC(tree, dc);
}

} // namespace
} // namespace comctltest
