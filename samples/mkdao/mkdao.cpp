// mkdao: writes the sample DAO database (an SQLite file) to the path given.
#include "daosample.h"

#include "support/usage.h"

#include <cstdio>

namespace {

const char kUsage[] =
    "usage: mkdao DATABASE\n"
    "\n"
    "Writes the sample data-access database (an SQLite file, replacing DATABASE): the tables Titles,\n"
    "Authors and Reviews of a small publishing catalogue, which jetbridge reads, e.g.\n"
    "    dbhost jetbridge dump \"DATABASE|Titles\"\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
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
