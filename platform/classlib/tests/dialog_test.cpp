// Dialogs with data exchange: members shown on opening, taken back on OK, and a field that does
// not parse or validate keeps the dialog open with its message and the focus.
#include "classlib/app.h"
#include "classlib/dialog.h"
#include "classlib_test.h"

#include "win32/standin_user.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Puts a scripted user in front of a modal dialog and checks what its members hold afterwards. Run
// installs a responder and calls DoModal; the responder works on the live window while DoModal is
// still running, and the test compares results once it has returned. What can be seen only while
// the window exists is therefore copied into locals inside the callback. A dialog that refuses OK
// is cancelled when the responder is asked again, so a failing field cannot hang a test.
class ExchangeDialog : public CDialog {
  public:
    ExchangeDialog() : CDialog(200u) {}
    int m_count = 7;
    CString m_name = "abc";
    int m_check = 1;
    int m_radio = 2;
    int m_pick = 1;
    int m_initCalls = 0;
    // The three strings go into the combo box before the base class runs, because the base call is
    // what shows the members. With an empty list, index 1 of m_pick would select nothing and
    // "green" would not appear.
    BOOL OnInitDialog() override {
        ++m_initCalls;
        for (const char* s : {"red", "green", "blue"})
            SendDlgItemMessage(1007, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        return CDialog::OnInitDialog();
    }
    // Serves both directions, with pDX telling which. Each DDV check directly follows the DDX line
    // of its own field, since a failed check puts the focus on the control exchanged last. A
    // failure also ends the pass: with "sixsix" as the name, m_count has already been taken while
    // the check box, radio and combo lines are not reached.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 1001, m_count);
        DDV_MinMaxInt(pDX, m_count, 0, 100);
        DDX_Text(pDX, 1002, m_name);
        DDV_MaxChars(pDX, m_name, 5);
        DDX_Check(pDX, 1003, m_check);
        // Takes the first button of the group; the member is the zero-based position in it. The
        // starting 2 therefore checks 1006, and choosing 1004 brings back 0.
        DDX_Radio(pDX, 1004, m_radio);
        DDX_CBIndex(pDX, 1007, m_pick);
    }
};

