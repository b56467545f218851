/*
 * Tests the arcball from its mathematics up to the finished panel. The first tests call the
 * mapping, the snapping, the drag and the quaternion functions directly, with numbers that can be
 * worked out by hand. The preview test looks at positions, shading and drawing order without a
 * device context. The panel tests create the real control in a host window, send it mouse,
 * keyboard and orientation messages and read the outcome from its boxes, its orientation and the
 * notifications the host recorded.
 */
#include "arcball.h"
#include "arcmath.h"
#include "arcpreview.h"
#include "controls_test.h"
#include "host_window.h"
#include "numbox.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

BallMapping Ball() {
    // A ball of radius 100 around (120, 120), y pointing up on the screen.
    BallMapping m;
    // The scale is negative for y because client coordinates grow downwards: a press at y = 20
    // gives (20 - 120) / -100 = 1, the top of the ball.
    m.sx = 100;
    m.sy = -100;
    m.cx = 120;
    m.cy = 120;
    return m;
}

TEST(ArcballMaths, TheSphereTheRimAndThePoles) {
    BallMapping m = Ball();
    Vector3D centre = m.MouseToSphere(120, 120);
    EXPECT_DOUBLE_EQ(centre.z, 1);
    // (420 - 120) / 100 = 3 lies outside the unit circle, so the point is drawn back to the rim,
    // where z is 0.
    Vector3D rim = m.MouseToSphere(420, 120); // far right, outside the ball
    EXPECT_DOUBLE_EQ(rim.x, 1);
    EXPECT_DOUBLE_EQ(rim.z, 0);
    Vector3D up = m.MouseToSphere(120, 20);
    EXPECT_DOUBLE_EQ(up.y, 1);
    int x, y;
    // The way back to the client: 120 + 0.5 * 100 = 170 and 120 - 0.5 * 100 = 70. The z part plays
    // no role.
    m.ToClient({0.5, 0.5, 0.7}, &x, &y);
    EXPECT_EQ(x, 170);
    EXPECT_EQ(y, 70);
    EXPECT_EQ(ArcballRadius(100, 60), 22);
    // An area too small for a ball still gives 1, so the radius does not reach 0 or go below it.
    EXPECT_EQ(ArcballRadius(10, 10), 1);

    // The pole and the axis are indexes into the tables behind ArcPole and ArcAxis. The axis is
    // the one a drag holds right after the press, before a movement has chosen among the pole's
    // axes.
    const struct {
        int x, y, pole, axis;
    } presses[] = {
        {120, 30, 3, 0},  // near the top: pole (0, 1, 0), great circles about axes 0 and 2
        {120, 120, 0, 1}, // the centre: pole (0, 0, 1), the four equatorial axes
        {215, 120, 1, 0}, // right
        {50, 50, 5, 0},   // upper left
    };
    for (const auto& p : presses) {
        ArcballDrag drag;
        drag.PickStart(m, true, p.x, p.y);
        EXPECT_TRUE(drag.snapped);
        EXPECT_EQ(drag.snap, p.pole) << p.x << "," << p.y;
        EXPECT_EQ(drag.axis, p.axis) << p.x << "," << p.y;
        // A constrained press starts from the pole itself, not from the point under the mouse.
        EXPECT_DOUBLE_EQ(drag.from.x, ArcPole(p.pole).x);
        EXPECT_DOUBLE_EQ(drag.from.y, ArcPole(p.pole).y);
    }
    // A pole has up to four axes: pole 0 uses all four places, while pole 3 has the two axes 0 and
    // 2 and then -1, which ends the list.
    EXPECT_EQ(ArcPoleAxes(0)[3], 4);
    EXPECT_EQ(ArcPoleAxes(3)[1], 2);
    EXPECT_EQ(ArcPoleAxes(3)[2], -1);
}

