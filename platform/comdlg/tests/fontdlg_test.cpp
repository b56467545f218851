// The font dialog answered through the dialog responder: starting from the caller's LOGFONT,
// the choice coming back in the LOGFONT, point size, colour and font type, sizes checked on OK,
// the faces the flags let through, and the caller's mistakes refused.
#include "suite_test.h"
#include "win32/commdlg.h"
#include "win32/dlgs.h"
#include "win32/gdi.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Drives ChooseFontA without a user. A test fills the fixture's cf_, which points at lf_, and
// hands Respond a function; while ChooseFontA runs its modal dialog, that function reads and
// changes the controls through the helpers here and presses a button. What the controls show is
// copied into locals at that moment, since the window is gone once ChooseFontA returns; the
// results are then checked in cf_ and lf_. The responder must be installed before the call, and
// TearDown removes it along with the message-box responder.
std::string Text(HWND dlg, int id) {
    char text[64] = {};
    GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

// Picks an entry of a combo box as a person would: the selection, then its notification.
void Pick(HWND dlg, int id, const char* text) {
    HWND box = GetDlgItem(dlg, id);
    // The -1 starts the search at the top of the list. CB_SELECTSTRING takes the first entry that
    // begins with the text, ignoring case, so a text that begins several entries picks whichever
    // is listed first.
    SendMessageA(box, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    // Selecting by message sends the parent no CBN_SELCHANGE, so without this line the dialog
    // would not be told of the new choice.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

// Replaces the whole edit text in one step, then sends the dialog the CBN_EDITCHANGE that typing
// would cause.
void Type(HWND dlg, int id, const char* text) {
    SetDlgItemTextA(dlg, id, text);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

// Copies the entries of the face list in list order. CB_GETLBTEXT is told no buffer size, so the
// buffer must hold a full face name: LF_FACESIZE is 32, which is 31 characters and the terminator.
std::vector<std::string> Faces(HWND dlg) {
    std::vector<std::string> faces;
    HWND box = GetDlgItem(dlg, cmb1);
    for (LRESULT i = 0; i < SendMessageA(box, CB_GETCOUNT, 0, 0); ++i) {
        char text[LF_FACESIZE] = {};
        SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        faces.push_back(text);
    }
    return faces;
}

// Compares whole names, case included: "arial" would not match "Arial".
bool Has(const std::vector<std::string>& faces, const char* face) {
    return std::find(faces.begin(), faces.end(), face) != faces.end();
}

class FontDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        cf_.lStructSize = sizeof cf_;
        cf_.lpLogFont = &lf_;
        cf_.Flags = CF_SCREENFONTS;
    }
    void TearDown() override {
        standin::SetDialogResponder(nullptr);
        standin::SetBoxResponder(nullptr);
    }
    // Keeps its own copy of act, but whatever act captured by reference stays with the test, so
    // those locals must outlive the ChooseFontA call. Returning nullopt supplies no result from
    // the responder; the button that act presses decides how the dialog ends.
    void Respond(const std::function<void(HWND)>& act) {
        standin::SetDialogResponder([act](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            act(d.dialog);
            return std::nullopt;
        });
    }
    CHOOSEFONTA cf_{};
    LOGFONTA lf_{};
};

TEST_F(FontDialogs, StartsFromTheCallersFontAndGivesTheChoiceBack) {
    lstrcpynA(lf_.lfFaceName, "Times New Roman", LF_FACESIZE);
    lf_.lfHeight = -16; // 12 points on the 96-dot screen
    lf_.lfWeight = FW_BOLD;
    lf_.lfItalic = 1;
    lf_.lfUnderline = 1;
    cf_.Flags |= CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    cf_.rgbColors = RGB(255, 0, 0);
    std::string face, style, size, color;
    UINT underline = 0;
    Respond([&](HWND dlg) {
        face = Text(dlg, cmb1);
        style = Text(dlg, cmb2);
        size = Text(dlg, cmb3);
        color = Text(dlg, cmb4);
        underline = IsDlgButtonChecked(dlg, chx2);
        standin::PressDialogButton(dlg, IDOK);
    });
    ASSERT_TRUE(ChooseFontA(&cf_));
    EXPECT_EQ(face, "Times New Roman");
    EXPECT_EQ(style, "Bold Italic");
    EXPECT_EQ(size, "12");
    EXPECT_EQ(color, "Red");
    EXPECT_EQ(underline, static_cast<UINT>(BST_CHECKED));
    EXPECT_STREQ(lf_.lfFaceName, "Times New Roman");
    EXPECT_EQ(lf_.lfHeight, -16);
    EXPECT_EQ(lf_.lfWeight, FW_BOLD);
    EXPECT_EQ(lf_.lfItalic, 1);
    EXPECT_EQ(lf_.lfUnderline, 1);
    EXPECT_EQ(lf_.lfStrikeOut, 0);
    // iPointSize counts tenths of a point, so 12 points come back as 120 while lfHeight stays at
    // -16 pixels.
    EXPECT_EQ(cf_.iPointSize, 120);
    EXPECT_EQ(cf_.rgbColors, RGB(255, 0, 0));
    EXPECT_EQ(cf_.nFontType, BOLD_FONTTYPE | ITALIC_FONTTYPE | SCREEN_FONTTYPE);
}

TEST_F(FontDialogs, ChangesOfFaceStyleSizeAndEffects) {
    cf_.Flags |= CF_EFFECTS | CF_USESTYLE;
    // This buffer is both input and output: "Italic" goes in and "Regular" comes back. It must
    // therefore be a writable array of LF_FACESIZE characters, not a string literal.
    char style[LF_FACESIZE] = "Italic";
    cf_.lpszStyle = style;
    std::string shown;
    Respond([&](HWND dlg) {
        shown = Text(dlg, cmb2);
        Pick(dlg, cmb1, "Courier New");
        Pick(dlg, cmb2, "Regular");
        Type(dlg, cmb3, "10.5");
        CheckDlgButton(dlg, chx1, BST_CHECKED);
        Pick(dlg, cmb4, "Navy");
        standin::PressDialogButton(dlg, IDOK);
    });
    ASSERT_TRUE(ChooseFontA(&cf_));
    EXPECT_EQ(shown, "Italic") << "the caller's style name";
    EXPECT_STREQ(lf_.lfFaceName, "Courier New");
    EXPECT_EQ(cf_.iPointSize, 105);
    // 10.5 points * 96 / 72 = 14 pixels, negative because the height is that of the characters and
    // not of the cell.
    EXPECT_EQ(lf_.lfHeight, -14);
    EXPECT_EQ(lf_.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf_.lfItalic, 0);
    EXPECT_EQ(lf_.lfStrikeOut, 1);
    EXPECT_EQ(cf_.rgbColors, RGB(0, 0, 128));
    EXPECT_EQ(cf_.nFontType, REGULAR_FONTTYPE | SCREEN_FONTTYPE);
    EXPECT_STREQ(style, "Regular");
}

TEST_F(FontDialogs, AWrongSizeKeepsTheDialogWithItsMessage) {
    struct {
        DWORD flags;
        const char* typed;
        const char* message;
    } cases[] = {
        {CF_LIMITSIZE, "20", "Size must be between 8 and 12 points."},
        {CF_LIMITSIZE, "7", "Size must be between 8 and 12 points."},
        {0, "big", "Size must be a number."},
        {0, "", "Size must be a number."},
    };
    for (auto& c : cases) {
        // Assigned, not or-ed, so that CF_LIMITSIZE from an earlier case does not carry over to
        // the cases that test only for a number.
        cf_.Flags = CF_SCREENFONTS | c.flags;
        cf_.nSizeMin = 8;
        cf_.nSizeMax = 12;
        std::vector<std::string> boxes;
        standin::SetBoxResponder([&](const standin::ShownBox& b) {
            boxes.push_back(b.text);
            return IDOK;
        });
        bool stayed = false;
        Respond([&](HWND dlg) {
            Type(dlg, cmb3, c.typed);
            standin::PressDialogButton(dlg, IDOK);
            // Read between the two presses, because only here does it show that the first OK was
            // refused and left the window alive.
            stayed = IsWindow(dlg) != FALSE;
            // 10 is a number and lies within 8 to 12, so the second OK is accepted in each case
            // and ChooseFontA can return TRUE.
            Type(dlg, cmb3, "10");
            standin::PressDialogButton(dlg, IDOK);
        });
        ASSERT_TRUE(ChooseFontA(&cf_)) << c.typed;
        EXPECT_TRUE(stayed) << c.typed;
        // One box for two presses: the refused OK brought the message and the accepted one brought
        // none.
        ASSERT_EQ(boxes.size(), 1u) << c.typed;
        EXPECT_EQ(boxes[0], c.message);
        EXPECT_EQ(cf_.iPointSize, 100);
    }
}

TEST_F(FontDialogs, TheFlagsChooseTheFacesAndControls) {
    std::vector<std::string> all, fixed, ansi;
    // Starts as true so that the check for false below cannot pass unless the responder ran.
    bool effects = true;
    Respond([&](HWND dlg) {
        all = Faces(dlg);
        effects = IsWindowVisible(GetDlgItem(dlg, chx1)) != FALSE;
        standin::PressDialogButton(dlg, IDCANCEL);
    });
    EXPECT_FALSE(ChooseFontA(&cf_)) << "cancelled";
    // Cancelling and failing both return FALSE; an extended error of 0 is what marks a cancel.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(Has(all, "Arial"));
    EXPECT_TRUE(Has(all, "Courier New"));
    EXPECT_TRUE(Has(all, "Symbol"));
    EXPECT_FALSE(effects) << "effects only with CF_EFFECTS";
    cf_.Flags = CF_SCREENFONTS | CF_FIXEDPITCHONLY;
    Respond([&](HWND dlg) {
        fixed = Faces(dlg);
        standin::PressDialogButton(dlg, IDCANCEL);
    });
    ChooseFontA(&cf_);
    EXPECT_TRUE(Has(fixed, "Courier New"));
    EXPECT_FALSE(Has(fixed, "Arial"));
    cf_.Flags = CF_SCREENFONTS | CF_ANSIONLY;
    Respond([&](HWND dlg) {
        ansi = Faces(dlg);
        standin::PressDialogButton(dlg, IDCANCEL);
    });
    ChooseFontA(&cf_);
    EXPECT_TRUE(Has(ansi, "Arial"));
    EXPECT_FALSE(Has(ansi, "Symbol"));
}

// Takes the LOGFONT's address from lCustData at WM_INITDIALOG, whose lParam is the CHOOSEFONTA,
// and has the dialog fill that record at each later WM_COMMAND. Each answer overwrites the one
// before, so the test sees the last. Returning FALSE leaves the message to the dialog's own
// handling.
UINT_PTR CALLBACK AskingHook(HWND dlg, UINT msg, WPARAM, LPARAM lParam) {
    static LOGFONTA* into = nullptr;
    if (msg == WM_INITDIALOG)
        into = reinterpret_cast<LOGFONTA*>(reinterpret_cast<CHOOSEFONTA*>(lParam)->lCustData);
    if (msg == WM_COMMAND && into)
        SendMessageA(dlg, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(into));
    return FALSE;
}

TEST_F(FontDialogs, AHookAsksForTheCurrentFont) {
    LOGFONTA seen{};
    cf_.Flags |= CF_ENABLEHOOK;
    cf_.lpfnHook = AskingHook;
    cf_.lCustData = reinterpret_cast<LPARAM>(&seen);
    Respond([&](HWND dlg) {
        Pick(dlg, cmb1, "Arial");
        Pick(dlg, cmb2, "Bold");
        Type(dlg, cmb3, "24");
        // Ends with a cancel, so the font found in `seen` came through the hook's message and not
        // through an accepted choice.
        standin::PressDialogButton(dlg, IDCANCEL);
    });
    EXPECT_FALSE(ChooseFontA(&cf_));
    EXPECT_STREQ(seen.lfFaceName, "Arial");
    EXPECT_EQ(seen.lfWeight, FW_BOLD);
    // 24 points * 96 / 72 = 32 pixels.
    EXPECT_EQ(seen.lfHeight, -32);
}

TEST_F(FontDialogs, TheCallersMistakesAreRefused) {
    struct {
        const char* what;
        std::function<void(CHOOSEFONTA&)> spoil;
        DWORD error;
    } cases[] = {
        {"short record", [](CHOOSEFONTA& cf) { cf.lStructSize = 8; }, CDERR_STRUCTSIZE},
        {"hook asked, none given", [](CHOOSEFONTA& cf) { cf.Flags |= CF_ENABLEHOOK; }, CDERR_NOHOOK},
        {"largest below smallest",
         [](CHOOSEFONTA& cf) {
             cf.Flags |= CF_LIMITSIZE;
             cf.nSizeMin = 12;
             cf.nSizeMax = 8;
         },
         CFERR_MAXLESSTHANMIN},
        {"printer fonts without a printer",
         [](CHOOSEFONTA& cf) {
             // Assigning drops CF_SCREENFONTS from the fixture's flags; with no screen fonts asked
             // for and no printer DC, there is no source of fonts left.
             cf.Flags = CF_PRINTERFONTS;
             cf.hDC = nullptr;
         },
         CFERR_NOFONTS},
    };
    for (auto& c : cases) {
        // Each case spoils a fresh copy, so one mistake cannot hide behind another. The copy still
        // points at the fixture's lf_.
        CHOOSEFONTA cf = cf_;
        c.spoil(cf);
        bool shown = false;
        // Presses no button: it only records that a dialog appeared, which a refused call must not
        // let happen.
        Respond([&](HWND) { shown = true; });
        EXPECT_FALSE(ChooseFontA(&cf)) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
        EXPECT_FALSE(shown) << c.what;
    }
}

} // namespace
