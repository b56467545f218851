// The colour control as a window: attach, kinds and layout, painting, the messages and the
// mouse in the model views.
#include "colour_test.h"
#include "colourpaint.h"

#include <cmath>
#include <cstring>

namespace {

class ColourWndTest : public ColourCtlTest {
  protected:
    void SetUp() override {
        ColourCtlTest::SetUp();
        context = Open();
        ASSERT_NE(context, nullptr);
    }
    // The change notices waiting for the host: their key flags.
    std::vector<LPARAM> Notices() {
        std::vector<LPARAM> notices;
        MSG msg;
        while (PeekMessageA(&msg, host, kColorCtrlChanged, kColorCtrlChanged, PM_REMOVE))
            notices.push_back(msg.lParam);
        return notices;
    }
    void Press(HWND w, POINT p, WPARAM keys = MK_LBUTTON) {
        SendMessageA(w, WM_LBUTTONDOWN, keys, MAKELPARAM(p.x, p.y));
    }
    void Move(HWND w, POINT p) { SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y)); }
    void Release(HWND w, POINT p) { SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y)); }
    PaletteContext* context = nullptr;
};

TEST_F(ColourWndTest, AControlNeverAttachedPaintsNothingAndAnswersAClearedColour) {
    host = CreateHostWindow();
    HWND w = CreateWindowExA(0, kColorCtrlClass, "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 60, host,
                             reinterpret_cast<HMENU>(5), LibResourceModule, nullptr);
    ASSERT_NE(w, nullptr);
    ColorCtrlState* s = ColorCtrlStateOf(w);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->attached, 0);
    UpdateWindow(host);
    EXPECT_EQ(s->paintedOnce, 0);
    ColorRecord c;
    std::memset(&c, 0x5A, sizeof c);
    SendMessageA(w, kColorCtrlGetColor, 0, reinterpret_cast<LPARAM>(&c));
    const ColorRecord cleared{};
    EXPECT_EQ(std::memcmp(&c, &cleared, sizeof c), 0);
    EXPECT_EQ(SendMessageA(w, kColorCtrlNone, 0, 0), -1);
    EXPECT_EQ(SendMessageA(w, kColorCtrlGetSelected, 0, 0), -1);
    EXPECT_EQ(SendMessageA(w, kColorCtrlGetFirst, 0, 0), -1);
    // A window of another class has no state: attach and kind refuse it.
    HWND other = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, host, reinterpret_cast<HMENU>(6),
                                 nullptr, nullptr);
    EXPECT_EQ(ColorCtrlAttach(context, host, 0, 6, LibResourceModule, context->screen), 0);
    EXPECT_EQ(ColorCtrlSetKind(host, 6, 1, nullptr), 0);
    DestroyWindow(other);
}

TEST_F(ColourWndTest, KindsLayTheControlOutFromItsCreationRectangleEveryTime) {
    HWND w = MakeControl(context, 40, 200, 120);
    ASSERT_NE(w, nullptr);
    struct Case {
        int kind;
        int width; // 0: unchanged
        int model;
    } cases[] = {
        {1, 142, kModelRgb},  {2, 142, kModelCmy},           {3, 142, kModelHsb},   {5, 142, kModelCmyk255},
        {6, 142, kModelGrey}, {7, 142, kModelLab},           {8, 0, kModelGrey},    {9, 142, kModelYiq},
        {10, 142, kModelHls}, {14, 142, kModelRegistration}, {15, 142, kModelGrey}, {1, 142, kModelRgb}};
    for (const Case& c : cases) {
        ASSERT_EQ(ColorCtrlSetKind(host, 40, c.kind, nullptr), 1) << c.kind;
        RECT r;
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
        const int width = c.width ? c.width : 200;
        EXPECT_EQ(r.right - r.left, width) << c.kind;
        EXPECT_EQ(r.left, 10 + (200 - width) / 2) << c.kind;
        EXPECT_EQ(r.bottom - r.top, 121) << c.kind;
        ColorCtrlState* s = ColorCtrlStateOf(w);
        EXPECT_EQ(s->current.model, c.model) << c.kind;
        EXPECT_EQ(s->convertOnSet, 1);
    }
    // Kind 11 and kinds outside 1-15 are refused without a new layout.
    EXPECT_EQ(ColorCtrlSetKind(host, 40, 11, nullptr), 0);
    EXPECT_EQ(ColorCtrlSetKind(host, 40, 16, nullptr), 0);
    EXPECT_EQ(ColorCtrlSetKind(host, 40, 0, nullptr), 0);
}

