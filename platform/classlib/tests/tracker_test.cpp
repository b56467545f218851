// The rectangle tracker: hit testing its handles (also of an inverted rectangle), the cursors,
// drawing its styles, and the mouse loops of Track and TrackRubberBand driven by injected input.
#include "classlib/tracker.h"

#include "win32/standin_user.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A visible pop-up at a known place of the screen, white inside.
struct Surface {
    CWnd wnd;
    Surface() {
        // The white background gives the pixel checks a known colour. A pop-up without a border
        // has its client area at the window's corner, so client (x, y) is screen (100 + x, 100 +
        // y).
        EXPECT_TRUE(
            wnd.CreateEx(0, AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))),
                         "tracker", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
        // Paints the background now, before a test draws on the window or reads from it.
        wnd.UpdateWindow();
    }
    // Screen point of a client point.
    CPoint Screen(int x, int y) const {
        CPoint p(x, y);
        wnd.ClientToScreen(&p);
        return p;
    }
    // Input is injected in screen coordinates and waits in the queue. The tracking calls do not
    // return until the drag ends, so tests queue the whole drag before making them.
    void Move(int x, int y) const {
        CPoint p = Screen(x, y);
        standin::InjectMouseMove(p.x, p.y);
    }
    void Release(int x, int y) const {
        CPoint p = Screen(x, y);
        standin::InjectMouseButton(0, false, p.x, p.y);
    }
};

// Records the outlines drawn while tracking.
class RecordingTracker : public CRectTracker {
  public:
    using CRectTracker::CRectTracker;
    std::vector<std::string> outlines;
    void DrawTrackerRect(LPCRECT lpRect, CWnd* pWndClipTo, CDC* pDC, CWnd* pWnd) override {
        CRect r(*lpRect);
        // One entry for each call, for example "draw 50,50,172,132" or "erase 50,50,172,132
        // final". The corners are written as they stand, so an inverted rectangle shows as
        // inverted.
        outlines.push_back(std::string(m_bErase ? "erase " : "draw ") + std::to_string(r.left) + "," +
                           std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                           std::to_string(r.bottom) + (m_bFinalErase ? " final" : ""));
        // The base still does the drawing, which the pixel checks after a rubber band rely on.
        CRectTracker::DrawTrackerRect(lpRect, pWndClipTo, pDC, pWnd);
    }
};

TEST(ClasslibTracker, HitTestFindsHandlesByTheRectanglesCorners) {
    // Both cover the same area of the screen. The second has left 200 beyond right 100 and top 180
    // below bottom 100.
    CRect upright(100, 100, 200, 180), inverted(200, 180, 100, 100);
    struct {
        CRect rect;
        CPoint point;
        int hit, normalized;
    } cases[] = {
        {upright, {99, 99}, CRectTracker::hitTopLeft, CRectTracker::hitTopLeft},
        {upright, {200, 179}, CRectTracker::hitBottomRight, CRectTracker::hitBottomRight},
        {upright, {150, 98}, CRectTracker::hitTop, CRectTracker::hitTop},
        {upright, {201, 140}, CRectTracker::hitRight, CRectTracker::hitRight},
        {upright, {150, 140}, CRectTracker::hitMiddle, CRectTracker::hitMiddle},
        {upright, {250, 140}, CRectTracker::hitNothing, CRectTracker::hitNothing},
        // Handles follow m_rect's fields: its top-left corner is on the screen's bottom right.
        {inverted, {200, 179}, CRectTracker::hitTopLeft, CRectTracker::hitBottomRight},
        {inverted, {99, 99}, CRectTracker::hitBottomRight, CRectTracker::hitTopLeft},
        {inverted, {99, 179}, CRectTracker::hitTopRight, CRectTracker::hitBottomLeft},
        {inverted, {150, 98}, CRectTracker::hitBottom, CRectTracker::hitTop},
    };
    for (auto& c : cases) {
        CRectTracker t(&c.rect, CRectTracker::solidLine | CRectTracker::resizeOutside);
        t.m_nHandleSize = 6;
        int hit = t.HitTest(c.point);
        EXPECT_EQ(hit, c.hit) << c.point.x << "," << c.point.y;
        // NormalizeHit turns a handle named by the fields into the one seen on the screen. Point
        // (150, 98) lies at the upper edge, which the inverted rectangle holds in its bottom
        // field: hitBottom becomes hitTop.
        EXPECT_EQ(t.NormalizeHit(hit), c.normalized) << c.point.x << "," << c.point.y;
    }
    // Inside handles stay within the rectangle; without resize styles there are none.
    CRectTracker inside(&upright, CRectTracker::resizeInside);
    inside.m_nHandleSize = 6;
    CRect handle;
    inside.GetHandleRect(CRectTracker::hitBottomRight, &handle);
    // Six pixels back from the corner (200, 180): 200 - 6 = 194 and 180 - 6 = 174.
    EXPECT_EQ(handle, CRect(194, 174, 200, 180));
    // The same point hits the top-left handle when the handles lie outside.
    EXPECT_EQ(inside.HitTest(CPoint(99, 99)), CRectTracker::hitNothing);
    CRectTracker plain(&upright, CRectTracker::dottedLine);
    // This point would be in the top-left handle of a tracker with inside handles; here it counts
    // as the middle.
    EXPECT_EQ(plain.HitTest(CPoint(101, 101)), CRectTracker::hitMiddle);
}

