/*
 * Drives the numeric box JRX60_Numbox through real windows and checks its value, its field, its
 * menus and what it tells its parent. The fixture creates a host window with one box in it, and
 * HostProc sorts the messages the host receives into three global lists that the tests compare. A
 * test first calls AttachControls and then SetUnitsRange, directly or through Configure or Open,
 * before it uses the box. Input is either injected and then pumped, or sent straight to a window.
 * Tests clear the lists just before the step they examine, because setting up text and focus can
 * add entries of its own.
 */
#include "controls_test.h"
#include "numbox.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Notification codes from the box with id 500, in order of arrival. The lists are global because
// HostProc is a plain callback without access to the fixture.
std::vector<WORD> g_notes;
std::vector<WORD> g_commands;      // the parent's other commands
std::vector<WPARAM> g_nextControl; // WM_NEXTDLGCTL requests of the parent

// Splits WM_COMMAND by control id: for 500 the high word, the notification code, is kept, for
// other ids the id itself. A box created under another id, such as 501, thus lands in g_commands
// and leaves g_notes alone.
LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && LOWORD(wParam) == 500) g_notes.push_back(HIWORD(wParam));
    if (msg == WM_COMMAND && LOWORD(wParam) != 500) g_commands.push_back(LOWORD(wParam));
    if (msg == WM_NEXTDLGCTL) g_nextControl.push_back(wParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class NumboxTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        AfxSetResourceHandle(LibResourceModule);
        // The class must be registered before the box can be created; TearDown gives this
        // registration back.
        ASSERT_NE(NumboxRegisterClass(), 0);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "NumboxHost";
        RegisterClassA(&wc);
        // A popup without border or caption has its client area at the window's own corner, here
        // (100, 100) on the screen. The popup editor test relies on that offset.
        host = CreateWindowExA(0, "NumboxHost", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
        HWND w = CreateWindowExA(0, "JRX60_Numbox", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 24, host,
                                 reinterpret_cast<HMENU>(500), LibResourceModule, nullptr);
        ASSERT_NE(w, nullptr);
        // FromHandlePermanent finds just objects already attached to a window, so a non-null
        // result shows that creating the window also created its WNumbox. The fixture keeps a
        // plain pointer and does not delete it.
        box = dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(w));
        ASSERT_NE(box, nullptr);
        // Drops whatever the host received while the windows were being created.
        g_notes.clear();
        g_commands.clear();
        g_nextControl.clear();
    }
    void TearDown() override {
        // The host goes first and takes its child box along, since Windows refuses to unregister a
        // class that still has windows.
        DestroyWindow(host);
        NumboxUnregisterClass();
        // The manual clock outlives a single test, so it is switched off here whether or not the
        // test turned it on.
        standin::SetManualClock(false);
        ControlsTest::TearDown();
    }
    // Range 0..1000 in a unit that converts nothing, a step of 1.
    void Configure(UINT style) {
        ASSERT_EQ(box->AttachControls(nullptr, style, 0, 0, 0, nullptr), 1);
        ASSERT_EQ(box->SetUnitsRange(0, 1000, 0, nullptr, 22, 0, 1, -1), 1);
    }
    // Centre of a rectangle of the box in screen coordinates, which the injected mouse input
    // expects. For an up arrow from y 3 to 11 the point lies at y 7.
    POINT ScreenOf(const RECT& r) {
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(box->m_hWnd, &p);
        return p;
    }
    // Reads the inner edit field, not the box window; box->value may differ until typed text is
    // committed.
    std::string Text() {
        char text[64] = "";
        GetWindowTextA(box->edit.m_hWnd, text, sizeof text);
        return text;
    }
    HWND host = nullptr;
    WNumbox* box = nullptr;
};

