// Indexed blocks of strings in one process-heap allocation, in which the filters keep their
// templates and character tables: a 16-bit total size, a 16-bit slot count, one 16-bit offset per
// slot, then the NUL-terminated strings.
#pragma once

#include <cstdint>

typedef struct StringBlockData* StringBlock;

// Makes a block of `slots` empty strings in `block`, releasing the block it held; false (and no
// block) when the allocation fails.
bool StringBlockCreate(StringBlock& block, uint16_t slots);
// Releases the block and clears the handle; nothing for none.
void StringBlockFree(StringBlock& block);
// Stores a copy of `text` in slot `index`. False, with the block as it was, when there is no such
// slot, the block would pass 65535 bytes, or the reallocation fails.
bool StringBlockStore(StringBlock& block, uint16_t index, const char* text);
// Slot `index`, "" for a missing block or slot.
const char* StringBlockAt(StringBlock block, uint16_t index);
uint16_t StringBlockSize(StringBlock block);
