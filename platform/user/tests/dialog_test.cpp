// Dialogs: templates from resources and memory, WM_INITDIALOG and focus, the keyboard of the
// dialog manager (Tab, arrows, Return, Escape, mnemonics), buttons, modal loops and responders.
#include "user_test.h"

#include "../dialog.h"
#include "../menu.h"

#include <cstring>

using namespace usertest;

namespace {

// Writes a DLGTEMPLATE with its items as Windows keeps it in memory.
class TemplateBuilder {
  public:
    // Writes the header. Sizes are in dialog units and the position is fixed at (10, 10). The item
    // count starts at 0 and is patched by Item, so a template can be used after any number of
    // items.
    TemplateBuilder(DWORD style, const char* caption, short cx, short cy) {
        Dword(style | DS_SETFONT);
        Dword(0);
        // Two double words come before it, so the count sits at byte 8 and the position at bytes
        // 10 and 12.
        countAt_ = bytes_.size();
        Word(0);
        Word(10), Word(10), Word(static_cast<WORD>(cx)), Word(static_cast<WORD>(cy));
        Word(0); // no menu
        Word(0); // the dialog class
        Text(caption);
        // DS_SETFONT is set above, so the point size and face name must follow the caption;
        // without them the items would be read from the wrong place.
        Word(8);
        Text("MS Sans Serif");
    }
    // Appends one control and returns the builder, so calls can be chained. The order of the calls
    // is the order of the controls, which decides tab order and which control lies on top.
    TemplateBuilder& Item(const char* cls, const char* text, WORD id, DWORD style, short x, short y, short cx,
                          short cy) {
        // An item has to start at a multiple of 4 bytes: after 58 bytes, two zeros bring it to 60.
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(static_cast<WORD>(x)), Word(static_cast<WORD>(y)), Word(static_cast<WORD>(cx)),
            Word(static_cast<WORD>(cy));
        Word(id);
        // 0xFFFF says that a predefined class number follows instead of a name: 0x80 is a button,
        // 0x81 an edit. Any other class name given here becomes 0x82, a static.
        Word(0xFFFF);
        Word(std::strcmp(cls, "Button") == 0 ? 0x80 : std::strcmp(cls, "Edit") == 0 ? 0x81 : 0x82);
        Text(text);
        // No creation data follows the item.
        Word(0);
        ++count_;
        // Patches the low byte of the count word only, which is enough for up to 255 items.
        bytes_[countAt_] = static_cast<BYTE>(count_);
        return *this;
    }
    // Points into bytes_, so it holds only while the builder lives and no further Item is added.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

  private:
    // Low byte first, as the template is read as little-endian words.
    void Word(WORD v) {
        bytes_.push_back(static_cast<BYTE>(v));
        bytes_.push_back(static_cast<BYTE>(v >> 8));
    }
    void Dword(DWORD v) {
        Word(static_cast<WORD>(v));
        Word(static_cast<WORD>(v >> 16));
    }
    // Widens each character to 16 bits and ends with a zero word. The cast to unsigned char keeps
    // characters above 127 from being sign-extended.
    void Text(const char* s) {
        for (; *s; ++s)
            Word(static_cast<unsigned char>(*s));
        Word(0);
    }
    std::vector<BYTE> bytes_;
    size_t countAt_ = 0;
    int count_ = 0;
};

// What the dialog procedure saw, and when it should end the dialog. Both are kept in a global,
// since the procedure has no access to the test object.
struct Commands {
    std::vector<std::pair<int, int>> seen; // id, notification
    int endOn = -1;                        // EndDialog when this id comes
};
Commands g_commands;
LPARAM g_initParam = 0;

// Records commands and the creation parameter. It ends the dialog on IDOK, IDCANCEL or the id in
// endOn, with that id as the result. A modeless dialog outlives EndDialog here: one test sends it
// Escape and then Return and sees both commands.
INT_PTR CALLBACK RecordingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        g_initParam = lParam;
        // TRUE leaves the first focus to the dialog manager, which the focus tests rely on.
        return TRUE;
    }
    if (msg == WM_COMMAND) {
        g_commands.seen.push_back({LOWORD(wParam), HIWORD(wParam)});
        if (LOWORD(wParam) == g_commands.endOn || LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(dlg, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

class Dialogs : public UserTest {
  protected:
    // Clears what an earlier test recorded. LOWORD gives 0 to 65535, so -2 matches no id and only
    // IDOK and IDCANCEL end a dialog until a test sets endOn.
    void SetUp() override {
        UserTest::SetUp();
        g_commands = Commands{};
        g_commands.endOn = -2;
    }
    // Delivers injected input through the dialog manager, as a modeless dialog's loop does.
    void Pump(HWND dlg) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dlg, &m)) {
                // Only for messages the dialog manager did not take; dispatching one it has
                // handled would deliver it twice.
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
    }
    // Opens the test program's dialog 100 with 77 as its parameter, shows it and pumps until it is
    // painted. A failure is only noted here, so the test gets the null handle. The caller destroys
    // the dialog.
    HWND Prefs() {
        HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(100), nullptr, RecordingProc, 77);
        EXPECT_NE(dlg, nullptr);
        ShowWindow(dlg, SW_SHOW);
        standin::PumpMessages();
        return dlg;
    }
};