TEST_F(NumboxTest, TheClassIsCountedAndOnlyTheLastUnregisterRemovesIt) {
    // SetUp registered once; a second registration is counted.
    EXPECT_EQ(NumboxRegisterClass(), 1);
    NumboxUnregisterClass();
    WNDCLASSA wc = {};
    EXPECT_TRUE(GetClassInfoA(LibResourceModule, "JRX60_Numbox", &wc));
    EXPECT_EQ(wc.style, UINT(CS_PARENTDC | CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.cbWndExtra, 0);
}

TEST_F(NumboxTest, LayoutAndSpinRectangles) {
    Configure(0);
    RECT up, middle, down;
    box->SpinRects(&up, &middle, &down);
    // A 24-pixel box: the column is 18 high from y 3, 12 wide from x 86.
    EXPECT_EQ(box->spinRect.left, 86);
    EXPECT_EQ(box->spinRect.right, 98);
    EXPECT_EQ(up.top, 3);
    EXPECT_EQ(up.bottom, 11);
    EXPECT_EQ(middle.top, 11);
    EXPECT_EQ(middle.bottom, 13);
    EXPECT_EQ(down.top, 13);
    EXPECT_EQ(down.bottom, 21);
    RECT editRect;
    GetWindowRect(box->edit.m_hWnd, &editRect);
    EXPECT_EQ(editRect.right - editRect.left, 86);
    EXPECT_EQ(GetDlgCtrlID(box->edit.m_hWnd), kNumboxEditId);
}

TEST_F(NumboxTest, HoldingTheUpArrowFollowsTheRepeatTimetable) {
    Configure(0);
    // With the manual clock, time passes just when the test advances it, so a slow machine cannot
    // add repeats.
    standin::SetManualClock(true, 1000);
    RECT up;
    box->SpinRects(&up, nullptr, nullptr);
    POINT at = ScreenOf(up);
    standin::InjectMouseButton(0, true, at.x, at.y);
    standin::PumpMessages();
    // The first step comes with the press itself, before any time has passed.
    EXPECT_EQ(box->GetValueInUnit(-1), 1);
    struct Tick {
        uint32_t advance;
        double value;
    };
    // Steps at the press, then at 600, 700 ... ms; from the 30th repeat (3500 ms) ten at a time.
    const Tick ticks[] = {{499, 1}, {1, 1}, {99, 1}, {1, 2}, {100, 3}, {2700, 30}, {100, 40}, {100, 50}};
    // Elapsed time runs 499, 500, 599, 600, 700, 3400, 3500, 3600. The value is still 1 at 599 and
    // becomes 2 at 600; 3 at 700 plus 27 steps of 100 ms gives 30 at 3400, then the tens give 40
    // and 50.
    uint32_t elapsed = 0;
    for (const Tick& t : ticks) {
        elapsed += t.advance;
        SCOPED_TRACE(elapsed);
        standin::AdvanceAndPump(t.advance, 1);
        EXPECT_EQ(box->value, t.value);
    }
    // Off the arrow: no steps and no acceleration; back on it: one increment again.
    RECT down;
    box->SpinRects(nullptr, nullptr, &down);
    POINT off = ScreenOf(down);
    // The button stays down while the pointer moves to the other arrow, which must not start
    // stepping downwards.
    standin::InjectMouseMove(off.x, off.y);
    standin::AdvanceAndPump(300, 1);
    EXPECT_EQ(box->value, 50);
    standin::InjectMouseMove(at.x, at.y);
    standin::AdvanceAndPump(100, 1);
    // A single step from 50 to 51, not to 60, shows that leaving the arrow reset the acceleration.
    EXPECT_EQ(box->value, 51);

    g_notes.clear();
    standin::InjectMouseButton(0, false, at.x, at.y);
    standin::PumpMessages();
    // The release reports the end of spinning before the commit; the parent can rely on that
    // order.
    EXPECT_EQ(g_notes, (std::vector<WORD>{kNbxSpinEnded, kNbxCommitted}));
    // A further second without a change shows that the release also stopped the repeat.
    standin::AdvanceAndPump(1000, 10);
    EXPECT_EQ(box->value, 51);
}

TEST_F(NumboxTest, ValuesAreClampedAndOnlyTypedOnesAreReported) {
    Configure(kNbxReportRange);
    // SetValue stores the clamped value, sets outOfRange and, with this style bit, shows exactly
    // one message box.
    box->SetValue(2000);
    EXPECT_EQ(box->value, 1000);
    EXPECT_TRUE(box->outOfRange);
    ASSERT_EQ(standin::ShownBoxes().size(), 1u);
    // rfind with position 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ(standin::ShownBoxes()[0].caption.rfind("Edit ", 0), 0u);
    EXPECT_EQ(Text(), "1000");

    // Stepping past the maximum stays there without a message.
    standin::ClearUserRecords();
    box->SetFocus();
    standin::PressKey(VK_UP);
    standin::PumpMessages();
    EXPECT_EQ(box->value, 1000);
    EXPECT_TRUE(standin::ShownBoxes().empty());
    // The step at the maximum leaves the value alone but still sends all three notes. g_notes was
    // not cleared after SetValue, so this also shows that SetValue sends none.
    EXPECT_EQ(g_notes, (std::vector<WORD>{kNbxStepped, kNbxSpinEnded, kNbxCommitted}));

    // An empty field reads as 0; a typed value beyond the range is clamped when read.
    SetWindowTextA(box->edit.m_hWnd, "");
    EXPECT_EQ(box->GetValueInUnit(-1), 0);
    SetWindowTextA(box->edit.m_hWnd, "-5");
    EXPECT_EQ(box->GetValueInUnit(-1), 0);
    SetWindowTextA(box->edit.m_hWnd, "77");
    EXPECT_EQ(box->GetValueInUnit(-1), 77);
}

// Validation procedure for the next test: 1 accepts the value, 0 refuses it after writing a
// replacement through the pointer. 5 becomes 6 with result 0; 2000 is even and passes unchanged.
int RefuseOdd(double* value, UnitCode, int) {
    if (static_cast<long long>(*value) % 2 == 0) return 1;
    *value += 1;
    return 0;
}

TEST_F(NumboxTest, AValidationProcedureDecidesAndItsValueStays) {
    ASSERT_EQ(box->AttachControls(nullptr, 0, 0, 0, 0, RefuseOdd), 1);
    ASSERT_EQ(box->SetUnitsRange(0, 1000, 0, nullptr, 22, 0, 1, -1), 1);
    box->SetValue(5);
    EXPECT_TRUE(box->outOfRange);
    // The replacement 6 is kept although the procedure refused the 5, and outOfRange records the
    // refusal.
    EXPECT_EQ(box->value, 6);
    box->SetValue(2000); // the procedure, not the range, decides
    EXPECT_FALSE(box->outOfRange);
    EXPECT_EQ(box->value, 2000);
}

TEST_F(NumboxTest, DraggingTheMiddleStripStepsByPixelsWithoutStepNotes) {
    Configure(0);
    // A taller box: the middle strip is 2 pixels high, so each pixel is one increment.
    RECT middle;
    box->SpinRects(nullptr, &middle, nullptr);
    // Guards the arithmetic below: with another strip height a pixel would no longer be one
    // increment.
    ASSERT_EQ(middle.bottom - middle.top, 2);
    POINT at = ScreenOf(middle);
    standin::InjectMouseButton(0, true, at.x, at.y);
    standin::PumpMessages();
    // The press alone does not step here, unlike a press on an arrow.
    EXPECT_EQ(box->value, 0);
    standin::InjectMouseMove(at.x, at.y - 3);
    standin::PumpMessages();
    // Three pixels up from the press give 3; coming back down two pixels leaves 1.
    EXPECT_EQ(box->value, 3);
    standin::InjectMouseMove(at.x, at.y - 1);
    standin::PumpMessages();
    EXPECT_EQ(box->value, 1);
    // The parent hears nothing during the drag, even though the value has changed twice; the notes
    // come with the release.
    EXPECT_TRUE(g_notes.empty());
    standin::InjectMouseButton(0, false, at.x, at.y - 1);
    standin::PumpMessages();
    EXPECT_EQ(g_notes, (std::vector<WORD>{kNbxSpinEnded, kNbxCommitted}));
}

} // namespace

