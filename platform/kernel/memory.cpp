// Movable global memory, local memory (the same blocks) and process heaps.
//
// A global block is an object in the handle table holding its storage; GlobalLock hands out
// the storage's address and GlobalHandle finds the block again from any address inside it.
// A block keeps room to grow: GlobalReAlloc grows it in place while the room lasts and reserves
// half as much again when it moves, so a stream that grows by small steps copies its bytes a
// bounded number of times.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/handles.h"

#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <malloc.h>
#include <map>
#include <mutex>
#include <new>
#include <sys/mman.h>

namespace standin {
namespace {

constexpr size_t kGranule = 8; // GlobalSize reports the size rounded up to this

size_t RoundedSize(size_t bytes) {
    return (bytes + kGranule - 1) / kGranule * kGranule;
}

// Live global blocks are linked, for GlobalHandle: a list, not a table keyed by address, so
// nothing here depends on where the allocator put a block (a fuzz run takes the same paths on
// every machine).
struct GlobalBlock;
struct GlobalList {
    std::mutex lock;
    GlobalBlock* newest = nullptr;
};
GlobalList& globals() {
    static GlobalList* list = new GlobalList;
    return *list;
}

struct GlobalBlock : Object {
    BYTE* data = nullptr;
    size_t size = 0;     // rounded
    size_t capacity = 0; // bytes at `data`, at least `size`
    UINT flags = 0;
    unsigned locks = 0;
    uint32_t handle = 0;
    GlobalBlock* older = nullptr;
    GlobalBlock* newer = nullptr;
    GlobalBlock() {
        std::lock_guard<std::mutex> g(globals().lock);
        older = globals().newest;
        if (older) older->newer = this;
        globals().newest = this;
    }
    ~GlobalBlock() override {
        {
            std::lock_guard<std::mutex> g(globals().lock);
            (newer ? newer->older : globals().newest) = older;
            if (older) older->newer = newer;
        }
        std::free(data);
    }
};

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

// A heap block is its header followed by the caller's bytes; the header names the heap and
// links the heap's blocks, so a block is found from its address without a table keyed by
// addresses. A pointer that never came from a heap is as undefined as on the system.
struct HeapBlock {
    HeapBlock* prev = nullptr;
    HeapBlock* next = nullptr;
    size_t size = 0;   // size asked
    uint32_t heap = 0; // handle value of the owner
    uint32_t check = 0;
    BYTE* Bytes() { return reinterpret_cast<BYTE*>(this + 1); }
};
static_assert(sizeof(HeapBlock) % alignof(std::max_align_t) == 0);
constexpr uint32_t kHeapBlockCheck = 0x48504B42;

struct Heap : KernelObject {
    HeapBlock* first = nullptr;
    uint32_t handle = 0;
    bool process = false;
    ~Heap() override {
        while (first) {
            HeapBlock* block = first;
            first = block->next;
            block->check = 0;
            std::free(block);
        }
    }
    bool Close() override { return false; } // heaps go with HeapDestroy, not CloseHandle
    void Link(HeapBlock* block) {
        block->prev = nullptr;
        block->next = first;
        if (first) first->prev = block;
        first = block;
    }
    void Unlink(HeapBlock* block) {
        (block->prev ? block->prev->next : first) = block->next;
        if (block->next) block->next->prev = block->prev;
    }
    // The block of this heap at `p`, or null.
    HeapBlock* Find(const void* p) {
        if (!p) return nullptr;
        auto* block = reinterpret_cast<HeapBlock*>(const_cast<BYTE*>(static_cast<const BYTE*>(p))) - 1;
        return block->check == kHeapBlockCheck && block->heap == handle ? block : nullptr;
    }
};

HANDLE NewHeap(bool process) {
    auto heap = std::make_unique<Heap>();
    Heap* made = heap.get();
    made->process = process;
    HANDLE h = HandleNew(std::move(heap));
    if (h) made->handle = HandleValue(h);
    return h;
}

HANDLE ProcessHeapHandle() {
    static HANDLE h = NewHeap(true);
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
    block->capacity = rounded;
    block->flags = uFlags & (GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_DISCARDABLE);
    GlobalBlock* made = block.get();
    uint32_t handle = HandleInsert(std::move(block));
    if (!handle) return Fail(ERROR_NOT_ENOUGH_MEMORY); // the block went with its storage
    made->handle = handle;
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
    if (rounded <= block->size) { // shrinking never moves
        block->size = rounded;
        return hMem;
    }
    // Every growth counts as an allocation, in place or not, so injected failures do not depend
    // on the room a block happens to have.
    if (!AllocationAllowed(rounded)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (rounded > block->capacity) {
        // A fixed block, or a locked movable one, moves only when the caller allows it.
        bool mayMove = (uFlags & GMEM_MOVEABLE) || ((block->flags & GMEM_MOVEABLE) && block->locks == 0);
        if (!mayMove) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        size_t reserve = block->capacity + block->capacity / 2;
        size_t capacity = RoundedSize(reserve > rounded ? reserve : rounded);
        auto* data = static_cast<BYTE*>(std::malloc(capacity));
        if (!data && capacity > rounded) data = static_cast<BYTE*>(std::malloc(capacity = rounded));
        if (!data) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        std::memcpy(data, block->data, block->size);
        std::free(block->data);
        block->data = data;
        block->capacity = capacity;
    }
    if (uFlags & GMEM_ZEROINIT) std::memset(block->data + block->size, 0, rounded - block->size);
    block->size = rounded;
    return hMem;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    if (!hMem) return nullptr;
    GlobalBlock* block = Block(hMem);
    if (!block) return Fail(ERROR_INVALID_HANDLE, hMem);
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
    std::lock_guard<std::mutex> g(globals().lock);
    for (GlobalBlock* block = globals().newest; block; block = block->older) {
        // One comparison: whether the other blocks lie before or after must not matter.
        uintptr_t offset = p - reinterpret_cast<uintptr_t>(block->data);
        if (offset < (block->size ? block->size : 1)) return HandleFrom(block->handle);
    }
    return nullptr;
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
    return NewHeap(false);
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
    if (!AllocationAllowed(dwBytes) || dwBytes > SIZE_MAX - sizeof(HeapBlock))
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    void* raw = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(sizeof(HeapBlock) + dwBytes, 1)
                                             : std::malloc(sizeof(HeapBlock) + dwBytes);
    if (!raw) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    auto* block = new (raw) HeapBlock;
    block->size = dwBytes;
    block->heap = heap->handle;
    block->check = kHeapBlockCheck;
    heap->Link(block);
    return block->Bytes();
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    Heap* heap = HandleGet<Heap>(hHeap);
    HeapBlock* block = heap ? heap->Find(lpMem) : nullptr;
    if (!block) return Fail(ERROR_INVALID_HANDLE);
    size_t old = block->size;
    if ((dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) && dwBytes > old) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (!AllocationAllowed(dwBytes) || dwBytes > SIZE_MAX - sizeof(HeapBlock))
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    heap->Unlink(block);
    void* raw = std::realloc(block, sizeof(HeapBlock) + dwBytes);
    if (!raw) {
        heap->Link(block);
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    block = static_cast<HeapBlock*>(raw);
    block->size = dwBytes;
    heap->Link(block);
    if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old) std::memset(block->Bytes() + old, 0, dwBytes - old);
    return block->Bytes();
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    if (!lpMem) return TRUE;
    Heap* heap = HandleGet<Heap>(hHeap);
    HeapBlock* block = heap ? heap->Find(lpMem) : nullptr;
    if (!block) return Fail(ERROR_INVALID_PARAMETER);
    heap->Unlink(block);
    block->check = 0; // a stale pointer no longer names a block
    std::free(block);
    return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
    Heap* heap = HandleGet<Heap>(hHeap);
    HeapBlock* block = heap ? heap->Find(lpMem) : nullptr;
    return block ? block->size : static_cast<SIZE_T>(-1);
}

// ---- virtual memory ---------------------------------------------------------------------------

namespace {

constexpr size_t kLargePage = size_t(2) << 20;
constexpr size_t kSmallPage = 4096;

// The live regions and their lengths, for VirtualFree: looked up by address, never walked in
// address order.
struct Regions {
    std::mutex lock;
    std::map<void*, size_t> lengths;
};
Regions& regions() {
    static Regions* r = new Regions;
    return *r;
}

} // namespace

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
    if (lpAddress || dwSize == 0 || flAllocationType != (MEM_COMMIT | MEM_RESERVE) ||
        flProtect != PAGE_READWRITE)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!AllocationAllowed(dwSize) || dwSize > SIZE_MAX - kLargePage) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    const size_t length = (dwSize + kSmallPage - 1) / kSmallPage * kSmallPage;
    // A large region starts on a large page: mapped with room to spare, the spare cut off.
    const size_t slack = length >= kLargePage ? kLargePage : 0;
    void* mapped =
        ::mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    auto* p = static_cast<BYTE*>(mapped);
    if (slack) {
        const size_t lead = (kLargePage - reinterpret_cast<uintptr_t>(p) % kLargePage) % kLargePage;
        if (lead) ::munmap(p, lead);
        if (slack > lead) ::munmap(p + lead + length, slack - lead);
        p += lead;
#ifdef MADV_HUGEPAGE
        // A hint only: where the system has no large pages the region keeps small ones.
        ::madvise(p, length, MADV_HUGEPAGE);
#endif
    }
    Regions& r = regions();
    std::lock_guard<std::mutex> g(r.lock);
    r.lengths[p] = length;
    return p;
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
    if (dwFreeType != MEM_RELEASE || dwSize != 0) return Fail(ERROR_INVALID_PARAMETER);
    size_t length = 0;
    {
        Regions& r = regions();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.lengths.find(lpAddress);
        if (it == r.lengths.end()) return Fail(ERROR_INVALID_ADDRESS);
        length = it->second;
        r.lengths.erase(it);
    }
    ::munmap(lpAddress, length);
    return TRUE;
}

SIZE_T HeapCompact(HANDLE, DWORD) {
    return 0x7FFFFFFF;
}

int _heapmin() {
    // Free memory below this stays for the next blocks: giving pages back flushes them from
    // every processor the process ran on and the next use faults them in again, which costs
    // more than a small device or a small save.
    constexpr size_t kKeptFree = size_t{1} << 20;
    if (::mallinfo2().fordblks >= kKeptFree) ::malloc_trim(0);
    return 0;
}
