/*
 * Checks that a dialog's limited values and the controls bound to them follow each other, and that
 * the dialog validates on OK, tracks its position and offers help. Values register with the dialog
 * and bindings attach a control to a value, so a change on either side reaches the other through
 * the value. Modal tests go through a responder that plays the user while DoModal runs, and then
 * look at the recorded beeps, menus and help requests. The last test moves text between XStrings
 * and real windows.
 */
#include "text/kitdlg.h"

#include "fixture.h"

#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

class RefusingBinding : public ControlBinding {
  public:
    using ControlBinding::ControlBinding;
    // The answer is settable, so one binding can first refuse and later let the dialog close.
    int Validate() override { return accept; }
    int accept = 0;
};

// The test dialog: its values and bindings are made when its window is there.
class TestKit : public KitDialog {
  public:
    explicit TestKit(int32_t* position) : KitDialog(800, nullptr, position) {}
    BOOL OnInitDialog() override {
        // The base class comes first, and the bindings after it, because they work on controls
        // that exist once the dialog window does.
        BOOL r = KitDialog::OnInitDialog();
        // The arguments after the dialog are minimum, maximum and start value, so "Two" with value
        // 1 starts out checked.
        choice.emplace(this, 0, 1, 1);
        one.emplace(&*choice, 201, 0);
        two.emplace(&*choice, 202, 1);
        amount.emplace(this, 0, 99, 0);
        scroll.emplace(&*amount, 301, 10);
        item.emplace(this, 0, 5, 2);
        list.emplace(&*item, 401);
        for (const char* t : {"a", "b", "c"})
            list->InsertItemText(t, 0x8000);
        // The list was still empty when its binding was made, so item 2 could not be selected
        // then. Notifying again selects it now that the texts are there.
        item->NotifyBindings();
        refusing.emplace(&*item, 401);
        // The setting is copied once, when the dialog opens. A test that changes its mind later
        // must set refusing->accept.
        refusing->accept = accept;
        return r;
    }
    int accept = 1;
    // Declared before the bindings that are given their addresses, so that destruction, which runs
    // in reverse order, ends the bindings first.
    std::optional<BoundValue> choice, amount, item;
    std::optional<RadioBinding> one, two;
    std::optional<ScrollBinding> scroll;
    std::optional<ListBinding> list;
    std::optional<RefusingBinding> refusing;
};

class KitDialogTest : public ::testing::Test {
  protected:
    // Beeps and help requests are recorded globally, so they are cleared before each test, and MFC
    // is told where to find the dialog template.
    void SetUp() override {
        standin::ClearUserRecords();
        AfxSetResourceHandle(GetModuleHandleA(nullptr));
    }
    // The responder refers to local variables of Run, which are gone by now.
    void TearDown() override { standin::SetDialogResponder(nullptr); }
    // Opens the dialog modally and calls body once with its window. If the responder is asked
    // again, it cancels, so a dialog that stays open cannot hang the test.
    INT_PTR Run(KitDialog& dialog, const std::function<std::optional<INT_PTR>(HWND)>& body) {
        bool done = false;
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (done) return IDCANCEL;
            done = true;
            return body(d.dialog);
        });
        return dialog.DoModal();
    }
};

TEST(BoundValueTest, RangesLimitTheValue) {
    KitDialog dialog(800, nullptr, nullptr);
    // The start value 20 is above the maximum 10 and is limited to it.
    BoundValue v(&dialog, 1, 10, 20);
    EXPECT_EQ(v.Value(), 10);
    BoundValue low(&dialog, 1, 10, -5);
    EXPECT_EQ(low.Value(), 1);
    EXPECT_EQ(dialog.values, &low); // most recent first
    // A maximum below the minimum is raised to it, so the range becomes 5 to 5 and pulls the value
    // along.
    v.SetRange(5, 3);
    EXPECT_EQ(v.Minimum(), 5);
    EXPECT_EQ(v.Maximum(), 5);
    EXPECT_EQ(v.Value(), 5);
    v.Set(40); // callers keep it in range
    EXPECT_EQ(v.Value(), 40);
    low.Unregister();
    EXPECT_EQ(dialog.values, &v);

    // The range 0 to 99 has 100 positions, which bounds the page count: 500 is cut to 100, while 0
    // and -3 become 1. Ten pages then give a step of 100 / 10 = 10.
    BoundValue pages(&dialog, 0, 99, 0);
    struct Case {
        int asked, used;
    };
    for (Case c : {Case{0, 1}, Case{500, 100}, Case{10, 10}, Case{-3, 1}}) {
        ScrollBinding s(&pages, 1, c.asked);
        EXPECT_EQ(s.pageCount, c.used);
    }
    ScrollBinding tenPages(&pages, 1, 10);
    EXPECT_EQ(tenPages.Page(), 10);
}

