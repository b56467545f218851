// Edit controls: typing over the selection, notifications in order, the modified flag and the
// limit, keyboard and mouse selection, multi-line lines and navigation, undo, the styles that
// filter input, the clipboard keys, edits in dialogs and what the screen shows.
#include "user_test.h"

using namespace usertest;

namespace {

// Drives a real edit control through messages and injected input, then compares its text,
// selection and notifications with fixed expectations. Make creates the edits under one shared
// parent, whose logged WM_COMMAND messages Notes turns back into notification codes. Input is
// queued, so a test has to pump after injecting and before it reads any state; Type and Keys do
// both. The log keeps growing until it is cleared, so tests clear it just before the step whose
// notifications they count.
class Edit : public UserTest {
  protected:
    // Created by the first Make of a test and reused by later ones, so edits with different ids
    // sit side by side and report to the same window. Notes matches on this handle.
    HWND parent_ = nullptr;
    // The rectangle is left, top, right, bottom in the parent's client area and becomes a width
    // and height here: the default is 200 by 24. For a child window the menu argument carries the
    // control id, which comes back in the low word of WM_COMMAND. Tests with several edits pass
    // their own ids to keep the notifications apart.
    HWND Make(DWORD style, const char* text = "", RECT r = {10, 10, 210, 34}, int id = 70) {
        if (!parent_) parent_ = Top("parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 450, 350});
        return CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, parent_,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    // Holds at most 1023 characters and the terminator; longer text would come back cut.
    static std::string Text(HWND e) {
        char buf[1024] = {};
        GetWindowTextA(e, buf, sizeof buf);
        return buf;
    }
    // Uses the pointer form of EM_GETSEL, which is not held to 16 bits as the packed return value
    // is. The smaller index comes first whichever way the selection was made, and two equal
    // numbers mean a bare caret.
    static std::pair<int, int> Sel(HWND e) {
        DWORD a = 0, b = 0;
        SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {static_cast<int>(a), static_cast<int>(b)};
    }
    // Collects the codes in the order they were logged, since the last clear, for one control id.
    // The high word of wParam is the notification, the low word the id.
    std::vector<int> Notes(int id = 70) {
        std::vector<int> out;
        for (const Logged& l : Log())
            if (l.hwnd == parent_ && l.msg == WM_COMMAND && LOWORD(l.wParam) == id)
                out.push_back(HIWORD(l.wParam));
        return out;
    }
    // Taking the focus can itself log EN_SETFOCUS, so a test that compares the exact list either
    // expects that code or sets the focus before it clears the log.
    static void Type(HWND e, const char* text) {
        SetFocus(e);
        standin::TypeText(text);
        standin::PumpMessages();
    }
    // Sends the keys to whatever has the focus, so the caller must have set it. The same modifiers
    // hold for each key in the list, and the queue is pumped once, after the last.
    static void Keys(std::initializer_list<UINT> keys, bool shift = false, bool ctrl = false) {
        for (UINT k : keys)
            standin::PressKey(k, shift, ctrl);
        standin::PumpMessages();
    }
};

// Selects "world" (6 to 11) and types five letters over it: the first replaces the selection, the
// other four follow it, and the caret ends at 6 + 5 = 11.
TEST_F(Edit, TypingReplacesTheSelectionAndNotifiesUpdateThenChange) {
    HWND e = Make(ES_AUTOHSCROLL, "hello world");
    EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    SetFocus(e);
    SendMessageA(e, EM_SETSEL, 6, 11);
    // Cleared after the focus change, so that EN_SETFOCUS does not upset the count below.
    Log().clear();
    standin::TypeText("there");
    standin::PumpMessages();
    EXPECT_EQ(Text(e), "hello there");
    EXPECT_EQ(Sel(e), (std::pair<int, int>{11, 11}));
    EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    std::vector<int> notes = Notes();
    // Five characters at two notifications each. This is an ASSERT because the loop reads the list
    // in pairs and would run past the end of an odd one.
    ASSERT_EQ(notes.size(), 10u);
    for (size_t i = 0; i < notes.size(); i += 2) {
        EXPECT_EQ(notes[i], EN_UPDATE);
        EXPECT_EQ(notes[i + 1], EN_CHANGE);
    }
    // Setting the text clears the modified flag and still tells the parent (single line).
    Log().clear();
    SetWindowTextA(e, "new");
    EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    EXPECT_EQ(Notes(), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
    // The flag can also be set by the program, without any edit to the text.
    SendMessageA(e, EM_SETMODIFY, TRUE, 0);
    EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    EXPECT_EQ(GetWindowTextLengthA(e), 3);
}

TEST_F(Edit, SetSelAndReplaceSel) {
    HWND e = Make(ES_AUTOHSCROLL, "abcdef");
    // The cases run in order on one control of six characters. Reversed ends are swapped, an end
    // of -1 or beyond the text becomes 6, and a start of -1 drops the selection: the caret stays
    // at 6, where the case before it ended.
    struct Case {
        int start, end;
        std::pair<int, int> sel;
    } cases[] = {{1, 3, {1, 3}}, {4, 2, {2, 4}}, {0, -1, {0, 6}}, {2, 99, {2, 6}}, {-1, 0, {6, 6}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
        EXPECT_EQ(Sel(e), c.sel);
    }
    SendMessageA(e, EM_SETSEL, 1, 3);
    // With null pointers the answer is only the packed result, start in the low word and end in
    // the high word.
    LRESULT packed = SendMessageA(e, EM_GETSEL, 0, 0);
    EXPECT_EQ(LOWORD(packed), 1);
    EXPECT_EQ(HIWORD(packed), 3);
    // Characters 1 and 2, "bc", give way to three new ones, which leaves the caret at 1 + 3 = 4.
    // The TRUE makes the replacement undoable, which the EM_UNDO below relies on.
    SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("XYZ"));
    EXPECT_EQ(Text(e), "aXYZdef");
    EXPECT_EQ(Sel(e), (std::pair<int, int>{4, 4}));
    EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0)) << "a program's replacement is no user edit";
    EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
    SendMessageA(e, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "abcdef");
    SendMessageA(e, EM_SETSEL, 0, 0);
    SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("-"));
    EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0) && Text(e) == "abcdef");
}

