// The exported entry points of the library, by name and by ordinal.
#include "ctpwin3.h"

#include "ctpapi.h"

#include "win32/module_exports.h"

#define CTP_EXPORT extern "C"

CTP_EXPORT int16_t CtpStart(int16_t, int16_t files, int16_t) {
    return ctp::Start(files);
}

CTP_EXPORT int16_t CtpOpenFile(int16_t file, const char* name, int16_t mode) {
    return ctp::OpenFile(file, name, mode);
}

CTP_EXPORT int16_t CtpFileLength(int16_t file, int16_t which) {
    return ctp::FileLength(file, which);
}

CTP_EXPORT int16_t CtpCloseFile(int16_t file, int16_t) {
    return ctp::CloseFile(file);
}

CTP_EXPORT int32_t CtpKeyCount(int16_t file) {
    return ctp::KeyCount(file);
}

CTP_EXPORT int16_t CtpCreateIndex(int16_t file, const char* name, int16_t keyLength, int16_t keyType,
                                  int16_t duplicates, int16_t option1, int16_t option2, int16_t option3) {
    ctp::IndexOptions options;
    options.keyLength = static_cast<uint16_t>(keyLength);
    options.keyType = static_cast<uint16_t>(keyType);
    options.duplicates = duplicates != 0;
    options.reserved = {static_cast<uint16_t>(option1), static_cast<uint16_t>(option2),
                        static_cast<uint16_t>(option3)};
    return ctp::CreateIndex(file, name, options);
}

CTP_EXPORT int16_t CtpRemoveFile(int16_t file) {
    return ctp::RemoveFile(file);
}

CTP_EXPORT int16_t CtpAddKey(int16_t file, const void* key, int32_t position, int16_t) {
    return ctp::AddKey(file, key, position);
}

CTP_EXPORT int16_t CtpDeleteKey(int16_t file, const void* key, int32_t position) {
    return ctp::DeleteKey(file, key, position);
}

CTP_EXPORT int32_t CtpFirstKey(int16_t file, void* keyArea) {
    return ctp::FirstKey(file, keyArea);
}
CTP_EXPORT int32_t CtpNextKey(int16_t file, void* keyArea) {
    return ctp::NextKey(file, keyArea);
}
CTP_EXPORT int32_t CtpPreviousKey(int16_t file, void* keyArea) {
    return ctp::PreviousKey(file, keyArea);
}
CTP_EXPORT int32_t CtpLastKey(int16_t file, void* keyArea) {
    return ctp::LastKey(file, keyArea);
}
CTP_EXPORT int32_t CtpEqualKey(int16_t file, const void* key) {
    return ctp::EqualKey(file, key);
}

CTP_EXPORT int32_t CtpKeyAtLeast(int16_t file, const void* target, void* keyArea) {
    return ctp::KeyAtLeast(file, target, keyArea);
}

CTP_EXPORT int16_t CtpReadRecord(int16_t file, int32_t position, void* recordArea) {
    return ctp::ReadRecord(file, position, recordArea);
}

SUITE_EXPORTS_BEGIN
SUITE_EXPORT_ENTRY(CtpAddKey, CTP_ORD_ADD_KEY)
SUITE_EXPORT_ENTRY(CtpCloseFile, CTP_ORD_CLOSE_FILE)
SUITE_EXPORT_ENTRY(CtpCreateIndex, CTP_ORD_CREATE_INDEX)
SUITE_EXPORT_ENTRY(CtpDeleteKey, CTP_ORD_DELETE_KEY)
SUITE_EXPORT_ENTRY(CtpRemoveFile, CTP_ORD_REMOVE_FILE)
SUITE_EXPORT_ENTRY(CtpEqualKey, CTP_ORD_EQUAL_KEY)
SUITE_EXPORT_ENTRY(CtpFirstKey, CTP_ORD_FIRST_KEY)
SUITE_EXPORT_ENTRY(CtpFileLength, CTP_ORD_FILE_LENGTH)
SUITE_EXPORT_ENTRY(CtpKeyAtLeast, CTP_ORD_KEY_AT_LEAST)
SUITE_EXPORT_ENTRY(CtpKeyCount, CTP_ORD_KEY_COUNT)
SUITE_EXPORT_ENTRY(CtpStart, CTP_ORD_START)
SUITE_EXPORT_ENTRY(CtpLastKey, CTP_ORD_LAST_KEY)
SUITE_EXPORT_ENTRY(CtpNextKey, CTP_ORD_NEXT_KEY)
SUITE_EXPORT_ENTRY(CtpOpenFile, CTP_ORD_OPEN_FILE)
SUITE_EXPORT_ENTRY(CtpPreviousKey, CTP_ORD_PREVIOUS_KEY)
SUITE_EXPORT_ENTRY(CtpReadRecord, CTP_ORD_READ_RECORD)
SUITE_EXPORTS_END
