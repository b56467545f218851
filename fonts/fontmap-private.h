// The mapping table as the database keeps it in memory.
#pragma once

#include "fontmap.h"

#include <string>

struct FontMapTable {
    int32_t enabled = 1;
    int32_t ask = 0;
    uint16_t limit = 0xFFFF; // 0xFFFF keeps the matcher's own limit
    char defaultName[64] = {};
    char defaultDisplay[64] = {};
    uint8_t defaultClassification[10] = {};
    FontRecordList* mappings = nullptr; // 129-byte records: missing, substitute, kind
    FontRecordList* aliases = nullptr;  // 128-byte records: first, second
    bool modified = false;
};

// Work-list record (96 bytes): the installed, missing and answer lists of a mapping.
struct FontWorkRecord {
    char name[64];
    uint8_t classification[12];
    int32_t value;  // installed: font index | style code << 16; missing and answers: request position
    uint32_t flags; // FontWorkFlag bits
    int16_t unused;
    int16_t padding;
    int32_t substitute; // font index | style code << 16, -1 for the default font
    int16_t matchKind;  // 1 exact or remembered, 2 nearest classification, 4 the table's default
    int16_t padding2;
};
static_assert(sizeof(FontWorkRecord) == 96);

enum FontWorkFlag : uint32_t {
    kWorkMark = 0x1,          // the dialog's per-row mark, set on new records
    kWorkTableDefault = 0x2,  // the table's default substitute stands in
    kWorkGlobalDefault = 0x4, // the global default font stands in
    kWorkChanged = 0x8,       // changed in the dialog
};

// Saves the table under a lock shared by every process: mappings and aliases that another
// process saved since this table was read are added first, so neither process loses any.
int FMMapTableSave(FontMapTable* table, const char* path);
// Moves a table file that is there but does not read to a name beside it that says so
// ("<path>.damaged", then "<path>.damaged2"...; an earlier copy is never replaced), so the
// mappings the user remembered are not lost when a new table is written. The name it was kept
// under; empty when there was no such file or it could not be moved.
std::string FMMapTableSetAside(const char* path);
