/*
 * Checks how a tree with three-state check boxes spreads a change through its items, and how the
 * mouse and the space bar toggle them. SetUp builds the same five unchecked items for each test,
 * and the helpers read their states, read the raw state images or find a box to press. The tree
 * reports a user's toggle to its parent with WM_COMMAND, which TreeHost counts, so a test can tell
 * a finished toggle from a press that was given up.
 */
#include "checktree.h"
#include "controls_test.h"

#include <vector>

namespace {

constexpr int kCheckTreeId = 88;

class TreeHost : public CWnd {
  public:
    int toggles = 0;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The low word is the control's id and the high word the notification code; only code 1
        // counts as a toggle.
        if (message == WM_COMMAND && LOWORD(wParam) == kCheckTreeId && HIWORD(wParam) == 1) ++toggles;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CheckTreeTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr));
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, CRect(0, 0, 300, 250),
                                &host, kCheckTreeId));
        images = ImageList_Create(16, 16, ILC_COLOR24, 7, 0);
        HDC screen = GetDC(nullptr);
        // The bitmap's content does not matter, only that it is wide enough for seven images, 0 to
        // 6. ImageList_Add copies it, so it can be deleted right away.
        HBITMAP strip = CreateCompatibleBitmap(screen, 16 * 7, 16);
        ReleaseDC(nullptr, screen);
        ImageList_Add(images, strip, nullptr);
        DeleteObject(strip);
        tree.SendMessage(TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(images));
        // root { a { a1, a2 }, b }
        root = Add("root", TVI_ROOT);
        a = Add("a", root);
        a1 = Add("a1", a);
        a2 = Add("a2", a);
        b = Add("b", root);
        // Both parents must be open, because Box can only find items that are shown.
        tree.Expand(root, TVE_EXPAND);
        tree.Expand(a, TVE_EXPAND);
        tree.UpdateWindow();
    }
    void TearDown() override {
        tree.DestroyWindow();
        host.DestroyWindow();
        // A tree view does not destroy its state image list, so the test does, once the window is
        // gone.
        ImageList_Destroy(images);
        ControlsTest::TearDown();
    }
    HTREEITEM Add(const char* text, HTREEITEM parent) {
        HTREEITEM item = tree.InsertItem(text, parent);
        // Image 1 is the unchecked box. Without it a new item would have no image and would read
        // as mixed.
        tree.SetItemState(item, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
        return item;
    }
    // The image index sits in bits 12 to 15 of the item state.
    UINT Image(HTREEITEM item) { return tree.GetItemState(item, TVIS_STATEIMAGEMASK) >> 12; }
    // The order is root, a, a1, a2, b, which is how to read the five-letter lists in the tests.
    std::vector<int> States() {
        return {tree.GetCheckState(root), tree.GetCheckState(a), tree.GetCheckState(a1),
                tree.GetCheckState(a2), tree.GetCheckState(b)};
    }
    // A point on the item's check box, found by hit testing along the row.
    POINT Box(HTREEITEM item) {
        RECT rc{};
        tree.GetItemRect(item, &rc, FALSE);
        int y = (rc.top + rc.bottom) / 2;
        // Walks right along the middle of the row to the first pixel of the box, then goes two
        // pixels further to be inside it.
        for (int x = rc.left; x < rc.right; ++x) {
            UINT flags = 0;
            if (tree.HitTest(CPoint(x, y), &flags) == item && (flags & TVHT_ONITEMSTATEICON))
                return {x + 2, y};
        }
        ADD_FAILURE() << "no check box";
        return {0, 0};
    }
    void Mouse(UINT msg, POINT p) {
        tree.SendMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(p.x, p.y));
    }
    TreeHost host;
    WCheckTree tree;
    HIMAGELIST images = nullptr;
    HTREEITEM root = nullptr, a = nullptr, a1 = nullptr, a2 = nullptr, b = nullptr;
};

enum { U = kCheckTreeUnchecked, C = kCheckTreeChecked, M = kCheckTreeMixed };

