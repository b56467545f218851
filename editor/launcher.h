// What the picture editors' programs add for the tour: `--command ID` sends menu commands to the
// main frame once the picture is shown (in order) and `--screenshot file.png` writes the screen
// after them, then closes the program, answering each message with its default button. The rest
// of the arguments are the album host's command line, split by the process start and joined here.
#pragma once

#include "win32/win32.h"

#include "classlib/app.h"
#include "support/usage.h"

#include <deque>
#include <string>

struct LaunchOptions {
    std::deque<UINT> commands;
    std::string screenshot;
    bool shotFailed = false;
};

// The host command line from the arguments, with the launcher's options taken out.
std::string LauncherCommandLine(int argc, char** argv, LaunchOptions* options);
// One idle step of a running program: the next command, else the screenshot and the close.
BOOL LauncherIdle(CWinApp* app, LaunchOptions* options, const char* program);
// Starts the presenter (headless without a display), runs the class library's main routine on
// the line and stops the presenter: the exit code, 1 when start-up or the screenshot failed.
int LauncherRun(std::string line, const LaunchOptions& options, const int* failed, const char* program);

// The editor's application with the launcher's idle steps.
template <class App> class CLaunchedApp : public App {
  public:
    LaunchOptions options;
    BOOL OnIdle(LONG count) override {
        BOOL more = App::OnIdle(count);
        if (count < 1 || !this->m_pMainWnd || !this->m_running) return more;
        return LauncherIdle(this, &options, m_program) || more;
    }
    const char* m_program = "";
};

// The launcher's options as a program's --help lists them, after the program's own lines.
extern const char kLauncherUsage[];

// A program's main routine: --help answered with `usage` and the launcher's options, else the
// application run on the host command line; the exit code, 1 when the screenshot failed.
template <class App>
int LauncherMain(CLaunchedApp<App>* shown, const char* program, const char* usage, int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, (std::string(usage) + kLauncherUsage).c_str())) return 0;
    shown->m_program = program;
    std::string line = LauncherCommandLine(argc, argv, &shown->options);
    int code = LauncherRun(line, shown->options, &shown->m_failed, program);
    return shown->options.shotFailed ? 1 : code;
}
