// The DB_* driver interface that the database-publishing host loads drivers through: the
// records that cross between host and driver, the status codes, the field-type codes, the
// entry points with their ordinals, and the answers of DB_GetInfo.
//
// Records the host owns have the byte layout of the 32-bit interface; a field that holds an
// address is pointer-sized here, so the records are laid out naturally for this build and the
// static_asserts below pin every offset that is not an address or after one.
#pragma once

#include "win32/kernel_modules.h"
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

// The entry points, each once: X(ordinal, name, parameters) for DB_<name>. Every list below is
// made from this one: the declarations, the ordinal enum, the export names, each driver's export
// table, and the function record a host binds by ordinal. Every driver exports 1-47; 48 is
// jetbridge's only. (The filters and the applet list their own exports the same way.)
#define DB_SHARED_ENTRY_POINTS(X)                                                                            \
    X(1, Init, (DbDriverBlock * block, DbConnection * connection))                                           \
    X(2, Exit, (DbConnection connection))                                                                    \
    X(3, TblOpen,                                                                                            \
      (DbConnection connection, const char* path, char* tableName, char* connect, DbTableDef* definition,    \
       uint32_t flags, DbTable* table))                                                                      \
    X(4, TblClose, (DbTable table))                                                                          \
    X(5, TblNRecs, (DbTable table, int32_t * count))                                                         \
    X(6, TblCreate, (DbConnection connection, DbTableDef * definition))                                      \
    X(7, RecBufOpen, (DbTable table, DbRecBuf * buffer))                                                     \
    X(8, RecBufClose, (DbRecBuf buffer))                                                                     \
    X(9, RecBufEmpty, (DbRecBuf buffer))                                                                     \
    X(10, RecBufCopy, (DbRecBuf source, DbRecBuf destination))                                               \
    X(11, RecGet, (DbTable table, DbRecBuf buffer))                                                          \
    X(12, RecUpdate, ())                                                                                     \
    X(13, RecAppend, (DbTable table, DbRecBuf buffer))                                                       \
    X(14, RecInsert, (DbTable table, DbRecBuf buffer))                                                       \
    X(15, RecDelete, (DbTable table))                                                                        \
    X(16, RecFirst, (DbTable table))                                                                         \
    X(17, RecNext, (DbTable table))                                                                          \
    X(18, RecPrev, (DbTable table))                                                                          \
    X(19, RecLast, (DbTable table))                                                                          \
    X(20, RecGoto, (DbTable table, uint32_t number))                                                         \
    X(21, RecNFlds, (DbTable table, int16_t * count))                                                        \
    X(22, RecNum, (DbTable table, int32_t * number))                                                         \
    X(23, FldGetName, (DbTable table, uint32_t index, char** name))                                          \
    X(24, FldGetLength, (DbTable table, uint32_t index, int16_t * length))                                   \
    X(25, FldGetType, (DbTable table, uint32_t index, int16_t * type))                                       \
    X(26, FldGetHandle, (DbTable table, const char* name, int32_t* index))                                   \
    X(27, FldBlank, (DbRecBuf buffer, uint32_t index, int16_t * blank))                                      \
    X(28, FldPutBlank, (DbRecBuf buffer, uint32_t index))                                                    \
    X(29, FldGet, (DbFieldRequest * request))                                                                \
    X(30, FldPut, (DbRecBuf buffer, uint32_t index, uint16_t length, const void* value))                     \
    X(31, FldGetByte,                                                                                        \
      (DbRecBuf buffer, uint32_t index, int16_t mode, void* destination, uint16_t count, int16_t* got))      \
    X(32, FldPutByte, ())                                                                                    \
    X(33, FldFind, (DbTable table, const void* value, uint16_t length, int16_t mode))                        \
    X(34, GetInfo, (HMODULE module, char* name, int16_t* kind, int16_t* version, int16_t* reserved))         \
    X(35, RecSearch, (DbTable table, DbRecBuf buffer, uint32_t value, int16_t mode))                         \
    X(36, FldGetBlobLength, ())                                                                              \
    X(37, NetTblLock, ())                                                                                    \
    X(38, NetTblUnlock, ())                                                                                  \
    X(39, NetRecLock, (uint32_t value, DbLockToken * token))                                                 \
    X(40, NetRecUnlock, (uint32_t value, DbLockToken token))                                                 \
    X(41, NetRecLocked, (uint32_t value, int16_t * locked))                                                  \
    X(42, NetErrUser, ())                                                                                    \
    X(43, NetUserName, ())                                                                                   \
    X(44, IndexCreate, ())                                                                                   \
    X(45, IndexDelete, ())                                                                                   \
    X(46, TblCopy, ())                                                                                       \
    X(47, TblAdd, ())
