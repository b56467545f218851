// Picture fields, colours and the browser preview.
#include "webemit_fixture.h"

#include "recfmt.h"
#include "webemit_res.h"

#include "win32/gdi.h"
#include "win32/profile.h"
#include "win32/standin_user.h"
#include "win32/user.h"
#include "win32/standin_dde.h"
#include "win32/user_dde.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using webemit_test::B;

// Exercises the picture side of the filter through its bound functions: turning a field format
// into an image macro, painting tints, editing frame settings in a dialog, and opening a page in a
// browser. The tests set numbered fields on format_ through the recfmt library, hand the format to
// the filter and compare the text or fields that come back. Dialogs, process starts and DDE
// requests are answered or recorded by the standin layer, whose hooks outlast a single call and so
// are switched off again by the test or by TearDown. The recfmt library has to be loaded before
// format_ is created and freed only after it is destroyed.
class Pictures : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA("webemit.flt");
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(FltBindWeb(module_, flt_));
        recfmt_ = LoadLibraryA(kRecFmtModule);
        ASSERT_NE(recfmt_, nullptr);
        ASSERT_TRUE(RecFmtBind(recfmt_, fmt_));
        format_ = fmt_.create();
    }
    void TearDown() override {
        // The responders installed by the tests hold references to locals of the test body, so
        // none may stay installed once that body has returned.
        standin::SetDialogResponder(nullptr);
        // Has to run before recfmt_ is freed, because destroy is a function inside that library.
        fmt_.destroy(format_);
        FreeLibrary(recfmt_);
        FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
    HMODULE recfmt_ = nullptr;
    FltWebFunctions flt_;
    RecFmtLibrary fmt_{};
    FieldFormat* format_ = nullptr;
};

TEST_F(Pictures, PictureFieldsBecomeImageMacros) {
    const std::string q = B(20);
    struct Case {
        int mode;
        const char* folder;
        const char* frame;
        int fileAddress;
        const char* alt;
        std::string text;
    };
    // Mode 0 joins folder, name and extension, mode 1 leaves the extension out, and mode 2 uses
    // the name alone. A folder's trailing backslash does not give a second slash, and the file
    // address form turns "C:" into "C|". In the frame text the digits choose vertical alignment,
    // side, size and alternate text in that order: "1210" gives MIDDLE, RIGHT and WIDTH=120 with
    // no ALT. The short "20" gives no alignment at all.
    const std::vector<Case> cases = {
        {0, "C:\\pics", "1210", 0, "",
         "{CREATEFRAME:SRC=" + q + "C:/pics/fish.gif" + q + " ALIGN=MIDDLE ALIGN=RIGHT WIDTH=120}"},
        {1, "C:\\pics\\", "0001", 1, "",
         "{CREATEFRAME:SRC=" + q + "file:///C|/pics/fish" + q + " ALT=" + q + B(1) + "}"},
        {2, "ignored", "20", 0, "A fish",
         "{CREATEFRAME:SRC=" + q + "fish" + q + " ALT=" + q + "A fish" + q + "}"},
    };
    for (const Case& c : cases) {
        fmt_.setByte(4, c.mode, format_);
        fmt_.setText(5, c.folder, format_);
        fmt_.setText(6, "gif", format_);
        fmt_.setText(9, c.frame, format_);
        fmt_.setNumber(11, 120, format_);
        // A height of 0 leaves HEIGHT out, even where the frame's third digit asks for the size.
        fmt_.setNumber(12, 0, format_);
        fmt_.setByte(17, c.fileAddress, format_);
        fmt_.setText(8, c.alt, format_);
        EXPECT_EQ(flt_.FileFmt("fish", format_), c.text) << c.frame;
    }
    // Mode 2 and the alternate text "A fish" are still set from the last case. The fourth digit of
    // "2111" overrides that text: ALT is left open after its quote, ending in control byte 1, so
    // that the next field can supply the words.
    fmt_.setByte(2, 1, format_);
    fmt_.setNumber(18, 3, format_);
    fmt_.setText(9, "2111", format_);
    fmt_.setNumber(12, 80, format_);
    EXPECT_EQ(flt_.FileFmt("fish", format_),
              "{CREATEFRAME:SRC=" + q + "fish" + q +
                  " ISMAP ALIGN=BOTTOM ALIGN=LEFT WIDTH=120 HEIGHT=80 BORDER=3 ALT=" + q + B(1) + "}");
}

