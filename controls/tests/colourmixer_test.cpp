// The mixer grid: its blends between the corners, recomputation, hit test, messages and the
// guarded size table.
#include "colour_test.h"
#include "colourmixer.h"

#include <cstring>

namespace {

// Builds on the shared control fixture: SetUp opens a palette context, creates control 90 at 180 x
// 180 and keeps its state in s, so a test can drive the mixer by messages and read the cells
// directly. The control is not yet a mixer here; a test that needs cells first chooses kind 13.
class ColourMixerTest : public ColourCtlTest {
  protected:
    void SetUp() override {
        ColourCtlTest::SetUp();
        context = Open();
        ASSERT_NE(context, nullptr);
        w = MakeControl(context, 90, 180, 180);
        ASSERT_NE(w, nullptr);
        s = ColorCtrlStateOf(w);
    }
    // Sends the corner colour by address. The local record is enough because SendMessageA returns
    // only after the control has handled the message.
    void Corner(int corner, int red, int green, int blue) {
        ColorRecord c;
        ClrMakeRgb(&c, red, green, blue);
        SendMessageA(w, 2050, static_cast<WPARAM>(corner), reinterpret_cast<LPARAM>(&c));
    }
    PaletteContext* context = nullptr;
    HWND w = nullptr;
    ColorCtrlState* s = nullptr;
};

TEST_F(ColourMixerTest, ASmallMixerBlendsItsMiddleCellBetweenTheMiddlesOfItsOuterRows) {
    // Size index 0 stands for 3 rows, so the grid has 3 x 3 = 9 cells, numbered row by row: 0 to 2
    // on top, 6 to 8 at the bottom.
    SendMessageA(w, 2052, 0, 0);
    ASSERT_EQ(ColorCtrlSetKind(host, 90, 13, nullptr), 1);
    ASSERT_NE(s->mixer.cells, nullptr);
    EXPECT_EQ(s->mixer.rows, 3);
    EXPECT_EQ(s->mixer.cellCount, 9);
    const ColorRecord* c = s->mixer.cells;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(c[4].value[k], (c[1].value[k] + c[7].value[k]) / 2, 1) << k;
    // The corners at creation: black, green, blue, white.
    EXPECT_EQ(c[0].value[0] + c[0].value[1] + c[0].value[2], 0);
    // RGB records hold blue in value[0], green in value[1] and red in value[2], so cell 2 is green
    // and cell 6 blue.
    EXPECT_EQ(c[2].value[1], 255);
    EXPECT_EQ(c[6].value[0], 255);
    EXPECT_EQ(c[8].value[0] + c[8].value[1] + c[8].value[2], 3 * 255);
    // 2057 finds a cell by its twelve bytes; a click below the last row takes the last cell.
    EXPECT_EQ(SendMessageA(w, 2057, 0, reinterpret_cast<LPARAM>(&c[5])), 5);
    ColorRecord none;
    ClrMakeRgb(&none, 1, 2, 3);
    // No blend of the four corners gives 1, 2, 3, so the search answers -1 rather than a nearest
    // cell.
    EXPECT_EQ(SendMessageA(w, 2057, 0, reinterpret_cast<LPARAM>(&none)), -1);
    // The point is two pixels below the third row. Its x of 5 lies in the left column, yet the
    // answer is 8 and not 6: below the grid the column no longer counts.
    EXPECT_EQ(MixerHitTest(s, 5, 1 + 3 * s->mixer.cellHeight + 2), 8);
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 1 + 3 * s->mixer.cellHeight + 2));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 1 + 3 * s->mixer.cellHeight + 2));
    EXPECT_EQ(s->mixer.selected, 8);
    EXPECT_TRUE(ClrEqual(&s->current, &c[8]));
}