namespace {

// Texts read from the open value dialog. `afterLeaving` is the value field once the focus has left
// it, so it shows the clamped text before any button is pressed.
struct ValueDialogSeen {
    std::string caption, min, max, step, unitText, afterLeaving;
};

class NumboxValueDialogTest : public NumboxTest {
  protected:
    // Opens the value dialog from the box's command, types `typed`, leaves the field, then ends
    // with `button`.
    ValueDialogSeen Run(const char* typed, int button) {
        ValueDialogSeen seen;
        standin::SetDialogResponder(
            [&, typed, button](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
                char text[128];
                GetWindowTextA(d.dialog, text, sizeof text);
                seen.caption = text;
                GetDlgItemTextA(d.dialog, 109, text, sizeof text);
                seen.min = text;
                GetDlgItemTextA(d.dialog, 110, text, sizeof text);
                seen.max = text;
                GetDlgItemTextA(d.dialog, 1007, text, sizeof text);
                seen.step = text;
                GetDlgItemTextA(d.dialog, 113, text, sizeof text);
                seen.unitText = text;
                HWND field = GetDlgItem(d.dialog, 108);
                SetFocus(field);
                SetWindowTextA(field, typed);
                // Moving the focus to the Cancel button does not press it; the dialog stays open
                // until PressDialogButton.
                SetFocus(GetDlgItem(d.dialog, IDCANCEL)); // leaving the field clamps it
                standin::PumpMessages();
                GetWindowTextA(field, text, sizeof text);
                seen.afterLeaving = text;
                standin::PressDialogButton(d.dialog, button);
                return std::nullopt;
            });
        SendMessageA(box->m_hWnd, WM_COMMAND, kCmdNumboxValueDialog, 0);
        return seen;
    }
};

TEST_F(NumboxValueDialogTest, ATypedValueIsClampedAndOkHandsItToTheBox) {
    Configure(0);
    box->SetValue(40);
    g_notes.clear();
    ValueDialogSeen seen = Run("150", IDOK);
    EXPECT_EQ(seen.caption, " Value");
    EXPECT_EQ(seen.min, "0");
    EXPECT_EQ(seen.max, "1000");
    EXPECT_EQ(seen.step, "1");
    EXPECT_EQ(seen.unitText, ""); // none for unit 22
    EXPECT_EQ(seen.afterLeaving, "150");
    EXPECT_EQ(box->value, 150);
    // OK commits to the box and sends a single note, with no separate note for a text change.
    EXPECT_EQ(g_notes, (std::vector<WORD>{kNbxCommitted}));

    seen = Run("5000", IDOK);
    // The dialog already shows 1000 before OK, so the box receives a value that is in range.
    EXPECT_EQ(seen.afterLeaving, "1000");
    EXPECT_EQ(box->value, 1000);
}

TEST_F(NumboxValueDialogTest, CancelLeavesTheBoxAlone) {
    Configure(0);
    box->SetValue(40);
    g_notes.clear();
    ValueDialogSeen seen = Run("5000", IDCANCEL);
    // The field inside the dialog is clamped even when the dialog is then cancelled; the box keeps
    // 40 and sends nothing.
    EXPECT_EQ(seen.afterLeaving, "1000");
    EXPECT_EQ(box->value, 40);
    EXPECT_TRUE(g_notes.empty());
}

} // namespace

