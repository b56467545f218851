// The on-screen palette strip: its cell area and columns, the scroll buttons' repeat, the pop-up
// grid and its closing, and the choice reported to the host.
#include "colour_test.h"
#include "colourgrid.h"
#include "onscreenpal.h"

namespace {

// Fixture with a host window and a palette context. Tests build the strip with Make, read its
// state through OnscreenPalStateOf, and check what the host was told through HostNotes and
// CommandCodes.
class OnscreenPalTest : public ColourCtlTest {
  protected:
    void SetUp() override {
        ColourCtlTest::SetUp();
        // Lets the tests decide when the scroll repeat falls due.
        standin::SetManualClock(true, 1000);
        // No person at a display: the pop-up's loop, waiting for input, ends and leaves it open.
        standin::SetTrackingResponder([] { return false; });
        context = Open();
        ASSERT_NE(context, nullptr);
        context->fixedKind = 5; // the strip shows the custom palette
        host = CreateHostWindow();
    }
    void TearDown() override {
        // Removes the responder before anything else, as a test may have installed one that refers
        // to its own locals.
        standin::SetTrackingResponder(nullptr);
        ColourCtlTest::TearDown();
        standin::SetManualClock(false);
    }
    // Adds the palette entries before creating the window, so the strip finds them when it is
    // made. The context goes in as the creation parameter, and the result is null if the window
    // refuses to be created.
    HWND Make(int width, int entries) {
        AddCustom(context, entries);
        HWND w = CreateWindowExA(0, kOnscreenPalClass, "", WS_CHILD | WS_VISIBLE, 10, 200, width, 20, host,
                                 reinterpret_cast<HMENU>(77), LibResourceModule, context);
        if (w) UpdateWindow(host);
        return w;
    }
    // Neighbouring buttons share one pixel, so they repeat every cx - 1 pixels. With 16-pixel
    // buttons and a width of 200 the centres lie at x 7, 22, 178 and 193.
    POINT ButtonCentre(HWND w, int which) { // 0 outer left, 1 inner left, 2 more, 3 outer right
        RECT c;
        GetClientRect(w, &c);
        const int b = ColorUiStripButtonSize().cx - 1;
        const int xs[] = {b / 2, b + b / 2, int(c.right) - b - b / 2, int(c.right) - b / 2};
        return {xs[which], c.bottom / 2};
    }
    PaletteContext* context = nullptr;
};

TEST_F(OnscreenPalTest, TheCellStripTakesTheAreaBetweenTheButtonPairs) {
    HWND w = Make(300, 40);
    ASSERT_NE(w, nullptr);
    OnscreenPalState* s = OnscreenPalStateOf(w);
    ASSERT_NE(s, nullptr);
    const int full = ColorUiStripButtonSize().cx;
    int l, r, columns;
    // With 16-pixel buttons, a width of 300 gives left 30 and right 269, and (269 - 30 + 2) / 16 =
    // 15 columns. The 2 is there because adjacent cells share their border pixels.
    OnscreenPalCellArea(300, &l, &r, &columns);
    EXPECT_EQ(l, 2 * (full - 1));
    EXPECT_EQ(r, 300 - 2 * (full - 1) - 1);
    EXPECT_EQ(columns, (r - l + 2) / full);
    EXPECT_EQ(s->columns, columns);
    ColorCtrlState* strip = ColorCtrlStateOf(s->strip);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->grid.columns, columns);
    EXPECT_EQ(strip->grid.rows, 1);
    RECT sr;
    GetWindowRect(s->strip, &sr);
    MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&sr), 2);
    // The strip's window starts one pixel before the cell area, and its exclusive right edge lies
    // two beyond the last cell pixel.
    EXPECT_EQ(sr.left, l - 1);
    EXPECT_EQ(sr.right, r + 2);
    EXPECT_EQ(SendMessageA(w, kOnscreenPalGetId, 0, 0), 77);
    // A strip without a screen description cannot be made.
    ScreenInfo* keep = context->screen;
    // Creation has to fail cleanly with a null window. The pointer is put back afterwards because
    // the context is still in use by the fixture.
    context->screen = nullptr;
    EXPECT_EQ(CreateWindowExA(0, kOnscreenPalClass, "", WS_CHILD, 0, 0, 100, 20, host, nullptr,
                              LibResourceModule, context),
              nullptr);
    context->screen = keep;
}

