// Keyed lists in one movable block. Every edit lays the block out anew: growing resizes before
// bytes move, shrinking moves before it resizes, and the block is locked again after a resize.
#include "listman.h"
#include "msgbox.h"

#include <cstring>
#include <vector>

namespace {

const char kModule[] = "listman.cpp";
// The source lines the error box reports: the original module's, which users and support quote,
// so they stay as they are whatever our own line numbers become.
enum ReportedLine : int {
    kLineResize = 719,
    kLineAppendLock = 867,
    kLineInsertLock = 937,
    kLineRemoveLock = 1055,
    kLineGrowLock = 1099,
    kLineShrinkLock = 1131,
    kLineCreateAlloc = 2485,
    kLineCreateLock = 2491,
    kLineEnumLock = 2778,
    kLineGetLock = 2901,
    kLineSetLock = 2967,
};
constexpr int32_t kHeader = 16;

struct Header {
    uint32_t total, count, offsets, keys;
};

uint32_t Word(const void* block, uint32_t byteOffset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const BYTE*>(block) + byteOffset, 4);
    return v;
}
void SetWord(void* block, uint32_t byteOffset, uint32_t v) {
    std::memcpy(static_cast<BYTE*>(block) + byteOffset, &v, 4);
}
Header ReadHeader(const void* block) {
    return {Word(block, 0), Word(block, 4), Word(block, 8), Word(block, 12)};
}
void WriteHeader(void* block, const Header& h) {
    SetWord(block, 0, h.total);
    SetWord(block, 4, h.count);
    SetWord(block, 8, h.offsets);
    SetWord(block, 12, h.keys);
}
uint32_t OffsetOf(const void* block, const Header& h, uint32_t i) {
    return Word(block, h.offsets + 4 * i);
}
uint32_t KeyOf(const void* block, const Header& h, uint32_t i) {
    return Word(block, h.keys + 4 * (h.count - 1 - i));
}
BYTE* Bytes(void* block) {
    return static_cast<BYTE*>(block);
}

// Resizes the list's block and locks it again; reports kErrResize, or kErrLock at `lockLine`, on failure.
BYTE* ListManResize(KeyedList list, uint32_t size, int lockLine) {
    if (!MemReAlloc(list, static_cast<int32_t>(size), 0)) {
        ErrReport(kErrResize, kModule, kLineResize, nullptr, 0);
        return nullptr;
    }
    auto* block = static_cast<BYTE*>(MemLock(list, 2));
    if (!block) ErrReport(kErrLock, kModule, lockLine, nullptr, 0);
    return block;
}

BYTE* Lock(KeyedList list, int line) {
    auto* block = static_cast<BYTE*>(MemLock(list, 2));
    if (!block) ErrReport(kErrLock, kModule, line, nullptr, 0);
    return block;
}

// One edit of the list: item `index` gets `size` new bytes (`data`, or zeros) and `key`;
// `insert` opens a new item there, otherwise the item's data is replaced; `remove` drops it.
struct Edit {
    uint32_t index;
    uint32_t key;
    const void* data;
    uint32_t size;
    bool insert;
    bool remove;
};

// Lays the list out again with the edit applied. The block grows before bytes move and
// shrinks after; a failed resize leaves the list as it was.
bool Apply(KeyedList list, const Edit& e, int lockLine) {
    BYTE* block = static_cast<BYTE*>(MemLock(list, 2));
    Header h = ReadHeader(block);
    uint32_t reserved = h.offsets - kHeader;
    uint32_t count = h.count + (e.insert ? 1 : 0) - (e.remove ? 1 : 0);
    uint32_t oldSize = e.insert ? 0 : OffsetOf(block, h, e.index + 1) - OffsetOf(block, h, e.index);
    uint32_t newSize = e.remove ? 0 : e.size;
    uint32_t total = h.total + newSize - oldSize + (e.insert ? 8 : 0) - (e.remove ? 8 : 0);

    // The old contents, item by item, with the edit applied.
    std::vector<uint32_t> keys, sizes;
    std::vector<BYTE> data;
    for (uint32_t i = 0; i <= h.count; ++i) {
        if (i == e.index && !e.remove) {
            keys.push_back(e.key);
            sizes.push_back(e.size);
            size_t at = data.size();
            data.resize(at + e.size);
            if (e.data) std::memcpy(data.data() + at, e.data, e.size);
            if (!e.insert) continue;
        }
        if (i == h.count) break;
        if (i == e.index && e.remove) continue;
        uint32_t start = OffsetOf(block, h, i), size = OffsetOf(block, h, i + 1) - start;
        keys.push_back(KeyOf(block, h, i));
        sizes.push_back(size);
        data.insert(data.end(), block + start, block + start + size);
    }
    if (total > h.total) {
        block = ListManResize(list, total, lockLine);
        if (!block) return false;
    }
    Header n = {total, count, kHeader + reserved, kHeader + reserved + 4 * (count + 1)};
    WriteHeader(block, n);
    uint32_t offset = n.keys + 4 * count;
    for (uint32_t i = 0; i < count; ++i) {
        SetWord(block, n.offsets + 4 * i, offset);
        SetWord(block, n.keys + 4 * (count - 1 - i), keys[i]);
        offset += sizes[i];
    }
    SetWord(block, n.offsets + 4 * count, offset);
    if (!data.empty()) std::memcpy(block + n.keys + 4 * count, data.data(), data.size());
    if (total < h.total) return ListManResize(list, total, lockLine) != nullptr;
    return true;
}

} // namespace