TEST(ArcballMaths, AnglesSnapToSevenAndAHalfDegrees) {
    // With 24 steps to a half turn, one step is pi / 24, about 0.1309, and half a step about
    // 0.06545. So 0.065 falls back to 0 and 0.066 goes up. Exactly half a step goes away from zero
    // on both sides, and 1.0 is 7.64 steps, which becomes 8.
    const struct {
        double angle, snapped;
    } cases[] = {{0.13, kPi / 24},
                 {-0.13, -kPi / 24},
                 {0, 0},
                 {0.065, 0},
                 {0.066, kPi / 24},
                 {kPi / 48, kPi / 24},
                 {-kPi / 48, -kPi / 24},
                 {1.0, 8 * kPi / 24}};
    for (const auto& c : cases)
        EXPECT_NEAR(SnapAngle(c.angle, 24), c.snapped, 1e-12) << c.angle;
    // A direction 0.13 from the x axis turns to one full step and stays in its plane, z = 0.
    Vector3D v = {std::cos(0.13), std::sin(0.13), 0};
    SnapDirection(v);
    EXPECT_NEAR(std::atan2(v.y, v.x), kPi / 24, 1e-12);
    EXPECT_NEAR(v.z, 0, 1e-12);
}

TEST(ArcballMaths, DragsGiveRotationsBetweenTheirPoints) {
    BallMapping m = Ball();
    ArcballDrag drag;
    drag.PickStart(m, false, 150, 100);
    drag.Update(m, false, 150, 100); // back at the start
    // The vector part must be exactly 0, as the cross product of a vector with itself is; w comes
    // from a sum of squares and may be off by rounding.
    EXPECT_EQ(drag.rotation.x, 0);
    EXPECT_EQ(drag.rotation.y, 0);
    EXPECT_EQ(drag.rotation.z, 0);
    EXPECT_NEAR(drag.rotation.w, 1, 1e-15);

    // From the centre to the right rim: a quarter turn about y; the quaternion holds half of it.
    drag.PickStart(m, false, 120, 120);
    drag.Update(m, false, 220, 120);
    // The start is (0, 0, 1) and the end (1, 0, 0): their cross product is (0, 1, 0) and their dot
    // product 0, which gives y = 1 and w = 0. Read as a rotation that is a half turn, hence the
    // angle pi.
    EXPECT_NEAR(drag.rotation.y, 1, 1e-12);
    EXPECT_NEAR(QuatAngle(drag.rotation), kPi, 1e-12);
    Vector3D turned = RotateVector(drag.rotation, {0, 0, 1});
    EXPECT_NEAR(turned.z, -1, 1e-12); // the rotation applies twice the arc

    // Ctrl in the middle of a plain drag constrains the start from then on.
    drag.PickStart(m, false, 130, 112);
    Vector3D loose = drag.from;
    drag.Update(m, true, 170, 90);
    // Ctrl pressed during the drag moves the start but does not make it a snapped drag; only a
    // press with Ctrl does that.
    EXPECT_FALSE(drag.snapped);
    Vector3D constrained = drag.from;
    EXPECT_GT(std::fabs(constrained.x - loose.x) + std::fabs(constrained.y - loose.y), 1e-6);
    // Ctrl is released again here, and the start stays where the constraint had put it.
    drag.Update(m, false, 180, 90);
    EXPECT_DOUBLE_EQ(drag.from.x, constrained.x);
    EXPECT_DOUBLE_EQ(drag.from.y, constrained.y);

    // A snapped drag from pole 3 stays on a great circle about axis 0 or 2.
    drag.PickStart(m, true, 120, 30);
    // The axis may change during the drag, so either is accepted. What has to hold is that the end
    // point lies at right angles to the chosen axis, which makes the dot product 0.
    drag.Update(m, true, 190, 60);
    EXPECT_TRUE(drag.axis == 0 || drag.axis == 2);
    EXPECT_NEAR(Dot(drag.to, ArcAxis(drag.axis)), 0, 1e-9);

    // Each factor is an eighth of a turn about z, held as the half angle pi / 8. The product holds
    // pi / 4, a quarter turn.
    Quaternion q = QuatMultiply({0, 0, std::sin(kPi / 8), std::cos(kPi / 8)},
                                {0, 0, std::sin(kPi / 8), std::cos(kPi / 8)});
    EXPECT_NEAR(q.z, std::sin(kPi / 4), 1e-15);
    // Parts very near 0 become exactly 0, whatever their sign. The z part stays 0.5 to the last
    // bit, so tidying does not scale the quaternion back to length 1.
    Quaternion tiny = {1e-14, -1e-14, 0.5, 1e-17};
    TidyQuaternion(tiny);
    EXPECT_EQ(tiny.x, 0);
    EXPECT_EQ(tiny.y, 0);
    EXPECT_EQ(tiny.w, 0);
    EXPECT_EQ(tiny.z, 0.5);
}

