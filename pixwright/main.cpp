// The program: `pixwright [--command ID]... [--screenshot file.png] [host command line]`. The
// album host starts it with its command line "%u %d %d "path" "title"", whose third number says
// which Convert to commands it allows. Under X it shows in the presenter's window. The options are
// the launcher's, for the tour (launcher.h).
#include "launcher.h"

#include "ripapp.h"

namespace {

CLaunchedApp<CRIPApp> g_shown;

// Its own lines of --help; the launcher adds its options.
const char kUsage[] =
    "usage: pixwright [--command ID]... [--screenshot FILE.png] [HOST COMMAND LINE]\n"
    "\n"
    "Edits a raster image (an album's 'RI' file). The album host starts it on a picture of its album,\n"
    "    albumhost --conversions 151 /path/to/pixwright PICTURE\n"
    "with its command line (WINDOW UPDATE CONVERSIONS \"PATH\" \"TITLE\"); without one it starts\n"
    "alone.\n"
    "\n";

} // namespace

int main(int argc, char** argv) {
    return LauncherMain(&g_shown, "pixwright", kUsage, argc, argv);
}
