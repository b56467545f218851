// The print dialogs answered through the dialog responder: the page range and its checks, the
// flags and blocks handed back, the default printer without a dialog, a printer DC, and the
// set-up dialog's orientation.
#include "suite_test.h"
#include "win32/commdlg.h"
#include "win32/dlgs.h"
#include "win32/gdi.h"
#include "win32/profile.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs PrintDlgA against a known printer set-up, with the test playing the user. SetUp empties the
// printer entries of the profile and prepares a request for pages 1 to 20; Respond then installs a
// function that gets the dialog and a round number, so a test can act again after a refused OK.
// Message texts gather in boxes_, and the results are read from pd_. The fixture owns the memory
// blocks and the DC that come back in pd_ and releases them in TearDown.
class PrintDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteProfileSectionA("Devices", "");
        // A null value deletes the entry, so no default printer is left over from an earlier test.
        WriteProfileStringA("windows", "device", nullptr);
        pd_.lStructSize = sizeof pd_;
        pd_.nFromPage = 1;
        pd_.nToPage = 1;
        pd_.nMinPage = 1;
        pd_.nMaxPage = 20;
        standin::SetBoxResponder([this](const standin::ShownBox& b) {
            boxes_.push_back(b.text);
            return IDOK;
        });
    }
    void TearDown() override {
        standin::SetDialogResponder(nullptr);
        standin::SetBoxResponder(nullptr);
        if (pd_.hDevMode) GlobalFree(pd_.hDevMode);
        if (pd_.hDevNames) GlobalFree(pd_.hDevNames);
        if (pd_.hDC) DeleteDC(pd_.hDC);
    }
    void Respond(const std::function<void(HWND, int)>& act) {
        round_ = 0;
        standin::SetDialogResponder([this, act](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            // Ends a dialog that no press has closed: act gets rounds 0 to 10, and the next call
            // cancels, so a failing test cannot loop forever.
            if (round_ > 10) return IDCANCEL;
            act(d.dialog, round_++);
            return std::nullopt;
        });
    }
    // The DEVNAMES fields are offsets from the start of the block, counted in characters, which
    // are bytes in the ANSI form. The text is copied into a string before the block is unlocked.
    std::string DevName(WORD DEVNAMES::*field) {
        auto* dn = static_cast<DEVNAMES*>(GlobalLock(pd_.hDevNames));
        std::string s = reinterpret_cast<const char*>(dn) + dn->*field;
        GlobalUnlock(pd_.hDevNames);
        return s;
    }
    PRINTDLGA pd_{};
    std::vector<std::string> boxes_;
    int round_ = 0;
};

TEST_F(PrintDialogs, PagesOutsideTheRangeAreRefusedAndTheChoiceComesBack) {
    bool fileShown = true;
    Respond([&](HWND dlg, int round) {
        // Round 0 asks for pages 3 to 25, and 25 is beyond the maximum of 20. Round 1 corrects
        // only the last page to 7; the 3 and the page-range button are still set from round 0,
        // which is why 3 to 7 comes back.
        if (round == 0) {
            fileShown = IsWindowVisible(GetDlgItem(dlg, chx1));
            CheckRadioButton(dlg, rad1, rad3, rad3);
            SetDlgItemInt(dlg, edt1, 3, FALSE);
            SetDlgItemInt(dlg, edt2, 25, FALSE);
            standin::PressDialogButton(dlg, IDOK);
        } else if (round == 1) {
            SetDlgItemInt(dlg, edt2, 7, FALSE);
            SetDlgItemInt(dlg, edt3, 2, FALSE);
            CheckDlgButton(dlg, chx2, BST_CHECKED);
            standin::PressDialogButton(dlg, IDOK);
        }
    });
    pd_.Flags = PD_NOSELECTION | PD_HIDEPRINTTOFILE | PD_RETURNDC;
    ASSERT_TRUE(PrintDlgA(&pd_));
    EXPECT_FALSE(fileShown);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("between 1 and 20"), std::string::npos);
    EXPECT_TRUE(pd_.Flags & PD_PAGENUMS);
    EXPECT_TRUE(pd_.Flags & PD_COLLATE);
    EXPECT_EQ(pd_.nFromPage, 3);
    EXPECT_EQ(pd_.nToPage, 7);
    EXPECT_EQ(pd_.nCopies, 2);
    // SetUp removed the listed printers, so this is the printer offered when the profile names
    // none.
    EXPECT_EQ(DevName(&DEVNAMES::wDeviceOffset), "Zelta File Printer");
    EXPECT_EQ(DevName(&DEVNAMES::wOutputOffset), "FILE:");
    ASSERT_NE(pd_.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(pd_.hDC, TECHNOLOGY), DT_RASPRINTER);
    auto* dm = static_cast<DEVMODEA*>(GlobalLock(pd_.hDevMode));
    EXPECT_EQ(dm->dmCopies, 2);
    GlobalUnlock(pd_.hDevMode);
}

TEST_F(PrintDialogs, TheDefaultComesBackWithoutADialog) {
    WriteProfileStringA("Devices", "Laser", "LASER,LPT1:");
    WriteProfileStringA("Devices", "Other", "OTHER,LPT2:");
    // The default names the second printer listed, so taking simply the first entry of "Devices"
    // would fail the checks below.
    WriteProfileStringA("windows", "device", "Other,OTHER,LPT2:");
    standin::SetDialogResponder([](const standin::ModalDialog&) -> std::optional<INT_PTR> {
        ADD_FAILURE() << "no dialog expected";
        return IDCANCEL;
    });
    pd_.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlgA(&pd_));
    EXPECT_EQ(DevName(&DEVNAMES::wDeviceOffset), "Other");
    EXPECT_EQ(DevName(&DEVNAMES::wDriverOffset), "OTHER");
    // pd_ still holds the two blocks from the first call, and that alone makes this otherwise
    // equal request fail.
    EXPECT_FALSE(PrintDlgA(&pd_)) << "PD_RETURNDEFAULT wants empty blocks";
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_RETDEFFAILURE));
}

TEST_F(PrintDialogs, SetupChoosesTheOrientationOfTheChosenPrinter) {
    Respond([&](HWND dlg, int) {
        CheckRadioButton(dlg, rad1, rad2, rad2);
        standin::PressDialogButton(dlg, IDOK);
    });
    pd_.Flags = PD_PRINTSETUP;
    ASSERT_TRUE(PrintDlgA(&pd_));
    auto* dm = static_cast<DEVMODEA*>(GlobalLock(pd_.hDevMode));
    EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
    GlobalUnlock(pd_.hDevMode);
    // Cancelled, nothing changes.
    Respond([&](HWND dlg, int) { standin::PressDialogButton(dlg, IDCANCEL); });
    // The blocks from the first call go in again here and stay with pd_, so TearDown frees them
    // once.
    EXPECT_FALSE(PrintDlgA(&pd_));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

} // namespace