TEST_F(Pictures, TintsAndColoursFillRectangles) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4); // a memory context's own would be monochrome
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    struct Case {
        const char* colour;
        COLORREF rgb;
    };
    // Two-digit codes pick a tint, while six digits are read as hexadecimal red, green and blue,
    // so "102030" gives 0x10, 0x20, 0x30. A null colour paints white.
    const std::vector<Case> cases = {
        {"27", RGB(255, 31, 31)},      {"00", RGB(255, 255, 255)}, {"20", RGB(255, 255, 255)},
        {"18", RGB(0, 0, 0)},          {"53", RGB(159, 255, 255)}, {"102030", RGB(0x10, 0x20, 0x30)},
        {nullptr, RGB(255, 255, 255)},
    };
    RECT all = {0, 0, 4, 4};
    for (const Case& c : cases) {
        flt_.DrawTint(dc, &all, c.colour);
        EXPECT_EQ(GetPixel(dc, 1, 1), c.rgb) << (c.colour ? c.colour : "null");
    }
    // The bitmap has to leave the context first, since GDI does not delete a bitmap that is still
    // selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(Pictures, TheFrameDialogEditsTheFormat) {
    fmt_.setText(9, "1", format_); // too short: repaired to "0000"
    fmt_.setText(8, "old text", format_);
    fmt_.setNumber(11, 10, format_);
    FltModuleRecord moduleRecord{module_};
    FltFrameRequest request{nullptr, format_, &moduleRecord};
    std::vector<std::string> seen;
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        HWND dialog = d.dialog;
        seen.push_back(d.caption);
        // The repaired frame "0000" has its size digit off, so the width box starts disabled while
        // the border box does not depend on that digit.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_FRAME_WIDTH)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_FRAME_BORDER)));
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FRAME_TOP), BST_CHECKED);
        standin::PressDialogButton(dialog, IDC_FRAME_SIZE);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_FRAME_WIDTH)));
        standin::PressDialogButton(dialog, IDC_FRAME_MIDDLE);
        standin::PressDialogButton(dialog, IDC_FRAME_RIGHT);
        standin::PressDialogButton(dialog, IDC_FRAME_ALT_FROM_FIELD);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_FRAME_ALT_TEXT)));
        struct Entry {
            int control;
            const char* text;
        };
        // Entries count only while their box has the focus; invalid ones are ignored.
        for (Entry e : {Entry{IDC_FRAME_WIDTH, "12.7 "}, Entry{IDC_FRAME_HEIGHT, "-4"},
                        Entry{IDC_FRAME_BORDER, "2x"}}) {
            SetFocus(GetDlgItem(dialog, e.control));
            SetDlgItemTextA(dialog, e.control, e.text);
        }
        SetFocus(GetDlgItem(dialog, IDC_FRAME_BORDER));
        // The height box was focused and then left, so "99" is ignored and the height stays 0. The
        // alternate text set next is kept, although its box is neither focused nor enabled.
        SetDlgItemTextA(dialog, IDC_FRAME_HEIGHT, "99"); // not focused
        SetDlgItemTextA(dialog, IDC_FRAME_ALT_TEXT, "new text");
        standin::PressDialogButton(dialog, IDOK);
        // An empty answer leaves the result to the button pressed, so CreateFrame returns IDOK
        // here and IDCANCEL in the second dialog.
        return std::nullopt;
    });
    EXPECT_EQ(flt_.CreateFrame(nullptr, "Picture", &request), IDOK);
    EXPECT_EQ(seen, std::vector<std::string>{"Create Frame"});
    // The digits follow the buttons pressed: middle 1, right 2, size 1, alternate text from a
    // field 1.
    EXPECT_STREQ(fmt_.text(9, format_), "1211");
    // "12.7 " is accepted and loses its fraction, replacing the 10 set at the start.
    EXPECT_EQ(fmt_.number(11, format_), 12);
    EXPECT_EQ(fmt_.number(12, format_), 0);
    EXPECT_EQ(fmt_.number(18, format_), 0);
    EXPECT_STREQ(fmt_.text(8, format_), "new text");
    // Field 16 tells the two endings apart: 42 after OK, 0 after Cancel.
    EXPECT_EQ(fmt_.number(16, format_), 42);

    // Cancel keeps what was changed while the dialog was open, and does not confirm.
    RecFmtLibrary fmt = fmt_;
    FieldFormat* other = fmt.create();
    FltFrameRequest second{nullptr, other, &moduleRecord};
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        standin::PressDialogButton(d.dialog, IDC_FRAME_BOTTOM);
        standin::PressDialogButton(d.dialog, IDCANCEL);
        return std::nullopt;
    });
    EXPECT_EQ(flt_.CreateFrame(nullptr, "Picture", &second), IDCANCEL);
    EXPECT_STREQ(fmt.text(9, other), "2000");
    EXPECT_EQ(fmt.number(16, other), 0);
    fmt.destroy(other);
}