TEST_F(ColourWndTest, PaintingDrawsTheViewAndSetsTheColourChangeMarks) {
    HWND w = MakeControl(context, 41, 200, 120);
    ASSERT_EQ(ColorCtrlSetKind(host, 41, 1, nullptr), 1);
    UpdateWindow(host);
    ColorCtrlState* s = ColorCtrlStateOf(w);
    EXPECT_EQ(s->paintedOnce, 1);
    ASSERT_NE(s->view, nullptr);
    EXPECT_EQ(s->view->width, 201);
    EXPECT_EQ(s->view->height, 121);
    // The cube's face between the red and green axes: pure red near A1, nothing of blue.
    HDC dc = GetDC(w);
    const POINT nearRed = {s->layout.A1.x - 2, s->layout.A1.y + 6};
    const COLORREF red = GetPixel(dc, nearRed.x, nearRed.y);
    EXPECT_GT(GetRValue(red), 200);
    EXPECT_EQ(GetBValue(red), 0);
    ReleaseDC(w, dc);
}

TEST_F(ColourWndTest, DraggingTheRedHandleToItsAxisEndGivesFullRedAndEveryStepNotifies) {
    HWND w = MakeControl(context, 42, 200, 120);
    ASSERT_EQ(ColorCtrlSetKind(host, 42, 1, nullptr), 1);
    UpdateWindow(host);
    Notices();
    ColorCtrlState* s = ColorCtrlStateOf(w);
    // The black colour's three handles sit on O: the press takes handle 1 (red).
    Press(w, s->layout.O);
    EXPECT_EQ(s->tracking, 1);
    EXPECT_EQ(GetCapture(), w);
    Move(w, {s->layout.O.x, (s->layout.O.y + s->layout.A1.y) / 2});
    Move(w, {s->layout.A1.x, s->layout.A1.y - 30}); // past the end: kept at 255
    Move(w, {s->layout.A1.x, s->layout.A1.y - 30}); // no change, still a notice
    Release(w, s->layout.A1);
    EXPECT_EQ(s->tracking, 0);
    EXPECT_NE(GetCapture(), w);
    EXPECT_EQ(s->current.value[2], 255);
    EXPECT_EQ(s->current.value[1], 0);
    EXPECT_EQ(s->current.value[0], 0);
    EXPECT_EQ(Notices(), (std::vector<LPARAM>{MK_LBUTTON, MK_LBUTTON, MK_LBUTTON}));

    // A press on the red-green face near O's height gives a colour close to black.
    ASSERT_EQ(ColorCtrlSetKind(host, 42, 1, nullptr), 1);
    UpdateWindow(host);
    // (Just outside the handles, which all sit on O for black.)
    Press(w, {s->layout.O.x - 10, s->layout.O.y - 2});
    Release(w, {s->layout.O.x - 10, s->layout.O.y - 2});
    EXPECT_EQ(s->tracking, 0);
    EXPECT_LE(s->current.value[2], 60);
    EXPECT_LE(s->current.value[1], 60);
    EXPECT_GT(s->current.value[1], 0);
    EXPECT_EQ(s->current.value[0], 0);
    EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(ColourWndTest, TheHueRingSetsOnlyTheHueAndItsInnerDiscChangesNothing) {
    HWND w = MakeControl(context, 43, 200, 120);
    ASSERT_EQ(ColorCtrlSetKind(host, 43, 3, nullptr), 1);
    UpdateWindow(host);
    ColorCtrlState* s = ColorCtrlStateOf(w);
    ColorRecord start;
    ClrMake(&start, kModelHsb, 0, 0, 100, 200);
    ColorCtrlSetColor(s, &start, 1, 0, 0, 0);
    Notices();
    const ColorViewLayout& l = s->layout;
    // On the band at 90 degrees (straight up from the ring's centre).
    const POINT band = {l.ringCentre.x, l.ringCentre.y - (l.ringOuter - 3)};
    Press(w, band);
    Release(w, band);
    EXPECT_EQ(ClrGetS16(&s->current, 0), 90);
    EXPECT_EQ(s->current.value[2], 100);
    EXPECT_EQ(s->current.value[3], 200);
    EXPECT_EQ(Notices().size(), 1u);
    // Inside the ring's disc: nothing, and no notice.
    Press(w, l.ringCentre);
    Release(w, l.ringCentre);
    EXPECT_EQ(ClrGetS16(&s->current, 0), 90);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(ColourWndTest, SlidersSetTheThirdValueAndTheHlsDiscFollowsOnRelease) {
    HWND w = MakeControl(context, 44, 200, 120);
    ColorCtrlState* s = ColorCtrlStateOf(w);
    struct Case {
        int kind;
        int byte; // the value byte the slider sets
    } cases[] = {{7, 0}, {9, 0}, {10, 2}, {6, 0}, {5, 3}};
    for (const Case& c : cases) {
        ASSERT_EQ(ColorCtrlSetKind(host, 44, c.kind, nullptr), 1);
        UpdateWindow(host);
        const RECT& slider = c.kind == 6 ? s->layout.strip : s->layout.slider;
        const int x = (slider.left + slider.right) / 2;
        // Grab the mark at the bottom (value 0) and drag it to the top.
        const POINT mark = {x, ColorViewSliderMarkY(slider, 0)};
        Press(w, mark);
        ASSERT_NE(s->tracking, 0) << c.kind;
        Move(w, {x, slider.top - 10});
        Release(w, {x, slider.top - 10});
        EXPECT_EQ(s->current.value[c.byte], 255) << c.kind;
    }
    // The CMY slider sets the amount of ink, keeping the inks' proportions.
    ASSERT_EQ(ColorCtrlSetKind(host, 44, 2, nullptr), 1);
    ColorRecord inks;
    ClrMake(&inks, kModelCmy, 200, 100, 0);
    ColorCtrlSetColor(s, &inks, 1, 0, 0, 0);
    UpdateWindow(host);
    const RECT& side = s->layout.slider;
    const int sx = (side.left + side.right) / 2;
    Press(w, {sx, ColorViewSliderMarkY(side, 200)});
    ASSERT_EQ(s->tracking, 4);
    Move(w, {sx, side.top - 10});
    Release(w, {sx, side.top - 10});
    EXPECT_EQ(s->current.model, kModelCmy);
    EXPECT_EQ(s->current.value[0], 255);
    EXPECT_NEAR(s->current.value[1], 127, 1);
    EXPECT_EQ(s->current.value[2], 0);
    ASSERT_EQ(ColorCtrlSetKind(host, 44, 10, nullptr), 1);
    ClrMake(&inks, kModelHls, 0, 0, 255, 0);
    ColorCtrlSetColor(s, &inks, 1, 0, 0, 0);
    // The HLS disc at lightness 255 has shrunk to radius 1.
    EXPECT_EQ(ColorViewDiscRadius(s->layout, s->current.value[2]), 1);
}

TEST_F(ColourWndTest, AColourDraggedOutOfAHolderIsDroppedAtTheScreenPoint) {
    HWND w = MakeControl(context, 45, 100, 60);
    ASSERT_EQ(ColorCtrlSetKind(host, 45, 12, nullptr), 1);
    std::vector<POINT> drops;
    SetWindowLongPtrA(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&drops));
    SetWindowLongPtrA(host, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                          if (m == kColorCtrlDrop) {
                              reinterpret_cast<std::vector<POINT>*>(GetWindowLongPtrA(h, GWLP_USERDATA))
                                  ->push_back({LONG(wp), LONG(lp)});
                              return 0;
                          }
                          return HostWindowProc(h, m, wp, lp);
                      }));
    Press(w, {5, 5});
    EXPECT_EQ(GetCapture(), w);
    Move(w, {150, 5});
    EXPECT_EQ(GetCursor(), ColorUiDragCursor());
    Release(w, {150, 5});
    POINT screen = {150, 5};
    ClientToScreen(w, &screen);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].x, screen.x);
    EXPECT_EQ(drops[0].y, screen.y);
    // The registration holder only ends its drag.
    ASSERT_EQ(ColorCtrlSetKind(host, 45, 14, nullptr), 1);
    Press(w, {5, 5});
    Release(w, {150, 5});
    EXPECT_EQ(drops.size(), 1u);
    // Destroying a control leaves the shared drag cursor to the open count.
    DestroyWindow(w);
    EXPECT_NE(ColorUiDragCursor(), nullptr);
}

} // namespace