std::string ItemText(HWND dlg, int id) {
    char buf[64] = {};
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

class ClasslibDialogs : public ::testing::Test {
  protected:
    // Runs the dialog with `act` answering it once.
    INT_PTR Run(ExchangeDialog& d, const std::function<void(HWND)>& act) {
        bool done = false;
        standin::SetDialogResponder([&](const standin::ModalDialog& m) -> std::optional<INT_PTR> {
            // Being asked a second time means act left the dialog open, so it is cancelled here.
            // That is where the IDCANCEL of the failing cases comes from.
            if (done) return IDCANCEL;
            done = true;
            act(m.dialog);
            // No value leaves the result to the button act pressed.
            return std::nullopt;
        });
        return d.DoModal();
    }
    RecordedBoxes recorded;
    // Another name for the list inside recorded, so clearing it between cases clears the recording
    // itself.
    std::vector<std::string>& boxes = recorded.texts;
};

TEST_F(ClasslibDialogs, MembersGoInAndComeBackOnOk) {
    ExchangeDialog d;
    std::vector<std::string> shown;
    INT_PTR r = Run(d, [&](HWND dlg) {
        EXPECT_EQ(CWnd::FromHandlePermanent(dlg), &d);
        // Read before anything is changed. Button 1006 is the third of the group, matching m_radio
        // at 2.
        shown = {ItemText(dlg, 1001), ItemText(dlg, 1002), std::to_string(IsDlgButtonChecked(dlg, 1003)),
                 std::to_string(IsDlgButtonChecked(dlg, 1006)), ItemText(dlg, 1007)};
        // The blanks around the number are accepted: m_count becomes 42.
        SetDlgItemTextA(dlg, 1001, " 42 ");
        SetDlgItemTextA(dlg, 1002, "xyz");
        CheckDlgButton(dlg, 1003, BST_UNCHECKED);
        CheckRadioButton(dlg, 1004, 1006, 1004);
        SendDlgItemMessageA(dlg, 1007, CB_SETCURSEL, 2, 0);
        standin::PressDialogButton(dlg, IDOK);
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"7", "abc", "1", "1", "green"}));
    EXPECT_EQ(d.m_count, 42);
    EXPECT_STREQ(d.m_name, "xyz");
    EXPECT_EQ(d.m_check, 0);
    EXPECT_EQ(d.m_radio, 0);
    EXPECT_EQ(d.m_pick, 2);
    EXPECT_EQ(d.m_initCalls, 1);
    EXPECT_EQ(d.m_hWnd, nullptr) << "the object lets go of the closed dialog";
    EXPECT_TRUE(boxes.empty());

    // Cancel takes nothing back.
    INT_PTR cancelled = Run(d, [](HWND dlg) {
        SetDlgItemTextA(dlg, 1001, "5");
        standin::PressDialogButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(cancelled, IDCANCEL);
    // Still the 42 of the first run, although the field held 5 when Cancel was pressed.
    EXPECT_EQ(d.m_count, 42);
}

TEST_F(ClasslibDialogs, ADialogComesUpCentred) {
    ExchangeDialog d;
    RECT r{}, work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    Run(d, [&](HWND dlg) {
        GetWindowRect(dlg, &r);
        standin::PressDialogButton(dlg, IDCANCEL);
    });
    // Halving whole pixels can round by one, hence the tolerance.
    EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, (work.top + work.bottom) / 2, 1);
}

// A dialog run from a window that has a popup active over it is owned by that popup, and the
// window under it cannot be reached while the dialog runs; a child parent stands for its
// top-level window.
TEST_F(ClasslibDialogs, TheOwnerIsThePopupActiveOverTheParentsTopLevelWindow) {
    HWND frame = CreateWindowExA(0, "Static", "frame", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, frame, nullptr,
                                 nullptr, nullptr);
    struct Case {
        const char* what;
        bool toolWindow; // a popup over the frame is active
    } cases[] = {{"nothing active over the frame", false}, {"a tool window active", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND tool = nullptr;
        if (c.toolWindow) {
            tool = CreateWindowExA(0, "Static", "tool", WS_POPUP | WS_VISIBLE, 20, 20, 100, 80, frame,
                                   nullptr, nullptr, nullptr);
            SetActiveWindow(tool);
        } else {
            SetActiveWindow(frame);
        }
        CWnd parent;
        parent.Attach(child);
        ExchangeDialog d;
        d.m_pParentWnd = &parent;
        HWND owner = nullptr;
        BOOL frameEnabled = TRUE;
        Run(d, [&](HWND dlg) {
            // Owner and enabled state are taken while the dialog is up; after DoModal the frame is
            // enabled again, as checked below.
            owner = GetWindow(dlg, GW_OWNER);
            frameEnabled = IsWindowEnabled(frame);
            standin::PressDialogButton(dlg, IDCANCEL);
        });
        // Lets go of the handle before parent leaves its scope, so that child stays usable for the
        // next case.
        parent.Detach();
        EXPECT_EQ(owner, c.toolWindow ? tool : frame);
        // Holds in both cases, also when the tool window and not the frame is the owner.
        EXPECT_FALSE(frameEnabled);
        EXPECT_TRUE(IsWindowEnabled(frame));
        if (tool) {
            EXPECT_TRUE(IsWindowEnabled(tool));
            DestroyWindow(tool);
        }
    }
    DestroyWindow(frame);
}

TEST_F(ClasslibDialogs, FailuresKeepTheDialogOpenWithTheirMessage) {
    // The limits are tried from both sides: 101 and -1 fail while 100 and 0 pass, six characters
    // fail while five pass. 99999999999 does not fit an int and is reported as no integer, not as
    // out of range. The "sixsix" row needs a valid count, or the first field would stop the pass
    // before the name is checked.
    struct {
        const char* count;
        const char* name;
        const char* message; // "" when OK goes through
        int focus;
    } cases[] = {
        {"abc", "ok", "Please enter an integer.", 1001},
        {"12x", "ok", "Please enter an integer.", 1001},
        {"", "ok", "Please enter an integer.", 1001},
        {"99999999999", "ok", "Please enter an integer.", 1001},
        {"101", "ok", "Please enter an integer between 0 and 100.", 1001},
        {"-1", "ok", "Please enter an integer between 0 and 100.", 1001},
        {"100", "sixsix", "Please enter no more than 5 characters.", 1002},
        {"0", "five5", "", 0},
    };
    for (auto& c : cases) {
        boxes.clear();
        ExchangeDialog d;
        bool open = false;
        int focus = 0;
        INT_PTR r = Run(d, [&](HWND dlg) {
            SetDlgItemTextA(dlg, 1001, c.count);
            SetDlgItemTextA(dlg, 1002, c.name);
            standin::PressDialogButton(dlg, IDOK);
            // Looked at straight after OK, before the responder is asked again and cancels.
            open = IsWindow(dlg) && IsWindowVisible(dlg);
            focus = GetDlgCtrlID(GetFocus());
        });
        if (*c.message) {
            EXPECT_TRUE(open) << c.count;
            ASSERT_EQ(boxes.size(), 1u) << c.count;
            EXPECT_EQ(boxes[0], c.message);
            EXPECT_EQ(focus, c.focus) << c.count;
            EXPECT_EQ(r, IDCANCEL);
        } else {
            EXPECT_EQ(r, IDOK) << c.count;
            EXPECT_TRUE(boxes.empty());
        }
    }
}

} // namespace
