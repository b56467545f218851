// A dialog of numeric boxes on a real display against its reference picture.
#include "numbox.h"
#include "presenter_screen.h"

#include "classlib/dialog.h"

namespace {

// Width in inches, height in millimetres, border in points.
class SizesDialog : public CDialog {
  public:
    SizesDialog() : CDialog(800u) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        struct Box {
            int id;
            UnitCode unit;
            double value;
        } boxes[] = {{801, 1, 2.5}, {802, 2, 40}, {803, 4, 12}};
        // The list carries no count; the -1 marks its end.
        static const UnitCode kUnits[] = {1, 2, 4, -1};
        for (int i = 0; i < 3; ++i) {
            // Only a control that already has a permanent WNumbox object comes back from the
            // lookup and the cast. For another one the result is null and the box is left as it
            // is.
            auto* box = dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, boxes[i].id)));
            if (!box) continue;
            box->AttachControls(this, 0, 811 + i, 821 + i, 0, nullptr);
            box->SetUnitsRange(0, 1000, boxes[i].value, kUnits, boxes[i].unit, 0, 0, boxes[i].unit);
        }
        ::SetFocus(::GetDlgItem(m_hWnd, IDOK)); // no caret blinking in a field
        // FALSE tells the dialog manager that the focus has been set here; TRUE would let it move
        // the focus to the first control.
        return FALSE;
    }
};

// Registers the numeric box class before a dialog is created, since the template's boxes need it
// to exist.
class NumboxScreen : public PresenterScreen {
  protected:
    void SetUp() override {
        PresenterScreen::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(NumboxRegisterClass(), 0);
    }
    void TearDown() override {
        if (display) NumboxUnregisterClass();
        PresenterScreen::TearDown();
    }
};

TEST_F(NumboxScreen, ADialogOfBoxesInThreeUnitsMatchesItsReferencePicture) {
    SizesDialog dialog;
    ASSERT_TRUE(dialog.Create(800u));
    dialog.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog.ShowWindow(SW_SHOW);
    Settle();
    char text[32] = "";
    ::GetWindowTextA(::GetDlgItem(::GetDlgItem(dialog.m_hWnd, 802), kNumboxEditId), text, sizeof text);
    EXPECT_STREQ(text, UnitsFormat(UnitsToInternal(2, 0, 40), 2, 0, 0));

    ExpectScreen(dialog.m_hWnd, "numbox_sizes");
    dialog.DestroyWindow();
}

} // namespace
