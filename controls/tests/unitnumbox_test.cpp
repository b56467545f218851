/*
 * Tests a number field with up and down arrows by using it as a user would, with the mouse, scroll
 * messages and typing. Time stands still unless a test advances it, so the delays for repeats and
 * reports can be checked to within 10 or 20 ms. The fixture creates the box, sets it to 0 and
 * clears the host's notes before each test. Tests change the box's record directly to set its
 * step, flags, unit or limits, and count the change reports in the host's notes.
 */
#include "controls_test.h"
#include "host_window.h"
#include "unitnumbox.h"

#include <string>

namespace {

constexpr int kBoxId = 320;

class UnitNumBoxTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_EQ(CommonLibInit(), 1);
        // Set before the box exists, so its timers run on the manual clock from the start.
        standin::SetManualClock(true, 1000);
        host = CreateHostWindow();
        box = CreateWindowExA(0, "JRX60_UnitNumBox", "", WS_CHILD | WS_VISIBLE, 20, 20, 100, 24, host,
                              reinterpret_cast<HMENU>(kBoxId), LibResourceModule, nullptr);
        ASSERT_NE(box, nullptr);
        r = UnitNumBoxGetRecord(box);
        ASSERT_NE(r, nullptr);
        // The reset to 0 comes before the notes are cleared, so a report it may cause is not
        // counted.
        UnitNumBoxSetValue(r, 0);
        UpdateWindow(host);
        HostNotes().clear();
    }
    void TearDown() override {
        // Releases the button in case a test stopped while holding the arrow, and pumps while the
        // box can still receive it; only then is the window destroyed and the normal clock
        // restored.
        standin::InjectMouseButton(0, false, 0, 0);
        standin::PumpMessages();
        DestroyWindow(host);
        standin::SetManualClock(false);
        ControlsTest::TearDown();
    }
    std::string Text() {
        char text[64] = "";
        GetWindowTextA(r->edit, text, sizeof text);
        return text;
    }
    // A point on the up arrow, on the screen.
    POINT UpArrow() {
        RECT client;
        GetClientRect(box, &client);
        // Three pixels in from the right edge and four down from the top, in client coordinates
        // until the conversion.
        POINT p = {client.right - 3, 4};
        ClientToScreen(box, &p);
        return p;
    }
    // Counts change reports only; other codes from the box, such as focus notes, are passed over.
    // The comparison adds 0 or 1.
    size_t Changes() {
        size_t n = 0;
        for (WORD code : CommandCodes(kBoxId))
            n += code == kUnitNumBoxChange;
        return n;
    }
    // Replaces the whole text and handles the messages this causes, but leaves the focus in the
    // field, so the number is not yet taken on leaving.
    void Type(const char* text) {
        SetFocus(r->edit);
        SendMessageA(r->edit, EM_SETSEL, 0, -1);
        standin::TypeText(text);
        standin::PumpMessages();
    }
    HWND host = nullptr;
    HWND box = nullptr;
    UnitNumBoxRecord* r = nullptr;
};

TEST_F(UnitNumBoxTest, CreationDefaults) {
    EXPECT_EQ(r->minimum, 0);
    EXPECT_EQ(r->maximum, 100);
    EXPECT_EQ(r->step, 1);
    EXPECT_EQ(r->unit, 0);
    EXPECT_TRUE(r->notifyChanges);
    EXPECT_FALSE(r->notifyFocus);
    EXPECT_EQ(r->scale, 1.0);
    EXPECT_EQ(GetDlgCtrlID(r->edit), kUnitNumBoxEditId);
    EXPECT_EQ(Text(), "0");
    EXPECT_EQ(SendMessageA(box, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTARROWS));
}

