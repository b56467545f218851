// The file-number layer behind the library's exports (one table per process).
#pragma once

#include "ctpwin3.h"
#include "keyfile.h"

#include <cstdint>

namespace ctp {

int16_t Start(int16_t files);
int16_t OpenFile(int16_t file, const char* name, int16_t mode);
int16_t FileLength(int16_t file, int16_t which);
int16_t CloseFile(int16_t file);
int32_t KeyCount(int16_t file);
int16_t CreateIndex(int16_t file, const char* name, const IndexOptions& options);
int16_t RemoveFile(int16_t file);
int16_t AddKey(int16_t file, const void* key, int32_t position);
int16_t DeleteKey(int16_t file, const void* key, int32_t position);
int32_t FirstKey(int16_t file, void* keyArea);
int32_t NextKey(int16_t file, void* keyArea);
int32_t PreviousKey(int16_t file, void* keyArea);
int32_t LastKey(int16_t file, void* keyArea);
int32_t EqualKey(int16_t file, const void* key);
int32_t KeyAtLeast(int16_t file, const void* target, void* keyArea);
int16_t ReadRecord(int16_t file, int32_t position, void* recordArea);

} // namespace ctp
