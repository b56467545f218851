// Test support for the drivers: a driver module bound by ordinal as the host binds it, a
// connection over a driver block, and fixture tables written with the indexed-file library.
#pragma once

#include "dbdriver.h"

#include "win32/kernel.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dbtest {

struct DriverApi : DbDriverFunctions {
    HMODULE module = nullptr;

    // Loads the module by system name and binds every entry point by ordinal.
    bool Load(const char* name);
    // The export at an ordinal, for calls with arguments of the caller's choosing.
    FARPROC At(WORD ordinal) const;
};

// One connection over its own driver block.
struct Session {
    const DriverApi& api;
    DbDriverBlock block{};
    DbConnection connection = nullptr;
    explicit Session(const DriverApi& driver);
    ~Session();
    // Opens a table (by system path, and by name in a database); the status, and the table in
    // `table`.
    DbStatus Open(const std::string& path, DbTable& table, DbTableDef* definition = nullptr,
                  const std::string& tableName = "");
};

// Reads field `index` of the buffer as bytes (the value's `length` bytes).
std::string Field(const DriverApi& api, DbTable table, DbRecBuf buffer, uint32_t index);
// The field as a 32-bit number (for "Record Number").
int32_t FieldNumber(const DriverApi& api, DbTable table, DbRecBuf buffer, uint32_t index);

// The folder under the data root for a test's files, made empty; a system path ending in '\'.
std::string Folder(const std::string& name);

// A term dictionary: data file at `path` (ending in .DAT) and its index (.DAX). Terms are
// written zero-padded; the records are added in the order given.
void MakeDictionary(const std::string& path, uint16_t keyLength, uint16_t recordLength,
                    const std::vector<std::pair<std::string, std::string>>& terms, bool duplicates = false);
// A key table: an index of `keyLength` byte keys (zero-padded) with the given positions.
void MakeKeyTable(const std::string& path, uint16_t keyLength,
                  const std::vector<std::pair<std::string, int32_t>>& entries);

} // namespace dbtest
