// The program: `pixwright [--command ID]... [--screenshot file.png] [host command line]`. The
// album host starts it with its command line "%u %d %d "path" "title"", whose third number says
// which Convert to commands it allows. Under X it shows in the presenter's window. The options are
// the launcher's, for the tour (launcher.h).
#include "launcher.h"
#include "ripapp.h"

namespace {

CLaunchedApp<CRIPApp> g_shown;

} // namespace

int main(int argc, char** argv) {
    g_shown.m_program = "pixwright";
    std::string line = LauncherCommandLine(argc, argv, &g_shown.options);
    int code = LauncherRun(line, g_shown.options, &g_shown.m_failed, "pixwright");
    return g_shown.options.shotFailed ? 1 : code;
}
