// The program at the keyboard, as the program's own loop takes the keys: the menus' accelerators
// from every control of the form, the focus back where it was after a dialog, and the document
// marked modified by every change made there.
#include "shell_fixture.h"

#include "formlayout.h"
#include "resource.h"

namespace rulesmith_test {
namespace {

namespace form = rulesmith::form;

class KeyboardTest : public ShellTest {
  protected:
    // Keys as the hardware brings them, taken by the program's loop.
    void RunQueue() {
        MSG m;
        while (::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && m.message != WM_QUIT)
            app.PumpMessage();
        Pump();
    }
    void Key(UINT vk, bool ctrl = false) {
        standin::PressKey(vk, false, ctrl);
        RunQueue();
    }
    void Type(const char* text) {
        standin::TypeText(text);
        RunQueue();
    }
    HWND Control(int id) { return ::GetDlgItem(view->m_hWnd, id); }
};

// Each field of the form that can have the focus, the context list before the controls that
// come alive when it gets the focus.
constexpr int kFields[] = {form::kRuleList,         form::kElementCombo,   form::kTagCombo,
                           form::kRoleCombo,        form::kContentEdit,    form::kElementEdit,
                           form::kContextList,      form::kContainerCombo, form::kAttributeCombo,
                           form::kFilterContaining, form::kFilterAll,      form::kBeginList,
                           form::kEndList};

// Every accelerator the File menu shows, from every field: New, Open and Print show their
// dialogs (cancelled here), Save writes the file; afterwards the field that had the focus has it
// again.
TEST_F(KeyboardTest, EveryAcceleratorWorksFromEveryFieldAndTheFocusComesBack) {
    Start();
    ASSERT_NE(app.docTemplate->OpenDocumentFile("C:\\rules\\book.tgm"), nullptr);
    for (int id : kFields) {
        for (char key : {'N', 'O', 'S', 'P'}) {
            SCOPED_TRACE(std::to_string(id) + " Ctrl+" + key);
            ::SetFocus(Control(id));
            ASSERT_EQ(::GetFocus(), Control(id));
            templates.clear();
            if (key == 'S') DeleteFileA("C:\\rules\\book.tgm");
            Key(key, true);
            if (key == 'S')
                EXPECT_NE(GetFileAttributesA("C:\\rules\\book.tgm"), INVALID_FILE_ATTRIBUTES) << "saved";
            else
                EXPECT_EQ(templates.size(), 1u) << "its dialog";
            EXPECT_EQ(::GetFocus(), Control(id)) << "focus now in " << ::GetDlgCtrlID(::GetFocus());
        }
    }
}

// The keys typed after a dialog go where the user was: the rule list takes "title" and Return
// without a rule being added. A rule added from the element combo marks the document modified,
// which the caption shows until the rules are saved.
TEST_F(KeyboardTest, KeysAfterADialogStayInTheirFieldAndChangesShowInTheCaption) {
    Start();
    ASSERT_NE(app.docTemplate->OpenDocumentFile("C:\\rules\\book.tgm"), nullptr);
    auto caption = [this] {
        char text[256] = "";
        ::GetWindowTextA(frame->m_hWnd, text, sizeof text);
        return std::string(text);
    };
    EXPECT_EQ(caption(), "book.tgm - rulesmith");
    ::SetFocus(Control(form::kRuleList));
    Key('O', true);
    ASSERT_EQ(templates.size(), 1u);
    Type("title");
    Key(VK_RETURN);
    EXPECT_EQ(view->ruleList.GetCount(), 7);
    EXPECT_FALSE(view->GetDocument()->IsModified());

    ::SetFocus(Control(form::kElementCombo));
    Type("title");
    Key(VK_RETURN);
    EXPECT_EQ(view->ruleList.GetCount(), 8);
    EXPECT_TRUE(view->GetDocument()->IsModified());
    EXPECT_EQ(caption(), "* book.tgm - rulesmith");
    Key('S', true);
    EXPECT_FALSE(view->GetDocument()->IsModified());
    EXPECT_EQ(caption(), "book.tgm - rulesmith");
}

// A file named on the command line is the user's: taken against the folder the program was started
// from, not against the default directory the program then makes current.
TEST_F(ShellTest, ARelativeNameOnTheCommandLineIsTakenWhereTheProgramWasStarted) {
    CreateDirectoryA("C:\\elsewhere", nullptr);
    ASSERT_TRUE(
        WritePrivateProfileStringA("Default Directory", "PATH", "C:\\elsewhere", "C:\\sgml\\RULESMITH.INI"));
    char before[MAX_PATH] = "";
    ::GetCurrentDirectoryA(sizeof before, before);
    ASSERT_TRUE(::SetCurrentDirectoryA("C:\\rules"));
    line = "book.tgm";
    Start();
    EXPECT_EQ(view->ruleList.GetCount(), 7);
    EXPECT_EQ(std::string(view->GetDocument()->GetTitle()), "book.tgm");
    ::SetCurrentDirectoryA(before);
}

} // namespace
} // namespace rulesmith_test
