// The Scale dialog: widths, heights and percentages kept in step, the aspect kept on request,
// Apply through the callback, Cancel back to the start size.
#include "scaledlg.h"

#include "view_test.h"

#include <functional>
#include <optional>
#include <utility>

namespace {

// Sizes are set and read in this unit; the percentage boxes are addressed with unit -1.
constexpr UnitCode kInch = 1;

// The dialog is modal, so each test hands its edits and checks to Run as a function that works
// while the dialog is up. The calls the dialog makes back are gathered in applies and checked once
// Run has returned.
class ScaleDlgTest : public ViewTest {
  protected:
    // user is the fixture that Run passed to the dialog, which lets this static function reach
    // applies.
    static void Applied(void* user, double width, double height) {
        static_cast<ScaleDlgTest*>(user)->applies.emplace_back(width, height);
    }
    // Null when the control has no lasting wrapper object or the wrapper is no WNumbox.
    static WNumbox* Box(HWND dialog, int id) {
        return dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(GetDlgItem(dialog, id)));
    }
    // A value typed into a box and committed.
    static void Type(HWND dialog, int id, double value, UnitCode unit) {
        WNumbox* box = Box(dialog, id);
        ASSERT_NE(box, nullptr);
        box->SetValueInUnit(value, unit);
        // Sent after the value is in place, so that the dialog finds the new number when it
        // handles the notice.
        box->NotifyParent(kNbxCommitted);
    }
    static double Value(HWND dialog, int id, UnitCode unit) { return Box(dialog, id)->GetValueInUnit(unit); }
    static void Press(HWND dialog, int id) { ASSERT_TRUE(standin::PressDialogButton(dialog, id)); }

    // Returns the button that ended the dialog. The responder supplies no result itself, so act
    // has to finish by pressing OK or Cancel.
    INT_PTR Run(double* width, double* height, std::function<void(HWND)> act, bool callback = true) {
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            // Emptying act before the call makes it run once, even if the responder is asked again
            // while act is pressing buttons.
            if (act) std::exchange(act, nullptr)(d.dialog);
            return std::nullopt;
        });
        CScaleDlg dialog("Scale", callback ? &Applied : nullptr, this);
        return dialog.RunModal(width, height, kInch);
    }

    // One entry per callback, in call order. A new fixture starts it empty for each test, but
    // cases looped inside one test share it and must clear it.
    std::vector<std::pair<double, double>> applies;
};

TEST_F(ScaleDlgTest, OpensAbsoluteWithTheSizeAndFullPercentages) {
    double w = 4, h = 2;
    Run(&w, &h, [&](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, kIdcScaleAbsolute), 1u);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kIdcScaleWidth)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kIdcScaleWidthPercent)));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, kIdcScaleApply)));
        EXPECT_DOUBLE_EQ(Value(d, kIdcScaleWidth, kInch), 4.0);
        EXPECT_DOUBLE_EQ(Value(d, kIdcScaleHeight, kInch), 2.0);
        EXPECT_DOUBLE_EQ(Value(d, kIdcScaleWidthPercent, -1), 100.0);
        // A side may reach 30 inches: 750 % of 4 inches, 1500 % of 2.
        EXPECT_DOUBLE_EQ(Box(d, kIdcScaleWidthPercent)->GetMaxInUnit(-1), 750.0);
        EXPECT_DOUBLE_EQ(Box(d, kIdcScaleHeightPercent)->GetMaxInUnit(-1), 1500.0);
        Press(d, kIdcScaleProportional);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kIdcScaleWidth)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kIdcScaleWidthPercent)));
        EXPECT_EQ(IsDlgButtonChecked(d, kIdcScaleAbsolute), 0u);
        Press(d, IDCANCEL);
    });
    // No Apply was pressed, so Cancel has nothing to take back and makes no call.
    EXPECT_TRUE(applies.empty());
}

