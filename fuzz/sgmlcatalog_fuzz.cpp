// SGML Open catalogs (entmgr): pieces of the input separated by NUL bytes are the catalog files
// cat0.cat, cat1.cat and cat2.cat in one folder, the first the root. Every lookup ends and answers a file
// that some catalog names; catalogs that name each other are read once per lookup.
#include "fuzz_support.h"

#include "catalog.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Names stay within the folder (none starts with "/", none holds ".."), so nothing outside
    // the data root is read.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        bool tokenStart = i == 0 || std::isspace(data[i - 1]) || data[i - 1] == '"' || data[i - 1] == '\'' ||
                          data[i - 1] == 0;
        if ((data[i] == '/' && tokenStart) || (data[i] == '.' && i + 1 < size && data[i + 1] == '.'))
            return 0;
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    const char* root = std::getenv("SUITE_DATA_ROOT");
    if (!root) return 0;
    std::string folder = std::string(root) + "/";
    // Three files: what follows the third NUL stays in the third.
    for (size_t i = 3; i < pieces.size(); ++i)
        pieces[2] += pieces[i];
    pieces.resize(3);
    // A file whose bytes are already those of the piece is left as it is: writing is the slow part.
    static std::vector<std::string> written(3, std::string(1, '\0'));
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (written[i] == pieces[i]) continue;
        std::ofstream(folder + "cat" + std::to_string(i) + ".cat", std::ios::binary | std::ios::trunc)
            << pieces[i];
        written[i] = pieces[i];
    }

    Catalogs catalogs(folder + "cat0.cat");
    for (const char* id : {"-//A//DTD A//EN", "-//A//ENTITIES B//EN", "x"}) {
        std::string found = catalogs.ResolvePublic(id);
        if (!found.empty() && found.compare(0, folder.size(), folder) != 0) std::abort();
    }
    catalogs.ResolveSystem("a.dtd");
    catalogs.ResolveParameterEntity("common", "", "");
    catalogs.ResolveParameterEntity("mods", "-//A//ENTITIES B//EN", "b.ent");
    catalogs.SgmlDeclaration(folder + "cat1.cat");
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("entries", "-- a catalog --\nOVERRIDE YES\nBASE \"sub\"\n"
                          "PUBLIC \"-//A//DTD A//EN\" \"a.dtd\"\nSYSTEM \"a.dtd\" 'b.dtd'\n"
                          "ENTITY %common \"common.ent\"\nENTITY name \"name.ent\"\nSGMLDECL \"a.dcl\"\n"
                          "DOCTYPE doc doc.dtd\nDTDDECL \"-//A//DTD A//EN\" a.dcl\n");
    fuzz::Seed("empty-base", "BASE \"\"\nPUBLIC \"-//A//DTD A//EN\" a.dtd\nBASE sub\nSYSTEM a.dtd b.dtd\n");
    fuzz::Seed("network", std::string("CATALOG cat0.cat\nCATALOG cat1.cat\nDELEGATE \"-//A//\" cat2.cat") +
                              '\0' + "CATALOG cat0.cat\nCATALOG cat2.cat\nPUBLIC x x.ent" + '\0' +
                              "DELEGATE \"-//A//ENT\" cat1.cat\nPUBLIC \"-//A//ENTITIES B//EN\" b.ent");
}