// A limit of 0 asks for the maximum, and the two kinds report different ones: 0x7FFFFFFE for a
// single line, all bits set for multi-line.
TEST_F(Edit, LimitOfZeroIsTheLargestForEachKind) {
    HWND single = Make(ES_AUTOHSCROLL);
    SendMessageA(single, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(SendMessageA(single, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    HWND multi = Make(ES_MULTILINE | ES_AUTOVSCROLL, "", {10, 40, 210, 100}, 71);
    SendMessageA(multi, EM_LIMITTEXT, 0, 0);
    // The cast keeps the low 32 bits, so 0xFFFFFFFF compares as -1 whatever the width of LRESULT.
    EXPECT_EQ(static_cast<int>(SendMessageA(multi, EM_GETLIMITTEXT, 0, 0)), -1);
    // Read as a signed number the limit would lie below any length and refuse each character;
    // typing shows that it does not.
    Type(multi, "still typed");
    EXPECT_EQ(Text(multi), "still typed") << "-1 is no limit, not a full edit";
}

TEST_F(Edit, LimitTruncatesTypingAndPastingButNotSetText) {
    HWND e = Make(ES_AUTOHSCROLL);
    SendMessageA(e, EM_LIMITTEXT, 5, 0);
    EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 5);
    Log().clear();
    // Five letters fit; "f" and "g" are refused one by one, which gives the two EN_MAXTEXT counted
    // below.
    Type(e, "abcdefg");
    EXPECT_EQ(Text(e), "abcde");
    int maxText = 0;
    for (int n : Notes())
        maxText += n == EN_MAXTEXT;
    EXPECT_EQ(maxText, 2);
    // Setting the text passes over the limit: 16 characters go into an edit limited to 5.
    SetWindowTextA(e, "longer than five");
    EXPECT_EQ(Text(e), "longer than five");
    SendMessageA(e, EM_SETSEL, 0, -1);
    // Room is counted after the selection goes. With all the text selected there is space for 5,
    // and the seven characters are cut to fit rather than refused as a whole.
    SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("1234567"));
    EXPECT_EQ(Text(e), "12345");
    // Without ES_AUTOHSCROLL a single line takes no more than it can show.
    HWND narrow = Make(0, "", {10, 40, 60, 64}, 71);
    Type(narrow, "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww");
    // How many letters fit into a 50 pixel window depends on the font, so the length is only
    // bounded on both sides.
    int len = GetWindowTextLengthA(narrow);
    EXPECT_GT(len, 0);
    EXPECT_LT(len, 40);
}

TEST_F(Edit, KeyboardMovesTheCaretAndShiftSelects) {
    HWND e = Make(ES_AUTOHSCROLL, "one two  three");
    SetFocus(e);
    // Each step starts from the selection the one before it left, so their order matters. In "one
    // two  three" the words begin at 0, 4 and 9, and the text ends at 14. Ctrl+Right from 4 skips
    // both blanks to 9; a plain Left with 1 to 9 selected goes to its left end, 1, not one
    // character back; Ctrl+Left from the moving end, 14, drops the selection and lands on 9.
    struct Step {
        UINT vk;
        bool shift, ctrl;
        std::pair<int, int> sel;
    } steps[] = {
        {VK_HOME, false, false, {0, 0}},   {VK_RIGHT, false, false, {1, 1}}, {VK_RIGHT, true, true, {1, 4}},
        {VK_RIGHT, true, true, {1, 9}},    {VK_LEFT, false, false, {1, 1}},  {VK_END, true, false, {1, 14}},
        {VK_LEFT, false, true, {9, 9}},    {VK_LEFT, false, true, {4, 4}},   {VK_HOME, true, false, {0, 4}},
        {VK_DELETE, false, false, {0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.vk);
        Keys({s.vk}, s.shift, s.ctrl);
        EXPECT_EQ(Sel(e), s.sel);
    }
    // The last step deleted the selection 0 to 4, "one " with its blank.
    EXPECT_EQ(Text(e), "two  three");
    Keys({VK_END});
    // Backspace arrives as a character, unlike Delete above, which is a key press.
    standin::TypeText("\b\b");
    standin::PumpMessages();
    EXPECT_EQ(Text(e), "two  thr");
}

TEST_F(Edit, UndoTakesBackTheLastEditWithTypingAsOneStep) {
    HWND e = Make(ES_AUTOHSCROLL, "base");
    SetFocus(e);
    Keys({VK_END});
    standin::TypeText(" text");
    standin::PumpMessages();
    EXPECT_EQ(Text(e), "base text");
    // One undo removes all five typed characters, since they form a single run.
    SendMessageA(e, WM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "base");
    SendMessageA(e, WM_UNDO, 0, 0); // undoing the undo
    EXPECT_EQ(Text(e), "base text");
    // Moving the caret ends a typing run.
    Keys({VK_HOME});
    standin::TypeText(">");
    standin::PumpMessages();
    // Ctrl+Z takes back just the ">". Had Home not ended the run, " text" would have gone with it.
    standin::PressKey('Z', false, true);
    standin::PumpMessages();
    EXPECT_EQ(Text(e), "base text");
    // Once the buffer is emptied there is nothing left to undo, and the text stays as it is.
    SendMessageA(e, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0));
}

TEST_F(Edit, MultiLineLinesAndNavigation) {
    HWND e = Make(ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN, "first\r\nsecond line\r\n\r\nlast",
                  {10, 10, 210, 110});
    EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 4);
    struct Line {
        int index, length;
    } lines[] = {{0, 5}, {7, 11}, {20, 0}, {22, 4}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, static_cast<WPARAM>(i), 0), lines[i].index);
        // EM_LINELENGTH takes a character index, not a line number, hence the index of the line's
        // start.
        EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, static_cast<WPARAM>(lines[i].index), 0), lines[i].length);
        EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(lines[i].index), 0), i);
    }
    // Lines are numbered from 0, so 4 is one past the last.
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 4, 0), -1);
    char buf[16] = {};
    // EM_GETLINE reads the buffer's size from its first word. The line comes back without a
    // terminator, so the string below is built from the returned length.
    buf[0] = sizeof buf;
    EXPECT_EQ(SendMessageA(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buf)), 11);
    EXPECT_EQ(std::string(buf, 11), "second line");
    SetFocus(e);
    SendMessageA(e, EM_SETSEL, 3, 3);
    Keys({VK_DOWN});
    // Down keeps the caret's x: the boundary of line 1 nearest to it.
    LRESULT from = SendMessageA(e, EM_POSFROMCHAR, 3, 0), line1 = SendMessageA(e, EM_POSFROMCHAR, 7, 0);
    LRESULT below = SendMessageA(e, EM_CHARFROMPOS, 0, MAKELPARAM(LOWORD(from), HIWORD(line1)));
    EXPECT_EQ(Sel(e).first, LOWORD(below));
    EXPECT_EQ(HIWORD(below), 1);
    SendMessageA(e, EM_SETSEL, 10, 10);
    Keys({VK_DOWN});
    EXPECT_EQ(Sel(e).first, 20);
    // Ctrl+End goes to the end of the whole text, 22 + 4 = 26. Up from there reaches the empty
    // line at 20, and Left steps over the break's two characters to 18.
    Keys({VK_END}, false, true);
    EXPECT_EQ(Sel(e).first, 26);
    Keys({VK_UP});
    Keys({VK_LEFT});
    EXPECT_EQ(Sel(e).first, 18) << "left from the start of a line crosses the line break";
    // Return makes a new line; a line break is one step for the arrows.
    standin::TypeText("\r");
    standin::PumpMessages();
    EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 5);
    // Return put a two-character break at 18 and the caret at 20; one Left goes back over both.
    Keys({VK_LEFT});
    EXPECT_EQ(Sel(e).first, 18);
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 1);
}

