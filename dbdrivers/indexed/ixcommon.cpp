// What isambridge and keybridge do alike: connections and their file-number slots, tables,
// record buffers, moves through the index, record numbers, field descriptions, index entries.
#include "indexed.h"

#include "win32/kernel.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace dbix {
namespace {

// Carries out the driver operations both profiles share on top of the CTPWIN3 calls. Init binds
// the library and makes a connection; tables opened on it hold file numbers taken from its slots,
// and record buffers point back to their table. Two positions have to stay in step: the library's
// own search position in the index, and the table's currentKey and position. Operations that
// differ go through the profile's function pointers. Init has to come first, because Ctp() reads
// the pointer stored here.
const CtpLibrary* g_library = nullptr;

// Puts a T and extra bytes behind it in one heap block, or returns null when the allocation fails.
// T{} initialises the T alone; the extra bytes are zero because of HEAP_ZERO_MEMORY. HeapDelete
// runs no destructor, so T must not need one.
template <class T> T* HeapNew(size_t extra = 0) {
    void* p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(T) + extra);
    return p ? new (p) T{} : nullptr;
}

void HeapDelete(void* p) {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

// A key from a buffer: its area when that is long enough, else the area padded with zero bytes.
const uint8_t* KeyOf(const DbTableBlock& table, const DbRecBufBlock& buffer,
                     std::array<uint8_t, kKeyAreaSize>& room) {
    // With a key length of 10 and a 4-byte area, bytes 4 to 9 of the padded key are zero. The
    // result points into the buffer or into room, so both must outlive its use.
    if (buffer.areaLength >= table.keyLength) return buffer.area;
    room.fill(0);
    std::memcpy(room.data(), buffer.area, buffer.areaLength);
    return room.data();
}

} // namespace

const CtpLibrary& Ctp() {
    return *g_library;
}

DbStatus LibraryStatus(int16_t status) {
    return static_cast<DbStatus>(status);
}

// Only finds a slot: the caller must set it to 1, or the next search returns the same one. Passing
// a higher from continues the search past a slot already seen; -1 means none is free. The
// profile's slotCount must not exceed kMaxSlots.
int TakeSlot(DbConnectionBlock& connection, int from) {
    for (int s = from; s < connection.profile->slotCount; ++s)
        if (connection.slots[s] == 0) return s;
    return -1;
}

// Turns a file number back into its slot: with a firstFile of 10, file 12 is slot 2. A number
// outside the profile's range is ignored.
void FreeSlot(DbConnectionBlock& connection, int16_t file) {
    int s = file - connection.profile->firstFile;
    if (s >= 0 && s < connection.profile->slotCount) connection.slots[s] = 0;
}

// Describes two fields in a single heap block, which the table then owns and frees with
// HeapDelete. Returns null when out of memory.
DbFieldDesc* MakeFields(const char* name0, uint16_t type0, uint16_t length0, uint16_t offset0,
                        const char* name1, uint16_t type1, uint16_t length1, uint16_t offset1) {
    void* p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 2 * sizeof(DbFieldDesc));
    if (!p) return nullptr;
    auto* fields = static_cast<DbFieldDesc*>(p);
    // At most kDbFieldNameSize - 1 characters are copied, so a name that is cut off still ends in
    // a zero byte from the zeroed block.
    std::strncpy(fields[0].name, name0, kDbFieldNameSize - 1);
    fields[0].type = type0;
    fields[0].length = length0;
    fields[0].offset = offset0;
    std::strncpy(fields[1].name, name1, kDbFieldNameSize - 1);
    fields[1].type = type1;
    fields[1].length = length1;
    fields[1].offset = offset1;
    return fields;
}

// --- driver and connection ------------------------------------------------------------------

DbStatus GetInfo(const Profile& profile, char* name, int16_t* kind, int16_t* version, int16_t* reserved) {
    // Each output is optional; a null pointer skips it.
    if (name) name[0] = '\0';
    if (kind) *kind = profile.kind;
    if (version) *version = kDbInterfaceVersion;
    if (reserved) *reserved = 0;
    return kDbOk;
}

DbStatus Init(const Profile& profile, DbDriverBlock* block, DbConnection* out) {
    // Bound on every call: a block whose count is already up may come from another driver copy.
    const CtpLibrary* library = BindCtpLibrary();
    if (!library) return profile.codes.startFailed;
    // The library is started only while the block counts no connections. The count rises below
    // only once a connection exists, so that it matches the Exit calls to come.
    if (block->useCount == 0 && library->start(6, 260, 8) != 0) return profile.codes.startFailed;
    g_library = library;
    DbConnectionBlock* connection = HeapNew<DbConnectionBlock>();
    if (!connection) return kDbOutOfMemory;
    connection->profile = &profile;
    connection->block = block;
    ++block->useCount;
    *out = connection;
    return kDbOk;
}

