// Polygon clipper work memory: blocks from the process heap, kept for the next operation (up to
// a bound) instead of going back at once; the arena that edge records, flattened curves and
// links come from; and the vertex lists.
#include "polyclip-private.h"

#include "win32/kernel.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Every block carries its size in front, so that freeing it knows where to keep it.
constexpr size_t kHeader = alignof(std::max_align_t);

// Kept blocks. Large ones (the box trees, block arrays and vertex lists of a clip of some
// hundred thousand vertices take a few megabytes each; without them each call would have fresh
// pages faulted in for all of it) are kept up to a bound in bytes and taken by the smallest
// that fits without wasting more than half. Small
// ones are rounded up to a power of two and kept a few of each size, since every call takes
// a handful of them.
constexpr size_t kLargeMinimum = 16384;
constexpr size_t kLargeLimit = size_t(64) << 20;
constexpr int kLargeSlots = 64;
constexpr size_t kSmallMinimum = 256;
constexpr int kSmallClasses = 6; // 256 bytes to 8 KB
constexpr int kSmallSlots = 8;

struct Spare {
    unsigned char* raw;
    size_t size;
};
Spare g_large[kLargeSlots];
int g_largeCount = 0;
size_t g_largeBytes = 0;
unsigned char* g_small[kSmallClasses][kSmallSlots];
int g_smallCount[kSmallClasses] = {};

// The size class of a small request, or -1 for a large one.
int SmallClass(size_t bytes, size_t* rounded) {
    size_t size = kSmallMinimum;
    for (int c = 0; c < kSmallClasses; ++c, size *= 2) {
        if (bytes <= size) {
            *rounded = size;
            return c;
        }
    }
    *rounded = bytes;
    return -1;
}

unsigned char* TakeLarge(size_t bytes) {
    int best = -1;
    for (int i = 0; i < g_largeCount; ++i) {
        size_t size = g_large[i].size;
        if (size < bytes || size > 2 * bytes) continue;
        if (best < 0 || size < g_large[best].size) best = i;
    }
    if (best < 0) return nullptr;
    unsigned char* raw = g_large[best].raw;
    g_largeBytes -= g_large[best].size;
    g_large[best] = g_large[--g_largeCount];
    return raw;
}

void ReleaseSpareChunks(); // the arena's

size_t SizeOf(const unsigned char* raw) {
    size_t size;
    std::memcpy(&size, raw, sizeof size);
    return size;
}

} // namespace

void* ClipMalloc(size_t bytes) {
    size_t size;
    int c = SmallClass(bytes, &size);
    unsigned char* raw = nullptr;
    if (c >= 0 && g_smallCount[c] > 0)
        raw = g_small[c][--g_smallCount[c]];
    else if (c < 0 && bytes >= kLargeMinimum)
        raw = TakeLarge(bytes);
    if (!raw) {
        raw = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, size + kHeader));
        if (!raw) return nullptr;
        std::memcpy(raw, &size, sizeof size);
    }
    return raw + kHeader;
}

void ClipFreeBlock(void* block) {
    if (!block) return;
    unsigned char* raw = static_cast<unsigned char*>(block) - kHeader;
    if (!ClipServiceStarted()) {
        HeapFree(GetProcessHeap(), 0, raw);
        return;
    }
    size_t size = SizeOf(raw), rounded;
    int c = SmallClass(size, &rounded);
    if (c >= 0 && rounded == size && g_smallCount[c] < kSmallSlots) {
        g_small[c][g_smallCount[c]++] = raw;
        return;
    }
    if (c < 0 && size >= kLargeMinimum && g_largeCount < kLargeSlots && g_largeBytes + size <= kLargeLimit) {
        g_large[g_largeCount++] = {raw, size};
        g_largeBytes += size;
        return;
    }
    HeapFree(GetProcessHeap(), 0, raw);
}

void ClipReleaseSpareBlocks() {
    ReleaseSpareChunks();
    while (g_largeCount > 0)
        HeapFree(GetProcessHeap(), 0, g_large[--g_largeCount].raw);
    g_largeBytes = 0;
    for (int c = 0; c < kSmallClasses; ++c)
        while (g_smallCount[c] > 0)
            HeapFree(GetProcessHeap(), 0, g_small[c][--g_smallCount[c]]);
}

// --- the arena ------------------------------------------------------------------------------
struct ClipArena::Chunk {
    Chunk* next;
    size_t size;
};

