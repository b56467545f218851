// The block pool and the allocator of pooled objects.
#include "text/blockpool.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define SCHEMORA_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCHEMORA_POOL_ASAN 1
#endif
#endif

#ifdef SCHEMORA_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Free room and freed blocks are poisoned for AddressSanitizer, so that a stray use is reported.
void PoolPoison(void* block, size_t bytes) {
#ifdef SCHEMORA_POOL_ASAN
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block, (void)bytes;
#endif
}

void PoolUnpoison(void* block, size_t bytes) {
#ifdef SCHEMORA_POOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    (void)block, (void)bytes;
#endif
}

} // namespace

void BlockPool::Release() noexcept {
    while (Chunk* chunk = chunks_) {
        PoolUnpoison(chunk, kChunkBytes);
        chunks_ = chunk->next;
        std::free(chunk);
    }
    for (FreeBlock*& list : free_)
        list = nullptr;
    for (Room& room : room_)
        room = {nullptr, nullptr};
}

void* BlockPool::Take(size_t bytes) noexcept {
    if (bytes == 0 || bytes > kLargestBlock) return nullptr;
    size_t which = ClassOf(bytes);
    size_t size = (which + 1) * kGrain;
    if (FreeBlock* block = free_[which]) {
        PoolUnpoison(block, size);
        free_[which] = block->next;
        return block;
    }
    Room& room = room_[which];
    if (static_cast<size_t>(room.end - room.cursor) < size) {
        // The rest of the size's newest chunk, less than a block, is left unused.
        auto* chunk = static_cast<Chunk*>(std::malloc(kChunkBytes));
        if (!chunk) return nullptr;
        chunk->next = chunks_;
        chunks_ = chunk;
        room.cursor = reinterpret_cast<char*>(chunk) + sizeof(Chunk);
        room.end = reinterpret_cast<char*>(chunk) + kChunkBytes;
        PoolPoison(room.cursor, room.end - room.cursor);
    }
    void* block = room.cursor;
    room.cursor += size;
    PoolUnpoison(block, size);
    return block;
}

void BlockPool::Give(void* block, size_t bytes) noexcept {
    if (!block) return;
    size_t which = ClassOf(bytes);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = free_[which];
    free_[which] = freed;
    PoolPoison(block, (which + 1) * kGrain);
}

BlockPool* BlockPool::ForThread() noexcept {
#ifdef SCHEMORA_POOL_ASAN
    // Plain allocations keep ASan's quarantine between a free and the next use of the memory.
    return nullptr;
#else
    // Never released: a block may outlive its thread.
    thread_local BlockPool pool;
    return &pool;
#endif
}

void* PooledObject::operator new(size_t bytes) {
    if (void* block = operator new(bytes, std::nothrow)) return block;
    throw std::bad_alloc();
}

void* PooledObject::operator new(size_t bytes, const std::nothrow_t&) noexcept {
    BlockPool* pool = bytes <= BlockPool::kLargestBlock ? BlockPool::ForThread() : nullptr;
    return pool ? pool->Take(bytes) : ::operator new(bytes, std::nothrow);
}

void PooledObject::operator delete(void* block, size_t bytes) noexcept {
    BlockPool* pool = bytes <= BlockPool::kLargestBlock ? BlockPool::ForThread() : nullptr;
    if (pool)
        pool->Give(block, bytes);
    else
        ::operator delete(block);
}
