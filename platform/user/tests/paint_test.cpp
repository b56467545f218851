// Painting: update regions, what repaints, clipping of children and siblings on the virtual
// screen, scrolling.
#include "user_test.h"

using namespace usertest;

namespace {

const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);

class Paint : public UserTest {
  protected:
    // Each Logger window fills what it is asked to paint with its colour (GWLP_USERDATA).
    void PaintWithColors() {
        SetHook([this](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
            if (m != WM_PAINT) return false;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            painted.push_back({h, ps.rcPaint});
            HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(h, GWLP_USERDATA)));
            FillRect(dc, &ps.rcPaint, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            r = 0;
            return true;
        });
    }
    COLORREF At(HWND h, int x, int y) {
        POINT p{x, y};
        ClientToScreen(h, &p);
        return standin::ScreenPixel(p.x, p.y);
    }
    std::vector<std::pair<HWND, RECT>> painted;
};

bool Same(const RECT& a, const RECT& b) {
    return EqualRect(&a, &b);
}

TEST_F(Paint, OnlyTheInvalidAreaRepaints) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, {100, 100, 300, 250});
    SetWindowLongPtrA(w, GWLP_USERDATA, kWhite);
    PaintWithColors();
    standin::PumpMessages();
    EXPECT_EQ(At(w, 5, 5), kWhite);
    SetWindowLongPtrA(w, GWLP_USERDATA, kRed);
    painted.clear();
    RECT r{10, 20, 30, 25};
    InvalidateRect(w, &r, FALSE);
    RECT upd;
    EXPECT_TRUE(GetUpdateRect(w, &upd, FALSE));
    EXPECT_TRUE(Same(upd, r));
    standin::PumpMessages();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_TRUE(Same(painted[0].second, r));
    EXPECT_EQ(At(w, 10, 20), kRed);
    EXPECT_EQ(At(w, 29, 24), kRed);
    EXPECT_EQ(At(w, 30, 24), kWhite) << "drawing is clipped to the update region";
    EXPECT_EQ(At(w, 9, 20), kWhite);
    EXPECT_FALSE(GetUpdateRect(w, &upd, FALSE));
    painted.clear();
    standin::PumpMessages();
    EXPECT_TRUE(painted.empty()) << "a validated window does not paint again";

    InvalidateRect(w, nullptr, TRUE);
    ValidateRect(w, nullptr);
    standin::PumpMessages();
    EXPECT_TRUE(painted.empty());
}

TEST_F(Paint, ChildrenClipTheirParentAndOverlappedWindowsKeepTheirPixels) {
    HWND parent = Top("p", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, {100, 100, 300, 300});
    HWND child = Child(parent, 1, {50, 50, 100, 100});
    SetWindowLongPtrA(parent, GWLP_USERDATA, kBlue);
    SetWindowLongPtrA(child, GWLP_USERDATA, kRed);
    PaintWithColors();
    standin::PumpMessages();
    EXPECT_EQ(At(parent, 10, 10), kBlue);
    EXPECT_EQ(At(parent, 60, 60), kRed);
    // The parent repaints all over: its child's pixels stay.
    painted.clear();
    SetWindowLongPtrA(parent, GWLP_USERDATA, kWhite);
    InvalidateRect(parent, nullptr, FALSE);
    standin::PumpMessages();
    EXPECT_EQ(At(parent, 10, 10), kWhite);
    EXPECT_EQ(At(parent, 60, 60), kRed);
    for (auto& p : painted)
        EXPECT_EQ(p.first, parent) << "WS_CLIPCHILDREN keeps the child valid";

    // A window on top covers part of the parent; the covered part keeps its pixels.
    HWND cover = Top("c", WS_POPUP | WS_VISIBLE, {250, 250, 350, 350});
    SetWindowLongPtrA(cover, GWLP_USERDATA, kBlue);
    InvalidateRect(cover, nullptr, FALSE);
    standin::PumpMessages();
    SetWindowLongPtrA(parent, GWLP_USERDATA, kRed);
    InvalidateRect(parent, nullptr, FALSE);
    standin::PumpMessages();
    EXPECT_EQ(standin::ScreenPixel(260, 260), kBlue);
    EXPECT_EQ(standin::ScreenPixel(240, 240), kRed);
    // Moving the cover away shows the parent's area again, which repaints it.
    painted.clear();
    SetWindowPos(cover, nullptr, 600, 600, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    standin::PumpMessages();
    EXPECT_EQ(standin::ScreenPixel(260, 260), kRed);
    bool parentPainted = false;
    for (auto& p : painted)
        if (p.first == parent) {
            parentPainted = true;
            RECT exposed{150, 150, 200, 200}; // the parent's client coordinates of the uncovered corner
            RECT inter;
            EXPECT_TRUE(IntersectRect(&inter, &p.second, &exposed));
        }
    EXPECT_TRUE(parentPainted);
}

// A child drawn over its siblings (no WS_CLIPSIBLINGS) that moves out from under one made
// before it, as a control inside a group box does when a form lays itself out: the parent's
// area it leaves repaints, so nothing of it stays there.
TEST_F(Paint, AChildMovedFromUnderASiblingLeavesNothingBehind) {
    HWND parent = Top("p", WS_POPUP | WS_VISIBLE, {100, 100, 400, 300});
    HWND box = Child(parent, 1, {10, 10, 250, 150}); // made first: above the other in z-order
    HWND field = Child(parent, 2, {20, 20, 80, 40}); // inside the box
    SetWindowLongPtrA(parent, GWLP_USERDATA, kWhite);
    SetWindowLongPtrA(box, GWLP_USERDATA, kWhite);
    SetWindowLongPtrA(field, GWLP_USERDATA, kRed);
    PaintWithColors();
    // The box draws only its frame, as a group box does.
    SetHook([](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_PAINT) return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(h, GWLP_USERDATA)));
        if (GetDlgCtrlID(h) == 1) {
            RECT c;
            GetClientRect(h, &c);
            FrameRect(dc, &c, b);
        } else {
            FillRect(dc, &ps.rcPaint, b);
        }
        DeleteObject(b);
        EndPaint(h, &ps);
        r = 0;
        return true;
    });
    standin::PumpMessages();
    ASSERT_EQ(At(parent, 30, 30), kRed);
    MoveWindow(field, 120, 20, 60, 20, TRUE);
    standin::PumpMessages();
    EXPECT_EQ(At(parent, 30, 30), kWhite) << "the field's old place";
    EXPECT_EQ(At(parent, 130, 30), kRed);
}

