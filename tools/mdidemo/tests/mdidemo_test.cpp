// The MDI demo under Xvfb, driven through the X window as a person would: typing into a note,
// a new shape sheet from the File menu, the windows tiled from the Window menu, a shape placed
// with a click and seen on the X screen, the sheet maximised with its caption's button and
// restored from the frame's menu bar, saved, closed and opened again; the options sheet and the
// documents browser from the Tools menu. Pictures of the screen at the start, with a menu open,
// with the options sheet and with the browser are compared with reference PNGs.
// Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include "mdidemo.h"

#include "suite_test.h"
#include "xserver.h"

#include "win32/dlgs.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Input through the X server and pixels back from the presenter's window.
class XDriver {
  public:
    explicit XDriver(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        if (d_) win_ = standin::PresenterWindow();
    }
    ~XDriver() {
        if (d_) XCloseDisplay(d_);
    }
    XDriver(const XDriver&) = delete;
    XDriver& operator=(const XDriver&) = delete;
    bool ok() const { return d_ != nullptr; }

    void Key(KeySym ks, bool down) {
        XEvent e{};
        e.xkey.type = down ? KeyPress : KeyRelease;
        e.xkey.display = d_;
        e.xkey.window = win_;
        e.xkey.keycode = XKeysymToKeycode(d_, ks);
        e.xkey.same_screen = True;
        XSendEvent(d_, win_, False, down ? KeyPressMask : KeyReleaseMask, &e);
        XSync(d_, False);
    }
    void Press(KeySym ks) {
        Key(ks, true);
        Key(ks, false);
    }
    // A key with a modifier held (Alt_L, Control_L).
    void Chord(KeySym modifier, KeySym ks) {
        Key(modifier, true);
        Press(ks);
        Key(modifier, false);
    }
    void Type(const std::string& text) {
        for (char c : text)
            Press(static_cast<KeySym>(c));
    }
    void Click(POINT screen) {
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            e.xbutton.type = type;
            e.xbutton.display = d_;
            e.xbutton.window = win_;
            e.xbutton.x = screen.x;
            e.xbutton.y = screen.y;
            e.xbutton.button = Button1;
            e.xbutton.same_screen = True;
            XSendEvent(d_, win_, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        }
        XSync(d_, False);
    }
    // The colour at a screen point as the X window shows it.
    COLORREF Pixel(POINT screen) {
        XSync(d_, False);
        XImage* img = XGetImage(d_, win_, screen.x, screen.y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return CLR_INVALID;
        unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

  private:
    Display* d_;
    Window win_ = 0;
};

// Runs for the WM_ENTERIDLE messages the main frame gets (the hook sits in front of its window
// procedure).
std::function<void(WPARAM, LPARAM)> g_idle;
WNDPROC g_frameProc = nullptr;
LRESULT CALLBACK IdleHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ENTERIDLE && g_idle) g_idle(wParam, lParam);
    return CallWindowProcA(g_frameProc, hwnd, msg, wParam, lParam);
}

