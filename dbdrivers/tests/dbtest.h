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

struct DriverApi {
    HMODULE module = nullptr;
    decltype(&DB_Init) Init = nullptr;
    decltype(&DB_Exit) Exit = nullptr;
    decltype(&DB_TblOpen) TblOpen = nullptr;
    decltype(&DB_TblClose) TblClose = nullptr;
    decltype(&DB_TblNRecs) TblNRecs = nullptr;
    decltype(&DB_TblCreate) TblCreate = nullptr;
    decltype(&DB_RecBufOpen) RecBufOpen = nullptr;
    decltype(&DB_RecBufClose) RecBufClose = nullptr;
    decltype(&DB_RecBufEmpty) RecBufEmpty = nullptr;
    decltype(&DB_RecBufCopy) RecBufCopy = nullptr;
    decltype(&DB_RecGet) RecGet = nullptr;
    decltype(&DB_RecAppend) RecAppend = nullptr;
    decltype(&DB_RecInsert) RecInsert = nullptr;
    decltype(&DB_RecDelete) RecDelete = nullptr;
    decltype(&DB_RecFirst) RecFirst = nullptr;
    decltype(&DB_RecNext) RecNext = nullptr;
    decltype(&DB_RecPrev) RecPrev = nullptr;
    decltype(&DB_RecLast) RecLast = nullptr;
    decltype(&DB_RecGoto) RecGoto = nullptr;
    decltype(&DB_RecNFlds) RecNFlds = nullptr;
    decltype(&DB_RecNum) RecNum = nullptr;
    decltype(&DB_FldGetName) FldGetName = nullptr;
    decltype(&DB_FldGetLength) FldGetLength = nullptr;
    decltype(&DB_FldGetType) FldGetType = nullptr;
    decltype(&DB_FldGetHandle) FldGetHandle = nullptr;
    decltype(&DB_FldBlank) FldBlank = nullptr;
    decltype(&DB_FldPutBlank) FldPutBlank = nullptr;
    decltype(&DB_FldGet) FldGet = nullptr;
    decltype(&DB_FldPut) FldPut = nullptr;
    decltype(&DB_FldGetByte) FldGetByte = nullptr;
    decltype(&DB_FldFind) FldFind = nullptr;
    decltype(&DB_GetInfo) GetInfo = nullptr;
    decltype(&DB_RecSearch) RecSearch = nullptr;
    decltype(&DB_NetRecLock) NetRecLock = nullptr;
    decltype(&DB_NetRecLocked) NetRecLocked = nullptr;

    // Loads the module by system name and binds every entry point above by ordinal.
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
    // Opens a table (by system path); the status, and the table in `table`.
    DbStatus Open(const std::string& path, DbTable& table, DbTableDef* definition = nullptr);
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
                    const std::vector<std::pair<std::string, std::string>>& terms);
// A key table: an index of `keyLength` byte keys (zero-padded) with the given positions.
void MakeKeyTable(const std::string& path, uint16_t keyLength,
                  const std::vector<std::pair<std::string, int32_t>>& entries);

} // namespace dbtest