TEST(ClasslibTracker, TheCursorFollowsTheHandleUnderTheMouse) {
    Surface s;
    CRect r(50, 50, 150, 120);
    CRectTracker t(&r, CRectTracker::resizeOutside);
    t.m_nHandleSize = 6;
    // Corners give the diagonal cursors, sides the straight ones, the middle the move cursor. Away
    // from the rectangle SetCursor answers FALSE and leaves the cursor alone.
    struct {
        CPoint at;
        LPCSTR cursor;
        BOOL set;
    } cases[] = {{{48, 48}, IDC_SIZENWSE, TRUE}, {{152, 48}, IDC_SIZENESW, TRUE},
                 {{100, 47}, IDC_SIZENS, TRUE},  {{47, 85}, IDC_SIZEWE, TRUE},
                 {{100, 85}, IDC_SIZEALL, TRUE}, {{250, 85}, nullptr, FALSE}};
    for (auto& c : cases) {
        // SetCursor is given no point and goes by where the mouse is, so the move has to be
        // injected and processed first.
        s.Move(c.at.x, c.at.y);
        standin::PumpMessages();
        ::SetCursor(nullptr);
        // The cursor was cleared just above, so one left from the previous case cannot pass for
        // this one.
        EXPECT_EQ(t.SetCursor(&s.wnd, HTCLIENT), c.set) << c.at.x << "," << c.at.y;
        if (c.cursor) {
            // The IDC_ names are small numbers dressed as string pointers; the cast brings the
            // number back for comparing.
            EXPECT_EQ(standin::StandardCursorId(::GetCursor()),
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(c.cursor)));
        }
    }
    EXPECT_FALSE(t.SetCursor(&s.wnd, HTCAPTION)) << "only over the client area";
}

