// The indexed-file drivers (isambridge: term dictionaries of a data file and its index;
// keybridge: bare index tables) share this code. What differs between them is data in a
// Profile, and the operations that differ are rows of it.
//
// Connections, tables and buffers live on the process heap; the drivers own them from the
// call that makes them to the call that frees them.
#pragma once

#include "ctpimport.h"
#include "dbdriver.h"

#include <array>
#include <cstdint>

namespace dbix {

constexpr size_t kMaxSlots = 64;
constexpr size_t kKeyAreaSize = 256; // key lengths are at most 255

// Codes of a driver's own range (texts in its string table).
struct Codes {
    DbStatus startFailed; // the library does not start
    DbStatus noSlot;      // no free file-number slot
    DbStatus indexOpen;   // the index file does not open
    DbStatus indexCreate; // the index file cannot be created
    DbStatus keyNotFound;
    DbStatus dataOpen; // the data file does not open (isambridge)
};

struct Profile;

} // namespace dbix

struct DbConnectionBlock {
    const dbix::Profile* profile;
    DbDriverBlock* block;
    std::array<uint16_t, dbix::kMaxSlots> slots; // 0 free, 1 taken; the profile says how many count
};

struct DbTableBlock {
    const dbix::Profile* profile;
    DbConnectionBlock* connection;
    DbDriverBlock* block;
    uint16_t keyLength;
    uint16_t recordLength; // isambridge
    uint16_t areaLength;   // of its record buffers: the record (isambridge) or the key
    int16_t indexFile;
    int16_t dataFile; // isambridge
    int16_t fieldCount;
    DbFieldDesc* fields;
    std::array<uint8_t, dbix::kKeyAreaSize> currentKey;
    uint32_t position; // current record position; 0 none
    std::array<uint8_t, dbix::kKeyAreaSize> searchKey;
};

struct DbRecBufBlock {
    DbTableBlock* table;
    uint16_t areaLength;
    uint32_t position;
    uint8_t* area; // areaLength bytes, in the same heap block
};

namespace dbix {

struct Profile {
    uint16_t driverByte; // high byte of the field types
    int16_t kind;        // DB_GetInfo
    uint16_t slotCount;
    int16_t firstFile; // file number of slot 0
    Codes codes;
    uint8_t emptyFill;     // DB_RecBufEmpty
    bool clearsBlockState; // DB_Exit zeroes the block's second word at the last connection
    // DB_TblCreate: added to the first field's length, the probing open's mode, the creation's
    // trailing arguments.
    uint16_t createKeyExtra;
    int16_t probeMode;
    std::array<int16_t, 5> createArgs;

    // The operations that differ.
    // Takes the slots, opens the files and makes the table; on failure gives back what it took.
    DbStatus (*open)(DbConnectionBlock& connection, const char* path, DbTableBlock*& table);
    DbStatus (*recGet)(DbTableBlock& table, DbRecBufBlock& buffer);
    DbStatus (*fieldBlank)(DbRecBufBlock& buffer, uint32_t index, int16_t& blank);
    DbStatus (*fieldPutBlank)(DbRecBufBlock& buffer, uint32_t index);
    DbStatus (*fieldGet)(DbRecBufBlock& buffer, uint32_t index, DbFieldRequest& request);
    DbStatus (*fieldPut)(DbRecBufBlock& buffer, uint32_t index, uint16_t length, const void* value);
    DbStatus (*find)(DbTableBlock& table, const void* value, uint16_t length, int16_t mode);
    DbStatus (*search)(DbTableBlock& table, DbRecBufBlock& buffer);
};

extern const Profile kDictionaryProfile; // isambridge
extern const Profile kKeyTableProfile;   // keybridge

// The library bound by the first DB_Init (never null once a connection exists).
const CtpLibrary& Ctp();

// Shared pieces the profiles' operations use.
int TakeSlot(DbConnectionBlock& connection, int from);
// A new table of the connection with no files; null when out of memory.
DbTableBlock* NewTable(DbConnectionBlock& connection);
// Closes the table's open files, frees its slots, its fields and the table.
void DiscardTable(DbTableBlock* table);
void FreeSlot(DbConnectionBlock& connection, int16_t file);
DbFieldDesc* MakeFields(const char* name0, uint16_t type0, uint16_t length0, uint16_t offset0,
                        const char* name1, uint16_t type1, uint16_t length1, uint16_t offset1);
DbStatus LibraryStatus(int16_t status);

// The DB_* functions, each driver's exports forward here.
DbStatus GetInfo(const Profile& profile, char* name, int16_t* kind, int16_t* version, int16_t* reserved);
DbStatus Init(const Profile& profile, DbDriverBlock* block, DbConnection* out);
DbStatus Exit(DbConnection connection);
DbStatus TblOpen(DbConnection connection, const char* path, DbTableDef* definition, DbTable* out);
DbStatus TblClose(DbTable table);
DbStatus TblNRecs(DbTable table, int32_t* count);
DbStatus TblCreate(DbConnection connection, DbTableDef* definition);
DbStatus RecBufOpen(DbTable table, DbRecBuf* out);
DbStatus RecBufClose(DbRecBuf buffer);
DbStatus RecBufEmpty(DbRecBuf buffer);
DbStatus RecBufCopy(DbRecBuf source, DbRecBuf destination);
DbStatus RecGet(DbTable table, DbRecBuf buffer);
DbStatus RecInsert(DbTable table, DbRecBuf buffer);
DbStatus RecDelete(DbTable table);
DbStatus RecFirst(DbTable table);
DbStatus RecNext(DbTable table);
DbStatus RecPrev(DbTable table);
DbStatus RecLast(DbTable table);
DbStatus RecGoto(DbTable table, uint32_t number);
DbStatus RecNFlds(DbTable table, int16_t* count);
DbStatus RecNum(DbTable table, int32_t* number);
DbStatus FldGetName(DbTable table, uint32_t index, char** name);
DbStatus FldGetLength(DbTable table, uint32_t index, int16_t* length);
DbStatus FldGetType(DbTable table, uint32_t index, int16_t* type);
DbStatus FldGetHandle(DbTable table, const char* name, int32_t* index);
DbStatus FldBlank(DbRecBuf buffer, uint32_t index, int16_t* blank);
DbStatus FldPutBlank(DbRecBuf buffer, uint32_t index);
DbStatus FldGet(DbFieldRequest* request);
DbStatus FldPut(DbRecBuf buffer, uint32_t index, uint16_t length, const void* value);
DbStatus FldFind(DbTable table, const void* value, uint16_t length, int16_t mode);
DbStatus RecSearch(DbTable table, DbRecBuf buffer);
DbStatus NetRecLocked(int16_t* locked);

} // namespace dbix
