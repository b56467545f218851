// What the driver targets share: a driver module bound as the host binds it, and a table opened
// and read through it as a host reads one (every record both ways, every field, the record
// numbers, a search), with what must hold of every answer.
#pragma once

#include "dbdriver.h"

#include "win32/kernel.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

// The driver loaded by its module name; aborts when it cannot be bound (a build fault).
inline const DbDriverFunctions& Driver(const char* module) {
    static DbDriverFunctions api;
    static bool bound = DbBindDriver(LoadLibraryA(module), api);
    if (!bound) std::abort();
    return api;
}

// Reads the current record: each field's value must lie within the record buffer's answer.
inline void ReadRecord(const DbDriverFunctions& api, DbTable table, DbRecBuf buffer, int16_t fields) {
    if (api.RecGet(table, buffer) != kDbOk) return;
    for (int16_t i = 0; i < fields; ++i) {
        DbFieldRequest request{table, buffer, static_cast<uint32_t>(i), 0, 0, nullptr};
        if (api.FldGet(&request) != kDbOk) continue;
        if (request.length && !request.value) std::abort();
        volatile uint8_t sum = 0;
        for (uint16_t b = 0; b < request.length; ++b) // the sanitizers check every byte is there
            sum = sum + static_cast<const uint8_t*>(request.value)[b];
    }
    int32_t number = 0;
    api.RecNum(table, &number);
}

// Opens the table at `path` through the driver and reads it whole, a bounded number of steps
// each way; then a search for the first record's key.
inline void WalkTable(const DbDriverFunctions& api, const std::string& path) {
    DbDriverBlock block{};
    DbConnection connection = nullptr;
    if (api.Init(&block, &connection) != kDbOk) std::abort();
    DbTable table = nullptr;
    DbTableDef definition{};
    char name[kDbTableNameSize] = {};
    char connect[64] = {};
    DbStatus status = api.TblOpen(connection, path.c_str(), name, connect, &definition, 0, &table);
    if (status == kDbOk) {
        if (!table) std::abort();
        int16_t fields = 0;
        if (api.RecNFlds(table, &fields) != kDbOk || fields < 0) std::abort();
        int32_t count = 0;
        api.TblNRecs(table, &count);
        DbRecBuf buffer = nullptr;
        if (api.RecBufOpen(table, &buffer) == kDbOk) {
            constexpr int kSteps = 64;
            DbStatus step = api.RecFirst(table);
            for (int i = 0; i < kSteps && step == kDbOk; ++i, step = api.RecNext(table))
                ReadRecord(api, table, buffer, fields);
            step = api.RecLast(table);
            for (int i = 0; i < kSteps && step == kDbOk; ++i, step = api.RecPrev(table))
                ReadRecord(api, table, buffer, fields);
            if (api.RecFirst(table) == kDbOk && api.RecGet(table, buffer) == kDbOk) {
                DbFieldRequest key{table, buffer, 0, 0, 0, nullptr};
                if (api.FldGet(&key) == kDbOk && key.value) {
                    std::string copy(static_cast<const char*>(key.value), key.length);
                    api.FldFind(table, copy.data(), static_cast<uint16_t>(copy.size()), 1);
                }
            }
            api.RecGoto(table, 3);
            api.RecBufClose(buffer);
        }
        api.TblClose(table);
    } else if (table) {
        std::abort(); // a refused open hands out no table
    }
    api.Exit(connection);
}

} // namespace fuzz
