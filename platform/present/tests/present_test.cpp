// The presenter under Xvfb: the screen appears in an X window and X input reaches the windows.
// Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include "xserver.h"

#include "win32/gdi.h"
#include "win32/gdi_standin.h"
#include "win32/standin.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <csignal>
#include <functional>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

int g_clicks = 0;
std::string g_typed;

LRESULT CALLBACK AppProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND && LOWORD(w) == 7 && HIWORD(w) == BN_CLICKED) ++g_clicks;
    if (m == WM_CHAR) g_typed += static_cast<char>(w);
    return DefWindowProcA(h, m, w, l);
}

TEST(Presenter, KeysymsBecomeVirtualKeysAndCp1252Characters) {
    struct Case {
        unsigned long keysym;
        unsigned vk;
        char ch;
    } cases[] = {
        {XK_a, 'A', 'a'},           {XK_A, 'A', 'A'},
        {XK_5, '5', '5'},           {XK_Return, VK_RETURN, 0},
        {XK_F10, VK_F10, 0},        {XK_Shift_L, VK_SHIFT, 0},
        {XK_eacute, 0xE5, '\xE9'},  {XK_EuroSign, 0, '\x80'},
        {XK_Page_Down, VK_NEXT, 0}, {XK_comma, VK_OEM_COMMA, ','},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        EXPECT_EQ(standin::VirtualKeyOfKeysym(c.keysym), c.vk);
        EXPECT_EQ(standin::CharOfKeysym(c.keysym), c.ch);
    }
}

// A display that never answers ends the test instead of hanging it; the alarm ends with the test
// however it ends, skipped or failed, since the suite's later cases share the process.
struct TestAlarm {
    explicit TestAlarm(unsigned seconds) { alarm(seconds); }
    ~TestAlarm() { alarm(0); }
};

TEST(Presenter, WindowAndHeldDrawingAppearAndAClickReachesIt) {
    TestAlarm guard(120);
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    standin::PresenterOptions options;
    options.display = server.Display();
    ASSERT_TRUE(standin::StartPresenter(options));

    WNDCLASSA wc{};
    wc.lpfnWndProc = AppProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = "PresentApp";
    RegisterClassA(&wc);
    HWND app = CreateWindowExA(0, "PresentApp", "App", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    HWND button = CreateWindowExA(0, "Button", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 100,
                                  30, app, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    standin::PumpMessages();

    // The X window shows the screen.
    Display* d = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    Window win = standin::PresenterWindow();
    XSync(d, False);
    RECT r;
    GetWindowRect(button, &r);
    auto shown = [&](int x, int y) {
        XSync(d, False);
        XImage* img = XGetImage(d, win, x, y, 1, 1, AllPlanes, ZPixmap);
        unsigned long pixel = img ? XGetPixel(img, 0, 0) & 0xFFFFFF : 0xFF000000;
        if (img) XDestroyImage(img);
        return pixel;
    };
    COLORREF face = GetSysColor(COLOR_3DFACE);
    const unsigned long facePixel = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    EXPECT_EQ(shown(r.left + 50, r.top + 15), facePixel);

    // What is drawn through a DC still held (a tracker's outline while the button is down) shows
    // once the queue has nothing left to do, as what is painted does.
    RECT client;
    GetClientRect(app, &client);
    MapWindowPoints(app, nullptr, reinterpret_cast<POINT*>(&client), 2);
    HDC held = GetDC(app);
    PatBlt(held, 150, 100, 20, 20, DSTINVERT);
    standin::PumpMessages();
    EXPECT_EQ(shown(client.left + 155, client.top + 105), 0xFFFFFF ^ facePixel);
    PatBlt(held, 150, 100, 20, 20, DSTINVERT);
    ReleaseDC(app, held);

    auto pumpUntil = [](const std::function<bool()>& done) {
        for (int round = 0; round < 200 && !done(); ++round) {
            MSG m;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            } else {
                WaitMessage();
            }
        }
    };
    // A click sent to the X window arrives as a click on the button.
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = d;
        e.xbutton.window = win;
        e.xbutton.x = r.left + 10;
        e.xbutton.y = r.top + 10;
        e.xbutton.button = Button1;
        e.xbutton.same_screen = True;
        XSendEvent(d, win, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    XSync(d, False);
    pumpUntil([] { return g_clicks > 0; });
    // Keys typed into the X window reach the focused window as characters.
    SetFocus(app);
    for (KeySym ks : {XK_h, XK_i}) {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = d;
            e.xkey.window = win;
            e.xkey.keycode = XKeysymToKeycode(d, ks);
            e.xkey.same_screen = True;
            XSendEvent(d, win, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
    }
    XSync(d, False);
    pumpUntil([] { return g_typed.size() >= 2; });
    EXPECT_EQ(g_clicks, 1);
    EXPECT_EQ(g_typed, "hi");

    XCloseDisplay(d);
    DestroyWindow(app);
    standin::StopPresenter();
}

} // namespace