TEST(ClasslibTracker, TrackMovesOrResizesWithTheMouse) {
    Surface s;
    // The drag is applied as a distance from the press, not as the release point itself. Pressing
    // the top side at y 47 and releasing at 30 moves it by -17, so top goes from 50 to 33. Pulled
    // past the opposite corner without inversion, the size stops at m_sizeMin: 50 + 12 = 62.
    struct {
        const char* what;
        CPoint press;
        CPoint release;
        BOOL invert;
        CRect expected;
        BOOL changed;
    } cases[] = {
        {"bottom-right corner outward", {150, 100}, {170, 130}, FALSE, CRect(50, 50, 170, 130), TRUE},
        {"top side up", {100, 47}, {100, 30}, FALSE, CRect(50, 33, 150, 100), TRUE},
        {"the middle moves the whole", {100, 75}, {110, 95}, FALSE, CRect(60, 70, 160, 120), TRUE},
        {"past the other corner, no inversion: the least size",
         {150, 100},
         {20, 20},
         FALSE,
         CRect(50, 50, 62, 62),
         TRUE},
        {"past the other corner, inverted", {150, 100}, {20, 20}, TRUE, CRect(50, 50, 20, 20), TRUE},
        {"released where pressed", {150, 100}, {150, 100}, FALSE, CRect(50, 50, 150, 100), FALSE},
    };
    for (auto& c : cases) {
        CRect r(50, 50, 150, 100);
        CRectTracker t(&r, CRectTracker::resizeOutside);
        t.m_nHandleSize = 6;
        t.m_sizeMin = CSize(12, 12);
        // Queued before Track, which runs its own message loop until the button is released.
        s.Move(c.release.x, c.release.y);
        s.Release(c.release.x, c.release.y);
        // The result tells whether the rectangle changed, so a release at the press point gives
        // FALSE.
        EXPECT_EQ(t.Track(&s.wnd, c.press, c.invert), c.changed) << c.what;
        EXPECT_EQ(t.m_rect, c.expected) << c.what;
        EXPECT_EQ(::GetCapture(), nullptr) << c.what;
    }
    // A press beside the rectangle tracks nothing.
    CRect r(50, 50, 150, 100);
    CRectTracker t(&r, CRectTracker::resizeOutside);
    // No input is queued here: a press that hits nothing has to return without entering the loop.
    EXPECT_FALSE(t.Track(&s.wnd, CPoint(250, 180)));
}

TEST(ClasslibTracker, EscapeOrTheRightButtonCancelAndErase) {
    Surface s;
    for (int way = 0; way < 2; ++way) {
        CRect r(50, 50, 150, 100);
        RecordingTracker t(&r, CRectTracker::resizeInside);
        t.m_nHandleSize = 6;
        s.Move(170, 130);
        if (way == 0) {
            standin::InjectKey(VK_ESCAPE, true);
        } else {
            CPoint p = s.Screen(170, 130);
            standin::InjectMouseButton(1, true, p.x, p.y);
        }
        // The press is 2 pixels inside the bottom-right corner, within its handle. Moving to (170,
        // 130) is +22 and +32, so the outline's corner goes from (150, 100) to (172, 132).
        EXPECT_FALSE(t.Track(&s.wnd, CPoint(148, 98)));
        EXPECT_EQ(t.m_rect, CRect(50, 50, 150, 100)) << "the rectangle is as it was";
        // Cancelling erases the one outline that was drawn, marked as the final erase, so nothing
        // stays on the window.
        std::vector<std::string> expected = {"draw 50,50,172,132", "erase 50,50,172,132 final"};
        EXPECT_EQ(t.outlines, expected) << way;
        // Lets the key go and empties the queue, so that the next round starts without leftover
        // input.
        standin::InjectKey(VK_ESCAPE, false);
        standin::PumpMessages();
    }
}

TEST(ClasslibTracker, RubberBandOutlinesAreDrawnAndErasedInPairs) {
    Surface s;
    RecordingTracker t;
    // Without a least size the band can follow the mouse at any distance from the press.
    t.m_sizeMin = CSize(0, 0);
    s.Move(120, 90);
    s.Move(80, 60);
    s.Release(80, 60);
    EXPECT_TRUE(t.TrackRubberBand(&s.wnd, CPoint(100, 100)));
    // The press stays in left and top while right and bottom follow the mouse, so dragging up and
    // left leaves right 80 below left 100.
    EXPECT_EQ(t.m_rect, CRect(100, 100, 80, 60)) << "inverted: from the press to the release";
    EXPECT_EQ(t.NormalizeHit(CRectTracker::hitBottomRight), CRectTracker::hitTopLeft);
    // Every outline is erased with the same corners before the next one is drawn; only the last
    // erase is marked final.
    std::vector<std::string> expected = {"draw 100,100,120,90", "erase 100,100,120,90", "draw 100,100,80,60",
                                         "erase 100,100,80,60 final"};
    EXPECT_EQ(t.outlines, expected);
    // Every inverted pixel was put back: the window is white again.
    CClientDC dc(&s.wnd);
    // Corners of the two bands, and (100, 75) on the side they share at x = 100.
    for (CPoint p : {CPoint(100, 100), CPoint(120, 90), CPoint(80, 60), CPoint(100, 75)})
        EXPECT_EQ(dc.GetPixel(p.x, p.y), RGB(255, 255, 255)) << p.x << "," << p.y;

    // Without inversion a band dragged up and left stays upright at its least size.
    RecordingTracker upright;
    upright.m_sizeMin = CSize(4, 4);
    s.Move(80, 60);
    s.Release(80, 60);
    // FALSE forbids inversion. The release is up and left of the press, so both sides stop at the
    // least size: 100 + 4 = 104.
    EXPECT_TRUE(upright.TrackRubberBand(&s.wnd, CPoint(100, 100), FALSE));
    EXPECT_EQ(upright.m_rect, CRect(100, 100, 104, 104));
}

