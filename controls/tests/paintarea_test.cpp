// The paint area: painting a trail, picking and dragging a colour out, filling and sprinkling.
#include "colour_test.h"
#include "paintarea.h"

#include <cstring>

namespace {

// Gives each test an 80 by 60 white image attached to a paint area in a visible child window. The
// host window records what the control reports: drops are gathered in a static list by the
// replaced window procedure, picks stay in the message queue until Picks() takes them out.
class PaintAreaWindowTest : public ColourCtlTest {
  protected:
    void SetUp() override {
        ColourCtlTest::SetUp();
        context = Open();
        ASSERT_NE(context, nullptr);
        host = CreateHostWindow();
        // The unary plus turns the lambda into a plain function pointer, which works only while it
        // captures nothing. That is why the drops go to a static list and not to a member.
        SetWindowLongPtrA(host, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                              if (m == kPaintAreaDropped) Drops().push_back({LONG(wp), LONG(lp)});
                              return HostWindowProc(h, m, wp, lp);
                          }));
        // The list is static and outlives the fixture, so a drop from an earlier test would be
        // counted here without this.
        Drops().clear();
        image = RasterImageCreate(RIMG_RGB24, 80, 60, 0, 0);
        ASSERT_NE(image, nullptr);
        RasterImageFill(image, 255);
        w = CreateWindowExA(0, kPaintAreaClass, "", WS_CHILD | WS_VISIBLE, 10, 10, 80, 60, host,
                            reinterpret_cast<HMENU>(30), LibResourceModule, nullptr);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(PaintAreaAttach(w, image, context->screen, context, nullptr, nullptr, nullptr), 1);
        s = PaintAreaStateOf(w);
    }
    void TearDown() override {
        // The window goes first, so that nothing is left to draw on the image when it is freed.
        if (w) DestroyWindow(w);
        RasterImageFree(image);
        ColourCtlTest::TearDown();
    }
    static std::vector<POINT>& Drops() {
        static std::vector<POINT> drops;
        return drops;
    }
    // The pixel at a window point (y down from the image's top row).
    const uint8_t* At(int x, int y) {
        // Rows are stored bottom up: window row 0 is stored row 59 and window row 59 is stored row
        // 0. A pixel is three bytes with blue first, so index 1 is green and index 2 red.
        return image->pixels + size_t(image->height - 1 - y) * image->stride + 3 * x;
    }
    int Picks() {
        int n = 0;
        MSG msg;
        // Taking the messages out makes each call count only the picks posted since the call
        // before.
        while (PeekMessageA(&msg, host, kPaintAreaPicked, kPaintAreaPicked, PM_REMOVE))
            ++n;
        return n;
    }
    PaletteContext* context = nullptr;
    RasterImage* image = nullptr;
    HWND w = nullptr;
    PaintAreaState* s = nullptr;
};

TEST_F(PaintAreaWindowTest, PaintingLeavesATrailOfStampsWithoutCapturingTheMouse) {
    ColorRecord red;
    ClrMakeRgb(&red, 255, 0, 0);
    ASSERT_EQ(PaintAreaSetColor(host, 30, &red), 1);
    ASSERT_EQ(PaintAreaSetMode(host, 30, kPaintAreaPaint), 1);
    PaintAreaSetBrushSize(host, 30, 5);
    EXPECT_EQ(SendMessageA(w, kPaintAreaGetSize, 0, 0), 5);
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_NE(GetCapture(), w);
    SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 30));
    SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(60, 50)); // no button: no stamp
    // Red is 255 in white as well as in the paint, so it is the drop in green that proves a stamp.
    EXPECT_EQ(At(10, 10)[2], 255);
    EXPECT_LT(At(10, 10)[1], 128);
    EXPECT_EQ(At(40, 30)[2], 255);
    EXPECT_LT(At(40, 30)[1], 128);
    // This is the midpoint of the two stamps, 15 pixels across from either and out of reach of a
    // brush of size 5.
    EXPECT_EQ(At(25, 20)[1], 255) << "between the stamps the image stays white";
    EXPECT_EQ(At(60, 50)[1], 255);
}

TEST_F(PaintAreaWindowTest, APickPostsItsNoticeAndOnlyADragOutDropsTheColour) {
    ColorRecord blue;
    ClrMakeRgb(&blue, 0, 0, 255);
    SendMessageA(w, kPaintAreaFill, 0, reinterpret_cast<LPARAM>(&blue));
    SendMessageA(w, kPaintAreaSetMode, kPaintAreaPick, 0);
    EXPECT_EQ(SendMessageA(w, kPaintAreaGetMode, 0, 0), kPaintAreaPick);
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(GetCapture(), w);
    // Released where it was pressed, inside the window: a pick is posted but no colour is dropped.
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(Picks(), 1);
    EXPECT_TRUE(Drops().empty());
    uint32_t words[3] = {};
    SendMessageA(w, kPaintAreaGetColour, 0, reinterpret_cast<LPARAM>(words));
    ColorRecord picked;
    // The message fills plain 32-bit words, and copying the bytes avoids reading them through a
    // pointer of another type. The record must not be larger than the three words.
    std::memcpy(&picked, words, sizeof picked);
    EXPECT_EQ(picked.model, kModelRgb);
    // The record keeps blue in value[0] and red in value[2], the reverse of the order in which
    // ClrMakeRgb takes them.
    EXPECT_EQ(picked.value[0], 255);
    EXPECT_EQ(picked.value[2], 0);

    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    // x 150 is past the window's width of 80, which makes this release a drag out. The drop is
    // reported in screen coordinates, hence the conversion of the same point below.
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(150, 30));
    EXPECT_EQ(Picks(), 1);
    POINT screen = {150, 30};
    ClientToScreen(w, &screen);
    ASSERT_EQ(Drops().size(), 1u);
    EXPECT_EQ(Drops()[0].x, screen.x);
    EXPECT_EQ(Drops()[0].y, screen.y);
}

TEST_F(PaintAreaWindowTest, FillingTakesThePaintColourAndSprinklingStartsFromWhite) {
    ColorRecord green;
    ClrMakeRgb(&green, 0, 200, 0);
    SendMessageA(w, kPaintAreaSetColour, 0, reinterpret_cast<LPARAM>(&green));
    // With no record in lParam the fill uses the paint colour set just before; the pick test
    // passes a record instead.
    SendMessageA(w, kPaintAreaFill, 0, 0);
    EXPECT_EQ(At(0, 0)[1], 200);
    EXPECT_EQ(At(79, 59)[1], 200);
    // An empty custom palette sprinkles nothing on the white.
    SendMessageA(w, kPaintAreaSprinkle, 0, 0);
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < 80; x += 7)
            ASSERT_EQ(At(x, y)[1], 255) << x << "," << y;
    AddCustom(context, 40);
    SendMessageA(w, kPaintAreaSprinkle, 0, 0);
    int coloured = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            coloured += At(x, y)[0] != 255 || At(x, y)[1] != 255 || At(x, y)[2] != 255;
    // Forty entries were added, so the sprinkling must change more than one pixel for each of them
    // on average.
    EXPECT_GT(coloured, 40);
    // A paint area without an image ignores the image messages.
    HWND bare = CreateWindowExA(0, kPaintAreaClass, "", WS_CHILD, 0, 0, 10, 10, host, nullptr,
                                LibResourceModule, nullptr);
    // This window was never attached to an image. There is nothing to compare: the test passes if
    // both messages return.
    SendMessageA(bare, kPaintAreaFill, 0, 0);
    SendMessageA(bare, kPaintAreaSprinkle, 0, 0);
    DestroyWindow(bare);
}

} // namespace
