// The check list, check tree, grid picker and drop-down grid used from the keyboard alone, keys
// going through the host's dialog keys as in a dialog: Tab moves between them, arrows move
// inside them, Space checks and opens, Enter chooses, Escape closes.
#include "controls_test.h"
#include "grid_controls.h"

#include <algorithm>

namespace {

using namespace grid_controls;

class GridKeysTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_EQ(CommonLibInit(), 1);
        ASSERT_TRUE(c.Make());
        standin::PumpMessages();
    }
    void TearDown() override {
        c.Destroy();
        standin::PumpMessages();
        ControlsTest::TearDown();
    }
    // The program's loop: the windows' filters from the addressee up, the host's dialog keys,
    // then translation and dispatch.
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (PreTranslate(m) || IsDialogMessageA(c.host.m_hWnd, &m)) continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    static bool PreTranslate(MSG& m) {
        for (HWND h = m.hwnd; h; h = GetParent(h))
            if (CWnd* w = CWnd::FromHandlePermanent(h); w && w->PreTranslateMessage(&m)) return true;
        return false;
    }
    void Press(UINT vk) {
        standin::InjectKey(vk, true);
        standin::InjectKey(vk, false);
        Pump();
    }
    std::vector<WORD> Codes(UINT id) {
        std::vector<WORD> codes;
        for (auto [from, code] : c.host.commands)
            if (from == id) codes.push_back(code);
        c.host.commands.clear();
        return codes;
    }
    GridControls c;
};

TEST_F(GridKeysTest, EveryControlWorksWithoutAMouse) {
    c.list.SetFocus();
    const LRESULT caret = c.list.SendMessage(CLB_GETCARETINDEX);
    Press(VK_DOWN);
    Press(VK_DOWN);
    EXPECT_EQ(c.list.SendMessage(CLB_GETCARETINDEX), std::max<LRESULT>(caret, 0) + 2);

    Press(VK_TAB);
    ASSERT_EQ(GetFocus(), c.tree.m_hWnd);
    c.tree.SelectItem(c.treeItems[4]); // group 2, unchecked
    Press(VK_DOWN);                    // its first entry
    ASSERT_EQ(c.tree.GetSelectedItem(), c.treeItems[5]);
    c.host.commands.clear();
    Press(VK_SPACE);
    EXPECT_EQ(c.tree.GetCheckState(c.treeItems[5]), kCheckTreeChecked);
    EXPECT_EQ(c.tree.GetCheckState(c.treeItems[4]), kCheckTreeMixed);
    EXPECT_EQ(Codes(kTreeId), (std::vector<WORD>{1}));

    Press(VK_TAB);
    ASSERT_EQ(GetFocus(), c.picker.m_hWnd);
    Press(VK_RIGHT);
    Press(VK_RIGHT);
    Press(VK_DOWN);
    EXPECT_EQ(c.picker.Current(), 7);
    Press(VK_UP);
    Press(VK_LEFT);
    EXPECT_EQ(c.picker.Current(), 1);

    // The drop-down: Space opens, the arrows move, Enter chooses and the focus comes back.
    Press(VK_TAB);
    ASSERT_EQ(GetFocus(), c.drop.m_hWnd);
    Press(VK_SPACE);
    WMruDropDn* popup = WDropDnGrid::OpenPopupWindow();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetFocus(), popup->Grid()->m_hWnd);
    Press(VK_RIGHT);
    Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_EQ(WDropDnGrid::OpenPopupWindow(), nullptr);
    EXPECT_EQ(Codes(kDropId), (std::vector<WORD>{DGN_DROPDOWN, DGN_CHOOSE, DGN_CLOSEUP}));
    EXPECT_EQ(c.drop.ChosenValue(), 5);
    EXPECT_EQ(GetFocus(), c.drop.m_hWnd);

    // Alt+Down opens, Escape closes without a choice.
    standin::InjectKey(VK_MENU, true);
    Press(VK_DOWN);
    standin::InjectKey(VK_MENU, false);
    Pump();
    ASSERT_NE(WDropDnGrid::OpenPopupWindow(), nullptr);
    Press(VK_ESCAPE);
    EXPECT_EQ(WDropDnGrid::OpenPopupWindow(), nullptr);
    EXPECT_EQ(Codes(kDropId), (std::vector<WORD>{DGN_DROPDOWN, DGN_CLOSEUP}));
    EXPECT_EQ(GetFocus(), c.drop.m_hWnd);

    // Tab goes to the extra button and back; Space there presses it.
    Press(VK_SPACE);
    popup = WDropDnGrid::OpenPopupWindow();
    ASSERT_NE(popup, nullptr);
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), popup->Button());
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), popup->Grid()->m_hWnd);
    Press(VK_TAB);
    Press(VK_SPACE);
    EXPECT_EQ(WDropDnGrid::OpenPopupWindow(), nullptr);
    EXPECT_EQ(Codes(kDropId), (std::vector<WORD>{DGN_DROPDOWN, DGN_CLOSEUP, DGN_MORE}));
    EXPECT_EQ(c.drop.ChosenValue(), kDropMore);

    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), c.mru.m_hWnd);
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), c.list.m_hWnd) << "Tab comes round to the first control";
}

} // namespace
