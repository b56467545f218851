// Small blocks for the model's many fixed-size objects (tree nodes, ring cells, declarations, texts):
// BlockPool carves blocks of a few sizes out of large chunks and keeps freed blocks on one list
// per size for the next request, so that building and freeing a large model neither searches
// nor merges the heap's free blocks. PooledObject gives a class such an allocator.
//
// Pools are per thread and keep their chunks for the life of the process (a block may be freed
// on another thread, where it joins that thread's lists). Built with AddressSanitizer, pooled
// objects are allocated plainly, so that every use after free is still caught.
#pragma once

#include <cstddef>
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
    // Gives back a block from Take with the same size.
    void Give(void* block, size_t bytes) noexcept;
    // Frees every chunk, whether or not its blocks were given back; the pool starts afresh.
    void Release() noexcept;

    // The calling thread's pool, or null where objects are allocated plainly.
    static BlockPool* ForThread() noexcept;

  private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        Chunk* next;
    };
    static constexpr size_t kClasses = kLargestBlock / kGrain;
    static constexpr size_t kChunkBytes = 64 * 1024;
    static size_t ClassOf(size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }

    // Each size has chunks of its own, so that objects of a kind lie together (a walk over the
    // definitions of a large model touches them and not the nodes between).
    struct Room {
        char* cursor; // unused room of the size's newest chunk
        char* end;
    };

    FreeBlock* free_[kClasses] = {};
    Room room_[kClasses] = {};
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