TEST_F(Dialogs, ResourceDialogComesUpWithFocusOnTheFirstTabStop) {
    HWND dlg = Prefs();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(g_initParam, 77);
    char caption[32];
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Preferences");
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11));
    // The answer packs two words: the default button's id in the low one and the DC_HASDEFID mark
    // in the high one.
    EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    // Dialog units: 4 across are the average width of the 52 letters in the template's font,
    // 8 down its character height.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SIZE letters{};
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    SelectObject(dc, old);
    DeleteDC(dc);
    // Averages over the 52 letters and rounds: a width of 312 gives 312 / 26 = 12, then (12 + 1) /
    // 2 = 6.
    int cx = (letters.cx / 26 + 1) / 2, cy = tm.tmHeight;
    EXPECT_GE(cx, 5);
    EXPECT_LE(cx, 7);
    // 4 by 8 dialog units are exactly one base unit each way, so the mapped rectangle shows cx and
    // cy directly.
    RECT r{0, 0, 4, 8};
    MapDialogRect(dlg, &r);
    EXPECT_EQ(r.right, cx);
    EXPECT_EQ(r.bottom, cy);
    RECT client;
    GetClientRect(dlg, &client);
    // The template is 160 by 90 units, converted with rounding to the nearest pixel. With cx 6 the
    // width is (960 + 2) / 4 = 240, with cy 13 the height is (1170 + 4) / 8 = 146.
    EXPECT_EQ(client.right, (160 * cx + 2) / 4);
    EXPECT_EQ(client.bottom, (90 * cy + 4) / 8);
    DestroyWindow(dlg);
}

TEST_F(Dialogs, TabArrowsReturnAndEscape) {
    HWND dlg = Prefs();
    CheckRadioButton(dlg, 13, 14, 13); // the checked radio button is the group's tab stop
    struct Step {
        UINT vk;
        bool shift;
        int focus; // the control focused after the key
    } steps[] = {
        {VK_TAB, false, 12},  {VK_TAB, false, 13},      {VK_TAB, false, IDOK}, {VK_TAB, false, IDCANCEL},
        {VK_TAB, false, 11},  {VK_TAB, true, IDCANCEL}, {VK_TAB, true, IDOK},  {VK_TAB, true, 13},
        {VK_DOWN, false, 14}, {VK_DOWN, false, 13},
    };
    // Each step starts from the focus the last one left, so their order matters. Tab goes 11, 12,
    // 13, IDOK, IDCANCEL and round to 11 again. It passes over 14, which the arrows reach, and
    // Down on 14 wraps to 13 within the group.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.vk);
        standin::PressKey(s.vk, s.shift);
        Pump(dlg);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus);
    }
    // Arrowing through automatic radio buttons checks them.
    EXPECT_EQ(IsDlgButtonChecked(dlg, 13), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 14), BST_UNCHECKED);
    // Return presses the default button, Escape means Cancel.
    g_commands.seen.clear();
    // The focus is on radio button 13 by now, not on a push button, so the Return that follows
    // goes to the default button, IDOK.
    standin::PressKey(VK_ESCAPE);
    Pump(dlg);
    standin::PressKey(VK_RETURN);
    Pump(dlg);
    EXPECT_EQ(g_commands.seen,
              (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}, {IDOK, BN_CLICKED}}));
    DestroyWindow(dlg);
}