TEST_F(OnscreenPalTest, HoldingTheOuterRightButtonScrollsAtOnceAfter250AndEvery100Milliseconds) {
    HWND w = Make(200, 100);
    OnscreenPalState* s = OnscreenPalStateOf(w);
    ColorCtrlState* strip = ColorCtrlStateOf(s->strip);
    const POINT p = ButtonCentre(w, 3);
    POINT screen = p;
    ClientToScreen(w, &screen);
    standin::InjectMouseMove(screen.x, screen.y);
    standin::InjectMouseButton(0, true, screen.x, screen.y);
    standin::PumpMessages();
    // The press itself scrolls by one, before the clock moves.
    EXPECT_EQ(strip->grid.first, 1);
    // Counted from the press, 240 ms is too early, 260 ms has passed the first delay of 250, and
    // 360 ms brings the next repeat.
    standin::AdvanceAndPump(240);
    EXPECT_EQ(strip->grid.first, 1);
    standin::AdvanceAndPump(20);
    EXPECT_EQ(strip->grid.first, 2);
    standin::AdvanceAndPump(100);
    EXPECT_EQ(strip->grid.first, 3);
    standin::InjectMouseButton(0, false, screen.x, screen.y);
    standin::PumpMessages();
    standin::AdvanceAndPump(500);
    EXPECT_EQ(strip->grid.first, 3) << "the release stops the repeat";
    // With the right mouse button the button pages.
    standin::InjectMouseButton(1, true, screen.x, screen.y);
    standin::InjectMouseButton(1, false, screen.x, screen.y);
    standin::PumpMessages();
    // A page is one column less than the strip shows, so the last visible colour stays in view as
    // the first. With 8 columns the first entry goes from 3 to 10.
    EXPECT_EQ(strip->grid.first, 3 + strip->grid.columns - 1);
}

TEST_F(OnscreenPalTest, ThePopupHasUpToFiveRowsAndASecondPressOnMoreClosesIt) {
    // With 14 columns, 12 entries fit in one row; 200 would need 15 rows and are held to 5, with
    // the scroll bar for the rest.
    struct Case {
        int entries, rows;
    } cases[] = {{12, 1}, {200, 5}};
    for (const Case& c : cases) {
        PalLoadPalette(context, 5, "");
        // The count is read once and entry 0 is deleted that many times, since the remaining
        // entries move down after each deletion. Without this, entries of the first case would add
        // to the second.
        for (int i = PalGetCount(context, 5); i > 0; --i)
            PalDeleteEntry(context, 0);
        // 14 columns with the stand-in's 16-pixel buttons.
        HWND w = Make(290, c.entries);
        OnscreenPalState* s = OnscreenPalStateOf(w);
        ASSERT_EQ(s->columns, 14);
        const POINT more = ButtonCentre(w, 2);
        SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(more.x, more.y));
        SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(more.x, more.y));
        // The pop-up is still open after the release because the fixture's responder ends the
        // tracking loop without closing it.
        ASSERT_NE(s->popup, nullptr) << c.entries;
        ColorCtrlState* popup = ColorCtrlStateOf(s->popup);
        EXPECT_EQ(popup->grid.rows, c.rows) << c.entries;
        EXPECT_TRUE(GetWindowLongA(s->popup, GWL_STYLE) & WS_VSCROLL);
        // Above the strip.
        RECT pr, wr;
        GetWindowRect(s->popup, &pr);
        GetWindowRect(w, &wr);
        EXPECT_LE(pr.bottom, wr.top);
        // Keeps the handle, since s->popup is null once the pop-up has closed.
        HWND first = s->popup;
        SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(more.x, more.y));
        SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(more.x, more.y));
        EXPECT_EQ(s->popup, nullptr);
        EXPECT_FALSE(IsWindow(first));
        DestroyWindow(w);
    }
}