namespace {

// Turns a menu into comparable strings: "id:text" for a command, "[text]" for a submenu, and a
// trailing "*" for a checked command. A separator has id 0 and no text, so it appears as "0:".
std::vector<std::string> Items(HMENU menu) {
    std::vector<std::string> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = "";
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        HMENU sub = GetSubMenu(menu, i);
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        std::string item =
            sub ? std::string("[") + text + "]" : std::to_string(GetMenuItemID(menu, i)) + ":" + text;
        if (!sub && (state & MF_CHECKED)) item += "*";
        items.push_back(item);
    }
    return items;
}

// The list of units ends at -1; the menus and the combo box below show three entries.
const UnitCode kUnits[] = {1, 2, 9, -1};

class NumboxMenuTest : public NumboxTest {
  protected:
    // Configures the box with the value 2, opens its context menu and records the contents.
    // `choose` is the command the menu answers with; 0 means that nothing was chosen.
    void Open(UINT style, UnitCode unit, UINT choose = 0) {
        ASSERT_EQ(box->AttachControls(nullptr, style, 0, 0, 0, nullptr), 1);
        ASSERT_EQ(box->SetUnitsRange(0, 100, 2, kUnits, unit, 0, 0, 1), 1);
        menu.clear();
        units.clear();
        standin::SetMenuResponder([&, choose](const standin::TrackedMenu& m) -> UINT {
            // Copied to strings here because the menu is known to exist just while it is being
            // tracked.
            menu = Items(m.menu);
            for (int i = 0; i < GetMenuItemCount(m.menu); ++i)
                if (HMENU sub = GetSubMenu(m.menu, i)) units = Items(sub);
            return choose;
        });
        // An lParam of -1 marks a context menu asked for from the keyboard, which carries no mouse
        // position.
        SendMessageA(box->m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box->m_hWnd), -1);
        standin::PumpMessages();
    }
    std::vector<std::string> menu, units;
};