TEST_F(ColourMixerTest, AnHsbMixerGoesRoundTheWheelWhereRgbBlendsDirectly) {
    SendMessageA(w, 2052, 2, 0); // 5 x 5
    ASSERT_EQ(ColorCtrlSetKind(host, 90, 13, nullptr), 1);
    Corner(1, 255, 0, 0);
    Corner(2, 0, 0, 255);
    SendMessageA(w, 2058, 0, 0);
    // Cell 2 is the middle of the five in the top row, halfway between corners 1 and 2.
    const ColorRecord direct = s->mixer.cells[2];
    EXPECT_EQ(direct.model, kModelRgb);
    EXPECT_EQ(direct.value[1], 0) << "red to blue directly has no green";

    SendMessageA(w, 2061, kModelHsb, 0);
    EXPECT_EQ(SendMessageA(w, 2062, 0, 0), kModelHsb);
    Corner(1, 255, 0, 0);
    Corner(2, 0, 0, 255);
    SendMessageA(w, 2058, 0, 0);
    const ColorRecord round = s->mixer.cells[2];
    EXPECT_EQ(round.model, kModelHsb);
    EXPECT_EQ(round.value[2], 255) << "fully saturated on the way";
    // An HSB record keeps its hue as a 16-bit number in the first two value bytes, hence
    // ClrGetS16. Red is hue 0 and blue 240; the middle cell must have left both.
    const int hue = ClrGetS16(&round, 0);
    EXPECT_TRUE(hue != 0 && hue != 240) << hue;
}

TEST_F(ColourMixerTest, CornersWaitForARecomputeUnlessItIsAutomatic) {
    ASSERT_EQ(ColorCtrlSetKind(host, 90, 13, nullptr), 1);
    // A copy, not a pointer: the comparison below needs the bytes as they were before the corner
    // changed.
    const ColorRecord before = s->mixer.cells[0];
    Corner(1, 10, 200, 30);
    EXPECT_EQ(std::memcmp(&s->mixer.cells[0], &before, sizeof before), 0);
    ColorRecord read;
    // Message 2051 reads the stored corner back, which shows that 2050 took the colour although
    // the cells still have the old blend.
    SendMessageA(w, 2051, 1, reinterpret_cast<LPARAM>(&read));
    EXPECT_EQ(read.value[1], 200);
    SendMessageA(w, 2058, 0, 0);
    EXPECT_EQ(s->mixer.cells[0].value[1], 200);
    SendMessageA(w, 2059, 0, 0);
    int32_t automatic = 0;
    SendMessageA(w, 2060, 0, reinterpret_cast<LPARAM>(&automatic));
    EXPECT_EQ(automatic, 1);
    // With the automatic mode on, the corner message alone changes cell 0, with no 2058 in
    // between.
    Corner(1, 0, 0, 0);
    EXPECT_EQ(s->mixer.cells[0].value[1], 0);
    // Corners outside 1-4 are ignored.
    Corner(5, 1, 1, 1);
    SendMessageA(w, 2051, 0, reinterpret_cast<LPARAM>(&read));
}

TEST_F(ColourMixerTest, TheSizeTableIsReadOnlyWithinItsElevenRows) {
    const struct {
        int index, rows;
    } cases[] = {{0, 3}, {5, 8}, {9, 12}, {10, 25}, {11, 0}, {-1, 0}, {1000, 0}};
    // The negative index reaches the control as a huge unsigned WPARAM. Both size messages must
    // answer 0 for it, as for 11 and 1000.
    for (const auto& c : cases) {
        EXPECT_EQ(SendMessageA(w, 2054, static_cast<WPARAM>(c.index), 0), c.rows) << c.index;
        EXPECT_EQ(SendMessageA(w, 2055, static_cast<WPARAM>(c.index), 0), c.rows) << c.index;
    }
    SendMessageA(w, 2052, 4, 0);
    SendMessageA(w, 2052, 11, 0);
    SendMessageA(w, 2052, static_cast<WPARAM>(-3), 0);
    // Index 4 was accepted first; 11 and -3 lie outside the table and must leave that choice
    // standing.
    EXPECT_EQ(SendMessageA(w, 2053, 0, 0), 4);
}

TEST_F(ColourMixerTest, AddingTheCellsToThePaletteSkipsColoursAlreadyThere) {
    SendMessageA(w, 2052, 0, 0);
    ASSERT_EQ(ColorCtrlSetKind(host, 90, 13, nullptr), 1);
    const int before = PalGetCount(context, 5);
    SendMessageA(w, 2063, 0, 0);
    // A rise of nine means that the nine blends differ from one another and that none was in
    // palette 5 before.
    EXPECT_EQ(PalGetCount(context, 5), before + 9);
    SendMessageA(w, 2063, 0, 0);
    EXPECT_EQ(PalGetCount(context, 5), before + 9);
}

} // namespace
