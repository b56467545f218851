// Memory manager: a master table of handle tables, each of 8000 words with a free list.
//
// Table layout (words): 0 capacity, 1 used count (3 header words + live slots), 2 free head,
// 3..capacity-1 slots. A live slot holds its block's address, a released one the index of the
// previous free head, a never-used one 0. Words are pointer-sized because slots hold addresses.
// Blocks come from the process heap with a 32-bit raw-size word (usable size + 4) in front of the
// usable bytes; the word sits in a 16-byte prefix so that the usable bytes stay aligned for any
// record a caller keeps there (doubles, pointers).
#include "walctl.h"
#include "msgbox.h"

#include "win32/kernel.h"

#include <cstring>

namespace {

constexpr uintptr_t kCapacity = 8000;
constexpr uintptr_t kFirstSlot = 3;
constexpr int32_t kPrefix = 16;     // bytes in front of the usable bytes
constexpr int32_t kRawOverhead = 4; // what the raw-size word counts beyond the usable bytes

enum : int { kWordCapacity = 0, kWordUsed = 1, kWordFreeHead = 2 };

uintptr_t* g_master = nullptr;
int32_t g_users = 0;

BYTE* RawAlloc(int32_t size) {
    if (size < 0 || size > INT32_MAX - kPrefix) return nullptr;
    HANDLE heap = GetProcessHeap();
    void* raw = HeapAlloc(heap, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(size) + kPrefix);
    if (!raw) {
        HeapCompact(heap, 0);
        raw = HeapAlloc(heap, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(size) + kPrefix);
    }
    if (!raw) return nullptr;
    uint32_t rawSize = static_cast<uint32_t>(size) + kRawOverhead;
    std::memcpy(raw, &rawSize, sizeof rawSize);
    return static_cast<BYTE*>(raw) + kPrefix;
}

void RawFree(void* usable) {
    HeapFree(GetProcessHeap(), 0, static_cast<BYTE*>(usable) - kPrefix);
}

int32_t UsableSize(const void* usable) {
    uint32_t rawSize;
    std::memcpy(&rawSize, static_cast<const BYTE*>(usable) - kPrefix, sizeof rawSize);
    return static_cast<int32_t>(rawSize) - kRawOverhead;
}

// A table of full capacity whose first slot holds `entry`.
uintptr_t* CreateTable(uintptr_t entry) {
    auto* table =
        static_cast<uintptr_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kCapacity * sizeof(uintptr_t)));
    if (!table) return nullptr;
    table[kWordCapacity] = kCapacity;
    table[kWordUsed] = kFirstSlot + 1;
    table[kWordFreeHead] = kFirstSlot + 1;
    table[kFirstSlot] = entry;
    return table;
}

// Takes the table's free head for `entry`; returns the slot index. The table has room.
uintptr_t TakeSlot(uintptr_t* table, uintptr_t entry) {
    uintptr_t slot = table[kWordFreeHead];
    uintptr_t link = table[slot];
    table[kWordFreeHead] = link != 0 ? link : slot + 1;
    table[slot] = entry;
    table[kWordUsed] += 1;
    return slot;
}

MemHandle MemAssignHandle(void* address) {
    uintptr_t entry = reinterpret_cast<uintptr_t>(address);
    if (!g_master) {
        uintptr_t* table = CreateTable(entry);
        if (!table) return 0;
        uintptr_t* master = CreateTable(reinterpret_cast<uintptr_t>(table));
        if (!master) {
            HeapFree(GetProcessHeap(), 0, table);
            return 0;
        }
        g_master = master;
        return (kFirstSlot << 16) | kFirstSlot;
    }
    for (uintptr_t m = kFirstSlot; m < g_master[kWordCapacity]; ++m) {
        auto* table = reinterpret_cast<uintptr_t*>(g_master[m]);
        if (!table) break;
        if (table[kWordUsed] < table[kWordCapacity])
            return static_cast<MemHandle>((m << 16) | TakeSlot(table, entry));
    }
    if (g_master[kWordUsed] >= g_master[kWordCapacity]) return 0;
    uintptr_t* table = CreateTable(entry);
    if (!table) return 0;
    uintptr_t m = TakeSlot(g_master, reinterpret_cast<uintptr_t>(table));
    return static_cast<MemHandle>((m << 16) | kFirstSlot);
}

// The slot word of a valid handle, or null.
uintptr_t* SlotOf(MemHandle handle) {
    if (!g_master) return nullptr;
    uintptr_t t = handle >> 16, s = handle & 0xFFFF;
    if (t < kFirstSlot || t >= g_master[kWordCapacity]) return nullptr;
    auto* table = reinterpret_cast<uintptr_t*>(g_master[t]);
    if (!table) return nullptr;
    if (s < kFirstSlot || s >= table[kWordCapacity]) return nullptr;
    // A live slot holds an address; a free link or 0 is a small index, never an address.
    if (table[s] < kCapacity) return nullptr;
    return &table[s];
}

int MemReleaseHandle(MemHandle handle) {
    uintptr_t* slot = SlotOf(handle);
    if (!slot) return 0;
    auto* table = reinterpret_cast<uintptr_t*>(g_master[handle >> 16]);
    *slot = table[kWordFreeHead];
    table[kWordFreeHead] = handle & 0xFFFF;
    table[kWordUsed] -= 1;
    return 1;
}

// Clears a table's free list so that only live slots hold nonzero words.
void ClearFreeList(uintptr_t* table) {
    uintptr_t head = table[kWordFreeHead];
    while (head != 0 && head < kCapacity) {
        uintptr_t next = table[head];
        table[head] = 0;
        head = next;
    }
    table[kWordFreeHead] = 0;
}