TEST_F(ScaleDlgTest, EditsKeepSizesAndPercentagesInStep) {
    struct Case {
        const char* name;
        bool keepAspect;
        int box;
        double value;
        double width, height, widthPercent, heightPercent;
    };
    // Every row starts at 4 by 2 inches. Width 6 is 6 / 4 = 150 %; with the aspect kept the height
    // follows to 2 * 1.5 = 3, without it the height stays at 2 and 100 %.
    const Case cases[] = {
        {"width", false, kIdcScaleWidth, 6, 6, 2, 150, 100},
        {"width kept", true, kIdcScaleWidth, 6, 6, 3, 150, 150},
        {"height kept", true, kIdcScaleHeight, 1, 2, 1, 50, 50},
        {"width %", false, kIdcScaleWidthPercent, 50, 2, 2, 50, 100},
        {"height % kept", true, kIdcScaleHeightPercent, 200, 8, 4, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, because OK writes the dialog's size back into them.
        double w = 4, h = 2;
        Run(&w, &h, [&](HWND d) {
            if (c.keepAspect) Press(d, kIdcScaleKeepAspect);
            Type(d, c.box, c.value, c.box == kIdcScaleWidth || c.box == kIdcScaleHeight ? kInch : -1);
            EXPECT_NEAR(Value(d, kIdcScaleWidth, kInch), c.width, 1e-9);
            EXPECT_NEAR(Value(d, kIdcScaleHeight, kInch), c.height, 1e-9);
            EXPECT_NEAR(Value(d, kIdcScaleWidthPercent, -1), c.widthPercent, 1e-9);
            EXPECT_NEAR(Value(d, kIdcScaleHeightPercent, -1), c.heightPercent, 1e-9);
            Press(d, IDOK);
        });
        EXPECT_NEAR(w, c.width, 1e-9);
        EXPECT_NEAR(h, c.height, 1e-9);
    }
}

TEST_F(ScaleDlgTest, KeepAspectTickedAfterAnEditFollowsThatEdit) {
    double w = 4, h = 2;
    Run(&w, &h, [&](HWND d) {
        Type(d, kIdcScaleHeight, 3, kInch);
        EXPECT_NEAR(Value(d, kIdcScaleWidth, kInch), 4.0, 1e-9);
        // The height was the last edit, so it leads: 3 / 2 = 150 %, and the width grows from 4 to
        // 6. Had the width led, the height would have gone back to 2.
        Press(d, kIdcScaleKeepAspect);
        EXPECT_NEAR(Value(d, kIdcScaleWidth, kInch), 6.0, 1e-9);
        EXPECT_NEAR(Value(d, kIdcScaleWidthPercent, -1), 150.0, 1e-9);
        Press(d, IDOK);
    });
    EXPECT_NEAR(w, 6.0, 1e-9);
    EXPECT_NEAR(h, 3.0, 1e-9);
}

TEST_F(ScaleDlgTest, ApplyCallsBackAndCancelReturnsToTheStartSize) {
    double w = 4, h = 2;
    EXPECT_EQ(Run(&w, &h,
                  [&](HWND d) {
                      Type(d, kIdcScaleWidth, 6, kInch);
                      Press(d, kIdcScaleApply);
                      Type(d, kIdcScaleHeight, 5, kInch);
                      Press(d, kIdcScaleApply);
                      Press(d, IDCANCEL);
                  }),
              IDCANCEL);
    // Each Apply reports the size of that moment. The third call comes from Cancel, which hands
    // over the start size so that the receiver can undo the earlier two.
    ASSERT_EQ(applies.size(), 3u);
    EXPECT_EQ(applies[0], std::make_pair(6.0, 2.0));
    EXPECT_EQ(applies[1], std::make_pair(6.0, 5.0));
    EXPECT_EQ(applies[2], std::make_pair(4.0, 2.0));
    EXPECT_DOUBLE_EQ(w, 4.0);
    EXPECT_DOUBLE_EQ(h, 2.0);
}

TEST_F(ScaleDlgTest, ApplyWithKeepAspectBringsTheSizeToTheStartRatio) {
    struct Case {
        const char* name;
        double startW, startH;
        int box;
        double value;
        std::vector<std::pair<double, double>> applies;
    };
    // The start ratio 4 : 2 turns height 3 into width 3 * 4 / 2 = 6, and width 2 into height 2 * 2
    // / 4 = 1.
    const Case cases[] = {
        // The height was edited last: the width follows it.
        {"height last", 4, 2, kIdcScaleHeight, 3, {{6, 3}}},
        {"width last", 4, 2, kIdcScaleWidth, 2, {{2, 1}}},
        // Square: both sides take the larger.
        {"square", 2, 2, kIdcScaleWidth, 3, {{3, 3}}},
        // No start height: nothing can be kept, nothing is applied.
        {"no height", 4, 0, kIdcScaleWidth, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        applies.clear();
        double w = c.startW, h = c.startH;
        Run(&w, &h, [&](HWND d) {
            // Typed before the tick so that only Apply brings the ratio back.
            Box(d, c.box)->SetValueInUnit(c.value, kInch);
            Box(d, c.box)->NotifyParent(kNbxCommitted);
            // BM_SETCHECK changes the tick without telling the parent, so the click notice is sent
            // by hand, with the id and button handle a real click carries.
            SendMessage(GetDlgItem(d, kIdcScaleKeepAspect), BM_SETCHECK, BST_CHECKED, 0);
            SendMessage(d, WM_COMMAND, MAKEWPARAM(kIdcScaleKeepAspect, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(d, kIdcScaleKeepAspect)));
            Press(d, kIdcScaleApply);
            Press(d, IDOK);
        });
        // Must hold before the loop, which indexes both lists by the same i. The OK after Apply
        // adds no entry of its own.
        ASSERT_EQ(applies.size(), c.applies.size());
        for (size_t i = 0; i < applies.size(); ++i) {
            EXPECT_NEAR(applies[i].first, c.applies[i].first, 1e-9);
            EXPECT_NEAR(applies[i].second, c.applies[i].second, 1e-9);
        }
    }
}

TEST_F(ScaleDlgTest, WithoutACallbackApplyIsHidden) {
    double w = 4, h = 2;
    Run(
        &w, &h,
        [&](HWND d) {
            // The first test is the counterpart: there a callback is given and Apply shows.
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kIdcScaleApply)));
            Press(d, IDCANCEL);
        },
        false);
    EXPECT_TRUE(applies.empty());
}

} // namespace
