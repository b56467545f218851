// Message boxes: real dialogs answered by the responders or their default button, recorded.
#include "user_test.h"

using namespace usertest;

namespace {

// Each test calls the real MessageBoxA, which does not return until the box is answered, so a
// responder has to be installed before the call. The responder runs while the box is still up: it
// looks at the live windows, copies what it sees into captured locals and returns the button to
// press. The checks after the call read those locals and the recorded lists. Exact counts on these
// lists need them to start empty in each test.
class MessageBoxes : public UserTest {};

// MB_DEFBUTTONn counts positions, not ids: the third button of MB_YESNOCANCEL is Cancel, so
// MB_DEFBUTTON3 answers IDCANCEL. When the position does not exist, as with MB_OK | MB_DEFBUTTON3,
// the first button is the default.
TEST_F(MessageBoxes, UnansweredBoxGivesItsDefaultButton) {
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
        {MB_OK | MB_DEFBUTTON3, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.style), c.answer);
    }
}

TEST_F(MessageBoxes, ResponderSeesARealBoxAndEverythingIsRecorded) {
    HWND owner = Top("Quillon");
    standin::PumpMessages();
    std::vector<int> buttons;
    bool ownerDisabled = false;
    COLORREF face = 0;
    // The owner's disabled state and the button's pixels exist only while the box is up, so they
    // are copied out here and compared after the call.
    standin::SetBoxResponder([&](const standin::ShownBox& box) {
        EXPECT_TRUE(IsWindowVisible(box.box));
        EXPECT_EQ(GetActiveWindow(), box.box);
        ownerDisabled = !IsWindowEnabled(owner);
        // GetDlgItem gives null for a button the box lacks, so OK drops out. The expected list
        // follows the order of this loop, not the order on the screen.
        for (int id : {IDOK, IDCANCEL, IDYES, IDNO})
            if (GetDlgItem(box.box, id)) buttons.push_back(id);
        RECT r;
        GetWindowRect(GetDlgItem(box.box, IDNO), &r);
        // Five pixels in from the corner is past the button's border. Yes is the default button,
        // so No has no default frame in the way either.
        face = standin::ScreenPixel(r.left + 5, r.top + 5);
        // IDNO differs from the default Yes, so the result shows that the responder's answer was
        // used.
        return box.text == "Save?" ? IDNO : IDOK;
    });
    EXPECT_EQ(MessageBoxA(owner, "Save?", "Quillon", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(buttons, (std::vector<int>{IDCANCEL, IDYES, IDNO}));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(face, GetSysColor(COLOR_BTNFACE)) << "the box is painted on the screen";
    MessageBeep(MB_ICONHAND);
    WinHelpA(nullptr, "app.hlp", HELP_CONTEXT, 42);
    // Asserted rather than expected, because the next lines index element 0.
    ASSERT_EQ(standin::ShownBoxes().size(), 1u);
    EXPECT_EQ(standin::ShownBoxes()[0].caption, "Quillon");
    EXPECT_EQ(standin::ShownBoxes()[0].owner, owner);
    EXPECT_EQ(standin::ShownBoxes()[0].style, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(standin::Beeps(), std::vector<UINT>{MB_ICONHAND});
    ASSERT_EQ(standin::HelpRequests().size(), 1u);
    EXPECT_EQ(standin::HelpRequests()[0].file, "app.hlp");
    EXPECT_EQ(standin::HelpRequests()[0].data, 42u);
    // The record still holds the handle of the destroyed window, which is what lets IsWindow be
    // asked about it.
    EXPECT_FALSE(IsWindow(standin::ShownBoxes()[0].box)) << "the box is gone after answering";
}

TEST_F(MessageBoxes, KeysAnswerThroughTheDialogResponder) {
    struct Case {
        UINT style;
        UINT key;
        int answer;
    } cases[] = {
        {MB_OK, VK_ESCAPE, IDOK}, // Escape on an OK box is OK
        {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO},
        {MB_YESNO, 'N', IDNO},        // mnemonics
        {MB_YESNO, VK_ESCAPE, IDYES}, // no Cancel: Escape does nothing, then default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        int calls = 0;
        // The first call presses the key and gives no answer, so the box has to handle the key
        // itself. If the key does not close it, another nullopt leaves it to the default button:
        // Escape on MB_YESNO ends as IDYES.
        standin::SetDialogResponder([&](const standin::ModalDialog&) -> std::optional<INT_PTR> {
            if (calls++ == 0) {
                standin::PressKey(c.key);
                return std::nullopt;
            }
            return std::nullopt;
        });
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.style), c.answer);
    }
}

// The static that shows the box's text (the icon has no text).
HWND TextLabel(HWND box) {
    // Walks the direct children in z-order and stops at the first match. The id alone would not
    // tell the text from the icon, hence the length check.
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) == 0xFFFF && GetWindowTextLengthA(c) > 0) return c;
    return nullptr;
}