TEST(ClasslibTracker, DrawShowsTheOutlineHatchingAndHandles) {
    Surface s;
    CRect r(50, 50, 150, 110);
    CClientDC dc(&s.wnd);
    CRectTracker t(&r, CRectTracker::solidLine | CRectTracker::resizeOutside | CRectTracker::hatchInside);
    t.m_nHandleSize = 6;
    t.Draw(&dc);
    EXPECT_EQ(dc.GetPixel(100, 49), RGB(0, 0, 0)) << "the outline, one pixel outside";
    // The handle takes the six pixels before the corner, 44 to 49 each way, so (46, 46) is inside
    // it.
    EXPECT_EQ(dc.GetPixel(46, 46), RGB(0, 0, 0)) << "the top-left handle outside";
    EXPECT_EQ(dc.GetPixel(153, 113), RGB(0, 0, 0)) << "the bottom-right handle outside";
    EXPECT_EQ(dc.GetPixel(40, 40), RGB(255, 255, 255));
    int dark = 0;
    // The row runs from x 60 to 139 at y 80, clear of the outline and the handles, so only
    // hatching can be dark there.
    for (int x = 60; x < 140; ++x)
        dark += dc.GetPixel(x, 80) == RGB(0, 0, 0);
    EXPECT_GT(dark, 5) << "hatched inside";
    EXPECT_LT(dark, 60) << "hatched, not filled";
    CRect whole;
    t.GetTrueRect(&whole);
    // The rectangle grown by the handle size on each side: 50 - 6 = 44, 150 + 6 = 156, 110 + 6 =
    // 116.
    EXPECT_EQ(whole, CRect(44, 44, 156, 116));
}

// A window that goes when it is told to (WM_APP), as a posted close would take it.
class GoingWindow : public CWnd {
  public:
    LRESULT OnGo(WPARAM, LPARAM) {
        // Destroying the window runs PostNcDestroy, which deletes this object, so no member may be
        // used after this line.
        DestroyWindow();
        return 0;
    }
    void PostNcDestroy() override { delete this; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(GoingWindow, CWnd)
ON_MESSAGE(WM_APP, &GoingWindow::OnGo)
END_MESSAGE_MAP()

TEST(ClasslibTracker, TrackingEndsWhenTheWindowGoes) {
    auto* w = new GoingWindow; // deletes itself with its window
    ASSERT_TRUE(
        w->CreateEx(0, nullptr, "going", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
    // Saved now, because w points to a deleted object once tracking returns.
    HWND handle = w->m_hWnd;
    CRect r(50, 50, 150, 100);
    CRectTracker t(&r, CRectTracker::resizeInside);
    t.m_nHandleSize = 6;
    CPoint p(170, 130);
    w->ClientToScreen(&p);
    // The posted message after this is handled by the loop inside Track, so the window goes in
    // mid-drag. Sent instead, it would destroy the window before tracking began.
    standin::InjectMouseMove(p.x, p.y);
    ::PostMessageA(handle, WM_APP, 0, 0);
    EXPECT_FALSE(t.Track(w, CPoint(148, 98)));
    EXPECT_FALSE(::IsWindow(handle));
    // The queued move does not reach m_rect: losing the window counts as a cancel, not as a
    // release.
    EXPECT_EQ(t.m_rect, CRect(50, 50, 150, 100)) << "cancelled";
    EXPECT_EQ(::GetCapture(), nullptr);
}

} // namespace