class MdiDemo : public ::testing::Test {
  protected:
    void SetUp() override {
        alarm(180); // a display that never answers ends the test instead of hanging it
        if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
        standin::PresenterOptions options;
        options.display = server.Display();
        ASSERT_TRUE(standin::StartPresenter(options));
        CreateDirectoryA("C:\\demo", nullptr);
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDNO; });
    }
    void TearDown() override {
        g_idle = nullptr;
        if (app.m_pMainWnd) app.m_pMainWnd->SendMessage(WM_CLOSE);
        Pump([] { return false; }, 20);
        standin::SetBoxResponder(nullptr);
        standin::SetDialogResponder(nullptr);
        standin::StopPresenter();
        alarm(0);
    }
    // Runs the program's loop until `done` (or `rounds` messages when it never is).
    bool Pump(const std::function<bool()>& done, int rounds = 400) {
        for (int round = 0; round < rounds; ++round) {
            if (done()) return true;
            MSG m;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (!app.PreTranslateMessage(&m)) {
                    TranslateMessage(&m);
                    DispatchMessageA(&m);
                }
            } else if (!app.OnIdle(0) && !app.OnIdle(1)) {
                WaitMessage();
            }
        }
        return done();
    }
    // A screen point of a window's non-client part with the hit-test code.
    static POINT HitPoint(HWND hwnd, int hit) {
        RECT r;
        ::GetWindowRect(hwnd, &r);
        for (int y = r.top; y < r.top + 40; ++y)
            for (int x = r.right - 1; x > r.left; --x)
                if (::SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == hit) return POINT{x, y};
        return POINT{-1, -1};
    }
    CMainFrame* Main() { return static_cast<CMainFrame*>(app.m_pMainWnd); }
    // Starts the program in a small frame (which keeps the pictures small) and lets it settle.
    void Start() {
        app.m_nCmdShow = SW_SHOWNORMAL;
        ASSERT_TRUE(app.InitInstance());
        Main()->SetWindowPos(nullptr, 0, 0, 560, 380, SWP_NOZORDER | SWP_NOACTIVATE);
        Main()->MDICascade();
        Pump([] { return false; }, 40);
    }
    // The main frame's part of the screen as a PNG, against golden/<name>.png.
    void ExpectPicture(const std::string& name) {
        CRect r;
        Main()->GetWindowRect(&r);
        std::string shot = suite_test::MakeTempFolder("mdidemo") + "/" + name + ".png";
        ASSERT_TRUE(standin::WriteScreenAreaPng(shot, r.left, r.top, r.Width(), r.Height()));
        std::string golden = std::string(MDIDEMO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        suite_test::Golden result = suite_test::CompareWithGolden(shot, golden);
        if (result == suite_test::Golden::Written) {
            written.push_back(name);
            return;
        }
        ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
        EXPECT_EQ(result, suite_test::Golden::Matches)
            << "the screen differs from " << golden << " (see " << shot << ")";
    }
    std::vector<std::string> written; // reference pictures made anew
    CDocument* ActiveDoc() { return Main() ? Main()->GetActiveDocument() : nullptr; }
    POINT ViewPoint(CView* view, int x, int y) {
        POINT p{x, y};
        ::ClientToScreen(view->m_hWnd, &p);
        return p;
    }

    suite_test::XServer server;
    CDemoApp app;
};

TEST_F(MdiDemo, TheStartMatchesItsReferencePicture) {
    Start();
    // The toolbar is laid out from the start, the view under it, and the status bar is ready.
    CRect tools, client;
    Main()->m_toolBar.GetWindowRect(&tools);
    ::GetWindowRect(Main()->m_hWndMDIClient, &client);
    EXPECT_GT(tools.Height(), 0);
    EXPECT_EQ(client.top, tools.bottom);
    EXPECT_STREQ(Main()->m_statusBar.GetPaneText(0), "Ready");
    ExpectPicture("start");
    if (!written.empty()) GTEST_SKIP() << "reference picture written";
}

