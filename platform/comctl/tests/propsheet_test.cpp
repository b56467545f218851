// Property sheets: pages made when first shown, the notifications of OK, Cancel and Apply in
// their order, a page that will not let go, PSM_CHANGED and the Apply button, help, the modal
// result and modeless sheets.
#include "comctl_test.h"

#include "detail/dlgtemplate.h"

#include <algorithm>
#include <map>
#include <string>

namespace comctltest {
namespace {

// Runs PropertySheetA on three small pages built from in-memory templates and checks which
// notifications reach which page, and in what order. PageProc logs what it gets in g_events under
// the page's number, 1 to 3, and takes its answers to PSN_KILLACTIVE and PSN_APPLY from two global
// maps that a test fills beforehand. These are globals because a dialog procedure has no test
// object at hand, so SetUp has to clear them for each test. Modal tests hand their steps to Run,
// which carries them out while PropertySheetA is still running; modeless tests call PropertySheetA
// themselves and destroy the sheet at the end.
struct Event {
    int page;
    std::string what;
    bool operator==(const Event&) const = default;
};
std::vector<Event> g_events;
std::map<int, bool> g_holdOnKillActive; // page -> refuse PSN_KILLACTIVE
// Page number to the answer for PSN_APPLY. A page with no entry gets 0, which is PSNRET_NOERROR,
// so pages accept unless a test says otherwise.
std::map<int, LRESULT> g_applyResult;

// Dialog procedure shared by all the pages. It tells them apart by the number kept in DWLP_USER,
// logs each notification it knows and answers through DWLP_MSGRESULT.
INT_PTR CALLBACK PageProc(HWND page, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto* psp = reinterpret_cast<PROPSHEETPAGEA*>(lParam);
        // Only WM_INITDIALOG carries the PROPSHEETPAGE, so the page's number is kept in the window
        // for the WM_NOTIFY messages that follow.
        SetWindowLongPtrA(page, DWLP_USER, psp->lParam);
        g_events.push_back({static_cast<int>(psp->lParam), "init"});
        return TRUE;
    }
    if (msg != WM_NOTIFY) return FALSE;
    int id = static_cast<int>(GetWindowLongPtrA(page, DWLP_USER));
    auto* nm = reinterpret_cast<PSHNOTIFY*>(lParam);
    LRESULT result = 0;
    switch (nm->hdr.code) {
    case PSN_SETACTIVE:
        g_events.push_back({id, "setactive"});
        break;
    case PSN_KILLACTIVE:
        g_events.push_back({id, "killactive"});
        // True becomes 1, which refuses to give up the page; a page without an entry reads as
        // false and lets go.
        result = g_holdOnKillActive[id];
        break;
    case PSN_APPLY:
        // PSHNOTIFY's lParam is nonzero when OK sent the PSN_APPLY and zero when the Apply button
        // did, which lets the tests tell the two apart.
        g_events.push_back({id, nm->lParam ? "apply ok" : "apply"});
        result = g_applyResult[id];
        break;
    case PSN_RESET:
        g_events.push_back({id, "reset"});
        break;
    case PSN_QUERYCANCEL:
        g_events.push_back({id, "querycancel"});
        break;
    case PSN_HELP:
        g_events.push_back({id, "help"});
        break;
    default:
        return FALSE;
    }
    // A dialog procedure's return value only says that the message was handled; the sheet reads
    // the real answer from DWLP_MSGRESULT. It is written for a zero result too, so that an earlier
    // refusal does not linger in the slot.
    SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
    return TRUE;
}

class PropSheet : public ComCtlTest {
  protected:
    // The base SetUp comes first because header_ needs the parent window it makes.
    void SetUp() override {
        ComCtlTest::SetUp();
        g_events.clear();
        g_holdOnKillActive.clear();
        g_applyResult.clear();
        for (int i = 0; i < 3; ++i) {
            // The writers are held by pointer so that a growing writers_ does not move one whose
            // template pointer is already in templates_. The pages are 180, 190 and 200 units
            // wide.
            auto w = std::make_unique<standin::DialogTemplateWriter>(
                WS_CHILD | WS_CAPTION | DS_CONTROL, "Page " + std::to_string(i + 1), 0, 0, 180 + 10 * i, 100);
            w->Item("Edit", "", 100, WS_TABSTOP | WS_BORDER, 10, 10, 100, 14);
            templates_.push_back(w->Get());
            writers_.push_back(std::move(w));
            PROPSHEETPAGEA p{};
            p.dwSize = sizeof p;
            // Only page 1 asks for help; the help tests rely on page 2 not doing so.
            p.dwFlags = PSP_DLGINDIRECT | (i == 0 ? PSP_HASHELP : 0);
            p.pResource = templates_.back();
            p.pfnDlgProc = PageProc;
            // Page numbers count from 1 while PSM_SETCURSEL counts from 0: index 2 shows the page
            // that logs itself as 3.
            p.lParam = i + 1;
            pages_.push_back(p);
        }
        header_.dwSize = sizeof header_;
        header_.dwFlags = PSH_PROPSHEETPAGE | PSH_HASHELP;
        header_.hwndParent = parent;
        header_.pszCaption = "Settings";
        header_.nPages = 3;
        // Taken after the loop, since push_back may move the array. A test may still change
        // pages_[0] in place before it opens the sheet.
        header_.ppsp = pages_.data();
    }
    // Runs the modal sheet; `act` works on it (the sheet's window) and ends it by its buttons.
    INT_PTR Run(const std::function<void(HWND)>& act) {
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            caption_ = d.caption;
            act(d.dialog);
            // No result is given here, so the sheet ends by its own buttons and PropertySheetA's
            // return value is the sheet's.
            return std::nullopt;
        });
        return PropertySheetA(&header_);
    }
    // Sends the command a click would cause, without going through the button, so a disabled
    // button does not stop it. SendMessageA returns once the sheet has handled it, and the caller
    // can check the outcome on the next line.
    static void Press(HWND sheet, int id) { SendMessageA(sheet, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::vector<std::unique_ptr<standin::DialogTemplateWriter>> writers_;
    std::vector<const DLGTEMPLATE*> templates_;
    std::vector<PROPSHEETPAGEA> pages_;
    PROPSHEETHEADERA header_{};
    std::string caption_;
};

// A page that asks for help gives the sheet its Help button without the sheet's flag, enabled
// while such a page is shown; without such a page there is none.
TEST_F(PropSheet, PagesWithHelpGiveTheSheetItsHelpButton) {
    struct Case {
        DWORD sheetFlags, firstPageFlags;
        bool shown;
    };
    // The rows are: only the page asks, nobody asks, only the sheet asks. In the last one the
    // button is there but stays disabled, because page 1 does not offer help.
    for (Case c : {Case{PSH_PROPSHEETPAGE, PSP_DLGINDIRECT | PSP_HASHELP, true},
                   Case{PSH_PROPSHEETPAGE, PSP_DLGINDIRECT, false},
                   Case{PSH_PROPSHEETPAGE | PSH_HASHELP, PSP_DLGINDIRECT, true}}) {
        header_.dwFlags = c.sheetFlags;
        pages_[0].dwFlags = c.firstPageFlags;
        // enabledOnSecond starts as true so that the test fails if the lambda never runs.
        bool shown = false, enabledOnFirst = false, enabledOnSecond = true;
        Run([&](HWND sheet) {
            HWND help = GetDlgItem(sheet, IDHELP);
            shown = help && IsWindowVisible(help);
            enabledOnFirst = help && IsWindowEnabled(help);
            // Index 1 is page 2, which has no PSP_HASHELP, so the button must be disabled there in
            // every row.
            SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
            enabledOnSecond = help && IsWindowEnabled(help);
            Press(sheet, IDCANCEL);
        });
        EXPECT_EQ(shown, c.shown) << c.sheetFlags << " " << c.firstPageFlags;
        EXPECT_EQ(enabledOnFirst, (c.firstPageFlags & PSP_HASHELP) != 0);
        EXPECT_FALSE(enabledOnSecond);
    }
}

// Moving from page 1 to page 3 takes PSN_KILLACTIVE from page 1 before page 3 is made. OK then
// asks only the current page, 3, to let go, and applies to the made pages in page order, 1 before
// 3.
TEST_F(PropSheet, OkAppliesEveryPageMadeAfterTheCurrentOneLetsGo) {
    INT_PTR r = Run([](HWND sheet) {
        SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
        Press(sheet, IDOK);
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(caption_, "Settings");
    // Page 2 was never shown, so never made.
    EXPECT_EQ(g_events, (std::vector<Event>{{1, "init"},
                                            {1, "setactive"},
                                            {1, "killactive"},
                                            {3, "init"},
                                            {3, "setactive"},
                                            {3, "killactive"},
                                            {1, "apply ok"},
                                            {3, "apply ok"}}));
}

// With page 2 current, only page 2 gets PSN_QUERYCANCEL, while pages 1 and 2 both get PSN_RESET.
// Page 3 was never made and hears nothing.
TEST_F(PropSheet, CancelAsksTheCurrentPageThenResetsEveryPage) {
    INT_PTR r = Run([](HWND sheet) {
        SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
        Press(sheet, IDCANCEL);
    });
    EXPECT_EQ(r, 0);
    // Only the last three events matter here; those before them come from opening the sheet and
    // moving to page 2.
    EXPECT_EQ(std::vector<Event>(g_events.end() - 3, g_events.end()),
              (std::vector<Event>{{2, "querycancel"}, {1, "reset"}, {2, "reset"}}));
}

// A page that refuses PSN_KILLACTIVE blocks both a page change and OK. The lambda is called again
// while the sheet stays open: the first round is refused, a later one lifts the hold and ends the
// sheet.
TEST_F(PropSheet, APageThatWillNotLetGoKeepsTheSheetOpen) {
    g_holdOnKillActive[1] = true;
    int rounds = 0;
    HWND current = nullptr;
    INT_PTR r = Run([&](HWND sheet) {
        if (++rounds == 1) {
            EXPECT_FALSE(SendMessageA(sheet, PSM_SETCURSEL, 1, 0)) << "page 1 holds on";
            current = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            Press(sheet, IDOK); // refused too
            return;
        }
        g_holdOnKillActive[1] = false;
        Press(sheet, IDOK);
    });
    EXPECT_EQ(r, 1);
    EXPECT_GE(rounds, 2);
    // GetWindowLongPtrA gives 0 for a destroyed window; while page 1 lived, its slot held 1.
    EXPECT_EQ(GetWindowLongPtrA(current, DWLP_USER), 0) << "the page is gone with the sheet";
    int applies = 0;
    for (const Event& e : g_events)
        applies += e.what == "apply ok";
    // One in all: the refused OK must not send PSN_APPLY, and page 1 is the only page ever made.
    EXPECT_EQ(applies, 1);
}

TEST_F(PropSheet, ChangedEnablesApplyWhichAppliesWithoutClosing) {
    bool enabledBefore = true, enabledAfterChange = false, enabledAfterApply = true;
    INT_PTR r = Run([&](HWND sheet) {
        HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
        enabledBefore = IsWindowEnabled(apply);
        HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        // PSM_CHANGED names the page by its window, so the current page's handle is fetched first.
        SendMessageA(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        enabledAfterChange = IsWindowEnabled(apply);
        Press(sheet, ID_APPLY_NOW);
        enabledAfterApply = IsWindowEnabled(apply);
        Press(sheet, IDHELP);
        Press(sheet, IDCANCEL);
    });
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfterChange);
    EXPECT_FALSE(enabledAfterApply);
    EXPECT_EQ(r, 1) << "Cancel after Apply still reports the applied changes";
    std::vector<std::string> what;
    for (const Event& e : g_events)
        what.push_back(e.what);
    // Only page 1 is made, so the names alone are compared. Apply takes PSN_KILLACTIVE before
    // PSN_APPLY, as OK does, and no second "setactive" follows because the page stays current.
    EXPECT_EQ(what, (std::vector<std::string>{"init", "setactive", "killactive", "apply", "help",
                                              "querycancel", "reset"}));
}

// Pages 1 and 2 are made and page 1 is current again when OK is pressed. Page 1 accepts, page 2
// answers PSNRET_INVALID, and the sheet stays open and moves to page 2.
TEST_F(PropSheet, AnApplyRefusedShowsThePageThatRefused) {
    g_applyResult[2] = PSNRET_INVALID;
    HWND shown = nullptr;
    Run([&](HWND sheet) {
        SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
        SendMessageA(sheet, PSM_SETCURSEL, 0, 0);
        Press(sheet, IDOK);
        shown = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_EQ(GetWindowLongPtrA(shown, DWLP_USER), 2);
        // With the refusal lifted, the second OK can end the sheet within the same round.
        g_applyResult[2] = PSNRET_NOERROR;
        Press(sheet, IDOK);
    });
    EXPECT_NE(shown, nullptr);
}

TEST_F(PropSheet, ModelessSheetsLeaveTheirEndToTheProgram) {
    header_.dwFlags |= PSH_MODELESS;
    // With PSH_MODELESS the call returns the sheet's window at once instead of a result, hence the
    // cast.
    auto sheet = reinterpret_cast<HWND>(PropertySheetA(&header_));
    ASSERT_TRUE(IsWindow(sheet));
    EXPECT_TRUE(IsWindowVisible(sheet));
    HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_NE(page, nullptr);
    RECT pr, tr;
    GetWindowRect(page, &pr);
    GetWindowRect(reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0)), &tr);
    EXPECT_GT(pr.top, tr.top) << "the page sits inside the tab control";
    EXPECT_LT(pr.bottom, tr.bottom);
    // Ctrl+Tab through the program's loop moves to the next page.
    SetFocus(GetDlgItem(page, 100));
    // The arguments after the key are shift, then control.
    standin::PressKey(VK_TAB, false, true);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!SendMessageA(sheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&m))) DispatchMessageA(&m);
    HWND second = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_EQ(GetWindowLongPtrA(second, DWLP_USER), 2);
    EXPECT_TRUE(standin::PressDialogButton(sheet, IDOK));
    // A null current page is how a modeless sheet tells the program's loop that it has finished;
    // the window itself stays until DestroyWindow.
    EXPECT_EQ(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0) << "finished: the program destroys it";
    EXPECT_TRUE(IsWindow(sheet));
    DestroyWindow(sheet);
}