TEST_F(Pictures, ThePreviewStartsTheChosenBrowser) {
    std::string page = standin::DataRoot() + "/page.htm";
    std::ofstream(page) << "<P>x";
    standin::RecordProcessStarts(true);
    SetEnvironmentVariableA("HOTJAVA_HOME", nullptr);
    // The page exists, so the refusal comes from the missing HOTJAVA_HOME; choice "3" builds its
    // program path from that variable.
    EXPECT_EQ(flt_.ToDTPEx(nullptr, "3", page.c_str()), 0);
    EXPECT_TRUE(standin::TakeProcessStarts().empty());
    EXPECT_EQ(flt_.ToDTPEx(nullptr, "0", (standin::DataRoot() + "/missing.htm").c_str()), 0);
    EXPECT_EQ(flt_.ToDTPEx(nullptr, "0", standin::DataRoot().c_str()), 0); // a folder
    EXPECT_TRUE(standin::TakeProcessStarts().empty());

    SetEnvironmentVariableA("HOTJAVA_HOME", "C:\\HotJava");
    std::filesystem::create_directories(standin::HostPath("C:\\site"));
    std::ofstream(standin::HostPath("C:\\site\\page.htm")) << "<P>x";
    EXPECT_EQ(flt_.ToDTPEx(nullptr, "3", "C:\\site\\page.htm"), 1);
    EXPECT_EQ(flt_.ToDTPEx(nullptr, "0", "C:\\site\\page.htm"), 1);
    std::vector<standin::ProcessStart> starts = standin::TakeProcessStarts();
    // Recording and the variable are reset before the first ASSERT, which would leave the test
    // early and carry them into later ones.
    standin::RecordProcessStarts(false);
    SetEnvironmentVariableA("HOTJAVA_HOME", nullptr);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].program, "C:\\HotJava\\bin\\HotJava.exe");
    EXPECT_EQ(starts[0].parameters, "file://C//site/page.htm");
    EXPECT_EQ(starts[0].verb, "open");
    // Choice "0" starts the page itself, with no program named and no parameters.
    EXPECT_EQ(starts[1].program, "C:\\site\\page.htm");
    EXPECT_EQ(starts[1].parameters, "");
}

TEST_F(Pictures, TheFirstBrowserIsAskedThroughDde) {
    std::filesystem::create_directories(standin::HostPath("C:\\site"));
    std::ofstream(standin::HostPath("C:\\site\\page.htm")) << "<P>x";
    int calls = 0;
    standin::SetDdeServer("IExplore", "WWW_OpenURL", [&](const std::string&) -> UINT {
        return ++calls < 3 ? DMLERR_BUSY : DMLERR_NO_ERROR; // busy twice, then done
    });
    standin::RecordProcessStarts(true);
    EXPECT_EQ(flt_.ToDTPEx(nullptr, "1", "C:\\site\\page.htm"), 1);
    std::vector<standin::ProcessStart> starts = standin::TakeProcessStarts();
    standin::RecordProcessStarts(false);
    // The handler refers to the local calls, so it is removed before any ASSERT can end the test.
    standin::SetDdeServer("IExplore", "WWW_OpenURL", nullptr);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, "IEXPLORE.EXE");
    EXPECT_EQ(starts[0].parameters, "-nohome");
    std::vector<standin::DdeExecute> executes = standin::TakeDdeExecutes();
    // Two busy answers and one success make three requests, yet the browser is started only once.
    ASSERT_EQ(executes.size(), 3u);
    EXPECT_EQ(executes[2].command, "\"file:C:\\site\\page.htm\",,-1,,,,,");
    EXPECT_EQ(executes[2].answer, static_cast<UINT>(DMLERR_NO_ERROR));
}

} // namespace