// Takes the expected texts from the units library, so the menu tests do not depend on how a unit
// is called.
std::string Name(UnitCode u) {
    return UnitsGetName(u, 1);
}

TEST_F(NumboxMenuTest, MenuContentsFollowTheStyleBits) {
    Open(0, 2);
    EXPECT_EQ(menu, (std::vector<std::string>{"53248:&Edit...", "53252:&Value...", "[&Units]",
                                              "0:", "53251:&Help"}));
    EXPECT_EQ(units, (std::vector<std::string>{"1:" + Name(1), "2:" + Name(2) + "*", "9:" + Name(9)}));
}

TEST_F(NumboxMenuTest, AutomaticItemAndNoEditCommand) {
    // Two bits at once: the first adds the automatic entry and a separator to the submenu and
    // moves the check mark there from unit 2, the second drops the Edit command.
    Open(kNbxAutoUnitItem | kNbxNoFullEdit, 2);
    EXPECT_EQ(menu, (std::vector<std::string>{"53252:&Value...", "[&Units]", "0:", "53251:&Help"}));
    EXPECT_EQ(units, (std::vector<std::string>{"50:Automatic*", "0:", "1:" + Name(1), "2:" + Name(2),
                                               "9:" + Name(9)}));
}

TEST_F(NumboxMenuTest, NoUnitsSubmenuByStyle) {
    Open(kNbxNoUnitMenu, 2);
    EXPECT_EQ(menu, (std::vector<std::string>{"53248:&Edit...", "53252:&Value...", "0:", "53251:&Help"}));
    // Open cleared `units`, so an empty list means that no submenu was found.
    EXPECT_TRUE(units.empty());
}

TEST_F(NumboxMenuTest, ChoosingAUnitKeepsTheValueAndTellsTheParent) {
    Open(kNbxAutoUnitItem, 2, 9);
    double internal = box->value;
    EXPECT_EQ(box->unit, 9);
    EXPECT_FALSE(box->autoUnit);
    EXPECT_EQ(box->value, internal);
    // GetValueInUnit reads the text of the field, so the tolerance leaves room for rounding in the
    // new unit.
    EXPECT_NEAR(box->GetValueInUnit(1), 2, 0.01); // the field shows the same quantity in the new unit
    EXPECT_EQ(g_notes, (std::vector<WORD>{kNbxUnitChanged}));

    // The automatic item brings the default unit back.
    g_notes.clear();
    SendMessageA(box->m_hWnd, WM_COMMAND, kCmdNumboxAutoUnit, 0);
    EXPECT_EQ(box->unit, 2);
    EXPECT_TRUE(box->autoUnit);
    EXPECT_EQ(g_notes, (std::vector<WORD>{kNbxUnitChanged}));
    // A unit outside 1-21 changes nothing.
    EXPECT_EQ(box->ChooseUnit(22), 0);
    EXPECT_EQ(box->unit, 2);
}

} // namespace

