// The program: `clipwright [--command ID]... [--screenshot file.png] [host command line]`. The
// album host starts it with its command line "%u %d %d "path" "title""; without one it starts
// stand-alone. Under X it shows in the presenter's window. The options are the launcher's, for
// the tour (launcher.h).
#include "kvxapp.h"
#include "launcher.h"

namespace {

CLaunchedApp<CKVXApp> g_shown;

// Its own lines of --help; the launcher adds its options.
const char kUsage[] =
    "usage: clipwright [--command ID]... [--screenshot FILE.png] [HOST COMMAND LINE]\n"
    "\n"
    "Edits a KVX vector picture. The album host starts it on a picture of its album,\n"
    "    albumhost /path/to/clipwright PICTURE\n"
    "with its command line (WINDOW UPDATE CONVERSIONS \"PATH\" \"TITLE\"); without one it starts\n"
    "alone (an empty picture).\n"
    "\n";

} // namespace

int main(int argc, char** argv) {
    return LauncherMain(&g_shown, "clipwright", kUsage, argc, argv);
}
