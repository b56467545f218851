// The program: `clipwright [--command ID]... [--screenshot file.png] [host command line]`. The
// album host starts it with its command line "%u %d %d "path" "title"" (split into arguments by
// the process start and joined again here); without one it starts stand-alone. Under X it shows
// in the presenter's window. The options are the launcher's, for the tour: --command sends a menu
// command to the main frame once the picture is shown (in order), and --screenshot writes the
// screen after them, then closes the program.
#include "kvxapp.h"
#include "mainframe.h"

#include "win32/standin_present.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

class CShownApp : public CKVXApp {
  public:
    std::deque<UINT> commands;
    std::string screenshot;
    bool shotFailed = false;

    BOOL OnIdle(LONG count) override {
        BOOL more = CKVXApp::OnIdle(count);
        if (count < 1 || !m_pMainWnd || !m_running) return more;
        if (!commands.empty()) {
            UINT command = commands.front();
            commands.pop_front();
            m_pMainWnd->SendMessage(WM_COMMAND, command);
            return TRUE;
        }
        if (!screenshot.empty()) {
            ::RedrawWindow(m_pMainWnd->m_hWnd, nullptr, nullptr,
                           RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            shotFailed = !standin::WriteScreenPng(screenshot);
            if (shotFailed) std::fprintf(stderr, "clipwright: cannot write %s\n", screenshot.c_str());
            screenshot.clear();
            m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return more;
    }
};

CShownApp g_shown;
HWND g_lastAnswered = nullptr; // each message is written out once

bool IsNumber(const std::string& text) {
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string line;
    int numbers = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (line.empty() && argument == "--screenshot" && hasValue) {
            g_shown.screenshot = argv[++i];
        } else if (line.empty() && argument == "--command" && hasValue) {
            g_shown.commands.push_back(static_cast<UINT>(std::strtoul(argv[++i], nullptr, 10)));
        } else if (numbers < 3 && !argument.empty() && IsNumber(argument)) {
            line += (line.empty() ? "" : " ") + argument;
            ++numbers;
        } else {
            line += (line.empty() ? "\"" : " \"") + argument + "\"";
        }
    }
    if (!g_shown.screenshot.empty()) {
        // Nobody answers when the program closes itself: each message is written out and its
        // default button pressed.
        standin::SetDialogResponder([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            char text[512] = "";
            if (GetDlgItemTextA(d.dialog, 215, text, sizeof text) > 0 && d.dialog != g_lastAnswered)
                std::fprintf(stderr, "clipwright: %s: %s\n", d.caption.c_str(), text);
            g_lastAnswered = d.dialog;
            LRESULT id = SendMessageA(d.dialog, DM_GETDEFID, 0, 0);
            standin::PressDialogButton(d.dialog, HIWORD(id) == DC_HASDEFID ? LOWORD(id) : IDOK);
            return std::nullopt;
        });
    }
    if (!standin::StartPresenter()) std::fprintf(stderr, "clipwright: no display, running headless\n");
    int code = AfxWinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL);
    standin::StopPresenter();
    if (g_shown.m_failed) return 1;
    return g_shown.shotFailed ? 1 : code;
}