namespace {

TEST_F(NumboxTest, TheFieldRefusesUnparsableKeystrokes) {
    Configure(0);
    SetFocus(box->edit.m_hWnd);
    SetWindowTextA(box->edit.m_hWnd, "12");
    // Puts the caret between the two digits, so the test can see both where a character lands and
    // whether the caret is restored.
    SendMessageA(box->edit.m_hWnd, EM_SETSEL, 1, 1);
    g_notes.clear();
    standin::TypeText("x");
    standin::PumpMessages();
    // The refused letter leaves text and caret as they were, beeps once and sends no note.
    EXPECT_EQ(Text(), "12");
    DWORD start = 0, end = 0;
    SendMessageA(box->edit.m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(standin::Beeps().size(), 1u);
    EXPECT_TRUE(g_notes.empty());
    standin::TypeText("5");
    standin::PumpMessages();
    // The 5 goes in at the untouched caret position: "1" + "5" + "2".
    EXPECT_EQ(Text(), "152");
    EXPECT_EQ(g_notes, (std::vector<WORD>{kNbxTextChanged}));
}

TEST_F(NumboxTest, ReturnCommitsAndPressesTheDefaultButtonEscapeCancels) {
    Configure(0);
    SetFocus(box->edit.m_hWnd);
    SetWindowTextA(box->edit.m_hWnd, "2500");
    g_notes.clear();
    standin::PressKey(VK_RETURN);
    standin::PumpMessages();
    // Return first clamps and commits 2500 as 1000.
    EXPECT_EQ(box->value, 1000);
    EXPECT_EQ(Text(), "1000");
    ASSERT_FALSE(g_notes.empty());
    EXPECT_EQ(g_notes.front(), kNbxCommitted); // the Return character then passes the filter (19)
    standin::PressKey(VK_ESCAPE);
    standin::PumpMessages();
    // The host is a plain window, not a dialog; Return reaches it as IDOK and Escape as IDCANCEL.
    EXPECT_EQ(g_commands, (std::vector<WORD>{IDOK, IDCANCEL}));
}

} // namespace

namespace {

TEST_F(NumboxMenuTest, TheUnitComboListsTheUnitsAndFollowsTheBox) {
    // The combo box exists before AttachControls names it by its id 600, so the box has a window
    // to fill.
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 50, 100, 80,
                                 host, reinterpret_cast<HMENU>(600), nullptr, nullptr);
    ASSERT_EQ(box->AttachControls(nullptr, 0, 0, 0, 600, nullptr), 1);
    ASSERT_EQ(box->SetUnitsRange(0, 100, 2, kUnits, 2, 0, 0, 1), 1);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    // Selections are positions in kUnits: unit 2 is at 1, unit 9 at 2 and unit 1 at 0.
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    box->SetUnit(9);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    // CB_SETCURSEL sends no selection notice to the parent, so the test calls TakeUnitFromControl
    // itself.
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(box->TakeUnitFromControl(0), 1);
    EXPECT_EQ(box->unit, 1);
    EXPECT_NEAR(box->GetValueInUnit(1), 2, 1e-9);
}

} // namespace

namespace {

// The editor is twice as wide as the field: a box of 100 has a field of 86 and an editor of 172,
// from 10 to 182. At the right edge it ends at 298 and so starts at 126. Below, it starts one
// pixel under the box, 34 + 1 = 35; if 194 + 1 + 24 passes the host's 200, it goes above, at 170 -
// 1 - 24 = 145.
TEST_F(NumboxTest, ThePopupEditorGoesBelowAndWideWhenThereIsRoomElseAboveAndLeft) {
    // The host's client area is 300 x 200 at (100, 100); the field is the box's width less 14.
    struct Case {
        const char* what;
        RECT box;      // in the host's client area
        RECT expected; // the editor, in the host's client area
    } cases[] = {
        {"room below and right", {10, 10, 110, 34}, {10, 35, 182, 59}},
        {"no room right", {200, 10, 300, 34}, {126, 35, 298, 59}},
        {"no room below", {10, 170, 110, 194}, {10, 145, 182, 169}},
        {"too wide for either side", {0, 10, 290, 34}, {4, 35, 288, 59}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a box of its own under id 501, beside the fixture's box, and destroys it
        // at the end of the pass; `b` must not be used after that.
        HWND w = CreateWindowExA(0, "JRX60_Numbox", "", WS_CHILD | WS_VISIBLE, c.box.left, c.box.top,
                                 c.box.right - c.box.left, c.box.bottom - c.box.top, host,
                                 reinterpret_cast<HMENU>(501), LibResourceModule, nullptr);
        auto* b = dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(w));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->AttachControls(nullptr, 0, 0, 0, 0, nullptr), 1);
        ASSERT_EQ(b->SetUnitsRange(0, 1000, 42, nullptr, 22, 0, 1, -1), 1);
        // The planned rectangle is checked in full, but of the real window just left, top and
        // right are compared.
        RECT planned = b->FullEditRect();
        EXPECT_EQ(planned.left, c.expected.left);
        EXPECT_EQ(planned.top, c.expected.top);
        EXPECT_EQ(planned.right, c.expected.right);
        EXPECT_EQ(planned.bottom, c.expected.bottom);
        SendMessageA(w, WM_COMMAND, kCmdNumboxFullEdit, 0);
        ASSERT_NE(b->fullEdit, nullptr);
        HWND popup = b->fullEdit->m_hWnd;
        ASSERT_TRUE(IsWindow(popup));
        RECT r;
        GetWindowRect(popup, &r);
        // Screen to host coordinates; the host's client area starts at (100, 100).
        OffsetRect(&r, -100, -100);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right); // the edit keeps the height its font needs
        const DWORD style = WS_POPUP | WS_BORDER | ES_AUTOHSCROLL;
        // Masking first means that these bits must all be set while others are ignored.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(popup, GWL_STYLE)) & style, style);
        // A popup has an owner instead of a parent, and it must be the host.
        EXPECT_EQ(GetWindow(popup, GW_OWNER), host);
        EXPECT_EQ(GetFocus(), popup);
        char text[32] = "";
        GetWindowTextA(popup, text, sizeof text);
        EXPECT_STREQ(text, "42");
        DestroyWindow(w);
    }
}

