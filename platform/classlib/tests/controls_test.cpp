// The control wrappers over real controls: what goes in through a member comes back out.
#include "classlib/controls.h"

#include <gtest/gtest.h>

namespace {

// Creates real child controls in a popup parent and checks that values set through a wrapper
// member are read back by its counterpart. SetUp makes a fresh parent for each test, and every
// control is created on it with its own id before use. The controls are locals of the test, so
// they are destroyed before the parent, which belongs to the fixture.
class ClasslibControls : public ::testing::Test {
  protected:
    void SetUp() override {
        // Registers the window classes of the common controls, without which the tree, spin and
        // tab controls could not be created.
        InitCommonControls();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    }
    CWnd parent;
};

TEST_F(ClasslibControls, ListsAndCombos) {
    CListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_SORT | LBS_NOTIFY, CRect(0, 0, 100, 100), &parent, 10));
    // The permanent map must give back this very object, not a temporary wrapper for the same
    // handle.
    EXPECT_EQ(CWnd::FromHandlePermanent(list.m_hWnd), &list);
    EXPECT_EQ(list.AddString("pear"), 0);
    EXPECT_EQ(list.AddString("apple"), 0) << "a sorted list returns where the item went";
    // "apple" sorted in at 0 and pushed "pear" to 1, so index 1 is "pear" from here on.
    list.SetItemData(1, 77);
    CString text;
    list.GetText(1, text);
    EXPECT_STREQ(text, "pear");
    EXPECT_EQ(list.GetItemData(1), 77u);
    // A start of -1 searches from the top, and a prefix is enough to match.
    EXPECT_EQ(list.FindString(-1, "pe"), 1);
    list.SetCurSel(1);
    EXPECT_EQ(list.GetCurSel(), 1);
    // Starts as TRUE so that the check below proves the call wrote it.
    BOOL outside = TRUE;
    EXPECT_EQ(list.ItemFromPoint(CPoint(5, 2), outside), 0u);
    EXPECT_FALSE(outside);

    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(110, 0, 200, 100), &parent, 11));
    combo.AddString("one");
    combo.AddString("two");
    EXPECT_EQ(combo.SelectString(-1, "tw"), 1);
    combo.GetLBText(combo.GetCurSel(), text);
    EXPECT_STREQ(text, "two");
    // Exact means the whole text must match; case is still ignored.
    EXPECT_EQ(combo.FindStringExact(-1, "ONE"), 0);
}

TEST_F(ClasslibControls, EditsTreesSpinsAndTabs) {
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 100, 50), &parent, 20));
    edit.SetWindowText("first\r\nsecond");
    edit.SetSel(0, 5);
    edit.ReplaceSel("1st");
    char line[32] = {};
    int n = edit.GetLine(0, line, sizeof line);
    // The returned count bounds the text, because the control does not terminate the line it
    // copies.
    EXPECT_EQ(std::string(line, static_cast<size_t>(n)), "1st");
    EXPECT_EQ(edit.GetLineCount(), 2);
    int start = 0, end = 0;
    edit.GetSel(start, end);
    // Replacing the five selected characters with three leaves the caret behind the new text, at
    // 3.
    EXPECT_EQ(start, 3);

    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE, CRect(0, 60, 150, 190), &parent, 21));
    HTREEITEM root = tree.InsertItem("root");
    HTREEITEM child = tree.InsertItem("child", root);
    EXPECT_EQ(tree.GetChildItem(root), child);
    EXPECT_EQ(tree.GetParentItem(child), root);
    EXPECT_STREQ(tree.GetItemText(child), "child");
    // The state image index is kept in its own bits of the item state; the mask confines both the
    // change and the later read to them.
    tree.SetItemState(child, INDEXTOSTATEIMAGEMASK(2), TVIS_STATEIMAGEMASK);
    EXPECT_EQ(tree.GetItemState(child, TVIS_STATEIMAGEMASK), static_cast<UINT>(INDEXTOSTATEIMAGEMASK(2)));
    tree.SetItemData(root, 5);
    EXPECT_EQ(tree.GetItemData(root), 5u);
    EXPECT_EQ(tree.GetCount(), 2u);

    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_VISIBLE, CRect(160, 60, 180, 80), &parent, 22));
    // The negative lower limit shows that the sign survives the round trip.
    spin.SetRange(-5, 50);
    int low = 0, high = 0;
    spin.GetRange(low, high);
    EXPECT_EQ(low, -5);
    EXPECT_EQ(high, 50);
    spin.SetPos(12);
    // The low word carries the position; the high word may carry an error flag.
    EXPECT_EQ(LOWORD(spin.GetPos()), 12);

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(160, 90, 290, 190), &parent, 23));
    EXPECT_EQ(tabs.InsertItem(0, "A"), 0);
    EXPECT_EQ(tabs.InsertItem(1, "B"), 1);
    EXPECT_EQ(tabs.GetItemCount(), 2);
    tabs.SetCurSel(1);
    EXPECT_EQ(tabs.GetCurSel(), 1);
}

} // namespace