TEST_F(KitDialogTest, ControlsFollowTheValuesAndTheValuesTheControls) {
    int32_t position[2] = {0, 0};
    TestKit dialog(position);
    std::vector<int> seen;
    Run(dialog, [&](HWND d) -> std::optional<INT_PTR> {
        // Initial state: radio "Two" (value 1), scroll at 0, item 2 selected.
        seen.push_back(int(IsDlgButtonChecked(d, 202)));
        seen.push_back(int(SendDlgItemMessageA(d, 401, LB_GETCURSEL, 0, 0)));
        HWND bar = GetDlgItem(d, 301);
        // A scroll bar reports to its parent, so the message goes to the dialog with the bar's
        // handle as LPARAM. The page step takes the value from 0 to 10.
        SendMessageA(d, WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(bar));
        seen.push_back(dialog.amount->Value());
        SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 42), reinterpret_cast<LPARAM>(bar));
        seen.push_back(dialog.amount->Value());
        // The bar itself must have moved to 42 as well, not just the value behind it.
        seen.push_back(GetScrollPos(bar, SB_CTL));
        SendMessageA(d, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
        seen.push_back(dialog.amount->Value());
        dialog.amount->Set(0);
        SendMessageA(d, WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(bar)); // stays at the minimum
        seen.push_back(dialog.amount->Value());
        // Radio: reading "One" makes the value 0 and clears "Two".
        dialog.one->Read();
        seen.push_back(dialog.choice->Value());
        // Both buttons share one value, so setting it to 0 through "One" also has to uncheck
        // "Two".
        seen.push_back(int(IsDlgButtonChecked(d, 202)));
        seen.push_back(int(IsDlgButtonChecked(d, 201)));
        // List: the user's selection becomes the value; a value past the items selects none.
        SendDlgItemMessageA(d, 401, LB_SETCURSEL, 0, 0);
        dialog.list->Read();
        seen.push_back(dialog.item->Value());
        // 4 lies within the value's range of 0 to 5, but the list has three items, so the
        // selection is cleared.
        dialog.item->Set(4);
        seen.push_back(int(SendDlgItemMessageA(d, 401, LB_GETCURSEL, 0, 0)));
        return IDCANCEL;
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 10, 42, 42, 43, 0, 0, 0, 1, 0, LB_ERR}));
}

