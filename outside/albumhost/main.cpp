// albumhost: the album host's stand-in.
//   albumhost [--album FOLDER] [--title NAME] [--no-update] [--conversions MASK] EDITOR PICTURE
// keeps PICTURE in the album folder (C:\zelta\album by default, under the data root), enters
// the product's configuration when the registry has none, starts EDITOR (a command, which may
// carry the editor's own options) with the host command line, answers its messages and writes
// what it saw, one line each. MASK (the command line's third number) tells a raster editor
// which kinds it may convert images to. The exit status is the editor's, or 1 when an update did not read.
#include "albumhost.h"

#include "support/usage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kUsage[] =
    "usage: albumhost [--album FOLDER] [--title NAME] [--no-update] [--conversions MASK] EDITOR PICTURE\n"
    "\n"
    "The album program's stand-in: keeps a copy of PICTURE in its album folder (C:\\zelta\\album under\n"
    "the data root unless --album says otherwise), enters the picture editors' configuration when the\n"
    "registry has none, and starts EDITOR (a command, which may carry the editor's own options) on the\n"
    "copy with the album's command line. File > Update in the editor writes the copy back and the host\n"
    "reads it; when the editor ends, the host writes what it saw, one line each.\n"
    "\n"
    "  --title NAME        the title the editor shows (the picture's file name by default)\n"
    "  --no-update         starts the editor without Update\n"
    "  --conversions MASK  which Convert to commands a raster editor offers (151: all)\n"
    "\n"
    "The exit status is the editor's, or 1 when an update did not read back.\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
    albumhost::Options options;
    int i = 1;
    for (; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--album" && i + 1 < argc) {
            options.albumFolder = argv[++i];
        } else if (option == "--title" && i + 1 < argc) {
            options.title = argv[++i];
        } else if (option == "--no-update") {
            options.updateAllowed = 0;
        } else if (option == "--conversions" && i + 1 < argc) {
            options.conversions = std::atoi(argv[++i]);
        } else {
            break;
        }
    }
    if (argc - i != 2) {
        std::fprintf(stderr,
                     "usage: albumhost [--album FOLDER] [--title NAME] [--no-update] [--conversions MASK] "
                     "EDITOR PICTURE\n");
        return 2;
    }
    options.editor = argv[i];
    // The user's names are taken against the current folder: the editor, which may make another
    // folder current, is given full paths.
    options.picture = albumhost::FullPath(argv[i + 1]);
    options.albumFolder = albumhost::FullPath(options.albumFolder);
    if (!albumhost::EnsureConfiguration(options)) {
        std::fprintf(stderr, "albumhost: cannot enter the product's configuration\n");
        return 1;
    }
    albumhost::Session session;
    int code = albumhost::Run(options, session);
    for (const std::string& line : session.journal)
        std::printf("%s\n", line.c_str());
    if (code < 0) return 1;
    return code != 0 ? code : (session.unreadUpdates > 0 ? 1 : 0);
}
