// Start-up under the album host and stand-alone, the refused starts, the window placement, the
// host's messages, Update and the close question.
#include "clip_fixture.h"
#include "menu_screen.h"

#include "colourui.h"
#include "commonlib.h"
#include "resource.h"
#include "msgdlg.h"
#include "loadstr.h"
#include "udxdev.h"

#include <algorithm>

namespace clipwright_test {
namespace {

TEST_F(ClipTest, StartsUnderTheHostShowsThePictureAndTellsTheHostOnClose) {
    ASSERT_TRUE(Start(Line(1, kAlbumFile, "C:\\album\\landscape.kvx")));
    ASSERT_NE(Frame(), nullptr);
    ASSERT_NE(Doc(), nullptr);
    EXPECT_NE(Doc()->GetCopy(), nullptr);
    EXPECT_EQ(std::string(Doc()->GetName()), "C:\\album\\landscape.kvx");
    EXPECT_EQ(app.m_running, 1);
    EXPECT_EQ(app.m_failed, 0);
    EXPECT_EQ(app.m_engineFlags, 0x7Au) << "every part of the engine started";
    EXPECT_TRUE(IsWindowVisible(Frame()->m_hWnd));
    EXPECT_EQ(Frame()->m_recordedView, View());
    EXPECT_EQ(host.messages, std::vector<UINT>{HostMsgViewerReady});
    EXPECT_TRUE(shown.empty());

    Close();
    EXPECT_EQ(host.messages, (std::vector<UINT>{HostMsgViewerReady, HostMsgViewerClosed}));
    WINDOWPLACEMENT saved;
    EXPECT_TRUE(ScanPlacement(Profile("WindowPos").c_str(), &saved)) << Profile("WindowPos");
    EXPECT_EQ(app.m_engineFlags, 0u);
    EXPECT_EQ(CommonLibUseCount(), 0);
    EXPECT_EQ(UdxEngineUsers(), 0);
    EXPECT_EQ(ColorUiOpenCount(), 0);
}

TEST_F(ClipTest, TheWindowPlacementComesBackFromTheProfile) {
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "WindowPos", "0,1,-1,-1,-1,-1,40,30,640,480",
                                           "C:\\album\\ZELTAVW.INI"));
    ASSERT_TRUE(Start(Line()));
    CRect r;
    Frame()->GetWindowRect(&r);
    EXPECT_EQ(r, CRect(40, 30, 640, 480));
    Close();
    EXPECT_EQ(Profile("WindowPos"), "0,1,-1,-1,-1,-1,40,30,640,480");
}

TEST_F(ClipTest, PlacementTextsThatDoNotScanAreIgnored) {
    WINDOWPLACEMENT p{};
    EXPECT_FALSE(ScanPlacement("", &p));
    EXPECT_FALSE(ScanPlacement("0,1,2,3,4,5,6,7,8", &p));
    EXPECT_FALSE(ScanPlacement("a,1,2,3,4,5,6,7,8,9", &p));
    ASSERT_TRUE(ScanPlacement("2,3,-1,-2,5,6,7,8,9,10", &p));
    EXPECT_EQ(p.length, 44u);
    EXPECT_EQ(FormatPlacement(p), "2,3,-1,-2,5,6,7,8,9,10");
}

struct RefusedStart {
    const char* what;
    int line; // 0 no second name, 1 host window gone, 2 missing file, 3 empty file, 4 damaged file
    std::vector<std::string> texts;
};