namespace {

// Every record in an arena holds doubles and pointers: their alignment is all it needs, and
// wider steps would pad each edge record.
constexpr size_t kArenaAlign = alignof(double) > alignof(void*) ? alignof(double) : alignof(void*);
// One size for every chunk, so that a kept chunk serves any later arena.
constexpr size_t kArenaChunk = 65536 - 2 * alignof(std::max_align_t);

// Released chunks of that size are kept on a list of their own while the service runs: a run
// of calls on paths of up to some hundred thousand vertices then works in the same pages
// instead of having fresh ones faulted in for every call.
constexpr int kSpareChunkLimit = 1024; // 64 MB
ClipArena::Chunk* g_spareChunks = nullptr;
int g_spareChunkCount = 0;

size_t AlignUp(size_t n) {
    return (n + kArenaAlign - 1) & ~(kArenaAlign - 1);
}

ClipArena::Chunk* NewChunk(size_t size) {
    if (size == kArenaChunk && g_spareChunks) {
        ClipArena::Chunk* chunk = g_spareChunks;
        g_spareChunks = chunk->next;
        --g_spareChunkCount;
        return chunk;
    }
    auto* chunk = static_cast<ClipArena::Chunk*>(ClipMalloc(size));
    if (chunk) chunk->size = size;
    return chunk;
}

void ReleaseSpareChunks() {
    while (g_spareChunks) {
        ClipArena::Chunk* next = g_spareChunks->next;
        ClipFreeBlock(g_spareChunks);
        g_spareChunks = next;
    }
    g_spareChunkCount = 0;
}

} // namespace

void* ClipArenaAlloc(ClipArena* arena, size_t bytes) {
    bytes = AlignUp(bytes);
    if (bytes > arena->left) {
        size_t header = AlignUp(sizeof(ClipArena::Chunk));
        ClipArena::Chunk* chunk = NewChunk(std::max(kArenaChunk, header + bytes));
        if (!chunk) return nullptr;
        chunk->next = arena->chunks;
        arena->chunks = chunk;
        arena->cursor = reinterpret_cast<unsigned char*>(chunk) + header;
        arena->left = chunk->size - header;
    }
    void* result = arena->cursor;
    arena->cursor += bytes;
    arena->left -= bytes;
    return result;
}

void ClipArenaRelease(ClipArena* arena) {
    while (arena->chunks) {
        ClipArena::Chunk* chunk = arena->chunks;
        arena->chunks = chunk->next;
        if (chunk->size == kArenaChunk && ClipServiceStarted() && g_spareChunkCount < kSpareChunkLimit) {
            chunk->next = g_spareChunks;
            g_spareChunks = chunk;
            ++g_spareChunkCount;
        } else {
            ClipFreeBlock(chunk);
        }
    }
    arena->cursor = nullptr;
    arena->left = 0;
}

// --- vertex lists ---------------------------------------------------------------------------
bool ClipVertexListAlloc(ClipVertexList* list, int32_t capacity) {
    *list = ClipVertexList{};
    size_t n = static_cast<size_t>(std::max(capacity, 1));
    list->vertices = static_cast<ClipVertex*>(ClipMalloc(n * sizeof(ClipVertex)));
    list->types = list->vertices ? static_cast<PathNodeType*>(ClipMalloc(n)) : nullptr;
    if (!list->types) {
        ClipVertexListFree(list);
        return false;
    }
    list->capacity = capacity;
    return true;
}

bool ClipVertexListReserve(ClipVertexList* list, int32_t count) {
    if (count <= list->capacity) return true;
    if (count > list->limit) return false;
    const int64_t doubled = std::min<int64_t>(int64_t{list->capacity} * 2, INT32_MAX);
    const int32_t capacity = std::min(std::max({count, static_cast<int32_t>(doubled), 64}), list->limit);
    auto* vertices = static_cast<ClipVertex*>(ClipMalloc(sizeof(ClipVertex) * capacity));
    auto* types = vertices ? static_cast<PathNodeType*>(ClipMalloc(capacity)) : nullptr;
    if (!types) {
        ClipFreeBlock(vertices);
        return false;
    }
    if (list->capacity > 0) {
        std::copy(list->vertices, list->vertices + list->capacity, vertices);
        std::copy(list->types, list->types + list->capacity, types);
    }
    ClipVertexListFree(list);
    list->vertices = vertices;
    list->types = types;
    list->capacity = capacity;
    return true;
}

void ClipVertexListFree(ClipVertexList* list) {
    ClipFreeBlock(list->vertices);
    ClipFreeBlock(list->types);
    list->vertices = nullptr;
    list->types = nullptr;
    list->capacity = 0;
}