TEST(ArcballPreview, TheRingAndItsShading) {
    PreviewBody body;
    body.Build(0.375);
    // Both numbers fit a ring of radius 0.640165: part 1 is at the top with the full radius, and
    // part 0 at 45 degrees, where x is 0.640165 * 0.7071 = 0.452665.
    EXPECT_NEAR(body.positions[1].y, 0.640165, 1e-6);
    EXPECT_NEAR(body.positions[0].x, 0.452665, 1e-6);
    for (const Vector3D& p : body.positions)
        EXPECT_FALSE(p.y == 0 && p.x > 0);     // the gap at 0 degrees
    EXPECT_EQ(body.Draw(nullptr, Ball()), -1); // not lit yet
    // Moving the body is refused with -1 as well while it has not been lit.
    EXPECT_EQ(body.TranslateAll({1, 0, 0}), -1);
    // Equal z keeps the part order.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(body.order[i].index, i);

    PreviewLights lights(RGB(96, 96, 96), RGB(160, 160, 160), {0, 0, 1});
    EXPECT_EQ(PreviewLights::Held(96), 96);
    EXPECT_EQ(PreviewLights::Held(160), 160);
    // A face towards the light gets both lights, 96 + 160, and shows the full 255. Turned away it
    // has the first light alone, and 255 * 96 / 256 = 95.6 is cut to 95. The green part of a red
    // face stays 0 under either.
    EXPECT_EQ(GetRValue(lights.ShadeColour(RGB(255, 0, 0), {}, {0, 0, 1})), 255);
    EXPECT_EQ(GetRValue(lights.ShadeColour(RGB(255, 0, 0), {}, {0, 0, -1})), 95);
    EXPECT_EQ(GetGValue(lights.ShadeColour(RGB(255, 0, 0), {}, {0, 0, 1})), 0);
    // A normal at right angles to the light gets nothing from it, so the result is the same 95 as
    // for a face turned away.
    EXPECT_EQ(GetRValue(lights.ShadeWhite({}, {0, 1, 0})), 95);

    PreviewBox box;
    // The box, too, cannot be drawn until Update has been given the lights.
    EXPECT_EQ(box.Draw(nullptr, Ball()), -1);
    EXPECT_EQ(box.Update(lights), 1);
    // Faces 2-5 all have z 0: they keep their index order after face 0.
    const int expected[6] = {0, 2, 3, 4, 5, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box.order[i].index, expected[i]);
}

// Puts one panel into a host window that records the notifications it receives. The panel is made
// by each test through Make, since its style decides whether it has the three boxes.
class ArcballPanelTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        AfxSetResourceHandle(LibResourceModule);
        ASSERT_EQ(CommonLibInit(), 1);
        host = CreateHostWindow();
    }
    void TearDown() override {
        DestroyWindow(host);
        ControlsTest::TearDown();
    }
    // The tests pass style 1 for a panel with value boxes and 0 for one without them, for which
    // Box gives null.
    void Make(DWORD style) {
        HWND w = CreateWindowExA(0, "JRX60_Arcball", "", WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 200,
                                 host, reinterpret_cast<HMENU>(400), LibResourceModule, nullptr);
        ASSERT_NE(w, nullptr);
        // FromHandlePermanent finds only an object that is really attached to the window and makes
        // no temporary one; the cast then confirms its class.
        panel = dynamic_cast<CArcballRTN*>(CWnd::FromHandlePermanent(w));
        ASSERT_NE(panel, nullptr);
        UpdateWindow(host);
        // Notifications sent during creation are dropped, so a test sees just those it caused.
        HostNotes().clear();
    }
    // The boxes show the x, y and z of the quaternion in hundredths: sin(pi / 4) = 0.7071 reads as
    // 71.
    std::vector<double> Boxes() {
        std::vector<double> v;
        for (int i = 0; i < 3; ++i)
            v.push_back(panel->Box(i)->GetValueInUnit(22));
        return v;
    }
    // The user types three values; the last box's commit is what the panel hears.
    void Type(double x, double y, double z) {
        const double values[3] = {x, y, z};
        for (int i = 0; i < 3; ++i)
            panel->Box(i)->SetValueInUnit(values[i], 22);
        SendMessageA(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(kArcballBoxZ, kNbxCommitted),
                     reinterpret_cast<LPARAM>(panel->Box(2)->m_hWnd));
    }
    // Counts the rotation notifications that came from control 400, the identifier Make gives the
    // panel.
    size_t Rotations() {
        size_t n = 0;
        for (WORD code : CommandCodes(400))
            n += code == ARBN_ROTATED;
        return n;
    }
    HWND host = nullptr;
    CArcballRTN* panel = nullptr;
};