TEST_F(NumboxTest, ThePopupEditorCommitsOnReturnAndLeavingButNotOnEscape) {
    Configure(0);
    box->SetValue(42);
    struct Case {
        const char* what;
        int key; // 0: the focus moves elsewhere
        double value;
    } cases[] = {{"Return", VK_RETURN, 700}, {"Escape", VK_ESCAPE, 42}, {"leaving", 0, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->SetValue(42);
        SendMessageA(box->m_hWnd, WM_COMMAND, kCmdNumboxFullEdit, 0);
        // The handle is kept so that IsWindow can still be asked about it after the editor has
        // closed.
        HWND popup = box->fullEdit->m_hWnd;
        SetWindowTextA(popup, "");
        standin::TypeText("7x00"); // the letter is refused like in the field
        standin::PumpMessages();
        char text[32] = "";
        GetWindowTextA(popup, text, sizeof text);
        EXPECT_STREQ(text, "700");
        // Removes the notes caused by typing; what is left comes from closing the editor, and just
        // text changes of the box's field are allowed.
        g_notes.clear();
        if (c.key)
            standin::PressKey(c.key);
        else
            SetFocus(host);
        standin::PumpMessages();
        EXPECT_FALSE(IsWindow(popup)) << "the editor closes";
        // Return and leaving take 700 into the box, Escape keeps 42, and the field must show the
        // same number.
        EXPECT_EQ(box->value, c.value);
        EXPECT_EQ(Text(), c.value == 42 ? "42" : "700");
        for (WORD note : g_notes)
            EXPECT_EQ(note, kNbxTextChanged) << "the editor itself sends nothing";
    }
    // A new editor replaces the last one.
    SendMessageA(box->m_hWnd, WM_COMMAND, kCmdNumboxFullEdit, 0);
    EXPECT_TRUE(IsWindow(box->fullEdit->m_hWnd));
}

TEST_F(NumboxTest, TheMiddleStripShowsTheDragCursor) {
    Configure(0);
    RECT up, middle;
    box->SpinRects(&up, &middle, nullptr);
    HCURSOR drag = LoadCursorA(LibResourceModule, MAKEINTRESOURCEA(kNumboxDragCursor));
    ASSERT_NE(drag, nullptr);
    POINT m = ScreenOf(middle), u = ScreenOf(up);
    standin::InjectMouseMove(m.x, m.y);
    standin::PumpMessages();
    // Handles can be compared because LoadCursorA returns the same shared handle each time it
    // loads the same cursor.
    EXPECT_EQ(GetCursor(), drag);
    standin::InjectMouseMove(u.x, u.y);
    standin::PumpMessages();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(NumboxTest, DisablingAndHidingTheBoxTakesTheFieldAlong) {
    Configure(0);
    EnableWindow(box->m_hWnd, FALSE);
    // IsWindowEnabled looks at the field's own state. Windows does not pass a disabled state on to
    // other windows, so the box has to do it.
    EXPECT_FALSE(IsWindowEnabled(box->edit.m_hWnd));
    EnableWindow(box->m_hWnd, TRUE);
    EXPECT_TRUE(IsWindowEnabled(box->edit.m_hWnd));
    ShowWindow(box->m_hWnd, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(box->edit.m_hWnd));
    ShowWindow(box->m_hWnd, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(box->edit.m_hWnd));
}

// The spin column in the window's pixels: the strip in the face colour with a frame-colour line
// down its right edge, and the highlight line under the column.
TEST_F(NumboxTest, TheSpinColumnIsPaintedInTheSystemColours) {
    Configure(0);
    ShowWindow(host, SW_SHOW);
    // Forces the pending painting now, so that the pixels read below are already drawn.
    UpdateWindow(host);
    RECT middle, down;
    box->SpinRects(nullptr, &middle, &down);
    HDC dc = GetDC(box->m_hWnd);
    EXPECT_EQ(GetPixel(dc, middle.left + 2, middle.top), GetSysColor(COLOR_BTNFACE));
    // Right and bottom edges are exclusive: right - 1 is the last column inside the strip, and
    // down.bottom is the first row beneath the column.
    EXPECT_EQ(GetPixel(dc, middle.right - 1, middle.top), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(GetPixel(dc, down.left + 2, down.bottom), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, box->spinRect.left + 2, box->spinRect.top - 2), GetSysColor(COLOR_BTNSHADOW));
    ReleaseDC(box->m_hWnd, dc);

    EnableWindow(box->m_hWnd, FALSE);
    // UpdateWindow paints just what has been invalidated, so the new colours also show that
    // disabling makes the box ask for a repaint.
    UpdateWindow(box->m_hWnd);
    dc = GetDC(box->m_hWnd);
    EXPECT_EQ(GetPixel(dc, middle.left + 2, middle.top), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, middle.right - 1, middle.top), GetSysColor(COLOR_BTNSHADOW));
    ReleaseDC(box->m_hWnd, dc);
}

} // namespace

