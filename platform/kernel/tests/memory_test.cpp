/*
 * Checks the global, local, heap and virtual allocators, and that _heapmin returns freed memory to
 * the system. The global block tests go from handle to locked address and back, and watch when a
 * block may move as it grows. Hooks from standin make a chosen allocation fail or cap its size;
 * that setting outlasts a single call, so the fixture clears it after each test.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Set when a sanitizer replaces the allocator, in which case the _heapmin test skips itself
// because it measures the normal heap.
#define MEMORY_TEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// The __has_feature test is nested because a preprocessor without it could not parse the call on
// the same line as the defined check.
#define MEMORY_TEST_OWN_ALLOCATOR 1
#endif
#endif

// TearDown also runs when an ASSERT ends a test early, so an injected failure that was never used
// up cannot reach the next test.
class Memory : public ::testing::Test {
  protected:
    void TearDown() override { standin::ResetFailures(); }
};

TEST_F(Memory, LockedAddressLeadsBackToItsHandle) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalHandle(p + 99), h); // any address inside the block
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0);
    EXPECT_GE(GlobalSize(h), 100u);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
    EXPECT_FALSE(GlobalUnlock(h)); // unlocked now: FALSE with no error
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(GlobalFree(h), nullptr);
}

// Two locks need two unlocks: the first leaves a count of 1 and returns TRUE, the second leaves 0
// and returns FALSE. A third also returns FALSE, so only the last error tells "now unlocked" from
// "was not locked".
TEST_F(Memory, LockCountsNest) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    GlobalLock(h);
    GlobalLock(h);
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    GlobalFree(h);
}

TEST_F(Memory, ReAllocKeepsTheBytesAndTheHandleWhereverTheBlockGoes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    auto* before = static_cast<char*>(GlobalLock(h));
    // The 15 characters and their null fill the 16-byte block exactly, so losing even the last
    // byte would spoil the comparison after the block has grown.
    std::memcpy(before, "fifteen bytes..", 16);
    GlobalUnlock(h);
    ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_GE(GlobalSize(h), 4096u);
    auto* after = static_cast<char*>(GlobalLock(h));
    EXPECT_STREQ(after, "fifteen bytes..");
    EXPECT_EQ(after[4000], 0);
    EXPECT_EQ(GlobalHandle(after + 4095), h);
    // The block may grow where it is or move. Only after a move is the old address stale, and then
    // it must no longer lead to the handle.
    if (after != before) {
        EXPECT_EQ(GlobalHandle(before), nullptr);
    }
    GlobalUnlock(h);
    GlobalFree(h);
}

// A stream that grows by small steps must not copy its bytes at every step.
TEST_F(Memory, ABlockGrowingBySmallStepsMovesOnlyNowAndThen) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
    auto* last = static_cast<BYTE*>(GlobalLock(h));
    last[0] = 42;
    GlobalUnlock(h);
    int moves = 0;
    // Sizes run from 128 to 262144 bytes in steps of 64. The block is unlocked between steps so
    // that it may move, and locked again to learn its address.
    for (SIZE_T size = 128; size <= 64 * 4096; size += 64) {
        ASSERT_EQ(GlobalReAlloc(h, size, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
        auto* p = static_cast<BYTE*>(GlobalLock(h));
        ASSERT_EQ(p[0], 42);
        ASSERT_EQ(p[size - 1], 0);
        p[size - 1] = 1; // a later step must zero only its own new bytes
        // Adds 1 only when the address differs from the previous step's.
        moves += p != last;
        last = p;
        GlobalUnlock(h);
    }
    EXPECT_LT(moves, 40); // half as much again each move: about 21 for 4096 steps
    GlobalFree(h);
}

TEST_F(Memory, LockedBlockGrowsOnlyWhenAllowedToMove) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    // The lock is held through the three calls below, so growing to 1024 bytes depends on the
    // GMEM_MOVEABLE flag alone, while shrinking to 8 needs no flag.
    GlobalLock(h);
    EXPECT_EQ(GlobalReAlloc(h, 1024, 0), nullptr);
    EXPECT_EQ(GlobalReAlloc(h, 8, 0), h); // shrinking stays in place
    EXPECT_EQ(GlobalReAlloc(h, 1024, GMEM_MOVEABLE), h);
    EXPECT_GE(GlobalSize(h), 1024u);
    GlobalUnlock(h);
    GlobalFree(h);
}

// A fixed block is reallocated in place unless the caller allows a move, locked or not.
TEST_F(Memory, AFixedBlockMovesOnlyWhenTheCallerAllowsIt) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 16);
    auto* p = static_cast<char*>(GlobalLock(h));
    std::memcpy(p, "fixed", 6);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalReAlloc(h, 1024, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    // A refused reallocation leaves the block as it was, so its size is still 16 and the text
    // survives for the next attempt.
    EXPECT_EQ(GlobalSize(h), 16u);
    EXPECT_EQ(GlobalReAlloc(h, 1024, GMEM_MOVEABLE), h);
    EXPECT_GE(GlobalSize(h), 1024u);
    EXPECT_STREQ(static_cast<char*>(GlobalLock(h)), "fixed");
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(Memory, InjectedFailuresReachEveryAllocator) {
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    // The allocators are put behind one signature so that the same three-call check fits them. The
    // lambdas capture nothing, as a plain function pointer requires, so the heap comes in as a
    // parameter.
    struct Case {
        const char* name;
        bool (*allocate)(HANDLE heap);
    } cases[] = {
        {"GlobalAlloc",
         [](HANDLE) {
             // On the round that fails the handle is null and is passed to the free call as it is;
             // only the VirtualAlloc case tests for null first.
             HGLOBAL h = GlobalAlloc(GHND, 10);
             GlobalFree(h);
             return h != nullptr;
         }},
        {"LocalAlloc",
         [](HANDLE) {
             HLOCAL h = LocalAlloc(LHND, 10);
             LocalFree(h);
             return h != nullptr;
         }},
        {"HeapAlloc",
         [](HANDLE hp) {
             void* p = HeapAlloc(hp, 0, 10);
             HeapFree(hp, 0, p);
             return p != nullptr;
         }},
        {"process heap",
         [](HANDLE) {
             void* p = HeapAlloc(GetProcessHeap(), 0, 10);
             HeapFree(GetProcessHeap(), 0, p);
             return p != nullptr;
         }},
        {"VirtualAlloc",
         [](HANDLE) {
             void* p = VirtualAlloc(nullptr, 10, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
             if (p) VirtualFree(p, 0, MEM_RELEASE);
             return p != nullptr;
         }},
        {"helper", [](HANDLE) { return standin::AllocationAllowed(10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count of 2 lets the first call through, fails the second and is then used up, so the
        // third succeeds. A case must therefore make one counted allocation per call, or the
        // failure would fall in the wrong round.
        standin::FailAllocation(2);
        EXPECT_TRUE(c.allocate(heap));
        EXPECT_FALSE(c.allocate(heap));
        EXPECT_TRUE(c.allocate(heap));
    }
    // The limit applies to a single request: one byte more than 0xFF0000 is refused, while three
    // quarters of it, 12533760 bytes, goes through.
    standin::SetAllocationLimit(0xFF0000);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0xFF0001), nullptr);
    HGLOBAL ok = GlobalAlloc(GMEM_MOVEABLE, 0xFF0000 * 3 / 4);
    EXPECT_NE(ok, nullptr);
    GlobalFree(ok);
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST_F(Memory, HeapsZeroGrowAndFreeTheirBlocksOnDestroy) {
    HANDLE heap = HeapCreate(0, 0, 0);
    auto* p = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 32));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, p), 32u);
    p[0] = 7;
    // Only the 32 added bytes are zeroed, so the 7 at the front stays and the last byte, 63, reads
    // 0. The block may have moved, so the returned pointer replaces the old one.
    p = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[63], 0);
    EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, p)); // not that heap's block
    HeapAlloc(heap, 0, 100);                        // left for HeapDestroy (the leak checker agrees)
    // Neither block is freed by hand: the 64-byte one and the 100-byte one both go with the heap.
    EXPECT_TRUE(HeapDestroy(heap));
    EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
}

TEST_F(Memory, VirtualRegionsAreZeroedWholeAndReleasedOnce) {
    // A small region and one large enough for large pages, which starts on a 2 MB boundary.
    for (SIZE_T size : {SIZE_T(5000), SIZE_T(3) << 20}) {
        SCOPED_TRACE(size);
        auto* p = static_cast<BYTE*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[size - 1], 0);
        // Filling the region comes after the zero checks and shows that it can be written up to
        // its last byte.
        std::memset(p, 0xA5, size);
        if (size >= (SIZE_T(2) << 20)) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (uintptr_t(2) << 20), 0u);
        }
        // Even the 5000-byte region reaches past offset 4096, so this address lies inside the
        // region at both sizes. The refusal leaves it in place for the real release that follows.
        EXPECT_FALSE(VirtualFree(p + 4096, 0, MEM_RELEASE)); // not a region's start
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
        EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
        EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));
    }
}

TEST_F(Memory, VirtualAllocTakesOnlyFreshReadWriteRegions) {
    void* region = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(region, nullptr);
    // Each case departs from the accepted call in one point only, so the refusal can be put down
    // to that point.
    struct Case {
        const char* name;
        LPVOID address;
        SIZE_T size;
        DWORD type;
        DWORD protect;
    } cases[] = {
        {"at a given address", region, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE},
        {"empty", nullptr, 0, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE},
        {"reserved only", nullptr, 4096, MEM_RESERVE, PAGE_READWRITE},
        {"read only", nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READONLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VirtualAlloc(c.address, c.size, c.type, c.protect), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    EXPECT_FALSE(VirtualFree(region, 4096, MEM_RELEASE)); // a release is always of the whole
    EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

namespace {

// The second number in statm counts resident pages, so it is multiplied by the page size: 1000
// pages of 4096 bytes give 4096000. The result is -1 when the file cannot be opened or read.
long ResidentBytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * ::sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

// Memory freed in the middle of the heap (the block highest up still in use, so no free gives it
// back by itself) leaves the process at _heapmin.
TEST(RuntimeHeap, HeapminGivesFreedMemoryBackToTheSystem) {
#ifdef MEMORY_TEST_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
#endif
    constexpr size_t kBlock = 64 * 1024, kBlocks = 65; // about 4 MB in blocks the heap itself holds
    std::vector<char*> blocks;
    for (size_t i = 0; i < kBlocks; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
        ASSERT_NE(blocks.back(), nullptr);
        // Writing to the blocks makes their pages resident; untouched ones would not count, and
        // there would be no drop to measure.
        std::memset(blocks.back(), 1, kBlock);
    }
    // Sorted by address, the last block is the highest. The loop stops before it, so 64 of the 65
    // blocks are freed below one still in use.
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 0; i + 1 < kBlocks; ++i)
        std::free(blocks[i]);
    // Measured after the frees, so the drop found below is the work of _heapmin and not of free.
    const long before = ResidentBytes();
    ASSERT_GT(before, 0);
    EXPECT_EQ(_heapmin(), 0);
    // The freed blocks come to 4 MB, and asking for a drop of 3 MB leaves room for pages the heap
    // keeps or takes meanwhile.
    EXPECT_LE(ResidentBytes(), before - long{3 << 20});
    std::free(blocks.back());
}