// A long text wraps: the box is at most 5/8 of the work area wide, whole on the screen and
// centred on its owner, wherever the owner is.
TEST_F(MessageBoxes, ALongTextWrapsAndTheBoxIsCentredOnItsOwner) {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    std::string text;
    // 40 times 36 characters makes 1440, far too long for one line.
    for (int i = 0; i < 40; ++i)
        text += "declarations may have been left out ";
    struct Case {
        RECT owner;
        bool clamped; // the owner is so near the edge that the box cannot be centred on it
    } cases[] = {
        {{300, 100, 900, 500}, false}, {{400, 500, 1000, 900}, false}, {{1000, 850, 1280, 1000}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner.left);
        HWND owner = Top("Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, c.owner);
        RECT box{}, label{};
        standin::SetBoxResponder([&](const standin::ShownBox& shown) {
            GetWindowRect(shown.box, &box);
            GetWindowRect(TextLabel(shown.box), &label);
            return IDOK;
        });
        MessageBoxA(owner, text.c_str(), "Owner", MB_OK | MB_ICONEXCLAMATION);
        // Multiplying before dividing matters in integers, as 5 / 8 alone is 0. The 100 is slack:
        // a work area 1280 wide would allow 900.
        EXPECT_LE(box.right - box.left, (work.right - work.left) * 5 / 8 + 100);
        EXPECT_GT(label.bottom - label.top, 40) << "several lines";
        EXPECT_GE(box.left, work.left);
        EXPECT_GE(box.top, work.top);
        EXPECT_LE(box.right, work.right);
        EXPECT_LE(box.bottom, work.bottom);
        if (!c.clamped) {
            // Halving drops a remainder, so the centres may differ by 1. The first owner, 300 to
            // 900 by 100 to 500, has its centre at 600, 300.
            EXPECT_NEAR((box.left + box.right) / 2, (c.owner.left + c.owner.right) / 2, 1);
            EXPECT_NEAR((box.top + box.bottom) / 2, (c.owner.top + c.owner.bottom) / 2, 1);
        }
        DestroyWindow(owner);
    }
    // A short one keeps to its one line.
    RECT box{};
    standin::SetBoxResponder([&](const standin::ShownBox& shown) {
        // Here the variable box receives the label's rectangle, not that of the whole message box.
        GetWindowRect(TextLabel(shown.box), &box);
        return IDOK;
    });
    MessageBoxA(nullptr, "Saved.", "Owner", MB_OK);
    EXPECT_LT(box.bottom - box.top, 20);
}

TEST_F(MessageBoxes, TaskModalBoxDisablesEveryWindowOfTheProgram) {
    // Neither window is passed as owner, so only MB_TASKMODAL can be what disables them.
    HWND a = Top("a"), b = Top("b");
    bool bothDisabled = false;
    standin::SetBoxResponder([&](const standin::ShownBox&) {
        bothDisabled = !IsWindowEnabled(a) && !IsWindowEnabled(b);
        return IDOK;
    });
    MessageBoxA(nullptr, "warning", nullptr, MB_ICONWARNING | MB_TASKMODAL);
    EXPECT_TRUE(bothDisabled);
    EXPECT_TRUE(IsWindowEnabled(a) && IsWindowEnabled(b));
    EXPECT_EQ(standin::ShownBoxes().back().caption, "Error") << "a box without caption is called Error";
}

} // namespace