TEST_F(ClipTest, RefusedStartsSayWhyAndStopOnlyWhatStarted) {
    const RefusedStart cases[] = {
        {"one quoted name", 0, {"The viewer cannot be launched: connection error."}},
        {"host window gone", 1, {"The viewer cannot be launched: connection error."}},
        {"missing file",
         2,
         {"Unable to open C:\\album\\none.kvx", "The viewer cannot be launched: connection error."}},
        {"empty file",
         3,
         {"Unable to open C:\\album\\empty.kvx", "The viewer cannot be launched: connection error."}},
        {"not a picture",
         4,
         {"Unable to open C:\\album\\damaged.kvx", "The viewer cannot be launched: connection error."}},
    };
    suite_test::WriteSystemFile("C:\\album\\empty.kvx", "");
    suite_test::WriteSystemFile("C:\\album\\damaged.kvx", "RIFF this is no picture at all");
    for (const RefusedStart& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        host.messages.clear();
        exited = false;
        std::string text;
        HWND gone =
            CreateWindowExA(0, "ClipTestHost", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        switch (c.line) {
        case 0:
            text = Line().substr(0, Line().rfind(" \""));
            break;
        case 1:
            DestroyWindow(gone);
            text = std::to_string(reinterpret_cast<uintptr_t>(gone)) + " 1 0 \"" + kAlbumFile + "\" \"t\"";
            break;
        case 2:
            text = Line(1, "C:\\album\\none.kvx");
            break;
        case 3:
            text = Line(1, "C:\\album\\empty.kvx");
            break;
        case 4:
            text = Line(1, "C:\\album\\damaged.kvx");
            break;
        }
        if (IsWindow(gone)) DestroyWindow(gone);
        app.m_failed = 0;
        EXPECT_FALSE(Start(text));
        EXPECT_EQ(app.m_failed, 1);
        std::vector<std::string> texts;
        for (const Shown& s : shown)
            texts.push_back(s.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_TRUE(host.messages.empty()) << "nothing is sent to the host";
        Close();
        EXPECT_EQ(app.m_engineFlags, 0u);
        EXPECT_EQ(CommonLibUseCount(), 0);
        EXPECT_EQ(UdxEngineUsers(), 0);
    }
}

TEST_F(ClipTest, AStandAloneStartShowsAnEmptyDocumentThatTakesDroppedFiles) {
    ASSERT_TRUE(Start(""));
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Doc()->GetCopy(), nullptr);
    EXPECT_TRUE(GetWindowLongA(Frame()->m_hWnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_EQ(app.m_running, 1);
    Close();
    EXPECT_TRUE(host.messages.empty());
}

struct UpdateCase {
    const char* what;
    LRESULT hostAnswer;
    bool titleWritable;
    std::vector<UINT> sent;
    std::string message;
};

TEST_F(ClipTest, UpdateWritesTheFileAndTellsTheHost) {
    const UpdateCase cases[] = {
        {"host takes it",
         1,
         true,
         {HostMsgUpdated},
         "Your file has changed.\nThe thumbnail stored in your album may not be up to date."},
        {"host cannot read it",
         0,
         true,
         {HostMsgUpdated},
         "Your file has changed, but the album could not read the new picture.\nThe thumbnail stored in your "
         "album is not up to date."},
        {"title not writable", 1, false, {}, "Unable to open C:\\album\\gone.kvx"},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.what);
        exited = false;
        suite_test::WriteSystemFile(kAlbumFile, sample);
        ASSERT_TRUE(Start(Line(1, kAlbumFile, c.titleWritable ? kAlbumFile : "C:\\album\\gone.kvx")));
        host.messages.clear();
        shown.clear();
        host.updatedAnswer = c.hostAnswer;
        // The album's file is written first, whatever the host says.
        suite_test::WriteSystemFile(kAlbumFile, std::string(sample.size() + 5000, 'x'));
        View()->m_modified = 1; // as after a transform
        Frame()->SendMessage(WM_COMMAND, ID_FILE_UPDATE);
        EXPECT_EQ(host.messages, c.sent);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        std::string written = suite_test::ReadSystemFile(kAlbumFile);
        EXPECT_LT(written.size(), sample.size() + 16) << "the old, longer bytes are gone";
        EXPECT_EQ(written.compare(0, 4, "RIFF"), 0);
        answerId = IDOK;
        Close();
        answerId = 0;
    }
}

TEST_F(ClipTest, UpdateIsDisabledWhenTheHostDoesNotAllowIt) {
    ASSERT_TRUE(Start(Line(0)));
    View()->m_modified = 1; // as after a transform
    bool enabled = true;
    struct Probe : CCmdUI {
        bool* out;
        void Enable(BOOL on = TRUE) override { *out = on != FALSE; }
    } probe;
    probe.out = &enabled;
    probe.m_nID = ID_FILE_UPDATE;
    probe.DoUpdate(View(), FALSE);
    EXPECT_FALSE(enabled);
    // Closing a changed picture asks nothing then.
    Close();
    EXPECT_TRUE(shown.empty());
}

TEST_F(ClipTest, TheHostsMessagesMinimiseRestoreAndCloseWithoutBeingTold) {
    ASSERT_TRUE(Start(Line()));
    host.messages.clear();
    EXPECT_EQ(SendMessageA(Frame()->m_hWnd, HostMsgMinimize, 0, 0), 0);
    EXPECT_TRUE(IsIconic(Frame()->m_hWnd));
    EXPECT_EQ(SendMessageA(Frame()->m_hWnd, HostMsgRestore, 0, 0), 0);
    EXPECT_FALSE(IsIconic(Frame()->m_hWnd));
    HWND frame = Frame()->m_hWnd;
    EXPECT_EQ(SendMessageA(frame, HostMsgClose, 0, 0), 0);
    standin::PumpMessages();
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_TRUE(host.messages.empty()) << "the host asked for the close";
}

TEST_F(ClipTest, TheCloseQuestionKeepsTheFrameOnCancel) {
    ASSERT_TRUE(Start(Line()));
    View()->m_modified = 1; // as after a transform
    answerId = static_cast<int>(kMsgCancel) << 2;
    HWND frame = Frame()->m_hWnd;
    SendMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Zelta Clipart Editor");
    EXPECT_EQ(shown[0].text, "Would you like to update\n C:\\album\\landscape.kvx ?");
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_EQ(app.m_closing, 0);
    // What the question covered is painted again, the picture the view redrew at once included.
    EXPECT_EQ(menu_screen::DifferenceFromARepaint(frame), 0);
    // No: closed without an Update; the host hears of the close only.
    answerId = static_cast<int>(kMsgNo) << 2;
    host.messages.clear();
    SendMessageA(frame, WM_CLOSE, 0, 0);
    standin::PumpMessages();
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(host.messages, std::vector<UINT>{HostMsgViewerClosed});
    answerId = 0;
}

// The host's close can arrive while the close question or a message of Update waits for the
// user. It is held until that has ended; the frame is destroyed once, by the outermost close.
TEST_F(ClipTest, AHostCloseWhileAMessageWaitsIsHeldUntilItEnds) {
    struct Case {
        const char* what;
        bool closeFirst;          // the user closes; else the user chooses Update
        std::vector<int> answers; // the button pressed on each message, in turn
        std::vector<std::string> texts;
        std::vector<UINT> sent;
    };
    const std::string ask = "Would you like to update\n C:\\album\\landscape.kvx ?";
    const std::string changed =
        "Your file has changed.\nThe thumbnail stored in your album may not be up to date.";
    const Case cases[] = {
        {"Yes to the question, then OK to Update's message",
         true,
         {kMsgYes, kMsgOk},
         {ask, changed},
         {HostMsgUpdated}},
        {"Update's message", false, {kMsgOk}, {changed}, {HostMsgUpdated}},
        {"Cancel: the held close asks again", true, {kMsgCancel, kMsgNo}, {ask, ask}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exited = false;
        suite_test::WriteSystemFile(kAlbumFile, sample);
        ASSERT_TRUE(Start(Line()));
        host.messages.clear();
        shown.clear();
        View()->m_modified = 1; // as after a transform
        HWND frame = Frame()->m_hWnd;
        size_t answered = 0;
        onMessage = [&](HWND) {
            // The album host closes the editor while the message is up.
            EXPECT_EQ(SendMessageA(frame, HostMsgClose, 0, 0), 0);
            EXPECT_TRUE(IsWindow(frame)) << "the frame outlives the message";
            answerId = answered < c.answers.size() ? c.answers[answered] << 2 : 0;
            ++answered;
        };
        SendMessageA(frame, c.closeFirst ? WM_CLOSE : WM_COMMAND, c.closeFirst ? 0 : ID_FILE_UPDATE, 0);
        standin::PumpMessages();
        onMessage = nullptr;
        answerId = 0;
        EXPECT_FALSE(IsWindow(frame));
        std::vector<std::string> texts;
        for (const Shown& m : shown)
            texts.push_back(m.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(host.messages, c.sent) << "no HostMsgViewerClosed: the host asked for the close";
        app.m_pMainWnd = nullptr;
        app.ExitInstance();
        exited = true;
    }
}

// The host's close while something waits for the user: what it finds.
struct HostCloseWhileOpen {
    HWND frame = nullptr;
    const std::vector<Shown>* shown = nullptr;
    bool sent = false, outlived = false;
    size_t askedMeanwhile = 0;
    WNDPROC framed = nullptr; // the frame's own procedure, under the menu's idle hook
    void Close() {
        sent = true;
        EXPECT_EQ(SendMessageA(frame, HostMsgClose, 0, 0), 0);
        outlived = IsWindow(frame);
        askedMeanwhile = shown->size();
    }
};
HostCloseWhileOpen* g_hostClose = nullptr;

// The host's message comes while an open menu waits for the user.
LRESULT CALLBACK CloseWhenTheMenuWaits(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC framed = g_hostClose->framed;
    if (message == WM_ENTERIDLE && wParam == MSGF_MENU && !g_hostClose->sent) g_hostClose->Close();
    return CallWindowProcA(framed, hwnd, message, wParam, lParam);
}

// The About box or a menu is open when the host's close arrives: as for the other dialogs, it
// waits until they have closed, then the close question comes and the frame is destroyed once.
TEST_F(ClipTest, AHostCloseWhileTheAboutBoxOrAMenuIsOpenWaitsForThem) {
    for (bool about : {true, false}) {
        SCOPED_TRACE(about ? "the About box" : "the File menu");
        exited = false;
        ASSERT_TRUE(Start(Line()));
        shown.clear();
        host.messages.clear();
        View()->m_modified = 1; // as after a transform: the close asks
        HostCloseWhileOpen held;
        held.frame = Frame()->m_hWnd;
        held.shown = &shown;
        g_hostClose = &held;
        answerId = static_cast<int>(kMsgNo) << 2;
        if (about) {
            toolDialog = [&](HWND box) {
                held.Close();
                standin::PressDialogButton(box, IDOK);
            };
            SendMessageA(held.frame, WM_COMMAND, ID_APP_ABOUT, 0);
        } else {
            held.framed = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(held.frame, GWLP_WNDPROC));
            SetWindowLongPtrA(held.frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CloseWhenTheMenuWaits));
            standin::PressKey('F', false, false, true);
        }
        standin::PumpMessages();
        g_hostClose = nullptr;
        toolDialog = nullptr;
        answerId = 0;
        ASSERT_TRUE(held.sent);
        EXPECT_TRUE(held.outlived) << "the frame outlives the host's close while it is open";
        EXPECT_EQ(held.askedMeanwhile, 0u) << "no question over it";
        EXPECT_FALSE(IsWindow(held.frame));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "Would you like to update\n C:\\album\\landscape.kvx ?");
        EXPECT_TRUE(host.messages.empty()) << "the host asked for the close";
        app.m_pMainWnd = nullptr;
        app.ExitInstance();
        exited = true;
    }
}

} // namespace
} // namespace clipwright_test