// Frees the connection but not its tables. They must be closed first, since closing a table still
// writes to the connection's slots.
DbStatus Exit(DbConnection connection) {
    DbDriverBlock* block = connection->block;
    if (block->useCount > 0) --block->useCount;
    if (block->useCount == 0 && connection->profile->clearsBlockState) block->state = 0;
    HeapDelete(connection);
    return kDbOk;
}

// --- tables ---------------------------------------------------------------------------------

DbTableBlock* NewTable(DbConnectionBlock& connection) {
    DbTableBlock* table = HeapNew<DbTableBlock>();
    if (!table) return nullptr;
    table->profile = connection.profile;
    table->connection = &connection;
    table->block = connection.block;
    // Zero from the allocation could be a real file number, so -1 marks a file that is not open.
    // DiscardTable skips negative numbers, which lets it take a table whose opening stopped
    // halfway.
    table->indexFile = -1;
    table->dataFile = -1;
    return table;
}

void DiscardTable(DbTableBlock* table) {
    for (int16_t file : {table->indexFile, table->dataFile}) {
        if (file < 0) continue;
        Ctp().close(file, 0);
        // The slot goes back after the close, so the number cannot be handed out while its file is
        // still open.
        FreeSlot(*table->connection, file);
    }
    HeapDelete(table->fields);
    HeapDelete(table);
}

DbStatus TblOpen(DbConnection connection, const char* path, DbTableDef* definition, DbTable* out) {
    DbTableBlock* table = nullptr;
    // A null path reaches the profile's open as an empty string. The caller's outputs are written
    // only after it succeeds.
    DbStatus status = connection->profile->open(*connection, path ? path : "", table);
    if (status != kDbOk) return status;
    if (definition) definition->opened = 1;
    *out = table;
    return kDbOk;
}

// Record buffers keep a pointer to their table, so after this they must not be used in calls that
// go through it. The status returned is that of the last file closed: the data file where there is
// one, otherwise the index file.
DbStatus TblClose(DbTable table) {
    HeapDelete(table->fields);
    int16_t status = Ctp().close(table->indexFile, 0);
    FreeSlot(*table->connection, table->indexFile);
    if (table->dataFile >= 0) {
        status = Ctp().close(table->dataFile, 0);
        FreeSlot(*table->connection, table->dataFile);
    }
    HeapDelete(table);
    return LibraryStatus(status);
}

DbStatus TblNRecs(DbTable table, int32_t* count) {
    *count = Ctp().count(table->indexFile);
    return kDbOk;
}

// Creates the index file and leaves it closed; a TblOpen is needed to work with it. Of the field
// descriptions, only the first one's length is used.
DbStatus TblCreate(DbConnection connection, DbTableDef* definition) {
    const Profile& profile = *connection->profile;
    if (!definition || !definition->fields) return profile.codes.indexCreate;
    // One byte longer than the name field, so a name that fills the field is still terminated.
    char name[kDbTableFileNameSize + 1] = {};
    std::memcpy(name, definition->fileName, kDbTableFileNameSize);
    // The limit keeps the key within kKeyAreaSize. With a createKeyExtra of 4, a length of 20
    // gives 24, and 253 gives 255 instead of 257.
    int keyLength = std::min(definition->fields[0].length + profile.createKeyExtra, 255);
    int slot = TakeSlot(*connection, 0);
    if (slot < 0) return profile.codes.noSlot;
    connection->slots[slot] = 1;
    auto file = static_cast<int16_t>(profile.firstFile + slot);
    // If the probing open succeeds, the name is already in use; that file is removed through its
    // number before the new one is created, so an existing index is replaced.
    if (Ctp().open(file, name, profile.probeMode) == CTP_OK) Ctp().remove(file);
    const auto& a = profile.createArgs;
    int16_t status = Ctp().create(file, name, static_cast<int16_t>(keyLength), a[0], a[1], a[2], a[3], a[4]);
    // The slot is borrowed for this call alone and goes back whether or not the creation worked.
    connection->slots[slot] = 0;
    if (status != CTP_OK) return profile.codes.indexCreate;
    Ctp().close(file, 0);
    return kDbOk;
}

// --- record buffers -------------------------------------------------------------------------

DbStatus RecBufOpen(DbTable table, DbRecBuf* out) {
    // The area sits directly behind the block, so one HeapDelete frees both. It starts as zero
    // bytes, not as the profile's emptyFill.
    DbRecBufBlock* buffer = HeapNew<DbRecBufBlock>(table->areaLength);
    if (!buffer) return kDbOutOfMemory;
    buffer->table = table;
    buffer->areaLength = table->areaLength;
    buffer->area = reinterpret_cast<uint8_t*>(buffer + 1);
    *out = buffer;
    return kDbOk;
}

