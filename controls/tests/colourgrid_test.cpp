// The palette swatch grid: scroll maxima, hit tests, list paging, the custom palette's edits and
// drops, the names check box, and the swatch grid window's selection by click.
#include "colour_test.h"
#include "colourgrid.h"

#include <cstring>

namespace {

// Each test fills the custom palette, shows it in a grid control on the host window and drives
// that control with window messages, then checks the grid's state, the palette and the notices
// sent to the host. Context and host come from the base fixture, which also releases them, and
// Config and Grid build the control over them. Entries must be added before the grid is made,
// since the expected counts and scroll limits follow from them. Tests that drop, append or replace
// first swap the host's window procedure for OfferingHost, which supplies the entry.
class ColourGridTest : public ColourCtlTest {
  protected:
    void SetUp() override {
        // The base set-up writes the INI file that Open names, so it has to run first. If the
        // ASSERT below fails, the test body is skipped.
        ColourCtlTest::SetUp();
        context = Open();
        ASSERT_NE(context, nullptr);
    }
    // Everything not set here is zero. Kind 5 is the palette AddCustom fills; tests change single
    // fields of the returned copy before passing it to Grid.
    ColorGridConfig Config(int rows, int columns) {
        ColorGridConfig c = {};
        c.context = context;
        c.paletteKind = 5;
        c.rows = rows;
        c.columns = columns;
        c.selected = -1;
        c.firstVisible = -1;
        return c;
    }
    // Creates the host if there is none yet, then the control, and makes it a grid, kind 4.
    // Returns null when either step fails, so callers check the result before using it.
    ColorCtrlState* Grid(int id, const ColorGridConfig& config, int width = 200, int height = 160) {
        HWND w = MakeControl(context, id, width, height);
        if (!w || !ColorCtrlSetKind(host, id, 4, &config)) return nullptr;
        UpdateWindow(host);
        return ColorCtrlStateOf(w);
    }
    // Counting also removes the notices, so each call reports only those posted since the last
    // one. Tests call it once before an action to empty the queue.
    int Notices() {
        int n = 0;
        MSG msg;
        while (PeekMessageA(&msg, host, kColorCtrlChanged, kColorCtrlChanged, PM_REMOVE))
            ++n;
        return n;
    }
    PaletteContext* context = nullptr;
};

TEST_F(ColourGridTest, ScrollMaximaOfVerticalAndHorizontalGrids) {
    AddCustom(context, 20);
    ColorCtrlState* s = Grid(10, Config(8, 8));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->grid.maximum, 0) << "all rows fit";
    EXPECT_EQ(s->grid.count, 20);
    EXPECT_TRUE(GetWindowLongA(s->window, GWL_STYLE) & WS_VSCROLL);
    int low = -1, high = -1;
    GetScrollRange(s->window, SB_VERT, &low, &high);
    EXPECT_EQ(high, 1) << "the disabled bar keeps the range 0-1";

    // The palette now has 25 entries. One row of ten columns leaves 15 to scroll over.
    AddCustom(context, 5);
    ColorGridConfig wide = Config(1, 10);
    wide.horizontal = 1;
    ColorCtrlState* h = Grid(11, wide, 300, 40);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->grid.maximum, 15) << "ceil(25 / 1) - 10";
    EXPECT_TRUE(GetWindowLongA(h->window, GWL_STYLE) & WS_HSCROLL);
    // A page moves a horizontal grid by columns - 1 and stops at the maximum.
    SendMessageA(h->window, kColorCtrlPageDown, 0, 0);
    EXPECT_EQ(h->grid.first, 9);
    SendMessageA(h->window, kColorCtrlPageDown, 0, 0);
    EXPECT_EQ(h->grid.first, 15);
    EXPECT_EQ(SendMessageA(h->window, kColorCtrlGetFirst, 0, 0), 15);
}

