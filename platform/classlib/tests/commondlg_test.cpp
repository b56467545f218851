// The common dialog objects: the file dialog's hook reaches the object (a refused name keeps
// the dialog), the colour dialog takes a colour set through the object, the print dialog finds
// the default printer.
#include "classlib/commondlg.h"
#include "classlib/files.h"

#include "win32/dlgs.h"
#include "win32/kernel.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Drives the file, colour, print and font dialog objects without a user. A test that shows a
// dialog first installs a dialog responder, which runs while the dialog is up, works its controls
// and presses its buttons; a returned value ends the dialog with that result, while nullopt leaves
// the outcome to the pressed button. DoModal therefore has to come after the responder is set, and
// the choices are read from the object once it returns. The fixture removes the responder after
// each test.
class PickyDialog : public CFileDialog {
  public:
    PickyDialog()
        : CFileDialog(TRUE, "txt", nullptr, OFN_FILEMUSTEXIST, "Text (*.txt)|*.txt|All (*.*)|*.*||") {}
    int asked = 0;
    int folderChanges = 0;
    std::string folderSeen;

  protected:
    BOOL OnFileNameOK() override {
        // The folder is taken here because the hook runs while the dialog is still up.
        folderSeen = GetFolderPath().str();
        // Nonzero refuses the name: the first call compares 1 == 1 and keeps the dialog, the
        // second compares 2 == 1 and lets it close.
        return ++asked == 1; // the first name is refused
    }
    void OnFolderChange() override { ++folderChanges; }
};

class ClasslibCommonDialogs : public ::testing::Test {
  protected:
    // Responders capture locals of the test by reference, so one left installed would refer to
    // objects that are gone.
    void TearDown() override { standin::SetDialogResponder(nullptr); }
};

TEST_F(ClasslibCommonDialogs, TheFileDialogsHookReachesTheObject) {
    CreateDirectoryA("C:\\cdlg", nullptr);
    // OFN_FILEMUSTEXIST accepts only an existing file, so the file has to be there before OK is
    // pressed.
    CFile("C:\\cdlg\\notes.txt", CFile::modeCreate | CFile::modeWrite).Close();
    PickyDialog d;
    d.m_ofn.lpstrInitialDir = "C:\\cdlg";
    bool stayed = false;
    int rounds = 0;
    standin::SetDialogResponder([&](const standin::ModalDialog& m) -> std::optional<INT_PTR> {
        // A further round means both presses failed to close the dialog; cancelling ends it, and
        // the IDOK check below then fails instead of looping.
        if (rounds++ > 0) return IDCANCEL;
        SetDlgItemTextA(m.dialog, edt1, "notes");
        standin::PressDialogButton(m.dialog, IDOK);
        // Sampled between the two presses, since the second one closes the window.
        stayed = IsWindow(m.dialog) && IsWindowVisible(m.dialog);
        standin::PressDialogButton(m.dialog, IDOK);
        return std::nullopt;
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_TRUE(stayed) << "a refused name keeps the dialog";
    EXPECT_EQ(d.asked, 2);
    EXPECT_EQ(d.folderSeen, "C:\\cdlg");
    EXPECT_STREQ(d.GetFileName(), "notes.txt") << "the default extension was added";
    EXPECT_STREQ(d.GetFileExt(), "txt");
    EXPECT_STREQ(d.GetFileTitle(), "notes");
    // Position 0 means that the full path begins with the folder.
    EXPECT_EQ(d.GetPathName().Find("C:\\cdlg\\"), 0);
}

TEST_F(ClasslibCommonDialogs, ColourAndPrinter) {
    // Starting from another colour shows that the result comes from SetCurrentColor and not from
    // the initial value.
    CColorDialog colour(RGB(9, 9, 9), CC_FULLOPEN);
    standin::SetDialogResponder([&](const standin::ModalDialog& m) -> std::optional<INT_PTR> {
        colour.SetCurrentColor(RGB(1, 2, 3));
        standin::PressDialogButton(m.dialog, IDOK);
        return std::nullopt;
    });
    EXPECT_EQ(colour.DoModal(), IDOK);
    EXPECT_EQ(colour.GetColor(), RGB(1, 2, 3));

    CPrintDialog print(FALSE);
    ASSERT_TRUE(print.GetDefaults());
    EXPECT_FALSE(print.GetDeviceName().IsEmpty());
    EXPECT_EQ(print.GetFromPage(), -1) << "no range asked for";
    EXPECT_GE(print.GetCopies(), 1);
}

TEST_F(ClasslibCommonDialogs, TheFontDialogKeepsTheChoice) {
    LOGFONTA initial{};
    lstrcpynA(initial.lfFaceName, "Arial", LF_FACESIZE);
    initial.lfHeight = -13; // 10 points on the screen
    CFontDialog dialog(&initial);
    dialog.m_cf.rgbColors = RGB(0, 128, 0);
    LOGFONTA current{};
    standin::SetDialogResponder([&](const standin::ModalDialog& m) -> std::optional<INT_PTR> {
        // Selecting by message sends the parent no CBN_SELCHANGE, so the notice is sent by hand
        // for the dialog to take up the new style.
        HWND box = ::GetDlgItem(m.dialog, cmb2);
        ::SendMessageA(box, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Bold"));
        ::SendMessageA(m.dialog, WM_COMMAND, MAKEWPARAM(cmb2, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
        dialog.GetCurrentFont(&current);
        standin::PressDialogButton(m.dialog, IDOK);
        return std::nullopt;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    standin::SetDialogResponder(nullptr);
    EXPECT_EQ(current.lfWeight, FW_BOLD) << "the font shown while the dialog is up";
    EXPECT_STREQ(dialog.GetFaceName(), "Arial");
    EXPECT_STREQ(dialog.GetStyleName(), "Bold");
    EXPECT_TRUE(dialog.IsBold());
    EXPECT_FALSE(dialog.IsItalic());
    // The size is in tenths of a point: at 96 dots per inch 13 pixels are 9.75 points, rounded to
    // 10, which gives 100.
    EXPECT_EQ(dialog.GetSize(), 100);
    EXPECT_EQ(dialog.GetColor(), RGB(0, 128, 0));
}

} // namespace
