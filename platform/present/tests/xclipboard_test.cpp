// The clipboard's text and the X11 CLIPBOARD selection under Xvfb: text copied here pastes in
// another X client, and text another X client copies pastes here, also when it copied just
// before the paste. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include "xserver.h"

#include "win32/standin.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <thread>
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

// Answers a request for the selection with `text` as UTF-8 on `d`, and refuses other targets.
void ServeText(Display* d, XEvent& e, const char* text) {
    if (e.type != SelectionRequest) return;
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSelectionRequestEvent& r = e.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    if (r.target == utf8) {
        XChangeProperty(d, r.requestor, r.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
        reply.property = r.property;
    }
    XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
}

// An X program of its own (a connection served by a thread of its own, as a separate program
// answers whatever our side does meanwhile) that copies `text` and answers for it until it ends.
class ThirdProgram {
  public:
    ThirdProgram(const std::string& display, const char* text)
        : d_(XOpenDisplay(display.c_str())), text_(text) {
        if (!d_) return;
        Window w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 10, 10, 0, 0, 0);
        XSetSelectionOwner(d_, XInternAtom(d_, "CLIPBOARD", False), w, CurrentTime);
        XSync(d_, False); // it owns the selection before anyone pastes
        thread_ = std::thread([this] {
            while (!stop_) {
                while (XPending(d_)) {
                    XEvent e;
                    XNextEvent(d_, &e);
                    ServeText(d_, e, text_);
                }
                pollfd p{ConnectionNumber(d_), POLLIN, 0};
                poll(&p, 1, 10);
            }
        });
    }
    ~ThirdProgram() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (d_) XCloseDisplay(d_);
    }
    ThirdProgram(const ThirdProgram&) = delete;
    ThirdProgram& operator=(const ThirdProgram&) = delete;
    bool ok() const { return d_ != nullptr; }

  private:
    Display* d_;
    const char* text_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void CopyText(HWND owner, const char* text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    size_t n = std::strlen(text) + 1;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(h), text, n);
    GlobalUnlock(h);
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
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

// Our presenter on a private X server, and a connection of another X client to it.
class XClipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        alarm(120); // a display that never answers ends the test instead of hanging it
        if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
        standin::PresenterOptions options;
        options.display = server.Display();
        ASSERT_TRUE(standin::StartPresenter(options));
        other = XOpenDisplay(server.Display().c_str());
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override {
        if (other) XCloseDisplay(other);
        standin::StopPresenter();
        alarm(0);
    }
    suite_test::XServer server;
    Display* other = nullptr;
};

TEST_F(XClipboard, TextCrossesBothWays) {
    Window mine = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    Atom clipboard = XInternAtom(other, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
    Atom property = XInternAtom(other, "PASTED", False);

    // Ours to X: "café" in cp1252 reaches the other client as UTF-8.
    HWND copier =
        CreateWindowExA(0, "STATIC", "copier", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    CopyText(copier, "caf\xE9!");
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
    auto servingText = [&](const char* text) { return [&, text](XEvent& e) { ServeText(other, e, text); }; };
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
}

TEST_F(XClipboard, APasteRightAfterAThirdProgramCopiedGetsItsText) {
    Atom clipboard = XInternAtom(other, "CLIPBOARD", False);
    auto none = [](XEvent&) {};
    auto pump = [&](int rounds) { Until(other, none, [&] { return --rounds < 0; }); };

    // This program (A) copies; then B, another of ours, copies: its text is on the shared
    // clipboard and its presenter takes the X selection (a window with the presenters' marker).
    HWND a = CreateWindowExA(0, "STATIC", "a", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HWND b = CreateWindowExA(0, "STATIC", "b", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    CopyText(a, "from A");
    ASSERT_TRUE(Until(other, none,
                      [&] { return XGetSelectionOwner(other, clipboard) == standin::PresenterWindow(); }));
    CopyText(b, "from B");
    Window bPresenter = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    long one = 1;
    XChangeProperty(other, bPresenter, XInternAtom(other, "ZELTA_CLIPBOARD_PRESENTER", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&one), 1);
    pump(5); // our presenter has seen the new text (and taken the selection)
    XSetSelectionOwner(other, clipboard, bPresenter, CurrentTime);
    XSync(other, False);
    pump(5);
    EXPECT_EQ(ClipboardText(), "from B") << "another presenter's ownership leaves the shared text alone";

    // Another X program copies, and A pastes at once, before its loop ran again.
    ThirdProgram third(server.Display(), "from X \xE2\x82\xAC");
    ASSERT_TRUE(third.ok());
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP | ES_AUTOHSCROLL, 0, 0, 200, 20, nullptr, nullptr,
                                nullptr, nullptr);
    SendMessageA(edit, WM_PASTE, 0, 0);
    char pasted[64] = {};
    GetWindowTextA(edit, pasted, sizeof pasted);
    EXPECT_STREQ(pasted, "from X \x80");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));

    // B copies again: its newer text wins over what the X program held.
    CopyText(b, "from B again");
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    SendMessageA(edit, WM_PASTE, 0, 0);
    GetWindowTextA(edit, pasted, sizeof pasted);
    EXPECT_STREQ(pasted, "from B again");

    DestroyWindow(edit);
    DestroyWindow(a);
    DestroyWindow(b);
    XDestroyWindow(other, bPresenter);
}

} // namespace
