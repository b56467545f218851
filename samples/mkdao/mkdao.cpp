// mkdao: writes the sample DAO database (an SQLite file) to the path given.
#include "daosample.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdao <database file>\n");
        return 2;
    }
    std::string error = daosample::WriteSampleDatabase(argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "mkdao: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
