// Movable global memory, local memory (the same blocks) and process heaps.
//
// A global block is an object in the handle table holding its storage; GlobalLock hands out
// the storage's address and GlobalHandle finds the block again from any address inside it.
// GlobalReAlloc of an unlocked block always moves it, so callers that keep stale pointers fail
// loudly in tests instead of by luck.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/handles.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace standin {
namespace {

constexpr size_t kGranule = 8; // GlobalSize reports the size rounded up to this

size_t RoundedSize(size_t bytes) {
    return (bytes + kGranule - 1) / kGranule * kGranule;
}

struct GlobalBlock : Object {
    BYTE* data = nullptr;
    size_t size = 0; // rounded
    UINT flags = 0;
    unsigned locks = 0;
    ~GlobalBlock() override { std::free(data); }
};

// Block addresses -> handle values, for GlobalHandle.
struct AddressIndex {
    std::mutex lock;
    std::map<uintptr_t, uint32_t> byStart;
};
AddressIndex& addresses() {
    static AddressIndex* index = new AddressIndex;
    return *index;
}

void IndexAdd(const BYTE* data, uint32_t handle) {
    std::lock_guard<std::mutex> g(addresses().lock);
    addresses().byStart[reinterpret_cast<uintptr_t>(data)] = handle;
}
void IndexRemove(const BYTE* data) {
    std::lock_guard<std::mutex> g(addresses().lock);
    addresses().byStart.erase(reinterpret_cast<uintptr_t>(data));
}

BYTE* AllocateStorage(size_t rounded, bool zero) {
    if (!AllocationAllowed(rounded)) return nullptr;
    // Never a null pointer for a zero-byte block: its handle must still lock to an address.
    BYTE* p =
        static_cast<BYTE*>(zero ? std::calloc(rounded ? rounded : 1, 1) : std::malloc(rounded ? rounded : 1));
    return p;
}

GlobalBlock* Block(HGLOBAL h) {
    return HandleGet<GlobalBlock>(h);
}

struct Heap : KernelObject {
    std::unordered_map<void*, size_t> blocks; // address -> size asked
    bool process = false;
    ~Heap() override {
        for (auto& [p, size] : blocks)
            std::free(p);
    }
    bool Close() override { return false; } // heaps go with HeapDestroy, not CloseHandle
};

HANDLE ProcessHeapHandle() {
    static HANDLE h = [] {
        auto heap = std::make_unique<Heap>();
        heap->process = true;
        return HandleNew(std::move(heap));
    }();
    return h;
}

} // namespace
} // namespace standin

using namespace standin;

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    size_t rounded = RoundedSize(dwBytes);
    BYTE* data = AllocateStorage(rounded, (uFlags & GMEM_ZEROINIT) != 0);
    if (!data) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    auto block = std::make_unique<GlobalBlock>();
    block->data = data;
    block->size = rounded;
    block->flags = uFlags & (GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_DISCARDABLE);
    uint32_t handle = HandleInsert(std::move(block));
    if (!handle) {
        std::free(data);
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    IndexAdd(data, handle);
    return HandleFrom(handle);
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    GlobalBlock* block = Block(hMem);
    if (!block) return Fail(ERROR_INVALID_HANDLE);
    if (uFlags & GMEM_MODIFY) {
        block->flags = (block->flags & ~(GMEM_MOVEABLE | GMEM_DISCARDABLE)) |
                       (uFlags & (GMEM_MOVEABLE | GMEM_DISCARDABLE));
        return hMem;
    }
    size_t rounded = RoundedSize(dwBytes);
    bool mayMove = block->locks == 0 || (uFlags & GMEM_MOVEABLE);
    if (!mayMove) {
        if (rounded > block->size) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        if ((uFlags & GMEM_ZEROINIT) && rounded > block->size)
            std::memset(block->data + block->size, 0, rounded - block->size);
        block->size = rounded; // shrink in place
        return hMem;
    }
    BYTE* data = AllocateStorage(rounded, false);
    if (!data) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    size_t keep = rounded < block->size ? rounded : block->size;
    std::memcpy(data, block->data, keep);
    if (rounded > keep) {
        if (uFlags & GMEM_ZEROINIT) std::memset(data + keep, 0, rounded - keep);
    }
    IndexRemove(block->data);
    std::free(block->data);
    block->data = data;
    block->size = rounded;
    IndexAdd(data, HandleValue(hMem));
    return hMem;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    if (!hMem) return nullptr;
    GlobalBlock* block = Block(hMem);
    if (!block) return Fail(ERROR_INVALID_HANDLE, hMem);
    IndexRemove(block->data);
    HandleDestroy(HandleValue(hMem));
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL hMem) {
    GlobalBlock* block = Block(hMem);
    if (!block) return Fail(ERROR_INVALID_HANDLE);
    if (block->locks < GMEM_LOCKCOUNT) ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
    GlobalBlock* block = Block(hMem);
    if (!block) return Fail(ERROR_INVALID_HANDLE);
    if (block->locks == 0) return Fail(ERROR_NOT_LOCKED);
    --block->locks;
    if (block->locks == 0) {
        SetLastError(NO_ERROR);
        return FALSE; // Windows: zero once the block is unlocked
    }
    return TRUE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
    GlobalBlock* block = Block(hMem);
    if (!block) return Fail(ERROR_INVALID_HANDLE);
    return block->size;
}