TEST_F(KitDialogTest, ARefusingBindingKeepsTheDialogOpen) {
    TestKit dialog(nullptr);
    // Set before the dialog runs, because OnInitDialog copies it into the binding.
    dialog.accept = 0;
    bool stillOpen = false;
    HWND focus = nullptr, list = nullptr;
    INT_PTR result = Run(dialog, [&](HWND d) -> std::optional<INT_PTR> {
        // The first OK is refused: the dialog stays, the focus moves to the refusing control and
        // one beep sounds.
        standin::PressDialogButton(d, IDOK);
        stillOpen = IsWindow(d) && IsWindowVisible(d);
        focus = GetFocus();
        list = GetDlgItem(d, 401);
        dialog.refusing->accept = 1;
        standin::PressDialogButton(d, IDOK);
        // The second OK has already ended the dialog, so no result is supplied here and DoModal
        // returns IDOK.
        return std::nullopt;
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focus, list);
    ASSERT_EQ(standin::Beeps().size(), 1u);
    EXPECT_EQ(standin::Beeps()[0], UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(result, IDOK);
}

TEST_F(KitDialogTest, ARecordedPositionPlacesTheDialogAndFollowsItsMoves) {
    struct Case {
        int32_t top, left;
        bool placed;
    };
    // The pair holds top, then left. Both at zero means that nothing was recorded, while a single
    // zero, as in 0 and 50, is a real position, and so is a negative top.
    for (Case c : {Case{0, 50, true}, Case{0, 0, false}, Case{-20, 70, true}}) {
        SCOPED_TRACE(c.left);
        int32_t position[2] = {c.top, c.left};
        TestKit dialog(position);
        RECT at = {}, moved = {};
        Run(dialog, [&](HWND d) -> std::optional<INT_PTR> {
            GetWindowRect(d, &at);
            // Moving the open dialog must update the caller's array, also when it was not placed
            // from it.
            SetWindowPos(d, nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            GetWindowRect(d, &moved);
            return IDCANCEL;
        });
        if (c.placed) {
            EXPECT_EQ(at.left, c.left);
            EXPECT_EQ(at.top, c.top);
        } else {
            EXPECT_FALSE(at.left == 0 && at.top == 0);
        }
        EXPECT_EQ(position[0], moved.top);
        EXPECT_EQ(position[1], moved.left);
    }
}

TEST_F(KitDialogTest, HelpAndCommandFlags) {
    TestKit dialog(nullptr);
    LRESULT helpResult = 0;
    DWORD exStyle = 0;
    Run(dialog, [&](HWND d) -> std::optional<INT_PTR> {
        exStyle = GetWindowLongA(d, GWL_EXSTYLE);
        HELPINFO info = {};
        info.cbSize = sizeof info;
        info.iCtrlId = 301;
        info.hItemHandle = GetDlgItem(d, 301);
        helpResult = SendMessageA(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        SendMessageA(d, WM_COMMAND, kKitHelpCommand, 0);
        return IDCANCEL;
    });
    EXPECT_TRUE(exStyle & WS_EX_CONTEXTHELP);
    EXPECT_EQ(helpResult, 1);
    const auto& requests = standin::HelpRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, UINT(HELP_CONTEXTPOPUP));
    // The help context of a control is 0x20000 plus its ID. The help command asks for the dialog's
    // own number, 800.
    EXPECT_EQ(requests[0].data, 0x20000u + 301);
    EXPECT_EQ(requests[1].command, UINT(HELP_CONTEXT));
    EXPECT_EQ(requests[1].data, 800u);

    // Overriding Enable avoids the need for a real menu or button, and the optional tells "not
    // called" from "disabled".
    struct Ui : CCmdUI {
        std::optional<BOOL> enabled;
        void Enable(BOOL on) override { enabled = on; }
    };
    dialog.commandFlags[3] = 1;
    // A flag of 1 disables its command, so 2 is enabled and 3 is not. Command 30 is passed over
    // without a call to Enable, which is why the optional is read for the lower IDs alone.
    for (UINT id : {2u, 3u, 30u}) {
        SCOPED_TRACE(id);
        Ui ui;
        ui.m_nID = id;
        BOOL handled = dialog.OnCmdMsg(id, static_cast<int>(CN_UPDATE_COMMAND_UI), &ui, nullptr);
        EXPECT_EQ(handled, id < 30);
        if (id < 30) EXPECT_EQ(*ui.enabled, id != 3);
    }
}

// A right press on a control offers its help; on the dialog's background nothing is offered.
TEST_F(KitDialogTest, ARightPressOnAControlOffersItsHelp) {
    TestKit dialog(nullptr);
    std::vector<std::string> offered;
    int menus = 0;
    // Plays the user who picks the one entry of the menu, and counts the menus to show that the
    // press on the background opens none.
    standin::SetMenuResponder([&](const standin::TrackedMenu& m) -> UINT {
        ++menus;
        for (int i = 0; i < GetMenuItemCount(m.menu); ++i) {
            char text[64] = "";
            GetMenuStringA(m.menu, i, text, sizeof text, MF_BYPOSITION);
            offered.push_back(std::to_string(GetMenuItemID(m.menu, i)) + ":" + text);
        }
        return kKitWhatsThisCommand;
    });
    Run(dialog, [&](HWND d) -> std::optional<INT_PTR> {
        RECT r;
        GetWindowRect(GetDlgItem(d, 301), &r);
        POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        // The mouse message carries client coordinates, while the control's rectangle is in screen
        // coordinates.
        ScreenToClient(d, &at);
        SendMessageA(d, WM_RBUTTONDOWN, 0, MAKELPARAM(at.x, at.y));
        RECT client;
        GetClientRect(d, &client);
        SendMessageA(d, WM_RBUTTONDOWN, 0, MAKELPARAM(client.right - 2, client.bottom - 2));
        return IDCANCEL;
    });
    // TearDown resets the dialog responder but not this one, which refers to local variables.
    standin::SetMenuResponder(nullptr);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(offered, (std::vector<std::string>{"40006:What This?"}));
    const auto& requests = standin::HelpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, UINT(HELP_CONTEXTPOPUP));
    EXPECT_EQ(requests[0].data, 0x20000u + 301);
}

} // namespace

namespace {

using KitTextTest = TextFixture;

TEST_F(KitTextTest, WindowAndListTextsRoundTrip) {
    // A popup without a parent is enough for the text functions and needs no dialog.
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    XString text = X(u"Caf\u00e9 au lait");
    SetWndXText(edit, text);
    XString back;
    GetWndXText(edit, back);
    EXPECT_EQ(U(back), u"Caf\u00e9 au lait");
    SetWndXTextCopy(edit, X(u"copy"));
    char raw[32] = "";
    GetWindowTextA(edit, raw, sizeof raw);
    EXPECT_STREQ(raw, "copy");
    DestroyWindow(edit);

    int32_t position[2] = {0, 0};
    KitDialog dialog(800, nullptr, position);
    // This suite does not use KitDialogTest's setup, so the resource handle must be set before
    // Create.
    AfxSetResourceHandle(GetModuleHandleA(nullptr));
    ASSERT_TRUE(dialog.Create(800u, nullptr));
    BoundValue item(&dialog, 0, 9, 0);
    ListBinding list(&item, 401);
    EXPECT_EQ(list.InsertItem(X(u"first"), 0x8000), 1);
    // Index 0 puts the text in front, whereas 0x8000 appended the earlier one, so "first" now sits
    // at 1 and index 2 is past the end.
    EXPECT_EQ(list.InsertItem(X(u"zeroth"), 0), 1);
    XString got;
    ASSERT_EQ(list.GetItemText(1, got), 1);
    EXPECT_EQ(U(got), u"first");
    EXPECT_EQ(list.GetItemText(2, got), 0);
    EXPECT_EQ(list.InsertItem(X(u"far"), 7), 0); // past the end: the list box refuses
    dialog.DestroyWindow();
}

} // namespace
