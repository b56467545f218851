// The program: `clipwright [--command ID]... [--screenshot file.png] [host command line]`. The
// album host starts it with its command line "%u %d %d "path" "title""; without one it starts
// stand-alone. Under X it shows in the presenter's window. The options are the launcher's, for
// the tour (launcher.h).
#include "kvxapp.h"
#include "launcher.h"

#include "support/usage.h"

namespace {

CLaunchedApp<CKVXApp> g_shown;

const char kUsage[] =
    "usage: clipwright [--command ID]... [--screenshot FILE.png] [HOST COMMAND LINE]\n"
    "\n"
    "Edits a KVX vector picture. The album host starts it on a picture of its album,\n"
    "    albumhost /path/to/clipwright PICTURE\n"
    "with its command line (WINDOW UPDATE CONVERSIONS \"PATH\" \"TITLE\"); without one it starts\n"
    "alone (an empty picture).\n"
    "\n"
    "  --command ID           sends menu command ID once the window is shown (repeatable)\n"
    "  --screenshot FILE.png  writes the screen after the commands and closes (no display needed)\n"
    "\n"
    "The window shows on $DISPLAY until it is closed; without a display, give --screenshot.\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
    g_shown.m_program = "clipwright";
    std::string line = LauncherCommandLine(argc, argv, &g_shown.options);
    int code = LauncherRun(line, g_shown.options, &g_shown.m_failed, "clipwright");
    return g_shown.options.shotFailed ? 1 : code;
}
