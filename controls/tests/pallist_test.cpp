// The palette list window: its scroll range, showing the selection, reordering by dragging and
// selecting by colour.
#include "colour_test.h"
#include "pallist.h"

namespace {

class PalListTest : public ColourCtlTest {
  protected:
    void SetUp() override {
        ColourCtlTest::SetUp();
        context = Open();
        ASSERT_NE(context, nullptr);
        host = CreateHostWindow();
    }
    // Fills the custom palette before creating the window, because the scroll range and first row
    // are already expected to fit the entries when creation ends. The 16 pixels added to the width
    // leave room for the scroll bar beside the columns. The config is a local that ends with this
    // call, so tests read the list's state through PalListOf.
    HWND Make(int entries, int rows, int columns, int selected) {
        AddCustom(context, entries);
        PalListConfig config = {};
        config.context = context;
        config.paletteKind = 5;
        config.rows = rows;
        config.columns = columns;
        config.selected = selected;
        config.scrollLimit = 100;
        config.cellWidth = 16;
        config.cellHeight = 16;
        config.reorder = 1;
        HWND w = CreateWindowExA(0, kPalListClass, "", WS_CHILD | WS_VSCROLL, 10, 10, columns * 16 + 16,
                                 rows * 16, host, reinterpret_cast<HMENU>(20), LibResourceModule, &config);
        if (w) {
            ShowWindow(w, SW_SHOW);
            UpdateWindow(w);
        }
        return w;
    }
    PaletteContext* context = nullptr;
};

TEST_F(PalListTest, TheRangeAndTheFirstRowFollowTheSelection) {
    HWND w = Make(20, 2, 8, 17);
    ASSERT_NE(w, nullptr);
    PalListConfig* list = PalListOf(w);
    ASSERT_NE(list, nullptr);
    int low = -1, high = -1;
    GetScrollRange(w, SB_VERT, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 2) << "20 / 8 - 2 + 2";
    // 17 / 8 is row 2, the third row. With two rows in view, starting at row 1 is just enough to
    // show it.
    EXPECT_EQ(list->first, 1) << "entry 17 lies in row 2";
    SendMessageA(w, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(list->first, 0);
    // Already at the top, a further line up must leave the first row at 0.
    SendMessageA(w, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(list->first, 0);
    SendMessageA(w, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), 0);
    EXPECT_EQ(list->first, 2);
}

TEST_F(PalListTest, DraggingAnEntryToTheEmptyCellsAfterTheLastMovesItToTheEnd) {
    HWND w = Make(10, 2, 8, 0);
    PalListConfig* list = PalListOf(w);
    ColorRecord third;
    // The entry's colour is kept before the drag, since its index changes and only the colour can
    // find it again.
    PalGetEntry(context, 5, 3, &third, nullptr);
    std::vector<HostNote> clicks;
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3 * 16 + 5, 5));
    EXPECT_EQ(list->selected, 3);
    EXPECT_EQ(GetCapture(), w);
    // Row 1, column 5: entry 13 would be there, past the 10 entries.
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(5 * 16 + 5, 16 + 5));
    EXPECT_NE(GetCapture(), w);
    // Entry 3 is taken out and put behind the others, so it ends at index 9, the last of ten, and
    // not at 13. The selection goes with it.
    EXPECT_EQ(PalFindColor(context, 5, &third, nullptr), 9);
    EXPECT_EQ(list->selected, 9);
    // Outside the cells the drag ends without a move.
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ColorRecord first;
    PalGetEntry(context, 5, 0, &first, nullptr);
    // y is 53 here, below the two rows of 16 pixels, so the release hits no cell and entry 0 keeps
    // its place.
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 3 * 16 + 5));
    EXPECT_EQ(PalFindColor(context, 5, &first, nullptr), 0);
}

TEST_F(PalListTest, SelectingAColourNotInThePaletteClearsTheSelectionAndScrollsToTheTop) {
    HWND w = Make(40, 2, 8, 30);
    PalListConfig* list = PalListOf(w);
    // Entry 30 lies in row 3, so a list of two rows has to start scrolled down. That gives the
    // later return to row 0 something to undo.
    EXPECT_GT(list->first, 0);
    ColorRecord entry;
    PalGetEntry(context, 5, 12, &entry, nullptr);
    SendMessageA(w, kPalListSelectColour, 0, reinterpret_cast<LPARAM>(&entry));
    EXPECT_EQ(list->selected, 12);
    ColorRecord missing;
    // The test relies on this colour not being among the 40 entries added by Make.
    ClrMakeRgb(&missing, 1, 2, 254);
    SendMessageA(w, kPalListSelectColour, 0, reinterpret_cast<LPARAM>(&missing));
    EXPECT_EQ(list->selected, -1);
    EXPECT_EQ(list->first, 0);
}

} // namespace
