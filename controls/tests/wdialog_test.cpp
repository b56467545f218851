/*
 * Tests the parsing of help id tables and the modal dialogs that use them for help buttons, F1
 * help and right-click menus. For the modal tests, Run() starts the dialog and calls the given
 * body once from inside DoModal, while the window exists; the body sends messages and stores what
 * it sees, and most checks follow after the dialog has ended. Help requests and menus are recorded
 * rather than shown. Further tests cover finding a child under a point, an exception during
 * initialisation, tooltip relaying, reference counting and the choice of the owner window.
 */
#include "controls_test.h"
#include "wdialog.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using HelpIdTableTest = ControlsTest;

std::vector<DWORD> Pairs(const HelpIdTable& t) {
    return t.pairs;
}

TEST_F(HelpIdTableTest, BothFormsAndDamagedTables) {
    struct Case {
        const char* name;
        std::vector<DWORD> words;
        size_t extraBytes; // a torn word at the end
        DWORD context;
        std::vector<DWORD> pairs;
    };
    // A table is a run of id and help-id pairs closed by two zeros. If the first word is 0, the
    // second is the dialog's own context and the pairs follow; otherwise the context is the 700
    // passed in. An unpaired last word, such as the 102 here, is dropped, and a missing closing
    // pair is added.
    const Case cases[] = {
        {"pairs only", {101, 5001, 102, 5002, 0, 0}, 0, 700, {101, 5001, 102, 5002, 0, 0}},
        {"own context first", {0, 4711, 101, 6001, 0, 0}, 0, 4711, {101, 6001, 0, 0}},
        {"no closing pair", {101, 5001, 102}, 0, 700, {101, 5001, 0, 0}},
        {"torn word", {0, 4711, 101, 6001}, 2, 4711, {101, 6001, 0, 0}},
        {"empty", {}, 0, 700, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler is not zero, so torn bytes at the end cannot pass for part of a closing pair.
        std::vector<uint8_t> bytes(c.words.size() * 4 + c.extraBytes, 0xAB);
        // The data pointer of an empty vector may be null, which memcpy must not be given even for
        // a length of zero.
        if (!c.words.empty()) std::memcpy(bytes.data(), c.words.data(), c.words.size() * 4);
        HelpIdTable t = ParseHelpIdTable(bytes.data(), bytes.size(), 700);
        // Holds for the empty case too: data that is there but has no entries still counts as a
        // found table.
        EXPECT_TRUE(t.found);
        EXPECT_EQ(t.dialogContext, c.context);
        EXPECT_EQ(Pairs(t), c.pairs);
    }
}

TEST_F(HelpIdTableTest, LoadsFromTheModule) {
    HelpIdTable t = LoadHelpIdTable(LibResourceModule, 700);
    ASSERT_TRUE(t.found);
    EXPECT_EQ(t.dialogContext, 4711u);
    EXPECT_EQ(Pairs(t), (std::vector<DWORD>{101, 6001, 0, 0}));
    // No table under this id: found is false, unlike the empty table above.
    EXPECT_FALSE(LoadHelpIdTable(LibResourceModule, 701).found);
}

class TestDialog : public WProdDialog {
  public:
    using WProdDialog::WProdDialog;
    // Makes the dialog take its resources from the library module instead of the test program.
    HINSTANCE GetResourceModule() override { return LibResourceModule; }
    // Stays empty until the hook is called, then holds the id from the latest call.
    std::optional<int> customizedFor;
    BOOL CustomizeContextMenu(int, int, int controlId, HMENU) override {
        customizedFor = controlId;
        return FALSE;
    }
};

// One entry, for control 101, then a pair of zeros that closes the list.
const ContextMenuEntry kMenuTable[] = {{101, 0}, {0, 0}};

std::vector<std::string> MenuTexts(HMENU menu) {
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = "";
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        // A separator has id 0 and no text, so it appears as "0:" in the result.
        UINT id = GetMenuItemID(menu, i);
        texts.push_back(std::to_string(id) + ":" + text);
    }
    return texts;
}

class WProdDialogTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        AfxSetResourceHandle(LibResourceModule);
    }
    // Runs the dialog with `body` acting on it once; the dialog ends with OK.
    INT_PTR Run(TestDialog& dialog, const std::function<void(HWND)>& body) {
        bool done = false;
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (!done) {
                // Set before body runs, so that a further call of the responder, even one made
                // while body is at work, does not run it again.
                done = true;
                body(d.dialog);
            }
            return IDOK;
        });
        return dialog.DoModal();
    }
    std::vector<standin::TrackedMenu> menus;
    std::vector<std::vector<std::string>> menuTexts;
    // Answers popup menus with the given command, as if the user had picked it, and keeps a record
    // of each menu.
    void AnswerMenus(UINT command) {
        standin::SetMenuResponder([this, command](const standin::TrackedMenu& m) {
            menus.push_back(m);
            // The texts are copied while the menu is open, so the checks made later do not need
            // its handle.
            menuTexts.push_back(MenuTexts(m.menu));
            return command;
        });
    }
};

// WM_CONTEXTMENU takes a screen position packed into its LPARAM, so the window rectangle is used
// without conversion.
LPARAM PackedCentre(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST_F(WProdDialogTest, HelpButtonWmHelpAndDialogHelpUseTheTable) {
    TestDialog dialog(700, 720, kMenuTable, TRUE, nullptr);
    LRESULT helpResult = 0, commandHelp = 0;
    DWORD exStyle = 0;
    std::vector<std::string> systemMenu;
    INT_PTR result = Run(dialog, [&](HWND d) {
        // Read here because the window is gone once Run() returns; the checks come after it.
        exStyle = GetWindowLongA(d, GWL_EXSTYLE);
        systemMenu = MenuTexts(GetSystemMenu(d, FALSE));
        standin::PressDialogButton(d, kIdHelpButton);
        HELPINFO info = {};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = 101;
        info.hItemHandle = GetDlgItem(d, 101);
        // The item handle names the control asked about, and a result of 1 means the dialog
        // handled the request.
        helpResult = SendMessageA(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        commandHelp = SendMessageA(d, WM_COMMANDHELP, 0, 0);
        SendMessageA(d, WM_SYSCOMMAND, kCmdDialogHelp, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(exStyle & WS_EX_CONTEXTHELP);
    ASSERT_FALSE(systemMenu.empty());
    // The help command is the last entry in the system menu, after the standard ones.
    EXPECT_EQ(systemMenu.back(), "53460:Dialog &Help");
    EXPECT_EQ(helpResult, 1);
    EXPECT_EQ(commandHelp, 1);

    const auto& requests = standin::HelpRequests();
    // Four actions follow one another in body but exactly three requests must result, in this
    // order: dialog context, control help, dialog context. The 4711 is the table's own context,
    // not the dialog id 700.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].command, UINT(HELP_CONTEXT));
    EXPECT_EQ(requests[0].data, 4711u);
    EXPECT_NE(requests[0].window, nullptr);
    EXPECT_EQ(requests[1].command, UINT(HELP_WM_HELP));
    EXPECT_NE(requests[1].file.find(".HLP"), std::string::npos);
    EXPECT_EQ(requests[2].command, UINT(HELP_CONTEXT));
    EXPECT_EQ(requests[2].data, 4711u);
}

TEST_F(WProdDialogTest, RightClickMenusFollowTheControlTable) {
    TestDialog dialog(700, 720, kMenuTable, FALSE, nullptr);
    AnswerMenus(kCmdContextHelp);
    HWND edit = nullptr, label = nullptr, ok = nullptr;
    std::vector<int> recordedIds;
    Run(dialog, [&](HWND d) {
        edit = GetDlgItem(d, 101);
        ok = GetDlgItem(d, IDOK);
        // The first child in the window order is the label, which has no id of its own to look it
        // up by.
        label = GetWindow(d, GW_CHILD);
        // On the label without an id: the edit field it names, with the table's submenu.
        SendMessageA(d, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(label), PackedCentre(label));
        // Handles what the chosen command posted before the recorded id is read; the next menu
        // stores its own control there.
        standin::PumpMessages();
        recordedIds.push_back(dialog.m_nContextCtrlId);
        // A control outside the table: only the context-help item.
        SendMessageA(d, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(ok), PackedCentre(ok));
        standin::PumpMessages();
        recordedIds.push_back(dialog.m_nContextCtrlId);
        // On the dialog itself over the edit field: the child under the point.
        SendMessageA(d, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(d), PackedCentre(edit));
        standin::PumpMessages();
        recordedIds.push_back(dialog.m_nContextCtrlId);
    });
    EXPECT_EQ(recordedIds, (std::vector<int>{101, IDOK, 101}));
    ASSERT_EQ(menuTexts.size(), 3u);
    // Control 101 gets the entry from the menu resource, a separator and the context-help item;
    // the OK button, which has no table entry, gets the last item alone.
    EXPECT_EQ(menuTexts[0], (std::vector<std::string>{"300:&Clear", "0:", "53461:&What's This?"}));
    EXPECT_EQ(menuTexts[1], (std::vector<std::string>{"53461:&What's This?"}));
    EXPECT_EQ(menuTexts[2], menuTexts[0]);
    // The third menu was the last to reach the hook, and it was again for the edit field.
    EXPECT_EQ(dialog.customizedFor, 101);
    EXPECT_TRUE(menus[0].flags & TPM_RIGHTBUTTON);

    // Each chosen context-help item asked WinHelp about the recorded control.
    const auto& requests = standin::HelpRequests();
    ASSERT_EQ(requests.size(), 3u);
    // The right click was on the label, yet help is asked for the edit field it names.
    EXPECT_EQ(requests[0].window, edit);
    EXPECT_EQ(requests[0].command, UINT(HELP_WM_HELP));
    EXPECT_EQ(requests[1].window, ok);
}

TEST_F(WProdDialogTest, WithoutATableHelpDoesNothing) {
    TestDialog dialog(701, 0, nullptr, FALSE, nullptr);
    // Starts at -1, so the 0 expected below has to come from the dialog's answer.
    LRESULT helpResult = -1;
    Run(dialog, [&](HWND d) {
        standin::PressDialogButton(d, kIdHelpButton);
        HELPINFO info = {};
        info.cbSize = sizeof info;
        info.hItemHandle = GetDlgItem(d, 101);
        helpResult = SendMessageA(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    });
    EXPECT_EQ(helpResult, 0);
    EXPECT_TRUE(standin::HelpRequests().empty());
}

TEST_F(WProdDialogTest, ChildFromPointPrefersTheNearestLeftEdge) {
    CWnd parent;
    // A popup at screen position 100, 100, so a child's screen place is its own offset plus 100.
    ASSERT_TRUE(parent.CreateEx(0, "STATIC", "", WS_POPUP, 100, 100, 300, 100, nullptr, nullptr));
    // Two overlapping children: the inner one starts nearer to the point's left.
    HWND outer = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 50, parent.m_hWnd,
                                 nullptr, nullptr, nullptr);
    HWND inner = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 50, 10, 100, 30, parent.m_hWnd,
                                 nullptr, nullptr, nullptr);
    HWND twin = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 50, 10, 100, 30, parent.m_hWnd,
                                nullptr, nullptr, nullptr);
    EXPECT_EQ(WProdDialog::ChildFromPoint(parent.m_hWnd, 100 + 60, 100 + 20), twin); // tie: the later one
    DestroyWindow(twin);
    // The point is 60 pixels from the left edge of outer but only 10 from that of inner, so inner
    // wins.
    EXPECT_EQ(WProdDialog::ChildFromPoint(parent.m_hWnd, 100 + 60, 100 + 20), inner);
    // Ten pixels in, the point is left of inner, which starts at 50, so only outer contains it.
    EXPECT_EQ(WProdDialog::ChildFromPoint(parent.m_hWnd, 100 + 10, 100 + 20), outer);
    // Still inside the parent, which is 300 wide, but past the right edge of outer at 200: with no
    // child there the result is null, not the parent.
    EXPECT_EQ(WProdDialog::ChildFromPoint(parent.m_hWnd, 100 + 250, 100 + 20), nullptr);
    parent.DestroyWindow();
}

class ThrowingDialog : public WDialog {
  public:
    ThrowingDialog() : WDialog(701, nullptr) {}
    HINSTANCE GetResourceModule() override { return LibResourceModule; }
    // Thrown as a pointer to a heap object, the MFC way, so a handler has to catch CException*.
    BOOL OnInitDialog() override { throw new CException(); }
};

TEST_F(WProdDialogTest, AnExceptionInInitialisationEndsWithCode3) {
    ThrowingDialog dialog;
    // The exception must not leave DoModal: it is caught there and turned into this return code.
    EXPECT_EQ(dialog.DoModal(), 3);
}

// A window procedure is a plain function with no object behind it, so the counter and the
// procedure to call next are globals; the test sets both before use.
int g_relayed = 0;
WNDPROC g_tipProc = nullptr;
LRESULT CALLBACK CountingTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == TTM_RELAYEVENT) ++g_relayed;
    // Passes on every message, counted or not, so the tooltip goes on working while it is watched.
    return CallWindowProcA(g_tipProc, hwnd, msg, wParam, lParam);
}

TEST_F(WProdDialogTest, SingleClicksOnChildrenReachTheToolTipDoubleClicksDoNot) {
    TestDialog dialog(701, 0, nullptr, FALSE, nullptr);
    std::vector<int> counts;
    bool tipAfterDestroy = true;
    Run(dialog, [&](HWND d) {
        // A failed ASSERT leaves only this lambda, not the test; the checks after Run() still take
        // place.
        ASSERT_NE(dialog.ToolTip(), nullptr);
        HWND tip = dialog.ToolTip()->m_hWnd;
        g_relayed = 0;
        // Puts the counting procedure in front of the tooltip's own and keeps the old one for
        // forwarding.
        g_tipProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(tip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingTipProc)));
        MSG msg = {};
        msg.hwnd = GetDlgItem(d, 101);
        for (UINT m : {UINT(WM_LBUTTONDOWN), UINT(WM_LBUTTONDBLCLK), UINT(WM_RBUTTONUP), UINT(WM_KEYDOWN)}) {
            msg.message = m;
            dialog.PreTranslateMessage(&msg);
            // Stores the running total, not the change: 1, 1, 2, 2 means that the left press and
            // the right release were relayed, while the double click and the key were not.
            counts.push_back(g_relayed);
        }
        msg.hwnd = d; // the dialog itself is no child
        msg.message = WM_LBUTTONDOWN;
        dialog.PreTranslateMessage(&msg);
        counts.push_back(g_relayed);
        // Puts the original procedure back while the tooltip still exists, so its destruction does
        // not pass through the counter.
        SetWindowLongPtrA(tip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_tipProc));
    });
    tipAfterDestroy = dialog.ToolTip() != nullptr;
    // The fifth total stays at 2, because a click on the dialog itself is not relayed.
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 2, 2}));
    EXPECT_FALSE(tipAfterDestroy);
}

} // namespace