TEST_F(Dialogs, ReturnOnAFocusedPushButtonPressesThatButton) {
    HWND dlg = Prefs();
    // TRUE as the last argument says that the first one is a control's handle and not a direction.
    // The message also moves the default look between buttons, which the next checks depend on.
    SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, IDCANCEL), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON)
        << "the focused push button looks like the default one";
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, IDOK), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    // IDOK is still the dialog's default id, but Return goes to the push button that has the
    // focus.
    standin::PressKey(VK_RETURN);
    Pump(dlg);
    ASSERT_EQ(g_commands.seen.size(), 1u);
    EXPECT_EQ(g_commands.seen[0].first, IDCANCEL);
    // Moving the focus to a check box gives the default look back.
    SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 12)), TRUE);
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, IDOK), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    DestroyWindow(dlg);
}

TEST_F(Dialogs, CheckBoxesMnemonicsAndClose) {
    HWND dlg = Prefs();
    HWND check = GetDlgItem(dlg, 12);
    // Point (3, 3) is just inside the control. The click both checks the box and gives it the
    // focus, so the space bar below goes to it.
    standin::ClickWindow(check, 3, 3);
    Pump(dlg);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 12), BST_CHECKED);
    EXPECT_EQ(GetFocus(), check);
    standin::PressKey(VK_SPACE);
    Pump(dlg);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 12), BST_UNCHECKED);
    standin::PressKey('B', false, false, true); // Alt+B
    Pump(dlg);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 12), BST_CHECKED);
    // Alt+L selects radio button 14, and that clears 13, the other one in its group.
    standin::PressKey('L', false, false, true);
    Pump(dlg);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 14), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 13), BST_UNCHECKED);
    standin::PressKey('N', false, false, true); // a label's mnemonic focuses what follows it
    Pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11));
    // One notification each for the click, the space bar and Alt+B.
    EXPECT_EQ(std::count(g_commands.seen.begin(), g_commands.seen.end(), std::make_pair(12, int(BN_CLICKED))),
              3);
    g_commands.seen.clear();
    SendMessageA(dlg, WM_CLOSE, 0, 0);
    Pump(dlg);
    EXPECT_EQ(g_commands.seen, (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}))
        << "closing is Cancel";
    DestroyWindow(dlg);
}

TEST_F(Dialogs, ClicksPassThroughAGroupBoxToTheControlsInIt) {
    // The group box comes first, so it lies over the radio buttons and the edit it frames.
    TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_VISIBLE, "Grouped", 160, 90);
    // WS_GROUP on the first radio button starts a group that the second joins, as it has no such
    // style itself.
    t.Item("Button", "Size", 20, BS_GROUPBOX, 5, 5, 150, 80)
        .Item("Button", "Small", 21, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 15, 20, 60, 12)
        .Item("Button", "Large", 22, BS_AUTORADIOBUTTON, 15, 35, 60, 12)
        .Item("Edit", "", 23, WS_BORDER | WS_TABSTOP, 15, 55, 60, 14);
    HWND dlg = CreateDialogIndirectParamA(nullptr, t.Get(), nullptr, RecordingProc, 0);
    ASSERT_NE(dlg, nullptr);
    standin::PumpMessages();
    // This answer makes the hit test go on to the window underneath, which is how the clicks below
    // reach the controls inside the frame.
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, 20), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    standin::ClickWindow(GetDlgItem(dlg, 22), 3, 3);
    Pump(dlg);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 22), BST_CHECKED);
    standin::ClickWindow(GetDlgItem(dlg, 23), 3, 3);
    Pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 23));
    DestroyWindow(dlg);
}