#define DB_JET_ENTRY_POINTS(X) X(48, GetErrorMessage, (char* buffer))
#define DB_ENTRY_POINTS(X) DB_SHARED_ENTRY_POINTS(X) DB_JET_ENTRY_POINTS(X)

extern "C" {
#define DB_DECLARE(ordinal, name, parameters) DbStatus DB_##name parameters;
DB_ENTRY_POINTS(DB_DECLARE)
#undef DB_DECLARE
}

// The entry points by ordinal, for hosts that bind a driver at run time.
enum DbOrdinal : WORD {
#define DB_ORDINAL(ordinal, name, parameters) kOrd##name = ordinal,
    DB_ENTRY_POINTS(DB_ORDINAL)
#undef DB_ORDINAL
};
constexpr WORD kDbSharedOrdinals = 47; // 1-47, exported by every driver
constexpr WORD kDbOrdinals = 48;

// Export names by ordinal (index 0 unused).
#define DB_NAME(ordinal, name, parameters) "DB_" #name,
inline constexpr const char* kDbExportNames[] = {nullptr, DB_ENTRY_POINTS(DB_NAME)};
#undef DB_NAME

namespace dbdetail {
// The list is in ordinal order, so a name's index is its ordinal.
constexpr bool OrdinalsInOrder() {
    const WORD ordinals[] = {
#define DB_ORDINAL_VALUE(ordinal, name, parameters) ordinal,
        DB_ENTRY_POINTS(DB_ORDINAL_VALUE)
#undef DB_ORDINAL_VALUE
    };
    for (WORD i = 0; i < kDbOrdinals; ++i)
        if (ordinals[i] != i + 1) return false;
    return true;
}
static_assert(OrdinalsInOrder() && sizeof kDbExportNames / sizeof kDbExportNames[0] == kDbOrdinals + 1);
} // namespace dbdetail

// The one place where the drivers' export names differ: keybridge spells the two unlock hooks
// (ordinals 38 and 40) "UnLock".
enum class DbSpelling { Standard, UnLock };
constexpr const char* DbExportName(WORD ordinal, DbSpelling spelling) {
    if (spelling == DbSpelling::UnLock && ordinal == kOrdNetTblUnlock) return "DB_NetTblUnLock";
    if (spelling == DbSpelling::UnLock && ordinal == kOrdNetRecUnlock) return "DB_NetRecUnLock";
    return ordinal >= 1 && ordinal <= kDbOrdinals ? kDbExportNames[ordinal] : nullptr;
}

// Rows of a driver's export table (the SUITE_EXPORTS list of win32/module_exports.h):
//     SUITE_EXPORTS_BEGIN
//     DB_SHARED_ENTRY_POINTS(DB_EXPORT)
//     SUITE_EXPORTS_END
#define DB_EXPORT(ordinal, name, parameters)                                                                 \
    SUITE_EXPORT_NAMED(DbExportName(ordinal, DbSpelling::Standard), DB_##name, ordinal)
#define DB_EXPORT_UNLOCK(ordinal, name, parameters)                                                          \
    SUITE_EXPORT_NAMED(DbExportName(ordinal, DbSpelling::UnLock), DB_##name, ordinal)

// A host's record of a driver's entry points, bound by ordinal.
struct DbDriverFunctions {
#define DB_MEMBER(ordinal, name, parameters) decltype(&DB_##name) name = nullptr;
    DB_ENTRY_POINTS(DB_MEMBER)
#undef DB_MEMBER
};

// Binds every entry point the module exports by ordinal (the others stay null); false when one
// of the shared ordinals 1-47 is missing, so the module is not a driver.
inline bool DbBindDriver(HMODULE module, DbDriverFunctions& functions) {
    bool complete = true;
#define DB_BIND(ordinal, name, parameters)                                                                   \
    functions.name =                                                                                         \
        reinterpret_cast<decltype(functions.name)>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));       \
    complete = complete && (functions.name != nullptr || ordinal > kDbSharedOrdinals);
    DB_ENTRY_POINTS(DB_BIND)
#undef DB_BIND
    return complete;
}
