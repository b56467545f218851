// The KVX view in the running program on the virtual screen, started by an album host of the
// test's own: the first update's bounds and zoom, transforms and their undo, the zoom commands and
// scrolling, the handles driven by injected mouse input, the tool dialogs through the commands,
// the progress callback, and Update writing a picture that reopens as it was shown.
// The KVX view in the running program on the virtual screen, started as the album host starts
// it: the first update's bounds and zoom, transforms and their undo, the zoom commands and
// scrolling, the handles driven by injected mouse input, the tool dialogs through the commands,
// the progress callback, and Update writing a picture that reopens as it was shown.
#include "clip_fixture.h"
#include "dialogviewer.h"
#include "numbox.h"
#include "scaledlg.h"

#include "bytestream.h"
#include "kvxplayer.h"

#include "detail/user_events.h"
#include "win32/standin_present.h"
#include "xserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using clipwright_test::kAlbumFile;

bool SameRect(const WorldRect& a, const WorldRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class KvxViewTest : public clipwright_test::ClipTest {
  protected:
    void TearDown() override {
        ClipTest::TearDown();
        standin::SetManualClock(false);
    }
    void Start() {
        standin::SetManualClock(true, 1000);
        ASSERT_TRUE(ClipTest::Start(Line()));
        Frame()->MoveWindow(0, 0, 640, 520);
        Pump();
        view = View();
        ASSERT_NE(view, nullptr);
    }
    // The program's loop: accelerators first.
    void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            if (app.PreTranslateMessage(&msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        standin::PumpMessages();
    }
    void Command(UINT id) {
        Frame()->SendMessage(WM_COMMAND, id);
        Pump();
    }
    POINT Screen(POINT client) const {
        ClientToScreen(view->m_hWnd, &client);
        return client;
    }
    // Press at the first client point, move through the others, release at the last.
    void Drag(std::initializer_list<POINT> points) {
        auto it = points.begin();
        POINT p = Screen(*it);
        standin::InjectMouseMove(p.x, p.y);
        standin::InjectMouseButton(0, true, p.x, p.y);
        for (++it; it != points.end(); ++it) {
            p = Screen(*it);
            standin::InjectMouseMove(p.x, p.y);
        }
        standin::InjectMouseButton(0, false, p.x, p.y);
        Pump();
    }
    // Clicks a second apart: two are never a double click.
    void Click(POINT client) {
        Drag({client});
        standin::AdvanceAndPump(1000);
    }
    CRect PictureClient() {
        CRect r;
        view->GetViewRect(&r);
        r.NormalizeRect();
        return r;
    }
    std::string Shot(const char* name) {
        std::string path = std::string("C:\\album\\") + name + ".bmp";
        view->Redraw();
        EXPECT_TRUE(standin::WriteWindowBmp(view->m_hWnd, path));
        return suite_test::ReadSystemFile(path);
    }
    // The view's client area as the screen shows it, once what is pending is painted.
    std::vector<uint32_t> ViewPixels() {
        Pump();
        CRect client;
        view->GetClientRect(&client);
        view->ClientToScreen(&client);
        return suite_test::ScreenPixels(client.left, client.top, client.right, client.bottom);
    }
    static WNumbox* Box(HWND dialog, int id) {
        return dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(GetDlgItem(dialog, id)));
    }

    CKVXView* view = nullptr;
};

TEST_F(KvxViewTest, FirstUpdateReadsTheBoundsAndShowsThePage) {
    Start();
    // The copy's extent in internal units, a thousandth of an inch being 254 of them.
    ByteStream stream;
    ASSERT_TRUE(StreamOpen(Doc()->GetCopy(), kStreamMemory | kStreamMmio, 1, &stream));
    KvxPlayerHandle* player = KvxPlayerOpen(&stream);
    WorldRect internal{};
    ASSERT_EQ(KvxPlayerGetBounds(player, &internal), 0);
    KvxPlayerDestroy(player);
    StreamClose(&stream);
    const WorldRect expected = {internal.left / 254, internal.top / 254, internal.right / 254,
                                internal.bottom / 254};
    EXPECT_TRUE(SameRect(view->m_openingBounds, expected));
    EXPECT_TRUE(SameRect(view->m_picture.bounds, expected));
    EXPECT_EQ(view->m_pictureCentre.x, (expected.left + expected.right) / 2);
    EXPECT_EQ(view->m_internalCentre.y, 254 * ((expected.top + expected.bottom) / 2));
    EXPECT_EQ(view->m_zoomMode, kZoomPage);
    EXPECT_EQ(view->m_fitPending, 0); // the drawing ran
    EXPECT_EQ(view->m_undoAvailable, 0);
    EXPECT_EQ(view->m_transformPending, 0);
    // The page widened by 1/16 fills the view, its centre at the client centre.
    Command(ID_ZOOM_PAGE);
    CRect client;
    view->GetClientRect(&client);
    POINT centre = view->m_map.WorldToClient(0, 0);
    EXPECT_NEAR(centre.x, client.Width() / 2, 1);
    EXPECT_NEAR(centre.y, client.Height() / 2, 1);
    EXPECT_GE(view->m_map.windowExt.cy, 11000 + 2 * (11000 / 16));
}

TEST_F(KvxViewTest, FourQuarterTurnsGiveTheOpeningBoundsAndUndoIsOneStep) {
    Start();
    const WorldRect opening = view->m_openingBounds;
    const POINT centre = view->m_pictureCentre;
    const PictureExtent start = view->m_picture;
    auto turned = [&] {
        // A quarter turn about the centre: width and height change places, the centre stays.
        const PictureExtent& p = view->m_picture;
        EXPECT_EQ(p.width, start.height);
        EXPECT_EQ(p.height, start.width);
        EXPECT_NEAR(view->m_pictureCentre.x, centre.x, 1);
        EXPECT_NEAR(view->m_pictureCentre.y, centre.y, 1);
    };
    Command(ID_ROTATE_COUNTERCLOCKWISE);
    turned();
    EXPECT_EQ(view->m_modified, 1);
    Command(ID_ROTATE_COUNTERCLOCKWISE);
    Command(ID_ROTATE_COUNTERCLOCKWISE);
    Command(ID_ROTATE_COUNTERCLOCKWISE);
    EXPECT_TRUE(SameRect(view->m_picture.bounds, opening));
    // Undo returns to three quarter turns; a second Undo changes nothing further.
    Command(ID_EDIT_UNDO_TRANSFORM);
    turned();
    const WorldRect three = view->m_picture.bounds;
    const TransfoMatrix after = view->m_world;
    Command(ID_EDIT_UNDO_TRANSFORM);
    EXPECT_EQ(std::memcmp(&after, &view->m_world, sizeof after), 0);
    // A mirror about the world's vertical axis, twice: back where it was.
    Command(ID_FLIP_HORIZONTAL);
    EXPECT_TRUE(SameRect(view->m_picture.bounds, {-three.right, three.top, -three.left, three.bottom}));
    Command(ID_FLIP_HORIZONTAL);
    EXPECT_TRUE(SameRect(view->m_picture.bounds, three));
}

TEST_F(KvxViewTest, CustomRotateAppliesAndCancelTakesItAllBack) {
    Start();
    auto type = [](HWND d, double degrees) {
        WNumbox* box = Box(d, kIdcRotateAngle);
        ASSERT_NE(box, nullptr);
        box->SetValueInUnit(degrees, 16);
    };
    toolDialog = [&](HWND d) {
        type(d, 30);
        standin::PressDialogButton(d, kIdcRotateApply);
        standin::PressDialogButton(d, kIdcRotateApply);
        EXPECT_NEAR(TransfoGetAngle(&view->m_world), 60000000, 1000);
        standin::PressDialogButton(d, IDCANCEL);
    };
    Command(ID_ROTATE_CUSTOM);
    EXPECT_NEAR(std::remainder(TransfoGetAngle(&view->m_world), 360000000.0), 0, 1000);
    EXPECT_EQ(view->m_toolDialog, nullptr);

    // OK: one Undo takes back everything the dialog applied.
    Command(ID_ROTATE_180);
    toolDialog = [&](HWND d) {
        type(d, 45);
        standin::PressDialogButton(d, kIdcRotateApply);
        standin::PressDialogButton(d, kIdcRotateClockwise);
        standin::PressDialogButton(d, kIdcRotateApply);
        standin::PressDialogButton(d, IDOK);
    };
    Command(ID_ROTATE_CUSTOM);
    Command(ID_EDIT_UNDO_TRANSFORM);
    EXPECT_NEAR(std::abs(std::remainder(TransfoGetAngle(&view->m_world), 360000000.0)), 180000000, 1000);
}

TEST_F(KvxViewTest, ScaleKeepsTheAspectWhenAskedAndCancelRestores) {
    Start();
    toolDialog = [&](HWND d) {
        standin::PressDialogButton(d, kIdcScaleKeepAspect);
        WNumbox* box = Box(d, kIdcScaleWidth);
        ASSERT_NE(box, nullptr);
        box->SetValueInUnit(2.0, 1);
        box->NotifyParent(kNbxCommitted);
        standin::PressDialogButton(d, kIdcScaleApply);
        standin::PressDialogButton(d, IDOK);
    };
    Command(ID_IMAGE_SCALE);
    // Half the size about the same centre, through client pixels: within a pixel's worth.
    const WorldRect& b = view->m_picture.bounds;
    const int slack = static_cast<int>(std::ceil(view->m_map.scaleX)) * 2;
    EXPECT_NEAR(b.right - b.left, 2000, slack);
    EXPECT_NEAR(b.top - b.bottom, 1500, slack);
    EXPECT_NEAR((b.left + b.right) / 2, 2000, slack);
    const WorldRect scaled = b;

    toolDialog = [&](HWND d) {
        WNumbox* box = Box(d, kIdcScaleHeight);
        box->SetValueInUnit(3.0, 1);
        box->NotifyParent(kNbxCommitted);
        standin::PressDialogButton(d, kIdcScaleApply);
        standin::PressDialogButton(d, IDCANCEL);
    };
    Command(ID_IMAGE_SCALE);
    EXPECT_NEAR(view->m_picture.bounds.top - view->m_picture.bounds.bottom, scaled.top - scaled.bottom,
                slack);
    EXPECT_NEAR(view->m_picture.bounds.right - view->m_picture.bounds.left, scaled.right - scaled.left,
                slack);
}

TEST_F(KvxViewTest, ClicksCycleTheHandlesAndDragsResizeAndRotate) {
    Start();
    // At page zoom a transform keeps the mapping: client pixels compare before and after.
    Command(ID_ZOOM_PAGE);
    CRect r = PictureClient();
    POINT middle = r.CenterPoint();
    Click(middle);
    EXPECT_EQ(view->m_handleMode, kHandlesResize);
    EXPECT_EQ(view->m_handlesShown, 1);
    Click(middle);
    EXPECT_EQ(view->m_handleMode, kHandlesRotate);
    Click(middle);
    EXPECT_EQ(view->m_handleMode, kHandlesHidden);
    EXPECT_EQ(view->m_handlesShown, 0);

    // Resize: the top-left handle out by 10 and 5 pixels makes the picture 20 wider, 10 higher.
    Click(middle);
    r = PictureClient();
    Drag({{r.left - 1, r.top - 1}, {r.left - 6, r.top - 3}, {r.left - 11, r.top - 6}});
    CRect grown = PictureClient();
    EXPECT_NEAR(grown.Width(), r.Width() + 20, 1);
    EXPECT_NEAR(grown.Height(), r.Height() + 10, 1);
    EXPECT_NEAR(grown.CenterPoint().x, r.CenterPoint().x, 1);
    EXPECT_NEAR(grown.CenterPoint().y, r.CenterPoint().y, 1);
    EXPECT_EQ(view->m_undoAvailable, 1);

    // Rotate: the top-right corner carried a quarter turn clockwise about the centre.
    Click(PictureClient().CenterPoint());
    ASSERT_EQ(view->m_handleMode, kHandlesRotate);
    r = PictureClient();
    POINT c = r.CenterPoint();
    POINT corner = {r.right, r.top}; // pressed on its handle, just above
    POINT turned = {c.x - (corner.y - c.y), c.y + (corner.x - c.x)};
    Drag({{corner.x, corner.y - 1}, {c.x + (corner.x - c.x), c.y + (corner.x - c.x) / 2}, turned});
    // Whole degrees, cut toward zero: a pixel's rounding of the centre may leave 89.
    EXPECT_NEAR(view->m_rotationAngle, -90, 1);
    EXPECT_NEAR(TransfoGetAngle(&view->m_world), view->m_rotationAngle * 1000000, 1000);
}

// The handles as the user sees them: a dragged corner shows its outline while the button is
// held, the handles sit on the picture's edge after the resize, and hiding them leaves the
// picture as a repaint draws it.
TEST_F(KvxViewTest, TheHandlesShowTheDragAndLeaveNoMarks) {
    Start();
    Command(ID_ZOOM_PAGE);
    CRect client;
    view->GetClientRect(&client);
    auto pixels = [&] {
        std::vector<COLORREF> out;
        HDC screen = GetDC(nullptr);
        for (int y = 0; y < client.Height(); ++y)
            for (int x = 0; x < client.Width(); ++x) {
                POINT p = Screen({x, y});
                out.push_back(GetPixel(screen, p.x, p.y));
            }
        ReleaseDC(nullptr, screen);
        return out;
    };
    auto at = [&](const std::vector<COLORREF>& shot, int x, int y) {
        return shot[static_cast<size_t>(y * client.Width() + x)];
    };
    Click(PictureClient().CenterPoint()); // resize handles
    const std::vector<COLORREF> before = pixels();
    CRect r = PictureClient();

    // Mid-drag, the outline of the grown picture (symmetric about the centre) shows.
    std::vector<COLORREF> during;
    int idle = 0;
    standin::SetTrackingResponder([&] {
        POINT p = Screen({r.left - 20, r.top - 12});
        if (++idle == 1) {
            standin::InjectMouseMove(p.x, p.y);
            return true;
        }
        during = pixels();
        standin::InjectMouseButton(0, false, p.x, p.y);
        return true;
    });
    POINT press = Screen({r.left - 1, r.top - 1});
    standin::InjectMouseMove(press.x, press.y);
    standin::InjectMouseButton(0, true, press.x, press.y);
    Pump();
    standin::SetTrackingResponder(nullptr);
    ASSERT_FALSE(during.empty()) << "the drag ran";
    int changed = 0, onOutline = 0;
    for (int x = r.left - 20 + 2; x < r.right + 20 - 2; ++x) {
        ++onOutline;
        changed += at(during, x, r.top - 12) != at(before, x, r.top - 12);
    }
    EXPECT_GT(changed, onOutline * 3 / 4) << "the outline's top edge shows while the button is held";

    // The handles sit outside the grown picture's corners, black, and nothing white is inside.
    CRect grown = PictureClient();
    const std::vector<COLORREF> resized = pixels();
    for (POINT corner : {POINT{grown.left - 2, grown.top - 2}, POINT{grown.right + 1, grown.top - 2},
                         POINT{grown.right + 1, grown.bottom + 1}, POINT{grown.left - 2, grown.bottom + 1}})
        EXPECT_EQ(at(resized, corner.x, corner.y), RGB(0, 0, 0)) << corner.x << ", " << corner.y;

    // Rotate handles, then none: the picture is as a repaint draws it.
    Click(PictureClient().CenterPoint());
    Click(PictureClient().CenterPoint());
    ASSERT_EQ(view->m_handleMode, kHandlesHidden);
    const std::vector<COLORREF> hidden = pixels();
    view->Redraw();
    Pump();
    const std::vector<COLORREF> repainted = pixels();
    int marks = 0;
    for (size_t i = 0; i < hidden.size(); ++i)
        marks += hidden[i] != repainted[i];
    EXPECT_EQ(marks, 0) << "pixels the hidden handles left behind";
}

// The same drag made with the pointer of a real display: the presenter turns the X pointer
// events into input, the tracker's own loop takes them, and the X window shows the outline while
// the button is held. A person at the display acts each time the program waits for input: sees
// the screen, then lets go.
TEST_F(KvxViewTest, TheDisplayShowsTheOutlineWhileTheButtonIsHeld) {
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    Start();
    Command(ID_ZOOM_PAGE);
    Click(PictureClient().CenterPoint()); // resize handles
    const CRect r = PictureClient();
    standin::PresenterOptions options;
    options.display = server.Display();
    ASSERT_TRUE(standin::StartPresenter(options));
    struct Presenting {
        ~Presenting() { standin::StopPresenter(); }
    } presenting;
    Display* d = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    const Window window = standin::PresenterWindow();
    // The X window's row of the outline's top edge, from its left to its right end.
    const POINT from = Screen({r.left - 20, r.top - 12}), to = Screen({r.right + 20, r.top - 12});
    auto row = [&] {
        XSync(d, False);
        std::vector<unsigned long> out;
        XImage* image =
            XGetImage(d, window, from.x, from.y, static_cast<unsigned>(to.x - from.x), 1, AllPlanes, ZPixmap);
        if (!image) return out;
        for (int x = 0; x < to.x - from.x; ++x)
            out.push_back(XGetPixel(image, x, 0) & 0xFFFFFF);
        XDestroyImage(image);
        return out;
    };
    auto changedAlong = [](const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    };
    auto pointer = [&](int type, POINT at) {
        XEvent e{};
        e.type = type;
        e.xany.display = d;
        e.xany.window = window;
        long mask = PointerMotionMask;
        if (type == MotionNotify) {
            e.xmotion.x = at.x;
            e.xmotion.y = at.y;
            e.xmotion.same_screen = True;
        } else {
            e.xbutton.x = at.x;
            e.xbutton.y = at.y;
            e.xbutton.button = Button1;
            e.xbutton.same_screen = True;
            mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        }
        XSendEvent(d, window, False, mask, &e);
        XSync(d, False);
    };
    Pump();
    const std::vector<unsigned long> before = row();
    ASSERT_EQ(before.size(), static_cast<size_t>(to.x - from.x));

    // The person: each time the program waits (a pipe that is always readable wakes the wait),
    // looks at the display until the outline shows, then releases the button there.
    std::vector<unsigned long> during;
    int looks = 0;
    bool released = false;
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    ASSERT_EQ(write(wake[1], "w", 1), 1);
    const POINT press = Screen({r.left - 1, r.top - 1}), held = from;
    const int source = standin::AddEventSource(wake[0], [&] {
        if (released) return;
        POINT cursor;
        GetCursorPos(&cursor);
        if (GetCapture() == view->m_hWnd && cursor.x == held.x && cursor.y == held.y) {
            during = row();
            if (changedAlong(before, during) * 4 <= static_cast<int>(before.size()) * 3 && ++looks < 50)
                return;
        } else if (++looks < 50) {
            return;
        }
        released = true;
        char c;
        EXPECT_EQ(read(wake[0], &c, 1), 1);
        pointer(ButtonRelease, held);
    });
    pointer(MotionNotify, press);
    pointer(ButtonPress, press);
    pointer(MotionNotify, held);
    Pump();
    standin::RemoveEventSource(source);
    close(wake[0]);
    close(wake[1]);
    XCloseDisplay(d);

    ASSERT_TRUE(released) << "the drag ended";
    EXPECT_GT(changedAlong(before, during) * 4, static_cast<int>(before.size()) * 3)
        << "the outline's top edge shows on the display while the button is held";
    const CRect grown = PictureClient();
    EXPECT_NEAR(grown.Width(), r.Width() + 2 * 19, 2) << "the release resized the picture";
    EXPECT_NEAR(grown.Height(), r.Height() + 2 * 11, 2);
}

TEST_F(KvxViewTest, ZoomInTogglesZoomsOnAClickAndZoomOutReturns) {
    Start();
    Command(ID_ZOOM_IN);
    EXPECT_EQ(view->m_zoomArmed, 1);
    Command(ID_ZOOM_IN);
    EXPECT_EQ(view->m_zoomArmed, 0);

    Command(ID_ZOOM_FIT);
    Command(ID_ZOOM_IN);
    const ViewMapping before = view->m_map;
    CRect picture = PictureClient();
    POINT at = {picture.left + picture.Width() / 3, picture.top + picture.Height() / 3};
    POINT world = view->m_map.ClientToWorld(at.x, at.y);
    Click(at);
    EXPECT_EQ(view->m_zoomArmed, 0);
    EXPECT_EQ(view->m_zoomMode, kZoomFree);
    EXPECT_NEAR(view->m_map.windowExt.cx, before.windowExt.cx / 2, 2);
    EXPECT_NEAR(view->m_map.windowOrg.x, world.x, 1);
    EXPECT_NEAR(view->m_map.windowOrg.y, world.y, 1);

    // Zoom Out returns to the window before the band (its size as the client with or without
    // scroll bars then allows); a second one doubles.
    Command(ID_ZOOM_OUT);
    EXPECT_EQ(view->m_map.windowOrg.x, before.windowOrg.x);
    EXPECT_EQ(view->m_map.windowOrg.y, before.windowOrg.y);
    EXPECT_NEAR(view->m_map.windowExt.cx, before.windowExt.cx, before.windowExt.cx / 50);
    const LONG once = view->m_map.windowExt.cx;
    Command(ID_ZOOM_OUT);
    EXPECT_NEAR(view->m_map.windowExt.cx, 2 * once, once / 50);

    // A band drawn with the mouse becomes the visible area (the screen's aspect kept).
    Command(ID_ZOOM_FIT);
    Command(ID_ZOOM_IN);
    POINT a = view->m_map.WorldToClient(1000, 2000), b = view->m_map.WorldToClient(3000, 1000);
    Drag({a, {a.x + 5, a.y + 5}, b});
    EXPECT_EQ(view->m_previousSaved, 1);
    EXPECT_GE(view->m_map.windowExt.cx, 1990);
    EXPECT_LE(view->m_map.windowExt.cx, 2700);
}

TEST_F(KvxViewTest, ScrollingRepaintsOnceWhenItEnds) {
    Start();
    // Zoomed in far enough for both bars.
    view->SetZoomRect({1000, 2000, 1600, 1600});
    view->Redraw();
    CRect client;
    view->GetClientRect(&client);
    ASSERT_TRUE(view->m_hbar.active);
    const int paints = view->m_paintCount;
    const LONG origin = view->m_map.windowOrg.x;
    for (int i = 0; i < 3; ++i) {
        standin::InjectKey(VK_RIGHT, true);
        Pump();
    }
    EXPECT_EQ(view->m_paintCount, paints);
    EXPECT_GT(view->m_map.windowOrg.x, origin);
    EXPECT_FALSE(view->m_invalid.IsRectEmpty());
    standin::InjectKey(VK_RIGHT, false);
    Pump();
    EXPECT_EQ(view->m_paintCount, paints + 1);
    EXPECT_TRUE(view->m_invalid.IsRectEmpty());

    // From the right end, a thumb moved by more than two client widths repaints everything at
    // the end.
    view->SendMessage(WM_HSCROLL, SB_RIGHT);
    view->SendMessage(WM_HSCROLL, SB_ENDSCROLL);
    Pump();
    const int shown = view->m_paintCount;
    int thumb = view->GetScrollPos(SB_HORZ) - 3 * static_cast<int>(client.Width() * view->m_map.scaleX);
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, thumb));
    EXPECT_EQ(view->m_invalid, client);
    view->SendMessage(WM_HSCROLL, SB_ENDSCROLL);
    Pump();
    EXPECT_EQ(view->m_paintCount, shown + 1);
}