TEST_F(Edit, MultiLineWithoutAutoHScrollWrapsAtWords) {
    HWND e = Make(ES_MULTILINE, "", {10, 10, 110, 200});
    SetWindowTextA(e, "alpha beta gamma delta epsilon zeta eta theta");
    int lines = static_cast<int>(SendMessageA(e, EM_GETLINECOUNT, 0, 0));
    // With a single line the loop below would check nothing.
    EXPECT_GT(lines, 1);
    // Every line but the last ends where a word ended.
    for (int i = 1; i < lines; ++i) {
        // Wrapping adds no characters to the text, so a line's start is also an index into what
        // GetWindowTextA returns. The blank before it stays at the end of the previous line.
        int at = static_cast<int>(SendMessageA(e, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
        char before[64] = {};
        GetWindowTextA(e, before, sizeof before);
        EXPECT_EQ(before[at - 1], ' ') << "line " << i;
    }
}

TEST_F(Edit, StylesFilterWhatIsTyped) {
    HWND number = Make(ES_NUMBER | ES_AUTOHSCROLL, "", {10, 10, 210, 34}, 71);
    Type(number, "1a2-3");
    EXPECT_EQ(Text(number), "123");
    // One beep each for the refused "a" and "-".
    EXPECT_EQ(standin::Beeps().size(), 2u);
    HWND upper = Make(ES_UPPERCASE | ES_AUTOHSCROLL, "", {10, 40, 210, 64}, 72);
    Type(upper, "Mixed e\xe9");
    // The accented letter shows that upper-casing goes beyond ASCII.
    EXPECT_EQ(Text(upper), "MIXED E\xc9");
    HWND readonly = Make(ES_READONLY | ES_AUTOHSCROLL, "fixed", {10, 70, 210, 94}, 73);
    Log().clear();
    Type(readonly, "x");
    // Delete takes the key path rather than the character path, so a read-only edit has to refuse
    // both.
    standin::PressKey(VK_DELETE);
    standin::PumpMessages();
    EXPECT_EQ(Text(readonly), "fixed");
    // Gaining the focus is still reported; the refused input gives neither EN_UPDATE nor
    // EN_CHANGE.
    EXPECT_EQ(Notes(73), (std::vector<int>{EN_SETFOCUS}));
    SendMessageA(readonly, EM_SETREADONLY, FALSE, 0);
    // The caret never left 0, so the character lands in front.
    Type(readonly, "!");
    EXPECT_EQ(Text(readonly), "!fixed");
}

TEST_F(Edit, ClipboardKeysCopyCutAndPasteButNeverAPassword) {
    HWND a = Make(ES_AUTOHSCROLL, "copy me", {10, 10, 210, 34}, 71);
    HWND b = Make(ES_AUTOHSCROLL, "", {10, 40, 210, 64}, 72);
    HWND secret = Make(ES_PASSWORD | ES_AUTOHSCROLL, "hunter2", {10, 70, 210, 94}, 73);
    // ES_PASSWORD alone sets the mask character; no message has chosen one.
    EXPECT_EQ(SendMessageA(secret, EM_GETPASSWORDCHAR, 0, 0), '*');
    SetFocus(a);
    SendMessageA(a, EM_SETSEL, 0, 4);
    standin::PressKey('C', false, true);
    standin::PumpMessages();
    SetFocus(b);
    standin::PressKey('V', false, true);
    // Each paste leaves the caret behind the pasted text, so the second follows the first.
    standin::PressKey('V', false, true);
    standin::PumpMessages();
    EXPECT_EQ(Text(b), "copycopy");
    SetFocus(a);
    SendMessageA(a, EM_SETSEL, 4, 7);
    // Cuts " me" with its leading blank. This is what the clipboard must still hold at the end.
    standin::PressKey('X', false, true);
    standin::PumpMessages();
    EXPECT_EQ(Text(a), "copy");
    SetFocus(secret);
    SendMessageA(secret, EM_SETSEL, 0, -1);
    standin::PressKey('C', false, true);
    standin::PressKey('X', false, true);
    standin::PumpMessages();
    EXPECT_EQ(Text(secret), "hunter2");
    SetFocus(b);
    SendMessageA(b, EM_SETSEL, 0, -1);
    // Shift+Insert pastes as Ctrl+V does. It replaces the whole selection, so what remains is
    // exactly the clipboard's content.
    standin::PressKey(VK_INSERT, true);
    standin::PumpMessages();
    EXPECT_EQ(Text(b), " me") << "the cut text, not the password";
}

TEST_F(Edit, MousePlacesTheCaretDragsASelectionAndDoubleClickTakesAWord) {
    HWND e = Make(ES_AUTOHSCROLL, "words to click");
    SetFocus(e);
    LRESULT at0 = SendMessageA(e, EM_POSFROMCHAR, 0, 0), at6 = SendMessageA(e, EM_POSFROMCHAR, 6, 0),
            at11 = SendMessageA(e, EM_POSFROMCHAR, 11, 0);
    // Positions are packed as signed 16-bit halves, so each is cast to short before use. Three
    // pixels down lies within the line of text.
    int y = static_cast<short>(HIWORD(at0)) + 3;
    standin::ClickWindow(e, static_cast<short>(LOWORD(at6)), y);
    standin::PumpMessages();
    EXPECT_EQ(Sel(e), (std::pair<int, int>{6, 6}));
    POINT from{static_cast<short>(LOWORD(at0)), y}, to{static_cast<short>(LOWORD(at11)), y};
    // Injected mouse input takes screen coordinates, while ClickWindow above was given client
    // ones.
    ClientToScreen(e, &from);
    ClientToScreen(e, &to);
    // Lets time pass so that the coming press does not pair with the click before it into a double
    // click; the same is done again after the drag.
    standin::AdvanceAndPump(1000);
    standin::InjectMouseMove(from.x, from.y);
    standin::InjectMouseButton(0, true, from.x, from.y);
    standin::InjectMouseMove(to.x, to.y);
    standin::InjectMouseButton(0, false, to.x, to.y);
    standin::PumpMessages();
    EXPECT_EQ(Sel(e), (std::pair<int, int>{0, 11}));
    standin::AdvanceAndPump(1000);
    // Two pixels into character 11, inside "click". Two clicks with no time between them select
    // the word, from 9 to the end of the text at 14.
    standin::ClickWindow(e, static_cast<short>(LOWORD(at11)) + 2, y);
    standin::ClickWindow(e, static_cast<short>(LOWORD(at11)) + 2, y);
    standin::PumpMessages();
    EXPECT_EQ(Sel(e), (std::pair<int, int>{9, 14}));
    // EM_CHARFROMPOS takes a point packed the way EM_POSFROMCHAR returns it, so the value can be
    // handed straight back.
    LRESULT hit = SendMessageA(e, EM_CHARFROMPOS, 0, at6);
    EXPECT_EQ(LOWORD(hit), 6);
}

// In a dialog, Return in a multi-line edit presses the default button unless the edit wants it.
TEST_F(Edit, ReturnInADialogGoesToTheEditOnlyWithWantReturn) {
    // There is no button in this window, so the default action shows up as WM_COMMAND with IDOK
    // sent to the window itself.
    HWND dlg = Top("dlg");
    HWND plain = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE, 10, 10,
                                 200, 40, dlg, reinterpret_cast<HMENU>(80), nullptr, nullptr);
    HWND wants =
        CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 10,
                        60, 200, 40, dlg, reinterpret_cast<HMENU>(81), nullptr, nullptr);
    auto pressedOk = [&] {
        for (const Logged& l : Log())
            if (l.hwnd == dlg && l.msg == WM_COMMAND && LOWORD(l.wParam) == IDOK) return true;
        return false;
    };
    // Pumps by hand, since IsDialogMessageA must see each message before it is dispatched; a
    // message it has handled must not be dispatched again. The log is cleared for each run, or the
    // IDOK of the first edit would count for the second.
    auto run = [&](HWND edit) {
        Log().clear();
        SetFocus(edit);
        standin::PressKey(VK_RETURN);
        standin::TypeText("x");
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dlg, &m)) DispatchMessageA(&m);
    };
    run(plain);
    EXPECT_EQ(Text(plain), "x");
    EXPECT_TRUE(pressedOk());
    run(wants);
    // Return goes in as a full CR LF pair, and the "x" after it shows that typing carries on
    // behind it.
    EXPECT_EQ(Text(wants), "\r\nx");
    EXPECT_FALSE(pressedOk());
}