namespace clipwright_test {
namespace {

// Each step's flag is set once it succeeded, in the engine's order; whatever started is stopped.
TEST_F(ClipTest, AnEngineThatFailsToStartStopsWhatStarted) {
    LibResourceModule = LoadLibraryA("cwedintl.dll");
    ASSERT_NE(LibResourceModule, nullptr);
    AfxSetResourceHandle(LibResourceModule);
    ConfigSetProduct("Quillon");
    ConfigSetVersion("6.0");
    // The allocations are failed one at a time, then at growing distances, until starts go
    // through three times in a row (every allocation of the start then comes before the failure).
    const std::vector<DWORD> order = {0, 0x20, 0x30, 0x70, 0x72};
    std::vector<DWORD> failedAt;
    int inARow = 0;
    for (unsigned n = 1, step = 1; n < 10000000 && inARow < 3; n += step) {
        SCOPED_TRACE(n);
        if (n > 64) step += step / 4 + 1;
        standin::FailAllocation(n);
        bool started = app.StartEngine() != FALSE;
        standin::ResetFailures();
        DWORD flags = app.m_engineFlags;
        // A few of the first allocations may fail without harm (they have fallbacks).
        inARow = started && n > 1000 ? inARow + 1 : 0;
        if (started)
            EXPECT_EQ(flags, 0x7Au);
        else if (failedAt.empty() || failedAt.back() != flags)
            failedAt.push_back(flags);
        app.StopEngine();
        EXPECT_EQ(app.m_engineFlags, 0u);
        EXPECT_EQ(g_paletteContext, nullptr);
        EXPECT_EQ(CommonLibUseCount(), 0);
        EXPECT_EQ(UdxEngineUsers(), 0);
        EXPECT_EQ(ColorUiOpenCount(), 0);
    }
    EXPECT_EQ(inARow, 3);
    EXPECT_GE(failedAt.size(), 3u) << "failures fell in several steps";
    for (DWORD flags : failedAt)
        EXPECT_NE(std::find(order.begin(), order.end(), flags), order.end()) << "flags " << flags;
    EXPECT_TRUE(std::is_sorted(failedAt.begin(), failedAt.end())) << "the steps start in their order";
}

} // namespace
} // namespace clipwright_test
