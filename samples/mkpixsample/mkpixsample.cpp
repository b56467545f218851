// mkpixsample: writes pixwright's sample raster image into a folder.
//   mkpixsample samples/pixwright
#include "pixsample.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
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
