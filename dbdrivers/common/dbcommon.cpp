// The entry points that every driver answers alike: the operations none of them supports (255
// whatever the arguments) and the table locking hooks, which lock nothing (0). Each driver
// module links its own copy; its export table names them.
#include "dbdriver.h"

extern "C" DbStatus DB_RecUpdate() {
    return kDbNotSupported;
}
extern "C" DbStatus DB_FldPutByte() {
    return kDbNotSupported;
}
extern "C" DbStatus DB_FldGetBlobLength() {
    return kDbNotSupported;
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

extern "C" DbStatus DB_NetTblLock() {
    return kDbOk;
}
// keybridge exports it as DB_NetTblUnLock (the symbols themselves are hidden).
extern "C" DbStatus DB_NetTblUnlock() {
    return kDbOk;
}
extern "C" DbStatus DB_NetErrUser() {
    return kDbOk;
}
extern "C" DbStatus DB_NetUserName() {
    return kDbOk;
}
