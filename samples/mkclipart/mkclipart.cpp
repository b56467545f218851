// mkclipart: writes the sample clip-art picture into a folder.
//   mkclipart samples/clipwright
#include "clipartsample.h"

#include "support/usage.h"

#include <cstdio>
#include <string>

namespace {

const char kUsage[] = "usage: mkclipart FOLDER\n"
                      "\n"
                      "Writes the sample clip-art picture FOLDER/landscape.kvx, which clipwright edits.\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkclipart FOLDER\n");
        return 2;
    }
    std::string path = std::string(argv[1]) + "/landscape.kvx";
    int rc = WriteClipartFile(path.c_str(), 0);
    if (rc != 0) {
        std::fprintf(stderr, "mkclipart: cannot write %s (status %d)\n", path.c_str(), rc);
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
