// The exports of the indexed-file drivers (isambridge, keybridge), compiled into each module:
// the DB_* entry points by name and ordinal, forwarding to the shared code with the module's
// profile (ixexports.h says what a module supplies).
#include "ixexports.h"

#include "dbdriver.h"
#include "indexed.h"

#include "win32/kernel.h"
#include "win32/module_exports.h"

extern "C" DbStatus DB_Init(DbDriverBlock* block, DbConnection* connection) {
    return dbix::Init(dbix::kModuleProfile, block, connection);
}
extern "C" DbStatus DB_Exit(DbConnection connection) {
    return dbix::Exit(connection);
}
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
extern "C" DbStatus DB_RecUpdate() {
    return kDbNotSupported;
}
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
extern "C" DbStatus DB_FldGetByte(DbRecBuf, uint32_t, int16_t, void*, uint16_t, int16_t*) {
    return kDbNotSupported;
}
extern "C" DbStatus DB_FldPutByte() {
    return kDbNotSupported;
}
extern "C" DbStatus DB_FldFind(DbTable table, const void* value, uint16_t length, int16_t mode) {
    return dbix::FldFind(table, value, length, mode);
}
extern "C" DbStatus DB_GetInfo(HMODULE, char* name, int16_t* kind, int16_t* version, int16_t* reserved) {
    return dbix::GetInfo(dbix::kModuleProfile, name, kind, version, reserved);
}
extern "C" DbStatus DB_RecSearch(DbTable table, DbRecBuf buffer, uint32_t, int16_t) {
    return dbix::RecSearch(table, buffer);
}
extern "C" DbStatus DB_FldGetBlobLength() {
    return kDbNotSupported;
}
extern "C" DbStatus DB_NetTblLock() {
    return kDbOk;
}
// Exported under the module's own spelling only.
static DbStatus NetTblUnlock() {
    return kDbOk;
}
extern "C" DbStatus DB_NetRecLock(uint32_t, DbLockToken*) {
    return kDbOk;
}
static DbStatus NetRecUnlock(uint32_t, DbLockToken) {
    return kDbOk;
}
extern "C" DbStatus DB_NetRecLocked(uint32_t, int16_t* locked) {
    return dbix::NetRecLocked(locked);
}
extern "C" DbStatus DB_NetErrUser() {
    return kDbOk;
}
extern "C" DbStatus DB_NetUserName() {
    return kDbOk;
}
extern "C" DbStatus DB_IndexCreate() {
    return kDbNotSupported;
}
extern "C" DbStatus DB_IndexDelete() {
    return kDbNotSupported;
}
extern "C" DbStatus DB_TblCopy() {
    return kDbNotSupported;
}
extern "C" DbStatus DB_TblAdd() {
    return kDbNotSupported;
}

// Every load and unload reason is accepted.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

SUITE_EXPORTS_BEGIN
SUITE_EXPORT_ENTRY(DB_Init, 1)
SUITE_EXPORT_ENTRY(DB_Exit, 2)
SUITE_EXPORT_ENTRY(DB_TblOpen, 3)
SUITE_EXPORT_ENTRY(DB_TblClose, 4)
SUITE_EXPORT_ENTRY(DB_TblNRecs, 5)
SUITE_EXPORT_ENTRY(DB_TblCreate, 6)
SUITE_EXPORT_ENTRY(DB_RecBufOpen, 7)
SUITE_EXPORT_ENTRY(DB_RecBufClose, 8)
SUITE_EXPORT_ENTRY(DB_RecBufEmpty, 9)
SUITE_EXPORT_ENTRY(DB_RecBufCopy, 10)
SUITE_EXPORT_ENTRY(DB_RecGet, 11)
SUITE_EXPORT_ENTRY(DB_RecUpdate, 12)
SUITE_EXPORT_ENTRY(DB_RecAppend, 13)
SUITE_EXPORT_ENTRY(DB_RecInsert, 14)
SUITE_EXPORT_ENTRY(DB_RecDelete, 15)
SUITE_EXPORT_ENTRY(DB_RecFirst, 16)
SUITE_EXPORT_ENTRY(DB_RecNext, 17)
SUITE_EXPORT_ENTRY(DB_RecPrev, 18)
SUITE_EXPORT_ENTRY(DB_RecLast, 19)
SUITE_EXPORT_ENTRY(DB_RecGoto, 20)
SUITE_EXPORT_ENTRY(DB_RecNFlds, 21)
SUITE_EXPORT_ENTRY(DB_RecNum, 22)
SUITE_EXPORT_ENTRY(DB_FldGetName, 23)
SUITE_EXPORT_ENTRY(DB_FldGetLength, 24)
SUITE_EXPORT_ENTRY(DB_FldGetType, 25)
SUITE_EXPORT_ENTRY(DB_FldGetHandle, 26)
SUITE_EXPORT_ENTRY(DB_FldBlank, 27)
SUITE_EXPORT_ENTRY(DB_FldPutBlank, 28)
SUITE_EXPORT_ENTRY(DB_FldGet, 29)
SUITE_EXPORT_ENTRY(DB_FldPut, 30)
SUITE_EXPORT_ENTRY(DB_FldGetByte, 31)
SUITE_EXPORT_ENTRY(DB_FldPutByte, 32)
SUITE_EXPORT_ENTRY(DB_FldFind, 33)
SUITE_EXPORT_ENTRY(DB_GetInfo, 34)
SUITE_EXPORT_ENTRY(DB_RecSearch, 35)
SUITE_EXPORT_ENTRY(DB_FldGetBlobLength, 36)
SUITE_EXPORT_ENTRY(DB_NetTblLock, 37)
SUITE_EXPORT_NAMED(dbix::kNetTblUnlockName, NetTblUnlock, 38)
SUITE_EXPORT_ENTRY(DB_NetRecLock, 39)
SUITE_EXPORT_NAMED(dbix::kNetRecUnlockName, NetRecUnlock, 40)
SUITE_EXPORT_ENTRY(DB_NetRecLocked, 41)
SUITE_EXPORT_ENTRY(DB_NetErrUser, 42)
SUITE_EXPORT_ENTRY(DB_NetUserName, 43)
SUITE_EXPORT_ENTRY(DB_IndexCreate, 44)
SUITE_EXPORT_ENTRY(DB_IndexDelete, 45)
SUITE_EXPORT_ENTRY(DB_TblCopy, 46)
SUITE_EXPORT_ENTRY(DB_TblAdd, 47)
SUITE_EXPORTS_END
SUITE_MODULE_ENTRY(DllMain)