TEST_F(ArcballPanelTest, TheOrientationMessageRoundTripsAndShowsInTheBoxes) {
    Make(1);
    ASSERT_NE(panel->Box(0), nullptr);
    Quaternion q = {0, 0, std::sin(kPi / 4), std::cos(kPi / 4)};
    // The wParam of the message selects the action: 11 sets the orientation, 12 reads it and 10
    // puts it back to no rotation. An unknown one, such as 13, is answered with 0.
    EXPECT_EQ(SendMessageA(panel->m_hWnd, ARBM_ORIENTATION, 11, reinterpret_cast<LPARAM>(&q)), 1);
    Quaternion back;
    EXPECT_EQ(SendMessageA(panel->m_hWnd, ARBM_ORIENTATION, 12, reinterpret_cast<LPARAM>(&back)), 1);
    EXPECT_DOUBLE_EQ(back.z, q.z);
    EXPECT_DOUBLE_EQ(back.w, q.w);
    EXPECT_EQ(Boxes(), (std::vector<double>{0, 0, 71}));
    EXPECT_EQ(Rotations(), 1u);
    EXPECT_EQ(SendMessageA(panel->m_hWnd, ARBM_ORIENTATION, 13, reinterpret_cast<LPARAM>(&back)), 0);

    // w below 0: the boxes show the other sign.
    Quaternion negative = {0, 0, 0.6, -0.8};
    SendMessageA(panel->m_hWnd, ARBM_ORIENTATION, 11, reinterpret_cast<LPARAM>(&negative));
    EXPECT_EQ(Boxes(), (std::vector<double>{0, 0, -60}));

    SendMessageA(panel->m_hWnd, ARBM_ORIENTATION, 10, 0);
    SendMessageA(panel->m_hWnd, ARBM_ORIENTATION, 12, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.w, 1);
    EXPECT_EQ(Boxes(), (std::vector<double>{0, 0, 0}));
}

// The panel works out w from the three typed parts, as the square root of 1 minus their squares:
// 30 and 40 give 1 - 0.09 - 0.16 = 0.75.
TEST_F(ArcballPanelTest, TypedValuesOutsideTheBallAreRefused) {
    Make(1);
    Type(0, 0, 100);
    Quaternion q;
    SendMessageA(panel->m_hWnd, ARBM_ORIENTATION, 12, reinterpret_cast<LPARAM>(&q));
    EXPECT_NEAR(q.z, 1, 1e-12);
    EXPECT_NEAR(q.w, 0, 1e-12);
    Type(30, 40, 0);
    SendMessageA(panel->m_hWnd, ARBM_ORIENTATION, 12, reinterpret_cast<LPARAM>(&q));
    EXPECT_NEAR(q.x, 0.3, 1e-12);
    EXPECT_NEAR(q.w, std::sqrt(0.75), 1e-12);
    // 3 * 0.36 = 1.08 is more than 1, so no w exists. The panel keeps its orientation and puts the
    // former values back into the boxes.
    Type(60, 60, 60); // l = 1.08
    EXPECT_EQ(Boxes(), (std::vector<double>{30, 40, 0}));
    SendMessageA(panel->m_hWnd, ARBM_ORIENTATION, 12, reinterpret_cast<LPARAM>(&q));
    EXPECT_NEAR(q.x, 0.3, 1e-12);
}

