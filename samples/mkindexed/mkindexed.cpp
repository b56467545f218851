// mkindexed: writes the sample indexed database into a folder (replacing its sample tables).
//   mkindexed samples/indexed
#include "sampledb.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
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
