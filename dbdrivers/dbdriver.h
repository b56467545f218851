// The DB_* driver interface that the database-publishing host loads drivers through: the
// records that cross between host and driver, the status codes, the field-type codes, the
// entry points with their ordinals, and the answers of DB_GetInfo.
//
// Records the host owns have the byte layout of the 32-bit interface; a field that holds an
// address is pointer-sized here, so the records are laid out naturally for this build and the
// static_asserts below pin every offset that is not an address or after one.
#pragma once

#include "win32/wintypes.h"

#include <cstddef>
#include <cstdint>

typedef int32_t DbStatus;

// Handles: blocks the driver allocates and frees; the host never looks inside.
typedef struct DbConnectionBlock* DbConnection;
typedef struct DbTableBlock* DbTable;
typedef struct DbRecBufBlock* DbRecBuf;
typedef void* DbLockToken;

// The host keeps one per driver and passes the same block to every DB_Init.
struct DbDriverBlock {
    uint32_t host;     // host's; no driver reads it
    uint32_t state;    // isambridge sets it to 0 when the use count drops to 0
    uint16_t useCount; // live connections over this block (indexed-file drivers)
    uint16_t reserved;
    uint32_t connectValue; // jetbridge copies it into its connection
};
static_assert(offsetof(DbDriverBlock, state) == 4 && offsetof(DbDriverBlock, useCount) == 8 &&
              offsetof(DbDriverBlock, connectValue) == 12);

constexpr size_t kDbFieldNameSize = 32;

// A field descriptor, 38 bytes.
struct DbFieldDesc {
    char name[kDbFieldNameSize]; // NUL-terminated
    uint16_t type;               // DbFieldType code
    uint16_t length;             // bytes
    uint16_t offset;             // of the field in the record buffer
};
static_assert(sizeof(DbFieldDesc) == 38 && offsetof(DbFieldDesc, type) == 32 &&
              offsetof(DbFieldDesc, offset) == 36);

constexpr size_t kDbTableFileNameSize = 162;

// Passed to DB_TblOpen (may be null) and DB_TblCreate; jetbridge ignores it.
struct DbTableDef {
    uint16_t host;                       // host's; no driver reads it
    char fileName[kDbTableFileNameSize]; // the table's index file, NUL-terminated
    int32_t opened;                      // set to 1 by a successful DB_TblOpen
    DbFieldDesc* fields;                 // DB_TblCreate reads the length of the first
};
static_assert(offsetof(DbTableDef, fileName) == 2 && offsetof(DbTableDef, opened) == 164);

// Passed to DB_FldGet.
struct DbFieldRequest {
    DbTable table;     // in
    DbRecBuf buffer;   // in
    uint32_t index;    // in: field index, 0-based
    uint16_t type;     // out: DbFieldType code
    uint16_t length;   // out: bytes of the value
    const void* value; // out: valid until the buffer changes or closes
};

// DbFieldType: low byte the kind of value, high byte the driver.
enum DbFieldKind : uint16_t {
    kDbKindText = 0x11,
    kDbKindCurrency = 0x12,
    kDbKindDate = 0x13,       // 8 characters "%Y%m%d"
    kDbKindBoolean = 0x14,    // "T" or "F"
    kDbKindMemo = 0x17,       // read with DB_FldGetByte
    kDbKindLongBinary = 0x18, // read with DB_FldGetByte
    kDbKindByte = 0x31,
    kDbKindLong = 0x42,
    kDbKindInteger = 0x52,
    kDbKindSingle = 0x62,
    kDbKindDouble = 0x72,
};

enum DbDriverByte : uint16_t {
    kDbDriverJet = 0x1E,
    kDbDriverIsam = 0x08,
    kDbDriverKey = 0x06,
};

constexpr uint16_t DbFieldType(uint16_t driver, uint16_t kind) {
    return static_cast<uint16_t>(driver << 8 | kind);
}
constexpr uint16_t DbFieldKindOf(uint16_t type) {
    return type & 0xFF;
}

// Codes shared by every driver; each driver has its own range besides (texts in its string
// table under the code), and the indexed-file drivers pass on their library's statuses.
enum DbSharedStatus : DbStatus {
    kDbOk = 0,
    kDbOutOfMemory = 128,
    kDbFieldTypeNotHandled = 132,
    kDbNoFirstRecord = 133,
    kDbNoNextRecord = 134,
    kDbNoPreviousRecord = 135,
    kDbRecordOutOfRange = 136,
    kDbFieldIndexOutOfRange = 137,
    kDbFieldNameNotFound = 138,
    kDbCancelled = 140,
    kDbFileNotFound = 141,
    kDbEngineMissing = 142,
    kDbNotSupported = 255,
};

// DB_GetInfo: version and the kinds of the three drivers.
constexpr int16_t kDbInterfaceVersion = 0x0301;
enum DbDriverKind : int16_t {
    kDbKindKeyTables = 3,
    kDbKindDictionary = 4,
    kDbKindDao = 15,
};

// DB_TblOpen's table-name buffer.
constexpr size_t kDbTableNameSize = 64;
// DB_GetInfo's name buffer.
constexpr size_t kDbInfoNameSize = 31;

