// Keyed lists: 32-bit unsigned keys to items of any size, all in one memory-manager block.
//
// Block layout (32-bit words, offsets from the block start so the block may move):
//   total size | count | offset-table offset | key-table offset | reserved bytes |
//   offset table (count + 1 words, the last = total size) | key table (count words, reversed) |
//   item data. Items are in descending key order; keys are unique.
#pragma once

#include "walctl.h"
#include "win32/wintypes.h"

#include <cstdint>

typedef MemHandle KeyedList;

// Called per item with (item data, key, size, user word); return 0 to stop the walk.
typedef int (*ListManEnumProc)(void* data, uint32_t key, int32_t size, intptr_t user);

KeyedList ListManCreate(int32_t reservedBytes);
int ListManDestroy(KeyedList list);
// Replaces (size > 0), removes (size 0) or inserts in key order; 0 on success, -1 on failure.
int ListManSetItem(KeyedList list, uint32_t key, const void* data, int32_t size);
// Copies min(bufferSize, item size) bytes; returns that count, 0 when absent, -1 on failure.
int32_t ListManGetItem(KeyedList list, uint32_t key, void* buffer, int32_t bufferSize);
int ListManHasItem(KeyedList list, uint32_t key);
// Returns the item count (even when the walk stopped early), -1 on failure.
int32_t ListManEnum(KeyedList list, ListManEnumProc proc, intptr_t user);

// Operations on a locked block.
void* ListManFind(void* block, uint32_t key, int32_t* size);
void* ListManItemAt(void* block, int32_t index, int32_t* offset, int32_t* size);