TEST_F(Dialogs, ADialogNeverHasItsCaptionOffTheScreen) {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Style and position to put in the template, with a height in dialog units. The horizontal
    // position differs in each case, so it also serves to name the failing one.
    struct Case {
        DWORD style;
        short x, y, cy;
    } cases[] = {
        {DS_CENTER, 0, 0, 2000}, // taller than the screen: its top stays on it
        {0, -300, -200, 60},     // placed above and left of the screen
        {0, 2000, 10, 60},       // placed past the right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // A new builder each turn, because the position is patched straight into its bytes.
        TemplateBuilder t(WS_POPUP | WS_CAPTION | c.style, "Placed", 120, c.cy);
        // TemplateBuilder puts its dialogs at (10, 10); move the template's position.
        auto* bytes = reinterpret_cast<BYTE*>(const_cast<DLGTEMPLATE*>(t.Get()));
        std::memcpy(bytes + 10, &c.x, 2);
        std::memcpy(bytes + 12, &c.y, 2);
        HWND dlg = CreateDialogIndirectParamA(nullptr, t.Get(), nullptr, RecordingProc, 0);
        ASSERT_NE(dlg, nullptr);
        RECT r;
        GetWindowRect(dlg, &r);
        EXPECT_GE(r.top, work.top);
        EXPECT_GE(r.left, work.left);
        // The bottom edge is not checked here, since the first case is taller than the screen and
        // cannot fit.
        EXPECT_LE(r.right, work.right);
        // Grown past the bottom, as a dialog that adds a part below its controls: DM_REPOSITION
        // brings it back whole.
        SetWindowPos(dlg, nullptr, r.left, work.bottom - 40, 300, 200, SWP_NOZORDER);
        // The window is 200 high and starts 40 above the bottom of the work area, so 160 pixels
        // hang below it before this message.
        SendMessageA(dlg, DM_REPOSITION, 0, 0);
        GetWindowRect(dlg, &r);
        EXPECT_EQ(r.bottom, std::min<LONG>(work.bottom, r.top + 200)) << "moved up, not cut";
        // The height is unchanged, so the dialog was moved and not shrunk to fit.
        EXPECT_EQ(r.bottom - r.top, 200);
        DestroyWindow(dlg);
    }
}

