// The MDI demo program: `mdidemo [--screenshot file.png] [file.note|file.shapes]`. Under X it
// shows in the presenter's window; without a display it has nothing to show and ends. With
// --screenshot it writes the screen as a PNG file once its documents are drawn, then closes.
#include "mdidemo.h"

#include "win32/standin_present.h"

#include "support/usage.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class CShownApp : public CDemoApp {
  public:
    std::string screenshot;
    bool shotFailed = false;

    // The second idle pass comes after the command states were shown and everything painted.
    BOOL OnIdle(LONG count) override {
        BOOL more = CDemoApp::OnIdle(count);
        if (count >= 1 && !screenshot.empty() && m_pMainWnd) {
            shotFailed = !standin::WriteScreenPng(screenshot);
            if (shotFailed) std::fprintf(stderr, "mdidemo: cannot write %s\n", screenshot.c_str());
            screenshot.clear();
            m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return more;
    }
};

CShownApp g_app;

} // namespace

namespace {

const char kUsage[] =
    "usage: mdidemo [--screenshot FILE.png] [NOTE FILE]\n"
    "\n"
    "The class library's MDI demo: a main frame with a note in a child window.\n"
    "\n"
    "  --screenshot FILE.png  writes the screen once the note is drawn, then closes\n"
    "\n"
    "The window shows on $DISPLAY until it is closed; mdidemo needs a display (xvfb-run gives one).\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            g_app.screenshot = argv[++i];
            continue;
        }
        line += std::string(line.empty() ? "" : " ") + "\"" + argv[i] + "\"";
    }
    if (!standin::StartPresenter()) {
        std::fprintf(stderr, "mdidemo: no display\n");
        return 1;
    }
    int code = AfxWinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL);
    standin::StopPresenter();
    return g_app.shotFailed ? 1 : code;
}
