// The block pool and the allocator of pooled objects.
#include "text/blockpool.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define SCHEMORA_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in a nested #if, because a preprocessor without __has_feature could not parse the call in
// the same condition.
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
        // The poison has to be lifted before the memory goes back to the heap, or its next user
        // would be reported.
        PoolUnpoison(chunk, kChunkBytes);
        chunks_ = chunk->next;
        std::free(chunk);
    }
    for (size_t i = 0; i < kClasses; ++i)
        current_[i] = roomy_[i] = nullptr;
}

// A current chunk that is full is simply replaced: it stays on chunks_ but on no other list until
// Give returns one of its blocks.
BlockPool::Chunk* BlockPool::ChunkWithRoom(size_t which, uint32_t size) noexcept {
    Chunk* chunk = current_[which];
    // A remainder smaller than a block is left unused: with 40-byte blocks, 65472 bytes hold 1636
    // and 32 are left over.
    if (chunk && (chunk->freed || static_cast<size_t>(ChunkEnd(chunk) - chunk->cursor) >= size)) return chunk;
    if ((chunk = roomy_[which])) {
        roomy_[which] = chunk->nextRoomy;
        chunk->roomy = false;
    } else {
        // Alignment equals the chunk size, so that ChunkOf can find the head by masking the low
        // bits of a block's address.
        chunk = static_cast<Chunk*>(std::aligned_alloc(kChunkBytes, kChunkBytes));
        if (!chunk) return nullptr;
        new (chunk)
            Chunk{this, chunks_, nullptr, nullptr, reinterpret_cast<char*>(chunk) + kHeadBytes, 0, size};
        chunks_ = chunk;
        PoolPoison(chunk->cursor, ChunkEnd(chunk) - chunk->cursor);
    }
    return current_[which] = chunk;
}

void* BlockPool::Take(size_t bytes) noexcept {
    // Zero must be refused here, since ClassOf(0) would wrap around to a huge index.
    if (bytes == 0 || bytes > kLargestBlock) return nullptr;
    // 20 bytes fall into class 2, whose blocks have 24 bytes.
    size_t which = ClassOf(bytes);
    auto size = static_cast<uint32_t>((which + 1) * kGrain);
    Chunk* chunk = ChunkWithRoom(which, size);
    if (!chunk) return nullptr;
    void* block;
    if (FreeBlock* freed = chunk->freed) {
        // Comes before the next line, which reads the link kept inside the freed block.
        PoolUnpoison(freed, size);
        chunk->freed = freed->next;
        block = freed;
    } else {
        block = chunk->cursor;
        chunk->cursor += size;
        PoolUnpoison(block, size);
    }
    ++chunk->taken;
    return block;
}

void BlockPool::Give(void* block) noexcept {
    if (!block) return;
    Chunk* chunk = ChunkOf(block);
    // The count has to match the blocks handed out exactly: at zero the whole free list is dropped
    // and the cursor goes back to the first block.
    if (--chunk->taken == 0) {
        // All free: carved again from its start, in address order.
        chunk->freed = nullptr;
        chunk->cursor = reinterpret_cast<char*>(chunk) + kHeadBytes;
        PoolPoison(chunk->cursor, ChunkEnd(chunk) - chunk->cursor);
    } else {
        auto* freed = static_cast<FreeBlock*>(block);
        // The link overwrites the block's first bytes, so it is written before the block is
        // poisoned.
        freed->next = chunk->freed;
        chunk->freed = freed;
        PoolPoison(block, chunk->size);
    }
    size_t which = ClassOf(chunk->size);
    // The flag keeps a chunk from being listed twice; the current chunk is left out because Take
    // already draws from it.
    if (!chunk->roomy && chunk != current_[which]) {
        chunk->nextRoomy = roomy_[which];
        roomy_[which] = chunk;
        chunk->roomy = true;
    }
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
    // When the pool has no memory the result is null, with no second try on the heap: delete would
    // treat such a small block as part of a chunk.
    return pool ? pool->Take(bytes) : ::operator new(bytes, std::nothrow);
}

// The size must be the one given to new, as it alone decides between pool and heap. Null is tested
// before Owns, which reads the chunk head at the masked address.
void PooledObject::operator delete(void* block, size_t bytes) noexcept {
    BlockPool* pool = bytes <= BlockPool::kLargestBlock ? BlockPool::ForThread() : nullptr;
    if (!pool)
        ::operator delete(block);
    else if (block && pool->Owns(block)) // another thread's block is left alone
        pool->Give(block);
}