// What scrolling shows is what a repaint draws: the view moves by whole pixels, so the pixels
// left after each scroll equal those of a Refresh that follows it, also where a shape lay outside
// the window and only its outline reached in before the scroll.
TEST_F(KvxViewTest, ScrolledPixelsEqualARefreshAfterKeysAndBars) {
    Start();
    Command(ID_ZOOM_FIT);
    for (int i = 0; i < 2; ++i) {
        Command(ID_ZOOM_IN);
        CRect picture = PictureClient();
        Click({picture.left + picture.Width() / 3, picture.top + picture.Height() / 2});
    }
    ASSERT_TRUE(view->m_hbar.active);
    ASSERT_TRUE(view->m_vbar.active);
    struct Step {
        const char* what;
        UINT key; // 0: a scroll-bar message instead
        bool shift;
        int repeats;
        UINT bar, code;
    };
    const Step steps[] = {
        {"Page Down", VK_NEXT, false, 1, 0, 0},
        {"Right held", VK_RIGHT, false, 3, 0, 0},
        {"Shift+Page Down", VK_NEXT, true, 1, 0, 0},
        {"Up held", VK_UP, false, 2, 0, 0},
        {"Page Up", VK_PRIOR, false, 1, 0, 0},
        {"Left held", VK_LEFT, false, 5, 0, 0},
        {"bar line down", 0, false, 3, WM_VSCROLL, SB_LINEDOWN},
        {"bar page left", 0, false, 1, WM_HSCROLL, SB_PAGELEFT},
        {"bar line right", 0, false, 7, WM_HSCROLL, SB_LINERIGHT},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const POINT origin = view->m_map.windowOrg;
        if (s.key) {
            if (s.shift) standin::InjectKey(VK_SHIFT, true);
            for (int i = 0; i < s.repeats; ++i)
                standin::InjectKey(s.key, true);
            standin::InjectKey(s.key, false);
            if (s.shift) standin::InjectKey(VK_SHIFT, false);
        } else {
            for (int i = 0; i < s.repeats; ++i)
                view->SendMessage(s.bar, s.code);
            view->SendMessage(s.bar, SB_ENDSCROLL);
        }
        Pump();
        EXPECT_TRUE(origin.x != view->m_map.windowOrg.x || origin.y != view->m_map.windowOrg.y);
        const std::vector<uint32_t> scrolled = ViewPixels();
        Command(ID_VIEW_REFRESH);
        EXPECT_EQ(suite_test::DifferingPixels(scrolled, ViewPixels()), 0);
    }
}

