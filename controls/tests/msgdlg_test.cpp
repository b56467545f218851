/*
 * Runs CMessageDlg modally and checks the buttons it shows, their layout and the value each way of
 * ending it returns. Answer installs a responder that copies the open dialog into `shown` and then
 * calls the test's own action, which presses a button, sends a message or does nothing. Ask or
 * ShowText returns once the dialog has ended, so each test calls Answer first and reads `shown`
 * afterwards. A button's command id is its answer bit shifted left by two, a relation many of the
 * expectations rest on.
 */
#include "controls_test.h"
#include "msgdlg.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// What one dialog looked like while open. The four vectors run in parallel: index i describes the
// same button in each of them, and the message text control is left out.
struct Shown {
    std::vector<std::string> labels;
    std::vector<int> ids;
    std::vector<RECT> rects;      // client coordinates of the dialog
    std::vector<bool> inTextFont; // each button draws in the font of the message's text
    RECT client = {};
    int defaultId = 0;
    std::string caption, text;
};

class MessageDlgTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // Makes MFC load resources such as the button labels from the library's module instead of
        // the test program.
        AfxSetResourceHandle(LibResourceModule);
    }
    // Records the dialog, then `act` ends it (or returns nothing to let it end by Cancel).
    void Answer(const std::function<std::optional<INT_PTR>(HWND)>& act) {
        standin::SetDialogResponder([this, act](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            // Just the first dialog after a reset is recorded and acted on; a later one gets no
            // answer from here. A test that loops must therefore call shown.reset() before each
            // pass.
            if (shown) return std::nullopt;
            shown.emplace();
            GetClientRect(d.dialog, &shown->client);
            char text[300];
            GetWindowTextA(d.dialog, text, sizeof text);
            shown->caption = text;
            GetDlgItemTextA(d.dialog, kMessageDlgText, text, sizeof text);
            shown->text = text;
            // DM_GETDEFID returns the id in the low word and a flag in the high word, hence
            // LOWORD.
            shown->defaultId = LOWORD(SendMessageA(d.dialog, DM_GETDEFID, 0, 0));
            // Walks the children in z-order, so the expected label and id lists depend on that
            // order as well as on the set of buttons.
            for (HWND c = GetWindow(d.dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                int id = GetDlgCtrlID(c);
                if (id == kMessageDlgText) continue;
                GetWindowTextA(c, text, sizeof text);
                RECT r;
                GetWindowRect(c, &r);
                // Treats the RECT as two points and maps both corners from the screen to the
                // dialog's client area.
                MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT*>(&r), 2);
                shown->labels.push_back(text);
                shown->ids.push_back(id);
                shown->rects.push_back(r);
                HFONT textFont = reinterpret_cast<HFONT>(
                    SendMessageA(GetDlgItem(d.dialog, kMessageDlgText), WM_GETFONT, 0, 0));
                // A null text font counts as false, so two controls that both report no font do
                // not pass as matching.
                shown->inTextFont.push_back(
                    textFont && reinterpret_cast<HFONT>(SendMessageA(c, WM_GETFONT, 0, 0)) == textFont);
            }
            return act(d.dialog);
        });
    }
    std::optional<Shown> shown;
};

int ButtonWidth() {
    return 7 * LOWORD(GetDialogBaseUnits());
}

TEST_F(MessageDlgTest, AskShowsYesNoCancelWithYesAsDefault) {
    Answer([](HWND d) -> std::optional<INT_PTR> {
        // kMsgNo is 0x40, so the command sent is 0x100, the second id in the list below.
        standin::PressDialogButton(d, kMsgNo << 2);
        return std::nullopt;
    });
    CMessageDlg dlg;
    // The mask 0x142 is 0x2 + 0x40 + 0x100; shifted left by two these give the ids 0x8, 0x100 and
    // 0x400.
    EXPECT_EQ(dlg.Ask(0x142, 2, "Update", "Would you like to update\n pic.kvx ?"), INT_PTR(kMsgNo));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->labels, (std::vector<std::string>{"&Yes", "&No", "Cancel"}));
    EXPECT_EQ(shown->ids, (std::vector<int>{0x8, 0x100, 0x400}));
    EXPECT_EQ(shown->inTextFont, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(shown->defaultId, 0x8);
    EXPECT_EQ(shown->caption, "Update");
    EXPECT_EQ(shown->text, "Would you like to update\n pic.kvx ?");
    // Left to right, one pitch apart, along the bottom edge.
    ASSERT_EQ(shown->rects.size(), 3u);
    int pitch = shown->rects[1].left - shown->rects[0].left;
    EXPECT_GT(pitch, ButtonWidth());
    EXPECT_EQ(shown->rects[2].left - shown->rects[1].left, pitch);
    EXPECT_EQ(shown->rects[0].bottom, shown->client.bottom - 4);
}