TEST_F(Dialogs, BorderedControlsHaveTheSunkenClientEdge) {
    TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_VISIBLE, "Edges", 120, 60);
    // Two edits that differ in WS_BORDER, so the second shows that the edge comes from that style
    // and not from the class.
    t.Item("Edit", "", 30, WS_BORDER | WS_TABSTOP, 10, 10, 80, 14).Item("Edit", "", 31, 0, 10, 30, 80, 14);
    HWND dlg = CreateDialogIndirectParamA(nullptr, t.Get(), nullptr, RecordingProc, 0);
    ASSERT_NE(dlg, nullptr);
    standin::PumpMessages();
    HWND edged = GetDlgItem(dlg, 30), plain = GetDlgItem(dlg, 31);
    // Creating the dialog trades WS_BORDER for the extended client edge style; keeping both would
    // draw two borders.
    EXPECT_FALSE(GetWindowLongA(edged, GWL_STYLE) & WS_BORDER);
    EXPECT_TRUE(GetWindowLongA(edged, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(GetWindowLongA(plain, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    // Two pixels of edge: the shadow outside, then the dark line inside, on the top and left.
    HDC dc = GetWindowDC(edged);
    // A window DC starts at the window's outer corner, so rows 0 and 1 are the two lines of the
    // edge. Column 5 stays clear of the corners.
    EXPECT_EQ(GetPixel(dc, 5, 0), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(GetPixel(dc, 5, 1), GetSysColor(COLOR_3DDKSHADOW));
    ReleaseDC(edged, dc);
    DestroyWindow(dlg);
}

TEST_F(Dialogs, ButtonStatesAndRadioHelpers) {
    HWND dlg = Prefs();
    CheckRadioButton(dlg, 13, 14, 14);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 14), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 13), BST_UNCHECKED);
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(dlg, 14), GWL_STYLE) & WS_TABSTOP)
        << "the checked radio is the tab stop";
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(dlg, 13), GWL_STYLE) & WS_TABSTOP);
    HWND check = GetDlgItem(dlg, 12);
    // BM_SETSTATE changes only the pressed look; the check mark has its own message, used next.
    SendMessageA(check, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(SendMessageA(check, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    SendMessageA(check, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED) << "two-state boxes have no third state";
    // The number travels as UINT, and TRUE makes it signed: the field gets "-42", and reading it
    // with TRUE gives -42 back.
    SetDlgItemInt(dlg, 11, static_cast<UINT>(-42), TRUE);
    BOOL ok = FALSE;
    EXPECT_EQ(static_cast<int>(GetDlgItemInt(dlg, 11, &ok, TRUE)), -42);
    EXPECT_TRUE(ok);
    SetDlgItemTextA(dlg, 11, " 12x");
    // The letter after the digits spoils the whole number. The result 0 could also be a real
    // value, so ok is what tells them apart.
    EXPECT_EQ(GetDlgItemInt(dlg, 11, &ok, FALSE), 0u);
    EXPECT_FALSE(ok);
    // 2 to the power of 32, one more than the largest UINT.
    SetDlgItemTextA(dlg, 11, "4294967296");
    EXPECT_EQ(GetDlgItemInt(dlg, 11, &ok, FALSE), 0u);
    EXPECT_FALSE(ok) << "out of range";
    DestroyWindow(dlg);
}

TEST_F(Dialogs, ModalDialogDisablesItsOwnerAndTheResponderAnswers) {
    HWND owner = Top("owner");
    TemplateBuilder t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, "Modal", 120, 60);
    t.Item("Button", "&Go", 5901, BS_PUSHBUTTON, 6, 40, 40, 14)
        .Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 70, 40, 40, 14);
    std::vector<std::string> seen;
    // Called while the modal dialog is up, so the disabled owner can be checked from inside.
    // Returning nullopt leaves the dialog running until its own procedure ends it.
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        seen.push_back(d.caption);
        EXPECT_FALSE(IsWindowEnabled(owner));
        EXPECT_TRUE(IsWindowVisible(d.dialog));
        EXPECT_EQ(d.owner, owner);
        // RecordingProc does not end on 5901 by itself, so endOn must be set before the button is
        // pressed.
        g_commands.endOn = 5901;
        standin::PressDialogButton(d.dialog, 5901);
        return std::nullopt;
    });
    // Returns what RecordingProc gave to EndDialog, the id of the button, after the owner has been
    // enabled and made active again.
    INT_PTR r = DialogBoxIndirectParamA(nullptr, t.Get(), owner, RecordingProc, 5);
    EXPECT_EQ(r, 5901);
    EXPECT_EQ(seen, std::vector<std::string>{"Modal"});
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(g_initParam, 5);

    // Keys injected by the responder go through the modal loop's dialog manager.
    standin::SetDialogResponder([&](const standin::ModalDialog&) -> std::optional<INT_PTR> {
        // The key is only queued here; the dialog's loop picks it up after the responder returns
        // and turns it into IDOK.
        standin::PressKey(VK_RETURN);
        return std::nullopt;
    });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.Get(), owner, RecordingProc, 0), IDOK);
    // A responder's value ends the dialog; nobody to answer means Cancel.
    standin::SetDialogResponder([](const standin::ModalDialog&) -> std::optional<INT_PTR> { return 12; });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.Get(), owner, RecordingProc, 0), 12);
    standin::SetDialogResponder(nullptr);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.Get(), owner, RecordingProc, 0), IDCANCEL);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), owner, RecordingProc, 0), -1)
        << "no such template";
}

