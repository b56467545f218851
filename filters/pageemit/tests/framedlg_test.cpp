// The "Create Frame" dialog run through the dialog manager with a person's clicks and keys: size
// modes and what they enable, lengths in the chosen unit, the field name, the host's messages,
// OK and Cancel. The frame-tag palette is in the import tests (it needs the application).
#include "pageemit_fixture.h"

#include "pageemit_res.h"

#include <string>
#include <vector>

namespace {

// Drives the modal dialog from inside a responder and checks what it shows, what it stores in the
// field format and what it tells its host. Run installs the responder, which hands the dialog to
// the test's lambda and returns no result of its own, so the button the lambda clicks decides the
// outcome. The helpers act on controls and pump messages, so that a check on the next line sees
// the effect. After the dialog has closed, the test compares the result, the final format and the
// messages that HostProc gathered in g_hostMessages.
struct HostMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because a window procedure has no access to the test object; SetUp empties it for each
// test.
std::vector<HostMessage> g_hostMessages;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The whole range is recorded, so an unexpected message inside it breaks the exact comparison
    // in the first test.
    if (message >= 1159 && message <= 1164) g_hostMessages.push_back({message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

std::string TextOf(HWND dialog, int id) {
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool Enabled(HWND dialog, int id) {
    // A control that does not exist also reads as disabled, because IsWindowEnabled fails on a
    // null handle.
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

// Replaces a box's text by typing, as a person would.
void Type(HWND dialog, int id, const char* text) {
    HWND box = GetDlgItem(dialog, id);
    // The key helpers take no window, so the box must have the focus before any key is pressed.
    SetFocus(box);
    SendMessageA(box, EM_SETSEL, 0, -1);
    // Deleting the selection first means that an empty text simply clears the box.
    standin::PressKey(VK_DELETE);
    standin::TypeText(text);
    standin::PumpMessages();
}

void Click(HWND dialog, int id) {
    standin::ClickWindow(GetDlgItem(dialog, id), 4, 4);
    standin::PumpMessages();
}

class CreateFrameDialog : public pageemit_test::FieldFormatTest {
  protected:
    void SetUp() override {
        FieldFormatTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "FrameDialogHost";
        // The class outlives a test, so registering it again in the same process fails; the result
        // is ignored because the window can use the existing class.
        RegisterClassA(&wc);
        host_ = CreateWindowExA(0, "FrameDialogHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 500,
                                400, nullptr, nullptr, nullptr, nullptr);
        g_hostMessages.clear();
    }
    void TearDown() override {
        // The responder refers to arguments of Run that no longer exist, so it must not be called
        // again.
        standin::SetDialogResponder(nullptr);
        if (host_) DestroyWindow(host_);
        FieldFormatTest::TearDown();
    }
    INT_PTR Run(const char* fieldName, const std::function<void(HWND)>& person) {
        // Both records live on this stack frame, which is enough because the call returns only
        // once the dialog has ended.
        FltModuleRecord record{module_};
        FltFrameRequest request{host_, format_, &record};
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            EXPECT_EQ(d.caption, "Create Frame");
            person(d.dialog);
            return std::nullopt;
        });
        return flt_.FltCreateFrame(host_, fieldName, &request);
    }

    HWND host_ = nullptr;
};

TEST_F(CreateFrameDialog, SizeModesEnableTheirControlsAndEntriesReachTheFormat) {
    fmt_.setNumber(1, 5, format_); // a text frame
    fmt_.setByte(10, 1, format_);  // millimetres
    // Lengths are stored in thousandths of a millimetre: 20000 is shown as "20".
    fmt_.setNumber(11, 20000, format_);
    fmt_.setNumber(12, 10000, format_);
    fmt_.setText(8, "Side", format_);
    fmt_.setNumber(15, 2, format_);
    fmt_.setByte(14, 'T', format_);
    INT_PTR result = Run("Orders:Picture", [&](HWND dialog) {
        HWND anchors = GetDlgItem(dialog, IDC_FRAME_ANCHOR);
        EXPECT_EQ(SendMessageA(anchors, CB_GETCOUNT, 0, 0), 4); // "In-Line" .. "Same Page"
        // The anchor list starts at the index kept in number 15, set to 2 above.
        EXPECT_EQ(SendMessageA(anchors, CB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_FRAME_UNITS, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(TextOf(dialog, IDC_FRAME_WIDTH), "20");
        EXPECT_EQ(TextOf(dialog, IDC_FRAME_HEIGHT), "10");
        EXPECT_EQ(TextOf(dialog, IDC_FRAME_TAG), "Side");
        // "As frame tag": the tag counts, the size does not.
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FRAME_AS_TAG), BST_CHECKED);
        EXPECT_FALSE(Enabled(dialog, IDC_FRAME_WIDTH));
        EXPECT_FALSE(Enabled(dialog, IDC_FRAME_UNITS));
        EXPECT_TRUE(Enabled(dialog, IDC_FRAME_TAG));
        EXPECT_TRUE(Enabled(dialog, IDOK));
        Type(dialog, IDC_FRAME_TAG, "");
        EXPECT_FALSE(Enabled(dialog, IDOK)); // no tag
        // The button takes the part of the field name after the separator: "Orders:Picture" gives
        // "Picture".
        Click(dialog, IDC_FRAME_FIELD_NAME);
        EXPECT_EQ(TextOf(dialog, IDC_FRAME_TAG), "Picture");
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_FRAME_TAG));
        EXPECT_TRUE(Enabled(dialog, IDOK));

        // "Custom override": the tag goes; width and height must both be valid.
        Click(dialog, IDC_FRAME_CUSTOM);
        // The mode reaches the format at the click, without waiting for OK.
        EXPECT_EQ(fmt_.character(14, format_), 'C');
        EXPECT_EQ(TextOf(dialog, IDC_FRAME_TAG), "");
        EXPECT_FALSE(Enabled(dialog, IDC_FRAME_TAG));
        EXPECT_TRUE(Enabled(dialog, IDC_FRAME_HEIGHT));
        Type(dialog, IDC_FRAME_WIDTH, "25.5");
        EXPECT_EQ(fmt_.number(11, format_), 25500);
        Type(dialog, IDC_FRAME_HEIGHT, "-3"); // invalid: not stored, OK refused
        EXPECT_EQ(fmt_.number(12, format_), 10000);
        EXPECT_FALSE(Enabled(dialog, IDOK));
        Type(dialog, IDC_FRAME_HEIGHT, "5");
        EXPECT_EQ(fmt_.number(12, format_), 5000);
        EXPECT_TRUE(Enabled(dialog, IDOK));

        // A new unit shows the lengths in it and is kept.
        SetFocus(GetDlgItem(dialog, IDC_FRAME_UNITS));
        // Down moves from unit 1 to unit 2, centimetres: 25500 is then shown as 25500 / 10000 =
        // 2.55 while the stored number stays the same.
        standin::PressKey(VK_DOWN);
        standin::PumpMessages();
        EXPECT_EQ(fmt_.number(10, format_), 2);
        EXPECT_EQ(TextOf(dialog, IDC_FRAME_WIDTH), "2.55");
        EXPECT_EQ(TextOf(dialog, IDC_FRAME_HEIGHT), "0.5");
        EXPECT_EQ(fmt_.number(11, format_), 25500);

        // "To text extent": a width only.
        Click(dialog, IDC_FRAME_TEXT_EXTENT);
        EXPECT_EQ(fmt_.character(14, format_), 'X');
        EXPECT_FALSE(Enabled(dialog, IDC_FRAME_HEIGHT));
        EXPECT_FALSE(Enabled(dialog, IDC_FRAME_TAG));
        Type(dialog, IDC_FRAME_WIDTH, "wide");
        EXPECT_FALSE(Enabled(dialog, IDOK));
        // Read in the unit now chosen, so 3 cm is stored as 30000.
        Type(dialog, IDC_FRAME_WIDTH, "3");
        EXPECT_EQ(fmt_.number(11, format_), 30000);

        SetFocus(anchors);
        // Up moves the anchor from index 2 to 1, the value expected in number 15 at the end.
        standin::PressKey(VK_UP);
        standin::PumpMessages();
        Click(dialog, IDC_FRAME_HELP);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(fmt_.character(14, format_), 'X');
    EXPECT_EQ(fmt_.number(11, format_), 30000);
    // The height typed in custom mode stays stored although "To text extent" disables its box.
    EXPECT_EQ(fmt_.number(12, format_), 5000);
    EXPECT_EQ(fmt_.number(10, format_), 2);
    EXPECT_EQ(fmt_.number(15, format_), 1);
    EXPECT_EQ(fmt_.number(16, format_), 42);
    // Custom mode emptied the tag, and the later change of mode does not bring "Side" back.
    EXPECT_STREQ(fmt_.text(8, format_), "");
    std::vector<UINT> messages;
    for (const HostMessage& m : g_hostMessages)
        messages.push_back(m.message);
    ASSERT_EQ(messages, (std::vector<UINT>{1159, 1163, 1161}));
    EXPECT_EQ(g_hostMessages[0].lParam, 101);
    EXPECT_EQ(g_hostMessages[1].lParam, reinterpret_cast<LPARAM>(module_));
    EXPECT_EQ(g_hostMessages[2].wParam, 101u);
}

TEST_F(CreateFrameDialog, OnlyTextFramesTakeTheTextExtentAndCancelConfirmsNothing) {
    fmt_.setNumber(1, 6, format_); // a picture frame kept in "To text extent"
    fmt_.setByte(14, 'X', format_);
    fmt_.setText(8, "Old", format_);
    INT_PTR result = Run("Pictures.LogoOfTheCompanyLarge", [&](HWND dialog) {
        EXPECT_FALSE(Enabled(dialog, IDC_FRAME_TEXT_EXTENT));
        // The stored mode is not available to a picture frame, so the dialog shows "As frame tag"
        // instead.
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FRAME_AS_TAG), BST_CHECKED);
        EXPECT_EQ(fmt_.character(14, format_), 'X'); // the buttons only
        EXPECT_TRUE(Enabled(dialog, IDC_FRAME_TAG));
        Click(dialog, IDC_FRAME_FIELD_NAME);
        // A dot separates the field name just as the colon does, and the tag is cut after
        // "LogoOfTheCompany".
        EXPECT_EQ(TextOf(dialog, IDC_FRAME_TAG), "LogoOfTheCompany"); // 16 characters
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // The button had filled the tag box with another name, but after Cancel the format still has
    // the old one.
    EXPECT_STREQ(fmt_.text(8, format_), "Old");
    EXPECT_EQ(fmt_.number(16, format_), 0);
}

} // namespace