TEST_F(ColourGridTest, AClickAfterTheLastEntryKeepsTheColourAndStillNotifies) {
    // Exactly fills the 8 x 8 grid, so the last entry is 63 and 64 is the first index after the
    // end.
    AddCustom(context, 64);
    ColorCtrlState* s = Grid(12, Config(8, 8));
    ASSERT_NE(s, nullptr);
    SendMessageA(s->window, kColorCtrlSelect, 3, 0);
    const ColorRecord before = s->current;
    // Throws away whatever the set-up and the selection posted, so the count below belongs to the
    // click alone.
    Notices();
    // The one-pixel strip below the last row.
    const int y = 1 + 8 * s->grid.cellHeight;
    EXPECT_EQ(ColorGridHitTest(s, 5, y), 64);
    SendMessageA(s->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, y));
    SendMessageA(s->window, WM_LBUTTONUP, 0, MAKELPARAM(5, y));
    EXPECT_EQ(std::memcmp(&s->current, &before, sizeof before), 0);
    // The selection is held at the last entry while lastClicked keeps the raw hit of 64. The
    // colour is still that of entry 3.
    EXPECT_EQ(s->grid.selected, 63);
    EXPECT_EQ(s->grid.lastClicked, 64);
    EXPECT_EQ(s->tracking, 0) << "a click after the custom palette's end drags nothing";
    EXPECT_EQ(Notices(), 1);
    // A click on a cell takes its entry, without conversion.
    SendMessageA(s->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1 + s->grid.cellWidth + 3, 4));
    SendMessageA(s->window, WM_LBUTTONUP, 0, MAKELPARAM(1 + s->grid.cellWidth + 3, 4));
    ColorRecord entry;
    PalGetEntry(context, 5, 1, &entry, nullptr);
    EXPECT_TRUE(ClrEqual(&entry, &s->current));
    EXPECT_EQ(s->grid.selected, 1);
    EXPECT_EQ(Notices(), 1);
}

TEST_F(ColourGridTest, AListPagesByItsRowsAndCutsNamesToTheRow) {
    AddCustom(context, 20);
    // With rows and columns given as 0 the list works them out from its size: 8 rows of one column
    // in 160 pixels.
    ColorGridConfig config = Config(0, 0);
    config.listMode = 1;
    ColorCtrlState* s = Grid(13, config, 60, 160);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->grid.rows, 8);
    EXPECT_EQ(s->grid.columns, 1);
    // A line step moves a list by a whole page, from 0 to 8. From there a step to 16 would end the
    // page at 24, beyond the 20 entries, so the next one does nothing.
    SendMessageA(s->window, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(s->grid.first, 8);
    SendMessageA(s->window, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(s->grid.first, 8) << "a further page would reach the end";
    SendMessageA(s->window, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(s->grid.first, 0);
}

// The host answers 2029 with this entry.
PaletteEntry g_offered;

// A window procedure cannot capture locals, so the entry is passed through g_offered. It keeps its
// content between tests, and each test sets it before sending a message that asks for it. All
// other messages go to the usual host procedure.
LRESULT CALLBACK OfferingHost(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kColorCtrlGetEntry) {
        *reinterpret_cast<PaletteEntry*>(lp) = g_offered;
        return 0;
    }
    return HostWindowProc(h, m, wp, lp);
}

TEST_F(ColourGridTest, DropsInsertNewColoursAndMoveKnownOnes) {
    AddCustom(context, 10);
    ColorCtrlState* s = Grid(14, Config(4, 4));
    ASSERT_NE(s, nullptr);
    SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OfferingHost));
    auto cellPoint = [&](int index) {
        // Index 7 in four columns is column 3 of row 1; the 4 pixels move the point inside the
        // cell. This holds only while the grid is not scrolled.
        POINT p = {1 + (index % 4) * s->grid.cellWidth + 4, 1 + (index / 4) * s->grid.cellHeight + 4};
        // The drop message takes screen coordinates.
        ClientToScreen(s->window, &p);
        return p;
    };
    // A new colour dropped on entry 2 goes before it and is selected.
    ClrMakeRgb(&g_offered.colour, 1, 2, 3);
    std::strcpy(g_offered.name, "New");
    POINT at = cellPoint(2);
    EXPECT_EQ(SendMessageA(s->window, kColorCtrlDrop, at.x, at.y), 0);
    EXPECT_EQ(PalGetCount(context, 5), 11);
    EXPECT_EQ(PalFindColorAndName(context, 5, &g_offered.colour, "New"), 2);
    EXPECT_EQ(s->grid.selected, 2);
    // Dropping the same colour on entry 7 moves it there.
    at = cellPoint(7);
    SendMessageA(s->window, kColorCtrlDrop, at.x, at.y);
    // The count stays at 11: the known colour is taken from place 2 and put at place 7, not added
    // twice.
    EXPECT_EQ(PalGetCount(context, 5), 11);
    g_offered.colour.paletteKind = 5;
    EXPECT_EQ(PalFindColorAndName(context, 5, &g_offered.colour, "New"), 7);
    EXPECT_EQ(s->grid.selected, 7);
    // A drop outside the control is ignored.
    SendMessageA(s->window, kColorCtrlDrop, 0, 0);
    EXPECT_EQ(PalGetCount(context, 5), 11);
    // Other kinds answer 1.
    HWND other = MakeControl(context, 15, 100, 60, 250, 10);
    ColorCtrlSetKind(host, 15, 1, nullptr);
    EXPECT_EQ(SendMessageA(other, kColorCtrlDrop, at.x, at.y), 1);
}