// A window that closes, hides or moves away gives back what it covered: every window below
// repaints its part, frame included, and a child that lies under a sibling (controls inside a
// group box that was made first) repaints as well as that sibling. The screen is then as it was.
TEST_F(Paint, WhatAClosedWindowUncoveredRepaintsAsItWas) {
    HWND frame = Top("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 450});
    HWND group = Child(frame, 1, {10, 10, 330, 280}); // on top of the next sibling
    HWND control = Child(frame, 2, {60, 60, 200, 200});
    SetWindowLongPtrA(frame, GWLP_USERDATA, kWhite);
    SetWindowLongPtrA(group, GWLP_USERDATA, kBlue);
    SetWindowLongPtrA(control, GWLP_USERDATA, kRed);
    PaintWithColors();
    standin::PumpMessages();
    auto shot = [] {
        standin::PumpMessages();
        return suite_test::ScreenPixels(80, 80, 520, 480);
    };
    std::vector<uint32_t> before = shot();
    ASSERT_EQ(At(control, 5, 5), kRed);
    enum Gone { kDestroyed, kHidden, kMoved };
    struct Case {
        RECT cover;
        Gone gone;
    } cases[] = {
        {{150, 150, 300, 300}, kDestroyed}, // over the control and the group
        {{90, 90, 260, 140}, kHidden},      // over the caption and the menu-less frame's edge
        {{200, 200, 420, 420}, kMoved},     // over the group's corner and the frame's client
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.gone));
        HWND cover = Top("cover", WS_POPUP, c.cover); // shown as menus and lists are: not active
        SetWindowLongPtrA(cover, GWLP_USERDATA, RGB(0, 255, 0));
        ShowWindow(cover, SW_SHOWNA);
        standin::PumpMessages();
        ASSERT_EQ(standin::ScreenPixel(c.cover.left + 1, c.cover.top + 1), RGB(0, 255, 0));
        if (c.gone == kDestroyed)
            DestroyWindow(cover);
        else if (c.gone == kHidden)
            ShowWindow(cover, SW_HIDE);
        else
            SetWindowPos(cover, nullptr, 700, 600, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(suite_test::DifferingPixels(before, shot()), 0);
        if (IsWindow(cover)) DestroyWindow(cover);
    }
}

