// Small blocks for the model's many fixed-size objects (tree nodes, ring cells, declarations, texts):
// BlockPool carves blocks of one size per chunk out of aligned 64 KB chunks, and a freed block
// goes back to its chunk, so that building and freeing a large model neither searches nor merges
// the heap's free blocks, and a chunk whose blocks are all free is carved afresh in address
// order. PooledObject gives a class such an allocator, PoolAllocator a standard container.
//
// Pools are per thread and keep their chunks for the life of the process. A block is given back
// on the thread that took it (schemora makes and frees its models on one thread); one given back
// elsewhere is left alone. Built with AddressSanitizer, pooled objects are allocated plainly, so
// that every use after free is still caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class BlockPool {
  public:
    // Larger blocks are not pooled: Take gives null for them.
    static constexpr size_t kLargestBlock = 512;
    static constexpr size_t kGrain = 8; // blocks are aligned to it

    // Trivially destroyed: the thread's pool outlives everything; Release frees a pool's chunks.
    constexpr BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A block of at least `bytes` (1 to kLargestBlock); null when out of memory.
    void* Take(size_t bytes) noexcept;
    // Gives back a block taken from this pool.
    void Give(void* block) noexcept;
    // Frees every chunk, whether or not its blocks were given back; the pool starts afresh.
    void Release() noexcept;
    // Whether the block was taken from this pool.
    bool Owns(const void* block) const noexcept { return ChunkOf(block)->owner == this; }

    // The calling thread's pool, or null where objects are allocated plainly.
    static BlockPool* ForThread() noexcept;

  private:
    struct FreeBlock {
        FreeBlock* next;
    };
    // The head of every chunk; its blocks follow from kHeadBytes on.
    struct Chunk {
        const BlockPool* owner;
        Chunk* next;        // every chunk of the pool
        Chunk* nextRoomy;   // the chunks of its size with freed blocks
        FreeBlock* freed;   // its blocks given back
        char* cursor;       // its room never carved, up to the chunk's end
        uint32_t taken = 0; // blocks out
        uint32_t size;      // of its blocks
        bool roomy = false; // listed among the chunks with freed blocks
    };
    static constexpr size_t kClasses = kLargestBlock / kGrain;
    static constexpr size_t kChunkBytes = 64 * 1024;
    static constexpr size_t kHeadBytes = 64;
    static_assert(sizeof(Chunk) <= kHeadBytes);
    static size_t ClassOf(size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }
    static Chunk* ChunkOf(const void* block) {
        return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t(kChunkBytes) - 1));
    }
    static char* ChunkEnd(Chunk* chunk) { return reinterpret_cast<char*>(chunk) + kChunkBytes; }
    // A chunk for the size with room: the current one, one with freed blocks, or a new one.
    Chunk* ChunkWithRoom(size_t which, uint32_t size) noexcept;

    Chunk* current_[kClasses] = {}; // where each size's blocks are taken from
    Chunk* roomy_[kClasses] = {};   // other chunks of each size with freed blocks
    Chunk* chunks_ = nullptr;
};

// Base of a class whose objects come from the thread's pool; `Derived` classes of any size up to
// BlockPool::kLargestBlock share it (the size delete is given picks the list). A class that
// derives from one must have a virtual destructor where objects are deleted through a base.
class PooledObject {
  public:
    static void* operator new(size_t bytes);
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, size_t bytes) noexcept;
};

// The same blocks for a standard container's nodes (larger requests, like bucket arrays, are
// allocated plainly): the model's indexes take and free one node per entry.
template <class T> struct PoolAllocator {
    using value_type = T;
    static_assert(alignof(T) <= BlockPool::kGrain);
    PoolAllocator() noexcept = default;
    template <class U> PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(PooledObject::operator new(n * sizeof(T))); }
    void deallocate(T* block, size_t n) noexcept { PooledObject::operator delete(block, n * sizeof(T)); }
    template <class U> bool operator==(const PoolAllocator<U>&) const noexcept { return true; }
};
