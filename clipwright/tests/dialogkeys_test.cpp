// clipwright's tool dialogs as a person meets them: Tab and Shift+Tab move through every control,
// also out of the numeric boxes, Alt and a mnemonic reach their control from anywhere, each dialog
// looks as its reference picture shows it once the focus has gone round, and Custom Rotate's
// pictures turn the way their directions do.
#include "clip_fixture.h"
#include "dialog_keys.h"
#include "scale_modes.h"

#include "dialogviewer.h"
#include "kvxview.h"
#include "scaledlg.h"

#include <algorithm>

namespace clipwright_test {
namespace {

using dialog_keys::FocusedControl;
using dialog_keys::Step;

const std::string kGolden = std::string(CLIPWRIGHT_TEST_SOURCE_DIR) + "/golden";

// Tab goes round the controls and back, Shift+Tab the other way; `order` is the round from the
// first control.
void ExpectRound(HWND, const std::vector<int>& forward, const std::vector<int>& backward,
                 const std::vector<int>& order) {
    std::vector<int> round = order;
    round.push_back(order.front());
    EXPECT_EQ(forward, round);
    std::vector<int> back(round.rbegin(), round.rend());
    EXPECT_EQ(backward, back);
}

TEST_F(ClipTest, CustomRotateAtTheKeyboard) {
    ASSERT_TRUE(Start(Line()));
    const std::vector<int> order = {
        kIdcRotateAngle, kIdcRotateCounterClockwise, IDOK, IDCANCEL, kIdcRotateApply, IDHELP};
    std::vector<int> forward, backward, afterMnemonic;
    std::vector<Step> steps =
        dialog_keys::TabRound(static_cast<int>(order.size()), &forward, &backward,
                              [&](HWND d) { dialog_keys::ExpectDialogScreen(d, kGolden, "custom_rotate"); });
    steps.push_back([&](HWND d) {
        backward.push_back(FocusedControl(d));
        standin::PressKey('I', false, false, true); // D&irection:
    });
    steps.push_back([&](HWND d) {
        afterMnemonic.push_back(FocusedControl(d));
        standin::PressKey('R', false, false, true); // &Rotation:
    });
    steps.push_back([&](HWND d) {
        afterMnemonic.push_back(FocusedControl(d));
        standin::TypeText("30");
        standin::PressKey('A', false, false, true); // &Apply, from inside the box
    });
    steps.push_back([&](HWND) {
        EXPECT_TRUE(View()->m_modified) << "Apply rotated the picture";
        standin::PressKey(VK_RETURN);
    });
    dialog_keys::TypeInto([&] { Frame()->SendMessage(WM_COMMAND, ID_ROTATE_CUSTOM); }, steps);
    AnswerDialogs();
    ExpectRound(nullptr, forward, backward, order);
    EXPECT_EQ(afterMnemonic, (std::vector<int>{kIdcRotateCounterClockwise, kIdcRotateAngle}));
}

// The picture beside each direction shows its turn. Both arrows have their head at the top; the
// arc between tail and head passes the right of the picture for a counter-clockwise turn (six,
// three, twelve o'clock) and the left for a clockwise one. The default direction applies the
// angle as typed, counter-clockwise.
TEST_F(ClipTest, EachDirectionsPictureTurnsItsWay) {
    ASSERT_TRUE(Start(Line()));
    // Dark pixels of the picture's middle third of rows, left and right of its middle (the
    // picture is the box of the button's dark pixels).
    auto sides = [](HWND button) {
        RECT r;
        GetWindowRect(button, &r);
        HDC screen = GetDC(nullptr);
        auto dark = [&](int x, int y) {
            COLORREF c = GetPixel(screen, x, y);
            return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 64;
        };
        RECT box = {r.right, r.bottom, r.left, r.top};
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (dark(x, y))
                    box = {std::min(box.left, LONG(x)), std::min(box.top, LONG(y)),
                           std::max(box.right, LONG(x + 1)), std::max(box.bottom, LONG(y + 1))};
        std::pair<int, int> counts{0, 0};
        int height = box.bottom - box.top, middle = (box.left + box.right) / 2;
        for (int y = box.top + height / 3; y < box.top + 2 * height / 3; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (dark(x, y)) (x < middle ? counts.first : counts.second)++;
        ReleaseDC(nullptr, screen);
        return counts;
    };
    std::pair<int, int> counterClockwise, clockwise;
    dialog_keys::TypeInto([&] { Frame()->SendMessage(WM_COMMAND, ID_ROTATE_CUSTOM); }, {[&](HWND d) {
                              counterClockwise = sides(GetDlgItem(d, kIdcRotatePictureLeft));
                              clockwise = sides(GetDlgItem(d, kIdcRotatePictureRight));
                              standin::PressKey(VK_ESCAPE);
                          }});
    AnswerDialogs();
    EXPECT_EQ(counterClockwise.first, 0);
    EXPECT_GT(counterClockwise.second, 0);
    EXPECT_GT(clockwise.first, 0);
    EXPECT_EQ(clockwise.second, 0);
}

TEST_F(ClipTest, ScaleAtTheKeyboard) {
    ASSERT_TRUE(Start(Line()));
    // Absolute: the percentages are off the round.
    const std::vector<int> order = {kIdcScaleAbsolute,   kIdcScaleWidth, kIdcScaleHeight,
                                    kIdcScaleKeepAspect, IDOK,           IDCANCEL,
                                    kIdcScaleApply,      IDHELP};
    std::vector<int> forward, backward, afterMnemonic;
    std::string widthUnit, heightUnit;
    std::vector<Step> steps =
        dialog_keys::TabRound(static_cast<int>(order.size()), &forward, &backward, [&](HWND d) {
            char text[64] = "";
            GetDlgItemTextA(d, kIdcScaleWidthUnit, text, sizeof text);
            widthUnit = text;
            GetDlgItemTextA(d, kIdcScaleHeightUnit, text, sizeof text);
            heightUnit = text;
            dialog_keys::ExpectDialogScreen(d, kGolden, "scale");
        });
    steps.push_back([&](HWND d) {
        backward.push_back(FocusedControl(d));
        standin::PressKey(VK_TAB); // into the width box
    });
    steps.push_back([&](HWND) { standin::PressKey('E', false, false, true); }); // H&eight :
    steps.push_back([&](HWND d) {
        afterMnemonic.push_back(FocusedControl(d));
        standin::PressKey('M', false, false, true); // &Maintain Aspect Ratio, from inside the box
    });
    steps.push_back([&](HWND d) {
        afterMnemonic.push_back(FocusedControl(d));
        EXPECT_EQ(IsDlgButtonChecked(d, kIdcScaleKeepAspect), 1u);
        standin::PressKey('W', false, false, true); // &Width :
    });
    steps.push_back([&](HWND d) {
        afterMnemonic.push_back(FocusedControl(d));
        standin::PressKey(VK_ESCAPE);
    });
    dialog_keys::TypeInto([&] { Frame()->SendMessage(WM_COMMAND, ID_IMAGE_SCALE); }, steps);
    AnswerDialogs();
    ExpectRound(nullptr, forward, backward, order);
    EXPECT_EQ(afterMnemonic, (std::vector<int>{kIdcScaleHeight, kIdcScaleKeepAspect, kIdcScaleWidth}));
    // The unit labels name the boxes' unit, inches in its short form, from the program's
    // resource library.
    EXPECT_EQ(widthUnit, "in");
    EXPECT_EQ(heightUnit, "in");
}

// Absolute and Proportional are one group: choosing either, by any means, clears the other and
// hands the input to its own boxes.
TEST_F(ClipTest, ScaleSwitchesBetweenAbsoluteAndProportionalBothWays) {
    ASSERT_TRUE(Start(Line()));
    std::vector<std::string> seen;
    dialog_keys::TypeInto([&] { Frame()->SendMessage(WM_COMMAND, ID_IMAGE_SCALE); },
                          dialog_keys::ModeSwitches(&seen));
    AnswerDialogs();
    EXPECT_EQ(seen, dialog_keys::ModeSwitchesExpected());
}

} // namespace
} // namespace clipwright_test