HGLOBAL GlobalHandle(LPCVOID pMem) {
    uintptr_t p = reinterpret_cast<uintptr_t>(pMem);
    std::lock_guard<std::mutex> g(addresses().lock);
    auto& byStart = addresses().byStart;
    auto it = byStart.upper_bound(p);
    if (it == byStart.begin()) return nullptr;
    --it;
    GlobalBlock* block = dynamic_cast<GlobalBlock*>(HandleObject(it->second));
    if (!block) return nullptr;
    if (p >= it->first + (block->size ? block->size : 1)) return nullptr;
    return HandleFrom(it->second);
}

UINT GlobalFlags(HGLOBAL hMem) {
    GlobalBlock* block = Block(hMem);
    if (!block) return GMEM_INVALID_HANDLE;
    return (block->flags & (GMEM_DDESHARE | GMEM_DISCARDABLE)) | (block->locks & GMEM_LOCKCOUNT);
}

SIZE_T GlobalCompact(DWORD) {
    return 0x7FFFFFFF;
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    return GlobalAlloc(uFlags, uBytes);
}
HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
    return GlobalReAlloc(hMem, uBytes, uFlags);
}
HLOCAL LocalFree(HLOCAL hMem) {
    return GlobalFree(hMem);
}
LPVOID LocalLock(HLOCAL hMem) {
    return GlobalLock(hMem);
}
BOOL LocalUnlock(HLOCAL hMem) {
    return GlobalUnlock(hMem);
}
SIZE_T LocalSize(HLOCAL hMem) {
    return GlobalSize(hMem);
}
HLOCAL LocalHandle(LPCVOID pMem) {
    return GlobalHandle(pMem);
}

// ---- heaps ------------------------------------------------------------------------------------

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T) {
    if (!AllocationAllowed(sizeof(Heap))) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    return HandleNew(std::make_unique<Heap>());
}

HANDLE GetProcessHeap() {
    return ProcessHeapHandle();
}

BOOL HeapDestroy(HANDLE hHeap) {
    Heap* heap = HandleGet<Heap>(hHeap);
    if (!heap || heap->process) return Fail(ERROR_INVALID_HANDLE);
    HandleDestroy(HandleValue(hHeap));
    return TRUE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    Heap* heap = HandleGet<Heap>(hHeap);
    if (!heap) return Fail(ERROR_INVALID_HANDLE);
    if (!AllocationAllowed(dwBytes)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    void* p = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(dwBytes ? dwBytes : 1, 1)
                                           : std::malloc(dwBytes ? dwBytes : 1);
    if (!p) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    heap->blocks[p] = dwBytes;
    return p;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    Heap* heap = HandleGet<Heap>(hHeap);
    if (!heap || !heap->blocks.count(lpMem)) return Fail(ERROR_INVALID_HANDLE);
    size_t old = heap->blocks[lpMem];
    if ((dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) && dwBytes > old) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (!AllocationAllowed(dwBytes)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    void* p = std::realloc(lpMem, dwBytes ? dwBytes : 1);
    if (!p) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    heap->blocks.erase(lpMem);
    heap->blocks[p] = dwBytes;
    if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old)
        std::memset(static_cast<BYTE*>(p) + old, 0, dwBytes - old);
    return p;
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    if (!lpMem) return TRUE;
    Heap* heap = HandleGet<Heap>(hHeap);
    if (!heap || !heap->blocks.erase(lpMem)) return Fail(ERROR_INVALID_PARAMETER);
    std::free(lpMem);
    return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
    Heap* heap = HandleGet<Heap>(hHeap);
    if (!heap) return static_cast<SIZE_T>(-1);
    auto it = heap->blocks.find(const_cast<void*>(lpMem));
    return it == heap->blocks.end() ? static_cast<SIZE_T>(-1) : it->second;
}

SIZE_T HeapCompact(HANDLE, DWORD) {
    return 0x7FFFFFFF;
}

int _heapmin() {
    return 0;
}