TEST_F(KvxViewTest, ProgressCountsWholePercentsAndStopsWhenAsked) {
    Start();
    KvxProgressRecord record{};
    record.userData = view;
    record.current = 5;
    record.total = 0; // no total: 0 %, nothing divided
    view->m_lastPercent = -1;
    EXPECT_EQ(CKVXView::ProgressProc(&record), 0);
    EXPECT_EQ(view->m_lastPercent, 0);
    record.total = 200;
    record.current = 100;
    view->m_cancelRequested = 1;
    view->m_drawingCancelled = 0;
    EXPECT_EQ(CKVXView::ProgressProc(&record), 1);
    EXPECT_EQ(view->m_drawingCancelled, 1);
    // The same percentage again does nothing, not even stop.
    EXPECT_EQ(CKVXView::ProgressProc(&record), 0);
    view->m_cancelRequested = 0;
    // Escape taken by the wait cursor's poll still stops the drawing.
    record.current = 120;
    standin::InjectKey(VK_ESCAPE, true);
    view->m_drawingCancelled = 0;
    EXPECT_EQ(CKVXView::ProgressProc(&record), 1);
    EXPECT_EQ(view->m_drawingCancelled, 1);
    // Busy: nothing.
    record.off = 1;
    record.current = 150;
    EXPECT_EQ(CKVXView::ProgressProc(&record), 0);
    EXPECT_EQ(view->m_lastPercent, 60);
}

