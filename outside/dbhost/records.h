// Record numbers of the indexed-file drivers' tables. A record number is the position an index
// entry carries: a record of isambridge's data file, the "Record Number" of a keybridge entry.
// The driver interface moves by key order and shows isambridge's positions nowhere, so the host
// reads which entries carry a record number from the index file itself, through the
// indexed-file library the drivers use, and then goes to those entries by their place in key
// order (DB_RecGoto).
#pragma once

#include "host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dbhost {

struct EntryOfRecord {
    uint32_t place; // 1-based, in key order
    std::string key;
};

// The index file of a table: the table's path for keybridge; for isambridge the path with its
// last character replaced by "X", as the driver names it (TERMS.DAT, TERMS.DAX).
std::string IndexFileOf(const std::string& table, int16_t kind);

// The entries of the index file that carry record number `record`, in key order; false with
// `error` when the index cannot be read. The library must have been started (by DB_Init).
bool EntriesOfRecord(const std::string& indexFile, uint32_t record, std::vector<EntryOfRecord>& entries,
                     std::string& error);

} // namespace dbhost
