// The DB_* functions of the indexed-file drivers (isambridge, keybridge), compiled into each
// module: they forward to the shared code with the module's profile (ixexports.h says what a
// module supplies; the module's export table names them).
#include "ixexports.h"

#include "dbdriver.h"
#include "indexed.h"

#include "win32/kernel.h"
#include "win32/module_exports.h"

// Gives the shared functions their exported C names. DB_Init and DB_GetInfo supply kModuleProfile;
// later calls find the profile through the connection, table or buffer they are given, so handles
// must come from this same interface. Control normally runs from DB_Init to DB_TblOpen, then to
// buffers, moves and field calls, and back through the matching close calls to DB_Exit. Record
// locking is answered here with fixed results and keeps no state.
extern "C" DbStatus DB_Init(DbDriverBlock* block, DbConnection* connection) {
    return dbix::Init(dbix::kModuleProfile, block, connection);
}
extern "C" DbStatus DB_Exit(DbConnection connection) {
    return dbix::Exit(connection);
}
// The two unnamed strings and the unnamed number belong to the signature but are ignored, so
// nothing passed there affects how the table opens.
extern "C" DbStatus DB_TblOpen(DbConnection connection, const char* path, char*, char*,
                               DbTableDef* definition, uint32_t, DbTable* table) {
    return dbix::TblOpen(connection, path, definition, table);
}
extern "C" DbStatus DB_TblClose(DbTable table) {
    return dbix::TblClose(table);
}
extern "C" DbStatus DB_TblNRecs(DbTable table, int32_t* count) {
    return dbix::TblNRecs(table, count);
}
extern "C" DbStatus DB_TblCreate(DbConnection connection, DbTableDef* definition) {
    return dbix::TblCreate(connection, definition);
}
extern "C" DbStatus DB_RecBufOpen(DbTable table, DbRecBuf* buffer) {
    return dbix::RecBufOpen(table, buffer);
}
extern "C" DbStatus DB_RecBufClose(DbRecBuf buffer) {
    return dbix::RecBufClose(buffer);
}
extern "C" DbStatus DB_RecBufEmpty(DbRecBuf buffer) {
    return dbix::RecBufEmpty(buffer);
}
extern "C" DbStatus DB_RecBufCopy(DbRecBuf source, DbRecBuf destination) {
    return dbix::RecBufCopy(source, destination);
}
extern "C" DbStatus DB_RecGet(DbTable table, DbRecBuf buffer) {
    return dbix::RecGet(table, buffer);
}
// Does the same as DB_RecInsert: an index places an entry by its key, so there is no separate end
// to append to.
extern "C" DbStatus DB_RecAppend(DbTable table, DbRecBuf buffer) {
    return dbix::RecInsert(table, buffer);
}
extern "C" DbStatus DB_RecInsert(DbTable table, DbRecBuf buffer) {
    return dbix::RecInsert(table, buffer);
}
extern "C" DbStatus DB_RecDelete(DbTable table) {
    return dbix::RecDelete(table);
}
extern "C" DbStatus DB_RecFirst(DbTable table) {
    return dbix::RecFirst(table);
}
extern "C" DbStatus DB_RecNext(DbTable table) {
    return dbix::RecNext(table);
}
extern "C" DbStatus DB_RecPrev(DbTable table) {
    return dbix::RecPrev(table);
}
extern "C" DbStatus DB_RecLast(DbTable table) {
    return dbix::RecLast(table);
}
extern "C" DbStatus DB_RecGoto(DbTable table, uint32_t number) {
    return dbix::RecGoto(table, number);
}
extern "C" DbStatus DB_RecNFlds(DbTable table, int16_t* count) {
    return dbix::RecNFlds(table, count);
}
extern "C" DbStatus DB_RecNum(DbTable table, int32_t* number) {
    return dbix::RecNum(table, number);
}
extern "C" DbStatus DB_FldGetName(DbTable table, uint32_t index, char** name) {
    return dbix::FldGetName(table, index, name);
}
extern "C" DbStatus DB_FldGetLength(DbTable table, uint32_t index, int16_t* length) {
    return dbix::FldGetLength(table, index, length);
}
extern "C" DbStatus DB_FldGetType(DbTable table, uint32_t index, int16_t* type) {
    return dbix::FldGetType(table, index, type);
}
extern "C" DbStatus DB_FldGetHandle(DbTable table, const char* name, int32_t* index) {
    return dbix::FldGetHandle(table, name, index);
}
extern "C" DbStatus DB_FldBlank(DbRecBuf buffer, uint32_t index, int16_t* blank) {
    return dbix::FldBlank(buffer, index, blank);
}
extern "C" DbStatus DB_FldPutBlank(DbRecBuf buffer, uint32_t index) {
    return dbix::FldPutBlank(buffer, index);
}
extern "C" DbStatus DB_FldGet(DbFieldRequest* request) {
    return dbix::FldGet(request);
}
extern "C" DbStatus DB_FldPut(DbRecBuf buffer, uint32_t index, uint16_t length, const void* value) {
    return dbix::FldPut(buffer, index, length, value);
}
// Returns its status without touching the output pointers, so the caller must not read them
// afterwards.
extern "C" DbStatus DB_FldGetByte(DbRecBuf, uint32_t, int16_t, void*, uint16_t, int16_t*) {
    return kDbNotSupported;
}
extern "C" DbStatus DB_FldFind(DbTable table, const void* value, uint16_t length, int16_t mode) {
    return dbix::FldFind(table, value, length, mode);
}
// Needs neither a connection nor the bound library, so it can be called before DB_Init. The module
// handle is ignored.
extern "C" DbStatus DB_GetInfo(HMODULE, char* name, int16_t* kind, int16_t* version, int16_t* reserved) {
    return dbix::GetInfo(dbix::kModuleProfile, name, kind, version, reserved);
}
// The last two arguments are ignored; the table and the buffer alone decide the search.
extern "C" DbStatus DB_RecSearch(DbTable table, DbRecBuf buffer, uint32_t, int16_t) {
    return dbix::RecSearch(table, buffer);
}
// Reports success without taking a lock or writing the token, which stays as the caller left it.
extern "C" DbStatus DB_NetRecLock(uint32_t, DbLockToken*) {
    return kDbOk;
}
// keybridge exports it as DB_NetRecUnLock.
extern "C" DbStatus DB_NetRecUnlock(uint32_t, DbLockToken) {
    // DB_NetRecLock took nothing, so there is nothing to release and the token is not looked at.
    return kDbOk;
}
extern "C" DbStatus DB_NetRecLocked(uint32_t, int16_t* locked) {
    return dbix::NetRecLocked(locked);
}

// Every load and unload reason is accepted.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    // Returning FALSE on process attach would make the load fail. CTPWIN3 is loaded from DB_Init
    // and not here, because loading another library inside DllMain can deadlock on the loader
    // lock.
    return TRUE;
}

SUITE_MODULE_ENTRY(DllMain)
