// The clipboard's text and the X11 CLIPBOARD selection under Xvfb: text copied here pastes in
// another X client, and text another X client copies pastes here. Skipped where Xvfb is not
// installed.
#include <gtest/gtest.h>

#include "xserver.h"

#include "win32/standin.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// Runs our queue and the other client's events until `done`, for a bounded number of rounds.
bool Until(Display* other, const std::function<void(XEvent&)>& serve, const std::function<bool()>& done) {
    for (int round = 0; round < 400; ++round) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        while (XPending(other)) {
            XEvent e;
            XNextEvent(other, &e);
            serve(e);
        }
        if (done()) return true;
        usleep(5000);
    }
    return false;
}

std::string ClipboardText() {
    std::string out;
    if (!OpenClipboard(nullptr)) return "busy";
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        out = static_cast<const char*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

TEST(XClipboard, TextCrossesBothWays) {
    alarm(120); // a display that never answers ends the test instead of hanging it
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    standin::PresenterOptions options;
    options.display = server.Display();
    ASSERT_TRUE(standin::StartPresenter(options));
    Display* other = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(other, nullptr);
    Window mine = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    Atom clipboard = XInternAtom(other, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
    Atom property = XInternAtom(other, "PASTED", False);

    // Ours to X: "café" in cp1252 reaches the other client as UTF-8.
    HWND copier =
        CreateWindowExA(0, "STATIC", "copier", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(copier));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(h), "caf\xE9!", 6);
    GlobalUnlock(h);
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    auto none = [](XEvent&) {};
    ASSERT_TRUE(Until(other, none,
                      [&] { return XGetSelectionOwner(other, clipboard) == standin::PresenterWindow(); }));
    XConvertSelection(other, clipboard, utf8, property, mine, CurrentTime);
    XFlush(other);
    std::string pasted;
    bool answered = false;
    ASSERT_TRUE(Until(
        other,
        [&](XEvent& e) {
            if (e.type != SelectionNotify) return;
            answered = true;
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            if (e.xselection.property != None &&
                XGetWindowProperty(other, mine, property, 0, 1024, True, AnyPropertyType, &type, &format,
                                   &count, &after, &data) == Success &&
                data) {
                pasted.assign(reinterpret_cast<char*>(data), count);
                XFree(data);
            }
        },
        [&] { return answered; }));
    EXPECT_EQ(pasted, "caf\xC3\xA9!");

    // X to ours: the other client takes the selection and answers with UTF-8.
    XSetSelectionOwner(other, clipboard, mine, CurrentTime);
    XFlush(other);
    // Answers a request for the selection with `text` as UTF-8, and refuses other targets.
    auto servingText = [&](const char* text) {
        return [&, text](XEvent& e) {
            if (e.type != SelectionRequest) return;
            XSelectionRequestEvent& r = e.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            reply.property = None;
            if (r.target == utf8) {
                XChangeProperty(other, r.requestor, r.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text),
                                static_cast<int>(std::strlen(text)));
                reply.property = r.property;
            }
            XSendEvent(other, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(other);
        };
    };
    auto serve = servingText("na\xC3\xAFve \xE2\x82\xAC");
    EXPECT_TRUE(Until(other, serve, [] { return ClipboardText() == "na\xEFve \x80"; })) << ClipboardText();
    EXPECT_NE(GetClipboardOwner(), copier) << "the text came from X";

    // A third client takes the selection from the second: not ours to lose, but still followed.
    Window later = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    XSetSelectionOwner(other, clipboard, later, CurrentTime);
    XFlush(other);
    auto serveLater = servingText("later");
    EXPECT_TRUE(Until(other, serveLater, [] { return ClipboardText() == "later"; })) << ClipboardText();
    XDestroyWindow(other, later);

    DestroyWindow(copier);
    XDestroyWindow(other, mine);
    XCloseDisplay(other);
    standin::StopPresenter();
}

} // namespace
