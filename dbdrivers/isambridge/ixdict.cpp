// isambridge's term dictionaries: a data file of fixed-length records (the table's path) and
// its index file (the path with its last character replaced by "X", so TERMS.DAT has
// TERMS.DAX), whose keys are the records' first bytes. Fields: the left term (the key) and the
// right term (the rest of the record), both text.
#include "indexed.h"

#include "win32/kernel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dbix {
namespace {

constexpr size_t kMaxPath = 163; // the longest path whose index name the driver makes
constexpr uint16_t kTermType = DbFieldType(kDbDriverIsam, kDbKindText);

bool ReadOnlyFile(const char* name) {
    if (!*name) return false;
    DWORD attributes = GetFileAttributesA(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

DbStatus OpenDictionary(DbConnectionBlock& connection, const char* path, DbTableBlock*& out) {
    const Profile& profile = *connection.profile;
    const Codes& codes = profile.codes;
    int first = TakeSlot(connection, 0);
    int second = first < 0 ? -1 : TakeSlot(connection, first + 1);
    if (second < 0) return codes.noSlot;
    DbTableBlock* table = NewTable(connection);
    if (!table) return kDbOutOfMemory;
    connection.slots[first] = connection.slots[second] = 1;
    auto fail = [&](DbStatus status) {
        connection.slots[first] = connection.slots[second] = 0;
        DiscardTable(table);
        return status;
    };

    size_t length = std::strlen(path);
    if (length > kMaxPath) return fail(codes.indexOpen);
    char indexName[kMaxPath + 1] = {};
    std::memcpy(indexName, path, length);
    if (length > 0) indexName[length - 1] = 'X';
    int16_t mode = ReadOnlyFile(path) || ReadOnlyFile(indexName) ? CTP_MODE_READONLY : 0;

    auto indexFile = static_cast<int16_t>(profile.firstFile + first);
    auto dataFile = static_cast<int16_t>(profile.firstFile + second);
    if (Ctp().open(indexFile, indexName, mode) != CTP_OK) return fail(codes.indexOpen);
    table->indexFile = indexFile;
    if (Ctp().open(dataFile, path, mode) != CTP_OK) return fail(codes.dataOpen);
    table->dataFile = dataFile;

    int16_t keyLength = Ctp().length(indexFile, CTP_LENGTH_KEY);
    int16_t recordLength = Ctp().length(dataFile, CTP_LENGTH_RECORD);
    // A file of the other kind under either name, or records too short to hold the key.
    if (keyLength < 1) return fail(codes.indexOpen);
    if (recordLength < keyLength) return fail(codes.dataOpen);
    auto kl = static_cast<uint16_t>(keyLength), rl = static_cast<uint16_t>(recordLength);
    table->fields = MakeFields("Left Term", kTermType, kl, 0, "Right Term", kTermType, rl - kl, kl);
    if (!table->fields) return fail(kDbOutOfMemory);
    table->fieldCount = 2;
    table->keyLength = kl;
    table->recordLength = rl;
    table->areaLength = rl;
    out = table;
    return kDbOk;
}

// The data record at the current position. A read that fails (no current record, a damaged or
// cut data file) is reported and leaves the buffer as it was.
DbStatus GetRecord(DbTableBlock& table, DbRecBufBlock& buffer) {
    std::vector<uint8_t> record(table.recordLength);
    int16_t status = Ctp().read(table.dataFile, static_cast<int32_t>(table.position), record.data());
    if (status != CTP_OK) return LibraryStatus(status);
    std::memcpy(buffer.area, record.data(), std::min<size_t>(record.size(), buffer.areaLength));
    buffer.position = table.position;
    return kDbOk;
}

const DbFieldDesc& Field(const DbRecBufBlock& buffer, uint32_t index) {
    return buffer.table->fields[index];
}

DbStatus TermBlank(DbRecBufBlock& buffer, uint32_t index, int16_t& blank) {
    const DbFieldDesc& f = Field(buffer, index);
    const uint8_t* term = buffer.area + f.offset;
    blank = std::all_of(term, term + f.length, [](uint8_t c) { return c == ' '; }) ? 1 : 0;
    return kDbOk;
}

DbStatus TermPutBlank(DbRecBufBlock& buffer, uint32_t index) {
    const DbFieldDesc& f = Field(buffer, index);
    std::memset(buffer.area + f.offset, ' ', f.length);
    return kDbOk;
}

DbStatus TermGet(DbRecBufBlock& buffer, uint32_t index, DbFieldRequest& request) {
    const DbFieldDesc& f = Field(buffer, index);
    const uint8_t* term = buffer.area + f.offset;
    const void* end = std::memchr(term, 0, f.length);
    request.type = f.type;
    request.length = end ? static_cast<uint16_t>(static_cast<const uint8_t*>(end) - term) : f.length;
    request.value = term;
    return kDbOk;
}

DbStatus TermPut(DbRecBufBlock& buffer, uint32_t index, uint16_t length, const void* value) {
    const DbFieldDesc& f = Field(buffer, index);
    size_t n = std::min(length, f.length);
    std::memset(buffer.area + f.offset, 0, f.length);
    if (n) std::memcpy(buffer.area + f.offset, value, n);
    return kDbOk;
}

// The entry whose key is exactly the value (cut to the key length, padded with zero bytes).
DbStatus FindTerm(DbTableBlock& table, const void* value, uint16_t length, int16_t) {
    size_t n = std::min<size_t>(length, table.keyLength);
    table.searchKey.fill(0);
    if (n) std::memcpy(table.searchKey.data(), value, n);
    int32_t position = Ctp().equal(table.indexFile, table.searchKey.data());
    if (position == 0) return table.profile->codes.keyNotFound;
    table.currentKey = table.searchKey;
    table.position = static_cast<uint32_t>(position);
    return kDbOk;
}

DbStatus SearchTerm(DbTableBlock& table, DbRecBufBlock& buffer) {
    return FindTerm(table, buffer.area, std::min(table.keyLength, buffer.areaLength), 0);
}

} // namespace

const Profile kDictionaryProfile = {
    .driverByte = kDbDriverIsam,
    .kind = kDbKindDictionary,
    .slotCount = 32,
    .firstFile = 96,
    .codes = {.startFailed = 1025,
              .noSlot = 1026,
              .indexOpen = 1027,
              .indexCreate = 1028,
              .keyNotFound = 1034,
              .dataOpen = 1035},
    .emptyFill = ' ',
    .clearsBlockState = true,
    .createKeyExtra = 0,
    .probeMode = 2,
    .createArgs = {0, 0, 0, 0, 2},
    .open = &OpenDictionary,
    .recGet = &GetRecord,
    .fieldBlank = &TermBlank,
    .fieldPutBlank = &TermPutBlank,
    .fieldGet = &TermGet,
    .fieldPut = &TermPut,
    .find = &FindTerm,
    .search = &SearchTerm,
};

} // namespace dbix
