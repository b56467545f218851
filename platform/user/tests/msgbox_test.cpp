#include "win32/user.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>

TEST(MessageBox, UnansweredBoxGivesItsDefaultButton) {
    standin::SetBoxResponder(nullptr);
    struct Case {
        UINT style;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.style), c.answer);
    }
}

TEST(MessageBox, ResponderAnswersAndEverythingIsRecorded) {
    standin::ClearUserRecords();
    standin::SetBoxResponder([](const standin::ShownBox& box) { return box.text == "Save?" ? IDNO : IDOK; });
    EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Quillon", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    MessageBeep(MB_ICONHAND);
    WinHelpA(nullptr, "app.hlp", HELP_CONTEXT, 42);
    ASSERT_EQ(standin::ShownBoxes().size(), 1u);
    EXPECT_EQ(standin::ShownBoxes()[0].caption, "Quillon");
    EXPECT_EQ(standin::ShownBoxes()[0].style, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(standin::Beeps(), std::vector<UINT>{MB_ICONHAND});
    ASSERT_EQ(standin::HelpRequests().size(), 1u);
    EXPECT_EQ(standin::HelpRequests()[0].file, "app.hlp");
    EXPECT_EQ(standin::HelpRequests()[0].data, 42u);
    standin::SetBoxResponder(nullptr);
}