TEST_F(ColourGridTest, AppendDeleteAndReplaceEditTheCustomPalette) {
    AddCustom(context, 5);
    ColorCtrlState* s = Grid(16, Config(4, 4));
    ASSERT_NE(s, nullptr);
    SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OfferingHost));
    ClrMakeRgb(&g_offered.colour, 9, 9, 9);
    std::strcpy(g_offered.name, "Nine");
    SendMessageA(s->window, kColorCtrlAppend, 0, 0);
    EXPECT_EQ(PalGetCount(context, 5), 6);
    EXPECT_EQ(s->grid.selected, 5);
    // Deleting the last entry selects the new last one.
    SendMessageA(s->window, kColorCtrlDelete, 0, 0);
    EXPECT_EQ(PalGetCount(context, 5), 5);
    EXPECT_EQ(s->grid.selected, 4);
    // Replace puts the offered entry in place of the selection; 2029 reads it back.
    SendMessageA(s->window, kColorCtrlReplace, 0, 0);
    PaletteEntry read = {};
    SendMessageA(s->window, kColorCtrlGetEntry, 0, reinterpret_cast<LPARAM>(&read));
    EXPECT_STREQ(read.name, "Nine");
    EXPECT_EQ(read.colour.value[0], 9);
    // The configuration comes back without its context.
    ColorGridConfig copy;
    SendMessageA(s->window, kColorCtrlGetConfig, 0, reinterpret_cast<LPARAM>(&copy));
    EXPECT_EQ(copy.context, nullptr);
    EXPECT_EQ(copy.paletteKind, 5);
}

TEST_F(ColourGridTest, TheNamesCheckBoxSwitchesToAListAndKeepsTheFirstVisibleEntry) {
    AddCustom(context, 100);
    ColorGridConfig config = Config(4, 8);
    config.namesCheckBox = 1;
    // Entry 40 is in row 5 of eight columns, outside the first four rows, so the grid has to
    // scroll to show it and its first visible index is above 0.
    config.selected = 40;
    ColorCtrlState* s = Grid(17, config, 200, 160);
    ASSERT_NE(s, nullptr);
    const int first = ColorGridFirstVisibleIndex(s);
    EXPECT_GT(first, 0);
    SendMessageA(s->checkBox, BM_SETCHECK, BST_CHECKED, 0);
    // BM_SETCHECK changes the box without telling the parent, so the change message is sent by
    // hand.
    SendMessageA(s->window, kColorCtrlCheckChanged, 0, 0);
    EXPECT_EQ(s->grid.listMode, 1);
    const int shown = ColorGridFirstVisibleIndex(s);
    EXPECT_LE(shown, first);
    // Together with the check above, the old first entry lies within the list's page, from shown
    // to shown + rows - 1.
    EXPECT_GT(shown + s->grid.rows, first) << "the entry that led stays on the page";
}

TEST_F(ColourGridTest, TheSwatchGridWindowSelectsByClickAndTellsItsOwner) {
    AddCustom(context, 30);
    // MakeControl is not used here, so the host is made directly; the fixture's TearDown destroys
    // it.
    host = CreateHostWindow();
    FixPaletteCreate data = {host, context, 0};
    HWND w = CreateWindowExA(0, kFixPaletteClass, "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 100, host, nullptr,
                             LibResourceModule, &data);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(ColorCtrlAttach(context, w, 1, 0, LibResourceModule, context->screen), 1);
    ColorGridConfig config = Config(3, 10);
    config.noScrollBar = 1;
    ASSERT_EQ(SendMessageA(w, kColorCtrlConfigure, 4, reinterpret_cast<LPARAM>(&config)), 1);
    UpdateWindow(host);
    ColorCtrlState* s = ColorCtrlStateOf(w);
    // Clears what creation and configuration reported, leaving only the click's command to be
    // compared.
    HostNotes().clear();
    // Column 2 of row 1; with ten columns that is entry 1 * 10 + 2 = 12.
    const int x = 1 + 2 * s->grid.cellWidth + 3, y = 1 + s->grid.cellHeight + 3;
    SendMessageA(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    SendMessageA(w, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(SendMessageA(w, kColorCtrlGetSelected, 0, 0), 12);
    EXPECT_EQ(SendMessageA(w, kColorCtrlLastButton, 0, 0), 2);
    // The window was created without a menu handle, so its commands arrive under id 0. Press and
    // release together give a single command.
    EXPECT_EQ(CommandCodes(0), (std::vector<WORD>{WORD(kColorCtrlChanged)}));
    ColorRecord c, entry;
    SendMessageA(w, kColorCtrlGetColor, 0, reinterpret_cast<LPARAM>(&c));
    PalGetEntry(context, 5, 12, &entry, nullptr);
    EXPECT_TRUE(ClrEqual(&c, &entry));
    // A release without a press does nothing.
    HostNotes().clear();
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_TRUE(CommandCodes(0).empty());
}

} // namespace