TEST_F(KvxViewTest, UpdateSavesTheTurnedPictureWhichReopensAsShown) {
    Start();
    const std::string before = Shot("before");
    Command(ID_ROTATE_CLOCKWISE);
    standin::PressKey('Z', false, true);
    Pump();
    EXPECT_EQ(TransfoIsIdentity(&view->m_world), 1);
    Command(ID_ROTATE_CLOCKWISE);
    const int32_t turnedWidth = view->m_picture.width, turnedHeight = view->m_picture.height;
    const std::string turned = Shot("turned");
    EXPECT_TRUE(turned != before);
    shown.clear();
    standin::PressKey('U', false, true);
    Pump();
    // The host took the file.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("Your file has changed"), std::string::npos);
    EXPECT_EQ(view->m_modified, 0);
    EXPECT_EQ(TransfoIsIdentity(&view->m_world), 1);
    // The bounds come from the new copy: the turned extent, so fitting shows the turned picture.
    EXPECT_TRUE(SameRect(view->m_openingBounds, view->m_picture.bounds));
    EXPECT_EQ(view->m_picture.width, turnedWidth);
    EXPECT_EQ(view->m_picture.height, turnedHeight);
    EXPECT_TRUE(Shot("saved") == turned);

    // Opened again from the album's file, it shows what was shown before the Update.
    ASSERT_NE(app.OpenDocumentFile(kAlbumFile), nullptr);
    Pump();
    view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_picture.width, turnedWidth);
    EXPECT_EQ(view->m_picture.height, turnedHeight);
    EXPECT_TRUE(Shot("reopened") == turned);
}

} // namespace