TEST_F(MdiDemo, ToolsMenuOptionsSheetAndDocumentsBrowser) {
    Start();
    XDriver x(server.Display());
    ASSERT_TRUE(x.ok());
    g_frameProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(Main()->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&IdleHook)));

    // Alt+T opens the Tools menu; once it waits, the picture, then Escape twice leaves it.
    bool pictured = false;
    g_idle = [&](WPARAM kind, LPARAM) {
        if (kind != MSGF_MENU || pictured) return;
        pictured = true;
        EXPECT_STREQ(Main()->m_statusBar.GetPaneText(0),
                     "Choose what new sheets draw and the margin of notes");
        ExpectPicture("menu");
        standin::PressKey(VK_ESCAPE);
        standin::PressKey(VK_ESCAPE);
    };
    x.Chord(XK_Alt_L, XK_t);
    ASSERT_TRUE(Pump([&] { return pictured; }));
    g_idle = nullptr;

    // Tools > Options: the sheet's first page pictured, then its radio groups set by keys:
    // Ellipse on this page, Ctrl+Tab to the notes page, Wide there, and Return for OK.
    int calls = 0;
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        switch (++calls) {
        case 1: // shown, not yet idle
            return std::nullopt;
        case 2:
            EXPECT_EQ(d.caption, "Options");
            ExpectPicture("options");
            standin::PressKey('E', false, false, true);
            standin::PressKey(VK_TAB, false, true);
            standin::PressKey('W', false, false, true);
            return std::nullopt;
        case 3:
            standin::PressKey(VK_RETURN);
            return std::nullopt;
        default:
            return IDCANCEL;
        }
    });
    x.Chord(XK_Alt_L, XK_t);
    x.Press(XK_o);
    ASSERT_TRUE(Pump([&] { return calls >= 3 && !::FindWindowA(nullptr, "Options"); }));
    EXPECT_EQ(app.m_shapeKind, 1) << "Ellipse";
    EXPECT_EQ(app.m_shapeColor, 0) << "still red";
    EXPECT_EQ(app.m_noteMargin, 1) << "Wide";

    // A new sheet draws ellipses now.
    x.Chord(XK_Alt_L, XK_f);
    x.Press(XK_s);
    ASSERT_TRUE(Pump([&] { return DYNAMIC_DOWNCAST(CShapeDoc, ActiveDoc()) != nullptr; }));
    auto* sheet = static_cast<CShapeDoc*>(ActiveDoc());
    x.Click(ViewPoint(Main()->MDIGetActive()->GetActiveView(), 50, 50));
    ASSERT_TRUE(Pump([&] { return sheet->Shapes().size() == 1; }));
    EXPECT_EQ(sheet->Shapes()[0].kind, DemoShape::kEllipse);

    // Tools > Documents: a tab per kind with its picture, the tree of the kind's documents with
    // their contents; a click on the Shapes tab shows the sheets.
    calls = 0;
    std::vector<std::string> notes, shapes;
    auto tree = [](HWND dialog) {
        std::vector<std::string> out;
        HWND t = ::GetDlgItem(dialog, IDC_TREE);
        for (auto item = reinterpret_cast<HTREEITEM>(::SendMessageA(t, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item;
             item = reinterpret_cast<HTREEITEM>(
                 ::SendMessageA(t, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
            for (auto i : {item, reinterpret_cast<HTREEITEM>(::SendMessageA(
                                     t, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)))}) {
                char text[64] = {};
                TVITEMA ti{};
                ti.mask = TVIF_TEXT;
                ti.hItem = i;
                ti.pszText = text;
                ti.cchTextMax = sizeof text;
                if (i && ::SendMessageA(t, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&ti)))
                    out.push_back(text);
            }
        }
        return out;
    };
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        HWND tabs = ::GetDlgItem(d.dialog, IDC_KINDS);
        switch (++calls) {
        case 1:
            return std::nullopt;
        case 2: {
            EXPECT_EQ(::SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
            for (int i = 0; i < 2; ++i) {
                TCITEMA item{};
                item.mask = TCIF_IMAGE;
                ::SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
                EXPECT_EQ(item.iImage, i);
            }
            notes = tree(d.dialog);
            ExpectPicture("documents");
            RECT r{};
            ::SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
            standin::ClickWindow(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
            return std::nullopt;
        }
        case 3:
            shapes = tree(d.dialog);
            standin::PressKey(VK_RETURN);
            return std::nullopt;
        default:
            return IDCANCEL;
        }
    });
    x.Chord(XK_Alt_L, XK_t);
    x.Press(XK_d);
    ASSERT_TRUE(Pump([&] { return calls >= 3 && !::FindWindowA(nullptr, "Documents"); }));
    standin::SetDialogResponder(nullptr);
    EXPECT_EQ(notes, (std::vector<std::string>{"Note1", "(empty line)"}));
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0], "Shapes1");
    EXPECT_EQ(shapes[1].rfind("Ellipse at ", 0), 0u) << shapes[1];
    if (!written.empty()) GTEST_SKIP() << "reference pictures written";
}