TEST_F(CheckTreeTest, ChecksSpreadDownAndAncestorsFollowTheirChildren) {
    tree.SetCheckState(a1, C);
    EXPECT_EQ(States(), (std::vector<int>{M, M, C, U, U}));
    tree.SetCheckState(a2, C);
    EXPECT_EQ(States(), (std::vector<int>{M, C, C, C, U}));
    tree.SetCheckState(a1, U); // one of two checked children unchecked: mixed
    EXPECT_EQ(States(), (std::vector<int>{M, M, U, C, U}));
    tree.SetCheckState(a2, U); // the only checked child unchecked: unchecked
    EXPECT_EQ(States(), (std::vector<int>{U, U, U, U, U}));
    tree.SetCheckState(a1, C);
    tree.Toggle(root); // a mixed parent checked: the whole subtree checked
    EXPECT_EQ(States(), (std::vector<int>{C, C, C, C, C}));
    // Unchecking a takes a1 and a2 with it, and root turns mixed because b is still checked.
    tree.Toggle(a);
    EXPECT_EQ(States(), (std::vector<int>{M, U, U, U, C}));
    EXPECT_EQ(Image(root), 3u);
    EXPECT_EQ(Image(a), 1u);
    EXPECT_EQ(Image(b), 2u);
}

// Images 4 to 6 repeat the states of 1 to 3 for the pressed look. Index 0, no image, and 7, past
// the strip, both read as mixed.
TEST_F(CheckTreeTest, StateImagesReadAsTheirStatesAndNoImageIsMixed) {
    struct Case {
        UINT index;
        int state;
    } cases[] = {{0, M}, {1, U}, {2, C}, {3, M}, {4, U}, {5, C}, {6, M}, {7, M}};
    for (const Case& c : cases) {
        tree.SetItemState(b, INDEXTOSTATEIMAGEMASK(c.index), TVIS_STATEIMAGEMASK);
        EXPECT_EQ(tree.GetCheckState(b), c.state) << c.index;
    }
    tree.SetItemState(b, 0, TVIS_STATEIMAGEMASK);
    tree.SelectItem(b);
    tree.SendMessage(WM_KEYDOWN, VK_SPACE);
    tree.SendMessage(WM_KEYUP, VK_SPACE);
    // An item without an image counts as mixed, and toggling a mixed item checks it.
    EXPECT_EQ(tree.GetCheckState(b), C);
    EXPECT_EQ(host.toggles, 1);
}

TEST_F(CheckTreeTest, APressTogglesOnlyWhenReleasedOnItsBox) {
    POINT box = Box(a2);
    // Still in the same row, but 150 pixels right of the box.
    POINT off{box.x + 150, box.y};
    Mouse(WM_LBUTTONDOWN, box);
    EXPECT_EQ(GetCapture(), tree.m_hWnd);
    EXPECT_EQ(Image(a2), 4u); // pressed look
    Mouse(WM_MOUSEMOVE, off);
    // Off the box the normal image returns while the press goes on, and coming back shows the
    // pressed one again.
    EXPECT_EQ(Image(a2), 1u);
    Mouse(WM_MOUSEMOVE, box);
    EXPECT_EQ(Image(a2), 4u);
    Mouse(WM_LBUTTONUP, box);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(States(), (std::vector<int>{M, M, U, C, U}));
    EXPECT_EQ(host.toggles, 1);

    Mouse(WM_LBUTTONDOWN, box);
    Mouse(WM_MOUSEMOVE, off);
    Mouse(WM_LBUTTONUP, off);
    // Released off the box, the second press changes nothing and sends no command.
    EXPECT_EQ(tree.GetCheckState(a2), C);
    EXPECT_EQ(Image(a2), 2u);
    EXPECT_EQ(host.toggles, 1);
}

TEST_F(CheckTreeTest, TheSpaceBarPressesTheCaretItem) {
    tree.SelectItem(a);
    tree.SendMessage(WM_KEYDOWN, VK_SPACE);
    EXPECT_EQ(Image(a), 4u);
    // No mouse press starts during a key press.
    POINT other = Box(b);
    Mouse(WM_LBUTTONDOWN, other);
    Mouse(WM_LBUTTONUP, other);
    EXPECT_EQ(tree.GetCheckState(b), U);
    tree.SendMessage(WM_KEYUP, VK_SPACE);
    // The toggle comes with the key's release and spreads to a1 and a2; b kept its state, so root
    // is mixed.
    EXPECT_EQ(States(), (std::vector<int>{M, C, C, C, U}));
    EXPECT_EQ(host.toggles, 1);
}

TEST_F(CheckTreeTest, TheSpaceBarWithoutACaretItemDoesNothing) {
    // With no items left there can be no caret item for the key to press.
    tree.DeleteAllItems();
    tree.SendMessage(WM_KEYDOWN, VK_SPACE);
    tree.SendMessage(WM_KEYUP, VK_SPACE);
    EXPECT_EQ(host.toggles, 0);
}

} // namespace
