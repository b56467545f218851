// Another process for the mapping-table tests: remembers `count` mappings named
// "<prefix> <n>" in the table at the path, saving after each one as a closing database does.
//   fonts_maptable_child <table path> <prefix> <count>
#include "fontmap-private.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const int count = std::atoi(argv[3]);
    for (int n = 0; n < count; n++) {
        FontMapTable* table = FMMapTableCreate();
        if (!table || !FMMapTableRead(table, argv[1])) return 1;
        std::string name = std::string(argv[2]) + " " + std::to_string(n);
        if (FMMapTableAddMapping(table, name.c_str(), "Arial", 2) != 0) return 1;
        if (!FMMapTableSave(table, argv[1])) return 1;
        FMMapTableFree(table);
    }
    std::printf("ok\n");
    return 0;
}
