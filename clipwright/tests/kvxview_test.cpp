// The KVX view in the running program on the virtual screen, started by an album host of the
// test's own: the first update's bounds and zoom, transforms and their undo, the zoom commands and
// scrolling, the handles driven by injected mouse input, the tool dialogs through the commands,
// the progress callback, and Update writing a picture that reopens as it was shown.
#include "clipartsample.h"
#include "dialogviewer.h"
#include "hostproto.h"
#include "imagedoc.h"
#include "kvxapp.h"
#include "mainframe.h"
#include "numbox.h"
#include "scaledlg.h"
#include "views.h"

#include "suite_test.h"

#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

constexpr const char* kPicture = "C:\\ALBUM\\LANDSCAP.KVX";

int g_updatedAnswer = 1;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == HostMsgUpdated) return g_updatedAnswer;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool SameRect(const WorldRect& a, const WorldRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class KvxViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        alarm(300);
        standin::ResetFailures();
        standin::ClearUserRecords();
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(standin::RegistrySeed(
            HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:C:\\ZELTA\\CONFIG\n"));
        suite_test::WriteSystemFile(
            "C:\\ZELTA\\CONFIG\\DIZIZARE.INI",
            "[Config]\r\nDataDir=C:\\DATA\r\nFontsDir=C:\\FONTS\r\nPixfolioDir=C:\\ALBUM\r\n"
                                    "ProgramsDir=C:\\ZELTA\\PROGRAMS\r\n");
        CreateDirectoryA("C:\\DATA", nullptr);
        CreateDirectoryA("C:\\FONTS", nullptr);
        CreateDirectoryA("C:\\ALBUM", nullptr);
        DeleteFileA("C:\\ALBUM\\ZELTAVW.INI");
        ASSERT_EQ(WriteClipartFile(kPicture, 0), 0);
        standin::SetBoxResponder([this](const standin::ShownBox& box) {
            boxes.push_back(box.text);
            return IDOK;
        });
        // Message dialogs are answered No (or their default); other dialogs go to `respond`.
        standin::SetDialogResponder([this](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (d.templateName == "#403" || d.templateName == "#4018") {
                if (!respond) return IDCANCEL;
                auto act = std::exchange(respond, nullptr);
                act(d.dialog);
                return std::nullopt;
            }
            char text[512] = "";
            GetDlgItemTextA(d.dialog, 215, text, sizeof text);
            boxes.push_back(text);
            return IDNO;
        });
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ViewTestHost";
        RegisterClassA(&wc);
        host = CreateWindowExA(0, "ViewTestHost", "album", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        g_updatedAnswer = 1;
    }

    void TearDown() override {
        Close();
        DestroyWindow(host);
        standin::SetBoxResponder(nullptr);
        standin::SetDialogResponder(nullptr);
        alarm(0);
    }

    void Start() {
        app = std::make_unique<CKVXApp>();
        line = std::to_string(reinterpret_cast<uintptr_t>(host)) + " 1 0 \"" + kPicture + "\" \"" + kPicture +
               "\"";
        app->m_lpCmdLine = line.data();
        app->m_nCmdShow = SW_SHOWNORMAL;
        ASSERT_TRUE(app->InitInstance()) << (boxes.empty() ? std::string("no message") : boxes.back());
        Pump();
        CMainFrame* frame = MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->MoveWindow(0, 0, 640, 520);
        view = dynamic_cast<CKVXView*>(frame->GetActiveView());
        ASSERT_NE(view, nullptr);
        Pump();
    }

    void Close() {
        if (!app) return;
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->SendMessage(WM_CLOSE);
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
        Pump();
        app->m_pMainWnd = nullptr;
        app->ExitInstance();
        app.reset();
        view = nullptr;
    }

    // The program's loop: accelerators and dialog keys first.
    void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            if (app && app->PreTranslateMessage(&msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        standin::PumpMessages();
    }
    void Command(UINT id) {
        MainFrame()->SendMessage(WM_COMMAND, id);
        Pump();
    }
    POINT Screen(POINT client) const {
        ClientToScreen(view->m_hWnd, &client);
        return client;
    }
    // Press at one client point, move through the others, release at the last.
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
    void Click(POINT client) { Drag({client}); }
    CRect PictureClient() {
        CRect r;
        view->GetViewRect(&r);
        r.NormalizeRect();
        return r;
    }
    std::string Shot(const char* name) {
        std::string path = std::string("C:\\SHOTS\\") + name + ".bmp";
        CreateDirectoryA("C:\\SHOTS", nullptr);
        view->Redraw();
        EXPECT_TRUE(standin::WriteWindowBmp(view->m_hWnd, path));
        return suite_test::ReadSystemFile(path);
    }

    HWND host = nullptr;
    std::string line;
    std::unique_ptr<CKVXApp> app;
    CKVXView* view = nullptr;
    std::vector<std::string> boxes;
    std::function<void(HWND)> respond;
};

TEST_F(KvxViewTest, FirstUpdateReadsTheBoundsAndShowsThePage) {
    Start();
    // The sample is 4 x 3 inches from the origin.
    EXPECT_TRUE(SameRect(view->m_openingBounds, {0, 3000, 4000, 0}));
    EXPECT_TRUE(SameRect(view->m_picture.bounds, {0, 3000, 4000, 0}));
    EXPECT_EQ(view->m_pictureCentre.x, 2000);
    EXPECT_EQ(view->m_internalCentre.y, 1500 * 254);
    EXPECT_EQ(view->m_zoomMode, kZoomPage);
    EXPECT_EQ(view->m_fitPending, 0); // the drawing ran
    EXPECT_EQ(view->m_undoAvailable, 0);
    EXPECT_EQ(view->m_transformPending, 0);
    // The page widened by 1/16 fills the view: its centre at the client centre.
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
    Command(ID_ROTATE_COUNTERCLOCKWISE);
    EXPECT_TRUE(SameRect(view->m_picture.bounds, {500, 3500, 3500, -500}));
    EXPECT_EQ(view->m_modified, 1);
    Command(ID_ROTATE_COUNTERCLOCKWISE);
    Command(ID_ROTATE_COUNTERCLOCKWISE);
    Command(ID_ROTATE_COUNTERCLOCKWISE);
    EXPECT_TRUE(SameRect(view->m_picture.bounds, opening));
    // Undo returns to three quarter turns; a second Undo changes nothing further.
    Command(ID_EDIT_UNDO_TRANSFORM);
    EXPECT_TRUE(SameRect(view->m_picture.bounds, {500, 3500, 3500, -500}));
    const TransfoMatrix after = view->m_world;
    Command(ID_EDIT_UNDO_TRANSFORM);
    EXPECT_EQ(std::memcmp(&after, &view->m_world, sizeof after), 0);
    // Flip twice about the same axis: back where it was.
    Command(ID_FLIP_HORIZONTAL);
    EXPECT_TRUE(SameRect(view->m_picture.bounds, {-3500, 3500, -500, -500}));
    Command(ID_FLIP_HORIZONTAL);
    EXPECT_TRUE(SameRect(view->m_picture.bounds, {500, 3500, 3500, -500}));
}

TEST_F(KvxViewTest, CustomRotateAppliesAndCancelTakesItAllBack) {
    Start();
    auto type = [](HWND d, double degrees) {
        auto* box = dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(GetDlgItem(d, kIdcRotateAngle)));
        ASSERT_NE(box, nullptr);
        box->SetValueInUnit(degrees, 16);
    };
    respond = [&](HWND d) {
        type(d, 30);
        standin::PressDialogButton(d, kIdcRotateApply);
        standin::PressDialogButton(d, kIdcRotateApply);
        EXPECT_NEAR(TransfoGetAngle(&view->m_world), 60000000, 10);
        standin::PressDialogButton(d, IDCANCEL);
    };
    Command(ID_ROTATE_CUSTOM);
    EXPECT_NEAR(std::remainder(TransfoGetAngle(&view->m_world), 360000000.0), 0, 10);
    EXPECT_EQ(view->m_toolDialog, nullptr);

    // OK: one Undo takes back everything the dialog applied.
    Command(ID_ROTATE_180);
    respond = [&](HWND d) {
        type(d, 45);
        standin::PressDialogButton(d, kIdcRotateApply);
        standin::PressDialogButton(d, kIdcRotateClockwise);
        standin::PressDialogButton(d, kIdcRotateApply);
        standin::PressDialogButton(d, IDOK);
    };
    Command(ID_ROTATE_CUSTOM);
    Command(ID_EDIT_UNDO_TRANSFORM);
    EXPECT_NEAR(std::abs(std::remainder(TransfoGetAngle(&view->m_world), 360000000.0)), 180000000, 10);
}

TEST_F(KvxViewTest, ScaleKeepsTheAspectWhenAskedAndCancelRestores) {
    Start();
    respond = [&](HWND d) {
        standin::PressDialogButton(d, kIdcScaleKeepAspect);
        auto* box = dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(GetDlgItem(d, kIdcScaleWidth)));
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

    respond = [&](HWND d) {
        auto* box = dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(GetDlgItem(d, kIdcScaleHeight)));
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
    Command(ID_ZOOM_FIT);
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
    Drag({{r.left + 1, r.top + 1}, {r.left - 4, r.top - 2}, {r.left - 9, r.top - 4}});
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
    POINT corner = {r.right - 1, r.top + 1};
    POINT turned = {c.x - (corner.y - c.y), c.y + (corner.x - c.x)};
    Drag({corner, {c.x + (corner.x - c.x), c.y + (corner.x - c.x) / 2}, turned});
    EXPECT_EQ(view->m_rotationAngle, -90);
    EXPECT_NEAR(TransfoGetAngle(&view->m_world), -90000000, 10);
}

TEST_F(KvxViewTest, ZoomInTogglesZoomsOnAClickAndZoomOutReturns) {
    Start();
    Command(ID_ZOOM_IN);
    EXPECT_EQ(view->m_zoomArmed, 1);
    Command(ID_ZOOM_IN);
    EXPECT_EQ(view->m_zoomArmed, 0);

    Command(ID_ZOOM_IN);
    const ViewMapping before = view->m_map;
    CRect client;
    view->GetClientRect(&client);
    POINT at = {client.Width() / 3, client.Height() / 3};
    POINT world = view->m_map.ClientToWorld(at.x, at.y);
    Click(at);
    EXPECT_EQ(view->m_zoomArmed, 0);
    EXPECT_EQ(view->m_zoomMode, kZoomFree);
    EXPECT_NEAR(view->m_map.windowExt.cx, before.windowExt.cx / 2, 2);
    EXPECT_NEAR(view->m_map.windowOrg.x, world.x, 1);
    EXPECT_NEAR(view->m_map.windowOrg.y, world.y, 1);

    // Zoom Out returns exactly to the window before the band; a second one doubles.
    Command(ID_ZOOM_OUT);
    EXPECT_EQ(view->m_map.windowOrg.x, before.windowOrg.x);
    EXPECT_EQ(view->m_map.windowOrg.y, before.windowOrg.y);
    EXPECT_EQ(view->m_map.windowExt.cx, before.windowExt.cx);
    Command(ID_ZOOM_OUT);
    EXPECT_NEAR(view->m_map.windowExt.cx, std::min(2 * before.windowExt.cx, 32767), 2);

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
    Command(ID_ZOOM_ACTUAL);
    // Zoomed in far enough for both bars.
    CRect client;
    view->GetClientRect(&client);
    view->SetZoomRect({1000, 2000, 1600, 1600});
    view->Redraw();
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

    // A thumb moved by more than two client widths repaints everything at the end.
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, view->GetScrollPos(SB_HORZ) - 3000));
    EXPECT_EQ(view->m_invalid, client);
    view->SendMessage(WM_HSCROLL, SB_ENDSCROLL);
    Pump();
    EXPECT_EQ(view->m_paintCount, paints + 2);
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
    // Busy: nothing.
    record.off = 1;
    record.current = 150;
    EXPECT_EQ(CKVXView::ProgressProc(&record), 0);
    EXPECT_EQ(view->m_lastPercent, 50);
}

