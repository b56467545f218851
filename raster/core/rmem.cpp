// Raster memory: movable global blocks locked for their whole life, and the library's user
// count with the shared bit tables that the compositing code reads.
#include "raster-private.h"

#include "win32/kernel.h"

#include <atomic>
#include <mutex>

const uint8_t* g_rasterBitCounts = nullptr;
const uint8_t* g_rasterBitReverse = nullptr;
const uint8_t* g_rasterPairCounts = nullptr;
const uint8_t* g_rasterNibbleCounts = nullptr;

namespace {

constexpr size_t kTableBytes = 2560;

// The library draws on its caller's thread, but two threads that start drawing at once must not
// both build (and one leak) the tables: the first build and the last release are serialised.
std::atomic<int> g_users{0};
std::atomic<uint8_t*> g_tables{nullptr};
std::mutex g_tablesLock;

HGLOBAL HandleOf(void* block) {
    return GlobalHandle(block);
}

void PublishTables(const uint8_t* tables) {
    g_rasterBitCounts = tables;
    g_rasterBitReverse = tables ? tables + 256 : nullptr;
    g_rasterPairCounts = tables ? tables + 512 : nullptr;
    g_rasterNibbleCounts = tables ? tables + 1536 : nullptr;
}

int Popcount(unsigned v) {
    int n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

void FillTables(uint8_t* t) {
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(Popcount(static_cast<unsigned>(i)));
    // Bit reversal by doubling: entry b + k = entry k + w for the power b with weight w.
    uint8_t* reverse = t + 256;
    reverse[0] = 0;
    for (int b = 1, w = 128; b <= 128; b <<= 1, w >>= 1)
        for (int k = 0; k < b; ++k)
            reverse[b + k] = static_cast<uint8_t>(reverse[k] + w);
    for (int i = 0; i < 256; ++i) {
        uint8_t* pair = t + 512 + 4 * i;
        pair[0] = t[i & 0xC0];
        pair[1] = t[i & 0x30];
        pair[2] = t[i & 0x0C];
        pair[3] = t[i & 0x03];
        uint8_t* nibble = t + 1536 + 4 * i;
        nibble[0] = t[i & 0xF0];
        nibble[1] = t[i & 0x0F];
        nibble[2] = 0;
        nibble[3] = 0;
    }
}

} // namespace

void* RasterAlloc(size_t bytes) {
    if (bytes > kRasterMaxBlock) return nullptr;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!handle) {
        // Short of memory: the blocks kept for reuse go back to the heap, for whatever comes next.
        raster_detail::DropSpareNodeBlocks();
        raster_detail::DropSpareCellLists();
        return nullptr;
    }
    void* block = GlobalLock(handle);
    if (!block) GlobalFree(handle);
    return block;
}

void* RasterRealloc(void* block, size_t bytes) {
    if (!block) return RasterAlloc(bytes);
    if (bytes > kRasterMaxBlock) return nullptr;
    HGLOBAL handle = HandleOf(block);
    if (!handle) return nullptr;
    GlobalUnlock(handle);
    HGLOBAL resized = GlobalReAlloc(handle, bytes, GMEM_MOVEABLE);
    // On failure the old block stays, locked again as it was.
    void* result = GlobalLock(resized ? resized : handle);
    return resized ? result : nullptr;
}

int RasterFree(void* block) {
    if (!block) return 1;
    HGLOBAL handle = HandleOf(block);
    if (!handle) return 1;
    GlobalUnlock(handle);
    GlobalFree(handle);
    return 1;
}

int RasterLibAcquire() {
    ++g_users;
    return 1;
}

int RasterLibRelease() {
    std::lock_guard<std::mutex> lock(g_tablesLock);
    int users = g_users.load();
    do {
        if (users <= 0) return 1;
    } while (!g_users.compare_exchange_weak(users, users - 1));
    if (users == 1) {
        raster_detail::DropSpareNodeBlocks();
        raster_detail::DropSpareCellLists();
        if (uint8_t* tables = g_tables.exchange(nullptr)) {
            PublishTables(nullptr);
            RasterFree(tables);
        }
    }
    return 1;
}

bool RasterLibBuildTables() {
    if (g_tables.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(g_tablesLock);
    if (g_tables.load()) return true;
    auto* tables = static_cast<uint8_t*>(RasterAlloc(kTableBytes));
    if (!tables) return false;
    FillTables(tables);
    PublishTables(tables);
    g_tables.store(tables, std::memory_order_release);
    return true;
}