TEST_F(ArcballPanelTest, ADragBackToItsStartStillReportsARotation) {
    Make(0);
    EXPECT_EQ(panel->Box(0), nullptr);
    // Press, move and release are sent straight to the panel, the release at the point of the
    // press, so the whole drag amounts to no rotation.
    SendMessageA(panel->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 80));
    EXPECT_TRUE(panel->Dragging());
    HCURSOR dragging = LoadCursorA(LibResourceModule, MAKEINTRESOURCEA(20529));
    ASSERT_NE(dragging, nullptr);
    EXPECT_EQ(GetCursor(), dragging);
    SendMessageA(panel->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 90));
    Quaternion during;
    SendMessageA(panel->m_hWnd, ARBM_ORIENTATION, 12, reinterpret_cast<LPARAM>(&during));
    EXPECT_EQ(during.w, 1); // the orientation waits for the end of the drag
    SendMessageA(panel->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(120, 80));
    EXPECT_FALSE(panel->Dragging());
    HCURSOR idle = LoadCursorA(LibResourceModule, MAKEINTRESOURCEA(20530));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(GetCursor(), idle);
    // The order matters to a host: the rotation is reported before the end of the drag. The single
    // move gives one change, and the release adds none of its own.
    const std::vector<WORD> expected = {kArcballDragStarted, kArcballDragChanged, ARBN_ROTATED,
                                        kArcballDragEnded};
    EXPECT_EQ(CommandCodes(400), expected);
    Quaternion after;
    SendMessageA(panel->m_hWnd, ARBM_ORIENTATION, 12, reinterpret_cast<LPARAM>(&after));
    EXPECT_NEAR(after.w, 1, 1e-15);
    EXPECT_NEAR(after.x, 0, 1e-15);
}

TEST_F(ArcballPanelTest, TabLeavesThePanelAtItsEnds) {
    Make(1);
    HWND reset = GetDlgItem(panel->m_hWnd, kArcballResetButton);
    HWND view = GetDlgItem(panel->m_hWnd, kArcballViewButton);
    ASSERT_TRUE(reset && view);
    SetFocus(reset);
    // Giving the focus may itself have notified the host, so the record is emptied before the key
    // that is tested.
    HostNotes().clear();
    // Forward from the first stop stays inside.
    SendMessageA(reset, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), view);
    EXPECT_TRUE(HostNotes().empty());
    // The host keeps no dialog manager: what it receives is recorded as it comes.
    struct Seen {
        WPARAM wParam;
        LPARAM lParam;
    };
    // Static, because the window procedure below is a lambda without captures and could not reach
    // a local variable. It outlives the test body, so it is emptied before use.
    static std::vector<Seen> seen;
    seen.clear();
    // Records WM_NEXTDLGCTL and passes every message on to the host's usual procedure.
    SetWindowLongPtrA(host, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                          if (m == WM_NEXTDLGCTL) seen.push_back({w, l});
                          return HostWindowProc(h, m, w, l);
                      }));
    SendMessageA(view, WM_KEYDOWN, VK_TAB, 0);
    ASSERT_EQ(seen.size(), 1u);
    // For WM_NEXTDLGCTL with lParam 0, a wParam of 0 asks for the next control and another value
    // for the previous one.
    EXPECT_EQ(seen[0].wParam, 0u);
    EXPECT_EQ(seen[0].lParam, 0);
    SetFocus(reset);
    // Shift is put into the input and pumped first, so that the key counts as held when the panel
    // handles Tab. It is released the same way, or it would stay down for what follows.
    standin::InjectKey(VK_SHIFT, true);
    standin::PumpMessages();
    SendMessageA(reset, WM_KEYDOWN, VK_TAB, 0);
    standin::InjectKey(VK_SHIFT, false);
    standin::PumpMessages();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].wParam, 1u);
}

} // namespace