TEST_F(PropSheet, APageFromAnOrdinaryTemplateTakesTheKeysAsADialogWould) {
    // As a program's script gives a page: disabled, with a caption, radio buttons in a group box.
    standin::DialogTemplateWriter w(WS_CHILD | WS_DISABLED | WS_CAPTION | DS_MODALFRAME, "Options", 0, 0, 180,
                                    100);
    // The order and WS_GROUP matter: the label's mnemonic goes to the control after it, and the
    // groups starting at 203 and 205 keep the arrow keys between the two radio buttons.
    w.Item("Static", "&Name:", 200, 0, 10, 10, 30, 10)
        .Item("Edit", "", 201, WS_TABSTOP | WS_BORDER, 45, 8, 100, 14)
        .Item("Button", "Size", 202, BS_GROUPBOX, 5, 30, 150, 60)
        .Item("Button", "&Small", 203, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 15, 45, 60, 12)
        .Item("Button", "&Large", 204, BS_AUTORADIOBUTTON, 15, 60, 60, 12)
        .Item("Button", "&Bold", 205, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 90, 45, 60, 12);
    pages_[0].pResource = w.Get();
    header_.dwFlags |= PSH_MODELESS;
    auto sheet = reinterpret_cast<HWND>(PropertySheetA(&header_));
    ASSERT_TRUE(IsWindow(sheet));
    HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    // The template says WS_DISABLED, yet the page shown must take input.
    EXPECT_TRUE(IsWindowEnabled(page));
    // Keys through the dialog manager, as the modal loop passes them.
    auto press = [&](UINT vk, bool ctrl = false, bool alt = false, bool shift = false) {
        // press takes control, alt, shift, but PressKey wants shift, control, alt, so they are
        // reordered here.
        standin::PressKey(vk, shift, ctrl, alt);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(sheet, &m)) DispatchMessageA(&m);
    };
    auto current = [&] {
        return GetWindowLongPtrA(reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)),
                                 DWLP_USER);
    };
    // Six Tabs starting from OK have to leave the sheet's buttons and enter the page. Only the
    // presence of 201 and 205 among the stops is checked, not their order.
    SetFocus(GetDlgItem(sheet, IDOK));
    std::vector<int> visited;
    for (int i = 0; i < 6; ++i) {
        press(VK_TAB);
        visited.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_NE(std::find(visited.begin(), visited.end(), 201), visited.end()) << "Tab reaches the page";
    EXPECT_NE(std::find(visited.begin(), visited.end(), 205), visited.end());
    press('N', false, true);
    EXPECT_EQ(GetFocus(), GetDlgItem(page, 201)) << "Alt+N: the edit after the label";
    press('L', false, true);
    EXPECT_EQ(IsDlgButtonChecked(page, 204), BST_CHECKED);
    press(VK_UP);
    EXPECT_EQ(IsDlgButtonChecked(page, 203), BST_CHECKED) << "arrows move in the radio group";
    EXPECT_EQ(IsDlgButtonChecked(page, 204), BST_UNCHECKED);
    // Control+Tab goes from page 1 to 2, Control+Page Down to 3, and two Control+Page Ups return
    // to 1.
    press(VK_TAB, true);
    EXPECT_EQ(current(), 2);
    press(VK_NEXT, true);
    EXPECT_EQ(current(), 3);
    press(VK_PRIOR, true);
    press(VK_PRIOR, true);
    EXPECT_EQ(current(), 1);
    DestroyWindow(sheet);
}

} // namespace
} // namespace comctltest
