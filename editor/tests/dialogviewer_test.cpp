// The Custom Rotate dialog: applied angles and directions, OK without Apply, Cancel taking back
// everything applied, and its help.
#include "dialogviewer.h"

#include "view_test.h"

#include <functional>
#include <optional>
#include <utility>

namespace {

class CustomRotateTest : public ViewTest {
  protected:
    WNumbox* Angle(HWND dialog) {
        return dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(GetDlgItem(dialog, kIdcRotateAngle)));
    }
    void Type(HWND dialog, double degrees) {
        WNumbox* box = Angle(dialog);
        ASSERT_NE(box, nullptr);
        box->SetValueInUnit(degrees, 16);
    }
    // Runs the dialog; the steps act on it in turn as soon as it shows, and the last ends it.
    INT_PTR Run(CImageView* view, std::vector<std::function<void(HWND)>> steps) {
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            for (auto& step : std::exchange(steps, {}))
                step(d.dialog);
            return std::nullopt;
        });
        CCustomRotate dialog(view, nullptr);
        dialogDirection = -1;
        INT_PTR result = dialog.DoModal();
        dialogDirection = dialog.Direction();
        applied = dialog.AppliedTotal();
        return result;
    }
    static void Press(HWND dialog, int id) { ASSERT_TRUE(standin::PressDialogButton(dialog, id)); }

    RecordingView view;
    int dialogDirection = -1;
    int applied = 0;
};

TEST_F(CustomRotateTest, OkWithoutApplyRotatesOnceByTheTypedAngle) {
    INT_PTR result = Run(&view, {[&](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, kIdcRotateCounterClockwise), 1u);
        EXPECT_EQ(IsDlgButtonChecked(d, kIdcRotateClockwise), 0u);
        Type(d, 45);
        Press(d, IDOK);
    }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(view.rotations, std::vector<int>({45}));
}

TEST_F(CustomRotateTest, ApplyingAndClosingTotals) {
    struct Case {
        const char* name;
        std::vector<std::function<void(HWND)>> steps;
        std::vector<int> rotations;
        INT_PTR result;
        int total;
    };
    auto type = [this](double v) { return [this, v](HWND d) { Type(d, v); }; };
    auto press = [](int id) { return [id](HWND d) { Press(d, id); }; };
    const Case cases[] = {
        // Two Applies of 30 degrees, then Cancel: one rotation by -60 takes both back.
        {"cancel",
         {type(30), press(kIdcRotateApply), press(kIdcRotateApply), press(IDCANCEL)},
         {30, 30, -60},
         IDCANCEL,
         60},
        // OK after Apply with nothing changed does not rotate again.
        {"ok after apply", {type(30), press(kIdcRotateApply), press(IDOK)}, {30}, IDOK, 30},
        // OK after a changed angle applies the new one.
        {"ok after change", {type(30), press(kIdcRotateApply), type(10), press(IDOK)}, {30, 10}, IDOK, 40},
        // Clockwise negates the angle; Cancel then turns back the other way.
        {"clockwise",
         {type(90), press(kIdcRotateClockwise), press(kIdcRotateApply), press(IDCANCEL)},
         {-90, 90},
         IDCANCEL,
         -90},
        // The direction buttons take the direction at once, so OK sees nothing changed.
        {"direction",
         {type(20), press(kIdcRotateApply), press(kIdcRotateClockwise), press(IDOK)},
         {20},
         IDOK,
         20},
        // Cancel without Apply changes nothing.
        {"nothing", {type(30), press(IDCANCEL)}, {}, IDCANCEL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.rotations.clear();
        EXPECT_EQ(Run(&view, c.steps), c.result);
        EXPECT_EQ(view.rotations, c.rotations);
        EXPECT_EQ(applied, c.total);
    }
}

TEST_F(CustomRotateTest, DirectionButtonsAreExclusive) {
    Run(&view, {[&](HWND d) {
        Press(d, kIdcRotateClockwise);
        EXPECT_EQ(IsDlgButtonChecked(d, kIdcRotateCounterClockwise), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, kIdcRotateClockwise), 1u);
        Press(d, kIdcRotateCounterClockwise);
        EXPECT_EQ(IsDlgButtonChecked(d, kIdcRotateCounterClockwise), 1u);
        Press(d, IDCANCEL);
    }});
    EXPECT_EQ(dialogDirection, 1);
}

TEST_F(CustomRotateTest, WithoutAViewNothingIsApplied) {
    EXPECT_EQ(Run(nullptr, {[&](HWND d) {
                      Type(d, 30);
                      Press(d, kIdcRotateApply);
                      Press(d, IDOK);
                  }}),
              IDOK);
    EXPECT_EQ(applied, 0);
}

TEST_F(CustomRotateTest, TheAngleBoxTakesWholeDegreesUpToAFullTurn) {
    Run(&view, {[&](HWND d) {
        WNumbox* box = Angle(d);
        ASSERT_NE(box, nullptr);
        EXPECT_DOUBLE_EQ(box->GetMinInUnit(16), 0.0);
        EXPECT_DOUBLE_EQ(box->GetMaxInUnit(16), 360.0);
        Press(d, IDOK);
    }});
}

TEST_F(CustomRotateTest, HelpButtonAsksForTheDialogsContext) {
    Run(&view, {[&](HWND d) {
        Press(d, IDHELP);
        Press(d, IDCANCEL);
    }});
    const auto& requests = standin::HelpRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(requests.back().data, kHelpCustomRotate);
    EXPECT_NE(requests.back().file.find("pixfolio.hlp"), std::string::npos);
}

} // namespace
#include <cstdio>