TEST_F(OnscreenPalTest, AKeyClosesThePopupAndAChoiceInItSelectsInTheStrip) {
    HWND w = Make(200, 60);
    OnscreenPalState* s = OnscreenPalStateOf(w);
    const POINT more = ButtonCentre(w, 2);
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(more.x, more.y));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(more.x, more.y));
    ASSERT_NE(s->popup, nullptr);
    const int before = static_cast<int>(SendMessageA(s->strip, kColorCtrlGetSelected, 0, 0));
    // Posted, not sent: the key has to wait in the queue, where the tracking loop picks it up. The
    // loop is then called directly, because the one started by the release has already ended.
    PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
    OnscreenPalTrackPopup(w, s);
    EXPECT_EQ(s->popup, nullptr);
    EXPECT_EQ(SendMessageA(s->strip, kColorCtrlGetSelected, 0, 0), before);

    // Open again and click entry 7 of the pop-up: the strip selects it and the host hears 100.
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(more.x, more.y));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(more.x, more.y));
    ASSERT_NE(s->popup, nullptr);
    ColorCtrlState* popup = ColorCtrlStateOf(s->popup);
    const int columns = popup->grid.columns;
    // A point inside entry 7: one pixel of border, the cells before it, and 3 pixels into the
    // cell. With 8 columns that is column 7 of row 0.
    const int x = 1 + (7 % columns) * popup->grid.cellWidth + 3,
              y = 1 + (7 / columns) * popup->grid.cellHeight + 3;
    HostNotes().clear();
    SendMessageA(s->popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(s->popup, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(s->popup, nullptr);
    EXPECT_EQ(SendMessageA(s->strip, kColorCtrlGetSelected, 0, 0), 7);
    EXPECT_EQ(CommandCodes(77), (std::vector<WORD>{kOnscreenPalChosen}));
    // `leftButton` tells which mouse button made the choice: 1 here, 0 after the right click on
    // the inner button below, where `special` becomes 1.
    EXPECT_EQ(s->leftButton, 1);
    EXPECT_EQ(s->special, 0);
    // The inner left button is the special choice.
    const POINT inner = ButtonCentre(w, 1);
    HostNotes().clear();
    SendMessageA(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(inner.x, inner.y));
    SendMessageA(w, WM_RBUTTONUP, 0, MAKELPARAM(inner.x, inner.y));
    EXPECT_EQ(CommandCodes(77), (std::vector<WORD>{kOnscreenPalChosen}));
    EXPECT_EQ(s->special, 1);
    EXPECT_EQ(s->leftButton, 0);
}

TEST_F(OnscreenPalTest, ThePopupWaitsForInputAndAKeyPressedLaterClosesIt) {
    HWND w = Make(200, 60);
    OnscreenPalState* s = OnscreenPalStateOf(w);
    const int before = static_cast<int>(SendMessageA(s->strip, kColorCtrlGetSelected, 0, 0));
    // The tracking loop runs inside the release; the first quiet spell brings nothing, the second
    // a key press.
    int quiet = 0;
    bool openWhileWaiting = true;
    // Called each time the loop finds nothing to do; true keeps it waiting. The first call just
    // waits, the second posts the key, and a third would end the loop and make `quiet` 3, failing
    // the check below.
    standin::SetTrackingResponder([&] {
        // Once false it stays false, so a pop-up that was closed or hidden during either wait is
        // noticed.
        openWhileWaiting = openWhileWaiting && s->popup && IsWindowVisible(s->popup);
        if (++quiet == 2) PostMessageA(w, WM_KEYDOWN, 'A', 0);
        return quiet <= 2;
    });
    const POINT more = ButtonCentre(w, 2);
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(more.x, more.y));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(more.x, more.y));
    EXPECT_EQ(quiet, 2) << "the loop waited through a quiet spell";
    EXPECT_TRUE(openWhileWaiting);
    EXPECT_EQ(s->popup, nullptr);
    // The key closes the pop-up without choosing, so the strip keeps its selection.
    EXPECT_EQ(SendMessageA(s->strip, kColorCtrlGetSelected, 0, 0), before);
}

} // namespace
