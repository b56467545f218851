// Memory manager: movable blocks addressed by 32-bit MemHandles, and the wait cursor.
//
// A MemHandle packs a table index (high 16 bits) and a slot (low 16 bits), both 3..7999; the
// first handle after start is 0x30003. A locked address stays valid until the block is resized
// or freed; locking pins and counts nothing.
#pragma once

#include <cstdint>
#include <source_location>

typedef uint32_t MemHandle;

// Open/close pairs; the close that brings the count to exactly 0 frees every block.
int MemInit();
int MemTerm();

// The two leading words are ignored (callers pass 1 and 0). Zero-filled; 0 on failure.
MemHandle MemAlloc(int flags1, int flags2, int32_t size);
// Keeps the handle; 0 on failure with the old block unchanged. Added bytes are not cleared.
MemHandle MemReAlloc(MemHandle handle, int32_t size, int flags);
MemHandle MemDuplicate(MemHandle handle, int flags);
// The block's current address, or null for an invalid handle.
void* MemLock(MemHandle handle, int mode);
int MemUnlock(MemHandle handle);
int MemFree(MemHandle handle);
int32_t MemSize(MemHandle handle);

int MemAllocLock(MemHandle* handle, void** address, int32_t size);
// As MemAllocLock; on failure reports error 1000 with the caller's module and line.
int MemAllocLockChecked(MemHandle* handle, void** address, int32_t size, const char* module, int line,
                        std::source_location where = std::source_location::current());
int MemReAllocLock(MemHandle* handle, void** address, int32_t size);
int MemFreeHandle(MemHandle* handle);
int MemCopy(void* destination, const void* source, int32_t count);

// Frees a Windows global memory block held in a variable and clears the variable.
void GlobalFreeAndClear(void** globalHandle);

// Wait cursor: nested Begin/End pairs; only the outermost End restores the previous cursor.
void WaitCursorInit();
void WaitCursorTerm();
void WaitCursorBegin();
void WaitCursorEnd();
void WaitCursorStep();