DbStatus RecBufClose(DbRecBuf buffer) {
    HeapDelete(buffer);
    return kDbOk;
}

DbStatus RecBufEmpty(DbRecBuf buffer) {
    std::memset(buffer->area, buffer->table->profile->emptyFill, buffer->areaLength);
    // Drops the record number too, which RecInsert would otherwise pass to the library with the
    // next key.
    buffer->position = 0;
    return kDbOk;
}

// Buffers of different tables may differ in size: only what both hold is copied.
DbStatus RecBufCopy(DbRecBuf source, DbRecBuf destination) {
    // Copying a 12-byte area into one of 20 leaves the last 8 bytes as they were.
    std::memcpy(destination->area, source->area, std::min(source->areaLength, destination->areaLength));
    destination->position = source->position;
    return kDbOk;
}

DbStatus RecGet(DbTable table, DbRecBuf buffer) {
    return table->profile->recGet(*table, *buffer);
}

// Adds one index entry, the buffer's key with the buffer's position as its record number. The
// table's currentKey and position do not change.
DbStatus RecInsert(DbTable table, DbRecBuf buffer) {
    std::array<uint8_t, kKeyAreaSize> room;
    const uint8_t* key = KeyOf(*table, *buffer, room);
    return LibraryStatus(Ctp().add(table->indexFile, key, static_cast<int32_t>(buffer->position), 0));
}

// Passes key and position together, since entries with duplicate keys differ only in position.
// Both fields keep naming the deleted entry until a move replaces them.
DbStatus RecDelete(DbTable table) {
    return LibraryStatus(
        Ctp().erase(table->indexFile, table->currentKey.data(), static_cast<int32_t>(table->position)));
}

// --- moves ----------------------------------------------------------------------------------

namespace {

// The step writes the key it reaches straight into currentKey and returns that entry's position. A
// result of 0 means there is no such entry: position then keeps its value and the caller's status
// is returned.
DbStatus Move(DbTableBlock& table, CtpStepKeyFn step, DbStatus none) {
    int32_t position = step(table.indexFile, table.currentKey.data());
    if (position == 0) return none;
    table.position = static_cast<uint32_t>(position);
    return kDbOk;
}

} // namespace

DbStatus RecFirst(DbTable table) {
    return Move(*table, Ctp().first, kDbNoFirstRecord);
}
DbStatus RecNext(DbTable table) {
    return Move(*table, Ctp().next, kDbNoNextRecord);
}
DbStatus RecPrev(DbTable table) {
    return Move(*table, Ctp().previous, kDbNoPreviousRecord);
}
DbStatus RecLast(DbTable table) {
    // An index with no last entry has no first one either, so both ends report the same status.
    return Move(*table, Ctp().last, kDbNoFirstRecord);
}

namespace {

// Puts the library's search position back on the table's current entry after a walk that left
// the table where it was, so that the table's next step goes on from that entry.
void Reseat(DbTableBlock& table) {
    if (table.position == 0) return;
    std::array<uint8_t, kKeyAreaSize> scratch{};
    // Starts at the first entry not below currentKey and steps through its duplicates. If they
    // have positions 7, 9 and 12 and the table is at 12, two steps follow. A different key or the
    // end of the index stops the walk. The scratch key keeps currentKey intact for the comparison.
    int32_t position = Ctp().atLeast(table.indexFile, table.currentKey.data(), scratch.data());
    while (position != 0 && static_cast<uint32_t>(position) != table.position &&
           std::memcmp(scratch.data(), table.currentKey.data(), table.keyLength) == 0)
        position = Ctp().next(table.indexFile, scratch.data());
}

} // namespace

// Counts entries in index order from 1, so number is a rank and not the position stored with the
// entry, and the cost grows with it. Walking with a scratch key leaves the table unchanged unless
// the entry is reached.
DbStatus RecGoto(DbTable table, uint32_t number) {
    std::array<uint8_t, kKeyAreaSize> scratch{};
    int32_t position = Ctp().first(table->indexFile, scratch.data());
    if (position == 0) return kDbNoFirstRecord;
    // Number 0 steps until the index ends.
    for (uint32_t reached = 1; number == 0 || reached < number; ++reached) {
        // For number 3 this runs twice, going from the first entry to the third.
        position = Ctp().next(table->indexFile, scratch.data());
        if (position == 0) {
            Reseat(*table);
            return kDbNoNextRecord;
        }
    }
    table->currentKey = scratch;
    table->position = static_cast<uint32_t>(position);
    return kDbOk;
}