TEST_F(UnitNumBoxTest, HoldingTheUpArrowRepeatsAndTheReleaseReportsOnce) {
    POINT p = UpArrow();
    standin::InjectMouseMove(p.x, p.y);
    standin::InjectMouseButton(0, true, p.x, p.y);
    standin::PumpMessages();
    EXPECT_EQ(r->value, 1);
    EXPECT_EQ(Text(), "1");
    // Ten ms short of the first repeat: still the single step made by the press.
    standin::AdvanceAndPump(490);
    EXPECT_EQ(r->value, 1);
    standin::AdvanceAndPump(10); // the first repeat after 500 ms
    EXPECT_EQ(r->value, 2);
    standin::AdvanceAndPump(100); // then every 100 ms
    EXPECT_EQ(r->value, 3);
    standin::AdvanceAndPump(100);
    EXPECT_EQ(r->value, 4);
    // Drops the notes from the press and the repeats, so that the one report found below belongs
    // to the release.
    HostNotes().clear();
    standin::InjectMouseButton(0, false, p.x, p.y);
    standin::PumpMessages();
    EXPECT_EQ(Changes(), 1u);
    standin::AdvanceAndPump(1000); // the release killed the half-second timer
    EXPECT_EQ(Changes(), 1u);
    EXPECT_EQ(r->value, 4);
}

TEST_F(UnitNumBoxTest, StepsReportHalfASecondAfterTheLastOne) {
    SendMessageA(box, WM_VSCROLL, SB_LINEUP, 0);
    // The high word holds the extra steps: 2 means three steps, so the value goes 0, 1, 4.
    SendMessageA(box, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 2), 0); // a drag of three steps
    EXPECT_EQ(r->value, 4);
    EXPECT_EQ(Changes(), 0u);
    // The two checks at 490 and 510 ms enclose the half second; both scrolls together give one
    // report.
    standin::AdvanceAndPump(490);
    EXPECT_EQ(Changes(), 0u);
    standin::AdvanceAndPump(20);
    EXPECT_EQ(Changes(), 1u);
    standin::AdvanceAndPump(1000);
    EXPECT_EQ(Changes(), 1u);
    // With flag bit 0 every step reports at once.
    r->flags = 1;
    SendMessageA(box, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(Changes(), 2u);
    EXPECT_EQ(r->value, 3);
    // Clamped at the limits.
    r->step = 40;
    // Five steps of 40 would go from 3 to 203 and are cut at 100; the same number down would reach
    // -100 and is cut at 0.
    SendMessageA(box, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 4), 0);
    EXPECT_EQ(r->value, 100);
    SendMessageA(box, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 4), 0);
    EXPECT_EQ(r->value, 0);
}

TEST_F(UnitNumBoxTest, TypedTextIsTakenOnLeavingOrAtTheNextStep) {
    Type("150");
    EXPECT_TRUE(r->textChanged);
    EXPECT_GE(Changes(), 1u);
    // Moving the focus away is what takes the text: 150 is over the maximum, so value and text
    // both become 100.
    SetFocus(host);
    standin::PumpMessages();
    EXPECT_EQ(r->value, 100);
    EXPECT_EQ(Text(), "100");

    Type("50");
    SetFocus(host);
    standin::PumpMessages();
    EXPECT_EQ(Text(), "50"); // acceptable: stays as typed
    EXPECT_EQ(r->value, 100);
    // The step reads the typed 50 first and adds 1. Had it started from the stored 100, the limit
    // would have kept it at 100.
    SendMessageA(box, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(r->value, 51);
    EXPECT_FALSE(r->textChanged);
}

TEST_F(UnitNumBoxTest, TheFieldTakesOnlyTheCharactersOfItsUnitAndRange) {
    struct Case {
        UnitCode unit;
        double minimum;
        const char* typed;
        const char* shown;
        size_t beeps;
    };
    // A refused character is dropped with one beep and the rest stays, so "1a2" becomes "12". A
    // minus needs a negative minimum; unit 2 takes a point but no comma, unit 3 takes the comma,
    // and unit 0 does not take the point.
    const Case cases[] = {
        {0, 0, "1a2", "12", 1},  {0, 0, "-5", "5", 1},   {0, -10, "-5", "-5", 0}, {0, 0, "1.5", "15", 1},
        {2, 0, "1.5", "1.5", 0}, {2, 0, "1,5", "15", 1}, {3, 0, "1,5", "1,5", 0},
    };
    for (const Case& c : cases) {
        r->unit = c.unit;
        r->minimum = c.minimum;
        // Also empties the list of beeps, so the counts do not add up over the cases.
        standin::ClearUserRecords();
        Type(c.typed);
        EXPECT_EQ(Text(), c.shown) << c.typed;
        EXPECT_EQ(standin::Beeps().size(), c.beeps) << c.typed;
    }
}

} // namespace