TEST_F(KvxViewTest, UpdateSavesTheTurnedPictureWhichReopensAsShown) {
    Start();
    const std::string before = Shot("before");
    Command(ID_ROTATE_CLOCKWISE);
    standin::PressKey('Z', false, true);
    Pump();
    EXPECT_EQ(TransfoIsIdentity(&view->m_world), 1);
    Command(ID_ROTATE_CLOCKWISE);
    const std::string turned = Shot("turned");
    EXPECT_NE(turned, before);
    standin::PressKey('U', false, true);
    Pump();
    // The host took the file.
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("Your file has changed"), std::string::npos);
    EXPECT_EQ(view->m_modified, 0);
    EXPECT_EQ(view->m_transformPending, 1);
    EXPECT_EQ(TransfoIsIdentity(&view->m_world), 1);
    // The bounds come from the new copy: the turned extent, so fitting shows the turned picture.
    EXPECT_TRUE(SameRect(view->m_openingBounds, view->m_picture.bounds));
    EXPECT_EQ(view->m_picture.width, 3000);
    EXPECT_EQ(view->m_picture.height, 4000);
    EXPECT_EQ(Shot("saved"), turned);
    Close();

    Start();
    EXPECT_EQ(view->m_picture.width, 3000);
    EXPECT_EQ(view->m_picture.height, 4000);
    EXPECT_EQ(Shot("reopened"), turned);
}

} // namespace