// A form (a child dialog inside a window) keeps the field that had the focus while a modal dialog
// takes it away, and gives it back when the window gives the form the focus again; a field that
// was disabled meanwhile gives way to the first one.
TEST_F(Dialogs, AFormGetsBackTheFieldThatHadTheFocusBeforeAModalDialog) {
    HWND owner = Top("owner");
    TemplateBuilder form(WS_CHILD | WS_VISIBLE | DS_CONTROL, "", 120, 60);
    form.Item("Edit", "", 31, WS_BORDER | WS_TABSTOP, 6, 6, 60, 14)
        .Item("Edit", "", 32, WS_BORDER | WS_TABSTOP, 6, 26, 60, 14);
    HWND child = CreateDialogIndirectParamA(nullptr, form.Get(), owner, RecordingProc, 0);
    ASSERT_NE(child, nullptr);
    TemplateBuilder modal(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, "Modal", 120, 60);
    modal.Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 70, 40, 40, 14);
    // The round that disables the field must come last: nothing enables field 32 again.
    for (bool disable : {false, true}) {
        SCOPED_TRACE(disable);
        SetFocus(GetDlgItem(child, 32));
        standin::SetDialogResponder([&](const standin::ModalDialog&) -> std::optional<INT_PTR> {
            // Runs while the modal dialog is open, when field 32 has already lost the focus but is
            // still the one the form remembers.
            if (disable) EnableWindow(GetDlgItem(child, 32), FALSE);
            return IDOK;
        });
        DialogBoxIndirectParamA(nullptr, modal.Get(), owner, RecordingProc, 0);
        SetFocus(child); // as a frame gives its view the focus
        // Field 32 comes back if it is still enabled; otherwise the form falls back to 31, its
        // first tab stop.
        EXPECT_EQ(GetFocus(), GetDlgItem(child, disable ? 31 : 32));
    }
    // The form is a child window of owner, so it goes with it.
    DestroyWindow(owner);
}

TEST_F(Dialogs, DamagedTemplatesAreRefused) {
    // The two calls report the same bad template differently: a null handle from the modeless one,
    // -1 from the modal one.
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(102), nullptr, RecordingProc, 0), nullptr);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(102), nullptr, RecordingProc, 0), -1);
}

} // namespace

namespace {

// The bytes of one of the test program's own resources.
std::vector<BYTE> ResourceOf(int id, LPCSTR type) {
    // A null module means the running program. A resource that is not found gives an empty vector,
    // which the tests check before parsing.
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
    if (!found) return {};
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    // Returns a copy, so the cuts can be made freely; the locked resource memory itself needs no
    // release.
    return std::vector<BYTE>(bytes, bytes + SizeofResource(nullptr, found));
}

TEST(Templates, EveryCutIsRefusedOrHoldsTheWholeTemplate) {
    std::vector<BYTE> dialog = ResourceOf(100, RT_DIALOG);
    ASSERT_FALSE(dialog.empty());
    standin::user::DialogTemplate whole;
    ASSERT_TRUE(standin::user::ParseDialogTemplate(dialog.data(), dialog.size(), whole));
    // Tries each length from 0 to one byte short of the whole. At 0 the parser may get a null
    // pointer along with the size 0.
    for (size_t n = 0; n < dialog.size(); ++n) {
        // Exactly the bytes of the cut: a read past it is caught by the sanitizers.
        std::vector<BYTE> cut(dialog.begin(), dialog.begin() + static_cast<std::ptrdiff_t>(n));
        standin::user::DialogTemplate t;
        // A cut may still parse if it only lost bytes after the last item; in that case no item
        // may be missing.
        if (standin::user::ParseDialogTemplate(cut.data(), cut.size(), t)) {
            EXPECT_EQ(t.items.size(), whole.items.size()) << "cut at " << n;
        }
    }

    std::vector<BYTE> menu = ResourceOf(200, RT_MENU);
    ASSERT_FALSE(menu.empty());
    HMENU full = standin::user::LoadMenuTemplate(menu.data(), menu.size());
    ASSERT_NE(full, nullptr);
    for (size_t n = 0; n < menu.size(); ++n) {
        std::vector<BYTE> cut(menu.begin(), menu.begin() + static_cast<std::ptrdiff_t>(n));
        HMENU m = standin::user::LoadMenuTemplate(cut.data(), cut.size());
        // The same rule for menus, comparing the number of top-level items with the complete menu.
        if (m) {
            EXPECT_EQ(GetMenuItemCount(m), GetMenuItemCount(full)) << "cut at " << n;
            // Menus that did load are destroyed each turn, so the loop does not pile up handles.
            DestroyMenu(m);
        }
    }
    DestroyMenu(full);
}

} // namespace
