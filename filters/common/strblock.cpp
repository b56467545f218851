// String blocks: the header words are read and written through memcpy, the block being bytes.
#include "strblock.h"

#include "win32/kernel.h"

#include <cstring>

namespace {

// Two 16-bit words come first: the total size at byte 0 and the slot count at byte 2.
constexpr size_t kHeaderSize = 4;

uint8_t* Bytes(StringBlock block) {
    return reinterpret_cast<uint8_t*>(block);
}

uint16_t Word(StringBlock block, size_t at) {
    uint16_t v;
    std::memcpy(&v, Bytes(block) + at, 2);
    return v;
}

void SetWord(StringBlock block, size_t at, uint16_t v) {
    std::memcpy(Bytes(block) + at, &v, 2);
}

uint16_t Slots(StringBlock block) {
    return Word(block, 2);
}

size_t StringArea(StringBlock block) {
    return kHeaderSize + 2 * static_cast<size_t>(Slots(block));
}

// Counted from the start of the string area, not of the block, and unchecked: callers bound the
// index by Slots first.
uint16_t Offset(StringBlock block, uint16_t index) {
    return Word(block, kHeaderSize + 2 * static_cast<size_t>(index));
}

} // namespace

bool StringBlockCreate(StringBlock& block, uint16_t slots) {
    StringBlockFree(block);
    // Three bytes a slot, two for the offset and one for the NUL: 4 slots take 16 bytes, and 21843
    // slots are the most that fit the size word.
    size_t size = kHeaderSize + 3 * static_cast<size_t>(slots);
    if (size > 0xFFFF) return false;
    void* p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
    if (!p) return false;
    block = static_cast<StringBlock>(p);
    SetWord(block, 0, static_cast<uint16_t>(size));
    SetWord(block, 2, slots);
    for (uint16_t i = 0; i < slots; ++i) // every string empty: slot i at offset i
        SetWord(block, kHeaderSize + 2 * static_cast<size_t>(i), i);
    return true;
}

void StringBlockFree(StringBlock& block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
    block = nullptr;
}

bool StringBlockStore(StringBlock& block, uint16_t index, const char* text) {
    if (!block || index >= Slots(block)) return false;
    if (!text) text = "";
    size_t total = Word(block, 0);
    size_t area = StringArea(block);
    size_t at = area + Offset(block, index);
    size_t oldLength = std::strlen(reinterpret_cast<const char*>(Bytes(block) + at)) + 1;
    size_t newLength = std::strlen(text) + 1;
    size_t newTotal = total - oldLength + newLength;
    if (newTotal > 0xFFFF) return false; // the size word cannot hold more

    // Bytes of the strings after this one. Storing "abc" in slot 1 of a fresh 4-slot block gives
    // at = 13, tail = 16 - 14 = 2 and newTotal = 19.
    size_t tail = total - (at + oldLength);
    StringBlock target = block;
    // Growing comes before the move, which needs the room; shrinking comes after it, or the tail
    // would be cut off before it moved down.
    if (newTotal > total) {
        void* p = HeapReAlloc(GetProcessHeap(), 0, block, newTotal);
        if (!p) return false;
        target = static_cast<StringBlock>(p);
    }
    std::memmove(Bytes(target) + at + newLength, Bytes(target) + at + oldLength, tail);
    std::memcpy(Bytes(target) + at, text, newLength);
    if (newTotal < total) {
        void* p = HeapReAlloc(GetProcessHeap(), 0, target, newTotal);
        if (p) target = static_cast<StringBlock>(p); // a block that cannot shrink stays larger
    }
    block = target;
    SetWord(block, 0, static_cast<uint16_t>(newTotal));
    ptrdiff_t change = static_cast<ptrdiff_t>(newLength) - static_cast<ptrdiff_t>(oldLength);
    // Strings lie in slot order, so later offsets alone shift. A negative change wraps in 16 bits
    // to the right value: 5 - 3 gives 2.
    for (uint16_t j = index + 1; j < Slots(block); ++j)
        SetWord(block, kHeaderSize + 2 * static_cast<size_t>(j),
                static_cast<uint16_t>(Offset(block, j) + change));
    return true;
}

// The pointer leads into the block itself, so a later store or free can invalidate it.
const char* StringBlockAt(StringBlock block, uint16_t index) {
    if (!block || index >= Slots(block)) return "";
    return reinterpret_cast<const char*>(Bytes(block) + StringArea(block) + Offset(block, index));
}

uint16_t StringBlockSize(StringBlock block) {
    return block ? Word(block, 0) : 0;
}
