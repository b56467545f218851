// keybridge's bare index tables: a table is one index file and a record one index entry.
// Fields: "Key Value", the key itself (text), and "Record Number", the position stored with
// it (long), which in a record buffer is the buffer's position. Finds match a key prefix and
// walk forward or backward through the entries that share it.
#include "indexed.h"

#include <algorithm>
#include <cstring>

namespace dbix {
namespace {

constexpr uint16_t kKeyType = DbFieldType(kDbDriverKey, kDbKindText);
constexpr uint16_t kNumberType = DbFieldType(kDbDriverKey, kDbKindLong);

enum FindMode : int16_t { kFindAtLeast = 1, kFindNext = 2, kFindPrevious = 3 };

DbStatus OpenKeyTable(DbConnectionBlock& connection, const char* path, DbTableBlock*& out) {
    const Profile& profile = *connection.profile;
    const Codes& codes = profile.codes;
    int slot = TakeSlot(connection, 0);
    if (slot < 0) return codes.noSlot;
    DbTableBlock* table = NewTable(connection);
    if (!table) return kDbOutOfMemory;
    connection.slots[slot] = 1;
    auto fail = [&](DbStatus status) {
        connection.slots[slot] = 0;
        DiscardTable(table);
        return status;
    };
    auto file = static_cast<int16_t>(profile.firstFile + slot);
    if (Ctp().open(file, path, 0) != CTP_OK) return fail(codes.indexOpen);
    table->indexFile = file;
    int16_t keyLength = Ctp().length(file, CTP_LENGTH_KEY);
    if (keyLength < 1) return fail(codes.indexOpen); // a data file, not an index
    auto kl = static_cast<uint16_t>(keyLength);
    table->fields = MakeFields("Key Value", kKeyType, kl, 0, "Record Number", kNumberType, 4, kl);
    if (!table->fields) return fail(kDbOutOfMemory);
    table->fieldCount = 2;
    table->keyLength = kl;
    table->areaLength = kl;
    out = table;
    return kDbOk;
}

DbStatus GetEntry(DbTableBlock& table, DbRecBufBlock& buffer) {
    std::memcpy(buffer.area, table.currentKey.data(), std::min(table.keyLength, buffer.areaLength));
    buffer.position = table.position;
    return kDbOk;
}

uint16_t KindOf(const DbRecBufBlock& buffer, uint32_t index) {
    return buffer.table->fields[index].type;
}

DbStatus EntryBlank(DbRecBufBlock& buffer, uint32_t index, int16_t& blank) {
    switch (KindOf(buffer, index)) {
    case kKeyType:
        blank = std::all_of(buffer.area, buffer.area + buffer.areaLength, [](uint8_t c) { return c == 0; })
                    ? 1
                    : 0;
        return kDbOk;
    case kNumberType:
        blank = buffer.position == 0 ? 1 : 0;
        return kDbOk;
    default:
        return kDbFieldTypeNotHandled;
    }
}

DbStatus EntryPutBlank(DbRecBufBlock& buffer, uint32_t index) {
    switch (KindOf(buffer, index)) {
    case kKeyType:
        std::memset(buffer.area, 0, buffer.areaLength);
        return kDbOk;
    case kNumberType:
        buffer.position = 0;
        return kDbOk;
    default:
        return kDbFieldTypeNotHandled;
    }
}

DbStatus EntryGet(DbRecBufBlock& buffer, uint32_t index, DbFieldRequest& request) {
    switch (KindOf(buffer, index)) {
    case kKeyType:
        request.type = kKeyType;
        request.length = buffer.areaLength;
        request.value = buffer.area;
        return kDbOk;
    case kNumberType:
        request.type = kNumberType;
        request.length = 4;
        request.value = &buffer.position;
        return kDbOk;
    default:
        return kDbFieldTypeNotHandled;
    }
}

DbStatus EntryPut(DbRecBufBlock& buffer, uint32_t index, uint16_t length, const void* value) {
    switch (KindOf(buffer, index)) {
    case kKeyType: {
        size_t n = std::min(length, buffer.areaLength);
        std::memset(buffer.area, 0, buffer.areaLength);
        if (n) std::memcpy(buffer.area, value, n);
        return kDbOk;
    }
    case kNumberType: {
        uint32_t position = 0;
        if (value) std::memcpy(&position, value, sizeof position);
        buffer.position = position;
        return kDbOk;
    }
    default:
        return kDbFieldTypeNotHandled;
    }
}

// Mode 1 finds the first key not less than the value; modes 2 and 3 step from the current key.
// The entry found must begin with the value's bytes (the prefix).
DbStatus FindPrefix(DbTableBlock& table, const void* value, uint16_t length, int16_t mode) {
    const DbStatus notFound = table.profile->codes.keyNotFound;
    size_t n = std::min<size_t>(length, table.keyLength);
    table.searchKey.fill(0);
    if (n) std::memcpy(table.searchKey.data(), value, n);
    int32_t position;
    switch (mode) {
    case kFindAtLeast:
        position = Ctp().atLeast(table.indexFile, table.searchKey.data(), table.currentKey.data());
        break;
    case kFindNext:
        position = Ctp().next(table.indexFile, table.currentKey.data());
        break;
    case kFindPrevious:
        position = Ctp().previous(table.indexFile, table.currentKey.data());
        break;
    default:
        return notFound;
    }
    if (position == 0) return notFound;
    if (n && std::memcmp(table.currentKey.data(), value, n) != 0) return notFound;
    table.position = static_cast<uint32_t>(position);
    return kDbOk;
}

// The buffer's key without its last four bytes, from the first entry not less than it.
DbStatus SearchPrefix(DbTableBlock& table, DbRecBufBlock& buffer) {
    int prefix = std::min<int>(table.keyLength, buffer.areaLength) - 4;
    return FindPrefix(table, buffer.area, static_cast<uint16_t>(std::max(prefix, 0)), kFindAtLeast);
}

} // namespace

const Profile kKeyTableProfile = {
    .driverByte = kDbDriverKey,
    .kind = kDbKindKeyTables,
    .slotCount = 64,
    .firstFile = 32,
    .codes = {.startFailed = 769,
              .noSlot = 770,
              .indexOpen = 771,
              .indexCreate = 772,
              .keyNotFound = 778,
              .dataOpen = 0},
    .emptyFill = 0,
    .clearsBlockState = false,
    .createKeyExtra = 4,
    .probeMode = 0,
    .createArgs = {0, 1, 0, 0x4000, 0},
    .open = &OpenKeyTable,
    .recGet = &GetEntry,
    .fieldBlank = &EntryBlank,
    .fieldPutBlank = &EntryPutBlank,
    .fieldGet = &EntryGet,
    .fieldPut = &EntryPut,
    .find = &FindPrefix,
    .search = &SearchPrefix,
};

} // namespace dbix