// Counts up to the current entry itself, its key and its position: with duplicate keys the
// key alone would name the first of them. The count's last step leaves the library's search
// position on the current entry, where the table's next step starts from.
DbStatus RecNum(DbTable table, int32_t* number) {
    std::array<uint8_t, kKeyAreaSize> scratch{};
    int32_t position = Ctp().first(table->indexFile, scratch.data());
    if (position == 0) return kDbNoFirstRecord;
    int32_t count = 1;
    while (static_cast<uint32_t>(position) != table->position ||
           std::memcmp(scratch.data(), table->currentKey.data(), table->keyLength) != 0) {
        position = Ctp().next(table->indexFile, scratch.data());
        // The end is reached when no entry matches, as with a table whose position is still 0,
        // because entries met here have non-zero positions. The caller's number is then not
        // written.
        if (position == 0) return kDbNoNextRecord;
        ++count;
    }
    *number = count;
    return kDbOk;
}

// --- field descriptions ---------------------------------------------------------------------

DbStatus RecNFlds(DbTable table, int16_t* count) {
    *count = table->fieldCount;
    return kDbOk;
}

// Hands out a pointer into the table's own field array, valid until the table is closed. Field
// indexes count from 0.
DbStatus FldGetName(DbTable table, uint32_t index, char** name) {
    if (index >= static_cast<uint32_t>(table->fieldCount)) return kDbFieldIndexOutOfRange;
    *name = table->fields[index].name;
    return kDbOk;
}

DbStatus FldGetLength(DbTable table, uint32_t index, int16_t* length) {
    if (index >= static_cast<uint32_t>(table->fieldCount)) return kDbFieldIndexOutOfRange;
    *length = static_cast<int16_t>(table->fields[index].length);
    return kDbOk;
}

DbStatus FldGetType(DbTable table, uint32_t index, int16_t* type) {
    if (index >= static_cast<uint32_t>(table->fieldCount)) return kDbFieldIndexOutOfRange;
    *type = static_cast<int16_t>(table->fields[index].type);
    return kDbOk;
}

DbStatus FldGetHandle(DbTable table, const char* name, int32_t* index) {
    if (!name) return kDbFieldNameNotFound;
    for (int16_t i = 0; i < table->fieldCount; ++i) {
        // The comparison is case-sensitive, and the first match wins. The index found is the one
        // the other field functions take.
        if (std::strcmp(table->fields[i].name, name) == 0) {
            *index = i;
            return kDbOk;
        }
    }
    return kDbFieldNameNotFound;
}

// --- field values and finds -----------------------------------------------------------------

DbStatus FldBlank(DbRecBuf buffer, uint32_t index, int16_t* blank) {
    if (index >= static_cast<uint32_t>(buffer->table->fieldCount)) return kDbFieldIndexOutOfRange;
    int16_t value = 0;
    DbStatus status = buffer->table->profile->fieldBlank(*buffer, index, value);
    if (status == kDbOk) *blank = value;
    return status;
}

DbStatus FldPutBlank(DbRecBuf buffer, uint32_t index) {
    if (index >= static_cast<uint32_t>(buffer->table->fieldCount)) return kDbFieldIndexOutOfRange;
    return buffer->table->profile->fieldPutBlank(*buffer, index);
}

// The index check and the profile come from the request's table, while the data comes from its
// buffer, so the two must belong together.
DbStatus FldGet(DbFieldRequest* request) {
    DbRecBufBlock& buffer = *request->buffer;
    if (request->index >= static_cast<uint32_t>(request->table->fieldCount)) return kDbFieldIndexOutOfRange;
    return request->table->profile->fieldGet(buffer, request->index, *request);
}

DbStatus FldPut(DbRecBuf buffer, uint32_t index, uint16_t length, const void* value) {
    if (index >= static_cast<uint32_t>(buffer->table->fieldCount)) return kDbFieldIndexOutOfRange;
    // A null value counts as empty, whatever length the caller gave, so the profile's operation
    // has no bytes to read from it.
    if (!value) length = 0;
    return buffer->table->profile->fieldPut(*buffer, index, length, value);
}

DbStatus FldFind(DbTable table, const void* value, uint16_t length, int16_t mode) {
    if (!value) length = 0;
    return table->profile->find(*table, value, length, mode);
}

DbStatus RecSearch(DbTable table, DbRecBuf buffer) {
    return table->profile->search(*table, *buffer);
}

DbStatus NetRecLocked(int16_t* locked) {
    if (locked) *locked = 0;
    return kDbOk;
}

} // namespace dbix
