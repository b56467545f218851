// The program: `clipwright [--command ID]... [--screenshot file.png] [host command line]`. The
// album host starts it with its command line "%u %d %d "path" "title""; without one it starts
// stand-alone. Under X it shows in the presenter's window. The options are the launcher's, for
// the tour (launcher.h).
#include "kvxapp.h"
#include "launcher.h"

namespace {

CLaunchedApp<CKVXApp> g_shown;

} // namespace

int main(int argc, char** argv) {
    g_shown.m_program = "clipwright";
    std::string line = LauncherCommandLine(argc, argv, &g_shown.options);
    int code = LauncherRun(line, g_shown.options, &g_shown.m_failed, "clipwright");
    return g_shown.options.shotFailed ? 1 : code;
}