TEST_F(MdiDemo, NotesAndShapesInOneFrameDrivenThroughX) {
    app.m_nCmdShow = SW_SHOWNORMAL;
    ASSERT_TRUE(app.InitInstance());
    XDriver x(server.Display());
    ASSERT_TRUE(x.ok());
    Pump([] { return false; }, 20);

    // The program starts with a note to type into.
    auto* note = DYNAMIC_DOWNCAST(CNoteDoc, ActiveDoc());
    ASSERT_NE(note, nullptr);
    x.Type("hi there");
    ASSERT_TRUE(Pump([&] { return note->Lines()[0] == "hi there"; }));
    EXPECT_TRUE(note->IsModified());

    // File > New Shapes with the keyboard: a second window, of the other kind, is active.
    x.Chord(XK_Alt_L, XK_f);
    x.Press(XK_s);
    ASSERT_TRUE(Pump([&] { return DYNAMIC_DOWNCAST(CShapeDoc, ActiveDoc()) != nullptr; }));
    auto* sheet = static_cast<CShapeDoc*>(ActiveDoc());
    CMDIChildWnd* sheetFrame = Main()->MDIGetActive();
    CView* sheetView = sheetFrame->GetActiveView();
    EXPECT_EQ(::GetMenu(Main()->m_hWnd), app.m_pShapes->m_hMenuShared);

    // Window > Tile Vertically: the two windows side by side.
    x.Chord(XK_Alt_L, XK_w);
    x.Press(XK_t);
    auto sideBySide = [&] {
        CRect a, b;
        sheetFrame->GetWindowRect(&a);
        POSITION p = note->GetFirstViewPosition();
        GetParentFrameOf(note->GetNextView(p))->GetWindowRect(&b);
        return a.top == b.top && (a.right <= b.left || b.right <= a.left);
    };
    ASSERT_TRUE(Pump(sideBySide));

    // A click in the sheet places a red rectangle there, and the X screen shows it.
    POINT at = ViewPoint(sheetView, 60, 60);
    x.Click(at);
    ASSERT_TRUE(Pump([&] { return sheet->Shapes().size() == 1; }));
    Pump([&] { return x.Pixel(at) == RGB(200, 0, 0); });
    EXPECT_EQ(x.Pixel(at), RGB(200, 0, 0));
    POINT outside = ViewPoint(sheetView, 60 + CShapeDoc::kShapeSize, 60);
    EXPECT_EQ(x.Pixel(outside), GetSysColor(COLOR_WINDOW));

    // Its caption's maximise button: the sheet fills the client and its buttons join the bar.
    x.Click(HitPoint(sheetFrame->m_hWnd, HTMAXBUTTON));
    ASSERT_TRUE(Pump([&] { return sheetFrame->IsZoomed(); }));
    CString title;
    Main()->GetWindowText(title);
    EXPECT_STREQ(title, "MDI Demo - [Shapes1]");
    HMENU bar = ::GetMenu(Main()->m_hWnd);
    int items = ::GetMenuItemCount(bar);
    ASSERT_EQ(::GetMenuItemID(bar, items - 2), UINT(SC_RESTORE));
    RECT close{}, restore{};
    ::GetMenuItemRect(Main()->m_hWnd, bar, static_cast<UINT>(items - 1), &close);
    ::GetMenuItemRect(Main()->m_hWnd, bar, static_cast<UINT>(items - 2), &restore);
    auto crossShown = [&] { // the close button's cross, on the X screen
        for (int px = close.left; px < close.right; ++px)
            if (x.Pixel(POINT{px, (close.top + close.bottom) / 2}) == RGB(0, 0, 0)) return true;
        return false;
    };
    EXPECT_TRUE(Pump(crossShown, 50));
    x.Click(POINT{(restore.left + restore.right) / 2, (restore.top + restore.bottom) / 2});
    ASSERT_TRUE(Pump([&] { return !sheetFrame->IsZoomed(); }));
    EXPECT_EQ(::GetMenuItemCount(bar), items - 4);

    // Ctrl+S saves it under the name given in the save dialog; closing and opening brings it back.
    standin::SetDialogResponder([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        SetDlgItemTextA(d.dialog, edt1, "C:\\demo\\sheet.shapes");
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    x.Chord(XK_Control_L, XK_s);
    ASSERT_TRUE(Pump([&] { return !sheet->IsModified(); }));
    EXPECT_EQ(sheetFrame->GetActiveDocument()->GetTitle(), "sheet.shapes");
    x.Chord(XK_Alt_L, XK_f);
    x.Press(XK_c);
    ASSERT_TRUE(Pump([&] { return ActiveDoc() == note; }));
    x.Chord(XK_Control_L, XK_o);
    CShapeDoc* again = nullptr;
    ASSERT_TRUE(Pump([&] { return (again = DYNAMIC_DOWNCAST(CShapeDoc, ActiveDoc())) != nullptr; }));
    ASSERT_EQ(again->Shapes().size(), 1u);
    EXPECT_EQ(again->Shapes()[0].color, RGB(200, 0, 0));
    standin::SetDialogResponder(nullptr);

    // The Window menu lists both windows, the reopened sheet checked.
    HMENU window = Main()->GetWindowMenuPopup(::GetMenu(Main()->m_hWnd));
    int count = ::GetMenuItemCount(window);
    char last[64] = {};
    ::GetMenuStringA(window, static_cast<UINT>(count - 1), last, sizeof last, MF_BYPOSITION);
    EXPECT_STREQ(last, "&2 sheet.shapes");
    EXPECT_TRUE(::GetMenuState(window, static_cast<UINT>(count - 1), MF_BYPOSITION) & MF_CHECKED);
}

} // namespace
