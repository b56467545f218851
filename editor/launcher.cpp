// The tour's launcher options of the picture editors' programs.
#include "launcher.h"

#include "win32/standin_present.h"
#include "win32/standin_user.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

HWND g_lastAnswered = nullptr; // each message is written out once
const char* g_program = "";

bool IsNumber(const std::string& text) {
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

} // namespace

const char kLauncherUsage[] =
    "  --command ID           sends menu command ID once the window is shown (repeatable)\n"
    "  --screenshot FILE.png  writes the screen after the commands and closes (no display needed)\n"
    "\n"
    "The window shows on $DISPLAY until it is closed; without a display, give --screenshot.\n";

std::string LauncherCommandLine(int argc, char** argv, LaunchOptions* options) {
    std::string line;
    int numbers = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (line.empty() && argument == "--screenshot" && hasValue) {
            options->screenshot = argv[++i];
        } else if (line.empty() && argument == "--command" && hasValue) {
            options->commands.push_back(static_cast<UINT>(std::strtoul(argv[++i], nullptr, 10)));
        } else if (numbers < 3 && !argument.empty() && IsNumber(argument)) {
            line += (line.empty() ? "" : " ") + argument;
            ++numbers;
        } else {
            line += (line.empty() ? "\"" : " \"") + argument + "\"";
        }
    }
    return line;
}

BOOL LauncherIdle(CWinApp* app, LaunchOptions* options, const char* program) {
    if (!options->commands.empty()) {
        UINT command = options->commands.front();
        options->commands.pop_front();
        app->m_pMainWnd->SendMessage(WM_COMMAND, command);
        return TRUE;
    }
    if (!options->screenshot.empty()) {
        ::RedrawWindow(app->m_pMainWnd->m_hWnd, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        options->shotFailed = !standin::WriteScreenPng(options->screenshot);
        if (options->shotFailed)
            std::fprintf(stderr, "%s: cannot write %s\n", program, options->screenshot.c_str());
        options->screenshot.clear();
        app->m_pMainWnd->PostMessage(WM_CLOSE);
    }
    return FALSE;
}

int LauncherRun(std::string line, const LaunchOptions& options, const int* failed, const char* program) {
    g_program = program;
    if (!options.screenshot.empty()) {
        // Nobody answers when the program closes itself: each message is written out and its
        // default button pressed.
        standin::SetDialogResponder([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            // The text of the editor's own message (215) or of a system message box (0xFFFF).
            char text[512] = "";
            bool message = GetDlgItemTextA(d.dialog, 215, text, sizeof text) > 0 ||
                           GetDlgItemTextA(d.dialog, 0xFFFF, text, sizeof text) > 0;
            if (message && d.dialog != g_lastAnswered)
                std::fprintf(stderr, "%s: %s: %s\n", g_program, d.caption.c_str(), text);
            g_lastAnswered = d.dialog;
            LRESULT id = SendMessageA(d.dialog, DM_GETDEFID, 0, 0);
            standin::PressDialogButton(d.dialog, HIWORD(id) == DC_HASDEFID ? LOWORD(id) : IDOK);
            return std::nullopt;
        });
    }
    // Without a display the program runs headless only to write a screenshot and end: with
    // nothing to show and no one to close it, it would wait for ever.
    if (!standin::StartPresenter() && options.screenshot.empty()) {
        std::fprintf(stderr,
                     "%s: no display to show the window on: set DISPLAY (or run under xvfb-run), or give "
                     "--screenshot FILE.png to draw it without one and end\n",
                     program);
        return 1;
    }
    int code = AfxWinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL);
    standin::StopPresenter();
    return *failed ? 1 : code;
}