void* ListManFind(void* block, uint32_t key, int32_t* size) {
    Header h = ReadHeader(block);
    for (uint32_t i = 0; i < h.count; ++i) {
        uint32_t k = KeyOf(block, h, i);
        if (k == key) {
            uint32_t start = OffsetOf(block, h, i);
            if (size) *size = static_cast<int32_t>(OffsetOf(block, h, i + 1) - start);
            return Bytes(block) + start;
        }
        if (k < key) break;
    }
    if (size) *size = 0;
    return nullptr;
}

void* ListManItemAt(void* block, int32_t index, int32_t* offset, int32_t* size) {
    Header h = ReadHeader(block);
    if (index < 0 || static_cast<uint32_t>(index) >= h.count) return nullptr;
    uint32_t start = OffsetOf(block, h, index);
    if (offset) *offset = static_cast<int32_t>(start);
    if (size) *size = static_cast<int32_t>(OffsetOf(block, h, index + 1) - start);
    return Bytes(block) + start;
}

KeyedList ListManCreate(int32_t reservedBytes) {
    if (reservedBytes < 0) reservedBytes = 0;
    uint32_t total = 20 + static_cast<uint32_t>(reservedBytes);
    MemHandle list = MemAlloc(1, 0, static_cast<int32_t>(total));
    if (!list) {
        ErrReport(kErrNoMemory, kModule, kLineCreateAlloc, nullptr, 0);
        return 0;
    }
    void* block = MemLock(list, 2);
    if (!block) {
        MemFree(list);
        ErrReport(kErrLock, kModule, kLineCreateLock, nullptr, 0);
        return 0;
    }
    uint32_t offsets = kHeader + static_cast<uint32_t>(reservedBytes);
    WriteHeader(block, {total, 0, offsets, offsets + 4});
    SetWord(block, offsets, total);
    return list;
}

int ListManDestroy(KeyedList list) {
    return MemFree(list);
}

int ListManSetItem(KeyedList list, uint32_t key, const void* data, int32_t size) {
    BYTE* block = Lock(list, kLineSetLock);
    if (!block) return -1;
    if (size < 0) size = 0;
    Header h = ReadHeader(block);
    bool ok = true;
    uint32_t i = 0;
    for (; i < h.count; ++i) {
        uint32_t k = KeyOf(block, h, i);
        if (k == key) {
            uint32_t old = OffsetOf(block, h, i + 1) - OffsetOf(block, h, i);
            if (size == 0)
                ok = Apply(list, {i, key, nullptr, 0, false, true}, kLineRemoveLock);
            else
                ok = Apply(list, {i, key, data, uint32_t(size), false, false},
                           uint32_t(size) > old ? kLineGrowLock : kLineShrinkLock);
            break;
        }
        if (k < key && size) {
            ok = Apply(list, {i, key, data, uint32_t(size), true, false}, kLineInsertLock);
            break;
        }
    }
    if (i == h.count && size)
        ok = Apply(list, {h.count, key, data, uint32_t(size), true, false}, kLineAppendLock);
    MemUnlock(list);
    return ok ? 0 : -1;
}

int32_t ListManGetItem(KeyedList list, uint32_t key, void* buffer, int32_t bufferSize) {
    BYTE* block = Lock(list, kLineGetLock);
    if (!block) return -1;
    int32_t size = 0;
    void* item = ListManFind(block, key, &size);
    int32_t n = 0;
    if (item) {
        n = bufferSize < size ? bufferSize : size;
        if (n < 0) n = 0;
        if (buffer) std::memcpy(buffer, item, static_cast<size_t>(n));
    }
    MemUnlock(list);
    return n;
}

int ListManHasItem(KeyedList list, uint32_t key) {
    void* block = MemLock(list, 2);
    if (!block) return 0;
    int32_t size = 0;
    bool has = ListManFind(block, key, &size) && size != 0;
    MemUnlock(list);
    return has ? 1 : 0;
}

int32_t ListManEnum(KeyedList list, ListManEnumProc proc, intptr_t user) {
    BYTE* block = Lock(list, kLineEnumLock);
    if (!block) return -1;
    Header h = ReadHeader(block);
    for (uint32_t i = 0; i < h.count; ++i) {
        uint32_t start = OffsetOf(block, h, i);
        int32_t size = static_cast<int32_t>(OffsetOf(block, h, i + 1) - start);
        if (!proc(block + start, KeyOf(block, h, i), size, user)) break;
    }
    MemUnlock(list);
    return static_cast<int32_t>(h.count);
}