extern "C" {
DbStatus DB_Init(DbDriverBlock* block, DbConnection* connection);
DbStatus DB_Exit(DbConnection connection);
DbStatus DB_TblOpen(DbConnection connection, const char* path, char* tableName, char* connect,
                    DbTableDef* definition, uint32_t flags, DbTable* table);
DbStatus DB_TblClose(DbTable table);
DbStatus DB_TblNRecs(DbTable table, int32_t* count);
DbStatus DB_TblCreate(DbConnection connection, DbTableDef* definition);
DbStatus DB_RecBufOpen(DbTable table, DbRecBuf* buffer);
DbStatus DB_RecBufClose(DbRecBuf buffer);
DbStatus DB_RecBufEmpty(DbRecBuf buffer);
DbStatus DB_RecBufCopy(DbRecBuf source, DbRecBuf destination);
DbStatus DB_RecGet(DbTable table, DbRecBuf buffer);
DbStatus DB_RecUpdate();
DbStatus DB_RecAppend(DbTable table, DbRecBuf buffer);
DbStatus DB_RecInsert(DbTable table, DbRecBuf buffer);
DbStatus DB_RecDelete(DbTable table);
DbStatus DB_RecFirst(DbTable table);
DbStatus DB_RecNext(DbTable table);
DbStatus DB_RecPrev(DbTable table);
DbStatus DB_RecLast(DbTable table);
DbStatus DB_RecGoto(DbTable table, uint32_t number);
DbStatus DB_RecNFlds(DbTable table, int16_t* count);
DbStatus DB_RecNum(DbTable table, int32_t* number);
DbStatus DB_FldGetName(DbTable table, uint32_t index, char** name);
DbStatus DB_FldGetLength(DbTable table, uint32_t index, int16_t* length);
DbStatus DB_FldGetType(DbTable table, uint32_t index, int16_t* type);
DbStatus DB_FldGetHandle(DbTable table, const char* name, int32_t* index);
DbStatus DB_FldBlank(DbRecBuf buffer, uint32_t index, int16_t* blank);
DbStatus DB_FldPutBlank(DbRecBuf buffer, uint32_t index);
DbStatus DB_FldGet(DbFieldRequest* request);
DbStatus DB_FldPut(DbRecBuf buffer, uint32_t index, uint16_t length, const void* value);
DbStatus DB_FldGetByte(DbRecBuf buffer, uint32_t index, int16_t mode, void* destination, uint16_t count,
                       int16_t* got);
DbStatus DB_FldPutByte();
DbStatus DB_FldFind(DbTable table, const void* value, uint16_t length, int16_t mode);
DbStatus DB_GetInfo(HMODULE module, char* name, int16_t* kind, int16_t* version, int16_t* reserved);
DbStatus DB_RecSearch(DbTable table, DbRecBuf buffer, uint32_t value, int16_t mode);
DbStatus DB_FldGetBlobLength();
DbStatus DB_NetTblLock();
DbStatus DB_NetTblUnlock();
DbStatus DB_NetRecLock(uint32_t value, DbLockToken* token);
DbStatus DB_NetRecUnlock(uint32_t value, DbLockToken token);
DbStatus DB_NetRecLocked(uint32_t value, int16_t* locked);
DbStatus DB_NetErrUser();
DbStatus DB_NetUserName();
DbStatus DB_IndexCreate();
DbStatus DB_IndexDelete();
DbStatus DB_TblCopy();
DbStatus DB_TblAdd();
DbStatus DB_GetErrorMessage(char* buffer); // jetbridge only
}

// The entry points by ordinal, for hosts that bind a driver at run time.
enum DbOrdinal : WORD {
    kOrdInit = 1,
    kOrdExit = 2,
    kOrdTblOpen = 3,
    kOrdTblClose = 4,
    kOrdTblNRecs = 5,
    kOrdTblCreate = 6,
    kOrdRecBufOpen = 7,
    kOrdRecBufClose = 8,
    kOrdRecBufEmpty = 9,
    kOrdRecBufCopy = 10,
    kOrdRecGet = 11,
    kOrdRecUpdate = 12,
    kOrdRecAppend = 13,
    kOrdRecInsert = 14,
    kOrdRecDelete = 15,
    kOrdRecFirst = 16,
    kOrdRecNext = 17,
    kOrdRecPrev = 18,
    kOrdRecLast = 19,
    kOrdRecGoto = 20,
    kOrdRecNFlds = 21,
    kOrdRecNum = 22,
    kOrdFldGetName = 23,
    kOrdFldGetLength = 24,
    kOrdFldGetType = 25,
    kOrdFldGetHandle = 26,
    kOrdFldBlank = 27,
    kOrdFldPutBlank = 28,
    kOrdFldGet = 29,
    kOrdFldPut = 30,
    kOrdFldGetByte = 31,
    kOrdFldPutByte = 32,
    kOrdFldFind = 33,
    kOrdGetInfo = 34,
    kOrdRecSearch = 35,
    kOrdFldGetBlobLength = 36,
    kOrdNetTblLock = 37,
    kOrdNetTblUnlock = 38,
    kOrdNetRecLock = 39,
    kOrdNetRecUnlock = 40,
    kOrdNetRecLocked = 41,
    kOrdNetErrUser = 42,
    kOrdNetUserName = 43,
    kOrdIndexCreate = 44,
    kOrdIndexDelete = 45,
    kOrdTblCopy = 46,
    kOrdTblAdd = 47,
    kOrdGetErrorMessage = 48,
};

// Names of the exports by ordinal (index 0 unused); keybridge spells 38 and 40 with "UnLock".
extern const char* const kDbExportNames[49];
