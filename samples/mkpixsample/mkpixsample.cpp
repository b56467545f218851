// mkpixsample: writes pixwright's sample raster image into a folder.
//   mkpixsample samples/pixwright
#include "pixsample.h"

#include "support/usage.h"

#include <cstdio>
#include <string>

namespace {

const char kUsage[] = "usage: mkpixsample FOLDER\n"
                      "\n"
                      "Writes the sample raster image FOLDER/landscape.ri, which pixwright edits.\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkpixsample FOLDER\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/landscape.ri";
    if (!WritePixSampleFile(path.c_str())) {
        std::fprintf(stderr, "mkpixsample: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