TEST_F(MessageDlgTest, ASingleButtonIsCentred) {
    Answer([](HWND d) -> std::optional<INT_PTR> {
        standin::PressDialogButton(d, kMsgOk << 2);
        return std::nullopt;
    });
    CMessageDlg dlg;
    EXPECT_EQ(dlg.ShowText("Unable to open"), INT_PTR(kMsgOk));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->caption, "Message");
    EXPECT_EQ(shown->labels, (std::vector<std::string>{"OK"}));
    // The default id reported here is IDOK, not the shifted id kMsgOk << 2 that the responder
    // presses.
    EXPECT_EQ(shown->defaultId, IDOK);
    EXPECT_EQ(shown->rects[0].left, shown->client.right / 2 - ButtonWidth() / 2);
    EXPECT_EQ(shown->rects[0].right - shown->rects[0].left, ButtonWidth());
}

TEST_F(MessageDlgTest, TooManyButtonsStartAtTheSmallGap) {
    Answer([](HWND) -> std::optional<INT_PTR> { return std::nullopt; });
    CMessageDlg dlg;
    // 0x1FF sets nine bits, which gives the nine buttons counted below.
    dlg.Ask(0x1FF, 1, "All", "Every button");
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->labels.size(), 9u);
    int bx = LOWORD(GetDialogBaseUnits());
    EXPECT_EQ(shown->rects[0].left, bx);
    // The pitch is one button plus one base unit, the same gap as before the first button and
    // after the last.
    EXPECT_EQ(shown->rects[1].left - shown->rects[0].left, ButtonWidth() + bx);
    EXPECT_EQ(shown->labels[3], "Yes &All");
    // The dialog grew to hold them all.
    EXPECT_EQ(shown->client.right, shown->rects[8].right + bx);
}

TEST_F(MessageDlgTest, EachButtonAnswersItsOwnBit) {
    for (int bit = 0; bit < kMessageDlgButtons; ++bit) {
        SCOPED_TRACE(bit);
        UINT button = 1u << bit;
        shown.reset();
        Answer([button](HWND d) -> std::optional<INT_PTR> {
            standin::PressDialogButton(d, static_cast<int>(button << 2));
            return std::nullopt;
        });
        CMessageDlg dlg;
        // Cancel is bit 8, above the other buttons tried, so the button under test comes first in
        // the labels. When the bit is Cancel itself, the mask holds just that one button.
        EXPECT_EQ(dlg.Ask(button | kMsgCancel, 1, "Caption", "Text"), INT_PTR(button));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->labels.front(), std::string(CMessageDlg::LoadText(kMessageDlgFirstLabel + bit)));
    }
}

TEST_F(MessageDlgTest, CancelCloseAndEnterResults) {
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
        INT_PTR result;
    };
    // The mask used below has no Cancel button, yet IDCANCEL and closing the window must still
    // answer kMsgCancel. Command 1 answers 0, which is what 1 shifted right by two gives.
    const Case cases[] = {
        {"escape without a Cancel button", [](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); },
         kMsgCancel},
        {"closing the window", [](HWND d) { SendMessageA(d, WM_CLOSE, 0, 0); }, kMsgCancel},
        {"command 1", [](HWND d) { SendMessageA(d, WM_COMMAND, IDOK, 0); }, 0},
        {"Retry", [](HWND d) { standin::PressDialogButton(d, kMsgRetry << 2); }, kMsgRetry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.reset();
        // Holding `c` by reference works because Ask runs the whole dialog before this pass of the
        // loop ends.
        Answer([&c](HWND d) -> std::optional<INT_PTR> {
            c.act(d);
            return std::nullopt;
        });
        CMessageDlg dlg;
        EXPECT_EQ(dlg.Ask(kMsgYes | kMsgRetry, 2, "Caption", "Text"), c.result);
    }
}

TEST_F(MessageDlgTest, EnterGivesTheDefaultAnswer) {
    for (MessageButton answer : {kMsgYes, kMsgNo}) {
        SCOPED_TRACE(answer == kMsgYes ? "Yes" : "No");
        shown.reset();
        Answer([](HWND) -> std::optional<INT_PTR> {
            standin::PressKey(VK_RETURN);
            return std::nullopt;
        });
        CMessageDlg dlg;
        // Both answers are tried so that a fixed default cannot pass: with No as default, Return
        // must give 0x40 and the default id must be 0x100.
        EXPECT_EQ(dlg.Ask(kMsgYes | kMsgNo, MsgDefault(answer), "Caption", "Text"), INT_PTR(answer));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->defaultId, static_cast<int>(answer << 2));
    }
}

TEST_F(MessageDlgTest, MissingStringsFallBackToTheirId) {
    EXPECT_EQ(std::string(CMessageDlg::LoadText(28704)), "&Yes");
    // An id without a string yields a text naming the id, so the caller still gets something to
    // show.
    EXPECT_EQ(std::string(CMessageDlg::LoadText(29999)), "ResId = 29999");
}

} // namespace
