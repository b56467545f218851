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

// Blocks from this size up (header included) are regions of their own, backed by large pages
// where the system has them: a huge clip faults its memory in by 2 MB, not by 4 KB.
constexpr size_t kRegionMinimum = size_t(2) << 20;

unsigned char* AllocateRaw(size_t total) {
    if (total >= kRegionMinimum)
        return static_cast<unsigned char*>(
            VirtualAlloc(nullptr, total, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    return static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, total));
}

void FreeRaw(unsigned char* raw, size_t size) {
    if (size + kHeader >= kRegionMinimum)
        VirtualFree(raw, 0, MEM_RELEASE);
    else
        HeapFree(GetProcessHeap(), 0, raw);
}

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
        raw = AllocateRaw(size + kHeader);
        if (!raw) return nullptr;
        std::memcpy(raw, &size, sizeof size);
    }
    return raw + kHeader;
}

void ClipFreeBlock(void* block) {
    if (!block) return;
    unsigned char* raw = static_cast<unsigned char*>(block) - kHeader;
    size_t size = SizeOf(raw), rounded;
    if (!ClipServiceStarted()) {
        FreeRaw(raw, size);
        return;
    }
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
    FreeRaw(raw, size);
}

void ClipReleaseSpareBlocks() {
    ReleaseSpareChunks();
    while (g_largeCount > 0) {
        --g_largeCount;
        FreeRaw(g_large[g_largeCount].raw, g_large[g_largeCount].size);
    }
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
// Two sizes of chunk, so that a kept chunk serves any later arena: an arena starts with small
// ones and goes on, past kSmallChunks of them, with regions of large pages.
constexpr size_t kArenaChunk = 65536 - 2 * alignof(std::max_align_t);
constexpr size_t kArenaLargeChunk = kRegionMinimum - kHeader;
constexpr int32_t kSmallChunks = 16;

// Released chunks of those sizes are kept on lists of their own while the service runs: a run
// of calls on paths of up to some hundred thousand vertices then works in the same pages
// instead of having fresh ones faulted in for every call.
struct SpareChunks {
    ClipArena::Chunk* first = nullptr;
    int count = 0;
    int limit;
};
SpareChunks g_spareSmall{nullptr, 0, 64}; // 4 MB
SpareChunks g_spareLarge{nullptr, 0, 30}; // 60 MB

SpareChunks* SparesFor(size_t size) {
    return size == kArenaChunk ? &g_spareSmall : size == kArenaLargeChunk ? &g_spareLarge : nullptr;
}

size_t AlignUp(size_t n) {
    return (n + kArenaAlign - 1) & ~(kArenaAlign - 1);
}

ClipArena::Chunk* NewChunk(size_t size) {
    SpareChunks* spares = SparesFor(size);
    if (spares && spares->first) {
        ClipArena::Chunk* chunk = spares->first;
        spares->first = chunk->next;
        --spares->count;
        return chunk;
    }
    auto* chunk = static_cast<ClipArena::Chunk*>(ClipMalloc(size));
    if (chunk) chunk->size = size;
    return chunk;
}

void ReleaseSpareChunks() {
    for (SpareChunks* spares : {&g_spareSmall, &g_spareLarge}) {
        while (spares->first) {
            ClipArena::Chunk* next = spares->first->next;
            ClipFreeBlock(spares->first);
            spares->first = next;
        }
        spares->count = 0;
    }
}

} // namespace

void* ClipArenaAlloc(ClipArena* arena, size_t bytes) {
    bytes = AlignUp(bytes);
    if (bytes > arena->left) {
        size_t header = AlignUp(sizeof(ClipArena::Chunk));
        const size_t size = arena->chunkCount < kSmallChunks ? kArenaChunk : kArenaLargeChunk;
        ClipArena::Chunk* chunk = NewChunk(std::max(size, header + bytes));
        if (!chunk) return nullptr;
        chunk->next = arena->chunks;
        arena->chunks = chunk;
        ++arena->chunkCount;
        arena->cursor = reinterpret_cast<unsigned char*>(chunk) + header;
        arena->left = chunk->size - header;
    }
    void* result = arena->cursor;
    arena->cursor += bytes;
    arena->left -= bytes;
    return result;
}

void ClipArenaRelease(ClipArena* arena, bool giveBack) {
    while (arena->chunks) {
        ClipArena::Chunk* chunk = arena->chunks;
        arena->chunks = chunk->next;
        SpareChunks* spares = SparesFor(chunk->size);
        auto* raw = reinterpret_cast<unsigned char*>(chunk) - kHeader;
        if (giveBack && SizeOf(raw) + kHeader >= kRegionMinimum) {
            FreeRaw(raw, SizeOf(raw));
        } else if (spares && ClipServiceStarted() && spares->count < spares->limit) {
            chunk->next = spares->first;
            spares->first = chunk;
            ++spares->count;
        } else {
            ClipFreeBlock(chunk);
        }
    }
    arena->cursor = nullptr;
    arena->left = 0;
    arena->chunkCount = 0;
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