// A child that paints at once (a view that a command redraws) while its parent's paint of what a
// closed window uncovered is still due paints again after the parent, which draws over its
// children when it lacks WS_CLIPCHILDREN.
TEST_F(Paint, AChildPaintedBeforeItsParentPaintsAgainAfterIt) {
    HWND frame = Top("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 450});
    HWND view = Child(frame, 1, {10, 10, 330, 300});
    SetWindowLongPtrA(frame, GWLP_USERDATA, kWhite);
    SetWindowLongPtrA(view, GWLP_USERDATA, kBlue);
    PaintWithColors();
    standin::PumpMessages();
    HWND cover = Top("cover", WS_POPUP, {150, 150, 300, 300});
    ShowWindow(cover, SW_SHOWNA);
    standin::PumpMessages();
    DestroyWindow(cover);
    SetWindowLongPtrA(view, GWLP_USERDATA, kRed);
    painted.clear();
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    standin::PumpMessages();
    ASSERT_GE(painted.size(), 3u);
    EXPECT_EQ(painted.front().first, view);
    EXPECT_EQ(painted.back().first, view) << "the view paints last";
    for (POINT p : {POINT{5, 5}, POINT{100, 100}, POINT{150, 150}, POINT{300, 280}})
        EXPECT_EQ(At(view, p.x, p.y), kRed) << p.x << "," << p.y;
}

// A window whose WM_PAINT only validates (no BeginPaint) still has its frame painted when it is
// due: resized or maximised, it shows its caption where the frame now is.
TEST_F(Paint, AFrameIsPaintedWhenItsWindowOnlyValidatesItsClientArea) {
    HWND w = Top("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
    SetHook([](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_PAINT) return false;
        ValidateRect(h, nullptr);
        r = 0;
        return true;
    });
    standin::PumpMessages();
    auto caption = [&] {
        RECT r;
        GetWindowRect(w, &r);
        std::vector<COLORREF> row;
        for (int x = std::max<LONG>(r.left, 0) + 8; x < r.right - 8; ++x)
            row.push_back(standin::ScreenPixel(x, std::max<LONG>(r.top, 0) + 10));
        return row;
    };
    for (int show : {SW_MAXIMIZE, SW_RESTORE}) {
        SCOPED_TRACE(show);
        ShowWindow(w, show);
        standin::PumpMessages();
        std::vector<COLORREF> shown = caption();
        SendMessageA(w, WM_NCPAINT, 1, 0);
        EXPECT_EQ(shown, caption());
    }
}

TEST_F(Paint, EraseBackgroundUsesTheClassBrushAndBeginPaintReportsIt) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, {100, 100, 200, 200});
    BOOL fErase = -1;
    SetHook([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m == WM_ERASEBKGND) {
            r = 0; // leave it to the painter
            return true;
        }
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            fErase = ps.fErase;
            EndPaint(h, &ps);
            return true;
        }
        return false;
    });
    standin::PumpMessages();
    EXPECT_EQ(fErase, TRUE);
    SetHook(nullptr);
    InvalidateRect(w, nullptr, TRUE);
    standin::PumpMessages();
    EXPECT_EQ(At(w, 50, 50), GetSysColor(COLOR_WINDOW));
    Log().clear();
    InvalidateRect(w, nullptr, TRUE);
    standin::PumpMessages();
    EXPECT_EQ(Messages({WM_ERASEBKGND, WM_PAINT}, w), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}))
        << "BeginPaint erases inside WM_PAINT";
}

TEST_F(Paint, ScrollWindowMovesPixelsAndInvalidatesTheUncoveredStrip) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, {100, 100, 200, 200});
    SetWindowLongPtrA(w, GWLP_USERDATA, kWhite);
    PaintWithColors();
    standin::PumpMessages();
    HDC dc = GetDC(w);
    RECT band{0, 10, 100, 20};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &band, red);
    DeleteObject(red);
    ReleaseDC(w, dc);
    HRGN upd = CreateRectRgn(0, 0, 0, 0);
    RECT updRect;
    ScrollWindowEx(w, 0, 30, nullptr, nullptr, upd, &updRect, 0);
    EXPECT_EQ(At(w, 5, 45), kRed) << "the band moved down by 30";
    EXPECT_EQ(At(w, 5, 15), kRed) << "the uncovered area keeps old pixels until it repaints";
    EXPECT_TRUE(Same(updRect, RECT{0, 0, 100, 30}));
    DeleteObject(upd);
    // ScrollWindow invalidates the strip itself.
    ScrollWindow(w, 0, -30, nullptr, nullptr);
    RECT pending;
    EXPECT_TRUE(GetUpdateRect(w, &pending, FALSE));
    EXPECT_TRUE(Same(pending, RECT{0, 70, 100, 100}));
    standin::PumpMessages();
    EXPECT_EQ(At(w, 5, 15), kRed);
    EXPECT_EQ(At(w, 5, 80), kWhite);
}

TEST_F(Paint, LockedWindowsDrawNothingAndRepaintWhenUnlocked) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, {100, 100, 200, 200});
    SetWindowLongPtrA(w, GWLP_USERDATA, kWhite);
    PaintWithColors();
    standin::PumpMessages();
    EXPECT_TRUE(LockWindowUpdate(w));
    EXPECT_FALSE(LockWindowUpdate(w)) << "one window at a time";
    HDC dc = GetDC(w);
    RECT all{0, 0, 100, 100};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &all, red);
    DeleteObject(red);
    ReleaseDC(w, dc);
    EXPECT_EQ(At(w, 50, 50), kWhite);
    painted.clear();
    EXPECT_TRUE(LockWindowUpdate(nullptr));
    standin::PumpMessages();
    ASSERT_FALSE(painted.empty());
    EXPECT_TRUE(Same(painted[0].second, all)) << "the whole window repaints after the lock";
}

TEST_F(Paint, SetRedrawFalseStopsDrawingUntilItIsOn) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, {100, 100, 200, 200});
    standin::PumpMessages();
    SendMessageA(w, WM_SETREDRAW, FALSE, 0);
    EXPECT_FALSE(IsWindowVisible(w));
    Log().clear();
    InvalidateRect(w, nullptr, TRUE);
    standin::PumpMessages();
    EXPECT_TRUE(Messages({WM_PAINT}, w).empty());
    SendMessageA(w, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(w, nullptr, TRUE);
    standin::PumpMessages();
    EXPECT_EQ(Messages({WM_PAINT}, w).size(), 1u);
}

} // namespace