namespace {

// Reports its own destruction through a flag owned by the test, because the object cannot be asked
// once it has deleted itself; the flag must outlive it.
struct CountedDialog : WDialog {
    explicit CountedDialog(bool* gone) : WDialog(701, nullptr), gone(gone) {}
    ~CountedDialog() override { *gone = true; }
    bool* gone;
};

TEST_F(WProdDialogTest, ADialogIsADispatchObjectWithNothingToOfferAndGoesWithItsLastRelease) {
    bool gone = false;
    // On the heap, because the last release deletes the object; no window is created here.
    auto* dialog = new CountedDialog(&gone);
    // TRUE adds a reference for the caller, making two: one for the maker and one for the
    // interface pointer. Release() drops the second, ExternalRelease() the first.
    IDispatch* dispatch = dialog->GetIDispatch(TRUE);
    ASSERT_NE(dispatch, nullptr);
    OLECHAR name[] = {'A', 'n', 'y', 0};
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    dispatch->Release();
    EXPECT_FALSE(gone) << "the maker still holds it";
    dialog->ExternalRelease();
    EXPECT_TRUE(gone);
}

// Run over a tool window active over the frame, the dialog is owned by
// the tool window and the frame cannot be reached until it ends.
TEST_F(WProdDialogTest, TheModalRunIsOwnedByThePopupActiveOverItsParent) {
    CWnd frame;
    ASSERT_TRUE(
        frame.CreateEx(0, "Static", "frame", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    // For a popup the parent argument sets the owner, so the frame owns the tool window.
    HWND tool = CreateWindowExA(0, "Static", "tool", WS_POPUP | WS_VISIBLE, 20, 20, 100, 80, frame.m_hWnd,
                                nullptr, nullptr, nullptr);
    // Has to come before the run, since the active popup decides who will own the dialog.
    SetActiveWindow(tool);
    TestDialog dialog(701, 0, nullptr, FALSE, &frame);
    HWND owner = nullptr;
    // Starts as TRUE, so the FALSE expected below must have been read during the run.
    BOOL frameEnabled = TRUE;
    Run(dialog, [&](HWND d) {
        owner = GetWindow(d, GW_OWNER);
        frameEnabled = IsWindowEnabled(frame.m_hWnd);
    });
    EXPECT_EQ(owner, tool);
    EXPECT_FALSE(frameEnabled);
    // The frame is blocked only while the dialog runs and has to be enabled again once it ends.
    EXPECT_TRUE(IsWindowEnabled(frame.m_hWnd));
    DestroyWindow(tool);
}

} // namespace
