// mkindexed: writes the sample indexed database into a folder (replacing its sample tables).
//   mkindexed samples/indexed
#include "sampledb.h"

#include "support/usage.h"

#include <filesystem>
#include <iostream>

namespace {

const char kUsage[] =
    "usage: mkindexed FOLDER\n"
    "\n"
    "Writes the sample indexed database into FOLDER (made when missing; its sample tables replaced):\n"
    "the term dictionaries GLOSSARY, TAGS and UNITS (.DAT with their .DAX), which isambridge reads,\n"
    "and the index tables AUTHORS.IDX and TOPICS.IDX, which keybridge reads.\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 2) {
        std::cerr << "usage: mkindexed <folder>\n";
        return 2;
    }
    namespace fs = std::filesystem;
    fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const char* name : {"GLOSSARY.DAT", "GLOSSARY.DAX", "UNITS.DAT", "UNITS.DAX", "TAGS.DAT", "TAGS.DAX",
                             "AUTHORS.IDX", "TOPICS.IDX"})
        fs::remove(folder / name, ec);
    std::string problem = sampledb::WriteSampleDatabase(folder.string());
    if (!problem.empty()) {
        std::cerr << "mkindexed: " << problem << "\n";
        return 1;
    }
    return 0;
}