void FreeEverything() {
    ClearFreeList(g_master);
    for (uintptr_t m = kFirstSlot; m < g_master[kWordCapacity]; ++m) {
        auto* table = reinterpret_cast<uintptr_t*>(g_master[m]);
        if (!table) continue;
        ClearFreeList(table);
        for (uintptr_t s = kFirstSlot; s < table[kWordCapacity]; ++s)
            if (table[s]) RawFree(reinterpret_cast<void*>(table[s]));
        HeapFree(GetProcessHeap(), 0, table);
    }
    HeapFree(GetProcessHeap(), 0, g_master);
    g_master = nullptr;
}

} // namespace

int MemInit() {
    ++g_users;
    HeapCompact(GetProcessHeap(), 0);
    return 1;
}

int MemTerm() {
    --g_users;
    if (g_users == 0 && g_master) FreeEverything();
    HeapCompact(GetProcessHeap(), 0);
    return 1;
}

MemHandle MemAlloc(int, int, int32_t size) {
    BYTE* block = RawAlloc(size);
    if (!block) return 0;
    MemHandle handle = MemAssignHandle(block);
    if (!handle) RawFree(block);
    return handle;
}

void* MemLock(MemHandle handle, int) {
    uintptr_t* slot = SlotOf(handle);
    return slot ? reinterpret_cast<void*>(*slot) : nullptr;
}

int MemUnlock(MemHandle) {
    return 1;
}

int32_t MemSize(MemHandle handle) {
    void* block = MemLock(handle, 0);
    return block ? UsableSize(block) : 0;
}

MemHandle MemReAlloc(MemHandle handle, int32_t size, int) {
    uintptr_t* slot = SlotOf(handle);
    if (!slot || size < 0 || size > INT32_MAX - kPrefix) return 0;
    auto* old = reinterpret_cast<BYTE*>(*slot);
    HANDLE heap = GetProcessHeap();
    void* raw = HeapReAlloc(heap, 0, old - kPrefix, static_cast<SIZE_T>(size) + kPrefix);
    BYTE* block;
    if (raw) {
        uint32_t rawSize = static_cast<uint32_t>(size) + kRawOverhead;
        std::memcpy(raw, &rawSize, sizeof rawSize);
        block = static_cast<BYTE*>(raw) + kPrefix;
    } else {
        block = RawAlloc(size);
        if (!block) return 0;
        int32_t keep = UsableSize(old) < size ? UsableSize(old) : size;
        std::memcpy(block, old, static_cast<size_t>(keep));
        RawFree(old);
    }
    *slot = reinterpret_cast<uintptr_t>(block);
    return handle;
}

MemHandle MemDuplicate(MemHandle handle, int) {
    void* source = MemLock(handle, 0);
    if (!source) return 0;
    int32_t size = UsableSize(source);
    MemHandle copy = MemAlloc(1, 0, size);
    if (!copy) return 0;
    void* target = MemLock(copy, 0);
    if (!target) {
        MemFree(copy);
        return 0;
    }
    std::memcpy(target, MemLock(handle, 0), static_cast<size_t>(size));
    return copy;
}

int MemFree(MemHandle handle) {
    void* block = MemLock(handle, 0);
    if (!block) return 0;
    MemReleaseHandle(handle);
    RawFree(block);
    return 1;
}

int MemAllocLock(MemHandle* handle, void** address, int32_t size) {
    *handle = MemAlloc(1, 0, size);
    if (!*handle) return 0;
    *address = MemLock(*handle, 2);
    if (!*address) {
        MemFree(*handle);
        *handle = 0;
        return 0;
    }
    return 1;
}

int MemAllocLockChecked(MemHandle* handle, void** address, int32_t size, const char* module, int line,
                        std::source_location where) {
    if (MemAllocLock(handle, address, size)) return 1;
    *address = nullptr;
    ErrReport(kErrNoMemory, module, line, nullptr, 1, where);
    return 0;
}

int MemReAllocLock(MemHandle* handle, void** address, int32_t size) {
    if (!MemReAlloc(*handle, size, 0)) return 0;
    void* block = MemLock(*handle, 2);
    if (!block) return 0;
    *address = block;
    return 1;
}

int MemFreeHandle(MemHandle* handle) {
    MemUnlock(*handle);
    int result = MemFree(*handle);
    *handle = 0;
    return result;
}

int MemCopy(void* destination, const void* source, int32_t count) {
    if (count > 0) std::memmove(destination, source, static_cast<size_t>(count));
    return 1;
}

void GlobalFreeAndClear(void** globalHandle) {
    if (!globalHandle || !*globalHandle) return;
    GlobalFree(*globalHandle);
    *globalHandle = nullptr;
}

// ---- wait cursor ------------------------------------------------------------------------------

#include "win32/user.h"

namespace {
HCURSOR g_waitCursor = nullptr;
HCURSOR g_savedCursor = nullptr;
int g_waitUsers = 0;
int g_waitNesting = 0;
} // namespace

void WaitCursorInit() {
    g_waitCursor = LoadCursorA(nullptr, IDC_WAIT);
    g_waitNesting = 0;
    ++g_waitUsers;
}

void WaitCursorTerm() {
    --g_waitUsers;
}

void WaitCursorBegin() {
    if (g_waitNesting <= 0) {
        g_waitNesting = 1;
        g_savedCursor = SetCursor(g_waitCursor);
    } else {
        ++g_waitNesting;
        SetCursor(g_waitCursor);
    }
}

void WaitCursorEnd() {
    if (g_waitNesting <= 0) {
        g_waitNesting = 0;
        return;
    }
    if (--g_waitNesting == 0) SetCursor(g_savedCursor);
}

// The wait cursor is not animated, so a step changes nothing.
void WaitCursorStep() {}