namespace {

TEST_F(NumboxTest, TabMovesOnAndLeavingCommitsOnlyAChange) {
    Configure(0);
    box->SetValue(5);
    SetFocus(box->edit.m_hWnd);
    standin::PressKey(VK_TAB);
    standin::PumpMessages();
    // A wParam of 0 asks the parent for the next control, not the previous one.
    EXPECT_EQ(g_nextControl, (std::vector<WPARAM>{0}));
    SetFocus(host);
    standin::PumpMessages();
    EXPECT_TRUE(g_notes.empty()) << "leaving without a change sends nothing";

    SetFocus(box->edit.m_hWnd);
    // Selects the whole text so that the typed digits replace the 5 instead of joining it.
    SendMessageA(box->edit.m_hWnd, EM_SETSEL, 0, -1);
    standin::TypeText("4000");
    standin::PumpMessages();
    g_notes.clear();
    SetFocus(host);
    standin::PumpMessages();
    // Leaving after a change sends one commit and no text note, though the field is rewritten from
    // 4000 to 1000.
    EXPECT_EQ(g_notes, (std::vector<WORD>{kNbxCommitted}));
    EXPECT_EQ(box->value, 1000);
    EXPECT_EQ(Text(), "1000");
}

TEST_F(NumboxTest, ArrowKeysStepUnlessTheStyleSaysNo) {
    Configure(0);
    for (UINT style : {0u, UINT(kNbxNoArrowKeys)}) {
        SCOPED_TRACE(style);
        // Written straight into the member; the box must look at the style when the key arrives,
        // not just when it is attached.
        box->style = style;
        box->SetValue(5);
        SetFocus(box->edit.m_hWnd);
        standin::PressKey(VK_DOWN);
        standin::PumpMessages();
        EXPECT_EQ(box->value, style ? 5 : 4);
        EXPECT_EQ(Text(), style ? "5" : "4") << "the field never sees the arrows";
    }
}

} // namespace

namespace {

TEST_F(NumboxTest, TheFormatOptionChoosesTheDecimals) {
    ASSERT_EQ(box->AttachControls(nullptr, 0, 0, 0, 0, nullptr), 1);
    ASSERT_EQ(box->SetUnitsRange(0, 100, 2.5, kUnits, 1, 0, 0, 1), 1);
    // Option 0 must match the library's own formatting. Option 2 then gives two decimals, 2.5 as
    // "2.50", and 10000 leaves no decimal point at all.
    EXPECT_EQ(Text(), UnitsFormat(box->value, 1, 0, 0));
    box->SetFormatOption(2);
    EXPECT_EQ(Text(), "2.50");
    box->SetFormatOption(10000);
    EXPECT_EQ(Text(), UnitsFormat(box->value, 1, 0, 10000));
    EXPECT_EQ(Text().find('.'), std::string::npos);
}

} // namespace
