// The mapping table as the database keeps it in memory.
#pragma once

#include "fontmap.h"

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
