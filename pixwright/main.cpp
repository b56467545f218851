// The program: `pixwright [--command ID]... [--screenshot file.png] [host command line]`. The
// album host starts it with its command line "%u %d %d "path" "title"", whose third number says
// which Convert to commands it allows. Under X it shows in the presenter's window. The options are
// the launcher's, for the tour (launcher.h).
#include "launcher.h"

#include "support/usage.h"
#include "ripapp.h"

namespace {

CLaunchedApp<CRIPApp> g_shown;

const char kUsage[] =
    "usage: pixwright [--command ID]... [--screenshot FILE.png] [HOST COMMAND LINE]\n"
    "\n"
    "Edits a raster image (an album's 'RI' file). The album host starts it on a picture of its album,\n"
    "    albumhost --conversions 151 /path/to/pixwright PICTURE\n"
    "with its command line (WINDOW UPDATE CONVERSIONS \"PATH\" \"TITLE\"); without one it starts\n"
    "alone.\n"
    "\n"
    "  --command ID           sends menu command ID once the window is shown (repeatable)\n"
    "  --screenshot FILE.png  writes the screen after the commands and closes (no display needed)\n"
    "\n"
    "The window shows on $DISPLAY until it is closed; without a display, give --screenshot.\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
    g_shown.m_program = "pixwright";
    std::string line = LauncherCommandLine(argc, argv, &g_shown.options);
    int code = LauncherRun(line, g_shown.options, &g_shown.m_failed, "pixwright");
    return g_shown.options.shotFailed ? 1 : code;
}