TEST_F(Edit, TheScreenShowsTheTextAndTheSelection) {
    HWND e = Make(ES_AUTOHSCROLL, "Selected");
    // An edit without ES_NOHIDESEL shows its selection only while it has the focus.
    SetFocus(e);
    SendMessageA(e, EM_SETSEL, 0, 3);
    // The painting has to be done before pixels are read.
    standin::PumpMessages();
    LRESULT p0 = SendMessageA(e, EM_POSFROMCHAR, 0, 0), p3 = SendMessageA(e, EM_POSFROMCHAR, 3, 0),
            p8 = SendMessageA(e, EM_POSFROMCHAR, 7, 0);
    HDC dc = GetDC(e);
    // One row just under the top of the line, where the selection's background shows; the search
    // for dark text covers twelve rows from there, over characters 3 to 6, which are not selected.
    int y = static_cast<short>(HIWORD(p0)) + 1;
    int highlighted = 0, dark = 0;
    for (int x = static_cast<short>(LOWORD(p0)); x < static_cast<short>(LOWORD(p3)); ++x)
        highlighted += GetPixel(dc, x, y) == GetSysColor(COLOR_HIGHLIGHT);
    for (int x = static_cast<short>(LOWORD(p3)); x < static_cast<short>(LOWORD(p8)); ++x)
        for (int yy = y; yy < y + 12; ++yy)
            dark += GetPixel(dc, x, yy) == GetSysColor(COLOR_WINDOWTEXT);
    ReleaseDC(e, dc);
    // The bounds are low because the number of pixels depends on the font.
    EXPECT_GT(highlighted, 3);
    EXPECT_GT(dark, 5);
}

} // namespace
